/*
 * Prepares and plays one readout of an echo train: the ADC, its readout gradient and, for
 * contrasts after the first, a prephaser when the moments call for one. Contrast, asymmetry,
 * polarity and incoming moment must be in place before prep, which works from column counts
 * through amplitude, ramps and moments to the start times, each step using the results before it.
 * The outgoing moment describes the state in which the next readout begins. updateFreqPhase has to
 * precede every run, because run uses up its result.
 */
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBReadOut.h"

#include <cmath>

#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"
#include "sequtil/GSL.h"
#include "trace/SeqTrace.h"

namespace {
constexpr NLS_STATUS kROFailure = 0xE8240015u;
constexpr const char* kPrep = "SeqBuildBlockReadOut::prep";
constexpr const char* kRun = "SeqBuildBlockReadOut::run";
constexpr const char* kCheck = "SeqBuildBlockReadOut::check";
} // namespace

SeqBuildBlockReadOut::SeqBuildBlockReadOut(SBBList* pSBBList) : SeqBuildBlock(pSBBList) {
  setIdent("SBBReadOut");
  m_ADC.setIdent("ADC");
  m_RO.setIdent("PulRO");
  m_RO.setAxis(SEQ::AXIS_READOUT);
  m_ROP.setAxis(SEQ::AXIS_READOUT);
}

SeqBuildBlockReadOut::~SeqBuildBlockReadOut() = default;

