// kesp initialisation: hint texts, owner, sequence type, every protocol limit the sequence offers,
// the parallel-imaging defaults, the loop settings and (host) the protocol-card behaviour.
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp_prep.h"

#include "RuDaviduz/MrImaging/seq/a_kesp/Tamrix.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp_UI.h"
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/common/CT/CT_UI.h"
#endif
#include "config/AccMeasPerm.h"
#include "config/GCProxy.h"
#include "config/GPAProxy.h"
#include "config/MSUProxy.h"
#include "limits/SeqLim.h"
#include "sequtil/StdImaging.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uilink/UILinkSearch.h"
#endif

#include <algorithm>
#include <cmath>

// The owner identification is build data (at most 15 bytes), given by the build as
// KESP_SEQUENCE_OWNER; it is stored in the limits and never printed.
#ifndef KESP_SEQUENCE_OWNER
#define KESP_SEQUENCE_OWNER "MRSEQ"
#endif
static_assert(sizeof(KESP_SEQUENCE_OWNER) - 1 <= 15, "the owner identification has at most 15 bytes");

namespace {

constexpr NLS_STATUS kSeqSuccess = 0x28140002;
constexpr NLS_STATUS kSeqError = 0xee14000d;

// "\n" + 12 blanks + line + 18 blanks, the same with 17/6 and 17/63, then "\n".
constexpr const char* kHintText =
    "\n            Application: Gradient echo sequence for T1 and T2* weighted imaging.                  "
    "\n                 Basics: 2D and 3D imaging; up to 2 contrasts; segmentation; inversion pulse      "
    "\n                 Build : Nov 20 2009                                                               "
    "\n";

void declareLimits(SeqLim* pSeqLim, double dB0, double dGradMaxAmplNominal, double dFoVMax) {
  const bool bHighField = dB0 >= 0.5;
  const KespFoVLimits fov = kespFoVLimits(dFoVMax);

  pSeqLim->setAllowedFrequency(8000000, 500000000);
  pSeqLim->setRequiredGradAmpl(1.0);
  pSeqLim->setRequiredGradSlewRate(5.0);
  if (dGradMaxAmplNominal >= 15.0)
    pSeqLim->setGradients(1, 2, 4, 17, 18, 20);
  else
    pSeqLim->setGradients(1, 17, 0, 0, 0, 0);
  pSeqLim->setDimension(2, 4, 0);
  pSeqLim->setBaseResolution(64, bHighField ? 1024 : 512, 11, 128);
  if (bHighField) {
    for (long i = 0; i < 12; ++i) pSeqLim->setBandWidthPerPixel(i, 30.0, 2000.0, 10.0, 260.0);
  } else {
    for (long i = 0; i < 2; ++i) pSeqLim->setBandWidthPerPixel(i, 20.0, 130.0, 10.0, 130.0);
  }
  pSeqLim->setAsymmetricEcho(1, 2);
  pSeqLim->setReadOutMode(2, 1);
  pSeqLim->setPELines(64, bHighField ? 1024 : 512, 8, 128);
  pSeqLim->setSegments(1, 127, 2, 1);
  pSeqLim->setPhaseOversampling(0.0, 1.0, 0.01, 0.0);
  pSeqLim->setPhasePartialFourierFactor(16, 8, 4, 0, 0, 0);
  pSeqLim->setPartition(16, 256, 2, 32);
  pSeqLim->setImagesPerSlab(16, 512, 2, 32);
  pSeqLim->setSliceOversampling(0.0, 1.0, 0.01, 0.0);
  pSeqLim->setSlicePartialFourierFactor(16, 8, 4, 0, 0);
  pSeqLim->setTE(0, 500, 60000, 10, 10000);
  for (long i = 1; i < 12; ++i) pSeqLim->setTE(i, 500, 80000, 10, 10000 + 5000 * i);
  pSeqLim->setContrasts(1, 16, 1, 1);
  pSeqLim->setTI(0, 1000, 8000000, 1000, 300000);
  pSeqLim->setTR(0, 1000, 10000000, 100, 100000);
  pSeqLim->setTD(0, 0, 30000000, 1000, 0);
  pSeqLim->setSlices(1, 128, 1, 1);
  pSeqLim->setSliceThickness(1.0, 250.0, 0.5, 5.0);
  pSeqLim->setConcatenations(1, 128, 1, 1);
  pSeqLim->setSlabThickness(std::min(5.0, dFoVMax), dFoVMax);
  pSeqLim->setSliceDistanceFactor(0.0, 8.0, 0.01, 0.2);
  pSeqLim->set3DPartThickness(0.05, 5.0, 0.01, 2.0);
  pSeqLim->setMinSliceResolution(0.5);
  pSeqLim->setReadoutFOV(fov.dMin, fov.dMax, fov.dInc, fov.dDef);
  pSeqLim->setPhaseFOV(fov.dMin, fov.dMax, fov.dInc, fov.dDef);
  pSeqLim->setMultiSliceMode(2, 1, 0);
  pSeqLim->setSliceSeriesMode(4, 1, 2);
  pSeqLim->enableSliceShift();
  pSeqLim->enableMSMA();
  pSeqLim->enableOffcenter();
  pSeqLim->setAllowedSliceOrientation(4, 0, 0);
  pSeqLim->setFlipAngle(1.0, 90.0, 1.0, 25.0);
  pSeqLim->setExtSrfFilename("%MEASDAT%/extrf.dat");
  pSeqLim->setRFSpoiling(2, 1);
  pSeqLim->setRFPulseType(2, 1, 0);
  pSeqLim->setExcitationPulse(1, 2);
  pSeqLim->setIntro(2, 1);
  pSeqLim->setAveragingMode(1, 2);
  pSeqLim->setEllipticalScanning(1, 2);
  pSeqLim->setRSatMode(1, 2);
  pSeqLim->setRSats(0, 8, 1, 0);
  pSeqLim->setRSatThickness(3.0, 150.0, 1.0, 50.0);
  pSeqLim->setTSats(0, 1, 1, 0);
  pSeqLim->setTSatThickness(3.0, 150.0, 1.0, 40.0);
  pSeqLim->setTSatGapToSlice(0.0, 50.0, 1.0, 10.0);
  pSeqLim->setPSatMode(1, 2, 4, 8, 16);
  pSeqLim->setPSatThickness(3.0, 150.0, 1.0, 50.0);
  pSeqLim->setPSatGapToSlice(5.0, 50.0, 0.1, 10.0);
  if (bHighField) {
    pSeqLim->setFatSuppression(4, 1, 8, 16, 2, 0, 0);
    pSeqLim->setWaterSuppression(4, 1, 8, 2);
    pSeqLim->setFatSatMode(2, 1);
  } else {
    pSeqLim->setFatSuppression(4, 2, 0, 0, 0, 0, 0);
    pSeqLim->setWaterSuppression(4, 0, 0, 0);
    pSeqLim->getWaterSuppression().setDisplayMode(1);
  }
  pSeqLim->setMTC(1, 2);
  pSeqLim->setInversion(4, 2, 1, 0, 0);
  pSeqLim->setSaturationRecovery(1, 2, 4, 1);
  pSeqLim->setDarkBlood(1, 2);
  pSeqLim->setTagging(1, 2, 4);
  pSeqLim->setGridTagDistance(4.0, 20.0, 1.0, 8.0);
  pSeqLim->setLineTagDistance(4.0, 150.0, 1.0, 20.0);
  pSeqLim->setAverages(1, 32, 1, 1);
  pSeqLim->setRepetitionsDelayTime(0, 2100000000, 100000, 0);
  if (std::fabs(dB0 - 2.9) <= 0.1) pSeqLim->setMeasPause(0, 180000000, 1000000, 0);
  pSeqLim->setPhases(1, 128, 1, 1);
  pSeqLim->setCardiacScanWindowDialog(2, 1);
  // Allowed physiology modes: (signal 1, method 1) with (1, 1) as the second pair; (16, 2) is the
  // capture cycle.
  pSeqLim->setPhysioModeAllowed(1, 1, 1, 1);
  pSeqLim->setPhysioModeAllowed(14, 2, 1, 1);
  pSeqLim->setPhysioModeAllowed(16, 2, 1, 1);
  pSeqLim->enableCaptureCycle();
  pSeqLim->setRepetitions(0, 511, 1, 0);
  pSeqLim->setReconstructionMode(1, 2, 8, 0, 0, 0);
  pSeqLim->set2DInterpolation(1, 2);
  pSeqLim->setSWI(1, 2);
  pSeqLim->setDistortionCorrMode(1, 2, 4, 0);
  if (bHighField)
    pSeqLim->setPhaseStabilisation(1, 2);
  else
    pSeqLim->setPhaseStabilisation(2, 1);
  pSeqLim->setFlowCompensation(0, 1, 4, 8, 16, 2, 0, 0);
  for (long i = 1; i < 12; ++i) pSeqLim->setFlowCompensation(i, 1, 0, 0, 0, 0, 0, 0);
  fPATSetDefaultSeqLim(pSeqLim, true);
  pSeqLim->setRefScanMode(2, 4, 0, 0, 0, 0, 0, 0);
  pSeqLim->setAdjShim(1, 2, 0, 0, 0, 0);
  pSeqLim->setMultipleSeriesMode(4, 1, 0, 0);
  pSeqLim->getEPIFactor().setDisplayMode(1);
  pSeqLim->setAdjMDS(1, 2, 0, 0);
  pSeqLim->getAdjMDS().setDisplayMode(1);
  pSeqLim->setMDSMode(1, 4, 0);
  pSeqLim->setMdsRangeExtension(0.0, 2000.0, 1.0, 500.0);
  pSeqLim->setApplicationDetails(4, 0, 0, 0, 0, 0);
  pSeqLim->setMdsAllowedSliceOrientation(4, 0, 0);
  pSeqLim->setTableSpeedNumerator(1, 2, 1, 2);
  pSeqLim->setLinesPerSegment(1, 127, 1, 15);
  pSeqLim->setDixon(1, 8, 2, 4);
  pSeqLim->setBreathHoldDuration_us(1000000, 100000000, 100000, 15000000);
  pSeqLim->setBreathHoldRepeatedSegments(0, 128, 1, 2);
}

} // namespace

