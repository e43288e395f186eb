#pragma once
// sarvik's protocol-card handlers (host build only), registered by Quendo_UI::registerUI and
// InitUI (a_sarvik_UI.h). Card units: TE and TR in ms (the protocol keeps us).
//
// Set-value handlers let their predecessor store the value and then keep the timing consistent:
// with minimum TE every echo goes to its new minimum and TR rises where needed; with quick fat
// saturation or SPIR the reordering follows the fat saturation's flip angle; with a fat
// saturation the lines per shot follow the lines per saturation of the last preparation.
// Solve handlers answer 129 when the framework accepted the changed protocol and 0 without a
// solution; they describe their changes in the confirmation list (20 words per entry).
#ifdef SEQ_REALTIME
#error "protocol-card handlers exist only in the host build"
#endif
#include "uilink/MrLimit.h"
#include "uilink/MrUILink.h"

#include <cstdint>
#include <vector>

class MrProt;
class SeqExpo;
class SeqLim;
class Sequence;
class Quendo;
class Quendo_UI;
class UIHandlers;

namespace sarvik_ui {

using LongLink = MrUILinkLimited<long>;
using DoubleLink = MrUILinkLimited<double>;
using BoolLink = MrUILinkSelection<bool>;
using SelLink = MrUILinkSelection<unsigned>;

// The sequence object behind a link and its card object (null when the link has no sarvik
// sequence behind it).
Quendo* getSeqFromLink(MrUILinkBase* pLink);
Quendo_UI* getUIFromLink(MrUILinkBase* pLink);

// A time in us as message words: below 10 s whole seconds and tenths (393); else seconds, minutes
// and hours (103 without hours, 104 below a day, 79 from a day on); 79 and no words for a negative
// value, one that is not a number or one above 2147483647 s.
unsigned formatDuration(intptr_t* pWords, double dTime_us);

// Entry 0 of a confirmation list for the link's parameter at lIndex: label (word 0), the value in
// pPrevProt (word 4), the current value (word 10) and the kind (word 16). Nothing with a null list.
void formatSelectionChange(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
void formatDoubleChange(DoubleLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
void formatLongChange(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);

// ---- set-value, availability, options and tool tips
// The follow-up of every set-value handler; pPrev stores the value (the value stands without it).
// Returns what the parameter took, 0 when the lines per shot could not follow the lines per
// saturation.
template <class L, class T>
T adaptAfterSetValue(L* pLink, T value, long lIndex, T (*pPrev)(L*, T, long), bool bNoTRRaise);
// Sets TE[lIndex] onto the TE limit grid anchored at its maximum, at or above dTE_ms and the
// minimum (the maximum for a request above it or a range below one step); the TE set, ms.
double fitTEToLimits(MrUILinkBase* pLink, double dTE_ms, long lIndex);

// "tr": the follow-up without raising TR.
double setTR(DoubleLink* pLink, double value, long lIndex);
// "contrasts": new contrasts take the dwell of the one before and a TE after it, TR rises to the
// minimum. The count is kept within the contrasts limit and the kernel's capacity.
long contrastsSetValue(LongLink* pLink, long value, long lIndex);

bool reorderIsAvailable(SelLink* pLink, long lIndex);
bool reduceMotionSensIsAvailable(BoolLink* pLink, long lIndex);
bool linesPerShotIsAvailable(LongLink* pLink, long lIndex);
// Offers only the reordering the follow-ups chose (the current one), mode word 4.
bool reorderGetOptions(SelLink* pLink, std::vector<unsigned>& rOptions, unsigned long& rMode, long lIndex);
// Cycle length and effective delay (ms) of a triggered single-shot protocol: 5084, else 0.
unsigned trigDelayToolTip(LongLink* pLink, intptr_t* pArgs, long lIndex);
// Start and end of each measurement (at most 10 records of 10 words): 46; 0 on an exception.
unsigned measDtToolTip(DoubleLink* pLink, intptr_t* pArgs, long lIndex);

// ---- limits
bool teGetLimits(DoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode, long lIndex);
bool trGetLimits(DoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode, long lIndex);
bool flipAngleGetLimits(DoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode, long lIndex);
bool linesPerShotGetLimits(LongLink* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rMode, long lIndex);
// One limit entry from S to E in steps of d (ms): a single value when the range is below one step;
// bClass2 for the ranges that need other parameters to move.
MrLimit<double> rangeEntry(double dS, double dE, double dD, bool bClass2);

// ---- conflict solvers
// Echo times the protocol needs, for the framework's solvers: 1 when they are known, else 0.
int getTEForSolve(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Sequence* pSeq, long* alTE);
template <class L>
unsigned solveTEModeConflict(L* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned matrixSolve(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned contrastsSolve(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned ipsSolve(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned bwSolve(DoubleLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned teSolve(DoubleLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned trSolve(DoubleLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned tomSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned fatSatSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned h2oSatSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned dimSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned dixonSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned esSolve(BoolLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned segmentsSolve(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
unsigned invSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);
// Built, registered nowhere: base resolution (the framework's solver with the handler kept at
// position 25) and Dixon against the readout mode.
unsigned baseResolutionSolve(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                             long lIndex);
unsigned dixonReadoutSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex);

} // namespace sarvik_ui
