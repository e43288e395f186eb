#pragma once
// marlo's protocol-card handlers (host build only): the conflict-description helpers, the
// needed-time tests and the TR search behind the generic solvers, the generic solvers, the
// transmitter-amplitude value and tool tip, the "hyperecho" switch and the "angle_array" elements.
//
// Conflict description: the confirmation list of uilink/UICHelpers.h (entry 0 the changed
// parameter, up to four further entries of 20 words, marker 10 when another entry follows).
// Times in the protocol are us, on the card ms; flip angles degrees.
#ifndef SEQ_REALTIME
#include "uilink/MrLimit.h"
#include "uilink/MrUILink.h"
#include "uilink/UICHelpers.h"

#include <cstdint>
#include <vector>

class MrProt;
class SeqLim;
class SeqExpo;
class Sequence;

namespace marlo_ui {

// ---- conflict description and limit intervals -------------------------------------------------
constexpr int kMaxFurtherEntries = 4;
constexpr intptr_t kMarkerNext = 10;

// Decimal value form: pWords[0] the tag (127, or 399 for a negative value), then integer part,
// separator ('.' or ' ' without decimals), decimals and the decimal digits. The value is printed
// with lDecimals decimals (0..9) into a 16-character buffer; when it does not fit, fewer decimals
// are printed. Returns the tag; 0 (words 0-4 zero) for a value that is not finite or whose integer
// part exceeds 2^31 - 1.
intptr_t fFormatLimitValue(intptr_t* pWords, double dValue, long lDecimals);

// One further entry: label id and arguments, old and new value words, unit id and arguments.
struct ConflictEntry {
  intptr_t label[4] = {};
  intptr_t oldValue[6] = {};
  intptr_t newValue[6] = {};
  intptr_t unit[3] = {1, 0, 0};
};
// Appends an entry after the last filled further entry (walking while the marker is 10); the first
// further entry is taken to be filled. lBound: the last further entry that may be written (1..4).
// Returns false (the list unchanged) when the list is null or full.
bool appendConflictEntry(intptr_t* pList, const ConflictEntry& rEntry, int iBound = kMaxFurtherEntries);
// Writes rEntry as further entry k (1..4) with the given marker.
void writeConflictEntry(intptr_t* pList, int k, const ConflictEntry& rEntry, intptr_t marker);
// A solver's result counts as 0 when a list is given and its first further entry is empty.
unsigned changeListCheck(unsigned uResult, const intptr_t* pList);

// ---- needed-time tests (framework check-callback form) ----------------------------------------
// The TE test runs the needed TEs through the sequence's TE grid; it is installed once the grid
// exists (setTENeededTest). Until then the solvers run without a TE test.
void setTENeededTest(UICCheckFunction pfTE);
UICCheckFunction teNeededTest();
int _getTINeeded(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo, Sequence* pSeq, long* plOut);
int fGetTRNeeded(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo, Sequence* pSeq, long* plOut);

// ---- TR search and generic solvers -------------------------------------------------------------
// The last resort of the generic solvers: TR at the longest value the previous protocol's
// physiology allows, then the shortest TR between the old and that one that prepares (on the TR
// increment); 129 with TR[0] set, 0 (TR unchanged) when none exists.
unsigned _solveByTRSearch(MrUILinkBase* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                          long lIndex);
unsigned _solveLongParamConflict(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pPrevProt, long lIndex);
unsigned _solveDoubleParamConflict(MrUILinkLimited<double>* pLink, intptr_t* pList, const void* pAddMem,
                                   const MrProt* pPrevProt, long lIndex);
unsigned _solveBoolParamConflict(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pPrevProt, long lIndex);
unsigned _solveSelectionConflict(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pPrevProt, long lIndex);

// ---- try template -----------------------------------------------------------------------------
// The first part of the preparation (enough for the echo spacing) and the reordering with the
// TE handling, which the try template runs on a copy of the candidate. Until the preparation
// installs them the template refuses every value.
using EchoSpacingStep = bool (*)(MrProt*, SeqLim*, SeqExpo*);
using ReorderTEStep = uint32_t (*)(MrProt*, SeqLim*);
void setTryTemplateSteps(EchoSpacingStep pfEchoSpacing, ReorderTEStep pfReorderTE);
// Accepts the link's protocol when the previous try handler (or, without one, a binary-search
// preparation) does and every contrast's TE stays on its echo; a TE that moves to another echo sets
// bNeedOtherTETITR and refuses. An echo spacing of 0 or a failing step refuses.
template <class L>
bool _try_template(L* pLink, const void* pAddMem, const MrProt* pRefProt, long lIndex,
                   typename L::TryHandler pfPrevTry);

// ---- transmitter amplitude ---------------------------------------------------------------------
// The amplitude (V, three decimals) of the RF pulse named by the label's second argument, from a
// preparation of a copy of the link's protocol with the minimum-angle override and the RF amplifier
// overstrain allowed; 0.0 when the label is not 549, the name is missing, the preparation fails or
// the pulse is not listed.
double _TXAmplitudeGetValue(MrUILinkLimited<double>* pLink, long lIndex);
// Reference amplitude, largest voltage and flip angles of the pulses, for a preparation with the
// override (column A) and for the protocol as it stands (column B); text id 2 with pArgs[0] the
// module text (overwritten by the next call).
unsigned _TXAmplitudeGetToolTipId(MrUILinkArray* pLink, intptr_t* pArgs, long lIndex);
// The actual flip angles of the excitation and the two refocusing pulses listed in the protocol.
void fGetRFPulseFlipAngles(const MrProt* pProt, double adAngles[3]);

// ---- "hyperecho" -------------------------------------------------------------------------------
unsigned _hyperechoGetLabelId(MrUILinkSelection<bool>* pLink, intptr_t* pArgs, long lIndex);
bool _hyperechoGetOptions(MrUILinkSelection<bool>* pLink, std::vector<unsigned>& rOptions, unsigned long& rVerify,
                          long lIndex);
bool _hyperechoTry(MrUILinkSelection<bool>* pLink, const void* pAddMem, const MrProt* pRefProt, long lIndex);
bool _hyperechoIsAvailable(MrUILinkSelection<bool>* pLink, long lIndex);
bool _hyperechoGetValue(MrUILinkSelection<bool>* pLink, long lIndex);
bool _hyperechoSetValue(MrUILinkSelection<bool>* pLink, bool bValue, long lIndex);
unsigned _hyperechoSolve(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem,
                         const MrProt* pPrevProt, long lIndex);
unsigned _solveFlipAngleConflict(MrUILinkLimited<double>* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pPrevProt, long lIndex);

// ---- "angle_array" -----------------------------------------------------------------------------
long _angleArraySize(MrUILinkArray* pLink, long lIndex);
bool _angleArrayIsAvailable(MrUILinkLimited<double>* pLink, long lIndex);
unsigned _angleArrayGetLabelId(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long lIndex);
double _angleArrayGetValue(MrUILinkLimited<double>* pLink, long lIndex);
double _angleArraySetValue(MrUILinkLimited<double>* pLink, double dValue, long lIndex);
bool _angleArrayGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                          unsigned long& rMode, long lIndex);
// The saved previous get-limits handler of the elements, with search mode 1.
bool _refocAngleGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                          unsigned long& rMode, long lIndex);
void setRefocAngleGetLimitsPredecessor(MrUILinkLimited<double>::GetLimitsHandler pfPrev);

} // namespace marlo_ui

#endif // SEQ_REALTIME
