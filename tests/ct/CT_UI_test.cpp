// Continuous-table special card: the registry switch and operation, the card's parameters and the
// message-argument records of numbers and positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "RuDaviduz/MrImaging/seq/common/CT/CT.h"
#include "RuDaviduz/MrImaging/seq/common/CT/CT_UI.h"
#include "limits/SeqLim.h"
#include "os/Registry.h"
#include "protocol/MrProt.h"
#include "trace/mrfw/TraceCapture.h"
#include "uilink/UILinkSearch.h"

namespace {

// Key and value names come from the macros in the shared header, so the rows seed the same entry
// that the card registration reads. Redefining a macro moves both sides together.
const std::string kKey = CT_SPECIAL_CARD_KEY;
const std::string kValue = CT_SPECIAL_CARD_VALUE;
// Built from kKey, so it has to stay below it: constants in one source file are initialised in the
// order they are written. The value name is spelled out here instead of taken from kValue, so a
// change to CT_SPECIAL_CARD_VALUE needs an edit here too.
const std::string kTrace = "++ reg key '" + kKey + "\\SEQ_SPECIAL_CARD' = ";

// Limits the view to the MrTrace sink; lines sent to other sinks do not reach the counts and index
// checks built on this.
std::vector<std::string> traces(const mrfw::trace::Capture& cap) { return cap.texts(mrfw::trace::Sink::MrTrace); }

// rfind with start position 0 can match only at the beginning of the text, so this is a "starts
// with" test. It lets a check count "Error at " lines without fixing the file name and line number
// that follow.
long countPrefix(const std::vector<std::string>& texts, const std::string& prefix) {
  long n = 0;
  for (const auto& t : texts)
    if (t.rfind(prefix, 0) == 0) ++n;
  return n;
}

// ----------------------------------------------------------------------------------------------
enum class Seed { None, KeyOnly, Dword, String, LongString, WrongType, ShortSize, OpenFails, ReadOnly, ReadOnlyNoValue };

// One call of fCTRegistryDWord: how the registry looks before it, the arguments, and what is left
// afterwards in the caller's variable and in the registry. The last two are kept apart because
// they can differ, for example after a refused write.
struct RegCase {
  const char* what;
  Seed seed;
  uint32_t stored; // for Dword and the faults on a DWORD
  // Modes are 1 read, 2 write, 3 add and 4 fetch and add. caller is what the in/out variable holds
  // before the call: a placeholder such as 99 for a read, the new value for a write, the summand
  // for both adds. def stands in when no value is stored yet.
  long mode, caller, def;
  bool ok;
  // Checked on failure as well. A read that fails on a fault leaves the caller's 99, while a
  // refused add still hands back the sum: stored 1 plus 4 gives 5 here, with the registry still at
  // 1.
  long valueAfter;
  std::optional<long> storedAfter; // none: value missing (or not a DWORD)
  const char* printed;             // system text on the console, null: nothing printed
};

// Prepares the registry for one row and reads only seed and stored from it. Where a fault is
// wanted, the value goes in first and the fault is switched on last, so the fault acts on an entry
// that already exists.
void seed(const RegCase& row) {
  switch (row.seed) {
  case Seed::None: break;
  case Seed::KeyOnly: mrfw::reg::createKey(kKey); break;
  case Seed::Dword: mrfw::reg::setDword(kKey, kValue, row.stored); break;
  // Short enough for the four bytes of a DWORD, so the query itself succeeds and the call has to
  // reject the value by its type.
  case Seed::String: mrfw::reg::setString(kKey, kValue, "1"); break;
  // Eleven characters exceed four bytes, so the query itself reports that more data is available.
  // Shortening this text to fit would turn the row into a repeat of the previous case.
  case Seed::LongString: mrfw::reg::setString(kKey, kValue, "one hundred"); break;
  // Only the reported type is altered; the stored DWORD stays readable through getDword, which is
  // why this row still expects a stored 1 afterwards.
  case Seed::WrongType:
    mrfw::reg::setDword(kKey, kValue, row.stored);
    mrfw::reg::wrongType(kKey, kValue);
    break;
  case Seed::ShortSize:
    mrfw::reg::setDword(kKey, kValue, row.stored);
    mrfw::reg::shortSize(kKey, kValue);
    break;
  case Seed::OpenFails:
    mrfw::reg::setDword(kKey, kValue, row.stored);
    mrfw::reg::failOpen(kKey);
    break;
  case Seed::ReadOnly:
    mrfw::reg::setDword(kKey, kValue, row.stored);
    mrfw::reg::setReadOnlyUser(true);
    break;
  // The key exists but holds no value, so even a plain read has to store the default, and that is
  // the step a read-only user is denied.
  case Seed::ReadOnlyNoValue:
    mrfw::reg::createKey(kKey);
    mrfw::reg::setReadOnlyUser(true);
    break;
  }
}

// Runs each row against a freshly reset registry and checks five things: the result, the caller's
// variable, the stored value, the console text and the number of open handles. Worked case: with 5
// stored and 2 passed in, add returns 7 and stores 7, while fetch and add returns 5 and stores 7.
// Values are signed 32-bit, so 0xFFFFFFFE reads as -2 and 0x7FFFFFFF plus 1 becomes INT32_MIN.
TEST(CTRegistryDWord, ModesDefaultsAndFaults) {
  mrfw::trace::setEcho(false);
  const RegCase table[] = {
      {"missing key, read: created with the default", Seed::None, 0, 1, 99, 0, true, 0, 0, nullptr},
      {"missing key, read, default 7", Seed::None, 0, 1, 99, 7, true, 7, 7, nullptr},
      {"key without value, read", Seed::KeyOnly, 0, 1, 99, 3, true, 3, 3, nullptr},
      {"read", Seed::Dword, 5, 1, 99, 0, true, 5, 5, nullptr},
      {"read a negative value", Seed::Dword, 0xFFFFFFFEu, 1, 99, 0, true, -2, -2, nullptr},
      {"write", Seed::Dword, 5, 2, 2, 0, true, 2, 2, nullptr},
      {"write into a missing key", Seed::None, 0, 2, 9, 0, true, 9, 9, nullptr},
      {"add", Seed::Dword, 5, 3, 2, 0, true, 7, 7, nullptr},
      {"fetch and add", Seed::Dword, 5, 4, 2, 0, true, 5, 7, nullptr},
      {"add to the default", Seed::None, 0, 3, 2, 4, true, 6, 6, nullptr},
      {"fetch and add to the default", Seed::None, 0, 4, 2, 4, true, 4, 6, nullptr},
      {"add wraps like the stored DWORD", Seed::Dword, 0x7FFFFFFFu, 3, 1, 0, true, INT32_MIN, INT32_MIN, nullptr},
      {"read-only user reads", Seed::ReadOnly, 1, 1, 99, 0, true, 1, 1, nullptr},
      {"read-only user cannot store the default", Seed::ReadOnlyNoValue, 0, 1, 99, 0, false, 0, std::nullopt, "Access is denied."},
      {"read-only user cannot write", Seed::ReadOnly, 1, 2, 4, 0, false, 4, 1, "Access is denied."},
      {"read-only user cannot add", Seed::ReadOnly, 1, 3, 4, 0, false, 5, 1, "Access is denied."},
      {"short text: the query succeeded", Seed::String, 0, 1, 99, 0, false, 99, std::nullopt, "The operation completed successfully."},
      {"long text: more data", Seed::LongString, 0, 1, 99, 0, false, 99, std::nullopt, "More data is available."},
      {"reported type other than DWORD", Seed::WrongType, 1, 1, 99, 0, false, 99, 1, "The operation completed successfully."},
      {"reported size other than 4", Seed::ShortSize, 1, 3, 99, 0, false, 99, 1, "The operation completed successfully."},
      {"key cannot be opened", Seed::OpenFails, 1, 1, 99, 0, false, 99, 1, "Access is denied."},
  };
  for (const auto& row : table) {
    // Rows share one key and the faults are global state, so without the reset a fault or value
    // from one row would decide the next. Echo is switched off again afterwards, so the row does
    // not depend on what the reset does to it.
    mrfw::resetForTest();
    mrfw::trace::setEcho(false);
    seed(row);
    // Has to be read after seeding and before the call, because the call may create the key
    // itself. The volatility check further down needs to know who made it.
    const bool bKeyBefore = mrfw::reg::keyExists(kKey);
    long lValue = row.caller;
    testing::internal::CaptureStdout();
    const bool ok = fCTRegistryDWord(HKEY_LOCAL_MACHINE, kKey.c_str(), kValue.c_str(), row.mode, &lValue, row.def);
    const std::string out = testing::internal::GetCapturedStdout();
    // Lifted before the checks, so that a failing expectation cannot leave the restriction in
    // force for later code.
    mrfw::reg::setReadOnlyUser(false);
    EXPECT_EQ(ok, row.ok) << row.what;
    EXPECT_EQ(lValue, row.valueAfter) << row.what;
    const auto stored = mrfw::reg::getDword(kKey, kValue);
    // Presence is compared before content. A text value gives an empty optional just like a
    // missing one, which is why the text rows expect nullopt although something is stored.
    EXPECT_EQ(stored.has_value(), row.storedAfter.has_value()) << row.what;
    if (stored && row.storedAfter) {
      // The cast restores the sign: 0xFFFFFFFE in the registry compares as -2, matching the signed
      // expectation in the table.
      EXPECT_EQ(static_cast<int32_t>(*stored), *row.storedAfter) << row.what;
    }
    if (row.printed) {
      // The message is checked in three pieces: its start, a .cpp file followed by a bracket, and
      // the system text up to the line end. File name and line number stay open, so moving code
      // does not break the test.
      EXPECT_EQ(out.rfind("ERROR at ", 0), 0u) << row.what << ": " << out;
      EXPECT_NE(out.find(std::string(".cpp(")), std::string::npos) << row.what << ": " << out;
      EXPECT_NE(out.find(std::string("):") + row.printed + "\n"), std::string::npos) << row.what << ": " << out;
    } else {
      // Exact comparison: rows without a printed text tolerate no console output at all.
      EXPECT_EQ(out, "") << row.what;
    }
    // Applies only to keys that the call created. A key made by seed() keeps whatever kind it was
    // given, so it says nothing about the function.
    if (!bKeyBefore && row.ok) {
      EXPECT_TRUE(mrfw::reg::isVolatile(kKey)) << row.what << ": a key we make is volatile";
    }
    // Runs for failing rows too, so an early return on an error path still has to close the key it
    // opened.
    EXPECT_EQ(mrfw::reg::openHandles(), 0) << row.what;
  }
}

// Null key, null name, null value pointer and the modes 0 and 5 on either side of the valid range
// 1 to 4 are each refused with one trace line. The key "k" must not appear, which shows that the
// arguments are checked before the registry is touched.
TEST(CTRegistryDWord, BadArgumentsAreTracedAndCreateNothing) {
  mrfw::trace::setEcho(false);
  long lValue = 3;
  struct {
    const char *key, *name;
    long mode;
    long* value;
  } const rows[] = {{nullptr, "v", 1, &lValue}, {"k", nullptr, 1, &lValue}, {"k", "v", 0, &lValue},
                    {"k", "v", 5, &lValue},     {"k", "v", 1, nullptr}};
  for (const auto& row : rows) {
    // A new capture per row makes the expected count of 1 refer to this call alone.
    mrfw::trace::Capture cap;
    EXPECT_FALSE(fCTRegistryDWord(HKEY_LOCAL_MACHINE, row.key, row.name, row.mode, row.value, 0));
    EXPECT_EQ(countPrefix(traces(cap), "Error at "), 1);
    EXPECT_FALSE(mrfw::reg::keyExists("k"));
    // Refused calls leave the caller's variable at its starting 3, so no default leaks out.
    EXPECT_EQ(lValue, 3);
  }
  // A null root key is refused as well, though here only the result is checked.
  EXPECT_FALSE(fCTRegistryDWord(nullptr, "k", "v", 1, &lValue, 0));
}

// ----------------------------------------------------------------------------------------------
struct CardFixture : ::testing::Test {
  // Ties lim to prot, so the handlers of parameters found through lim read and write this
  // protocol. Each test gets a new fixture object and so starts with an empty lim and a default
  // prot. The registry is not reset here: a test that needs the card writes the switch itself
  // before calling registerCard().
  void SetUp() override {
    mrfw::trace::setEcho(false);
    mrfw::ui::links(lim).setProtocol(&prot);
  }
  // Registers on the fixture's lim with stdout captured, and returns the status so that the test
  // can stop on a failure. Anything printed during registration is kept in console.
  NLS_STATUS registerCard() {
    testing::internal::CaptureStdout();
    const NLS_STATUS status = fCTRegisterSpecialCard(&lim);
    console = testing::internal::GetCapturedStdout();
    return status;
  }
  // The type is part of the lookup: a parameter of this name but of another type yields nullptr,
  // just like a missing one.
  MrUILinkSelection<bool>* box(const char* name) { return _search<MrUILinkSelection<bool>>(&lim, name); }
  MrUILinkLimited<long>* segments() { return _search<MrUILinkLimited<long>>(&lim, "ulfa_ct_reserved3"); }
  SeqLim lim;
  MrProt prot;
  std::string console;
};

// Only a stored 1 brings up the card. 0, 2, text, a wrong type and an unopenable key all leave it
// out, yet registration still returns 0, so a broken switch does not stop the sequence from
// loading.
TEST_F(CardFixture, SwitchDecidesWhetherTheCardExists) {
  struct Row {
    const char* what;
    Seed seed;
    uint32_t stored;
    long traced;     // value in the "++ reg key" trace
    bool card;
    bool errorTrace; // "Error at" after a failed read
  };
  // After a failed read the trace shows 0, whatever is stored. The text row holds "1" and the
  // wrong-type row a DWORD 1, and both are reported as 0.
  const Row table[] = {
      {"first run: created with 0", Seed::None, 0, 0, false, false},
      {"switch 0", Seed::Dword, 0, 0, false, false},
      {"switch 2", Seed::Dword, 2, 2, false, false},
      {"switch 1", Seed::Dword, 1, 1, true, false},
      {"read-only user with switch 1", Seed::ReadOnly, 1, 1, true, false},
      {"switch stored as text", Seed::String, 0, 0, false, true},
      {"switch reported with another type", Seed::WrongType, 1, 0, false, true},
      {"key cannot be opened", Seed::OpenFails, 1, 0, false, true},
  };
  for (const auto& row : table) {
    mrfw::resetForTest();
    mrfw::trace::setEcho(false);
    // A new SeqLim for every row, because parameters registered for a row with switch 1 would
    // otherwise still be found in the rows after it.
    SeqLim limits;
    // seed() looks only at the second and third entries; the others merely fill up the RegCase.
    seed({row.what, row.seed, row.stored, 0, 0, 0, false, 0, std::nullopt, nullptr});
    mrfw::trace::Capture cap;
    testing::internal::CaptureStdout();
    EXPECT_EQ(fCTRegisterSpecialCard(&limits), 0u) << row.what;
    const std::string out = testing::internal::GetCapturedStdout();
    mrfw::reg::setReadOnlyUser(false);
    const auto t = traces(cap);
    EXPECT_EQ(countPrefix(t, kTrace + std::to_string(row.traced)), 1) << row.what;
    // A failed read reports twice: "Error at" in the trace and "ERROR at" on the console. Both are
    // checked, so neither channel can fall silent unnoticed.
    EXPECT_EQ(countPrefix(t, "Error at "), row.errorTrace ? 1 : 0) << row.what;
    EXPECT_EQ(out.rfind("ERROR at ", 0) == 0, row.errorTrace) << row.what << ": " << out;
    // The card is complete or absent: three creation lines or none, matched by the lookups of the
    // three names that follow.
    EXPECT_EQ(countPrefix(t, "Creation of parameter '"), row.card ? 3 : 0) << row.what;
    for (const char* name : {"ulfa_ct_reserved1", "ulfa_ct_reserved2"})
      EXPECT_EQ(_search<MrUILinkSelection<bool>>(&limits, name) != nullptr, row.card) << row.what << " " << name;
    EXPECT_EQ(_search<MrUILinkLimited<long>>(&limits, "ulfa_ct_reserved3") != nullptr, row.card) << row.what;
  }
  // The first run left the switch behind, in a volatile key.
  mrfw::resetForTest();
  SeqLim limits;
  testing::internal::CaptureStdout();
  fCTRegisterSpecialCard(&limits);
  testing::internal::GetCapturedStdout();
  // Comparing with a filled optional demands that the value exists and is 0; a missing value would
  // fail here instead of passing as zero.
  EXPECT_EQ(mrfw::reg::getDword(kKey, kValue), std::optional<uint32_t>(0));
  EXPECT_TRUE(mrfw::reg::isVolatile(kKey));
}

// The switch is traced before any parameter is created, and the parameters follow in the order of
// their numbers. The fixed total of four also rules out additional lines.
TEST_F(CardFixture, CreationLinesInOrder) {
  mrfw::reg::setDword(kKey, kValue, 1);
  mrfw::trace::Capture cap;
  ASSERT_EQ(registerCard(), 0u);
  const auto t = traces(cap);
  // Stops the test here on a different count, since the indexing below would otherwise run past
  // the end of the vector.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], kTrace + "1");
  EXPECT_EQ(t[1], "Creation of parameter 'ulfa_ct_reserved1' succeeded");
  EXPECT_EQ(t[2], "Creation of parameter 'ulfa_ct_reserved2' succeeded");
  EXPECT_EQ(t[3], "Creation of parameter 'ulfa_ct_reserved3' succeeded");
}

// The name ulfa_ct_reserved1 is taken by a long parameter before registration. That one check box
// is skipped, while the other two parameters are still created and the status stays 0.
TEST_F(CardFixture, ParameterThatExistsWithAnotherTypeIsLeftOutAlone) {
  mrfw::reg::setDword(kKey, kValue, 1);
  // Done before the capture starts, so that nothing traced by this creation enters the count of
  // two below.
  _create<MrUILinkLimited<long>>(&lim, "ulfa_ct_reserved1", 0);
  mrfw::trace::Capture cap;
  ASSERT_EQ(registerCard(), 0u);
  EXPECT_EQ(countPrefix(traces(cap), "Creation of parameter '"), 2);
  EXPECT_EQ(box("ulfa_ct_reserved1"), nullptr);
  EXPECT_NE(box("ulfa_ct_reserved2"), nullptr);
  EXPECT_NE(segments(), nullptr);
}

// Both check boxes work on one protocol value, which is stored XOR 15. Gradient offsets own bit 8
// and frequency owns bit 1; bits 2 and 4 must survive every edit. In sequence the effective value
// runs 15, 7, 6, 14, 15 while the stored value runs 0, 8, 9, 1, 0.
TEST_F(CardFixture, CheckBoxesEditTheAdjustmentUpdateBits) {
  mrfw::reg::setDword(kKey, kValue, 1);
  ASSERT_EQ(registerCard(), 0u);
  MrUILinkSelection<bool>* pGrad = box("ulfa_ct_reserved1");
  MrUILinkSelection<bool>* pFreq = box("ulfa_ct_reserved2");
  ASSERT_TRUE(pGrad && pFreq);

  intptr_t args[4] = {};
  // The handlers return 2 as the text id and leave a pointer to the text in args[0], which is why
  // the argument is cast back before each comparison.
  EXPECT_EQ(pGrad->labelId(args, 0), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "Update gradient offsets");
  EXPECT_EQ(pGrad->toolTipId(args, 0), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "If selected, the gradient offsets are updates during the CT-scan.");
  EXPECT_EQ(pFreq->labelId(args, 0), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "Update frequency");
  EXPECT_EQ(pFreq->toolTipId(args, 0), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "If selected, the frequency is updated during the CT-scan.");
  EXPECT_EQ(pGrad->unitId(args, 0), 0u) << "no unit handler";

  // Starts with three wrong entries to show that the list is replaced, not appended to. Afterwards
  // it holds exactly the two options 0 and 1.
  std::vector<unsigned> options{7, 7, 7};
  unsigned long verify = 0;
  EXPECT_TRUE(pGrad->getOptions(options, verify, 0));
  EXPECT_EQ(options, (std::vector<unsigned>{0, 1}));
  EXPECT_EQ(verify, 2u);

  // Both boxes depend on the same protocol mode: hidden in mode 1, offered in mode 4. The handler
  // reads the protocol on each query, so no new registration is needed in between.
  prot.MDS().mode(1);
  EXPECT_FALSE(pGrad->isAvailable(0));
  EXPECT_FALSE(pFreq->isAvailable(0));
  prot.MDS().mode(4);
  EXPECT_TRUE(pGrad->isAvailable(0));
  EXPECT_TRUE(pFreq->isAvailable(0));

  // A block of zeros: both selected. Clearing the gradient offsets stores 8 (7 XOR 15).
  prot.MDS().adjustmentUpdate(0);
  EXPECT_TRUE(pGrad->value(0));
  EXPECT_TRUE(pFreq->value(0));
  // The setter returns the value now in effect, so false here means the box really was cleared.
  EXPECT_FALSE(pGrad->value(false, 0));
  EXPECT_EQ(prot.MDS().adjustmentUpdate(), 8);
  EXPECT_TRUE(pFreq->value(0));
  EXPECT_FALSE(pFreq->value(false, 0));
  // Frequency removes bit 1 from 7, which leaves 6; the gradient bit cleared before stays cleared.
  EXPECT_EQ(CT::ADJ_UPDATE(static_cast<const MrProt*>(&prot)), 6);
  EXPECT_TRUE(pGrad->value(true, 0));
  // Setting gradient offsets again adds 8 to 6 and gives 14. Frequency is still off, so the two
  // boxes do not disturb each other.
  EXPECT_EQ(CT::ADJ_UPDATE(static_cast<const MrProt*>(&prot)), 14);
  EXPECT_TRUE(pFreq->value(true, 0));
  EXPECT_EQ(prot.MDS().adjustmentUpdate(), 0);
}

TEST_F(CardFixture, BreathHoldSegments) {
  mrfw::reg::setDword(kKey, kValue, 1);
  ASSERT_EQ(registerCard(), 0u);
  MrUILinkLimited<long>* pSeg = segments();
  ASSERT_NE(pSeg, nullptr);
  intptr_t args[2] = {0, 0};
  EXPECT_EQ(pSeg->labelId(args, 0), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "BH repeated segments");
  // Cleared so that the pointer left by the label call cannot pass for text from the tooltip call,
  // which must return 0 and write nothing.
  args[0] = 0;
  EXPECT_EQ(pSeg->unitId(args, 0), 1u);
  EXPECT_EQ(pSeg->toolTipId(args, 0), 0u);
  EXPECT_EQ(args[0], 0) << "no text";

  // The value goes through to the protocol field and is read back from there, so the parameter
  // keeps no copy that could drift apart from it.
  EXPECT_EQ(pSeg->value(3, 0), 3);
  EXPECT_EQ(prot.MDS().breathHoldRepeatedSegments(), 3);
  EXPECT_EQ(pSeg->value(0), 3);

  // Available in mode 4 with breath-hold navigator accounting, when the limit is shown.
  struct {
    long mode, navigator, display;
    bool available;
  } const avail[] = {{4, 16, 4, true}, {4, 16, 2, true}, {4, 16, 6, true}, {4, 16, 1, false},
                     {4, 16, 0, false}, {1, 16, 4, false}, {4, 4, 4, false}};
  for (const auto& row : avail) {
    prot.MDS().mode(row.mode);
    prot.NavigatorParam().mode(row.navigator);
    lim.getBreathHoldRepeatedSegments().setDisplayMode(row.display);
    EXPECT_EQ(pSeg->isAvailable(0), row.available) << row.mode << " " << row.navigator << " " << row.display;
  }
}

// Follows how the upper limit is chosen. The record always starts at 0 with step 1, so the count
// is the highest value plus 1. Single shot takes the highest value from the concatenations, other
// modes take it from ct_sms when that is available, and otherwise it is 1.
TEST_F(CardFixture, BreathHoldSegmentLimits) {
  mrfw::reg::setDword(kKey, kValue, 1);
  ASSERT_EQ(registerCard(), 0u);
  MrUILinkLimited<long>* pSeg = segments();
  ASSERT_NE(pSeg, nullptr);

  // Takes the list by value and returns it, so each call can start from its own records. Verify
  // mode 1 and a single record are demanded on every call, including the refused one.
  auto limitsOf = [&](std::vector<MrLimit<long>> list, bool& ok) {
    unsigned long verify = 0;
    ok = pSeg->getLimits(list, verify, 0);
    EXPECT_EQ(verify, 1u);
    EXPECT_EQ(list.size(), 1u);
    return list;
  };
  bool ok = false;
  // Single shot with 3 concatenations: 0, 1, 2, 3.
  prot.kSpace().multiSliceMode(SEQ::MSM_SINGLESHOT);
  prot.concatenations(3);
  // Two unrelated records go in, and one with all fields rewritten must come out. With 3
  // concatenations the count is 4.
  auto l = limitsOf({MrLimit<long>(5, 2, 9, 0x21), MrLimit<long>(50, 1, 2, 0x21)}, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(l[0].first, 0);
  EXPECT_EQ(l[0].inc, 1);
  EXPECT_EQ(l[0].count, 4);
  EXPECT_EQ(l[0].flags, 0x21u);

  // Without "ct_sms": 0 and 1.
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  l = limitsOf({}, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(l[0].count, 2);
  EXPECT_EQ(l[0].flags, 0x21u);

  // With "ct_sms" at 0: only 0; at 5: 0..5; not available: 1; negative: refused, record kept.
  auto* pSMS = _create<MrUILinkLimited<long>>(&lim, "ct_sms", 0).link();
  ASSERT_NE(pSMS, nullptr);
  // Static, so the handlers below can read them without a capture and the test can change the
  // answers between calls.
  static long s_lSMS = 0;
  static bool s_bSMSAvailable = true;
  pSMS->registerGetValueHandler([](MrUILinkLimited<long>*, long) { return s_lSMS; });
  pSMS->registerIsAvailableHandler([](MrUILinkLimited<long>*, long) { return s_bSMSAvailable; });
  l = limitsOf({}, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(l[0].count, 1);
  // When 0 is the only value left, the flags change from 0x21 to 0x11 along with the count.
  EXPECT_EQ(l[0].flags, 0x11u);
  s_lSMS = 5;
  l = limitsOf({}, ok);
  EXPECT_EQ(l[0].count, 6);
  // The value is still 5 here, but an unavailable ct_sms is ignored and the limit falls back to 1,
  // giving a count of 2.
  s_bSMSAvailable = false;
  l = limitsOf({}, ok);
  EXPECT_EQ(l[0].count, 2);
  s_bSMSAvailable = true;
  s_lSMS = -1;
  l = limitsOf({MrLimit<long>(5, 2, 9, 0x21)}, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(l[0].first, 5);
  EXPECT_EQ(l[0].count, 9);
  // Concatenations beyond the record's count: the count saturates.
  prot.kSpace().multiSliceMode(SEQ::MSM_SINGLESHOT);
  // Adding 1 to the largest long would overflow, and the result would not fit the record either,
  // so the count has to stop at INT32_MAX.
  prot.concatenations(std::numeric_limits<long>::max());
  l = limitsOf({}, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(l[0].count, INT32_MAX);
}

// ----------------------------------------------------------------------------------------------
TEST(CTMessageArgs, NumberRecords) {
  struct {
    double value;
    long precision;
    long label;
    CTNumberArg record;
  } const table[] = {
      {-2.46, 1, 399, {2, 46, 1, 5}},
      {3.0, 0, 127, {3, 32, 0, 0}},
      {1.05, 2, 127, {1, 46, 2, 5}},
      {-0.04, 1, 127, {0, 46, 1, 0}},  // rounds to minus zero
      {-0.46, 1, 399, {0, 46, 1, 5}},  // negative below one
      {12.5, 1, 127, {12, 46, 1, 5}},
      {-7.0, 0, 399, {7, 32, 0, 0}},
      {99999999999999.0, 0, 127, {99999999999999, 32, 0, 0}}, // 14 characters
      {-99999999999999.0, 0, 399, {99999999999999, 32, 0, 0}}, // 15 characters
      {0.1234567890123, 13, 127, {0, 46, 13, 1234567890123}},
  };
  for (const auto& row : table) {
    CTNumberArg rec;
    EXPECT_EQ(fFormatNumberArg(&rec, row.value, row.precision), row.label) << row.value;
    EXPECT_EQ(rec.lIntegerPart, row.record.lIntegerPart) << row.value;
    EXPECT_EQ(rec.lSeparator, row.record.lSeparator) << row.value;
    EXPECT_EQ(rec.lPrecision, row.record.lPrecision) << row.value;
    EXPECT_EQ(rec.lDecimals, row.record.lDecimals) << row.value;
  }
}

// The longest accepted text has 15 characters, counting sign and decimal point. 1e15 needs 16
// digits, -1e14 a sign and 15 digits, and 0.5 with 14 decimals also comes to 16. Negative
// precision is refused too.
TEST(CTMessageArgs, TextsThatDoNotFitAreRefused) {
  const struct {
    double value;
    long precision;
  } rows[] = {{1e15, 0}, {-1e14, 0}, {1e300, 1}, {0.5, 14}, {1.0, 1000}, {1.0, -1}};
  for (const auto& row : rows) {
    // Distinct starting values make any write visible: a refusal returns 0 and leaves the caller's
    // record as it was.
    CTNumberArg rec{11, 22, 33, 44};
    EXPECT_EQ(fFormatNumberArg(&rec, row.value, row.precision), 0) << row.value << " " << row.precision;
    EXPECT_EQ(rec.lIntegerPart, 11);
    EXPECT_EQ(rec.lDecimals, 44);
  }
  EXPECT_EQ(fFormatNumberArg(nullptr, 1.0, 1), 0);
  // Not a number: no digits to read.
  CTNumberArg rec;
  // Not-a-number is accepted and gets the label of negative numbers, while infinity gets the
  // positive one; both end with integer part 0.
  EXPECT_EQ(fFormatNumberArg(&rec, std::numeric_limits<double>::quiet_NaN(), 1), 399);
  EXPECT_EQ(rec.lIntegerPart, 0);
  EXPECT_EQ(rec.lDecimals, 0);
  EXPECT_EQ(fFormatNumberArg(&rec, std::numeric_limits<double>::infinity(), 1), 127);
  EXPECT_EQ(rec.lIntegerPart, 0);
}

// 163 means that all three components lie within 1.0 of the reference; one close component is not
// enough. Otherwise the signs of the position alone select a label from 164 to 171, and the signs
// of the reference play no part, as the row with reference -5 shows.
TEST(CTMessageArgs, PositionLabels) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct {
    double pos[3];
    double ref[3];
    long label;
  } const table[] = {
      {{10, -20, 5}, {10.5, -19.5, 5.5}, 163},
      {{10, -20, 5}, {11, -21, 4}, 163},       // exactly 1.0 away is within
      {{10, -20, kNaN}, {10, -20, 0}, 163},    // undefined difference counts as within
      {{10, -20, 5}, {12, -18, 7}, 166},
      {{0, 0, 0}, {5, 5, 5}, 164},             // 0 counts as positive
      {{-1, 2, 3}, {5, 5, 5}, 165},
      {{1, 2, -3}, {5, 5, -5}, 167},
      {{-1, -2, 3}, {5, 5, 5}, 168},
      {{-1, 2, -3}, {5, 5, 5}, 169},
      {{1, -2, -3}, {5, 5, 5}, 170},
      {{-1, -2, -3}, {5, 5, 5}, 171},
      {{kNaN, 2, 3}, {5, 5, 5}, 165},          // not a number counts as negative
  };
  for (const auto& row : table) {
    CTPositionArg out[3];
    // A marker that no real label uses, so an untouched list can be recognised after a result of
    // 163.
    for (auto& e : out) e.lLabel = -1;
    EXPECT_EQ(fPositionLabel(row.pos, row.ref, out), row.label) << row.pos[0] << " " << row.pos[1] << " " << row.pos[2];
    // The list is optional: passing null must give the same label without writing anything.
    EXPECT_EQ(fPositionLabel(row.pos, row.ref, nullptr), row.label);
    if (row.label == 163) {
      for (const auto& e : out) EXPECT_EQ(e.lLabel, -1) << "list unchanged";
    }
  }
  // The filled list: |component| with one decimal.
  const double pos[3] = {10.0, -20.0, 5.04};
  const double ref[3] = {12.0, -18.0, 7.0};
  CTPositionArg out[3];
  ASSERT_EQ(fPositionLabel(pos, ref, out), 166);
  // Columns are label, integer part, separator, precision and decimals. -20 is listed as 20 with
  // the non-negative label 127, since its sign is already expressed by 166. 5.04 rounds to 5.0, so
  // its decimals are 0.
  const long expected[3][5] = {{127, 10, 46, 1, 0}, {127, 20, 46, 1, 0}, {127, 5, 46, 1, 0}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(out[k].lLabel, expected[k][0]);
    EXPECT_EQ(out[k].sNumber.lIntegerPart, expected[k][1]);
    EXPECT_EQ(out[k].sNumber.lSeparator, expected[k][2]);
    EXPECT_EQ(out[k].sNumber.lPrecision, expected[k][3]);
    EXPECT_EQ(out[k].sNumber.lDecimals, expected[k][4]);
  }
}

// Pins the exact wording of both error lines, which the tests above match only by prefix. File and
// line must also arrive as separate fields of the trace entry, not just inside the text.
TEST(CTMessageArgs, ErrorLines) {
  mrfw::trace::setEcho(false);
  {
    mrfw::trace::Capture cap;
    fTraceErrorAt("some/file.cpp", 42);
    const auto e = cap.of(mrfw::trace::Sink::MrTrace);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].text, "Error at some/file.cpp(42).");
    EXPECT_EQ(e[0].file, "some/file.cpp");
    EXPECT_EQ(e[0].line, 42);
  }
  testing::internal::CaptureStdout();
  fPrintWin32Error("a.cpp", 7, REG_ACCESS_DENIED);
  // A code without a system text still prints a complete line that contains the number.
  fPrintWin32Error("b.cpp", 8, 12345);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR at a.cpp(7):Access is denied.\nERROR at b.cpp(8):Unknown error 12345.\n");
}

} // namespace
