// quendo: registry switches and their protocol storage, the reordering, the excitation pulse, the
// kernel parameters, TOM verification and the smaller bookkeeping operations.
#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano.h"

#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/SeqDebug.h"
#endif
#include "config/AccMeasPerm.h"
#include "config/GPAProxy.h"
#include "config/MSUProxy.h"
#include "config/SysProperties.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// The success code is not zero, so a result has to be compared with kSeqSuccess, as
// fCalculateReordering does with ConfigureReordering's; a plain zero test would misread it.
constexpr NLS_STATUS kSeqSuccess = 0x28140002;
constexpr NLS_STATUS kSeqError = 0xee14000d;

// Bit 0 of the context. A binary search probes many protocols, so expected refusals stay out of
// the trace while it is set.
bool isBinarySearch(const SeqLim* pSeqLim) { return (pSeqLim->mrfw_context() & 0x1u) != 0; }
// Bit 1 of the context. In this file TE and TR of the protocol are rewritten only while it is set.
bool isProtUpdate(const SeqLim* pSeqLim) { return (pSeqLim->mrfw_context() & 0x2u) != 0; }
// Only the method of the first signal is returned. ConfigureReordering takes the value 1 as "not
// triggered" and refuses other values for Hesk-Bolus and for unsegmented QuickSat.
long physioMethod1(const MrProt* pMrProt) {
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  pMrProt->physiology().getPhysioMode(s1, m1, s2, m2);
  return m1;
}
// Fat suppression code 1 or a single saturation region is enough; either one moves the reordering
// onto the QuickSat branch.
bool quickSat(const MrProt* pMrProt) {
  return static_cast<long>(pMrProt->preparationPulses().fatSuppression()) == 1 || pMrProt->satList().size() >= 1;
}
} // namespace

// ---- registry switches ----

void cMekano::readMekanoParamsFromRegistry() {
#ifndef SEQ_REALTIME
  m_bTTCDialogEnabled = m_SequenceType == 0;
  // The mask is read as a signed 32-bit number, so a value with its top bit set turns negative and
  // leaves a switch off, just as 0 does.
  const auto read = [](const char* pszName) { return static_cast<int32_t>(getMaskFromRegistry(pszName, false)); };
  m_abMekanoSwitch[0] = m_bUseWeightAlgorithm1 = read("MEKANO_SWITCH1") > 0;
  const bool bSwitch2 = read("MEKANO_SWITCH2") > 0;
  m_abMekanoSwitch[1] = bSwitch2;
  // The image limit is 0 whenever switch 2 is off, whatever the registry holds, and a negative
  // entry is raised to 0.
  m_lMaxKyKzImages = bSwitch2 ? std::max<long>(0, read("MEKANO2_MAXKYKZIMAGES")) : 0;
  const bool bSwitch3 = read("MEKANO_SWITCH3") > 0;
  m_abMekanoSwitch[2] = bSwitch3;
  // Without switch 3 the four weights take fixed values and the registry entries for them are not
  // read.
  if (!bSwitch3) {
    m_adReorderWeightParameter[0] = -6.0;
    m_adReorderWeightParameter[1] = 0.0;
    m_adReorderWeightParameter[2] = 6.0;
    m_adReorderWeightParameter[3] = 2.0;
    return;
  }
  // The first three weights are stored with 11 added and then multiplied by 100, which lets
  // negative weights be entered as positive numbers: 500 gives 5.0 - 11.0 = -6.0, 1100 gives 0.0
  // and 1700 gives 6.0. An entry of 0 gives -11.0.
  m_adReorderWeightParameter[0] = read("MEKANO3_REORDERPAR0_p11x100") * 0.01 - 11.0;
  m_adReorderWeightParameter[1] = read("MEKANO3_REORDERPAR1_p11x100") * 0.01 - 11.0;
  m_adReorderWeightParameter[2] = read("MEKANO3_REORDERPAR2_p11x100") * 0.01 - 11.0;
  // The fourth weight is scaled but carries no offset: 200 gives 2.0.
  m_adReorderWeightParameter[3] = read("MEKANO3_REORDERPAR3_x100") * 0.01;
#endif
}

