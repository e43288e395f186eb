// marlo's trajectory solver and the 3 T fat-saturation and RF-pulse-type solvers (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"
#include "uilink/UILinkSearch.h"

namespace marlo_ui {

namespace {

using LinkSel = MrUILinkSelection<unsigned>;
using LinkBool = MrUILinkSelection<bool>;
using LinkLong = MrUILinkLimited<long>;

constexpr unsigned kSolved = mrfw::ui::kSolved;

ConflictEntry entry(intptr_t label, intptr_t oldValue, intptr_t newValue) {
  ConflictEntry e;
  e.label[0] = label;
  e.oldValue[0] = oldValue;
  e.newValue[0] = newValue;
  return e;
}
// Id 121 goes in word 0 and the number itself in word 1, so a turbo factor raised from 7 to 15 is
// listed as {121, 7} and {121, 15}.
ConflictEntry numberEntry(intptr_t label, long lOld, long lNew) {
  ConflictEntry e;
  e.label[0] = label;
  e.oldValue[0] = 121;
  e.oldValue[1] = lOld;
  e.newValue[0] = 121;
  e.newValue[1] = lNew;
  return e;
}
// The first further entry in place when none is filled yet, else by the append rule.
void addEntry(intptr_t* pList, bool& rbFirstFilled, const ConflictEntry& e) {
  // Only the caller's flag decides here, the list is not inspected. Entry 0 belongs to the
  // parameter the user changed, so further entries start at index 1.
  if (!rbFirstFilled) {
    writeConflictEntry(pList, 1, e, 0);
    rbFirstFilled = true;
  } else {
    appendConflictEntry(pList, e);
  }
}

// A missing "pol" element counts as interpolation off. The comparison by address tells whether the
// link's own protocol is asked for, which can be read directly.
bool interpolationOn(MrUILinkBase* pLink, const MrProt* pProt) {
  auto* pPol = _search<LinkBool>(pLink, "pol");
  if (pPol == nullptr) return false;
  if (pProt == &pLink->prot()) return pPol->value(0);
  // The previous protocol's value: read through the link's value memory.
  pPol->storeInMemory();
  // The value has to be read between the two recall calls and kept in a local, because the link's
  // memory is cleared before the return.
  pPol->recallMemory(nullptr, pProt);
  const bool b = pPol->value(0);
  pPol->recallMemory(nullptr, nullptr);
  pPol->clearMemory();
  return b;
}

// Sets a selection found from pLink to uValue when it is editable and accepts it.
bool setSelection(MrUILinkBase* pLink, const char* pszTag, unsigned uValue, long lAllowed,
                  const ParLimOption<long>& rLimit) {
  // The order of the tests matters: the value is written only after the element was found, is
  // editable and the limits allow it. lAllowed is the protocol-side value and uValue the matching
  // card id, for example 4 and 197 for "inv". Success means the element reports the requested id
  // back.
  auto* p = _search<LinkSel>(pLink, pszTag);
  return p != nullptr && p->isEditable(0) && rLimit.isAllowed(lAllowed) && p->value(uValue, 0) == uValue;
}

} // namespace

// Removes what stands against rotating strips (elliptical filter, low turbo factor, averages,
// interpolation), then asks tryProt. If that fails, or if none of the first three was changed, the
// generic selection solver takes over. The list is completed at the end from a comparison with the
// previous protocol.
unsigned _solveTrajectoryConflict(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                                  long lIndex) {
  if (pLink == nullptr || pPrevProt == nullptr) return 0;
  MrProt& P = pLink->prot();
  const bool bStrips = P.kSpace().trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS;
  const bool bPrevInterpolation = bStrips && interpolationOn(pLink, pPrevProt);
  bool bChanged = false;
  if (bStrips) {
    if (P.ellipticalFilter().on()) {
      P.ellipticalFilter().on(false);
      P.ellipticalFilter().mode(0);
      bChanged = true;
    }
    // A factor of 8 becomes 15, while 9 and above stay. If the element is missing or locked the
    // factor is kept and the solver goes on.
    if (P.fastImaging().turboFactor() < 9) {
      auto* pTurbo = _search<LinkLong>(pLink, "turbo");
      if (pTurbo != nullptr && pTurbo->isEditable(0)) {
        pTurbo->value(15L, 0);
        bChanged = true;
      }
    }
    if (P.averages() > 1) {
      auto* pAvg = _search<LinkLong>(pLink, "avg");
      if (pAvg != nullptr && pAvg->isEditable(0)) {
        pAvg->value(1L, 0);
        bChanged = true;
      }
      // With PAT on, the trajectory is selected once more through its own element after the
      // averages were handled.
      if (P.PAT().PATMode() != SEQ::PAT_MODE_NONE) pLink->value(727u, lIndex);
    }
    // This change does not set bChanged, so interpolation as the only obstacle leads to the
    // generic solver below.
    if (interpolationOn(pLink, &P)) {
      if (auto* pPol = _search<LinkBool>(pLink, "pol")) pPol->value(false, 0);
    }
  }
  unsigned uResult = 0;
  bool bFirstFilled = false;
  if (bChanged && pLink->tryProt(pAddMem, pPrevProt, lIndex)) {
    uResult = kSolved;
    if (pList) {
      // The list is cleared first because entry 0 is built by hand: label at word 0 with its
      // arguments from word 1, old value at word 4, new value at word 10.
      std::fill(pList, pList + mrfw::ui::kListWords, intptr_t{0});
      pList[0] = pLink->labelId(pList + 1, lIndex);
      pList[4] = 726;
      pList[10] = 727;
      pList[16] = pLink->labelId(pList + 17, lIndex);
    }
  } else {
    uResult = _solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
    if (uResult != kSolved || pList == nullptr) return uResult;
    // The generic solver may have put its own entries into the list, so the ones below are
    // appended and do not overwrite entry 1.
    bFirstFilled = true;
  }
  // The conditions look at the previous protocol, so an entry shows the value before the selection
  // next to the one now in P.
  if (pList && bStrips) {
    if (pPrevProt->ellipticalFilter().on()) addEntry(pList, bFirstFilled, entry(276, 392, 391));
    if (pPrevProt->fastImaging().turboFactor() < 9) {
      addEntry(pList, bFirstFilled, numberEntry(83, pPrevProt->fastImaging().turboFactor(), P.fastImaging().turboFactor()));
    }
    if (pPrevProt->averages() > 1) addEntry(pList, bFirstFilled, numberEntry(9, pPrevProt->averages(), P.averages()));
    if (bPrevInterpolation) addEntry(pList, bFirstFilled, entry(62, 392, 391));
  }
  return uResult;
}

// Works in stages: SPAIR first gets the inversion switched, then the framework's solver is tried
// alone, and only when it finds nothing is the RF pulse type changed and the full solver with its
// TR search started.
unsigned _solveFatSatConflict3T(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                                long lIndex) {
  if (pLink == nullptr || pPrevProt == nullptr) return 0;
  if (lDebug_SEQ_UILink & 1) {
    SEQ_TRACE_INFO("_solveSelectionConflict: called, pThis->value(%ld)=%u\n", lIndex, pLink->value(lIndex));
  }
  MrProt& P = pLink->prot();
  SeqLim& L = pLink->seqLimits();
  // Value 32 is SPAIR. The inversion is set to protocol value 4 (card id 197), and tryProt alone
  // decides the result.
  if (P.preparationPulses().fatSuppression() == 32 && pPrevProt->preparationPulses().inversion() != 4) {
    if (!setSelection(pLink, "inv", 197, 4, L.getInversion())) return 0;
    return pLink->tryProt(pAddMem, pPrevProt, lIndex) ? kSolved : 0;
  }
  const unsigned r = fUICSolveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex, teNeededTest(),
                                                _getTINeeded, fGetTRNeeded, 0);
  if (r != 0) {
    const unsigned uResult = changeListCheck(r, pList);
    if (uResult != 0 && pList) fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, 0, -1);
    return uResult;
  }
  // The pulse type is changed only for fat suppression 2 coming from pulse type 1 or 2. Other
  // combinations end unsolved.
  const long lPrevType = pPrevProt->txSpec().rfPulseType();
  if (P.preparationPulses().fatSuppression() != 2 || (lPrevType != 1 && lPrevType != 2)) return 0;
  if (!setSelection(pLink, "rf_type", 113, 4, L.getRFPulseType())) return 0;
  // The result is not used. The sequence is prepared with the new pulse type before the solver
  // runs.
  linkProtocolPrepares(pLink);
  unsigned uResult = _solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
  if (uResult == 0) {
    uResult = _solveByTRSearch(pLink, pList, pAddMem, pPrevProt, lIndex);
    fUICSolveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex, teNeededTest(), _getTINeeded, fGetTRNeeded,
                               0);
    if (uResult == 0) return pLink->tryProt(pAddMem, pPrevProt, lIndex) ? kSolved : 0;
  }
  if (pList) {
    fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, 0, -1);
    // A zero label word means that entry 1 is still free and can be written in place. Otherwise
    // the pulse type is appended behind the time changes. The old value is 111 for type 1 and 112
    // for type 2.
    if (mrfw::ui::confEntry(pList, 1)[0] == 0) writeConflictEntry(pList, 1, entry(110, lPrevType == 1 ? 111 : 112, 113), 0);
    else appendConflictEntry(pList, entry(110, lPrevType == 1 ? 111 : 112, 113));
  }
  return pLink->tryProt(pAddMem, pPrevProt, lIndex) ? kSolved : 0;
}

