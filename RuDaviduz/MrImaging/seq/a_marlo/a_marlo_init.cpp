// marlo: the initialisation entry fSEQInit: the site and engineering switches (host registry), the
// protocol limits, the binding of kernel, spoilers and reordering, the loop settings and the loop's
// own initialisation with its special cards, and (host build) the protocol-card handlers and the
// continuous-table special card.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "sequtil/StdImaging.h"
#include "trace/SeqTrace.h"
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
#include "RuDaviduz/MrImaging/seq/SeqDebug.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "RuDaviduz/MrImaging/seq/common/CT/CT_UI.h"
#include "RuDaviduz/MrImaging/seq/common/RegistryString.h"
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>

// The owner identification is build data (at most 15 bytes), stored in the limits, never printed.
#ifndef MARLO_SEQUENCE_OWNER
#define MARLO_SEQUENCE_OWNER "MRSEQ"
#endif
static_assert(sizeof(MARLO_SEQUENCE_OWNER) - 1 <= 15, "the owner identification has at most 15 bytes");

namespace {
constexpr const char* kSource = "RuDaviduz/MrImaging/seq/a_marlo/a_marlo";
constexpr const char* kInit = "fSEQInit";
constexpr NLS_STATUS kInitOk = 0x28140002;

bool debugBits(const SeqLim* pSeqLim, uint32_t bits) {
  return (pSeqLim->getSeqDebugMode().getMask() & bits) == bits && !pSeqLim->isContextPrepForBinarySearch();
}

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
constexpr const char* kSEBase = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SE_BASE";
constexpr const char* kRefAmpl = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SE_BASE\\PARAM_TX_REF_AMPL_FOR_DIALOG";
constexpr const char* kMaxAmpl = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SE_BASE\\PARAM_TX_MAX_AMPL_FOR_DIALOG";
constexpr const char* kInlineFilter = "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Site\\Sequence\\InlineImageFilter";
constexpr const char* kCT = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\CT";
constexpr const char* kMarlo = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\MARLO";
constexpr const char* kSEBaseToolTip = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SE_BASE\\TOOLTIP";
constexpr const char* kMarloToolTip =
    "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\ModalityPermanent\\Sequence\\MARLO\\TOOLTIP";
#endif

void declareLimits(SeqLim* pSeqLim, bool b3T, bool bEditFlipAngle, bool bMinimizeInflow, double dFoVMax) {
  const double dFoVDef = std::min(dFoVMax, 300.0);
  pSeqLim->setSequenceType(8, 0, 0, 0, 0, 0, 0);
  pSeqLim->getSequenceType().setDisplayMode(1);
  pSeqLim->setAllowedFrequency(5000000, 500000000);
  pSeqLim->setRequiredGradAmpl(1.0);
  pSeqLim->setRequiredGradSlewRate(1.0);
  if (SysProperties::getGradMaxAmplNominal() >= 15.0)
    pSeqLim->setGradients(1, 2, 4, 17, 18, 20);
  else
    pSeqLim->setGradients(1, 17, 0, 0, 0, 0);
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  pSeqLim->setDefaultEVAProt(L"%ValdrinEvaDefProt%\\Inline\\Inline.evp");
#endif
  pSeqLim->setBaseResolution(128, 1024, 11, 256);
  pSeqLim->setPhaseOversampling(0.0, 1.0, 0.01, 0.0);
  pSeqLim->set2DInterpolation(1, 2);
  pSeqLim->setTR(0, 1, 10000000, 100, 3000000);
  pSeqLim->setTI(0, 0, 10000000, 100, 100000);
  pSeqLim->setTD(0, 0, 30000000, 100, 0);
  pSeqLim->setSlices(1, 128, 1, 1);
  pSeqLim->setConcatenations(1, 128, 1, 1);
  pSeqLim->setSliceDistanceFactor(0.0, 8.0, 0.01, 0.5);
  pSeqLim->enableSliceShift();
  pSeqLim->enableMSMA();
  pSeqLim->enableOffcenter();
  pSeqLim->setAllowedSliceOrientation(4, 0, 0);
  pSeqLim->setSliceSeriesMode(4, 1, 2);
  pSeqLim->setExtSrfFilename("%MEASDAT%/extrf.dat");
  pSeqLim->setMeasPause(0, 30000000, 1000000, 0);
  if (b3T) pSeqLim->setMeasPause(0, 180000000, 1000000, 0);
  pSeqLim->setIntro(2, 1);
  pSeqLim->setEllipticalScanning(1, 0);
  pSeqLim->setRSats(0, 6, 1, 0);
  pSeqLim->setRSatThickness(3.0, 150.0, 1.0, 50.0);
  pSeqLim->setPSatThickness(3.0, 150.0, 1.0, 50.0);
  pSeqLim->setMTC(1, 2);
  pSeqLim->setDarkBlood(1, 2);
  pSeqLim->setPSatMode(1, 2, 4, 0, 0);
  pSeqLim->setPSatGapToSlice(5.0, 50.0, 1.0, 10.0);
  pSeqLim->setAverages(1, 32, 1, 1);
  pSeqLim->setRepetitions(0, 512, 1, 0);
  pSeqLim->setRepetitionsDelayTime(0, 2100000000, 100000, 0);
  pSeqLim->setPhysioModeAllowed(14, 2, 1, 1);
  pSeqLim->setPhysioModeAllowed(16, 2, 1, 1);
  pSeqLim->getEllipticalScanning().setDisplayMode(1);
  pSeqLim->enableCaptureCycle();
  pSeqLim->setDarkBloodThickness(110.0, 500.0, 5.0, 200.0);
  pSeqLim->setDarkBloodFlipAngle(150.0, 350.0, 5.0, 200.0);
  pSeqLim->setMultipleSeriesMode(4, 1, 2, 8);
  pSeqLim->setReconstructionMode(1, 4, 0, 0, 0, 0);
  pSeqLim->setReadoutFOV(25.0, dFoVMax, 1.0, dFoVDef);
  pSeqLim->setSliceThickness(0.1, 20.0, 0.1, 5.0);
  pSeqLim->setAdjShim(1, 2, 0, 0, 0, 0);
  for (long i = 0; i < 32; ++i) pSeqLim->setTE(i, 1000, 10000000, 100, 1000 * (i + 1));
  pSeqLim->setPhapsMode(1, 2, 4, 8);
  fPATSetDefaultSeqLim(pSeqLim, false);
  pSeqLim->setRefScanMode(2, 16, 0, 0, 0, 0, 0, 0);
  pSeqLim->setRefLinesPE(4, 128, 1, 24);
  pSeqLim->setTrajectory(1, 8, 0, 0);
  pSeqLim->setSorvelCoverage(0.5, 8.0, 0.1, 1.0);
  pSeqLim->setSorvelMotionCorr(2, 1, 4);
  pSeqLim->setTR(0, 1, 16000000, 100, 3000000);
  pSeqLim->setMultiSliceMode(2, 1, 0);
  pSeqLim->setTurboFactor(1, 129, 1, 7);
  pSeqLim->setContrasts(1, 3, 1, 1);
  pSeqLim->setDimension(2, 4, 0);
  pSeqLim->setPartition(8, 144, 2, 24);
  pSeqLim->setImagesPerSlab(8, 96, 2, 16);
  pSeqLim->setSlabThickness(5.0, 160.0);
  pSeqLim->setSliceOversampling(0.1, 1.0, 0.01, 0.5);
  pSeqLim->set3DPartThickness(0.1, 5.0, 0.01, 1.25);
  pSeqLim->setSlicePartialFourierFactor(16, 4, 8, 0, 0);
  pSeqLim->setMinSliceResolution(0.5);
  pSeqLim->setFlipAngle(50.0, 180.0, 1.0, 180.0);
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  if (bEditFlipAngle) pSeqLim->setFlipAngleArray(0, 50.0, 180.0, 1.0, 180.0);
#else
  (void)bEditFlipAngle;
#endif
  pSeqLim->setPELines(9, 1024, 17, 252);
  pSeqLim->setPhasePartialFourierFactor(16, 32, 0, 0, 0, 0);
  pSeqLim->setReduceMotionSens(1, 2);
  myCalcLimits.setLimitsForReadFOV(80.0, 120.0, 180.0, 280.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  pSeqLim->setPhases(1, 32, 1, 1);
  pSeqLim->setRestoreMagn(1, 2);
  pSeqLim->setStereotaxis(1, 2);
  pSeqLim->setFlowCompensation(0, 1, 4, 8, 0, 0, 0, 0);
  pSeqLim->setAveragingMode(1, 2);
  pSeqLim->setRFPulseType(2, 1, 4);
  pSeqLim->setBandWidthPerPixel(0, 40.0, 800.0, 1.0, 130.0);
  pSeqLim->setCompensateT2Decay(1, 2);
  pSeqLim->setWaterSuppression(4, 1, 0, 0);
  pSeqLim->setFatSuppression(4, 1, 32, 0, 0, 0, 0);
  pSeqLim->setHyperEcho(1, 2);
  pSeqLim->setFatSatMode(2, 1);
  pSeqLim->setInversion(4, 1, 0, 0, 0);
  pSeqLim->setFreezeSuppressedTissue(1, 2);
  pSeqLim->setIRPulseThicknessFactor(0.2, 1.0, 0.01, 0.77);
  if (bMinimizeInflow) pSeqLim->setMinimizeInflow(1, 2);
  pSeqLim->setSegmentationMode(1, 2);
  pSeqLim->setShots(1, 2048, 1, 252 / 7);
  pSeqLim->setMaxPhaseResolution(2.0);
  pSeqLim->setDistortionCorrMode(1, 2, 4, 0);
  pSeqLim->setAdjMDS(1, 2, 0, 0);
  pSeqLim->getAdjMDS().setDisplayMode(1);
  pSeqLim->setMDSMode(1, 4, 0);
  pSeqLim->setMdsRangeExtension(0.0, 2000.0, 1.0, 500.0);
  pSeqLim->setMdsAllowedSliceOrientation(4, 0, 0);
  pSeqLim->setTableSpeedNumerator(1, 2, 1, 2);
  pSeqLim->setLinesPerSegment(1, 1, 1, 1);
  pSeqLim->getLinesPerSegment().setDisplayMode(1);
  pSeqLim->setBreathHoldDuration_us(1000000, 100000000, 100000, 15000000);
  pSeqLim->setBreathHoldRepeatedSegments(0, 128, 1, 0);
  pSeqLim->setPhaseFOV(25.0, dFoVMax, 1.0, dFoVDef);
}
} // namespace

NLS_STATUS fSEQInit(SeqLim* pSeqLim) {
  if (pSeqLim == nullptr) return NLS_STATUS(0xEE14000D);
  if (debugBits(pSeqLim, 0x101))
    SEQ_TRACE_AT(2, kSource, __LINE__, kInit, "%s: %-8s -----------------------------------------", kInit, "running");
  pSeqLim->disableSAFEConsistencyCheck();
  const bool bLowField = SysProperties::isLowField();
  const double dB0 = SysProperties::getNominalBZero();
  const bool b3T = !bLowField && dB0 > 2.5;
  bool bEditFlipAngle = false, bMinimizeInflow = false;
  double dRefAmpl = 0.0, dMaxAmpl = 0.0;
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  SeqUT.setAbsFirstGSMoment(20000000.0);
  const char* pszField = "B0=1.5T";
  uint32_t ulRefDefault = 370, ulMaxDefault = 740;
  if (bLowField) {
    pszField = "B0=0.2T";
    ulRefDefault = 165;
    ulMaxDefault = 330;
  } else if (dB0 < 1.25) {
    pszField = "B0=1.0T";
    ulRefDefault = 320;
    ulMaxDefault = 640;
  } else if (b3T) {
    pszField = "B0=3T";
    ulRefDefault = 144;
    ulMaxDefault = 740;
  }
  dRefAmpl = double(fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, kRefAmpl, pszField, ulRefDefault));
  dMaxAmpl = double(fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, kMaxAmpl, pszField, ulMaxDefault));
  bOverstrainRFPA = fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, kSEBase, "OVERSTRAIN_RFPA", 0) != 0;
  dMinRefocAngle_deg = double(static_cast<int32_t>(fReadDWORDFromRegistry(
      HKEY_LOCAL_MACHINE, kSEBase, "MIN_REFOC_ANGLE_DEG", static_cast<uint32_t>(static_cast<int>(dMinRefocAngle_deg)))));
  MyMARLOKernel.setRFPACBuseModifiedModel(fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, kSEBase, "bRFPACBuseModifiedModel", 1) != 0);
  char tFilter[64] = {};
  if (fReadStringFromRegistry(HKEY_LOCAL_MACHINE, kInlineFilter, "V1", tFilter, sizeof tFilter) &&
      std::strcmp(tFilter, "disabled") == 0)
    bEnableInlineImageFilter = false;
  bEditFlipAngle = fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, kCT, "EDIT_FLIP_ANGLE", 0) != 0;
  bMinimizeInflow = fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, kMarlo, "MINIMIZE_INFLOW", 0) != 0;
  lDebug_SEQ_UILink = static_cast<int32_t>(getMaskFromRegistry("DEBUG_SEQ_UILink", true));
  lDebug_SEQ_fSEQPrep = static_cast<int32_t>(getMaskFromRegistry("DEBUG_SEQ_fSEQPrep", true));
