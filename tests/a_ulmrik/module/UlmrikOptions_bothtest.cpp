// Every option ulmrik's limits offer prepares, checks and plays within the gradient limits, and
// what it plays is what it reports (time, RF energy, readouts).
#include "UlmrikSession.h"

#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Option {
  std::string what;
  // Picks the base protocol the test builds before it calls the setter, so it must agree with the
  // dimension the setter needs.
  bool b3D;
  std::function<void(MrProt&)> set;
};

std::vector<Option> options() {
  std::vector<Option> v;
  // Each entry changes one feature of the base protocol, so a failure points at that feature;
  // combinations are not covered.
  for (bool b3D : {true, false}) {
    const std::string d = b3D ? "3D " : "2D ";
    v.push_back({d + "defaults", b3D, [](MrProt&) {}});
    // The limits offer 64 too, which the preparation refuses (tests/hostile/ulmrik.tsv).
    for (long code : {1L, 2L, 4L, 16L})
      v.push_back({d + "flow compensation " + std::to_string(code), b3D, [code](MrProt& p) { p.flowComp()[0] = code; }});
    // The loop value is captured by copy because the setter runs only after this function has
    // returned. Code 2 (5/8) is left out, since UlmrikPrepare expects the 3D preparation to refuse
    // it.
    for (long pf : {4L, 8L, 16L})
      v.push_back({d + "phase partial Fourier " + std::to_string(pf), b3D,
                   [pf](MrProt& p) { p.kSpace().phasePartialFourierFactor(pf); }});
    for (long g : {1L, 2L, 4L, 17L, 18L, 20L})
      v.push_back({d + "gradient mode " + std::to_string(g), b3D, [g](MrProt& p) {
                     p.gradSpec().mode(g);
                     p.gradSpec().riseTime(10.0f);
                   }});
    v.push_back({d + "MT", b3D, [](MrProt& p) { p.preparationPulses().MTC(true); }});
    v.push_back({d + "travelling saturation", b3D, [](MrProt& p) {
                   p.tSat().on(true);
                   p.tSat().thickness(40.0);
                 }});
    v.push_back({d + "two regional saturations", b3D, [](MrProt& p) {
                   p.satList().size(2);
                   p.satList()[0].thickness(30.0);
                   p.satList()[1].thickness(30.0);
                 }});
    // Both POCS entries also change the coil combination, because the preparation refuses POCS
    // without adaptive combine.
    v.push_back({d + "POCS read and phase", b3D, [](MrProt& p) {
                   p.kSpace().POCS(4);
                   p.coilCombineMode(2);
                 }});
    v.push_back({d + "POCS read and slice", b3D, [](MrProt& p) {
                   p.kSpace().POCS(2);
                   p.coilCombineMode(2);
                 }});
    v.push_back({d + "interpolation", b3D, [](MrProt& p) { p.kSpace().interpolation2D(true); }});
    v.push_back({d + "averages 2", b3D, [](MrProt& p) { p.averages(2); }});
    v.push_back({d + "repetition", b3D, [](MrProt& p) { p.repetitions(1); }});
    v.push_back({d + "TONE ramp 20 reversed", b3D, [](MrProt& p) {
                   p.angio().TONERamp(20);
                   p.angio().TONEOrientation(1);
                 }});
    v.push_back({d + "TONE ramp 100", b3D, [](MrProt& p) { p.angio().TONERamp(100); }});
  }
  v.push_back({"3D slice partial Fourier 6/8", true, [](MrProt& p) { p.kSpace().slicePartialFourierFactor(4); }});
  v.push_back({"3D slice partial Fourier 7/8", true, [](MrProt& p) { p.kSpace().slicePartialFourierFactor(8); }});
  v.push_back({"3D elliptical scanning", true, [](MrProt& p) { p.kSpace().ellipticalScanning(true); }});
  // Growing the list adds a second slab, which takes its fields of view from the first so that
  // both share the same in-plane size.
  v.push_back({"3D two slabs", true, [](MrProt& p) {
                 p.sliceSeries().size(2);
                 p.sliceSeries().aAt(1).thickness(32.0);
                 p.sliceSeries().aAt(1).readoutFOV(p.sliceSeries().aAt(0).readoutFOV());
                 p.sliceSeries().aAt(1).phaseFOV(p.sliceSeries().aAt(0).phaseFOV());
               }});
  // Fat saturation and switching multiple series off appear only for 2D, as the 3D preparation
  // refuses both.
  v.push_back({"2D fat saturation", false, [](MrProt& p) { p.preparationPulses().fatSuppression(1); }});
  v.push_back({"2D water saturation", false, [](MrProt& p) { p.preparationPulses().waterSuppression(1); }});
  v.push_back({"2D multiple series off", false, [](MrProt& p) { p.multipleSeriesMode(1); }});
  v.push_back({"2D three slices", false, [](MrProt& p) {
                 p.sliceSeries().size(3);
                 // Starts at 1: slice 0 keeps the geometry of the base protocol and serves as the
                 // source for the added slices.
                 for (long i = 1; i < 3; ++i) {
                   p.sliceSeries().aAt(i).thickness(3.0);
                   p.sliceSeries().aAt(i).readoutFOV(p.sliceSeries().aAt(0).readoutFOV());
                   p.sliceSeries().aAt(i).phaseFOV(p.sliceSeries().aAt(0).phaseFOV());
                 }
               }});
  return v;
}

TEST(UlmrikOptions, EveryOfferedOptionPlaysWhatItReports) {
  for (const Option& o : options()) {
    // Reset and a new session for every option, so that no setting or prepared state carries over
    // to the next one.
    mrfw::resetForTest();
    UlmrikSession s;
    if (o.b3D) s.small3d(32, 8); else s.small2d(32);
    // Set before the option is applied, so an option could still choose its own TR. All of them
    // currently run with these 40 ms.
    s.prot.tr()[0] = 40000;
    o.set(s.prot);
    // Preparation passes with any code below 0x40000000, while check and run must return one exact
    // code. These assertions are fatal: the first option to fail here ends the test, and the
    // options after it are not tried.
    ASSERT_LT(s.prep(), 0x40000000u) << o.what;
    ASSERT_EQ(s.check(), 0x28140002u) << o.what;
    // Opened only after preparation and check, so the totals compared below come from the run
    // alone.
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Summary);
    ASSERT_EQ(s.run(), 0x28140002u) << o.what;
    const auto& sum = rec->totals();
    EXPECT_EQ(sum.findings, 0u) << o.what;
    EXPECT_EQ(double(sum.playedTime_us), s.expo.getTotalMeasureTimeUsec()) << o.what;
    // The tolerance is relative with an absolute floor: at 100 Ws it allows about 1e-7 Ws, and at
    // zero energy still 1e-9. The played time above is compared exactly.
    EXPECT_NEAR(sum.rfEnergy_Ws, s.expo.getRFEnergyInSequence_Ws(), 1e-9 * (1.0 + sum.rfEnergy_Ws)) << o.what;
    // The exported readout count is per measurement and has to be scaled up to match the
    // recorder's total, whereas time and energy are exported for the whole run.
    EXPECT_EQ(sum.readoutsAcquired, s.expo.getRelevantReadoutsForMeasTime() * s.prot.measurements()) << o.what;
  }
}

} // namespace
