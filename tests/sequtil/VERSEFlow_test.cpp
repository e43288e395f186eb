// Flow compensation around a VERSE refocusing pulse: the lobes found for the reshaped waveform,
// integrated sample by sample together with the mirror image of its refocusing half (pulse centre
// to the end of the ramp-down), null the zeroth moment and give the asked first moment at the
// pulse centre.
#include "config/MeasNucleus.h"
#include "rt/sGRAD_PULSE.h"
#include "sequtil/SU.h"
#include "sequtil/VERSEBase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kMaxMag = 40.0;  // mT/m
constexpr double kMinRise = 5.0;  // us/(mT/m)

// Trapezoid lobe value (mT/m) at t (us) after its start.
double lobeAt(const sGRAD_PULSE_TRAP& g, double t) {
  const double u = double(g.getRampUpTime()), f = double(g.getFlatTopTime()), d = double(g.getRampDownTime());
  const double a = g.getAmplitude();
  if (t < 0.0 || t > u + f + d) return 0.0;
  if (t < u) return a * t / u;
  if (t < u + f) return a;
  return a * (u + f + d - t) / d;
}

struct Moments {
  double m0 = 0.0;       // (mT/m) us
  double m1End = 0.0;    // (mT/m) us^2 about the pulse centre (the end)
  double m0Verse = 0.0;  // the refocusing half alone
  double m1Verse = 0.0;  // the refocusing half about the end of its ramp-down, in its own time
  double duration = 0.0; // us, lobes + refocusing half
};

// Midpoint integration at 0.05 us of lobe 1, lobe 2, then the refocusing half mirrored in time: a
// linear ramp up to the waveform's last amplitude, then the waveform from its end back to the
// pulse centre.
Moments integrate(const VERSEBase& v, long lRampDown, const sGRAD_PULSE_TRAP& l1, const sGRAD_PULSE_TRAP& l2) {
  const double d1 = double(l1.getTotalTime()), d2 = double(l2.getTotalTime());
  const double T = v.getTotalDuration() * 1e6, r = double(lRampDown);
  const double c = v.getRFStartTime() * 1e6 + 0.5 * double(v.getRFDuration());
  const double E = d1 + d2 + r + (T - c);
  const double g3 = v.getG3() * 1e3;
  Moments m;
  const double dt = 0.05;
  for (double t = 0.5 * dt; t < E; t += dt) {
    double g = 0.0;
    bool bVerse = false;
    if (t < d1) {
      g = lobeAt(l1, t);
    } else if (t < d1 + d2) {
      g = lobeAt(l2, t - d1);
    } else if (t < d1 + d2 + r) {
      g = g3 * (t - d1 - d2) / r;
      bVerse = true;
    } else {
      g = v.gradientAt((T - (t - d1 - d2 - r)) * 1e-6) * 1e3;
      bVerse = true;
    }
    m.m0 += g * dt;
    m.m1End += g * (t - E) * dt;
    if (bVerse) {
      m.m0Verse += g * dt;
      m.m1Verse += g * (d1 + d2 - t) * dt; // mirrored back: the end of the ramp-down is at d1 + d2
    }
  }
  m.duration = E;
  return m;
}

sGRAD_PULSE_TRAP limits() {
  sGRAD_PULSE_TRAP g("GSRf");
  g.setMaxMagnitude(kMaxMag);
  g.setMinRiseTime(kMinRise);
  return g;
}

void expectWithinLimits(const sGRAD_PULSE_TRAP& l, double dRel) {
  EXPECT_LE(std::fabs(l.getAmplitude()), kMaxMag * dRel + 1e-9);
  EXPECT_EQ(l.getRampUpTime() % 10, 0);
  EXPECT_EQ(l.getFlatTopTime() % 10, 0);
  EXPECT_GE(double(l.getRampUpTime()) + 1e-9, std::fabs(l.getAmplitude()) * kMinRise);
}

