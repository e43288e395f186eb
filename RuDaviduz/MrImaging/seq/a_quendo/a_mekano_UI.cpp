// The angiography sequence's protocol-card handlers and their registration (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano_UI.h"

#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "sequtil/SUMeas.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace mekano_ui {
namespace {

// Path printed by the handler guard's error report. It is a fixed text, so the report reads the
// same whatever directory the build runs in.
constexpr const char* kSource = "RuDaviduz/MrImaging/seq/a_quendo/a_mekano_UI.cpp";

// Finds the sequence object behind a protocol field. The result is null for a null link, a link
// without a sequence, or a sequence of another class, so callers must test it before use.
cMekano* mekanoOf(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink != nullptr ? pLink->sequence() : nullptr;
  return pSeq != nullptr ? dynamic_cast<cMekano*>(pSeq->getSeq()) : nullptr;
}
UIContainer* containerOf(MrUILinkBase* pLink) {
  cMekano* p = mekanoOf(pLink);
  return p != nullptr ? p->getUIContainer() : nullptr;
}
// Prepares the sequence with the link's current protocol. The minimum TE, TI and TR read from the
// kernel and the loop follow from that protocol, so this has to run again after one of them
// changes. Without a sequence it returns false.
bool prepareForBinarySearch(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  return pSeq != nullptr && pSeq->prepareForBinarySearch(&pLink->prot());
}
// Null stands for a link without a sequence; callers test for it before they read scan times or
// the temporal resolution.
SeqExpo* expoOf(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  return pSeq != nullptr ? pSeq->getSEQ_BUFF()->getSeqExpo() : nullptr;
}
// The outcome is dropped on purpose: callers go on to read the loop's times whether or not the
// preparation succeeded.
void prepareForScanTime(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  if (pSeq != nullptr) (void)pSeq->prepareForScanTimeCalculation(&pLink->prot());
}

// The parameter's base name: the tag up to its first '.', the whole tag when that part is empty.
std::string baseName(MrUILinkBase* pLink) {
  // "tr.0" gives "tr", a tag without a dot stays whole, and so does one that starts with a dot.
  // rebalance compares this name to leave alone the field that is being edited.
  const std::string& tag = pLink->mrfw_tag();
  const std::size_t dot = tag.find('.');
  return dot == 0 || dot == std::string::npos ? tag : tag.substr(0, dot);
}

// Error-stream report of the handler guard.
void reportUnknownException(int iLine, const char* pszWhat) {
  std::cerr << "//////////////////////////////////////\nERROR: File '" << kSource << "', line <" << iLine << ">\n"
            << pszWhat << "\n//////////////////////////////////////\n";
  std::cerr.flush();
}

// The timing of the chain after the predecessor set the value (steps 4 to 11 of the chain);
// returns false when the mode stops after TE.
void rebalance(MrUILinkBase* pLink, const std::string& base, double dTTCBefore, bool bLowDoseBefore) {
  // The order is TE, then TI, then TR, then the scan window, then central region A. Each step
  // rests on the earlier ones: the TI and TR minima come from a preparation made with the final
  // TE, and the window from one made with the final TR.
  cMekano* pSeq = mekanoOf(pLink);
  UIContainer* pUI = containerOf(pLink);
  if (pSeq == nullptr || pUI == nullptr) return;
  MrProt& P = pLink->prot();
  SeqLim& L = pLink->seqLimits();

  // The kernel's timing state is reset before the preparation, and the minimum TE is read only
  // after it. Keep these three steps in this order.
  pSeq->getpKernel()->resetKernelTimingCalculated();
  bool bPrepared = prepareForBinarySearch(pLink);
  bool bChanged = false;
  // Times from the kernel, the loop and the protocol are in microseconds, while adjustTE and the
  // field setters take milliseconds; hence the factors of 0.001 below.
  const long lTEMin = pSeq->getpKernel()->getalTEMin()[0];
  const long lTOM = P.TOM();

  // An edited TE is kept as the earlier handler stored it; the timing mode acts on TE only when
  // another field changed.
  if (base != "te") {
    // The two minimum-TE modes move TE to the minimum in both directions, while TOM_OFF only
    // raises it. With a minimum of 1800 us, a TE of 2500 us becomes 1800 in the first case and
    // stays 2500 in the second.
    if (lTOM == SEQ::TOM_MIN_TE || lTOM == SEQ::TOM_MIN_TE_TR) {
      if (P.te()[0] != lTEMin) {
        (void)adjustTE(P, L, lTEMin * 0.001);
        bChanged = true;
      }
    } else if (lTOM == SEQ::TOM_OFF) {
      if (P.te()[0] < lTEMin) {
        (void)adjustTE(P, L, lTEMin * 0.001);
        bChanged = true;
      }
    } else {
      (void)adjustTE(P, L, 0.0);
      // In the remaining modes the request of 0 ms gives the smallest TE on the declared grid, and
      // the chain ends here: TI, TR, the scan window and central region A are left as they are.
      return;
    }
  }
  // A second preparation is needed when the first failed or TE moved, because the minima read
  // below would otherwise belong to the old TE. After this block bChanged is false either way and
  // from here on records changes of TR only.
  if (!bPrepared || bChanged) {
    bChanged = false;
    bPrepared = prepareForBinarySearch(pLink);
  }

  SeqLoopAdvMRA* pLoop = pSeq->getpRunLoop();
  double dTISurplus_ms = 0.0;
  // TI is only ever raised here. The surplus is what the field ended up with above the minimum: if
  // the minimum is 101.3 ms and the field takes 102 ms, 0.7 ms is carried into the TR below. It
  // stays 0 when TI was already long enough.
  if (base != "ti") {
    const long lTIMin = pLoop->getlMinTI_us();
    if (P.ti()[0] < lTIMin) {
      auto* pTI = _search<MrUILinkLimited<double>>(pLink, "ti.0", 0, 2);
      if (pTI != nullptr) pLink->addDependentParamPtr(pTI, 0);
      double dTI = lTIMin * 0.001;
      (void)fUICSetWithinLimits(pLink, dTI, "ti", 1, 0, pUI->m_DoubleSet.get(pTI));
      dTISurplus_ms = P.ti()[0] * 0.001 - lTIMin * 0.001;
    }
  }
  if (base != "tr") {
    // Both the kernel and the run loop set a lower bound for TR, and the larger one counts.
    const long lTRMin = std::max(pLoop->getlMinTRKernel_us(), pLoop->getlMinTRRunLoop_us());
    auto* pTR = _search<MrUILinkLimited<double>>(pLink, "tr.0", 0, 2);
    const auto pTRSet = pUI->m_DoubleSet.get(pTR);
    // With a free TR the value is raised when it is too short and otherwise kept. In the
    // TOM_MIN_TE_TR branch below it follows the minimum downwards as well, so any difference
    // triggers a new value.
    if ((lTOM == SEQ::TOM_OFF || lTOM == SEQ::TOM_MIN_TE) && P.tr()[0] < lTRMin) {
      bChanged = true;
      double dTR = lTRMin * 0.001 + dTISurplus_ms;
      (void)fUICSetWithinLimits(pLink, dTR, "tr", 1, 0, pTRSet);
      if (pTR != nullptr) pLink->addDependentParamPtr(pTR, 0);
    } else if (lTOM == SEQ::TOM_MIN_TE_TR && P.tr()[0] != lTRMin) {
      bChanged = true;
      double dTR = lTRMin * 0.001 + dTISurplus_ms;
      (void)fUICSetWithinLimits(pLink, dTR, "tr", 1, 0, pTRSet);
    }
  }

  const long lSignal = P.physiology().signal(1);
  // For a triggered protocol the scan window must hold the time the sequence needs. If TR changed
  // since the last preparation, that need is out of date, so the sequence is prepared once more
  // before it is read.
  if (P.physiology().method(1) != SEQ::METHOD_NONE) {
    if (!bPrepared || bChanged) bPrepared = prepareForBinarySearch(pLink);
    const long lNeeded = pSeq->getscanWindowNeeded_us();
    // The window is in milliseconds and the need in microseconds, so the need is rounded up:
    // 812300 us gives 813 ms. The window is only widened, never shortened.
    if (lNeeded > P.physiology().scanWindow(lSignal) * 1000L)
      P.physiology().scanWindow(lSignal, (lNeeded + 999) / 1000);
  }

  // Holds the time to centre while other fields change: central region A is recomputed from the
  // time that was valid before the edit. This applies only if the protocol was low-dose both
  // before and after, region A is not the edited field, and the reconstruction mode is 1.
  if (pSeq->isLowDoseCemra(&P) && bLowDoseBefore && base != "angio_dyn_central_region_a" &&
      P.angio().dynamicReconMode() == 1)
    P.centralRegionA(pSeq->centralRegionApercent(&P, dTTCBefore, 0.0, 100.0));
}

// Common body of the set handlers: note the old state, let the earlier handler store the value,
// then bring the dependent times back in line. The result is what the earlier handler returned; a
// null pPrev leaves the value unchanged but still rebalances.
template <class L, class T> T chainWith(L* pLink, T value, long lIndex, T (*pPrev)(L*, T, long)) {
  cMekano* pSeq = mekanoOf(pLink);
  if (pSeq == nullptr) return value;
  MrProt& P = pLink->prot();
  // These must be read before pPrev runs, since it writes the protocol and the former time to
  // centre would be lost to rebalance.
  const double dTTC = P.timeToCenter();
  const bool bLowDose = pSeq->isLowDoseCemra(&P);
  const std::string base = baseName(pLink);
  if (pPrev != nullptr) value = pPrev(pLink, value, lIndex);
  rebalance(pLink, base, dTTC, bLowDose);
  return value;
}
template <class L, class T> T chain(L* pLink, T value, long lIndex, const UIContainer::Slots<T (*)(L*, T, long)>& rSlots) {
  return chainWith(pLink, value, lIndex, rSlots.get(pLink));
}

// One limit entry from minimum to maximum + increment / 2 (ms); false for no range.
bool limitGrid(const ParLim<long>& rLim, std::vector<MrLimit<double>>& rList) {
  // The half increment added to the maximum keeps rounding from dropping the last value. For 1000
  // to 2000 us in steps of 500, the upper end is 2.25 ms, (2.25 - 1.0) / 0.5 is 2.5, and 1 + 2
  // gives the three values 1.0, 1.5 and 2.0.
  const double dMin = rLim.getMin() * 0.001;
  const double dMax = rLim.getMax() * 0.001;
  const double dInc = rLim.getInc() * 0.001;
  const double dUpper = dMax + dInc / 2.0;
  // A range that is empty or has no positive step is refused before the list is touched, which
  // also keeps the division below from a zero step.
  if (dUpper < dMin || dInc <= 0.0) return false;
  if (rList.empty()) rList.emplace_back();
  rList.resize(1);
  // Less than one whole step fits, as when minimum and maximum are equal; the list then offers the
  // minimum alone.
  if (dUpper - dMin < dInc) {
    rList[0].setSingle(dMin);
    return true;
  }
  const auto n = static_cast<int32_t>(1 + std::floor((dUpper - dMin) / dInc));
  rList[0].setEqualSteps(dMin, dInc, n);
  return true;
}

// One entry from dLow in steps of 0.1 s up to dHigh (a single value when the range is below 0.1 s).
void tenthsSeries(std::vector<MrLimit<double>>& rList, double dLow, double dHigh) {
  rList.assign(1, MrLimit<double>());
  const double dRange = dHigh - dLow;
  if (dRange < 0.1) {
    rList[0].setSingle(dLow);
    return;
  }
  // The small addend makes up for binary rounding: 0.7 - 0.4 comes out slightly below 0.3, and
  // without it the floor would give 2 steps and lose 0.7 from the series 0.4, 0.5, 0.6, 0.7.
  rList[0].setEqualSteps(dLow, 0.1, static_cast<int32_t>(1 + std::floor(10.0 * dRange + 1e-9)));
}

// Snapshot of the scan's times that the time-to-centre and central-region handlers share. It holds
// only for the protocol last prepared, so each of them prepares before calling timesOf.
struct Times {
  double dStart = 0.0;      // countdown plus preparing-scan time, s
  double dSaturation = 0.0; // saturation blocks before the centre, s
  double dAcquisition = 0.0;
  double dTotal = 0.0;
  long lLinesToCenter = 0;
};
Times timesOf(MrUILinkBase* pLink, cMekano* pSeq) {
  const MrProt& P = pLink->prot();
  Times t;
  SeqLoopAdvMRA* pLoop = pSeq->getpRunLoop();
  t.dStart = (pLoop->getTokTokTokTime() + pLoop->getlPreparingTimeUsec()) * 1e-6;
  t.lLinesToCenter = pSeq->getpReorder()->getRawLinesToKSpaceCenter();
  const long lPerSat = pSeq->getlRawLinesPerSat();
  const bool bSats = P.preparationPulses().fatSuppression() == SEQ::FAT_SATURATION || P.satList().size() >= 1;
  // One saturation request serves lPerSat lines, so the number of requests up to the centre is
  // rounded up: 100 lines at 30 per request make 4, and at 20000 us each they take 0.08 s. The
  // test for at least 1 also guards the division.
  if (lPerSat >= 1 && bSats)
    t.dSaturation = ((t.lLinesToCenter + lPerSat - 1) / lPerSat) * pSeq->getdDurationInSATsPerRequest() * 1e-6;
  // Pure sampling time, one TR per sample: 12000 samples at 3000 us give 36 s. Saturation and
  // start-up times are not part of it.
  t.dAcquisition = static_cast<double>(pSeq->getpReorder()->getNKyKzSamples()) * P.tr()[0] * 1e-6;
  SeqExpo* pExpo = expoOf(pLink);
  t.dTotal = pExpo != nullptr ? pExpo->getTotalMeasureTimeUsec() * 1e-6 : 0.0;
  return t;
}

bool dialogEnabled(MrUILinkBase* pLink, cMekano* pSeq) {
  return pSeq->isTTCDialogEnabled(&pLink->seqLimits(), &pLink->prot());
}

} // namespace

