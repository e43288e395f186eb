/*
 * Prepares trapezoid gradients and compares their timing, amplitude, moment and status code with
 * hand-worked rows, brute-force enumeration and numerical integration. Timing searches are checked
 * against plain loops over the 10 us raster, integrals against a midpoint sum, and the readout and
 * encoding forms against moments derived from the protocol. Preparation and check() are separate
 * steps: preparation sets timing and amplitude, while check() judges the slew against the
 * neighbouring amplitudes and writes its own status code. Times are in us, amplitudes in mT/m and
 * rise times in us per mT/m, so a moment is amplitude times us.
 */
#include "rt/sGRAD_PULSE.h"

#include "common/Raster.h"
#include "config/GPAProxy.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Codes.h"
#include "sequtil/GSL.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

// Leaves timing and amplitude unprepared, so a test starts from the two hardware limits alone.
sGRAD_PULSE_TRAP trap(double maxMag, double minRise) {
  sGRAD_PULSE_TRAP g;
  g.setMaxMagnitude(maxMag);
  g.setMinRiseTime(minRise);
  return g;
}

// Shortest total time of any symmetric raster trapezoid with moment m within maxMag and slew.
long bruteForceShortest(double m, double maxMag, double minRise) {
  // Starts at 20 because the smallest trapezoid tried has two ramps of 10 us. Totals rise
  // outermost, so the first hit is the shortest time, whichever ramp reaches it.
  for (long total = 20; total < 100000; total += 10)
    for (long u = 10; 2 * u <= total; u += 10) {
      // Two equal ramps of length u count half each, so the moment is a * (total - u). For m =
      // 1000 and total 200, u = 100 gives a = 10.
      const double a = m / double(total - u);
      // The 1e-6 us slack keeps a ramp that fits exactly, such as 100 us for 10 mT/m at rise time
      // 10, from being lost to rounding.
      if (std::fabs(a) <= maxMag && u + 1e-6 >= std::fabs(a) * minRise) return total;
    }
  // No trapezoid below 100 ms reaches the moment. No real total equals -1, so a comparison with a
  // prepared gradient then fails.
  return -1;
}

// Midpoint-rule integrals of a trapezoid over [t1, t2], for the exact formulas.
struct Numeric {
  // Integrals of the amplitude, of the amplitude times the distance from tRef, and of the squared
  // amplitude.
  double m0 = 0, m1 = 0, m2 = 0;
};
Numeric numeric(const sGRAD_PULSE& g, double t1, double t2, double tRef) {
  Numeric n;
  const int steps = 200000;
  const double h = (t2 - t1) / steps;
  const double u = g.getRampUpTime(), f = g.getFlatTopTime(), d = g.getRampDownTime(), a = g.getAmplitude();
  for (int i = 0; i < steps; ++i) {
    // Sampling at interval midpoints keeps the samples off the interval edges and integrates
    // linear pieces exactly, apart from intervals that contain a corner.
    const double t = t1 + (i + 0.5) * h;
    double v = 0;
    // Outside the event the gradient is zero, so a window may reach past both ends. This branch
    // also comes before the divisions by u and d.
    if (t < 0 || t > u + f + d) v = 0;
    else if (t < u) v = a * t / u;
    else if (t < u + f) v = a;
    else v = a * (u + f + d - t) / d;
    n.m0 += v * h;
    n.m1 += v * (t - tRef) * h;
    n.m2 += v * v * h;
  }
  return n;
}

} // namespace

