// sarvik's protocol-card handlers: the shared pieces (link to sequence, confirmation fillers,
// number and duration words), the set-value follow-ups, availability, options and tool tips.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIHandler.h"

#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik_UI.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIHandlerCommon.h"
#include "RuDaviduz/MrImaging/seq/common/GridFit.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

namespace sarvik_ui {

constexpr const char* kSource = "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik_UI";

// Gives null for a null link, a link without a sequence, or a sequence of another class. Callers
// must test the result, since the same handlers may meet any of these cases.
Quendo* getSeqFromLink(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink != nullptr ? pLink->sequence() : nullptr;
  return pSeq != nullptr ? dynamic_cast<Quendo*>(pSeq->getSeq()) : nullptr;
}
Quendo_UI* getUIFromLink(MrUILinkBase* pLink) {
  Quendo* q = getSeqFromLink(pLink);
  return q != nullptr ? q->getpUI() : nullptr;
}

namespace detail {

// Needs a valid link. It is false both when there is no sequence and when the preparation fails;
// the set-value follow-ups ignore the result and carry on with what the sequence then reports.
bool prepare(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  return pSeq != nullptr && pSeq->prepareForBinarySearch(&pLink->prot());
}

SeqExpo* expoOf(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  return pSeq != nullptr ? pSeq->getSEQ_BUFF()->getSeqExpo() : nullptr;
}

// Keeps loops over the per-contrast arrays within kMaxContrasts, whatever count the protocol
// holds.
long contrastsOf(const MrProt& rProt) { return std::clamp(rProt.contrasts(), 0L, kMaxContrasts); }

// Tries the protocol as it stands first and falls back on a relaxed copy. On success r is filled
// and rProt may have changed in one free parameter; on false the contents of r must not be used.
bool teAndTRMin(MrUILinkBase* pLink, MrProt& rProt, TETRMin& r) {
  Quendo* q = getSeqFromLink(pLink);
  Sequence* pSeq = pLink->sequence();
  if (q == nullptr || pSeq == nullptr) return false;
  r = TETRMin{};
  if (mrfw::isSuccess(
          q->getTEAndTRMin(&rProt, &pLink->seqLimits(), expoOf(pLink), pSeq, r.alTEMin, r.alTEFill, &r.lTRMin)))
    return true;
  // The minima do not depend on TR or on the TE mode, but the preparation refuses a TR that is too
  // short (the very protocols the solvers mend) and, with minimum TE or in-/opposed-phase echoes,
  // every TE but the one its mode asks for: the minima are then those of the same protocol with
  // free echo times and the longest TR the limits allow.
  MrProt freeTE = rProt;
  freeTE.TOM(1);
  const ParLim<long>* pTR = pLink->seqLimits().getTR().mrfw_at(0);
  // The TR of the copy is raised, never lowered, so a protocol already beyond the limit keeps its
  // own value.
  if (pTR != nullptr) freeTE.tr()[0] = std::max(freeTE.tr()[0], pTR->getMax());
  // If relaxing changed neither the TE mode nor the TR, a second attempt would merely repeat the
  // failed one.
  if (freeTE.TOM() == rProt.TOM() && freeTE.tr()[0] == rProt.tr()[0]) return false;
  // Cleared again because the failed first attempt may have left part of its results behind.
  r = TETRMin{};
  if (mrfw::isFailure(
          q->getTEAndTRMin(&freeTE, &pLink->seqLimits(), expoOf(pLink), pSeq, r.alTEMin, r.alTEFill, &r.lTRMin)))
    return false;
  // This is the one value taken over from the copy; the free TE mode and the long TR are dropped
  // with it.
  rProt.wipMemBlock().alFree(12, freeTE.wipMemBlock().alFree(12));
  return true;
}

// Works on a grid of 10 us. The 0.1 added before the cast keeps a result held as 119.9999999 from
// being cut to 119.
long rasterUp(double dValue_us) { return static_cast<long>(fitValueToIncrement(0.0, 3.6e9, dValue_us, 10.0) + 0.1); }

// Returns the value actually taken, which may differ from the one asked for; contrastsSetValue
// relies on that difference.
double setTE(MrUILinkBase* pLink, double dTE_ms, long lIndex, unsigned long ulMode) {
  double v = dTE_ms;
  return fUICSetWithinLimits(pLink, v, "te", ulMode, lIndex);
}
double setTRms(MrUILinkBase* pLink, double dTR_ms, unsigned long ulMode) {
  double v = dTR_ms;
  return fUICSetWithinLimits(pLink, v, "tr", ulMode, 0);
}

long lowestConcatFill(Quendo* q, const MrProt& rProt) {
  SeqLoopRepaired& loop = q->getRunLoop();
  // Bounded by the loop's own count of concatenations: the protocol may ask for more than the
  // last preparation set up.
  const long n = std::min({std::max(rProt.concatenations(), 1L), loop.getlConcatenations(), kMaxConcatenations});
  long lMin = std::numeric_limits<long>::max();
  for (long k = 0; k < n; ++k) lMin = std::min(lMin, loop.getlTRFillInConcat(k));
  // Without any concatenation the loop leaves lMin at the largest long, so zero is returned
  // instead. Otherwise fills of 500, 300 and 800 give 300.
  return n > 0 ? lMin : 0;
}

// Reads the link's value in another protocol (the one before the change) and restores the current.
template <class L, class Read> void readPrevious(L* pLink, const void* pAddMem, const MrProt* pPrevProt, Read read) {
  // The current state is stored first, so that the second recall, with a null protocol, can bring
  // it back after the read.
  pLink->storeInMemory(pAddMem);
  if (pLink->recallMemory(pAddMem, pPrevProt)) {
    read();
    (void)pLink->recallMemory(pAddMem, nullptr);
  } else {
    // When the earlier protocol cannot be recalled, the current value is read instead, and old and
    // new then show the same.
    read();
  }
  pLink->clearMemory();
}

} // namespace detail

using namespace detail;

// Splits a number into whole part, separator, count of decimals and decimals. The sign is carried
// by the return value alone: -2.5 at precision 1 gives 2, 46, 1, 5 and returns 399. A null pWords
// is allowed and yields just the return value.
unsigned formatDoubleWords(intptr_t* pWords, double dValue, int iPrecision) {
  iPrecision = std::clamp(iPrecision, 0, 9);
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%.*f", iPrecision, dValue);
  long whole = 0, decimals = 0;
  bool bNegative = false;
  // A number whose parts do not fit the words (or the buffer) gives 0, 32, 0, 0.
  if (!(std::fabs(dValue) < 1e15) || n <= 0 || static_cast<std::size_t>(n) >= sizeof text) {
    iPrecision = 0;
  } else {
    // Sign and parts read from the text: -0.5 keeps its sign, 1.05 its decimals 5 (with count 2).
    const char* t = text;
    bNegative = *t == '-';
    if (bNegative) ++t;
    (void)std::sscanf(t, "%ld.%ld", &whole, &decimals);
    if (whole == 0 && decimals == 0) bNegative = false; // "-0.0" shows unsigned
  }
  if (pWords != nullptr) {
    pWords[0] = static_cast<intptr_t>(whole);
    pWords[1] = iPrecision != 0 ? 46 : 32;
    pWords[2] = iPrecision;
    pWords[3] = static_cast<intptr_t>(decimals);
  }
  return bNegative ? 399 : 127;
}

// Chooses the form by length and returns the matching code. Negative, NaN or too long times return
// 79 before any word is written, so the words mean nothing then.
unsigned formatDuration(intptr_t* pWords, double dTime_us) {
  const double s = dTime_us * 1e-6;
  if (!(s >= 0.0) || s > 2147483647.0) return 79;
  // Short times show one decimal. The parts are read from the rounded text, so 9.96 s becomes
  // "10.0" and gives 10 and 0 rather than 9 and 10. Exactly zero goes to the branch below.
  if (s > 0.0 && s < 10.0) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f", s);
    int whole = 0, tenth = 0;
    (void)std::sscanf(text, "%d.%d", &whole, &tenth);
    if (pWords != nullptr) {
      pWords[0] = whole;
      pWords[1] = tenth;
    }
    return 393;
  }
  // Rounds to whole seconds before splitting, so no part can reach 60 by rounding. 3725.4 s
  // becomes 3725 and is written as 5 seconds, 2 minutes, 1 hour, smallest unit first.
  const auto total = static_cast<long long>(s + 0.5);
  const long long hours = total / 3600;
  const long long minutes = (total / 60) % 60;
  const long long seconds = total % 60;
  if (pWords != nullptr) {
    pWords[0] = static_cast<intptr_t>(seconds);
    pWords[1] = static_cast<intptr_t>(minutes);
    pWords[2] = static_cast<intptr_t>(hours);
  }
  return hours == 0 ? 103 : (hours < 24 ? 104 : 79);
}