// The four chainSet functions differ only in value type, because each type keeps its earlier
// handlers in its own slots. Without a container there is no earlier handler to look up, and the
// value goes back as it came.
bool chainSetBool(MrUILinkSelection<bool>* p, bool v, long i) {
  UIContainer* c = containerOf(p);
  return c ? chain(p, v, i, c->m_BoolSet) : v;
}
long chainSetLong(MrUILinkLimited<long>* p, long v, long i) {
  UIContainer* c = containerOf(p);
  return c ? chain(p, v, i, c->m_LongSet) : v;
}
double chainSetDouble(MrUILinkLimited<double>* p, double v, long i) {
  UIContainer* c = containerOf(p);
  return c ? chain(p, v, i, c->m_DoubleSet) : v;
}
unsigned chainSetUnsigned(MrUILinkSelection<unsigned>* p, unsigned v, long i) {
  UIContainer* c = containerOf(p);
  return c ? chain(p, v, i, c->m_UnsignedSet) : v;
}

// The bolus flag is read from the protocol after the chain has run, because the earlier handler is
// what stores it. With bolus on, the time to centre restarts at the loop's preparing time,
// converted from microseconds to seconds.
bool heskBolusSetValue(MrUILinkSelection<bool>* pLink, bool value, long lIndex) {
  const bool r = chainSetBool(pLink, value, lIndex);
  cMekano* pSeq = mekanoOf(pLink);
  if (pSeq != nullptr && pLink->prot().kSpace().bolus())
    pLink->prot().timeToCenter(pSeq->getpRunLoop()->getlPreparingTimeUsec() / 1e6);
  return r;
}

