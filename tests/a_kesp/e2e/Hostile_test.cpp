// Hostile inputs through both drivers as processes: each is named in the output with its cause and
// ends with exit 2 (bad input) or a failed step with a message (exit 1); none crashes, trips a
// sanitizer or hangs.
#include "DriverRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using mr_e2e::Driver;
using mr_e2e::DriverResult;
using mr_e2e::runDriver;

// Picks the drivers a row runs through: allParams turns a Both row into two tests and a HostOnly
// row into one. The HostOnly rows below are those that pass --registry or --card.
enum Drivers { Both, HostOnly, MeasOnly };

// One row of the table. Rows are filled by position, so a new field belongs at the end, or every
// row has to change with it.
struct Hostile {
  const char* name;
  Drivers drivers;
  std::vector<std::string> args; // "@FILE@" is replaced by the path of a file holding `file`
  // Empty means that no file is written, so a row that passes @FILE@ needs text here.
  std::string file;
  int exitCode;
  // Matched as a substring. Rows starting with ": parse error" leave out what is printed ahead of
  // the colon, because the file's path changes with the process id.
  std::string expect; // a part of the output
};

// Repeats open and close the same number of times around inner, so the brackets balance and depth
// is the only fault. 6000 levels of "[" and "]" make 12000 bytes; 0 levels give inner alone.
std::string nested(int levels, const std::string& open, const std::string& close, const std::string& inner) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

// Long enough to break the 600-character line limit checked below if it were echoed whole; its row
// expects 200 characters followed by "...".
const std::string kLongKey(5000, 'k');

// Some values appear twice: refused on load with exit 2, then with --no-limit-check, where
// preparation has to fail with exit 1. For averages=2147483648 the second row expects 2^31 x 128 =
// 274877906944 kernel calls, above the bound of 2^28 = 268435456.
std::vector<Hostile> table() {
  return {
      // Readers.
      {"NumberBeyondDouble", Both, {"--prot", "@FILE@"}, R"({"flipAngle": 1e309})", 2,
       ": parse error: number overflow parsing '1e309'"},
      {"NestedArrays12KB", Both, {"--prot", "@FILE@"}, nested(6000, "[", "]", ""), 2,
       ": parse error: nesting deeper than 32 levels"},
      {"NestedSetValue", Both, {"--set", "kSpace=" + nested(40, "{\"a\": ", "}", "1")}, "", 2,
       "parse error: nesting deeper than 32 levels"},
      {"SetValueKeyTwice", Both, {"--set", R"(kSpace={"partitions": 8, "partitions": 16})"}, "", 2,
       "parse error: key 'partitions' given twice in one object"},
      {"DuplicateKey", Both, {"--prot", "@FILE@"}, R"({"contrasts": 1, "contrasts": 2})", 2,
       ": parse error: key 'contrasts' given twice in one object"},
      {"SameFieldDottedAndNested", Both, {"--prot", "@FILE@"},
       R"({"kSpace.baseResolution": 128, "kSpace": {"baseResolution": 64}})", 2,
       "key 'kSpace.baseResolution': given twice"},
      {"EnumValueNotNamed", Both, {"--set", "kSpace.dimension=3"}, "", 2,
       "key 'kSpace.dimension': value 3 is not one of DIM_1 (1), DIM_2 (2), DIM_3 (4)"},
      {"Beyond64Bits", Both, {"--set", "averages=9223372036854775808"}, "", 2,
       "key 'averages': value 9223372036854775808 out of range -9223372036854775808..9223372036854775807"},
      {"LongKeyEchoCut", Both, {"--set", kLongKey + "=1"}, "", 2, "key '" + std::string(200, 'k') + "...': unknown key"},
      {"ConfigWithoutColumns", Both, {"--config", "@FILE@"}, R"({"adc": {"maxColumns": 0}})", 2,
       "key 'adc.maxColumns': the readout needs at least one column"},
      {"ConfigWithoutField", Both, {"--config", "@FILE@"}, R"({"b0_T": 0})", 2,
       "key 'b0_T': the field strength must be positive"},
      {"RegistrySeedBeyondDouble", HostOnly, {"--registry", "@FILE@"}, R"({"SOFTWARE\\X": {"v": 1e309}})", 2,
       "not valid JSON (parse error: number overflow parsing '1e309')"},
      // Limits on load (both drivers).
      {"Averages2p31", Both, {"--set", "averages=2147483648"}, "", 2,
       "averages = 2147483648 is outside 1..32 (setAverages)"},
      {"Segments1e7", Both, {"--set", "fastImaging.segments=10000000"}, "", 2,
       "fastImaging.segments = 10000000 is outside 1..127 (setSegments)"},
      {"CardiacPhases1e7", Both, {"--set", "physiology.phases=10000000"}, "", 2,
       "physiology.phases = 10000000 is outside 1..128 (setPhases)"},
      {"ThicknessZeroRefused", Both, {"--set", "sliceSeries[0].thickness=0"}, "", 2,
       "sliceSeries[0].thickness = 0.0 is outside 1..250 (setSliceThickness)"},
      {"FlipAngle1e6", Both, {"--set", "flipAngle=1e6"}, "", 2, "flipAngle = 1000000.0 is outside 1..90 (setFlipAngle)"},
      {"CardMeasBeyond32Bits", HostOnly, {"--card", "meas=3000000000"}, "", 2, "is outside the limits of 'meas'"},
      // What the sequence makes of them when the limit check is passed over.
      {"Averages2p31Prepared", Both, {"--no-limit-check", "--set", "averages=2147483648"}, "", 1,
       "SeqLoop::prep: the protocol plays 274877906944 kernel calls in 1 measurement(s), more than 268435456"},
      {"ThicknessZero", Both, {"--no-limit-check", "--set", "sliceSeries[0].thickness=0"}, "", 1,
       "Slice thickness is not a positive number."},
      {"ReadoutFOVZero", Both, {"--no-limit-check", "--set", "sliceSeries[0].readoutFOV=0"}, "", 1,
       "Readout FOV is not a positive number."},
      {"PhaseFOVNegative", Both, {"--no-limit-check", "--set", "sliceSeries[0].phaseFOV=-5"}, "", 1,
       "Phase FOV is not a positive number."},
      {"TE2p31", Both, {"--no-limit-check", "--set", "te[0]=2147483647", "--set", "tr[0]=60000"}, "", 1,
       "untraced failure: SBBKESPKernel::calculateTiming Minimum TR outside the 32-bit range:_NLS_0xee14000d"},
      {"TEMinus2p63", Both, {"--no-limit-check", "--set", "te[0]=-9223372036854775808"}, "", 1,
       "TE fill time outside the 32-bit range"},
      {"NegativeRepetitionDelay", Both,
       {"--no-limit-check", "--set", "repetitions=1", "--set", "repetitionDelayTime[0]=-1"}, "", 1,
       "SeqLoop::prep: repetition delay 0 = -1 ms is outside 0..86400000 ms"},
  };
}

