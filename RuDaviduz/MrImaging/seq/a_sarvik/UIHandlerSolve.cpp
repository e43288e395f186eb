// sarvik's conflict solvers: raise the echo times and TR (free TE mode), move the echoes to in- and
// opposed-phase times (in-phase mode), or switch off what the changed parameter conflicts with
// (Dixon, fat saturation, elliptical scanning, 2D), and let the framework try the result.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIHandlerCommon.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik_UI.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"

#include <algorithm>

namespace sarvik_ui {

using namespace detail;

namespace {

constexpr unsigned kSolved = 129;

// Last step of the solvers: by now the link's protocol carries the changes, and a refusal by the
// framework becomes 0, which callers pass on as "no solution".
unsigned tried(MrUILinkBase* pLink, const void* pAddMem, const MrProt* pProt, long lIndex) {
  return pLink->tryProt(pAddMem, pProt, lIndex) ? kSolved : 0;
}

// Switches a parameter to an option: the link exists, is editable, the limits allow the protocol
// value behind the option, and the link reports the option back once set.
template <class L, class V> bool switchTo(MrUILinkBase* pFrom, const char* pszTag, V option, bool bAllowed) {
  auto* p = _search<L>(pFrom, pszTag, 0, 0);
  // The order of the tests matters: the value is set last, so a missing link, a locked one or an
  // option outside the limits ends the chain before anything is changed. Comparing the returned
  // option with the requested one catches a link that took something else.
  return p != nullptr && p->isEditable(0) && bAllowed && p->value(option, 0) == option;
}
// The link knows this choice as option 588, while the protocol and its limits use 1. The solvers
// below therefore read dixon() != 1 as Dixon being on.
bool dixonOff(MrUILinkBase* l) { return switchTo<SelLink>(l, "dixon", 588u, l->seqLimits().getDixon().isAllowed(1)); }
// The caller has to pass a matching pair, the link's option and the protocol mode behind it: 5035
// goes with mode 1, 5040 with mode 32. The limits are asked for the mode, the link is set with the
// option.
bool tomTo(MrUILinkBase* l, unsigned uOption, long lMode) {
  return switchTo<SelLink>(l, "tom", uOption, l->seqLimits().getTOM().isAllowed(lMode));
}
// Option 35 on the link corresponds to 4 in the protocol, which is why fatSatSolve tests fat(P) !=
// 4 for an active fat saturation.
bool fatSatOff(MrUILinkBase* l) {
  return switchTo<SelLink>(l, "fat_sat", 35u, l->seqLimits().getFatSuppression().isAllowed(4));
}
bool dimTo3D(MrUILinkBase* l) { return switchTo<SelLink>(l, "dim", 68u, l->seqLimits().getDimension().isAllowed(4)); }
bool esOff(MrUILinkBase* l) {
  return switchTo<BoolLink>(l, "es", false, l->seqLimits().getEllipticalScanning().isAllowed(1));
}

long fat(const MrProt& p) { return static_cast<long>(p.preparationPulses().fatSuppression()); }

// Word w of record r of the list.
intptr_t& word(intptr_t* pList, int r, int w) { return pList[20 * r + w]; }

// Record 1 after record 0 (zeroed, marked last, record 0 marked to continue) with its label, the
// before and after text ids, the unit and the continuation word.
void secondRecord(intptr_t* pList, intptr_t label, intptr_t before, intptr_t after, intptr_t continuation) {
  // Without a further record the list keeps record 0 alone and the solver carries on, since the
  // text does not affect the solution.
  intptr_t* r = mrfw::ui::appendConfEntry(pList, 0);
  if (r == nullptr) return;
  r[0] = label;
  r[4] = before;
  r[10] = after;
  r[16] = 1;
  r[19] = continuation;
}

// The kernel's minimum TR for the prepared protocol, times the segments, with the loop's additional
// time and the saturations when the segments exceed 1.
long neededSegmentedTR(Quendo* q, const MrProt& P) {
  // Reads the kernel, so the protocol must have been prepared after its last change. With a kernel
  // minimum of 5000 us, 3 segments, 2000 us additional time and 10000 us of saturations, the
  // result is 3 * 5000 + 12000 = 27000 us; with one segment it is the plain 5000 us.
  const long lSegments = P.fastImaging().segments();
  long lNeeded = q->getKernel().getlTRMin() * lSegments;
  if (lSegments > 1) lNeeded += q->getScanTimeAdditional() + q->getlScanTimeAllSats();
  return lNeeded;
}

} // namespace

// Handed to the framework's solvers as a callback. The cast yields null for a sequence object of
// another type, and the answer is then 0, as it is when the calculation fails.
int getTEForSolve(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Sequence* pSeq, long* alTE) {
  Quendo* q = pSeq != nullptr ? dynamic_cast<Quendo*>(pSeq->getSeq()) : nullptr;
  return q != nullptr && q->calcTEMinForCards(pMrProt, pSeqLim, pSeqExpo, pSeq, alTE) ? 1 : 0;
}

// Free TE mode: each echo from the start index at least its minimum after the ones before, then TR.
unsigned raiseTEsAndTR(MrUILinkBase* pLink, intptr_t* pList, const MrProt* R, long lStart) {
  // R supplies the TE and TR that are compared with the new minima. It may be the link's own
  // protocol, as in fatSatSolve and h2oSatSolve; that works because each TE is read before it is
  // set.
  if (R == nullptr) return 0;
  if (pList != nullptr) (void)pLink->formatConfirmationCause(pList, R, lStart);
  MrProt& P = pLink->prot();
  (void)prepare(pLink);
  TETRMin m;
  if (!teAndTRMin(pLink, P, m)) return 0;
  // lShift is the delay that has built up ahead of the current echo and moves every later one.
  // With minima of 3000 and 6000 us, no fills and an old first TE of 2500 us, echo 0 is requested
  // at 3000. If the limit grid gives 3010, lShift becomes 10 and echo 1 must reach 6010.
  long lShift = 0;
  for (long i = std::max(lStart, 0L); i < contrastsOf(P); ++i) {
    const long lTarget = lShift + m.alTEMin[i];
    if (R->te()[i] < lTarget) {
      const double dTaken = setTE(pLink, lTarget * 0.001, i, 5);
      lShift += rasterUp(dTaken * 1000.0 - lTarget);
    }
    // The minima leave out the TE fills, so a positive fill has to be added for the echoes behind
    // it. A negative one is left out, as it would pull the later targets too far forward.
    if (m.alTEFill[i] > 0) lShift += m.alTEFill[i];
  }
  // The TEs have changed, so the minimum TR is read again. It does not contain fills, hence lShift
  // on top. TR is raised when R's value is too short and otherwise left alone.
  if (!teAndTRMin(pLink, P, m)) return 0;
  const long lNeeded = m.lTRMin + lShift;
  if (R->tr()[0] < lNeeded) (void)setTRms(pLink, lNeeded * 0.001, 5);
  return tried(pLink, nullptr, R, lStart);
}

// In-phase mode: the echoes at the minimum (Dixon off) or at an in-/opposed-phase pair, then TR.
unsigned setInPhaseTEsAndTR(MrUILinkBase* pLink, const void* pAddMem, const MrProt* R, long lIndex) {
  if (R == nullptr) return 0;
  Quendo* q = getSeqFromLink(pLink);
  if (q == nullptr) return 0;
  MrProt& P = pLink->prot();
  // te below and the kernel have two entries, so the loops over the echoes must not run past them
  // whatever count R carries.
  const long lContrasts = std::clamp(R->contrasts(), 0L, kMaxContrasts);
  TETRMin m;
  (void)prepare(pLink);
  if (!teAndTRMin(pLink, P, m)) return 0;
  // Without Dixon the echoes go to their bare minima; setTE with mode 5 moves a value that misses
  // the limit grid upwards, so no echo is requested below its minimum.
  if (P.dixon() == 1) {
    for (long i = 0; i < lContrasts; ++i) (void)setTE(pLink, m.alTEMin[i] * 0.001, i, 5);
  } else {
    // The two minima go in as the earliest times and are replaced by the in-/opposed-phase pair.
    long te[2] = {m.alTEMin[0], m.alTEMin[1]};
    if (!q->findInOpposedPhaseEchoTimes(&P, te[0], te[1])) return 0;
    // Dixon is kept only if the echoes lie exactly one opposed-phase duration apart. With a
    // duration of 1200 us, the pair 2400/3600 keeps it and 1200/4800 switches it off. If R had
    // Dixon off, turning it on is the change being solved, and switching it off again would undo
    // that, so there is no solution.
    if (q->getlOpposedPhaseDuration(&P) != te[1] - te[0]) {
      if (R->dixon() == 1 || !dixonOff(pLink)) return 0;
    }
    for (long i = 0; i < lContrasts; ++i) (void)setTE(pLink, te[i] * 0.001, i, 5);
  }
  (void)prepare(pLink);
  // The echoes have just moved, and neededSegmentedTR reads the kernel; without the preparation
  // before it, TR would be judged by the old echo times.
  const long lNeeded = neededSegmentedTR(q, P);
  if (R->tr()[0] < lNeeded) (void)setTRms(pLink, lNeeded * 0.001, 5);
  return tried(pLink, pAddMem, R, lIndex);
}

namespace {
// Modes other than 1 and 32 get no solution here. The list reaches the free-mode solver alone, so
// a caller that wants the change described in mode 32 fills the list first, as ipsSolve and
// bwSolve do.
unsigned byTEMode(MrUILinkBase* pLink, intptr_t* pList, const void* pAddMem, const MrProt* R, long lIndex) {
  switch (pLink->prot().TOM()) {
  case 1: return raiseTEsAndTR(pLink, pList, R, lIndex);
  case 32: return setInPhaseTEsAndTR(pLink, pAddMem, R, lIndex);
  default: return 0;
  }
}
} // namespace

template <class L>
unsigned solveTEModeConflict(L* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  return byTEMode(pLink, pList, pAddMem, pPrevProt, lIndex);
}
// The template is declared in the header but defined here, so a link type used from another source
// file must be instantiated here or the program does not link.
template unsigned solveTEModeConflict<DoubleLink>(DoubleLink*, intptr_t*, const void*, const MrProt*, long);
template unsigned solveTEModeConflict<SelLink>(SelLink*, intptr_t*, const void*, const MrProt*, long);

unsigned matrixSolve(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  Quendo_UI* pUI = getUIFromLink(pLink);
  const auto pPrev = pUI != nullptr ? pUI->m_Matrix.savedSolveHandler() : nullptr;
  // The handler that was registered before gets the first try; sarvik's own solution follows when
  // it answers 0 or does not exist.
  if (pPrev != nullptr) {
    const unsigned r = pPrev(pLink, pList, pAddMem, pPrevProt, lIndex);
    if (r != 0) return r;
  }
  return byTEMode(pLink, pList, pAddMem, pPrevProt, lIndex);
}

unsigned contrastsSolve(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  if (pPrevProt == nullptr) return 0;
  MrProt& P = pLink->prot();
  // Going away from two contrasts while Dixon was on: Dixon has to go first, because the echo
  // times that byTEMode then calculates depend on it.
  if (pPrevProt->dixon() != 1 && pPrevProt->contrasts() == 2 && P.contrasts() != 2) {
    if (!dixonOff(pLink)) return 0;
    return byTEMode(pLink, pList, pAddMem, pPrevProt, lIndex);
  }
  const long lPrevTOM = pPrevProt->TOM();
  // What remains after this test is a step from one contrast to several in mode 32 or 64. That is
  // solved by going to the free TE mode with the echo times left as they are; other changes go to
  // the solver of the current mode.
  if ((lPrevTOM != 32 && lPrevTOM != 64) || pPrevProt->contrasts() != 1 || P.contrasts() == 1)
    return byTEMode(pLink, pList, pAddMem, pPrevProt, lIndex);
  if (!tomTo(pLink, 5035, 1)) return 0;
  return tried(pLink, pAddMem, &P, lIndex);
}

unsigned ipsSolve(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  if (pPrevProt == nullptr) return 0;
  switch (pPrevProt->TOM()) {
  case 1: return fUICSolveLongParamConflict(pLink, pList, nullptr, pPrevProt, lIndex, &getTEForSolve, nullptr, nullptr);
  // The change is written to the list before the solver runs, because setInPhaseTEsAndTR takes no
  // list and describes nothing itself.
  case 32: formatLongChange(pLink, pList, pAddMem, pPrevProt, lIndex); return setInPhaseTEsAndTR(pLink, pAddMem, pPrevProt, lIndex);
  default: return 0;
  }
}

unsigned bwSolve(DoubleLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  if (pPrevProt == nullptr) return 0;
  switch (pPrevProt->TOM()) {
  case 1: return raiseTEsAndTR(pLink, pList, pPrevProt, lIndex);
  case 32: formatDoubleChange(pLink, pList, pAddMem, pPrevProt, lIndex); return setInPhaseTEsAndTR(pLink, pAddMem, pPrevProt, lIndex);
  default: return 0;
  }
}

unsigned segmentsSolve(LongLink* pLink, intptr_t* pList, const void*, const MrProt* pPrevProt, long) {
  // The framework's solver is called with index 0 whatever index the link came with; invSolve does
  // the same.
  return fUICSolveSegmentsConflict(pLink, pList, nullptr, pPrevProt, 0, &getTEForSolve, nullptr, nullptr);
}
unsigned invSolve(SelLink* pLink, intptr_t* pList, const void*, const MrProt* pPrevProt, long) {
  return fUICInversionConflict(pLink, pList, nullptr, pPrevProt, 0, &getTEForSolve, nullptr, nullptr);
}

unsigned teSolve(DoubleLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  // The index is used on both protocols' TE arrays and selects the first echo to move, so one
  // outside the kernel's contrasts is turned away before any change.
  if (pPrevProt == nullptr || lIndex < 0 || lIndex >= kMaxContrasts) return 0;
  MrProt& P = pLink->prot();
  TETRMin m;
  // TE was raised: the later echoes and TR have to make room. The lower half of the method handles
  // a lowered TE, where the earlier echoes must give way.
  if (pPrevProt->te()[lIndex] < P.te()[lIndex]) {
    if (pList != nullptr) (void)pLink->formatConfirmationCause(pList, pPrevProt, lIndex);
    auto& wip = P.wipMemBlock();
    // Slots 10 and 11 hold the TE and TR minima of the standard readout recorded by
    // asymmetricMinima, so their difference is the time TR needs beyond TE. With 4000 and 9000 us,
    // a TE of 5000 needs a TR of 10000; a TR of 9500 selects the asymmetric readout (1), 10000 the
    // standard one (0).
    const bool bVariant = P.TOM() == 1 && P.kSpace().asymmetricEcho() && P.contrasts() == 1;
    if (bVariant)
      wip.alFree(5, pPrevProt->tr()[0] < pPrevProt->te()[0] + wip.alFree(11) - wip.alFree(10) ? 1 : 0);
    (void)prepare(pLink);
    if (!teAndTRMin(pLink, P, m)) return 0;
    if (bVariant) wip.alFree(5, 2);
    // The minima exclude the fills, so the shift starts with the fills up to and including the
    // changed echo, and its target is the new TE itself. With minima of 3000 and 6000 us and a
    // first fill of 2000, the targets are 5000 and 8000; a second echo that stood at 7000 is
    // raised to 8000.
    long lShift = 0;
    for (long k = 0; k <= lIndex; ++k) lShift += m.alTEFill[k];
    for (long i = lIndex; i < contrastsOf(P); ++i) {
      const long lTarget = lShift + m.alTEMin[i];
      if (pPrevProt->te()[i] < lTarget) {
        const double dTaken = setTE(pLink, lTarget * 0.001, i, 5);
        lShift += rasterUp(dTaken * 1000.0 - lTarget);
      }
    }
    if (!teAndTRMin(pLink, P, m)) return 0;
    // With interleaved slices one TR holds a pass for each slice, so both the minimum and the
    // shift count once per slice: 5 slices at 8000 + 2000 us need 50000 us. The lower bound of 1
    // covers an empty slice series.
    const long lFactor =
        P.kSpace().multiSliceMode() == SEQ::MSM_INTERLEAVED ? std::max(P.sliceSeries().size(), 1L) : 1L;
    const long lNeeded = lFactor * (m.lTRMin + lShift);
    if (pPrevProt->tr()[0] < lNeeded) (void)setTRms(pLink, lNeeded * 0.001, 5);
    return tried(pLink, pAddMem, pPrevProt, lIndex);
  }
  if (P.contrasts() < 2 || pPrevProt->te()[lIndex] == P.te()[lIndex]) return 0;
  // g is how far the echo before must still move forward. With no second echo, or with an
  // unchanged TE, there is nothing to move.
  long g = pPrevProt->te()[lIndex] - P.te()[lIndex];
  if (pList != nullptr) (void)pLink->formatConfirmationCause(pList, pPrevProt, lIndex);
  (void)prepare(pLink);
  // The slack between the echoes is that of the protocol before the change, so the fills are taken
  // from it. The copy is needed because teAndTRMin wants a protocol it may modify.
  MrProt prev = *pPrevProt;
  if (!teAndTRMin(pLink, prev, m)) return 0;
  for (long i = lIndex - 1; i >= 0 && g > 0; --i) {
    // The fill in front of the later echo absorbs part of g, and the rest moves this echo.
    // Lowering TE[1] from 9000 to 7000 us gives g = 2000; with a fill of 500, echo 0 has to start
    // 1500 us earlier.
    const long lGap = m.alTEFill[i + 1];
    if (g < lGap) {
      g = 0;
    } else {
      const long lRequested = pPrevProt->te()[i] + lGap - g;
      const double dTaken = setTE(pLink, lRequested * 0.001, i, 6);
      // Mode 6 may land below the request, and the extra distance is passed on to the echo before.
      g = g - lGap + rasterUp(lRequested - dTaken * 1000.0);
    }
  }
  return tried(pLink, pAddMem, &P, lIndex);
}

unsigned trSolve(DoubleLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  if (pPrevProt == nullptr) return 0;
  MrProt& P = pLink->prot();
  // A longer TR is no conflict this solver can resolve; it works by taking time out of the echoes.
  if (P.tr()[0] >= pPrevProt->tr()[0]) return 0;
  if (pList != nullptr) (void)pLink->formatConfirmationCause(pList, pPrevProt, lIndex);
  (void)prepare(pLink);
  MrProt prev = *pPrevProt;
  TETRMin m;
  if (!teAndTRMin(pLink, prev, m)) return 0;
  // b is the time TR has lost. The walk begins at the last echo, and the fills come from the
  // previous protocol, since they show how much slack there was to give.
  long b = pPrevProt->tr()[0] - P.tr()[0];
  for (long i = contrastsOf(P) - 1; i >= 0 && b > 0; --i) {
    const long lFill = m.alTEFill[i];
    if (b < lFill) {
      (void)setTE(pLink, (pPrevProt->te()[i] - b) * 0.001, i, 6);
      b = 0;
    } else {
      b -= lFill;
      const long lRequested = pPrevProt->te()[i] - b;
      const double dTaken = setTE(pLink, lRequested * 0.001, i, 6);
      b += rasterUp(lRequested - dTaken * 1000.0);
    }
  }
  return tried(pLink, pAddMem, &P, lIndex);
}

unsigned tomSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  if (pPrevProt == nullptr) return 0;
  Quendo* q = getSeqFromLink(pLink);
  UIHandlers* pH = q != nullptr ? &q->getUIHandlers() : nullptr;
  if (pH == nullptr) return 0;
  MrProt& P = pLink->prot();
  formatSelectionChange(pLink, pList, pAddMem, pPrevProt, lIndex);
  const long lTOM = P.TOM();
  // Entering the free mode is solved by switching Dixon off. If Dixon was not on before, this
  // solver has nothing to offer.
  if (lTOM == 1) {
    if (pPrevProt->dixon() == 1 || !dixonOff(pLink)) return 0;
    return tried(pLink, pAddMem, pPrevProt, lIndex);
  }
  if (lTOM != 2 && lTOM != 32 && lTOM != 64) return 0;
  // Dixon goes before the preparation, so that the kernel minima read next belong to the protocol
  // without it.
  if (P.dixon() != 1 && !dixonOff(pLink)) return 0;
  (void)prepare(pLink);
  const auto* pTEMin = q->getKernel().getalTEMin();
  int iLast = 0; // the last record written
  for (long j = 0; j < contrastsOf(P) && pTEMin != nullptr; ++j) {
    long v = pTEMin[j];
    if (lTOM == 32) v = q->roundUpToNextInPhaseTime(&P, v);
    if (lTOM == 64) v = q->roundUpToNextOpposedPhaseTime(&P, v);
    // A zero time means that no echo position was found for this mode, and the whole change is
    // given up.
    if (v == 0) return 0;
    // An entry is written for an echo whose time really changes. iLast advances after a successful
    // append, so the words below land in an existing record and iLast keeps pointing to the last
    // one.
    if (pList != nullptr && v != pPrevProt->te()[j] && mrfw::ui::appendConfEntry(pList, iLast) != nullptr) {
      const int r = ++iLast;
      word(pList, r, 0) = 26;
      word(pList, r, 1) = 23;
      word(pList, r, 2) = j + 1;
      word(pList, r, 4) = pH->formatDouble(&word(pList, r, 5), pPrevProt->te()[j] * 0.001, 2);
      word(pList, r, 10) = pH->formatDouble(&word(pList, r, 11), v * 0.001, 2);
      word(pList, r, 16) = 28;
      word(pList, r, 19) = 10;
    }
    (void)fitTEToLimits(pLink, v * 0.001, j);
  }
  // Each record was written with a continuation of 10; the last one must end the list. With no TE
  // entries this is record 0.
  if (pList != nullptr) word(pList, iLast, 19) = 0;
  if (pLink->tryProt(pAddMem, &P, lIndex)) return kSolved;
  return fUICStandardSolveHandler(pLink, pList, pPrevProt, &getTEForSolve, nullptr, nullptr, lIndex, nullptr);
}

