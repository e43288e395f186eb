// drumel with retrospective cardiac gating (simulated ECG, heartbeats of 1 s) through both drivers:
// every line group is one heartbeat from its R-wave, with its requests labelled by cardiac phase
// and time since the R-wave, the passes in order (velocity pass fastest, segment next); a
// rejected heartbeat is acquired again in the next one; the measurement time and RF energy are
// what plays; the TR verdict comes in the normal context only.
#include "DriverRun.h"
#include "ExampleRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using mr_e2e::AdcEvent;
using mr_e2e::Driver;
using mr_e2e::DriverResult;
using mr_e2e::reportNumber;
using mr_e2e::runDriver;

constexpr long kRR = 1000000;  // the simulated ECG period (us)
constexpr long kDefaultTR = 166000;
constexpr unsigned long long kLastScanInMeas = 1ull << 11;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> gated() {
  return {"--set", "kSpace.baseResolution=128", "--set", "kSpace.phaseEncodingLines=32", "--set",
          "physiology.slot[0]={\"signal\":2,\"method\":8}"};
}

std::string tempPath(const char* stem) {
  std::string path = std::string("/tmp/") + stem + "_XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

// A configuration file with the ECG's rejected heartbeats or without any physiology signal.
std::string configFile(const std::string& pmu) {
  const std::string path = tempPath("mr_drumel_gated_cfg");
  std::ofstream(path) << "{\"pmu\": " << pmu << "}\n";
  return path;
}

// The shortest TR of a protocol: prepared outside the normal context, TR minus its TR fill (the
// loop's fill per request), plus 10 us (within the TR increment).
long minimalTR(const std::vector<std::string>& args) {
  const std::string expo = tempPath("mr_drumel_gated_expo");
  const DriverResult r = runDriver(Driver::Host, args + std::vector<std::string>{"--context", "0x1", "--steps", "prep",
                                                                               "--expo", expo},
                                   false);
  std::ifstream in(expo);
  std::string line;
  long fill = -1;
  while (std::getline(in, line))
    if (line.rfind("TRFill: ", 0) == 0) fill = std::atol(line.c_str() + 8);
  std::remove(expo.c_str());
  EXPECT_GE(fill, 0) << r.output;
  return kDefaultTR - fill + 10;
}

struct Gated {
  const char* name;
  std::vector<std::string> args;
  long passes, segments, slices;
};

std::vector<Gated> gatedProtocols() {
  return {
      {"one_encoding", gated(), 2, 1, 1},
      {"two_encodings_two_segments",
       gated() + std::vector<std::string>{"--set", "fastImaging.segments=2", "--set", "angio.encodings=2", "--set",
                                          "angio.flowVelocity[1]=50", "--set", "angio.flowDirection[1]=2"},
       3, 2, 1},
      {"two_slices", gated() + std::vector<std::string>{"--set", "sliceSeries.size=2"}, 2, 1, 2},
  };
}

// The protocol's arguments with its minimal TR.
std::vector<std::string> withMinimalTR(const std::vector<std::string>& args, long* tr = nullptr) {
  const long t = minimalTR(args);
  if (tr != nullptr) *tr = t;
  return args + std::vector<std::string>{"--set", "tr[0]=" + std::to_string(t)};
}

// The enabled readouts grouped by the heartbeat their block starts in.
std::map<long, std::vector<AdcEvent>> byHeartbeat(const DriverResult& r) {
  std::map<long, std::vector<AdcEvent>> beats;
  for (const AdcEvent& a : r.timeline.adc)
    if (a.enabled) beats[static_cast<long>(a.block_us) / kRR].push_back(a);
  return beats;
}

class DrumelGated : public testing::TestWithParam<std::tuple<size_t, Driver>> {};

TEST_P(DrumelGated, EveryLineGroupIsOneLabelledHeartbeatAndPlaysAsReported) {
  const Gated g = gatedProtocols()[std::get<0>(GetParam())];
  long tr = 0;
  const DriverResult r = runDriver(std::get<1>(GetParam()), withMinimalTR(g.args, &tr), true);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.report.at("run"), "0x28140002 (entry success)");
  EXPECT_EQ(r.report.at("timeline findings"), "none");
  mr_e2e::expectReportedAsPlayed(r);

  const long lines = 32;
  const long perRequest = g.passes * g.segments;
  const long requestsPerBeat = kRR / tr;
  const auto beats = byHeartbeat(r);
  // Per slice the line groups and the last heartbeat.
  ASSERT_EQ(static_cast<long>(beats.size()), g.slices * (lines / g.segments + 1));
  std::map<long, std::vector<std::set<long>>> groupsOfSlice;
  for (const auto& [beat, adc] : beats) {
    SCOPED_TRACE("heartbeat " + std::to_string(beat));
    ASSERT_EQ(static_cast<long>(adc.size()), requestsPerBeat * perRequest);
    std::set<long> group;
    for (size_t k = 0; k < adc.size(); ++k) {
      const AdcEvent& a = adc[k];
      const long request = static_cast<long>(k) / perRequest;
      const long segment = static_cast<long>(k) % perRequest / g.passes;
      ASSERT_EQ(a.set, static_cast<long>(k) % g.passes) << "readout " << k;
      ASSERT_EQ(a.phs, request) << "readout " << k;
      ASSERT_EQ(a.trig_ms, (static_cast<long>(a.block_us) - beat * kRR) / 1000) << "readout " << k;
      ASSERT_EQ(a.slice, adc[0].slice) << "readout " << k;
      // The passes of a segment share its line; every request plays the group's lines in order.
      ASSERT_EQ(a.line, adc[static_cast<size_t>(segment * g.passes)].line) << "readout " << k;
      ASSERT_EQ(a.line, adc[static_cast<size_t>(k % static_cast<size_t>(perRequest))].line) << "readout " << k;
      group.insert(a.line);
    }
    EXPECT_EQ(static_cast<long>(group.size()), g.segments);
    groupsOfSlice[adc[0].slice].push_back(group);
  }
  for (const auto& [slice, groups] : groupsOfSlice) {
    SCOPED_TRACE("slice " + std::to_string(slice));
    std::set<long> measured;
    for (size_t i = 0; i + 1 < groups.size(); ++i) {
      for (long l : groups[i]) EXPECT_TRUE(measured.insert(l).second) << "line " << l << " twice";
    }
    EXPECT_EQ(static_cast<long>(measured.size()), lines);
    // The last heartbeat's readouts (discarded by the reconstruction) lie on measured lines.
    for (long l : groups.back()) EXPECT_EQ(measured.count(l), 1u) << "line " << l;
  }
  // The measurement's last readout alone ends it.
  long last = 0;
  for (const AdcEvent& a : r.timeline.adc) last += (a.mask & kLastScanInMeas) != 0 ? 1 : 0;
  EXPECT_EQ(last, 1);
  EXPECT_NE(r.timeline.adc.back().mask & kLastScanInMeas, 0u);
}

