#include "sbb/Saturation.h"

#include "common/Raster.h"
#include "config/System.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/ProtPhysics.h"
#include "rt/mrfw/Recorder.h"

#include <cmath>

namespace {

constexpr double kSpoilMoment = 15000.0; // mT/m x us on read and phase after a saturation
constexpr double kFatShift_ppm = -3.3;
constexpr long kPulseSamples = 500;

} // namespace

namespace mrfw::sbb {

double GaussPulse::shapeSample(long i) const {
  if (m_lSamples <= 0) return 0.0;
  const double x = (double(i) + 0.5) / double(m_lSamples) - 0.5; // -0.5 .. 0.5
  const double sigma = 0.2;                                      // edges at 2.5 sigma
  return std::exp(-x * x / (2.0 * sigma * sigma));
}

PreparationBlock::PreparationBlock(SBBList* pSBBList) : SeqBuildBlock(pSBBList) {}
PreparationBlock::~PreparationBlock() = default;

double PreparationBlock::gradMax() const { return getMaxMagnitude(m_eGradientMode, 0); }
double PreparationBlock::gradMinRise() const { return getMinRiseTime(m_eGradientMode, 0); }

void PreparationBlock::clearEvents() {
  m_iEvents = 0;
  m_iRF = 0;
  m_dEnergy_Ws = 0.0;
}

bool PreparationBlock::addEvent(long lTime_us, int iSlot, RTEvent* pEvent) {
  if (m_iEvents >= kMaxEvents) return setNLSStatus(mrfw::rt::kNoBlock);
  m_aEvents[m_iEvents++] = {lTime_us, iSlot, pEvent};
  return true;
}

bool PreparationBlock::addRF(long lTime_us, sRF_PULSE* pRF) {
  if (m_iRF >= 12) return setNLSStatus(mrfw::rt::kNoBlock);
  m_apRF[m_iRF] = pRF;
  m_adRFPhase[m_iRF] = pRF->getInitialPhase();
  ++m_iRF;
  return addEvent(lTime_us, 1, pRF);
}

bool PreparationBlock::prepPulse(sRF_PULSE& rRF, MrProt* pMrProt, SeqExpo* pSeqExpo, const char* pszIdent,
                                 long lDuration_us, double dFlip_deg, double dThickness_mm) {
  rRF.setIdent(pszIdent);
  rRF.setTypeSaturation();
  rRF.setDuration(lDuration_us);
  rRF.setSamples(kPulseSamples);
  rRF.setFlipAngle(dFlip_deg);
  rRF.setThickness(dThickness_mm);
  rRF.setInitialPhase(0.0);
  if (!rRF.prep(pMrProt, pSeqExpo)) return setNLSStatus(rRF.getNLSStatus());
  m_dEnergy_Ws += rRF.getPulseEnergyWs();
  return true;
}

long PreparationBlock::addSpoiler(long lStart_us, double dMoment, sGRAD_PULSE_TRAP& rRead, sGRAD_PULSE_TRAP& rPhase) {
  for (sGRAD_PULSE_TRAP* g : {&rRead, &rPhase}) {
    g->setMaxMagnitude(gradMax());
    g->setMinRiseTime(gradMinRise());
    if (!g->prepSymmetricTOTShortestTime(dMoment)) {
      setNLSStatus(g->getNLSStatus());
      return -1;
    }
  }
  if (!addEvent(lStart_us, 3, &rRead) || !addEvent(lStart_us, 2, &rPhase)) return -1;
  return lStart_us + std::max(rRead.getTotalTime(), rPhase.getTotalTime());
}

bool PreparationBlock::prepSlabFrequency(const sSLICE_POS& rSlab, sRF_PULSE& rRF, long lStart_us) {
  m_FPSet.prepSet(rSlab, rRF);
  m_FPNeg.prepNeg(rSlab, rRF);
  return addEvent(lStart_us, 0, &m_FPSet) && addEvent(lStart_us + rRF.getDuration(), 0, &m_FPNeg);
}

void PreparationBlock::finishPrep(long lDuration_us) {
  setDurationPerRequest(lDuration_us);
  setEnergyPerRequest(m_dEnergy_Ws);
  setPrepared();
}

bool PreparationBlock::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  resetPrepared();
  clearEvents();
  setNLSStatus(mrfw::kInternalSuccess);
  if (pMrProt == nullptr) return setNLSStatus(mrfw::kSeqError);
  m_bOn = isOn(pMrProt);
  if (!m_bOn) {
    finishPrep(0);
    return true;
  }
  if (!prepEvents(pMrProt, pSeqLim, pSeqExpo)) {
    clearEvents();
    return false;
  }
  return true;
}

