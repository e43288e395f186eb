#pragma once
// Line or grid tagging: on and tag distance (mm).
#include "protocol/mrfw/ValueField.h"

#define MRFW_TAG_VALUES(F)                                                                        \
  F(bool, on, false)                                                                              \
  F(double, distance, 10.0)

class MrTag {
public:
  MRFW_TAG_VALUES(MRFW_VALUE_ACCESS)
  bool operator==(const MrTag&) const = default;

private:
  MRFW_TAG_VALUES(MRFW_VALUE_MEMBER)
};
