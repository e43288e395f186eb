// marlo: RF pulse configuration of the echo train (excitation and the two refocusing pulses, their
// VERSE copies) and the callbacks the spin-echo base calls: the excitation factory, the
// echo-to-pulse index, the clipped-pulse handler and the charge-balance adaption.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/SBBSEBase.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>

namespace {

// The module's name text in messages that carry it (empty).
constexpr const char* kModuleName = "";
// External shapes are sampled every 10 us (the stand-in's catalogue holds no sample counts).
constexpr long kExternalSampleSpacing_us = 10;
// Envelope samples a VERSE copy can take from its source.
constexpr long kVerseSourceCapacity = 8192;
// The excitation block's thickness it was last prepared for (binomial form).
double s_dWE121AcceptedThickness = 0.0;

// A null limit object counts as not silent, so messages are written. Any context other than 0
// mutes them in the callbacks that ask here.
bool isSilent(const SeqLim* pLim) { return pLim != nullptr && pLim->mrfw_context() != 0; }

// One row of the pulse tables: families, thickness factors (of the slice thickness), durations,
// the lengthened pair for thin slices (0 = none), the VERSE request and the sinc refocusing form.
struct PulseChoice {
  // A null pszRefoc goes with the sinc form, which has no external family to name.
  const char* pszExcite = nullptr;
  const char* pszRefoc = nullptr;
  // Both factors are multiplied by the slice thickness in step 4 of fRFPulseConfiguration; a
  // refocusing factor of 1.2 on a 5 mm slice gives a 6 mm pulse.
  double dExciteThick = 1.0;
  double dRefocThick = 1.0;
  bool bReportThickness = false;
  long lExcite = 0;
  long lRefoc = 0;
  long lExciteLong = 0;
  long lRefocLong = 0;
  // Numerator of the thin-slice test: dK divided by (shorter duration * largest refocusing
  // gradient) is the thickness below which the lengthened pair is taken.
  double dK = 51200.0;
  bool bVerse = false;
  // dVerseTarget and dVerseBase only enter the ratio F in step 12 and have no effect while bVerse
  // is false.
  double dVerseTarget = 1.0;
  double dVerseBase = 1.0;
  bool bSinc = false;
  long lSincSamples = 0;
};

// The limit lies just under 2 so that a nominal 2 mm slice with rounding noise still gets the
// 12A2_2 shapes. dK changes with the family, so the thin-slice test has to use the value stored in
// the same row.
PulseChoice byThickness(double d, long lExcite, long lRefoc, long lExciteLong = 0, long lRefocLong = 0) {
  PulseChoice c;
  if (d >= 1.9999) {
    c.pszExcite = "SE2560A90.SE90_12A2_2";
    c.pszRefoc = "SE2560A180.SE180_12A2_2";
    c.dK = 61440.0;
  } else {
    c.pszExcite = "SE2560A90.SE90_10A2_1";
    c.pszRefoc = "SE2560A180.SE180_10A2_1";
  }
  c.lExcite = lExcite;
  c.lRefoc = lRefoc;
  c.lExciteLong = lExciteLong;
  c.lRefocLong = lRefocLong;
  return c;
}

// Leaves the thickness factors at 1.0, dK at 51200 and VERSE off; callers override these on the
// returned row. Without the last two arguments the row has no lengthened pair.
PulseChoice named(const char* pszExcite, const char* pszRefoc, long lExcite, long lRefoc, long lExciteLong = 0,
                  long lRefocLong = 0) {
  PulseChoice c;
  c.pszExcite = pszExcite;
  c.pszRefoc = pszRefoc;
  c.lExcite = lExcite;
  c.lRefoc = lRefoc;
  c.lExciteLong = lExciteLong;
  c.lRefocLong = lRefocLong;
  return c;
}

// Works on its own copy of the row, so it can wrap a call to named() directly.
PulseChoice withVerse(PulseChoice c, double dTarget, double dBase) {
  c.bVerse = true;
  c.dVerseTarget = dTarget;
  c.dVerseBase = dBase;
  return c;
}

// The refocusing duration and sample count go to sSRF04 instead of an external pulse. The count is
// given outright because the 10 us spacing of setExternal does not apply: 3000 us with 600 samples
// is one sample every 5 us.
PulseChoice sincRefocusing(long lExcite, long lRefoc, long lSamples) {
  PulseChoice c = named("SE2560A90.opt_th3", nullptr, lExcite, lRefoc);
  c.dRefocThick = 1.2;
  c.bSinc = true;
  c.lSincSamples = lSamples;
  return c;
}

// No row here has a lengthened pair, so the thin-slice test never changes a 3D choice. bLongForm
// takes that part: it stretches the refocusing pulse in each case, but the excitation only for
// RF_FAST. Other pulse types end in the default row.
PulseChoice choose3D(long lType, bool bLongForm) {
  PulseChoice c;
  c.pszExcite = "SE3D5120A90.SE90_24A2_1";
  c.pszRefoc = "SE2560A180.SE180_12A2_2";
  c.bReportThickness = true;
  switch (lType) {
  case SEQ::RF_LOW_SAR:
    c.dRefocThick = 1.25;
    c.lExcite = 3840;
    c.lRefoc = bLongForm ? 6144 : 3840;
    break;
  case SEQ::RF_FAST:
    c.lExcite = bLongForm ? 2560 : 1280;
    c.lRefoc = bLongForm ? 3840 : 2560;
    break;
  default:
    c.dRefocThick = 1.5;
    c.lExcite = 2560;
    c.lRefoc = bLongForm ? 5120 : 2560;
    break;
  }
  return c;
}

// The order of the tests is the table: pulse type first, then 3T, then bTuxil, so bTuxil has no
// influence once b3T is true. Types other than low SAR and fast share the rows at the end. The
// stereotaxis rows carry neither a lengthened pair nor a VERSE request.
PulseChoice choose2D(const MrProt* pProt, double d, long lType, bool b3T, bool bTuxil) {
  const bool bStereo = pProt->stereotaxis();
  const bool bHyper = pProt->hyperecho();
  const bool bSliceIR = pProt->preparationPulses().inversion() == SEQ::SLICE_SELECTIVE;
  if (lType == SEQ::RF_LOW_SAR) {
    if (b3T) {
      if (bStereo) return named("SE2560A90.opt_th1", "SE2560A180.opt_th3", 3840, 3840);
      // Comes after the stereotaxis row, which therefore wins when both apply, and before the
      // hyperecho row.
      if (pProt->preparationPulses().fatSuppression() == 2) {
        PulseChoice c = withVerse(named("SE2560A90.SE90_12A2_2", "SE2560A180.SE180_12A2_2", 1280, 7680), 2.3, 0.9);
        c.dExciteThick = 0.9;
        c.dRefocThick = 1.2;
        c.bReportThickness = true;
        return c;
      }
      // With slice-selective inversion the row below is taken instead, and the veto in step 3 of
      // fRFPulseConfiguration then plays it without VERSE.
      if (bHyper && !bSliceIR) return withVerse(named("SE2560A90.opt_th1", "SE2560A180.opt_th3", 3584, 5120), 1.55, 0.9);
      return withVerse(named("SE2560A90.opt_th1", "SE2560A180.opt_th3", 2560, 3840), 2.3, 0.9);
    }
    if (bTuxil && bStereo) return byThickness(d, 7680, 7680);
    if (bTuxil) return byThickness(d, 5888, 7680, 7680, 9472);
    if (bStereo) return byThickness(d, 3840, 3840);
    return byThickness(d, 2816, 3840, 3840, 4864);
  }
  if (lType == SEQ::RF_FAST) {
    if (b3T) {
      const char* pszE = "SE2560A90.opt_th3";
      const char* pszR = "SE2560A180.SE180_10A2_1";
      if (bStereo) return named(pszE, pszR, 2560, 2560);
      // Fast pulses are exempt from the VERSE veto, so with slice-selective inversion the shorter
      // row below is still played as VERSE copies.
      if (bHyper && !bSliceIR) return withVerse(named(pszE, pszR, 2048, 2816, 2560, 3328), 2.96, 1.0);
      return withVerse(named(pszE, pszR, 1536, 2048, 2048, 2560), 4.4, 1.0);
    }
    const char* pszE = "SE2560A90.SE90_10A2_1";
    const char* pszR = "SE2560A180.SE180_10A2_1";
    // The longer fast pulses need a protocol without physiological triggering in method(1), and
    // rotating strips additionally need hyperecho. Otherwise the system falls through to the
    // general, shorter rows.
    const bool bTuxilRow = bTuxil && pProt->physiology().method(1) == SEQ::METHOD_NONE &&
                           (pProt->kSpace().trajectory() != SEQ::TRAJECTORY_ROTATING_STRIPS || bHyper);
    if (bTuxilRow && bStereo) return named(pszE, pszR, 2560, 2560);
    if (bTuxilRow) return named(pszE, pszR, 2048, 2560, 2560, 3328);
    if (bStereo) return named(pszE, pszR, 1280, 1280);
    return named(pszE, pszR, 1024, 1280, 1280, 1792);
  }
  if (b3T) {
    if (bStereo) return sincRefocusing(3840, 2950, 590);
    // An external refocusing shape is needed here because step 11 refuses the sinc form together
    // with hyperecho.
    if (bHyper) return named("SE2560A90.opt_th3", "SE2560A180.SE180_10A2_1", 4096, 5120);
    return sincRefocusing(3072, 3000, 600);
  }
  if (bTuxil && bStereo) return byThickness(d, 5120, 5120);
  if (bTuxil) return byThickness(d, 4096, 5120, 5120, 6656);
  if (bStereo) return byThickness(d, 2560, 2560);
  return byThickness(d, 2048, 2560, 2560, 3328);
}

// The sample count is a whole-number division, so a remainder is dropped: 2560 us gives 256
// samples, 2048 us gives 204.
void setExternal(sRF_PULSE_EXT& rRF, const char* pszFamily, double dThickness, long lDuration) {
  rRF.setFamilyName(pszFamily);
  rRF.setThickness(dThickness);
  rRF.setDuration(lDuration);
  rRF.setSamples(lDuration / kExternalSampleSpacing_us);
}

// Does nothing in the realtime build, where SeqUT is not included; the unused marks on the
// parameters are for that build.
void reportThickness([[maybe_unused]] sRF_PULSE* pRF, [[maybe_unused]] double dThickness) {
#ifndef SEQ_REALTIME
  SeqUT.setRFThicknessInfo(pRF, dThickness);
#endif
}

// Frees all three sets together, so a failure at the second or third copy does not leave the
// earlier ones holding memory.
void releaseVerseSamples() {
  sSRF81samples.deallocateMemory();
  sSRF82samples.deallocateMemory();
  sSRF92samples.deallocateMemory();
}

} // namespace

