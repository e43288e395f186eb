// fPATSetDefaultSeqLim: the declared limits and the acceleration maxima from the registry.
#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"
#include "limits/SeqLim.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks how fPATSetDefaultSeqLim turns registry values into acceleration limits. The limit tests
// seed or break the PAT key, call the function, then read back either the recorded declarations or
// the resulting maxima. A value that cannot be read gives 8, and one below 1 gives 1. The
// remaining tests cover the reorder hook, the reference scan labels and an empty handler record.
const std::string kKey = "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Modality\\Sequence\\PAT";

// Turns the recorded limit calls into text in call order, so one comparison covers names,
// arguments and sequence.
std::vector<std::string> declarations(const SeqLim& lim) {
  std::vector<std::string> v;
  for (const auto& d : lim.mrfw_declarations()) v.push_back(d.text());
  return v;
}

TEST(PATDefaults, DeclaresTheLimitsInOrder) {
  // The two maxima differ so that a mix-up between directions would show: 4 must appear in
  // setAccelFactorPE and 3 in setAccelFactor3D.
  mrfw::reg::setDword(kKey, "PATMaxAccelPE", 4);
  mrfw::reg::setDword(kKey, "PATMaxAccel3D", 3);
  SeqLim lim3D;
  EXPECT_EQ(fPATSetDefaultSeqLim(&lim3D, true), 0x28140001u);
  EXPECT_EQ(declarations(lim3D), (std::vector<std::string>{
                                     "setPATMode(1, 4, 2)",
                                     "setRefScanMode(2, 0, 0, 0, 0, 0, 0, 0)",
                                     "setAccelFactorPE(1, 4, 1, 2)",
                                     "setRefLinesPE(8, 128, 1, 24)",
                                     "setAccelFactor3D(1, 3, 1, 1)",
                                     "setRefLines3D(2, 128, 1, 24)",
                                 }));
  // Not 3D: the partition direction is fixed whatever the registry says.
  SeqLim lim2D;
  EXPECT_EQ(fPATSetDefaultSeqLim(&lim2D, false), 0x28140001u);
  // Entries 4 and 5 are the partition limits, in the order listed above. The registry still holds
  // 3, yet the maximum is 1.
  EXPECT_EQ(declarations(lim2D)[4], "setAccelFactor3D(1, 1, 1, 1)");
  EXPECT_EQ(declarations(lim2D)[5], "setRefLines3D(1, 1, 1, 1)");
  EXPECT_EQ(mrfw::reg::openHandles(), 0);
}

// seed runs inside the test body, not when the case list is built, so it changes the store of its
// own test. name becomes part of the test's name and must therefore be unique and hold no spaces
// or punctuation.
struct RegistryCase {
  std::string name;
  std::function<void()> seed;
  long expectPE;
  long expect3D;
};

class PATMaxAccel : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(PATMaxAccel, ReadsOrDefaults) {
  GetParam().seed();
  SeqLim lim;
  // Passes true because without 3D the partition maximum would be 1 whatever the registry held.
  fPATSetDefaultSeqLim(&lim, true);
  EXPECT_EQ(lim.getAccelFactorPE().getMax(), GetParam().expectPE);
  EXPECT_EQ(lim.getAccelFactor3D().getMax(), GetParam().expect3D);
  EXPECT_EQ(mrfw::reg::openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, PATMaxAccel,
    ::testing::Values(
        RegistryCase{"missingKey", [] {}, 8, 8},
        RegistryCase{"missingValue", [] { mrfw::reg::setDword(kKey, "PATMaxAccel3D", 2); }, 8, 2},
        RegistryCase{"belowOneIsOne",
                     [] {
                       mrfw::reg::setDword(kKey, "PATMaxAccelPE", 0);
                       mrfw::reg::setDword(kKey, "PATMaxAccel3D", 0xFFFFFFFFu); // -1
                     },
                     1, 1},
        RegistryCase{"keyDoesNotOpen",
                     [] {
                       mrfw::reg::setDword(kKey, "PATMaxAccelPE", 3);
                       // The value 3 is stored but the key cannot be opened, so both directions
                       // fall back to 8.
                       mrfw::reg::failOpen(kKey);
                     },
                     8, 8},
        RegistryCase{"wrongType",
                     [] {
                       mrfw::reg::setDword(kKey, "PATMaxAccelPE", 3);
                       // The query itself reports success here, so getting 8 instead of 3 shows
                       // that the type is checked; the next case does the same for the size.
                       mrfw::reg::wrongType(kKey, "PATMaxAccelPE");
                     },
                     8, 8},
        RegistryCase{"shortValue",
                     [] {
                       mrfw::reg::setDword(kKey, "PATMaxAccelPE", 3);
                       mrfw::reg::shortSize(kKey, "PATMaxAccelPE");
                     },
                     8, 8},
        RegistryCase{"stringValue", [] { mrfw::reg::setString(kKey, "PATMaxAccelPE", "3"); }, 8, 8}),
    [](const ::testing::TestParamInfo<RegistryCase>& info) { return info.param.name; });

TEST(PATDefaults, ReadsTheRegistryOnEveryCall) {
  SeqLim lim;
  mrfw::reg::setDword(kKey, "PATMaxAccelPE", 3);
  fPATSetDefaultSeqLim(&lim, true);
  EXPECT_EQ(lim.getAccelFactorPE().getMax(), 3);
  mrfw::reg::setDword(kKey, "PATMaxAccelPE", 5);
  // Reuses the same limits object: the second call has to replace the earlier maximum of 3, not
  // just read the new value.
  fPATSetDefaultSeqLim(&lim, true);
  EXPECT_EQ(lim.getAccelFactorPE().getMax(), 5);
}

TEST(PATDefaults, ReorderInitialisationHook) {
  // The record is a global shared with other tests, so it is copied here and put back at the end.
  UIHandlersPAT saved = myUIHandlersPAT;
  myUIHandlersPAT.pInitializeReorderMethod = nullptr;
  EXPECT_FALSE(PATInitializeReorderMethod(nullptr, nullptr));
  myUIHandlersPAT.pInitializeReorderMethod = [](MrProt*, SeqLim*) { return true; };
  EXPECT_TRUE(PATInitializeReorderMethod(nullptr, nullptr));
  myUIHandlersPAT = saved;
}

TEST(PATDefaults, ReferenceScanModeLabels) {
  const unsigned modes[] = {1, 2, 4, 8, 16, 32, 64, 128};
  // Each mode is a single bit, and bit k maps to label 5043 + k: mode 4 is bit 2 and gives 5045.
  // No bit, two bits (3 = 1 | 2) or a bit past the last mode give 1.
  for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(_getPATRefScanModeLabel(modes[k]), 5043u + k);
  EXPECT_EQ(_getPATRefScanModeLabel(0), 1u);
  EXPECT_EQ(_getPATRefScanModeLabel(3), 1u);
  EXPECT_EQ(_getPATRefScanModeLabel(256), 1u);
}

TEST(PATDefaults, RecordStartsEmpty) {
  UIHandlersPAT r;
  EXPECT_EQ(r.pTurboSetValue, nullptr);
  EXPECT_EQ(r.pRefLinesPEGetLimits, nullptr);
  EXPECT_EQ(r.lMinRefLines, 0);
  EXPECT_EQ(r.pRI, nullptr);
  EXPECT_EQ(r.pInitializeReorderMethod, nullptr);
}

} // namespace
