#pragma once
// Adjustment settings: shim mode (1 tune-up, 2 standard), adjust-with-tolerance, valid.
#include "common/SEQEnums.h"
#include "protocol/mrfw/ValueField.h"

#define MRFW_ADJUSTMENT_VALUES(F)                                                                 \
  F(SEQ::ShimMode, shimMode, 1)                                                                   \
  F(bool, withTolerance, false)                                                                   \
  F(bool, valid, false)

class MrAdjustment {
public:
  MRFW_ADJUSTMENT_VALUES(MRFW_VALUE_ACCESS)
  bool operator==(const MrAdjustment&) const = default;

private:
  MRFW_ADJUSTMENT_VALUES(MRFW_VALUE_MEMBER)
};
