/*
 * Sets the number of saturation bands within 0 to kMaxRegions and gives access by index, where an
 * index outside the list is counted as a fault and answered with the spare band.
 */
#include "protocol/MrSatList.h"

#include "common/Context.h"

#include <algorithm>

void MrSatList::size(long n) {
  m_regions.resize(static_cast<size_t>(std::clamp(n, 0L, kMaxRegions)));
}

const MrSatRegion& MrSatList::operator[](long i) const {
  if (i < 0 || i >= size()) {
    mrfw::countFault(mrfw::Fault::IndexOutOfRange);
    return m_spare;
  }
  return m_regions[static_cast<size_t>(i)];
}

MrSatRegion& MrSatList::operator[](long i) {
  if (i < 0 || i >= size()) {
    mrfw::countFault(mrfw::Fault::IndexOutOfRange);
    // Resetting the spare drops whatever was written through an earlier bad index.
    m_spare = MrSatRegion{};
    return m_spare;
  }
  return m_regions[static_cast<size_t>(i)];
}
