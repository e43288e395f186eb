// The saturation spoiler of the kernel callback (moment steps, duration) and the loop's ECG rule.
#include "KespFixture.h"

#include "protocol/mrfw/Bandwidth.h"
#include "rt/mrfw/Recorder.h"

#include <cmath>
#include <set>
#include <vector>

namespace kesptest {
namespace {

constexpr long kImaging = 0x4;

class KespSpoiler : public KespTest {
protected:
  void SetUp() override {
    KespTest::SetUp();
    ASSERT_TRUE(prepareKernel());
    SatSpoil.prep(&prot, &lim, &expo);
    // A regular-looking quick regional saturation makes the spoiler play on each call's first
    // kernel without the alternating scheme.
    bIgnoreQuickRSat = true;
  }
  // Phase-axis moment of the spoiler block played by one call.
  double spoilerPhaseMoment() {
    mrfw::rt::ScopedRecorder rec;
    EXPECT_EQ(fSEQRunKernel(&prot, &lim, &expo, kImaging, 0, 0, 0), kOk);
    const auto run = rec.lastRun();
    EXPECT_GE(run.blockCount(), 2u);
    const auto spoiler = run.block(0);
    EXPECT_EQ(spoiler.record().readouts, 0u);
    return spoiler.moment(mrfw::rt::Axis::Phase, 0.0, 1.0e6);
  }
};

TEST_F(KespSpoiler, MomentStepsCycleZeroTwoOne) {
  dMaxSatSpoilMoment = 15000.0;
  dMinSatSpoilMoment = 3000.0;
  dSatSpoilMomentStep = 4000.0;
  std::vector<long> steps;
  for (int k = 0; k < 6; ++k) {
    const double m = spoilerPhaseMoment();
    const double step = (dMaxSatSpoilMoment - m) / dSatSpoilMomentStep;
    ASSERT_NEAR(step, std::round(step), 1e-3) << m;
    steps.push_back(std::lround(step));
  }
  // The counter continues from earlier calls of the module; the cycle is 0, 2, 1.
  const long next[3] = {2, 0, 1};
  for (size_t k = 1; k < steps.size(); ++k) {
    ASSERT_GE(steps[k - 1], 0);
    ASSERT_LE(steps[k - 1], 2);
    EXPECT_EQ(steps[k], next[steps[k - 1]]) << k;
  }
  EXPECT_EQ(std::set<long>(steps.begin(), steps.end()).size(), 3u);
}

TEST_F(KespSpoiler, DurationIsAtLeastTwentyOnTheRaster) {
  const long cases[][2] = {{0, 20}, {15, 20}, {25, 20}, {40, 40}, {47, 40}};
  for (const auto& c : cases) {
    lSatSpoilDuration = c[0];
    ASSERT_EQ(fSEQRunKernel(&prot, &lim, &expo, kImaging, 0, 0, 0), kOk);
    EXPECT_EQ(SatSpoil.getDuration(), c[1]) << c[0];
  }
}

TEST_F(KespSpoiler, NoSaturationNoSpoiler) {
  bIgnoreQuickRSat = false;
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRunKernel(&prot, &lim, &expo, kImaging, 0, 0, 0), kOk);
  const auto run = rec.lastRun();
  ASSERT_EQ(run.blockCount(), 1u);
  EXPECT_GT(run.block(0).record().readouts, 0u);
}

using KespLoop = KespSessionTest;

// The loop waits for an ECG trigger only every lines-per-trigger x slices kernel calls.
TEST_F(KespLoop, ECGTriggerEveryLinesPerTriggerPassesOverTheSlices) {
  prot.sliceSeries().size(3);
  prot.physiology().setPhysioMode(2, 2);
  prot.physiology().triggerDelay(2, 50000);
  ASSERT_TRUE(prepare());
  RunLoop.setlLinesPerTrigger(2);

  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  long kernels = 0;
  std::vector<long> waitsAt;
  for (const auto& b : rec.lastRun().blocks()) {
    if (b.kind() == mrfw::rt::BlockKind::TriggerWait) waitsAt.push_back(kernels);
    if (b.kind() == mrfw::rt::BlockKind::Kernel && b.record().readouts > 0) ++kernels;
  }
  ASSERT_GT(kernels, 12);
  ASSERT_FALSE(waitsAt.empty());
  for (long at : waitsAt) EXPECT_EQ(at % 6, 0) << at;
  EXPECT_EQ(static_cast<long>(waitsAt.size()), (kernels + 5) / 6);
}

// The saturation spoiler through the loop over several slices, read from the played gradients.
// Scheme A (a quick saturation that plays as one): on the first slice the constant moment on read,
// phase positive and slice negative; on the other slices no read moment, slice positive and the
// phase sign opposite to the previous spoiler's. Otherwise (the quick saturation played as a
// regular one) the phase is always positive.
TEST_F(KespLoop, SaturationSpoilerSignsOverTheSlices) {
  struct Case {
    const char* name;
    SEQ::MultiSliceMode multiSlice;
    bool ignoreQuick; // false: scheme A
  };
  const Case cases[] = {{"A sequential", SEQ::MSM_SEQUENTIAL, false},
                        {"A interleaved", SEQ::MSM_INTERLEAVED, false},
                        {"not A interleaved", SEQ::MSM_INTERLEAVED, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prot.sliceSeries().size(3);
    prot.kSpace().phaseEncodingLines(32);
    prot.kSpace().multiSliceMode(c.multiSlice);
    prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
    prot.preparationPulses().fatSatMode(1);
    ASSERT_TRUE(prepare());
    lNoOfKernelsBetweenQuickFatSats = 0; // a quick fat saturation on every call
    bIgnoreQuickFatSat = c.ignoreQuick;
    dConstSatSpoilMoment = 2000.0;
    dMaxSatSpoilMoment = 15000.0;
    dMinSatSpoilMoment = 3000.0;
    dSatSpoilMomentStep = 4000.0;

    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
    const auto run = rec.lastRun();
    // Each spoiler (a block without RF and readouts) with the slice of the kernel after it.
    struct Spoiler {
      double read, phase, slice;
      long sliceIndex;
    };
    std::vector<Spoiler> spoilers;
    bool pending = false;
    Spoiler next{};
    for (const auto& b : run.blocks()) {
      if (b.kind() != mrfw::rt::BlockKind::Kernel) continue;
      if (b.record().readouts == 0 && b.record().rfEnergy_Ws == 0.0) {
        next = {b.moment(mrfw::rt::Axis::Read, 0.0, 1.0e9), b.moment(mrfw::rt::Axis::Phase, 0.0, 1.0e9),
                b.moment(mrfw::rt::Axis::Slice, 0.0, 1.0e9), -1};
        pending = true;
      } else if (b.record().readouts > 0 && pending) {
        for (const auto& adc : run.readouts())
          if (adc.block == &b.record()) next.sliceIndex = adc.word16(36);
        spoilers.push_back(next);
        pending = false;
      }
    }
    ASSERT_GE(spoilers.size(), 3u * 32u);
    std::set<long> slices;
    long alternations = 0;
    for (size_t k = 0; k < spoilers.size(); ++k) {
      const Spoiler& sp = spoilers[k];
      slices.insert(sp.sliceIndex);
      ASSERT_GT(std::abs(sp.phase), 0.0) << k;
      if (c.ignoreQuick) {
        EXPECT_EQ(sp.read, 0.0) << k;
        EXPECT_GT(sp.phase, 0.0) << k;
        EXPECT_GT(sp.slice, 0.0) << k;
      } else if (sp.sliceIndex == 0) {
        EXPECT_GT(sp.read, 0.0) << k;
        EXPECT_GT(sp.phase, 0.0) << k;
        EXPECT_LT(sp.slice, 0.0) << k;
      } else {
        EXPECT_EQ(sp.read, 0.0) << k;
        EXPECT_GT(sp.slice, 0.0) << k;
        if (k > 0) {
          EXPECT_EQ(sp.phase > 0.0, spoilers[k - 1].phase < 0.0) << k << " slice " << sp.sliceIndex;
          ++alternations;
        }
      }
    }
    EXPECT_EQ(slices, (std::set<long>{0, 1, 2}));
    if (!c.ignoreQuick) {
      EXPECT_GT(alternations, 32);
    }
  }
}

// Quick fat saturations with a period of 3 play on the calls whose slice number is a multiple of 3.
TEST_F(KespLoop, QuickFatSaturationFollowsItsPeriod) {
  prot.sliceSeries().size(6);
  prot.kSpace().phaseEncodingLines(64);
  prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
  prot.preparationPulses().fatSatMode(1);
  // Six slices with quick fat saturation fit the 100 ms TR with 1.92 ms readouts (520 Hz/pixel).
  prot.rxSpec().bandWidthPerPixel()[0] = 520.0;
  mrfw::fitDwellToBandwidth(prot, 0);
  ASSERT_TRUE(prepare());
  lNoOfKernelsBetweenQuickFatSats = 3;
  bIgnoreQuickFatSat = false;

  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  // Per imaging kernel: whether an RF block without readouts (the fat saturation) came before it.
  std::vector<long> satSlices, plainSlices;
  bool satBefore = false;
  for (const auto& b : rec.lastRun().blocks()) {
    if (b.kind() != mrfw::rt::BlockKind::Kernel) continue;
    if (b.record().readouts == 0) {
      satBefore = satBefore || b.record().rfEnergy_Ws > 0.0;
      continue;
    }
    long slice = -1;
    for (const auto& adc : rec.lastRun().readouts())
      if (adc.block == &b.record()) slice = adc.word16(36);
    (satBefore ? satSlices : plainSlices).push_back(slice);
    satBefore = false;
  }
  ASSERT_FALSE(satSlices.empty());
  ASSERT_FALSE(plainSlices.empty());
  for (long s : satSlices) EXPECT_EQ(s % 3, 0) << s;
  for (long s : plainSlices) EXPECT_NE(s % 3, 0) << s;
}

} // namespace
} // namespace kesptest
