// marlo: the preparation entry fSEQPrep and its steps (TE handling, TR/TI fills, gradient limits,
// kernel/loop/spoiler configuration and the export of times, energy, phase correction and
// reconstruction settings). Every step works on the module objects of a_marlo.h.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include "RuDaviduz/MrImaging/seq/common/GradRotation.h"
#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"
#include "RuDaviduz/MrImaging/seq/common/TamrixRefLines.h"
#include "RuDaviduz/MrImaging/seq/common/TriggerModes.h"
#include "RuDaviduz/MrImaging/seq/common/WhisperBlocks.h"
#include "config/SysProperties.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "sequtil/GSL.h"
#include "sequtil/SSL.h"
#include "sequtil/SUMeas.h"
#include "trace/SeqTrace.h"
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr const char* kSource = "RuDaviduz/MrImaging/seq/a_marlo/a_marlo";
constexpr const char* kPrep = "fSEQPrep";
// Both constants are chosen to fall on opposite sides of the limit in isFailure: 0xEE14000D is at
// or above 0x40000000 and counts as a failure, 0x28140001 is below it and counts as success.
constexpr NLS_STATUS kSeqError = 0xEE14000D;
constexpr NLS_STATUS kPrepOk = 0x28140001;
constexpr const char* kSeparator = "%s: =============================================================\n";

// A status fails when either of its two top bits (of 32) is set. Warnings and informational codes
// below 0x40000000 therefore let the preparation go on.
bool isFailure(NLS_STATUS s) { return s >= 0x40000000u; }

// "<fSEQPrep> Error from <text>" on the standard output (host) or the trace (real-time build).
void printError(const char* pszText) {
#if defined(SEQ_REALTIME) && SEQ_REALTIME
  SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s Error from %s \n", kPrep, pszText);
#else
  std::printf("%s Error from %s \n", kPrep, pszText);
  std::fflush(stdout);
#endif
}

// Traces in the normal context only, so the many trial preparations of a limit search or a
// protocol update do not fill the trace with expected refusals.
void traceStatus(const SeqLim* pSeqLim, const char* pszWhat, NLS_STATUS status) {
  if (pSeqLim->isContextNormal())
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: %s_NLS_0x%lx", kPrep, pszWhat, static_cast<unsigned long>(status));
}

// Every requested bit must be set, not just one of them: 0x201 asks for 0x200 and 0x001 together,
// so a mask of 0x200 alone gives false. A binary search gives false whatever the mask is.
bool debugBits(const SeqLim* pSeqLim, uint32_t bits) {
  return (static_cast<uint32_t>(pSeqLim->getSeqDebugMode().getMask()) & bits) == bits &&
         !pSeqLim->isContextPrepForBinarySearch();
}

long fatCode(const MrProt* p) { return static_cast<long>(p->preparationPulses().fatSuppression()); }
long inversionCode(const MrProt* p) { return static_cast<long>(p->preparationPulses().inversion()); }
long flowCode(const MrProt* p) { return p->flowComp()[0]; }
bool is3D(const MrProt* p) { return p->kSpace().dimension() == SEQ::DIM_3; }

// The receiver-gain slice thickness of the last RF pulse configuration.
double s_dGainThreshold_mm = 8.0;

// The protocol's pulse list holds an entry for every pulse the kernel plays (the spin-echo base
// stores the refocusing flip angles actually played in them).
bool registerPulseEntries(MrProt* pMrProt) {
  // A null pulse or one without an identifier has nothing to register and counts as success, so
  // refocusing pulses a protocol does not use cause no refusal. The result is false only when the
  // pulse list refuses an entry.
  const auto add = [&](const sRF_PULSE* pRF) {
    RFPulse* pEntry = nullptr;
    return pRF == nullptr || !pRF->hasIdent() || pMrProt->txSpec().rfPulse().create(pRF->getIdent(), pEntry);
  };
  if (!add(pSRF_Excite) || !add(pSRF_Refoc0) || !add(pSRF_Refoc1)) return false;
  for (const sRF_PULSE* pRF : pSRF_Refoc)
    if (!add(pRF)) return false;
  return true;
}

// Has the signature that Tamrix::searchReferenceLines expects for its callback. The first
// parameter is the caller's context pointer; it is unused here and fSEQPrep passes nullptr for it.
bool initReorderForReferenceLines(void*, MrProt* pMrProt, SeqLim* pSeqLim) {
  return REOInfo.prepareCalculation(pMrProt, pSeqLim);
}
} // namespace

// ---- first initialisations ------------------------------------------------------------------
NLS_STATUS fSeqPrep_FirstInitialisations(MrProt* pMrProt, SeqLim* pSeqLim) {
  // Cleared at the start so that a mismatch found by an earlier preparation is not reported for
  // this protocol; the end of fSEQPrep sets it again when needed and wanted times differ.
  bNeedOtherTETITR = false;
  // The sign is -1 only when isIdrun() holds and the protocol is 3D. It has to be set before the
  // protocol check, the kernel configuration and the spoiler moments, which all use it within the
  // same preparation.
  lGSRFPolarity = SysProperties::isIdrun() && is3D(pMrProt) ? -1 : 1;
  myCalcLimits.resetGradPerfLimits();
  // Fills asSLC, from which limitKernelPerformanceToRotation takes the rotation factor. This step
  // must therefore succeed before the gradient limits are set.
  return fSUPrepSlicePosArray(pMrProt, pSeqLim, asSLC);
}

// ---- gradient limits --------------------------------------------------------------------------
namespace {
// Keeps its state from one preparation to the next: narrow() is the last change to the kernel's
// limits apart from the GSWD step, and restore() undoes it at the start of the next configuration.
gradrotation::NarrowedPerformance s_KernelPerf;

// In rotated protocols the kernel's entries are narrowed to what the rotation allows.
void limitKernelPerformanceToRotation(const MrProt* pMrProt) {
  const bool bStrips = pMrProt->kSpace().trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS;
  // The count is capped at kMaxSlices, so a protocol with more slices does not make the rotation
  // factor read past that many entries of asSLC.
  const long lSlices = std::min<long>(pMrProt->sliceSeries().size(), marlo::kMaxSlices);
  // The kernel reads its entries again only when the gradient mode changes; a changed factor must
  // reach its gradients too (the slice-amplitude query hands the entries on).
  if (s_KernelPerf.narrow(MyMARLOKernel, gradrotation::rotationFactor(asSLC, lSlices, bStrips)))
    (void)MyMARLOKernel.getMaxGSRFAmpl(const_cast<MrProt*>(pMrProt));
}
} // namespace

// The order matters. The narrowing of the previous protocol is undone first, then the new limits
// are written, then they are narrowed for the present slice rotation, and the GSWD performance is
// set last, on top of the narrowed entries. Narrowing before the limits are written would be
// overwritten by them.
void fSeqPrep_SetHardwareRestrictedGradientPerformance(MrProt* pMrProt, SeqLim* pSeqLim) {
  s_KernelPerf.restore(MyMARLOKernel);
  const double adKernel[3] = {22.0, 22.0, 22.0};
  MyMARLOKernel.setMaxMagnitudes(adKernel, 5);
  // On low-field systems the three spoilers get their own limit, the same on each axis: 1.0 for a
  // 3D protocol with DEFT, otherwise 5.0. It is written on each preparation, so switching DEFT off
  // brings the 5.0 back.
  if (SysProperties::isLowField()) {
    const double d = pMrProt->deft() && is3D(pMrProt) ? 1.0 : 5.0;
    const double adSpoil[3] = {d, d, d};
    SpoilNull.setMaxMagnitudes(adSpoil, 0);
    SpoilBef.setMaxMagnitudes(adSpoil, 0);
    SpoilAft.setMaxMagnitudes(adSpoil, 0);
  }
  // The common factor is 0.875 times the absolute over the nominal amplitude. With an absolute
  // amplitude of 24 and a nominal one of 22 it is about 0.9545, so an axis limit of 22 becomes 21.
  // A nominal value of zero or less gives a factor of 0 instead of a division by zero.
  const double n = SysProperties::isPemdor() ? 22.0 : SysProperties::getGradMaxAmplNominal();
  const double f = n > 0.0 ? 0.875 * SysProperties::getGradMaxAmplAbsolute() / n : 0.0;
  const double adAmpl[3] = {SysProperties::getGradMaxAmpl(1) * f, SysProperties::getGradMaxAmpl(2) * f,
                            SysProperties::getGradMaxAmpl(4) * f};
  const double adRise[3] = {SysProperties::getGradMinRiseTime(1) * f, SysProperties::getGradMinRiseTime(2) * f,
                            SysProperties::getGradMinRiseTime(4) * f};
  MyMARLOKernel.setMaxMagnitudes(adAmpl, 1);
  MyMARLOKernel.setMinRiseTimes(adRise, 1);
  limitKernelPerformanceToRotation(pMrProt);
  MyMARLOKernel.setGSWDGradientPerformance(pMrProt, pSeqLim);
}

