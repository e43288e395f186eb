#include "reorder/ReorderInfoAdvMRA.h"

bool ReorderInfoAdvMRA::reorder3dE(MrProt* pMrProt, SeqLim* pSeqLim) {
  const long lOrder = getSetting(2);
  setSetting(2, 2); // centric
  const bool bOk = ReorderInfoKESP::reorder3dE(pMrProt, pSeqLim);
  setSetting(2, lOrder);
  return bOk;
}

long ReorderInfoAdvMRA::reorder3dE_Part2(MrProt*, SeqLim*, SeqExpo*) { return 1; }
