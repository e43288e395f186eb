#pragma once
// ReorderInfoAdvMRA: the reordering of the contrast-enhanced angiography sequence. With its
// view-sharing switch off reorder3dE is the gradient-echo reorder3dE with the centric order (the
// k-space centre first), and the pass getters report no passes. reorder3dE_Part2 succeeds.
//
// With the switch on (3D) the ky-kz points of that table are sorted by their elliptical distance
// from the k-space centre and split into the central region A (the first ceil(N x A% / 100)
// points) and the periphery B. B is covered by n = round(100 / B%) interleaved passes (0 when
// B% is 0 or A% reaches 100): pass k holds the B points j with j mod n = k, 2 x b points each
// (b = floor(|B| / n / 2)); B points beyond n x 2b join A. The table then reads
//   [0, P1)   region A                         (P1 = |A|)
//   [P1, P2)  the n passes of the prologue and epilogue measurements and the keyhole passes
//   [P2, end) the same n passes again, for the middle measurements
// so both kinds of pass are runs of consecutive points. Counts: points N, A = P1, B total N - P1,
// b per pass in every measurement kind, 2n passes (the loop counts passes twice), start index 0.
// Temporal resolution: (P1 + 2b) x TR, the time of one middle measurement. Keyhole imaging is a
// setting of the stand-in (setKeyholeImaging, off by default).
//
// The sequence also stores here the reorder method and the basic scanning scheme with its two
// companion values and two flags, and the phase and slice partial-Fourier factors it chose: a
// factor in 0.5..1.0 is the share of lines (partitions) the table keeps, in place of the
// protocol's partial-Fourier code (ReorderInfo's factors; -1.0 leaves the code).
#include "reorder/ReorderInfoKESP.h"

#include <vector>

class SeqExpo;

class ReorderInfoAdvMRA : public ReorderInfoKESP {
public:
  ReorderInfoAdvMRA(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes)
      : ReorderInfoKESP(lMaxNoOfReorderIndices, lMaxNoOfEchoes) {}

  // The elliptical 3D table (or the 2D line list) in centric order; a rectangular table of a
  // segmented protocol is rounded to whole shots as in reorderKESP.
  bool reorder3dE(MrProt* pMrProt, SeqLim* pSeqLim) override;
  // The rectangular table. With segments a shot plays one line of each segment, so the lines are
  // rounded down to a whole number of shots: lines per segment = lines / segments, and the lines
  // beyond that many shots, the farthest from the k-space centre (the end of the centric order),
  // are not measured (the line and PAT line counts and the lines per segment report what is
  // kept). With the ascending order every run of `segments` consecutive entries is then one shot:
  // one line from each segment (segment i holds the i-th block of lines per segment), all at one
  // partition; shots run over the partitions of a line group, then over the line groups. So each
  // shot sweeps the lines and the k-space centre line is the shot's kernel "segments before the
  // k-space centre". Centric tables keep their order (centre first). More segments than lines
  // keep every line (no whole shot fits; the sequence refuses such a protocol).
  bool reorderKESP(MrProt* pMrProt, SeqLim* pSeqLim) override;
  // Kernels of a shot before the k-space centre line in the segmented order above; otherwise as
  // the base counts them.
  long getNoOfSegmentsBeforeKSpaceCenter() const override;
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

  // Partial-Fourier factors chosen by the sequence (-1.0: the protocol's codes).
  void setPhasePartialFourierFactor(double d) { setPhasePFFactor(d); }
  double getPhasePartialFourierFactor() const { return getPhasePFFactor(); }
  void setSlicePartialFourierFactor(double d) { setSlicePFFactor(d); }
  double getSlicePartialFourierFactor() const { return getSlicePFFactor(); }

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

  // Pass getters of the view-sharing scheme: with the switch off (or before reorder3dE) there are
  // no passes; the ky-kz samples are the table's entries.
  long getNKyKzSamples() const { return m_bPasses ? m_lNPoints : getNoOfReorderIndices(); }
  long getNKyKzSamplesA() const { return m_bPasses ? m_lP1 : 0; }
  long getNKyKzSamplesBPerPassMiddle() const { return m_bPasses ? m_lBPerPass : 0; }
  long getNKyKzSamplesBPerPassProEpi() const { return m_bPasses ? m_lBPerPass : 0; }
  long getNKyKzSamplesBTotal() const { return m_bPasses ? m_lNPoints - m_lP1 : 0; }
  long getNPassesForBMiddle() const { return m_bPasses ? 2 * m_lPasses : 0; }
  long getNPassesForBProEpi() const { return m_bPasses ? 2 * m_lPasses : 0; }
  long get3dEStartIndex_Central() const { return 0; }
  long get3dEStartIndex_PeripheralPart1() const { return m_bPasses ? m_lP1 : 0; }
  long get3dEStartIndex_PeripheralPart2() const { return m_bPasses ? m_lP1 + 2 * m_lPasses * m_lBPerPass : 0; }
  long get3dELastIndex() const { return getNoOfReorderIndices() > 0 ? getNoOfReorderIndices() - 1 : 0; }
  void setKeyholeImaging(bool b) { m_bKeyholeImaging = b; }
  bool isKeyholeImaging() const { return m_bPasses && m_bKeyholeImaging; }
  double getTemporalResolutionSec() const { return m_bPasses ? m_dTemporalResolution_s : 0.0; }
  // Trajectory statistics of the view-sharing list (the points of [0, P2) in playing order, in
  // k-space grid steps): total length, shortest and longest jump, and the resolution reference
  // (the larger of the line and partition extents). All 0 without passes.
  void getTrajectoryStatistics(double& rdTotal, double& rdMinJump, double& rdMaxJump, double& rdResolution) const;
  // The share of the image resolution (percent) that a central region holding dPercent of the
  // points reaches: its radius relative to the whole, 100 x sqrt(dPercent / 100).
  static double centralRegionToResolutionPercent(double dPercent);

private:
  // With more than one segment and a rectangular table: leaves out the lines past lines /
  // segments whole shots (the end of the centric order, the farthest from the centre) and sets
  // the line counts and lines per segment to what is kept. Returns the lines left out (indexed by
  // line), empty when nothing is rounded (one segment, no whole shot, or a table that is not
  // rectangular).
  std::vector<bool> keepWholeShots(long lSegments);

  long m_lReorderMethod = 0;
  long m_lBasicScanningScheme = 0;
  long m_lSecondScanningScheme = 0;
  long m_lThirdScanningScheme = 0;
  long m_alSchemeFlag[2] = {0, 0};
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
  // Segments before the centre of the last segmented reorderKESP (-1: the base's count).
  long m_lSegmentsBeforeCentre = -1;
  // View-sharing layout of the last reorder3dE.
  bool m_bPasses = false;
  bool m_bKeyholeImaging = false;
  long m_lNPoints = 0;
  long m_lP1 = 0;
  long m_lPasses = 0;
  long m_lBPerPass = 0;
  double m_dTemporalResolution_s = 0.0;
};
