// drumel's options as a user sets them: for each option of its limits table one protocol, played
// through both drivers after the host's protocol update. Every row that prepares plays what it
// reports (time, energy, no findings) and shows the option's physical signature on the recorded
// timeline: the passes of each line and their first moment on the encoded axis, the segments of a
// request, the saturation pulses, the heartbeats of retrospective gating, the order of slices and
// averages, the echo asymmetry, the pulses, the gradient mode's limits, RF spoiling, the phase
// encoding step and parallel imaging. A row the sequence refuses fails with its message.
#include "DrumelPlayed.h"
#include "OptionTable.h"
#include "TimelineCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace drumel_e2e;
using namespace mr_e2e;

constexpr double kTE = 10000.0;
constexpr double kTR = 166000.0;
constexpr long kRR = 1000000;       // the simulated ECG period (us)
constexpr double kGatedTR = 27240.0; // one request of the gated protocol: its shortest TR

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<std::string> sets(const std::vector<std::string>& values) {
  std::vector<std::string> a;
  for (const auto& v : values) a.insert(a.end(), {"--set", v});
  return a;
}

// Every (slice, line, pass) read `times` times, the passes of a line one after the other, and the
// lines of a request TR apart; `lines` lines per slice.
void expectPassesOfEachLine(const DriverResult& r, long passes, long lines, long slices = 1, long times = 1,
                            double tr = kTR, long perRequest = 0) {
  const Played p = played(r.timeline);
  ASSERT_EQ(static_cast<long>(p.adc.size()), lines * passes * slices * times);
  std::map<std::tuple<long, long, long>, long> seen;
  if (perRequest == 0) perRequest = passes;
  for (size_t i = 0; i < p.adc.size(); ++i) {
    ASSERT_EQ(p.adc[i].set, static_cast<long>(i) % passes) << "readout " << i;
    if (i % static_cast<size_t>(passes) != 0) {
      ASSERT_EQ(p.adc[i].line, p.adc[i - 1].line) << "readout " << i;
    }
    ASSERT_NEAR(p.adc[i].echo_us - p.excitation[i], kTE, p.adc[i].dwell_us / 2.0 + 1e-6) << "readout " << i;
    const size_t next = i + static_cast<size_t>(perRequest);
    if (next < p.adc.size() && p.adc[next].slice == p.adc[i].slice) {
      ASSERT_DOUBLE_EQ(p.excitation[next] - p.excitation[i], tr) << "readout " << i;
    }
    ++seen[{p.adc[i].slice, p.adc[i].line, p.adc[i].set}];
  }
  EXPECT_EQ(static_cast<long>(seen.size()), lines * passes * slices);
  for (const auto& [key, n] : seen) ASSERT_EQ(n, times) << "line " << std::get<1>(key) << " pass " << std::get<2>(key);
}

std::function<void(const DriverResult&)> encodes(std::vector<long> venc, std::vector<long> dir, long lines = 64) {
  return [venc, dir, lines](const DriverResult& r) {
    expectPassesOfEachLine(r, static_cast<long>(venc.size()) + 1, lines);
    expectVelocityEncoding(played(r.timeline), venc, dir, "");
  };
}

// The dump's event lines of one kind ("RF", "ADC", "FP", "G"), in play order.
std::vector<std::string> eventLines(const DriverResult& r, const std::string& kind) {
  std::vector<std::string> v;
  std::istringstream in(r.dump);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string e, t, k;
    if (words >> e >> t >> k && e == "E" && k == kind) v.push_back(line);
  }
  return v;
}

// The excitations' frequencies in play order, one per change.
std::vector<double> excitationFrequencies(const DriverResult& r) {
  std::vector<double> v;
  for (const auto& rf : r.timeline.rf)
    if (rf.role == "excitation" && (v.empty() || v.back() != rf.freq_Hz)) v.push_back(rf.freq_Hz);
  return v;
}

// Every gradient within the amplitude and slew of the gradient mode asked for.
std::function<void(const DriverResult&)> withinMode(long mode) {
  return [mode](const DriverResult& r) {
    expectGradientsWithinMode(r, mode);
    expectPassesOfEachLine(r, 2, 64);
  };
}

