// Every example protocol of each sequence, taken as the host takes it (--adapt), plays the same
// timeline in the host plug-in and in the real-time object: the same blocks and events, and the
// same reported times and energy. (The protocols may differ where the host writes values for the
// real-time object to read.)
#include "DriverRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Sequence {
  const char* name;
  const char* host;
  const char* meas;
};

const Sequence kSequences[] = {
    {"kesp", PLUGIN_KESP, MEAS_KESP},
    {"marlo", PLUGIN_MARLO, MEAS_MARLO},
    {"quendo", PLUGIN_QUENDO, MEAS_QUENDO},
    {"sarvik", PLUGIN_SARVIK, MEAS_SARVIK},
};

struct Row {
  Sequence seq;
  std::string example; // file name below tools/examples/<seq>
};

// The timeline without the protocol lines, and the report lines of what was played.
struct Played {
  int exitCode = -1;
  std::string output;
  std::vector<std::string> timeline;
  std::vector<std::string> report;
};

Played play(const std::string& program, const std::string& file) {
  char path[] = "/tmp/drivers_agree_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  Played p;
  std::map<std::string, std::string> report;
  mr_e2e::runCommand(program + " --prot " + mr_e2e::quoted(file) + " --adapt --timeline " +
                           mr_e2e::quoted(std::string("dump=") + path) + " 2>&1",
                       &p.exitCode, &p.output, &report);
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("P ", 0) != 0) p.timeline.push_back(line);
  std::remove(path);
  for (const char* key : {"result", "adapt", "prep", "check", "run", "TR", "measurement time", "RF energy",
                          "relevant readouts", "timeline findings"})
    p.report.push_back(std::string(key) + ": " + (report.count(key) ? report[key] : "-"));
  return p;
}

class DriversAgree : public testing::TestWithParam<Row> {};

TEST_P(DriversAgree, SameTimelineFromTheAdaptedProtocol) {
  const Row& r = GetParam();
  const std::string file = std::string(EXAMPLES) + "/" + r.seq.name + "/" + r.example;
  const Played host = play(mr_e2e::quoted(MR_E2E_MRHOST) + " " + mr_e2e::quoted(r.seq.host), file);
  const Played meas = play(mr_e2e::quoted(r.seq.meas), file);
  EXPECT_EQ(host.exitCode, meas.exitCode) << host.output << meas.output;
  EXPECT_EQ(host.report, meas.report) << host.output << meas.output;
  ASSERT_EQ(host.timeline.size(), meas.timeline.size());
  for (size_t i = 0; i < host.timeline.size(); ++i) ASSERT_EQ(host.timeline[i], meas.timeline[i]) << "line " << i;
}

std::vector<Row> rows() {
  std::vector<Row> v;
  for (const auto& s : kSequences) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(EXAMPLES) + "/" + s.name))
      if (e.path().extension() == ".json") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) v.push_back({s, f});
  }
  return v;
}

std::string rowName(const testing::TestParamInfo<Row>& i) {
  std::string n = std::string(i.param.seq.name) + "_" + i.param.example.substr(0, i.param.example.size() - 5);
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Examples, DriversAgree, testing::ValuesIn(rows()), rowName);

} // namespace
