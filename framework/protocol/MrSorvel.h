#pragma once
// Rotating-strip section: strip count (long 0), motion-correction mode (byte 16), the
// strip-reconstruction parameters (bytes 20..151, read and written by their users at their own
// offsets), and the interleaved-inversion-recovery scheme in a long of its own at byte 152, so
// that writing the scheme leaves the distortion-correction bytes at 80..82 alone.
#include "protocol/mrfw/RawField.h"

#include <cstdint>

#define MRFW_SORVEL_FIELDS(F)                                                                     \
  F(long, int32_t, 0, strips)                                                                     \
  F(long, uint8_t, 16, motionCorrectionMode)                                                      \
  F(long, int32_t, 152, IIRScheme)

class MrSorvel : public RawBlock<256> {
public:
  static constexpr long kReconFirstByte = 20; // strip-reconstruction fields: bytes 20..151
  static constexpr long kReconLastByte = 151;
  MRFW_SORVEL_FIELDS(MRFW_RAW_FIELD)
};
static_assert(sizeof(MrSorvel) == 256, "rotating-strip record is 256 bytes");
