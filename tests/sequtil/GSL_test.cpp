/*
 * Checks gradient moments derived from a protocol, the shortest timing of a gradient table, and
 * the factors and limits kept by KernelCalculationLimits. Moments are compared with the formula
 * written out from nucleus and geometry. Table timings are compared with a trapezoid prepared
 * separately for the table's largest moment, so both must agree on ramp and duration. The tests
 * share no objects.
 */
#include "sequtil/GSL.h"

#include "config/System.h"
#include "protocol/MrProt.h"
#include "rt/sGRAD_PULSE.h"
#include "sbb/KernelCalculationLimits.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(GSL, MomentsFollowNucleusAndGeometry) {
  MrProt prot;
  prot.kSpace().baseResolution(192);
  prot.sliceSeries().front().readoutFOV(300.0);
  prot.sliceSeries().front().phaseFOV(240.0);
  prot.sliceSeries().front().thickness(64.0);
  prot.kSpace().sliceOversampling(0.5);
  const double g = 42577481.0;
  // With the field of view in mm and g in Hz/T, the factor 1e12 gives the moment in (mT/m) us: 1e3
  // each for mm to m and T to mT, 1e6 for s to us.
  EXPECT_NEAR(fGSLGetROMoment(&prot), 1e12 * 192 / (g * 300.0), 1e-9);
  EXPECT_NEAR(fGSLGetPEDeltaMoment(&prot), 1e12 / (g * 240.0), 1e-9);
  // Oversampling widens the encoded slab: 64 mm x 1.5 = 96 mm.
  EXPECT_NEAR(fGSLGet3DDeltaMoment(&prot), 1e12 / (g * 64.0 * 1.5), 1e-9);
  prot.txSpec().nucleusInfoArray()[0].nucleus("23Na");
  EXPECT_NEAR(fGSLGetPEDeltaMoment(&prot), 1e12 / (11262000.0 * 240.0), 1e-9);
  EXPECT_EQ(fGSLGetROMoment(nullptr), 0.0);
}

TEST(GSL, ShortestTableTimingCoversTheLargerEnd) {
  struct Case {
    double dM;
    long dir;
    double offM;
    long first, last;
    double maxMoment; // the table's largest |moment|
  };
  // Either end of the table may be the larger one. In the third row the ends are 500 - 1280 = -780
  // and 500 + 1270 = 1770, so 1770 counts. The last row has a single line and no step, which
  // leaves the offset's magnitude, 40.
  const Case cases[] = {{10.0, 1, 0.0, -128, 127, 1280.0},
                        {10.0, 2, 500.0, -128, 127, 1780.0},  // descending: 500 + 128 x 10
                        {10.0, 1, 500.0, -128, 127, 1770.0},
                        {0.0, 1, -40.0, 0, 0, 40.0}};
  for (const auto& c : cases) {
    // Start values that no timing can have, so outputs left unwritten would fail the comparison.
    long ramp = -1, dur = -1;
    ASSERT_EQ(fGSLGetShortestTabTiming(c.dM, c.dir, c.offM, c.first, c.last, 24.0, 10.0, &ramp, &dur), 0x28140001u);
    sGRAD_PULSE_TRAP ref;
    ref.setMaxMagnitude(24.0);
    ref.setMinRiseTime(10.0);
    ASSERT_TRUE(ref.prepSymmetricTOTShortestTime(c.maxMoment));
    EXPECT_EQ(ramp, ref.getRampUpTime()) << c.maxMoment;
    EXPECT_EQ(dur, ref.getDuration()) << c.maxMoment;
  }
  long ramp = 0, dur = 0;
  // A maximum magnitude of 0 allows no gradient and is refused with a status.
  EXPECT_EQ(fGSLGetShortestTabTiming(10.0, 1, 0.0, 0, 5, 0.0, 10.0, &ramp, &dur), 0xE8250006u);
}

TEST(KernelCalculationLimits, FactorsDefaultToOne) {
  KernelCalculationLimits lim;
  MrProt prot;
  for (double f : {lim.getFactorForPixelSizeRO(&prot), lim.getFactorForUpperPixelSizeRO(&prot),
                   lim.getFactorForPixelSizePE(&prot), lim.getFactorForPixelSize3D(&prot),
                   lim.getFactorForSliceThickness(&prot), lim.getFactorForUpperSliceThickness(&prot)})
    EXPECT_DOUBLE_EQ(f, 1.0);
  lim.setROGradPerfLimitFactor(1.5, &prot);
  lim.setGSGradPerfLimitFactor(2.0, &prot);
  // Not a number and negative values leave the factor as it was, so 2.0 and 1.5 are still read
  // below.
  lim.setGSGradPerfLimitFactor(std::nan(""), &prot); // ignored
  lim.setROGradPerfLimitFactor(-1.0);                 // ignored
  EXPECT_DOUBLE_EQ(lim.getFactorForPixelSizeRO(&prot), 1.5);
  EXPECT_DOUBLE_EQ(lim.getFactorForSliceThickness(&prot), 2.0);
  // The readout factor does not carry over to the upper pixel size.
  EXPECT_DOUBLE_EQ(lim.getFactorForUpperPixelSizeRO(&prot), 1.0);
  lim.setLimitsForSliceThickness(2.0, 3.0, 5.1, 10.1, 20.0, 70.0, 0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(lim.getLimitsForSliceThickness()[2], 5.1);
  // Reset takes the limits to 0 but the factors to 1, their neutral value.
  lim.resetAllLimits();
  EXPECT_DOUBLE_EQ(lim.getLimitsForSliceThickness()[2], 0.0);
  EXPECT_DOUBLE_EQ(lim.getFactorForPixelSizeRO(&prot), 1.0);
  EXPECT_DOUBLE_EQ(lim.getFactorForSliceThickness(&prot), 1.0);
}
