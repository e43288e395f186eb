#pragma once
// Phase- or partition-encoding table: one trapezoid whose moment steps through the lines or
// partitions, optionally followed by a second lobe that makes the pair free of first moment at the
// echo. prep fixes the timing for the largest moment of the table; updateAmplitude sets the
// amplitudes for one table index; run adds the gradients to the open event block.
#include <cmath>
#include <cstdint>

#include "common/SEQEnums.h"
#include "rt/sGRAD_PULSE.h"
#include "sbb/SeqBuildBlock.h"

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;

class SBBPhaseEncode : public SeqBuildBlock {
public:
  enum GradientAxis : int32_t { Phase = 0, Partition = 1, Undefined = 2 };

  explicit SBBPhaseEncode(SBBList* pSBBList);
  ~SBBPhaseEncode() override;

  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  void updateGradientPerformance(SEQ::Gradients eGradMode) override;

  // Slots 14-17.
  virtual bool check(SeqLim* pSeqLim);
  virtual bool disable();
  virtual bool resize(long lDuration);
  virtual bool updateAmplitude(SeqLim* pSeqLim, long lIndex);

  void setlStartTime(long lValue) { m_lStartTime = static_cast<int32_t>(lValue); }
  long getlStartTime() const { return m_lStartTime; }
  long getlRampDuration() const { return m_lRampDuration; }
  void setlTimeToEcho(long lValue) { m_lTimeToEcho = static_cast<int32_t>(lValue); }
  long getlTimeToEcho() const { return m_lTimeToEcho; }
  void setdOffsetMoment(double dValue) { m_dOffsetMoment = dValue; }
  double getdOffsetMoment() const { return m_dOffsetMoment; }
  void setlFirstLinParToMeasure(long lValue) {
    m_lFirstLinParToMeasure = static_cast<int32_t>(lValue);
    m_bFirstLinParSet = true;
  }
  long getlFirstLinParToMeasure() const { return m_lFirstLinParToMeasure; }
  void setlLastLinParToMeasure(long lValue) {
    m_lLastLinParToMeasure = static_cast<int32_t>(lValue);
    m_bLastLinParSet = true;
  }
  long getlLastLinParToMeasure() const { return m_lLastLinParToMeasure; }
  void setdFactorForPixelSize(double dValue) { m_dFactorForPixelSize = dValue; }
  double getdFactorForPixelSize() const { return m_dFactorForPixelSize; }
  void setdFactorForOffsetMoment(double dValue) { m_dFactorForOffsetMoment = dValue; }
  double getdFactorForOffsetMoment() const { return m_dFactorForOffsetMoment; }
  void setbFlowComp(bool bValue) { m_bFlowComp = bValue; }
  bool getbFlowComp() const { return m_bFlowComp; }
  void seteGradientAxis(GradientAxis eValue) { m_eGradientAxis = eValue; }
  void seteTableDirction(SEQ::Direction eValue) { m_eTableDirection = eValue; }

  // The two lobes, for the owner's timing and for tests.
  const sGRAD_PULSE_PE& getTB() const { return m_sTB; }
  const sGRAD_PULSE_PE& getTB_FC() const { return m_sTB_FC; }

protected:
  static long RoundUpGRT(long lTime) { return (lTime + 9) / 10 * 10; }
  static long RoundUpGRT(double dTime) {
    return 10 * static_cast<long>((std::ceil(dTime) + 9) / 10);
  }
  static double minimum(double a, double b) { return a < b ? a : b; }

  bool checkGradient(sGRAD_PULSE_PE& rGrad, const char* pszMessage, SeqLim* pSeqLim);

  double m_dMomentTolerance = 1e-7;
  int32_t m_lStartTime = -1;
  int32_t m_lRampDuration = 0;
  int32_t m_lTimeToEcho = -1;
  double m_dDeltaMoment = 0.0;
  double m_dOffsetMoment = 0.0;
  int32_t m_lFirstLinParToMeasure = 0;
  bool m_bFirstLinParSet = false;
  int32_t m_lLastLinParToMeasure = 0;
  bool m_bLastLinParSet = false;
  double m_dFactorForPixelSize = 1.0;
  double m_dFactorForOffsetMoment = 1.0;
  bool m_bFlowComp = false;
  GradientAxis m_eGradientAxis = Undefined;
  SEQ::Direction m_eTableDirection = SEQ::DIR_ASCENDING;
  int32_t m_eDimension = 2;
  sGRAD_PULSE_PE m_sTB;
  sGRAD_PULSE_PE m_sTB_FC;
};