TEST(VERSEFlow, LobesNullTheRefocusingHalfAndGiveTheAskedFirstMoment) {
  const MeasNucleus h1("1H");
  struct Row {
    long flatTop;
    double amplitude; // mT/m
    long pulse, shift;
    double maxFactor;
    long rampDown;
    double venc; // mm/s, 0 = compensated
    double rel;
  };
  const Row rows[] = {
      {3000, 10.0, 2560, 220, 3.0, 300, 0.0, 0.5},   {3000, 10.0, 2560, 220, 1.0, 300, 0.0, 0.5},
      {4000, -8.0, 3840, 80, 2.0, 400, 0.0, 1.0},    {2000, 15.0, 1920, 40, 2.5, 0, 0.0, 0.5},
      {3000, 10.0, 2560, 220, 3.0, 300, 5000.0, 0.5}, {3000, 10.0, 2560, 220, 3.0, 300, -2000.0, 0.5},
      {1500, 20.0, 1280, 110, 1.5, 150, 0.0, 0.8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.flatTop << " " << row.amplitude << " k" << row.maxFactor << " venc "
                                      << row.venc);
    VERSEBase v;
    v.setOriginalProperties(row.flatTop, row.amplitude, kMaxMag, 1000.0 / kMinRise);
    ASSERT_TRUE(v.calcGradientShapeParameters(row.pulse, row.amplitude, row.shift, row.maxFactor));
    sGRAD_PULSE_TRAP g = limits(), l1("l1"), l2("l2");
    ASSERT_EQ(v.fSUCalcShortestFlowComp_VERSE_interface(h1, row.venc, &g, row.rel, 1.0, &l1, &l2, row.rampDown),
              0x28140001u);
    const Moments m = integrate(v, row.rampDown, l1, l2);
    const double scale = std::fabs(m.m0Verse);
    ASSERT_GT(scale, 0.0);
    EXPECT_NEAR(m.m0, 0.0, 1e-6 * scale);
    EXPECT_NEAR(m.m1End, fSUVencToM1(h1, row.venc), 1e-6 * scale * m.duration);
    double dHalf0 = 0.0, dHalf1 = 0.0;
    ASSERT_TRUE(v.getMomentsFromRFCenter(row.rampDown, &dHalf0, &dHalf1));
    EXPECT_NEAR(dHalf0, m.m0Verse, 1e-6 * scale) << "the half's own moment";
    EXPECT_NEAR(dHalf1, m.m1Verse, 1e-6 * scale * m.duration) << "the half's first moment about its end";
    expectWithinLimits(l1, row.rel);
    expectWithinLimits(l2, row.rel);
  }
}

TEST(VERSEFlow, FactorOneGivesThePlainTrapezoidsLobes) {
  const MeasNucleus h1("1H");
  VERSEBase v;
  v.setOriginalProperties(3000, 10.0, kMaxMag, 1000.0 / kMinRise);
  ASSERT_TRUE(v.calcGradientShapeParameters(2560, 10.0, 220, 1.0));
  ASSERT_DOUBLE_EQ(v.getVERSEFactor(), 1.0);
  // The plain gradient up to the pulse centre: the ramp, then the plateau's 3000 - 220 - 1280 us.
  sGRAD_PULSE_TRAP g = limits(), l1("l1"), l2("l2"), p1("p1"), p2("p2");
  ASSERT_TRUE(g.prepAmplitude(300, 300 + 1500, 0, 10.0));
  ASSERT_EQ(v.fSUCalcShortestFlowComp_VERSE_interface(h1, 0.0, &g, 0.5, 1.0, &l1, &l2, 300), 0x28140001u);
  ASSERT_EQ(fSUCalcShortestFlowComp(h1, 0.0, &g, 0.5, 1.0, &p1, &p2), 0x28140001u);
  for (auto [a, b] : {std::pair{&l1, &p1}, std::pair{&l2, &p2}}) {
    EXPECT_EQ(a->getRampUpTime(), b->getRampUpTime());
    EXPECT_EQ(a->getFlatTopTime(), b->getFlatTopTime());
    EXPECT_NEAR(a->getAmplitude(), b->getAmplitude(), 1e-6 * std::fabs(b->getAmplitude()));
  }
}

