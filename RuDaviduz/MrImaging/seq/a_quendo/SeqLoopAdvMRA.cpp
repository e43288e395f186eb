/*
 * Schedules repeated measurements over one reordered point list: region A plays in each active
 * measurement, while region B is split into passes, of which a measurement plays none, one or
 * several. The repetition loop sets the delays and the new-repetition flag that the preparing
 * scans and the ECG decision read; the point loop picks runs of list indexes and hands them one by
 * one to the single scan. The region-B pass index lives on from one measurement to the next. The
 * time calculations repeat the schedule's choices without playing anything, so both must change
 * together. Outside this mode the base class does the work.
 */
#include "RuDaviduz/MrImaging/seq/a_quendo/SeqLoopAdvMRA.h"

#include "common/Raster.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTController.h"
#include "rt/RTFunctions.h"
#include "rt/sREADOUT.h"
#include "sbb/FillRuns.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {
constexpr NLS_STATUS kLoopFailure = 0xE8240015u;
constexpr NLS_STATUS kLoopSuccess = 0x28240001u;
// Time the system leaves between two measurements: 34 gradient raster times.
constexpr long kMeasurementGap_us = 340;

// Bit 0 of the context marks a binary search, in which limits are probed repeatedly and most
// messages here are held back. A null pointer counts as no search, so messages then appear.
bool isBinarySearch(const SeqLim* pSeqLim) { return pSeqLim != nullptr && (pSeqLim->mrfw_context() & 0x1u) != 0; }

const char* tf(bool b) { return b ? "TRUE" : "FALSE"; }

// The protocol's repetition delay after measurement i (ms), read at index 0 when there are more
// than 64 repetitions.
double delayAfter(const MrProt* pMrProt, long i) {
  // The delay table is read at 0 to 63 only. With 64 repetitions or fewer the index is clamped, so
  // measurement 64 of 64 reads entry 63 and a negative index reads entry 0.
  const long R = pMrProt->repetitions();
  const long idx = R > 64 ? 0 : std::clamp(i, 0L, 63L);
  return static_cast<double>(pMrProt->repetitionDelayTime()[idx]);
}

// getPhysioMode fills two signal and method pairs through its arguments; only the method of the
// first pair is used here, and physioSignal takes the signal of the same pair.
long physioMethod(const MrProt* pMrProt) {
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  pMrProt->physiology().getPhysioMode(s1, m1, s2, m2);
  return m1;
}

long physioSignal(const MrProt* pMrProt) {
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  pMrProt->physiology().getPhysioMode(s1, m1, s2, m2);
  return s1;
}

// Reads the unsigned pass count as signed before halving, so that comparisons with signed
// measurement indexes stay signed; an odd count rounds towards zero, 7 giving 3.
long signedHalf(uint32_t u) { return static_cast<long>(static_cast<int32_t>(u)) / 2; }

double clockMs() { return RTController::getInstance().getCurrentTime_ms(); }

void debugTrace(uint32_t ulMask, uint32_t ulBits, const SeqLim* pSeqLim, const char* pszFunction,
                const char* pszWhat) {
  if (!isBinarySearch(pSeqLim))
    SEQ_TRACE_DEBUG(ulMask, ulBits, "%s: %-8s -----------------------------------------", pszFunction, pszWhat);
}
} // namespace

// Turns down two reference scan modes before the base class prepares anything. A null protocol
// skips this check and goes on to the base class, which decides about it.
bool SeqLoopAdvMRA::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (pMrProt != nullptr) {
    const long lRefScanMode = static_cast<long>(pMrProt->PAT().RefScanMode());
    if (lRefScanMode == 0x40 || lRefScanMode == 0x10) {
      SEQ_TRACE_ERROR("%s: tPAT share dimensions PHS and AVE are not supported", "SeqLoopAdvMRA::prep");
      // The refusal is a failure of the loop: its status says so, so that the caller never goes on
      // with an unprepared loop.
      m_NLSStatus = kLoopFailure;
      return false;
    }
  }
  return SeqLoop::prep(pMrProt, pSeqLim, pSeqExpo);
}

// ---------------------------------------------------------------------------------------------
// Classification and lengths

bool SeqLoopAdvMRA::isPrologue(const MrProt* pMrProt, const SeqLim*, long i) const {
  // Sorts measurement i, counted from 0 to R for R repetitions, into the full ones at the start.
  // isEpilogue and isMiddle build on this answer, so exactly one of the three holds for a given i
  // when the protocol is not null.
  if (pMrProt == nullptr) return false;
  const long R = pMrProt->repetitions();
  // Here the first half-pass-count measurements are the prologue and the epilogue mirrors them at
  // the end. With 6 middle passes and R = 10, measurements 0 to 2 are prologue, 3 to 7 middle and
  // 8 to 10 epilogue.
  if (m_bAllMeasurementsPartial) return i < signedHalf(m_ulNPassesForBMiddle);
  bool b = false;
  if (pMrProt->angio().dynamicReconMode() == 2) {
    const double d0 = R > 0 ? delayAfter(pMrProt, 0) : 0.0;
    // In this mode measurement 0 is full only if a real delay follows it, or if there are fewer
    // than two repetitions. With R = 5 and no delay, measurement 0 is therefore a middle one.
    b = (i == 0 && d0 > 0.1) || R < 2;
  } else {
    b = i == 0;
  }
  // The last measurement is never prologue on this path. A single measurement (R = 0, i = 0) thus
  // falls through to isEpilogue, which accepts it in either of its branches below, so it is still
  // played in full.
  return b && i != R;
}

bool SeqLoopAdvMRA::isEpilogue(const MrProt* pMrProt, const SeqLim* pSeqLim, long i) const {
  if (pMrProt == nullptr || isPrologue(pMrProt, pSeqLim, i)) return false;
  const long R = pMrProt->repetitions();
  if (m_bAllMeasurementsPartial) return i > R - signedHalf(m_ulNPassesForBMiddle);
  // In this mode a closing full measurement exists only for R below 2; with more repetitions the
  // last measurement is a middle one.
  if (pMrProt->angio().dynamicReconMode() == 1) return R < 2;
  return i == R;
}

bool SeqLoopAdvMRA::isMiddle(const MrProt* pMrProt, const SeqLim* pSeqLim, long i) const {
  return pMrProt != nullptr && !isPrologue(pMrProt, pSeqLim, i) && !isEpilogue(pMrProt, pSeqLim, i);
}

// Preparing scans are due at the start and after a pause, since the delay tested is the one behind
// the previous measurement, i - 1. The check for i == 0 comes first so that index -1 is never
// asked for.
bool SeqLoopAdvMRA::isPrepScans(const MrProt* pMrProt, const SeqLim*, long i) const {
  if (pMrProt == nullptr || m_bAllMeasurementsPartial) return false;
  return i == 0 || delayAfter(pMrProt, i - 1) > 0.1;
}

// Sets the points counted per measurement kind, measured from list index 0 rather than from the
// start of region A. With P1 = 400 and 50 points per half pass, an all-partial prologue counts 400
// + 2 x 50 = 500. getTotalMeasTimeUsec later corrects for the points really played.
void SeqLoopAdvMRA::calc3dELengths(MrProt*, SeqLim*) {
  const int32_t P1 = static_cast<int32_t>(m_ul3dEStartIndex_PeripheralPart1);
  if (m_bAllMeasurementsPartial) m_ln3dEPrologue = m_ln3dEEpilogue = P1 + 2 * m_lNKyKzSamplesBPerPassProEpi;
  else m_ln3dEPrologue = m_ln3dEEpilogue = static_cast<int32_t>(m_ul3dEStartIndex_PeripheralPart2);
  m_ln3dEMiddle = m_bKeyholeImaging ? P1 : P1 + 2 * m_lNKyKzSamplesBPerPassMiddle;
}

