#pragma once
// What the example-protocol end-to-end checks share: an example paired with the driver it runs
// through, the test names made from the pair, one driver run per pair kept for all the checks, and
// the checks every sequence makes of a run (reported = played, two measurements, refusals).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "DriverRun.h"

namespace mr_e2e {

template <class Example>
struct ExampleParam {
  Example example;
  Driver driver;
};

template <class Example>
void PrintTo(const ExampleParam<Example>& p, std::ostream* os) {
  *os << p.example.name;
}

// "<example>_host" or "<example>_meas".
template <class Example>
std::string exampleParamName(const testing::TestParamInfo<ExampleParam<Example>>& i) {
  return std::string(i.param.example.name) + (i.param.driver == Driver::Host ? "_host" : "_meas");
}

// Every example through both drivers.
template <class Example, std::size_t N>
std::vector<ExampleParam<Example>> exampleParams(const Example (&aExamples)[N]) {
  std::vector<ExampleParam<Example>> v;
  for (const auto& e : aExamples)
    for (Driver d : {Driver::Host, Driver::Meas}) v.push_back({e, d});
  return v;
}

// The run of the pair's driver on the protocol file (with its timeline), made on first request.
template <class Example>
const DriverResult& cachedExampleRun(const ExampleParam<Example>& p, const std::string& protPath) {
  static std::map<std::string, DriverResult> cache;
  const std::string key = exampleParamName(testing::TestParamInfo<ExampleParam<Example>>(p, 0));
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, runDriver(p.driver, {"--prot", protPath}, true)).first;
  return it->second;
}

// A test of the sequence's examples, each through both drivers: result() is the pair's run.
template <class Example>
class ExampleTest : public testing::TestWithParam<ExampleParam<Example>> {
protected:
  const DriverResult& result() {
    return cachedExampleRun(this->GetParam(), examplePath(this->GetParam().example.name));
  }
};

// The echo is read from the header's k-space centre column, the whole column nearest to it: with
// an asymmetric echo the echo lies up to half a dwell time from that column.
inline double centreColumnTolerance(const AdcEvent& a) { return a.dwell_us / 2.0 + 0.5; }

// Every 97th readout lies TE after the excitation it belongs to, and every two excitations TR
// apart.
inline void expectTEAndTRPlayed(const DriverResult& r, const std::string& excitation, double te, double tr) {
  const auto exc = rfCentreBeforeEachReadout(r.timeline, excitation);
  ASSERT_FALSE(exc.empty());
  for (size_t i = 0; i < exc.size(); i += 97)
    ASSERT_NEAR(r.timeline.adc[i].echo_us - exc[i], te, centreColumnTolerance(r.timeline.adc[i]));
  const std::vector<double> centres = rfCentres(r.timeline, excitation);
  for (size_t i = 1; i < centres.size(); ++i) ASSERT_NEAR(centres[i] - centres[i - 1], tr, 0.5) << i;
}

// The default protocol as the host adapts it and as the measurement driver plays the adapted
// times: the host's TE (and TR with withTR) set on the measurement side.
struct AdaptedDefault {
  DriverResult host, meas;
  double te = 0.0, tr = 0.0; // the host's report
};

// Both runs with their timelines: the host driver with --adapt exits 0 and its adapt and prep steps
// report the status given; the measurement driver exits 0.
inline void runAdaptedDefault(const std::string& status, bool withTR, AdaptedDefault* d) {
  d->host = runDriver(Driver::Host, {"--adapt"}, true);
  ASSERT_EQ(d->host.exitCode, 0) << d->host.output;
  EXPECT_EQ(d->host.report.at("adapt"), status);
  EXPECT_EQ(d->host.report.at("prep"), status);
  d->te = reportNumber(d->host, "TE[0]");
  d->tr = reportNumber(d->host, "TR");
  std::vector<std::string> args = {"--set", "te[0]=" + std::to_string(long(d->te))};
  if (withTR) args.insert(args.end(), {"--set", "tr[0]=" + std::to_string(long(d->tr))});
  d->meas = runDriver(Driver::Meas, args, true);
  ASSERT_EQ(d->meas.exitCode, 0) << d->meas.output;
}