unsigned fatSatSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  if (pPrevProt == nullptr) return 0;
  MrProt& P = pLink->prot();
  // The first matching conflict is solved and the others are not looked at: elliptical scanning
  // with fat suppression 8, then 2D with fat suppression 1, then Dixon with an active fat
  // suppression.
  if (P.kSpace().ellipticalScanning() && fat(P) == 8) {
    if (pList != nullptr) {
      formatSelectionChange(pLink, pList, pAddMem, pPrevProt, lIndex);
      secondRecord(pList, 63, 392, 391, 0);
    }
    if (!esOff(pLink)) return 0;
    return tried(pLink, pAddMem, pPrevProt, lIndex);
  }
  if (fat(P) == 1 && pPrevProt->kSpace().dimension() == SEQ::DIM_2) {
    if (pList != nullptr) {
      formatSelectionChange(pLink, pList, pAddMem, pPrevProt, lIndex);
      secondRecord(pList, 65, 67, 68, 10);
    }
    if (!dimTo3D(pLink)) return 0;
    if (!pLink->tryProt(pAddMem, pPrevProt, lIndex))
      return fUICStandardSolveHandler(pLink, pList, pPrevProt, &getTEForSolve, nullptr, nullptr, pList ? 1 : 0,
                                      nullptr);
    // secondRecord left a continuation of 10 for the case that the framework's solver goes on with
    // the list. The protocol was accepted at the first try, so record 1 ends it.
    if (pList != nullptr) word(pList, 1, 19) = 0;
    return kSolved;
  }
  if (fat(P) != 4 && pPrevProt->dixon() != 1) {
    if (!dixonOff(pLink)) return 0;
    // The reference is the link's protocol itself, so its current TE and TR are raised where they
    // are too short. Dixon is already off, so the mode 32 call below puts the echoes at their
    // minima.
    if (P.TOM() == 1) return raiseTEsAndTR(pLink, pList, &P, lIndex);
    if (P.TOM() == 32) return setInPhaseTEsAndTR(pLink, nullptr, &P, lIndex);
    return 0;
  }
  return 0;
}

