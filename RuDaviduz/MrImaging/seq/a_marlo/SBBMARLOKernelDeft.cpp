#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelDeft.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/SEQDebugMode.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint32_t kDebugHystComp = 0x01000000u;
constexpr double kMaxTime_us = 3.6e9;

// A time on the 10 us raster, rounded down (bUp false) or up; a value within 1e-10 of the raster
// stays; clipped to [0, 3.6e9] (a value that is not a number counts as 0).
long toRaster(double t, bool bUp) {
  if (std::isnan(t)) return 0;
  const double q = t / 10.0;
  double v = t;
  if (std::fabs(q - std::round(q)) >= 1e-10) v = std::round((bUp ? t + 5.0 : t - 5.0) * 0.1) * 10.0;
  v = std::clamp(v, 0.0, kMaxTime_us);
  return static_cast<long>(v + 0.1);
}

} // namespace

SeqBuildBlockHysteresisCompensateGradients::SeqBuildBlockHysteresisCompensateGradients(SBBList* pSBBList)
    : SeqBuildBlock(pSBBList), m_G1("HystComp G1"), m_G2("HystComp G2") {
  setIdent("HystComp");
}

SeqBuildBlockHysteresisCompensateGradients::~SeqBuildBlockHysteresisCompensateGradients() = default;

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

void SeqBuildBlockHysteresisCompensateGradients::setAvailableTime(long lTime) {
  m_lAvailableTime = std::max(0L, lTime);
  resetPrepared();
}

void SeqBuildBlockHysteresisCompensateGradients::setWantedTimeBetweenGradients(long lTime) {
  m_lWantedTimeBetweenGradients = std::max(0L, lTime);
  resetPrepared();
}

void SeqBuildBlockHysteresisCompensateGradients::setStartTimeInEventBlock(long lTime) {
  m_lStartTimeInEventBlock = std::max(0L, lTime);
}

void SeqBuildBlockHysteresisCompensateGradients::updateGradientPerformance(SEQ::Gradients eMode) {
  SeqBuildBlock::updateGradientPerformance(eMode);
  const double dRise = getMinRiseTime(eMode, 0);
  const double dMax = getMaxMagnitude(eMode, 0);
  m_G1.setMinRiseTime(dRise);
  m_G2.setMinRiseTime(dRise);
  m_G1.setMaxMagnitude(dMax);
  m_G2.setMaxMagnitude(dMax);
}

bool SeqBuildBlockHysteresisCompensateGradients::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  static const char* const ptModule = "HystComp::prep";
  if (m_pInputGradient == nullptr) {
    setNLSStatus(mrfw::kSeqError, ptModule, "missing pointer to input gradient. use setPointerToInputGradient.", 1);
    return false;
  }
  resetPrepared();
  if (pMrProt != nullptr) {
    const SEQ::Gradients eMode = pMrProt->gradSpec().mode();
    if (didGradPerfChange(eMode)) updateGradientPerformance(eMode);
  }

  const double A = m_pInputGradient->getAmplitude();
  const double dAbsA = std::fabs(A);
  const double P = (A > 0.0 ? 1.0 : -1.0) * (m_bAmplitudeInverted ? -1.0 : 1.0);
  const double dRise = m_G1.getMinRiseTime();

  const long lRampWanted = toRaster(dRise * dAbsA, true);
  const long lRampAllowed = toRaster(double(m_lAvailableTime / 4), false);
  const long r = std::min(lRampAllowed, lRampWanted);

  // A rise time of 0 sets no slew bound on the amplitude.
  const double dSlewBound = dRise > 0.0 ? double(r) / dRise : std::numeric_limits<double>::infinity();
  const double a = std::min({dAbsA, dSlewBound, m_G1.getMaxMagnitude()});

  const long lFlatAllowed = toRaster(double((m_lAvailableTime - 4 * r) / 2), false);
  const double M = m_pInputGradient->getMaxwellIntegral();
  const long lFlatWanted = a > 0.0 ? toRaster(M / (2.0 * a * a) - (2.0 / 3.0) * double(r) + 0.5, false) : 0;
  const long f = std::min(lFlatWanted, lFlatAllowed);

  const long g = std::min(m_lWantedTimeBetweenGradients, m_lAvailableTime - 4 * r - 2 * f);
  if (g < 0) {
    setNLSStatus(mrfw::kSeqError, ptModule, "unexpected error: lGotTimeBetweenGradients < 0.", 1);
    return false;
  }

  if (!m_G1.prepAmplitude(r, r + f, r, P * a)) {
    setNLSStatus(m_G1.getNLSStatus(), ptModule, "unexpected error: m_G1.prepAmplitude failed.", 1);
    return false;
  }
  if (!m_G2.prepAmplitude(r, r + f, r, -P * a)) {
    setNLSStatus(m_G2.getNLSStatus(), ptModule, "unexpected error: m_G2.prepAmplitude failed.", 1);
    return false;
  }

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

int SeqBuildBlockMARLOKernel::setTEFillTimes(SeqLim* pSeqLim, long lWantedEchoSpacing) {
  return SeqBuildBlockSEBase::setTEFillTimes(pSeqLim, lWantedEchoSpacing);
}

double SeqBuildBlockMARLOKernel::getdGradientAreaPerTR_RO() { return m_dGradientAreaPerTR_RO; }

double SeqBuildBlockMARLOKernel::getdGradientAreaPerTR_SS() { return m_dGradientAreaPerTR_SS; }

void SeqBuildBlockMARLOKernel::setEchoTrainLength(long lLength) {
  m_lEchoTrainLength = std::max(1L, lLength);
}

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

void SeqBuildBlockMARLOKernel::setUseAvailableTimeForGradientTables(int bValue) {
  m_bUseAvailableTimeForGradientTables = bValue;
  m_bUseVET2D = 0;
  resetPrepared();
}

void SeqBuildBlockMARLOKernel::setUseVET2D(int bValue) {
  m_bUseVET2D = bValue;
  if (bValue != 0 && m_bUseAvailableTimeForGradientTables == 0) {
    m_bUseAvailableTimeForGradientTables = 1;
    resetPrepared();
  }
}

void SeqBuildBlockMARLOKernel::setSupport2DEllipticalFilter(int bValue) {
  m_bSupport2DEllipticalFilter = bValue;
  resetPrepared();
}

void SeqBuildBlockMARLOKernel::setMinAmplitudeForGradientTables(double dValue) {
  m_dMinAmplitudeForGradientTables = dValue;
  resetPrepared();
}

void SeqBuildBlockMARLOKernel::setLowGainRegion(long lLines, long lPartitions) {
  m_lLowGainRegionLines = std::max(-1L, lLines);
  m_lLowGainRegionPartitions = std::max(-1L, lPartitions);
}

void SeqBuildBlockMARLOKernel::resetLowGainRegion() { setLowGainRegion(-1, -1); }
