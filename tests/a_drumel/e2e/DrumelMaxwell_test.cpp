// drumel's exported concomitant-field coefficients against the waveform the run plays: for every
// encoded pass q, coefficients 4(q - 1) .. 4(q - 1) + 3 of the export record equal the sums over the
// recorded gradients of the centre line's reference block (A) and pass-q block (B), from the
// excitation to the start of the readout plateau on the 10 us raster, rotated into x, y, z:
//   Cx2y2 = 5 F sum(xA^2 + yA^2 - xB^2 - yB^2), Cz2 = 1.25 F sum(zA^2 - zB^2),
//   Cxz = -5 F sum(xA zA - xB zB), Cyz = -5 F sum(yA zA - yB zB), F = gamma[MHz/T] / B0 x 1e-6.
// The slice is oblique and rotated in plane so that every axis mixes into x, y and z.
#include "DriverRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mr_e2e::AdcEvent;
using mr_e2e::Driver;
using mr_e2e::DriverResult;
using mr_e2e::GradEvent;
using mr_e2e::runDriver;
using mr_e2e::Timeline;

constexpr double kGammaMHzPerT = 42.577481; // 1H
constexpr double kB0_T = 2.95;
constexpr long kLines = 64;

// A scratch file that is removed with the object.
struct ScratchFile {
  std::string path;
  explicit ScratchFile(const std::string& text = "") {
    char name[] = "/tmp/drumel_maxwell_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
    if (!text.empty()) std::ofstream(path) << text;
  }
  ~ScratchFile() { std::remove(path.c_str()); }
};

// The export record's "MaxwellCoefficients[i]: value" lines (absent ones are 0).
std::array<double, 20> exportedCoefficients(const std::string& path) {
  std::array<double, 20> c{};
  std::ifstream in(path);
  std::string line;
  const std::string key = "MaxwellCoefficients[";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const size_t close = line.find("]: ");
    const long i = std::strtol(line.c_str() + key.size(), nullptr, 10);
    if (close != std::string::npos && i >= 0 && i < 20) c[static_cast<size_t>(i)] = std::strtod(line.c_str() + close + 3, nullptr);
  }
  return c;
}

// The gradient waveform of one axis at time t: the trapezoids' values, continuous, each taken as
// 0 from its end on.
double waveformAt(const std::vector<const GradEvent*>& grads, double t) {
  double v = 0.0;
  for (const GradEvent* g : grads) {
    const double t1 = g->start_us, t2 = t1 + g->up_us, t3 = t2 + g->flat_us, t4 = t3 + g->down_us;
    if (t < t1 || t >= t4) continue;
    if (t < t2) v += g->amp * (t - t1) / g->up_us;
    else if (t < t3) v += g->amp;
    else v += g->amp * (t4 - t) / g->down_us;
  }
  return v;
}

// One block's window: the gradients per logical axis (phase, read, slice), the raster points from
// the excitation's start to the readout plateau's start, and the block's rotation matrix.
struct Window {
  std::array<std::vector<const GradEvent*>, 3> axes;
  double end_us = 0.0; // start of the readout plateau
  long samples = 0;
  std::vector<double> rot;
};

Window windowOf(const Timeline& tl, const AdcEvent& a) {
  Window w;
  double excitation = -1.0;
  for (const auto& rf : tl.rf)
    if (rf.role == "excitation" && rf.start_us < a.echo_us) excitation = std::max(excitation, rf.start_us);
  for (const auto& g : tl.grad) {
    if (g.start_us + g.up_us + g.flat_us + g.down_us <= excitation || g.start_us > a.echo_us) continue;
    const int k = g.axis == "phase" ? 0 : g.axis == "read" ? 1 : 2;
    w.axes[static_cast<size_t>(k)].push_back(&g);
    if (k == 1 && g.start_us + g.up_us <= a.echo_us && a.echo_us <= g.start_us + g.up_us + g.flat_us)
      w.end_us = g.start_us + g.up_us;
  }
  w.samples = excitation >= 0.0 ? static_cast<long>((w.end_us - excitation) / 10.0) + 1 : 0;
  w.rot = tl.rotations.at(a.rot);
  return w;
}

// x, y, z of the window at raster point k before its end.
std::array<double, 3> physical(const Window& w, long k) {
  const double t = w.end_us - 10.0 * static_cast<double>(k);
  const double p = waveformAt(w.axes[0], t), r = waveformAt(w.axes[1], t), s = waveformAt(w.axes[2], t);
  std::array<double, 3> xyz{};
  for (size_t i = 0; i < 3; ++i) xyz[i] = w.rot[3 * i] * p + w.rot[3 * i + 1] * r + w.rot[3 * i + 2] * s;
  return xyz;
}

