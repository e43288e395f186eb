#pragma once
// Parallel-imaging module Tamrix, class form: the base of the sequences that are one class. It
// carries the record of saved card handlers and the reference-line search as a virtual operation;
// the sequence provides the reorder initialisation (slot 8).
#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"
#include "seqif/SeqIF.h"

class SeqIF_UIHandlersPAT : public SeqIF {
public:
  SeqIF_UIHandlersPAT();
  ~SeqIF_UIHandlersPAT() override;

  // Slot 8: configures the sequence's reordering for the protocol, so that a following
  // prepareCalculation answers for the protocol's current reference lines.
  virtual bool PATInitializeReorderMethod(MrProt* pMrProt, SeqLim* pSeqLim) = 0;
  // Slot 9: the reference-line search (true when the reference lines are acceptable, possibly
  // after changing them; a failed search leaves them unchanged). Both builds search alike.
  virtual bool fPATCheckAndUpdateReferenceLineNumber(MrProt* pMrProt, SeqLim* pSeqLim,
                                                     ReorderInfo* pRI, long lMinRefLines);

  UIHandlersPAT* getUIHandlersPAT() { return &m_UIHandlersPAT; }
  void* getGenericUIPointer() const { return m_pGenericUIPointer; }
  // Stores a new generic UI pointer and returns the previous one.
  void* setGenericUIPointer(void* p) {
    void* pPrevious = m_pGenericUIPointer;
    m_pGenericUIPointer = p;
    return pPrevious;
  }

protected:
  UIHandlersPAT m_UIHandlersPAT;
  void* m_pGenericUIPointer = nullptr;
};

#ifndef SEQ_REALTIME
// Puts the parallel-imaging handlers in front of the card handlers (lSegmentParameter 4: "turbo",
// 8: "segments"); the handlers find their record through the link's sequence, which must derive
// from SeqIF_UIHandlersPAT. pHandlers is the sequence's record (null: myUIHandlersPAT);
// lMinRefLines negative means 24. False (traced) with a pInitializeReorderMethod or without pRI.
bool fPATRegisterUILinkHandlersForSegmentedSequences(SeqLim* pSeqLim, ReorderInfo* pRI,
                                                     long lSegmentParameter, long lMinRefLines,
                                                     UIHandlersPAT* pHandlers,
                                                     bool (*pInitializeReorderMethod)(MrProt*, SeqLim*));
#endif
