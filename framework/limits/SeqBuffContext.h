#pragma once
// The call-context word that tells why the host prepares a protocol: 0 an ordinary preparation,
// bit 0x1 binary search (the host searches a parameter's range by repeated preparation), 0x2
// protocol update, 0x4 limits update, 0x8 scan-time calculation. Drivers and tests set it.
#include "trace/mrfw/CallContext.h"

#include <cstdint>

class SeqBuffContext {
public:
  bool isContextNormal() const { return mrfw::ctx::isNormal(m_uContext); }
  bool isContextPrepForBinarySearch() const { return mrfw::ctx::isBinarySearch(m_uContext); }
  bool isContextPrepForMrProtUpdate() const { return mrfw::ctx::isMrProtUpdate(m_uContext); }
  bool isContextPrepForLimitsUpdate() const { return mrfw::ctx::isLimitsUpdate(m_uContext); }
  bool isContextPrepForScanTimeCalculation() const { return mrfw::ctx::isScanTimeCalculation(m_uContext); }

  uint32_t mrfw_context() const { return m_uContext; }
  void mrfw_setContext(uint32_t word) { m_uContext = word; }

private:
  uint32_t m_uContext = 0;
};
