// sarvik's limit handlers: echo-time ranges by TE mode, TR without the forbidden intervals, the
// flip-angle list and the fixed lines per shot.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIHandlerCommon.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik_UI.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "uilink/UICHelpers.h"

#include <algorithm>

namespace sarvik_ui {

using namespace detail;

MrLimit<double> rangeEntry(double dS, double dE, double dD, bool bClass2) {
  const uint32_t cls = bClass2 ? MrLimit<double>::CLASS_2 : MrLimit<double>::CLASS_1;
  MrLimit<double> e(0.0, 1.0, 1, MrLimit<double>::SINGLE | MrLimit<double>::CLASS_1);
  if (!(dE >= dS) || !(dD > 0.0)) return e;
  if (dE - dS < dD) {
    e = MrLimit<double>(dS, 1.0, 1, MrLimit<double>::SINGLE | cls);
    return e;
  }
  const auto n = static_cast<int32_t>(1 + static_cast<int32_t>((dE - dS) / dD));
  e = MrLimit<double>(dS, dD, n, (n > 1 ? MrLimit<double>::EQUIDISTANT : MrLimit<double>::SINGLE) | cls);
  return e;
}

namespace {

MrLimit<double> single(double dValue_ms) {
  return MrLimit<double>(dValue_ms, 1.0, 1, MrLimit<double>::SINGLE | MrLimit<double>::CLASS_1);
}

// The element index the per-contrast arrays are read with: the parameter's own, within the kernel's
// contrasts.
long contrastIndex(long lIndex) { return lIndex >= 0 && lIndex < kMaxContrasts ? lIndex : 0; }

struct AsymmetricMinima {
  long lTEMin0 = 0, lTRMin0 = 0; // standard readout
  long lTEMin1 = 0, lTRMin1 = 0; // asymmetric readout
};

// The TE and TR minima of the standard and of the asymmetric readout (one contrast, free TE mode).
// The standard minima are recorded in the protocol, where the preparation reads them to place the
// echo late (asymmetric) when TR is too short for the standard readout. False when a preparation
// fails (the protocol keeps its readout variant then).
bool asymmetricMinima(MrUILinkBase* pLink, MrProt& P, AsymmetricMinima& r) {
  TETRMin m;
  (void)prepare(pLink);
  auto& wip = P.wipMemBlock();
  const long lVariant = wip.alFree(5);
  wip.alFree(5, 0);
  if (!teAndTRMin(pLink, P, m)) {
    wip.alFree(5, lVariant);
    return false;
  }
  r.lTEMin0 = m.alTEMin[0];
  r.lTRMin0 = m.lTRMin;
  wip.alFree(5, 1);
  if (!teAndTRMin(pLink, P, m)) {
    wip.alFree(5, lVariant);
    return false;
  }
  r.lTEMin1 = m.alTEMin[0];
  r.lTRMin1 = m.lTRMin;
  wip.alFree(5, 2);
  wip.alFree(10, r.lTEMin0);
  wip.alFree(11, r.lTRMin0);
  return true;
}

} // namespace

bool trGetLimits(DoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode, long lIndex) {
  Quendo* q = getSeqFromLink(pLink);
  Quendo_UI* pUI = getUIFromLink(pLink);
  if (q == nullptr || pUI == nullptr) return false;
  // The shortest TR depends on the echo position the preparation takes from the recorded minima:
  // record them first, so the TR field offers what the TE field's minima allow, whichever is asked first.
  MrProt& P = pLink->prot();
  if (P.TOM() == 1 && P.kSpace().asymmetricEcho() && P.contrasts() <= 1) {
    AsymmetricMinima am;
    (void)asymmetricMinima(pLink, P, am);
  }
  return fUICGetRestrictedTRLimits(pUI->m_TR.savedGetLimitsHandler(), pLink, rList, rMode, lIndex,
                                   q->getForbiddenTR());
}

bool flipAngleGetLimits(DoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode, long lIndex) {
  Quendo_UI* pUI = getUIFromLink(pLink);
  const auto pPrev = pUI != nullptr ? pUI->m_FlipAngle.savedGetLimitsHandler() : nullptr;
  const bool r = pPrev != nullptr && pPrev(pLink, rList, rMode, lIndex);
  rMode = 1;
  return r;
}

bool linesPerShotGetLimits(LongLink* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rMode, long lIndex) {
  Quendo* q = getSeqFromLink(pLink);
  Quendo_UI* pUI = getUIFromLink(pLink);
  if (q == nullptr) return false;
  if (q->isRadialReordering(&pLink->prot(), &pLink->seqLimits(), true)) {
    const auto pPrev = pUI != nullptr ? pUI->m_LinesPerShot.savedGetLimitsHandler() : nullptr;
    return pPrev != nullptr && pPrev(pLink, rList, rMode, lIndex);
  }
  rList.resize(1);
  rList[0] = MrLimit<long>(pLink->prot().kSpace().linesPerShot(), 1, 1,
                           MrLimit<long>::SINGLE | MrLimit<long>::CLASS_1);
  rMode = 4;
  return true;
}

bool teGetLimits(DoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode, long lIndex) {
  Quendo* q = getSeqFromLink(pLink);
  Quendo_UI* pUI = getUIFromLink(pLink);
  if (q == nullptr) return false;
  const auto pPrev = pUI != nullptr ? pUI->m_TE.savedGetLimitsHandler() : nullptr;
  // What the card shows when the sequence cannot tell its own ranges: the predecessor's limits.
  auto fallback = [&] { return pPrev != nullptr && pPrev(pLink, rList, rMode, lIndex); };

  MrProt& P = pLink->prot();
  SeqLim& L = pLink->seqLimits();
  ParLimArray<long>& a = L.getTE();
  const ParLim<long> te = a[lIndex];
  const long lTEMin = te.getMin(), lTEMax = te.getMax(), lInc = te.getInc();
  auto clamp = [&](long v) { return std::min(std::max(v, lTEMin), lTEMax); };
  const long i = contrastIndex(lIndex);
  const double d = lInc * 0.001;
  TETRMin m;
  auto fillsBefore = [&](long k) {
    long s = 0;
    for (long j = 0; j < std::min(k, kMaxContrasts); ++j) s += std::max(m.alTEFill[j], 0L);
    return s;
  };

  const long lTOM = P.TOM();
  // In these modes the preparation refuses every TE but the mode's own, so only the minima decide.
  if (lTOM == 2) {
    (void)prepare(pLink);
    if (!teAndTRMin(pLink, P, m)) return fallback();
    long s = 0;
    for (long j = 0; j < i; ++j) s += m.alTEFill[j];
    rList.assign(1, single((m.alTEMin[i] + s) * 0.001));
    return true;
  }
  if (lTOM == 32 || lTOM == 64) {
    (void)prepare(pLink);
    if (!teAndTRMin(pLink, P, m)) return fallback();
    rList.clear();
    if (lTOM == 32 && P.dixon() != 1) {
      long te0 = m.alTEMin[0], te1 = m.alTEMin[1];
      if (q->findInOpposedPhaseEchoTimes(&P, te0, te1)) rList.push_back(single((i == 0 ? te0 : te1) * 0.001));
      return !rList.empty();
    }
    long s = 0;
    for (long j = 0; j < i; ++j) s += m.alTEFill[j];
    if (lTOM == 32 && q->getlInPhaseDuration(&P) != 0)
      rList.push_back(single(q->roundUpToNextInPhaseTime(&P, m.alTEMin[i] + s) * 0.001));
    if (lTOM == 64 && q->getlOpposedPhaseDuration(&P) != 0)
      rList.push_back(single(q->roundUpToNextOpposedPhaseTime(&P, m.alTEMin[i] + s) * 0.001));
    return !rList.empty();
  }
  if (lTOM != 1) return false;

  if (P.contrasts() <= 1) {
    if (!P.kSpace().asymmetricEcho()) return fallback();
    // Three ranges: the standard readout, the asymmetric one, and beyond (needing a longer TR).
    // The minima below come from preparations of their own, which fail for a protocol that does not
    // prepare; the predecessor's limits stand then.
    AsymmetricMinima am;
    if (!asymmetricMinima(pLink, P, am)) return fallback();
    const long TEmin0 = am.lTEMin0, TRmin0 = am.lTRMin0, TEmin1 = am.lTEMin1, TRmin1 = am.lTRMin1;
    const long TR = P.tr()[0];
    if (TR - TRmin1 > TEmin1 - TEmin0 || TR < TRmin1 || TR <= TRmin0) return fallback();
    rMode = 4;
    rList.clear();
    long lEnd1 = TR - TRmin0 + TEmin0 - lInc;
    if (lEnd1 >= TEmin1) lEnd1 = TEmin1 - lInc;
    const long lP = (a[0].getMax() - TRmin0 + TEmin0 + 10) / 100 * 100;
    rList.push_back(rangeEntry(TEmin0 * 0.001, lEnd1 * 0.001, d, false));
    rList.push_back(rangeEntry(TEmin1 * 0.001, (TR - TRmin0 + TEmin1 - lInc) * 0.001, d, false));
    rList.push_back(rangeEntry((TR - TRmin0 + TEmin1) * 0.001, lP * 0.001, d, true));
    return true;
  }

  // Several contrasts: the range each echo reaches on its own between its neighbours, and the
  // ranges that need the echo before it (below) or a longer TR (above) to move.
  if (lInc <= 0) return fallback();
  (void)prepare(pLink);
  if (!teAndTRMin(pLink, P, m)) return fallback();
  rMode = 4;
  rList.clear();
  const long last = contrastsOf(P) - 1;
  auto fillp = [&](long k) { return k >= 0 && k < kMaxContrasts ? std::max(m.alTEFill[k], 0L) : 0L; };
  const long lConcatFill = lowestConcatFill(q, P);
  if (i >= 1) {
    const long lower = clamp(m.alTEMin[i]);
    const long upper = clamp(m.alTEMin[i] + fillsBefore(i) - lInc);
    if (upper > lower) rList.push_back(rangeEntry(lower * 0.001, upper * 0.001, d, true));
  }
  const long cur = clamp(m.alTEMin[i] + fillsBefore(i));
  const long lAfter = i != last ? fillp(i + 1) : (lConcatFill > 0 ? lConcatFill : 0);
  const long end = clamp(cur + fillp(i) + lAfter);
  rList.push_back(rangeEntry(cur * 0.001, end * 0.001, d, false));
  const long next = clamp(end + lInc);
  const long factor =
      P.kSpace().multiSliceMode() == SEQ::MSM_INTERLEAVED ? std::max(P.sliceSeries().size(), 1L) : 1L;
  long late = L.getTR()[0].getMax() / factor / lInc * lInc - m.lTRMin + m.alTEMin[last];
  late = std::min(late, a[last].getMax());
  for (long k = last; k > i; --k) late = std::min(late + m.alTEMin[k - 1] - m.alTEMin[k], a[k - 1].getMax());
  late = clamp(late);
  if (late >= next) rList.push_back(rangeEntry(next * 0.001, late * 0.001, d, true));
  return !rList.empty();
}

} // namespace sarvik_ui
#endif