unsigned h2oSatSolve(SelLink* pLink, intptr_t* pList, const void*, const MrProt*, long lIndex) {
  MrProt& P = pLink->prot();
  if (P.preparationPulses().waterSuppression() == SEQ::WATER_SUPPRESSION_OFF) return 0;
  if (!dixonOff(pLink)) return 0;
  if (P.TOM() == 1) return raiseTEsAndTR(pLink, pList, &P, lIndex);
  if (P.TOM() == 32) return setInPhaseTEsAndTR(pLink, nullptr, &P, lIndex);
  return 0;
}

unsigned dimSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  if (pPrevProt == nullptr) return 0;
  MrProt& P = pLink->prot();
  // The reverse of the 2D case in fatSatSolve: there the fat saturation was chosen and the
  // dimension yields, here 2D was chosen and the fat saturation yields.
  if (P.kSpace().dimension() != SEQ::DIM_2 || fat(*pPrevProt) != 1) return 0;
  if (pList != nullptr) {
    formatSelectionChange(pLink, pList, pAddMem, pPrevProt, lIndex);
    secondRecord(pList, 32, 33, 35, 10);
  }
  if (!fatSatOff(pLink)) return 0;
  if (!pLink->tryProt(pAddMem, pPrevProt, lIndex))
    return fUICStandardSolveHandler(pLink, pList, pPrevProt, &getTEForSolve, nullptr, nullptr, pList ? 1 : 0,
                                    nullptr);
  if (pList != nullptr) word(pList, 1, 19) = 0;
  return kSolved;
}

