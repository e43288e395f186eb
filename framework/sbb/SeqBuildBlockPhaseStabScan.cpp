/*
 * Computes and plays one extra readout whose gradient cancels the read moment left by the
 * preceding ones. prep turns the incoming moment, polarity, ramp time and reference ADC into a
 * gradient shape, an ADC start and an echo time, so those inputs must be set before it. run
 * combines these stored results with the start time, RF time, spoil phase and last-scan flags,
 * which may change between runs.
 */
#include "sbb/SeqBuildBlockPhaseStabScan.h"

#include <cmath>

#include "common/Raster.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/sSLICE_POS.h"
#include "sequtil/GSL.h"

namespace {
constexpr NLS_STATUS kNotPrepared = 0xE8250010u;
}

SeqBuildBlockPhaseStabScan::SeqBuildBlockPhaseStabScan(SBBList* pSBBList) : SeqBuildBlock(pSBBList) {
  setIdent("PhaseStabScan");
  m_sRO.setIdent("PhaseStabRO");
  m_sRO.setAxis(SEQ::AXIS_READOUT);
  m_sADC.setIdent("PhaseStabADC");
}

SeqBuildBlockPhaseStabScan::~SeqBuildBlockPhaseStabScan() = default;

bool SeqBuildBlockPhaseStabScan::prep(MrProt* pMrProt, SeqLim*, SeqExpo*) {
  m_bOn = pMrProt->phaseStabilize();
  // Checked before the reference ADC, so a block that is switched off needs none and still counts
  // as prepared.
  if (!m_bOn) {
    m_sRO.prepAmplitude(0, 0, 0, 0.0);
    setDurationPerRequest(0);
    setEnergyPerRequest(0.0);
    m_lRampTimeOutsideSBB_us = 0;
    setPrepared();
    return true;
  }
  if (m_pReferenceADC == nullptr) {
    setNLSStatus(kNotPrepared, "SeqBuildBlockPhaseStabScan::prep", "no reference ADC", 1);
    return false;
  }
  const auto eMode = static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode());
  m_sRO.setMaxMagnitude(getMaxMagnitude(eMode, 0));
  m_sRO.setMinRiseTime(getMinRiseTime(eMode, 0));

  // The reference readout's columns, dwell and header.
  const double dRefRamp = m_sRO.getRampDownTime();
  m_sADC = *m_pReferenceADC;
  m_sADC.setIdent("PhaseStabADC");
  const double dADC = m_sADC.getDuration();
  const long lBaseRes = pMrProt->kSpace().baseResolution();
  const double dSign = m_lPolarity == -1 ? 1.0 : -1.0;
  // The read moment is scaled by columns over base resolution, then spread over the ADC duration:
  // 512 columns at resolution 256 double it.
  const double dAmplitude =
      dSign * fGSLGetROMoment(pMrProt) * m_sADC.getColumns() / (lBaseRes > 0 ? lBaseRes : 1) / dADC;
  const long u = m_lRampUpTime;
  long d = mrfw::R10(std::fabs(dAmplitude) * m_sRO.getMinRiseTime() * m_dFactorForPixelSizeRO);
  if (dRefRamp > d || !m_bROGradientRampDown) d = static_cast<long>(dRefRamp);

  // Echo where the incoming moment is cancelled: M_in + a (u / 2 + t) = 0, t after the flat start.
  double dEcho = u;
  // With u = 100, amplitude -10 and incoming moment 8000, the echo is at 100 + 800 - 50 = 850: the
  // ramp contributes -500 and 750 us of flat top -7500. A zero amplitude leaves it at u.
  if (std::fabs(dAmplitude) > 0) dEcho += -m_dROMomentIn / dAmplitude - 0.5 * u;
  long lADCStart = static_cast<long>(std::floor(dEcho - 0.5 * dADC));
  // Sampling may not begin on the ramp or during the previous ADC's padding. An echo at 350 with a
  // 1000 us ADC would need a start at -150; with u = 100 and no padding it becomes 100, and the
  // echo sits 250 us into the ADC.
  if (lADCStart < u) lADCStart = u;
  if (lADCStart < m_lZeroPaddingAfterLastADC) lADCStart = m_lZeroPaddingAfterLastADC;
  m_lADCStart = lADCStart;
  const long lFlat = mrfw::R10(static_cast<long>(std::ceil(lADCStart + dADC)) - u);
  if (!m_sRO.prepAmplitude(u, u + lFlat, d, dAmplitude)) {
    setNLSStatus(m_sRO.getNLSStatus(), "SeqBuildBlockPhaseStabScan::prep", "readout gradient", 1);
    return false;
  }
  // Where the echo lies within the ADC (header centre column).
  const double dEchoInADC = dEcho - lADCStart;
  const double dColumnTime = dADC / m_sADC.getColumns();
  long lCentre = std::lround(dEchoInADC / dColumnTime);
  // The clamp comes before the cast to an unsigned 16-bit field, where a negative column would
  // wrap.
  if (lCentre < 0) lCentre = 0;
  if (lCentre > m_sADC.getColumns()) lCentre = m_sADC.getColumns();
  m_sADC.Mdh().setKSpaceCentreColumn(static_cast<uint16_t>(lCentre));
  // Uses the rounded and clamped column, so the echo time agrees with the header rather than with
  // dEcho.
  m_lTimeToEcho = lADCStart + static_cast<long>(lCentre * dColumnTime);

  const bool bOutside = true;
  setDurationPerRequest(bOutside ? m_sRO.getDuration() : m_sRO.getTotalTime());
  // The ramp-down is reported as time outside the block, so whatever follows has to account for
  // it.
  m_lRampTimeOutsideSBB_us = bOutside ? d : 0;
  setEnergyPerRequest(0.0);
  setPrepared();
  return true;
}

