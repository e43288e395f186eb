/*
 * Turns an encoding table into gradient pulses and plays them. The setters supply axis, table ends
 * and moments; prep converts them into ramp and lobe durations held in two pulse objects, and
 * updateAmplitude then changes only the amplitudes, so each table step takes the same time. The
 * calls therefore run in the order prep, optionally resize, then updateAmplitude and run for each
 * step. Failures leave a status in the base block and come back as false.
 */
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBPhaseEncode.h"

#include <cmath>

#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "sequtil/GSL.h"
#include "trace/SeqTrace.h"

namespace {
constexpr NLS_STATUS kPEFailure = 0xE8240015u;
constexpr NLS_STATUS kSeqError = 0xEE14000Du;
constexpr const char* kPrep = "SBBPhaseEncode::prep";
constexpr const char* kUpdate = "SBBPhaseEncode::updateAmplitude";
constexpr const char* kRun = "SBBPhaseEncode::run";
constexpr const char* kCheck = "SBBPhaseEncode::check";
constexpr const char* kDisable = "SBBPhaseEncode::disable";
} // namespace

SBBPhaseEncode::SBBPhaseEncode(SBBList* pSBBList) : SeqBuildBlock(pSBBList) {
  setIdent("SBBPhaseEncode");
  m_sTB.setIdent("phase encoding gradient");
  m_sTB_FC.setIdent("phase encoding gradient flow compensated");
}

SBBPhaseEncode::~SBBPhaseEncode() = default;

// Both lobes get the same limits, from entry 0 of the mode. prep calls this before it computes any
// timing, so limits set on the pulses by hand do not survive a prep.
void SBBPhaseEncode::updateGradientPerformance(SEQ::Gradients eGradMode) {
  m_sTB.setMinRiseTime(getMinRiseTime(eGradMode, 0));
  m_sTB.setMaxMagnitude(getMaxMagnitude(eGradMode, 0));
  m_sTB_FC.setMinRiseTime(getMinRiseTime(eGradMode, 0));
  m_sTB_FC.setMaxMagnitude(getMaxMagnitude(eGradMode, 0));
}

