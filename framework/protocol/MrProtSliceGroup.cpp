/*
 * Gives indexed access to the slice groups and answers an index outside the list with a substitute
 * group instead of failing.
 */
#include "protocol/MrProtSliceGroup.h"

#include "common/Context.h"

const MrProtSliceGroup& MrProtSliceGroupList::operator[](long i) const {
  if (i < 0 || i >= size()) {
    mrfw::countFault(mrfw::Fault::IndexOutOfRange);
    return m_groups.empty() ? m_spare : m_groups.front();
  }
  return m_groups[static_cast<size_t>(i)];
}

MrProtSliceGroup& MrProtSliceGroupList::operator[](long i) {
  if (i < 0 || i >= size()) {
    mrfw::countFault(mrfw::Fault::IndexOutOfRange);
    // Writes through a bad index land in this copy, so the real groups stay intact. The next bad
    // index overwrites it.
    m_spare = m_groups.empty() ? MrProtSliceGroup{} : m_groups.front();
    return m_spare;
  }
  return m_groups[static_cast<size_t>(i)];
}
