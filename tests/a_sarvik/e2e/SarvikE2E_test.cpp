// sarvik end to end through both drivers: the default protocol (adapted by the host) and every
// example prepare and run, and the recorded timeline plays what the protocol asks: TE at every
// echo of each contrast (in/opposed phase where asked), TR from excitation to excitation (longer
// only where the saturation blocks are due), each line/partition pair once (radial shots as the
// reordering orders them), the quick fat saturation's dummy kernels with readouts off and the
// readouts on again after them, and reported measurement time and RF energy equal to what was
// played. Refused protocols fail with their code and message.
#include "DriverRun.h"
#include "ExampleRun.h"
#include "TimelineCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace mr_e2e;

constexpr const char* kExcitation = "SRFExcit";
constexpr const char* kFatSat = "CSatFatRF";
constexpr const char* kSpir = "OptfsFatRF";
// Fat/water in-phase period at the simulated 1.494 T (whole 10 us) and the opposed-phase time.
constexpr long kInPhase = 4760;
constexpr long kOpposed = 2380;

struct Example {
  const char* name;
  long contrasts;
  long te[2]; // us
  long tr;    // us
  long disabled;      // readouts played off: preparing scans and dummy kernels
  long fatSats;       // fat saturations played
  long dummiesPerSat; // dummy kernels after each fat saturation
  long dueEvery;      // saturation blocks before every n-th imaging call (0: none)
  bool radial;
  long spirs; // SPIR inversions played
};

// 64 lines x 16 partitions without partial Fourier. Quick fat saturation: once per 16 partitions;
// centric order adds 2 dummy kernels after each. Radial (acceleration factor 2 with quick fat
// saturation): shots of 64 lines, 4 dummy kernels after each saturation, one shot of preparing
// scans first (64 calls, saturated once). SPIR: the loop's fat inversion once per 16 partitions.
const Example kExamples[] = {
    {"linear", 1, {2500, 0}, 6000, 0, 0, 0, 0, false, 0},
    {"centric", 1, {2500, 0}, 6000, 128, 64, 2, 16, false, 0},
    {"quick_fat_sat", 1, {2500, 0}, 6000, 0, 64, 0, 16, false, 0},
    {"radial", 1, {2500, 0}, 6000, 132, 17, 4, 64, true, 0},
    {"spir", 1, {2500, 0}, 6000, 0, 0, 0, 16, false, 64},
    {"dixon", 2, {kOpposed, kInPhase}, 8000, 0, 0, 0, 0, false, 0},
    {"in_opposed_phase", 2, {kOpposed, kInPhase}, 8000, 0, 0, 0, 0, false, 0},
};

using Param = ExampleParam<Example>;

std::vector<Param> allParams() { return exampleParams(kExamples); }

class SarvikExample : public ExampleTest<Example> {};

TEST_P(SarvikExample, PreparesChecksAndRuns) { expectPreparedCheckedAndRun(result(), "0x28140001 (internal success)"); }

// Each contrast's echo lies at its TE after the excitation it belongs to.
TEST_P(SarvikExample, EchoTimeOfEachContrast) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  const auto exc = rfCentreBeforeEachReadout(r.timeline, kExcitation);
  ASSERT_EQ(exc.size(), r.timeline.adc.size());
  ASSERT_FALSE(exc.empty());
  std::vector<long> perEcho(2, 0);
  for (size_t i = 0; i < exc.size(); ++i) {
    const auto& a = r.timeline.adc[i];
    ASSERT_LT(a.echo, e.contrasts) << i;
    ++perEcho[static_cast<size_t>(a.echo)];
    ASSERT_NEAR(a.echo_us - exc[i], static_cast<double>(e.te[a.echo]), centreColumnTolerance(a)) << "readout " << i;
  }
  for (long c = 0; c < e.contrasts; ++c) EXPECT_EQ(perEcho[static_cast<size_t>(c)], perEcho[0]);
  if (e.contrasts == 2) {
    // Opposed phase first, in phase second.
    EXPECT_EQ(e.te[0] % kInPhase, kOpposed);
    EXPECT_EQ(e.te[1] % kInPhase, 0);
  }
}

