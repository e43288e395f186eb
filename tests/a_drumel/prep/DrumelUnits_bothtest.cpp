// drumel's small units in both builds: Init's result, the fill-time split of a request, the sign
// and display code of an encoded pass, the gating protocol functions and the debug masks.
#include "support/EntryPointSession.h"

#include "RuDaviduz/MrImaging/seq/SeqDebug.h"
#include "RuDaviduz/MrImaging/seq/a_drumel/RetroUI.h"
#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel.h"
#include "os/Env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Constructing the session runs Init, and initStatus keeps its result. The two builds differ in
// the last digit of the success status, while the saturation check below the #endif holds for
// both.
TEST(DrumelUnits, InitResultByBuild) {
  EntryPointSession s;
#ifdef SEQ_REALTIME
  EXPECT_EQ(s.initStatus, 0x28140002u);
#else
  EXPECT_EQ(s.initStatus, 0x28140001u);
#endif
  EXPECT_TRUE(Kernel.isRegularSat());
}

// The request has segments x passes blocks. Its fill is divided by that number and cut down to a
// multiple of 10 us for the inner blocks, and the last block takes what is left. For 3 x 2 blocks
// and 1000 us, 1000 / 6 is 166, so the inner fill is 160 and the outer one 1000 - 5 * 160 = 200.
TEST(DrumelUnits, FillTimeSplitsOverTheBlocksOfARequest) {
  struct Case {
    long segments, passes, fill, inner, outer;
  };
  for (const Case& c : {Case{3, 2, 1000, 160, 200}, Case{3, 2, 1200, 200, 200}, Case{1, 1, 1234, 1230, 1234},
                        Case{3, 2, 0, 0, 0}, Case{2, 1, 15, 0, 15}, Case{5, 6, 99999, 3330, 3429},
                        Case{2, 0, 500, 0, 0}}) {
    Kernel.setSegments(c.segments);
    Kernel.setNoOfVenc(c.passes);
    // Both results start at -1, which no row expects, so the row with 0 passes proves that the
    // function writes 0 to both when there is no block to divide by.
    long lInner = -1;
    long lOuter = -1;
    CalcKernelTRFillTimes(lInner, lOuter, nullptr, c.fill);
    EXPECT_EQ(lInner, c.inner) << c.segments << "x" << c.passes << " fill " << c.fill;
    EXPECT_EQ(lOuter, c.outer) << c.segments << "x" << c.passes << " fill " << c.fill;
    // Every block but the last gets the inner fill: the request's fill is spent exactly.
    if (c.segments * c.passes > 0) {
      // With one block the inner fill counts zero times, so 1230 in the 1234 us row costs nothing
      // and the outer fill carries the whole request.
      EXPECT_EQ((c.segments * c.passes - 1) * lInner + lOuter, c.fill);
    }
  }
}

TEST(DrumelUnits, PassSignAndDisplayCodeFollowTheDirection) {
  struct Case {
    long code;
    short sign;
    long display;
  };
  // Codes 4 to 64 have sign 1 and are mapped to 0, 1, 2 and 32, with 32 and 64 sharing one display
  // code. The codes of the second group, 128 included, have sign -1 and are displayed unchanged.
  for (const Case& c : {Case{4, 1, 0}, Case{8, 1, 1}, Case{16, 1, 2}, Case{32, 1, 32}, Case{64, 1, 32},
                        Case{0, -1, 0}, Case{1, -1, 1}, Case{2, -1, 2}, Case{3, -1, 3}, Case{128, -1, 128}}) {
    const DrumelPassDisplay d = drumelPassDisplay(c.code);
    EXPECT_EQ(d.sSign, c.sign) << c.code;
    EXPECT_EQ(d.lDisplay, c.display) << c.code;
  }
}

TEST(DrumelUnits, CardiacPhasesFromTheRepetitionTime) {
  struct Case {
    long tr, phases;
    bool fitHeartbeat;
  };
  // Very short TRs end at 512 phases and long ones at 3. A TR of zero or below also gives 3, so
  // callers get a usable count without checking the TR first.
  for (const Case& c : {Case{50000, 60, true}, Case{2000, 512, false}, Case{1000000, 3, false},
                        Case{200000, 14, false}, Case{0, 3, false}, Case{-5, 3, false}}) {
    MrProt prot;
    prot.tr()[0] = c.tr;
    EXPECT_EQ(fCalcRetroMaxPhases(&prot), c.phases) << c.tr;
#ifdef SEQ_REALTIME
    // The realtime build accepts every row, even those the other build rejects.
    EXPECT_TRUE(checkNPhsPerHB(&prot)) << c.tr;
#else
    EXPECT_EQ(checkNPhsPerHB(&prot), c.fitHeartbeat) << c.tr;
#endif
  }
}

