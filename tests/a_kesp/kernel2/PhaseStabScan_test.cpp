// The phase-stabilisation block's hand-over settings used by the second gradient-echo kernel:
// the zero padding of the last imaging ADC and the ramp-down flag of its readout gradient.
#include <gtest/gtest.h>

#include "Kernel2Fixture.h"
#include "rt/RTFunctions.h"
#include "sbb/SeqBuildBlockPhaseStabScan.h"

namespace {

struct Played {
  long adcStart = -1;
  long rampDown = -1;
};

Played play(kesp2test::Rig& s, SeqBuildBlockPhaseStabScan& ps) {
  Played out;
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  fRTEBInit(s.slc.getROT_MATRIX());
  EXPECT_TRUE(ps.run(&s.prot, &s.lim, &s.expo, &s.slc));
  fRTEI(10000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  fRTEBFinish();
  for (const auto& e : rec.lastRun().block(0).events()) {
    if (e.kind == mrfw::rt::EventKind::Readout) out.adcStart = e.time_us;
    if (e.kind == mrfw::rt::EventKind::Gradient) out.rampDown = e.grad.d;
  }
  return out;
}

TEST(PhaseStabScanHandOver, ZeroPaddingAndRampDownFlag) {
  kesp2test::Case c;
  c.phaseStab = true;
  kesp2test::Rig s(c);
  sREADOUT ref;
  ref.prep(256, 15000);
  SeqBuildBlockPhaseStabScan ps;
  ps.setReferenceADC(&ref);
  ps.setRampDownTimeIn(100);
  ps.setROMomentIn(0.0); // the echo would lie at the start of the flat top
  ASSERT_TRUE(ps.prep(&s.prot, &s.lim, &s.expo));
  const Played p0 = play(s, ps);
  EXPECT_EQ(p0.adcStart, 100);
  const long lOwnRamp = p0.rampDown;
  EXPECT_GT(lOwnRamp, 0);

  // The last imaging ADC samples for 730 us after the block starts: the block's ADC waits.
  ps.setlZeroPaddingAfterLastADC(730);
  ASSERT_TRUE(ps.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_EQ(play(s, ps).adcStart, 730);

  // A hand-over ramp set on the gradient: kept when longer than the block's own; with the flag
  // cleared taken exactly as set, also when shorter.
  ps.getROGradient().setRampDownTime(lOwnRamp + 200);
  ASSERT_TRUE(ps.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_EQ(play(s, ps).rampDown, lOwnRamp + 200);
  ps.setbROGradientRampDown(false);
  ps.getROGradient().setRampDownTime(lOwnRamp - 10);
  ASSERT_TRUE(ps.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_EQ(play(s, ps).rampDown, lOwnRamp - 10);
  EXPECT_FALSE(ps.getbROGradientRampDown());
}

} // namespace
