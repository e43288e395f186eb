#pragma once
// A sequence's option table: one protocol per option of its limits table, played through both
// drivers after the host's protocol update. A row that prepares must play what it reports
// (measurement time, RF energy, no findings) and show the option's signature on the recorded
// timeline; a refused row fails with its message.
#include "DriverRun.h"
#include "GradientMoments.h"
#include "TimelineCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mr_e2e {

struct OptionRow {
  std::string name;
  std::vector<std::string> args;
  std::function<void(const DriverResult&)> signature; // null: refused
  const char* refusal = nullptr;                      // the message of a refused row
};

// The refusal of a protocol that the sequence rejects without an operator message: the protocol
// update's status.
constexpr const char* kRefusedSilently = "adapt: 0xEE14000D (general sequence error) FAILED";

// --prot tools/examples/<sequence>/<example>.json and a --set per value.
inline std::vector<std::string> exampleWith(const char* example, std::vector<std::string> sets) {
  std::vector<std::string> v{"--prot", examplePath(example)};
  for (auto& s : sets) {
    v.push_back("--set");
    v.push_back(std::move(s));
  }
  return v;
}

// The readouts played with readouts on.
inline std::vector<const AdcEvent*> enabledReadouts(const DriverResult& r) {
  std::vector<const AdcEvent*> v;
  for (const auto& a : r.timeline.adc)
    if (a.enabled) v.push_back(&a);
  return v;
}
template <class F> std::set<long> distinctOfReadouts(const DriverResult& r, F field) {
  std::set<long> s;
  for (const auto* a : enabledReadouts(r)) s.insert(field(*a));
  return s;
}
inline std::vector<const RfEvent*> pulsesWithId(const DriverResult& r, const std::string& id) {
  std::vector<const RfEvent*> v;
  for (const auto& rf : r.timeline.rf)
    if (rf.id == id) v.push_back(&rf);
  return v;
}

// The readouts of each (line, partition), with readouts on.
inline std::map<std::pair<long, long>, long> readsPerLineAndPartition(const DriverResult& r) {
  std::map<std::pair<long, long>, long> n;
  for (const auto* a : enabledReadouts(r)) ++n[{a->line, a->par}];
  return n;
}
// The blocks with a gradient on the axis.
inline std::set<long> blocksWithGradient(const DriverResult& r, const char* axis) {
  std::set<long> s;
  for (const auto& g : r.timeline.grad)
    if (g.axis == axis) s.insert(g.block);
  return s;
}
// The amplitude of the read gradient whose flat top holds the readout's echo, 0 without one.
inline double readAmplitudeAtEcho(const DriverResult& r, const AdcEvent& a) {
  for (const auto& g : r.timeline.grad)
    if (g.axis == "read" && g.start_us + g.up_us <= a.echo_us && a.echo_us <= g.start_us + g.up_us + g.flat_us)
      return g.amp;
  return 0.0;
}
// The sign of the read gradient at each echo of the first excitation (the first readouts of one
// slice, line, partition and average).
inline std::vector<int> readSignsAtFirstEchoes(const DriverResult& r) {
  std::vector<int> signs;
  const auto v = enabledReadouts(r);
  for (const AdcEvent* a : v) {
    if (a->line != v.front()->line || a->par != v.front()->par || a->slice != v.front()->slice ||
        a->acq != v.front()->acq)
      break;
    if (const double g = readAmplitudeAtEcho(r, *a); g != 0.0) signs.push_back(g > 0 ? 1 : -1);
  }
  return signs;
}
// The trigger waits the run played.
inline long triggerWaits(const DriverResult& r) {
  long n = 0;
  for (size_t pos = 0; (pos = r.dump.find("kind=trigger", pos)) != std::string::npos; ++pos) ++n;
  return n;
}

