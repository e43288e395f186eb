#pragma once
// What drumel's end-to-end checks measure on a recorded timeline: the zeroth and first gradient
// moments from each excitation to its readout's echo, the velocity encoding of each pass against
// the reference pass of its line, the comparison of two drivers' timelines, and the protocol
// arguments of the small test protocols (64 lines, flow passes, regional saturations).
#include "DriverRun.h"
#include "GradientMoments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace drumel_e2e {

using mr_e2e::AdcEvent;
using mr_e2e::addMoments;
using mr_e2e::GradEvent;
using mr_e2e::Timeline;

constexpr double kGamma_HzPerT = 42577481.0; // 1H
constexpr double kPi = 3.14159265358979323846;

struct Moments {
  double m0[3] = {0.0, 0.0, 0.0}; // phase, read, slice
  double m1[3] = {0.0, 0.0, 0.0};
};

inline int axisIndex(const std::string& axis) { return axis == "phase" ? 0 : axis == "read" ? 1 : 2; }
inline int axisOfDirection(long dir) { return dir == 1 ? 0 : dir == 2 ? 1 : 2; }

// The excitations (the RF pulse before each readout) and the moments from each one's centre to
// the readout's echo, for every enabled readout in play order.
struct Played {
  std::vector<AdcEvent> adc;
  std::vector<double> excitation;
  std::vector<Moments> moments;
};

inline Played played(const Timeline& tl) {
  Played p;
  std::vector<double> rf;
  for (const auto& r : tl.rf) rf.push_back(r.centre_us);
  std::sort(rf.begin(), rf.end());
  std::vector<GradEvent> grad = tl.grad;
  std::sort(grad.begin(), grad.end(), [](const GradEvent& x, const GradEvent& y) { return x.start_us < y.start_us; });
  for (const auto& a : tl.adc) {
    if (!a.enabled) continue;
    const auto it = std::lower_bound(rf.begin(), rf.end(), a.echo_us);
    if (it == rf.begin()) continue;
    const double exc = *(it - 1);
    Moments m;
    auto g = std::lower_bound(grad.begin(), grad.end(), exc - 50000.0,
                              [](const GradEvent& x, double t) { return x.start_us < t; });
    for (; g != grad.end() && g->start_us < a.echo_us; ++g)
      addMoments(*g, exc, a.echo_us, a.echo_us, m.m0[axisIndex(g->axis)], m.m1[axisIndex(g->axis)]);
    p.adc.push_back(a);
    p.excitation.push_back(exc);
    p.moments.push_back(m);
  }
  return p;
}

// Each encoded pass (cm/s venc[q - 1] on direction dir[q - 1]) differs from the reference pass of
// its line only by the first moment pi / (gamma VENC) on its axis; the reference pass is flow
// compensated at the echo in read and slice direction, and in phase direction too when a pass
// encodes there.
inline void expectVelocityEncoding(const Played& p, const std::vector<long>& venc, const std::vector<long>& dir,
                                   const std::string& label, double m0Tolerance = 1.0) {
  const long n = static_cast<long>(venc.size()) + 1;
  ASSERT_EQ(p.adc.size() % static_cast<size_t>(n), 0u) << label;
  const bool bPhase = std::find(dir.begin(), dir.end(), 1L) != dir.end();
  for (size_t i = 0; i + n <= p.adc.size(); i += static_cast<size_t>(n)) {
    const Moments& ref = p.moments[i];
    for (long q = 1; q < n; ++q) {
      const Moments& m = p.moments[i + static_cast<size_t>(q)];
      const int axis = axisOfDirection(dir[static_cast<size_t>(q - 1)]);
      const double v_mps = 0.01 * double(venc[static_cast<size_t>(q - 1)]);
      const double dM1 = kPi / (2.0 * kPi * kGamma_HzPerT * v_mps) * 1e15; // mT/m x us^2
      for (int k = 0; k < 3; ++k) {
        ASSERT_NEAR(m.m0[k], ref.m0[k], 1e-3) << label << " readout " << i << " pass " << q << " axis " << k;
        if (k == axis) {
          ASSERT_NEAR(std::fabs(m.m1[k] - ref.m1[k]), dM1, 0.01 * dM1) << label << " readout " << i << " pass " << q;
        } else {
          ASSERT_NEAR(m.m1[k], ref.m1[k], 1e-3 * dM1) << label << " readout " << i << " pass " << q << " axis " << k;
        }
      }
    }
    // No zeroth moment in read and slice direction (within m0Tolerance, the echo's place on the
    // raster, well below the moment of one dwell) and a first moment far below any velocity
    // encoding.
    const double dM1Smallest = kPi / (2.0 * kPi * kGamma_HzPerT * 9.99) * 1e15;
    for (int k : {1, 2}) {
      ASSERT_NEAR(ref.m0[k], 0.0, m0Tolerance) << label << " readout " << i << " axis " << k;
      ASSERT_NEAR(ref.m1[k], 0.0, 1e-3 * dM1Smallest) << label << " readout " << i << " axis " << k;
    }
    if (bPhase) {
      ASSERT_NEAR(ref.m1[0], 0.0, 1e-3 * dM1Smallest) << label << " readout " << i << " phase axis";
    }
  }
}

