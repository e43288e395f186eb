// quendo end to end through both drivers: the default protocol (adapted by the host) and every
// example prepare and run, and the recorded timeline plays what the protocol asks: TE at every
// echo, TR from excitation to excitation (saturations and trigger waits only where due), each
// line/partition pair of the reordering once, the preparing scans with readouts off, and reported
// measurement time and RF energy equal to what was played. Refused protocols fail with their code
// and message, never with a crash.
#include "DriverRun.h"
#include "ExampleRun.h"
#include "TimelineCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace mr_e2e;

constexpr const char* kExcitation = "SRFExcit";

struct Example {
  const char* name;
  long te, tr;            // us
  long lines, partitions; // pairs of the reordering measured once each
  long preparingScans;    // kernel calls with readouts off
  long interruptions;     // excitation gaps longer than TR (saturations or trigger waits between)
  long fatSats, regionalSats;
  long dueEvery; // saturations or trigger waits before every n-th kernel call (0: none)
};

// Lines: 64 of 64 (no partial Fourier); parallel imaging R = 2 over 96 lines keeps the 48 lattice
// lines and the 12 more of the 24-line reference band. Quick fat saturation: once per 16
// partitions, i.e. once per line. Triggered: one wait per 64 kernel calls (8 waits, the first
// before any excitation). Bolus timing: 1 s of preparing scans at TR 5 ms.
const Example kExamples[] = {
    {"default_3d", 2000, 5000, 64, 16, 0, 0, 0, 0, 0},
    {"bolus_timing", 2000, 5000, 64, 16, 200, 0, 0, 0, 0},
    {"quick_fat_sat_rsat", 2000, 5000, 64, 16, 0, 63, 64, 64, 16},
    {"triggered", 2000, 5000, 64, 8, 0, 7, 0, 0, 64},
    {"parallel_imaging", 2000, 5000, 60, 16, 0, 0, 0, 0, 0},
};

using Param = ExampleParam<Example>;

std::vector<Param> allParams() { return exampleParams(kExamples); }

// The excitation centre each readout belongs to (the last one played before it).
std::vector<double> excitationOfEachReadout(const Timeline& tl) { return rfCentreBeforeEachReadout(tl, kExcitation); }

class QuendoExample : public ExampleTest<Example> {};

// Success of the preparation is code 0 (any code below 0x40000000 is success).
TEST_P(QuendoExample, PreparesChecksAndRuns) { expectPreparedCheckedAndRun(result(), "0x00000000"); }

// No RF pulse plays under a gradient an earlier block left running.
TEST_P(QuendoExample, NoPulseUnderAnEarlierBlocksGradient) {
  EXPECT_THAT(checkRfUnderOtherBlocksGradients(result().dump), testing::IsEmpty());
}

TEST_P(QuendoExample, EchoTimeAtEveryEcho) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  EXPECT_EQ(reportNumber(r, "TE[0]"), e.te);
  const auto exc = excitationOfEachReadout(r.timeline);
  ASSERT_EQ(exc.size(), r.timeline.adc.size());
  ASSERT_FALSE(exc.empty());
  for (size_t i = 0; i < exc.size(); ++i) {
    ASSERT_FALSE(std::isnan(exc[i])) << i;
    ASSERT_NEAR(r.timeline.adc[i].echo_us - exc[i], static_cast<double>(e.te), centreColumnTolerance(r.timeline.adc[i]))
        << "readout " << i;
  }
}

// Excitations follow each other by TR; longer gaps only where saturations or trigger waits are
// due, never shorter ones.
TEST_P(QuendoExample, RepetitionTimeFromExcitationToExcitation) {
  const Example& e = GetParam().example;
  long longer = 0;
  ASSERT_NO_FATAL_FAILURE(expectTRAndCountLongerGaps(result(), kExcitation, e.tr, &longer));
  EXPECT_EQ(longer, e.interruptions);
  EXPECT_EQ(static_cast<long>(rfCentres(result().timeline, "CSatFatRF").size()), e.fatSats);
  EXPECT_EQ(static_cast<long>(rfCentres(result().timeline, "RSatRF").size()), e.regionalSats);
}

