// kesp: protocol-card limit, value, availability and tool-tip handlers, the conflict solvers and
// their registration (host build only).
#ifndef SEQ_REALTIME

#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp_UI.h"

#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "common/Context.h"
#include "config/AccMeasPerm.h"
#include "config/MeasNucleus.h"
#include "config/SysProperties.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using LinkLong = MrUILinkLimited<long>;
using LinkDouble = MrUILinkLimited<double>;
using LinkSel = MrUILinkSelection<unsigned>;
using LinkBool = MrUILinkSelection<bool>;

namespace {

// fTEMinSearchCallback compares against this exact value, not against a class of status codes, so
// another non-failing status from fCalculateTEMin would count there as no result.
constexpr NLS_STATUS kSuccess = 0x28140002u;
// fTEMinSearchCallback accepts this status like success: during a conflict search the protocol's
// echo times may still be too short, and the table of minimum times is what the search needs.
constexpr NLS_STATUS kNegativeTEFill = 0xee14000bu;
// Solve handlers return this once the changed protocol has been accepted, and 0 when they found no
// solution. mdsModeSolveHandler also compares the shared selection solver's result with it.
constexpr unsigned kSolved = 129;
// Capacity of the protocol's TE array; every per-contrast scratch array has it.
constexpr long kTESlots = 128;
constexpr long kPhysioSignalRespiration = 16;
constexpr long kPhysioMethodTrigger = 2;
// Upper end of the acquisition window (ms). The window limits, the tool-tip table and the
// temporary window in sigMode1SolveHandler share it, so a change here moves all three together.
constexpr long kMaxAcqWindow_ms = 10000;

// The handlers each of ours replaced, written by fKESPRegisterUIHandlers.
struct PreviousHandlers {
  // A slot stays null when its parameter was not found at registration or carried no handler
  // before. Handlers that forward therefore test the slot first and have an answer of their own
  // for the null case.
  LinkDouble::SetValueHandler trSetValue = nullptr;
  LinkLong::SetValueHandler contrastsSetValue = nullptr;
  LinkLong::SetValueHandler segmentsSetValue = nullptr;
  LinkLong::SetValueHandler acqWin1SetValue = nullptr;
  LinkLong::SetValueHandler acqWin1CaptureRRSetValue = nullptr;
  LinkSel::SetValueHandler sigMode1SetValue = nullptr;
  LinkDouble::GetLimitsHandler trGetLimits = nullptr;
  LinkDouble::GetLimitsHandler teGetLimits = nullptr;
  LinkLong::GetLimitsHandler acqWin1GetLimits = nullptr;
  LinkLong::GetLimitsHandler acqWin1CaptureRRGetLimits = nullptr;
  LinkLong::GetLimitsHandler segmentsGetLimits = nullptr;
  LinkDouble::GetLimitsHandler slOsGetLimits = nullptr;
  LinkLong::GetLimitsHandler ipsGetLimits = nullptr;
  LinkDouble::GetLimitsHandler angleArrayGetLimits = nullptr;
  // matrixSolveHandler does not call this one itself; it hands the pointer, null or not, to the
  // shared base-resolution solver.
  LinkLong::SolveHandler matrixSolve = nullptr;
  LinkSel::SolveHandler dimSolve = nullptr;
  LinkLong::SolveHandler sgSizeSolve = nullptr;
  LinkLong::IsAvailableHandler physPhasIsAvailable = nullptr;
  LinkLong::GetToolTipIdHandler acqWin1GetToolTipId = nullptr;
  LinkSel::SetValueHandler dixonSetValue = nullptr;
  LinkSel::SetValueHandler mdsModeSetValue = nullptr;
};
// One set for the whole module, not one per limits object. fKESPRegisterUIHandlers fills it and
// fKESPForgetUIHandlers empties it.
PreviousHandlers g_Prev;

// Tool-tip text: a line buffer and the text handed to the card (it must outlive the call; the
// next tool-tip request overwrites it).
constexpr std::size_t kToolTipLineSize = 128;
constexpr std::size_t kToolTipTextSize = 1024;
char g_acToolTipLine[kToolTipLineSize];
char g_acToolTipText[kToolTipTextSize];
// The insert numbers match the indices of pArgs in acqWin1GetToolTipIdHandler: pArgs[0] is this
// format, 1 to 3 hold numbers and 4 the address of g_acToolTipText.
const char* const kToolTipFormat = "\t%1!r! %2!r!\t\t%3!r! \n%4!S!";

// ---- protocol queries

bool isCaptureCycle(const MrProt& rProt) {
  // Just the first signal/method pair decides. Respiratory triggering entered as the second pair
  // does not make a capture cycle, although trGetLimitsHandler does look at the second signal.
  long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
  rProt.physiology().getPhysioMode(s1, m1, s2, m2);
  return s1 == kPhysioSignalRespiration && m1 == kPhysioMethodTrigger;
}

// The clamp keeps loops over the contrasts inside the kTESlots scratch arrays and makes n - 1 a
// valid index even if the protocol reports zero contrasts.
long contrastsOf(const MrProt& rProt) { return std::clamp(rProt.contrasts(), 1L, kTESlots); }

// The codes double as option bits for offers(). In the solvers below code 1 goes with label 189,
// code 2 with 188 and code 4 with 186.
long multiSliceMode(const MrProt& rProt) { return static_cast<long>(rProt.kSpace().multiSliceMode()); }
// Code 4 is 3D and is shown as label 68; code 2 is label 67 and code 1 label 66. Protocol reads
// give codes while link parameters take labels, so the two must not be mixed.
long dimension(const MrProt& rProt) { return static_cast<long>(rProt.kSpace().dimension()); }
long fatSuppression(const MrProt& rProt) { return static_cast<long>(rProt.preparationPulses().fatSuppression()); }
long waterSuppression(const MrProt& rProt) {
  return static_cast<long>(rProt.preparationPulses().waterSuppression());
}
// Inversion and saturation recovery are both switched through the card parameter "inv" with label
// 197 for off, but their protocol codes for off differ: 4 for inversion, 1 for saturation
// recovery.
long inversion(const MrProt& rProt) { return static_cast<long>(rProt.preparationPulses().inversion()); }
long satRecovery(const MrProt& rProt) { return static_cast<long>(rProt.preparationPulses().satRecovery()); }

// Prepares the link's protocol for the binary search; false without a sequence.
bool prepareLinkProt(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  return pSeq != nullptr && pSeq->prepareForBinarySearch(&pLink->prot());
}

SeqExpo* exportOf(Sequence* pSeq) { return pSeq ? pSeq->getSEQ_BUFF()->getSeqExpo() : nullptr; }

// d (us) fitted up to the 10 us raster, clamped to 0 .. 3.6e9, as a whole number of us.
long fitUpToRaster(double d) {
  // A value already on the raster is kept, others go up to the next step: 20 stays 20, while 23
  // gives round(2.8) = 3 steps, so 30. The 1e-10 tolerance absorbs division noise; without it 20
  // could become 30. Negative input ends as 0 through the clamp below.
  double n = std::round(d / 10.0);
  if (std::fabs(d / 10.0 - n) > 1e-10) n = std::round((d + 5.0) / 10.0);
  d = std::clamp(10.0 * n, 0.0, 3.6e9);
  // The cast truncates, so the added 0.1 keeps a value such as 29.9999999 from becoming 29.
  return static_cast<long>(d + 0.1);
}

// Round half up.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

// Equidistant interval made in us and handed out in ms (exact counts on the 10 us raster).
bool makeIntervalMs(std::vector<MrLimit<double>>& rList, long lFirst_us, long lUpper_us, long lInc_us,
                    uint32_t ulClass) {
  // Working in whole microseconds makes the step count exact; the same division on millisecond
  // doubles could lose the last step. 2500 to 3700 us in steps of 10 gives first 2.5 ms, increment
  // 0.01 ms and 121 values.
  MrLimit<long> r;
  if (!fMakeLimitInterval<long>(r, lFirst_us, lUpper_us, lInc_us, ulClass)) return false;
  // A single value carries the placeholder increment 1 and must keep it; scaling it like a real
  // step would turn it into 0.001.
  const double inc = r.kind() == MrLimit<long>::SINGLE ? 1.0 : static_cast<double>(r.inc) * 0.001;
  rList.emplace_back(static_cast<double>(r.first) * 0.001, inc, r.count, r.flags);
  return true;
}

} // namespace

// =============================================================================================
// Shared operations

template <class T> bool fMakeLimitInterval(MrLimit<T>& rLimit, T tFirst, T tUpper, T tInc, uint32_t ulClass) {
  // Written as a negated comparison so that a NaN increment is refused along with zero and
  // negative ones. On false rLimit is left untouched, and callers then add no interval.
  if (!(tInc > T(0)) || tUpper < tFirst) return false;
  // A range narrower than one step holds just its first value, so it is stored as a single value
  // with the placeholder increment 1.
  if (tUpper - tFirst < tInc) {
    rLimit = MrLimit<T>(tFirst, T(1), 1, MrLimit<T>::SINGLE | ulClass);
    return true;
  }
  // Both ends count: 0 to 1000 in steps of 100 gives 10 + 1 = 11 values. The count stays a double
  // until it has been capped, because converting a larger number to int32_t would be undefined.
  const double dCount = std::floor(static_cast<double>(tUpper - tFirst) / static_cast<double>(tInc)) + 1.0;
  const int32_t n = static_cast<int32_t>(std::min(dCount, static_cast<double>(std::numeric_limits<int32_t>::max())));
  rLimit = MrLimit<T>(tFirst, tInc, n, (n > 1 ? MrLimit<T>::EQUIDISTANT : MrLimit<T>::SINGLE) | ulClass);
  return true;
}
template bool fMakeLimitInterval<long>(MrLimit<long>&, long, long, long, uint32_t);
template bool fMakeLimitInterval<double>(MrLimit<double>&, double, double, double, uint32_t);

// Handed to the shared conflict solvers to tell them which echo times the changed protocol needs.
// It prepares the protocol, computes the minimum times into alTEOut and returns 1 when that table
// can be used, otherwise 0.
int fTEMinSearchCallback(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Sequence* pSequence,
                         long* alTEOut) {
  if (pMrProt == nullptr || pSequence == nullptr || alTEOut == nullptr) return 0;
  // The kernel's negative-fill check is off just for this preparation, because the protocol under
  // test may have echo times that are still too short. The old setting is put back before the
  // result is looked at, so the early return cannot leave the check disabled.
  const bool bCheck = KESPKernel.getbPerformNegativeTEFillCheck();
  KESPKernel.setbPerformNegativeTEFillCheck(false);
  const bool bPrepared = pSequence->prepareForBinarySearch(pMrProt);
  KESPKernel.setbPerformNegativeTEFillCheck(bCheck);
  if (!bPrepared) return 0;
  long alTEFill[kTESlots] = {};
  const NLS_STATUS lStatus = fCalculateTEMin(pMrProt, pSeqLim, pSeqExpo, pSequence, alTEOut, alTEFill);
  const long n = std::min(contrastsOf(*pMrProt), SBBKESPKernel::kMaxContrasts);
  // The result is the larger of the minimum and the protocol's own echo time, so a search
  // lengthens an echo time but does not shorten it: a minimum of 4200 us with 5000 us set yields
  // 5000, a minimum of 5300 yields 5300.
  for (long i = 0; i < n; ++i)
    if (pMrProt->te()[i] > alTEOut[i]) alTEOut[i] = pMrProt->te()[i];
  return lStatus == kSuccess || lStatus == kNegativeTEFill ? 1 : 0;
}

