#pragma once
// The sweep step shared by the end-to-end tests that measure a sequence from outside: one driver
// run, either refused by the preparation (or by the host driver's check of the declared limits)
// or played as the independent checker (TimelineCheck.h) recomputes it.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "TimelineCheck.h"

namespace kesp_e2e {

// Returns true when the protocol played (and was checked), false when it was refused.
inline bool expectPlayedAsAsked(bool host, const std::vector<std::string>& args, const std::string& sequence) {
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
  EXPECT_TRUE(findings.empty()) << cmd << findings;
  return true;
}

// Seeds 1..n, odd ones through the host driver and even ones through the measurement driver, each
// drawn protocol played or refused as above; stops at the first failure. At least a third plays.
inline void expectSeededSweep(unsigned n, const std::function<std::vector<std::string>(unsigned)>& draw,
                              const std::string& sequence) {
  long played = 0, total = 0;
  for (unsigned seed = 1; seed <= n; ++seed) {
    played += expectPlayedAsAsked(seed % 2 == 1, draw(seed), sequence) ? 1 : 0;
    ++total;
    if (testing::Test::HasFailure()) break;
  }
  std::cout << sequence << " sweep: " << played << " of " << total << " protocols played\n";
  // The sweep reaches playing protocols, not only refusals.
  EXPECT_GE(played * 3, total) << played << " of " << total << " played";
}

} // namespace kesp_e2e