TEST(sGRAD_PULSE, ShortestSymmetricTimingForAMoment) {
  struct Case {
    double moment, maxMag, minRise;
    long ramp, flat;
  };
  // Limits and rise time vary by row. In the second row a ramp of 70 us within 210 us would need a
  // = 1001 / 140 = 7.15 and thus 71.5 us, while 80 us gives 7.7 and needs 77 us.
  const Case cases[] = {
      {1000.0, 24.0, 10.0, 100, 0},    // triangle: sqrt(M r) = 100 exactly
      {1001.0, 24.0, 10.0, 80, 50},    // 210 us beats the rounded-up triangle of 220 us
      {10000.0, 24.0, 10.0, 240, 180}, // full-scale ramp, plateau at the maximum amplitude
      {-10000.0, 24.0, 10.0, 240, 180},
      {9400.0, 45.0, 4.5, 170, 80},    // same 420 us as two 210 us ramps, with the shorter ramp
      {40.0, 40.0, 5.0, 10, 10},       // small moment
      {41.0, 40.0, 5.0, 10, 20},       // no ramp fits 30 us: the search goes on to 40 us
      {0.0, 24.0, 10.0, 0, 0},         // no moment, no gradient
  };
  for (const auto& c : cases) {
    auto g = trap(c.maxMag, c.minRise);
    ASSERT_TRUE(g.prepSymmetricTOTShortestTime(c.moment)) << c.moment;
    EXPECT_EQ(g.getNLSStatus(), 0x28140001u);
    EXPECT_EQ(g.getRampUpTime(), c.ramp) << c.moment;
    EXPECT_EQ(g.getRampDownTime(), c.ramp) << c.moment;
    EXPECT_EQ(g.getFlatTopTime(), c.flat) << c.moment;
    // The absolute term carries the zero-moment row, where the relative tolerance vanishes.
    EXPECT_NEAR(g.getMomentumTOT(), c.moment, 1e-9 * std::fabs(c.moment) + 1e-12);
    EXPECT_LE(std::fabs(g.getAmplitude()), c.maxMag);
    EXPECT_TRUE(g.check()) << c.moment << " slew";
  }
}

TEST(sGRAD_PULSE, ShortestTimingIsNeverBeatenByAnyRasterTrapezoid) {
  // 5760 is 24 * 240, the largest triangle at 24 mT/m and rise time 10. 5761 lies just beyond it
  // and needs a plateau.
  for (double m : {15.0, 333.0, 1234.5, 5760.0, 5761.0, 8000.0, 25000.0})
    for (auto [A, r] : {std::pair{24.0, 10.0}, std::pair{40.0, 5.0}, std::pair{45.0, 4.5}}) {
      auto g = trap(A, r);
      ASSERT_TRUE(g.prepSymmetricTOTShortestTime(m));
      EXPECT_EQ(g.getTotalTime(), bruteForceShortest(m, A, r)) << m << " " << A;
      EXPECT_TRUE(g.check());
    }
}

namespace {

// The shortest raster ramp of the exact form by plain enumeration.
long bruteForceExactRamp(double m, long total, double maxMag, double minRise, double minAmp) {
  // Ramp 0 is tried too, which suits a zero moment. The test total - t > 0 matters for total = 0,
  // where the amplitude would otherwise divide by zero.
  for (long t = 0; 2 * t <= total && total - t > 0; t += 10) {
    const double a = m / double(total - t);
    // A longer ramp raises the amplitude, because total - t shrinks, so a candidate below minAmp
    // may still be followed by a valid one. The search therefore continues instead of stopping.
    if (std::fabs(a) > maxMag * (1 + 1e-9) || t + 1e-6 < std::fabs(a) * minRise || std::fabs(a) < minAmp) continue;
    return t;
  }
  return -1;
}

// A prepared gradient is on the raster, within its amplitude and slew limits (check() from and to 0).
void expectWithinItsLimits(sGRAD_PULSE_TRAP& g, const std::string& what) {
  EXPECT_GE(g.getRampUpTime(), 0) << what;
  EXPECT_GE(g.getFlatTopTime(), 0) << what;
  EXPECT_EQ(g.getRampUpTime() % 10, 0) << what;
  EXPECT_EQ(g.getFlatTopTime() % 10, 0) << what;
  EXPECT_EQ(g.getRampDownTime() % 10, 0) << what;
  EXPECT_LE(std::fabs(g.getAmplitude()), g.getMaxMagnitude() * (1 + 1e-9)) << what;
  // check() writes the status, so the gradient is passed as non-const, and the code printed on
  // failure is the one that check() left.
  EXPECT_TRUE(g.check()) << what << std::hex << " 0x" << g.getNLSStatus();
}

bool isPrepFailure(NLS_STATUS code) {
  // 0xE8250002 is missing on purpose: check() reports it for a slew violation, and a preparation
  // call that returned it would be mixing up the two steps.
  return code == 0xE8250001u || code == 0xE8250003u || code == 0xE8250004u || code == 0xE8250005u ||
         code == 0xE8250006u;
}

} // namespace

