/*
 * Connects the shared Tamrix reference-line search and card handlers to sequences written as one
 * class. Plain functions turn an untyped self pointer back into the class and make the virtual
 * call, so the shared code can work through function pointers. On the host, registration fills a
 * handler record and installs the handler table; a handler later reaches its sequence, and with it
 * the record, through its link.
 */
#include "RuDaviduz/MrImaging/seq/a_sarvik/Tamrix.h"

#include "RuDaviduz/MrImaging/seq/common/TamrixRefLines.h"

#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/common/TamrixHandlers.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"
#endif

SeqIF_UIHandlersPAT::SeqIF_UIHandlersPAT() = default;
SeqIF_UIHandlersPAT::~SeqIF_UIHandlersPAT() = default;

namespace {

// pSelf must have been stored as a SeqIF_UIHandlersPAT pointer, as both users here do; the cast
// from void* cannot adjust a pointer to another class.
bool initReorder(void* pSelf, MrProt* pMrProt, SeqLim* pSeqLim) {
  return static_cast<SeqIF_UIHandlersPAT*>(pSelf)->PATInitializeReorderMethod(pMrProt, pSeqLim);
}

} // namespace

// Both builds search alike, so the real-time object takes the protocol the host prepares in every
// context.
bool SeqIF_UIHandlersPAT::fPATCheckAndUpdateReferenceLineNumber(MrProt* pMrProt, SeqLim* pSeqLim,
                                                                ReorderInfo* pRI, long lMinRefLines) {
  return Tamrix::searchReferenceLines(pMrProt, pSeqLim, pRI, lMinRefLines, initReorder, this);
}

#ifndef SEQ_REALTIME

namespace {

// Calls the virtual operation, so a sequence that overrides the search is also obeyed by the card
// handlers.
bool searchRefLines(void* pSelf, MrProt* pMrProt, SeqLim* pSeqLim, ReorderInfo* pRI, long lMinRefLines) {
  return static_cast<SeqIF_UIHandlersPAT*>(pSelf)->fPATCheckAndUpdateReferenceLineNumber(
      pMrProt, pSeqLim, pRI, lMinRefLines);
}

// The handlers work on the record of the link's sequence object; a link without such a sequence
// finds no record and its handlers act as the framework's defaults.
Tamrix::PATScope sequenceScope(MrUILinkBase* pLink) {
  Tamrix::PATScope s;
  Sequence* pSequence = pLink != nullptr ? pLink->sequence() : nullptr;
  auto* pSeq = pSequence != nullptr ? dynamic_cast<SeqIF_UIHandlersPAT*>(pSequence->getSeq()) : nullptr;
  if (pSeq == nullptr) return s;
  s.pRecord = pSeq->getUIHandlersPAT();
  s.pfnSearch = searchRefLines;
  s.pfnInitReorder = initReorder;
  s.pSelf = pSeq;
  return s;
}

} // namespace

bool fPATRegisterUILinkHandlersForSegmentedSequences(SeqLim* pSeqLim, ReorderInfo* pRI,
                                                     long lSegmentParameter, long lMinRefLines,
                                                     UIHandlersPAT* pHandlers,
                                                     bool (*pInitializeReorderMethod)(MrProt*, SeqLim*)) {
  static const char* const kFunction = "fPATRegisterUILinkHandlersForSegmentedSequences";
  UIHandlersPAT& r = pHandlers != nullptr ? *pHandlers : myUIHandlersPAT;
  // Only a negative value selects the default; zero is kept as given.
  r.lMinRefLines = lMinRefLines < 0 ? Tamrix::kDefaultMinRefLines : lMinRefLines;
  r.pInitializeReorderMethod = pInitializeReorderMethod;
  if (pInitializeReorderMethod != nullptr) {
    SEQ_TRACE_ERROR("%s: %s", kFunction,
                    "function pointer pInitializeReorderMethod set. Class based sequences do not use this mechanism.");
    return false;
  }
  if (pRI == nullptr) {
    SEQ_TRACE_ERROR("%s: %s", kFunction, "pRI is NULL");
    return false;
  }
  // Reached only after both refusals, so a rejected call installs no handlers.
  r.pRI = pRI;
  Tamrix::registerHandlers(pSeqLim, r, lSegmentParameter, Tamrix::Handlers<sequenceScope>::table());
  return true;
}

#endif
