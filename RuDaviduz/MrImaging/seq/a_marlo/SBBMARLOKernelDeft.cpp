/*
 * Builds and plays one spin-echo train: an excitation block, inner echo blocks and a last block
 * that may carry a flip-back (DEFT) pulse. calculateTiming lengthens the blocks until tables and
 * flow-compensation lobes fit, prep builds the gradients and their start times within those
 * lengths, and run plays the blocks in turn, so the three depend on being called in that order.
 * Per echo, m_lADCLoopCounter picks the reordering entry from which tables, data header and
 * receiver gain are set. A smaller block plays a bipolar pair sized from the first echo's table,
 * against the hysteresis of the gradient tables.
 */
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelDeft.h"

#include "RuDaviduz/MrImaging/seq/common/CT/CT.h"
#include "RuDaviduz/MrImaging/seq/common/GridFit.h"
#include "common/Raster.h"
#include "config/MeasNucleus.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfo.h"
#include "export/SeqExpo.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"
#include "sequtil/GSL.h"
#include "sequtil/SU.h"
#include "trace/SEQDebugMode.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Tested separately from the kernel's own trace combinations, so the pair's "could not realize"
// warnings can be switched without the rest of the kernel traces.
constexpr uint32_t kDebugHystComp = 0x01000000u;
constexpr double kMaxTime_us = 3.6e9;

// A time on the 10 us raster, rounded down (bUp false) or up; a value within 1e-10 of the raster
// stays; clipped to [0, 3.6e9] (a value that is not a number counts as 0).
long toRaster(double t, bool bUp) {
  // Has to come first: std::clamp passes a value that is not a number through unchanged, and
  // converting that to long is undefined.
  if (std::isnan(t)) return 0;
  const double q = t / 10.0;
  double v = t;
  // Shifting by half a step before rounding turns round-to-nearest into a ceiling or a floor: 14
  // rounded up gives round(1.9) = 2 and so 20, while 19 rounded down gives round(1.4) = 1 and so
  // 10. Values already on the raster skip this step.
  if (std::fabs(q - std::round(q)) >= 1e-10) v = std::round((bUp ? t + 5.0 : t - 5.0) * 0.1) * 10.0;
  v = std::clamp(v, 0.0, kMaxTime_us);
  // The cast truncates, so the added 0.1 keeps a floating-point result just below a raster time,
  // such as 29.9999999, from becoming 29.
  return static_cast<long>(v + 0.1);
}

// Kernel traces: debug bits of the limits, never during the binary search.
constexpr NLS_STATUS kKernelError = 0xEE14000Du;
constexpr uint32_t kDebugEntry = 0x10001;
constexpr uint32_t kDebugExit = 0x10002;
constexpr uint32_t kDebugInfo = 0x10008;
constexpr uint32_t kDebugValues = 0x10020;
constexpr const char* kEntryFormat = "%s: %-8s -----------------------------------------";

// Null limits count as "tracing off", so the trace helpers below can be handed a null pSeqLim
// without a check of their own. The binary-search test keeps the many trial preparations of a
// protocol search from flooding the trace.
bool kernelTrace(const SeqLim* pSeqLim, uint32_t ulCombination) {
  if (pSeqLim == nullptr || pSeqLim->isContextPrepForBinarySearch()) return false;
  return mrfw::debugOn(pSeqLim->getSeqDebugMode().getMask(), ulCombination);
}

void traceLong(const SeqLim* pSeqLim, const char* pszFn, const char* pszLabel, long lValue) {
  if (kernelTrace(pSeqLim, kDebugValues)) SEQ_TRACE(2, "%s: %-40s = %8ld", pszFn, pszLabel, lValue);
}

void traceMoment(const SeqLim* pSeqLim, const char* pszFn, const char* pszLabel, double dValue) {
  if (kernelTrace(pSeqLim, kDebugValues)) SEQ_TRACE(2, "%s: %-40s = %15.6f", pszFn, pszLabel, dValue);
}

void traceEvent(const SeqLim* pSeqLim, const char* pszFn, const sGRAD_PULSE& rGrad) {
  if (kernelTrace(pSeqLim, kDebugValues)) printData(rGrad, pszFn, 0);
}

long rasterUp(double dValue) { return static_cast<long>(fitValueToIncrement(0.0, 3.6e9, dValue, 10.0) + 0.1); }
long rasterDown(double dValue) {
  return static_cast<long>(fitValueDownToIncrement(0.0, 3.6e9, dValue, 10.0) + 0.1);
}

bool isProt3D(const MrProt* pMrProt) { return pMrProt->kSpace().dimension() == SEQ::DIM_3; }


// Moments of the refocusing half of a refocusing slice gradient: from the pulse centre dCentre (in
// the gradient's own time) to lEnd, the first moment about lEnd, where the pair after it starts.
// The pair's entry is their negation, so that the zeroth and first moments vanish at the echo.
struct HalfMoments {
  double dM0;
  double dM1;
};
// The end of the gradient serves as both the upper limit and the reference time of the first
// moment. The result can therefore be handed to a pair that starts at that end without being moved
// to another time origin.
HalfMoments refocusingHalf(const sGRAD_PULSE& rGrad, double dCentre, long lEnd) {
  const double E = double(lEnd);
  return {rGrad.getMomentum(dCentre, E), rGrad.getFirstMomentum(dCentre, E, E)};
}

// The refocusing gradient from its ramp-up to the pulse centre: the flow solvers null the moments
// at the end of the gradient they are given, and before the pulse that end is its centre.
sGRAD_PULSE_TRAP upToCentre(const sGRAD_PULSE_TRAP& rGrad, double dCentre) {
  // Works on a copy, so the caller's gradient keeps its shape. Duration here covers ramp-up plus
  // plateau: a gradient with a 300 us ramp-up and its centre at 1800 us becomes a 300 us ramp
  // followed by a 1500 us plateau that stops without a ramp-down.
  sGRAD_PULSE_TRAP sPart(rGrad);
  sPart.setRampDownTime(0);
  sPart.setDuration(std::lround(dCentre));
  return sPart;
}

// First moment of a readout gradient up to its echo (the middle of its span) about its start.
// The pair before the readout plays time-reversed and ends where the readout starts: solved with
// this first moment about its own start, it nulls the first moment at the echo.
double readoutHalfFirstMoment(const sGRAD_PULSE& rGrad) {
  return rGrad.getFirstMomentum(0.0, double(rGrad.getTotalTime() / 2), 0.0);
}

// Solves entry 0 of the pair that nulls the readout's first half: the pair cancels that half's
// moment, and its first moment about its own start is the half's first moment about the readout
// start. Played time-reversed so that it ends where the readout starts, it leaves neither zeroth
// nor first moment at the echo; played forward after the readout, it nulls the second half the
// same way. False as calculate.
bool solveBeforeReadout(SeqBuildBlockM0M1& rPair, const sGRAD_PULSE& rReadout) {
  // Half the total moment is what has built up at the echo only when the echo sits in the middle
  // of the readout. calculateROFlowComp refuses other echo positions before it relies on this
  // solver. A readout moment of 8000 gives an entry of -4000.
  rPair.setM0(0, -0.5 * rReadout.getMomentumTOT());
  rPair.setM1(0, readoutHalfFirstMoment(rReadout), 0);
  return rPair.calculate(nullptr) && !mrfw::isFailure(rPair.getNLSStatus());
}

} // namespace

SeqBuildBlockHysteresisCompensateGradients::SeqBuildBlockHysteresisCompensateGradients(SBBList* pSBBList)
    : SeqBuildBlock(pSBBList), m_G1("HystComp G1"), m_G2("HystComp G2") {
  setIdent("HystComp");
}

SeqBuildBlockHysteresisCompensateGradients::~SeqBuildBlockHysteresisCompensateGradients() = default;

// Keeps the pointer, not a copy, so prep sees the amplitude the table has at that later moment.
// Callers therefore prepare the table for the wanted echo first and then call prep, and the table
// must outlive its use here. The overload chosen also decides the axis: a phase table puts the
// pair on the phase axis, a partition table on the slice axis.
void SeqBuildBlockHysteresisCompensateGradients::setPointerToInputGradient(sGRAD_PULSE_PE* pGrad) {
  m_pInputGradient = pGrad;
  m_G1.setAxis(SEQ::AXIS_PHASE);
  m_G2.setAxis(SEQ::AXIS_PHASE);
}

void SeqBuildBlockHysteresisCompensateGradients::setPointerToInputGradient(sGRAD_PULSE_3D* pGrad) {
  m_pInputGradient = pGrad;
  m_G1.setAxis(SEQ::AXIS_SLICE);
  m_G2.setAxis(SEQ::AXIS_SLICE);
}

// Callers compute this time by subtraction, so it can come out negative; it is then taken as 0.
// With a rise time above 0, prep turns 0 into ramps, plateau and amplitude of 0, which is a pair
// without effect rather than an error.
void SeqBuildBlockHysteresisCompensateGradients::setAvailableTime(long lTime) {
  m_lAvailableTime = std::max(0L, lTime);
  resetPrepared();
}

void SeqBuildBlockHysteresisCompensateGradients::setWantedTimeBetweenGradients(long lTime) {
  m_lWantedTimeBetweenGradients = std::max(0L, lTime);
  resetPrepared();
}

// Leaves the prepared state alone, unlike the two setters above: the offset enters in run and
// nothing that prep computes depends on it. runMovedHystComp uses this to shift the pair within
// another block.
void SeqBuildBlockHysteresisCompensateGradients::setStartTimeInEventBlock(long lTime) {
  m_lStartTimeInEventBlock = std::max(0L, lTime);
}

// Both lobes receive the same limits. prep reads rise time and maximum amplitude from m_G1 and
// applies the result to m_G2 as well, so limits set on one lobe alone would break that assumption.
void SeqBuildBlockHysteresisCompensateGradients::updateGradientPerformance(SEQ::Gradients eMode) {
  SeqBuildBlock::updateGradientPerformance(eMode);
  const double dRise = getMinRiseTime(eMode, 0);
  const double dMax = getMaxMagnitude(eMode, 0);
  m_G1.setMinRiseTime(dRise);
  m_G2.setMinRiseTime(dRise);
  m_G1.setMaxMagnitude(dMax);
  m_G2.setMaxMagnitude(dMax);
}

// Fits two lobes of opposite sign into the available time so that the integral of their squared
// amplitude matches that of the input gradient. It settles the ramps first, then the amplitude,
// then the plateau and last the gap, each from the time the earlier choices leave. If time runs
// short the pair comes out weaker and is still accepted; the shortfall appears only as a debug
// warning.
bool SeqBuildBlockHysteresisCompensateGradients::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  static const char* const ptModule = "HystComp::prep";
  if (m_pInputGradient == nullptr) {
    setNLSStatus(mrfw::kSeqError, ptModule, "missing pointer to input gradient. use setPointerToInputGradient.", 1);
    return false;
  }
  // Done before the steps that can fail, so that a pair whose preparation breaks off is refused by
  // run instead of being played with old values.
  resetPrepared();
  if (pMrProt != nullptr) {
    const SEQ::Gradients eMode = pMrProt->gradSpec().mode();
    if (didGradPerfChange(eMode)) updateGradientPerformance(eMode);
  }

  const double A = m_pInputGradient->getAmplitude();
  const double dAbsA = std::fabs(A);
  // The first lobe takes the sign of the input gradient and the second the opposite one; the
  // inversion switch swaps them. An amplitude of 0 yields -1 here, which has no effect because the
  // lobe amplitude is then 0 too.
  const double P = (A > 0.0 ? 1.0 : -1.0) * (m_bAmplitudeInverted ? -1.0 : 1.0);
  const double dRise = m_G1.getMinRiseTime();

  const long lRampWanted = toRaster(dRise * dAbsA, true);
  // The pair has four ramps, so one ramp may take at most a quarter of the time. With 460 us
  // available, a rise time of 8 and an amplitude of 15, the wanted ramp is 120 us, the allowed one
  // is 115 rounded down to 110, and 110 is taken.
  const long lRampAllowed = toRaster(double(m_lAvailableTime / 4), false);
  const long r = std::min(lRampAllowed, lRampWanted);

  // A rise time of 0 sets no slew bound on the amplitude.
  const double dSlewBound = dRise > 0.0 ? double(r) / dRise : std::numeric_limits<double>::infinity();
  // A shortened ramp lowers the amplitude so that the slew rate still holds. In the example above,
  // 110 / 8 allows 13.75 instead of the wanted 15.
  const double a = std::min({dAbsA, dSlewBound, m_G1.getMaxMagnitude()});

  const long lFlatAllowed = toRaster(double((m_lAvailableTime - 4 * r) / 2), false);
  const double M = m_pInputGradient->getMaxwellIntegral();
  // A lobe with ramps r, plateau f and amplitude a has a squared integral of a*a*(f + 2r/3), so
  // two lobes give 2*a*a*(f + 2r/3), solved here for f. With M = 40000, a = 10 and r = 90 that is
  // 200 - 60 = 140 us. The extra 0.5 keeps 139.6 from falling to 130 when rounded down. A negative
  // result is clipped to 0 by toRaster, and an amplitude of 0 skips the division.
  const long lFlatWanted = a > 0.0 ? toRaster(M / (2.0 * a * a) - (2.0 / 3.0) * double(r) + 0.5, false) : 0;
  const long f = std::min(lFlatWanted, lFlatAllowed);

  // Ramps take at most the whole time and plateaus at most what the ramps leave, so the remainder
  // should not be negative. The test that follows guards this arithmetic against later changes to
  // the steps above.
  const long g = std::min(m_lWantedTimeBetweenGradients, m_lAvailableTime - 4 * r - 2 * f);
  if (g < 0) {
    setNLSStatus(mrfw::kSeqError, ptModule, "unexpected error: lGotTimeBetweenGradients < 0.", 1);
    return false;
  }

  // The arguments are ramp-up, duration, ramp-down and amplitude, where duration means ramp-up
  // plus plateau. A lobe therefore lasts 2r + f in total.
  if (!m_G1.prepAmplitude(r, r + f, r, P * a)) {
    setNLSStatus(m_G1.getNLSStatus(), ptModule, "unexpected error: m_G1.prepAmplitude failed.", 1);
    return false;
  }
  if (!m_G2.prepAmplitude(r, r + f, r, -P * a)) {
    setNLSStatus(m_G2.getNLSStatus(), ptModule, "unexpected error: m_G2.prepAmplitude failed.", 1);
    return false;
  }

  // Centres the pair in the available time. With 1000 us available, lobes of 320 us each and a gap
  // of 100 us, 260 us are left over, so the first lobe starts at 130 and the second at 550.
  const long s = toRaster(double((m_lAvailableTime - 2 * m_G1.getTotalTime() - g) / 2), false);
  m_G1.setStartTime(s);
  m_G2.setStartTime(s + m_G1.getTotalTime() + g);

  if (pSeqLim != nullptr && mrfw::debugOn(pSeqLim->getSeqDebugMode().getMask(), kDebugHystComp)) {
    if (r != lRampWanted)
      SEQ_TRACE_INFO("%s: %s: WARNING could not realize ramp: wanted=%ld got=%ld.", ptModule, getIdent(),
                     lRampWanted, r);
    if (a != dAbsA)
      SEQ_TRACE_INFO("%s: %s: WARNING could not realize amplitude: wanted=%f got=%f.", ptModule, getIdent(),
                     dAbsA, a);
    if (f != lFlatWanted)
      SEQ_TRACE_INFO("%s: %s: WARNING could not realize flat-top: wanted=%ld got=%ld.", ptModule, getIdent(),
                     lFlatWanted, f);
  }

  // Ends with the second lobe and leaves out the idle time after it: 130 + 320 + 320 + 100 = 870
  // us in the example. runMovedHystComp depends on this, as it subtracts the duration from a
  // wanted end time.
  setDurationPerRequest(s + m_G1.getTotalTime() + m_G2.getTotalTime() + g);
  setNLSStatus(mrfw::kInternalSuccess);
  setPrepared();
  return true;
}

bool SeqBuildBlockHysteresisCompensateGradients::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) {
  // A pair asked for but not prepared would leave the table's hysteresis uncompensated.
  if (!isPrepared()) {
    setNLSStatus(kStatusNotPrepared, "HystComp::run", "can only run, if SBB is prepared", 1);
    return false;
  }
  m_G1.run(m_lStartTimeInEventBlock);
  m_G2.run(m_lStartTimeInEventBlock);
  return true;
}

// ---- SeqBuildBlockMARLOKernel -------------------------------------------------------------------

SeqBuildBlockMARLOKernel::SeqBuildBlockMARLOKernel(SBBList* pSBBList)
    : SeqBuildBlockSEBase(pSBBList, kMaxDifferentTEFills), m_HystCompPE(nullptr),
      m_HystComp3D(nullptr), m_RO_M0M1(nullptr), m_SSr_M0M1(nullptr), m_SS_M0M1(nullptr) {
  SEQ_TRACE(2, "SeqBuildBlockMARLOKernel::SeqBuildBlockMARLOKernel()\n");
  setIdent("SBBMARLOKernel");
  m_HystCompPE.setIdent("m_HystCompPE");
  m_HystComp3D.setIdent("m_HystComp3D");

  // Gives the kernel's own gradients their trace names and axes in one place. A new
  // flow-compensation or rewinder gradient needs an entry here, or it reaches the preparation
  // without the axis the others get.
  struct EventName {
    sGRAD_PULSE* pEvent;
    const char* pszIdent;
    SEQ::GradientAxis eAxis;
  };
  const EventName aEvents[] = {
      {&m_GPE2, "PE-Table rewind", SEQ::AXIS_PHASE},  {&m_G3D2, "3D-Table rewind", SEQ::AXIS_SLICE},
      {&m_GRf2, "RO flow comp 2", SEQ::AXIS_READOUT}, {&m_GRf1, "RO flow comp 1", SEQ::AXIS_READOUT},
      {&m_GSf1, "SS flow comp 1", SEQ::AXIS_SLICE},   {&m_GSf2, "SS flow comp 2", SEQ::AXIS_SLICE},
      {&m_GSf5, "SS flow comp 5", SEQ::AXIS_SLICE},   {&m_GSf3, "SS flow comp 3", SEQ::AXIS_SLICE},
      {&m_GSf4, "SS flow comp 4", SEQ::AXIS_SLICE},   {&m_GRm2, "RO maxwell 2", SEQ::AXIS_READOUT},
      {&m_GRm1, "RO maxwell 1", SEQ::AXIS_READOUT},
  };
  for (const EventName& e : aEvents) {
    e.pEvent->setIdent(e.pszIdent);
    e.pEvent->setAxis(e.eAxis);
  }
  m_RO_M0M1.setAxis(SEQ::AXIS_READOUT);
  m_SSr_M0M1.setAxis(SEQ::AXIS_SLICE);
  m_SS_M0M1.setAxis(SEQ::AXIS_SLICE);
}

// The members go in reverse declaration order, then the base.
SeqBuildBlockMARLOKernel::~SeqBuildBlockMARLOKernel() = default;

// In C++ the three-argument overload of the same name in this class hides the base's function.
// This forwarder keeps the echo-spacing form callable on the kernel itself.
int SeqBuildBlockMARLOKernel::setTEFillTimes(SeqLim* pSeqLim, long lWantedEchoSpacing) {
  return SeqBuildBlockSEBase::setTEFillTimes(pSeqLim, lWantedEchoSpacing);
}

