/*
 * Plays slice-selective inversions interleaved across the slices of a concatenation, so that the
 * inversion time of one slice is used for the inversions and kernels of others. Preparation picks
 * a scheme, builds a slice list per concatenation and prepares the inversion block, whose duration
 * and RF centre the fill-time calculators then need. The calculators turn TR, TI and kernel time
 * into a slot length, waits and an event count, or into the TR or TI that would be needed. At run
 * time one call of the outer slice loop plays a whole block, event by event, from those stored
 * values. With the standard scheme the overrides hand over to the base loop, apart from the
 * fat-suppression module put before each kernel call.
 */
#include "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopIIR.h"
#include "RuDaviduz/MrImaging/seq/common/WhisperBlocks.h"

#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/MdhProxy.h"
#include "rt/RTFunctions.h"
#include "sequtil/SUMeas.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sREADOUT.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#endif

using namespace mrfw::iir;

namespace {
constexpr const char* kModule = "SeqLoopIIR";
constexpr const char* kUnit = "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopIIR";

void LOCATE_ERROR(const char* pszFile, int iLine) {
  SEQ_TRACE_AT(1, pszFile, iLine, kModule, "Error at %s(%d).", pszFile, iLine);
}
void CAUGHT_EXCEPT(const char* pszFile, int iLine) {
  SEQ_TRACE_AT(1, pszFile, iLine, kModule, "Caught %s at %s(%d).", mrfw::sorvel::caughtText(), pszFile, iLine);
}

// A missing limits object counts as the normal context, so errors without one are still traced.
bool contextNormal(const SeqLim* pSeqLim) { return pSeqLim == nullptr || pSeqLim->isContextNormal(); }

// Rounding to the 10 us raster: up, down, and to the nearest (half away from zero).
long up10(long v) { return v >= 0 ? (v + 9) / 10 * 10 : -((-v) / 10 * 10); }
// Rounds toward minus infinity on both sides of zero: 47 gives 40 and -41 gives -50. The "+ 9" on
// the negated value does this, since integer division alone would cut -41 to -40.
long down10(long v) { return v >= 0 ? v / 10 * 10 : -((-v + 9) / 10 * 10); }
long near10(long v) { return v >= 0 ? (v + 5) / 10 * 10 : -((-v + 5) / 10 * 10); }

bool oneSliceGroup(const MrProt* pMrProt) { return pMrProt->sliceGroupList().size() == 1; }

// SPAIR: the spectral pulse at the fat frequency inverts (the recorder sees an inversion).
class SpairBlock : public SeqBuildBlockCSat {
public:
  SpairBlock() { setIdent("SPAIR"); }
  bool isOn(const MrProt* pMrProt) const override {
    return pMrProt->preparationPulses().fatSuppression() == SEQ::FAT_SUPPRESSION_SPAIR;
  }

protected:
  bool prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override {
    if (!SeqBuildBlockCSat::prepEvents(pMrProt, pSeqLim, pSeqExpo)) return false;
    // Set after the base has prepared the pulse; a failed base preparation leaves the type
    // untouched.
    m_RF.setTypeInversion();
    return true;
  }
};
constexpr double kSpairFlipAngle_deg = 180.0;
} // namespace

// Returns true when the protocol rules interleaving out, so a true result means "standard only". A
// null protocol gives true as well. All the conditions must hold together for interleaving: for
// example, a second slice group or a second physiological phase is enough to force the standard
// scheme.
bool ENFORCE_IIR_SCHEME_STD(const MrProt* pMrProt) {
  if (pMrProt == nullptr) return true;
  const long method1 = pMrProt->physiology().method(1);
  // Navigator code 4 is "no respiratory compensation"; a protocol that never set the code (0)
  // has none either.
  const long lNavigator = pMrProt->NavigatorParam().mode();
  const bool allowed = pMrProt->preparationPulses().inversion() == SEQ::SLICE_SELECTIVE &&
                       (lNavigator == 4 || lNavigator == 0) &&
                       (method1 == SEQ::METHOD_NONE || method1 == SEQ::METHOD_TRIGGERING) &&
                       pMrProt->sliceGroupList().size() <= 1 && pMrProt->kSpace().dimension() == SEQ::DIM_2 &&
                       pMrProt->physiology().phases() <= 1 && !pMrProt->preparationPulses().darkBlood() &&
                       pMrProt->kSpace().multiSliceMode() == SEQ::MSM_INTERLEAVED && pMrProt->MDS().mode() == 1;
  return !allowed;
}

// Finds the chronological index of an anatomical position by linear search. A position outside the
// series returns the number of slices, which is one past the last valid index; the slice lists use
// this value as an empty entry whose time is played without RF. The same value comes back, with a
// trace, when the series has no match.
long MAP_APOS_TO_CPOS(const SliceSeries& rSeries, long lAPos) {
  const long lSlices = rSeries.size();
  if (lAPos < 0 || lAPos >= lSlices) return lSlices;
  for (long i = 0; i < lSlices; ++i)
    if (rSeries.chronologicalIndex(i) == lAPos) return i;
  LOCATE_ERROR(kUnit, __LINE__);
  return lSlices;
}

SeqLoopIIR::SeqLoopIIR() = default;
SeqLoopIIR::~SeqLoopIIR() = default;

long SeqLoopIIR::IIRScheme(const MrProt* pMrProt) { return pMrProt->sorvel().IIRScheme(); }
long SeqLoopIIR::IIRScheme(MrProt* pMrProt, long lScheme) {
  pMrProt->sorvel().IIRScheme(lScheme);
  return pMrProt->sorvel().IIRScheme();
}
double SeqLoopIIR::MSIR_THICK_FACT(const MrProt* pMrProt) {
  return pMrProt->preparationPulses().IRPulseThicknessFactor();
}
double SeqLoopIIR::MSIR_THICK_FACT(MrProt* pMrProt, double dFactor) {
  pMrProt->preparationPulses().IRPulseThicknessFactor(dFactor);
  return pMrProt->preparationPulses().IRPulseThicknessFactor();
}

// The order of the tests sets the priority. A stored nonzero scheme is returned before the
// protocol is checked for interleaving, so an unsuitable stored choice is not silently replaced:
// prep and the fill-time calculation reject it instead. Without a stored scheme, an unsuitable
// protocol falls back to the standard one.
long SeqLoopIIR::chooseScheme(const MrProt* pMrProt) {
  if (pMrProt->preparationPulses().inversion() != SEQ::SLICE_SELECTIVE) return SCHEME_STANDARD;
  if (const long lStored = IIRScheme(pMrProt); lStored != 0) return lStored;
  if (ENFORCE_IIR_SCHEME_STD(pMrProt)) return SCHEME_STANDARD;
  return pMrProt->preparationPulses().minimizeInflow() ? SCHEME_IIEE : SCHEME_AUTO;
}

