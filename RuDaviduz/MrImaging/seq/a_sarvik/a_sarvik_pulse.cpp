// sarvik: the excitation pulse.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"

#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>

namespace {
// Chooses the excitation pulse from the excitation code, the sequence type, the RF pulse type and
// the flip angle, then fills and prepares one of two pulse members. For excitation 1,
// selectExternal supplies the shape for sequence types 1 and 2, while type 0 has its own cases;
// both paths write the same m_RFPulseExt. Excitation 2 uses m_RFPulseRect. The caller receives a
// pointer to the member, so a later call can change the pulse behind it. *ppPulse is written only
// after a successful preparation.
struct ExtPulse {
  long lDuration;
  long lSamples;
  double dAsymmetry;
  const char* pszFamily;
};
constexpr const char* kOpt = "angio3d-40deg.lurena3d-opt200";
constexpr const char* kFast = "angio3d-40deg.lurena3d_fast_200";

// The slab-selective pulse of the breath-hold volume by RF pulse type, scanner and flip angle;
// false for an undefined pulse type.
bool selectExternal(long lType, bool bCorsa, double dFlip, ExtPulse& rPulse) {
  // Limits are inclusive: without Corsa, a flip angle of exactly 20 still takes kOpt. At 25 and
  // type 1, Corsa gets 1200/600 with kOpt, but otherwise the result is 400/200 with kFast.
  switch (lType) {
  case 1:
    if (!bCorsa) rPulse = dFlip <= 20.0 ? ExtPulse{400, 200, 0.87, kOpt} : ExtPulse{400, 200, 0.734, kFast};
    else if (dFlip <= 15.0) rPulse = {600, 300, 0.87, kOpt};
    else if (dFlip <= 30.0) rPulse = {1200, 600, 0.87, kOpt};
    else rPulse = {800, 400, 0.734, kFast};
    return true;
  case 2:
    if (!bCorsa) rPulse = dFlip <= 20.0 ? ExtPulse{500, 200, 0.87, kOpt} : ExtPulse{500, 200, 0.734, kFast};
    else if (dFlip <= 15.0) rPulse = {800, 400, 0.87, kOpt};
    else if (dFlip <= 30.0) rPulse = {1600, 800, 0.87, kOpt};
    else rPulse = {1000, 500, 0.734, kFast};
    return true;
  // Scanner and flip angle play no part for type 8.
  case 8: rPulse = {1536, 512, 0.867, "angio3d-40deg.angio3d-20deg"}; return true;
  default: return false;
  }
}
} // namespace

