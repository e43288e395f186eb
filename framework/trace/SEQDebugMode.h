#pragma once
// SEQDebugMode: the debug mask of the limits, kept as its first 32-bit word. A debug trace of a
// bit combination C (an area bit plus a sub-bit) is written only when all of C is set:
// (mask AND C) == C.
#include <cstdint>

class SEQDebugMode {
public:
  SEQDebugMode() = default;
  explicit SEQDebugMode(uint32_t ulMask) : m_ulMask(ulMask) {}

  uint32_t getMask() const { return m_ulMask; }
  void setMask(uint32_t ulMask) { m_ulMask = ulMask; }

private:
  uint32_t m_ulMask = 0;
};
static_assert(sizeof(SEQDebugMode) == sizeof(uint32_t), "the mask is the first 32-bit word");

namespace mrfw {

// True when every bit of the combination is set in the mask.
constexpr bool debugOn(uint32_t ulMask, uint32_t ulCombination) {
  return (ulMask & ulCombination) == ulCombination;
}

} // namespace mrfw