// ---- kernel configuration ---------------------------------------------------------------------
void fSeqPrep_SpecialMARLOKernelConfiguration(MrProt* pMrProt, SeqLim*) {
  const long lFlow = flowCode(pMrProt);
  // The flow compensation code selects at most one of the two directions here: 4 the readout, 8
  // the slice. Both setters are called each time, so the direction not selected is switched off
  // again.
  MyMARLOKernel.setFlowCompRO(lFlow == 4);
  MyMARLOKernel.setFlowCompSS(lFlow == 8);
  MyMARLOKernel.setROSpoilMomentFor10mmPixel(is3D(pMrProt) ? 1150.0 : 575.0);
  MyMARLOKernel.setFlowCompROFast(true);
  // Set on every configuration: a protocol never inherits the moment of an earlier one.
  double dSSFlow = 0.0;
  // The moment grows with the number of partitions and is capped at 60000 before the sign is
  // applied, so both polarities share the same limit. With a delta moment of 500, 40 partitions
  // give 2.5 * 40 * 500 = 50000, while 64 partitions would give 80000 and are held at 60000. In
  // other protocols it stays 0.
  if (is3D(pMrProt) && lFlow == 4)
    dSSFlow = double(lGSRFPolarity) *
              std::min(60000.0, 2.5 * double(pMrProt->kSpace().partitions()) * fGSLGet3DDeltaMoment(pMrProt));
  MyMARLOKernel.setSSSpoilMomentFlowComp(dSSFlow);
  MyMARLOKernel.applyDEFT(pMrProt->deft());
  // Tied to the DEFT setting of the line before: the tables are rewound after the last echo
  // exactly when DEFT is off. The two settings have to be changed together.
  MyMARLOKernel.setRewindTablesAfterLastEcho(!pMrProt->deft());
  // fSeqPrep_ReorderAndHandleTE reads this number back from the kernel for the reordering, so it
  // has to be set before that step runs.
  MyMARLOKernel.setNumberOfDiscardedEchoes(0);
  MyMARLOKernel.setBlankingTEThreshold(lBlankingTEThreshold);
  MyMARLOKernel.setTEToBeBlanked(lTEToBeBlanked);
  MyMARLOKernel.setStoreRealFlipanglesInProtUSERINFO(true);
}

// ---- reordering and TE ------------------------------------------------------------------------
NLS_STATUS fSeqPrep_ReorderAndHandleTE(MrProt* pMrProt, SeqLim* pSeqLim) {
  // Must precede reorderMARLO, which works on the state of REOInfo. The echo spacing passed to it
  // comes from the kernel, so calculateTiming must have succeeded before this function is called.
  REOInfo.setDEFT(pMrProt->deft());
  if (!REOInfo.reorderMARLO(pMrProt, pSeqLim, MyMARLOKernel.getEchoSpacing(), MyMARLOKernel.getNumberOfDiscardedEchoes(),
                            alNeededTE))
    return REOInfo.getNLSStatus();
  // With T2 decay compensation each train is acquired twice. The factor 2 doubles the loop's lines
  // in configureLoopDimensions and is balanced by the scale factor of 1/2 that exportResults sets.
  lKernelAcqLoopLength = pMrProt->compensateT2Decay() ? 2 : 1;
  if (pMrProt->fastImaging().turboFactor() == 1) {
    // Without an echo train the TE can be stretched by fill times. A protocol TE longer than the
    // echo spacing is taken as it is: spacing 10000 and TE 15000 need 15000. Otherwise the TE of
    // the reordering stays, raised to the TE grid when the grid value lies above it; it is never
    // lowered, since the kernel could not play a shorter one.
    const long lTE0 = pMrProt->te()[0];
    if (MyMARLOKernel.getEchoSpacing() < lTE0) alNeededTE[0] = lTE0;
    else if (getMyTE(alNeededTE[0], 0) > alNeededTE[0]) alNeededTE[0] = getMyTE(alNeededTE[0], 0);
    // Later contrasts are multiples of the first needed TE: a first TE of 15000 us gives 30000 and
    // 45000 for the next two. This replaces what the reordering wrote for them and must follow the
    // adjustment of alNeededTE[0].
    for (long i = 1; i < std::min<long>(pMrProt->contrasts(), marlo::kMaxContrasts); ++i)
      alNeededTE[i] = (i + 1) * alNeededTE[0];
    // Only the first TE goes into the fill times. The status returned on failure lies above the
    // limit of isFailure, so fSEQPrep stops on it.
    if (!MyMARLOKernel.SeqBuildBlockSEBase::setTEFillTimes(pSeqLim, alNeededTE[0])) return NLS_STATUS(0xE82A0007);
  }
  // At least one echo is set even when the reordering reports none, as the kernel's train length
  // is not meant to become 0.
  MyMARLOKernel.setEchoTrainLength(std::max(1L, REOInfo.getEchoTrainLength()));
  MyMARLOKernel.setSkippedLeadingEchoes(REOInfo.getSkippedLeadingEchoes());
  MyMARLOKernel.setSkippedLastEchoes(REOInfo.getSkippedLastEchoes());
  for (long i = 0; i < std::min<long>(pMrProt->contrasts(), marlo::kMaxContrasts); ++i) {
    const long lTE = pMrProt->te()[i];
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
    // The check tool gets a wider tolerance when the needed TE is off by more than 0.99 percent.
    // For a TE of 10000 the limit is 99 us, so a needed TE of 10100 widens it to half a TE
    // increment plus 10 us. The real-time build has no such tool and skips this.
    if (std::fabs(double(lTE) - double(alNeededTE[i])) > 0.0099 * double(lTE))
      SeqUT.setAbsTETolerance(double(getMyTEInc(lTE, i) / 2 + 10));
#else
    (void)lTE;
#endif
  }
  return kPrepOk;
}

// ---- TR and TI fills ----------------------------------------------------------------------
namespace {
// The loop's needed TR and TI after a failed fill calculation (0 for none).
void loopNeeds(long lNegative, const MrProt* pMrProt, long& rlTR, long& rlTI) {
  // The loop's own figures come first. Only when both are 0 and the missing time is positive is
  // the need derived from the status: a TR of 500000 us with 2500 us missing in the TR fill gives
  // 502500. If both stay 0 the caller has no usable answer and fails.
  rlTR = mySeqLoop.getNeededTR_us();
  rlTI = mySeqLoop.getNeededTI_us();
  if (rlTR != 0 || rlTI != 0 || lNegative <= 0) return;
  if (mySeqLoop.getNLSStatus() == mrfw::loop::kNegativeTRFill) rlTR = pMrProt->tr()[0] + lNegative;
  else if (mySeqLoop.getNLSStatus() == mrfw::loop::kNegativeTIFill) rlTI = pMrProt->ti()[0] + lNegative;
}

bool roundedTR(SeqLim* pSeqLim, long lLoopTR, long& rlTR) {
  double dInc = pSeqLim->getTR()[0].getInc();
  if (std::fabs(dInc) < 1e-10) {
    SEQ_TRACE_AT(1, kSource, __LINE__, "calculateTRTIFillTimes", "%s",
                 "ERROR in a_marlo calculateTRTIFillTimes(): dInc == 0. ");
    return false;
  }
  // The step grows with the TR, and both limits are strict: exactly 10000 us still uses the plain
  // increment. With an increment of 10, a TR of 503210 is rounded in steps of 100 to 503300, and
  // 2345678 in steps of 1000 to 2346000.
  if (lLoopTR > 10000) dInc *= 10.0;
  if (lLoopTR > 1000000) dInc *= 10.0;
  // Rounds up, never down, since a shorter TR would again leave too little fill time. The added
  // 0.5 keeps the cast from dropping a microsecond when the product falls just below a whole
  // number.
  rlTR = static_cast<long>(std::ceil(double(lLoopTR) / dInc) * dInc + 0.5);
  return true;
}
} // namespace

