// kesp: reordering, excitation pulse, kernel parameters and readout asymmetry.
#include "RuDaviduz/MrImaging/seq/a_kesp/Tamrix.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "RuDaviduz/MrImaging/seq/common/GradRotation.h"
#include "config/Coils.h"
#include "config/GPAProxy.h"
#include "config/MSUProxy.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRadToDeg = 57.29577951308232;

long dimensionOf(const MrProt* pMrProt) { return static_cast<long>(pMrProt->kSpace().dimension()); }

// A PATMode of 1 counts as parallel imaging off, and any other value counts as on. The choice of
// the 3D reordering and the partition count reported for 2D both depend on this test.
bool patOn(const MrProt* pMrProt) { return static_cast<long>(pMrProt->PAT().PATMode()) != 1; }

// Reordering in 3D follows the lattice/ellipse form (reorder3dE) with elliptical scanning or with
// parallel imaging accelerated in the partition direction.
bool use3dE(const MrProt* pMrProt) {
  // The partition factor matters only while parallel imaging is on: a factor of 2 left in the
  // protocol with PATMode 1 does not select the lattice form, whereas elliptical scanning selects
  // it by itself.
  return pMrProt->kSpace().ellipticalScanning() || (patOn(pMrProt) && pMrProt->PAT().AccelFact3D() >= 2);
}

bool isBreastCoil(const MrProt* pMrProt, const SeqLim* pSeqLim) {
  SelectedCoilElements coils(pMrProt->coilInfo(), pSeqLim->getCoilContext());
  return coils.isOneApplProp("BREAST");
}

// Loop order of a 3D breast measurement: partition major (1) for a transversal slab and for a
// sagittal slab rotated in-plane by less than 45 (or more than 135) degrees.
long breastLoopOrder(const MrProt* pMrProt) {
  // Only the chronologically first slice is looked at, so its orientation decides the loop order
  // for the whole measurement. The largest absolute component of the normal names the orientation,
  // which makes the sign of the normal irrelevant.
  const Slice& rSlice = pMrProt->sliceSeries().chronological(0);
  const double dSag = std::fabs(rSlice.normal().dSag);
  const double dCor = std::fabs(rSlice.normal().dCor);
  const double dTra = std::fabs(rSlice.normal().dTra);
  if (dSag > dCor && dSag > dTra) {
    const double dAngle = std::fabs(rSlice.inPlaneRotation() * kRadToDeg);
    // The rotation is turned from radians into degrees without its sign: 0.5 rad is about 28.6
    // degrees and gives 1, 1.2 rad is about 68.8 degrees and gives 2, and -3.0 rad is about 171.9
    // degrees and gives 1 again. Exactly 45 or 135 degrees gives 2.
    return (dAngle < 45.0 || dAngle > 135.0) ? 1 : 2;
  }
  // The comparisons are strict, so a normal with two equally large components, such as 0.7
  // sagittal and 0.7 transversal, matches neither case and ends at 2, as a coronal slab does.
  if (dTra > dSag && dTra > dCor) return 1;
  return 2;
}

// Clears flag A (partition FT: word 1 bit 0) or flag B (phase FT: word 0 bit 31) in every entry.
void clearFlagA(ReorderInfoKESP* pReorder) {
  // The table has to be filled by a reordering call first, since the loop runs over the entries
  // that call has counted. The mask touches one bit and leaves the rest of the word as the
  // reordering wrote it.
  ReorderInfo::Entry* pTable = pReorder->getReorderTable();
  for (long i = 0; i < pReorder->getNoOfReorderIndices(); ++i) pTable[i].word1 &= ~0x1u;
}
void clearFlagB(ReorderInfoKESP* pReorder) {
  ReorderInfo::Entry* pTable = pReorder->getReorderTable();
  for (long i = 0; i < pReorder->getNoOfReorderIndices(); ++i) pTable[i].word0 &= ~0x80000000u;
}

// The reordering methods read their settings from the object, so all six are written before each
// reordering call and no value of an earlier protocol remains among them. The first one carries
// the loop order in the 3D case.
void setSettings(ReorderInfoKESP* pReorder, long s1, long s2, long s3, long s4, long s5, long s6) {
  pReorder->setSetting(1, s1);
  pReorder->setSetting(2, s2);
  pReorder->setSetting(3, s3);
  pReorder->setSetting(4, s4);
  pReorder->setSetting(5, s5);
  pReorder->setSetting(6, s6);
}

