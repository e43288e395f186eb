// marlo: the measurement-side entry points (check, run, receive) and the kernel callback the loop
// calls once per echo train: SpoilBef, the kernel, the TR fill and the closing spoiler.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/sREADOUT.h"
#include "seqif/EntryPoints.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr const char* kSource = "RuDaviduz/MrImaging/seq/a_marlo/a_marlo";
constexpr NLS_STATUS kSeqError = 0xEE14000D;
constexpr NLS_STATUS kRunOk = 0x28140002;

// Every bit of the request must be set in the mask: 0x4001 needs both 0x4000 and 0x0001, and one
// of them alone prints nothing. A binary-search preparation stays silent whatever the mask holds.
bool debugBits(const SeqLim* pSeqLim, uint32_t bits) {
  return (pSeqLim->getSeqDebugMode().getMask() & bits) == bits && !pSeqLim->isContextPrepForBinarySearch();
}
void traceEntry(const SeqLim* pSeqLim, uint32_t bits, const char* pszFunction, const char* pszWord) {
  if (debugBits(pSeqLim, bits))
    SEQ_TRACE_AT(2, kSource, __LINE__, pszFunction, "%s: %-8s -----------------------------------------", pszFunction,
                 pszWord);
}
void traceFailure(const SeqLim* pSeqLim, const char* pszFunction, const char* pszWhat, NLS_STATUS status) {
  if (pSeqLim->mrfw_context() == 0)
    SEQ_TRACE_AT(1, kSource, __LINE__, pszFunction, "%s: %s_NLS_0x%lx", pszFunction, pszWhat,
                 static_cast<unsigned long>(status));
}
bool patIntrinsicAverages(const MrProt* pMrProt) {
  return pMrProt->PAT().PATMode() != SEQ::PAT_MODE_NONE && pMrProt->PAT().RefScanMode() == SEQ::PAT_REF_SCAN_INTRINSIC_AVE;
}

// Restores the readout header's acquisition counter on every way out of the callback.
struct AcquisitionCounterGuard {
  sREADOUT* pADC;
  uint16_t uSaved;
  // Runs on the early error returns as well, so the loop finds its own counter again although the
  // kernel ran with a rewritten one. Without a readout there is nothing to restore.
  ~AcquisitionCounterGuard() {
    if (pADC != nullptr) pADC->Mdh().setAcquisitionCounter(uSaved);
  }
};

// Restores the kernel's echo-train length and the reordering's check flag on every way out of the
// check.
struct CheckGuard {
  ~CheckGuard() {
    // The length is taken from REOInfo, which still holds the full value that fSEQCheck cut down,
    // and is raised to at least 1 when the reordering reports 0.
    MyMARLOKernel.setEchoTrainLength(std::max(1L, REOInfo.getEchoTrainLength()));
    REOInfo.setCheckMode(false, 0, false);
  }
};
} // namespace