namespace {

// Entry 0 of the list with the value words written by write(words, link) for both values.
template <class L, class Write>
void fillChange(L* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex, Write write) {
  // The layout is fixed: label at 0, old value at 4, new value at 10, unit at 16, each followed by
  // its words. A writer may therefore fill at most five words; formatDoubleWords needs four.
  if (pList == nullptr) return;
  pList[0] = pLink->labelId(pList + 1, lIndex);
  pList[10] = write(pList + 11, pLink, lIndex);
  pList[16] = pLink->unitId(pList + 17, lIndex);
  // Done last, since the link shows the earlier protocol while this runs; label, new value and
  // unit are read from the current one.
  readPrevious(pLink, pAddMem, pPrevProt, [&] { pList[4] = write(pList + 5, pLink, lIndex); });
}

} // namespace

void formatSelectionChange(SelLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                           long lIndex) {
  // For a selection the value itself serves as the code, so no words are written.
  fillChange(pLink, pList, pAddMem, pPrevProt, lIndex,
             [](intptr_t*, SelLink* p, long i) { return static_cast<intptr_t>(p->value(i)); });
}
void formatDoubleChange(DoubleLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt,
                        long lIndex) {
  // Precision 0 rounds the shown number, so 2.6 appears as 3 in the confirmation while the
  // protocol keeps its value.
  fillChange(pLink, pList, pAddMem, pPrevProt, lIndex, [](intptr_t* w, DoubleLink* p, long i) {
    return static_cast<intptr_t>(formatDoubleWords(w, p->value(i), 0));
  });
}
void formatLongChange(LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrevProt, long lIndex) {
  fillChange(pLink, pList, pAddMem, pPrevProt, lIndex, [](intptr_t* w, LongLink* p, long i) {
    return static_cast<intptr_t>(formatDoubleWords(w, static_cast<double>(p->value(i)), 0));
  });
}

