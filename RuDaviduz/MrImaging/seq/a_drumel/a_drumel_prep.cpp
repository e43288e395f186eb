// drumel preparation: protocol checks, the physiology mode, line and partition counts, slice
// positions, the kernel's settings and velocity-pass table, the reordering; the loop, the
// saturation blocks, the kernel and the TR fill; measurement time, RF energy, the export record
// with the concomitant-field coefficients, parallel imaging and the reconstruction program.
#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel.h"

#ifdef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_drumel/RetroUI.h"
#endif
#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"
#include "config/AccMeasPerm.h"
#include "config/MeasNucleus.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "sequtil/SSL.h"
#include "sequtil/SUMeas.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns a protocol into a prepared measurement, or refuses it with a status code. fSEQPrep does
// this in one long run over the shared Kernel, RunLoop, slice array and saturation blocks, and
// each stage feeds the next: the reordering fixes the line count, the prepared loop yields the
// request counts, these go to the saturation blocks, and the prepared kernel gives the duration
// for the TR fill. Times, energy and reconstruction settings are then written to SeqExpo.
// drumelRetroTimes and drumelPassDisplay hold the gated timing and the mapping of flow directions.
// Retrospective gating changes many of the stages and adds final checks on phases and TR.
constexpr const char* kModule = "fSEQPrep";
constexpr NLS_STATUS kSeqError = 0xee14000d;
constexpr NLS_STATUS kInternalSuccess = 0x28140001;
constexpr long kMaxPasses = 6;

// The two highest bits decide: 0x28140001 lies below the bound and counts as success, 0xee14000d
// and 0xef1403ef lie above it and count as failure.
bool isFailure(NLS_STATUS status) { return status >= 0x40000000u; }

// A step that fails without a failure code of its own is reported as 0xee14000d, never as success.
NLS_STATUS failureOf(NLS_STATUS status) { return isFailure(status) ? status : kSeqError; }

// Phase and slice partial-Fourier factors by their protocol codes.
double partialFourierFactor(long lCode) {
  // The codes are single bits, not a running number. A code without a case, such as the 16 that
  // fSEQInit puts into the phase limits, means full sampling and is not treated as an error.
  switch (lCode) {
  case 1:
    return 0.5;
  case 2:
    return 0.625;
  case 4:
    return 0.75;
  case 8:
    return 0.875;
  default:
    return 1.0;
  }
}

// Writes to standard output, not to the trace. Many callers leave it out during a binary search,
// where refused protocols are a normal part of trying values.
void printError(const char* ptText) { std::fprintf(stdout, "%s Error from %s \n", kModule, ptText); }

} // namespace

// Plays the gated measurement through on a clock in microseconds and returns its end after the
// first measurement and after all of them. Example: one slice, ten groups, 20 scans per beat, TR
// 50000, RR 1000000 and two preparing requests. Preparation ends at 100000, the first group waits
// until 1000000, the tenth starts at 10000000 and ends at 11000000.
DrumelRetroTimes drumelRetroTimes(const MrProt* pMrProt, long lRR_us, long lScansPerBeat, long lGroupsPerSlice, long C,
                                  long lPreparingPerConcat, long lCorrectionRequests) {
  constexpr long kDelays = 64;
  const double dTR = static_cast<double>(pMrProt->tr()[0]);
  const double dRR = static_cast<double>(lRR_us);
  const long lSlices = pMrProt->sliceSeries().size();
  // At least one concatenation is assumed, because the count is a divisor below.
  const long lConcats = std::max(1L, C);
  const long lMeasurements = pMrProt->repetitions() + 1;
  DrumelRetroTimes times;
  double t = 0.0;
  for (long m = 0; m < lMeasurements; ++m) {
    // The delay is converted from ms to us. Measurement 1 uses entry 0; from measurement 64 on
    // entry 63 is reused, which keeps the index inside the table.
    if (m >= 1) t += 1000.0 * static_cast<double>(pMrProt->repetitionDelayTime()[std::min(m, kDelays) - 1]);
    for (long c = 0; c < lConcats; ++c) {
      // Chronological slices k with k mod C = c.
      const long lSlicesInConcat = lSlices > c ? (lSlices - c + lConcats - 1) / lConcats : 0;
      // Corrections are shared out by slice count, each share rounded down. Five slices in two
      // concatenations split into 3 and 2, so five correction requests split the same way.
      const long lCorrection = lSlices > 0 ? lCorrectionRequests * lSlicesInConcat / lSlices : 0;
      t += static_cast<double>(lPreparingPerConcat + lCorrection) * dTR;
      const long lGroups = lSlicesInConcat * lGroupsPerSlice;
      // With more concatenations than slices some hold no slice; these add only their preparing
      // time and wait for no R-wave.
      if (lGroups < 1) continue;
      // Every line group waits for the next R-wave and plays its heartbeat of whole requests; the
      // next group starts one heartbeat later.
      if (dRR > 0.0) t = std::ceil(t / dRR) * dRR + static_cast<double>(lGroups - 1) * dRR;
      else t += static_cast<double>(lGroups - 1) * static_cast<double>(lScansPerBeat) * dTR;
      t += static_cast<double>(lScansPerBeat) * dTR;
    }
    if (m == 0) times.dFirst_us = t;
  }
  times.dTotal_us = t;
  return times;
}

// Splits a direction code into the sign of the flow gradient and the value to display. Code 16
// gives sign 1 and display 2, codes 32 and 64 both give sign 1 and display 32. A code without a
// case takes sign -1 and is displayed unchanged, so adding a case also flips the sign for that
// code.
DrumelPassDisplay drumelPassDisplay(long lDisplayCode) {
  switch (lDisplayCode) {
  case 4:
    return {1, 0};
  case 8:
    return {1, 1};
  case 16:
    return {1, 2};
  case 32:
  case 64:
    return {1, 32};
  default:
    return {-1, lDisplayCode};
  }
}

