// ulmrik gated on the respiratory signal through the measurement driver, with the physiology unit
// simulated from the configuration file: every request is played until the gate is open, with its
// readouts disabled while the gate is closed, requests after index 20 wait for the gate, the run
// lasts what the gate gives, and a signal that never comes ends the run with 0xEF1403F3.
#include "DriverRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

constexpr int64_t kPeriod_us = 400000; // respiration in the configuration below
constexpr int64_t kOpen_us = 200000;   // gate window 0.5

struct Block {
  int64_t start_us = 0, dur_us = 0;
  int64_t callStart_us = 0; // start of the request the block belongs to (its gate query)
  std::string kind;
  bool wakeupEvent = false;
  bool hasAdc = false, enabled = false;
  long line = 0, slice = 0, acq = 0;
};

std::vector<Block> blocks(const std::string& dump) {
  std::vector<Block> v;
  std::istringstream in(dump);
  std::string line;
  int64_t callStart = -1;
  while (std::getline(in, line)) {
    if (line.rfind("B ", 0) == 0) {
      Block b;
      b.start_us = std::stoll(mr_e2e::field(line, "start_us"));
      b.dur_us = std::stoll(mr_e2e::field(line, "dur_us"));
      b.kind = mr_e2e::field(line, "kind");
      // A request starts after the fill (and wake-up wait) of the one before.
      if (b.kind == "fill" || b.kind == "wakeup") {
        callStart = -1;
      } else if (callStart < 0) {
        callStart = b.start_us;
      }
      b.callStart_us = callStart;
      v.push_back(b);
    } else if (!v.empty() && line.find(" ADC ") != std::string::npos) {
      Block& b = v.back();
      b.hasAdc = true;
      b.enabled = mr_e2e::field(line, "enabled") == "1";
      b.line = std::stol(mr_e2e::field(line, "line"));
      b.slice = std::stol(mr_e2e::field(line, "slice"));
      b.acq = std::stol(mr_e2e::field(line, "acq"));
    } else if (!v.empty() && line.find(" SYNC kind=wakeup") != std::string::npos) {
      v.back().wakeupEvent = true;
    }
  }
  return v;
}

