// kesp preparation: rejects protocols the sequence cannot measure, computes the reordering,
// prepares the loop, the excitation pulse, the kernel and every saturation, tagging and spoiler
// block, the quick-saturation periods, the TR/TI fill times, the measurement time and RF energy,
// and writes the results into the export record. Ends with the parallel-imaging completion.
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp_prep.h"

#include "RuDaviduz/MrImaging/seq/a_kesp/Tamrix.h"
#include "RuDaviduz/MrImaging/seq/common/TriggerModes.h"
#include "RuDaviduz/MrImaging/seq/common/WhisperBlocks.h"
#include "config/Coils.h"
#include "config/MSUProxy.h"
#include "config/SysProperties.h"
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

long PhysioSignalLow = 1;
long PhysioMethodLow = 1;
long lNoOfQuickSpoilGradsPerConcat = 0;
long s_i32ZSeg = -1;
long s_i32CSatShift = 0;
long lMdsSatTimePerCall_us = 0;
const long lMaxTimeBetweenQuickRSats_us = 150000;
const long lMaxTimeBetweenQuickWaterSats_us = 160000;

namespace {

constexpr NLS_STATUS kSeqError = 0xee14000d;
constexpr const char* ptModule = "fSEQPrep";

constexpr long kFatSat = 1;
constexpr long kFatSatQuick = 8;
constexpr long kWaterSat = 1;
constexpr long kWaterSatQuick = 8;
constexpr long kInversionOff = 4;

// "Error at <file>(<line>)": the trace of the checks without an operator message.
#define KESP_TRACE_ERROR_AT()                                                                     \
  SEQ_TRACE_AT(1, __FILE__, __LINE__, ptModule, "Error at %s(%d)", __FILE__, __LINE__)
#define KESP_TRACE_ERROR_AT_DOT()                                                                 \
  SEQ_TRACE_AT(1, __FILE__, __LINE__, ptModule, "Error at %s(%d).", __FILE__, __LINE__)

// The quantities of one preparation that several steps share.
struct Prep {
  uint32_t ulContext = 0;
  bool bBinarySearch = false;
  bool bProtUpdate = false;
  long S = 1;        // segments, at least 1
  long P = 1;        // physiological phases, at least 1
  long R = 1;        // measurements
  long L = 1;        // lines per kernel call
  long lSlices = 1;
  long C = 1;        // concatenations
  long K = 1;        // kernel calls per concatenation
  long lNReq = 0;    // kernel requests per measurement
  long lNCalls = 0;  // kernel calls per measurement
  long lNTag = 0;    // tagging requests per measurement
  long lLn = 1;      // lines to measure given to the loop
  long lPn = 1;      // partitions to measure given to the loop
  long lQFat = 0, lQWater = 0, lQRSat = 0;
  long lTReg = 0;    // saturation time played with every kernel call (us)
  long lTTs = 0;     // travelling saturation (us)
  double dEnergy = 0.0;
  long lNegativeFillTime = 0;
  bool bSequential = true;
  bool b3D = false;
  bool bResp = false; // respiratory triggering
  long lFat = 0, lWater = 0, lInversion = kInversionOff;
  long lMdsMode = 1;
  long lTR = 0;       // first TR (us)
};

// The failure exit: the negative fill time goes to the export record; a failure code is returned
// as it is, anything else as the general sequence error.
NLS_STATUS failureExit(SeqExpo* pSeqExpo, const Prep& p, NLS_STATUS lStatus) {
  pSeqExpo->setNegativeFillTime(p.lNegativeFillTime);
  return mrfw::isFailure(lStatus) ? lStatus : kSeqError;
}

// Dixon separates water and fat from an opposed-phase echo (TE[0] an odd multiple of the fat-water
// half period) and an in-phase echo (TE[1] an even one); the card offers only these echo times, to
// within the TE increment. True when the echo times are such, or no half period is known.
bool dixonEchoTimesFit(const MrProt* pProt, SeqLim* pSeqLim, double dHalf_us) {
  if (!(dHalf_us > 0.0)) return true;
  for (long c = 0; c < 2; ++c) {
    const double dTE = static_cast<double>(pProt->te()[c]);
    const long k = std::lround(dTE / dHalf_us);
    const double dTolerance_us = static_cast<double>(std::max(1L, pSeqLim->getTE()[c].getInc()));
    if (k < c + 1 || k % 2 != (c == 0 ? 1 : 0) || std::fabs(dTE - static_cast<double>(k) * dHalf_us) > dTolerance_us)
      return false;
  }
  return true;
}

void printOperatorMessage(const char* pszFrom) {
  std::fprintf(stdout, "%s Error from %s \n", ptModule, pszFrom);
  std::fflush(stdout);
}

bool isDue(long k, long lPeriod) { return lPeriod <= 0 || k % lPeriod == 0; }

} // namespace

