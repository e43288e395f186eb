// kesp: kernel timing with the asymmetric-echo fallback, TE minimum, quick-saturation periods and
// the quick fat saturation of move-during-scan imaging.
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "config/MeasNucleus.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "seqif/Sequence.h"
#endif

#include <algorithm>
#include <cmath>

namespace {

constexpr long kMDSModeMoveDuringScan = 4;

// ceil(x / y) for positive operands.
long ceilDiv(long x, long y) { return (x + y - 1) / y; }

bool calculateKernelTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  return KESPKernel.calculateTiming(pMrProt, pSeqLim, pSeqExpo);
}

} // namespace

// Traces are muted because a failed first attempt is a normal step here. They are switched on
// again at the single exit, so an early return added in between would leave the kernel silent. The
// asymmetry of the last attempt stays set in the kernel.
NLS_STATUS fCalculateKESPTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  const bool bAsymmetricAllowed = pMrProt->kSpace().asymmetricEcho();
  KESPKernel.setbSuppressTraces(true);

  NLS_STATUS lStatus = SEQU_NORMAL;
  // A binary search only asks whether a protocol is possible, so it goes straight to the
  // asymmetric form that is the fallback anyway and saves the symmetric attempt.
  if (bAsymmetricAllowed && pSeqLim->isContextPrepForBinarySearch()) {
    fSetAsymmetry(pMrProt, eEchoModeAsymmetric);
    if (!calculateKernelTiming(pMrProt, pSeqLim, pSeqExpo)) lStatus = KESPKernel.getNLSStatus();
  } else {
    fSetAsymmetry(pMrProt, eEchoModeSymmetric);
    if (!calculateKernelTiming(pMrProt, pSeqLim, pSeqExpo)) {
      lStatus = KESPKernel.getNLSStatus();
      // The protocol's TE is too short for symmetric echoes: try asymmetric ones.
      if (lStatus == SEQU_NEGATIVE_TEFILL && bAsymmetricAllowed) {
        fSetAsymmetry(pMrProt, eEchoModeAsymmetric);
        lStatus = calculateKernelTiming(pMrProt, pSeqLim, pSeqExpo) ? SEQU_NORMAL
                                                                      : KESPKernel.getNLSStatus();
      }
    }
  }
  KESPKernel.setbSuppressTraces(false);
  return lStatus;
}

// The steps build on each other: the reordering supplies centre and extents, the pulse must be
// known to the kernel, the parameters follow, and the timing comes last. alTEMin and alTEFill need
// room for one entry per contrast.
NLS_STATUS fCalculateTEMin(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                           Sequence* pSequence, long* alTEMin, long* alTEFill) {
  NLS_STATUS lStatus =
      fCalculateReordering(pMrProt, pSeqLim, &Reorder, &lLinesToMeasureMax, &lLinesToMeasure,
                           &lKSpaceCenterLine, &lPartitionsToMeasureMax, &lPartitionsToMeasure,
                           &lKSpaceCenterPartition);
  if (lStatus != SEQU_NORMAL) return lStatus;

  {
#ifndef SEQ_REALTIME
    AutoPrepContext context(pSequence, pMrProt);
#endif
    lStatus = fSelectAndPrepRFPulse(pMrProt, pSeqLim, pSeqExpo, &pSRF);
    if (lStatus != SEQU_NORMAL) return lStatus;
    if (!KESPKernel.setRFPulseForExcitation(pSRF)) return KESPKernel.getNLSStatus();
    fSetKernelParameter(pMrProt, pSeqLim, lLinesToMeasureMax, lKSpaceCenterLine,
                        lPartitionsToMeasureMax, lKSpaceCenterPartition);
    lStatus = fCalculateKESPTiming(pMrProt, pSeqLim, pSeqExpo);
  }

  // The bound keeps the copy within the kernel's arrays. The copy also runs when the timing
  // failed, so the caller gets the kernel's TE values together with the error status.
  const long lContrasts = std::min(pMrProt->contrasts(), SBBKESPKernel::kMaxContrasts);
  for (long i = 0; i < lContrasts; ++i) {
    alTEMin[i] = KESPKernel.getalTEMin()[i];
    alTEFill[i] = KESPKernel.getalTEFill()[i];
  }
  return lStatus;
}

