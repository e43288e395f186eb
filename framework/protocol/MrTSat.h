/*
 * Keeps the travelling-saturation settings as plain values generated from one field list.
 */
#pragma once
// Travelling saturation: on, thickness and gap to the slice (mm).
#include "protocol/mrfw/ValueField.h"

// Each row yields a member with its default and its getter and setter, so a new field needs only a
// row here.
#define MRFW_TSAT_VALUES(F)                                                                       \
  F(bool, on, false)                                                                              \
  F(double, thickness, 40.0)                                                                      \
  F(double, gap, 10.0)

class MrTSat {
public:
  MRFW_TSAT_VALUES(MRFW_VALUE_ACCESS)
  bool operator==(const MrTSat&) const = default;

private:
  MRFW_TSAT_VALUES(MRFW_VALUE_MEMBER)
};