// ---- set-value follow-up

namespace {
// One flag for each value type, shared by all links of that type. It stays set while the follow-up
// changes the TR, so a handler of the same type called from there stops after its predecessor.
template <class T> bool& followUpRunning() {
  static bool bRunning = false;
  return bRunning;
}

long fatCode(const MrProt& rProt) { return static_cast<long>(rProt.preparationPulses().fatSuppression()); }
} // namespace

// Lets the previous handler store the value first, then brings echo times, TR, reordering and
// lines per shot into line with it. The return value is the predecessor's result; the follow-ups
// do not alter it.
template <class L, class T>
T adaptAfterSetValue(L* pLink, T value, long lIndex, T (*pPrev)(L*, T, long), bool bNoTRRaise) {
  T result = value;
  if (pPrev != nullptr) result = pPrev(pLink, value, lIndex);
  if (followUpRunning<T>()) return result;
  Quendo* q = getSeqFromLink(pLink);
  if (q == nullptr) return result;
  MrProt& P = pLink->prot();
  SeqLim& L_ = pLink->seqLimits();
  bool bPrepared = false;

  if (P.TOM() == 2) {
    (void)prepare(pLink);
    bPrepared = true;
    SBBKESPKernelRepaired& k = q->getKernel();
    const auto* pTEMin = k.getalTEMin();
    const auto* pTEFill = k.getalTEFill();
    if (pTEMin != nullptr)
      for (long i = 0; i < contrastsOf(P); ++i) (void)fitTEToLimits(pLink, pTEMin[i] * 0.001, i);
    const long lSegments = P.fastImaging().segments();
    // The TE fill is taken out because minimum TE does not need it. With 4 segments, a kernel TR
    // of 5000 us and a fill of 200 us, 4 * 4800 = 19200 us are needed. Segmented protocols add the
    // extra scan time and the saturation time once per shot.
    long lNeeded = lSegments * (k.getlTRMin() - (pTEFill != nullptr ? pTEFill[0] : 0));
    if (lSegments > 1) lNeeded += q->getScanTimeAdditional() + q->getlScanTimeAllSats();
    // The TR is only ever raised here. setTR passes bNoTRRaise, so that a TR the user has just
    // entered is not replaced at once.
    if (P.tr()[0] < lNeeded && !bNoTRRaise) {
      followUpRunning<T>() = true;
      (void)setTRms(pLink, lNeeded * 0.001, 5);
      followUpRunning<T>() = false;
    }
  }

  const long lFat = fatCode(P);
  // Prepares at most once per follow-up; if the minimum-TE branch has already done so, its
  // preparation is reused.
  auto ensurePrepared = [&] {
    if (!bPrepared) (void)prepare(pLink);
    bPrepared = true;
  };
  if (lFat == 8 || lFat == 32) {
    auto* pReorder = _search<SelLink>(pLink, "reorder", 0, 0);
    ensurePrepared();
    // The pointer test must precede isAvailable, since the search may find no reorder link. Code
    // 32 skips the breast test here; code 8 does not.
    const bool bApplies = q->getReorderMode() != Quendo::ReorderRadial && pReorder != nullptr &&
                          (lFat == 32 || !q->isBreastApplication(&P, &L_)) && pReorder->isAvailable(0);
    if (bApplies) {
      const double dAngle = q->getCSatFlipAngle4LinearReorderingDeg();
      const long lOrder = static_cast<long>(P.kSpace().reordering());
      // Zero means that the order stays. For code 8 the change goes either way, depending on the
      // saturation flip angle; for code 32 just a linear order is replaced. Any other order is
      // left alone.
      unsigned uTarget = 0;
      if (lFat == 8 && lOrder == SEQ::RS_LINEAR && q->shouldBeCentricReordering(dAngle)) uTarget = 435;
      if (lFat == 8 && lOrder == SEQ::RS_CENTRIC && q->shouldBeLinearReordering(dAngle)) uTarget = 434;
      if (lFat == 32 && lOrder == SEQ::RS_LINEAR) uTarget = 435;
      if (uTarget != 0) {
        (void)pReorder->value(uTarget, 0);
        // Marks the reordering as dependent on the edited parameter, and only when a change was
        // requested.
        pLink->addDependentParamPtr(pReorder, 0);
      }
    }
  }
  // These are the codes for which linesPerShotIsAvailable shows the parameter; the two lists must
  // stay equal.
  if (lFat == 1 || lFat == 8 || lFat == 32) {
    ensurePrepared();
    if (q->getReorderMode() != Quendo::ReorderRadial) {
      // The lines per shot follow the lines per saturation; the link keeps (and shows) what it
      // took, and the edited parameter keeps the value it was given.
      if (auto* pLPS = _search<LongLink>(pLink, "lines_per_shot", 0, 0))
        (void)pLPS->value(q->getRunLoop().getlLinesPerSat(), 0);
    }
  }
  return result;
}