// A density below 0.1 counts as none and selects reconstruction mode 2; any other selects mode 1.
// The stored density is tested rather than the argument, so the mode matches what the protocol
// really holds. reconModeGetOptions uses the same threshold.
double samplingDensityBSetValue(MrUILinkLimited<double>* pLink, double value, long lIndex) {
  const double r = chainSetDouble(pLink, value, lIndex);
  MrProt& P = pLink->prot();
  P.angio().dynamicReconMode(P.samplingDensityB() < 0.1 ? 2 : 1);
  return r;
}

// Switching triggering on narrows the densities that samplingDensityBGetLimits offers, so the
// stored density and the number of measurements are adapted after the chain.
unsigned sigMode1SetValue(MrUILinkSelection<unsigned>* pLink, unsigned value, long lIndex) {
  const unsigned r = chainSetUnsigned(pLink, value, lIndex);
  cMekano* pSeq = mekanoOf(pLink);
  MrProt& P = pLink->prot();
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  P.physiology().getPhysioMode(s1, m1, s2, m2);
  if (pSeq != nullptr && m1 != SEQ::METHOD_NONE) {
    const double b = P.samplingDensityB();
    // Moves the density to one of the triggered steps: 10 becomes 25, 30 becomes 33 and 40 becomes
    // 50.
    P.samplingDensityB(b > 0.0 && b <= 26.0 ? 25.0 : (b > 34.0 ? 50.0 : 33.0));
    // The pass count is brought down to an even number but to no less than 1: 5 gives 4, and 1
    // gives 1. Measurements are only raised to it; they are one more than the repetitions, hence n
    // - 1.
    long n = pSeq->getpReorder()->getNPassesForBProEpi();
    n = std::max(1L, n - n % 2);
    if (P.measurements() < n) P.repetitions(n - 1);
  }
  return r;
}

// Stores the smallest grid value that is not below the request and returns it in ms. The grid is
// counted down from the maximum: with 1000 to 5000 us in steps of 300, a request of 2.1 ms gives
// 5000 - 300 * 9 = 2300 us. A request above the maximum, or a step of zero, gives the maximum.
double adjustTE(MrProt& rProt, SeqLim& rSeqLim, double dTE_ms) {
  const ParLim<long>& te = rSeqLim.getTE()[0];
  long lMin = te.getMin(), lMax = te.getMax();
  // Limits declared in reverse order, or with a negative step, are put right first, since the
  // arithmetic below needs lMin <= lMax and a positive step.
  if (lMin > lMax) std::swap(lMin, lMax);
  const long lInc = std::labs(te.getInc());
  const auto d = static_cast<long>(dTE_ms * 1000.0 + 0.5);
  long lTE = lMax;
  if (lInc > 0 && lMax - lMin >= lInc && d <= lMax) lTE = lMax - lInc * ((lMax - std::max(lMin, d)) / lInc);
  rProt.te()[0] = lTE;
  return lTE * 0.001;
}

// The TE and TR fields offer the values of the declared grid that prepare: the kept standard
// handler searches them by preparation, and its interval stands where it is narrower than the
// grid (where nothing prepares it gives the declared range, and the grid stays).
bool preparedTimeLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                        long lIndex, ParLimArray<long>& a) {
  rMode = 1;
  // An index outside the array falls back to the first entry, so the grid can still be built.
  const long i = mrfw::isFailure(a.checkArrayIndex("ParLimArray::operator []", lIndex)) ? 0 : lIndex;
  if (!limitGrid(a[i], rList)) return false;
  UIContainer* c = containerOf(pLink);
  const auto pPrev = c != nullptr ? c->m_DoubleLimits.get(pLink) : nullptr;
  std::vector<MrLimit<double>> searched;
  unsigned long ulMode = 1;
  // The grid is already in rList, so every way in which the search can fail simply keeps it and
  // still counts as success.
  if (pLink->sequence() == nullptr || pPrev == nullptr || !pPrev(pLink, searched, ulMode, lIndex) || searched.empty())
    return true;
  const MrLimit<double>& grid = rList.front();
  const double dTol = 1e-6;
  // The search result wins if it is narrower at either end: with a grid from 1.0 to 10.0 ms and a
  // search from 2.4 to 10.0 ms, the searched list is offered. The tolerance keeps equal ends that
  // differ only by rounding from counting as narrower.
  if (searched.front().first > grid.first + dTol || searched.back().last() < grid.last() - dTol)
    rList = std::move(searched);
  return true;
}

// The list is emptied first, so a TE range that limitGrid refuses leaves no old entries behind.
bool teGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                 long lIndex) {
  rList.clear();
  return preparedTimeLimits(pLink, rList, rMode, lIndex, pLink->seqLimits().getTE());
}

