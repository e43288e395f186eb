#pragma once
// The measurement loop of the contrast-enhanced angiography sequence: the framework loop plus the
// view-sharing configuration. With the view-sharing switch off (the state this plug-in always
// prepares) every override hands its call to the framework loop; prep refuses the reference-scan
// modes that share reference lines across phases (0x40) or averages (0x10).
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
  bool runRepetitionLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool runPreparingScans(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  long calcKernelRequestsPerMeasurement(SeqLim* pSeqLim, long lLinesPerCall) override;
  bool performStandardECG(MrProt* pMrProt, SeqLim* pSeqLim) override;

  virtual void setMekanoActive(bool b) { m_bMekanoActive = b; }
  virtual bool isMekanoActive() const { return m_bMekanoActive; }
  virtual long getn3dEPrologue() const { return m_ln3dEPrologue; }
  virtual long getn3dEMiddle() const { return m_ln3dEMiddle; }
  virtual long getn3dEEpilogue() const { return m_ln3dEEpilogue; }
  // Measurement classes of the view-sharing scheme: with the switch off every measurement is a
  // full one (neither prologue, middle nor epilogue) and has no view-sharing preparing scans.
  virtual bool isPrologue(long) const { return false; }
  virtual bool isMiddle(long) const { return false; }
  virtual bool isEpilogue(long) const { return false; }
  virtual bool isPrepScans(long) const { return false; }
  // With the switch off: TR times the given number of kernel calls.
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
  long getNKyKzSamplesBPerPassMiddle() const { return m_lNKyKzSamplesBPerPassMiddle; }
  bool isKeyholeImaging() const { return m_bKeyholeImaging; }
  long getADCCounterStepFull() const { return m_lADCCounterStepFull; }
  long getADCCounterStepPartial() const { return m_lADCCounterStepPartial; }

  // The kernel calls of the 3D-E loop (set by the sequence's preparation; walked as the
  // reordering's entries).
  long m_LoopLength3dE = 0;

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
};
