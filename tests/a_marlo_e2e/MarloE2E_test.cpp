// marlo end to end through both drivers: the default protocol (TE adapted by the host) and the
// example protocols prepare, check and run, and the recorded timeline plays what was reported:
// the measurement time and RF energy, one excitation per echo train with TR between the trains
// of a slice, the turbo factor's readouts per train, TE at the echo of the k-space centre line.
// Refused protocols fail with their code and message, never with a crash.
#include "DriverRun.h"
#include "ExampleRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using kesp_e2e::Driver;
using kesp_e2e::DriverResult;
using kesp_e2e::reportNumber;
using kesp_e2e::runDriver;

constexpr const char* kExcitation = "SRFExcit";

struct Example {
  const char* name;
  long te, tr;      // us
  long turbo;       // readouts per train
  long slices;
  long lines;       // phase-encoding lines measured (each once per slice)
  long centreLine;  // the k-space centre line, read at TE (-1: not checked)
};

// Each slice also plays one phase-correction train first. With parallel imaging the reordering
// places the centre line at another echo than the needed TE it reports: not checked there yet.
const Example kExamples[] = {
    {"t2_multislice", 90000, 2000000, 8, 3, 128, 64},
    {"inversion_recovery", 90000, 2000000, 8, 1, 128, 64},
    {"parallel_imaging", 90000, 2000000, 8, 1, 76, -1},
};

using Param = kesp_e2e::ExampleParam<Example>;
std::string paramName(const testing::TestParamInfo<Param>& i) { return kesp_e2e::exampleParamName(i); }
std::string examplePath(const char* name) { return std::string(MARLO_EXAMPLES) + "/" + name + ".json"; }

// The played TE is the needed TE, an echo of the train; the protocol's TE is that time on the TE
// grid (step 1 ms from 10 ms on), so it lies within half a grid step of it (and of the header's
// centre column within half a dwell time).
double echoTolerance(const kesp_e2e::AdcEvent& a) { return a.dwell_us / 2.0 + 500.0; }

class MarloExample : public testing::TestWithParam<Param> {
protected:
  const DriverResult& result() { return kesp_e2e::cachedExampleRun(GetParam(), examplePath(GetParam().example.name)); }
};

// What every played measurement must show, whatever the protocol.
void expectPlayedAsReported(const DriverResult& r, long te, long tr, long turbo) {
  EXPECT_EQ(r.report.at("timeline findings"), "none");
  EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time"));
  EXPECT_NEAR(reportNumber(r, "RF energy"), reportNumber(r, "timeline RF energy"), 1e-6);
  std::vector<double> exc;
  for (const auto& rf : r.timeline.rf)
    if (rf.id == kExcitation) exc.push_back(rf.centre_us);
  ASSERT_FALSE(exc.empty());
  // One excitation per train; the readouts of a train follow its excitation.
  EXPECT_EQ(static_cast<long>(r.timeline.adc.size()), static_cast<long>(exc.size()) * turbo);
  const auto owner = kesp_e2e::rfCentreBeforeEachReadout(r.timeline, kExcitation);
  for (size_t i = 0; i < owner.size(); ++i) ASSERT_EQ(owner[i], exc[i / size_t(turbo)]) << "readout " << i;
  // The echo spacing is the same between all echoes of a train.
  const double es = r.timeline.adc[1].echo_us - r.timeline.adc[0].echo_us;
  ASSERT_GT(es, 0.0);
  for (size_t i = 0; i + 1 < r.timeline.adc.size(); ++i) {
    if ((i + 1) % size_t(turbo) == 0) continue;
    ASSERT_NEAR(r.timeline.adc[i + 1].echo_us - r.timeline.adc[i].echo_us, es, 0.5) << "readout " << i;
  }
  // One echo of the train is at TE (within the TE grid).
  bool bTE = false;
  for (size_t i = 0; i < r.timeline.adc.size(); ++i)
    bTE = bTE || std::fabs(r.timeline.adc[i].echo_us - owner[i] - double(te)) <= echoTolerance(r.timeline.adc[i]);
  EXPECT_TRUE(bTE) << "no echo at TE " << te;
  // The time of all trains is a whole number of TRs.
  const double played = reportNumber(r, "timeline played time");
  EXPECT_DOUBLE_EQ(std::fmod(played, double(tr)), 0.0);
}