bool trGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                 long lIndex) {
  return preparedTimeLimits(pLink, rList, rMode, lIndex, pLink->seqLimits().getTR());
}

// The earlier handler supplies the list, but the mode it sets is always overwritten with 2. If
// none is kept, the result is false and the list stays as passed in.
bool chainedGetLimitsLong(MrUILinkLimited<long>* pLink, std::vector<MrLimit<long>>& rList, unsigned long& rMode,
                          long lIndex) {
  UIContainer* c = containerOf(pLink);
  const auto pPrev = c != nullptr ? c->m_LongLimits.get(pLink) : nullptr;
  const bool r = pPrev != nullptr && pPrev(pLink, rList, rMode, lIndex);
  rMode = 2;
  return r;
}

bool reconModeGetOptions(MrUILinkSelection<unsigned>* pLink, std::vector<unsigned>& rOptions, unsigned long& rMode,
                         long lIndex) {
  UIContainer* c = containerOf(pLink);
  const auto pPrev = c != nullptr ? c->m_UnsignedOptions.get(pLink) : nullptr;
  const bool r = pPrev != nullptr && pPrev(pLink, rOptions, rMode, lIndex);
  rMode = 1;
  // With a sampling density the earlier handler's options stand. Below the threshold they are
  // thrown away and rebuilt from the declared limits; ids[k] belongs to bits[k], so the two tables
  // must keep the same order.
  if (pLink->prot().samplingDensityB() >= 0.1) return r;
  rOptions.clear();
  const ParLimOption<long>& opt = pLink->seqLimits().getAngioDynamicReconMode();
  const unsigned ids[3] = {6044, 6045, 6046};
  const long bits[3] = {0x2, 0x4, 0x8};
  for (int k = 0; k < 3; ++k)
    if (opt.isAllowed(bits[k])) rOptions.push_back(ids[k]);
  return !rOptions.empty();
}

bool reorderIsAvailable(MrUILinkSelection<unsigned>* pLink, long) {
  const MrProt& P = pLink->prot();
  return P.fastImaging().segments() >= 2 && P.preparationPulses().fatSuppression() != SEQ::FAT_SATURATION;
}

unsigned temporalResolutionPrecision(MrUILinkLimited<double>*, long) { return 2; }

// In dynamic mode 8 the field shows an empty tip; in other modes the earlier handler's tip is used
// if there is one. The empty text is static because only its address is handed out and it is read
// after this function returns.
unsigned measDtToolTip(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long lIndex) {
  if (pLink->prot().kSpace().dynamicMode() != 8) {
    UIContainer* c = containerOf(pLink);
    const auto pPrev = c != nullptr ? c->m_DoubleToolTip.get(pLink) : nullptr;
    if (pPrev != nullptr) return pPrev(pLink, pArgs, lIndex);
  }
  static const char kEmpty[] = "";
  if (pArgs != nullptr) pArgs[0] = reinterpret_cast<intptr_t>(kEmpty);
  return 2;
}

namespace {
// The module's text buffer of the timing table; each text is formatted bounded into what is left.
struct TextBuffer {
  char text[2048];
  // Offset of the first free byte, just behind the last terminator. It never exceeds the size of
  // text, so the room computed in add cannot wrap below zero.
  std::size_t used = 0;
  void clear() {
    used = 0;
    text[0] = '\0';
  }
  template <class... A> const char* add(const char* pszFormat, A... args) {
    char* p = text + used;
    const std::size_t room = sizeof text - used;
    if (room == 0) return text + sizeof text - 1; // the last terminator
    const int n = std::snprintf(p, room, pszFormat, args...);
    // snprintf reports the length without the terminator, hence the + 1: "12.50" takes 6 bytes. If
    // the text is cut, the reported length exceeds the room, and the minimum marks the buffer as
    // full.
    used += n < 0 ? 1 : std::min(room, static_cast<std::size_t>(n) + 1);
    if (used > sizeof text) used = sizeof text;
    return p;
  }
};
// The argument words carry addresses into this buffer, so it has to outlive the call. Each new
// timing table clears it, which makes the texts of the previous table invalid.
TextBuffer g_TimingText;
} // namespace