// Carries the switches from the host to the realtime build through the protocol: the host branch
// writes the slots, the realtime branch reads them back into the same members. Slot numbers, types
// and member order must therefore agree in both branches, and readMekanoParamsFromRegistry has to
// run on the host before this.
void cMekano::setMekanoParams(MrProt* pMrProt) {
  MrNavigatorParam& N = pMrProt->NavigatorParam();
#ifndef SEQ_REALTIME
  // Switches travel as 1 or -1 and are read back with "> 0", so a slot holding 0 also counts as
  // off.
  const auto flag = [](bool b) { return b ? 1L : -1L; };
  N.setLong(220, static_cast<int32_t>(m_lMaxKyKzImages));
  N.setLong(224, static_cast<int32_t>(flag(m_bUseWeightAlgorithm1)));
  N.setLong(228, static_cast<int32_t>(flag(m_abMekanoSwitch[2])));
  N.setLong(232, static_cast<int32_t>(flag(m_abMekanoSwitch[1])));
  N.setLong(236, static_cast<int32_t>(flag(m_abMekanoSwitch[0])));
  // The weights lie in reverse order, index 3 in the lowest slot and index 0 in the highest; the
  // reading branch relies on the same order.
  N.setDouble(400, m_adReorderWeightParameter[3]);
  N.setDouble(408, m_adReorderWeightParameter[2]);
  N.setDouble(416, m_adReorderWeightParameter[1]);
  N.setDouble(424, m_adReorderWeightParameter[0]);
#else
  m_lMaxKyKzImages = N.getLong(220);
  m_bUseWeightAlgorithm1 = N.getLong(224) > 0;
  m_abMekanoSwitch[2] = N.getLong(228) > 0;
  m_abMekanoSwitch[1] = N.getLong(232) > 0;
  m_abMekanoSwitch[0] = N.getLong(236) > 0;
  m_adReorderWeightParameter[3] = N.getDouble(400);
  m_adReorderWeightParameter[2] = N.getDouble(408);
  m_adReorderWeightParameter[1] = N.getDouble(416);
  m_adReorderWeightParameter[0] = N.getDouble(424);
#endif
}

// ---- bookkeeping ----

bool cMekano::isTTCDialogEnabled(SeqLim* pSeqLim, MrProt* pMrProt) {
  // The debug bit can stand in for the member flag, but neither opens the dialog unless the bolus
  // option is on.
  if (((pSeqLim->getSeqDebugMode().getMask() & 0x1000000u) != 0 || m_bTTCDialogEnabled) && pMrProt->kSpace().bolus())
    return true;
  return isLowDoseCemra(pMrProt);
}

// Returns false for every protocol, so isTTCDialogEnabled is decided by its first condition alone.
bool cMekano::isLowDoseCemra(MrProt*) { return false; }
long cMekano::getMaxKyKzImages() { return m_lMaxKyKzImages; }
long cMekano::getscanWindowNeeded_us() { return m_lscanWindowNeeded_us; }

// Solves the time to centre for the size of region A in percent. The time left after the
// preparation and the loop's extra time equals half the time that A percent of the samples take,
// hence the factor 200. With 2 s of lead time, 2000 samples and a TR of 5000 us, dDen is 10 s, and
// a dTTC of 3 s gives 1 * 200 / 10 = 20 percent.
double cMekano::centralRegionApercent(MrProt* pMrProt, double dTTC, double dLower, double dUpper) {
  const double P = static_cast<double>(m_RunLoop.getlPreparingTimeUsec());
  const double C = static_cast<double>(m_RunLoop.getTokTokTokTime());
  const double N = static_cast<double>(m_Reorder.getNKyKzSamples());
  const double TR = static_cast<double>(pMrProt->tr()[0]);
  const double dDen = N * TR * 1e-6;
  // With no samples or a zero TR there is nothing to divide by; -1 is the "no solution" answer
  // that callers must test for.
  if (dDen <= 0.0) return -1.0;
  const double A = (dTTC - (C * 1e-6 + P * 1e-6)) * 200.0 / dDen;
  // A result outside the limits is rejected with -1, not clamped to the nearer limit, because a
  // clamped region would no longer give the requested time.
  return (A >= dLower && A <= dUpper) ? A : -1.0;
}

bool cMekano::myRFBlockInfo(MrProt* pMrProt, SeqExpo* pSeqExpo, double dDuration_s, double dEnergy_Ws) {
  // Blocks of 1e-7 s or less are left out but reported as success. The negated comparison also
  // sends a NaN duration this way, which keeps it out of the sums.
  if (!(dDuration_s > 1e-7)) return true;
  if (!pSeqExpo->addRFBlockInfo(dDuration_s, 1, pMrProt->txSpec().nucleusInfoArray()[0].nucleus(), dEnergy_Ws, 1, 0, 0, 0))
    return false;
  // Count and sums grow only after the export has accepted the block, so they describe exactly the
  // blocks registered through this method.
  ++m_lRFBlockInfoCount;
  m_dRFBlockDurationSum += dDuration_s;
  m_dRFBlockEnergySum += dEnergy_Ws;
  return true;
}

