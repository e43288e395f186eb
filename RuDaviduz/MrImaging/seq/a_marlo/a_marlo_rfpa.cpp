// marlo: timing of the SPAIR fat saturation (its delay to the kernel so that fat passes its null
// point at the excitation), the fill the RF amplifier's gating duty cycle demands, and the RF
// amplifier's charge-balance check with its energy correction.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"

#include "RuDaviduz/MrImaging/seq/common/GridFit.h"
#include "config/SysProperties.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {
// Up to the next multiple of 10 us, within [0, 3.6e9].
long toRasterUp(double x) { return static_cast<long>(fitValueToIncrement(0.0, 3.6e9, x, 10.0) + 0.1); }

// Inversion time (ms) after which fat passes its null point, for a spacing x (ms) between two
// fat-saturation pulses.
double fatNullTime_ms(double x, double T1, double dOffset) {
  return T1 * (0.693 - std::log(1.0 + std::exp(-(x - 30.0) / T1))) * 0.77 + dOffset;
}
} // namespace

bool calcSPIRTime(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo, long lKernelTime, long& rlTimeBefore,
                  long& rlDwellTime) {
  SeqLoopIIR& rLoop = mySeqLoop;
  // 1. Fat T1 and the offset of fat-saturation mode 1.
  const double T1 = SysProperties::getNominalBZero() >= 2.5 ? 290.0 : 230.0;
  const double dOffset = pProt->preparationPulses().fatSatMode() == 1 ? 25.0 : 0.0;
  // 2. The next full millisecond strictly above the time of one request.
  const long long T0 = ((static_cast<long long>(rlTimeBefore) + lKernelTime) / 1000 + 1) * 1000;
  // 3. Spacing between two fat-saturation pulses (ms).
  const long lSlices = pProt->sliceSeries().size();
  const long lConc = pProt->concatenations();
  if (lSlices < 1 || lConc < 1) {
    SEQ_TRACE_ERROR("%s: ERROR: %ld slices in %ld concatenations\n", "calcSPIRTime", lSlices, lConc);
    return false;
  }
  long long g = 0;
  if (rLoop.getOptfsPrepflag())
    g = toRasterUp(double(T0)) / 1000;
  else
    g = lConc * ((pProt->tr()[0] / 1000) / lSlices);
  // 4. First estimate of the inversion time (whole ms).
  const double dTI = std::trunc(fatNullTime_ms(double(g), T1, dOffset) - 0.5);
  // 5./6. Kept when TR holds it, else iterated with the spacing grown by the inversion time.
  const double X = (dTI * 1000.0 + double(T0) - double(rlTimeBefore)) * double(lSlices) / double(lConc);
  double v = dTI, dAdaptTime = double(g);
  if (double(pProt->tr()[0]) < X) {
    double x = double(g), dPrevious = 1.0, dTIIter = 0.0;
    for (int i = 0; i < 15; ++i) {
      dTIIter = fatNullTime_ms(x, T1, dOffset);
      x = dTIIter + double(g);
      const bool bLast = dTIIter - dPrevious < 0.001;
      dPrevious = dTIIter;
      if (bLast) break;
    }
    v = dTIIter;
    dAdaptTime = x;
  }
  // 7. Flip angle of the loop's fat-saturation pulse.
  if (rLoop.getOptfsPrepflag() && !rLoop.AdaptOptfsPrepFlipAngle(dAdaptTime, pProt, pLim, pExpo)) {
    SEQ_TRACE_ERROR("%s: The adapt angle function for tickle pulse has failed  ", "");
    return false;
  }
  // 8. Jitter when the slices do not divide over the concatenations.
  rLoop.setOptfsJitterFlag(lSlices % lConc != 0);
  // 9. Dwell between the fat saturation and the kernel.
  long long lDwell = static_cast<long long>(v * 1000.0 + 0.5) - rlTimeBefore - rLoop.getOptfsDuration() +
                     rLoop.getOptfsDwellTime();
  if (lDwell < 0) lDwell = 10;
  rlDwellTime = toRasterUp(double(lDwell));
  rLoop.setOptfsDwellTime(rlDwellTime);
  // 10. The fat-saturation module runs before the kernel.
  rlTimeBefore += rLoop.getOptfsDuration();
  return true;
}

