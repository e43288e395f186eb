// sarvik's inline image filter switch from the site registry.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "common/Context.h"
#include "limits/SeqLim.h"
#include "os/Registry.h"
#include "seqif/EntryPoints.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const std::string kKey = "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Site\\Sequence\\InlineImageFilter";

struct RegRow {
  const char* name;
  void (*seed)();
  bool expectFilter;
};

TEST(SarvikInlineImageFilter, Table) {
  const RegRow rows[] = {
      {"no key: on", [] {}, true},
      {"\"disabled\": off", [] { mrfw::reg::setString(kKey, "V1", "disabled"); }, false},
      {"value names ignore case", [] { mrfw::reg::setString(kKey, "v1", "disabled"); }, false},
      {"another text: on", [] { mrfw::reg::setString(kKey, "V1", "enabled"); }, true},
      {"\"disabled\" with more after it: on", [] { mrfw::reg::setString(kKey, "V1", "disabledX"); }, true},
      {"the reported size ends the text (no terminator read)",
       [] {
         mrfw::reg::setString(kKey, "V1", "disabledXYZ");
         mrfw::reg::shortSize(kKey, "V1", 8);
       },
       false},
      {"empty value: on",
       [] {
         mrfw::reg::setString(kKey, "V1", "disabled");
         mrfw::reg::shortSize(kKey, "V1", 0);
       },
       true},
      {"a DWORD: on", [] { mrfw::reg::setDword(kKey, "V1", 0); }, true},
      {"a string reported as another type: on",
       [] {
         mrfw::reg::setString(kKey, "V1", "disabled");
         mrfw::reg::wrongType(kKey, "V1", REG_BINARY);
       },
       true},
      {"the key does not open: on",
       [] {
         mrfw::reg::setString(kKey, "V1", "disabled");
         mrfw::reg::failOpen(kKey);
       },
       true},
      {"a text longer than the buffer: on", [] { mrfw::reg::setString(kKey, "V1", std::string(80, 'd')); }, true},
      {"a read-only user still reads it",
       [] {
         mrfw::reg::setString(kKey, "V1", "disabled");
         mrfw::reg::setReadOnlyUser(true);
       },
       false},
  };
  for (const RegRow& r : rows) {
    SCOPED_TRACE(r.name);
    mrfw::resetForTest();
    r.seed();
    Quendo q;
    EXPECT_TRUE(q.isInlineImageFilter());
    q.readInlineImageFilterSwitch();
    EXPECT_EQ(q.isInlineImageFilter(), r.expectFilter);
  }
  mrfw::resetForTest();
}

// initialize reads the switch once (the factory's object, through the sequence interface).
TEST(SarvikInlineImageFilter, ReadByInitialize) {
  for (const bool bDisabled : {false, true}) {
    SCOPED_TRACE(bDisabled ? "disabled" : "no key");
    mrfw::resetForTest();
    if (bDisabled) mrfw::reg::setString(kKey, "V1", "disabled");
    std::unique_ptr<SeqIF> seq{fSEQCreateInstance()};
    SeqLim lim;
    ASSERT_EQ(seq->initialize(&lim).getCode(), 0x28140002u);
    EXPECT_EQ(dynamic_cast<Quendo&>(*seq).isInlineImageFilter(), !bDisabled);
  }
  mrfw::resetForTest();
}

} // namespace
