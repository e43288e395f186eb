// marlo's SPAIR fat-saturation timing, the RF amplifier's duty-cycle fill and the charge-balance
// check's entry.
#include "MarloRF.h"

#include <cmath>

namespace marlorf {
namespace {

// Inversion time (ms) at which fat passes its null point for a spacing x (ms) between two
// fat-saturation pulses, fat T1 (ms).
double fatNull(double x, double T1) { return T1 * (0.693 - std::log(1.0 + std::exp(-(x - 30.0) / T1))) * 0.77; }

using MarloSPIR = MarloRF;

// Runs calcSPIRTime once per row and reads the result in several places: the dwell argument, the
// time before the kernel, and the dwell and jitter flag kept by the loop. In the rows where the
// loop prepares, time before the kernel plus kernel is always 249500 us, so the result moves only
// with the input the row names. With 1234 us before the kernel, 64000 - 1234 = 62766 is rounded up
// to 62770.
TEST_F(MarloSPIR, DwellPutsTheFatNullPointOnTheExcitation) {
  struct Case {
    const char* name;
    double b0_T;
    long lFatSatMode;
    bool bLoopPrepares;
    long lTR, lSlices, lConc;
    long lBefore, lKernel;
    long lPreviousDwell;
    long lDwell;
    bool bJitter;
  };
  // The last two rows both come to 250000 us of TR per slice: 500000 * 1 / 2 and 375000 * 2 / 3.
  // Three slices in two concatenations make 1.5 slices each, hence the jitter flag.
  const std::vector<Case> cases = {
      {"1.5 T: TI 64 ms", 1.5, 2, true, 1000000, 1, 1, 0, 249500, 0, 64000, false},
      {"3 T: TI 68 ms", 3.0, 2, true, 1000000, 1, 1, 0, 249500, 0, 68000, false},
      {"fat-saturation mode 1 adds 25 ms", 1.5, 1, true, 1000000, 1, 1, 0, 249500, 0, 89000, false},
      {"time before the kernel is taken off, up to 10 us", 1.5, 2, true, 1000000, 1, 1, 1234, 248266, 0, 62770, false},
      {"negative dwell becomes 10 us", 1.5, 2, true, 1000000, 1, 1, 100000, 149500, 0, 10, false},
      {"the loop's dwell so far is added", 1.5, 2, true, 1000000, 1, 1, 0, 249500, 500, 64500, false},
      {"spacing from TR per slice when the loop does not prepare", 1.5, 2, false, 500000, 2, 1, 0, 1000, 0, 64000, false},
      {"slices not divisible by the concatenations: jitter", 1.5, 2, false, 375000, 3, 2, 0, 1000, 0, 64000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mrfw::cfg::system().b0_T = c.b0_T;
    MrProt p;
    p.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_SPAIR);
    p.preparationPulses().fatSatMode(c.lFatSatMode);
    p.tr()[0] = c.lTR;
    p.sliceSeries().size(c.lSlices);
    p.concatenations(c.lConc);
    // The loop object is shared by all rows, so flag and dwell are set anew each time; otherwise
    // the dwell stored by one row would be added to the next.
    mySeqLoop.setOptfsPrepflag(c.bLoopPrepares);
    mySeqLoop.setOptfsDwellTime(c.lPreviousDwell);
    long lBefore = c.lBefore, lDwell = -1;
    ASSERT_TRUE(calcSPIRTime(&p, &lim, &expo, c.lKernel, lBefore, lDwell));
    EXPECT_EQ(lDwell, c.lDwell);
    EXPECT_EQ(mySeqLoop.getOptfsDwellTime(), c.lDwell);
    // lBefore goes in and out: it comes back longer by the duration the loop reports.
    EXPECT_EQ(lBefore, c.lBefore + mySeqLoop.getOptfsDuration());
    EXPECT_EQ(mySeqLoop.getOptfsJitterFlag(), c.bJitter);
  }
}

// The inversion time lengthens the very spacing it is derived from, so the result must be a fixed
// point: TI = fatNull(TI + 250, 230) settles near 80.26 ms.
TEST_F(MarloSPIR, ShortTRIteratesToTheSelfConsistentInversionTime) {
  mrfw::cfg::system().b0_T = 1.5;
  prot.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_SPAIR);
  prot.preparationPulses().fatSatMode(2);
  prot.tr()[0] = 200000; // shorter than the 314 ms the first estimate needs
  mySeqLoop.setOptfsPrepflag(true);
  long lBefore = 0, lDwell = 0;
  ASSERT_TRUE(calcSPIRTime(&prot, &lim, &expo, 249500, lBefore, lDwell));
  const double dTI = double(lDwell) / 1000.0;
  // 65.15 ms is fatNull(250, 230), the value with the inversion time left out of the spacing; a
  // result that stopped there fails.
  EXPECT_GT(dTI, 65.15);
  EXPECT_NEAR(dTI, fatNull(dTI + 250.0, 230.0), 0.02) << "the null point of the spacing the inversion time adds";
}

TEST_F(MarloSPIR, NoConcatenationIsRefused) {
  prot.concatenations(0);
  long lBefore = 0, lDwell = -1;
  EXPECT_FALSE(calcSPIRTime(&prot, &lim, &expo, 249500, lBefore, lDwell));
  EXPECT_TRUE(traced("calcSPIRTime: ERROR: 1 slices in 0 concatenations\n"));
  // The -1 put in beforehand shows that a refusal leaves the dwell argument unwritten.
  EXPECT_EQ(lDwell, -1);
}

struct DutyCase {
  const char* name;
  double dDuty;
  long lTime;
  uint32_t uContext;
  long lFill;
  const char* pszTrace; // null: none
};

using MarloDutyCycle = MarloRF;

// The fill is what RF time / duty cycle needs beyond the time given, and 0 if nothing is needed:
// 20000 / 0.1 - 100000 = 100000 us; 20000 / 0.3 - 50000 = 16666.7 us, rounded up to 16670.
TEST_F(MarloDutyCycle, FillKeepsTheGatingDutyCycle) {
  // 19 refocusing pulses of 1000 us and an excitation of 1000 us: 20000 us RF per request.
  sRF_PULSE_EXT refoc, excite;
  refoc.setDuration(1000);
  excite.setDuration(1000);
  pSRF_Refoc0 = &refoc;
  pSRF_Excite = &excite;
  MyMARLOKernel.setEchoTrainLength(19);
  ASSERT_EQ(MyMARLOKernel.getNumberOfAppliedRefocusingRFPulses(), 19);
  const std::vector<DutyCase> cases = {
      {"20 % RF at 10 %: 100 ms more", 0.1, 100000, 0, 100000, "min.TR limited by RFPA dutycycle (min.TR increased by 100000 us)"},
      {"the same in a binary search, untraced", 0.1, 100000, 1, 100000, nullptr},
      {"the same in a protocol update, traced", 0.1, 100000, 2, 100000, "min.TR increased by 100000 us"},
      {"duty cycle below 0.1 is used as 0.1", 0.05, 100000, 0, 100000, "----WARNING--- RFPAMaxDutyCycle < 0.1"},
      {"fill up to 10 us", 0.3, 50000, 0, 16670, "increased by 16670 us"},
      {"at the duty cycle: no fill", 0.1, 200000, 0, 0, nullptr},
      {"below the duty cycle: no fill", 0.5, 100000, 0, 0, nullptr},
      {"no time: ratio 0", 0.1, 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture per row keeps a message from an earlier row from satisfying this one.
    mrfw::trace::Capture local;
    mrfw::cfg::system().rf.maxGatingDuty = c.dDuty;
    lim.mrfw_setContext(c.uContext);
    EXPECT_EQ(calcRFPADutyCycleFillTime(&prot, &lim, &expo, c.lTime), c.lFill);
    if (c.pszTrace != nullptr) {
      EXPECT_TRUE(contains(local, c.pszTrace)) << c.pszTrace;
    } else {
      EXPECT_FALSE(contains(local, "min.TR limited"));
    }
  }
}

using MarloChargeBalance = MarloRF;

TEST_F(MarloChargeBalance, EntryRefusesConcatenationsBelowOneAndRunsWithoutEnergy) {
  prot.concatenations(0);
  double dEnergy = 5.0;
  EXPECT_FALSE(checkChargeBalanceOfRFPA(&prot, &lim, &expo, &dEnergy));
  EXPECT_TRUE(traced("concatenations 0 below 1"));
  EXPECT_DOUBLE_EQ(dEnergy, 5.0);

  // The verdict is the kernel's with or without an energy to correct; an unchanged train changes
  // no energy.
  prot.concatenations(3);
  prot.sliceSeries().size(10);
  lNeededTR = 1000000;
  lDebug_SEQ_fSEQPrep = 42;
  // The verdict itself is not pinned here: both calls must agree, and the trace must name the same
  // verdict they returned.
  const bool bWithEnergy = checkChargeBalanceOfRFPA(&prot, &lim, &expo, &dEnergy);
  const bool bWithout = checkChargeBalanceOfRFPA(&prot, &lim, &expo, nullptr);
  EXPECT_EQ(bWithEnergy, bWithout);
  EXPECT_DOUBLE_EQ(dEnergy, 5.0);
  EXPECT_TRUE(traced(bWithout ? "MyMARLOKernel.checkRFPACB returned TRUE.\n" : "MyMARLOKernel.checkRFPACB returned FALSE.\n"));
}

} // namespace
} // namespace marlorf