// Turns the loop's counters into the reordering's indices, then plays the opening spoiler, the
// kernel and the closing spoiler in that order. After each block the loop's real-time clock is
// moved on by that block's duration, because the kernel is told its time within TR from this
// clock. The first block that fails ends the call with its own status.
NLS_STATUS fSEQRunKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice, long,
                         long lKernelCounter) {
  static const char* const kFn = "fSEQRunKernel";
  traceEntry(pSeqLim, 0x4001, kFn, "running");
  NLS_STATUS status = kRunOk;
  // Must come before asSLC is indexed with lSlice further down.
  if (lSlice < 0 || lSlice >= marlo::kMaxSlices) {
    SEQ_TRACE_AT(1, kSource, __LINE__, kFn, "%s: slice index %ld outside 0..%ld", kFn, lSlice, marlo::kMaxSlices - 1);
    return kSeqError;
  }
  sREADOUT* pADC = MyMARLOKernel.getReadOutAddress();
  // The loop's counter is read once, before the rewrite below, and serves both the conversion and
  // the guard. Without a readout it counts as 0.
  const uint16_t uCacq = pADC != nullptr ? pADC->Mdh().getAcquisitionCounter() : 0;
  AcquisitionCounterGuard guard{pADC, uCacq};
  long lTrueKernelCounter = lKernelCounter;
  long lTrueAcqCounter = uCacq;
  MyMARLOKernel.setADCRelevant(mySeqLoop.isFirstADCRelevant(), mySeqLoop.isLastADCRelevant());
  if (patIntrinsicAverages(pMrProt)) bDoPhaseCyclingAcrossAverages = false;
  const long L = lKernelAcqLoopLength;
  if (L > 1) {
    if (pMrProt->kSpace().averagingMode() == 2) {
      // The loop runs through the L acquisitions fastest. With L = 3, kernel counter 7 and
      // acquisition counter 1, the true kernel counter is 7 / 3 = 2 and the true acquisition
      // counter is 1 * 3 + 1 = 4.
      lTrueKernelCounter = lKernelCounter / L;
      lTrueAcqCounter = long(uCacq) * L + lKernelCounter % L;
    } else {
      const long n = pMrProt->averages() * L;
      // n is the divisor below, so zero averages must leave here. L is already above 1 in this
      // branch.
      if (n == 0) {
#if defined(SEQ_REALTIME) && SEQ_REALTIME
        SEQ_TRACE_AT(1, kSource, __LINE__, kFn, "%s Error from %s \n", kFn, "lK==0 -> cannot proceed");
#else
        std::printf("%s Error from %s \n", kFn, "lK==0 -> cannot proceed");
        std::fflush(stdout);
#endif
        traceEntry(pSeqLim, 0x4002, kFn, "finished");
        return kSeqError;
      }
      // Here the averages run fastest, so both counters are joined into one running number and
      // split again by n. With 2 averages, L = 3, kernel counter 4 and acquisition counter 1, n is
      // 6 and a is 9, which gives kernel counter 1 and acquisition counter 3.
      const long a = pMrProt->averages() * lKernelCounter + long(uCacq);
      lTrueKernelCounter = a / n;
      lTrueAcqCounter = a % n;
    }
    if (debugBits(pSeqLim, 0x4020))
      SEQ_TRACE_AT(2, kSource, __LINE__, kFn,
                   "%s: PHASECORR=%d lKernelCounter=%4ld Cacq=%d lTrueKernelCounter=%3ld lTrueAcqCounter=%3ld", kFn,
                   lKernelMode == 2 ? 1 : 0, lKernelCounter, int(uCacq), lTrueKernelCounter, lTrueAcqCounter);
    if (pADC != nullptr) pADC->Mdh().setAcquisitionCounter(static_cast<uint16_t>(lTrueAcqCounter & 0xFFFF));
  }
  // Read back from the header, so that the last-average and PAT tests below use the 16-bit value
  // the data will carry. Without a readout the computed counter stands in.
  const long lHeaderAcq = pADC != nullptr ? long(pADC->Mdh().getAcquisitionCounter()) : lTrueAcqCounter;
  if (lKernelMode == 2) {
    // A phase-correction call sets just this flag; the odd-acquisition flag, the index offset and
    // the average flags keep the values of the call before.
    REOInfo.setIsPhaseCorrection(true);
    if (debugBits(pSeqLim, 0x4004)) SEQ_TRACE_AT(2, kSource, __LINE__, kFn, "%s: %s", kFn, "KERNEL_PHASECOR");
  } else {
    REOInfo.setIsOddAcquisition(lTrueAcqCounter % 2 != 0);
    REOInfo.setIsPhaseCorrection(false);
    // Each true kernel counter owns one echo train of reorder entries: with 8 echoes, counter 2
    // starts at entry 16.
    REOInfo.setReorderIndexOffset(REOInfo.getEchoTrainLength() * lTrueKernelCounter);
    REOInfo.setIsLastAverage(lHeaderAcq == pMrProt->averages() * L - 1);
    // The factor must be above 0 because it is the divisor of the remainder.
    if (patIntrinsicAverages(pMrProt) && pMrProt->PAT().AccelFactPE() > 0)
      REOInfo.setPATAverageIndex(lHeaderAcq % pMrProt->PAT().AccelFactPE());
  }
  if (lKernelMode != 8) mySeqLoop.ShowEvent("- SBB SpoilGrad before SBB MARLOKernel");
  sSLICE_POS* pSLC = &asSLC[lSlice];
  if (!SpoilBef.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
    status = SpoilBef.getNLSStatus();
    traceFailure(pSeqLim, kFn, "SpoilBef.run()", status);
    traceEntry(pSeqLim, 0x4002, kFn, "finished");
    return status;
  }
  mySeqLoop.addToRTClock_us(SpoilBef.getDurationPerRequest());
  if (lKernelMode != 8) {
    char tText[64];
    std::snprintf(tText, sizeof tText, "- SBB MARLOKernel(%ld echos)", REOInfo.getEchoTrainLength());
    mySeqLoop.ShowEvent(tText);
  }
  MyMARLOKernel.setKernelImage(lKernelMode == 4);
  MyMARLOKernel.adjUpdate(static_cast<int>(mySeqLoop.ct_adjUpdate(pMrProt)));
  // Has to follow the clock update for SpoilBef, or the kernel would be given a time that lacks
  // the opening spoiler.
  MyMARLOKernel.setRelTimeInTR_us(mySeqLoop.getRTClock_us());
  if (!MyMARLOKernel.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
    status = MyMARLOKernel.getNLSStatus();
    traceFailure(pSeqLim, kFn, "MyMARLOKernel", status);
    traceEntry(pSeqLim, 0x4002, kFn, "finished");
    return status;
  }
  mySeqLoop.addToRTClock_us(MyMARLOKernel.getDurationPerRequest());
  if (lKernelMode != 8) mySeqLoop.ShowEvent("- SBB SpoilGrad after SBB MARLOKernel (with TRFill)");
  // The closing spoiler is started this late in its event block, so the TR fill and the extra fill
  // for the RF amplifier's duty cycle pass before it.
  const long lFill = mySeqLoop.getlTRFill() + lAddFillTimeRFPADutyCycle;
  const bool bFatSat = pMrProt->preparationPulses().fatSuppression() == SEQ::FAT_SATURATION;
  SeqBuildBlockSpoilGrad& rClosing = bFatSat ? SpoilNull : SpoilAft;
  SeqBuildBlockSpoilGrad& rOther = bFatSat ? SpoilAft : SpoilNull;
  rClosing.setStartTimeInEventBlock(lFill);
  // The spoiler not played in this call is set back to 0, so that a fill from an earlier call does
  // not stay in it.
  rOther.setStartTimeInEventBlock(0);
  if (!rClosing.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
    status = rClosing.getNLSStatus();
    traceFailure(pSeqLim, kFn, bFatSat ? "SpoilNull.run()" : "SpoilAft.run()", status);
    traceEntry(pSeqLim, 0x4002, kFn, "finished");
    return status;
  }
  // An unprepared spoiler moves the clock by neither the fill nor its own duration.
  if (rClosing.isPrepared()) mySeqLoop.addToRTClock_us(lFill + rClosing.getDurationPerRequest());
  traceEntry(pSeqLim, 0x4002, kFn, "finished");
  return status;
}

