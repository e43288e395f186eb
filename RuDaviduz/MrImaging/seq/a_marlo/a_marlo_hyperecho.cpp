// marlo: the hyperecho refocusing train, one refocusing pulse per echo. The train starts with a
// stabilising sequence, rises to nearly 180 degrees before the echo that samples the k-space
// centre, falls back to the protocol's flip angle within 5 to 8 echoes after it and keeps that
// angle to the end; with driven-equilibrium restore a flip-back pulse follows.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/SBBSEBase.h"
#include "limits/SeqLim.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr long kAngleTable = 129; // echoes the angle table covers
constexpr double kHalfPi = 1.570796327;
} // namespace

long fRFPulseCalculation(SeqBuildBlockSEBase* pSBB, MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo,
                         RFPulseScheme eScheme, long lKSpaceCenter, long lEchoes) {
  static const char* const kFn = "fRFPulseCalculation";
  const long K = lKSpaceCenter;
  const long c = K - 1;
  // The centre echo must lie in the angle table and the train must have an echo; nothing is
  // written otherwise.
  if (c < 0 || c >= kAngleTable) {
    SEQ_TRACE_ERROR("%s: ERROR: lKSpaceCenter out of range: %ld\n", kFn, c);
    return 0;
  }
  if (lEchoes < 1) {
    SEQ_TRACE_ERROR("%s: ERROR: number of echoes out of range: %ld\n", kFn, lEchoes);
    return 0;
  }
  const long E = lEchoes;
  const long Ep = std::min(E, kAngleTable);
  const double alpha = pProt->flipAngle();
  const double f = K < 13 ? 0.92 : 0.96;

  // 2. Pulse family of the train.
  const bool bVerse = pSRF_Excite != nullptr && pSRF_Excite->getVerse();
  if (bVerse) {
    if (pLim != nullptr && pLim->mrfw_context() == 0)
      SEQ_TRACE_INFO("%s: INFO: VERSE on Hyperecho, requested factor %f\n", kFn, sSRF82.getMaxVerseGradientFactor());
    sSRF82.setTypeRefocussing();
    sSRF82.setInitialPhase(0.0);
    sSRF82.setFlipAngle(180.0);
    for (long k = 0; k < marlo::kMaxTrainPulses; ++k) {
      sSRFV[k] = sSRF82;
      pSRF_Refoc[k] = &sSRFV[k];
    }
  } else {
    sSRF02.setTypeRefocussing();
    sSRF02.setInitialPhase(0.0);
    sSRF02.setFlipAngle(180.0);
    for (long k = 0; k < marlo::kMaxTrainPulses; ++k) {
      sSRF2[k] = sSRF02;
      pSRF_Refoc[k] = nullptr;
    }
  }

  // 3. Stabilising start.
  double A[kAngleTable + 1] = {};
  const double t = (90.0 - alpha * 0.5) * 0.04;
  A[0] = alpha * 0.5 + t + 90.0;
  const double g = A[0] - alpha;
  for (long i = 1; i < Ep; ++i) A[i] = alpha + g * std::pow(2.0, -double(i) - 0.5);

  // 4. Only the hyperecho scheme has a train.
  if (eScheme != RFPulseScheme_Hyperecho) {
    SEQ_TRACE_ERROR("%s: ERROR: unknown RFPulseScheme selected: %d\n", kFn, int(eScheme));
    return 0;
  }

  // 5. Rise to the centre.
  long n = 0;
  if (c > 4) {
    n = std::min(c - 4, 4L);
    const double D = 180.0 - A[n - 1];
    const double P = double(c - n + 1);
    for (long i = n; i < c; ++i) A[i] = 180.0 - D * std::cos(double(i - n + 1) * kHalfPi / P);
  } else {
    for (long i = 0; i < c; ++i) A[i] = f * 180.0;
  }
  A[c] = f * 180.0;

  // 6. Fall after the centre, in 5 to 8 echoes, ending on alpha.
  long M = 2 * K - n;
  if (M < 0) {
    SEQ_TRACE_ERROR("%s: ERROR: unknown RFPulseScheme lecho4 < 0: %ld\n", kFn, M);
    return 0;
  }
  M = std::clamp(M, K + 5, K + 8);
  const double Q = double(M - K);
  const double D2 = 180.0 - alpha;
  const long lRampEnd = std::min(M, Ep);
  for (long i = K; i < lRampEnd; ++i) A[i] = 180.0 - D2 * std::sin(double(i - K + 1) * kHalfPi / Q);
  for (long i = std::max(lRampEnd, K); i < Ep; ++i) A[i] = alpha;

  // 7. Driven-equilibrium flip-back.
  long lCount = E;
  if (pProt->deft()) {
    if (E < marlo::kMaxTrainPulses) {
      A[E] = A[E - 1] * 0.5 + 90.0;
      lCount = E + 1;
    } else {
      A[marlo::kMaxTrainPulses - 1] = A[marlo::kMaxTrainPulses - 2] * 0.5 + 90.0;
    }
  }
  const long lPulses = std::min(lCount, marlo::kMaxTrainPulses);

  // 8. Centre on the last echo.
  if (c == Ep - 1) A[lPulses - (pProt->deft() ? 2 : 1)] = f * 180.0;

  // 9. Names, angles and phases of the pulses.
  auto pulse = [&](long j) -> sRF_PULSE& { return bVerse ? static_cast<sRF_PULSE&>(sSRFV[j]) : sSRF2[j]; };
  for (long j = 0; j < lPulses; ++j) {
    char acIdent[32];
    std::snprintf(acIdent, sizeof acIdent, "MARLOSRF%3ld", j);
    pulse(j).setIdent(acIdent);
    pulse(j).setFlipAngle(A[j]);
    pulse(j).setInitialPhase(0.0);
  }

  // 10. Late centre: the pulses before the end of the table rise a little.
  if (c >= 110)
    for (long k = 0; k <= 5; ++k) pulse(93 + k).setFlipAngle(pulse(93 + k).getFlipAngle() / std::pow(0.97, double(k)));

  // 11. Table of the pulses handed over (and their thickness for the unit-test hook).
  const double d = pProt->sliceSeries().front().thickness();
  for (long j = 0; j < lPulses; ++j) {
    if (!bVerse) pSRF_Refoc[j] = &sSRF2[j];
#ifndef SEQ_REALTIME
    if (std::fabs(pSRF_Refoc[j]->getThickness() - d) > 0.0001)
      SeqUT.setRFThicknessInfo(pSRF_Refoc[j], pSRF_Refoc[j]->getThickness());
#else
    (void)d;
#endif
  }

  // 12. Hand over to the kernel.
  pSBB->setNumberOfDifferentRefocusingRFPulses(lPulses);
  pSBB->setGetRefocusingRFIndexFunction(getRefocRFIndex_hyperMARLO);
  for (long j = 0; j < lPulses; ++j)
    if (!pSBB->setRFPulseForRefocusing(pSRF_Refoc[j], pProt, pExpo, j)) return 0;
  return 1;
}
