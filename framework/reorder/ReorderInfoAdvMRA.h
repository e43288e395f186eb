#pragma once
// ReorderInfoAdvMRA: the reordering of the contrast-enhanced angiography sequence. With its
// view-sharing switch off (the only state simulated) reorder3dE is the gradient-echo reorder3dE
// with the centric order (the k-space centre first); the view-sharing settings are stored and
// readable, and the pass getters report no passes. reorder3dE_Part2 succeeds.
//
// The sequence also stores here the reorder method and the basic scanning scheme with its two
// companion values and two flags, and the phase and slice partial-Fourier factors it chose
// (stored, readable; the table follows the protocol's own partial-Fourier codes).
#include "reorder/ReorderInfoKESP.h"

class SeqExpo;

class ReorderInfoAdvMRA : public ReorderInfoKESP {
public:
  ReorderInfoAdvMRA(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes)
      : ReorderInfoKESP(lMaxNoOfReorderIndices, lMaxNoOfEchoes) {}

  // The elliptical 3D table (or the 2D line list) in centric order.
  bool reorder3dE(MrProt* pMrProt, SeqLim* pSeqLim) override;
  // Second part of the bolus-timing reordering: nothing to add here; non-zero.
  long reorder3dE_Part2(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);

  // Reorder method (2 elliptical, 3 rectangular) and scanning scheme.
  void setReorderMethod(long l) { m_lReorderMethod = l; }
  long getReorderMethod() const { return m_lReorderMethod; }
  void setBasicScanningScheme(long l) { m_lBasicScanningScheme = l; }
  long getBasicScanningScheme() const { return m_lBasicScanningScheme; }
  void setSecondScanningScheme(long l) { m_lSecondScanningScheme = l; }
  long getSecondScanningScheme() const { return m_lSecondScanningScheme; }
  void setThirdScanningScheme(long l) { m_lThirdScanningScheme = l; }
  long getThirdScanningScheme() const { return m_lThirdScanningScheme; }
  void setSchemeFlags(long lFirst, long lSecond) {
    m_alSchemeFlag[0] = lFirst;
    m_alSchemeFlag[1] = lSecond;
  }
  long getSchemeFlag(int i) const { return (i == 0 || i == 1) ? m_alSchemeFlag[i] : 0; }

  // Partial-Fourier factors chosen by the sequence (-1.0: not used).
  void setPhasePartialFourierFactor(double d) { m_dPhasePFF = d; }
  double getPhasePartialFourierFactor() const { return m_dPhasePFF; }
  void setSlicePartialFourierFactor(double d) { m_dSlicePFF = d; }
  double getSlicePartialFourierFactor() const { return m_dSlicePFF; }

  // View-sharing settings (stored).
  void setMekanoActive(bool b) { m_bMekanoActive = b; }
  bool isMekanoActive() const { return m_bMekanoActive; }
  void setADefinedAsFractionOfTotalPoints(bool b) { m_bAFraction = b; }
  void setPerformCheckForMissingPoints(bool b) { m_bCheckMissing = b; }
  bool getPerformCheckForMissingPoints() const { return m_bCheckMissing; }
  void setEnforceWholeIntegerRs(bool b) { m_bWholeIntegerRs = b; }
  void setSizeOfCentralRegionPercent(double d) { m_dCentralRegion = d; }
  void setSamplingDensityPercent(double d) { m_dSamplingDensity = d; }
  void setSquareSpiralSeed(bool b) { m_bSquareSpiralSeed = b; }
  bool getSquareSpiralSeed() const { return m_bSquareSpiralSeed; }
  void setReorderWeightAlgorithm(long l) { m_lWeightAlgorithm = l; }
  long getReorderWeightAlgorithm() const { return m_lWeightAlgorithm; }
  // Index 0..3; another index is ignored / reads 0.0.
  void setReorderWeightParameter(long i, double d) {
    if (i >= 0 && i < 4) m_adWeight[i] = d;
  }
  double getReorderWeightParameter(long i) const { return (i >= 0 && i < 4) ? m_adWeight[i] : 0.0; }
  void setIntroTime_us(long l) { m_lIntroTime_us = l; }
  long getIntroTime_us() const { return m_lIntroTime_us; }
  void setPrepareTime_us(long l) { m_lPrepareTime_us = l; }
  long getPrepareTime_us() const { return m_lPrepareTime_us; }

  // Pass getters of the view-sharing scheme: with the switch off there are no passes; the ky-kz
  // samples are the table's entries.
  long getNKyKzSamples() const { return getNoOfReorderIndices(); }
  long getNKyKzSamplesA() const { return 0; }
  long getNKyKzSamplesBPerPassMiddle() const { return 0; }
  long getNKyKzSamplesBPerPassProEpi() const { return 0; }
  long getNKyKzSamplesBTotal() const { return 0; }
  long getNPassesForBMiddle() const { return 0; }
  long getNPassesForBProEpi() const { return 0; }
  long get3dEStartIndex_Central() const { return 0; }
  long get3dEStartIndex_PeripheralPart1() const { return 0; }
  long get3dEStartIndex_PeripheralPart2() const { return 0; }
  long get3dELastIndex() const { return getNoOfReorderIndices() > 0 ? getNoOfReorderIndices() - 1 : 0; }
  bool isKeyholeImaging() const { return false; }
  double getTemporalResolutionSec() const { return 0.0; }

private:
  long m_lReorderMethod = 0;
  long m_lBasicScanningScheme = 0;
  long m_lSecondScanningScheme = 0;
  long m_lThirdScanningScheme = 0;
  long m_alSchemeFlag[2] = {0, 0};
  double m_dPhasePFF = -1.0;
  double m_dSlicePFF = -1.0;
  bool m_bMekanoActive = false;
  bool m_bAFraction = false;
  bool m_bCheckMissing = false;
  bool m_bWholeIntegerRs = false;
  double m_dCentralRegion = 0.0;
  double m_dSamplingDensity = 0.0;
  bool m_bSquareSpiralSeed = false;
  long m_lWeightAlgorithm = 0;
  double m_adWeight[4] = {0.0, 0.0, 0.0, 0.0};
  long m_lIntroTime_us = 0;
  long m_lPrepareTime_us = 0;
};
