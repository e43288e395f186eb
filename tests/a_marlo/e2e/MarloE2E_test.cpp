// marlo end to end through both drivers: the default protocol (TE adapted by the host) and the
// example protocols prepare, check and run, and the recorded timeline plays what was reported:
// the measurement time and RF energy, one excitation per echo train with TR between the trains
// of a slice, the turbo factor's readouts per train, TE at the echo of the k-space centre line.
// Refused protocols fail with their code and message, never with a crash.
#include "DriverRun.h"
#include "ExampleRun.h"
#include "TimelineCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace mr_e2e;

constexpr const char* kExcitation = "SRFExcit";

struct Example {
  const char* name;
  long te, tr, ti;  // us (TI 0: no inversion)
  long turbo;       // readouts per train
  long slices;
  long lines;       // phase-encoding lines measured (each once per slice and partition)
  long centreLine;  // the k-space centre line, read at TE
  long partitions;  // partitions measured (1 in 2D)
  long strips;      // rotating strips: each reads every line once (1: Cartesian)
  long flowComp;    // the protocol's flow-compensation code (1 off, 4 readout, 8 slice)
};

// Each slice also plays one phase-correction train first (with rotating strips its readouts are
// switched off). With parallel imaging the last trains are filled up with echoes at the centre
// line whose readouts are switched off.
const Example kExamples[] = {
    {"t2_multislice", 90000, 2000000, 0, 8, 3, 128, 64, 1, 1, 1},
    {"inversion_recovery", 90000, 2000000, 150000, 8, 1, 128, 64, 1, 1, 1},
    {"parallel_imaging", 90000, 2000000, 0, 8, 1, 76, 64, 1, 1, 1},
    // 16 images per slab with marlo's slice oversampling 0.5: 24 partitions, whose longer
    // partition tables lengthen the echo spacing (TE on the new echoes of the centre line).
    {"three_d", 91000, 2000000, 0, 8, 1, 128, 64, 24, 1, 1},
    {"three_d_flow_comp_readout", 93000, 2000000, 0, 8, 1, 128, 64, 24, 1, 4},
    {"three_d_flow_comp_slice", 85000, 2000000, 0, 8, 1, 128, 64, 24, 1, 8},
    {"flow_comp_readout", 90000, 2000000, 0, 8, 3, 128, 64, 1, 1, 4},
    {"flow_comp_slice", 88000, 2000000, 0, 8, 3, 128, 64, 1, 1, 8},
    {"rotating_strips", 196000, 3000000, 0, 32, 1, 32, 16, 1, 8, 1},
};

// The played TE is the needed TE, an echo of the train; the protocol's TE is that time on the TE
// grid (step 1 ms from 10 ms on), so it lies within half a grid step of it (and of the header's
// centre column within half a dwell time).
double echoTolerance(const AdcEvent& a) { return a.dwell_us / 2.0 + 500.0; }

class MarloExample : public ExampleTest<Example> {};