TEST(DrumelUnits, GatingSlotsAndRRWindow) {
  MrProt prot;
  EXPECT_FALSE(isRetroGatingActive(&prot));
  EXPECT_EQ(getTargetRR_ms(&prot), 0);
  EXPECT_EQ(getArrhythmiaMode(&prot), 1);
  // The value 8 is placed first in the last argument and then in the second, so gating has to be
  // recognised in either slot.
  prot.physiology().setPhysioMode(2, 1, 2, 8);
  EXPECT_TRUE(isRetroGatingActive(&prot));
  prot.physiology().setPhysioMode(2, 8);
  EXPECT_TRUE(isRetroGatingActive(&prot));

  // Fixed window: scan window +- half the trigger window.
  prot.physiology().scanWindow(2, 1000);
  // Half of 200 ms on each side of 1000 ms gives the bounds 900 and 1100 expected below.
  prot.physiology().triggerWindow(2, 200);
  prot.wipMemBlock().alFree(retro::kIdxFixedRRWindow, retro::kSwitchOn);
  EXPECT_TRUE(setRRWindow(&prot));
  EXPECT_EQ(getMinRR_ms(&prot), 900);
  EXPECT_EQ(getMaxRR_ms(&prot), 1100);
  // Saved RR mean and spread; the spread counts at least 10 ms.
  prot.wipMemBlock().alFree(retro::kIdxFixedRRWindow, retro::kSwitchOff);
  prot.physiology().triggerWindow(2, 2);
  // The values are saved in microseconds and the window is read in milliseconds: 800 - 50 = 750
  // and 800 + 50 = 850.
  saveRRInProt_us(&prot, 800000, 50000);
  EXPECT_TRUE(setRRWindow(&prot));
  EXPECT_EQ(getMinRR_ms(&prot), 750);
  EXPECT_EQ(getMaxRR_ms(&prot), 850);
  saveRRInProt_us(&prot, 800000, 0);
  setRRWindow(&prot);
  EXPECT_EQ(getMinRR_ms(&prot), 790);
  EXPECT_EQ(getRRSDev_us(&prot), 20000);
  // The mean reads as unsigned against 100.
  saveRRInProt_us(&prot, -7, 0);
  // Converted to unsigned, -7 is far above 100, so it comes back as saved. The value 100 itself
  // does not pass and reads as 1000000 us.
  EXPECT_EQ(getRRMean_us(&prot), -7);
  saveRRInProt_us(&prot, 100, 0);
  EXPECT_EQ(getRRMean_us(&prot), 1000000);
  prot.wipMemBlock().adFree(retro::kIdxPhaseIncrementDouble, 117.5);
  EXPECT_DOUBLE_EQ(getPhaseIncrement(&prot), 117.5);
}

#ifdef SEQ_REALTIME
TEST(DrumelUnits, DebugMaskFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    uint32_t mask;
  };
  // The text is read as hexadecimal with or without a prefix, leading blanks are skipped and
  // reading stops at the first other character, so "1fq" gives 0x1f. Ten digits keep their low 32
  // bits, twenty f digits give all ones, and a negative, empty or unset value gives 0.
  for (const Case& c : {Case{"10", 0x10}, Case{"0x10", 0x10}, Case{"0X1F", 0x1f}, Case{"zz", 0}, Case{"1fq", 0x1f},
                        Case{"", 0}, Case{std::nullopt, 0}, Case{" 8", 8}, Case{"-1", 0},
                        Case{"1234567890", 0x34567890}, Case{"ffffffffffffffffffff", 0xffffffffu}}) {
    mrfw::os::ScopedEnv env("DEBUG_SEQ_CARDIAC", c.value);
    EXPECT_EQ(getMaskFromRegistry("DEBUG_SEQ_CARDIAC", true), c.mask) << c.value.value_or("(unset)");
  }
}
#endif

} // namespace