unsigned dixonSolve(SelLink* pLink, intptr_t* pList, const void*, const MrProt* pPrevProt, long lIndex) {
  MrProt& P = pLink->prot();
  SeqLim& L = pLink->seqLimits();
  // Dixon was switched on, so its conditions are set up one by one: mode 32, two contrasts,
  // asymmetric echo mode 2, a readout mode other than 2, shim mode 2 and a single measurement. A
  // condition already met is skipped, and one that cannot be met ends the attempt.
  if (P.dixon() != 1) {
    if (P.TOM() != 32 && !tomTo(pLink, 5040, 32)) return 0;
    if (P.contrasts() != 2 &&
        !switchTo<LongLink>(pLink, "contrasts", 2L, L.getContrasts().getMax() >= 2))
      return 0;
    if (!(P.kSpace().asymmetricEcho() && P.kSpace().asymmetricEchoMode() == 2) &&
        !switchTo<SelLink>(pLink, "aecho", 5054u, L.getAsymmetricEchoMode().isAllowed(2)))
      return 0;
    if (static_cast<long>(P.readOutMode()) == 2 &&
        !switchTo<SelLink>(pLink, "readout_mode", 759u, L.getReadOutMode().isAllowed(1)))
      return 0;
    if (static_cast<long>(P.adjustment().shimMode()) != 2 &&
        !switchTo<SelLink>(pLink, "shim_mode", 132u, L.getAdjShim().isAllowed(2)))
      return 0;
    // The link counts measurements, the limits count repetitions after the first, so one
    // measurement is allowed when the minimum of the repetitions is 0.
    if (P.measurements() > 1 && !switchTo<LongLink>(pLink, "meas", 1L, L.getRepetitions().getMin() <= 0)) return 0;
  }
  // P refers to the link's protocol, so this sees the mode set above: with Dixon on it is 32.
  switch (P.TOM()) {
  case 1: return raiseTEsAndTR(pLink, pList, pPrevProt, lIndex);
  case 32: return setInPhaseTEsAndTR(pLink, nullptr, pPrevProt, lIndex);
  default: return 0;
  }
}

