/*
 * Drives a scan: prep derives the loop lengths, TrTiFillTimes shares out the spare TR, and run_new
 * walks measurements, concatenations and call periods down to callKernel and runKernel.
 * ensureTimes uses the same walk with m_bDryWalk set, where the innermost steps add up time and
 * inversion energy instead of playing. Position and scan flags live in members that resetWalkState
 * clears before a walk. Call prep first, then getKernelRequestsPerMeasurement if a call plays
 * several lines, then TrTiFillTimes, and only then ask for times or run. Failing steps return
 * false and leave the reason in m_NLSStatus.
 */
#include "loops/SeqLoop.h"

#include "common/Raster.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MrBitField.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"
#include "sbb/FillRuns.h"
#include "seqif/SeqRunKernel.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <typeinfo>

namespace {

// The loop's own header flags (bits 8, 11 and 21).
constexpr MrBitField<64> kLastScanInConcat = mrfw::mdhFlag(8);
constexpr MrBitField<64> kLastScanInMeas = mrfw::mdhFlag(11);
constexpr MrBitField<64> kPhaseCorrection = mrfw::mdhFlag(21);

using namespace mrfw::loop;

constexpr const char* kPrep = "SeqLoop::prep";

// Rounds up without overflow for any a >= 0 (a TR near the long range included).
long ceilDiv(long a, long b) {
  if (b <= 0) return 0;
  // Quotient and remainder are taken separately because a + b - 1 could leave the long range for a
  // large a. 7 by 3 gives 2 plus 1 for the remainder, 3; 6 by 3 stays 2; -5 by 3 gives -1.
  return a > 0 ? a / b + (a % b != 0 ? 1 : 0) : (a + b - 1) / b;
}

bool isInversionOn(long lInversion) { return lInversion == SEQ::SLICE_SELECTIVE || lInversion == SEQ::VOLUME_SELECTIVE; }

} // namespace

SeqLoop::SeqLoop() = default;
SeqLoop::~SeqLoop() = default;

// ---------------------------------------------------------------------------------------------
// Preparation

bool SeqLoop::fail(NLS_STATUS status) {
  m_NLSStatus = status;
  return false;
}

long SeqLoop::slicesInConcat(long lConc) const {
  return lConc < m_lSlices % m_lConcatenations || m_lSlices % m_lConcatenations == 0 ? m_lSlicesInConcat
                                                                                      : m_lSlicesInConcat - 1;
}

// Deals the slices out in turn, so neighbours within a concatenation lie m_lConcatenations apart.
// With 10 slices in 4 concatenations, concatenation 1 plays slices 1, 5 and 9: index 2 gives 1 + 2
// x 4 = 9.
long SeqLoop::chronologicalSlice(long lConc, long lIndexInConc) const { return lConc + lIndexInConc * m_lConcatenations; }

// The order matters: slices, form and TR come first because the preparing scans and the trigger
// wait are computed from them, then the bound on the calls, then counts, fill slots and loop
// blocks. m_bPrepared goes up only at the very end, so after a failure run_new and check refuse to
// work and ensureTimes does nothing.
bool SeqLoop::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  m_NLSStatus = kLoopOk;
  m_bPrepared = false;
  m_bTimesValid = false;
  m_bFillTimesValid = false;
  // Zero means that the lines per call are not known yet; until getKernelRequestsPerMeasurement
  // sets them, a call counts as one line.
  m_lLinesPerCall = 0;
  m_lTRFill = m_lTRFillEnd = m_lTIFill = 0;
  m_bPerformTRFill = false;
  m_ulDebugMask = pSeqLim != nullptr ? pSeqLim->getSeqDebugMode().getMask() : 0u;
  m_pMrProt = nullptr;
  // A time set by the sequence belongs to the protocol it was computed for.
  m_adMeasureTimeOverride_us[0] = m_adMeasureTimeOverride_us[1] = -1.0;
  if (pMrProt == nullptr) return fail(kInvalidSetting);
  m_PreparedProt = *pMrProt;
  // Getters without a protocol argument rebuild the times from this member, so they need no
  // pointer from the caller.
  m_pMrProt = &m_PreparedProt;
  const MrProt& prot = *pMrProt;

  m_lSlices = prot.sliceSeries().size();
  m_lConcatenations = std::max(1L, prot.concatenations());
  if (m_lSlices < 1) {
    SEQ_TRACE_ERROR("%s: slices = %ld is below 1", kPrep, m_lSlices);
    return fail(kInvalidSetting);
  }
  if (m_lConcatenations > m_lSlices || m_lConcatenations > kMaxConcatenations) {
    SEQ_TRACE_ERROR("%s: concatenations = %ld is outside 1..%ld (no more than the slices and %ld)", kPrep,
                    m_lConcatenations, std::min(m_lSlices, kMaxConcatenations), kMaxConcatenations);
    return fail(kInvalidSetting);
  }
  // Rounded up, so this is the count of the fullest concatenation: 10 slices in 4 concatenations
  // give 3. calcFillTimes sizes the TR for it, because a TR that holds 3 slices also holds 2.
  m_lSlicesInConcat = ceilDiv(m_lSlices, m_lConcatenations);

  // A form set on the loop wins over the protocol's multi-slice mode. Form 2 plays every slice of
  // the concatenation within one TR; form 4 finishes the imaging calls of one slice before the
  // next slice starts.
  m_lForm = m_lMultiSliceForm != 0 ? m_lMultiSliceForm
                                   : (prot.kSpace().multiSliceMode() == SEQ::MSM_INTERLEAVED ? 2 : 4);
  if (m_lForm != 2 && m_lForm != 4) {
    SEQ_TRACE_ERROR("%s: multi-slice form %ld is neither 2 (interleaved) nor 4 (sequential)", kPrep, m_lForm);
    return fail(kInvalidSetting);
  }

  m_lAverages = std::max(1L, prot.averages());
  m_bLongTermAverages = prot.kSpace().averagingMode() == SEQ::LONG_TERM;
  // Repetitions beyond the call bound fail below; clamped first so that the count cannot overflow.
  m_lMeasurements = std::clamp(prot.repetitions(), 0L, mrfw::loop::kMaxScanCalls) + 1;
  m_lTR_us = prot.tr()[0];
  if (m_lTR_us <= 0) {
    SEQ_TRACE_ERROR("%s: TR[0] = %ld us is not above 0", kPrep, m_lTR_us);
    return fail(kInvalidSetting);
  }
  m_lTI_us = prot.ti()[0];
  m_lInversion = prot.preparationPulses().inversion();
  if (m_lPhases < 1 || m_lKernelCallsLoopLength < 1) {
    SEQ_TRACE_ERROR("%s: phases = %ld and kernel calls per loop = %ld must both be at least 1", kPrep, m_lPhases,
                    m_lKernelCallsLoopLength);
    return fail(kInvalidSetting);
  }

  // With a reorder table the line loop runs over its entries, and the partition loop shrinks to
  // one pass so that the entries are not repeated per partition.
  if (m_lReorderEntries > 0) {
    m_lLineLoopLength = m_lReorderEntries;
    m_lPartitionLoopLength = 1;
  } else {
    m_lLineLoopLength = std::max(1L, m_lLinesToMeasure);
    m_lPartitionLoopLength = std::max(1L, m_lPartitionsToMeasure);
  }
  m_lCentreLine = prot.kSpace().phaseEncodingLines() / 2;
  m_lCentrePartition = prot.kSpace().dimension() == SEQ::DIM_3 ? prot.kSpace().partitions() / 2 : 0;
  m_lRefScans = (m_ePATRefScanLoopMode == 1 || m_ePATRefScanLoopMode == 2) &&
                        prot.PAT().PATMode() != SEQ::PAT_MODE_NONE
                    ? std::max(0L, prot.PAT().RefLinesPE())
                    : 0;

  long signal1 = 0, method1 = 0, signal2 = 0, method2 = 0;
  prot.physiology().getPhysioMode(signal1, method1, signal2, method2);
  m_lPhysioSignal = signal1;
  m_lPhysioMethod = method1;
  // Both values assume one line per call here; getKernelRequestsPerMeasurement works them out
  // again where the true number matters.
  m_lPreparingScans = calcPreparingScans(pMrProt, pSeqLim);
  m_lTrigHaltDuration_us = calcTrigHaltDuration(pMrProt, pSeqLim);

  // Measurement m waits for entry m - 1, so 3 measurements check entries 0 and 1. Entries that no
  // measurement uses are not looked at.
  for (long m = 1; m < std::min(m_lMeasurements, kRepetitionDelays + 1); ++m) {
    const long delay_ms = prot.repetitionDelayTime()[m - 1];
    if (delay_ms < 0 || delay_ms > kMaxRepetitionDelay_ms) {
      SEQ_TRACE_ERROR("%s: repetition delay %ld = %ld ms is outside 0..%ld ms", kPrep, m - 1, delay_ms,
                      kMaxRepetitionDelay_ms);
      return fail(kInvalidSetting);
    }
  }
  // Calls of the whole scan, counted in floating point (the products of hostile settings do not
  // fit a long): beyond the bound the loop neither walks nor plays it.
  {
    // This is an upper bound, since form 4 plays preparing scans once per concatenation while they
    // are counted per slice here. 2 slices, 100 lines, 2 averages and 5 preparing scans, with all
    // other lengths 1, give 2 x (200 + 5) = 410 calls per measurement.
    const double perConcat = double(m_lPreparingScans) + (m_bPhaseCorScans ? 1.0 : 0.0) + double(m_lRefScans);
    const double calls = double(m_lSlices) * (double(m_lPartitionLoopLength) * double(m_lLineLoopLength) *
                                                  double(m_lAverages) * double(m_lPhases) *
                                                  double(m_lKernelCallsLoopLength) +
                                              perConcat);
    const double scan = calls * double(m_lMeasurements);
    if (!(scan <= double(mrfw_maxScanCalls()))) {
      SEQ_TRACE_ERROR("%s: the protocol plays %.0f kernel calls in %ld measurement(s), more than %ld", kPrep,
                      scan, m_lMeasurements, mrfw_maxScanCalls());
      return fail(kTooManyCalls);
    }
  }

  // Only now are the products formed in long, after the bound above has limited them. The fill
  // slots must have their size before resetWalkState reads slot 0.
  countCalls();
  m_alTRFillInConcat.assign(static_cast<size_t>(m_lConcatenations), 0);
  m_alTRFillEndInConcat.assign(static_cast<size_t>(m_lConcatenations), 0);
  if (!prepLoopBlocks(pMrProt, pSeqLim, pSeqExpo)) return false;
  resetWalkState();
  m_bPrepared = true;
  return true;
}

