// ulmrik's options as a user sets them: for each option of its limits table one protocol, played
// through both drivers after the host's protocol update. Every row that prepares plays what it
// reports (time, energy, no findings) and shows the option's physical signature on the recorded
// timeline; a row the sequence refuses fails with its message.
#include "OptionTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace mr_e2e;

constexpr const char* kExcitation = "SRFExcit";
// tools/examples/ulmrik/2d: three slices of 128 lines; 3d_multislab: three slabs of 96 lines and
// 20 partitions (16 images per slab with ulmrik's slice oversampling 0.25).
constexpr long kSlices = 3, kLines = 128, kCentreLine = 64;

// The pulse family of each excitation.
std::set<std::string> excitationFamilies(const DriverResult& r) {
  std::set<std::string> s;
  std::istringstream in(r.dump);
  for (std::string line; std::getline(in, line);)
    if (line.find(" RF ") != std::string::npos && line.find("id=SRFExcit") != std::string::npos)
      s.insert(field(line, "family"));
  return s;
}
// Each slice (slab) excited on a slice gradient at a frequency of its own, the middle one at 0.
void expectSlicesOnTheirOwnFrequencies(const DriverResult& r, long slices) {
  const std::set<long> sliceGradient = blocksWithGradient(r, "slice");
  std::set<double> f;
  for (const RfEvent* e : pulsesWithId(r, kExcitation)) {
    ASSERT_TRUE(sliceGradient.count(e->block)) << e->centre_us;
    f.insert(e->freq_Hz);
  }
  EXPECT_EQ(f.size(), static_cast<size_t>(slices));
  EXPECT_EQ(f.count(0.0), 1u);
}
std::vector<std::string> twoD(std::vector<std::string> sets) { return exampleWith("2d", std::move(sets)); }
std::vector<std::string> slabs(std::vector<std::string> sets) { return exampleWith("3d_multislab", std::move(sets)); }
// tools/examples/ulmrik/mt without its magnetization transfer: one slab of 64 lines and 20 partitions.
std::vector<std::string> slab(std::vector<std::string> sets) {
  sets.insert(sets.begin(), "preparationPulses.MTC=false");
  return exampleWith("mt", std::move(sets));
}

// Every excitation plays the flip angle asked.
void expectExcitationsPlay(const DriverResult& r, double flip) {
  const auto p = pulsesWithId(r, kExcitation);
  ASSERT_FALSE(p.empty());
  for (const RfEvent* e : p) ASSERT_NEAR(e->flip_deg, flip, 1e-9) << e->centre_us;
}

// The TONE ramps the card offers (20 ... 100 %, either orientation), at the protocol's flip angle
// and at the largest one: each plays its family at the flip angle asked. An excitation beyond the
// transmitter's maximum (with a higher reference amplitude) is refused, not played clipped.
std::vector<OptionRow> toneRampRows() {
  std::vector<OptionRow> v;
  for (long ramp = 20; ramp <= 100; ramp += 10) {
    for (int orientation : {0, 1}) {
      if (ramp == 100 && orientation == 1) continue;
      for (double flip : {20.0, 90.0}) {
        char name[64], family[32];
        std::snprintf(name, sizeof name, "tone_ramp_%ld%s_flip_%.0f", ramp, orientation ? "_switched" : "", flip);
        std::snprintf(family, sizeof family, "sf20_tone.b3_24_r%02ld%02ld", orientation ? 10 : ramp / 10,
                      orientation ? ramp / 10 : 10);
        const std::vector<std::string> sets = {"angio.TONERamp=" + std::to_string(ramp),
                                               "angio.TONEOrientation=" + std::to_string(orientation),
                                               "flipAngle=" + std::to_string(flip)};
        v.push_back({name, slab(sets), [f = std::string(family), flip](const DriverResult& r) {
                       EXPECT_EQ(excitationFamilies(r), (std::set<std::string>{f}));
                       expectExcitationsPlay(r, flip);
                     }});
      }
    }
  }
  v.push_back({"tone_ramp_20_flip_90_clipped",
               slab({"angio.TONERamp=20", "flipAngle=90", "txSpec.referenceAmplitude=400"}), nullptr,
               "fSEQCalculateKernel: RF pulse SRFExcit is clipped: 90.0 deg needs 584 V, the transmitter reaches "
               "77.0 deg"});
  v.push_back({"sinc_flip_90_clipped", twoD({"flipAngle=90", "txSpec.referenceAmplitude=800"}), nullptr,
               "fSEQCalculateKernel: RF pulse SRFExcit is clipped: 90.0 deg needs 564 V, the transmitter reaches "
               "79.8 deg"});
  return v;
}

