// sarvik: the factory, the declared limits of the breath-hold volume protocol and the operations
// of the sequence interface that the object offers.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "RuDaviduz/MrImaging/seq/common/SlabLimits.h"

#include "config/AccMeasPerm.h"
#include "config/GCProxy.h"
#include "config/GPAProxy.h"
#include "config/MSUProxy.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "sequtil/StdImaging.h"
#include "trace/MrTrace.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>

#ifndef SARVIK_SEQUENCE_OWNER
// Creates the sequence object and prepares it for use: initialize declares the parameter limits,
// connects the protocol card and starts the loop. The limits come first because the card handlers
// and the loop are then given the same limits object. On the host, the parallel-imaging handlers
// are registered before the sequence's own, which then find them as predecessors. The card object
// is rebuilt on each run, while the kept handlers stay in the sequence object. The real-time build
// goes straight from the limits to the loop.
#define SARVIK_SEQUENCE_OWNER "MRSEQ"
#endif
// sizeof counts the closing zero, so one is subtracted: "MRSEQ" occupies 6 bytes and counts as 5.
// The check also covers an owner defined from outside by the build.
static_assert(sizeof(SARVIK_SEQUENCE_OWNER) - 1 <= 15, "the owner identification has at most 15 bytes");

namespace {

constexpr NLS_STATUS kSuccess = 0x28140002;
constexpr NLS_STATUS kInternalSuccess = 0x28140001;
// The error code has its two top bits set, the success codes have neither; initialize relies on
// this when it tests the result of createUI.
constexpr NLS_STATUS kError = 0xee14000d;
constexpr const char* kSource = "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik";

// The hint text: every line indented by its kind (heading, section, continuation) and padded
// to the width of the widest line, each after a line break.
std::string sarvikHint(std::initializer_list<std::pair<int, const char*>> lines) {
  // The width must be known before the first line is built, so the list is walked twice, with the
  // indent counted as part of a line.
  std::size_t width = 0;
  for (const auto& l : lines) width = std::max(width, static_cast<std::size_t>(l.first) + std::string(l.second).size());
  std::string s;
  for (const auto& l : lines) {
    std::string line = std::string(static_cast<std::size_t>(l.first), ' ') + l.second;
    // The width is the maximum over the same lines, so this pads with blanks and cannot cut text
    // off.
    line.resize(width, ' ');
    s += "\n" + line;
  }
  return s + "\n";
}

} // namespace

extern "C" SEQ_EXPORT SeqIF* fSEQCreateInstance() {
  MrTrace(kSource, __LINE__, "", "fSEQCreateInstance()")
      .doTraceStr("Creating and sequence instance of the `Quendo' class (derived from SeqIF)");
  // If memory runs out, the caller gets a null pointer instead of an exception passing through a C
  // interface.
  return new (std::nothrow) Quendo();
}

// Creates the empty card object only; its handlers are connected by registerUI afterwards.
NLS_STATUS Quendo::createUI(SeqLim*) {
#ifndef SEQ_REALTIME
  // The old card object is released before the new one is made, so the two do not exist together
  // and a failed allocation leaves m_pUI empty.
  m_pUI.reset();
  m_pUI.reset(new (std::nothrow) Quendo_UI());
  if (!m_pUI) return kError;
#endif
  return kInternalSuccess;
}