// Moves the tagged parameter to an allowed value near rValue and writes back what was really set.
// Flag bit 1 asks for a value at or above the wish, bit 2 for one at or below, neither for the
// nearest. With both bits set, upwards wins. The result is false if the parameter is missing or
// unavailable, has no limits, or ended on the wrong side of the wish.
template <class T>
bool fSetWithinLimits(MrUILinkBase* pLink, T& rValue, const char* pTag, unsigned long ulFlags, long lIndex,
                      typename MrUILinkLimited<T>::SetValueHandler pSetValue) {
  if (pLink == nullptr || pTag == nullptr) return false;
  auto* pTarget = _search<MrUILinkLimited<T>>(pLink, pTag, lIndex < 0 ? 0 : lIndex);
  const long index = lIndex < 0 ? 0 : lIndex;
  if (pTarget == nullptr || !pTarget->isAvailable(index)) return false;

  std::vector<MrLimit<T>> limits;
  unsigned long ulVerify = 0;
  const bool bLimits = pTarget->getLimits(limits, ulVerify, index);
  // With a set-value function, a limits handler without an answer leaves the current value.
  if (pSetValue != nullptr && !bLimits) limits.assign(1, MrLimit<T>(pTarget->value(index), T(1), 1, 0x11));
  if (limits.empty()) return false;

  const T wanted = rValue;
  const double v = static_cast<double>(wanted);
  const bool up = (ulFlags & 0x1) != 0;
  const bool down = !up && (ulFlags & 0x2) != 0;
  // Start value for a wish beyond the last interval: the largest allowed value. With the upward
  // flag this lies below the wish, so the comparison at the end reports false although the
  // parameter has been set.
  double chosen = static_cast<double>(limits.back().last());
  for (std::size_t i = 0; i < limits.size(); ++i) {
    const double first = static_cast<double>(limits[i].first);
    const double last = static_cast<double>(limits[i].last());
    const double inc = static_cast<double>(limits[i].inc);
    // The wish lies before this interval, that is, in the gap after the previous one or below the
    // first. The search relies on the intervals being in ascending order. Below the first interval
    // its start is taken whatever the direction, so a downward request then reports false.
    if (v < first) {
      if (i == 0 || up) {
        chosen = first;
      } else {
        const double prevLast = static_cast<double>(limits[i - 1].last());
        chosen = down ? prevLast : ((first - v) <= (v - prevLast) ? first : prevLast);
      }
      break;
    }
    if (v <= last) {
      if (!(inc > 0.0) || limits[i].kind() == MrLimit<T>::SINGLE) {
        chosen = first;
      } else if (up) {
        // Whole steps are counted back from the end, which gives the smallest grid value not below
        // v. For 0 to 10 in steps of 2 and v = 3, (10 - 3) / 2 truncates to 3 and the result is 10
        // - 6 = 4. The 1e-6 lets a value that misses a grid point by rounding noise still land on
        // it.
        chosen = last - static_cast<double>(static_cast<long>((last - v) / inc + 1e-6)) * inc;
      } else if (down) {
        // Mirror image, counted from the start: v = 3 on the grid 0, 2, 4 gives one whole step, so
        // 2.
        chosen = first + static_cast<double>(static_cast<long>((v - first) / inc + 1e-6)) * inc;
      } else {
        // Half a step is added before truncation, so a tie goes up: v = 3 on the grid 0, 2, 4
        // gives (3 + 1) / 2 = 2 steps, so 4.
        chosen = first + static_cast<double>(static_cast<long>((v - first + inc / 2) / inc)) * inc;
      }
      break;
    }
  }
  T tChosen;
  // Integer parameters are rounded, because truncating a double such as 6.9999999 would select the
  // value below the chosen one.
  if constexpr (std::is_integral_v<T>) tChosen = static_cast<T>(std::lround(chosen));
  else tChosen = static_cast<T>(chosen);
  // The setter may store something other than tChosen. Its return value goes back to the caller,
  // and the direction tests below judge that value, not the one asked for.
  rValue = pSetValue ? pSetValue(pTarget, tChosen, index) : pTarget->value(tChosen, index);
  if (up) return rValue >= wanted;
  if (down) return rValue <= wanted;
  return true;
}
template bool fSetWithinLimits<double>(MrUILinkBase*, double&, const char*, unsigned long, long,
                                       LinkDouble::SetValueHandler);
template bool fSetWithinLimits<long>(MrUILinkBase*, long&, const char*, unsigned long, long,
                                     LinkLong::SetValueHandler);

// Shared body of the set-value handlers for trigger mode, acquisition window and TR. It stores the
// value through the replaced handler and, in a capture cycle, then sets "segments" to a count
// derived from window and TR. The returned value is the parameter's own, not the segment count.
template <class L, class T>
T fSetValueAndAdaptSegments(L* pLink, T value, long lIndex, T (*pPrevious)(L*, T, long)) {
  // The replaced handler has to run first: it stores the new mode, window or TR, and the code
  // below reads these back from the protocol.
  if (pPrevious != nullptr) value = pPrevious(pLink, value, lIndex);
  MrProt& rProt = pLink->prot();
  if (!isCaptureCycle(rProt)) return value;
  const long lTR_us = rProt.tr()[0];
  if (lTR_us <= 0) return value;  // no TR to count segments with
  const double x = static_cast<double>(rProt.physiology().scanWindow(kPhysioSignalRespiration) -
                                       rProt.physiology().triggerDelay(kPhysioSignalRespiration));
  // The factor 1000 brings the window to the microseconds of TR, and truncation counts whole TRs:
  // 3000 over a TR of 50000 us gives 60. The clamp keeps the following cast to long defined for
  // extreme input.
  const double dN = std::clamp(x * 1000.0 / static_cast<double>(lTR_us), -1e9, 1e9);
  const long n = static_cast<long>(dN);
  const ParLim<long>& seg = pLink->seqLimits().getSegments();
  // The limits are put in order and the increment is made positive first, so the grid arithmetic
  // below also works with limits declared downwards.
  long a = seg.getMin(), b = seg.getMax();
  if (b < a) std::swap(a, b);
  const long s = std::labs(seg.getInc());
  long g = a;
  if (s == 0) g = std::clamp(n, a, b);  // every count lies on a zero increment's grid
  else if (b - a >= s && n >= a) g = a + s * ((std::min(n, b) - a) / s);
  if (auto* pSegments = _search<LinkLong>(pLink, "segments", lIndex)) pSegments->value(g, lIndex);
  return value;
}
template unsigned fSetValueAndAdaptSegments<LinkSel, unsigned>(LinkSel*, unsigned, long,
                                                               LinkSel::SetValueHandler);
template long fSetValueAndAdaptSegments<LinkLong, long>(LinkLong*, long, long, LinkLong::SetValueHandler);
template double fSetValueAndAdaptSegments<LinkDouble, double>(LinkDouble*, double, long,
                                                              LinkDouble::SetValueHandler);

// Splits a number into the four words that print it on the card: integer part without sign,
// separator character, number of decimals, decimals as an integer. 12.5 with precision 1 gives 12,
// 46 (the point), 1 and 5. The returned label carries the sign, 399 for negative and 127
// otherwise; 0 means the value could not be formatted.
unsigned fFormatUIValue(double dValue, long lPrecision, intptr_t* pWords) {
  if (pWords == nullptr) return 0;
  char acText[16];
  const int p = static_cast<int>(std::clamp(lPrecision, 0L, 9L));
  const int n = std::snprintf(acText, sizeof(acText), "%.*f", p, dValue);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof(acText)) {
    std::fill(pWords, pWords + 4, 0);
    return 0;  // does not fit the print buffer: refused
  }
  int iInt = 0, iFrac = 0;
  // The parts are read back from the rounded text, not computed from dValue, so a carry such as
  // 9.96 to "10.0" is already included. Leading zeros of the decimals are lost here, which is why
  // the decimal count is passed as well: "1.05" gives 5 with 2 decimals. With precision 0 the
  // second part stays 0.
  std::sscanf(acText, "%d.%d", &iInt, &iFrac);
  pWords[0] = std::abs(iInt);
  pWords[1] = p != 0 ? 46 : 32;
  pWords[2] = p;
  pWords[3] = iFrac;
  // The sign is taken from the printed text, so -0.04 with one decimal, printed as "-0.0", counts
  // as not negative and gets no minus sign.
  return std::strtod(acText, nullptr) < 0.0 ? 399u : 127u;
}

// =============================================================================================
// Limit handlers

bool segmentsGetLimitsHandler(LinkLong* pLink, std::vector<MrLimit<long>>& rLimits, unsigned long& rulVerify,
                              long lIndex) {
  if (isCaptureCycle(pLink->prot())) {
    rulVerify = 1;
    return false;  // the segment count follows from the window and TR
  }
  return g_Prev.segmentsGetLimits ? g_Prev.segmentsGetLimits(pLink, rLimits, rulVerify, lIndex) : false;
}

namespace {
bool acqWinLimits(LinkLong* pLink, std::vector<MrLimit<long>>& rLimits, unsigned long& rulVerify, long lIndex,
                  LinkLong::GetLimitsHandler pPrev) {
  MrProt& rProt = pLink->prot();
  if (!isCaptureCycle(rProt)) return pPrev ? pPrev(pLink, rLimits, rulVerify, lIndex) : false;
  rLimits.resize(1);
  rulVerify = 4;
  if (!prepareLinkProt(pLink)) return false;
  // The window must hold at least one TR, so its lower limit is TR rounded up to whole
  // milliseconds: 2500 us gives 3 ms. A TR above the largest window leaves no valid window, and
  // the handler then reports no limits.
  const long b = (rProt.tr()[0] + 999) / 1000;
  if (b > kMaxAcqWindow_ms) return false;
  if (b == kMaxAcqWindow_ms) rLimits[0] = MrLimit<long>(b, 1, 1, 0x11);
  else rLimits[0] = MrLimit<long>(b, 1, static_cast<int32_t>(kMaxAcqWindow_ms + 1 - b), 0x21);
  return true;
}
} // namespace

bool acqWin1GetLimitsHandler(LinkLong* pLink, std::vector<MrLimit<long>>& rLimits, unsigned long& rulVerify,
                             long lIndex) {
  return acqWinLimits(pLink, rLimits, rulVerify, lIndex, g_Prev.acqWin1GetLimits);
}

bool acqWin1CaptureRRGetLimitsHandler(LinkLong* pLink, std::vector<MrLimit<long>>& rLimits,
                                      unsigned long& rulVerify, long lIndex) {
  return acqWinLimits(pLink, rLimits, rulVerify, lIndex, g_Prev.acqWin1CaptureRRGetLimits);
}

// In multi-slice mode 1 the replaced handler decides alone. In mode 2 its intervals are cut at the
// longest TR that still fits the requested phases into the physiological window. Other modes are
// reported as errors and give no limits.
bool trGetLimitsHandler(LinkDouble* pLink, std::vector<MrLimit<double>>& rLimits, unsigned long& rulVerify,
                        long lIndex) {
  static const char* const ptModule = "trGetLimitsHandler";
  MrProt& rProt = pLink->prot();
  const long lMode = multiSliceMode(rProt);
  if (lMode == 1) return g_Prev.trGetLimits ? g_Prev.trGetLimits(pLink, rLimits, rulVerify, lIndex) : false;
  if (lMode != 2) {
    SEQ_TRACE_ERROR("%s: Unknown sequence multi slice mode = %d  ", ptModule, static_cast<int>(lMode));
    return false;
  }
  rulVerify = 1;
  long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
  rProt.physiology().getPhysioMode(s1, m1, s2, m2);
  const auto isGated = [](long s) { return s == 2 || s == 4 || s == 8; };
  long lWindow = 0, lDelay = 0;
  // The second signal counts just when the first is 1, the code treated here as no signal.
  const long lSignal = s1 == 1 ? s2 : s1;
  if (isGated(lSignal)) {
    lWindow = rProt.physiology().scanWindow(lSignal);
    // The delay is stored in microseconds and the window in milliseconds, so the delay is
    // converted before the subtraction further down.
    lDelay = rProt.physiology().triggerDelay(lSignal) / 1000;
  } else if (lSignal == kPhysioSignalRespiration) {
    lWindow = rProt.physiology().scanWindow(kPhysioSignalRespiration);
  } else if (lSignal != 1) {
    if (s1 != 1) SEQ_TRACE_ERROR("%s: Unknown physiologic signal 1 = %d  ", ptModule, static_cast<int>(s1));
    else SEQ_TRACE_ERROR("%s: Unknown physiologic signal 2 = %d  ", ptModule, static_cast<int>(s2));
    return false;
  }
  double dMaxTR = static_cast<double>(pLink->seqLimits().getTR()[lIndex].getMax()) * 0.001;
  const long lPhases = rProt.physiology().phases();
  if (lWindow > 0 && lPhases > 0) {
    // Time left per phase in ms: a window of 900, a delay of 50 and 10 phases give 85. Without a
    // window or without phases the sequence's own maximum TR remains the bound.
    const double d = static_cast<double>(lWindow - lDelay) / static_cast<double>(lPhases);
    if (d < dMaxTR) dMaxTR = d;
  }
  std::vector<MrLimit<double>> prev;
  unsigned long ulPrevVerify = rulVerify;
  if (g_Prev.trGetLimits == nullptr || !g_Prev.trGetLimits(pLink, prev, ulPrevVerify, lIndex)) return false;
  rLimits.clear();
  for (const MrLimit<double>& r : prev) {
    // A thousandth of a step is added to the upper ends. Without it, rounding in L - F could make
    // the step count come out one short and drop the last allowed TR.
    const double F = r.first, L = r.last(), I = r.inc, tol = I * 0.001;
    MrLimit<double> made;
    if (L <= dMaxTR) {
      if (fMakeLimitInterval<double>(made, F, L + tol, I, r.classBits())) rLimits.push_back(made);
    } else if (F <= dMaxTR) {
      // This interval straddles the bound and ends at its last step not above it: 10 to 100 in
      // steps of 10 with a bound of 85 becomes 10 to 80. The intervals after it start higher
      // still, so the loop stops here.
      if (fMakeLimitInterval<double>(made, F, dMaxTR + tol, I, r.classBits())) rLimits.push_back(made);
      break;
    }
  }
  return !rLimits.empty();
}

