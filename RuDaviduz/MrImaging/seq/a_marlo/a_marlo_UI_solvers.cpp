// marlo's conflict solvers of the echo-timing parameters: each first tries the generic solver and
// otherwise switches off the option known to block the change (phase partial Fourier, T2-decay
// compensation, restore magnetisation, a non-normal RF pulse type, rotating-strip motion
// correction, more than one contrast), describing what it changed in the confirmation list.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"
#include "common/SEQEnums.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"

#include <cmath>

namespace marlo_ui {
// fwSolveBaseRes reads this at each call and passes it on to the framework solver, so an
// assignment takes effect with the next solve.
MarloLongLink::SolveHandler pOrgSolve_BaseRes = nullptr;
} // namespace marlo_ui

namespace {
using marlo_ui::ConflictEntry;

constexpr unsigned kMotionCorrectionOff = 5072;

bool debugOn() { return (lDebug_SEQ_UILink & 1) != 0; }
#define MARLO_UI_TRACE(...)                                                                      \
  do {                                                                                           \
    if (debugOn()) SEQ_TRACE_INFO(__VA_ARGS__);                                                  \
  } while (0)

// Prepares the link's protocol as it stands now, so it has to be called again after each option
// the solvers change. Without a sequence the answer is false.
bool prepares(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  return pSeq != nullptr && pSeq->prepareForBinarySearch(&pLink->prot());
}

// Supplies the protocol for the old values in the list. Without a previous protocol it is the
// current one, and an option already switched off then shows its new value as the old one too. The
// result is a reference, so it sees later changes to that protocol.
const MrProt& previousOr(const MrProt* pPrev, MrUILinkBase* pLink) { return pPrev ? *pPrev : pLink->prot(); }

// PF_OFF takes the default, 59, which is also the new text the solvers write after switching
// partial Fourier off.
unsigned pfText(const MrProt& rProt) {
  switch (rProt.kSpace().phasePartialFourierFactor()) {
  case SEQ::PF_HALF: return 55;
  case SEQ::PF_5_8: return 56;
  case SEQ::PF_6_8: return 57;
  case SEQ::PF_7_8: return 58;
  case SEQ::PF_AUTO: return 5098;
  default: return 59;
  }
}

unsigned rfText(const MrProt& rProt) {
  switch (rProt.txSpec().rfPulseType()) {
  case 1: return 111;
  case 4: return 113;
  case 8: return 471;
  default: return 112;
  }
}

unsigned dimText(const MrProt& rProt) {
  switch (rProt.kSpace().dimension()) {
  case SEQ::DIM_1: return 66;
  case SEQ::DIM_3: return 68;
  default: return 67;
  }
}

// PF_AUTO counts as 1.0, so the test for less than 0.7 in the reconstruction-mode solver is met by
// one half and five eighths (0.625) but not by automatic or six eighths.
double phasePFFactor(const MrProt& rProt) {
  switch (rProt.kSpace().phasePartialFourierFactor()) {
  case SEQ::PF_HALF: return 0.5;
  case SEQ::PF_5_8: return 0.625;
  case SEQ::PF_6_8: return 0.75;
  case SEQ::PF_7_8: return 0.875;
  default: return 1.0;
  }
}

// An entry whose values are text ids (selections, on/off).
ConflictEntry textEntry(intptr_t label, unsigned oldText, unsigned newText) {
  ConflictEntry e;
  e.label[0] = label;
  mrfw::ui::formatValueWords(e.oldValue, oldText);
  mrfw::ui::formatValueWords(e.newValue, newText);
  return e;
}

// Takes longs where textEntry takes unsigned text ids, so plain numbers such as the base
// resolution or the number of contrasts belong here.
ConflictEntry countEntry(intptr_t label, long oldValue, long newValue) {
  ConflictEntry e;
  e.label[0] = label;
  mrfw::ui::formatValueWords(e.oldValue, oldValue);
  mrfw::ui::formatValueWords(e.newValue, newValue);
  return e;
}

// An entry for another card parameter: its label and unit, the values as given.
ConflictEntry linkEntry(MrUILinkBase* pOther, unsigned oldText, unsigned newText) {
  // The id goes into the first word, and its arguments into the words after it, which the other
  // link fills through the pointer. A unit id of 0 is replaced by 1.
  ConflictEntry e;
  e.label[0] = pOther->labelId(&e.label[1], 0);
  mrfw::ui::formatValueWords(e.oldValue, oldText);
  mrfw::ui::formatValueWords(e.newValue, newText);
  e.unit[0] = pOther->unitId(&e.unit[1], 0);
  if (e.unit[0] == 0) e.unit[0] = 1;
  return e;
}

// Writes the main change (entry 0) with the link's label and unit and the given values.
void writeMainEntry(intptr_t* pList, MrUILinkBase* pLink, const intptr_t* oldWords, const intptr_t* newWords) {
  // Fills the entry by word position: label from 0, six words of old value from 4, six of new
  // value from 10, unit from 16. The entry is zeroed first so that nothing from an earlier attempt
  // remains in words not written here.
  intptr_t* e = mrfw::ui::confEntry(pList, 0);
  std::fill(e, e + mrfw::ui::kEntryWords, intptr_t{0});
  e[0] = pLink->labelId(&e[1], 0);
  std::copy(oldWords, oldWords + 6, e + 4);
  std::copy(newWords, newWords + 6, e + 10);
  e[16] = pLink->unitId(&e[17], 0);
  if (e[16] == 0) e[16] = 1;
}

// Rotating strips whose motion correction can still be switched off, with its editable selection.
MarloSelLink* motionCorrectionToSwitch(MrUILinkBase* pLink) {
  // Null means there is nothing to switch: another trajectory, mode 2 already set, no such
  // selection, or one that is not editable. The caller then gives up.
  const MrProt& p = pLink->prot();
  if (p.kSpace().trajectory() != SEQ::TRAJECTORY_ROTATING_STRIPS || p.sorvel().motionCorrectionMode() == 2)
    return nullptr;
  auto* pSel = _search<MarloSelLink>(pLink, "sorvelMotionCorr");
  return pSel != nullptr && pSel->isEditable(0) ? pSel : nullptr;
}

// These wrappers give the framework solvers marlo's own tests for the needed TE, TI and TR. The
// solvers below also call them with the result discarded once the protocol prepares; the call is
// then made for the list and not for the answer.
unsigned fwSolveLong(MarloLongLink* l, intptr_t* d, const void* c, const MrProt* p, long i) {
  return fUICSolveLongParamConflict(l, d, c, p, i, marlo_ui::teNeededTest(), &marlo_ui::_getTINeeded,
                                    &marlo_ui::fGetTRNeeded);
}
unsigned fwSolveDouble(MarloDoubleLink* l, intptr_t* d, const void* c, const MrProt* p, long i) {
  return fUICSolveDoubleParamConflict(l, d, c, p, i, marlo_ui::teNeededTest(), &marlo_ui::_getTINeeded,
                                      &marlo_ui::fGetTRNeeded);
}
unsigned fwSolveBool(MarloBoolLink* l, intptr_t* d, const void* c, const MrProt* p, long i) {
  return fUICSolveBoolParamConflict(l, d, c, p, i, marlo_ui::teNeededTest(), &marlo_ui::_getTINeeded,
                                    &marlo_ui::fGetTRNeeded);
}
unsigned fwSolveSelection(MarloSelLink* l, intptr_t* d, const void* c, const MrProt* p, long i) {
  return fUICSolveSelectionConflict(l, d, c, p, i, marlo_ui::teNeededTest(), &marlo_ui::_getTINeeded,
                                    &marlo_ui::fGetTRNeeded, 0);
}
unsigned fwSolveBaseRes(MarloLongLink* l, intptr_t* d, const void* c, const MrProt* p, long i) {
  return fUICSolveBaseResolutionConflict(l, d, c, p, i, marlo_ui::teNeededTest(), &marlo_ui::_getTINeeded,
                                         &marlo_ui::fGetTRNeeded, marlo_ui::pOrgSolve_BaseRes,
                                         marlo_ui::pOrgTry_baseResolution);
}

void traceNeededTE(const char* pszFn, MrUILinkBase* pLink, long i) {
  MARLO_UI_TRACE("%s: _this->prot().te()[%ld]=%ld getMyTE(alNeededTE[%ld],%ld)=%ld", pszFn, i, pLink->prot().te()[i], i,
                 i, getMyTE(alNeededTE[i], i));
}
} // namespace

