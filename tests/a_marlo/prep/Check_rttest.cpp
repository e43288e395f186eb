// The real-time build's consistency checks: the same rules without the registry (its rotating-strip
// rule has no base-resolution limit) and the same TE grid.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

namespace {

TEST(CheckProtocolRealTime, StripsWithoutMatrixLimitAndTheCommonRules) {
  MrProt p;
  p.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  p.kSpace().baseResolution(1024);
  p.fastImaging().turboFactor(7);
  p.fastImaging().segmentationMode(1);
  p.flipAngle(180.0);
  p.preparationPulses().inversion(SEQ::INVERSION_OFF);
  p.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_OFF);
  p.txSpec().rfPulseType(2);
  SeqLim lim;
  EXPECT_TRUE(fSeqPrep_CheckProtocolParameters(&p, &lim, 1));
  p.averages(2);
  EXPECT_FALSE(fSeqPrep_CheckProtocolParameters(&p, &lim, 1));
  p.averages(1);
  p.flipAngle(110.0);
  EXPECT_FALSE(fSeqPrep_CheckProtocolParameters(&p, &lim, 1));
  EXPECT_EQ(getMyTE(10500), 11000);
  EXPECT_TRUE(checkMyTE(10000, 9500));
}

} // namespace