// For several contrasts this offers up to three adjoining ranges. The CLASS_1 range is reachable
// with the fill times as they stand; the CLASS_2 ranges below and above it need other echoes to
// move. With a Dixon mode the ranges are then reduced to single echo times. One contrast goes to
// the replaced handler.
bool teGetLimitsHandler(LinkDouble* pLink, std::vector<MrLimit<double>>& rLimits, unsigned long& rulVerify,
                        long lIndex) {
  MrProt& rProt = pLink->prot();
  const long n = std::min(contrastsOf(rProt), SBBKESPKernel::kMaxContrasts);
  if (rProt.contrasts() <= 1) return g_Prev.teGetLimits ? g_Prev.teGetLimits(pLink, rLimits, rulVerify, lIndex) : false;
  prepareLinkProt(pLink);  // continues with the kernel's values as they stand
  rulVerify = 4;
  rLimits.clear();
  const int32_t* aTEMin = KESPKernel.getalTEMin();
  const int32_t* aFill = KESPKernel.getalTEFill();
  if (aTEMin == nullptr || aFill == nullptr || lIndex < 0 || lIndex >= n) return false;
  const auto pos = [](long x) { return x > 0 ? x : 0L; };
  // Smallest TR fill over the concatenations. The last echo can move later just by the time that
  // every concatenation has to spare.
  long lTRFill = 0;
  const long lConcats = std::max(1L, RunLoop.getlConcatenations());
  for (long c = 0; c < lConcats; ++c) {
    const long f = RunLoop.getlTRFillInConcat(c);
    lTRFill = c == 0 ? f : std::min(lTRFill, f);
  }
  ParLimArray<long>& rTE = pLink->seqLimits().getTE();
  const long lo = rTE[lIndex].getMin(), hi = rTE[lIndex].getMax(), inc = rTE[lIndex].getInc();
  const auto clampTE = [&](long x) { return std::min(std::max(x, lo), hi); };
  const long i = lIndex;
  // Fill time spent before contrast i. Added to the contrast's minimum it gives its earliest echo
  // time while the earlier echoes stay where they are.
  long lFillBefore = 0;
  for (long k = 0; k < i; ++k) lFillBefore += pos(aFill[k]);

  if (i >= 1) {
    const long A = clampTE(aTEMin[i]);
    // This range ends one step before the main range begins, so the two do not overlap. With a
    // minimum of 6000, 300 of earlier fill and steps of 10 it runs from 6000 to 6290, and the main
    // range starts at 6300.
    const long B = clampTE(aTEMin[i] + lFillBefore - inc);
    if (B > A) makeIntervalMs(rLimits, A, B, inc, MrLimit<double>::CLASS_2);
  }
  const bool bLast = i == n - 1;
  const long C = clampTE(aTEMin[i] + lFillBefore);
  // Upwards, contrast i can use its own fill and that of the next contrast, or the TR fill if it
  // is the last one. Own fill 100 and next fill 200 extend a start of 6300 to 6600. Negative fills
  // count as 0.
  const long D = clampTE(aTEMin[i] + lFillBefore + pos(aFill[i]) + (bLast ? pos(lTRFill) : pos(aFill[i + 1])));
  makeIntervalMs(rLimits, C, D, inc, MrLimit<double>::CLASS_1);
  if (!bLast) {
    const long E = clampTE(D + inc);
    long lFillAll = 0;
    for (long k = 0; k < n - 1; ++k) lFillAll += pos(aFill[k]);
    // Latest possible echo time of the last contrast, when the fills and the spare TR are all
    // spent before it. The next line steps back from there by the distance between the two minimum
    // times, which leaves room for the echoes after contrast i.
    const long G = std::min(aTEMin[n - 1] + lFillAll + pos(lTRFill), rTE[n - 1].getMax());
    const long F = clampTE(G + aTEMin[i] - aTEMin[n - 1]);
    if (E <= F) makeIntervalMs(rLimits, E, F, inc, MrLimit<double>::CLASS_2);
  }

  if (rProt.dixon() != 1 && !rLimits.empty()) {
    const double T_us = fatWaterHalfPeriod_us(larmorOfFirstNucleus(rProt));
    // Without a usable half period the echo times are not restricted further.
    if (T_us > 0.0) {
      std::vector<MrLimit<double>> dixon;
      // The first contrast takes odd multiples of the half period, where fat and water are half a
      // turn apart, the others even multiples, where they are in phase again. Stepping k by 2
      // keeps that parity.
      long k = i == 0 ? 1 : 2;
      std::size_t r = 0;
      while (r < rLimits.size()) {
        const double cand = static_cast<double>(k) * T_us / 1000.0;
        while (r < rLimits.size() && rLimits[r].last() < cand) ++r;
        if (r == rLimits.size()) break;
        const MrLimit<double>& rec = rLimits[r];
        // A multiple that falls into a gap between ranges is skipped. With a half period of 1190
        // us and a range from 2 to 6 ms, 1.19 lies below it, 3.57 and 5.95 are offered, and 8.33
        // lies past the end and stops the loop.
        if (rec.first <= cand) {
          const double step = rec.kind() == MrLimit<double>::SINGLE || !(rec.inc > 0.0) ? 0.0 : rec.inc;
          // The offered value is the grid point nearest to the multiple, so it can differ from the
          // exact multiple by up to half a step. A single value is offered as it is.
          const double v = step > 0.0 ? rec.first + roundHalfUp((cand - rec.first) / step) * step : rec.first;
          dixon.emplace_back(v, 1.0, 1, MrLimit<double>::SINGLE | rec.classBits());
        }
        k += 2;
      }
      rLimits.swap(dixon);
    }
  }
  return !rLimits.empty();
}

bool slOsGetLimitsHandler(LinkDouble* pLink, std::vector<MrLimit<double>>& rLimits, unsigned long& rulVerify,
                          long lIndex) {
  const bool b = g_Prev.slOsGetLimits ? g_Prev.slOsGetLimits(pLink, rLimits, rulVerify, lIndex) : false;
  // Assigned after the replaced handler has run, so that with phase partial Fourier this verify
  // mode replaces whatever that handler chose. ipsGetLimitsHandler does the same.
  if (pLink->prot().kSpace().phasePartialFourierFactor() != SEQ::PF_OFF) rulVerify = 2;
  return b;
}

bool ipsGetLimitsHandler(LinkLong* pLink, std::vector<MrLimit<long>>& rLimits, unsigned long& rulVerify,
                         long lIndex) {
  const bool b = g_Prev.ipsGetLimits ? g_Prev.ipsGetLimits(pLink, rLimits, rulVerify, lIndex) : false;
  if (pLink->prot().kSpace().phasePartialFourierFactor() != SEQ::PF_OFF) rulVerify = 2;
  return b;
}

bool angleArrayGetLimitsHandler(LinkDouble* pLink, std::vector<MrLimit<double>>& rLimits,
                                unsigned long& rulVerify, long lIndex) {
  const MrProt& rProt = pLink->prot();
  const long lFat = fatSuppression(rProt);
  // For 3D with fat suppression code 2 or 16 the flip angles are offered as two intervals that
  // meet at 30 degrees without losing a step. With a minimum of 1, a maximum of 90 and steps of 1
  // these are 1 to 30 and 31 to 90. Half an increment on the upper ends protects the last step
  // from rounding.
  if (!(dimension(rProt) == 4 && (lFat == 2 || lFat == 16)))
    return g_Prev.angleArrayGetLimits ? g_Prev.angleArrayGetLimits(pLink, rLimits, rulVerify, lIndex) : false;
  rulVerify = 1;
  rLimits.resize(2);
  const ParLim<double>& fa = pLink->seqLimits().getFlipAngle();
  const double m = fa.getMin(), M = fa.getMax(), I = fa.getInc();
  fMakeLimitInterval<double>(rLimits[0], m, 30.0 + I / 2, I, MrLimit<double>::CLASS_1);
  fMakeLimitInterval<double>(rLimits[1], 30.0 + I, M + I / 2, I, MrLimit<double>::CLASS_1);
  return true;
}

bool physPhasIsAvailableHandler(LinkLong* pLink, long lIndex) {
  if (isCaptureCycle(pLink->prot())) return false;
  return g_Prev.physPhasIsAvailable ? g_Prev.physPhasIsAvailable(pLink, lIndex) : false;
}

// Builds a table of window ranges and the segment count that belongs to each, and marks the row of
// the current protocol. The text is put together line by line in g_acToolTipText, whose address is
// passed to the card. Outside a capture cycle the replaced handler answers.
unsigned acqWin1GetToolTipIdHandler(LinkLong* pLink, intptr_t* pArgs, long lIndex) {
  MrProt& rProt = pLink->prot();
  if (!isCaptureCycle(rProt))
    return g_Prev.acqWin1GetToolTipId ? g_Prev.acqWin1GetToolTipId(pLink, pArgs, lIndex) : 0;
  if (pArgs == nullptr) return 0;
  const long lTR_us = rProt.tr()[0];
  const long lSegments = rProt.fastImaging().segments();
  const long lTRms = (lTR_us + 999) / 1000;
  // Time the current segments take, in whole milliseconds rounded up. A row is marked when this
  // value falls into its range: TR 10000 us with 7 segments gives 70, which lies in the row 70 to
  // 79.
  const long W = (lTR_us * lSegments + 999) / 1000;
  if (!prepareLinkProt(pLink)) return 0;

  pArgs[0] = reinterpret_cast<intptr_t>(kToolTipFormat);
  pArgs[1] = 220;
  pArgs[2] = 28;
  pArgs[3] = 84;
  pArgs[4] = reinterpret_cast<intptr_t>(g_acToolTipText);

  std::size_t used = 0;
  const auto append = [&](const char* psz) {
    const std::size_t len = std::strlen(psz);
    // The comparison keeps one byte for the terminator, which memcpy copies along with the text. A
    // refused line leaves the buffer as a valid string and ends the table.
    if (used + len >= kToolTipTextSize) return false;  // refused: the text stays as far as it fits
    std::memcpy(g_acToolTipText + used, psz, len + 1);
    used += len;
    return true;
  };
  g_acToolTipText[0] = '\0';
  std::memset(g_acToolTipLine, '-', 82);
  g_acToolTipLine[82] = '\n';
  g_acToolTipLine[83] = '\0';
  append(g_acToolTipLine);

  const auto row = [&](long lo, long hi, long g, bool bMarked) {
    const int n = std::snprintf(g_acToolTipLine, kToolTipLineSize,
                                bMarked ? ">>>\t%8ld    -- %7ld\t\t%8ld\n" : "\t%8ld    -- %7ld\t\t%8ld\n", lo, hi, g);
    return n >= 0 && static_cast<std::size_t>(n) < kToolTipLineSize && append(g_acToolTipLine);
  };
  const ParLim<long>& seg = pLink->seqLimits().getSegments();
  const long smin = seg.getMin(), sinc = seg.getInc();
  // The table starts five steps below the current count, or at the minimum, so the current row
  // normally has neighbours on both sides. With 7 segments and a minimum and increment of 1 the
  // first row is 2.
  long g = std::max(smin, lSegments - 5 * sinc);
  long lo = lTRms * g;
  // One millisecond before the next row's start: with 10 ms per TR and steps of 1, the row for 7
  // segments covers 70 to 79.
  long hi = lTRms * sinc + lo - 1;
  if (row(lo, hi, g, lo <= W && W <= hi)) {
    for (int k = 0; k < 10; ++k) {
      g += sinc;
      lo = lTRms * g;
      // At most ten more rows follow. They stop where a row would start beyond the largest window,
      // and the last row's end is cut to that window.
      if (lo > kMaxAcqWindow_ms) break;
      hi = std::min(lTRms * sinc + lo - 1, kMaxAcqWindow_ms);
      if (!row(lo, hi, g, lo <= W && W < hi)) break;
    }
  }
  return 2;
}

// =============================================================================================
// Set-value handlers

unsigned sigMode1SetValueHandler(LinkSel* pLink, unsigned uValue, long lIndex) {
  // Choosing a trigger signal can itself start a capture cycle, which is why this parameter also
  // leads to the segment adaptation.
  return fSetValueAndAdaptSegments<LinkSel, unsigned>(pLink, uValue, lIndex, g_Prev.sigMode1SetValue);
}

long acqWin1SetValueHandler(LinkLong* pLink, long lValue, long lIndex) {
  return fSetValueAndAdaptSegments<LinkLong, long>(pLink, lValue, lIndex, g_Prev.acqWin1SetValue);
}

long acqWin1CaptureRRSetValueHandler(LinkLong* pLink, long lValue, long lIndex) {
  return fSetValueAndAdaptSegments<LinkLong, long>(pLink, lValue, lIndex, g_Prev.acqWin1CaptureRRSetValue);
}

double trSetValueHandler(LinkDouble* pLink, double dValue, long lIndex) {
  return fSetValueAndAdaptSegments<LinkDouble, double>(pLink, dValue, lIndex, g_Prev.trSetValue);
}

