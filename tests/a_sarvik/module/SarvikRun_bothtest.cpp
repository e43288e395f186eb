// sarvik's check, run and kernel callback on its own object: a seeded sweep over protocols it
// accepts or refuses (every preparation ends; what is accepted plays what it reports, each line
// once, within the gradient limits), the lines the check plays, the RF-spoil phase steps, and the
// readout enable and the reordering's check mode after a failing kernel.
#include "SarvikSession.h"

#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <string>

namespace {

NLS_STATUS quietly(const std::function<NLS_STATUS()>& f) {
  mrfw::trace::setEcho(false);
  testing::internal::CaptureStdout();
  const NLS_STATUS s = f();
  testing::internal::GetCapturedStdout();
  return s;
}

TEST(SarvikSweep, EveryPreparationEndsAndAcceptedProtocolsPlayWhatTheyReport) {
  std::mt19937 rng(21);
  const auto pick = [&](std::initializer_list<long> v) {
    return *(v.begin() + std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng));
  };
  long accepted = 0, refused = 0;
  for (int seed = 0; seed < 80; ++seed) {
    mrfw::resetForTest();
    SarvikSession s;
    s.small3d(pick({32, 64}), pick({8, 16}));
    MrProt& p = s.prot;
    p.kSpace().dimension(pick({2, 4, 4, 4, 4}) == 2 ? SEQ::DIM_2 : SEQ::DIM_3);
    p.kSpace().reordering(static_cast<SEQ::ReorderingScheme>(pick({1, 2})));
    p.kSpace().linesPerShot(pick({16, 32, 64}));
    p.kSpace().asymmetricEcho(pick({0, 1}) == 1);
    p.kSpace().asymmetricEchoMode(pick({1, 2}));
    p.kSpace().slicePartialFourierFactor(static_cast<SEQ::PartialFourierFactor>(pick({4, 8, 16, 16})));
    p.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(pick({4, 8, 8, 32, 2, 16})));
    p.PAT().AccelFactPE(pick({1, 1, 2}));
    p.satList().size(pick({0, 0, 1}));
    for (long i = 0; i < p.satList().size(); ++i) {
      p.satList()[i].thickness(30.0);
      p.satList()[i].position({0.0, 0.0, 60.0});
      p.satList()[i].normal({0.0, 0.0, 1.0});
    }
    p.fastImaging().segments(pick({1, 1, 1, 1, 2}));
    p.fastImaging().RFSpoiling(pick({0, 1}));
    p.contrasts(pick({1, 1, 2}));
    p.te()[0] = pick({2500, 3000, 2380});
    p.te()[1] = pick({4760, 6000});
    p.tr()[0] = pick({9000, 12000, 15000});
    p.repetitions(pick({0, 0, 1}));
    p.repetitionDelayTime()[0] = pick({0, 100});
    p.averages(pick({1, 1, 2}));
#ifdef SEQ_REALTIME
    // The real-time object takes protocols the host has adapted: no protocol-update context there.
    p.TOM(pick({1, 1, 1, 64}));
    const uint32_t ulContext = 0;
#else
    p.TOM(pick({1, 1, 1, 2, 2, 32, 64}));
    const uint32_t ulContext = static_cast<uint32_t>(pick({0, 0, 1, 2}));
#endif
    // Opposed phase asks for an opposed-phase first echo.
    if (p.TOM() == 64) p.te()[0] = 2380;
    const NLS_STATUS status = quietly([&] { return s.prep(ulContext); });
    if (status >= 0x40000000u) {
      ++refused;
      continue;
    }
    // A protocol the update context corrected is prepared again as it now stands.
    ASSERT_LT(quietly([&] { return s.prep(0); }), 0x40000000u) << "seed " << seed;
    ++accepted;
    const std::string what = "seed " + std::to_string(seed) + " fat " +
                             std::to_string(long(p.preparationPulses().fatSuppression())) + " order " +
                             std::to_string(long(s.q->getReorderMode())) + " contrasts " +
                             std::to_string(p.contrasts()) + " rep " + std::to_string(p.repetitions()) + " dim " +
                             std::to_string(long(p.kSpace().dimension())) + " seg " +
                             std::to_string(p.fastImaging().segments()) + " asym " +
                             std::to_string(p.kSpace().asymmetricEcho()) + std::to_string(p.kSpace().asymmetricEchoMode()) +
                             " spf " + std::to_string(long(p.kSpace().slicePartialFourierFactor())) + " bands " +
                             std::to_string(p.satList().size()) + " TE " + std::to_string(p.te()[0]) + " TR " +
                             std::to_string(p.tr()[0]) + " TOM " + std::to_string(p.TOM()) + " lines " +
                             std::to_string(p.kSpace().phaseEncodingLines()) + " par " +
                             std::to_string(p.kSpace().partitions());
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_EQ(quietly([&] { return s.seq->run(&s.prot, &s.lim, &s.expo).getCode(); }), 0x28140002u) << what;
    const auto run = rec.lastRun();
    const auto& sum = run.summary();
    // The recorder found no gradient beyond the limits it was prepared under.
    EXPECT_EQ(sum.findings, 0u) << what;
    EXPECT_EQ(static_cast<double>(sum.playedTime_us), s.expo.getTotalMeasureTimeUsec()) << what;
    EXPECT_NEAR(sum.rfEnergy_Ws, s.expo.getRFEnergyInSequence_Ws(), 1e-9 * (1.0 + sum.rfEnergy_Ws)) << what;
    EXPECT_EQ(sum.readoutsAcquired, s.expo.getRelevantReadoutsForMeasTime() * p.measurements()) << what;
    // Each line, partition, echo, average and repetition once, and only pairs the reordering holds.
    std::set<std::array<uint16_t, 2>> held;
    ReorderInfoRadial& reo = s.q->getReorder();
    for (long i = 0; i < reo.getNoOfReorderIndices(); ++i)
      held.insert({static_cast<uint16_t>(reo.getLinNo(i)), static_cast<uint16_t>(reo.getParNo(i))});
    std::set<std::array<uint16_t, 5>> seen;
    long duplicates = 0, outside = 0;
    for (const auto& r : run.readouts()) {
      if (r.event == nullptr || r.event->adc.enabled == 0) continue;
      const std::array<uint16_t, 5> key{r.word16(32), r.word16(38), r.word16(40), r.word16(34), r.word16(44)};
      duplicates += seen.insert(key).second ? 0 : 1;
      outside += held.count({key[0], key[1]}) ? 0 : 1;
    }
    EXPECT_EQ(duplicates, 0) << what;
    EXPECT_EQ(outside, 0) << what;
  }
  EXPECT_GT(accepted, 10);
  EXPECT_GT(refused, 3);
}

