#pragma once
// marlo's protocol-card handlers around the echo timing (echo spacing, TE offers, TI limits, the
// try handlers and the conflict solvers of the echo-timing parameters), the set-value handlers of
// contrasts and capture cycle, and the trigger-delay tooltip (host build only). The generic
// solvers, the try template and the card's other handlers are in a_marlo_UI.h. The registration
// installs them and keeps, in the pointers below, the handlers they replaced; a chained handler
// calls its kept predecessor (and copes when there is none).
#ifndef SEQ_REALTIME
#include "uilink/MrLimit.h"
#include "uilink/MrUILink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MrProt;
class SeqLim;
class SeqExpo;

using MarloLongLink = MrUILinkLimited<long>;
using MarloDoubleLink = MrUILinkLimited<double>;
using MarloSelLink = MrUILinkSelection<unsigned>;
using MarloBoolLink = MrUILinkSelection<bool>;

// ---- kept predecessors (null until the registration stores what it replaced) -----------------
namespace marlo_ui {
extern MarloDoubleLink::GetLimitsHandler pOrgGetLimits_TE;       // te.0
extern MarloDoubleLink::GetLimitsHandler pOrgGetLimits_TI;       // ti.0
extern MarloBoolLink::SetValueHandler pOrgSetValue_CaptureCycle;  // "capture_rr"

// Try handlers replaced by the sequence's own (one per parameter below).
extern MarloLongLink::TryHandler pOrgTry_baseResolution;   // "matrix"
extern MarloDoubleLink::TryHandler pOrgTry_bandwidth;      // bw.0
extern MarloDoubleLink::TryHandler pOrgTry_phaseResolution;// "ph_res"
extern MarloDoubleLink::TryHandler pOrgTry_sliceResolution;// "sl_res"
extern MarloDoubleLink::TryHandler pOrgTry_readFOV;        // "readout_fov"
extern MarloDoubleLink::TryHandler pOrgTry_phaseFOV;       // "phase_fov"
extern MarloDoubleLink::TryHandler pOrgTry_sliceThick;     // "sl_thick"
extern MarloSelLink::TryHandler pOrgTry_flowComp;          // flow_comp.0
extern MarloSelLink::TryHandler pOrgTry_gpaMode;           // "grad_mode"
extern MarloSelLink::TryHandler pOrgTry_rfType;            // "rf_type"
extern MarloSelLink::TryHandler pOrgTry_physioMode;        // "sig_mode1"
extern MarloLongLink::TryHandler pOrgTry_SlicesPerSlab;    // "ips"

// Solve handlers replaced by the sequence's own chained ones.
extern MarloLongLink::SolveHandler pOrgSolve_BaseRes;     // "matrix"

// Forgets every kept predecessor (tests; a new registration stores them again).
void forgetKeptHandlers();
void forgetKeptTryHandlers();

// Appends one limit interval per distinct grid value of the echo times (us) to rList, in their
// order: each TE is rounded to its TE grid point, and a value equal to the previous rounded one
// gives no new interval. Intervals are single values (ms) with the flags 17.
void appendTEOffers(std::vector<MrLimit<double>>& rList, const long* alTE_us, long lCount);

} // namespace marlo_ui