// Calls of one (first) measurement.
void SeqLoop::countCalls() {
  // Preparing scans count per concatenation in form 4 and per slice in form 2; phase-correction
  // and reference calls count per slice in both. With 4 slices in 2 concatenations, 5 preparing
  // scans and phase correction on, form 4 adds 2 x (5 + 2) = 14 calls and form 2 adds 2 x (6 x 2)
  // = 24.
  const long perSlice = m_lPartitionLoopLength * m_lLineLoopLength * m_lAverages * m_lPhases * m_lKernelCallsLoopLength;
  m_lImagingCalls = m_lSlices * perSlice;
  m_lCalls = m_lImagingCalls;
  m_lV = 0;
  for (long c = 0; c < m_lConcatenations; ++c) {
    const long k = slicesInConcat(c);
    const long pc = m_bPhaseCorScans ? 1 : 0;
    if (m_lForm == 4) {
      m_lCalls += m_lPreparingScans + pc * k + m_lRefScans * k;
      m_lV += m_lPreparingScans + pc * k + m_lRefScans * k;
    } else {
      m_lCalls += (m_lPreparingScans + pc + m_lRefScans) * k;
      m_lV += m_lPreparingScans + pc + m_lRefScans;
    }
  }
}

// Form 2 plays a whole pass over the slices in one TR. In form 4 a call lasts one TR for each line
// it carries: 4 lines at 5000 us give 20000 us.
long SeqLoop::callPeriod_us() const { return m_lForm == 4 ? std::max(1L, m_lLinesPerCall) * m_lTR_us : m_lTR_us; }

long SeqLoop::calcPreparingScans(MrProt*, SeqLim*) {
  const long period = callPeriod_us();
  if (period <= 0) return 0;
  // m_lPreparingTime_us takes precedence over m_lPreparingTime. Rounding up makes the calls cover
  // the whole time: 1000000 us at a period of 300000 us needs 4 calls.
  if (m_lPreparingTime_us > 0) return ceilDiv(m_lPreparingTime_us, period);
  if (m_lPreparingTime <= 0) return 0;
  return ceilDiv(m_lPreparingTime, period);
}

long SeqLoop::calcTrigHaltDuration(MrProt* pMrProt, SeqLim*) {
  if (m_lPhysioMethod != SEQ::METHOD_TRIGGERING) return 0;
  const mrfw::cfg::PmuSignal* sim = mrfw::cfg::system().pmu.find(m_lPhysioSignal);
  const long rr_us = sim != nullptr ? static_cast<long>(std::lround(sim->period_ms * 1000.0)) : 0;
  const long delay_us = pMrProt->physiology().triggerDelay(m_lPhysioSignal);
  if (beatPeriod_us() > 0) {
    // The calls between two triggers (performStandardECG) and their call periods: n_c x TR per call
    // in form 4, TR per pass over the K slices in form 2.
    const double calls = double(std::max(1L, m_lKernelCallsPerTrigger));
    const double group = m_lForm == 2 ? calls * double(m_lTR_us)
                                      : calls * double(std::max(1L, m_lSlicesInConcat)) *
                                            double(std::max(1L, m_lLinesPerCall)) * double(m_lTR_us);
    // Whole beats from one trigger to the next: the wait covers the rest of the last beat and the
    // trigger delay after the next one.
    const double beats = std::max(1.0, std::ceil((double(delay_us) + group) / double(rr_us)));
    // With a beat of 1000000 us and a delay of 100000 us, a group of 300000 us fits into one beat
    // and waits 700000 us. A group of 950000 us ends after the next beat, so it takes two beats
    // and waits 1050000 us.
    const double wait = beats * double(rr_us) - group;
    return wait < double(std::numeric_limits<long>::max()) ? static_cast<long>(wait) : std::numeric_limits<long>::max();
  }
  // Without beat locking the wait is the trigger delay plus the part of the beat outside the scan
  // window. A beat of 1000000 us, a window of 800 ms and a delay of 50000 us give 250000 us; a
  // window longer than the beat leaves just the delay.
  const long window_us = pMrProt->physiology().scanWindow(m_lPhysioSignal) * 1000;
  return delay_us + std::max(0L, rr_us - window_us);
}

// Also serves as the test for beat locking: callers take a value above 0 as the period and 0 as
// not locked. Respiration is not among the accepted signals, so it never locks.
long SeqLoop::beatPeriod_us() const {
  if (!m_bTriggerOnBeat || m_lPhysioMethod != SEQ::METHOD_TRIGGERING) return 0;
  if (m_lPhysioSignal != SEQ::SIGNAL_EKG && m_lPhysioSignal != SEQ::SIGNAL_PULSE && m_lPhysioSignal != SEQ::SIGNAL_EXT)
    return 0;
  const mrfw::cfg::PmuSignal* sim = mrfw::cfg::system().pmu.find(m_lPhysioSignal);
  if (sim == nullptr || !sim->present) return 0;
  return std::max(0L, static_cast<long>(std::lround(sim->period_ms * 1000.0)));
}

// Moves the beat clock as well as returning the wait, so it must be called exactly once per
// trigger. The first trigger takes the present time as its beat and waits just the delay. Later
// ones go at least one whole beat on: with the last beat at 0, a period of 1000000 us and the time
// at 1300000 us, the beat is 2000000 and the wait 700000 us plus the delay.
long SeqLoop::beatLockedWait_us() {
  const double rr = double(beatPeriod_us());
  const double now = m_bDryWalk ? m_dDryTime_us : double(mrfw::rt::recorder().now_us());
  double beat = now;
  if (m_bHaveBeat) {
    const double since = now - m_dLastBeat_us;
    beat = m_dLastBeat_us + std::max(1.0, std::ceil(since / rr)) * rr;
  }
  m_bHaveBeat = true;
  m_dLastBeat_us = beat;
  const double delay = m_pMrProt != nullptr ? double(m_pMrProt->physiology().triggerDelay(m_lPhysioSignal)) : 0.0;
  return static_cast<long>(std::min(beat - now + delay, double(std::numeric_limits<long>::max())));
}

bool SeqLoop::selectiveIRPerSlice() const { return m_bSelectiveIRPerSlice && m_lInversion == SEQ::SLICE_SELECTIVE; }

// Only form 2 with an inversion per slice plays several; otherwise one inversion serves the whole
// period. 0 keeps inversion time out of the loop time in calcFillTimes.
long SeqLoop::inversionsPerPeriod(long lConc) const {
  if (!isInversionOn(m_lInversion)) return 0;
  return selectiveIRPerSlice() && m_lForm == 2 ? slicesInConcat(lConc) : 1;
}

// m_lLoopTime_us holds the value for concatenation 0. When each slice has its own inversion, a
// concatenation with fewer slices needs less: at 100000 us per inversion with its TI fill, 3
// slices take 300000 us and 2 take 200000 us, plus the quick-saturation time.
long SeqLoop::loopTimeInConcat(long lConc) const {
  if (!selectiveIRPerSlice() || m_lForm != 2) return m_lLoopTime_us;
  return inversionsPerPeriod(lConc) * (m_lLoopIRDuration_us + m_lTIFill) + m_lQuickSatTimePerConcat_us;
}

// Settles the duration, time to centre and energy of the blocks the loop plays around the kernel,
// which calcFillTimes and the dry walk then use. Without an inversion the default times stay but
// are not counted, since inversionsPerPeriod returns 0.
bool SeqLoop::prepLoopBlocks(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  m_dInversionEnergy_Ws = 0.0;
  m_lLoopIRDuration_us = kInversionDuration_us;
  m_lLoopIRToCentre_us = kInversionDuration_us / 2;
  m_lOptfsBlock_us = 0;
  m_dOptfsEnergy_Ws = 0.0;
  if (m_bOptfs) {
    if (!m_Optfs.prep(pMrProt, pSeqLim, pSeqExpo)) return fail(m_Optfs.getNLSStatus());
    if (m_Optfs.isSwitchedOn()) {
      m_lOptfsBlock_us = m_Optfs.getDurationPerRequest();
      m_dOptfsEnergy_Ws = m_Optfs.getEnergyPerRequest();
    }
  }
  if (!isInversionOn(m_lInversion)) return true;
  if (selectiveIRPerSlice()) {
    m_IRsel.setGSWDGradientPerformance(pMrProt, pSeqLim);
    if (!m_IRsel.prep(pMrProt, pSeqLim, pSeqExpo)) return fail(m_IRsel.getNLSStatus());
    m_lLoopIRDuration_us = m_IRsel.getDurationPerRequest();
    m_lLoopIRToCentre_us = m_IRsel.getTimeToRFCenter_us();
    m_dInversionEnergy_Ws = m_IRsel.getEnergyPerRequest();
    return true;
  }
  // The inversion shared by a period takes its thickness from the first slice, whichever slice's
  // rotation runLoopBlocks later gives its event block.
  m_InversionRF.setTypeInversion();
  m_InversionRF.setDuration(kInversionDuration_us);
  m_InversionRF.setSamples(512);
  m_InversionRF.setFlipAngle(180.0);
  m_InversionRF.setThickness(pMrProt->sliceSeries().front().thickness());
  if (!m_InversionRF.prep(pMrProt, pSeqExpo)) return fail(m_InversionRF.getNLSStatus());
  m_dInversionEnergy_Ws = m_InversionRF.getPulseEnergyWs();
  return true;
}

bool SeqLoop::AdaptOptfsPrepFlipAngle(double dTime_ms, MrProt*, SeqLim*, SeqExpo*) {
  // The negated comparison also turns away a value that is not a number; the second test catches
  // infinity.
  if (!(dTime_ms > 0.0) || !std::isfinite(dTime_ms)) return fail(kInvalidSetting);
  m_dOptfsAdaptTime_ms = dTime_ms;
  return true;
}

