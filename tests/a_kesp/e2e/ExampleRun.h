#pragma once
// What the example-protocol end-to-end checks share: an example paired with the driver it runs
// through, the test names made from the pair, and one driver run per pair kept for all the checks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "DriverRun.h"

namespace kesp_e2e {

template <class Example>
struct ExampleParam {
  Example example;
  Driver driver;
};

template <class Example>
void PrintTo(const ExampleParam<Example>& p, std::ostream* os) {
  *os << p.example.name;
}

// "<example>_host" or "<example>_meas".
template <class Example>
std::string exampleParamName(const testing::TestParamInfo<ExampleParam<Example>>& i) {
  return std::string(i.param.example.name) + (i.param.driver == Driver::Host ? "_host" : "_meas");
}

// Every example through both drivers.
template <class Example, std::size_t N>
std::vector<ExampleParam<Example>> exampleParams(const Example (&aExamples)[N]) {
  std::vector<ExampleParam<Example>> v;
  for (const auto& e : aExamples)
    for (Driver d : {Driver::Host, Driver::Meas}) v.push_back({e, d});
  return v;
}

// The run of the pair's driver on the protocol file (with its timeline), made on first request.
template <class Example>
const DriverResult& cachedExampleRun(const ExampleParam<Example>& p, const std::string& protPath) {
  static std::map<std::string, DriverResult> cache;
  const std::string key = exampleParamName(testing::TestParamInfo<ExampleParam<Example>>(p, 0));
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, runDriver(p.driver, {"--prot", protPath}, true)).first;
  return it->second;
}

// The RF block information of an export record file (--expo): the blocks and their summed
// durations and energies.
struct RFBlockSums {
  long blocks = 0;
  double duration_s = 0.0, energy_Ws = 0.0;
};

inline RFBlockSums readRFBlockInfos(const std::string& expoPath) {
  RFBlockSums sums;
  std::ifstream in(expoPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("RFBlockInfo[", 0) != 0) continue;
    ++sums.blocks;
    sums.duration_s += std::strtod(line.c_str() + line.find("duration ") + 9, nullptr);
    sums.energy_Ws += std::strtod(line.c_str() + line.find("energy ") + 7, nullptr);
  }
  return sums;
}

// The reported measurement time, total time and RF energy are what the run played.
inline void expectReportedAsPlayed(const DriverResult& r) {
  const double played = reportNumber(r, "timeline played time");
  ASSERT_GT(played, 0.0);
  EXPECT_EQ(reportNumber(r, "measurement time"), played);
  EXPECT_EQ(reportNumber(r, "total measurement time"), played);
  const double energy = reportNumber(r, "timeline RF energy");
  ASSERT_GT(energy, 0.0);
  EXPECT_NEAR(reportNumber(r, "RF energy"), energy, 1e-6 * energy);
}

} // namespace kesp_e2e
