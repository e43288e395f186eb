// sarvik's estimated measurement time (host build) on ECG-triggered protocols: the trigger halts it
// hands the unit-test hook are the trigger waits the run plays, and the estimate adds, per halt,
// the rest of the cycle beyond the acquisition window to the total time of the same preparation.
#include "SarvikSession.h"

#include "config/System.h"
#include "rt/mrfw/Recorder.h"
#include "uthook/cSeqUT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Beat-locked triggers: the run's first wait is the trigger delay alone, each further one lasts to
// the next beat and the delay after it, and every repetition waits again. The export record is
// fresh, so the estimate has only this preparation's total to build on.
TEST(SarvikEstimatedTime, CountsEveryTriggerWaitOnThePreparationsTotal) {
  for (long repetitions : {0L, 2L}) {
    SCOPED_TRACE(repetitions);
    mrfw::resetForTest();
    SarvikSession s;
    s.small3d();
    s.prot.kSpace().reordering(static_cast<SEQ::ReorderingScheme>(1));
    s.prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
    s.prot.physiology().triggerDelay(SEQ::SIGNAL_EKG, 100000);
    s.prot.physiology().scanWindow(SEQ::SIGNAL_EKG, 800);
    s.prot.repetitions(repetitions);
    s.prot.repetitionDelayTime()[0] = 300;
    s.prot.repetitionDelayTime()[1] = 1700;
    SeqUT.mrfw_clear();
    ASSERT_LT(s.prep(), 0x40000000u);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(s.seq->run(&s.prot, &s.lim, &s.expo).getCode(), 0x28140002u);
    const auto run = rec.lastRun();
    long waits = 0;
    for (const auto& b : run.blocks()) waits += b.kind() == mrfw::rt::BlockKind::TriggerWait ? 1 : 0;
    ASSERT_EQ(waits, 16 * (repetitions + 1));
    EXPECT_EQ(static_cast<double>(run.summary().playedTime_us), s.expo.getTotalMeasureTimeUsec());
    const auto& records = SeqUT.mrfw_records();
    const auto halts = std::find_if(records.begin(), records.end(),
                                    [](const cSeqUT::Record& r) { return r.name == "setExpectedPhysioHalts"; });
    ASSERT_NE(halts, records.end());
    EXPECT_EQ(halts->args, std::to_string(waits));
    const double cycle_us = mrfw::cfg::system().pmu.find(SEQ::SIGNAL_EKG)->period_ms * 1000.0;
    const double window_us = 100000.0 + std::max(s.expo.getAcqWindowFactor(), 1.0) * static_cast<double>(s.prot.tr()[0]);
    EXPECT_NEAR(s.expo.getEstimatedMeasureTimeUsec() - s.expo.getTotalMeasureTimeUsec(),
                static_cast<double>(waits) * std::max(0.0, cycle_us - window_us), 1e-3);
  }
}

} // namespace
