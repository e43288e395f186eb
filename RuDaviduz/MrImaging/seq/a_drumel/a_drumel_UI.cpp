// drumel's protocol-card handlers (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel_UI.h"

#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "sequtil/StdImaging.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using LongLink = MrUILinkLimited<long>;
using DoubleLink = MrUILinkLimited<double>;
using SelLink = MrUILinkSelection<unsigned>;

// Compared with the method of the first trigger signal in selectionSolve.
constexpr long kMethodTriggered = 2;
// Upper end of the TR range offered by drumelTRRange, unless the smallest permitted TR is larger
// still.
constexpr double kTRRangeMax_ms = 5000.0;

// The framework's set-value handler of "phys_phas", through which every recalculation sets the
// phases.
LongLink::SetValueHandler gPhysPhasSet = nullptr;
// The solve handler that matrixSolve replaced. It is passed on to the base resolution solver, so
// the framework's own solution stays in use.
LongLink::SolveHandler gMatrixSolve = nullptr;
DoubleLink::GetLimitsHandler gTRLimits = nullptr;

// Derives the phase count from the scan window, delay and TR now in the protocol, using the first
// trigger signal only. Setting it through gPhysPhasSet bypasses the handler slot of "phys_phas",
// which registration leaves empty.
void recalculatePhases(MrUILinkBase* pLink) {
  const MrProt& rProt = pLink->prot();
  long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
  rProt.physiology().getPhysioMode(s1, m1, s2, m2);
  long lPhases = drumelPhasesInScanWindow(rProt.physiology().scanWindow(s1), rProt.physiology().triggerDelay(s1),
                                          rProt.tr()[0]);
  (void)fUICSetWithinLimits(pLink, lPhases, "phys_phas", 2, -1, gPhysPhasSet);
}

// A set-value handler that recalculates the phases after the handler it replaced; one instance
// (and one saved handler) per parameter.
template <class L, int N> struct PhaseRecalc {
  using T = typename L::value_type;
  // Static per combination of type and N, which is why each parameter needs a number of its own.
  // Two parameters of the same type sharing one N would overwrite each other's saved handler.
  static inline typename L::SetValueHandler saved = nullptr;
  static T set(L* pLink, T value, long lIndex) {
    // The replaced handler runs first, so the phases are computed from the protocol with the new
    // value in it. Its result, not the requested value, is returned, as the handler may have
    // adjusted it.
    const T result = saved ? saved(pLink, value, lIndex) : value;
    recalculatePhases(pLink);
    return result;
  }
  static void install(L* pLink) {
    // A parameter that the search did not find is skipped.
    if (pLink != nullptr) saved = pLink->registerSetValueHandler(set);
  }
};

// Solves a selection conflict through the standard solver; in triggered mode TR goes to its
// maximum and the echo time that keeps the previous protocol's share of TR is proposed.
unsigned selectionSolve(SelLink* pLink, intptr_t* pList, const void*, const MrProt* pPrevProt, long lIndex) {
  // The confirmation text is built only when the caller supplied a list to hold it.
  if (pList != nullptr) (void)pLink->formatConfirmationCause(pList, pPrevProt, lIndex);
  const MrProt& rProt = pLink->prot();
  long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
  rProt.physiology().getPhysioMode(s1, m1, s2, m2);
  long lTE = 0;
  const long* plTE = nullptr;
  if (m1 == kMethodTriggered) {
    // The limit is kept in microseconds and the link works in milliseconds: 5000000 becomes 5000.
    double dTRMax_ms = static_cast<double>(pLink->seqLimits().getTR()[0].getMax()) * 0.001;
    (void)fUICSetWithinLimits(pLink, dTRMax_ms, "tr", 1, 0);
    if (pPrevProt != nullptr) {
      // Without a positive divisor there is no echo time to propose.
      const long lDivisor = pPrevProt->physiology().phases() * (pPrevProt->angio().encodings() + 1) *
                            pPrevProt->fastImaging().segments();
      if (lDivisor >= 1) {
        // Spreads the TR change over phases, encodings plus one, and segments. If TR goes from
        // 50000 to 80000 with 10 phases, 1 encoding and 3 segments, the divisor is 60, and an echo
        // time of 5000 becomes 5000 + 30000 / 60 = 5500.
        lTE = pPrevProt->te()[0] + (rProt.tr()[0] - pPrevProt->tr()[0]) / lDivisor;
        plTE = &lTE;
      }
    }
  }
  // plTE stays null outside triggered mode, without a previous protocol or without a positive
  // divisor; no echo time is then proposed.
  return fUICStandardSolveHandler(pLink, pList, pPrevProt, nullptr, nullptr, nullptr, 0, plTE);
}

