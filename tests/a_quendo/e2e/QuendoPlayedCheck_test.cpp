// quendo measured from outside: protocols varied from the examples and the default protocol run
// through both drivers, and the recorded timeline of every accepted one is checked by the
// independent checker (tests/support/e2e/TimelineCheck): TE and moments at every echo, gradient
// limits, TR and TI, bandwidth, each line once, reported time and energy as played. A refused
// protocol is refused by its preparation, never by a later step, a crash or a hang.
#include "PlayedCheck.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace mr_e2e;

// What the sweep varies on top of a base protocol; each draw picks one value per key.
const Choice kChoices[] = {
    {"kSpace.baseResolution", {"128", "64", "96", "192", "256"}},
    {"kSpace.phaseEncodingLines", {"64", "32", "48", "80", "128"}},
    {"rxSpec.bandWidthPerPixel[0]", {"490", "260", "390", "650", "780"}},
    {"kSpace.phasePartialFourierFactor", {"16", "8", "4", "2"}},
    {"kSpace.slicePartialFourierFactor", {"16", "8", "4"}},
    {"preparationPulses.fatSuppression", {"4", "1", "8"}},
    {"kSpace.ellipticalScanning", {"false", "true"}},
    {"kSpace.bolus", {"false", "true"}},
    {"repetitions", {"0", "1"}},
    {"averages", {"1", "2"}},
    {"kSpace.asymmetricEcho", {"true", "false"}},
};

// Example names; nullptr is the default protocol.
const char* const kBases[] = {"default_3d", "parallel_imaging", "triggered", nullptr};

// A seeded draw of a protocol; slabs, 2D, segments and inversion are drawn as groups since they
// go together.
std::vector<std::string> draw(unsigned seed) {
  ProtocolDraw d(seed);
  d.base(kBases[d.pick(std::size(kBases))]);
  d.setSome(kChoices);
  const long te = 2000 + 250 * static_cast<long>(d.pick(9));
  switch (d.pick(4)) {
  case 0: { // a thicker or thinner slab with its partitions
    const long par = std::vector<long>{8, 12, 24, 32}[d.pick(4)];
    d.set("kSpace.partitions", std::to_string(par));
    d.set("kSpace.imagesPerSlab", std::to_string(par));
    d.set("sliceSeries[0].thickness", std::to_string(4 * par) + ".0");
    break;
  }
  case 1: // 2D, one or more slices, sequential or interleaved
    d.set("kSpace.dimension", "2");
    d.set("kSpace.multiSliceMode", d.coin() ? "1" : "2");
    d.set("sliceSeries.size", std::to_string(1 + d.pick(3)));
    d.set("sliceSeries[0].thickness", "5.0");
    d.set("preparationPulses.fatSuppression", "4");
    break;
  case 2: { // segmented, with or without inversion
    d.set("fastImaging.segments", std::vector<const char*>{"2", "4", "8"}[d.pick(3)]);
    if (d.coin()) {
      d.set("preparationPulses.inversion", "2");
      d.set("ti[0]", std::to_string(200000 + 50000 * static_cast<long>(d.pick(5))));
    }
    break;
  }
  default: break;
  }
  d.set("TOM", "1");
  d.set("te[0]", std::to_string(te));
  d.set("tr[0]", std::to_string(te + 3000 + 500 * static_cast<long>(d.pick(8))));
  return d.args;
}

// The checker is not blind: a played run changed in one point (what the protocol asks, what the
// report says) gives the finding that names it.
TEST(QuendoPlayedCheck, TheCheckerFindsWhatDiffers) {
  const PlayedRun played = runPlayed(false, {"--prot", examplePath("default_3d")});
  ASSERT_EQ(played.exitCode, 0) << played.output;
  CheckFigures figures;
  ASSERT_TRUE(checkPlayedRun(played, &figures).empty());
  EXPECT_EQ(figures.echoesChecked, 64 * 16);
  struct Row {
    const char* from;
    const char* to;
    const char* finding;
  };
  const Row rows[] = {
      {"P te=[2000,", "P te=[2010,", "after the excitation, TE 2010"},
      {"P tr=[5000,", "P tr=[4990,", "with nothing between, TR 4990"},
      {"P rxSpec.bandWidthPerPixel=[490.0", "P rxSpec.bandWidthPerPixel=[500.0", "bandwidth 490.00 Hz/pixel, protocol 500.00"},
      {"P sliceSeries[0].phaseFOV=300.0", "P sliceSeries[0].phaseFOV=310.0", ": phase moment"},
      {"P sliceSeries[0].thickness=64.0", "P sliceSeries[0].thickness=60.0", ": slice moment"},
      {"P gradSpec.mode=1", "P gradSpec.mode=4", "summed slew"},
      {"P kSpace.partitions=16", "P kSpace.partitions=18", "16 of 18 partitions measured"},
      {"P kSpace.phaseEncodingLines=64", "P kSpace.phaseEncodingLines=60", "outside the matrix"},
      {" rf_Ws=0.0965", " rf_Ws=0.0975", "RF energy"},
      {" dur_us=5000 kind=kernel", " dur_us=5010 kind=kernel", "total measurement time"},
      {" line=29 ", " line=30 ", "measured twice"},
  };
  for (const Row& row : rows) {
    PlayedRun changed = played;
    const auto pos = changed.dump.find(row.from);
    ASSERT_NE(pos, std::string::npos) << row.from;
    changed.dump.replace(pos, std::string(row.from).size(), row.to);
    changed.prot.clear();
    std::istringstream lines(changed.dump);
    std::string line;
    while (std::getline(lines, line))
      if (line.rfind("P ", 0) == 0) changed.prot[line.substr(2, line.find('=') - 2)] = line.substr(line.find('=') + 1);
    std::string all;
    for (const auto& f : checkPlayedRun(changed)) all += f + "\n";
    EXPECT_NE(all.find(row.finding), std::string::npos) << row.from << " -> " << row.to << "\n" << all;
  }
}

