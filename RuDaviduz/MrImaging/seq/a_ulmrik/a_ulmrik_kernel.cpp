// ulmrik: the kernel calculation. Prepares the excitation (ramped TONE slab pulse in 3D, sinc in
// 2D), the slice rephasing, the asymmetric readout with its prephasing and spoiler, the encoding
// tables and their rewinders, writes every start time into m_alStartTime and derives the minimum
// TR and the TR fill. A gap between excitation and echo that TE cannot hold fails with 0xee14000b.
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik.h"
#include "RuDaviduz/MrImaging/seq/common/ClippedPulse.h"

#include "config/AccMeasPerm.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "sequtil/GSL.h"
#include "sequtil/SU.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace SEQ_ULMRIK {

namespace {
// Builds the timing of one repetition on a single microsecond axis inside the event block. The
// excitation fixes the front end, TE fixes the readout, and the prephasing lobes and encoding
// tables are laid backwards from the readout, so a short TE shows up as a start time that falls
// before the end of an earlier event. Rewinders and spoiler follow the readout, and the latest end
// becomes the kernel length handed to the loop. The sections depend on each other's start times
// and must run in their order. The results stay in the member objects, which a later call
// overwrites.
constexpr NLS_STATUS kSuccess = 0x28140002;
constexpr NLS_STATUS kError = 0xee14000d;
constexpr NLS_STATUS kNoFlowComp = 0xee140009;
constexpr NLS_STATUS kNegativeTEFill = 0xee14000b;
constexpr NLS_STATUS kTRTooShort = 0xE824000C;
constexpr const char* kModule = "fSEQCalculateKernel";

// The tolerance absorbs floating-point residue, so a value already on the grid is not pushed to
// the next step.
bool nearlyWhole(double x) { return std::fabs(x - std::round(x)) <= 1e-10; }
double roundHalfAway(double x) { return x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

// Up to the 10 us raster, clamped to [0, 3.6e9].
double rasterUp(double x) {
  // Adding 5 before rounding turns it into rounding up: 41 gives 4.6 and then 50. A value on the
  // raster has to skip this, since 40 would give 4.5 and then also 50.
  if (!nearlyWhole(x / 10.0)) x = 10.0 * roundHalfAway((x + 5.0) / 10.0);
  return std::clamp(x, 0.0, 3.6e9);
}

// One row of the debug timing table: start, label, then the RF, readout, phase, read and slice
// columns (the given one filled, the others dots).
enum class Column { RF = 0, ADC, Phase, Read, Slice };
// Times are right-aligned in eight places, and the value lands in the column whose enum number
// matches c, so the enum order is the column order.
void printRow(long lStart, const char* pszLabel, Column eColumn, const char* pszValue) {
  std::printf("%8ld  %s", lStart, pszLabel);
  for (int c = 0; c < 5; ++c) std::printf("  %-22s", c == static_cast<int>(eColumn) ? pszValue : "......................");
  std::printf("\n");
}
// The value reads amplitude/ramp up/duration/ramp down.
void printGradient(long lStart, const char* pszLabel, Column eColumn, const sGRAD_PULSE& g) {
  char szValue[64];
  std::snprintf(szValue, sizeof szValue, "%5.2f/%4ld/%5ld/%4ld", g.getAmplitude(), g.getRampUpTime(), g.getDuration(),
                g.getRampDownTime());
  printRow(lStart, pszLabel, eColumn, szValue);
}
} // namespace

// Tens from 20 to 90 have a pulse of their own for each orientation; anything else, such as 100 or
// 25, falls back to the last name, which ignores the orientation.
const char* toneFamilyName(long lRampPercent, bool bOrientationSwitch) {
  static const char* const aszOff[] = {"sf20_tone.b3_24_r0210", "sf20_tone.b3_24_r0310", "sf20_tone.b3_24_r0410",
                                       "sf20_tone.b3_24_r0510", "sf20_tone.b3_24_r0610", "sf20_tone.b3_24_r0710",
                                       "sf20_tone.b3_24_r0810", "sf20_tone.b3_24_r0910"};
  static const char* const aszOn[] = {"sf20_tone.b3_24_r1002", "sf20_tone.b3_24_r1003", "sf20_tone.b3_24_r1004",
                                      "sf20_tone.b3_24_r1005", "sf20_tone.b3_24_r1006", "sf20_tone.b3_24_r1007",
                                      "sf20_tone.b3_24_r1008", "sf20_tone.b3_24_r1009"};
  if (lRampPercent >= 20 && lRampPercent <= 90 && lRampPercent % 10 == 0) {
    // A ramp of 30 gives index 1, hence r0310 without and r1003 with the orientation switch.
    const long i = lRampPercent / 10 - 2;
    return bOrientationSwitch ? aszOn[i] : aszOff[i];
  }
  return "sf20_tone.b3_24_r1010";
}

// Expects the line and partition counts, their centres and m_lTONERamp_LONG to be set, and the
// loop to be prepared. lSBBDuration is the time of the blocks played besides the kernel and only
// enters the TR; lRampTime is the ramp to the full dMaxAmpl. On failure the members keep whatever
// was prepared up to that point.
NLS_STATUS Ulmrik::fSEQCalculateKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSBBDuration,
                                       long lRampTime, double dMaxAmpl, double dMinRiseTime) {
  MrProt& P = *pMrProt;
  const uint32_t ulMask = pSeqLim->getSeqDebugMode().getMask();
  const bool bBinary = pSeqLim->isContextPrepForBinarySearch();
  // Both bits are needed; 0x200 alone prints no timing table.
  const bool bDebugTiming = (ulMask & 0x200u) && (ulMask & 0x10u);
  // A soft failure is silent during the binary search unless the timing debug bits are set.
  const auto fail = [&](NLS_STATUS lStatus, const char* pszFormat, ...) {
    if (!bBinary || bDebugTiming) {
      // Longer messages are cut to 255 characters by vsnprintf.
      char szText[256];
      va_list args;
      va_start(args, pszFormat);
      std::vsnprintf(szText, sizeof szText, pszFormat, args);
      va_end(args);
      SEQ_TRACE_ERROR("%s", szText);
    }
    return lStatus;
  };
  // The first gradient whose preparation or check fails ends the calculation with its status.
  const auto gradFailed = [](const RTEvent& e) { return e.getNLSStatus(); };

  const long lDim = static_cast<long>(P.kSpace().dimension());
  if (lDim == SEQ::DIM_1) return kError;
  const bool b3D = lDim == SEQ::DIM_3;
  // Thickness and readout field of view come from the first slice in time order, so the kernel is
  // timed for that slice alone.
  const Slice& rFirst = P.sliceSeries().chronological(0);
  const double dB0 = SysProperties::getNominalB0();

  // A. Excitation pulse.
  if (!b3D) {
    // 500 samples over 2000 us make 4 us per sample.
    m_SRFsinc.setDuration(2000);
    m_SRFsinc.setSamples(500);
    m_SRFsinc.setBandwidthTimeProduct(2.7);
    m_SRFsinc.setTypeExcitation();
    m_SRFsinc.setInitialPhase(0.0);
    m_SRFsinc.setRequiredGSPolarity(-1.0);
    m_SRFsinc.setThickness(rFirst.thickness());
    m_SRFsinc.setFlipAngle(P.flipAngle());
    if (!m_SRFsinc.prep(pMrProt, pSeqExpo)) return m_SRFsinc.getNLSStatus();
    m_pSRFExcit = &m_SRFsinc;
  } else {
    const long lFat = static_cast<long>(P.preparationPulses().fatSuppression());
    // The half-length pulse is used only above 2.5 T together with fat suppression mode 2.
    m_SRFext.setDuration(dB0 > 2.5 && lFat == 2 ? 512 : 1024);
    // Half the duration keeps 2 us per sample for both lengths: 512 samples for 1024 us, 256 for
    // 512 us.
    m_SRFext.setSamples(m_SRFext.getDuration() / 2);
    m_SRFext.setAsymmetry(0.86523);
    m_SRFext.setTypeExcitation();
    m_SRFext.setInitialPhase(0.0);
    m_SRFext.setRequiredGSPolarity(-1.0);
    m_SRFext.setThickness(rFirst.thickness());
    m_SRFext.setFlipAngle(P.flipAngle());
    // Has to be set before prepExternal, which prepares the pulse of this name.
    m_SRFext.setFamilyName(toneFamilyName(m_lTONERamp_LONG, P.angio().TONEOrientation() != 0));
    if (!m_SRFext.prepExternal(pMrProt, pSeqExpo)) return m_SRFext.getNLSStatus();
    if (!bBinary) {
      SEQ_TRACE_INFO("%s: m_lTONERamp_LONG = %ld", kModule, m_lTONERamp_LONG);
      SEQ_TRACE_INFO("%s: m_SRFext.getFamilyName = %s", kModule, m_SRFext.getFamilyName());
    }
    m_pSRFExcit = &m_SRFext;
    // Copied only after prepExternal has succeeded, so both binomial pulses start from the
    // prepared pulse. An earlier copy would miss the family and flip angle set above.
    m_SRFbinomial1 = m_SRFext;
    m_SRFbinomial2 = m_SRFext;
    m_apSRFBinomial[0] = &m_SRFbinomial1;
    m_apSRFBinomial[1] = &m_SRFbinomial2;
  }

  // The transmitter must reach the flip angle the protocol asks (and the report shows).
  if (!clippedpulse::playsItsFlipAngle(*m_pSRFExcit, kModule, bBinary && !bDebugTiming))
    return m_pSRFExcit->getNLSStatus();

  // B. Excitation block.
  m_SBBExcitation.setFlipAngle(P.flipAngle());
  m_SBBExcitation.setThickness(rFirst.thickness());
  // The same polarity as the pulse was given in section A; the two settings belong together.
  m_SBBExcitation.setRequiredGSPolarity(-1.0);
  m_SBBExcitation.setBinomialAngle(dB0 > 2.5 ? 210.0 : 180.0);
  if (!m_SBBExcitation.setExcitationRFPulse(m_pSRFExcit, pMrProt, pSeqExpo, true))
    return fail(m_SBBExcitation.getNLSStatus(), "%s: SBBExcitation.setExcitationRFPulse failed", kModule);
  if (b3D) {
    if (!m_SBBExcitation.registerBinomialRFPulse(0, m_apSRFBinomial[0]))
      return fail(m_SBBExcitation.getNLSStatus(), "%s: m_SBBExcitation.registerBinomialRFPulse (0,) failed", kModule);
    if (!m_SBBExcitation.registerBinomialRFPulse(1, m_apSRFBinomial[1]))
      return fail(m_SBBExcitation.getNLSStatus(), "%s: SBBExcitation.registerBinomialRFPulse (1,) failed", kModule);
  } else {
    // No binomial pulses were registered in 2D, so the mode is switched off explicitly; the object
    // may still carry it from a 3D preparation.
    m_SBBExcitation.setBinomialExcitation(false);
  }
  if ((ulMask & 0x200u) && (ulMask & 0x20u))
    std::printf("RF ident=%s,   Duration=%ld\n", m_pSRFExcit->getIdent(), m_pSRFExcit->getDuration());
  m_SBBExcitation.setUseOwnEventBlock(false);
  // Reset first, so that no limit of an earlier preparation survives. The pointer goes to the
  // block before its prep and refers to a member, which stays valid as long as this object.
  m_KernelCalcLimits.resetAllLimits();
  // The six non-zero thicknesses match kThicknessTable in the preparation, to which the binary
  // search rounds down. Change both together.
  m_KernelCalcLimits.setLimitsForSliceThickness(2.0, 3.0, 5.1, 10.1, 20.0, 70.0, 0, 0, 0, 0);
  if (!m_SBBExcitation.setPointerToCalculationLimits(&m_KernelCalcLimits)) return kError;
  if (!m_SBBExcitation.prep(pMrProt, pSeqLim, pSeqExpo))
    return fail(m_SBBExcitation.getNLSStatus(), "%s: m_SBBExcitation.prep failed", kModule);
  // Starting at the lead time keeps the block's own lead inside the event block. Later times build
  // on this start.
  m_SBBExcitation.setStartTimeInEventBlock(m_SBBExcitation.getRequiredLeadTime());
  const long s_exc = m_SBBExcitation.getlStartTimeInEventBlock();
  const long d_exc = m_SBBExcitation.getDurationPerRequest();
  // Counted from the block's start, like e_gs, so both need s_exc added before they are times on
  // the kernel's axis. The RF centre is the zero point of TE.
  const long c_exc = m_SBBExcitation.getlRFCenterTime();
  const GradAxisDataForSBBExcitation gs = m_SBBExcitation.getGSData();
  const long e_gs = gs.getlEndTime();
  if (bDebugTiming) {
    char szValue[64];
    std::snprintf(szValue, sizeof szValue, "%4.1f/%4ld", m_pSRFExcit->getFlipAngle(), m_pSRFExcit->getSamples());
    std::printf("%8ld  %4.1f/%4ld\n", s_exc + m_SBBExcitation.getlTimeToFirstFlatTop(), m_pSRFExcit->getFlipAngle(),
                m_pSRFExcit->getSamples());
    printGradient(s_exc, "EXC", Column::Slice, m_SBBExcitation.getSliceSelectionGradient());
  }

  // C. Slice axis: rephasing, flow compensated when the protocol asks for the slice direction.
  const long lFlowComp = static_cast<long>(P.flowComp()[0]);
  // 16 compensates slice and readout like 2.
  const bool bFlowCompSlice = lFlowComp == 2 || lFlowComp == 8 || lFlowComp == 16;
  // Codes 2 and 16 set both flags, 8 only the slice flag, 4 only this one and 1 neither.
  const bool bFlowCompRead = lFlowComp == 2 || lFlowComp == 4 || lFlowComp == 16;
  m_sGS_03.setMaxMagnitude(dMaxAmpl);
  m_sGS_03.setMinRiseTime(dMinRiseTime);
  m_sGS_05.setMaxMagnitude(dMaxAmpl);
  m_sGS_05.setMinRiseTime(dMinRiseTime);
  m_sGS_03.setAxis(SEQ::AXIS_SLICE);
  m_sGS_05.setAxis(SEQ::AXIS_SLICE);
  if (bFlowCompSlice) {
    // Fills both lobes with the shortest pair it finds, so their durations are known only
    // afterwards and the start times are set further down.
    if (!m_SBBExcitation.calculateShortestFlowCompGradients(pMrProt, pSeqLim, &m_sGS_03, &m_sGS_05, 0.0, 0.0,
                                                             SEQ::AXIS_SLICE, 1.0))
      return fail(m_SBBExcitation.getNLSStatus(), "%s: SBBExcitation.calculateShortestFlowCompGradients failed",
                  kModule);
  } else {
    m_sGS_03.setMaxMagnitude(dMaxAmpl);
    // Without flow compensation a single lobe carries the whole refocusing moment that slice
    // selection leaves behind.
    if (!m_sGS_03.prepSymmetricTOTShortestTime(gs.getdRequiredRefocusingMoment()) || !m_sGS_03.check())
      return gradFailed(m_sGS_03);
    // An empty second lobe keeps the layout the same for both cases: its start is the end of the
    // first lobe, and it adds no time.
    if (!m_sGS_05.prepAmplitude(0, 0, 0, 0.0)) return gradFailed(m_sGS_05);
  }
  if (!m_SBBExcitation.checkGradients(pMrProt, pSeqLim))
    return fail(m_SBBExcitation.getNLSStatus(), "%s: SBBExcitation.checkGradients failed", kModule);
  // The rephasing starts where the slice selection gradient ends, since both lie on the slice
  // axis.
  m_alStartTime[3] = s_exc + e_gs;
  if (!m_sGS_03.prep() || !m_sGS_03.check()) return gradFailed(m_sGS_03);
  m_alStartTime[4] = m_alStartTime[3] + m_sGS_03.getTotalTime();
  if (!m_sGS_05.prep() || !m_sGS_05.check()) return gradFailed(m_sGS_05);
  if (bDebugTiming) {
    printGradient(m_alStartTime[3], "GS3", Column::Slice, m_sGS_03);
    printGradient(m_alStartTime[4], "GS5", Column::Slice, m_sGS_05);
  }

  // D. Readout with the asymmetric echo.
  const long lBase = static_cast<long>(P.kSpace().baseResolution());
  const double dOS = pSeqLim->getReadoutOSFactor();
  const long lEffDwell = static_cast<long>(P.rxSpec().effDwellTime()[0]);
  if ((ulMask & 0x200u) && (ulMask & 0x20u))
    std::printf("pMrProt->rxSpec().effDwellTime()[0] = %fns    matrix=%ld\n", static_cast<double>(lEffDwell) * dOS, lBase);
  const double dAsym = 0.3; // echo asymmetry of option 47
  // Half the base resolution is sampled after the echo at full extent; only the part before it is
  // shortened.
  const long h = lBase / 2;
  // Solves X / (h + X) = dAsym for the samples before the echo. A base resolution of 256 gives h =
  // 128 and X = 54.86.
  const double X = static_cast<double>(h) * dAsym / (1.0 - dAsym);
  // Rounds up to whole samples, then down to an even number: 54.86 becomes 55, halves to 27 and
  // gives Y = 54. The readout then has 128 + 54 = 182 columns, with the echo at 54 / 182 = 29.7 %.
  const long Y = 2 * static_cast<long>(std::ceil(X) / 2.0);
  const long lColumns = h + Y;
  m_sADC01.setColumns(lColumns);
  // Y samples precede the echo, so the zero-based centre column is Y. The preparation reads it
  // back for the exported asymmetry.
  m_sADC01.Mdh().setKSpaceCentreColumn(static_cast<uint16_t>(Y));
  // In nanoseconds. The effective dwell time is that of an oversampled point; times the factor it
  // is the spacing of the columns counted here.
  const long lDwell = static_cast<long>(static_cast<double>(lEffDwell) * dOS);
  m_sADC01.setDwellTime(lDwell);
  // Refusing a zero dwell time here also keeps lEffDwell and dOS from being zero in the division
  // for the readout amplitude.
  if (lDwell <= 0 || lColumns <= 0) return kError;
  const long lTE = static_cast<long>(P.te()[0]);
  // Times beyond the gradient raster's range cannot be placed (nor summed without overflow).
  if (lTE < 0 || lTE > 3600000000L) return fail(kError, "%s: TE = %ld us is outside 0..3600000000 us", kModule, lTE);
  // Nanoseconds to whole microseconds: 54 samples of 7800 ns are 421200 ns, hence 421 us.
  const long lEchoOffset = static_cast<long>(static_cast<unsigned long>(lDwell * Y) / 1000u);
  // Places the centre column at TE after the RF centre. With the RF centre at 600 us, a TE of 6000
  // us and an offset of 421 us the ADC starts at 6179 us.
  const long lStartADC = s_exc + c_exc + lTE - lEchoOffset;
  m_alStartTime[12] = lStartADC;

  // Larmor constant of the protocol's nucleus among the measurement permanents' nuclei.
  double gamma = 0.0;
  const char* pszNucleus = P.txSpec().nucleusInfoArray()[0].nucleus();
  // Matched by name; without a match gamma stays 0 and the check below refuses the protocol.
  for (int i = 0; i < AccMeasPerm::kNuclei; ++i) {
    if (std::strcmp(AccMeasPerm::getInstance().get_asNucleus_tType(i).getName(), pszNucleus) == 0) {
      gamma = static_cast<double>(AccMeasPerm::getInstance().get_asNucleus_lLarmorConstant(i));
      break;
    }
  }
  const double dReadoutFOV = rFirst.readoutFOV();
  // Written as a negated comparison so that a NaN is refused too, as for the field of view.
  if (!(gamma > 0.0)) return fail(kError, "%s: unknown nucleus", kModule);
  if (!(dReadoutFOV > 0.0)) return fail(kError, "%s: readout FOV is not a positive number", kModule);
  // The gradient at which one effective dwell step of an oversampled line spans the field of view.
  // With dOS = 1, a scaled constant of 42.58, 7800 ns and 200 mm it gives about 15.05; a smaller
  // field of view or shorter dwell time raises it.
  const double A = 1e9 / (dOS * gamma * 1e-6 * static_cast<double>(lEffDwell) * dReadoutFOV);
  // A tiny field of view can overflow the quotient to infinity, which must not reach the casts to
  // integer below.
  if (!std::isfinite(A)) return kError;
  m_sGR_RO.setAxis(SEQ::AXIS_READOUT);
  m_sGR_RO.setMaxMagnitude(dMaxAmpl);
  m_sGR_RO.setMinRiseTime(dMinRiseTime);
  m_sGR_RO.setAmplitude(A);
  // Scales the full ramp to this amplitude: 15.05 of 20 with a 200 us ramp needs 150.5 us, rounded
  // up to 160. The added 0.1 keeps the cast from dropping below the raster value.
  const long lRORamp = static_cast<long>(rasterUp(A * static_cast<double>(lRampTime) / dMaxAmpl) + 0.1);
  m_sGR_RO.setRampTimes(lRORamp);
  const double dReadout_us = static_cast<double>(lColumns) * static_cast<double>(lEffDwell) * dOS * 0.001;
  // The duration counts the ramp up and the flat top but not the ramp down. 182 columns of 7.8 us
  // take 1419.6 us, rounded to 1420, plus the ramp and the 10 us lead.
  m_sGR_RO.setDuration(static_cast<long>(rasterUp(dReadout_us)) + lRORamp + 10);
  // The flat top has to begin before the ADC. A start of 6179 us is rounded up to 6180, and the 10
  // us put the flat top at 6170; without them the first samples would fall on the ramp.
  m_alStartTime[5] = static_cast<long>(rasterUp(static_cast<double>(lStartADC))) - lRORamp - 10;
  if (!m_sGR_RO.prep() || !m_sGR_RO.check()) return gradFailed(m_sGR_RO);
  if (bDebugTiming) {
    printGradient(m_alStartTime[5], "RO ", Column::Read, m_sGR_RO);
    char szValue[64];
    std::snprintf(szValue, sizeof szValue, "%3ld/%6.1f", lColumns, static_cast<double>(lDwell) * lColumns * 0.001);
    printRow(lStartADC, "ADC", Column::ADC, szValue);
  }

  // E. Read axis: prephasing (flow compensated on request) and spoiler.
  const long r = m_sGR_RO.getRampUpTime();
  // With the ADC at 6179, the gradient at 6010 and an echo offset of 421 us the echo comes 590 us
  // after the gradient starts.
  const long T = lStartADC - m_alStartTime[5] + lEchoOffset; // readout gradient start to the echo
  for (sGRAD_PULSE_TRAP* pG : {&m_sGR_02, &m_sGR_04, &m_sGR_sp}) pG->setAxis(SEQ::AXIS_READOUT);
  if (bFlowCompRead) {
    // The two lobes null the zeroth and first moment at the echo: the readout gradient up to the
    // echo is the gradient they compensate.
    sGRAD_PULSE_TRAP toEcho;
    toEcho.setMaxMagnitude(dMaxAmpl);
    toEcho.setMinRiseTime(static_cast<double>(lRampTime) / dMaxAmpl);
    // Ends at the echo with no ramp down, so the moments count only the gradient the spins have
    // seen by then.
    toEcho.set(r, T, 0, A);
    const NLS_STATUS l = fSUCalcShortestFlowComp(pszNucleus, 0.0, &toEcho, 1.0, 1.0, &m_sGR_02, &m_sGR_04);
    // This call reports success with 0x28140001, not with the kSuccess of this file; a comparison
    // with kSuccess would refuse good results.
    if (l != 0x28140001u) return fail(kNoFlowComp, "%s: fSUCalcShortestFlowComp (RO) failed", kModule);
    m_sGR_02.setMaxMagnitude(dMaxAmpl);
    m_sGR_04.setMaxMagnitude(dMaxAmpl);
    if (!m_sGR_04.prep() || !m_sGR_04.check()) return gradFailed(m_sGR_04);
    // Laid backwards: GR4 ends where the readout gradient starts, and GR2 ends where GR4 starts.
    // The total times must therefore be final before the start times are taken.
    m_alStartTime[7] = m_alStartTime[5] - m_sGR_04.getTotalTime();
    m_alStartTime[6] = m_alStartTime[7] - m_sGR_02.getTotalTime();
  } else {
    m_sGR_04.setMaxMagnitude(dMaxAmpl);
    m_sGR_04.setMinRiseTime(dMinRiseTime);
    // The negative area of the readout gradient up to the echo, with the ramp counted at half its
    // length: T = 590 and r = 160 give 430 + 80 = 510 us times A. The gradient echo then falls on
    // the centre column.
    if (!m_sGR_04.prepSymmetricTOTShortestTime(-A * static_cast<double>(T - r + r / 2)) || !m_sGR_04.check())
      return gradFailed(m_sGR_04);
    // An empty lobe again, so that GR2 starts together with GR4 and the check below works for both
    // cases.
    if (!m_sGR_02.prepAmplitude(0, 0, 0, 0.0)) return gradFailed(m_sGR_02);
    m_alStartTime[7] = m_alStartTime[5] - m_sGR_04.getTotalTime();
    m_alStartTime[6] = m_alStartTime[7];
  }
  if (!m_sGR_02.prep() || !m_sGR_02.check()) return gradFailed(m_sGR_02);
  // GR2 is the earliest event on the read axis, so checking it covers GR4 as well. It must not
  // begin while the excitation block is still running.
  if (m_alStartTime[6] < s_exc + d_exc)
    return fail(kNegativeTEFill, "%s: SEQU__NEGATIV_TEFILL from GR02/SRF01: %ld %ld", kModule, m_alStartTime[6], d_exc);
  m_sGR_sp.setRampTimes(lRampTime);
  m_sGR_sp.setMaxMagnitude(dMaxAmpl);
  m_sGR_sp.setMinRiseTime(dMinRiseTime);
  m_sGR_sp.setAmplitude(dMaxAmpl);
  // Half the readout moment, but never under 60000, which takes 3000 us at an amplitude of 20.
  const double dSpoilMoment = std::max(0.5 * fGSLGetROMoment(pMrProt), 60000.0);
  // The duration includes the ramp up, so anything shorter than the ramp could not reach the
  // amplitude.
  m_sGR_sp.setDuration(std::max(m_sGR_sp.getRampUpTime(), static_cast<long>(rasterUp(dSpoilMoment / dMaxAmpl) + 0.1)));
  // Starts as the readout gradient begins to ramp down. The two ramps overlap on the read axis, so
  // the time of the readout's ramp down is not added to the kernel.
  m_sGR_sp.setStartTime(m_alStartTime[5] + m_sGR_RO.getDuration());
  if (!m_sGR_sp.prep() || !m_sGR_sp.check()) return gradFailed(m_sGR_sp);
  if (bDebugTiming) {
    printGradient(m_alStartTime[6], "GR2", Column::Read, m_sGR_02);
    printGradient(m_alStartTime[7], "GR4", Column::Read, m_sGR_04);
    printGradient(m_sGR_sp.getStartTime(), "GRs", Column::Read, m_sGR_sp);
  }

  // F. Encoding tables, prepared for the largest distance from the centre.
  const long qPE = std::max(m_lCenterLine + 1, m_lLinesToMeasure - m_lCenterLine + 1);
  // The longer side of the centre decides, plus one step: 64 partitions with the centre at 32 give
  // max(33, 33) = 33, and 48 with the centre at 16 give max(17, 33) = 33. A table prepared for
  // less would be too short for the outer steps.
  const long q3D = std::max(m_lCenterPartition + 1, m_lPartitionsToMeasure - m_lCenterPartition + 1);
  const long lADCRaster = static_cast<long>(rasterUp(static_cast<double>(lStartADC)));
  // First raster time at or after the end of sampling: 6179 + 1419.6 = 7598.6 us becomes 7600.
  // Rewinders starting earlier would change the encoding during the readout.
  const long lAfterADC = static_cast<long>(rasterUp(static_cast<double>(lStartADC) + dReadout_us));
  m_TB_PE.setbFlowComp(false);
  for (sGRAD_PULSE_PE* pT : {&m_sTAB01, &m_sTAB02}) {
    pT->setAxis(SEQ::AXIS_PHASE);
    pT->setMaxMagnitude(dMaxAmpl);
    // Twice the rise time of the slice tables, so the phase tables ramp at half the speed.
    pT->setMinRiseTime(2.0 * static_cast<double>(lRampTime) / pT->getMaxMagnitude());
  }
  // Ascending before the readout and descending after it, both for the same qPE, so that the
  // second table takes back the moment of the first.
  if (!m_sTAB01.prepPEShortestTime(pMrProt, SEQ::DIR_ASCENDING, 0.0, qPE) || !m_sTAB01.check())
    return gradFailed(m_sTAB01);
  // Ends 10 us before the rounded ADC start, which is the moment the readout's flat top begins.
  m_alStartTime[8] = lADCRaster - m_sTAB01.getTotalTime() - 10;
  if (m_alStartTime[8] < s_exc + d_exc)
    return fail(kNegativeTEFill, "%s: SEQU__NEGATIV_TEFILL from TAB01/SBBEx ", kModule);
  if (!m_sTAB02.prepPEShortestTime(pMrProt, SEQ::DIR_DESCENDING, 0.0, qPE) || !m_sTAB02.check())
    return gradFailed(m_sTAB02);
  m_alStartTime[9] = lAfterADC;
  m_TB_3D.setbFlowComp(false);
  for (sGRAD_PULSE_3D* pT : {&m_sTAB03, &m_sTAB04}) {
    pT->setAxis(SEQ::AXIS_SLICE);
    pT->setMaxMagnitude(dMaxAmpl);
    pT->setMinRiseTime(static_cast<double>(lRampTime) / dMaxAmpl);
  }
  // 2D has no partition encoding. A short pulse of zero amplitude keeps the object valid and the
  // start time arithmetic the same.
  if (b3D) {
    if (!m_sTAB03.prep3DShortestTime(pMrProt, SEQ::DIR_ASCENDING, 0.0, q3D)) return gradFailed(m_sTAB03);
  } else if (!m_sTAB03.prepAmplitude(10, 10, 10, 0.0)) {
    return gradFailed(m_sTAB03);
  }
  m_alStartTime[10] = lADCRaster - m_sTAB03.getTotalTime() - 10;
  if (!m_sTAB03.check()) return gradFailed(m_sTAB03);
  if (m_alStartTime[10] < s_exc + d_exc)
    return fail(kNegativeTEFill, "%s: SEQU__NEGATIV_TEFILL from TAB03/SBBEx ", kModule);
  if (b3D) {
    if (!m_sTAB04.prep3DShortestTime(pMrProt, SEQ::DIR_DESCENDING, 0.0, q3D)) return gradFailed(m_sTAB04);
  } else if (!m_sTAB04.prepAmplitude(10, 10, 10, 0.0)) {
    return gradFailed(m_sTAB04);
  }
  m_alStartTime[11] = lAfterADC;
  if (!m_sTAB04.check()) return gradFailed(m_sTAB04);
  // The partition table shares the slice axis with the rephasing lobes, so besides the excitation
  // it has to wait for them. The phase table has no such neighbour and needs no second check.
  const long lGS05End = m_alStartTime[4] + m_sGS_05.getTotalTime();
  if (m_alStartTime[10] < lGS05End)
    return fail(kNegativeTEFill, "%s: SEQU__NEGATIV_TEFILL from GS05/TAB03: %ld %ld", kModule, lGS05End,
                m_alStartTime[10]);
  if (bDebugTiming) {
    printGradient(m_alStartTime[8], "T01", Column::Phase, m_sTAB01);
    printGradient(m_alStartTime[9], "T02", Column::Phase, m_sTAB02);
    printGradient(m_alStartTime[10], "T03", Column::Slice, m_sTAB03);
    printGradient(m_alStartTime[11], "T04", Column::Slice, m_sTAB04);
    std::printf("EchoTime=%ld\n", lTE);
  }

  // G. Kernel length, minimum TR and the TR fill.
  m_alStartTime[14] = std::max({m_alStartTime[9] + m_sTAB02.getTotalTime(), m_alStartTime[11] + m_sTAB04.getTotalTime(),
                                m_alStartTime[5] + m_sGR_RO.getTotalTime(), m_sGR_sp.getStartTime() + m_sGR_sp.getTotalTime()});
  // Kernel length, the latest end of rewinders, readout and spoiler, plus the saturation and
  // spoiler blocks.
  const long lTRMin = m_alStartTime[14] + lSBBDuration;
  if (bDebugTiming)
    SEQ_TRACE_INFO("%s: TRmin = %ld, TR[0] = %ld", kModule, lTRMin, static_cast<long>(P.tr()[0]));
  long lFill = 0;
  // Cleared so that a value from an earlier run cannot make prepare change the TR; it is set only
  // when the TR is too short during a protocol update.
  m_lTRRaisedTo = 0;
  if (!mySeqLoop.TrTiFillTimes(pMrProt, pSeqLim, pSeqExpo, lTRMin, 1, 0, 0, m_alStartTime[14], lSBBDuration, &lFill)) {
    if (pSeqLim->isContextPrepForMrProtUpdate() && mySeqLoop.getNLSStatus() == kTRTooShort) {
      // The host takes a protocol with the shortest TR (on the TR grid) the kernel can play:
      // prepare prepares it again with that TR.
      const long lInc = std::max(1L, pSeqLim->getTR()[0].getInc());
      // The loop may need more than one bare kernel takes, so the larger of the two demands
      // counts.
      const long lNeeded = std::max(lTRMin, mySeqLoop.getlTRneeded());
      // Rounded up to the grid: 23450 us needed with an increment of 100 gives 23549 / 100 = 235,
      // hence 23500 us. The increment was raised to at least 1, so the division cannot fail.
      m_lTRRaisedTo = (lNeeded + lInc - 1) / lInc * lInc;
    }
    if (!(bBinary && !((ulMask & 0x200u) && (ulMask & 0x10u))))
      SEQ_TRACE_ERROR("%s: mySeqLoop.TrTiFillTimes failed", kModule);
    // The too-short status is returned even when a raised TR was noted; prepare recognises it and
    // tries again.
    return mySeqLoop.getNLSStatus();
  }
#ifndef SEQ_REALTIME
  long alForbidden[1] = {1};
  if (!ForbiddenTR.init(alForbidden, 1, 0)) {
    SEQ_TRACE_ERROR("%s: ForbiddenTR.init failed.", kModule);
    return kError;
  }
#endif
  return kSuccess;
}

} // namespace SEQ_ULMRIK