long cMekano::getlInPhaseDuration(MrProt* pMrProt) {
  // A negative member means "not yet calculated". Once set, a value of 0 included, it is returned
  // without looking at the nucleus or the field again, so the member must be made negative before
  // a change of nucleus can take effect.
  if (m_lInPhaseDuration_us >= 0) return m_lInPhaseDuration_us;
  const MeasNucleus nucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus());
  long lLarmor = 0;
  // A nucleus that is not among the ten table entries leaves the constant at 0, which ends in a
  // duration of 0 below.
  for (int i = 0; i < 10; ++i) {
    if (AccMeasPerm::getInstance().get_asNucleus_tType(i) == nucleus) {
      lLarmor = AccMeasPerm::getInstance().get_asNucleus_lLarmorConstant(i);
      break;
    }
  }
  const double gamma = static_cast<double>(lLarmor) * 1e-6;
  const double B0 = MSUProxy::getNominalB0();
  // No period without a field or a gyromagnetic ratio: TOM_IN_PHASE is then refused.
  if (!(std::fabs(B0) >= 1e-6) || !(std::fabs(gamma) >= 1e-6)) {
    m_lInPhaseDuration_us = 0;
    return 0;
  }
  // The negative factor makes the quotient negative; dividing by -10 turns the sign back and drops
  // the remainder, which rounds the period down to 10 us steps. A v of -4744 becomes 474 and then
  // 4740 us.
  const long v = static_cast<long>(1000000.0 / (B0 * gamma * -3.3));
  m_lInPhaseDuration_us = v / -10 * 10;
  return m_lInPhaseDuration_us;
}

// Checks TE and TR against the TOM mode and, in modes 1, 2 and 8, corrects them during a protocol
// update. The minimum times are read from the kernel and the run loop, so both must have been
// calculated for this protocol first. A fit is reported as 0, not as kSeqSuccess.
NLS_STATUS cMekano::fVerifyTOM(MrProt* pMrProt, SeqLim* pSeqLim) {
  // Both the kernel and the loop set a lower bound for TR; the larger one decides.
  const long lTRMin = std::max(m_RunLoop.getlMinTRKernel_us(), m_RunLoop.getlMinTRRunLoop_us());
  const long lTEMin = m_KESPKernel.getalTEMin()[0];
  const bool bUpdate = isProtUpdate(pSeqLim);
  const long TE = pMrProt->te()[0];
  const long TR = pMrProt->tr()[0];
  const long lTOM = pMrProt->TOM();
  // Outside the protocol update the times stay as set: the refusal says what they must be
  // (silent during a binary search, whose refusals only explain themselves).
  const auto refuse = [&] {
    if (!isBinarySearch(pSeqLim))
      SEQ_TRACE_ERROR("%s: TE %ld us / TR %ld us do not fit TOM mode %d (minimum TE %ld us, minimum TR %ld us)",
                      "cMekano::fVerifyTOM", TE, TR, static_cast<int>(lTOM), lTEMin, lTRMin);
    return kSeqError;
  };
  switch (lTOM) {
  // Mode 1 puts no condition on TE; TR only has to reach the minimum.
  case 1:
    if (TR >= lTRMin) return 0;
    if (!bUpdate) return refuse();
    pMrProt->tr()[0] = lTRMin;
    return 0;
  // Mode 2 ties TE to its minimum exactly, while TR may be longer.
  case 2:
    if (TE == lTEMin && TR >= lTRMin) return 0;
    if (!bUpdate) return refuse();
    if (TE != lTEMin) pMrProt->te()[0] = lTEMin;
    if (TR < lTRMin) pMrProt->tr()[0] = lTRMin;
    return 0;
  // Mode 8 ties both times to their minimum, so a TR that is too long is shortened as well.
  case 8:
    if (TE == lTEMin && TR == lTRMin) return 0;
    if (!bUpdate) return refuse();
    if (TE != lTEMin) pMrProt->te()[0] = lTEMin;
    if (TR != lTRMin) pMrProt->tr()[0] = lTRMin;
    return 0;
  case 32: {
    const long d = getlInPhaseDuration(pMrProt);
    // TE must be the smallest multiple of the in-phase duration that is not below the minimum TE.
    // With d = 4740 and a minimum of 5000, 4999 / 4740 + 1 = 2 and TE must be 9480; with a minimum
    // of exactly 4740 the subtraction of 1 keeps it at 4740. This mode never alters the protocol.
    if (d != 0 && ((lTEMin - 1) / d + 1) * d == TE) return 0;
    return kSeqError;
  }
  default:
    SEQ_TRACE_ERROR("%s: Undefined TOM mode = %d  ", "cMekano::fVerifyTOM", static_cast<int>(lTOM));
    return kSeqError;
  }
}