// Builds the timing table for the tips of both the measurement count and the scan time. Words 0 to
// 10 form the heading, pairs of id and text follow from word 11, and a 0 closes the list. pArgs
// must have room for kTimingTableWords words.
unsigned measurementTimingToolTip(MrUILinkBase* pLink, intptr_t* pArgs) {
  static const char kEmpty[] = "";
  if (pArgs == nullptr) return 0;
  cMekano* pSeq = mekanoOf(pLink);
  SeqExpo* pExpo = expoOf(pLink);
  MrProt& P = pLink->prot();
  // Outside dynamic mode 8, or without a temporal resolution, the tip is empty. Writing the test
  // as !(x > 0.0) also catches a resolution that is not a number.
  if (pSeq == nullptr || pExpo == nullptr || P.kSpace().dynamicMode() != 8 || !(pExpo->getAngioDynTempRes() > 0.0)) {
    pArgs[0] = reinterpret_cast<intptr_t>(kEmpty);
    return 2;
  }
  try {
    TextBuffer& B = g_TimingText;
    B.clear();
    const long lSignal = P.physiology().signal(1);
    long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
    P.physiology().getPhysioMode(s1, m1, s2, m2);
    const long n = std::max(1L, P.measurements());
    // Must come before the loop, the reorder object and the export values are read below, as they
    // are to describe the current protocol.
    prepareForScanTime(pLink);
    SeqLoopAdvMRA* pLoop = pSeq->getpRunLoop();
    ReorderInfoAdvMRA* pRI = pSeq->getpReorder();
    const bool bKeyhole = pRI->isKeyholeImaging();
    const long lInterpolation = std::max(1L, static_cast<long>(P.angio().temporalInterpolation()));
    // The exported resolution is multiplied by the interpolation factor, which counts as at least
    // 1: 2.5 s with a factor of 2 is shown as 5.00.
    const double dResolution = pExpo->getAngioDynTempRes() * static_cast<double>(lInterpolation);
    const long lTR = P.tr()[0];
    const long lLead = pExpo->getPreScans() * lTR + pLoop->getTokTokTokTime();
    const long lLines = pRI->getRawLinesToKSpaceCenter();
    const double dAcquisition = static_cast<double>(pRI->getNKyKzSamples()) * lTR * 1e-6;

    // -1 means not triggered. Further down, the test lCycle > 0 alone decides whether a
    // measurement is rounded to whole cycles.
    long lCycle = -1;
    if (m1 == SEQ::METHOD_NONE) {
      pArgs[0] = 1;
    } else {
      double dAvg = 0.0, dDev = 0.0;
      // The measured average is in milliseconds and is converted to microseconds. When no average
      // can be had, one second is assumed.
      lCycle = fSUGetAvgCycleAndStdDev(pExpo, dAvg, dDev, lSignal) ? std::lround(dAvg * 1000.0) : 1000000;
      if (lCycle <= 0) {
        pArgs[0] = 1;
      } else {
        pArgs[0] = 6080;
        pArgs[1] = reinterpret_cast<intptr_t>(B.add("%5.2f", lCycle * 1e-6));
        pArgs[2] = 47;
      }
    }
    pArgs[3] = 6081;
    pArgs[4] = reinterpret_cast<intptr_t>(B.add("%5.2f", dResolution));
    pArgs[5] = 47;
    pArgs[6] = reinterpret_cast<intptr_t>(B.add("%5.2f", dAcquisition));
    for (int k = 7; k <= 10; ++k) pArgs[k] = 47;

    std::size_t w = 11;
    auto row = [&](intptr_t id, const char* pszText) {
      // A row takes two words and the closing 0 one more, so a row that would not leave room for
      // all three is dropped. This keeps the final write at pArgs[w] inside the table.
      if (w + 3 > kTimingTableWords) return; // keeps room for the closing 0
      pArgs[w++] = id;
      pArgs[w++] = reinterpret_cast<intptr_t>(pszText);
    };
    long lStart = 0;
    for (long i = 0; i < n; ++i) {
      // The time before the first measurement, preparing scans plus countdown, gets its own row,
      // and the first measurement starts at its end.
      if (i == 0 && lLead > 0) {
        row(6078, B.add("[%6.1f\t: %6.1f ]", lStart * 1e-6, lLead * 1e-6));
        lStart = lLead;
      }
      // Stays 0 if the loop assigns the measurement to none of its three phases.
      long lKernel = 0;
      if (pLoop->isPrologue(i)) lKernel = lTR * pLoop->getn3dEPrologue();
      else if (pLoop->isMiddle(i)) lKernel = lTR * pLoop->getn3dEMiddle();
      else if (pLoop->isEpilogue(i)) lKernel = lTR * pLoop->getn3dEEpilogue();
      // A triggered measurement occupies whole cycles: a delay of 100000 us plus 2350000 us of
      // sampling, with a cycle of 1000000 us, is rounded up to 3000000 us. In keyhole imaging the
      // time of two outer passes is first taken off the delay.
      if (lCycle > 0) {
        long lDelay = P.physiology().triggerDelay(lSignal);
        if (bKeyhole) lDelay -= 2 * pRI->getNKyKzSamplesBPerPassProEpi() * lTR;
        lKernel = (lDelay + lKernel + lCycle - 1) / lCycle * lCycle;
      }
      const long lEnd = lStart + lKernel;
      const long lCentre = pLoop->getActualTimeToCenter_us(&P, lLines) + lStart;
      // Long tables show the first ten and the last two measurements. With 20 measurements, rows 1
      // to 10 are followed by the dotted row and then 19 and 20; with 12 or fewer all rows appear
      // and the dotted row is left out.
      if (i < 10 || i >= n - 2) {
        if (n > 12 && i == n - 2) row(2, B.add("%s", "...\t...\t\t ...\n"));
        row(6079, B.add("%3ld\t[%6.1f\t: %6.1f ]\t%6.1f\n", i + 1, lStart * 1e-6, lEnd * 1e-6, lCentre * 1e-6));
      }
      long lPause = 0;
      // Above 64 repetitions the first delay entry serves for all pauses. Otherwise each
      // measurement has its own entry, and the index is kept below 64.
      if (P.repetitions() > 64) lPause = P.repetitionDelayTime()[0] * 1000L;
      else if (i < 64) lPause = P.repetitionDelayTime()[i] * 1000L;
      if (lPause > 0) {
        // The preparing scans run inside the pause, so it lasts at least as long as they do, and
        // only the rest is cut to whole milliseconds. A pause of 500000 us with 20400 us of
        // preparing scans gives 20400 + 479000 = 499400 us; one of 10000 us gives 20400.
        const long lP = lTR * pLoop->getlPreparingScans();
        lPause = lP + 1000L * static_cast<long>(std::floor(std::max(0L, lPause - lP) / 1000.0));
      }
      lStart = lEnd + lPause;
    }
    pArgs[w] = 0;
    return 6077;
  } catch (...) {
    reportUnknownException(__LINE__, "unknown exception");
    return 0;
  }
}

unsigned measToolTip(MrUILinkLimited<long>* pLink, intptr_t* pArgs, long) {
  return measurementTimingToolTip(pLink, pArgs);
}
unsigned timeToolTip(MrUILinkString* pLink, intptr_t* pArgs, long) { return measurementTimingToolTip(pLink, pArgs); }

// Reading the field also writes the computed time into the protocol. chainWith later picks that
// stored time up as the one to hold for low-dose protocols.
double timeToCenterGetValue(MrUILinkLimited<double>* pLink, long) {
  try {
    cMekano* pSeq = mekanoOf(pLink);
    if (pSeq == nullptr) return 0.0;
    MrProt& P = pLink->prot();
    prepareForScanTime(pLink);
    const Times t = timesOf(pLink, pSeq);
    double d;
    if (pSeq->getpRunLoop()->isMekanoActive()) {
      d = pSeq->getpRunLoop()->getActualTimeToCenter_us(&P, t.lLinesToCenter) * 1e-6 + t.dSaturation + t.dStart;
    } else if (!P.kSpace().bolus()) {
      // Without bolus timing the centre is reached after its lines have been played, one TR each:
      // 200 lines at 3000 us are 0.6 s, to which saturation and start-up times are added.
      d = P.tr()[0] * 1e-6 * t.lLinesToCenter + t.dSaturation + t.dStart;
    } else if (dialogEnabled(pLink, pSeq)) {
      d = std::min(std::max(P.timeToCenter() + t.dSaturation, t.dStart), t.dTotal);
    } else {
      d = t.dSaturation + t.dStart;
    }
    P.timeToCenter(d);
    return d;
  } catch (...) {
    reportUnknownException(__LINE__, "unkown exception");
    return 0.0;
  }
}

// This handler does not run the set chain: it calls neither an earlier handler nor rebalance. If
// the time may not be edited, the stored one is returned and the requested one ignored.
double timeToCenterSetValue(MrUILinkLimited<double>* pLink, double value, long) {
  std::cout << "timeToCenterSetValue dDesiredValue " << value << std::endl;
  cMekano* pSeq = mekanoOf(pLink);
  MrProt& P = pLink->prot();
  if (pSeq == nullptr || !dialogEnabled(pLink, pSeq)) return P.timeToCenter();
  (void)prepareForBinarySearch(pLink);
  const Times t = timesOf(pLink, pSeq);
  if (pSeq->isLowDoseCemra(&P)) {
    // For low-dose protocols the time is reached by changing central region A. Its bounds come
    // from the earliest and latest time on offer: with a start of 5 s and an acquisition of 21 s
    // these are 6 s and 15 s, the same as in timeToCenterGetLimits.
    const double dLow = pSeq->centralRegionApercent(&P, t.dStart + 1.0, 0.0, 100.0);
    const double dHigh = pSeq->centralRegionApercent(&P, (t.dAcquisition - 1.0) * 0.5 + t.dStart, 0.0, 100.0);
    const double dA = pSeq->centralRegionApercent(&P, value, dLow, dHigh);
    // Only a positive region is accepted. Otherwise neither value is written, so region and time
    // stay a matching pair.
    if (dA > 0.0) {
      P.centralRegionA(dA);
      P.timeToCenter(value);
      std::cout << "timeToCenterSetValue CentralRegionA set to " << dA << ";" << std::endl;
      std::cout << "timeToCenterSetValue TTC set to            " << value << ";" << std::endl;
    }
  } else {
    P.timeToCenter(value);
  }
  return P.timeToCenter();
}