// ---- TE and TI ----------------------------------------------------------------------------------

unsigned _marlo_solveTETITR_TEConflict(MarloDoubleLink* pLink, intptr_t* pList, const void* pAddMem,
                                       const MrProt* pPrevProt, long lIndex) {
  MrProt& p = pLink->prot();
  // An index outside the contrast arrays falls back to 0 for reading them, while the solver and
  // the formatter still receive the original lIndex.
  const long i = lIndex >= 0 && lIndex < marlo::kMaxContrasts ? lIndex : 0;
  traceNeededTE("_marlo_solveTETITR_TEConflict", pLink, i);
  bool bT2 = false;
  // The chosen TE does not fit the needed one. Switching T2-decay compensation off is the one
  // remedy tried here; if it is already off, there is no solution.
  if (!checkMyTE(p.te()[i], alNeededTE[i], i)) {
    if (!p.compensateT2Decay()) return 0;
    p.compensateT2Decay(false);
    // Two outcomes count as help: the protocol prepares at once, or the try flagged other timing
    // as necessary and the chosen TE now fits.
    if (prepares(pLink) || (bNeedOtherTETITR && checkMyTE(p.te()[i], alNeededTE[i], i))) bT2 = true;
    else return 0;
  }
  unsigned uResult = 0;
  // With the flag set, the generic solver has to find matching timing. Without it, there is
  // something to report only if the compensation was switched off.
  if (bNeedOtherTETITR) {
    uResult = marlo_ui::_solveDoubleParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
    if (uResult == 0) return 0;
  } else {
    if (!bT2) return 0;
    (void)fwSolveDouble(pLink, pList, pAddMem, pPrevProt, lIndex);
    uResult = mrfw::ui::kSolved;
  }
  if (pList == nullptr) return uResult;
  if (bT2) {
    // Entry 0 is the operator's own change, so the compensation goes into entry 1. The marker says
    // whether more entries follow, and the timing changes are then formatted after index 1 instead
    // of 0.
    marlo_ui::writeConflictEntry(pList, 1, textEntry(442, 392, 391), bNeedOtherTETITR ? marlo_ui::kMarkerNext : 0);
    fUICFormatTETRTIChanges(pLink, pList, pAddMem, pPrevProt, 1, lIndex);
  } else {
    fUICFormatTETRTIChanges(pLink, pList, pAddMem, pPrevProt, 0, lIndex);
  }
  return uResult;
}

