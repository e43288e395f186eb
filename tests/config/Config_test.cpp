// The one configuration: defaults served by the proxies and system properties, and the JSON
// configuration file of the drivers with its errors.
#include "common/ConfigFile.h"

#include <unistd.h>
#include "config/AccMeasPerm.h"
#include "config/AdjAccessIF.h"
#include "config/Coils.h"
#include "config/GPAProxy.h"
#include "config/MSUProxy.h"
#include "config/MeasNucleus.h"
#include "config/SysProperties.h"
#include "config/System.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using mrfw::cfg::system;

TEST(ConfigDefaults, ServedByProxiesAndSystemProperties) {
  EXPECT_DOUBLE_EQ(MSUProxy::getNominalB0(), 1.494);
  EXPECT_DOUBLE_EQ(SysProperties::getNominalBZero(), 1.494);
  GPAProxy gpa;
  EXPECT_DOUBLE_EQ(gpa.getGradMaxAmplNominal(), 40.0);
  EXPECT_DOUBLE_EQ(GPAProxy::getGradMinRiseTime(1), 5.0);
  EXPECT_DOUBLE_EQ(SysProperties::getGradMaxAmpl(4), 22.0);
  EXPECT_DOUBLE_EQ(SysProperties::getGradMinRiseTime(18), 10.0); // GSWD bit ignored
  EXPECT_EQ(GPAProxy::getGradSwitchTime(), 100);
  // The two lines read the same value through -> and through a dot, so the return type of
  // getInstance() has to support both forms.
  EXPECT_FLOAT_EQ(AccMeasPerm::getInstance()->get_flGCFoVMax(), 500.0f);
  EXPECT_FLOAT_EQ(AccMeasPerm::getInstance().get_flGCFoVMax(), 500.0f);
  // Twice the dwell time counts only once it exceeds 10: 2 x 3.0 = 6 still gives 10, while 2 x 7.5
  // = 15 is returned as it is.
  EXPECT_EQ(SysProperties::getMinDurationBetweenReadoutAndReadout(3.0), 10);
  EXPECT_EQ(SysProperties::getMinDurationBetweenReadoutAndReadout(7.5), 15); // 2 x dwell
  EXPECT_EQ(SysProperties::getCoilCtrlLead(), 100);
}

TEST(ConfigDefaults, NucleusTableAndMeasNucleus) {
  const AccMeasPerm& perm = AccMeasPerm::getInstance();
  EXPECT_TRUE(perm.get_asNucleus_tType(0) == "1H");
  EXPECT_EQ(perm.get_asNucleus_lLarmorConstant(0), 42577481);
  EXPECT_TRUE(perm.get_asNucleus_tType(9) == std::string("129Xe"));
  // Index 9 above is the last entry. An index past either end must give 0 or an empty string, not
  // read beyond the table.
  EXPECT_EQ(perm.get_asNucleus_lLarmorConstant(10), 0); // outside the table
  EXPECT_STREQ(perm.get_asNucleus_tType(-1), "");
  EXPECT_DOUBLE_EQ(MeasNucleus("23Na").getLarmorConstHz(), 11262000.0);
  // An unknown nucleus yields a constant of 0 rather than an error, so code that divides by it has
  // to check first.
  EXPECT_DOUBLE_EQ(MeasNucleus("99Zz").getLarmorConstHz(), 0.0);
  // EXPECT_STREQ compares C strings, so this line also needs the implicit conversion of
  // MeasNucleus to const char*.
  EXPECT_STREQ(MeasNucleus("1H"), "1H");
}

TEST(ConfigDefaults, PhaseEncodingSwitchAndReset) {
  EXPECT_TRUE(SysProperties::isPhaseEncodingEnabled());
  GPAProxy::disablePhaseEncoding();
  EXPECT_FALSE(SysProperties::isPhaseEncodingEnabled());
  GPAProxy::enablePhaseEncoding();
  EXPECT_TRUE(GPAProxy::isPhaseEncodingEnabled());
  // Encoding is switched off and the field strength changed on purpose, so that the checks after
  // resetForTest can show that it restores both the switch and the configuration.
  GPAProxy::disablePhaseEncoding();
  system().b0_T = 2.95;
  mrfw::resetForTest();
  EXPECT_TRUE(GPAProxy::isPhaseEncodingEnabled());
  EXPECT_DOUBLE_EQ(SysProperties::getNominalB0(), 1.494);
}

