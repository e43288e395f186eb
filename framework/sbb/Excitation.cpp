/*
 * Builds a slice-selective excitation: one gradient whose flat top carries a single RF pulse or an
 * evenly spaced train, framed by two frequency/phase events. The caller hands over a prepared
 * pulse, prep derives the timing, moments and energy from it, and run plays the result in its own
 * event block or in the caller's. The base class plays one pulse; the binomial class replaces it
 * with weighted sub-pulses by overriding pulsesToPlay, prepPulses, pulse and pulseSpacing. Those
 * hooks share m_lPulses, so prep sets it before it calls the others.
 */
#include "sbb/Excitation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Raster.h"
#include "config/MeasNucleus.h"
#include "config/System.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/sSLICE_POS.h"
#include "sequtil/SU.h"

namespace {
constexpr NLS_STATUS kPulseInvalid = 0xE8250010u;
constexpr NLS_STATUS kNoFlowComp = 0xEE140009u;
constexpr NLS_STATUS kInvalidNumber = 0xE8250006u;
constexpr const char* kPrep = "SeqBuildBlockExcitation::prep";
} // namespace

// ------------------------------------------------------------------------------------------------
// SeqBuildBlockExcitation

SeqBuildBlockExcitation::SeqBuildBlockExcitation(SBBList* pSBBList) : SeqBuildBlock(pSBBList) {
  m_sGSS.setIdent("ExcitationGSS");
  m_sGSS.setAxis(SEQ::AXIS_SLICE);
}

SeqBuildBlockExcitation::~SeqBuildBlockExcitation() = default;

void SeqBuildBlockExcitation::setLastRampDownOutsideSBB(bool bValue) {
  SeqBuildBlock::setLastRampDownOutsideSBB(bValue);
  if (bValue != m_bLastRampDownOutside) changed();
  m_bLastRampDownOutside = bValue;
}

// Only the pointer is kept, so the pulse must outlive its use here. Passing the same pointer again
// does not call changed(), even if the pulse itself was altered meanwhile.
bool SeqBuildBlockExcitation::setExcitationRFPulse(sRF_PULSE* pRF, MrProt*, SeqExpo*, bool) {
  if (pRF == nullptr) {
    setNLSStatus(kPulseInvalid);
    return false;
  }
  if (pRF != m_pRF) changed();
  m_pRF = pRF;
  return true;
}

// The angles are not copied: prep reads them through this pointer later, so the caller's array
// must stay alive.
bool SeqBuildBlockExcitation::setFlipAngleArray(double* pdAngles, unsigned int uCount) {
  if (pdAngles == nullptr || uCount == 0) {
    setNLSStatus(kInvalidNumber);
    return false;
  }
  m_pdFlipAngles = pdAngles;
  m_uFlipAngles = uCount;
  // An index that no longer fits falls back to the first entry, e.g. index 5 with a new array of 3
  // becomes 0.
  if (m_lRunIndex >= static_cast<long>(uCount)) m_lRunIndex = 0;
  changed();
  return true;
}

// Without a flip-angle array there is no upper limit, and any index from 0 up is accepted.
bool SeqBuildBlockExcitation::setRunIndex(long lIndex) {
  if (lIndex < 0 || (m_pdFlipAngles != nullptr && lIndex >= static_cast<long>(m_uFlipAngles))) {
    setNLSStatus(kInvalidNumber);
    return false;
  }
  m_lRunIndex = lIndex;
  return true;
}

// The offset is added at play time in playRequest and has no part in the timing, so changed() is
// not needed.
void SeqBuildBlockExcitation::setWEOffsetFrequency(bool bOn, double dHz) {
  m_bWEOffset = bOn;
  m_dWEOffset_Hz = bOn ? dHz : 0.0;
}

// prepPulses gives this value to the internal sinc copies; m_pRF and registered pulses keep their
// own. Zero or less selects 2.0 there.
void SeqBuildBlockExcitation::setBandwidthTimeProduct(double dBWT) {
  if (dBWT != m_dBWT) changed();
  m_dBWT = dBWT;
}

// Also meant for the sinc copies: zero or less makes them take the duration of m_pRF, and the
// thickness below works the same way.
void SeqBuildBlockExcitation::setRFDuration(long lDuration_us) {
  if (lDuration_us != m_lRFDuration) changed();
  m_lRFDuration = lDuration_us;
}