// Excitations follow each other by TR; only where the saturation blocks are due is the gap
// longer, by the blocks played.
TEST_P(SarvikExample, RepetitionTimeFromExcitationToExcitation) {
  const Example& e = GetParam().example;
  long longer = 0;
  ASSERT_NO_FATAL_FAILURE(expectTRAndCountLongerGaps(result(), kExcitation, e.tr, &longer));
  EXPECT_EQ(static_cast<long>(rfCentres(result().timeline, kFatSat).size()), e.fatSats);
  EXPECT_EQ(static_cast<long>(rfCentres(result().timeline, kSpir).size()), e.spirs);
  // The first saturation comes before the first excitation.
  const long sats = e.fatSats + e.spirs;
  EXPECT_EQ(longer, sats > 0 ? sats - 1 : 0);
}

// Every line/partition pair of the reordering is measured once; radial shots run from the centre
// outwards, each shot at the angles after the previous one's.
TEST_P(SarvikExample, ReadoutsAsTheReorderingHoldsThem) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  long disabled = 0;
  std::map<std::pair<long, long>, long> count;
  std::vector<const AdcEvent*> imaging;
  for (const auto& a : r.timeline.adc) {
    if (!a.enabled) {
      ++disabled;
      continue;
    }
    if (a.echo == 0) imaging.push_back(&a);
    ++count[{a.line, a.par}];
  }
  EXPECT_EQ(disabled, e.disabled);
  EXPECT_EQ(static_cast<long>(count.size()), 64 * 16);
  for (const auto& [key, n] : count) ASSERT_EQ(n, e.contrasts) << "line " << key.first << " partition " << key.second;
  EXPECT_EQ(reportNumber(r, "relevant readouts"), static_cast<double>(64 * 16 * e.contrasts));
  if (!e.radial) return;
  const auto angle = [](const AdcEvent* a) {
    return std::atan2((a->par - 8) / 8.0, (a->line - 32) / 32.0);
  };
  const auto radius = [](const AdcEvent* a) { return std::hypot((a->par - 8) / 8.0, (a->line - 32) / 32.0); };
  const size_t shot = static_cast<size_t>(e.dueEvery);
  ASSERT_EQ(imaging.size() % shot, 0u);
  double previousMax = -10.0;
  for (size_t s = 0; s < imaging.size(); s += shot) {
    double lo = 10.0, hi = -10.0;
    for (size_t i = s; i < s + shot; ++i) {
      if (i > s) {
        ASSERT_GE(radius(imaging[i]) + 1e-12, radius(imaging[i - 1])) << "shot " << s / shot << " line " << i;
      }
      if (radius(imaging[i]) < 1e-12) continue; // the centre has no angle
      lo = std::min(lo, angle(imaging[i]));
      hi = std::max(hi, angle(imaging[i]));
    }
    ASSERT_GE(lo + 1e-12, previousMax) << "shot " << s / shot;
    previousMax = hi;
  }
}

// After each fat saturation the dummy kernels play with readouts off, and the next imaging kernel
// reads again.
TEST_P(SarvikExample, DummyKernelsPlayWithReadoutsOff) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  std::vector<double> sats;
  for (const auto& rf : r.timeline.rf)
    if (rf.id == kFatSat) sats.push_back(rf.centre_us);
  const auto& adc = r.timeline.adc;
  const auto firstEnabled = std::find_if(adc.begin(), adc.end(), [](const auto& a) { return a.enabled; });
  ASSERT_NE(firstEnabled, adc.end());
  long checked = 0;
  for (double t : sats) {
    auto it = std::find_if(adc.begin(), adc.end(), [t](const auto& a) { return a.echo_us > t; });
    ASSERT_NE(it, adc.end());
    if (it + e.dummiesPerSat < firstEnabled) continue; // a saturation within the preparing scans
    for (long d = 0; d < e.dummiesPerSat; ++d, ++it) {
      ASSERT_NE(it, adc.end());
      ASSERT_FALSE(it->enabled) << "dummy " << d << " after the saturation at " << t;
    }
    ASSERT_NE(it, adc.end());
    ASSERT_TRUE(it->enabled) << "imaging kernel after the saturation at " << t;
    ++checked;
  }
  EXPECT_EQ(checked, e.fatSats - (e.radial ? 1 : 0));
}

TEST_P(SarvikExample, ReportedTimeAndEnergyAreWhatPlayed) { expectReportedAsPlayed(result()); }

