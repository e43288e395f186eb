// drumel initialisation: the kernel's debug mask and saturation mode, the regional saturations in
// the block list, every limit the sequence offers, the loop's settings, the kernel's calculation
// limits and (host) the parallel-imaging handlers, the forbidden TRs and the special card.
#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel.h"

#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel_UI.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/Tamrix.h"
#include "config/AccMeasPerm.h"
#include "limits/SeqLim.h"
#include "sequtil/StdImaging.h"
#include "sequtil/SUMeas.h"
#include "trace/SeqTrace.h"

#include <cmath>
#include <cstdio>
#include <string>

// The owner identification is build data; it is stored in the limits and never printed.
#ifndef DRUMEL_SEQUENCE_OWNER
#define DRUMEL_SEQUENCE_OWNER "MRSEQ"
#endif

namespace {

// Prepares what the sequence offers before any protocol is known. fSEQInit configures the shared
// Kernel, RunLoop and RSat objects, and declareLimits writes the parameter ranges into SeqLim. The
// default partition thickness and the fields of view are derived from limits read back from
// SeqLim, so the order of the setters matters; drumelFoVLimits does the field-of-view arithmetic.
// Settings left on the shared objects, such as the regular saturation mode, are read again by
// fSEQPrep. Host builds go on to install the card's handlers, while the realtime build returns
// before them.
constexpr NLS_STATUS kSeqSuccess = 0x28140002;
constexpr NLS_STATUS kSeqError = 0xee14000d;

// A line filled up with blanks to the given width, then the line end.
void appendHintLine(std::string& rText, const std::string& line, std::size_t width) {
  rText += line;
  // The size test has to come first: both operands are unsigned, so a line longer than the width
  // would otherwise give a huge blank count. Such a line is kept whole and gets only its line end.
  if (line.size() < width) rText.append(width - line.size(), ' ');
  rText += '\n';
}

std::string hintText() {
  std::string text = "\n";
  appendHintLine(text, "    Application: Flexible sequence for fast imaging;", 90);
  appendHintLine(text, "                 Application requires superior shim quality.", 90);
  appendHintLine(text, "         Basics: 2D gradient echo; single echo; asymmetric echo sampling;", 90);
  appendHintLine(text, "                 Read and slice gradient moment nulling.", 90);
  appendHintLine(text, "                 Flexible echo time. Variable velocity encoding can be selected.", 90);
  appendHintLine(text, std::string("      CreatedOn: ") + __DATE__, 91);
  return text;
}

void declareLimits(SeqLim* pSeqLim) {
  // Static, so the text is built on the first call only and the pointer handed to the limits stays
  // valid after this function returns.
  static const std::string sHint = hintText();
  pSeqLim->setSequenceHintText(sHint.c_str());
  pSeqLim->setMyOrigFilename("RuDaviduz\\MrImaging\\seq\\a_drumel/a_drumel");
  pSeqLim->setSequenceOwner(DRUMEL_SEQUENCE_OWNER);
  pSeqLim->setRequiredGradAmpl(1.0);
  pSeqLim->setRequiredGradSlewRate(10.0);
  pSeqLim->setSequenceCard(2);
  pSeqLim->setAsymmetricEcho(1, 2);
  pSeqLim->setAsymmetricEchoMode(2, 1, 0);
  pSeqLim->setFlowCompensation(0, 1, 0, 0, 0, 0, 0, 0);

  // When fSUIsEasySite returns true, the maximum is 60000 and the default 10000. Otherwise the
  // value the call left in lTEMax is the maximum and also caps the default: 8000 gives a default
  // of 8000, 20000 one of 10000.
  long lTEMax = 0;
  long lTEDef = 10000;
  if (fSUIsEasySite(&lTEMax)) {
    lTEMax = 60000;
    lTEDef = 10000;
  } else {
    lTEDef = lTEMax < 10000 ? lTEMax : 10000;
  }
  pSeqLim->setTE(0, 500, lTEMax, 10, lTEDef);
  pSeqLim->setBandWidthPerPixel(0, 19.0, 1560.0, 1.0, 260.0);
  pSeqLim->setConcatenations(1, 1, 1, 1);
  pSeqLim->setSliceSeriesMode(4, 1, 2);
  pSeqLim->setMultipleSeriesMode(1, 4, 2, 8);
  pSeqLim->setMultiSliceMode(1, 0, 0);
  pSeqLim->setContrasts(1, 1, 1, 1);
  pSeqLim->setBaseResolution(64, 512, 11, 256);
  pSeqLim->setPELines(32, 512, 8, 256);
  // This offers fewer segments than the kernel can hold. fSEQPrep tests the protocol separately
  // against 1 to drumelMaxSegments, so raising the maximum here must stay within that bound.
  pSeqLim->setSegments(1, 7, 1, 1);
  pSeqLim->setPhaseOversampling(0.0, 1.0, 0.01, 0.0);
  pSeqLim->setMaxPhaseResolution(2.0);
  pSeqLim->setPartition(8, 256, 2, 32);
  pSeqLim->setImagesPerSlab(8, 512, 2, 32);
  pSeqLim->setSlabThickness(5.0, 160.0);
  // Reads back the slab thickness and partition limits, so both setters must run before this line.
  // With a slab maximum of 160.0 and a default of 32 partitions the quotient is 5.0, which is also
  // the upper end of the range set with it.
  const double dPartDefault = static_cast<double>(pSeqLim->getSlabThickness().getMax()) /
                              static_cast<double>(pSeqLim->getPartition().getDef());
  pSeqLim->set3DPartThickness(0.1, 5.0, 0.01, dPartDefault);
  pSeqLim->setSliceOversampling(0.0, 1.0, 0.01, 0.0);
  pSeqLim->setMinSliceResolution(0.5);
  pSeqLim->setTR(0, 100, 5000000, 50, 166000);
  pSeqLim->setSlices(1, 16, 1, 1);
  pSeqLim->setFlowDir(4, 1, 2, 0, 0);
  pSeqLim->setSliceThickness(2.0, 10.0, 0.5, 5.0);
  pSeqLim->setSliceDistanceFactor(-1.0, 8.0, 0.01, 0.2);
  pSeqLim->setDimension(2, 0, 0);
  pSeqLim->getDimension().setDisplayMode(1);
  pSeqLim->getEllipticalScanning().setDisplayMode(1);
  pSeqLim->setAllowedFrequency(40000000, 500000000);
  pSeqLim->setNotSupportedSystemTypes("007");

  // Loop settings: one kernel call per trigger point, neither slice delay nor a minimum distance
  // factor for concatenations.
  RunLoop.setKernelCallsLoopLength(1);
  RunLoop.setdSliceDelay_us(-1.0);
  RunLoop.setdDistFacMinIfConcNo(-1.0);

  pSeqLim->setAveragingMode(1, 2);
  // Needs the base resolution limits set above, because their minimum determines the smallest
  // field of view. Readout and phase then share one range.
  const DrumelFoVLimits fov =
      drumelFoVLimits(pSeqLim->getBaseResolution().getMin(),
                      static_cast<double>(AccMeasPerm::getInstance().get_flGCFoVMax()));
  pSeqLim->setReadoutFOV(fov.dMin, fov.dMax, 1.0, fov.dDefault);
  pSeqLim->setPhaseFOV(fov.dMin, fov.dMax, 1.0, fov.dDefault);
  pSeqLim->enableSliceShift();
  pSeqLim->disableMSMA();
  pSeqLim->enableOffcenter();
  pSeqLim->setAllowedSliceOrientation(4, 0, 0);
  pSeqLim->setFlipAngle(1.0, 90.0, 1.0, 15.0);
  pSeqLim->setExtSrfFilename("%MEASDAT%/extrf.dat");
  pSeqLim->setRFPulseType(2, 1, 0);
  pSeqLim->setAverages(1, 32, 1, 1);
  pSeqLim->setRepetitions(0, 0, 1, 0);
  pSeqLim->setRepetitionsDelayTime(0, 2100000000, 100000, 0);
  // The protocol's own phase count does not survive preparation: fSEQPrep overwrites it with the
  // calculated count under retrospective gating and with 1 otherwise.
  pSeqLim->setPhases(1, 512, 1, 1);
  pSeqLim->setPhysioModeAllowed(14, 8, 1, 1);
  pSeqLim->setRetroGatedImages(3, 128, 1, 20);
  pSeqLim->setArrhythmiaDetection(1, 2, 0);
  pSeqLim->setCardiacTriggerWindow(10, 2500, 10, 100);
  pSeqLim->enableCaptureCycle();
  pSeqLim->setRSats(0, 8, 1, 0);
  pSeqLim->setRSatThickness(3.0, 150.0, 1.0, 50.0);
  pSeqLim->setFatSuppression(4, 0, 0, 0, 0, 0, 0);
  pSeqLim->setWaterSuppression(4, 0, 0, 0);
  pSeqLim->setMTC(1, 0);
  pSeqLim->setInversion(4, 0, 0, 0, 0);
  pSeqLim->setDarkBlood(1, 0);
  pSeqLim->setTSats(0, 0, 1, 0);
  pSeqLim->setTSatThickness(3.0, 150.0, 1.0, 40.0);
  pSeqLim->setTSatGapToSlice(0.0, 50.0, 1.0, 10.0);
  pSeqLim->setTagging(1, 0, 0);
  pSeqLim->setPSatMode(1, 2, 4, 0, 0);
  pSeqLim->setPSatThickness(3.0, 150.0, 1.0, 50.0);
  pSeqLim->setPSatGapToSlice(5.0, 50.0, 1.0, 10.0);
  fPATSetDefaultSeqLim(pSeqLim, false);
  pSeqLim->set2DInterpolation(1, 2);
  pSeqLim->setGradients(1, 2, 4, 17, 18, 20);
  pSeqLim->setIntro(2, 1);
  pSeqLim->setRFSpoiling(2, 0);
  pSeqLim->setPhasePartialFourierFactor(16, 0, 0, 0, 0, 0);
  pSeqLim->setAdjShim(1, 2, 0, 0, 0, 0);
  pSeqLim->setPhaseImages(2, 1);
  pSeqLim->setMagnitudeImages(2, 1);
  pSeqLim->setRephasedImage(2, 1);
  pSeqLim->setReconstructionMode(1, 0, 0, 0, 0, 0);
  pSeqLim->setPCAngioFlowMode(2, 1, 4);
  // Five velocities plus the reference pass make the six passes that fSEQPrep allows as
  // kMaxPasses; the two bounds have to change together.
  pSeqLim->setNoOfVelocities(1, 5, 1, 1);
  pSeqLim->setVelocity(2.0, 999.0, 1.0, 90.0);
  pSeqLim->getEPIFactor().setDisplayMode(1);
  pSeqLim->getTD().setDisplayMode(1);
  pSeqLim->getInversion().setDisplayMode(1);
  pSeqLim->getDarkBlood().setDisplayMode(1);
  pSeqLim->getTagging().setDisplayMode(1);
  pSeqLim->getMTC().setDisplayMode(1);
  pSeqLim->getFatSuppression().setDisplayMode(1);
  pSeqLim->getWaterSuppression().setDisplayMode(1);
  pSeqLim->getCompensateT2Decay().setDisplayMode(1);
  pSeqLim->getPhaseStabilisation().setDisplayMode(1);

  // Runs after the general limits so that the narrower bandwidth range replaces the one set above.
  // The base resolution minimum stays at 64, so the field-of-view limits already derived from it
  // still fit.
  if (theMSUProxy.getNominalB0() < 0.5) {
    pSeqLim->setBaseResolution(64, 512, 11, 256);
    pSeqLim->setPELines(32, 512, 8, 256);
    pSeqLim->setBandWidthPerPixel(0, 16.0, 130.0, 1.0, 130.0);
  }
  if (theGPAProxy.getGradMaxAmplNominal() < 15.0) {
    pSeqLim->setGradients(1, 0, 0, 0, 0, 0);
    pSeqLim->getGradients().setDisplayMode(1);
  }
}

} // namespace