// Changes the protocol as well as reading it: the phase count is overwritten. Failures leave in
// two ways. Those through exitE are traced, reduced to one code and export the negative fill time;
// the other returns pass their code on directly and skip that export. On success the status comes
// from fPATPrepPost, the last call that sets it.
NLS_STATUS fSEQPrep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  NLS_STATUS status = kInternalSuccess;
  // Remains 0 until TrTiFillTimes writes to it through its address, so an earlier exit through
  // exitE exports 0.
  long lNegativeFill = 0;
  const bool bBinarySearch = pSeqLim->isContextPrepForBinarySearch();

  // Exit E: a failure is traced and reported as 0xee14000d; the negative fill time is exported.
  const auto exitE = [&]() -> NLS_STATUS {
    // Status and fill time are captured by reference, so a caller must set status before calling.
    // The original code appears only in the trace, because it is replaced right after.
    if (isFailure(status)) {
      SEQ_TRACE_ERROR("%s: Status is Error %8.8lx\n", kModule, static_cast<unsigned long>(status));
      status = kSeqError;
    }
    pSeqExpo->setNegativeFillTime(lNegativeFill);
    return status;
  };

  // 1-2. Nucleus and physiology mode.
  const MeasNucleus nucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus());
  // Starting values for the shared trigger settings, which getPhysioMode then fills in. The signal
  // later selects the preparing time, and the method decides whether an estimated time is
  // calculated.
  TrigSignalHigh = 1;
  TrigMethodHigh = 1;
  TrigSignalLow = 1;
  TrigMethodLow = 1;
  pMrProt->physiology().getPhysioMode(TrigSignalHigh, TrigMethodHigh, TrigSignalLow, TrigMethodLow);

  // 3. Check A: a phase resolution above 100 % needs interpolation.
  if (pMrProt->kSpace().phaseResolution() > 1.0 && !pMrProt->kSpace().interpolation2D()) return kSeqError;

  // 4. Minimum rise times of the modes fast, normal, whisper: at least 8.125 us per mT/m.
  double adMinRiseTimes[3] = {0.0, 0.0, 0.0};
  const SEQ::Gradients aeModes[3] = {SEQ::GRAD_FAST, SEQ::GRAD_NORMAL, SEQ::GRAD_WHISPER};
  for (int i = 0; i < 3; ++i) {
    // A floor on the rise time is a ceiling on the slew rate: 8.125 us per mT/m corresponds to
    // about 123 T/m/s. A reported 5.0 is raised to 8.125, a reported 10.0 is kept.
    const double d = Kernel.getMinRiseTime(aeModes[i], 0);
    adMinRiseTimes[i] = d > 8.125 ? d : 8.125;
  }

  const long S = pMrProt->fastImaging().segments();
  // Mode 2 is the interleaved case, in which all slices share one TR. The request interval of MSat
  // and the measurement time below depend on it.
  const long lMultiSliceMode = static_cast<long>(pMrProt->kSpace().multiSliceMode());
  const bool bTSat = pMrProt->tSat().on();

  // 5. Check B.
  if (lMultiSliceMode == 2 && (bTSat || S > 1)) {
    status = kSeqError;
    if (!bBinarySearch) printError("TSat or segmentation only allowed with sequential multi slice.");
    return exitE();
  }
  // 6. Check C.
  if (static_cast<long>(pMrProt->PAT().PATMode()) == 4) {
    status = kSeqError;
    if (!bBinarySearch) printError("Veltra is not allowed with PC Angio.");
    return exitE();
  }
  // The kernel plays one readout per block and holds at most 25 segments per request.
  if (pMrProt->contrasts() != 1) {
    status = kSeqError;
    if (!bBinarySearch) {
      char tText[96];
      std::snprintf(tText, sizeof tText, "Contrasts %ld not supported (1 only)", pMrProt->contrasts());
      printError(tText);
    }
    return exitE();
  }
  // S is a divisor in several places below, so zero must be refused before any of them is reached.
  if (S < 1 || S > drumelMaxSegments) {
    status = kSeqError;
    if (!bBinarySearch) {
      char tText[96];
      std::snprintf(tText, sizeof tText, "Segments %ld outside 1..%ld", S, drumelMaxSegments);
      printError(tText);
    }
    return exitE();
  }

#ifndef SEQ_REALTIME
  // 7. The special card's preparation.
  status = m_RetroUI.prep(pMrProt, pSeqLim, pSeqExpo);
  if (isFailure(status)) {
    const uint32_t ulMask = pSeqLim->getSeqDebugMode().getMask();
    if ((ulMask & 0x1) && (ulMask & 0x80000)) SEQ_TRACE_ERROR("%s: Error from m_RetroUI.prep", kModule);
    return status;
  }