// Tries the protocol's own TR and TI first, and on a negative fill works out the times that would
// fit. A true result means that the two outputs are valid, not that the protocol fits: fSEQPrep
// compares them with the protocol afterwards. On false the outputs are left untouched. The blocks
// must be prepared before this call, because their durations are read here.
bool calculateTRTIFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long* plNeededTI, long* plNeededTR) {
  // A module variable, reset so that a protocol without the SPAIR branch does not carry the duty
  // cycle fill of an earlier one.
  lAddFillTimeRFPADutyCycle = 0;
  long lTimeBefore = SpoilBef.getDurationPerRequest();
  long lKernelTime = MyMARLOKernel.getDurationPerRequest() + SpoilAft.getDurationPerRequest();
  // With this fat suppression SpoilNull takes the place of SpoilAft after the kernel. The
  // difference is added because SpoilAft is already in the sum: a kernel of 100000, SpoilAft of
  // 1000 and SpoilNull of 3000 give 101000 + 2000 = 103000 us.
  if (fatCode(pMrProt) == 1) {
    lKernelTime += SpoilNull.getDurationPerRequest() - SpoilAft.getDurationPerRequest();
    // The loop plays its fat saturation before each kernel call.
    lTimeBefore += mySeqLoop.getOptfsDuration();
  }
  const bool bSpair = fatCode(pMrProt) == 32;
  if (bSpair) {
    long lDwell = 0;
    if (!calcSPIRTime(pMrProt, pSeqLim, pSeqExpo, lKernelTime, lTimeBefore, lDwell)) {
      SEQ_TRACE_AT(1, kSource, __LINE__, "calculateTRTIFillTimes", "%s: %s", "calculateTRTIFillTimes",
                   "The calc SPIR time has failed, prob due to an error in the tickle pulse  ");
      return false;
    }
    // The duty cycle fill is worked out from the whole time of one request and counted as kernel
    // time, so the loop leaves room for it in the TR.
    lAddFillTimeRFPADutyCycle = calcRFPADutyCycleFillTime(pMrProt, pSeqLim, pSeqExpo, lKernelTime + lTimeBefore);
    lKernelTime += lAddFillTimeRFPADutyCycle;
  }
  // Code 4 stands for no inversion, as in the sequence string of exportResults. Without inversion
  // the TI offsets below stay 0.
  const bool bInversion = inversionCode(pMrProt) != 4;
  // TI ends at the excitation's RF centre: the time before the kernel and the kernel's own time to
  // that centre (the excitation block opens the kernel at its lead time).
  const SeqBuildBlockExcitation* pExcite = MyMARLOKernel.getSBBExcitation();
  const long lKernelToExcitation = pExcite != nullptr ? pExcite->getRequiredLeadTime() + pExcite->getlRFCenterTime() : 0;
  // With 5000 us before the kernel, a lead time of 100 and an RF centre at 1300, the loop is told
  // that 6400 us of the TI are already taken.
  const long lTI1 = bInversion ? lTimeBefore + lKernelToExcitation : 0;
  const long lTI2 = lTI1;
  long lNegative = 0;
  // On success the needed times are the protocol's own, so the comparison in fSEQPrep finds no
  // mismatch in TR or TI.
  if (mySeqLoop.TrTiFillTimes(pMrProt, pSeqLim, pSeqExpo, lKernelTime + lTimeBefore, 1, lTI1, lTI2, lKernelTime,
                              lTimeBefore, &lNegative)) {
    *plNeededTR = pMrProt->tr()[0];
    *plNeededTI = pMrProt->ti()[0];
    return true;
  }
  long lLoopTR = 0, lLoopTI = 0;
  loopNeeds(lNegative, pMrProt, lLoopTR, lLoopTI);
  if (lLoopTR == 0 && lLoopTI == 0) return false;
  // Starts from the protocol value, so a failure that concerns only the TI leaves the needed TR as
  // it is.
  long lTR = pMrProt->tr()[0];
  if (lLoopTR != 0) {
    if (!roundedTR(pSeqLim, lLoopTR, lTR)) return false;
    lAddFillTimeRFPADutyCycle = 0;
    if (bSpair) {
      // The longer TR is tried on a copy of the protocol; the result leaves this function only
      // through plNeededTR and plNeededTI. It is tried because the SPAIR timing is calculated from
      // the protocol, TR included, and may leave a different fill once the TR is raised.
      MrProt copy = *pMrProt;
      copy.tr()[0] = lTR;
      long lDwell = 0;
      lTimeBefore = SpoilBef.getDurationPerRequest();
      if (!calcSPIRTime(&copy, pSeqLim, pSeqExpo, lKernelTime, lTimeBefore, lDwell)) {
        SEQ_TRACE_AT(1, kSource, __LINE__, "calculateTRTIFillTimes", "%s: %s", "calculateTRTIFillTimes",
                     "The calc SPIR time has failed, prob due to an error in the tickle pulse  ");
        return false;
      }
      lAddFillTimeRFPADutyCycle = calcRFPADutyCycleFillTime(pMrProt, pSeqLim, pSeqExpo, lKernelTime + lTimeBefore);
      lKernelTime += lAddFillTimeRFPADutyCycle;
      lNegative = 0;
      if (!mySeqLoop.TrTiFillTimes(&copy, pSeqLim, pSeqExpo, lKernelTime + lTimeBefore, 1, lTI1, lTI2, lKernelTime,
                                   lTimeBefore, &lNegative)) {
        long lTR2 = 0, lTI2b = 0;
        // Takes the copy, not the original, so that a missing time is added to the TR just tried:
        // 503300 with 1000 us missing gives 504300.
        loopNeeds(lNegative, &copy, lTR2, lTI2b);
        long lRounded = 0;
        if (lTR2 != 0) {
          if (!roundedTR(pSeqLim, lTR2, lRounded)) return false;
          // The second pass can raise the TR but not lower it below the value found in the first
          // pass.
          lTR = std::max(lTR, lRounded);
        }
        if (lTI2b != 0) lLoopTI = lTI2b;
      }
    }
  }
  *plNeededTR = lTR;
  *plNeededTI = lLoopTI != 0 ? lLoopTI : pMrProt->ti()[0];
  return true;
}

