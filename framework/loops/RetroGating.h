#pragma once
// RetroGating: retrospective cardiac gating inside the measurement loop (the loop's m_RetroGating).
//
// Heartbeats of period RR (the configuration's pmu period of the protocol's first physiology
// signal) follow each other on the run clock from the start of run_new. A gated sequence calls the
// object around every pass of a kernel request (runBefore, setMdhParameters, OkToExecKernel,
// runAfter) and asks isOkToBreakOutOfScanCounterLoop before each pass.
//
// What plays (imaging calls; preparing, phase-correction, check and waiting calls pass through
// ungated):
//   - the loop's phases x KC calls of one (slice, partition, line, average) form a line group;
//   - the group's first pass waits for the next R-wave (a trigger wait on the timeline) and opens
//     a heartbeat; the heartbeat plays getDebugScanCountMax() = RR / TR whole requests (at least
//     one), then the group is complete and every further pass of it breaks out at once;
//   - a heartbeat listed in pmu.rejectBeats (index from the run start, 0 the first) is not
//     acquired: OkToExecKernel() is false for its pass and the beat passes as a wait of RR; the
//     group's next call opens the next heartbeat and acquires the group again in full.
// setMdhParameters labels each readout of a heartbeat: phase counter = the request's index in the
// heartbeat (the cardiac phase), time since the last trigger = ms from the R-wave to the pass.
// An absent signal fails runBefore, so a gated run ends, never hangs.
#include "common/NLSStatus.h"

#include <cstdint>
#include <vector>

class MrProt;
class SeqLim;
class SeqExpo;
class SeqLoop;
class sREADOUT;

class RetroGating {
public:
  explicit RetroGating(SeqLoop& loop);
  RetroGating(const RetroGating&) = delete;
  RetroGating& operator=(const RetroGating&) = delete;
  virtual ~RetroGating();

  // Reads the heartbeat period of the protocol's first physiology signal and the rejected beats,
  // derives the requests per heartbeat from TR[0], clears the last-heartbeat flag and the run
  // state. False when TR[0] is not positive.
  virtual bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);

  // Settings written by the sequence before prep; stored, readable, no effect.
  long m_lRetroMode = 0;
  bool m_bUnitTestTrace = false;
  long m_lScanStep = 0;
  bool m_bRepeatRejected = false;
  bool isPmuSimulation() const { return m_bPmuSimulation; }

  // Pass operations.
  bool runBefore(long& lScanCounter, long& lSlice);
  bool setMdhParameters(MrProt* pMrProt, sREADOUT* pADC, long lScanCounter, long& lSlice);
  bool OkToExecKernel() const { return m_bExec; }
  bool runAfter(long& lScanCounter);
  // True once the current line group is complete or its heartbeat was rejected.
  bool isOkToBreakOutOfScanCounterLoop();
  // The sequence reports that a request ended after its last pass (true) or a new one starts.
  void setFullScanCounterLoop(bool bFull);
  bool wasFullScanCounterLoop() const { return m_bFullScanCounterLoop; }
  // True while the current request is the last one of the measurement's last line group.
  bool isLastScanInMeas() const;

  void setLastHeartBeat(bool b) { m_bLastHeartBeat = b; }
  bool isLastHeartBeat() const { return m_bLastHeartBeat; }

  // Accepted heartbeats so far in this run.
  long getAcquisitionCounter() const { return m_lAcceptedBeats; }
  void UpdateStatistics() { ++m_lExecutedPasses; }
  void DumpStatistics() const;
  long getRejectedBeats() const { return m_lRejectedBeats; }
  long getExecutedPasses() const { return m_lExecutedPasses; }

  // (trace, statistics, deep trace).
  void setDebugFlags(bool bTrace, bool bStatistics, bool bTraceDeeply);
  bool isQuarnelTraceDeeply() const { return m_bTraceDeeply; }
  // Requests one heartbeat plays (valid after prep).
  long getDebugScanCountMax() const { return m_lScansPerBeat; }
  // Heartbeat period (us) of the prepared protocol's signal, 0 when the signal is absent.
  long getRR_us() const { return m_lRR_us; }

  void setNoOfRelevantADCsForRetro(long l) { m_lRelevantADCs = l; }
  long getNoOfRelevantADCsForRetro() const { return m_lRelevantADCs; }

  // Called by the loop when run_new starts: the heartbeats count from now.
  void mrfw_startRun();

private:
  bool isImagingCall() const;
  // Follows the loop's calls: a new call with phase counter 0 starts a new line group.
  void syncCall();
  bool isRejected(long lBeat) const;
  void wait(long lTime_us);
  int64_t now_us() const;

  SeqLoop& m_Loop;
  bool m_bPmuSimulation = true;
  bool m_bTrace = false;
  bool m_bStatistics = false;
  bool m_bTraceDeeply = false;
  bool m_bLastHeartBeat = false;
  bool m_bFullScanCounterLoop = false;
  long m_lRelevantADCs = 0;

  // Prepared values.
  long m_lRR_us = 0;
  long m_lScansPerBeat = 1;
  std::vector<long> m_alRejectBeats;

  // Run state.
  int64_t m_lRunStart_us = 0;
  bool m_bCallKnown = false;
  long m_alCallKey[4] = {0, 0, 0, 0};
  bool m_bGroupDone = false;
  bool m_bBeatOpen = false;
  bool m_bBeatEndedInCall = false;
  bool m_bExec = true;
  int64_t m_lBeatStart_us = 0;
  long m_lBeat = -1;
  long m_lScansInBeat = 0;
  long m_lAcceptedBeats = 0;
  long m_lRejectedBeats = 0;
  long m_lExecutedPasses = 0;
};
