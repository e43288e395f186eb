/*
 * Computes the partition count of a 3D slab and stores it in the protocol's k-space section.
 */
#include "protocol/mrfw/SlabPartitions.h"

#include "protocol/MrProt.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace mrfw {

long partitionsForSlab(long imagesPerSlab, double os, double resolution) {
  if (imagesPerSlab < 1 || !std::isfinite(os) || os < 0.0 || !std::isfinite(resolution) ||
      !(resolution > 0.0))
    return 0;
  const double exact = static_cast<double>(imagesPerSlab) * (1.0 + os) * resolution;
  // The limit leaves room for the step to an even number below.
  if (!(exact < static_cast<double>(std::numeric_limits<std::int32_t>::max() - 1)))
    return 0;
  long n = std::lround(exact);
  // 40 images, oversampling 0.2 and resolution 0.9 give 43.2, rounded to 43 and raised to 44.
  if (n % 2 != 0)
    ++n;
  // A product below 0.5 rounds to 0, which callers read as no count.
  return n >= 1 ? n : 0;
}

bool fitPartitionsToSlab(MrProt& rProt) {
  MrKSpace& k = rProt.kSpace();
  if (k.dimension() != SEQ::DIM_3)
    return false;
  const long n = partitionsForSlab(k.imagesPerSlab(), k.sliceOversampling(), k.sliceResolution());
  if (n == 0)
    return false;
  k.partitions(n);
  return true;
}

} // namespace mrfw