long calcRFPADutyCycleFillTime(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo, long lTime) {
  static const char* const kFn = "calcRFPADutyCycleFillTime";
  double dc = SysProperties::getRFPAMaxGatingDutyCycle(pProt, pExpo->getCoilContext());
  if (dc < 0.1) {
    SEQ_TRACE_WARNING("%s: ----WARNING--- RFPAMaxDutyCycle < 0.1: this value seems too low and might severely "
                      "limit sequence timing",
                      kFn);
    dc = 0.1;
  }
  const SeqLoopIIR& rLoop = mySeqLoop;
  const double N = double(MyMARLOKernel.getNumberOfAppliedRefocusingRFPulses());
  const double dRefoc = pSRF_Refoc0 != nullptr ? double(pSRF_Refoc0->getDuration()) : 0.0;
  const double dExcite = pSRF_Excite != nullptr ? double(pSRF_Excite->getDuration()) : 0.0;
  const double dMT = pProt->preparationPulses().MTC() ? double(rLoop.getMSatRFDuration()) : 0.0;
  const long S = pProt->satList().size();
  const double dRS = S > 0 && rLoop.getRSatRFDuration() >= 0 ? double(rLoop.getRSatRFDuration()) : 0.0;
  const double dFS =
      pProt->preparationPulses().fatSuppression() == SEQ::FAT_SUPPRESSION_SPAIR ? double(rLoop.getOptfsRFDuration()) : 0.0;
  const double RF = N * dRefoc + dMT + double(S) * dRS + dFS + dExcite;
  const double dRatio = lTime < 1 ? 0.0 : RF / double(lTime);
  if (dRatio <= dc) return 0;
  const long lFill = toRasterUp(RF / dc - double(lTime));
  if (!pLim->isContextPrepForBinarySearch())
    SEQ_TRACE_INFO("%s: min.TR limited by RFPA dutycycle (min.TR increased by %d us)", kFn, int(lFill));
  return lFill;
}

bool checkChargeBalanceOfRFPA(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo, double* pdEnergy) {
  static const char* const kFn = "checkChargeBalanceOfRFPA";
  const long lConc = pProt->concatenations();
  if (lConc < 1) {
    SEQ_TRACE_ERROR("%s: ERROR: concatenations %ld below 1\n", kFn, lConc);
    return false;
  }
  // 1. Of the kernel.
  const double E0 = MyMARLOKernel.getEnergyPerRequest();
  const long R = MyMARLOKernel.getRequestsPerMeasurement();
  const long D = MyMARLOKernel.getDurationPerRequest();
  // 2. Time between two kernel requests (never negative).
  long long t = 0;
  const long lMode = pProt->kSpace().multiSliceMode();
  if (lMode == SEQ::MSM_SINGLESHOT || lMode == SEQ::MSM_SEQUENTIAL) {
    t = static_cast<long long>(lNeededTR) - D;
    if (pProt->physiology().method(1) == SEQ::METHOD_TRIGGERING)
      t += pProt->physiology().triggerDelay(pProt->physiology().signal(1));
  } else {
    const long long c = (pProt->sliceSeries().size() + lConc - 1) / lConc;
    if (c > 0) t = (static_cast<long long>(lNeededTR) - c * D) / c;
  }
  t = std::clamp(t, 0LL, static_cast<long long>(std::numeric_limits<int32_t>::max()));
  // 3. The check (it may lower the refocusing flip angles).
  const bool bOk = MyMARLOKernel.checkRFPACB(pProt, pLim, pExpo, R, static_cast<long>(t)) != 0;
  if (lDebug_SEQ_fSEQPrep == 42) {
    if (bOk)
      SEQ_TRACE_INFO("%s: MyMARLOKernel.checkRFPACB returned TRUE.\n", kFn);
    else
      SEQ_TRACE_INFO("%s: MyMARLOKernel.checkRFPACB returned FALSE.\n", kFn);
  }
  // 4. Energy correction for lowered flip angles.
  if (pdEnergy != nullptr) {
    const double E1 = MyMARLOKernel.getEnergyPerRequest();
    *pdEnergy += double(pProt->repetitions() + 1) * (E1 - E0) * double(R);
  }
  return bOk;
}
