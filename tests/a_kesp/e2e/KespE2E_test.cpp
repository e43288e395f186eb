// kesp end to end through both drivers: every example protocol prepares and runs, and its
// recorded timeline plays what the protocol asks: TE at the echo centre of each contrast, TR from
// excitation to excitation, the number of readouts, the saturations; bad protocols fail with a
// message and an exit status, never with a crash.
#include "DriverRun.h"
#include "ExampleRun.h"
#include "TimelineCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace mr_e2e;

constexpr const char* kExcitation = "SRFExcit";
constexpr const char* kFatSat = "CSatFatRF";

struct Example {
  const char* name;
  std::vector<long> te; // us, per contrast
  long tr;              // us
  long lines, partitions, slices, contrasts, averages;
  long linesPerCall;      // kernels per call: segments in sequential multi-slice mode, else 1
  long disabledReadouts;  // readouts of the preparing scans
  long fatSatPeriod;      // fat saturation before the calls of slices k x period (0: none)
};

const Example kExamples[] = {
    {"2d_multislice", {5000}, 60000, 64, 1, 3, 1, 1, 1, 0, 0},
    {"3d", {4000}, 12000, 64, 16, 1, 1, 1, 1, 0, 0},
    {"multi_contrast", {5000, 10000, 15000}, 50000, 64, 1, 2, 3, 2, 1, 0, 0},
    {"inversion", {4000}, 20000, 64, 1, 2, 1, 1, 8, 8, 0},
    // Regular fat saturation: before every kernel call.
    {"fat_sat", {5000}, 80000, 64, 1, 4, 1, 1, 1, 0, 1},
    // Quick fat saturation every 75 ms at most: TR 200 ms needs 3 per TR, so over 10 slices one
    // every ceil(10 / 3) = 4 calls, before the slices 0, 4 and 8.
    {"fat_sat_quick", {5000}, 200000, 64, 1, 10, 1, 1, 1, 0, 4},
};

std::vector<ExampleParam<Example>> allParams() { return exampleParams(kExamples); }

// Each readout with the centre of the excitation it belongs to (the last one played before it).
struct Echo {
  AdcEvent adc;
  double excitation_us;
};

std::vector<Echo> echoesWithExcitation(const Timeline& tl) {
  const std::vector<double> excitation = rfCentreBeforeEachReadout(tl, kExcitation);
  std::vector<Echo> echoes;
  for (size_t i = 0; i < tl.adc.size(); ++i) echoes.push_back({tl.adc[i], excitation[i]});
  return echoes;
}

// One driver run per example and driver, shared by the checks.
class KespExample : public ExampleTest<Example> {};

TEST_P(KespExample, PreparesAndRuns) {
  const DriverResult& r = result();
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.report.at("result"), "ok") << r.output;
  EXPECT_THAT(r.report.at("prep"), testing::Not(testing::HasSubstr("FAILED")));
  EXPECT_EQ(r.report.at("run"), "0x28140002 (entry success)");
  EXPECT_EQ(r.report.at("timeline findings"), "none");
}

TEST_P(KespExample, EchoTimesAtTheEchoCentreOfEachContrast) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  for (size_t c = 0; c < e.te.size(); ++c)
    EXPECT_EQ(reportNumber(r, "TE[" + std::to_string(c) + "]"), e.te[c]) << c;
  const auto echoes = echoesWithExcitation(r.timeline);
  ASSERT_FALSE(echoes.empty());
  long checked = 0;
  for (const auto& x : echoes) {
    ASSERT_LT(x.adc.echo, static_cast<long>(e.te.size()));
    ASSERT_FALSE(std::isnan(x.excitation_us));
    if (std::fabs(x.adc.echo_us - x.excitation_us - static_cast<double>(e.te[x.adc.echo])) > 0.5) {
      ADD_FAILURE() << "readout " << checked << " contrast " << x.adc.echo << ": TE "
                    << x.adc.echo_us - x.excitation_us;
      break;
    }
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<long>(echoes.size()));
}