// Stores the time in the protocol as whole microseconds and returns what was stored. Rounding
// matters here, since 4.76 * 1000 need not be exactly 4760 in a double and truncation could lose a
// microsecond. No limits are checked; callers that need them go through the set-within-limits
// helpers.
double teSetValueHandler(LinkDouble* pLink, double dValue, long lIndex) {
  MrProt& rProt = pLink->prot();
  rProt.te()[lIndex] = std::lround(dValue * 1000.0);
  return static_cast<double>(rProt.te()[lIndex]) * 0.001;
}

// Lets the replaced handler change the number of contrasts, then makes the added contrasts
// playable: first bandwidth and dwell times are copied, then echo times are assigned. The order
// matters, because the protocol is prepared between the two steps and has to hold usable readout
// values by then.
long contrastsSetValueHandler(LinkLong* pLink, long lValue, long lIndex) {
  MrProt& rProt = pLink->prot();
  const long lOld = contrastsOf(rProt);
  long N = g_Prev.contrastsSetValue ? g_Prev.contrastsSetValue(pLink, lValue, lIndex) : lValue;
  // The return value stays N, but the per-contrast entries are filled just up to what the kernel
  // supports.
  const long lNew = std::min(N, std::min(SBBKESPKernel::kMaxContrasts, 16L));
  auto& bw = rProt.rxSpec().bandWidthPerPixel();
  auto& effDwell = rProt.rxSpec().effDwellTime();
  auto& realDwell = rProt.rxSpec().realDwellTime();
  // A new contrast takes the bandwidth of the one before it and the dwell that plays it.
  for (long i = std::max(lOld, 1L); i < lNew; ++i) {
    bw[i] = bw[i - 1];
    effDwell[i] = effDwell[i - 1];
    realDwell[i] = realDwell[i - 1];
  }
  if (rProt.parametricMapping() == 8) rProt.repetitions(0);

  Sequence* pSeq = pLink->sequence();
  if (pSeq == nullptr) return N;
  pSeq->prepareForBinarySearch(&rProt);
  long aTEMin[kTESlots] = {}, aFill[kTESlots] = {};
  fCalculateTEMin(&rProt, &pLink->seqLimits(), exportOf(pSeq), pSeq, aTEMin, aFill);
  long lSum = 0;
  // Fill time of the contrasts that existed before. The new echoes are placed behind it, so the
  // old echo times need not change.
  for (long k = 0; k < lOld; ++k) lSum += aFill[k];
  for (long j = lOld; j < lNew; ++j) {
    const double dWanted = static_cast<double>(lSum + aTEMin[j]) * 0.001;
    double dSet = dWanted;
    fUICSetWithinLimits(pLink, dSet, "te", 5, j, nullptr);
    // If the limits moved the echo time up, the excess delays the echoes that follow as well. With
    // a sum of 40 and a minimum of 7203 us the wish is 7.243 ms; if 7.25 is set, the 7 us excess
    // counts as 10 and the sum becomes 50.
    lSum += fitUpToRaster((dSet - dWanted) * 1000.0);
  }
  return N;
}

long segmentsSetValueHandler(LinkLong* pLink, long lValue, long lIndex) {
  return g_Prev.segmentsSetValue ? g_Prev.segmentsSetValue(pLink, lValue, lIndex) : lValue;
}

// =============================================================================================
// Conflict solvers

namespace {

constexpr int kEntryWords = 20;
constexpr long kEntries = 5;  // entry 0 and up to four changes
// Continuation codes for word 19 of an entry: kMore announces a further entry, kLast ends the
// list. A list whose last entry still says kMore would make its reader go on into an entry that
// was not filled.
constexpr intptr_t kMore = 10;
constexpr intptr_t kLast = 0;

// Null for a missing list or an index outside it. The writers built on this then do nothing, so a
// solver can run the same code whether it was asked for an explanation list or just for a
// solution.
intptr_t* entryAt(intptr_t* pList, long e) {
  return pList != nullptr && e >= 0 && e < kEntries ? pList + e * kEntryWords : nullptr;
}

// Writes entry e: label, old value (label or 121 with a number), new value, kind, continuation.
intptr_t* putEntry(intptr_t* pList, long e, intptr_t label, intptr_t oldLabel, intptr_t oldNumber,
                   intptr_t newLabel, intptr_t newNumber, intptr_t kind, intptr_t continuation) {
  intptr_t* p = entryAt(pList, e);
  if (p == nullptr) return nullptr;
  // Clears the whole entry first. Words that are not set here, such as those behind the label that
  // some callers fill through labelId, would otherwise keep data from an earlier use.
  std::fill(p, p + kEntryWords, 0);
  p[0] = label;
  p[4] = oldLabel;
  p[5] = oldNumber;
  p[10] = newLabel;
  p[11] = newNumber;
  p[16] = kind;
  p[19] = continuation;
  return p;
}

void setContinuation(intptr_t* pList, long e, intptr_t continuation) {
  if (intptr_t* p = entryAt(pList, e)) p[19] = continuation;
}

void fillEntry0(MrUILinkBase* pLink, intptr_t* pList, const MrProt* pOrigProt, long lIndex) {
  if (pList != nullptr) pLink->formatConfirmationCause(pList, pOrigProt, lIndex < 0 ? 0 : lIndex);
}

bool tryProt(MrUILinkBase* pLink, const void* pAddMem, const MrProt* pProt, long lIndex) {
  return pLink->tryProt(pAddMem, pProt, lIndex < 0 ? 0 : lIndex);
}

bool offers(const ParLimOption<long>& rOption, long lBit) { return (rOption.getAllowedMask() & lBit) != 0; }

// Sets an editable parameter and tells whether the value came back.
template <class L, class T> bool setEditable(L* p, T value) {
  // The short circuit matters: a parameter that is missing or not editable is not written at all.
  // Comparing the returned value catches setters that accept the call but store something else.
  return p != nullptr && p->isEditable(0) && p->value(value, 0, 0) == value;
}

// The TE minimum and fill per contrast (us) of pProt after a binary-search preparation of the
// link's protocol; false without a sequence.
bool teTables(MrUILinkBase* pLink, MrProt* pProt, long* aTEMin, long* aFill) {
  // The preparation uses the link's protocol while the calculation uses pProt, which may be a
  // copy, as in teSolveHandler. The status is not evaluated, so callers work with the table even
  // when the echo times do not fit yet.
  Sequence* pSeq = pLink->sequence();
  if (pSeq == nullptr) return false;
  pSeq->prepareForBinarySearch(&pLink->prot());
  fCalculateTEMin(pProt, &pLink->seqLimits(), exportOf(pSeq), pSeq, aTEMin, aFill);
  return true;
}

// Sets TE of contrast i to the allowed value nearest w (us) at or above (mode 5) or at or below
// (mode 6); the value set in us.
double setTE(MrUILinkBase* pLink, long i, double w_us, unsigned long ulMode) {
  double v = w_us * 0.001;
  fUICSetWithinLimits(pLink, v, "te", ulMode, i, nullptr);
  return v * 1000.0;
}

long positive(long x) { return x > 0 ? x : 0; }

// Solves a conflict by delaying echoes from contrast k onwards. s holds the delay collected so
// far; an echo moves when its minimum plus s exceeds its original time. Minimums 3200 and 6400,
// fills 100 and 0, originals 3000 and 6300: the first is set to 3200, s becomes 100, and the
// second is set to 6500.
unsigned raiseTEs(MrUILinkBase* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt, long k) {
  if (pOrigProt == nullptr) return 0;
  if (pList != nullptr) pLink->formatConfirmationCause(pList, pOrigProt, k < 0 ? 0 : k);
  MrProt& rProt = pLink->prot();
  long aTEMin[kTESlots] = {}, aFill[kTESlots] = {};
  if (!teTables(pLink, &rProt, aTEMin, aFill)) return 0;
  const long n = std::min(contrastsOf(rProt), SBBKESPKernel::kMaxContrasts);
  // Some callers pass the index of a parameter that is no contrast, possibly negative, so it is
  // brought into the contrast range before it is used as a start.
  const long k0 = std::clamp(k, 0L, n - 1);
  long s = 0;
  for (long i = 0; i < k0; ++i) s += positive(aFill[i]);
  for (long i = k0; i < n; ++i) {
    const long w = aTEMin[i] + s;
    // What the limits add by moving the value up to their grid is added to s, because the later
    // echoes are pushed back by it too.
    if (w > pOrigProt->te()[i]) s += fitUpToRaster(setTE(pLink, i, static_cast<double>(w), 5) - static_cast<double>(w));
    s += positive(aFill[i]);
  }
  return tryProt(pLink, pAddMem, pOrigProt, k) ? kSolved : 0;
}

long priorLabel(long code, std::initializer_list<std::pair<long, long>> map, long fallback) {
  for (const auto& [c, label] : map)
    if (c == code) return label;
  return fallback;
}

} // namespace

// This and the next handlers differ just in the shared solver they call. They pass
// fTEMinSearchCallback so that the solver can find the echo times the new protocol needs, and
// leave out the additional memory they are given.
unsigned phaseStabSolveHandler(LinkBool* pLink, intptr_t* pList, const void*, const MrProt* pOrigProt, long) {
  return fUICSolveBoolParamConflict(pLink, pList, nullptr, pOrigProt, 0, fTEMinSearchCallback, nullptr, nullptr);
}

unsigned segmentsSolveHandler(LinkLong* pLink, intptr_t* pList, const void*, const MrProt* pOrigProt, long) {
  return fUICSolveSegmentsConflict(pLink, pList, nullptr, pOrigProt, 0, fTEMinSearchCallback, nullptr, nullptr);
}

unsigned selectionSolveHandler(LinkSel* pLink, intptr_t* pList, const void*, const MrProt* pOrigProt, long) {
  return fUICSolveSelectionConflict(pLink, pList, nullptr, pOrigProt, 0, fTEMinSearchCallback, nullptr, nullptr, 0);
}

unsigned contrastsSolveHandler(LinkLong* pLink, intptr_t* pList, const void*, const MrProt* pOrigProt, long) {
  return fUICSolveLongParamConflict(pLink, pList, nullptr, pOrigProt, 0, fTEMinSearchCallback, nullptr, nullptr);
}

unsigned invSolveHandler(LinkSel* pLink, intptr_t* pList, const void*, const MrProt* pOrigProt, long) {
  return fUICInversionConflict(pLink, pList, nullptr, pOrigProt, 0, fTEMinSearchCallback, nullptr, nullptr);
}

unsigned dbSolveHandler(LinkBool* pLink, intptr_t* pList, const void*, const MrProt* pOrigProt, long) {
  return fUICDarkBloodConflict(pLink, pList, nullptr, pOrigProt, 0, fTEMinSearchCallback, nullptr, nullptr);
}

unsigned slOsSolveHandler(LinkDouble* pLink, intptr_t* pList, const void*, const MrProt* pOrigProt, long lIndex) {
  return fUICSolveDoubleParamConflict(pLink, pList, nullptr, pOrigProt, lIndex, fTEMinSearchCallback, nullptr,
                                      nullptr);
}

unsigned raiseTESolveHandler(LinkDouble* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                             long lIndex) {
  return raiseTEs(pLink, pList, pAddMem, pOrigProt, lIndex);
}

unsigned matrixSolveHandler(LinkLong* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                            long lIndex) {
  // With one contrast in the original protocol the shared base-resolution solver is used, which
  // also receives the replaced handler. Otherwise the echoes are delayed one by one. A null
  // original protocol ends in raiseTEs, which returns 0.
  if (pOrigProt != nullptr && pOrigProt->contrasts() == 1)
    return fUICSolveBaseResolutionConflict(pLink, pList, pAddMem, pOrigProt, lIndex, fTEMinSearchCallback, nullptr,
                                           nullptr, g_Prev.matrixSolve, nullptr);
  return raiseTEs(pLink, pList, pAddMem, pOrigProt, lIndex);
}

