// drumel: the module-level objects, the check and run entry points, the kernel callback that the
// loop calls once per kernel request, the pass loop of a gated request and the fill-time split.
#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel.h"

#ifdef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_drumel/RetroUI.h"
#include "physio/CPmuSequence.h"
#endif
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTController.h"
#include "rt/RTFunctions.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Module-level objects, in construction order (destroyed in reverse order at unload).
SeqLoop RunLoop;
// Points at the same object as RunLoop. The callback and the pass loop reach the gating state
// through pRunLoop->m_RetroGating, so a change made through either name is seen by both.
SeqLoop* pRunLoop = &RunLoop;
sSLICE_POS asSLC[drumelNumberOfSlicePositions];
SBBList mySBBList;
SeqBuildBlockRSat RSat[drumelNumberOfRSats];
// Takes the address of mySBBList, which therefore has to stay defined above this line: objects
// within one source file are constructed in the order of their definitions. The same holds for the
// other blocks that are given the list.
SeqBuildBlockCSat CSatFat(&mySBBList);
SeqBuildBlockCSat CSatWat(&mySBBList);
SeqBuildBlockMSat MSat(&mySBBList);
SeqBuildBlockSpoilGrad SpoilGrad(&mySBBList);
SeqBuildBlockTSat TSat(&mySBBList);
// Unlike the saturation and spoiler blocks, the kernel is constructed without a block list.
SeqBuildBlockKESPFQKernel Kernel(nullptr);
KernelCalculationLimits myCalcLimits;
MSUProxy theMSUProxy;
GPAProxy theGPAProxy;
GCProxy theGCProxy;
#ifndef SEQ_REALTIME
RetroUI m_RetroUI;
Forbidden ForbiddenTR;
#endif

long TrigSignalHigh = 1;
long TrigSignalLow = 1;
long TrigMethodHigh = 1;
long TrigMethodLow = 1;

