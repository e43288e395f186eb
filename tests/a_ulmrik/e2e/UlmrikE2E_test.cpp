// ulmrik end to end through both drivers: the default protocol (adapted by the host) and every
// example prepare, check and run without findings, both drivers record the same timeline, the
// report's measurement time and RF energy are the played ones, 3D plays the ramped slab family
// of its protocol at the protocol's flip angle, and protocols the sequence refuses fail with their code and message.
#include "DriverRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {


struct Case {
  const char* name;   // example file, or "default"
  const char* family; // family of the excitation ("" in 2D)
};

const Case kCases[] = {
    {"default", "sf20_tone.b3_24_r0710"},      {"2d", ""},
    {"3d_multislab", "sf20_tone.b3_24_r0510"}, {"mt", "sf20_tone.b3_24_r0710"},
    {"tsat", "sf20_tone.b3_24_r0710"},         {"rsat", "sf20_tone.b3_24_r0710"},
    {"elliptical", "sf20_tone.b3_24_r0710"},   {"partial_fourier", "sf20_tone.b3_24_r0710"},
};

using DriverRunResult = mr_e2e::DriverResult;

DriverRunResult runDriver(bool bHost, const std::vector<std::string>& args) {
  return mr_e2e::runDriver(bHost ? mr_e2e::Driver::Host : mr_e2e::Driver::Meas, args, true);
}

std::vector<std::string> caseArgs(const Case& c) {
  if (std::string(c.name) == "default") return {"--adapt"};
  return {"--prot", std::string(ULMRIK_EXAMPLES) + "/" + c.name + ".json"};
}

double number(const DriverRunResult& r, const std::string& key) {
  const auto it = r.report.find(key);
  return it == r.report.end() ? -1.0 : std::stod(it->second);
}

class UlmrikExample : public testing::TestWithParam<Case> {};

TEST_P(UlmrikExample, BothDriversPlayTheSameTimelineAsReported) {
  const Case& c = GetParam();
  const DriverRunResult host = runDriver(true, caseArgs(c));
  const DriverRunResult meas = runDriver(false, caseArgs(c));
  for (const DriverRunResult* r : {&host, &meas}) {
    ASSERT_EQ(r->exitCode, 0) << r->output;
    EXPECT_EQ(r->report.at("result"), "ok");
    EXPECT_EQ(r->report.at("timeline findings"), "none") << r->output;
    EXPECT_EQ(number(*r, "timeline played time"), number(*r, "total measurement time"));
    EXPECT_NEAR(number(*r, "timeline RF energy"), number(*r, "RF energy"), 1e-6 * number(*r, "RF energy"));
    EXPECT_EQ(number(*r, "timeline readouts"), number(*r, "relevant readouts"));
  }
  ASSERT_FALSE(host.dump.empty());
  EXPECT_TRUE(host.dump == meas.dump) << c.name << ": the drivers' timelines differ";
  // The excitation plays the family of the protocol (3D) or none (2D), at the protocol's flip
  // angle (the first of its array).
  const size_t flipAt = host.dump.find("\nP flipAngleArray=[");
  ASSERT_NE(flipAt, std::string::npos);
  const double flip = std::stod(host.dump.substr(flipAt + std::string("\nP flipAngleArray=[").size()));
  std::istringstream lines(host.dump);
  std::string line;
  long excitations = 0, withFamily = 0;
  while (std::getline(lines, line)) {
    if (line.find(" RF ") == std::string::npos || line.find("id=SRFExcit") == std::string::npos) continue;
    ++excitations;
    EXPECT_EQ(std::stod(mr_e2e::field(line, "flip")), flip) << c.name << ": " << line;
    if (mr_e2e::field(line, "family") == c.family) ++withFamily;
    if (*c.family == '\0') {
      EXPECT_EQ(line.find("family="), std::string::npos) << line;
    }
  }
  EXPECT_GT(excitations, 0);
  if (*c.family != '\0') {
    EXPECT_EQ(withFamily, excitations) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, UlmrikExample, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Refused protocols: both drivers fail the preparation with the sequence's code and message.
TEST(UlmrikRefused, SlabOverlapAndPartialFourierReconstruction) {
  struct Row {
    std::vector<std::string> args;
    const char* message; // in the output ("" none required)
  };
  const std::string example = std::string(ULMRIK_EXAMPLES) + "/3d_multislab.json";
  const Row rows[] = {
      {{"--prot", example, "--set", "sliceGroupList[0].distanceFactor=-0.1"},
       "overlap of at least 3 slices / maximal -15% slice distance factor"},
      {{"--prot", example, "--set", "kSpace.POCS=4"}, "POCS only possible with ACC"},
  };
  for (const Row& r : rows) {
    for (bool bHost : {true, false}) {
      const DriverRunResult run = runDriver(bHost, r.args);
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_NE(run.output.find("prep: 0xEE14000D"), std::string::npos) << run.output;
      EXPECT_NE(run.output.find(r.message), std::string::npos) << run.output;
    }
  }
}

// Hostile inputs through the drivers: each is refused with a message naming it (exit 2 for input
// outside the limits, 1 for what the sequence refuses), with no sanitizer report.
TEST(UlmrikHostile, IsRefusedWithItsCause) {
  struct Row {
    const char* name;
    bool measToo;
    std::vector<std::string> args;
    int exitCode;
    const char* expect;
  };
  const std::string twoD = std::string(ULMRIK_EXAMPLES) + "/2d.json";
  const Row rows[] = {
      {"TONERamp15", false, {"--set", "angio.TONERamp=15"}, 2, "angio.TONERamp = 15 is outside 20..100 (setAngioTONERamp)"},
      {"Slices129", false, {"--prot", twoD, "--set", "sliceSeries.size=129"}, 2,
       "sliceSeries.size = 129 is outside 1..128 (setSlices)"},
      {"POCSNotOffered", false, {"--set", "kSpace.POCS=8"}, 2, "kSpace.POCS = 8 is not one of 1, 2, 4 (setPOCS)"},
      {"Slices129Prepared", true, {"--no-limit-check", "--prot", twoD, "--set", "sliceSeries.size=129"}, 1,
       "129 slices are more than the 128 slice positions"},
      {"TENegative", true, {"--no-limit-check", "--prot", twoD, "--set", "te[0]=-1"}, 1,
       "TE = -1 us is outside 0..3600000000 us"},
      {"TEMinus2p63", true, {"--no-limit-check", "--prot", twoD, "--set", "te[0]=-9223372036854775808"}, 1,
       "us is outside 0..3600000000 us"},
      {"ReadoutFOVZero", true, {"--no-limit-check", "--prot", twoD, "--set", "sliceSeries[0].readoutFOV=0"}, 1,
       "readout FOV is not a positive number"},
  };
  for (const Row& r : rows) {
    for (bool bHost : {true, false}) {
      if (!bHost && !r.measToo) continue;
      const DriverRunResult run = runDriver(bHost, r.args);
      EXPECT_EQ(run.exitCode, r.exitCode) << r.name << (bHost ? " host\n" : " meas\n") << run.output;
      EXPECT_NE(run.output.find(r.expect), std::string::npos) << r.name << "\n" << run.output;
      EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << r.name << "\n" << run.output;
      EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << r.name << "\n" << run.output;
    }
  }
}

} // namespace
