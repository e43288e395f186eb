// marlo's kernel configuration and the kernel callback's counters: the slice flow-compensation
// moment is set on every configuration, the callback splits the kernel counter under T2-decay
// compensation, refuses slices outside the position array and always restores the header's
// acquisition counter.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/sREADOUT.h"
#include "sequtil/GSL.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(KernelConfiguration, SpoilMomentsAndTheSliceFlowMomentOfEveryProtocol) {
  SeqLim lim;
  struct Row {
    const char* name;
    SEQ::Dimension dim;
    long flow;
    long partitions;
    double readSpoil;
    bool sliceFlowFromDelta; // 2.5 x partitions x delta moment, at most 60000
  };
  const Row rows[] = {
      {"2D", SEQ::DIM_2, 1, 8, 575.0, false},
      {"3DReadFlow", SEQ::DIM_3, 4, 8, 1150.0, true},
      {"3DReadFlowFewPartitions", SEQ::DIM_3, 4, 2, 1150.0, true},
      // A 3D protocol without flow compensation does not inherit the previous protocol's moment.
      {"3DNoFlowAfterFlow", SEQ::DIM_3, 1, 8, 1150.0, false},
      {"3DSliceFlow", SEQ::DIM_3, 8, 8, 1150.0, false},
  };
  lGSRFPolarity = 1;
  for (const Row& r : rows) {
    MrProt p;
    p.kSpace().dimension(r.dim);
    p.kSpace().partitions(r.partitions);
    p.flowComp()[0] = r.flow;
    fSeqPrep_SpecialMARLOKernelConfiguration(&p, &lim);
    EXPECT_DOUBLE_EQ(MyMARLOKernel.getROSpoilMomentFor10mmPixel(), r.readSpoil) << r.name;
    const double expected =
        r.sliceFlowFromDelta ? std::min(60000.0, 2.5 * double(r.partitions) * fGSLGet3DDeltaMoment(&p)) : 0.0;
    EXPECT_DOUBLE_EQ(MyMARLOKernel.getSSSpoilMomentFlowComp(), expected) << r.name;
  }
}

TEST(RunKernel, SliceOutsideThePositionsIsRefused) {
  MrProt p;
  SeqLim lim;
  SeqExpo expo;
  for (long lSlice : {-1L, 128L, 1000L})
    EXPECT_EQ(fSEQRunKernel(&p, &lim, &expo, 4, lSlice, 0, 0), NLS_STATUS(0xEE14000D)) << lSlice;
}

TEST(RunKernel, CountersUnderT2DecayCompensationAndTheHeaderRestored) {
  struct Row {
    const char* name;
    long averages;
    long averagingMode;
    long kernelCounter;
    uint16_t cacq;
    bool odd, last;
  };
  const Row rows[] = {
      {"Counter1Cacq2", 3, 1, 1, 2, true, true},   // true acquisition 5 of 0..5
      {"Counter2Cacq0", 3, 1, 2, 0, false, false}, // true acquisition 0
      {"AveragingMode2", 3, 2, 7, 1, true, false}, // true acquisition 3
  };
  sREADOUT* pADC = MyMARLOKernel.getReadOutAddress();
  ASSERT_NE(pADC, nullptr);
  lKernelAcqLoopLength = 2;
  for (const Row& r : rows) {
    MrProt p;
    p.averages(r.averages);
    p.kSpace().averagingMode(SEQ::AveragingMode(r.averagingMode));
    SeqLim lim;
    SeqExpo expo;
    pADC->Mdh().setAcquisitionCounter(r.cacq);
    // The spoilers are not prepared here: the call ends at the first spoiler, after the counters.
    EXPECT_NE(fSEQRunKernel(&p, &lim, &expo, 4, 0, 0, r.kernelCounter), NLS_STATUS(0x28140002)) << r.name;
    EXPECT_EQ(REOInfo.isOddAcquisition(), r.odd) << r.name;
    EXPECT_EQ(REOInfo.isLastAverage(), r.last) << r.name;
    EXPECT_EQ(pADC->Mdh().getAcquisitionCounter(), r.cacq) << r.name << ": restored on the failure too";
  }
  // No averages: refused before anything plays.
  MrProt p;
  p.averages(0);
  p.kSpace().averagingMode(SEQ::SHORT_TERM);
  SeqLim lim;
  SeqExpo expo;
  EXPECT_EQ(fSEQRunKernel(&p, &lim, &expo, 4, 0, 0, 1), NLS_STATUS(0xEE14000D));
  // Phase-correction calls set only the phase-correction flag.
  REOInfo.setIsOddAcquisition(false);
  p.averages(1);
  fSEQRunKernel(&p, &lim, &expo, 2, 0, 0, 5);
  EXPECT_TRUE(REOInfo.isPhaseCorrection());
  EXPECT_FALSE(REOInfo.isOddAcquisition());
  lKernelAcqLoopLength = 1;
}

} // namespace
