#pragma once
// SeqBuildBlockSpoilGrad: three trapezoids (read, phase, slice) played together in their own event
// block; always on. Moments are mT/m x us in the order read, phase, slice.
//   calc mode 0 (shortest): each axis the shortest trapezoid of its moment; the block lasts the
//     longest of them, at least the set duration.
//   calc mode 1 (fixed time): each axis the exact moment in the available time (setAvailableTime,
//     else the set duration); false (0xE8250005) when a moment does not fit.
// setDuration(v) stores max(20, v) rounded down to the 10 us raster. run starts the gradients at the
// block's start time in its event block (setStartTimeInEventBlock): the block then lasts start +
// duration.
#include "rt/sGRAD_PULSE.h"
#include "sbb/SeqBuildBlock.h"

class SeqBuildBlockSpoilGrad : public SeqBuildBlock {
public:
  explicit SeqBuildBlockSpoilGrad(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockSpoilGrad() override;

  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

  // resetMoments + setMomentsConstant.
  void setMoments(double dRead, double dPhase, double dSlice);
  void setMomentsConstant(double dRead, double dPhase, double dSlice);
  // Moments that dephase by one cycle per (10 mm x factor) for the protocol's nucleus, added at prep.
  void setMomentsFor10mm(double dRead, double dPhase, double dSlice);
  void resetMoments();
  double getMoment(int iAxis) const; // 0 read, 1 phase, 2 slice (as prepared)

  void setCalcMode(long lMode) { m_lCalcMode = lMode; }
  long getCalcMode() const { return m_lCalcMode; }
  void setAvailableTime(long lTime_us) { m_lAvailableTime_us = lTime_us; }
  long getAvailableTime() const { return m_lAvailableTime_us; }
  void setMaxTime(long lTime_us) { m_lMaxTime_us = lTime_us; }
  long getMaxTime() const { return m_lMaxTime_us; }
  void setDesiredRampUpTime(long lTime_us) { m_lDesiredRampUp_us = lTime_us; }
  long getDesiredRampUpTime() const { return m_lDesiredRampUp_us; }
  void setSATSpoiler(bool bOn) { m_bSATSpoiler = bOn; }
  bool getSATSpoiler() const { return m_bSATSpoiler; }
  void setDuration(long lDuration_us);
  long getDuration() const { return m_lDuration_us; }

  sGRAD_PULSE_TRAP& getGradient(int iAxis) { return m_aGrad[iAxis < 0 || iAxis > 2 ? 0 : iAxis]; }

protected:
  double m_adConst[3] = {0.0, 0.0, 0.0};
  double m_adFor10mm[3] = {0.0, 0.0, 0.0};
  double m_adMoment[3] = {0.0, 0.0, 0.0};
  long m_lCalcMode = 0;
  long m_lAvailableTime_us = 0;
  long m_lMaxTime_us = 0;
  long m_lDesiredRampUp_us = 0;
  bool m_bSATSpoiler = false;
  long m_lDuration_us = 0;
  sGRAD_PULSE_TRAP m_aGrad[3];
};
