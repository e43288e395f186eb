#include "config/GPAProxy.h"

#include "common/Context.h"
#include "config/System.h"

using mrfw::cfg::system;

namespace {
bool& phaseEncodingEnabled() {
  static bool enabled = true;
  return enabled;
}
const bool registered = mrfw::registerReset("config.gpa", [] { phaseEncodingEnabled() = true; });
} // namespace

double GPAProxy::getGradMaxAmplNominal() { return system().grad.maxAmplNominal; }
double GPAProxy::getGradMaxAmplAbsolute() { return system().grad.maxAmplAbsolute; }
double GPAProxy::getGradMinRiseTime(long mode) { return system().gradMode(mode).minRise; }
double GPAProxy::getGradMinRiseTimeAbsolute() { return system().grad.minRiseAbsolute; }
long GPAProxy::getGradSwitchTime() { return system().grad.switchTime_us; }

bool GPAProxy::isPhaseEncodingEnabled() { return phaseEncodingEnabled(); }
void GPAProxy::disablePhaseEncoding() { phaseEncodingEnabled() = false; }
void GPAProxy::enablePhaseEncoding() { phaseEncodingEnabled() = true; }