// In the interleaved schemes successive inversions start one slot apart. The result is 0 for the
// standard scheme or while no block has been laid out.
long SeqLoopIIR::getTimeBetweenIRPulses_us() const {
  return m_lScheme == SCHEME_STANDARD || m_lIRsPerBlock == 0 ? 0 : m_lSlot_us;
}

// Stores the status and returns false, so that callers can leave with a single return statement.
// The trace is held back outside the normal context, but the status is set in both cases.
bool SeqLoopIIR::fail(NLS_STATUS status, const SeqLim* pSeqLim, int iLine) {
  m_NLSStatus = status;
  if (contextNormal(pSeqLim)) LOCATE_ERROR(kUnit, iLine);
  return false;
}

// The scheme is chosen before the base is prepared, because it decides whether the base plays an
// inversion per slice. The concatenation lists come after the base's preparation, and the
// fat-suppression block comes last.
bool SeqLoopIIR::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  m_lScheme = chooseScheme(pMrProt);
  m_dIRThicknessFactor = MSIR_THICK_FACT(pMrProt);
  // Reached with a stored scheme that the protocol does not allow: chooseScheme returns its own
  // interleaved choices after the same check has passed.
  if (m_lScheme != SCHEME_STANDARD && ENFORCE_IIR_SCHEME_STD(pMrProt)) return fail(kUnsupported, pSeqLim, __LINE__);
  // Without interleaving the base loop plays each slice's slice-selective inversion before the
  // slice's own kernel calls, with the inversion thickness scale set for it.
  SeqBuildBlockIRsel& rIR = getIRselBlock();
  rIR.setIdent("TFL");
  // The base plays the inversions in the standard scheme alone. In the others playInversion plays
  // them, and leaving this on would ask for a second inversion per slice.
  setSelectiveIRPerSlice(m_lScheme == SCHEME_STANDARD);
  if (m_lScheme == SCHEME_STANDARD) rIR.setThicknessFactor(getScaleIRThickness());
  if (!SeqLoopSORVEL::prep(pMrProt, pSeqLim, pSeqExpo)) {
    if (contextNormal(pSeqLim)) LOCATE_ERROR(kUnit, __LINE__);
    return false;
  }
  // The blocks replace the interleaved pass over the slices: one kernel call per slice.
  if (m_lScheme != SCHEME_STANDARD && (m_lForm != 2 || m_lPhases * m_lKernelCallsLoopLength != 1))
    return fail(kConfig, pSeqLim, __LINE__);
  if (!prepConc(pMrProt, pSeqLim, pSeqExpo)) {
    if (contextNormal(pSeqLim)) LOCATE_ERROR(kUnit, __LINE__);
    return false;
  }
  return prepFatSuppression(pMrProt, pSeqLim, pSeqExpo);
}

// Builds and prepares the fat-suppression block that playFatSuppression runs before each kernel
// call. Other fat-suppression codes succeed without a block.
bool SeqLoopIIR::prepFatSuppression(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  const long lCode = pMrProt->preparationPulses().fatSuppression();
  // Cleared first and set again after a successful preparation. A failure, or a change to another
  // code, therefore leaves duration and energy at zero, and a block kept from an earlier
  // preparation is not played.
  m_lFatSuppression = 0;
  m_lFatBlock_us = 0;
  m_dFatEnergy_Ws = 0.0;
  if (lCode != SEQ::FAT_SATURATION && lCode != SEQ::FAT_SUPPRESSION_SPAIR) return true;
  if (lCode == SEQ::FAT_SATURATION) {
    m_pFatBlock = std::make_unique<SeqBuildBlockOptfs>();
  } else {
    m_pFatBlock = std::make_unique<SpairBlock>();
    m_pFatBlock->setFlipAngle(kSpairFlipAngle_deg);
  }
  m_pFatBlock->setGSWDGradientPerformance(pMrProt, pSeqLim);
  seqcommon::followWhisperMode(*m_pFatBlock, *pMrProt);
  if (!m_pFatBlock->prep(pMrProt, pSeqLim, pSeqExpo)) return fail(m_pFatBlock->getNLSStatus(), pSeqLim, __LINE__);
  m_lFatSuppression = lCode;
  m_lFatBlock_us = m_pFatBlock->getDurationPerRequest();
  m_dFatEnergy_Ws = m_pFatBlock->getEnergyPerRequest();
  return true;
}

// Time that the module adds before the kernel. SPAIR also includes the dwell time, which
// playFatSuppression plays as a wait after the block, so both must change together.
long SeqLoopIIR::getOptfsDuration() const {
  if (m_lFatSuppression == 0) return 0;
  return m_lFatBlock_us + (m_lFatSuppression == SEQ::FAT_SUPPRESSION_SPAIR ? getOptfsDwellTime() : 0);
}
long SeqLoopIIR::getOptfsRFDuration() const { return m_lFatSuppression == 0 ? 0 : SeqBuildBlockCSat::kRFDuration_us; }
double SeqLoopIIR::getOptfsEnergy() const { return m_lFatSuppression == 0 ? 0.0 : m_dFatEnergy_Ws; }

