// The excitation block with its RF centre on the gradient raster: the pulse starts late on a flat
// top grown to hold it, and the block's timing and rephasing moment follow the shifted centre.
#include "sbb/Excitation.h"

#include <gtest/gtest.h>

#include "common/Raster.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/sRF_PULSE.h"

namespace {

TEST(ExcitationRFCenter, OnTheRasterWhenAskedOtherwiseAsBefore) {
  struct Row {
    long lDuration;
    bool bOnRaster;
    long lLead; // pulse start after the flat top's start
  };
  const Row aRows[] = {{2048, false, 0}, {2048, true, 6}, {2560, true, 0}, {2000, true, 0}, {1234, true, 3}};
  for (const Row& r : aRows) {
    MrProt prot;
    SeqLim lim;
    SeqExpo expo;
    sRF_PULSE_SINC rf;
    rf.setTypeExcitation();
    rf.setDuration(r.lDuration);
    rf.setSamples(256);
    rf.setFlipAngle(90.0);
    rf.setThickness(prot.sliceSeries().aAt(0).thickness());
    rf.setBandwidthTimeProduct(2.7);
    ASSERT_TRUE(rf.prepSinc(&prot, &expo));
    SeqBuildBlockExcitationRFPulse excite;
    excite.setExcitationRFPulse(&rf, &prot, &expo, true);
    excite.setLastRampDownOutsideSBB(true);
    excite.setRFCenterOnGradientRaster(r.bOnRaster);
    ASSERT_TRUE(excite.prep(&prot, &lim, &expo)) << r.lDuration;
    const sGRAD_PULSE_TRAP& g = excite.getSliceSelectionGradient();
    const long u = g.getRampUpTime();
    const long lCentre = u + r.lLead + r.lDuration / 2;
    EXPECT_EQ(excite.getlRFCenterTime(), lCentre) << r.lDuration;
    if (r.bOnRaster) {
      EXPECT_EQ(lCentre % mrfw::kGradRaster_us, 0) << r.lDuration;
    }
    // The pulse lies on the flat top, which stays on the raster.
    EXPECT_GE(g.getFlatTopTime(), r.lLead + r.lDuration) << r.lDuration;
    EXPECT_EQ(g.getFlatTopTime() % mrfw::kGradRaster_us, 0) << r.lDuration;
    EXPECT_EQ(excite.getTEContribution(), u + g.getFlatTopTime() - lCentre) << r.lDuration;
    // The rephasing moment is that of the gradient from the shifted centre on.
    const double dAfter = double(2 * u + g.getFlatTopTime() - lCentre);
    EXPECT_NEAR(excite.getGSData().getdRequiredRefocusingMoment(), -g.getAmplitude() * (dAfter - 0.5 * u), 1e-9)
        << r.lDuration;
  }
}

} // namespace