// Estimates the memory as a product of samples per line, channels, slices, contrasts and
// repetitions with the lines and partitions acquired. The constant in m equals 8 / 2^20, that is,
// eight bytes per sample expressed in units of 2^20 bytes.
double cMekano::calculateVEXAMemoryNeeded(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  const double phases = static_cast<double>(std::max(1L, pMrProt->physiology().phases()));
  // Averages multiply the demand only in reference scan mode 16; otherwise they count once.
  const double avg = pMrProt->PAT().RefScanMode() == 16 ? static_cast<double>(pMrProt->averages()) : 1.0;
  double meas = static_cast<double>(pMrProt->measurements());
  double sets = static_cast<double>(pSeqExpo->getNSet());
  // For this interactive setting the protocol's measurements and sets are replaced by a fixed 4
  // and 1.
  if (pSeqLim->getInteractiveRealtime().getDef() == 2) {
    meas = 4.0;
    sets = 1.0;
  }
  const MrKSpace& K = pMrProt->kSpace();
  double m = static_cast<double>(pMrProt->contrasts()) * static_cast<double>(pMrProt->coilInfo().getNumOfUsedRxChan()) *
             static_cast<double>(K.baseResolution()) * static_cast<double>(pMrProt->sliceSeries().size()) * phases *
             sets * avg * 7.62939453125e-06;
  if (K.readoutDoubling()) m *= 2.0;
  double P = 1.0;
  if (pSeqExpo->getMeasured3dPartitions() > 1 && K.partitions() > 0 && K.sliceResolution() > 0.0) {
    const double a = static_cast<double>(K.imagesPerSlab()), b = static_cast<double>(K.partitions()), c = K.sliceResolution();
    // Works out to the images per slab divided by the slice resolution, cut to a whole number. The
    // last step rounds to an even count with halves going up: 45 images of 64 partitions at
    // resolution 1 give 45, then 2 * round(22.5) = 46.
    P = std::trunc((a / b / c - 1.0 + 1.0) * b);
    if (c > 1.0) P = std::trunc(c * P);
    P = 2.0 * std::round(P / 2.0);
  }
  double Lines = static_cast<double>(pSeqExpo->getMeasuredPELines());
  if (pMrProt->PAT().PATMode() != SEQ::PAT_MODE_NONE) {
    // The inner and outer lower bounds of 1 keep a zero acceleration factor from causing a
    // division by zero.
    const long lR = std::max(1L, pMrProt->PAT().AccelFactPE() * std::max(1L, pMrProt->PAT().AccelFact3D()));
    // The integer division drops a remainder, and the added 1 covers it: 256 lines at factor 3
    // with 24 reference lines give 85 + 24 + 1 = 110.
    Lines = static_cast<double>(pSeqExpo->getMeasuredPELines() / lR + pMrProt->PAT().RefLinesPE() + 1);
  }
  const double base = Lines * P * m;
  return base * meas;
}

long cMekano::getlScanTimeAllSats() {
  // getEffectivePhysioDelay adds this sum to the trigger delay, so a further preparation block
  // played before the kernel has to be included here too.
  return m_lSatLeadTime_us + m_RSat[0].getDurationPerRequest() + m_RSat[1].getDurationPerRequest() +
         m_CSat.getDurationPerRequest() + m_SpoilGrad.getDurationPerRequest();
}

long cMekano::getEffectivePhysioDelay(MrProt* pMrProt, SeqExpo* pSeqExpo) {
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  pMrProt->physiology().getPhysioMode(s1, m1, s2, m2);
  const long d = pMrProt->physiology().triggerDelay(s1);
  // With fill position 1 the delay grows by the part of TR that the segments do not use. For TR
  // 600000 us and 10 segments with a TR fill of 1000, a TE fill of 200 and a minimum TR of 5000,
  // each segment counts 5800 and 542000 us are added.
  if (pSeqExpo->getTRFillPosition() == 1)
    return d + pMrProt->tr()[0] -
           pMrProt->fastImaging().segments() *
               (m_KESPKernel.getlTRFill() - m_KESPKernel.getalTEFill()[0] + m_KESPKernel.getlTRMin());
  // In the other fill positions only what is played ahead of the kernel adds to the trigger delay.
  return d + getScanTimeAdditional() + getlScanTimeAllSats();
}

// ---- reordering, pulse, kernel ----

NLS_STATUS cMekano::ConfigureReordering(MrProt* pMrProt, SeqLim* pSeqLim) {
  static const char* const ptModule = "cMekano::ConfigureReordering";
  // The cases are tested in a fixed order: 3D Hesk-Bolus, QuickSat, segmentation, then the plain
  // sequence type. An earlier case hides the later ones, so a segmented Hesk-Bolus protocol still
  // gets the Hesk-Bolus schemes.
  const long m1 = physioMethod1(pMrProt);
  const bool bHesk3D = pMrProt->kSpace().bolus() && pMrProt->kSpace().dimension() == SEQ::DIM_3;
  const bool bQuick = quickSat(pMrProt);
  const long S = pMrProt->fastImaging().segments();
  const long T = m_SequenceType;
  const bool bSilent = isBinarySearch(pSeqLim);
  // The last argument selects the routine that fCalculateReordering runs next: 2 leads to
  // reorder3dE, 3 to reorderKESP. Each segmented combination below uses 3, each unsegmented one 2.
  const auto set = [this](long b, long s2, long s3, long m) {
    m_Reorder.setBasicScanningScheme(b);
    m_Reorder.setSecondScanningScheme(s2);
    m_Reorder.setThirdScanningScheme(s3);
    m_Reorder.setSchemeFlags(1, 0);
    m_Reorder.setReorderMethod(m);
    return kSeqSuccess;
  };
  const auto undefinedType = [&]() {
    SEQ_TRACE_ERROR("%s: Undefined sequence type = %d  ", ptModule, static_cast<int>(T));
    return kSeqError;
  };
  if (bHesk3D) {
    if (bQuick) {
      SEQ_TRACE_ERROR(" %s: No Hesk-Bolus with QuickSat ", ptModule);
      return kSeqError;
    }
    // A bolus is accepted only when the first physiological method is 1, the untriggered case.
    if (m1 == 1) return set(203, 1, 1, 2);
    SEQ_TRACE_ERROR(" %s: No Hesk-Bolus with triggering ", ptModule);
    return kSeqError;
  }
  if (bQuick) {
    if (S > 1) {
      if (T == 0 || T == 2) return set(1, 10, 1, 3);
      if (T != 1) return undefinedType();
      if (!bSilent) SEQ_TRACE_ERROR("%s: No segmentation for LURENA imaging.\n", ptModule);
      return kSeqError;
    }
    // Without segments QuickSat uses the same schemes for each sequence type, but only when
    // untriggered.
    if (m1 == 1) return set(2, 3, 2, 2);
    if (!bSilent) SEQ_TRACE_ERROR("%s: No triggering with QuickSat.", ptModule);
    return kSeqError;
  }
  if (S > 1) {
    // The protocol's reordering choice matters only here, in segmented imaging without QuickSat,
    // where code 1 exchanges second scheme 10 for 8.
    if (T == 0 || T == 2) return static_cast<long>(pMrProt->kSpace().reordering()) == 1 ? set(1, 8, 1, 3) : set(1, 10, 1, 3);
    if (T != 1) return undefinedType();
    if (!bSilent) SEQ_TRACE_ERROR("%s: No segmentation for LURENA imaging.", ptModule);
    return kSeqError;
  }
  switch (T) {
  case 0: return set(1, 2, 1, 2);
  case 1: return set(1, 3, 1, 2);
  // Type 2 gets basic scheme 202, for which fCalculateReordering later clears both kinds of FT
  // flags.
  case 2: return set(202, 1, 1, 2);
  default: return undefinedType();
  }
}

