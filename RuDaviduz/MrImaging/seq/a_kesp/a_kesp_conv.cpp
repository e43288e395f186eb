// kesp: conversion of protocols stored by older software versions (host build only). Older
// versions kept the flow compensation under another code and the readout mode and SWI switch in
// the WIP memory block; they are moved into the regular parameters, then the loop converts its part.
#ifndef SEQ_REALTIME

#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "loops/SeqLoopBH.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

namespace {

// Protocols stored before this version carry the old forms.
constexpr long kFirstConvertedVersion = 21310000;

// Old flow-compensation code and its new code.
constexpr long kOldFlowComp = 2;
constexpr long kNewFlowComp = 16;

// WIP longs of the old forms.
constexpr long kWipReadOutMode = 1; // 1 -> readout mode 2, 2 -> readout mode 1
constexpr long kWipSWI = 2;         // 2 -> SWI off, 4 -> SWI on
constexpr long kWipSWIFirstExtra = 8; // with the SWI switch: longs 8..12 held its settings
constexpr long kWipSWILastExtra = 12;

} // namespace

NLS_STATUS fSEQConvProt(const MrProt& rOldProt, MrProt& rNewProt) {
  static const char* const ptModule = "fSEQConvProt";

  if (rOldProt.getConvFromVersion() < kFirstConvertedVersion) {
    if (rOldProt.flowComp()[0] == kOldFlowComp) rNewProt.flowComp()[0] = kNewFlowComp;

    const long lReadOutMode = rOldProt.wipMemBlock().alFree(kWipReadOutMode);
    if (lReadOutMode != 0) {
      if (lReadOutMode == 1) rNewProt.readOutMode(SEQ::READOUT_BIPOLAR);
      else if (lReadOutMode == 2) rNewProt.readOutMode(SEQ::READOUT_MONOPOLAR);
      rNewProt.wipMemBlock().alFree(kWipReadOutMode, 0);
    }

    const long lSWI = rOldProt.wipMemBlock().alFree(kWipSWI);
    if (lSWI != 0) {
      if (lSWI == 2) rNewProt.SWI(false);
      else if (lSWI == 4) rNewProt.SWI(true);
      rNewProt.wipMemBlock().alFree(kWipSWI, 0);
      for (long k = kWipSWIFirstExtra; k <= kWipSWILastExtra; ++k) rNewProt.wipMemBlock().alFree(k, 0);
    }
  }

  if (SeqLoopBH::convProt(rOldProt, rNewProt)) return SEQU_INTERNAL_OK;
  SEQ_TRACE_ERROR("%s SeqLoopBH::convProt(.,.) failed!_NLS_0x%lx", ptModule, static_cast<unsigned long>(SEQU_ERROR));
  return SEQU_ERROR;
}

#endif // SEQ_REALTIME