// Excitations (centres in play order, more than one) never follow each other sooner than TR;
// *longer counts the gaps longer than TR.
inline void countGapsLongerThanTR(const std::vector<double>& exc, double tr, long* longer) {
  ASSERT_GT(exc.size(), 1u);
  *longer = 0;
  for (size_t i = 1; i < exc.size(); ++i) {
    const double d = exc[i] - exc[i - 1];
    ASSERT_GE(d, tr - 0.5) << "excitation " << i;
    if (d > tr + 0.5) ++*longer;
  }
}

// The reported TR is tr, and countGapsLongerThanTR holds for the excitations with the given id.
inline void expectTRAndCountLongerGaps(const DriverResult& r, const std::string& excitation, long tr, long* longer) {
  EXPECT_EQ(reportNumber(r, "TR"), tr);
  countGapsLongerThanTR(rfCentres(r.timeline, excitation), static_cast<double>(tr), longer);
}

// The RF block information of an export record file (--expo): the blocks and their summed
// durations and energies.
struct RFBlockSums {
  long blocks = 0;
  double duration_s = 0.0, energy_Ws = 0.0;
  std::vector<double> durations_s; // each block's, in order
};

inline RFBlockSums readRFBlockInfos(const std::string& expoPath) {
  RFBlockSums sums;
  std::ifstream in(expoPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("RFBlockInfo[", 0) != 0) continue;
    ++sums.blocks;
    sums.durations_s.push_back(std::strtod(line.c_str() + line.find("duration ") + 9, nullptr));
    sums.duration_s += sums.durations_s.back();
    sums.energy_Ws += std::strtod(line.c_str() + line.find("energy ") + 7, nullptr);
  }
  return sums;
}

// The run prepared (with the prep report line given), checked and ran, and the recorder found no
// gradient beyond the limits it was prepared under.
inline void expectPreparedCheckedAndRun(const DriverResult& r, const std::string& prep) {
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.report.at("result"), "ok") << r.output;
  EXPECT_EQ(r.report.at("prep"), prep);
  EXPECT_EQ(r.report.at("check"), "0x28140002 (entry success)");
  EXPECT_EQ(r.report.at("run"), "0x28140002 (entry success)");
  EXPECT_EQ(r.report.at("timeline findings"), "none");
}

// The recorder found nothing, and the reported measurement time and RF energy (within
// energyTolerance Ws) are what the run played.
inline void expectFindingsNoneAndReportAsPlayed(const DriverResult& r, double energyTolerance) {
  EXPECT_EQ(r.report.at("timeline findings"), "none");
  EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time"));
  EXPECT_NEAR(reportNumber(r, "RF energy"), reportNumber(r, "timeline RF energy"), energyTolerance);
}

// The reported measurement time, total time and RF energy are what the run played.
inline void expectReportedAsPlayed(const DriverResult& r) {
  const double played = reportNumber(r, "timeline played time");
  ASSERT_GT(played, 0.0);
  EXPECT_EQ(reportNumber(r, "measurement time"), played);
  EXPECT_EQ(reportNumber(r, "total measurement time"), played);
  const double energy = reportNumber(r, "timeline RF energy");
  ASSERT_GT(energy, 0.0);
  EXPECT_NEAR(reportNumber(r, "RF energy"), energy, 1e-6 * energy);
}