// Samples the source's envelope and loads it into rCopy as an arbitrary shape with VERSE switched
// on. The source must already have its duration, samples and flip angle, since the copy starts
// from its present state. A false return can leave rSamples allocated; the caller releases it.
bool fMakeVerseCopyOfStandardPulse(MrProt* pProt, SeqExpo* pExpo, sRF_PULSE& rSource, sRF_PULSE_ARB& rCopy,
                                   rfPulseSampleMemory& rSamples, double dMaxVerseGradientFactor,
                                   double dVerseGradientShapeParameter) {
  static const char* const kFn = "fMakeVerseCopyOfStandardPulse";
  // The placeholder is written into the source pulse itself and stays there after the call.
  if (!rSource.hasIdent()) rSource.setIdent("dummyIdent");
  const long n = rSource.getSamples();
  // The local buffer holds kVerseSourceCapacity samples; a longer pulse is refused, not overrun.
  if (n < 1 || n > kVerseSourceCapacity) {
    SEQ_TRACE_ERROR("%s: ERROR: originalPulse has %ld samples, the buffer holds 1 to %ld\n", kFn, n,
                    kVerseSourceCapacity);
    return false;
  }
  // Static, so the large buffer is not on the stack. It is shared by all calls, which therefore
  // must not overlap; the contents are needed only until the loop below has copied them.
  static sSample s_aBuffer[kVerseSourceCapacity];
  if (!rSource.getEnvelopeSamples(pProt, pExpo, s_aBuffer, kVerseSourceCapacity)) {
    SEQ_TRACE_ERROR("%s: ERROR: originalPulse.getEnvelopeSamples failed\n", kFn);
    return false;
  }
  // Memory of an earlier preparation is released before the new size is requested, because the
  // pulse length may have changed.
  rSamples.deallocateMemory();
  if (!rSamples.allocateMemory(2 * n)) {
    SEQ_TRACE_ERROR("%s: ERROR: versePulseSamples.allocateMemory failed\n", kFn);
    return false;
  }
  // The envelope is stored twice in a row. For n = 256 the entries 0 to 255 and 256 to 511 are
  // identical, which is why 2 * n samples were allocated.
  for (long i = 0; i < n; ++i) {
    rSamples[i] = s_aBuffer[i];
    rSamples[n + i] = s_aBuffer[i];
  }
  // The assignment has to come first: done later, it could overwrite the shape and the VERSE
  // settings made below.
  rCopy = rSource;
  if (!rCopy.setPara(rSamples, rSource.getNormalizedAmplitudeIntegral())) return false;
  rCopy.setVerse(true);
  rCopy.setMaxVerseGradientFactor(dMaxVerseGradientFactor);
  rCopy.setVerseGradientShapeParameter(dVerseGradientShapeParameter);
  return true;
}

