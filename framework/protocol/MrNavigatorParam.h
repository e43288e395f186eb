#pragma once
// Navigator parameters: 512 bytes. Mode (long 0: 4, 16 breath-hold accounting, 64, 128 respiratory
// navigator modes, ...), first navigator mode (long 16), free longs from byte 220 and free
// doubles from byte 400 that sequences use as storage.
#include "protocol/mrfw/RawField.h"

#include <cstdint>

#define MRFW_NAVIGATOR_FIELDS(F)                                                                  \
  F(long, int32_t, 0, mode)                                                                       \
  F(long, int32_t, 16, firstNavigatorMode)

#define MRFW_NAVIGATOR_ARRAYS(A)                                                                  \
  A(long, int32_t, 220, 4, 5, freeLong)                                                           \
  A(double, double, 400, 8, 4, freeDouble)

class MrNavigatorParam : public RawBlock<512> {
public:
  MRFW_NAVIGATOR_FIELDS(MRFW_RAW_FIELD)
  MRFW_NAVIGATOR_ARRAYS(MRFW_RAW_ARRAY)
};
static_assert(sizeof(MrNavigatorParam) == 512, "navigator record is 512 bytes");