// Nominal fields vary a little between systems, so they are compared with a tolerance: 2.85 and
// 2.95 both match a target of 2.9, while 3.1 does not.
bool nearField(double dB0, double dTarget) { return std::fabs(dB0 - dTarget) <= 0.1; }

} // namespace

// The six results are written only at the very end, after the reordering has succeeded. On every
// error return they keep their former values, so a caller must check the status before using them.
NLS_STATUS fCalculateReordering(MrProt* pMrProt, SeqLim* pSeqLim, ReorderInfoKESP* pReorder,
                                long* plLinesToMeasureMax, long* plLinesToMeasure,
                                long* plKSpaceCenterLine, long* plPartitionsToMeasureMax,
                                long* plPartitionsToMeasure, long* plKSpaceCenterPartition) {
  static const char* const ptModule = "fCalculateReordering";
  const long lDimension = dimensionOf(pMrProt);

#ifndef SEQ_REALTIME
  // The reference-line check below already receives the reorder object, before either dimension
  // branch has filled its settings. Settings 4 and 5 are therefore given here the same 1 that both
  // branches write later.
  pReorder->setSetting(4, 1);
  pReorder->setSetting(5, 1);
  if (pSeqLim->isContextPrepForMrProtUpdate() &&
      !fPATCheckAndUpdateReferenceLineNumber(pMrProt, pSeqLim, pReorder, 24)) {
    return SEQU_ERROR;
  }
#endif

  if (lDimension == SEQ::DIM_2) {
    setSettings(pReorder, 1, 5, 2, 1, 1, 3);
    if (!pReorder->reorderKESP(pMrProt, pSeqLim)) return pReorder->getNLSStatus();
    // A 2D measurement has no partition direction to transform, so the partition FT flag is
    // removed from all entries and the phase FT flag stays.
    clearFlagA(pReorder);
  } else if (lDimension == SEQ::DIM_3) {
    // Segmented 3D is refused before any reordering. In a binary search the refusal is silent,
    // because such a search tries protocol values that are expected to fail and would flood the
    // trace.
    if (pMrProt->fastImaging().segments() > 1) {
      if (!pSeqLim->isContextPrepForBinarySearch())
        SEQ_TRACE_ERROR("%s: No segmentation in cas of 3D imaging.", ptModule);
      return SEQU_ERROR;
    }
    // The slab orientation counts only for a breast coil; with other coils the loop order is 2
    // whatever the orientation.
    const long lLoopOrder = isBreastCoil(pMrProt, pSeqLim) ? breastLoopOrder(pMrProt) : 2;
    bool bOk = false;
    if (use3dE(pMrProt)) {
      setSettings(pReorder, lLoopOrder, 1, 1, 1, 1, 2);
      bOk = pReorder->reorder3dE(pMrProt, pSeqLim);
    } else {
      setSettings(pReorder, lLoopOrder, 1, 1, 1, 1, 3);
      bOk = pReorder->reorderKESP(pMrProt, pSeqLim);
    }
    if (!bOk) return pReorder->getNLSStatus();
    // One flag goes and the other stays, according to the loop order: order 1 loses the partition
    // FT flag, order 2 the phase FT flag. This must follow the reordering, which builds the
    // entries being changed.
    if (lLoopOrder == 1)
      clearFlagA(pReorder);
    else
      clearFlagB(pReorder);
  } else {
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", ptModule, static_cast<int>(lDimension));
    return SEQU_ERROR;
  }

  // The extents (highest index + 1) size the kernel's encoding; the loop plays the lines and
  // partitions the reordering holds, which partial Fourier and parallel imaging make fewer.
  const long lHighestLin = pReorder->getHighestLinNo();
  const long lHighestPar = pReorder->getHighestParNo();
  const bool bPAT = patOn(pMrProt);
  *plKSpaceCenterLine = pReorder->getKSCenterLin();
  *plLinesToMeasureMax = lHighestLin + 1;
  *plLinesToMeasure = pReorder->getPATLinesToMeasure();
  // For 2D the partition centre and extent are fixed at 0 and 1 instead of being taken from the
  // table. The kernel parameters derived from them then give a partition range of 0 to 0.
  if (lDimension == SEQ::DIM_2) {
    *plKSpaceCenterPartition = 0;
    *plPartitionsToMeasureMax = 1;
    *plPartitionsToMeasure = bPAT ? pReorder->getPATPartitionsToMeasure() : 1;
  } else {
    *plKSpaceCenterPartition = pReorder->getKSCenterPar();
    *plPartitionsToMeasureMax = lHighestPar + 1;
    *plPartitionsToMeasure = pReorder->getPATPartitionsToMeasure();
  }
  return SEQU_NORMAL;
}