KespFoVLimits kespFoVLimits(double dFoVMax) {
  KespFoVLimits r;
  r.dMax = dFoVMax;
  const double dMin0 = dFoVMax < 20.0 ? dFoVMax : 20.0;
  r.dMin = dMin0;
  if (dFoVMax - dMin0 > 0.0) {
    // Raise the minimum so that the span is a whole number of 1 mm increments.
    const double dSpan = dFoVMax - dMin0;
    const double dNearest = std::round(dSpan);
    if (std::fabs(dSpan - dNearest) > 0.0002) {
      const double dSteps = std::ceil(dSpan) - 1.0;
      r.dMin = dSteps < 0.0 ? dMin0 : dFoVMax - dSteps;
    }
  }
  r.dDef = 300.0;
  if (r.dMin > r.dDef) r.dDef = r.dMin;
  if (r.dMax < r.dDef) r.dDef = r.dMax;
  return r;
}

NLS_STATUS fSEQInit(SeqLim* pSeqLim) {
  static const char* const ptModule = "fSEQInit";
  if (pSeqLim == nullptr) return kSeqError;

  // Hardware proxies, alive for this call.
  GCProxy theGC;
  MSUProxy theMSU;
  GPAProxy theGPA;
  (void)theGC;
  const double dB0 = theMSU.getNominalB0();
  const double dGradMaxAmplNominal = theGPA.getGradMaxAmplNominal();
  const double dFoVMax = static_cast<double>(AccMeasPerm::getInstance().get_flGCFoVMax());

  // The regional saturations join the sequence's block list (a block joins a list once).
  for (long k = 0; k < kespNumberOfRSats; ++k) SBBRSat[k].addToSBBList(&SBB);

  pSeqLim->setSequenceHintText(kHintText);
  pSeqLim->setMyOrigFilename("RuDaviduz/MrImaging/seq/a_kesp/a_kesp");
  pSeqLim->setSequenceOwner(KESP_SEQUENCE_OWNER);
  pSeqLim->setSequenceType(1, 0, 0, 0, 0, 0, 0);
  pSeqLim->getSequenceType().setDisplayMode(1);

  RTControl.init(pSeqLim);

  declareLimits(pSeqLim, dB0, dGradMaxAmplNominal, dFoVMax);

  RunLoop.initRegistryEntries();

  NLS_STATUS lInitStatus = kSeqSuccess;
#ifndef SEQ_REALTIME
  // The card handlers go onto a limits object once. Each keeps the handler it replaces, so a
  // second registration on the same limits would make ours and the parallel-imaging handlers each
  // other's predecessors, a chain without end. The parameter "ct_sms", which the card
  // registration creates, marks limits that already carry them.
  const bool bHandlersInstalled = _search<MrUILinkLimited<long>>(pSeqLim, "ct_sms") != nullptr;

  fStdImagingInitPost(pSeqLim, nullptr, nullptr, nullptr);

  // Protocol-card handlers of the card parameters (limit, value and conflict handlers), before
  // the special card; each keeps the handler it replaces.
  if (!bHandlersInstalled) fKESPRegisterUIHandlers(pSeqLim);

  // The continuous-table special card; its status is the result of Init.
  lInitStatus = fCTRegisterSpecialCard(pSeqLim);

  pSeqLim->setParametricMapping(1, 8, 0, 0);
  pSeqLim->setDefaultEVAProt(L"%ValdrinEvaDefProt%\\Breast\\Breast.evp");
#endif

  if (!RunLoop.init(pSeqLim)) {
    SEQ_TRACE_ERROR("%s: SeqLoopBH::init failed.", ptModule);
    return RunLoop.getNLSStatus();
  }
  if (!RunLoop.adaptRSatPos(&SBBRSat[0], kespNumberOfRSats)) {
    SEQ_TRACE_ERROR("%s: SeqLoopBH::adaptRSatPos failed.", ptModule);
    return RunLoop.getNLSStatus();
  }

#ifndef SEQ_REALTIME
  if (!bHandlersInstalled &&
      !fPATRegisterUILinkHandlersForSegmentedSequences(pSeqLim, &Reorder, 8, 24, nullptr, nullptr)) {
    SEQ_TRACE_ERROR("%s: %s", ptModule, "fPATRegisterUILinkHandlersForSegmentedSequences failed!");
    return kSeqError;
  }
#endif
  return lInitStatus;
}