NLS_STATUS Quendo::fSelectAndPrepRFPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sRF_PULSE** ppPulse) {
  static const char* const ptModule = "fSelectAndPrepRFPulse";
  constexpr NLS_STATUS kSuccess = 0x28140002;
  constexpr NLS_STATUS kError = 0xee14000d;
  double dFlip = pMrProt->flipAngle();
  // For mapping mode 2 the larger of the first two angles picks the pulse, so 5 and 25 are judged
  // as 25.
  if (pMrProt->parametricMapping() == 2)
    dFlip = std::max(pMrProt->flipAngleArray()[0], pMrProt->flipAngleArray()[1]);
  // An empty slice series yields 0.0, because front() must not be called on an empty container.
  const double dSlab = pMrProt->sliceSeries().size() > 0 ? pMrProt->sliceSeries().front().thickness() : 0.0;
  const long lExcitation = static_cast<long>(pMrProt->txSpec().excitation());
  const long lType = pMrProt->txSpec().rfPulseType();
  // Bit 0 only silences the last two refusals of this method; they return kError either way.
  const bool bSilent = (pSeqLim->mrfw_context() & 0x1u) != 0;
  const long T = m_eSequenceType;

  if (lExcitation == 1 && (T == 1 || T == 2)) {
    ExtPulse p{};
    if (!selectExternal(lType, SysProperties::isCorsa(), dFlip, p)) {
      SEQ_TRACE_ERROR("%s: Undefined rf mode = %d  ", ptModule, static_cast<int>(lType));
      return kError;
    }
    // Type 8 is prepared for nine tenths of the slab, so a slab of 100 gives 90.
    const double dThickness = lType == 8 ? 0.9 * dSlab : dSlab;
    sRF_PULSE_EXT& rRF = m_RFPulseExt;
    rRF.setTypeExcitation();
    rRF.setDuration(p.lDuration);
    rRF.setSamples(p.lSamples);
    rRF.setAsymmetry(p.dAsymmetry);
    rRF.setFlipAngleArray(m_adFlipAngle, m_lNumberOfFlipAngles);
    rRF.setInitialPhase(0.0);
    rRF.setThickness(dThickness);
    rRF.setFamilyName(p.pszFamily);
#ifndef SEQ_REALTIME
    SeqUT.setRFThicknessInfo(&rRF, dThickness);
#endif
    // A failed preparation hands back the pulse's own status and leaves *ppPulse as it was.
    if (!rRF.prepExternal(pMrProt, pSeqExpo)) return rRF.getNLSStatus();
    *ppPulse = &rRF;
    return kSuccess;
  }
  if (lExcitation == 2 && (T == 1 || T == 2)) {
    sRF_PULSE_RECT& rRF = m_RFPulseRect;
    rRF.setTypeExcitation();
    rRF.setDuration(300);
    rRF.setSamples(50);
    rRF.setInitialPhase(0.0);
    rRF.setFlipAngleArray(m_adFlipAngle, m_lNumberOfFlipAngles);
    // A fixed thickness replaces dSlab here, so the protocol's slab does not influence this pulse.
    rRF.setThickness(10000.0);
    if (!rRF.prepRect(pMrProt, pSeqExpo)) return rRF.getNLSStatus();
#ifndef SEQ_REALTIME
    SeqUT.setRFThicknessInfo(&rRF, 10000.0);
#endif
    *ppPulse = &rRF;
    return kSuccess;
  }
  if (lExcitation == 2 && T == 0) {
    if (!bSilent)
      SEQ_TRACE_ERROR("%s: Non sliceselective excitation is not supported for this sequence: %d  ", ptModule, 0);
    return kError;
  }
  if (lExcitation == 1 && T == 0) {
    // The angiography pulses: by pulse type, the shortest at high bandwidth.
    ExtPulse p{0, 300, 0.8, "angio3d-40deg.angio3d-40deg"};
    // Cases 1 and 4 must replace the initial duration of 0; case 2 overwrites all four fields.
    switch (lType) {
    case 1:
      p.lDuration = pMrProt->bandWidthPerPixel(pSeqLim->getReadoutOSFactor())[0] >= 1000.0 ? 300 : 450;
      break;
    case 2: p = {512, 512, 0.5, "F3DA.ALPHA_30A2_1"}; break;
    case 4: p.lDuration = 1650; break;
    default:
      SEQ_TRACE_ERROR("%s: Undefined rf mode = %d  ", ptModule, static_cast<int>(lType));
      return kError;
    }
    sRF_PULSE_EXT& rRF = m_RFPulseExt;
    rRF.setTypeExcitation();
    rRF.setDuration(p.lDuration);
    rRF.setSamples(p.lSamples);
    rRF.setAsymmetry(p.dAsymmetry);
    // This path takes the protocol's single angle, not m_adFlipAngle.
    rRF.setFlipAngle(pMrProt->flipAngle());
    rRF.setInitialPhase(0.0);
    rRF.setThickness(dSlab);
    rRF.setFamilyName(p.pszFamily);
    if (!rRF.prepExternal(pMrProt, pSeqExpo)) return rRF.getNLSStatus();
    *ppPulse = &rRF;
    return kSuccess;
  }
  // Reached when the excitation code is neither 1 nor 2, or the sequence type lies outside 0 to 2.
  if (!bSilent) SEQ_TRACE_ERROR("%s: Unknown rf-pulse type = %d  ", ptModule, static_cast<int>(lType));
  return kError;
}