// On success *ppRF points to one of two module-level pulses, so the caller does not own it and the
// next call prepares the same object again. On failure *ppRF is not touched, and the status has to
// be checked before the pointer is used.
NLS_STATUS fSelectAndPrepRFPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                 sRF_PULSE** ppRF) {
  static const char* const ptModule = "fSelectAndPrepRFPulse";
  const long lDimension = dimensionOf(pMrProt);
  const long lPulseType = pMrProt->txSpec().rfPulseType();
  const bool bSelective3D = static_cast<long>(pMrProt->txSpec().excitation()) == SEQ::EXCITATION_SLICE_SELECTIVE;

  // Without slice selection the protocol's pulse type is not consulted. A short rectangular pulse
  // is used, and its thickness of 10000 stands far above any real object so that the excitation is
  // in effect not limited in space.
  if (lDimension == SEQ::DIM_3 && !bSelective3D) {
    sSRF02.setTypeExcitation();
    sSRF02.setDuration(100);
    sSRF02.setSamples(50);
    sSRF02.setInitialPhase(0);
    sSRF02.setFlipAngle(pMrProt->flipAngle());
    sSRF02.setThickness(10000.0);
#ifndef SEQ_REALTIME
    SeqUT.setRFThicknessInfo(10000.0);
#endif
    if (!sSRF02.prepRect(pMrProt, pSeqExpo)) return sSRF02.getNLSStatus();
    *ppRF = &sSRF02;
    return SEQU_NORMAL;
  }

  long lSamples = 500;
  long lDuration = 0;
  double dBWT = 0.0;
  double dThickness = pMrProt->sliceSeries().front().thickness();
  if (lDimension == SEQ::DIM_2) {
    switch (lPulseType) {
    case SEQ::RF_FAST:
      // High readout bandwidths get a shorter pulse: above 1560 per pixel the duration drops from
      // 1000 to 400 and the samples from 500 to 100. Exactly 1560 still takes the long form.
      if (pMrProt->bandWidthPerPixel(pSeqLim->getReadoutOSFactor())[0] > 1560.0) {
        lSamples = 100;
        lDuration = 400;
      } else {
        lDuration = 1000;
      }
      // Bandwidth is this product divided by the duration: 2.0 over 400 us is 5000 Hz, and over
      // 1000 us it is 2000 Hz. The low-SAR pulse below, with 2.0 over 4000 us, comes down to 500
      // Hz.
      dBWT = 2.0;
      break;
    case SEQ::RF_NORMAL:
      lDuration = 2000;
      dBWT = 2.7;
      break;
    case SEQ::RF_LOW_SAR:
      lDuration = 4000;
      dBWT = 2.0;
      break;
    default:
      SEQ_TRACE_ERROR("%s: Unknown rf-pulse type = %d  ", ptModule, static_cast<int>(lPulseType));
      return SEQU_ERROR;
    }
  } else if (lDimension == SEQ::DIM_3) {
    switch (lPulseType) {
    case SEQ::RF_FAST:
      lDuration = 1000;
      // In 3D the product grows with the duration, so the bandwidth stays near 5.1 kHz for the
      // three types: 5.12 over 1000 us, 10.16 over 2000 us and 20.32 over 4000 us. The factor 0.8
      // matches the thickness reduction further down, which keeps the ratio of bandwidth to
      // thickness, and with it the selection gradient, as for the full slab.
      dBWT = 0.8 * 6.4;
      break;
    case SEQ::RF_NORMAL:
      lDuration = 2000;
      dBWT = 0.8 * 12.7;
      break;
    case SEQ::RF_LOW_SAR:
      lDuration = 4000;
      dBWT = 0.8 * 25.4;
      break;
    default:
      SEQ_TRACE_ERROR("%s: Unknown rf-pulse type = %d  ", ptModule, static_cast<int>(lPulseType));
      return SEQU_ERROR;
    }
  } else {
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", ptModule, static_cast<int>(lDimension));
    return SEQU_ERROR;
  }

  sSRF01.setTypeExcitation();
  sSRF01.setFlipAngle(pMrProt->flipAngle());
  sSRF01.setInitialPhase(0);
  sSRF01.setThickness(dThickness);
  // The thickness set just above is replaced for a slab, for example 80 instead of 100, and the
  // test helper is told the reduced value as well. A change of the 0.8 here belongs together with
  // the 0.8 in the bandwidth-time products.
  if (lDimension == SEQ::DIM_3) {
    dThickness *= 0.8; // slab: excite the inner 80 %
    sSRF01.setThickness(dThickness);
#ifndef SEQ_REALTIME
    SeqUT.setRFThicknessInfo(dThickness);
#endif
  }
  sSRF01.setSamples(lSamples);
  sSRF01.setDuration(lDuration);
  sSRF01.setBandwidthTimeProduct(dBWT);
  if (!sSRF01.prepSinc(pMrProt, pSeqExpo)) return sSRF01.getNLSStatus();
  *ppRF = &sSRF01;
  return SEQU_NORMAL;
}