// What every played measurement must show, whatever the protocol.
void expectPlayedAsReported(const DriverResult& r, long te, long tr, long turbo) {
  expectFindingsNoneAndReportAsPlayed(r, 1e-6);
  const std::vector<double> exc = rfCentres(r.timeline, kExcitation);
  ASSERT_FALSE(exc.empty());
  // One excitation per train; the readouts of a train (the echoes that fill up the last trains
  // read nothing) follow its excitation, at whole echo spacings from each other.
  const auto owner = rfCentreBeforeEachReadout(r.timeline, kExcitation);
  std::map<double, long> perTrain;
  for (double o : owner) ++perTrain[o];
  EXPECT_EQ(perTrain.size(), exc.size());
  for (const auto& [o, n] : perTrain) EXPECT_LE(n, turbo) << "train at " << o;
  const double es = r.timeline.adc[1].echo_us - r.timeline.adc[0].echo_us;
  ASSERT_GT(es, 0.0);
  for (size_t i = 0; i + 1 < r.timeline.adc.size(); ++i) {
    if (owner[i + 1] != owner[i]) continue;
    const double n = (r.timeline.adc[i + 1].echo_us - r.timeline.adc[i].echo_us) / es;
    ASSERT_NEAR(n, std::round(n), 1e-4) << "readout " << i;
  }
  // The refocusing pulses of a train: one every ES, the first ES/2 after the excitation, and each
  // readout's centre on the spin echo ES/2 after the pulse before it (to the ADC's dwell raster).
  double lastExc = -1.0, lastRefoc = -1.0;
  for (const auto& rf : r.timeline.rf) {
    if (rf.id == kExcitation) {
      lastExc = rf.centre_us;
      lastRefoc = -1.0;
    } else if (rf.id.rfind("MARLOSRFRefoc", 0) == 0 && lastExc >= 0.0) {
      if (lastRefoc < 0.0) {
        ASSERT_NEAR(rf.centre_us - lastExc, es / 2.0, 0.5) << rf.id << " after the excitation at " << lastExc;
      } else {
        ASSERT_NEAR(rf.centre_us - lastRefoc, es, 0.5) << rf.id << " after the excitation at " << lastExc;
      }
      lastRefoc = rf.centre_us;
    }
  }
  std::vector<double> refoc;
  for (const auto& rf : r.timeline.rf)
    if (rf.id.rfind("MARLOSRFRefoc", 0) == 0) refoc.push_back(rf.centre_us);
  for (size_t i = 0; i < r.timeline.adc.size(); ++i) {
    const double t = r.timeline.adc[i].echo_us;
    const auto it = std::lower_bound(refoc.begin(), refoc.end(), t);
    ASSERT_NE(it, refoc.begin()) << "readout " << i;
    ASSERT_NEAR(t - *(it - 1), es / 2.0, 1.0) << "readout " << i;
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

// No RF pulse plays under a gradient an earlier block left running.
TEST_P(MarloExample, NoPulseUnderAnEarlierBlocksGradient) {
  EXPECT_THAT(checkRfUnderOtherBlocksGradients(result().dump), testing::IsEmpty());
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

// Every line of the reordering is read once per slice and partition (and once per strip) besides
// the phase-correction train (labelled as such), and the centre line's echo is at TE.
TEST_P(MarloExample, EveryLineOnceAndTheCentreAtTE) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const unsigned long long kPhaseCorrection = 1ULL << 21;
  std::map<std::tuple<long, long, long>, long> seen;
  long phaseCorrection = 0;
  for (const auto& a : r.timeline.adc) {
    if (a.mask & kPhaseCorrection) {
      ++phaseCorrection;
    } else if (a.enabled) {
      ++seen[{a.slice, a.par, a.line}];
    }
  }
  EXPECT_EQ(static_cast<long>(seen.size()), e.slices * e.partitions * e.lines);
  // With rotating strips the train before the strips reads nothing.
  EXPECT_EQ(phaseCorrection, e.strips == 1 ? e.slices * e.turbo : 0);
  for (const auto& [key, n] : seen) EXPECT_EQ(n, e.strips) << "line " << std::get<2>(key) << " par " << std::get<1>(key);
  // Each line once, and the phase-correction train of each slice: nothing read twice otherwise.
  EXPECT_EQ(static_cast<long>(r.timeline.adc.size()), e.slices * (e.lines * e.partitions * e.strips + e.turbo));
  const auto owner = rfCentreBeforeEachReadout(r.timeline, kExcitation);
  long centre = 0;
  for (size_t i = 0; i < r.timeline.adc.size(); ++i) {
    const auto& a = r.timeline.adc[i];
    // A phase-correction train reads the centre line at every echo (no phase encoding).
    if (a.mask & kPhaseCorrection) {
      ASSERT_EQ(a.line, e.centreLine) << i;
      ASSERT_EQ(a.par, e.partitions / 2) << i;
      continue;
    }
    if (a.line != e.centreLine || a.par != e.partitions / 2 || !a.enabled) continue;
    ++centre;
    ASSERT_NEAR(r.timeline.adc[i].echo_us - owner[i], double(e.te), echoTolerance(r.timeline.adc[i])) << i;
  }
  EXPECT_GT(centre, 0);
}

// Rotating strips: every strip is one train on a rotation of its own that reads all lines, its
// first readout labelled the first of the strip and its last the last.
TEST_P(MarloExample, EachStripOneTrainOnItsOwnRotation) {
  const Example& e = GetParam().example;
  if (e.strips == 1) GTEST_SKIP() << "Cartesian";
  const DriverResult& r = result();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const unsigned long long kFirst = 1ULL << 40, kLast = 1ULL << 41;
  const auto owner = rfCentreBeforeEachReadout(r.timeline, kExcitation);
  std::map<double, std::vector<const AdcEvent*>> trains;
  for (size_t i = 0; i < r.timeline.adc.size(); ++i)
    if (r.timeline.adc[i].enabled) trains[owner[i]].push_back(&r.timeline.adc[i]);
  ASSERT_EQ(static_cast<long>(trains.size()), e.strips);
  std::map<long, long> rotations;
  for (const auto& [at, adc] : trains) {
    ASSERT_EQ(static_cast<long>(adc.size()), e.lines) << "train at " << at;
    std::map<long, long> lines;
    for (const auto* a : adc) {
      ++lines[a->line];
      EXPECT_EQ(a->rot, adc.front()->rot) << "train at " << at;
      EXPECT_EQ((a->mask & kFirst) != 0, a == adc.front()) << "line " << a->line << " train at " << at;
      EXPECT_EQ((a->mask & kLast) != 0, a == adc.back()) << "line " << a->line << " train at " << at;
    }
    EXPECT_EQ(static_cast<long>(lines.size()), e.lines);
    ++rotations[adc.front()->rot];
  }
  EXPECT_EQ(static_cast<long>(rotations.size()), e.strips);
}

// The zeroth and first moments ((mT/m) us, (mT/m) us^2) on one axis at an echo centre, from the
// excitation's RF centre on: every refocusing pulse inverts what was gathered before it.
struct Moments {
  double m0 = 0.0, m1 = 0.0;
};
Moments momentsAtEcho(const Timeline& tl, const std::string& axis, double tExc, double tEcho) {
  std::vector<double> cuts{tExc};
  for (const auto& rf : tl.rf)
    if (rf.id.rfind("MARLOSRFRefoc", 0) == 0 && rf.centre_us > tExc && rf.centre_us < tEcho) cuts.push_back(rf.centre_us);
  cuts.push_back(tEcho);
  Moments m;
  for (const auto& g : tl.grad) {
    if (g.axis != axis || g.start_us >= tEcho || g.start_us + g.up_us + g.flat_us + g.down_us <= tExc) continue;
    // The trapezoid's three linear pieces (t0, g0) -> (t1, g1).
    const double t[4] = {g.start_us, g.start_us + g.up_us, g.start_us + g.up_us + g.flat_us,
                         g.start_us + g.up_us + g.flat_us + g.down_us};
    const double a[4] = {0.0, g.amp, g.amp, 0.0};
    for (int p = 0; p < 3; ++p) {
      if (t[p + 1] <= t[p]) continue;
      const auto at = [&](double x) { return a[p] + (a[p + 1] - a[p]) * (x - t[p]) / (t[p + 1] - t[p]); };
      for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double t0 = std::max(t[p], cuts[k]), t1 = std::min(t[p + 1], cuts[k + 1]);
        if (t1 <= t0) continue;
        const double g0 = at(t0), g1 = at(t1), d = t1 - t0;
        const double sign = (cuts.size() - 2 - k) % 2 == 0 ? 1.0 : -1.0;
        const double m0 = 0.5 * (g0 + g1) * d;
        m.m0 += sign * m0;
        m.m1 += sign * (d / 6.0 * (g0 * (2.0 * t0 + t1) + g1 * (t0 + 2.0 * t1)) - tEcho * m0);
      }
    }
  }
  return m;
}

// At every echo centre the read moment is zero (and the slice moment in 2D). Slice flow
// compensation nulls the slice first moment at every echo; readout flow compensation (one
// symmetric lobe on each side of the readout) gives every echo of a train the same read first
// moment, where without it the first moment alternates from echo to echo.
TEST_P(MarloExample, MomentsAtTheEchoes) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_FALSE(r.timeline.grad.empty());
  const auto owner = rfCentreBeforeEachReadout(r.timeline, kExcitation);
  std::map<double, std::vector<double>> readM1;
  // M0 to a twentieth of a k-space step (the readout's moment per sample); M1 to a thousandth
  // of what the readout gathers over its first half about the echo (G T^2 / 8).
  const auto& adc0 = r.timeline.adc[0];
  double gRead = 0.0;
  for (const auto& g : r.timeline.grad)
    if (g.axis == "read" && g.start_us + g.up_us <= adc0.echo_us && adc0.echo_us <= g.start_us + g.up_us + g.flat_us)
      gRead = g.amp;
  ASSERT_GT(gRead, 0.0);
  const double T = double(adc0.cols) * adc0.dwell_us;
  const double m0Tol = gRead * adc0.dwell_us / 20.0, m1Tol = 1e-3 * gRead * T * T / 8.0;
  // The first trains of each slice suffice (each is played alike). In 3D the slice axis carries
  // the partition encoding: the centre partition's echoes have none, so there (in whichever train)
  // the slice moments are those of 2D.
  const size_t n = std::min<size_t>(r.timeline.adc.size(), 6 * size_t(e.turbo));
  long centrePartitionEchoes = 0;
  for (size_t i = 0; i < r.timeline.adc.size(); ++i) {
    const bool centrePar = e.partitions > 1 && r.timeline.adc[i].par == e.partitions / 2;
    if (i >= n && !centrePar) continue;
    const double tEcho = r.timeline.adc[i].echo_us;
    const Moments read = momentsAtEcho(r.timeline, "read", owner[i], tEcho);
    ASSERT_NEAR(read.m0, 0.0, m0Tol) << "readout " << i;
    if (i < n) readM1[owner[i]].push_back(read.m1);
    if (e.partitions > 1 && !centrePar) continue;
    centrePartitionEchoes += centrePar ? 1 : 0;
    const Moments slice = momentsAtEcho(r.timeline, "slice", owner[i], tEcho);
    ASSERT_NEAR(slice.m0, 0.0, m0Tol) << "readout " << i;
    if (e.flowComp == 8) {
      ASSERT_NEAR(slice.m1, 0.0, m1Tol) << "readout " << i;
    }
  }
  if (e.partitions > 1) {
    EXPECT_GT(centrePartitionEchoes, 0);
  }
  for (const auto& [at, m1] : readM1) {
    const auto [lo, hi] = std::minmax_element(m1.begin(), m1.end());
    if (m1.size() < 2) continue;
    if (e.flowComp == 4) {
      EXPECT_NEAR(*hi - *lo, 0.0, m1Tol) << "train at " << at;
    } else {
      EXPECT_GT(*hi - *lo, 100.0 * m1Tol) << "train at " << at;
    }
  }
}

