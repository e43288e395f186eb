#pragma once
// A status word carried by the limits and by limit arrays (last failure of a limit operation).
#include "common/NLSStatus.h"

class SeqLimStatus {
public:
  void setNLS_STATUSCode(NLS_STATUS code) { m_NLSStatus = code; }
  NLS_STATUS getNLS_STATUSCode() const { return m_NLSStatus; }

private:
  NLS_STATUS m_NLSStatus = mrfw::kInternalSuccess;
};
