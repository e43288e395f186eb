/*
 * Looks up RF-pulse entries by exact name in a linear search and appends missing ones, so create
 * never adds a second entry of the same name.
 */
#include "protocol/MrTX.h"

RFPulse* RFPulseList::getbyName(const std::string& id) {
  for (auto& e : m_entries)
    if (e.name() == id) return &e;
  return nullptr;
}

const RFPulse* RFPulseList::getbyName(const std::string& id) const {
  for (const auto& e : m_entries)
    if (e.name() == id) return &e;
  return nullptr;
}

bool RFPulseList::create(const std::string& id, RFPulse*& entry) {
  entry = getbyName(id);
  if (entry) return true;
  // Checked after the lookup, so a full list still returns the entries it holds.
  if (id.empty() || size() >= kMaxEntries) return false;
  m_entries.emplace_back(id);
  entry = &m_entries.back();
  return true;
}
