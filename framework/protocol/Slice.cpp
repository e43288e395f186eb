/*
 * Maps a place in the measuring order to the slice's stored position, according to the order mode.
 */
#include "protocol/Slice.h"

long SliceSeries::chronologicalIndex(long i) const {
  const long n = size();
  if (i < 0 || i >= n) return i; // aAt counts the fault
  switch (m_mode) {
  case SEQ::SO_MODE_DESCENDING:
    return n - 1 - i;
  case SEQ::SO_MODE_INTERLEAVED: {
    // With 5 slices even is 3, so i = 0..4 gives 0, 2, 4, 1, 3.
    const long even = (n + 1) / 2; // positions 0, 2, 4, ... come first
    return i < even ? 2 * i : 2 * (i - even) + 1;
  }
  default:
    return i;
  }
}
