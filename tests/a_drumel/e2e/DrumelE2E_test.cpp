// drumel end to end through both drivers: the default protocol, the example protocols and a table
// of protocol options prepare, check and run, and the recorded timeline plays what was reported:
// the measurement time and RF energy, the echo at TE after every excitation, one request of
// segments x velocity passes per TR, every (slice, line, partition, pass) once, and each encoded
// pass differing from the reference pass only by its first moment pi / (gamma VENC) on its axis.
// Both drivers play the same timeline.
#include "DriverRun.h"
#include "ExampleRun.h"
#include "GradientMoments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using mr_e2e::AdcEvent;
using mr_e2e::addMoments;
using mr_e2e::Driver;
using mr_e2e::DriverResult;
using mr_e2e::GradEvent;
using mr_e2e::reportNumber;
using mr_e2e::runDriver;
using mr_e2e::Timeline;

constexpr double kGamma_HzPerT = 42577481.0; // 1H
constexpr double kPi = 3.14159265358979323846;

struct Example {
  const char* name;    // protocol file in tools/examples/drumel ("default": no file)
  long segments;
  long lines;          // lines measured per slice
  long rsats;          // regional saturation pulses before each block
  std::vector<long> venc; // cm/s of the encoded passes
  std::vector<long> dir;  // their directions (1 phase, 2 read, 4 slice)
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

const Example kExamples[] = {
    {"default", 1, 256, 0, {90}, {4}},
    {"slice_encoding", 1, 64, 0, {100}, {4}},
    {"read_encoding", 1, 64, 0, {60}, {2}},
    {"phase_encoding", 1, 64, 0, {80}, {1}},
    {"five_encodings", 1, 64, 0, {90, 50, 200, 30, 120}, {4, 2, 4, 4, 2}},
    {"two_segments", 2, 64, 0, {90}, {4}},
    {"rsat", 1, 64, 1, {90}, {4}},
};

constexpr long kTE = 10000;
constexpr long kTR = 166000;

std::vector<std::string> exampleArgs(const Example& e) {
  if (std::string(e.name) == "default") return {};
  return {"--prot", std::string(DRUMEL_EXAMPLES) + "/" + e.name + ".json"};
}

const DriverResult& cachedRun(const Example& e, Driver d) {
  static std::map<std::pair<std::string, int>, DriverResult> cache;
  const auto key = std::make_pair(std::string(e.name), static_cast<int>(d));
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, runDriver(d, exampleArgs(e), true)).first;
  return it->second;
}

struct Moments {
  double m0[3] = {0.0, 0.0, 0.0}; // phase, read, slice
  double m1[3] = {0.0, 0.0, 0.0};
};

int axisIndex(const std::string& axis) { return axis == "phase" ? 0 : axis == "read" ? 1 : 2; }
int axisOfDirection(long dir) { return dir == 1 ? 0 : dir == 2 ? 1 : 2; }

// The excitations (the RF pulse before each readout) and the moments from each one's centre to
// the readout's echo, for every enabled readout in play order.
struct Played {
  std::vector<AdcEvent> adc;
  std::vector<double> excitation;
  std::vector<Moments> moments;
};

Played played(const Timeline& tl) {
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

class DrumelExample : public testing::TestWithParam<std::tuple<Example, Driver>> {
protected:
  const Example& example() const { return std::get<0>(GetParam()); }
  const DriverResult& result() const { return cachedRun(example(), std::get<1>(GetParam())); }
  long passes() const { return static_cast<long>(example().venc.size()) + 1; }
};

TEST_P(DrumelExample, PreparesChecksAndRunsAsReported) {
  const DriverResult& r = result();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.report.at("result"), "ok");
  EXPECT_EQ(r.report.at("check"), "0x28140002 (entry success)");
  EXPECT_EQ(r.report.at("run"), "0x28140002 (entry success)");
  EXPECT_EQ(r.report.at("timeline findings"), "none");
  EXPECT_EQ(reportNumber(r, "TE[0]"), kTE);
  EXPECT_EQ(reportNumber(r, "TR"), kTR);
  mr_e2e::expectReportedAsPlayed(r);
  const double playedTime = reportNumber(r, "timeline played time");
  // The measurement is a whole number of requests of one TR each.
  EXPECT_DOUBLE_EQ(std::fmod(playedTime, double(kTR)), 0.0);
}

