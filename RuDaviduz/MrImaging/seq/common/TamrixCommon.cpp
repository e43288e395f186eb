/*
 * Supplies the default parallel-imaging limits, the final parallel-imaging check of a preparation,
 * the reorder hook and the labels of the reference-scan modes. Limits come first: the maxima
 * declared by fPATSetDefaultSeqLim are what fPATPrepPost later holds the protocol's factors
 * against in the host build. The check goes through the protocol step by step, stops at the first
 * breach, and writes the Fourier and reference start positions to the SeqExpo once the checks have
 * passed. Those positions come from the ReorderInfo, so the reordering must be calculated before
 * the check is called. In the host build the hook is taken from the global record myUIHandlersPAT.
 */
#include "RuDaviduz/MrImaging/seq/common/TamrixCommon.h"

#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "protocol/MrProtMath.h"
#include "reorder/ReorderInfo.h"
#include "trace/SeqTrace.h"

#ifndef SEQ_REALTIME
#include "os/Registry.h"
#endif


// PATInitializeReorderMethod reads its hook from this global record. It starts with null pointers
// in the host build, so the hook answers false until a sequence has set it.
UIHandlersPAT myUIHandlersPAT;

#ifndef SEQ_REALTIME
// Null stands for "no handler saved". The callers test for null before they call through one of
// these pointers, so a member added to the class needs its null here as well.
UIHandlersPAT::UIHandlersPAT()
    : pTurboSetValue(nullptr), pSegmentsSetValue(nullptr), pMatrixSetValue(nullptr),
      pAccelPESetValue(nullptr), pReadoutFOVSetValue(nullptr), pPhaseFOVSetValue(nullptr),
      pPhaseOSSetValue(nullptr), pPhaseResSetValue(nullptr), pPPFSetValue(nullptr),
      pPATModeSetValue(nullptr), pRefScanModeSetValue(nullptr), pAveragesSetValue(nullptr),
      pRefScanModeSolve(nullptr), pRefScanModeGetOptions(nullptr), pRefLinesPEGetLimits(nullptr),
      lMinRefLines(0), pRI(nullptr), pInitializeReorderMethod(nullptr) {}
#else
UIHandlersPAT::UIHandlersPAT() {}
#endif

namespace {

// The macro below and the direct traces both take the function name from here, so that their lines
// start alike.
constexpr const char* kPrepPost = "fPATPrepPost";

// Brings enumerations and numbers of the protocol to one signed type, so that they can be compared
// with plain numbers such as mode 4 or trajectory 8.
template <class T> long asLong(T v) { return static_cast<long>(v); }

#ifndef SEQ_REALTIME
// A DWORD value below the PAT key; lDefault when the key or value is missing, not a DWORD or short.
long readMaxAccel(const char* pszName, long lDefault) {
  HKEY hKey = nullptr;
  if (regOpenKey(HKEY_LOCAL_MACHINE, Tamrix::kPATRegistryKey, REG_READ, &hKey) != REG_OK) return lDefault;
  uint32_t uValue = 0;
  unsigned long ulType = 0;
  // Passed in as the room available and overwritten by the query with the size found, which is why
  // it can be tested after the call.
  unsigned long ulSize = sizeof(uValue);
  const long lResult = regQueryValue(hKey, pszName, &ulType, &uValue, &ulSize);
  regCloseKey(hKey);
  if (lResult != REG_OK || ulType != REG_DWORD || ulSize != sizeof(uValue)) return lDefault;
  // The detour through int32_t keeps the sign: a stored 0xFFFFFFFF becomes -1 and not 4294967295,
  // and fPATSetDefaultSeqLim then raises it to 1.
  return static_cast<long>(static_cast<int32_t>(uValue));
}
#endif

} // namespace

// A failed check of the preparation: traced outside the host's binary search (a macro, so that the
// trace names fPATPrepPost as its function).
#define PAT_PREP_FAIL(message)                                                                     \
  do {                                                                                             \
    if (!pSeqLim->isContextPrepForBinarySearch()) SEQ_TRACE_ERROR("%s: %s", kPrepPost, message);   \
    return mrfw::kSeqError;                                                                        \
  } while (0)