// ---- loop settings ------------------------------------------------------------------------
namespace {
// Dark blood and inversion recovery; false with the message of the rule that refuses.
bool configureInversionRecovery(MrProt* pMrProt, SeqLim* pSeqLim) {
  const double dMinDistFac = pSeqLim->getSliceDistanceFactor().getMin();
  const long lSlices = pMrProt->sliceSeries().size();
  const long lConcats = pMrProt->concatenations();
  if (pMrProt->preparationPulses().darkBlood()) {
    // The slice mode is tested before the availability of the preparation, so a protocol that
    // breaks both rules reports the slice mode.
    if (pMrProt->kSpace().multiSliceMode() != SEQ::MSM_SEQUENTIAL) {
      if (!pSeqLim->isContextPrepForBinarySearch()) printError("DB, >1 slice only possible with slices=concatenations");
      return false;
    }
    // The loop plays no dark-blood inversions (its dark-blood inversion time is 0): a protocol
    // asking for them would measure without the preparation it reports.
    if (mySeqLoop.getInversionTimeDB() <= 0) {
      if (!pSeqLim->isContextPrepForBinarySearch()) printError("ERROR: dark blood preparation not available");
      return false;
    }
    mySeqLoop.setdDistFacMinIfConcNo(dMinDistFac);
  }
  // Slice-selective inversion: the distance factor, the thickness of the inverted slab and the
  // nesting of the loops depend on how the slices are spread over the concatenations.
  if (inversionCode(pMrProt) == 1) {
    double dDistFac = dMinDistFac;
    if (lConcats == 1) {
      // Between these two cases, several concatenations are accepted with one slice each, with an
      // interleaved series, or when the loop interleaves the series in breath-holds. Otherwise the
      // protocol is refused.
      dDistFac = 0.09999;
    } else if (lSlices != lConcats && !pMrProt->sliceSeries().isInterleaved() && !mySeqLoop.seriesInterlInBH(pMrProt)) {
      if (!pSeqLim->isContextPrepForBinarySearch())
        printError("slice selective IR, slices!=concatenations only possible with interleaved excitation order");
      return false;
    }
    mySeqLoop.setdDistFacMinIfConcNo(dDistFac);
    double dScale = 0.0;
    // Below a TI of 500 ms the slab is fixed at 2.0 slice thicknesses for one slice and 1.25 for
    // several. From 500 ms on, a single slice gets 10.0, as it has no neighbour to disturb.
    if (pMrProt->ti()[0] < 500000) {
      dScale = lSlices == 1 ? 2.0 : 1.25;
    } else if (lSlices == 1) {
      dScale = 10.0;
    } else {
      // The largest distance factor of the slice groups counts, and the start at 0 means
      // overlapping slices do not shrink the slab. With 2 concatenations and a factor of 0.5 the
      // scale is 2 * 1.5 = 3.0, the distance in slice thicknesses between slices two positions
      // apart.
      double dMaxFactor = 0.0;
      for (long g = 0; g < pMrProt->sliceGroupList().size(); ++g)
        dMaxFactor = std::max(dMaxFactor, pMrProt->sliceGroupList()[g].distanceFactor());
      dScale = double(lConcats) * (1.0 + dMaxFactor);
    }
    mySeqLoop.setScaleIRThickness(dScale * pMrProt->preparationPulses().IRPulseThicknessFactor());
    mySeqLoop.setInterleavedIR_MultipleOuterLoopsAllowed(!pMrProt->preparationPulses().minimizeInflow());
    mySeqLoop.setIRselFlipAngle(fGetIRFlipAngle_deg(pMrProt));
  } else {
    // Written for the other inversion modes too, because the loop object keeps its settings
    // between preparations and could otherwise keep those of a slice-selective protocol.
    mySeqLoop.setdDistFacMinIfConcNo(dMinDistFac);
    mySeqLoop.setInterleavedIR_MultipleOuterLoopsAllowed(true);
  }
  return true;
}

// The echo trains of one partition (the reordering's lines per segment of an echo): the
// reordering's trains spread over its partitions.
long trainsPerPartition() {
  // Rounded up, so a partly filled partition counts as full: 25 trains over 4 partitions give (25
  // + 3) / 4 = 7. Both values are at least 1, which also rules out a division by zero. Used for
  // the reconstruction settings, not for the running loop.
  const long lPartitions = std::max(1L, REOInfo.getPartitionsToMeasure());
  return std::max(1L, (REOInfo.getNoOfTrains() + lPartitions - 1) / lPartitions);
}

void configureLoopDimensions(MrProt* pMrProt) {
  // One loop line per train of the reordering: its trains hold exactly the measured points (with
  // slice partial Fourier fewer partitions than the slab has).
  const long lLines = pMrProt->kSpace().trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS
                          ? REOInfo.getNSorvel() * REOInfo.getPartitionsToMeasure()
                          : std::max(1L, REOInfo.getNoOfTrains()) * lKernelAcqLoopLength;
  mySeqLoop.setLinesToMeasure(lLines);
  // The lines set above already include all the partitions. A larger partition count would play
  // every train several times over.
  mySeqLoop.setPartitionsToMeasure(1);
  mySeqLoop.setbSegmentedLinesOrPartitions(pMrProt->fastImaging().turboFactor() != 1);
  bool bPhaseCor = false;
  long lPreparing_us = 0;
  fGetPrepScans(bPhaseCor, lPreparing_us, pMrProt);
  mySeqLoop.setPhaseCorScans(bPhaseCor);
  mySeqLoop.setlPreparingTime(lPreparing_us);
  // Unless the phaps mode is 1 the kernel is called twice per loop pass. fSEQPrep multiplies the
  // measurement time by this length, so it has to be set before that step.
  const long lKC = pMrProt->phapsMode() == 1 ? 1 : 2;
  mySeqLoop.setKernelCallsLoopLength(lKC);
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  SeqUT.setSizeOfDimSet(lKC);
#endif
  const long lPAT = static_cast<long>(pMrProt->PAT().PATMode());
  // The conditional covers the whole && expression: the value is 1 only when the PAT mode is not 1
  // and the reference lines come from an extra scan.
  mySeqLoop.setePATRefScanLoopMode(lPAT != 1 && pMrProt->PAT().RefScanMode() == SEQ::PAT_REF_SCAN_EXTRA ? 1 : 0);
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  pMrProt->physiology().getPhysioMode(s1, m1, s2, m2);
  const long lResp = pMrProt->NavigatorParam().mode();
  mySeqLoop.setOptfsPrepflag(lResp == 64 || lResp == 128 || s1 == 16 || s2 == 16);
}

// Sets up the two spoilers around the kernel; mySBBList.prepSBBAll then prepares them. It needs
// the finished kernel timing for the ramps and comes after the loop's preparation, whose first
// trigger signal it reads.
void configureSpoilers(MrProt* pMrProt, SeqLim* pSeqLim) {
  const long lFlow = flowCode(pMrProt);
  const bool bFlow = lFlow == 4 || lFlow == 8;
  SpoilBef.setDesiredRampUpTime(MyMARLOKernel.getTimeToFlatTop());
  SpoilBef.setGSWDGradientPerformance(pMrProt, pSeqLim);
  seqcommon::followWhisperMode(SpoilBef, *pMrProt);
  SpoilBef.setSATSpoiler(false);
  SpoilBef.resetMoments();
  // prepSpoilNull repeats the 10000 for readout and the 50000 for slice to balance what is played
  // here. Change the values in both places.
  SpoilBef.setMomentsConstant(pMrProt->deft() ? 10000.0 : 0.0, 0.0, double(lGSRFPolarity) * 50000.0);
  SpoilBef.setMomentsFor10mm(bFlow ? 1200.0 : 0.0, 0.0, 0.0);

  SpoilAft.setDesiredRampUpTime(MyMARLOKernel.getRampTimeOutsideSBB());
  SpoilAft.setGSWDGradientPerformance(pMrProt, pSeqLim);
  seqcommon::followWhisperMode(SpoilAft, *pMrProt);
  SpoilAft.setSATSpoiler(false);
  SpoilAft.resetMoments();
  // The conditional takes in both tests: 1200 applies only with slice-selective inversion and flow
  // compensation together, 350 in all other cases.
  SpoilAft.setMomentsFor10mm(inversionCode(pMrProt) == 1 && bFlow ? 1200.0 : 350.0, 0.0, 0.0);
  SpoilAft.setMomentsConstant(0.0, 0.0, 8600.0);
  // The framework's calculation modes: 1 a fixed time (the available time), 0 the shortest
  // spoiler. Under ECG triggering the closing spoiler is a fixed 1000 us without moments.
  if (mySeqLoop.getFirstSignal() == 2) {
    // Replaces the moments set above, so this branch has to stay after them.
    SpoilAft.setCalcMode(1);
    SpoilAft.setAvailableTime(1000);
    SpoilAft.setMomentsConstant(0.0, 0.0, 0.0);
    SpoilAft.setMomentsFor10mm(0.0, 0.0, 0.0);
  } else {
    // Sets the mode back explicitly; otherwise the fixed 1000 us of an earlier triggered protocol
    // would stay in the spoiler object.
    SpoilAft.setCalcMode(0);
    SpoilAft.setAvailableTime(0);
  }
}

// SpoilNull is prepared on its own, after the other blocks, since its moments depend on the
// gradient area the kernel leaves per TR. Its duration is then read by calculateTRTIFillTimes. For
// other fat suppression codes than 1 it is prepared with zero moments.
bool prepSpoilNull(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  SpoilNull.setDesiredRampUpTime(MyMARLOKernel.getRampTimeOutsideSBB());
  SpoilNull.setGSWDGradientPerformance(pMrProt, pSeqLim);
  seqcommon::followWhisperMode(SpoilNull, *pMrProt);
  SpoilNull.setSATSpoiler(false);
  SpoilNull.resetMoments();
  SpoilNull.setMaxTime(lMaxSpoilNullDuration);
  SpoilNull.setMomentsFor10mm(0.0, 0.0, 0.0);
  double R = 0.0, S = 0.0;
  if (fatCode(pMrProt) == 1) {
    const double dBefSlice = double(lGSRFPolarity) * 50000.0;
    const double dBefRead = pMrProt->deft() ? 10000.0 : 0.0;
    S = -std::min(MyMARLOKernel.getdGradientAreaPerTR_SS() + dBefSlice, 50000.0);
    const double D = dBefSlice + S;
    if (std::fabs(D) < 15000.0) S -= 15000.0 - D;
    // Opposes the readout area left by the kernel and SpoilBef together. A kernel area of 15000
    // with DEFT's 10000 gives -25000; sums above 50000 are held at -50000. Only the positive side
    // is capped.
    R = -std::min(MyMARLOKernel.getdGradientAreaPerTR_RO() + dBefRead, 50000.0);
  }
  SpoilNull.setMomentsConstant(R, 0.0, double(lGSRFPolarity) * S);
  return SpoilNull.prep(pMrProt, pSeqLim, pSeqExpo);
}

// Thin slices take gain setting 1, and the threshold itself still counts as thin. Thicker slices
// take 0 on low-field systems; elsewhere they keep 1 and the kernel gets a region of low gain
// around the centre of k-space instead.
bool setReceiverGain(MrProt* pMrProt, SeqLim* pSeqLim, NLS_STATUS& rStatus) {
  const double dThickness = pMrProt->sliceSeries().front().thickness();
  if (dThickness <= s_dGainThreshold_mm) {
    rStatus = fSSLSetRxGain(1, pMrProt, pSeqLim);
  } else if (SysProperties::isLowField()) {
    rStatus = fSSLSetRxGain(0, pMrProt, pSeqLim);
  } else {
    MyMARLOKernel.resetLowGainRegion();
    rStatus = fSSLSetRxGain(1, pMrProt, pSeqLim);
    // The region shrinks as the slice gets thicker. With a threshold of 8 mm and a slice of 16 mm
    // the ratio is 8 * 0.5 / 16 = 0.25, so a largest line number of 128 from the centre gives 32
    // lines. The cast drops fractions.
    const double dRatio = s_dGainThreshold_mm * 0.5 / dThickness;
    MyMARLOKernel.setLowGainRegion(static_cast<long>(double(REOInfo.getMaxLinNoCenterZero()) * dRatio),
                                   static_cast<long>(double(REOInfo.getMaxParNoCenterZero()) * dRatio));
  }
  return !isFailure(rStatus);
}
} // namespace