#endif

  // 8. Cardiac phases.
  const bool bRetro = isRetroGatingActive(pMrProt);
  // The phase count is written into the protocol before lPhases is read from it further down, so
  // the loop and all request counts use the new value. Without retrospective gating the count is
  // forced to 1, whatever the protocol held.
  if (bRetro) {
    Kernel.setlStartTimeWakeUp(300);
    pMrProt->physiology().phases(fCalcRetroMaxPhases(pMrProt));
  } else {
    pMrProt->physiology().phases(1);
  }

  // 9. Lines to measure.
  const double dPhasePFF = partialFourierFactor(static_cast<long>(pMrProt->kSpace().phasePartialFourierFactor()));
  // This is the number wanted from the protocol. It goes to the kernel and is replaced after the
  // reordering by the count the kernel reports.
  long lLines = 0;
  status = pMrProt->kSpace().linesToMeasureWithPFF(lLines, dPhasePFF, S, 0.5, 16);
  if (isFailure(status)) {
    printError("Missing lines to measure");
    return exitE();
  }

  // 10-11. Repetitions, phases, partitions. Counts beyond what a measurement can hold are refused
  // before the request counts are multiplied out.
  if (pMrProt->repetitions() < 0 || pMrProt->repetitions() > 65535 || pMrProt->averages() < 1 ||
      pMrProt->averages() > 65535) {
    status = kSeqError;
    if (!bBinarySearch) {
      char tText[96];
      std::snprintf(tText, sizeof tText, "Repetitions %ld or averages %ld outside 0..65535 / 1..65535",
                    static_cast<long>(pMrProt->repetitions()), static_cast<long>(pMrProt->averages()));
      printError(tText);
    }
    return exitE();
  }
  const long lRepetitionsPlus1 = pMrProt->repetitions() + 1;
  // Kept at 1 or more because it multiplies request counts and times; a zero would erase them.
  const long lPhases = pMrProt->physiology().phases() >= 1 ? pMrProt->physiology().phases() : 1;
  const long lDimension = static_cast<long>(pMrProt->kSpace().dimension());
  // Remains 1 unless the protocol is 3D and is exported later. The loop does not use this number
  // but takes its partition count from the reordering.
  long lPartitions = 1;
  if (lDimension == SEQ::DIM_3) {
    const double dSlicePFF =
        partialFourierFactor(static_cast<long>(pMrProt->kSpace().slicePartialFourierFactor()));
    status = pMrProt->kSpace().partitionsToMeasureWithPFF(lPartitions, dSlicePFF, 1, 0.5, 16);
    if (isFailure(status)) {
      printError("Missing Partitions to measure");
      return exitE();
    }
  } else {
    status = kInternalSuccess;
  }

  // 12. Slice positions.
  status = fSUPrepSlicePosArray(pMrProt, pSeqLim, asSLC);
  if (isFailure(status)) {
    printError("fSUPrepSlicePosArray");
    return exitE();
  }

  // 13. Kernel settings.
  Kernel.setSegments(std::clamp(S, 1L, drumelMaxSegments));
  Kernel.setContrasts(pMrProt->contrasts());
  Kernel.setLinesToMeasure(lLines);
  Kernel.setPrepScans(0);
  Kernel.setADCOSFactor(pSeqLim->getReadoutOSFactor());
  Kernel.setNeedFlowCompCalculation(true);

  // 14. Echo asymmetry.
  double dAsymmetry = 0.5;
  const bool bAsymmetricEcho = pMrProt->kSpace().asymmetricEcho();
  if (bAsymmetricEcho) {
    const long lMode = pMrProt->kSpace().asymmetricEchoMode();
    if (lMode == 1) {
      dAsymmetry = 0.365;
    } else if (lMode == 2) {
      dAsymmetry = 0.23;
    } else {
      SEQ_TRACE_ERROR("%s: Unknown asymmetry mode\n", kModule);
      return kSeqError;
    }
  }
  Kernel.setAsymmetry(dAsymmetry, pMrProt);

  // 15-16. Phase stabilisation.
  if (bRetro && pMrProt->phaseStabilize()) {
    if (!bBinarySearch) SEQ_TRACE_ERROR("%s: Cannot use retrogating and phase stabilization at the same time.", kModule);
    return kSeqError;
  }
  Kernel.setPhaseStabilization(pMrProt->phaseStabilize());

  // 17. Velocity passes: the reference pass, then one per encoding (at most five).
  const long lPasses = std::clamp(pMrProt->angio().encodings() + 1, 1L, kMaxPasses);
  Kernel.setNoOfVenc(lPasses);
  Kernel.setvenc(0, 0.0);
  Kernel.setFlowDir(0, SEQ::FLOW_DIR_NONE);
  Kernel.setFlowDirUI(0, static_cast<SEQ::FlowDirDisplay>(0x80));
  // Kernel keeps its settings between preparations, so the flag is cleared first. The loop then
  // sets it if at least one pass encodes along the phase direction.
  Kernel.setbFlowCompPhase(false);
  const Slice& firstSlice = pMrProt->sliceSeries().front();
  for (long q = 1; q < lPasses; ++q) {
    // Flow entries start at 0 but pass 0 is the reference, so pass q takes entry q - 1. The
    // velocity is scaled by ten: 90 in the protocol becomes 900.0 in the kernel.
    const Flow flow = pMrProt->angio().flow(q - 1);
    Kernel.setvenc(q, 10.0 * static_cast<double>(flow.velocity()));
    Kernel.setFlowDir(q, static_cast<SEQ::FlowDir>(flow.direction()));
    Kernel.setFlowDirUI(q, static_cast<SEQ::FlowDirDisplay>(flow.dirDisplay(firstSlice)));
    if (flow.direction() == SEQ::FLOW_DIR_PHASE) Kernel.setbFlowCompPhase(true);
    // The display code is stored first, read back, split into sign and display value, and then
    // overwritten with the latter. The split must run only once per pass, since a mapped value
    // would be mapped differently again.
    const DrumelPassDisplay display = drumelPassDisplay(static_cast<long>(Kernel.getFlowDirUI(q)));
    Kernel.m_ashFlowGradientSign[q] = display.sSign;
    Kernel.setFlowDirUI(q, static_cast<SEQ::FlowDirDisplay>(display.lDisplay));
  }

  // 18. Gradient performance.
  Kernel.setDefaultGradientPerformance();
  Kernel.setMinRiseTimes(adMinRiseTimes, -1);
  Kernel.setGSWDGradientPerformance(pMrProt, pSeqLim);

  // 19-20. Reordering.
  if (!Kernel.reorder(pMrProt, pSeqLim, pSeqExpo)) return failureOf(Kernel.getNLSStatus());
  // From here on lLines is the number the reordering really produced. With seven segments 252
  // lines are accepted and make 36 requests; 254 would leave two over and are refused.
  lLines = Kernel.getLinesToMeasure();
  // Each request measures S lines; lines beyond the last whole request would never be measured.
  if (lLines % S != 0) {
    status = kSeqError;
    if (!bBinarySearch) {
      char tText[112];
      std::snprintf(tText, sizeof tText, "Lines to measure %ld not a multiple of segments %ld", lLines, S);
      printError(tText);
    }
    return exitE();
  }

  // 21-22. Loop settings (and those of its retrospective gating).
  const long n = Kernel.getNoOfVenc();
  RetroGating& rRetro = pRunLoop->m_RetroGating;
  // These settings have to be made before rRetro.prep runs below.
  if (bRetro) {
    rRetro.m_lRetroMode = 2;
    rRetro.m_bUnitTestTrace = (pSeqLim->getSeqDebugMode().getMask() & 0x1000000) != 0;
    rRetro.m_lScanStep = 1;
    rRetro.m_bRepeatRejected = true;
  }
  RunLoop.setlTrigMode(1);
  RunLoop.setlPhases(lPhases);
  // Signal 1 is tested first and so wins over retrospective gating. In the last case TR times
  // phases is divided by the number of passes: TR 60000, one phase and two passes give 30000.
  long lPreparingTime_us = 0;
  if (TrigSignalHigh == 1)
    lPreparingTime_us = 500000;
  else if (bRetro)
    lPreparingTime_us = 1;
  else
    lPreparingTime_us = pMrProt->tr()[0] * lPhases / n;
  RunLoop.setlPreparingTime(lPreparingTime_us);
  RunLoop.setKernelCallsLoopLength(1);
  // The loop counts requests, not lines: 252 lines in seven segments make 36. Retrospective gating
  // adds one more line group, giving 37, and the outer maximum keeps the loop from being empty.
  RunLoop.setLinesToMeasure(std::max(1L, lLines / S + (bRetro ? 1 : 0)));
  RunLoop.setlReorderEntries(0);
  if (Kernel.getSegments() == 1)
    RunLoop.setSegmentMode(1, 0);
  else
    RunLoop.setSegmentMode(0, 1);
  RunLoop.setlKernelCallsPerTrigger(1);
  // Known only after the reordering. A 2D protocol passes 0 to the loop, and a dimension other
  // than 2D or 3D is refused here.
  const long P3D = Kernel.m_Reorder.getPartitionCount();
  if (lDimension == SEQ::DIM_2)
    RunLoop.setPartitionsToMeasure(0);
  else if (lDimension == SEQ::DIM_3)
    RunLoop.setPartitionsToMeasure(P3D);
  else
    return kSeqError;
  RunLoop.setlSliceAdjCalls(0);

  // 23. Retrospective gating.
  if (bRetro && !rRetro.prep(pMrProt, pSeqLim, pSeqExpo)) {
    SEQ_TRACE_ERROR("%s: pRunLoop->m_RetroGating.prep() failed", kModule);
    return kSeqError;
  }

  // 24-25. Loop preparation and its values.
  if (!RunLoop.prep(pMrProt, pSeqLim, pSeqExpo)) return failureOf(RunLoop.getNLSStatus());
  const long C = RunLoop.getlConcatenations();
  const long X1 = RunLoop.getlPreparingRequests();
  const long X2 = RunLoop.getlCorrectionRequests();
  const long X3 = RunLoop.getlPreparingScans();

  // 26. Requests: per slice and average the loop plays its line count for every partition.
  const long lSlices = pMrProt->sliceSeries().size();
  const long lSliceFactor = lMultiSliceMode == 2 ? lSlices : 1;
  const long lAverages = pMrProt->averages();
  // Taken from the prepared loop, so the additional line group of retrospective gating is already
  // included.
  const long lRequestsPerSlice = RunLoop.getlPartitionLoopLength() * RunLoop.getlLineLoopLength();
  // Under retrospective gating each line group is one heartbeat of DSCM requests (RetroGating),
  // not the loop's phases calls (those beyond the heartbeat play nothing).
  const long lScansPerGroup = bRetro ? rRetro.getDebugScanCountMax() : lPhases;
  const long lBaseRequests = lAverages * lRequestsPerSlice * lSlices * lScansPerGroup;
  // The loop plays phases calls for each preparing and correction call (phases is 1 without
  // retrospective gating).
  const long B = lBaseRequests + (X1 + X2) * lPhases;
  // A counts the blocks inside the requests, one per pass and segment: with two passes and seven
  // segments, 75 requests hold 1050 blocks. Q extends the requests, not the blocks, over all
  // repetitions and serves for the energy.
  const long A = n * S * B;
  const long Q = B * lRepetitionsPlus1;

  // 27-29. Saturation blocks.
  for (long k = 0; k < drumelNumberOfRSats; ++k) {
    char tIdent[32];
    std::snprintf(tIdent, sizeof tIdent, "KespFC%1ld", k + 1);
    RSat[k].setFlipAngle(90.0);
    RSat[k].setIdent(tIdent);
    // Regional saturation k plays the protocol's saturation region k (off when there is none).
    RSat[k].mrfw_setRegionIndex(k);
    RSat[k].setGSWDGradientPerformance(pMrProt, pSeqLim);
  }
  CSatFat.setFlipAngle(110.0);
  CSatFat.setCSatMode(0);
  CSatFat.setIdent("KespFCF");
  CSatFat.setGSWDGradientPerformance(pMrProt, pSeqLim);
  CSatWat.setFlipAngle(110.0);
  CSatWat.setCSatMode(1);
  CSatWat.setIdent("KespFCW");
  CSatWat.setGSWDGradientPerformance(pMrProt, pSeqLim);
  MSat.setFrequencyOffset(1500);
  MSat.setIdent("KespFC");
  MSat.setGSWDGradientPerformance(pMrProt, pSeqLim);
  const bool bRegularSat = Kernel.isRegularSat();
  // In regular mode the saturations are counted per block inside the kernel, otherwise once per
  // request.
  const long lSatRequests = bRegularSat ? A : B;
  for (long k = 0; k < drumelNumberOfRSats; ++k) RSat[k].setRequestsPerMeasurement(lSatRequests);
  CSatFat.setRequestsPerMeasurement(lSatRequests);
  CSatWat.setRequestsPerMeasurement(lSatRequests);
  MSat.setRequestsPerMeasurement(lSatRequests);
  const double dTR = static_cast<double>(pMrProt->tr()[0]);
  // Interval between two MSat pulses in ms. A TR of 70000 with seven segments and sequential
  // slices gives 10 ms in regular mode and 70 ms otherwise. In interleaved mode TR is also shared
  // among the slices; S is then 1 because of check B.
  MSat.setRepetitionInterval_ms(bRegularSat ? dTR / static_cast<double>(S) / static_cast<double>(lSliceFactor) * 0.001
                                            : dTR / static_cast<double>(lSliceFactor) * 0.001);
  // The spoiler follows the larger count in the TSat case too, because the kernel then plays it
  // together with TSat.
  SpoilGrad.setRequestsPerMeasurement(bTSat || bRegularSat ? A : B);
  SpoilGrad.setGSWDGradientPerformance(pMrProt, pSeqLim);
  TSat.setIdent("KespFC");
  TSat.setRequestsPerMeasurement(A);
  TSat.setGSWDGradientPerformance(pMrProt, pSeqLim);

  // 30-33. Block list, saturation time and the kernel's blocks.
  double dListEnergy = 0.0;
  // The request counts above must be set before the blocks are prepared here. The energy collected
  // is added to the total further down. On failure the last block prepared supplies the code, or
  // the general error if there is none.
  if (!mySBBList.prepSBBAll(pMrProt, pSeqLim, pSeqExpo, &dListEnergy)) {
    const SeqBuildBlock* pFailed = mySBBList.getpSBBLastPrep();
    return pFailed != nullptr ? failureOf(pFailed->getNLSStatus()) : kSeqError;
  }
  // Time the saturations need outside the kernel. It stays 0 in regular mode, where the kernel
  // receives the blocks itself, and it leaves out the spoiler when that belongs to TSat, so no
  // block is counted twice.
  long Ts = 0;
  if (!bRegularSat) {
    for (long k = 0; k < drumelNumberOfRSats; ++k) Ts += RSat[k].getDurationPerRequest();
    Ts += CSatFat.getDurationPerRequest() + CSatWat.getDurationPerRequest() + MSat.getDurationPerRequest();
    if (!bTSat) Ts += SpoilGrad.getDurationPerRequest();
  }
  // The kernel must know its blocks before it is prepared. If both conditions hold, the same
  // spoiler is simply passed twice.
  if (bTSat) {
    Kernel.setPointerToTSat(&TSat);
    Kernel.setPointerToSpoilGrad(&SpoilGrad);
  }
  if (bRegularSat) {
    Kernel.setPointerToSats(&MSat, RSat, static_cast<int>(drumelNumberOfRSats), &CSatWat, &CSatFat);
    Kernel.setPointerToSpoilGrad(&SpoilGrad);
  }

  // 34-36. Kernel preparation and the TR fill.
  if (!Kernel.prep(pMrProt, pSeqLim, pSeqExpo)) {
    if (bAsymmetricEcho && !bBinarySearch)
      SEQ_TRACE_ERROR("%s: This case should never happen!! Status is Error %lx\n", kModule,
                      static_cast<unsigned long>(Kernel.getNLSStatus()));
    return failureOf(Kernel.getNLSStatus());
  }
  // Only valid after the kernel's preparation. Tk plus Ts is the whole time of a request, which
  // the loop compares with TR to find the fill times.
  const long Tk = Kernel.getDurationPerRequest();
  if (!RunLoop.TrTiFillTimes(pMrProt, pSeqLim, pSeqExpo, Tk + Ts, 1, Tk + Ts, Ts, Tk, Ts, &lNegativeFill)) {
    // Only a failure with asymmetric echo outside a binary search goes through exitE; the other
    // cases return the loop's own code, turned into a failure if necessary.
    if (!bAsymmetricEcho || bBinarySearch) return failureOf(RunLoop.getNLSStatus());
    status = kSeqError;
    printError("Design error: in Sequence after call of TrTiFillTimes");
    return exitE();
  }

  // 37-39. RF energy and measurement time.
  const double dEnergyPerRequest = Kernel.getEnergyPerRequest();
  // Q already contains the repetitions, so this is the kernel's energy for the complete
  // measurement.
  const double E = dEnergyPerRequest * static_cast<double>(Q);
  double T = 0.0;
  if (!bRetro) {
    status = fSSLSetRxGain(fSURxGainCode(pMrProt, pSeqLim, 10, 0), pMrProt, pSeqLim);
    if (isFailure(status)) {
      printError("fSSLSetRxGain");
      return exitE();
    }
  }
  if (bRetro) {
    const DrumelRetroTimes times =
        drumelRetroTimes(pMrProt, rRetro.getRR_us(), rRetro.getDebugScanCountMax(), lAverages * lRequestsPerSlice, C,
                         X3 * lPhases, X2 * lPhases);
    // T covers the first measurement only. The remainder, delays included, is spread evenly over
    // the repetitions: 11 s for the first and 35 s in total with two repetitions give 12 s each.
    T = times.dFirst_us;
    RunLoop.setdMeasureTimeUsec(T, 0);
    if (pMrProt->repetitions() > 0)
      RunLoop.setdMeasureTimeUsec((times.dTotal_us - T) / static_cast<double>(pMrProt->repetitions()), 1);
    if (rRetro.isQuarnelTraceDeeply()) {
      SEQ_TRACE_INFO("%s: dTimePerKernel_us %9.3fms; dEnergyPerKernel %9.3f;", kModule, dTR / 1000.0,
                     dEnergyPerRequest);
      SEQ_TRACE_INFO("%s:      MEAS TIME    %9.3fms;      MEAS ENERGY %9.3f;", kModule, T / 1000.0, E);
    }
  } else {
    // Imaging requests: every slice in turn (sequential), or all slices within one TR (interleaved).
    const double dSlices = static_cast<double>(lSlices);
    // Interleaved slices share a TR, so only the concatenations count: five slices in one
    // concatenation need one pass, while sequentially they need five.
    const double dSlicePasses = lMultiSliceMode == 2 ? static_cast<double>(C) : dSlices;
    // Example: one average, 36 requests, TR 70000, one phase and one slice give 2520000 us; two
    // preparing scans in one concatenation add 140000. The trigger halt, the correction requests
    // and the TD between slices are added on top.
    T = static_cast<double>(lAverages) * static_cast<double>(lRequestsPerSlice) * dTR * static_cast<double>(lPhases) *
            dSlicePasses +
        RunLoop.getdScanTimeTrigHalt(0) +
        dTR * static_cast<double>(X3) * static_cast<double>(C) * static_cast<double>(lPhases) +
        static_cast<double>(X2) * dTR + (dSlices - 1.0) * static_cast<double>(pMrProt->td()[0]);
    RunLoop.setdMeasureTimeUsec(T, 0);
  }

  // 40-42. Estimated and total measurement time, energy.
  const long lPhysioHalts = ((lAverages * lLines) / S + 2) * lSlices * pMrProt->measurements();
  double dEstimated = 0.0;
  if (TrigMethodHigh != 1) {
    if (bRetro)
      dEstimated = fSUGetEstimatedMeasTimeUsec(pMrProt, pSeqExpo, lPhysioHalts, 0.0);
    else
      dEstimated = fSUGetEstimatedMeasTimeUsec(
          pMrProt, pSeqExpo, lPhysioHalts,
          static_cast<double>(pMrProt->physiology().scanWindow(pMrProt->physiology().signal(1))));
  }
  pSeqExpo->setEstimatedMeasureTimeUsec(dEstimated);
  pSeqExpo->setMeasureTimeUsec(T);
  // The loop derives the total from the measurement times handed to it above, so
  // setdMeasureTimeUsec must have run before.
  pSeqExpo->setTotalMeasureTimeUsec(RunLoop.getTotalMeasTimeUsec(pMrProt, pSeqLim));
  pSeqExpo->setRFEnergyInSequence_Ws(RunLoop.getEnergy(pMrProt) + dListEnergy + E);

  // 43-46. Export record.
  long lMeasuredLines = 0;
  status = pMrProt->kSpace().linesToMeasureWithPFF(lMeasuredLines, dPhasePFF, S, 0.5, 16);
  if (isFailure(status)) {
    printError("Missing lines to measure");
    return exitE();
  }
  pSeqExpo->setMeasuredPELines(lMeasuredLines);
  pSeqExpo->setMeasured3dPartitions(lPartitions);
  pSeqExpo->setNegativeFillTime(lNegativeFill);
  pSeqExpo->setNoOfDisplayedAsymmetricEchoes(1);
  pSeqExpo->setAsymmetricEcho(0, Kernel.m_Asymmetry);
  pSeqExpo->setApplicationCard(6);
  pSeqExpo->setApplicationCardName("8");
  fSUSetSequenceString(pMrProt->fastImaging().RFSpoiling() != 0 ? "fl" : "fi", pMrProt, pSeqExpo);
  Kernel.setFTFlags(pSeqExpo);
  pSeqExpo->setRelevantReadoutsForMeasTime(RunLoop.getlRelevantReadouts());
  pSeqExpo->setSharedDimension(1);
  pSeqExpo->setVEXAProgramParam(0, 2);
  pSeqExpo->setNSet(n);
  if (bRetro) {
    // Replaces the count exported above. Lines are numbered from zero, so the highest line plus
    // one covers the full range reached.
    pSeqExpo->setMeasuredPELines(Kernel.m_Reorder.getHighestLine() + 1);
    pSeqExpo->setVEXAProgramParam(20, lLines);
    pSeqExpo->setVEXAProgramParam(22, 100);
    pSeqExpo->setPhaseCorScans(lLines / S);
  } else {
    // Cleared explicitly so that no value from an earlier gated preparation remains in the export
    // record.
    pSeqExpo->setVEXAProgramParam(20, 0);
    pSeqExpo->setVEXAProgramParam(22, 0);
    pSeqExpo->setPhaseCorScans(0);
  }
  pSeqExpo->setPCAlgorithm(1);
