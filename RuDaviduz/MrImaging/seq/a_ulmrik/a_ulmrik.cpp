// ulmrik: the factory, the object's life cycle, the declared limits, the conversion of older
// protocols, the reordering set-up and the loop entries of check and run.
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik.h"

#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "sequtil/StdImaging.h"
#include "trace/MrTrace.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/SeqDebug.h"
#endif

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#ifndef ULMRIK_SEQUENCE_OWNER
// The build can set another owner before this point; initialize hands the resulting string to
// setSequenceOwner.
#define ULMRIK_SEQUENCE_OWNER "MRSEQ"
#endif

namespace SEQ_ULMRIK {

// Tags the trace entry that fSEQCreateInstance writes, which is why it sits outside the unnamed
// namespace and is reached as SEQ_ULMRIK::kSourceFile.
constexpr const char* kSourceFile = "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik";

namespace {
// The top two bits of a status carry its severity as this file tests it: 0x28140002 and 0x28140001
// have both clear, 0xee14000d has both set. A new success code must keep them clear, or isFailure
// turns it into an error.
constexpr NLS_STATUS kSuccess = 0x28140002;
constexpr NLS_STATUS kInternalSuccess = 0x28140001;
constexpr NLS_STATUS kError = 0xee14000d;
constexpr long kLastPreReleaseVersion = 21510009;

// One set bit out of the top two is enough here, whereas initialize's test of createUI's status
// asks for both. kError passes either test.
bool isFailure(NLS_STATUS l) { return (l & 0xC0000000u) != 0; }

// The preprocessor fills in both macros when this source is compiled, so the stamp tells when this
// file was last built and stays the same if other sources alone are rebuilt.
std::string buildStamp() { return std::string(__DATE__) + "   " + __TIME__; }

std::string hintText() {
  const std::string pad(48, ' ');
  std::string s = "\n";
  s += pad + "Application: Multi slab time-of-flight angiography." + std::string(28, ' ') + "\n";
  s += pad + "Basics: Gradient echo; RF tone pulses; flow compensation in read and" + std::string(6, ' ') + "\n";
  s += pad + "slice direction; lower bandwidth for 512/1024 points in read" + std::string(6, ' ') + "\n";
  s += pad + "direction; interpolation in slice select to speed up imaging time.\n";
  s += "Build: " + buildStamp() + "\n";
  return s;
}

// Partial-Fourier code to the factor the reordering takes (0.0 for a code not offered).
double partialFourierFactor(long lCode) {
  // These are the three codes that initialize declares for the phase and slice factors. A code
  // added there also needs a case here, since ConfigureReordering takes 0.0 as a refusal and
  // returns kError.
  switch (lCode) {
  case 4: return 0.8;
  case 8: return 0.875;
  case 16: return 1.0;
  default: return 0.0;
  }
}

// The reordering takes a factor only within 0.5..1.0.
double reorderFactor(double d) { return d >= 0.5 && d <= 1.0 ? d : -1.0; }

// Field-of-view limits from the system's largest field of view F: the minimum m lies a whole number
// of 1-mm steps below F and at least 85 mm; the default is min(F, 300) within [m, F].
struct FovLimits {
  double dMin, dMax, dDefault;
};
// Example: F = 500 gives x = 415, a whole number, so the range is 85..500 with default 300. F =
// 450.5 gives x = 365.5, so m = 450.5 - 365 = 85.5 and the steps still end exactly on F. F = 80
// gives the single value 80 for all three.
FovLimits fovLimits(double F) {
  const double x = F - 85.0;
  double m = 85.0;
  // The tolerance of 0.0002 lets a difference that is whole but for rounding count as whole, which
  // keeps the minimum at 85. Without it a tiny excess would shift the minimum by almost nothing or
  // by nearly a full step.
  if (!(x <= 0.0) && std::fabs(x - std::round(x)) > 0.0002) m = F - (std::ceil(x) - 1.0);
  // A system whose largest field of view is below 85 mm keeps its largest as the maximum; the
  // minimum must not exceed it (the declared range would be empty).
  if (m > F) m = F;
  double d = std::min(F, 300.0);
  if (d < m) d = m;
  if (d > F) d = F;
  return {m, F, d};
}
} // namespace

Ulmrik::Ulmrik() {
  m_apSRFBinomial[0] = nullptr;
  m_apSRFBinomial[1] = nullptr;
#ifndef SEQ_REALTIME
  // The whole mask is compared, not one bit: 16 sets the flag, 17 does not. The real-time build
  // skips this and keeps the member's default, true. initialize reads the flag when it declares
  // the physiological modes.
  m_bDebugSeqCardiac = getMaskFromRegistry("DEBUG_SEQ_CARDIAC", true) == 16;
#endif
}

Ulmrik::~Ulmrik() {
#ifndef SEQ_REALTIME
  // UlmrikUI is only declared in the real-time build, and deleting an incomplete type would not
  // run its destructor, so the delete stays inside the host branch. The pointer is null there
  // anyway.
  delete m_pUI;
#endif
  m_pUI = nullptr;
}

// Works in a fixed sequence: regional saturation blocks join the list, the limits are declared,
// the blocks get their names, and the protocol cards come last because registerUI attaches
// handlers to the parameters of these limits. On the host the final status is registerUI's, in the
// real-time build createUI's.
NLSStatus Ulmrik::initialize(SeqLim* pSeqLim) {
  static const char* const ptModule = "Ulmrik::initialize";
  SeqLim& L = *pSeqLim;
  const uint32_t ulMask = L.getSeqDebugMode().getMask();
  // Bit 0x100 selects the traces of this method and bit 0x1 adds the greeting: a mask of 0x100
  // prints just the mask below, 0x101 prints both.
  if ((ulMask & 0x100u) && (ulMask & 0x1u))
    SEQ_TRACE_INFO("%s: () >>>> Welcome to VEZ Uvezevadez  (Build: %s)", ptModule, buildStamp().c_str());
  if (ulMask & 0x100u) {
    char bits[33];
    // Bit 31 is written first, so the text reads like a binary number; 0x101 ends in 100000001.
    // The 33rd character holds the terminator that %s needs.
    for (int i = 0; i < 32; ++i) bits[i] = (ulMask >> (31 - i)) & 1u ? '1' : '0';
    bits[32] = '\0';
    SEQ_TRACE_INFO("%s: DebugMask = 0x%08lx = %s\n", ptModule, static_cast<unsigned long>(ulMask), bits);
  }
  // The other saturation blocks receive the list in their member initializers; the regional ones
  // are default-constructed as an array and have to be added here.
  for (auto& rRSat : m_aRSat) rRSat.addToSBBList(&mySBBList);

  const FovLimits fov = fovLimits(SysProperties::getFoVMax());
  L.setMyOrigFilename("RuDaviduz\\MrImaging\\seq\\a_ulmrik/a_ulmrik");
  L.setSequenceOwner(ULMRIK_SEQUENCE_OWNER);
  const std::string tHint = hintText();
  L.setSequenceHintText(tHint.c_str());
  L.setAllowedFrequency(3200000, 130850000);
  L.setRequiredGradAmpl(1.0);
  L.setRequiredGradSlewRate(1.0);
  L.setGradients(1, 2, 4, 17, 18, 20);
  L.setBaseResolution(256, 1024, 11, 256);
  L.setReadoutFOV(fov.dMin, fov.dMax, 1.0, fov.dDefault);
  L.setPhaseFOV(fov.dMin, fov.dMax, 1.0, fov.dDefault);
  L.setTE(0, 1000, 20000, 10, 10000);
  L.setContrasts(1, 1, 0, 1);
  L.setInversion(4, 0, 0, 0, 0);
  L.setTR(0, 2000, 2000000, 100, 20000);
  L.setConcatenations(1, 128, 1, 1);
  // The upper limit equals kMaxSlices, the length of m_asSLC, which check and run pass to the
  // loop. Raise both together.
  L.setSlices(1, 128, 1, 1);
  L.setSliceThickness(0.5, 10.0, 0.5, 5.0);
  L.setSliceDistanceFactor(-1.0, 8.0, 3, -0.5);
  L.getSliceDistanceFactor().setInc(0.01);
  L.setMultiSliceMode(1, 0, 0);
  L.setSliceSeriesMode(1, 2, 0);
  L.enableSliceShift();
  L.disableMSMA();
  L.enableOffcenter();
  L.setAllowedSliceOrientation(4, 0, 0);
  L.setPhaseOversampling(0.0, 1.0, 0.01, 0.0);
  L.setPELines(32, 1024, 1, 256);
  L.setPhasePartialFourierFactor(4, 8, 16, 0, 0, 0);
  L.setDimension(4, 2, 0);
  L.setPartition(8, 256, 2, 32);
  L.setImagesPerSlab(8, 512, 2, 32);
  L.setSlabThickness(5.0, 100.0);
  L.setSliceOversampling(0.125, 1.0, 0.005, 0.25);
  L.set3DPartThickness(0.1, 5.0, 0.01, 2.0);
  L.setSlicePartialFourierFactor(4, 8, 16, 0, 0);
  L.setMinSliceResolution(0.5);
  L.setEllipticalScanning(1, 2);
  (void)fPATSetDefaultSeqLim(pSeqLim, false);
  L.setTD(0, 0, 30000000, 1, 0);
  L.setAverages(1, 32, 1, 1);
  L.setRepetitions(0, 512, 1, 0);
  L.setRepetitionsDelayTime(0, 2100000000, 100000, 0);
  L.setIntro(1, 2);
  L.setAveragingMode(1, 2);
  L.getEPIFactor().setDisplayMode(1);
  // The maximum of six matches the length of m_aRSat and the naming loop further down; all three
  // have to change together.
  L.setRSats(0, 6, 1, 0);
  L.setRSatThickness(3.0, 150.0, 1.0, 50.0);
  L.setPSatMode(1, 2, 4, 0, 0);
  L.setPSatThickness(3.0, 150.0, 1.0, 50.0);
  L.setPSatGapToSlice(5.0, 50.0, 1.0, 10.0);
  L.setTSats(0, 1, 1, 0);
  L.setTSatThickness(3.0, 150.0, 1.0, 40.0);
  L.setTSatGapToSlice(0.0, 50.0, 1.0, 10.0);
  L.setFatSuppression(4, 1, 0, 0, 0, 0, 0);
  L.setWaterSuppression(4, 1, 0, 0);
  L.setMTC(1, 2);
  L.setDarkBlood(1, 0);
  L.setFlowCompensation(0, 2, 1, 4, 64, 16, 0, 0);
  L.setPhysioModeAllowed(1, 1, 1, 1);
  L.setPhysioModeAllowed(14, 2, 1, 1);
  L.setPhysioModeAllowed(16, 2, 1, 1);
  if (m_bDebugSeqCardiac) L.setPhysioModeAllowed(16, 4, 1, 1);
  L.setPhases(1, 1, 1, 1);
  L.setCardiacScanWindowDialog(2, 1);
  // convProt accepts a stored ramp on this same grid, 20 to 100 in steps of 10. If the range or
  // step changes here, its test must follow.
  L.setAngioTONERamp(20, 100, 10, 70);
  L.setPOCS(1, 2, 4);
  L.setHeskBolus(2, 1);
  L.setFlipAngle(1.0, 90.0, 1.0, 20.0);
  L.setExtSrfFilename("%MEASDAT%/extrf.dat");
  L.setRFSpoiling(2, 1);
  L.setSequenceType(1, 0, 0, 0, 0, 0, 0);
  L.getSequenceType().setDisplayMode(1);
  // The bandwidth range depends on the field strength: 65 to 1560 from 0.5 upward, 16 to 130
  // below. The default of 78 lies inside both ranges and must stay so.
  if (SysProperties::getNominalB0() >= 0.5)
    L.setBandWidthPerPixel(0, 65.0, 1560.0, 1.0, 78.0);
  else
    L.setBandWidthPerPixel(0, 16.0, 130.0, 1.0, 78.0);
  L.setAsymmetricEcho(2, 0);
  L.set2DInterpolation(1, 2);
  L.setReconstructionMode(1, 0, 0, 0, 0, 0);
  L.setMultipleSeriesMode(4, 1, 0, 0);
  mySeqLoop.initRegistryEntries();
  L.setAdjShim(1, 2, 0, 0, 0, 0);

  // Gives the blocks the names ToF1 to ToF6; the name counts from one, the index from zero.
  for (int i = 0; i < 6; ++i) {
    char szIdent[32];
    std::snprintf(szIdent, sizeof szIdent, "ToF%1d", i + 1);
    m_aRSat[i].setIdent(szIdent);
  }
  m_CSatFat.setIdent("ToFFS");
  m_CSatWater.setIdent("ToFWS");
  m_MSat.setIdent("ToFMS");
  m_TSat.setIdent("ToFTS");
#ifndef SEQ_REALTIME
  L.setDefaultEVAProt(L"%ValdrinEvaDefProt%\\Inline\\Inline.evp");
#endif
  m_sOsc0.setIdent("Osc0");
  (void)m_sOsc0.prep(0, 10);
  mySeqLoop.setlMultiSliceForm(0);
  (void)fStdImagingInitPost(pSeqLim, nullptr, nullptr, nullptr);

  const NLS_STATUS lUI = createUI(pSeqLim);
  if ((lUI & 0xC0000000u) == 0xC0000000u) {
    SEQ_TRACE_ERROR("%s: Instantiation of UI class failed: Kesp::createUI(SeqLim*)", ptModule);
    return NLSStatus(lUI);
  }
#ifdef SEQ_REALTIME
  return NLSStatus(lUI);
#else
  // createUI is virtual, so an override could report success and leave no object. The test keeps
  // registerUI from being called through a null pointer.
  if (m_pUI == nullptr) {
    SEQ_TRACE_ERROR("%s : m_pUI = NULL!", ptModule);
    return NLSStatus(kError);
  }
  const NLS_STATUS lReg = m_pUI->registerUI(pSeqLim);
  if (isFailure(lReg)) {
    SEQ_TRACE_ERROR("%s : Initialization of UI failed : 0x%lx", ptModule, static_cast<unsigned long>(lReg));
    return NLSStatus(lReg);
  }
  return NLSStatus(lReg);
#endif
}

// The old object is deleted and its pointer cleared before the new one is made, so a throwing
// constructor leaves null rather than a dangling pointer. A pointer taken earlier from getUI() is
// invalid after this call, and the new object has no handlers until registerUI runs. The real-time
// build makes nothing and reports success.
NLS_STATUS Ulmrik::createUI(SeqLim*) {
#ifndef SEQ_REALTIME
  delete m_pUI;
  m_pUI = nullptr;
  try {
    m_pUI = new UlmrikUI();
  } catch (...) {
    delete m_pUI;
    m_pUI = nullptr;
    SEQ_TRACE_ERROR("%s: Cannot instantiate UI class !", "Ulmrik::createUI");
    return kError;
  }
#endif
  return kInternalSuccess;
}

#ifndef SEQ_REALTIME
// Example for version 21510009: a slot 6 value of 70 is on the grid and becomes the ramp; 45 is
// off it, so the slots are cleared and inflow mode 2 gives 60; 0 goes by the inflow mode too.
// Newer versions pass through unchanged.
NLSStatus Ulmrik::convProt(const MrProt& rOldProt, MrProt& rNewProt) {
  static const char* const ptModule = "Ulmrik::convProt";
  const long v = rOldProt.getConvFromVersion();
  const long w = rOldProt.wipMemBlock().alFree()[6];
  // A stored ramp off its grid (20..100 in steps of 10) is no ramp this version can play: the
  // inflow mode is converted as for a protocol without one.
  const bool bStoredRamp = w >= 20 && w <= 100 && w % 10 == 0;
  // The slots are cleared in the new protocol, while w was read from the old one beforehand, so
  // the choice of branch below is not affected.
  if (v == kLastPreReleaseVersion && w != 0 && !bStoredRamp) {
    rNewProt.wipMemBlock().alFree()[6] = 0;
    rNewProt.wipMemBlock().alFree()[2] = 0;
  }
  if (v <= kLastPreReleaseVersion && (w == 0 || (v == kLastPreReleaseVersion && !bStoredRamp))) {
    SEQ_TRACE_INFO("%s: converting a protocol of version %ld to version %ld", ptModule, v, mrfw::kProtocolVersion);
    // The inflow mode becomes the TONE ramp.
    switch (static_cast<long>(rOldProt.angio().inflowMode())) {
    case 1: rNewProt.angio().TONERamp(40); break;
    case 2: rNewProt.angio().TONERamp(60); break;
    case 4: rNewProt.angio().TONERamp(100); break;
    default:
      SEQ_TRACE_ERROR("%s: unknown inflow mode", ptModule);
      return NLSStatus(kError);
    }
  } else if (v == kLastPreReleaseVersion) {
    SEQ_TRACE_INFO("%s: converting a protocol of the pre-release version %ld to version %ld", ptModule, v,
                   mrfw::kProtocolVersion);
    rNewProt.angio().TONERamp(w);
    rNewProt.wipMemBlock().alFree()[6] = 0;
    rNewProt.wipMemBlock().alFree()[2] = 0;
  }
  return NLSStatus(kInternalSuccess);
}
#endif

bool Ulmrik::PATInitializeReorderMethod(MrProt* pMrProt, SeqLim* pSeqLim) {
  (void)ConfigureReordering(pMrProt, pSeqLim);
  return true;
}

// Both codes are checked before the first call on m_REOInfo, so a refused code leaves the
// reordering as it was. m_dPartialFourierPhase may already hold the new value when the slice code
// is refused.
NLS_STATUS Ulmrik::ConfigureReordering(MrProt* pMrProt, SeqLim*) {
  const auto& ks = pMrProt->kSpace();
  const double dPhase = partialFourierFactor(static_cast<long>(ks.phasePartialFourierFactor()));
  if (dPhase == 0.0) return kError;
  m_dPartialFourierPhase = dPhase;
  const bool b3D = static_cast<long>(ks.dimension()) == SEQ::DIM_3;
  if (b3D) {
    const double dSlice = partialFourierFactor(static_cast<long>(ks.slicePartialFourierFactor()));
    if (dSlice == 0.0) return kError;
    m_dPartialFourierSlice = dSlice;
  }
  m_REOInfo.setPhasePFFactor(reorderFactor(m_dPartialFourierPhase));
  // In 2D there are no partitions to cut.
  m_REOInfo.setSlicePFFactor(b3D ? reorderFactor(m_dPartialFourierSlice) : -1.0);
  // An elliptical cut needs two phase-encoding directions, hence the 3D condition; a 2D protocol
  // with the option on gets scheme 2.
  if (b3D && static_cast<long>(ks.ellipticalScanning()) != 0) {
    m_REOInfo.setScanningScheme(3);
    m_REOInfo.setEllipticalShape(2);
  } else {
    m_REOInfo.setScanningScheme(2);
  }
  m_REOInfo.setSchemeSwitch(0, 1);
  m_REOInfo.setSchemeSwitch(1, 1);
  m_REOInfo.setSchemeSwitch(2, 1);
  m_REOInfo.setSchemeSwitch(3, 0);
  return kSuccess;
}

NLSStatus Ulmrik::check(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode*) {
  static const char* const ptModule = "Ulmrik::check";
  const uint32_t ulMask = pSeqLim->getSeqDebugMode().getMask();
  if ((ulMask & 0x400u) && (ulMask & 0x1u)) SEQ_TRACE_INFO("%s: () >>>>", ptModule);
  if (!m_bPrepared) {
    SEQ_TRACE_ERROR("%s: the protocol is not prepared", ptModule);
    return NLSStatus(kError);
  }
  // The dimension is tested before the loop receives its line and partition lists, so a refused
  // protocol leaves them alone.
  const long lDim = static_cast<long>(pMrProt->kSpace().dimension());
  if (lDim != SEQ::DIM_2 && lDim != SEQ::DIM_3) {
    // Neither 2D nor 3D cannot be checked: a failure, never a status that reads as neither.
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", ptModule, static_cast<int>(lDim));
    return NLSStatus(kError);
  }
  // The count must agree with the number of entries set after it. With 192 lines the loop gets 0,
  // 1, 190 and 191, the outer ends of the reordering.
  mySeqLoop.setlinesToCheck(4);
  mySeqLoop.setlineNoToCheck(0, 0);
  mySeqLoop.setlineNoToCheck(1, 1);
  mySeqLoop.setlineNoToCheck(2, m_lLinesToMeasure - 2);
  mySeqLoop.setlineNoToCheck(3, m_lLinesToMeasure - 1);
  if (lDim == SEQ::DIM_2) {
    mySeqLoop.setpartitionsToCheck(1);
    mySeqLoop.setparNoToCheck(0, 0);
  } else {
    mySeqLoop.setpartitionsToCheck(4);
    mySeqLoop.setparNoToCheck(0, 0);
    mySeqLoop.setparNoToCheck(1, 1);
    mySeqLoop.setparNoToCheck(2, m_lPartitionsToMeasure - 2);
    mySeqLoop.setparNoToCheck(3, m_lPartitionsToMeasure - 1);
  }
  NLSStatus result(kSuccess);
  // A false result alone is not an error: the loop's status decides. With a failure bit set it is
  // returned at once, otherwise it becomes the result in place of kSuccess.
  if (!mySeqLoop.check(nullptr, pMrProt, pSeqLim, pSeqExpo, m_asSLC, &m_sADC01)) {
    const NLS_STATUS l = mySeqLoop.getNLSStatus();
    if (isFailure(l)) {
      std::printf("%s Error from %s \n", ptModule, "SeqLoop::check");
      return NLSStatus(l);
    }
    result = NLSStatus(l);
  }
  if ((ulMask & 0x400u) && (ulMask & 0x2u)) SEQ_TRACE_INFO("%s: () <<<<", ptModule);
  return result;
}

NLSStatus Ulmrik::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const ptModule = "Ulmrik::run";
  const uint32_t ulMask = pSeqLim->getSeqDebugMode().getMask();
  if ((ulMask & 0x2000u) && (ulMask & 0x1u))
    SEQ_TRACE_INFO("%s: () <%s> started", ptModule, pSeqLim->getLinkedSeqFilename());
  if (!m_bPrepared) {
    SEQ_TRACE_ERROR("%s: the protocol is not prepared", ptModule);
    return NLSStatus(kError);
  }
  // The centre indices go into the readout's header before run_new is handed that readout. The
  // fields take 16 bits, so an index above 65535 would lose its upper bits.
  m_sADC01.Mdh().setKSpaceCentreLineNo(static_cast<uint16_t>(m_REOInfo.getKSCenterLin()));
  m_sADC01.Mdh().setKSpaceCentrePartitionNo(static_cast<uint16_t>(m_REOInfo.getKSCenterPar()));
  NLSStatus result(kSuccess);
  if (!mySeqLoop.run_new(nullptr, pMrProt, pSeqLim, pSeqExpo, m_asSLC, &m_sADC01)) {
    const NLS_STATUS l = mySeqLoop.getNLSStatus();
    if (isFailure(l)) {
      std::printf("%s Error from %s \n", ptModule, "SeqLoop.run");
      return NLSStatus(l);
    }
    result = NLSStatus(l);
  }
  // The closing trace appears for bit 0x1 or 0x2, the opening one needs 0x1: 0x2001 prints both,
  // 0x2002 just this one. A failed loop returns earlier and prints no closing trace.
  if ((ulMask & 0x2000u) && (ulMask & 0x3u))
    SEQ_TRACE_INFO("%s: () <%s> finished", ptModule, pSeqLim->getLinkedSeqFilename());
  return result;
}

} // namespace SEQ_ULMRIK

// C linkage keeps the name unmangled, so the factory can be found by its plain name. The caller
// receives the sole pointer and with it the object's lifetime. A failed allocation yields null,
// but nothrow does not stop an exception thrown by a constructor.
extern "C" SEQ_EXPORT SeqIF* fSEQCreateInstance() {
  MrTrace(SEQ_ULMRIK::kSourceFile, __LINE__, "", "fSEQCreateInstance()")
      .doTraceStr("Creating and sequence instance of the `SEQ_NAMESPACE::Ulmrik' class (derived from SeqIF)");
  return new (std::nothrow) SEQ_ULMRIK::Ulmrik();
}