// ---- export ---------------------------------------------------------------------------------
namespace {
// Tells fSEQPrep how to leave: ReturnNow returns the status as it stands, ErrorTail goes through
// errorTail with its trace, and Ok goes on. Whoever returns one of the first two must see to it
// that rStatus holds the failure.
enum class ExportResult { Ok, ReturnNow, ErrorTail };

// pszFail is used as a format string and must hold exactly one %s, which receives the name of the
// entry point.
bool addBlock(SeqExpo* pSeqExpo, double dTime_s, const MeasNucleus& rNucleus, double dEnergy_Ws, const char* pszFail) {
  if (pSeqExpo->addRFBlockInfo(dTime_s, 1, rNucleus, dEnergy_Ws, 1, 0, 0, 0)) return true;
  SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, pszFail, kPrep);
  return false;
}

// The RF energy split into time blocks; false after its traces.
bool exportRFBlocks(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double dEnergy, double dTotal_s) {
  const long lResp = pMrProt->NavigatorParam().mode();
  const long lSlices = pMrProt->sliceSeries().size();
  const long lConcats = pMrProt->concatenations();
  // Uneven means that the slices cannot be shared equally among the concatenations, as with 10
  // slices in 4. Only measurements without repetitions are split this way.
  const bool bUneven = lConcats > 1 && lSlices % lConcats != 0 && pMrProt->repetitions() == 0;
  // In the plain case no blocks are added at all; the total energy and time that exportResults has
  // set stand alone.
  if (!pMrProt->intro() && (lResp & 0xFC0) == 0 && !bUneven) return true;
  if (!pSeqExpo->resetAllRFBlockInfos()) {
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: pSeqExpo->resetAllRFBlockInfos()  failed", kPrep);
    return false;
  }
  const MeasNucleus rNucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus());
  // Block 1 collects the time without RF: the introduction and the noise measurement. It is
  // exported with zero energy. Block 2 is the learning phase of the respiratory modes, with the
  // time and energy the loop reports.
  double t1 = 0.0;
  if (pMrProt->intro()) t1 += double(pMrProt->getTokTokTokTime()) * 1e-6;
  if (pMrProt->getPerformNoiseMeas()) t1 += double(pMrProt->getNoiseMeasTime()) * 1e-6;
  double t2 = 0.0, e2 = 0.0;
  if ((lResp & 0xFC0) != 0) {
    t2 = double(mySeqLoop.getLearningPhaseDuration_us()) * 1e-6;
    e2 = mySeqLoop.getLearningPhaseEnergy_Ws();
  }
  // Block 3 is what remains of the totals. A block without any time is not exported.
  const double t3 = dTotal_s - t2 - t1;
  const double e3 = dEnergy - e2;
  const bool bDebug = debugBits(pSeqLim, 0x220) && pSeqLim->isContextNormal();
  if (t1 > 0.0 && !addBlock(pSeqExpo, t1, rNucleus, 0.0, "%s: pSeqExpo->addRFBlockInfo 1 failed  ")) return false;
  if (t2 > 0.0 && !addBlock(pSeqExpo, t2, rNucleus, e2, "%s: pSeqExpo->addRFBlockInfo 2 failed  ")) return false;
  if (bDebug) {
    SEQ_TRACE_INFO("---Block1---");
    SEQ_TRACE_INFO("dMeasTimeSec_Block1: %f, dEnergyWs_Block1: %f", t1, 0.0);
    SEQ_TRACE_INFO("---Block2---");
    SEQ_TRACE_INFO("dMeasTimeSec_Block2: %f, dEnergyWs_Block2: %f", t2, e2);
  }
  if (!bUneven) {
    if (t3 > 0.0 && !addBlock(pSeqExpo, t3, rNucleus, e3, "%s: pSeqExpo->addRFBlockInfo 3 failed  ")) return false;
    if (bDebug) {
      SEQ_TRACE_INFO("---Block3---");
      SEQ_TRACE_INFO("dMeasTimeSec_Block3: %f, dEnergyWs_Block3: %f", t3, e3);
    }
  } else {
    // With 10 slices in 4 concatenations the maximum is 3 and the remainder 2, so the first two
    // concatenations hold 3 slices and the last two hold 2. Energy follows the number of slices,
    // so the longer ones get more.
    const long lMaxPerConcat = (lSlices + lConcats - 1) / lConcats;
    const long lIncreased = lSlices % lConcats;
    const double dPerSlice = e3 / double(lSlices);
    const double dPause = double(pMrProt->td()[0]) * 1e-6;
    // The pauses lie between concatenations, so there is one fewer of them. With 100 s, 4
    // concatenations and pauses of 2 s, each concatenation gets (100 - 6) / 4 = 23.5 s. All get
    // the same time, whatever their number of slices.
    const double dPerConcat = (t3 - double(lConcats - 1) * dPause) / double(lConcats);
    double dTimeSum = 0.0, dEnergySum = 0.0;
    long lSliceSum = 0;
    for (long k = 1; k <= lConcats; ++k) {
      const long lHere = k <= lIncreased ? lMaxPerConcat : lMaxPerConcat - 1;
      const double eHere = dPerSlice * double(lHere);
      if (dPerConcat > 0.0 && !pSeqExpo->addRFBlockInfo(dPerConcat, 1, rNucleus, eHere, 1, 0, 0, 0)) {
        SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: pSeqExpo->addRFBlockInfo 3 for concatenation %d failed  ", kPrep,
                     int(k));
        return false;
      }
      dTimeSum += dPerConcat;
      dEnergySum += eHere;
      lSliceSum += lHere;
      // No pause follows the last concatenation, which matches the lConcats - 1 pauses taken off
      // above. The time check after the loop would fail if the two disagreed.
      if (k < lConcats && dPause > 0.0) {
        if (!pSeqExpo->addRFBlockInfo(dPause, 1, rNucleus, 0.0, 1, 0, 0, 0)) {
          SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: pSeqExpo->addRFBlockInfo 3 for concatenation %d pause failed  ",
                       kPrep, int(k));
          return false;
        }
        dTimeSum += dPause;
      }
    }
    // The three sums are compared with the values they were split from, so a change to the sharing
    // rule that loses slices, time or energy stops the preparation. Time and energy may differ by
    // 1e-6, for rounding only.
    if (lSliceSum != lSlices) {
      SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: wrong number of slices during calculation of energy per concat", kPrep);
      return false;
    }
    if (std::fabs(dTimeSum - t3) > 1e-6) {
      SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: wrong measurement time sum during calculation of energy per concat",
                   kPrep);
      return false;
    }
    if (std::fabs(dEnergySum - e3) > 1e-6) {
      SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: wrong energy sum during calculation of energy per concat", kPrep);
      return false;
    }
  }
  if (std::fabs(t1 + t2 + t3 - dTotal_s) > 1e-6) {
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: Summed time of exported energy blocks not equal total measurement time",
                 kPrep);
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: dMeasTimeSec_Block1: %f", kPrep, t1);
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: dMeasTimeSec_Block2: %f", kPrep, t2);
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: dMeasTimeSec_Block3: %f", kPrep, t3);
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: SeqLoop.getTotalMeasTime [s]: %f", kPrep, dTotal_s);
    return false;
  }
  if (std::fabs(e3 + e2 - dEnergy) > 1e-6) {
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: Summed energy of exported energy blocks not equal total energy", kPrep);
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: dEnergyWs_Block1: %f", kPrep, 0.0);
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: dEnergyWs_Block2: %f", kPrep, e2);
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: dEnergyWs_Block3: %f", kPrep, e3);
    SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: dEnergyAllSBBs: %f", kPrep, dEnergy);
    return false;
  }
  return true;
}