// Starts from n scans, adds the points of other runs that the branch puts ahead of the centre, and
// multiplies the sum by TR. A null protocol gives 0, and without the view-sharing mode the result
// is plainly n x TR.
double SeqLoopAdvMRA::getActualTimeToCenter_us(const MrProt* pMrProt, const SeqLim* pSeqLim, long i, long n) const {
  if (pMrProt == nullptr) return 0.0;
  const double TR = static_cast<double>(pMrProt->tr()[0]);
  if (!m_bMekanoActive) return TR * static_cast<double>(n);
  const long BM2 = 2L * m_lNKyKzSamplesBPerPassMiddle;
  long x = n;
  if (m_bAllMeasurementsPartial) {
    // With triggering, the time counts from the measurement's own trigger, so earlier measurements
    // add nothing and the trigger delay is added instead.
    if (physioMethod(pMrProt) != SEQ::METHOD_NONE) {
      if (m_bReverseOrder && !m_bKeyholeImaging) x = n + BM2;
      return TR * static_cast<double>(x) + static_cast<double>(pMrProt->physiology().triggerDelay(physioSignal(pMrProt)));
    }
    // Without a trigger in reverse order, half the middle pass count of whole measurements lies
    // ahead. With 6 passes, 100 points in A, 20 per half pass, n = 50 and no keyhole imaging, x =
    // 50 + 3 x (100 + 40) + 40 = 510.
    if (m_bReverseOrder)
      x = n + static_cast<long>(m_ulNPassesForBMiddle / 2) * (m_lNKyKzSamplesA + BM2) + (m_bKeyholeImaging ? 0 : BM2);
    return TR * static_cast<double>(x);
  }
  // In reverse order a prologue has region B ahead of A except for one pass: with 240 points in B,
  // 20 per half pass and n = 50, x = 50 + 240 - 40 = 250. A middle measurement keeps x = n.
  if (isPrologue(pMrProt, pSeqLim, i) && m_bReverseOrder) x = n + m_lNKyKzSamplesBTotal - BM2;
  else if (isEpilogue(pMrProt, pSeqLim, i) && m_bReverseOrder && !m_bKeyholeImaging) x = n + BM2;
  return TR * static_cast<double>(x);
}

// Answers for measurement 0, rounded to whole microseconds. The null limits pointer is harmless
// because the classification functions do not read it.
long SeqLoopAdvMRA::getActualTimeToCenter_us(MrProt* pMrProt, long lCalls) const {
  if (pMrProt == nullptr) return 0;
  if (!m_bMekanoActive) return pMrProt->tr()[0] * lCalls;
  return std::lround(getActualTimeToCenter_us(pMrProt, nullptr, 0, lCalls));
}

// ---------------------------------------------------------------------------------------------
// One measurement

bool SeqLoopAdvMRA::executeScan(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                sSLICE_POS* asSLC, sREADOUT* pADC) {
  // The point counter and the last-scan state must already be set for this scan, as playPoints
  // does; they are copied here into the kernel's point index and the readout's header.
  setlKernelPointIndex(getl3dECounter());
  setlScanKernelMode(mrfw::loop::kModeImaging);
  setScanStart(true);
  const bool bLast = isLastScanInSlice();
  setLastScanStates(bLast, bLast);
  // Both end flags are set or cleared on each scan, because the header mask is kept between scans
  // and a flag left over would mark a later scan as the end.
  if (pADC != nullptr) {
    MrBitField<64> mask = pADC->Mdh().getEvalInfoMask();
    mask.setFlags(MDH_LASTSCANINMEAS, bLast);
    mask.setFlags(MDH_LASTSCANINCONCAT, bLast);
    pADC->Mdh().setEvalInfoMask(mask);
  }
  if (runSingleScan(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC)) return true;
  if (!isBinarySearch(pSeqLim))
    SEQ_TRACE_ERROR("%s: Error encountered in runOuterSliceLoop(...).", "SeqLoopAdvMRA::executeScan");
  // The status is stored even in a binary search, where only the message is dropped.
  m_NLSStatus = kLoopFailure;
  return false;
}

// Plays lCount consecutive list entries from lFirst and stops at the first scan that fails. The
// two flags say whether this run opens or closes a slice, so a measurement made of several runs
// can mark just one first and one last scan. A count of 0 plays nothing and succeeds.
bool SeqLoopAdvMRA::playPoints(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lFirst, long lCount,
                               bool bFirstFlag, bool bLastFlag, long lPass) {
  // A run beyond the list would encode entries the reordering never made.
  if (lFirst < 0 || lCount < 0 || (lCount > 0 && lFirst + lCount - 1 > static_cast<long>(m_ul3dELastIndex))) {
    SEQ_TRACE_ERROR("%s: points [%ld:%ld] lie outside the list [0:%ld]", "SeqLoopAdvMRA::run3dELoop", lFirst,
                    lFirst + lCount - 1, static_cast<long>(m_ul3dELastIndex));
    m_NLSStatus = kLoopFailure;
    return false;
  }
  for (long p = lFirst; p < lFirst + lCount; ++p) {
    const bool bFirst = bFirstFlag && p == lFirst;
    const bool bLast = bLastFlag && p == lFirst + lCount - 1;
    // Counter and slice states go first because executeScan reads them back; the kernel sees an
    // old point if this order is turned round.
    setl3dECounter(p);
    setFirstScanInSlice(bFirst);
    setLastScanInSlice(bLast);
    if (m_pADC != nullptr) {
      MdhProxy& mdh = m_pADC->Mdh();
      MrBitField<64> mask = mdh.getEvalInfoMask();
      mask.setFlags(MDH_FIRSTSCANINSLICE, bFirst);
      mask.setFlags(MDH_LASTSCANINSLICE, bLast);
      mdh.setEvalInfoMask(mask);
      // The header carries the pass number, with 0 for region A; callers therefore number region-B
      // passes from 1.
      mdh.setFreeParameter(3, static_cast<uint16_t>(lPass));
    }
    if (!executeScan(m_pfRunKernel, pMrProt, pSeqLim, pSeqExpo, m_asSLC, m_pADC)) return false;
  }
  return true;
}