bool SBBPhaseEncode::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  const bool bNormal = pSeqLim->isContextNormal();
  const bool bSearch = pSeqLim->isContextPrepForBinarySearch();

  // 1. Settings the user must have made.
  const char* pszMissing = nullptr;
  // Only the first missing setting is reported. The time to echo matters to the flow-compensated
  // pair alone, so a plain table may leave it at -1.
  if (m_eGradientAxis == Undefined) {
    pszMissing = "%s No valid gradient axis has been defined.";
  } else if (m_bFlowComp && m_lTimeToEcho == -1) {
    pszMissing = "%s Time to echo has not been defined.";
  } else if (!m_bFirstLinParSet) {
    pszMissing = "%s First line or partition has not been defined.";
  } else if (!m_bLastLinParSet) {
    pszMissing = "%s Last line or partition has not been defined.";
  }
  if (pszMissing) {
    setNLSStatus(kPEFailure);
    if (bNormal) SEQ_TRACE_ERROR(pszMissing, kPrep);
    return false;
  }

  // 2.
  m_eDimension = static_cast<int32_t>(pMrProt->kSpace().dimension());
  updateGradientPerformance(static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode()));

  // 3. Step moment of the axis.
  if (m_eGradientAxis == Phase) {
    m_dDeltaMoment = fGSLGetPEDeltaMoment(pMrProt);
  } else if (m_eGradientAxis == Partition) {
    m_dDeltaMoment = fGSLGet3DDeltaMoment(pMrProt);
  } else {
    setNLSStatus(kSeqError, kPrep, "No valid gradient axis defined.", 1);
    return false;
  }
  // From here on the direction is carried by the sign of the step, which is why the timing call
  // below gets DIR_ASCENDING in both cases.
  if (m_eTableDirection == SEQ::DIR_DESCENDING) m_dDeltaMoment = -m_dDeltaMoment;

  // 4. Table ends used for the timing.
  const double dOffset = m_dOffsetMoment * m_dFactorForOffsetMoment;
  // The moment is linear in the index, so its extremes lie at the two ends. Both factors affect
  // the timing only; updateAmplitude uses the unscaled step and offset. With first -64, last 63,
  // step 2, factors of 1 and no offset the ends are -128 and 126, and the flow-compensated branch
  // sizes its lobes for 128.
  const double Mf = dOffset + m_lFirstLinParToMeasure * m_dFactorForPixelSize * m_dDeltaMoment;
  const double Ml = dOffset + m_lLastLinParToMeasure * m_dFactorForPixelSize * m_dDeltaMoment;

  if (!m_bFlowComp) {
    // 5. One lobe, shortest timing for the larger table end.
    long lRamp = 0;
    long lDuration = 0;
    const NLS_STATUS lStatus = fGSLGetShortestTabTiming(
        m_dFactorForPixelSize * m_dDeltaMoment, SEQ::DIR_ASCENDING, dOffset,
        m_lFirstLinParToMeasure, m_lLastLinParToMeasure, m_sTB.getMaxMagnitude(),
        m_sTB.getMinRiseTime(), &lRamp, &lDuration);
    setNLSStatus(lStatus);
    if (mrfw::isFailure(lStatus)) {
      if (bNormal) {
        setNLSStatus(lStatus, kPrep, "Calculate of non-flow compensated encoding table failed", 1);
      }
      return false;
    }
    m_lRampDuration = static_cast<int32_t>(lRamp);
    // The second lobe is emptied so that it adds nothing to the block duration and keeps no timing
    // from an earlier flow-compensated prep.
    if (!m_sTB.prepAmplitude(lRamp, lDuration, lRamp, m_sTB.getMaxMagnitude()) ||
        !m_sTB_FC.prepAmplitude(0, 0, 0, 0.0)) {
      setNLSStatus(kSeqError, kPrep, "Preparation of phase encoding gradient failed.\n", bNormal);
      return false;
    }
  } else {
    // 6. Bipolar pair, first-moment free at m_lTimeToEcho after its end.
    const double R = static_cast<double>(RoundUpGRT(static_cast<long>(std::ceil(
        std::max(m_sTB_FC.getMinRiseTime() * m_sTB_FC.getMaxMagnitude(),
                 m_sTB.getMinRiseTime() * m_sTB.getMaxMagnitude())))));
    m_lRampDuration = static_cast<int32_t>(R);
    const double A = minimum(m_sTB.getMaxMagnitude(), m_sTB_FC.getMaxMagnitude());
    if (std::fabs(A) < m_dMomentTolerance) {
      setNLSStatus(kPEFailure, kPrep, "Invalid maximum gradient amplitude encountered", !bSearch);
      return false;
    }
    const double M = std::max(std::fabs(Mf), std::fabs(Ml));
    const double H = -M / A;
    const double T = m_lTimeToEcho;
    // Both lobes are taken at full amplitude A with opposite signs, so their durations differ by M
    // / A. The condition of zero first moment at the echo then is a quadratic in t1 with the
    // discriminant Q. With positive A, H is at most zero and Q cannot be negative unless T is.
    const double Q = 2 * H * H + R * R - (4 * T + 2 * R) * H;
    if (Q < 0) {
      setNLSStatus(kPEFailure, kPrep, "Invalid arguennt for sqrt encountered", !bSearch);
      return false;
    }
    const double t1 = 0.5 * std::sqrt(Q) - 0.5 * R;
    const double L = t1 - T - 0.5 * R;
    const double K = 0.5 * std::sqrt(8 * t1 * t1 + 4 * T * T + 8 * R * t1 + 4 * R * T + R * R);
    // L - K and L + K are the two roots for t2, and the smaller positive one is taken. For M / A =
    // 100, T = 1000 and R = 100, Q is 450000, t1 about 285.4 and t2 about 385.4, which become 290
    // and 390 on the raster.
    const double t2 = L > K ? L - K : L + K;
    const double D1 = static_cast<double>(RoundUpGRT(t1));
    const double D2 = static_cast<double>(RoundUpGRT(t2));
    double dRamp = R;
    // A duration counts ramp-up plus flat top, so it cannot be shorter than the ramp. The
    // exception is a table whose ends are both zero: it yields two zero durations and is prepared
    // as two empty lobes.
    if (D1 < R || D2 < R) {
      if (std::fabs(D1) < m_dMomentTolerance && std::fabs(D2) < m_dMomentTolerance) {
        dRamp = 0.0;
        m_lRampDuration = 0;
      } else {
        setNLSStatus(kSeqError, kPrep, "Pulse duration shorter than ramp time.\n", bNormal);
        return false;
      }
    }
    const long lR = static_cast<long>(dRamp);
    // Only the timing is settled here; the amplitudes stay zero until updateAmplitude sets them.
    if (!m_sTB.prepAmplitude(lR, static_cast<long>(D1), lR, 0.0) ||
        !m_sTB_FC.prepAmplitude(lR, static_cast<long>(D2), lR, 0.0)) {
      setNLSStatus(kSeqError, kPrep, "Preparation of phase encoding gradient failed.\n", bNormal);
      return false;
    }
  }

  // 7.
  setDurationPerRequest(m_sTB.getTotalTime() + m_sTB_FC.getTotalTime());
  setPrepared();
  return true;
}