// The first call with at least one line fixes the lines per call until the next prep; a later call
// with another number changes only its own product. Fixing it alters the call period, so preparing
// scans, call counts and the beat-locked wait are redone and the walked times are dropped.
long SeqLoop::getKernelRequestsPerMeasurement(SeqLim* pSeqLim, long lLinesPerCall) {
  if (m_lLinesPerCall == 0 && lLinesPerCall >= 1) {
    m_lLinesPerCall = lLinesPerCall;
    m_bTimesValid = false;
    // A call of several lines lasts longer: fewer preparing calls fill the preparing time.
    if (m_bPrepared) {
      m_lPreparingScans = calcPreparingScans(m_pMrProt, pSeqLim);
      countCalls();
    }
    // The call period the beat-locked trigger wait depends on.
    if (m_bTriggerOnBeat && m_pMrProt != nullptr) m_lTrigHaltDuration_us = calcTrigHaltDuration(m_pMrProt, pSeqLim);
  }
  return calcKernelRequestsPerMeasurement(pSeqLim, lLinesPerCall);
}

long SeqLoop::calcKernelRequestsPerMeasurement(SeqLim*, long lLinesPerCall) { return m_lCalls * lLinesPerCall; }

long SeqLoop::getlPhaseCorrectionScans() const {
  if (!m_bPhaseCorScans) return 0;
  return m_lForm == 4 ? m_lSlices : m_lSlices;
}

// ---------------------------------------------------------------------------------------------
// Fill times

bool SeqLoop::TrTiFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelTime,
                            long lCallsPerSlice, long lTimeToTI1, long, long, long lTimeBeforeKernel,
                            long* plNegativeFillTime) {
  // These values are kept for calcFillTimes and for the getters of the shortest TR and TI. When
  // the TR or TI is too short, plNegativeFillTime receives the missing time as a positive number:
  // 400 us missing stands as -400 in slot 0 and is handed out as 400. Success hands out 0.
  m_lKernelTime_us = lKernelTime;
  m_lPreKernelTime_us = lTimeBeforeKernel;
  m_lCallsPerSlice = std::max(1L, lCallsPerSlice);
  m_lTimeToTI_us = lTimeToTI1;
  long lNegative = 0;
  const bool ok = calcFillTimes(pMrProt, pSeqLim, pSeqExpo);
  if (!ok) {
    // calcFillTimes leaves the missing time in the TR fill slot of concatenation 0.
    lNegative = m_alTRFillInConcat.empty() ? 0 : -m_alTRFillInConcat[0];
    m_alTRFillInConcat.assign(m_alTRFillInConcat.size(), 0);
    m_lTRFill = m_lTRFillEnd = 0;
  }
  if (plNegativeFillTime != nullptr) *plNegativeFillTime = lNegative;
  return ok;
}

long SeqLoop::fillEndOfConcat(long lConc) const {
  return lConc >= 0 && lConc < static_cast<long>(m_alTRFillEndInConcat.size()) ? m_alTRFillEndInConcat[lConc] : 0;
}

// Splits the call period into kernel, loop blocks and fill. m_alTRFillInConcat gets the fill per
// kernel call, the same for all concatenations; m_alTRFillEndInConcat gets what is then left at
// the end of the period, which differs where a concatenation has fewer slices.
bool SeqLoop::calcFillTimes(MrProt* pMrProt, SeqLim*, SeqExpo* pSeqExpo) {
  m_bFillTimesValid = false;
  m_bTimesValid = false;
  if (!m_bPrepared || pMrProt == nullptr) return fail(kInvalidSetting);
  const long a1 = m_lKernelTime_us;
  const long a2 = m_lCallsPerSlice;
  const long K = m_lSlicesInConcat;
  const long nc = m_lLinesPerCall > 0 ? m_lLinesPerCall : 1;
  // lMissing: the fill time the loop lacks; lShort: what the TR (TI) lacks.
  const auto missing = [&](NLS_STATUS code, long lMissing, long lShort) {
    m_alTRFillInConcat.assign(m_alTRFillInConcat.size(), 0);
    if (!m_alTRFillInConcat.empty()) m_alTRFillInConcat[0] = -lMissing;
    // Not traced (searches for the shortest TR fail here by design), but kept for a driver that
    // shows why a step failed without a message.
    char tText[96];
    std::snprintf(tText, sizeof tText, "%s[0] = %ld us is %ld us too short", code == kNegativeTIFill ? "TI" : "TR",
                  code == kNegativeTIFill ? m_lTI_us : m_lTR_us, lShort);
    mrfw::trace::noteUntraced("SeqLoop::TrTiFillTimes", tText, code);
    return fail(code);
  };

  long lIR = 0;
  m_lTIFill = 0;
  const long lIRs = inversionsPerPeriod(0);
  if (isInversionOn(m_lInversion)) {
    lIR = m_lLoopIRDuration_us;
    // The fill is what the TI has left over: with 5000 us to the inversion's centre and 20000 us
    // to the TI point, a TI of 300000 us leaves 275000 us. A fill of exactly 0 is accepted.
    m_lTIFill = m_lTI_us - (m_lLoopIRToCentre_us + m_lTimeToTI_us);
    if (m_lTIFill < 0) {
      // The loop time at the shortest TI, so the minimum TR asked next is the one that TI needs.
      m_lLoopTime_us = lIRs * lIR + (m_lForm == 2 ? m_lQuickSatTimePerConcat_us : 0);
      return missing(kNegativeTIFill, -m_lTIFill, -m_lTIFill);
    }
  }
  // With an inversion per slice in form 2, lIRs is the slice count of concatenation 0, so the TI
  // fill is counted once for each inversion of the pass.
  m_lLoopTime_us = lIRs * (lIR + m_lTIFill) + (m_lForm == 2 ? m_lQuickSatTimePerConcat_us : 0);
  const long TL = m_lLoopTime_us;

  long lFill = 0;
  m_bPerformTRFill = false;
  if (m_lForm == 4) {
    if (nc == 1) {
      // With one line per call the spare time becomes the kernel's TR fill and nothing is left for
      // the end. A TR of 10000 us, a kernel of 7000 us and a loop time of 1000 us leave 2000 us.
      lFill = m_lTR_us - a1 - TL;
      if (lFill < 0) return missing(kNegativeTRFill, -lFill, -lFill);
      for (long c = 0; c < m_lConcatenations; ++c) m_alTRFillEndInConcat[c] = 0;
    } else {
      // With several lines per call the spare time of all their TRs is gathered into one wait
      // after the call. 3 lines at 10000 us and a kernel of 26000 us leave 4000 us. If 1000 us
      // were missing, each TR would have to grow by 1000 / 3 rounded up, 334 us.
      const long lEnd = nc * m_lTR_us - a1 - TL;
      if (lEnd < 0) return missing(kNegativeTRFill, -lEnd, ceilDiv(-lEnd, nc));
      for (long c = 0; c < m_lConcatenations; ++c) m_alTRFillEndInConcat[c] = lEnd;
      m_bPerformTRFill = true;
    }
  } else {
    const long lFree = m_lTR_us - K * a2 * a1 - TL;
    if (lFree < 0) return missing(kNegativeTRFill, -lFree, -lFree);
    // The end fill takes up what the raster leaves over, so that the period still adds up to the
    // TR. With a TR of 500000 us, 3 calls of 100000 us, no loop time and a fill of 66660 us, the
    // end fill is 500000 - 3 x 166660 = 20 us; a concatenation of 2 slices gets 166680 us.
    lFill = mrfw::D10(static_cast<double>(lFree) / static_cast<double>(K * a2));
    for (long c = 0; c < m_lConcatenations; ++c)
      m_alTRFillEndInConcat[c] = m_lTR_us - slicesInConcat(c) * a2 * (a1 + lFill) - loopTimeInConcat(c);
  }
  m_alTRFillInConcat.assign(m_alTRFillInConcat.size(), lFill);
  m_lTRFill = lFill;
  m_lTRFillEnd = fillEndOfConcat(0);
  if (pSeqExpo != nullptr) {
    pSeqExpo->setTRFill(lFill);
    pSeqExpo->setTRFillPosition(a1);
  }
  m_bFillTimesValid = true;
  m_NLSStatus = kLoopOk;
  return true;
}

long SeqLoop::getlTRFillInConcat(long k) const {
  return k >= 0 && k < static_cast<long>(m_alTRFillInConcat.size()) ? m_alTRFillInConcat[k] : 0;
}

long SeqLoop::getlAddedTimePerKernel_us() const {
  // Form 2 spreads the loop time over the kernel calls of the pass, and the integer division drops
  // the remainder: 1000 us over 3 calls gives 333 us. Form 4 charges all of it to the call.
  if (m_lForm == 2) return m_lLoopTime_us / std::max(1L, m_lSlicesInConcat * m_lCallsPerSlice);
  return m_lLoopTime_us;
}

double SeqLoop::getEnergyPerTR_Ws(long lConc) const {
  if (!selectiveIRPerSlice() || m_lForm != 2) return m_dInversionEnergy_Ws;
  if (lConc >= 0 && lConc < m_lConcatenations) return m_dInversionEnergy_Ws * double(slicesInConcat(lConc));
  // An index outside the concatenations gets the mean over them: 10 slices in 4 concatenations
  // give the energy of 2.5 inversions.
  return m_dInversionEnergy_Ws * double(m_lSlices) / double(std::max(1L, m_lConcatenations));
}

double SeqLoop::getEnergy(const MrProt*) {
  if (!m_bPrepared) return 0.0;
  // The dry walk adds up inversion energy alone, so the energy of the kernel and of the saturation
  // block is not in this sum.
  ensureTimes(&m_PreparedProt, nullptr);
  if (m_lMeasurements <= 1) return m_adMeasEnergy_Ws[0];
  return m_adMeasEnergy_Ws[0] + double(m_lMeasurements - 1) * m_adMeasEnergy_Ws[1];
}

// Form 4 plays one call per preparing scan and concatenation, form 2 one per slice.
long SeqLoop::getlPreparingRequests() const {
  return m_lPreparingScans * (m_lForm == 2 ? m_lSlices : m_lConcatenations);
}