// Plays one measurement. A middle one takes region A and, without keyhole imaging, the next single
// pass of B; a full one takes A and several passes in an order set by m_bReverseOrder.
// pointsPlayed must give the same number of points, since the total time is built from it.
bool SeqLoopAdvMRA::run3dELoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (!active()) return SeqLoop::run3dELoop(pMrProt, pSeqLim, pSeqExpo);
  static const char* const ptModule = "SeqLoopAdvMRA::run3dELoop";
  const long rep = getlCurrentRepetition();
  const long R = pMrProt->repetitions();
  const long TR = pMrProt->tr()[0];
  const long C = static_cast<long>(m_ul3dEStartIndex_Central);
  const long P1 = static_cast<long>(m_ul3dEStartIndex_PeripheralPart1);
  const long P2 = static_cast<long>(m_ul3dEStartIndex_PeripheralPart2);
  const long BM = m_lNKyKzSamplesBPerPassMiddle;
  const long BP = m_lNKyKzSamplesBPerPassProEpi;
  const long halfNM = static_cast<long>(m_ulNPassesForBMiddle / 2);
  const long halfNP = static_cast<long>(m_ulNPassesForBProEpi / 2);
  const long sHalfNM = signedHalf(m_ulNPassesForBMiddle);
  if (rep == 0) {
    SEQ_TRACE_INFO("%s: m_lNKyKzSamplesA:                  %ld\n", ptModule, static_cast<long>(m_lNKyKzSamplesA));
    SEQ_TRACE_INFO("%s: m_lNKyKzSamplesBPerPassMiddle:     %ld\n", ptModule, BM);
    SEQ_TRACE_INFO("%s: m_lNKyKzSamplesBPerPassProEpi:     %ld\n", ptModule, BP);
    SEQ_TRACE_INFO("%s: m_lNKyKzSamplesBTotal:             %ld\n", ptModule, static_cast<long>(m_lNKyKzSamplesBTotal));
    SEQ_TRACE_INFO("%s: m_lNKyKzSamples:                   %ld\n", ptModule, static_cast<long>(m_lNKyKzSamples));
    SEQ_TRACE_INFO("%s: m_ulNPassesForBMiddle:             %ld\n", ptModule, static_cast<long>(m_ulNPassesForBMiddle));
    SEQ_TRACE_INFO("%s: m_ulNPassesForBProEpi:             %ld\n", ptModule, static_cast<long>(m_ulNPassesForBProEpi));
    SEQ_TRACE_INFO("%s: m_LoopLength3dE:                   %ld\n", ptModule, m_LoopLength3dE);
    SEQ_TRACE_INFO("%s: m_ul3dEStartIndex_Central:         %ld\n", ptModule, C);
    SEQ_TRACE_INFO("%s: m_ul3dEStartIndex_PeripheralPart1: %ld\n", ptModule, P1);
    SEQ_TRACE_INFO("%s: m_ul3dEStartIndex_PeripheralPart2: %ld\n", ptModule, P2);
    SEQ_TRACE_INFO("%s: m_ul3dELastIndex:                  %ld\n", ptModule, static_cast<long>(m_ul3dELastIndex));
    SEQ_TRACE_INFO("%s: m_bKeyholeImaging:                 %s\n", ptModule, tf(m_bKeyholeImaging));
    SEQ_TRACE_INFO("%s: m_bAllMeasurementsPartial:         %s\n", ptModule, tf(m_bAllMeasurementsPartial));
    SEQ_TRACE_INFO("%s: m_bReverseOrder:                   %s\n", ptModule, tf(m_bReverseOrder));
    SEQ_TRACE_INFO("%s: m_bFullMatrixAfterDelay:           %s\n", ptModule, tf(m_bFullMatrixAfterDelay));
  }
  SEQ_TRACE_INFO("%s: Prologue/Middle/Epilogue/:         %s%s%s\n", ptModule,
                 isPrologue(pMrProt, pSeqLim, rep) ? "T/" : "F/", isMiddle(pMrProt, pSeqLim, rep) ? "T/" : "F/",
                 isEpilogue(pMrProt, pSeqLim, rep) ? "T/" : "F/");

  // The passes run modulo half the pass count, in runs of 2 x the points per pass: without
  // passes the schedule has nothing to walk.
  if (m_ulNPassesForBMiddle < 2 || BM <= 0 || BP <= 0) {
    SEQ_TRACE_ERROR("%s: no region-B passes (passes %ld, points per pass %ld / %ld)", ptModule,
                    static_cast<long>(m_ulNPassesForBMiddle), BM, BP);
    m_NLSStatus = kLoopFailure;
    return false;
  }

  // Acquisition and point counters start again at 0 in each measurement.
  if (m_pADC != nullptr) m_pADC->Mdh().setAcquisitionCounter(0);
  setl3dECounter(0);
  const bool bPro = isPrologue(pMrProt, pSeqLim, rep);
  const bool bMid = isMiddle(pMrProt, pSeqLim, rep);
  const bool bEpi = isEpilogue(pMrProt, pSeqLim, rep);

  // The trigger loops are worked out again per measurement because a full one gives up two half
  // passes of its trigger delay: 500000 us with 20 points and TR 5000 us leaves 500000 - 20 x 5000
  // x 2 = 300000 us. A negative remainder falls back to the whole delay.
  if (getlPhysioMethod() != SEQ::METHOD_NONE && m_bAllMeasurementsPartial && m_bKeyholeImaging) {
    long lDelay = m_lTriggerDelay_us;
    if (!bMid) {
      lDelay = m_lTriggerDelay_us - BP * TR * 2;
      if (lDelay < 0) {
        SEQ_TRACE_INFO("%s: WARNING: Negative lNewTriggerDelay_us %ld; Using %ld instead", ptModule, lDelay,
                       static_cast<long>(m_lTriggerDelay_us));
        lDelay = m_lTriggerDelay_us;
      }
    }
    // All divisions are whole-numbered, so a started loop is dropped; a TR of 0 gives no loops
    // instead of a division by zero.
    setlSteadyStateTriggerLoops(TR > 0 ? (pMrProt->fastImaging().segments() * lDelay / kTriggerLoopDivisor) / TR : 0);
  }

  double dStart_ms = clockMs();
  // Traces one run with both its indexes inclusive, so 40 points from 460 read [460:499]. The kind
  // is judged by the first letter alone, and only middle measurements show the number of passes in
  // the rotation.
  const auto traceRun = [&](const char* pszKind, long lPass, long lFirst, long lCount, bool bKeyholePass) {
    const double t = clockMs();
    if (pszKind[0] == 'A')
      SEQ_TRACE_INFO("3dE %10.3fms M%2ld. A     [%5ld:%5ld:1]; N %4ld;\n", t, rep, lFirst, lFirst + lCount - 1, lCount);
    else if (bMid && bKeyholePass)
      SEQ_TRACE_INFO("3dE %10.3fms M%2ld. B%2.2ld   [%5ld:%5ld:1]; KP; N %4ld; nTraj %1ld;\n", t, rep, lPass, lFirst,
                     lFirst + lCount - 1, lCount, halfNM);
    else if (bMid)
      SEQ_TRACE_INFO("3dE %10.3fms M%2ld. B%2.2ld   [%5ld:%5ld:1]; N %4ld; nTraj %1ld;\n", t, rep, lPass, lFirst,
                     lFirst + lCount - 1, lCount, halfNM);
    else
      SEQ_TRACE_INFO("3dE %10.3fms M%2ld. B%2.2ld   [%5ld:%5ld:1]; N %4ld;\n", t, rep, lPass, lFirst,
                     lFirst + lCount - 1, lCount);
  };

  if (bMid) {
    // Middle and full measurements hold different numbers of readouts, so each sets its own
    // counter step, computed beforehand in calcNoOfRelevantADCs.
    setlADCCounterStep(m_lADCCounterStepPartial);
    const bool KP = m_bKeyholeImaging && m_bAllMeasurementsPartial && (rep < sHalfNM || rep > R - sHalfNM);
    const bool bKeyholeAlone = m_bKeyholeImaging && !KP;
    dStart_ms = clockMs();
    traceRun("A", 0, C, P1 - C, false);
    // Region A is always played before B here, yet in reverse order the slice's first flag sits on
    // the B run and its last flag on the A run. A slice then opens with the B pass of one
    // measurement and closes with the A of a following one. With keyhole imaging A stands alone
    // and carries both flags.
    const bool bFirstA = m_bReverseOrder ? bKeyholeAlone : true;
    const bool bLastA = m_bReverseOrder ? true : bKeyholeAlone;
    if (!playPoints(pMrProt, pSeqLim, pSeqExpo, C, P1 - C, bFirstA, bLastA, 0)) return false;
    if (KP || !m_bKeyholeImaging) {
      // The shared index chooses the pass, so successive middle measurements walk through region
      // B. With 6 passes it runs 0, 1, 2, 0; for a second peripheral part starting at 700 and 20
      // points per half pass, the runs start at 700, 740 and 780.
      const long k = static_cast<long>(m_ulBPassIndex);
      const long lFirst = (KP ? P1 : P2) + 2 * BM * k;
      traceRun("B", m_bReverseOrder ? k + 1 : k, lFirst, 2 * BM, KP);
      if (!playPoints(pMrProt, pSeqLim, pSeqExpo, lFirst, 2 * BM, m_bReverseOrder, !m_bReverseOrder, k + 1))
        return false;
      // The index moves on only after the run has played, so a failure leaves it unchanged.
      m_ulBPassIndex = static_cast<uint32_t>((k + 1) % halfNM);
    }
  } else {
    setlADCCounterStep(m_lADCCounterStepFull);
    // If full and middle passes have the same size, a full measurement continues the shared
    // rotation; otherwise the sizes do not match and it counts its own passes from 0 through j,
    // leaving the shared index alone.
    const bool S = BP == BM;
    long j = 0;
    // Plays the next pass of a full measurement, found at P1 + 2 x BP x q, and advances whichever
    // index is in use. It depends on being called once per pass in playing order.
    const auto pass = [&](bool bFirstFlag, bool bLastFlag) {
      const long q = S ? static_cast<long>(m_ulBPassIndex) : j;
      const long lFirst = P1 + 2 * BP * q;
      traceRun("B", q + 1, lFirst, 2 * BP, false);
      if (!playPoints(pMrProt, pSeqLim, pSeqExpo, lFirst, 2 * BP, bFirstFlag, bLastFlag, q + 1)) return false;
      if (S) m_ulBPassIndex = static_cast<uint32_t>((m_ulBPassIndex + 1) % static_cast<uint32_t>(halfNM));
      j = q + 1;
      return true;
    };
    if (m_bReverseOrder) {
      long lBefore = 0, lAfter = 0;
      // The split comes from the same function that pointsPlayed uses, which keeps the played and
      // the calculated number of passes equal.
      reversePasses(bPro, lBefore, lAfter);
      (void)bEpi;
      dStart_ms = clockMs();
      for (long b = 0; b < lBefore; ++b)
        if (!pass(b == 0, false)) return false;
      traceRun("A", 0, C, P1 - C, false);
      // Region A opens the slice only if no pass came before it; a count of 0 or below means the
      // loop above played nothing.
      if (!playPoints(pMrProt, pSeqLim, pSeqExpo, C, P1 - C, lBefore <= 0, false, 0)) return false;
      for (long a = 0; a < lAfter; ++a)
        if (!pass(false, a == lAfter - 1)) return false;
    } else {
      dStart_ms = clockMs();
      traceRun("A", 0, C, P1 - C, false);
      if (!playPoints(pMrProt, pSeqLim, pSeqExpo, C, P1 - C, true, false, 0)) return false;
      // In forward order A comes first and the half pass count of B passes follows, the last of
      // them closing the slice.
      for (long a = 0; a < halfNP; ++a)
        if (!pass(false, a == halfNP - 1)) return false;
    }
  }
  const double t = clockMs();
  SEQ_TRACE_INFO("3dE %10.3fms M%2ld. TTC %4.2f sec; (Since Mstart %4.2f sec);", t, rep, m_dLastTimeToCenterPlayedOutSec,
                 m_dLastTimeToCenterPlayedOutSec - dStart_ms * 1e-3);
  m_NLSStatus = kLoopSuccess;
  return true;
}

