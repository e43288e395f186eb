#pragma once
// Feedback data handed to a running sequence (fSEQReceive): an identifier, the used size and up
// to 256 bytes of payload.
#include <cstdint>

class SEQData {
public:
  static constexpr int kCapacity = 256;

  int32_t getID() const { return m_lID; }
  void setID(int32_t id) { m_lID = id; }
  int32_t getSize() const { return m_lSize; }
  // Keeps size within 0..kCapacity.
  void setSize(int32_t size) { m_lSize = size < 0 ? 0 : (size > kCapacity ? kCapacity : size); }
  uint8_t* getData() { return m_aucData; }
  const uint8_t* getData() const { return m_aucData; }

private:
  int32_t m_lID = 0;
  int32_t m_lSize = 0;
  uint8_t m_aucData[kCapacity] = {};
};