// Every shortest, exact and maximum form returns, for any moment, amplitude and rise time, either
// a trapezoid on the raster within its limits with the asked moment (and time), or a failure code.
// A seeded sweep over ordinary values compares each result with plain enumeration.
TEST(sGRAD_PULSE, EveryFormTerminatesWithATrapezoidWithinItsLimitsOrAFailure) {
  // The fixed seed makes a failing draw repeatable. Adding or reordering draws in the loop changes
  // the values that follow.
  std::mt19937 rng(10);
  std::uniform_real_distribution<double> logM(-3.0, 5.0), maxMag(1.0, 80.0), rise(1.0, 30.0), unit(0.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    const double A = maxMag(rng), r = rise(rng);
    // The exponent is drawn evenly, so magnitudes from 0.001 to 100000 are covered decade by
    // decade instead of clustering at the large end.
    const double M = (unit(rng) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, logM(rng));
    const std::string what = "M=" + std::to_string(M) + " A=" + std::to_string(A) + " r=" + std::to_string(r);

    auto g = trap(A, r);
    ASSERT_TRUE(g.prepSymmetricTOTShortestTime(M)) << what;
    expectWithinItsLimits(g, "shortest " + what);
    EXPECT_EQ(g.getRampUpTime(), g.getRampDownTime()) << what;
    EXPECT_NEAR(g.getMomentumTOT(), M, 1e-9 * std::fabs(M)) << what;
    // The enumeration takes time that grows with the square of the total, so long gradients are
    // checked for limits and moment but not for being shortest.
    if (g.getTotalTime() <= 2000) {
      EXPECT_EQ(g.getTotalTime(), bruteForceShortest(M, A, r)) << what;
    }

    // Gives raster times from 0 to 9990 us, including ones too short for the moment.
    const long T = 10 * long(unit(rng) * 1000.0);
    // About a third of the draws also demand a minimum amplitude, between 0 and the maximum.
    const double minAmp = unit(rng) < 0.3 ? unit(rng) * A : 0.0;
    const long ramp = bruteForceExactRamp(M, T, A, r, minAmp);
    auto e = trap(A, r);
    const bool ok = e.prepSymmetricTOTExactMomentum(M, T, minAmp);
    // Works both ways: the call must succeed where a raster ramp exists and fail where none does.
    EXPECT_EQ(ok, ramp >= 0) << "exact T=" << T << " " << what;
    if (ok) {
      expectWithinItsLimits(e, "exact " + what);
      EXPECT_EQ(e.getRampUpTime(), ramp) << what;
      EXPECT_EQ(e.getTotalTime(), T) << what;
      EXPECT_NEAR(e.getMomentumTOT(), M, 1e-9 * std::fabs(M)) << what;
      EXPECT_GE(std::fabs(e.getAmplitude()), minAmp) << what;
    } else {
      EXPECT_EQ(e.getNLSStatus(), 0xE8250005u) << what;
    }

    // The range of -1.2 to 1.2 includes factors beyond full scale, which must be refused, and
    // negative ones, which give a negative amplitude.
    const double factor = (unit(rng) - 0.5) * 2.4;
    auto x = trap(A, r);
    if (x.prepSymmetricTOTMaxMomentum(T, factor)) {
      expectWithinItsLimits(x, "maximum " + what);
      EXPECT_EQ(x.getTotalTime(), T) << what;
      EXPECT_DOUBLE_EQ(x.getAmplitude(), factor * A) << what;
    } else {
      // A refusal needs one of two reasons: more than full amplitude is asked, or two ramps to the
      // scaled amplitude do not fit into T. At A = 24, r = 10 and factor 1 the ramps take 480 us.
      EXPECT_TRUE(std::fabs(factor) > 1.0 || 2 * mrfw::R10(std::fabs(factor) * A * r) > T) << what;
    }
  }

  // Extreme inputs: each call returns, with a valid trapezoid or a failure code.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const double moments[] = {41.0, 1e-7, -1e-7, 1e-300, 1e9, -1e9, 1e300, -1e300, inf, nan};
  const double limits[] = {40.0, 1e-300, 1e300, inf, -1.0, 0.0};
  // Zero, an off-raster time and a negative one are mixed with the largest multiple of 10 that a
  // long holds. Doubling that last value would overflow.
  const long times[] = {0, 10, 5, -10, 100000, std::numeric_limits<long>::max() / 10 * 10};
  for (double M : moments)
    for (double A : limits)
      for (double r : limits) {
        const std::string what = "M=" + std::to_string(M) + " A=" + std::to_string(A) + " r=" + std::to_string(r);
        auto g = trap(A, r);
        if (g.prepSymmetricTOTShortestTime(M)) {
          expectWithinItsLimits(g, "shortest " + what);
          // The absolute part is needed because a relative bound on a moment such as 1e-300 would
          // be practically zero.
          EXPECT_NEAR(g.getMomentumTOT(), M, 1e-6 + 1e-9 * std::fabs(M)) << what;
        } else {
          EXPECT_TRUE(isPrepFailure(g.getNLSStatus())) << what;
        }
        for (long T : times)
          for (double extra : {0.0, 1e300, nan}) {
            auto e = trap(A, r);
            if (e.prepSymmetricTOTExactMomentum(M, T, extra)) {
              expectWithinItsLimits(e, "exact " + what);
              EXPECT_EQ(e.getTotalTime(), T) << what;
            } else {
              EXPECT_TRUE(isPrepFailure(e.getNLSStatus())) << what;
            }
            auto x = trap(A, r);
            // The 0.0 that means no minimum amplitude above is swapped for full scale here, so
            // that the factor asks for a real gradient.
            if (x.prepSymmetricTOTMaxMomentum(T, extra == 0.0 ? 1.0 : extra)) {
              expectWithinItsLimits(x, "maximum " + what);
              EXPECT_EQ(x.getTotalTime(), T) << what;
            } else {
              EXPECT_TRUE(isPrepFailure(x.getNLSStatus())) << what;
            }
          }
      }
}