// The saturations (quick fat saturation and the regional band, once per set of partitions) and
// the trigger waits (once per the kernel calls of a trigger) come exactly before every n-th
// kernel call: those gaps are longer than TR, all others are TR. A fat saturation precedes just
// those excitations. Without either, every gap is TR.
TEST_P(QuendoExample, SaturationsAndTriggerWaitsWhereDue) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  std::vector<double> exc;
  std::vector<bool> satBefore;
  bool pending = false;
  for (const auto& rf : r.timeline.rf) {
    if (rf.id == "CSatFatRF") pending = true;
    if (rf.id != kExcitation) continue;
    exc.push_back(rf.centre_us);
    satBefore.push_back(pending);
    pending = false;
  }
  ASSERT_EQ(exc.size(), static_cast<size_t>(e.lines * e.partitions + e.preparingScans));
  for (size_t i = 1; i < exc.size(); ++i) {
    const bool due = e.dueEvery > 0 && i % static_cast<size_t>(e.dueEvery) == 0;
    const double gap = exc[i] - exc[i - 1];
    if (due) {
      ASSERT_GT(gap, static_cast<double>(e.tr) + 0.5) << "call " << i;
    } else {
      ASSERT_NEAR(gap, static_cast<double>(e.tr), 0.5) << "call " << i;
    }
    if (e.fatSats > 0) {
      ASSERT_EQ(satBefore[i], due) << "call " << i;
    }
  }
  if (e.fatSats > 0) {
    EXPECT_TRUE(satBefore[0]);
  }
}

// Bolus timing measures the k-space centre first, right after the preparing scans, and then moves
// outwards.
TEST(QuendoBolusTiming, CentreFirstAfterThePreparingScans) {
  for (Driver d : {Driver::Host, Driver::Meas}) {
    const DriverResult r = runDriver(d, {"--prot", examplePath("bolus_timing")}, true);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto& adc = r.timeline.adc;
    ASSERT_GT(adc.size(), 201u);
    for (size_t i = 0; i < 200; ++i) ASSERT_FALSE(adc[i].enabled) << i;
    EXPECT_TRUE(adc[200].enabled);
    EXPECT_EQ(adc[200].line, 32);
    EXPECT_EQ(adc[200].par, 8);
    // Lines leave the centre step by step: never further than one from the ones before.
    long furthest = 0;
    for (size_t i = 200; i < adc.size(); ++i) {
      const long dist = std::labs(adc[i].line - 32);
      ASSERT_LE(dist, furthest + 1) << i;
      furthest = std::max(furthest, dist);
    }
  }
}

// The bolus protocol's 1 s of preparing scans lasts 1 s, rounded up to whole calls, however long a
// call is: S x TR for a segmented call, TR for a segmented call with its inversion. Each preparing
// call reads its S lines with readouts off.
TEST(QuendoBolusTiming, PreparingScansLastThePreparingTimeWithSegments) {
  struct Row {
    long segments;
    std::vector<std::string> extra;
    long disabledReadouts;
  };
  const Row rows[] = {
      {1, {}, 200},  // 200 calls of 5 ms
      {4, {}, 200},  // 50 calls of 20 ms
      {7, {}, 203},  // 29 calls of 35 ms
      {4, {"preparationPulses.inversion=2", "tr[0]=600000", "ti[0]=300000"}, 8}, // 2 calls of 600 ms
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"--prot", examplePath("bolus_timing"), "--set",
                                     "fastImaging.segments=" + std::to_string(row.segments)};
    for (const std::string& e : row.extra) args.insert(args.end(), {"--set", e});
    for (Driver d : {Driver::Host, Driver::Meas}) {
      SCOPED_TRACE(row.segments);
      const DriverResult r = runDriver(d, args, true);
      ASSERT_EQ(r.exitCode, 0) << r.output;
      EXPECT_EQ(r.report.at("timeline findings"), "none");
      EXPECT_EQ(reportNumber(r, "timeline readouts disabled"), static_cast<double>(row.disabledReadouts));
      EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time"));
      const double energy = reportNumber(r, "timeline RF energy");
      EXPECT_NEAR(reportNumber(r, "RF energy"), energy, 1e-6 * energy);
    }
  }
}