// Gives the number of B passes before and after region A for a full measurement in reverse order.
// With 12 passes and neither keyhole imaging nor all measurements partial, a prologue plays 5
// before and 1 after, any other full measurement 0 before and 6 after. The first count can be -1
// when there are no passes, which the callers treat as none.
void SeqLoopAdvMRA::reversePasses(bool bPrologue, long& rlBefore, long& rlAfter) const {
  const long halfNP = static_cast<long>(m_ulNPassesForBProEpi / 2);
  if (bPrologue) {
    rlBefore = m_bAllMeasurementsPartial ? 0 : (m_bKeyholeImaging ? halfNP : halfNP - 1);
    rlAfter = m_bKeyholeImaging ? 0 : 1;
  } else {
    rlBefore = m_bAllMeasurementsPartial && m_bKeyholeImaging ? 1 : 0;
    rlAfter = m_bAllMeasurementsPartial ? 1 : halfNP;
  }
}

// Counts the points run3dELoop plays for measurement i without touching the pass index, so it can
// be called while times are calculated. Region A counts from its real start: from 8 to 400 it has
// 392 points.
long SeqLoopAdvMRA::pointsPlayed(const MrProt* pMrProt, long i) const {
  const long lA = static_cast<long>(m_ul3dEStartIndex_PeripheralPart1) - static_cast<long>(m_ul3dEStartIndex_Central);
  if (isMiddle(pMrProt, nullptr, i)) {
    const long R = pMrProt->repetitions();
    const long sHalfNM = signedHalf(m_ulNPassesForBMiddle);
    const bool KP = m_bKeyholeImaging && m_bAllMeasurementsPartial && (i < sHalfNM || i > R - sHalfNM);
    return lA + (KP || !m_bKeyholeImaging ? 2L * m_lNKyKzSamplesBPerPassMiddle : 0L);
  }
  long lPasses = static_cast<long>(m_ulNPassesForBProEpi / 2);
  if (m_bReverseOrder) {
    long lBefore = 0, lAfter = 0;
    reversePasses(isPrologue(pMrProt, nullptr, i), lBefore, lAfter);
    // Negative pass counts are raised to 0, matching loops that would not run.
    lPasses = std::max(0L, lBefore) + std::max(0L, lAfter);
  }
  return lA + lPasses * 2L * m_lNKyKzSamplesBPerPassProEpi;
}

// True only for an object of exactly this class; a class derived from it gets false, since it may
// have overridden the steps that are walked.
bool SeqLoopAdvMRA::dryWalkStepsAreTheFrameworks() const { return typeid(*this) == typeid(SeqLoopAdvMRA); }