// Picks a table row, sets up the plain pulses, optionally replaces them by VERSE copies and hands
// the result to the kernel through the pSRF_ pointers. These pointers are cleared in step 3, so a
// failure in step 12 leaves them null, and fConfigureExcitationSBBForKernel answers that with
// null. The refusal in step 2 comes earlier and leaves the previous pointers standing.
bool fRFPulseConfiguration(SeqBuildBlockSEBase* pSBB, MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo,
                           double* pdGainThreshold) {
  // 1. Inputs of the tables.
  const double d = pProt->sliceSeries().front().thickness();
  const bool bTuxil = SysProperties::isTuxil();
  const bool b3T = SysProperties::getNominalBZero() > 2.5;
#ifndef SEQ_REALTIME
  if (pProt->stereotaxis()) {
    // On Corsa or Idrun with body coil reception the test case is neither disabled nor enabled
    // here and keeps the state it had.
    if (!((SysProperties::isCorsa() || SysProperties::isIdrun()) && fBodyCoilRXselected(pProt)))
      SeqUT.DisableTestCase(116, 11, "Exict./refoc.pulse bandwidth ratio not used by sequence due to stereotaxis frame support ");
  } else {
    SeqUT.EnableTestCase(116, 11);
  }
#endif
  // 2. Largest refocusing slice gradient.
  const double dGmax = pSBB->getMaxGSRFAmpl(pProt);
  // dGmax is a divisor in the thin-slice test of step 4, so a vanishing gradient must stop here.
  if (dGmax < 0.1) {
    SEQ_TRACE_ERROR("fRFPulseConfiguration(): ERROR: dMaxGSRFAmpl < 0.1 \n");
    return false;
  }
  // 3. Start afresh.
  pSRF_Excite = pSRF_Refoc0 = pSRF_Refoc1 = nullptr;
  const long lType = pProt->txSpec().rfPulseType();
  // The veto only drops the VERSE copies; the durations and shapes of the chosen row are kept.
  const bool bVerseVeto = pProt->preparationPulses().inversion() == SEQ::SLICE_SELECTIVE && lType != SEQ::RF_FAST;
  const bool b3D = pProt->kSpace().dimension() == SEQ::DIM_3;

  // 4. Pulses by the tables.
  PulseChoice c;
  if (b3D) {
    myCalcLimits.setLimitsForSliceThickness(1.0, 3.0, 5.1, 10.1, 20.0, 70.0, 0.0, 0.0, 0.0, 0.0);
    c = choose3D(lType, b3T || bTuxil);
  } else {
    myCalcLimits.setLimitsForSliceThickness(1.0, 3.0, 5.1, 10.1, 20.0, 70.0, 2.0, 0.0, 0.0, 0.0);
    c = choose2D(pProt, d, lType, b3T, bTuxil);
  }
  // Thin slices need more gradient, and longer pulses lower that need. With dK = 51200, durations
  // 2048/2560 and dGmax = 10 the limit is 51200 / 20480 = 2.5, so a 1.5 mm slice switches to the
  // lengthened pair. Both durations change together.
  if (c.lExciteLong > 0 && c.dK / (double(std::min(c.lExcite, c.lRefoc)) * dGmax) > d) {
    c.lExcite = c.lExciteLong;
    c.lRefoc = c.lRefocLong;
  }
  setExternal(sSRF01, c.pszExcite, c.dExciteThick * d, c.lExcite);
  // Only the form in use gets new geometry. The other pulse keeps its former thickness and
  // duration, so later steps must go through apUsed or the bSinc flag.
  if (c.bSinc) {
    sSRF04.setBandwidthTimeProduct(2.0);
    sSRF04.setThickness(c.dRefocThick * d);
    sSRF04.setDuration(c.lRefoc);
    sSRF04.setSamples(c.lSincSamples);
  } else {
    setExternal(sSRF02, c.pszRefoc, c.dRefocThick * d, c.lRefoc);
  }
  // The rows that set this flag are all external ones, so sSRF02 is the refocusing pulse in use
  // here.
  if (c.bReportThickness) {
    reportThickness(&sSRF01, sSRF01.getThickness());
    reportThickness(&sSRF02, sSRF02.getThickness());
  }
  // 5. Receiver-gain slice thickness.
  if (pdGainThreshold != nullptr) *pdGainThreshold = b3D ? 30.0 : 8.0;

  // 6. Excitation.
  const long lTurbo = pProt->fastImaging().turboFactor();
  const double dAlpha = pProt->flipAngle();
  sSRF01.setTypeExcitation();
  // With a turbo factor of 1 the protocol's flip angle belongs to the excitation. In an echo train
  // it describes the refocusing pulses (step 8), and the excitation is 90 degrees unless MDS_ONCO
  // computes its own.
  if (lTurbo == 1)
    sSRF01.setFlipAngle(dAlpha);
  else
    sSRF01.setFlipAngle(pProt->MDS().mode() == MDS_ONCO ? fGetExcitFlipAngle_deg(pProt) : 90.0);
  sSRF01.setInitialPhase(90.0);

  // 7. Refocusing pulses 0 and their copies 1.
  for (sRF_PULSE* pRF : {static_cast<sRF_PULSE*>(&sSRF02), static_cast<sRF_PULSE*>(&sSRF04)}) {
    pRF->setTypeRefocussing();
    pRF->setInitialPhase(0.0);
    pRF->setRequiredGSPolarity(double(lGSRFPolarity));
  }
  // Pulse 1 begins as a copy of pulse 0 and afterwards gets only its own ident and flip angle.
  // Settings common to both pulses must be made above this line.
  sSRF12 = sSRF02;
  sSRF14 = sSRF04;
  sSRF02.setIdent("MARLOSRFRefoc0");
  sSRF04.setIdent("MARLOSRFRefoc0");
  sSRF12.setIdent("MARLOSRFRefoc1");
  sSRF14.setIdent("MARLOSRFRefoc1");

  // 8. Refocusing flip angles.
  const double dFirst = lTurbo == 1 ? 180.0 : (pProt->hyperecho() ? 180.0 : dAlpha / 2.0 + 90.0);
  // For a protocol angle of 120, pulse 0 gets 120 / 2 + 90 = 150 and pulse 1 gets 120.
  // fHandleClippedRefocRF inverts this relation with 2 * (a0 - 90). Hyperecho uses 180 for pulse
  // 0.
  const double dOther = lTurbo == 1 ? 180.0 : dAlpha;
  sSRF02.setFlipAngle(dFirst);
  sSRF04.setFlipAngle(dFirst);
  sSRF12.setFlipAngle(dOther);
  sSRF14.setFlipAngle(dOther);

  // 9. Refocusing pulses of the chosen form that are not as thick as the slice.
  sRF_PULSE* const apUsed[2] = {c.bSinc ? static_cast<sRF_PULSE*>(&sSRF04) : &sSRF02,
                                c.bSinc ? static_cast<sRF_PULSE*>(&sSRF14) : &sSRF12};
  for (sRF_PULSE* pRF : apUsed)
    if (std::fabs(pRF->getThickness() - d) > 0.0001) reportThickness(pRF, pRF->getThickness());

  // 10. Two different refocusing pulses.
  pSBB->setGetRefocusingRFIndexFunction(getRefocRFIndex);
  // fHandleClippedRefocRF and fAdaptRefocRFAngleForRFPACB refuse any other number of pulses.
  pSBB->setNumberOfDifferentRefocusingRFPulses(2);

  // 11. Pulses in use.
  if (!c.bVerse || bVerseVeto) {
    pSRF_Excite = &sSRF01;
    if (c.bSinc && pProt->hyperecho()) {
      SEQ_TRACE_ERROR("%s: ERROR: HyperEcho not supported for sinc-type refoc pulse\n", kModuleName);
      return false;
    }
    pSRF_Refoc0 = apUsed[0];
    pSRF_Refoc1 = apUsed[1];
  } else {
    // 12. VERSE copies of all three pulses.
    const long lDe = sSRF01.getDuration();
    // Slice thickness, excitation duration and base all stand in a denominator of F or of its
    // parts.
    if (std::fabs(d) < 1e-6 || lDe == 0 || std::fabs(c.dVerseBase) < 1e-6) {
      SEQ_TRACE_ERROR("%s: ERROR: denominator approaching zero\n", kModuleName);
      return false;
    }
    // F grows with slice thickness and excitation duration, and the VERSE factor falls as F rises,
    // between 1.75 and 1.0. With target 2.3, base 0.9 and 2560 us: a 6 mm slice gives F = 0.767
    // and factor 1.54; 5 mm gives F = 0.639 and is capped at 1.75; 10 mm gives F = 1.28 and factor
    // 1.0. The two branches meet at F = 1, where 0.3 * 3.333 is 1.
    const double F = c.dVerseTarget / ((5120.0 / double(lDe)) * (10.0 / d) * c.dVerseBase);
    const double dFactor = F > 1.0 ? 1.0 : std::min((1.0 - 0.7 * F) * 3.3333333333333335, 1.75);
    struct Copy {
      sRF_PULSE* pSource;
      sRF_PULSE_ARB* pCopy;
      rfPulseSampleMemory* pSamples;
    };
    // The sinc pulses are absent because no table row combines the sinc form with VERSE.
    const Copy aCopies[3] = {{&sSRF01, &sSRF81, &sSRF81samples},
                             {&sSRF02, &sSRF82, &sSRF82samples},
                             {&sSRF12, &sSRF92, &sSRF92samples}};
    for (const Copy& rC : aCopies) {
      if (!fMakeVerseCopyOfStandardPulse(pProt, pExpo, *rC.pSource, *rC.pCopy, *rC.pSamples, dFactor, 0.4)) {
        releaseVerseSamples();
        return false;
      }
    }
    for (const Copy& rC : aCopies)
      if (std::fabs(rC.pSource->getThickness() - d) > 0.0001 || c.bReportThickness)
        reportThickness(rC.pCopy, rC.pSource->getThickness());
    // The pointers are set only after all three copies succeeded, so plain and VERSE pulses are
    // never mixed.
    pSRF_Excite = &sSRF81;
    pSRF_Refoc0 = &sSRF82;
    pSRF_Refoc1 = &sSRF92;
  }

  // 13. Phase of the excitation for the work-in-progress phase switch.
  if (pProt->phapsMode() != 1 && pProt->wipMemBlock().alFree(1) != 0) pSRF_Excite->setInitialPhase(0.0);

  // 14.-16. Connect to the kernel.
  pSBB->setConfigureExcitationSBBFunction(fConfigureExcitationSBBForKernel);
  // Only the refocusing pulses are handed over directly; the excitation pulse is fetched by the
  // callback through pSRF_Excite.
  if (!pSBB->setRFPulseForRefocusing(pSRF_Refoc0, pProt, pExpo, 0)) return false;
  if (!pSBB->setRFPulseForRefocusing(pSRF_Refoc1, pProt, pExpo, 1)) return false;
  // Both builds lower the refocusing flip angles of a pulse the amplifier cannot reach alike, so
  // the measurement plays the flip angles the host prepared: the protocol does not carry them.
  pSBB->setHandleClippedRefocRFFunction(fHandleClippedRefocRF);
#ifndef SEQ_REALTIME
  // Outside the realtime build only: the charge-balance adaption belongs to the host's
  // preparation.
  pSBB->setAdaptRefocRFAngleForRFPACBFunction(fAdaptRefocRFAngleForRFPACB);
#endif
  (void)pLim;
  return true;
}

