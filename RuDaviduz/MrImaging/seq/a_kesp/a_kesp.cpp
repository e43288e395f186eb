// kesp: the module-level objects, the special-card accessors, the loop class, the run, check and
// receive entry points and the kernel callback that the loop calls once per kernel request.
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/SEQData.h"
#include "sequtil/SUMeas.h"
#include "trace/SEQDebugMode.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Module-level objects, in construction order.
sSLICE_POS asSLC[kespNumberOfSlicePositions];
sRF_PULSE_SINC sSRF01("SRFExcit");
sRF_PULSE_RECT sSRF02("SRFExcit");
sSYNC sHALT01("sHALT01");
// Declared ahead of the blocks below because their constructors take its address: objects of one
// file are constructed in the order of declaration, so moving it down would hand them a list that
// does not exist yet.
SBBList SBB;
SeqBuildBlockRSat SBBRSat[kespNumberOfRSats];
SeqBuildBlockCSat CSatFat(&SBB);
SeqBuildBlockCSat CSatWater(&SBB);
SeqBuildBlockMSat MSat(&SBB);
SeqBuildBlockTSat SBBTSat(&SBB);
SeqBuildBlockSpoilGrad SatSpoil(nullptr);
SeqBuildBlockLineTag SBBLineTag(&SBB);
SeqBuildBlockGridTag SBBGridTag(&SBB);
SBBKESPKernel KESPKernel(nullptr);
LocalSeqLoop RunLoop;
ReorderInfoKESP Reorder(0x20000, -1);
KernelCalculationLimits CalcLimits;
RealTimeControl RTControl;

sRF_PULSE* pSRF = nullptr;

// ---------------------------------------------------------------------------------------------
// Module-level values.
double dRFSpoilPhase = 0.0;
// Phase and increment live across callbacks: fSEQRunKernel advances them before each kernel when
// RF spoiling is on, and passes them with the previous-slice values by address to
// fSUVerifyRFSpoil.
double dRFSpoilIncrement = 0.0;
double dRFSpoilPhasePrevSlice = 0.0;
double dRFSpoilIncrementPrevSlice = 0.0;
double dRFPrevSlicePosSag = 999999.0;
double dRFPrevSlicePosCor = 999999.0;
double dRFPrevSlicePosTra = 999999.0;
double dRFPrevSliceNormalSag = 999999.0;
double dRFPrevSliceNormalCor = 999999.0;
double dRFPrevSliceNormalTra = 999999.0;
// Added to the increment, not to the phase, so the phase grows quadratically: from zero, and
// unless fSUVerifyRFSpoil changes the values, successive kernels get 50, 150, 300 and 500 degrees.
const double dRFSPOIL_INCREMENTdeg = 50.0;

long lKSpaceCenterLine = 0;
long lKSpaceCenterPartition = 0;
long lLinesToMeasure = 0;
long lPartitionsToMeasure = 0;
// fSEQCheck takes its outermost line and partition from these two maxima, minus one because the
// numbering starts at zero.
long lLinesToMeasureMax = 0;
long lPartitionsToMeasureMax = 0;

long lNumberOfQuickPRSats = 0;
long lNumberOfRegularPRSats = 0;
// Periods for quickDecision, counted in kernel calls within a concatenation: 0 selects every call,
// 3 every third one.
long lNoOfKernelsBetweenQuickRSats = 0;
long lNoOfKernelsBetweenQuickFatSats = 0;
long lNoOfKernelsBetweenQuickWaterSats = 0;
// A set flag takes its quick saturation out of the alternating spoiler scheme and makes the
// spoiler play before the first kernel of a callback; for SBBRSat it also bypasses the quick
// period.
bool bIgnoreQuickRSat = false;
bool bIgnoreQuickFatSat = false;
bool bIgnoreQuickWaterSat = false;

double dMinSatSpoilMoment = 0.0;
double dMaxSatSpoilMoment = 0.0;
double dConstSatSpoilMoment = 0.0;
double dSatSpoilMomentStep = 0.0;
// Number of spoiler steps: the counter stays within 0 to 2 and fNextSatSpoilCounter visits the
// values in the order 0, 2, 1.
const long lSpoilMomentIncr = 3;
long lSatSpoilDuration = 0;