// Two measurements, 100 ms apart: the total time, the RF energy and the RF block information (the
// host's RF-exposure list) add up to what plays. The bolus protocol plays its preparing calls in
// every concatenation of every measurement, a segmented call lasting S x TR, a shot with its
// inversion TR and one inversion; in 2D the measurement time is the first measurement's imaging, so
// it leaves out the preparing calls as they play. A segmented call plays its saturations inside its
// TRs.
TEST(QuendoRFBlocks, TwoMeasurementsListWhatPlays) {
  const std::vector<std::string> inversion = {"preparationPulses.inversion=1", "tr[0]=600000", "ti[0]=300000"};
  struct Row {
    const char* name;
    const char* example;
    bool twoD, inverted;
    std::vector<std::string> sets;
    long blocks; // per measurement its preparing calls (bolus) and its imaging, and the delay
  };
  const Row rows[] = {
      {"bolus, 2D, 4 segments", "bolus_timing", true, false, {"kSpace.dimension=2", "fastImaging.segments=4"}, 5},
      {"bolus, 2D, 4 segments, inversion, 3 slices in 3 concatenations",
       "bolus_timing",
       true,
       true,
       {"kSpace.dimension=2", "fastImaging.segments=4", "sliceSeries.size=3", "concatenations=3"},
       5},
      {"bolus, 3D, 4 segments, inversion", "bolus_timing", false, true, {"fastImaging.segments=4"}, 5},
      {"saturations, 4 segments", "quick_fat_sat_rsat", false, false, {"fastImaging.segments=4", "tr[0]=6760"}, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> sets = row.sets;
    if (row.inverted) sets.insert(sets.end(), inversion.begin(), inversion.end());
    for (Driver d : {Driver::Host, Driver::Meas}) {
      SCOPED_TRACE(d == Driver::Host ? "host" : "measurement");
      expectTwoMeasurementsAsPlayed(d, examplePath(row.example), row.blocks, sets,
                                    [&row](const DriverResult& r, const RFBlockSums& blocks) {
                                      if (!row.twoD || blocks.durations_s.size() < 2) return;
                                      const double time = reportNumber(r, "measurement time");
                                      const double played = reportNumber(r, "timeline played time");
                                      EXPECT_NEAR(time, blocks.durations_s[1] * 1e6, 1e-3);
                                      EXPECT_NEAR(time + blocks.durations_s[0] * 1e6, (played - 100000.0) / 2.0, 1e-3);
                                    });
    }
  }
}

// Segmented inversion recovery: a call plays one whole shot, so the inversion before each shot
// repeats every TR, the measurement lasts TR x shots and the reported time is what played; the
// shot's last kernel ends before the next inversion pulse. Both drivers, several segment counts.
TEST(QuendoSegmentedInversion, OneShotPerTR) {
  const long tr = 600000;
  for (long segments : {4L, 8L}) {
    for (Driver d : {Driver::Host, Driver::Meas}) {
      const DriverResult r = runDriver(
          d, {"--set", "preparationPulses.inversion=2", "--set", "fastImaging.segments=" + std::to_string(segments), "--set",
              "kSpace.dimension=2", "--set", "TOM=1", "--set", "tr[0]=" + std::to_string(tr), "--set", "ti[0]=300000"},
          true);
      ASSERT_EQ(r.exitCode, 0) << r.output;
      EXPECT_EQ(r.report.at("timeline findings"), "none") << segments;
      std::vector<double> inversions;
      long excitations = 0;
      for (const auto& rf : r.timeline.rf) {
        if (rf.role == "inversion") inversions.push_back(rf.centre_us);
        excitations += rf.id == kExcitation ? 1 : 0;
      }
      ASSERT_GT(inversions.size(), 1u);
      EXPECT_EQ(static_cast<long>(inversions.size()) * segments, excitations) << segments;
      for (size_t i = 1; i < inversions.size(); ++i)
        ASSERT_NEAR(inversions[i] - inversions[i - 1], static_cast<double>(tr), 0.5) << segments << " " << i;
      EXPECT_EQ(reportNumber(r, "measurement time"), static_cast<double>(tr) * static_cast<double>(inversions.size()));
      expectReportedAsPlayed(r);
    }
  }
}

// Every line/partition pair of the reordering is measured once; preparing scans play with their
// readouts off.
TEST_P(QuendoExample, ReadoutsAsTheReorderingHoldsThem) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  long disabled = 0;
  std::map<std::pair<long, long>, long> count;
  for (const auto& a : r.timeline.adc) {
    if (!a.enabled) {
      ++disabled;
      continue;
    }
    ++count[{a.line, a.par}];
  }
  EXPECT_EQ(disabled, e.preparingScans);
  EXPECT_EQ(static_cast<long>(count.size()), e.lines * e.partitions);
  for (const auto& [key, n] : count) ASSERT_EQ(n, 1) << "line " << key.first << " partition " << key.second;
  EXPECT_EQ(reportNumber(r, "relevant readouts"), static_cast<double>(e.lines * e.partitions));
  EXPECT_EQ(reportNumber(r, "timeline readouts"), static_cast<double>(e.lines * e.partitions));
}

TEST_P(QuendoExample, ReportedTimeAndEnergyAreWhatPlayed) { expectReportedAsPlayed(result()); }

INSTANTIATE_TEST_SUITE_P(Examples, QuendoExample, testing::ValuesIn(allParams()), exampleParamName<Example>);