// The protocol checks with an operator message, in order; the first that holds is the answer.
// Returns null when the protocol passes, "" for the check that fails without a message.
const char* kespPrepMessageCheck(const MrProt* pProt, bool bRespTrigger, long lPhases) {
  const MrKSpace& ks = pProt->kSpace();
  const MrPreparationPulses& pp = pProt->preparationPulses();
  const long lPATMode = pProt->PAT().PATMode();
  const long lRefScanMode = pProt->PAT().RefScanMode();
  const long lSegments = pProt->fastImaging().segments();
  const bool bSequential = ks.multiSliceMode() == SEQ::MSM_SEQUENTIAL;
  const bool bInterleaved = ks.multiSliceMode() == SEQ::MSM_INTERLEAVED;
  const bool b2D = ks.dimension() == SEQ::DIM_2;
  const bool b3D = ks.dimension() == SEQ::DIM_3;
  const bool bInversion = pp.inversion() != SEQ::INVERSION_OFF;
  const bool bSatRecovery = pp.satRecovery() != SEQ::SATREC_NONE;
  const bool bNonSelective = pProt->txSpec().excitation() == SEQ::EXCITATION_VOLUME_SELECTIVE;
  const bool bSWI = pProt->SWI();

  if (lPATMode == 4 && pProt->contrasts() > 1 && lRefScanMode == 2)
    return "No PATMode 'Veltra' with more than one contrast allowed.";
  if (pProt->parametricMapping() == 8 && pProt->repetitions() > 0)
    return "No T2-star map with more than one measurement allowed.";
  if (lPATMode == 4 && lRefScanMode == 4)
    return "PATMode 'Veltra' not allowed in combination with ref.scan mode 'separate'.";
  if (lSegments <= 1 && (bInversion || bSatRecovery || pp.darkBlood()))
    return "No inversion or darkblood without segmentation.";
  if (bSatRecovery && pp.darkBlood()) return "No saturation recovery pulse in combination with dark blood.";
  if (pProt->calcRealPartImages() && !bInversion) return "No real part reconstruction without inversion pulse.";
  if (bInterleaved && pProt->tSat().on()) return "TSat is only allowed with sequential multi slice.";
  if ((pProt->NavigatorParam().mode() & (64 | 128)) != 0 && b3D) return "Respiratory triggering is only allowed for 2D.";
  if (bRespTrigger && bSequential) return "Segmentation is only allowed with interleaved multi slice.";
  if (!bRespTrigger && bInterleaved && lSegments > 1) return "Segmentation is only allowed with sequential multi slice.";
  if (bRespTrigger && b3D) return "Respiratory triggering is only allowed for 2D.";
  if (bRespTrigger && lPhases > 1) return "Respiratory triggering is only allowed with a single phase.";
  if (!bSequential && pProt->gridTag().on()) return "No GridTag without sequential multislice.";
  if (!bSequential && !pProt->gridTag().on() && pProt->lineTag().on())
    return "No LineTag without sequential multislice.";
  if (!bSequential && !pProt->gridTag().on() && !pProt->lineTag().on() &&
      pp.inversion() == SEQ::VOLUME_SELECTIVE)
    return "No non-selective inversion without sequential multislice.";
  if (b2D && bNonSelective) return "";
  if (pProt->sliceSeries().size() > 1 && bNonSelective)
    return "No non-selective excitation with multiple slices/slabs.";
  if (bSWI && b2D) return "SWI is only supported for 3D imaging.";
  if (bSWI && pProt->flowComp()[0] != 2) return "SWI is not supported without flow compensation.";
  if (bSWI && pProt->adjustment().shimMode() != SEQ::SHIM_STANDARD)
    return "SWI is not supported without standard shim procedure.";
  if (bSWI && lPATMode == 4) return "SWI is not supported with SENSE.";
  if (bSWI && pProt->uncombImages()) return "SWI is not supported with Save Uncombined Images.";
  if (bSWI && pProt->coilCombineMode() == 1) return "SWI is not supported with coil combine mode: sum of squares.";
  if (bSWI && pProt->PAT().AccelFact3D() >= 2) return "SWI is not supported with Tamrix in partitions direction.";
  if (bSWI && pProt->fastImaging().RFSpoiling() == 0) return "SWI is not supported without rf-spoiling.";
  if (bSWI && pProt->reconstructionMode() == 2) return "SWI is not supported with phase image reconstruction.";
  // The loop plays neither a saturation-recovery nor a dark-blood preparation: such a protocol
  // would measure without the contrast it asks for.
  if (bSatRecovery) return "No saturation recovery pulse available.";
  if (pp.darkBlood()) return "No dark blood preparation available.";
  return nullptr;
}

