/*
 * One table of type, name and default value is expanded twice, for the public access and for the
 * private members.
 */
#pragma once
// Adjustment settings: shim mode (1 tune-up, 2 standard), adjust-with-tolerance mode (1 off, 2
// maximum), valid.
#include "common/SEQEnums.h"
#include "protocol/mrfw/ValueField.h"

// A row added here reaches both expansions, and the defaulted comparison then includes the new
// member.
#define MRFW_ADJUSTMENT_VALUES(F)                                                                 \
  F(SEQ::ShimMode, shimMode, 1)                                                                   \
  F(SEQ::AdjustWithTolerance, withTolerance, SEQ::ADJ_TOLERANCE_OFF)                                                                   \
  F(bool, valid, false)

class MrAdjustment {
public:
  MRFW_ADJUSTMENT_VALUES(MRFW_VALUE_ACCESS)
  bool operator==(const MrAdjustment&) const = default;

private:
  MRFW_ADJUSTMENT_VALUES(MRFW_VALUE_MEMBER)
};