double SeqBuildBlockMARLOKernel::getdGradientAreaPerTR_RO() { return m_dGradientAreaPerTR_RO; }

double SeqBuildBlockMARLOKernel::getdGradientAreaPerTR_SS() { return m_dGradientAreaPerTR_SS; }

// A length of at least 1 keeps the last reordering index, length - 1, from going below 0 in
// setADCLoopCounter and run_setMdh.
void SeqBuildBlockMARLOKernel::setEchoTrainLength(long lLength) {
  m_lEchoTrainLength = std::max(1L, lLength);
}

// Readout and slice compensation exclude each other: switching one on switches the other off, so
// the later call wins. Passing 0 leaves the other axis as it was.
void SeqBuildBlockMARLOKernel::setFlowCompRO(int bValue) {
  m_bFlowCompRO = bValue;
  if (bValue != 0) m_bFlowCompSS = 0;
  resetPrepared();
}

void SeqBuildBlockMARLOKernel::setFlowCompSS(int bValue) {
  m_bFlowCompSS = bValue;
  if (bValue != 0) m_bFlowCompRO = 0;
  resetPrepared();
}

void SeqBuildBlockMARLOKernel::setRewindTablesAfterLastEcho(int bValue) {
  m_bRewindTablesAfterLastEcho = bValue;
  resetPrepared();
}

// Clears the VET2D mode whatever value is passed. A caller who wants both must call setUseVET2D
// afterwards; in the reverse order the VET2D setting is lost.
void SeqBuildBlockMARLOKernel::setUseAvailableTimeForGradientTables(int bValue) {
  m_bUseAvailableTimeForGradientTables = bValue;
  m_bUseVET2D = 0;
  resetPrepared();
}

// The VET2D time gain is applied only where the tables stretch over the available time, so
// switching the mode on switches that option on too. Switching it off again does not take the
// option back.
void SeqBuildBlockMARLOKernel::setUseVET2D(int bValue) {
  m_bUseVET2D = bValue;
  if (bValue != 0 && m_bUseAvailableTimeForGradientTables == 0) {
    m_bUseAvailableTimeForGradientTables = 1;
    resetPrepared();
  }
}

// The flag is stored without complaint, but calculateTiming fails as long as it is set.
void SeqBuildBlockMARLOKernel::setSupport2DEllipticalFilter(int bValue) {
  m_bSupport2DEllipticalFilter = bValue;
  resetPrepared();
}

void SeqBuildBlockMARLOKernel::setMinAmplitudeForGradientTables(double dValue) {
  m_dMinAmplitudeForGradientTables = dValue;
  resetPrepared();
}

// A limit of -1 means that nothing lies in the region, since run_ReadOut compares absolute
// distances from the k-space centre with it and those are at least 0. Both limits must hold at
// once: (4, -1) selects no echo at all, while (4, 0) selects the nine central lines of the centre
// partition.
void SeqBuildBlockMARLOKernel::setLowGainRegion(long lLines, long lPartitions) {
  m_lLowGainRegionLines = std::max(-1L, lLines);
  m_lLowGainRegionPartitions = std::max(-1L, lPartitions);
}

void SeqBuildBlockMARLOKernel::resetLowGainRegion() { setLowGainRegion(-1, -1); }

// ---- echo-train timing --------------------------------------------------------------------------

int SeqBuildBlockMARLOKernel::timingFailed(const char* pszFunction, const char* pszMessage) {
  // Returns 0 so that an int step can leave with "return timingFailed(...)". Functions that return
  // bool compare the result with 0 for the same purpose.
  setNLSStatus(kKernelError, pszFunction, pszMessage, 1);
  return 0;
}

int SeqBuildBlockMARLOKernel::eventFailed(NLS_STATUS ulStatus, const char* pszFunction, const char* pszMessage) {
  // A failing step that left no failure code behind still fails with the kernel's own.
  setNLSStatus(mrfw::isFailure(ulStatus) ? ulStatus : kKernelError, pszFunction, pszMessage, 1);
  return 0;
}

// Gives the echo blocks more time. Single-slab 3D needs the typed overload because its excitation
// and echo blocks are lengthened separately: the kernel passes type 0 where the excitation side
// lacks time and type 1 where the echo side does.
void SeqBuildBlockMARLOKernel::grow(long lTime) {
  if (m_bSingleSlab3D)
    insertTimeSlot(lTime, 1);
  else
    insertTimeSlot(lTime);
}

// When tables are rewound after the last echo, the last block is tied to the echo spacing. The
// base has just changed that spacing, so the length is taken again after the call, not before it.
void SeqBuildBlockMARLOKernel::insertTimeSlot(long lTime) {
  SeqBuildBlockSEBase::insertTimeSlot(lTime);
  if (m_bRewindTablesAfterLastEcho != 0) m_lLastEchoRTEBTime = m_lEchoSpacing;
}

// Adds the extra time of the last block on top of the echo spacing, which the untyped overload
// does not. calculateTiming sets the same length once more near its end, so the final value does
// not depend on which overload grew the train last.
void SeqBuildBlockMARLOKernel::insertTimeSlot(long lTime, long lType) {
  SeqBuildBlockSEBase::insertTimeSlot(lTime, lType);
  if (m_bRewindTablesAfterLastEcho != 0) m_lLastEchoRTEBTime = m_lEchoSpacing + m_lLastEchoRTEBAddedTime;
}

// The base sizes the partition table for the encoding alone. In 3D the table may also have to
// carry the slice moment in m_dSSSpoilMomentFlowComp, so it is timed again here for the worst
// case. Adding magnitudes covers both ends of the partition range: 12 and -5 give 17, whatever the
// signs.
int SeqBuildBlockMARLOKernel::calculateTabTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::calculateTabTiming";
  if (!SeqBuildBlockSEBase::calculateTabTiming(pMrProt, pSeqLim, nullptr)) {
    if (mrfw::isFailure(getNLSStatus()))
      setNLSStatus(getNLSStatus(), kFn, "SeqBuildBlockSEBase::calculateTabTiming", 1);
    return 0;
  }
  if (!isProt3D(pMrProt)) return 1;
  if (!m_G3D1.prepSymmetricTOTShortestTime(std::fabs(m_G3D1.getMomentumTOT()) + std::fabs(m_dSSSpoilMomentFlowComp)))
    return eventFailed(m_G3D1.getNLSStatus(), kFn,
                       "m_G3D1.prepSymmetricTOTShortestTime(m_G3D1.getMomentumTOT()+m_dSSSpoilMomentFlowComp)");
  return 1;
}

// A fill is half the time by which an echo interval exceeds the echo spacing, because it is spent
// once on each side of a refocusing pulse. With an echo spacing of 10000, a first TE of 12000
// gives a fill of 1000, and a second echo at 26000 gives (14000 - 10000) / 2 = 2000. The first
// entry reads the protocol's TE; later entries need alTE and get 0 without it.
int SeqBuildBlockMARLOKernel::setTEFillTimes(MrProt* pMrProt, SeqLim*, long* alTE) {
  const long lContrasts = pMrProt->contrasts();
  for (long i = 0; i < lContrasts; ++i) {
    double dFill = 0.0;
    if (i == 0)
      dFill = (double(pMrProt->te()[0]) - double(m_lEchoSpacing)) * 0.5;
    else if (alTE != nullptr)
      dFill = (double(alTE[i]) - double(alTE[i - 1]) - double(m_lEchoSpacing)) * 0.5;
    setTEFill(i, rasterUp(dFill));
  }
  return 1;
}

// With readout compensation on, the lobes around the readout are solved for vanishing moments at
// the echo, and a spoiler would add its own moment to them. The 0 also makes calculateTiming skip
// its spoiler time.
double SeqBuildBlockMARLOKernel::getROSpoilMoment(MrProt* pMrProt, long lRampTime, double dAmplitude,
                                                  int bApplyFactor) {
  if (m_bFlowCompRO != 0) return 0.0;
  return SeqBuildBlockSEBase::getROSpoilMoment(pMrProt, lRampTime, dAmplitude, bApplyFactor);
}

// The slice counterpart of the rule above: no spoiling moment while slice flow compensation is on,
// since its lobes are solved for the refocusing gradient alone.
double SeqBuildBlockMARLOKernel::getSSSpoilMoment(MrProt* pMrProt, long lRampTime, double dAmplitude,
                                                  int bApplyFactor) {
  if (m_bFlowCompSS != 0) return 0.0;
  return SeqBuildBlockSEBase::getSSSpoilMoment(pMrProt, lRampTime, dAmplitude, bApplyFactor);
}

// Tells whether the slice compensating moment rides on the partition tables instead of having a
// gradient of its own. The two moment functions that follow and the table preparation rely on the
// same answer, so the condition is kept in one place.
bool SeqBuildBlockMARLOKernel::flowCompAlongTables(MrProt* pMrProt) const {
  return !m_bSingleSlab3D && isProt3D(pMrProt) && pMrProt->flowComp()[0] == 1;
}

// Besides returning a bound, this sets m_dSSSpoilMomentFlowComp when the tables take over the
// moment. It then returns 0, so that no time is reserved for a separate compensating gradient, and
// the tables pick the moment up from that field. Otherwise the bound adds magnitudes, which covers
// either sign.
double SeqBuildBlockMARLOKernel::getMaxAbsGSCompensatingMoment(MrProt* pMrProt, SeqLim* pSeqLim) {
  double q = 0.0;
  if (m_bFlowCompSS == 0) {
    q = SeqBuildBlockSEBase::getMaxAbsGSCompensatingMoment(pMrProt, pSeqLim);
  } else {
    const double f = m_pCalcLimits != nullptr ? m_pCalcLimits->getFactorForSliceThickness(pMrProt) : 1.0;
    const double R = m_pSBBExcite != nullptr ? m_pSBBExcite->getGSData().getdRequiredRefocusingMoment() : 0.0;
    q = std::fabs(f * R + (m_bSingleSlab3D ? getSlice180RfRFSpoilMoment() : 0.0));
  }
  if (flowCompAlongTables(pMrProt)) {
    m_dSSSpoilMomentFlowComp = -q;
    return 0.0;
  }
  return std::fabs(m_dSSSpoilMomentFlowComp) + q;
}

// Follows the same hand-over with the signed moment. If the base asks for -8 and the tables carry
// it, the field becomes 8 and the separate gradient gets 0; if not, the result is -8 plus whatever
// the field holds. The moment must end up in one of the two places, not in both.
double SeqBuildBlockMARLOKernel::getGSCompensatingMoment(MrProt* pMrProt, SeqLim* pSeqLim) {
  const double g = SeqBuildBlockSEBase::getGSCompensatingMoment(pMrProt, pSeqLim);
  if (flowCompAlongTables(pMrProt)) {
    m_dSSSpoilMomentFlowComp = -g;
    return 0.0;
  }
  return g + m_dSSSpoilMomentFlowComp;
}

// Counts the blocks after the excitation, not just the echoes that are read. Outside single-slab
// 3D, DEFT needs an odd total: 8 echoes give 9, the ninth being the flip-back block, and 7 echoes
// also give 9, with one extra unread echo before it. run switches the readout off for that extra
// echo.
long SeqBuildBlockMARLOKernel::getNumberOfAppliedRefocusingRFPulses() {
  const long n = m_lEchoTrainLength + m_lNumberOfDiscardedEchoes;
  if (m_bSingleSlab3D) return n + (m_bDEFT ? m_lNumberOfDeftEchoes : 0);
  if (m_bDEFT) return n % 2 == 0 ? n + 1 : n + 2;
  return n;
}

// Maps the position in the train to an index into the reordering table, and keeps the index valid
// even where nothing is read. With 2 discarded echoes and a train length of 8, echo 1 gives index
// 0 with the readout off, echo 5 gives index 3 with it on, and echo 10 gives index 7 with it off.
void SeqBuildBlockMARLOKernel::setADCLoopCounter() {
  const long D = m_lNumberOfDiscardedEchoes;
  const long E = m_lEchoTrainLength;
  if (D > 0 || m_bSingleSlab3D) {
    if (m_lEcho < D) {
      m_lADCLoopCounter = 0;
      m_bADCOn = false;
    } else if (m_lEcho > E + D - 1) {
      m_lADCLoopCounter = E - 1;
      m_bADCOn = false;
    } else {
      m_lADCLoopCounter = m_lEcho - D;
      m_bADCOn = true;
    }
    return;
  }
  SeqBuildBlockSEBase::setADCLoopCounter();
}

// Spreads the limits over the kernel's own gradients: index 7 serves the slice compensation lobes
// and pairs, index 8 the readout ones. The pairs receive the limits of three gradient modes as
// well as the current mode. A new lobe has to join one of the lists, or it keeps its old limits
// after a change of mode.
void SeqBuildBlockMARLOKernel::updateGradientPerformance(SEQ::Gradients eMode) {
  static constexpr SEQ::Gradients aeModes[3] = {SEQ::GRAD_FAST, SEQ::GRAD_NORMAL, SEQ::GRAD_WHISPER};
  double adRise7[3], adMax7[3], adRise8[3], adMax8[3];
  for (int i = 0; i < 3; ++i) {
    adRise7[i] = getMinRiseTime(aeModes[i], 7);
    adMax7[i] = getMaxMagnitude(aeModes[i], 7);
    adRise8[i] = getMinRiseTime(aeModes[i], 8);
    adMax8[i] = getMaxMagnitude(aeModes[i], 8);
  }
  SeqBuildBlockSEBase::updateGradientPerformance(eMode);
  for (sGRAD_PULSE_TRAP* p : {&m_GSf1, &m_GSf2, &m_GSf3, &m_GSf4, &m_GSf5}) {
    p->setMinRiseTime(getMinRiseTime(eMode, 7));
    p->setMaxMagnitude(getMaxMagnitude(eMode, 7));
  }
  for (sGRAD_PULSE_TRAP* p : {&m_GRf1, &m_GRf2, &m_GRm1, &m_GRm2}) {
    p->setMinRiseTime(getMinRiseTime(eMode, 8));
    p->setMaxMagnitude(getMaxMagnitude(eMode, 8));
  }
  const auto pair = [&](SeqBuildBlockM0M1& rPair, long lIndex, const double* adRise, const double* adMax) {
    rPair.setMinRiseTimeGSWD(getMinRiseTime(SEQ::GRAD_FAST_GSWD_RISETIME, lIndex), 0);
    rPair.setMaxMagnitudeGSWD(getMaxMagnitude(SEQ::GRAD_FAST_GSWD_RISETIME, lIndex), 0);
    rPair.setMinRiseTimes(adRise, 0);
    rPair.setMaxMagnitudes(adMax, 0);
    rPair.updateGradientPerformance(eMode);
  };
  pair(m_SS_M0M1, 7, adRise7, adMax7);
  pair(m_SSr_M0M1, 7, adRise7, adMax7);
  pair(m_RO_M0M1, 8, adRise8, adMax8);
  // The rewinders copy the limits of their forward tables. This has to follow the base's update
  // above, or they would keep those of the previous mode.
  m_GPE2.setMinRiseTime(m_GPE1.getMinRiseTime());
  m_G3D2.setMinRiseTime(m_G3D1.getMinRiseTime());
  m_GPE2.setMaxMagnitude(m_GPE1.getMaxMagnitude());
  m_G3D2.setMaxMagnitude(m_G3D1.getMaxMagnitude());
  if (!m_bSingleSlab3D) {
    m_GROl.setMaxMagnitude(getMaxMagnitude(eMode, 1));
    m_GROl.setMinRiseTime(getMinRiseTime(eMode, 1));
  }
  // Comes last so that the cap of 22 replaces the values assigned just before. Moved further up,
  // the general assignments would overwrite it.
  if (SysProperties::isPemdor()) {
    m_GSDf.setMaxMagnitude(22.0);
    if (m_bSingleSlab3D) m_GROl.setMaxMagnitude(22.0);
  }
}

// Finds out how long the readout compensation takes and lengthens the blocks where it does not
// fit. The fast variant nulls the zeroth moment with one lobe; the full variant also nulls the
// first moment with a pair of lobes. prepFlowCompRO solves the same lobes again from the final
// timing, so a change to the method here has to be made there too.
int SeqBuildBlockMARLOKernel::calculateROFlowComp(MrProt*, SeqLim* pSeqLim) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::calculateTiming";
  // Both variants cancel half of the readout moment, which is the moment at the echo only if the
  // echo sits in the middle of the readout.
  if (std::fabs(m_dRelativeEchoColumnPosition - 0.5) > 0.00001)
    return timingFailed(kFn, "no RO flow comp when m_dRelativeEchoColumnPosition != 0.5");
  m_RO_M0M1.reset();
  long lNeeded = 0;
  if (m_bFlowCompROFast != 0) {
    m_GRf1.prepAmplitude(0, 0, 0, 0.0);
    if (!m_GRf2.prepSymmetricTOTShortestTime(-0.5 * m_GRO.getMomentumTOT()))
      return eventFailed(m_GRf2.getNLSStatus(), kFn, "m_GRf2.prepSymmetricTOTShortestTime() failed");
    lNeeded = m_GRf2.getTotalTime() + m_GRf1.getTotalTime();
  } else {
    // The single lobes are set to zero so that their durations and moments do not leak in from an
    // earlier protocol that used the fast variant.
    m_GRf1.prepAmplitude(0, 0, 0, 0.0);
    m_GRf2.prepAmplitude(0, 0, 0, 0.0);
    if (!solveBeforeReadout(m_RO_M0M1, m_GRO))
      return eventFailed(m_RO_M0M1.getNLSStatus(), kFn, "m_RO_M0M1.calculate() failed");
    if (!m_RO_M0M1.prepGradients(0))
      return eventFailed(m_RO_M0M1.getNLSStatus(), kFn, "m_RO_M0M1.prepGradients() failed");
    lNeeded = m_RO_M0M1.getTotalTime();
  }
  traceEvent(pSeqLim, kFn, m_GRf1);
  traceEvent(pSeqLim, kFn, m_GRf2);
  // The lobes have to fit between the refocusing pulse and the start of the readout gradient. In
  // single-slab 3D part of that time is already taken by the delay around the refocusing pulse.
  const long lAvailable = m_lMinTimeRFRfToGRO - (m_bSingleSlab3D ? m_lTimeDelayRefocusRF : 0);
  if (lNeeded > lAvailable) {
    traceLong(pSeqLim, kFn, "lDelta (RO flow comp)", lNeeded - lAvailable);
    grow(lNeeded - lAvailable);
  }
  // Keeps at least 2000 us of excitation block beside the first refocusing delay: a block of 3000
  // with a delay of 1500 leaves 1500, so 500 are added.
  if (m_bSingleSlab3D && m_bIsFirstRefocLonger && m_lExciteRTEBTime - m_lTimeDelayFirstRefocusRF < 2000)
    insertTimeSlot(m_lTimeDelayFirstRefocusRF - m_lExciteRTEBTime + 2000, 0);
  // The preparation puts the Maxwell-correction lobes into the excitation block, each prepared in a
  // quarter of it at the readout limits: the block must hold two ramps of the largest amplitude
  // there, or the preparation would refuse what this timing accepted.
  const long lMaxwellRamp = rasterUp(m_GRm1.getMaxMagnitude() * m_GRm1.getMinRiseTime());
  const long lExcite = m_lExciteRTEBTime - (m_bSingleSlab3D ? m_lTimeDelayFirstRefocusRF : 0);
  // Four lobes with two ramps each make eight ramps. With a maximum amplitude of 24 and a rise
  // time of 10 the ramp is 240 us, so the block needs 1920 us.
  if (lMaxwellRamp > 0 && lExcite < 8 * lMaxwellRamp) {
    traceLong(pSeqLim, kFn, "lDelta (RO maxwell)", 8 * lMaxwellRamp - lExcite);
    insertTimeSlot(8 * lMaxwellRamp - lExcite);
  }
  return 1;
}