// Answers true once per measurement: the repetition loop sets the flag, the first call clears it,
// and later calls get false until the next measurement. calcMeasurementTimeUsec counts one halt
// per measurement for this reason.
bool SeqLoopAdvMRA::performStandardECG(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (!active()) return SeqLoop::performStandardECG(pMrProt, pSeqLim);
  if (m_bBeginningOfNewRepetition) {
    m_bBeginningOfNewRepetition = false;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Repetition loop and preparing scans

void SeqLoopAdvMRA::calcRepetitionDelays(const MrProt* pMrProt, long idx) {
  // The old value must move to "previous" before it is overwritten, so the function has to be
  // called once per measurement and in order. runPreparingScans depends on the moved value.
  m_lDelayAfterPreviousMeas_us = m_lDelayAfterCurrentMeas_us;
  m_lDelayAfterCurrentMeas_us = idx < 64 ? static_cast<int32_t>(pMrProt->repetitionDelayTime()[idx] * 1000) : 0;
  // L1 x all preparing scans x TR (L1 = 1).
  const long lPrep = getlPreparingScans() * getlConcatenations();
  // The preparing scans of the next measurement are played within the pause, so their time is
  // taken off the delay. Without a delay there is no reduction.
  m_lRepetitionDelayTimeReduction_us =
      m_lDelayAfterCurrentMeas_us > 0 ? static_cast<int32_t>(lPrep * pMrProt->tr()[0]) : 0;
  const long lRevised = std::max(0L, static_cast<long>(m_lDelayAfterCurrentMeas_us) - m_lRepetitionDelayTimeReduction_us);
  // Rounded down to whole milliseconds, the unit of the protocol's delay table. A delay of 2000 ms
  // with 10 preparing scans at TR 4250 us leaves 2000000 - 42500 = 1957500 us, stored as 1957000.
  // Preparing scans longer than the delay leave 0.
  m_lRepetitionDelayTimeRevised_us = static_cast<int32_t>(lRevised / 1000 * 1000);
}

// Runs R + 1 measurements. For each one it sets the delays, runs the concatenations, then waits
// the shortened delay and the system gap, except after the last.
bool SeqLoopAdvMRA::runRepetitionLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (!active()) {
    // Set here as well, so that a member left from an earlier run does not carry over into the
    // base class's loop.
    m_bBeginningOfNewRepetition = true;
    return SeqLoop::runRepetitionLoop(pMrProt, pSeqLim, pSeqExpo);
  }
  static const char* const ptModule = "SeqLoopAdvMRA::runRepetitionsLoop";
  const uint32_t ulMask = pSeqLim != nullptr ? pSeqLim->getSeqDebugMode().getMask() : 0u;
  debugTrace(ulMask, 0x100001u, pSeqLim, ptModule, "running");
  const bool bBinary = isBinarySearch(pSeqLim);
  m_lTriggerDelay_us = static_cast<int32_t>(pMrProt->physiology().triggerDelay(getlPhysioSignal()));
  // Zeroed because the first delay calculation moves this value to "previous": the first
  // measurement must see no pause before it. The pass rotation likewise starts at 0 for each run.
  m_lDelayAfterCurrentMeas_us = 0;
  m_ulBPassIndex = 0;
  setlCurrentRepetition(0);
  const long R = getlRepetitions();
  for (long rep = 0; rep <= R; ++rep) {
    setlCurrentRepetition(rep);
    m_bBeginningOfNewRepetition = true;
    const long idx = R > 64 ? 0 : rep;
    SEQ_TRACE_INFO("%s: lRepetitionDelayTimeIndex %ld;\n", ptModule, idx);
    // This has to come before the concatenation loop, because runPreparingScans tests the delay
    // after the previous measurement.
    calcRepetitionDelays(pMrProt, idx);
    SEQ_TRACE_INFO("%s: Now executing repetition %ld(%1ld)\n", ptModule, rep, R + 1);
    SEQ_TRACE_INFO("%s: Delay after previous measurement %ld us\n", ptModule, static_cast<long>(m_lDelayAfterPreviousMeas_us));
    SEQ_TRACE_INFO("%s: Delay after current  measurement %ld us\n", ptModule, static_cast<long>(m_lDelayAfterCurrentMeas_us));
    SEQ_TRACE_INFO("%s: m_dPrepareTimeUsec %ld;\n", ptModule, static_cast<long>(m_dPrepareTimeUsec + 0.5));
    SEQ_TRACE_INFO("%s: m_lRepetitionDelayTimeReduction_us %ld\n", ptModule,
                   static_cast<long>(m_lRepetitionDelayTimeReduction_us));
    SEQ_TRACE_INFO("%s: m_lRepetitionDelayTimeRevised_us   %ld\n", ptModule,
                   static_cast<long>(m_lRepetitionDelayTimeRevised_us));
    if (getlPhysioMethod() == 2 || getlPhysioMethod() == 8)
      SEQ_TRACE_INFO("%s: SteadyStateTrigger loops for TD %ld", ptModule, getlSteadyStateTriggerLoops());
    if (m_pADC != nullptr) m_pADC->Mdh().setRepetitionCounter(static_cast<uint16_t>(rep));

    const long lCountdown = getPerformTokTokTok();
    if (lCountdown < 0 || lCountdown > 2) {
      SEQ_TRACE_ERROR("%s: Unknown TokTokTok mode.", ptModule);
      m_NLSStatus = kLoopFailure;
      return false;
    }
    // The countdown (mode 0 before every measurement, 1 before the first) has no block in this
    // system: nothing plays (getTokTokTokTime() is 0).

    if (!runConcatenationLoop(pMrProt, pSeqLim, pSeqExpo)) {
      if (!bBinary) SEQ_TRACE_ERROR("%s: Error encountered in runConcatenationLoop(...).", ptModule);
      m_NLSStatus = kLoopFailure;
      return false;
    }

    SEQ_TRACE_INFO("%s: lRepetitionDelayTimeIndex %ld;\n", ptModule, idx);
    // The delay after the last measurement is never waited: nothing follows it and the total time
    // does not count it.
    if (rep < R && idx < 64) {
      // The delay block is given the protocol and an index, so the shortened delay is lent to it
      // through the table entry, in milliseconds.
      const long lSaved = pMrProt->repetitionDelayTime()[idx];
      pMrProt->repetitionDelayTime()[idx] = m_lRepetitionDelayTimeRevised_us / 1000;
      SEQ_TRACE_INFO("%s: Executing revised repetition delay time %ld ms\n", ptModule,
                     static_cast<long>(m_lRepetitionDelayTimeRevised_us / 1000));
      // The entry that holds the revised delay is the one played (idx, also beyond 64 repetitions).
      const long lPlayed = fSBBMeasRepetDelaysRun(pMrProt, pSeqLim, pSeqExpo, idx);
      // The protocol's delay is restored whether the delay played or not.
      pMrProt->repetitionDelayTime()[idx] = lSaved;
      if (lPlayed == 0) {
        if (!bBinary) SEQ_TRACE_ERROR("%s: Error encountered in fSBBMeasRepetDelaysRun(...).", ptModule);
        m_NLSStatus = kLoopFailure;
        return false;
      }
      // The clock is moved on by hand for the delay and then for the gap, so that it agrees with
      // the time played and with getTotalMeasTimeUsec.
      addToRTClock_us(m_lRepetitionDelayTimeRevised_us);
      if (mrfw::isFailure(fSBBFillTimeRun(kMeasurementGap_us))) {
        m_NLSStatus = kLoopFailure;
        return false;
      }
      addToRTClock_us(kMeasurementGap_us);
    }
  }
  m_NLSStatus = kLoopSuccess;
  debugTrace(ulMask, 0x100002u, pSeqLim, ptModule, "finished");
  return true;
}

// Plays the preparing scans with the readouts switched off, in the first measurement and after a
// pause. Other measurements return success at once, and the Restore object puts the kernel point
// index back on that path too.
bool SeqLoopAdvMRA::runPreparingScans(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (!active()) return SeqLoop::runPreparingScans(pMrProt, pSeqLim, pSeqExpo);
  static const char* const ptModule = "SeqLoopAdvMRA::runPreparingScans";
  const uint32_t ulMask = pSeqLim != nullptr ? pSeqLim->getSeqDebugMode().getMask() : 0u;
  const bool bBinary = isBinarySearch(pSeqLim);
  // The kernel point index and the readouts are restored on every exit.
  struct Restore {
    SeqLoopAdvMRA& loop;
    long lPoint;
    bool bReadoutsOff = false;
    ~Restore() {
      // Readouts are switched on again only if this call switched them off, so the early return
      // leaves them as they were.
      if (bReadoutsOff) fRTSetReadoutEnable(1);
      loop.setlKernelPointIndex(lPoint);
    }
  } restore{*this, getlKernelPointIndex()};
  // Preparing scans use the first point of peripheral part 1 in reverse order and the first point
  // of region A otherwise.
  setlKernelPointIndex(static_cast<long>(m_bReverseOrder ? m_ul3dEStartIndex_PeripheralPart1 : m_ul3dEStartIndex_Central));
  if (getlCurrentRepetition() != 0 && m_lDelayAfterPreviousMeas_us <= 0) {
    m_NLSStatus = kLoopSuccess;
    return true;
  }
  const long lPrep = getlPreparingScans();
  SEQ_TRACE_INFO("%s: Conventional Prep Loops %ld (TR %6.3f ms)\n", ptModule, lPrep, pMrProt->tr()[0] / 1000.0);
  if (lPrep > 0) {
    fRTSetReadoutEnable(0);
    restore.bReadoutsOff = true;
    setlPreparingScansCounter(0);
    for (long i = 0; i < lPrep; ++i) {
      if (!bBinary) {
        SEQ_TRACE_DEBUG(ulMask, 0x100010u, "%s: ##############################################\n", ptModule);
        SEQ_TRACE_DEBUG(ulMask, 0x100010u, "%s: #    Start of preparing scan: %ld            #\n", ptModule, i);
      }
      const long lSavedCounter = getlKernelCounter();
      setlScanKernelMode(mrfw::loop::kModePreparing);
      setScanStart(true);
      if (!runSingleScan(m_pfRunKernel, pMrProt, pSeqLim, pSeqExpo, m_asSLC, m_pADC)) {
        if (!bBinary) SEQ_TRACE_ERROR("%s: Error encountered in runOuterSliceLoop(...).", ptModule);
        m_NLSStatus = kLoopFailure;
        return false;
      }
      // The kernel counter goes back to its value before the scan, so preparing scans leave no
      // trace in the count of imaging scans.
      m_lKernelCounter = lSavedCounter;
      if (!bBinary) SEQ_TRACE_DEBUG(ulMask, 0x100010u, "%s: #    End of preparing scan                   #\n", ptModule);
    }
  }
  m_NLSStatus = kLoopSuccess;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Timing

bool SeqLoopAdvMRA::isTimingSupported(const MrProt* pMrProt, const SeqLim* pSeqLim, const char* pszModule) {
  // Shared gate for the request and time calculations. It sets the failure status itself, and
  // callers simply return with the zeros they stored beforehand.
  const bool bBinary = isBinarySearch(pSeqLim);
  if (m_bPhaseCorScans || (pMrProt != nullptr && pMrProt->phaseStabilize())) {
    if (!bBinary) SEQ_TRACE_ERROR("%s: m_PhaseCorScans || pMrProt->phaseStabilize() is not supported", pszModule);
    m_NLSStatus = kLoopFailure;
    return false;
  }
  if (m_LoopLength3dE == 0) {
    if (!bBinary) SEQ_TRACE_ERROR("%s: m_LoolLength3dE == 0", pszModule);
    m_NLSStatus = kLoopFailure;
    return false;
  }
  return true;
}

// Recalculates with the stored protocol and returns the requests of a full measurement times the
// lines per call; the smaller count of a middle measurement is left in its member.
long SeqLoopAdvMRA::calcKernelRequestsPerMeasurement(SeqLim* pSeqLim, long lLinesPerCall) {
  if (!m_bMekanoActive) return SeqLoop::calcKernelRequestsPerMeasurement(pSeqLim, lLinesPerCall);
  calcKernelRequestsPerMeasurement(m_pMrProt, pSeqLim);
  return m_lKernelRequestsInFirstMeas * lLinesPerCall;
}

void SeqLoopAdvMRA::calcKernelRequestsPerMeasurement(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (!m_bMekanoActive) {
    SeqLoop::calcKernelRequestsPerMeasurement(pMrProt, pSeqLim);
    return;
  }
  static const char* const ptModule = "SeqLoopAdvMRA::calcKernelRequestsPerMeasurement";
  const uint32_t ulMask = pSeqLim != nullptr ? pSeqLim->getSeqDebugMode().getMask() : 0u;
  const bool bBinary = isBinarySearch(pSeqLim);
  calc3dELengths(pMrProt, pSeqLim);
  // Cleared before the support check, so an unsupported setup leaves 0 requests and no stale
  // counts.
  m_lKernelRequestsInFirstMeas = m_lKernelRequestsInSecondMeas = 0;
  if (!isTimingSupported(pMrProt, pSeqLim, ptModule)) return;
  // P = L1 x L2 x L3 x L4 x L5 x slices.
  const long P = m_lPhases * m_lKernelCallsLoopLength * m_lSlices;
  // "First" stands for a full measurement and "second" for a middle one, whatever their position.
  // With a prologue of 500 points, 1 phase, 2 kernel calls and 1 slice, the first is 1000.
  m_lKernelRequestsInFirstMeas = m_ln3dEPrologue * P;
  m_lKernelRequestsInSecondMeas = m_ln3dEMiddle * P;
  if (!bBinary) {
    const long lPrep = getlPreparingScans() * getlConcatenations();
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:PreparingScans                   = %d\n", ptModule, static_cast<int>(lPrep));
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:PhaseCorScans                    = %d\n", ptModule, 0);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:ImagingScans                     = %d\n\n", ptModule,
                    static_cast<int>(m_lKernelRequestsInFirstMeas - lPrep));
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:m_lKernelRequestsInFirstMeas     = %d\n\n", ptModule,
                    static_cast<int>(m_lKernelRequestsInFirstMeas));
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:m_lKernelRequestsInSecondMeas    = %d\n\n", ptModule,
                    static_cast<int>(m_lKernelRequestsInSecondMeas));
  }
}