TEST(sGRAD_PULSE, PreparationFailuresCarryTheirCode) {
  struct Case {
    const char* what;
    // The lambdas capture nothing and so convert to plain function pointers, which lets a row hold
    // its own call.
    bool (*run)(sGRAD_PULSE_TRAP&);
    NLS_STATUS code;
  };
  // The second argument of prepAmplitude is ramp-up plus flat top, so 10, 105 means a flat top of
  // 95 us. A moment of 20000 in 600 us would need 33.3 mT/m even without ramps, and 100 in 600 us
  // reaches at most 0.33 mT/m, well under the 5.0 asked.
  const Case cases[] = {
      {"no limit", [](sGRAD_PULSE_TRAP& g) { g.setMaxMagnitude(0.0); return g.prepSymmetricTOTShortestTime(100.0); }, 0xE8250006u},
      {"NaN moment", [](sGRAD_PULSE_TRAP& g) { return g.prepSymmetricTOTShortestTime(std::nan("")); }, 0xE8250006u},
      {"ramp off raster", [](sGRAD_PULSE_TRAP& g) { return g.prepAmplitude(15, 100, 10, 5.0); }, 0xE8250003u},
      {"flat top off raster", [](sGRAD_PULSE_TRAP& g) { return g.prepAmplitude(10, 105, 10, 5.0); }, 0xE8250003u},
      {"negative ramp", [](sGRAD_PULSE_TRAP& g) { return g.prepAmplitude(-10, 100, 10, 5.0); }, 0xE8250004u},
      {"duration below ramp", [](sGRAD_PULSE_TRAP& g) { return g.prepAmplitude(100, 50, 10, 5.0); }, 0xE8250004u},
      {"above maximum", [](sGRAD_PULSE_TRAP& g) { return g.prepAmplitude(100, 500, 100, 24.001); }, 0xE8250001u},
      {"exact time off raster", [](sGRAD_PULSE_TRAP& g) { return g.prepSymmetricTOTExactMomentum(500.0, 605); }, 0xE8250003u},
      {"exact time too short", [](sGRAD_PULSE_TRAP& g) { return g.prepSymmetricTOTExactMomentum(20000.0, 600); }, 0xE8250005u},
      {"exact time below min amplitude", [](sGRAD_PULSE_TRAP& g) { return g.prepSymmetricTOTExactMomentum(100.0, 600, 5.0); }, 0xE8250005u},
      {"max moment too long ramps", [](sGRAD_PULSE_TRAP& g) { return g.prepSymmetricTOTMaxMomentum(400, 1.0); }, 0xE8250005u},
      {"moment without time", [](sGRAD_PULSE_TRAP& g) { g.set(0, 0, 0, 0.0); return g.prepMomentumTOT(100.0); }, 0xE8250005u},
  };
  for (const auto& c : cases) {
    // A fresh gradient for each row keeps one row's changed limits or timing out of the next.
    auto g = trap(24.0, 10.0);
    EXPECT_FALSE(c.run(g)) << c.what;
    EXPECT_EQ(g.getNLSStatus(), c.code) << c.what;
  }
  auto g = trap(24.0, 10.0);
  // An excess of 1e-10 passes, while the 24.001 in the table is about 4e-5 too high and fails.
  EXPECT_TRUE(g.prepAmplitude(100, 500, 100, 24.0 * (1 + 1e-10))) << "relative tolerance 1e-9";
  // The preparation test leaves the slew to check(): a steep ramp may merge with a neighbour.
  EXPECT_TRUE(g.prepAmplitude(10, 500, 10, 24.0));
  // A step of 24 mT/m at rise time 10 needs 240 us, and the ramp has 10.
  EXPECT_FALSE(g.check());
  EXPECT_EQ(g.getNLSStatus(), 0xE8250002u);
}