// Phase-correction and reference calls are what remains of m_lCalls after imaging and preparing
// calls.
long SeqLoop::getlCorrectionRequests() const { return m_lCalls - m_lImagingCalls - getlPreparingRequests(); }
double SeqLoop::getRfEnergyRecovery() const { return m_dInversionEnergy_Ws; }

// ---------------------------------------------------------------------------------------------
// Times

void SeqLoop::ensureTimes(MrProt* pMrProt, SeqLim* pSeqLim) {
  // Walks the scan without playing it, once as measurement 0 and once as measurement 1, which can
  // differ in the repetition delay, the reference scans and the beat-locked waits. The results
  // stay until m_bTimesValid falls, whatever protocol a later call hands in. When a walk is
  // needed, pMrProt must not be null, since measurement 1 reads its repetition delay from it.
  if (m_bTimesValid || !m_bPrepared) return;
  // Beat-locked triggers: a further measurement's first trigger follows the last beat of the one
  // before it, as in the run.
  m_bHaveBeat = false;
  for (long k = 0; k < 2; ++k) {
    m_bDryWalk = true;
    m_dDryTime_us = 0.0;
    m_dDryTrigger_us = 0.0;
    m_dDryEnergy_Ws = 0.0;
    m_lDryInversions = 0;
    walk(pMrProt, pSeqLim, nullptr, k, 1);
    m_adMeasTime_us[k] = m_dDryTime_us;
    m_adMeasEnergy_Ws[k] = m_dDryEnergy_Ws;
    m_adScanTimeTrigHalt[k] = m_dDryTrigger_us;
    m_alScanTrigHalts[k] = m_lTriggerWaits;
    // Each walk starts its clock at 0, so the last beat is moved onto the next walk's time scale:
    // a beat at 4000000 us in a walk of 4600000 us becomes -600000 us.
    m_dLastBeat_us -= m_dDryTime_us;
  }
  m_dTotalDry_us = -1.0;
  // Beat-locked waits depend on where a measurement ends within the beat, so one measurement's
  // time cannot simply be multiplied. The whole scan is walked once more for its total; -1 in
  // m_dTotalDry_us says that there is no such total.
  if (beatPeriod_us() > 0 && m_lMeasurements > 1) {
    m_bHaveBeat = false;
    m_dDryTime_us = 0.0;
    walk(pMrProt, pSeqLim, nullptr, 0, m_lMeasurements);
    m_dTotalDry_us = m_dDryTime_us;
  }
  m_bHaveBeat = false;
  m_bDryWalk = false;
  resetWalkState();
  m_NLSStatus = kLoopOk;
  m_bTimesValid = true;
}

double SeqLoop::getMeasurementTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim, MeasCounter lMeas) {
  const int k = lMeas.isFirst() ? 0 : 1;
  // A time set with setdMeasureTimeUsec wins, and 0 counts as set. Setting a negative time brings
  // the walked one back.
  if (m_adMeasureTimeOverride_us[k] >= 0.0) return m_adMeasureTimeOverride_us[k];
  ensureTimes(pMrProt, pSeqLim);
  return m_adMeasTime_us[k];
}

void SeqLoop::setdMeasureTimeUsec(double dTime_us, MeasCounter lMeas) {
  m_adMeasureTimeOverride_us[lMeas.isFirst() ? 0 : 1] = dTime_us;
}

double SeqLoop::getTotalMeasTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim) {
  const double first = getMeasurementTimeUsec(pMrProt, pSeqLim, 0);
  if (m_lMeasurements <= 1) return first;
  double total = first;
  if (m_adMeasureTimeOverride_us[1] >= 0.0) return first + double(m_lMeasurements - 1) * m_adMeasureTimeOverride_us[1];
  // Following measurements differ only in their repetition delay; from the end of the delay
  // array on, each takes its last entry. With beat-locked triggers their waits differ too.
  ensureTimes(pMrProt, pSeqLim);
  // The walked total contains the walked first measurement, which is exchanged here so that a time
  // set for the first measurement counts.
  if (m_dTotalDry_us >= 0.0) return first - m_adMeasTime_us[0] + m_dTotalDry_us;
  const double delay0 = repetitionDelay_us(pMrProt, 1);
  const long listed = std::min(m_lMeasurements, kRepetitionDelays + 1);
  // m_adMeasTime_us[1] was walked with the first delay, which is exchanged for each measurement's
  // own: 62 s walked with a delay of 2 s becomes 65 s for a delay of 5 s.
  for (long m = 1; m < listed; ++m) total += m_adMeasTime_us[1] - delay0 + repetitionDelay_us(pMrProt, m);
  total += double(m_lMeasurements - listed) * (m_adMeasTime_us[1] - delay0 + repetitionDelay_us(pMrProt, listed));
  return total;
}

long SeqLoop::s_lMaxScanCalls = kMaxScanCalls;

double SeqLoop::repetitionDelay_us(const MrProt* pMrProt, long lMeas) {
  // Measurement 1 takes entry 0, and measurements beyond the array repeat the last entry.
  const long i = std::clamp(lMeas - 1, 0L, kRepetitionDelays - 1);
  return double(pMrProt->repetitionDelayTime()[i]) * 1000.0;
}

double SeqLoop::getdScanTimeTrigHalt(long k) {
  if (m_pMrProt != nullptr) ensureTimes(m_pMrProt, nullptr);
  return k < 1 ? m_adScanTimeTrigHalt[0] : m_adScanTimeTrigHalt[1];
}

long SeqLoop::getlScanTrigHalts(long k) {
  if (m_pMrProt != nullptr) ensureTimes(m_pMrProt, nullptr);
  return k < 1 ? m_alScanTrigHalts[0] : m_alScanTrigHalts[1];
}

double SeqLoop::getDataRateMBytePerSec(MrProt* pMrProt, SeqLim*, long lReadoutsPerKernel) {
  if (pMrProt == nullptr || m_lTR_us <= 0) return 0.0;
  const double columns = double(pMrProt->kSpace().baseResolution()) * mrfw::cfg::system().readoutOSFactor;
  const double channels = double(std::max(1L, pMrProt->coilInfo().getNumOfUsedRxChan()));
  // Form 4 counts one kernel call per TR, form 2 all calls of the pass. One readout at base
  // resolution 256 with oversampling 2 on 16 channels is 8 x 512 x 16 = 65536 bytes; one call per
  // TR of 10000 us makes that about 6.6 MB/s.
  const double callsPerTR = m_lForm == 2 ? double(m_lSlicesInConcat * m_lPhases * m_lKernelCallsLoopLength) : 1.0;
  // bytes per us = MB/s
  return double(lReadoutsPerKernel) * 8.0 * columns * channels * callsPerTR / double(m_lTR_us);
}

bool SeqLoop::setVexaProgram(MrProt* pMrProt, SeqLim*, SeqExpo* pSeqExpo, double dDataRate_MBps,
                             SEQ::ReorderingScheme) {
  if (pMrProt == nullptr || pSeqExpo == nullptr) return fail(kInvalidSetting);
  const bool online = dDataRate_MBps <= mrfw::cfg::system().recon.onlineRate_MBps;
  const bool is3D = pMrProt->kSpace().dimension() == SEQ::DIM_3;
  // The names are not parallel: the plain name is the online program in 3D but the one for higher
  // rates in 2D. A rate equal to the limit still counts as online.
  const char* suffix = is3D ? (online ? "\\VexaProgram3D" : "\\VexaProgramOffline3D")
                            : (online ? "\\VexaProgramOnline2D" : "\\VexaProgram2D");
  char name[128];
  std::snprintf(name, sizeof(name), "%s%s", mrfw::kVexaProgsPlaceholder, suffix);
  pSeqExpo->setVEXAProgramFilename(name);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Run and check

void SeqLoop::resetWalkState() {
  m_lRepetition = m_lConc = m_lAverage = m_lPhase = 0;
  m_lKernelMode = m_lPassKernelMode = 0;
  m_lPartitionCounter = m_lLineCounter = 0;
  m_lSlicePosIndex = m_lSliceCounterInConcat = m_lInnerSliceCounter = m_lKernelCallsCounter = 0;
  m_lInnerSliceLength = 1;
  m_bFirstExcitation = false;
  m_bInversionActive = false;
  m_lEffectiveTRToggle = 0;
  m_lTableMoveStripIndex = 0;
  m_lTagGate = 0;
  m_bFirstSlice = false;
  m_lKernelCounter = 0;
  m_lImagingCallsInConcat = 0;
  m_lSliceCounter = m_lSliceCounterWhileWaiting = 0;
  m_lLastLine = m_lLastPartition = 0;
  m_bLastScanInMeas = m_bLastScanInConcat = false;
  m_bAfterTrigger = false;
  m_bRefScans = false;
  m_bWhileWaiting = false;
  m_lTriggerWaits = 0;
  // A walk overwrites this count with that of the current concatenation, so it is put back to the
  // rounded-up value that calcFillTimes uses as K.
  m_lSlicesInConcat = m_lConcatenations > 0 ? ceilDiv(m_lSlices, m_lConcatenations) : 1;
  m_lTRFill = getlTRFillInConcat(0);
  m_lTRFillEnd = fillEndOfConcat(0);
}

bool SeqLoop::walk(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lFirstMeas, long lMeasurements) {
  // Measurement indices are absolute. Starting at 1 plays a repetition delay and skips reference
  // scans limited to the first measurement, which lets ensureTimes time a following measurement
  // alone.
  resetWalkState();
  m_lWalkFirstMeas = lFirstMeas;
  m_lWalkMeasurements = lMeasurements;
  return runRepetitionLoop(pMrProt, pSeqLim, pSeqExpo);
}

bool SeqLoop::run_new(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                      sSLICE_POS* asSLC, sREADOUT* pADC) {
  m_NLSStatus = kLoopOk;
  if (!m_bPrepared || pMrProt == nullptr) return fail(kInvalidSetting);
  if (pfRunKernel == nullptr && m_pRunKernel == nullptr) return fail(kNoKernel);
  // Callback, positions and readout are held only for the length of the walk and cleared below, so
  // that no pointer of the caller outlives its run.
  m_pfRunKernel = pfRunKernel;
  m_asSLC = asSLC;
  m_pADC = pADC;
  m_lRTClock_us = 0;
  // Otherwise the first trigger would be timed from a beat of an earlier run.
  m_bHaveBeat = false;
  mrfw::rt::recorder().beginRun();
  m_RetroGating.mrfw_startRun();
  const bool ok = walk(pMrProt, pSeqLim, pSeqExpo, 0, m_lMeasurements);
  // A kernel that fails halfway can leave its event block open, so the block is aborted before the
  // run returns.
  if (!ok && mrfw::rt::recorder().isOpen()) mrfw_fRTEBAbort();
  fRTSetReadoutEnable(1);
  m_pfRunKernel = nullptr;
  m_asSLC = nullptr;
  m_pADC = nullptr;
  return ok;
}

// Plays single kernel calls instead of walking the loops: first the stored pairs, then the line
// and partition lists. m_lImagingCallsInConcat stays 0 after resetWalkState, so callKernel counts
// no imaging call and raises no last-scan flag.
bool SeqLoop::check(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                    sSLICE_POS* asSLC, sREADOUT* pADC) {
  m_NLSStatus = kLoopOk;
  bool ok = true;
  if (!m_bPrepared || pMrProt == nullptr) ok = fail(kInvalidSetting);
  else if (pfRunKernel == nullptr && m_pRunKernel == nullptr) ok = fail(kNoKernel);
  if (ok) {
    m_pfRunKernel = pfRunKernel;
    m_asSLC = asSLC;
    m_pADC = pADC;
    mrfw::rt::recorder().beginRun();
    resetWalkState();
    m_lSlicesInConcat = slicesInConcat(0);
    m_lTRFill = getlTRFillInConcat(0);
    m_lTRFillEnd = 0;
    m_lPassKernelMode = kModeCheck;
    m_lInnerSliceLength = 1;
    for (const CheckPair& pair : m_aCheckPairs) {
      if (!(ok = callKernel(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC, kModeCheck, 0, pair.partition,
                            pair.line)))
        break;
    }
    const size_t n = m_alLinesToCheck.size(), m = m_alPartitionsToCheck.size();
    for (size_t i = 0; ok && i < std::max(n, m); ++i) {
      const long line = n > 0 ? m_alLinesToCheck[i % n] : 0;
      const long partition = m > 0 ? m_alPartitionsToCheck[i % m] : 0;
      ok = callKernel(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC, kModeCheck, 0, partition, line);
    }
    if (!ok && mrfw::rt::recorder().isOpen()) mrfw_fRTEBAbort();
    m_pfRunKernel = nullptr;
    m_asSLC = nullptr;
    m_pADC = nullptr;
  }
  // A check uses up the pairs even when it fails; the line and partition lists stay for the next
  // one.
  m_aCheckPairs.clear();
  return ok;
}

bool SeqLoop::runRepetitionLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  for (long m = m_lWalkFirstMeas; m < m_lWalkFirstMeas + m_lWalkMeasurements; ++m) {
    m_lRepetition = m;
    // The delay precedes every measurement but the first. It does not go through playWait, so each
    // branch moves its own clock by hand.
    if (m >= 1) {
      if (m_bDryWalk) {
        m_dDryTime_us += repetitionDelay_us(pMrProt, m);
      } else if (fSBBMeasRepetDelaysRun(pMrProt, pSeqLim, pSeqExpo, std::min(m - 1, kRepetitionDelays - 1)) == 0) {
        return fail(kInvalidSetting);
      } else {
        m_lRTClock_us += static_cast<long>(repetitionDelay_us(pMrProt, m));
      }
    }
    if (!runConcatenationLoop(pMrProt, pSeqLim, pSeqExpo)) return false;
  }
  return true;
}

