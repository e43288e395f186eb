#pragma once
// Move-during-scan block (continuous table movement): 384 bytes. Fixed positions: mode (long 0),
// slice count (long 8), segment count (long 12), reference table position (double 32), free longs
// from byte 64, breath-hold repeated segments (long 344), adjustment-update value (long 360,
// stored XOR 15 by its user).
#include "protocol/mrfw/RawField.h"

#include <cstdint>

#define MRFW_MDS_FIELDS(F)                                                                        \
  F(long, int32_t, 0, mode)                /* 1 off, 4 move during scan */                        \
  F(long, int32_t, 8, slices)                                                                     \
  F(long, int32_t, 12, segments)                                                                  \
  F(double, double, 32, refTablePosition)  /* mm */                                               \
  F(long, int32_t, 344, breathHoldRepeatedSegments)                                               \
  F(long, int32_t, 360, adjustmentUpdate)  /* stored form (value XOR 15) */

// A(value type, stored type, offset, stride, count, accessor name)
#define MRFW_MDS_ARRAYS(A) A(long, int32_t, 64, 4, 8, freeLong)

// Move-during-scan modes of the record's mode field.
enum MdsMode { MDS_OFF = 1, MDS_ONCO = 4 };

class MrMDS : public RawBlock<384> {
public:
  MrMDS() { mode(1); }
  MRFW_MDS_FIELDS(MRFW_RAW_FIELD)
  MRFW_MDS_ARRAYS(MRFW_RAW_ARRAY)
};
static_assert(sizeof(MrMDS) == 384, "move-during-scan record is 384 bytes");
