#pragma once
// ReorderInfoKESP: the reordering of the gradient-echo sequences.
//   reorderKESP  the rectangular table (lines x partitions kept by partial Fourier, the
//                acceleration lattice and the integrated reference band), in the order of
//                setting 2 (or the protocol's centric reordering), nested by the loop order
//                (setting 1: 1 partition major, otherwise line major)
//   reorder3dE   the same in 3D, keeping only entries inside the ellipse of the k-space extent
//                when the protocol scans elliptically (the reference box stays whole); line major
// Both return false with the status 0xEE14000D when the protocol cannot be reordered.
#include "reorder/ReorderInfo.h"

class ReorderInfoKESP : public ReorderInfo {
public:
  ReorderInfoKESP(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes)
      : ReorderInfo(lMaxNoOfReorderIndices, lMaxNoOfEchoes) {}

  virtual bool reorderKESP(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool reorder3dE(MrProt* pMrProt, SeqLim* pSeqLim);
};