// Keeps the echo time the user set and moves the other echoes. A longer time pushes the later
// echoes back, a shorter one pulls the earlier echoes forward. An unchanged time, a single
// contrast or an index outside the contrasts gives 0.
unsigned teSolveHandler(LinkDouble* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                        long lIndex) {
  MrProt& rProt = pLink->prot();
  if (pOrigProt == nullptr || rProt.contrasts() < 2) return 0;
  const long n = std::min(contrastsOf(rProt), SBBKESPKernel::kMaxContrasts);
  const long k = lIndex;
  if (k < 0 || k >= n) return 0;
  long aTEMin[kTESlots] = {}, aFill[kTESlots] = {};
  if (rProt.te()[k] > pOrigProt->te()[k]) {
    if (pList != nullptr) pLink->formatConfirmationCause(pList, pOrigProt, k);
    if (!teTables(pLink, &rProt, aTEMin, aFill)) return 0;
    long s = 0;
    // Fills up to and including the changed contrast. The fills of later contrasts are
    // deliberately not added, so their slack is used up before an echo moves: with a sum of 500
    // and a minimum of 9000 for the next contrast, it moves just if its original time was below
    // 9500.
    for (long i = 0; i <= k; ++i) s += aFill[i];
    for (long i = k + 1; i < n; ++i) {
      const long w = aTEMin[i] + s;
      if (w > pOrigProt->te()[i])
        s += fitUpToRaster(setTE(pLink, i, static_cast<double>(w), 5) - static_cast<double>(w));
    }
    return tryProt(pLink, pAddMem, pOrigProt, k) ? kSolved : 0;
  }
  if (rProt.te()[k] < pOrigProt->te()[k]) {
    long a = pOrigProt->te()[k] - rProt.te()[k];
    if (pList != nullptr) pLink->formatConfirmationCause(pList, pOrigProt, k);
    // The calculation takes a non-const protocol, so it gets a copy of the original. The fills
    // then describe the state before the change, which is the slack that can absorb it.
    MrProt prior = *pOrigProt;
    if (!teTables(pLink, &prior, aTEMin, aFill)) return 0;
    // Walks back from the changed contrast with a, the time still to be gained. If 300 us are
    // needed and the fill behind contrast i is 100, the remaining 200 are taken off the echo time
    // of contrast i and passed on to the one before it. The loop ends once a fill covers the rest.
    for (long i = k - 1; i >= 0 && a > 0; --i) {
      const long c = aFill[i + 1];
      if (a < c) {
        a = 0;  // the fill absorbs the change
      } else {
        a -= c;
        const double w = static_cast<double>(pOrigProt->te()[i] - a);
        // The value is set at or below the wish. If the grid put it lower than asked, the
        // difference has to be gained from the earlier contrasts as well.
        a += fitUpToRaster(w - setTE(pLink, i, w, 6));
      }
    }
    return tryProt(pLink, pAddMem, &rProt, k) ? kSolved : 0;
  }
  return 0;
}

unsigned readoutModeSolveHandler(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                                 long lIndex) {
  // Handles one change: readout mode 2 to 1 with at least two contrasts. The first echo keeps its
  // time, so the sum starts with its fill and the loop begins at the second contrast.
  MrProt& rProt = pLink->prot();
  if (pOrigProt == nullptr || rProt.contrasts() < 2 || static_cast<long>(pOrigProt->readOutMode()) != 2 ||
      static_cast<long>(rProt.readOutMode()) != 1)
    return 0;
  if (pList != nullptr) pLink->formatConfirmationCause(pList, pOrigProt, lIndex < 0 ? 0 : lIndex);
  long aTEMin[kTESlots] = {}, aFill[kTESlots] = {};
  if (!teTables(pLink, &rProt, aTEMin, aFill)) return 0;
  const long n = std::min(contrastsOf(rProt), SBBKESPKernel::kMaxContrasts);
  long s = aFill[0];
  for (long i = 1; i < n; ++i) {
    const long w = aTEMin[i] + s;
    if (w > pOrigProt->te()[i]) s += fitUpToRaster(setTE(pLink, i, static_cast<double>(w), 5) - static_cast<double>(w));
  }
  return tryProt(pLink, pAddMem, &rProt, lIndex) ? kSolved : 0;
}

// More slices per group together with quick saturations can need a longer TR, so TR is raised step
// by step until the protocol is accepted. In other situations, or when no TR in the range helps,
// the replaced handler gets its turn.
unsigned sgSizeSolveHandler(LinkLong* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                            long lIndex) {
  const auto previous = [&]() -> unsigned {
    return g_Prev.sgSizeSolve ? g_Prev.sgSizeSolve(pLink, pList, pAddMem, pOrigProt, lIndex) : 0;
  };
  MrProt& rProt = pLink->prot();
  if (pOrigProt == nullptr) return previous();
  const bool bQuick = std::any_of(rProt.satList().begin(), rProt.satList().end(),
                                  [](const MrSatRegion& r) { return r.quick(); });
  if (rProt.sliceSeries().size() <= pOrigProt->sliceSeries().size() ||
      (!bQuick && fatSuppression(rProt) != 8 && waterSuppression(rProt) != 8))
    return previous();

  const long lInc_us = pLink->seqLimits().getTR()[0].getInc();
  const long lTR_us = rProt.tr()[0];
  // The search range is fixed here: at most up to TR + the kernel's minimum TR.
  const double dEnd_us = static_cast<double>(lTR_us) + static_cast<double>(KESPKernel.getlTRMin());
  // Half an increment above the current TR makes the upward setting land on the next step instead
  // of the same one: from 10000 us with steps of 100 the wish is 10050, which becomes 10100.
  double t = static_cast<double>(lTR_us) + static_cast<double>(lInc_us) / 2.0;
  long lLastSet_us = lTR_us;
  while (t <= dEnd_us) {
    double v = t * 0.001;
    fUICSetWithinLimits(pLink, v, "tr", 5, 0, nullptr);
    if (tryProt(pLink, pAddMem, &rProt, lIndex)) return kSolved;
    // A zero increment gives no next TR to try, so the search ends after one attempt.
    if (lInc_us == 0) return 0;
    const long lSet_us = rProt.tr()[0];
    if (lSet_us <= lLastSet_us) break;  // TR no longer grows: the limit is reached
    lLastSet_us = lSet_us;
    t = static_cast<double>(lInc_us) / 2.0 + static_cast<double>(lSet_us);
  }
  return previous();
}

unsigned excitPulseSolveHandler(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                                long lIndex) {
  MrProt& rProt = pLink->prot();
  // Handles excitation code 2 in a 2D protocol (dimension code 2) by switching to 3D. The list
  // entries are written before the attempt, and the end mark is set once it has succeeded.
  if (pOrigProt == nullptr || static_cast<long>(rProt.txSpec().excitation()) != 2 || dimension(rProt) != 2) return 0;
  if (pList != nullptr) {
    fillEntry0(pLink, pList, pOrigProt, lIndex);
    setContinuation(pList, 0, kMore);
    putEntry(pList, 1, 65, dimension(*pOrigProt) == 1 ? 66 : 67, 0, 68, 0, 1, kMore);
  }
  auto* pDim = _search<LinkSel>(pLink, "dim");
  if (!offers(pLink->seqLimits().getDimension(), 4) || !setEditable(pDim, 68u)) return 0;
  if (tryProt(pLink, pAddMem, pOrigProt, lIndex)) {
    setContinuation(pList, 1, kLast);
    return kSolved;
  }
  // The switch to 3D alone was not enough. The standard solver continues from the changed protocol
  // and is told how many entries the list already holds behind entry 0.
  return fUICStandardSolveHandler(pLink, pList, pOrigProt, fTEMinSearchCallback, nullptr, nullptr,
                                  pList != nullptr ? 1 : 0, nullptr);
}

unsigned flowCompSolveHandler(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                              long lIndex) {
  MrProt& rProt = pLink->prot();
  const long lCode = rProt.flowComp()[0];
  // Flow compensation codes 2 and 8 are treated specially because in 3D they are resolved by going
  // back to 2D (label 67). Other codes go to the shared selection solver.
  if (lCode != 2 && lCode != 8)
    return fUICSolveSelectionConflict(pLink, pList, nullptr, pOrigProt, 0, fTEMinSearchCallback, nullptr, nullptr, 0);
  fillEntry0(pLink, pList, pOrigProt, lIndex);
  long lEntries = 0;
  if (dimension(rProt) == 4) {
    setContinuation(pList, 0, kMore);
    putEntry(pList, 1, 65, 68, 0, 67, 0, 1, kMore);
    lEntries = 1;
    auto* pDim = _search<LinkSel>(pLink, "dim");
    if (!offers(pLink->seqLimits().getDimension(), 2) || !setEditable(pDim, 67u)) return 0;
    if (tryProt(pLink, pAddMem, pOrigProt, lIndex)) {
      setContinuation(pList, 1, kLast);
      return kSolved;
    }
  }
  return fUICStandardSolveHandler(pLink, pList, pOrigProt, fTEMinSearchCallback, nullptr, nullptr, lEntries, nullptr);
}

namespace {

// Appends a switch-off entry after the rlEntries entries that follow entry 0 (at most four).
void appendSwitchEntry(intptr_t* pList, long& rlEntries, intptr_t label, intptr_t oldLabel, intptr_t oldNumber,
                       intptr_t newLabel, intptr_t newNumber) {
  // Beyond four changes nothing more is listed, but the caller still makes the change. Without a
  // list the counter stays as it is, so it counts written entries, not changes made.
  if (pList == nullptr || rlEntries >= kEntries - 1) return;
  // The entry that was last so far now has a successor. The new entry also says kMore, so the
  // solver has to mark the end when it is done.
  setContinuation(pList, rlEntries, kMore);
  putEntry(pList, rlEntries + 1, label, oldLabel, oldNumber, newLabel, newNumber, 1, kMore);
  ++rlEntries;
}

// Ends the list at its last entry.
void endList(intptr_t* pList, long lEntries) {
  setContinuation(pList, std::clamp(lEntries, 0L, kEntries - 1), kLast);
}

} // namespace

// The switch-off helpers write their list entry before they try the change. When they return false
// the caller gives up with 0, so an entry for a refused change is not presented as a solution. The
// old label comes from the original protocol.
bool fSwitchOffInversion(MrUILinkBase* pLink, intptr_t* pList, const MrProt* pOrigProt, long& rlEntries) {
  const long lPrior = pOrigProt ? inversion(*pOrigProt) : 0;
  appendSwitchEntry(pList, rlEntries, 192, lPrior == 1 ? 193 : 194, 0, 197, 0);
  auto* pInv = _search<LinkSel>(pLink, "inv");
  return offers(pLink->seqLimits().getInversion(), 4) && setEditable(pInv, 197u);
}

bool fSwitchOffSatRecovery(MrUILinkBase* pLink, intptr_t* pList, const MrProt* pOrigProt, long& rlEntries) {
  const long lPrior = pOrigProt ? satRecovery(*pOrigProt) : 0;
  appendSwitchEntry(pList, rlEntries, 192, lPrior == 2 ? 195 : 196, 0, 197, 0);
  auto* pInv = _search<LinkSel>(pLink, "inv");
  // The option bit for off belongs to saturation recovery, but the value is set through "inv", the
  // parameter this setting shares with inversion.
  return offers(pLink->seqLimits().getSaturationRecovery(), 1) && setEditable(pInv, 197u);
}

bool fSwitchOffDarkBlood(MrUILinkBase* pLink, intptr_t* pList, const MrProt*, long& rlEntries) {
  appendSwitchEntry(pList, rlEntries, 41, 392, 0, 391, 0);
  auto* pDb = _search<LinkBool>(pLink, "db");
  return offers(pLink->seqLimits().getDarkBlood(), 1) && setEditable(pDb, false);
}

bool fSetSegmentsForSolve(MrUILinkBase* pLink, intptr_t* pList, const MrProt* pOrigProt, long& rlEntries,
                          long lSegments) {
  const long lPrior = pOrigProt ? pOrigProt->fastImaging().segments() : 0;
  appendSwitchEntry(pList, rlEntries, 84, 121, lPrior, 121, lSegments);
  auto* pSeg = _search<LinkLong>(pLink, "segments");
  // The maximum is checked here; a count below the minimum shows up in setEditable, when the value
  // read back differs from the one asked for.
  return pLink->seqLimits().getSegments().getMax() >= lSegments && setEditable(pSeg, lSegments);
}

// The replaced handler is asked first and any solution it finds is taken. Otherwise the settings
// that conflict with the new dimension are switched off one after another: flow compensation,
// segments and preparation pulses for 3D, SWI for 2D. The first refusal ends the attempt with 0.
unsigned dimSolveHandler(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                         long lIndex) {
  if (g_Prev.dimSolve != nullptr) {
    if (const unsigned r = g_Prev.dimSolve(pLink, pList, pAddMem, pOrigProt, lIndex)) return r;
  }
  if (pOrigProt == nullptr) return 0;
  MrProt& rProt = pLink->prot();
  SeqLim& rLim = pLink->seqLimits();
  fillEntry0(pLink, pList, pOrigProt, lIndex);
  long lEntries = 0;
  const bool b3D = dimension(rProt) == 4;
  const long lFlow = rProt.flowComp()[0];
  if (b3D && (lFlow == 2 || lFlow == 8)) {
    // Each of the two codes has its own replacement: code 2 (label 302) becomes 303 and code 8
    // (label 304) becomes 301. The option bits tested below, 4 and 1, belong to these
    // replacements.
    appendSwitchEntry(pList, lEntries, 300, lFlow == 2 ? 302 : 304, 0, lFlow == 2 ? 303 : 301, 0);
    auto* pFlow = _searchElm<LinkSel>(pLink, "flow_comp", nullptr);
    const ParLimOption<long>& rFlowLim = rLim.getFlowCompensation()[0];
    const bool bOk = lFlow == 2 ? offers(rFlowLim, 4) && setEditable(pFlow, 303u)
                                : offers(rFlowLim, 1) && setEditable(pFlow, 301u);
    if (!bOk) return 0;
  }
  if (b3D) {
    // Segments and preparations are judged by the original protocol, as it shows what the user had
    // set before the dimension change.
    if (pOrigProt->fastImaging().segments() > 1 && !fSetSegmentsForSolve(pLink, pList, pOrigProt, lEntries, 1))
      return 0;
    const long lInv = inversion(*pOrigProt), lSatRec = satRecovery(*pOrigProt);
    if ((lInv == 1 || lInv == 2) && !fSwitchOffInversion(pLink, pList, pOrigProt, lEntries)) return 0;
    if ((lSatRec == 2 || lSatRec == 4) && !fSwitchOffSatRecovery(pLink, pList, pOrigProt, lEntries)) return 0;
    if (pOrigProt->preparationPulses().darkBlood() && !fSwitchOffDarkBlood(pLink, pList, pOrigProt, lEntries))
      return 0;
  }
  if (pOrigProt->SWI() && dimension(rProt) == 2) {
    appendSwitchEntry(pList, lEntries, 5068, 392, 0, 391, 0);
    auto* pSwi = _search<LinkBool>(pLink, "swi");
    if (!offers(rLim.getSWI(), 1) || !setEditable(pSwi, false)) return 0;
  }
  if (tryProt(pLink, pAddMem, pOrigProt, lIndex)) {
    setContinuation(pList, std::min(lEntries, kEntries - 1), lEntries > 4 ? kMore : kLast);
    return kSolved;
  }
  return fUICStandardSolveHandler(pLink, pList, pOrigProt, fTEMinSearchCallback, nullptr, nullptr, lEntries, nullptr);
}