namespace {

// Loop settings before the loop's preparation. False: the respiratory scan window is too short.
bool setLoopSettings(MrProt* pProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Prep& p) {
  RunLoop.setdSliceDelay_us(0.0);
  RunLoop.setdDistFacMinIfConcNo(p.lInversion == SEQ::SLICE_SELECTIVE ? 0.2 : 0.0);
  // A slice-selective inversion inverts each slice on its own position before the slice's kernel
  // calls, so that every slice has the TI set; the non-selective one plays once per call period.
  RunLoop.setSelectiveIRPerSlice(true);
  seqcommon::followWhisperMode(RunLoop.getIRselBlock(), *pProt);
  RunLoop.setlMultiSliceForm(p.bSequential ? 4 : 2);
  RunLoop.setlPreparingTime(p.S < 2 || p.bResp ? 0 : 1);
  // Phase-correction scans follow the protocol on every preparation, so that a former protocol's
  // setting does not stay in the loop.
  RunLoop.setPhaseCorScans(pProt->calcRealPartImages());
  if (pProt->calcRealPartImages()) RunLoop.setlPreparingTime(0);

  if (PhysioMethodHigh == SEQ::METHOD_TRIGGERING && PhysioSignalHigh == SEQ::SIGNAL_RESPIRATION) {
    RunLoop.setlTrigMode(2);
    RunLoop.setlRespKernelsWhileWaiting(1);
    RunLoop.setbRespGateEveryKernel(false);
    RunLoop.setbRespTrace((pSeqLim->getSeqDebugMode().getMask() & 0x1000000u) != 0);
    RunLoop.setlLinesPerTrigger(p.S);
    pSeqExpo->setAcqWindowFactor(static_cast<double>(p.S));
    const double dWindow_us = 1000.0 * static_cast<double>(pProt->physiology().scanWindow(PhysioSignalHigh));
    const double dNeeded_us = static_cast<double>(pProt->physiology().triggerDelay(PhysioSignalHigh)) +
                              pSeqExpo->getAcqWindowFactor() * static_cast<double>(p.lTR);
    if (dWindow_us < dNeeded_us) return false;
  } else {
    // Calls repeated while waiting for a trigger belong to respiratory triggering only.
    RunLoop.setlRespKernelsWhileWaiting(0);
    if (PhysioMethodHigh == SEQ::METHOD_TRIGGERING) RunLoop.setlTrigMode(1);
    RunLoop.setlLinesPerTrigger(1);
    pSeqExpo->setAcqWindowFactor(1.0);
  }

  RunLoop.setlPhases(p.P);

  const bool bEllipticalOrPAT3D =
      pProt->kSpace().ellipticalScanning() ||
      (pProt->PAT().PATMode() != SEQ::PAT_MODE_NONE && pProt->PAT().AccelFact3D() >= 2);
  long lReorderEntries = 0;
  if (!p.b3D) {
    if (p.lMdsMode == 4) {
      const long M = std::max(1L, pProt->MDS().segments());
      p.lLn = (lLinesToMeasure + M - 1) / M;
      p.lPn = M;
    } else if (p.bResp) {
      p.lLn = lLinesToMeasure;
      p.lPn = 1;
    } else {
      p.lLn = lLinesToMeasure / p.S;
      p.lPn = 1;
    }
  } else if (bEllipticalOrPAT3D) {
    lReorderEntries = Reorder.getNoOfReorderIndices();
  } else {
    p.lLn = lLinesToMeasure;
    p.lPn = lPartitionsToMeasure / p.S;
  }
  if (!p.b3D || !bEllipticalOrPAT3D) {
    p.lLn = std::max(1L, p.lLn);
    p.lPn = std::max(1L, p.lPn);
    RunLoop.setLinesToMeasure(p.lLn);
    RunLoop.setPartitionsToMeasure(p.lPn);
  } else {
    p.lLn = std::max(1L, RunLoop.getLinesToMeasure());
    p.lPn = std::max(1L, RunLoop.getPartitionsToMeasure());
  }
  RunLoop.setlReorderEntries(lReorderEntries);

  if (p.b3D || p.S > 1) RunLoop.setlSliceAdjCalls(0);
  RunLoop.setKernelCallsLoopLength(1);
  RunLoop.setlKernelCallsOffset(0);
  RunLoop.setbMultiLineCalls(p.L != 1);
  RunLoop.setePATRefScanLoopMode(
      pProt->PAT().PATMode() != SEQ::PAT_MODE_NONE && pProt->PAT().RefScanMode() == SEQ::PAT_REF_SCAN_EXTRA ? 1 : 0);
  return true;
}

// Kernel requests of one measurement at the given lines per call. The loop plays the phases'
// kernel calls in every call period, its preparing, phase-correction and reference periods
// included, while its request count takes those periods once.
long kernelRequests(SeqLim* pSeqLim, const Prep& p, long lLinesPerCall) {
  const long lRequests = RunLoop.getKernelRequestsPerMeasurement(pSeqLim, lLinesPerCall);
  const long lOtherPeriods = RunLoop.getlPreparingRequests() + RunLoop.getlCorrectionRequests();
  return lRequests + (p.P - 1) * lOtherPeriods * lLinesPerCall;
}

// Requests of a quick saturation: every kernel call when it is regular (or played as one), else
// the quick saturations per concatenation for every pass over the slices.
long quickRequests(const Prep& p, bool bQuick, long lQ) {
  return bQuick ? p.C * (p.lNCalls / p.lSlices) * lQ : p.lNCalls;
}

// Steps of the fat, water and regional saturations, magnetization transfer, travelling
// saturation, spoiler and tagging, up to the preparation of the block list.
NLS_STATUS prepSaturations(MrProt* pProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Prep& p,
                           const MSUProxy& theMSU) {
  // Quick fat and water saturation.
  if (p.lFat == kFatSatQuick) {
    long lMaxTime_us = 0;
    switch (pProt->preparationPulses().fatSatMode()) {
    case 1: lMaxTime_us = 75000; break;
    case 2: lMaxTime_us = 50000; break;
    default:
      SEQ_TRACE_ERROR("%s: Unknown fat sat mode = %d  ", ptModule,
                      static_cast<int>(pProt->preparationPulses().fatSatMode()));
      return kSeqError;
    }
    const NLS_STATUS l = fCalculateNoOfQuickSatsPerConcat(pProt, lMaxTime_us, p.K, &p.lQFat,
                                                          &lNoOfKernelsBetweenQuickFatSats,
                                                          &bIgnoreQuickFatSat, 1);
    if (mrfw::isFailure(l)) return failureExit(pSeqExpo, p, l);
  } else {
    p.lQFat = 0;
    lNoOfKernelsBetweenQuickFatSats = 0;
    bIgnoreQuickFatSat = false;
  }
  CSatFat.setRequestsPerMeasurement(quickRequests(p, p.lFat == kFatSatQuick && !bIgnoreQuickFatSat, p.lQFat));
  CSatFat.setCSatMode(0);
  CSatFat.setIdent("kespFS");
  CSatFat.setGSWDGradientPerformance(pProt, pSeqLim);

  if (p.lWater == kWaterSatQuick) {
    const NLS_STATUS l = fCalculateNoOfQuickSatsPerConcat(pProt, lMaxTimeBetweenQuickWaterSats_us, p.K,
                                                          &p.lQWater, &lNoOfKernelsBetweenQuickWaterSats,
                                                          &bIgnoreQuickWaterSat, 1);
    if (mrfw::isFailure(l)) return failureExit(pSeqExpo, p, l);
  } else {
    p.lQWater = 0;
    lNoOfKernelsBetweenQuickWaterSats = 0;
    bIgnoreQuickWaterSat = false;
  }
  CSatWater.setRequestsPerMeasurement(
      quickRequests(p, p.lWater == kWaterSatQuick && !bIgnoreQuickWaterSat, p.lQWater));
  CSatWater.setCSatMode(1);
  CSatWater.setIdent("kespWS");
  CSatWater.setGSWDGradientPerformance(pProt, pSeqLim);

  // Regional saturations.
  const MrSatList& sats = pProt->satList();
  for (long k = 0; k < sats.size(); ++k) {
    if (sats[k].quick())
      ++lNumberOfQuickPRSats;
    else
      ++lNumberOfRegularPRSats;
  }
  if (lNumberOfQuickPRSats > 0) {
    const NLS_STATUS l = fCalculateNoOfQuickSatsPerConcat(
        pProt, lMaxTimeBetweenQuickRSats_us, p.K, &p.lQRSat, &lNoOfKernelsBetweenQuickRSats,
        &bIgnoreQuickRSat, std::max(lNoOfKernelsBetweenQuickFatSats, 1L));
    if (mrfw::isFailure(l)) return failureExit(pSeqExpo, p, l);
  } else {
    p.lQRSat = 0;
    lNoOfKernelsBetweenQuickRSats = 0;
    bIgnoreQuickRSat = false;
  }
  for (long k = 0; k < kespNumberOfRSats; ++k) {
    const bool bQuick = k < sats.size() && sats[k].quick();
    SBBRSat[k].setRequestsPerMeasurement(quickRequests(p, bQuick && !bIgnoreQuickRSat, p.lQRSat));
    char tIdent[32];
    std::snprintf(tIdent, sizeof tIdent, "kespRS%1ld", k + 1);
    SBBRSat[k].setIdent(tIdent);
    SBBRSat[k].setGSWDGradientPerformance(pProt, pSeqLim);
  }
  const bool bFatSat = p.lFat == kFatSat || p.lFat == kFatSatQuick;
  if (p.lMdsMode == 4) {
    SBBRSat[0].setGradSpoiling(!bFatSat);
    for (long k = 1; k < kespNumberOfRSats; ++k) SBBRSat[k].setLastRampDownOutsideSBB(true);
    SBBRSat[0].setLastRampDownOutsideSBB(bFatSat);
  } else {
    // Spoiling after the first region when this protocol has one (the block's region number is
    // only known once it has been prepared, so an earlier preparation's would decide).
    SBBRSat[0].setGradSpoiling(SBBRSat[0].isOn(pProt));
    for (long k = 0; k < kespNumberOfRSats; ++k) SBBRSat[k].setLastRampDownOutsideSBB(false);
  }

  // Magnetization transfer and travelling saturation.
  MSat.setRequestsPerMeasurement(p.lNCalls);
  MSat.setFrequencyOffset(1500);
  MSat.setIdent("kespMS");
  MSat.setGSWDGradientPerformance(pProt, pSeqLim);
  const double dTR = static_cast<double>(p.lTR);
  MSat.setRepetitionInterval_ms(p.bSequential ? dTR / 1000.0
                                              : static_cast<double>(p.C) * dTR / static_cast<double>(p.lSlices) / 1000.0);
  SBBTSat.setRequestsPerMeasurement(p.lNReq);
  SBBTSat.setIdent("kespTS");
  SBBTSat.setGSWDGradientPerformance(pProt, pSeqLim);

  // Saturation spoiler.
  const bool bQuickInUse = lNumberOfQuickPRSats > 0 || p.lFat == kFatSatQuick || p.lWater == kWaterSatQuick;
  dConstSatSpoilMoment = SysProperties::isPellam() && bQuickInUse ? 31000.0 : 0.0;
  if (std::fabs(theMSU.getNominalB0() - 3.0) > 0.1)
    dMinSatSpoilMoment = dMaxSatSpoilMoment = bQuickInUse ? 31000.0 : 15000.0;
  else
    dMinSatSpoilMoment = dMaxSatSpoilMoment = bQuickInUse ? 135000.0 : 65000.0;
  SatSpoil.setMoments(dConstSatSpoilMoment, dMaxSatSpoilMoment, dMaxSatSpoilMoment);
  SatSpoil.setRequestsPerMeasurement(pProt->tSat().on() ? p.lNReq : p.lNCalls);
  SatSpoil.setGSWDGradientPerformance(pProt, pSeqLim);
  seqcommon::followWhisperMode(SatSpoil, *pProt);
  (void)SatSpoil.prep(pProt, pSeqLim, pSeqExpo);
  lSatSpoilDuration = SatSpoil.getDurationPerRequest();
  if (p.lMdsMode == 4) {
    SatSpoil.resetPrepared();
    lSatSpoilDuration = 0;
  }

  // Move-during-scan: the callback plays only the regional and fat saturations, those on the
  // saturation line once the preparation knows it (prepMdsFatSat), the others in every call.
  if (p.lMdsMode == 4) {
    for (mrfw::sbb::PreparationBlock* pBlock : {static_cast<mrfw::sbb::PreparationBlock*>(&CSatWater),
                                                static_cast<mrfw::sbb::PreparationBlock*>(&MSat),
                                                static_cast<mrfw::sbb::PreparationBlock*>(&SBBTSat)})
      pBlock->setRequestsPerMeasurement(0);
    SatSpoil.setRequestsPerMeasurement(0);
    CSatFat.setRequestsPerMeasurement(p.lFat == kFatSat ? p.lNCalls : 0);
    const long lRSatRequests = lNumberOfQuickPRSats > 0 ? 0 : p.lNCalls;
    for (long k = 0; k < kespNumberOfRSats; ++k) SBBRSat[k].setRequestsPerMeasurement(lRSatRequests);
  }

  // Tagging.
  const long lOneLine = kernelRequests(pSeqLim, p, 1);
  p.lNTag = lOneLine / p.P;
  if (pProt->phaseStabilize() && lOneLine % p.P != 0) p.lNTag += p.lSlices;
  SBBGridTag.setRequestsPerMeasurement(p.lNTag);
  SBBGridTag.setIdent("kespGT");
  SBBGridTag.setGSWDGradientPerformance(pProt, pSeqLim);
  SBBLineTag.setRequestsPerMeasurement(p.lNTag);
  SBBLineTag.setIdent("kespLT");
  SBBLineTag.setGSWDGradientPerformance(pProt, pSeqLim);

  // Every listed block, with their RF energy for the whole scan: the list gives that of one
  // measurement, and every measurement plays the blocks.
  p.dEnergy = 0.0;
  seqcommon::followWhisperMode(SBB, *pProt);
  if (!SBB.prepSBBAll(pProt, pSeqLim, pSeqExpo, &p.dEnergy)) {
    const SeqBuildBlock* pFailed = SBB.getpSBBLastPrep();
    return pFailed != nullptr ? pFailed->getNLSStatus() : kSeqError;
  }
  p.dEnergy *= static_cast<double>(p.R);
  return mrfw::kSuccess;
}

// Move-during-scan: the longest play of the fat saturation, with the largest spoiler lobes the
// callback may add to it (a trial request, cleared by preparing the block again); 0 when the
// callback plays none.
long mdsFatSatTime(MrProt* pProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, bool bRSatsPlay, const Prep& p) {
  if (p.lFat != kFatSat && p.lFat != kFatSatQuick) return 0;
  if (!CSatFat.isSwitchedOn()) return 0;
  bool bAdded = true;
  if (GRAD_SPOIL_SCHEME(pProt) == 1) {
    if (bRSatsPlay) bAdded = CSatFat.addRTSpoilMomFront(14400.0, 14400.0, 14400.0);
  } else {
    const double dStep = std::fabs(dSatSpoilMomentStep) * static_cast<double>(lSpoilMomentIncr);
    const double m = std::max({std::fabs(dConstSatSpoilMoment), std::fabs(dMinSatSpoilMoment) + dStep,
                               std::fabs(dMaxSatSpoilMoment) + dStep});
    bAdded = CSatFat.addRTSpoilMomBack(m, m, m);
  }
  const long lTime = CSatFat.getDurationPerRequest();
  if (bAdded) (void)CSatFat.prep(pProt, pSeqLim, pSeqExpo);
  return lTime;
}

// Saturation time per kernel call and per concatenation; the loop gets the quick part.
void budgetSaturationTimes(MrProt* pProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Prep& p) {
  long lTQr = 0, lTQf = 0, lTQw = 0, lTQs = 0;
  p.lTReg = 0;
  for (long k = 0; k < kespNumberOfRSats; ++k) {
    const long d = SBBRSat[k].getDurationPerRequest();
    if (!SBBRSat[k].isQuickSat() || bIgnoreQuickRSat)
      p.lTReg += d;
    else
      lTQr += d;
  }
  if (lNumberOfQuickPRSats > 0 && !bIgnoreQuickRSat) lTQr *= p.lQRSat;
  if (p.lFat == kFatSatQuick && !bIgnoreQuickFatSat)
    lTQf = CSatFat.getDurationPerRequest() * p.lQFat;
  else
    p.lTReg += CSatFat.getDurationPerRequest();
  if (p.lWater == kWaterSatQuick && !bIgnoreQuickWaterSat)
    lTQw = CSatWater.getDurationPerRequest() * p.lQWater;
  else
    p.lTReg += CSatWater.getDurationPerRequest();
  p.lTReg += MSat.getDurationPerRequest();
  p.lTTs = SBBTSat.getDurationPerRequest();

  const bool bTSat = pProt->tSat().on();
  const bool bQuickInUse = lNumberOfQuickPRSats > 0 || p.lFat == kFatSatQuick || p.lWater == kWaterSatQuick;
  if (bIgnoreQuickRSat || bIgnoreQuickFatSat || bIgnoreQuickWaterSat || bTSat || lNumberOfRegularPRSats > 0 ||
      p.lFat == kFatSat || p.lWater == kWaterSat || pProt->preparationPulses().MTC()) {
    if (bTSat)
      p.lTTs += SatSpoil.getDurationPerRequest();
    else
      p.lTReg += SatSpoil.getDurationPerRequest();
  } else if (bQuickInUse) {
    lNoOfQuickSpoilGradsPerConcat = 0;
    for (long k = 0; k < p.K; ++k) {
      const bool bDue = (lNumberOfQuickPRSats > 0 && isDue(k, lNoOfKernelsBetweenQuickRSats)) ||
                        (p.lFat == kFatSatQuick && isDue(k, lNoOfKernelsBetweenQuickFatSats)) ||
                        (p.lWater == kWaterSatQuick && isDue(k, lNoOfKernelsBetweenQuickWaterSats));
      if (bDue) ++lNoOfQuickSpoilGradsPerConcat;
    }
    dSatSpoilMomentStep = (dMaxSatSpoilMoment - dMinSatSpoilMoment) / static_cast<double>(lSpoilMomentIncr);
    lTQs = SatSpoil.getDurationPerRequest() * lNoOfQuickSpoilGradsPerConcat;
  }
  lMdsSatTimePerCall_us = 0;
  if (p.lMdsMode == 4) {
    // The move-during-scan callback plays no quick saturations between calls, no water,
    // magnetization-transfer or travelling saturation and no saturation spoiler; a call plays
    // at most every regional saturation and the fat saturation with the spoiler lobes it adds.
    lTQr = lTQs = lTQw = lTQf = 0;
    p.lTTs = 0;
    long lRSats = 0;
    if (lNumberOfQuickPRSats > 0 || lNumberOfRegularPRSats > 0)
      for (long k = 0; k < kespNumberOfRSats; ++k) lRSats += SBBRSat[k].getDurationPerRequest();
    p.lTReg = lRSats + mdsFatSatTime(pProt, pSeqLim, pSeqExpo, lRSats > 0, p);
    lMdsSatTimePerCall_us = p.lTReg;
  }
  RunLoop.setlQuickSatTimePerConcat_us(lTQr + lTQs + lTQw + lTQf);
  RunLoop.setbQuickSatsInKernel(true);
  RunLoop.setlQuickSatOffset(0);
}

// Move-during-scan: the segment of the k-space centre, then shift and flip angle of the quick fat
// saturation. False: the fat saturation could not be prepared again (its status is in the block).
bool prepMdsFatSat(MrProt* pProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Prep& p) {
  const long lPad = p.lLn * p.lPn - lLinesToMeasure;
  const long lEntries = Reorder.getNoOfReorderIndices();
  bool bFound = false;
  for (long a = 0; a < p.lLn && !bFound; ++a) {
    for (long b = 0; b < p.lPn; ++b) {
      const long i = a * p.lPn + b - lPad;
      if (i >= 0 && i < lEntries && Reorder.getLinNo(i) == Reorder.getKSCenterLin()) {
        s_i32ZSeg = a;
        bFound = true;
        break;
      }
    }
  }
  s_i32CSatShift = 0;
  const double dMeas = static_cast<double>(pProt->measurements());
  auto energy = [&](SeqBuildBlock& rBlock) {
    return static_cast<double>(rBlock.getRequestsPerMeasurement()) * rBlock.getEnergyPerRequest() * dMeas;
  };
  if (p.lFat == kFatSatQuick) {
    if (CSAT_MODE(pProt) != 0) {
      s_i32CSatShift = std::min(CSAT_SHIFT(pProt), s_i32ZSeg);
    } else {
      const long n = std::min(p.lSlices, pProt->MDS().slices());
      const double dTimeToCenter_us = static_cast<double>(CSatFat.getDurationPerRequest()) -
                                      CSatFat.getdTimeToRFCenter_us() +
                                      static_cast<double>(KESPKernel.getTimeToRFCenter_us());
      const double dKernelTime_us =
          static_cast<double>(KESPKernel.getlTRMin() + RunLoop.getlAddedTimePerKernel_us());
      double dFlip_deg = 110.0;
      CT_QSAT_SHIFT_AND_FLIP_ANGLE(dFlip_deg, s_i32CSatShift, s_i32ZSeg, n, static_cast<double>(p.lTR),
                                   T1_FAT_us(), dTimeToCenter_us, dKernelTime_us);
      p.dEnergy -= energy(CSatFat);
      CSatFat.setFlipAngle(dFlip_deg);
      CSatFat.resetPrepared();
      if (!CSatFat.prep(pProt, pSeqLim, pSeqExpo)) {
        KESP_TRACE_ERROR_AT_DOT();
        return false;
      }
      p.dEnergy += energy(CSatFat);
    }
  }
  // The saturations of the saturation line play in the calls with that line argument: one in
  // every line-loop length of the calls.
  const long lSatLine = s_i32ZSeg - s_i32CSatShift;
  const long lPlays = lSatLine >= 0 && lSatLine < p.lLn ? p.lNCalls / std::max(1L, p.lLn) : 0;
  auto playOnSatLine = [&](SeqBuildBlock& rBlock) {
    p.dEnergy -= energy(rBlock);
    rBlock.setRequestsPerMeasurement(lPlays);
    p.dEnergy += energy(rBlock);
  };
  if (p.lFat == kFatSatQuick) playOnSatLine(CSatFat);
  if (lNumberOfQuickPRSats > 0)
    for (long k = 0; k < kespNumberOfRSats; ++k) playOnSatLine(SBBRSat[k]);
  return true;
}

// RF energy of one block for a number of plays (prepared blocks only).
double energyOf(SeqBuildBlock& b, double dPlays) { return b.getEnergyPerRequest() * dPlays; }

// Energy of the kernel and the saturations played per respiratory-triggered segment, for n
// regular and m quick plays.
double respiratoryEnergy(const Prep& p, double n, double m) {
  double e = KESPKernel.getEnergyPerRequest() * n + energyOf(SBBTSat, n);
  for (long k = 0; k < kespNumberOfRSats; ++k)
    e += energyOf(SBBRSat[k], lNumberOfQuickPRSats < 1 ? n : m * static_cast<double>(p.lQRSat));
  if (p.lFat == kFatSatQuick)
    e += energyOf(CSatFat, m * static_cast<double>(p.lQFat));
  else if (p.lFat == kFatSat)
    e += energyOf(CSatFat, n);
  if (p.lWater == kWaterSatQuick)
    e += energyOf(CSatWater, m * static_cast<double>(p.lQWater));
  else if (p.lWater == kWaterSat)
    e += energyOf(CSatWater, n);
  return e;
}

// The steps after the fill times: move-during-scan fat saturation, measurement time, RF energy,
// receiver gain, sequence name, results, reconstruction program, real-time control and the
// parallel-imaging completion.
NLS_STATUS prepResults(MrProt* pProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, Prep& p) {
  if (p.lMdsMode == 4 && !prepMdsFatSat(pProt, pSeqLim, pSeqExpo, p)) return CSatFat.getNLSStatus();

  // Measurement time (us).
  const double dTR = static_cast<double>(p.lTR);
  const double dRespKernels = static_cast<double>(RunLoop.getlRespKernelsWhileWaiting());
  const long lLinesPerSegment = lLinesToMeasure / p.S;
  const double dLoopTime_us = RunLoop.getMeasurementTimeUsec(pProt, pSeqLim, 0);
  double dMeasTime_us = dLoopTime_us;
  if (p.bResp) {
    // The passes over the slices while waiting for the trigger play the kernels without the
    // loop's inversions: a TR per concatenation less each slice's inversion and TI fill.
    double dWaitPasses_us = static_cast<double>(p.C) * dTR;
    if (p.lInversion == SEQ::SLICE_SELECTIVE)
      dWaitPasses_us -= static_cast<double>(p.lSlices) *
                        static_cast<double>(RunLoop.getIRselBlock().getDurationPerRequest() + RunLoop.getlTIFill());
    dMeasTime_us += static_cast<double>(pProt->averages()) * static_cast<double>(lLinesPerSegment) *
                    (dRespKernels + 1.0) * dWaitPasses_us;
    if (pProt->phaseStabilize()) dMeasTime_us += (dRespKernels + 1.0) * dTR;
  }
  dMeasTime_us += static_cast<double>(SBBLineTag.getDurationPerRequest() + SBBGridTag.getDurationPerRequest()) *
                  static_cast<double>(p.lNTag);
  RunLoop.setdMeasureTimeUsec(dMeasTime_us, 0);
  // Every further measurement plays the same tags and respiratory waiting passes as the first.
  const double dTotalTime_us = RunLoop.getTotalMeasTimeUsec(pProt, pSeqLim) +
                               static_cast<double>(pProt->repetitions()) * (dMeasTime_us - dLoopTime_us);

  // RF energy (Ws).
  const double A = RunLoop.getRfEnergyRecovery() + RunLoop.getRfEnergyDB();
  const double dAvg = static_cast<double>(pProt->averages());
  const double dR = static_cast<double>(p.R);
  const double dSlices = static_cast<double>(p.lSlices);
  const double dReo = static_cast<double>(Reorder.getNoOfReorderIndices());
  const double dKernelE = KESPKernel.getEnergyPerRequest() * static_cast<double>(p.lNReq) * dR;
  // The loop plays its own pulses once per call period, before the phases' kernel calls: they
  // count once per period, whatever the number of phases.
  double dPrepE = A * dR * dSlices * dAvg * dReo / static_cast<double>(p.L) +
                  A * static_cast<double>(RunLoop.getlV()) * dR;
  if (pProt->phaseStabilize()) dPrepE += RunLoop.getRfEnergyDB() * dSlices;
  double dRespE = 0.0;
  if (p.bResp) {
    const double n = dAvg * static_cast<double>(lLinesPerSegment) * dSlices;
    const double m = static_cast<double>(p.C) * dAvg * static_cast<double>(lLinesPerSegment);
    dRespE = respiratoryEnergy(p, n, m);
    if (pProt->phaseStabilize()) dRespE += respiratoryEnergy(p, dSlices, static_cast<double>(p.C));
    // Every measurement waits for its triggers alike.
    dRespE *= (dRespKernels + 1.0) * dR;
  }
  p.dEnergy += dKernelE + dPrepE + dRespE + RunLoop.getScoutEnergy_Ws();
  if (pProt->PAT().RefScanMode() == SEQ::PAT_REF_SCAN_EXTRA) p.dEnergy += RunLoop.getdTotalRfEnergyPATRefScan();

  // Receiver gain.
  const NLS_STATUS lGain = fSSLSetRxGain(fSURxGainCode(pProt, pSeqLim, 10, 0), pProt, pSeqLim);
  if (mrfw::isFailure(lGain)) return failureExit(pSeqExpo, p, lGain);

  // Sequence name.
  const long lContrasts = pProt->contrasts();
  if (pProt->SWI()) {
    char tLong[32];
    std::snprintf(tLong, sizeof tLong, lContrasts <= 9 ? "%s%1ldr" : "%s%2ldr", p.b3D ? "swi3d" : "swi2d",
                  lContrasts);
    pSeqExpo->setSeqShortString("swi_r");
    pSeqExpo->setSequenceString(tLong);
  } else {
    const char* pszName = p.lInversion != kInversionOff ? "tfl" : pProt->fastImaging().RFSpoiling() ? "fl" : "fi";
    fSUSetSequenceString(pszName, pProt, pSeqExpo);
  }

  // Results.
  pSeqExpo->setPhaseCorScans(pProt->calcRealPartImages() ? p.S * lContrasts : 0);
  pSeqExpo->setPreScans(RunLoop.getlPreparingScans());
  pSeqExpo->setMeasureTimeUsec(dMeasTime_us);
  pSeqExpo->setTotalMeasureTimeUsec(dTotalTime_us);
#ifndef SEQ_REALTIME
  // The estimate adds the trigger halts to the total time, so it follows the total.
  const long lHaltDuration = static_cast<long>(RunLoop.getTrigHaltDuration());
  if ((p.ulContext == 0 || pSeqLim->isContextPrepForScanTimeCalculation()) && lHaltDuration != 0) {
    const long lHalts = static_cast<long>(RunLoop.getdScanTimeTrigHalt(0) +
                                          RunLoop.getdScanTimeTrigHalt(1) * static_cast<double>(pProt->repetitions())) /
                        lHaltDuration;
    SeqUT.setExpectedPhysioHalts(lHalts);
    const double dDelay = static_cast<double>(pProt->physiology().triggerDelay(pProt->physiology().signal(1)));
    const double w = pSeqExpo->getAcqWindowFactor() > 0.0 ? pSeqExpo->getAcqWindowFactor() : 1.0;
    const double ph = pProt->physiology().phases() > 0 ? static_cast<double>(pProt->physiology().phases()) : 1.0;
    pSeqExpo->setEstimatedMeasureTimeUsec(
        fSUGetEstimatedMeasTimeUsec(pProt, pSeqExpo, lHalts, (dDelay + dTR * w * ph) / 1000.0));
  } else {
    pSeqExpo->setEstimatedMeasureTimeUsec(0);
  }
#endif
  pSeqExpo->setRFEnergyInSequence_Ws(p.dEnergy);
  pSeqExpo->setMeasuredPELines(lLinesToMeasureMax);
  pSeqExpo->setMeasured3dPartitions(lPartitionsToMeasureMax);
  pSeqExpo->setRelevantReadoutsForMeasTime(RunLoop.getlRelevantReadouts());
  pSeqExpo->setApplicationCard(8);
  pSeqExpo->setNoOfDisplayedAsymmetricEchoes(lContrasts);
  for (long i = 0; i < lContrasts; ++i) pSeqExpo->setAsymmetricEcho(i, KESPKernel.getadReadOutAsymUI(i));

#ifndef SEQ_REALTIME
  if (p.ulContext == 0 && p.lMdsMode == 4) {
    const NLS_STATUS l = RunLoop.ct_exportRFBlocks(pProt, pSeqLim, pSeqExpo,
                                                   p.dEnergy / (static_cast<double>(p.lLn) * dR));
    if (mrfw::isFailure(l)) {
      KESP_TRACE_ERROR_AT_DOT();
      return l;
    }
  }
#endif

  pSeqExpo->setAdditionalScaleFactor(p.b3D ? 2.0 : 1.0);
  pSeqExpo->setPCAlgorithm(1);
  RunLoop.setbSegmentedLinesOrPartitions(pProt->fastImaging().segments() > 1);

  // Reconstruction parameter 35: memory calculation for breast coils in 3D with one contrast.
  long lParam35 = 0;
  if (p.b3D && lContrasts == 1) {
    const SelectedCoilElements elements(pProt->coilInfo(), pSeqLim->getCoilContext());
    if (elements.isOneApplProp("BREAST")) {
      lParam35 = 2;
      if (!p.bBinarySearch)
        SEQ_TRACE_WARNING("%s: Warning: restricted number of repetitions for memory calculation used", ptModule);
    }
  }
  pSeqExpo->setVEXAProgramParam(35, lParam35);

  // Reconstruction program.
  if (!p.b3D) {
    const double dRate = RunLoop.getDataRateMBytePerSec(pProt, pSeqLim, p.bResp ? lContrasts : p.S * lContrasts);
    if (!RunLoop.setVexaProgram(pProt, pSeqLim, pSeqExpo, dRate, SEQ::RS_LINEAR)) return RunLoop.getNLSStatus();
    const long lNavMode = pProt->NavigatorParam().mode();
    if (lNavMode == 4 || lNavMode == 16) pSeqExpo->setOnlineFFT(2);
  } else {
    const double dRate = RunLoop.getDataRateMBytePerSec(pProt, pSeqLim, lContrasts) * static_cast<double>(p.S);
    const SEQ::ReorderingScheme eScheme =
        Reorder.getLoopOrder() == 2 ? SEQ::RS_CENTRIC : SEQ::RS_LINEAR;
    if (!RunLoop.setVexaProgram(pProt, pSeqLim, pSeqExpo, dRate, eScheme)) return RunLoop.getNLSStatus();
  }

  if (!RTControl.prep(pProt, pSeqLim, pSeqExpo, asSLC)) {
    if (p.bBinarySearch) return kSeqError;
    SEQ_TRACE_ERROR("%s: RTControl.prep failed.", ptModule);
    return kSeqError;
  }

  if (pProt->SWI()) {
    static const char* const apszSWIPrograms[] = {
        "%ValdrinVexaProgs%\\VexaProgram2D",       "%ValdrinVexaProgs%\\VexaProgramOnline2D",
        "%ValdrinVexaProgs%\\VexaProgram2DTamrixOffline3D", "%ValdrinVexaProgs%\\VexaProgram3D",
        "%ValdrinVexaProgs%\\VexaProgramOffline3D", "%ValdrinVexaProgs%\\VexaProgramOnlinePEFT3D.evp"};
    for (const char* pszProgram : apszSWIPrograms) {
      if (std::strcmp(pSeqExpo->getVEXAProgramFilename(), pszProgram) == 0) {
        pSeqExpo->setVEXAProgramFilename("%ValdrinVexaProgs%\\VexaProgramSWI");
        break;
      }
    }
  }

  const NLS_STATUS lPAT = fPATPrepPost(pProt, pSeqLim, pSeqExpo, &Reorder);
  if (mrfw::isFailure(lPAT)) {
    if (!p.bBinarySearch) printOperatorMessage("fPATPrepPost");
    return failureExit(pSeqExpo, p, lPAT);
  }
  return lPAT;
}

} // namespace