bool SeqBuildBlockPhaseStabScan::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS* pSLC) {
  if (!isPrepared()) {
    setNLSStatus(kNotPrepared);
    return false;
  }
  if (!m_bOn) return true;
  MdhProxy& rMdh = m_sADC.Mdh();
  MrBitField<64> mask = rMdh.getEvalInfoMask();
  mask.addFlags(MDH_PHASESTABSCAN);
  // The header persists between runs, so both last-scan flags are written each time from their
  // current values.
  mask.setFlags(MDH_LASTSCANINCONCAT, m_bLastScanInConcat);
  mask.setFlags(MDH_LASTSCANINMEAS, m_bLastScanInMeas);
  rMdh.setEvalInfoMask(mask);
  rMdh.setTimeAfterRFCentre(static_cast<uint32_t>(m_lTimeFromRF + m_lTimeToEcho));
  if (pSLC != nullptr) {
    m_sFPSet.prepSet(*pSLC, m_sADC, m_sRO, 0, 0);
    m_sFPNeg.prepNeg(*pSLC, m_sADC, m_sRO, 0, 0);
  }
  // The spoil phase is added at the ADC start and taken off again after it, following the
  // slice-dependent preparation.
  m_sFPSet.increasePhase(m_dRFSpoilPhase);
  m_sFPNeg.decreasePhase(m_dRFSpoilPhase);
  const long lADC = m_lStartTime + m_lADCStart;
  fRTEI(m_lStartTime, nullptr, nullptr, nullptr, nullptr, &m_sRO, nullptr, nullptr);
  fRTEI(lADC, &m_sFPSet, nullptr, &m_sADC, nullptr, nullptr, nullptr, nullptr);
  // The closing phase event waits for the rounded ADC duration: block start 5000, ADC offset 350
  // and duration 1000 put it at 6350.
  fRTEI(lADC + m_sADC.getRoundedDuration(1), &m_sFPNeg, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr);
  return true;
}