unsigned _solveTETITR_TIConflict(MarloDoubleLink* pLink, intptr_t* pList, const void* pAddMem,
                                 const MrProt* pPrevProt, long lIndex) {
  MrProt& p = pLink->prot();
  traceNeededTE("_solveTETITR_TIConflict", pLink, 0);
  // Goes on only if the needed TI is exactly the one chosen. Any other value would mean replacing
  // the operator's input, so the change is refused.
  if (lNeededTI != p.ti()[0]) return 0;
  const unsigned uResult = marlo_ui::_solveDoubleParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
  if (pList != nullptr && pPrevProt != nullptr) {
    // The TI itself is the operator's change, not one the solver made.
    MrProt copy(*pPrevProt);
    copy.ti()[0] = p.ti()[0];
    fUICFormatTETRTIChanges(pLink, pList, pAddMem, &copy, 0, -1);
  }
  return uResult;
}

// ---- turbo factor and base resolution ------------------------------------------------------------

unsigned _solveTETITR_TurboConflict(MarloLongLink* pLink, intptr_t* pList, const void* pAddMem,
                                    const MrProt* pPrevProt, long lIndex) {
  MrProt& p = pLink->prot();
  bool bPF = false;
  bool bChanged = false;
  // Automatic partial Fourier is switched off before the generic solver gets a chance, since that
  // alone may make the protocol prepare. For any other setting the generic solver is the only
  // attempt.
  if (p.kSpace().phasePartialFourierFactor() == SEQ::PF_AUTO) {
    MARLO_UI_TRACE("_solveTETITR_TurboConflict: _this->prot().kSpace().phasePartialFourierFactor() == SEQ::PF_AUTO");
    p.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
    // If this prepares, bChanged stays false: partial Fourier is then the one extra change, and
    // TE, TI and TR are not added as dependents.
    if (prepares(pLink)) {
      (void)fwSolveLong(pLink, pList, pAddMem, pPrevProt, lIndex);
    } else {
      if (marlo_ui::_solveLongParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex) == 0) return 0;
      MARLO_UI_TRACE("_solveTETITR_TurboConflict: bChangedTETITR=TRUE");
      bChanged = true;
    }
    MARLO_UI_TRACE("_solveTETITR_TurboConflict: phasePartialFourierFactor==SEQ::PF_OFF helps!");
    bPF = true;
  } else {
    if (marlo_ui::_solveLongParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex) == 0) return 0;
    bChanged = true;
  }
  if (pList != nullptr && bPF) {
    ConflictEntry e = textEntry(53, pfText(previousOr(pPrevProt, pLink)), 59);
    marlo_ui::writeConflictEntry(pList, 1, e, bChanged ? marlo_ui::kMarkerNext : 0);
    fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, 1, -1);
  }
  // Runs without a list as well, because the dependent parameters are attached to the link and not
  // to the confirmation text. Parameters that are missing or not editable are passed over.
  if (bChanged) {
    for (const char* pszTag : {"te", "ti", "tr"}) {
      auto* pDep = _search<MarloDoubleLink>(pLink, pszTag);
      if (pDep != nullptr && pDep->isEditable(0)) pLink->addDependentParamPtr(pDep, 0);
    }
  }
  if (bPF) {
    if (auto* pPPFF = _search<MarloSelLink>(pLink, "ppff", 2, 0)) pLink->addDependentParamPtr(pPPFF, 0);
  }
  return mrfw::ui::kSolved;
}

