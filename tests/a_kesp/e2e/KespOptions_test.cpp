// kesp's options as a user sets them: for each option of its limits table one protocol, played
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
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace mr_e2e;

constexpr const char* kExcitation = "SRFExcit";
// tools/examples/kesp/2d_multislice: three interleaved slices of 64 lines, 128 columns.
constexpr long kSlices = 3, kLines = 64, kCentreLine = 32;

std::vector<const RfEvent*> excitations(const DriverResult& r) { return pulsesWithId(r, kExcitation); }
// The pulses of the id, all of the role.
std::vector<const RfEvent*> pulsesOfRole(const DriverResult& r, const char* id, const char* role) {
  const auto p = pulsesWithId(r, id);
  for (const RfEvent* e : p) EXPECT_EQ(e->role, role) << id;
  return p;
}
// A quick saturation: played on the kernels 0, period, 2 period, ... of each pass over the
// `kernels` slices only, so each pass plays ceil(kernels / period) of them.
void expectQuickSaturation(const DriverResult& r, const char* id, long kernels, long period) {
  const auto exc = excitations(r);
  long pulses = 0;
  for (const RfEvent* p : pulsesOfRole(r, id, "saturation")) {
    const auto next = std::find_if(exc.begin(), exc.end(), [p](const RfEvent* e) { return e->start_us > p->start_us; });
    ASSERT_NE(next, exc.end());
    ASSERT_EQ((next - exc.begin()) % kernels % period, 0) << "at " << p->centre_us;
    ++pulses;
  }
  const long passes = static_cast<long>(exc.size()) / kernels;
  EXPECT_EQ(pulses, passes * ((kernels + period - 1) / period));
}

// A quick saturation over `concatenations` concatenations of the interleaved slices: slice s is
// kernel s / C of its concatenation's pass, the saturation falls on the kernels 0, period,
// 2 period, ... of every concatenation, and every slice is excited `lines` times.
void expectQuickSaturationPerConcatenation(const DriverResult& r, const char* id, long slices, long concatenations,
                                           long period, long lines) {
  const auto due = [&](long slice) { return slice / concatenations % period == 0; };
  const auto exc = excitations(r);
  std::map<long, long> perSlice;
  long onDueKernels = 0;
  for (const RfEvent* e : exc) {
    ++perSlice[e->slice];
    onDueKernels += due(e->slice) ? 1 : 0;
  }
  ASSERT_EQ(static_cast<long>(perSlice.size()), slices);
  for (const auto& [slice, n] : perSlice) EXPECT_EQ(n, lines) << "slice " << slice;
  const auto sat = pulsesOfRole(r, id, "saturation");
  for (const RfEvent* p : sat) {
    const auto next = std::find_if(exc.begin(), exc.end(), [p](const RfEvent* e) { return e->start_us > p->start_us; });
    ASSERT_NE(next, exc.end());
    ASSERT_TRUE(due((*next)->slice)) << "before slice " << (*next)->slice << " at " << p->centre_us;
  }
  EXPECT_EQ(static_cast<long>(sat.size()), onDueKernels);
}

// A saturation before every shot of `shot` excitations (sequential slices, each call one slice's
// shot): the same number of excitations after each pulse, every slice's too.
void expectSaturationPerShot(const DriverResult& r, const char* id, long shot) {
  std::vector<long> excitationsAfter;
  for (const RfEvent& e : r.timeline.rf) {
    if (e.id == id) {
      ASSERT_EQ(e.role, "saturation") << id;
      excitationsAfter.push_back(0);
    } else if (e.id == kExcitation) {
      ASSERT_FALSE(excitationsAfter.empty()) << "an excitation before the first " << id;
      ++excitationsAfter.back();
    }
  }
  for (size_t i = 0; i < excitationsAfter.size(); ++i) ASSERT_EQ(excitationsAfter[i], shot) << id << " " << i;
  EXPECT_EQ(static_cast<long>(excitationsAfter.size()) * shot, static_cast<long>(excitations(r).size()));
}