unsigned segmentsSolve(LongLink* pLink, intptr_t* pList, const void* pMem, const MrProt* pPrevProt, long) {
  // The index received is ignored and 0 is passed instead, as the parameter is not an array.
  return fUICSolveSegmentsConflict(pLink, pList, pMem, pPrevProt, 0, nullptr, nullptr, nullptr);
}

unsigned doubleSolve(DoubleLink* pLink, intptr_t* pList, const void* pMem, const MrProt* pPrevProt, long lIndex) {
  return fUICSolveDoubleParamConflict(pLink, pList, pMem, pPrevProt, lIndex, nullptr, nullptr, nullptr);
}

unsigned longSolve(LongLink* pLink, intptr_t* pList, const void* pMem, const MrProt* pPrevProt, long lIndex) {
  return fUICSolveLongParamConflict(pLink, pList, pMem, pPrevProt, lIndex, nullptr, nullptr, nullptr);
}

unsigned matrixSolve(LongLink* pLink, intptr_t* pList, const void* pMem, const MrProt* pPrevProt, long lIndex) {
  // Uses gMatrixSolve, so it depends on registration having saved the previous handler.
  return fUICSolveBaseResolutionConflict(pLink, pList, pMem, pPrevProt, lIndex, nullptr, nullptr, nullptr,
                                         gMatrixSolve, nullptr);
}

bool restrictedTRLimits(DoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rVerify,
                        long lIndex) {
  // Takes the limits of the saved handler and restricts them by the intervals in ForbiddenTR.
  return fUICGetRestrictedTRLimits(gTRLimits, pLink, rList, rVerify, lIndex, ForbiddenTR);
}

// The result can be null, so each use during registration is preceded by a test.
template <class L> L* find(SeqLim* pSeqLim, const char* pszTag) { return _search<L>(pSeqLim, pszTag); }

} // namespace

long drumelPhasesInScanWindow(long lScanWindow_ms, long lTriggerDelay_us, long lTR_us) {
  // Avoids a division by zero; a TR below 1 us yields no phases.
  if (lTR_us < 1) return 0;
  // Window and delay are brought to milliseconds, then to microseconds. A window of 800 ms with a
  // delay of 10000 us and a TR of 50000 us gives 790 * 1000 / 50000 = 15.8.
  const double dPhases = (static_cast<double>(lScanWindow_ms) - static_cast<double>(lTriggerDelay_us) * 0.001) *
                         1000.0 / static_cast<double>(lTR_us);
  // Only whole phases count, so 15.8 becomes 15. Truncation is toward zero, and a delay longer
  // than the window can give a negative number.
  return static_cast<long>(std::trunc(dPhases));
}