// The phase-encoding moment between neighbouring lines of the reference pass (mT/m x us): one
// step of k-space across the encoded field of view.
void expectPhaseStep(const DriverResult& r, double fov_mm) {
  const Played p = played(r.timeline);
  std::map<long, double> m0;
  for (size_t i = 0; i < p.adc.size(); ++i)
    if (p.adc[i].set == 0) m0[p.adc[i].line] = p.moments[i].m0[0];
  ASSERT_GT(m0.size(), 2u);
  const double step = 1e9 / (kGamma_HzPerT * fov_mm * 1e-3);
  for (auto it = std::next(m0.begin()); it != m0.end(); ++it) {
    const auto prev = std::prev(it);
    ASSERT_NEAR(std::fabs(it->second - prev->second) / double(it->first - prev->first), step, 1e-3 * step)
        << "line " << it->first;
  }
}

// Retrospective gating: the lines of a heartbeat (one segment's line with its passes per
// request) start at its R-wave, each request labelled with its cardiac phase and its time since
// the R-wave; every line once in the first 32 heartbeats, one last heartbeat on measured lines.
void expectGatedHeartbeats(const DriverResult& r) {
  std::map<long, std::vector<AdcEvent>> beats;
  for (const AdcEvent& a : r.timeline.adc)
    if (a.enabled) beats[static_cast<long>(a.block_us) / kRR].push_back(a);
  ASSERT_EQ(beats.size(), 33u);
  std::set<long> lines;
  for (const auto& [beat, adc] : beats) {
    SCOPED_TRACE("heartbeat " + std::to_string(beat));
    ASSERT_EQ(static_cast<long>(adc.size()), 2 * (kRR / static_cast<long>(kGatedTR)));
    for (size_t k = 0; k < adc.size(); ++k) {
      ASSERT_EQ(adc[k].line, adc[0].line);
      ASSERT_EQ(adc[k].set, static_cast<long>(k % 2));
      ASSERT_EQ(adc[k].phs, static_cast<long>(k / 2));
      ASSERT_EQ(adc[k].trig_ms, (static_cast<long>(adc[k].block_us) - beat * kRR) / 1000);
    }
    if (beat != beats.rbegin()->first) {
      EXPECT_TRUE(lines.insert(adc[0].line).second) << "line " << adc[0].line;
    }
  }
  EXPECT_EQ(lines.size(), 32u);
}

std::vector<std::string> gated(std::vector<std::string> more) {
  return sets({"kSpace.baseResolution=128", "kSpace.phaseEncodingLines=32",
               "physiology.slot[0]={\"signal\":2,\"method\":8}", "tr[0]=27240"}) +
         sets(more);
}

// A row name made at run time, kept for the life of the table.
const char* keep(std::string name) {
  static std::deque<std::string> names;
  return names.emplace_back(std::move(name)).c_str();
}

// A configuration file of the simulated system, kept for the test run and removed at its end.
std::string configFile(const std::string& name, const std::string& text) {
  struct RemovedAtExit {
    std::vector<std::string> paths;
    ~RemovedAtExit() {
      for (const auto& p : paths) std::remove(p.c_str());
    }
  };
  static RemovedAtExit files;
  const std::string path = "/tmp/mr_drumel_options_" + std::to_string(getpid()) + "_" + name + ".json";
  std::ofstream(path) << text << "\n";
  files.paths.push_back(path);
  return path;
}