TEST_P(DrumelExample, EchoAtTEAndOneRequestPerTR) {
  const Example& e = example();
  const Played p = played(result().timeline);
  const long perRequest = passes() * e.segments;
  ASSERT_EQ(static_cast<long>(p.adc.size()), e.lines * passes());
  for (size_t i = 0; i < p.adc.size(); ++i) {
    ASSERT_NEAR(p.adc[i].echo_us - p.excitation[i], double(kTE), p.adc[i].dwell_us / 2.0 + 1e-6) << "readout " << i;
    if (i + perRequest < p.adc.size()) {
      ASSERT_DOUBLE_EQ(p.excitation[i + perRequest] - p.excitation[i], double(kTR)) << "readout " << i;
    }
  }
  // Every RSat of the protocol plays before each block: rsats + 1 RF pulses per block.
  const size_t blocksWithReadout = p.adc.size();
  EXPECT_GE(result().timeline.rf.size(), blocksWithReadout * static_cast<size_t>(e.rsats + 1));
}

TEST_P(DrumelExample, EverySliceLinePartitionAndPassOnce) {
  const Example& e = example();
  const Played p = played(result().timeline);
  std::map<std::tuple<long, long, long, long>, long> seen;
  const long n = passes();
  for (size_t i = 0; i < p.adc.size(); ++i) {
    const AdcEvent& a = p.adc[i];
    // Within a request the segments follow each other, every segment once per pass.
    EXPECT_EQ(a.set, static_cast<long>(i) % n) << "readout " << i;
    ++seen[{a.slice, a.line, a.par, a.set}];
  }
  EXPECT_EQ(static_cast<long>(seen.size()), e.lines * n);
  for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << "line " << std::get<1>(key) << " pass " << std::get<3>(key);
}

// Each encoded pass (cm/s venc[q - 1] on direction dir[q - 1]) differs from the reference pass of
// its line only by the first moment pi / (gamma VENC) on its axis; the reference pass is flow
// compensated at the echo in read and slice direction, and in phase direction too when a pass
// encodes there.
void expectVelocityEncoding(const Played& p, const std::vector<long>& venc, const std::vector<long>& dir,
                            const std::string& label) {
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
    // No zeroth moment in read and slice direction (within the echo's place on the dwell raster,
    // well below the moment of one dwell) and a first moment far below any velocity encoding.
    const double dM1Smallest = kPi / (2.0 * kPi * kGamma_HzPerT * 9.99) * 1e15;
    for (int k : {1, 2}) {
      ASSERT_NEAR(ref.m0[k], 0.0, 1.0) << label << " readout " << i << " axis " << k;
      ASSERT_NEAR(ref.m1[k], 0.0, 1e-3 * dM1Smallest) << label << " readout " << i << " axis " << k;
    }
    if (bPhase) {
      ASSERT_NEAR(ref.m1[0], 0.0, 1e-3 * dM1Smallest) << label << " readout " << i << " phase axis";
    }
  }
}

TEST_P(DrumelExample, EachPassEncodesItsVelocityOnItsAxis) {
  const Example& e = example();
  expectVelocityEncoding(played(result().timeline), e.venc, e.dir, e.name);
}

