#pragma once
#ifdef SEQ_REALTIME
#error "protocol-card links exist only in the host build"
#endif
// Conflict solvers and limit helpers that protocol-card handlers fall back to.
//
// Confirmation list: 100 pointer-size words, entry 0 in words 0-19 (the parameter the operator
// changed) and up to four further entries of 20 words (the changes a solver made). Per entry:
//   0 label id, 1-3 label arguments; 4-9 old value; 10-15 new value; 16 unit/kind id (1 none);
//   17-18 its arguments; 19 marker (10 another entry follows, 0 last).
// A value is a text id (selections; 392/391 for on/off), or 121 and the integer, or 127 (>= 0) /
// 399 (negative) with the absolute integer part, the separator ('.', or ' ' without decimals), the
// number of decimals and the decimals as an integer.
//
// Solvers answer 129 when the link's protocol holds a solution and 0 when not (the protocol is then
// as before the call). They try values of the changed parameter nearest the operator's value first
// (the value itself first): per candidate the protocol is tried (MrUILinkBase::tryProt, or the given
// try handler); when that fails, the check callbacks are asked for the times the candidate needs
// (TE per contrast, TI, TR, each in us; 1 = needed values written to the output) and, when they
// change the protocol, it is tried again with them. Times a candidate needed are undone before the
// next one. With a list a solution writes entry 0 and the TE/TI/TR changes.
#include "uilink/Forbidden.h"
#include "uilink/MrUILink.h"

#include <cstdint>
#include <vector>

class SeqExpo;

// Check callback: (protocol, limits, export record, sequence, output in us) -> 1 needed values
// written, 0 none.
using UICCheckFunction = int (*)(MrProt*, SeqLim*, SeqExpo*, Sequence*, long*);
// Needed TI and TR (us) of a prepared protocol; false when the wanted ones do not fit.
using UICNeededTimesFunction = bool (*)(MrProt*, SeqLim*, SeqExpo*, long* plNeededTI, long* plNeededTR);

namespace mrfw::ui {
constexpr unsigned kSolved = 129;
constexpr int kListWords = 100;
constexpr int kEntryWords = 20;
constexpr int kMaxEntries = 5;
// Word k of entry e of a confirmation list.
inline intptr_t* confEntry(intptr_t* pList, int e) { return pList + e * kEntryWords; }
// Appends an entry after entry lAfter (setting its marker to 10); the new entry is zeroed, marked
// last, and returned; null when the list is full or null.
intptr_t* appendConfEntry(intptr_t* pList, long lAfter);
// Candidates nearest v first (v itself first when allowed), at most n.
std::vector<double> nearestCandidates(const std::vector<MrLimit<double>>& limits, double v, std::size_t n);
// Fits a value into limit records: mode 0x1 the nearest at or above, 0x2 at or below, neither
// the nearest; false for an empty list.
bool fitIntoLimits(double& rValue, const std::vector<MrLimit<double>>& limits, unsigned long ulMode);
} // namespace mrfw::ui

// Tries the link's protocol as it stands (without candidates), with the callbacks' needed times;
// lEntries further entries are already in the list (an empty entry 0 is filled here).
unsigned fUICStandardSolveHandler(MrUILinkBase* pLink, intptr_t* pList, const MrProt* pPrevProt,
                                  UICCheckFunction pTE, UICCheckFunction pTI, UICCheckFunction pTR, long lEntries,
                                  const void* pReserved);

unsigned fUICSolveBoolParamConflict(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem,
                                    const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE,
                                    UICCheckFunction pTI, UICCheckFunction pTR);
unsigned fUICSolveSelectionConflict(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                                    const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE,
                                    UICCheckFunction pTI, UICCheckFunction pTR, long lMode = 0);
unsigned fUICSolveLongParamConflict(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                                    const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE,
                                    UICCheckFunction pTI, UICCheckFunction pTR);
unsigned fUICSolveDoubleParamConflict(MrUILinkLimited<double>* pLink, intptr_t* pList, const void* pAddMem,
                                      const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE,
                                      UICCheckFunction pTI, UICCheckFunction pTR);
unsigned fUICSolveSegmentsConflict(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                                   const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE, UICCheckFunction pTI,
                                   UICCheckFunction pTR);
// First the previous solve handler (its non-zero answer is returned), then the long solver, trying
// with the previous try handler when one is given.
unsigned fUICSolveBaseResolutionConflict(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                                         const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE,
                                         UICCheckFunction pTI, UICCheckFunction pTR,
                                         MrUILinkLimited<long>::SolveHandler pPrevSolve,
                                         MrUILinkLimited<long>::TryHandler pPrevTry);
unsigned fUICInversionConflict(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                               const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE, UICCheckFunction pTI,
                               UICCheckFunction pTR);
unsigned fUICDarkBloodConflict(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem,
                               const MrProt* pPrevProt, long lIndex, UICCheckFunction pTE, UICCheckFunction pTI,
                               UICCheckFunction pTR);

// Fits rValue into the limits of the tag's link (searched from pLink; element lIndex, 0 when
// negative) and sets it, through pSetter when given, else through the link's value(). Mode bits:
// 0x1 at or above, 0x2 at or below, neither the nearest; 0x4 is accepted and ignored (5 = at or
// above, 6 = at or below). rValue becomes the value set, which is also returned. Without the link,
// when it is not available or has no limits, nothing is set and rValue is returned unchanged.
double fUICSetWithinLimits(MrUILinkBase* pLink, double& rValue, const char* pTag, unsigned long ulMode, long lIndex,
                           MrUILinkLimited<double>::SetValueHandler pSetter = nullptr);
long fUICSetWithinLimits(MrUILinkBase* pLink, long& rValue, const char* pTag, unsigned long ulMode, long lIndex,
                         MrUILinkLimited<long>::SetValueHandler pSetter = nullptr);

// The previous TR limits without the forbidden TR intervals (open intervals in ms); false when
// the previous handler is missing or gives nothing, or nothing is left.
bool fUICGetRestrictedTRLimits(MrUILinkLimited<double>::GetLimitsHandler pPrev, MrUILinkLimited<double>* pLink,
                               std::vector<MrLimit<double>>& rList, unsigned long& rVerify, long lIndex,
                               Forbidden& rForbidden);
// The previous TI limits, raised to the TI the protocol needs (pNeeded after a binary-search
// preparation of a copy at the lowest TI of the previous limits) when it reports one.
bool fUICGetTILimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rVerify,
                     long lIndex, MrUILinkLimited<double>::GetLimitsHandler pPrev, UICNeededTimesFunction pNeeded);
// Appends to the list, after entry lEntries, one entry per TE (contrast), TI and TR that differs
// between pPrevProt and the link's protocol (ms, two decimals); returns the number appended.
long fUICFormatTETRTIChanges(MrUILinkBase* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                             long lEntries, long lIndex);