// Runs the driver with a timeline dump; the run must succeed and play what it reports.
DriverResult runPlayedAsReported(Driver d, const std::vector<std::string>& args) {
  DriverResult r = runDriver(d, args, true);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  if (r.exitCode != 0) return r;
  EXPECT_EQ(r.report.at("timeline findings"), "none");
  EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time"));
  EXPECT_NEAR(reportNumber(r, "RF energy"), reportNumber(r, "timeline RF energy"), 1e-6);
  return r;
}

// Every train of an inversion-recovery protocol follows its own slice's inversion by TI (RF
// centre to RF centre), and each inversion is played on a slice gradient.
void expectInversionPerSlice(const kesp_e2e::Timeline& tl, long ti) {
  std::map<long, double> lastInversion;
  std::map<long, bool> slabGradient;
  for (const auto& g : tl.grad)
    if (g.axis == "slice") slabGradient[g.block] = true;
  long inversions = 0, excitations = 0;
  for (const auto& rf : tl.rf) {
    if (rf.role == "inversion") {
      ++inversions;
      lastInversion[rf.slice] = rf.centre_us;
      EXPECT_TRUE(slabGradient[rf.block]) << "inversion at " << rf.centre_us;
    } else if (rf.id == kExcitation) {
      ++excitations;
      ASSERT_TRUE(lastInversion.count(rf.slice)) << "slice " << rf.slice << " excited before its inversion";
      ASSERT_NEAR(rf.centre_us - lastInversion[rf.slice], double(ti), 0.5) << "slice " << rf.slice << " at " << rf.centre_us;
    }
  }
  EXPECT_EQ(inversions, excitations);
}