bool PreparationBlock::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS* pSLC) {
  if (!isPrepared()) return setNLSStatus(mrfw::rt::kRFInvalid);
  if (!m_bOn || m_iEvents == 0 || getbSkipOnRun()) return true;
  for (int i = 0; i < m_iRF; ++i) m_apRF[i]->setInitialPhase(m_adRFPhase[i] + m_dPhaseInc);
  const double setPhase = m_FPSet.getdPhase();
  m_FPSet.setPhase(setPhase + m_dPhaseInc);
  m_FPNeg.setPhase(-(setPhase + m_dPhaseInc));
  const sSLICE_POS* pOrient = orientation(pSLC);
  sROT_MATRIX* pRot = pOrient != nullptr ? const_cast<sSLICE_POS*>(pOrient)->getROT_MATRIX() : nullptr;
  NLS_STATUS status = fRTEBInit(pRot, m_bAdjUpdate ? 1 : 0);
  for (int i = 0; i < m_iEvents && mrfw::isSuccess(status); ++i) {
    const Scheduled& e = m_aEvents[i];
    sFREQ_PHASE* fp = e.slot == 0 ? static_cast<sFREQ_PHASE*>(e.event) : nullptr;
    sRF_PULSE* rf = e.slot == 1 ? static_cast<sRF_PULSE*>(e.event) : nullptr;
    sGRAD_PULSE* gp = e.slot == 2 ? static_cast<sGRAD_PULSE*>(e.event) : nullptr;
    sGRAD_PULSE* gr = e.slot == 3 ? static_cast<sGRAD_PULSE*>(e.event) : nullptr;
    sGRAD_PULSE* gs = e.slot == 4 ? static_cast<sGRAD_PULSE*>(e.event) : nullptr;
    status = fRTEI(e.time_us, fp, rf, nullptr, gp, gr, gs, nullptr);
  }
  if (mrfw::isSuccess(status))
    status = fRTEI(getDurationPerRequest(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (mrfw::isSuccess(status)) status = fRTEBFinish();
  m_FPSet.setPhase(setPhase);
  m_FPNeg.setPhase(-setPhase);
  for (int i = 0; i < m_iRF; ++i) m_apRF[i]->setInitialPhase(m_adRFPhase[i]);
  if (mrfw::isFailure(status)) {
    if (mrfw::rt::recorder().isOpen()) mrfw_fRTEBAbort();
    return setNLSStatus(status);
  }
  return true;
}

// A slab pulse: slice-selection trapezoid with the pulse on its flat top, frequency set/reset
// around the pulse. Returns the end of the ramp-down, or -1.
static long prepSlab(sRF_PULSE& rRF, sGRAD_PULSE_TRAP& rG, double dMax, double dMinRise, NLS_STATUS& rStatus) {
  const double a = rRF.getGSAmplitude();
  rG.setMaxMagnitude(dMax);
  rG.setMinRiseTime(dMinRise);
  const long u = mrfw::R10(std::fabs(a) * dMinRise);
  if (!rG.prepAmplitude(u, u + rRF.getDuration(), u, a)) {
    rStatus = rG.getNLSStatus();
    return -1;
  }
  return 2 * u + rRF.getDuration();
}

} // namespace mrfw::sbb

using mrfw::sbb::PreparationBlock;

// ---------------------------------------------------------------------------------------------
// Regional saturation

SeqBuildBlockRSat::SeqBuildBlockRSat(SBBList* pSBBList) : PreparationBlock(pSBBList) { setIdent("RSat"); }
SeqBuildBlockRSat::~SeqBuildBlockRSat() = default;

bool SeqBuildBlockRSat::isOn(const MrProt* pMrProt) const {
  return m_lRegion >= 0 && m_lRegion < pMrProt->satList().size();
}

bool SeqBuildBlockRSat::prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  const MrSatRegion& region = pMrProt->satList()[m_lRegion];
  m_lSATNumber = m_lRegion + 1;
  m_bQuick = region.quick();
  Slice slab;
  slab.position(region.position());
  slab.normal(region.normal());
  slab.thickness(region.thickness());
  if (!m_Slab.prep(pMrProt, pSeqLim, slab, 0)) return setNLSStatus(m_Slab.getNLSStatus());
  m_RF.setBandwidthTimeProduct(2.7);
  if (!prepPulse(m_RF, pMrProt, pSeqExpo, "RSatRF", kRFDuration_us, 90.0, region.thickness())) return false;
  NLS_STATUS status = mrfw::kInternalSuccess;
  long end = mrfw::sbb::prepSlab(m_RF, m_GSlab, gradMax(), gradMinRise(), status);
  if (end < 0) return setNLSStatus(status);
  const long u = m_GSlab.getRampUpTime();
  if (!addEvent(0, 4, &m_GSlab) || !addRF(u, &m_RF) || !prepSlabFrequency(m_Slab, m_RF, u)) return false;
  if (m_bGradSpoiling) {
    end = addSpoiler(end, kSpoilMoment, m_GSpoilRead, m_GSpoilPhase);
    if (end < 0) return false;
  }
  finishPrep(end);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Chemical saturation

SeqBuildBlockCSat::SeqBuildBlockCSat(SBBList* pSBBList) : PreparationBlock(pSBBList) {
  setIdent("CSat");
  m_dFlipAngle_deg = 110.0;
}
SeqBuildBlockCSat::~SeqBuildBlockCSat() = default;

bool SeqBuildBlockCSat::isOn(const MrProt* pMrProt) const {
  const long v = m_lMode == 0 ? long(pMrProt->preparationPulses().fatSuppression())
                              : long(pMrProt->preparationPulses().waterSuppression());
  return v == 1 || v == 8;
}

bool SeqBuildBlockCSat::prepEvents(MrProt* pMrProt, SeqLim*, SeqExpo* pSeqExpo) {
  if (!prepPulse(m_RF, pMrProt, pSeqExpo, m_lMode == 0 ? "CSatFatRF" : "CSatWaterRF", kRFDuration_us,
                 m_dFlipAngle_deg, 0.0))
    return false;
  const double offset = m_lMode == 0 ? kFatShift_ppm * 1e-6 * mrfw::cfg::system().b0_T * m_RF.getLarmorConst() : 0.0;
  m_FPSet.setFrequency(offset);
  m_FPSet.setPhase(0.0);
  m_FPNeg.setFrequency(0.0);
  m_FPNeg.setPhase(0.0);
  if (!addEvent(0, 0, &m_FPSet) || !addRF(0, &m_RF) || !addEvent(kRFDuration_us, 0, &m_FPNeg)) return false;
  m_dTimeToRFCenter_us = m_RF.getCenterTime();
  const long end = addSpoiler(kRFDuration_us, kSpoilMoment + m_dSpoilFront + m_dSpoilBack, m_GSpoilRead, m_GSpoilPhase);
  if (end < 0) return false;
  finishPrep(end);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Magnetization transfer

SeqBuildBlockMSat::SeqBuildBlockMSat(SBBList* pSBBList) : PreparationBlock(pSBBList) {
  setIdent("MSat");
  m_dFlipAngle_deg = 500.0;
}
SeqBuildBlockMSat::~SeqBuildBlockMSat() = default;

bool SeqBuildBlockMSat::isOn(const MrProt* pMrProt) const { return pMrProt->preparationPulses().MTC(); }

bool SeqBuildBlockMSat::prepEvents(MrProt* pMrProt, SeqLim*, SeqExpo* pSeqExpo) {
  if (!prepPulse(m_RF, pMrProt, pSeqExpo, "MSatRF", kRFDuration_us, m_dFlipAngle_deg, 0.0)) return false;
  m_FPSet.setFrequency(m_dOffset_Hz);
  m_FPSet.setPhase(0.0);
  m_FPNeg.setFrequency(0.0);
  m_FPNeg.setPhase(0.0);
  if (!addEvent(0, 0, &m_FPSet) || !addRF(0, &m_RF) || !addEvent(kRFDuration_us, 0, &m_FPNeg)) return false;
  finishPrep(kRFDuration_us);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Travelling saturation

SeqBuildBlockTSat::SeqBuildBlockTSat(SBBList* pSBBList) : PreparationBlock(pSBBList) { setIdent("TSat"); }
SeqBuildBlockTSat::~SeqBuildBlockTSat() = default;

bool SeqBuildBlockTSat::isOn(const MrProt* pMrProt) const { return pMrProt->tSat().on(); }

bool SeqBuildBlockTSat::prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  m_dThickness_mm = pMrProt->tSat().thickness();
  m_dGap_mm = pMrProt->tSat().gap();
  m_pMrProt = pMrProt;
  m_pSeqLim = pSeqLim;
  m_RF.setBandwidthTimeProduct(2.7);
  if (!prepPulse(m_RF, pMrProt, pSeqExpo, "TSatRF", kRFDuration_us, 90.0, m_dThickness_mm)) return false;
  NLS_STATUS status = mrfw::kInternalSuccess;
  const long end = mrfw::sbb::prepSlab(m_RF, m_GSlab, gradMax(), gradMinRise(), status);
  if (end < 0) return setNLSStatus(status);
  const long u = m_GSlab.getRampUpTime();
  if (!addEvent(0, 4, &m_GSlab) || !addRF(u, &m_RF) || !addEvent(u, 0, &m_FPSet) ||
      !addEvent(u + kRFDuration_us, 0, &m_FPNeg))
    return false;
  finishPrep(end);
  return true;
}

bool SeqBuildBlockTSat::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  if (isPrepared() && m_bOn && pSLC != nullptr) {
    // The slab lies beyond the slice's edge, in the direction of its normal.
    const double shift = pSLC->getThickness() / 2.0 + m_dGap_mm + m_dThickness_mm / 2.0;
    const VectorPat& p = pSLC->getSlicePosition();
    const VectorPat& n = pSLC->getSliceNormal();
    Slice slab;
    slab.position(p.dSag + shift * n.dSag, p.dCor + shift * n.dCor, p.dTra + shift * n.dTra);
    slab.normal(n);
    slab.thickness(m_dThickness_mm);
    slab.inPlaneRotation(pSLC->getInPlaneRotation());
    if (!m_Slab.prep(pMrProt != nullptr ? pMrProt : m_pMrProt, pSeqLim != nullptr ? pSeqLim : m_pSeqLim, slab,
                     pSLC->getSliceIndex()))
      return setNLSStatus(m_Slab.getNLSStatus());
    m_FPSet.prepSet(m_Slab, m_RF);
    m_FPNeg.prepNeg(m_Slab, m_RF);
  }
  return PreparationBlock::run(pMrProt, pSeqLim, pSeqExpo, pSLC);
}

// ---------------------------------------------------------------------------------------------
// Tagging

namespace mrfw::sbb {

TagBlock::TagBlock(SBBList* pSBBList, bool bGrid) : PreparationBlock(pSBBList), m_bGrid(bGrid) {}
TagBlock::~TagBlock() = default;

bool TagBlock::prepEvents(MrProt* pMrProt, SeqLim*, SeqExpo* pSeqExpo) {
  const double d = distance(pMrProt);
  const double g = mrfw::rt::larmorConst(*pMrProt);
  if (!(d > 0.0) || g == 0.0) return setNLSStatus(mrfw::rt::kInvalidNumber);
  const double moment = 1e12 / (std::fabs(g) * d); // one cycle per tag distance
  const int trains = m_bGrid ? 2 : 1;
  long t = 0;
  for (int k = 0; k < trains; ++k) {
    for (int i = 0; i < kPulses; ++i) {
      sRF_PULSE_RECT& rf = m_aRF[k * kPulses + i];
      if (!prepPulse(rf, pMrProt, pSeqExpo, "TagRF", kRFDuration_us, 90.0 / kPulses, 0.0) || !addRF(t, &rf))
        return false;
      t += kRFDuration_us;
      if (i == kPulses - 1) break;
      sGRAD_PULSE_TRAP& lobe = m_aLobe[k * (kPulses - 1) + i];
      lobe.setMaxMagnitude(gradMax());
      lobe.setMinRiseTime(gradMinRise());
      if (!lobe.prepSymmetricTOTShortestTime(moment)) return setNLSStatus(lobe.getNLSStatus());
      if (!addEvent(t, k == 0 ? 3 : 2, &lobe)) return false;
      t += lobe.getTotalTime();
    }
  }
  finishPrep(t);
  return true;
}

} // namespace mrfw::sbb

SeqBuildBlockLineTag::SeqBuildBlockLineTag(SBBList* pSBBList) : TagBlock(pSBBList, false) { setIdent("LineTag"); }
bool SeqBuildBlockLineTag::isOn(const MrProt* pMrProt) const { return pMrProt->lineTag().on(); }
double SeqBuildBlockLineTag::distance(const MrProt* pMrProt) const { return pMrProt->lineTag().distance(); }

SeqBuildBlockGridTag::SeqBuildBlockGridTag(SBBList* pSBBList) : TagBlock(pSBBList, true) { setIdent("GridTag"); }
bool SeqBuildBlockGridTag::isOn(const MrProt* pMrProt) const { return pMrProt->gridTag().on(); }
double SeqBuildBlockGridTag::distance(const MrProt* pMrProt) const { return pMrProt->gridTag().distance(); }
