// ulmrik: the preparation (protocol checks, reordering, loop, saturation blocks, gradient
// performance, kernel timing with the binary search's smaller copy, slice positions, export
// record), its table look-ups, the reconstruction-memory estimate and the fit-down helper.
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik.h"
#include "RuDaviduz/MrImaging/seq/common/TriggerModes.h"
#include "RuDaviduz/MrImaging/seq/common/WhisperBlocks.h"

#include "config/SysProperties.h"
#include "export/SeqExpo.h"
#include "limits/SeqBuffContext.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "sequtil/GSL.h"
#include "sequtil/SSL.h"
#include "sequtil/SUMeas.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace SEQ_ULMRIK {

namespace {
// Turns a protocol into a playable sequence in a fixed chain: checks, reordering, loop, saturation
// blocks, gradient limits, kernel timing, then the export record. Each stage feeds the next: the
// reordering gives the loop its length, the loop gives the blocks their request count, and the
// blocks' duration enters the kernel's minimum TR. The first failing stage ends the chain with its
// status and leaves the object marked as unprepared. A protocol update may change the caller's
// protocol, switching RF spoiling on or raising the TR; other contexts refuse such a protocol. The
// memory estimate reads the export record and so comes near the end.
constexpr NLS_STATUS kSuccess = 0x28140002;
constexpr NLS_STATUS kError = 0xee14000d;
constexpr const char* kPrepare = "Ulmrik::prepare";

// Both tables must stay in ascending order, because the search runs from the last entry down and
// takes the first that fits.
constexpr std::array<double, 4> kFovTable = {60.0, 120.0, 180.0, 280.0};
constexpr std::array<double, 6> kThicknessTable = {2.0, 3.0, 5.1, 10.1, 20.0, 70.0};

// Failure codes carry at least one of the top two bits: 0xee14000d does, 0x28140002 does not.
// Statuses without them count as success, whatever their low bits.
bool isFailure(NLS_STATUS l) { return (l & 0xC0000000u) != 0; }

// The largest table entry at or below v (searched from the largest down); v itself below the table.
template <size_t N> double nextSmaller(const std::array<double, N>& table, double v) {
  // The test decrements before the body runs, so i goes from N - 1 to 0 and the unsigned index is
  // never used after wrapping. A field of view of 200 finds 180; one of 50 lies below the table
  // and is returned unchanged.
  for (size_t i = N; i-- > 0;)
    if (table[i] <= v) return table[i];
  return v;
}

// Half away from zero.
double roundHalfAway(double x) { return x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

bool nearlyWhole(double x) { return std::fabs(x - std::round(x)) <= 1e-10; }

// Up to the 10 us raster, clamped to [0, 3.6e9].
double rasterUp(double x) {
  // The same rounding as in the kernel calculation, which has its own copy; a change must be made
  // in both, or the ramp time computed here no longer follows the kernel's raster.
  if (!nearlyWhole(x / 10.0)) x = 10.0 * roundHalfAway((x + 5.0) / 10.0);
  return std::clamp(x, 0.0, 3.6e9);
}
} // namespace

// Fits a value to the grid dMin + k x dIncrement, rounding down and staying within the range. An
// empty range returns dMax.
double fitValueDownToIncrement(double dMin, double dMax, double dValue, double dIncrement) {
  if (dMin > dMax) return dMax;
  // A vanishing increment means no grid: the value is only clamped, and the divisions below are
  // skipped.
  const bool bGrid = std::fabs(dIncrement) > 1e-10;
  // For a value outside the range the maximum itself is first lowered to the grid, so that the
  // clamp ends on a grid point: with 0, 105 and 10 a value of 130 gives 100 and not 105.
  if (bGrid && (dValue < dMin || dValue > dMax) && !nearlyWhole((dMax - dMin) / dIncrement))
    dMax = dMin + roundHalfAway(((dMax - dMin) - dIncrement / 2.0) / dIncrement) * dIncrement;
  // Subtracting half a step before rounding makes it round down: 47 on a grid of 10 gives 4.2,
  // then 4, hence 40. A value on the grid skips this, as 40 would otherwise have to survive a tie.
  if (bGrid && !nearlyWhole((dValue - dMin) / dIncrement))
    dValue = dMin + roundHalfAway(((dValue - dMin) - dIncrement / 2.0) / dIncrement) * dIncrement;
  // std::clamp requires its lower bound not to exceed the upper one, which the inner max
  // guarantees after dMax was lowered.
  return std::clamp(dValue, dMin, std::max(dMin, dMax));
}

// Only the first slice in time order is looked at; the caller applies the result to every slice of
// its copy.
double Ulmrik::getNextSmallerReadoutFOV(MrProt* pMrProt) {
  return nextSmaller(kFovTable, pMrProt->sliceSeries().chronological(0).readoutFOV());
}

double Ulmrik::getNextSmallerPhaseFOV(MrProt* pMrProt) {
  return nextSmaller(kFovTable, pMrProt->sliceSeries().chronological(0).phaseFOV());
}

double Ulmrik::getNextSmallerThickness(MrProt* pMrProt) {
  return nextSmaller(kThicknessTable, pMrProt->sliceSeries().chronological(0).thickness());
}

// Looks up the thickness of one partition, not of the slab: 70 mm in 32 partitions is 2.19 mm and
// finds 2.0. The caller multiplies by the partitions again.
double Ulmrik::getNextSmallerPartitionThickness(MrProt* pMrProt) {
  const bool b3D = static_cast<long>(pMrProt->kSpace().dimension()) == SEQ::DIM_3;
  const double n = b3D ? static_cast<double>(pMrProt->kSpace().partitions()) : 1.0;
  const double t = pMrProt->sliceSeries().chronological(0).thickness() / (n > 0.0 ? n : 1.0);
  return nextSmaller(kThicknessTable, t);
}

// Must run after the measured lines, measured partitions, VEXA mode and program parameters are in
// the export record, since it reads them back from there.
double Ulmrik::calculateVEXAMemoryNeeded(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  const MrProt& P = *pMrProt;
  const MrKSpace& K = P.kSpace();
  double A = static_cast<double>(P.repetitions()) + 1.0;
  // A program parameter of 2 or more replaces the protocol's number of measurements.
  if (pSeqExpo->getVEXAProgramParam(35) >= 2) A = static_cast<double>(pSeqExpo->getVEXAProgramParam(35));
  double B = static_cast<double>(pSeqExpo->getNSet());
  if (pSeqLim->getInteractiveRealtime().getDef() == 2) {
    A = 4.0;
    B = 1.0;
  }
  // Applied after the substitutions above, so the limit of 10 holds for them too.
  if (P.reconstructionPriority() && A > 10.0) A = 10.0;
  const double dPhases = static_cast<double>(std::max(P.physiology().phases(), 1L));
  // Averages count separately only in reference scan mode 16; otherwise they do not enlarge the
  // estimate.
  const double V = static_cast<long>(P.PAT().RefScanMode()) == 16 ? static_cast<double>(P.averages()) : 1.0;
  const bool bInterpolation = K.interpolation2D();
  double E = static_cast<double>(P.contrasts()) * static_cast<double>(P.coilInfo().getNumOfUsedRxChan()) *
             static_cast<double>(K.baseResolution()) * static_cast<double>(P.sliceSeries().size()) * dPhases * V * B *
             A * std::ldexp(1.0, -17);
  if (bInterpolation) E *= 2.0;
  double F = 1.0;
  const double I = static_cast<double>(K.imagesPerSlab());
  if (pSeqExpo->getMeasured3dPartitions() > 1) {
    const double N = static_cast<double>(K.partitions());
    const double R = K.sliceResolution();
    if (N > 0.0 && R > 0.0) {
      // Partitions per image, divided by the slice resolution and scaled to the slab. With 32
      // partitions, 32 images and a resolution of 0.5 this gives 64. For a resolution above 1 the
      // next line multiplies it back in: at 2 it yields 16 and then 32.
      F = std::trunc((N / I / R - 1.0 + 1.0) * I);
      if (R > 1.0) F = std::trunc(R * F);
      // Brought to an even number, with halves going up: 33 becomes 34.
      F = 2.0 * roundHalfAway(F / 2.0);
    }
  }
  double c = 0.0;
  long a = 1;
  if (static_cast<long>(P.PAT().PATMode()) != SEQ::PAT_MODE_NONE) {
    c = static_cast<double>(P.PAT().RefLinesPE()) + 1.0;
    // Kept at 1 or more, so the division of the lines below cannot be by zero.
    a = std::max(1L, static_cast<long>(P.PAT().AccelFactPE()) * std::max(1L, static_cast<long>(P.PAT().AccelFact3D())));
  }
  // A whole-number division before the conversion: 200 lines at a factor of 3 count as 66. The
  // reference lines are added afterwards and are not reduced.
  const double L = static_cast<double>(pSeqExpo->getMeasuredPELines() / a);
  double M = (L + c) * F * E;
  // The preparation sets this bit for 3D and clears it otherwise, so the image share below is
  // added for slabs only.
  if ((pSeqExpo->getVEXAMode() & 1) != 0) {
    const double k = bInterpolation ? 2.0 : 1.0;
    const double bk = static_cast<double>(K.baseResolution()) * k;
    M += I * bk * bk * std::ldexp(1.0, -19) * static_cast<double>(P.sliceSeries().size()) * 10.0;
  }
  return M;
}

NLSStatus Ulmrik::prepare(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  m_lTRRaisedTo = 0;
  NLSStatus status = prepareProtocol(pMrProt, pSeqLim, pSeqExpo);
  // In a protocol update too short a TR is raised to the shortest the kernel plays, once.
  if (status == 0xE824000Cu && m_lTRRaisedTo > pMrProt->tr()[0] && pSeqLim->isContextPrepForMrProtUpdate()) {
    SEQ_TRACE_INFO("%s: TR raised to %ld us, the shortest the kernel plays.", kPrepare, m_lTRRaisedTo);
    // Written into the caller's protocol, so the new TR stays visible after the call. The second
    // attempt's status is returned as it is; there is no third attempt, which rules out an endless
    // loop.
    pMrProt->tr()[0] = m_lTRRaisedTo;
    status = prepareProtocol(pMrProt, pSeqLim, pSeqExpo);
  }
  return status;
}

NLSStatus Ulmrik::prepareProtocol(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  // Stays false through each early return below and turns true only after the last step.
  m_bPrepared = false;
  MrProt& P = *pMrProt;
  SeqLim& L = *pSeqLim;
  const bool bNormal = L.isContextNormal();
  const bool bBinary = L.isContextPrepForBinarySearch();
  const uint32_t ulMask = L.getSeqDebugMode().getMask();
  const bool bDebugTiming = (ulMask & 0x200u) && (ulMask & 0x10u);
  const long lDim = static_cast<long>(P.kSpace().dimension());
  const bool b3D = lDim == SEQ::DIM_3;
  const bool b2D = lDim == SEQ::DIM_2;

  // 1.-2. Display mode of the ramp and the card options fixed for this build.
  L.getAngioTONERamp().setDisplayMode(b2D ? 1 : 4);
  // Read here because the kernel picks the family of the 3D pulse by it.
  m_lTONERamp_LONG = static_cast<long>(P.angio().TONERamp());
  // Translates the protocol's value into the card's option codes: 4 to "Read+Phase", 2 to
  // "Read+Slice" and 1 to "Off". Any other value is refused.
  switch (static_cast<long>(P.kSpace().POCS())) {
  case 4: m_lPFReco_SELECT = 8; break;
  case 2: m_lPFReco_SELECT = 9; break;
  case 1: m_lPFReco_SELECT = 7; break;
  default: return NLSStatus(kError);
  }
  m_lFlowCompPhase_SELECT = 1;
  m_lFlowCompSlice_SELECT = 1;
  m_lSlabOverlap_SELECT = 12;
  m_lReordering_SELECT = 17;
  m_lTONEPulseType_SELECT = 24;
  m_lTONEPulseDuration_SELECT = 36;
  // Code 47 is the 30 % option. The kernel does not read this member but has its own constant of
  // 0.3, so the two must be changed together.
  m_lEchoAsymmetry_SELECT = 47;
  m_lExcSlabThickness_LONG = 100;
  m_lFlowCompRead_SELECT = 2;
  // 3.-5.
  if ((ulMask & 0x200u) && (ulMask & 0x1u)) SEQ_TRACE_INFO("%s: () >>>>", kPrepare);
  // Fills the four signal and method members, which the check below needs.
  P.physiology().getPhysioMode(m_ePhysioSignal1, m_ePhysioMethod1, m_ePhysioSignal2, m_ePhysioMethod2);
  m_sWakeUp.setDuration(30);
  m_sWakeUp.setIdent("WakeUp");
  // Only a mode the limits declare: the host declares respiratory gating with the debug switch
  // alone, the real-time build always.
  if (seqcommon::refuseUndeclaredPhysioMode(
          kPrepare, L, m_ePhysioSignal1, m_ePhysioMethod1, m_ePhysioSignal2, m_ePhysioMethod2, bBinary,
          m_ePhysioSignal1 == SEQ::SIGNAL_RESPIRATION && m_ePhysioMethod1 == SEQ::METHOD_GATING
              ? "gating needs the debug switch DEBUG_SEQ_CARDIAC = 16"
              : nullptr))
    return NLSStatus(kError);
  // Flow compensation: the codes the kernel plays (1 none, 2 and 16 slice and readout, 4 readout,
  // 8 slice); the limits offer 64 too, which means nothing to the kernel.
  if (const long lFlowComp = static_cast<long>(P.flowComp()[0]);
      lFlowComp != 1 && lFlowComp != 2 && lFlowComp != 4 && lFlowComp != 8 && lFlowComp != 16) {
    if (!bBinary) SEQ_TRACE_ERROR("%s: flow compensation %ld is not defined", kPrepare, lFlowComp);
    return NLSStatus(kError);
  }

  // 6. Neighbouring slabs overlap by at least 3 images and 15 %.
  if (b3D) {
    const double n = static_cast<double>(P.kSpace().imagesPerSlab());
    for (long i = 0; i < P.sliceGroupList().size(); ++i) {
      // Negative factors mean overlap, and the stricter of two bounds applies: with 32 images 3 /
      // 32 is 0.094, so 0.15 decides; with 10 images 3 / 10 = 0.3 decides.
      const double d = P.sliceGroupList()[i].distanceFactor();
      // The test for a positive count comes first, so the division by n is never reached with
      // zero.
      if (!(n > 0.0) || d > -3.0 / n || d > -0.15) {
        if (bNormal)
          SEQ_TRACE_ERROR("%s: ERROR: overlap of at least 3 slices / maximal -15%% slice distance factor!!", kPrepare);
        return NLSStatus(kError);
      }
    }
    const long lFat = static_cast<long>(P.preparationPulses().fatSuppression());
    const long lWater = static_cast<long>(P.preparationPulses().waterSuppression());
    // 3D accepts neither fat suppression mode 1 nor a water suppression mode other than 4; this
    // refusal prints nothing.
    if (lFat == 1 || lWater != 4) return NLSStatus(kError);
  }
  // 7. RF spoiling is required.
  if (static_cast<long>(P.fastImaging().RFSpoiling()) == 0) {
    // Only a protocol update may correct the protocol. Elsewhere the caller's settings stay
    // untouched and the preparation fails.
    if (L.isContextPrepForMrProtUpdate()) {
      SEQ_TRACE_INFO("%s: RF spoiling is required, switching it on.", kPrepare);
      P.fastImaging().RFSpoiling(1);
    } else {
      if (bNormal) SEQ_TRACE_ERROR("%s: ERROR: RF spoiling is required.", kPrepare);
      return NLSStatus(kError);
    }
  }
  // 8.-9. Reordering.
  const NLS_STATUS lReo = ConfigureReordering(pMrProt, pSeqLim);
  // Compared with the exact success code, so even a status without failure bits ends the
  // preparation here.
  if (lReo != kSuccess) return NLSStatus(lReo);
  // Needs the settings ConfigureReordering has just made, and supplies the highest numbers and
  // centres read further down.
  if (!m_REOInfo.reorder3dE(pMrProt, pSeqLim)) return NLSStatus(m_REOInfo.getNLSStatus());
  // 10.
  if (b3D && static_cast<long>(P.multipleSeriesMode()) == 1) {
    if (!bBinary) SEQ_TRACE_ERROR("%s: Multiple series = off not allowed for 3D imaging", kPrepare);
    return NLSStatus(kError);
  }
  // 11.-12. Counts and loop settings. Neither 2D nor 3D cannot be measured: a failure.
  if (!b2D && !b3D) {
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", kPrepare, static_cast<int>(lDim));
    return NLSStatus(kError);
  }
  // Numbers start at 0, so a highest line of 191 means 192 lines. The kernel derives the largest
  // encoding step from this count and the centre.
  m_lLinesToMeasure = m_REOInfo.getHighestLinNo() + 1;
  m_lCenterLine = m_REOInfo.getKSCenterLin();
  m_lPartitionsToMeasure = b3D ? m_REOInfo.getHighestParNo() + 1 : 1;
  m_lCenterPartition = b3D ? m_REOInfo.getKSCenterPar() : 0;
  if (bDebugTiming)
    SEQ_TRACE_INFO("%s: LinesToMeasure=%ld, CenterLine=%ld, PartitionsToMeasure=%ld, CenterPartition=%ld", kPrepare,
                   m_lLinesToMeasure, m_lCenterLine, m_lPartitionsToMeasure, m_lCenterPartition);
  mySeqLoop.setlMultiSliceForm(4);
  mySeqLoop.setlPhases(1);
  mySeqLoop.setKernelCallsLoopLength(1);
  // The counts of lines and partitions are both 1 because the reordering entries set below give
  // the loop its length; real counts here would multiply the repetitions.
  mySeqLoop.setLinesToMeasure(1);
  mySeqLoop.setlPreparingTime(b3D && static_cast<long>(P.kSpace().ellipticalScanning()) != 0 ? 3000000 : 100000);
  mySeqLoop.setePATRefScanLoopMode(0);
  mySeqLoop.setdDistFacMinIfConcNo(b2D ? -1.0 : -0.5);
  mySeqLoop.setdSliceDelay_us(b2D ? -1.0 : -0.5);
  // The line loop walks the reordering's entries (the line argument is the entry index).
  mySeqLoop.setlReorderEntries(m_REOInfo.getNoOfReorderIndices());
  mySeqLoop.setPartitionsToMeasure(1);
  mySeqLoop.setbSegmentedLinesOrPartitions(static_cast<long>(P.PAT().PATMode()) != SEQ::PAT_MODE_NONE);
  mySeqLoop.setbRFSpoiling(true);
  mySeqLoop.setRunKernel(this);
  // 13.-14.
  if (!mySeqLoop.prep(pMrProt, pSeqLim, pSeqExpo)) return NLSStatus(mySeqLoop.getNLSStatus());
  // Available only once the loop is prepared. The count goes to the blocks below and into the RF
  // energy.
  const long kr = mySeqLoop.getKernelRequestsPerMeasurement(pSeqLim, 1);
  if (bDebugTiming) SEQ_TRACE_INFO("%s: lKernelRequestsPerMeasurement=%ld\n", kPrepare, kr);

  // 15.-17. Saturation and spoiler blocks.
  for (long i = 0; i < 6; ++i) {
    // Block i plays the protocol's regional saturation i.
    m_aRSat[i].mrfw_setRegionIndex(i);
    m_aRSat[i].setRequestsPerMeasurement(kr);
    m_aRSat[i].setGSWDGradientPerformance(pMrProt, pSeqLim);
  }
  m_TSat.setRequestsPerMeasurement(kr);
  m_TSat.setGSWDGradientPerformance(pMrProt, pSeqLim);
  m_CSatFat.setRequestsPerMeasurement(kr);
  m_CSatFat.setCSatMode(0);
  m_CSatFat.setGSWDGradientPerformance(pMrProt, pSeqLim);
  m_CSatWater.setRequestsPerMeasurement(kr);
  m_CSatWater.setCSatMode(1);
  m_CSatWater.setGSWDGradientPerformance(pMrProt, pSeqLim);
  m_MSat.setRequestsPerMeasurement(kr);
  m_MSat.setFrequencyOffset(1500.0);
  // Raised to at least 1, since it divides the repetition interval below.
  const double dSlices = static_cast<double>(std::max(P.sliceSeries().size(), 1L));
  // The time between two pulses in milliseconds: a TR of 30000 us with one concatenation and three
  // slices gives 10 ms.
  m_MSat.setRepetitionInterval_ms(static_cast<double>(P.tr()[0]) * static_cast<double>(P.concatenations()) / dSlices *
                                  0.001);
  m_MSat.setGSWDGradientPerformance(pMrProt, pSeqLim);
  m_SpoilGrad.setRequestsPerMeasurement(kr);
  m_SpoilGrad.setDuration(4000);
  const double M = fGSLGetROMoment(pMrProt);
  // Scaled from the readout moment, so the spoiling grows with the resolution; the first and third
  // components have opposite signs.
  m_SpoilGrad.setMoments(2.0 * M, 0.0, -2.0 * M);
  m_SpoilGrad.setGSWDGradientPerformance(pMrProt, pSeqLim);
  double dSBBEnergy = 0.0;
  // Comes before prepSBBAll, so that the blocks are prepared with the mode already applied.
  seqcommon::followWhisperMode(mySBBList, *pMrProt);
  if (!mySBBList.prepSBBAll(pMrProt, pSeqLim, pSeqExpo, &dSBBEnergy)) {
    // The block at which the list stopped supplies the status; if there is none, the general error
    // is returned.
    const SeqBuildBlock* pLast = mySBBList.getpSBBLastPrep();
    return NLSStatus(pLast != nullptr ? pLast->getNLSStatus() : kError);
  }
  // Summed only after prepSBBAll, when the durations are final. A block left out here would make
  // the kernel's minimum TR too short.
  long lSBBDuration = m_TSat.getDurationPerRequest() + m_CSatFat.getDurationPerRequest() +
                      m_CSatWater.getDurationPerRequest() + m_MSat.getDurationPerRequest() +
                      m_SpoilGrad.getDurationPerRequest();
  for (auto& rRSat : m_aRSat) lSBBDuration += rRSat.getDurationPerRequest();

  // 18.-19. Gradient performance.
  const long g = static_cast<long>(P.gradSpec().mode());
  // Modes 17, 18 and 20 use the hardware limits of 1, 2 and 4; the other modes index the limits
  // directly.
  const long m = g == 17 ? 1 : g == 18 ? 2 : g == 20 ? 4 : g;
  // Keeps 15 % below the hardware amplitude of the mode.
  const double dMaxAmpl = SysProperties::getGradMaxAmpl(m) * 0.85;
  double r = SysProperties::getGradMinRiseTime(m);
  // 15 % slower for these two modes, cut to a whole number: 10 becomes 11.5 and then 11.
  if (g == 17 || g == 1) r = std::trunc(r * 1.15);
  if (r < 8.125) r = 8.125;
  // Comes last on purpose of its effect: for these modes the protocol's rise time replaces the
  // value, and neither the 15 % nor the floor of 8.125 applies to it.
  if (g == 17 || g == 18 || g == 20) r = static_cast<float>(P.gradSpec().riseTime());
  // Rise time per amplitude unit times the amplitude gives the full ramp: 8.125 x 20 = 162.5 us,
  // rounded up to 170. The 0.1 protects the cast from a result just below the raster value.
  const long lRampTime = static_cast<long>(rasterUp(r * dMaxAmpl) + 0.1);
  if (bDebugTiming)
    std::printf("Using gradient performance: MaxAmpl = %f       lRampTime = %ld\n", dMaxAmpl, lRampTime);
  m_adMaxMagnitudes[0] = SysProperties::getGradMaxAmpl(1) * 0.88;
  m_adMaxMagnitudes[1] = SysProperties::getGradMaxAmpl(2);
  m_adMaxMagnitudes[2] = SysProperties::getGradMaxAmpl(4);
  // The excitation block has its own amplitudes and does not use dMaxAmpl.
  m_SBBExcitation.setMaxMagnitudes(m_adMaxMagnitudes, 0);
  m_SBBExcitation.setGSWDGradientPerformance(pMrProt, pSeqLim);

  // 20. Kernel timing; during the binary search a copy with the table's smaller fields of view
  // and thicknesses first.
  NLS_STATUS s = kSuccess;
  if (bBinary) {
    // A copy, so that the smaller geometry never reaches the caller's protocol.
    MrProt copy(P);
    const double dReadoutFOV = getNextSmallerReadoutFOV(pMrProt);
    const double dPhaseFOV = getNextSmallerPhaseFOV(pMrProt);
    const bool bCopy3D = static_cast<long>(copy.kSpace().dimension()) == SEQ::DIM_3;
    // In 3D the partition thickness is rounded down and turned back into a slab: 70 mm in 32
    // partitions gives 2.0 x 32 = 64 mm.
    const double dThickness =
        b2D ? getNextSmallerThickness(pMrProt)
            : getNextSmallerPartitionThickness(pMrProt) * (bCopy3D ? static_cast<double>(copy.kSpace().partitions()) : 1.0);
    for (long i = 0; i < copy.sliceSeries().size(); ++i) {
      Slice& rSlice = copy.sliceSeries().aAt(i);
      rSlice.readoutFOV(dReadoutFOV);
      rSlice.phaseFOV(dPhaseFOV);
      rSlice.thickness(dThickness);
    }
    s = fSEQCalculateKernel(&copy, pSeqLim, pSeqExpo, lSBBDuration, lRampTime, dMaxAmpl, r);
    // The real protocol has to be calculated last, because both runs write the same members and
    // the export below reads them. It is skipped when the smaller geometry already fails.
    if (!isFailure(s)) s = fSEQCalculateKernel(pMrProt, pSeqLim, pSeqExpo, lSBBDuration, lRampTime, dMaxAmpl, r);
  } else {
    s = fSEQCalculateKernel(pMrProt, pSeqLim, pSeqExpo, lSBBDuration, lRampTime, dMaxAmpl, r);
  }
  if (isFailure(s)) return NLSStatus(s);

  // 21. Slice positions: more than the array holds are refused before it is written.
  if (P.sliceSeries().size() > kMaxSlices) {
    SEQ_TRACE_ERROR("%s: %ld slices are more than the %ld slice positions", kPrepare, P.sliceSeries().size(), kMaxSlices);
    return NLSStatus(kError);
  }
  // Writes one entry per slice into m_asSLC, hence the size check before it.
  NLS_STATUS lStatus = fSUPrepSlicePosArray(pMrProt, pSeqLim, m_asSLC);
  if (isFailure(lStatus)) return NLSStatus(lStatus);
  // 22.-23.
  lStatus = fSSLSetRxGain(fSURxGainCode(pMrProt, pSeqLim, 10, 0), pMrProt, pSeqLim);
  if (isFailure(lStatus)) {
    std::printf("%s Error from %s \n", kPrepare, "fSSLSetRxGain");
    return NLSStatus(lStatus);
  }
  // Cleared first, so that repeated preparations do not pile up the entry.
  pSeqExpo->clearSequenceVariant();
  pSeqExpo->addtoSequenceVariant("TOF");
  // 24.
  pSeqExpo->setApplicationCard(7);
  pSeqExpo->setApplicationCardName("6");
  L.getFlowSensitivity().setDisplayMode(b3D ? 4 : 1);
  fSUSetSequenceString("fl", pMrProt, pSeqExpo);
  pSeqExpo->setNoOfDisplayedAsymmetricEchoes(1);
  const long lColumns = m_sADC01.getColumns();
  // Reads the ADC the kernel calculation has set up: 54 of 182 columns give 0.297. Zero columns
  // give 0 instead of a division by zero.
  pSeqExpo->setAsymmetricEcho(
      0, lColumns > 0 ? static_cast<double>(m_sADC01.Mdh().getKSpaceCentreColumn()) / static_cast<double>(lColumns) : 0.0);
  // 25.-26. Times.
  pSeqExpo->setMeasureTimeUsec(mySeqLoop.getMeasurementTimeUsec(pMrProt, pSeqLim, 0));
  pSeqExpo->setTotalMeasureTimeUsec(mySeqLoop.getTotalMeasTimeUsec(pMrProt, pSeqLim));
  pSeqExpo->setRelevantReadoutsForMeasTime(mySeqLoop.getlRelevantReadouts());
#ifndef SEQ_REALTIME
  // Used as a divisor below, so the estimate is made only when it is positive; otherwise 0 is
  // exported.
  const long h = mySeqLoop.getTrigHaltDuration();
  double dEstimated = 0.0;
  if ((L.isContextPrepForScanTimeCalculation() || bNormal) && h > 0) {
    // Total halt time over the time of one halt. Index 0 stands for the first measurement and 1
    // for each repetition: 500000 + 2 x 400000 us with halts of 100000 us make 13.
    const long lHalts = static_cast<long>(mySeqLoop.getdScanTimeTrigHalt(0) +
                                          static_cast<double>(P.repetitions()) * mySeqLoop.getdScanTimeTrigHalt(1)) /
                        h;
    if ((ulMask & 0x1000000u) != 0) SeqUT.setExpectedPhysioHalts(lHalts);
    dEstimated = fSUGetEstimatedMeasTimeUsec(pMrProt, pSeqExpo, lHalts, 0);
  }
  pSeqExpo->setEstimatedMeasureTimeUsec(dEstimated);
#endif
  // 27. RF energy: the excitation of every request of every measurement and the blocks'.
  const double dEnergy = m_SBBExcitation.getEnergyPerRequest() * (static_cast<double>(P.repetitions()) + 1.0) *
                             static_cast<double>(kr) +
                         dSBBEnergy;
  pSeqExpo->setRFEnergyInSequence_Ws(dEnergy);
  if (bDebugTiming)
    SEQ_TRACE_INFO("%s: MeasureTime=%.0f, TotalMeasureTime=%.0f, RelevantReadouts=%ld, RFEnergy=%f", kPrepare,
                   pSeqExpo->getMeasureTimeUsec(), pSeqExpo->getTotalMeasureTimeUsec(),
                   pSeqExpo->getRelevantReadoutsForMeasTime(), dEnergy);
  // 28.
  pSeqExpo->setMeasuredPELines(m_lLinesToMeasure);
  // The memory estimate reads the measured lines and partitions back, so both are stored before it
  // runs.
  pSeqExpo->setMeasured3dPartitions(m_lPartitionsToMeasure);
  pSeqExpo->setPhaseCorScans(0);
  pSeqExpo->setPreScans(0);
  // 29. Phase correction and the partial-Fourier reconstruction.
  long v = pSeqExpo->getPCAlgorithm() & ~(0x7L << 8);
  if (bNormal) SEQ_TRACE_INFO("%s: Initializing PCalgoValue --> %d", kPrepare, static_cast<int>(v));
  // Both POCS variants need coil combine mode 2. This message is printed during the binary search
  // too.
  if ((m_lPFReco_SELECT == 8 || m_lPFReco_SELECT == 9) && static_cast<long>(P.coilCombineMode()) != 2) {
    SEQ_TRACE_ERROR("%s: Error: POCS only possible with ACC", kPrepare);
    return NLSStatus(kError);
  }
  if (m_lPFReco_SELECT == 8) {
    // Bits 8 to 10 were cleared from the old value above, so 0x300 here or 0x500 below cannot mix
    // with an earlier choice; the remaining bits are kept.
    v |= 0x300;
    pSeqExpo->setPCAlgorithm(v);
    if (!bBinary) SEQ_TRACE_INFO("%s: ACC & POCS in read & phase: lPCAlgorithm = %d", kPrepare, static_cast<int>(v));
  } else if (m_lPFReco_SELECT == 9) {
    v |= 0x500;
    pSeqExpo->setPCAlgorithm(v);
    if (!bBinary) SEQ_TRACE_INFO("%s: ACC & POCS in read & slice: lPCAlgorithm = %d", kPrepare, static_cast<int>(v));
  } else {
    const long lPF = static_cast<long>(P.kSpace().phasePartialFourierFactor());
    if (P.calcRealPartImages() || P.calcPhaseImages() || lPF == 1 || lPF == 2) {
      // Replaces the whole value instead of combining it with v, so the bits kept above are
      // dropped in this case.
      pSeqExpo->setPCAlgorithm(lPF == 1 || lPF == 2 ? 3 : 2);
      const long b = static_cast<long>(P.kSpace().baseResolution());
      // Lengths are given for a base resolution of 256 and scaled; multiplying first keeps the
      // precision, so 320 gives 20 lines and 160 columns.
      pSeqExpo->setNoOfPhaseCorrLines(16 * b / 256);
      pSeqExpo->setLinSlopeLength(16 * b / 256);
      pSeqExpo->setNoOfPhaseCorrColumns(128 * b / 256);
      pSeqExpo->setColSlopeLength(128 * b / 256);
    } else {
      pSeqExpo->setPCAlgorithm(v);
    }
    if (!bBinary) SEQ_TRACE_INFO("%s: Deactivated POCS: lPCAlgorithm = %d", kPrepare, static_cast<int>(v));
  }
  // 30.-32. Reconstruction.
  if (b3D)
    pSeqExpo->setVEXAMode(1);
  else
    pSeqExpo->unsetVEXAMode(1);
  const double dRate = mySeqLoop.getDataRateMBytePerSec(pMrProt, pSeqLim, P.contrasts());
  const auto eScheme = static_cast<SEQ::ReorderingScheme>(static_cast<long>(P.kSpace().ellipticalScanning()) != 0 ? 3 : 2);
  if (!mySeqLoop.setVexaProgram(pMrProt, pSeqLim, pSeqExpo, dRate, eScheme)) return NLSStatus(mySeqLoop.getNLSStatus());
  // Read back after setVexaProgram and combined, so only the lowest bit changes.
  pSeqExpo->setVEXAProgramParam(24, pSeqExpo->getVEXAProgramParam(24) | 1);
  // Cut to a whole number and raised by one, so the request is never below the estimate: 12.7
  // gives 13, and so does 12.0.
  pSeqExpo->setVEXAProgramParam(27, static_cast<long>(calculateVEXAMemoryNeeded(pMrProt, pSeqLim, pSeqExpo)) + 1);
  // 33.
  const NLS_STATUS lPAT = fPATPrepPost(pMrProt, pSeqLim, pSeqExpo, &m_REOInfo);
  if (isFailure(lPAT)) {
    if (!bBinary) SEQ_TRACE_ERROR("%s: fPATPrepPost failed.", kPrepare);
    return NLSStatus(lPAT);
  }
  m_bPrepared = true;
  // Passes on the status of fPATPrepPost, which need not be kSuccess, only free of failure bits.
  return NLSStatus(lPAT);
}

} // namespace SEQ_ULMRIK