TEST_P(MarloExample, InversionTimeAsSet) {
  const Example& e = GetParam().example;
  const DriverResult& r = result();
  ASSERT_EQ(r.exitCode, 0) << r.output;
  if (e.ti == 0) {
    EXPECT_EQ(std::count_if(r.timeline.rf.begin(), r.timeline.rf.end(), [](const auto& rf) { return rf.role == "inversion"; }), 0);
    return;
  }
  expectInversionPerSlice(r.timeline, e.ti);
}

// A fluid-attenuated protocol of 24 slices in two concatenations: every slice's train comes TI
// after that slice's own inversion, in both drivers, and plays what was reported.
TEST(MarloInversion, EverySliceOfEachConcatenationGetsTheTISet) {
  const std::vector<std::string> args = {"--set", "sliceSeries.size=24", "--set", "concatenations=2", "--set",
                                         "preparationPulses.inversion=1", "--set", "ti[0]=2500000", "--set",
                                         "tr[0]=9000000", "--set", "te[0]=90000", "--set", "fastImaging.turboFactor=16",
                                         "--set", "kSpace.baseResolution=256", "--set", "kSpace.phaseEncodingLines=256"};
  for (Driver d : {Driver::Host, Driver::Meas}) {
    const DriverResult r = runPlayedAsReported(d, args);
    ASSERT_EQ(r.exitCode, 0);
    expectInversionPerSlice(r.timeline, 2500000);
    std::map<long, long> trainsPerSlice;
    for (const auto& rf : r.timeline.rf)
      if (rf.id == kExcitation) ++trainsPerSlice[rf.slice];
    EXPECT_EQ(trainsPerSlice.size(), 24u);
  }
}