// Works in steps, each giving up more: the solver above, then motion correction off, then both
// together. The first step that works ends the search.
unsigned _solveTurboFactorConflict(MarloLongLink* pLink, intptr_t* pList, const void* pAddMem,
                                   const MrProt* pPrevProt, long lIndex) {
  unsigned r = _solveTETITR_TurboConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
  if (r != 0) return r;
  MarloSelLink* pMC = motionCorrectionToSwitch(pLink);
  if (pMC == nullptr) return 0;
  // Kept for two uses: the old value in the list entry, and putting the selection back if the last
  // attempt fails too.
  const unsigned uNoted = pMC->value(0);
  pMC->value(kMotionCorrectionOff, 0);
  const ConflictEntry mc = linkEntry(pMC, uNoted, pMC->value(0));
  // No solver has run successfully at this point, so there is no main entry yet. It is written by
  // hand from the previous and current turbo factor, with motion correction as entry 1.
  if (prepares(pLink)) {
    if (pList == nullptr) return mrfw::ui::kSolved;
    const MrProt& prev = previousOr(pPrevProt, pLink);
    intptr_t oldWords[6] = {}, newWords[6] = {};
    mrfw::ui::formatValueWords(oldWords, static_cast<long>(prev.fastImaging().turboFactor()));
    mrfw::ui::formatValueWords(newWords, static_cast<long>(pLink->prot().fastImaging().turboFactor()));
    writeMainEntry(pList, pLink, oldWords, newWords);
    marlo_ui::writeConflictEntry(pList, 1, mc, 0);
    return mrfw::ui::kSolved;
  }
  // Motion correction is off by now, so the same solver works on a changed protocol and may find
  // timing it could not find before.
  r = _solveTETITR_TurboConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
  if (r == 0) {
    pMC->value(uNoted, 0);
    return 0;
  }
  // Appended after the entries that solver wrote, because their number varies with what it had to
  // change.
  if (pList != nullptr && r == mrfw::ui::kSolved) (void)marlo_ui::appendConflictEntry(pList, mc, 4);
  return r;
}

