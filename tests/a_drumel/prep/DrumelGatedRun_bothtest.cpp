// drumel's gated run entry in process: the real-time controller's switch is set for the run and
// comes back as it was on every way out (a finished run, a run the loop ends with an error, a
// protocol without segments), and the controller gets the time per segment; the real-time run
// first asks the physiology unit for the trigger signal.
#include "support/EntryPointSession.h"

#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel.h"
#include "config/System.h"
#include "rt/RTController.h"

#include <gtest/gtest.h>

namespace {

struct GatedSession : EntryPointSession {
  GatedSession() {
    prot.kSpace().baseResolution(128);
    prot.kSpace().phaseEncodingLines(32);
    prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_RETROGATING);
  }
};

TEST(DrumelGatedRun, TheControllerSwitchComesBackOnEveryWayOut) {
  struct Row {
    const char* name;
    bool signal;        // the heartbeat signal is present
    long segmentsAfter; // segments set after the preparation (-1: as prepared)
    NLS_STATUS expected;
  };
  const Row rows[] = {
      {"finished run", true, -1, 0x28140002},
#ifdef SEQ_REALTIME
      // The real-time run asks the physiology unit first and refuses before touching the switch.
      {"the unit sees no heartbeat signal", false, -1, 0xef1403f3},
#else
      {"the loop fails: no heartbeat signal", false, -1, 0xee14000d},
#endif
      {"no segments", true, 0, 0xee14000d},
  };
  for (const Row& row : rows) {
    for (bool kept : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (kept ? ", switch on before" : ", switch off before"));
      mrfw::cfg::system().pmu.signals[0].present = row.signal;
      GatedSession s;
      ASSERT_EQ(s.initStatus & 0xc0000000u, 0u);
      // Outside the normal context the TR need not be minimal.
      ASSERT_EQ(s.prep(0x1), 0x28140001u);
      if (row.segmentsAfter >= 0) s.prot.fastImaging().segments(row.segmentsAfter);
      RTController::getInstance().setSwitch(kept);
      RTController::getInstance().setTRTime_s(0.0);
      testing::internal::CaptureStdout();
      EXPECT_EQ(fSEQRun(&s.prot, &s.lim, &s.expo), row.expected);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(RTController::getInstance().getSwitch(), kept);
      const bool bControllerTouched = row.segmentsAfter != 0 && (row.signal || row.expected != 0xef1403f3);
      EXPECT_DOUBLE_EQ(RTController::getInstance().getTRTime_s(), bControllerTouched ? 0.166 : 0.0);
    }
  }
}

#ifdef SEQ_REALTIME
// Retrospective gating supports the ECG, pulse and external signals only.
TEST(DrumelGatedRun, TheRealTimeRunRefusesAnUnsupportedTriggerSignal) {
  GatedSession s;
  s.prot.physiology().setPhysioMode(SEQ::SIGNAL_RESPIRATION, SEQ::METHOD_RETROGATING);
  ASSERT_EQ(s.prep(0x1), 0x28140001u);
  RTController::getInstance().setSwitch(false);
  EXPECT_EQ(fSEQRun(&s.prot, &s.lim, &s.expo), 0xee14000du);
  EXPECT_FALSE(RTController::getInstance().getSwitch());
}
#endif

} // namespace