TEST(sGRAD_PULSE, ExactMomentumAndMaximumMomentumTiming) {
  auto g = trap(24.0, 10.0);
  // Shortest raster ramp t with a = M / (T - t) and t >= |a| r: t = 100 gives a = 10.
  ASSERT_TRUE(g.prepSymmetricTOTExactMomentum(5000.0, 600));
  EXPECT_EQ(g.getRampUpTime(), 100);
  EXPECT_EQ(g.getFlatTopTime(), 400);
  EXPECT_EQ(g.getTotalTime(), 600);
  EXPECT_DOUBLE_EQ(g.getAmplitude(), 10.0);
  EXPECT_TRUE(g.check());

  // Half of 24 is 12 mT/m, so the ramps take 120 us and the flat top fills the remaining 760 us.
  ASSERT_TRUE(g.prepSymmetricTOTMaxMomentum(1000, 0.5));
  EXPECT_EQ(g.getRampUpTime(), 120);
  EXPECT_EQ(g.getTotalTime(), 1000);
  EXPECT_DOUBLE_EQ(g.getAmplitude(), 12.0);

  g.set(100, 500, 100, 0.0);
  // Keeps the timing and solves for the amplitude: the two ramps count half, 50 + 400 + 50 = 500
  // us, so -5000 gives -10.
  ASSERT_TRUE(g.prepMomentumTOT(-5000.0));
  EXPECT_DOUBLE_EQ(g.getAmplitude(), -10.0);
  EXPECT_EQ(g.getDuration(), 500);
}

TEST(sGRAD_PULSE, CheckAgainstNeighbouringAmplitudes) {
  struct Case {
    long u, d;
    double prev, next;
    bool ok;
  };
  // Amplitude 10, rise time 10 us per mT/m: a ramp of step s needs 10 s us.
  const Case cases[] = {
      {100, 100, 0.0, 0.0, true},   {50, 100, 0.0, 0.0, false}, {50, 100, 6.0, 0.0, true},
      {50, 100, 4.0, 0.0, false},   {100, 100, 0.0, -5.0, false}, {100, 50, 0.0, 5.0, true},
      {0, 0, 10.0, 10.0, true},     {100, 0, 0.0, 10.0, true},
  };
  for (const auto& c : cases) {
    auto g = trap(24.0, 10.0);
    g.set(c.u, c.u + 300, c.d, 10.0);
    EXPECT_EQ(g.check(c.prev, c.next), c.ok) << c.u << " " << c.d << " " << c.prev << " " << c.next;
    if (!c.ok) {
      EXPECT_EQ(g.getNLSStatus(), 0xE8250002u);
    }
  }
}

