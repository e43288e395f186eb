/*
 * Plays three spoiler trapezoids at once in an event block of their own. The setters only store
 * values; prep turns them into one moment per axis, shapes the gradients within the limits of the
 * gradient mode and fixes the block duration, and run then plays what prep left behind. So a
 * moment, time or mode changed after prep has no effect until the next prep. Both report failure
 * as false with the status stored, and run refuses to play while the block is not prepared.
 */
#include "sbb/SeqBuildBlockSpoilGrad.h"

#include "common/Raster.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/ProtPhysics.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sSLICE_POS.h"

#include <algorithm>
#include <cmath>

SeqBuildBlockSpoilGrad::SeqBuildBlockSpoilGrad(SBBList* pSBBList) : SeqBuildBlock(pSBBList) {
  setIdent("SpoilGrad");
  m_aGrad[0].setIdent("SpoilRead");
  m_aGrad[1].setIdent("SpoilPhase");
  m_aGrad[2].setIdent("SpoilSlice");
}
SeqBuildBlockSpoilGrad::~SeqBuildBlockSpoilGrad() = default;

void SeqBuildBlockSpoilGrad::setMoments(double dRead, double dPhase, double dSlice) {
  resetMoments();
  setMomentsConstant(dRead, dPhase, dSlice);
}

void SeqBuildBlockSpoilGrad::setMomentsConstant(double dRead, double dPhase, double dSlice) {
  m_adConst[0] = dRead;
  m_adConst[1] = dPhase;
  m_adConst[2] = dSlice;
}

void SeqBuildBlockSpoilGrad::setMomentsFor10mm(double dRead, double dPhase, double dSlice) {
  m_adFor10mm[0] = dRead;
  m_adFor10mm[1] = dPhase;
  m_adFor10mm[2] = dSlice;
}

void SeqBuildBlockSpoilGrad::resetMoments() {
  for (int i = 0; i < 3; ++i) m_adConst[i] = m_adFor10mm[i] = 0.0;
}

double SeqBuildBlockSpoilGrad::getMoment(int iAxis) const { return iAxis >= 0 && iAxis < 3 ? m_adMoment[iAxis] : 0.0; }

// The floor applies before the rounding: 5 gives 20 and 47 gives 40. Until this is called the
// stored duration is 0.
void SeqBuildBlockSpoilGrad::setDuration(long lDuration_us) { m_lDuration_us = mrfw::D10(std::max(20L, lDuration_us)); }

bool SeqBuildBlockSpoilGrad::prep(MrProt* pMrProt, SeqLim*, SeqExpo*) {
  resetPrepared();
  if (pMrProt == nullptr) return setNLSStatus(mrfw::kSeqError);
  const double g = std::fabs(mrfw::rt::larmorConst(*pMrProt));
  // With g near 42.58e6 Hz/T this is about 2349 mT/m x us, so a factor of 2 in m_adFor10mm adds
  // about 4697. A zero g drops the factor part and leaves the constant moments.
  const double perCycle10mm = g > 0.0 ? 1e12 / (g * 10.0) : 0.0; // one cycle over 10 mm
  const long fixed = m_lAvailableTime_us > 0 ? m_lAvailableTime_us : m_lDuration_us;
  long duration = m_lCalcMode == 1 ? fixed : m_lDuration_us;
  for (int i = 0; i < 3; ++i) {
    m_adMoment[i] = m_adConst[i] + m_adFor10mm[i] * perCycle10mm;
    sGRAD_PULSE_TRAP& grad = m_aGrad[i];
    grad.setMaxMagnitude(getMaxMagnitude(m_eGradientMode, i));
    grad.setMinRiseTime(getMinRiseTime(m_eGradientMode, i));
    // Fixed-time mode stretches each axis over the same time; the other mode lets the axes differ
    // in length.
    const bool ok = m_lCalcMode == 1 ? grad.prepSymmetricTOTExactMomentum(m_adMoment[i], fixed)
                                     : grad.prepSymmetricTOTShortestTime(m_adMoment[i]);
    if (!ok) return setNLSStatus(grad.getNLSStatus());
    // With a set duration of 1000 and axes of 800, 1200 and 600 us the block lasts 1200. The axes
    // start together, so the shorter ones end early.
    if (m_lCalcMode != 1) duration = std::max(duration, grad.getTotalTime());
  }
  // A maximum of 0 means no limit. The test covers the fixed time as well, not just the shortest
  // timing.
  if (m_lMaxTime_us > 0 && duration > m_lMaxTime_us) return setNLSStatus(mrfw::rt::kGradTime);
  setDurationPerRequest(duration);
  setEnergyPerRequest(0.0);
  setPrepared();
  return setNLSStatus(mrfw::kInternalSuccess);
}

bool SeqBuildBlockSpoilGrad::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS* pSLC) {
  if (!isPrepared()) return setNLSStatus(mrfw::rt::kGradTime);
  const long duration = getDurationPerRequest();
  // Nothing to play counts as success, and no event block is opened.
  if (duration <= 0 || getbSkipOnRun()) return true;
  // The gradients start at the block's start time in its event block (a fill before them).
  const long start = std::max(0L, m_lStartTimeInEventBlock_us);
  NLS_STATUS status = fRTEBInit(pSLC != nullptr ? pSLC->getROT_MATRIX() : nullptr);
  // The fRTEI gradient slots run phase, read, slice, so axis 0 goes into the slot after that of
  // axis 1. An axis without duration is left out, and after a failure the later steps are skipped.
  if (mrfw::isSuccess(status) && m_aGrad[0].getTotalTime() > 0)
    status = fRTEI(start, nullptr, nullptr, nullptr, nullptr, &m_aGrad[0], nullptr, nullptr);
  if (mrfw::isSuccess(status) && m_aGrad[1].getTotalTime() > 0)
    status = fRTEI(start, nullptr, nullptr, nullptr, &m_aGrad[1], nullptr, nullptr, nullptr);
  if (mrfw::isSuccess(status) && m_aGrad[2].getTotalTime() > 0)
    status = fRTEI(start, nullptr, nullptr, nullptr, nullptr, nullptr, &m_aGrad[2], nullptr);
  // The empty event marks the end of the block: start 100 and duration 1200 put it at 1300, even
  // when each trapezoid ends sooner.
  if (mrfw::isSuccess(status))
    status = fRTEI(start + duration, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (mrfw::isSuccess(status)) status = fRTEBFinish();
  if (mrfw::isFailure(status)) {
    // Drops a block that is still open; the status returned stays that of the first step that
    // failed.
    if (mrfw::rt::recorder().isOpen()) mrfw_fRTEBAbort();
    return setNLSStatus(status);
  }
  return true;
}