TEST(ConfigCoils, SelectedElementsJoinTheCoilTable) {
  // The protocol picks a coil by its element id, "Breast", while the query further down goes by
  // the application property "BREAST"; the entry added here links the two.
  system().coils.push_back({"Breast", {"BREAST"}, 4});
  MrProt prot;
  prot.coilInfo()[1].CoilElementID("Breast");
  prot.coilInfo()[1].selected(true);
  SelectedCoilElements sel(prot.coilInfo(), MeasCoilContext("ctx"));
  EXPECT_EQ(sel.getNumberOfElements(), 2); // body coil and breast coil
  EXPECT_TRUE(sel.isOneApplProp("BREAST"));
  EXPECT_FALSE(sel.isOneApplProp("HEAD"));
  // The 5 channels are the 4 of the breast coil added above and 1 of the body coil.
  EXPECT_EQ(sel.getNumberOfChannels(), 5);
}

TEST(ConfigDico, ResultFromTheConfiguration) {
  MrProt prot;
  AdjDicoResult result(0, 0);
  // Only the reflected part is set, so the forward value of 1.0 expected below comes from the
  // configuration's default.
  system().adj.dico.reflRe = 0.1;
  EXPECT_TRUE(AdjAccessIF::getDicoTest(result, prot, MeasNucleus("1H")));
  EXPECT_DOUBLE_EQ(result.dForwardRe, 1.0);
  EXPECT_DOUBLE_EQ(result.dReflectedRe, 0.1);
  // Clearing the valid flag must make the call itself return false, even though the configured
  // values are still there.
  system().adj.dico.valid = false;
  EXPECT_FALSE(AdjAccessIF::getDicoTest(result, prot, MeasNucleus("1H")));
}

// Gives each test a real file on disk, because applyConfigFile takes a path and puts it at the
// front of its error messages.
class ConfigFile : public ::testing::Test {
protected:
  std::string write(const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller reads it. Opening it truncates, so repeated calls can reuse the one
    // path.
    std::ofstream(m_file) << text;
    return m_file;
  }
  // The result of remove is ignored, so a test that never wrote the file passes as well.
  void TearDown() override { std::remove(m_file.c_str()); }
  // One file per process: test runs of several build folders may share the temporary folder.
  std::string m_file = ::testing::TempDir() + "mrfw_config_test_" + std::to_string(::getpid()) + ".json";
};

TEST_F(ConfigFile, NestedDottedAndElementKeys) {
  std::string err;
  // The input mixes nested objects, dotted paths and indexed elements, which must all reach the
  // same configuration fields. The assertion is fatal because the checks below mean nothing if the
  // file was refused.
  ASSERT_TRUE(mrfw::tools::applyConfigFile(write(R"({
      "b0_T": 2.95, "grad": { "maxAmplNominal": 45, "mode[1]": { "maxAmpl": 30 } },
      "rf.txMax_V": 400, "corsa": true, "nuclei[3].g": 1000,
      "coils": [ { "elementId": "Breast", "applProps": ["BREAST"], "channels": 4 } ],
      "grad.forbiddenTR_ms": [ { "low": 1.0, "high": 2.5 } ] })"),
                                           err))
      << err;
  EXPECT_DOUBLE_EQ(system().b0_T, 2.95);
  EXPECT_DOUBLE_EQ(system().grad.maxAmplNominal, 45.0);
  EXPECT_DOUBLE_EQ(system().grad.mode[1].maxAmpl, 30.0);
  EXPECT_DOUBLE_EQ(system().grad.mode[1].minRise, 10.0); // the rest of the element stays
  EXPECT_DOUBLE_EQ(system().rf.txMax_V, 400.0);
  // refAmpl_V is not in the file and keeps its default: a dotted key sets its own field and leaves
  // its neighbours alone.
  EXPECT_DOUBLE_EQ(system().rf.refAmpl_V, 250.0);
  EXPECT_TRUE(SysProperties::isCorsa());
  // Setting only g through the indexed key must not clear the name of that nucleus.
  EXPECT_EQ(system().nuclei[3].name, "7Li");
  EXPECT_EQ(system().nuclei[3].g, 1000);
  ASSERT_EQ(system().coils.size(), 1u); // a vector is replaced whole
  EXPECT_EQ(system().coils[0].applProps[0], "BREAST");
  // The size is asserted fatally because the next line indexes element 0, which would be undefined
  // on an empty vector.
  ASSERT_EQ(system().grad.forbiddenTR_ms.size(), 1u);
  EXPECT_DOUBLE_EQ(system().grad.forbiddenTR_ms[0].high, 2.5);
}

