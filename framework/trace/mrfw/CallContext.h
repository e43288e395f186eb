#pragma once
// The call-context word of the limits: why the host prepares. 0 is an ordinary preparation; the
// bits mark binary search, protocol update, limits update and scan-time calculation. The limits'
// context queries are built on these tests.
#include <cstdint>

namespace mrfw::ctx {

constexpr uint32_t kBinarySearch = 0x1;
constexpr uint32_t kMrProtUpdate = 0x2;
constexpr uint32_t kLimitsUpdate = 0x4;
constexpr uint32_t kScanTimeCalculation = 0x8;

constexpr bool isNormal(uint32_t ulContext) { return ulContext == 0; }
constexpr bool isBinarySearch(uint32_t ulContext) { return (ulContext & kBinarySearch) != 0; }
constexpr bool isMrProtUpdate(uint32_t ulContext) { return (ulContext & kMrProtUpdate) != 0; }
constexpr bool isLimitsUpdate(uint32_t ulContext) { return (ulContext & kLimitsUpdate) != 0; }
constexpr bool isScanTimeCalculation(uint32_t ulContext) {
  return (ulContext & kScanTimeCalculation) != 0;
}

} // namespace mrfw::ctx
