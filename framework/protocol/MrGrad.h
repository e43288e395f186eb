#pragma once
// Gradient settings: gradient mode (its low byte is the mode byte) and rise time.
#include "common/SEQEnums.h"
#include "protocol/mrfw/RawField.h"

#include <cstdint>

#define MRFW_GRADSPEC_FIELDS(F)                                                                   \
  F(SEQ::Gradients, int32_t, 0, mode)                                                             \
  F(double, double, 8, riseTime)           /* us per mT/m; 0 = from the gradient mode */

class MrGradSpec : public RawBlock<16> {
public:
  MrGradSpec() { mode(SEQ::GRAD_NORMAL); }
  MRFW_GRADSPEC_FIELDS(MRFW_RAW_FIELD)
  // The low byte of the mode, as read by code that takes the mode as a byte.
  uint8_t modeByte() const { return getByte(0); }
};
static_assert(sizeof(MrGradSpec) == 16, "gradient-settings record is 16 bytes");