bool SeqLoop::runConcatenationLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  for (long c = 0; c < m_lConcatenations; ++c) {
    m_lConc = c;
    m_lSlicesInConcat = slicesInConcat(c);
    // Triggers, saturation blocks and last-scan flags are decided from this count of imaging
    // calls, so it has to restart with each concatenation.
    m_lKernelCounter = 0;
    m_lImagingCallsInConcat = m_lSlicesInConcat * m_lPartitionLoopLength * m_lLineLoopLength * m_lAverages *
                              m_lPhases * m_lKernelCallsLoopLength;
    m_lTRFill = getlTRFillInConcat(c);
    m_lTRFillEnd = fillEndOfConcat(c);
    if (!runPreparingScans(pMrProt, pSeqLim, pSeqExpo)) return false;
    if (!runPhaseCorrectionScans(pMrProt, pSeqLim, pSeqExpo)) return false;
    if (!runPATRefScanLoop(pMrProt, pSeqLim, pSeqExpo)) return false;
    if (!run3dELoop(pMrProt, pSeqLim, pSeqExpo)) return false;
  }
  return true;
}

bool SeqLoop::run3dELoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  return RunInnerLoops(pMrProt, pSeqLim, pSeqExpo);
}

bool SeqLoop::runSingleScan(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                            sSLICE_POS* asSLC, sREADOUT* pADC) {
  // Plays one point for a caller that runs its own loops, with the mode from m_lScanKernelMode and
  // the line from m_lKernelPointIndex. Concatenation and slice count are used as they stand, so
  // they must be set beforehand. An imaging point is played once per average, other modes once.
  // The saved pointers come back at the end, also after a failure.
  const SEQRunKernelFn pfSaved = m_pfRunKernel;
  sSLICE_POS* const asSaved = m_asSLC;
  sREADOUT* const pSavedADC = m_pADC;
  if (pfRunKernel != nullptr) m_pfRunKernel = pfRunKernel;
  if (asSLC != nullptr) m_asSLC = asSLC;
  if (pADC != nullptr) m_pADC = pADC;
  const long lMode = m_lScanKernelMode;
  const long lPoint = m_lKernelPointIndex;
  const bool bImaging = lMode == kModeImaging;
  const long lRuns = bImaging ? m_lAverages : 1;
  m_bScanFromCaller = true;
  bool ok = m_pfRunKernel != nullptr || m_pRunKernel != nullptr || m_bDryWalk ? true : fail(kNoKernel);
  for (long a = 0; ok && a < lRuns; ++a) {
    if (bImaging) m_lAverage = a;
    ok = runTrigHaltAndTrigDelay(pMrProt, pSeqLim, pSeqExpo);
    if (m_lForm == 2) {
      // Only the last average may carry the last-scan flags; callKernel narrows this down to the
      // last slice, phase and kernel call of the pass.
      m_bLastCallOfScan = a == lRuns - 1;
      ok = ok && runCallPeriod(pMrProt, pSeqLim, pSeqExpo, lMode, -1, 0, lPoint);
    } else {
      for (long j = 0; ok && j < m_lSlicesInConcat; ++j) {
        m_bLastCallOfScan = a == lRuns - 1 && j == m_lSlicesInConcat - 1;
        ok = runCallPeriod(pMrProt, pSeqLim, pSeqExpo, lMode, chronologicalSlice(m_lConc, j), 0, lPoint);
      }
    }
  }
  m_bScanFromCaller = false;
  m_bLastCallOfScan = false;
  m_bScanStart = false;
  m_pfRunKernel = pfSaved;
  m_asSLC = asSaved;
  m_pADC = pSavedADC;
  return ok;
}

void SeqLoop::calcKernelRequestsPerMeasurement(MrProt*, SeqLim*) {
  m_lKernelRequestsInFirstMeas = m_lKernelRequestsInSecondMeas = m_lCalls * std::max(1L, m_lLinesPerCall);
}

void SeqLoop::calcMeasurementTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim) {
  ensureTimes(pMrProt, pSeqLim);
  m_dMeasureTimeInFirstMeasUsec = m_adMeasTime_us[0];
  m_dMeasureTimeInSecondMeasUsec = m_lMeasurements > 1 ? m_adMeasTime_us[1] : 0.0;
  m_dTrigHaltTimeInFirstMeasUsec = m_adScanTimeTrigHalt[0];
  m_dTrigHaltTimeInSecondMeasUsec = m_lMeasurements > 1 ? m_adScanTimeTrigHalt[1] : 0.0;
  m_dPrepareTimeUsec = double(m_lConcatenations) * double(m_lPreparingScans) * double(m_lPhases) *
                       double(m_lKernelCallsLoopLength) * double(callPeriod_us());
  m_lTotalPhysioHalts = 0;
}

void SeqLoop::calcNoOfRelevantADCs(MrProt*, SeqLim*) {
  if (m_lPhysioMethod != SEQ::METHOD_TRIGGERING) {
    m_lNoOfRelevantADCs = 0;
    m_lADCCounterStep = 0;
    return;
  }
  m_lNoOfRelevantADCs = getlRelevantReadouts();
  m_lADCCounterStep = 1;
}

bool SeqLoop::runPreparingScans(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (m_lPreparingScans <= 0) return true;
  // Restarting the count puts a saturation block on the first preparing call when m_lLinesPerSat
  // is set.
  m_lPreparingCounter = 0;
  if (!m_bDryWalk) fRTSetReadoutEnable(0);
  bool ok = true;
  for (long i = 0; ok && i < m_lPreparingScans; ++i)
    ok = runCallPeriod(pMrProt, pSeqLim, pSeqExpo, kModePreparing, chronologicalSlice(m_lConc, 0), 0, 0);
  // Reached after a failed call too, so readouts do not stay off.
  if (!m_bDryWalk) fRTSetReadoutEnable(1);
  return ok;
}

bool SeqLoop::runPhaseCorrectionScans(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (!m_bPhaseCorScans) return true;
  if (m_lForm == 2)
    return runCallPeriod(pMrProt, pSeqLim, pSeqExpo, kModePhaseCorrection, -1, m_lCentrePartition, m_lCentreLine);
  for (long j = 0; j < m_lSlicesInConcat; ++j) {
    if (!runCallPeriod(pMrProt, pSeqLim, pSeqExpo, kModePhaseCorrection, chronologicalSlice(m_lConc, j),
                       m_lCentrePartition, m_lCentreLine))
      return false;
  }
  return true;
}