TEST(sGRAD_PULSE, IntegralsAreExact) {
  sGRAD_PULSE_TRAP g;
  g.set(100, 500, 200, 10.0); // u 100, flat 400, d 200
  // 10 * (50 + 400 + 100), with the unequal ramps each counting half.
  EXPECT_DOUBLE_EQ(g.getMomentumTOT(), 5500.0);
  EXPECT_DOUBLE_EQ(g.getMomentum(0L, 100L), 500.0);
  // The window cuts both ramps: 50 us at a mean of 7.5, the plateau, then 50 us at a mean of 8.75.
  EXPECT_DOUBLE_EQ(g.getMomentum(50.0, 550.0), 375.0 + 4000.0 + 437.5);
  // The windows are the exact event, a part of it, and one that overlaps both ends. The reference
  // time may lie inside or before the event.
  for (auto [t1, t2, tRef] : {std::tuple{0.0, 700.0, 0.0}, std::tuple{30.0, 650.0, 420.0}, std::tuple{-50.0, 900.0, -7.0}}) {
    const Numeric n = numeric(g, t1, t2, tRef);
    EXPECT_NEAR(g.getMomentum(t1, t2), n.m0, 1e-4);
    EXPECT_NEAR(g.getFirstMomentum(t1, t2, tRef), n.m1, 1e-1);
    EXPECT_NEAR(g.getMaxwellIntegral(t1, t2), n.m2, 1e-3);
  }
  EXPECT_NEAR(g.getFirstMomentum(0.0), numeric(g, 0, 700, 0).m1, 1e-1);
  // The square of a linear ramp integrates to a third of a * a * u, so the sum is 3333.3 + 40000 +
  // 6666.7 = 50000.
  EXPECT_NEAR(g.getMaxwellIntegral(), 100.0 * 100 / 3 + 400.0 * 100 + 200.0 * 100 / 3, 1e-9);
}