TEST_P(MarloExample, PreparesChecksAndRunsAsReported) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.report.at("result"), "ok");
  EXPECT_EQ(r.report.at("check"), "0x28140002 (entry success)");
  EXPECT_EQ(r.report.at("run"), "0x28140002 (entry success)");
  EXPECT_EQ(reportNumber(r, "TE[0]"), e.te);
  EXPECT_EQ(reportNumber(r, "TR"), e.tr);
  expectPlayedAsReported(r, e.te, e.tr, e.turbo);
}

// Every line of the reordering is read once per slice (the phase-correction trains read the
// centre line), and the centre line's echo is at TE.
TEST_P(MarloExample, EveryLineOnceAndTheCentreAtTE) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::map<std::pair<long, long>, long> seen;
  for (const auto& a : r.timeline.adc) ++seen[{a.slice, a.line}];
  EXPECT_EQ(static_cast<long>(seen.size()), e.slices * e.lines);
  if (e.centreLine < 0) return;
  const auto owner = kesp_e2e::rfCentreBeforeEachReadout(r.timeline, kExcitation);
  long centre = 0;
  for (size_t i = 0; i < r.timeline.adc.size(); ++i) {
    if (r.timeline.adc[i].line != e.centreLine) continue;
    ++centre;
    ASSERT_NEAR(r.timeline.adc[i].echo_us - owner[i], double(e.te), echoTolerance(r.timeline.adc[i])) << i;
  }
  EXPECT_GT(centre, 0);
}

INSTANTIATE_TEST_SUITE_P(Examples, MarloExample, testing::ValuesIn(kesp_e2e::exampleParams(kExamples)), paramName);

// The default protocol asks for TE 1 ms: the host adapts it (protocol update) to the needed TE on
// the grid, prepares it normally and measures it; the measurement side plays the adapted TE.
TEST(MarloDefault, AdaptedByTheHostAndMeasured) {
  const DriverResult host = runDriver(Driver::Host, {"--adapt"}, true);
  ASSERT_EQ(host.exitCode, 0) << host.output;
  EXPECT_EQ(host.report.at("adapt"), "0x28140001 (internal success)");
  const double te = reportNumber(host, "TE[0]");
  EXPECT_EQ(te, 11000.0);
  const DriverResult meas = runDriver(Driver::Meas, {"--set", "te[0]=11000"}, true);
  ASSERT_EQ(meas.exitCode, 0) << meas.output;
  for (const DriverResult* r : {&host, &meas}) expectPlayedAsReported(*r, 11000, 3000000, 7);
  EXPECT_EQ(reportNumber(meas, "measurement time"), reportNumber(host, "measurement time"));
  EXPECT_EQ(reportNumber(meas, "RF energy"), reportNumber(host, "RF energy"));
  // 252 lines in trains of 7 and one phase-correction train, 3 s each.
  EXPECT_EQ(reportNumber(host, "measurement time"), 37.0 * 3000000.0);
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  const char* prep;
  const char* message;
};

class MarloRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(MarloRefusal, FailsWithItsCodeAndMessage) {
  for (Driver d : {Driver::Host, Driver::Meas}) {
    std::vector<std::string> args = GetParam().args;
    if (d == Driver::Host) args.insert(args.begin(), "--no-limit-check");
    const DriverResult r = runDriver(d, args, false);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(r.report.at("prep"), GetParam().prep) << r.output;
    EXPECT_THAT(r.output, testing::HasSubstr(GetParam().message));
    EXPECT_EQ(r.report.at("run"), "not run (an earlier step failed)");
  }
}

const std::string kT2 = std::string(MARLO_EXAMPLES) + "/t2_multislice.json";

const Refusal kRefusals[] = {
    {"WantedTEBelowTheNeeded", {}, "0xEE14000D (general sequence error) FAILED",
     "fSEQPrep: ContrastNr: 0 WantedTE(=   1000) !=  NeededTE(="},
    {"ThreeDWithTwoContrasts", {"--prot", kT2, "--set", "kSpace.dimension=4", "--set", "contrasts=2"},
     "0xEE14000D (general sequence error) FAILED", "ERROR: 3D not allowed with multiple contrasts"},
    {"SpairWithInversion",
     {"--prot", kT2, "--set", "preparationPulses.fatSuppression=32", "--set", "preparationPulses.inversion=1"},
     "0xEE14000D (general sequence error) FAILED", "fSeqPrep_CheckProtocolParameters() called in fSeqPrep() failed!"},
    {"TRBelowTheTrains", {"--prot", kT2, "--set", "tr[0]=100000"}, "0xEE14000D (general sequence error) FAILED",
     "WantedTR(= 100000) !=  NeededTR("},
};

INSTANTIATE_TEST_SUITE_P(Rows, MarloRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

} // namespace