bool timeToCenterGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                           unsigned long& rMode, long) {
  cMekano* pSeq = mekanoOf(pLink);
  rMode = 4;
  rList.assign(1, MrLimit<double>());
  rList[0].setSingle(0.0);
  if (pSeq == nullptr) return false;
  MrProt& P = pLink->prot();
  prepareForScanTime(pLink);
  const Times t = timesOf(pLink, pSeq);
  const bool bDialog = dialogEnabled(pLink, pSeq);
  if (pSeq->getpRunLoop()->isMekanoActive()) {
    if (bDialog) {
      // With a start of 5 s and an acquisition of 21 s the range runs from 6.0 to 15.0 s, which
      // tenthsSeries turns into 91 values.
      const double dLow = t.dStart + 1.0;
      const double dHigh = (t.dAcquisition - 1.0) * 0.5 + t.dStart;
      if (dHigh < dLow) return false;
      tenthsSeries(rList, dLow, dHigh);
      return true;
    }
    rList[0].setSingle(pSeq->getpRunLoop()->getActualTimeToCenter_us(&P, t.lLinesToCenter) * 1e-6 + t.dStart);
    return true;
  }
  if (P.kSpace().bolus()) {
    if (bDialog) {
      if (t.dTotal < t.dStart) return false;
      tenthsSeries(rList, t.dStart, t.dTotal);
      return true;
    }
    rList[0].setSingle(t.dStart);
    return true;
  }
  rList[0].setSingle(P.tr()[0] * 1e-6 * t.lLinesToCenter + t.dStart);
  return true;
}

// The field is hidden for triggered and for segmented protocols. An exception while reading the
// protocol counts as not available.
bool timeToCenterIsAvailable(MrUILinkLimited<double>* pLink, long) {
  try {
    long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
    pLink->prot().physiology().getPhysioMode(s1, m1, s2, m2);
    return m1 == SEQ::METHOD_NONE && pLink->prot().fastImaging().segments() <= 1;
  } catch (...) {
    reportUnknownException(__LINE__, "unkown exception");
    return false;
  }
}

unsigned timeToCenterToolTip(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long) {
  cMekano* pSeq = mekanoOf(pLink);
  if (pSeq == nullptr || pArgs == nullptr) return 6074;
  const double dPrep = pSeq->getpRunLoop()->getlPreparingTimeUsec() * 1e-6;
  const double dCount = pSeq->getpRunLoop()->getTokTokTokTime() * 1e-6;
  if (dPrep <= 0.0) {
    pArgs[0] = 0;
  } else if (dCount > 0.0) {
    pArgs[0] = 6076;
    // Each number takes the five words of numberWords plus one for its unit id, so the three
    // numbers fill words 1 to 18. The sum comes first, then the countdown, then the preparing
    // time.
    intptr_t* w = pArgs + 1;
    for (double d : {dPrep + dCount, dCount, dPrep}) {
      w = numberWords(w, d, 1);
      *w++ = 47;
    }
  } else {
    pArgs[0] = 6075;
    intptr_t* w = numberWords(pArgs + 1, dPrep, 1);
    *w = 47;
  }
  return 6074;
}

bool centralRegionAGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                             unsigned long& rMode, long) {
  rMode = 1;
  rList.clear();
  cMekano* pSeq = mekanoOf(pLink);
  MrProt& P = pLink->prot();
  if (pSeq != nullptr && pSeq->isLowDoseCemra(&P)) {
    (void)prepareForBinarySearch(pLink);
    const Times t = timesOf(pLink, pSeq);
    // The low end is rounded up and the high end down to whole percent, so that each value offered
    // stays within the reachable times: 12.3 gives 13 and 45.8 gives 45, a list of 33 values. The
    // outer bounds are 1 and 99.
    const double dLow = std::max(
        1.0, std::floor(pSeq->centralRegionApercent(&P, t.dStart + 1.0, 0.0, 100.0) + 0.99));
    const double dHigh = std::min(
        99.0, std::floor(pSeq->centralRegionApercent(&P, (t.dAcquisition - 1.0) * 0.5 + t.dStart, 0.0, 100.0)));
    rList.emplace_back();
    if (dHigh >= dLow) {
      if (dHigh - dLow < 1.0) rList[0].setSingle(dLow);
      else rList[0].setEqualSteps(dLow, 1.0, static_cast<int32_t>(1 + std::floor(dHigh - dLow)));
    } else {
      rList[0].setSingle(0.0);
    }
    P.centralRegionA(std::min(std::max(P.centralRegionA(), dLow), dHigh));
    return true;
  }
  // Other protocols get a fixed list: 4 to 60 in steps of 1, then 70, 80, 90 and 100.
  rList.emplace_back(4.0, 1.0, 57, MrLimit<double>::EQUIDISTANT | MrLimit<double>::CLASS_1);
  rList.emplace_back(70.0, 10.0, 4, MrLimit<double>::EQUIDISTANT | MrLimit<double>::CLASS_1);
  // Asking for the limits also fits the stored value to that list. Above 60 it goes down to the
  // next multiple of ten, so 87 becomes 80 and 65 becomes 60, and the result is then held between
  // 4 and 100.
  double a = P.centralRegionA();
  if (a > 60.0) {
    const double whole = std::floor(a);
    if (std::fmod(whole, 10.0) != 0.0) a = whole - std::fmod(whole, 10.0);
  }
  a = std::min(std::max(a, 4.0), 100.0);
  P.centralRegionA(a);
  return true;
}

unsigned centralRegionAToolTip(MrUILinkLimited<double>* pLink, intptr_t* pArgs, long) {
  if (pArgs == nullptr) return 6030;
  cMekano* pSeq = mekanoOf(pLink);
  pArgs[0] = 10;
  pArgs[1] = static_cast<intptr_t>(std::lround(pLink->prot().centralRegionA()));
  // The central region's share of the k-space samples, in percent.
  double dShare = 0.0;
  // With 3000 of 12000 samples in the central region the tip shows 25.0. Before the reorder object
  // has any samples the share stays 0, which avoids a division by zero.
  if (pSeq != nullptr && pSeq->getpReorder()->getNKyKzSamples() > 0)
    dShare = 100.0 * static_cast<double>(pSeq->getpReorder()->getNKyKzSamplesA()) /
             static_cast<double>(pSeq->getpReorder()->getNKyKzSamples());
  (void)numberWords(pArgs + 2, dShare, 1);
  return 6030;
}