// Switching SWI on needs several other settings, and each one that does not fit is changed here:
// 3D, flow compensation 302, RF spoiling, shim mode 132, another parallel-imaging mode, combined
// images, reconstruction, coil combination and no 3D acceleration. Settings that already fit are
// left alone, and the first refusal ends with 0. These changes are not entered in the list.
unsigned swiSolveHandler(LinkBool* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                         long lIndex) {
  MrProt& rProt = pLink->prot();
  SeqLim& rLim = pLink->seqLimits();
  if (!rProt.SWI()) return 0;
  if (dimension(rProt) == 2 && !(offers(rLim.getDimension(), 4) && setEditable(_search<LinkSel>(pLink, "dim"), 68u)))
    return 0;
  if (rProt.flowComp()[0] != 2 &&
      !(offers(rLim.getFlowCompensation()[0], 2) &&
        setEditable(_searchElm<LinkSel>(pLink, "flow_comp", nullptr), 302u)))
    return 0;
  if (rProt.fastImaging().RFSpoiling() == 0 && !setEditable(_search<LinkBool>(pLink, "rf_spoil"), true)) return 0;
  if (static_cast<long>(rProt.adjustment().shimMode()) != 2 &&
      !(offers(rLim.getAdjShim(), 2) && setEditable(_search<LinkSel>(pLink, "shim_mode"), 132u)))
    return 0;
  if (static_cast<long>(rProt.PAT().PATMode()) == 4 &&
      !(offers(rLim.getPATMode(), 2) && setEditable(_search<LinkSel>(pLink, "pat"), 541u)))
    return 0;
  if (rProt.uncombImages() && !setEditable(_search<LinkBool>(pLink, "save_uncomb"), false)) return 0;
  if (rProt.reconstructionMode() == 2 &&
      !(offers(rLim.getReconstructionMode(), 8) && setEditable(_search<LinkSel>(pLink, "recon"), 183u)))
    return 0;
  // The limits declare no coil-combine options: editability and the value decide.
  if (rProt.coilCombineMode() == 1 && !setEditable(_search<LinkSel>(pLink, "coil_combine_mode"), 701u)) return 0;
  if (rProt.SWI() && rProt.PAT().AccelFact3D() > 1 &&
      !(rLim.getAccelFactor3D().getMin() <= 1 && setEditable(_search<LinkLong>(pLink, "pat_acc_3d"), 1L)))
    return 0;
  if (tryProt(pLink, pAddMem, pOrigProt, lIndex)) {
    setContinuation(pList, 1, kLast);
    return kSolved;
  }
  return fUICStandardSolveHandler(pLink, pList, pOrigProt, fTEMinSearchCallback, nullptr, nullptr, 0, nullptr);
}

// Two conflicts are solved. In multi-slice mode 1 a capture cycle is removed by changing the
// trigger signal to 236. Otherwise mode 2 loses inversion, saturation recovery and dark blood, and
// segments go back to 1. In this second case no standard solver follows if the protocol is still
// refused.
unsigned msmSolveHandler(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                         long lIndex) {
  if (pOrigProt == nullptr) return 0;
  MrProt& rProt = pLink->prot();
  fillEntry0(pLink, pList, pOrigProt, lIndex);
  long lEntries = 0;
  if (multiSliceMode(rProt) == 1 && isCaptureCycle(rProt)) {
    appendSwitchEntry(pList, lEntries, 216, 246, 0, 236, 0);
    auto* pSig = _search<LinkSel>(pLink, "sig_mode1");
    if (pSig != nullptr && pSig->isEditable(0) && pLink->seqLimits().getPhysioModes().isAllowed(1, 1, 1, 1) &&
        pSig->value(236u, 0, 0) == 236u) {
      if (tryProt(pLink, pAddMem, pOrigProt, lIndex)) {
        setContinuation(pList, 1, kLast);
        return kSolved;
      }
      return fUICStandardSolveHandler(pLink, pList, pOrigProt, fTEMinSearchCallback, nullptr, nullptr, lEntries,
                                      nullptr);
    }
    return 0;
  }
  // bOk stands to the left of each call, so after one refusal the remaining parameters are not
  // touched.
  bool bOk = true;
  if (multiSliceMode(rProt) == 2) {
    if (inversion(*pOrigProt) != 4) bOk = bOk && fSwitchOffInversion(pLink, pList, pOrigProt, lEntries);
    if (satRecovery(*pOrigProt) != 1) bOk = bOk && fSwitchOffSatRecovery(pLink, pList, pOrigProt, lEntries);
    if (rProt.preparationPulses().darkBlood()) bOk = bOk && fSwitchOffDarkBlood(pLink, pList, pOrigProt, lEntries);
  }
  if (rProt.fastImaging().segments() >= 2) bOk = bOk && fSetSegmentsForSolve(pLink, pList, pOrigProt, lEntries, 1);
  if (bOk && tryProt(pLink, pAddMem, pOrigProt, lIndex)) {
    setContinuation(pList, std::min(lEntries, kEntries - 1), lEntries > 4 ? kMore : kLast);
    return kSolved;
  }
  return 0;
}

// Three conflicts are told apart. Respiratory triggering in multi-slice mode 1 changes the
// multi-slice mode, then tries more concatenations and finally fewer segments. Method 1 sets
// segments to 1. The other methods change the multi-slice mode to 189 and fit the acquisition
// window.
unsigned sigMode1SolveHandler(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                              long lIndex) {
  if (pOrigProt == nullptr) return 0;
  MrProt& rProt = pLink->prot();
  SeqLim& rLim = pLink->seqLimits();
  long s = 1, m = 1, s2 = 1, m2 = 1;
  rProt.physiology().getPhysioMode(s, m, s2, m2);
  const long lMsm = multiSliceMode(rProt);
  long lEntries = 0;
  // Captures by reference, so the standard solver gets the number of entries at the time of the
  // call, including those appended after this definition.
  const auto standard = [&] {
    return fUICStandardSolveHandler(pLink, pList, pOrigProt, fTEMinSearchCallback, nullptr, nullptr, lEntries,
                                    nullptr);
  };
  const auto solvedAtLast = [&] {
    endList(pList, lEntries);
    return kSolved;
  };

  if (s == kPhysioSignalRespiration && m == kPhysioMethodTrigger) {
    if (lMsm != 1) return 0;
    fillEntry0(pLink, pList, pOrigProt, lIndex);
    const long lPriorMsm = multiSliceMode(*pOrigProt);
    appendSwitchEntry(pList, lEntries, 187, lPriorMsm == 4 ? 186 : 189, 0, 188, 0);
    auto* pMsm = _search<LinkSel>(pLink, "msm");
    if (!offers(rLim.getMultiSliceMode(), 2) || !setEditable(pMsm, 188u)) return 0;
    const long lInv = inversion(*pOrigProt), lSatRec = satRecovery(*pOrigProt);
    if ((lInv == 1 || lInv == 2) && !fSwitchOffInversion(pLink, pList, pOrigProt, lEntries)) return 0;
    if ((lSatRec == 2 || lSatRec == 4) && !fSwitchOffSatRecovery(pLink, pList, pOrigProt, lEntries)) return 0;
    if (pOrigProt->preparationPulses().darkBlood() && !fSwitchOffDarkBlood(pLink, pList, pOrigProt, lEntries))
      return 0;
    if (tryProt(pLink, pAddMem, pOrigProt, lIndex)) return solvedAtLast();

    // More concatenations, twice at most; a success lists the new count.
    for (int attempt = 0; attempt < 2; ++attempt) {
      long lConc = rProt.concatenations() + 1;
      // The upward flag asks for the next allowed count at or above the present one plus 1. lConc
      // then holds what was really set, and that number goes into the list.
      if (!fSetWithinLimits<long>(pLink, lConc, "conc", 1, -1, nullptr)) return 0;
      if (tryProt(pLink, pAddMem, pOrigProt, lIndex)) {
        if (pList != nullptr && pOrigProt->concatenations() != lConc && lEntries < kEntries - 1) {
          setContinuation(pList, lEntries, kMore);
          intptr_t* e = putEntry(pList, lEntries + 1, 2, 121, pOrigProt->concatenations(), 121, lConc, 1, kLast);
          // Word 1 is the first word after the label and here carries the address of the tag text;
          // a string literal outlives the list.
          if (e != nullptr) e[1] = reinterpret_cast<intptr_t>("conc");
          ++lEntries;
        }
        return solvedAtLast();
      }
    }
    if (tryProt(pLink, pAddMem, pOrigProt, lIndex)) return solvedAtLast();
    if (standard() != 0) return solvedAtLast();
    const long W = rProt.physiology().scanWindow(s);
    const long lTR = rProt.tr()[0], S = rProt.fastImaging().segments();
    // Fewer segments help just if the window is too short for the present count. For a window of
    // 3000 ms, a TR of 50000 us and 80 segments, 3000000 is below 4000000, and the next line finds
    // room for 60.
    if (lTR <= 0 || W * 1000 >= lTR * S) return 0;
    const long n = W * 1000 / lTR;
    appendSwitchEntry(pList, lEntries, 84, 121, pOrigProt->fastImaging().segments(), 121, n);
    auto* pSeg = _search<LinkLong>(pLink, "segments");
    long lSeg = n;
    // The downward flag picks the largest allowed count not above n. The extra comparison rejects
    // a count that would no longer fit the window, for example when n lies below the minimum.
    if (pSeg == nullptr || !pSeg->isEditable(0) || !fSetWithinLimits<long>(pLink, lSeg, "segments", 2, -1, nullptr) ||
        lSeg > n)
      return 0;
    if (tryProt(pLink, pAddMem, pOrigProt, lIndex)) return solvedAtLast();
    return standard();
  }
  if (s == kPhysioSignalRespiration && lMsm != 2) return 0;

  fillEntry0(pLink, pList, pOrigProt, lIndex);
  if (m == 1) appendSwitchEntry(pList, lEntries, 84, 121, pOrigProt->fastImaging().segments(), 121, 1);
  else appendSwitchEntry(pList, lEntries, 187, 188, 0, 189, 0);
  if (m == 1) {
    auto* pSeg = _search<LinkLong>(pLink, "segments");
    if (rLim.getSegments().getMin() <= 1 && setEditable(pSeg, 1L)) {
      if (tryProt(pLink, pAddMem, pOrigProt, lIndex)) return solvedAtLast();
      return standard();
    }
    return 0;
  }
  auto* pMsm = _search<LinkSel>(pLink, "msm");
  if (!offers(rLim.getMultiSliceMode(), 1) || !setEditable(pMsm, 189u)) return 0;
  const long W = rProt.physiology().scanWindow(s);
  // The window is opened to its maximum so that the standard solver can find timing without being
  // bound by it. The solver's result is not used, just the protocol it leaves behind; afterwards
  // the window is reduced to what that protocol needs.
  rProt.physiology().scanWindow(s, kMaxAcqWindow_ms);
  standard();
  Sequence* pSeq = pLink->sequence();
  const double dFactor = pSeq ? pSeq->getSEQ_BUFF()->getSeqExpo()->getAcqWindowFactor() : 0.0;
  // Needed window in ms: TR times phases, scaled by the exported factor, plus the delay. A TR of
  // 50000 us, 20 phases, a factor of 1.2 and a delay of 100 ms give 1200 + 100 = 1300. The larger
  // of this and the old window is stored, so the user's window does not shrink.
  const long D = static_cast<long>(static_cast<double>(rProt.tr()[0] / 1000 * rProt.physiology().phases()) * dFactor) +
                 rProt.physiology().triggerDelay(s) / 1000;
  rProt.physiology().scanWindow(s, std::max(W, D));
  return tryProt(pLink, pAddMem, pOrigProt, lIndex) ? kSolved : 0;
}

