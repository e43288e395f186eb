// quendo: the sequence object, its factory, construction, initialisation with every limit it
// declares, the reorder initialisation of the parallel-imaging handlers and (host) the conversion
// of older protocols.
#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano.h"
#include "RuDaviduz/MrImaging/seq/common/SlabLimits.h"

#include "config/AccMeasPerm.h"
#include "config/GCProxy.h"
#include "config/GPAProxy.h"
#include "config/MSUProxy.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "sequtil/StdImaging.h"
#include "trace/MrTrace.h"
#include "trace/SeqTrace.h"

#include <cmath>
#include <new>

#ifndef QUENDO_SEQUENCE_OWNER
#define QUENDO_SEQUENCE_OWNER "MRSEQ"
#endif
// sizeof counts the literal's closing zero byte, hence the minus one: "MRSEQ" measures 5. The
// macro has to stay a string literal, since for a pointer sizeof would give the pointer's size and
// the check would mean nothing.
static_assert(sizeof(QUENDO_SEQUENCE_OWNER) - 1 <= 15, "the owner identification has at most 15 bytes");

namespace {

constexpr NLS_STATUS kSeqSuccess = 0x28140002;
constexpr NLS_STATUS kSeqError = 0xee14000d;
// Returned by convProt, while initialize reports its success with kSeqSuccess; the two codes
// differ in the last digit and are not interchangeable.
constexpr NLS_STATUS kInternalSuccess = 0x28140001;
constexpr const char* kSource = "RuDaviduz/MrImaging/seq/a_quendo/a_mekano";

// One hint line: a newline, 48 blanks and the text padded with blanks to 82 characters.
std::string hintText(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) {
    std::string line(l);
    // The size test also guards the unsigned subtraction, which would wrap for a longer text. Text
    // beyond 82 characters is kept whole, so such a line simply sticks out; a shorter one adds 1 +
    // 48 + 82 = 131 characters to the hint.
    if (line.size() < 82) line.append(82 - line.size(), ' ');
    s += "\n" + std::string(48, ' ') + line;
  }
  return s + "\n";
}

// Ends in mid-sentence: the entry placed after it in each list of hintFor has to go on with
// "direction to speed up imaging time".
const char* const kBasics = "Basics: Rapid 3D gradient echo sequence with sinc interpolation in slice select";
const char* const kBuild = "Build : Oct 27 2009";

// Since initialize rejects types outside 0 to 2 before calling this, the default branch serves
// type 0.
std::string hintFor(long lType) {
  switch (lType) {
  case 1:
    return hintText({"Application: MRA of the abdomen after contrast agent enhancement: LURENA", kBasics,
                     "direction to speed up imaging time. When CSat is selected, a quick-",
                     "fatsat is performed, giving one CSat pulse for each set of npar",
                     "partitions (partitions loop inside lines loop).", kBuild});
  case 2:
    return hintText({"Application: Dynamic MRA after contrast agent enhancement: MEKANO", kBasics,
                     "direction to speed up imaging time.", kBuild});
  default:
    return hintText({"Application: Angiography of abdominal vasculature with contrast agent enhancement.", kBasics,
                     "direction to speed up imaging time. When CSat is selected, a quick-",
                     "fatsat is performed, giving one CSat pulse for each set of npar",
                     "partitions (partitions loop inside lines loop).", kBuild});
  }
}

NLSStatus status(NLS_STATUS l) { return NLSStatus(l); }

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by name. When memory runs
// out the nothrow form yields a null pointer instead of an exception; nothing here keeps the
// pointer, so the object belongs to the caller.
extern "C" SEQ_EXPORT SeqIF* fSEQCreateInstance() {
  MrTrace(kSource, __LINE__, "", "fSEQCreateInstance()")
      .doTraceStr("Creating and sequence instance of the `cMekano' class (derived from SeqIF)");
  return new (std::nothrow) cMekano();
}