// Example with a TR of 500000 us, a limit of 150000 us, 20 kernels and a multiple of 1: 4
// saturations are needed, one every 5 kernels. With a multiple of 2 the spacing is rounded up to
// 6, and 20 kernels then still take 4 saturations.
NLS_STATUS fCalculateNoOfQuickSatsPerConcat(MrProt* pMrProt, long lMaxTimeBetweenQuickSats_us,
                                            long lKernelsPerConcat,
                                            long* plNoOfQuickSatsPerConcat,
                                            long* plNoOfKernelsBetweenQuickSats,
                                            bool* pbIgnoreQuickSat, long lKernelMultiple) {
  static const char* const ptModule = "fCalculateNoOfQuickSatsPerConcat";
  // Sequential slices: a kernel call plays one slice and the calls of a slice follow one another,
  // each its own TR, so a period over the slice number would leave whole slices unsaturated: the
  // quick saturation falls on every call (played as a regular one).
  const bool bSequential = pMrProt->kSpace().multiSliceMode() == SEQ::MSM_SEQUENTIAL &&
                           pMrProt->MDS().mode() != kMDSModeMoveDuringScan;
  // Taking the minimum rather than a plain 1 lets a count of 0 through to the check below, where
  // it is reported as an error.
  const long b = bSequential ? std::min(lKernelsPerConcat, 1L) : lKernelsPerConcat;
  if (b < 1) {
    SEQ_TRACE_ERROR("%s: No valid number of kernels per concatenation = %ld.", ptModule, b);
    return SEQU_ERROR;
  }

  long q = 0;
  long r = 0;
  if (pMrProt->MDS().mode() == kMDSModeMoveDuringScan) {
    q = pMrProt->MDS().slices();
    if (q < 1) {
      SEQ_TRACE_ERROR("%s: No valid move-during-scan slice count = %ld.", ptModule, q);
      return SEQU_ERROR;
    }
    // Here the saturation count is fixed by the slice count and only the spacing is derived: 64
    // kernels over 5 slices give 13. The time limit and the kernel multiple play no part.
    r = ceilDiv(b, q);
  } else {
    const long a = lMaxTimeBetweenQuickSats_us;
    const long m = lKernelMultiple;
    if (a < 1 || m < 1) {
      SEQ_TRACE_ERROR("%s: No valid value given for lMaxTimeBetweenQuickSats_us.", ptModule);
      return SEQU_ERROR;
    }
    q = ceilDiv(pMrProt->tr()[0], a); // quick saturations needed within one TR
    r = q >= 1 ? ceilDiv(b, q) : b;
    if (r % m != 0) r = ceilDiv(r, m) * m;
    q = ceilDiv(b, r);
  }

  // For instance, 3 kernels in a TR that needs 4 saturations give a spacing of 1 and a count of 3,
  // which equals the kernel number and sets the flag.
  if (q >= b) {
    *pbIgnoreQuickSat = true; // played before every kernel anyway
    q = b;
  } else {
    *pbIgnoreQuickSat = false;
  }
  *plNoOfQuickSatsPerConcat = q;
  *plNoOfKernelsBetweenQuickSats = r;
  return SEQU_NORMAL;
}

// Half a period of the 3.3 ppm shift: for hydrogen at 1.5 T the shift is about 211 Hz and the
// result about 2372 us. A shift that is zero, negative or not finite returns 0.0 instead of
// dividing by it.
double fatWaterHalfPeriod_us(double dLarmorConst_Hz_T) {
  const double dB0 = SysProperties::getNominalB0();
  const double dShift = 3.3 * 1e-6 * dLarmorConst_Hz_T * dB0;
  if (!std::isfinite(dShift) || !(dShift > 0.0)) return 0.0;
  const double h = 500000.0 / dShift;
  return std::isfinite(h) && h > 0.0 ? h : 0.0;
}

double larmorOfFirstNucleus(const MrProt& rProt) {
  return MeasNucleus(rProt.txSpec().nucleusInfoArray()[0].nucleus()).getLarmorConstHz();
}

double T1_FAT_us() { return SysProperties::getNominalBZero() > 2.8 ? 300000.0 : 270000.0; }

// The angle makes the longitudinal magnetisation cross zero dTime_us after a pulse repeated every
// dPeriod_us in steady state. The second condition keeps the cosine above -1. With a T1 of 270000,
// a period of 100000 and a time of 20000 the angle is about 107 degrees; a time of 50000 is too
// long and yields 180 with false.
bool CT_QSAT_FLIP_ANGLE(double& dFlipAngle_deg, double dPeriod_us, double dT1_us, double dTime_us) {
  if (dT1_us > 0.0) {
    const double E1 = std::exp(-dPeriod_us / dT1_us);
    const double E2 = std::exp(-dTime_us / dT1_us);
    if (E2 > E1 && 2.0 * E2 > E1 + 1.0) {
      dFlipAngle_deg = std::acos((E2 - 1.0) / (E2 - E1)) * 57.29577951308232;
      return true;
    }
  }
  dFlipAngle_deg = 180.0;
  return false;
}

bool CT_QSAT_SHIFT_AND_FLIP_ANGLE(double& dFlipAngle_deg, long& lShift, long lZSeg, long lSlices,
                                  double dTR_us, double dT1_us, double dTimeToCenter_us,
                                  double dKernelTime_us) {
  if (lSlices <= 0) return true;
  const double dPeriod_us = dTR_us / static_cast<double>(lSlices);
  // Largest shift, from the centre segment down, at which a saturation can null fat at the centre.
  for (lShift = lZSeg; lShift >= 0; --lShift) {
    // With a T1 of 270000, a period of 100000, kernels of 5000 and 2000 to the centre, a start at
    // segment 12 fails until the shift is 8, where the time is 42000.
    const double t = static_cast<double>(lShift) * dKernelTime_us + dTimeToCenter_us;
    if (CT_QSAT_FLIP_ANGLE(dFlipAngle_deg, dPeriod_us, dT1_us, t)) return true;
  }
  // Also reached when lZSeg is still -1, since the loop then never runs. The shift is reset
  // because the loop leaves it at -1.
  dFlipAngle_deg = 180.0;
  lShift = 0;
  return true;
}