const std::vector<OptionRow>& options() {
  static const std::vector<OptionRow> rows = joined({
      {"dimension_2d", twoD({}),
       [](const DriverResult& r) {
         expectPairsRead(r, kSlices * kLines);
         expectSlicesOnTheirOwnFrequencies(r, kSlices);
         EXPECT_EQ(sliceRuns(r), kSlices);
       }},
      {"multi_slab_3d_overlapping", slabs({}),
       [](const DriverResult& r) {
         expectPairsRead(r, kSlices * 96 * 20);
         expectSlicesOnTheirOwnFrequencies(r, kSlices);
       }},
      {"slab_overlap_too_small", slabs({"sliceGroupList[0].distanceFactor=-0.1"}), nullptr, kRefusedSilently},
      {"single_slab_3d", slab({}), [](const DriverResult& r) { expectPairsRead(r, 64 * 20); }},
      {"multiple_series_off_3d", slabs({"multipleSeriesMode=1"}), nullptr,
       "Multiple series = off not allowed for 3D imaging"},
      {"tone_ramp_50", slabs({}),
       [](const DriverResult& r) { EXPECT_EQ(excitationFamilies(r), (std::set<std::string>{"sf20_tone.b3_24_r0510"})); }},
      {"tone_ramp_100", slabs({"angio.TONERamp=100"}),
       [](const DriverResult& r) { EXPECT_EQ(excitationFamilies(r), (std::set<std::string>{"sf20_tone.b3_24_r1010"})); }},
      {"magnetization_transfer", exampleWith("mt", {}),
       [](const DriverResult& r) { expectPulsePerExcitation(r, "MSatRF", kExcitation, 1500.0); }},
      {"travelling_saturation", exampleWith("tsat", {}),
       [](const DriverResult& r) {
         const auto p = pulsesWithId(r, "TSatRF");
         EXPECT_EQ(p.size(), pulsesWithId(r, kExcitation).size());
         // The band beside the slab, off its centre.
         for (const RfEvent* e : p) {
           ASSERT_EQ(e->role, "saturation");
           ASSERT_GT(std::fabs(e->freq_Hz), 500.0);
         }
       }},
      {"regional_saturation", exampleWith("rsat", {}),
       [](const DriverResult& r) {
         // Both regions before every excitation, on either side.
         const auto p = pulsesWithId(r, "RSatRF");
         EXPECT_EQ(p.size(), 2 * pulsesWithId(r, kExcitation).size());
         std::set<double> f;
         for (const RfEvent* e : p) f.insert(e->freq_Hz);
         EXPECT_EQ(f.size(), 2u);
       }},
      {"fat_saturation_2d", twoD({"preparationPulses.fatSuppression=1"}),
       [](const DriverResult& r) { expectPulsePerExcitation(r, "CSatFatRF", kExcitation, -210.0); }},
      {"water_saturation_2d", twoD({"preparationPulses.waterSuppression=1"}),
       [](const DriverResult& r) { expectPulsePerExcitation(r, "CSatWaterRF", kExcitation, 0.0); }},
      {"fat_saturation_3d", slab({"preparationPulses.fatSuppression=1"}), nullptr, kRefusedSilently},
      {"water_saturation_3d", slab({"preparationPulses.waterSuppression=1"}), nullptr, kRefusedSilently},
      {"elliptical_scanning", exampleWith("elliptical", {}),
       [](const DriverResult& r) {
         // The corners of the line/partition plane are left out, the centre is read.
         const auto n = readsPerPair(r);
         EXPECT_LT(n.size(), 64u * 20u * 85u / 100u);
         EXPECT_EQ(n.count({0, 0, 0, 0}), 0u);
         EXPECT_EQ(n.count({0, 32, 10, 0}), 1u);
       }},
      {"partial_fourier_phase_and_slice", exampleWith("partial_fourier", {}),
       [](const DriverResult& r) {
         // 0.8 of 64 lines and 7/8 of 20 partitions (17.5, 18 measured).
         expectPairsRead(r, 52 * 18);
       }},
      {"partial_fourier_pocs_without_adaptive_combine", exampleWith("partial_fourier", {"coilCombineMode=1"}), nullptr,
       "Error: POCS only possible with ACC"},
      {"partial_fourier_phase_2d", twoD({"kSpace.phasePartialFourierFactor=4"}),
       [](const DriverResult& r) { expectPairsRead(r, kSlices * 103); }},
      {"flow_compensation_off", twoD({"flowComp[0]=1"}),
       [](const DriverResult& r) { expectFlowCompensated(r, kExcitation, false, false); }},
      {"flow_compensation_on", twoD({"flowComp[0]=2"}), [](const DriverResult& r) { expectFlowCompensated(r, kExcitation, true, true); }},
      {"flow_compensation_read", twoD({"flowComp[0]=4"}),
       [](const DriverResult& r) { expectFlowCompensated(r, kExcitation, true, false); }},
      {"flow_compensation_slice_and_read", twoD({"flowComp[0]=16"}),
       [](const DriverResult& r) { expectFlowCompensated(r, kExcitation, true, true); }},
      // The slice axis also carries the partition encoding here: the read axis tells.
      {"flow_compensation_3d", slab({"flowComp[0]=2"}),
       [](const DriverResult& r) { EXPECT_LT(relativeFirstMoment(r, kExcitation, "read"), 1e-3); }},
      {"flow_compensation_3d_off", slab({"flowComp[0]=1"}),
       [](const DriverResult& r) { EXPECT_GT(relativeFirstMoment(r, kExcitation, "read"), 1e-3); }},
      {"parallel_imaging", twoD(twoCoils({"PAT.PATMode=2", "PAT.AccelFactPE=2", "PAT.RefLinesPE=24"})),
       [](const DriverResult& r) { expectEverySecondLineBesideTheReference(r, kLines, 24); }},
      {"averages_2", twoD({"averages=2"}), [](const DriverResult& r) { expectPairsRead(r, kSlices * kLines, 2); }},
      {"repetitions_1", twoD({"repetitions=1"}),
       [](const DriverResult& r) {
         // The measurement twice over.
         expectPairsRead(r, kSlices * kLines, 2);
         EXPECT_EQ(reportNumber(r, "total measurement time"), 2.0 * reportNumber(r, "measurement time"));
       }},
      {"concatenations_3", twoD({"concatenations=3"}),
       [](const DriverResult& r) {
         expectPairsRead(r, kSlices * kLines);
         // Each concatenation (one slice) starts with its own five preparing kernels, readouts off.
         EXPECT_EQ(r.timeline.adc.size() - enabledReadouts(r).size(), 3u * 5u);
       }},
      {"rf_spoiling_switched_on", twoD({"fastImaging.RFSpoiling=0"}),
       [](const DriverResult& r) {
         // The protocol update switches the spoiling the sequence needs on.
         const std::vector<double> v = excitationPhases(r, kExcitation);
         EXPECT_GT(std::set<double>(v.begin(), v.end()).size(), 10u);
       }},
      {"gradient_mode_fast", twoD({"gradSpec.mode=1"}), [](const DriverResult& r) { expectGradientsWithinMode(r, 1); }},
      {"gradient_mode_normal", twoD({"gradSpec.mode=2"}), [](const DriverResult& r) { expectGradientsWithinMode(r, 2); }},
      {"gradient_mode_whisper", twoD({"gradSpec.mode=4"}), [](const DriverResult& r) { expectGradientsWithinMode(r, 4); }},
      {"gradient_mode_whisper_with_saturations", exampleWith("mt", {"gradSpec.mode=4"}),
       [](const DriverResult& r) { expectGradientsWithinMode(r, 4); }},
      // The limits declare none, triggering on the ECG, pulse, external or respiratory signal and
      // (host with the debug switch, real-time build always) respiratory gating: a cardiac trigger
      // waits once per line over the slices; another mode is refused by name in both builds.
      {"ecg_triggered",
       twoD({R"(physiology.slot[0]={"signal":2,"method":2})", "physiology.scanWindow[2]=800",
             "physiology.triggerDelay[2]=100000"}),
       [](const DriverResult& r) { EXPECT_EQ(triggerWaits(r), kLines); }},
      // A signal without a method plays nothing of it, as none does.
      {"signal_without_method", twoD({R"(physiology.slot[0]={"signal":16,"method":1})"}),
       [](const DriverResult& r) { EXPECT_EQ(triggerWaits(r), 0); }},
      {"ecg_retrospective_gating", twoD({R"(physiology.slot[0]={"signal":2,"method":8})"}), nullptr,
       "Ulmrik::prepare: physiology mode (2, 8) is not offered"},
      {"ecg_gated", twoD({R"(physiology.slot[0]={"signal":2,"method":4})"}), nullptr,
       "Ulmrik::prepare: physiology mode (2, 4) is not offered"},
      {"second_slot_triggered",
       twoD({R"(physiology.slot[0]={"signal":2,"method":2})", R"(physiology.slot[1]={"signal":16,"method":2})"}),
       nullptr, "Ulmrik::prepare: physiology mode (2, 2, 16, 2) is not offered"},
  }, toneRampRows());
  return rows;
}