// The fat-suppression module before a kernel call (its time is part of the call's time before the
// kernel); the time walk counts its energy.
bool SeqLoopIIR::playFatSuppression(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC) {
  if (m_lFatSuppression == 0 || m_pFatBlock == nullptr) return true;
  // The dry walk plays no events. It adds the energy unless the walk is in a waiting phase, and it
  // adds no time here because the kernel time already contains the module.
  if (isDryWalk()) {
    if (!m_bWhileWaiting) m_dDryEnergy_Ws += m_dFatEnergy_Ws;
    return true;
  }
  const long lSlice = getlSlicePosIndex();
  // The slice position is passed when the array exists and the current index lies inside the
  // series; otherwise the block gets a null pointer.
  sSLICE_POS* pSLC = asSLC != nullptr && lSlice >= 0 && lSlice < pMrProt->sliceSeries().size() ? &asSLC[lSlice] : nullptr;
  mrfw::rt::recorder().setSlice(lSlice);
  if (!m_pFatBlock->run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return failRun(m_pFatBlock->getNLSStatus(), __LINE__);
  m_lRTClock_us += m_lFatBlock_us;
  if (m_lFatSuppression == SEQ::FAT_SUPPRESSION_SPAIR && getOptfsDwellTime() > 0)
    return playBlockWait(getOptfsDwellTime());
  return true;
}

// Builds one list of chronological slice indices per concatenation and prepares the inversion
// block. The standard scheme needs neither and returns at once. Everything the calculators read
// about the inversion, its duration and its time to the RF centre, is set here, so this has to run
// before them.
bool SeqLoopIIR::prepConc(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (m_lScheme == SCHEME_STANDARD) return true;
  const SliceSeries& rSeries = pMrProt->sliceSeries();
  const long S = rSeries.size();
  const long C = pMrProt->concatenations();
  // Fewer than one concatenation would divide by zero below.
  if (C < 1) return fail(kConcatenations, pSeqLim, __LINE__);
  if (!oneSliceGroup(pMrProt) || S < C) return fail(kUnsupported, pSeqLim, __LINE__);
  // Slices per concatenation, rounded up: 5 slices in 2 concatenations give 3. The lists all get
  // this length, and the surplus places become empty entries.
  const long n = (C + S - 1) / C;
  m_lIRsPerBlock = n;
  m_lSecondSweepStart = n;
  m_aConc.assign(static_cast<std::size_t>(C), CONC{});
  m_lIIRKernelRequests = 0;
  if (C == 1) {
    std::vector<long>& rList = m_aConc[0].m_alSlices;
    switch (rSeries.mode()) {
    case SEQ::SO_MODE_ASCENDING:
      for (long a = 0; a < S; ++a) rList.push_back(MAP_APOS_TO_CPOS(rSeries, a));
      break;
    case SEQ::SO_MODE_DESCENDING:
      for (long a = S - 1; a >= 0; --a) rList.push_back(MAP_APOS_TO_CPOS(rSeries, a));
      break;
    case SEQ::SO_MODE_INTERLEAVED: {
      // With an even number of slices the sweep starts at position 1, with an odd number at 0.
      // Four slices give positions 1, 3 and then 0, 2; five give 0, 2, 4 and then 1, 3.
      for (long a = (S % 2 == 0) ? 1 : 0; a < S; a += 2) rList.push_back(MAP_APOS_TO_CPOS(rSeries, a));
      // The list position where the second sweep begins: 2 for four slices, 3 for five. The
      // two-sweep scheme uses it to end the first sweep's inversions and to offset the second's.
      m_lSecondSweepStart = static_cast<long>(rList.size());
      for (long a = (S % 2 == 0) ? 0 : 1; a < S; a += 2) rList.push_back(MAP_APOS_TO_CPOS(rSeries, a));
      break;
    }
    default:
      return fail(kUnsupported, pSeqLim, __LINE__);
    }
  } else {
    for (long c = 0; c < C; ++c) {
      std::vector<long>& rList = m_aConc[static_cast<std::size_t>(c)].m_alSlices;
      // Concatenation c takes every C-th anatomical position. With 5 slices and C = 2, the first
      // gets 0, 2, 4 and the second 1, 3, 5; position 5 does not exist, so its entry becomes 5,
      // the empty marker.
      for (long i = 0; i < n; ++i) rList.push_back(MAP_APOS_TO_CPOS(rSeries, c + i * C));
      // The first place maps position c, which exists because there are at least as many slices as
      // concatenations. An index out of range here therefore means that the mapping failed, not
      // that the place is a surplus one.
      if (rList.front() < 0 || rList.front() >= S) return fail(kUnsupported, pSeqLim, __LINE__);
    }
  }
  // Empty entries are not counted, as they play no kernel.
  long lValid = 0;
  for (const CONC& rConc : m_aConc)
    lValid += std::count_if(rConc.m_alSlices.begin(), rConc.m_alSlices.end(),
                            [S](long l) { return l >= 0 && l < S; });
  const long p = (getbForcePhaseStabScan() || pMrProt->phaseStabilize()) ? 1 : 0;
  // Per valid slice: one phase-stabilisation scan if it is on, the imaging lines and the preparing
  // scans. Five slices with 1 such scan, 1 average, 1 partition, 128 lines and 2 preparing scans
  // give 5 * (1 + 128 + 2) = 655.
  m_lIIRKernelRequests =
      lValid * (p + pMrProt->averages() * m_lPartitionsToMeasure * m_lLinesToMeasure + m_lPreparingScans);
  // The loop's slice-selective inversion, with the protocol's gradient performance and IR
  // thickness; its duration is the IR duration of the fill-time calculators.
  SeqBuildBlockIRsel& rIR = getIRselBlock();
  // The thickness factor has to be in place before the block is prepared below.
  rIR.setThicknessFactor(MSIR_THICK_FACT(pMrProt));
  rIR.setGSWDGradientPerformance(pMrProt, pSeqLim);
  seqcommon::followWhisperMode(rIR, *pMrProt);
  if (!rIR.prep(pMrProt, pSeqLim, pSeqExpo)) return fail(rIR.getNLSStatus(), pSeqLim, __LINE__);
  m_lIRDuration_us = rIR.getDurationPerRequest();
  m_lIRToCentre_us = rIR.getTimeToRFCenter_us();
  m_dIREnergy_Ws = rIR.getEnergyPerRequest();
  m_dIIREnergyPerMeas_Ws = m_dIREnergy_Ws * double(m_lIIRKernelRequests) * double(std::max(1L, m_lMeasurements));
  return true;
}

// Common start of the calculators: clears the status and the needed TR and TI of an earlier
// attempt, checks the inputs and loads TR, TI and the slice count. Without the clearing, a scheme
// tried second would fail on the needs left by the first.
bool SeqLoopIIR::startCalculator(MrProt* pMrProt) {
  m_NLSStatus = kOk;
  m_lNeededTR_us = m_lNeededTI_us = 0;
  // A negative kernel time would leave no slot to grow from.
  if (!oneSliceGroup(pMrProt) || m_lIIRKernelTime_us < 0 || m_lTimeToExcitation_us < 0) {
    m_NLSStatus = kUnsupported;
    return false;
  }
  m_lIIRSlices = pMrProt->sliceSeries().size();
  m_lIIRTR_us = pMrProt->tr()[0];
  // The calculators count TI from the start of the inversion block; the TI set runs from the
  // inversion's RF centre to the excitation's.
  m_lIIRTI_us = pMrProt->ti()[0] + m_lIRToCentre_us;
  // Needed TI values found by the calculators use this same count from the start of the inversion
  // block, so they contain the time to the RF centre.
  return true;
}

// Times a block in which each inversion is followed by the kernel of the same slice within one
// slot: inversion, wait, kernel, wait. Spare TR is spread evenly over the slots, and what the
// raster leaves over goes to the end of the block.
bool SeqLoopIIR::calcFillTimes_ieie(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  if (!startCalculator(pMrProt)) return fail(m_NLSStatus, pSeqLim, __LINE__);
  const long S = m_lIIRSlices, C = pMrProt->concatenations();
  if (C < 1 || C > S) return fail(kConcatenations, pSeqLim, __LINE__);
  const long X = m_lTimeToExcitation_us, Tk = m_lIIRKernelTime_us, IR = m_lIRDuration_us;
  long TI = m_lIIRTI_us;
  if (TI < IR + X) {
    m_lNeededTI_us = IR + X;
    m_NLSStatus = kTIShort;
    // The calculation goes on with the raised TI, so that a TR that is too short is found in the
    // same pass; the return value still reports failure.
    TI = m_lNeededTI_us;
  }
  const long n = (C + S - 1) / C;
  m_lLeadingEmptySlots = 0;
  m_lIRsPerBlock = m_lEventsPerBlock = n;
  // The excitation lies X after the start of the kernel, so the wait is what remains of TI after
  // the inversion and X. For TI 100000, IR 10000 and X 20000 it is 70000.
  m_lFillAfterIR_us = up10(TI - X - IR);
  const long lPair = up10(IR + Tk + m_lFillAfterIR_us);
  m_lTRMin_us = n * lPair;
  if (m_lIIRTR_us < m_lTRMin_us) {
    m_lNeededTR_us = m_lTRMin_us;
    m_NLSStatus = kTRShort;
    if (contextNormal(pSeqLim)) LOCATE_ERROR(kUnit, __LINE__);
  }
  // Rounded down so that the slots together cannot exceed TR. With n = 5, pairs of 280000 and TR
  // 1400130, the spare 130 gives 26 per slot, cut to 20; the slots take 1400100 and the last 30
  // become the fill end.
  m_lFillAfterKernel_us = down10((m_lIIRTR_us - m_lTRMin_us) / n);
  m_lSlot_us = lPair + m_lFillAfterKernel_us;
  m_lTRFillEnd = up10(m_lIIRTR_us - n * m_lSlot_us);
  return m_lNeededTI_us == 0 && m_lNeededTR_us == 0;
}

// Times a block that plays all inversions first, then a gap, then all kernels in the same order.
// Both halves use the same slot length, so each slice sees the same distance from inversion to
// excitation: n slots, the gap and X.
bool SeqLoopIIR::calcFillTimes_iiee(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  if (!startCalculator(pMrProt)) return fail(m_NLSStatus, pSeqLim, __LINE__);
  // While the automatic choice is still testing schemes, a TR or TI that does not fit is an
  // expected outcome and is not traced here.
  const bool bChosen = m_lScheme == SCHEME_IIEE;
  m_lLeadingEmptySlots = 0;
  const long S = m_lIIRSlices, C = pMrProt->concatenations();
  if (C < 1 || C > S) return fail(kConcatenations, pSeqLim, __LINE__);
  const long X = m_lTimeToExcitation_us, Tk = m_lIIRKernelTime_us, IR = m_lIRDuration_us;
  const long n = (C + S - 1) / C;
  // The longer of kernel and inversion sets the slot, and each is padded to it. With unequal slots
  // TI would change from slice to slice.
  m_lSlot_us = up10(std::max(Tk, IR));
  m_lFillAfterIR_us = near10(m_lSlot_us - IR);
  m_lFillAfterKernel_us = near10(m_lSlot_us - Tk);
  if (m_lFillAfterIR_us < 0 || m_lFillAfterKernel_us < 0) return fail(kUnsupported, pSeqLim, __LINE__);
  // With n = 3, slot 200000, X 20000 and TI 800000 the gap is 800000 - 600000 - 20000 = 180000. A
  // negative gap means that the inversions alone outlast TI.
  m_lGap_us = near10(m_lIIRTI_us - n * m_lSlot_us - X);
  if (m_lGap_us < 0) {
    m_lNeededTI_us = n * m_lSlot_us + X;
    m_NLSStatus = kTIShort;
    if (bChosen && contextNormal(pSeqLim)) LOCATE_ERROR(kUnit, __LINE__);
  }
  // One gap and 2n slots: with the numbers above, 180000 + 1200000 = 1380000.
  m_lTRMin_us = m_lGap_us + 2 * n * m_lSlot_us;
  m_lTRFillEnd = m_lIIRTR_us - m_lTRMin_us;
  if (m_lTRFillEnd < 0) {
    m_lNeededTR_us = m_lTRMin_us;
    m_NLSStatus = kTRShort;
    if (bChosen) return fail(kTRShort, pSeqLim, __LINE__);
  }
  m_lEventsPerBlock = 2 * m_lIRsPerBlock;
  return m_lNeededTI_us == 0 && m_lNeededTR_us == 0;
}

// Times a block in which a slot holds the inversion of one slice and the kernel of a slice
// inverted some slots earlier. The shortest slot is the two durations together; blockwiseSlots
// stretches it to meet TI.
bool SeqLoopIIR::calcFillTimes_blockwise(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  if (!startCalculator(pMrProt)) return fail(m_NLSStatus, pSeqLim, __LINE__);
  const long S = m_lIIRSlices, C = pMrProt->concatenations();
  if (C < 1 || C > S) return fail(kConcatenations, pSeqLim, __LINE__);
  m_lSlot_us = up10(m_lIIRKernelTime_us + m_lIRDuration_us);
  return blockwiseSlots((C + S - 1) / C, 1, pSeqLim);
}

// The blockwise layout split into two sweeps, matching the interleaved list of a single
// concatenation. Each sweep is timed for the larger half, so five slices give 3 per sweep and the
// second has a spare place.
bool SeqLoopIIR::calcFillTimes_blockwise_2sweeps(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  if (!startCalculator(pMrProt)) return fail(m_NLSStatus, pSeqLim, __LINE__);
  const long S = m_lIIRSlices, C = pMrProt->concatenations();
  m_lSlot_us = up10(m_lIIRKernelTime_us + m_lIRDuration_us);
  if (C != 1 || S < 2) return fail(kConcatenations, pSeqLim, __LINE__);
  return blockwiseSlots((S + 1) / 2, 2, pSeqLim);
}

// Blockwise timing of lSweeps sweeps over lPerSweep slices each, from the shortest slot.
bool SeqLoopIIR::blockwiseSlots(long lPerSweep, long lSweeps, SeqLim* pSeqLim) {
  const long lTRMax = pSeqLim->getTR()[0].getMax();
  const long X = m_lTimeToExcitation_us, Tk = m_lIIRKernelTime_us, IR = m_lIRDuration_us;
  const long TR = m_lIIRTR_us, TI = m_lIIRTI_us;
  const long lShortestSlot = m_lSlot_us;
  // A lower bound, with the shortest slot and no leading empty slots. The real block length is
  // tested against TR in the loop, once the number of empty slots is known.
  m_lTRMin_us = lSweeps * lPerSweep * m_lSlot_us;
  if (m_lTRMin_us > lTRMax) return fail(kUnsupported, pSeqLim, __LINE__);
  if (TI < X + IR) {
    m_lNeededTI_us = X + IR;
    if (TR < m_lTRMin_us) m_lNeededTR_us = m_lTRMin_us;
    return fail(kTIShort, pSeqLim, __LINE__);
  }
  const long t = TI - X - IR;
  // The slot grows on the 10 us raster until the wait after the kernel is not negative; bounded by
  // the longest TR the limits allow.
  while (lSweeps * lPerSweep * m_lSlot_us <= lTRMax) {
    // k whole slots fit between inversion and kernel, and the rest becomes the wait after the
    // inversion. For TI 805000, X 20000, IR 10000 and Tk 200000, t is 775000 and the shortest slot
    // is 210000. Then k = 3 leaves a wait of 145000, which does not fit into the slot. At 246250
    // the wait is 36250 and the fill after the kernel is exactly 0.
    const long k = t / m_lSlot_us;
    m_lLeadingEmptySlots = k;
    m_lFillAfterIR_us = up10(TI - k * m_lSlot_us - X - IR);
    m_lFillAfterKernel_us = m_lSlot_us - Tk - IR - m_lFillAfterIR_us;
    // Each sweep needs k further slots so that the last inverted slices still reach their kernels.
    // With k = 3 and 5 slices that is 8 slots, 1970000 us at slot 246250, which leaves 30000 of a
    // TR of 2000000 for the end.
    m_lIRsPerBlock = k + lPerSweep;
    m_lTRFillEnd = up10(TR - lSweeps * m_lIRsPerBlock * m_lSlot_us);
    if (m_lFillAfterKernel_us >= 0) {
      if (m_lTRFillEnd >= 0) {
        m_lEventsPerBlock = lSweeps * m_lIRsPerBlock;
        return true;
      }
      // The fill end is negative here, so subtracting it gives the length of the block, which is
      // the TR it would need.
      m_lNeededTR_us = TR - m_lTRFillEnd;
      return fail(kTRShort, pSeqLim, __LINE__);
    }
    m_lSlot_us += 10;
  }
  m_lSlot_us = lShortestSlot;
  const long k = t / m_lSlot_us;
  // The TI at which the shortest slot fits with nothing to spare, using the k of the asked TI.
  // With the numbers above: 20000 + 4 * 210000 - 200000 = 660000, where the kernel starts right
  // after the inversion three slots later. This is shorter than the asked TI.
  m_lNeededTI_us = X + (k + 1) * m_lSlot_us - Tk;
  return fail(kTIShort, pSeqLim, __LINE__);
}

// Runs the calculator of the chosen scheme and, on success, sets the base loop's own fill times so
// that it adds no waits to those the block plays. On failure those base fields stay as they were.
bool SeqLoopIIR::calcSchemeFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (ENFORCE_IIR_SCHEME_STD(pMrProt)) return fail(kUnsupported, pSeqLim, __LINE__);
  m_lGap_us = 0;
  m_lTRFill = 0;
  const long C = pMrProt->concatenations();
  const bool bOneInterleaved = C == 1 && pMrProt->sliceSeries().mode() == SEQ::SO_MODE_INTERLEAVED;
  bool ok = false;
  switch (m_lScheme) {
  case SCHEME_AUTO: {
    // The scheme is replaced after a success alone. If both attempts fail it stays automatic, and
    // playBlock refuses to play in that state.
    auto tryScheme = [&](long lScheme, bool (SeqLoopIIR::*pfCalc)(MrProt*, SeqLim*, SeqExpo*)) {
      if (!(this->*pfCalc)(pMrProt, pSeqLim, pSeqExpo)) return false;
      m_lScheme = lScheme;
      return true;
    };
    using Calc = bool (SeqLoopIIR::*)(MrProt*, SeqLim*, SeqExpo*);
    struct Try {
      long lScheme;
      Calc pfCalc;
    };
    // The automatic choice tries the paired scheme first and the blockwise one second. A single
    // interleaved concatenation swaps the second for two sweeps; otherwise a TI at or above the
    // border swaps the first for the scheme with all inversions ahead of the kernels.
    Try first{SCHEME_IEIE, &SeqLoopIIR::calcFillTimes_ieie}, second{SCHEME_BLOCKWISE, &SeqLoopIIR::calcFillTimes_blockwise};
    if (bOneInterleaved) second = {SCHEME_BLOCKWISE_2SWEEPS, &SeqLoopIIR::calcFillTimes_blockwise_2sweeps};
    else if (pMrProt->ti()[0] >= kTIAutoBorder_us) first = {SCHEME_IIEE, &SeqLoopIIR::calcFillTimes_iiee};
    ok = tryScheme(first.lScheme, first.pfCalc) || tryScheme(second.lScheme, second.pfCalc);
    if (!ok) {
      // A second scheme that does not apply (two sweeps over one slice) names no TR or TI that
      // would help: the first scheme's needs are the ones the host can offer.
      if (m_lNeededTR_us == 0 && m_lNeededTI_us == 0) (void)(this->*first.pfCalc)(pMrProt, pSeqLim, pSeqExpo);
      return fail(kUnsupported, pSeqLim, __LINE__);
    }
    break;
  }
  case SCHEME_BLOCKWISE:
    ok = calcFillTimes_blockwise(pMrProt, pSeqLim, pSeqExpo);
    break;
  case SCHEME_IIEE:
    ok = calcFillTimes_iiee(pMrProt, pSeqLim, pSeqExpo);
    break;
  case SCHEME_IEIE:
    ok = calcFillTimes_ieie(pMrProt, pSeqLim, pSeqExpo);
    break;
  case SCHEME_BLOCKWISE_2SWEEPS:
    if (!bOneInterleaved) return fail(kUnsupported, pSeqLim, __LINE__);
    ok = calcFillTimes_blockwise_2sweeps(pMrProt, pSeqLim, pSeqExpo);
    break;
  default:
    return fail(kUnsupported, pSeqLim, __LINE__);
  }
  if (!ok) {
    if (contextNormal(pSeqLim)) LOCATE_ERROR(kUnit, __LINE__);
    return false;
  }
  // The walk plays one block per call period: the kernel calls without TR fill, no inversion
  // before the block, the block's fill end after it. The measurement time follows from that walk.
  m_lKernelTime_us = m_lIIRKernelTime_us;
  m_lTRFill = 0;
  m_lTIFill = 0;
  m_lLoopTime_us = 0;
  m_bPerformTRFill = false;
  m_alTRFillInConcat.assign(m_alTRFillInConcat.size(), 0);
  // The fill end is the same for each concatenation, as their lists have equal length.
  m_alTRFillEndInConcat.assign(m_alTRFillEndInConcat.size(), m_lTRFillEnd);
  m_bFillTimesValid = true;
  m_bTimesValid = false;
  m_NLSStatus = kOk;
  if (pSeqExpo != nullptr) {
    pSeqExpo->setTRFillPosition(1);
    // In the slot schemes this sum is the time from the start of a slice's inversion to the start
    // of its kernel: 36250 + 3 * 246250 + 10000 = 785000, which is TI 805000 less X 20000.
    pSeqExpo->setTRFill(m_lFillAfterIR_us + m_lLeadingEmptySlots * m_lSlot_us + m_lIRDuration_us);
  }
  return true;
}

