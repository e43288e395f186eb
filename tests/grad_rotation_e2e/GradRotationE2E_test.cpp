// Each sequence in each gradient mode with rotated slices, through the host driver: the protocol
// prepares, and the check and the run play without findings, so the rotated sum of the logical
// gradients stays within the system's amplitude and slew on every physical axis and each gradient
// within the limits it was prepared under.
#include "DriverRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Protocol {
  const char* name;
  const char* plugin;
  const char* file; // below tools/examples
};

const Protocol kProtocols[] = {
    {"kesp2D", PLUGIN_KESP, "kesp/2d_multislice.json"},
    {"kesp3D", PLUGIN_KESP, "kesp/3d.json"},
    {"marlo2D", PLUGIN_MARLO, "marlo/t2_multislice.json"},
    {"marlo3D", PLUGIN_MARLO, "marlo/three_d.json"},
    {"marloFlowCompSlice", PLUGIN_MARLO, "marlo/flow_comp_slice.json"},
    {"marloStrips", PLUGIN_MARLO, "marlo/rotating_strips.json"},
    {"quendo3D", PLUGIN_QUENDO, "quendo/default_3d.json"},
    {"sarvikLinear", PLUGIN_SARVIK, "sarvik/linear.json"},
};

struct Mode {
  const char* name;
  int code;
};

const Mode kModes[] = {{"Fast", 1}, {"Normal", 2}, {"Whisper", 4}};

struct Orientation {
  const char* name;
  std::vector<std::string> set; // --set values of the first slice
};

const Orientation kOrientations[] = {
    {"Transverse", {}},
    {"InPlane03", {"sliceSeries[0].inPlaneRotation=0.3"}},
    {"InPlane45", {"sliceSeries[0].inPlaneRotation=0.785398"}},
    {"DoubleOblique",
     {"sliceSeries[0].normal.sag=0.57735", "sliceSeries[0].normal.cor=0.57735", "sliceSeries[0].normal.tra=0.57735",
      "sliceSeries[0].inPlaneRotation=0.785398"}},
};

using Row = std::tuple<Protocol, Mode, Orientation>;

class RotatedSlices : public testing::TestWithParam<Row> {};

TEST_P(RotatedSlices, PrepareAndPlayWithinTheGradientLimits) {
  const auto& [p, m, o] = GetParam();
  std::string cmd = mr_e2e::quoted(MR_E2E_MRHOST) + " " + mr_e2e::quoted(p.plugin) + " --prot " +
                    mr_e2e::quoted(std::string(EXAMPLES) + "/" + p.file) + " --adapt --set gradSpec.mode=" +
                    std::to_string(m.code);
  for (const auto& s : o.set) cmd += " --set " + mr_e2e::quoted(s);
  int exitCode = -1;
  std::string output;
  std::map<std::string, std::string> report;
  mr_e2e::runCommand(cmd, &exitCode, &output, &report);
  ASSERT_EQ(exitCode, 0) << output;
  EXPECT_EQ(report["check"], "0x28140002 (entry success)") << output;
  EXPECT_EQ(report["run"], "0x28140002 (entry success)") << output;
  EXPECT_EQ(report["timeline findings"], "none") << output;
}

INSTANTIATE_TEST_SUITE_P(Rows, RotatedSlices,
                         testing::Combine(testing::ValuesIn(kProtocols), testing::ValuesIn(kModes),
                                          testing::ValuesIn(kOrientations)),
                         [](const testing::TestParamInfo<Row>& i) {
                           return std::string(std::get<0>(i.param).name) + std::get<1>(i.param).name +
                                  std::get<2>(i.param).name;
                         });

} // namespace