// Returns a block that lives in a function-level static and is reused on later calls, so the
// caller must not delete it. The two statics named WE121 are separate objects, one for each
// field-strength branch. Null means there is no excitation pulse or the block refused it.
SeqBuildBlockExcitation* fConfigureExcitationSBBForKernel(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo) {
  if (pSRF_Excite == nullptr) return nullptr;
  SeqBuildBlockExcitation* pBlock = nullptr;
  if (SysProperties::getNominalBZero() > 2.5) {
    static SeqBuildBlockExcitationRFPulse WE121(nullptr);
    pBlock = &WE121;
  } else {
    static SeqBuildBlockBinomialPulses WE121(nullptr, false, 180.0, 3, nullptr);
    const double dThickness = pSRF_Excite->getThickness();
    // A changed thickness makes the old preparation invalid: going from 5 to 3 resets the block
    // and stores 3, and a repeated 3 leaves it alone. Thicknesses of zero or below are not stored,
    // so the last positive one remains the reference.
    if (dThickness != s_dWE121AcceptedThickness) {
      WE121.resetPrepared();
      if (dThickness > 0.0) s_dWE121AcceptedThickness = dThickness;
    }
    pBlock = &WE121;
  }
  s_pWE121 = pBlock;
  // Must run before the pulse's own phase is cleared below. From then on the block carries the
  // phase; another call without a new fRFPulseConfiguration finds 0 in the pulse.
  pBlock->setRFPhase(pProt->txSpec().ReduceB1FieldSens() ? 0.0 : pSRF_Excite->getInitialPhase());
  if (!pBlock->setExcitationRFPulse(pSRF_Excite, pProt, pExpo, true)) return nullptr;
  pBlock->setGSWDGradientPerformance(pProt, pLim);
  pSRF_Excite->setInitialPhase(0.0);
  return pBlock;
}