// Entry point with the kernel's times. The scheme is chosen anew on each call, so an automatic
// choice settled for an earlier TR or TI is not kept.
bool SeqLoopIIR::TrTiFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelTime,
                               long lCallsPerSlice, long lTimeToExcitation, long lTimeToTI2, long lKernelRemainder,
                               long lTimeBeforeKernel, long* plNegativeFillTime) {
  m_lScheme = chooseScheme(pMrProt);
  if (m_lScheme == SCHEME_STANDARD)
    return SeqLoopSORVEL::TrTiFillTimes(pMrProt, pSeqLim, pSeqExpo, lKernelTime, lCallsPerSlice, lTimeToExcitation,
                               lTimeToTI2, lKernelRemainder, lTimeBeforeKernel, plNegativeFillTime);
  m_lIIRKernelTime_us = lKernelTime;
  m_lTimeToExcitation_us = lTimeToExcitation;
  m_lKernelRemainder_us = lKernelRemainder;
  const bool ok = calcSchemeFillTimes(pMrProt, pSeqLim, pSeqExpo);
  // On failure this reports the larger of the needed TR and TI. It can be 0 despite the failure
  // when the scheme did not apply and no need was found.
  if (plNegativeFillTime != nullptr) *plNegativeFillTime = ok ? 0 : std::max(m_lNeededTR_us, getNeededTI_us());
  return ok;
}

