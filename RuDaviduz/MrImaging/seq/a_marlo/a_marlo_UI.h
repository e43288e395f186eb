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
// Writes rEntry as further entry k (1..4) with the given marker; the entry before it gets marker 10.
void writeConflictEntry(intptr_t* pList, int k, const ConflictEntry& rEntry, intptr_t marker);
// A solver's result counts as 0 when a list is given and its first further entry is empty.
unsigned changeListCheck(unsigned uResult, const intptr_t* pList);

// Whether the sequence prepares the link's protocol for a binary search (an exception counts as
// failure and is reported on the error stream).
bool linkProtocolPrepares(MrUILinkBase* pLink);

// ---- needed-time tests (framework check-callback form) ----------------------------------------
// The TE test runs the needed TEs through the sequence's TE grid; it is installed once the grid
// exists (setTENeededTest). Until then the solvers run without a TE test.
void setTENeededTest(UICCheckFunction pfTE);
UICCheckFunction teNeededTest();
// The TE test: every contrast's needed TE on the TE grid, within its TE limit (us).
int fGetTENeeded(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo, Sequence* pSeq, long* plOut);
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

// Rotating strips: elliptical filter off, turbo factor 15 below 9, one average, no k-space
// interpolation; listed after what the selection solver changed.
unsigned _solveTrajectoryConflict(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                                  const MrProt* pPrevProt, long lIndex);
// 3 T: SPAIR with an inversion switches the inversion off; fat saturation with a fast or normal RF
// pulse type goes to low-SAR pulses (and the reverse for the RF type).
unsigned _solveFatSatConflict3T(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                                const MrProt* pPrevProt, long lIndex);
unsigned _solveRFTypeConflict3T(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                                const MrProt* pPrevProt, long lIndex);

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

// ---- transmitter limits, slice limits and further solvers -------------------------------------
// Handlers these chain to (the ones registration replaced); null when there was none.
struct CardPredecessors {
  MrUILinkLimited<double>::GetLimitsHandler pfTXAmplitudeLimits = nullptr;
  MrUILinkLimited<double>::GetLimitsHandler pfTXRefAmplitudeLimits = nullptr;
  MrUILinkLimited<double>::GetLimitsHandler pfSliceThickLimits = nullptr;
  MrUILinkLimited<long>::GetLimitsHandler pfSlicesPerSlabLimits = nullptr;
  MrUILinkSelection<unsigned>::SolveHandler pfPhysioModeSolve = nullptr;
  MrUILinkLimited<long>::SetValueHandler pfTurboFactorSet = nullptr;
};
CardPredecessors& cardPredecessors();

// No limits for the amplitudes of the sequence's own pulses; the predecessor's otherwise.
bool _TXAmplitudeGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                           unsigned long& rMode, long lIndex);
bool _TXRefAmplitudeGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                              unsigned long& rMode, long lIndex);
// 2D: 0.1..3.5 mm in 0.1, 4..10 mm in 0.5 and 11..20 mm in 1 mm steps; otherwise the predecessor's.
bool _sliceThickGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                          unsigned long& rMode, long lIndex);
unsigned _sliceThickGetPrecision(MrUILinkLimited<double>* pLink, long lIndex);
bool _slicesPerSlabGetLimits(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rMode,
                             long lIndex);
unsigned _solvePhysioModeConflict(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                                  const MrProt* pPrevProt, long lIndex);
// Parallel imaging or phase oversampling with rotating strips: motion correction off.
unsigned _solvePATConflict(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                           const MrProt* pPrevProt, long lIndex);
unsigned _solvePhaseOSConflict(MrUILinkLimited<double>* pLink, intptr_t* pList, const void* pAddMem,
                               const MrProt* pPrevProt, long lIndex);
