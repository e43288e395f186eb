#pragma once
// Phase-stabilisation scan: one more readout after the imaging readouts, with the opposite sign of
// the last one, whose echo (read moment 0) lies at the middle of its ADC when the incoming moment
// allows it (otherwise the ADC starts with the flat top and the header's centre column says where
// the echo is). Columns, dwell and header come from a reference readout. Off (duration 0, plays
// nothing) unless the protocol asks for phase stabilisation.
#include <cstdint>

#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "sbb/SeqBuildBlock.h"

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;

class SeqBuildBlockPhaseStabScan : public SeqBuildBlock {
public:
  explicit SeqBuildBlockPhaseStabScan(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockPhaseStabScan() override;

  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

  // Ramp-up of the block's readout gradient (the last readout's ramp-down, merged with it).
  void setRampDownTimeIn(long lTime_us) { m_lRampUpTime = lTime_us; }
  void setReferenceADC(sREADOUT* pADC) { m_pReferenceADC = pADC; }
  void setFactorForPixelSizeRO(double dFactor) { m_dFactorForPixelSizeRO = dFactor; }
  // Read moment present when the block starts.
  void setROMomentIn(double dMoment) { m_dROMomentIn = dMoment; }
  // Sign of the last readout: -1 or 1 (2 counts as 1); the block reads out with the opposite sign.
  void setPolarity(long lPolarity) { m_lPolarity = lPolarity; }
  void setlStartTime(long lTime_us) { m_lStartTime = lTime_us; }
  // Time from the RF centre to the block start; the header's TE field gets it + the time to echo.
  void setlTimeFromRF(long lTime_us) { m_lTimeFromRF = lTime_us; }
  void setdRFSpoilPhase(double dPhase) { m_dRFSpoilPhase = dPhase; }
  void setlScanMode(long lMode) { m_lScanMode = lMode; }
  void setbUseRewinder(bool bValue) { m_bUseRewinder = bValue; }
  long getlScanMode() const { return m_lScanMode; }
  bool getbUseRewinder() const { return m_bUseRewinder; }
  void setbLastScanInConcat(bool bValue) { m_bLastScanInConcat = bValue; }
  void setbLastScanInMeas(bool bValue) { m_bLastScanInMeas = bValue; }
  // Zero padding of the last imaging ADC after its acquired window: that ADC still samples for
  // this time after the block starts, so the block's ADC starts no earlier.
  void setlZeroPaddingAfterLastADC(long lTime_us) { m_lZeroPaddingAfterLastADC = lTime_us; }
  long getlZeroPaddingAfterLastADC() const { return m_lZeroPaddingAfterLastADC; }
  // Ramp-down flag of the block's readout gradient. True (default): the block sizes the ramp-down
  // itself (at least the one set on getROGradient()). False: the ramp-down is the hand-over to the
  // gradient that follows and is taken exactly as set on getROGradient().
  void setbROGradientRampDown(bool bValue) { m_bROGradientRampDown = bValue; }
  bool getbROGradientRampDown() const { return m_bROGradientRampDown; }

  sGRAD_PULSE_RO& getROGradient() { return m_sRO; }
  sREADOUT& getADC() { return m_sADC; }
  bool isOn() const { return m_bOn; }
  // Time from the block start to the echo.
  long getlTimeToEcho() const { return m_lTimeToEcho; }

private:
  sREADOUT* m_pReferenceADC = nullptr;
  double m_dFactorForPixelSizeRO = 1.0;
  double m_dROMomentIn = 0.0;
  long m_lPolarity = 1;
  long m_lRampUpTime = 0;
  long m_lStartTime = 0;
  long m_lTimeFromRF = 0;
  double m_dRFSpoilPhase = 0.0;
  long m_lScanMode = 1;
  bool m_bUseRewinder = true;
  bool m_bLastScanInConcat = false;
  bool m_bLastScanInMeas = false;
  long m_lZeroPaddingAfterLastADC = 0;
  bool m_bROGradientRampDown = true;
  bool m_bOn = false;
  long m_lADCStart = 0;
  long m_lTimeToEcho = 0;
  sGRAD_PULSE_RO m_sRO;
  sREADOUT m_sADC;
  sFREQ_PHASE m_sFPSet;
  sFREQ_PHASE m_sFPNeg;
};