// A configuration file whose respiratory signal is present or absent.
class PmuConfig {
public:
  explicit PmuConfig(bool respiration) {
    char name[] = "/tmp/ulmrik_pmu_XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    if (fd >= 0) close(fd);
    std::ofstream(path_) << R"({"pmu": {"signals": [)"
                         << R"({"signal": 2, "present": true, "period_ms": 1000.0, "gateWindow": 0.3},)"
                         << R"({"signal": 4, "present": true, "period_ms": 1000.0, "gateWindow": 0.3},)"
                         << R"({"signal": 8, "present": true, "period_ms": 1000.0, "gateWindow": 0.3},)"
                         << R"({"signal": 16, "present": )" << (respiration ? "true" : "false")
                         << R"(, "period_ms": 400.0, "gateWindow": 0.5}]}})";
  }
  ~PmuConfig() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

std::vector<std::string> gatedArgs(const PmuConfig& config, long method) {
  return {"--config", config.path(), "--prot", std::string(ULMRIK_EXAMPLES) + "/2d.json",
          "--set", "physiology.slot[0]={\"signal\":16,\"method\":" + std::to_string(method) + "}"};
}

bool gateOpen(int64_t t_us) { return t_us % kPeriod_us < kOpen_us; }

TEST(UlmrikGatedRun, EveryRequestPlaysUntilTheGateIsOpen) {
  const PmuConfig config(true);
  const mr_e2e::DriverResult free = mr_e2e::runDriver(mr_e2e::Driver::Meas, gatedArgs(config, 1), true);
  const mr_e2e::DriverResult gated = mr_e2e::runDriver(mr_e2e::Driver::Meas, gatedArgs(config, 4), true);
  for (const auto* r : {&free, &gated}) {
    ASSERT_EQ(r->exitCode, 0) << r->output;
    EXPECT_EQ(r->report.at("timeline findings"), "none") << r->output;
  }
  const std::vector<Block> ungated = blocks(free.dump);
  const std::vector<Block> played = blocks(gated.dump);

  // Requests in the order of the ungated run: (line, slice, average) of each kernel, and whether
  // it stores its readout (preparing scans do not).
  using Key = std::tuple<long, long, long>;
  std::vector<std::pair<Key, bool>> order;
  for (const Block& b : ungated)
    if (b.hasAdc) order.push_back({{b.line, b.slice, b.acq}, b.enabled});
  ASSERT_GT(order.size(), 100u);

  // Gated: a request is played again while the gate is closed at its start, with its readout
  // disabled; the play with the gate open is the ungated one. Without waiting (the first 21
  // indices) a request with k closed plays has k + 1 blocks.
  size_t next = 0;
  long disabled = 0, maxRepeats = 0, repeats = 0;
  int64_t waited_us = 0;
  bool waits = false;
  for (const Block& b : played) {
    if (b.kind == "wakeup") {
      waits = true;
      waited_us += b.dur_us;
      // The wait ends when the gate opens (at once while it is open).
      EXPECT_TRUE(gateOpen(b.start_us + b.dur_us)) << b.start_us;
      if (b.dur_us > 0) {
        EXPECT_EQ((b.start_us + b.dur_us) % kPeriod_us, 0) << b.start_us;
      }
      continue;
    }
    if (!b.hasAdc) continue;
    ASSERT_LT(next, order.size());
    EXPECT_EQ(Key(b.line, b.slice, b.acq), order[next].first) << "block at " << b.start_us;
    if (gateOpen(b.callStart_us)) {
      EXPECT_EQ(b.enabled, order[next].second) << "block at " << b.start_us;
      maxRepeats = std::max(maxRepeats, repeats);
      repeats = 0;
      ++next;
    } else {
      EXPECT_FALSE(b.enabled) << "block at " << b.start_us;
      ++disabled;
      ++repeats;
    }
  }
  EXPECT_EQ(next, order.size()) << "every request acquired once";
  EXPECT_TRUE(waits);
  // The closed half of a breath holds several TRs of a request that does not wait.
  EXPECT_GE(maxRepeats, 5);
  EXPECT_GT(disabled, 0);
  // The readouts stored are the ungated run's; the disabled ones are counted apart.
  EXPECT_EQ(mr_e2e::reportNumber(gated, "timeline readouts"), mr_e2e::reportNumber(free, "timeline readouts"));
  // Played time: the ungated run (as reported) plus one request time per closed play plus the waits.
  int64_t first = -1, second = -1;
  for (const Block& b : ungated)
    if (b.hasAdc) {
      if (first < 0) first = b.start_us;
      else if (second < 0) second = b.start_us;
    }
  const int64_t call_us = second - first;
  EXPECT_EQ(mr_e2e::reportNumber(free, "timeline played time"), mr_e2e::reportNumber(free, "total measurement time"));
  EXPECT_EQ(mr_e2e::reportNumber(gated, "timeline played time"),
            mr_e2e::reportNumber(free, "total measurement time") + double(disabled * call_us + waited_us));
}

TEST(UlmrikGatedRun, AbsentSignalEndsTheRunWithTheFailure) {
  const PmuConfig config(false);
  // The check plays gated kernels too and fails first; the run alone fails the same way.
  const mr_e2e::DriverResult checked = mr_e2e::runDriver(mr_e2e::Driver::Meas, gatedArgs(config, 4), false);
  EXPECT_EQ(checked.exitCode, 1) << checked.output;
  EXPECT_EQ(checked.report.at("check"), "0xEF1403F3 (gating without signal) FAILED") << checked.output;
  std::vector<std::string> args = gatedArgs(config, 4);
  args.insert(args.begin(), {"--steps", "prep,run"});
  const mr_e2e::DriverResult r = mr_e2e::runDriver(mr_e2e::Driver::Meas, args, true);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(r.report.at("run"), "0xEF1403F3 (gating without signal) FAILED") << r.output;
  EXPECT_NE(r.output.find("gate closed for 10000 queries in a row, aborting"), std::string::npos) << r.output;
  // The first request (index 0, no wait) is played 10 000 times with its readout disabled.
  long enabled = 0, disabledPlays = 0;
  for (const Block& b : blocks(r.dump))
    if (b.hasAdc) (b.enabled ? enabled : disabledPlays) += 1;
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(disabledPlays, 10000);
}

} // namespace