// One segment: twice the larger of lines and partitions is checked, at most 768 kernels, with the
// reordering stepping over the skipped lines; the check mode is off again afterwards.
TEST(SarvikCheck, PlaysTwiceTheLargerCountAtMost768) {
  struct Row {
    long lines, partitions, kernels;
  };
  for (const Row& r : {Row{64, 16, 128}, Row{384, 16, 768}, Row{400, 16, 400}}) {
    mrfw::resetForTest();
    SarvikSession s;
    s.small3d(r.lines, r.partitions);
    ASSERT_LT(quietly([&] { return s.prep(0); }), 0x40000000u) << r.lines;
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_EQ(quietly([&] { return s.seq->check(&s.prot, &s.lim, &s.expo, nullptr).getCode(); }), 0x28140002u);
    EXPECT_EQ(static_cast<long>(rec.lastRun().readouts().size()), r.kernels) << r.lines;
    EXPECT_FALSE(s.q->getReorder().isCheckMode());
    EXPECT_EQ(s.q->getReorder().getlSkipLines(), 1);
  }
}

// From phase 0 and increment 0 the RF-spoil phase steps 50, 150, 300 (the increment grows by 50);
// without RF spoiling it stays.
TEST(SarvikRunKernel, RFSpoilPhaseSteps) {
  for (long spoil : {1L, 0L}) {
    mrfw::resetForTest();
    SarvikSession s;
    s.small3d();
    s.prot.fastImaging().RFSpoiling(spoil);
    ASSERT_LT(quietly([&] { return s.prep(0); }), 0x40000000u);
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    const double want[3] = {50.0, 150.0, 300.0};
    for (long i = 0; i < 3; ++i) {
      ASSERT_LT(s.q->runKernel(&s.prot, &s.lim, &s.expo, 4, 0, 0, i), 0x40000000u);
      EXPECT_DOUBLE_EQ(s.q->getRFSpoilPhase(), spoil ? want[i] : 0.0) << i;
      EXPECT_DOUBLE_EQ(s.q->getRFSpoilPhaseInc(), spoil ? 50.0 * double(i + 1) : 0.0) << i;
    }
  }
}

// A kernel that cannot play its line: the dummy kernels after the quick fat saturation fail
// first, the readouts are enabled again, the failure is the kernel's; a failing check leaves the
// reordering out of check mode.
class LineOutOfRange : public Quendo {
public:
  void breakKernel() { m_KESPKernel.setlKSpaceCenterLine(10000); }
};

TEST(SarvikRunKernel, FailingDummyKernelRestoresTheReadouts) {
  for (bool bCheck : {false, true}) {
    mrfw::resetForTest();
    auto* pObject = new LineOutOfRange;
    SarvikSession s(pObject);
    s.small3d();
    s.prot.kSpace().reordering(static_cast<SEQ::ReorderingScheme>(2));
    s.prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
    ASSERT_LT(quietly([&] { return s.prep(0); }), 0x40000000u);
    ASSERT_EQ(s.q->getDummyKernels(), 2);
    pObject->breakKernel();
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    const NLS_STATUS l = quietly([&] {
      return bCheck ? s.seq->check(&s.prot, &s.lim, &s.expo, nullptr).getCode()
                    : s.seq->run(&s.prot, &s.lim, &s.expo).getCode();
    });
    EXPECT_GE(l, 0x40000000u) << bCheck;
    EXPECT_EQ(l, s.q->getKernel().getNLSStatus()) << bCheck;
    EXPECT_EQ(fRTIsReadoutEnabled(), 1) << bCheck;
    EXPECT_FALSE(s.q->getReorder().isCheckMode()) << bCheck;
  }
}

} // namespace