// Every readout of the centre line excited TI (as reported) after the inversion before it: of its
// own slice, on a slice gradient, when slice-selective; a pulse without gradients otherwise.
void expectInversionAtTI(const DriverResult& r, bool selective, long slices) {
  const double ti = reportNumber(r, "TI");
  const std::set<long> sliceGradient = blocksWithGradient(r, "slice");
  std::set<double> frequencies;
  for (const auto& rf : r.timeline.rf)
    if (rf.role == "inversion") {
      EXPECT_EQ(sliceGradient.count(rf.block) == 1, selective) << "inversion at " << rf.centre_us;
      frequencies.insert(rf.freq_Hz);
    }
  // Slice-selective: on each slice's own frequency.
  EXPECT_EQ(frequencies.size(), selective ? static_cast<size_t>(slices) : 1u);
  const std::vector<double> exc = rfCentreBeforeEachReadout(r.timeline, kExcitation);
  long centres = 0;
  for (size_t i = 0; i < r.timeline.adc.size(); ++i) {
    const AdcEvent& a = r.timeline.adc[i];
    if (!a.enabled || a.line != kCentreLine) continue;
    double inversion = -1.0;
    for (const auto& rf : r.timeline.rf)
      if (rf.role == "inversion" && rf.centre_us < exc[i] && (!selective || rf.slice == a.slice)) inversion = rf.centre_us;
    ASSERT_GE(inversion, 0.0) << "slice " << a.slice;
    EXPECT_NEAR(exc[i] - inversion, ti, 0.5) << "slice " << a.slice;
    ++centres;
  }
  EXPECT_EQ(centres, slices);
}

// Phases without a trigger: every line of each slice read once per phase, with phase counters
// 0 .. phases-1.
void expectEveryPhaseRead(const DriverResult& r, long pairs, long phases) {
  expectPairsRead(r, static_cast<size_t>(pairs), phases);
  std::set<long> expected;
  for (long i = 0; i < phases; ++i) expected.insert(i);
  EXPECT_EQ(distinctOfReadouts(r, [](const AdcEvent& a) { return a.phs; }), expected);
}

// The loop's inversion once per shot: the readouts between two inversions are none (a preparing
// shot, readouts off) or one shot's lines for every phase.
void expectInversionPerShot(const DriverResult& r, long readoutsPerShot) {
  std::vector<double> inversions;
  for (const auto& rf : r.timeline.rf)
    if (rf.role == "inversion") inversions.push_back(rf.centre_us);
  ASSERT_FALSE(inversions.empty());
  inversions.push_back(1e300);
  size_t next = 0;
  long shot = 0;
  for (const auto* a : enabledReadouts(r)) {
    for (; a->echo_us > inversions[next + 1]; ++next) {
      ASSERT_TRUE(shot == 0 || shot == readoutsPerShot) << "before " << inversions[next + 1];
      shot = 0;
    }
    ++shot;
  }
  EXPECT_EQ(shot, readoutsPerShot);
}

// The adjustment-update values of the kernel blocks.
std::set<std::string> kernelBlockAdjustments(const DriverResult& r) {
  std::set<std::string> s;
  std::istringstream in(r.dump);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("B ", 0) == 0 && field(line, "kind") == "kernel") s.insert(field(line, "adj"));
  return s;
}

std::vector<std::string> twoD(std::vector<std::string> sets) { return exampleWith("2d_multislice", std::move(sets)); }
std::vector<std::string> sequential(std::vector<std::string> sets) {
  sets.insert(sets.begin(), "kSpace.multiSliceMode=1");
  return twoD(std::move(sets));
}
std::vector<std::string> threeD(std::vector<std::string> sets) { return exampleWith("3d", std::move(sets)); }
std::vector<std::string> physiology(long signal, std::vector<std::string> sets) {
  const std::string s = std::to_string(signal);
  std::vector<std::string> v = {"physiology.slot[0]={\"signal\":" + s + ",\"method\":2}",
                                "physiology.scanWindow[" + s + "]=800", "physiology.triggerDelay[" + s + "]=100000"};
  v.insert(v.end(), sets.begin(), sets.end());
  return v;
}

