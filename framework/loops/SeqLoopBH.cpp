/*
 * Adds breath-hold timing to SeqLoop: a measurement is split into breath-holds no longer than the
 * configured limit, and the pauses between them are added to the total time. The breath-hold
 * count, the total time and the interleaving query depend on isBreathHold, so other navigator
 * modes get one breath-hold and no pause. Two file-wide switches force convProt and receive to
 * fail until they are cleared, by their setters or by the registered reset callbacks.
 */
#include "loops/SeqLoopBH.h"

#include "common/Context.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "protocol/MrProt.h"
#include "sbb/Saturation.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {
constexpr long kNavigatorBreathHold = 16;

bool s_bFailConvProt = false;
const bool s_registered = mrfw::registerReset("loops.convProt", [] { s_bFailConvProt = false; });
NLS_STATUS s_lFailReceive = 0;
const bool s_registeredReceive = mrfw::registerReset("loops.receive", [] { s_lFailReceive = 0; });
} // namespace

SeqLoopBH::SeqLoopBH() = default;
SeqLoopBH::~SeqLoopBH() = default;

// Compares the exact dynamic type, so an object of a derived class gets false even if that class
// overrides nothing.
bool SeqLoopBH::dryWalkStepsAreTheFrameworks() const { return typeid(*this) == typeid(SeqLoopBH); }

bool SeqLoopBH::init(SeqLim*) {
  m_NLSStatus = mrfw::loop::kLoopOk;
  m_bInitialized = true;
  return true;
}

bool SeqLoopBH::init(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  // A null protocol fails before the other init runs, so m_bInitialized keeps its earlier value.
  if (pMrProt == nullptr) return fail(mrfw::loop::kInvalidSetting);
  return init(pSeqLim);
}

bool SeqLoopBH::adaptRSatPos(SeqBuildBlockRSat* apRSat, long lCount) {
  // A null array is accepted when lCount is zero or negative, because the loop below then does
  // nothing.
  if (apRSat == nullptr && lCount > 0) return fail(mrfw::loop::kInvalidSetting);
  for (long k = 0; k < lCount; ++k) apRSat[k].mrfw_setRegionIndex(k);
  return true;
}

bool SeqLoopBH::setVexaProgram(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double dDataRate_MBps,
                               SEQ::ReorderingScheme eScheme, const char* pszProgram) {
  if (pszProgram == nullptr) return SeqLoop::setVexaProgram(pMrProt, pSeqLim, pSeqExpo, dDataRate_MBps, eScheme);
  if (pSeqExpo == nullptr) return fail(mrfw::loop::kInvalidSetting);
  pSeqExpo->setVEXAProgramFilename(pszProgram);
  return true;
}

bool SeqLoopBH::isBreathHold(const MrProt* pMrProt) const {
  return pMrProt != nullptr && pMrProt->NavigatorParam().mode() == kNavigatorBreathHold;
}

bool SeqLoopBH::isRespTriggered(const MrProt* pMrProt) const {
  if (pMrProt == nullptr) return false;
  return pMrProt->physiology().signal(1) == SEQ::SIGNAL_RESPIRATION &&
         pMrProt->physiology().method(1) == SEQ::METHOD_TRIGGERING;
}

long SeqLoopBH::getNoOfBreathHolds(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (!isBreathHold(pMrProt)) return 1;
  const long maxDuration = mrfw::cfg::system().bh.maxDuration_us;
  // A limit of zero or less cannot divide the time below, so it counts as a single breath-hold.
  if (maxDuration <= 0) return 1;
  const double t = SeqLoop::getMeasurementTimeUsec(pMrProt, pSeqLim, 0);
  // Rounds up so that no breath-hold exceeds the limit: 50 s with a 20 s limit gives 2.5, hence 3.
  // The minimum of 1 covers a measurement time of zero and keeps the division in
  // getTotalMeasTimeUsec valid.
  return std::max(1L, static_cast<long>(std::ceil(t / double(maxDuration))));
}

double SeqLoopBH::calcDataAmount_MByte(MrProt* pMrProt, SeqLim*, long lReadoutsPerKernel) {
  if (pMrProt == nullptr || lReadoutsPerKernel < 0) return 0.0;
  const double columns = double(pMrProt->kSpace().baseResolution()) * mrfw::cfg::system().readoutOSFactor;
  const double channels = double(std::max(1L, pMrProt->coilInfo().getNumOfUsedRxChan()));
  // The exponent -20 divides by 1048576. For example, 128 imaging calls x 1 readout x 8 bytes x
  // 512 oversampled columns x 2 channels gives exactly 1.0.
  return std::ldexp(double(getlImagingCalls()) * double(lReadoutsPerKernel) * 8.0 * columns * channels, -20);
}

long SeqLoopBH::getBreathHoldPause_us() const { return mrfw::cfg::system().bh.pause_us; }

double SeqLoopBH::getTotalMeasTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim) {
  const double total = SeqLoop::getTotalMeasTimeUsec(pMrProt, pSeqLim);
  const long lBreathHolds = getNoOfBreathHolds(pMrProt, pSeqLim);
  // Stored before the early return, so the value is also refreshed without breath-holds, where the
  // divisor is 1.
  m_dMeasureTimePerBreathhold_us = SeqLoop::getMeasurementTimeUsec(pMrProt, pSeqLim, 0) / double(lBreathHolds);
  if (!isBreathHold(pMrProt)) return total;
  // Pauses lie only between the breath-holds of one measurement: 3 breath-holds with a 5 s pause
  // and 2 measurements add 2 x 5 x 2 = 20 s.
  const long pauses = lBreathHolds - 1;
  return total + double(pauses * getBreathHoldPause_us()) * double(m_lMeasurements);
}

bool SeqLoopBH::seriesInterlInBH(const MrProt* pMrProt) const {
  return isBreathHold(pMrProt) && pMrProt->kSpace().multiSliceMode() == SEQ::MSM_INTERLEAVED;
}

bool SeqLoopBH::convProt(const MrProt&, MrProt&) { return !s_bFailConvProt; }

void SeqLoopBH::mrfw_failConvProt(bool bFail) { s_bFailConvProt = bFail; }

bool SeqLoopBH::receive(SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQData& rData) {
  // Checked first, so SeqLoop::receive does not see the data while a failure is forced.
  if (s_lFailReceive != 0) return fail(s_lFailReceive);
  return SeqLoop::receive(pSeqLim, pSeqExpo, rData);
}

void SeqLoopBH::mrfw_failReceive(NLS_STATUS status) { s_lFailReceive = status; }
