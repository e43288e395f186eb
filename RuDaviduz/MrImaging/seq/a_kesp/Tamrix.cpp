/*
 * Connects the shared Tamrix parallel-imaging code to a sequence that keeps its state in
 * module-level objects. On the host, registration fills a UIHandlersPAT record and installs a
 * handler table whose scope supplies the record, the reference-line search and the reorder
 * initialisation. Those two callbacks ignore their context argument, since all they need is global
 * or passed in. The search itself is compiled for both builds and delegates to
 * Tamrix::searchReferenceLines.
 */
#include "RuDaviduz/MrImaging/seq/a_kesp/Tamrix.h"

#include "RuDaviduz/MrImaging/seq/common/TamrixRefLines.h"

#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/common/TamrixHandlers.h"
#include "trace/SeqTrace.h"

namespace {

bool initReorder(void*, MrProt* pMrProt, SeqLim* pSeqLim) {
  return PATInitializeReorderMethod(pMrProt, pSeqLim);
}

bool searchRefLines(void*, MrProt* pMrProt, SeqLim* pSeqLim, ReorderInfo* pRI, long lMinRefLines) {
  return fPATCheckAndUpdateReferenceLineNumber(pMrProt, pSeqLim, pRI, lMinRefLines);
}

// Every handler works on the module's record.
Tamrix::PATScope moduleScope(MrUILinkBase*) {
  Tamrix::PATScope s;
  s.pRecord = &myUIHandlersPAT;
  s.pfnSearch = searchRefLines;
  s.pfnInitReorder = initReorder;
  return s;
}

} // namespace

bool fPATRegisterUILinkHandlersForSegmentedSequences(SeqLim* pSeqLim, ReorderInfo* pRI,
                                                     long lSegmentParameter, long lMinRefLines,
                                                     UIHandlersPAT* pHandlers,
                                                     bool (*pInitializeReorderMethod)(MrProt*, SeqLim*)) {
  UIHandlersPAT& r = pHandlers != nullptr ? *pHandlers : myUIHandlersPAT;
  r.lMinRefLines = lMinRefLines < 0 ? Tamrix::kDefaultMinRefLines : lMinRefLines;
  r.pInitializeReorderMethod = pInitializeReorderMethod;
  // A null pRI is refused only after the line count and the reorder function have been stored; the
  // record's pRI keeps its earlier value and no handler is registered.
  if (pRI == nullptr) {
    SEQ_TRACE_ERROR("%s: %s", "fPATRegisterUILinkHandlersForSegmentedSequences", "pRI is NULL");
    return false;
  }
  r.pRI = pRI;
  Tamrix::registerHandlers(pSeqLim, r, lSegmentParameter, Tamrix::Handlers<moduleScope>::table());
  return true;
}

#endif

// Both builds search alike, so the real-time object takes the protocol the host prepares in every
// context.
bool fPATCheckAndUpdateReferenceLineNumber(MrProt* pMrProt, SeqLim* pSeqLim, ReorderInfo* pRI,
                                           long lMinRefLines) {
  return Tamrix::searchReferenceLines(
      pMrProt, pSeqLim, pRI, lMinRefLines,
      [](void*, MrProt* pProt, SeqLim* pLim) { return PATInitializeReorderMethod(pProt, pLim); },
      nullptr);
}