// Hands the partial Fourier factors and the schemes to m_Reorder, builds the table and reports its
// extent. The six output pointers are written without a null test and only after everything has
// succeeded, so on an error the caller's values stay as they were. The two double arguments are
// not used.
NLS_STATUS cMekano::fCalculateReordering(MrProt* pMrProt, SeqLim* pSeqLim, double, double, long* plLinesToMeasure,
                                         long* plPATLines, long* plCenterLine, long* plPartitionsToMeasure,
                                         long* plPATPartitions, long* plCenterPartition) {
  static const char* const ptModule = "cMekano::fCalculateReordering";
  const auto factor = [](long code) {
    switch (code) {
    case 4: return 0.8;
    case 8: return 0.9;
    case 16: return 1.0;
    // A negative value marks an unknown code; the callers test for "< 0" and refuse the protocol.
    default: return -2.0;
    }
  };
  const long lPhaseCode = static_cast<long>(pMrProt->kSpace().phasePartialFourierFactor());
  const long lSliceCode = static_cast<long>(pMrProt->kSpace().slicePartialFourierFactor());
  const double f = factor(lPhaseCode);
  if (f < 0.0) {
    SEQ_TRACE_ERROR("%s: Unknown partial fourier value = %d  ", ptModule, static_cast<int>(lPhaseCode));
    return kSeqError;
  }
  const double c = factor(lSliceCode);
  if (c < 0.0) {
    SEQ_TRACE_ERROR("%s: Unknown partial fourier value = %d  ", ptModule, static_cast<int>(lSliceCode));
    return kSeqError;
  }
  // The type is checked before m_Reorder is touched, so an undefined type leaves the reordering's
  // settings unchanged.
  const long T = m_SequenceType;
  if (T < 0 || T > 2) {
    SEQ_TRACE_ERROR("%s: Undefined sequence type = %d  ", ptModule, static_cast<int>(T));
    return kSeqError;
  }
  // Type 1 passes -1 in place of the phase factor, though its protocol code must still be a known
  // one.
  m_Reorder.setPhasePartialFourierFactor(T == 1 ? -1.0 : f);
  m_Reorder.setSlicePartialFourierFactor(c >= 0.5 && c <= 1.0 ? c : -1.0);
  if (T == 0) {
    m_Reorder.setSchemeFlags(1, 0);
    // The reference line check receives m_Reorder, so the factors and flags above must be set
    // first. It runs only for type 0 and only in a protocol update.
    if (isProtUpdate(pSeqLim) && !fPATCheckAndUpdateReferenceLineNumber(pMrProt, pSeqLim, &m_Reorder, 24))
      return kSeqError;
  }
  // Must come before the switch below, which depends on the reorder method chosen here.
  const NLS_STATUS lConfig = ConfigureReordering(pMrProt, pSeqLim);
  if (lConfig != kSeqSuccess) return lConfig;
  bool bOk = false;
  switch (m_Reorder.getReorderMethod()) {
  case 2: bOk = m_Reorder.reorder3dE(pMrProt, pSeqLim); break;
  case 3: bOk = m_Reorder.reorderKESP(pMrProt, pSeqLim); break;
  default:
    SEQ_TRACE_ERROR("%s: Unknown reorder method: = %ld\n", ptModule, m_Reorder.getReorderMethod());
    return kSeqError;
  }
  // A failed reordering passes on its own status, which tells the caller more than the general
  // error code.
  if (!bOk) return m_Reorder.getNLSStatus();
  const long lScheme = m_Reorder.getBasicScanningScheme();
  if (lScheme != 1 && lScheme != 2 && lScheme != 3 && lScheme != 201 && lScheme != 202 && lScheme != 203) {
    SEQ_TRACE_ERROR("%s: Unknown basic scanning schemes: = %ld\n", ptModule, lScheme);
    return kSeqError;
  }
  // Scheme 1 keeps only the phase FT flags, scheme 2 only the partition FT flags, others neither.
  const uint32_t uKeep0 = lScheme != 1 ? ~0x80000000u : ~0u;
  // The masks clear bit 31 of word0 and bit 0 of word1. Scheme 1 thus keeps bit 31 and loses bit
  // 0, scheme 2 the reverse, and 202 or 203 lose both.
  const uint32_t uKeep1 = lScheme != 2 ? ~0x1u : ~0u;
  ReorderInfo::Entry* pTable = m_Reorder.getReorderTable();
  const long lEntries = m_Reorder.getNoOfReorderIndices();
  // The entries are changed in place, so this has to follow the reordering call that fills the
  // table.
  for (long i = 0; i < lEntries; ++i) {
    pTable[i].word0 &= uKeep0;
    pTable[i].word1 &= uKeep1;
  }
  *plCenterLine = m_Reorder.getKSCenterLin();
  *plCenterPartition = m_Reorder.getKSCenterPar();
  *plLinesToMeasure = m_Reorder.getHighestLinNo() + 1;
  *plPartitionsToMeasure = m_Reorder.getHighestParNo() + 1;
  // The lines and partitions actually acquired: with partial Fourier the reordering keeps fewer
  // than the highest index + 1, with or without parallel imaging, and the loop must walk only
  // those (else it plays indices outside the table).
  *plPATLines = m_Reorder.getPATLinesToMeasure();
  *plPATPartitions = m_Reorder.getPATPartitionsToMeasure();
  return kSeqSuccess;
}

