#pragma once
// The measurement loop of the contrast-enhanced angiography sequence: the framework loop plus the
// time-resolved view-sharing acquisition. The ky-kz points of the reordering are split into a
// central region A and a periphery B; every measurement plays A and some passes through B, the
// first and last measurements more of B. With the view-sharing switch off (the state this plug-in
// always prepares) every override hands its call to the framework loop; prep refuses the
// reference-scan modes that share reference lines across phases (0x40) or averages (0x10).
//
// With the switch on the loop replaces the framework's repetition loop, preparing scans, 3D-E
// loop, ECG decision and timing. Framework roles used here: L1 = L2 = L4 = L5 = 1 and L3 = phases
// x kernel calls (one scan of a point plays averages x L3 calls per slice), Th the trigger-wait
// duration, Ta = 0 (no gap between concatenations), H the physiology halts of
// calcMeasurementTimeUsec (one per measurement when triggered, as the ECG decision waits). While the framework walks the loops without playing (its own
// time queries) the overrides are the framework's.
#include "loops/SeqLoop.h"

#include <cstdint>

class SeqLoopAdvMRA : public SeqLoop {
public:
  SeqLoopAdvMRA() = default;
  ~SeqLoopAdvMRA() override = default;

  // False for reference-scan modes 0x10 and 0x40 with the loop status 0xE8240015 (traced in every
  // context); otherwise the framework's preparation.
  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  double getTotalMeasTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim) override;
  // With the switch on (and no time stored by setdMeasureTimeUsec): the first measurement is a
  // full one, the following a partial one, each with its trigger halt (calcMeasurementTimeUsec).
  double getMeasurementTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim, MeasCounter lMeas = 0) override;
  bool runRepetitionLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool runPreparingScans(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  // With the switch on: the first measurement's requests (calcKernelRequestsPerMeasurement of the
  // protocol form) x lLinesPerCall.
  long calcKernelRequestsPerMeasurement(SeqLim* pSeqLim, long lLinesPerCall) override;
  bool performStandardECG(MrProt* pMrProt, SeqLim* pSeqLim) override;
  bool run3dELoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  void calcKernelRequestsPerMeasurement(MrProt* pMrProt, SeqLim* pSeqLim) override;
  void calcMeasurementTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim) override;
  void calcNoOfRelevantADCs(MrProt* pMrProt, SeqLim* pSeqLim) override;

  // Classification of measurement i (0..repetitions) of the protocol, in any state.
  virtual bool isPrologue(const MrProt* pMrProt, const SeqLim* pSeqLim, long i) const;
  virtual bool isMiddle(const MrProt* pMrProt, const SeqLim* pSeqLim, long i) const;
  virtual bool isEpilogue(const MrProt* pMrProt, const SeqLim* pSeqLim, long i) const;
  virtual bool isPrepScans(const MrProt* pMrProt, const SeqLim* pSeqLim, long i) const;
  // Points played in a prologue, middle and epilogue measurement.
  virtual void calc3dELengths(MrProt* pMrProt, SeqLim* pSeqLim);
  // Time (us) to the k-space centre of measurement i, n kernel calls to the centre within A.
  virtual double getActualTimeToCenter_us(const MrProt* pMrProt, const SeqLim* pSeqLim, long i, long n) const;
  // One scan of the 3D-E counter's point.
  virtual bool executeScan(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                           sSLICE_POS* asSLC, sREADOUT* pADC);

  virtual void setMekanoActive(bool b) { m_bMekanoActive = b; }
  virtual bool isMekanoActive() const { return m_bMekanoActive; }
  virtual long getn3dEPrologue() const { return m_ln3dEPrologue; }
  virtual long getn3dEMiddle() const { return m_ln3dEMiddle; }
  virtual long getn3dEEpilogue() const { return m_ln3dEEpilogue; }
  // The classification above for the protocol of the last prep (false before any prep).
  virtual bool isPrologue(long i) const { return m_pMrProt != nullptr && isPrologue(m_pMrProt, nullptr, i); }
  virtual bool isMiddle(long i) const { return m_pMrProt != nullptr && isMiddle(m_pMrProt, nullptr, i); }
  virtual bool isEpilogue(long i) const { return m_pMrProt != nullptr && isEpilogue(m_pMrProt, nullptr, i); }
  virtual bool isPrepScans(long i) const { return m_pMrProt != nullptr && isPrepScans(m_pMrProt, nullptr, i); }
  // With the switch off: TR times the given number of kernel calls; with it on the time to the
  // centre of measurement 0, rounded to us.
  virtual long getActualTimeToCenter_us(MrProt* pMrProt, long lCalls) const;
  virtual void setNKyKzSamplesA(uint32_t v) { m_lNKyKzSamplesA = static_cast<int32_t>(v); }
  virtual void setNKyKzSamplesBPerPassMiddle(uint32_t v) { m_lNKyKzSamplesBPerPassMiddle = static_cast<int32_t>(v); }
  virtual void setNKyKzSamplesBPerPassProEpi(uint32_t v) { m_lNKyKzSamplesBPerPassProEpi = static_cast<int32_t>(v); }
  virtual void setNKyKzSamplesBTotal(uint32_t v) { m_lNKyKzSamplesBTotal = static_cast<int32_t>(v); }
  virtual void setNKyKzSamples(uint32_t v) { m_lNKyKzSamples = static_cast<int32_t>(v); }
  virtual void setNPassesForBMiddle(uint32_t v) { m_ulNPassesForBMiddle = v; }
  virtual void setNPassesForBProEpi(uint32_t v) { m_ulNPassesForBProEpi = v; }
  virtual void set3dEStartIndex_Central(uint32_t v) { m_ul3dEStartIndex_Central = v; }
  virtual void set3dEStartIndex_PeripheralPart1(uint32_t v) { m_ul3dEStartIndex_PeripheralPart1 = v; }
  virtual void set3dEStartIndex_PeripheralPart2(uint32_t v) { m_ul3dEStartIndex_PeripheralPart2 = v; }
  virtual void set3dELastIndex(uint32_t v) { m_ul3dELastIndex = v; }
  virtual void setKeyholeImaging(bool b) { m_bKeyholeImaging = b; }
  virtual void setReverseOrder(bool b) { m_bReverseOrder = b; }
  virtual void setAllMeasurementsPartial(bool b) { m_bAllMeasurementsPartial = b; }
  virtual void setFullMatrixAfterDelay(bool b) { m_bFullMatrixAfterDelay = b; }
  virtual bool getReverseOrder() const { return m_bReverseOrder; }
  virtual bool getAllMeasurementsPartial() const { return m_bAllMeasurementsPartial; }
  virtual bool getFullMatrixAfterDelay() const { return m_bFullMatrixAfterDelay; }
  virtual void setdLastTimeToCenterPlayedOutSec(double d) { m_dLastTimeToCenterPlayedOutSec = d; }
  double getdLastTimeToCenterPlayedOutSec() const { return m_dLastTimeToCenterPlayedOutSec; }
  virtual long getRepetitionCounter() const { return getlCurrentRepetition(); }
  virtual void clearBeginningOfNewRepetition() { m_bBeginningOfNewRepetition = false; }
  bool isBeginningOfNewRepetition() const { return m_bBeginningOfNewRepetition; }

  long getNKyKzSamplesA() const { return m_lNKyKzSamplesA; }
  uint32_t getBPassIndex() const { return m_ulBPassIndex; }
  long getDelayAfterPreviousMeas_us() const { return m_lDelayAfterPreviousMeas_us; }
  long getRepetitionDelayTimeReduction_us() const { return m_lRepetitionDelayTimeReduction_us; }
  long getRepetitionDelayTimeRevised_us() const { return m_lRepetitionDelayTimeRevised_us; }
  long getTriggerDelay_us() const { return m_lTriggerDelay_us; }
  long getNKyKzSamplesBPerPassMiddle() const { return m_lNKyKzSamplesBPerPassMiddle; }
  bool isKeyholeImaging() const { return m_bKeyholeImaging; }
  long getADCCounterStepFull() const { return m_lADCCounterStepFull; }
  long getADCCounterStepPartial() const { return m_lADCCounterStepPartial; }

  // The kernel calls of the 3D-E loop (set by the sequence's preparation; walked as the
  // reordering's entries).
  long m_LoopLength3dE = 0;

  // A segmented call with an inversion plays a whole shot, and the shot repeats every TR: the fill
  // after the call makes it last TR (the inversion and TI included), so the inversion before each
  // shot repeats every TR and the measurement lasts TR x calls. Without inversion a segmented call
  // keeps one TR per line.
  bool calcFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  // The TR one call needs (a line, or a whole shot of a segmented call), loop blocks included.
  long getlMinTRKernel_us() const;
  long getlMinTRRunLoop_us() const;
  bool shotPerTR() const { return m_lLinesPerCall > 1 && m_lForm != 2 && m_lInversion != 4; }
  long callPeriod_us() const override { return shotPerTR() ? m_lTR_us : SeqLoop::callPeriod_us(); }