std::vector<OptionRow> options() {
  std::vector<OptionRow> v;
  for (long n = 1; n <= 5; ++n) {
    const auto [venc, dir] = alternating(n);
    v.push_back({keep("encodings_" + std::to_string(n)), small(passArgs(venc, dir)), encodes(venc, dir)});
  }
  v.push_back({"direction_phase", small(passArgs({90}, {1})), encodes({90}, {1})});
  v.push_back({"direction_read", small(passArgs({90}, {2})), encodes({90}, {2})});
  v.push_back({"direction_slice", small(passArgs({90}, {4})), encodes({90}, {4})});
  v.push_back({"venc_largest", small(passArgs({999}, {4})), encodes({999}, {4})});
  v.push_back({"venc_10_at_te_20ms", small(passArgs({10}, {4}) + sets({"te[0]=20000"})),
               [](const DriverResult& r) { expectVelocityEncoding(played(r.timeline), {10}, {4}, ""); }});
  // The bipolar lobes of 10 cm/s do not fit the default echo time.
  v.push_back({"venc_10_at_te_10ms", small(passArgs({10}, {4})), nullptr, "events do not fit"});
  // The one flow compensation offered: the reference pass without moment in read and slice.
  v.push_back({"flow_compensation", small(sets({"flowComp[0]=1"})), encodes({90}, {4})});
  for (long s : {2L, 4L})
    v.push_back({keep("segments_" + std::to_string(s)), small(sets({"fastImaging.segments=" + std::to_string(s)})),
                 [s](const DriverResult& r) { expectPassesOfEachLine(r, 2, 64, 1, 1, kTR, 2 * s); }});
  v.push_back({"segments_7",
               small(sets({"fastImaging.segments=7", "kSpace.phaseEncodingLines=56", "tr[0]=250000"})),
               [](const DriverResult& r) { expectPassesOfEachLine(r, 2, 56, 1, 1, 250000.0, 14); }});
  for (long k : {1L, 8L})
    v.push_back({keep("regional_saturation_" + std::to_string(k)), small(rsats(k)), [k](const DriverResult& r) {
                   // Every excitation follows the protocol's saturation pulses.
                   long sat = 0, exc = 0;
                   for (const RfEvent& rf : r.timeline.rf) {
                     if (rf.role == "saturation") ++sat;
                     if (rf.role == "excitation") {
                       ASSERT_EQ(sat, k) << "excitation " << exc;
                       sat = 0;
                       ++exc;
                     }
                   }
                 }});
  v.push_back({"retrospective_gating_ecg", gated({}), expectGatedHeartbeats});
  v.push_back({"retrospective_gating_pulse", gated({"physiology.slot[0]={\"signal\":4,\"method\":8}"}),
               expectGatedHeartbeats});
  v.push_back({"retrospective_gating_external", gated({"physiology.slot[0]={\"signal\":8,\"method\":8}"}),
               expectGatedHeartbeats});
  v.push_back({"retrospective_gating_arrhythmia_detection", gated({"physiology.arrhythmiaDetection[2]=2"}),
               expectGatedHeartbeats});
  v.push_back({"retrospective_gating_trigger_window_10ms", gated({"physiology.triggerWindow[2]=10"}),
               expectGatedHeartbeats});
  v.push_back({"retrospective_gating_configured_ecg",
               gated({}) + std::vector<std::string>{"--config",
                                                    configFile("ecg", "{\"pmu\": {\"signals\": [{\"signal\": 2, \"present\": "
                                                                      "true, \"period_ms\": 1000, \"gateWindow\": 0.3}]}}")},
               expectGatedHeartbeats});
  v.push_back({"partial_fourier_off", small(sets({"kSpace.phasePartialFourierFactor=16"})),
               [](const DriverResult& r) { expectPassesOfEachLine(r, 2, 64); }});
  v.push_back({"averages_short_term", small(sets({"averages=2", "kSpace.averagingMode=1"})),
               [](const DriverResult& r) {
                 expectPassesOfEachLine(r, 2, 64, 1, 2);
                 // Each line's two averages follow each other.
                 const auto a = enabledReadouts(r);
                 for (size_t i = 0; i + 3 < a.size(); i += 4) ASSERT_EQ(a[i]->line, a[i + 2]->line) << i;
               }});
  v.push_back({"averages_long_term", small(sets({"averages=2", "kSpace.averagingMode=2"})),
               [](const DriverResult& r) {
                 expectPassesOfEachLine(r, 2, 64, 1, 2);
                 // All of k-space, then all of it again.
                 const auto a = enabledReadouts(r);
                 for (size_t i = 0; i < 128; ++i) ASSERT_EQ(a[i]->line, a[i + 128]->line) << i;
               }});
  // Three slices 6 mm apart (sequential multi-slice), excited in the order of the series mode.
  const std::vector<std::tuple<const char*, long, std::vector<double>>> series = {
      {"slices_ascending", 1, {-2400.0, 0.0, 2400.0}},
      {"slices_descending", 2, {2400.0, 0.0, -2400.0}},
      {"slices_interleaved", 4, {-2400.0, 2400.0, 0.0}}};
  for (const auto& [name, mode, order] : series)
    v.push_back({name, small(sets({"sliceSeries.size=3", "sliceSeries.mode=" + std::to_string(mode)})),
                 [order](const DriverResult& r) {
                   expectPassesOfEachLine(r, 2, 64, 3);
                   EXPECT_EQ(excitationFrequencies(r), order);
                 }});
  v.push_back({"slices_16", small(sets({"sliceSeries.size=16"})),
               [](const DriverResult& r) { expectPassesOfEachLine(r, 2, 64, 16); }});
  // The echo at TE on the k-space centre column, which an asymmetric echo moves towards the start.
  const std::vector<std::tuple<const char*, std::vector<std::string>, long>> echoes = {
      {"asymmetric_echo_off", {"kSpace.asymmetricEcho=false"}, 64},
      {"asymmetric_echo_weak", {"kSpace.asymmetricEcho=true", "kSpace.asymmetricEchoMode=1"}, 46},
      {"asymmetric_echo_strong", {"kSpace.asymmetricEcho=true", "kSpace.asymmetricEchoMode=2"}, 29}};
  for (const auto& [name, values, centre] : echoes)
    v.push_back({name, small(sets(values)), [c = centre](const DriverResult& r) {
                   for (const std::string& line : eventLines(r, "ADC")) {
                     ASSERT_EQ(field(line, "cols"), "128");
                     ASSERT_EQ(field(line, "centre_col"), std::to_string(c));
                   }
                   expectPassesOfEachLine(r, 2, 64);
                   // The echo lies on the 10-us gradient raster: read moment within 5 us of the
                   // 2.6 mT/m readout gradient.
                   expectVelocityEncoding(played(r.timeline), {90}, {4}, "", 13.0);
                 }});
  for (const auto& [name, type, duration] :
       std::vector<std::tuple<const char*, long, double>>{{"rf_pulse_fast", 1, 400.0}, {"rf_pulse_normal", 2, 1000.0}})
    v.push_back({name, small(sets({"txSpec.rfPulseType=" + std::to_string(type)})), [d = duration](const DriverResult& r) {
                   for (const RfEvent& rf : r.timeline.rf) ASSERT_EQ(rf.dur_us, d);
                   expectPassesOfEachLine(r, 2, 64);
                 }});
  v.push_back({"flip_angle_30", small(sets({"flipAngle=30"})), [](const DriverResult& r) {
                 for (const RfEvent& rf : r.timeline.rf) ASSERT_EQ(rf.flip_deg, 30.0);
               }});
  // The fast pulse reaches 60 degrees below the transmitter's maximum; 90 degrees it would play
  // clipped (60.8), so the protocol is refused.
  v.push_back({"flip_angle_60_fast_pulse", small(sets({"txSpec.rfPulseType=1", "flipAngle=60"})),
               [](const DriverResult& r) {
                 for (const RfEvent& rf : r.timeline.rf) ASSERT_EQ(rf.flip_deg, 60.0);
               }});
  v.push_back({"flip_angle_90_fast_pulse_clipped", small(sets({"txSpec.rfPulseType=1", "flipAngle=90"})), nullptr,
               "SeqBuildBlockKESPFCKernel::prepSRF: RF pulse 01KespFCE is clipped: 90.0 deg needs 740 V, the "
               "transmitter reaches 60.8 deg"});
  for (long mode : {1L, 2L, 4L, 17L, 18L, 20L})
    v.push_back({keep("gradient_mode_" + std::to_string(mode)),
                 small(sets({"gradSpec.mode=" + std::to_string(mode)})), withinMode(mode)});
  v.push_back({"rf_spoiling_on", small(sets({"fastImaging.RFSpoiling=2"})), [](const DriverResult& r) {
                 // The phase advances by a step that grows by 0.5 degrees from block to block.
                 const std::vector<double> p = excitationPhases(r, "01KespFCE");
                 ASSERT_GT(p.size(), 3u);
                 for (size_t i = 2; i < p.size(); ++i) {
                   const double d2 = std::remainder(p[i] - 2.0 * p[i - 1] + p[i - 2], 360.0);
                   ASSERT_NEAR(d2, 0.5, 1e-6) << "excitation " << i;
                 }
               }});
  v.push_back({"rf_spoiling_off", small(sets({"fastImaging.RFSpoiling=0"})), [](const DriverResult& r) {
                 const std::vector<double> p = excitationPhases(r, "01KespFCE");
                 ASSERT_FALSE(p.empty());
                 for (double q : p) ASSERT_EQ(q, p.front());
               }});
  v.push_back({"phase_oversampling_none", small(sets({"sliceSeries[0].phaseFOV=300"})),
               [](const DriverResult& r) { expectPhaseStep(r, 300.0); }});
  v.push_back({"phase_oversampling_half", small(sets({"sliceSeries[0].phaseFOV=300", "kSpace.phaseOversampling=0.5"})),
               [](const DriverResult& r) { expectPhaseStep(r, 450.0); }});
  v.push_back({"parallel_imaging",
               small(sets(twoCoils({"PAT.PATMode=2", "PAT.AccelFactPE=2", "PAT.RefLinesPE=24", "PAT.RefScanMode=2"}))),
               [](const DriverResult& r) { expectEverySecondLineBesideTheReference(r, 64, 24); }});
  v.push_back({"matrix_256_by_128", sets({"kSpace.baseResolution=256", "kSpace.phaseEncodingLines=128"}),
               [](const DriverResult& r) {
                 for (const std::string& line : eventLines(r, "ADC")) ASSERT_EQ(field(line, "cols"), "256");
                 expectPassesOfEachLine(r, 2, 128);
               }});
  v.push_back({"echo_time_20ms", small(sets({"te[0]=20000"})), [](const DriverResult& r) {
                 const Played p = played(r.timeline);
                 ASSERT_FALSE(p.adc.empty());
                 for (size_t i = 0; i < p.adc.size(); ++i)
                   ASSERT_NEAR(p.adc[i].echo_us - p.excitation[i], 20000.0, p.adc[i].dwell_us / 2.0 + 1e-6) << i;
               }});
  v.push_back({"repetition_time_200ms", small(sets({"tr[0]=200000"})),
               [](const DriverResult& r) { expectPassesOfEachLine(r, 2, 64, 1, 1, 200000.0); }});
  return v;
}