// Fills one entry per partition in both slice pairs. The leading pair adds the encoding to the
// moment that cancels the refocusing half, and the trailing pair takes it away again. With a step
// of 2, centre 16 and a half moment of 10, partition 18 has E = 4, so the two pairs get -6 and
// -14; together that is -20, free of any encoding.
void SeqBuildBlockMARLOKernel::setPartitionPairEntries(MrProt* pMrProt, double dM0Half, double dM1Half,
                                                       double dPairToEcho) {
  // An encoding E leaves E * (start - echo) about the echo; the pair's first moment about its start
  // takes that back, so the echo of every partition (not only the centre one) has none and the
  // first moment no longer builds up along a train that steps through the partitions.
  const double dDelta = fGSLGet3DDeltaMoment(pMrProt);
  // The entries are stored under the absolute partition number, while the encoding counts from the
  // centre. prepGradientTables looks them up by the same absolute number. Without reordering the
  // centre is taken as 0.
  const long c = m_pReorderInfo != nullptr ? m_pReorderInfo->getKSCenterPar() : 0;
  for (long p = 0; p < pMrProt->kSpace().partitions(); ++p) {
    const double E = double(p - c) * dDelta;
    m_SS_M0M1.setM0(p, E - dM0Half);
    m_SS_M0M1.setM1(p, E * dPairToEcho - dM1Half, 0);
    m_SSr_M0M1.setM0(p, -dM0Half - E);
    m_SSr_M0M1.setM1(p, -E * dPairToEcho - dM1Half, 0);
  }
}

// Times the slice compensation in two parts. The first covers the lobes on both sides of the
// refocusing pulses and grows the echo blocks; the second covers the lobes between excitation and
// first refocusing pulse and grows the excitation block. The second part works with the echo
// timing that the first has already settled, so the order matters.
int SeqBuildBlockMARLOKernel::calculateSSFlowComp(MrProt* pMrProt, SeqLim* pSeqLim, const MeasNucleus& rNucleus) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::calculateTiming";
  // The moments are split at the pulse centre and the same half is used on both sides of it, which
  // needs a pulse whose centre is its midpoint.
  if (m_pRFRf == nullptr || std::fabs(m_pRFRf->getAsymmetry() - 0.5) > 0.00001)
    return timingFailed(kFn, "no SS flow comp when refocusing RF-asymmeyry != 0.5");
  if (m_pSBBExcite == nullptr) return timingFailed(kFn, "no excitation for SS flow comp");
  m_SS_M0M1.reset();
  m_SSr_M0M1.reset();
  const double f = m_pCalcLimits != nullptr ? m_pCalcLimits->getFactorForSliceThickness(pMrProt) : 1.0;
  const long lGSRfTotal = m_lGSRfRampUpTime + m_lGSRfFlatTopTime + m_lGSRfRampDownTime;
  const bool bVerse = m_verse.isVerse();
  // The refocusing half, from the pulse centre (on the plateau after the ramp-up) to the end of the
  // gradient; a VERSE gradient's half has the moments the spin-echo timing took from its waveform.
  const double dCentre = double(m_GSRf.getRampUpTime() + m_lShiftRFRf) +
                         double(m_pRFRf->getDuration()) * m_pRFRf->getAsymmetry();
  // One source for the half moments, so that the branches below need not tell a VERSE waveform
  // from a plain trapezoid. For VERSE the argument has no influence, since the stored moments
  // already belong to the full half.
  const auto half = [&](long lEnd) {
    return bVerse ? HalfMoments{m_dGSRfVERSEMomentM0, m_dGSRfVERSEMomentM1} : refocusingHalf(m_GSRf, dCentre, lEnd);
  };
  const double dM0Half = -half(lGSRfTotal).dM0;
  // The VERSE lobes' result ends the timing when it is a failure code.
  const auto verseLobes = [&](double dVenc, sGRAD_PULSE_TRAP& rLobe1, sGRAD_PULSE_TRAP& rLobe2, const char* pszText) {
    const NLS_STATUS ulStatus = m_verse.fSUCalcShortestFlowComp_VERSE_interface(rNucleus, dVenc, &m_GSRf, 0.5, f, &rLobe1,
                                                                                &rLobe2, m_lGSRfRampDownTime);
    if (!mrfw::isFailure(ulStatus)) return true;
    setNLSStatus(ulStatus, kFn, pszText, 1);
    return false;
  };
  long N = 0;
  // The fast variant corrects the zeroth moment only. In 3D its lobe and the partition table lie
  // on the same axis and play one after the other, so their times add up instead of the longer one
  // deciding.
  if (m_bFlowCompSSFast != 0) {
    m_GSf1.prepAmplitude(0, 0, 0, 0.0);
    if (!m_GSf2.prepSymmetricTOTShortestTime(dM0Half))
      return eventFailed(m_GSf2.getNLSStatus(), kFn, "m_GSf2.prepSymmetricTOTShortestTime() failed");
    N = m_GSf1.getTotalTime() + m_GSf2.getTotalTime();
    // The partition tables share the slice axis with the lobe and follow it.
    if (isProt3D(pMrProt)) N += m_G3D1.getTotalTime() + verseRampDownExtra();
  } else if (isProt3D(pMrProt)) {
    const HalfMoments h = half(m_GSRf.getTotalTime());
    // The echo lies half an echo spacing after the pulse centre; the time the pairs need beyond
    // their room grows the echo spacing, and so the pairs' distance to the echo, until it settles.
    const long lRoom = m_GRO.getRampUpTime() + m_lMinTimeRFRfToGRO - m_lGSRfRampDownTime;
    long lGrown = 0;
    // A longer pair pushes the echo further away, which changes the first moment the pair must
    // deliver and may lengthen it again. The loop repeats with the distance grown by the last
    // shortage until that shortage no longer rises. Single-slab 3D works with distance 0 and
    // leaves after one pass; otherwise the tenth pass without agreement is a failure.
    for (int k = 0;; ++k) {
      const double dToEcho =
          m_bSingleSlab3D ? 0.0
                          : 0.5 * double(m_lEchoSpacing) - (double(m_GSRf.getTotalTime()) - dCentre) + double(lGrown);
      setPartitionPairEntries(pMrProt, h.dM0, h.dM1, dToEcho);
      if (!m_SS_M0M1.calculate(pMrProt) || mrfw::isFailure(m_SS_M0M1.getNLSStatus()))
        return eventFailed(m_SS_M0M1.getNLSStatus(), kFn, "m_SS_M0M1.calculate() failed");
      if (!m_SSr_M0M1.calculate(pMrProt) || mrfw::isFailure(m_SSr_M0M1.getNLSStatus()))
        return eventFailed(m_SSr_M0M1.getNLSStatus(), kFn, "m_SSr_M0M1.calculate() failed");
      N = std::max(m_SS_M0M1.getMaxDuration(), m_SSr_M0M1.getMaxDuration());
      // Rounds the shortage up to whole raster steps: 123 us beyond the room become 130 on a 10 us
      // raster. Enough room counts as a shortage of 0.
      const long lNeeded = mrfw::kGradRaster_us * ((std::max(0L, N - lRoom) + mrfw::kGradRaster_us - 1) / mrfw::kGradRaster_us);
      if (m_bSingleSlab3D || lNeeded <= lGrown) break;
      if (k == 9) return timingFailed(kFn, "Iteration limit exceeded");
      lGrown = lNeeded;
    }
  } else {
    // In 2D there is no encoding to add, so both pairs get the same single entry: minus the zeroth
    // and first moment of the refocusing half. With VERSE the two single lobes are solved as well,
    // and it is their length that decides the time, because run_RFRf and run_GSPost play them
    // instead of the pairs.
    const double dM1 = -half(lGSRfTotal).dM1;
    if (bVerse && !verseLobes(0.0, m_GSf1, m_GSf2, "fSUCalcShortestFlowComp_VERSE_interface for SS"))
      return 0;
    for (SeqBuildBlockM0M1* pPair : {&m_SS_M0M1, &m_SSr_M0M1}) {
      const bool bSS = pPair == &m_SS_M0M1;
      pPair->setM0(0, dM0Half);
      pPair->setM1(0, dM1, 0);
      if (!pPair->calculate(pMrProt) || mrfw::isFailure(pPair->getNLSStatus()))
        return eventFailed(pPair->getNLSStatus(), kFn,
                           bSS ? "m_SS_M0M1.calculate() failed" : "m_SSr_M0M1.calculate() failed");
      if (!pPair->prepGradients(0))
        return eventFailed(pPair->getNLSStatus(), kFn,
                           bSS ? "m_SS_M0M1.prepGradients() failed" : "m_SSr_M0M1.prepGradients() failed");
    }
    N = bVerse ? m_GSf2.getTotalTime() + m_GSf1.getTotalTime()
               : std::max(m_SS_M0M1.getTotalTime(), m_SSr_M0M1.getTotalTime());
  }
  traceEvent(pSeqLim, kFn, m_GSf1);
  traceEvent(pSeqLim, kFn, m_GSf2);
  // The slice lobes may also use the readout's ramp-up time, since they lie on another axis, but
  // not the ramp-down of the refocusing gradient on their own axis.
  const long lAvailable = m_GRO.getRampUpTime() + m_lMinTimeRFRfToGRO - m_lGSRfRampDownTime -
                          (m_bSingleSlab3D ? m_lTimeDelayRefocusRF + verseRampDownExtra() : 0);
  if (N > lAvailable) {
    traceLong(pSeqLim, kFn, "lDelta (SS flow comp)", N - lAvailable);
    grow(N - lAvailable);
  }

  // The excitation's own rephasing cannot null the first moment in this stand-in's quick form
  // unless it says so; compensate before the first refocusing pulse otherwise.
  const bool bQuick = m_pSBBExcite->quickSEFlowCompPossible(pSeqLim, m_lGSRfRampUpTime, m_lGSRfFlatTopTime / 2,
                                                            m_GSRf.getAmplitude(), m_GSRf.getAxis(), 0.001);
  const double R = m_pSBBExcite->getGSData().getdRequiredRefocusingMoment();
  const double R1 = m_pSBBExcite->getGSData().getdRefocusingFirstMoment();
  const long lExciteOutside = m_pSBBExcite->getRampTimeOutsideSBB();
  const double te = double(lExciteOutside + m_pSBBExcite->getTEContribution());
  // Explicit lobes are built when the excitation cannot compensate itself, and also for a turbo
  // factor of 1. m_GSf5 brings the zeroth moment of the excitation to the wanted value, then
  // m_GSf3 and m_GSf4 take care of the first moment up to the refocusing centre.
  if (!bQuick || pMrProt->fastImaging().turboFactor() == 1) {
    const double S = m_bSingleSlab3D ? getSlice180RfRFSpoilMoment() : 0.0;
    if (!m_GSf5.prepSymmetricTOTShortestTime(f * R + S + m_dSSSpoilMomentFlowComp))
      return timingFailed(kFn, "m_GSf5.prepSymmetricTOTShortestTime");
    traceEvent(pSeqLim, kFn, m_GSf5);
    if (!m_bSingleSlab3D) {
      // The excitation's tail and m_GSf5 (which starts where the tail ends) have no moment together;
      // the lobes and the refocusing gradient up to the pulse centre cancel their first moment.
      const double dM1Comp = f * (R1 + m_GSf5.getFirstMomentum(0.0));
      traceMoment(pSeqLim, kFn, "dM1Comp", dM1Comp);
      sGRAD_PULSE_TRAP sToCentre = upToCentre(m_GSRf, dCentre);
      const NLS_STATUS ulStatus = fSUCalcShortestFlowComp(rNucleus, fSUM1ToVenc(rNucleus, -dM1Comp), &sToCentre, 0.5,
                                                          f, &m_GSf3, &m_GSf4);
      setNLSStatus(ulStatus, kFn, "fSUCalcShortestFlowComp for SS pre 180", 1);
      if (mrfw::isFailure(ulStatus)) return 0;
      traceEvent(pSeqLim, kFn, m_GSf3);
      traceEvent(pSeqLim, kFn, m_GSf4);
      if (bVerse && !verseLobes(fSUM1ToVenc(rNucleus, -dM1Comp), m_GSf3, m_GSf4,
                                "fSUCalcShortestFlowComp_VERSE_interface for SS pre 180"))
        return 0;
      const long lNeeded = m_GSf3.getTotalTime() + m_GSf4.getTotalTime();
      // What remains of the excitation block after the tail of the excitation gradient, the
      // rephaser m_GSf5 and the ramp-up into the first refocusing plateau.
      const long lAvail = m_lExciteRTEBTime - m_lGSRfRampUpTime - lExciteOutside - m_GSf5.getTotalTime();
      if (lNeeded > lAvail) {
        traceLong(pSeqLim, kFn, "lDelta (SS flow comp pre)", lNeeded - lAvail);
        insertTimeSlot(lNeeded - lAvail);
      }
    } else {
      long X = 0;
      // Added time X moves the echo, which changes the moment of m_GSs0 about it and so the lobes
      // themselves. X therefore builds up over up to ten passes, and the block is lengthened once,
      // after the loop. The shortage is measured against the block as it was, so the X already
      // granted is subtracted from it.
      for (long k = 0;; ++k) {
        if (k > 9) return timingFailed(kFn, "Iteration limit exceeded: SS flow comp calculation.");
        const double dFirstRefoc = m_apRFRf != nullptr && m_apRFRf[0] != nullptr ? m_apRFRf[0]->getDuration() : 0.0;
        double dM1Comp = f * (R1 - m_GSf5.getFirstMomentum(te)) +
                         m_GSs0.getFirstMomentum(double(X) + dFirstRefoc / 2.0 + double(m_lFirstEchoSpacing) / 2.0);
        // The moment handed on is made zero or negative, so the value given to the velocity
        // conversion below is zero or positive.
        if (dM1Comp > 0.0) dM1Comp = -dM1Comp;
        traceMoment(pSeqLim, kFn, "dM1Comp", dM1Comp);
        const NLS_STATUS ulStatus = fSUCalcShortestFlowComp(rNucleus, fSUM1ToVenc(rNucleus, -dM1Comp), &m_GSRf, 0.5,
                                                            f, &m_GSf3, &m_GSf4);
        setNLSStatus(ulStatus, kFn, "fSUCalcShortestFlowComp for SS pre 180", 1);
        if (mrfw::isFailure(ulStatus)) return 0;
        traceEvent(pSeqLim, kFn, m_GSf3);
        traceEvent(pSeqLim, kFn, m_GSf4);
        const long lLack = m_GSf3.getTotalTime() + m_GSf4.getTotalTime() -
                           (m_lExciteRTEBTime - m_lTimeDelayFirstRefocusRF - m_lGSRfRampUpTime - lExciteOutside -
                            m_GSf5.getTotalTime());
        long lStep = std::max(0L, std::max(lLack, 0L) - X);
        // Turns a step on the 10 us raster into a multiple of 20, which can be halved and stays on
        // the raster: a lack of 130 becomes 140. If the next pass lacks 150, the rest of 10
        // becomes 20 and X ends at 160.
        if (lStep % 20 != 0) lStep += 10;
        X += lStep;
        if (lStep <= 0) break;
      }
      if (X > 0) {
        traceLong(pSeqLim, kFn, "lDelta (SS flow comp pre)", X);
        insertTimeSlot(X, 0);
      }
      // The preparation solves the lobes with its own rephaser, plateau and target (no thickness
      // factor): reserve what those lobes need as well, so that it builds what this timing accepts.
      if (!bVerse) {
        for (long k = 0;; ++k) {
          // Copies are used so that this trial leaves the lobes of the timing untouched.
          // singleSlabExcitationLobes is the routine prepFlowCompSS also calls, which keeps the
          // reserved time in step with what is built later.
          sGRAD_PULSE_TRAP sF5(m_GSf5), sG(m_GSRf), sToCentre(m_GSRf), sF3(m_GSf3), sF4(m_GSf4);
          double dM1Prep = 0.0;
          long lTime = 0;
          // The preparation's m_GSr1 ramps up in the refocusing gradient's ramp time.
          if (!singleSlabExcitationLobes(m_lGSRfRampUpTime, sF5, sG, sToCentre, dM1Prep, lTime))
            return eventFailed(sF5.getNLSStatus(), kFn, "m_GSf5.prepSymmetricTOTShortestTime");
          const NLS_STATUS ulStatus =
              fSUCalcShortestFlowComp(rNucleus, fSUM1ToVenc(rNucleus, -dM1Prep), &sToCentre, 0.5, 1.0, &sF3, &sF4);
          setNLSStatus(ulStatus, kFn, "fSUCalcShortestFlowComp for SS pre 180", 1);
          if (mrfw::isFailure(ulStatus)) return 0;
          long lLack = sF3.getTotalTime() + sF4.getTotalTime() - lTime;
                  if (lLack <= 0) break;
          if (k > 9) return timingFailed(kFn, "Iteration limit exceeded: SS flow comp calculation.");
          if (lLack % 20 != 0) lLack += 10;
          traceLong(pSeqLim, kFn, "lDelta (SS flow comp pre, preparation)", lLack);
          // Here the block grows inside the loop, unlike above, because the helper reads the
          // current m_lExciteRTEBTime on the next pass. If the lobes still do not fit after ten
          // extensions, the timing fails.
          insertTimeSlot(lLack, 0);
        }
      }
    }
  } else if (!m_bSingleSlab3D) {
    if (kernelTrace(pSeqLim, kDebugInfo))
      SEQ_TRACE(2, "%s: %s", kFn, "m_pSBBExcite->quickSEFlowCompPossible returned TRUE");
    // When the excitation can compensate itself, one lobe with twice its refocusing moment is
    // enough, and m_GSf3 and m_GSf4 are not needed. The lobe may use the whole excitation block
    // apart from the two ramps at its ends.
    if (!m_GSf5.prepSymmetricTOTShortestTime(2.0 * f * R + m_dSSSpoilMomentFlowComp))
      return timingFailed(kFn, "m_GSf5.prepSymmetricTOTShortestTime");
    const long lAvail = m_lExciteRTEBTime - m_lGSRfRampUpTime - lExciteOutside;
    if (m_GSf5.getTotalTime() > lAvail) {
      traceLong(pSeqLim, kFn, "lDelta (SS flow comp pre)", m_GSf5.getTotalTime() - lAvail);
      insertTimeSlot(m_GSf5.getTotalTime() - lAvail);
    }
  }
  return 1;
}