protected:
  bool m_bMekanoActive = false;
  int32_t m_lNKyKzSamplesA = 0;
  int32_t m_lNKyKzSamplesBPerPassMiddle = 0;
  int32_t m_lNKyKzSamplesBPerPassProEpi = 0;
  int32_t m_lNKyKzSamplesBTotal = 0;
  int32_t m_lNKyKzSamples = 0;
  uint32_t m_ulNPassesForBMiddle = 0;
  uint32_t m_ulNPassesForBProEpi = 0;
  uint32_t m_ul3dEStartIndex_Central = 0;
  uint32_t m_ul3dEStartIndex_PeripheralPart1 = 0;
  uint32_t m_ul3dEStartIndex_PeripheralPart2 = 0;
  uint32_t m_ul3dELastIndex = 0;
  bool m_bKeyholeImaging = false;
  bool m_bReverseOrder = false;
  bool m_bAllMeasurementsPartial = false;
  bool m_bFullMatrixAfterDelay = true;
  int32_t m_ln3dEPrologue = 0;
  int32_t m_ln3dEMiddle = 0;
  int32_t m_ln3dEEpilogue = 0;
  uint32_t m_ulBPassIndex = 0;
  bool m_bBeginningOfNewRepetition = false;
  double m_dLastTimeToCenterPlayedOutSec = -1.0;
  int32_t m_lADCCounterStepFull = 0;
  int32_t m_lADCCounterStepPartial = 0;
  int32_t m_lDelayAfterPreviousMeas_us = 0;
  int32_t m_lDelayAfterCurrentMeas_us = 0;
  int32_t m_lRepetitionDelayTimeReduction_us = 0;
  int32_t m_lRepetitionDelayTimeRevised_us = 0;
  int32_t m_lTriggerDelay_us = 0;

  // Its overrides are the framework's while the framework walks its own time queries.
  bool dryWalkStepsAreTheFrameworks() const override;

private:
  // The view-sharing paths run: switch on, and the framework is not walking its own time queries.
  bool active() const { return m_bMekanoActive && !isDryWalk(); }
  // Points the schedule of run3dELoop plays in measurement i (region A and its passes).
  long pointsPlayed(const MrProt* pMrProt, long i) const;
  // Passes before and after region A in a reverse-order prologue or epilogue.
  void reversePasses(bool bPrologue, long& rlBefore, long& rlAfter) const;
  // Refuses phase correction, phase stabilisation and an empty 3D-E loop (status 0xE8240015).
  bool isTimingSupported(const MrProt* pMrProt, const SeqLim* pSeqLim, const char* pszModule);
  // Delay after measurement idx (us) and the share the following preparing scans take.
  void calcRepetitionDelays(const MrProt* pMrProt, long idx);
  // One run of consecutive points with the given first/last flags and pass number.
  bool playPoints(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lFirst, long lCount,
                  bool bFirstFlag, bool bLastFlag, long lPass);
};
