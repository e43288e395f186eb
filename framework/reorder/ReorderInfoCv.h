#pragma once
// ReorderInfoCv: the linear reordering of a segmented gradient-echo kernel. prep() builds the
// table over the protocol's k-space extent (lines ascending, partitions as the loop order says);
// a kernel request of `segments` entries reads entries base index + s (s = 0 .. segments - 1),
// the base index being set by the kernel from the loop's line and partition counters.
//
// Values the kernel reads by name: reorder method (2 3D, 3 2D, 4 2D with retrospective gating),
// base index, line step (entries per loop line: the protocol's segments), acceleration factor,
// reference-line switch (integrated reference lines), number of reference lines, highest line,
// partition count, and the retrospective-gating state that the method-4 set-up resets.
#include "reorder/ReorderInfo.h"

class SeqExpo;

class ReorderInfoCv : public ReorderInfo {
public:
  ReorderInfoCv(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes);
  ~ReorderInfoCv() override;
  ReorderInfoCv(const ReorderInfoCv&) = default;
  ReorderInfoCv& operator=(const ReorderInfoCv&) = default;

  // Builds the table; false (the reordering's status set) when the protocol has none.
  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);

  void setReorderMethod(long l) { m_lReorderMethod = l; }
  long getReorderMethod() const { return m_lReorderMethod; }
  // Current base index: the per-index queries read entry base + i.
  void setCurrentBaseIndex(long l) { setReorderIndexOffset(l); }
  long getCurrentBaseIndex() const { return getReorderIndexOffset(); }
  long getLineStep() const { return m_lLineStep; }
  long getAccelerationFactor() const { return m_lAccelPE; }
  bool isRefLinesSwitchOn() const { return m_bRefBandPE && m_bPATActive; }
  long getNoOfRefLines() const { return m_lNoOfPATRefLines; }
  long getHighestLine() const { return m_lHighestLinNo; }
  long getPartitionCount() const { return m_lPartitionsToMeasure; }
  // Check mode of the kernel's enableCheckMode/disableCheckMode.
  void setCheckModeFlag(long l) { setCheckMode(l != 0, getCheckValue(), isCheckSkip()); }

  // Retrospective-gating state (method 4).
  void resetRetroGating();
  double m_dRetroRRInterval = -1.0;
  double m_dRetroPhaseWidth = -1.0;
  long m_lRetroPhaseCounter = 0;
  long m_lRetroBeatCounter = 0;
  bool m_bRetroFirstBeat = true;
  bool m_bRetroAcquire = true;

protected:
  long m_lReorderMethod = 0;
  long m_lLineStep = 1;
};