unsigned _solveBaseResConflict(MarloLongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                               long lIndex) {
  MARLO_UI_TRACE("_solveBaseResConflict: called, _this->value(%ld)=%ld", lIndex, pLink->value(lIndex));
  // The framework solver goes first. Its result still has to pass changeListCheck, so a nonzero r
  // can end as 0.
  const unsigned r = fwSolveBaseRes(pLink, pList, pAddMem, pPrevProt, lIndex);
  unsigned uResult = 0;
  if (r != 0) {
    uResult = marlo_ui::changeListCheck(r, pList);
  } else {
    uResult = marlo_ui::_solveByTRSearch(pLink, pList, pAddMem, pPrevProt, lIndex);
    if (uResult == 0) return 0;
    if (pList != nullptr) {
      // The TR search wrote the list, and entry 0 is now replaced by the base-resolution change.
      // Word 19, the marker for following entries, is read from the old entry and passed on so
      // that the entries behind it stay connected.
      const ConflictEntry main =
          countEntry(48, previousOr(pPrevProt, pLink).kSpace().baseResolution(), pLink->prot().kSpace().baseResolution());
      marlo_ui::writeConflictEntry(pList, 0, main, mrfw::ui::confEntry(pList, 0)[19]);
    }
    // The protocol found by the search must still pass the link's own try; if it does not, the
    // conflict counts as unsolved.
    if (!pLink->tryProt(pAddMem, pPrevProt, lIndex)) return 0;
    (void)fwSolveBaseRes(pLink, pList, pAddMem, pPrevProt, lIndex);
  }
  if (uResult != 0 && pList != nullptr) fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, 0, -1);
  return uResult;
}

// ---- options that block a change -----------------------------------------------------------------

unsigned _solveTETITR_CompT2DecayConflict(MarloBoolLink* pLink, intptr_t* pList, const void* pAddMem,
                                          const MrProt* pPrevProt, long lIndex) {
  MARLO_UI_TRACE("_solveTETITR_CompT2DecayConflict: called, _this->value(%ld)=%d", lIndex, pLink->value(lIndex) ? 1 : 0);
  MrProt& p = pLink->prot();
  bool bPF = false;
  bool bChanged = false;
  // The first attempt keeps partial Fourier. Only after it fails is partial Fourier switched off;
  // the protocol is then prepared again, and if that fails the generic solver gets a second run.
  if (marlo_ui::_solveBoolParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex) == 0) {
    p.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
    if (prepares(pLink)) {
      (void)fwSolveBool(pLink, pList, pAddMem, pPrevProt, lIndex);
    } else {
      if (marlo_ui::_solveBoolParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex) == 0) return 0;
      bChanged = true;
    }
    bPF = true;
  }
  if (pList == nullptr) return mrfw::ui::kSolved;
  if (bPF) {
    marlo_ui::writeConflictEntry(pList, 1, textEntry(53, pfText(previousOr(pPrevProt, pLink)), 59),
                                 bChanged ? marlo_ui::kMarkerNext : 0);
  }
  // The index is that of the last entry already written: 1 with the partial-Fourier entry, 0 when
  // just the main change is there.
  fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, bPF ? 1 : 0, -1);
  return mrfw::ui::kSolved;
}

unsigned _solveTETITR_ReconModeConflict(MarloSelLink* pLink, intptr_t* pList, const void* pAddMem,
                                        const MrProt* pPrevProt, long lIndex) {
  MARLO_UI_TRACE("_solveTETITR_ReconModeConflict: ");
  MrProt& p = pLink->prot();
  bool bPF = false, bChanged = false, bMode = false;
  // Three stages, each tried only when the one before found nothing: timing alone, then partial
  // Fourier off, then another PAT mode. A change from the second stage is kept in the third, so
  // the list can contain both.
  unsigned r = marlo_ui::_solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
  if (r != 0) {
    bChanged = true;
  } else {
    // Applies only if real-part images are calculated and the factor is below 0.7: 0.625 is
    // switched off, 0.75 is left alone and the third stage follows.
    if (p.calcRealPartImages() && phasePFFactor(p) < 0.7) {
      p.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
      bPF = true;
      r = prepares(pLink) ? mrfw::ui::kSolved : 0;
      if (r == 0) {
        r = marlo_ui::_solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
        bChanged = r != 0;
      }
    }
    if (r == 0) {
      auto* pPAT = _search<MarloSelLink>(pLink, "pat");
      // The order of these tests matters. The last one writes 541 into the PAT selection and
      // checks that it was accepted, so it must not run before the current mode, the link and the
      // allowed mask have been checked.
      if (p.PAT().PATMode() != 4 || pPAT == nullptr || (pLink->seqLimits().getPATMode().getAllowedMask() & 2) == 0 ||
          pPAT->value(541u, 0) != 541u)
        return 0;
      bMode = true;
      r = prepares(pLink) ? mrfw::ui::kSolved : 0;
      if (r == 0) {
        r = marlo_ui::_solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
        if (r == 0) return 0;
        bChanged = true;
      }
    }
  }
  if (pList != nullptr) {
    // n counts the entries after the main one, so the PAT entry lands at 1 or 2 depending on
    // whether partial Fourier was changed. The timing changes continue from there.
    int n = 0;
    if (bPF) {
      marlo_ui::writeConflictEntry(pList, ++n, textEntry(53, pfText(previousOr(pPrevProt, pLink)), pfText(p)),
                                   bChanged || bMode ? marlo_ui::kMarkerNext : 0);
    }
    if (bMode) marlo_ui::writeConflictEntry(pList, ++n, textEntry(544, 542, 541), bChanged ? marlo_ui::kMarkerNext : 0);
    if (bChanged) fUICFormatTETRTIChanges(pLink, pList, pAddMem, pPrevProt, n, -1);
  }
  return r != 0 ? mrfw::ui::kSolved : 0;
}

