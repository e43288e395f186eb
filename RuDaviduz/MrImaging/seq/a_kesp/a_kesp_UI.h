#pragma once
// kesp's protocol-card handlers (host build only; the real-time build has no protocol cards and
// this header declares nothing there).
//
// fKESPRegisterUIHandlers installs every handler on its card parameter and keeps the handler it
// replaces as the previous handler; our handlers call the previous one for what they do not handle
// themselves. A missing previous handler answers as the framework's default would (no limits,
// value unchanged, no solution). Registering again on the same limits keeps the first
// predecessors: a handler never becomes its own predecessor.
//
// Units: the TR and TE links work in ms (the protocol and the kernel in us); acquisition windows
// are ms.
#ifndef SEQ_REALTIME

#include "common/NLSStatus.h"
#include "uilink/MrLimit.h"
#include "uilink/MrUILink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MrProt;
class SeqLim;
class SeqExpo;
class Sequence;

// Installs the card handlers of kesp in their fixed order (called by fSEQInit after
// fStdImagingInitPost, before the continuous-table special card). Parameters the card lacks are
// skipped.
void fKESPRegisterUIHandlers(SeqLim* pSeqLim);

// Forgets the saved predecessor handlers, as after loading the plug-in.
void fKESPForgetUIHandlers();

// ---------------------------------------------------------------------------------------------
// Shared operations.

// Check callback of the conflict solvers: prepares the protocol for the binary search (without the
// kernel's negative-TE-fill check), writes the minimum TE of each contrast into alTEOut (raised to
// the protocol's TE where that is larger) and answers 1 when the TE minimum calculation succeeded
// or found only a negative TE fill, else 0.
int fTEMinSearchCallback(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Sequence* pSequence,
                         long* alTEOut);

// One interval from first value rFirst up to dUpper with increment rInc and class bit ulClass:
// nothing (false) when the increment is not positive or the upper bound is below the first value;
// a single value when the span is below one increment; else the equidistant values (count
// truncated), flagged single when that leaves one value.
template <class T> bool fMakeLimitInterval(MrLimit<T>& rLimit, T tFirst, T tUpper, T tInc, uint32_t ulClass);

// Moves rValue onto the allowed values of the tag's link (flags: 0x1 round up, 0x2 round down,
// neither nearest) and stores it, through pSetValue when given, else through the link; rValue then
// holds the value stored. False (value untouched) when the link is missing, unavailable or without
// limits; otherwise with 0x1 whether the value stored is at or above the wanted one, with 0x2
// whether it is at or below, else true.
template <class T>
bool fSetWithinLimits(MrUILinkBase* pLink, T& rValue, const char* pTag, unsigned long ulFlags, long lIndex,
                      typename MrUILinkLimited<T>::SetValueHandler pSetValue);

// Calls the previous set-value handler (when there is one), then, in capture-cycle mode, sets
// "segments" to the count that the scan window and TR allow. Returns the value as stored.
template <class L, class T>
T fSetValueAndAdaptSegments(L* pLink, T value, long lIndex, T (*pPrevious)(L*, T, long));

// Writes the confirmation-list value words of a number printed with lPrecision decimals: absolute
// integer part, separator ('.' or ' ' without decimals), precision, decimals. Returns 127 for a
// non-negative number, 399 for a negative one; a value too long for the 16-character print buffer
// is refused: nothing is written and 0 is returned.
unsigned fFormatUIValue(double dValue, long lPrecision, intptr_t* pWords);

// ---------------------------------------------------------------------------------------------
// Limit, value, availability and tool-tip handlers.
bool segmentsGetLimitsHandler(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rLimits,
                              unsigned long& rulVerify, long lIndex);
bool acqWin1GetLimitsHandler(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rLimits,
                             unsigned long& rulVerify, long lIndex);
bool acqWin1CaptureRRGetLimitsHandler(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rLimits,
                                      unsigned long& rulVerify, long lIndex);
bool trGetLimitsHandler(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rLimits,
                        unsigned long& rulVerify, long lIndex);
bool teGetLimitsHandler(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rLimits,
                        unsigned long& rulVerify, long lIndex);
bool slOsGetLimitsHandler(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rLimits,
                          unsigned long& rulVerify, long lIndex);
bool ipsGetLimitsHandler(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rLimits,
                         unsigned long& rulVerify, long lIndex);
bool angleArrayGetLimitsHandler(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rLimits,
                                unsigned long& rulVerify, long lIndex);
bool physPhasIsAvailableHandler(MrUILinkLimited<long>* pLink, long lIndex);
unsigned acqWin1GetToolTipIdHandler(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long lIndex);