namespace {
// Both pulses always get the same phase; a pulse that is not configured is skipped.
void setRefocPhase(double dPhase) {
  if (pSRF_Refoc0 != nullptr) pSRF_Refoc0->setInitialPhase(dPhase);
  if (pSRF_Refoc1 != nullptr) pSRF_Refoc1->setInitialPhase(dPhase);
}
// Echo indices start at 0: with DEFT and 8 applied refocusing pulses, echo 7 is the last one.
// Without DEFT no echo qualifies.
bool isLastAppliedEcho(long lEcho) {
  return MyMARLOKernel.isDEFTapplied() && lEcho == MyMARLOKernel.getNumberOfAppliedRefocusingRFPulses() - 1;
}
} // namespace

// Besides choosing the pulse, each call sets the phase of both pulses, so it has an effect on the
// pulses played next. With two pulses, DEFT and 8 echoes the indices are 0, 1, 1, 1, 1, 1, 1, 0;
// without DEFT the last is 1.
long getRefocRFIndex(long lEcho, ReorderInfo*) {
  const bool bOddAverage = (MyMARLOKernel.getReadOutAddress()->Mdh().getAcquisitionCounter() & 1u) != 0;
  setRefocPhase(bDoPhaseCyclingAcrossAverages && bOddAverage ? 180.0 : 0.0);
  if (isLastAppliedEcho(lEcho)) return 0;
  const long N = MyMARLOKernel.getNumberOfDifferentRefocusingRFPulses();
  return std::max(0L, std::min(lEcho, N - 1));
}