bool SeqLoop::runPATRefScanLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (m_lRefScans <= 0) return true;
  // Mode 1 plays the reference lines in the first measurement only, mode 2 in each one.
  if (m_ePATRefScanLoopMode == 1 && m_lRepetition > 0) return true;
  // Reference lines use the imaging mode. This flag keeps them from advancing m_lKernelCounter and
  // from raising the last-scan flags, which would otherwise come too early in the imaging part.
  m_bRefScans = true;
  bool ok = true;
  if (m_lForm == 2) {
    for (long l = 0; ok && l < m_lRefScans; ++l) ok = runCallPeriod(pMrProt, pSeqLim, pSeqExpo, kModeImaging, -1, 0, l);
  } else {
    for (long j = 0; ok && j < m_lSlicesInConcat; ++j)
      for (long l = 0; ok && l < m_lRefScans; ++l)
        ok = runCallPeriod(pMrProt, pSeqLim, pSeqExpo, kModeImaging, chronologicalSlice(m_lConc, j), 0, l);
  }
  m_bRefScans = false;
  return ok;
}

bool SeqLoop::RunInnerLoops(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  // Form 4 completes a slice, averages included, before the next one. Form 2 makes a single walk
  // in which each period covers all slices.
  if (m_lForm == 4) {
    for (long j = 0; j < m_lSlicesInConcat; ++j)
      if (!runInnerSliceLoop(pMrProt, pSeqLim, pSeqExpo, chronologicalSlice(m_lConc, j))) return false;
    return true;
  }
  return walkImagingCalls(pMrProt, pSeqLim, pSeqExpo, -1);
}

bool SeqLoop::runInnerSliceLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSlice) {
  return walkImagingCalls(pMrProt, pSeqLim, pSeqExpo, lSlice);
}

// A derived class may replace steps of the walk, so by default only an object of exactly this
// class takes the shortcut in walkImagingCalls. A derived class that replaces none can override
// this to vouch for itself, as SLFB does.
bool SeqLoop::dryWalkStepsAreTheFrameworks() const { return typeid(*this) == typeid(SeqLoop); }

bool SeqLoop::dryPeriodsAlike() const {
  // Trigger waits can vary from period to period, so with triggering each period has to be walked.
  return m_lPhysioMethod != SEQ::METHOD_TRIGGERING && dryWalkStepsAreTheFrameworks();
}

// Averages, partitions, lines: one call period each (lSlice -1: every slice of the concatenation
// in the period, the interleaved form).
bool SeqLoop::walkImagingCalls(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSlice) {
  // Long-term averages form the outermost loop, so all lines are played before one is repeated;
  // otherwise averages are innermost and a line is repeated at once. The loop not in use has
  // length 1.
  const long longAvg = m_bLongTermAverages ? m_lAverages : 1;
  const long shortAvg = m_bLongTermAverages ? 1 : m_lAverages;
  const auto period = [&](long a, long p, long l, long s) {
    m_lAverage = m_bLongTermAverages ? a : s;
    return runTrigHaltAndTrigDelay(pMrProt, pSeqLim, pSeqExpo) &&
           runCallPeriod(pMrProt, pSeqLim, pSeqExpo, kModeImaging, lSlice, p, l);
  };
  const long periods = longAvg * m_lPartitionLoopLength * m_lLineLoopLength * shortAvg;
  if (m_bDryWalk && periods > 2 && dryPeriodsAlike()) {
    // Each period adds the same: the first is walked and measured, the middle ones are counted,
    // the last is walked so that the walk ends in the full walk's state. The times are whole
    // microseconds, so the product is the sum the full walk adds; the energy is added inversion
    // by inversion as the full walk adds it.
    const double time0 = m_dDryTime_us;
    const long kernels0 = m_lKernelCounter, inversions0 = m_lDryInversions;
    if (!period(0, 0, 0, 0)) return false;
    const long middle = periods - 2;
    // The difference is one walked period. Of 100 periods at 500000 us, the 98 middle ones add
    // 49000000 us here, and the first and last walked ones complete 50000000 us.
    m_dDryTime_us += double(middle) * (m_dDryTime_us - time0);
    // The counter moves on with the time, so that the last period starts at its true index and
    // raises the last-scan flags.
    m_lKernelCounter += middle * (m_lKernelCounter - kernels0);
    const long inversions = middle * (m_lDryInversions - inversions0);
    for (long i = 0; i < inversions; ++i) m_dDryEnergy_Ws += m_dInversionEnergy_Ws;
    m_lDryInversions += inversions;
    return period(longAvg - 1, m_lPartitionLoopLength - 1, m_lLineLoopLength - 1, shortAvg - 1);
  }
  for (long a = 0; a < longAvg; ++a)
    for (long p = 0; p < m_lPartitionLoopLength; ++p)
      for (long l = 0; l < m_lLineLoopLength; ++l)
        for (long s = 0; s < shortAvg; ++s)
          if (!period(a, p, l, s)) return false;
  return true;
}

bool SeqLoop::runCallPeriod(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                            long lPartition, long lLine) {
  // The deeper loops read mode, partition and line from these members. The end fill has to come
  // last in the period, since calcFillTimes computed it as the time left after everything else.
  m_lPassKernelMode = lKernelMode;
  m_lPartitionCounter = lPartition;
  m_lLineCounter = lLine;
  m_bInversionActive =
      isInversionOn(m_lInversion) && (lKernelMode != kModePreparing || m_bInversionInPreparingScans);
  // The dry walk plays nothing: it hands no callback, positions or readout on.
  SEQRunKernelFn pfRunKernel = m_bDryWalk ? nullptr : m_pfRunKernel;
  sSLICE_POS* asSLC = m_bDryWalk ? nullptr : m_asSLC;
  sREADOUT* pADC = m_bDryWalk ? nullptr : m_pADC;
  // With an inversion per slice, runOuterSliceLoop plays it directly before each slice. Playing
  // the shared one here as well would add an inversion that inversionsPerPeriod does not count.
  const bool bIRInSlicePass = m_lForm == 2 && selectiveIRPerSlice();
  if (!bIRInSlicePass && !runLoopBlocks(pMrProt, pSeqLim, pSeqExpo, lSlice < 0 ? chronologicalSlice(m_lConc, 0) : lSlice))
    return false;
  // The sequence plays its quick saturations once per pass over the slices, with each kernel call
  // of the slices they fall on: a pass plays them phases x KC times. Form 4 counts them with the
  // pass's first slice.
  const double dQuickSats_us =
      double(m_lQuickSatTimePerConcat_us) * double(m_lPhases) * double(m_lKernelCallsLoopLength);
  if (m_lForm == 2) {
    if (!runOuterSliceLoop(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC)) return false;
    if (m_bDryWalk) m_dDryTime_us += dQuickSats_us;
  } else {
    // Undoes chronologicalSlice: with 4 concatenations, slice 9 gives index 2.
    const long j = m_lConcatenations > 0 ? lSlice / m_lConcatenations : 0;
    setSliceLoopState(lSlice, j);
    if (!runKernelCallsLoop(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC)) return false;
    if (m_bDryWalk && lSlice == chronologicalSlice(m_lConc, 0)) m_dDryTime_us += dQuickSats_us;
  }
  return insertTRFillEnd(m_lTRFillEnd);
}

bool SeqLoop::runOuterSliceLoop(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                sSLICE_POS* asSLC, sREADOUT* pADC) {
  const bool bIRPerSlice = selectiveIRPerSlice();
  for (long j = 0; j < m_lSlicesInConcat; ++j) {
    setSliceLoopState(chronologicalSlice(m_lConc, j), j);
    if (bIRPerSlice && !runLoopBlocks(pMrProt, pSeqLim, pSeqExpo, chronologicalSlice(m_lConc, j))) return false;
    if (!runKernelCallsLoop(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC)) return false;
  }
  return true;
}

void SeqLoop::setSliceLoopState(long lSlice, long lIndexInConcat) {
  m_lSliceCounter = lSlice;
  m_lSlicePosIndex = lSlice;
  m_lSliceCounterInConcat = lIndexInConcat;
  m_lInnerSliceCounter = lIndexInConcat;
  m_lInnerSliceLength = m_lSlicesInConcat;
}

bool SeqLoop::runKernelCallsLoop(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                 sSLICE_POS* asSLC, sREADOUT* pADC) {
  const long lSlice = m_lSliceCounter;
  for (long ph = 0; ph < m_lPhases; ++ph) {
    m_lPhase = ph;
    for (long kc = 0; kc < m_lKernelCallsLoopLength; ++kc) {
      m_lKernelCallsCounter = kc;
      if (!callKernel(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC, m_lPassKernelMode, lSlice,
                      m_lPartitionCounter, m_lLineCounter))
        return false;
    }
  }
  return true;
}

bool SeqLoop::isFirstScanInSlice() const {
  if (m_bScanFromCaller) return m_bFirstScanInSlice;
  if (m_lSlicesInConcat <= 0) return false;
  if (m_lForm == 2) return m_lKernelCounter < m_lSlicesInConcat;
  // Form 4 plays the slices as consecutive blocks of equal size: 384 calls for 3 slices make 128
  // each, so counters 0, 128 and 256 start a slice.
  const long perSlice = std::max(1L, m_lImagingCallsInConcat / m_lSlicesInConcat);
  return m_lKernelCounter % perSlice == 0;
}