NLS_STATUS fSEQCheck(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode*) {
  static const char* const kFn = "fSEQCheck";
  traceEntry(pSeqLim, 0x401, kFn, "running");
  NLS_STATUS status = kRunOk;
  mySeqLoop.setlinesToCheck(1);
  mySeqLoop.setlineNoToCheck(0, 0);
  mySeqLoop.setpartitionsToCheck(1);
  mySeqLoop.setparNoToCheck(0, 0);
  {
    // The inner block ends the guard's life before the closing trace, so length and check flag are
    // restored whether the check passes or fails.
    CheckGuard guard;
    REOInfo.setCheckMode(true, 1, false);
    // The check plays at most ten echoes: a train of 128 is cut to 10, one of 6 stays at 6.
    MyMARLOKernel.setEchoTrainLength(std::min(10L, REOInfo.getEchoTrainLength()));
    if (!mySeqLoop.check(fSEQRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, MyMARLOKernel.getReadOutAddress())) {
      status = mySeqLoop.getNLSStatus();
      traceFailure(pSeqLim, kFn, " mySeqLoop.check", status);
    }
  }
  traceEntry(pSeqLim, 0x402, kFn, "finished");
  return status;
}

NLS_STATUS fSEQRun(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const kFn = "fSEQRun";
  traceEntry(pSeqLim, 0x2001, kFn, "running");
  NLS_STATUS status = kRunOk;
  SEQ_TRACE_AT(2, kSource, __LINE__, kFn, "%s: %-40s = %s", kFn, "running", pSeqLim->getLinkedSeqFilename());
  if (!mySeqLoop.run_new(fSEQRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, MyMARLOKernel.getReadOutAddress())) {
    status = mySeqLoop.getNLSStatus();
    traceFailure(pSeqLim, kFn, " mySeqLoop.run", status);
  }
  SEQ_TRACE_AT(2, kSource, __LINE__, kFn, "%s: %-40s = %s", kFn, "finished", pSeqLim->getLinkedSeqFilename());
  traceEntry(pSeqLim, 0x2002, kFn, "finished");
  return status;
}

NLS_STATUS fSEQReceive(SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQData& rData) {
  // Success here is 0x28140001, while check, run and the kernel callback report kRunOk,
  // 0x28140002.
  if (mySeqLoop.receive(pSeqLim, pSeqExpo, rData)) return NLS_STATUS(0x28140001);
  SEQ_TRACE_AT(1, kSource, __LINE__, "fSEQReceive", "Error in file '%s', line %d", kSource, __LINE__);
  return mySeqLoop.getNLSStatus();
}