void SeqBuildBlockExcitation::setThickness(double dThickness_mm) {
  if (dThickness_mm != m_dThickness) changed();
  m_dThickness = dThickness_mm;
}

long SeqBuildBlockExcitation::getRequiredLeadTime() const {
  return mrfw::cfg::system().rf.excitationLead_us;
}

long SeqBuildBlockExcitation::pulsesToPlay(MrProt*) const { return 1; }

sRF_PULSE* SeqBuildBlockExcitation::pulse(long) { return m_pRF; }

bool SeqBuildBlockExcitation::prepPulses(MrProt*, SeqExpo*, double) { return true; }

long SeqBuildBlockExcitation::pulseSpacing(MrProt*, long lPulseDuration) const {
  return mrfw::R10(lPulseDuration);
}

bool SeqBuildBlockExcitation::prep(MrProt* pMrProt, SeqLim*, SeqExpo* pSeqExpo) {
  if (m_pRF == nullptr || !m_pRF->isPrepared()) {
    setNLSStatus(kPulseInvalid, kPrep, "no prepared excitation pulse", 1);
    return false;
  }
  const auto eMode = static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode());
  m_sGSS.setMaxMagnitude(getMaxMagnitude(eMode, 0));
  m_sGSS.setMinRiseTime(getMinRiseTime(eMode, 0));

  const double dFlip = m_pdFlipAngles != nullptr ? m_pdFlipAngles[m_lRunIndex]
                                                  : m_pRF->getFlipAngle();
  // Must come before prepPulses and the first pulse(i), because the binomial overrides of both
  // read m_lPulses.
  m_lPulses = pulsesToPlay(pMrProt);
  if (!prepPulses(pMrProt, pSeqExpo, dFlip)) return false;

  // Slice-selection gradient: the largest amplitude any sub-pulse asks for.
  double dGss = 0.0;
  double dEnergy = 0.0;
  for (long i = 0; i < m_lPulses; ++i) {
    sRF_PULSE* pRF = pulse(i);
    if (pRF == nullptr || !pRF->isPrepared()) {
      setNLSStatus(kPulseInvalid, kPrep, "sub-pulse not prepared", 1);
      return false;
    }
    // Magnitudes are compared but the sign is kept, so -12 wins over 10 and stays -12.
    if (std::fabs(pRF->getGSAmplitude()) > std::fabs(dGss)) dGss = pRF->getGSAmplitude();
    dEnergy += pRF->getPulseEnergyWs();
  }
  if (m_dGSPolarity < 0.0) dGss = -std::fabs(dGss);
  sRF_PULSE* pFirst = pulse(0);
  const long T = pFirst->getDuration();
  const double dAsym = pFirst->getAsymmetry();
  // Ramp time is amplitude times rise time per mT/m: 10 mT/m at 10 us per mT/m gives 100 us. The
  // same u serves for both ramps.
  const long u = mrfw::R10(std::fabs(dGss) * m_sGSS.getMinRiseTime());
  m_lSpacing = m_lPulses > 1 ? pulseSpacing(pMrProt, T) : 0;
  // Centre of the whole train from the gradient start. With u = 100, T = 500, asymmetry 0.5 and
  // spacing 1000, three pulses give 100 + 1000 + 250 = 1350, the middle pulse's centre; two give
  // 850, halfway between their centres.
  const long lCentre = u + (m_lPulses - 1) * m_lSpacing / 2 + std::lround(dAsym * T);
  // Delays the RF until its centre falls on the gradient raster. With a 10 us raster a centre at
  // 1353 gives a lead of 7; the outer modulo turns a full raster step into 0 when the centre
  // already fits.
  m_lRFLead = m_bRFCenterOnRaster ? (mrfw::kGradRaster_us - lCentre % mrfw::kGradRaster_us) % mrfw::kGradRaster_us : 0;
  const long F = mrfw::R10(m_lRFLead + (m_lPulses - 1) * m_lSpacing + T);
  // The second argument includes the ramp up but not the ramp down, so the gradient ends at 2u +
  // F, the value of lEnd below.
  if (!m_sGSS.prepAmplitude(u, u + F, u, dGss)) {
    setNLSStatus(m_sGSS.getNLSStatus(), kPrep, "slice-selection gradient", 1);
    return false;
  }

  const long lEnd = 2 * u + F;
  m_lRFCenterTime = lCentre + m_lRFLead;
  // With the last ramp outside, the duration stops at the end of the flat top and the ramp is
  // reported separately, so that a following block can overlap it.
  const long lDuration = m_bLastRampDownOutside ? u + F : lEnd;
  m_lRampTimeOutsideSBB_us = m_bLastRampDownOutside ? u : 0;
  m_lTEContribution = lDuration - m_lRFCenterTime;
  const long lLastRFEnd = u + m_lRFLead + (m_lPulses - 1) * m_lSpacing + pulse(m_lPulses - 1)->getDuration();
  // RF that outlasts the duration: a last pulse ending at 1230 in a block of 1200 gives 30. F is
  // sized with the first pulse's duration, so the last one is checked on its own.
  m_lHoldTime = lLastRFEnd > lDuration ? lLastRFEnd - lDuration : 0;

  // Slice moment from the RF centre to the end of the gradient, and its first moment about the end.
  const double dAfterCentre = static_cast<double>(lEnd - m_lRFCenterTime);
  m_GSData.m_dFirstAmplitude = dGss;
  m_GSData.m_dLastAmplitude = dGss;
  m_GSData.m_lRampTime = u;
  // Area from the RF centre to the end, with the ramp counting half, and the sign reversed. With
  // dGss = 10, u = 100 and 600 us after the centre it is -10 x (600 - 50) = -5500. It runs to lEnd
  // even when the ramp lies outside the block.
  m_GSData.m_dRequiredRefocusingMoment = -dGss * (dAfterCentre - 0.5 * u);
  // Integral of G x (t - end) over the same stretch: the ramp gives -G u^2 / 3 and the flat top -G
  // (A^2 - u^2) / 2, with A the time after the centre. Together that is G (u^2 / 6 - A^2 / 2).
  m_GSData.m_dRefocusingFirstMoment =
      dGss * (u * static_cast<double>(u) / 6.0 - 0.5 * dAfterCentre * dAfterCentre);
  m_GSData.m_lEndTime = lEnd;
  m_GSData.m_lTimeToFirstFlatTop = u;

  setDurationPerRequest(lDuration);
  setEnergyPerRequest(dEnergy);
  setPrepared();
  return true;
}