// Fills the times of one full and one middle measurement from the 3dE lengths, TR and the loop
// counts. All results are cleared first, so an early return leaves measurement times of 0. Delays,
// the gap and the difference to the points really played are added only in getTotalMeasTimeUsec.
void SeqLoopAdvMRA::calcMeasurementTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (!m_bMekanoActive) {
    SeqLoop::calcMeasurementTimeUsec(pMrProt, pSeqLim);
    return;
  }
  static const char* const ptModule = "SeqLoopAdvMRA::calcMeasurementTimeUsec";
  const uint32_t ulMask = pSeqLim != nullptr ? pSeqLim->getSeqDebugMode().getMask() : 0u;
  const bool bBinary = isBinarySearch(pSeqLim);
  calc3dELengths(pMrProt, pSeqLim);
  m_dMeasureTimeInFirstMeasUsec = m_dMeasureTimeInSecondMeasUsec = 0.0;
  m_dTrigHaltTimeInFirstMeasUsec = m_dTrigHaltTimeInSecondMeasUsec = 0.0;
  m_dPrepareTimeUsec = m_dPhaseCorTimeUsec = 0.0;
  m_lTotalPhysioHalts = 0;
  if (pMrProt == nullptr) {
    m_NLSStatus = kLoopFailure;
    return;
  }
  if (pMrProt->kSpace().multiSliceMode() == SEQ::MSM_SINGLESHOT) {
    if (!bBinary)
      SEQ_TRACE_ERROR("%s: pMrProt->kSpace().multiSliceMode() == SEQ::MSM_SINGLESHOT is not supported", ptModule);
    m_NLSStatus = kLoopFailure;
    return;
  }
  const long C = getlConcatenations();
  const long lPrepSum = getlPreparingScans() * C;
  const long L2 = 1;
  const long L3 = m_lPhases * m_lKernelCallsLoopLength;
  const double TRl = static_cast<double>(m_lTR_us);
  m_dPrepareTimeUsec = static_cast<double>(lPrepSum) * static_cast<double>(L3) * TRl;
  if (!isTimingSupported(pMrProt, pSeqLim, ptModule)) return;
  const long R = pMrProt->repetitions();
  const long A = m_lAverages;
  // Halts per measurement: the ECG decision waits once per measurement, before its first scan
  // (preparing or imaging), whatever its averages, concatenations, points or preparing scans.
  const long lHalts = getlPhysioMethod() != SEQ::METHOD_NONE ? 1 : 0;
  const long H1 = lHalts;
  const long H2 = R == 0 ? 0 : lHalts;
  // Adds up to one halt per measurement: with triggering and R = 5 it is 1 + 1 + 4 x 1 = 6, with R
  // = 0 it is 1.
  m_lTotalPhysioHalts = H1 + (R >= 1 ? H1 : 0) + (R >= 2 ? (R - 1) * H2 : 0);
  const double Th = static_cast<double>(getTrigHaltDuration());
  m_dTrigHaltTimeInFirstMeasUsec = Th * static_cast<double>(H1);
  m_dTrigHaltTimeInSecondMeasUsec = Th * static_cast<double>(H2);
  // One concatenation, one average, L3 = 1, 500 points and TR 4000 us give 2000000 us. The factors
  // are multiplied as double because long scans could overflow whole numbers.
  const double I1 = double(C) * double(A) * double(L3) * double(m_ln3dEPrologue) * double(L2) * TRl;
  const double I2 = double(C) * double(A) * double(L3) * double(m_ln3dEMiddle) * double(L2) * TRl;
  const double F = double(C - 1) * 0.0; // Ta: no gap between concatenations
  m_dMeasureTimeInFirstMeasUsec = I1 + F + m_dPhaseCorTimeUsec;
  if (R != 0) m_dMeasureTimeInSecondMeasUsec = I2 + F + m_dPhaseCorTimeUsec;
  const double dRef = static_cast<double>(getlDurationPATRefScan());
  // Mode 1 adds the reference scans to the full measurement only, mode 2 to both kinds. An unknown
  // mode is reported and adds nothing, while the status stays as it was.
  switch (getePATRefScanLoopMode()) {
  case 0:
    break;
  case 1:
    m_dMeasureTimeInFirstMeasUsec += dRef;
    break;
  case 2:
    m_dMeasureTimeInFirstMeasUsec += dRef;
    m_dMeasureTimeInSecondMeasUsec += dRef;
    break;
  default:
    SEQ_TRACE_ERROR("%s:Wrong PATRefScanLoopMode (%d)\n", ptModule, static_cast<int>(getePATRefScanLoopMode()));
    break;
  }
  if (!bBinary) {
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:PrepareTimeUsec              = %12.1f\n", ptModule, m_dPrepareTimeUsec);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:PhaseCorTimeUsec             = %12.1f\n", ptModule, m_dPhaseCorTimeUsec);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:TrigHaltTimeInFirstMeasUsec  = %12.1f\n", ptModule,
                    m_dTrigHaltTimeInFirstMeasUsec);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:TrigHaltTimeInSecondMeasUsec = %12.1f\n", ptModule,
                    m_dTrigHaltTimeInSecondMeasUsec);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:ImageScanningTimeUsec       = %12.1f\n", ptModule, I1);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:TD FillTime                 = %12.1f\n", ptModule, F);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:                           ---------------\n", ptModule);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:MeasureTimeInFirstMeasUsec  = %12.1f\n\n", ptModule,
                    m_dMeasureTimeInFirstMeasUsec);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:MeasureTimeInSecondMeasUsec = %12.1f\n\n", ptModule,
                    m_dMeasureTimeInSecondMeasUsec);
  }
}

