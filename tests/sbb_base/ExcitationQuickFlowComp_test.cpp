// The excitation's quick spin-echo flow-compensation test: the slice tail after the RF centre and
// the first half of the refocusing slice gradient null the first moment at the refocusing centre.
#include "sbb/Excitation.h"

#include <gtest/gtest.h>

namespace {

class TailExcitation : public SeqBuildBlockExcitationRFPulse {
public:
  TailExcitation(double dRequired, double dFirstMoment) {
    m_GSData.m_dRequiredRefocusingMoment = dRequired;
    m_GSData.m_dRefocusingFirstMoment = dFirstMoment;
  }
};

TEST(ExcitationQuickFlowComp, NullsTheFirstMomentOnlyWhenTheTailMatches) {
  // Ramp 100, half flat top 200, amplitude 10: the half gradient's first moment about its end is
  // 10 (100^2/3 - 300 x 100/2) - 10 x 200^2/2 = -316666.67; a tail of moment -1000 moved 300 later
  // gives +300000, so a tail first moment of 16666.67 nulls it.
  struct Row {
    double dFirstMoment;
    long lRamp, lHalfFlat, lAxis;
    double dTolerance;
    bool bPossible;
  };
  const Row aRows[] = {
      {50000.0 / 3.0, 100, 200, 4, 0.001, true},   {0.0, 100, 200, 4, 0.001, false},
      {0.0, 100, 200, 4, 0.1, true},               {50000.0 / 3.0, 100, 200, 2, 0.001, false},
      {50000.0 / 3.0, -10, 200, 4, 0.001, false},  {50000.0 / 3.0, 100, -20, 4, 0.001, false},
  };
  for (const Row& r : aRows) {
    const TailExcitation e(1000.0, r.dFirstMoment);
    EXPECT_EQ(e.quickSEFlowCompPossible(nullptr, r.lRamp, r.lHalfFlat, 10.0, r.lAxis, r.dTolerance), r.bPossible)
        << r.dFirstMoment << " " << r.lRamp << " " << r.lHalfFlat << " " << r.lAxis << " " << r.dTolerance;
  }
}

} // namespace