bool SeqBuildBlockExcitation::getRFPAChargeBalanceData(double* pdMagnitudeIntegralVs,
                                                       long* plRFTime_us, double* pdMaxVoltage_V) {
  if (!isPrepared()) {
    setNLSStatus(kPulseInvalid);
    return false;
  }
  // Integrals and times add up over the train, while the voltage is the largest single peak. The
  // time counts RF only, without the gaps, and null output pointers are skipped.
  double dMagnitude = 0.0;
  long lTime = 0;
  double dMaxVoltage = 0.0;
  for (long i = 0; i < m_lPulses; ++i) {
    sRF_PULSE* pRF = pulse(i);
    if (pRF == nullptr) continue;
    dMagnitude += pRF->getMagnitudeIntegralVs();
    lTime += pRF->getDuration();
    dMaxVoltage = std::fmax(dMaxVoltage, pRF->getTransmitterVoltage());
  }
  if (pdMagnitudeIntegralVs) *pdMagnitudeIntegralVs = dMagnitude;
  if (plRFTime_us) *plRFTime_us = lTime;
  if (pdMaxVoltage_V) *pdMaxVoltage_V = dMaxVoltage;
  return true;
}

bool SeqBuildBlockExcitation::checkGradients(MrProt*, SeqLim*) {
  if (m_sGSS.check()) return true;
  setNLSStatus(m_sGSS.getNLSStatus());
  return false;
}