unsigned _solveTETITR_FlowCompConflict(MarloSelLink* pLink, intptr_t* pList, const void* pAddMem,
                                       const MrProt* pPrevProt, long lIndex) {
  MARLO_UI_TRACE("_solveTETITR_FlowCompConflict: called, _this->value(%ld)=%u", lIndex, pLink->value(lIndex));
  MrProt& p = pLink->prot();
  bool bDeft = false, bRF = false, bChanged = false;
  unsigned uResult = 0;
  // Timing alone is tried first. After that the restore pulse is switched off and, for 3D with a
  // pulse type other than normal, the pulse type is set to normal as well. After each switch the
  // protocol is prepared before the generic solver is asked again, so timing is left alone when
  // the option was enough.
  unsigned r = marlo_ui::_solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
  if (r != 0) {
    uResult = marlo_ui::changeListCheck(r, pList);
    bChanged = true;
  } else {
    // With restore already off there is nothing more to give up, so the RF pulse type is not tried
    // by itself.
    if (!p.deft()) return 0;
    p.deft(false);
    if (prepares(pLink)) {
      (void)fwSolveSelection(pLink, pList, pAddMem, pPrevProt, lIndex);
      uResult = mrfw::ui::kSolved;
    } else if (p.txSpec().rfPulseType() == SEQ::RF_NORMAL || p.kSpace().dimension() != SEQ::DIM_3) {
      r = marlo_ui::_solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
      if (r == 0) return 0;
      uResult = marlo_ui::changeListCheck(r, pList);
      bChanged = true;
    } else {
      p.txSpec().rfPulseType(SEQ::RF_NORMAL);
      bRF = true;
      if (prepares(pLink)) {
        (void)fwSolveSelection(pLink, pList, pAddMem, pPrevProt, lIndex);
        uResult = mrfw::ui::kSolved;
      } else {
        r = marlo_ui::_solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
        if (r == 0) return 0;
        MARLO_UI_TRACE("_solveTETITR_FlowCompConflict: bChangedTETITR=TRUE");
        uResult = marlo_ui::changeListCheck(r, pList);
        // changeListCheck can turn a found solution into 0, and then the switched options must not
        // be reported as a success.
        if (uResult == 0) return 0;
        bChanged = true;
      }
      MARLO_UI_TRACE("_solveTETITR_DeftConflict: RFType==SEQ::RF_NORMAL helps!");
    }
    if (uResult == 0) return 0;
    MARLO_UI_TRACE("_solveTETITR_FlowCompConflict: Deft==OFF helps!");
    bDeft = true;
  }
  if (uResult == 0 || pList == nullptr) return uResult;
  int n = 0;
  const MrProt& prev = previousOr(pPrevProt, pLink);
  if (bDeft) {
    // The old state comes from prev because the current protocol already has restore off. Text id
    // 2 takes its string from the next label word, the same convention the card's custom labels
    // use.
    ConflictEntry e = textEntry(2, prev.deft() ? 392 : 391, 391);
    e.label[1] = reinterpret_cast<intptr_t>("Restore Magn.");
    // The marker has to be set if either a pulse-type entry or timing changes come after this one;
    // the pulse-type entry below looks at the timing changes alone.
    marlo_ui::writeConflictEntry(pList, ++n, e, bChanged || bRF ? marlo_ui::kMarkerNext : 0);
  }
  if (bRF) marlo_ui::writeConflictEntry(pList, ++n, textEntry(110, rfText(prev), 112), bChanged ? marlo_ui::kMarkerNext : 0);
  fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, n, -1);
  return uResult;
}