bool SeqLoop::runLoopBlocks(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSlice) {
  if (!isInversionOn(m_lInversion)) return true;
  // A pass without inversions plays their time.
  if (!m_bInversionActive) return playWait(m_lLoopIRDuration_us + m_lTIFill, false);
  if (m_bDryWalk) {
    m_dDryTime_us += double(m_lLoopIRDuration_us + m_lTIFill);
    m_dDryEnergy_Ws += m_dInversionEnergy_Ws;
    // walkImagingCalls uses this count to add the energy of the periods it does not walk.
    ++m_lDryInversions;
    return true;
  }
  if (selectiveIRPerSlice()) {
    // The slab on the slice's own position and orientation (a run handed no slice positions
    // keeps the block's last slab).
    sSLICE_POS* pSLC =
        m_asSLC != nullptr && lSlice >= 0 && lSlice < pMrProt->sliceSeries().size() ? &m_asSLC[lSlice] : nullptr;
    mrfw::rt::recorder().setSlice(lSlice);
    if (!m_IRsel.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return fail(m_IRsel.getNLSStatus());
    // The block does not pass through playWait, so the run clock is moved by hand; the TI fill
    // after it moves the clock itself.
    m_lRTClock_us += m_lLoopIRDuration_us;
    return playWait(m_lTIFill, false);
  }
  sROT_MATRIX* rot = nullptr;
  if (m_asSLC != nullptr && lSlice >= 0 && lSlice < pMrProt->sliceSeries().size()) rot = m_asSLC[lSlice].getROT_MATRIX();
  mrfw::rt::recorder().setSlice(lSlice);
  // Each step runs only if the one before it succeeded, so status keeps the first failure. The
  // second fRTEI carries no event, just the inversion's duration as its time.
  NLS_STATUS status = fRTEBInit(rot);
  if (mrfw::isSuccess(status)) status = fRTEI(0, nullptr, &m_InversionRF, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (mrfw::isSuccess(status))
    status = fRTEI(kInversionDuration_us, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (mrfw::isSuccess(status)) status = fRTEBFinish();
  if (mrfw::isFailure(status)) return fail(status);
  m_lRTClock_us += kInversionDuration_us;
  return playWait(m_lTIFill, false);
}

bool SeqLoop::runTrigHaltAndTrigDelay(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  // No trigger being due is a success. With respiration, kernels go on playing before the wait,
  // and the first regular call after it is marked through m_bAfterTrigger.
  if (!performStandardECG(pMrProt, pSeqLim)) return true;
  if (m_lPhysioSignal == SEQ::SIGNAL_RESPIRATION && !runWhileWaiting(pMrProt, pSeqLim, pSeqExpo)) return false;
  // beatLockedWait_us moves the beat clock, so it is asked once per due trigger and its result
  // kept for both uses below.
  const long lWait = beatPeriod_us() > 0 ? beatLockedWait_us() : m_lTrigHaltDuration_us;
  if (m_bDryWalk) m_dDryTrigger_us += double(lWait);
  ++m_lTriggerWaits;
  m_bAfterTrigger = m_lPhysioSignal == SEQ::SIGNAL_RESPIRATION;
  return playWait(lWait, true);
}

bool SeqLoop::runWhileWaiting(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  // N_resp + 1 passes over the slices with the last line and partition, readouts off. The sequence
  // accounts for their time and energy, so the dry walk leaves them out.
  if (!m_bDryWalk) fRTSetReadoutEnable(0);
  m_bWhileWaiting = true;
  bool ok = true;
  const long passes = m_lRespKernelsWhileWaiting + 1;
  for (long i = 0; ok && i < passes; ++i) {
    SEQRunKernelFn pfRunKernel = m_bDryWalk ? nullptr : m_pfRunKernel;
    sSLICE_POS* asSLC = m_bDryWalk ? nullptr : m_asSLC;
    sREADOUT* pADC = m_bDryWalk ? nullptr : m_pADC;
    if (m_lForm == 2) {
      for (long j = 0; ok && j < m_lSlicesInConcat; ++j)
        ok = callKernel(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC, kModeWhileWaiting,
                        chronologicalSlice(m_lConc, j), m_lLastPartition, m_lLastLine);
    } else {
      // Form 4 repeats the slice of the latest call, not the one about to start, because the
      // trigger comes before runCallPeriod sets the new slice.
      ok = callKernel(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC, kModeWhileWaiting, m_lSliceCounter,
                      m_lLastPartition, m_lLastLine);
    }
    ok = ok && insertTRFillEnd(m_lTRFillEnd);
  }
  m_bWhileWaiting = false;
  if (!m_bDryWalk) fRTSetReadoutEnable(1);
  return ok;
}

bool SeqLoop::performStandardECG(MrProt*, SeqLim*) {
  if (m_lPhysioMethod != SEQ::METHOD_TRIGGERING) return false;
  switch (m_lPhysioSignal) {
  case SEQ::SIGNAL_EKG:
  case SEQ::SIGNAL_PULSE:
  case SEQ::SIGNAL_EXT:
    // A trigger is due at counter 0 and then after each complete group: 3 slices and 2 kernel
    // calls per trigger give counters 0, 6 and 12. The counter holds imaging calls only, so
    // preparing and correction scans do not shift the rhythm.
    return m_lSlicesInConcat > 0 && m_lKernelCounter % (m_lSlicesInConcat * std::max(1L, m_lKernelCallsPerTrigger)) == 0;
  case SEQ::SIGNAL_RESPIRATION:
    return true;
  default:
    return false;
  }
}

// Fills and trigger waits take effect here, either as time on the dry clock or as a recorded block
// that moves the run clock. Zero and negative times succeed without playing anything, so callers
// may pass a fill of 0 unchecked.
bool SeqLoop::playWait(long lTime_us, bool bTrigger) {
  if (lTime_us <= 0) return true;
  if (m_bDryWalk) {
    if (!m_bWhileWaiting) m_dDryTime_us += double(lTime_us);
    return true;
  }
  mrfw::rt::recorder().recordWait(bTrigger ? mrfw::rt::BlockKind::TriggerWait : mrfw::rt::BlockKind::Fill, lTime_us);
  m_lRTClock_us += lTime_us;
  return true;
}

bool SeqLoop::insertTRFillEnd(long lFillEnd_us) { return playWait(lFillEnd_us, false); }

bool SeqLoop::adaptSLICE_POS(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*, sREADOUT*) { return true; }

void SeqLoop::writeHeader(sREADOUT* pADC) {
  if (pADC == nullptr) return;
  const long lKernelMode = m_lKernelMode;
  MdhProxy& mdh = pADC->Mdh();
  mdh.setAcquisitionCounter(static_cast<uint16_t>(m_lAverage));
  mdh.setSliceCounter(static_cast<uint16_t>(m_lSlicePosIndex));
  mdh.setPhaseCounter(static_cast<uint16_t>(m_lPhase));
  mdh.setRepetitionCounter(static_cast<uint16_t>(m_lRepetition));
  MrBitField<64> mask = mdh.getEvalInfoMask();
  mask.setFlags(kLastScanInConcat, m_bLastScanInConcat);
  mask.setFlags(kLastScanInMeas, m_bLastScanInMeas);
  mask.setFlags(kPhaseCorrection, (lKernelMode & kModePhaseCorrection) != 0);
  mdh.setEvalInfoMask(mask);
}

bool SeqLoop::callKernel(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                         sSLICE_POS* asSLC, sREADOUT* pADC, long lKernelMode, long lSlice, long lPartition,
                         long lLine) {
  // Sets the state that runKernel and writeHeader read, for played and dry calls alike. Reference
  // lines count as imaging at this point and are sorted out below through m_bRefScans.
  const bool imaging = lKernelMode == kModeImaging && m_lImagingCallsInConcat > 0 &&
                       (lKernelMode & kModeWhileWaiting) == 0;
  long mode = lKernelMode;
#if defined(SEQ_REALTIME) && SEQ_REALTIME
  if (m_bAfterTrigger && (lKernelMode & kModeWhileWaiting) == 0) mode |= kModeWakeup;
#endif
  // The mark is used up by the first regular call after the trigger; calls played while waiting
  // must leave it standing.
  if ((lKernelMode & kModeWhileWaiting) == 0) m_bAfterTrigger = false;
  m_lKernelMode = mode;
  if ((lKernelMode & kModeWhileWaiting) != 0) m_lSliceCounterWhileWaiting = lSlice;
  else m_lSliceCounter = lSlice;
  m_lSlicePosIndex = lSlice;
  m_lPartitionCounter = lPartition;
  m_lLineCounter = lLine;
  m_lTableMoveStripIndex = lLine;
  // These are the first slices of their concatenations: with 4 concatenations, slices 0 to 3.
  m_bFirstSlice = m_lConcatenations > 0 && lSlice >= 0 && lSlice / m_lConcatenations == 0;
  m_lTagGate = m_lPhase == 0 ? 1 : 0;
  if (m_bScanFromCaller) {
    // A single scan played for a caller: its last call carries the states the caller set.
    const bool last = imaging && !m_bRefScans && m_bLastCallOfScan && m_lPhase == m_lPhases - 1 &&
                      m_lKernelCallsCounter == m_lKernelCallsLoopLength - 1 &&
                      (m_lForm != 2 || lSlice == chronologicalSlice(m_lConc, m_lSlicesInConcat - 1));
    m_bLastScanInConcat = last && m_bScanLastInConcat;
    m_bLastScanInMeas = last && m_bScanLastInMeas;
  } else {
    // The counter still holds this call's own index, counted from 0, so the last of 384 calls is
    // 383. The flag for the measurement also needs the last concatenation.
    const bool lastInConcat = imaging && !m_bRefScans && m_lKernelCounter == m_lImagingCallsInConcat - 1;
    m_bLastScanInConcat = lastInConcat;
    m_bLastScanInMeas = lastInConcat && m_lConc == m_lConcatenations - 1;
  }
  const bool preparing = lKernelMode == kModePreparing;
  // Blocks are due on the first call and then every m_lLinesPerSat calls: a value of 4 gives calls
  // 0, 4 and 8. Preparing calls follow their own counter and reference lines get none. A value of
  // 0 switches the blocks off and is tested first, since the modulo would divide by it.
  m_bPrepBlocksDue = m_lLinesPerSat > 0 && ((imaging && !m_bRefScans && m_lKernelCounter % m_lLinesPerSat == 0) ||
                                            (preparing && m_lPreparingCounter % m_lLinesPerSat == 0));
  if (preparing) ++m_lPreparingCounter;
  if ((lKernelMode & kModeWhileWaiting) == 0) {
    m_lLastLine = lLine;
    m_lLastPartition = lPartition;
  }
  const bool ok = runKernel(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC);
  // Advanced after the kernel, so that during the call the counter is the index of the call being
  // played.
  if (imaging && !m_bRefScans) ++m_lKernelCounter;
  return ok;
}

bool SeqLoop::runKernel(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                        sSLICE_POS* asSLC, sREADOUT* pADC) {
  if (m_bDryWalk) {
    // The dry walk ends here, before header, slice adaptation and callback. Calls played during a
    // trigger wait add no time.
    if (!m_bWhileWaiting) m_dDryTime_us += double(callDuration());
    return true;
  }
  const long lSlice = m_lSlicePosIndex;
  writeHeader(pADC);
  mrfw::rt::recorder().setSlice(lSlice);
  if (asSLC != nullptr && lSlice >= 0 && lSlice < pMrProt->sliceSeries().size() &&
      !adaptSLICE_POS(pMrProt, pSeqLim, pSeqExpo, asSLC, pADC))
    return false;
  if (pfRunKernel == nullptr && m_pRunKernel == nullptr) return fail(kNoKernel);
  // The saturation block goes directly before the kernel, after the slice position has been
  // adapted. A block length of 0 means that prepLoopBlocks found it off.
  if (m_bPrepBlocksDue && m_lOptfsBlock_us > 0 && !runOptfs(pMrProt, pSeqLim, pSeqExpo, asSLC)) return false;
  const NLS_STATUS status =
      pfRunKernel != nullptr
          ? pfRunKernel(pMrProt, pSeqLim, pSeqExpo, m_lKernelMode, lSlice, m_lPartitionCounter, m_lLineCounter)
          : m_pRunKernel->runKernel(pMrProt, pSeqLim, pSeqExpo, m_lKernelMode, lSlice, m_lPartitionCounter,
                                    m_lLineCounter);
  if (mrfw::isFailure(status)) return fail(status);
  return true;
}

bool SeqLoop::runOptfs(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC) {
  if (!playWait(m_lOptfsLead_us, false)) return false;
  const long lSlice = m_lSlicePosIndex;
  sSLICE_POS* pSLC = asSLC != nullptr && lSlice >= 0 && lSlice < pMrProt->sliceSeries().size() ? &asSLC[lSlice] : nullptr;
  if (!m_Optfs.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return fail(m_Optfs.getNLSStatus());
  m_lRTClock_us += m_lOptfsBlock_us;
  return playWait(m_lOptfsDwellTime_us, false);
}

bool SeqLoop::receive(SeqLim*, SeqExpo*, SEQData&) {
  ++m_lReceived;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Check pairs, helpers

bool SeqLoop::setPairsOfLinesPartitionToCheck(long lLine, long lPartition) {
  if (static_cast<long>(m_aCheckPairs.size()) >= kMaxCheckPairs) return fail(kInvalidSetting);
  m_aCheckPairs.push_back({lLine, lPartition});
  return true;
}

bool SeqLoop::resizeCheckList(std::vector<long>& list, long n) {
  // Resizing drops all earlier entries and fills the list with zeros, so entries have to be set
  // afterwards; a length of 0 empties it.
  if (n < 0 || n > kMaxCheckPairs) return fail(kInvalidSetting);
  list.assign(static_cast<size_t>(n), 0);
  return true;
}

bool SeqLoop::setCheckListEntry(std::vector<long>& list, long i, long value) {
  if (i < 0 || i >= static_cast<long>(list.size())) return fail(kInvalidSetting);
  list[static_cast<size_t>(i)] = value;
  return true;
}

bool SeqLoop::setlinesToCheck(long n) { return resizeCheckList(m_alLinesToCheck, n); }
bool SeqLoop::setlineNoToCheck(long i, long lLine) { return setCheckListEntry(m_alLinesToCheck, i, lLine); }
bool SeqLoop::setpartitionsToCheck(long m) { return resizeCheckList(m_alPartitionsToCheck, m); }
bool SeqLoop::setparNoToCheck(long i, long lPartition) { return setCheckListEntry(m_alPartitionsToCheck, i, lPartition); }

long SeqLoop::ct_adjUpdate(const MrProt* pMrProt) {
  if (pMrProt == nullptr || pMrProt->MDS().mode() != 4) return 0;
  // Flips the four lowest bits and drops the rest: 5, binary 0101, gives 10, binary 1010.
  return (pMrProt->MDS().adjustmentUpdate() ^ 15) & 15;
}

NLS_STATUS SeqLoop::ct_try_prot(const MrProt* pMrProt, bool) {
  if (pMrProt == nullptr) return mrfw::kSeqError;
  if (pMrProt->MDS().mode() == 4 && pMrProt->kSpace().dimension() == SEQ::DIM_3) return mrfw::kSeqError;
  return mrfw::kInternalSuccess;
}

NLS_STATUS SeqLoop::ct_exportRFBlocks(MrProt* pMrProt, SeqLim*, SeqExpo* pSeqExpo, double dEnergy_Ws) {
  if (pMrProt == nullptr || pSeqExpo == nullptr) return mrfw::kSeqError;
  // The TR in seconds, a negative one taken as 0: 5000 us gives 0.005 s.
  const double duration_s = double(std::max(0L, pMrProt->tr()[0])) * 1e-6;
  if (!pSeqExpo->addRFBlockInfo(duration_s, 0, pMrProt->txSpec().nucleusInfoArray()[0].nucleus(), dEnergy_Ws, 0, 0, 0, 0))
    return mrfw::kSeqError;
  return mrfw::kInternalSuccess;
}

namespace {

constexpr MrBitField<64> kSwapped = mrfw::mdhFlag(19);
constexpr double kSwappedRotation = 0.01; // rad

// Table shift (mm, transverse) at lTime_us of continuous table movement; false when the protocol
// gives no table speed.
bool tableShift(const MrProt& rProt, long lTime_us, double& dShift) {
  dShift = 0.0;
  const MrMDS& mds = rProt.MDS();
  if (mds.mode() != 4) return true;
  // During this period the table moves by slices x pitch. 10 slices of 5 mm with a distance factor
  // of 0.2 have a pitch of 6 mm and cover 60 mm; with 100 segments at a TR of 5000 us that takes
  // 500000 us. At 50000 us the shift is then 6 mm, negative when dSide is 1.
  const double dPeriod_us = double(std::max(1L, mds.segments())) * double(rProt.tr()[0]);
  if (dPeriod_us <= 0.0 || rProt.sliceGroupList().size() < 1) return false;
  const MrProtSliceGroup& group = rProt.sliceGroupList()[0];
  if (group.firstSlice() < 0 || group.firstSlice() >= rProt.sliceSeries().size()) return false;
  const double dPitch = rProt.sliceSeries().aAt(group.firstSlice()).thickness() * (1.0 + group.distanceFactor());
  // The table carries the scan region towards the reference position.
  const double dSide = mds.refTablePosition() - rProt.scanRegionPos().dTra >= 0.0 ? 1.0 : -1.0;
  dShift = -double(mds.slices()) * dSide * dPitch / dPeriod_us * double(lTime_us);
  return true;
}

} // namespace

NLS_STATUS SeqLoop::prepSLICE_POS(sSLICE_POS& rSLC, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*, long lTime_us,
                                  double dAngle, sREADOUT* pADC) {
  if (pMrProt == nullptr) return mrfw::kSeqError;
  // rSLC must already carry its slice index. The protocol's slice is moved by the table shift and
  // turned by dAngle, and rSLC is then prepared from the result.
  const long index = rSLC.getSliceIndex();
  if (index < 0 || index >= pMrProt->sliceSeries().size()) return mrfw::rt::kSliceInvalid;
  double dShift = 0.0;
  if (!tableShift(*pMrProt, lTime_us, dShift)) return mrfw::kSeqError;
  Slice slice = pMrProt->sliceSeries().aAt(index);
  const VectorPat& p = slice.position();
  slice.position(p.dSag, p.dCor, p.dTra + dShift);
  slice.inPlaneRotation(slice.inPlaneRotation() + dAngle);
  if (!rSLC.prep(pMrProt, pSeqLim, slice, index)) return rSLC.getNLSStatus();
  // Without a readout there is no header to fill, so preparing the position is all that is done.
  if (pADC == nullptr) return mrfw::kInternalSuccess;

  // Matrix rows: phase, read and slice direction (the columns of the slice's rotation matrix).
  const sROT_MATRIX& rot = *rSLC.getROT_MATRIX();
  double m[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = rot.dMat[c][r];
  double q[4] = {};
  MdhProxy::mat2quat(m, q);
  const VectorPat& pos = rSLC.getSlicePosition();
  const double adPos[3] = {pos.dSag, pos.dCor, pos.dTra};
  MdhProxy& mdh = pADC->Mdh();
  mdh.setSliceData(adPos, q);
  MrBitField<64> mask = mdh.getEvalInfoMask();
  // The sign plays no part: -0.02 rad sets the flag just as 0.02 does, while 0.005 does not.
  mask.setFlags(kSwapped, std::fabs(rSLC.getInPlaneRotation()) > kSwappedRotation);
  mdh.setEvalInfoMask(mask);
  pADC->setSliceDataValid(true);
  return mrfw::kInternalSuccess;
}

void SeqLoop::ShowEvent(const char* pszText) const {
  SEQ_TRACE_DEBUG(m_ulDebugMask, 0x100010u, "%s: %s", "SeqLoop::ShowEvent", pszText != nullptr ? pszText : "");
}

// Also after a TrTiFillTimes that found the TR too short: then they tell the TR needed.
long SeqLoop::getlMinTRKernel_us() const {
  if (!m_bPrepared || m_lKernelTime_us <= 0) return 0;
  const long calls = std::max(1L, m_lLinesPerCall);
  // This is the TR at which calcFillTimes finds no time to spare: 3 slices with one call of 100000
  // us each and a loop time of 20000 us need 320000 us.
  if (m_lForm == 2) return m_lSlicesInConcat * m_lCallsPerSlice * m_lKernelTime_us + m_lLoopTime_us;
  // The time of the call is divided over its lines and rounded up before it goes to the raster:
  // 30001 us over 3 lines gives 10001 us.
  return mrfw::R10(ceilDiv(m_lKernelTime_us + m_lLoopTime_us, calls));
}

long SeqLoop::getlMinTRRunLoop_us() const {
  if (!m_bPrepared || m_lKernelTime_us <= 0) return 0;
  return m_lForm == 2 ? m_lSlicesInConcat * m_lCallsPerSlice * m_lKernelTime_us + m_lLoopTime_us
                      : getlMinTRKernel_us();
}

long SeqLoop::getlTRneeded() const { return std::max(getlMinTRKernel_us(), getlMinTRRunLoop_us()); }

// Apart from the case answered with 0, this is the TI at which the TI fill in calcFillTimes comes
// out as exactly 0.
long SeqLoop::getlMinTI_us() const { return m_lInversion == 4 ? 0 : m_lTimeToTI_us + m_lLoopIRToCentre_us; }