#endif
  const double dFoVMax = SysProperties::getFoVMax();
  std::snprintf(cSequenceHintText, sizeof cSequenceHintText, "%s (compile date: %s)", "Orrelin4 Standard MARLO Sequence",
                __DATE__);
  pSeqLim->setSequenceHintText(cSequenceHintText);
  pSeqLim->setMyOrigFilename("RuDaviduz\\MrImaging\\seq\\a_marlo/a_marlo");
  pSeqLim->setSequenceOwner(MARLO_SEQUENCE_OWNER);
  declareLimits(pSeqLim, b3T, bEditFlipAngle, bMinimizeInflow, dFoVMax);

  if (!MyMARLOKernel.setPointerToCalculationLimits(&myCalcLimits)) {
    SEQ_TRACE_AT(1, kSource, __LINE__, kInit, "%s: %s", kInit, "MyMARLOKernel.setPointerToCalculationLimits failed");
    return MyMARLOKernel.getNLSStatus();
  }
  if (!MyMARLOKernel.setPointerToReorderInfo(&REOInfo)) {
    SEQ_TRACE_AT(1, kSource, __LINE__, kInit, "%s: %s", kInit, "MyMARLOKernel.setPointerToReorderInfo failed");
    return MyMARLOKernel.getNLSStatus();
  }
  if (!SpoilBef.setPointerToCalculationLimits(&myCalcLimits)) {
    SEQ_TRACE_AT(1, kSource, __LINE__, kInit, "%s: %s", kInit, "SpoilBef.setPointerToCalculationLimits failed");
    return SpoilBef.getNLSStatus();
  }
  if (!SpoilAft.setPointerToCalculationLimits(&myCalcLimits)) {
    SEQ_TRACE_AT(1, kSource, __LINE__, kInit, "%s: %s", kInit, "SpoilAft.setPointerToCalculationLimits failed");
    return SpoilAft.getNLSStatus();
  }
  mySeqLoop.initRegistryEntries();
  MyMARLOKernel.setSSSpoilMomentFor10mmSlice(4512.0);
  MyMARLOKernel.setUseAvailableTimeForGradientTables(true);
  MyMARLOKernel.setSwitchHystCompGradientsPE(false);
  MyMARLOKernel.setSwitchHystCompGradients3D(false);
  myCalcLimits.setUseGradPerfLimits(1);
  fStdImagingInitPost(pSeqLim, nullptr, nullptr, nullptr);
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  marlo_ui::CardSwitches card;
  card.b3T = b3T;
  card.bEditTXAmplitude = fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, kSEBase, "EDIT_TX_AMPL", 0) != 0;
  card.bTXAmplitudeToolTip = fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, kSEBaseToolTip, "RFPulseFlipAngle", 0) != 0;
  card.bKSpaceToolTip = fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, kMarloToolTip, "MARLO_kSpaceTooltip", 0) != 0;
  marlo_ui::fMarloRegisterCardHandlers(pSeqLim, card);
#endif
  if (!mySeqLoop.init(pSeqLim)) {
    SEQ_TRACE_AT(1, kSource, __LINE__, kInit, "Error in file '%s', line %d", kSource, __LINE__);
    return mySeqLoop.getNLSStatus();
  }
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  marlo_ui::fMarloRegisterCreatedElements(pSeqLim);
  NLS_STATUS status = fCTRegisterSpecialCard(pSeqLim);
  if (status >= 0x40000000u) {
    SEQ_TRACE_AT(1, kSource, __LINE__, kInit, "Error at %s(%d)", kSource, __LINE__);
    return status;
  }
  marlo_ui::fMarloRegisterLateHandlers(pSeqLim, bEditFlipAngle);
  status = pSeqLim->setTraRefAmpl(dRefAmpl);
  if (status >= 0x40000000u) return status;
  status = pSeqLim->setMaxTxAmpl(dMaxAmpl);
  if (status >= 0x40000000u) return status;
#else
  (void)dRefAmpl;
  (void)dMaxAmpl;
#endif
  if (debugBits(pSeqLim, 0x102))
    SEQ_TRACE_AT(2, kSource, __LINE__, kInit, "%s: %-8s -----------------------------------------", kInit, "finished");
  return kInitOk;
}