#ifndef SEQ_REALTIME
  SeqUT.setSizeOfDimSet(n);
#endif

  // 47. Concomitant-field coefficients of each encoded pass.
  double dLarmorFactor = 0.0;
  // The first table entry matching the protocol's nucleus ends the search; its constant is scaled
  // by 1e-6.
  for (int i = 0; i < 10; ++i) {
    if (AccMeasPerm::getInstance().get_asNucleus_tType(i) == nucleus) {
      dLarmorFactor = static_cast<double>(AccMeasPerm::getInstance().get_asNucleus_lLarmorConstant(i)) * 1e-6;
      break;
    }
  }
  for (long q = 1; q < n; ++q) {
    // Each call leaves its results in the same kernel members, so they must be copied before the
    // next pass. Pass 0 carries no encoding and is skipped, hence pass 1 fills coefficients 0 to 3
    // and pass 2 fills 4 to 7. The first slice stands for all slices.
    if (!Kernel.calcMaxwellCoeff(asSLC[0], q, pSeqLim, dLarmorFactor)) return kSeqError;
    const int iBase = static_cast<int>(4 * (q - 1));
    pSeqExpo->setMaxwellCoefficients(iBase + 0, static_cast<float>(Kernel.m_dCx2y2));
    pSeqExpo->setMaxwellCoefficients(iBase + 1, static_cast<float>(Kernel.m_dCz2));
    pSeqExpo->setMaxwellCoefficients(iBase + 2, static_cast<float>(Kernel.m_dCxz));
    pSeqExpo->setMaxwellCoefficients(iBase + 3, static_cast<float>(Kernel.m_dCyz));
  }

  // 48. Readout accounting under retrospective gating.
  if (bRetro) {
    const double dSlicesInBH = std::ceil(static_cast<double>(lSlices));
    const long lMultiplier = lSlices * pMrProt->measurements();
    // One of the two further halts is not relevant for the readouts: 252 lines in seven segments
    // give 38 halts and 37 relevant readouts per slice. With three slices and one measurement 111
    // are exported, unless the navigator mode is 16.
    const long lPhysioHaltsPerSlice = (lAverages * lLines) / S + 2;
    const long lPrepHeartBeatsPerSlice = 2;
    const double dT = fSUGetEstimatedMeasTimeUsec(pMrProt, pSeqExpo, lPhysioHaltsPerSlice, 0.0);
    if (pMrProt->NavigatorParam().mode() == 16) {
      pSeqExpo->setMeasTimePerBreathholdUSec(dT * dSlicesInBH);
      pSeqExpo->setNoOfBreathholdsPerMeas(pMrProt->breathholds());
      pSeqExpo->setNoOfRelevantRxPerBreathhold(lPhysioHaltsPerSlice - 1);
      rRetro.setNoOfRelevantADCsForRetro((lPhysioHaltsPerSlice - 1) * lMultiplier);
      // Both branches replace the number taken from the loop earlier. Here it is built from the
      // breathholds, which must already be in the export record because they are read back from
      // it.
      pSeqExpo->setRelevantReadoutsForMeasTime(pMrProt->measurements() * pSeqExpo->getNoOfBreathholdsPerMeas() *
                                               pSeqExpo->getNoOfRelevantRxPerBreathhold());
    } else {
      rRetro.setNoOfRelevantADCsForRetro((lPhysioHaltsPerSlice - 1) * lMultiplier);
      pSeqExpo->setRelevantReadoutsForMeasTime(rRetro.getNoOfRelevantADCsForRetro());
    }
    if (rRetro.isQuarnelTraceDeeply()) {
      SEQ_TRACE_INFO("%s: dSlicesInBH                              %f  ", kModule, dSlicesInBH);
      SEQ_TRACE_INFO("%s: lMultiplier                              %ld ", kModule, lMultiplier);
      SEQ_TRACE_INFO("%s: lPrepHeartBeatsPerSlice                  %ld ", kModule, lPrepHeartBeatsPerSlice);
      SEQ_TRACE_INFO("%s: lPhysioHaltsPerSlice                     %ld ", kModule, lPhysioHaltsPerSlice);
      SEQ_TRACE_INFO("%s: lPhysioHalts                             %ld ", kModule, lPhysioHalts);
      SEQ_TRACE_INFO("%s: pMrProt->breathholds()                   %ld ", kModule,
                     static_cast<long>(pMrProt->breathholds()));
      SEQ_TRACE_INFO("%s: pSeqExpo->getMeasTimePerBreathholdUSec   %f  ", kModule,
                     pSeqExpo->getMeasTimePerBreathholdUSec());
      SEQ_TRACE_INFO("%s: pSeqExpo->getNoOfBreathholdsPerMeas      %ld ", kModule,
                     static_cast<long>(pSeqExpo->getNoOfBreathholdsPerMeas()));
      SEQ_TRACE_INFO("%s: pSeqExpo->getNoOfRelevantRxPerBreathhold %ld ", kModule,
                     static_cast<long>(pSeqExpo->getNoOfRelevantRxPerBreathhold()));
      SEQ_TRACE_INFO("%s: RunLoop.m_RetroGating.getNoOfRelevantADCsForRetro()     %ld ", kModule,
                     rRetro.getNoOfRelevantADCsForRetro());
      SEQ_TRACE_INFO("%s: pSeqExpo->getRelevantReadoutsForMeasTime()              %ld ", kModule,
                     static_cast<long>(pSeqExpo->getRelevantReadoutsForMeasTime()));
      SEQ_TRACE_INFO("%s: dMeasureTimeUsec                                        %f  ", kModule, T);
      SEQ_TRACE_INFO("%s: pSeqExpo->getTotalMeasureTimeUsec()                     %f  ", kModule,
                     pSeqExpo->getTotalMeasureTimeUsec());
    }
  }

  // 49. Parallel imaging.
  status = fPATPrepPost(pMrProt, pSeqLim, pSeqExpo, &Kernel.m_Reorder);
  if (isFailure(status)) {
    if (!bBinarySearch) printError("fPATPrepPost");
    return exitE();
  }

  // 50. Reconstruction program.
  if (lDimension == SEQ::DIM_3) {
    pSeqExpo->setVEXAProgramFilename("%ValdrinVexaProgs%\\VexaProgramPCAngio3DMax");
  } else if (lDimension == SEQ::DIM_2) {
    if (bRetro) {
      pSeqExpo->setVEXAProgramParam(25, 3);
      pSeqExpo->setVEXAProgramFilename("%ValdrinVexaProgs%\\VexaProgramPCAngio2D");
      pSeqExpo->setOnlineFFT(1);
      pSeqExpo->setVEXAProgramParam(30, 1);
      // The rate is exported in thousandths and truncated: 1.2345 MByte per second becomes 1234.
      pSeqExpo->setVEXAProgramParam(31,
                                    static_cast<long>(RunLoop.getDataRateMBytePerSec(pMrProt, pSeqLim, 1) * 1000.0));
      pSeqExpo->setOnlineFFT(1);
      pSeqExpo->setVEXAProgramParam(30, 1);
    } else {
      pSeqExpo->setVEXAProgramFilename("%ValdrinVexaProgs%\\VexaProgramPCAngio2D");
    }
  } else {
    return kSeqError;
  }
  if (!bRetro) return status;

  // 52-60. Under retrospective gating: the phase count and, in the normal context, a minimal TR
  // (the longest concatenation fill at most one TR increment).
  const uint32_t ulContext = pSeqLim->mrfw_context();
  // The check is the left operand and therefore runs in every context, but its result leads to a
  // refusal only in context 0.
  if (!checkNPhsPerHB(pMrProt) && ulContext == 0) {
    SEQ_TRACE_ERROR("%s checkNPhsPerHB failed: Number of phases out of range", kModule);
    return 0xef1403ef;
  }
  long lLongestSLFilltime = 0;
  // The worst concatenation decides. With fills of 30 and 80 and a TR increment of 50 the protocol
  // is refused below, since TR could still be lowered by a step.
  for (long k = 0; k < C; ++k) lLongestSLFilltime = std::max(lLongestSLFilltime, RunLoop.getlTRFillInConcat(k));
  const long lTRInc = pSeqLim->getTR()[0].getInc();
  if (ulContext == 0) {
    long lInnerFillTime = 0;
    long lOuterFillTime = 0;
    CalcKernelTRFillTimes(lInnerFillTime, lOuterFillTime, pMrProt, RunLoop.getlTRFillInConcat(0));
    // A request holds n * S blocks and so n * S - 1 gaps with the inner fill, plus the outer fill
    // once; two passes and seven segments give 13 gaps. The result is used for the trace only.
    const long lRealKernelDurationIncludingFilltimes =
        Kernel.getDurationPerRequest() + (n * S - 1) * lInnerFillTime + lOuterFillTime;
    SEQ_TRACE_INFO("%s PS: Kernel.getDurationPerRequest()        %ld;", kModule, Kernel.getDurationPerRequest());
    SEQ_TRACE_INFO("%s PS: pMrProt->tr()[0]                      %ld;", kModule, static_cast<long>(pMrProt->tr()[0]));
    SEQ_TRACE_INFO("%s PS: pSeqLim->getTR()[0].getInc()          %ld;", kModule, lTRInc);
    SEQ_TRACE_INFO("%s PS: RunLoop.getlTRFillInConcat(0)         %ld;", kModule, RunLoop.getlTRFillInConcat(0));
    SEQ_TRACE_INFO("%s PS: lRealKernelDurationIncludingFilltimes %ld;", kModule, lRealKernelDurationIncludingFilltimes);
    SEQ_TRACE_INFO("%s PS: lInnerFillTime                        %ld;", kModule, lInnerFillTime);
    SEQ_TRACE_INFO("%s PS: lOuterFillTime                        %ld;", kModule, lOuterFillTime);
    SEQ_TRACE_INFO("%s PS: Kernel.getNoOfVenc()                  %ld;", kModule, n);
    for (long k = 0; k < C; ++k)
      SEQ_TRACE_INFO("%s PS: SL filltime[%ld] = %ld;", kModule, k, RunLoop.getlTRFillInConcat(k));
    if (lLongestSLFilltime > lTRInc)
      SEQ_TRACE_INFO("%s PS: TR not minimized (lLongestSLFilltime = %ld > %ld = TRinc)", kModule, lLongestSLFilltime,
                     lTRInc);
    else
      SEQ_TRACE_INFO("%s PS: TR is minimized", kModule);
  }
  // Other contexts end here, so they accept a TR with a longer fill; only the normal context
  // enforces the minimum.
  if (!pSeqLim->isContextNormal()) return status;
  const long lTRMin = Tk + Ts;
  if (lLongestSLFilltime > lTRInc) {
    SEQ_TRACE_ERROR("SEQU_TE_TR_NOT_MINIMIZED:lLongestSLFilltime : %ld", lLongestSLFilltime);
    SEQ_TRACE_ERROR("SEQU_TE_TR_NOT_MINIMIZED:pSeqLim->getTR()[0].getInc() : %ld", lTRInc);
    SEQ_TRACE_ERROR("SEQU_TE_TR_NOT_MINIMIZED:lTRMin : %ld", lTRMin);
    // A code of its own, which lets the caller tell a TR that is too long from the phase count
    // failure above.
    return 0xef1403f1;
  }
  SEQ_TRACE_INFO("TE_TR_minimized:lLongestSLFilltime : %ld", lLongestSLFilltime);
  SEQ_TRACE_INFO("TE_TR_minimized:pSeqLim->getTR()[0].getInc() : %ld", lTRInc);
  SEQ_TRACE_INFO("TE_TR_minimized:lTRMin : %ld", lTRMin);
  return status;
}