// Cuts off after the given number of decimals by taking the floor, so it never rounds up: with 6
// digits 1.2345678 becomes 1.234567, and -1.2345678 becomes -1.234568. Up to 8 digits the factor
// comes from the table, beyond that from repeated multiplication.
double SeqBuildBlockReadOut::round(double dValue, unsigned long ulDigits) {
  static const double adPow[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  double dFactor = 1.0;
  if (ulDigits <= 8) {
    dFactor = adPow[ulDigits];
  } else {
    for (unsigned long i = 0; i < ulDigits; ++i) dFactor *= 10.0;
  }
  return std::floor(dValue * dFactor) / dFactor;
}

// What is left of the block once the ADC has ended. It relies on the duration and the ADC position
// that prep stores, so it means nothing before prep.
long SeqBuildBlockReadOut::getlTimeAfterADC() {
  return getDurationPerRequest() - m_lTimeToADC - static_cast<long>(m_ADC.getDuration());
}

bool SeqBuildBlockReadOut::getROAmplitudeRange(double* pdLow, double* pdHigh) const {
  // The amplitude is known only after prep; until then both outputs are set to zero so that the
  // caller does not read stale values.
  if (!isPrepared()) {
    *pdLow = 0.0;
    *pdHigh = 0.0;
    return false;
  }
  *pdLow = m_RO.getAmplitude() * m_dFactorForUpperPixelSizeRO;
  *pdHigh = m_RO.getAmplitude() * m_dFactorForPixelSizeRO;
  return true;
}

// The two objects move by opposite amounts, so that the one played after the ADC still undoes the
// phase set before it. Call this after updateFreqPhase, which prepares both anew.
void SeqBuildBlockReadOut::increaseADCPhase(double dPhase) {
  m_FreqPhaseSet.increasePhase(dPhase);
  m_FreqPhaseNeg.decreasePhase(dPhase);
}

// The format receives kPrep for its leading %s and lArg for an optional %ld after it. Returning
// false lets prep fail in a single statement.
bool SeqBuildBlockReadOut::fail(const char* pszFormat, long lArg, bool bTrace) {
  setNLSStatus(kROFailure);
  if (bTrace) SEQ_TRACE_ERROR(pszFormat, kPrep, lArg);
  return false;
}

// Unlike fail, this passes on the status of the gradient itself, which tells more about the cause
// than the general failure code.
bool SeqBuildBlockReadOut::failGradient(const sGRAD_PULSE_BASE& rGrad, const char* pszMessage,
                                        bool bTrace) {
  setNLSStatus(rGrad.getNLSStatus());
  if (bTrace) SEQ_TRACE_ERROR(pszMessage, kPrep);
  return false;
}

// The prephaser takes entry 0 of the mode and the readout gradient entry 1, so the two can run
// under different limits.
bool SeqBuildBlockReadOut::updateGradPerf(SEQ::Gradients eGradMode) {
  m_ROP.setMinRiseTime(getMinRiseTime(eGradMode, 0));
  m_ROP.setMaxMagnitude(getMaxMagnitude(eGradMode, 0));
  m_RO.setMinRiseTime(getMinRiseTime(eGradMode, 1));
  m_RO.setMaxMagnitude(getMaxMagnitude(eGradMode, 1));
  return true;
}

// Puts the settings and the derived values back to their defaults. It has to come before the
// owner's settings, as it would wipe them: the contrast, for one, returns to -1, which prep
// refuses.
bool SeqBuildBlockReadOut::init(MrProt*, SeqLim*, SeqExpo*) {
  m_dMomentTolerance = 1e-7;
  m_lStartTime = -1;
  m_lContrast = -1;
  m_lADCColumns = 0;
  m_lColumnsBeforeEcho = 0;
  m_dReadOutAsymBefore = 0.5;
  m_dExactReadOutAsym = 0.5;
  m_dReadOutAsymAfter = 0.5;
  m_dExactReadOutAsymAfter = 0.5;
  m_dColumnTime = 0.0;
  m_dROMomentIn = 0.0;
  m_dROMomentOut = 0.0;
  m_dROMomentToKSpaceCenter = 0.0;
  m_dROMomentAfterKSpaceCenter = 0.0;
  m_dROMomentFlatTop = 0.0;
  m_bUseROP = false;
  m_bRampUpInSBB = true;
  m_bRampDownInSBB = true;
  m_lRampUpTime = 0;
  // A negative request means that prep derives the ramp itself; zero is already a valid request.
  m_lRequestedRampUpTime = -1;
  m_lRampDownTime = 0;
  m_lRequestedRampDownTime = -1;
  m_bSymmetricTiming = false;
  m_lADCShift = 0;
  m_lTimeToEcho = 0;
  m_bEchoOnGRT = false;
  m_lEchoRasterOffset = 0;
  m_eROPolarity = Positive;
  m_dFactorForPixelSizeRO = 1.0;
  m_dFactorForUpperPixelSizeRO = 1.0;
  m_lTimeToADC = 0;
  m_lMinTimeBetweenReadouts = 0;
  m_lADCDistanceFill = 0;
  m_lTimeBetweenADCsPreviousRO = 0;
  m_bFreqPhaseUpdated = false;
  m_lROStartTime = 0;
  m_lROPStartTime = 0;
  return true;
}

bool SeqBuildBlockReadOut::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  const bool bNormal = pSeqLim->isContextNormal();

  // 1. Gradient performance of this protocol's mode.
  if (!updateGradPerf(static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode()))) {
    return fail("%s Gradient performance values have not successfully been updated", 0, true);
  }

  // 2. Pixel-size factors of the calculation limits.
  if (KernelCalculationLimits* pLimits = getPointerToCalculationLimits()) {
    // The first factor lengthens the derived ramps and the prephaser so that they leave room for a
    // larger amplitude; the amplitude played is not scaled. Without calculation limits both
    // factors are 1 and there is no such reserve.
    m_dFactorForPixelSizeRO = pLimits->getFactorForPixelSizeRO(pMrProt);
    m_dFactorForUpperPixelSizeRO = pLimits->getFactorForUpperPixelSizeRO(pMrProt);
  } else {
    m_dFactorForPixelSizeRO = 1.0;
    m_dFactorForUpperPixelSizeRO = 1.0;
  }

  // 3. Settings the owner must have made.
  if (m_lContrast == -1) {
    // The contrast is the index into the dwell time arrays below, so it has to be checked before
    // they are read.
    return fail("%s Invalid contrast, must be larger than or equal zero: %ld", m_lContrast, true);
  }
  // Centring the ADC on the flat top moves the echo, which would take it off the raster again.
  if (m_bSymmetricTiming && m_bEchoOnGRT) {
    return fail("%s Invalid combination of m_bSymmetricTiming and m_bEchoOnGRT", 0, true);
  }

  // 4. Column time and the shortest distance between readouts.
  const double dOS = pSeqLim->getReadoutOSFactor();
  const double dEffDwell_ns = pMrProt->rxSpec().effDwellTime()[m_lContrast];
  // The dwell time is in nanoseconds and the column time in microseconds: 2500 ns with an
  // oversampling factor of 2 gives 5 us per column.
  m_dColumnTime = dOS * dEffDwell_ns * 0.001;
  m_lMinTimeBetweenReadouts = static_cast<int32_t>(std::ceil(
      SysProperties::getMinDurationBetweenReadoutAndReadout(
          pMrProt->rxSpec().realDwellTime()[m_lContrast] * 0.001)));

  // 5. Columns before and after the echo, both even.
  const long lBaseRes = pMrProt->kSpace().baseResolution();
  // The product is cut to an integer and then to an even number: 256 columns with an asymmetry of
  // 0.387 give 99.07, then 99, then 98. Zero is accepted only with ramp sampling, where the echo
  // may coincide with the first sample.
  m_lColumnsBeforeEcho =
      static_cast<int32_t>(2 * (static_cast<int>(lBaseRes * m_dReadOutAsymBefore) / 2));
  if (m_lColumnsBeforeEcho == 0 && !m_bUseRampSampling) {
    return fail("%s Invalid number of readout points prior to echo: %ld", m_lColumnsBeforeEcho,
                true);
  }
  // The fraction is recomputed from the even count, here 98 / 256 = 0.3828, so that the moment and
  // the centre column match the samples really taken and not the requested asymmetry.
  m_dExactReadOutAsym = static_cast<double>(m_lColumnsBeforeEcho) / lBaseRes;
  const int32_t lColumnsAfterEcho =
      static_cast<int32_t>(2 * (static_cast<int>(lBaseRes * m_dReadOutAsymAfter) / 2));
  if (lColumnsAfterEcho == 0) {
    return fail("%s Invalid number of readout points after the echo: %ld", lColumnsAfterEcho, true);
  }
  m_lADCColumns = m_lColumnsBeforeEcho + lColumnsAfterEcho;
  m_dExactReadOutAsymAfter = static_cast<double>(lColumnsAfterEcho) / lBaseRes;

  // 6. The ADC with its k-space centre column.
  m_ADC.Mdh().setKSpaceCentreColumn(
      static_cast<uint16_t>(static_cast<int>(lBaseRes * m_dExactReadOutAsym + 0.5)));
  m_ADC.prep(m_lADCColumns, static_cast<long>(static_cast<int>(dOS * dEffDwell_ns)), false, 0);
  const double dADCDuration = m_ADC.getDuration();

  // 7. Shift that puts the echo on the gradient raster.
  m_lADCShift = 0;
  if (m_bEchoOnGRT) {
    // The shift delays the ADC by the time the echo lacks to the next raster point. If the echo
    // falls 509.6 us after the ADC start, t is 509 and a 10 us raster gives a shift of 1.
    const long t = static_cast<long>(round(m_lColumnsBeforeEcho * m_dColumnTime, 6)) + m_lEchoRasterOffset;
    m_lADCShift = static_cast<int32_t>(RoundUpGRT(t) - t);
  }

  // 8. Readout amplitude from the flat-top moment.
  const double dMoment = fGSLGetROMoment(pMrProt) *
                         (m_dExactReadOutAsym + m_dExactReadOutAsymAfter) *
                         static_cast<double>(m_eROPolarity);
  // The moment covers just the sampled share of k-space and is spread over the ADC duration, so a
  // partial echo keeps the amplitude of the full one. The polarity supplies the sign, hence the
  // fabs in the limit test.
  double dAmplitude = dMoment / dADCDuration;
  if (fabs(dAmplitude) > m_RO.getMaxMagnitude()) {
    setNLSStatus(kROFailure);
    if (bNormal) SEQ_TRACE_ERROR("%s Readout gradient amplitude exceeded", kPrep);
    return false;
  }

  // 9. Ramps: the slope of the amplitude, at most the full-scale ramp; a requested time as given.
  // Both round up from the exact time (to 6 decimals): truncating to whole microseconds first
  // would give a ramp steeper than the mode allows (30.58 us would become 30 us).
  const double dMinRise = m_RO.getMinRiseTime();
  const long lFullRamp =
      RoundUpGRT(static_cast<long>(std::ceil(round(m_RO.getMaxMagnitude() * dMinRise, 6))));
  const long lSlopeRamp = RoundUpGRT(static_cast<long>(
      std::ceil(round(fabs(dAmplitude * dMinRise * m_dFactorForPixelSizeRO), 6))));
  // A requested time is neither put on the raster nor capped. Otherwise the shorter ramp wins:
  // with a rise time of 5.1, a maximum of 24 gives 130 and an amplitude of 10 gives 60, so 60 is
  // used.
  long lRampUp = m_lRequestedRampUpTime >= 0 ? m_lRequestedRampUpTime
                                             : (lFullRamp < lSlopeRamp ? lFullRamp : lSlopeRamp);
  long lRampDown = m_lRequestedRampDownTime >= 0
                       ? m_lRequestedRampDownTime
                       : (lFullRamp < lSlopeRamp ? lFullRamp : lSlopeRamp);

  // 10. Readout gradient: ramp-up plus a flat top that holds the (shifted) ADC.
  long lDuration = RoundUpGRT(static_cast<long>(dADCDuration + lRampUp + m_lADCShift));
  // The duration counts ramp-up and flat top but not the ramp-down. An ADC of 2560, a ramp of 60
  // and a shift of 3 make 2623, which becomes 2630.
  if (!m_RO.prepAmplitude(lRampUp, lDuration, lRampDown, dAmplitude)) {
    return failGradient(m_RO, "%s Preparation of readout gradient failed.", bNormal);
  }
  m_lRampUpTime = static_cast<int32_t>(m_RO.getRampUpTime());
  m_lRampDownTime = static_cast<int32_t>(m_RO.getRampDownTime());

  // 11. Symmetric timing centres the ADC on the flat top.
  if (m_bSymmetricTiming && m_dReadOutAsymBefore == 0.5) {
    // Rounding can leave the flat top longer than the ADC, and half of the surplus goes in front:
    // 2570 against 2560 shifts the ADC by 5. This must happen before the moments are taken,
    // because they depend on the shift.
    const long lSpare = (m_RO.getFlatTopTime() - m_ADC.getRoundedDuration(1)) / 2;
    m_lADCShift += static_cast<int32_t>(lSpare > 0 ? lSpare : 0);
  }

  // 12. Moments before and after the echo.
  auto momentToCentre = [&]() {
    // The area up to the echo is the flat part plus half the ramp. Amplitude 10, 490 us of
    // columns, shift 10 and ramp 60 give 10 * 530 = 5300. The lambda reads the members at each
    // call, so it can be repeated after the shift has changed.
    double dTime = m_lColumnsBeforeEcho * m_dColumnTime + m_lADCShift;
    if (!(m_bUseRampSampling && m_lColumnsBeforeEcho == 0)) dTime += 0.5 * m_lRampUpTime;
    return m_RO.getAmplitude() * dTime;
  };
  m_dROMomentToKSpaceCenter = momentToCentre();
  m_dROMomentAfterKSpaceCenter = m_RO.getMomentumTOT() - m_dROMomentToKSpaceCenter;

  // 13. Prephaser that takes the incoming moment to the one this echo needs.
  const double e = m_dMomentTolerance;
  const double dIn = m_dROMomentIn;
  auto prepROP = [&](double dROPMoment) {
    m_bUseROP = true;
    // The timing is found for the moment enlarged by the pixel-size factor; the second call then
    // sets the amplitude for the moment needed now.
    m_ROP.prepSymmetricTOTShortestTime(dROPMoment * m_dFactorForPixelSizeRO);
    m_ROP.prepMomentumTOT(dROPMoment);
  };
  auto noROP = [&]() {
    m_bUseROP = false;
    // An empty prephaser has zero total time, so the time sums further down hold with and without
    // it.
    return m_ROP.prepAmplitude(0, 0, 0, 0.0);
  };
  if (m_lContrast == 0) {
    // The first contrast gets no prephaser here, so the moment leading to its echo has to be
    // supplied outside this block. The outgoing moment assumes that this was done and the total is
    // zero at the echo.
    if (!noROP()) return failGradient(m_ROP, "%s Preparation of readout gradient failed.", bNormal);
    m_dROMomentOut = m_dROMomentAfterKSpaceCenter;
  } else {
    const double C = m_dROMomentToKSpaceCenter;
    // Incoming moment, prephaser and the readout up to the echo must add up to zero. If the
    // incoming moment has the same sign as the readout, only a prephaser of opposite sign can
    // achieve this.
    if (C * dIn > e) {
      prepROP(-(C + dIn));
    } else {
      double O = -(C + dIn);
      const double P = static_cast<double>(m_eROPolarity) * O;
      if (P > e) {
        // The incoming moment overshoots: lengthen the flat top so the echo comes later.
        O = round(O, 6);
        dAmplitude = round(m_RO.getAmplitude(), 6);
        m_RO.setAmplitude(dAmplitude);
        // Rounding down keeps the longer flat top from overshooting, and the prephaser supplies
        // the rest. With 5300 to the echo, -6050 incoming and amplitude 10, 75 us are missing: the
        // flat top grows by 70, the moment to the echo becomes 6000 and the prephaser adds 50.
        const long R = RoundDownGRT(static_cast<long>(fabs(O / dAmplitude)));
        lDuration = m_RO.getDuration() + R;
        m_lADCShift += static_cast<int32_t>(R);
        if (!m_RO.prepAmplitude(m_RO.getRampUpTime(), lDuration, m_RO.getRampDownTime(),
                                dAmplitude)) {
          return failGradient(m_RO, "%s Preparation of readout gradient failed.", bNormal);
        }
        m_dROMomentToKSpaceCenter = momentToCentre();
        m_dROMomentAfterKSpaceCenter = m_RO.getMomentumTOT() - m_dROMomentToKSpaceCenter;
        prepROP(-(m_dROMomentToKSpaceCenter + dIn));
      } else if (P >= -e) {
        if (!noROP()) {
          return failGradient(m_ROP, "%s Preparation of readout gradient failed.", bNormal);
        }
      } else {
        // The incoming moment is too small here: -4000 against 5300 leaves a prephaser of -1300.
        prepROP(O);
      }
    }
    // As the sum is zero at the echo, this equals the moment after the echo, the same quantity the
    // first contrast reports.
    m_dROMomentOut = m_ROP.getMomentumTOT() + m_RO.getMomentumTOT() + dIn;
  }

  // 14.
  if (m_bUseROP && m_lRequestedRampUpTime >= 0) {
    // Only contrasts after the first can get here, since the first never uses a prephaser.
    setNLSStatus(kROFailure);
    if (bNormal) {
      SEQ_TRACE_ERROR("%s ROP gradient must not be used in combination with a requested RO ramp "
                      "up time",
                      kPrep);
    }
    return false;
  }

  // 15. Times within the block.
  const sGRAD_PULSE_BASE& rFirst = m_bUseROP ? static_cast<const sGRAD_PULSE_BASE&>(m_ROP)
                                             : static_cast<const sGRAD_PULSE_BASE&>(m_RO);
  m_dROMomentFlatTop = m_RO.getAmplitude() * m_RO.getFlatTopTime();
  long lTimeToADC = m_ROP.getTotalTime() + m_RO.getRampUpTime() + m_lADCShift;
  const bool bADCOnRamp = pMrProt->kSpace().dimension() == SEQ::DIM_3 &&
                          pMrProt->kSpace().asymmetricEcho() &&
                          pMrProt->kSpace().asymmetricEchoMode() == 2 &&
                          m_lColumnsBeforeEcho == 0;
  // In this mode sampling begins together with the ramp and not at its end, so the ramp-up is
  // taken out of the delay again.
  if (bADCOnRamp) lTimeToADC -= m_RO.getRampUpTime();
  long lROStart = m_ROP.getTotalTime();
  // When the first ramp lies outside the block, times count from its end. Without a prephaser the
  // readout start then is negative: a ramp of 60 gives -60, and run starts the gradient that much
  // before the block.
  if (!m_bRampUpInSBB) {
    lTimeToADC -= rFirst.getRampUpTime();
    lROStart -= rFirst.getRampUpTime();
  }
  m_lADCDistanceFill = 0;
  if (m_lContrast > 0) {
    long D = m_lTimeBetweenADCsPreviousRO + lTimeToADC;
    if (m_bUseRampSampling && m_lColumnsBeforeEcho == 0) D += m_RO.getRampUpTime();
    // The fill tops up the distance to the previous ADC: 200 left over from it plus 150 here is
    // 350, so a minimum of 403 lacks 53 and gives a fill of 60. Prephaser, readout and ADC are all
    // delayed by it, which leaves their spacing unchanged.
    if (D < m_lMinTimeBetweenReadouts) {
      m_lADCDistanceFill = static_cast<int32_t>(RoundUpGRT(m_lMinTimeBetweenReadouts - D));
    }
  }
  m_lROStartTime = static_cast<int32_t>(lROStart + m_lADCDistanceFill);
  m_lTimeToADC = static_cast<int32_t>(lTimeToADC + m_lADCDistanceFill);
  m_lROPStartTime = m_lADCDistanceFill;
  // The time to the ADC already contains the fill, so this must come after it has been added.
  m_lTimeToEcho = static_cast<int32_t>(
      static_cast<long>(round(m_lColumnsBeforeEcho * m_dColumnTime, 6)) + m_lTimeToADC);

  long lBlock = m_lADCDistanceFill;
  // With a prephaser the readout ramp-up always lies inside the block and is counted in its
  // duration; the two flags decide only about the first ramp-up and the last ramp-down.
  lBlock += m_bUseROP ? m_ROP.getFlatTopTime() + m_ROP.getRampDownTime() + m_RO.getDuration()
                      : m_RO.getFlatTopTime();
  if (m_bRampUpInSBB) lBlock += rFirst.getRampUpTime();
  if (m_bRampDownInSBB) lBlock += m_RO.getRampDownTime();
  setDurationPerRequest(lBlock);

  // 16.
  setPrepared();
  return true;
}