// Phase correction; a refusal with its message (outside a binary search).
ExportResult exportPhaseCorrection(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  const bool bSearch = pSeqLim->isContextPrepForBinarySearch();
  const double p = REOInfo.getPhasePartialFourierFactor();
  const bool bRealPart = pMrProt->calcRealPartImages();
  if (p < 0.7 && bRealPart) {
    if (!bSearch)
      SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: phase partial fourier factor<0.70 && RealPartImages not allowed  ",
                   kPrep);
    return ExportResult::ReturnNow;
  }
  // Algorithm 1 is chosen with a partial Fourier factor of 0.9 or more, or for real-part images;
  // otherwise 3. A factor of 0.75 without real-part images gives 3, and only then are the sizes
  // below worked out.
  pSeqExpo->setPCAlgorithm(p >= 0.9 || bRealPart ? 1 : 3);
  if (pSeqExpo->getPCAlgorithm() == 1) return ExportResult::Ok;
  const auto refuse = [&](const char* pszText) {
    if (!bSearch) printError(pszText);
    return ExportResult::ErrorTail;
  };
  const long lAccPE = pMrProt->PAT().AccelFactPE();
  const long lAcc3D = pMrProt->PAT().AccelFact3D();
  if (bRealPart) return refuse("fSEQPrep(): no real-part reconstruction whith intrinsic phase-correction active!");
  if (is3D(pMrProt) && (lAccPE > 1 || lAcc3D > 1) && pMrProt->PAT().RefScanMode() != SEQ::PAT_REF_SCAN_INPLACE)
    return refuse("fSEQPrep(): intrinsic phase-correction not possible for 3D-sequ. with Tamrix and Ref.ScanMode!='inplace'");
  // Half the base resolution, but at least 2: 320 gives 160 columns.
  const long lColumns = std::max(2L, pMrProt->kSpace().baseResolution() * 128 / 256);
  long lLines = 2 * std::min(REOInfo.getKSCenterLin() - REOInfo.getMinPATLinNo(),
                             REOInfo.getLinesToMeasure() + 1 - REOInfo.getKSCenterLin() - lAccPE);
  lLines = std::min(lLines, 64L);
  long lPartitions = 0;
  const bool bPartitions = pSeqExpo->getPCAlgorithm() == 5;
  if (bPartitions)
    lPartitions = std::min(64L, 2 * std::min(REOInfo.getKSCenterPar() - REOInfo.getMinPATParNo(),
                                             REOInfo.getPartitionsToMeasure() - REOInfo.getKSCenterPar()));
  if (is3D(pMrProt) && (lAccPE > 1 || lAcc3D > 1)) {
    // Only the densely sampled reference lines can serve in an accelerated 3D protocol. The
    // integer division makes the number even: 25 reference lines give 24.
    lLines = std::min(lLines, REOInfo.getNoOfPATRefLines() / 2 * 2);
    if (lAcc3D > 1) lPartitions = std::min(lPartitions, REOInfo.getNoOfPATRefPartitions() / 2 * 2);
  }
  // Tested after all the reductions, since each of them can take the number below 8.
  if (lLines < 8) return refuse("fSEQPrep(): Number of phase correction lines for intrinsic phase-correction is below 8");
  pSeqExpo->setNoOfPhaseCorrColumns(lColumns);
  pSeqExpo->setColSlopeLength(lColumns);
  pSeqExpo->setNoOfPhaseCorrLines(lLines);
  pSeqExpo->setLinSlopeLength(lLines);
  if (bPartitions) {
    if (lPartitions < 10)
      return refuse("fSEQPrep(): Number of phase correction partitions for intrinsic phase-correction is below 10");
    pSeqExpo->setNoOfPhaseCorrPartitions(lPartitions);
    pSeqExpo->setParSlopeLength(lPartitions);
  } else {
    // Written as 0 so that the export object does not keep partition values from elsewhere.
    pSeqExpo->setNoOfPhaseCorrPartitions(0);
    pSeqExpo->setParSlopeLength(0);
  }
  return ExportResult::Ok;
}

ExportResult exportResults(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double dEnergy, NLS_STATUS& rStatus) {
  // Estimated measurement time with trigger halts.
  double dEstimate = 0.0;
  if ((pSeqLim->isContextPrepForScanTimeCalculation() || pSeqLim->isContextNormal()) &&
      mySeqLoop.getTrigHaltDuration() != 0) {
    // The halt time of the first measurement plus that of each repetition, divided by the length
    // of one halt. With 4 s for the first, 3 s for each of 2 repetitions and halts of 1 s, that is
    // 10 halts. The test for 0 above also protects this division.
    const long lHalts = static_cast<long>(double(pMrProt->repetitions()) * mySeqLoop.getdScanTimeTrigHalt(1) +
                                          mySeqLoop.getdScanTimeTrigHalt(0)) /
                        mySeqLoop.getTrigHaltDuration();
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
    SeqUT.setExpectedPhysioHalts(lHalts);
#endif
    const long lSignal = pMrProt->physiology().signal(1);
    // Length of one triggered interval in ms: the trigger delay plus the phases times TR. The
    // window factor is at least 1 and loses its fraction, so 1.5 counts as 1. A delay of 100000 us
    // with one phase and a TR of 600000 us gives 700 ms.
    const long lMs = (pMrProt->physiology().triggerDelay(lSignal) +
                      static_cast<long>(std::max(1.0, pSeqExpo->getAcqWindowFactor())) *
                          std::max(1L, pMrProt->physiology().phases()) * pMrProt->tr()[0]) /
                     1000;
    dEstimate = fSUGetEstimatedMeasTimeUsec(pMrProt, pSeqExpo, lHalts, double(lMs));
  }
  pSeqExpo->setEstimatedMeasureTimeUsec(dEstimate);

  // Energy and times.
  double dTotalEnergy = dEnergy + mySeqLoop.getEnergy(pMrProt);
  // The extra reference scan has its own RF energy, which is added here before the total is
  // exported and split into blocks.
  if (pMrProt->PAT().RefScanMode() == SEQ::PAT_REF_SCAN_EXTRA) dTotalEnergy += mySeqLoop.getdTotalRfEnergyPATRefScan();
  // Leaves the export without blocks from an earlier preparation, also in the plain case in which
  // exportRFBlocks returns at once.
  pSeqExpo->resetAllRFBlockInfos();
  pSeqExpo->setRFEnergyInSequence_Ws(dTotalEnergy);
  pSeqExpo->setMeasureTimeUsec(mySeqLoop.getMeasurementTimeUsec(pMrProt, pSeqLim, 0));
  const double dTotal_us = mySeqLoop.getTotalMeasTimeUsec(pMrProt, pSeqLim);
  pSeqExpo->setTotalMeasureTimeUsec(dTotal_us);
  pSeqExpo->setMeasuredPELines(REOInfo.getLinesToMeasure());
  pSeqExpo->setMeasured3dPartitions(REOInfo.getPartitionsToMeasure());
  pSeqExpo->setRelevantReadoutsForMeasTime(mySeqLoop.getNumberOfRelevantADCs());

  // RF blocks.
  if (pMrProt->MDS().mode() == 4) {
    // For this MDS mode the energy of one pass over the slices is handed on: the kernel's energy
    // for each slice plus what the loop adds per TR.
    const double E = double(pMrProt->sliceSeries().size()) * MyMARLOKernel.getEnergyPerRequest() +
                     mySeqLoop.getEnergyPerTR_Ws();
    rStatus = SeqLoop::ct_exportRFBlocks(pMrProt, pSeqLim, pSeqExpo, E);
    if (isFailure(rStatus)) {
      SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "Error at %s(%d).", kSource, __LINE__);
      return ExportResult::ReturnNow;
    }
  } else if (!exportRFBlocks(pMrProt, pSeqLim, pSeqExpo, dTotalEnergy, dTotal_us * 1e-6)) {
    rStatus = kSeqError;
    return ExportResult::ReturnNow;
  }

  // Application data.
  pSeqExpo->setApplicationCard(8);
  const bool bPhaseCor = mySeqLoop.getPhaseCorScans();
  pSeqExpo->setPhaseCorScans(bPhaseCor ? REOInfo.getEchoTrainLength() : 0);
  pSeqExpo->setOnlinePhaseCorrectionAlgo(bPhaseCor ? 19 : 0);
  if (bEnableInlineImageFilter) {
    long lParam = pSeqExpo->getVEXAProgramParam(24);
    // Only bit 0x20 of the parameter changes; the other bits are kept. With 0x1234 and a method
    // other than 1 the result is 0x1214.
    const long lLow = pMrProt->physiology().method(1) == 1 ? ((lParam & 0xFF) | 0x20) : ((lParam & 0xFF) & ~0x20L);
    lParam = (lParam & ~0xFFL) | lLow;
    pSeqExpo->setVEXAProgramParam(24, lParam);
  }
  // At most five characters are written, so the zero-filled array of 8 stays terminated. A turbo
  // protocol with inversion and DEFT gives "tirR", a plain spin echo "se".
  char tSequence[8] = {};
  int n = 0;
  if (pMrProt->fastImaging().turboFactor() > 1) tSequence[n++] = 't';
  tSequence[n++] = inversionCode(pMrProt) == 4 ? 's' : 'i';
  tSequence[n++] = inversionCode(pMrProt) == 4 ? 'e' : 'r';
  if (pMrProt->kSpace().trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS) tSequence[n++] = 'B';
  if (pMrProt->deft()) tSequence[n++] = 'R';
  fSUSetSequenceString(tSequence, pMrProt, pSeqExpo);
  if (pMrProt->fastImaging().turboFactor() == 1) pSeqExpo->displayEchoSpacing(false);
  else pSeqExpo->setEchoSpacing(MyMARLOKernel.getEchoSpacing());

  // Phase correction.
  const ExportResult pc = exportPhaseCorrection(pMrProt, pSeqLim, pSeqExpo);
  // Sets the failure here because exportPhaseCorrection has no access to the status; without it
  // ReturnNow would hand a success code back to the caller of fSEQPrep.
  if (pc != ExportResult::Ok) {
    rStatus = kSeqError;
    return pc;
  }

  // Reconstruction program.
  const long lSavedLines = mySeqLoop.getLinesToMeasure();
  const long lSavedPartitions = mySeqLoop.getPartitionsToMeasure();
  // For the reconstruction setup the loop must show the measured matrix, not its
  // one-line-per-train count. A train of 9 echoes with 7 trains per partition gives 63 lines, next
  // to the real number of partitions.
  mySeqLoop.setLinesToMeasure(REOInfo.getEchoTrainLength() * trainsPerPartition());
  mySeqLoop.setPartitionsToMeasure(REOInfo.getPartitionsToMeasure());
  const bool bVexa = mySeqLoop.setVexaProgram(pMrProt, pSeqLim, pSeqExpo,
                                              mySeqLoop.getDataRateMBytePerSec(pMrProt, pSeqLim, lKernelAcqLoopLength),
                                              SEQ::ReorderingScheme(1));
  // Put back before the result is tested, so the loop returns to its running dimensions on failure
  // as well.
  mySeqLoop.setLinesToMeasure(lSavedLines);
  mySeqLoop.setPartitionsToMeasure(lSavedPartitions);
  if (!bVexa) {
    rStatus = mySeqLoop.getNLSStatus();
    traceStatus(pSeqLim, "mySeqLoop.setVexaProgram", rStatus);
    return ExportResult::ErrorTail;
  }
  if (lKernelAcqLoopLength < 2) {
    pSeqExpo->setAdditionalScaleFactor(1.0);
  } else {
    // Two acquisitions of each train give a factor of 0.5, which turns their sum into a mean.
    pSeqExpo->setAdditionalScaleFactor(1.0 / double(lKernelAcqLoopLength));
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
    SeqUT.setSizeOfDimAcq(pMrProt->averages() * lKernelAcqLoopLength);
#endif
  }
  return ExportResult::Ok;
}
} // namespace