// Adds up the run measurement by measurement, using the classification of the playing loop. It
// needs the member times and lengths from calcMeasurementTimeUsec to be up to date, since it does
// not calculate them itself.
double SeqLoopAdvMRA::getTotalMeasTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (!m_bMekanoActive) return SeqLoop::getTotalMeasTimeUsec(pMrProt, pSeqLim);
  static const char* const ptModule = "SeqLoopAdvMRA::getTotalMeasTimeUsec";
  if (pMrProt == nullptr) return 0.0;
  const uint32_t ulMask = pSeqLim != nullptr ? pSeqLim->getSeqDebugMode().getMask() : 0u;
  const long R = pMrProt->repetitions();
  double dTotal = 0.0;
  if (getePATRefScanLoopMode() == 1) {
    // The reference scans play in measurement 0 only, but every full measurement's time holds
    // them: all but one are taken off.
    long lFull = 0;
    // With three full measurements the reference time is counted three times, so two are taken
    // off; with one or none nothing is.
    for (long i = 0; i <= R; ++i) lFull += isMiddle(pMrProt, pSeqLim, i) ? 0 : 1;
    dTotal = -static_cast<double>(std::max(0L, lFull - 1)) * static_cast<double>(getlDurationPATRefScan());
  }
  dTotal += m_dPrepareTimeUsec;
  // Imaging time of one point (C x averages x L3 x L2 x TR).
  const double dPerPoint = double(getlConcatenations()) * double(m_lAverages) *
                           double(m_lPhases * m_lKernelCallsLoopLength) * double(m_lTR_us);
  for (long i = 0; i <= R; ++i) {
    const bool bMiddle = isMiddle(pMrProt, pSeqLim, i);
    // Every measurement waits for its own trigger.
    dTotal += bMiddle ? m_dMeasureTimeInSecondMeasUsec + m_dTrigHaltTimeInSecondMeasUsec
                      : m_dMeasureTimeInFirstMeasUsec + m_dTrigHaltTimeInFirstMeasUsec;
    // Where the schedule plays more or fewer points than the measurement's length counts (region A
    // not starting at point 0; keyhole with all measurements partial), the time follows the points
    // played.
    const long lLength = bMiddle ? m_ln3dEMiddle : m_ln3dEPrologue;
    // The difference is signed: if region A starts at index 8, eight points fewer are played than
    // the length counts and the total falls by 8 x dPerPoint.
    dTotal += double(pointsPlayed(pMrProt, i) - lLength) * dPerPoint;
  }
  const double dCountdown = static_cast<double>(getTokTokTokTime());
  if (getPerformTokTokTok() == 0) dTotal += dCountdown * static_cast<double>(R + 1);
  else if (getPerformTokTokTok() == 1) dTotal += dCountdown;
  if (R > 0) {
    // The delay calculation overwrites members that the repetition loop also uses; that loop
    // clears them again at its start. Here the reset only gives the first step a defined previous
    // value.
    m_lDelayAfterCurrentMeas_us = 0;
    for (long i = 0; i < R; ++i) {
      calcRepetitionDelays(pMrProt, R > 64 ? 0 : i);
      // The reduction goes back in because the preparing scans fill that part of the pause. A 2000
      // ms delay with 42500 us of preparing scans counts 42500 + 1957000 = 1999500 us, the rest
      // being lost to rounding.
      dTotal += static_cast<double>(m_lRepetitionDelayTimeReduction_us) +
                static_cast<double>(m_lRepetitionDelayTimeRevised_us);
    }
    dTotal += static_cast<double>(kMeasurementGap_us) * static_cast<double>(R);
  }
  dTotal += static_cast<double>(getNoiseMeasTime());
  m_dTotalMeasureTimeUsec = dTotal;
  if (!isBinarySearch(pSeqLim)) {
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:MeasureTimeInFirstMeasUsec  = %12.1f\n", ptModule,
                    m_dMeasureTimeInFirstMeasUsec);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:MeasureTimeInSecondMeasUsec = %12.1f\n", ptModule,
                    m_dMeasureTimeInSecondMeasUsec);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:NoiseMeasTime               = %12.1f\n", ptModule,
                    static_cast<double>(getNoiseMeasTime()));
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:TokTokTokTime               = %12.1f\n", ptModule, dCountdown);
    // Stops at 64 because the delay table has no entries beyond that.
    for (long i = 0; i < std::min(R, 64L); ++i)
      SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:RepetitionDelay[%ld]         = %12.1f\n", ptModule, i,
                      static_cast<double>(pMrProt->repetitionDelayTime()[i]) * 1000.0);
    SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:m_dTotalMeasureTimeUsec = %12.1f\n\n", ptModule, dTotal);
  }
  return dTotal;
}

