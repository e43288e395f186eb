#include "protocol/Slice.h"

#include "common/Context.h"

void SliceSeries::size(long n) { m_slices.resize(n > 0 ? static_cast<std::size_t>(n) : 0u); }

const Slice& SliceSeries::aAt(long i) const {
  if (i < 0 || i >= size()) {
    mrfw::countFault(mrfw::Fault::IndexOutOfRange);
    return m_slices.empty() ? m_spare : m_slices.front();
  }
  return m_slices[static_cast<std::size_t>(i)];
}

Slice& SliceSeries::aAt(long i) {
  if (i < 0 || i >= size()) {
    mrfw::countFault(mrfw::Fault::IndexOutOfRange);
    // Writes through an invalid index land in a spare copy, never in the series.
    m_spare = m_slices.empty() ? Slice{} : m_slices.front();
    return m_spare;
  }
  return m_slices[static_cast<std::size_t>(i)];
}

long SliceSeries::chronologicalIndex(long i) const {
  const long n = size();
  if (i < 0 || i >= n) return i; // aAt counts the fault
  switch (m_mode) {
  case SEQ::SO_MODE_DESCENDING:
    return n - 1 - i;
  case SEQ::SO_MODE_INTERLEAVED: {
    const long even = (n + 1) / 2; // positions 0, 2, 4, ... come first
    return i < even ? 2 * i : 2 * (i - even) + 1;
  }
  default:
    return i;
  }
}
