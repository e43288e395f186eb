#pragma once
// Slice groups: consecutive slices of the series with a common distance factor (the gap between
// slices as a fraction of the thickness). By default one group spans all slices.
#include "protocol/mrfw/CheckedList.h"
#include "protocol/mrfw/ValueField.h"

#define MRFW_SLICEGROUP_VALUES(F)                                                                 \
  F(double, distanceFactor, 0.2)                                                                  \
  F(long, firstSlice, 0)                                                                          \
  F(long, count, 1)                                                                               \
  F(double, readoutFOV, 256.0)   /* mm */                                                         \
  F(double, phaseFOV, 256.0)     /* mm */                                                         \
  F(double, thickness, 5.0)      /* mm */

class MrProtSliceGroup {
public:
  MRFW_SLICEGROUP_VALUES(MRFW_VALUE_ACCESS)
  bool operator==(const MrProtSliceGroup&) const = default;

private:
  MRFW_SLICEGROUP_VALUES(MRFW_VALUE_MEMBER)
};

// An index outside the list is counted and yields a spare group (mrfw::CheckedList).
class MrProtSliceGroupList {
public:
  MrProtSliceGroupList() : m_groups(1) {}
  long size() const { return m_groups.size(); }
  void size(long n) { m_groups.resize(n); }
  const MrProtSliceGroup& operator[](long i) const { return m_groups.at(i); }
  MrProtSliceGroup& operator[](long i) { return m_groups.at(i); }
  const MrProtSliceGroup& front() const { return (*this)[0]; }
  MrProtSliceGroup& front() { return (*this)[0]; }
  auto begin() { return m_groups.begin(); }
  auto end() { return m_groups.end(); }
  auto begin() const { return m_groups.begin(); }
  auto end() const { return m_groups.end(); }
  bool operator==(const MrProtSliceGroupList& o) const { return m_groups == o.m_groups; }

private:
  mrfw::CheckedList<MrProtSliceGroup> m_groups;
};