// The phase is always 0, with no cycling across averages. With N = 4 and 8 echoes the indices are
// 0, 1, 2, 3, 3, 3, 3, 3 without DEFT and 0, 1, 2, 2, 2, 2, 2, 3 with it. The outer max keeps the
// index at 0 when N is too small.
long getRefocRFIndex_hyperMARLO(long lEcho, ReorderInfo*) {
  setRefocPhase(0.0);
  const long N = MyMARLOKernel.getNumberOfDifferentRefocusingRFPulses();
  if (!MyMARLOKernel.isDEFTapplied()) return std::max(0L, std::min(lEcho, N - 1));
  // The last pulse of the set is reserved for the pulse before the flip-back.
  if (isLastAppliedEcho(lEcho)) return std::max(0L, N - 1);
  return std::max(0L, std::min(lEcho, N - 2));
}

namespace {
// A configured minimum above 120 degrees is cut to 120.
double minRefocAngle() { return std::min(dMinRefocAngle_deg, 120.0); }

// Sets the flip angle of pulse i unless the base holds it valid.
void setAngle(sRF_PULSE** apRFRf, const bool* abValid, long i, double dAngle) {
  if (!abValid[i]) apRFRf[i]->setFlipAngle(dAngle);
}

// aMin + whole increments of inc up to x (inc 0: x itself). A quotient within 1e-9 below a whole
// number counts as that number, so an angle that lies on the grid is not lowered by rounding noise.
double onIncrement(double x, double aMin, double inc) {
  // The grid starts at aMin, not at 0: x = 97, aMin = 60 and inc = 5 give 95. Callers pass x not
  // below aMin, so truncation always rounds down.
  return inc > 0.0 ? aMin + std::trunc((x - aMin) / inc + 1e-9) * inc : x;
}
} // namespace

