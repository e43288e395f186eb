#pragma once
// ReorderInfoRadial: the gradient-echo reordering with a radial order of the 3D phase-encoding
// plane. reorderRadial builds the elliptical 3D table (reorder3dE's entries) and orders it by the
// angle of each entry around the k-space centre (atan2 of the partition and line offsets, each
// scaled by half its extent), angles ascending from -pi; consecutive runs of the lines per shot
// form one shot, measured from the centre outwards. getRadialAngle tells the angle of an entry.
// The radial mode and the relative central k-space size are stored and readable.
//
// The sequence also stores here the reorder method, the basic scanning scheme with its two order
// codes, two constant settings and its partial-Fourier factors. reorderKESP and reorder3dE order
// centric when the first order code is 3 (or the protocol asks for centric order), else linear;
// reorderKESP keeps the loop order and, for a 3D protocol that scans elliptically, only the
// entries inside the ellipse (as reorder3dE).
#include "reorder/ReorderInfoKESP.h"

class ReorderInfoRadial : public ReorderInfoKESP {
public:
  ReorderInfoRadial() : ReorderInfoKESP(0x20000, -1) {}
  ReorderInfoRadial(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes)
      : ReorderInfoKESP(lMaxNoOfReorderIndices, lMaxNoOfEchoes) {}

  void seteRadialMode(long l) { m_lRadialMode = l; }
  long geteRadialMode() const { return m_lRadialMode; }
  void setdRelCentralKSpaceSize(double d) { m_dRelCentralKSpaceSize = d; }
  double getdRelCentralKSpaceSize() const { return m_dRelCentralKSpaceSize; }
  // Lines per shot (at least 1 is used).
  void setlLinesPerShot(long l) { m_lLinesPerShot = l; }
  long getlLinesPerShot() const { return m_lLinesPerShot; }

  void setReorderMethod(long l) { m_lReorderMethod = l; }
  long getReorderMethod() const { return m_lReorderMethod; }
  void setBasicScanningScheme(long l) { m_lBasicScanningScheme = l; }
  long getBasicScanningScheme() const { return m_lBasicScanningScheme; }
  void setFirstOrderCode(long l) { m_lFirstOrderCode = l; }
  long getFirstOrderCode() const { return m_lFirstOrderCode; }
  void setSecondOrderCode(long l) { m_lSecondOrderCode = l; }
  long getSecondOrderCode() const { return m_lSecondOrderCode; }
  void setConstantSettings(long lFirst, long lSecond) {
    m_alConstant[0] = lFirst;
    m_alConstant[1] = lSecond;
  }
  long getConstantSetting(int i) const { return (i == 0 || i == 1) ? m_alConstant[i] : 0; }
  // Partial-Fourier factors chosen by the sequence (-1.0: not used).
  void setPhasePartialFourierFactor(double d) { m_dPhasePFF = d; }
  double getPhasePartialFourierFactor() const { return m_dPhasePFF; }
  void setSlicePartialFourierFactor(double d) { m_dSlicePFF = d; }
  double getSlicePartialFourierFactor() const { return m_dSlicePFF; }

  bool reorderKESP(MrProt* pMrProt, SeqLim* pSeqLim) override;
  bool reorder3dE(MrProt* pMrProt, SeqLim* pSeqLim) override;
  // The radial table; false (status 0xEE14000D) when the protocol cannot be reordered.
  virtual bool reorderRadial(MrProt* pMrProt, SeqLim* pSeqLim);
  // Angle (rad, -pi..pi) of reorder index i around the k-space centre; 0 outside the table.
  double getRadialAngle(long i) const;
  // Shots of the last radial table.
  long getNoOfShots() const;

private:
  double angleOf(long lLin, long lPar) const;
  double radiusOf(long lLin, long lPar) const;

  long m_lRadialMode = 0;
  double m_dRelCentralKSpaceSize = 0.0;
  long m_lLinesPerShot = 1;
  long m_lReorderMethod = 0;
  long m_lBasicScanningScheme = 0;
  long m_lFirstOrderCode = 0;
  long m_lSecondOrderCode = 0;
  long m_alConstant[2] = {0, 0};
  double m_dPhasePFF = -1.0;
  double m_dSlicePFF = -1.0;
};
