#pragma once
// Parallel-imaging protocol-card handlers (host build), shared by both forms of the module:
//   the class form (a_sarvik/Tamrix) finds the record and the reference-line search through the
//   link's sequence object, the file-static form (a_kesp/Tamrix) uses myUIHandlersPAT and free
//   functions. A form supplies only ScopeOf; the handler bodies and the registration are here.
#ifdef SEQ_REALTIME
#error "the parallel-imaging protocol-card handlers exist in the host build only"
#endif

#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"
#include "uilink/MrLimit.h"
#include "uilink/MrUILink.h"

#include <cstdint>
#include <vector>


// Switches the reference-scan mode between the sequence's default and PAT_REF_SCAN_INTRINSIC_AVE:
// bAveraging says whether the averages reach the total acceleration.
void _setPATaveraging(MrUILinkBase* pThis, bool bAveraging);
// Allowed phase oversampling above the reference, in percent (registry ExtraPhOSMax, or
// ExtraPhOSMax_SEG for segmented phase-encoding increments; read once per process).
double _getExtraPhOSMax(MrUILinkBase* pThis);
// Whether the protocol's phase oversampling is within what the card allows.
bool _isPhOSAllowed(MrUILinkBase* pThis);

namespace Tamrix {

// Registry key of the phase-oversampling limits (below HKEY_LOCAL_MACHINE).
inline constexpr const char* kParamCardsRegistryKey =
    "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\ExamUI\\ParamCards";

// What a handler needs from its form, found from the link.
struct PATScope {
  UIHandlersPAT* pRecord = nullptr; // null: nothing was saved, the handlers act as the defaults
  // The form's reference-line search and reorder initialisation (pSelf passed through).
  bool (*pfnSearch)(void* pSelf, MrProt*, SeqLim*, ReorderInfo*, long) = nullptr;
  bool (*pfnInitReorder)(void* pSelf, MrProt*, SeqLim*) = nullptr;
  void* pSelf = nullptr;
};
using ScopeOf = PATScope (*)(MrUILinkBase*);

// Handler bodies.
long setValueLong(const PATScope& s, UIHandlersPAT::LongSetValue pSaved, MrUILinkLimited<long>* p,
                  long lValue, long lIndex);
double setValueDouble(const PATScope& s, UIHandlersPAT::DoubleSetValue pSaved,
                      MrUILinkLimited<double>* p, double dValue, long lIndex);
unsigned setValueSelection(const PATScope& s, UIHandlersPAT::SelectionSetValue pSaved,
                           MrUILinkSelection<unsigned>* p, unsigned uValue, long lIndex);
long setValueAccelPE(const PATScope& s, MrUILinkLimited<long>* p, long lValue, long lIndex);
unsigned setValueMode(const PATScope& s, MrUILinkSelection<unsigned>* p, unsigned uValue, long lIndex);
unsigned setValueRefScanMode(const PATScope& s, MrUILinkSelection<unsigned>* p, unsigned uValue,
                             long lIndex);
long setValueAverages(const PATScope& s, MrUILinkLimited<long>* p, long lValue, long lIndex);
unsigned solveRefScanMode(const PATScope& s, MrUILinkSelection<unsigned>* p, intptr_t* pArgs,
                          const void* pMem, const MrProt* pOrig, long lIndex);
bool getOptionsRefScanMode(const PATScope& s, MrUILinkSelection<unsigned>* p,
                           std::vector<unsigned>& rOptions, unsigned long& rulVerify, long lIndex);
bool getLimitsRefLinesPE(const PATScope& s, MrUILinkLimited<long>* p,
                         std::vector<MrLimit<long>>& rLimits, unsigned long& rulVerify, long lIndex);

// The fifteen handlers of one form, in the order of the record's fields.
struct HandlerTable {
  UIHandlersPAT::LongSetValue turbo, segments, matrix, accelPE;
  UIHandlersPAT::DoubleSetValue readoutFOV, phaseFOV, phaseOS, phaseRes;
  UIHandlersPAT::SelectionSetValue ppf, mode, refScanMode;
  UIHandlersPAT::LongSetValue averages;
  UIHandlersPAT::SelectionSolve refScanModeSolve;
  UIHandlersPAT::SelectionGetOptions refScanModeGetOptions;
  UIHandlersPAT::LongGetLimits refLinesPEGetLimits;
};

// Looks up the thirteen card elements through the limits and registers the handlers of the table
// on those that exist, saving the replaced handlers in the record ("turbo" only with
// lSegmentParameter 4, "segments" only with 8).
void registerHandlers(SeqLim* pSeqLim, UIHandlersPAT& rRecord, long lSegmentParameter,
                      const HandlerTable& rTable);

// The handlers of a form, as functions with the framework's handler signatures.
template <ScopeOf F> struct Handlers {
  static long _PATSetValueTurbo(MrUILinkLimited<long>* p, long v, long i) {
    const PATScope s = F(p);
    return setValueLong(s, s.pRecord ? s.pRecord->pTurboSetValue : nullptr, p, v, i);
  }
  static long _PATSetValueSegments(MrUILinkLimited<long>* p, long v, long i) {
    const PATScope s = F(p);
    return setValueLong(s, s.pRecord ? s.pRecord->pSegmentsSetValue : nullptr, p, v, i);
  }
  static long _PATSetValueMatrix(MrUILinkLimited<long>* p, long v, long i) {
    const PATScope s = F(p);
    return setValueLong(s, s.pRecord ? s.pRecord->pMatrixSetValue : nullptr, p, v, i);
  }
  static long _PATSetValueAccelPE(MrUILinkLimited<long>* p, long v, long i) {
    return setValueAccelPE(F(p), p, v, i);
  }
  static double _PATSetValueReadoutFOV(MrUILinkLimited<double>* p, double v, long i) {
    const PATScope s = F(p);
    return setValueDouble(s, s.pRecord ? s.pRecord->pReadoutFOVSetValue : nullptr, p, v, i);
  }
  static double _PATSetValuePhaseFOV(MrUILinkLimited<double>* p, double v, long i) {
    const PATScope s = F(p);
    return setValueDouble(s, s.pRecord ? s.pRecord->pPhaseFOVSetValue : nullptr, p, v, i);
  }
  static double _PATSetValuePhaseOS(MrUILinkLimited<double>* p, double v, long i) {
    const PATScope s = F(p);
    return setValueDouble(s, s.pRecord ? s.pRecord->pPhaseOSSetValue : nullptr, p, v, i);
  }
  static double _PATSetValuePhaseRes(MrUILinkLimited<double>* p, double v, long i) {
    const PATScope s = F(p);
    return setValueDouble(s, s.pRecord ? s.pRecord->pPhaseResSetValue : nullptr, p, v, i);
  }
  static unsigned _PATSetValuePPF(MrUILinkSelection<unsigned>* p, unsigned v, long i) {
    const PATScope s = F(p);
    return setValueSelection(s, s.pRecord ? s.pRecord->pPPFSetValue : nullptr, p, v, i);
  }
  static unsigned _PATSetValueMode(MrUILinkSelection<unsigned>* p, unsigned v, long i) {
    return setValueMode(F(p), p, v, i);
  }
  static unsigned _PATSetValueRefScanMode(MrUILinkSelection<unsigned>* p, unsigned v, long i) {
    return setValueRefScanMode(F(p), p, v, i);
  }
  static long _PATSetValueAverages(MrUILinkLimited<long>* p, long v, long i) {
    return setValueAverages(F(p), p, v, i);
  }
  static unsigned _PATSolveRefScanMode(MrUILinkSelection<unsigned>* p, intptr_t* pArgs,
                                       const void* pMem, const MrProt* pOrig, long i) {
    return solveRefScanMode(F(p), p, pArgs, pMem, pOrig, i);
  }
  static bool _PATGetOptionsRefScanMode(MrUILinkSelection<unsigned>* p, std::vector<unsigned>& o,
                                        unsigned long& v, long i) {
    return getOptionsRefScanMode(F(p), p, o, v, i);
  }
  static bool _PATGetLimitsRefLinesPE(MrUILinkLimited<long>* p, std::vector<MrLimit<long>>& l,
                                      unsigned long& v, long i) {
    return getLimitsRefLinesPE(F(p), p, l, v, i);
  }

  static HandlerTable table() {
    return {_PATSetValueTurbo,       _PATSetValueSegments,     _PATSetValueMatrix,
            _PATSetValueAccelPE,     _PATSetValueReadoutFOV,   _PATSetValuePhaseFOV,
            _PATSetValuePhaseOS,     _PATSetValuePhaseRes,     _PATSetValuePPF,
            _PATSetValueMode,        _PATSetValueRefScanMode,  _PATSetValueAverages,
            _PATSolveRefScanMode,    _PATGetOptionsRefScanMode, _PATGetLimitsRefLinesPE};
  }
};

} // namespace Tamrix