bool SeqBuildBlockReadOut::check(MrProt*, SeqLim* pSeqLim, SeqExpo*) {
  const bool bNormal = pSeqLim->isContextNormal();
  if (!m_ROP.check()) {
    setNLSStatus(m_ROP.getNLSStatus(), kCheck, "m_ROP.check", bNormal);
    return false;
  }
  if (!m_RO.check()) {
    setNLSStatus(m_RO.getNLSStatus(), kCheck, "m_RO.check", bNormal);
    return false;
  }
  return true;
}

// Uses the prepared ADC and readout gradient, so it must follow prep. One object sets frequency
// and phase for the ADC, the other takes them back afterwards, hence the opposite signs of the
// extra phase.
bool SeqBuildBlockReadOut::updateFreqPhase(long lLineOffset, long lPartitionOffset,
                                           sSLICE_POS* pSLC, double dPhase) {
  m_FreqPhaseSet.prepSet(*pSLC, m_ADC, m_RO, lLineOffset, lPartitionOffset);
  m_FreqPhaseNeg.prepNeg(*pSLC, m_ADC, m_RO, lLineOffset, lPartitionOffset);
  m_FreqPhaseSet.increasePhase(dPhase);
  m_FreqPhaseNeg.decreasePhase(dPhase);
  m_bFreqPhaseUpdated = true;
  return true;
}

