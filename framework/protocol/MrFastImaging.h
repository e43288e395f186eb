/*
 * Describes a 64-byte record by one table of interface type, stored type, byte offset and name,
 * which the class expands into its members.
 */
#pragma once
// Fast-imaging section: segments, RF spoiling (read at byte 4), turbo factor, shots.
#include "protocol/mrfw/RawField.h"

#include <cstdint>

// The one-byte flag at 20 is followed by three bytes without a row, which keeps the next 32-bit
// field on a multiple of four.
#define MRFW_FASTIMAGING_FIELDS(F)                                                                \
  F(long, int32_t, 0, segments)                                                                   \
  F(long, int32_t, 4, RFSpoiling)          /* non-zero = spoiled */                               \
  F(long, int32_t, 8, turboFactor)                                                                \
  F(long, int32_t, 12, shots)                                                                     \
  F(long, int32_t, 16, segmentationMode)   /* 2 = by shots */                                     \
  F(bool, uint8_t, 20, PERewinder)                                                                \
  F(long, int32_t, 24, EPIFactor)

class MrFastImaging : public RawBlock<64> {
public:
  // Sets every field but RFSpoiling, which keeps the value RawBlock starts with.
  MrFastImaging() {
    segments(1);
    turboFactor(1);
    shots(1);
    segmentationMode(1);
    PERewinder(true);
    EPIFactor(1);
  }
  MRFW_FASTIMAGING_FIELDS(MRFW_RAW_FIELD)
};
static_assert(sizeof(MrFastImaging) == 64, "fast-imaging record is 64 bytes");