NLS_STATUS fPATSetDefaultSeqLim(SeqLim* pSeqLim, bool b3D) {
#ifndef SEQ_REALTIME
  long lMaxAccelPE = readMaxAccel("PATMaxAccelPE", Tamrix::kDefaultMaxAccel);
  long lMaxAccel3D = readMaxAccel("PATMaxAccel3D", Tamrix::kDefaultMaxAccel);
#else
  long lMaxAccelPE = Tamrix::kDefaultMaxAccel;
  long lMaxAccel3D = Tamrix::kDefaultMaxAccel;
#endif
  // The ranges below start at 1, so a stored 0 or negative number would put the maximum under the
  // minimum.
  if (lMaxAccelPE < 1) lMaxAccelPE = 1;
  if (lMaxAccel3D < 1) lMaxAccel3D = 1;

  pSeqLim->setPATMode(SEQ::PAT_MODE_NONE, SEQ::PAT_MODE_IMAGE_SPACE, SEQ::PAT_MODE_KSPACE);
  pSeqLim->setRefScanMode(SEQ::PAT_REF_SCAN_INPLACE, 0, 0, 0, 0, 0, 0, 0);
  pSeqLim->setAccelFactorPE(1, lMaxAccelPE, 1, 2);
  // Arguments are minimum, maximum, step and default. The default of 24 lines meets the usual four
  // lines per acceleration step in fPATPrepPost up to factor 6 (6 * 4 = 24); factor 7 needs 28.
  pSeqLim->setRefLinesPE(8, 128, 1, 24);
  if (b3D) {
    pSeqLim->setAccelFactor3D(1, lMaxAccel3D, 1, 1);
    pSeqLim->setRefLines3D(2, 128, 1, 24);
  } else {
    // With one partition-direction factor and one reference line on offer, the divisibility checks
    // in fPATPrepPost hold for a 2D protocol (1 % 1 = 0).
    pSeqLim->setAccelFactor3D(1, 1, 1, 1);
    pSeqLim->setRefLines3D(1, 1, 1, 1);
  }
  return mrfw::kInternalSuccess;
}

