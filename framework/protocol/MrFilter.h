#pragma once
// Image and raw-data filters: each {on, mode}. The distortion-correction filter codes 1 = off;
// the normalize filter adds the "save unfiltered images" switch.
#include "protocol/mrfw/ValueField.h"

#define MRFW_FILTER_VALUES(F)                                                                     \
  F(bool, on, false)                                                                              \
  F(long, mode, 1)

class MrFilter {
public:
  MrFilter() = default;
  explicit MrFilter(long mode) : m_mode(mode) {}
  MRFW_FILTER_VALUES(MRFW_VALUE_ACCESS)
  bool operator==(const MrFilter&) const = default;

private:
  MRFW_FILTER_VALUES(MRFW_VALUE_MEMBER)
};

class MrNormalizeFilter : public MrFilter {
public:
  bool saveUnfiltered() const { return m_saveUnfiltered; }
  void saveUnfiltered(bool v) { m_saveUnfiltered = v; }
  bool operator==(const MrNormalizeFilter&) const = default;

private:
  bool m_saveUnfiltered = false;
};
