// sarvik measured from outside: protocols varied from the examples and the default protocol run
// through both drivers, and the recorded timeline of every accepted one is checked by the
// independent checker (tests/a_kesp_e2e/TimelineCheck): TE and moments at every echo of each
// contrast, gradient limits, TR, bandwidth, each line once, reported time and energy as played.
// A refused protocol is refused by its preparation, never by a later step, a crash or a hang.
#include "PlayedCheck.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::string example(const char* name) { return std::string(SARVIK_EXAMPLES) + "/" + name + ".json"; }

bool expectPlayedAsAsked(bool host, const std::vector<std::string>& args) {
  return kesp_e2e::expectPlayedAsAsked(host, args, "sarvik");
}

struct Choice {
  const char* key;
  std::vector<const char*> values;
};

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

// Example names; nullptr is the default protocol. The last two keep their own echo times.
const char* const kBases[] = {"linear", "centric", "radial", "quick_fat_sat", "spir", nullptr, "in_opposed_phase", "dixon"};

std::vector<std::string> draw(unsigned seed) {
  std::mt19937 rng(seed);
  const auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
  const size_t b = pick(std::size(kBases));
  const bool ownEchoes = b >= 6;
  std::vector<std::string> args;
  if (kBases[b]) args = {"--prot", example(kBases[b])};
  const auto set = [&args](const std::string& k, const std::string& v) {
    args.push_back("--set");
    args.push_back(k + "=" + v);
  };
  for (const Choice& c : kChoices)
    if (rng() % 2) set(c.key, c.values[pick(c.values.size())]);
  switch (pick(4)) {
  case 0: { // a slab of other partitions
    const long par = std::vector<long>{8, 12, 24, 32}[pick(4)];
    set("kSpace.partitions", std::to_string(par));
    set("kSpace.imagesPerSlab", std::to_string(par));
    break;
  }
  case 1: // 2D
    set("kSpace.dimension", "2");
    set("preparationPulses.fatSuppression", "4");
    break;
  case 2: // triggered
    set("physiology.slot[0]", R"({"signal":2,"method":2})");
    set("physiology.scanWindow[2]", "900");
    break;
  default: break;
  }
  if (!ownEchoes) {
    const long te = 2000 + 250 * static_cast<long>(pick(9));
    set("TOM", "1");
    set("te[0]", std::to_string(te));
    set("tr[0]", std::to_string(te + 3000 + 500 * static_cast<long>(pick(8))));
  }
  return args;
}

TEST(SarvikPlayedCheck, ExamplesAndDefaultPlayAsAsked) {
  const char* names[] = {"linear", "centric", "radial", "quick_fat_sat", "spir", "dixon", "in_opposed_phase"};
  for (const char* n : names)
    for (bool host : {true, false}) EXPECT_TRUE(expectPlayedAsAsked(host, {"--prot", example(n)})) << n;
  // The default protocol, as the host adapts it.
  EXPECT_TRUE(expectPlayedAsAsked(true, {"--adapt"}));
}

TEST(SarvikPlayedCheck, SeededProtocolsPlayAsAskedOrAreRefusedByPreparation) { kesp_e2e::expectSeededSweep(70, draw, "sarvik"); }

} // namespace
