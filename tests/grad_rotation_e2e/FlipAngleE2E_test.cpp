// The flip angle a protocol sets is the angle each sequence plays, through both drivers: set on
// top of an example protocol (whose own angle differs), it is found on every pulse of the role it
// sets, and the reported RF energy is the energy of what played.
#include "DriverRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Sequence {
  const char* name;
  const char* host;   // plug-in for mrhost
  const char* meas;   // measurement driver
  const char* file;   // below tools/examples
  double angle_deg;   // set with --set flipAngle=
  const char* role;   // the pulses that play it
};

// marlo's flip angle is the refocusing angle; its first refocusing pulse plays 90 + angle / 2.
const Sequence kSequences[] = {
    {"kesp", PLUGIN_KESP, MEAS_KESP, "kesp/3d.json", 12.0, "excitation"},
    {"marlo", PLUGIN_MARLO, MEAS_MARLO, "marlo/t2_multislice.json", 150.0, "refocusing"},
    {"quendo", PLUGIN_QUENDO, MEAS_QUENDO, "quendo/default_3d.json", 17.0, "excitation"},
    {"sarvikLinear", PLUGIN_SARVIK, MEAS_SARVIK, "sarvik/linear.json", 10.0, "excitation"},
    {"sarvikCentric", PLUGIN_SARVIK, MEAS_SARVIK, "sarvik/centric.json", 25.0, "excitation"},
};

struct Row {
  Sequence seq;
  bool host;
};

class FlipAngle : public testing::TestWithParam<Row> {};

TEST_P(FlipAngle, PlayedAsSet) {
  const auto& [s, host] = GetParam();
  const std::string program = host ? mr_e2e::quoted(MR_E2E_MRHOST) + " " + mr_e2e::quoted(s.host)
                                   : mr_e2e::quoted(s.meas);
  char angle[32];
  std::snprintf(angle, sizeof angle, "flipAngle=%g", s.angle_deg);
  const auto r = mr_e2e::runProgram(
      program, {"--prot", std::string(EXAMPLES) + "/" + s.file, "--set", angle, "--adapt"}, true);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(r.report.at("result"), "ok") << r.output;
  long played = 0, first = 0;
  const bool marlo = std::string(s.name) == "marlo";
  for (const auto& rf : r.timeline.rf) {
    if (rf.role != s.role) continue;
    ++played;
    if (marlo && std::fabs(rf.flip_deg - (90.0 + s.angle_deg / 2.0)) < 1e-6) {
      ++first;
      continue;
    }
    ASSERT_NEAR(rf.flip_deg, s.angle_deg, 1e-6) << rf.id << "\n" << r.output;
  }
  EXPECT_GT(played, 0);
  if (marlo) {
    EXPECT_GT(first, 0);
  }
  EXPECT_NEAR(mr_e2e::reportNumber(r, "RF energy"), mr_e2e::reportNumber(r, "timeline RF energy"),
              1e-6 * mr_e2e::reportNumber(r, "timeline RF energy"));
}

std::vector<Row> rows() {
  std::vector<Row> v;
  for (const auto& s : kSequences)
    for (bool host : {true, false}) v.push_back({s, host});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Rows, FlipAngle, testing::ValuesIn(rows()), [](const testing::TestParamInfo<Row>& i) {
  return std::string(i.param.seq.name) + (i.param.host ? "Host" : "Meas");
});

} // namespace