// This needs the centre and extents from fCalculateReordering and has to run before the kernel
// timing is calculated, because it only sets values that the timing then works from.
NLS_STATUS fSetKernelParameter(MrProt* pMrProt, SeqLim* pSeqLim, long lLinesToMeasureMax,
                               long lKSpaceCenterLine, long lPartitionsToMeasureMax,
                               long lKSpaceCenterPartition) {
  static const char* const ptModule = "fSetKernelParameter";
  const double dB0 = MSUProxy::getNominalB0();
  const bool bLowField = dB0 < 0.5;
  const long lFatSuppression = static_cast<long>(pMrProt->preparationPulses().fatSuppression());
  const long lDimension = dimensionOf(pMrProt);

  KESPKernel.setDefaultGradientPerformance();
  // The limit of 4.0 on each axis is set after the default performance, which would otherwise
  // overwrite it, and before the narrowing, which then starts from the reduced values.
  if (bLowField && lFatSuppression == SEQ::WATER_EXCITATION) {
    const double adMaxMagnitudes[3] = {4.0, 4.0, 4.0};
    KESPKernel.setMaxMagnitudes(adMaxMagnitudes, 2);
    KESPKernel.setMaxMagnitudes(adMaxMagnitudes, 3);
    KESPKernel.setMaxMagnitudes(adMaxMagnitudes, 1);
  }
  // Rotated slices add the kernel's simultaneous gradients (rewinders and read spoiler) on one
  // physical axis: its entries are narrowed to what the rotation allows, before the GSWD pair is
  // derived from them. The defaults above are set again on every call, so nothing carries over.
  {
    gradrotation::NarrowedPerformance narrowed;
    // The count is capped at the number of slice positions, so a protocol with more slices does
    // not make the rotation factor read beyond the end of asSLC.
    const long lSlices = std::min<long>(pMrProt->sliceSeries().size(), kespNumberOfSlicePositions);
    (void)narrowed.narrow(KESPKernel, gradrotation::rotationFactor(asSLC, lSlices, false));
  }
  KESPKernel.setGSWDGradientPerformance(pMrProt, pSeqLim);
  CalcLimits.setDefaultLimits();
  if (!KESPKernel.setPointerToCalculationLimits(&CalcLimits)) return KESPKernel.getNLSStatus();

  KESPKernel.setbUsePERewinder(true);
  KESPKernel.setbSendOscBit(true);
  KESPKernel.seteReadOutGradType(SBBKESPKernel::Spoiler);
  // Echoes on the gradient raster: with a dwell that follows the bandwidth, the time to the echo
  // is rarely a whole number of raster steps, and the TE the readouts are placed for would play up
  // to one raster step early.
  KESPKernel.setbEchoOnGRT(true);

  bool bRead = false, bPhase = false, bSlice = false, bPartition = false;
  // Only the first entry of the flow compensation is read, and it applies to the kernel as a
  // whole. Slice and partition are switched together in every case; 16 differs from 2 just in
  // leaving phase off, and an unlisted value leaves all four off.
  switch (pMrProt->flowComp()[0]) {
  case 2: bRead = bPhase = bSlice = bPartition = true; break;
  case 4: bRead = true; break;
  case 8: bSlice = bPartition = true; break;
  case 16: bRead = bSlice = bPartition = true; break;
  default: break;
  }
  KESPKernel.setbFlowCompRead(bRead);
  KESPKernel.setbFlowCompPhase(bPhase);
  KESPKernel.setbFlowCompSliceSelection(bSlice);
  KESPKernel.setbFlowCompPartitionEncode(bPartition);

  KESPKernel.setbRampsOutsideOfEventBlock(false);
  KESPKernel.seteReadOutPolarity(static_cast<long>(pMrProt->readOutMode()) == SEQ::READOUT_BIPOLAR
                                     ? SBBKESPKernel::Alternating
                                     : SBBKESPKernel::AllPositive);
  KESPKernel.setlStartTimeWakeUp(300);

  if (bLowField) {
    if (lDimension == SEQ::DIM_2) {
      KESPKernel.seteWEMode(SBBKESPKernel::WE_121_90);
    } else if (lDimension == SEQ::DIM_3) {
      KESPKernel.seteWEMode(SBBKESPKernel::WE_11_medium);
    } else {
      SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", ptModule, static_cast<int>(lDimension));
      return SEQU_ERROR;
    }
    KESPKernel.setdWEBandwidthTimeProduct(2.9);
    KESPKernel.useWEOffsetFrequency(true, pMrProt->preparationPulses().WEOffsetFrequency());
  } else {
    if (lFatSuppression == SEQ::WATER_EXCITATION) KESPKernel.seteWEMode(SBBKESPKernel::WE_121_180);
    else if (lFatSuppression == 16) KESPKernel.seteWEMode(SBBKESPKernel::WE_11_180);
    KESPKernel.setdWEBandwidthTimeProduct(2.0);
    KESPKernel.useWEOffsetFrequency(false, 0.0);
  }
  // For 3D this replaces the 2.9 or 2.0 set above, so it must stay after that block. Where isCorsa
  // holds, a flip angle of 25 gives 5.0 and one of 40 gives 3.0; elsewhere the value is 10.0 at
  // any angle.
  if (lDimension == SEQ::DIM_3) {
    if (SysProperties::isCorsa())
      KESPKernel.setdWEBandwidthTimeProduct(pMrProt->flipAngle() <= 30.0 ? 5.0 : 3.0);
    else
      KESPKernel.setdWEBandwidthTimeProduct(10.0);
  }

  KESPKernel.setlFirstLineToMeasure(-lKSpaceCenterLine);
  KESPKernel.setlLastLineToMeasure(lLinesToMeasureMax - lKSpaceCenterLine - 1);
  KESPKernel.setlKSpaceCenterLine(lKSpaceCenterLine);
  KESPKernel.setlFirstPartToMeasure(-lKSpaceCenterPartition);
  KESPKernel.setlLastPartToMeasure(lPartitionsToMeasureMax - lKSpaceCenterPartition - 1);
  KESPKernel.setlKSpaceCenterPartition(lKSpaceCenterPartition);

  const bool bNonSelective =
      static_cast<long>(pMrProt->txSpec().excitation()) == SEQ::EXCITATION_VOLUME_SELECTIVE;
  // Volume-selective excitation takes the full moment of 1.0 at any field strength. Other
  // excitation takes it only near 2.9, so a slice-selective protocol at 1.5 gets 0.5.
  KESPKernel.setdRelRODephasingMoment((bNonSelective || nearField(dB0, 2.9)) ? 1.0 : 0.5);
  KESPKernel.setdRelSSDephasingMoment(isBreastCoil(pMrProt, pSeqLim) ? 4.0 : 0.0);
  return SEQU_NORMAL;
}