std::string gatedName(const testing::TestParamInfo<std::tuple<size_t, Driver>>& i) {
  return std::string(gatedProtocols()[std::get<0>(i.param)].name) +
         (std::get<1>(i.param) == Driver::Host ? "_host" : "_meas");
}

INSTANTIATE_TEST_SUITE_P(Protocols, DrumelGated,
                         testing::Combine(testing::Range<size_t>(0, gatedProtocols().size()),
                                          testing::Values(Driver::Host, Driver::Meas)),
                         gatedName);

class DrumelGatedDriver : public testing::TestWithParam<Driver> {};

TEST_P(DrumelGatedDriver, ARejectedHeartbeatIsAcquiredAgainInTheNext) {
  const std::vector<std::string> args = withMinimalTR(gated());
  const DriverResult plain = runDriver(GetParam(), args, true);
  const std::string config = configFile("{\"rejectBeats\": [6, 9, 10]}");
  const DriverResult rejected = runDriver(GetParam(), args + std::vector<std::string>{"--config", config}, true);
  std::remove(config.c_str());
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  ASSERT_EQ(rejected.exitCode, 0) << rejected.output;
  // The sequence cannot foresee a rejected heartbeat: each adds one heartbeat to what it reported.
  EXPECT_EQ(reportNumber(rejected, "measurement time"), reportNumber(plain, "measurement time"));
  EXPECT_EQ(reportNumber(rejected, "timeline played time"), reportNumber(plain, "timeline played time") + 3.0 * kRR);
  EXPECT_EQ(reportNumber(rejected, "timeline RF energy"), reportNumber(plain, "timeline RF energy"));
  const auto beats = byHeartbeat(rejected);
  for (long b : {6L, 9L, 10L}) EXPECT_EQ(beats.count(b), 0u) << "heartbeat " << b;
  // Every readout of the rejected heartbeats' lines is acquired, with its labels, in the next one.
  ASSERT_EQ(rejected.timeline.adc.size(), plain.timeline.adc.size());
  for (size_t i = 0; i < plain.timeline.adc.size(); ++i) {
    const AdcEvent& p = plain.timeline.adc[i];
    const AdcEvent& q = rejected.timeline.adc[i];
    ASSERT_EQ(std::tie(p.slice, p.line, p.set, p.phs, p.trig_ms, p.enabled, p.mask),
              std::tie(q.slice, q.line, q.set, q.phs, q.trig_ms, q.enabled, q.mask))
        << "readout " << i;
  }
}

