/*
 * Creates the controller on first use, converts the recorder's microsecond clock to milliseconds,
 * and registers a reset that restores the switch and TR defaults.
 */
#include "rt/RTController.h"

#include "common/Context.h"
#include "rt/mrfw/Recorder.h"

RTController& RTController::getInstance() {
  static RTController instance;
  return instance;
}

double RTController::getCurrentTime_ms() const { return double(mrfw::rt::recorder().now_us()) / 1000.0; }

void RTController::mrfw_reset() {
  m_bSwitch = false;
  m_dTR_s = 0.0;
}

namespace {
const bool s_registered = mrfw::registerReset("RTController", [] { RTController::getInstance().mrfw_reset(); });
}