// Two measurements with a delay between them: the total time, the RF energy and the RF block
// information (the host's RF-exposure list) all add up to what the run plays.
class QuendoTwoMeasurements : public testing::TestWithParam<Param> {};

TEST_P(QuendoTwoMeasurements, TotalsAndRFBlocksAreWhatPlayed) {
  // Per measurement its imaging (and preparing scans), and the delay block between them.
  expectTwoMeasurementsAsPlayed(GetParam().driver, examplePath(GetParam().example.name),
                                GetParam().example.preparingScans > 0 ? 5 : 3);
}

INSTANTIATE_TEST_SUITE_P(Examples, QuendoTwoMeasurements, testing::ValuesIn(allParams()), exampleParamName<Example>);

// The default protocol asks for minimum TE and TR (TOM 8): the host adapts it in the
// protocol-update context and then prepares it normally; the measurement side gets the adapted
// times and plays them.
TEST(QuendoDefault, AdaptedByTheHostAndMeasured) {
  AdaptedDefault d;
  ASSERT_NO_FATAL_FAILURE(runAdaptedDefault("0x00000000", true, &d));
  ASSERT_LT(d.te, 5000.0);
  ASSERT_LT(d.tr, 20000.0);
  for (const DriverResult* r : {&d.host, &d.meas}) {
    expectFindingsNoneAndReportAsPlayed(*r, 1e-6);
    ASSERT_EQ(rfCentres(r->timeline, kExcitation).size(), r->timeline.adc.size());
    // The minimum TR plays between every two excitations.
    ASSERT_NO_FATAL_FAILURE(expectTEAndTRPlayed(*r, kExcitation, d.te, d.tr));
  }
  EXPECT_EQ(reportNumber(d.meas, "measurement time"), reportNumber(d.host, "measurement time"));
  EXPECT_EQ(reportNumber(d.meas, "RF energy"), reportNumber(d.host, "RF energy"));
}

class QuendoRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(QuendoRefusal, FailsWithItsCodeAndMessage) { expectRefusedByPreparation(GetParam()); }

const std::string kDefault3d = examplePath("default_3d");

const Refusal kRefusals[] = {
    {"TeTrNotMinimum", {}, "0xEE14000D (general sequence error) FAILED", "result: FAILED (prep)"},
    {"ReferenceLinesSharedOverAverages", {"--prot", kDefault3d, "--set", "PAT.RefScanMode=16"},
     "0xE8240015 (invalid numeric case or failed loop operation) FAILED", "tPAT share dimensions PHS and AVE are not supported"},
    {"ReferenceLinesSharedOverPhases", {"--prot", kDefault3d, "--set", "PAT.RefScanMode=64"},
     "0xE8240015 (invalid numeric case or failed loop operation) FAILED", "m_RunLoop.prep() FAILED"},
    {"FatSaturationIn2D", {"--prot", kDefault3d, "--set", "kSpace.dimension=2", "--set", "preparationPulses.fatSuppression=1"},
     "0xEE14000D (general sequence error) FAILED", "cMekano::prepare Error from No fat saturation for 2D imaging."},
    {"BolusWithQuickSaturation", {"--prot", kDefault3d, "--set", "kSpace.bolus=true", "--set", "preparationPulses.fatSuppression=1"},
     "0xEE14000D (general sequence error) FAILED", "No Hesk-Bolus with QuickSat"},
    {"BandwidthOf1590", {"--prot", kDefault3d, "--set", "rxSpec.bandWidthPerPixel[0]=1590"},
     "0xEE14000D (general sequence error) FAILED", "BW higher than 1590 is only available with Ultra-Fast TE/TR mode;"},
    {"AdjustmentToleranceNotMaximum", {"--prot", kDefault3d, "--set", "adjustment.withTolerance=1"},
     "0xEE14000D (general sequence error) FAILED", "Adjustment tolerance has to be MAXIMUM"},
    // An elliptical table cannot be walked segment by segment: refused, never played off the table.
    {"SegmentedBolusElliptical",
     {"--prot", kDefault3d, "--set", "kSpace.bolus=true", "--set", "fastImaging.segments=2", "--set",
      "kSpace.ellipticalScanning=true"},
     "0xEE14000D (general sequence error) FAILED", "kernel calls do not play the"},
    {"InversionWithoutSegments", {"--prot", kDefault3d, "--set", "preparationPulses.inversion=2"},
     "0xEE14000D (general sequence error) FAILED", "No inversion without segmentation."},
};

INSTANTIATE_TEST_SUITE_P(Protocols, QuendoRefusal, testing::ValuesIn(kRefusals), refusalName);

} // namespace
