#include "config/Coils.h"

#include "common/Context.h"
#include "config/System.h"
#include "protocol/MrCoilSelect.h"

#include <algorithm>
#include <iostream>

SelectedCoilElements::SelectedCoilElements(const MrCoilSelect& coilInfo, const MeasCoilContext&) {
  for (long i = 0; i < MrCoilSelect::size(); ++i) {
    const MrCoilElement& e = coilInfo[i];
    if (!e.selected()) continue;
    Element sel;
    sel.elementId = e.CoilElementID();
    if (const mrfw::cfg::Coil* coil = mrfw::cfg::system().findCoil(sel.elementId)) {
      sel.applProps = coil->applProps;
      sel.channels = coil->channels;
    } else {
      sel.channels = e.rxChannel() != 0 ? 1 : 0;
    }
    m_aElements.push_back(std::move(sel));
  }
}

bool SelectedCoilElements::isOneApplProp(const char* prop) const {
  if (prop == nullptr) return false;
  return std::any_of(m_aElements.begin(), m_aElements.end(), [prop](const Element& e) {
    return std::find(e.applProps.begin(), e.applProps.end(), prop) != e.applProps.end();
  });
}

long SelectedCoilElements::getNumberOfChannels() const {
  long n = 0;
  for (const Element& e : m_aElements) n += e.channels;
  return n;
}

void CoilPlugs::setPlug(int i, long id, long nibbles) {
  if (i < 0 || i >= kPlugs) return;
  m_alPlugId[i] = id;
  m_alNibbles[i] = nibbles;
}

void CoilPlugs::print() const {
  for (int i = 0; i < kPlugs; ++i)
    std::cout << "plug " << i << ": id " << m_alPlugId[i] << ", nibbles " << m_alNibbles[i] << '\n';
}

namespace {
bool s_bFailUpdateMeasCoil = false;
const bool s_registeredUpdateMeasCoil =
    mrfw::registerReset("config.updateMeasCoil", [] { s_bFailUpdateMeasCoil = false; });
} // namespace

bool SpuSer2MeasCoil::updateMeasCoil(CoilPlugs&, MeasCoilContext&, char*, int, long*, int) {
  return !s_bFailUpdateMeasCoil;
}

void SpuSer2MeasCoil::mrfw_failUpdateMeasCoil(bool bFail) { s_bFailUpdateMeasCoil = bFail; }