// This only stores the readout shares in the kernel, one pair per contrast. The timing has to be
// calculated again afterwards, as fCalculateKESPTiming does after each call, before the new shares
// have any effect.
NLS_STATUS fSetAsymmetry(MrProt* pMrProt, eEchoMode eMode) {
  static const char* const ptModule = "fSetAsymmetry";
  const long lContrasts = pMrProt->contrasts();
  if (eMode == eEchoModeSymmetric) {
    for (long i = 0; i < lContrasts; ++i) KESPKernel.setadReadOutAsym(i, 0.5, 0.5);
    return SEQU_NORMAL;
  }
  if (eMode == eEchoModeAsymmetric) {
    const bool bNear15 =
        nearField(MSUProxy::getNominalB0(), 1.5) && GPAProxy::getGradMaxAmplAbsolute() <= 35.0;
    // The first contrast gives up part of its second share only when another contrast follows near
    // 1.5 with at most 35 of gradient amplitude. Three contrasts then get 0.3359375/0.4453125 once
    // and 0.3125/0.5 twice, whereas a single contrast gets 0.3359375/0.5.
    KESPKernel.setadReadOutAsym(0, 0.3359375, (bNear15 && lContrasts >= 2) ? 0.4453125 : 0.5);
    for (long i = 1; i < lContrasts; ++i) KESPKernel.setadReadOutAsym(i, bNear15 ? 0.3125 : 0.3359375, 0.5);
    return SEQU_NORMAL;
  }
  SEQ_TRACE_ERROR("%s: Unknown echo mode 2 = %d  ", ptModule, static_cast<int>(eMode));
  return SEQU_ERROR;
}