// The template body lives in this source, so other sources can link only against the types
// instantiated here. A handler for a new link type needs its own line.
template long adaptAfterSetValue<LongLink, long>(LongLink*, long, long, long (*)(LongLink*, long, long), bool);
template double adaptAfterSetValue<DoubleLink, double>(DoubleLink*, double, long,
                                                        double (*)(DoubleLink*, double, long), bool);
template bool adaptAfterSetValue<BoolLink, bool>(BoolLink*, bool, long, bool (*)(BoolLink*, bool, long), bool);
template unsigned adaptAfterSetValue<SelLink, unsigned>(SelLink*, unsigned, long,
                                                         unsigned (*)(SelLink*, unsigned, long), bool);

// Gives the smallest grid value not below the wanted TE or the lower limit, counting the grid down
// from the upper limit. With limits 1000 to 10000 us, step 300 and 4.1 ms wanted, 5900 / 300 = 19
// steps give 10000 - 5700 = 4300 us. A TE above the limits, a zero step or a range narrower than
// one step gives the upper limit.
double fitTEToLimits(MrUILinkBase* pLink, double dTE_ms, long lIndex) {
  ParLimArray<long>& a = pLink->seqLimits().getTE();
  const ParLim<long>& te = a[lIndex];
  long lLow = te.getMin(), lHigh = te.getMax();
  if (lLow > lHigh) std::swap(lLow, lHigh);
  const long lStep = std::labs(te.getInc());
  long lValue = lHigh;
  if (lStep > 0 && lHigh - lLow >= lStep) {
    const auto d = static_cast<long>(dTE_ms * 1000.0 + 0.5);
    if (d <= lHigh) lValue = lHigh - lStep * ((lHigh - std::max(lLow, d)) / lStep);
  }
  MrProt& P = pLink->prot();
  // Written straight into the protocol, not through the TE link, so no TE handler runs.
  if (lIndex >= 0 && lIndex < static_cast<long>(P.te().size())) P.te()[lIndex] = lValue;
  return lValue * 0.001;
}

