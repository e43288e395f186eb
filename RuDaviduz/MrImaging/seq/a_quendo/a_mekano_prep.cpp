// quendo preparation: checks and rejections, reordering, loop settings and preparation, pulse and
// kernel, saturation blocks, TR fill, measurement time, RF energy, export record and RF block
// information. Type 0 (the type this plug-in runs) is complete; of the view-sharing type 2 only
// the settings it shares with type 0 are made (the view-sharing passes are not simulated).
#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano.h"
#include "RuDaviduz/MrImaging/seq/common/ClippedPulse.h"
#include "RuDaviduz/MrImaging/seq/common/TriggerModes.h"
#include "RuDaviduz/MrImaging/seq/common/WhisperBlocks.h"
#include "config/Coils.h"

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
#include <cstdint>
#include <cstdio>

namespace {
constexpr NLS_STATUS kSeqSuccess = 0x28140002;
constexpr NLS_STATUS kSeqError = 0xee14000d;
constexpr const char* kPrepare = "cMekano::prepare";
} // namespace

// The steps run in a fixed order because later ones read what earlier ones set. The reordering
// gives the line and partition counts, these size the loop, the prepared loop gives the kernel its
// request count, kernel and saturation times go into the TR/TI fill, and the fill decides
// measurement time, energy and block records. Most results stay in members or in pSeqExpo, and a
// failing step returns at once, leaving what was already written in place. The protocol itself can
// be changed on the way, for example its scan window.
NLSStatus cMekano::prepare(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  NLS_STATUS lStatus = kSeqSuccess;
  long lNegativeFillTime = 0;
  // Bit 0 mutes most messages and turns the scan window correction of step 14 into a plain
  // rejection. Bit 1 lets preparation go on after the fill times could not be met.
  const bool bBinary = (pSeqLim->mrfw_context() & 0x1u) != 0;
  const bool bUpdate = (pSeqLim->mrfw_context() & 0x2u) != 0;
  const auto report = [&](const char* pszText) {
    if (!bBinary) std::printf("%s Error from %s \n", kPrepare, pszText);
  };
  // Records the current fill shortfall along with the rejection. The value stays 0 until
  // TrTiFillTimes has run, so earlier rejections report no shortfall. A status that is not a
  // failure is replaced by kSeqError, so a reject cannot be returned as a success.
  const auto rejectWithFill = [&](NLS_STATUS l) -> NLSStatus {
    pSeqExpo->setNegativeFillTime(lNegativeFillTime);
    return NLSStatus(mrfw::isFailure(l) ? l : kSeqError);
  };
  MrProt& P = *pMrProt;
  const long S = P.fastImaging().segments();
  const bool bSegmented = S > 1;
  const long T = m_SequenceType;

  // 2.-4.
  setMekanoParams(pMrProt);
  P.physiology().getPhysioMode(m_eSignal1, m_eMethod1, m_eSignal2, m_eMethod2);
  if (seqcommon::refuseUndeclaredPhysioMode(kPrepare, *pSeqLim, m_eSignal1, m_eMethod1, m_eSignal2,
                                            m_eMethod2, bBinary, seqcommon::kCardiacTriggersOnly))
    return NLSStatus(kSeqError);
  // Only the method of the first signal decides this, and the value 1 counts as not triggered. The
  // flag later selects the scan window check, the kernel calls per trigger and the trigger waits
  // in the RF blocks.
  const bool bTriggered = m_eMethod1 != 1;
  if (T == 2) {
    m_Reorder.setMekanoActive(true);
    m_RunLoop.setMekanoActive(true);
    m_Reorder.setADefinedAsFractionOfTotalPoints(true);
    m_Reorder.setPerformCheckForMissingPoints(isLowDoseCemra(pMrProt) || !bBinary);
    m_Reorder.setEnforceWholeIntegerRs(bTriggered);
    m_Reorder.setSizeOfCentralRegionPercent(P.centralRegionA());
    m_Reorder.setSamplingDensityPercent(P.samplingDensityB());
    if (static_cast<long>(P.PAT().PATMode()) == 4) {
      report("Veltra is not yet fully supported.");
      return rejectWithFill(kSeqError);
    }
  } else if (T == 0) {
    m_Reorder.setMekanoActive(false);
    m_RunLoop.setMekanoActive(false);
    m_Reorder.setPerformCheckForMissingPoints(!bBinary);
  }
  m_Reorder.setSquareSpiralSeed(true);
  m_Reorder.setReorderWeightAlgorithm(3);
  for (long i = 0; i < 4; ++i) m_Reorder.setReorderWeightParameter(i, m_adReorderWeightParameter[i]);
  // This comes after the general setting on purpose: it replaces algorithm 3 and clears the four
  // parameters just loaded, so no weight meant for algorithm 3 is carried into algorithm 1.
  if (m_bUseWeightAlgorithm1) {
    m_Reorder.setReorderWeightAlgorithm(1);
    for (long i = 0; i < 4; ++i) m_Reorder.setReorderWeightParameter(i, 0.0);
  }
  // 5.-7.
  lStatus = fSUPrepSlicePosArray(pMrProt, pSeqLim, m_asSLC);
  if (mrfw::isFailure(lStatus)) {
    std::printf("%s Error from %s \n", kPrepare, "fSUPrepSlicePosArray");
    return rejectWithFill(lStatus);
  }
  const bool b3D = P.kSpace().dimension() == SEQ::DIM_3;
  const bool bHesk = P.kSpace().bolus();
  if (bSegmented || b3D) m_RunLoop.setlSliceAdjCalls(0);
  if (T == 1) P.applicationDetails(1);
  // 8.
  if (bBinary && ((P.averages() > 1 && (T == 2 || bHesk)) || (P.satList().size() >= 1 && (T == 2 || bHesk))))
    return rejectWithFill(kSeqError);
  // 9.
  pSeqLim->getAngioDynamicSamplingDensityB().setDisplayMode(T == 2 && P.centralRegionA() > 99.9 ? 1 : 2);
  // 10.
  const long lPATMode = static_cast<long>(P.PAT().PATMode());
  const long lRefMode = static_cast<long>(P.PAT().RefScanMode());
  // True for fat suppression mode 1 or for at least one saturation region. It decides whether the
  // saturation blocks get requests at all, how many lines share one saturation and which
  // reordering scheme is exported.
  const bool bQuick = static_cast<long>(P.preparationPulses().fatSuppression()) == 1 || P.satList().size() >= 1;
  const auto trace = [&](const char* pszText) {
    if (!bBinary) SEQ_TRACE_ERROR("%s: %s", kPrepare, pszText);
  };
  if (lPATMode != 1 && lRefMode == 4 && bSegmented) {
    report("No segmentation for Tamrix RefScanMode 'separate'.");
    return rejectWithFill(kSeqError);
  }
  if (lPATMode == 4 && lRefMode == 4) {
    trace("ERROR: PATMode 'Veltra' not allowed in combination with ref.scan mode 'separate'.");
    return NLSStatus(kSeqError);
  }
  const long lAccel3D = P.PAT().AccelFact3D();
  if (lAccel3D > 1 && lRefMode == 2 && bQuick) {
    trace("ERROR: QuickFatSat not possible with Tamrix acceleration in both PE and 3D direction");
    return NLSStatus(kSeqError);
  }
  if (lAccel3D > 1 && lRefMode == 2 && bTriggered) {
    trace("ERROR: Physio.trigger not possible with Tamrix acceleration in both PE and 3D direction");
    return NLSStatus(kSeqError);
  }
  if (lAccel3D > 1 && bSegmented) {
    trace("ERROR: Tamrix^2 does not support segmented scanning");
    return NLSStatus(kSeqError);
  }
  // Once this has passed, a 2D protocol can have bQuick set only through its saturation regions.
  if (static_cast<long>(P.preparationPulses().fatSuppression()) == 1 && !b3D) {
    report("No fat saturation for 2D imaging.");
    return rejectWithFill(kSeqError);
  }
  const long lInversion = static_cast<long>(P.preparationPulses().inversion());
  // Mode 4 stands for no inversion. Because of this check an inversion implies S > 1 from here on,
  // which the TI calculation in steps 33 and 34 builds on.
  if (!bSegmented && lInversion != 4) {
    report("No inversion without segmentation.");
    return rejectWithFill(kSeqError);
  }
  if (P.adjustment().withTolerance() != SEQ::ADJ_TOLERANCE_MAXIMUM || !P.adjustment().valid()) {
    report("Adjustment tolerance has to be MAXIMUM");
    return rejectWithFill(kSeqError);
  }
  // Rejected without any message, even outside binary search.
  if (P.kSpace().ellipticalScanning() && (bQuick || bTriggered)) return NLSStatus(kSeqError);
  // 11.
  lStatus = fCalculateReordering(pMrProt, pSeqLim, m_adReorderInput[0], m_adReorderInput[1], &m_lLinesToMeasure,
                                 &m_lPATLinesToMeasure, &m_lKSpaceCenterLine, &m_lPartitionsToMeasure,
                                 &m_lPATPartitionsToMeasure, &m_lKSpaceCenterPartition);
  // The counts filled in by this call size the loop, the trigger window and the saturation
  // requests, so none of those steps may move above it.
  if (mrfw::isFailure(lStatus)) return rejectWithFill(lStatus);
  // A shot plays one line of each segment: at least one line per segment.
  if (bSegmented && m_lPATLinesToMeasure < S) {
    if (!bBinary)
      SEQ_TRACE_ERROR("%s: %ld segments need at least as many lines to measure (%ld lines)", kPrepare, S,
                      m_lPATLinesToMeasure);
    return rejectWithFill(kSeqError);
  }
  // 13.
  m_lPhases = std::max(1L, P.physiology().phases());
  // Only short-term averages are repeated inside one trigger window. With any other averaging mode
  // the factor is 1 and the averages do not lengthen the window.
  const long lAvgFactor = P.kSpace().averagingMode() == SEQ::SHORT_TERM ? P.averages() : 1;
  const long lLines = m_lPATLinesToMeasure;
  const long lPartitions = m_lPATPartitionsToMeasure;
  const long TR = P.tr()[0];
  // 14. Acquisition and scan window when triggered (in 64 bits: the product passes 2^31 inside
  // the limits).
  if (bTriggered) {
    m_RunLoop.setlTrigMode(1);
    const int64_t lDelay = P.physiology().triggerDelay(m_eSignal1);
    int64_t lNeeded = 0;
    if (bSegmented) {
      pSeqExpo->setAcqWindowFactor(static_cast<double>(lAvgFactor));
      lNeeded = lDelay + int64_t{TR} * m_lPhases * lAvgFactor;
    } else {
      pSeqExpo->setAcqWindowFactor(static_cast<double>(lLines * lAvgFactor));
      // Unsegmented, all lines of all phases must fit behind one trigger. With a delay of 100000
      // us, TR 5000 us, one phase, 128 lines and factor 1, this needs 100000 + 640000 = 740000 us.
      // The segmented branch leaves the lines out, since there one trigger covers one TR per phase
      // and average.
      lNeeded = lDelay + int64_t{m_lPhases} * lLines * TR * lAvgFactor;
    }
    m_lscanWindowNeeded_us = static_cast<long>(std::min<int64_t>(lNeeded, INT32_MAX));
    const int64_t lWindow = int64_t{P.physiology().scanWindow(m_eSignal1)} * 1000;
    if (lNeeded > lWindow) {
      // A window that is too short is a rejection during binary search. Otherwise the protocol's
      // window is widened and preparation goes on. The new value is rounded up to whole
      // milliseconds, so 740001 us becomes 741 ms and not 740, which would again be too short.
      if (bBinary) return NLSStatus(kSeqError);
      SEQ_TRACE_ERROR("%s: Line %4d; m_lscanWindowNeeded_us %ld > %ld", kPrepare, 3047,
                      static_cast<long>(lNeeded), static_cast<long>(lWindow));
      P.physiology().scanWindow(m_eSignal1, static_cast<long>(std::min<int64_t>((lNeeded + 999) / 1000, INT32_MAX)));
    }
  }
  // 15.
  const long lMSM = static_cast<long>(P.kSpace().multiSliceMode());
  if (lMSM == 1) {
    m_RunLoop.setlMultiSliceForm(4);
  } else if (lMSM == 2) {
    m_RunLoop.setlMultiSliceForm(2);
  } else {
    SEQ_TRACE_ERROR("%s: Unknown multiSliceMode = %d  ", kPrepare, static_cast<int>(lMSM));
    return NLSStatus(kSeqError);
  }
  // 16. A slice-selective inversion plays on the slab of the slice it inverts.
  m_RunLoop.setSelectiveIRPerSlice(true);
  m_RunLoop.setlPhases(std::max(m_lPhases, 1L));
  // A segmented loop step plays S lines, so the loop is shorter by that factor: 120 lines in 15
  // segments give 8 steps. The division drops a remainder: 100 lines give 6 steps, which play only
  // 90 lines per partition. The comparison with the reordering's entries below catches such a
  // mismatch.
  m_RunLoop.setLinesToMeasure(bSegmented ? std::max(lLines / S, 1L) : std::max(lLines, 1L));
  m_RunLoop.setPartitionsToMeasure(std::max(lPartitions, 1L));
  m_RunLoop.setKernelCallsLoopLength(1);
  // Above 0 only for unsegmented 3D, where the loop walks the reordering table as one flat list.
  // With 0 it nests lines and partitions instead, and the entry check below and the block times in
  // step 52 branch on this value.
  m_RunLoop.m_LoopLength3dE = bSegmented || !b3D ? 0 : m_Reorder.getNoOfReorderIndices();
  m_RunLoop.setlReorderEntries(m_RunLoop.m_LoopLength3dE);
  // The loop's lines x partitions x segments must be the reordering's entries, each played once:
  // otherwise calls would read outside the table (an elliptical table walked as a rectangle) or
  // leave entries out.
  if (m_RunLoop.m_LoopLength3dE <= 0) {
    const long lCalls = m_RunLoop.getLinesToMeasure() * m_RunLoop.getPartitionsToMeasure() * std::max(1L, S);
    if (lCalls != m_Reorder.getNoOfReorderIndices()) {
      if (!bBinary)
        SEQ_TRACE_ERROR("%s: %ld kernel calls do not play the %ld entries of the reordering", kPrepare, lCalls,
                        m_Reorder.getNoOfReorderIndices());
      return rejectWithFill(kSeqError);
    }
  }
  // 17.-18.
  m_lRawLinesPerSat = bSegmented ? 1 : (bQuick ? lPartitions : lLines);
  m_RunLoop.setlLinesPerSat(bQuick ? m_lRawLinesPerSat : 0);
  if (bTriggered) {
    // Has to agree with the window computed in step 14: a segmented call already covers its lines
    // within one TR, while unsegmented every line is a call of its own.
    const long n = bSegmented ? lAvgFactor : lLines * lAvgFactor;
    m_RunLoop.setlKernelCallsPerTrigger(n == 0 ? 1 : n);
  } else {
    m_RunLoop.setlKernelCallsPerTrigger(1);
  }
  // 19.-21.
  m_RunLoop.setePerformPreparingScans(T == 2 ? 1 : 0);
  if (bHesk && T != 0 && T != 1) {
    SEQ_TRACE_ERROR("%s: Undefined sequence type = %d  ", kPrepare, static_cast<int>(T));
    return NLSStatus(kSeqError);
  }
  long lPrepTime = 0;
  // In microseconds: a bolus protocol gets 1 s. Type 2 without bolus gets 0 when triggered,
  // otherwise 1 s for up to two measurements and 2 s for more.
  if (bHesk) lPrepTime = 1000000;
  else if (T == 2) lPrepTime = bTriggered ? 0 : (P.measurements() <= 2 ? 1000000 : 2000000);
  m_RunLoop.setlPreparingTimeUsec(lPrepTime);
  m_RunLoop.setlPreparingTime(0);
  m_RunLoop.setPerformTokTokTok(1);
  // 0 means no separate reference scans, 1 plays them once in the first measurement and 2 before
  // every measurement. A single nonzero delay is enough for 2: delays of 0, 500 and 0 for three
  // repetitions give mode 2. Above 65 repetitions only the first delay is looked at.
  long lRefLoopMode = 0;
  if (lPATMode != 1 && lRefMode == 4) {
    const long R = P.repetitions();
    if (R <= 0) {
      lRefLoopMode = 1;
    } else if (R > 65) {
      lRefLoopMode = P.repetitionDelayTime()[0] > 0 ? 2 : 1;
    } else {
      lRefLoopMode = 1;
      for (long i = 0; i < std::min(R, 64L); ++i)
        if (P.repetitionDelayTime()[i] > 0) lRefLoopMode = 2;
    }
  }
  m_RunLoop.setePATRefScanLoopMode(lRefLoopMode);
  // 22. The loop must be prepared: any refusal rejects (with the loop's failure, or 0xEE14000D).
  if (!m_RunLoop.prep(pMrProt, pSeqLim, pSeqExpo)) {
    std::printf("%s Error from %s \n", kPrepare, "m_RunLoop.prep() FAILED");
    return rejectWithFill(m_RunLoop.getNLSStatus());
  }
  // 23.-28.
  lStatus = fSelectAndPrepRFPulse(pMrProt, pSeqLim, pSeqExpo, &m_pRFExcit);
  if (mrfw::isFailure(lStatus)) return rejectWithFill(lStatus);
  // The transmitter must reach the flip angle the protocol asks (and the report shows).
  if (!clippedpulse::playsItsFlipAngle(*m_pRFExcit, kPrepare, bBinary))
    return rejectWithFill(m_pRFExcit->getNLSStatus());
  // The kernel is handed the pulse only after the flip angle check. It also needs its request
  // count and its parameters before calculateTiming and prep run.
  if (!m_KESPKernel.setRFPulseForExcitation(m_pRFExcit)) return NLSStatus(m_KESPKernel.getNLSStatus());
  m_KESPKernel.setRequestsPerMeasurement(m_RunLoop.getKernelRequestsPerMeasurement(pSeqLim, S));
  const bool bUltraFast = isUltraFastTETRMode(pMrProt);
  if (!bUltraFast && P.bandWidthPerPixel()[0] >= 1590.0) {
    SEQ_TRACE_ERROR("%s: BW higher than 1590 is only available with Ultra-Fast TE/TR mode;", kPrepare);
    return NLSStatus(kSeqError);
  }
  (void)fSetKernelParameter(pMrProt, pSeqLim);
  if ((!m_KESPKernel.calculateTiming(pMrProt, pSeqLim, pSeqExpo) || !m_KESPKernel.prep(pMrProt, pSeqLim, pSeqExpo)) &&
      mrfw::isFailure(m_KESPKernel.getNLSStatus()))
    return rejectWithFill(kSeqError);
  // Saved before the loop's fill is added in step 34. That sum starts from this saved value and
  // not from the kernel's current fill, so the loop's share is counted once.
  m_lKernelOwnTRFill = m_KESPKernel.getlTRFill();

  // 30.-32. Saturation blocks.
  const long lOneSeg = m_RunLoop.getKernelRequestsPerMeasurement(pSeqLim, 1);
  const long lSatDiv = bSegmented ? m_lPhases : lPartitions * m_lPhases;
  // One saturation per pass over the partitions, or per segmented call. For an unsegmented
  // protocol with one phase and 40 partitions, 2880 kernel requests give 2880 / 40 = 72
  // saturations. Without bQuick, or with a divisor of 0, there are none.
  const long lSatRequests = bQuick && lSatDiv > 0 ? lOneSeg / lSatDiv : 0;
  for (long i = 0; i < 2; ++i) {
    m_RSat[i].mrfw_setRegionIndex(i);
    m_RSat[i].setRequestsPerMeasurement(lSatRequests);
    char tIdent[33];
    std::snprintf(tIdent, sizeof tIdent, "kespRS%1ld", i + 1);
    m_RSat[i].setIdent(tIdent);
    m_RSat[i].setGSWDGradientPerformance(pMrProt, pSeqLim);
  }
  m_CSat.setRequestsPerMeasurement(lSatRequests);
  m_CSat.setCSatMode(0);
  m_CSat.setIdent("kespFS");
  m_CSat.setGSWDGradientPerformance(pMrProt, pSeqLim);
  m_SpoilGrad.setRequestsPerMeasurement(lSatRequests);
  m_SpoilGrad.setGSWDGradientPerformance(pMrProt, pSeqLim);
  // A block without requests plays nothing.
  m_SpoilGrad.setbSkipOnRun(lSatRequests == 0);
  seqcommon::followWhisperMode(m_SBBList, *pMrProt);
  // Collects the energy of the whole protocol. Step 36 adds the saturations for lMeas - 1
  // measurements only, so it relies on prepSBBAll having put those of the first measurement in
  // here.
  double E = 0.0;
  if (!m_SBBList.prepSBBAll(pMrProt, pSeqLim, pSeqExpo, &E)) {
    const SeqBuildBlock* pFailed = m_SBBList.getpSBBLastPrep();
    return NLSStatus(pFailed != nullptr ? pFailed->getNLSStatus() : kSeqError);
  }
  SeqBuildBlock* apSats[4] = {&m_RSat[0], &m_RSat[1], &m_CSat, &m_SpoilGrad};
  // The lead time is counted once per saturation group, together with the four blocks summed
  // below. The shot tail exists only for shots with an inversion, where it is added after the last
  // kernel.
  m_lSatLeadTime_us = lSatRequests > 0 ? m_KESPKernel.getlOverTime() : 0;
  m_lShotTail_us = bSegmented && lInversion != 4 ? m_KESPKernel.getlOverTime() : 0;
  m_dDurationInSATsPerRequest = static_cast<double>(m_lSatLeadTime_us);
  m_dRfEnergyInSATsPerRequest = 0.0;
  for (SeqBuildBlock* pB : apSats) {
    m_dDurationInSATsPerRequest += static_cast<double>(pB->getDurationPerRequest());
    m_dRfEnergyInSATsPerRequest += pB->getEnergyPerRequest();
  }
  // 33.-34. Kernel time and TR fill.
  const long lTOM = P.TOM();
  // Duration of one kernel call without the loop's fill, which is not known yet. For TOM 2 and 8
  // the first TE fill is taken off; the clamp keeps a negative TE fill from making the kernel
  // longer.
  long W = m_KESPKernel.getlTRMin() + m_KESPKernel.getlTRFill();
  if (lTOM == 2 || lTOM == 8) W -= std::max(0L, static_cast<long>(m_KESPKernel.getalTEFill()[0]));
  const long lSatsTime = getlScanTimeAllSats();
  bool bFill = true;
  if (lInversion == 4) {
    // Only a segmented shot has to fit its saturations into the TR: 15 segments of 5000 us with
    // 12000 us of saturations need 87000 us. Unsegmented, they are left out here and added to the
    // measurement time in step 35.
    const long lSat = bSegmented ? lSatsTime : 0;
    bFill = m_RunLoop.TrTiFillTimes(pMrProt, pSeqLim, pSeqExpo, S * W + lSat, 1, 0, 0, W, lSat, &lNegativeFillTime);
  } else {
    // TI ends at the excitation of the shot's kernel SB, which reads the k-space centre line: the
    // saturations, SB kernels, then the kernel's own time to its excitation centre.
    const long SB = m_Reorder.getNoOfSegmentsBeforeKSpaceCenter();
    // Example with S = 15, SB = 7, W = 5000, saturations 12000, RF centre 600 and tail 100 (all
    // us): the shot takes 87100 and the time to TI is 47600. The last two times passed, 40100 and
    // 47000, split the shot at the start of the centre kernel and must add up to the 87100.
    const long lToTI = lSatsTime + SB * W + m_KESPKernel.getTimeToRFCenter_us();
    bFill = m_RunLoop.TrTiFillTimes(pMrProt, pSeqLim, pSeqExpo, lSatsTime + S * W + m_lShotTail_us, 1, lToTI, lToTI,
                                    (S - SB) * W + m_lShotTail_us, lSatsTime + SB * W, &lNegativeFillTime);
  }
  if (!bFill && !bUpdate) return NLSStatus(m_RunLoop.getNLSStatus());
  // The kernel plays its own fill and the loop's (one call per TR; segmented calls get the loop's
  // fill end instead).
  m_KESPKernel.setlTRFill(m_lKernelOwnTRFill + (bSegmented ? 0 : std::max(0L, m_RunLoop.getlTRFill())));

  // 35. Measurement time: the loop's walk plus the saturations the kernel callback plays.
  const long lMeas = P.measurements();
  double dSatTime = 0.0;
  if (S == 1) dSatTime = m_dDurationInSATsPerRequest * static_cast<double>(lSatRequests);
  double dT = m_RunLoop.getMeasurementTimeUsec(pMrProt, pSeqLim, 0) + dSatTime;
  // The time including saturations goes back to the loop before the total is asked for. The total
  // then adds saturations only for the later measurements, relying on the loop to include those of
  // the first one.
  m_RunLoop.setdMeasureTimeUsec(dT, 0);
  // Every later measurement plays the same saturations.
  const double dTotal =
      m_RunLoop.getTotalMeasTimeUsec(pMrProt, pSeqLim) + static_cast<double>(lMeas - 1) * dSatTime;
  // The preparing calls play in every concatenation of every measurement, each lasting the loop's
  // call period (S x TR for a segmented call, TR for a shot with its inversion) and each with the
  // loop's inversion, in 3D as in 2D.
  const double dPrepCalls = static_cast<double>(m_RunLoop.getlConcatenations() * m_RunLoop.getlPreparingScans());
  const double dPrepTime = dPrepCalls * static_cast<double>(m_RunLoop.callPeriod_us());
  const double dPrepInversionEnergy =
      T == 0 && (!b3D || m_RunLoop.getbInversionInPreparingScans()) ? m_RunLoop.getRfEnergyRecovery() * dPrepCalls : 0.0;
  // 36. Energy.
  const double e = m_KESPKernel.getEnergyPerRequest();
  const double dReq = static_cast<double>(m_KESPKernel.getRequestsPerMeasurement());
  E += dReq * static_cast<double>(lMeas) * e;
  // The loop plays the preparing scans of a 2D protocol in every measurement, so their energy is
  // not taken off for the later measurements.
  // The saturations are played in every measurement.
  E += static_cast<double>(lMeas - 1) * m_dRfEnergyInSATsPerRequest * static_cast<double>(lSatRequests);
  // Entries divided by segments is the number of shots, and each shot has one inversion: 120
  // entries in 15 segments make 8 per slice, phase and average. Repetitions + 1 is the number of
  // measurements.
  E += m_RunLoop.getRfEnergyRecovery() * static_cast<double>(P.repetitions() + 1) * static_cast<double>(P.averages()) *
       static_cast<double>(m_lPhases) * static_cast<double>(m_Reorder.getNoOfReorderIndices()) *
       static_cast<double>(P.sliceSeries().size()) / static_cast<double>(std::max(1L, S));
  E += dPrepInversionEnergy * static_cast<double>(lMeas);
  if (lRefMode == 4) E += m_RunLoop.getdTotalRfEnergyPATRefScan();
  // 37.
  lStatus = fSSLSetRxGain(fSURxGainCode(pMrProt, pSeqLim, 10, 0), pMrProt, pSeqLim);
  if (mrfw::isFailure(lStatus)) return rejectWithFill(lStatus);
  // 38.
  const long lBase = P.kSpace().baseResolution();
  // The lower bound of 1 avoids a division by zero. With 256 phase encoding lines, 190 measured
  // ones (0.742) still select algorithm 1, while 189 (0.738) select algorithm 3.
  const long lPELines = std::max(1L, m_Reorder.getNoOfPhaseEncodingLines());
  if (static_cast<double>(m_lLinesToMeasure) / static_cast<double>(lPELines) >= 0.74) {
    pSeqExpo->setPCAlgorithm(1);
  } else {
    pSeqExpo->setPCAlgorithm(3);
    // Multiplying first keeps the integer division from losing small matrices: a base resolution
    // of 100 gives 1600 / 256 = 6 lines, whereas 100 / 256 would already be 0. A base of 320 gives
    // 20 lines and 160 columns.
    pSeqExpo->setNoOfPhaseCorrLines(lBase * 16 / 256);
    pSeqExpo->setLinSlopeLength(lBase * 16 / 256);
    pSeqExpo->setNoOfPhaseCorrColumns(lBase * 128 / 256);
    pSeqExpo->setColSlopeLength(lBase * 128 / 256);
  }
  // 39.-44.
  if (T == 2) fSUSetSequenceString(lMeas > 2 ? "fldyn" : "fl", pMrProt, pSeqExpo);
  else fSUSetSequenceString(lInversion == 4 ? "fl" : "tfl", pMrProt, pSeqExpo);
  pSeqExpo->setAdditionalScaleFactor(b3D ? (T == 1 ? 5.0 : 3.0) : 1.0);
  pSeqExpo->setNSet(1);
  pSeqExpo->setPhaseCorScans(0);
  pSeqExpo->setPreScans(m_RunLoop.getlPreparingScans());
  pSeqExpo->setMeasureTimeUsec(dT);
  pSeqExpo->setTotalMeasureTimeUsec(dTotal);
  pSeqExpo->setRFEnergyInSequence_Ws(E);
  pSeqExpo->setMeasuredPELines(m_lLinesToMeasure);
  pSeqExpo->setMeasured3dPartitions(m_lPartitionsToMeasure);
  pSeqExpo->setRelevantReadoutsForMeasTime(P.contrasts() * m_RunLoop.getlRelevantReadouts());
  if (T == 0 && !b3D && lMeas > 1) {
    // Replaces the measurement time set above: the preparing scans move into a field of their own,
    // and the total time stays as it was.
    pSeqExpo->setMeasureTimeUsec(dT - dPrepTime);
    pSeqExpo->setPreparingTimeInFirstMeasUSec(dPrepTime);
  }
  pSeqExpo->setApplicationCard(4);
  pSeqExpo->setApplicationCardName(T == 1 ? "11" : "9");
  pSeqExpo->setNoOfDisplayedAsymmetricEchoes(1);
  pSeqExpo->setAsymmetricEcho(0, m_KESPKernel.getadReadOutAsym(0));
  pSeqExpo->setGSWDLookaheadFactor(1.05);
  // Sets bit 0 and keeps the other bits of the parameter.
  if (T == 0 || T == 2) pSeqExpo->setVEXAProgramParam(24, pSeqExpo->getVEXAProgramParam(24) | 1);
  // 45.
  if (!bBinary) {
    const bool bShow = S == 1 && (T == 0 || T == 2);
    pSeqExpo->displayTimeToKSpaceCenter(bShow);
    pSeqExpo->setTimeToKSpaceCenter(bShow ? P.timeToCenter() : 0.0);
  }
  // 46.
  if (bHesk && b3D) {
    // The second reordering pass for 3D bolus protocols takes the intro and preparing times from
    // the loop, so it can run only after the loop has been prepared. A return value of 0 means
    // failure.
    m_Reorder.setIntroTime_us(m_RunLoop.getTokTokTokTime());
    m_Reorder.setPrepareTime_us(m_RunLoop.getlPreparingTimeUsec());
    if (m_Reorder.reorder3dE_Part2(pMrProt, pSeqLim, pSeqExpo) == 0) {
      SEQ_TRACE_ERROR("%s: m_Reorder.reorder3dE_Part2() FAILED.", kPrepare);
      return NLSStatus(kSeqError);
    }
  }
  // 47.-49.
  // Breast coils: the reconstruction restricts the repetitions it holds in memory.
  long lParam35 = 0;
  if (T == 0 && !bHesk && b3D && SelectedCoilElements(P.coilInfo(), pSeqLim->getCoilContext()).isOneApplProp("BREAST")) {
    lParam35 = 2;
    if (!bBinary) SEQ_TRACE_WARNING("%s: Warning: restricted number of repetitions for memory calculation used", kPrepare);
  }
  // Written in every case, so a 2 from an earlier preparation does not remain once the condition
  // no longer holds.
  pSeqExpo->setVEXAProgramParam(35, lParam35);
  m_RunLoop.setbSegmentedLinesOrPartitions(bSegmented);
  lStatus = fPATPrepPost(pMrProt, pSeqLim, pSeqExpo, &m_Reorder);
  if (mrfw::isFailure(lStatus)) {
    if (!bBinary) SEQ_TRACE_ERROR("%s: fPATPrepPost failed.", kPrepare);
    return NLSStatus(lStatus);
  }
  // 50.-51.
  const SEQ::ReorderingScheme eScheme = static_cast<SEQ::ReorderingScheme>(bHesk ? 3 : (bQuick && S == 1 ? 2 : 1));
  if (!m_RunLoop.setVexaProgram(pMrProt, pSeqLim, pSeqExpo, m_RunLoop.getDataRateMBytePerSec(pMrProt, pSeqLim, S), eScheme))
    return NLSStatus(m_RunLoop.getNLSStatus());
  if ((T == 0 && (bHesk || !b3D)) || T == 2) {
    // Set after setVexaProgram, so this name stands whatever that call chose.
    pSeqExpo->setVEXAProgramFilename("%ValdrinVexaProgs%\\VexaProgramMekano");
    pSeqExpo->setVEXAProgramParam(10, getMaxKyKzImages());
    if (b3D) pSeqExpo->setVEXAProgramParam(25, 3);
  }
  // 52. RF block information, outside binary search: per measurement its preparing scans, its
  // imaging (with the saturations and trigger waits it plays) and the delay before the next one.
  // The blocks add up to the played measurement (the stand-in loop plays no gap between
  // measurements, so the imaging blocks carry none).
  if (!bBinary && !(T == 2 && bTriggered)) {
    if (!pSeqExpo->resetAllRFBlockInfos()) {
      SEQ_TRACE_ERROR("%s: pSeqExpo->resetAllRFBlockInfos() failed", kPrepare);
      return NLSStatus(kSeqError);
    }
    m_lRFBlockInfoCount = 0;
    m_dRFBlockDurationSum = 0.0;
    m_dRFBlockEnergySum = 0.0;
    // The export record holds at most SeqExpo::kMaxRFBlocks blocks: with many measurements the
    // last one takes everything from there on, so that every repetition the limits allow is
    // reported.
    double dRestDuration_s = 0.0, dRestEnergy_Ws = 0.0;
    const auto block = [&](double dDuration_s, double dEnergy_Ws, const char* pszWhat) {
      // Keeps the last slot free for the collecting block. With room for 4 blocks, three are
      // written singly and everything later is summed into the rest values. Reporting true here
      // lets the measurement loop go on normally.
      if (m_lRFBlockInfoCount + 1 >= static_cast<long>(SeqExpo::kMaxRFBlocks)) {
        dRestDuration_s += dDuration_s;
        dRestEnergy_Ws += dEnergy_Ws;
        return true;
      }
      if (myRFBlockInfo(pMrProt, pSeqExpo, dDuration_s, dEnergy_Ws)) return true;
      SEQ_TRACE_ERROR("%s: myRFBlockInfo() for %s failed", kPrepare, pszWhat);
      return false;
    };
    const double dTR = static_cast<double>(TR);
    const double dRec = m_RunLoop.getRfEnergyRecovery();
    const double dSeg = static_cast<double>(S);
    const double dSlices = static_cast<double>(P.sliceSeries().size());
    const double dAvg = static_cast<double>(P.averages());
    const double dLineLoop = static_cast<double>(m_RunLoop.getLinesToMeasure());
    const double dPartLoop = static_cast<double>(m_RunLoop.getPartitionsToMeasure());
    if (bTriggered && m_lFillTimeBeforeRun_us > 0 &&
        !block(static_cast<double>(m_lFillTimeBeforeRun_us) * 1e-6, 0.0, "initial measurement delay"))
      return NLSStatus(kSeqError);
    if (P.noiseAdjust() && m_RunLoop.isNoiseMeasurement() &&
        !block(static_cast<double>(m_RunLoop.getNoiseMeasTime()) * 1e-6, 0.0, "Noise measurement"))
      return NLSStatus(kSeqError);
    for (long i = 0; i < lMeas; ++i) {
      const long lCountdown = m_RunLoop.getPerformTokTokTok();
      if (P.intro() && (lCountdown == 0 || (lCountdown == 1 && i == 0)) &&
          !block(static_cast<double>(m_RunLoop.getTokTokTokTime()) * 1e-6, 0.0, "TokTokTok"))
        return NLSStatus(kSeqError);
      // Mode 2 reports the scans in each measurement with an equal share of the total energy; mode
      // 1 puts all of it into the first measurement. Either way the shares add up to the total
      // that step 36 added to E.
      if ((lRefLoopMode == 2 || (lRefLoopMode == 1 && i == 0)) &&
          !block(static_cast<double>(m_RunLoop.getlDurationPATRefScan()) * 1e-6,
                 m_RunLoop.getdTotalRfEnergyPATRefScan() / (lRefLoopMode == 2 ? std::max(1.0, double(lMeas)) : 1.0),
                 "separate PAT ref scans"))
        return NLSStatus(kSeqError);
      // With the setting 0, which type 0 uses, the preparing scans are reported in every
      // measurement, otherwise only in the first.
      if (dPrepCalls > 0.0 && (m_RunLoop.getePerformPreparingScans() == 0 || i == 0) &&
          !block(dPrepTime * 1e-6 + dPrepCalls * m_dDurationInSATsPerRequest * 1e-6,
                 e * dPrepCalls * dSeg + dSeg * dPrepCalls * m_dRfEnergyInSATsPerRequest + dPrepInversionEnergy,
                 "preparing scans"))
        return NLSStatus(kSeqError);
      double dDuration = 0.0, dEnergy = 0.0;
      const double dTriggerTime = bTriggered ? m_RunLoop.getdScanTimeTrigHalt(i == 0 ? 0 : 1) * 1e-6 : 0.0;
      const double dSats = static_cast<double>(lSatRequests);
      if (m_RunLoop.m_LoopLength3dE <= 0) {
        // Counts loop calls, not excitations, so a segmented call counts once here and its energy
        // is multiplied by S. With 8 line steps, 15 segments, TR 5000 us and all other counts 1, n
        // is 8: the time is 8 * 15 * 5000 us = 0.6 s and the kernel energy 120 * e. If the whole
        // shot fits in one TR of 600000 us, the time is 8 * 0.6 s = 4.8 s.
        const double n = static_cast<double>(m_lPhases) * dAvg * dSlices * dPartLoop * dLineLoop;
        // A segmented call with an inversion plays its whole shot in one TR, otherwise a TR per line.
        // The saturations add to the calls' time as to the measurement time: only unsegmented,
        // a segmented call plays them inside its TRs.
        const double dCallTRs = m_RunLoop.shotPerTR() ? 1.0 : dSeg;
        dDuration = dTR * dCallTRs * n * 1e-6 + dTriggerTime + dSatTime * 1e-6;
        dEnergy = e * n * dSeg + dSats * m_dRfEnergyInSATsPerRequest + dRec * n;
      } else {
        const double n = static_cast<double>(m_RunLoop.m_LoopLength3dE) * static_cast<double>(m_lPhases) * dAvg * dSlices;
        dDuration = dTR * n * 1e-6 + dSatTime * 1e-6 + dTriggerTime;
        dEnergy = e * dSeg * n + dSats * m_dRfEnergyInSATsPerRequest + dRec * dAvg * dSeg;
      }
      if (!block(dDuration, dEnergy, "preparing scans")) return NLSStatus(kSeqError);
      if (i + 1 < lMeas) {
        // Up to 64 repetitions use their own delay entry; beyond that the first entry serves for
        // all. Delays are in milliseconds, so 500 is reported as 0.5 s. No delay follows the last
        // measurement.
        const long lIndex = P.repetitions() <= 64 ? i : 0;
        if (!block(static_cast<double>(P.repetitionDelayTime()[lIndex]) * 0.001, 0.0, "delay time"))
          return NLSStatus(kSeqError);
      }
    }
    // Calls myRFBlockInfo directly, since block() would only add to the sums again once the record
    // is nearly full. It is written even when nothing was collected, then with zero duration and
    // energy.
    if (!myRFBlockInfo(pMrProt, pSeqExpo, dRestDuration_s, dRestEnergy_Ws)) {
      SEQ_TRACE_ERROR("%s: myRFBlockInfo() for %s failed", kPrepare, "the last measurements");
      return NLSStatus(kSeqError);
    }
  }
  // 53.-55.
#ifndef SEQ_REALTIME
  if ((pSeqLim->getSeqDebugMode().getMask() & 0x1000000u) != 0)
    SeqUT.setAbsTETolerance(static_cast<double>(static_cast<long>(
        std::max(9.0, static_cast<double>(m_KESPKernel.ADC(0).getDuration()) * 0.015))));
#endif
  // This status becomes the result of the whole preparation, so a failure here rejects the
  // protocol although the export record is already filled.
  lStatus = fVerifyTOM(pMrProt, pSeqLim);
  // The cast drops the fraction and the added 1 keeps the value above the need: 12.3 is stored as
  // 13.
  if (T == 2) pSeqExpo->setVEXAProgramParam(27, static_cast<long>(calculateVEXAMemoryNeeded(pMrProt, pSeqLim, pSeqExpo)) + 1);
  return NLSStatus(lStatus);
}