// Mirror case of the fat-saturation solver: leaving pulse type 4 while the previous protocol had
// fat suppression 2 moves fat suppression to protocol value 4 (card id 35) before anything else is
// tried.
unsigned _solveRFTypeConflict3T(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                                long lIndex) {
  if (pLink == nullptr || pPrevProt == nullptr) return 0;
  MrProt& P = pLink->prot();
  bool bFatSatSwitched = false;
  if (P.txSpec().rfPulseType() != 4 && pPrevProt->preparationPulses().fatSuppression() == 2) {
    if (auto* pFatSat = _search<LinkSel>(pLink, "fat_sat")) {
      if (pFatSat->isEditable(0) && pLink->seqLimits().getFatSuppression().isAllowed(4)) pFatSat->value(35u, 0);
      if (pList) fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, 0, -1);
      // If the protocol prepares now, fat saturation is the only further change and the generic
      // solver is skipped. Otherwise that solver runs and the same entry is appended after its
      // own.
      if (linkProtocolPrepares(pLink)) {
        if (pList) writeConflictEntry(pList, 1, entry(32, 34, 35), 0);
        return kSolved;
      }
      bFatSatSwitched = true;
    }
  }
  const unsigned uResult = _solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
  if (uResult == 0 || !bFatSatSwitched) return uResult;
  if (pList) appendConflictEntry(pList, entry(32, 34, 35));
  return uResult;
}

} // namespace marlo_ui

#endif // SEQ_REALTIME
