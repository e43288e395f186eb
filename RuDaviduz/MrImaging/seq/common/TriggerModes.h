#pragma once
// The refusal of a physiology mode the sequence does not declare. The limits declare what the
// sequence plays as it reports (quendo and sarvik: none, or triggering on the ECG, the pulse or an
// external signal; kesp, marlo and ulmrik add respiratory triggering, ulmrik with its debug switch
// or in the real-time build respiratory gating); the loop plays another mode differently or not at
// all (a respiratory trigger with kernels while it waits, gating never, a second slot never), so
// such a protocol is refused. Both builds declare their modes at Init, so both refuse the same.
#include "common/SEQEnums.h"
#include "limits/SeqLim.h"
#include "trace/SeqTrace.h"

namespace seqcommon {

// True (with the refusal traced outside binary search) when the protocol's physiology mode is not
// one the limits allow. A slot without a method plays nothing whatever its signal, and is asked as
// none. pszHint, when given, is appended to the message after "; ".
inline bool refuseUndeclaredPhysioMode(const char* pszFunction, const SeqLim& rSeqLim, long lSignal1,
                                       long lMethod1, long lSignal2, long lMethod2, bool bBinary,
                                       const char* pszHint = nullptr) {
  const long lAsked1 = lMethod1 == SEQ::METHOD_NONE ? static_cast<long>(SEQ::SIGNAL_NONE) : lSignal1;
  const long lAsked2 = lMethod2 == SEQ::METHOD_NONE ? static_cast<long>(SEQ::SIGNAL_NONE) : lSignal2;
  if (rSeqLim.getPhysioModes().isAllowed(lAsked1, lMethod1, lAsked2, lMethod2)) return false;
  if (!bBinary) {
    const char* pszSep = pszHint != nullptr ? "; " : "";
    const char* pszText = pszHint != nullptr ? pszHint : "";
    if (lMethod2 == SEQ::METHOD_NONE)
      SEQ_TRACE_ERROR("%s: physiology mode (%ld, %ld) is not offered%s%s", pszFunction, lSignal1, lMethod1,
                      pszSep, pszText);
    else
      SEQ_TRACE_ERROR("%s: physiology mode (%ld, %ld, %ld, %ld) is not offered%s%s", pszFunction, lSignal1,
                      lMethod1, lSignal2, lMethod2, pszSep, pszText);
  }
  return true;
}

// The hint of quendo's and sarvik's refusal.
inline constexpr const char* kCardiacTriggersOnly = "triggering on the ECG, pulse or external signal only";

} // namespace seqcommon