NLS_STATUS fPATPrepPost(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, ReorderInfo* pRI) {
  // Traced directly and not through PAT_PREP_FAIL, so the message also appears during the host's
  // binary search. The pointer is needed further down for the start lines and partitions.
  if (pRI == nullptr) {
    SEQ_TRACE_ERROR("%s: %s", kPrepPost,
                    "fPATPrepPost() failed: function call without pointer to ReorderInfo class");
    return mrfw::kSeqError;
  }
  auto& pat = pMrProt->PAT();
  // Must stay ahead of the remainder checks below, which divide by AccelFact3D. It applies even
  // when parallel imaging is off.
  if (pat.AccelFactPE() == 0 || pat.AccelFact3D() == 0) {
    SEQ_TRACE_ERROR("%s: %s", kPrepPost,
                    "fPATPrepPost() failed: Accel.PE or Accel3D == 0, this must never happen!");
    return mrfw::kSeqError;
  }
  const long lParam25 = 25;
  const long lEllipticalBit = 8;
  // Mode 1 is parallel imaging off. The outputs are still written, so that values from an earlier
  // preparation with acceleration do not remain: start at 0, no reference lines (-1), elliptical
  // bit cleared.
  if (asLong(pat.PATMode()) == 1) {
    pSeqExpo->setFirstFourierLine(0);
    pSeqExpo->setFirstRefLine(-1);
    pSeqExpo->setFirstFourierPartition(0);
    pSeqExpo->setFirstRefPartition(-1);
    pSeqExpo->setVEXAProgramParam(lParam25, pSeqExpo->getVEXAProgramParam(lParam25) & ~lEllipticalBit);
    return mrfw::kInternalSuccess;
  }

  long lChannels = 0;
  // Counts the coil entries with a receive channel assigned; channel number 0 marks an unused
  // entry. The bound 33 has to match the length of the coil table.
  for (long i = 0; i < 33; ++i)
    if (pMrProt->coilInfo()[i].rxChannel() != 0) ++lChannels;

#ifndef SEQ_REALTIME
  // The limits depend on the registry of the host that declares them, so a protocol stored with
  // factor 10 under a raised maximum fails where the maximum is 8.
  if (pat.AccelFactPE() > pSeqLim->getAccelFactorPE().getMax() ||
      pat.AccelFact3D() > pSeqLim->getAccelFactor3D().getMax()) {
    SEQ_TRACE_ERROR("%s: PAT accel.factor exceeds SequenceLimits; obviously this protocol was set "
                    "up with a locally changed (via registry) max.accel factor.",
                    kPrepPost);
    return mrfw::kSeqError;
  }
#endif

  if (asLong(pat.PATMode()) == 4) {
    if (pMrProt->uncombImages())
      PAT_PREP_FAIL("fPATPrepPost() failed: Tamrix mode 'SENSE' not allowed with 'save uncombined images'");
    if (asLong(pMrProt->reconstructionMode()) != 1)
      PAT_PREP_FAIL("fPATPrepPost() failed: Tamrix mode 'SENSE' only allowed with recon.mode magnitude");
    if (pMrProt->normalizeFilter().saveUnfiltered())
      PAT_PREP_FAIL("fPATPrepPost() failed: Tamrix mode 'SENSE' not allowed with 'save unfiltered images'");
    if (!pMrProt->noiseAdjust()) {
      // Noise adjustment is the one SENSE condition that is repaired here, and just while the host
      // is updating the protocol. In other contexts the protocol is left as it is and refused.
      if (pSeqLim->isContextPrepForMrProtUpdate())
        pMrProt->noiseAdjust(true);
      else
        PAT_PREP_FAIL("fPATPrepPost() failed: Tamrix mode 'SENSE' requires noise adjust");
    }
    if (asLong(pMrProt->coilCombineMode()) == 2)
      PAT_PREP_FAIL("fPATPrepPost() failed: Tamrix mode 'SENSE' not allowed with CoilCombineMode 'ADAPTIVE_COMBINE'");
  }

  // Read before the channel check may reset the mode. That is harmless, because the reset also
  // sets both factors to 1 and the function then fails before this copy is used again.
  const long lRefScanMode = asLong(pat.RefScanMode());
  // The minimum of reference lines grows with the factor and depends on mode and trajectory. For
  // factor 3 it is 18 lines in mode 4, 6 lines with trajectory 8 and 12 lines otherwise.
  if (lRefScanMode == 4) {
    if (pat.RefLinesPE() < pat.AccelFactPE() * 6) PAT_PREP_FAIL("fPATPrepPost failed. RefLines < Accel * 6");
  } else if (asLong(pMrProt->kSpace().trajectory()) == 8) {
    if (pat.RefLinesPE() < pat.AccelFactPE() * 2) PAT_PREP_FAIL("fPATPrepPost failed. RefLines < Accel * 2");
  } else if (pat.RefLinesPE() < pat.AccelFactPE() * 4) {
    PAT_PREP_FAIL("fPATPrepPost failed. RefLines < Accel * 4");
  }

  // The channels are compared with each factor separately and not with the product: 4 channels
  // pass with factors 3 and 2.
  if (lChannels < pat.AccelFactPE() || lChannels < pat.AccelFact3D()) {
    if (pSeqLim->isContextPrepForMrProtUpdate()) {
      // Parallel imaging off; the both-factors-1 check below then refuses the protocol, so the
      // cause is named first.
      if (!pSeqLim->isContextPrepForBinarySearch())
        SEQ_TRACE_ERROR("%s: number of coil channels (%ld) lower than acceleration factor (PE %ld, 3D %ld): "
                        "parallel imaging switched off",
                        kPrepPost, lChannels, asLong(pat.AccelFactPE()), asLong(pat.AccelFact3D()));
      pat.PATMode(SEQ::PAT_MODE_NONE);
      pat.AccelFactPE(1);
      pat.RefLinesPE(0);
      pat.AccelFact3D(1);
      pat.RefLines3D(0);
      pat.RefScanMode(SEQ::PAT_REF_SCAN_UNDEFINED);
    } else {
      if (!pSeqLim->isContextPrepForBinarySearch())
        SEQ_TRACE_ERROR("%s: %s", kPrepPost,
                        "fPATPrepPost() failed: number of coil channels lower than acceleration factor");
      return 0xEF1403EDu;
    }
  }

  if (pat.AccelFactPE() == 1 && pat.AccelFact3D() == 1)
    PAT_PREP_FAIL("fPATPrepPost failed. Both accel.factorPE and accel.factor3D are set to 1");

  const auto& ks = pMrProt->kSpace();
  const double dImagesPerSlab = static_cast<double>(ks.imagesPerSlab());
  const double dSliceResolution = ks.sliceResolution();
  // Both values are divisors in the next statement.
  if (dImagesPerSlab == 0.0 || dSliceResolution == 0.0)
    PAT_PREP_FAIL("fPATPrepPost failed. Images per slab or slice resolution is 0");
  // Apart from rounding this is partitions divided by slice resolution: 48 partitions at a
  // resolution of 0.75 give 64.
  const double dPartitions =
      dImagesPerSlab * ((static_cast<double>(ks.partitions()) / dImagesPerSlab / dSliceResolution - 1.0) + 1.0);
  long lPartitions = MrProtMath::dbl2Lng(dPartitions);
  // The count is made even before the factor is tested, and this can decide the result: 45
  // partitions at resolution 1 become 46, which factor 2 divides but factor 3 does not, although
  // 45 is a multiple of 3.
  if (lPartitions % 2 != 0) ++lPartitions;
  if (lPartitions % pat.AccelFact3D() != 0)
    PAT_PREP_FAIL("fPATPrepPost failed. Number of partitions must be multiple of accel.factor3D");

  if (pat.AccelFact3D() > 1 && dSliceResolution > 1.0)
    PAT_PREP_FAIL("fPATPrepPost failed. Slice resolution > 100% not allowed in combination with Tamrix accel.3D");
  if (pat.AccelFact3D() > 1 && asLong(pSeqExpo->getPCAlgorithm()) == 3)
    PAT_PREP_FAIL("fPATPrepPost failed. Margosian phase correction not allowd in combination with Tamrix accel.3D");
  if (pat.RefLines3D() % pat.AccelFact3D() != 0)
    PAT_PREP_FAIL("fPATPrepPost failed. Number of ref.lines3D must be multiple of accel.factor3D");
  // The product may reach 2048 but not pass it: 512 measured lines with factor 4 are accepted, 513
  // give 2052 and fail.
  if (pat.AccelFact3D() > 1 && asLong(pSeqExpo->getMeasuredPELines()) * pat.AccelFact3D() > 2048)
    PAT_PREP_FAIL("fPATPrepPost failed. pSeqExpo->getMeasuredPELines() * AccelFact3D > 2048");

  const bool bEnough = pat.AccelFactPE() <= asLong(pMrProt->averages()) && !pMrProt->compensateT2Decay();
  if (lRefScanMode == 16 && !bEnough)
    PAT_PREP_FAIL("fPATPrepPost failed. In mode PAT_REF_SCAN_INTRINSIC_AVE the number of averages must not be "
                         "smaller than the total acceleration factor");
  // Counterpart of the check above: where the sequence offers mode 16, enough averages demand it.
  // The card handlers keep the two settings together through _setPATaveraging.
  if (bEnough && pSeqLim->getRefScanMode().isAllowed(16) && lRefScanMode != 16)
    PAT_PREP_FAIL("fPATPrepPost failed. If the number of averages is greater or equal than the total acceleration "
                         "factor, the refScanMode must be PAT_REF_SCAN_INTRINSIC_AVE if allowed by the sequence");

  // A direction without acceleration starts at 0; an accelerated one starts at the lowest line or
  // partition that the reordering measures.
  pSeqExpo->setFirstFourierLine(pat.AccelFactPE() > 1 ? pRI->getMinPATLinNo() : 0);
  pSeqExpo->setFirstFourierPartition(pat.AccelFact3D() > 1 ? pRI->getMinPATParNo() : 0);
  if (lRefScanMode == 2) {
    pSeqExpo->setFirstRefLine(pRI->getKSCenterLin() - pRI->getNoOfPATRefLines() / 2);
    pSeqExpo->setFirstRefPartition(pat.AccelFact3D() > 1
                                       ? pRI->getKSCenterPar() - pRI->getNoOfPATRefPartitions() / 2
                                       : -1);
  } else {
    pSeqExpo->setFirstRefLine(-1);
    pSeqExpo->setFirstRefPartition(-1);
  }
  const long lParam = pSeqExpo->getVEXAProgramParam(lParam25);
  const bool bElliptical = lRefScanMode == 2 && ks.ellipticalScanning();
  // Changes the one bit and keeps the rest of the parameter: 5 becomes 13 when the bit is set, and
  // 13 becomes 5 when it is cleared.
  pSeqExpo->setVEXAProgramParam(lParam25, bElliptical ? (lParam | lEllipticalBit) : (lParam & ~lEllipticalBit));
  return mrfw::kInternalSuccess;
}
#undef PAT_PREP_FAIL

bool PATInitializeReorderMethod(MrProt* pMrProt, SeqLim* pSeqLim) {
#ifndef SEQ_REALTIME
  if (myUIHandlersPAT.pInitializeReorderMethod != nullptr)
    return myUIHandlersPAT.pInitializeReorderMethod(pMrProt, pSeqLim);
  return false;
#else
  return true;
#endif
}

#ifndef SEQ_REALTIME
unsigned _getPATRefScanModeLabel(unsigned uMode) {
  // The modes are single bits, so the bit's position gives the offset: mode 16 is bit 4 and yields
  // 5047. A combination such as 3, or 0, matches no bit and yields 1.
  for (unsigned k = 0; k < 8; ++k)
    if (uMode == (1u << k)) return 5043u + k;
  return 1u;
}
#endif