double SeqLoopAdvMRA::getMeasurementTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim, MeasCounter lMeas) {
  // A time the sequence stored with setdMeasureTimeUsec stands, as in the framework.
  if (!m_bMekanoActive || m_adMeasureTimeOverride_us[lMeas.isFirst() ? 0 : 1] >= 0.0)
    return SeqLoop::getMeasurementTimeUsec(pMrProt, pSeqLim, lMeas);
  // A full (prologue or epilogue) measurement for the first, a partial (middle) one for the
  // second: its scans and its trigger halt, as calcMeasurementTimeUsec counts them.
  calcMeasurementTimeUsec(pMrProt, pSeqLim);
  // The result covers scans and trigger halt alone; preparing scans and repetition delays are not
  // in it.
  return lMeas.isFirst() ? m_dMeasureTimeInFirstMeasUsec + m_dTrigHaltTimeInFirstMeasUsec
                         : m_dMeasureTimeInSecondMeasUsec + m_dTrigHaltTimeInSecondMeasUsec;
}

// Spreads the relevant readouts over a measurement for triggered scans. It needs the kernel
// requests, the measurement time and the halts, so those calculations must run first.
void SeqLoopAdvMRA::calcNoOfRelevantADCs(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (!m_bMekanoActive) {
    SeqLoop::calcNoOfRelevantADCs(pMrProt, pSeqLim);
    // Both steps take the base class's value, so full and middle measurements do not differ
    // outside this mode.
    m_lADCCounterStepFull = m_lADCCounterStepPartial = static_cast<int32_t>(getlADCCounterStep());
    return;
  }
  static const char* const ptModule = "SeqLoopAdvMRA::calcNoOfRelevantADCs";
  const uint32_t ulMask = pSeqLim != nullptr ? pSeqLim->getSeqDebugMode().getMask() : 0u;
  if (getlPhysioMethod() == SEQ::METHOD_NONE) {
    m_lNoOfRelevantADCs = 0;
    setlADCCounterStep(0);
    if (!isBinarySearch(pSeqLim)) {
      SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:NumberOfRelevantADCs        = %d\n", ptModule, 0);
      SEQ_TRACE_DEBUG(ulMask, 0x100004u, "%s:ADCCounterStep              = %d\n", ptModule, 0);
    }
    return;
  }
  const long H = m_lTotalPhysioHalts;
  // Without halts the division below has no meaning, and the former counts and steps are kept.
  if (H < 1) return;
  const long L1 = 1;
  const long r1 = std::max(1L, m_lKernelRequestsInFirstMeas / L1);
  const long r2 = std::max(1L, m_lKernelRequestsInSecondMeas / L1);
  const long n = std::max(1L, static_cast<long>(std::min(m_dMeasureTimeInFirstMeasUsec / double(H), double(r1))));
  m_lADCCounterStepFull = static_cast<int32_t>(std::max(1L, r1 / n));
  // Rounds up: 1000 requests with a step of 3 give (3 + 1000 - 1) / 3 = 334 readouts. The partial
  // step is then chosen for about the same number, 700 / 334 = 2, and never falls below 1.
  m_lNoOfRelevantADCs = std::max(1L, (m_lADCCounterStepFull + r1 - 1) / m_lADCCounterStepFull);
  m_lADCCounterStepPartial = static_cast<int32_t>(std::max(1L, r2 / m_lNoOfRelevantADCs));
  setlADCCounterStep(m_lADCCounterStepFull);
}

// Lets the base class do its calculation, then replaces the end fills if one TR holds the whole
// shot. The time left is TR minus kernel and loop time.
bool SeqLoopAdvMRA::calcFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (!SeqLoop::calcFillTimes(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!shotPerTR()) return true;
  const long lMissing = m_lKernelTime_us + m_lLoopTime_us - m_lTR_us;
  if (lMissing > 0) {
    // The shot does not fit into TR: the time missing stands in the first fill slot.
    m_alTRFillInConcat.assign(m_alTRFillInConcat.size(), 0);
    // The shortfall is stored as a negative fill: kernel 4800 us and loop 400 us against TR 5000
    // us put -200 in the first slot.
    if (!m_alTRFillInConcat.empty()) m_alTRFillInConcat[0] = -lMissing;
    m_bFillTimesValid = false;
    return fail(mrfw::loop::kNegativeTRFill);
  }
  // lMissing is 0 or negative here, so the fills are never negative: the same shot with TR 5500 us
  // gets 300 us at the end of each concatenation.
  for (long& lEnd : m_alTRFillEndInConcat) lEnd = -lMissing;
  m_lTRFillEnd = fillEndOfConcat(0);
  return true;
}

// Uses the sum that calcFillTimes checks against TR. Until the loop is prepared and the kernel
// time known, the base class answers.
long SeqLoopAdvMRA::getlMinTRKernel_us() const {
  if (!shotPerTR() || !m_bPrepared || m_lKernelTime_us <= 0) return SeqLoop::getlMinTRKernel_us();
  return mrfw::R10(m_lKernelTime_us + m_lLoopTime_us);
}

long SeqLoopAdvMRA::getlMinTRRunLoop_us() const {
  if (!shotPerTR()) return SeqLoop::getlMinTRRunLoop_us();
  // With one shot per TR the loop time is already part of the kernel limit, so both limits are the
  // same.
  return getlMinTRKernel_us();
}
