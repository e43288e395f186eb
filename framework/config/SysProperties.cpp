#include "config/SysProperties.h"

#include "config/GPAProxy.h"
#include "config/System.h"

#include <algorithm>
#include <cmath>

using mrfw::cfg::system;

double SysProperties::getNominalB0() { return system().b0_T; }
double SysProperties::getNominalBZero() { return system().b0_T; }

double SysProperties::getGradMaxAmpl(long mode) { return system().gradMode(mode).maxAmpl; }
double SysProperties::getGradMinRiseTime(long mode) { return system().gradMode(mode).minRise; }
double SysProperties::getGradMaxAmplNominal() { return system().grad.maxAmplNominal; }
double SysProperties::getGradMaxAmplAbsolute() { return system().grad.maxAmplAbsolute; }

double SysProperties::getFoVMax() { return system().fovMax_mm; }

long SysProperties::getMinDurationBetweenReadoutAndRFPulse() { return system().minDist.adcToRf; }
long SysProperties::getMinDurationBetweenRFPulseAndReadout() { return system().minDist.rfToAdc; }
long SysProperties::getMinDurationBetweenReadoutAndReadout(double dwell_us) {
  const double twoDwell = std::isfinite(dwell_us) && dwell_us > 0.0 ? 2.0 * dwell_us : 0.0;
  return std::max(system().minDist.adcToAdc, static_cast<long>(std::ceil(twoDwell)));
}

double SysProperties::getRFPAMaxPower(MrProt*, const MeasCoilContext&) { return system().rf.maxPower_W; }
double SysProperties::getRFPAMaxAveragePower(MrProt*, const MeasCoilContext&) {
  return system().rf.maxAvgPower_W;
}
double SysProperties::getRFPAMaxGatingDutyCycle(MrProt*, const MeasCoilContext&) {
  return system().rf.maxGatingDuty;
}
double SysProperties::getRFPADicoTalesDamping(MrProt*, const MeasCoilContext&) {
  return system().rf.damping_dB;
}
bool SysProperties::getRFPADeratingReflectionLimit(MrProt*, const MeasCoilContext&, double& limit) {
  limit = system().rf.reflLimit;
  return true;
}
double SysProperties::getRFPAMaxCapChargeNormalized(MrProt*, const MeasCoilContext&) {
  return system().rf.maxCapCharge;
}

bool SysProperties::isPellam() { return system().pellam; }
bool SysProperties::isCorsa() { return system().corsa; }
bool SysProperties::isTuxil() { return system().tuxil; }
bool SysProperties::isIdrun() { return system().idrun; }
bool SysProperties::isPemdor() { return system().pemdor; }
bool SysProperties::isDarvop() { return system().darvop; }
bool SysProperties::isMirtal() { return system().mirtal; }
bool SysProperties::isLowField() { return system().lowField; }

bool SysProperties::isPhaseEncodingEnabled() { return GPAProxy::isPhaseEncodingEnabled(); }

long SysProperties::getCoilCtrlLead() { return system().coilCtrlLead_us; }