// No RF pulse plays under a gradient an earlier block left running.
TEST_P(SarvikExample, NoPulseUnderAnEarlierBlocksGradient) {
  EXPECT_THAT(checkRfUnderOtherBlocksGradients(result().dump), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Examples, SarvikExample, testing::ValuesIn(allParams()), exampleParamName<Example>);

// Two measurements with a delay between them: the total time, the RF energy and the RF block
// information (one block per measurement and the pause) add up to what the run plays.
class SarvikTwoMeasurements : public testing::TestWithParam<Param> {};

TEST_P(SarvikTwoMeasurements, TotalsAndRFBlocksAreWhatPlayed) {
  // One block per measurement and the pause between them.
  expectTwoMeasurementsAsPlayed(GetParam().driver, examplePath(GetParam().example.name), 3);
}

// Dixon takes one measurement only (refused below); the other examples run twice.
std::vector<Param> repeatableParams() {
  std::vector<Param> v;
  for (const Param& p : allParams())
    if (std::string(p.example.name) != "dixon") v.push_back(p);
  return v;
}

INSTANTIATE_TEST_SUITE_P(Examples, SarvikTwoMeasurements, testing::ValuesIn(repeatableParams()), exampleParamName<Example>);

// The default protocol asks for minimum TE (TOM 2): the host adapts it in the protocol-update
// context and then prepares it normally; the measurement side gets the adapted TE and plays it.
TEST(SarvikDefault, AdaptedByTheHostAndMeasured) {
  AdaptedDefault d;
  ASSERT_NO_FATAL_FAILURE(runAdaptedDefault("0x28140001 (internal success)", false, &d));
  ASSERT_LT(d.te, 5000.0);
  for (const DriverResult* r : {&d.host, &d.meas}) {
    expectFindingsNoneAndReportAsPlayed(*r, 1e-6 * reportNumber(*r, "RF energy"));
    ASSERT_NO_FATAL_FAILURE(expectTEAndTRPlayed(*r, kExcitation, d.te, d.tr));
  }
  EXPECT_EQ(reportNumber(d.meas, "measurement time"), reportNumber(d.host, "measurement time"));
}

// The default protocol without parallel imaging plays the order it asks for: with quick fat
// saturation and centric order two dummy kernels follow each saturation and no preparing shot
// runs first (radial order would add four and a shot of preparing scans).
TEST(SarvikDefault, PlaysTheReorderingItAsks) {
  const DriverResult r = runDriver(
      Driver::Host, {"--set", "preparationPulses.fatSuppression=8", "--set", "kSpace.reordering=2", "--adapt"}, true);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  long sats = 0, disabled = 0;
  for (const auto& rf : r.timeline.rf) sats += rf.id == kFatSat ? 1 : 0;
  for (const auto& a : r.timeline.adc) disabled += a.enabled ? 0 : 1;
  ASSERT_GT(sats, 0);
  EXPECT_EQ(disabled, 2 * sats);
}

// SPIR: before every 16 partitions the loop plays a fat-selective inversion (180 degrees at the
// fat frequency) with its spoiler, then waits so that the fat passes zero at the first excitation
// after it: fat recovers from -Mz through a train of n excitations with flip angle a every TR to
// zero at TI = T1 ln(1 + q), q = (1 - (c Er)^(n-1)) (1 - Er) c / (1 - c Er), c = cos a,
// Er = exp(-TR/T1), fat T1 290 ms. Reported time and energy include the inversions.
TEST(SarvikSpir, FatInversionAtTheNullingTimeBeforeEachSaturationInterval) {
  for (Driver d : {Driver::Host, Driver::Meas}) {
    const DriverResult r = runDriver(d, {"--prot", examplePath("spir")}, true);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto& tl = r.timeline;
    std::vector<const RfEvent*> spirs, fatSats;
    const RfEvent* firstExcitation = nullptr;
    for (const auto& rf : tl.rf) {
      if (rf.id == kSpir) spirs.push_back(&rf);
      if (rf.id == kExcitation && firstExcitation == nullptr) firstExcitation = &rf;
    }
    ASSERT_EQ(spirs.size(), 64u);
    ASSERT_NE(firstExcitation, nullptr);
    const double flip = firstExcitation->flip_deg;
    const double T1 = 290.0, TR = 6.0, n = 16.0;
    const double c = std::cos(flip * 3.141592654 / 180.0), Er = std::exp(-TR / T1);
    const double q = (1.0 - std::pow(c * Er, n - 1.0)) * (1.0 - Er) * c / (1.0 - c * Er);
    const double TI_us = 1000.0 * T1 * std::log(1.0 + q);
    for (const RfEvent* p : spirs) {
      ASSERT_EQ(p->role, "inversion");
      ASSERT_DOUBLE_EQ(p->flip_deg, 180.0);
      // The fat line lies 3.3 ppm below water.
      ASSERT_LT(p->freq_Hz, -150.0);
      ASSERT_GT(p->freq_Hz, -250.0);
      // The next pulse is the excitation of the saturation interval, TI after the inversion
      // (within the inversion pulse's own length and a kernel's time to its excitation).
      const auto next = std::find_if(tl.rf.begin(), tl.rf.end(), [p](const RfEvent& q2) { return q2.start_us > p->start_us; });
      ASSERT_NE(next, tl.rf.end());
      ASSERT_EQ(next->id, kExcitation);
      ASSERT_NEAR(next->centre_us - p->centre_us, TI_us, p->dur_us);
      // Its spoiler plays on read and phase after the pulse, within the block.
      long spoilers = 0;
      for (const auto& g : tl.grad)
        if (g.block == p->block && g.start_us >= p->start_us + p->dur_us - 1e-6) ++spoilers;
      ASSERT_GE(spoilers, 2);
    }
    expectReportedAsPlayed(r);
    EXPECT_EQ(r.report.at("timeline findings"), "none");
  }
}

// Water excitation: the binomial sub-pulses (1-2-1 for code 2, 1-1 for the fast code 16) lie the
// opposed-phase time apart, so fat turns by 180 degrees between them; their angles add up to the
// flip angle set and the echo lies TE after the train's centre. (A 30 mm slab: the 500 us
// sub-pulses of a thin slab need more slice gradient than the system has.)
TEST(SarvikWaterExcitation, SubPulsesTheOpposedPhaseTimeApart) {
  struct Row {
    long code;
    std::vector<double> weights;
  };
  const Row rows[] = {{2, {1, 2, 1}}, {16, {1, 1}}};
  for (const Row& row : rows) {
    for (Driver d : {Driver::Host, Driver::Meas}) {
      SCOPED_TRACE("code " + std::to_string(row.code) + (d == Driver::Host ? " host" : " meas"));
      const DriverResult r = runDriver(d,
                                       {"--prot", examplePath("linear"), "--set",
                                        "preparationPulses.fatSuppression=" + std::to_string(row.code), "--set",
                                        "sliceSeries[0].thickness=30", "--set", "TOM=2", "--set", "flipAngle=12",
                                        "--adapt"},
                                       true);
      ASSERT_EQ(r.exitCode, 0) << r.output;
      EXPECT_EQ(r.report.at("timeline findings"), "none");
      const size_t n = row.weights.size();
      std::vector<const RfEvent*> pulses;
      for (const auto& rf : r.timeline.rf)
        if (rf.role == "excitation") pulses.push_back(&rf);
      ASSERT_EQ(pulses.size(), n * r.timeline.adc.size());
      const double te = reportNumber(r, "TE[0]");
      double sumW = 0;
      for (double w : row.weights) sumW += w;
      for (size_t k = 0; k < r.timeline.adc.size(); ++k) {
        double centre = 0, flip = 0;
        for (size_t i = 0; i < n; ++i) {
          const RfEvent& p = *pulses[k * n + i];
          if (i > 0) {
            ASSERT_DOUBLE_EQ(p.centre_us - pulses[k * n + i - 1]->centre_us, kOpposed) << "kernel " << k;
          }
          ASSERT_NEAR(p.flip_deg, 12.0 * row.weights[i] / sumW, 1e-9) << "kernel " << k;
          centre += p.centre_us / static_cast<double>(n);
          flip += p.flip_deg;
        }
        ASSERT_NEAR(flip, 12.0, 1e-9);
        ASSERT_NEAR(r.timeline.adc[k].echo_us - centre, te, centreColumnTolerance(r.timeline.adc[k])) << "kernel " << k;
      }
      EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time"));
    }
  }
}

// The protocol update leaves a protocol that prepares or says why it cannot: with in- or
// opposed-phase echo times a TR below what the loop needs is raised (the echo time stays), and an
// echo time off the phase is refused with the next one that fits.
TEST(SarvikAdapt, PhaseTimedEchoesPrepareAfterTheUpdateOrSayWhy) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    bool prepares;
    const char* message;
  };
  const Row rows[] = {
      {"radial opposed phase", {"--prot", examplePath("radial"), "--set", "TOM=64", "--set", "te[0]=2380", "--set", "tr[0]=3000"}, true, ""},
      {"centric opposed phase", {"--prot", examplePath("centric"), "--set", "TOM=64", "--set", "te[0]=2380", "--set", "tr[0]=3000"}, true, ""},
      {"linear in phase", {"--prot", examplePath("linear"), "--set", "TOM=32", "--set", "te[0]=4760", "--set", "tr[0]=3000"}, true, ""},
      {"echo not opposed", {"--prot", examplePath("centric"), "--set", "TOM=64"}, false,
       "Quendo::prepare: TE[0] 2500 us is not an opposed-phase echo time (next opposed phase: 7140 us)"},
      {"echo not in phase", {"--prot", examplePath("linear"), "--set", "TOM=32"}, false,
       "Quendo::prepare: TE[0] 2500 us is not an in-phase echo time (next in phase: 4760 us)"},
  };
  for (const Row& row : rows) {
    for (Driver d : {Driver::Host, Driver::Meas}) {
      std::vector<std::string> args = row.args;
      args.push_back("--adapt");
      const DriverResult r = runDriver(d, args, row.prepares);
      if (!row.prepares) {
        EXPECT_NE(r.exitCode, 0) << row.name;
        EXPECT_EQ(r.report.at("adapt"), "0xEE14000D (general sequence error) FAILED") << row.name;
        EXPECT_THAT(r.output, testing::HasSubstr(row.message)) << row.name;
        continue;
      }
      ASSERT_EQ(r.exitCode, 0) << row.name << "\n" << r.output;
      EXPECT_GT(reportNumber(r, "TR"), 3000.0) << row.name;
      EXPECT_EQ(r.report.at("timeline findings"), "none") << row.name;
      EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time")) << row.name;
    }
  }
}