// The readouts of each (slice, line, partition, echo), with readouts on.
inline std::map<std::tuple<long, long, long, long>, long> readsPerPair(const DriverResult& r) {
  std::map<std::tuple<long, long, long, long>, long> n;
  for (const auto* a : enabledReadouts(r)) ++n[{a->slice, a->line, a->par, a->echo}];
  return n;
}
// `pairs` pairs, each read `times` times.
inline void expectPairsRead(const DriverResult& r, size_t pairs, long times = 1) {
  const auto n = readsPerPair(r);
  EXPECT_EQ(n.size(), pairs);
  for (const auto& [pair, count] : n)
    ASSERT_EQ(count, times) << "slice " << std::get<0>(pair) << " line " << std::get<1>(pair) << " partition "
                            << std::get<2>(pair);
}
// The number of runs of readouts of one slice.
inline long sliceRuns(const DriverResult& r) {
  long runs = 0, last = -1;
  for (const auto* a : enabledReadouts(r)) {
    runs += a->slice != last ? 1 : 0;
    last = a->slice;
  }
  return runs;
}
// Parallel imaging with acceleration 2: the reference lines around the centre all read, every
// second line beside them.
inline void expectEverySecondLineBesideTheReference(const DriverResult& r, long lines, long referenceLines) {
  const std::set<long> read = distinctOfReadouts(r, [](const AdcEvent& a) { return a.line; });
  const long first = lines / 2 - referenceLines / 2, last = lines / 2 + referenceLines / 2;
  for (long l = 0; l < lines; ++l)
    ASSERT_EQ(read.count(l), static_cast<size_t>((l >= first && l < last) || l % 2 == 0)) << "line " << l;
}
// One pulse of the id and role before each excitation (after the one before it), at the frequency
// offset `freq` (Hz, +-60), and none after the last.
inline void expectPulsePerExcitation(const DriverResult& r, const char* id, const char* excitation, double freq,
                                     const char* role = "saturation") {
  long pulses = 0, sinceExcitation = 0, excitations = 0;
  for (const RfEvent& e : r.timeline.rf) {
    if (e.id == id) {
      ASSERT_EQ(e.role, role) << id;
      ASSERT_NEAR(e.freq_Hz, freq, 60.0) << id;
      ++pulses;
      ++sinceExcitation;
    } else if (e.id == excitation) {
      ASSERT_EQ(sinceExcitation, 1) << id << " before the excitation at " << e.centre_us;
      sinceExcitation = 0;
      ++excitations;
    }
  }
  EXPECT_EQ(pulses, excitations) << id;
}
// The largest first moment on the axis over the first readouts, from the excitation to the echo,
// relative to the axis' largest amplitude x TE^2: near 0 when the axis is flow compensated.
inline double relativeFirstMoment(const DriverResult& r, const char* excitation, const std::string& axis) {
  const std::vector<double> exc = rfCentreBeforeEachReadout(r.timeline, excitation);
  double worst = 0.0;
  for (size_t i = 0, n = 0; i < r.timeline.adc.size() && n < 8; ++i) {
    const AdcEvent& a = r.timeline.adc[i];
    if (!a.enabled || a.echo != 0) continue;
    ++n;
    double m0 = 0.0, m1 = 0.0, amp = 0.0;
    for (const auto& g : r.timeline.grad)
      if (g.axis == axis && g.start_us < a.echo_us && g.start_us + g.up_us + g.flat_us + g.down_us > exc[i]) {
        addMoments(g, exc[i], a.echo_us, a.echo_us, m0, m1);
        amp = std::max(amp, std::fabs(g.amp));
      }
    const double te = a.echo_us - exc[i];
    if (amp > 0.0) worst = std::max(worst, std::fabs(m1) / (amp * te * te));
  }
  return worst;
}
// Flow compensation on the read and slice axes as asked.
inline void expectFlowCompensated(const DriverResult& r, const char* excitation, bool read, bool slice) {
  EXPECT_EQ(relativeFirstMoment(r, excitation, "read") < 1e-3, read) << relativeFirstMoment(r, excitation, "read");
  EXPECT_EQ(relativeFirstMoment(r, excitation, "slice") < 1e-3, slice) << relativeFirstMoment(r, excitation, "slice");
}
// The steepest slew the run played on any axis (mT/m/us), as the recorder measured it.
inline double maxSlew(const DriverResult& r) {
  std::istringstream in(r.report.at("timeline max slew"));
  double s = 0.0;
  for (std::string word; in >> word;)
    if (std::isdigit(static_cast<unsigned char>(word[0]))) s = std::max(s, std::stod(word));
  return s;
}
// The RF phase of each pulse of the id: the phase the frequency/phase event before it sets plus
// the pulse's own (degrees).
inline std::vector<double> excitationPhases(const DriverResult& r, const char* excitation) {
  std::vector<double> v;
  std::istringstream in(r.dump);
  const std::string id = std::string("id=") + excitation;
  double set = 0.0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(" FP ") != std::string::npos && field(line, "reset") == "0") set = std::stod(field(line, "phase"));
    if (line.find(" RF ") != std::string::npos && line.size() >= id.size() &&
        line.compare(line.size() - id.size(), id.size(), id) == 0)
      v.push_back(set + std::stod(field(line, "phase")));
  }
  return v;
}
// The recorder's figure for each logical axis in a report line such as "timeline max slew"
// ("phase 0.1 read 0.2 slice 0.3 x ..."): axis -> value.
inline std::map<std::string, double> logicalAxisFigures(const DriverResult& r, const char* key) {
  std::map<std::string, double> v;
  std::istringstream in(r.report.at(key));
  for (std::string axis, value; in >> axis >> value;)
    if (axis == "phase" || axis == "read" || axis == "slice") v[axis] = std::stod(value);
  EXPECT_EQ(v.size(), 3u) << key << ": " << r.report.at(key);
  return v;
}
// The played gradients (summed on each logical axis, so a trapezoid split over two blocks counts
// as one) within the amplitude and slew of the gradient mode (as gradSpec.mode: 1 fast, 2 normal,
// 4 whisper, +16 GSWD).
inline void expectGradientsWithinMode(const DriverResult& r, long mode) {
  const GradientLimit l = gradientModeLimit(mode);
  for (const auto& [axis, amp] : logicalAxisFigures(r, "timeline max amplitude"))
    EXPECT_LE(amp, l.ampl * (1 + 1e-6)) << axis << " mT/m";
  for (const auto& [axis, slew] : logicalAxisFigures(r, "timeline max slew"))
    EXPECT_LE(slew, 1.0 / l.rise * (1 + 1e-6)) << axis << " mT/m/us";
}
// The protocols' gradient modes (gradSpec.mode) and their row names.
inline const std::vector<std::pair<long, std::string>>& gradientModes() {
  static const std::vector<std::pair<long, std::string>> v = {{1, "fast"},       {2, "normal"},       {4, "whisper"},
                                                              {17, "fast_gswd"}, {18, "normal_gswd"}, {20, "whisper_gswd"}};
  return v;
}
// Two receive channels, as parallel imaging and the coil-combine modes need them.
inline std::vector<std::string> twoCoils(std::vector<std::string> sets) {
  for (const char* s : {"coilInfo[0].CoilElementID=Spine", "coilInfo[0].selected=true", "coilInfo[0].rxChannel=1",
                        "coilInfo[1].CoilElementID=Spine", "coilInfo[1].selected=true", "coilInfo[1].rxChannel=2"})
    sets.emplace_back(s);
  return sets;
}