bool drumelTRRange(DoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rVerify, long lIndex) {
  rVerify = 1;
  rList.clear();
  const ParLim<long>& rTR = pLink->seqLimits().getTR()[lIndex];
  const double dMin = static_cast<double>(rTR.getMin()) * 0.001;
  // With a minimum of 6000 ms the maximum becomes 6000 ms as well, and the range shrinks to that
  // single value below.
  const double dMax = dMin > kTRRangeMax_ms ? dMin : kTRRangeMax_ms;
  const double dStep = static_cast<double>(rTR.getInc()) * 0.001;
  // The list has one entry from here on, which is then overwritten in place by either a single
  // value or an equally stepped range.
  rList.assign(1, MrLimit<double>(0.0, 1.0, 1, MrLimit<double>::SINGLE | MrLimit<double>::CLASS_1));
  if (dMax < dMin || dStep <= 0.0) return false;
  // Less than one step of room leaves only the minimum to offer.
  if (dMax - dMin < dStep) {
    rList[0].setSingle(dMin);
    return true;
  }
  // A range that is a whole number of steps keeps its last value despite the rounding of the
  // division.
  const double dSteps = std::trunc((dMax - dMin) / dStep + 1e-9);
  // The number of values is one more than the number of steps: 20 to 5000 ms in steps of 1 ms is
  // 4980 steps and 4981 values. The cap at 2147483646 leaves room for that extra one in a 32-bit
  // integer.
  rList[0].setEqualSteps(dMin, dStep, static_cast<int32_t>(std::min(dSteps, 2147483646.0)) + 1);
  return true;
}