// Excitations of one slice follow each other by TR; in segmented sequential mode one call plays
// a whole segment and the segments of a slice follow each other by segments x TR.
TEST_P(KespExample, RepetitionTimeFromExcitationToExcitation) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  EXPECT_EQ(reportNumber(r, "TR"), e.tr);
  std::map<long, std::vector<double>> bySlice; // first-kernel excitations per slice
  for (const auto& x : echoesWithExcitation(r.timeline))
    if (x.adc.echo == 0 && x.adc.seg == 0) bySlice[x.adc.slice].push_back(x.excitation_us);
  ASSERT_EQ(static_cast<long>(bySlice.size()), e.slices);
  const double period = static_cast<double>(e.tr * e.linesPerCall);
  for (const auto& [slice, times] : bySlice) {
    ASSERT_GT(times.size(), 1u) << slice;
    for (size_t i = 1; i < times.size(); ++i) {
      if (std::fabs(times[i] - times[i - 1] - period) > 0.5) {
        ADD_FAILURE() << "slice " << slice << " excitation " << i << ": " << times[i] - times[i - 1] << " us";
        break;
      }
    }
  }
}

TEST_P(KespExample, ReadoutsAsTheLoopPlaysThem) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  long enabled = 0, disabled = 0;
  for (const auto& a : r.timeline.adc) (a.enabled ? enabled : disabled) += 1;
  EXPECT_EQ(enabled, e.lines * e.partitions * e.slices * e.contrasts * e.averages);
  EXPECT_EQ(disabled, e.disabledReadouts * e.contrasts);
  EXPECT_EQ(reportNumber(r, "timeline readouts"), static_cast<double>(enabled));
  EXPECT_EQ(reportNumber(r, "timeline readouts disabled"), static_cast<double>(disabled));
  EXPECT_EQ(reportNumber(r, "relevant readouts"), e.lines * e.partitions * e.slices * e.averages);
  // Every line of k-space is measured once per slice, partition and average.
  std::map<std::vector<long>, long> count;
  for (const auto& a : r.timeline.adc)
    if (a.enabled && a.echo == 0) ++count[{a.slice, a.par, a.line}];
  EXPECT_EQ(static_cast<long>(count.size()), e.lines * e.partitions * e.slices);
  for (const auto& [key, n] : count) EXPECT_EQ(n, e.averages);
}

// Fat saturations play where and as often as the protocol's (quick) period says: right before the
// excitations of the calls whose slice is a multiple of the period, nowhere else.
TEST_P(KespExample, FatSaturationsWhereThePeriodSays) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  std::map<double, bool> satBefore; // excitation centre -> a fat saturation since the last one
  bool pending = false;
  long sats = 0;
  for (const auto& rf : r.timeline.rf) {
    if (rf.id == kFatSat) {
      pending = true;
      ++sats;
    } else if (rf.id == kExcitation) {
      satBefore[rf.centre_us] = pending;
      pending = false;
    }
  }
  long expected = 0;
  for (const auto& x : echoesWithExcitation(r.timeline)) {
    if (x.adc.echo != 0 || x.adc.seg != 0) continue;
    const bool want = e.fatSatPeriod > 0 && x.adc.slice % e.fatSatPeriod == 0;
    expected += want ? 1 : 0;
    if (satBefore[x.excitation_us] != want) {
      ADD_FAILURE() << "slice " << x.adc.slice << " line " << x.adc.line << ": fat saturation "
                    << (want ? "missing" : "not expected");
      break;
    }
  }
  EXPECT_EQ(sats, expected);
}

// The export record's measurement time and RF energy are what the run plays.
TEST_P(KespExample, MeasurementTimeAndEnergyMatchTheRun) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time"));
  EXPECT_NEAR(reportNumber(r, "RF energy"), reportNumber(r, "timeline RF energy"),
              1e-6 * reportNumber(r, "timeline RF energy"))
      << e.name;
}

// No RF pulse plays under a gradient an earlier block left running.
// The independent checker finds nothing: TE and moments at every echo, gradient limits, TR per
// slice, bandwidth, each line once, reported time and energy as played. kesp reports its relevant
// readouts per echo train, not per contrast, which the checker does not take.
TEST_P(KespExample, TheIndependentCheckFindsNothing) {
  if (GetParam().example.contrasts > 1) GTEST_SKIP() << "relevant readouts are reported per echo train";
  EXPECT_THAT(checkPlayedRun(playedRun(result())), testing::IsEmpty());
}