long contrastsSetValue(LongLink* pLink, long value, long lIndex) {
  Quendo_UI* pUI = getUIFromLink(pLink);
  Quendo* q = getSeqFromLink(pLink);
  MrProt& P = pLink->prot();
  // Must be read before the previous handler runs, because that handler may already store the new
  // count.
  const long lOld = P.contrasts();
  const auto pPrev = pUI != nullptr ? pUI->m_Contrasts.savedSetValueHandler() : nullptr;
  long lNew = pPrev != nullptr ? pPrev(pLink, value, lIndex) : value;
  if (q == nullptr) return lNew;
  // The new count indexes the per-contrast arrays below: keep it within the contrasts limit and
  // what the kernel can play.
  const ParLim<long>& lim = pLink->seqLimits().getContrasts();
  const long lMax = std::min(kMaxContrasts, lim.getMax() > 0 ? lim.getMax() : kMaxContrasts);
  lNew = std::clamp(lNew, 1L, lMax);
  if (P.contrasts() != lNew) P.contrasts(lNew);

  // New contrasts inherit dwell times and bandwidth from the one before. Going from 1 to 3 copies
  // entry 0 to 1, then 1 to 2; a lower count copies nothing.
  for (long k = std::max(lOld, 1L); k < lNew; ++k) {
    P.rxSpec().effDwellTime()[k] = P.rxSpec().effDwellTime()[k - 1];
    P.rxSpec().realDwellTime()[k] = P.rxSpec().realDwellTime()[k - 1];
    P.rxSpec().bandWidthPerPixel()[k] = P.rxSpec().bandWidthPerPixel()[k - 1];
  }
  (void)prepare(pLink);
  TETRMin m;
  // Without minima the new count stands, and echo times and TR are left as they are.
  if (!teAndTRMin(pLink, P, m)) return lNew;
  if (P.TOM() == 2) {
    for (long j = 0; j < lNew; ++j) (void)setTE(pLink, m.alTEMin[j] * 0.001, j, 5);
  } else {
    long lSum = 0;
    // Fills played for the existing echoes delay the later ones, so their sum is added to each new
    // minimum. With fills of 300 us and a minimum of 7000 us the target is 7300 us; if the link
    // takes 50 us more, the sum grows to 350 for the next echo.
    for (long k = 0; k < std::clamp(lOld, 0L, kMaxContrasts); ++k) lSum += m.alTEFill[k];
    for (long j = std::max(lOld, 0L); j < lNew; ++j) {
      const long lTarget = m.alTEMin[j] + lSum;
      const double dTaken = setTE(pLink, lTarget * 0.001, j, 5);
      const double dExcess = static_cast<double>(rasterUp((dTaken - lTarget * 0.001) * 1000.0));
      lSum += static_cast<long>(dExcess + 0.1);
    }
  }
  if (P.tr()[0] < m.lTRMin) (void)setTRms(pLink, m.lTRMin * 0.001, 5);
  return lNew;
}

double setTR(DoubleLink* pLink, double value, long lIndex) {
  Quendo_UI* pUI = getUIFromLink(pLink);
  return adaptAfterSetValue(pLink, value, lIndex, pUI != nullptr ? pUI->m_TR.savedSetValueHandler() : nullptr, true);
}

// ---- availability, options, tool tips

bool reorderIsAvailable(SelLink* pLink, long) {
  // Without a quendo sequence the breast test counts as false, so the fat suppression code alone
  // decides. reduceMotionSensIsAvailable is the opposite case: it needs both the sequence and a
  // breast application.
  Quendo* q = getSeqFromLink(pLink);
  const long f = fatCode(pLink->prot());
  return (f == 8 || f == 32) && !(q != nullptr && q->isBreastApplication(&pLink->prot(), &pLink->seqLimits()));
}

bool reduceMotionSensIsAvailable(BoolLink* pLink, long) {
  Quendo* q = getSeqFromLink(pLink);
  const MrProt& P = pLink->prot();
  if (q == nullptr || !q->isBreastApplication(&P, &pLink->seqLimits())) return false;
  return !(P.kSpace().bolus() && P.kSpace().dimension() == SEQ::DIM_3);
}

bool linesPerShotIsAvailable(LongLink* pLink, long) {
  const long f = fatCode(pLink->prot());
  return f == 1 || f == 8 || f == 32;
}

// Offers just the value currently set, so the user sees the order but cannot pick another;
// adaptAfterSetValue is what changes it. Without a reorder link the list is empty and the result
// false.
bool reorderGetOptions(SelLink* pLink, std::vector<unsigned>& rOptions, unsigned long& rMode, long) {
  rOptions.clear();
  if (auto* p = _search<SelLink>(pLink, "reorder", 0, 0)) rOptions.push_back(p->value(0));
  rMode = 4;
  return !rOptions.empty();
}

