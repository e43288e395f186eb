/*
 * Runs the base preparation and then the table build, and stores the PAT line count only when both
 * succeed, so a failed call leaves the earlier count in place.
 */
#include "reorder/ReorderInfoSharedEcho.h"

// A negative index limit selects a capacity of 0x20000.
ReorderInfoSharedEcho::ReorderInfoSharedEcho(long lA, long lB, long lMaxNoOfReorderIndices,
                                             long lMaxNoOfEchoes)
    : ReorderInfo(lMaxNoOfReorderIndices < 0 ? 0x20000 : lMaxNoOfReorderIndices, lMaxNoOfEchoes),
      m_lInitA(lA),
      m_lInitB(lB) {}

ReorderInfoSharedEcho::~ReorderInfoSharedEcho() = default;

void ReorderInfoSharedEcho::setCounts(long lRequestLength, long lHalfSteps) {
  m_lRequestLength = lRequestLength;
  m_lHalfSteps = lHalfSteps;
}

bool ReorderInfoSharedEcho::reorderShEcho(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (!prepareCalculation(pMrProt, pSeqLim)) return false;
  if (!calculateTable(pMrProt, pSeqLim, false)) return false;
  m_lSharedLinesToMeasure = getPATLinesToMeasure();
  return true;
}