bool SeqBuildBlockExcitation::calculateShortestFlowCompGradients(
    MrProt* pMrProt, SeqLim*, sGRAD_PULSE_TRAP* pLobe1, sGRAD_PULSE_TRAP* pLobe2,
    double dMomentOffset, double dFirstMoment, long lAxis, double dFactor) {
  // Needs a successful prep, since the lobes are solved against the moments stored in m_GSData.
  // The form !(dFactor > 0) also rejects NaN.
  if (!isPrepared() || pLobe1 == nullptr || pLobe2 == nullptr || !(dFactor > 0)) {
    setNLSStatus(kInvalidNumber);
    return false;
  }
  const auto eMode = static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode());
  const double dMaxMag = getMaxMagnitude(eMode, 1);
  const double dMinRise = getMinRiseTime(eMode, 1);
  // The lobes start at the end of the slice gradient (t = 0 for the solver).
  const double dMomentAfterCentre = -m_GSData.getdRequiredRefocusingMoment();
  mrfw::Lobe lobe1;
  mrfw::Lobe lobe2;
  // The arguments are totals wanted after the RF centre, so the slice gradient's own share is
  // taken off first. With 5500 left by the slice gradient and an offset of 0, the lobes must
  // supply -5500.
  if (!mrfw::shortestMomentPair(dMomentOffset - dMomentAfterCentre,
                                dFirstMoment - m_GSData.getdRefocusingFirstMoment(), 0.0, dMaxMag,
                                dMinRise, dFactor, lobe1, lobe2)) {
    setNLSStatus(kNoFlowComp);
    return false;
  }
  for (sGRAD_PULSE_TRAP* pLobe : {pLobe1, pLobe2}) {
    pLobe->setAxis(static_cast<SEQ::GradientAxis>(lAxis));
    pLobe->setMaxMagnitude(dMaxMag);
    pLobe->setMinRiseTime(dMinRise);
  }
  // As in prep, the duration passed excludes the ramp down, hence the total minus one ramp.
  pLobe1->set(lobe1.ramp_us, lobe1.total_us - lobe1.ramp_us, lobe1.ramp_us, lobe1.amplitude);
  pLobe2->set(lobe2.ramp_us, lobe2.total_us - lobe2.ramp_us, lobe2.ramp_us, lobe2.amplitude);
  setNLSStatus(mrfw::kInternalSuccess);
  return true;
}