// The four coefficients of block B against reference block A, over the longer of the two windows.
std::array<double, 4> coefficients(const Window& a, const Window& b) {
  double sxy = 0.0, sz = 0.0, sxz = 0.0, syz = 0.0;
  for (long k = 0; k < std::max(a.samples, b.samples); ++k) {
    const auto A = physical(a, k), B = physical(b, k);
    sxy += A[0] * A[0] + A[1] * A[1] - B[0] * B[0] - B[1] * B[1];
    sz += A[2] * A[2] - B[2] * B[2];
    sxz += A[0] * A[2] - B[0] * B[2];
    syz += A[1] * A[2] - B[1] * B[2];
  }
  const double F = kGammaMHzPerT / kB0_T * 1e-6;
  return {5.0 * F * sxy, 1.25 * F * sz, -5.0 * F * sxz, -5.0 * F * syz};
}

struct Row {
  const char* name;
  std::vector<long> venc; // cm/s of the encoded passes
  std::vector<long> dir;  // their directions (1 phase, 2 read, 4 slice)
  Driver driver;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class DrumelMaxwell : public testing::TestWithParam<Row> {};

TEST_P(DrumelMaxwell, ExportedCoefficientsAreThoseOfThePlayedWaveform) {
  const Row& row = GetParam();
  const ScratchFile config("{ \"b0_T\": " + std::to_string(kB0_T) + " }\n");
  const ScratchFile expo;
  std::vector<std::string> args = {"--config", config.path, "--expo", expo.path,
                                   "--set", "kSpace.baseResolution=128", "--set",
                                   "kSpace.phaseEncodingLines=" + std::to_string(kLines),
                                   "--set", "sliceSeries[0].normal.tra=0.8", "--set", "sliceSeries[0].normal.cor=0.5",
                                   "--set", "sliceSeries[0].normal.sag=0.33", "--set",
                                   "sliceSeries[0].inPlaneRotation=0.4", "--set",
                                   "angio.encodings=" + std::to_string(row.venc.size())};
  for (size_t i = 0; i < row.venc.size(); ++i) {
    args.insert(args.end(), {"--set", "angio.flowVelocity[" + std::to_string(i) + "]=" + std::to_string(row.venc[i]),
                             "--set", "angio.flowDirection[" + std::to_string(i) + "]=" + std::to_string(row.dir[i])});
  }
  const DriverResult r = runDriver(row.driver, args, true);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::array<double, 20> exported = exportedCoefficients(expo.path);

  // The first readout of every pass on the k-space centre line, where no phase encoding plays.
  std::map<long, const AdcEvent*> centre;
  for (const auto& a : r.timeline.adc)
    if (a.enabled && a.line == kLines / 2 && a.slice == 0 && centre.count(a.set) == 0) centre[a.set] = &a;
  const long passes = static_cast<long>(row.venc.size()) + 1;
  ASSERT_EQ(static_cast<long>(centre.size()), passes);
  const Window ref = windowOf(r.timeline, *centre.at(0));
  ASSERT_GT(ref.samples, 0);
  for (long q = 1; q < passes; ++q) {
    const std::array<double, 4> played = coefficients(ref, windowOf(r.timeline, *centre.at(q)));
    double scale = 0.0;
    for (double c : played) scale = std::max(scale, std::fabs(c));
    ASSERT_GT(scale, 0.0) << "pass " << q;
    for (size_t j = 0; j < 4; ++j) {
      // Every coefficient takes part: the oblique slice mixes each axis into x, y and z.
      EXPECT_GT(std::fabs(played[j]), 1e-4 * scale) << "pass " << q << " coefficient " << j;
      // Exported as floats.
      EXPECT_NEAR(exported[static_cast<size_t>(4 * (q - 1)) + j], played[j], 1e-6 * std::fabs(played[j]) + 1e-9 * scale)
          << "pass " << q << " coefficient " << j;
    }
  }
  for (size_t i = static_cast<size_t>(4 * (passes - 1)); i < exported.size(); ++i)
    EXPECT_EQ(exported[i], 0.0) << "coefficient " << i << " of no pass";
}

const Row kRows[] = {
    {"slice", {90}, {4}, Driver::Host},
    {"read", {60}, {2}, Driver::Meas},
    {"phase", {80}, {1}, Driver::Host},
    {"three_directions", {90, 60, 80}, {4, 2, 1}, Driver::Meas},
};

INSTANTIATE_TEST_SUITE_P(Directions, DrumelMaxwell, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

} // namespace
