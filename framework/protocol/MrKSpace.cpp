/*
 * Fills a new k-space record with a 2D Cartesian starting setup and counts the lines or partitions
 * left under partial Fourier. Both counting methods hand their own total to one shared function,
 * so the two directions round and fail alike.
 */
#include "protocol/MrKSpace.h"

#include <cmath>

namespace mrfw {

NLS_STATUS countWithPFF(long total, long& result, double pff, long segments) {
  if (total < 1 || segments < 1 || !std::isfinite(pff) || pff <= 0.0 || pff > 1.0) {
    return 0xE8250006u;
  }
  // A tolerance keeps exact products (128 x 0.625 = 80) from rounding up.
  long n = static_cast<long>(std::ceil(static_cast<double>(total) * pff - 1e-9));
  // Integer division rounds up to whole segments: 80 lines in segments of 7 give 86 / 7 * 7 = 84.
  // The result can therefore exceed the total, as when all 80 lines are measured.
  n = (n + segments - 1) / segments * segments;
  result = n;
  return kInternalSuccess;
}

} // namespace mrfw

MrKSpace::MrKSpace() {
  phaseResolution(1.0);
  phaseOversampling(0.0);
  sliceResolution(1.0);
  phaseEncodingLines(256);
  linesPerShot(1);
  baseResolution(256);
  imagesPerSlab(1);
  partitions(1);
  reordering(SEQ::RS_LINEAR);
  trajectory(SEQ::TRAJECTORY_CARTESIAN);
  phasePartialFourierFactor(SEQ::PF_OFF);
  slicePartialFourierFactor(SEQ::PF_OFF);
  multiSliceMode(SEQ::MSM_INTERLEAVED);
  averagingMode(SEQ::LONG_TERM);
  dimension(SEQ::DIM_2);
}

NLS_STATUS MrKSpace::linesToMeasureWithPFF(long& lines, double pff, long segments, double, long) const {
  return mrfw::countWithPFF(phaseEncodingLines(), lines, pff, segments);
}

NLS_STATUS MrKSpace::partitionsToMeasureWithPFF(long& parts, double pff, long segments, double,
                                                long) const {
  return mrfw::countWithPFF(partitions(), parts, pff, segments);
}