const std::vector<OptionRow>& table() {
  static const std::vector<OptionRow> rows = options();
  return rows;
}

class DrumelOptionTable : public testing::TestWithParam<OptionRow> {};

TEST_P(DrumelOptionTable, PlaysItsSignatureAsReportedOrIsRefused) { expectOptionPlaysOrIsRefused(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, DrumelOptionTable, testing::ValuesIn(table()), optionRowName);

// A gated protocol as the host's protocol update leaves it (the retrospective card's trigger
// window of 200 ms among its values), saved by the host driver and measured by the measurement
// driver: both play the same timeline.
TEST(DrumelSavedProtocol, TheHostsGatedProtocolPlaysInTheMeasurementDriver) {
  char path[] = "/tmp/mr_drumel_saved_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const DriverResult host = runDriver(Driver::Host, gated({}) + std::vector<std::string>{"--adapt", "--save-prot", path}, true);
  const DriverResult meas = runDriver(Driver::Meas, {"--prot", path}, true);
  std::ifstream in(path);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path);
  ASSERT_EQ(host.exitCode, 0) << host.output;
  EXPECT_THAT(saved, testing::HasSubstr("\"physiology.triggerWindow[2]\": 200"));
  ASSERT_EQ(meas.exitCode, 0) << meas.output;
  expectGatedHeartbeats(meas);
  expectSameTimeline(host.timeline, meas.timeline);
}

} // namespace
