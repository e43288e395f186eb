#pragma once
// One readout of the gradient-echo kernel: readout gradient, ADC on its flat top, the
// frequency/phase pair around the ADC and an optional prephaser that brings the read moment left by
// the previous contrast to the value that puts the echo at the wanted column. The block adds its
// events to the event block its owner has opened.
#include <cstdint>

#include "rt/MdhProxy.h"
#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "sbb/SeqBuildBlock.h"

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;

// The kernel and readout classes are exported from the plug-ins that compile them (each plug-in has
// its own copy; none imports them from another).
#ifndef SBB_KESP_EXPORT
#define SBB_KESP_EXPORT __attribute__((visibility("default")))
#endif

class SBB_KESP_EXPORT SeqBuildBlockReadOut : public SeqBuildBlock {
public:
  enum eReadOutPolarity : int32_t { Negative = -1, Positive = 1 };

  explicit SeqBuildBlockReadOut(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockReadOut() override;

  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

  // Slots 14-19.
  virtual bool updateFreqPhase(long lLineOffset, long lPartitionOffset, sSLICE_POS* pSLC,
                               double dPhase);
  virtual bool init(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool check(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool updateGradPerf(SEQ::Gradients eGradMode);
  virtual void setbUseRampSampling(bool bValue) { m_bUseRampSampling = bValue; }
  virtual bool getbUseRampSampling() { return m_bUseRampSampling; }

  void setlStartTime(long lValue) { m_lStartTime = static_cast<int32_t>(lValue); }
  long getlStartTime() const { return m_lStartTime; }
  void setlContrast(long lValue) { m_lContrast = static_cast<int32_t>(lValue); }
  long getlContrast() const { return m_lContrast; }
  void setdReadOutAsym(double dBefore, double dAfter) {
    m_dReadOutAsymBefore = dBefore;
    m_dReadOutAsymAfter = dAfter;
  }
  double getdReadOutAsym() const { return m_dReadOutAsymBefore; }
  void getdReadOutAsym(double& dBefore, double& dAfter) const {
    dBefore = m_dExactReadOutAsym;
    dAfter = m_dExactReadOutAsymAfter;
  }
  double getdReadOutAsymUI() const { return m_dExactReadOutAsym / (m_dExactReadOutAsym + 0.5); }
  double getdExactReadOutAsym() const { return m_dExactReadOutAsym; }
  double getdPartialFourierRead() const { return m_dExactReadOutAsymAfter + m_dExactReadOutAsym; }
  void setdROMomentIn(double dValue) { m_dROMomentIn = dValue; }
  double getdROMomentIn() const { return m_dROMomentIn; }
  double getdROMomentOut() const { return m_dROMomentOut; }
  double getdROMomentToKSpaceCenter() const { return m_dROMomentToKSpaceCenter; }
  double getdROMomentAfterKSpaceCenter() const { return m_dROMomentAfterKSpaceCenter; }
  double getdROMomentFlatTop() const { return m_dROMomentFlatTop; }
  void setbRampUpInSBB(bool bValue) { m_bRampUpInSBB = bValue; }
  bool getbRampUpInSBB() const { return m_bRampUpInSBB; }
  void setbRampDownInSBB(bool bValue) { m_bRampDownInSBB = bValue; }
  bool getbRampDownInSBB() const { return m_bRampDownInSBB; }
  long getlRampUpTime() const { return m_lRampUpTime; }
  long getlRampDownTime() const { return m_lRampDownTime; }
  void setlRequestedRampUpTime(long lValue) { m_lRequestedRampUpTime = static_cast<int32_t>(lValue); }
  void setlRequestedRampDownTime(long lValue) {
    m_lRequestedRampDownTime = static_cast<int32_t>(lValue);
  }
  long getlRequestedRampDownTime() const { return m_lRequestedRampDownTime; }
  void setbSymmetricTiming(bool bValue) { m_bSymmetricTiming = bValue; }
  bool getbSymmetricTiming() const { return m_bSymmetricTiming; }
  void setbEchoOnGRT(bool bValue) { m_bEchoOnGRT = bValue; }
  // With the echo on the raster: the time (0..9 us) the excitation's RF centre lies before the
  // raster, so the echo lands on the raster counted from the RF centre (at TE, not before it).
  void setlEchoRasterOffset(long lValue) { m_lEchoRasterOffset = static_cast<int32_t>(lValue); }
  long getlEchoRasterOffset() const { return m_lEchoRasterOffset; }
  long getlTimeToEcho() const { return m_lTimeToEcho; }
  long getlTimeAfterADC();
  void setlTimeBetweenADCsPreviousRO(long lValue) {
    m_lTimeBetweenADCsPreviousRO = static_cast<int32_t>(lValue);
  }
  void seteROPolarity(eReadOutPolarity eValue) { m_eROPolarity = eValue; }
  eReadOutPolarity geteROPolarity() const { return m_eROPolarity; }
  double getdROAmplitude() const { return m_RO.getAmplitude(); }
  double getdROMaxMagnitude() const { return m_RO.getMaxMagnitude(); }
  double getdFrequency() const { return m_FreqPhaseSet.getdFrequency(); }
  MdhProxy& Mdh() { return m_ADC.Mdh(); }
  sREADOUT& ADC() { return m_ADC; }
  long getlROFlatToEcho() const {
    return static_cast<long>(m_lColumnsBeforeEcho * m_dColumnTime + m_lADCShift);
  }
  bool getROAmplitudeRange(double* pdLow, double* pdHigh) const;
  void increaseADCPhase(double dPhase);

  // Read access for the owner's timing (the kernel models its prephaser on the readout gradient).
  sGRAD_PULSE_RO& getROGradient() { return m_RO; }
  long getlTimeToADC() const { return m_lTimeToADC; }

protected:
  static long RoundUpGRT(long lTime) { return (lTime + 9) / 10 * 10; }
  static long RoundDownGRT(long lTime) { return lTime / 10 * 10; }
  static double fabs(double dValue) { return dValue < 0 ? -dValue : dValue; }
  // floor(value x 10^digits) / 10^digits: a floor, not rounding to nearest.
  static double round(double dValue, unsigned long ulDigits);

  bool fail(const char* pszFormat, long lArg, bool bTrace);
  bool failGradient(const sGRAD_PULSE_BASE& rGrad, const char* pszMessage, bool bTrace);

  double m_dMomentTolerance = 1e-7;
  int32_t m_lStartTime = -1;
  int32_t m_lContrast = -1;
  int32_t m_lADCColumns = 0;
  int32_t m_lColumnsBeforeEcho = 0;
  double m_dReadOutAsymBefore = 0.5;
  double m_dExactReadOutAsym = 0.5;
  double m_dReadOutAsymAfter = 0.5;
  double m_dExactReadOutAsymAfter = 0.5;
  double m_dColumnTime = 0.0;
  double m_dROMomentIn = 0.0;
  double m_dROMomentOut = 0.0;
  double m_dROMomentToKSpaceCenter = 0.0;
  double m_dROMomentAfterKSpaceCenter = 0.0;
  double m_dROMomentFlatTop = 0.0;
  bool m_bUseROP = false;
  bool m_bRampUpInSBB = true;
  bool m_bRampDownInSBB = true;
  int32_t m_lRampUpTime = 0;
  int32_t m_lRequestedRampUpTime = -1;
  int32_t m_lRampDownTime = 0;
  int32_t m_lRequestedRampDownTime = -1;
  bool m_bSymmetricTiming = false;
  int32_t m_lADCShift = 0;
  int32_t m_lTimeToEcho = 0;
  bool m_bEchoOnGRT = false;
  int32_t m_lEchoRasterOffset = 0;
  eReadOutPolarity m_eROPolarity = Positive;
  double m_dFactorForPixelSizeRO = 1.0;
  double m_dFactorForUpperPixelSizeRO = 1.0;
  int32_t m_lTimeToADC = 0;
  int32_t m_lMinTimeBetweenReadouts = 0;
  int32_t m_lADCDistanceFill = 0;
  int32_t m_lTimeBetweenADCsPreviousRO = 0;
  bool m_bFreqPhaseUpdated = false;
  sREADOUT m_ADC;
  sFREQ_PHASE m_FreqPhaseSet;
  sFREQ_PHASE m_FreqPhaseNeg;
  int32_t m_lROStartTime = 0;
  sGRAD_PULSE_RO m_RO;
  int32_t m_lROPStartTime = 0;
  bool m_bUseRampSampling = false;
  sGRAD_PULSE_TRAP m_ROP;
};