bool samplingDensityBGetLimits(MrUILinkLimited<double>* pLink, std::vector<MrLimit<double>>& rList,
                               unsigned long& rMode, long) {
  rMode = 1;
  rList.clear();
  cMekano* pSeq = mekanoOf(pLink);
  MrProt& P = pLink->prot();
  auto single = [&rList](double v) {
    rList.emplace_back();
    rList.back().setSingle(v);
  };
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  P.physiology().getPhysioMode(s1, m1, s2, m2);
  // Where the time to centre can be edited, the density is fixed at 50 and also written to the
  // protocol, so that the stored value agrees with the only one offered.
  if (pSeq != nullptr && dialogEnabled(pLink, pSeq)) {
    single(50.0);
    P.samplingDensityB(50.0);
  } else if (m1 == SEQ::METHOD_NONE) {
    single(0.0);
    single(10.0);
    rList.emplace_back(20.0, 1.0, 31, MrLimit<double>::EQUIDISTANT | MrLimit<double>::CLASS_1);
  } else {
    // These steps for triggered protocols go with the rounding in sigMode1SetValue; a change to
    // one needs the other.
    for (double v : {0.0, 25.0, 33.0, 50.0}) single(v);
  }
  return true;
}

// Splits a number into five words (sign, whole part, separator, number of decimals, fraction) and
// returns the place behind them, so that calls can follow one another. For 1.05 with two decimals
// the fraction word is 5, and the decimals word of 2 tells that a zero precedes it.
intptr_t* numberWords(intptr_t* pWords, double dValue, int iDecimals) {
  // With at most nine decimals the fraction stays below 1000000000 and fits even a 32-bit long.
  iDecimals = std::clamp(iDecimals, 0, 9);
  char text[40];
  const int n = std::snprintf(text, sizeof text, "%.*f", iDecimals, dValue);
  long lWhole = 0, lFraction = 0;
  bool bNegative = false;
  if (n > 0 && static_cast<std::size_t>(n) < sizeof text) {
    // Sign and parts read from the text itself, so -0.5 keeps its sign and 1.05 its "05".
    const char* p = text;
    bNegative = *p == '-';
    if (bNegative) ++p;
    char* pEnd = nullptr;
    lWhole = std::strtol(p, &pEnd, 10);
    if (pEnd != nullptr && *pEnd == '.') lFraction = std::strtol(pEnd + 1, nullptr, 10);
    // "-0.0" is a negative value rounded to nothing: shown without a sign.
    if (bNegative && lWhole == 0 && lFraction == 0) bNegative = false;
  } else {
    // A value whose text does not fit the buffer is shown as a plain 0 without decimals.
    iDecimals = 0;
  }
  pWords[0] = bNegative ? 399 : 127;
  pWords[1] = lWhole;
  pWords[2] = iDecimals > 0 ? 46 : 32;
  pWords[3] = iDecimals;
  pWords[4] = lFraction;
  return pWords + 5;
}

// Handlers built but registered nowhere: their predecessor slots stay empty.
namespace spare {
namespace {
// Each N has its own set of slots, so the handlers made from different numbers do not share an
// earlier handler. A null slot makes chainWith skip that call but still rebalance.
template <int N> struct Empty {
  static inline MrUILinkLimited<long>::SetValueHandler pLongSet = nullptr;
  static inline MrUILinkSelection<unsigned>::SetValueHandler pUnsignedSet = nullptr;
  static inline MrUILinkLimited<long>::GetLimitsHandler pLongLimits = nullptr;
};
} // namespace

template <int N> long chainSetLong(MrUILinkLimited<long>* p, long v, long i) {
  return chainWith(p, v, i, Empty<N>::pLongSet);
}
unsigned chainSetUnsigned(MrUILinkSelection<unsigned>* p, unsigned v, long i) {
  return chainWith(p, v, i, Empty<0>::pUnsignedSet);
}
// As long as the slot is null the result is false and the list is untouched; only the mode is set,
// to the template's value.
template <int N, unsigned long Mode>
bool chainedGetLimits(MrUILinkLimited<long>* p, std::vector<MrLimit<long>>& rList, unsigned long& rMode, long i) {
  const bool r = Empty<N>::pLongLimits != nullptr && Empty<N>::pLongLimits(p, rList, rMode, i);
  rMode = Mode;
  return r;
}
unsigned constant320() { return 320; }
unsigned constant47() { return 47; }
unsigned constant1() { return 1; }
void printError(const char* pszFile, int iLine) {
  std::cout << "ERROR: File '" << pszFile << "', line <" << iLine << ">" << std::endl;
}

// Explicit instantiation makes the compiler emit these handlers although nothing in this file
// calls them.
template long chainSetLong<0>(MrUILinkLimited<long>*, long, long);
template long chainSetLong<1>(MrUILinkLimited<long>*, long, long);
template long chainSetLong<2>(MrUILinkLimited<long>*, long, long);
template long chainSetLong<3>(MrUILinkLimited<long>*, long, long);
template long chainSetLong<4>(MrUILinkLimited<long>*, long, long);
#define MEKANO_SPARE_LIMITS(N, MODE)                                                                \
  template bool chainedGetLimits<N, MODE>(MrUILinkLimited<long>*, std::vector<MrLimit<long>>&, unsigned long&, long);
MEKANO_SPARE_LIMITS(0, 2)
MEKANO_SPARE_LIMITS(1, 2)
MEKANO_SPARE_LIMITS(2, 2)
MEKANO_SPARE_LIMITS(3, 2)
MEKANO_SPARE_LIMITS(4, 2)
MEKANO_SPARE_LIMITS(5, 2)
MEKANO_SPARE_LIMITS(6, 2)
MEKANO_SPARE_LIMITS(7, 1)
MEKANO_SPARE_LIMITS(8, 1)
#undef MEKANO_SPARE_LIMITS
} // namespace spare

} // namespace mekano_ui

// ---------------------------------------------------------------------------------------------
// Registration.

namespace {
using BoolLink = MrUILinkSelection<bool>;
using LongLink = MrUILinkLimited<long>;
using DoubleLink = MrUILinkLimited<double>;
using SelLink = MrUILinkSelection<unsigned>;

// A tag that the protocol cards do not have gives a null link and is skipped. Registering returns
// the handler that was active before, and keep stores it under the link, where chain looks it up.
template <class L, class F> void setValue(L* pLink, F handler, UIContainer::Slots<F>& rSlots) {
  if (pLink != nullptr) rSlots.keep(pLink, pLink->registerSetValueHandler(handler), handler);
}
} // namespace