// Two contrasts (PD and T2 of one train): each contrast reads every line of every slice once with
// its own echo counter, its centre line at its own TE; both drivers play what they report.
TEST(MarloContrasts, EachContrastReadsEveryLineAtItsTE) {
  const std::vector<std::string> args = {"--prot", examplePath("t2_multislice"), "--set", "contrasts=2",
                                         "--set", "te[0]=22000", "--set", "te[1]=90000"};
  for (Driver d : {Driver::Host, Driver::Meas}) {
    const DriverResult r = runDriver(d, args, true);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(reportNumber(r, "TE[0]"), 22000);
    EXPECT_EQ(reportNumber(r, "TE[1]"), 90000);
    expectPlayedAsReported(r, 22000, 2000000, 8);
    const unsigned long long kPhaseCorrection = 1ULL << 21;
    const auto owner = kesp_e2e::rfCentreBeforeEachReadout(r.timeline, kExcitation);
    std::map<std::tuple<long, long, long>, long> seen; // (contrast, slice, line)
    for (size_t i = 0; i < r.timeline.adc.size(); ++i) {
      const auto& a = r.timeline.adc[i];
      if ((a.mask & kPhaseCorrection) || !a.enabled) continue;
      ASSERT_LT(a.echo, 2) << i;
      ++seen[{a.echo, a.slice, a.line}];
      if (a.line == 64) {
        ASSERT_NEAR(a.echo_us - owner[i], a.echo == 0 ? 22000.0 : 90000.0, echoTolerance(a)) << i;
      }
    }
    EXPECT_EQ(seen.size(), 2u * 3u * 128u);
    for (const auto& [key, n] : seen) EXPECT_EQ(n, 1) << "contrast " << std::get<0>(key) << " line " << std::get<2>(key);
  }
}

// A 60 mm slab of 48 partitions (32 images per slab with slice oversampling 0.5) with slice
// partial Fourier 6/8 and trains of 96 echoes: the host takes the slab within the slab-thickness
// limit, and both drivers play exactly the measured points (partitions 12..47, each line once) in
// 72 trains plus the phase-correction train.
TEST(MarloSlab, SlicePartialFourierPlaysTheMeasuredPointsOnly) {
  const std::vector<std::string> args = {
      "--set", "kSpace.dimension=4", "--set", "kSpace.partitions=48", "--set", "kSpace.imagesPerSlab=32",
      "--set", "kSpace.slicePartialFourierFactor=4", "--set", "kSpace.baseResolution=192", "--set",
      "kSpace.phaseEncodingLines=192", "--set", "fastImaging.turboFactor=96", "--set", "sliceSeries[0].thickness=60",
      "--set", "tr[0]=2000000", "--adapt"};
  for (Driver d : {Driver::Host, Driver::Meas}) {
    const DriverResult r = runPlayedAsReported(d, args);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(reportNumber(r, "measurement time"), 73.0 * 2000000.0);
    const unsigned long long kPhaseCorrection = 1ULL << 21;
    std::map<std::pair<long, long>, long> seen;
    for (const auto& a : r.timeline.adc) {
      if ((a.mask & kPhaseCorrection) || !a.enabled) continue;
      ++seen[{a.line, a.par}];
      ASSERT_GE(a.par, 12) << "line " << a.line;
    }
    EXPECT_EQ(seen.size(), 192u * 36u);
    for (const auto& [key, n] : seen) EXPECT_EQ(n, 1) << "line " << key.first << " partition " << key.second;
  }
}

