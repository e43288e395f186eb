// sarvik's options as a user sets them: for each option of its limits table one protocol, played
// through both drivers after the host's protocol update. Every row that prepares plays what it
// reports (time, energy, no findings) and shows the option's physical signature on the recorded
// timeline; a row the sequence refuses fails with its message.
#include "OptionTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace mr_e2e;

// Fat/water in-phase period at the simulated field and the opposed-phase time (us).
constexpr long kInPhase = 4760;
constexpr long kOpposed = 2380;

// Every line/partition pair of a 64 x 16 matrix read once per contrast.
void expectEveryPairOnce(const DriverResult& r, long contrasts = 1) {
  const auto n = readsPerLineAndPartition(r);
  EXPECT_EQ(n.size(), 64u * 16u);
  for (const auto& [pair, count] : n) ASSERT_EQ(count, contrasts) << pair.first << "/" << pair.second;
}
// n pulses of the role, each at the fat frequency (3.3 ppm below water).
void expectFatPulses(const DriverResult& r, const char* id, const char* role, size_t n, double flip) {
  const auto p = pulsesWithId(r, id);
  ASSERT_EQ(p.size(), n);
  for (const RfEvent* e : p) {
    ASSERT_EQ(e->role, role);
    ASSERT_LT(e->freq_Hz, -150.0);
    ASSERT_GT(e->freq_Hz, -250.0);
    if (flip > 0) {
      ASSERT_DOUBLE_EQ(e->flip_deg, flip);
    }
  }
}
// The fat pulses of the id with separate reference scans (24 kernels of one slice): one before
// the preparing scans and one every 40 imaging kernels (of 512), none over the reference scans
// played between the preparing and the imaging scans; so the excitations after the first pulse
// are those after the second and the 24 reference scans. The pulse count is the played part of
// the reported time and energy the table's check holds the report to.
void expectFatPulsesBesideSeparateReferenceScans(const DriverResult& r, const char* id, const char* role,
                                                 double flip) {
  expectFatPulses(r, id, role, 1 + (512 + 39) / 40, flip);
  std::vector<long> excitationsAfter;
  for (const RfEvent& e : r.timeline.rf) {
    if (e.id == id) excitationsAfter.push_back(0);
    else if (e.id == "SRFExcit" && !excitationsAfter.empty()) ++excitationsAfter.back();
  }
  ASSERT_GE(excitationsAfter.size(), 3u);
  EXPECT_EQ(excitationsAfter[0], excitationsAfter[1] + 24);
}
// Binomial sub-pulses per readout.
void expectSubPulsesPerExcitation(const DriverResult& r, size_t n) {
  EXPECT_EQ(pulsesWithId(r, "BinomialSubPulse").size(), n * enabledReadouts(r).size());
}

// The end of each trigger wait (us on the run clock), in play order.
std::vector<long> triggerWaitEnds(const DriverResult& r) {
  std::vector<long> ends;
  for (size_t pos = 0; (pos = r.dump.find("kind=trigger", pos)) != std::string::npos; ++pos) {
    const size_t begin = r.dump.rfind('\n', pos) + 1;
    const std::string line = r.dump.substr(begin, r.dump.find('\n', pos) - begin);
    ends.push_back(std::stol(mr_e2e::field(line, "start_us")) + std::stol(mr_e2e::field(line, "dur_us")));
  }
  return ends;
}

// Each gradient mode of the limits with the quick fat and the regional saturation, and with the
// spectral fat inversion: every gradient, the preparations' too, keeps to the mode.
std::vector<OptionRow> gradientModeRows() {
  std::vector<OptionRow> v;
  for (const auto& [mode, name] : gradientModes()) {
    const std::string set = "gradSpec.mode=" + std::to_string(mode);
    v.push_back({"gradient_mode_" + name + "_saturations", exampleWith("centric", {set, "satList.size=1"}),
                 [mode](const DriverResult& r) {
                   expectGradientsWithinMode(r, mode);
                   expectEveryPairOnce(r);
                   expectFatPulses(r, "CSatFatRF", "saturation", 64, 0.0);
                   EXPECT_FALSE(pulsesWithId(r, "RSatRF").empty());
                 }});
    v.push_back({"gradient_mode_" + name + "_spir", exampleWith("spir", {set}), [mode](const DriverResult& r) {
                   expectGradientsWithinMode(r, mode);
                   expectFatPulses(r, "OptfsFatRF", "inversion", 64, 180.0);
                 }});
  }
  return v;
}

