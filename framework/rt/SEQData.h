#pragma once
// SEQData: one feedback record from the host to the running sequence: id, used size, 256 bytes.
#include <cstdint>

class SEQData {
public:
  static constexpr long kCapacity = 256;
  long id = 0;
  long size = 0;
  uint8_t data[kCapacity] = {};
};