// Lowers both refocusing angles after the amplifier limited pulse 0, keeping their relation where
// the minimum allows. Returns 1 when new angles were chosen and 0 when the clipping cannot be
// handled.
int fHandleClippedRefocRF(sRF_PULSE** apRFRf, bool* abRFRfValid, long lPulses, long lClipped, MrProt* pProt,
                          SeqLim* pLim, SeqExpo*) {
  static const char* const kFn = "fHandleClippedRefocRF";
  const bool bSilent = isSilent(pLim);
  if (pProt->hyperecho()) {
    if (!bSilent) SEQ_TRACE_ERROR("%s: Rf-pulse was clipped: cannot be handled if hyperecho is active", kFn);
    return 0;
  }
  if (lPulses != 2) {
    SEQ_TRACE_ERROR("%s: ERROR: expected two different RF-pulses, got %ld\n", kFn, lPulses);
    return 0;
  }
  // Pulse 0 has the larger or equal angle by step 8 of fRFPulseConfiguration, so it is the one
  // expected to clip first.
  if (lClipped != 0) {
    SEQ_TRACE_ERROR("%s: ERROR: RF-Pulse %d was clipped, expected the first one\n", kFn, int(lClipped));
    return 0;
  }
  const double aMin = minRefocAngle();
  const double inc = pLim->getFlipAngle().getInc();
  const double a0 = apRFRf[0]->getActualFlipAngle();
  if (a0 >= aMin) {
    // Solves a0 = x / 2 + 90 for the train angle x. With a0 = 115 and a minimum of 60, x is 50:
    // pulse 1 is held at 60 while pulse 0 stays at 115.
    const double x = 2.0 * (a0 - 90.0);
    if (x <= aMin) {
      setAngle(apRFRf, abRFRfValid, 0, x / 2.0 + 90.0);
      setAngle(apRFRf, abRFRfValid, 1, aMin);
      if (!bSilent)
        SEQ_TRACE_INFO("%s: Refoc. flipangles clipped to %f / %f (reached min.flipangle %f)\n", kFn,
                       apRFRf[0]->getFlipAngle(), apRFRf[1]->getFlipAngle(), aMin);
      return 1;
    }
    // Rounding down keeps pulse 0 at or below what the amplifier reached: a0 = 138.5 gives x = 97,
    // on a 5 degree grid from 60 that is 95, and pulse 0 becomes 137.5.
    const double xr = onIncrement(x, aMin, inc);
    setAngle(apRFRf, abRFRfValid, 0, xr / 2.0 + 90.0);
    setAngle(apRFRf, abRFRfValid, 1, xr);
    if (!bSilent)
      SEQ_TRACE_INFO("%s: Refoc. flipangles clipped to %f / %f \n", kFn, apRFRf[0]->getFlipAngle(),
                     apRFRf[1]->getFlipAngle());
    return 1;
  }
  if (bIgnoreMinRefocAngle) {
    setAngle(apRFRf, abRFRfValid, 0, a0);
    // Reads pulse 0 back after it was set, so the order of these two lines matters; both pulses
    // end at the same angle.
    setAngle(apRFRf, abRFRfValid, 1, apRFRf[0]->getActualFlipAngle());
    if (!bSilent) SEQ_TRACE_INFO("%s: Refoc. flipangles clipped to %f (min.flipangle ignored!)\n", kFn, a0);
    return 1;
  }
  if (!bSilent)
    SEQ_TRACE_ERROR("%s: ERROR: RF-Pulse was clipped to %f, this is below %f (min. flip-angle)\n", kFn, a0, aMin);
  return 0;
}