const std::vector<OptionRow>& options() {
  static const std::vector<OptionRow> rows = joined({
      {"reordering_linear", exampleWith("linear", {}),
       [](const DriverResult& r) {
         // Partitions inner, from the first to the last, line by line.
         const auto v = enabledReadouts(r);
         for (long p = 0; p < 16; ++p) {
           ASSERT_EQ(v[static_cast<size_t>(p)]->par, p);
           ASSERT_EQ(v[static_cast<size_t>(p)]->line, v[0]->line);
         }
         expectEveryPairOnce(r);
       }},
      {"reordering_centric", exampleWith("linear", {"kSpace.reordering=2"}),
       [](const DriverResult& r) {
         // The first partitions of a line from the centre outwards.
         const auto v = enabledReadouts(r);
         EXPECT_EQ(v[0]->par, 8);
         for (size_t i = 1; i < 16; ++i) ASSERT_GE(std::labs(v[i]->par - 8), std::labs(v[i - 1]->par - 8));
         expectEveryPairOnce(r);
       }},
      {"reordering_radial", exampleWith("radial", {}),
       [](const DriverResult& r) {
         // Shots of 64 readouts from the centre outwards, after dummy kernels with readouts off.
         EXPECT_GT(r.timeline.adc.size(), enabledReadouts(r).size());
         expectEveryPairOnce(r);
       }},
      {"phase_partial_fourier_6_8", exampleWith("linear", {"kSpace.phasePartialFourierFactor=4"}),
       [](const DriverResult& r) { EXPECT_EQ(distinctOfReadouts(r, [](const auto& a) { return a.line; }).size(), 48u); }},
      {"phase_partial_fourier_7_8", exampleWith("linear", {"kSpace.phasePartialFourierFactor=8"}),
       [](const DriverResult& r) { EXPECT_EQ(distinctOfReadouts(r, [](const auto& a) { return a.line; }).size(), 56u); }},
      {"slice_partial_fourier_6_8", exampleWith("linear", {"kSpace.slicePartialFourierFactor=4"}),
       [](const DriverResult& r) { EXPECT_EQ(distinctOfReadouts(r, [](const auto& a) { return a.par; }).size(), 12u); }},
      {"slice_partial_fourier_7_8", exampleWith("linear", {"kSpace.slicePartialFourierFactor=8"}),
       [](const DriverResult& r) { EXPECT_EQ(distinctOfReadouts(r, [](const auto& a) { return a.par; }).size(), 14u); }},
      {"fat_suppression_none", exampleWith("linear", {}),
       [](const DriverResult& r) {
         for (const auto& rf : r.timeline.rf) ASSERT_EQ(rf.role, "excitation");
       }},
      {"quick_fat_saturation_centric", exampleWith("centric", {}),
       [](const DriverResult& r) { expectFatPulses(r, "CSatFatRF", "saturation", 64, 0.0); }},
      // The fat saturation's angle for linear order is above what it may be: centric order.
      {"quick_fat_saturation_linear", exampleWith("quick_fat_sat", {}), nullptr,
       "Quendo::prepare: CSat flip 199.000000 && linear reordering -> should be centric"},
      {"water_excitation_121", exampleWith("linear", {"preparationPulses.fatSuppression=2", "sliceSeries[0].thickness=16", "TOM=2"}),
       [](const DriverResult& r) { expectSubPulsesPerExcitation(r, 3); }},
      // The sub-pulses' bandwidth (10 / 500 us = 20 kHz) takes 40 mT/m, the gradients' limit, of
      // slice gradient at a slab of 20 kHz / (42.577 kHz/mT x 40 mT/m) = 11.74 mm: just above it
      // water excitation plays, just below (and at the default 10 mm) it is refused.
      {"water_excitation_fast_11", exampleWith("linear", {"preparationPulses.fatSuppression=16", "sliceSeries[0].thickness=11.75", "TOM=2"}),
       [](const DriverResult& r) { expectSubPulsesPerExcitation(r, 2); }},
      {"water_excitation_thin_slab", exampleWith("linear", {"preparationPulses.fatSuppression=2", "sliceSeries[0].thickness=11.7", "TOM=2"}),
       nullptr, "m_pRF_WE->prep"},
      {"spir", exampleWith("spir", {}), [](const DriverResult& r) { expectFatPulses(r, "OptfsFatRF", "inversion", 64, 180.0); }},
      {"regional_saturation", exampleWith("linear", {"satList.size=1"}),
       [](const DriverResult& r) {
         const auto p = pulsesWithId(r, "RSatRF");
         ASSERT_EQ(p.size(), 64u);
         for (const RfEvent* e : p) ASSERT_EQ(e->role, "saturation");
       }},
      {"tom_minimum_te", exampleWith("linear", {"TOM=2"}),
       [](const DriverResult& r) { EXPECT_LT(reportNumber(r, "TE[0]"), 2500.0); }},
      {"tom_in_phase", exampleWith("linear", {"TOM=32", "te[0]=4760"}),
       [](const DriverResult& r) { EXPECT_EQ(static_cast<long>(reportNumber(r, "TE[0]")) % kInPhase, 0); }},
      {"tom_opposed_phase_two_contrasts", exampleWith("in_opposed_phase", {}),
       [](const DriverResult& r) {
         EXPECT_EQ(static_cast<long>(reportNumber(r, "TE[0]")) % kInPhase, kOpposed);
         EXPECT_EQ(distinctOfReadouts(r, [](const auto& a) { return a.echo; }), (std::set<long>{0, 1}));
         expectEveryPairOnce(r, 2);
       }},
      {"readout_monopolar", exampleWith("in_opposed_phase", {"readOutMode=1"}),
       [](const DriverResult& r) { EXPECT_EQ(readSignsAtFirstEchoes(r), (std::vector<int>{1, 1})); }},
      {"readout_bipolar", exampleWith("in_opposed_phase", {"readOutMode=2"}),
       [](const DriverResult& r) { EXPECT_EQ(readSignsAtFirstEchoes(r), (std::vector<int>{1, -1})); }},
      {"asymmetric_echo_off", exampleWith("linear", {"kSpace.asymmetricEcho=false"}),
       [](const DriverResult& r) {
         for (const auto* a : enabledReadouts(r)) ASSERT_EQ(a->cols, 128);
       }},
      {"asymmetric_echo_on", exampleWith("linear", {"kSpace.asymmetricEcho=true"}),
       [](const DriverResult& r) {
         // Fewer columns read before the echo than after it.
         for (const auto* a : enabledReadouts(r)) ASSERT_LT(a->cols, 128);
       }},
      {"bolus_timing", exampleWith("linear", {"kSpace.bolus=true"}), [](const DriverResult& r) { expectEveryPairOnce(r); }},
      {"rf_spoiling", exampleWith("linear", {"fastImaging.RFSpoiling=1"}),
       [](const DriverResult& r) {
         // The excitations play changing RF phases (the phase their frequency/phase event sets).
         std::set<std::string> phases;
         size_t pos = 0;
         while ((pos = r.dump.find(" FP ", pos)) != std::string::npos) {
           const size_t end = r.dump.find('\n', pos);
           const std::string line = r.dump.substr(pos, end - pos);
           if (line.find("reset=0") != std::string::npos) phases.insert(mr_e2e::field(line, "phase"));
           pos = end;
         }
         EXPECT_GT(phases.size(), 100u);
       }},
      // The shortest TR the card offers for this protocol (5.23 ms, the echo late in an asymmetric
      // readout) is kept by the update and plays from excitation to excitation.
      {"tr_at_the_cards_minimum", exampleWith("linear", {"tr[0]=5230"}),
       [](const DriverResult& r) {
         EXPECT_EQ(reportNumber(r, "TR"), 5230.0);
         const std::vector<double> c = rfCentres(r.timeline, "SRFExcit");
         ASSERT_EQ(c.size(), 1024u);
         for (size_t i = 1; i < c.size(); ++i) ASSERT_DOUBLE_EQ(c[i] - c[i - 1], 5230.0) << i;
       }},
      {"gradient_mode_normal", exampleWith("linear", {"gradSpec.mode=2"}), [](const DriverResult& r) { expectEveryPairOnce(r); }},
      {"gradient_mode_whisper", exampleWith("linear", {"gradSpec.mode=4"}), [](const DriverResult& r) { expectEveryPairOnce(r); }},
      {"dixon_fast_gradients", exampleWith("dixon", {}),
       [](const DriverResult& r) {
         EXPECT_EQ(reportNumber(r, "TE[1]") - reportNumber(r, "TE[0]"), static_cast<double>(kOpposed));
         expectEveryPairOnce(r, 2);
       }},
      {"dixon_normal_gradients", exampleWith("dixon", {"gradSpec.mode=2"}), nullptr, "Negative TE fill time"},
      {"parallel_imaging", exampleWith("parallel_imaging", {}),
       [](const DriverResult& r) {
         // Every second line from the centre (32) and the 24 reference lines around it, each line
         // with every partition once.
         const auto n = readsPerLineAndPartition(r);
         std::set<long> lines;
         for (const auto& [pair, count] : n) {
           ASSERT_EQ(count, 1) << pair.first << "/" << pair.second;
           lines.insert(pair.first);
         }
         std::set<long> expected;
         for (long l = 0; l < 64; ++l)
           if ((l - 32) % 2 == 0 || (l >= 20 && l < 44)) expected.insert(l);
         EXPECT_EQ(lines, expected);
         EXPECT_EQ(n.size(), expected.size() * 16u);
       }},
      // With separate reference scans the loop saturates the preparing and the imaging scans
      // only.
      {"quick_fat_saturation_separate_reference_scans",
       exampleWith("parallel_imaging", {"preparationPulses.fatSuppression=8", "PAT.RefScanMode=4"}),
       [](const DriverResult& r) { expectFatPulsesBesideSeparateReferenceScans(r, "CSatFatRF", "saturation", 0.0); }},
      {"spir_separate_reference_scans",
       exampleWith("parallel_imaging", {"preparationPulses.fatSuppression=32", "PAT.RefScanMode=4"}),
       [](const DriverResult& r) { expectFatPulsesBesideSeparateReferenceScans(r, "OptfsFatRF", "inversion", 180.0); }},
      // Two receive channels are needed for an acceleration of 2; the update switches it off and
      // refuses the protocol.
      {"parallel_imaging_one_receive_channel",
       exampleWith("linear", {"PAT.PATMode=2", "PAT.AccelFactPE=2", "PAT.RefLinesPE=24"}), nullptr,
       "Quendo::prepare: fPATPrepPost failed."},
      {"elliptical_scanning", exampleWith("linear", {"kSpace.ellipticalScanning=true"}),
       [](const DriverResult& r) {
         // The pairs inside the ellipse of the 64 x 16 plane, each once; the corners are left out.
         const auto n = readsPerLineAndPartition(r);
         size_t inside = 0;
         for (long l = 0; l < 64; ++l)
           for (long p = 0; p < 16; ++p) {
             const double x = (l - 32) / 32.0, y = (p - 8) / 8.0;
             const bool in = x * x + y * y <= 1.0;
             inside += in ? 1 : 0;
             ASSERT_EQ(n.count({l, p}) != 0 ? n.at({l, p}) : 0, in ? 1 : 0) << l << "/" << p;
           }
         EXPECT_LT(inside, 64u * 16u);
         EXPECT_EQ(reportNumber(r, "timeline played time"), 6000.0 * static_cast<double>(inside));
       }},
      {"ecg_triggered", exampleWith("triggered", {}),
       [](const DriverResult& r) {
         // One trigger per 64 lines; each wait ends the trigger delay (100 ms) after a beat of the
         // simulated ECG (period 1 s from the run's start), here on consecutive beats.
         const std::vector<long> ends = triggerWaitEnds(r);
         ASSERT_EQ(ends.size(), 16u);
         for (size_t k = 0; k < ends.size(); ++k) EXPECT_EQ(ends[k], 100000 + 1000000 * static_cast<long>(k));
         const auto v = enabledReadouts(r);
         ASSERT_EQ(v.size(), 1024u);
         for (size_t i = 0; i < v.size(); ++i) {
           const double since = v[i]->block_us - static_cast<double>(ends[i / 64]);
           ASSERT_GE(since, 0.0) << i;
           ASSERT_LT(since, 64 * 6000.0) << i;
         }
       }},
      {"ecg_triggered_with_quick_fat_saturation", exampleWith("triggered", {"preparationPulses.fatSuppression=8"}),
       nullptr, "No triggering with QuickSat"},
      // The limits offer triggering on the ECG, pulse or external signal: a respiratory trigger
      // (the loop's kernels while waiting) or a gating method (never played) is refused by name.
      {"respiratory_triggered", exampleWith("triggered", {R"(physiology.slot[0]={"signal":16,"method":2})"}), nullptr,
       "Quendo::prepare: physiology mode (16, 2) is not offered; triggering on the ECG, pulse or external signal only"},
      {"ecg_gated", exampleWith("triggered", {R"(physiology.slot[0]={"signal":2,"method":4})"}), nullptr,
       "Quendo::prepare: physiology mode (2, 4) is not offered"},
      // The loop plays the first slot only: a second signal is refused.
      {"second_slot_triggered", exampleWith("triggered", {R"(physiology.slot[1]={"signal":16,"method":2})"}), nullptr,
       "Quendo::prepare: physiology mode (2, 2, 16, 2) is not offered; triggering on the ECG, pulse or external signal only"},
      // Linear and centric order saturate once per line's partitions, which elliptical scanning
      // shortens; radial shots keep one saturation each.
      {"elliptical_scanning_with_quick_fat_saturation", exampleWith("centric", {"kSpace.ellipticalScanning=true"}),
       nullptr, "Elliptical scanning not supported with QuickSat"},
      {"elliptical_scanning_radial", exampleWith("radial", {"kSpace.ellipticalScanning=true"}),
       [](const DriverResult& r) {
         const auto n = readsPerLineAndPartition(r);
         for (long l = 0; l < 64; ++l)
           for (long p = 0; p < 16; ++p) {
             const double x = (l - 32) / 32.0, y = (p - 8) / 8.0;
             ASSERT_EQ(n.count({l, p}) != 0 ? n.at({l, p}) : 0, x * x + y * y <= 1.0 ? 1 : 0) << l << "/" << p;
           }
       }},
      {"elliptical_scanning_triggered", exampleWith("triggered", {"kSpace.ellipticalScanning=true"}), nullptr,
       "Elliptical scanning not supported with triggering"},
  }, gradientModeRows());
  return rows;
}

