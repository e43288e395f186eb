// drumel end to end through both drivers: the default protocol, the example protocols and a table
// of protocol options prepare, check and run, and the recorded timeline plays what was reported:
// the measurement time and RF energy, the echo at TE after every excitation, one request of
// segments x velocity passes per TR, every (slice, line, partition, pass) once, and each encoded
// pass differing from the reference pass only by its first moment pi / (gamma VENC) on its axis.
// Both drivers play the same timeline.
#include "DriverRun.h"
#include "DrumelPlayed.h"
#include "ExampleRun.h"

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

using namespace drumel_e2e;
using mr_e2e::AdcEvent;
using mr_e2e::Driver;
using mr_e2e::DriverResult;
using mr_e2e::reportNumber;
using mr_e2e::runDriver;
using mr_e2e::Timeline;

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

TEST_P(DrumelExample, EachPassEncodesItsVelocityOnItsAxis) {
  const Example& e = example();
  expectVelocityEncoding(played(result().timeline), e.venc, e.dir, e.name);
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