// Finds the shortest block lengths that hold all parts. The base timings come first; then the
// tables, the readout compensation, the slice compensation and the DEFT parts each compare their
// need with the time granted so far and add the difference. Time is added and not taken away in
// these steps, so an earlier requirement stays met when a later one extends the train.
int SeqBuildBlockMARLOKernel::calculateTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::calculateTiming";
  if (kernelTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  if (pMrProt == nullptr) return timingFailed(kFn, "no protocol");
  // Any rewinding of the tables after the last echo clashes with the restore pulse.
  if (m_bDEFT && m_bRewindTablesAfterLastEcho != 0)
    return timingFailed(kFn, "Rewind tables after last echo is NOT supported with DEFT pulse!");
  const MeasNucleus nucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus());
  const auto eMode = static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode());
  // The limits have to be current before the first gradient is timed, since ramps and shortest
  // lobes follow from them.
  if (didGradPerfChange(eMode)) updateGradientPerformance(eMode);
  if (m_bSingleSlab3D) m_lLastEchoRTEBAddedTime = 2000;

  if (!calculateSETiming(pMrProt, pSeqLim, pSeqExpo)) return 0;
  if (!calculateROTiming(pMrProt, pSeqLim, pSeqExpo)) return 0;
  if (!calculateTabTiming(pMrProt, pSeqLim, pSeqExpo)) return 0;
  if (m_bSupport2DEllipticalFilter != 0)
    return timingFailed(kFn, "2d elliptical filter not yet supported, can't proceed");

  long lSpoilTime = 0;
  if (m_bSingleSlab3D) {
    // Works out the readout spoiler on a copy, because here only its length is of interest and
    // m_GRs1 must keep its prepared shape. Moments below 0.0001 count as no spoiler.
    sGRAD_PULSE_TRAP sGRs1_Tmp(m_GRs1);
    const double dMomentSP = getROSpoilMoment(pMrProt, m_GRO.getRampUpTime(), m_GRO.getAmplitude(), 0);
    if (std::fabs(dMomentSP) >= 0.0001) {
      sGRs1_Tmp.setAmplitude(0.0);
      const long lRamp = rasterDown(m_GRO.getRampUpTime() / 2.0);
      sGRs1_Tmp.setRampTimes(lRamp);
      sGRs1_Tmp.setDuration(m_GRO.getRampUpTime() - m_GRs1.getRampDownTime());
      // The readout's own ramp already delivers a triangle of half amplitude times ramp time: 10
      // over 200 us gives 1000. The spoiler has to supply the rest of the wanted moment only.
      if (!sGRs1_Tmp.prepSymmetricTOTShortestTime(dMomentSP - m_GRO.getAmplitude() * m_GRO.getRampUpTime() * 0.5))
        return eventFailed(sGRs1_Tmp.getNLSStatus(), kFn,
                           "sGRs1_Tmp.prepSymmetricTOTShortestTime(dMomentSP) failed, can't proceed.");
      lSpoilTime = std::max(m_GRO.getRampUpTime(), sGRs1_Tmp.getRampDownTime()) + sGRs1_Tmp.getDuration();
    }
  }

  const long lTimeNeededPE2D = m_GPE1.getTotalTime();
  // The partition table shares the slice axis with the refocusing gradient and has to wait for its
  // ramp-down, so that ramp counts towards its need. The phase table lies on another axis and does
  // not wait for it.
  long lTimeNeededPE3D = m_G3D1.getTotalTime() + m_GSRf.getRampDownTime() + verseRampDownExtra();
  if (m_bSingleSlab3D && pMrProt->txSpec().ReduceB1FieldSens()) lTimeNeededPE3D += m_GSs1.getTotalTime();
  long lTimeNeededPE = std::max(lTimeNeededPE2D, lTimeNeededPE3D);
  long lTimeGotForPE = m_GRO.getRampUpTime() + m_lMinTimeRFRfToGRO;
  if (m_bSingleSlab3D) {
    lTimeNeededPE = std::max(lTimeNeededPE, lSpoilTime);
    lTimeGotForPE -= m_lTimeDelayRefocusRF;
  }
  traceLong(pSeqLim, kFn, "lTimeNeededPE2D", lTimeNeededPE2D);
  traceLong(pSeqLim, kFn, "lTimeNeededPE3D", lTimeNeededPE3D);
  traceLong(pSeqLim, kFn, "lTimeNeededPE", lTimeNeededPE);
  traceLong(pSeqLim, kFn, "lTimeGotForPE", lTimeGotForPE);
  // The longer need decides, as the tables play side by side. With 1500 needed in phase, 1800 in
  // slice and 1600 granted, the blocks grow by 200 us.
  if (lTimeGotForPE < lTimeNeededPE) {
    traceLong(pSeqLim, kFn, "lDelta (phase encoding)", lTimeNeededPE - lTimeGotForPE);
    grow(lTimeNeededPE - lTimeGotForPE);
  }

  // Comes after the tables because both functions measure their lobes against the time between
  // refocusing pulse and readout, which may just have grown. Run earlier, they could add time that
  // the tables bring along anyway.
  if (m_bFlowCompRO != 0 && !calculateROFlowComp(pMrProt, pSeqLim)) return 0;
  if (m_bFlowCompSS != 0 && !calculateSSFlowComp(pMrProt, pSeqLim, nucleus)) return 0;

  // Returns 0 for a pulse that is not set up, so the estimate below works without it. The check
  // near the end of the function then reports the missing pulse as an error.
  const auto pulseDuration = [&](long i) -> double {
    return m_apRFRf != nullptr && i < m_lNumberOfDifferentRefocusingRFPulses && m_apRFRf[i] != nullptr
               ? double(m_apRFRf[i]->getDuration())
               : 0.0;
  };
  if (m_bSingleSlab3D && pMrProt->deft() && m_pRFDEFT != nullptr) {
    // Half an echo spacing must hold half the DEFT pulse, the readout prephaser and half a
    // refocusing pulse. With 1000, 1500 and 1200 us and an echo spacing of 5000, t = 500 - 2500 +
    // 1500 + 600 = 100, so 100 us are inserted. A negative t means there is time to spare and
    // nothing is added.
    double t = 0.0;
    const double dBase = double(m_pRFDEFT->getDuration()) / 2.0 - double(m_lEchoSpacing) / 2.0 +
                         double(m_GRpp.getTotalTime());
    if (m_bIsFirstRefocLonger)
      t = dBase + pulseDuration(1) / 2.0;
    else if (pMrProt->txSpec().ReduceB1FieldSens())
      t = dBase + pulseDuration(0) / 2.0;
    if (t > 0.0) insertTimeSlot(static_cast<long>(t), 1);
  }
  if (getIncreaseTimeBetweenRFAndADC() != 0) grow(rasterUp(double(getIncreaseTimeBetweenRFAndADC())));

  if (m_bRewindTablesAfterLastEcho != 0) {
    traceLong(pSeqLim, kFn, "m_GPE1.getTotalTime()", m_GPE1.getTotalTime());
    traceLong(pSeqLim, kFn, "m_G3D1.getTotalTime()", m_G3D1.getTotalTime());
    traceLong(pSeqLim, kFn, "m_lGRORampWithoutSpoiler", m_lGRORampWithoutSpoiler);
    traceLong(pSeqLim, kFn, "m_lRampTimeOutsideSBB_us", m_lRampTimeOutsideSBB_us);
    // A train that rewinds its tables ends like an inner echo, so no ramp may reach beyond the
    // block. prep checks that this value is still 0.
    m_lRampTimeOutsideSBB_us = 0;
    m_lLastEchoRTEBTime = m_lEchoSpacing + (m_bSingleSlab3D ? m_lLastEchoRTEBAddedTime : 0);
    traceLong(pSeqLim, kFn, "m_lLastEchoRTEBTime (now)", m_lLastEchoRTEBTime);
    traceLong(pSeqLim, kFn, "m_lRampTimeOutsideSBB_us (now)", m_lRampTimeOutsideSBB_us);
  }

  if (m_bSingleSlab3D && pMrProt->deft()) {
    const long i = m_bIsFirstRefocLonger ? 1 : 0;
    if (m_apRFRf == nullptr || i >= m_lNumberOfDifferentRefocusingRFPulses || m_apRFRf[i] == nullptr) {
      SEQ_TRACE(2, "ERROR: m_apRFRf[%ld] == NULL \n", i);
      return timingFailed(kFn, "Requested refoc pulse not available!");
    }
    const long lDeft = m_pRFDEFT != nullptr ? m_pRFDEFT->getDuration() : 0;
    // Checks the final echo spacing once more, after all growth. It also covers the case with
    // neither a longer first pulse nor reduced B1 sensitivity, for which no time was inserted
    // above.
    if (m_GRpp.getTotalTime() > m_lEchoSpacing / 2 - lDeft / 2 - m_apRFRf[i]->getDuration() / 2)
      return timingFailed(kFn, "no time for the readout prephaser around the DEFT pulse");
  }
  if (kernelTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return 1;
}

// ---- gradient tables and checks -----------------------------------------------------------------

bool SeqBuildBlockMARLOKernel::step(bool bOk, NLS_STATUS ulStatus, const char* pszFunction, const char* pszMessage) {
  // Lets a chain of preparation calls stop at the first failure: on success the status is not
  // touched, on failure it is recorded with the name of the step.
  if (bOk) return true;
  eventFailed(ulStatus, pszFunction, pszMessage);
  return false;
}

// The source's status is read here, after the step it reports on has run.
bool SeqBuildBlockMARLOKernel::step(bool bOk, const sGRAD_PULSE& rEvent, const char* pszFunction,
                                    const char* pszMessage) {
  // C++ does not fix the order in which function arguments are evaluated. A status read in the
  // caller's argument list could be the one from before the step, so the event itself is passed
  // and asked here.
  return step(bOk, rEvent.getNLSStatus(), pszFunction, pszMessage);
}
bool SeqBuildBlockMARLOKernel::step(bool bOk, const SeqBuildBlock& rBlock, const char* pszFunction,
                                    const char* pszMessage) {
  return step(bOk, rBlock.getNLSStatus(), pszFunction, pszMessage);
}

// Sets the phase and partition tables, and in full slice compensation the pairs, to the encoding
// of the echo that m_lADCLoopCounter points at. setADCLoopCounter or a direct assignment must come
// first. It is called once per echo, and also before the excitation block when a hysteresis pair
// needs the table of the first echo.
bool SeqBuildBlockMARLOKernel::prepGradientTables(MrProt* pMrProt) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::prepGradientTables";
  if (!isPrepared()) return timingFailed(kFn, "can only run, if SBB is prepared") != 0;
  if (m_pReorderInfo == nullptr || pMrProt == nullptr) return timingFailed(kFn, "no reordering") != 0;
  const long i = m_lADCLoopCounter;
  const long l = m_pReorderInfo->getLinNo(i) - m_pReorderInfo->getKSCenterLin();
  const long p = m_pReorderInfo->getParNo(i) - m_pReorderInfo->getKSCenterPar();

  long v = 0;
  if (m_bUseVET2D != 0) {
    const double r = pMrProt->kSpace().phaseResolution();
    // Written as a negated comparison so that a value that is not a number is refused along with 0
    // and negative values.
    if (!(r > 0.0)) return timingFailed(kFn, "VET2D needs a phase resolution above 0") != 0;
    const double Rv = 0.5 * double(pMrProt->kSpace().phaseEncodingLines()) / r;
    // Lines beyond the ellipse take the full share (no root of a negative number).
    const double q = Rv > 0.0 ? std::clamp(double(l) * double(l) / (Rv * Rv), 0.0, 1.0) : 1.0;
    v = static_cast<long>(m_ADC.getDuration() * (1.0 - std::sqrt(1.0 - q)) * 0.5);
    // The tables prepare on the gradient raster only: the share of the readout they may take is
    // rounded down to it.
    v = mrfw::kGradRaster_us * (v / mrfw::kGradRaster_us);
  }

  const bool bAvail = m_bUseAvailableTimeForGradientTables != 0;
  const long lRefocDur = (m_bIsFirstRefocLonger ? m_GSRf1 : m_GSRf).getDuration();
  if (bAvail) {
    // The time up to the ADC: the ADC shift is on the readout's dwell, not on the gradient raster,
    // so the tables take the raster time below it.
    const long t = mrfw::D10(m_bSingleSlab3D ? m_lGROStartTime - m_lTimeDelayRefocusRF + m_lShiftADC + v - lRefocDur
                                             : m_lGROStartTime - m_lGSRfFlatTopTime + m_lShiftADC + v);
    if (!step(m_GPE1.prepPEUseAvailableTime(pMrProt, l, t), m_GPE1, kFn, "m_GPE1.prepPEUseAvailableTime") ||
        !step(m_GPE2.prepPEUseAvailableTime(pMrProt, l, t), m_GPE2, kFn, "m_GPE2.prepPEUseAvailableTime"))
      return false;
  } else if (!step(m_GPE1.prepPEShortestTime(pMrProt, l), m_GPE1, kFn, "m_GPE1.prepPEShortestTime") ||
             !step(m_GPE2.prepPEShortestTime(pMrProt, l), m_GPE2, kFn, "m_GPE2.prepPEShortestTime")) {
    return false;
  }

  if (!isProt3D(pMrProt)) {
    return step(m_G3D1.prepAmplitude(0.0), m_G3D1, kFn, "m_G3D1.prepAmplitude") &&
           step(m_G3D2.prepAmplitude(0.0), m_G3D2, kFn, "m_G3D2.prepAmplitude");
  }
  bool bOk1 = false, bOk2 = false;
  const char* psz1 = bAvail ? "m_G3D1.prep3DUseAvailableTime" : "m_G3D1.prep3DShortestTime";
  const char* psz2 = bAvail ? "m_G3D2.prep3DUseAvailableTime" : "m_G3D2.prep3DShortestTime";
  if (bAvail && !m_bSingleSlab3D) {
    // The slice axis is busy until the refocusing gradient has ramped down and a fast compensation
    // lobe has ended, so the partition table gets less time than the phase table, which may start
    // with the ramp-down.
    const long t3 = mrfw::D10(m_lGROStartTime + m_lShiftADC + v - m_GSRf.getTotalTime() - verseRampDownExtra() -
                              fastSliceLobeBeforeTables(pMrProt));
    bOk1 = m_G3D1.prep3DUseAvailableTime(pMrProt, SEQ::DIR_ASCENDING, m_dSSSpoilMomentFlowComp, p, t3,
                                         m_dMinAmplitudeForGradientTables);
    // The rewinder is prepared only after the forward table succeeded. Below, the first failure is
    // therefore the one that gets reported.
    bOk2 = bOk1 && m_G3D2.prep3DUseAvailableTime(pMrProt, SEQ::DIR_DESCENDING, m_dSSSpoilMomentFlowComp, p, t3,
                                                 m_dMinAmplitudeForGradientTables);
  } else if (bAvail) {
    long t3 = m_lGROStartTime - m_lTimeDelayRefocusRF + m_lShiftADC + v -
              (m_bIsFirstRefocLonger ? m_GSRf1 : m_GSRf).getTotalTime() - verseRampDownExtra() -
              fastSliceLobeBeforeTables(pMrProt);
    if (pMrProt->txSpec().ReduceB1FieldSens()) t3 -= m_GSs1.getTotalTime();
    t3 = mrfw::D10(t3);
    bOk1 = m_G3D1.prep3DUseAvailableTime(pMrProt, p, t3);
    bOk2 = bOk1 && m_G3D2.prep3DUseAvailableTime(pMrProt, p, t3);
  } else if (!m_bSingleSlab3D) {
    bOk1 = m_G3D1.prep3DShortestTime(pMrProt, SEQ::DIR_ASCENDING, m_dSSSpoilMomentFlowComp, p);
    bOk2 = bOk1 && m_G3D2.prep3DShortestTime(pMrProt, SEQ::DIR_DESCENDING, m_dSSSpoilMomentFlowComp, p);
  } else {
    bOk1 = m_G3D1.prep3DShortestTime(pMrProt, p);
    bOk2 = bOk1 && m_G3D2.prep3DShortestTime(pMrProt, p);
  }
  if (!step(bOk1, m_G3D1, kFn, psz1) || !step(bOk2, m_G3D2, kFn, psz2)) return false;
  // In full slice compensation the pairs carry the partition encoding, so they have to follow the
  // partition of the echo. They are indexed by the absolute partition number, while the tables
  // above take the distance from the centre.
  if (m_bFlowCompSS != 0 && m_bFlowCompSSFast == 0) {
    const long lPar = m_pReorderInfo->getParNo(i);
    if (!step(m_SS_M0M1.prepGradients(lPar), m_SS_M0M1, kFn, "m_SS_M0M1.prepGradients") ||
        !step(m_SSr_M0M1.prepGradients(lPar), m_SSr_M0M1, kFn, "m_SSr_M0M1.prepGradients"))
      return false;
  }
  return true;
}

bool SeqBuildBlockMARLOKernel::checkExtremes(sGRAD_PULSE_PE& rTable, const char* pszPrep, const char* pszCheck,
                                             MrProt* pMrProt) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::checkGradients";
  const long c = m_pReorderInfo->getKSCenterLin();
  for (long l : {-c, m_pReorderInfo->getHighestLinNo() - c}) {
    if (!step(rTable.prepPE(pMrProt, l), rTable, kFn, pszPrep) ||
        !step(rTable.check(), rTable, kFn, pszCheck))
      return false;
  }
  return true;
}

// The same test for the partition range. Like its phase twin it uses m_pReorderInfo without a
// check, so checkGradients makes sure of that pointer before the call.
bool SeqBuildBlockMARLOKernel::checkExtremes(sGRAD_PULSE_3D& rTable, const char* pszPrep, const char* pszCheck,
                                             MrProt* pMrProt) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::checkGradients";
  const long c = m_pReorderInfo->getKSCenterPar();
  for (long p : {-c, m_pReorderInfo->getHighestParNo() - c}) {
    if (!step(rTable.prep3D(pMrProt, p), rTable, kFn, pszPrep) ||
        !step(rTable.check(), rTable, kFn, pszCheck))
      return false;
  }
  return true;
}

