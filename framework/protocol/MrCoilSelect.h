#pragma once
// Coil selection: 33 coil-element entries {element identifier, selected, receiver-channel word}.
// Entry 0 is the body coil, selected, on receiver channel 1.
#include "protocol/MrProtStaticArray.h"

#include <cstdint>
#include <string>

class MrCoilElement {
public:
  const char* CoilElementID() const { return m_id.c_str(); }
  void CoilElementID(const std::string& id) { m_id = id.substr(0, 31); } // text[32]
  bool selected() const { return m_selected; }
  void selected(bool v) { m_selected = v; }
  long rxChannel() const { return m_rxChannel; } // receiver-channel word, 0 = none
  void rxChannel(long v) { m_rxChannel = static_cast<uint16_t>(v); }
  bool operator==(const MrCoilElement&) const = default;

private:
  std::string m_id;
  bool m_selected = false;
  uint16_t m_rxChannel = 0;
};

class MrCoilSelect {
public:
  static constexpr long kElements = 33;
  MrCoilSelect();

  MrProtStaticArray<MrCoilElement, 33>& elements() { return m_elements; }
  const MrProtStaticArray<MrCoilElement, 33>& elements() const { return m_elements; }
  MrCoilElement& operator[](long i) { return m_elements[i]; }
  const MrCoilElement& operator[](long i) const { return m_elements[i]; }
  static constexpr long size() { return kElements; }

  // Receiver channels in use: the sum of the channel words of the selected entries with a
  // non-zero channel word.
  long getNumOfUsedRxChan() const;

  bool operator==(const MrCoilSelect&) const = default;

private:
  MrProtStaticArray<MrCoilElement, 33> m_elements;
};