// Fat saturation and SPAIR: before every train the loop plays its pulse at the fat frequency
// (saturation, or an inversion for SPAIR) with a spoiler, counted in the reported time and energy.
TEST(MarloFatSuppression, PlayedBeforeEveryTrain) {
  const struct {
    const char* name;
    long code;
    const char* role;
  } rows[] = {{"fat saturation", 1, "saturation"}, {"SPAIR", 32, "inversion"}};
  const DriverResult plain = runDriver(Driver::Host, {"--prot", examplePath("t2_multislice")}, false);
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::string> args = {"--prot", examplePath("t2_multislice"), "--set",
                                           "preparationPulses.fatSuppression=" + std::to_string(row.code)};
    for (Driver d : {Driver::Host, Driver::Meas}) {
      const DriverResult r = runPlayedAsReported(d, args);
      ASSERT_EQ(r.exitCode, 0);
      EXPECT_GT(reportNumber(r, "RF energy"), reportNumber(plain, "RF energy"));
      std::map<long, bool> spoiled;
      for (const auto& g : r.timeline.grad) spoiled[g.block] = true;
      long fat = 0, trains = 0;
      bool fatBefore = false;
      for (const auto& rf : r.timeline.rf) {
        if (rf.role == row.role && std::fabs(rf.freq_Hz) > 100.0) {
          ++fat;
          fatBefore = true;
          EXPECT_TRUE(spoiled[rf.block]) << "no spoiler with the pulse at " << rf.centre_us;
        } else if (rf.id == kExcitation) {
          ++trains;
          EXPECT_TRUE(fatBefore) << "train at " << rf.centre_us << " without fat suppression";
          fatBefore = false;
        }
      }
      EXPECT_EQ(fat, trains);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, MarloExample, testing::ValuesIn(exampleParams(kExamples)), exampleParamName<Example>);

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

class MarloRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(MarloRefusal, FailsWithItsCodeAndMessage) { expectRefusedByPreparation(GetParam()); }

const std::string kT2 = examplePath("t2_multislice");

const Refusal kRefusals[] = {
    {"WantedTEBelowTheNeeded", {}, "0xEE14000D (general sequence error) FAILED",
     "fSEQPrep: ContrastNr: 0 WantedTE(=   1000) !=  NeededTE(="},
    {"ThreeDWithTwoContrasts", {"--prot", kT2, "--set", "kSpace.dimension=4", "--set", "contrasts=2"},
     "0xEE14000D (general sequence error) FAILED", "ERROR: 3D not allowed with multiple contrasts"},
    {"SpairWithInversion",
     {"--prot", kT2, "--set", "preparationPulses.fatSuppression=32", "--set", "preparationPulses.inversion=1"},
     "0xEE14000D (general sequence error) FAILED", "fSeqPrep_CheckProtocolParameters() called in fSeqPrep() failed!"},
    {"MoreContrastsThanEchoes",
     {"--prot", kT2, "--set", "fastImaging.turboFactor=2", "--set", "contrasts=3", "--set", "te[0]=15000", "--set",
      "te[1]=30000", "--set", "te[2]=45000"},
     "0xEE14000D (general sequence error) FAILED", "ERROR: more contrasts than echoes per train (turbo factor)"},
    {"TRBelowTheTrains", {"--prot", kT2, "--set", "tr[0]=100000"}, "0xEE14000D (general sequence error) FAILED",
     "WantedTR(= 100000) !=  NeededTR("},
};

INSTANTIATE_TEST_SUITE_P(Rows, MarloRefusal, testing::ValuesIn(kRefusals), refusalName);

} // namespace