long PhysioSignalHigh = 1;
long PhysioMethodHigh = 1;

namespace {

constexpr long kMDSModeMoveDuringScan = 4;
// The mode values from here on are bits tested with &, so one call may carry several; the
// move-during-scan value above is compared as a whole.
constexpr long kModePhaseCorrection = 0x2;
constexpr long kModeCheck = 0x8;
constexpr long kModeWakeup = 0x20;
constexpr long kModeWhileWaiting = 0x40;
// Both values are compared with the water suppression as well as with the fat suppression.
constexpr long kFatSat = 1;
constexpr long kFatSatQuick = 8;
constexpr long kCSatFlipAngleOffset = 28224; // byte offset of the flip angle in the data record

SEQRunKernelFn chooseCallback(const MrProt* pMrProt) {
  return pMrProt->MDS().mode() == kMDSModeMoveDuringScan ? fSEQRunKernel_ct : fSEQRunKernel;
}

uint32_t debugMask(const SeqLim* pSeqLim) { return pSeqLim->getSeqDebugMode().getMask(); }

// The slice argument indexes asSLC; a slice outside the array is refused.
bool validSlice(long lSlice) { return lSlice >= 0 && lSlice < kespNumberOfSlicePositions; }

// Reads the whole mask, changes the one flag and writes the mask back, so the other flags of the
// header survive.
void setFlag(MdhProxy& rMdh, const MrBitField<64>& rFlag, bool bOn) {
  MrBitField<64> mask = rMdh.getEvalInfoMask();
  mask.setFlags(rFlag, bOn);
  rMdh.setEvalInfoMask(mask);
}

// Spoiler duration: at least 20 us, rounded down to the 10 us raster.
long spoilerDuration(long lRequested_us) {
  // Subtracting 5 before rounding to nearest turns the rounding into a floor: 47 gives 4.2, hence
  // 40, and 41 gives 3.6, hence 40 again. Multiples of 10 have already returned, as 50 would
  // otherwise rest on the rounding of 4.5.
  const long lValue = std::max(lRequested_us, 20L);
  if (lValue % 10 == 0) return lValue;
  const double dTens = std::round(static_cast<double>(lValue - 5) / 10.0);
  return static_cast<long>(std::clamp(10.0 * dTens, 0.0, 3.6e9));
}

// Whether a quick saturation with the given period falls on the call of the chronological slice:
// the period counts the kernel calls within the concatenation (slice s is call s / C of its
// concatenation), as the preparation does; over the slice number itself, even periods would
// leave every slice of the odd concatenations unsaturated.
bool quickDecision(long lPeriod, long lSliceNumber) {
  // With 2 concatenations and period 2, slices 0 to 7 are calls 0, 0, 1, 1, 2, 2, 3, 3, so slices
  // 0, 1, 4 and 5 are selected. Period 0 is tested first because the modulo would divide by zero,
  // and the maximum guards the other division.
  return lPeriod == 0 || (lSliceNumber / std::max(RunLoop.getlConcatenations(), 1L)) % lPeriod == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Special-card values.
long CSAT_MODE(const MrProt* pMrProt) { return pMrProt->MDS().freeLong(0); }
// The setters return what the protocol holds after the write. Slots 0, 1 and 2 of the free longs
// are taken by the three integer settings, so a new one needs another slot.
long CSAT_MODE(MrProt* pMrProt, long lValue) {
  pMrProt->MDS().freeLong(0, lValue);
  return CSAT_MODE(static_cast<const MrProt*>(pMrProt));
}
long GRAD_SPOIL_SCHEME(const MrProt* pMrProt) { return pMrProt->MDS().freeLong(1); }
long GRAD_SPOIL_SCHEME(MrProt* pMrProt, long lValue) {
  pMrProt->MDS().freeLong(1, lValue);
  return GRAD_SPOIL_SCHEME(static_cast<const MrProt*>(pMrProt));
}
long CSAT_SHIFT(const MrProt* pMrProt) { return pMrProt->MDS().freeLong(2); }
long CSAT_SHIFT(MrProt* pMrProt, long lValue) {
  pMrProt->MDS().freeLong(2, lValue);
  return CSAT_SHIFT(static_cast<const MrProt*>(pMrProt));
}
// The record holds the difference from 110 degrees: a stored 0 reads as 110, and setting 90 stores
// -20. Getter and setter must use the same offset, or a value would shift whenever it is read and
// written back.
double CSAT_FLIP_ANGLE_deg(const MrProt* pMrProt) {
  return pMrProt->data().getDouble(kCSatFlipAngleOffset) + 110.0;
}
double CSAT_FLIP_ANGLE_deg(MrProt* pMrProt, double dValue) {
  pMrProt->data().setDouble(kCSatFlipAngleOffset, dValue - 110.0);
  return CSAT_FLIP_ANGLE_deg(static_cast<const MrProt*>(pMrProt));
}

// ---------------------------------------------------------------------------------------------
// LocalSeqLoop.
LocalSeqLoop::LocalSeqLoop() = default;
LocalSeqLoop::~LocalSeqLoop() = default;

bool LocalSeqLoop::performStandardECG(MrProt* pMrProt, SeqLim* pSeqLim) {
  // One trigger serves all lines of a heartbeat for all slices of the concatenation: 3 lines and 4
  // slices give a period of 12, so the base class is called at counters 0, 12, 24. The minimum of
  // 1 keeps the modulo valid when a factor is zero.
  const long lPeriod = std::max(m_lLinesPerTrigger * getlSlicesInConcat(), 1L);
  if (getlKernelCounter() % lPeriod != 0) return false;
  return SeqLoopBH::performStandardECG(pMrProt, pSeqLim);
}

// Kernels played while waiting have a counter of their own; the result feeds quickDecision, so the
// quick saturations keep their rhythm in both phases.
long LocalSeqLoop::getlSliceNumber(long lKernelMode) {
  return (lKernelMode & kModeWhileWaiting) ? getlSliceCounterWhileWaiting() : getlSliceCounter();
}

// ---------------------------------------------------------------------------------------------
// Entry points.
NLS_STATUS fSEQRun(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const ptModule = "fSEQRun";
  const uint32_t ulMask = debugMask(pSeqLim);
  SEQ_TRACE_DEBUG(ulMask, 0x2001, "%s: () <%s> started", ptModule, pSeqLim->getLinkedSeqFilename());

  // The ADC handed over is that of the first contrast, the one whose header fSEQRunKernel reads
  // for the last-scan flags on entry.
  if (!RunLoop.run_new(chooseCallback(pMrProt), pMrProt, pSeqLim, pSeqExpo, asSLC, &KESPKernel.ADC(0)))
    return RunLoop.getNLSStatus();

  // Needs the 0x2000 bit together with at least one of the two lowest bits.
  if ((ulMask & 0x2000) && (ulMask & 0x3))
    SEQ_TRACE_INFO("%s: () <%s> finished", ptModule, pSeqLim->getLinkedSeqFilename());
  return SEQU_NORMAL;
}

NLS_STATUS fSEQCheck(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode*) {
  static const char* const ptModule = "fSEQCheck";
  const long lLastLine = lLinesToMeasureMax - 1;
  const long lLastPartition = lPartitionsToMeasureMax - 1;
  const long lDimension = static_cast<long>(pMrProt->kSpace().dimension());

  // Elliptical scanning leaves out the corners of k-space, so the ends of the two central axes are
  // checked instead. The test comes before the dimension is looked at.
  if (pMrProt->kSpace().ellipticalScanning()) {
    for (int k = 0; k < 2; ++k) {
      RunLoop.setPairsOfLinesPartitionToCheck(0, lKSpaceCenterPartition);
      RunLoop.setPairsOfLinesPartitionToCheck(lLastLine, lKSpaceCenterPartition);
      RunLoop.setPairsOfLinesPartitionToCheck(lKSpaceCenterLine, 0);
      RunLoop.setPairsOfLinesPartitionToCheck(lKSpaceCenterLine, lLastPartition);
    }
  } else if (lDimension == SEQ::DIM_2) {
    // Four rounds of two pairs give eight entries, the same number as two rounds of four pairs in
    // the other branches.
    for (int k = 0; k < 4; ++k) {
      RunLoop.setPairsOfLinesPartitionToCheck(0, 0);
      RunLoop.setPairsOfLinesPartitionToCheck(lLastLine, 0);
    }
  } else if (lDimension == SEQ::DIM_3) {
    for (int k = 0; k < 2; ++k) {
      RunLoop.setPairsOfLinesPartitionToCheck(0, 0);
      RunLoop.setPairsOfLinesPartitionToCheck(0, lLastPartition);
      RunLoop.setPairsOfLinesPartitionToCheck(lLastLine, 0);
      RunLoop.setPairsOfLinesPartitionToCheck(lLastLine, lLastPartition);
    }
  } else {
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", ptModule, static_cast<int>(lDimension));
    return SEQU_ERROR;
  }

  // Uses the same callback choice as fSEQRun, so the check goes through the kernel variant that
  // the measurement will play.
  if (!RunLoop.check(chooseCallback(pMrProt), pMrProt, pSeqLim, pSeqExpo, asSLC, &KESPKernel.ADC(0)))
    return RunLoop.getNLSStatus();
  return SEQU_NORMAL;
}

NLS_STATUS fSEQReceive(SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQData& rData) {
  static const char* const ptModule = "fSEQReceive";
  // The loop sees the data first; if it fails, RTControl does not get them and the loop's own
  // status is returned.
  if (!RunLoop.receive(pSeqLim, pSeqExpo, rData)) {
    SEQ_TRACE_ERROR("%s: SeqLoopBH::receive failed.", ptModule);
    return RunLoop.getNLSStatus();
  }
  if (!RTControl.receiveMouseData(rData)) {
    SEQ_TRACE_ERROR("%s: RTControl.receiveMouseData failed.", ptModule);
    return SEQU_ERROR;
  }
  return SEQU_NORMAL;
}

// ---------------------------------------------------------------------------------------------
// The kernel callback.
namespace {

// Whether scheme A (alternating spoiler) is in use: a quick saturation that is not played as a
// regular one.
bool alternatingSpoilerScheme(long lFat, long lWater) {
  return (lFat == kFatSatQuick && !bIgnoreQuickFatSat) || (lWater == kFatSatQuick && !bIgnoreQuickWaterSat) ||
         (lNumberOfQuickPRSats > 0 && !bIgnoreQuickRSat);
}

// Decided once per callback and then used unchanged by the saturation blocks and the spoiler, so
// that a spoiler decision matches the pulses played.
struct QuickDecisions {
  bool bRSat = false;
  bool bFat = false;
  bool bWater = false;
};

// Plays the saturation spoiler of one kernel; false with the block's status on failure.
bool runSatSpoiler(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSlice, long lKernel,
                   const QuickDecisions& quick, NLS_STATUS* plStatus) {
  // Both values persist from callback to callback: the counter moves on only when a spoiler is
  // due, and the sign alternates only in scheme A.
  static long lSatSpoilCounter = 0;
  static long lSignPE = 1;

  const long lFat = static_cast<long>(pMrProt->preparationPulses().fatSuppression());
  const long lWater = static_cast<long>(pMrProt->preparationPulses().waterSuppression());
  const bool bSchemeA = alternatingSpoilerScheme(lFat, lWater);

  // Called before it is known whether a spoiler is due, because it may reset lSignPE through the
  // reference; the first slice thus restarts the sign even when nothing is played.
  const SatSpoilFactors factors = fSatSpoilFactors(bSchemeA, RunLoop.isFirstSlice(), lSignPE);

  bool bPlay = false;
  // SBBTSat runs before every kernel of a callback, so its spoiler does too. The other saturations
  // run before the first kernel only, hence the test for kernel 0.
  if (pMrProt->tSat().on()) {
    bPlay = true;
  } else if (lKernel == 0) {
    bPlay = bIgnoreQuickRSat || bIgnoreQuickFatSat || bIgnoreQuickWaterSat ||
            (lNumberOfQuickPRSats > 0 && quick.bRSat) || (lFat == kFatSatQuick && quick.bFat) ||
            (lWater == kFatSatQuick && quick.bWater) || lNumberOfRegularPRSats > 0 || lFat == kFatSat ||
            lWater == kFatSat || pMrProt->preparationPulses().MTC();
  }
  if (!bPlay) return true;

  double adMoment[3];
  // The moments must be taken from the counter before it advances, or the first step of the cycle
  // would be skipped.
  fSatSpoilMoments(factors, lSatSpoilCounter, lSignPE, adMoment);
  SatSpoil.setMoments(adMoment[0], adMoment[1], adMoment[2]);
  lSatSpoilCounter = fNextSatSpoilCounter(lSatSpoilCounter);

  // Moments and duration change from call to call, so the block is prepared again each time, after
  // they are set and before it runs.
  SatSpoil.setCalcMode(0);
  SatSpoil.setDuration(spoilerDuration(lSatSpoilDuration));
  SatSpoil.prep(pMrProt, pSeqLim, pSeqExpo);
  if (!SatSpoil.run(pMrProt, pSeqLim, pSeqExpo, &asSLC[lSlice])) {
    *plStatus = SatSpoil.getNLSStatus();
    return false;
  }
  // Flipped only after a successful run, so consecutive spoilers of scheme A have opposite signs
  // in the second moment.
  if (bSchemeA) lSignPE = -lSignPE;
  return true;
}

// Sets the data-header flags of every contrast from the reordering entry and the entry flags of the
// call (last scan in measurement / concatenation).
void setReorderFlags(MrProt* pMrProt, long lIndex, bool bLastKernel, bool bEntryLastInMeas,
                     bool bEntryLastInConcat) {
  const long lContrasts = std::clamp(pMrProt->contrasts(), 1L, SBBKESPKernel::kMaxContrasts);
  const bool bPhaseStab = pMrProt->phaseStabilize();
  // isPATRefScan takes line and partition numbers, while the other queries below take the index
  // into the reordering table.
  const long lLin = Reorder.getLinNo(lIndex);
  const long lPar = Reorder.getParNo(lIndex);
  // On the call's last kernel the flags the loop set on entry stay; with phase stabilisation the
  // kernel's stabilisation scan carries them instead of the imaging readouts.
  const bool bLastInMeas = bLastKernel && bEntryLastInMeas;
  const bool bLastInConcat = bLastKernel && bEntryLastInConcat;
  for (long c = 0; c < lContrasts; ++c) {
    MdhProxy& rMdh = KESPKernel.ADC(c).Mdh();
    setFlag(rMdh, MDH_PHASEFFT, Reorder.isPhaseFT(lIndex));
    setFlag(rMdh, MDH_D3FFT, Reorder.isPartitionFT(lIndex));
    setFlag(rMdh, MDH_FIRSTSCANINSLICE, Reorder.isFirstScanInSlice(lIndex));
    setFlag(rMdh, MDH_LASTSCANINSLICE, Reorder.isLastScanInSlice(lIndex));
    setFlag(rMdh, MDH_PATREFSCAN,
            Reorder.isPATRefScan(lLin, lPar, Reorder.getKSCenterLin(), Reorder.getKSCenterPar()));
    setFlag(rMdh, MDH_PATREFANDIMASCAN, Reorder.isPATRefAndImaScan(lIndex));
    setFlag(rMdh, MDH_LASTSCANINMEAS, bLastInMeas && !bPhaseStab);
    setFlag(rMdh, MDH_LASTSCANINCONCAT, bLastInConcat && !bPhaseStab);
  }
  // Last scan without phase stabilisation falls through both branches: the readouts carry the flag
  // and the kernel's own setting stays as it was.
  if (!bLastInMeas) KESPKernel.setbLastScanInMeas(false);
  else if (bPhaseStab) KESPKernel.setbLastScanInMeas(true);
  if (!bLastInConcat) KESPKernel.setbLastScanInConcat(false);
  else if (bPhaseStab) KESPKernel.setbLastScanInConcat(true);
}

} // namespace

// Scheme A plays the constant first moment and a reversed third one on the first slice only. The
// sign restarts at 1 there and outside scheme A; on later slices of scheme A it is left to the
// alternation in runSatSpoiler.
SatSpoilFactors fSatSpoilFactors(bool bSchemeA, bool bFirstSlice, long& lSignPE) {
  if (bSchemeA && bFirstSlice) {
    lSignPE = 1;
    return {1.0, -1.0};
  }
  if (!bSchemeA) lSignPE = 1;
  return {0.0, 1.0};
}

// The second moment falls by as much as the third rises. With minimum 10, maximum 30 and step 10,
// counters 0, 2, 1 give magnitudes 30 and 10, then 10 and 30, then 20 and 20.
void fSatSpoilMoments(const SatSpoilFactors& factors, long lCounter, long lSignPE, double adMoment[3]) {
  const double c = static_cast<double>(lCounter);
  adMoment[0] = factors.dFirst * dConstSatSpoilMoment;
  adMoment[1] = static_cast<double>(lSignPE) * (dMaxSatSpoilMoment - c * dSatSpoilMomentStep);
  adMoment[2] = factors.dThirdSign * (dMinSatSpoilMoment + c * dSatSpoilMomentStep);
}

// Steps by two, then wraps to the values left out. With 3 steps, 0 goes to 2, 2 to 4 and so to 1,
// and 1 to 3 and so to 0; each value comes up once per cycle.
long fNextSatSpoilCounter(long c) {
  c += 2;
  if (c == lSpoilMomentIncr) c = (lSpoilMomentIncr % 2 == 0) ? 1 : 0;
  if (c > lSpoilMomentIncr) c = lSpoilMomentIncr % 2;
  return c;
}

// Plays one kernel, or all segments of a slice in sequential mode. Each pass settles the RF phase,
// then line, partition and header flags, then plays saturations, spoiler and kernel in that order.
// The first failure ends the callback with the status of the block concerned.
NLS_STATUS fSEQRunKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode,
                         long lSlice, long lPartition, long lLine) {
  static const char* const ptModule = "fSEQRunKernel";
  // Table index of the last regular kernel, kept across callbacks for the kernels played while
  // waiting.
  static long lPreviousIndex = 0;

  NLS_STATUS lStatus = SEQU_NORMAL;
  if (!validSlice(lSlice)) {
    SEQ_TRACE_ERROR("%s: Slice index out of range = %ld  ", ptModule, lSlice);
    return SEQU_ERROR;
  }
  // A segment count below 1 counts as 1, as in the preparation.
  const long lSegments = std::max(pMrProt->fastImaging().segments(), 1L);

  // Saved before the loop because setReorderFlags clears these flags on every pass but the last;
  // with 3 segments they would be gone by the pass that has to carry them.
  const MrBitField<64> entryMask = KESPKernel.ADC(0).Mdh().getEvalInfoMask();
  const bool bEntryLastInMeas = entryMask.containsFlags(MDH_LASTSCANINMEAS);
  const bool bEntryLastInConcat = entryMask.containsFlags(MDH_LASTSCANINCONCAT);

  long n = 0;
  const long lMultiSliceMode = static_cast<long>(pMrProt->kSpace().multiSliceMode());
  // Sequential mode plays the segments back to back on one slice; interleaved mode returns after
  // each kernel so that the loop can move to another slice.
  if (lMultiSliceMode == SEQ::MSM_SEQUENTIAL) {
    n = ((lKernelMode & kModeWhileWaiting) && PhysioSignalHigh == 16 && PhysioMethodHigh != 2) ? 1 : lSegments;
  } else if (lMultiSliceMode == SEQ::MSM_INTERLEAVED) {
    n = 1;
  } else {
    SEQ_TRACE_ERROR("%s: Unknown sequence multi slice mode = %d  ", ptModule, static_cast<int>(lMultiSliceMode));
    return SEQU_ERROR;
  }

  KESPKernel.setulUTIdent((lKernelMode & kModeCheck) ? 9 : 11);

#ifndef SEQ_REALTIME
  const bool bTagging = pMrProt->gridTag().on() || pMrProt->lineTag().on();
  if (bTagging) SeqUT.EnableTestCase(79, 3);
#endif
  // Tagging runs once per callback, ahead of all segments. The test case it disturbs stays
  // disabled for the kernels that follow and is enabled again by the next callback.
  if (RunLoop.getlTagGate() != 0) {
    if (!SBBLineTag.run(pMrProt, pSeqLim, pSeqExpo, &asSLC[lSlice])) return SBBLineTag.getNLSStatus();
    if (!SBBGridTag.run(pMrProt, pSeqLim, pSeqExpo, &asSLC[lSlice])) return SBBGridTag.getNLSStatus();
#ifndef SEQ_REALTIME
    if (bTagging) SeqUT.DisableTestCase(79, 3, "No common Tr with sequences with grid tag");
#endif
  }

  const long lSliceNumber = RunLoop.getlSliceNumber(lKernelMode);
  QuickDecisions quick;
  quick.bRSat = quickDecision(lNoOfKernelsBetweenQuickRSats, lSliceNumber);
  quick.bFat = quickDecision(lNoOfKernelsBetweenQuickFatSats, lSliceNumber);
  quick.bWater = quickDecision(lNoOfKernelsBetweenQuickWaterSats, lSliceNumber);

  const long lContrasts = std::clamp(pMrProt->contrasts(), 1L, SBBKESPKernel::kMaxContrasts);
  const long lDimension = static_cast<long>(pMrProt->kSpace().dimension());
  const long lFat = static_cast<long>(pMrProt->preparationPulses().fatSuppression());
  const long lWater = static_cast<long>(pMrProt->preparationPulses().waterSuppression());
  sSLICE_POS* pSLC = &asSLC[lSlice];

  for (long i = 0; i < n; ++i) {
#ifdef SEQ_REALTIME
    if (PhysioSignalHigh == 16 && PhysioMethodHigh == 2) {
      // Cleared on every pass, so that at most the first kernel of a callback sends the wake-up.
      KESPKernel.setbSendWakeUpBit(false);
      if ((lKernelMode & kModeWakeup) && i == 0) KESPKernel.setbSendWakeUpBit(true);
    }
#endif
    if (pMrProt->fastImaging().RFSpoiling() != 0) {
      lStatus = fSUVerifyRFSpoil(pMrProt, pSeqLim, !RunLoop.isFirstSlice(), lSlice, &dRFSpoilPhase,
                                 &dRFSpoilIncrement, &dRFSpoilPhasePrevSlice, &dRFSpoilIncrementPrevSlice,
                                 &dRFPrevSlicePosSag, &dRFPrevSlicePosCor, &dRFPrevSlicePosTra,
                                 &dRFPrevSliceNormalSag, &dRFPrevSliceNormalCor, &dRFPrevSliceNormalTra);
      if (mrfw::isFailure(lStatus)) {
        std::printf("%s Error from %s \n", ptModule, "fSUVerifyRFSpoiling");
        return lStatus;
      }
      // The increment grows first and is then added, so the new value already counts for this
      // kernel.
      dRFSpoilIncrement += dRFSPOIL_INCREMENTdeg;
      dRFSpoilPhase += dRFSpoilIncrement;
      // 360000 is 1000 full turns, so wrapping keeps the numbers small without changing the angle.
      dRFSpoilPhase = std::fmod(dRFSpoilPhase, 360000.0);
      dRFSpoilIncrement = std::fmod(dRFSpoilIncrement, 360000.0);
    }
    // The saturation pulses below receive the same phase, so it must be final before any of them
    // is played.
    KESPKernel.setdRFSpoilPhase(dRFSpoilPhase);

    for (long c = 0; c < lContrasts; ++c) KESPKernel.ADC(c).Mdh().setSegmentCounter(static_cast<uint16_t>(i));
    // Averages count from 0, so with 4 averages the last one has counter 3. It is set before the
    // reordering is asked for the flags of this scan.
    Reorder.setIsLastAverage(KESPKernel.ADC(0).Mdh().getAcquisitionCounter() == pMrProt->averages() - 1);

    // Phase correction takes precedence if the check bit is set as well, and always measures the
    // k-space centre.
    if (lKernelMode & kModePhaseCorrection) {
      KESPKernel.setlLineNumber(lKSpaceCenterLine);
      KESPKernel.setlPartNumber(lKSpaceCenterPartition);
    } else if (lKernelMode & kModeCheck) {
      // In check mode the arguments are line and partition numbers themselves; the reordering
      // table is not consulted and its flags are not set.
      KESPKernel.setlLineNumber(lLine);
      KESPKernel.setlPartNumber(lPartition);
    } else {
      long lIndex = 0;
      if (lDimension == SEQ::DIM_2) {
        // With 3 segments, line argument 2 covers the indices 6, 7 and 8.
        lIndex = i + lLine * n;
      } else if (lDimension == SEQ::DIM_3) {
        // In these cases lLine already runs over the entries of the table, and lPartition does not
        // enter the index.
        const bool bTable = pMrProt->kSpace().ellipticalScanning() ||
                            (static_cast<long>(pMrProt->PAT().PATMode()) != 1 && pMrProt->PAT().AccelFact3D() >= 2);
        lIndex = bTable ? lLine : i + lLine * lPartitionsToMeasure + lPartition * n;
      } else {
        SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", ptModule, static_cast<int>(lDimension));
        return SEQU_ERROR;
      }
      // Kernels played while waiting repeat the last regular entry and leave the stored index
      // alone.
      if (lKernelMode & kModeWhileWaiting)
        lIndex = lPreviousIndex;
      else
        lPreviousIndex = lIndex;

      KESPKernel.setlLineNumber(Reorder.getLinNo(lIndex));
      KESPKernel.setlPartNumber(Reorder.getParNo(lIndex));
      setReorderFlags(pMrProt, lIndex, i == n - 1, bEntryLastInMeas, bEntryLastInConcat);
    }

    // The loop's fill time applies only when the callback plays a single kernel; back-to-back
    // segments follow each other without it.
    KESPKernel.setlTRFill(n == 1 ? RunLoop.getlTRFill() : 0);
    KESPKernel.setlTRFillEnd(0);

    if (i == 0) {
      if (!MSat.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return MSat.getNLSStatus();
      for (long r = kespNumberOfRSats - 1; r >= 0; --r) {
        // Only a quick block whose turn has not come is skipped; regular ones, and quick ones
        // treated as regular, run in each callback.
        if (SBBRSat[r].isQuickSat() && !bIgnoreQuickRSat && !quick.bRSat) continue;
        SBBRSat[r].setPhaseInc(dRFSpoilPhase);
        if (!SBBRSat[r].run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return SBBRSat[r].getNLSStatus();
      }
    }

    // Outside the test for the first pass, so it precedes every segment, which is why its spoiler
    // is repeated as well.
    SBBTSat.setPhaseInc(dRFSpoilPhase);
    if (!SBBTSat.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return SBBTSat.getNLSStatus();

    if (i == 0) {
      CSatFat.setRFPhase(dRFSpoilPhase);
      CSatWater.setRFPhase(dRFSpoilPhase);
      // Quick saturation waits for its turn, the regular one plays in each callback; other
      // settings leave the block out.
      if ((lFat == kFatSatQuick && quick.bFat) || lFat == kFatSat) {
        if (!CSatFat.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return CSatFat.getNLSStatus();
      }
      if ((lWater == kFatSatQuick && quick.bWater) || lWater == kFatSat) {
        if (!CSatWater.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return CSatWater.getNLSStatus();
      }
    }

    NLS_STATUS lSpoilStatus = SEQU_NORMAL;
    // Comes after all saturations, so that the magnetisation they excited is dephased before the
    // kernel's excitation.
    if (!runSatSpoiler(pMrProt, pSeqLim, pSeqExpo, lSlice, i, quick, &lSpoilStatus)) return lSpoilStatus;

    if (!KESPKernel.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
      SEQ_TRACE_ERROR("%s KESPKernel.run(...) return NLS error!_NLS_0x%lx", ptModule,
                      static_cast<unsigned long>(KESPKernel.getNLSStatus()));
      return KESPKernel.getNLSStatus();
    }
  }
  // Normal, or the last status of fSUVerifyRFSpoil, which may be something other than normal as
  // long as it is no failure.
  return lStatus;
}