bool SeqLoopIIR::calcFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  m_lScheme = chooseScheme(pMrProt);
  if (m_lScheme == SCHEME_STANDARD) return SeqLoopSORVEL::calcFillTimes(pMrProt, pSeqLim, pSeqExpo);
  // Rebuilds the kernel time from the two parts that TrTiFillTimes stored, so that call has to
  // come first.
  m_lIIRKernelTime_us = m_lTimeToExcitation_us + m_lKernelRemainder_us;
  return calcSchemeFillTimes(pMrProt, pSeqLim, pSeqExpo);
}

// ---------------------------------------------------------------------------------------------
// Playing the blocks

bool SeqLoopIIR::failRun(NLS_STATUS status, int iLine) {
  m_NLSStatus = status;
  LOCATE_ERROR(kUnit, iLine);
  return false;
}

bool SeqLoopIIR::playBlockWait(long lTime_us) { return playWait(lTime_us, false); }

// The slice list of the current concatenation, or null when its index is out of range. The pointer
// refers into m_aConc and is valid until prepConc fills that again.
const SeqLoopIIR::CONC* SeqLoopIIR::currentConc() {
  if (m_lConc < 0 || m_lConc >= static_cast<long>(m_aConc.size())) return nullptr;
  return &m_aConc[static_cast<std::size_t>(m_lConc)];
}