bool UIContainer::registerUI(SeqLim* pSeqLim, bool bWithTimeToCenterSetValue) {
  using namespace mekano_ui;
  // Registering twice on the same limits would hand back the sequence's own handlers as the
  // earlier ones, and the chain would then call itself. A repeated call is therefore ignored and
  // still reports success.
  if (pSeqLim == nullptr || isRegisteredOn(pSeqLim)) return true;
  m_pRegisteredOn = pSeqLim;
  char te0[8], bw0[8];
  std::snprintf(te0, sizeof te0, "%s.0", "te");
  std::snprintf(bw0, sizeof bw0, "%s.0", "bw");

  // May be null; each use of pTTC below is covered by a test, here, in setValue, in the limits
  // helper or before the last registrations.
  DoubleLink* pTTC = _search<DoubleLink>(pSeqLim, "time_to_center");
  if (pTTC != nullptr) {
    auto h = &timeToCenterGetValue;
    m_DoubleGet.keep(pTTC, pTTC->registerGetValueHandler(h), h);
  }
  for (const char* tag : {"es", "Phase_Enc_Rewinder"}) setValue(_search<BoolLink>(pSeqLim, tag), &chainSetBool, m_BoolSet);
  setValue(_search<BoolLink>(pSeqLim, "hesk_bolus"), &heskBolusSetValue, m_BoolSet);
  for (const char* tag : {"matrix", "segments", "ips", "trig_delay1", "meas", "avg"})
    setValue(_search<LongLink>(pSeqLim, tag), &chainSetLong, m_LongSet);
  for (const char* tag : {"phase_fov", "readout_fov", "ph_res", "sl_res", "sl_thick", "sg_thick", static_cast<const char*>(bw0),
                          "sl_os", "ph_os", "allowed_delay"})
    setValue(_search<DoubleLink>(pSeqLim, tag), &chainSetDouble, m_DoubleSet);
  // The time to centre can be left without this sequence's set handler; its value, limits and tip
  // are registered in either case.
  if (bWithTimeToCenterSetValue) setValue(pTTC, &timeToCenterSetValue, m_DoubleSet);
  setValue(_search<DoubleLink>(pSeqLim, te0), &chainSetDouble, m_DoubleSet);
  for (const char* tag : {"tr", "ti"}) setValue(_searchElm<DoubleLink>(pSeqLim, tag, nullptr), &chainSetDouble, m_DoubleSet);
  setValue(_search<DoubleLink>(pSeqLim, "angio_dyn_central_region_a"), &chainSetDouble, m_DoubleSet);
  setValue(_search<DoubleLink>(pSeqLim, "angio_dyn_sampling_density_b"), &samplingDensityBSetValue, m_DoubleSet);
  setValue(_search<DoubleLink>(pSeqLim, "rise_time"), &chainSetDouble, m_DoubleSet);
  for (const char* tag : {"fat_sat", "dim", "grad_mode", "rf_type"})
    setValue(_search<SelLink>(pSeqLim, tag), &chainSetUnsigned, m_UnsignedSet);
  setValue(_search<SelLink>(pSeqLim, "sig_mode1"), &sigMode1SetValue, m_UnsignedSet);
  for (const char* tag :
       {"aecho", "excit_pulse", "spff", "ppff", "tom", "inv", "msm", "series", "reorder", "trajectory"})
    setValue(_search<SelLink>(pSeqLim, tag), &chainSetUnsigned, m_UnsignedSet);

  // These fields also have a set handler. Their limits handler has no list of its own, so the
  // earlier one must be kept here or the fields would offer nothing.
  for (const char* tag : {"matrix", "segments", "ips"}) {
    if (auto* p = _search<LongLink>(pSeqLim, tag))
      m_LongLimits.keep(p, p->registerGetLimitsHandler(&chainedGetLimitsLong), &chainedGetLimitsLong);
  }
  auto limits = [this](DoubleLink* p, DoubleLink::GetLimitsHandler h) {
    if (p != nullptr) m_DoubleLimits.keep(p, p->registerGetLimitsHandler(h), h);
  };
  // For TE and TR the kept handler is called again by preparedTimeLimits, which needs it for the
  // search.
  limits(_search<DoubleLink>(pSeqLim, te0), &teGetLimits);
  limits(_searchElm<DoubleLink>(pSeqLim, "tr", nullptr), &trGetLimits);
  limits(_search<DoubleLink>(pSeqLim, "angio_dyn_central_region_a"), &centralRegionAGetLimits);
  limits(_search<DoubleLink>(pSeqLim, "angio_dyn_sampling_density_b"), &samplingDensityBGetLimits);
  limits(pTTC, &timeToCenterGetLimits);
  if (auto* p = _search<SelLink>(pSeqLim, "angio_dyn_recon_mode"))
    m_UnsignedOptions.keep(p, p->registerGetOptionsHandler(&reconModeGetOptions), &reconModeGetOptions);
  // The earlier handler is not kept, because reorderIsAvailable decides from the segments and the
  // fat saturation alone.
  if (auto* p = _search<SelLink>(pSeqLim, "reorder")) (void)p->registerIsAvailableHandler(&reorderIsAvailable);
  // Kept because measDtToolTip falls back to the earlier tip outside dynamic mode 8.
  if (auto* p = _searchElm<DoubleLink>(pSeqLim, "meas_dt", nullptr))
    m_DoubleToolTip.keep(p, p->registerGetToolTipIdHandler(&measDtToolTip), &measDtToolTip);
  if (auto* p = _search<LongLink>(pSeqLim, "meas")) (void)p->registerGetToolTipIdHandler(&measToolTip);
  if (auto* p = _search<DoubleLink>(pSeqLim, "angio_dyn_central_region_a"))
    (void)p->registerGetToolTipIdHandler(&centralRegionAToolTip);
  if (auto* p = _search<MrUILinkString>(pSeqLim, "time")) (void)p->registerGetToolTipIdHandler(&timeToolTip);
  if (auto* p = _search<DoubleLink>(pSeqLim, "angio_dyn_temporal_resolution"))
    (void)p->registerGetPrecisionHandler(&temporalResolutionPrecision);
  if (pTTC != nullptr) {
    (void)pTTC->registerIsAvailableHandler(&timeToCenterIsAvailable);
    (void)pTTC->registerGetToolTipIdHandler(&timeToCenterToolTip);
  }
  // Conflicts on TR, TE and the parallel-imaging mode are no longer solved by earlier handlers.
  for (DoubleLink* p : {_searchElm<DoubleLink>(pSeqLim, "tr", nullptr), _search<DoubleLink>(pSeqLim, te0)})
    if (p != nullptr) (void)p->registerSolveHandler(nullptr);
  if (auto* p = _search<SelLink>(pSeqLim, "pat")) (void)p->registerSolveHandler(nullptr);
  return true;
}
#endif