void drumelRegisterUIHandlers(SeqLim* pSeqLim) {
  // Every parameter is searched first.
  auto* pSegments = find<LongLink>(pSeqLim, "segments");
  auto* pGradMode = find<SelLink>(pSeqLim, "grad_mode");
  auto* pRFType = find<SelLink>(pSeqLim, "rf_type");
  auto* pFlowComp = find<SelLink>(pSeqLim, "flow_comp");
  auto* pAEcho = find<SelLink>(pSeqLim, "aecho");
  auto* pBW = find<DoubleLink>(pSeqLim, "bw.0");
  auto* pMatrix = find<LongLink>(pSeqLim, "matrix");
  auto* pReadoutFOV = find<DoubleLink>(pSeqLim, "readout_fov");
  auto* pPhaseFOV = find<DoubleLink>(pSeqLim, "phase_fov");
  auto* pSlThick = find<DoubleLink>(pSeqLim, "sl_thick");
  auto* pPhRes = find<DoubleLink>(pSeqLim, "ph_res");
  auto* pSlRes = find<DoubleLink>(pSeqLim, "sl_res");
  auto* pPCAngioMode = find<SelLink>(pSeqLim, "pcangio_mode");
  auto* pPCAngioVel = find<LongLink>(pSeqLim, "pcangio_vel.0");
  auto* pPCAngioDir = find<SelLink>(pSeqLim, "pcangio_dir.0");
  auto* pSgThick = find<DoubleLink>(pSeqLim, "sg_thick");
  auto* pIps = find<LongLink>(pSeqLim, "ips");
  auto* pFatSat = find<SelLink>(pSeqLim, "fat_sat");
  auto* pDim = find<SelLink>(pSeqLim, "dim");
  auto* pExcitPulse = find<SelLink>(pSeqLim, "excit_pulse");
  auto* pSlOs = find<DoubleLink>(pSeqLim, "sl_os");
  auto* pPhOs = find<DoubleLink>(pSeqLim, "ph_os");
  auto* pSigMode1 = find<SelLink>(pSeqLim, "sig_mode1");
  auto* pTrigDelay1 = find<LongLink>(pSeqLim, "trig_delay1");
  auto* pPhysPhas = find<LongLink>(pSeqLim, "phys_phas");
  auto* pTE = find<DoubleLink>(pSeqLim, "te.0");
  auto* pTR = find<DoubleLink>(pSeqLim, "tr.0");

  // 1. Solve handlers.
  if (pSegments) pSegments->registerSolveHandler(segmentsSolve);
  for (SelLink* p : {pGradMode, pRFType, pFlowComp, pAEcho})
    if (p) p->registerSolveHandler(selectionSolve);
  if (pBW) pBW->registerSolveHandler(doubleSolve);
  if (pMatrix) {
    const LongLink::SolveHandler pPrev = pMatrix->registerSolveHandler(matrixSolve);
    // On a repeated registration the previous handler is matrixSolve itself. Saving it would lose
    // the framework's handler and name matrixSolve as its own predecessor.
    if (pPrev != matrixSolve) gMatrixSolve = pPrev;
  }
  for (DoubleLink* p : {pReadoutFOV, pPhaseFOV, pSlThick, pPhRes, pSlRes})
    if (p) p->registerSolveHandler(doubleSolve);
  if (pPCAngioMode) pPCAngioMode->registerSolveHandler(selectionSolve);
  if (pPCAngioVel) pPCAngioVel->registerSolveHandler(longSolve);
  if (pPCAngioDir) pPCAngioDir->registerSolveHandler(selectionSolve);

  // 2. Set-value handlers that recalculate the phases.
  PhaseRecalc<DoubleLink, 0>::install(pPhaseFOV);
  // The numbers from here on only have to differ from each other; their order has no meaning.
  PhaseRecalc<DoubleLink, 1>::install(pReadoutFOV);
  PhaseRecalc<LongLink, 2>::install(pMatrix);
  PhaseRecalc<DoubleLink, 3>::install(pPhRes);
  PhaseRecalc<DoubleLink, 4>::install(pSlRes);
  PhaseRecalc<DoubleLink, 5>::install(pSlThick);
  PhaseRecalc<DoubleLink, 6>::install(pSgThick);
  PhaseRecalc<LongLink, 7>::install(pIps);
  PhaseRecalc<DoubleLink, 8>::install(pBW);
  PhaseRecalc<SelLink, 9>::install(pFatSat);
  PhaseRecalc<SelLink, 10>::install(pDim);
  PhaseRecalc<SelLink, 11>::install(pGradMode);
  PhaseRecalc<SelLink, 12>::install(pRFType);
  PhaseRecalc<SelLink, 13>::install(pExcitPulse);
  PhaseRecalc<SelLink, 14>::install(pFlowComp);
  PhaseRecalc<DoubleLink, 15>::install(pSlOs);
  PhaseRecalc<DoubleLink, 16>::install(pPhOs);
  PhaseRecalc<SelLink, 17>::install(pSigMode1);
  PhaseRecalc<LongLink, 18>::install(pSegments);
  PhaseRecalc<LongLink, 19>::install(pTrigDelay1);
  PhaseRecalc<SelLink, 20>::install(pPCAngioMode);
  PhaseRecalc<LongLink, 21>::install(pPCAngioVel);
  PhaseRecalc<SelLink, 22>::install(pPCAngioDir);

  // 3. "phys_phas" keeps no set-value handler; the framework's one sets the recalculated phases.
  if (pPhysPhas) {
    const LongLink::SetValueHandler pPrev = pPhysPhas->registerSetValueHandler(nullptr);
    // A repeated registration finds the slot already empty and gets null back; the handler saved
    // the first time is then kept.
    if (pPrev != nullptr) gPhysPhasSet = pPrev;
  }

  // 4. TR limits without the forbidden intervals.
  if (pTR) {
    const DoubleLink::GetLimitsHandler pPrev = pTR->registerGetLimitsHandler(restrictedTRLimits);
    // After a complete registration the slot holds drumelTRRange, so a second one must not save
    // that, nor restrictedTRLimits, as the framework's handler.
    if (pPrev != restrictedTRLimits && pPrev != drumelTRRange) gTRLimits = pPrev;
  }

  // 5.
  fStdImagingInitPost(pSeqLim, nullptr, nullptr, nullptr);

  // 6. TE and TR recalculate the phases too.
  PhaseRecalc<DoubleLink, 23>::install(pTE);
  // Installed after fStdImagingInitPost, so the handler saved here is the one in place once that
  // call is done. TR needs the recalculation because the phase count is divided by it.
  PhaseRecalc<DoubleLink, 24>::install(pTR);

  // 7. The TR range is the final TR limits handler.
  if (pTR) (void)pTR->registerGetLimitsHandler(drumelTRRange);
}
#endif