TEST(VERSEFlow, AvailableTimeBoundsThePairAndFailuresLeaveTheLobes) {
  const MeasNucleus h1("1H");
  VERSEBase v;
  v.setOriginalProperties(3000, 10.0, kMaxMag, 1000.0 / kMinRise);
  ASSERT_TRUE(v.calcGradientShapeParameters(2560, 10.0, 220, 3.0));
  sGRAD_PULSE_TRAP g = limits(), s1("s1"), s2("s2");
  ASSERT_EQ(v.fSUCalcShortestFlowComp_VERSE_interface(h1, 0.0, &g, 0.5, 1.0, &s1, &s2, 300), 0x28140001u);
  const long shortest = s1.getTotalTime() + s2.getTotalTime();

  struct Row {
    long available;
    NLS_STATUS status;
  };
  for (const Row& row : {Row{shortest, 0x28140001u}, Row{shortest + 5000, 0x28140001u},
                         Row{shortest - 10, 0xE8250005u}, Row{-1, 0xE8250006u}}) {
    SCOPED_TRACE(row.available);
    sGRAD_PULSE_TRAP l1("l1"), l2("l2");
    ASSERT_TRUE(l1.prepAmplitude(100, 200, 100, 3.0));
    ASSERT_TRUE(l2.prepAmplitude(100, 200, 100, -3.0));
    EXPECT_EQ(v.fSUGSLFlowCalc_VERSE_interface(h1, row.available, 0.0, &g, 0.5, &l1, &l2, nullptr, 300), row.status);
    if (row.status == 0x28140001u) {
      EXPECT_EQ(l1.getTotalTime() + l2.getTotalTime(), shortest);
      EXPECT_DOUBLE_EQ(l1.getAmplitude(), s1.getAmplitude());
    } else {
      EXPECT_EQ(l1.getTotalTime(), 300);
      EXPECT_DOUBLE_EQ(l1.getAmplitude(), 3.0);
      EXPECT_DOUBLE_EQ(l2.getAmplitude(), -3.0);
    }
  }
}

TEST(VERSEFlow, UnusableInputIsRefusedAndTouchesNothing) {
  const MeasNucleus h1("1H"), unknown("99Xx");
  VERSEBase valid, notComputed;
  valid.setOriginalProperties(3000, 10.0, kMaxMag, 1000.0 / kMinRise);
  ASSERT_TRUE(valid.calcGradientShapeParameters(2560, 10.0, 220, 3.0));
  notComputed.setOriginalProperties(3000, 10.0, kMaxMag, 1000.0 / kMinRise);
  sGRAD_PULSE_TRAP g = limits(), noLimits("none");
  noLimits.setMaxMagnitude(0.0);
  struct Row {
    const char* what;
    const VERSEBase* v;
    const MeasNucleus* n;
    sGRAD_PULSE_TRAP* grad;
    double rel;
    long rampDown;
    bool nullLobe;
  };
  const Row rows[] = {
      {"no waveform", &notComputed, &h1, &g, 0.5, 300, false},
      {"unknown nucleus", &valid, &unknown, &g, 0.5, 300, false},
      {"no gradient", &valid, &h1, nullptr, 0.5, 300, false},
      {"no limits", &valid, &h1, &noLimits, 0.5, 300, false},
      {"zero relative amplitude", &valid, &h1, &g, 0.0, 300, false},
      {"negative ramp-down", &valid, &h1, &g, 0.5, -10, false},
      {"null lobe", &valid, &h1, &g, 0.5, 300, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    sGRAD_PULSE_TRAP l1("l1"), l2("l2");
    ASSERT_TRUE(l1.prepAmplitude(100, 200, 100, 3.0));
    EXPECT_EQ(row.v->fSUCalcShortestFlowComp_VERSE_interface(*row.n, 0.0, row.grad, row.rel, 1.0, &l1,
                                                             row.nullLobe ? nullptr : &l2, row.rampDown),
              0xE8250006u);
    EXPECT_EQ(row.v->fSUGSLFlowCalc_VERSE_interface(*row.n, 100000, 0.0, row.grad, row.rel, &l1,
                                                    row.nullLobe ? nullptr : &l2, nullptr, row.rampDown),
              0xE8250006u);
    EXPECT_EQ(l1.getTotalTime(), 300);
    EXPECT_DOUBLE_EQ(l1.getAmplitude(), 3.0);
  }
}

} // namespace
