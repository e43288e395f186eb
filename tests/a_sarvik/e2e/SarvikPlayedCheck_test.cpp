// sarvik measured from outside: protocols varied from the examples and the default protocol run
// through both drivers, and the recorded timeline of every accepted one is checked by the
// independent checker (tests/support/e2e/TimelineCheck): TE and moments at every echo of each
// contrast, gradient limits, TR, bandwidth, each line once, reported time and energy as played.
// A refused protocol is refused by its preparation, never by a later step, a crash or a hang.
#include "PlayedCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace mr_e2e;

// Example names; nullptr is the default protocol. The last two keep their own echo times.
const char* const kBases[] = {"linear", "centric", "radial", "quick_fat_sat", "spir", nullptr, "in_opposed_phase", "dixon"};

// What the sweep varies on top of a base protocol; each key is drawn or left as the base has it.
const Choice kChoices[] = {
    {"kSpace.baseResolution", {"128", "64", "96", "192", "256"}},
    {"kSpace.phaseEncodingLines", {"64", "32", "48", "96", "128"}},
    {"rxSpec.bandWidthPerPixel[0]", {"490", "260", "390", "650", "790"}},
    {"kSpace.phasePartialFourierFactor", {"16", "8", "4"}},
    {"kSpace.slicePartialFourierFactor", {"16", "8", "4"}},
    {"kSpace.reordering", {"1", "2"}},
    {"preparationPulses.fatSuppression", {"4", "8", "32"}},
    {"PAT.AccelFactPE", {"1", "2"}},
    {"repetitions", {"0", "1"}},
    {"kSpace.asymmetricEcho", {"true", "false"}},
};

std::vector<std::string> draw(unsigned seed) {
  ProtocolDraw d(seed);
  const size_t b = d.pick(std::size(kBases));
  const bool ownEchoes = b >= 6;
  d.base(kBases[b]);
  d.setSome(kChoices);
  switch (d.pick(4)) {
  case 0: { // a slab of other partitions
    const long par = std::vector<long>{8, 12, 24, 32}[d.pick(4)];
    d.set("kSpace.partitions", std::to_string(par));
    d.set("kSpace.imagesPerSlab", std::to_string(par));
    break;
  }
  case 1: // 2D
    d.set("kSpace.dimension", "2");
    d.set("preparationPulses.fatSuppression", "4");
    break;
  case 2: // triggered
    d.set("physiology.slot[0]", R"({"signal":2,"method":2})");
    d.set("physiology.scanWindow[2]", "900");
    break;
  default: break;
  }
  if (!ownEchoes) {
    const long te = 2000 + 250 * static_cast<long>(d.pick(9));
    d.set("TOM", "1");
    d.set("te[0]", std::to_string(te));
    d.set("tr[0]", std::to_string(te + 3000 + 500 * static_cast<long>(d.pick(8))));
  }
  return d.args;
}

TEST(SarvikPlayedCheck, ExamplesAndDefaultPlayAsAsked) {
  expectExamplesAndDefaultPlayAsAsked(
      {"linear", "centric", "radial", "quick_fat_sat", "spir", "dixon", "in_opposed_phase"});
}

// The checker is not blind to a pulse under an earlier block's gradient: the read dephaser of the
// kernel before the second fat saturation made 1 ms longer runs 740 us into the saturation pulse.
TEST(SarvikPlayedCheck, TheCheckerFindsAPulseUnderAnEarlierBlocksGradient) {
  const PlayedRun r = runPlayed(false, {"--prot", examplePath("quick_fat_sat")});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(checkRfUnderOtherBlocksGradients(r.dump).empty());
  std::string changed = r.dump;
  const auto sat = changed.find("role=saturation", changed.find("role=saturation") + 1);
  ASSERT_NE(sat, std::string::npos);
  const auto dephaser = changed.rfind(" f=1020 d=330 a=13.233082706766917 id=Read out dephasing gradient", sat);
  ASSERT_NE(dephaser, std::string::npos);
  changed.replace(dephaser, 8, " f=2020 ");
  const auto findings = checkRfUnderOtherBlocksGradients(changed);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_THAT(findings[0], testing::HasSubstr("(saturation) plays under the read gradient of an earlier block, running until"));
}

TEST(SarvikPlayedCheck, SeededProtocolsPlayAsAskedOrAreRefusedByPreparation) { expectSeededSweep(70, draw, "sarvik"); }

} // namespace