// Scales the train's total magnitude integral by dFactor by choosing new flip angles, assuming the
// integral is proportional to the angle. Returns 1 when the new angles are to be used and 0 when
// nothing usable was found.
int fAdaptRefocRFAngleForRFPACB(sRF_PULSE** apRFRf, bool* abRFRfValid, long lPulses, long lAppliedPulses,
                                double dFactor, MrProt* pProt, SeqLim* pLim, SeqExpo*) {
  static const char* const kFn = "fAdaptRefocRFAngleForRFPACB";
  const bool bSilent = isSilent(pLim);
  if (pProt->hyperecho()) {
    if (!bSilent) SEQ_TRACE_ERROR("%s: Adaption for RFPACB requested but not available for hyperecho\n", kFn);
    return 0;
  }
  if (lPulses != 2) {
    SEQ_TRACE_ERROR("%s: ERROR: expected two different RF-pulses, got %ld\n", kFn, lPulses);
    return 0;
  }
  // A pulse the base holds valid cannot be changed: nothing is adapted, so nothing is to be
  // prepared again.
  if (abRFRfValid[0] || abRFRfValid[1]) return 0;
  const double M0 = apRFRf[0]->getMagnitudeIntegralVs(), M1 = apRFRf[1]->getMagnitudeIntegralVs();
  const double a0 = apRFRf[0]->getActualFlipAngle(), a1 = apRFRf[1]->getActualFlipAngle();
  const double inc = pLim->getFlipAngle().getInc();
  // The angles are divisors of r0 and r1, and vanishing integrals would make the denominators of x
  // and y vanish.
  if (std::fabs(M0) < 1e-6 || std::fabs(M1) < 1e-6 || std::fabs(a0) < 1e-6 || std::fabs(a1) < 1e-6 ||
      std::fabs(inc) < 1e-6) {
    SEQ_TRACE_ERROR("%s: ERROR: invalid parameter detected (getMagnitudeIntegralVs() or getActualFlipAngle() or "
                    "rFlipAngleLim.getInc() approaching zero)",
                    kFn);
    return 0;
  }
  // k counts how often pulse 0 is played: once, or twice with DEFT, where getRefocRFIndex uses it
  // again for the last echo. The remaining q pulses are pulse 1.
  const double k = pProt->deft() ? 2.0 : 1.0;
  const double q = double(lAppliedPulses) - k;
  const double T = (q * M1 + k * M0) * dFactor;
  const double r0 = M0 / a0, r1 = M1 / a1;
  const double aMin = minRefocAngle();
  // Solves q * r1 * x + k * r0 * (x / 2 + 90) = T. With 8 pulses, k = 1, r0 = r1 = 0.01, angles
  // 150/120 and dFactor 0.9, T is 8.91 and x is 8.01 / 0.075 = 106.8; a 5 degree grid from 60 then
  // gives 105 and 142.5.
  const double x = (T - 90.0 * k * r0) / (q * r1 + 0.5 * k * r0);
  if (x > aMin) {
    const double xr = onIncrement(x, aMin, inc);
    apRFRf[0]->setFlipAngle(xr / 2.0 + 90.0);
    apRFRf[1]->setFlipAngle(xr);
    if (!bSilent) SEQ_TRACE_INFO("%s: adapted %f / %f \n", kFn, apRFRf[0]->getFlipAngle(), apRFRf[1]->getFlipAngle());
    return 1;
  }
  // Gives up the x / 2 + 90 relation: pulse 1 is held at the minimum and pulse 0 takes what is
  // left of T. In the same example with T = 5, x would be 54.7, and y = (5 - 4.2) / 0.01 = 80.
  const double y = (T - q * r1 * aMin) / (k * r0);
  if (y >= aMin) {
    apRFRf[0]->setFlipAngle(onIncrement(y, aMin, inc));
    apRFRf[1]->setFlipAngle(aMin);
    if (!bSilent) SEQ_TRACE_INFO("%s: adapted %f / %f \n", kFn, apRFRf[0]->getFlipAngle(), apRFRf[1]->getFlipAngle());
    return 1;
  }
  apRFRf[0]->setFlipAngle(aMin);
  apRFRf[1]->setFlipAngle(aMin);
  // Outside the normal context the minimum pair counts as a failure whatever bOverstrainRFPA says;
  // the pulses keep the minimum angles set above.
  if (bSilent) return 0;
  SEQ_TRACE_INFO("%s: adapted %f / %f (reached mininum of %f !)\n", kFn, aMin, aMin, aMin);
  if (bOverstrainRFPA) {
    SEQ_TRACE_ERROR("%s: RFPA overstrain allowed: flip angles stay at the minimum of %f, charge balance not reached\n",
                    kFn, aMin);
    return 1;
  }
  SEQ_TRACE_ERROR("%s: ERROR: failed to adapt, calculated values are below minimum of %f\n", kFn, aMin);
  return 0;
}