TEST_P(KespExample, NoPulseUnderAnEarlierBlocksGradient) {
  EXPECT_THAT(checkRfUnderOtherBlocksGradients(result().dump), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Examples, KespExample, testing::ValuesIn(allParams()), exampleParamName<Example>);

// Every readout of contrast c lasts 1 / bandwidth[c]: 1e9 / (columns x dwell) is the bandwidth the
// protocol asks, to within the whole-nanosecond effective dwell (half a nanosecond of the effective
// dwell, which is the readout's dwell / 2 with the default oversampling: a relative 1 / dwell).
// The number of readouts checked; a failure stops at the first.
long checkPlayedBandwidth(const DriverResult& r) {
  long checked = 0;
  for (const auto& a : r.timeline.adc) {
    const std::string key = "bandwidth[" + std::to_string(a.echo) + "]";
    const double asked = reportNumber(r, key);
    if (std::isnan(asked) || a.cols <= 0 || a.dwell_ns <= 0) {
      ADD_FAILURE() << "readout " << checked << ": no " << key << " or no dwell\n" << r.output;
      return checked;
    }
    const double played = 1e9 / (static_cast<double>(a.cols) * static_cast<double>(a.dwell_ns));
    if (std::fabs(played / asked - 1.0) > 1.0 / static_cast<double>(a.dwell_ns) + 1e-12) {
      ADD_FAILURE() << "readout " << checked << " contrast " << a.echo << ": plays " << played << " Hz/pixel, "
                    << key << " asks " << asked;
      return checked;
    }
    ++checked;
  }
  return checked;
}

TEST_P(KespExample, EveryReadoutPlaysTheBandwidthAsked) {
  const DriverResult& r = result();
  EXPECT_EQ(checkPlayedBandwidth(r), static_cast<long>(r.timeline.adc.size()));
  EXPECT_FALSE(r.timeline.adc.empty());
}

// The default protocol and protocols whose bandwidth or base resolution is set by a file value or
// a card edit: the dwell follows, and the bandwidth stays when only the resolution changes.
struct BandwidthCase {
  const char* name;
  std::vector<std::string> args;
  bool hostOnly;                // card edits
  std::vector<double> bandwidth; // Hz/pixel per contrast, as the report must give it
};

const BandwidthCase kBandwidthCases[] = {
    {"DefaultProtocol", {}, false, {260.0}},
    {"FileBandwidth", {"--set", "rxSpec.bandWidthPerPixel[0]=400"}, false, {400.0}},
    {"FileResolution", {"--set", "kSpace.baseResolution=256"}, false, {260.0}},
    {"PerContrastBandwidths",
     {"--prot", examplePath("multi_contrast"), "--set", "rxSpec.bandWidthPerPixel=[260, 400, 500]"},
     false,
     {260.0, 400.0, 500.0}},
    {"CardBandwidth", {"--card", "bw.0=500"}, true, {500.0}},
    {"CardResolutionKeepsTheBandwidth", {"--card", "bw.0=330", "--card", "matrix=256"}, true, {330.0}},
    {"CardContrastsCopyBandwidthAndDwell",
     {"--card", "bw.0=450", "--card", "tr.0=60", "--card", "contrasts=2"},
     true,
     {450.0, 450.0}},
};

struct BandwidthParam {
  BandwidthCase c;
  Driver driver;
};

void PrintTo(const BandwidthParam& p, std::ostream* os) { *os << p.c.name; }

class KespBandwidth : public testing::TestWithParam<BandwidthParam> {};

TEST_P(KespBandwidth, ReadoutsPlayTheBandwidthTheProtocolHolds) {
  const BandwidthParam& p = GetParam();
  const DriverResult r = runDriver(p.driver, p.c.args, true);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (size_t c = 0; c < p.c.bandwidth.size(); ++c)
    EXPECT_EQ(reportNumber(r, "bandwidth[" + std::to_string(c) + "]"), p.c.bandwidth[c]) << c << "\n" << r.output;
  EXPECT_EQ(checkPlayedBandwidth(r), static_cast<long>(r.timeline.adc.size()));
  EXPECT_FALSE(r.timeline.adc.empty());
}

std::vector<BandwidthParam> allBandwidthCases() {
  std::vector<BandwidthParam> v;
  for (const auto& c : kBandwidthCases) {
    v.push_back({c, Driver::Host});
    if (!c.hostOnly) v.push_back({c, Driver::Meas});
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Protocols, KespBandwidth, testing::ValuesIn(allBandwidthCases()),
                         [](const testing::TestParamInfo<BandwidthParam>& i) {
                           return std::string(i.param.c.name) + (i.param.driver == Driver::Host ? "_host" : "_meas");
                         });

// Protocols the sequence cannot measure: a failed preparation with a message and exit status 1,
// nothing run, in both drivers.
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
  const char* prepStatus;
};

const BadCase kBad[] = {
    {"UnknownDimension", {"--set", "kSpace.dimension=1"}, "fSEQPrep: Unknown sequence dimension = 1", "0xEE14000D"},
    {"SegmentsInterleaved",
     {"--set", "fastImaging.segments=3"},
     "fSEQPrep Error from Segmentation is only allowed with sequential multi slice.",
     "0xEE14000D"},
    {"EchoTimeBelowMinimum", {"--set", "te[0]=500"}, "prep: 0xEE14000B", "0xEE14000B"},
    {"RepetitionTimeTooShort", {"--set", "tr[0]=2000"}, "prep: 0xE824000C", "0xE824000C"},
    // Source paths in messages are relative to the repository root.
    {"NoSlices", {"--set", "sliceSeries.size=0"}, "Error at RuDaviduz/MrImaging/seq/a_kesp/a_kesp_prep.cpp(", "0xEE14000D"},
    {"MoveDuringScanWithoutSlices",
     {"--set", "MDS.mode=4", "--set", "MDS.slices=0"},
     "Error at RuDaviduz/MrImaging/seq/a_kesp/",
     "0xEE14000D"},
};

struct BadParam {
  BadCase bad;
  Driver driver;
};

void PrintTo(const BadParam& p, std::ostream* os) { *os << p.bad.name; }

class KespBadProtocol : public testing::TestWithParam<BadParam> {};

TEST_P(KespBadProtocol, FailsWithAMessage) {
  const BadParam& p = GetParam();
  // Some values lie outside kesp's declared limits: the drivers pass them on to Prep only when
  // told to.
  std::vector<std::string> args = p.bad.args;
  args.push_back("--no-limit-check");
  const DriverResult r = runDriver(p.driver, args, false);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_THAT(r.output, testing::HasSubstr(p.bad.message));
  EXPECT_THAT(r.report.count("prep") ? r.report.at("prep") : std::string(), testing::StartsWith(p.bad.prepStatus)) << r.output;
  EXPECT_THAT(r.report.count("run") ? r.report.at("run") : std::string(), testing::HasSubstr("not run"));
}

std::vector<BadParam> allBad() {
  std::vector<BadParam> v;
  for (const auto& b : kBad)
    for (Driver d : {Driver::Host, Driver::Meas}) v.push_back({b, d});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Protocols, KespBadProtocol, testing::ValuesIn(allBad()),
                         [](const testing::TestParamInfo<BadParam>& i) {
                           return std::string(i.param.bad.name) + (i.param.driver == Driver::Host ? "_host" : "_meas");
                         });

// Continuous table movement (move-during-scan mode 4) with each saturation mode its callback plays:
// the reported measurement time and RF energy are what the run plays, through both drivers.
struct MdsCase {
  const char* name;
  std::vector<std::string> args;
};

std::vector<std::string> mdsArgs(std::vector<std::string> extra) {
  std::vector<std::string> v = {"--set", "MDS.mode=4", "--set", "MDS.slices=8", "--set", "preparationPulses.fatSatMode=1"};
  v.insert(v.end(), extra.begin(), extra.end());
  return v;
}

std::vector<std::string> band(bool quick) {
  return {"--set", "satList.size=1", "--set", "satList[0].normal.cor=1.0", "--set", "satList[0].normal.tra=0.0",
          "--set", "satList[0].position.cor=60.0", "--set", std::string("satList[0].quick=") + (quick ? "true" : "false")};
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const MdsCase kMds[] = {
    {"NoSaturation", mdsArgs({})},
    {"FatSaturation", mdsArgs({"--set", "preparationPulses.fatSuppression=1"})},
    {"QuickFatSaturation", mdsArgs({"--set", "preparationPulses.fatSuppression=8"})},
    {"RegionalBand", mdsArgs(band(false))},
    {"QuickBandAndQuickFat", mdsArgs(join(band(true), {"--set", "preparationPulses.fatSuppression=8"}))},
    {"BandAndFatSaturation", mdsArgs(join(band(false), {"--set", "preparationPulses.fatSuppression=1"}))},
};

struct MdsParam {
  MdsCase mds;
  Driver driver;
};

void PrintTo(const MdsParam& p, std::ostream* os) { *os << p.mds.name; }

class KespMoveDuringScanE2E : public testing::TestWithParam<MdsParam> {};

TEST_P(KespMoveDuringScanE2E, MeasurementTimeAndEnergyMatchTheRun) {
  const MdsParam& p = GetParam();
  const DriverResult r = runDriver(p.driver, p.mds.args, false);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.report.at("result"), "ok") << r.output;
  EXPECT_EQ(r.report.at("timeline findings"), "none") << r.output;
  EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time")) << r.output;
  EXPECT_NEAR(reportNumber(r, "RF energy"), reportNumber(r, "timeline RF energy"),
              1e-6 * reportNumber(r, "timeline RF energy"))
      << r.output;
}

std::vector<MdsParam> allMds() {
  std::vector<MdsParam> v;
  for (const auto& m : kMds)
    for (Driver d : {Driver::Host, Driver::Meas}) v.push_back({m, d});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Protocols, KespMoveDuringScanE2E, testing::ValuesIn(allMds()),
                         [](const testing::TestParamInfo<MdsParam>& i) {
                           return std::string(i.param.mds.name) + (i.param.driver == Driver::Host ? "_host" : "_meas");
                         });

// The card's TE and TR limits are searched by preparation: on the default protocol and on the 3D
// example the shortest value the card lists prepares in both drivers, one step (10 us for TE,
// 100 us for TR) less fails, and the card list and a failed Prep say so.
struct SearchedLimitCase {
  const char* name;
  std::vector<std::string> protocol; // driver arguments
  const char* tag;                   // "te.0", "tr.0"
  const char* path;                  // protocol path of the value
  long step_us;                      // the declared increment
};

const SearchedLimitCase kSearchedLimits[] = {
    {"DefaultTE", {}, "te.0", "te[0]", 10},
    {"DefaultTR", {}, "tr.0", "tr[0]", 100},
    {"ThreeDTE", {"--prot", examplePath("3d")}, "te.0", "te[0]", 10},
    {"ThreeDTR", {"--prot", examplePath("3d")}, "tr.0", "tr[0]", 100},
    {"InversionTI", {"--prot", examplePath("inversion")}, "ti.0", "ti[0]", 1000},
};

class KespSearchedLimits : public testing::TestWithParam<SearchedLimitCase> {};

// The first value of the limits a card-list line gives ("..., limits 3.33..60.00 ms step ..."), us.
long shortestListed_us(const DriverResult& r, const std::string& tag) {
  const std::string key = "card parameter " + tag;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(key + " ", 0) != 0) continue;
    const auto at = line.find(", limits ");
    if (at == std::string::npos) return -1;
    return std::lround(std::strtod(line.c_str() + at + 9, nullptr) * 1000.0);
  }
  return -1;
}

