// marlo's options as a user sets them: for each option of its limits table one protocol, played
// through both drivers. Every row that prepares must play what it reports (time, energy, no
// findings) and show the option's physical signature on the recorded timeline; a row the
// sequence refuses fails preparation with its message.
#include "DriverRun.h"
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

using mr_e2e::DriverResult;
using mr_e2e::examplePath;
using mr_e2e::reportNumber;

constexpr const char* kExcitation = "SRFExcit";
constexpr unsigned long long kPhaseCorrection = 1ULL << 21;

std::string config(const char* name) {
  return std::string(MR_E2E_EXAMPLES) + "/../../../tests/e2e/data/" + name + ".json";
}

// The measured readouts (phase-correction trains and switched-off echoes left out).
std::vector<const mr_e2e::AdcEvent*> imaging(const DriverResult& r) {
  std::vector<const mr_e2e::AdcEvent*> v;
  for (const auto& a : r.timeline.adc)
    if (a.enabled && (a.mask & kPhaseCorrection) == 0) v.push_back(&a);
  return v;
}

template <class F> std::set<long> distinct(const DriverResult& r, F field) {
  std::set<long> s;
  for (const auto* a : imaging(r)) s.insert(field(*a));
  return s;
}

long trains(const DriverResult& r) { return static_cast<long>(mr_e2e::pulsesWithId(r, kExcitation).size()); }
// A fat saturation, and a spectral fat inversion, before every train at the fat frequency.
void expectFatSaturations(const DriverResult& r) {
  mr_e2e::expectPulsePerExcitation(r, "OptfsFatRF", kExcitation, -210.0);
}
void expectFatInversions(const DriverResult& r) {
  mr_e2e::expectPulsePerExcitation(r, "CSatFatRF", kExcitation, -210.0, "inversion");
}

// Every train after its own slice's inversion by the reported TI (RF centres; a scheme that needs a
// longer TI than asked has its TI adapted), the inversion on a slice gradient.
void expectTIPerSlice(const DriverResult& r) {
  const double ti = reportNumber(r, "TI");
  std::map<long, double> last;
  const std::set<long> sliceGradient = mr_e2e::blocksWithGradient(r, "slice");
  for (const auto& rf : r.timeline.rf) {
    if (rf.role == "inversion") {
      last[rf.slice] = rf.centre_us;
      EXPECT_TRUE(sliceGradient.count(rf.block)) << "inversion at " << rf.centre_us;
    } else if (rf.id == kExcitation) {
      ASSERT_TRUE(last.count(rf.slice)) << "slice " << rf.slice;
      ASSERT_NEAR(rf.centre_us - last[rf.slice], ti, 0.5) << "slice " << rf.slice;
    }
  }
}

// The read gradients' zeroth moment over [t0, t1] ((mT/m) us).
double readMoment(const DriverResult& r, double t0, double t1) {
  double m0 = 0.0, m1 = 0.0;
  for (const auto& g : r.timeline.grad)
    if (g.axis == "read") mr_e2e::addMoments(g, t0, t1, t0, m0, m1);
  return m0;
}

