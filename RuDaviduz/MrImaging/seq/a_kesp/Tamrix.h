#pragma once
// Parallel-imaging module Tamrix, file-static form: for the sequences made of C entry points over
// module-level objects. The handlers keep everything in myUIHandlersPAT; the sequence's reorder
// initialisation is reached through the record's function pointer.
#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"

// Finds a number of reference lines that the reordering accepts (changing RefLinesPE); true when
// the protocol's reference lines are acceptable. A failed search leaves them unchanged.
// Real-time build: false without doing anything.
bool fPATCheckAndUpdateReferenceLineNumber(MrProt* pMrProt, SeqLim* pSeqLim, ReorderInfo* pRI,
                                           long lMinRefLines);

#ifndef SEQ_REALTIME
// Puts the parallel-imaging handlers in front of the card handlers (lSegmentParameter 4: "turbo",
// 8: "segments"). pHandlers null fills myUIHandlersPAT; lMinRefLines negative means 24;
// pInitializeReorderMethod is stored and called before each search. False (traced) without pRI.
bool fPATRegisterUILinkHandlersForSegmentedSequences(SeqLim* pSeqLim, ReorderInfo* pRI,
                                                     long lSegmentParameter, long lMinRefLines,
                                                     UIHandlersPAT* pHandlers,
                                                     bool (*pInitializeReorderMethod)(MrProt*, SeqLim*));
#endif