// How a table's rows run.
struct OptionRunSettings {
  // A refused row is adapted first as a row that prepares is (false: the ordinary preparation
  // traces its refusal).
  bool adaptRefused = true;
  // The reported RF energy's tolerance against the played energy: absolute in Ws when above 0,
  // else a millionth of the played energy.
  double energyTolerance_Ws = 0.0;
};

inline void expectOptionPlaysOrIsRefused(const OptionRow& o, const OptionRunSettings& settings = {}) {
  for (Driver d : {Driver::Host, Driver::Meas}) {
    SCOPED_TRACE(d == Driver::Host ? "host" : "measurement");
    std::vector<std::string> args = o.args;
    if (o.refusal == nullptr || settings.adaptRefused) args.push_back("--adapt");
    const DriverResult r = runDriver(d, args, o.refusal == nullptr);
    if (o.refusal != nullptr) {
      EXPECT_EQ(r.exitCode, 1) << r.output;
      EXPECT_THAT(r.output, testing::HasSubstr(o.refusal));
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.report.at("result"), "ok");
    EXPECT_EQ(r.report.at("timeline findings"), "none");
    // All measurements (the repetitions) as the total; one measurement as the measurement time.
    EXPECT_EQ(reportNumber(r, "total measurement time"), reportNumber(r, "timeline played time"));
    if (r.dump.find("\nP repetitions=0\n") != std::string::npos) {
      EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time"));
    }
    const double energy = reportNumber(r, "timeline RF energy");
    EXPECT_NEAR(reportNumber(r, "RF energy"), energy,
                settings.energyTolerance_Ws > 0.0 ? settings.energyTolerance_Ws : 1e-6 * energy);
    o.signature(r);
  }
}

