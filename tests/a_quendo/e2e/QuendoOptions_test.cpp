// quendo's options as a user sets them: for each option of its limits table one protocol, played
// through both drivers after the host's protocol update. Every row that prepares plays what it
// reports (time, energy, no findings) and shows the option's physical signature on the recorded
// timeline; a row the sequence refuses fails with its message.
#include "OptionTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace mr_e2e;

// Each line/partition pair read once; the number of pairs.
size_t pairsReadOnce(const DriverResult& r) {
  const auto n = readsPerLineAndPartition(r);
  for (const auto& [pair, count] : n) EXPECT_EQ(count, 1) << pair.first << "/" << pair.second;
  return n.size();
}
// Partial Fourier: the share of the lines (or partitions) the factor keeps, ceil(all x factor),
// the centre's side whole (up to the last one).
void expectKept(const DriverResult& r, bool partitions, long all, long kept) {
  const std::set<long> n = distinctOfReadouts(r, [partitions](const AdcEvent& a) { return partitions ? a.par : a.line; });
  EXPECT_EQ(static_cast<long>(n.size()), kept);
  EXPECT_EQ(*n.rbegin(), all - 1);
}
// Segmented inversion recovery of 64 lines: lines / segments shots of one line per segment, each
// line once; an inversion before every shot, one TR apart; the centre line's excitation TI after
// the inversion of its shot.
void expectInversionPerShot(const DriverResult& r, long segments) {
  constexpr double kTR = 600000.0, kTI = 300000.0;
  EXPECT_EQ(static_cast<long>(pairsReadOnce(r)), 64 / segments * segments);
  std::vector<const RfEvent*> inv;
  for (const auto& rf : r.timeline.rf)
    if (rf.role == "inversion") inv.push_back(&rf);
  ASSERT_EQ(static_cast<long>(inv.size()), 64 / segments);
  for (size_t i = 1; i < inv.size(); ++i) EXPECT_NEAR(inv[i]->centre_us - inv[i - 1]->centre_us, kTR, 1.0);
  const auto v = enabledReadouts(r);
  const auto centre = std::find_if(v.begin(), v.end(), [](const AdcEvent* a) { return a->line == 32; });
  ASSERT_NE(centre, v.end());
  const RfEvent* excitation = nullptr;
  const RfEvent* inversion = nullptr;
  for (const auto& rf : r.timeline.rf) {
    if (rf.start_us > (*centre)->echo_us) break;
    if (rf.role == "inversion") inversion = &rf;
    if (rf.role == "excitation") excitation = &rf;
  }
  ASSERT_NE(excitation, nullptr);
  ASSERT_NE(inversion, nullptr);
  EXPECT_NEAR(excitation->centre_us - inversion->centre_us, kTI, 1.0);
}
// The inversions and whether each plays on a slice-selection gradient of its own block.
std::vector<bool> inversionsOnSliceGradient(const DriverResult& r) {
  std::vector<bool> v;
  for (const auto& rf : r.timeline.rf) {
    if (rf.role != "inversion") continue;
    v.push_back(std::any_of(r.timeline.grad.begin(), r.timeline.grad.end(), [&](const GradEvent& g) {
      return g.block == rf.block && g.axis == "slice" && g.amp != 0.0 && g.start_us <= rf.start_us &&
             g.start_us + g.up_us + g.flat_us >= rf.start_us + rf.dur_us;
    }));
  }
  return v;
}

std::vector<std::string> segmented2D(long segments, std::vector<std::string> more) {
  std::vector<std::string> sets{"kSpace.dimension=2", "fastImaging.segments=" + std::to_string(segments)};
  for (auto& m : more) sets.push_back(std::move(m));
  return exampleWith("default_3d", std::move(sets));
}

std::vector<std::string> inversionSegments(long segments) {
  return segmented2D(segments, {"preparationPulses.inversion=2", "tr[0]=600000", "ti[0]=300000"});
}