unsigned sigMode1SetValueHandler(MrUILinkSelection<unsigned>* pLink, unsigned uValue, long lIndex);
long acqWin1SetValueHandler(MrUILinkLimited<long>* pLink, long lValue, long lIndex);
long acqWin1CaptureRRSetValueHandler(MrUILinkLimited<long>* pLink, long lValue, long lIndex);
double trSetValueHandler(MrUILinkLimited<double>* pLink, double dValue, long lIndex);
double teSetValueHandler(MrUILinkLimited<double>* pLink, double dValue, long lIndex);
long contrastsSetValueHandler(MrUILinkLimited<long>* pLink, long lValue, long lIndex);
long segmentsSetValueHandler(MrUILinkLimited<long>* pLink, long lValue, long lIndex);

// ---------------------------------------------------------------------------------------------
// Conflict solvers (129 solved, 0 not) and the handlers that belong to them.
unsigned phaseStabSolveHandler(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem,
                               const MrProt* pOrigProt, long lIndex);
unsigned segmentsSolveHandler(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                              const MrProt* pOrigProt, long lIndex);
unsigned selectionSolveHandler(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                               const MrProt* pOrigProt, long lIndex);
unsigned contrastsSolveHandler(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                               const MrProt* pOrigProt, long lIndex);
unsigned invSolveHandler(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                         const MrProt* pOrigProt, long lIndex);
unsigned dbSolveHandler(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem,
                        const MrProt* pOrigProt, long lIndex);
unsigned slOsSolveHandler(MrUILinkLimited<double>* pLink, intptr_t* pList, const void* pAddMem,
                          const MrProt* pOrigProt, long lIndex);
unsigned raiseTESolveHandler(MrUILinkLimited<double>* pLink, intptr_t* pList, const void* pAddMem,
                             const MrProt* pOrigProt, long lIndex);
unsigned matrixSolveHandler(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                            const MrProt* pOrigProt, long lIndex);
unsigned teSolveHandler(MrUILinkLimited<double>* pLink, intptr_t* pList, const void* pAddMem,
                        const MrProt* pOrigProt, long lIndex);
unsigned readoutModeSolveHandler(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pOrigProt, long lIndex);
unsigned sgSizeSolveHandler(MrUILinkLimited<long>* pLink, intptr_t* pList, const void* pAddMem,
                            const MrProt* pOrigProt, long lIndex);
unsigned excitPulseSolveHandler(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                                const MrProt* pOrigProt, long lIndex);
unsigned sigMode1SolveHandler(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                              const MrProt* pOrigProt, long lIndex);
unsigned flowCompSolveHandler(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                              const MrProt* pOrigProt, long lIndex);
unsigned dimSolveHandler(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                         const MrProt* pOrigProt, long lIndex);
unsigned swiSolveHandler(MrUILinkSelection<bool>* pLink, intptr_t* pList, const void* pAddMem,
                         const MrProt* pOrigProt, long lIndex);
unsigned msmSolveHandler(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                         const MrProt* pOrigProt, long lIndex);
unsigned dixonSolveHandler(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                           const MrProt* pOrigProt, long lIndex);
unsigned mdsModeSolveHandler(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                             const MrProt* pOrigProt, long lIndex);

bool fatSatModeGetOptionsHandler(MrUILinkSelection<unsigned>* pLink, std::vector<unsigned>& rOptions,
                                 unsigned long& rulVerify, long lIndex);
bool fatSatModeIsAvailableHandler(MrUILinkSelection<unsigned>* pLink, long lIndex);
long ctSmsGetValueHandler(MrUILinkLimited<long>* pLink, long lIndex);
unsigned dixonSetValueHandler(MrUILinkSelection<unsigned>* pLink, unsigned uValue, long lIndex);
bool dixonIsAvailableHandler(MrUILinkSelection<unsigned>* pLink, long lIndex);
unsigned mdsModeSetValueHandler(MrUILinkSelection<unsigned>* pLink, unsigned uValue, long lIndex);

// Switch-off steps of the solvers: each appends its confirmation entry (when a list is given and
// fewer than four entries follow entry 0, counted in rlEntries) and sets the parameter; true when
// the parameter exists, is editable, the sequence offers the target and the set value comes back.
bool fSwitchOffInversion(MrUILinkBase* pLink, intptr_t* pList, const MrProt* pOrigProt, long& rlEntries);
bool fSwitchOffSatRecovery(MrUILinkBase* pLink, intptr_t* pList, const MrProt* pOrigProt, long& rlEntries);
bool fSwitchOffDarkBlood(MrUILinkBase* pLink, intptr_t* pList, const MrProt* pOrigProt, long& rlEntries);
bool fSetSegmentsForSolve(MrUILinkBase* pLink, intptr_t* pList, const MrProt* pOrigProt, long& rlEntries,
                          long lSegments);

#endif // SEQ_REALTIME