// ---- options, availability and values

bool fatSatModeGetOptionsHandler(LinkSel* pLink, std::vector<unsigned>& rOptions, unsigned long& rulVerify, long) {
  rOptions.clear();
  // The mode has a meaning just for fat suppression code 8, the same condition that
  // fatSatModeIsAvailableHandler uses; keep the two in step.
  if (fatSuppression(pLink->prot()) != 8) return false;
  rulVerify = 1;
  const ParLimOption<long>& rMode = pLink->seqLimits().getFatSatMode();
  if (offers(rMode, 1)) rOptions.push_back(614);
  if (offers(rMode, 2)) rOptions.push_back(615);
  return !rOptions.empty();
}

bool fatSatModeIsAvailableHandler(LinkSel* pLink, long) { return fatSuppression(pLink->prot()) == 8; }

// Computed on request, not stored: the number of lines to measure divided by the segments of the
// move-during-scan block, rounded up. 100 lines in 8 segments give (100 + 7) / 8 = 13. A failed
// reordering gives 0.
long ctSmsGetValueHandler(LinkLong* pLink, long) {
  // Scratch reordering of this query; built on first use, destroyed at unload.
  static ReorderInfoKESP s_Reorder(0x20000, -1);
  MrProt& rProt = pLink->prot();
  long lLinesMax = 0, lLines = 0, lCenterLine = 0, lPartsMax = 0, lParts = 0, lCenterPart = 0;
  const NLS_STATUS lStatus = fCalculateReordering(&rProt, &pLink->seqLimits(), &s_Reorder, &lLinesMax, &lLines,
                                                  &lCenterLine, &lPartsMax, &lParts, &lCenterPart);
  if (mrfw::isFailure(lStatus)) return 0;
  // The lower bound of 1 prevents a division by zero.
  const long c = std::max(1L, rProt.MDS().segments());
  return (lLines + c - 1) / c;
}

bool dixonIsAvailableHandler(LinkSel* pLink, long) {
  const long lMask = pLink->seqLimits().getDixon().getAllowedMask();
  // Dixon needs at least one of its two option bits and move-during-scan mode 4.
  // mdsModeSolveHandler depends on this when it sets mode 4 for a moment to reach the parameter.
  return (lMask & (2 | 4)) != 0 && pLink->prot().MDS().mode() == 4;
}

unsigned mdsModeSetValueHandler(LinkSel* pLink, unsigned uValue, long lIndex) {
  // Turning move-during-scan on (392) needs multi-slice mode 2, so that is set first, before the
  // replaced handler stores the new mode.
  if (uValue == 392 && multiSliceMode(pLink->prot()) != 2) {
    auto* pMsm = _search<LinkSel>(pLink, "msm");
    if (pMsm != nullptr && pMsm->isAvailable(0)) pMsm->value(188u, 0, 1);
  }
  return g_Prev.mdsModeSetValue ? g_Prev.mdsModeSetValue(pLink, uValue, lIndex) : pLink->value(lIndex);
}

// After a Dixon mode has been stored, this sets two contrasts and puts their echo times on an odd
// multiple of the fat-water half period and the even multiple after it. The contrasts come first,
// because the minimum times are computed for the number of contrasts in the protocol. If a value
// needed on the way is missing, the echo times stay as they are.
unsigned dixonSetValueHandler(LinkSel* pLink, unsigned uValue, long lIndex) {
  // Without a previous handler nothing is stored: the value stays as it is.
  const unsigned r = g_Prev.dixonSetValue ? g_Prev.dixonSetValue(pLink, uValue, lIndex) : pLink->value(lIndex);
  MrProt& rProt = pLink->prot();
  if (rProt.dixon() == 1) return r;
  if (rProt.contrasts() != 2) {
    auto* pContrasts = _search<LinkLong>(pLink, "contrasts");
    if (pContrasts != nullptr && pContrasts->isAvailable(0)) pContrasts->value(2L, 0);
  }
  const MeasNucleus nucleus(rProt.txSpec().nucleusInfoArray()[0].nucleus());
  // Stays 0 when the nucleus is not found in the table. The half period is then 0 as well, and the
  // handler leaves before it touches the echo times.
  double dLarmor = 0.0;
  for (int i = 0; i < AccMeasPerm::kNuclei; ++i)
    if (AccMeasPerm::getInstance().get_asNucleus_tType(i) == nucleus) {
      dLarmor = static_cast<double>(AccMeasPerm::getInstance().get_asNucleus_lLarmorConstant(i));
      break;
    }
  const double h = fatWaterHalfPeriod_us(dLarmor);
  if (!(h > 0.0)) return r;  // no usable Larmor constant: the TEs stay

  Sequence* pSeq = pLink->sequence();
  if (pSeq == nullptr) return r;
  long aTEMin[kTESlots] = {}, aFill[kTESlots] = {};
  const NLS_STATUS lStatus = fCalculateTEMin(&rProt, pSeq->getSEQ_BUFF()->getSeqLim(),
                                             pSeq->getSEQ_BUFF()->getSeqExpo(), pSeq, aTEMin, aFill);
  // Either of the two top bits ends the handler. kNegativeTEFill has both set and kSuccess has
  // neither, so unlike in fTEMinSearchCallback a negative fill is not accepted here.
  if ((lStatus & 0xC0000000u) != 0) return r;
  double dTE1 = h, dTE2 = 2.0 * h;
  const double dTEMin0 = static_cast<double>(aTEMin[0]);
  // The first echo cannot be as early as one half period. With h = 1190 and a minimum of 2500 us,
  // ceil(2.1) = 3 gives 3570 and 4760. With a minimum of 4000, ceil(3.4) = 4 is even, so m becomes
  // 5 and the times are 5950 and 7140.
  if (h < dTEMin0) {
    // The smallest odd multiple m >= 3 with m x h at least TEmin(0).
    double m = std::max(3.0, std::ceil(dTEMin0 / h));
    if (std::fmod(m, 2.0) == 0.0) m += 1.0;
    dTE1 = m * h;
    dTE2 = (m + 1.0) * h;
  }
  // Both times are already within 10 us of the target, so they are not written again.
  if (std::fabs(static_cast<double>(rProt.te()[0]) - dTE1) <= 10.0 &&
      std::fabs(static_cast<double>(rProt.te()[1]) - dTE2) <= 10.0)
    return r;
  if (auto* pTE = _searchElm<LinkDouble>(pLink, "te", nullptr)) {
    if (pTE->isAvailable(0)) pTE->value(dTE1 / 1000.0, 0, 0);
    if (pTE->isAvailable(1)) pTE->value(dTE2 / 1000.0, 1, 0);
  }
  return r;
}

// Acts when Dixon has just been switched on with two contrasts. It raises the bandwidth of both
// until the protocol is accepted, because shorter readouts leave room for the required echo times.
unsigned dixonSolveHandler(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                           long lIndex) {
  MrProt& rProt = pLink->prot();
  if (pOrigProt == nullptr || rProt.dixon() == 1 || pOrigProt->dixon() != 1 || rProt.contrasts() != 2) return 0;
  auto* pBW = _searchElm<LinkDouble>(pLink, "bw", nullptr);
  if (pBW == nullptr || !pBW->isAvailable(0)) return 0;
  std::vector<MrLimit<double>> limits;
  unsigned long ulVerify = 4;
  if (!pBW->getLimits(limits, ulVerify, 0) || limits.empty()) return 0;
  const double b0 = pBW->value(0), b1 = pBW->value(1);
  std::size_t j = 0;
  while (j < limits.size() && limits[j].first < b0) ++j;
  if (j == limits.size()) return 0;

  // Tries the bandwidth at the start of limit interval r for both contrasts. Setting the Dixon
  // value to itself again lets dixonSetValueHandler work out the echo times for the new bandwidth
  // before the protocol is tried.
  const auto attempt = [&](std::size_t r) {
    const double f = limits[r].first;
    pBW->value(f, 0, 0);
    pBW->value(f, 1, 0);
    pLink->value(pLink->value(lIndex), lIndex);
    return tryProt(pLink, pAddMem, pOrigProt, lIndex);
  };
  if (pList != nullptr) {
    // With a list the user sees the result, so the search goes upwards and takes the smallest
    // bandwidth that works. Without a list it starts at the highest one, further down.
    for (std::size_t r = j + 1; r < limits.size(); ++r) {
      if (!attempt(r)) continue;
      intptr_t* e0 = putEntry(pList, 0, 0, 588, 0, pLink->value(lIndex), 0, 1, kMore);
      e0[0] = pLink->labelId(e0 + 1, lIndex < 0 ? 0 : lIndex);
      // At least the two contrasts that were changed are listed, and at most four entries, which
      // is what fits behind entry 0.
      const long n = std::min(std::max(2L, pOrigProt->contrasts()), kEntries - 1);
      for (long i = 0; i < n; ++i) {
        intptr_t* e = putEntry(pList, i + 1, 0, 0, 0, 0, 0, pBW->format(i), i + 1 < n ? kMore : kLast);
        e[0] = pBW->labelId(e + 1, i);
        const double dOld = i == 0 ? b0 : b1, dNew = pBW->value(i);
        // A bandwidth too long to print is listed as a whole number.
        if ((e[4] = fFormatUIValue(dOld, 1, e + 5)) == 0) {
          e[4] = 121;
          e[5] = static_cast<intptr_t>(std::clamp(std::round(dOld), -1e9, 1e9));
        }
        if ((e[10] = fFormatUIValue(dNew, 1, e + 11)) == 0) {
          e[10] = 121;
          e[11] = static_cast<intptr_t>(std::clamp(std::round(dNew), -1e9, 1e9));
        }
      }
      return kSolved;
    }
    return 0;
  }
  for (std::size_t r = limits.size() - 1; r > j; --r)
    if (attempt(r)) return kSolved;
  return 0;
}

// Switching the mode off (1) first tries to remove a Dixon mode that cannot stay without it.
// Switching it on turns off the filters and the introduction, and if the protocol still cannot be
// prepared, asks the shared selection solver for one more change. Success here means that the
// protocol can be prepared.
unsigned mdsModeSolveHandler(LinkSel* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pOrigProt,
                             long lIndex) {
  if (pOrigProt == nullptr) return 0;
  MrProt& rProt = pLink->prot();
  Sequence* pSeq = pLink->sequence();
  const auto canPrepare = [&] { return pSeq != nullptr && pSeq->prepareForBinarySearch(&rProt); };
  const long index = lIndex < 0 ? 0 : lIndex;

  if (rProt.MDS().mode() == 1) {
    if (rProt.dixon() != 1) {
      if (auto* pDixon = _search<LinkSel>(pLink, "dixon")) {
        // The Dixon parameter is available in mode 4 only, so the mode is put back for the moment
        // it takes to switch Dixon off (588). Mode 1 must be restored before the protocol is
        // prepared.
        rProt.MDS().mode(4);
        if (pDixon->isAvailable(0)) pDixon->value(588u, 0, 0);
        rProt.MDS().mode(1);
        if (rProt.dixon() == 1) {
          if (pList != nullptr) {
            intptr_t* e0 = putEntry(pList, 0, 0, 392, 0, 391, 0, 1, kMore);
            e0[0] = pLink->labelId(e0 + 1, index);
            const long lPrior = pOrigProt->dixon();
            intptr_t* e1 = putEntry(pList, 1, 0, priorLabel(lPrior, {{2, 589}, {4, 590}, {8, 591}}, 588), 0, 588, 0,
                                    pDixon->format(0), kLast);
            e1[0] = pDixon->labelId(e1 + 1, 0);
          }
          if (canPrepare()) return kSolved;
        }
      }
    }
    return fUICSolveSelectionConflict(pLink, pList, pAddMem, pOrigProt, 0, fTEMinSearchCallback, nullptr, nullptr, 0);
  }

  long lEntries = 0;
  bool bChanged = false;
  // Adds one entry, either built from a parameter that was switched off or copied from another
  // list. At most three are added. The continuation of entry 0 set here is overwritten when entry
  // 0 is written at the end.
  const auto appendChange = [&](MrUILinkBase* pParam, const intptr_t* pFrom) {
    if (pList == nullptr || lEntries >= 3) return;
    setContinuation(pList, lEntries, kMore);
    intptr_t* e = entryAt(pList, lEntries + 1);
    if (pFrom != nullptr) {
      std::copy(pFrom, pFrom + kEntryWords, e);
    } else {
      putEntry(pList, lEntries + 1, 0, 392, 0, 391, 0, pParam->format(0), kLast);
      e[0] = pParam->labelId(e + 1, 0);
    }
    e[19] = kLast;
    ++lEntries;
  };
  struct Switch {
    const char* tag;
    bool on;
  };
  const Switch aSwitches[] = {
      {"flt_prescan_normalize", rProt.preScanNormalizeFilter().on()},
      {"flt_bific", rProt.BiFiCFilter().on()},
      {"flt_normalize", rProt.normalizeFilter().on()},
      {"flt_dist_corr", rProt.distortionCorrFilter().mode() != 1 && multiSliceMode(rProt) != 4},
      {"intro", rProt.intro()},
  };
  for (const Switch& sw : aSwitches) {
    if (!sw.on) continue;
    auto* pParam = _search<LinkBool>(pLink, sw.tag);
    if (pParam == nullptr) continue;
    // The switch is tried with the mode off and the mode is then set back to 4, since a parameter
    // may not be available while the mode is on. Reading the value afterwards tells whether the
    // change really happened.
    rProt.MDS().mode(1);
    if (pParam->isAvailable(0)) pParam->value(false, 0, 0);
    rProt.MDS().mode(4);
    if (!pParam->value(0)) {
      bChanged = true;
      appendChange(pParam, nullptr);
    }
  }
  const bool bPrepared = canPrepare();
  if (!bPrepared) {
    // Five entries of kEntryWords words, a full list. The shared solver writes into this scratch
    // list so that it does not overwrite the entries collected so far; its first change, entry 1,
    // is then copied over.
    intptr_t aScratch[100] = {};
    const unsigned r = fUICSolveSelectionConflict(pLink, pList ? aScratch : nullptr, pAddMem, pOrigProt, 0,
                                                  fTEMinSearchCallback, nullptr, nullptr, 0);
    if (r == kSolved) {
      if (pList != nullptr) appendChange(nullptr, aScratch + kEntryWords);
    } else if (!bChanged) {
      return 0;
    }
  } else if (!bChanged) {
    // The protocol could be prepared without a change, so there is nothing here to solve the
    // conflict with.
    return 0;
  }
  if (pList != nullptr) {
    // Written last because just now it is known whether other entries follow.
    intptr_t* e0 = putEntry(pList, 0, 0, 391, 0, 392, 0, 1, lEntries > 0 ? kMore : kLast);
    e0[0] = pLink->labelId(e0 + 1, index);
  }
  return canPrepare() ? kSolved : 0;
}

