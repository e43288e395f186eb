// sarvik: the choice of the k-space order.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"

#include "config/Coils.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

namespace {
// Turns protocol settings into a k-space order and the line and partition counts that follow from
// it. ConfigureReordering is the one place where the order is chosen; it only sets codes and
// builds no table. fCalculateReordering first sets the partial Fourier factors, then asks for that
// choice, runs the matching reorder routine and adjusts the finished table. isRadialReordering and
// PATInitializeReorderMethod reuse the same choice, the former on scratch members. The last
// accepted choice stays in m_ReorderMode and m_RadialReorder.
constexpr NLS_STATUS kSuccess = 0x28140002;
constexpr NLS_STATUS kError = 0xee14000d;

long fatSuppressionCode(const MrProt* pMrProt) {
  return static_cast<long>(pMrProt->preparationPulses().fatSuppression());
}
} // namespace

// The answer affects the order only together with reduceMotionSens; ConfigureReordering tests the
// two as a pair in both places.
bool Quendo::isBreastApplication(const MrProt* pMrProt, const SeqLim* pSeqLim) const {
  const SelectedCoilElements elements(pMrProt->coilInfo(), pSeqLim->getCoilContext());
  return elements.isOneApplProp("BREAST");
}

// Codes 1, 8 and 32 count as fat saturation. Besides the order, this decides in
// fCalculateReordering where the lines per shot come from.
bool Quendo::isAnyFatSat(const MrProt* pMrProt, const SeqLim*) const {
  const long c = fatSuppressionCode(pMrProt);
  return c == 1 || c == 8 || c == 32;
}

// The tests run from special to general: bolus, saturation, unsegmented, segmented. A refusal
// leaves rReorder and rType as they were, because the setters are called only on accepted
// branches. The physiology members are refreshed in either case.
NLS_STATUS Quendo::ConfigureReordering(const MrProt* pMrProt, const SeqLim* pSeqLim, ReorderInfoRadial& rReorder,
                                       m_ReorderType& rType) {
  static const char* const ptModule = "Quendo::ConfigureReordering";
  long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
  pMrProt->physiology().getPhysioMode(s1, m1, s2, m2);
  m_eSignal1 = s1;
  m_eMethod1 = m1;
  m_eSignal2 = s2;
  m_eMethod2 = m2;
  // Only the first signal's method decides; any value other than 1 counts as triggered. The second
  // pair is just stored.
  const bool bTriggered = m1 != 1;
  const bool bFatSat = isAnyFatSat(pMrProt, pSeqLim);
  // A single saturation region is enough, even with fat suppression off.
  const bool bQuickSat = bFatSat || pMrProt->satList().size() >= 1;
  // In a 2D protocol the bolus switch has no effect here, and the later branches choose the order.
  const bool bBolus = pMrProt->kSpace().bolus() && pMrProt->kSpace().dimension() == SEQ::DIM_3;
  const bool bMotion = pMrProt->reduceMotionSens();
  const bool bPatAccel = pMrProt->PAT().AccelFactPE() > 1;
  const long S = pMrProt->fastImaging().segments();
  const bool bSilent = (pSeqLim->mrfw_context() & 0x1u) != 0; // binary search
  const long T = m_eSequenceType;

  // Ends an accepted branch: it sets type and method together, and the method later selects
  // reorderKESP (2) or reorder3dE (3) for orders that are not radial.
  const auto done = [&](m_ReorderType type, long lMethod) {
    rType = type;
    rReorder.setReorderMethod(lMethod);
    rReorder.setConstantSettings(0, 1);
    return kSuccess;
  };
  const auto scheme = [&](long lScheme, long lFirst, long lSecond) {
    rReorder.setBasicScanningScheme(lScheme);
    rReorder.setFirstOrderCode(lFirst);
    rReorder.setSecondOrderCode(lSecond);
  };
  // pszText serves as the format string and gets the module name as its argument, so each text
  // needs exactly one %s.
  const auto refuse = [&](const char* pszText, bool bQuiet) {
    if (!bQuiet) SEQ_TRACE_ERROR(pszText, ptModule);
    return kError;
  };
  const auto undefinedType = [&]() {
    SEQ_TRACE_ERROR("%s: Undefined sequence type = %d  ", ptModule, static_cast<int>(T));
    return kError;
  };

  if (bBolus) {
    if (bQuickSat) return refuse(" %s: No Hesk-Bolus with QuickSat ", false);
    if (bTriggered) return refuse(" %s: No Hesk-Bolus with triggering ", false);
    scheme(3, 1, 1);
    return done(ReorderBolus, 2);
  }
  if (bQuickSat) {
    // Zero and one segment both count as unsegmented.
    if (S < 2) {
      if (bTriggered) return refuse("%s: No triggering with QuickSat.", bSilent);
      // Parallel imaging leads to the radial order only with real fat saturation; with saturation
      // regions alone it falls through to scheme 2, unless the breast condition holds.
      if ((bPatAccel && bFatSat) || (isBreastApplication(pMrProt, pSeqLim) && bMotion)) {
        rReorder.seteRadialMode(4);
        return done(ReorderRadial, 2);
      }
      // Linear needs both fat suppression code 8 and reordering code 1. Code 8 with any other
      // reordering becomes centric, as does code 1 with reordering 1.
      const bool bLinear = fatSuppressionCode(pMrProt) == 8 && static_cast<long>(pMrProt->kSpace().reordering()) == 1;
      scheme(2, bLinear ? 1 : 3, 2);
      return done(bLinear ? ReorderLinear : ReorderCentric, 2);
    }
    if (T == 0) {
      // Segmented type 0 with saturation has one fixed order; the protocol's reordering choice is
      // not consulted.
      scheme(1, 10, 1);
      return done(ReorderLinear, 3);
    }
    if (T == 1 || T == 2) return refuse("%s: No segmentation for LURENA imaging.\n", bSilent);
    return undefinedType();
  }
  if (S < 2) {
    // Type 0 is left out, so without saturation a breast protocol of that type gets the linear
    // order below.
    if ((T == 1 || T == 2) && isBreastApplication(pMrProt, pSeqLim) && bMotion) {
      rReorder.setdRelCentralKSpaceSize(0.2);
      rReorder.seteRadialMode(2);
      return done(ReorderRadial, 2);
    }
    if (T < 0 || T > 2) return undefinedType();
    scheme(1, 2, 1);
    return done(ReorderLinear, 2);
  }
  if (T == 0) {
    const bool bLinear = static_cast<long>(pMrProt->kSpace().reordering()) == 1;
    scheme(1, bLinear ? 8 : 10, 1);
    return done(bLinear ? ReorderCentric : ReorderLinear, 3);
  }
  if (T == 1 || T == 2) return refuse("%s: No segmentation for LURENA imaging.", bSilent);
  return undefinedType();
}