// Protocols that play without findings and report what played, through both drivers: quick fat
// saturation at the shortest TR (the kernel's last ramps run past its end and the saturation pulse
// waits for them), and the bolus-timed order without fat saturation (it prepares).
TEST(SarvikPlays, WithoutFindingsAndReportedAsPlayed) {
  const std::vector<std::string> rows[] = {
      {"--prot", examplePath("quick_fat_sat"), "--set", "tr[0]=5640"},
      {"--prot", examplePath("linear"), "--set", "kSpace.bolus=true"},
  };
  for (const auto& args : rows) {
    for (Driver d : {Driver::Host, Driver::Meas}) {
      const DriverResult r = runDriver(d, args, true);
      ASSERT_EQ(r.exitCode, 0) << r.output;
      EXPECT_EQ(r.report.at("timeline findings"), "none") << args[1];
      EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time")) << args[1];
    }
  }
}

// The card's quick fat saturation with separate reference scans, in either order: the host
// session reports what it plays, and both drivers play the protocol it saved as the session did.
TEST(SarvikCardSession, QuickFatSaturationWithSeparateReferenceScansPlaysAsReported) {
  for (const auto& cards : {std::vector<std::string>{"fat_sat=36", "pat_ref_scan_mode=5045"},
                            std::vector<std::string>{"pat_ref_scan_mode=5045", "fat_sat=36"}}) {
    SCOPED_TRACE(cards[0]);
    std::vector<std::string> args{"--prot", examplePath("parallel_imaging"), "--adapt"};
    for (const std::string& c : cards) args.insert(args.end(), {"--card", c});
    expectHostSessionPlaysAsFreshPreparation(args);
  }
}