// On success *ppRF points to a pulse that is a member of this object: the caller must not delete
// it, and the next call may prepare the same pulse anew. On failure *ppRF is not written.
NLS_STATUS cMekano::fSelectAndPrepRFPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sRF_PULSE** ppRF) {
  static const char* const ptModule = "fSelectAndPrepRFPulse";
  const long lExcitation = static_cast<long>(pMrProt->txSpec().excitation());
  const long lType = static_cast<long>(pMrProt->txSpec().rfPulseType());
  const double dFlip = pMrProt->flipAngle();
  // An empty slice list gives thickness 0 instead of an access to a missing first slice.
  const double dThickness = pMrProt->sliceSeries().size() > 0 ? pMrProt->sliceSeries().front().thickness() : 0.0;
  const bool bCorsa = SysProperties::isCorsa(), bPellam = SysProperties::isPellam();
  const auto prepExternal = [&](long lDuration, long lSamples, double dAsym, const char* pszFamily) -> NLS_STATUS {
    sRF_PULSE_EXT& rRF = m_sSRFExcitExt;
    rRF.setDuration(lDuration);
    // Duration and sample count are separate, so one pulse shape can be stretched: 384 samples
    // over 768 us last 2 us each. The count must stay in step with the shape named by the family;
    // so must the asymmetry, which is 357 / 512 or 268 / 384 in the calls below.
    rRF.setSamples(lSamples);
    rRF.setAsymmetry(dAsym);
    rRF.setFamilyName(pszFamily);
    rRF.setTypeExcitation();
    rRF.setFlipAngle(dFlip);
    rRF.setInitialPhase(0.0);
    rRF.setThickness(dThickness);
    if (!rRF.prepExternal(pMrProt, pSeqExpo)) return rRF.getNLSStatus();
    *ppRF = &rRF;
    return kSeqSuccess;
  };
  const auto prepRect = [&](long lDuration, long lSamples) -> NLS_STATUS {
    sRF_PULSE_RECT& rRF = m_sSRFExcitRect;
    rRF.setTypeExcitation();
    rRF.setDuration(lDuration);
    rRF.setSamples(lSamples);
    rRF.setInitialPhase(0.0);
    rRF.setFlipAngle(dFlip);
    // The rectangular pulse is prepared with a fixed, very large thickness and not with that of
    // the slab, since it is not meant to select a slice.
    rRF.setThickness(10000.0);
    if (!rRF.prepRect(pMrProt, pSeqExpo)) return rRF.getNLSStatus();
#ifndef SEQ_REALTIME
    // The host's unit test is told the same thickness, so that it does not judge the pulse by the
    // protocol's slab.
    SeqUT.setRFThicknessInfo(&rRF, 10000.0);
#endif
    *ppRF = &rRF;
    return kSeqSuccess;
  };
  // Durations grow with the pulse type: 512, 768 and 1536 us on Corsa, 384, 512 and 768 us
  // elsewhere. Pellam follows Corsa for type 4 only.
  if (lExcitation == 1) {
    switch (lType) {
    case 1:
      return bCorsa ? prepExternal(512, 512, 0.69727, "ex40.b4_512_10_sl90")
                    : prepExternal(384, 384, 0.69792, "ex40.b4_384_10_sl90");
    case 2:
      return bCorsa ? prepExternal(768, 384, 0.69792, "ex40.b4_384_10_sl90")
                    : prepExternal(512, 512, 0.69727, "ex40.b4_512_10_sl90");
    case 4:
      return (bCorsa || bPellam) ? prepExternal(1536, 512, 0.69727, "ex40.b4_512_10_sl90")
                                 : prepExternal(768, 384, 0.69792, "ex40.b4_384_10_sl90");
    default:
      SEQ_TRACE_ERROR("%s: Undefined rf mode = %d  ", ptModule, static_cast<int>(lType));
      return kSeqError;
    }
  }
  if (lExcitation == 2) {
    // Type 1 has one fixed pulse whatever the RF pulse type; for the other sequence types each RF
    // code besides 1 and 2 falls to the 200 us pulse.
    if (m_SequenceType == 1) return prepRect(300, 50);
    return lType == 1 ? prepRect(50, 25) : lType == 2 ? prepRect(100, 50) : prepRect(200, 50);
  }
  if (!isBinarySearch(pSeqLim)) SEQ_TRACE_ERROR("%s: Unknown rf-pulse type = %d  ", ptModule, static_cast<int>(lType));
  return kSeqError;
}