// Verifies the prepared gradients against the hardware limits, stopping at the first violation.
// Spin-echo and readout gradients come first, then the tables at their extremes, then the lobes of
// the compensation that is switched on; lobes of the inactive axis may hold old values and are
// left out.
int SeqBuildBlockMARLOKernel::checkGradients(MrProt* pMrProt, SeqLim* pSeqLim) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::checkGradients";
  if (kernelTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  const auto aborted = [&]() {
    if (kernelTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "aborted!");
    return 0;
  };
  if (!checkSEGradients(pMrProt, pSeqLim) || !checkROGradients(pMrProt, pSeqLim)) return aborted();
  if (m_pReorderInfo == nullptr) {
    timingFailed(kFn, "no reordering");
    return aborted();
  }
  if (kernelTrace(pSeqLim, kDebugValues)) {
    for (const sGRAD_PULSE* g : {static_cast<const sGRAD_PULSE*>(&m_GPE1), static_cast<const sGRAD_PULSE*>(&m_GPE2),
                                 static_cast<const sGRAD_PULSE*>(&m_G3D1), static_cast<const sGRAD_PULSE*>(&m_G3D2)})
      printData(*g, kFn, 1);
    if (m_bFlowCompRO != 0)
      for (const sGRAD_PULSE* g : {&m_GRf1, &m_GRf2, &m_GRm1, &m_GRm2}) printData(*g, kFn, 1);
    if (m_bFlowCompSS != 0)
      for (const sGRAD_PULSE* g : {&m_GSf1, &m_GSf2, &m_GSf3, &m_GSf4, &m_GSf5}) printData(*g, kFn, 1);
  }
  if (!checkExtremes(m_GPE1, "m_GPE1.prepPE", "m_GPE1.check", pMrProt) ||
      !checkExtremes(m_GPE2, "m_GPE2.prepPE", "m_GPE2.check", pMrProt))
    return aborted();
  if (isProt3D(pMrProt) && (!checkExtremes(m_G3D1, "m_G3D1.prep3D", "m_G3D1.check", pMrProt) ||
                            !checkExtremes(m_G3D2, "m_G3D2.prep3D", "m_G3D2.check", pMrProt)))
    return aborted();
  if (m_bSingleSlab3D && !step(m_GPsp.check(), m_GPsp, kFn, "m_GPsp.check")) return aborted();
  struct Named {
    sGRAD_PULSE_TRAP* pGrad;
    const char* pszCheck;
  };
  if (m_bFlowCompRO != 0) {
    for (const Named& n : {Named{&m_GRf1, "m_GRf1.check"}, Named{&m_GRf2, "m_GRf2.check"},
                           Named{&m_GRm1, "m_GRm1.check"}, Named{&m_GRm2, "m_GRm2.check"}})
      if (!step(n.pGrad->check(), *n.pGrad, kFn, n.pszCheck)) return aborted();
  }
  if (m_bFlowCompSS != 0) {
    for (const Named& n : {Named{&m_GSf1, "m_GSf1.check"}, Named{&m_GSf2, "m_GSf2.check"}, Named{&m_GSf3, "m_GSf3.check"},
                           Named{&m_GSf4, "m_GSf4.check"}, Named{&m_GSf5, "m_GSf5.check"}})
      if (!step(n.pGrad->check(), *n.pGrad, kFn, n.pszCheck)) return aborted();
  }
  if (kernelTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return 1;
}

// ---- preparation --------------------------------------------------------------------------------

namespace {
constexpr const char* kPrepFn = "SeqBuildBlockMARLOKernel::prep";
} // namespace

// Builds for real what calculateROFlowComp reserved time for: the lobes before the readout and the
// Maxwell-correction lobes in the excitation block. It needs m_GRO and m_lGROStartTime from the
// readout preparation, so prep calls it after prepRO.
bool SeqBuildBlockMARLOKernel::prepFlowCompRO(MrProt*, SeqLim* pSeqLim) {
  const long lRefoc = (m_bIsFirstRefocLonger ? m_GSRf1 : m_GSRf).getDuration();
  const long tAvail = m_bSingleSlab3D ? m_lGROStartTime - m_lTimeDelayRefocusRF - lRefoc
                                      : m_lGROStartTime - m_lGSRfFlatTopTime;
  m_RO_M0M1.reset();
  m_GRf1.prepAmplitude(0, 0, 0, 0.0);
  if (m_bFlowCompROFast == 0) {
    m_GRf2.prepAmplitude(0, 0, 0, 0.0);
    if (!step(solveBeforeReadout(m_RO_M0M1, m_GRO), m_RO_M0M1,
              kPrepFn, "m_RO_M0M1.calculate") ||
        !step(m_RO_M0M1.prepGradients(0), m_RO_M0M1, kPrepFn, "m_RO_M0M1.prepGradients"))
      return false;
    // The pair must end where the readout gradient starts: longer than its room it would overlap.
    if (m_RO_M0M1.getMaxDuration() > tAvail) {
      SEQ_TRACE(1, "%s: Duration of flow comp is longer than expected", kPrepFn);
      SEQ_TRACE(1, "%s: Needed time for flow comp %ld ,   got for it: %ld", kPrepFn, m_RO_M0M1.getMaxDuration(), tAvail);
      setNLSStatus(kKernelError, kPrepFn, "m_RO_M0M1 longer than its time", 1);
      return false;
    }
    m_RO_M0M1.setStartTime(m_lGROStartTime - m_RO_M0M1.getTotalTime());
  } else if (!step(m_GRf2.prepSymmetricTOTShortestTime(-0.5 * m_GRO.getMomentumTOT()), m_GRf2, kPrepFn,
                   "m_GRf2.prepSymmetricTOTShortestTime")) {
    return false;
  }

  // Maxwell-term correction: two lobes in the excitation block with the readout side's integral.
  const long E = m_lExciteRTEBTime - (m_bSingleSlab3D ? m_lTimeDelayFirstRefocusRF : 0);
  // A quarter of the block, rounded down to the 10 us raster: 3210 / 40 = 80 in whole numbers, so
  // 800 us.
  const long tQ = 10 * (E / 40);
  if (!step(m_GRm1.prepSymmetricTOTMaxMomentum(tQ, 1.0), m_GRm1, kPrepFn,
            "m_GRm1.prepSymmetricTOTMaxMomentum"))
    return false;
  const long rU = m_GRm1.getRampUpTime();
  const long F = m_GRm1.getDuration() - rU;
  // Stretches the plateau over the time left. The two inner lobes overlap by one ramp when played,
  // so four lobes take 7 ramps and 4 plateaus. With E = 3200, a ramp of 200 and F = 400, the rest
  // is 200, X = 400 + 10 * 5 = 450, and 7 * 200 + 4 * 450 fills the 3200 exactly.
  const long X = F + 10 * ((E - 7 * rU - 4 * F) / 40);
  // Squared-amplitude integral from the start of the compensation lobes to the echo: the lobes
  // plus the first half of the readout gradient.
  const double I = (m_bFlowCompROFast != 0 ? m_GRf1.getMaxwellIntegral() + m_GRf2.getMaxwellIntegral()
                                           : m_RO_M0M1.getMaxwellIntegral()) +
                   m_GRO.getMaxwellIntegral(0.0, double(static_cast<long>(0.5 * double(m_GRO.getTotalTime()))));
  const double dDenominator = (2.0 / 3.0) * double(rU) + double(X);
  const double dRise = m_GRm1.getMinRiseTime();
  // No root of a negative integral, no lobe of negative length, no division by a zero rise time.
  if (X < 0 || !(I >= 0.0) || rU <= 0 || !(dDenominator > 0.0) || !(dRise > 0.0)) {
    setNLSStatus(kKernelError, kPrepFn, "no time for the Maxwell correction gradients", 1);
    return false;
  }
  const double Aw = std::sqrt(0.25 * I / dDenominator);
  const double Amax = std::min(m_GRm1.getMaxMagnitude(), double(rU) / dRise);
  // If the wanted amplitude exceeds the maximum or the slew limit, the smaller value is used and
  // the correction stays partial. That is not treated as an error; the wanted and reached values
  // go to the trace.
  const double A = Aw < Amax ? Aw : Amax;
  if (!step(m_GRm1.prepAmplitude(rU, rU + X, rU, A), m_GRm1, kPrepFn, "m_GRm1.prepAmplitude") ||
      !step(m_GRm2.prepAmplitude(rU, rU + X, rU, -A), m_GRm2, kPrepFn, "m_GRm2.prepAmplitude"))
    return false;
  traceMoment(pSeqLim, kPrepFn, "dAmplWanted", Aw);
  traceMoment(pSeqLim, kPrepFn, "dAmplGot", A);
  traceMoment(pSeqLim, kPrepFn, "dG2Int (wanted)", I);
  traceMoment(pSeqLim, kPrepFn, "got MaxwellIntegral", 4.0 * m_GRm1.getMaxwellIntegral());
  return true;
}

// Builds the slice lobes in two halves, as the timing does. First come the lobes around the
// refocusing pulses, with the ramp of m_GSr2, then those after the excitation, with the ramp of
// m_GSr1. The work copy G is reshaped between the two, so code moved across that border would see
// the wrong ramp.
bool SeqBuildBlockMARLOKernel::prepFlowCompSS(MrProt* pMrProt, SeqLim* pSeqLim, const MeasNucleus& rNucleus) {
  if (m_pSBBExcite == nullptr) {
    setNLSStatus(kKernelError, kPrepFn, "no excitation for SS flow comp", 1);
    return false;
  }
  const long tFT = m_lGSRfFlatTopTime;
  const long tRD = m_lGSRfRampDownTime;
  const bool bVerse = m_verse.isVerse();
  sGRAD_PULSE_TRAP G(m_GSRf);
  G.setRampUpTime(m_GSr2.getRampUpTime());
  G.setDuration(m_GSr2.getRampUpTime() + tFT);
  // The refocusing half as played: from the pulse centre on the plateau (which starts with the echo
  // block, after G's ramp-up) to the end of the gradient.
  const sRF_PULSE* pRF = m_pRFRf;
  // Measured from the start of the ramp-up. Without a refocusing pulse the middle of the plateau
  // stands in for its centre.
  const double dCentre = double(G.getRampUpTime()) +
                         (pRF != nullptr ? double(pRF->getStartTime()) + double(pRF->getDuration()) * pRF->getAsymmetry()
                                         : 0.5 * double(tFT));
  const auto half = [&](long lEnd) {
    return bVerse ? HalfMoments{m_dGSRfVERSEMomentM0, m_dGSRfVERSEMomentM1} : refocusingHalf(G, dCentre, lEnd);
  };
  m_SS_M0M1.reset();
  m_SSr_M0M1.reset();
  if (m_bFlowCompSSFast != 0) {
    m_GSf1.prepAmplitude(0, 0, 0, 0.0);
    if (!step(m_GSf2.prepSymmetricTOTShortestTime(-half(G.getTotalTime()).dM0), m_GSf2, kPrepFn,
              "m_GSf2.prepSymmetricTOTShortestTime"))
      return false;
  } else if (isProt3D(pMrProt)) {
    const HalfMoments h = half(G.getTotalTime());
    // The pairs start after the refocusing gradient (tRD + tFT in the block), the echo lies half
    // the played echo spacing after the pulse centre.
    const long lPairStart = tRD + tFT;
    // Pulse centre to echo is half the echo spacing plus the first TE fill; taking off the way
    // from the pulse centre to the start of the pair leaves the pair's distance to the echo. It
    // has to match the start time that prep sets for m_SS_M0M1, or the first moment at the echo
    // would not vanish for off-centre partitions.
    const double dToEcho = m_bSingleSlab3D ? 0.0
                                           : dCentre - double(G.getRampUpTime()) + 0.5 * double(m_lEchoSpacing) +
                                                 double(getTEFill(0)) - double(lPairStart);
    setPartitionPairEntries(pMrProt, h.dM0, h.dM1, dToEcho);
    if (!step(m_SS_M0M1.calculate(pMrProt) && !mrfw::isFailure(m_SS_M0M1.getNLSStatus()), m_SS_M0M1,
              kPrepFn, "m_SS_M0M1.calculate") ||
        !step(m_SSr_M0M1.calculate(pMrProt) && !mrfw::isFailure(m_SSr_M0M1.getNLSStatus()),
              m_SSr_M0M1, kPrepFn, "m_SSr_M0M1.calculate"))
      return false;
    // The fill counts as room here because the pairs are solved for the played spacing. A pair
    // longer than this would run into the next gradient, so the preparation fails rather than play
    // an overlap.
    const long lRoom = m_GRO.getRampUpTime() + m_lGROStartTime + getTEFill(0) - lPairStart;
    if (!m_bSingleSlab3D && std::max(m_SS_M0M1.getMaxDuration(), m_SSr_M0M1.getMaxDuration()) > lRoom) {
      setNLSStatus(kKernelError, kPrepFn, "m_SS_M0M1 longer than its time", 1);
      return false;
    }
  } else {
    const long c2 = tRD + tFT;
    const HalfMoments h = half(G.getRampUpTime() + c2);
    const double dM1 = -h.dM1;
    const double dM0 = -h.dM0;
    if (bVerse) {
      // The lobes the run plays after a VERSE refocusing gradient, within the time to the readout.
      const long tSS = m_GRO.getRampUpTime() + m_lGROStartTime -
                       (m_bSingleSlab3D ? m_lTimeDelayRefocusRF + (m_bIsFirstRefocLonger ? m_GSRf1 : m_GSRf).getTotalTime()
                                        : tRD + tFT);
      const NLS_STATUS ulStatus =
          m_verse.fSUGSLFlowCalc_VERSE_interface(rNucleus, tSS, 0.0, &G, 0.5, &m_GSf1, &m_GSf2, pSeqLim, tRD);
      setNLSStatus(ulStatus, kPrepFn, "fSUGSLFlowCalc for SS_VERSE (refocusing side)", 1);
      if (mrfw::isFailure(ulStatus)) return false;
    }
    for (SeqBuildBlockM0M1* pPair : {&m_SS_M0M1, &m_SSr_M0M1}) {
      const bool bSS = pPair == &m_SS_M0M1;
      pPair->setM0(0, dM0);
      pPair->setM1(0, dM1, 0);
      if (!step(pPair->calculate(pMrProt) && !mrfw::isFailure(pPair->getNLSStatus()), *pPair, kPrepFn,
                bSS ? "m_SS_M0M1.calculate" : "m_SSr_M0M1.calculate") ||
          !step(pPair->prepGradients(0), *pPair, kPrepFn,
                bSS ? "m_SS_M0M1.prepGradients" : "m_SSr_M0M1.prepGradients"))
        return false;
    }
  }

  // Excitation side.
  G.setRampUpTime(m_GSr1.getRampUpTime());
  G.setDuration(m_GSr1.getRampUpTime() + tFT);
  const auto& gs = m_pSBBExcite->getGSData();
  const long lOutside = m_pSBBExcite->getRampTimeOutsideSBB();
  const bool bQuick = m_pSBBExcite->quickSEFlowCompPossible(pSeqLim, G.getRampUpTime(), (G.getDuration() - G.getRampUpTime()) / 2,
                                                            G.getAmplitude(), G.getAxis(), 0.001);
  if (bQuick && pMrProt->fastImaging().turboFactor() != 1) {
    if (m_bSingleSlab3D) return true;
    if (kernelTrace(pSeqLim, kDebugInfo))
      SEQ_TRACE(2, "%s: %s", kPrepFn, "m_pSBBExcite->quickSEFlowCompPossible returned TRUE");
    const long tX = m_lExciteRTEBTime - lOutside - m_GSr1.getRampUpTime();
    // With a self-compensating excitation, one lobe is spread over the whole free time instead of
    // taking its shortest form. m_GSf3 and m_GSf4 are then set to zero, so that run_ExciteRFGS
    // skips them and prepGradientAreas counts nothing for them.
    return step(m_GSf5.prepSymmetricTOTExactMomentum(2.0 * gs.getdRequiredRefocusingMoment() + m_dSSSpoilMomentFlowComp, tX),
                m_GSf5, kPrepFn, "m_GSf5.prepSymmetricTOTShortestTime") &&
           step(m_GSf3.prepAmplitude(0, 0, 0, 0.0), m_GSf3, kPrepFn, "m_GSf3.prep") &&
           step(m_GSf4.prepAmplitude(0, 0, 0, 0.0), m_GSf4, kPrepFn, "m_GSf4.prep");
  }
  double dM1Comp = 0.0;
  sGRAD_PULSE_TRAP sSingleSlabToCentre(G);
  long tF = 0;
  if (!m_bSingleSlab3D) {
    if (!step(m_GSf5.prepSymmetricTOTShortestTime(gs.getdRequiredRefocusingMoment() + m_dSSSpoilMomentFlowComp), m_GSf5,
              kPrepFn, "m_GSf5.prepSymmetricTOTShortestTime"))
      return false;
    // About the tail's end, where m_GSf5 starts (see the timing).
    dM1Comp = gs.getdRefocusingFirstMoment() + m_GSf5.getFirstMomentum(0.0);
    // Time left for m_GSf3 and m_GSf4 between the end of the rephaser and the ramp into the first
    // refocusing plateau.
    tF = m_lExciteRTEBTime - lOutside - m_GSf5.getTotalTime() - m_GSr1.getRampUpTime();
  } else if (!step(singleSlabExcitationLobes(m_GSr1.getRampUpTime(), m_GSf5, G, sSingleSlabToCentre, dM1Comp, tF),
                   m_GSf5, kPrepFn, "m_GSf5.prepSymmetricTOTShortestTime")) {
    return false;
  }
  traceMoment(pSeqLim, kPrepFn, "dM1Comp", dM1Comp);
  if (bVerse) {
    const NLS_STATUS ulStatus = m_verse.fSUGSLFlowCalc_VERSE_interface(rNucleus, tF, fSUM1ToVenc(rNucleus, -dM1Comp), &G,
                                                                       0.5, &m_GSf3, &m_GSf4, pSeqLim, tRD);
    setNLSStatus(ulStatus, kPrepFn, "fSUGSLFlowCalc for SS_VERSE", 1);
    return !mrfw::isFailure(ulStatus);
  }
  // Moves the pulse centre from the ramp of m_GSr2 to that of m_GSr1, since the centre is counted
  // from the start of the ramp-up: 1800 with a ramp of 300 becomes 2000 with a ramp of 500.
  const double dCentreExc = dCentre - double(m_GSr2.getRampUpTime()) + double(G.getRampUpTime());
  sGRAD_PULSE_TRAP sToCentre = m_bSingleSlab3D ? sSingleSlabToCentre : upToCentre(G, dCentreExc);
  const NLS_STATUS ulStatus =
      fSUGSLFlowCalc(rNucleus, tF, fSUM1ToVenc(rNucleus, -dM1Comp), &sToCentre, 0.5, &m_GSf3, &m_GSf4, pSeqLim);
  setNLSStatus(ulStatus, kPrepFn, "fSUGSLFlowCalc for SS", 1);
  return !mrfw::isFailure(ulStatus);
}

// Shared by the timing, which passes copies, and the preparation, which passes m_GSf5 itself, so
// that both arrive at the same lobes. It prepares the rephaser, the plateau up to the pulse
// centre, the first moment to cancel and the time left, which can be negative. Both callers check
// m_pSBBExcite first. On failure only rF5 has been touched.
bool SeqBuildBlockMARLOKernel::singleSlabExcitationLobes(long lRampUp, sGRAD_PULSE_TRAP& rF5, sGRAD_PULSE_TRAP& rG,
                                                         sGRAD_PULSE_TRAP& rToCentre, double& dM1Comp, long& lTime) {
  const auto& gs = m_pSBBExcite->getGSData();
  const long lOutside = m_pSBBExcite->getRampTimeOutsideSBB();
  if (!rF5.prepSymmetricTOTShortestTime(gs.getdRequiredRefocusingMoment() + getSlice180RfRFSpoilMoment() +
                                        m_dSSSpoilMomentFlowComp))
    return false;
  rG = m_GSRf;
  rG.setRampUpTime(lRampUp);
  rG.setDuration(lRampUp + m_lGSRfFlatTopTime);
  // The lobes null the moments at the refocusing pulse's centre: they are given the plateau up to
  // it. The first moment to cancel is the excitation tail's and m_GSf5's (about its start, where
  // the tail ends), as outside single-slab 3D.
  const sRF_PULSE* pRF = m_pRFRf;
  const double dCentre = double(lRampUp) + (pRF != nullptr ? double(m_lShiftRFRf) +
                                                                 double(pRF->getDuration()) * pRF->getAsymmetry()
                                                           : 0.5 * double(m_lGSRfFlatTopTime));
  rToCentre = upToCentre(rG, dCentre);
  dM1Comp = gs.getdRefocusingFirstMoment() + rF5.getFirstMomentum(0.0);
  lTime = m_lExciteRTEBTime - lOutside - rF5.getTotalTime() - lRampUp - m_lTimeDelayFirstRefocusRF;
  return true;
}

// Time the partition tables have to wait for the fast lobe on their axis. It is 0 in full
// compensation, where the pairs encode the partition and the tables are not played.
long SeqBuildBlockMARLOKernel::fastSliceLobeBeforeTables(const MrProt* pMrProt) const {
  const bool bFast3D = m_bFlowCompSS != 0 && m_bFlowCompSSFast != 0 && isProt3D(pMrProt);
  return bFast3D ? m_GSf2.getTotalTime() : 0;
}

// A VERSE refocusing gradient may come down along a longer ramp than the trapezoid that stands for
// it. With ramps of 400 for m_GSs1, 300 for the refocusing ramp-up and 250 for the ramp-down, the
// extra is 150 us. Timing and start times both add it, so they must keep using this one function.
long SeqBuildBlockMARLOKernel::verseRampDownExtra() const {
  if (!m_verse.isVerse()) return 0;
  return std::max(0L, std::max(m_GSs1.getRampUpTime(), m_lGSRfRampUpTime) - m_GSRf.getRampDownTime());
}

// Sums the net moment of one train on the slice and readout axes, each gradient weighted by how
// often it counts for n refocusing pulses. The results are read through the two getters. A
// gradient added to or dropped from the run functions has to be reflected here, since nothing
// compares the sum with what is played.
void SeqBuildBlockMARLOKernel::prepGradientAreas(long n) {
  const double Mr = m_pSBBExcite != nullptr ? m_pSBBExcite->getGSData().getdRequiredRefocusingMoment() : 0.0;
  const double a1 = m_GSr1.getMomentum(0L, m_GSr1.getRampUpTime());
  const double b1 = m_GSr1.getMomentum(m_GSr1.getRampUpTime(), m_GSr1.getTotalTime());
  const double a2 = m_GSr2.getMomentum(0L, m_GSr2.getRampUpTime());
  const double b2 = m_GSr2.getMomentum(m_GSr2.getRampUpTime(), m_GSr2.getTotalTime());
  const auto TM = [](const sGRAD_PULSE& g) { return g.getMomentumTOT(); };
  const double dn = double(n);
  const bool bSS = m_bFlowCompSS != 0;
  const bool bSSFast = m_bFlowCompSSFast != 0;
  double A = TM(m_GScp) - 2.0 * Mr + a1 + (dn - 1.0) * b1 + dn * TM(m_GSRf) + dn * TM(m_GSs1) +
             (dn - 1.0) * TM(m_GSs2) + (dn - 1.0) * a2 + b2;
  if (m_bSingleSlab3D && m_bIsFirstRefocLonger) A += TM(m_GSs0);
  if (bSS) {
    A -= TM(m_GScp);
    // A compensated train has two lobes or pairs per inner echo and one in the last, so 2n - 1 in
    // total: n = 3 gives 5. A full pair counts as minus half the moment of the gradient it
    // compensates, which is what it was solved for.
    A += bSSFast ? (2.0 * dn - 1.0) * TM(m_GSf2) : -0.5 * (2.0 * dn - 1.0) * (a1 + TM(m_GSRf));
    A += TM(m_GSf3) + TM(m_GSf4) + TM(m_GSf5);
  }
  if (m_bDEFT && !m_bSingleSlab3D) {
    // With DEFT the last block has no ordinary refocusing part. Its contribution is taken out and
    // replaced by the flip-back gradient and a second rephasing, the mirror of the excitation.
    A += -TM(m_GSRf) - TM(m_GSs1) + TM(m_GSDf) + TM(m_GScp) - 2.0 * Mr;
    if (bSS) {
      A += -TM(m_GScp) + TM(m_GSf3) + TM(m_GSf4) + TM(m_GSf5);
      A += bSSFast ? -TM(m_GSf2) : 0.5 * (a1 + TM(m_GSRf));
    }
  }
  m_dGradientAreaPerTR_SS = A;

  const bool bRO = m_bFlowCompRO != 0;
  const bool bROFast = m_bFlowCompROFast != 0;
  double B = TM(m_GRpp) + (dn - 1.0) * TM(m_GRO) + TM(m_GROl) + dn * TM(m_GRs1) + (dn - 1.0) * TM(m_GRs2);
  if (bRO) {
    B += -TM(m_GRpp) + 2.0 * TM(m_GRm1) + 2.0 * TM(m_GRm2);
    B += bROFast ? (2.0 * dn - 1.0) * TM(m_GRf2) : -0.5 * (2.0 * dn - 1.0) * TM(m_GRO);
  }
  // The flip-back block has no last readout either, so that readout and its spoiler are removed,
  // together with the compensation lobe that would precede them.
  if (m_bDEFT) {
    B += TM(m_GRpp) - TM(m_GROl) - TM(m_GRs1);
    if (bRO) {
      B -= TM(m_GRpp);
      B += bROFast ? -TM(m_GRf2) : 0.5 * TM(m_GRO);
    }
  }
  m_dGradientAreaPerTR_RO = B;
}

// Turns the finished timing into playable gradients. The base parts come first, then tables, start
// times, flow compensation and moment sums, each using values of the steps before it. The block
// counts as prepared only once the end is reached, and run refuses it otherwise.
bool SeqBuildBlockMARLOKernel::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (kernelTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kPrepFn, "running");
  const auto aborted = [&]() {
    if (kernelTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kPrepFn, "aborted!");
    return false;
  };
  if (pMrProt == nullptr) {
    setNLSStatus(kKernelError, kPrepFn, "no protocol", 1);
    return aborted();
  }
  const long n = getNumberOfAppliedRefocusingRFPulses();
  m_dGradientAreaPerTR_RO = 0.0;
  m_dGradientAreaPerTR_SS = 0.0;
  const MeasNucleus nucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus());
  if (!prepSE(pMrProt, pSeqLim, pSeqExpo) || !prepRO(pMrProt, pSeqLim, pSeqExpo)) return aborted();
  resetPrepared();

  // Ramp and duration are those that calculateTabTiming found for the largest moment. Both tables
  // keep this shape, and only the amplitude changes from line to line.
  const long rU = m_GPE1.getRampUpTime(), D = m_GPE1.getDuration();
  // The spoiling moment is a share of half the encoding range: a step of 2 over 256 lines with a
  // relative value of 0.5 gives 128. It is added to the forward table and the rewinder, and m_GPsp
  // plays the same moment once in the excitation block.
  const double dPESpoil = m_bSingleSlab3D ? fGSLGetPEDeltaMoment(pMrProt) * double(pMrProt->kSpace().phaseEncodingLines()) *
                                                m_dPhaseEncodeRelativeSpoilMoment * 0.5
                                          : 0.0;
  if (!step(m_GPE1.prepPE(rU, D, rU, pMrProt, SEQ::DIR_ASCENDING, dPESpoil, 0), m_GPE1, kPrepFn,
            "m_GPE1.prepPE") ||
      !step(m_GPE2.prepPE(rU, D, rU, pMrProt, SEQ::DIR_DESCENDING, dPESpoil, 0), m_GPE2, kPrepFn,
            "m_GPE2.prepPE"))
    return aborted();
  if (!isProt3D(pMrProt)) {
    if (!step(m_G3D1.prepAmplitude(0.0), m_G3D1, kPrepFn, "m_G3D1.prepAmplitude") ||
        !step(m_G3D2.prepAmplitude(0.0), m_G3D2, kPrepFn, "m_G3D2.prepAmplitude"))
      return aborted();
  } else {
    const long rU3 = m_G3D1.getRampUpTime(), D3 = m_G3D1.getDuration();
    double M = m_dSSSpoilMomentFlowComp;
    if (m_bSingleSlab3D)
      M += fGSLGet3DDeltaMoment(pMrProt) * double(pMrProt->kSpace().partitions()) * m_dSliceEncodeRelativeSpoilMoment * 0.5;
    if (!step(m_G3D1.prep3D(rU3, D3, rU3, pMrProt, SEQ::DIR_ASCENDING, M, 0), m_G3D1, kPrepFn,
              "m_G3D1.prep3D") ||
        !step(m_G3D2.prep3D(rU3, D3, rU3, pMrProt, SEQ::DIR_DESCENDING, M, 0), m_G3D2, kPrepFn,
              "m_G3D2.prep3D"))
      return aborted();
  }
  if (m_bSingleSlab3D) {
    const long lSpoilTime = m_lExciteRTEBTime - m_lTimeDelayFirstRefocusRF - m_lExciteRTEBAddedTime;
    bool bSpoiler = m_GPsp.prepSymmetricTOTExactMomentum(dPESpoil, lSpoilTime, m_dMinAmplitudeForGradientTables);
    // A small moment spread over a long excitation block stays below the tables' minimum
    // amplitude: the spoiler then takes its shortest form, which the block holds as well.
    if (!bSpoiler && dPESpoil != 0.0) {
      sGRAD_PULSE_TRAP sShortest(m_GPsp);
      if (sShortest.prepSymmetricTOTShortestTime(dPESpoil) && sShortest.getTotalTime() <= lSpoilTime &&
          std::fabs(sShortest.getAmplitude()) >= m_dMinAmplitudeForGradientTables)
        bSpoiler = m_GPsp.prepSymmetricTOTShortestTime(dPESpoil);
    }
    if (!step(bSpoiler, m_GPsp, kPrepFn, "m_GPsp.prep")) return aborted();
  }
  if (m_bUseAvailableTimeForGradientTables != 0) {
    m_GPE1.setMinMagnitude(m_dMinAmplitudeForGradientTables);
    m_GPE2.setMinMagnitude(m_dMinAmplitudeForGradientTables);
    m_G3D1.setMinMagnitude(m_dMinAmplitudeForGradientTables);
    m_G3D2.setMinMagnitude(m_dMinAmplitudeForGradientTables);
  }
  const long R = (m_bIsFirstRefocLonger ? m_GSRf1 : m_GSRf).getDuration();
  const long d = m_lTimeDelayRefocusRF;
  // End of the excitation's own part, counted from the start of its event block. The lobes,
  // spoilers and correction gradients that follow the excitation are placed relative to it.
  const long L = m_pSBBExcite != nullptr ? m_pSBBExcite->getDurationPerRequest() + m_pSBBExcite->getRequiredLeadTime() : 0;
  if (!m_bSingleSlab3D) {
    m_GPE1.setStartTime(m_lGSRfFlatTopTime);
    // Without spoilers the partition table and its rewinder keep off the plateau's ramps (the
    // timing reserves the ramp-down for it): on one axis the two slopes would add up.
    m_G3D1.setStartTime(m_GSRf.getDuration() +
                        std::max(m_GSs1.getTotalTime(), m_GSRf.getRampDownTime() + verseRampDownExtra()));
    // The start times of both rewinders are really their end points: run_TablesInnerEchos plays
    // them one total time earlier. A rewinder of 1200 us with a start time of 10000 runs from 8800
    // to 10000. This lets the length of the table vary from echo to echo while its end stays put.
    m_G3D2.setStartTime(m_lEchoSpacing - std::max(m_GSs2.getTotalTime(), m_GSr2.getRampUpTime()));
    m_GPE2.setStartTime(m_lEchoSpacing);
  } else {
    m_GPE1.setStartTime(R + d);
    // As above: without spoilers and refocusing delay the tables keep off the plateau's ramps.
    const long lRampDown = (m_bIsFirstRefocLonger ? m_GSRf1 : m_GSRf).getRampDownTime();
    m_G3D1.setStartTime(std::max(m_GSs1.getTotalTime() + d, lRampDown + verseRampDownExtra()) + R);
    m_G3D2.setStartTime(m_lEchoSpacing - std::max(m_GSs2.getTotalTime() + d, m_GSr2.getRampUpTime()));
    m_GPE2.setStartTime(m_lEchoSpacing - d);
    m_GPsp.setStartTime(L);
  }
  if (m_bFlowCompRO != 0) {
    if (!prepFlowCompRO(pMrProt, pSeqLim)) return aborted();
    // Both lobes are lined up backwards from the readout start, m_GRf1 first, so that the second
    // one ends where the readout gradient begins.
    m_GRf1.setStartTime(m_lGROStartTime - m_GRf1.getTotalTime() - m_GRf2.getTotalTime());
    m_GRf2.setStartTime(m_lGROStartTime - m_GRf2.getTotalTime());
    m_GRm1.setStartTime(L);
    m_GRm2.setStartTime(L + m_GRm1.getTotalTime());
  }
  if (m_bFlowCompSS != 0) {
    if (!prepFlowCompSS(pMrProt, pSeqLim, nucleus)) return aborted();
    const long tFT = m_lGSRfFlatTopTime, tRD = m_lGSRfRampDownTime;
    const long lOutside = m_pSBBExcite->getRampTimeOutsideSBB();
    // The lobes follow the ramp-down of the refocusing gradient, m_GSf2 first and m_GSf1 after it.
    // run_GSPost reaches the mirrored order before the next pulse by its offsets, which are
    // computed from exactly these start times.
    m_GSf2.setStartTime(tRD + tFT);
    m_GSf1.setStartTime(m_GSf2.getTotalTime() + tRD + tFT);
    if (const long lLobe = fastSliceLobeBeforeTables(pMrProt); lLobe > 0) {
      // The single lobes share the slice axis with the partition tables: the table follows the lobe
      // after the refocusing pulse, and its rewinder ends before the lobe ahead of the next pulse.
      m_G3D1.setStartTime(std::max(m_G3D1.getStartTime(), m_GSf2.getStartTime() + lLobe));
      m_G3D2.setStartTime(m_G3D2.getStartTime() - lLobe);
    }
    m_SS_M0M1.setStartTime(m_bSingleSlab3D
                               ? (m_bIsFirstRefocLonger ? m_GSRf1 : m_GSRf).getTotalTime() + d + verseRampDownExtra()
                               : tRD + tFT);
    // In single-slab 3D this is again an end point, from which run_GSPost subtracts the length of
    // the pair. Otherwise it is a true start, and run_GSPost works out the whole shift.
    m_SSr_M0M1.setStartTime(m_bSingleSlab3D ? m_lEchoSpacing - d - m_GSr2.getRampUpTime() : tRD + tFT);
    m_GSf5.setStartTime(L + lOutside);
    // Placed backwards from the ramp of the first refocusing plateau, m_GSf3 before m_GSf4, so
    // that the two lobes end right at the ramp and leave spare time before them.
    m_GSf3.setStartTime(L + m_lExciteRTEBTime - m_GSr1.getRampUpTime() - m_GSf4.getTotalTime() - m_GSf3.getTotalTime());
    m_GSf4.setStartTime(L + m_lExciteRTEBTime - m_GSr1.getRampUpTime() - m_GSf4.getTotalTime());
  }
  // If the compensating gradient and the last excitation amplitude have opposite signs, the
  // gradient is given its shortest form with the same moment. That frees time in the excitation
  // block for the hysteresis pair that follows it.
  if (m_bSwitchHystCompGradients3D != 0 && isProt3D(pMrProt) && m_bFlowCompSS == 0 && m_pSBBExcite != nullptr &&
      m_GScp.getAmplitude() * m_pSBBExcite->getGSData().getdLastAmplitude() < 0.0 &&
      !step(m_GScp.prepSymmetricTOTShortestTime(m_GScp.getMomentumTOT()), m_GScp, kPrepFn,
            "m_GScp.prepSymmetricTOTShortestTime"))
    return aborted();
  prepGradientAreas(n);
  if (m_bRewindTablesAfterLastEcho != 0 && m_lRampTimeOutsideSBB_us != 0) {
    setNLSStatus(kKernelError, kPrepFn, "m_bRewindTablesAfterLastEcho && m_lRampTimeOutsideSBB_us not supported.", 1);
    return aborted();
  }
  setPrepared();
  if (kernelTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kPrepFn, "finished");
  return true;
}