// What the user sets plays: the bandwidth (dwell x columns), and slice partial Fourier (fewer
// partitions, each pair still once, reported time equal to what played).
TEST(SarvikUserSettings, BandwidthAndPartialFourierPlayAsSet) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    double bandwidth;
    long partitions;
  };
  const std::string lin = examplePath("linear");
  const Row rows[] = {
      {"bandwidth 260", {"--prot", lin, "--set", "rxSpec.bandWidthPerPixel[0]=260", "--set", "te[0]=4000", "--set", "tr[0]=9000"}, 260.0, 16},
      {"bandwidth 790", {"--prot", lin, "--set", "rxSpec.bandWidthPerPixel[0]=790"}, 790.0, 16},
      {"slice partial Fourier", {"--prot", lin, "--set", "kSpace.slicePartialFourierFactor=4"}, 490.0, -1},
  };
  for (const Row& row : rows) {
    for (Driver d : {Driver::Host, Driver::Meas}) {
      const DriverResult r = runDriver(d, row.args, true);
      ASSERT_EQ(r.exitCode, 0) << row.name << "\n" << r.output;
      EXPECT_EQ(r.report.at("timeline findings"), "none") << row.name;
      std::map<std::pair<long, long>, long> count;
      std::map<long, long> partitions;
      for (const auto& a : r.timeline.adc) {
        ASSERT_TRUE(a.enabled);
        // 128 columns read over the whole echo (an asymmetric echo samples fewer of them).
        ASSERT_NEAR(1e9 / (128.0 * static_cast<double>(a.dwell_ns)), row.bandwidth,
                    0.01 * row.bandwidth)
            << row.name;
        ++count[{a.line, a.par}];
        ++partitions[a.par];
      }
      for (const auto& [key, n] : count) ASSERT_EQ(n, 1) << row.name;
      if (row.partitions > 0) {
        EXPECT_EQ(static_cast<long>(partitions.size()), row.partitions) << row.name;
      } else {
        EXPECT_LT(static_cast<long>(partitions.size()), 16) << row.name;
        EXPECT_GE(static_cast<long>(partitions.size()), 9) << row.name;
      }
      EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time")) << row.name;
    }
  }
}

class SarvikRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(SarvikRefusal, FailsWithItsCodeAndMessage) { expectRefusedByPreparation(GetParam()); }

const std::string kDixon = examplePath("dixon");
const std::string kLinear = examplePath("linear");
const std::string kPhases = examplePath("in_opposed_phase");
constexpr const char* kGeneral = "0xEE14000D (general sequence error) FAILED";

const Refusal kRefusals[] = {
    {"TENotMinimum", {}, kGeneral, "result: FAILED (prep)"},
    {"DixonWithoutPhaseTimes", {"--prot", kDixon, "--set", "TOM=1"}, kGeneral,
     "Quendo::prepare Error from Dixon requires in-/out-of-phase echo times."},
    {"DixonWithOneContrast", {"--prot", kDixon, "--set", "contrasts=1"}, kGeneral,
     "Quendo::prepare Error from Dixon requires two contrasts."},
    {"DixonBipolar", {"--prot", kDixon, "--set", "readOutMode=2"}, kGeneral,
     "Quendo::prepare Error from Dixon requires readout mode monopolar."},
    {"DixonTuneUpShim", {"--prot", kDixon, "--set", "adjustment.shimMode=1"}, kGeneral,
     "Quendo::prepare Error from Dixon requires standard shim."},
    {"DixonEchoSpacing", {"--prot", kDixon, "--set", "te[1]=7140", "--set", "tr[0]=14000"}, kGeneral,
     "Quendo::prepare Error from Invalid echo times for Dixon."},
    {"DixonTwoMeasurements", {"--prot", kDixon, "--set", "repetitions=1"}, kGeneral,
     "Quendo::prepare Error from Dixon does not support multiple measurements."},
    {"DixonEchoesNotFound", {"--prot", kDixon, "--set", "te[0]=7140", "--set", "te[1]=9520", "--set", "tr[0]=14000"}, kGeneral,
     "result: FAILED (prep)"},
    {"InPhaseEchoNotInPhase", {"--prot", kLinear, "--set", "TOM=32"}, kGeneral, "result: FAILED (prep)"},
    {"OpposedPhaseEchoNotOpposed", {"--prot", kPhases, "--set", "te[0]=2500"}, kGeneral, "result: FAILED (prep)"},
    {"UndefinedTOM", {"--prot", kLinear, "--set", "TOM=4"}, kGeneral, "Quendo::prepare: Undefined TOM mode = 4"},
    {"T1MapWithTwoContrasts", {"--prot", kPhases, "--set", "parametricMapping=2"}, kGeneral,
     "Quendo::prepare Error from No T1 map with more than one contrast is allowed."},
    {"FatSaturationIn2D",
     {"--prot", kLinear, "--set", "kSpace.dimension=2", "--set", "preparationPulses.fatSuppression=8"}, kGeneral,
     "Quendo::prepare Error from No fat saturation for 2D imaging."},
    {"InversionWithoutSegments", {"--prot", kLinear, "--set", "preparationPulses.inversion=2"}, kGeneral,
     "Quendo::prepare Error from No inversion without segmentation."},
    {"SegmentedVolume", {"--prot", kLinear, "--set", "fastImaging.segments=2"}, kGeneral,
     "No segmentation for LURENA imaging."},
    {"BolusWithQuickSaturation",
     {"--prot", kLinear, "--set", "kSpace.bolus=true", "--set", "preparationPulses.fatSuppression=8"}, kGeneral,
     "No Hesk-Bolus with QuickSat"},
};

INSTANTIATE_TEST_SUITE_P(Protocols, SarvikRefusal, testing::ValuesIn(kRefusals), refusalName);

} // namespace
