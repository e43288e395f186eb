/*
 * Sets up the linear table of a segmented kernel from the protocol's extent and segment count, and
 * returns the gating state to its starting values.
 */
#include "reorder/ReorderInfoCv.h"

#include "protocol/MrProt.h"

// A negative bound becomes 0x20000 entries; zero is passed on as given.
ReorderInfoCv::ReorderInfoCv(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes)
    : ReorderInfo(lMaxNoOfReorderIndices < 0 ? 0x20000 : lMaxNoOfReorderIndices, lMaxNoOfEchoes) {}

ReorderInfoCv::~ReorderInfoCv() = default;

bool ReorderInfoCv::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  if (!prepareCalculation(pMrProt, pSeqLim)) return false;
  // Partition major, lines ascending: the entries of one loop line are `segments` neighbours.
  setSetting(1, 1);
  setSetting(2, 0);
  const long lSegments = static_cast<long>(pMrProt->fastImaging().segments());
  // A segment count below 1 still gives a step of 1.
  m_lLineStep = lSegments < 1 ? 1 : lSegments;
  return calculateTable(pMrProt, pSeqLim, false);
}

void ReorderInfoCv::resetRetroGating() {
  m_dRetroRRInterval = -1.0;
  m_dRetroPhaseWidth = -1.0;
  m_lRetroPhaseCounter = 0;
  m_lRetroBeatCounter = 0;
  m_bRetroFirstBeat = true;
  m_bRetroAcquire = true;
}