NLSStatus Quendo::initialize(SeqLim* pSeqLim) {
  static const char* const ptModule = "Quendo::initialize";
  GCProxy theGC;
  MSUProxy theMSU;
  GPAProxy theGPA;
  (void)theGC;
  // Both regional saturations join the list before the limits are declared and before the loop
  // receives them in adaptRSatPos.
  m_aRSat[0].addToSBBList(&m_SBBList);
  m_aRSat[1].addToSBBList(&m_SBBList);
  // Only the breath-hold volume type is offered by this plug-in.
  if (m_eSequenceType != 1) {
    SEQ_TRACE_ERROR("%s: Undefined sequence type = %d  ", ptModule, static_cast<int>(m_eSequenceType));
    return NLSStatus(kError);
  }
  SeqLim& L = *pSeqLim;
  const std::string tHint = sarvikHint(
      {{12, "Application: MRA of the abdomen after contrast agent enhancement: LURENA"},
       {17, "Basics: Rapid 3D gradient echo sequence with sinc interpolation in slice select"},
       {25, "direction to speed up imaging time. When CSat is selected, a quick-"},
       {25, "fatsat is performed, giving one CSat pulse for each set of npar"},
       {25, "partitions (partitions loop inside lines loop)."},
       {17, "Build : Oct 27 2009"}});
  L.setSequenceHintText(tHint.c_str());
  L.setMyOrigFilename(kSource);
  L.setSequenceOwner(SARVIK_SEQUENCE_OWNER);
  L.setSequenceType(1, 0, 0, 0, 0, 0, 0);
  L.getSequenceType().setDisplayMode(1);

  const double B0 = theMSU.getNominalB0();
  // Splits the limits in two: resolution, bandwidth, phase-encoding lines and the fat and water
  // suppression choices depend on it.
  const bool bHighField = B0 >= 0.5;
  // Accepts fields from about 2.8 to 3.0 and is used for the measurement pause alone.
  const bool b3T = std::fabs(B0 - 2.9) <= 0.1;
  const double dFoVMax = static_cast<double>(AccMeasPerm::getInstance().get_flGCFoVMax());
  L.setAllowedFrequency(8000000, 500000000);
  L.setRequiredGradAmpl(1.0);
  L.setRequiredGradSlewRate(5.0);
  // Weaker gradient systems are offered a single mode, with zeros filling the remaining places.
  if (theGPA.getGradMaxAmplNominal() >= 15.0)
    L.setGradients(1, 2, 4, 17, 18, 20);
  else
    L.setGradients(1, 17, 0, 0, 0, 0);
  L.setParametricMapping(1, 2, 0, 0);
  L.setAutoAngle(1, 2);
  L.setT1Estimate(100, 5000, 10, 1000);
  L.setDimension(4, 0, 0);
  // The high-field branch declares bandwidths for index 0 and 1, the other for index 0 with a
  // lower upper end, 520 instead of 1560.
  if (bHighField) {
    L.setBaseResolution(64, 1024, 12, 128);
    L.setBandWidthPerPixel(0, 130.0, 1560.0, 10.0, 490.0);
    L.setBandWidthPerPixel(1, 130.0, 1560.0, 10.0, 490.0);
  } else {
    L.setBaseResolution(64, 512, 12, 128);
    L.setBandWidthPerPixel(0, 130.0, 520.0, 10.0, 260.0);
  }
  L.setAsymmetricEcho(2, 1);
  L.setAsymmetricEchoMode(1, 2, 0);
  L.setReadOutMode(2, 1);
  // The upper end follows the base resolution chosen above, 1024 or 512; change the two together.
  L.setPELines(64, bHighField ? 1024 : 512, 1, 128);
  L.setSegments(1, 1, 2, 1);
  L.getSegments().setDisplayMode(1);
  // The 40 is also what convProt writes into protocols older than its first version limit.
  L.setLinesPerShot(1, 256, 1, 40);
  L.setPhaseOversampling(0.0, 1.0, 0.01, 0.0);
  L.setPhasePartialFourierFactor(16, 8, 4, 0, 0, 0);
  L.setReorderMode(2, 1, 0, 0, 0, 0, 0, 0);
  L.setPartition(8, 256, 2, 32);
  L.setImagesPerSlab(8, 512, 2, 32);
  L.setSliceOversampling(0.0, 1.0, 0.01, 0.0);
  L.setSlicePartialFourierFactor(4, 8, 16, 0, 0);
  L.setMinSliceResolution(0.6);
  L.setTOM(2, 32, 64, 1, 0, 0, 0);
  L.setTE(0, 500, 50000, 10, 5000);
  L.setTE(1, 500, 100000, 10, 15000);
  L.setContrasts(1, 2, 1, 1);
  L.setTR(0, 1000, 50000, 10, 20000);
  L.setTD(0, 0, 30000000, 1000, 0);
  L.setSlices(1, 128, 1, 1);
  L.setConcatenations(1, 128, 1, 1);
  L.setSliceThickness(1.0, 20.0, 1.0, 10.0);
  // The lower limit is capped by the field of view, so it cannot exceed the upper one on a system
  // with a very small maximum.
  L.setSlabThickness(std::min(5.0, dFoVMax), dFoVMax);
  L.setSliceDistanceFactor(0.0, 8.0, 0.01, 0.2);
  // The default is worked out from the limits object itself, so this stands after the partition
  // and slab limits have been declared.
  L.set3DPartThickness(0.1, 5.0, 0.01, seqcommon::defaultPartThickness(L));
  seqcommon::declareFieldsOfView(L, dFoVMax);
  L.setMultiSliceMode(1, 2, 0);
  L.setSliceSeriesMode(1, 2, 4);
  L.enableSliceShift();
  L.enableOffcenter();
  L.enableMSMA();
  L.setAllowedSliceOrientation(4, 0, 0);
  // This system type gets a lower ceiling and a lower starting angle, 45 and 10 instead of 90 and
  // 25.
  if (SysProperties::isCorsa())
    L.setFlipAngle(1.0, 45.0, 0.5, 10.0);
  else
    L.setFlipAngle(1.0, 90.0, 0.5, 25.0);
  L.setExtSrfFilename("%MEASDAT%/extrf.dat");
  L.setRFSpoiling(2, 0);
  L.setRFPulseType(2, 1, 0);
  L.setExcitationPulse(1, 2);
  L.setIntro(1, 2);
  L.setAveragingMode(1, 0);
  L.setEllipticalScanning(1, 2);
  L.setReduceMotionSens(2, 1);
  L.setRSats(0, 2, 1, 0);
  L.setRSatThickness(3.0, 150.0, 1.0, 50.0);
  L.setTSats(0, 0, 0, 0);
  L.setPSatMode(1, 2, 4, 0, 0);
  L.setPSatThickness(3.0, 150.0, 1.0, 50.0);
  L.setPSatGapToSlice(5.0, 50.0, 0.1, 10.0);
  // Below 0.5 the value 4 is the sole choice, and the display mode of the parameter is changed
  // along with it.
  if (bHighField) {
    L.setFatSuppression(4, 8, 2, 16, 32, 0, 0);
  } else {
    L.setFatSuppression(4, 0, 0, 0, 0, 0, 0);
    L.getFatSuppression().setDisplayMode(1);
  }
  L.setWaterSuppression(4, 0, 0, 0);
  if (!bHighField) L.getWaterSuppression().setDisplayMode(1);
  L.setInversion(4, 0, 0, 0, 0);
  L.setAverages(1, 32, 1, 1);
  L.setRepetitions(0, 511, 1, 0);
  L.setRepetitionsDelayTime(0, 2100000000, 100000, 0);
  L.setHeskBolus(1, 2);
  L.setPhases(1, 1, 1, 1);
  L.setCardiacScanWindowDialog(2, 1);
  L.setPhysioModeAllowed(1, 1, 1, 1);
  L.setPhysioModeAllowed(14, 2, 1, 1);
  if (b3T) L.setMeasPause(0, 180000000, 1000000, 0);
  L.setDixon(1, 8, 2, 4);
  L.setReconstructionMode(1, 0, 0, 0, 0, 0);
  L.set2DInterpolation(1, 2);
  L.setPOCS(1, 4, 0);
  (void)fPATSetDefaultSeqLim(pSeqLim, true);
  L.setRefScanMode(2, 4, 0, 0, 0, 0, 0, 0);
  L.setMultipleSeriesMode(4, 1, 0, 0);
  L.setAdjShim(1, 2, 0, 0, 0, 0);
  L.getEPIFactor().setDisplayMode(1);
  L.disableSAFEConsistencyCheck();

  // The loop reaches the kernel through this object's SeqRunKernel interface.
  m_RunLoop.setRunKernel(this);
  m_RunLoop.initRegistryEntries();

  NLSStatus status(kSuccess);
#ifndef SEQ_REALTIME
  // Host-only steps start here; the switch is set to its default and then read from the registry
  // again on each initialization.
  readInlineImageFilterSwitch();
  long alForbidden[1] = {1};
  if (!m_ForbiddenTR.init(alForbidden, 1, 0)) {
    SEQ_TRACE_ERROR("%s: m_ForbiddenTR.init failed.", ptModule);
    return NLSStatus(kError);
  }
  (void)fStdImagingInitPost(pSeqLim, nullptr, nullptr, nullptr);
  // The parallel-imaging handlers are registered once per limits: registered again they would take
  // our handlers (already installed) as their predecessors and ours theirs, and every edit recursed.
  const bool bCardsRegistered = m_pCardsRegisteredOn == pSeqLim;
  // Stored after the comparison above; done earlier, the flag would be true on the first run and
  // the parallel-imaging handlers would never be registered.
  m_pCardsRegisteredOn = pSeqLim;
  if (!bCardsRegistered &&
      !fPATRegisterUILinkHandlersForSegmentedSequences(pSeqLim, &m_RadialReorder, 8, 24, &m_UIHandlersPAT, nullptr)) {
    SEQ_TRACE_ERROR("%s: %s", ptModule, "fPATRegisterUILinkHandlersForSegmentedSequences failed!");
    return NLSStatus(kError);
  }
  // Has to precede registerUI, which installs handlers through the elements of the new card
  // object.
  const NLS_STATUS lUI = createUI(pSeqLim);
  // Requires both top bits: 0xee14000d has them and ends the initialization, 0x28140001 does not.
  if ((lUI & 0xC0000000u) == 0xC0000000u) {
    SEQ_TRACE_ERROR("%s: Instantiation of UI class failed: Quendo::createUI(SeqLim*)", ptModule);
    return NLSStatus(lUI);
  }
  const long lRegistered = m_pUI ? m_pUI->registerUI(pSeqLim, m_eSequenceType, false) : static_cast<long>(kError);
  // The unsigned conversion makes a negative error value large, so one comparison catches it. A
  // failure is traced and InitUI is left out, but the initialization goes on.
  if (static_cast<unsigned long>(lRegistered) >= 0x40000000ul) {
    SEQ_TRACE_ERROR("%s : Initialization of UI failed : 0x%lx", ptModule, static_cast<unsigned long>(lRegistered));
  } else {
    // Comes after registerUI has succeeded. m_UIHandlers outlives the card object, so the
    // predecessors kept in the first run are still there when initialize is called again.
    InitUI(pSeqLim, &m_UIHandlers, false);
  }
  L.setApplicationDetails(1, 0, 0, 0, 0, 0);
  L.setDefaultEVAProt(L"%ValdrinEvaDefProt%\\Breast\\Breast.evp");
#endif
  // The loop gets the completed limits, and its own status is returned on failure so the cause is
  // not replaced by a general error.
  if (!m_RunLoop.init(pSeqLim)) {
    SEQ_TRACE_ERROR("%s m_RunLoop.initPost(...) returned NLS error!_NLS_0x%lx", ptModule,
                    static_cast<unsigned long>(m_RunLoop.getNLSStatus()));
    return NLSStatus(m_RunLoop.getNLSStatus());
  }
  // Works on the loop that has just been initialized and is given both regional saturations,
  // matching the count of 2.
  if (!m_RunLoop.adaptRSatPos(m_aRSat, 2)) {
    SEQ_TRACE_ERROR("%s: SeqLoopBH::adaptRSatPos failed.", ptModule);
    return NLSStatus(m_RunLoop.getNLSStatus());
  }
  return status;
}
