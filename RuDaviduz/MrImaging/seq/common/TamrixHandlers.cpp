/*
 * Implements the protocol-card handlers that keep turbo factor, matrix, field of view, averages
 * and the parallel-imaging settings consistent with each other. registerHandlers puts a sequence's
 * own handlers on the card parameters and saves the replaced ones in a UIHandlersPAT record. When
 * a value changes, the functions here call the saved handler first in most cases and then run the
 * reference-line search while parallel imaging is on. Changes of acceleration, averages or mode
 * also pass through _setPATaveraging, which moves the reference-scan mode to or from averaging.
 * The PATScope argument carries the record and the sequence's callbacks, so registration has to
 * come before the handlers can reach their predecessors.
 */
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/common/TamrixHandlers.h"

#include "limits/SeqLim.h"
#include "os/Registry.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfo.h"
#include "trace/SeqTrace.h"
#include "uilink/UILinkSearch.h"

#include <algorithm>

namespace {

constexpr unsigned kLabelRefScanModeInplace = 5044; // label of mode 2
constexpr unsigned kLabelPATFailed = 5043;          // what the reference-scan-mode handler answers

long patMode(MrProt& rProt) { return static_cast<long>(rProt.PAT().PATMode()); }
long refScanMode(MrProt& rProt) { return static_cast<long>(rProt.PAT().RefScanMode()); }
// Segmentation mode 2 fixes the number of shots. The handlers below then leave the turbo factor
// alone.
bool segmentedByShots(MrProt& rProt) { return static_cast<long>(rProt.fastImaging().segmentationMode()) == 2; }

// Runs the form's reference-line search on the link's protocol (result ignored).
void search(const Tamrix::PATScope& s, MrUILinkBase* p) {
  if (s.pRecord == nullptr || s.pfnSearch == nullptr) return;
  s.pfnSearch(s.pSelf, &p->prot(), &p->seqLimits(), s.pRecord->pRI, s.pRecord->lMinRefLines);
}

// Runs the reordering's calculation on the protocol as it stands, so new values must be set before
// the call. A missing record or reordering counts as a refusal.
bool reorderAccepts(const Tamrix::PATScope& s, MrUILinkBase* p) {
  return s.pRecord != nullptr && s.pRecord->pRI != nullptr &&
         s.pRecord->pRI->prepareCalculation(&p->prot(), &p->seqLimits());
}

// Calls the saved handler (then the search while parallel imaging is on); without one the
// current value stays, as with the framework's default.
template <class Link, class T, class Fn> T callSaved(const Tamrix::PATScope& s, Fn pSaved, Link* p, T value, long lIndex) {
  if (pSaved == nullptr) return p->value(lIndex);
  const T result = pSaved(p, value, lIndex);
  // The mode is read after the saved handler has run, so a call that switches parallel imaging on
  // already triggers the search, and one that switches it off does not.
  if (patMode(p->prot()) != 1) search(s, p);
  return result;
}

// The factor is a parameter because setValueAccelPE asks before the new one is in the protocol.
// The product of both directions counts: factors 2 and 2 need 4 averages.
bool averagesReachAcceleration(MrProt& rProt, long lAccelPE) {
  return rProt.averages() >= lAccelPE * rProt.PAT().AccelFact3D();
}

// Registry values of the phase-oversampling limits, read once per process.
struct ExtraPhOS {
  // The limits are percentages. 10 applies when the registry has no value, while dMaxSeg is
  // replaced by the sequence's own default before the registry is read.
  bool bRead = false;
  double dMax = 10.0;
  double dMaxSeg = 0.0;
};
ExtraPhOS& extraPhOS() {
  static ExtraPhOS s;
  return s;
}
// Leaves rValue untouched when the value is missing, of another type or of another size, so the
// caller must put its default there first.
void readDword(HKEY hKey, const char* pszName, double& rValue) {
  uint32_t uValue = 0;
  unsigned long ulType = 0;
  unsigned long ulSize = sizeof(uValue);
  if (regQueryValue(hKey, pszName, &ulType, &uValue, &ulSize) == REG_OK && ulType == REG_DWORD &&
      ulSize == sizeof(uValue))
    rValue = static_cast<double>(uValue);
}

} // namespace