// ---- run: the event blocks of one echo train ------------------------------------------------

namespace {

// Plays an event with no pulse or gradient in it. Its time fixes the length of the block, which
// otherwise would not be known from the gradients alone.
void playEndOfBlock(long lTime) { fRTEI(lTime, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }

// Plays an event of a total moment of at least 1e-4 in magnitude.
void playIfMoment(sGRAD_PULSE& rGrad, long lOffset) {
  if (std::fabs(rGrad.getMomentumTOT()) >= 0.0001) rGrad.run(lOffset);
}

// Start times and inversion switch the last-echo block moves while it plays, restored after it
// (module-wide, as the base's restore steps keep theirs).
long s_lSavedGSf3Start = 0;
long s_lSavedGSf4Start = 0;
long s_lSavedGSf5Start = 0;
long s_lSavedHystStart = 0;
bool s_bSavedHystInverted = false;

constexpr const char* kKernelUnit = "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelDeft";

} // namespace

bool SeqBuildBlockMARLOKernel::updateTablePosition(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                                   sSLICE_POS* pSLC, long lTime_us) {
  // Does work only in the continuous table movement mode; other protocols keep the slice position
  // they were given. run calls it before it opens a block, because the rotation matrix is read
  // from the position when the block starts.
  if (pMrProt->MDS().mode() != MDS_ONCO) return true;
  const NLS_STATUS lStatus =
      pMrProt->kSpace().trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS
          ? CT::prepSLICE_POS(*pSLC, pMrProt, pSeqLim, pSeqExpo, lTime_us,
                              static_cast<unsigned short>(m_ADC.Mdh().getWord16(56)), &m_ADC)
          : CT::prepSLICE_POS(*pSLC, pMrProt, pSeqLim, pSeqExpo, lTime_us, 0.0, &m_ADC);
  setNLSStatus(lStatus);
  if (lStatus < 0x40000000u) return true;
  SEQ_TRACE_AT(1, kKernelUnit, __LINE__, "SeqBuildBlockMARLOKernel::run", "Error at %s(%d).", kKernelUnit, __LINE__);
  return false;
}

// Two passes of one loop: the first prepares the pair, the second plays it. The pair is prepared
// anew for each use because its input table or polarity may have changed since the last one.
bool SeqBuildBlockMARLOKernel::runHystComp(SeqBuildBlockHysteresisCompensateGradients& rPair, MrProt* pMrProt,
                                           SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC,
                                           const char* pszPrep, const char* pszRun) {
  for (const bool bPrep : {true, false}) {
    if (bPrep ? rPair.prep(pMrProt, pSeqLim, pSeqExpo) : rPair.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) continue;
    setNLSStatus(rPair.getNLSStatus());
    return runStepFailed("SeqBuildBlockMARLOKernel::run", bPrep ? pszPrep : pszRun);
  }
  return true;
}

// Plays a pair in the last block with reversed polarity, placed so that it ends at lEnd: an end of
// 9000 and a length of 870 give a start of 8130. The length is the one from the excitation block,
// where the pair has been prepared before. Start and polarity are put back even after a failure,
// so the next train begins with the right ones and the saved values can be shared by both pairs.
bool SeqBuildBlockMARLOKernel::runMovedHystComp(SeqBuildBlockHysteresisCompensateGradients& rPair, long lEnd,
                                                MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                                sSLICE_POS* pSLC) {
  const bool b3D = &rPair == &m_HystComp3D;
  s_lSavedHystStart = rPair.getStartTimeInEventBlock();
  s_bSavedHystInverted = rPair.isAmplitudeInverted();
  rPair.setStartTimeInEventBlock(std::max(0L, lEnd - rPair.getDurationPerRequest()));
  rPair.invertAmplitude(!s_bSavedHystInverted);
  const bool bOk = runHystComp(rPair, pMrProt, pSeqLim, pSeqExpo, pSLC,
                               b3D ? "m_HystComp3D.prep failed" : "m_HystCompPE.prep failed",
                               b3D ? "m_HystComp3D.run failed" : "m_HystCompPE.run failed");
  rPair.setStartTimeInEventBlock(s_lSavedHystStart);
  rPair.invertAmplitude(s_bSavedHystInverted);
  return bOk;
}

// Extra delay of the first echo when its refocusing pulse is the longer one. With plateau
// durations of 3000 and 4000 and echo spacings of 10000 and a longer first one of 12000, the shift
// is -500 + 1000 = 500 us. The run functions add it to the events after the pulse, and run adds it
// to the block length, so the two stay matched.
long SeqBuildBlockMARLOKernel::firstEchoShift(long lEcho) const {
  if (!m_bSingleSlab3D || !m_bIsFirstRefocLonger || lEcho != 0) return 0;
  return (m_GSRf.getDuration() - m_GSRf1.getDuration()) / 2 + (m_lFirstEchoSpacing - m_lEchoSpacing) / 2;
}

// Common exit for failures in run. It closes an event block that is still open, so that the next
// train can start a new one, and makes sure that the return value false goes with a failure code.
bool SeqBuildBlockMARLOKernel::runFail(SeqLim* pSeqLim, const char* pszFunction, const char* pszMessage) {
  // Never false with a success code.
  if (mrfw::isSuccess(getNLSStatus())) setNLSStatus(kKernelError);
  if (pszMessage != nullptr) SEQ_TRACE(1, "%s: %s", pszFunction, pszMessage);
  if (mrfw::rt::recorder().isOpen()) mrfw_fRTEBAbort();
  if (kernelTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, "SeqBuildBlockMARLOKernel::run", "aborted!");
  return false;
}

// Plays the excitation block, then one block for each refocusing pulse but the last, then the last
// block. Position, table and header work is done between the blocks, before the next one is
// opened. A failure anywhere ends the train through runFail.
bool SeqBuildBlockMARLOKernel::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::run";
  if (kernelTrace(pSeqLim, kDebugEntry)) SEQ_TRACE(2, kEntryFormat, kFn, "running");
  // A train that was never prepared has nothing valid to play: that is a failure, not success.
  if (!isPrepared()) {
    setNLSStatus(kKernelError, kFn, "can only run, if SBB is prepared", 1);
    return runFail(pSeqLim, kFn, nullptr);
  }
  if (pMrProt == nullptr || pSLC == nullptr) {
    setNLSStatus(kKernelError, kFn, "no protocol or slice position", 1);
    return runFail(pSeqLim, kFn, nullptr);
  }
  // run_setMdh rewrites both flags on each echo and grants them to the last counted one only, so
  // the caller's wish has to be remembered before the first echo changes the header.
  m_bSavedMdhFlag1 = m_ADC.Mdh().getEvalInfoMask().containsFlags(MDH_LASTSCANINMEAS);
  m_bSavedMdhFlag2 = m_ADC.Mdh().getEvalInfoMask().containsFlags(MDH_LASTSCANINCONCAT);

