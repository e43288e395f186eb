#pragma once
// k-space section of the protocol: a 256-byte raw record whose fields the system also reads at
// fixed byte offsets (slice resolution 16, base resolution 56, images per slab 68, partitions 72,
// reordering 88, the codes and switches 104 to 115).
#include "common/NLSStatus.h"
#include "common/SEQEnums.h"
#include "protocol/mrfw/RawField.h"

#include <cstdint>

// F(value type, stored type, byte offset, accessor name)
#define MRFW_KSPACE_FIELDS(F)                                                                     \
  F(double, double, 0, phaseResolution)         /* 1.0 = 100 % */                                 \
  F(double, double, 8, phaseOversampling)                                                         \
  F(double, double, 16, sliceResolution)        /* 1.0 = 100 % */                                 \
  F(double, double, 24, sliceOversampling)                                                        \
  F(double, double, 32, refPhaseOversampling)   /* reference phase oversampling */                \
  F(long, int32_t, 48, phaseEncodingLines)                                                        \
  F(long, int32_t, 52, linesPerShot)                                                              \
  F(long, int32_t, 56, baseResolution)                                                            \
  F(long, int32_t, 68, imagesPerSlab)                                                             \
  F(long, int32_t, 72, partitions)                                                                \
  F(SEQ::ReorderingScheme, uint16_t, 88, reordering)                                              \
  F(SEQ::Trajectory, uint8_t, 96, trajectory)                                                     \
  F(SEQ::PartialFourierFactor, uint8_t, 104, phasePartialFourierFactor)                           \
  F(SEQ::PartialFourierFactor, uint8_t, 105, slicePartialFourierFactor)                           \
  F(bool, uint8_t, 106, readoutDoubling)                                                          \
  F(long, uint8_t, 107, conversionSwitch)                                                         \
  F(SEQ::MultiSliceMode, uint8_t, 108, multiSliceMode)                                            \
  F(SEQ::AveragingMode, uint8_t, 109, averagingMode)                                              \
  F(SEQ::Dimension, uint8_t, 110, dimension)                                                      \
  F(bool, uint8_t, 111, asymmetricEcho)         /* asymmetric echoes allowed */                   \
  F(bool, uint8_t, 112, bolus)                                                                    \
  F(bool, uint8_t, 113, ellipticalScanning)                                                       \
  F(bool, uint8_t, 114, interpolation2D)                                                          \
  F(long, uint8_t, 115, asymmetricEchoMode)                                                       \
  F(long, uint8_t, 116, POCS)                                                                     \
  F(long, uint8_t, 117, dynamicMode)

class MrKSpace : public RawBlock<256> {
public:
  MrKSpace();

  MRFW_KSPACE_FIELDS(MRFW_RAW_FIELD)

  // Lines to measure with partial Fourier: ceil(phaseEncodingLines x pff) rounded up to a multiple
  // of `segments`. Fails with 0xE8250006 (lines unchanged) when there are no lines, `segments` is
  // below 1 or the factor lies outside 0 < pff <= 1. The last two arguments are accepted as the
  // platform passes them (0.5, 16) and do not change the count.
  NLS_STATUS linesToMeasureWithPFF(long& lines, double pff, long segments = 1, double minFraction = 0.5,
                                   long minLines = 16) const;
  // The same for the partitions of a 3D slab.
  NLS_STATUS partitionsToMeasureWithPFF(long& partitions, double pff, long segments = 1,
                                        double minFraction = 0.5, long minPartitions = 16) const;
};
static_assert(sizeof(MrKSpace) == 256, "k-space record is 256 bytes");

namespace mrfw {
// Shared rule of the two partial-Fourier counts (exposed for tests).
NLS_STATUS countWithPFF(long total, long& result, double pff, long segments);
} // namespace mrfw