NLS_STATUS fSEQPrep(MrProt* pProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (pProt == nullptr || pSeqLim == nullptr || pSeqExpo == nullptr) return kSeqError;
  static const MSUProxy theMSU;

  Prep p;
  p.ulContext = pSeqLim->mrfw_context();
  p.bBinarySearch = pSeqLim->isContextPrepForBinarySearch();
  p.bProtUpdate = pSeqLim->isContextPrepForMrProtUpdate();

  pProt->applicationDetails(1);

  // Counts that size loops and tables are bounded by their limits before anything loops over them.
  const struct {
    const char* name;
    long value;
    const ParLim<long>& limit;
  } counts[] = {{"contrasts", pProt->contrasts(), pSeqLim->getContrasts()},
                {"segments", pProt->fastImaging().segments(), pSeqLim->getSegments()}};
  for (const auto& c : counts) {
    if (c.value < c.limit.getMin() || c.value > c.limit.getMax()) {
      SEQ_TRACE_ERROR("%s: %s = %ld is outside %ld..%ld", ptModule, c.name, c.value, c.limit.getMin(), c.limit.getMax());
      return kSeqError;
    }
  }

  // Segments, phases, lines per kernel call.
  p.S = std::max(1L, pProt->fastImaging().segments());
  p.P = std::max(1L, pProt->physiology().phases());
  const long lMsm = pProt->kSpace().multiSliceMode();
  if (lMsm == SEQ::MSM_SEQUENTIAL) {
    p.L = p.S;
  } else if (lMsm == SEQ::MSM_INTERLEAVED) {
    p.L = 1;
  } else {
    SEQ_TRACE_ERROR("%s: Unknown sequence multi slice mode = %d  ", ptModule, static_cast<int>(lMsm));
    return kSeqError;
  }
  p.bSequential = lMsm == SEQ::MSM_SEQUENTIAL;

  p.R = pProt->measurements(); // repetitions + 1, saturated: no overflow for a hostile count
  lNumberOfQuickPRSats = 0;
  lNumberOfRegularPRSats = 0;
  lNoOfQuickSpoilGradsPerConcat = 0;
  pProt->physiology().getPhysioMode(PhysioSignalHigh, PhysioMethodHigh, PhysioSignalLow, PhysioMethodLow);
  // The loop plays the declared modes only (none, a cardiac or respiratory trigger); gating
  // would measure untriggered, so any other mode is refused.
  if (seqcommon::refuseUndeclaredPhysioMode(ptModule, *pSeqLim, PhysioSignalHigh, PhysioMethodHigh, PhysioSignalLow,
                                            PhysioMethodLow, p.bBinarySearch))
    return kSeqError;
  p.bResp = PhysioSignalHigh == SEQ::SIGNAL_RESPIRATION && PhysioMethodHigh == SEQ::METHOD_TRIGGERING;

  const NLS_STATUS lCt = RunLoop.ct_try_prot(pProt, p.ulContext == 0);
  if (mrfw::isFailure(lCt)) {
    if (p.ulContext == 0) KESP_TRACE_ERROR_AT();
    return lCt;
  }

  // Checks without an operator message.
  p.lMdsMode = pProt->MDS().mode();
  const long lDimension = pProt->kSpace().dimension();
  p.lSlices = pProt->sliceSeries().size();
  p.C = pProt->concatenations();
  const bool bDixon = pProt->dixon() != 1;
  const bool bBadCheck =
      (p.lMdsMode == 4 && p.S > 1) ||
      (bDixon && (pProt->contrasts() != 2 ||
                  (pProt->coilInfo().getNumOfUsedRxChan() > 1 && pProt->coilCombineMode() != 2) ||
                  p.lMdsMode == 1)) ||
      // Protocols the counts below cannot be formed for: no slice, no concatenation, and in
      // move-during-scan mode no quick saturation per concatenation.
      p.lSlices < 1 || p.C < 1 || (p.lMdsMode == 4 && pProt->MDS().slices() < 1);
  if (bBadCheck) {
    if (p.ulContext == 0) KESP_TRACE_ERROR_AT();
    return kSeqError;
  }

  // Checks with an operator message.
  if (const char* pszMessage = kespPrepMessageCheck(pProt, p.bResp, p.P)) {
    if (*pszMessage != '\0' && !p.bBinarySearch) printOperatorMessage(pszMessage);
    return failureExit(pSeqExpo, p, lCt);
  }
  if (lDimension != SEQ::DIM_2 && lDimension != SEQ::DIM_3) {
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", ptModule, static_cast<int>(lDimension));
    return kSeqError;
  }
  p.b3D = lDimension == SEQ::DIM_3;
  p.lFat = pProt->preparationPulses().fatSuppression();
  p.lWater = pProt->preparationPulses().waterSuppression();
  p.lInversion = pProt->preparationPulses().inversion();
  p.lTR = pProt->tr()[0];

  // Slice positions and reordering.
  NLS_STATUS lStatus = fSUPrepSlicePosArray(pProt, pSeqLim, asSLC);
  if (mrfw::isFailure(lStatus)) {
    printOperatorMessage("fSUPrepSlicePosArray");
    return failureExit(pSeqExpo, p, lStatus);
  }
  lStatus = fCalculateReordering(pProt, pSeqLim, &Reorder, &lLinesToMeasureMax, &lLinesToMeasure,
                                 &lKSpaceCenterLine, &lPartitionsToMeasureMax, &lPartitionsToMeasure,
                                 &lKSpaceCenterPartition);
  if (mrfw::isFailure(lStatus)) return failureExit(pSeqExpo, p, lStatus);

  // Loop.
  if (!setLoopSettings(pProt, pSeqLim, pSeqExpo, p)) return kSeqError;
  if (!RunLoop.prep(pProt, pSeqLim, pSeqExpo)) return RunLoop.getNLSStatus();

  // Excitation pulse, kernel parameters and timing.
  lStatus = fSelectAndPrepRFPulse(pProt, pSeqLim, pSeqExpo, &pSRF);
  if (mrfw::isFailure(lStatus)) return failureExit(pSeqExpo, p, lStatus);
  if (!KESPKernel.setRFPulseForExcitation(pSRF)) return KESPKernel.getNLSStatus();
  lStatus = fSetKernelParameter(pProt, pSeqLim, lLinesToMeasureMax, lKSpaceCenterLine, lPartitionsToMeasureMax,
                                lKSpaceCenterPartition);
  if (mrfw::isFailure(lStatus)) return failureExit(pSeqExpo, p, lStatus);
  const NLS_STATUS lTiming = fCalculateKESPTiming(pProt, pSeqLim, pSeqExpo);
  if (mrfw::bothTopBits(lTiming) && !p.bProtUpdate) return lTiming;
  if (bDixon) {
    const double dHalf_us = fatWaterHalfPeriod_us(larmorOfFirstNucleus(*pProt));
    if (!dixonEchoTimesFit(pProt, pSeqLim, dHalf_us)) {
      if (!p.bBinarySearch)
        SEQ_TRACE_ERROR("%s: Dixon needs TE[0] opposed-phase and TE[1] in-phase, an odd and an even multiple of "
                        "%.1f us: TE[0] = %ld us, TE[1] = %ld us",
                        ptModule, dHalf_us, static_cast<long>(pProt->te()[0]), static_cast<long>(pProt->te()[1]));
      return failureExit(pSeqExpo, p, kSeqError);
    }
  }

  // Kernel.
  p.lNReq = kernelRequests(pSeqLim, p, p.L);
  KESPKernel.setRequestsPerMeasurement(p.lNReq);
  if (!KESPKernel.prep(pProt, pSeqLim, pSeqExpo)) return KESPKernel.getNLSStatus();
  p.lNCalls = p.lNReq / p.L;
  p.K = static_cast<long>(std::ceil(static_cast<double>(p.lSlices) / static_cast<double>(p.C)));

  lStatus = prepSaturations(pProt, pSeqLim, pSeqExpo, p, theMSU);
  if (mrfw::isFailure(lStatus)) return lStatus;
  budgetSaturationTimes(pProt, pSeqLim, pSeqExpo, p);

  // TR and TI fill times.
  const long lTK = KESPKernel.getlTRMin();
  const long x = lTK + p.lTTs;
  const long h = p.L / 2;
  const bool bNoInversion = p.lInversion == kInversionOff;
  const long a1 = x * p.L + p.lTReg;
  // TI ends at the excitation of the shot's middle kernel, which measures the k-space centre line
  // (the segmented reordering puts it there): the call start to that kernel, plus the kernel's own
  // time to its excitation.
  const long a3 = bNoInversion ? 0 : x * h + p.lTReg + KESPKernel.getTimeToRFCenter_us();
  const long a5 = bNoInversion ? lTK : x * (h + 1);
  const long a6 = bNoInversion ? p.lTTs * p.L + p.lTReg : x * h + p.lTReg;
  p.lNegativeFillTime = 0;
  if (!RunLoop.TrTiFillTimes(pProt, pSeqLim, pSeqExpo, a1, 1, a3, a3, a5, a6, &p.lNegativeFillTime) &&
      !p.bProtUpdate)
    return RunLoop.getNLSStatus();

  return prepResults(pProt, pSeqLim, pSeqExpo, p);
}
