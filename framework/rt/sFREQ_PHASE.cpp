/*
 * Computes the oscillator's frequency and phase for RF pulses and readouts and passes them to the
 * event record. Each prepNeg runs the matching prepSet first and then turns its result into the
 * undoing event. Setters may change the values after a prep, so mrfw_fill records and checks the
 * current ones.
 */
#include "rt/sFREQ_PHASE.h"

#include "config/System.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"

#include <cmath>

namespace {
// Hz per (mT/m x mm): g [Hz/T] x 1e-3 [T per mT] x 1e-3 [m per mm].
constexpr double kFreqScale = 1e-6;
} // namespace

double sFREQ_PHASE::readoutLarmor() const {
  return m_dLarmor != 0.0 ? m_dLarmor : double(mrfw::cfg::system().nuclei[0].g);
}

bool sFREQ_PHASE::prepSet(const sSLICE_POS& rSlice, const sRF_PULSE& rRF) {
  m_bReset = false;
  // With g = 42.576e6 Hz/T, 10 mT/m and a shift of 20 mm this gives 8515.2 Hz.
  m_dFrequency = rRF.getLarmorConst() * rRF.getGSAmplitude() * rSlice.getSliceShift() * kFreqScale;
  m_dPhase = rRF.getInitialPhase();
  m_NLSStatus = mrfw::rt::kOk;
  return true;
}

bool sFREQ_PHASE::prepSet(const sSLICE_POS& rSlice, const sREADOUT&, const sGRAD_PULSE& rRO, long lLineOffset,
                          long lPartitionOffset) {
  m_bReset = false;
  m_dFrequency = readoutLarmor() * rRO.getAmplitude() * rSlice.getSliceOffCenterRO() * kFreqScale;
  double phase = 0.0;
  // Phase is summed in cycles: line offset 10, off-centre 30 and FOV 300 make one cycle, 360
  // degrees. A zero FOV or thickness drops its term instead of dividing by it.
  if (rSlice.getPhaseFOV() > 0.0) phase += double(lLineOffset) * rSlice.getSliceOffCenterPE() / rSlice.getPhaseFOV();
  if (rSlice.getThickness() > 0.0) phase += double(lPartitionOffset) * rSlice.getSliceShift() / rSlice.getThickness();
  m_dPhase = 360.0 * phase;
  m_NLSStatus = std::isfinite(m_dFrequency) && std::isfinite(m_dPhase) ? mrfw::rt::kOk : mrfw::rt::kInvalidNumber;
  return !mrfw::isFailure(m_NLSStatus);
}

bool sFREQ_PHASE::prepNeg(const sSLICE_POS& rSlice, const sRF_PULSE& rRF) {
  const bool ok = prepSet(rSlice, rRF);
  m_dPhase = -m_dPhase;
  m_dFrequency = 0.0;
  m_bReset = true;
  return ok;
}

bool sFREQ_PHASE::prepNeg(const sSLICE_POS& rSlice, const sREADOUT& rADC, const sGRAD_PULSE& rRO, long lLineOffset,
                          long lPartitionOffset) {
  const bool ok = prepSet(rSlice, rADC, rRO, lLineOffset, lPartitionOffset);
  m_dPhase = -m_dPhase;
  m_dFrequency = 0.0;
  m_bReset = true;
  return ok;
}

NLS_STATUS sFREQ_PHASE::mrfw_fill(mrfw::rt::EventRecord& rec) const {
  rec.fp = mrfw::rt::FreqPhaseValues{m_dFrequency, m_dPhase, static_cast<uint8_t>(m_bReset ? 1 : 0)};
  return std::isfinite(m_dFrequency) && std::isfinite(m_dPhase) ? mrfw::rt::kOk : mrfw::rt::kInvalidNumber;
}