const std::vector<OptionRow>& options() {
  static const std::vector<OptionRow> rows = {
      {"dimension_2d_interleaved", twoD({}),
       [](const DriverResult& r) {
         expectPairsRead(r, kSlices * kLines);
         // One kernel per slice in turn.
         const auto v = enabledReadouts(r);
         for (size_t i = 1; i < v.size(); ++i) ASSERT_NE(v[i]->slice, v[i - 1]->slice) << i;
       }},
      {"multi_slice_sequential", sequential({}),
       [](const DriverResult& r) {
         expectPairsRead(r, kSlices * kLines);
         // All lines of a slice before the next slice's.
         EXPECT_EQ(sliceRuns(r), kSlices);
       }},
      {"dimension_3d", threeD({}),
       [](const DriverResult& r) {
         expectPairsRead(r, 64 * 16);
         // The slab excited under its slice gradient.
         const std::set<long> slice = blocksWithGradient(r, "slice");
         for (const RfEvent* e : excitations(r)) ASSERT_TRUE(slice.count(e->block)) << e->centre_us;
       }},
      {"excitation_non_selective_3d", threeD({"txSpec.excitation=2"}),
       [](const DriverResult& r) {
         expectPairsRead(r, 64 * 16);
         // A short rectangular pulse; the slice gradient under it selects metres (the slab's own
         // selects 32 mm at some mT/m).
         for (const RfEvent* e : excitations(r)) {
           ASSERT_EQ(e->dur_us, 100.0);
           for (const auto& g : r.timeline.grad) {
             if (g.axis == "slice" && g.start_us < e->start_us + e->dur_us &&
                 g.start_us + g.up_us + g.flat_us + g.down_us > e->start_us) {
               ASSERT_LT(std::fabs(g.amp), 0.1) << e->centre_us;
             }
           }
         }
       }},
      {"excitation_non_selective_2d", twoD({"txSpec.excitation=2"}), nullptr, kRefusedSilently},
      {"excitation_non_selective_two_slabs", threeD({"txSpec.excitation=2", "sliceSeries.size=2"}), nullptr,
       "No non-selective excitation with multiple slices/slabs."},
      {"rf_pulse_fast", twoD({"txSpec.rfPulseType=1"}),
       [](const DriverResult& r) {
         for (const RfEvent* e : excitations(r)) ASSERT_EQ(e->dur_us, 1000.0);
       }},
      {"rf_pulse_normal", twoD({"txSpec.rfPulseType=2"}),
       [](const DriverResult& r) {
         for (const RfEvent* e : excitations(r)) ASSERT_EQ(e->dur_us, 2000.0);
       }},
      {"contrasts_3_monopolar", exampleWith("multi_contrast", {"readOutMode=1"}),
       [](const DriverResult& r) {
         EXPECT_EQ(readSignsAtFirstEchoes(r), (std::vector<int>{1, 1, 1}));
         expectPairsRead(r, 2 * kLines * 3, 2);
       }},
      {"contrasts_3_bipolar", exampleWith("multi_contrast", {"readOutMode=2"}),
       [](const DriverResult& r) {
         EXPECT_EQ(readSignsAtFirstEchoes(r), (std::vector<int>{1, -1, 1}));
         expectPairsRead(r, 2 * kLines * 3, 2);
       }},
      {"contrasts_2", twoD({"contrasts=2", "te=[5000,10000]", "tr[0]=100000"}),
       [](const DriverResult& r) {
         EXPECT_EQ(readSignsAtFirstEchoes(r).size(), 2u);
         expectPairsRead(r, kSlices * kLines * 2);
       }},
      {"averages_short_term", twoD({"averages=3"}),
       [](const DriverResult& r) {
         expectPairsRead(r, kSlices * kLines, 3);
         // The averages of a line one after the other.
         EXPECT_EQ(enabledReadouts(r)[kSlices]->acq, 1);
       }},
      {"averages_long_term", twoD({"averages=2", "kSpace.averagingMode=2"}),
       [](const DriverResult& r) {
         expectPairsRead(r, kSlices * kLines, 2);
         // The whole measurement once, then again.
         EXPECT_EQ(enabledReadouts(r)[kSlices * kLines - 1]->acq, 0);
         EXPECT_EQ(enabledReadouts(r)[kSlices * kLines]->acq, 1);
       }},
      {"repetitions_2", twoD({"repetitions=2"}),
       [](const DriverResult& r) {
         // The measurement three times over.
         expectPairsRead(r, kSlices * kLines, 3);
         EXPECT_EQ(reportNumber(r, "total measurement time"), 3.0 * reportNumber(r, "measurement time"));
       }},
      // Each further measurement plays the saturations, tags and respiratory waiting passes of
      // the first.
      {"repetitions_fat_saturation", exampleWith("fat_sat", {"repetitions=1"}),
       [](const DriverResult& r) {
         expectPulsePerExcitation(r, "CSatFatRF", kExcitation, -210.0);
         EXPECT_EQ(reportNumber(r, "total measurement time"), 2.0 * reportNumber(r, "measurement time"));
       }},
      {"repetitions_grid_tagging", sequential({"gridTag.on=true", "repetitions=1"}),
       [](const DriverResult& r) {
         EXPECT_EQ(pulsesOfRole(r, "TagRF", "saturation").size(), 10 * excitations(r).size());
         expectPairsRead(r, kSlices * kLines, 2);
       }},
      {"repetitions_respiratory_triggered", twoD(physiology(16, {"repetitions=1"})),
       [](const DriverResult& r) {
         EXPECT_EQ(triggerWaits(r), 2 * kLines);
         expectPairsRead(r, kSlices * kLines, 2);
       }},
      {"concatenations_3", twoD({"concatenations=3"}),
       [](const DriverResult& r) {
         expectPairsRead(r, kSlices * kLines);
         // Each slice in a pass of its own.
         EXPECT_EQ(sliceRuns(r), kSlices);
       }},
      {"phases_3", twoD({"physiology.phases=3"}),
       [](const DriverResult& r) {
         EXPECT_EQ(distinctOfReadouts(r, [](const AdcEvent& a) { return a.phs; }), (std::set<long>{0, 1, 2}));
       }},
      {"phases_3_3d", threeD({"physiology.phases=3"}), [](const DriverResult& r) { expectEveryPhaseRead(r, 64 * 16, 3); }},
      // The loop's inversion before the 4 phases' kernels of each 8-line shot.
      {"phases_4_inversion", exampleWith("inversion", {"physiology.phases=4"}),
       [](const DriverResult& r) {
         expectEveryPhaseRead(r, 2 * kLines, 4);
         expectInversionPerShot(r, 8 * 4);
       }},
      // A quick fat saturation (every 4th of the 10 slices) before each phase's kernel of its slice.
      {"phases_4_fat_saturation_quick", exampleWith("fat_sat_quick", {"physiology.phases=4"}),
       [](const DriverResult& r) {
         expectEveryPhaseRead(r, 10 * kLines, 4);
         const auto exc = excitations(r);
         long onSaturatedSlices = 0;
         for (const RfEvent* e : exc) onSaturatedSlices += e->slice % 4 == 0 ? 1 : 0;
         const auto sat = pulsesOfRole(r, "CSatFatRF", "saturation");
         for (const RfEvent* p : sat) {
           const auto next =
               std::find_if(exc.begin(), exc.end(), [p](const RfEvent* e) { return e->start_us > p->start_us; });
           ASSERT_NE(next, exc.end());
           ASSERT_EQ((*next)->slice % 4, 0) << "at " << p->centre_us;
         }
         EXPECT_EQ(static_cast<long>(sat.size()), onSaturatedSlices);
       }},
      {"segments_8_sequential", sequential({"fastImaging.segments=8"}),
       [](const DriverResult& r) {
         expectPairsRead(r, kSlices * kLines);
         // Shots of 8 kernels of one slice, segment counter 0 to 7.
         const auto v = enabledReadouts(r);
         for (size_t i = 0; i < v.size(); ++i) {
           ASSERT_EQ(v[i]->seg, static_cast<long>(i % 8)) << i;
           ASSERT_EQ(v[i]->slice, v[i - i % 8]->slice) << i;
         }
       }},
      {"segments_interleaved", twoD({"fastImaging.segments=8"}), nullptr,
       "Segmentation is only allowed with sequential multi slice."},
      {"segments_3d", threeD({"kSpace.multiSliceMode=1", "fastImaging.segments=3"}), nullptr,
       "No segmentation in cas of 3D imaging."},
      {"inversion_slice_selective", exampleWith("inversion", {}),
       [](const DriverResult& r) { expectInversionAtTI(r, true, 2); }},
      {"inversion_slice_selective_three_slices", sequential({"fastImaging.segments=8", "preparationPulses.inversion=1",
                                                             "te[0]=4000", "tr[0]=20000", "ti[0]=100000"}),
       [](const DriverResult& r) { expectInversionAtTI(r, true, kSlices); }},
      {"inversion_non_selective", exampleWith("inversion", {"preparationPulses.inversion=2"}),
       [](const DriverResult& r) { expectInversionAtTI(r, false, 2); }},
      {"inversion_without_segments", twoD({"preparationPulses.inversion=1"}), nullptr,
       "No inversion or darkblood without segmentation."},
      {"saturation_recovery", exampleWith("inversion", {"preparationPulses.inversion=4", "preparationPulses.satRecovery=2"}),
       nullptr, "No saturation recovery pulse available."},
      {"dark_blood", exampleWith("inversion", {"preparationPulses.inversion=4", "preparationPulses.darkBlood=true"}),
       nullptr, "No dark blood preparation available."},
      {"real_part_images_without_inversion", twoD({"calcRealPartImages=true"}), nullptr,
       "No real part reconstruction without inversion pulse."},
      {"fat_saturation", exampleWith("fat_sat", {}),
       [](const DriverResult& r) { expectPulsePerExcitation(r, "CSatFatRF", kExcitation, -210.0); }},
      {"fat_saturation_quick_75ms", exampleWith("fat_sat_quick", {}),
       [](const DriverResult& r) { expectQuickSaturation(r, "CSatFatRF", 10, 4); }},
      {"fat_saturation_quick_50ms", exampleWith("fat_sat_quick", {"preparationPulses.fatSatMode=2"}),
       [](const DriverResult& r) { expectQuickSaturation(r, "CSatFatRF", 10, 3); }},
      // Concatenations of 5 and of 4, 3, 3 slices: the period counts the kernels of each
      // concatenation, so every concatenation plays its share, every slice of it measured.
      {"fat_saturation_quick_concatenations_2", exampleWith("fat_sat_quick", {"concatenations=2"}),
       [](const DriverResult& r) { expectQuickSaturationPerConcatenation(r, "CSatFatRF", 10, 2, 2, kLines); }},
      {"fat_saturation_quick_concatenations_3", exampleWith("fat_sat_quick", {"concatenations=3"}),
       [](const DriverResult& r) { expectQuickSaturationPerConcatenation(r, "CSatFatRF", 10, 3, 2, kLines); }},
      // Sequential slices: each call plays one slice, so the quick saturation falls on every call.
      {"fat_saturation_quick_sequential", sequential({"preparationPulses.fatSuppression=8"}),
       [](const DriverResult& r) { expectPulsePerExcitation(r, "CSatFatRF", kExcitation, -210.0); }},
      {"fat_saturation_quick_sequential_segments",
       sequential({"fastImaging.segments=8", "preparationPulses.fatSuppression=8"}),
       [](const DriverResult& r) { expectSaturationPerShot(r, "CSatFatRF", 8); }},
      {"water_saturation_quick_sequential", sequential({"preparationPulses.waterSuppression=8"}),
       [](const DriverResult& r) { expectPulsePerExcitation(r, "CSatWaterRF", kExcitation, 0.0); }},
      {"regional_saturation_quick_sequential", sequential({"satList.size=1", "satList[0].quick=true"}),
       [](const DriverResult& r) { expectPulsePerExcitation(r, "RSatRF", kExcitation, 0.0); }},
      {"water_excitation", twoD({"preparationPulses.fatSuppression=2", "te[0]=10000", "tr[0]=100000"}),
       [](const DriverResult& r) {
         EXPECT_TRUE(excitations(r).empty());
         EXPECT_EQ(pulsesWithId(r, "BinomialSubPulse").size(), 3 * r.timeline.adc.size());
       }},
      {"water_excitation_fast", twoD({"preparationPulses.fatSuppression=16"}),
       [](const DriverResult& r) {
         EXPECT_TRUE(excitations(r).empty());
         EXPECT_EQ(pulsesWithId(r, "BinomialSubPulse").size(), 2 * r.timeline.adc.size());
       }},
      {"water_saturation", twoD({"preparationPulses.waterSuppression=1"}),
       [](const DriverResult& r) { expectPulsePerExcitation(r, "CSatWaterRF", kExcitation, 0.0); }},
      {"water_saturation_quick",
       twoD({"preparationPulses.waterSuppression=8", "sliceSeries.size=10", "tr[0]=200000"}),
       [](const DriverResult& r) { expectQuickSaturation(r, "CSatWaterRF", 10, 5); }},
      {"magnetization_transfer", twoD({"preparationPulses.MTC=true", "tr[0]=200000"}),
       [](const DriverResult& r) { expectPulsePerExcitation(r, "MSatRF", kExcitation, 1500.0); }},
      {"regional_saturation", twoD({"satList.size=1"}),
       [](const DriverResult& r) { expectPulsePerExcitation(r, "RSatRF", kExcitation, 0.0); }},
      {"regional_saturation_quick",
       twoD({"satList.size=1", "satList[0].quick=true", "sliceSeries.size=10", "tr[0]=200000"}),
       [](const DriverResult& r) { expectQuickSaturation(r, "RSatRF", 10, 5); }},
      {"travelling_saturation", sequential({"tSat.on=true"}),
       [](const DriverResult& r) {
         const auto p = pulsesOfRole(r, "TSatRF", "saturation");
         EXPECT_EQ(p.size(), excitations(r).size());
         // Beside each slice, at its own offset.
         std::set<double> f;
         for (const RfEvent* e : p) f.insert(e->freq_Hz);
         EXPECT_EQ(f.size(), static_cast<size_t>(kSlices));
       }},
      {"travelling_saturation_interleaved", twoD({"tSat.on=true"}), nullptr,
       "TSat is only allowed with sequential multi slice."},
      {"grid_tagging", sequential({"gridTag.on=true"}),
       [](const DriverResult& r) { EXPECT_EQ(pulsesOfRole(r, "TagRF", "saturation").size(), 10 * excitations(r).size()); }},
      {"line_tagging", sequential({"lineTag.on=true"}),
       [](const DriverResult& r) { EXPECT_EQ(pulsesOfRole(r, "TagRF", "saturation").size(), 5 * excitations(r).size()); }},
      {"grid_tagging_interleaved", twoD({"gridTag.on=true"}), nullptr, "No GridTag without sequential multislice."},
      {"line_tagging_interleaved", twoD({"lineTag.on=true"}), nullptr, "No LineTag without sequential multislice."},
      {"phase_partial_fourier_6_8", twoD({"kSpace.phasePartialFourierFactor=4"}),
       [](const DriverResult& r) { expectPairsRead(r, kSlices * 48); }},
      {"phase_partial_fourier_7_8", twoD({"kSpace.phasePartialFourierFactor=8"}),
       [](const DriverResult& r) { expectPairsRead(r, kSlices * 56); }},
      {"slice_partial_fourier_6_8", threeD({"kSpace.slicePartialFourierFactor=4"}),
       [](const DriverResult& r) { expectPairsRead(r, 64 * 12); }},
      {"slice_partial_fourier_7_8", threeD({"kSpace.slicePartialFourierFactor=8"}),
       [](const DriverResult& r) { expectPairsRead(r, 64 * 14); }},
      {"elliptical_scanning", threeD({"kSpace.ellipticalScanning=true"}),
       [](const DriverResult& r) {
         // The corners of the line/partition plane are left out, the centre is read.
         const auto n = readsPerPair(r);
         EXPECT_LT(n.size(), 64u * 16u * 85u / 100u);
         EXPECT_EQ(n.count({0, 0, 0, 0}), 0u);
         EXPECT_EQ(n.count({0, 32, 8, 0}), 1u);
       }},
      {"parallel_imaging", twoD(twoCoils({"PAT.PATMode=2", "PAT.AccelFactPE=2", "PAT.RefLinesPE=24", "PAT.RefScanMode=2"})),
       [](const DriverResult& r) {
         expectEverySecondLineBesideTheReference(r, kLines, 24);
       }},
      {"parallel_imaging_image_space_two_contrasts",
       twoD({"PAT.PATMode=4", "contrasts=2", "te=[5000,10000]", "tr[0]=100000"}), nullptr,
       "No PATMode 'Veltra' with more than one contrast allowed."},
      {"asymmetric_echo_short_te", twoD({"kSpace.asymmetricEcho=true", "te[0]=3000"}),
       [](const DriverResult& r) {
         for (const auto* a : enabledReadouts(r)) ASSERT_LT(a->cols, 128);
       }},
      {"asymmetric_echo_not_needed", twoD({"kSpace.asymmetricEcho=true"}),
       [](const DriverResult& r) {
         for (const auto* a : enabledReadouts(r)) ASSERT_EQ(a->cols, 128);
       }},
      {"asymmetric_echo_off_short_te", twoD({"kSpace.asymmetricEcho=false", "te[0]=3000"}), nullptr,
       "Kernel timing has not been calculated, yet."},
      {"flow_compensation_off", twoD({"flowComp[0]=1", "te[0]=8000"}),
       [](const DriverResult& r) { expectFlowCompensated(r, kExcitation, false, false); }},
      {"flow_compensation_on", twoD({"flowComp[0]=2", "te[0]=8000"}),
       [](const DriverResult& r) { expectFlowCompensated(r, kExcitation, true, true); }},
      {"flow_compensation_read", twoD({"flowComp[0]=4", "te[0]=8000"}),
       [](const DriverResult& r) { expectFlowCompensated(r, kExcitation, true, false); }},
      {"flow_compensation_slice", twoD({"flowComp[0]=8", "te[0]=8000"}),
       [](const DriverResult& r) { expectFlowCompensated(r, kExcitation, false, true); }},
      {"flow_compensation_slice_and_read", twoD({"flowComp[0]=16", "te[0]=8000"}),
       [](const DriverResult& r) { expectFlowCompensated(r, kExcitation, true, true); }},
      {"phase_stabilisation", twoD({"phaseStabilize=true"}),
       [](const DriverResult& r) {
         // A readout flagged as phase-stabilisation scan after each excitation's echo.
         long n = 0;
         for (const auto* a : enabledReadouts(r)) n += (a->mask & (1ull << 15)) != 0 ? 1 : 0;
         EXPECT_EQ(n, static_cast<long>(excitations(r).size()));
       }},
      {"swi", threeD({"SWI=true", "flowComp[0]=2", "adjustment.shimMode=2", "coilCombineMode=2", "te[0]=20000",
                      "tr[0]=30000"}),
       [](const DriverResult& r) {
         expectPairsRead(r, 64 * 16);
         EXPECT_LT(relativeFirstMoment(r, kExcitation, "read"), 1e-3);
       }},
      {"swi_2d", twoD({"SWI=true", "flowComp[0]=2", "adjustment.shimMode=2", "coilCombineMode=2"}), nullptr,
       "SWI is only supported for 3D imaging."},
      {"swi_without_flow_compensation",
       threeD({"SWI=true", "adjustment.shimMode=2", "coilCombineMode=2", "te[0]=20000", "tr[0]=30000"}), nullptr,
       "SWI is not supported without flow compensation."},
      // Fat and water 2381.9 us half a turn apart at 1.494 T: the opposed-phase echo at 3, the
      // in-phase echo at 6 half periods, on the 10 us TE grid.
      {"dixon_with_table_movement",
       sequential({"dixon=2", "contrasts=2", "te=[7150,14290]", "tr[0]=100000", "MDS.mode=4", "MDS.slices=3",
                   "MDS.segments=1"}),
       [](const DriverResult& r) {
         // Both echoes of every excitation at their TE.
         const std::vector<double> exc = rfCentreBeforeEachReadout(r.timeline, kExcitation);
         for (size_t i = 0; i < r.timeline.adc.size(); ++i) {
           const AdcEvent& a = r.timeline.adc[i];
           ASSERT_NEAR(a.echo_us - exc[i], a.echo == 0 ? 7150.0 : 14290.0, 1.0) << i;
         }
         expectPairsRead(r, kSlices * kLines * 2);
       }},
      {"dixon_echo_times_not_opposed_and_in_phase",
       sequential({"dixon=2", "contrasts=2", "te=[5000,10000]", "tr[0]=100000", "MDS.mode=4", "MDS.slices=3",
                   "MDS.segments=1"}),
       nullptr,
       "fSEQPrep: Dixon needs TE[0] opposed-phase and TE[1] in-phase, an odd and an even multiple of 2381.9 us: "
       "TE[0] = 5000 us, TE[1] = 10000 us"},
      {"dixon_without_table_movement", twoD({"dixon=2", "contrasts=2", "te=[2400,4800]", "tr[0]=100000"}), nullptr,
       kRefusedSilently},
      {"rf_spoiling_on", twoD({}),
       [](const DriverResult& r) {
         const std::vector<double> v = excitationPhases(r, kExcitation);
         EXPECT_GT(std::set<double>(v.begin(), v.end()).size(), 10u);
       }},
      {"rf_spoiling_off", twoD({"fastImaging.RFSpoiling=0"}),
       [](const DriverResult& r) {
         const std::vector<double> v = excitationPhases(r, kExcitation);
         EXPECT_EQ(std::set<double>(v.begin(), v.end()).size(), 1u);
       }},
      {"gradient_mode_fast", twoD({"gradSpec.mode=1"}),
       [](const DriverResult& r) {
         expectGradientsWithinMode(r, 1);
         EXPECT_GT(maxSlew(r), 0.1 + 1e-9);
       }},
      {"gradient_mode_normal", twoD({"gradSpec.mode=2"}),
       [](const DriverResult& r) {
         expectGradientsWithinMode(r, 2);
         EXPECT_GT(maxSlew(r), 0.05 + 1e-9);
       }},
      {"gradient_mode_whisper", twoD({"gradSpec.mode=4", "te[0]=8000", "tr[0]=100000"}),
       [](const DriverResult& r) { expectGradientsWithinMode(r, 4); }},
      // The saturations, their spoiler and the loop's inversion within the whisper mode too.
      {"gradient_mode_whisper_saturations",
       twoD({"gradSpec.mode=4", "te[0]=8000", "tr[0]=200000", "preparationPulses.fatSuppression=1", "satList.size=1",
             "preparationPulses.MTC=true"}),
       [](const DriverResult& r) {
         expectGradientsWithinMode(r, 4);
         EXPECT_EQ(pulsesWithId(r, "RSatRF").size(), excitations(r).size());
       }},
      {"gradient_mode_whisper_inversion",
       exampleWith("inversion", {"gradSpec.mode=4", "te[0]=8000", "tr[0]=40000"}),
       [](const DriverResult& r) {
         expectGradientsWithinMode(r, 4);
         expectInversionAtTI(r, true, 2);
       }},
      {"ecg_triggered", twoD(physiology(2, {})),
       [](const DriverResult& r) {
         // One trigger wait per pass over the slices.
         EXPECT_EQ(triggerWaits(r), kLines);
         expectPairsRead(r, kSlices * kLines);
       }},
      {"ecg_triggered_segmented", sequential(physiology(2, {"fastImaging.segments=4"})),
       [](const DriverResult& r) {
         // One trigger wait per pass of as many shots (of 4 lines) as there are slices.
         EXPECT_EQ(triggerWaits(r), kLines / 4);
         expectPairsRead(r, kSlices * kLines);
       }},
      {"respiratory_triggered", twoD(physiology(16, {})),
       [](const DriverResult& r) {
         // Kernels with readouts off while waiting for the trigger.
         EXPECT_EQ(triggerWaits(r), kLines);
         EXPECT_GT(r.timeline.adc.size(), enabledReadouts(r).size());
         expectPairsRead(r, kSlices * kLines);
       }},
      // Segmented inversion recovery under respiratory triggering: each slice's own inversion
      // before its kernel; the passes while waiting for the trigger play no inversions.
      {"respiratory_triggered_inversion",
       twoD(physiology(16, {"physiology.scanWindow[16]=3000", "fastImaging.segments=4", "preparationPulses.inversion=1",
                            "ti[0]=100000", "tr[0]=400000", "te[0]=4000"})),
       [](const DriverResult& r) {
         expectInversionAtTI(r, true, kSlices);
         EXPECT_EQ(triggerWaits(r), kLines / 4);
       }},
      {"respiratory_triggered_sequential", sequential(physiology(16, {})), nullptr,
       "Segmentation is only allowed with interleaved multi slice."},
      // The loop plays no gating: an ECG-gated or retrospectively gated protocol is refused by name.
      {"ecg_gated", twoD({R"(physiology.slot[0]={"signal":2,"method":4})"}), nullptr,
       "fSEQPrep: physiology mode (2, 4) is not offered"},
      {"ecg_retrospectively_gated", twoD({R"(physiology.slot[0]={"signal":2,"method":8})"}), nullptr,
       "fSEQPrep: physiology mode (2, 8) is not offered"},
      {"continuous_table_movement", sequential({"MDS.mode=4", "MDS.slices=3", "MDS.segments=4"}),
       [](const DriverResult& r) {
         // Every kernel updates the adjustments for the table position; the reference position's
         // readouts are flagged.
         EXPECT_EQ(kernelBlockAdjustments(r).count("0"), 0u);
         long reference = 0;
         for (const auto* a : enabledReadouts(r)) reference += (a->mask & (1ull << 32)) != 0 ? 1 : 0;
         EXPECT_GT(reference, 0);
       }},
  };
  return rows;
}

class KespOption : public testing::TestWithParam<OptionRow> {};

TEST_P(KespOption, PlaysItsSignatureAsReportedOrIsRefused) { expectOptionPlaysOrIsRefused(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, KespOption, testing::ValuesIn(options()), optionRowName);

// ECG triggering chosen on the card (one of the signals the limits' (14, 2) declares): one trigger
// wait per pass over the slices, the same timeline in both drivers.
TEST(KespCardPhysiology, EcgTriggeringChosenOnTheCardPlaysInBothDrivers) {
  std::vector<std::string> args =
      exampleWith("2d_multislice", {"physiology.scanWindow[2]=800", "physiology.triggerDelay[2]=100000"});
  args.insert(args.end(), {"--card", "sig_mode1=237"});
  expectEcgTriggeredAsChosenOnTheCard(playChosenOnTheCard(args), kLines);
}

} // namespace