bool SeqBuildBlockExcitation::playRequest(long lStart, sSLICE_POS* pSLC) {
  sRF_PULSE* pFirst = pulse(0);
  // Sub-pulses of a train already got their share of the flip angle in prepPulses, so only a
  // single pulse takes the run index.
  if (m_pdFlipAngles != nullptr && m_lPulses == 1) m_pRF->setRunIndex(m_lRunIndex);
  const double dPhase = m_dRFPhase + m_dAdditionalPhase;
  m_sFPSet.prepSet(*pSLC, *pFirst);
  // A reversed gradient needs the opposite frequency to excite the same slice position.
  if (m_dGSPolarity < 0.0) m_sFPSet.setFrequency(0.0 - m_sFPSet.getdFrequency()); // no negative zero
  m_sFPSet.increasePhase(dPhase);
  // Added after the sign change, so this offset keeps its sign for either polarity: 250 Hz
  // reversed plus 100 gives -150, where the other order would give -350.
  if (m_bWEOffset) m_sFPSet.setFrequency(m_sFPSet.getdFrequency() + m_dWEOffset_Hz);
  m_sFPNeg.prepNeg(*pSLC, *pFirst);
  // Takes back the phase that was added to m_sFPSet, so the two events must use the same dPhase.
  m_sFPNeg.decreasePhase(dPhase);

  const long lFirstRF = m_GSData.getlTimeToFirstFlatTop() + m_lRFLead;
  // This event starts ahead of lStart, so lStart must be at least the lead time; run passes
  // exactly that in its own event block, which puts the event at 0.
  fRTEI(lStart - getRequiredLeadTime(), &m_sFPSet, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr);
  fRTEI(lStart, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sGSS, nullptr);
  for (long i = 0; i < m_lPulses; ++i) {
    fRTEI(lStart + lFirstRF + i * m_lSpacing, nullptr, pulse(i), nullptr, nullptr, nullptr, nullptr,
          nullptr);
  }
  fRTEI(lStart + lFirstRF + (m_lPulses - 1) * m_lSpacing + pulse(m_lPulses - 1)->getDuration(), &m_sFPNeg,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return true;
}

bool SeqBuildBlockExcitation::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS* pSLC) {
  if (!isPrepared() || pSLC == nullptr) {
    setNLSStatus(kPulseInvalid, "SeqBuildBlockExcitation::run", "not prepared", 1);
    return false;
  }
  // Here the caller owns the event block and must open and close it; the start time is relative to
  // that block.
  if (!m_bUseOwnEventBlock) return playRequest(getlStartTimeInEventBlock(), pSLC);

  NLS_STATUS lStatus = fRTEBInit(pSLC->getROT_MATRIX());
  if (mrfw::isFailure(lStatus)) {
    setNLSStatus(lStatus);
    return false;
  }
  const long lLead = getRequiredLeadTime();
  playRequest(lLead, pSLC);
  // An event without content at the gradient's end, so that the block lasts through the ramp down
  // even when the reported duration excludes it.
  fRTEI(lLead + m_GSData.getlEndTime(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr);
  lStatus = fRTEBFinish();
  setNLSStatus(lStatus);
  return !mrfw::isFailure(lStatus);
}

// ------------------------------------------------------------------------------------------------
// SeqBuildBlockBinomialPulses

SeqBuildBlockBinomialPulses::SeqBuildBlockBinomialPulses(SBBList* pSBBList, bool bFlag,
                                                         double dAngle, long lPulses,
                                                         const char* pszIdent)
    : SeqBuildBlockExcitation(pSBBList),
      m_bFlag(bFlag),
      m_dAngle(dAngle),
      m_lBinomialPulses(lPulses < 1 ? 1 : (lPulses > kMaxSubPulses ? kMaxSubPulses : lPulses)) {
  setIdent(pszIdent);
  for (auto& rCopy : m_aCopies) rCopy.setIdent("BinomialSubPulse");
}

SeqBuildBlockBinomialPulses::~SeqBuildBlockBinomialPulses() = default;

// Indices are checked against the count fixed in the constructor. The pulse is not copied, and an
// entry left null falls back to the internal sinc copy of the same index.
bool SeqBuildBlockBinomialPulses::registerBinomialRFPulse(long i, sRF_PULSE* pRF) {
  if (i < 0 || i >= m_lBinomialPulses || pRF == nullptr) return false;
  m_apRegistered[i] = pRF;
  m_bUseRegistered = true; // the train plays these when binomial excitation is on
  changed();
  return true;
}

void SeqBuildBlockBinomialPulses::setUseRegisteredPulses(bool bValue) {
  if (bValue != m_bUseRegistered) changed();
  m_bUseRegistered = bValue;
}

long SeqBuildBlockBinomialPulses::pulsesToPlay(MrProt* pMrProt) const {
  const long lFatSup = pMrProt->preparationPulses().fatSuppression();
  const bool bWaterExcitation =
      lFatSup == SEQ::WATER_EXCITATION || lFatSup == SEQ::WATER_EXCITATION_FAST;
  // The switch overrides the protocol either way; only Switch::Protocol looks at the fat
  // suppression.
  const bool bOn = m_eSwitch == Switch::Protocol ? bWaterExcitation : m_eSwitch == Switch::On;
  return bOn ? m_lBinomialPulses : 1;
}

sRF_PULSE* SeqBuildBlockBinomialPulses::pulse(long i) {
  if (m_lPulses <= 1) return m_pRF;
  if (m_bUseRegistered && m_apRegistered[i] != nullptr) return m_apRegistered[i];
  return &m_aCopies[i];
}

bool SeqBuildBlockBinomialPulses::prepPulses(MrProt* pMrProt, SeqExpo* pSeqExpo,
                                             double dTotalFlip) {
  // A single pulse is played just as the caller prepared it.
  if (m_lPulses <= 1) return true;
  // The sub-pulse spacing follows the fat-water shift at the field.
  if (!(mrfw::cfg::system().b0_T > 0.0)) {
    setNLSStatus(kPulseInvalid, kPrep, "field strength (b0_T) is not positive", 1);
    return false;
  }
  static const double adWeights2[] = {1.0, 1.0};
  static const double adWeights3[] = {1.0, 2.0, 1.0};
  // The tables cover two and three sub-pulses; a larger kMaxSubPulses would need further weights,
  // or the loop would read past the end.
  const double* pdWeights = m_lPulses == 2 ? adWeights2 : adWeights3;
  const double dSum = m_lPulses == 2 ? 2.0 : 4.0;
  for (long i = 0; i < m_lPulses; ++i) {
    // The shares add up to the total: 90 degrees becomes 45 and 45, or 22.5, 45 and 22.5.
    const double dFlip = dTotalFlip * pdWeights[i] / dSum;
    if (m_bUseRegistered && m_apRegistered[i] != nullptr) {
      sRF_PULSE* pRF = m_apRegistered[i];
      pRF->setTypeExcitation();
      // Overwrites the flip angle in the registered object itself, which must then be prepared
      // again for its voltage to match.
      pRF->setFlipAngle(dFlip);
      if (!pRF->prep(pMrProt, pSeqExpo)) {
        setNLSStatus(pRF->getNLSStatus(), kPrep, "registered sub-pulse", 1);
        return false;
      }
      continue;
    }
    sRF_PULSE_SINC& rCopy = m_aCopies[i];
    rCopy.setTypeExcitation();
    rCopy.setDuration(m_lRFDuration > 0 ? m_lRFDuration : m_pRF->getDuration());
    rCopy.setSamples(m_pRF->getSamples());
    rCopy.setBandwidthTimeProduct(m_dBWT > 0 ? m_dBWT : 2.0);
    rCopy.setThickness(m_dThickness > 0 ? m_dThickness : m_pRF->getThickness());
    rCopy.setInitialPhase(m_pRF->getInitialPhase());
    rCopy.setFlipAngle(dFlip);
    if (!rCopy.prepSinc(pMrProt, pSeqExpo)) {
      setNLSStatus(rCopy.getNLSStatus(), kPrep, "binomial sub-pulse", 1);
      return false;
    }
  }
  return true;
}

long SeqBuildBlockBinomialPulses::pulseSpacing(MrProt* pMrProt, long lPulseDuration) const {
  // Fat and water turn by the binomial angle between two sub-pulse centres. The spacing is the
  // nearest raster time: rounding up would turn them past the angle by up to a raster step.
  const double g = MeasNucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus()).getLarmorConstHz();
  // For protons at 3 T this is about 421.5 Hz. An angle of 180 degrees then takes 1186 us, or 1190
  // us on a 10 us raster.
  const double dShift_Hz = 3.3e-6 * std::fabs(g) * mrfw::cfg::system().b0_T;
  long lSpacing = 0;
  if (dShift_Hz > 0)
    lSpacing = std::lround(1e6 * m_dAngle / (360.0 * dShift_Hz) / mrfw::kGradRaster_us) * mrfw::kGradRaster_us;
  // A spacing shorter than the pulse would make neighbours overlap, so the pulse length is the
  // lower limit. It also applies when the shift is 0.
  const long lMin = mrfw::R10(lPulseDuration);
  return lSpacing > lMin ? lSpacing : lMin;
}