// Recalculation works on the scratch members, so a trial protocol does not disturb the order in
// use. If the trial is refused, the stored mode is the answer.
bool Quendo::isRadialReordering(const MrProt* pMrProt, const SeqLim* pSeqLim, bool bRecalculate) {
  const bool bRadial = m_ReorderMode == ReorderRadial;
  if (!bRecalculate) return bRadial;
  if (ConfigureReordering(pMrProt, pSeqLim, m_ReorderScratch, m_ReorderModeScratch) == kSuccess)
    return m_ReorderModeScratch == ReorderRadial;
  SEQ_TRACE_ERROR("%s", "*** Quendo::isRadialReordering - ConfigureReordering(...) failed");
  return bRadial;
}

// Updates the stored choice without building the table; a refused protocol leaves the previous
// mode in place, and the result is still true.
bool Quendo::PATInitializeReorderMethod(MrProt* pMrProt, SeqLim* pSeqLim) {
  ConfigureReordering(pMrProt, pSeqLim, m_RadialReorder, m_ReorderMode);
  return true;
}

NLS_STATUS Quendo::fCalculateReordering(MrProt* pMrProt, SeqLim* pSeqLim, double, double, long* plLines,
                                        long* plLinesToMeasure, long* plKSpaceCenterLine, long* plPartitions,
                                        long* plPartitionsToMeasure, long* plKSpaceCenterPartition) {
  static const char* const ptModule = "Quendo::fCalculateReordering";
  const auto factor = [](long code) {
    switch (code) {
    case 1: return 0.6;
    case 2: return 0.7;
    case 4: return 0.8;
    case 8: return 0.9;
    case 16: return 1.0;
    // An unknown code gives a negative factor, which the callers below recognise by its sign.
    default: return -2.0;
    }
  };
  const long lPhaseCode = static_cast<long>(pMrProt->kSpace().phasePartialFourierFactor());
  const double dPhase = factor(lPhaseCode);
  if (dPhase < 0.0) {
    SEQ_TRACE_ERROR("%s: Unknown partial fourier value = %d  ", ptModule, static_cast<int>(lPhaseCode));
    return kError;
  }
  const long lSliceCode = static_cast<long>(pMrProt->kSpace().slicePartialFourierFactor());
  const double dSlice = factor(lSliceCode);
  if (dSlice < 0.0) {
    SEQ_TRACE_ERROR("%s: Unknown partial fourier value = %d  ", ptModule, static_cast<int>(lSliceCode));
    return kError;
  }
  // The known factors, 0.6 to 1.0, all pass unchanged.
  const auto inRange = [](double d) { return d >= 0.5 && d <= 1.0 ? d : -1.0; };
  switch (m_eSequenceType) {
  case 0: m_RadialReorder.setPhasePartialFourierFactor(inRange(dPhase)); break;
  // Types 1 and 2 get -1.0 whatever the protocol holds: phase code 4 means 0.8 for type 0 but -1.0
  // here. An unknown phase code has been refused before this point for these types too.
  case 1:
  case 2: m_RadialReorder.setPhasePartialFourierFactor(-1.0); break;
  default:
    SEQ_TRACE_ERROR("%s: Undefined sequence type = %d  ", ptModule, static_cast<int>(m_eSequenceType));
    return kError;
  }
  m_RadialReorder.setSlicePartialFourierFactor(inRange(dSlice));
  m_RadialReorder.setConstantSettings(0, 1);
  // A protocol update may move the reference lines before the order is chosen.
  if ((pSeqLim->mrfw_context() & 0x2u) != 0 &&
      !fPATCheckAndUpdateReferenceLineNumber(pMrProt, pSeqLim, &m_RadialReorder, 24))
    return kError;

  // Must precede the reorder calls, since the mode and method set here pick the routine. On
  // failure no output parameter has been written yet.
  const NLS_STATUS lConfig = ConfigureReordering(pMrProt, pSeqLim, m_RadialReorder, m_ReorderMode);
  if (lConfig != kSuccess) return lConfig;

  bool bOk = false;
  if (m_ReorderMode == ReorderRadial) {
    // With fat saturation the protocol sets the lines per shot, otherwise the member default
    // applies.
    m_RadialReorder.setlLinesPerShot(isAnyFatSat(pMrProt, pSeqLim) ? static_cast<long>(pMrProt->kSpace().linesPerShot())
                                                                    : m_lDefaultLinesPerShot);
    bOk = m_RadialReorder.reorderRadial(pMrProt, pSeqLim);
  } else if (m_RadialReorder.getReorderMethod() == 2) {
    bOk = m_RadialReorder.reorderKESP(pMrProt, pSeqLim);
  } else if (m_RadialReorder.getReorderMethod() == 3) {
    bOk = m_RadialReorder.reorder3dE(pMrProt, pSeqLim);
  } else {
    SEQ_TRACE_ERROR("%s: Unknown reorder method: = %ld\n", ptModule, m_RadialReorder.getReorderMethod());
    return kError;
  }
  if (!bOk) return m_RadialReorder.getNLSStatus();

  // FT marks of the entries: radial order clears both, otherwise the scanning scheme chooses.
  bool bClearPhaseFT = true, bClearPartitionFT = true;
  if (m_ReorderMode != ReorderRadial) {
    // Scheme 1 keeps the phase marks and clears the partition marks, scheme 2 does the reverse,
    // and scheme 3, used for bolus, clears both.
    switch (m_RadialReorder.getBasicScanningScheme()) {
    case 1: bClearPhaseFT = false; break;
    case 2: bClearPartitionFT = false; break;
    case 3: break;
    default:
      SEQ_TRACE_ERROR("%s: Unknown basic scanning schemes: = %ld\n", ptModule, m_RadialReorder.getBasicScanningScheme());
      return kError;
    }
  }
  ReorderInfo::Entry* pTable = m_RadialReorder.getReorderTable();
  // The phase mark is the top bit of word0, the partition mark the lowest bit of word1. Masking
  // leaves the other bits intact: word0 0x80000005 becomes 0x00000005.
  for (long i = 0; i < m_RadialReorder.getNoOfReorderIndices(); ++i) {
    if (bClearPhaseFT) pTable[i].word0 &= ~0x80000000u;
    if (bClearPartitionFT) pTable[i].word1 &= ~0x1u;
  }

  *plKSpaceCenterLine = m_RadialReorder.getKSCenterLin();
  *plKSpaceCenterPartition = m_RadialReorder.getKSCenterPar();
  *plLines = m_RadialReorder.getHighestLinNo() + 1;
  *plPartitions = m_RadialReorder.getHighestParNo() + 1;
  // The totals above are the highest number plus one, so a highest line of 255 gives 256. PAT mode
  // 1 measures these totals; other modes take separate counts from the reorder object.
  if (static_cast<long>(pMrProt->PAT().PATMode()) == 1) {
    *plLinesToMeasure = *plLines;
    *plPartitionsToMeasure = *plPartitions;
  } else {
    *plLinesToMeasure = m_RadialReorder.getPATLinesToMeasure();
    *plPartitionsToMeasure = m_RadialReorder.getPATPartitionsToMeasure();
  }
  return kSuccess;
}
