#include "export/SeqExpo.h"

void SeqExpo::setVEXAProgramParam(long index, long value) {
  if (index >= 0 && index < kVEXAParams) m_v.m_alVEXAParam[index] = value;
}
long SeqExpo::getVEXAProgramParam(long index) const {
  return index >= 0 && index < kVEXAParams ? m_v.m_alVEXAParam[index] : 0;
}

void SeqExpo::setAsymmetricEcho(long index, double asymmetry) {
  if (index >= 0 && index < kAsymmetricEchoes) m_v.m_adAsymmetricEcho[index] = asymmetry;
}
double SeqExpo::getAsymmetricEcho(long index) const {
  return index >= 0 && index < kAsymmetricEchoes ? m_v.m_adAsymmetricEcho[index] : 0.0;
}

void SeqExpo::setMaxwellCoefficients(int index, float value) {
  if (index >= 0 && index < kMaxwellCoefficients) m_v.m_afMaxwell[index] = value;
}
float SeqExpo::getMaxwellCoefficients(int index) const {
  return index >= 0 && index < kMaxwellCoefficients ? m_v.m_afMaxwell[index] : 0.0f;
}

void SeqExpo::addtoSequenceVariant(const char* variant) {
  m_v.m_asSequenceVariant.emplace_back(variant != nullptr ? variant : "");
}

bool SeqExpo::resetAllRFBlockInfos() {
  m_v.m_aRFBlocks.clear();
  return true;
}

bool SeqExpo::addRFBlockInfo(double duration_s, long valueType, const MeasNucleus& nucleus, double energy_Ws,
                             long energyType, long r1, long r2, long r3) {
  return addRFBlockInfo(duration_s, valueType, nucleus.getName(), energy_Ws, energyType, r1, r2, r3);
}

bool SeqExpo::addRFBlockInfo(double duration_s, long valueType, const char* nucleus, double energy_Ws,
                             long energyType, long r1, long r2, long r3) {
  if (m_v.m_aRFBlocks.size() >= kMaxRFBlocks) return false;
  RFBlockInfo info;
  info.duration_s = duration_s;
  info.valueType = valueType;
  info.nucleus = nucleus != nullptr ? nucleus : "";
  info.energy_Ws = energy_Ws;
  info.energyType = energyType;
  info.reserved[0] = r1;
  info.reserved[1] = r2;
  info.reserved[2] = r3;
  m_v.m_aRFBlocks.push_back(std::move(info));
  return true;
}
