#pragma once
// The reference-line search shared by both forms of the parallel-imaging handlers: it finds a
// number of reference lines (RefLinesPE) that the sequence's reordering accepts.
class MrProt;
class SeqLim;
class ReorderInfo;

namespace Tamrix {

// The form's reorder initialisation: configures the reordering for the current protocol before
// the search asks it (the class form calls its sequence's hook, the file-static form the record's
// function pointer). pSelf is passed through.
using InitReorderFn = bool (*)(void* pSelf, MrProt* pMrProt, SeqLim* pSeqLim);

// True when the protocol's reference lines are acceptable, possibly after changing them.
// Parallel imaging off: the reference lines become 0 (true). Otherwise the search tries the
// current value (at least 4 x AccelFactPE), then downward to lMinRefLines (24 when negative),
// upward to the reordering's line count, and from lMinRefLines down to 4 x AccelFactPE.
// A failed search leaves the reference lines as they were on entry.
bool searchReferenceLines(MrProt* pMrProt, SeqLim* pSeqLim, ReorderInfo* pRI, long lMinRefLines,
                          InitReorderFn pfnInitReorder, void* pSelf);

} // namespace Tamrix
