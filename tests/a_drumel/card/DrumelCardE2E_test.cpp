// drumel's card handlers through the host driver's card mode (mrhost with drumel.so): the TR
// range, the phases the card leaves after an edit, the physiology card under retrospective
// gating and the special card's parameters from a seeded registry.
#include "DriverRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using mr_e2e::Driver;
using mr_e2e::runDriver;

// The line of the output that starts with the text, "" without one.
std::string lineWith(const std::string& out, const std::string& head) {
  std::size_t at = out.find(head);
  if (at == std::string::npos) return "";
  return out.substr(at, out.find('\n', at) - at);
}

std::vector<std::string> withList(std::vector<std::string> args) {
  args.insert(args.end(), {"--card-list", "--timeline", "none"});
  return args;
}

// ECG with retrospective gating (option 239) chosen on the card, then the further arguments. Gated,
// the TR must be the duration of one request (27.24 ms for the default protocol), or Prep refuses
// it as not minimal.
std::vector<std::string> retrospectivelyGated(std::vector<std::string> more) {
  std::vector<std::string> args = {"--set", "physiology.scanWindow[2]=700", "--set", "physiology.triggerWindow[2]=5",
                                   "--set", "tr[0]=27240", "--card", "sig_mode1=239"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(DrumelCardE2E, TRRangeAndPhasesAfterAnEdit) {
  const auto r = runDriver(Driver::Host, withList({"--set", "physiology.phases=4", "--card", "segments=2"}), false);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(lineWith(r.output, "card parameter tr.0 "),
            "card parameter tr.0 [tr[0]]: double 166.00 ms, limits 0.10..5000.00 ms step 0.05 (class 1), available, "
            "reached by the sequence");
  // Without retrospective gating the card offers one phase, and the edit set it.
  EXPECT_EQ(lineWith(r.output, "card parameter phys_phas "),
            "card parameter phys_phas [physiology.phases]: long 1, limits 1 (class 1), available, reached by the "
            "sequence");
  EXPECT_NE(r.output.find("result: ok"), std::string::npos) << r.output;

  // A TR beyond the range is refused before the sequence sees it.
  const auto refused = runDriver(Driver::Host, {"--card", "tr.0=5000.05", "--timeline", "none"}, false);
  EXPECT_EQ(refused.exitCode, 2) << refused.output;
}

TEST(DrumelCardE2E, RetrospectiveGatingOnThePhysiologyCard) {
  const auto r = runDriver(Driver::Host, withList(retrospectivelyGated({})), false);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(lineWith(r.output, "card parameter sig_mode1 ").rfind(
                "card parameter sig_mode1 [physiology.slot[0]]: selection 239 (ECG, retrospective gating)", 0),
            0u)
      << r.output;
  EXPECT_EQ(lineWith(r.output, "card parameter acq_win1 [").rfind(
                "card parameter acq_win1 [physiology.scanWindow[first signal]]: long 1000 ms, limits 5..10000 ms step "
                "5 (class 1), not available",
                0),
            0u)
      << r.output;
  EXPECT_NE(lineWith(r.output, "card parameter phys_phas ").find("not available"), std::string::npos) << r.output;
}

// A protocol switched to retrospective gating on the card switches back to no physiology, which
// every sequence offers though drumel declares gating only, and prepares as the default does.
TEST(DrumelCardE2E, RetrospectiveGatingSwitchesBackToNoSignal) {
  const auto r = runDriver(Driver::Host, withList(retrospectivelyGated({"--card", "sig_mode1=236"})), false);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(lineWith(r.output, "card parameter sig_mode1 ").rfind(
                "card parameter sig_mode1 [physiology.slot[0]]: selection 236 (no signal), options 236 (no signal)", 0),
            0u)
      << r.output;
  EXPECT_EQ(r.output.find("not an option"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("result: ok"), std::string::npos) << r.output;
}

TEST(DrumelCardE2E, SpecialCardFromTheRegistry) {
  const std::string seed = testing::TempDir() + "drumel_retro_card.json";
  {
    std::ofstream f(seed);
    f << "{ \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Valdrin\\\\Orrelin4\\\\MRConfig\\\\ModalityPermanent\\\\Sequence\\\\"
         "TRetroCutoff\": { \"SEQ_SPECIAL_CARD\": 1 },"
         " \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Valdrin\\\\Orrelin4\\\\MRConfig\\\\ModalityPermanent\\\\Sequence\\\\"
         "TRetroFixedRRWindow\": { \"SEQ_SPECIAL_CARD\": 1 } }";
  }
  const auto r = runDriver(Driver::Host, withList({"--registry", seed, "--card", "seq_wip10=false"}), false);
  std::remove(seed.c_str());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(lineWith(r.output, "card parameter seq_wip11:"), "") << r.output;
  EXPECT_NE(lineWith(r.output, "card parameter seq_wip10:"), "") << r.output;
  EXPECT_EQ(lineWith(r.output, "card parameter seq_wip1:"), "");
  EXPECT_NE(r.output.find("card parameters created by the sequence: 2 listed"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("result: ok"), std::string::npos) << r.output;
}

} // namespace