// The interleaved schemes skip the base's blocks before the kernel, since playInversion plays the
// inversions within the slots.
bool SeqLoopIIR::runLoopBlocks(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSlice) {
  if (m_lScheme != SCHEME_STANDARD) return true;
  return SeqLoopSORVEL::runLoopBlocks(pMrProt, pSeqLim, pSeqExpo, lSlice);
}

// playBlock has already played the fill end within the block and leaves a flag. The flag is used
// up here, so one call is skipped and the next one without a block goes to the base again.
bool SeqLoopIIR::insertTRFillEnd(long lFillEnd_us) {
  if (m_bFillEndPlayed) {
    m_bFillEndPlayed = false;
    return true;
  }
  return SeqLoopSORVEL::insertTRFillEnd(lFillEnd_us);
}

// Puts the fat suppression directly before the kernel, in the standard scheme as well. An
// exception from either ends as a false return with a configuration status.
bool SeqLoopIIR::runKernel(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                           sSLICE_POS* asSLC, sREADOUT* pADC) {
  try {
    if (!playFatSuppression(pMrProt, pSeqLim, pSeqExpo, asSLC)) return false;
    return SeqLoopSORVEL::runKernel(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC);
  } catch (...) {
    CAUGHT_EXCEPT(kUnit, __LINE__);
    m_NLSStatus = kConfig;
    return false;
  }
}

// In the interleaved schemes the trigger wait goes through while playBlock has set its flag. Other
// calls succeed without waiting, because a halt between the slots would break the TI of slices
// already inverted.
bool SeqLoopIIR::runTrigHaltAndTrigDelay(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (m_lScheme == SCHEME_STANDARD || m_bBlockTrigger)
    return SeqLoopSORVEL::runTrigHaltAndTrigDelay(pMrProt, pSeqLim, pSeqExpo);
  return true;
}

bool SeqLoopIIR::runOuterSliceLoop(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                   sSLICE_POS* asSLC, sREADOUT* pADC) {
  if (m_lScheme == SCHEME_STANDARD)
    return SeqLoopSORVEL::runOuterSliceLoop(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC);
  try {
    return playBlock(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC);
  } catch (...) {
    CAUGHT_EXCEPT(kUnit, __LINE__);
    // An exception during the trigger wait skips the reset in playBlock. A flag left on would let
    // later calls wait for a trigger inside a block.
    m_bBlockTrigger = false;
    m_NLSStatus = kConfig;
    return false;
  }
}

// Plays one block for the current concatenation: the trigger wait, then all events, then the fill
// end. It stands in for the base's whole pass over the slices, which is why more than one phase or
// kernel call per slice is refused.
bool SeqLoopIIR::playBlock(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                           sSLICE_POS* asSLC, sREADOUT* pADC) {
  if (m_lPhases * m_lKernelCallsLoopLength != 1) {
    SEQ_TRACE_AT(1, kUnit, __LINE__, kModule, "ERROR at %s(%d).", kUnit, __LINE__);
    m_NLSStatus = kConfig;
    return false;
  }
  setlSlicePosIndex(0);
  setlInnerSliceCounter(0);
  setlInnerSliceLength(0);
  setlSliceCounterInConcat(0);
  setlPhaseCounter(0);
  setlKernelCallsCounter(0);
  if (m_lScheme != SCHEME_BLOCKWISE && m_lScheme != SCHEME_IIEE && m_lScheme != SCHEME_IEIE &&
      m_lScheme != SCHEME_BLOCKWISE_2SWEEPS) {
    // The time walk after a failed fill-time calculation (Auto still open) has nothing to report.
    if (isDryWalk()) {
      m_NLSStatus = kConfig;
      return false;
    }
    return failRun(kConfig, __LINE__);
  }
  // The trigger wait of the block (the base's rule: once per pass over the slices).
  if (getlECGWaitGuard() == 0 && getlPhysioMethod() == SEQ::METHOD_TRIGGERING) {
    m_bBlockTrigger = true;
    const bool ok = runTrigHaltAndTrigDelay(pMrProt, pSeqLim, pSeqExpo);
    m_bBlockTrigger = false;
    if (!ok) return failRun(m_NLSStatus, __LINE__);
  }
  if (pADC != nullptr && getlPassKernelMode() != mrfw::loop::kModePreparing) pADC->setRelevantForMeasTime(true);
  const long lFillEnd = m_lTRFillEnd;
  // The event number is a member because the two runBloc methods work out from it which slice to
  // invert and which to excite.
  for (m_lEventCounter = 0; m_lEventCounter < m_lEventsPerBlock; ++m_lEventCounter) {
    const long e = m_lEventCounter;
    if (m_lScheme == SCHEME_IIEE) {
      if (!runBloc_iiee(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC)) return failRun(m_NLSStatus, __LINE__);
      if (e == m_lEventsPerBlock - 1 && !playBlockWait(lFillEnd)) return failRun(m_NLSStatus, __LINE__);
      continue;
    }
    if (!runBloc_blockwise(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC))
      return failRun(m_NLSStatus, __LINE__);
    // The end of a sweep is recognised from the inversions per sweep, leading empty slots
    // included. A fill end of 30000 is played as 15000 after each sweep.
    if (m_lScheme == SCHEME_BLOCKWISE_2SWEEPS) {
      // Half of the fill end after each sweep.
      if ((e == m_lIRsPerBlock - 1 || e == m_lEventsPerBlock - 1) && lFillEnd > 0 &&
          !playBlockWait(up10(lFillEnd / 2)))
        return failRun(m_NLSStatus, __LINE__);
    } else if (e == m_lEventsPerBlock - 1 && lFillEnd > 0 && !playBlockWait(up10(lFillEnd))) {
      return failRun(m_NLSStatus, __LINE__);
    }
  }
  m_bFillEndPlayed = true;
  return true;
}