// Prepared in a call context with a TR: the phase count (host build) and the minimal TR are
// demanded in the normal context only; without gating neither is.
TEST_P(DrumelGatedDriver, TheTRVerdictIsGivenInTheNormalContextOnly) {
  const long trMin = minimalTR(gated());
  struct Row {
    const char* name;
    bool gating;
    const char* context;
    long tr;
    const char* prep;
  };
  const Row rows[] = {
      {"longer than minimal", true, "0x0", kDefaultTR, "0xEF1403F1"},
      {"longer than minimal, binary search", true, "0x1", kDefaultTR, "0x28140001"},
      // The real-time build does not count the phases (the host refused the protocol before).
      {"too few phases per heartbeat", true, "0x0", 200000, GetParam() == Driver::Host ? "0xEF1403EF" : "0xEF1403F1"},
      {"too few phases, binary search", true, "0x1", 200000, "0x28140001"},
      {"minimal", true, "0x0", trMin, "0x28140001"},
      {"no gating", false, "0x0", kDefaultTR, "0x28140001"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = row.gating ? gated()
                                               : std::vector<std::string>{"--set", "kSpace.baseResolution=128", "--set",
                                                                          "kSpace.phaseEncodingLines=32"};
    args = args + std::vector<std::string>{"--set", "tr[0]=" + std::to_string(row.tr), "--context", row.context,
                                           "--steps", "prep"};
    const DriverResult r = runDriver(GetParam(), args, false);
    EXPECT_EQ(r.report.at("prep").substr(0, 10), row.prep) << r.output;
  }
}

// Without the heartbeat signal a gated run ends with a failure, it never waits: the measurement
// driver's real-time run asks the physiology unit before it starts, the host's loop finds no
// heartbeat at the first gated pass.
TEST_P(DrumelGatedDriver, WithoutTheSignalTheRunEndsWithAFailure) {
  const std::string config = configFile(
      "{\"signals\": [{\"signal\": 2, \"present\": false, \"period_ms\": 1000, \"gateWindow\": 0.3},"
      " {\"signal\": 4, \"present\": true, \"period_ms\": 1000, \"gateWindow\": 0.3},"
      " {\"signal\": 8, \"present\": true, \"period_ms\": 1000, \"gateWindow\": 0.3},"
      " {\"signal\": 16, \"present\": true, \"period_ms\": 4000, \"gateWindow\": 0.3}]}");
  const DriverResult r =
      runDriver(GetParam(), withMinimalTR(gated()) + std::vector<std::string>{"--config", config}, true);
  std::remove(config.c_str());
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.report.at("run").substr(0, 10), GetParam() == Driver::Host ? "0xEE14000D" : "0xEF1403F3") << r.output;
  if (GetParam() == Driver::Meas) {
    EXPECT_NE(r.output.find("fSEQRun started retrogating without PMU signal, aborting..."), std::string::npos);
  }
  EXPECT_EQ(reportNumber(r, "timeline readouts"), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DrumelGatedDriver, testing::Values(Driver::Host, Driver::Meas),
                         [](const testing::TestParamInfo<Driver>& i) {
                           return std::string(i.param == Driver::Host ? "host" : "meas");
                         });

} // namespace
