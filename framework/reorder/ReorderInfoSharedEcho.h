#pragma once
// ReorderInfoSharedEcho: the shared-echo (view-sharing) reordering of a segmented cine kernel.
// reorderShEcho() builds, for each line group of `request length` lines, H = 2 x b heart-phase
// steps; the lines of the overlap between neighbouring steps carry the post-shared flag.
#include "reorder/ReorderInfo.h"

class ReorderInfoSharedEcho : public ReorderInfo {
public:
  ReorderInfoSharedEcho(long lA, long lB, long lMaxNoOfReorderIndices, long lMaxNoOfEchoes);
  ~ReorderInfoSharedEcho() override;
  ReorderInfoSharedEcho(const ReorderInfoSharedEcho&) = default;
  ReorderInfoSharedEcho& operator=(const ReorderInfoSharedEcho&) = default;

  // Request length a and heart-phase step count H = 2 x b.
  void setCounts(long lRequestLength, long lHalfSteps);
  long getRequestLength() const { return m_lRequestLength; }
  long getHeartPhaseSteps() const { return 2 * m_lHalfSteps; }

  bool reorderShEcho(MrProt* pMrProt, SeqLim* pSeqLim);

  // Current index (the per-index queries read entry current + i).
  void setCurrentIndex(long l) { setReorderIndexOffset(l); }
  long getCurrentIndex() const { return getReorderIndexOffset(); }
  long getSharedLinesToMeasure() const { return m_lSharedLinesToMeasure; }

protected:
  long m_lInitA = 0;
  long m_lInitB = 0;
  long m_lRequestLength = 0;
  long m_lHalfSteps = 0;
  long m_lSharedLinesToMeasure = 0;
};
