/*
 * Presets entry 0 and adds up channel words, so selected entries holding 1 and 4 give 5.
 */
#include "protocol/MrCoilSelect.h"

MrCoilSelect::MrCoilSelect() {
  m_elements[0].CoilElementID("Body");
  m_elements[0].selected(true);
  m_elements[0].rxChannel(1);
}

long MrCoilSelect::getNumOfUsedRxChan() const {
  long n = 0;
  for (const auto& e : m_elements)
    if (e.selected() && e.rxChannel() != 0) n += e.rxChannel();
  return n;
}