// A protocol chosen through the host's card (the args carry the --card edits), taken by the host
// with --adapt and saved, then played by the measurement driver from the saved file.
struct ChosenOnTheCard {
  DriverResult host, meas;
};

inline ChosenOnTheCard playChosenOnTheCard(std::vector<std::string> args) {
  args.push_back("--adapt");
  SavedProtocolRun r;
  if (!runSavedProtocol(args, false, r)) ADD_FAILURE() << "no scratch file";
  return ChosenOnTheCard{r.host, r.meas};
}

// The card's physiology mode "ECG, triggering" (237): both drivers play the same timeline, as
// reported, with `waits` trigger waits on it (any number above 0 when waits < 0).
inline void expectEcgTriggeredAsChosenOnTheCard(const ChosenOnTheCard& c, long waits = -1) {
  ASSERT_EQ(c.host.exitCode, 0) << c.host.output;
  EXPECT_THAT(c.host.output,
              testing::HasSubstr("card sig_mode1 edit: 236 (no signal) -> 237 (ECG, triggering)"));
  EXPECT_THAT(c.host.dump, testing::HasSubstr(R"(P physiology.slot=[{"method":2,"signal":2})"));
  ASSERT_EQ(c.meas.exitCode, 0) << c.meas.output;
  for (const DriverResult* r : {&c.host, &c.meas}) {
    SCOPED_TRACE(r == &c.host ? "host" : "measurement");
    EXPECT_EQ(r->report.at("timeline findings"), "none");
    EXPECT_EQ(reportNumber(*r, "total measurement time"), reportNumber(*r, "timeline played time"));
    if (waits < 0) {
      EXPECT_GT(triggerWaits(*r), 0);
    } else {
      EXPECT_EQ(triggerWaits(*r), waits);
    }
  }
  EXPECT_EQ(c.host.dump, c.meas.dump);
}

// A row's protocol as the host's protocol update leaves it, saved and measured by the measurement
// driver: both drivers play the same timeline, as reported, with the row's signature.
inline void expectSavedProtocolPlaysAlike(const OptionRow& o) {
  const ChosenOnTheCard c = playChosenOnTheCard(o.args);
  for (const DriverResult* r : {&c.host, &c.meas}) {
    SCOPED_TRACE(r == &c.host ? "host" : "measurement");
    ASSERT_EQ(r->exitCode, 0) << r->output;
    EXPECT_EQ(r->report.at("result"), "ok");
    EXPECT_EQ(reportNumber(*r, "total measurement time"), reportNumber(*r, "timeline played time"));
    EXPECT_NEAR(reportNumber(*r, "RF energy"), reportNumber(*r, "timeline RF energy"),
                1e-6 * reportNumber(*r, "timeline RF energy"));
    o.signature(*r);
  }
  EXPECT_EQ(c.host.dump, c.meas.dump);
}

// A table's rows followed by more.
inline std::vector<OptionRow> joined(std::vector<OptionRow> rows, std::vector<OptionRow> more) {
  for (auto& row : more) rows.push_back(std::move(row));
  return rows;
}
// A row's name in gtest's messages, in place of its bytes.
inline void PrintTo(const OptionRow& o, std::ostream* os) { *os << o.name; }

inline std::string optionRowName(const testing::TestParamInfo<OptionRow>& i) { return i.param.name; }

} // namespace mr_e2e