// Tests whether the first half of a refocusing gradient that starts right at the end of the slice
// gradient cancels the first moment left since the RF centre. Both parts are taken about the
// refocusing centre, D after that end.
bool SeqBuildBlockExcitation::quickSEFlowCompPossible(SeqLim*, long lRampUp, long lHalfFlatTop, double dAmplitude,
                                                      long lAxis, double dTolerance) const {
  if (lAxis != SEQ::AXIS_SLICE || lRampUp < 0 || lHalfFlatTop < 0 || !std::isfinite(dAmplitude)) return false;
  const double u = double(lRampUp);
  const double h = double(lHalfFlatTop);
  const double D = u + h;
  // First half of the refocusing gradient about its end (the refocusing centre).
  const double dHalf = dAmplitude * (u * u / 3.0 - D * u / 2.0) - dAmplitude * h * h / 2.0;
  // The tail (moment -R) moved from its end to the refocusing centre, D later.
  const double dTail = m_GSData.getdRefocusingFirstMoment() + D * m_GSData.getdRequiredRefocusingMoment();
  // The tolerance is relative to the larger part, and the floor of 1.0 keeps it from shrinking to
  // nothing when both are near zero.
  const double dScale = std::max({1.0, std::fabs(dHalf), std::fabs(dTail)});
  return std::fabs(dTail + dHalf) <= dTolerance * dScale;
}