// The minimum is 55/256 per base resolution point, moved up onto the grid of 1.0 steps counted
// down from the maximum. For a base resolution of 64 and a maximum of 500, m is 13.75 and q is
// 486.25, so n is 486 and the minimum becomes 14. If q is whole within 0.0002, m already lies on
// the grid and is kept. The default of 300 is clamped last against the maximum, so a maximum of
// 250 yields a default of 250.
DrumelFoVLimits drumelFoVLimits(long lMinBaseResolution, double dFoVMax) {
  const double m = static_cast<double>(lMinBaseResolution) * 55.0 / 256.0;
  const double M = dFoVMax;
  double dMin = m;
  if (M - m > 0.0) {
    const double q = (M - m) / 1.0;
    const double n = std::ceil(q) - 1.0;
    if (std::fabs(q - std::round(q)) > 0.0002 && n >= 0.0) dMin = M - n * 1.0;
  }
  // A gradient coil whose field of view lies below the rule's minimum offers its maximum only.
  if (dMin > M) dMin = M;
  double dDefault = 300.0;
  if (dDefault < dMin) dDefault = dMin;
  if (dDefault > M) dDefault = M;
  return {dMin, M, dDefault};
}

// Any failing step ends the initialisation at once: the kernel step returns the kernel's own
// status, the two host registrations that are checked return kSeqError.
NLS_STATUS fSEQInit(SeqLim* pSeqLim) {
  static const char* const ptModule = "fSEQInit";

  Kernel.setDebugMaskRegistry();
  // fSEQPrep asks for this mode through isRegularSat. While it is on, the kernel receives the
  // saturation blocks and their time is not added outside the kernel.
  Kernel.setRegularSat(true);
  // fSEQPrep prepares the members of this list with a single prepSBBAll call, so the blocks have
  // to be entered before the first preparation.
  for (long i = 0; i < drumelNumberOfRSats; ++i) RSat[i].addToSBBList(&mySBBList);

  declareLimits(pSeqLim);

  RunLoop.initRegistryEntries();
  RunLoop.setlKernelCallsOffset(0);

  if (!Kernel.setPointerToCalculationLimits(&myCalcLimits)) {
    SEQ_TRACE_ERROR("Kernel.setPointerToCalculationLimits failed");
    SEQ_TRACE_ERROR("%s: %s", ptModule, "Kernel.setPointerToCalculationLimits failed");
    return Kernel.getNLSStatus();
  }

#ifdef SEQ_REALTIME
  return kSeqSuccess;
#else
  // The handlers get the address of the kernel's own reordering object, the same one fSEQPrep
  // passes to fPATPrepPost, so Kernel has to outlive them.
  if (!fPATRegisterUILinkHandlersForSegmentedSequences(pSeqLim, &Kernel.m_Reorder, 8, 24, nullptr, nullptr)) {
    SEQ_TRACE_ERROR("%s: fPATRegisterUILinkHandlersForSegmentedSequences failed!", ptModule);
    return kSeqError;
  }
  drumelRegisterUIHandlers(pSeqLim);

  long lForbiddenId = 1;
  if (!ForbiddenTR.init(&lForbiddenId, 1, 0)) {
    SEQ_TRACE_ERROR("%s: ForbiddenTR.init failed.", ptModule);
    return kSeqError;
  }
  pSeqLim->setDefaultEVAProt(L"%ValdrinEvaDefProt%\\Inline\\Inline.evp");
  // The last step's status is the result of the whole host initialisation, so its failure is
  // reported unchanged.
  return m_RetroUI.init(pSeqLim);
#endif
}
