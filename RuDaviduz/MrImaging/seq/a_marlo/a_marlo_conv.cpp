// marlo: conversion of protocols stored by older software versions or by the sequence's earlier
// variants (host build only). The loop converts its part first; then settings that the variants
// kept in the WIP memory block move into their regular protocol fields.
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)

#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"
#include "loops/SeqLoopBH.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

namespace {
constexpr const char* kSource = "RuDaviduz/MrImaging/seq/a_marlo/a_marlo";

// WIP long of the new protocol that marks the variant that stored it.
constexpr long kWipVariant = 63;
// WIP longs of the old protocol: variant 1 (motion sensitivity, fat suppression, partial Fourier)
// and variant 2 (fat suppression).
constexpr long kWip1ReduceMotion = 2;
constexpr long kWip1FatSuppression = 14;
constexpr long kWip1PartialFourier = 15;
constexpr long kWip2FatSuppression = 5;

// Protocols stored before this version get automatic phase partial Fourier and no motion
// sensitivity reduction.
constexpr long kFirstCurrentVersion = 21510000;
} // namespace

NLS_STATUS fSEQConvProt(const MrProt& rOldProt, MrProt& rNewProt) {
  if (!SeqLoopBH::convProt(rOldProt, rNewProt)) {
    SEQ_TRACE_AT(1, kSource, __LINE__, "fSEQConvProt", "%s: %s", "fSEQConvProt", "SLFB::convProt failed");
    return NLS_STATUS(0xEE14000D);
  }
  const MrWipMemBlock& rOldWip = rOldProt.wipMemBlock();
  const long lVariant = rNewProt.wipMemBlock().alFree(kWipVariant);
  if (lVariant == 1) {
    rNewProt.kSpace().phasePartialFourierFactor(rOldWip.alFree(kWip1PartialFourier) == 2 ? SEQ::PF_AUTO : SEQ::PF_OFF);
    rNewProt.reduceMotionSens(rOldWip.alFree(kWip1ReduceMotion) == 1);
    switch (rOldWip.alFree(kWip1FatSuppression)) {
    case 4: rNewProt.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_SPAIR); break;
    case 2: rNewProt.preparationPulses().fatSuppression(SEQ::FAT_SATURATION); break;
    case 1: rNewProt.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_OFF); break;
    default: break;
    }
  } else if (lVariant == 2) {
    if (rOldWip.alFree(kWip2FatSuppression) == 2) rNewProt.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_SPAIR);
  } else if (rOldProt.getConvFromVersion() < kFirstCurrentVersion) {
    if (rOldProt.kSpace().phasePartialFourierFactor() != SEQ::PF_OFF)
      rNewProt.kSpace().phasePartialFourierFactor(SEQ::PF_AUTO);
    rNewProt.reduceMotionSens(false);
  }
  return NLS_STATUS(0x28140001);
}

#endif
