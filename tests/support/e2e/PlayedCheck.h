#pragma once
// The sweep step shared by the end-to-end tests that measure a sequence from outside: one driver
// run, either refused by the preparation (or by the host driver's check of the declared limits)
// or played as the independent checker (TimelineCheck.h) recomputes it, with no RF pulse under a
// gradient still running from an earlier block.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "DriverRun.h"
#include "TimelineCheck.h"

namespace mr_e2e {

// Returns true when the protocol played (and was checked), false when it was refused.
inline bool expectPlayedAsAsked(bool host, const std::vector<std::string>& args,
                                const std::string& sequence = MR_E2E_SEQUENCE) {
  const PlayedRun r = runPlayed(host, args);
  std::string cmd = host ? "mrhost " + sequence : "mrmeas_" + sequence;
  for (const auto& a : args) cmd += " " + a;
  EXPECT_NE(r.exitCode, 124) << "hang: " << cmd;
  EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << cmd << "\n" << r.output;
  EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << cmd << "\n" << r.output;
  if (r.exitCode == 2 && r.output.find("outside the sequence's limits") != std::string::npos) return false;
  if (r.exitCode != 0) {
    EXPECT_EQ(r.exitCode, 1) << cmd << "\n" << r.output;
    // A protocol the preparation accepts checks and runs.
    const auto run = r.report.find("run");
    EXPECT_TRUE(run != r.report.end() && run->second == "not run (an earlier step failed)") << cmd << "\n" << r.output;
    const auto check = r.report.find("check");
    EXPECT_TRUE(check == r.report.end() || check->second == "not run (an earlier step failed)") << cmd << "\n" << r.output;
    return false;
  }
  EXPECT_EQ(r.report.at("result"), "ok") << cmd;
  std::string findings;
  for (const auto& f : checkPlayedRun(r)) findings += "\n" + f;
  for (const auto& f : checkRfUnderOtherBlocksGradients(r.dump)) findings += "\n" + f;
  EXPECT_TRUE(findings.empty()) << cmd << findings;
  return true;
}

// Seeds 1..n, odd ones through the host driver and even ones through the measurement driver, each
// drawn protocol played or refused as above; stops at the first failure. At least a third plays.
// The measurement half passes the limit check over, so that the sequence's own preparation meets
// the values the host half refuses on load.
inline void expectSeededSweep(unsigned n, const std::function<std::vector<std::string>(unsigned)>& draw,
                              const std::string& sequence = MR_E2E_SEQUENCE) {
  long played = 0, total = 0;
  for (unsigned seed = 1; seed <= n; ++seed) {
    const bool host = seed % 2 == 1;
    std::vector<std::string> args = draw(seed);
    if (!host) args.insert(args.begin(), "--no-limit-check");
    played += expectPlayedAsAsked(host, args, sequence) ? 1 : 0;
    ++total;
    if (testing::Test::HasFailure()) break;
  }
  std::cout << sequence << " sweep: " << played << " of " << total << " protocols played\n";
  // The sweep reaches playing protocols, not only refusals.
  EXPECT_GE(played * 3, total) << played << " of " << total << " played";
}

// The examples through both drivers and the default protocol as the host adapts it play as asked.
inline void expectExamplesAndDefaultPlayAsAsked(const std::vector<const char*>& examples) {
  for (const char* n : examples)
    for (bool host : {true, false}) EXPECT_TRUE(expectPlayedAsAsked(host, {"--prot", examplePath(n)})) << n;
  // The default protocol, as the host adapts it.
  EXPECT_TRUE(expectPlayedAsAsked(true, {"--adapt"}));
}

// A protocol key a sweep varies and the values it draws from.
struct Choice {
  const char* key;
  std::vector<const char*> values;
};

// The driver arguments of one seeded draw: the base protocol, then "--set key=value" per value
// drawn.
class ProtocolDraw {
public:
  explicit ProtocolDraw(unsigned seed) : rng_(seed) {}

  // A number below n.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  // Heads or tails.
  bool coin() { return rng_() % 2 != 0; }
  // The base protocol: an example's, or the default protocol for nullptr.
  void base(const char* example) {
    if (example) args = {"--prot", examplePath(example)};
  }
  void set(const std::string& key, const std::string& value) {
    args.push_back("--set");
    args.push_back(key + "=" + value);
  }
  // Each key set to one of its values or left as the base has it.
  template <std::size_t N>
  void setSome(const Choice (&choices)[N]) {
    for (const Choice& c : choices)
      if (coin()) set(c.key, c.values[pick(c.values.size())]);
  }

  std::vector<std::string> args;

private:
  std::mt19937 rng_;
};

} // namespace mr_e2e