// Two measurements of the protocol (with the --set values sets) 100 ms apart, through the driver:
// the total time, the RF energy and the RF block information (the host's RF-exposure list, rfBlocks
// of them) all add up to what the run plays; then the caller's further checks, more.
inline void expectTwoMeasurementsAsPlayed(
    Driver driver, const std::string& protPath, long rfBlocks, const std::vector<std::string>& sets = {},
    const std::function<void(const DriverResult&, const RFBlockSums&)>& more = nullptr) {
  char path[] = "/tmp/mr_e2e_expo_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::vector<std::string> args = {"--prot", protPath, "--set", "repetitions=1", "--set", "repetitionDelayTime[0]=100",
                                   "--expo", path};
  for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
  const DriverResult r = runDriver(driver, args, false);
  const RFBlockSums blocks = readRFBlockInfos(path);
  std::remove(path);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const double played = reportNumber(r, "timeline played time");
  const double energy = reportNumber(r, "timeline RF energy");
  EXPECT_EQ(reportNumber(r, "total measurement time"), played);
  EXPECT_NEAR(reportNumber(r, "RF energy"), energy, 1e-6 * energy);
  EXPECT_EQ(blocks.blocks, rfBlocks);
  EXPECT_NEAR(blocks.duration_s * 1e6, played, 1e-3);
  EXPECT_NEAR(blocks.energy_Ws, energy, 1e-6 * energy);
  if (more) more(r, blocks);
}

// The first line where two timeline dumps differ, both sides, for a failure message.
inline std::string firstDifference(const std::string& a, const std::string& b) {
  size_t line = 1, i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i])
    if (a[i++] == '\n') ++line;
  const auto lineAt = [i](const std::string& s) {
    const size_t begin = s.rfind('\n', i == 0 ? 0 : i - 1);
    const size_t from = begin == std::string::npos || i == 0 ? 0 : begin + 1;
    return s.substr(from, s.find('\n', from) - from);
  };
  return "line " + std::to_string(line) + ":\n  " + lineAt(a) + "\n  " + lineAt(b);
}

// A host session (the edits and --adapt in args, then Prep and Run) saved with --save-prot, and
// fresh preparations of the saved protocol in the measurement driver and in the host driver: all
// three play the same timeline (the dump, protocol head included) and report what they play.
// Nothing an edit's preparations leave in the sequence may reach the session's timeline.
inline void expectHostSessionPlaysAsFreshPreparation(const std::vector<std::string>& args) {
  SavedProtocolRun run;
  ASSERT_TRUE(runSavedProtocol(args, true, run)) << "no scratch file";
  const DriverResult &host = run.host, &meas = run.meas, &fresh = run.fresh;
  for (const DriverResult* r : {&host, &meas, &fresh}) {
    ASSERT_EQ(r->exitCode, 0) << r->output;
    EXPECT_EQ(r->report.at("timeline findings"), "none");
    expectReportedAsPlayed(*r);
  }
  EXPECT_TRUE(host.dump == meas.dump) << "session and measurement driver, " << firstDifference(host.dump, meas.dump);
  EXPECT_TRUE(fresh.dump == meas.dump) << "fresh host and measurement driver, "
                                       << firstDifference(fresh.dump, meas.dump);
}

// A protocol the sequence's preparation refuses: the report line of the prep step and a line the
// sequence writes.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  const char* prep;    // the prep report line
  const char* message; // a line the sequence wrote
};

inline std::string refusalName(const testing::TestParamInfo<Refusal>& i) { return i.param.name; }

// Both drivers fail the protocol with exit code 1, the prep line and the message, and run nothing.
inline void expectRefusedByPreparation(const Refusal& refusal) {
  for (Driver d : {Driver::Host, Driver::Meas}) {
    // The sequence's own refusal: the drivers' check of the declared limits is passed over.
    std::vector<std::string> args = refusal.args;
    args.insert(args.begin(), "--no-limit-check");
    const DriverResult r = runDriver(d, args, false);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(r.report.at("prep"), refusal.prep) << r.output;
    EXPECT_THAT(r.output, testing::HasSubstr(refusal.message));
    EXPECT_EQ(r.report.at("run"), "not run (an earlier step failed)");
  }
}

} // namespace mr_e2e