// =============================================================================================
// Registration

namespace {

// Installs pHandler and keeps what it replaced in rPrevious. A registration that finds our own
// handler installed keeps the predecessor stored before, so a handler never calls itself.
template <class F, class R> void keep(R registerFn, F pHandler, F& rPrevious) {
  // Registering returns the handler that was installed before. The test against pHandler leaves
  // rPrevious alone when ours was already in place.
  const F pReplaced = registerFn(pHandler);
  if (pReplaced != pHandler) rPrevious = pReplaced;
}

} // namespace

// After this the handlers behave as if they had replaced nothing: those that forward use their
// answer for an empty slot. It also drops pointers that might otherwise outlive the code they
// point to.
void fKESPForgetUIHandlers() { g_Prev = PreviousHandlers{}; }

void fKESPRegisterUIHandlers(SeqLim* pSeqLim) {
  if (pSeqLim == nullptr) return;
  // Once per limits object: registering again would save the handlers installed after ours, e.g.
  // the parallel-imaging ones, as our predecessors, and the handlers would call each other without
  // end. The parameter "ct_sms", which this registration creates, marks limits that carry them.
  if (_search<LinkLong>(pSeqLim, "ct_sms") != nullptr) return;
  char acTag[16];
  // Returns the shared buffer acTag, so a result is valid just until the next call. Each one is
  // used up in its own search below. "te" becomes "te.0", the first element of the array
  // parameter.
  const auto elementTag = [&](const char* psz) {
    std::snprintf(acTag, sizeof(acTag), "%s.0", psz);
    return acTag;
  };
  auto* pPhaseStab = _search<LinkBool>(pSeqLim, "phase_stab");
  auto* pDb = _search<LinkBool>(pSeqLim, "db");
  auto* pSwi = _search<LinkBool>(pSeqLim, "swi");
  auto* pContrasts = _search<LinkLong>(pSeqLim, "contrasts");
  auto* pSegments = _search<LinkLong>(pSeqLim, "segments");
  auto* pMatrix = _search<LinkLong>(pSeqLim, "matrix");
  auto* pPhysPhas = _search<LinkLong>(pSeqLim, "phys_phas");
  auto* pAcqWin1 = _search<LinkLong>(pSeqLim, "acq_win1");
  auto* pAcqWin1RR = _search<LinkLong>(pSeqLim, "acq_win1_for_Capture_RR");
  auto* pIps = _search<LinkLong>(pSeqLim, "ips");
  auto* pSgSize = _searchElm<LinkLong>(pSeqLim, "sg", "size");
  auto* pTE = _search<LinkDouble>(pSeqLim, elementTag("te"));
  auto* pTR = _search<LinkDouble>(pSeqLim, elementTag("tr"));
  auto* pBW = _search<LinkDouble>(pSeqLim, elementTag("bw"));
  auto* pSlOs = _search<LinkDouble>(pSeqLim, "sl_os");
  auto* pReadoutFov = _search<LinkDouble>(pSeqLim, "readout_fov");
  auto* pSlThick = _search<LinkDouble>(pSeqLim, "sl_thick");
  auto* pAngle = _search<LinkDouble>(pSeqLim, "angle_array.0");
  auto* pFatSat = _search<LinkSel>(pSeqLim, "fat_sat");
  auto* pH2OSat = _search<LinkSel>(pSeqLim, "h2o_sat");
  auto* pGradMode = _search<LinkSel>(pSeqLim, "grad_mode");
  auto* pRfType = _search<LinkSel>(pSeqLim, "rf_type");
  auto* pAecho = _search<LinkSel>(pSeqLim, "aecho");
  auto* pInv = _search<LinkSel>(pSeqLim, "inv");
  auto* pExcit = _search<LinkSel>(pSeqLim, "excit_pulse");
  auto* pSigMode1 = _search<LinkSel>(pSeqLim, "sig_mode1");
  auto* pMsm = _search<LinkSel>(pSeqLim, "msm");
  auto* pFlowComp = _searchElm<LinkSel>(pSeqLim, "flow_comp", nullptr);
  auto* pFatSatMode = _search<LinkSel>(pSeqLim, "fat_sat_mode");
  auto* pDim = _search<LinkSel>(pSeqLim, "dim");
  auto* pReadoutMode = _search<LinkSel>(pSeqLim, "readout_mode");

// For handlers that forward: the replaced handler goes into its slot of g_Prev. A parameter that
// was not found is skipped and its slot keeps the value it had.
#define KESP_KEEP(link, kind, handler, slot)                                                                      \
  if (link) keep([&](auto h) { return link->register##kind##Handler(h); }, &handler, g_Prev.slot)
// For handlers that replace the former one completely: what the registration returns is dropped,
// so there is no way back to it.
#define KESP_DROP(link, kind, handler)                                                                            \
  if (link) link->register##kind##Handler(&handler)

  KESP_KEEP(pTR, SetValue, trSetValueHandler, trSetValue);                                      // 1
  KESP_KEEP(pContrasts, SetValue, contrastsSetValueHandler, contrastsSetValue);                 // 2
  KESP_KEEP(pSegments, SetValue, segmentsSetValueHandler, segmentsSetValue);                    // 3
  KESP_KEEP(pAcqWin1, SetValue, acqWin1SetValueHandler, acqWin1SetValue);                       // 4
  KESP_KEEP(pAcqWin1RR, SetValue, acqWin1CaptureRRSetValueHandler, acqWin1CaptureRRSetValue);   // 5
  KESP_KEEP(pSigMode1, SetValue, sigMode1SetValueHandler, sigMode1SetValue);                    // 6
  KESP_DROP(pTE, SetValue, teSetValueHandler);                                                  // 7
  KESP_KEEP(pTR, GetLimits, trGetLimitsHandler, trGetLimits);                                   // 8
  KESP_KEEP(pTE, GetLimits, teGetLimitsHandler, teGetLimits);                                   // 9
  KESP_KEEP(pAcqWin1, GetLimits, acqWin1GetLimitsHandler, acqWin1GetLimits);                    // 10
  KESP_KEEP(pAcqWin1RR, GetLimits, acqWin1CaptureRRGetLimitsHandler, acqWin1CaptureRRGetLimits); // 11
  KESP_KEEP(pSegments, GetLimits, segmentsGetLimitsHandler, segmentsGetLimits);                 // 12
  KESP_KEEP(pSlOs, GetLimits, slOsGetLimitsHandler, slOsGetLimits);                             // 13
  KESP_KEEP(pIps, GetLimits, ipsGetLimitsHandler, ipsGetLimits);                                // 14
  KESP_KEEP(pAngle, GetLimits, angleArrayGetLimitsHandler, angleArrayGetLimits);                // 15
  KESP_DROP(pSegments, Solve, segmentsSolveHandler);                                            // 16
  KESP_DROP(pFatSat, Solve, selectionSolveHandler);                                             // 17
  KESP_DROP(pH2OSat, Solve, selectionSolveHandler);                                             // 18
  KESP_DROP(pGradMode, Solve, selectionSolveHandler);                                           // 19
  KESP_DROP(pRfType, Solve, selectionSolveHandler);                                             // 20
  KESP_DROP(pAecho, Solve, selectionSolveHandler);                                              // 21
  KESP_DROP(pInv, Solve, invSolveHandler);                                                      // 22
  KESP_DROP(pExcit, Solve, excitPulseSolveHandler);                                             // 23
  KESP_KEEP(pMatrix, Solve, matrixSolveHandler, matrixSolve);                                   // 24
  KESP_DROP(pContrasts, Solve, contrastsSolveHandler);                                          // 25
  KESP_DROP(pSigMode1, Solve, sigMode1SolveHandler);                                            // 26
  KESP_DROP(pMsm, Solve, msmSolveHandler);                                                      // 27
  KESP_DROP(pPhaseStab, Solve, phaseStabSolveHandler);                                          // 28
  KESP_DROP(pFlowComp, Solve, flowCompSolveHandler);                                            // 29
  KESP_DROP(pFatSatMode, Solve, selectionSolveHandler);                                         // 30
  KESP_KEEP(pDim, Solve, dimSolveHandler, dimSolve);                                            // 31
  KESP_DROP(pDb, Solve, dbSolveHandler);                                                        // 32
  KESP_DROP(pReadoutMode, Solve, readoutModeSolveHandler);                                      // 33
  KESP_DROP(pSlOs, Solve, slOsSolveHandler);                                                    // 34
  KESP_DROP(pTE, Solve, teSolveHandler);                                                        // 35
  KESP_DROP(pBW, Solve, raiseTESolveHandler);                                                   // 36
  KESP_DROP(pReadoutFov, Solve, raiseTESolveHandler);                                           // 37
  KESP_DROP(pSlThick, Solve, raiseTESolveHandler);                                              // 38
  KESP_KEEP(pSgSize, Solve, sgSizeSolveHandler, sgSizeSolve);                                   // 39
  KESP_DROP(pSwi, Solve, swiSolveHandler);                                                      // 40
  KESP_DROP(pFatSatMode, GetOptions, fatSatModeGetOptionsHandler);                              // 41
  KESP_KEEP(pPhysPhas, IsAvailable, physPhasIsAvailableHandler, physPhasIsAvailable);           // 42
  KESP_DROP(pFatSatMode, IsAvailable, fatSatModeIsAvailableHandler);                            // 43
  KESP_KEEP(pAcqWin1, GetToolTipId, acqWin1GetToolTipIdHandler, acqWin1GetToolTipId);           // 44
  {                                                                                             // 45
    // Creates the parameter whose existence the test at the top of this function looks for. The
    // link is fetched before release() gives it up, because it is still needed to install the
    // handler.
    auto created = _create<LinkLong>(pSeqLim, "ct_sms", 0);
    LinkLong* pCtSms = created.link();
    created.release();
    KESP_DROP(pCtSms, GetValue, ctSmsGetValueHandler);
  }
  auto* pMdsMode = _search<LinkSel>(pSeqLim, "mds_mode");
  // Stands until step 50 installs mdsModeSolveHandler on the same parameter, so the order of these
  // two steps decides which solver is active.
  KESP_DROP(pMdsMode, Solve, selectionSolveHandler);                                            // 46
  auto* pDixon = _search<LinkSel>(pSeqLim, "dixon");
  KESP_KEEP(pDixon, SetValue, dixonSetValueHandler, dixonSetValue);                             // 47
  KESP_DROP(pDixon, Solve, dixonSolveHandler);                                                  // 48
  KESP_DROP(pDixon, IsAvailable, dixonIsAvailableHandler);                                      // 49
  pMdsMode = _search<LinkSel>(pSeqLim, "mds_mode");
  KESP_DROP(pMdsMode, Solve, mdsModeSolveHandler);                                              // 50
  KESP_KEEP(pMdsMode, SetValue, mdsModeSetValueHandler, mdsModeSetValue);                       // 51
#undef KESP_KEEP
#undef KESP_DROP
}

#endif // SEQ_REALTIME