bool SeqBuildBlockReadOut::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) {
  if (!isPrepared()) {
    setNLSStatus(kROFailure);
    SEQ_TRACE_ERROR("%s SBBReadOut not prepared, cannot execute", kRun);
    return false;
  }
  if (!m_bFreqPhaseUpdated) {
    setNLSStatus(kROFailure);
    SEQ_TRACE_ERROR("%s Frequency / phase has not been updated, cannot execute", kRun);
    return false;
  }
  // Each update is good for one run. Clearing the flag makes a second run without a new
  // updateFreqPhase fail instead of reusing the old phase.
  m_bFreqPhaseUpdated = false;

  // The ADC object is reused from run to run, so the reflect flag has to be cleared as well as
  // set.
  if (m_eROPolarity == Positive) {
    m_ADC.Mdh().clearFlags(MDH_REFLECT);
  } else {
    m_ADC.Mdh().addToEvalInfoMask(MDH_REFLECT);
  }

  const long lADCStart = m_lStartTime + m_lTimeToADC;
  fRTEI(lADCStart, &m_FreqPhaseSet, nullptr, &m_ADC, nullptr, nullptr, nullptr, nullptr);
  // The resetting event starts at the rounded end of the ADC, so it cannot disturb the samples
  // still being taken.
  fRTEI(lADCStart + m_ADC.getRoundedDuration(1), &m_FreqPhaseNeg, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr);
  if (m_bUseROP) {
    fRTEI(m_lStartTime + m_lROPStartTime, nullptr, nullptr, nullptr, nullptr, &m_ROP, nullptr,
          nullptr);
  }
  fRTEI(m_lStartTime + m_lROStartTime, nullptr, nullptr, nullptr, nullptr, &m_RO, nullptr, nullptr);
  return true;
}