TEST(sGRAD_PULSE, ReadoutAndEncodingTablesFollowTheProtocol) {
  MrProt prot;
  prot.kSpace().baseResolution(256);
  prot.sliceSeries().front().readoutFOV(256.0);
  prot.sliceSeries().front().phaseFOV(200.0);
  // In Hz per tesla. The factor 1e12 below turns tesla, seconds and metres into mT, us and mm, so
  // 1e12 / g is about 23486.6.
  const double g = 42577481.0;
  EXPECT_NEAR(fGSLGetROMoment(&prot), 1e12 * 256 / (g * 256.0), 1e-9);
  // Moment between neighbouring phase-encoding lines: 23486.6 / 200 mm is about 117.4.
  const double dM = fGSLGetPEDeltaMoment(&prot);
  EXPECT_NEAR(dM, 1e12 / (g * 200.0), 1e-9);

  sGRAD_PULSE_RO ro;
  ASSERT_TRUE(ro.prepRO(&prot, 5.0)); // dwell 5 us, OS factor 2: 512 columns
  // Oversampling halves the time per pixel-sized step of the moment: 256 pixels times 2 times 5 us
  // is 2560 us, which gives about 9.17 mT/m and a ramp of 100 us.
  EXPECT_NEAR(ro.getAmplitude(), 1e12 / (g * 2.0 * 256.0 * 5.0), 1e-9);
  EXPECT_EQ(ro.getFlatTopTime(), 2560);
  EXPECT_EQ(ro.getRampUpTime(), 10 * static_cast<long>(std::ceil(ro.getAmplitude() * 10.0 / 10.0)));
  EXPECT_TRUE(ro.check());

  sGRAD_PULSE_PE pe;
  ASSERT_TRUE(pe.prepPE(200, 800, 200, &prot, SEQ::DIR_ASCENDING, 100.0, -64));
  EXPECT_NEAR(pe.getMomentumTOT(), 100.0 - 64 * dM, 1e-9);
  // The short form relies on the preceding full call for everything but the line, so the order of
  // the two matters.
  ASSERT_TRUE(pe.prepPE(&prot, 10)); // keeps timing, direction and additional moment
  EXPECT_EQ(pe.getDuration(), 800);
  EXPECT_NEAR(pe.getMomentumTOT(), 100.0 + 10 * dM, 1e-9);
  ASSERT_TRUE(pe.prepPE(200, 800, 200, &prot, SEQ::DIR_DESCENDING, 0.0, 10));
  EXPECT_NEAR(pe.getMomentumTOT(), -10 * dM, 1e-9);
  // The switch is shared state, not a property of pe. While it is off, the line's share drops out
  // and the additional moment stays.
  GPAProxy::disablePhaseEncoding();
  ASSERT_TRUE(pe.prepPE(200, 800, 200, &prot, SEQ::DIR_ASCENDING, 100.0, 50));
  EXPECT_NEAR(pe.getMomentumTOT(), 100.0, 1e-9);
  EXPECT_TRUE(pe.prepAmplitude(3.0)); // untouched by the switch
  EXPECT_DOUBLE_EQ(pe.getAmplitude(), 3.0);
  // Must be switched back on before the shortest-time call below, which needs the table moment.
  GPAProxy::enablePhaseEncoding();

  ASSERT_TRUE(pe.prepPEShortestTime(&prot, SEQ::DIR_ASCENDING, 0.0, -128));
  long ramp = 0, dur = 0;
  // Asking for the range -128 to 127 gives the timing that pe got for line -128 alone, so the
  // prepared timing fits the whole table and does not change from line to line.
  ASSERT_EQ(fGSLGetShortestTabTiming(dM, SEQ::DIR_ASCENDING, 0.0, -128, 127, pe.getMaxMagnitude(),
                                     pe.getMinRiseTime(), &ramp, &dur),
            0x28140001u);
  EXPECT_EQ(ramp, pe.getRampUpTime());
  EXPECT_EQ(dur, pe.getDuration());
  // A missing output pointer is answered with a code.
  EXPECT_EQ(fGSLGetShortestTabTiming(dM, 1, 0.0, 0, 1, 24.0, 10.0, nullptr, &dur), 0xE8250006u);

  prot.sliceSeries().front().thickness(80.0);
  prot.kSpace().sliceOversampling(0.25);
  sGRAD_PULSE_3D p3;
  ASSERT_TRUE(p3.prep3D(200, 600, 200, &prot, SEQ::DIR_ASCENDING, 0.0, 3));
  // Oversampling widens the encoded slab from 80 to 100 mm, which shrinks the partition step to
  // about 234.9.
  EXPECT_NEAR(p3.getMomentumTOT(), 3 * 1e12 / (g * 80.0 * 1.25), 1e-9);
  EXPECT_EQ(p3.getAxis(), SEQ::AXIS_SLICE);
  // Direction and additional moment come from the preceding call, and the timing is fitted to a
  // total of 800 us.
  ASSERT_TRUE(p3.prep3DUseAvailableTime(&prot, 2, 800));
  EXPECT_EQ(p3.getTotalTime(), 800);
  EXPECT_NEAR(p3.getMomentumTOT(), 2 * 1e12 / (g * 80.0 * 1.25), 1e-9);
}

TEST(sGRAD_PULSE, PrintDataTracesTheEvent) {
  mrfw::trace::setEcho(false);
  // The capture has to exist before printData runs, as it collects the text that is traced
  // afterwards.
  mrfw::trace::Capture cap;
  sGRAD_PULSE_TRAP g("GRpp");
  g.setAxis(SEQ::AXIS_READOUT);
  g.set(100, 500, 100, 10.0);
  printData(g, "calculateROTiming", 0);
  // A null gradient prints nothing, which the count of one text below confirms.
  printData(static_cast<const sGRAD_PULSE*>(nullptr), "none", 0);
  const auto texts = cap.texts(mrfw::trace::Sink::MrTrace);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("calculateROTiming: GRpp axis=2 u=100 f=400 d=100 a=10.000000"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("M=5000.000000"), std::string::npos);
}