// True only when every condition holds: no rewinder, sequence type 0, the shortest rectangular
// pulse, minimum TE and TR, gradient mode 1, a nearly maximal readout field of view, thick slices
// and a small flip angle. fSetKernelParameter then permits a faster rise time and a stronger echo
// asymmetry.
bool cMekano::isUltraFastTETRMode(MrProt* pMrProt) {
  if (pMrProt->fastImaging().PERewinder() || m_SequenceType != 0 || static_cast<long>(pMrProt->txSpec().excitation()) != 2 ||
      static_cast<long>(pMrProt->txSpec().rfPulseType()) != 1 || pMrProt->TOM() != 8)
    return false;
  if (static_cast<long>(pMrProt->gradSpec().mode()) != 1) return false;
  if (pMrProt->sliceSeries().size() < 1) return false;
  if (pMrProt->sliceSeries().chronological(0).readoutFOV() < SysProperties::getFoVMax() - 10.0) return false;
  const double dSlab = pMrProt->sliceSeries().front().thickness();
  if (pMrProt->kSpace().dimension() == SEQ::DIM_2) {
    if (dSlab < 250.0) return false;
  } else {
    const long P = pMrProt->kSpace().partitions();
    // The count is tested before the division. A slab of 100 passes with 25 partitions (4.0 each)
    // and fails with 32 (3.125).
    if (P <= 0 || dSlab / static_cast<double>(P) < 4.0) return false;
  }
  return pMrProt->flipAngle() < 11.0;
}