// Hands the pulse's own status on to the block, so the caller sees the cause. The message must
// contain one %s, which is filled with kCheck whichever method asked.
bool SBBPhaseEncode::checkGradient(sGRAD_PULSE_PE& rGrad, const char* pszMessage,
                                   SeqLim* pSeqLim) {
  if (rGrad.check()) return true;
  setNLSStatus(rGrad.getNLSStatus());
  if (pSeqLim->isContextNormal()) SEQ_TRACE_ERROR(pszMessage, kCheck);
  return false;
}

bool SBBPhaseEncode::updateAmplitude(SeqLim* pSeqLim, long lIndex) {
  if (m_eDimension == 2 && m_eGradientAxis == Partition && lIndex != 0) {
    setNLSStatus(kPEFailure, kUpdate, "Partition index must be 0 for 2D imaging.", 1);
    return false;
  }
  // The timing was computed for the table ends, so an index beyond them could need more amplitude
  // than the lobes allow.
  if (lIndex < m_lFirstLinParToMeasure || lIndex > m_lLastLinParToMeasure) {
    setNLSStatus(kPEFailure, kUpdate, "Line / partition index out of range.", 1);
    return false;
  }
  // With phase encoding switched off, every index gets the offset moment alone. Otherwise index -3
  // with step 2 and offset 1 gives -5.
  const double M = SysProperties::isPhaseEncodingEnabled()
                       ? lIndex * m_dDeltaMoment + m_dOffsetMoment
                       : m_dOffsetMoment;

  // Both amplitudes are cleared explicitly because the pulses still hold those of the previous
  // index. The negated comparison also sends a NaN moment down this path.
  if (!(std::fabs(M) > m_dMomentTolerance)) {
    m_sTB.setAmplitude(0.0);
    if (!checkGradient(m_sTB, "%s m_sTB.check failed.", pSeqLim)) return false;
    m_sTB_FC.setAmplitude(0.0);
    return checkGradient(m_sTB_FC, "%s m_sTB_FC.check failed.", pSeqLim);
  }
  if (!m_bFlowComp) {
    m_sTB.prepMomentumTOT(M);
    return checkGradient(m_sTB, "%s m_sTB.check failed.", pSeqLim);
  }

  const double D1 = static_cast<double>(m_sTB.getDuration());
  const double D2 = static_cast<double>(m_sTB_FC.getDuration());
  const double R = m_lRampDuration;
  const double T = m_lTimeToEcho;
  // The amplitudes follow from two conditions: the lobe moments add up to M, and their first
  // moment vanishes at the echo, T after the end of the pair. A lobe of zero duration makes its
  // divisor zero.
  const double dDiv1 = -6 * D1 * R - 3 * D2 * D1 - 3 * D1 * D1;
  const double dDiv2 = 6 * D2 * R + 3 * D2 * D2 + 3 * D2 * D1;
  if (!(std::fabs(dDiv1) > m_dMomentTolerance) || !(std::fabs(dDiv2) > m_dMomentTolerance)) {
    setNLSStatus(kPEFailure, kUpdate, "Invalid divisor.", 1);
    return false;
  }
  // For D1 = D2 = 400, R = 100 and T = 1000 the amplitudes are -0.00625 M and 0.00875 M, hence
  // moments of -2.5 M and 3.5 M. The lobe centres lie 1750 and 1250 before the echo, so the
  // products -4375 M and 4375 M cancel.
  m_sTB.setAmplitude((3 * (D2 + R) + 6 * T) * M / dDiv1);
  if (!checkGradient(m_sTB, "%s m_sTB.check failed.", pSeqLim)) return false;
  m_sTB_FC.setAmplitude((3 * D1 + 6 * (D2 + T) + 9 * R) * M / dDiv2);
  return checkGradient(m_sTB_FC, "%s m_sTB_FC.check failed.", pSeqLim);
}