// Each gradient mode of the limits with the fat and regional saturations, and with the
// slice-selective inversion: every gradient, the preparations' too, keeps to the mode.
std::vector<OptionRow> gradientModeRows() {
  std::vector<OptionRow> v;
  for (const auto& [mode, name] : gradientModes()) {
    const std::string set = "gradSpec.mode=" + std::to_string(mode);
    v.push_back({"gradient_mode_" + name + "_saturations",
                 exampleWith("default_3d", {set, "preparationPulses.fatSuppression=1", "satList.size=1"}),
                 [mode](const DriverResult& r) {
                   expectGradientsWithinMode(r, mode);
                   EXPECT_EQ(pairsReadOnce(r), 64u * 16u);
                   EXPECT_FALSE(pulsesWithId(r, "CSatFatRF").empty());
                   EXPECT_FALSE(pulsesWithId(r, "RSatRF").empty());
                 }});
    v.push_back({"gradient_mode_" + name + "_inversion",
                 segmented2D(8, {set, "preparationPulses.inversion=1", "tr[0]=600000", "ti[0]=300000"}),
                 [mode](const DriverResult& r) {
                   expectGradientsWithinMode(r, mode);
                   expectInversionPerShot(r, 8);
                 }});
  }
  return v;
}

const std::vector<OptionRow>& options() {
  static const std::vector<OptionRow> rows = joined({
      {"dimension_3d", exampleWith("default_3d", {}),
       [](const DriverResult& r) {
         EXPECT_EQ(pairsReadOnce(r), 64u * 16u);
         // The k-space centre first.
         EXPECT_EQ(enabledReadouts(r).front()->line, 32);
         EXPECT_EQ(enabledReadouts(r).front()->par, 8);
       }},
      {"dimension_2d", exampleWith("default_3d", {"kSpace.dimension=2"}),
       [](const DriverResult& r) {
         EXPECT_EQ(pairsReadOnce(r), 64u);
         EXPECT_EQ(distinctOfReadouts(r, [](const auto& a) { return a.par; }), (std::set<long>{0}));
       }},
      {"segments_8_linear", segmented2D(8, {"kSpace.reordering=1"}),
       [](const DriverResult& r) {
         // One shot of 8 lines per call: lines 0, 8, 16, ... of the first segment first.
         EXPECT_EQ(pairsReadOnce(r), 64u);
         const auto v = enabledReadouts(r);
         for (size_t i = 0; i < 8; ++i) ASSERT_EQ(v[i]->line, static_cast<long>(8 * i));
       }},
      {"segments_16", segmented2D(16, {}), [](const DriverResult& r) { EXPECT_EQ(pairsReadOnce(r), 64u); }},
      {"segments_4_3d", exampleWith("default_3d", {"fastImaging.segments=4"}),
       [](const DriverResult& r) { EXPECT_EQ(pairsReadOnce(r), 64u * 16u); }},
      // The factors the sequence sets, 0.8 and 0.9 (not the codes' 6/8 and 7/8).
      {"phase_partial_fourier_0_8", exampleWith("default_3d", {"kSpace.phasePartialFourierFactor=4"}),
       [](const DriverResult& r) { expectKept(r, false, 64, 52); }},
      {"phase_partial_fourier_0_9", exampleWith("default_3d", {"kSpace.phasePartialFourierFactor=8"}),
       [](const DriverResult& r) { expectKept(r, false, 64, 58); }},
      {"slice_partial_fourier", exampleWith("default_3d", {"kSpace.slicePartialFourierFactor=4"}),
       [](const DriverResult& r) { expectKept(r, true, 16, 13); }},
      {"slice_partial_fourier_0_9", exampleWith("default_3d", {"kSpace.slicePartialFourierFactor=8"}),
       [](const DriverResult& r) { expectKept(r, true, 16, 15); }},
      {"partial_fourier_0_8_192_by_48",
       exampleWith("default_3d", {"kSpace.phaseEncodingLines=192", "kSpace.partitions=48", "kSpace.imagesPerSlab=48",
                                  "kSpace.phasePartialFourierFactor=4", "kSpace.slicePartialFourierFactor=4"}),
       [](const DriverResult& r) {
         EXPECT_EQ(pairsReadOnce(r), 154u * 39u);
         expectKept(r, false, 192, 154);
         expectKept(r, true, 48, 39);
       }},
      {"elliptical_scanning", exampleWith("default_3d", {"kSpace.ellipticalScanning=true"}),
       [](const DriverResult& r) {
         // The corners of the line/partition plane are left out.
         EXPECT_LT(pairsReadOnce(r), 64u * 16u * 85u / 100u);
         for (const auto* a : enabledReadouts(r)) ASSERT_FALSE(a->line == 0 && a->par == 0);
       }},
      {"parallel_imaging", exampleWith("parallel_imaging", {}),
       [](const DriverResult& r) { EXPECT_LT(distinctOfReadouts(r, [](const auto& a) { return a.line; }).size(), 64u); }},
      {"fat_saturation", exampleWith("default_3d", {"preparationPulses.fatSuppression=1"}),
       [](const DriverResult& r) {
         const auto p = pulsesWithId(r, "CSatFatRF");
         ASSERT_FALSE(p.empty());
         for (const RfEvent* e : p) {
           ASSERT_EQ(e->role, "saturation");
           ASSERT_LT(e->freq_Hz, -150.0);
         }
       }},
      {"water_excitation_fast", exampleWith("default_3d", {"preparationPulses.fatSuppression=16", "TOM=2"}),
       [](const DriverResult& r) { EXPECT_EQ(pulsesWithId(r, "BinomialSubPulse").size(), 2 * enabledReadouts(r).size()); }},
      // The short rectangular pulse of the fast non-selective excitation reaches 18 degrees below
      // the transmitter's maximum: 15 plays, 25 (the example's) would play clipped and is refused.
      {"non_selective_fast_flip_15",
       exampleWith("default_3d", {"txSpec.excitation=2", "txSpec.rfPulseType=1", "flipAngle=15"}),
       [](const DriverResult& r) {
         const auto p = pulsesWithId(r, "SRFExcit");
         ASSERT_FALSE(p.empty());
         for (const RfEvent* e : p) {
           ASSERT_EQ(e->dur_us, 50.0);
           ASSERT_EQ(e->flip_deg, 15.0);
         }
       }},
      {"non_selective_fast_flip_25_clipped", exampleWith("default_3d", {"txSpec.excitation=2", "txSpec.rfPulseType=1"}),
       nullptr, "cMekano::prepare: RF pulse SRFExcit is clipped: 25.0 deg needs 694 V, the transmitter reaches 18.0 "
                "deg"},
      {"regional_saturation", exampleWith("default_3d", {"satList.size=1"}),
       [](const DriverResult& r) {
         const auto p = pulsesWithId(r, "RSatRF");
         ASSERT_FALSE(p.empty());
         for (const RfEvent* e : p) ASSERT_EQ(e->role, "saturation");
       }},
      {"quick_fat_sat_and_regional_saturation", exampleWith("quick_fat_sat_rsat", {}),
       [](const DriverResult& r) {
         EXPECT_FALSE(pulsesWithId(r, "CSatFatRF").empty());
         EXPECT_FALSE(pulsesWithId(r, "RSatRF").empty());
       }},
      {"inversion_volume_selective", segmented2D(8, {"preparationPulses.inversion=2", "tr[0]=600000", "ti[0]=300000"}),
       [](const DriverResult& r) {
         // One inversion per shot of 8 lines, without a slice gradient.
         EXPECT_EQ(inversionsOnSliceGradient(r), std::vector<bool>(8, false));
         expectInversionPerShot(r, 8);
       }},
      {"inversion_slice_selective", segmented2D(8, {"preparationPulses.inversion=1", "tr[0]=600000", "ti[0]=300000"}),
       [](const DriverResult& r) {
         // One inversion per shot of 8 lines, each on its slice-selection gradient.
         EXPECT_EQ(inversionsOnSliceGradient(r), std::vector<bool>(8, true));
         expectInversionPerShot(r, 8);
       }},
      // Segment counts that do not divide the lines: whole shots, an inversion every TR.
      {"inversion_segments_5", inversionSegments(5), [](const DriverResult& r) { expectInversionPerShot(r, 5); }},
      {"inversion_segments_7", inversionSegments(7), [](const DriverResult& r) { expectInversionPerShot(r, 7); }},
      {"inversion_segments_9", inversionSegments(9), [](const DriverResult& r) { expectInversionPerShot(r, 9); }},
      {"inversion_segments_15", inversionSegments(15), [](const DriverResult& r) { expectInversionPerShot(r, 15); }},
      {"inversion_segments_16", inversionSegments(16), [](const DriverResult& r) { expectInversionPerShot(r, 16); }},
      {"inversion_segments_17", inversionSegments(17), [](const DriverResult& r) { expectInversionPerShot(r, 17); }},
      {"inversion_segments_31", inversionSegments(31), [](const DriverResult& r) { expectInversionPerShot(r, 31); }},
      {"segments_more_than_lines", segmented2D(127, {}), nullptr, "127 segments need at least as many lines to measure (64 lines)"},
      {"bolus_timing", exampleWith("bolus_timing", {}), [](const DriverResult& r) { EXPECT_GT(pairsReadOnce(r), 0u); }},
      // Centre first, in whole shots: 60 of the 64 lines at every partition.
      {"bolus_timing_segments_5", exampleWith("bolus_timing", {"fastImaging.segments=5"}),
       [](const DriverResult& r) {
         EXPECT_EQ(pairsReadOnce(r), 60u * 16u);
         EXPECT_EQ(enabledReadouts(r).front()->line, 32);
         EXPECT_EQ(enabledReadouts(r).front()->par, 8);
       }},
      {"triggered", exampleWith("triggered", {}), [](const DriverResult& r) { EXPECT_GT(triggerWaits(r), 0); }},
      // The limits offer triggering on the ECG, pulse or external signal: a respiratory trigger
      // (the loop's kernels while waiting) or a gating method (never played) is refused by name.
      {"respiratory_triggered", exampleWith("triggered", {R"(physiology.slot[0]={"signal":16,"method":2})"}), nullptr,
       "cMekano::prepare: physiology mode (16, 2) is not offered; triggering on the ECG, pulse or external signal only"},
      {"ecg_gated", exampleWith("triggered", {R"(physiology.slot[0]={"signal":2,"method":4})"}), nullptr,
       "cMekano::prepare: physiology mode (2, 4) is not offered"},
      // The loop plays the first slot only: a second signal is refused.
      {"second_slot_triggered", exampleWith("triggered", {R"(physiology.slot[1]={"signal":16,"method":2})"}), nullptr,
       "cMekano::prepare: physiology mode (2, 2, 16, 2) is not offered; triggering on the ECG, pulse or external signal only"},
      {"tom_off", exampleWith("default_3d", {"TOM=1"}), [](const DriverResult& r) { EXPECT_EQ(reportNumber(r, "TE[0]"), 2000.0); }},
      {"tom_minimum_te", exampleWith("default_3d", {"TOM=2"}),
       [](const DriverResult& r) {
         EXPECT_LT(reportNumber(r, "TE[0]"), 2000.0);
         EXPECT_EQ(reportNumber(r, "TR"), 5000.0);
       }},
      {"tom_minimum_te_tr", exampleWith("default_3d", {"TOM=8"}),
       [](const DriverResult& r) {
         EXPECT_LT(reportNumber(r, "TE[0]"), 2000.0);
         EXPECT_LT(reportNumber(r, "TR"), 5000.0);
       }},
      {"asymmetric_echo_off", exampleWith("default_3d", {"kSpace.asymmetricEcho=false"}),
       [](const DriverResult& r) {
         for (const auto* a : enabledReadouts(r)) ASSERT_EQ(a->cols, 128);
       }},
      {"asymmetric_echo_on", exampleWith("default_3d", {"kSpace.asymmetricEcho=true"}),
       [](const DriverResult& r) {
         for (const auto* a : enabledReadouts(r)) ASSERT_LT(a->cols, 128);
       }},
      {"gradient_mode_normal", exampleWith("default_3d", {"gradSpec.mode=2"}),
       [](const DriverResult& r) { EXPECT_EQ(pairsReadOnce(r), 64u * 16u); }},
      {"gradient_mode_whisper", exampleWith("default_3d", {"gradSpec.mode=4"}),
       [](const DriverResult& r) { EXPECT_EQ(pairsReadOnce(r), 64u * 16u); }},
  }, gradientModeRows());
  return rows;
}

class QuendoOption : public testing::TestWithParam<OptionRow> {};

TEST_P(QuendoOption, PlaysItsSignatureAsReportedOrIsRefused) { expectOptionPlaysOrIsRefused(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, QuendoOption, testing::ValuesIn(options()), optionRowName);

// ECG triggering chosen on the card (one of the signals the limits' (14, 2) declares): trigger
// waits on the timeline, the same timeline in both drivers.
TEST(QuendoCardPhysiology, EcgTriggeringChosenOnTheCardPlaysInBothDrivers) {
  std::vector<std::string> args =
      exampleWith("default_3d", {"physiology.scanWindow[2]=800", "physiology.triggerDelay[2]=100000"});
  args.insert(args.end(), {"--card", "sig_mode1=237"});
  expectEcgTriggeredAsChosenOnTheCard(playChosenOnTheCard(args));
}

} // namespace
