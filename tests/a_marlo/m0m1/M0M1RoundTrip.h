#pragma once
// Round trip of moment-nulling pairs: asked (M0, M1) -> calculate -> prepGradients -> the pair as
// the recorder plays it, integrated. Shared by the host and real-time tests.
#include "RuDaviduz/MrImaging/libSBB/SBBM0M1.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace m0m1test {

// One asked pair in normalised units of the solver's limits (h = M0 / (G^2 R), m = M1 / (G^3 R^2)
// with G and R the block's limits derated by 1.05), the shape class it must reach and the
// reference time of M1.
struct Row {
  const char* name;
  double h;
  double m;
  int expectedCase;
  long refTime;
};

struct Asked {
  double M0;
  double M1; // about the reference time
  long refTime;
};

inline double solverGmax(const SeqBuildBlockM0M1& b) { return b.getGrad1().getMaxMagnitude() / 1.05; }
inline double solverRise(const SeqBuildBlockM0M1& b) { return b.getGrad1().getMinRiseTime() * 1.05; }

inline Asked asked(const SeqBuildBlockM0M1& b, const Row& r) {
  const double G = solverGmax(b), R = solverRise(b);
  const double M0 = r.h * G * G * R;
  const double M1about0 = r.m * G * G * G * R * R;
  return {M0, M1about0 - double(r.refTime) * M0, r.refTime};
}

// Tolerance: 1e-6 of the asked value, at least 1e-6 of the moment unit of the limits.
inline double tol(double asked, double unit) { return 1e-6 * std::max(std::fabs(asked), unit); }

// Each trapezoid of the loaded pair (forward and reversed) lies on the raster and keeps the
// block's amplitude and, with its neighbour's amplitude, the slew.
inline void expectWithinLimits(const SeqBuildBlockM0M1& b, const std::string& what) {
  const double G = b.getGrad1().getMaxMagnitude(), R = b.getGrad1().getMinRiseTime();
  const sGRAD_PULSE_TRAP* pairs[2][2] = {{&b.getGrad1(), &b.getGrad2()}, {&b.getGrad3(), &b.getGrad4()}};
  for (auto& p : pairs) {
    for (const sGRAD_PULSE_TRAP* g : p) {
      EXPECT_EQ(g->getRampUpTime() % 10, 0) << what;
      EXPECT_EQ(g->getFlatTopTime() % 10, 0) << what;
      EXPECT_EQ(g->getRampDownTime() % 10, 0) << what;
      EXPECT_GE(g->getFlatTopTime(), 0) << what;
      EXPECT_LE(std::fabs(g->getAmplitude()), G * (1 + 1e-9)) << what;
    }
    const double a1 = p[0]->getAmplitude(), a2 = p[1]->getAmplitude();
    EXPECT_GE(p[0]->getRampUpTime() + 1e-6, std::fabs(a1) * R) << what;
    EXPECT_EQ(p[0]->getRampDownTime(), p[1]->getRampUpTime()) << what << ": one shared transition";
    EXPECT_GE(p[0]->getRampDownTime() + 1e-6, std::fabs(a2 - a1) * R) << what;
    EXPECT_GE(p[1]->getRampDownTime() + 1e-6, std::fabs(a2) * R) << what;
    EXPECT_EQ(p[1]->getStartTime(), p[0]->getDuration()) << what;
  }
}

// Plays the loaded pair at lTime in its own block and checks the recorded moments against the
// asked ones: forward M0 and M1 about the reference time, reversed M0 and M1 about the pair end
// (the mirror image: minus M1 about the pair start).
inline void expectPlayedMoments(SeqBuildBlockM0M1& b, const Asked& a, const std::string& what,
                                SEQ::GradientAxis eAxis = SEQ::AXIS_READOUT) {
  using mrfw::rt::Axis;
  const Axis axis = eAxis == SEQ::AXIS_SLICE ? Axis::Slice : eAxis == SEQ::AXIS_PHASE ? Axis::Phase : Axis::Read;
  const double G = solverGmax(b), R = solverRise(b);
  const double unit0 = G * G * R, unit1 = G * G * G * R * R;
  const long lPlayAt = 100;
  const long D = b.getTotalTime();
  const double t0 = double(lPlayAt + b.getStartTime());
  const double M1about0 = a.M1 + double(a.refTime) * a.M0;
  for (bool bReversed : {false, true}) {
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
    ASSERT_TRUE(b.runGradients(lPlayAt, bReversed)) << what;
    fRTEI(lPlayAt + b.getStartTime() + D + 100, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fRTEBFinish(), 0x28140001u) << what << (bReversed ? " reversed" : "") << ": the block's checks pass";
    const auto block = rec.lastRun().block(0);
    EXPECT_EQ(block.findings(), 0u) << what;
    const double m0 = block.moment(axis, 0, t0 + D + 100);
    EXPECT_NEAR(m0, a.M0, tol(a.M0, unit0)) << what << (bReversed ? " reversed" : "");
    if (!bReversed) {
      const double m1 = block.firstMoment(axis, 0, t0 + D + 100, t0 + double(a.refTime));
      EXPECT_NEAR(m1, a.M1, tol(a.M1, unit1)) << what;
    } else {
      const double m1 = block.firstMoment(axis, 0, t0 + D + 100, t0 + double(D));
      EXPECT_NEAR(m1, -M1about0, tol(M1about0, unit1)) << what << " reversed";
    }
  }
}

} // namespace m0m1test