bool SBBPhaseEncode::run(MrProt*, SeqLim* pSeqLim, SeqExpo*, sSLICE_POS*) {
  if (!isPrepared()) {
    setNLSStatus(kPEFailure, kRun, nullptr, 1);
    return false;
  }
  if (m_lStartTime == -1) {
    setNLSStatus(kPEFailure);
    if (pSeqLim->isContextNormal()) SEQ_TRACE_ERROR("%s No valid start time has been defined.", kRun);
    return false;
  }
  // The second lobe starts right where the first has ramped down; the equations in prep and
  // updateAmplitude assume this without a gap.
  const long lSecond = m_lStartTime + m_sTB.getTotalTime();
  if (m_eGradientAxis == Phase) {
    fRTEI(m_lStartTime, nullptr, nullptr, nullptr, &m_sTB, nullptr, nullptr, nullptr);
    if (m_bFlowComp) fRTEI(lSecond, nullptr, nullptr, nullptr, &m_sTB_FC, nullptr, nullptr, nullptr);
  } else if (m_eGradientAxis == Partition) {
    fRTEI(m_lStartTime, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sTB, nullptr);
    if (m_bFlowComp) fRTEI(lSecond, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sTB_FC, nullptr);
  } else {
    setNLSStatus(kSeqError, kRun, "No valid gradient axis defined.", 1);
    return false;
  }
  return true;
}

bool SBBPhaseEncode::check(SeqLim* pSeqLim) {
  if (!checkGradient(m_sTB, "%s m_sTB.check failed.", pSeqLim)) return false;
  if (m_bFlowComp && !checkGradient(m_sTB_FC, "%s m_sTB_FC.check failed.", pSeqLim)) return false;
  return true;
}

// Empties both lobes but leaves the block duration and the prepared state alone. A new prep is
// needed to get the table timing back.
bool SBBPhaseEncode::disable() {
  if (!m_sTB.prepAmplitude(0, 0, 0, 0.0)) {
    setNLSStatus(m_sTB.getNLSStatus(), kDisable, "Disabling gradient m_sTB failed", 1);
    return false;
  }
  if (!m_sTB_FC.prepAmplitude(0, 0, 0, 0.0)) {
    setNLSStatus(m_sTB_FC.getNLSStatus(), kDisable, "Disabling gradient m_sTB_FC failed", 1);
    return false;
  }
  return true;
}

// Only ever lengthens the single lobe; a shorter request succeeds without effect. The
// flow-compensated pair is left as it is, because its durations are tied to the echo time. No
// amplitude is recomputed here, so updateAmplitude has to follow.
bool SBBPhaseEncode::resize(long lDuration) {
  if (m_bFlowComp) return true;
  const long lRounded = RoundUpGRT(lDuration);
  if (m_sTB.getDuration() < lRounded) {
    m_sTB.setDuration(lRounded);
    setDurationPerRequest(m_sTB.getTotalTime() + m_sTB_FC.getTotalTime());
  }
  return true;
}
