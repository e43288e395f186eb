#pragma once
// A sequence's option table: one protocol per option of its limits table, played through both
// drivers after the host's protocol update. A row that prepares must play what it reports
// (measurement time, RF energy, no findings) and show the option's signature on the recorded
// timeline; a refused row fails with its message.
#include "DriverRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace mr_e2e {

struct OptionRow {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const DriverResult&)> signature; // null: refused
  const char* refusal = nullptr;                      // the message of a refused row
};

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

// The RF phase of each excitation in play order: the phase the frequency/phase event before it
// sets plus the pulse's own (degrees).
inline std::vector<double> excitationPhases(const DriverResult& r) {
  std::vector<double> v;
  std::istringstream in(r.dump);
  double set = 0.0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(" FP ") != std::string::npos && field(line, "reset") == "0") set = std::stod(field(line, "phase"));
    if (line.find(" RF ") != std::string::npos && field(line, "role") == "excitation")
      v.push_back(set + std::stod(field(line, "phase")));
  }
  return v;
}

inline void expectOptionPlaysOrIsRefused(const OptionRow& o) {
  for (Driver d : {Driver::Host, Driver::Meas}) {
    SCOPED_TRACE(d == Driver::Host ? "host" : "measurement");
    std::vector<std::string> args = o.args;
    args.push_back("--adapt");
    const DriverResult r = runDriver(d, args, o.refusal == nullptr);
    if (o.refusal != nullptr) {
      EXPECT_EQ(r.exitCode, 1) << r.output;
      EXPECT_THAT(r.output, testing::HasSubstr(o.refusal));
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.report.at("result"), "ok");
    EXPECT_EQ(r.report.at("timeline findings"), "none");
    EXPECT_EQ(reportNumber(r, "measurement time"), reportNumber(r, "timeline played time"));
    const double energy = reportNumber(r, "timeline RF energy");
    EXPECT_NEAR(reportNumber(r, "RF energy"), energy, 1e-6 * energy);
    o.signature(r);
  }
}

inline std::string optionRowName(const testing::TestParamInfo<OptionRow>& i) { return i.param.name; }

} // namespace mr_e2e