unsigned esSolve(BoolLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  MrProt& P = pLink->prot();
  const long f = fat(P);
  if (!P.kSpace().ellipticalScanning() || (f != 1 && f != 8)) return 0;
  if (pList != nullptr) {
    // Record 0 is written by hand because formatSelectionChange takes a selection link and this
    // one is boolean. Words 4 and 10 are the texts before and after, the reverse of the pair
    // fatSatSolve uses when it turns elliptical scanning off.
    pList[0] = 63;
    pList[4] = 391;
    pList[10] = 392;
    pList[16] = 1;
    // f was read before fatSatOff, so the text still names the saturation that is about to go: 33
    // for value 1, 469 for value 8.
    secondRecord(pList, 32, f == 1 ? 33 : 469, 35, 0);
  }
  if (!fatSatOff(pLink)) return 0;
  return tried(pLink, pAddMem, pPrevProt, lIndex);
}

unsigned baseResolutionSolve(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                             long lIndex) {
  Quendo* q = getSeqFromLink(pLink);
  // Without a sequence behind the link there is no kept handler, and the framework's solver is
  // called with null in its place.
  const auto pKept = q != nullptr ? q->getUIHandlers().get<LongLink::SolveHandler>(25) : nullptr;
  return fUICSolveBaseResolutionConflict(pLink, pList, pAddMem, pPrevProt, lIndex, &getTEForSolve, nullptr, nullptr,
                                         pKept, nullptr);
}

unsigned dixonReadoutSolve(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                           long lIndex) {
  MrProt& P = pLink->prot();
  // dixonOff stands last in the condition, so Dixon is touched only when it was on before and the
  // readout mode is now 2. In other cases, the solver of the TE mode runs with Dixon as it is.
  if (pPrevProt != nullptr && pPrevProt->dixon() != 1 && static_cast<long>(P.readOutMode()) == 2 && !dixonOff(pLink))
    return 0;
  switch (P.TOM()) {
  case 1: return raiseTEsAndTR(pLink, pList, pPrevProt, lIndex);
  case 32: return setInPhaseTEsAndTR(pLink, pAddMem, pPrevProt, lIndex);
  default: return 0;
  }
}

} // namespace sarvik_ui
#endif
