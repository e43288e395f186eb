#include "RuDaviduz/MrImaging/seq/a_drumel/SBBKESPFCKernel.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "sbb/Saturation.h"
#include "sbb/SeqBuildBlockSpoilGrad.h"

// ------------------------------------------------------------------------------------------------
// SeqBuildBlockKESPFCKernel

SeqBuildBlockKESPFCKernel::SeqBuildBlockKESPFCKernel(SBBList* pSBBList)
    : SeqBuildBlock(pSBBList), m_Reorder(-1, -1) {
  setIdent("SBBKESPFCKernel");
  for (long i = kMaxSegments - 1; i >= 0; --i) m_SBBExcitation[i].setUseOwnEventBlock(false);
}

SeqBuildBlockKESPFCKernel::~SeqBuildBlockKESPFCKernel() = default;

void SeqBuildBlockKESPFCKernel::setFlipAngle(double) {}
bool SeqBuildBlockKESPFCKernel::prep(MrProt*, SeqLim*, SeqExpo*) { return false; }
bool SeqBuildBlockKESPFCKernel::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
double SeqBuildBlockKESPFCKernel::getEnergyPerRequest() { return isPrepared() ? m_dEnergyPerRequest_Ws : 0.0; }
void SeqBuildBlockKESPFCKernel::updateGradientPerformance(SEQ::Gradients eMode) {
  SeqBuildBlock::updateGradientPerformance(eMode);
}
bool SeqBuildBlockKESPFCKernel::initializeReorderMethod(MrProt*, SeqLim*) { return true; }
bool SeqBuildBlockKESPFCKernel::reorder(MrProt*, SeqLim*, SeqExpo*) { return true; }
void SeqBuildBlockKESPFCKernel::enableCheckMode() { m_Reorder.setCheckModeFlag(1); }
void SeqBuildBlockKESPFCKernel::disableCheckMode() { m_Reorder.setCheckModeFlag(0); }
void SeqBuildBlockKESPFCKernel::setCurrentIndices() {}
bool SeqBuildBlockKESPFCKernel::prepSSGradient(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqBuildBlockKESPFCKernel::prepROGradient(MrProt*) { return true; }
bool SeqBuildBlockKESPFCKernel::prepTAB(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqBuildBlockKESPFCKernel::prepTiming(MrProt*) { return true; }
void SeqBuildBlockKESPFCKernel::calcDurationPerRequest() {}
long SeqBuildBlockKESPFCKernel::getNoOfReorderIndices() { return m_Reorder.getNoOfReorderIndices(); }
bool SeqBuildBlockKESPFCKernel::setFTFlags(SeqExpo*) { return true; }
bool SeqBuildBlockKESPFCKernel::updateAmplitude(long) { return true; }
bool SeqBuildBlockKESPFCKernel::runTiming(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
bool SeqBuildBlockKESPFCKernel::prepSRF(MrProt*, SeqLim*, SeqExpo*) { return true; }
bool SeqBuildBlockKESPFCKernel::prepRO(MrProt*) { return true; }
bool SeqBuildBlockKESPFCKernel::prepTAB3D(MrProt*) { return true; }
bool SeqBuildBlockKESPFCKernel::prepPostRO(MrProt*) { return true; }
bool SeqBuildBlockKESPFCKernel::prepSpoil(MrProt*) { return true; }
bool SeqBuildBlockKESPFCKernel::prepPhaseStab(MrProt*) { return true; }
long SeqBuildBlockKESPFCKernel::prepPhaseStabTiming(long lTime, sREADOUT&) { return lTime; }
long SeqBuildBlockKESPFCKernel::prepEndTiming(long lTime, sREADOUT&) { return lTime; }
void SeqBuildBlockKESPFCKernel::moveUpStartTime(sGRAD_PULSE_TRAP&, sGRAD_PULSE_TRAP&, eStartType) {}
void SeqBuildBlockKESPFCKernel::moveUpEndTime(sGRAD_PULSE&, sGRAD_PULSE&, eEndType) {}
void SeqBuildBlockKESPFCKernel::setUnitTestMode() { m_UnitTestMode = m_KernelMode == 8 ? 9 : 11; }
bool SeqBuildBlockKESPFCKernel::CalculatePhaseEncode(MrProt*, sGRAD_PULSE_PE&) { return true; }
bool SeqBuildBlockKESPFCKernel::Calculate3DEncode(MrProt*, sGRAD_PULSE_3D&) { return true; }
bool SeqBuildBlockKESPFCKernel::fq_PE_run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
bool SeqBuildBlockKESPFCKernel::verifyRFSpoil(MrProt*, SeqLim*, long) { return true; }
double SeqBuildBlockKESPFCKernel::getSpoilPhaseNextRF(MrProt*) { return 0.0; }
bool SeqBuildBlockKESPFCKernel::runPhaseStab(sREADOUT&, MrProt*) { return true; }
bool SeqBuildBlockKESPFCKernel::runSats(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
void SeqBuildBlockKESPFCKernel::setFlipAngle(long, double) {}
double SeqBuildBlockKESPFCKernel::getFlipAngle(long) const { return 0.0; }
void SeqBuildBlockKESPFCKernel::initFlipAnglePhase(double) {}
void SeqBuildBlockKESPFCKernel::setAsymmetry(double d, MrProt*) { m_Asymmetry = d; }
void SeqBuildBlockKESPFCKernel::setEmpiricalFactor(MrProt*) {}
void SeqBuildBlockKESPFCKernel::setSegments(long l) { m_Segments = std::clamp(l, 1L, kMaxSegments); }
void SeqBuildBlockKESPFCKernel::setDebugMaskRegistry() {}
void SeqBuildBlockKESPFCKernel::setNoOfVenc(long l) { m_NoOfVenc = std::clamp(l, 0L, 6L); }
void SeqBuildBlockKESPFCKernel::setcurrentvenc(long l) { m_currentvenc = l; }
long SeqBuildBlockKESPFCKernel::getMaxBPGradDuration(DIRECTION e) const { return m_MaxBPGradDuration[e]; }
void SeqBuildBlockKESPFCKernel::setMaxBPGradDuration(DIRECTION e, long l) { m_MaxBPGradDuration[e] = l; }
void SeqBuildBlockKESPFCKernel::setMaxBPGradDuration(long l) { std::fill_n(m_MaxBPGradDuration, 3, l); }
void SeqBuildBlockKESPFCKernel::setPointerToSats(SeqBuildBlockMSat* pMSat, SeqBuildBlockRSat* pRSat, int iNoOfRSats,
                                                 SeqBuildBlockCSat* pCSatWater, SeqBuildBlockCSat* pCSatFat) {
  m_pMSat = pMSat;
  m_pRSat = pRSat;
  m_NoOfRSats = iNoOfRSats;
  m_pCSatWater = pCSatWater;
  m_pCSatFat = pCSatFat;
}
void SeqBuildBlockKESPFCKernel::setPointerToTSat(SeqBuildBlockTSat* pTSat) {
  m_TSatRequired = pTSat != nullptr;
  if (pTSat != nullptr) m_pTSat = pTSat;
}
void SeqBuildBlockKESPFCKernel::setPointerToSpoilGrad(SeqBuildBlockSpoilGrad* p) { m_pSpoilGrad = p; }
bool SeqBuildBlockKESPFCKernel::isSatPulseInKernel() { return false; }
void SeqBuildBlockKESPFCKernel::setPrepHardware(bool) {}
void SeqBuildBlockKESPFCKernel::setRFStart(long) {}
void SeqBuildBlockKESPFCKernel::passHadamardLoopCounter(long) {}
void SeqBuildBlockKESPFCKernel::passHadamardSlicePosObject(sSLICE_POS*) {}
void SeqBuildBlockKESPFCKernel::setDummyPulse(sGRAD_PULSE_TRAP&) {}
void SeqBuildBlockKESPFCKernel::setdEnergyPerRequest_Ws() {}
long SeqBuildBlockKESPFCKernel::getGradDefRampTime() const { return 0; }
void SeqBuildBlockKESPFCKernel::print() const {}
void SeqBuildBlockKESPFCKernel::printstarttimes() const {}
std::ostream& operator<<(std::ostream& rOut, const SeqBuildBlockKESPFCKernel&) { return rOut; }
std::istream& operator>>(std::istream& rIn, SeqBuildBlockKESPFCKernel&) { return rIn; }
bool SeqBuildBlockKESPFCKernel::isRetroForm(MrProt*) { return false; }

// ------------------------------------------------------------------------------------------------
// SeqBuildBlockKESPFQKernel

SeqBuildBlockKESPFQKernel::SeqBuildBlockKESPFQKernel(SBBList* pSBBList) : SeqBuildBlockKESPFCKernel(pSBBList) {
  setIdent("SBBKESPFQKernel");
  std::fill_n(m_adVenc, kMaxVenc, 0.0);
  std::fill_n(m_aFlowDir, kMaxVenc, SEQ::FLOW_DIR_NONE);
  std::fill_n(m_aFlowDirUI, kMaxVenc, SEQ::FLOW_DIR_FREE);
  std::fill_n(m_ashFlowGradientSign, kMaxVenc, int16_t{1});
}
SeqBuildBlockKESPFQKernel::~SeqBuildBlockKESPFQKernel() = default;
bool SeqBuildBlockKESPFQKernel::prepSSGradient(MrProt* p, SeqLim* l, SeqExpo* e) {
  return SeqBuildBlockKESPFCKernel::prepSSGradient(p, l, e);
}
bool SeqBuildBlockKESPFQKernel::prepROGradient(MrProt* p) { return SeqBuildBlockKESPFCKernel::prepROGradient(p); }
bool SeqBuildBlockKESPFQKernel::prepTAB(MrProt* p, SeqLim* l, SeqExpo* e) {
  return SeqBuildBlockKESPFCKernel::prepTAB(p, l, e);
}
bool SeqBuildBlockKESPFQKernel::runTiming(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
bool SeqBuildBlockKESPFQKernel::updateFlowQuantAmplitude(MrProt*) { return true; }
long SeqBuildBlockKESPFQKernel::clampPass(long l) { return std::clamp(l, 0L, kMaxVenc - 1); }
void SeqBuildBlockKESPFQKernel::setvenc(long i, double d) { m_adVenc[clampPass(i)] = d; }
double SeqBuildBlockKESPFQKernel::getvenc(long i) const { return m_adVenc[clampPass(i)]; }
void SeqBuildBlockKESPFQKernel::setvenc(double d) { std::fill_n(m_adVenc, kMaxVenc, d); }
void SeqBuildBlockKESPFQKernel::setFlowDir(long i, SEQ::FlowDir e) { m_aFlowDir[clampPass(i)] = e; }
SEQ::FlowDir SeqBuildBlockKESPFQKernel::getFlowDir(long i) const { return m_aFlowDir[clampPass(i)]; }
void SeqBuildBlockKESPFQKernel::setFlowDir(SEQ::FlowDir e) { std::fill_n(m_aFlowDir, kMaxVenc, e); }
void SeqBuildBlockKESPFQKernel::setFlowDirUI(long i, SEQ::FlowDirDisplay e) { m_aFlowDirUI[clampPass(i)] = e; }
SEQ::FlowDirDisplay SeqBuildBlockKESPFQKernel::getFlowDirUI(long i) const { return m_aFlowDirUI[clampPass(i)]; }
void SeqBuildBlockKESPFQKernel::setFlowDirUI(SEQ::FlowDirDisplay e) { std::fill_n(m_aFlowDirUI, kMaxVenc, e); }
void SeqBuildBlockKESPFQKernel::toggleFlowGradientSign(long i) {
  m_ashFlowGradientSign[clampPass(i)] = static_cast<int16_t>(-m_ashFlowGradientSign[clampPass(i)]);
}
void SeqBuildBlockKESPFQKernel::setFlowGradientSign(long i, short s) { m_ashFlowGradientSign[i] = s < 0 ? -1 : 1; }
void SeqBuildBlockKESPFQKernel::setFlowGradientSign(short s) {
  for (long i = 0; i < kMaxVenc; ++i) setFlowGradientSign(i, s);
}
short SeqBuildBlockKESPFQKernel::getFlowGradientSign(long i) const { return m_ashFlowGradientSign[i]; }
bool SeqBuildBlockKESPFQKernel::isPositiveFlowGradientSign(long i) const { return m_ashFlowGradientSign[i] >= 0; }
bool SeqBuildBlockKESPFQKernel::calcMaxwellCoeff(sSLICE_POS, long, SeqLim*, double) { return false; }
bool SeqBuildBlockKESPFQKernel::loadGradIntoMaxwellVector(sGRAD_PULSE_TRAP, double*, long, long) { return false; }
bool SeqBuildBlockKESPFQKernel::loadRampIntoMaxwellVector(double*, long, long, long, double, long, long) {
  return false;
}
bool SeqBuildBlockKESPFQKernel::isEncoded(long i, SEQ::FlowDir e) const {
  return i >= 0 && i < kMaxVenc && (m_adVenc[i] > 0.1 || m_adVenc[i] < -0.1) && m_aFlowDir[i] == e;
}
double SeqBuildBlockKESPFQKernel::flowLobeCap(long) const { return 0.0; }

// ------------------------------------------------------------------------------------------------
// Segmented variants

SeqBuildBlockKESPFCKernel_segm::SeqBuildBlockKESPFCKernel_segm(SBBList* pSBBList)
    : SeqBuildBlockKESPFCKernel(pSBBList), m_ReorderSharedEcho(7, 8, -1, -1) {
  setIdent("SBBKESPFCKernel_segm");
}
SeqBuildBlockKESPFCKernel_segm::~SeqBuildBlockKESPFCKernel_segm() = default;
bool SeqBuildBlockKESPFCKernel_segm::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
bool SeqBuildBlockKESPFCKernel_segm::reorder(MrProt*, SeqLim*, SeqExpo*) { return true; }
void SeqBuildBlockKESPFCKernel_segm::setCurrentIndices() {}
void SeqBuildBlockKESPFCKernel_segm::calcDurationPerRequest() { calcDurationPerRequest(PHASE_SECOND_HALF); }
long SeqBuildBlockKESPFCKernel_segm::getNoOfReorderIndices() { return 0; }
bool SeqBuildBlockKESPFCKernel_segm::setFTFlags(SeqExpo*) { return true; }
void SeqBuildBlockKESPFCKernel_segm::calcDurationPerRequest(MyPhaseType) {}
double SeqBuildBlockKESPFCKernel_segm::getEnergyPerRequest(MyPhaseType) { return 0.0; }
void SeqBuildBlockKESPFCKernel_segm::setReorder(long a, long b) { m_ReorderSharedEcho.setCounts(a, b); }
long SeqBuildBlockKESPFCKernel_segm::getCurrentHeartPhase() const { return m_Readout.Mdh().getWord16(42); }

SeqBuildBlockKESPFQKernel_segm::SeqBuildBlockKESPFQKernel_segm(SBBList* pSBBList)
    : SeqBuildBlockKESPFQKernel(pSBBList), m_ReorderSharedEcho(7, 8, -1, -1) {
  setIdent("SBBKESPFQKernel_segm");
}
SeqBuildBlockKESPFQKernel_segm::~SeqBuildBlockKESPFQKernel_segm() = default;
bool SeqBuildBlockKESPFQKernel_segm::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
bool SeqBuildBlockKESPFQKernel_segm::reorder(MrProt*, SeqLim*, SeqExpo*) { return true; }
void SeqBuildBlockKESPFQKernel_segm::setCurrentIndices() {}
void SeqBuildBlockKESPFQKernel_segm::calcDurationPerRequest() { calcDurationPerRequest(PHASE_SECOND_HALF); }
long SeqBuildBlockKESPFQKernel_segm::getNoOfReorderIndices() { return 0; }
bool SeqBuildBlockKESPFQKernel_segm::setFTFlags(SeqExpo*) { return true; }
bool SeqBuildBlockKESPFQKernel_segm::runTiming(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
void SeqBuildBlockKESPFQKernel_segm::calcDurationPerRequest(MyPhaseType) {}
double SeqBuildBlockKESPFQKernel_segm::getEnergyPerRequest(MyPhaseType) { return 0.0; }
void SeqBuildBlockKESPFQKernel_segm::setReorder(long a, long b) { m_ReorderSharedEcho.setCounts(a, b); }
long SeqBuildBlockKESPFQKernel_segm::getCurrentHeartPhase() const { return m_Readout.Mdh().getWord16(42); }