// The inversion of list entry lEntry and the wait after it; an empty entry, or a pass without
// inversions, plays their time.
bool SeqLoopIIR::playInversion(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lEntry, long lFill_us) {
  if (isInversionActive() && lEntry >= 0 && lEntry < m_lSlices) {
    if (isDryWalk()) {
      // The dry walk books time and energy without running the block; the wait that follows goes
      // through the same call as in a real run.
      m_dDryTime_us += double(m_lIRDuration_us);
      m_dDryEnergy_Ws += m_dIREnergy_Ws;
      return playBlockWait(lFill_us);
    }
    // The slab of the entry's slice, from the protocol.
    const long lAnatomical = pMrProt->sliceSeries().chronologicalIndex(lEntry);
    if (!m_IRPos.prep(pMrProt, pSeqLim, pMrProt->sliceSeries().aAt(lAnatomical), lAnatomical))
      return failRun(m_IRPos.getNLSStatus(), __LINE__);
    mrfw::rt::recorder().setSlice(lEntry);
    SeqBuildBlockIRsel& rIR = getIRselBlock();
    if (!rIR.run(pMrProt, pSeqLim, pSeqExpo, &m_IRPos)) return failRun(rIR.getNLSStatus(), __LINE__);
    // The clock is advanced by hand after the inversion block has run, by the duration that the
    // calculators used.
    m_lRTClock_us += m_lIRDuration_us;
    return playBlockWait(lFill_us);
  }
  return playBlockWait(m_lIRDuration_us + lFill_us);
}

// The excitation of list position q: slice counters, then the kernel calls of its slice (an empty
// entry plays the kernel's time).
bool SeqLoopIIR::playExcitation(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                sSLICE_POS* asSLC, sREADOUT* pADC, long q, long lListLength) {
  const std::vector<long>& rList = currentConc()->m_alSlices;
  // Trailing empty entries are cut from the reported length, so the last real slice is also the
  // last by count. A list of 3 places whose last one is empty reports 2.
  long lLength = lListLength;
  while (lLength > 1 && rList[static_cast<std::size_t>(lLength - 1)] >= m_lSlices) --lLength;
  setlInnerSliceCounter(q);
  setlInnerSliceLength(std::max(1L, lLength));
  // The block stands for the whole pass over the concatenation's slices and its further loops.
  setlSliceCounterInConcat(m_lSlicesInConcat - 1);
  setlPhaseCounter(m_lPhases - 1);
  setlKernelCallsCounter(m_lKernelCallsLoopLength - 1);
  const long lEntry = rList[static_cast<std::size_t>(q)];
  setlSlicePosIndex(lEntry);
  if (pADC != nullptr) pADC->Mdh().setSliceCounter(static_cast<uint16_t>(lEntry));
  // An empty entry waits for the kernel time, fat suppression included, so later kernels keep
  // their place in the block. No readout or slice state beyond the counters above is touched.
  if (lEntry < 0 || lEntry >= m_lSlices) return playBlockWait(m_lKernelTime_us);
  setlSliceCounter(lEntry);
  // Readouts as the pass asks for them, and back as they were on every exit.
  const long lEnabled = isDryWalk() ? 1 : fRTIsReadoutEnabled();
  // A preparing pass plays its kernels with the readouts off. The dry walk neither reads nor
  // changes the real-time switch.
  if (!isDryWalk()) fRTSetReadoutEnable(getlPassKernelMode() != mrfw::loop::kModePreparing ? 1 : 0);
  const bool ok = excite(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC, lEntry);
  if (!isDryWalk()) fRTSetReadoutEnable(lEnabled);
  if (!ok) return false;
  // Cleared after the kernel calls, because both the spoiling check and the TR marks in excite
  // still need to see the first one.
  setFirstExcitation(false);
  return true;
}