// Turbo factor 1 keeps the flip angle and plays 90 degrees; leaving 1 brings the kept angle back
// (180 degrees when none was kept). Then the predecessor sets the factor.
long __turboFactorSetValueSetValue(MrUILinkLimited<long>* pLink, long lFactor, long lIndex);
// The flip angle kept for turbo factor 1 (module lifetime; tests reset it).
double& keptTurboFlipAngle();
// Diagnostic k-space tool tip of "matrix": protocol, kernel and reordering figures and the echo
// train, then a map of the acquired lines (one row per four lines, one column per echo). The map
// is drawn only for trains of 1 to 50 echoes and up to 1024 rows; otherwise an error line. Text
// id 2 with pArgs[0] the module text (at most 1,000,000 characters, overwritten by the next call).
unsigned _kSpaceGetToolTipId(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long lIndex);
// Triggered navigator protocols: the acquisition window and the time left in the trigger interval
// (ms), text id 5084 with (A, B, 0, 0); 0 otherwise or when the protocol does not prepare.
unsigned _triggerDelayGetToolTipId(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long lIndex);
// Measurements per table position for the continuous-table card: the strips, or partitions x
// averages x lines per segment (x 2 with T2-decay compensation), plus the phase-correction scan and
// the preparing time in TRs (cardiac phases x TR). 0 when the reordering cannot be calculated.
long _ctSmsGetValue(MrUILinkLimited<long>* pLink, long lIndex);
// Move during scan: filters and intro off in the oncology mode; hyperecho off (and the flip angle to
// 120 degrees) in the others.
unsigned _solveMdsModeConflict(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const void* pAddMem,
                               const MrProt* pPrevProt, long lIndex);

// ---- registration before the loop initialisation -----------------------------------------------
// Site switches of the registration table.
struct CardSwitches {
  bool b3T = false;                 // nominal B0 above 2.5 T: the 3 T solvers and reference limits
  bool bEditTXAmplitude = false;    // the framework keeps its own transmitter-amplitude limits
  bool bTXAmplitudeToolTip = false; // the transmitter-amplitude tool tip
  bool bKSpaceToolTip = false;      // the k-space tool tip of the base resolution
};
// The solvers, try handlers, limits, values and tool tips of the card's parameters, in the order of
// the card's table; a parameter the card does not offer is skipped. Chained handlers keep the one
// they replaced (never themselves, so registering again keeps every chain). Installs the TE test
// of the generic solvers and the try template's preparation steps.
void fMarloRegisterCardHandlers(SeqLim* pSeqLim, const CardSwitches& rSwitches);

// ---- registration after the loop initialisation ------------------------------------------------
// "hyperecho" (created when its limit is shown) with its handlers and "ct_sms" with the
// move-during-scan solver.
void fMarloRegisterCreatedElements(SeqLim* pSeqLim);
// With bEditFlipAngle the "angle_array" handlers; the chained physiology solver and capture cycle.
void fMarloRegisterLateHandlers(SeqLim* pSeqLim, bool bEditFlipAngle);
// The card elements of the sequence: "hyperecho" (created when its limit is shown) with its seven
// handlers and its solver, "ct_sms" and the move-during-scan solver, the flip-angle solver and chained limits
// (with bEditFlipAngle all "angle_array" handlers), and the chained physiology solver. Registering again keeps every chain as it was.
void fMarloRegisterCardElements(SeqLim* pSeqLim, bool bEditFlipAngle);

// ---- special cards ------------------------------------------------------------------------------
// One DWORD switch below HKEY_LOCAL_MACHINE, the key opened for reading only: *plValue = the value,
// or lDefault when it is missing, unreadable or access is denied. False (traced) when the query
// failed or the value is not a 4-byte DWORD; a missing value or a denied access is no failure.
bool readSpecialCardSwitch(const char* pszKey, const char* pszValue, long* plValue, long lDefault = 0);
// The rotating-strip acquisition's card: the motion-correction option, the inter-slice and
// distortion-correction switches and, with the special-card switch 1, "seq_wip4" .. "seq_wip14".
// Always true.
bool fSorvelRegisterSpecialCard(SeqLim* pSeqLim);
// Texts the selections show for a code (value x 65536 + 2); null for a code without text.
const char* sorvelDistortionCorrText(unsigned uCode);
const char* sorvelGriddingText(unsigned uCode);
const char* sorvelNoiseSuppressionText(MrProt* pProt, unsigned uCode);

// The interleaved-inversion-recovery loop's card: with SEQ_SPECIAL_CARD 2 below the rotating-strip
// key, "seq_wip8" (the IR pulse scheme, codes scheme x 65536 + 2) and "seq_wip9" (the IR thickness
// in percent). True; false only when the limits are missing.
bool fIIRRegisterSpecialCard(SeqLim* pSeqLim);
const char* iirSchemeText(unsigned uCode);
// The scheme solver for the TR and TI the loop needs (0: none): TR and TI within their limits are
// set and listed, then the changed protocol must prepare. 129 or 0.
unsigned iirSchemeSolveWith(MrUILinkSelection<unsigned>* pLink, intptr_t* pList, const MrProt* pPrevProt,
                            long lNeededTR_us, long lNeededTI_us);

} // namespace marlo_ui

#endif // SEQ_REALTIME