TEST(QuendoPlayedCheck, ExamplesAndDefaultPlayAsAsked) {
  expectExamplesAndDefaultPlayAsAsked(
      {"default_3d", "bolus_timing", "quick_fat_sat_rsat", "triggered", "parallel_imaging"});
}

// The excitation's RF centre lies 7 us past a raster point: the echo still plays at TE (it played
// up to one raster step early), symmetric and asymmetric, 2D and 3D.
TEST(QuendoPlayedCheck, EchoAtTEWithTheExcitationCentreOffTheRaster) {
  const std::vector<std::vector<std::string>> rows = {
      {"--set", "kSpace.baseResolution=192", "--set", "kSpace.asymmetricEcho=false", "--set", "kSpace.dimension=2",
       "--set", "sliceSeries[0].thickness=5.0", "--set", "TOM=1", "--set", "te[0]=4000", "--set", "tr[0]=8500"},
      {"--prot", examplePath("parallel_imaging"), "--set", "kSpace.baseResolution=256", "--set",
       "rxSpec.bandWidthPerPixel[0]=650", "--set", "fastImaging.segments=2", "--set", "te[0]=3750", "--set",
       "tr[0]=8750"},
  };
  for (const auto& args : rows)
    for (bool host : {true, false}) EXPECT_TRUE(expectPlayedAsAsked(host, args));
}

// Segmented inversion recovery: the excitation that reads the k-space centre line lies TI after
// its inversion (the checker measures it), and the reported TI and TR are the ones set. Each shot takes one line from every segment, so the centre is the
// shot's kernel "segments before the centre"; partial Fourier moves that kernel, the centric order
// puts the centre first.
TEST(QuendoPlayedCheck, SegmentedInversionPlaysTheTISet) {
  struct Row {
    std::vector<std::string> set;
    long ti, tr;
  };
  const std::vector<std::string> k2D = {"kSpace.dimension=2", "sliceSeries[0].thickness=5.0"};
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<Row> rows = {
      {with(k2D, {"fastImaging.segments=2"}), 150000, 600000},
      {with(k2D, {"fastImaging.segments=4"}), 150000, 600000},
      {with(k2D, {"fastImaging.segments=8"}), 150000, 600000},
      {with(k2D, {"fastImaging.segments=8", "kSpace.phasePartialFourierFactor=8"}), 150000, 600000},
      {with(k2D, {"fastImaging.segments=4", "kSpace.reordering=2"}), 150000, 600000},
      {{"fastImaging.segments=2"}, 150000, 600000},
      {{"fastImaging.segments=4"}, 300000, 600000},
      {{"fastImaging.segments=4", "kSpace.partitions=8", "kSpace.imagesPerSlab=8", "sliceSeries[0].thickness=32.0"},
       150000, 400000},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"--prot", examplePath("default_3d"), "--set", "preparationPulses.inversion=2",
                                     "--set", "ti[0]=" + std::to_string(row.ti), "--set",
                                     "tr[0]=" + std::to_string(row.tr)};
    std::string cmd;
    for (const auto& kv : row.set) {
      args.push_back("--set");
      args.push_back(kv);
      cmd += " " + kv;
    }
    for (bool host : {true, false}) {
      SCOPED_TRACE((host ? "mrhost" : "mrmeas") + cmd);
      const PlayedRun r = runPlayed(host, args);
      ASSERT_EQ(r.exitCode, 0) << r.output;
      CheckFigures figures;
      std::string findings;
      for (const auto& f : checkPlayedRun(r, &figures)) findings += "\n" + f;
      EXPECT_TRUE(findings.empty()) << findings;
      EXPECT_GT(figures.inversionsChecked, 0);
      EXPECT_EQ(r.report.at("TR").substr(0, r.report.at("TR").find(' ')), std::to_string(row.tr));
      EXPECT_EQ(r.report.at("TI").substr(0, r.report.at("TI").find(' ')), std::to_string(row.ti));
    }
  }
}

TEST(QuendoPlayedCheck, SeededProtocolsPlayAsAskedOrAreRefusedByPreparation) { expectSeededSweep(70, draw, "quendo"); }

} // namespace
