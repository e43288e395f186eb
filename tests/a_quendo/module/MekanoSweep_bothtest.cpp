// A seeded sweep over protocols quendo accepts or refuses: every preparation ends (success or a
// failure code, never a hang or a crash), and every accepted protocol runs with no timeline
// finding, its total measurement time and RF energy equal to what it played, and the readouts it
// reported.
#include "MekanoSession.h"

#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>

namespace {

TEST(MekanoSweep, AcceptedProtocolsPlayWhatTheyReport) {
  std::mt19937 rng(20);
  const auto pick = [&](std::initializer_list<long> v) {
    return *(v.begin() + std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng));
  };
  long accepted = 0, refused = 0;
  for (int seed = 0; seed < 80; ++seed) {
    MekanoSession s;
    s.small3d(pick({32, 48, 64}), pick({4, 8, 12}));
    MrProt& p = s.prot;
    p.kSpace().dimension(pick({2, 4, 4}) == 2 ? SEQ::DIM_2 : SEQ::DIM_3);
    if (p.kSpace().dimension() == SEQ::DIM_2) p.sliceSeries().size(pick({1, 2, 3}));
    p.kSpace().phasePartialFourierFactor(static_cast<SEQ::PartialFourierFactor>(pick({4, 8, 16})));
    p.kSpace().slicePartialFourierFactor(static_cast<SEQ::PartialFourierFactor>(pick({4, 8, 16})));
    p.kSpace().asymmetricEcho(pick({0, 1}) == 1);
    p.kSpace().ellipticalScanning(pick({0, 0, 1}) == 1);
    p.kSpace().bolus(pick({0, 0, 1}) == 1);
    p.fastImaging().segments(pick({1, 1, 2, 4}));
    p.preparationPulses().fatSuppression(pick({4, 4, 1}) == 1 ? SEQ::FAT_SATURATION : SEQ::FAT_SUPPRESSION_OFF);
    p.satList().size(pick({0, 0, 1, 2}));
    for (long i = 0; i < p.satList().size(); ++i) {
      p.satList()[i].thickness(40.0);
      p.satList()[i].position({0.0, 0.0, 50.0 + 20.0 * static_cast<double>(i)});
      p.satList()[i].normal({0.0, 0.0, 1.0});
    }
    if (pick({0, 0, 1}) == 1) {
      p.physiology().signal(1, 2);
      p.physiology().method(1, 2);
      p.physiology().triggerDelay(2, pick({0, 50000}));
    }
    p.averages(pick({1, 1, 2}));
    p.repetitions(pick({0, 0, 1, 2}));
    for (long i = 0; i < 3; ++i) p.repetitionDelayTime()[i] = pick({0, 100, 250});
    p.tr()[0] = pick({3000, 5000, 8000});
    p.te()[0] = pick({1500, 2000, 2500});
#ifdef SEQ_REALTIME
    // The real-time object takes protocols the host has adapted: no protocol-update context there.
    p.TOM(1);
    const long lContext = 0;
#else
    p.TOM(pick({1, 1, 2, 8}));
    const long lContext = p.TOM() == 1 ? pick({0, 0, 2}) : 2;
#endif
    mrfw::trace::setEcho(false);
    testing::internal::CaptureStdout();
    // Minimum TE (and TR) are set by the protocol-update context, as the host does.
    const NLS_STATUS status = s.prep(static_cast<uint32_t>(lContext));
    testing::internal::GetCapturedStdout();
    if (status >= 0x40000000u) {
      ++refused;
      continue;
    }
    // A protocol the update context corrected is prepared again as it now stands.
    testing::internal::CaptureStdout();
    const NLS_STATUS again = s.prep(0);
    testing::internal::GetCapturedStdout();
    ASSERT_LT(again, 0x40000000u) << "seed " << seed;
    ++accepted;
    const std::string what = "seed " + std::to_string(seed) + ": dim " + std::to_string(long(p.kSpace().dimension())) +
                             " slices " + std::to_string(p.sliceSeries().size()) + " lines " +
                             std::to_string(p.kSpace().phaseEncodingLines()) + " par " +
                             std::to_string(p.kSpace().partitions()) + " seg " + std::to_string(p.fastImaging().segments()) +
                             " fat " + std::to_string(long(p.preparationPulses().fatSuppression())) + " bands " +
                             std::to_string(p.satList().size()) + " trig " + std::to_string(long(p.physiology().method(1))) +
                             " avg " + std::to_string(p.averages()) + " rep " + std::to_string(p.repetitions()) +
                             " bolus " + std::to_string(p.kSpace().bolus()) + " ell " +
                             std::to_string(p.kSpace().ellipticalScanning()) + " TR " + std::to_string(p.tr()[0]);
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_EQ(s.seq->run(&s.prot, &s.lim, &s.expo).getCode(), 0x28140002u) << what;
    const auto run = rec.lastRun();
    const auto& sum = run.summary();
    EXPECT_EQ(sum.findings, 0u) << what;
    EXPECT_EQ(static_cast<double>(sum.playedTime_us), s.expo.getTotalMeasureTimeUsec()) << what;
    EXPECT_NEAR(sum.rfEnergy_Ws, s.expo.getRFEnergyInSequence_Ws(), 1e-9 * (1.0 + sum.rfEnergy_Ws)) << what;
    EXPECT_EQ(sum.readoutsAcquired, s.expo.getRelevantReadoutsForMeasTime() * s.prot.measurements()) << what;
    // Each line, partition, slice, average and repetition is acquired once, and only lines and
    // partitions the reordering holds.
    std::set<std::array<uint16_t, 5>> seen, held;
    const ReorderInfoAdvMRA& reo = *s.m->getpReorder();
    for (long i = 0; i < reo.getNoOfReorderIndices(); ++i)
      held.insert({static_cast<uint16_t>(reo.getLinNo(i)), static_cast<uint16_t>(reo.getParNo(i)), 0, 0, 0});
    long duplicates = 0, outside = 0;
    for (const auto& r : run.readouts()) {
      if (r.event == nullptr || r.event->adc.enabled == 0) continue;
      const std::array<uint16_t, 5> key{r.word16(32), r.word16(38), r.word16(36), r.word16(34), r.word16(44)};
      duplicates += seen.insert(key).second ? 0 : 1;
      outside += held.count({key[0], key[1], 0, 0, 0}) ? 0 : 1;
    }
    EXPECT_EQ(duplicates, 0) << what;
    EXPECT_EQ(outside, 0) << what;
  }
  EXPECT_GT(accepted, 10);
  EXPECT_GT(refused, 3);
}

} // namespace