unsigned trigDelayToolTip(LongLink* pLink, intptr_t* pArgs, long) {
  Quendo* q = getSeqFromLink(pLink);
  const MrProt& P = pLink->prot();
  if (q == nullptr || pArgs == nullptr) return 0;
  if (P.physiology().method(1) != SEQ::METHOD_TRIGGERING || P.kSpace().multiSliceMode() != SEQ::MSM_SEQUENTIAL)
    return 0;
  // Prepared first, because the kernel times read below belong to the last preparation.
  if (!prepare(pLink)) return 0;
  SBBKESPKernelRepaired& k = q->getKernel();
  const long lFill = k.getalTEFill() != nullptr ? k.getalTEFill()[0] : 0;
  // Time of one shot without the TE fill, cut to whole milliseconds: (5000 - 200) * 4 = 19200 us
  // shows as 19.
  pArgs[0] = static_cast<intptr_t>((k.getlTRMin() - lFill) * P.fastImaging().segments() / 1000);
  pArgs[1] = static_cast<intptr_t>(q->getEffectivePhysioDelay(&pLink->prot(), expoOf(pLink)) / 1000);
  pArgs[2] = 0;
  pArgs[3] = 0;
  return 5084;
}

namespace {
// Delay (ms) after measurement j by the entry rule: entry 0 for every measurement when the
// protocol has more than 63 repetitions.
long delayAfter(const MrProt& rProt, long j) {
  const long e = rProt.repetitions() > 63 ? 0 : j;
  return e >= 0 && e < static_cast<long>(rProt.repetitionDelayTime().size()) ? rProt.repetitionDelayTime()[e] : 0;
}
// Sum of the delays after measurements 0 .. n-1 (ms).
double delaysBefore(const MrProt& rProt, long n) {
  if (n <= 0) return 0.0;
  if (rProt.repetitions() > 63) return static_cast<double>(n) * static_cast<double>(delayAfter(rProt, 0));
  double d = 0.0;
  // At most 64 entries are summed, and entries beyond the stored array count as zero.
  for (long j = 0; j < std::min(n, 64L); ++j) d += static_cast<double>(delayAfter(rProt, j));
  return d;
}
} // namespace

// Fills one row of ten words per measurement, for ten at most, with number, start and end.
// Exceptions end in the catch below, so none reaches the card.
unsigned measDtToolTip(DoubleLink* pLink, intptr_t* pArgs, long) {
  try {
    Sequence* pSeq = pLink->sequence();
    SeqExpo* pExpo = expoOf(pLink);
    if (pArgs == nullptr || pSeq == nullptr || pExpo == nullptr) return 0;
    MrProt& P = pLink->prot();
    const long lMeas = std::max(P.measurements(), 1L);
    const long lCount = std::min(lMeas, 10L);
    (void)pSeq->prepareForScanTimeCalculation(&P);
    const double dFirst = pExpo->getMeasureTimeUsec();
    const double dTotal = pExpo->getTotalMeasureTimeUsec();
    double dStep = dFirst;
    // The gaps between the measurements: one delay fewer than measurements.
    if (lMeas > 1) dStep = (dTotal - dFirst - delaysBefore(P, lMeas - 1) * 1000.0) / static_cast<double>(lMeas - 1);
    for (long i = 0; i < lCount; ++i) {
      intptr_t* r = pArgs + 10 * i;
      const double D = delaysBefore(P, i) * 1000.0;
      const double dStart = i == 0 ? 0.0 : dFirst + static_cast<double>(i - 1) * dStep + D;
      const double dEnd = i == 0 ? dFirst : dFirst + static_cast<double>(i) * dStep + D;
      r[0] = i + 1;
      r[1] = formatDuration(r + 2, dStart);
      r[5] = formatDuration(r + 6, dEnd);
      r[9] = 10;
    }
    // The last word of a row stays 10 while more follows. It is cleared on the final row, unless
    // the list was cut at ten rows and further measurements exist.
    if (!(lCount == 10 && lMeas > 10)) pArgs[10 * (lCount - 1) + 9] = 0;
    return 46;
  } catch (...) {
    std::cerr << "//////////////////////////////////////\nERROR: File '" << kSource << "', line <" << __LINE__
              << ">\n"
              << "unknown exception" << "\n//////////////////////////////////////\n";
    std::cerr.flush();
    return 0;
  }
}

} // namespace sarvik_ui
#endif