  // Excitation block.
  m_lEcho = 0;
  if (!updateTablePosition(pMrProt, pSeqLim, pSeqExpo, pSLC, m_lRelTimeInTR_us)) return runFail(pSeqLim, kFn, nullptr);
  fRTEBInit(pSLC->getROT_MATRIX(), m_bAdjUpdate);
  // The adjustment update is requested for one excitation. Clearing the flag here keeps the next
  // train from repeating it.
  m_bAdjUpdate = 0;
  if (!runExciteEvents(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runFail(pSeqLim, kFn, nullptr);
  playEndOfBlock(m_pSBBExcite->getDurationPerRequest() + m_pSBBExcite->getRequiredLeadTime() + m_lExciteRTEBTime +
                 getTEFill(0));
  NLS_STATUS lStatus = fRTEBFinish();
  if (!mrfw::isSuccess(lStatus)) {
    setNLSStatus(lStatus);
    SEQ_TRACE(1, "%s %s:_NLS_0x%lx", kFn, "fRTEBFinish [41:Excite Events]", static_cast<unsigned long>(lStatus));
    return runFail(pSeqLim, kFn, nullptr);
  }

  // Per echo: counter, gates, refocusing pulse, tables and the data header.
  auto prepareEcho = [&](long e, bool bInner) -> bool {
    // The order is fixed: the counter decides which tables and header data are used, the
    // refocusing pulse must be chosen before its flip angle, and the gates can only close a
    // readout that setADCLoopCounter has opened.
    m_lEcho = e;
    setADCLoopCounter();
    if (bInner) {
      // Closes the readout of the filler echo that DEFT adds to an odd train. With 7 echoes there
      // are 9 blocks, and block 7 is the filler, while block 8 carries the flip-back.
      if (m_bDEFT && !m_bSingleSlab3D && e == getNumberOfAppliedRefocusingRFPulses() - 2 &&
          ((m_lEchoTrainLength + m_lNumberOfDiscardedEchoes) % 2) != 0)
        m_bADCOn = false;
      if (e < m_lNumberOfDiscardedEchoes + m_lSkippedLeadingEchoes) m_bADCOn = false;
    }
    if (setPointerRFRf(e) == 0) return false;
    if (kernelTrace(pSeqLim, kDebugValues))
      SEQ_TRACE(2, "%s: %-40s = %s", kFn, "sending RF-Pulse with ident", m_pRFRf->getIdent());
    if (!selectRefocFlipangle(e) || !prepGradientTables(pMrProt)) return false;
    // A header that could not be written would label this echo with the previous one's data.
    if (!run_setMdh(pMrProt, pSeqLim, pSeqExpo, pSLC)) return false;
    if (m_pReorderInfo != nullptr) {
      // An echo whose line is not wanted for the parallel acquisition is still played with all its
      // gradients, without being read, so the magnetisation stays in the same rhythm.
      if (m_bSingleSlab3D &&
          !m_pReorderInfo->acquireForPAT(m_pReorderInfo->getLinNo(m_lADCLoopCounter),
                                         m_pReorderInfo->getParNo(m_lADCLoopCounter),
                                         m_pReorderInfo->getKSCenterLin(), m_pReorderInfo->getKSCenterPar()))
        m_bADCOn = false;
      if (m_bKernelImage && m_pReorderInfo->isFreeBit1(m_lADCLoopCounter)) m_bADCOn = false;
    }
    return updateTablePosition(pMrProt, pSeqLim, pSeqExpo, pSLC,
                               m_lEchoSpacing * e + m_lRelTimeInTR_us + m_lEchoSpacing / 2);
  };

  for (long e = 0; e < getNumberOfAppliedRefocusingRFPulses() - 1; ++e) {
    if (!prepareEcho(e, true)) return runFail(pSeqLim, kFn, nullptr);
    fRTEBInit(pSLC->getROT_MATRIX());
    if (!runInnerSEEvents(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runFail(pSeqLim, kFn, nullptr);
    // An inner block reaches from one refocusing plateau to the next, so it contains the fill
    // after its own pulse and the one before the following pulse: 10000 + 1000 + 2000 = 13000 us.
    // The offsets used for rewinders and trailing lobes contain the same two fills.
    playEndOfBlock(m_lEchoSpacing + getTEFill(e) + getTEFill(e + 1) + firstEchoShift(e));
    lStatus = fRTEBFinish();
    if (!mrfw::isSuccess(lStatus)) {
      setNLSStatus(lStatus);
      SEQ_TRACE(1, "%s %s:_NLS_0x%lx", kFn, "fRTEBFinish [42:MARLOKernel2]", static_cast<unsigned long>(lStatus));
      return runFail(pSeqLim, kFn, nullptr);
    }
  }

  if (!prepareEcho(std::max(0L, getNumberOfAppliedRefocusingRFPulses() - 1), false))
    return runFail(pSeqLim, kFn, nullptr);
  fRTEBInit(pSLC->getROT_MATRIX());
  if (!runLastSEEvents(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runFail(pSeqLim, kFn, nullptr);
  lStatus = fRTEBFinish();
  if (!mrfw::isSuccess(lStatus)) {
    setNLSStatus(lStatus);
    SEQ_TRACE(1, "%s %s:_NLS_0x%lx", kFn, "fRTEBFinish [43:MARLOKernel2]", static_cast<unsigned long>(lStatus));
    return runFail(pSeqLim, kFn, nullptr);
  }
  // The request about relevant readouts applies to one train and is dropped after a complete run.
  m_bADCRelevantSet = false;
  if (kernelTrace(pSeqLim, kDebugExit)) SEQ_TRACE(2, kEntryFormat, kFn, "finished");
  return true;
}

// The readout prephaser is left out of this block when reduced B1 sensitivity is selected; slice
// and phase events are played in either case.
bool SeqBuildBlockMARLOKernel::runExciteEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::runExciteEvents";
  if (!run_ExciteRFGS(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runStepFailed(kFn, "run_ExciteRFGS");
  if (!run_ExciteGP(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runStepFailed(kFn, "run_ExciteGP failed");
  if (!pMrProt->txSpec().ReduceB1FieldSens() && !run_ExciteGR(pMrProt, pSeqLim, pSeqExpo, pSLC))
    return runStepFailed(kFn, "run_ExciteGR failed");
  return true;
}

bool SeqBuildBlockMARLOKernel::runInnerSEEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::xxx";
  if (!run_RFRf(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runStepFailed(kFn, "run_RFRf (InnerEchoLoop) failed");
  if (!run_TablesInnerEchos(pMrProt, pSeqLim, pSeqExpo, pSLC))
    return runStepFailed(kFn, "run_Tables (InnerEchoLoop) failed");
  if (!run_GSPost(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runStepFailed(kFn, "run_GSPost failed");
  if (!run_ReadOut(pMrProt, pSeqLim, pSeqExpo, pSLC, 1)) return runStepFailed(kFn, "run_ReadOut (InnerEchoLoop) failed");
  return true;
}

// Plays either an ordinary last echo, whose readout has no rephasing part, or the flip-back block.
// The DEFT branch repeats the excitation block backwards: what followed the excitation pulse now
// precedes the flip-back pulse with its order reversed. The block ends earlier by the ramp time
// that reaches outside it.
bool SeqBuildBlockMARLOKernel::runLastSEEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::runLastSEEvents";
  const long e = m_lEcho;
  if (!m_bDEFT) {
    if (!run_RFRf(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runStepFailed(kFn, "run_RFRF (LastEcho) failed");
    if (!run_TablesLastEcho(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runStepFailed(kFn, "run_Tables (LastEcho) failed");
    if (!run_ReadOut(pMrProt, pSeqLim, pSeqExpo, pSLC, 0)) return runStepFailed(kFn, "run_ReadOut (LastEcho) failed");
  } else {
    if (m_bSingleSlab3D) {
      if (!run_nonSelDEFTRFGS1(pMrProt, pSeqLim, pSeqExpo, pSLC))
        return runStepFailed(kFn, "run_nonSelDEFTRFGS1 (LastEcho) failed");
    } else if (!run_DEFTRFGS1(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
      return runStepFailed(kFn, "run_DEFTRFGS1 (LastEcho) failed");
    }
    if (m_bFlowCompSS != 0) {
      // The excitation's flow-compensation lobes follow the flip-back, moved for this block only.
      if (!m_bSingleSlab3D) {
        s_lSavedGSf3Start = m_GSf3.getStartTime();
        s_lSavedGSf4Start = m_GSf4.getStartTime();
        s_lSavedGSf5Start = m_GSf5.getStartTime();
        // After the excitation the order is m_GSf5, m_GSf3, m_GSf4; here it is m_GSf4, m_GSf3,
        // m_GSf5, with the last one ending at the DEFT pulse. The old start times are put back
        // right after use, since the next train's excitation needs them.
        m_GSf4.setStartTime(m_GSDf.getTotalTime());
        m_GSf3.setStartTime(m_GSf4.getStartTime() + m_GSf4.getTotalTime());
        m_GSf5.setStartTime(m_lDEFTStartTime - m_GSf5.getTotalTime());
        if (std::fabs(m_GSf4.getAmplitude()) > 0.0001) m_GSf4.run(0);
        if (std::fabs(m_GSf3.getAmplitude()) > 0.0001) m_GSf3.run(0);
        m_GSf5.run(getTEFill(e));
        m_GSf3.setStartTime(s_lSavedGSf3Start);
        m_GSf4.setStartTime(s_lSavedGSf4Start);
        m_GSf5.setStartTime(s_lSavedGSf5Start);
      }
    } else {
      if (!m_bSingleSlab3D && !run_DEFTGS(pMrProt, pSeqLim, pSeqExpo, pSLC))
        return runStepFailed(kFn, "run_DEFTGS (LastEcho) failed");
      if (m_bSwitchHystCompGradients3D != 0 && isProt3D(pMrProt)) {
        const double dGS = m_pSBBExcite != nullptr ? m_pSBBExcite->getGSData().getdLastAmplitude() : 0.0;
        // The pair has to be over before the compensating gradient begins. With opposite signs
        // that gradient needs its full length including the ramp-down before the pulse; otherwise
        // its ramp-down is not counted. The test matches the one in prep that shortens m_GScp.
        const long X = m_GScp.getAmplitude() * dGS < 0.0 ? m_GScp.getTotalTime() : m_GScp.getDuration();
        if (!runMovedHystComp(m_HystComp3D, m_lDEFTStartTime - X, pMrProt, pSeqLim, pSeqExpo, pSLC))
          return false;
      }
    }
    if (m_bFlowCompRO == 0 && !run_DEFTGR(pMrProt, pSeqLim, pSeqExpo, pSLC))
      return runStepFailed(kFn, "run_DEFTGR (LastEcho) failed");
    if (m_bSwitchHystCompGradientsPE != 0 &&
        !runMovedHystComp(m_HystCompPE,
                          m_lDEFTStartTime + (m_pSBBExcite != nullptr ? m_pSBBExcite->getRampTimeOutsideSBB() : 0),
                          pMrProt, pSeqLim, pSeqExpo, pSLC))
      return false;
  }
  playEndOfBlock(m_lLastEchoRTEBTime + getTEFill(e) - m_lRampTimeOutsideSBB_us);
  return true;
}

// Without slice compensation the base plays the excitation, and the hysteresis pair may follow.
// With it, the excitation and its lobes are played here directly, and the pair is not used.
bool SeqBuildBlockMARLOKernel::run_ExciteRFGS(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::runExcite_RFGS";
  if (m_bFlowCompSS != 0) {
    if (m_pSBBExcite == nullptr) {
      setNLSStatus(kKernelError, kFn, "m_pSBBExcite==NULL", 1);
      return false;
    }
    if (m_pSBBExcite->getAdditionalPhase() != 0.0) {
      setNLSStatus(kKernelError, kFn, "additional phase of excitation-SBB must be zero", 1);
      return false;
    }
    if (!m_pSBBExcite->run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
      setNLSStatus(m_pSBBExcite->getNLSStatus());
      return runStepFailed(kFn, "m_pSBBExcite->run failed");
    }
    // The rephaser stays with the excitation, while the later lobes and the ramp into the
    // refocusing plateau move by the TE fill. The fill thus opens a gap between them and keeps the
    // lobes next to the pulse.
    playIfMoment(m_GSf5, 0);
    playIfMoment(m_GSf3, getTEFill(0));
    playIfMoment(m_GSf4, getTEFill(0));
    m_GSr1.run(getTEFill(0));
    return true;
  }
  if (!SeqBuildBlockSEBase::run_ExciteRFGS(pMrProt, pSeqLim, pSeqExpo, pSLC))
    return runStepFailed(kFn, "SBBSEBase::run_ExciteRFGS failed");
  if (m_bSwitchHystCompGradients3D == 0 || !isProt3D(pMrProt)) return true;
  // The partition table of the first echo decides the pair that precedes it.
  m_lADCLoopCounter = 0;
  if (!prepGradientTables(pMrProt)) return runStepFailed(kFn, "prepGradientTables failed");
  m_HystComp3D.setPointerToInputGradient(&m_G3D1);
  // Half the free time between the forward table and its rewinder in an echo block, so the pair
  // has a rhythm like that of the tables. A negative value is turned into 0 by the setter.
  m_HystComp3D.setWantedTimeBetweenGradients((m_lEchoSpacing - 2 * m_G3D1.getTotalTime() - m_GSRf.getDuration() -
                                              m_GSRf.getRampDownTime() - m_GSr2.getRampUpTime()) /
                                             2);
  // The pair may use the slice axis from the end of the compensating gradient to the ramp into the
  // first refocusing plateau.
  m_HystComp3D.setAvailableTime(m_lExciteRTEBTime - m_GSr1.getRampUpTime() - m_GScp.getStartTime() -
                                m_GScp.getTotalTime() + m_pSBBExcite->getDurationPerRequest() +
                                m_pSBBExcite->getRequiredLeadTime());
  m_HystComp3D.setStartTimeInEventBlock(m_GScp.getStartTime() + m_GScp.getTotalTime());
  return runHystComp(m_HystComp3D, pMrProt, pSeqLim, pSeqExpo, pSLC, "m_HystComp3D.prep failed",
                     "m_HystComp3D.run failed");
}

bool SeqBuildBlockMARLOKernel::run_ExciteGP(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::run_ExciteGP";
  if (m_bSingleSlab3D) playIfMoment(m_GPsp, 0);
  if (m_bSwitchHystCompGradientsPE == 0) return true;
  m_lADCLoopCounter = 0;
  if (!prepGradientTables(pMrProt)) return runStepFailed(kFn, "prepGradientTables failed");
  m_HystCompPE.setPointerToInputGradient(&m_GPE1);
  // The same rule on the phase axis. With an echo spacing of 10000, a plateau of 3000 and a table
  // of 1000 us, (10000 - 3000 - 2000) / 2 = 2500 us. The table must be prepared for the first echo
  // before its total time is read here.
  m_HystCompPE.setWantedTimeBetweenGradients((m_lEchoSpacing - m_lGSRfFlatTopTime - 2 * m_GPE1.getTotalTime()) / 2);
  m_HystCompPE.setAvailableTime(m_lExciteRTEBTime);
  m_HystCompPE.setStartTimeInEventBlock(m_pSBBExcite != nullptr ? m_pSBBExcite->getDurationPerRequest() +
                                                                      m_pSBBExcite->getRequiredLeadTime()
                                                                : 0);
  return runHystComp(m_HystCompPE, pMrProt, pSeqLim, pSeqExpo, pSLC, "m_HystCompPE.prep failed",
                     "m_HystCompPE.run failed");
}

bool SeqBuildBlockMARLOKernel::run_ExciteGR(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  if (m_bFlowCompRO == 0) {
    if (!SeqBuildBlockSEBase::run_ExciteGR(pMrProt, pSeqLim, pSeqExpo, pSLC))
      return runStepFailed("SeqBuildBlockMARLOKernel::run_ExciteGR", "SBBSEBase::run_ExciteGR failed");
    return true;
  }
  // Maxwell-term correction in place of the prephaser: +, -, -, + with no net moment.
  m_GRm1.run(0);
  // The second m_GRm2 starts one duration after the first, that is on its ramp-down, so the two
  // slopes add up to a constant amplitude and form one long negative lobe. With ramps of 200 and
  // plateaus of 450 the four start at 0, 850, 1500 and 2350 and end at 3200, the length
  // prepFlowCompRO planned for.
  m_GRm2.run(0);
  m_GRm2.run(m_GRm2.getDuration());
  m_GRm1.run(m_GRm2.getTotalTime() + m_GRm2.getDuration() + m_GRm1.getTotalTime());
  return true;
}

// After the refocusing pulse this plays the leading slice lobes: the single lobe in the fast
// variant, the two VERSE lobes in 2D, and the pair otherwise. run_GSPost makes the same choice for
// the trailing side, and the two must agree or the moments would not balance.
bool SeqBuildBlockMARLOKernel::run_RFRf(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::run_RFRf";
  if (!SeqBuildBlockSEBase::run_RFRf(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runStepFailed(kFn, "SBBSEBase::run_RFRf failed");
  if (m_bFlowCompSS == 0) return true;
  if (m_bFlowCompSSFast != 0) {
    m_GSf2.run(0);
  } else if (m_bSingleSlab3D) {
    if (!m_SS_M0M1.runGradients(firstEchoShift(m_lEcho), false)) return runStepFailed(kFn, "m_SS_M0M1.runGradients failed");
  } else if (m_verse.isVerse() && !isProt3D(pMrProt)) {
    // In 3D the pairs, prepared with the VERSE half's moments, also encode the partition.
    m_GSf1.run(0);
    m_GSf2.run(0);
  } else if (!m_SS_M0M1.runGradients(0, false)) {
    return runStepFailed(kFn, "m_SS_M0M1.runGradients failed");
  }
  return true;
}

bool SeqBuildBlockMARLOKernel::run_GSPost(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::run_GSPost";
  if (!SeqBuildBlockSEBase::run_GSPost(pMrProt, pSeqLim, pSeqExpo, pSLC))
    return runStepFailed(kFn, "SBBSEBase::run_GSPost failed");
  if (m_bFlowCompSS == 0) return true;
  const long e = m_lEcho;
  const long F = getTEFill(e) + getTEFill(e + 1);
  // Shift from the lobe position after this pulse to the ramp of the next one. Added to a start
  // time of plateau plus ramp-down, it gives the block length less the ramp-up of m_GSr2, and
  // taking off the length of a lobe makes the lobe end there.
  const long T0 = m_lEchoSpacing - m_lGSRfFlatTopTime - m_lGSRfRampDownTime + F - m_GSr2.getRampUpTime();
  if (m_bFlowCompSSFast != 0) {
    m_GSf2.run(T0 - m_GSf2.getTotalTime());
    return true;
  }
  if (m_verse.isVerse() && !isProt3D(pMrProt)) {
    // Undoes the start time of m_GSf1, which already contains the length of m_GSf2. The result is
    // m_GSf1 ending where m_GSf2 begins, the reverse of the order after the pulse.
    m_GSf1.run(T0 - 2 * m_GSf2.getTotalTime() - m_GSf1.getTotalTime());
    m_GSf2.run(T0 - m_GSf2.getTotalTime());
    return true;
  }
  const long t = (m_bSingleSlab3D ? F + firstEchoShift(e) : T0) - m_SSr_M0M1.getDurationPerRequest();
  // The pair is played time-reversed, so the moments solved for the time after a pulse also hold
  // for the time before the next one.
  if (!m_SSr_M0M1.runGradients(t, true)) return runStepFailed(kFn, "m_SSr_M0M1.runGradients failed");
  return true;
}

bool SeqBuildBlockMARLOKernel::run_TablesInnerEchos(MrProt* pMrProt, SeqLim*, SeqExpo*, sSLICE_POS*) {
  const long e = m_lEcho;
  const long s3 = firstEchoShift(e);
  // A rewinder belongs to the end of the block, so it moves with both fills, while the forward
  // table stays near the refocusing pulse and moves with the first-echo shift only.
  const long t = s3 + getTEFill(e) + getTEFill(e + 1);
  m_GPE1.run(s3);
  m_GPE2.run(t - m_GPE2.getTotalTime());
  // In full slice compensation the pairs already contain the partition encoding. Playing the
  // tables as well would encode the partition twice.
  if (pMrProt->kSpace().dimension() == SEQ::DIM_3 && (m_bFlowCompSS == 0 || m_bFlowCompSSFast != 0)) {
    m_G3D1.run(s3);
    m_G3D2.run(t - m_G3D2.getTotalTime());
  }
  return true;
}

bool SeqBuildBlockMARLOKernel::run_TablesLastEcho(MrProt* pMrProt, SeqLim*, SeqExpo*, sSLICE_POS*) {
  const long e = m_lEcho;
  const long s3 = firstEchoShift(e);
  const bool b3D = pMrProt->kSpace().dimension() == SEQ::DIM_3 && (m_bFlowCompSS == 0 || m_bFlowCompSSFast != 0);
  m_GPE1.run(s3);
  if (b3D) m_G3D1.run(s3);
  // Without this option the phase is left encoded at the end of the train. Only one fill is added
  // here, since no further refocusing pulse follows.
  if (m_bRewindTablesAfterLastEcho != 0) {
    m_GPE2.run(s3 + getTEFill(e) - m_GPE2.getTotalTime());
    if (b3D) m_G3D2.run(s3 + getTEFill(e) - m_G3D2.getTotalTime());
  }
  return true;
}

bool SeqBuildBlockMARLOKernel::runStepFailed(const char* pszFunction, const char* pszMessage) {
  if (mrfw::isSuccess(getNLSStatus())) setNLSStatus(kKernelError);
  SEQ_TRACE(1, "%s: %s", pszFunction, pszMessage);
  return false;
}

// ---- readout, receiver gain and data-header labelling ---------------------------------------

bool SeqBuildBlockMARLOKernel::run_ReadOut(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC,
                                           int iInnerEcho) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::run_ReadOut";
  if (m_pReorderInfo != nullptr) {
    const long c = m_lADCLoopCounter;
    const long lLin = m_pReorderInfo->getLinNo(c) - m_pReorderInfo->getKSCenterLin();
    const long lPar = m_pReorderInfo->getParNo(c) - m_pReorderInfo->getKSCenterPar();
    // An echo outside the region in either direction gets gain set 0. Inside it, the exporter must
    // be in the toggling mode, or the switch is refused as an error; a receiver gain of 0 in the
    // protocol leaves the current set in place.
    if (std::labs(lLin) > m_lLowGainRegionLines || std::labs(lPar) > m_lLowGainRegionPartitions) {
      m_ADC.setRxGainConfigSet(0);
    } else {
      if (pSeqExpo == nullptr || pSeqExpo->getRfasSelMode() != SEQ::RFAS_SEL_TOGGLE_GAIN) {
        setNLSStatus(kKernelError, kFn, "pSeqExpo->getRfasSelMode() != SEQ::RFAS_SEL_TOGGLE_GAIN", 1);
        return false;
      }
      if (pMrProt->rxSpec().gain() != 0) m_ADC.setRxGainConfigSet(1);
    }
  }
  if (m_bFlowCompRO == 0) {
    if (!SeqBuildBlockSEBase::run_ReadOut(pMrProt, pSeqLim, pSeqExpo, pSLC, iInnerEcho))
      return runStepFailed(kFn, "SBBSEBase::run_ReadOut failed");
    return true;
  }
  // Flow-compensated readout: the moment-nulling pair (or the single lobe) before the readout
  // gradient, time-reversed, and after it on inner echoes.
  static sFREQ_PHASE s_ADCSet;
  static sFREQ_PHASE s_ADCNeg;
  if (pSLC == nullptr) return runStepFailed(kFn, "no slice position");
  prepReadoutFreqPhase(s_ADCSet, s_ADCNeg, *pSLC);
  const long S = m_bSingleSlab3D ? getTimingShift(3, m_lEcho) : 0;
  const long u = getTEFill(m_lEcho) + S;
  // The lobes before the readout are moved by the same offset as the readout itself, which keeps
  // their end on the readout start when a TE fill or a single-slab shift applies.
  if (m_bFlowCompROFast != 0)
    m_GRf2.run(u);
  else if (!m_RO_M0M1.runGradients(u, true))
    return runStepFailed(kFn, "m_RO_M0M1.runGradients failed");
  s_ADCSet.run(u);
  if (m_bADCOn) m_ADC.run(u);
  s_ADCNeg.run(u);
  if (iInnerEcho == 0) {
    m_GROl.run(u);
    return true;
  }
  m_GRO.run(u);
  // The rephasing pair follows the readout gradient of this echo, TE fill included.
  if (m_bFlowCompROFast != 0)
    m_GRf2.run(u + m_GRO.getTotalTime() + m_GRf2.getTotalTime());
  else if (!m_RO_M0M1.runGradients(u + m_RO_M0M1.getDurationPerRequest() + m_GRO.getTotalTime(), false))
    return runStepFailed(kFn, "m_RO_M0M1.runGradients failed");
  return true;
}

// Labels the echo for the reconstruction with the counters and flags of its reordering entry. It
// must run after setADCLoopCounter and before the ADC is played. Later steps override earlier
// ones: the reference flags, the first-scan flag and the cut-offs are adjusted after the general
// values are set.
bool SeqBuildBlockMARLOKernel::run_setMdh(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::run_setMdh";
  if (m_pReorderInfo == nullptr) {
    setNLSStatus(kKernelError, kFn, "no reordering", 1);
    return false;
  }
  const ReorderInfo& r = *m_pReorderInfo;
  const long c = m_lADCLoopCounter;
  MdhProxy& mdh = m_ADC.Mdh();
  mdh.setLineCounter(static_cast<uint16_t>(r.getLinNo(c)));
  mdh.setPartitionCounter(static_cast<uint16_t>(r.getParNo(c)));
  mdh.setEchoCounter(static_cast<uint16_t>(r.getEcoNo(c)));
  mdh.setSegmentCounter(static_cast<uint16_t>(c));
  mdh.setKSpaceCentreLineNo(static_cast<uint16_t>(r.getKSCenterLin()));
  mdh.setKSpaceCentrePartitionNo(static_cast<uint16_t>(r.getKSCenterPar()));
  MrBitField<64> flags = mdh.getEvalInfoMask();
  flags.setFlags(MDH_PHASEFFT, r.isPhaseFT(c));
  flags.setFlags(MDH_D3FFT, r.isPartitionFT(c));
  flags.setFlags(MDH_FIRSTSCANINSLICE, r.isFirstScanInSlice(c));
  flags.setFlags(MDH_LASTSCANINSLICE, r.isLastScanInSlice(c));
  flags.setFlags(MDH_POSTSHAREDLINE, r.isPostShared(c));
  flags.setFlags(MDH_LASTMEASUREDLINE, r.isLastShared(c));
  flags.setFlags(MDH_SHARENOW, r.isLastScanInSlice(c));
  flags.setFlags(MDH_PATREFSCAN, r.isPATRefScan(c));
  flags.setFlags(MDH_PATREFANDIMASCAN, r.isPATRefAndImaScan(c));
  // Intrinsic-averaging reference lines: the central lines of the first accelerated averages.
  const CPat& pat = pMrProt->PAT();
  if (pat.PATMode() != SEQ::PAT_MODE_NONE && pat.RefScanMode() == SEQ::PAT_REF_SCAN_INTRINSIC_AVE) {
    const long R = pat.AccelFactPE();
    const long A = pMrProt->averages();
    // Counts the averages that fill whole cycles of the acceleration factor: 5 averages at factor
    // 2 give 4. If not even one cycle is complete, as with 1 average at factor 2, all averages
    // count.
    long lA = R >= 1 ? R * (A / R) : A;
    if (lA < R) lA = A;
    const long H = pat.RefLinesPE() / 2;
    const long d = r.getLinNo(c) - r.getKSCenterLin();
    // The reference lines lie around the centre with the extra one on the negative side: 24 lines
    // cover the distances -12 to 11.
    if (long(mdh.getAcquisitionCounter()) < lA && -H <= d && d < H) {
      flags.setFlags(MDH_PATREFSCAN, true);
      flags.setFlags(MDH_PATREFANDIMASCAN, true);
    }
  }
  // Skipped echoes are not read, so the first-scan flag moves to the first echo that is: with 1
  // discarded and 2 skipped echoes that is echo 3, counted from 0.
  if (m_lSkippedLeadingEchoes > 0)
    flags.setFlags(MDH_FIRSTSCANINSLICE, m_lEcho == m_lSkippedLeadingEchoes + m_lNumberOfDiscardedEchoes);
  const bool bLastCounted = c == m_lEchoTrainLength - 1;
  flags.setFlags(MDH_LASTSCANINMEAS, bLastCounted && m_bSavedMdhFlag1);
  flags.setFlags(MDH_LASTSCANINCONCAT, bLastCounted && m_bSavedMdhFlag2);
  mdh.setEvalInfoMask(flags);
  mdh.setPreCutOff(0);
  mdh.setPostCutOff(0);
  // Marks the readouts that count for the measurement time, by index in the train. With 8 echoes,
  // 1 skipped at the front and 2 at the end, these are index 1 and index 5, each only if
  // requested.
  if (m_bADCRelevantSet)
    m_ADC.setRelevantForMeasTime((m_bADCRelevantFirst && c == m_lSkippedLeadingEchoes) ||
                                 (m_bADCRelevantLast && c == m_lEchoTrainLength - m_lSkippedLastEchoes - 1));
  if (!run_setMdhCutOff(pMrProt, pSeqLim, pSeqExpo, pSLC)) return runStepFailed(kFn, "run_setMdhCutOff failed");
  if (kernelTrace(pSeqLim, kDebugValues)) {
    const MrBitField<64> m = mdh.getEvalInfoMask();
    SEQ_TRACE(2,
              "%s: lin:%4d par:%3d eco:%2d seg:%2d acq:%2d PeFT:%d PaFT:%d PreCut:%3d PostCut:%3d FirstInSlice:%d "
              "LastInSlice:%d LastInConc:%d LastInMeas:%d",
              kFn, int(mdh.getLineCounter()), int(mdh.getPartitionCounter()), int(mdh.getEchoCounter()),
              int(mdh.getSegmentCounter()), int(mdh.getAcquisitionCounter()), int(m.containsFlags(MDH_PHASEFFT)),
              int(m.containsFlags(MDH_D3FFT)), int(mdh.getPreCutOff()), int(mdh.getPostCutOff()),
              int(m.containsFlags(MDH_FIRSTSCANINSLICE)), int(m.containsFlags(MDH_LASTSCANINSLICE)),
              int(m.containsFlags(MDH_LASTSCANINCONCAT)), int(m.containsFlags(MDH_LASTSCANINMEAS)));
  }
  // Continuous table movement: the reference position and the real-time feedback line.
  if (pMrProt->MDS().mode() == MDS_ONCO) {
    // Both marks need the centre line. The reference position belongs to strip 0 and the feedback
    // readout to the middle strip, so a measurement with 10 strips uses strip 5.
    const bool bCentre = long(mdh.getLineCounter()) == r.getKSCenterLin();
    const long lStrip = mdh.getWord16(56);
    MrBitField<64> m = mdh.getEvalInfoMask();
    m.setFlags(MDH_MDS_REF_POSITION, bCentre && lStrip == 0);
    if ((pMrProt->bitMask() & 4) != 0) m.setFlags(MDH_RTFEEDBACK, bCentre && lStrip == pMrProt->sorvel().strips() / 2);
    mdh.setEvalInfoMask(m);
  }
  return true;
}

// Tells the reconstruction how many samples to ignore at the start and end of the line. Three
// rules apply in turn, and a later one replaces the result of an earlier one: samples taken while
// tables are still running, echoes marked free, and blanked outer lines at long echo times.
bool SeqBuildBlockMARLOKernel::run_setMdhCutOff(MrProt* pMrProt, SeqLim*, SeqExpo*, sSLICE_POS*) {
  static const char* const kFn = "SeqBuildBlockMARLOKernel::run_setMdhCutOff";
  const long lColumns = std::max(0L, pMrProt->kSpace().baseResolution());
  long p = 0;
  long q = 0;
  if (m_bUseVET2D != 0) {
    const long dwell = m_ADC.getDwellTime();
    if (dwell <= 0) {
      setNLSStatus(kKernelError, kFn, "readout dwell time of 0", 1);
      return false;
    }
    // Time at which the slowest phase or slice gradient ends. What reaches beyond the start of the
    // ADC has disturbed the first samples; a table that ends in time gives X = 0.
    const long A = std::max(m_GPE1.getTotalTime(), m_GPE2.getTotalTime()) + m_GSRf.getDuration();
    const long B = std::max({m_G3D1.getTotalTime(), m_G3D2.getTotalTime(), m_SS_M0M1.getMaxDuration(),
                             m_SSr_M0M1.getMaxDuration()}) +
                   m_GSs1.getTotalTime() + m_GSRf.getDuration();
    const long X = std::max(0L, std::max(A, B) - (m_lGROStartTime + m_lShiftADC));
    // Converts microseconds to samples with a dwell time in nanoseconds, and carries a negative
    // sign. An overlap of 40 us at 5000 ns gives n = -8, hence 9 samples cut at the front and 8 at
    // the end; no overlap gives 1 and 0.
    const long n = static_cast<long>(double(X) * -1000.0 / double(dwell));
    p = 1 - n;
    q = (1 - n > 0) ? -n : 0;
  }
  MdhProxy& mdh = m_ADC.Mdh();
  const ReorderInfo* pR = m_pReorderInfo;
  if (pR != nullptr && pR->isFreeBit1(m_lADCLoopCounter)) {
    p = lColumns;
    q = 0;
  }
  // At long echo times the outermost lines are blanked by cutting them completely. The threshold
  // and the blanked time are scaled by 1000 to the unit of the echo spacing: 40 with a spacing of
  // 5000 blanks 8 lines.
  if (pR != nullptr && pMrProt->te()[0] > m_lBlankingTEThreshold * 1000 && m_lEchoSpacing > 0) {
    long b = m_lTEToBeBlanked * 1000 / m_lEchoSpacing;
    const long L = pR->getHighestLinNo();
    const long K = static_cast<long>(0.75 * double(lColumns));
    if (L - b + 1 < K) b = std::max(0L, L - K + 1);
    if (L - pR->getLinNo(m_lADCLoopCounter) < b) {
      p = lColumns;
      q = 0;
    }
  }
  // A cut never removes more than the line has.
  mdh.setPreCutOff(static_cast<uint16_t>(std::clamp(p, 0L, lColumns)));
  mdh.setPostCutOff(static_cast<uint16_t>(std::clamp(q, 0L, lColumns)));
  return true;
}
