/*
 * Looks for a reference-line count by trial: each candidate is written into the protocol and the
 * reordering is asked to prepare with it, so the count that passes is already in place on return.
 * Candidates move in steps of one, and a later pass runs only when the earlier ones found nothing.
 */
#include "RuDaviduz/MrImaging/seq/common/TamrixRefLines.h"

#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfo.h"

#include <algorithm>

namespace Tamrix {

bool searchReferenceLines(MrProt* pMrProt, SeqLim* pSeqLim, ReorderInfo* pRI, long lMinRefLines,
                          InitReorderFn pfnInitReorder, void* pSelf) {
  auto& pat = pMrProt->PAT();
  const long lEntry = pat.RefLinesPE();
  long c = lEntry;
  if (lMinRefLines < 0) lMinRefLines = kDefaultMinRefLines;

  if (static_cast<long>(pat.PATMode()) == 1) {
    if (pat.RefLinesPE() != 0) pat.RefLinesPE(0);
    return true;
  }
  if (pRI == nullptr) return false;
  if (pfnInitReorder != nullptr) pfnInitReorder(pSelf, pMrProt, pSeqLim);

  auto accepted = [&] { return pRI->prepareCalculation(pMrProt, pSeqLim); };
  auto failed = [&] {
    pat.RefLinesPE(lEntry);
    return false;
  };
  if (static_cast<long>(pMrProt->kSpace().trajectory()) == 8) return accepted();

  const long a = pat.AccelFactPE();
  if (a < 1) return failed(); // no lattice to search on
  if (static_cast<long>(pat.RefScanMode()) == 16) {
    // Prepares the reordering before its centre and line numbers are read; the verdict itself is
    // ignored here.
    accepted();
    const long lCentre = pRI->getKSCenterLin();
    const long lTop = pRI->getLinesToMeasure() - 1;
    const long lLow = pRI->getMinPATLinNo();
    // With a = 2, centre 128, top 255 and low 0 the three bounds are 254, 128 and 32, so 32 is
    // set.
    pat.RefLinesPE(std::min({2 * a * ((lTop - lCentre) / a) + 2, lCentre - lLow, 32L}));
  }
  const long m = 4 * a;
  if (c < m) {
    pat.RefLinesPE(m);
    c = m;
  }
  if (accepted()) return true;

  // Downward from the current value to the lower bound.
  long r = c;
  pat.RefLinesPE(r);
  bool bOk = accepted();
  while (!bOk) {
    pat.RefLinesPE(--r);
    if (r < lMinRefLines) break;
    bOk = accepted();
  }
  if (bOk && r != 0) return true;

  // Upward from the current value to the reordering's line count.
  r = c;
  pat.RefLinesPE(r);
  bOk = accepted();
  while (!bOk) {
    pat.RefLinesPE(++r);
    if (r > pRI->getLinesToMeasure()) break;
    bOk = accepted();
  }
  if (bOk && r != 0) return true;

  // From the lower bound down to the smallest usable count.
  r = lMinRefLines;
  pat.RefLinesPE(r);
  bOk = accepted();
  while (!bOk) {
    pat.RefLinesPE(--r);
    // With a = 7, m is 28, so a lower bound of 24 is tried once and 23 ends the search.
    if (r < m) return failed();
    bOk = accepted();
  }
  return r != 0 ? true : failed();
}

} // namespace Tamrix