TEST_F(ConfigFile, ErrorsNameFileAndKeyAndChangeNothing) {
  struct Case {
    const char* json;
    const char* message; // after "<file>: "
  };
  // The first case puts a valid b0_T of 3.0 before an unknown key, so a loader that stored values
  // while reading would leave 3.0 behind. Messages give the full dotted path even for nested
  // input. The last case names no key, because 1e309 exceeds the range of a double and parsing
  // already stops there.
  const Case cases[] = {
      {R"({"b0_T": 3.0, "grad": {"maxAmpl": 1}})", "key 'grad.maxAmpl': unknown key"},
      {R"({"b0_T": "high"})", "key 'b0_T': number expected"},
      {R"({"rf": {"excitationLead_us": 10.5}})", "key 'rf.excitationLead_us': integer expected"},
      {R"({"corsa": 1})", "key 'corsa': boolean expected"},
      {R"({"nuclei[10]": {"g": 1}})", "key 'nuclei[10]': index out of range"},
      {R"({"coils": [{"elementId": 7}]})", "key 'coils[0].elementId': string expected"},
      {R"({"grad": {"mode": [{}, {}, {}, {}]}})", "key 'grad.mode': at most 3 elements"},
      {R"({"bogus": 1})", "key 'bogus': unknown key"},
      // Values no system has.
      {R"({"b0_T": 0})", "key 'b0_T': the field strength must be positive"},
      {R"({"fovMax_mm": 0.0})", "key 'fovMax_mm': the maximum FOV must be positive"},
      {R"({"adc": {"maxColumns": 0}})", "key 'adc.maxColumns': the readout needs at least one column"},
      {R"({"adc.dwellRaster_ns": 0})", "key 'adc.dwellRaster_ns': the dwell raster must be at least 1 ns"},
      {R"({"grad.maxAmplNominal": 0})", "key 'grad.maxAmplNominal': the gradient amplitude limit must be positive"},
      {R"({"grad": {"mode[2]": {"minRise": 0}}})",
       "key 'grad.mode[2].minRise': the gradient rise-time limit must be positive"},
      {R"({"readoutOSFactor": 0.5})", "key 'readoutOSFactor': the readout oversampling factor must be at least 1"},
      {R"({"nuclei[0].g": 0})", "key 'nuclei[0].g': a nucleus needs a gyromagnetic ratio"},
      {R"({"b0_T": 1e309})", "parse error: number overflow parsing '1e309'"},
  };
  for (const Case& c : cases) {
    // A fresh string per case keeps the message of an earlier case from satisfying a later one.
    std::string err;
    const std::string file = write(c.json);
    EXPECT_FALSE(mrfw::tools::applyConfigFile(file, err)) << c.json;
    EXPECT_EQ(err, file + ": " + c.message);
    // The value must still be the default after every refused file. This relies on the test
    // starting from the defaults, since system() is shared state.
    EXPECT_DOUBLE_EQ(system().b0_T, 1.494) << c.json;
    EXPECT_FALSE(system().corsa);
  }
}

TEST_F(ConfigFile, UnreadableFileIsNamed) {
  std::string err;
  EXPECT_FALSE(mrfw::tools::applyConfigFile(m_file + ".missing", err));
  EXPECT_EQ(err, m_file + ".missing: cannot open");
  EXPECT_FALSE(mrfw::tools::applyConfigFile(write("{ not json"), err));
  // Only the start of the message is compared, leaving the parser's own wording free to change.
  // With a start position of 0, rfind can match only at the beginning, so a result of 0 means that
  // err begins with the file name.
  EXPECT_EQ(err.rfind(m_file + ": ", 0), 0u) << err;
}

} // namespace