// Type 0 applies unless m_SequenceType is changed before initialize, which takes its value once at
// the start and picks the limits from it.
cMekano::cMekano() {
  m_SequenceType = 0;
}

cMekano::~cMekano() = default;

// Reports true in every case; the result of ConfigureReordering does not reach the caller.
bool cMekano::PATInitializeReorderMethod(MrProt* pMrProt, SeqLim* pSeqLim) {
  (void)ConfigureReordering(pMrProt, pSeqLim);
  return true;
}

// Declares the limits from three inputs: the sequence type, the nominal B0 and the gradient and
// field-of-view maxima of the system. It then connects the loop, prepares the kernel's
// forbidden-TR handling and, on the host, registers the card handlers. A new type needs a look at
// each T test below.
NLSStatus cMekano::initialize(SeqLim* pSeqLim) {
  static const char* const ptModule = "cMekano::initialize";
  GCProxy theGC;
  MSUProxy theMSU;
  GPAProxy theGPA;
  (void)theGC;
  const long T = m_SequenceType;
  // Has to precede the limits: many choices below test one or two types and leave the rest to an
  // else, so an unknown type would silently get a mixture of the others' limits.
  if (T < 0 || T > 2) {
    SEQ_TRACE_AT(1, kSource, __LINE__, ptModule, "%s: Undefined sequence type = %d  ", ptModule, static_cast<int>(T));
    return status(kSeqError);
  }
  readMekanoParamsFromRegistry();
  m_RSat[0].addToSBBList(&m_SBBList);
  m_RSat[1].addToSBBList(&m_SBBList);

  const double B0 = theMSU.getNominalB0();
  const double dFoVMax = static_cast<double>(AccMeasPerm::getInstance().get_flGCFoVMax());
  SeqLim& L = *pSeqLim;
  const std::string tHint = hintFor(T);
  L.setSequenceHintText(tHint.c_str());
  L.setMyOrigFilename(kSource);
  L.setSequenceOwner(QUENDO_SEQUENCE_OWNER);
  L.setSequenceType(1, 0, 0, 0, 0, 0, 0);
  L.getSequenceType().setDisplayMode(1);
  L.setAllowedFrequency(8000000, 130000000);
  L.setRequiredGradAmpl(1.0);
  L.setRequiredGradSlewRate(5.0);
  if (theGPA.getGradMaxAmplNominal() < 15.0)
    L.setGradients(1, 17, 0, 0, 0, 0);
  else
    L.setGradients(1, 2, 4, 17, 18, 20);
  L.setDimension(4, T == 0 ? 2 : 0, 0);
  // Low field halves the largest matrix from 1024 to 512, cuts the bandwidth range and reduces fat
  // suppression to one entry. A nominal B0 of 0.35 counts as low, 0.5 does not.
  const bool bLowField = B0 < 0.5;
  L.setBaseResolution(64, bLowField ? 512 : 1024, 11, 128);
  if (bLowField)
    L.setBandWidthPerPixel(0, 130.0, 520.0, 10.0, 260.0);
  else
    L.setBandWidthPerPixel(0, 130.0, 5000.0, 10.0, 490.0);
  if (T == 0) {
    L.setAsymmetricEcho(2, 0);
  } else {
    L.setAsymmetricEcho(2, 1);
    if (T == 1) L.setAsymmetricEchoMode(1, 2, 0);
    else L.setAsymmetricEchoMode(2, 1, 0);
  }
  // Equal to the upper limit of the base resolution, so the two bounds have to be changed
  // together.
  const long M = bLowField ? 512 : 1024;
  // The plain form of type 1 takes the same four values with increment 1.
  L.setPELines(64, M, T == 1 ? 1 : 8, 128);
  if (T == 0) {
    L.setSegments(1, 127, 2, 1);
  } else {
    L.setSegments(1, 1, T == 1 ? 2 : 1, 1);
    L.getSegments().setDisplayMode(1);
  }
  L.setPhaseOversampling(0.0, 1.0, 0.01, 0.0);
  if (T == 1) L.setPhasePartialFourierFactor(16, 8, 4, 0, 0, 0);
  else L.setPhasePartialFourierFactor(4, 8, 16, 0, 0, 0);
  if (T == 0) L.setReorderMode(2, 1, 0, 0, 0, 0, 0, 0);
  L.setPartition(T == 1 ? 8 : 4, 256, 2, 32);
  L.setImagesPerSlab(T == 1 ? 8 : 4, 512, 2, 32);
  L.setSliceOversampling(0.0, 1.0, 0.01, 0.0);
  L.setSlicePartialFourierFactor(4, 8, 16, 0, 0);
  L.setMinSliceResolution(T == 2 ? 0.5 : 0.6);
  // The limits for the split into regions A and B, which SeqLoopAdvMRA can play, are declared for
  // type 2 alone.
  if (T == 2) {
    L.setViewSharing(8, 0, 0, 0);
    L.setAngioDynamicCentralRegionA(4.0, 100.0, 1.0, 33.0);
    L.setAngioDynamicSamplingDensityB(0.0, 50.0, 1.0, 50.0);
    L.setAngioDynamicTemporalInterpolation(1, 2, 1, 1);
    L.setAngioDynamicReconMode(1, 2, 0, 0);
    L.setAngioDynamicBurnTimeToCenter(1, 2);
  }
  L.setTimeToCenter(2, 1);
  if (T == 1) {
    L.setTOM(2, 32, 1, 0, 0, 0, 0);
  } else {
    L.setTOM(8, 2, 1, 0, 0, 0, 0);
    L.getTOM().setDisplayMode(2);
  }
  L.setTE(0, 100, 50000, 10, 5000);
  // Type 1 gets no TI limits here; type 2 starts at 1000 us, type 0 at 100 us.
  if (T == 0) L.setTI(0, 100, 1500000, 1000, 300000);
  else if (T == 2) L.setTI(0, 1000, 1500000, 1000, 300000);
  // In microseconds: type 1 ends at 50 ms, the others at 2 s, and each defaults to 20 ms.
  if (T == 0) L.setTR(0, 100, 2000000, 10, 20000);
  else if (T == 1) L.setTR(0, 1000, 50000, 10, 20000);
  else L.setTR(0, 1000, 2000000, 10, 20000);
  L.setTD(0, 0, 30000000, 1000, 0);
  L.setSlices(1, T == 2 ? 1 : 128, 1, 1);
  L.setConcatenations(1, T == 2 ? 1 : 128, 1, 1);
  L.getConcatenations().setDisplayMode(1);
  if (T == 1) L.setSliceThickness(1.0, 20.0, 1.0, 10.0);
  else L.setSliceThickness(1.0, 400.0, 1.0, 100.0);
  L.setSliceDistanceFactor(0.0, 8.0, 0.01, 0.2);
  if (T == 2) L.getSliceDistanceFactor().setDisplayMode(1);
  // The minimum drops with the system's largest field of view, so it cannot exceed the maximum:
  // 500 gives 5 to 500, while 4 would give 4 to 4. std::min needs two arguments of one type, which
  // is why dFoVMax is held as a double.
  if (T == 1) L.setSlabThickness(std::min(5.0, dFoVMax), dFoVMax);
  else L.setSlabThickness(5.0, 400.0);
  // The default is computed from L itself, so moving this above the partition or slab limits could
  // change the result.
  L.set3DPartThickness(0.1, T == 1 ? 5.0 : 20.0, 0.01, seqcommon::defaultPartThickness(L));
  seqcommon::declareFieldsOfView(L, dFoVMax);
  L.setMultiSliceMode(1, 0, 0);
  if (T == 2)
    L.setSliceSeriesMode(1, 0, 0);
  else
    L.setSliceSeriesMode(1, 2, 4);
  if (T == 2) {
    L.getMultiSliceMode().setDisplayMode(1);
    L.getSliceSeriesMode().setDisplayMode(1);
  }
  L.enableSliceShift();
  L.enableMSMA();
  L.enableOffcenter();
  L.setAllowedSliceOrientation(4, 0, 0);
  L.setFlipAngle(5.0, 90.0, 1.0, T == 1 ? 12.0 : 25.0);
  L.setRFPulseType(2, 1, T == 1 ? 0 : 4);
  L.setExtSrfFilename("%MEASDAT%/extrf.dat");
  L.setRFSpoiling(2, 0);
  L.setPhaseEncRE(2, 1);
  L.setExcitationPulse(1, 2);
  if (B0 > 2.5) L.setMeasPause(0, 180000000, 1000000, 0);
  L.setIntro(1, T == 2 ? 0 : 2);
  if (T == 2) L.getIntro().setDisplayMode(1);
  L.setAveragingMode(1, 0);
  if (T == 2) L.getAveragingMode().setDisplayMode(1);
  if (T == 2) L.setEllipticalScanning(2, 1);
  else L.setEllipticalScanning(1, 2);
  L.setRSats(0, 2, 1, 0);
  L.setTSats(0, 0, 0, 0);
  L.setPSatMode(1, 2, 4, 0, 0);
  L.setPSatThickness(3.0, 150.0, 1.0, 50.0);
  L.setPSatGapToSlice(5.0, 50.0, 0.1, 10.0);
  // Field strength is tested before the type, so at low field all three types are left with the
  // single entry 4.
  if (bLowField) {
    L.setFatSuppression(4, 0, 0, 0, 0, 0, 0);
    L.getFatSuppression().setDisplayMode(1);
  } else if (T == 1) {
    L.setFatSuppression(4, 1, 2, 16, 0, 0, 0);
  } else if (T == 2) {
    L.setFatSuppression(4, 2, 16, 0, 0, 0, 0);
  } else {
    L.setFatSuppression(4, 1, 16, 0, 0, 0, 0);
  }
  L.setWaterSuppression(4, 0, 0, 0);
  L.getWaterSuppression().setDisplayMode(1);
  if (T == 0) {
    L.setInversion(4, 2, 1, 0, 0);
  } else {
    // Entry 4 is the value SeqLoopAdvMRA::shotPerTR takes as no inversion. Offering nothing else
    // keeps types 1 and 2 at one TR per line in segmented calls.
    L.setInversion(4, 0, 0, 0, 0);
    L.getInversion().setDisplayMode(1);
  }
  L.setAverages(1, T == 2 ? 1 : 32, 1, 1);
  if (T == 2) L.getAverages().setDisplayMode(1);
  // Counts the measurements after the first: 0 plays one measurement, 511 plays 512.
  L.setRepetitions(0, 511, 1, 0);
  // The maximum, 2100 s in microseconds, still fits a signed 32-bit integer (2147483647), the type
  // in which SeqLoopAdvMRA holds its delays. A larger limit would need wider fields there.
  L.setRepetitionsDelayTime(0, 2100000000, 100000, 0);
  if (T == 0) L.setHeskBolus(1, 2);
  L.setPhases(1, 1, 1, 1);
  L.getPhases().setDisplayMode(1);
  L.setCardiacScanWindowDialog(2, 1);

  // Physiology modes, capture cycle.
  L.setPhysioModeAllowed(1, 1, 1, 1);
  if (T == 0) L.setPhysioModeAllowed(14, 2, 1, 1);
  L.enableCaptureCycle();
  m_lFillTimeBeforeRun_us = T == 2 ? 50000 : 0;

  L.setReconstructionMode(1, 0, 0, 0, 0, 0);
  L.set2DInterpolation(1, 2);
  (void)fPATSetDefaultSeqLim(pSeqLim, true);
  // Neither 2 nor 4 is among the modes 0x10 and 0x40 that SeqLoopAdvMRA::prep refuses.
  L.setRefScanMode(2, T == 2 ? 0 : 4, 0, 0, 0, 0, 0, 0);
  L.setMultipleSeriesMode(4, 1, 0, 0);
  L.setAdjShim(1, 2, 0, 0, 0, 0);
  L.setAdjustWithTolerance(2, 0, 0, 0);
  L.setAdjustWithToleranceValid(2, 0, 0, 0);
  L.getEPIFactor().setDisplayMode(1);
  L.disableSAFEConsistencyCheck();

  // Loop: the kernel is reached through this object's SeqRunKernel interface.
  m_RunLoop.setRunKernel(this);
  m_RunLoop.setlSliceAdjCalls(0);
  m_RunLoop.setbMultiLineCalls(false);
  m_RunLoop.initRegistryEntries();

  long alForbidden[1] = {1};
  // A failure returns with the limits already declared but before any card handler is registered.
  if (!m_KESPKernel.initForbiddenTRHandling(alForbidden, 1)) {
    SEQ_TRACE_AT(1, kSource, __LINE__, ptModule, "%s: m_pKernel->initForbiddenTRHandling failed.", ptModule);
    return status(kSeqError);
  }
#ifndef SEQ_REALTIME
  (void)fStdImagingInitPost(pSeqLim, nullptr, nullptr, nullptr);
  // The card handlers are registered once per limits (a second Init keeps the chains).
  if (!m_UIContainer.isRegisteredOn(pSeqLim) &&
      !fPATRegisterUILinkHandlersForSegmentedSequences(pSeqLim, &m_Reorder, 8, 24, &m_UIHandlersPAT, nullptr)) {
    // Reached only if a first registration on these limits fails, because the && skips the call
    // once isRegisteredOn holds. The parallel-imaging handlers have to go in before registerUI,
    // which keeps the handlers it finds as predecessors of its own.
    SEQ_TRACE_AT(1, kSource, __LINE__, ptModule, "%s: %s", ptModule,
                 "fPATRegisterUILinkHandlersForSegmentedSequences failed!");
    return status(kSeqError);
  }
  (void)m_UIContainer.registerUI(pSeqLim, true);
  if (T == 1) {
    L.setApplicationDetails(1, 0, 0, 0, 0, 0);
    L.setDefaultEVAProt(L"%ValdrinEvaDefProt%\\Breast\\Breast.evp");
  } else {
    L.setDefaultEVAProt(L"%ValdrinEvaDefProt%\\Inline\\Inline.evp");
  }
#endif
  return status(kSeqSuccess);
}