// Handles two transitions: from mode 2 to averaging (16) when the averages suffice and the
// sequence offers it, and from 16 back to the sequence's default when they no longer do. Other
// combinations are left unchanged, so calling it again with the same answer does no harm.
void _setPATaveraging(MrUILinkBase* pThis, bool bAveraging) {
  static const char* const kFunction = "_setPATaveraging";
  MrProt& rProt = pThis->prot();
  SeqLim& rLim = pThis->seqLimits();
  const long lMode = refScanMode(rProt);
  const unsigned uDefaultLabel = _getPATRefScanModeLabel(static_cast<unsigned>(rLim.getRefScanMode().getDef()));
  const unsigned uIntrinsicLabel = _getPATRefScanModeLabel(16);
  const bool bIntrinsicOffered = rLim.getRefScanMode().isAllowed(16);

  auto* pRefScanMode = _search<MrUILinkSelection<unsigned>>(pThis, "pat_ref_scan_mode", 0, 2);
  auto* pTurbo = _search<MrUILinkLimited<long>>(pThis, "turbo", 0, 2);
  // The turbo factor is added as a dependent parameter after a mode change, except when the shots
  // are fixed or the card has no turbo element.
  auto turboDependent = [&] {
    if (!segmentedByShots(rProt) && pTurbo != nullptr) pThis->addDependentParamPtr(pTurbo, 0);
  };

  if (lMode == 2 && bAveraging && bIntrinsicOffered) {
    if (pRefScanMode == nullptr) {
      SEQ_TRACE_ERROR("%s: PatRefScanMode UI element not accessible (-> SEQ::PAT_REF_SCAN_INTRINSIC_AVE)!", kFunction);
      return;
    }
    // The card element takes the label, not the mode number: 16 is passed as 5047.
    pRefScanMode->value(uIntrinsicLabel, 0, 1);
    turboDependent();
    // Written after the mode change, so that this number replaces whatever the change left behind.
    // A protocol with 256 lines gets 32 and one with 24 lines gets 24. 32 lines satisfy the
    // four-per-step rule of fPATPrepPost up to factor 8.
    rProt.PAT().RefLinesPE(std::min<long>(rProt.kSpace().phaseEncodingLines(), 32));
  } else if (lMode == 16 && !bAveraging) {
    if (pRefScanMode == nullptr) {
      SEQ_TRACE_ERROR("%s: PatRefScanMode UI element not accessible (-> default RefScanMode)!", kFunction);
      return;
    }
    pRefScanMode->value(uDefaultLabel, 0, 1);
    turboDependent();
  }
}

double _getExtraPhOSMax(MrUILinkBase* pThis) {
  SeqLim& rLim = pThis->seqLimits();
  ExtraPhOS& s = extraPhOS();
  if (!s.bRead) {
    // Set before the key is opened, so a missing key is not looked up again. A changed registry
    // value takes effect in a new process.
    s.bRead = true;
    // Must precede readDword, which keeps this default when ExtraPhOSMax_SEG is absent.
    s.dMaxSeg = static_cast<double>(rLim.getPhaseOSMax().getDef());
    HKEY hKey = nullptr;
    if (regOpenKey(HKEY_LOCAL_MACHINE, Tamrix::kParamCardsRegistryKey, REG_ALL_ACCESS, &hKey) == REG_OK) {
      readDword(hKey, "ExtraPhOSMax", s.dMax);
      readDword(hKey, "ExtraPhOSMax_SEG", s.dMaxSeg);
      regCloseKey(hKey);
    }
  }
  // The way the phase-encoding lines are incremented selects the limit: the listed modes use the
  // segmented one.
  switch (rLim.getPELines().getIncMode()) {
  case 4: case 5: case 6: case 7: case 8: case 10: return s.dMaxSeg;
  default: return s.dMax;
  }
}

bool _isPhOSAllowed(MrUILinkBase* pThis) {
  // Only a phase-encoding limit that the card shows (read-only or editable) restricts the oversampling.
  if (!pThis->seqLimits().getPELines().isShown()) return true;
  const auto& ks = pThis->prot().kSpace();
  const double dOS = ks.phaseOversampling();
  if (dOS < 0.0) return false;
  // The protocol holds fractions and the limit is a percentage. With a limit of 10, an
  // oversampling of 0.50 against a reference of 0.35 exceeds it by 0.05 and is refused; 0.40
  // against 0.35 passes.
  return !(dOS - ks.refPhaseOversampling() > _getExtraPhOSMax(pThis) / 100.0);
}

