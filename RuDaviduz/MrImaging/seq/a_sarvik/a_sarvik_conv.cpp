// sarvik: conversion of protocols stored by older versions and the site switch read from the
// registry (host only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"

#include "config/Coils.h"
#include "os/Registry.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cstring>

// Carries protocols stored by older versions over to the present meaning of their parameters,
// reading from the old protocol and writing to the new one. The version limits are tested
// independently, so a very old protocol goes through several steps: 21600000 skips the first block
// but still meets both later limits. The last step rebuilds the coil selection to decide whether
// reduced motion sensitivity is switched on.
NLSStatus Quendo::convProt(const MrProt& rOldProt, MrProt& rNewProt) {
  const long lVersion = rOldProt.getConvFromVersion();
  // Taken from the old protocol, so the test for code 1 further down still holds after the new
  // protocol has been given the quick saturation.
  const long lOldFatCode = static_cast<long>(rOldProt.preparationPulses().fatSuppression());
  if (lVersion < 21510002) {
    if (lOldFatCode == 1) rNewProt.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
    rNewProt.kSpace().linesPerShot(40);
  }
  if (m_eSequenceType == 2 && lVersion < 21710000) rNewProt.AAMode(2);
  if (m_eSequenceType == 1 && lVersion < 21710005) {
    long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
    rOldProt.physiology().getPhysioMode(s1, m1, s2, m2);
    // The plug record: connector i carries the channel word of coil element i when selected.
    CoilPlugs plugs;
    for (int i = 0; i < CoilPlugs::kPlugs; ++i) {
      const MrCoilElement& e = rOldProt.coilInfo()[i];
      plugs.setPlug(i, e.selected() ? static_cast<long>(e.rxChannel()) : 0, e.selected() ? 1 : 0);
    }
    MeasCoilContext context("ConvProtCoilContext");
    SpuSer2MeasCoil converter;
    if (!converter.updateMeasCoil(plugs, context, nullptr, 0, nullptr, 0)) {
      SEQ_TRACE_ERROR("%s: %s", "quendo::convProt",
                      "*** sLocalSpuSer2MeasCoil.updateMeasCoil(sLocalCoilPlugs, sLocalCoilContext) failed");
      return NLSStatus(0xee14000d);
    }
    // Needs the context that updateMeasCoil has just filled, so it cannot move ahead of the
    // conversion.
    const bool bBreast = SelectedCoilElements(rOldProt.coilInfo(), context).isOneApplProp("BREAST");
    const bool bFatSat = lOldFatCode == 1 || lOldFatCode == 8 || lOldFatCode == 32;
    const bool bQuickSat = bFatSat || rOldProt.satList().size() >= 1;
    const bool bPatAccel = rOldProt.PAT().AccelFactPE() > 1;
    const long S = rOldProt.fastImaging().segments();
    const bool bBolus3D = rOldProt.kSpace().bolus() && rOldProt.kSpace().dimension() == SEQ::DIM_3;
    if (!bBolus3D) {
      // With saturation, one segment, m1 of 1, acceleration 2 and fat code 8 give true even
      // without a breast coil; with regional saturation alone the breast coil is required.
      const bool bRadial = bQuickSat ? (S <= 1 && m1 == 1 && (bBreast || (bPatAccel && bFatSat))) : (S <= 1 && bBreast);
      if (bRadial) rNewProt.reduceMotionSens(true);
    }
  }
  return NLSStatus(0x28140001);
}

void Quendo::readInlineImageFilterSwitch() {
  m_bInlineImageFilter = true;
  HKEY key = nullptr;
  if (regOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Site\\Sequence\\InlineImageFilter", REG_READ,
                 &key) != REG_OK)
    return;
  char acValue[64] = {};
  unsigned long ulType = 0;
  unsigned long ulSize = sizeof(acValue);
  const long lResult = regQueryValue(key, "V1", &ulType, acValue, &ulSize);
  // Closed before the result is examined, so the early returns below leave no open key.
  regCloseKey(key);
  if (lResult != REG_OK || ulType != REG_SZ || ulSize == 0) return;
  // The text ends where the registry says it does, stored terminator or not.
  acValue[std::min<unsigned long>(ulSize, sizeof(acValue) - 1)] = '\0';
  // The comparison is exact and case-sensitive; other texts leave the filter on.
  if (std::strcmp(acValue, "disabled") == 0) m_bInlineImageFilter = false;
}
#endif