// ---- echo spacing and TE offers ---------------------------------------------------------------
// The first part of the preparation, enough to know the kernel's echo spacing: true when the
// echo-train timing is calculated.
bool calculateEchoSpacing(MrProt* pProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
// TE field: with a turbo factor above 1 the TEs the reordering can give (on a copy of the link's
// protocol; with T2-decay compensation the TEs that need it off carry class 2); with turbo factor 1
// the kept predecessor's limits. False when nothing is offered.
bool _marlo_TEGetLimits(MarloDoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                        long lIndex);
// TI limits of the kept predecessor raised to the TI the loop needs.
bool _TIGetLimits(MarloDoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode, long lIndex);
// The TE values the reordering can give contrast lContrast with the kernel's echo spacing, one
// interval per distinct TE grid value (the list is emptied first).
void fGetValidTEList(std::vector<MrLimit<double>>& rList, long lContrast, MrProt* pProt, SeqLim* pSeqLim);
// The export record's echo spacing in ms, rounded as displayed (one decimal from 10 ms, else two).
double _echoSpacingGetValue(MarloDoubleLink* pLink, long lIndex);

// ---- try handlers -----------------------------------------------------------------------------
// The try template with the kept previous try handler of the parameter; with bit 3 of the debug
// mask the handler's name and a blank are written to the console first.
bool _try_baseResolution(MarloLongLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_bandwidth(MarloDoubleLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_phaseResolution(MarloDoubleLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_sliceResolution(MarloDoubleLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_readFOV(MarloDoubleLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_phaseFOV(MarloDoubleLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_sliceThick(MarloDoubleLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_flowComp(MarloSelLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_gpaMode(MarloSelLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_rfType(MarloSelLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_physioMode(MarloSelLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);
bool _try_SlicesPerSlab(MarloLongLink* pLink, const void* pAddMem, const MrProt* pProt, long lIndex);

// ---- solve handlers (129 solved, 0 not; a null list only asks) --------------------------------
// TE: solved when the needed TE matches (or matches after T2-decay compensation is switched off).
unsigned _marlo_solveTETITR_TEConflict(MarloDoubleLink* pLink, intptr_t* pList, const void* pAddMem,
                                       const MrProt* pPrevProt, long lIndex);
// TI: only when the needed TI is the protocol's; the TI itself is not listed as a change.
unsigned _solveTETITR_TIConflict(MarloDoubleLink* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pPrevProt, long lIndex);
// Turbo factor: automatic phase partial Fourier goes off first; the full solver then switches
// rotating-strip motion correction off.
unsigned _solveTETITR_TurboConflict(MarloLongLink* pLink, intptr_t* pList, const void* pAddMem,
                                    const MrProt* pPrevProt, long lIndex);
unsigned _solveTurboFactorConflict(MarloLongLink* pLink, intptr_t* pList, const void* pAddMem,
                                   const MrProt* pPrevProt, long lIndex);
unsigned _solveBaseResConflict(MarloLongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                               long lIndex);
unsigned _solveTETITR_CompT2DecayConflict(MarloBoolLink* pLink, intptr_t* pList, const void* pAddMem,
                                          const MrProt* pPrevProt, long lIndex);
unsigned _solveTETITR_ReconModeConflict(MarloSelLink* pLink, intptr_t* pList, const void* pAddMem,
                                        const MrProt* pPrevProt, long lIndex);
unsigned _solveTETITR_FlowCompConflict(MarloSelLink* pLink, intptr_t* pList, const void* pAddMem,
                                       const MrProt* pPrevProt, long lIndex);
unsigned _solveTETITR_DeftConflict(MarloBoolLink* pLink, intptr_t* pList, const void* pAddMem,
                                   const MrProt* pPrevProt, long lIndex);
unsigned _solveTETITR_DimensionDeftConflict(MarloSelLink* pLink, intptr_t* pList, const void* pAddMem,
                                            const MrProt* pPrevProt, long lIndex);

// ---- set-value handlers -----------------------------------------------------------------------
// Changes the number of contrasts: removed contrasts get their declared TE default back, added
// ones copy TE, receive entry and flow compensation of the last existing contrast; when the
// protocol then needs other TEs they are taken from the needed TEs. Returns the number set.
long _contrastsSetValue(MarloLongLink* pLink, long lDesiredNoOfContrasts, long lIndex);

// ---- values and tooltips ----------------------------------------------------------------------
// "tr" tooltip with dark blood on: the time from the dark-blood inversion to the excitation's RF
// centre (ms, rounded), id 644 with argument 121; 0 (no tooltip) otherwise or when the protocol
// does not prepare.
unsigned _TRGetToolTipId(MarloDoubleLink* pLink, intptr_t* pArgs, long lIndex);
// With dark blood, moves TR to the needed TR before and to the scan window after the predecessor.
bool _captureCycleSetValue(MarloBoolLink* pLink, bool bValue, long lIndex);
#endif