NLS_STATUS cMekano::fSetKernelParameter(MrProt* pMrProt, SeqLim* pSeqLim) {
  static const char* const ptModule = "cMekano::fSetKernelParameter";
  const bool bUltraFast = isUltraFastTETRMode(pMrProt);
  // Reported only in the normal context, which keeps repeated trial preparations from filling the
  // trace.
  if (bUltraFast && pSeqLim->isContextNormal()) {
    SEQ_TRACE_INFO("%s: Ultra-Fast TE/TR mode is activated!", ptModule);
    SEQ_TRACE_INFO("%s: Using a rise time of %f us/(mT/m)", ptModule, GPAProxy::getGradMinRiseTime(1));
  }
  m_KESPKernel.setDefaultGradientPerformance();
  double r[3];
  const SEQ::Gradients aModes[3] = {static_cast<SEQ::Gradients>(1), static_cast<SEQ::Gradients>(2),
                                    static_cast<SEQ::Gradients>(4)};
  // 8.125 is a floor: a kernel value of 5.0 becomes 8.125, while a slower 10.0 is kept. The three
  // entries belong to gradient modes 1, 2 and 4 in that order.
  for (int k = 0; k < 3; ++k) r[k] = std::max(8.125, m_KESPKernel.getMinRiseTime(aModes[k], 0));
  for (long i = 0; i < 16; ++i) m_KESPKernel.setMinRiseTimes(r, i);
  // Only the first mode is made faster, and only for indices 4 and 5, on a system whose field,
  // amplitude and rise time all match within 0.1.
  if (std::fabs(MSUProxy::getNominalB0() - 1.5) < 0.1 && std::fabs(GPAProxy::getGradMaxAmplAbsolute() - 40.0) < 0.1 &&
      std::fabs(GPAProxy::getGradMinRiseTimeAbsolute() - 5.0) < 0.1) {
    r[0] = 5.5;
    m_KESPKernel.setMinRiseTimes(r, 5);
    m_KESPKernel.setMinRiseTimes(r, 4);
  }
  // Comes after the general and the system-specific settings because it replaces them for indices
  // 0 to 5; run earlier, it would be overwritten.
  if (bUltraFast) {
    r[0] = GPAProxy::getGradMinRiseTime(1);
    for (long n : {5L, 4L, 2L, 0L, 1L, 3L}) m_KESPKernel.setMinRiseTimes(r, n);
  }
  m_KESPKernel.setGSWDGradientPerformance(pMrProt, pSeqLim);
  m_CalcLimits.setLimitsForPixelSizeRO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  m_CalcLimits.setLimitsForPixelSizePE(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  m_CalcLimits.setLimitsForPixelSize3D(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  m_CalcLimits.setLimitsForSliceThickness(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  m_KESPKernel.setbUsePERewinder(pMrProt->fastImaging().PERewinder());
  // The kernel is given the address of the member m_CalcLimits, so that object must live as long
  // as the kernel uses it.
  if (!m_KESPKernel.setPointerToCalculationLimits(&m_CalcLimits)) return m_KESPKernel.getNLSStatus();
  const long T = m_SequenceType;
  if (T == 0 || T == 2) {
    m_KESPKernel.seteReadOutGradType(SBBKESPKernel::Constant);
  } else if (T == 1) {
    m_KESPKernel.seteReadOutGradType(SBBKESPKernel::Spoiler);
    m_KESPKernel.setdRelRODephasingMoment(0.5);
    m_KESPKernel.setdRelSSDephasingMoment(-15.0);
  } else {
    SEQ_TRACE_ERROR("%s: Undefined sequence type = %d  ", ptModule, static_cast<int>(T));
    return kSeqError;
  }
  const long lTOM = pMrProt->TOM();
  // Modes 2 and 8 demand the minimum TE, which fVerifyTOM can set during a protocol update. The
  // check for a negative TE fill is therefore off in the update and on otherwise; the other modes
  // follow the member flag.
  m_KESPKernel.setbPerformNegativeTEFillCheck((lTOM == 2 || lTOM == 8) ? !isProtUpdate(pSeqLim) : m_bNegativeTEFillCheck);
  m_KESPKernel.setbAvoidAcousticResonances(true);
  m_KESPKernel.setbSendOscBit(true);
  // Echoes on the gradient raster: with a dwell that follows the bandwidth, the time to the echo
  // is rarely a whole number of raster steps, and the echo would play up to one step before TE.
  m_KESPKernel.setbEchoOnGRT(true);
  pMrProt->physiology().getPhysioMode(m_eSignal1, m_eMethod1, m_eSignal2, m_eMethod2);
  // The ramps leave the event block for type 2 and for each untriggered measurement.
  m_KESPKernel.setbRampsOutsideOfEventBlock(T == 2 || m_eMethod1 == 1);
  const long lFat = static_cast<long>(pMrProt->preparationPulses().fatSuppression());
  if (lFat == 2) m_KESPKernel.seteWEMode(SBBKESPKernel::WE_121_180);
  else if (lFat == 16) m_KESPKernel.seteWEMode(SBBKESPKernel::WE_11_180);
  m_KESPKernel.setdWEBandwidthTimeProduct(pMrProt->kSpace().dimension() == SEQ::DIM_3 ? 10.0 : 2.0);
  const long S = pMrProt->fastImaging().segments();
  if (!pMrProt->kSpace().asymmetricEcho()) {
    m_KESPKernel.setadReadOutAsym(0, 0.5, 0.5);
  } else if (T == 0) {
    // In ultra-fast mode the first share shrinks to three samples of the base resolution, 3 / 256
    // or about 0.012 at 256; the lower bound of 1 prevents a division by zero. Segmented imaging
    // uses the milder 0.25.
    const double a = S == 1 ? (bUltraFast ? 3.0 / static_cast<double>(std::max(1L, pMrProt->kSpace().baseResolution())) : 0.1640625) : 0.25;
    m_KESPKernel.setadReadOutAsym(0, a, 0.5);
  } else {
    const long lMode = pMrProt->kSpace().asymmetricEchoMode();
    if (lMode == 1) m_KESPKernel.setadReadOutAsym(0, 0.30859375, 0.5);
    else if (lMode == 2) m_KESPKernel.setadReadOutAsym(0, 0.1640625, 0.5);
  }
  m_KESPKernel.setlFirstLineToMeasure(-m_lKSpaceCenterLine);
  m_KESPKernel.setlLastLineToMeasure(m_lLinesToMeasure - m_lKSpaceCenterLine - 1);
  m_KESPKernel.setlKSpaceCenterLine(m_lKSpaceCenterLine);
  m_KESPKernel.setlFirstPartToMeasure(-m_lKSpaceCenterPartition);
  m_KESPKernel.setlLastPartToMeasure(m_lPartitionsToMeasure - m_lKSpaceCenterPartition - 1);
  m_KESPKernel.setlKSpaceCenterPartition(m_lKSpaceCenterPartition);
  return kSeqSuccess;
}