// ---- the entry point --------------------------------------------------------------------------
NLS_STATUS fSEQPrep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  // Returns before any module state is touched, as errorTail reads pSeqLim and cannot be used
  // without it.
  if (pMrProt == nullptr || pSeqLim == nullptr || pSeqExpo == nullptr) return kSeqError;
  const bool bSearch = pSeqLim->isContextPrepForBinarySearch();
  const bool bUpdate = pSeqLim->isContextPrepForMrProtUpdate();
  if (debugBits(pSeqLim, 0x201))
    SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, "%s: %-8s -----------------------------------------", kPrep, "running");
  bool bTEFlag = false, bTIFlag = false, bTRFlag = false;
  double dEnergy = 0.0;
  NLS_STATUS status = kPrepOk;
  // The needed times of an earlier preparation are never taken for this one.
  lNeededTR = pMrProt->tr()[0];
  lNeededTI = pMrProt->ti()[0];

  // Every refusal that leaves through here returns a failure: a status still holding success, as
  // after the range checks, becomes kSeqError. The flag is cleared so that a protocol refused for
  // another reason is not taken for one that only needs other times.
  const auto errorTail = [&]() {
    if (!isFailure(status)) status = kSeqError;
    bNeedOtherTETITR = false;
    if (debugBits(pSeqLim, 0x202))
      SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, "%s: %-8s -----------------------------------------", kPrep, "aborted!");
    return status;
  };

  // The kernel computes its times in 32 bits: a TE, TR or TI beyond them is refused by name before
  // any arithmetic meets it.
  {
    // The limit is 2147483647 us, about 35.8 minutes. Zero is accepted and negative values are
    // refused.
    constexpr long kMaxTime_us = 0x7FFFFFFFL;
    char text[128];
    const auto inRange = [&](const char* name, long index, long value) {
      if (value >= 0 && value <= kMaxTime_us) return true;
      std::snprintf(text, sizeof text, "%s[%ld] = %ld us is outside 0..%ld us", name, index, value, kMaxTime_us);
      if (!bSearch) printError(text);
      return false;
    };
    // The echo train is laid out per echo: a turbo factor beyond its limit would allocate and
    // loop before the reordering refuses it.
    const long lTurbo = pMrProt->fastImaging().turboFactor();
    const ParLim<long>& turboLimit = pSeqLim->getTurboFactor();
    if (lTurbo < turboLimit.getMin() || lTurbo > turboLimit.getMax()) {
      std::snprintf(text, sizeof text, "turbo factor %ld is outside %ld..%ld", lTurbo, turboLimit.getMin(),
                    turboLimit.getMax());
      if (!bSearch) printError(text);
      return errorTail();
    }
    // The checks stop at the first value out of range, so only one message is printed.
    bool bTimesOk = inRange("TR", 0, pMrProt->tr()[0]) && inRange("TI", 0, pMrProt->ti()[0]);
    for (long i = 0; bTimesOk && i < std::min<long>(pMrProt->contrasts(), marlo::kMaxContrasts); ++i)
      bTimesOk = inRange("TE", i, pMrProt->te()[i]);
    if (!bTimesOk) return errorTail();
  }
  // The loop plays the declared modes only (none, a cardiac or respiratory trigger); gating
  // would measure untriggered, so any other mode is refused.
  {
    long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
    pMrProt->physiology().getPhysioMode(s1, m1, s2, m2);
    if (seqcommon::refuseUndeclaredPhysioMode(kPrep, *pSeqLim, s1, m1, s2, m2, bSearch)) return errorTail();
  }
  status = fSeqPrep_FirstInitialisations(pMrProt, pSeqLim);
  // Phase cycling across averages is decided for each protocol (off with reference lines taken
  // from the averages), never left off by an earlier one.
  bDoPhaseCyclingAcrossAverages = !(pMrProt->PAT().PATMode() != SEQ::PAT_MODE_NONE &&
                                    pMrProt->PAT().RefScanMode() == SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
  // A failed slice position array leaves asSLC unusable for the steps below, which take the
  // rotation from it.
  if (isFailure(status)) {
    if (!bSearch) printError("fSeqPrep_FirstInitialisations() called in fSeqPrep() failed!");
    return errorTail();
  }
  if (!fSeqPrep_CheckProtocolParameters(pMrProt, pSeqLim, lGSRFPolarity)) {
    status = kSeqError;
    if (!bSearch) printError("fSeqPrep_CheckProtocolParameters() called in fSeqPrep() failed!");
    return errorTail();
  }
  fSeqPrep_SetHardwareRestrictedGradientPerformance(pMrProt, pSeqLim);
  fSeqPrep_SpecialMARLOKernelConfiguration(pMrProt, pSeqLim);
  // Runs only while the protocol is being updated, and before the pulses, reordering and timing
  // are prepared, so that those steps see the reference lines that result from it.
  if (bUpdate && !Tamrix::searchReferenceLines(pMrProt, pSeqLim, &REOInfo, 24, initReorderForReferenceLines, nullptr)) {
    status = kSeqError;
    printError("fPATCheckAndUpdateReferenceLineNumber failed!");
    return errorTail();
  }
  if (!fRFPulseConfiguration(&MyMARLOKernel, pMrProt, pSeqLim, pSeqExpo, &s_dGainThreshold_mm)) {
    status = kSeqError;
    printError("fRFPulseConfiguration failed");
    return errorTail();
  }
  // The excitation pulse of this configuration is prepared before the kernel's timing asks the
  // excitation block for it (the refocusing pulses are prepared by the spin-echo base).
  if (pSRF_Excite == nullptr || !pSRF_Excite->prep(pMrProt, pSeqExpo) || !registerPulseEntries(pMrProt)) {
    status = kSeqError;
    printError("fRFPulseConfiguration failed");
    return errorTail();
  }
  // Run for each context, also after the reference line search, whose callback uses the same
  // REOInfo object for its trials.
  if (!REOInfo.prepareCalculation(pMrProt, pSeqLim)) {
    status = REOInfo.getNLSStatus();
    traceStatus(pSeqLim, "REOInfo.prepareCalculation", status);
    return errorTail();
  }
  // Has to come before the reordering, which needs the echo spacing, and after the pulses, whose
  // durations enter the timing.
  if (!MyMARLOKernel.calculateTiming(pMrProt, pSeqLim, pSeqExpo)) {
    status = MyMARLOKernel.getNLSStatus();
    traceStatus(pSeqLim, "MyMARLOKernel.calculateTiming", status);
    return errorTail();
  }
  status = fSeqPrep_ReorderAndHandleTE(pMrProt, pSeqLim);
  if (isFailure(status)) {
    if (!bSearch) printError("fSeqPrep_ReorderAndHandleTE");
    return errorTail();
  }
  if (pSeqLim->isContextNormal() && lDebug_SEQ_fSEQPrep == 2) REOInfo.printData(kPrep);
  // Spin echo with several contrasts: a later contrast may not come before the previous one plus
  // one echo spacing (on the TE grid).
  if (pMrProt->fastImaging().turboFactor() == 1) {
    for (long i = 1; i < std::min<long>(pMrProt->contrasts(), marlo::kMaxContrasts); ++i) {
      const long lEarliest = pMrProt->te()[i - 1] + MyMARLOKernel.getEchoSpacing();
      // Half a TE increment of tolerance is allowed. With a previous TE of 10000, a spacing of
      // 10000 and an increment of 100, the second TE may go down to 19950.
      if (pMrProt->te()[i] < getMyTE(lEarliest, i) - getMyTEInc(lEarliest, i) / 2) return kSeqError;
    }
  }
  if (!configureInversionRecovery(pMrProt, pSeqLim)) {
    status = kSeqError;
    return errorTail();
  }
  // The loop plays no regional saturation pulses (its saturation block has no RF duration): a
  // protocol asking for bands would measure without the saturation it reports.
  if (pMrProt->satList().size() > 0 && mySeqLoop.getRSatRFDuration() < 0) {
    if (!pSeqLim->isContextPrepForBinarySearch()) printError("ERROR: regional saturation not available");
    status = kSeqError;
    return errorTail();
  }
  // The loop's dimensions, and the inversion settings made before, must be in place when
  // mySeqLoop.prep runs.
  configureLoopDimensions(pMrProt);
  if (!mySeqLoop.prep(pMrProt, pSeqLim, pSeqExpo)) {
    status = mySeqLoop.getNLSStatus();
    traceStatus(pSeqLim, " mySeqLoop.prep", status);
    return errorTail();
  }
  // The number of requests is known only after the loop's preparation. It is set before
  // prepSBBAll, which prepares the blocks.
  MyMARLOKernel.setRequestsPerMeasurement(mySeqLoop.getKernelRequestsPerMeasurement(pSeqLim, 1));
  // The hyperecho branch divides by the echo spacing, so a value of zero is refused first.
  if (std::fabs(double(MyMARLOKernel.getEchoSpacing())) < 1e-10) {
    status = kSeqError;
    printError("MyMARLOKernel.getEchoSpacing()==0 -> cannot proceed");
    return errorTail();
  }
  // The scheme needs the position of the echo that carries the TE: a needed TE of 80000 at a
  // spacing of 10000 gives 8.
  if (pMrProt->hyperecho() &&
      !fRFPulseCalculation(&MyMARLOKernel, pMrProt, pSeqLim, pSeqExpo, RFPulseScheme_Hyperecho,
                           alNeededTE[0] / MyMARLOKernel.getEchoSpacing(), REOInfo.getEchoTrainLength())) {
    status = kSeqError;
    printError("fRFPulseCalculation failed");
    return errorTail();
  }
  // Registered again because the hyperecho calculation works on the kernel's pulses after the
  // first registration.
  if (pMrProt->hyperecho() && !registerPulseEntries(pMrProt)) {
    status = kSeqError;
    printError("fRFPulseCalculation failed");
    return errorTail();
  }
  configureSpoilers(pMrProt, pSeqLim);
  if (!mySBBList.prepSBBAll(pMrProt, pSeqLim, pSeqExpo, &dEnergy)) {
    // The list stops at the block that failed, and its own status is the most precise reason. If
    // there is no such block the general failure is used.
    const SeqBuildBlock* pLast = mySBBList.getpSBBLastPrep();
    status = pLast != nullptr ? pLast->getNLSStatus() : kSeqError;
    if (pSeqLim->isContextNormal())
      SEQ_TRACE_AT(1, kSource, __LINE__, kPrep, "%s: %s _NLS_0x%lx", kPrep, "mySBBList.prepSBBAll",
                   static_cast<unsigned long>(status));
    return errorTail();
  }
  if (!prepSpoilNull(pMrProt, pSeqLim, pSeqExpo)) {
    status = SpoilNull.getNLSStatus();
    if (isFailure(status)) return errorTail();
  }
  if (!MyMARLOKernel.checkGradients(pMrProt, pSeqLim)) {
    status = MyMARLOKernel.getNLSStatus();
    traceStatus(pSeqLim, "MyMARLOKernel.checkGradients", status);
    return errorTail();
  }
  long lTI = 0, lTR = 0;
  if (!calculateTRTIFillTimes(pMrProt, pSeqLim, pSeqExpo, &lTI, &lTR)) {
    // Every false result fails the preparation, with the loop's failure when it holds one.
    status = isFailure(mySeqLoop.getNLSStatus()) ? mySeqLoop.getNLSStatus() : kSeqError;
    return errorTail();
  }
  // Replaces the protocol values stored at the start; the comparison at the end and the reader of
  // the module variables use these.
  lNeededTI = lTI;
  lNeededTR = lTR;
  if (pMrProt->phapsMode() != 1) {
    const double t = mySeqLoop.getMeasurementTimeUsec(pMrProt, pSeqLim, 0);
    mySeqLoop.setdMeasureTimeUsec(double(mySeqLoop.getKernelCallsLoopLength()) * t, 0);
    mySeqLoop.getTotalMeasTimeUsec(pMrProt, pSeqLim);
  }
  // Marks the readout's data header for online evaluation. A kernel without a readout address is
  // passed over.
  if (sREADOUT* pADC = MyMARLOKernel.getReadOutAddress()) pADC->Mdh().addToEvalInfoMask(MDH_ONLINE);
  if (!SysProperties::isLowField()) pSeqExpo->setRfasSelMode(1);
  if (!setReceiverGain(pMrProt, pSeqLim, status)) {
    printError("fSSLSetRxGain");
    return errorTail();
  }
  // The check is left out only for hyperecho protocols outside the normal context. It gets dEnergy
  // by address, so the export of the energy has to come after it.
  if (!(pMrProt->hyperecho() && !pSeqLim->isContextNormal()) &&
      !checkChargeBalanceOfRFPA(pMrProt, pSeqLim, pSeqExpo, &dEnergy)) {
    status = MyMARLOKernel.getNLSStatus();
    traceStatus(pSeqLim, "checkChargeBalanceOfRFPA", status);
    return errorTail();
  }
  switch (exportResults(pMrProt, pSeqLim, pSeqExpo, dEnergy, status)) {
  case ExportResult::ReturnNow: return status;
  case ExportResult::ErrorTail: return errorTail();
  case ExportResult::Ok: break;
  }
  status = fPATPrepPost(pMrProt, pSeqLim, pSeqExpo, &REOInfo);
  if (isFailure(status)) {
    if (!bSearch) printError("fPATPrepPost");
    return errorTail();
  }

  // Needed against wanted.
  const bool bTraceMismatch = !bSearch || (lDebug_SEQ_UILink & 4) != 0;
  // Compared exactly, in contrast to TE: a wanted TR of 500000 against a needed 503300 sets the
  // flag, and so would a difference of 1 us.
  if (lNeededTR != pMrProt->tr()[0]) {
    bTRFlag = true;
    if (bTraceMismatch) {
      SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, kSeparator, kPrep);
      SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, "%s: WantedTR(=%7ld) !=  NeededTR(=%7ld)\n", kPrep, pMrProt->tr()[0],
                   lNeededTR);
      SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, kSeparator, kPrep);
    }
  }
  if (lNeededTI != pMrProt->ti()[0]) {
    bTIFlag = true;
    if (bTraceMismatch) {
      SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, kSeparator, kPrep);
      SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, "%s: WantedTI(=%7ld) !=  NeededTI(=%7ld)\n", kPrep, pMrProt->ti()[0],
                   lNeededTI);
      SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, kSeparator, kPrep);
    }
  }
  const long lContrasts = std::min<long>(pMrProt->contrasts(), marlo::kMaxContrasts);
  for (long i = 0; i < lContrasts; ++i) {
    // TE is compared with a tolerance for each contrast, since the echo spacing rarely meets the
    // TE grid exactly.
    if (checkMyTE(pMrProt->te()[i], alNeededTE[i], i)) continue;
    bTEFlag = true;
    if (bTraceMismatch) {
      SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, kSeparator, kPrep);
      SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, "%s: ContrastNr:%2ld WantedTE(=%7ld) !=  NeededTE(=%7ld)+-%4ld\n", kPrep,
                   i, pMrProt->te()[i], alNeededTE[i], getMyTEInc(pMrProt->te()[i], i) / 2);
      SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, kSeparator, kPrep);
    }
  }
  // During an update the needed times are written into the protocol and the flags cleared, so the
  // call ends with success. If one contrast is off, all of them are rewritten, rounded to the TE
  // grid.
  if ((bTEFlag || bTIFlag || bTRFlag) && bUpdate) {
    if (bTEFlag)
      for (long i = 0; i < lContrasts; ++i) pMrProt->te()[i] = getMyTE(alNeededTE[i], 0);
    if (bTIFlag) pMrProt->ti()[0] = lNeededTI;
    if (bTRFlag) pMrProt->tr()[0] = lNeededTR;
    bTEFlag = bTIFlag = bTRFlag = false;
  }
  // In the other contexts the protocol stays unchanged. The call fails, and the flag says that
  // lNeededTR, lNeededTI and alNeededTE hold times that would fit. It does not go through
  // errorTail, which would clear the flag.
  if (bTEFlag || bTIFlag || bTRFlag) {
    bNeedOtherTETITR = true;
    status = kSeqError;
  }
  if (debugBits(pSeqLim, 0x202))
    SEQ_TRACE_AT(2, kSource, __LINE__, kPrep, "%s: %-8s -----------------------------------------", kPrep, "finished");
  return status;
}