#ifndef SEQ_REALTIME
// Changes rNewProt only for protocols up to version 21510006. Every decision reads rOldProt, so a
// value already converted cannot influence a later test.
NLSStatus cMekano::convProt(const MrProt& rOldProt, MrProt& rNewProt) {
  const long lVersion = rOldProt.getConvFromVersion();
  if (lVersion <= 21510006) {
    if (rOldProt.kSpace().asymmetricEcho() && rOldProt.kSpace().asymmetricEchoMode() == 1)
      rNewProt.kSpace().asymmetricEchoMode(2);
    if (m_SequenceType == 0 || m_SequenceType == 2) {
      // getPhysioMode fills all four by reference, but only m1 is used below.
      long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
      rOldProt.physiology().getPhysioMode(s1, m1, s2, m2);
      if (static_cast<long>(rOldProt.preparationPulses().fatSuppression()) == 1 || rOldProt.satList().size() >= 1 ||
          m1 != 1)
        rNewProt.kSpace().conversionSwitch(1);
      // Left alone only when m1 is 1 and the old protocol is 2D; a 3D protocol gets 8 even with m1
      // at 1. The value 8 is in the TOM list that initialize declares for types 0 and 2 but not in
      // that of type 1, which this branch leaves out.
      if (m1 != 1 || rOldProt.kSpace().dimension() != SEQ::DIM_2) rNewProt.TOM(8);
    }
  }
  return status(kInternalSuccess);
}
#endif
