/*
 * Picks the table shape and nesting, then leaves the building to calculateTable, whose last
 * argument asks for the elliptical cut.
 */
#include "reorder/ReorderInfoKESP.h"

#include "protocol/MrProt.h"

bool ReorderInfoKESP::reorderKESP(MrProt* pMrProt, SeqLim* pSeqLim) {
  return calculateTable(pMrProt, pSeqLim, false);
}

bool ReorderInfoKESP::reorder3dE(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (pMrProt == nullptr) return calculateTable(pMrProt, pSeqLim, false);
  const long lLoopOrder = getSetting(1);
  setSetting(1, 2); // line major
  const bool bElliptical = m_lScanningScheme == 3   ? true
                           : m_lScanningScheme == 2 ? false
                                                    : static_cast<long>(pMrProt->kSpace().ellipticalScanning()) != 0;
  const bool bOk = calculateTable(pMrProt, pSeqLim, bElliptical);
  // Restored even when the build failed, so a later reorderKESP nests as configured.
  setSetting(1, lLoopOrder);
  return bOk;
}
