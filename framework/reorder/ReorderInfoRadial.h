#pragma once
// ReorderInfoRadial: the gradient-echo reordering with a radial order of the 3D phase-encoding
// plane. reorderRadial builds the elliptical 3D table (reorder3dE's entries) and orders it by the
// angle of each entry around the k-space centre (atan2 of the partition and line offsets, each
// scaled by half its extent), angles ascending from -pi; consecutive runs of the lines per shot
// form one shot, measured from the centre outwards. getRadialAngle tells the angle of an entry.
// The radial mode and the relative central k-space size are stored and readable.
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
};