unsigned _solveTETITR_DeftConflict(MarloBoolLink* pLink, intptr_t* pList, const void* pAddMem,
                                   const MrProt* pPrevProt, long lIndex) {
  MARLO_UI_TRACE("_solveTETITR_DeftConflict: called, _this->value(%ld)=%d", lIndex, pLink->value(lIndex) ? 1 : 0);
  MrProt& p = pLink->prot();
  bool bRF = false, bChanged = false;
  unsigned uResult = 0;
  // Like the flow-compensation solver, but restore is the operator's own choice here and cannot be
  // given up. That leaves timing and, for 3D, the RF pulse type.
  unsigned r = marlo_ui::_solveBoolParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
  if (r != 0) {
    MARLO_UI_TRACE("_solveTETITR_DeftConflict: bChangedTETITR=TRUE");
    uResult = marlo_ui::changeListCheck(r, pList);
    bChanged = true;
  } else if (p.txSpec().rfPulseType() == SEQ::RF_NORMAL || p.kSpace().dimension() != SEQ::DIM_3) {
    // There is no pulse type to change in this case, so the protocol is prepared, the generic
    // solver is asked once more, and the TR search comes last.
    if (prepares(pLink)) {
      (void)fwSolveBool(pLink, pList, pAddMem, pPrevProt, lIndex);
      uResult = mrfw::ui::kSolved;
    } else {
      r = marlo_ui::_solveBoolParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
      if (r != 0) {
        uResult = marlo_ui::changeListCheck(r, pList);
      } else {
        uResult = marlo_ui::_solveByTRSearch(pLink, pList, pAddMem, pPrevProt, lIndex);
        if (uResult == 0) return 0;
      }
      bChanged = true;
    }
  } else {
    // In 3D a pulse type other than normal is replaced first. This path ends with the generic
    // solver and does not go on to the TR search.
    p.txSpec().rfPulseType(SEQ::RF_NORMAL);
    bRF = true;
    if (prepares(pLink)) {
      (void)fwSolveBool(pLink, pList, pAddMem, pPrevProt, lIndex);
      uResult = mrfw::ui::kSolved;
    } else {
      r = marlo_ui::_solveBoolParamConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
      if (r == 0) return 0;
      MARLO_UI_TRACE("_solveTETITR_DeftConflict: bChangedTETITR=TRUE");
      uResult = marlo_ui::changeListCheck(r, pList);
      if (uResult == 0) return 0;
      bChanged = true;
    }
    MARLO_UI_TRACE("_solveTETITR_DeftConflict: RFType==SEQ::RF_NORMAL helps!");
  }
  if (uResult == 0 || pList == nullptr) return uResult;
  if (bRF) {
    // The old pulse text is taken from the previous protocol, since the current one already says
    // normal.
    marlo_ui::writeConflictEntry(pList, 1, textEntry(110, rfText(previousOr(pPrevProt, pLink)), 112),
                                 bChanged ? marlo_ui::kMarkerNext : 0);
  }
  fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, bRF ? 1 : 0, -1);
  return uResult;
}