// The RF-spoiling check and the effective-TR marks of one excitation, then its kernel calls.
bool SeqLoopIIR::excite(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                        sSLICE_POS* asSLC, sREADOUT* pADC, long lSlice) {
  // The check runs before the kernel calls, so a failure stops the excitation from being played.
  // Its fourth argument is 0 for the first excitation of a block and 1 for the rest, and the ten
  // stored values are handed over one by one.
  if (!isDryWalk() && pMrProt->fastImaging().RFSpoiling() != 0 && getbRFSpoiling()) {
    double* v = getadRFSpoilValues();
    const NLS_STATUS status = fSUVerifyRFSpoil(pMrProt, pSeqLim, isFirstExcitation() ? 0 : 1, lSlice, &v[0], &v[1],
                                               &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
    if (mrfw::isFailure(status)) {
      m_NLSStatus = status;
      return false;
    }
  }
  markEffectiveTR(pADC);
  return runKernelCallsLoop(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC);
}

// With physiology triggering and the effective-TR switch: the first excitation of an imaging block
// marks the begin or the end of the effective TR, alternately from each slice's first block; the
// other excitations carry neither mark.
void SeqLoopIIR::markEffectiveTR(sREADOUT* pADC) {
  if (pADC == nullptr || getlPhysioMethod() != SEQ::METHOD_TRIGGERING || !getbEffectiveTR()) return;
  MrBitField<64> mask = pADC->Mdh().getEvalInfoMask();
  // Both marks are cleared explicitly, since the mask is read back from the readout header and may
  // still carry those of an earlier excitation.
  if ((getlPassKernelMode() & 1) != 0 || !isFirstExcitation()) {
    mask.setFlags(MDH_TREFFECTIVEEND, false);
    mask.setFlags(MDH_TREFFECTIVEBEGIN, false);
  } else {
    // Resetting to 0 before the flip makes the first block of a slice a "begin"; the blocks after
    // it give end, begin, end.
    if (isFirstScanInSlice()) setlEffectiveTRToggle(0);
    setlEffectiveTRToggle(getlEffectiveTRToggle() == 0 ? 1 : 0);
    mask.setFlags(MDH_TREFFECTIVEBEGIN, getlEffectiveTRToggle() == 1);
    mask.setFlags(MDH_TREFFECTIVEEND, getlEffectiveTRToggle() == 0);
  }
  pADC->Mdh().setEvalInfoMask(mask);
}

// Plays one slot: inversion, wait, kernel, wait. The event is split into sweep w and slot r, from
// which follow the list position p to invert and the position q to excite, k places behind it.
bool SeqLoopIIR::runBloc_blockwise(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                   sSLICE_POS* asSLC, sREADOUT* pADC) {
  const CONC* pConc = currentConc();
  if (pConc == nullptr) return failRun(kUnsupported, __LINE__);
  const long e = m_lEventCounter, IRs = std::max(1L, m_lIRsPerBlock), k = m_lLeadingEmptySlots;
  const long split = m_lSecondSweepStart;
  const long L0 = static_cast<long>(pConc->m_alSlices.size());
  const long w = e / IRs, r = e % IRs;
  // Example with five slices in two sweeps, split 3 and k = 1, so 4 slots per sweep. Slots 0 to 3
  // invert positions 0, 1, 2 and nothing, and excite nothing, 0, 1, 2. Slots 4 to 7 invert 3, 4
  // and then nothing twice, and excite nothing, 3, 4 and nothing.
  const long p = w == 0 ? e : r + split;
  // The first of two sweeps ends at the split. Without this limit its trailing slots would already
  // invert the slices of the second sweep.
  const long L = w == 0 ? (m_lScheme == SCHEME_BLOCKWISE_2SWEEPS ? split : L0) : L0;
  const long lIREntry = p < L ? pConc->m_alSlices[static_cast<std::size_t>(p)] : m_lSlices;
  if (!playInversion(pMrProt, pSeqLim, pSeqExpo, lIREntry, m_lFillAfterIR_us)) return false;
  const long q = w == 0 ? e - k : split - k + r;
  // Leading slots and places past the end of the list have no slice to excite. They wait for the
  // kernel and its fill, so the slot length stays the same.
  if (r < k || q < 0 || q >= L0) return playBlockWait(m_lKernelTime_us + m_lFillAfterKernel_us);
  setFirstExcitation(q == 0);
  if (!playExcitation(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC, q, L0)) return false;
  return playBlockWait(m_lFillAfterKernel_us);
}

bool SeqLoopIIR::runBloc_iiee(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                              sSLICE_POS* asSLC, sREADOUT* pADC) {
  const CONC* pConc = currentConc();
  if (pConc == nullptr) return failRun(kUnsupported, __LINE__);
  const long e = m_lEventCounter, IRs = m_lIRsPerBlock;
  const long L0 = static_cast<long>(pConc->m_alSlices.size());
  if (e < IRs) {
    // The gap is added once, after the last inversion, and so delays all kernels alike. With n =
    // 3, event 2 carries it and event 3 is the first excitation.
    const long d = m_lFillAfterIR_us + (e == IRs - 1 ? m_lGap_us : 0);
    const long lEntry = e < L0 ? pConc->m_alSlices[static_cast<std::size_t>(e)] : m_lSlices;
    return playInversion(pMrProt, pSeqLim, pSeqExpo, lEntry, d);
  }
  const long q = e - IRs;
  if (q < 0 || q >= L0) return failRun(kUnsupported, __LINE__);
  setFirstExcitation(e == IRs);
  if (!playExcitation(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC, q, L0)) return false;
  return playBlockWait(m_lFillAfterKernel_us);
}

// Energy of the inversions in a block, leaving out empty entries. With 5 slices in 2
// concatenations the blocks hold 3 and 2 inversions. An index outside the concatenations gives the
// mean, here 2.5 times the energy of one inversion.
double SeqLoopIIR::getEnergyPerTR_Ws(long lConc) const {
  if (m_lScheme == SCHEME_STANDARD || m_aConc.empty()) return SeqLoopSORVEL::getEnergyPerTR_Ws(lConc);
  const auto valid = [this](const CONC& rConc) {
    return std::count_if(rConc.m_alSlices.begin(), rConc.m_alSlices.end(),
                         [this](long l) { return l >= 0 && l < m_lSlices; });
  };
  // One concatenation's block: an inversion per valid entry; else the average over the blocks.
  if (lConc >= 0 && lConc < static_cast<long>(m_aConc.size()))
    return m_dIREnergy_Ws * double(valid(m_aConc[static_cast<std::size_t>(lConc)]));
  long lInversions = 0;
  for (const CONC& rConc : m_aConc) lInversions += valid(rConc);
  return m_dIREnergy_Ws * double(lInversions) / double(m_aConc.size());
}

double SeqLoopIIR::getRfEnergyRecovery() const { return getEnergyPerTR_Ws(); }

// The list length includes empty entries, so the result is the same for all concatenations: 3 for
// 5 slices in 2. Before the lists exist it is worked out by the same rounded-up division, or is 1
// without concatenations.
long SeqLoopIIR::getSlicesPerConcatForRecon() const {
  if (m_lScheme == SCHEME_STANDARD) return SeqLoopSORVEL::getSlicesPerConcatForRecon();
  if (!m_aConc.empty()) return static_cast<long>(m_aConc.front().m_alSlices.size());
  return m_lConcatenations > 0 ? (m_lSlices + m_lConcatenations - 1) / m_lConcatenations : 1;
}

bool SeqLoopIIR::setVexaProgram(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double dDataRate_MBps,
                                SEQ::ReorderingScheme eScheme) {
  const bool ok = SeqLoopSORVEL::setVexaProgram(pMrProt, pSeqLim, pSeqExpo, dDataRate_MBps, eScheme);
  // Written after the base's call, so that this count is the one left in the export. It is set
  // even when the base reports failure, which is still returned.
  if (m_lScheme != SCHEME_STANDARD && pSeqExpo != nullptr) pSeqExpo->setSlicePerConcat(getSlicesPerConcatForRecon());
  return ok;
}

// The base comes first, and the special card is registered with the limits after it. Real-time
// builds leave the card out, as they do not include the user-interface header.
bool SeqLoopIIR::init(SeqLim* pSeqLim) {
  try {
    if (!SeqLoopSORVEL::init(pSeqLim)) {
      LOCATE_ERROR(kUnit, __LINE__);
      return false;
    }
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
    if (!marlo_ui::fIIRRegisterSpecialCard(pSeqLim)) {
      LOCATE_ERROR(kUnit, __LINE__);
      return false;
    }
#endif
    return true;
  } catch (...) {
    CAUGHT_EXCEPT(kUnit, __LINE__);
    m_NLSStatus = kConfig;
    return false;
  }
}