namespace {

// The two top bits of a status carry its severity: 0x28140002 has both clear, while 0xee14000d has
// both set and so counts as an error in isError.
constexpr NLS_STATUS kSeqSuccess = 0x28140002;
constexpr NLS_STATUS kSeqError = 0xee14000d;
// Bit of lKernelMode. A request that carries it is not examined for the last heartbeat.
constexpr long kModeCheckPass = 0x8;
// Bit of lKernelMode that cuts a request down to one segment, whatever the protocol asks for.
constexpr long kModeOneSegment = 0x40;

// Statics of the callback: the request's segments, velocity counter and passes.
long lSegments = 0;
// Both values are rewritten by every request that gets past the slice check or reaches the gated
// loop; lVencCounter is advanced by rk_PassScanLoop through a reference.
long lVencCounter = 0;
long lVencs = 0;

// Both top bits must be set. A code with just one of them, such as 0x80000000, is not an error
// here.
bool isError(NLS_STATUS status) { return (status & 0xc0000000u) == 0xc0000000u; }

// A failing kernel run reports the kernel's code when it has error severity, else 0xee14000d.
NLS_STATUS kernelRunStatus() {
  // A run can fail while the stored code is still a success code such as 0x28140002. Returning
  // that would hide the failure from the loop, so it is replaced by kSeqError.
  const NLS_STATUS status = Kernel.getNLSStatus();
  return isError(status) ? status : kSeqError;
}

// Guards the indexing of asSLC, so valid indices run from 0 to 127.
bool validSlice(long lSlice) { return lSlice >= 0 && lSlice < drumelNumberOfSlicePositions; }

#ifdef SEQ_REALTIME
// Before a gated run: the physiology unit must support and see the protocol's trigger signal.
NLS_STATUS checkPhysiologyUnit(MrProt* pMrProt, const char* ptModule) {
  // Uses only the first signal of the physiology mode. The result is kSeqSuccess, kSeqError for a
  // signal outside 2, 4 and 8, or 0xef1403f3 when the signal's data is all zero.
  CPmuSequence pmu;
  long lSignal1 = 1, lMethod1 = 1, lSignal2 = 1, lMethod2 = 1;
  pMrProt->physiology().getPhysioMode(lSignal1, lMethod1, lSignal2, lMethod2);
  sStatisticPackage package{};
  pmu.getStatisticData(&package);
  // The signal's 6-byte and 8-byte parts of the package.
  long lPart6 = 0, lPart8 = 0;
  // Selects the byte offsets at which the two parts of the selected signal start. For signal 4 the
  // words tested below lie at bytes 6, 8 and 40.
  switch (lSignal1) {
  case 2: lPart6 = 0; lPart8 = 28; break;
  case 4: lPart6 = 6; lPart8 = 36; break;
  case 8: lPart6 = 22; lPart8 = 52; break;
  default:
    SEQ_TRACE_ERROR("%s retrogating does not support trigger signal %d\n", ptModule, static_cast<int>(lSignal1));
    return kSeqError;
  }
  // Assembles a 16-bit value with the low byte first: bytes 0x34, 0x12 give 0x1234.
  const auto word = [&](long lOffset) {
    return static_cast<uint16_t>(package.data[lOffset] | (package.data[lOffset + 1] << 8));
  };
  // One nonzero word among the three is enough to let the run start; the run is refused only when
  // all of them are zero.
  if (word(lPart6) == 0 && word(lPart6 + 2) == 0 && word(lPart8 + 4) == 0) {
    SEQ_TRACE_ERROR("%s started retrogating without PMU signal, aborting...\n", ptModule);
    return 0xef1403f3;
  }
  return kSeqSuccess;
}
#endif

// Logs and hands the status back unchanged, so a caller can report and leave in one return
// statement.
NLS_STATUS blockFailure(const char* ptModule, const char* ptText, NLS_STATUS status) {
  SEQ_TRACE_ERROR("%s: %s_NLS_0x%lx", ptModule, ptText, static_cast<unsigned long>(status));
  return status;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Fill-time split.
void CalcKernelTRFillTimes(long& lInner, long& lOuter, MrProt*, long lFill) {
  // Reads the segments from Kernel and not from the protocol, so the caller has to call
  // Kernel.setSegments first. Otherwise the fill would be divided by the block count of the
  // previous request.
  const long lBlocks = Kernel.getSegments() * Kernel.getNoOfVenc();
  if (lBlocks < 1) {
    lInner = 0;
    lOuter = 0;
    return;
  }
  // Integer division drops the remainder here; the last block gets it back through lOuter.
  double t = static_cast<double>(lFill / lBlocks);
  const double dTens = t / 10.0;
  // Rounds down to a multiple of 10, since subtracting 5 before rounding turns round into floor
  // for whole numbers. A fill of 1000 over 6 blocks gives 166, then round(16.1) = 16, hence 160.
  if (std::fabs(dTens - std::round(dTens)) > 1e-10) t = 10.0 * std::round((t - 5.0) / 10.0);
  t = std::clamp(t, 0.0, 3600000000.0);
  // The added 0.1 keeps the cast from truncating to the next lower integer if the floating-point
  // value lies just below a whole one.
  lInner = static_cast<long>(t + 0.1);
  // Keeps (blocks - 1) * lInner + lOuter equal to lFill, so the request's duration is unaffected
  // by the rounding. For 1000 over 6 blocks: 1000 - 5 * 160 = 200.
  lOuter = lFill - (lBlocks - 1) * lInner;
}

// ---------------------------------------------------------------------------------------------
// Pass loop of a gated request.
bool rk_PassScanLoop(MrProt* pMrProt, SeqLim*, SeqExpo*, long lSegmentsOfRequest, long& lScanCounter, long&, long&,
                     long&, long&, long& lVencCounterOfRequest, long lVencsOfRequest) {
  // The caller starts with lVencCounterOfRequest at -1 and lScanCounter at minus the prep scans.
  // With 1 prep scan, 2 segments and 2 passes, the calls yield scan -1, 0 and 1, each with pass 0
  // and 1, and the seventh call returns false.
  const bool bRetro = isRetroGatingActive(pMrProt);
  RetroGating& rRetro = pRunLoop->m_RetroGating;
  if (bRetro) {
    // Cleared before the break-out test, so that a request ended early by the gating leaves the
    // flag false. Only a loop that ran through all its segments sets it, further down.
    rRetro.setFullScanCounterLoop(false);
    if (rRetro.isOkToBreakOutOfScanCounterLoop()) {
      if (rRetro.isQuarnelTraceDeeply())
        SEQ_TRACE_INFO("rk_PassScanLoop: EXIT SCAN LOOP Due to RETRO; Seg%d; Venc%d", static_cast<int>(lScanCounter),
                       static_cast<int>(lVencCounterOfRequest));
      return false;
    }
  }
  // The counter is advanced before it is tested, which is why it has to enter the first call as
  // -1: pass 0 is then the first one played.
  lVencCounterOfRequest += 1;
  bool bResult = true;
  if (lVencCounterOfRequest >= lVencsOfRequest) {
    lVencCounterOfRequest = 0;
    lScanCounter += 1;
    bResult = lScanCounter < lSegmentsOfRequest;
  }
  if (bRetro) rRetro.setFullScanCounterLoop(!bResult);
  return bResult;
}

// ---------------------------------------------------------------------------------------------
// Kernel callback.
NLS_STATUS fSEQRunKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                         long lPartition, long lLine) {
  static const char* const ptModule = "fSEQRunKernel";
  NLS_STATUS status = kSeqSuccess;
  // Rejects a bad slice before any kernel state is changed, and before asSLC is indexed.
  if (!validSlice(lSlice)) return kSeqError;

  const bool bRetro = isRetroGatingActive(pMrProt);
  const long lProtSegments = pMrProt->fastImaging().segments();
  RetroGating& rRetro = pRunLoop->m_RetroGating;
  // The request after the last line group is the last heartbeat.
  if (bRetro && !(lKernelMode & kModeCheckPass) && lProtSegments > 0) {
    // Line groups count from 0, so the quotient is one past the last group. With 120 lines and 5
    // segments, groups 0 to 23 hold the data and lLine 24 is the last heartbeat. The condition
    // above excludes a division by zero.
    const bool bLastHeartBeat = lLine == Kernel.getLinesToMeasure() / lProtSegments;
    if (bLastHeartBeat) {
      rRetro.setLastHeartBeat(true);
      if (rRetro.isQuarnelTraceDeeply()) SEQ_TRACE_INFO("%s: LAST HEARTBEAT; lLine %ld", ptModule, lLine);
    }
#ifndef SEQ_REALTIME
    if (pSeqLim->getSeqDebugMode().getMask() & 0x1000000) {
      if (bLastHeartBeat) {
        SeqUT.DisableTestCase(44, 11, "Dummy scan with active ADC is discarded by VEXA program");
        SeqUT.DisableTestCase(91, 12, "Dummy scan with active ADC is discarded by VEXA program");
      } else {
        SeqUT.EnableTestCase(44, 11);
        SeqUT.EnableTestCase(91, 12);
      }
    }
#endif
  }

  if (lKernelMode & kModeOneSegment) {
    // With a single segment the gated loop below plays the prep scans and then segment 0 only.
    lSegments = 1;
#ifndef SEQ_REALTIME
    SeqUT.DisableTestCase(79, 3, "Only one segment executed when waiting for next trigger");
#endif
  } else {
    lSegments = lProtSegments;
#ifndef SEQ_REALTIME
    SeqUT.EnableTestCase(79, 3);
#endif
  }
  lVencs = Kernel.getNoOfVenc();
  // Has to precede CalcKernelTRFillTimes, which reads the segment count back from Kernel. The
  // clamp keeps that count within 1 to drumelMaxSegments.
  Kernel.setSegments(std::clamp(lSegments, 1L, drumelMaxSegments));

  long lInner = 0;
  long lOuter = 0;
  CalcKernelTRFillTimes(lInner, lOuter, pMrProt, RunLoop.getlTRFill());
  Kernel.setlInnerTRFillTime(lInner);
  Kernel.setlOuterTRFillTime(lOuter);

  Kernel.setLineCounter(lLine);
  Kernel.setPartitionCounter(lPartition);
  Kernel.setSliceCounter(lSlice);
  // The slice counter is the loop's position in asSLC, while the slice index comes from the entry
  // found there; the two can differ.
  Kernel.setSliceIndex(asSLC[lSlice].getSliceIndex());
  Kernel.setKernelMode(lKernelMode);
#ifndef SEQ_REALTIME
  if (bRetro) {
    SeqUT.DisableTestCase(96, 12, "Actual number of phases depends only on the RR time");
  } else {
    // Test case switches outlast a request, so a request without gating turns back on what a gated
    // one may have turned off.
    SeqUT.EnableTestCase(44, 11);
    SeqUT.EnableTestCase(91, 12);
    SeqUT.EnableTestCase(96, 12);
  }
#endif

  if (!Kernel.verifyRFSpoil(pMrProt, pSeqLim, -1))
    return blockFailure(ptModule, "Kernel.verifyRFSpoil", Kernel.getNLSStatus());
  // Fetched once per request, after verifyRFSpoil has succeeded, and shared by the regional and
  // chemical saturation pulses below.
  const double dPhase = Kernel.getSpoilPhaseNextRF(pMrProt);

  if (!Kernel.isRegularSat()) {
    sSLICE_POS* pSLC = &asSLC[lSlice];
    if (!MSat.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return blockFailure(ptModule, "MSat.run", MSat.getNLSStatus());
    // Runs from the highest index down to 0, so RSat[0] plays last, directly before the chemical
    // saturation. The first block that fails ends the request with its own status.
    for (long lI = drumelNumberOfRSats - 1; lI >= 0; --lI) {
      RSat[lI].setPhaseInc(dPhase);
      if (!RSat[lI].run(pMrProt, pSeqLim, pSeqExpo, pSLC))
        return blockFailure(ptModule, "RSat[lI].run", RSat[lI].getNLSStatus());
    }
    CSatFat.setRFPhase(dPhase);
    CSatWat.setRFPhase(dPhase);
    if (!CSatFat.run(pMrProt, pSeqLim, pSeqExpo, pSLC))
      return blockFailure(ptModule, "CSatFat.run", CSatFat.getNLSStatus());
    if (!CSatWat.run(pMrProt, pSeqLim, pSeqExpo, pSLC))
      return blockFailure(ptModule, "CSatWat.run", CSatWat.getNLSStatus());
    // The spoiler follows all the saturation pulses and is left out when the kernel requires TSat.
    if (!Kernel.isTSatRequired() && !SpoilGrad.run(pMrProt, pSeqLim, pSeqExpo, pSLC))
      return blockFailure(ptModule, "SpoilGrad.run", SpoilGrad.getNLSStatus());
  }

  if (!bRetro) {
    // Without gating one Kernel.run call covers the whole request, and no pass loop is involved.
    if (!Kernel.run(pMrProt, pSeqLim, pSeqExpo, &asSLC[lSlice])) {
      status = kernelRunStatus();
      SEQ_TRACE_ERROR("%s: %s_NLS_0x%lx", ptModule, "Kernel.run", static_cast<unsigned long>(status));
    }
    return status;
  }

  // Retrospectively gated request: the prep scans and segments, each once per velocity pass.
  long lScanCounter = -Kernel.getPrepScans();
  // Start value demanded by rk_PassScanLoop, which increments before it tests.
  lVencCounter = -1;
  sREADOUT* pADC = Kernel.getReadOutAddress();
  while (rk_PassScanLoop(pMrProt, pSeqLim, pSeqExpo, lSegments, lScanCounter, lKernelMode, lSlice, lPartition, lLine,
                         lVencCounter, lVencs)) {
    Kernel.setSegmentCounter(lScanCounter);
    Kernel.setbSendWakeUpBit(true);
    Kernel.setcurrentvenc(lVencCounter);
    // Stores the velocity pass in the set counter of the readout header, so the readouts of
    // different passes can be told apart.
    pADC->Mdh().setSetCounter(static_cast<uint16_t>(lVencCounter));
    MrBitField<64> mask = pADC->Mdh().getEvalInfoMask();
    // All passes share the one readout object, so a flag set for an earlier pass would persist.
    // The end-of-measurement flag is therefore cleared each time and set again further down only
    // where it applies.
    mask.setFlags(MDH_LASTSCANINMEAS, false);
    mask.setFlags(MDH_LASTSCANINCONCAT, rRetro.isLastHeartBeat() &&
                                            pADC->Mdh().getAcquisitionCounter() == pMrProt->averages() - 1);
    pADC->Mdh().setEvalInfoMask(mask);
    // Opens the pass in the gating object. It comes before setMdhParameters and the last-scan
    // test, and runAfter closes the pass at the end of the loop body.
    if (!rRetro.runBefore(lScanCounter, lSlice)) {
      SEQ_TRACE_ERROR("%s: pRunLoop->m_RetroGating.runBefore failed", ptModule);
      return kSeqError;
    }
    if (!rRetro.setMdhParameters(pMrProt, pADC, lScanCounter, lSlice)) {
      SEQ_TRACE_ERROR("%s: pRunLoop->m_RetroGating.setMdhFreeParameters failed", ptModule);
      return kSeqError;
    }
    // The measurement's last readout: the last pass of the request that completes the last
    // heartbeat of the last line group (known only once the heartbeat is open).
    if (rRetro.isLastHeartBeat() && rRetro.isLastScanInMeas() && lScanCounter == lSegments - 1 &&
        lVencCounter == lVencs - 1) {
      // With 5 segments and 2 velocity passes this point is reached at lScanCounter 4 and
      // lVencCounter 1 only.
      MrBitField<64> last = pADC->Mdh().getEvalInfoMask();
      last.setFlags(MDH_LASTSCANINMEAS, true);
      pADC->Mdh().setEvalInfoMask(last);
    }
    // The pass loop takes lSlice by reference, so the index is checked again before asSLC is used
    // with it.
    if (!validSlice(lSlice)) return kSeqError;
    const char* ptAdc = fRTIsReadoutEnabled() ? "ON" : "OFF";
    // A pass that may not play the kernel still goes through runAfter and still advances the
    // counters; only the statistics and the kernel call are skipped.
    if (rRetro.OkToExecKernel()) {
      if (rRetro.isQuarnelTraceDeeply())
        SEQ_TRACE_INFO("%s: T%9.3fms; Cacq %ld; ADC%s; KERNEL EXEC", ptModule,
                       RTController::getInstance().getCurrentTime_ms(), rRetro.getAcquisitionCounter(), ptAdc);
      rRetro.UpdateStatistics();
      if (!Kernel.run(pMrProt, pSeqLim, pSeqExpo, &asSLC[lSlice])) {
        status = kernelRunStatus();
        SEQ_TRACE_ERROR("%s Kernel.run(...) return NLS error!_NLS_0x%lx", ptModule, static_cast<unsigned long>(status));
        return status;
      }
    } else if (rRetro.isQuarnelTraceDeeply()) {
      SEQ_TRACE_INFO("%s: T%9.3fms; Cacq %ld; ADC%s; KERNEL NOT exec", ptModule,
                     RTController::getInstance().getCurrentTime_ms(), rRetro.getAcquisitionCounter(), ptAdc);
    }
    if (!rRetro.runAfter(lScanCounter)) {
      SEQ_TRACE_ERROR("%s: pRunLoop->m_RetroGating.runAfter failed", ptModule);
      return kSeqError;
    }
  }
  if (!rRetro.isPmuSimulation()) (void)rRetro.wasFullScanCounterLoop();
  return status;
}

// ---------------------------------------------------------------------------------------------
// Check and run.
NLS_STATUS fSEQCheck(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode*) {
  const long lSegmentsOfProt = pMrProt->fastImaging().segments();
  const long lLines = Kernel.getLinesToMeasure();
  const long lDimension = static_cast<long>(pMrProt->kSpace().dimension());
  if (lDimension == SEQ::DIM_2) {
    // Rejects zero before the division below.
    if (lSegmentsOfProt < 1) return kSeqError;
    const long lLinesPerSegment = lLines / lSegmentsOfProt;
    RunLoop.setpartitionsToCheck(1);
    RunLoop.setparNoToCheck(0, 0);
    RunLoop.setlinesToCheck(4);
    RunLoop.setlineNoToCheck(0, 0);
    RunLoop.setlineNoToCheck(1, 1);
    // Checks the two first and two last line groups. With 120 lines and 5 segments these are 0, 1,
    // 22 and 23; with few groups std::max keeps the numbers from going negative, and some lines
    // are then checked twice.
    RunLoop.setlineNoToCheck(2, std::max(0L, lLinesPerSegment - 2));
    RunLoop.setlineNoToCheck(3, std::max(0L, lLinesPerSegment - 1));
  } else if (lDimension == SEQ::DIM_3) {
    RunLoop.setlinesToCheck(4);
    for (long i = 0; i < 4; ++i) RunLoop.setlineNoToCheck(i, i);
    RunLoop.setpartitionsToCheck(1);
    RunLoop.setparNoToCheck(0, 0);
    // Remains in force after the check; fSEQRun switches it off before it plays.
    Kernel.enableCheckMode();
  } else {
    return kSeqError;
  }
  if (!RunLoop.check(fSEQRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, Kernel.getReadOutAddress()))
    return RunLoop.getNLSStatus();
  return kSeqSuccess;
}

NLS_STATUS fSEQRun(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const ptModule = "fSEQRun";
  NLS_STATUS status = kSeqSuccess;
  SEQ_TRACE_INFO("%s: () <%s> started", ptModule, pSeqLim->getLinkedSeqFilename());

  const bool bRetro = isRetroGatingActive(pMrProt);
#ifdef SEQ_REALTIME
  // Refused before the controller is touched.
  if (bRetro) {
    const NLS_STATUS pmuStatus = checkPhysiologyUnit(pMrProt, ptModule);
    if (pmuStatus != kSeqSuccess) return pmuStatus;
  }
#endif
  RTController& rController = RTController::getInstance();
  // The controller switch as it was before the run; every way out restores it.
  bool bKeptSwitch = rController.getSwitch();
  if (bRetro) {
    rController.setSwitch(true);
    const long lSegmentsOfProt = pMrProt->fastImaging().segments();
    // Tested ahead of the TR calculation, which divides by the segments. The switch was already
    // turned on, so it is put back before leaving.
    if (lSegmentsOfProt == 0) {
      SEQ_TRACE_ERROR("%s fSeqRun() called with segments==0!_NLS_0x%lx", ptModule,
                      static_cast<unsigned long>(kSeqError));
      rController.setSwitch(bKeptSwitch);
      return kSeqError;
    }
    // The division is done in whole microseconds before the conversion to seconds: a TR of 50000
    // with 5 segments gives 10000, which is 0.01 s.
    rController.setTRTime_s(static_cast<double>(pMrProt->tr()[0] / lSegmentsOfProt) * 1e-6);
    pRunLoop->m_RetroGating.setDebugFlags(false, true, false);
  }

  Kernel.initFlipAnglePhase(90.0);
  // Undoes the check mode that fSEQCheck enables for three-dimensional protocols.
  Kernel.disableCheckMode();
  if (!RunLoop.run_new(fSEQRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, Kernel.getReadOutAddress())) {
    status = RunLoop.getNLSStatus();
    rController.setSwitch(false);
    if (status & 0xc0000000u) {
      std::fprintf(stdout, "%s Error from %s \n", ptModule, "RunLoop.run");
      if (bRetro) rController.setSwitch(bKeptSwitch);
      return status;
    }
  }
  if (bRetro) {
    // Reports the gating statistics, which the callback updates before each gated kernel call.
    pRunLoop->m_RetroGating.DumpStatistics();
    rController.setSwitch(bKeptSwitch);
  }
  return status;
}
