#pragma once
// ReorderInfoKESP: the reordering of the gradient-echo sequences.
//   reorderKESP  the rectangular table (lines x partitions kept by partial Fourier, the
//                acceleration lattice and the integrated reference band), in the order of
//                setting 2 (or the protocol's centric reordering), nested by the loop order
//                (setting 1: 1 partition major, otherwise line major)
//   reorder3dE   the same in 3D, keeping only entries inside the ellipse of the k-space extent
//                when the protocol scans elliptically, or when the sequence set the elliptical
//                scanning scheme 3 (scheme 2: the whole rectangle); the reference box stays whole;
//                line major
// Both return false with the status 0xEE14000D when the protocol cannot be reordered.
#include "reorder/ReorderInfo.h"

class ReorderInfoKESP : public ReorderInfo {
public:
  ReorderInfoKESP(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes)
      : ReorderInfo(lMaxNoOfReorderIndices, lMaxNoOfEchoes) {}

  virtual bool reorderKESP(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool reorder3dE(MrProt* pMrProt, SeqLim* pSeqLim);

  // Scanning scheme of reorder3dE: 2 rectangular, 3 elliptical, 0 (default) the protocol's
  // elliptical-scanning switch. The elliptical-shape code and four scheme switches are stored.
  void setScanningScheme(long l) { m_lScanningScheme = l; }
  long getScanningScheme() const { return m_lScanningScheme; }
  void setEllipticalShape(long l) { m_lEllipticalShape = l; }
  long getEllipticalShape() const { return m_lEllipticalShape; }
  // Index 0..3; another index is ignored / reads 0.
  void setSchemeSwitch(int i, long l) {
    if (i >= 0 && i < 4) m_alSchemeSwitch[i] = l;
  }
  long getSchemeSwitch(int i) const { return i >= 0 && i < 4 ? m_alSchemeSwitch[i] : 0; }

private:
  long m_lScanningScheme = 0;
  long m_lEllipticalShape = 0;
  long m_alSchemeSwitch[4] = {};
};
