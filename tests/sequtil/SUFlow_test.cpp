// Velocity encoding and first moment, and the velocity-encoding flow solvers, checked on the
// moments the recorder plays.
#include "config/MeasNucleus.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sGRAD_PULSE.h"
#include "sequtil/SU.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using mrfw::rt::Axis;

namespace {

TEST(Venc, FirstMomentGivesPhasePiAtTheEncodingVelocity) {
  const MeasNucleus h1("1H");
  const double g = h1.getLarmorConstHz();
  ASSERT_GT(g, 4e7);
  // Negative velocities are included because the sign must carry through to the first moment and
  // back.
  for (double venc : {100.0, 1500.0, -800.0, 20000.0}) { // mm/s
    const double m1 = fSUVencToM1(h1, venc);               // (mT/m) us^2
    // Phase of spins moving at venc: gamma v M1, in SI units (T/m s^2 = 1e15 (mT/m) us^2).
    const double phase = 2.0 * std::numbers::pi * g * (venc * 1e-3) * (m1 * 1e-15);
    EXPECT_NEAR(phase, std::numbers::pi, 1e-12) << venc;
    EXPECT_NEAR(fSUM1ToVenc(h1, m1), venc, 1e-9 * std::fabs(venc)) << venc;
  }
  // Solving 2 pi g v M1 = pi gives M1 = 1 / (2 g v); mm/s and (mT/m) us^2 bring in 1e3 x 1e15 =
  // 1e18. For 1000 mm/s this is about 1.17e7.
  EXPECT_NEAR(fSUVencToM1(h1, 1000.0), 1e18 / (2.0 * g * 1000.0), 1e-6);
}

TEST(Venc, ZeroMeansNoEncodingAndAnUnknownNucleusIsNotANumber) {
  const MeasNucleus h1("1H");
  // Zero stands for no encoding in both directions, where the plain formula would divide by zero.
  EXPECT_EQ(fSUVencToM1(h1, 0.0), 0.0);
  EXPECT_EQ(fSUM1ToVenc(h1, 0.0), 0.0);
  const MeasNucleus unknown("99Xx");
  // The unknown nucleus must show in the result; a finite number could pass for a real first
  // moment.
  EXPECT_TRUE(std::isnan(fSUVencToM1(unknown, 1000.0)));
  EXPECT_TRUE(std::isnan(fSUM1ToVenc(unknown, 1e6)));
  EXPECT_TRUE(std::isnan(fSUVencToM1(h1, std::nan(""))));
}

struct Played {
  double m0;
  double m1AtEnd;
};

// Lobe 1, lobe 2 and the gradient back to back; moments at the end of the gradient.
Played play(sGRAD_PULSE_TRAP& lobe1, sGRAD_PULSE_TRAP& lobe2, sGRAD_PULSE_TRAP& g) {
  // All three go on one axis so that their moments add up there.
  for (sGRAD_PULSE_TRAP* p : {&lobe1, &lobe2, &g}) p->setAxis(SEQ::AXIS_SLICE);
  // Must exist before the event block is opened, since the moments are taken from what it records.
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  fRTEBInit(nullptr);
  const long t2 = lobe1.getTotalTime();
  const long t3 = t2 + lobe2.getTotalTime();
  const long tEnd = t3 + g.getTotalTime();
  fRTEI(0, nullptr, nullptr, nullptr, nullptr, nullptr, &lobe1, nullptr);
  fRTEI(t2, nullptr, nullptr, nullptr, nullptr, nullptr, &lobe2, nullptr);
  fRTEI(t3, nullptr, nullptr, nullptr, nullptr, nullptr, &g, nullptr);
  // An empty event at the end of the gradient, so that the block lasts until its ramp has
  // finished.
  fRTEI(tEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
  const auto b = rec.lastRun().block(0);
  // The last argument is the reference time of the first moment, here the end of the gradient.
  return {b.moment(Axis::Slice, 0, double(tEnd)), b.firstMoment(Axis::Slice, 0, double(tEnd), double(tEnd))};
}

sGRAD_PULSE_TRAP refocusingSlice() {
  sGRAD_PULSE_TRAP g("GS");
  g.setMaxMagnitude(24.0);
  g.setMinRiseTime(10.0);
  // The second value is ramp up plus flat top: 2200 leaves a flat top of 2000, the whole pulse
  // lasts 2400 us, and its moment is 4.5 x 2200 = 9900.
  g.set(200, 2200, 200, 4.5);
  return g;
}

TEST(VencFlowComp, LobesGiveTheFirstMomentOfTheVenc) {
  const MeasNucleus h1("1H");
  // A velocity of 0 asks for plain flow compensation, a first moment of 0; the other two ask for
  // opposite signs.
  for (double venc : {0.0, 3000.0, -3000.0}) {
    sGRAD_PULSE_TRAP g = refocusingSlice();
    sGRAD_PULSE_TRAP lobe1, lobe2;
    ASSERT_EQ(fSUCalcShortestFlowComp(h1, venc, &g, 0.5, 1.0, &lobe1, &lobe2), 0x28140001u) << venc;
    // The argument 0.5 limits the lobes to half of the slice gradient's maximum of 24.
    EXPECT_LE(std::fabs(lobe1.getAmplitude()), 12.0 * (1 + 1e-9)) << "half the maximum magnitude";
    EXPECT_TRUE(lobe1.check());
    EXPECT_TRUE(lobe2.check());
    const Played p = play(lobe1, lobe2, g);
    const double m1 = fSUVencToM1(h1, venc);
    EXPECT_NEAR(p.m0, 0.0, 1e-9 * std::fabs(g.getMomentumTOT())) << venc;
    // For velocity 0 the target is 0 and a relative tolerance would vanish; the floor of 1e6
    // leaves a tolerance of 1.
    EXPECT_NEAR(p.m1AtEnd, m1, 1e-6 * std::max(std::fabs(m1), 1e6)) << venc;
  }
  // The first-moment form with the same first moment gives the same pair.
  sGRAD_PULSE_TRAP g = refocusingSlice();
  sGRAD_PULSE_TRAP a1, a2, b1, b2;
  ASSERT_EQ(fSUCalcShortestFlowComp(h1, 3000.0, &g, 0.5, 1.0, &a1, &a2), 0x28140001u);
  ASSERT_EQ(fSUCalcShortestFlowComp("1H", fSUVencToM1(h1, 3000.0), &g, 0.5, 1.0, &b1, &b2), 0x28140001u);
  EXPECT_EQ(a1.getTotalTime(), b1.getTotalTime());
  EXPECT_DOUBLE_EQ(a2.getAmplitude(), b2.getAmplitude());

  sGRAD_PULSE_TRAP l1, l2;
  EXPECT_EQ(fSUCalcShortestFlowComp(MeasNucleus("99Xx"), 3000.0, &g, 0.5, 1.0, &l1, &l2), 0xE8250006u);
}

TEST(GSLFlowCalc, ShortestPairWithinTheAvailableTime) {
  const MeasNucleus h1("1H");
  sGRAD_PULSE_TRAP g = refocusingSlice();
  sGRAD_PULSE_TRAP lobe1, lobe2;
  // The time offered is ample, so the pair's own length can be measured and used as the exact
  // limit below.
  ASSERT_EQ(fSUGSLFlowCalc(h1, 100000, 2000.0, &g, 0.5, &lobe1, &lobe2, nullptr), 0x28140001u);
  const long lNeeded = lobe1.getTotalTime() + lobe2.getTotalTime();
  const Played p = play(lobe1, lobe2, g);
  EXPECT_NEAR(p.m0, 0.0, 1e-9 * std::fabs(g.getMomentumTOT()));
  EXPECT_NEAR(p.m1AtEnd, fSUVencToM1(h1, 2000.0), 1e-6 * std::fabs(fSUVencToM1(h1, 2000.0)));

  // Exactly the time the pair needs fits; 10 us less does not, and the lobes keep what they had.
  sGRAD_PULSE_TRAP g2 = refocusingSlice();
  sGRAD_PULSE_TRAP k1, k2;
  EXPECT_EQ(fSUGSLFlowCalc(h1, lNeeded, 2000.0, &g2, 0.5, &k1, &k2, nullptr), 0x28140001u);
  // A marker the solver would not leave by chance: 10 + 20 = 30 us in total at amplitude 1.
  // Finding it unchanged shows that a refusal writes nothing.
  k1.set(10, 20, 10, 1.0);
  EXPECT_EQ(fSUGSLFlowCalc(h1, lNeeded - 10, 2000.0, &g2, 0.5, &k1, &k2, nullptr), 0xE8250005u);
  EXPECT_EQ(k1.getTotalTime(), 30);
  EXPECT_DOUBLE_EQ(k1.getAmplitude(), 1.0);
  // A negative time is an invalid argument and has its own status, unlike a time that is merely
  // too short.
  EXPECT_EQ(fSUGSLFlowCalc(h1, -10, 2000.0, &g2, 0.5, &k1, &k2, nullptr), 0xE8250006u);
  EXPECT_EQ(fSUGSLFlowCalc(MeasNucleus("99Xx"), 100000, 2000.0, &g2, 0.5, &k1, &k2, nullptr), 0xE8250006u);
}

} // namespace
