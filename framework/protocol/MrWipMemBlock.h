#pragma once
// Work-in-progress memory block: 512 bytes that sequences use as free storage. Viewed as 128
// 32-bit longs alFree[i] at 4i, and as 32 doubles adFree[k] at 256 + 8k; the two views overlap by
// design (adFree[10] is the double at byte 336 = longs 84 and 85).
#include "protocol/mrfw/RawField.h"

#include <cstdint>

#define MRFW_WIPMEMBLOCK_ARRAYS(A)                                                                \
  A(long, int32_t, 0, 4, 128, alFree)                                                             \
  A(double, double, 256, 8, 32, adFree)

class MrWipMemBlock : public RawBlock<512> {
public:
  MRFW_WIPMEMBLOCK_ARRAYS(MRFW_RAW_ARRAY)
};
static_assert(sizeof(MrWipMemBlock) == 512, "WIP record is 512 bytes");

// The platform's name of the record.
using wip_mem_block = MrWipMemBlock;