unsigned _solveTETITR_DimensionDeftConflict(MarloSelLink* pLink, intptr_t* pList, const void* pAddMem,
                                            const MrProt* pPrevProt, long lIndex) {
  MrProt& p = pLink->prot();
  std::string sTrace = "_solveTETITR_DimensionDeftConflict: ";
  bool bRF = false, bContrasts = false, bChanged = false;
  unsigned uResult = 0;
  // For 3D without restore, the pulse type and the number of contrasts are set before the first
  // preparation, not after a failure. Both flags are raised only on a real change, so a protocol
  // that already complied gets no extra entries.
  if (p.kSpace().dimension() == SEQ::DIM_3 && !p.deft()) {
    sTrace += "SEQ::DIM_3 ";
    if (p.txSpec().rfPulseType() != SEQ::RF_NORMAL) {
      p.txSpec().rfPulseType(SEQ::RF_NORMAL);
      sTrace += "need RF-pulse-type normal, ";
      bRF = true;
    }
    if (p.contrasts() != 1) {
      p.contrasts(1);
      sTrace += "need contrasts=1, ";
      bContrasts = true;
    }
  }
  // Falls back to the TE/TR search when the generic solver finds nothing.
  auto solveOrSearch = [&]() -> unsigned {
    const unsigned r = marlo_ui::_solveSelectionConflict(pLink, pList, pAddMem, pPrevProt, lIndex);
    if (r != 0) return marlo_ui::changeListCheck(r, pList);
    return marlo_ui::_solveByTRSearch(pLink, pList, pAddMem, pPrevProt, lIndex);
  };
  // If the protocol prepares, the switches made above were enough and the timing stays as it was.
  // Otherwise the generic solver and then the search are used, and bChanged notes that timing
  // entries may follow.
  if (prepares(pLink)) {
    sTrace += "prep for BinarySearch WORKED. => OK";
    (void)fwSolveSelection(pLink, pList, pAddMem, pPrevProt, lIndex);
    uResult = mrfw::ui::kSolved;
  } else {
    sTrace += "prep for BinarySearch FAILED, ";
    uResult = solveOrSearch();
    bChanged = true;
    // Second round for the cases the block above left alone, such as 3D with restore: the pulse
    // type is set to normal and the whole sequence of attempts is repeated. bChanged is set anew,
    // because what the first round assumed about timing no longer holds.
    if (uResult == 0) {
      if (p.txSpec().rfPulseType() != SEQ::RF_NORMAL) {
        p.txSpec().rfPulseType(SEQ::RF_NORMAL);
        sTrace += "try with RF-pulse-type normal, ";
        bRF = true;
      }
      if (prepares(pLink)) {
        (void)fwSolveSelection(pLink, pList, pAddMem, pPrevProt, lIndex);
        uResult = mrfw::ui::kSolved;
        bChanged = false;
      } else {
        uResult = solveOrSearch();
        bChanged = uResult != 0;
      }
    }
    sTrace += uResult != 0 ? "called _solveSelectionDeftConflict with SUCCESS. => OK"
                           : "called _solveSelectionDeftConflict with BAD LUCK. => NOT OK";
  }
  // The steps are collected in one string, so the trace shows the whole course of a solve in a
  // single line, also when it failed.
  MARLO_UI_TRACE("%s", sTrace.c_str());
  if (uResult == 0) return 0;
  if (pList != nullptr) {
    const MrProt& prev = previousOr(pPrevProt, pLink);
    intptr_t oldWords[6] = {}, newWords[6] = {};
    mrfw::ui::formatValueWords(oldWords, dimText(prev));
    mrfw::ui::formatValueWords(newWords, dimText(p));
    intptr_t* e0 = mrfw::ui::confEntry(pList, 0);
    // The marker of the existing main entry is saved before the entry is rewritten with the
    // dimension texts; otherwise the link to the entries behind it would be lost.
    const intptr_t marker0 = e0[19];
    ConflictEntry main;
    main.label[0] = 65;
    std::copy(oldWords, oldWords + 6, main.oldValue);
    std::copy(newWords, newWords + 6, main.newValue);
    marlo_ui::writeConflictEntry(pList, 0, main, marker0);
    // n grows with each entry written: with pulse type and contrasts both changed they take 1 and
    // 2, and the timing changes are formatted after 2.
    int n = 0;
    if (bRF) {
      marlo_ui::writeConflictEntry(pList, ++n, textEntry(110, prev.txSpec().rfPulseType() == 1 ? 111 : 113, 112),
                                   bContrasts || bChanged ? marlo_ui::kMarkerNext : 0);
    }
    if (bContrasts) {
      marlo_ui::writeConflictEntry(pList, ++n, countEntry(64, prev.contrasts(), p.contrasts()),
                                   bChanged ? marlo_ui::kMarkerNext : 0);
    }
    fUICFormatTETRTIChanges(pLink, pList, nullptr, pPrevProt, n, -1);
  }
  return uResult;
}

#endif