namespace Tamrix {

// This and the next two functions differ in value type alone. The form's handler passes the saved
// pointer that belongs to its parameter, and callSaved does the rest.
long setValueLong(const PATScope& s, UIHandlersPAT::LongSetValue pSaved, MrUILinkLimited<long>* p,
                  long lValue, long lIndex) {
  return callSaved(s, pSaved, p, lValue, lIndex);
}

double setValueDouble(const PATScope& s, UIHandlersPAT::DoubleSetValue pSaved,
                      MrUILinkLimited<double>* p, double dValue, long lIndex) {
  return callSaved(s, pSaved, p, dValue, lIndex);
}

unsigned setValueSelection(const PATScope& s, UIHandlersPAT::SelectionSetValue pSaved,
                           MrUILinkSelection<unsigned>* p, unsigned uValue, long lIndex) {
  return callSaved(s, pSaved, p, uValue, lIndex);
}

long setValueAccelPE(const PATScope& s, MrUILinkLimited<long>* p, long lValue, long lIndex) {
  MrProt& rProt = p->prot();
  // Done before the saved handler, so that its search already sees the right reference-scan mode.
  // The protocol still holds the old factor, hence lValue: with 4 averages and a 3D factor of 1, a
  // new factor of 4 asks for averaging and 5 does not.
  if (patMode(rProt) != 1) _setPATaveraging(p, averagesReachAcceleration(rProt, lValue));
  return callSaved(s, s.pRecord ? s.pRecord->pAccelPESetValue : nullptr, p, lValue, lIndex);
}

unsigned setValueMode(const PATScope& s, MrUILinkSelection<unsigned>* p, unsigned uValue, long lIndex) {
  MrProt& rProt = p->prot();
  const long lModeBefore = patMode(rProt);
  const auto pSaved = s.pRecord ? s.pRecord->pPATModeSetValue : nullptr;
  const unsigned uResult = callSaved(s, pSaved, p, uValue, lIndex);
  // Stops unless the call really took parallel imaging from off to on. A refused value, or a
  // change between two active modes, needs no new choice of the reference-scan mode.
  if (uResult != uValue || lModeBefore != 1 || patMode(rProt) == 1) return uResult;
  // Parallel imaging was just switched on.
  _setPATaveraging(p, averagesReachAcceleration(rProt, rProt.PAT().AccelFactPE()));
  // Repeats the setting because the reference-scan mode may have changed since the first call; the
  // search then runs against the final combination.
  return callSaved(s, pSaved, p, uValue, lIndex);
}

// Here the saved handler has to come first, because the comparison reads the averages from the
// protocol. The second call repeats handler and search after _setPATaveraging may have changed the
// reference-scan mode.
long setValueAverages(const PATScope& s, MrUILinkLimited<long>* p, long lValue, long lIndex) {
  MrProt& rProt = p->prot();
  const auto pSaved = s.pRecord ? s.pRecord->pAveragesSetValue : nullptr;
  const long lResult = callSaved(s, pSaved, p, lValue, lIndex);
  if (patMode(rProt) == 1) return lResult;
  _setPATaveraging(p, averagesReachAcceleration(rProt, rProt.PAT().AccelFactPE()));
  return callSaved(s, pSaved, p, lValue, lIndex);
}

// Accepts the mode when the saved handler took it, the reordering can be calculated and the phase
// oversampling stays within its limit. Otherwise it lowers the turbo factor until these three
// conditions hold. After that search the answer is kLabelPATFailed in either case; success shows
// in the protocol, which keeps the lower turbo factor.
unsigned setValueRefScanMode(const PATScope& s, MrUILinkSelection<unsigned>* p, unsigned uValue, long lIndex) {
  MrProt& rProt = p->prot();
  SeqLim& rLim = p->seqLimits();
  const auto pSaved = s.pRecord ? s.pRecord->pRefScanModeSetValue : nullptr;
  const unsigned uResult = callSaved(s, pSaved, p, uValue, lIndex);

  if (segmentedByShots(rProt)) {
    auto* pShots = _search<MrUILinkLimited<long>>(p, "shots", 0, 0);
    // Sets the shots to the value they already have, which sends them through their card element
    // again under the new mode.
    if (pShots != nullptr && pShots->isAvailable(0)) pShots->value(rProt.fastImaging().shots(), 0, 0);
    return uResult;
  }
  if (reorderAccepts(s, p) && _isPhOSAllowed(p) && uResult == uValue) return uResult;

  auto* pTurbo = _search<MrUILinkLimited<long>>(p, "turbo", 0, 2);
  if (pTurbo == nullptr) return kLabelPATFailed;
  // Try smaller turbo factors until the reordering accepts the wanted mode.
  const long lTurbo0 = rProt.fastImaging().turboFactor();
  const long lInc = rLim.getTurboFactor().getInc();
  const long lMin = rLim.getTurboFactor().getMin();
  bool bTried = false;
  // A step of 0 would keep the loop below from ending.
  if (lInc > 0) {
    // Starts one step below the present factor, since that one has just failed. From 15 with step
    // 2 and minimum 9 it tries 13, 11 and 9.
    for (long t = lTurbo0 - lInc; t >= lMin; t -= lInc) {
      bTried = true;
      pTurbo->value(t, 0, 1);
      // The mode is set again for each turbo factor, because the saved handler and its search work
      // on the protocol with the factor just written.
      const unsigned uAgain = callSaved(s, pSaved, p, uValue, lIndex);
      if (reorderAccepts(s, p) && _isPhOSAllowed(p) && uAgain == uValue) {
        p->addDependentParamPtr(pTurbo, 0);
        return kLabelPATFailed;
      }
    }
  }
  // No factor fitted, so the original one returns. When the loop made no attempt, the turbo factor
  // is still unchanged.
  if (bTried) pTurbo->value(lTurbo0, 0, 0);
  return kLabelPATFailed;
}

unsigned solveRefScanMode(const PATScope& s, MrUILinkSelection<unsigned>* p, intptr_t* pArgs,
                          const void* pMem, const MrProt* pOrig, long lIndex) {
  // Without a saved solve handler the answer is 0 and the protocol is not touched.
  if (s.pRecord == nullptr || s.pRecord->pRefScanModeSolve == nullptr) return 0;
  return s.pRecord->pRefScanModeSolve(p, pArgs, pMem, pOrig, lIndex);
}

bool getOptionsRefScanMode(const PATScope& s, MrUILinkSelection<unsigned>* p,
                           std::vector<unsigned>& rOptions, unsigned long& rulVerify, long lIndex) {
  // A saved handler that answers false ends the call. Without one, the options already in the list
  // are filtered.
  if (s.pRecord != nullptr && s.pRecord->pRefScanModeGetOptions != nullptr &&
      !s.pRecord->pRefScanModeGetOptions(p, rOptions, rulVerify, lIndex))
    return false;
  // While averaging supplies the reference data, the in-place mode is taken off the list. The way
  // back is _setPATaveraging, once the averages fall below the acceleration.
  if (refScanMode(p->prot()) == 16)
    rOptions.erase(std::remove(rOptions.begin(), rOptions.end(), kLabelRefScanModeInplace), rOptions.end());
  return !rOptions.empty();
}

bool getLimitsRefLinesPE(const PATScope& s, MrUILinkLimited<long>* p,
                         std::vector<MrLimit<long>>& rLimits, unsigned long& rulVerify, long lIndex) {
  bool b = false;
  if (s.pRecord != nullptr && s.pRecord->pRefLinesPEGetLimits != nullptr)
    b = s.pRecord->pRefLinesPEGetLimits(p, rLimits, rulVerify, lIndex);
  else
    rLimits.clear(); // no predecessor: no limits
  MrProt& rProt = p->prot();
  // With fixed shots the saved handler's limits stand, and the reordering is not initialised here.
  if (segmentedByShots(rProt)) return b;
  // In averaging mode the list shrinks to one entry built from the protocol's present number of
  // reference lines, whatever the saved handler offered.
  if (refScanMode(rProt) == 16) {
    rLimits.resize(1);
    if (rLimits.size() != 1) return false;
    rLimits[0] = MrLimit<long>(rProt.PAT().RefLinesPE(), 1, 1, 0x11);
    return true;
  }
  // The form's initialisation has to run before reorderAccepts, which calculates with that
  // reordering. A true result there also guarantees that pRecord and pRI are not null in the rest
  // of the condition.
  if (s.pfnInitReorder != nullptr) s.pfnInitReorder(s.pSelf, &rProt, &p->seqLimits());
  if (reorderAccepts(s, p) && s.pRecord->pRI->getNoOfSegments() > 1) rulVerify = 2;
  return b;
}

namespace {
// Saves the replaced handler. A second registration replaces our own handler: saving it would make
// the handler call itself for ever, so the handler saved before stays.
template <class Fn, class Replaced> void install(Fn& rSaved, Replaced pReplaced, Fn pOwn) {
  const Fn pPrevious = pReplaced;
  // On the first registration the framework's handler differs from pOwn and is saved. On the
  // second, the replaced handler is pOwn itself and rSaved still holds the framework's.
  if (pPrevious != pOwn) rSaved = pPrevious;
}
} // namespace

// A parameter that the sequence's card lacks is skipped, and its saved pointer keeps its value.
// The record must outlive the handlers if they are to call through it.
void registerHandlers(SeqLim* pSeqLim, UIHandlersPAT& r, long lSegmentParameter, const HandlerTable& t) {
  auto* pTurbo = _search<MrUILinkLimited<long>>(pSeqLim, "turbo");
  auto* pSegments = _search<MrUILinkLimited<long>>(pSeqLim, "segments");
  auto* pMatrix = _search<MrUILinkLimited<long>>(pSeqLim, "matrix");
  auto* pAccelPE = _search<MrUILinkLimited<long>>(pSeqLim, "pat_acc_pe");
  auto* pRefLinesPE = _search<MrUILinkLimited<long>>(pSeqLim, "pat_lines_pe");
  auto* pReadoutFOV = _search<MrUILinkLimited<double>>(pSeqLim, "readout_fov");
  auto* pPhaseFOV = _search<MrUILinkLimited<double>>(pSeqLim, "phase_fov");
  auto* pPhaseOS = _search<MrUILinkLimited<double>>(pSeqLim, "ph_os");
  auto* pPhaseRes = _search<MrUILinkLimited<double>>(pSeqLim, "ph_res");
  auto* pPPF = _search<MrUILinkSelection<unsigned>>(pSeqLim, "ppff");
  auto* pMode = _search<MrUILinkSelection<unsigned>>(pSeqLim, "pat");
  auto* pRefScanMode = _search<MrUILinkSelection<unsigned>>(pSeqLim, "pat_ref_scan_mode");
  auto* pAverages = _search<MrUILinkLimited<long>>(pSeqLim, "avg");

  // The sequence chooses which parameter carries the segmentation: 4 hooks the turbo factor, 8 the
  // segments, and another value neither of them.
  if (lSegmentParameter == 4) {
    if (pTurbo) install(r.pTurboSetValue, pTurbo->registerSetValueHandler(t.turbo), t.turbo);
  } else if (lSegmentParameter == 8) {
    if (pSegments) install(r.pSegmentsSetValue, pSegments->registerSetValueHandler(t.segments), t.segments);
  }
  if (pMatrix) install(r.pMatrixSetValue, pMatrix->registerSetValueHandler(t.matrix), t.matrix);
  if (pAccelPE) install(r.pAccelPESetValue, pAccelPE->registerSetValueHandler(t.accelPE), t.accelPE);
  if (pReadoutFOV) install(r.pReadoutFOVSetValue, pReadoutFOV->registerSetValueHandler(t.readoutFOV), t.readoutFOV);
  if (pPhaseFOV) install(r.pPhaseFOVSetValue, pPhaseFOV->registerSetValueHandler(t.phaseFOV), t.phaseFOV);
  if (pPhaseOS) install(r.pPhaseOSSetValue, pPhaseOS->registerSetValueHandler(t.phaseOS), t.phaseOS);
  if (pPhaseRes) install(r.pPhaseResSetValue, pPhaseRes->registerSetValueHandler(t.phaseRes), t.phaseRes);
  if (pPPF) install(r.pPPFSetValue, pPPF->registerSetValueHandler(t.ppf), t.ppf);
  if (pMode) install(r.pPATModeSetValue, pMode->registerSetValueHandler(t.mode), t.mode);
  // Three handlers are replaced on this parameter, and each needs its own saved pointer, because
  // setValueRefScanMode, solveRefScanMode and getOptionsRefScanMode call their predecessors
  // separately.
  if (pRefScanMode) {
    install(r.pRefScanModeSetValue, pRefScanMode->registerSetValueHandler(t.refScanMode), t.refScanMode);
    install(r.pRefScanModeSolve, pRefScanMode->registerSolveHandler(t.refScanModeSolve), t.refScanModeSolve);
    install(r.pRefScanModeGetOptions, pRefScanMode->registerGetOptionsHandler(t.refScanModeGetOptions),
            t.refScanModeGetOptions);
  }
  if (pAverages) install(r.pAveragesSetValue, pAverages->registerSetValueHandler(t.averages), t.averages);
  if (pRefLinesPE)
    install(r.pRefLinesPEGetLimits, pRefLinesPE->registerGetLimitsHandler(t.refLinesPEGetLimits),
            t.refLinesPEGetLimits);
}

} // namespace Tamrix

#endif