class SarvikOption : public testing::TestWithParam<OptionRow> {};

TEST_P(SarvikOption, PlaysItsSignatureAsReportedOrIsRefused) { expectOptionPlaysOrIsRefused(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, SarvikOption, testing::ValuesIn(options()), optionRowName);

// Three measurements with repetition delays that are no whole beats: each one's first trigger
// still waits for a beat, so every trigger follows a beat and the total is what plays.
TEST(SarvikTriggered, EveryTriggerFollowsABeatAcrossMeasurements) {
  for (Driver d : {Driver::Host, Driver::Meas}) {
    SCOPED_TRACE(d == Driver::Host ? "host" : "measurement");
    std::vector<std::string> args =
        exampleWith("triggered", {"repetitions=2", "repetitionDelayTime[0]=300", "repetitionDelayTime[1]=1700"});
    args.push_back("--adapt");
    const DriverResult r = runDriver(d, args, true);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.report.at("timeline findings"), "none");
    EXPECT_EQ(reportNumber(r, "total measurement time"), reportNumber(r, "timeline played time"));
    const std::vector<long> ends = triggerWaitEnds(r);
    ASSERT_EQ(ends.size(), 48u);
    for (size_t k = 0; k < ends.size(); ++k) {
      EXPECT_EQ((ends[k] - 100000) % 1000000, 0) << k;
      if (k > 0) {
        EXPECT_GT(ends[k], ends[k - 1]);
      }
    }
  }
}

// ECG triggering chosen on the card (one of the signals the limits' (14, 2) declares): trigger
// waits on the timeline, the same timeline in both drivers.
TEST(SarvikCardPhysiology, EcgTriggeringChosenOnTheCardPlaysInBothDrivers) {
  std::vector<std::string> args =
      exampleWith("linear", {"physiology.scanWindow[2]=800", "physiology.triggerDelay[2]=100000"});
  args.insert(args.end(), {"--card", "sig_mode1=237"});
  expectEcgTriggeredAsChosenOnTheCard(playChosenOnTheCard(args));
}

} // namespace