inline void expectSameTimeline(const Timeline& h, const Timeline& m) {
  ASSERT_EQ(h.blocks, m.blocks);
  ASSERT_EQ(h.rf.size(), m.rf.size());
  ASSERT_EQ(h.adc.size(), m.adc.size());
  ASSERT_EQ(h.grad.size(), m.grad.size());
  for (size_t i = 0; i < h.rf.size(); ++i) {
    ASSERT_EQ(h.rf[i].centre_us, m.rf[i].centre_us) << "RF " << i;
    ASSERT_EQ(h.rf[i].id, m.rf[i].id) << "RF " << i;
  }
  for (size_t i = 0; i < h.adc.size(); ++i) {
    ASSERT_EQ(h.adc[i].echo_us, m.adc[i].echo_us) << "readout " << i;
    ASSERT_EQ(std::tie(h.adc[i].line, h.adc[i].slice, h.adc[i].par, h.adc[i].set, h.adc[i].mask, h.adc[i].enabled),
              std::tie(m.adc[i].line, m.adc[i].slice, m.adc[i].par, m.adc[i].set, m.adc[i].mask, m.adc[i].enabled))
        << "readout " << i;
  }
  for (size_t i = 0; i < h.grad.size(); ++i) {
    ASSERT_EQ(h.grad[i].start_us, m.grad[i].start_us) << "gradient " << i;
    ASSERT_EQ(h.grad[i].amp, m.grad[i].amp) << "gradient " << i;
    ASSERT_EQ(h.grad[i].axis, m.grad[i].axis) << "gradient " << i;
  }
}

inline std::vector<std::string> small(std::vector<std::string> extra) {
  std::vector<std::string> a = {"--set", "kSpace.baseResolution=128", "--set", "kSpace.phaseEncodingLines=64"};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

// The encoded passes venc[i] (cm/s) on dir[i], as protocol values.
inline std::vector<std::string> passArgs(const std::vector<long>& venc, const std::vector<long>& dir) {
  std::vector<std::string> a = {"--set", "angio.encodings=" + std::to_string(venc.size())};
  for (size_t i = 0; i < venc.size(); ++i) {
    a.insert(a.end(), {"--set", "angio.flowVelocity[" + std::to_string(i) + "]=" + std::to_string(venc[i]), "--set",
                       "angio.flowDirection[" + std::to_string(i) + "]=" + std::to_string(dir[i])});
  }
  return a;
}

// n passes of 40, 60, 80 ... cm/s, alternately in slice and read direction.
inline std::pair<std::vector<long>, std::vector<long>> alternating(long n) {
  std::pair<std::vector<long>, std::vector<long>> p;
  for (long i = 0; i < n; ++i) {
    p.first.push_back(40 + 20 * i);
    p.second.push_back(i % 2 == 0 ? 4 : 2);
  }
  return p;
}

inline std::vector<std::string> rsats(long n) {
  std::vector<std::string> a = {"--set", "satList.size=" + std::to_string(n)};
  for (long i = 0; i < n; ++i) {
    const std::string k = "satList[" + std::to_string(i) + "]";
    a.insert(a.end(), {"--set", k + ".position.tra=" + std::to_string(30 + 10 * i), "--set", k + ".normal.tra=1.0",
                       "--set", k + ".thickness=20.0"});
  }
  return a;
}

} // namespace drumel_e2e
