// marlo's transmitter-amplitude and slice limits and the parallel-imaging, phase-oversampling,
// physiology and move-during-scan solvers (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfoMARLO.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"
#include "uilink/UILinkSearch.h"

#include <cmath>
#include <cstring>

namespace marlo_ui {

namespace {

using LinkSel = MrUILinkSelection<unsigned>;
using LinkBool = MrUILinkSelection<bool>;
using LinkDouble = MrUILinkLimited<double>;

// Handlers that registration replaced, shared by the chaining handlers below. A null member means
// there was none, so each use tests the pointer before calling through it.
CardPredecessors s_Predecessors;

// Matches by identifier against the three RF pulse globals. Null pointers are skipped, so a pulse
// that does not exist yet simply does not match. pszName itself must not be null because it goes
// straight into strcmp.
bool isOwnPulse(const char* pszName) {
  for (const sRF_PULSE* p : {pSRF_Excite, pSRF_Refoc0, pSRF_Refoc1}) {
    if (p != nullptr && std::strcmp(p->getIdent(), pszName) == 0) return true;
  }
  return false;
}

// Entry 0 of a list the handler builds itself: the link's label, old and new value ids, unit 1.
void mainChange(MrUILinkBase* pLink, intptr_t* pList, intptr_t oldValue, intptr_t newValue) {
  // Clears entry 0 alone, so further entries already in the list survive. Only the first word of
  // the old value (4) and of the new value (10) is filled; their remaining words stay zero.
  std::fill(pList, pList + mrfw::ui::kEntryWords, intptr_t{0});
  pList[0] = pLink->labelId(pList + 1, 0);
  pList[4] = oldValue;
  pList[10] = newValue;
  pList[16] = 1;
}

// The first further entry is written in place, later ones by the append rule.
void addEntry(intptr_t* pList, int& rCount, const ConflictEntry& rEntry, int iBound) {
  // rCount counts the entries really written: when the append is refused because iBound is
  // reached, the function returns before the increment. Entry 1 has to be written directly because
  // the append rule takes it as already filled.
  if (rCount == 0) writeConflictEntry(pList, 1, rEntry, 0);
  else if (!appendConflictEntry(pList, rEntry, iBound)) return;
  ++rCount;
}

// The old and new value ids are fixed and not read from the link, so this fits only a switch that
// was on before and has been turned off.
ConflictEntry switchedOff(MrUILinkBase* pLink) {
  ConflictEntry e;
  e.label[0] = pLink->labelId(e.label + 1, 0);
  e.oldValue[0] = 392;
  e.newValue[0] = 391;
  e.unit[0] = pLink->unitId(e.unit + 1, 0);
  return e;
}

// Rotating strips with a motion correction that can be switched off: the selection, its value
// noted in rOld, set to 5072.
LinkSel* motionCorrectionOff(MrUILinkBase* pLink, unsigned& rOld) {
  // A null result means the protocol was not touched and rOld was not set. After a non-null result
  // the caller owns the change: it either keeps it and lists it, or writes rOld back.
  const MrProt& P = pLink->prot();
  if (P.kSpace().trajectory() != SEQ::TRAJECTORY_ROTATING_STRIPS || P.sorvel().motionCorrectionMode() == 2)
    return nullptr;
  auto* pMC = _search<LinkSel>(pLink, "sorvelMotionCorr");
  if (pMC == nullptr || !pMC->isEditable(0)) return nullptr;
  rOld = pMC->value(0);
  pMC->value(5072u, 0);
  return pMC;
}

// The new value is read from the link at the time of the call, so the entry must be built before
// the old selection is written back.
ConflictEntry motionCorrectionEntry(LinkSel* pMC, unsigned uOld) {
  ConflictEntry e;
  e.label[0] = pMC->labelId(e.label + 1, 0);
  e.oldValue[0] = uOld;
  e.newValue[0] = pMC->value(0);
  e.unit[0] = pMC->unitId(e.unit + 1, 0);
  return e;
}

} // namespace

CardPredecessors& cardPredecessors() { return s_Predecessors; }

bool _TXAmplitudeGetLimits(LinkDouble* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                           long lIndex) {
  if (pLink == nullptr) return false;
  intptr_t args[8] = {};
  // Only label 549 is known to carry the pulse name as its second argument. With another label
  // args[1] could be any number, and the cast to a string pointer below would be invalid.
  if (pLink->labelId(args, lIndex) != 549) {
    SEQ_TRACE_ERROR("_TXAmplitudeGetLimits: Unexpected change of default implementation (1): CHECK CODE!\n");
    return false;
  }
  const char* pszPulse = reinterpret_cast<const char*>(args[1]);
  if (pszPulse == nullptr) {
    SEQ_TRACE_ERROR("_TXAmplitudeGetLimits: Unexpected change of default implementation (2): CHECK CODE!\n");
    return false;
  }
  if (isOwnPulse(pszPulse)) return false;
  return s_Predecessors.pfTXAmplitudeLimits != nullptr &&
         s_Predecessors.pfTXAmplitudeLimits(pLink, rList, rMode, lIndex);
}

bool _TXRefAmplitudeGetLimits(LinkDouble* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                              long lIndex) {
  const bool b = s_Predecessors.pfTXRefAmplitudeLimits != nullptr &&
                 s_Predecessors.pfTXRefAmplitudeLimits(pLink, rList, rMode, lIndex);
  // Mode 4 is replaced by 1 after the predecessor has run; other modes pass through, and the
  // limits and the return value stay the predecessor's.
  if (rMode == 4) rMode = 1;
  return b;
}

bool _sliceThickGetLimits(LinkDouble* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                          long lIndex) {
  if (pLink == nullptr) return false;
  const MrProt& P = pLink->prot();
  if (P.kSpace().dimension() != 2) {
    return s_Predecessors.pfSliceThickLimits != nullptr &&
           s_Predecessors.pfSliceThickLimits(pLink, rList, rMode, lIndex);
  }
  // The arguments are start, step and number of values: 0.1 + 34 x 0.1 = 3.5, 4.0 + 12 x 0.5 = 10
  // and 11 + 9 x 1 = 20 mm. Changing a step therefore means changing its count too, or the
  // intervals no longer end where the next one expects.
  rList = {MrLimit<double>(0.1, 0.1, 35, 33), MrLimit<double>(4.0, 0.5, 13, 33), MrLimit<double>(11.0, 1.0, 10, 33)};
  rMode = P.flowComp()[0] == 8 ? 2 : 1;
  return true;
}

// One decimal is enough for the finest 2D step of 0.1 mm.
unsigned _sliceThickGetPrecision(LinkDouble*, long) { return 1; }

bool _slicesPerSlabGetLimits(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rMode,
                             long lIndex) {
  const bool b = s_Predecessors.pfSlicesPerSlabLimits != nullptr &&
                 s_Predecessors.pfSlicesPerSlabLimits(pLink, rList, rMode, lIndex);
  // Set after the predecessor call, so it replaces whatever mode the predecessor chose.
  rMode = 2;
  return b;
}

unsigned _solvePhysioModeConflict(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                                  long lIndex) {
  if (pLink == nullptr) return 0;
  if (lDebug_SEQ_UILink & 1) {
    SEQ_TRACE_INFO("_solvePhysioModeConflict: called, _this->value(%ld)=%u\n", lIndex, pLink->value(lIndex));
  }
  // The predecessor runs for its effects on protocol and list; its result is not used, and the
  // generic solver below decides the return value. The comparison with this function prevents
  // endless recursion should the saved pointer be this handler.
  if (s_Predecessors.pfPhysioModeSolve != nullptr && s_Predecessors.pfPhysioModeSolve != &_solvePhysioModeConflict) {
    s_Predecessors.pfPhysioModeSolve(pLink, pList, pAddMem, pPrevProt, lIndex);
  }
  return _solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
}

double& keptTurboFlipAngle() {
  // Returned by reference, so callers write the kept angle through the same function that reads
  // it.
  static double s_dFlipAngle = 180.0;
  return s_dFlipAngle;
}

long __turboFactorSetValueSetValue(MrUILinkLimited<long>* pLink, long lFactor, long lIndex) {
  if (pLink == nullptr) return 0;
  if (lDebug_SEQ_UILink & 1) SEQ_TRACE_INFO("__turboFactorSetValueSetValue: lDesiredTurboFactor=%ld\n", lFactor);
  MrProt& P = pLink->prot();
  if (lFactor == 1) {
    // The angle is kept only when the factor really changes to 1. Setting 1 twice would otherwise
    // store the 90 degrees just played. Example: factor 15 with 150 degrees goes to 1, so 150 is
    // kept and 90 set; going back to 15 restores 150. This must run before the predecessor, as
    // both tests need the old factor.
    if (P.fastImaging().turboFactor() != 1) keptTurboFlipAngle() = P.flipAngle();
    P.flipAngle(90.0);
  } else if (P.fastImaging().turboFactor() == 1) {
    P.flipAngle(keptTurboFlipAngle());
  }
  const auto pfPrev = s_Predecessors.pfTurboFactorSet;
  // Without a usable predecessor nothing sets the factor here, and the protocol's current one is
  // returned.
  if (pfPrev == nullptr || pfPrev == &__turboFactorSetValueSetValue) return P.fastImaging().turboFactor();
  return pfPrev(pLink, lFactor, lIndex);
}

long _ctSmsGetValue(MrUILinkLimited<long>* pLink, long) {
  if (pLink == nullptr) return 0;
  MrProt& P = pLink->prot();
  long n = 0;
  if (P.kSpace().trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS) {
    n = P.sorvel().strips();
  } else {
    static ReorderInfoMARLO s_Reordering(-1, -1, -1);
    if (!s_Reordering.prepareCalculation(&P, &pLink->seqLimits())) return 0;
    // Example: 4 partitions x 2 averages x 10 lines per segment give 80 measurements, or 160 with
    // T2-decay compensation.
    n = s_Reordering.getPartitionsToMeasure() * P.averages() * s_Reordering.getLinesPerSegment() *
        (P.compensateT2Decay() ? 2 : 1);
  }
  bool bPhaseCorScans = false;
  long lPreparingTime = 0;
  fGetPrepScans(bPhaseCorScans, lPreparingTime, &P);
  if (bPhaseCorScans) ++n;
  const long lPeriod = P.physiology().phases() * P.tr()[0];
  // Rounds up to whole periods: 2,500,000 us of preparing time with one phase and a TR of
  // 1,000,000 us gives 3,499,999 / 1,000,000 = 3. The test for a positive period avoids a division
  // by zero.
  if (lPeriod > 0) n += (lPreparingTime + lPeriod - 1) / lPeriod;
  return n;
}

unsigned _solvePATConflict(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                           long lIndex) {
  if (pLink == nullptr) return 0;
  if (pLink->prot().PAT().PATMode() == SEQ::PAT_MODE_NONE) {
    unsigned uOld = 0;
    if (LinkSel* pMC = motionCorrectionOff(pLink, uOld)) {
      if (linkProtocolPrepares(pLink)) {
        if (pList) {
          mainChange(pLink, pList, 541, 540);
          writeConflictEntry(pList, 1, motionCorrectionEntry(pMC, uOld), 0);
        }
        return mrfw::ui::kSolved;
      }
      // Switching motion correction off did not make the protocol prepare, so the old selection
      // returns before the generic solver starts.
      pMC->value(uOld, 0);
    }
  }
  return _solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
}

unsigned _solvePhaseOSConflict(LinkDouble* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                               long lIndex) {
  if (pLink == nullptr || pPrevProt == nullptr) return 0;
  // The generic solver goes first, so motion correction is given up only when no solution exists
  // with it on.
  const unsigned r0 = _solveDoubleParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
  if (r0 != 0) return r0;
  unsigned uOld = 0;
  if (LinkSel* pMC = motionCorrectionOff(pLink, uOld)) {
    if (linkProtocolPrepares(pLink)) {
      if (pList == nullptr) return mrfw::ui::kSolved;
      std::fill(pList, pList + mrfw::ui::kEntryWords, intptr_t{0});
      pList[0] = pLink->labelId(pList + 1, lIndex);
      // Turns the fraction into percent rounded to one decimal: 0.1236 becomes 123.6 + 0.5,
      // truncated to 124, then 12.4.
      const auto percent = [](double d) { return std::trunc(d * 1000.0 + 0.5) * 0.1; };
      fFormatLimitValue(pList + 4, percent(pPrevProt->kSpace().phaseOversampling()), 1);
      fFormatLimitValue(pList + 10, percent(pLink->prot().kSpace().phaseOversampling()), 1);
      pList[16] = pLink->unitId(pList + 17, lIndex);
      writeConflictEntry(pList, 1, motionCorrectionEntry(pMC, uOld), 0);
      return mrfw::ui::kSolved;
    }
    // Motion correction off was not enough alone, so the generic solver tries again with it off.
    // Its own entries stay in the list, and the motion correction is appended behind them.
    const unsigned r = _solveDoubleParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
    if (r != 0) {
      if (pList && r == mrfw::ui::kSolved) appendConflictEntry(pList, motionCorrectionEntry(pMC, uOld));
      return r;
    }
    // Both attempts with motion correction off failed, so the selection is put back before the
    // last generic run.
    pMC->value(uOld, 0);
  }
  return _solveDoubleParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
}

unsigned _solveMdsModeConflict(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                               long lIndex) {
  if (pLink == nullptr || pPrevProt == nullptr) return 0;
  MrProt& P = pLink->prot();
  // Works on the protocol as it stands when called; switches this handler has already turned off
  // stay off.
  const auto fallback = [&] { return _solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex); };
  if (P.MDS().mode() == MDS_ONCO) {
    struct Filter {
      const char* tag;
      bool (*on)(const MrProt&);
    };
    // The table order is also the order of the list entries. Distortion correction counts as on
    // only when its mode differs from 1 and the multi-slice mode is not single-shot.
    const Filter filters[] = {
        {"flt_prescan_normalize", [](const MrProt& p) { return p.preScanNormalizeFilter().on(); }},
        {"flt_bific", [](const MrProt& p) { return p.BiFiCFilter().on(); }},
        {"flt_normalize", [](const MrProt& p) { return p.normalizeFilter().on(); }},
        {"flt_dist_corr",
         [](const MrProt& p) {
           return p.distortionCorrFilter().mode() != 1 && p.kSpace().multiSliceMode() != SEQ::MSM_SINGLESHOT;
         }},
        {"intro", [](const MrProt& p) { return p.intro(); }},
    };
    int iEntries = 0;
    bool bAnySwitched = false;
    bool bIntroSwitched = false;
    for (const Filter& f : filters) {
      if (!f.on(P)) continue;
      auto* pSwitch = _search<LinkBool>(pLink, f.tag);
      if (pSwitch == nullptr) continue;
      // The switch is queried and turned off while the mode is MDS_OFF, and the oncology mode
      // returns right after. Reading the state again then shows whether the change took effect; a
      // switch that stayed on is neither counted nor listed.
      P.MDS().mode(MDS_OFF);
      if (pSwitch->isEditable(0)) pSwitch->value(false, 0);
      P.MDS().mode(MDS_ONCO);
      if (f.on(P)) continue;
      if (std::strcmp(f.tag, "intro") == 0) bIntroSwitched = true;
      else bAnySwitched = true;
      if (pList) {
        // Stale further entries are cleared only once a first switch has changed. If none changes,
        // the generic solver receives the list as it came in.
        if (iEntries == 0) std::fill(pList + mrfw::ui::kEntryWords, pList + mrfw::ui::kListWords, intptr_t{0});
        // With the bound of 3, a fourth or fifth switch is still turned off but gets no entry of
        // its own.
        addEntry(pList, iEntries, switchedOff(pSwitch), 3);
      }
    }
    if (bIntroSwitched && pList == nullptr) return linkProtocolPrepares(pLink) ? mrfw::ui::kSolved : fallback();
    if (!bIntroSwitched && !bAnySwitched) return fallback();
    if (pList) mainChange(pLink, pList, 391, 392);
  } else {
    auto* pHyper = _search<LinkBool>(pLink, "hyperecho");
    // This branch can help only if hyperecho is on, the nominal field is at most 2.5 T and the
    // element exists; otherwise the generic solver takes over with nothing changed.
    if (!P.hyperecho() || SysProperties::getNominalBZero() > 2.5 || pHyper == nullptr) return fallback();
    pHyper->value(false, 0);
    if (pList) {
      mainChange(pLink, pList, 392, 391);
      writeConflictEntry(pList, 1, switchedOff(pHyper), 0);
    }
    auto* pAngle = _search<LinkDouble>(pLink, "angle_array");
    // Raises small angles only: 60 degrees becomes 120, while 150 stays. The listed old value
    // comes from the previous protocol, the new one is read back from the element.
    if (P.flipAngle() < 120.0 && pAngle != nullptr && pAngle->isEditable(0)) {
      pAngle->value(120.0, 0);
      if (pList) {
        mrfw::ui::confEntry(pList, 1)[19] = kMarkerNext;
        ConflictEntry e;
        e.label[0] = pAngle->labelId(e.label + 1, 0);
        fFormatLimitValue(e.oldValue, pPrevProt->flipAngle(), 0);
        fFormatLimitValue(e.newValue, pAngle->value(0), 0);
        e.unit[0] = pAngle->unitId(e.unit + 1, 0);
        writeConflictEntry(pList, 2, e, 0);
      }
    }
  }
  // Both modes end here: the changes count as solved only if the resulting protocol prepares.
  return linkProtocolPrepares(pLink) ? mrfw::ui::kSolved : fallback();
}

} // namespace marlo_ui

#endif // SEQ_REALTIME