void expectSameTimeline(const Timeline& h, const Timeline& m) {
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

TEST_P(DrumelExample, BothDriversPlayTheSameTimeline) {
  if (std::get<1>(GetParam()) != Driver::Host) GTEST_SKIP() << "compared once, from the host run";
  expectSameTimeline(cachedRun(example(), Driver::Host).timeline, cachedRun(example(), Driver::Meas).timeline);
}

// The protocol-update context (--adapt) runs the parallel-imaging reference-line search in both
// builds: the measurement driver adapts every example as the host does and plays the same timeline.
TEST_P(DrumelExample, BothDriversAdaptAlike) {
  if (std::get<1>(GetParam()) != Driver::Host) GTEST_SKIP() << "compared once, from the host run";
  std::vector<std::string> args = exampleArgs(example());
  args.push_back("--adapt");
  const DriverResult h = runDriver(Driver::Host, args, true);
  const DriverResult m = runDriver(Driver::Meas, args, true);
  ASSERT_EQ(h.exitCode, 0) << h.output;
  ASSERT_EQ(m.exitCode, 0) << m.output;
  expectSameTimeline(h.timeline, m.timeline);
}

std::string exampleName(const testing::TestParamInfo<std::tuple<Example, Driver>>& i) {
  return std::string(std::get<0>(i.param).name) + (std::get<1>(i.param) == Driver::Host ? "_host" : "_meas");
}

INSTANTIATE_TEST_SUITE_P(Examples, DrumelExample,
                         testing::Combine(testing::ValuesIn(kExamples), testing::Values(Driver::Host, Driver::Meas)),
                         exampleName);

// Every option drumel's limits offer, played once (odd rows through the host driver, even ones
// through the measurement driver) on a 64-line protocol: the passes per line, the blocks per
// request and the saturation pulses before each block show on the timeline.
struct Option {
  const char* name;
  std::vector<std::string> args;
  long passes, segments, lines, rsats;
  std::vector<long> venc = {}, dir = {}; // the encoded passes, where the row checks their encoding
};

std::vector<std::string> small(std::vector<std::string> extra) {
  std::vector<std::string> a = {"--set", "kSpace.baseResolution=128", "--set", "kSpace.phaseEncodingLines=64"};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

// The encoded passes venc[i] (cm/s) on dir[i], as protocol values.
std::vector<std::string> passArgs(const std::vector<long>& venc, const std::vector<long>& dir) {
  std::vector<std::string> a = {"--set", "angio.encodings=" + std::to_string(venc.size())};
  for (size_t i = 0; i < venc.size(); ++i) {
    a.insert(a.end(), {"--set", "angio.flowVelocity[" + std::to_string(i) + "]=" + std::to_string(venc[i]), "--set",
                       "angio.flowDirection[" + std::to_string(i) + "]=" + std::to_string(dir[i])});
  }
  return a;
}

// n passes of 40, 60, 80 ... cm/s, alternately in slice and read direction.
std::pair<std::vector<long>, std::vector<long>> alternating(long n) {
  std::pair<std::vector<long>, std::vector<long>> p;
  for (long i = 0; i < n; ++i) {
    p.first.push_back(40 + 20 * i);
    p.second.push_back(i % 2 == 0 ? 4 : 2);
  }
  return p;
}

std::vector<std::string> rsats(long n) {
  std::vector<std::string> a = {"--set", "satList.size=" + std::to_string(n)};
  for (long i = 0; i < n; ++i) {
    const std::string k = "satList[" + std::to_string(i) + "]";
    a.insert(a.end(), {"--set", k + ".position.tra=" + std::to_string(30 + 10 * i), "--set", k + ".normal.tra=1.0",
                       "--set", k + ".thickness=20.0"});
  }
  return a;
}

std::vector<Option> options() {
  std::vector<Option> v;
  for (long n = 1; n <= 5; ++n) {
    const auto [venc, dir] = alternating(n);
    v.push_back({"encodings", small(passArgs(venc, dir)), n + 1, 1, 64, 0, venc, dir});
  }
  for (long dir : {1L, 2L, 4L})
    v.push_back({"direction", small({"--set", "angio.flowDirection[0]=" + std::to_string(dir)}), 2, 1, 64, 0, {90},
                 {dir}});
  // Phase direction: with a read pass, two phase passes whose second needs the longer lobes, two
  // segments, and the default 256 lines (the largest phase-encoding moments).
  v.push_back({"phase_and_read", small(passArgs({50, 70}, {1, 2})), 3, 1, 64, 0, {50, 70}, {1, 2}});
  v.push_back({"two_phase_passes", small(passArgs({150, 40}, {1, 1})), 3, 1, 64, 0, {150, 40}, {1, 1}});
  {
    std::vector<std::string> a = passArgs({90}, {1});
    a.insert(a.end(), {"--set", "fastImaging.segments=2"});
    v.push_back({"phase_two_segments", small(a), 2, 2, 64, 0, {90}, {1}});
  }
  v.push_back({"phase_256_lines", passArgs({60}, {1}), 2, 1, 256, 0, {60}, {1}});
  for (long s : {1L, 2L, 4L})
    v.push_back({"segments", small({"--set", "fastImaging.segments=" + std::to_string(s)}), 2, s, 64, 0});
  for (long k : {1L, 4L, 8L}) v.push_back({"rsat", small(rsats(k)), 2, 1, 64, k});
  v.push_back({"rf_spoiling_off", small({"--set", "fastImaging.RFSpoiling=0"}), 2, 1, 64, 0});
  v.push_back({"averages", small({"--set", "averages=2"}), 2, 1, 128, 0});
  v.push_back({"slices", small({"--set", "sliceSeries.size=2"}), 2, 1, 128, 0});
  return v;
}

class DrumelOption : public testing::TestWithParam<size_t> {};

TEST_P(DrumelOption, PlaysAndShowsOnTheTimeline) {
  const Option o = options()[GetParam()];
  const Driver d = GetParam() % 2 == 0 ? Driver::Host : Driver::Meas;
  const DriverResult r = runDriver(d, o.args, true);
  ASSERT_EQ(r.exitCode, 0) << o.name << "\n" << r.output;
  EXPECT_EQ(r.report.at("timeline findings"), "none") << o.name;
  EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time")) << o.name;
  const double energy = reportNumber(r, "timeline RF energy");
  EXPECT_NEAR(reportNumber(r, "RF energy"), energy, 1e-6 * energy) << o.name;
  const Played p = played(r.timeline);
  ASSERT_EQ(static_cast<long>(p.adc.size()), o.lines * o.passes) << o.name;
  const long perRequest = o.passes * o.segments;
  std::map<std::tuple<long, long, long, long, long>, long> seen;
  for (size_t i = 0; i < p.adc.size(); ++i) {
    ASSERT_EQ(p.adc[i].set, static_cast<long>(i) % o.passes) << o.name << " readout " << i;
    ASSERT_NEAR(p.adc[i].echo_us - p.excitation[i], double(kTE), p.adc[i].dwell_us / 2.0 + 1e-6) << o.name;
    if (i + perRequest < p.adc.size()) {
      ASSERT_DOUBLE_EQ(p.excitation[i + perRequest] - p.excitation[i], double(kTR)) << o.name << " readout " << i;
    }
    ++seen[{p.adc[i].slice, p.adc[i].line, p.adc[i].par, p.adc[i].set, p.adc[i].echo}];
  }
  for (const auto& [key, count] : seen) EXPECT_LE(count, 2) << o.name;
  if (!o.venc.empty()) expectVelocityEncoding(p, o.venc, o.dir, o.name);
  // Each block plays its excitation after the protocol's regional saturations.
  const double blocks = static_cast<double>(r.timeline.rf.size()) / static_cast<double>(o.rsats + 1);
  EXPECT_DOUBLE_EQ(blocks, std::round(blocks)) << o.name;
}

std::string optionName(const testing::TestParamInfo<size_t>& i) {
  const Option o = options()[i.param];
  return std::string(o.name) + "_" + std::to_string(i.param);
}

INSTANTIATE_TEST_SUITE_P(Options, DrumelOption, testing::Range<size_t>(0, options().size()), optionName);

// Protocols drumel refuses, through both drivers: each fails with its code and a message naming
// the value, without a crash or a hang.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::string expect;
};

const std::vector<Refusal>& refusals() {
  static const std::vector<Refusal> v = {
      {"SegmentsBeyondTheKernel", {"--no-limit-check", "--set", "fastImaging.segments=30"}, 1,
       "Segments 30 outside 1..25"},
      {"NoSegments", {"--no-limit-check", "--set", "fastImaging.segments=0"}, 1, "Segments 0 outside 1..25"},
      {"NegativeSegments", {"--no-limit-check", "--set", "fastImaging.segments=-4"}, 1, "Segments -4 outside 1..25"},
      {"TwoContrasts", {"--no-limit-check", "--set", "contrasts=2"}, 1, "Contrasts 2 not supported (1 only)"},
      {"UnknownAsymmetryMode",
       {"--no-limit-check", "--set", "kSpace.asymmetricEcho=true", "--set", "kSpace.asymmetricEchoMode=3"}, 1,
       "fSEQPrep: Unknown asymmetry mode"},
      {"ImageSpaceParallelImaging", {"--no-limit-check", "--set", "PAT.PATMode=4"}, 1,
       "Veltra is not allowed with PC Angio."},
      {"InterleavedSegments",
       {"--no-limit-check", "--set", "kSpace.multiSliceMode=2", "--set", "fastImaging.segments=2"}, 1,
       "TSat or segmentation only allowed with sequential multi slice."},
      {"SegmentsNotDividingTheLines", {"--set", "kSpace.phaseEncodingLines=64", "--set", "fastImaging.segments=3"}, 1,
       "Lines to measure 64 not a multiple of segments 3"},
      {"ThreeDimensions", {"--set", "kSpace.dimension=4"}, 2, "kSpace.dimension"},
      {"SegmentsOutsideTheLimits", {"--set", "fastImaging.segments=30"}, 2, "fastImaging.segments = 30"},
  };
  return v;
}

class DrumelRefusal : public testing::TestWithParam<std::tuple<size_t, Driver>> {};

TEST_P(DrumelRefusal, FailsWithItsMessage) {
  const Refusal& f = refusals()[std::get<0>(GetParam())];
  const DriverResult r = runDriver(std::get<1>(GetParam()), f.args, false);
  EXPECT_EQ(r.exitCode, f.exitCode) << f.name << "\n" << r.output;
  EXPECT_NE(r.output.find(f.expect), std::string::npos) << f.name << "\n" << r.output;
  EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << f.name;
  EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << f.name;
  if (f.exitCode == 1) {
    EXPECT_EQ(r.report.at("run"), "not run (an earlier step failed)") << f.name;
  }
}

std::string refusalName(const testing::TestParamInfo<std::tuple<size_t, Driver>>& i) {
  return std::string(refusals()[std::get<0>(i.param)].name) + (std::get<1>(i.param) == Driver::Host ? "_host" : "_meas");
}

INSTANTIATE_TEST_SUITE_P(Rows, DrumelRefusal,
                         testing::Combine(testing::Range<size_t>(0, refusals().size()),
                                          testing::Values(Driver::Host, Driver::Meas)),
                         refusalName);

// A negative encoding count plays the reference pass only.
TEST(DrumelInput, NegativeEncodingCountPlaysOnePass) {
  const DriverResult r = runDriver(Driver::Host, small({"--no-limit-check", "--set", "angio.encodings=-3"}), true);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Played p = played(r.timeline);
  EXPECT_EQ(p.adc.size(), 64u);
  for (const auto& a : p.adc) EXPECT_EQ(a.set, 0);
}

} // namespace