// Every readout between two refocusing pulses of its train is centred on their spin echo: its echo
// within a quarter of a dwell of the midpoint, and the read moment from the pulse before to the spin
// echo equal to that from the spin echo to the pulse after (the crushers around the readout alike),
// to a twentieth of the readout's moment per sample.
void expectReadoutsCentredOnTheSpinEcho(const DriverResult& r) {
  long checked = 0;
  for (const auto* a : imaging(r)) {
    const auto next = std::find_if(r.timeline.rf.begin(), r.timeline.rf.end(),
                                   [&](const mr_e2e::RfEvent& rf) { return rf.centre_us > a->echo_us; });
    // The train's last echo has no refocusing pulse after it.
    if (next == r.timeline.rf.begin() || next == r.timeline.rf.end() || next->role != "refocusing" ||
        (next - 1)->role != "refocusing")
      continue;
    const double before = (next - 1)->centre_us, after = next->centre_us;
    const double se = 0.5 * (before + after);
    const double gRead = mr_e2e::readAmplitudeAtEcho(r, *a);
    ASSERT_NEAR(a->echo_us, se, 0.25 * a->dwell_us) << "readout at " << a->echo_us;
    ASSERT_NEAR(readMoment(r, before, se), readMoment(r, se, after), std::fabs(gRead) * a->dwell_us / 20.0)
        << "readout at " << a->echo_us;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

using Option = mr_e2e::OptionRow;

const std::string kT2 = examplePath("t2_multislice");

std::vector<std::string> t2(std::vector<std::string> more) {
  return mr_e2e::exampleWith("t2_multislice", std::move(more));
}
std::vector<std::string> threeD(std::vector<std::string> more) {
  return mr_e2e::exampleWith("three_d", std::move(more));
}

// Each gradient mode of the limits with the fat saturation, with the spectral fat inversion and
// with the inversion: every gradient, the preparations' too, keeps to the mode.
std::vector<Option> gradientModeRows() {
  std::vector<Option> v;
  for (const auto& [mode, name] : mr_e2e::gradientModes()) {
    const std::string set = "gradSpec.mode=" + std::to_string(mode);
    v.push_back({"gradient_mode_" + name + "_fat_saturation",
                 t2({set, "preparationPulses.fatSuppression=1"}), [mode](const DriverResult& r) {
                   mr_e2e::expectGradientsWithinMode(r, mode);
                   expectFatSaturations(r);
                 }});
    v.push_back({"gradient_mode_" + name + "_spair", t2({set, "preparationPulses.fatSuppression=32"}),
                 [mode](const DriverResult& r) {
                   mr_e2e::expectGradientsWithinMode(r, mode);
                   expectFatInversions(r);
                 }});
    v.push_back({"gradient_mode_" + name + "_inversion",
                 t2({set, "preparationPulses.inversion=1", "ti[0]=150000", "tr[0]=3000000"}),
                 [mode](const DriverResult& r) {
                   mr_e2e::expectGradientsWithinMode(r, mode);
                   expectTIPerSlice(r);
                 }});
  }
  return v;
}

const std::vector<Option>& options() {
  static const std::vector<Option> rows = mr_e2e::joined({
      {"contrasts_2", t2({"contrasts=2", "te[0]=22000", "te[1]=90000"}),
       [](const DriverResult& r) {
         EXPECT_EQ(distinct(r, [](const auto& a) { return a.echo; }), (std::set<long>{0, 1}));
       }},
      {"contrasts_3", t2({"contrasts=3", "te[0]=11000", "te[1]=34000", "te[2]=56000"}),
       [](const DriverResult& r) {
         EXPECT_EQ(distinct(r, [](const auto& a) { return a.echo; }), (std::set<long>{0, 1, 2}));
       }},
      // 16 images per slab with slice oversampling 0.5: 24 partitions.
      {"dimension_3D", threeD({}),
       [](const DriverResult& r) { EXPECT_EQ(distinct(r, [](const auto& a) { return a.par; }).size(), 24u); }},
      {"dimension_3D_bandwidth_500", threeD({"rxSpec.bandWidthPerPixel[0]=500"}),
       [](const DriverResult& r) {
         // Each readout samples its columns in 1 / 500 s (to the nanosecond of its dwell).
         for (const auto* a : imaging(r)) ASSERT_NEAR(double(a->dwell_ns) * double(a->cols) * 500.0, 1e9, 500.0 * a->cols);
       }},
      {"slice_partial_fourier_6_8", threeD({"kSpace.slicePartialFourierFactor=4"}),
       [](const DriverResult& r) {
         const auto par = distinct(r, [](const auto& a) { return a.par; });
         EXPECT_EQ(par.size(), 18u); // 6/8 of 24
         EXPECT_EQ(*par.begin(), 6);
       }},
      {"slice_partial_fourier_7_8", threeD({"kSpace.slicePartialFourierFactor=8"}),
       [](const DriverResult& r) { EXPECT_EQ(distinct(r, [](const auto& a) { return a.par; }).size(), 21u); }},
      {"phase_partial_fourier_auto", t2({"kSpace.phasePartialFourierFactor=32"}),
       [](const DriverResult& r) {
         EXPECT_LE(distinct(r, [](const auto& a) { return a.line; }).size(), 128u);
       }},
      {"parallel_imaging", {"--prot", examplePath("parallel_imaging")},
       [](const DriverResult& r) { EXPECT_LT(distinct(r, [](const auto& a) { return a.line; }).size(), 128u); }},
      {"flow_comp_readout", {"--prot", examplePath("flow_comp_readout")},
       [](const DriverResult& r) {
         EXPECT_GT(trains(r), 0);
         expectReadoutsCentredOnTheSpinEcho(r);
       }},
      {"single_shot_bandwidth_600_flow_comp_readout",
       t2({"fastImaging.turboFactor=128", "rxSpec.bandWidthPerPixel[0]=600", "flowComp[0]=4"}),
       [](const DriverResult& r) {
         expectReadoutsCentredOnTheSpinEcho(r);
       }},
      // A readout an odd number of gradient rasters long, without flow compensation: the timing's
      // room between the refocusing pulses is even, the readout fills it and is centred in it.
      {"bandwidth_400_odd_readout", t2({"rxSpec.bandWidthPerPixel[0]=400"}),
       [](const DriverResult& r) { expectReadoutsCentredOnTheSpinEcho(r); }},
      // Single shot at a high bandwidth: the spoiler joined to the readout lengthens its ramp, and
      // the prephaser still finds the time it needs.
      {"single_shot_bandwidth_600", t2({"fastImaging.turboFactor=128", "rxSpec.bandWidthPerPixel[0]=600"}),
       [](const DriverResult& r) { expectReadoutsCentredOnTheSpinEcho(r); }},
      {"flow_comp_slice", {"--prot", examplePath("flow_comp_slice")},
       [](const DriverResult& r) { EXPECT_GT(trains(r), 0); }},
      {"fat_saturation", t2({"preparationPulses.fatSuppression=1"}), expectFatSaturations},
      {"spair", t2({"preparationPulses.fatSuppression=32"}), expectFatInversions},
      {"spair_with_inversion", t2({"preparationPulses.fatSuppression=32", "preparationPulses.inversion=1"}), nullptr,
       "ERROR: SPAIR not allowed with inversion pulse"},
      {"inversion_auto_scheme", t2({"preparationPulses.inversion=1", "ti[0]=150000", "tr[0]=3000000"}),
       [](const DriverResult& r) { expectTIPerSlice(r); }},
      {"inversion_scheme_blockwise", t2({"preparationPulses.inversion=1", "ti[0]=150000", "tr[0]=3000000",
                                         "sorvel.IIRScheme=2"}),
       [](const DriverResult& r) { expectTIPerSlice(r); }},
      {"inversion_scheme_all_inversions_first",
       t2({"preparationPulses.inversion=1", "ti[0]=150000", "tr[0]=3000000", "sorvel.IIRScheme=4"}),
       [](const DriverResult& r) { expectTIPerSlice(r); }},
      {"inversion_scheme_pairs",
       t2({"preparationPulses.inversion=1", "ti[0]=150000", "tr[0]=3000000", "sorvel.IIRScheme=8"}),
       [](const DriverResult& r) { expectTIPerSlice(r); }},
      {"inversion_scheme_two_sweeps",
       t2({"preparationPulses.inversion=1", "ti[0]=150000", "tr[0]=3000000", "sorvel.IIRScheme=16",
           "sliceSeries.mode=4"}),
       [](const DriverResult& r) { expectTIPerSlice(r); }},
      // Without interleaving (a stored standard scheme, sequential slices, 3D) the loop plays each
      // slice's own inversion before its trains.
      {"inversion_scheme_standard",
       t2({"preparationPulses.inversion=1", "ti[0]=150000", "tr[0]=3000000", "sorvel.IIRScheme=1"}),
       [](const DriverResult& r) { expectTIPerSlice(r); }},
      {"inversion_scheme_standard_two_concatenations",
       t2({"preparationPulses.inversion=1", "ti[0]=150000", "tr[0]=3000000", "sorvel.IIRScheme=1",
           "concatenations=2", "sliceSeries.size=6"}),
       [](const DriverResult& r) { expectTIPerSlice(r); }},
      {"inversion_sequential", t2({"preparationPulses.inversion=1", "ti[0]=150000", "kSpace.multiSliceMode=1"}),
       [](const DriverResult& r) { expectTIPerSlice(r); }},
      {"inversion_3D", threeD({"preparationPulses.inversion=1", "ti[0]=150000"}),
       [](const DriverResult& r) { expectTIPerSlice(r); }},
      {"dark_blood_interleaved", t2({"preparationPulses.darkBlood=true"}), nullptr,
       "DB, >1 slice only possible with slices=concatenations"},
      {"dark_blood_sequential", t2({"preparationPulses.darkBlood=true", "kSpace.multiSliceMode=1"}), nullptr,
       "ERROR: dark blood preparation not available"},
      {"regional_saturation", t2({"satList.size=1"}), nullptr, "ERROR: regional saturation not available"},
      // The loop plays no gating: an ECG-gated or retrospectively gated protocol is refused by name.
      {"ecg_gated", t2({R"(physiology.slot[0]={"signal":2,"method":4})"}), nullptr,
       "fSEQPrep: physiology mode (2, 4) is not offered"},
      {"ecg_retrospectively_gated", t2({R"(physiology.slot[0]={"signal":2,"method":8})"}), nullptr,
       "fSEQPrep: physiology mode (2, 8) is not offered"},
      {"concatenations_3", t2({"concatenations=3"}),
       [](const DriverResult& r) {
         // Three concatenations of one slice: each slice's trains in a pass of its own.
         EXPECT_EQ(reportNumber(r, "measurement time"), 3.0 * 17.0 * 2000000.0);
       }},
      {"multi_slice_sequential", t2({"kSpace.multiSliceMode=1"}),
       [](const DriverResult& r) {
         // All measured lines of one slice before the next slice's.
         std::vector<long> order;
         for (const auto* a : imaging(r))
           if (order.empty() || order.back() != a->slice) order.push_back(a->slice);
         EXPECT_EQ(order.size(), 3u);
       }},
      {"inversion_two_concatenations",
       t2({"preparationPulses.inversion=1", "ti[0]=150000", "tr[0]=3000000", "concatenations=2", "sliceSeries.size=6"}),
       [](const DriverResult& r) { expectTIPerSlice(r); }},
      {"rotating_strips", {"--prot", examplePath("rotating_strips")},
       [](const DriverResult& r) {
         std::set<long> rot;
         for (const auto* a : imaging(r)) rot.insert(a->rot);
         EXPECT_EQ(rot.size(), 8u);
       }},
      {"rotating_strips_lines_not_turbo", {"--prot", examplePath("rotating_strips"), "--set", "fastImaging.turboFactor=16"},
       nullptr, "ERROR: rotating strips: the lines per strip (32) must equal the turbo factor (16)"},
      {"hyperecho_at_1_5T", t2({"hyperecho=true"}), nullptr,
       "ERROR: Hyperecho at 1.5T not allowd, if not UlfaCT mode MDS_ONCO"},
      {"hyperecho_at_3T", {"--config", config("config"), "--prot", kT2, "--set", "hyperecho=true"},
       [](const DriverResult& r) {
         std::set<double> flips;
         for (const auto& rf : r.timeline.rf)
           if (rf.role == "refocusing") flips.insert(rf.flip_deg);
         EXPECT_GE(flips.size(), 2u) << "a hyperecho train varies its refocusing angles";
         EXPECT_LT(*flips.begin(), 180.0);
       }},
  }, gradientModeRows());
  return rows;
}

class MarloOption : public testing::TestWithParam<Option> {};

// A protocol the sequence takes is adapted first, as the host does; a refusal is traced by the
// ordinary preparation. The reported energy is the played one to a microjoule.
TEST_P(MarloOption, PlaysItsSignatureAsReportedOrIsRefused) {
  mr_e2e::expectOptionPlaysOrIsRefused(GetParam(), {.adaptRefused = false, .energyTolerance_Ws = 1e-6});
}

INSTANTIATE_TEST_SUITE_P(Table, MarloOption, testing::ValuesIn(options()), mr_e2e::optionRowName);

// The refocusing pulses' flip angles, by pulse id.
std::map<std::string, std::set<double>> refocusingFlips(const DriverResult& r) {
  std::map<std::string, std::set<double>> m;
  for (const auto& rf : r.timeline.rf)
    if (rf.role == "refocusing") m[rf.id].insert(rf.flip_deg);
  return m;
}

// Protocols the host adapts and saves, measured from the saved protocol.
const std::vector<Option>& savedProtocols() {
  static const std::vector<Option> rows = {
      // A short echo spacing with the fast pulses: the refocusing pulses would need more than the
      // amplifier's voltage. The flip angles are lowered to a pair the amplifier reaches, the
      // first pulse half way from 90 degrees, on whole degrees.
      {"refocusing_pulse_clipped", t2({"kSpace.phasePartialFourierFactor=32", "txSpec.rfPulseType=1"}),
       [](const DriverResult& r) {
         const auto flips = refocusingFlips(r);
         ASSERT_EQ(flips.at("MARLOSRFRefoc0").size(), 1u);
         ASSERT_EQ(flips.at("MARLOSRFRefoc1").size(), 1u);
         const double first = *flips.at("MARLOSRFRefoc0").begin(), other = *flips.at("MARLOSRFRefoc1").begin();
         EXPECT_LT(other, 180.0);
         EXPECT_EQ(other, std::round(other));
         EXPECT_EQ(first, other / 2.0 + 90.0);
       }},
  };
  return rows;
}

class MarloSavedProtocol : public testing::TestWithParam<Option> {};

TEST_P(MarloSavedProtocol, BothDriversPlayItAlikeAsReported) { mr_e2e::expectSavedProtocolPlaysAlike(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Rows, MarloSavedProtocol, testing::ValuesIn(savedProtocols()), mr_e2e::optionRowName);

// ECG triggering chosen on the card (one of the signals the limits' (14, 2) declares): trigger
// waits on the timeline, the same timeline in both drivers.
TEST(MarloCardPhysiology, EcgTriggeringChosenOnTheCardPlaysInBothDrivers) {
  std::vector<std::string> args = mr_e2e::exampleWith(
      "t2_multislice", {"physiology.scanWindow[2]=800", "physiology.triggerDelay[2]=100000"});
  args.insert(args.end(), {"--card", "sig_mode1=237"});
  mr_e2e::expectEcgTriggeredAsChosenOnTheCard(mr_e2e::playChosenOnTheCard(args));
}

} // namespace