TEST_P(KespSearchedLimits, ShortestPreparesAndOneStepLessFails) {
  const SearchedLimitCase& c = GetParam();
  std::vector<std::string> args = c.protocol;
  args.insert(args.end(), {"--card-list", "--timeline", "none"});
  const DriverResult list = runDriver(Driver::Host, args, false);
  ASSERT_EQ(list.exitCode, 0) << list.output;
  const long shortest = shortestListed_us(list, c.tag);
  ASSERT_GT(shortest, 0) << list.output;
  // The declared minimum is not what the protocol allows.
  EXPECT_GT(shortest, std::string(c.tag) == "te.0" ? 500 : 1000) << list.output;
  const std::string name = std::string(c.tag) == "te.0" ? "TE" : std::string(c.tag) == "tr.0" ? "TR" : "TI";
  for (Driver d : {Driver::Host, Driver::Meas}) {
    std::vector<std::string> at = c.protocol;
    at.insert(at.end(), {"--set", std::string(c.path) + "=" + std::to_string(shortest), "--timeline", "none"});
    const DriverResult ok = runDriver(d, at, false);
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    at[at.size() - 3] = std::string(c.path) + "=" + std::to_string(shortest - c.step_us);
    const DriverResult below = runDriver(d, at, false);
    EXPECT_EQ(below.exitCode, 1) << below.output;
    EXPECT_THAT(below.report.count("prep") ? below.report.at("prep") : "", testing::HasSubstr("FAILED"));
    if (d == Driver::Host) {
      // The failed Prep names the limit it searched.
      // The card's decimals: those of the increment (10 us: 2, 100 us: 1, 1000 us: 0).
      const int decimals = c.step_us == 10 ? 2 : c.step_us == 100 ? 1 : 0;
      char text[160];
      std::snprintf(text, sizeof text, "%s[0] %.*f ms is below the shortest %.*f ms this protocol allows",
                    name.c_str(), decimals, (shortest - c.step_us) * 1e-3, decimals, shortest * 1e-3);
      EXPECT_THAT(below.output, testing::HasSubstr(std::string("prep limit: ") + text));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, KespSearchedLimits, testing::ValuesIn(kSearchedLimits),
                         [](const testing::TestParamInfo<SearchedLimitCase>& i) { return std::string(i.param.name); });

} // namespace

namespace {

using namespace mr_e2e;

// Host sessions that prepare the protocol before their Prep: card edits with phase stabilisation
// (in the order given) whose handlers prepare it in other gradient modes, readout modes, contrasts
// or dimensions, and the protocol update. The session plays what a fresh preparation of the
// protocol it saved plays, in both drivers.
struct SessionCase {
  const char* name;
  std::vector<std::string> args;
};

std::vector<std::string> edits(const char* example, std::vector<std::string> cards) {
  std::vector<std::string> v{"--prot", examplePath(example), "--adapt"};
  for (auto& c : cards) v.insert(v.end(), {"--card", std::move(c)});
  return v;
}

const SessionCase kSessionCases[] = {
    {"PhaseStabilisation3D", edits("3d", {"phase_stab=on"})},
    {"PhaseStabilisation2D", edits("2d_multislice", {"phase_stab=on"})},
    {"PhaseStabilisationThen2D", edits("3d", {"phase_stab=on", "dim=67"})},
    {"PhaseStabilisationMonopolar", edits("3d", {"phase_stab=on", "readout_mode=95"})},
    {"PhaseStabilisationTwoContrasts", edits("3d", {"tr.0=30", "phase_stab=on", "contrasts=2"})},
    {"PhaseStabilisationThenNormalGradients", edits("3d", {"tr.0=20", "phase_stab=on", "grad_mode=152"})},
    {"NormalGradientsThenPhaseStabilisation", edits("3d", {"tr.0=20", "grad_mode=152", "phase_stab=on"})},
    {"PhaseStabilisationNormalThenFastGradients",
     edits("3d", {"tr.0=20", "phase_stab=on", "grad_mode=152", "grad_mode=151"})},
    {"PhaseStabilisationWhisperGradients", edits("3d", {"tr.0=30", "phase_stab=on", "grad_mode=153"})},
    {"PhaseStabilisationFastGSWDGradients", edits("3d", {"tr.0=20", "phase_stab=on", "grad_mode=154"})},
    // The protocol update prepares before the session's Prep: the spoiler after the first region
    // follows the protocol, not the region number an earlier preparation left in its block.
    {"QuickRegionalSaturation",
     {"--prot", examplePath("fat_sat_quick"), "--adapt", "--set", "satList.size=1", "--set", "satList[0].quick=true"}},
    {"RegionalSaturation", {"--prot", examplePath("2d_multislice"), "--adapt", "--set", "satList.size=1"}},
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class KespCardSession : public testing::TestWithParam<SessionCase> {};

TEST_P(KespCardSession, PlaysAsAFreshPreparationOfItsProtocol) {
  expectHostSessionPlaysAsFreshPreparation(GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(Edits, KespCardSession, testing::ValuesIn(kSessionCases),
                         [](const testing::TestParamInfo<SessionCase>& i) { return std::string(i.param.name); });

} // namespace