struct Param {
  Hostile h;
  Driver driver;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Param's namespace;
// otherwise a failure prints the raw bytes of the struct.
void PrintTo(const Param& p, std::ostream* os) { *os << p.h.name; }

class HostileInput : public testing::TestWithParam<Param> {};

TEST_P(HostileInput, IsNamedWithItsCause) {
  const Param& p = GetParam();
  // The process id keeps test processes running in parallel apart. Tests within one process run in
  // turn and reuse the path.
  const std::string path = testing::TempDir() + "kesp_hostile_" + std::to_string(::getpid()) + ".json";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // driver starts.
  if (!p.h.file.empty()) std::ofstream(path) << p.h.file;
  std::vector<std::string> args;
  for (const auto& a : p.h.args) {
    // Only an argument that is exactly @FILE@ is replaced, not one that contains it.
    if (a == "@FILE@") args.push_back(path);
    else args.push_back(a);
  }
  const DriverResult r = runDriver(p.driver, args, false);
  std::remove(path.c_str());
  EXPECT_EQ(r.exitCode, p.h.exitCode) << r.output;
  EXPECT_THAT(r.output, testing::HasSubstr(p.h.expect));
  // UndefinedBehaviorSanitizer reports "runtime error" and by default lets the program go on, so
  // the exit code alone could miss it.
  EXPECT_THAT(r.output, testing::Not(testing::HasSubstr("runtime error")));
  EXPECT_THAT(r.output, testing::Not(testing::HasSubstr("Sanitizer")));
  // No echoed input floods the output.
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 600u) << line.substr(0, 80);
}

std::vector<Param> allParams() {
  std::vector<Param> v;
  // The table is a temporary that lives as long as the loop, hence each Param holds its own copy
  // of the row.
  for (const auto& h : table()) {
    if (h.drivers != MeasOnly) v.push_back({h, Driver::Host});
    if (h.drivers != HostOnly) v.push_back({h, Driver::Meas});
  }
  return v;
}

// Test names must be unique and made of letters, digits and underscores, which binds the row names
// too: Averages2p31 becomes Averages2p31_host and Averages2p31_meas.
INSTANTIATE_TEST_SUITE_P(Inputs, HostileInput, testing::ValuesIn(allParams()), [](const testing::TestParamInfo<Param>& i) {
  return std::string(i.param.h.name) + (i.param.driver == Driver::Host ? "_host" : "_meas");
});

} // namespace