class UlmrikOption : public testing::TestWithParam<OptionRow> {};

TEST_P(UlmrikOption, PlaysItsSignatureAsReportedOrIsRefused) { expectOptionPlaysOrIsRefused(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, UlmrikOption, testing::ValuesIn(options()), optionRowName);

// Respiratory gating: the host offers it only with the debug switch, and refuses it by name
// without; with the switch the host (which does not gate) prepares and plays the protocol as it
// reports it; the measurement driver gates on the simulated signal and reads the same lines, with
// the requests played while the gate is closed on top of the reported time.
TEST(UlmrikGating, HostPlaysAsReportedAndTheMeasurementGatesTheSameReadouts) {
  char dir[] = "/tmp/ulmrik_options_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string config = std::string(dir) + "/pmu.json";
  std::ofstream(config) << R"({"pmu": {"signals": [)"
                        << R"({"signal": 2, "present": true, "period_ms": 1000.0, "gateWindow": 0.3},)"
                        << R"({"signal": 4, "present": true, "period_ms": 1000.0, "gateWindow": 0.3},)"
                        << R"({"signal": 8, "present": true, "period_ms": 1000.0, "gateWindow": 0.3},)"
                        << R"({"signal": 16, "present": true, "period_ms": 400.0, "gateWindow": 0.5}]}})";
  const std::vector<std::string> gated = twoD({"physiology.slot[0]={\"signal\":16,\"method\":4}"});
  std::vector<std::string> args = {"--config", config};
  args.insert(args.end(), gated.begin(), gated.end());
  args.push_back("--adapt");
  const std::string registry = std::string(dir) + "/registry.json";
  std::ofstream(registry) << R"({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Valdrin\\Orrelin4\\Config\\Modality\\)"
                          << R"(Sequence\\DEBUG_SEQ_CARDIAC": {"V1": 16}})";
  std::vector<std::string> switched = {"--registry", registry};
  switched.insert(switched.end(), args.begin(), args.end());
  const DriverResult refused = runDriver(Driver::Host, args, false);
  const DriverResult host = runDriver(Driver::Host, switched, true);
  const DriverResult meas = runDriver(Driver::Meas, args, true);
  std::remove(config.c_str());
  std::remove(registry.c_str());
  rmdir(dir);

  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_THAT(refused.output, testing::HasSubstr("Ulmrik::prepare: physiology mode (16, 4) is not offered; gating "
                                                 "needs the debug switch DEBUG_SEQ_CARDIAC = 16"));
  ASSERT_EQ(host.exitCode, 0) << host.output;
  EXPECT_EQ(reportNumber(host, "measurement time"), reportNumber(host, "timeline played time"));
  EXPECT_EQ(reportNumber(host, "RF energy"), reportNumber(host, "timeline RF energy"));
  expectPairsRead(host, kSlices * kLines);
  ASSERT_EQ(meas.exitCode, 0) << meas.output;
  EXPECT_EQ(meas.report.at("timeline findings"), "none");
  expectPairsRead(meas, kSlices * kLines);
  EXPECT_EQ(reportNumber(meas, "measurement time"), reportNumber(host, "measurement time"));
  EXPECT_GT(reportNumber(meas, "timeline played time"), reportNumber(meas, "measurement time"));
  EXPECT_GT(meas.timeline.adc.size(), enabledReadouts(meas).size());
}

// ECG triggering chosen on the card (one of the signals the limits' (14, 2) declares): one trigger
// wait per line over the slices, the same timeline in both drivers.
TEST(UlmrikCardPhysiology, EcgTriggeringChosenOnTheCardPlaysInBothDrivers) {
  std::vector<std::string> args =
      exampleWith("2d", {"physiology.scanWindow[2]=800", "physiology.triggerDelay[2]=100000"});
  args.insert(args.end(), {"--card", "sig_mode1=237"});
  expectEcgTriggeredAsChosenOnTheCard(playChosenOnTheCard(args), kLines);
}

} // namespace
