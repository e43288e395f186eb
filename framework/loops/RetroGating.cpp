#include "loops/RetroGating.h"

#include "config/System.h"
#include "loops/SeqLoop.h"
#include "protocol/MrProt.h"
#include "rt/sREADOUT.h"
#include "rt/mrfw/Recorder.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>

RetroGating::RetroGating(SeqLoop& loop) : m_Loop(loop) {}

RetroGating::~RetroGating() = default;

bool RetroGating::prep(MrProt* pMrProt, SeqLim*, SeqExpo*) {
  long lSignal1 = 1, lMethod1 = 1, lSignal2 = 1, lMethod2 = 1;
  pMrProt->physiology().getPhysioMode(lSignal1, lMethod1, lSignal2, lMethod2);
  const mrfw::cfg::Pmu& pmu = mrfw::cfg::system().pmu;
  const mrfw::cfg::PmuSignal* pSignal = pmu.find(lSignal1);
  m_lRR_us = pSignal != nullptr && pSignal->present && pSignal->period_ms > 0.0
                 ? static_cast<long>(std::lround(pSignal->period_ms * 1000.0))
                 : 0;
  m_alRejectBeats = pmu.rejectBeats;
  m_bLastHeartBeat = false;
  mrfw_startRun();
  const long lTR_us = pMrProt->tr()[0];
  if (lTR_us <= 0) return false;
  m_lScansPerBeat = std::max(1L, m_lRR_us / lTR_us);
  return true;
}

void RetroGating::mrfw_startRun() {
  m_lRunStart_us = mrfw::rt::recorder().now_us();
  m_bCallKnown = false;
  m_bGroupDone = false;
  m_bBeatOpen = false;
  m_bBeatEndedInCall = false;
  m_bExec = true;
  m_bFullScanCounterLoop = false;
  m_lBeatStart_us = 0;
  m_lBeat = -1;
  m_lScansInBeat = 0;
  m_lAcceptedBeats = 0;
  m_lRejectedBeats = 0;
  m_lExecutedPasses = 0;
}

int64_t RetroGating::now_us() const { return mrfw::rt::recorder().now_us() - m_lRunStart_us; }

bool RetroGating::isImagingCall() const {
  using namespace mrfw::loop;
  const long lMode = m_Loop.getlKernelMode();
  return (lMode & kModeImaging) != 0 &&
         (lMode & (kModePreparing | kModePhaseCorrection | kModeCheck | kModeWhileWaiting)) == 0;
}

void RetroGating::syncCall() {
  const long aKey[4] = {m_Loop.getlCurrentRepetition(), m_Loop.getlCurrentConcatenation(),
                        m_Loop.getlKernelCounter(), m_Loop.getlPhaseCounter()};
  if (m_bCallKnown && std::equal(aKey, aKey + 4, m_alCallKey)) return;
  std::copy(aKey, aKey + 4, m_alCallKey);
  m_bCallKnown = true;
  m_bBeatEndedInCall = false;
  m_bExec = true;
  const long lGroup = std::max(1L, m_Loop.getlPhases() * m_Loop.getKernelCallsLoopLength());
  if (m_Loop.getlKernelCounter() % lGroup == 0) {
    // A new line group: a heartbeat still open from the last one ends with it.
    m_bGroupDone = false;
    m_bBeatOpen = false;
  }
}

bool RetroGating::isRejected(long lBeat) const {
  return std::find(m_alRejectBeats.begin(), m_alRejectBeats.end(), lBeat) != m_alRejectBeats.end();
}

void RetroGating::wait(long lTime_us) {
  if (lTime_us <= 0) return;
  mrfw::rt::recorder().recordWait(mrfw::rt::BlockKind::TriggerWait, lTime_us);
  m_Loop.addToRTClock_us(lTime_us);
}

bool RetroGating::runBefore(long&, long&) {
  if (!isImagingCall()) {
    m_bExec = true;
    return true;
  }
  syncCall();
  if (m_bGroupDone || m_bBeatEndedInCall) {
    m_bExec = false;
    return true;
  }
  if (m_bBeatOpen) {
    m_bExec = true;
    return true;
  }
  if (m_lRR_us <= 0) {
    SEQ_TRACE_ERROR("%s: no heartbeat signal for retrospective gating", "RetroGating::runBefore");
    return false;
  }
  // Open the next heartbeat at the next R-wave.
  const int64_t t = now_us();
  const int64_t lBeat = (t + m_lRR_us - 1) / m_lRR_us;
  wait(static_cast<long>(lBeat * m_lRR_us - t));
  m_lBeat = static_cast<long>(lBeat);
  m_lBeatStart_us = lBeat * m_lRR_us;
  m_lScansInBeat = 0;
  if (isRejected(m_lBeat)) {
    // The beat is not acquired: it passes as a wait, and the group's next call takes the next one.
    ++m_lRejectedBeats;
    m_bExec = false;
    wait(m_lRR_us);
    m_bBeatEndedInCall = true;
    return true;
  }
  ++m_lAcceptedBeats;
  m_bBeatOpen = true;
  m_bExec = true;
  return true;
}

bool RetroGating::setMdhParameters(MrProt*, sREADOUT* pADC, long, long&) {
  if (pADC == nullptr || !isImagingCall() || !m_bBeatOpen) return true;
  MdhProxy& mdh = pADC->Mdh();
  mdh.setPhaseCounter(static_cast<uint16_t>(m_lScansInBeat));
  mdh.setTimeSinceLastTrigger(static_cast<uint32_t>((now_us() - m_lBeatStart_us) / 1000));
  return true;
}

bool RetroGating::runAfter(long&) { return true; }

bool RetroGating::isOkToBreakOutOfScanCounterLoop() {
  if (!isImagingCall()) return false;
  syncCall();
  return m_bGroupDone || m_bBeatEndedInCall;
}

void RetroGating::setFullScanCounterLoop(bool bFull) {
  m_bFullScanCounterLoop = bFull;
  if (!bFull || !isImagingCall() || !m_bBeatOpen) return;
  if (++m_lScansInBeat >= m_lScansPerBeat) {
    m_bGroupDone = true;
    m_bBeatOpen = false;
  }
}

bool RetroGating::isLastScanInMeas() const {
  if (!isImagingCall() || !m_bBeatOpen || m_lScansInBeat != m_lScansPerBeat - 1) return false;
  const long lGroup = std::max(1L, m_Loop.getlPhases() * m_Loop.getKernelCallsLoopLength());
  const long lGroups = m_Loop.getlImagingCallsInConcat() / lGroup;
  return m_Loop.getlKernelCounter() / lGroup == lGroups - 1 &&
         m_Loop.getlCurrentConcatenation() == m_Loop.getlConcatenations() - 1;
}

void RetroGating::setDebugFlags(bool bTrace, bool bStatistics, bool bTraceDeeply) {
  m_bTrace = bTrace;
  m_bStatistics = bStatistics;
  m_bTraceDeeply = bTraceDeeply;
}

void RetroGating::DumpStatistics() const {
  if (!m_bStatistics) return;
  SEQ_TRACE_INFO("%s: %ld heartbeats acquired, %ld rejected, %ld passes executed, RR %ld us",
                 "RetroGating::DumpStatistics", m_lAcceptedBeats, m_lRejectedBeats, m_lExecutedPasses, m_lRR_us);
}
