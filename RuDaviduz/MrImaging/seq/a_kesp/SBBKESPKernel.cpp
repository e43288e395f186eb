/*
 * Lays out, prepares and plays one repetition of a gradient-echo sequence: excitation train,
 * encoding and prephasing gradients, one readout per contrast, then rewinders or spoilers. Two
 * kernel classes do this with shared helpers: SBBKESPKernel leaves the readouts to readout blocks,
 * SeqBuildBlockKESPKernel builds them from its own gradients and ADCs. In both, calculateTiming
 * turns protocol and limits into durations and amplitudes held in members, prep checks the
 * resulting pulses, and run enters them into one event block. The order is fixed, since each step
 * reads what earlier ones stored. Times are in microseconds, mostly rounded to a 10 us raster.
 */
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBKESPKernel.h"

#include <cmath>
#include <limits>
#include <new>

#include "RuDaviduz/MrImaging/seq/common/GridFit.h"
#include "common/Context.h"
#include "config/GPAProxy.h"
#include "config/SysProperties.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"
#include "sequtil/GSL.h"
#include "sequtil/SU.h"
#include "trace/SeqTrace.h"

namespace {

// General failure code. It also stands in at several places where a sub-block refuses but has left
// a success code behind, so that a false result comes with a failing status.
constexpr NLS_STATUS kSeqError = 0xEE14000Du;
// Kept apart from kSeqError so that a caller can tell an echo time that is too short for the
// gradients from any other failure.
constexpr NLS_STATUS kNegativeTEFill = 0xEE14000Bu;

constexpr const char* kCalcTiming = "SBBKESPKernel::calculateTiming";
constexpr const char* kCheckSetting = "SBBKESPKernel::calculateCheckSetting";
constexpr const char* kSelectWE = "SBBKESPKernel::calculateSelectWEPulse";
constexpr const char* kPrepWE = "SBBKESPKernel::calculatePrepWEPulse";
constexpr const char* kCalc3D = "SBBKESPKernel::calculate3DGradientTables";
constexpr const char* kCalcPE = "SBBKESPKernel::calculatePEGradientTables";
constexpr const char* kCalcROP = "SBBKESPKernel::calculateROP";
constexpr const char* kCalcROD = "SBBKESPKernel::calculateROD";
constexpr const char* kPrephase = "SBBKESPKernel::calculatePrephaseTime";
constexpr const char* kRephase = "SBBKESPKernel::calculateRephaseTime";
constexpr const char* kOverTime = "SBBKESPKernel::calculateOverTime";
constexpr const char* kPrep = "SBBKESPKernel::prep";
constexpr const char* kPrep3D = "SBBKESPKernel::prepAndCheck3D";
constexpr const char* kPrepROP = "SBBKESPKernel::prepAndCheckROP";
constexpr const char* kRun = "SBBKESPKernel::run";
constexpr const char* kRunTiming = "SBBKESPKernel::runTiming";
constexpr const char* kRunAdd = "SBBKESPKernel::runAdditionalTiming";
constexpr const char* kUpdGradPerf = "SBBKESPKernel::updateGradPerf";
constexpr const char* kSetRF = "SBBKESPKernel::setRFPulseForExcitation";
constexpr const char* kPrint = "SBBKESPKernel::printImports";
constexpr const char* kPrintRes = "SBBKESPKernel::printResults";

// 10 x ceil(0.1 x x): a real time rounded up to the gradient raster.
long CU(double x) { return 10 * static_cast<long>(std::ceil(0.1 * x)); }

// All bits of ulBits have to be set in the debug mask, not just one: 0x80001 needs both 0x80000
// and 0x1, so a mask of 0x80000 alone prints nothing. Output is off during the binary search,
// which prepares the kernel again and again with trial values.
bool debugOn(SeqLim* pSeqLim, uint32_t ulBits) {
  return !pSeqLim->isContextPrepForBinarySearch() &&
         (pSeqLim->getSeqDebugMode().getMask() & ulBits) == ulBits;
}

bool phaseStab(MrProt* pMrProt) { return pMrProt->phaseStabilize(); }

// The phase-stabilisation block's readout gradient under the protocol's gradient mode, as the
// block's own prep takes it (with the GSWD pair derived for the protocol, as the kernel's): so
// that neither an earlier preparation nor the gradient's construction enters the set-up. Returns
// the full-amplitude ramp (maximum magnitude x minimum rise time) of that gradient or of the read
// dephaser, whichever is longer: the hand-over ramp between the two with a spoiler readout.
double phaseStabForProtocol(SeqBuildBlockPhaseStabScan& rBlock, const sGRAD_PULSE& rROD,
                            MrProt* pMrProt, SeqLim* pSeqLim) {
  // Comes before the getters below, so that a GSWD gradient mode reads the pair derived for this
  // protocol and not one left from an earlier preparation.
  rBlock.setGSWDGradientPerformance(pMrProt, pSeqLim);
  const auto eMode = static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode());
  sGRAD_PULSE_RO& rPS = rBlock.getROGradient();
  rPS.setMaxMagnitude(rBlock.getMaxMagnitude(eMode, 0));
  rPS.setMinRiseTime(rBlock.getMinRiseTime(eMode, 0));
  // Magnitude in mT/m times rise time in us per mT/m gives the ramp in us: 20 mT/m at 10 us per
  // mT/m takes 200 us.
  const double dPS = rPS.getMaxMagnitude() * rPS.getMinRiseTime();
  const double dROD = rROD.getMaxMagnitude() * rROD.getMinRiseTime();
  return dPS > dROD ? dPS : dROD;
}

// Why a pulse cannot serve as an excitation pulse, in the texts aszText gives for "NULL", "not an
// excitation pulse" and "not prepared"; nullptr where it can.
const char* excitationPulseFault(sRF_PULSE* pSRF, const char* const (&aszText)[3]) {
  // The order matters: the pointer is tested before it is used, and a pulse of the wrong type is
  // reported as such even when it is also unprepared.
  if (pSRF == nullptr) return aszText[0];
  if (!pSRF->isTypeExcitation()) return aszText[1];
  if (!pSRF->isPrepared()) return aszText[2];
  return nullptr;
}

// The texts returned are string literals, so the pointer stays valid after the call and can be
// passed on to the status report.
const char* singleExcitationFault(sRF_PULSE* pSRF) {
  static constexpr const char* aszText[3] = {"pSRF == NULL", "pSRF->isTypeExcitation() == false",
                                             "pSRF->isPrepared()==false"};
  return excitationPulseFault(pSRF, aszText);
}

// The excitation pulse is judged first. If both pulses are unusable, the text therefore names the
// excitation pulse.
const char* excitationPairFault(sRF_PULSE* pSRF_Exc, sRF_PULSE* pSRF_Pre) {
  static constexpr const char* aszExc[3] = {"pSRF_Exc == NULL",
                                            "pSRF_Exc->isTypeExcitation() == false",
                                            "pSRF_Exc->isPrepared()==false"};
  static constexpr const char* aszPre[3] = {"pSRF_Pre == NULL",
                                            "pSRF_Pre->isTypeExcitation() == false",
                                            "pSRF_Pre->isPrepared()==false"};
  if (const char* pszError = excitationPulseFault(pSRF_Exc, aszExc)) return pszError;
  return excitationPulseFault(pSRF_Pre, aszPre);
}

// Sets the two sub-pulses of a binomial pair up alike and registers them with the block; false
// where the block refuses either.
bool registerBinomialPair(SeqBuildBlockBinomialPulses& rBlock, sRF_PULSE_SINC& rFirst,
                          sRF_PULSE_SINC& rSecond, long lDuration, double dBWT, long lSamples,
                          double dThickness) {
  // The first pulse takes the arguments and the second one is filled from the first pulse's
  // getters. Whatever value the first pulse holds after its setters, the second holds too, which a
  // binomial pair relies on.
  rFirst.setTypeExcitation();
  rFirst.setDuration(lDuration);
  rFirst.setBandwidthTimeProduct(dBWT);
  rFirst.setSamples(lSamples);
  rFirst.setInitialPhase(0.0);
  rFirst.setThickness(dThickness);
  rSecond.setTypeExcitation();
  rSecond.setDuration(rFirst.getDuration());
  rSecond.setBandwidthTimeProduct(rFirst.getBandwidthTimeProduct());
  rSecond.setSamples(rFirst.getSamples());
  rSecond.setInitialPhase(rFirst.getInitialPhase());
  rSecond.setThickness(rFirst.getThickness());
  // The order of registration gives the sub-pulse index, 0 then 1. The second pulse is not offered
  // to the block once the first has been refused.
  return rBlock.registerBinomialRFPulse(0, &rFirst) && rBlock.registerBinomialRFPulse(1, &rSecond);
}

// Prepares a trapezoid at its own timing and amplitude and checks it: the step that failed (pszPrep
// or pszCheck), nullptr where both passed.
const char* prepAndCheckTrapezoid(sGRAD_PULSE_TRAP& g, const char* pszPrep, const char* pszCheck) {
  // A pulse's duration covers ramp up and flat top, and the ramp down follows it. A trapezoid of
  // 200 us ramps and 700 us duration thus has a flat top of 500 us and a total time of 900 us. All
  // timing sums of both kernels depend on this convention.
  if (!g.prepAmplitude(g.getRampUpTime(), g.getDuration(), g.getRampDownTime(), g.getAmplitude()))
    return pszPrep;
  if (!g.check()) return pszCheck;
  return nullptr;
}

// The gradient whose ramp down ends the kernel: the partition rewinder where it outlasts both the
// line rewinder and the readout's own end (lROD), else the line rewinder where it outlasts the
// readout dephaser, else the readout dephaser.
const sGRAD_PULSE* lastEndingGradient(const sGRAD_PULSE& rROD, const sGRAD_PULSE& r3DR,
                                      const sGRAD_PULSE& rPER, long lROD) {
  // Durations are compared, that is the moments at which the ramps down begin. With 800 us for the
  // partition rewinder, 600 us for the line rewinder and lROD at 700 us, the partition rewinder
  // ends the kernel; with lROD at 900 us the readout dephaser does.
  if (r3DR.getDuration() > rPER.getDuration()) return r3DR.getDuration() > lROD ? &r3DR : &rROD;
  return rPER.getDuration() > rROD.getDuration() ? &rPER : &rROD;
}

// The calculation limits' pixel-size and thickness factors for the protocol; the partition factor
// only in 3D (it keeps its value otherwise).
void readLimitFactors(const KernelCalculationLimits& rLimits, MrProt* pMrProt, double& dRO,
                      double& dUpperRO, double& dPE, double& d3D, double& dThickness) {
  dRO = rLimits.getFactorForPixelSizeRO(pMrProt);
  dUpperRO = rLimits.getFactorForUpperPixelSizeRO(pMrProt);
  dPE = rLimits.getFactorForPixelSizePE(pMrProt);
  if (pMrProt->kSpace().dimension() == SEQ::DIM_3) d3D = rLimits.getFactorForPixelSize3D(pMrProt);
  dThickness = rLimits.getFactorForSliceThickness(pMrProt);
}

// The medium 1-1 binomial train: for a slice-selective excitation its own pair of 2 ms sinc
// sub-pulses over 0.8 of the first slice, else the block's built-in pulses. False where the block
// refuses the pair.
bool setUpMediumBinomial(SeqBuildBlockBinomialPulses& rBlock, sRF_PULSE_SINC& rFirst,
                         sRF_PULSE_SINC& rSecond, MrProt* pMrProt) {
  // For a 5 mm first slice the sub-pulses are set to 4 mm. The pulses are shaped anew at each
  // call, since the slice thickness can change between two timing calculations.
  if (pMrProt->txSpec().excitation() == SEQ::EXCITATION_SLICE_SELECTIVE)
    return registerBinomialPair(rBlock, rFirst, rSecond, 2000, 10.16, 500,
                                0.8 * pMrProt->sliceSeries().aAt(0).thickness());
  // Goes back to the built-in pulses. Without this a pair registered for an earlier
  // slice-selective protocol would stay in use, and clearing the prepared state makes the block
  // work out its pulses again.
  rBlock.setUseRegisteredPulses(false);
  rBlock.resetPrepared();
  return true;
}

// The 1-1 binomial 90 degree train: its own pair of 600 us sinc sub-pulses over the first slice.
bool setUp90Binomial(SeqBuildBlockBinomialPulses& rBlock, sRF_PULSE_SINC& rFirst,
                     sRF_PULSE_SINC& rSecond, MrProt* pMrProt) {
  // Both kernels pass the same two pulse objects here as for the medium train. The pair therefore
  // belongs to whichever of the two trains was set up last, and each selection has to shape it
  // again.
  return registerBinomialPair(rBlock, rFirst, rSecond, 600, 6.0, 300,
                              pMrProt->sliceSeries().aAt(0).thickness());
}

// A readout's header: online, with the line and partition it measures.
void stampCounters(MdhProxy& rMdh, long lLine, long lPartition) {
  // The counters are 16 bits wide in the header, so line and partition have to lie between 0 and
  // 65535.
  rMdh.addToEvalInfoMask(MDH_ONLINE);
  rMdh.setLineCounter(static_cast<uint16_t>(lLine));
  rMdh.setPartitionCounter(static_cast<uint16_t>(lPartition));
}

// A readout's header: the k-space centre line and partition; with phase stabilisation the TE of
// its contrast as time after the RF centre.
void stampCentres(MdhProxy& rMdh, long lCentreLine, long lCentrePartition, bool bPS, long lTE) {
  rMdh.setKSpaceCentreLineNo(static_cast<uint16_t>(lCentreLine));
  rMdh.setKSpaceCentrePartitionNo(static_cast<uint16_t>(lCentrePartition));
  if (bPS) rMdh.setTimeAfterRFCentre(static_cast<uint32_t>(lTE));
}

// A rewinder table whose total time lTotal ends before lEnd is held flat longer so that it ends
// there; one without a ramp down (switched off) stays as it is.
void stretchToEnd(sGRAD_PULSE& g, long lTotal, long lEnd) {
  // lTotal may hold more than the pulse itself, for example the excitation's ramp in front of it,
  // so only the difference is added. With lTotal at 700 us, lEnd at 900 us and a duration of 600
  // us, the duration becomes 800 us. The ramps keep their length, and the amplitude is worked out
  // later for the new duration.
  if (lTotal < lEnd && g.getRampDownTime() != 0) g.setDuration(g.getDuration() + (lEnd - lTotal));
}

// Shapes the water-excitation train after the excitation pulse it stands for; the train's last
// ramp down and its event block belong to the kernel. A binomial train (water excitation in the
// protocol) puts its centre on the raster: its sub-pulses lie the fat-water time apart, which may
// end half a raster step off, and the TE from the centre must stay on the raster.
void shapeWETrain(SeqBuildBlockExcitation& WE, bool bUseOffset, double dOffset, double dBWT,
                  const sRF_PULSE& rExc, const MrProt* pMrProt) {
  const long lFatSup = static_cast<long>(pMrProt->preparationPulses().fatSuppression());
  WE.setRFCenterOnGradientRaster(lFatSup == SEQ::WATER_EXCITATION || lFatSup == SEQ::WATER_EXCITATION_FAST);
  WE.setWEOffsetFrequency(bUseOffset, dOffset);
  WE.setBandwidthTimeProduct(dBWT);
  // The duration is taken from the excitation pulse, so that pulse has to be set and prepared
  // before the train can be shaped.
  WE.setRFDuration(rExc.getDuration());
  // The final ramp down of the slice gradient then counts as prephasing time:
  // calculatePrephaseTime adds getRampTimeOutsideSBB to the slice axis, and the refocusing
  // gradients start only after that ramp.
  WE.setLastRampDownOutsideSBB(true);
  // The events of the train have to go into the block that runTiming opens and closes. A block of
  // its own would split the repetition.
  WE.setUseOwnEventBlock(false);
  WE.setThickness(rExc.getThickness());
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Construction

SBBKESPKernel::SBBKESPKernel(SBBList* pSBBList)
    : SeqBuildBlock(pSBBList),
      m_sP_3D("Slice refocusing gradient"),
      m_sP_3D_FC("Slice refocusing gradient with flow compensation"),
      m_TB_3D(nullptr),
      m_sTB_3DR("3D phase encoding rewinder"),
      m_sP_ROP("Read out prephasing gradient"),
      m_sP_ROP_FC(),
      m_sP_ROD("Read out dephasing gradient"),
      m_TB_PE(nullptr),
      m_sTB_PER("Phase encoding rewinder"),
      m_RF_WE121_180(nullptr, false, 180.0, 3, "Excit"),
      m_RF_WE121_90(nullptr, false, 90.0, 3, "Excit"),
      m_RF_WE11_45(nullptr, false, 45.0, 2, "Excit"),
      m_RF_WE11_medium(nullptr, false, 75.0, 2, "Excit"),
      m_RF_WE11_90(nullptr, false, 90.0, 2, "Excit"),
      m_RF_WE11_180(nullptr, false, 180.0, 2, "Excit"),
      m_PhaseStabScan(nullptr),
      m_sP_GFTss("KESP-GFTss") {
  setIdent("SBBKernel");
  for (sGRAD_PULSE* pGrad : {static_cast<sGRAD_PULSE*>(&m_sP_3D), static_cast<sGRAD_PULSE*>(&m_sP_3D_FC),
                             static_cast<sGRAD_PULSE*>(&m_sP_GFTss)})
    pGrad->setAxis(SEQ::AXIS_SLICE);
  // The prephasing, flow compensation and dephasing pulses share the readout axis. They must
  // therefore follow each other in time, and calculatePrephaseTime and runTiming add up their
  // lengths.
  for (sGRAD_PULSE* pGrad : {&m_sP_ROP, &m_sP_ROP_FC, &m_sP_ROD}) pGrad->setAxis(SEQ::AXIS_READOUT);

  // Each readout block without a building-block list.
  m_aRO = new (std::nothrow) SeqBuildBlockReadOut[kMaxContrasts];
  // The nothrow form gives a null pointer where memory runs out. The constructor still completes,
  // and the failure is reported later, by calculateCheckSetting and by run.
  m_alTEMin = new (std::nothrow) int32_t[kMaxContrasts];
  m_alTEFill = new (std::nothrow) int32_t[kMaxContrasts];
  m_abNegativeTE = new (std::nothrow) bool[kMaxContrasts];
  m_adROAsymmetryBefore = new (std::nothrow) double[kMaxContrasts];
  m_adROAsymmetryAfter = new (std::nothrow) double[kMaxContrasts];
  // One flag covers all arrays, so code that uses them tests only m_bMemoryOK and not each
  // pointer.
  m_bMemoryOK = m_aRO && m_alTEMin && m_alTEFill && m_abNegativeTE && m_adROAsymmetryBefore &&
                m_adROAsymmetryAfter;
  if (m_bMemoryOK) {
    for (long k = 0; k < kMaxContrasts; ++k) {
      m_alTEMin[k] = 0;
      m_alTEFill[k] = 0;
      // A contrast counts as having a negative TE fill until calculateTiming has compared its
      // minimum TE with the protocol.
      m_abNegativeTE[k] = true;
      // Half before and half after the echo is the symmetric window, the only setting
      // calculateCheckSetting accepts for the symmetric rewinder on the first contrast.
      m_adROAsymmetryBefore[k] = 0.5;
      m_adROAsymmetryAfter[k] = 0.5;
    }
  }
}

// The kernel owns these arrays. Because delete[] accepts a null pointer, a kernel whose
// construction got only part of its memory is released in the same way.
SBBKESPKernel::~SBBKESPKernel() {
  delete[] m_aRO;
  delete[] m_alTEMin;
  delete[] m_alTEFill;
  delete[] m_abNegativeTE;
  delete[] m_adROAsymmetryBefore;
  delete[] m_adROAsymmetryAfter;
}

// ------------------------------------------------------------------------------------------------
// Configuration and accessors

void SBBKESPKernel::resetKernelTimingCalculated() {
  // Withdraws both the finished preparation and the finished timing. After a change of the
  // excitation pulse, calculateTiming and then prep have to run again before the kernel can be
  // played.
  m_iPrepared = 0;
  m_iPrepared2 = 0;
  m_iState3 = 0;
}

bool SBBKESPKernel::setadReadOutAsym(long k, double dBefore, double dAfter) {
  // The values are only stored here. They reach the readout block in calculatePrepRO and so take
  // effect with the next calculateTiming.
  if (!validContrast(k)) return false;
  m_adROAsymmetryBefore[k] = dBefore;
  m_adROAsymmetryAfter[k] = dAfter;
  return true;
}

double SBBKESPKernel::getadReadOutAsym(long k) const {
  return validContrast(k) ? m_adROAsymmetryBefore[k] : -1.0;
}

// Goes through ADC, so a bad index ends at the header of the spare ADC and not outside the array.
MdhProxy& SBBKESPKernel::Mdh(long k) { return ADC(k).Mdh(); }

sREADOUT& SBBKESPKernel::ADC(long k) {
  if (validContrast(k)) return m_aRO[k].ADC();
  // A bad index never reaches outside the readout array: it answers with a spare ADC.
  mrfw::countFault(mrfw::Fault::IndexOutOfRange);
  // One spare serves all kernels and is reset at each bad access. Whatever a caller writes to it
  // is lost at the next one, and it is not played.
  static sREADOUT s_SpareADC;
  s_SpareADC = sREADOUT();
  return s_SpareADC;
}

double SBBKESPKernel::getdPartialFourierRO(long k) const {
  return validContrast(k) ? m_aRO[k].getdPartialFourierRead() : -1.0;
}

void SBBKESPKernel::getdReadOutAsym(long k, double& dBefore, double& dAfter) const {
  if (!validContrast(k)) {
    dBefore = -1.0;
    dAfter = -1.0;
    return;
  }
  m_aRO[k].getdReadOutAsym(dBefore, dAfter);
}

double SBBKESPKernel::getadReadOutAsymUI(long k) const {
  if (!validContrast(k)) return -1.0;
  // Turns the part before the echo, a fraction of the full window, into a share of the window
  // whose second half is complete. A value of 0.5 stays 0.5, and 0.25 becomes 0.25 / 0.75, about
  // 0.33.
  const double a = m_aRO[k].getdExactReadOutAsym();
  return a / (a + 0.5);
}

long SBBKESPKernel::getTimeToRFCenter_us() const {
  // No train is chosen before the first timing calculation, and the answer is then 0. Otherwise
  // the lead time is added, because runTiming starts the train only after it.
  if (m_pRF_WE == nullptr) return 0;
  return m_pRF_WE->getlRFCenterTime() + m_pRF_WE->getRequiredLeadTime();
}

// Rounds towards later times: 1234 becomes 1240, 1240 stays, and -15 becomes -10. Rounding the
// other way would cut into a time that a gradient or a hardware limit needs.
long SBBKESPKernel::RoundUpGRT(double t) { return 10 * static_cast<long>(std::ceil(t * 0.1)); }

bool SBBKESPKernel::setRFPulseForExcitation(sRF_PULSE* pSRF) {
  // The timing is withdrawn even when the pulse is then refused. In that case the previous pulse
  // stays in place, but the timing has to be calculated again.
  resetKernelTimingCalculated();
  const char* pszError = singleExcitationFault(pSRF);
  if (pszError) {
    setNLSStatus(kSeqError, kSetRF, pszError, 1);
    return false;
  }
  // Only the pointer is kept. The pulse must stay alive, prepared and unchanged for as long as
  // this kernel calculates and plays with it.
  m_pRF_Exc = pSRF;
  return true;
}

bool SBBKESPKernel::setRFPulseForExcitation(sRF_PULSE* pSRF_Exc, sRF_PULSE* pSRF_Pre) {
  resetKernelTimingCalculated();
  const char* pszError = excitationPairFault(pSRF_Exc, pSRF_Pre);
  if (pszError) {
    setNLSStatus(kSeqError, kSetRF, pszError, 1);
    return false;
  }
  // Both pointers are set together after both pulses have passed, so a refusal leaves the former
  // pair complete.
  m_pRF_Exc = pSRF_Exc;
  m_pRF_Pre = pSRF_Pre;
  return true;
}

bool SBBKESPKernel::setFlipAngleArray(double* pdAngles, unsigned int uCount) {
  if (pdAngles == nullptr || uCount < 1) {
    SEQ_TRACE_ERROR("%s: FlipAngleArray passed is NULL or size of array <1", "");
    return false;
  }
  // The array is not copied, so the caller has to keep it alive. The train gets it in
  // calculatePrepWEPulse, and runTiming uses the count to reject a run index outside it.
  m_pdFlipAngleArray = pdAngles;
  m_uFlipAngleArraySize = uCount;
  return true;
}

bool SBBKESPKernel::initForbiddenTRHandling(long* plValues, long lCount) {
  return m_ForbiddenTR.init(plValues, lCount, 0);
}

bool SBBKESPKernel::updateGradPerf(SEQ::Gradients eMode) {
  // The train receives part of the values, so calculateSelectWEPulse has to run before this
  // method.
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kUpdGradPerf, "m_pRF_WE == NULL", 1);
    return false;
  }
  // The position in this list is the position within each row handed to the blocks, so the order
  // has to be fast, normal, whisper.
  static const SEQ::Gradients aeModes[3] = {SEQ::GRAD_FAST, SEQ::GRAD_NORMAL, SEQ::GRAD_WHISPER};
  // The first index is the gradient group of the kernel: 0 and 1 for the excitation train, with 0
  // also for slice refocusing, 2 for phase encoding, 3 for partition encoding, 4 for read
  // prephasing and the first set of the readouts, 5 for the second set of the readouts and 6 for
  // the dephaser.
  double adRise[7][3];
  double adMag[7][3];
  double adRiseGSWD[7];
  double adMagGSWD[7];
  double adRiseNow[7];
  double adMagNow[7];
  for (int i = 0; i < 7; ++i) {
    for (int m = 0; m < 3; ++m) {
      adRise[i][m] = getMinRiseTime(aeModes[m], i);
      adMag[i][m] = getMaxMagnitude(aeModes[m], i);
    }
    adRiseGSWD[i] = getMinRiseTime(SEQ::GRAD_FAST_GSWD_RISETIME, i);
    adMagGSWD[i] = getMaxMagnitude(SEQ::GRAD_FAST_GSWD_RISETIME, i);
    adRiseNow[i] = getMinRiseTime(eMode, i);
    adMagNow[i] = getMaxMagnitude(eMode, i);
  }
  // Sub-blocks choose the gradient mode themselves, so they get the values of all modes. The
  // kernel's group iFrom becomes the block's own set iTo, as the blocks number their sets from 0.
  auto handTable = [&](SeqBuildBlock& rBlock, int iFrom, int iTo) {
    rBlock.setMinRiseTimes(adRise[iFrom], iTo);
    rBlock.setMaxMagnitudes(adMag[iFrom], iTo);
    rBlock.setMinRiseTimeGSWD(adRiseGSWD[iFrom], iTo);
    rBlock.setMaxMagnitudeGSWD(adMagGSWD[iFrom], iTo);
  };
  // A single pulse knows no mode and gets just the pair for the mode in use. It has to be handed
  // over again when the mode changes, which each calculateTiming does.
  auto handNow = [&](sGRAD_PULSE& rGrad, int i) {
    rGrad.setMinRiseTime(adRiseNow[i]);
    rGrad.setMaxMagnitude(adMagNow[i]);
  };
  handTable(*m_pRF_WE, 0, 0);
  handNow(m_sP_3D, 0);
  handNow(m_sP_3D_FC, 0);
  handTable(*m_pRF_WE, 1, 1);
  handTable(m_TB_PE, 2, 0);
  handNow(m_sTB_PER, 2);
  handTable(m_TB_3D, 3, 0);
  handNow(m_sTB_3DR, 3);
  handNow(m_sP_ROP, 4);
  handNow(m_sP_ROP_FC, 4);
  if (m_bMemoryOK) {
    // m_lContrasts comes from calculateInit of the same calculation, so the readouts to be played
    // are covered.
    for (long k = 0; k < m_lContrasts && k < kMaxContrasts; ++k) {
      handTable(m_aRO[k], 4, 0);
      handTable(m_aRO[k], 5, 1);
    }
  }
  handNow(m_sP_ROD, 6);
  return true;
}

// ------------------------------------------------------------------------------------------------
// Timing calculation

bool SBBKESPKernel::calculateTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static GPAProxy theGPA;
  const bool bSearch = pSeqLim->isContextPrepForBinarySearch();
  if (debugOn(pSeqLim, 0x80001)) SEQ_TRACE_INFO("%s running\n", kCalcTiming);
  // The result is not needed: the dump fails only for an absent excitation pulse, and
  // calculateCheckSetting reports that as well.
  printImports(pMrProt, pSeqLim, kCalcTiming);

  if (!calculateInit(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!calculateCheckSetting(pMrProt, pSeqLim)) return false;

  if (KernelCalculationLimits* pLimits = getPointerToCalculationLimits()) {
    readLimitFactors(*pLimits, pMrProt, m_dFactorForPixelSizeRO, m_dFactorForUpperPixelSizeRO,
                     m_dFactorForPixelSizePE, m_dFactorForPixelSize3D, m_dFactorForSliceThickness);
  }

  // The train has to be chosen first because updateGradPerf hands it its gradient limits. These
  // limits must be in place before the readouts, the prephaser and the train itself are prepared,
  // since their ramps are sized with them.
  if (!calculateSelectWEPulse(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!updateGradPerf(static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode()))) return false;
  if (!calculatePrepRO(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!calculateROP(pMrProt, pSeqLim)) return false;
  if (!calculatePrepWEPulse(pMrProt, pSeqLim, pSeqExpo)) return false;
  // With the echo on the raster, the readouts count it from the RF centre: prepared again when
  // that centre lies elsewhere off the raster than they were prepared for.
  if (m_bEchoOnGRT && echoRasterOffset() != m_aRO[0].getlEchoRasterOffset()) {
    // calculatePrepRO adds each readout to this sum. Without clearing it, the second pass would
    // count the readouts twice and lengthen the TR by their whole duration.
    m_lROAllTime = 0;
    if (!calculatePrepRO(pMrProt, pSeqLim, pSeqExpo)) return false;
    if (!calculateROP(pMrProt, pSeqLim)) return false;
  }
  // Both encoding tables need the first readout's time to echo, and the slice table also needs the
  // refocusing moment of the prepared train. They therefore come after the readouts and the train.
  if (!calculate3DGradientTables(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!calculatePEGradientTables(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!calculatePrephaseTime(pMrProt, pSeqLim, pSeqExpo)) return false;

  // Phase stabilisation: the echo after the last readout.
  if (phaseStab(pMrProt)) {
    // The stabilisation echo continues where the last contrast ends, so it takes over that
    // readout's ramp down and the read moment built up by then.
    SeqBuildBlockReadOut& rLast = m_aRO[m_lContrasts - 1];
    m_PhaseStabScan.setRampDownTimeIn(rLast.getlRampDownTime());
    m_PhaseStabScan.setReferenceADC(&m_aRO[0].ADC());
    m_PhaseStabScan.setFactorForPixelSizeRO(m_dFactorForPixelSizeRO);
    m_PhaseStabScan.setROMomentIn(rLast.getdROMomentOut());
    const long lPol = rLast.geteROPolarity();
    m_PhaseStabScan.setPolarity(lPol == -1 ? -1 : (lPol == 1 ? 1 : 2));
    m_PhaseStabScan.setlScanMode(0);
    const double dHandOver = phaseStabForProtocol(m_PhaseStabScan, m_sP_ROD, pMrProt, pSeqLim);
    switch (m_ReadOutGradType) {
    case Spoiler:
      // The ramp has to reach the dephaser's full amplitude. A hand-over time of 168 us is rounded
      // up to 170 us, and calculateROD later takes the same time as the dephaser's ramp up.
      m_PhaseStabScan.getROGradient().setRampDownTime(CU(dHandOver));
      m_PhaseStabScan.setbUseRewinder(false);
      break;
    case Constant:
    case Rewinder:
    case Symmetric_Rewinder:
      // The block sizes its own ramp-down (at least the one its gradient holds): nothing may be
      // left there from an earlier spoiler set-up or an earlier preparation.
      m_PhaseStabScan.getROGradient().setRampDownTime(0);
      break;
    default:
      setNLSStatus(kSeqError, kCalcTiming, "Unknown read out gradient type.", 1);
      return false;
    }
    // The ramp down overlaps the start of what follows, so the kernel accounts for it and not the
    // block.
    m_PhaseStabScan.setLastRampDownOutsideSBB(true);
  }
  // Runs for protocols without phase stabilisation too, so a refusal by this block ends the timing
  // calculation in either case.
  if (!m_PhaseStabScan.prep(pMrProt, pSeqLim, pSeqExpo)) {
    // The block's own failure code, so that no caller sees a success code with the false result.
    const NLS_STATUS lStatus = m_PhaseStabScan.getNLSStatus();
    setNLSStatus(mrfw::isFailure(lStatus) ? lStatus : kSeqError);
    return false;
  }

  // The dephaser reads amplitude and ramp of the stabilisation gradient and the last readout. The
  // rephasing time is built from the dephaser, and the overlap with the next repetition from the
  // rephasing time. These steps cannot change places.
  if (!calculateROD(pMrProt)) return false;
  if (!calculateRORampDownTime(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!calculateRephaseTime(pMrProt)) return false;
  if (!calculateOverTime(pMrProt, pSeqLim)) return false;
  if (!calculateAddOn(pMrProt, pSeqLim, pSeqExpo)) return false;
  // A chain of dependencies: the fills are the protocol's TE less the minimum, the minimum TR
  // contains the fills, and the readout start times are shifted by them.
  if (!calculateTEMin(pMrProt)) return false;
  if (!calculateTEFill(pMrProt)) return false;
  if (!calculateTRMin(pMrProt)) return false;
  if (!calculateROStartTime(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!calculateAddOnPost(pMrProt, pSeqLim, pSeqExpo)) return false;

  // The wake-up event is placed by this time within the repetition, so it may not lie beyond the
  // shortest one.
  if (m_lTRMin < m_lStartTimeWakeUp) m_lStartTimeWakeUp = m_lTRMin;

  if (m_bPerformNegativeTEFillCheck) {
    long S = 0;
    bool bAnyNegative = false;
    for (long k = 0; k < m_lContrasts; ++k) {
      // S holds the fills of the earlier contrasts, which delay this echo as well. With minimum
      // TEs of 3780 and 6340 and protocol TEs of 5000 and 9000, the first fill is 1220 and the
      // second test is 7560 against 9000, so both contrasts fit.
      m_abNegativeTE[k] = (m_alTEMin[k] + S > static_cast<long>(pMrProt->te()[k]));
      bAnyNegative = bAnyNegative || m_abNegativeTE[k];
      S += m_alTEFill[k];
    }
    if (bAnyNegative) {
      // The trace is left out in the binary search, where echo times that are too short are
      // expected trial values.
      setNLSStatus(kNegativeTEFill, kCalcTiming, "Negative TE fill time",
                   !bSearch && !m_bSuppressTraces);
      return false;
    }
  }

  if (debugOn(pSeqLim, 0x80020)) {
    if (m_pRF_WE == nullptr) {
      setNLSStatus(kSeqError, kCalcTiming, "Invalid pointer detected", 1);
      return false;
    }
    SEQ_TRACE_INFO("%s theGPA.getGradSwitchTime()     = %ld", kCalcTiming,
                     theGPA.getGradSwitchTime());
    SEQ_TRACE_INFO("%s m_pRF_WE->getlTimeToFirstFlatTop() = %ld", kCalcTiming,
                     m_pRF_WE->getlTimeToFirstFlatTop());
    SEQ_TRACE_INFO("%s m_dFactorForPixelSizeRO      = %f", kCalcTiming, m_dFactorForPixelSizeRO);
    SEQ_TRACE_INFO("%s m_dFactorForUpperPixelSizeRO = %f", kCalcTiming,
                     m_dFactorForUpperPixelSizeRO);
    SEQ_TRACE_INFO("%s m_dFactorForPixelSizePE      = %f", kCalcTiming, m_dFactorForPixelSizePE);
    SEQ_TRACE_INFO("%s m_dFactorForPixelSize3D      = %f", kCalcTiming, m_dFactorForPixelSize3D);
    SEQ_TRACE_INFO("%s m_dFactorForSliceThickness   = %f", kCalcTiming,
                     m_dFactorForSliceThickness);
    SEQ_TRACE_INFO("%s m_lTEFromExcitation          = %ld", kCalcTiming,
                     static_cast<long>(m_lTEFromExcitation));
  }
  if (!printResults(pSeqLim, kCalcTiming)) return false;

  // Set only after every step has succeeded. A calculation that stops early leaves the flag
  // cleared by calculateInit, and prep refuses to go on.
  m_iPrepared2 = 1; // timing calculated
  if (debugOn(pSeqLim, 0x80002)) SEQ_TRACE_INFO("%s finished\n", kCalcTiming);
  return true;
}

bool SBBKESPKernel::calculateInit(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  resetKernelTimingCalculated();
  // Read again for each calculation and not once at construction. Both limits enter later: the
  // first in calculateOverTime, the second in calculatePrephaseTime.
  m_lMinTimeReadoutToRF = static_cast<int32_t>(SysProperties::getMinDurationBetweenReadoutAndRFPulse());
  m_lMinTimeRFToReadout = static_cast<int32_t>(SysProperties::getMinDurationBetweenRFPulseAndReadout());
  const long n = pMrProt->contrasts();
  // Tested before the count is stored or used, because the loops below and in later steps index
  // arrays of kMaxContrasts elements with it.
  if (n > kMaxContrasts) {
    setNLSStatus(kSeqError, "", "Maximum number of contrasts exceeded. \n",
                 !pSeqLim->isContextPrepForBinarySearch());
    return false;
  }
  m_lContrasts = static_cast<int32_t>(n);
  m_lROAllTime = 0;
  if (m_bMemoryOK) {
    for (long k = 0; k < n; ++k) m_aRO[k].init(pMrProt, pSeqLim, pSeqExpo);
  }
  // The fills start from zero at each calculation. A caller that wants a longer TR has to set them
  // after calculateTiming and before prep, which adds them to the duration.
  m_lTRFillEnd = 0;
  m_lTRFill = 0;
  m_lTRMin = 0;
  if (m_bMemoryOK) {
    for (long k = 0; k < kMaxContrasts; ++k) {
      m_alTEMin[k] = 0;
      m_alTEFill[k] = 0;
    }
  }
  return true;
}

bool SBBKESPKernel::calculateCheckSetting(MrProt* pMrProt, SeqLim*) {
  const char* pszError = nullptr;
  // The gradients scale with 1 / FOV and 1 / thickness: without a positive value they would play
  // 0 mT/m (or keep a previous protocol's amplitude).
  const Slice& rSlice = pMrProt->sliceSeries().front();
  // Written as a negated comparison so that NaN fails too, as any comparison with NaN is false.
  // Infinity passes the first test and is caught by the second.
  if (!(rSlice.readoutFOV() > 0.0) || !std::isfinite(rSlice.readoutFOV())) {
    pszError = "Readout FOV is not a positive number.\n";
  } else if (!(rSlice.phaseFOV() > 0.0) || !std::isfinite(rSlice.phaseFOV())) {
    pszError = "Phase FOV is not a positive number.\n";
  } else if (!(rSlice.thickness() > 0.0) || !std::isfinite(rSlice.thickness())) {
    pszError = "Slice thickness is not a positive number.\n";
  } else if (!m_bMemoryOK) {
    pszError = "Can't allocate dynamic memory in SBBKESPKernel\n";
  } else if (m_pRF_Exc == nullptr) {
    pszError = "No valid rf-pulse defined.\n";
  } else if (m_bBalancedGradMomentSliceSelect && m_dRelSSDephasingMoment != 0) {
    // A balanced scheme rewinds the full slice moment, whereas a dephasing moment asks for some of
    // it to be left over. Both use the same partition rewinder, so only one can hold.
    pszError = "Slice select axis: No spoiler possible in case of a balanced gradient scheme. \n";
  } else if (!m_bUsePERewinder && m_dRelSSDephasingMoment != 0) {
    // The slice spoiler moment is carried by the partition rewinder. With the rewinders switched
    // off there is no pulse to play it.
    pszError = "Slice select axis: No spoiler possible if gradient pulse has been switched off.\n";
  } else if (m_ReadOutGradType == Symmetric_Rewinder &&
             (m_adROAsymmetryBefore[0] != 0.5 || m_adROAsymmetryAfter[0] != 0.5)) {
    // In this mode calculateROD repeats the prephaser unchanged after the readout. That brings the
    // read moment back to zero only if the echo lies in the middle of the window.
    pszError = "Error: No symmetric ADC timing.\n";
  }
  // A contrast count below one leaves nothing to lay out.
  if (pszError == nullptr && m_lContrasts < 1) pszError = "Number of contrasts below one.\n";
  if (pszError) {
    setNLSStatus(kSeqError, kCheckSetting, pszError, 1);
    return false;
  }
  return true;
}

bool SBBKESPKernel::calculateSelectWEPulse(MrProt* pMrProt, SeqLim*, SeqExpo*) {
  auto fail = [&](const char* pszError) {
    setNLSStatus(kSeqError, kSelectWE, pszError, 1);
    return false;
  };
  switch (m_eWEMode) {
  case WE_11_45: m_pRF_WE = &m_RF_WE11_45; return true;
  case WE_11_180: m_pRF_WE = &m_RF_WE11_180; return true;
  case WE_121_90: m_pRF_WE = &m_RF_WE121_90; return true;
  case WE_121_180: m_pRF_WE = &m_RF_WE121_180; return true;
  case WE_11_medium:
    if (!setUpMediumBinomial(m_RF_WE11_medium, m_sSRF_WE01, m_sSRF_WE02, pMrProt))
      return fail("m_RF_WE11_medium.registerBinomialRFPulse failed.");
    // The pointer moves to the new train only after the pair has been accepted. After a refusal it
    // still points to the train chosen before.
    m_pRF_WE = &m_RF_WE11_medium;
    return true;
  case WE_11_90:
    if (!setUp90Binomial(m_RF_WE11_90, m_sSRF_WE01, m_sSRF_WE02, pMrProt))
      return fail("m_RF_WE11_90.registerBinomialRFPulse failed.");
    m_pRF_WE = &m_RF_WE11_90;
    return true;
  }
  // Reached only with a value outside the listed modes, because each case returns. Such a value
  // leaves the former train selected and ends the calculation.
  setNLSStatus(kSeqError, kSelectWE, "Unknown water excitation mode.", 1);
  return false;
}

bool SBBKESPKernel::calculatePrepWEPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (m_pRF_WE == nullptr || m_pRF_Exc == nullptr) {
    setNLSStatus(kSeqError, kPrepWE, "m_pRF_WE == NULL or m_pRF_Exc == NULL \n", 1);
    return false;
  }
  SeqBuildBlockExcitation& WE = *m_pRF_WE;
  shapeWETrain(WE, m_bUseWEOffsetFrequency, m_dWEOffsetFrequency, m_dWEBandwidthTimeProduct,
               *m_pRF_Exc, pMrProt);

  // The status comes from the train, so the caller sees its reason, while the text names the step
  // that failed.
  auto failWE = [&](const char* pszStep) {
    setNLSStatus(WE.getNLSStatus(), pszStep, nullptr, 1);
    return false;
  };
  if (KernelCalculationLimits* pLimits = getPointerToCalculationLimits()) {
    if (!WE.setPointerToCalculationLimits(pLimits))
      return failWE("m_pRF_WE->setPointerToCalculationLimits");
  }
  // Handed over before prep, so that the train is prepared with the array in place. runTiming then
  // picks one entry by the run index.
  if (m_pdFlipAngleArray != nullptr &&
      !WE.setFlipAngleArray(m_pdFlipAngleArray, m_uFlipAngleArraySize))
    return failWE("m_pRF_WE->setFlipAngleArray");
  if (!WE.setExcitationRFPulse(m_pRF_Exc, pMrProt, pSeqExpo, true))
    return failWE("m_pRF_WE->setExcitationRFPulse");
  if (!WE.prep(pMrProt, pSeqLim, pSeqExpo)) return failWE("m_pRF_WE->prep");

  // Counts from the start of the event block, lead time included, to the end of the train without
  // its last ramp down. Later events are placed relative to this point.
  m_lExcitationAllTime = static_cast<int32_t>(WE.getDurationPerRequest() + WE.getRequiredLeadTime());
  // The time from the RF centre to the end of the train. It is the excitation's share of each echo
  // time, and its remainder on the 10 us raster decides whether calculateTiming prepares the
  // readouts a second time.
  m_lTEFromExcitation = static_cast<int32_t>(WE.getTEContribution());
  return true;
}

// The RF centre lies m_lTEFromExcitation before the end of the excitation, which is on the raster.
long SBBKESPKernel::echoRasterOffset() const { return (m_lTEFromExcitation % 10 + 10) % 10; }

// Prepares the readouts in order of time, because each one starts from the polarity, the read
// moment and the ADC gap its predecessor leaves. The durations are added to m_lROAllTime, which
// has to be zero on entry.
bool SBBKESPKernel::calculatePrepRO(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  for (long k = 0; k < m_lContrasts; ++k) {
    SeqBuildBlockReadOut& RO = m_aRO[k];
    RO.setlContrast(k);
    if (m_eReadOutPolarity == Alternating) {
      if (k == 0) {
        RO.seteROPolarity(SeqBuildBlockReadOut::Positive);
      } else {
        // Derived from the readout before it, so contrasts run positive, negative, positive and so
        // on. With this setting the first one is positive.
        RO.seteROPolarity(m_aRO[k - 1].geteROPolarity() == SeqBuildBlockReadOut::Positive
                              ? SeqBuildBlockReadOut::Negative
                              : SeqBuildBlockReadOut::Positive);
      }
    } else if (m_eReadOutPolarity == AllPositive) {
      RO.seteROPolarity(SeqBuildBlockReadOut::Positive);
    } else {
      setNLSStatus(kSeqError, "", "Unkown readout polarity.", 1);
      return false;
    }
    // Without ramp sampling the first ramp up is part of the prephasing time, where it can overlap
    // the encoding gradients on the other axes. Later readouts have no such interval and carry
    // their ramp up themselves.
    RO.setbRampUpInSBB(k == 0 ? m_bUseRampSampling : true);
    // The last ramp down is left out because it merges with the dephaser or belongs to the
    // rephasing time. Counting it in the readout would lengthen the TR.
    RO.setbRampDownInSBB(k != m_lContrasts - 1);
    if (m_ReadOutGradType == Symmetric_Rewinder) RO.setbSymmetricTiming(true);
    RO.setdReadOutAsym(m_adROAsymmetryBefore[k], m_adROAsymmetryAfter[k]);
    RO.setbUseRampSampling(m_bUseRampSampling);
    if (KernelCalculationLimits* pLimits = getPointerToCalculationLimits())
      RO.setPointerToCalculationLimits(pLimits);
    RO.setbEchoOnGRT(m_bEchoOnGRT);
    // If the RF centre lies 1283 us before the end of the train, the offset is 3 us. The readout
    // then knows how far its echo has to be from its own raster for the TE to come out on it.
    RO.setlEchoRasterOffset(m_bEchoOnGRT ? echoRasterOffset() : 0);
    if (k > 0) {
      // The moment left by the readout before decides where the next echo forms, so it has to be
      // known before RO.prep.
      RO.setdROMomentIn(m_aRO[k - 1].getdROMomentOut());
      RO.setlTimeBetweenADCsPreviousRO(m_aRO[k - 1].getlTimeAfterADC());
    }
    if (!RO.prep(pMrProt, pSeqLim, pSeqExpo)) {
      if (pSeqLim->isContextNormal()) {
        setNLSStatus(kSeqError, "", "Preparation of readout gradient failed.\n", 1);
      } else {
        setNLSStatus(kSeqError);
      }
      return false;
    }
    // Done only after a successful prep, when the readout knows its duration.
    m_lROAllTime += static_cast<int32_t>(RO.getDurationPerRequest());
  }
  return true;
}

bool SBBKESPKernel::calculateROP(MrProt* pMrProt, SeqLim* pSeqLim) {
  SeqBuildBlockReadOut& RO0 = m_aRO[0];
  // With flow compensation two lobes replace the single prephaser, and they are worked out against
  // the first readout up to its echo.
  if (m_bFlowCompRead) {
    // The first readout up to its echo.
    sGRAD_PULSE_TRAP sModel;
    sModel.setMaxMagnitude(RO0.getdROMaxMagnitude());
    sModel.setMinRiseTime(RO0.getROGradient().getMinRiseTime());
    // The model ends at the echo: its duration is ramp up plus flat top to the echo, with no ramp
    // down. A ramp of 200 us and 1280 us to the echo give 1480 us. What follows the echo must not
    // enter the moments.
    sModel.set(RO0.getlRampUpTime(), RO0.getlROFlatToEcho() + RO0.getlRampUpTime(), 0,
               RO0.getdROAmplitude());
    const NLS_STATUS lResult =
        fSUCalcShortestFlowComp(pMrProt->txSpec().nucleusInfoArray()[0].nucleus(), 0.0, &sModel,
                                1.0, m_dFactorForPixelSizeRO, &m_sP_ROP_FC, &m_sP_ROP);
    // 0 means that no pair fits; an invalid-input code is a failure too.
    if (lResult == 0 || mrfw::isFailure(lResult)) {
      if (!pSeqLim->isContextPrepForBinarySearch()) {
        setNLSStatus(kSeqError, kCalcROP, "Error in calculation of flow compensation (read out). \n",
                     1);
      } else {
        setNLSStatus(kSeqError, kCalcROP, nullptr, 1);
      }
      return false;
    }
    m_dMomentum_ROP = m_sP_ROP.getMomentumTOT();
  } else {
    // A pulse of zero length lets the later sums over both lobes stay the same with and without
    // flow compensation.
    m_sP_ROP_FC.set(0, 0, 0, 0.0);
    // The prephaser cancels the read moment gathered up to the k-space centre, so the total is
    // zero at the echo.
    m_dMomentum_ROP = -RO0.getdROMomentToKSpaceCenter();
    // The timing is found for the moment scaled by the pixel-size factor, and the next call sets
    // the amplitude for the true moment within that timing. The pulse lasts as long as the
    // calculation limits demand but plays only what this protocol needs.
    m_sP_ROP.prepSymmetricTOTShortestTime(m_dMomentum_ROP * m_dFactorForPixelSizeRO);
    m_sP_ROP.prepMomentumTOT(m_dMomentum_ROP);
  }
  return true;
}

// Decides which gradient refocuses the slice selection: two flow-compensated lobes, a lobe of its
// own ahead of a flow-compensated table, or the partition table itself through an offset moment.
// The table is then prepared with or without that offset, and the rewinder is timed from the total
// refocusing moment.
bool SBBKESPKernel::calculate3DGradientTables(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kCalc3D, "m_pRF_WE == NULL or m_pRF_Exc == NULL \n", 1);
    return false;
  }
  const bool bSearch = pSeqLim->isContextPrepForBinarySearch();
  const bool bSelective = pMrProt->txSpec().excitation() == SEQ::EXCITATION_SLICE_SELECTIVE;
  double M = 0.0;
  bool bRefocusOnTable = false;
  if (m_bFlowCompSliceSelection && bSelective) {
    if (!m_pRF_WE->calculateShortestFlowCompGradients(pMrProt, pSeqLim, &m_sP_3D_FC, &m_sP_3D, 0,
                                                      0, 4, m_dFactorForSliceThickness)) {
      const NLS_STATUS lStatus = m_pRF_WE->getNLSStatus();
      setNLSStatus(lStatus, kCalc3D,
                   "m_pRF_WE->calculateShortestFlowCompGradients(...) for slice selection",
                   mrfw::isFailure(lStatus) && bSearch);
      return false;
    }
  } else if (m_bFlowCompSliceSelection) {
    // A non-selective pulse has no slice gradient whose flow phase could be compensated, so both
    // lobes stay empty.
    m_sP_3D.set(0, 0, 0, 0.0);
    m_sP_3D_FC.set(0, 0, 0, 0.0);
  } else if (m_bFlowCompPartitionEncode) {
    m_sP_3D_FC.set(0, 0, 0, 0.0);
    // The table has to keep its compensated shape here and cannot take on the refocusing, so
    // m_sP_3D plays the required moment by itself.
    M = m_pRF_WE->getGSData().getdRequiredRefocusingMoment();
    m_sP_3D.prepSymmetricTOTShortestTime(M * m_dFactorForSliceThickness);
    m_sP_3D.prepMomentumTOT(M);
  } else {
    m_sP_3D.set(0, 0, 0, 0.0);
    m_sP_3D_FC.set(0, 0, 0, 0.0);
    M = m_pRF_WE->getGSData().getdRequiredRefocusingMoment();
    // The shortest variant: refocusing and partition encoding are merged into one pulse, so no
    // separate lobe takes up prephasing time.
    bRefocusOnTable = true;
  }
  // Holds the moment that refocuses the slice, whichever pulse carries it. The rewinder below and
  // prepAndCheck3D are derived from it.
  m_dMomentum_TB_3D = bRefocusOnTable ? M : m_sP_3D_FC.getMomentumTOT() + m_sP_3D.getMomentumTOT();

  m_TB_3D.setbFlowComp(m_bFlowCompPartitionEncode);
  m_TB_3D.seteGradientAxis(SBBPhaseEncode::Partition);
  m_TB_3D.seteTableDirction(SEQ::DIR_ASCENDING);
  m_TB_3D.setdFactorForPixelSize(m_dFactorForPixelSize3D);
  m_TB_3D.setdFactorForOffsetMoment(m_dFactorForSliceThickness);
  // Zero when separate lobes do the refocusing; otherwise the slice would be refocused twice.
  m_TB_3D.setdOffsetMoment(bRefocusOnTable ? m_dMomentum_TB_3D : 0.0);
  m_TB_3D.setlFirstLinParToMeasure(m_lFirstPartToMeasure);
  m_TB_3D.setlLastLinParToMeasure(m_lLastPartToMeasure);
  m_TB_3D.setlTimeToEcho(m_aRO[0].getlTimeToEcho());
  if (!m_TB_3D.prep(pMrProt, pSeqLim, pSeqExpo)) {
    const NLS_STATUS lStatus = m_TB_3D.getNLSStatus();
    setNLSStatus(lStatus, kCalc3D, "m_TB_3D.prep(...) failed", mrfw::isFailure(lStatus) && bSearch);
    return false;
  }

  if (m_bUsePERewinder) {
    // With a dephasing moment of 0.5, a factor of 1 and a refocusing moment of -40, the rewinder
    // carries +20 as spoiler. In the balanced case it carries the same -40 as the refocusing side.
    // The thickness factor is in here only to size the timing.
    m_dMomentum_TB_3DR = m_bBalancedGradMomentSliceSelect
                             ? m_dFactorForSliceThickness * m_dMomentum_TB_3D
                             : -(m_dRelSSDephasingMoment * m_dFactorForSliceThickness *
                                 m_dMomentum_TB_3D);
    long lRamp = 0;
    long lDuration = 0;
    // The rewinder runs through the table in the opposite direction to the encoding table, so the
    // partition moment is taken back in each repetition.
    const NLS_STATUS lStatus = fGSLGetShortestTabTiming(
        fGSLGet3DDeltaMoment(pMrProt) * m_dFactorForPixelSize3D, SEQ::DIR_DESCENDING,
        m_dMomentum_TB_3DR, m_lFirstPartToMeasure, m_lLastPartToMeasure,
        m_sTB_3DR.getMaxMagnitude(), m_sTB_3DR.getMinRiseTime(), &lRamp, &lDuration);
    setNLSStatus(lStatus, kCalc3D, "fGSLGetShortestTabTiming for 3D",
                 mrfw::isFailure(lStatus) && bSearch);
    if (mrfw::isFailure(lStatus)) return false;
    // Only the times are fixed here. The amplitude depends on the partition and is set in
    // prepAndCheck3D for the outermost ones and in run for the one measured.
    m_sTB_3DR.set(lRamp, lDuration, lRamp, 0.0);
  } else {
    // An empty pulse adds nothing to the rephasing time, and stretchToEnd leaves it alone as it
    // has no ramp down.
    m_sTB_3DR.set(0, 0, 0, 0.0);
  }
  return true;
}

bool SBBKESPKernel::calculatePEGradientTables(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  m_TB_PE.seteGradientAxis(SBBPhaseEncode::Phase);
  m_TB_PE.setlTimeToEcho(m_aRO[0].getlTimeToEcho());
  m_TB_PE.seteTableDirction(SEQ::DIR_ASCENDING);
  // Nothing but the line encoding acts on the phase axis, so there is no constant moment to add.
  m_TB_PE.setdOffsetMoment(0.0);
  m_TB_PE.setdFactorForPixelSize(m_dFactorForPixelSizePE);
  m_TB_PE.setlFirstLinParToMeasure(m_lFirstLineToMeasure);
  m_TB_PE.setlLastLinParToMeasure(m_lLastLineToMeasure);
  m_TB_PE.setbFlowComp(m_bFlowCompPhase);
  if (!m_TB_PE.prep(pMrProt, pSeqLim, pSeqExpo)) {
    const NLS_STATUS lStatus = m_TB_PE.getNLSStatus();
    setNLSStatus(lStatus, kCalcPE, "m_TB_PE.prep(...) failed",
                 mrfw::isFailure(lStatus) && pSeqLim->isContextNormal());
    return false;
  }
  if (!m_bUsePERewinder) {
    m_sTB_PER.set(0, 0, 0, 0.0);
  } else if (m_bFlowCompPhase) {
    // The flow-compensated encoding lasts longer than a plain table. Rewinding needs no
    // compensation, so the rewinder gets the shortest timing of its own instead of copying that
    // length.
    long lRamp = 0;
    long lDuration = 0;
    const NLS_STATUS lStatus = fGSLGetShortestTabTiming(
        fGSLGetPEDeltaMoment(pMrProt) * m_dFactorForPixelSizePE, SEQ::DIR_DESCENDING, 0.0,
        m_lFirstLineToMeasure, m_lLastLineToMeasure, m_sTB_PER.getMaxMagnitude(),
        m_sTB_PER.getMinRiseTime(), &lRamp, &lDuration);
    setNLSStatus(lStatus, kCalcPE, "fGSLGetShortestTabTiming for PE", mrfw::isFailure(lStatus));
    if (mrfw::isFailure(lStatus)) return false;
    m_sTB_PER.set(lRamp, lDuration, lRamp, 0.0);
  } else {
    // Encoding and rewinding carry moments of equal size, so the timing can be reused. The block's
    // duration contains the ramp down: 900 us in total with 200 us ramps give a pulse duration of
    // 700 us.
    const long lRamp = m_TB_PE.getlRampDuration();
    m_sTB_PER.set(lRamp, m_TB_PE.getDurationPerRequest() - lRamp, lRamp, 0.0);
  }
  return true;
}

bool SBBKESPKernel::calculatePrephaseTime(MrProt*, SeqLim*, SeqExpo*) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kPrephase, "m_pRF_WE == NULL or m_pRF_Exc == NULL \n", 1);
    return false;
  }
  // One compensated axis is enough to hold all axes to their calculated shapes, and the spare time
  // is then spent waiting.
  const bool FC = m_bFlowCompRead || m_bFlowCompSliceSelection || m_bFlowCompPartitionEncode ||
                  m_bFlowCompPhase;
  const long lWERamp = m_pRF_WE->getRampTimeOutsideSBB();
  // The slice axis is occupied by the excitation's own ramp down first, then by the refocusing
  // lobes and the table. Lobes that are not used have zero length.
  const long S = lWERamp + m_sP_3D_FC.getTotalTime() + m_sP_3D.getTotalTime() +
                 m_TB_3D.getDurationPerRequest();
  const long P = m_TB_PE.getDurationPerRequest();
  long R = m_aRO[0].getlRampUpTime() + m_sP_ROP_FC.getTotalTime() + m_sP_ROP.getTotalTime();
  // With ramp sampling the first ramp up is already part of the readout block's duration, so it is
  // not counted here as well.
  if (m_bUseRampSampling) R -= m_aRO[0].getlRampUpTime();
  const long T = maximum(maximum(S, P), maximum(R, static_cast<long>(m_lMinTimeRFToReadout)));
  // Notes what sets the length: 2 slice, 0 phase, 1 read, 3 the minimum time between RF pulse and
  // readout. On a tie slice comes before phase and phase before read. The comparison needs the
  // value before rounding.
  m_ePrephaseLimitingAxis = S == T ? 2 : (P == T ? 0 : (R == T ? 1 : 3));
  // With 1203 us on the slice axis, 900 us on phase and 1043 us on read, the prephasing time is
  // 1210 us. The shorter axes are then brought to the same length below.
  m_lPrephaseTime = static_cast<int32_t>(RoundUpGRT(T));
  m_lPrephaseFillTimeRead = m_lPrephaseFillTimeSlice = m_lPrephaseFillTimePhase = 0;

  if (S < m_lPrephaseTime) {
    if (FC) {
      // Stretching a flow-compensated gradient would change its first moment, so the axis keeps
      // its shape and starts later by the fill.
      m_lPrephaseFillTimeSlice = static_cast<int32_t>(m_lPrephaseTime - S);
    } else {
      // The argument is the table's time without its ramp down. The excitation ramp in front of
      // the table is taken off too, so the table ends with the prephasing time.
      m_TB_3D.resize(m_lPrephaseTime - m_TB_3D.getlRampDuration() - lWERamp);
    }
  }
  if (P < m_lPrephaseTime) {
    if (FC) {
      m_lPrephaseFillTimePhase = static_cast<int32_t>(m_lPrephaseTime - P);
    } else {
      m_TB_PE.resize(m_lPrephaseTime - m_TB_PE.getlRampDuration());
    }
  }
  if (R < m_lPrephaseTime) {
    if (FC) {
      m_lPrephaseFillTimeRead = static_cast<int32_t>(m_lPrephaseTime - R);
    } else {
      // A longer prephaser needs less amplitude for the same moment. The amplitude is adjusted at
      // the end of the method.
      m_sP_ROP.setDuration(m_sP_ROP.getDuration() + (m_lPrephaseTime - R));
    }
  }
  // With fills in place of stretching, the amplitudes found before are still right.
  if (FC) return true;
  const long lDuration = m_sP_ROP.getDuration();
  if (std::fabs(static_cast<double>(lDuration)) >= m_dMomentTolerance) {
    // A symmetric trapezoid carries amplitude x duration.
    m_sP_ROP.setAmplitude(m_dMomentum_ROP / static_cast<double>(lDuration));
  } else if (!m_bUseRampSampling) {
    // Only ramp sampling may do without a prephaser. Otherwise the division above could not give
    // an amplitude.
    setNLSStatus(kSeqError, kPrephase, "Readout prephasing duration is zero. Cannot proceed.\n", 1);
    return false;
  }
  return true;
}

bool SBBKESPKernel::calculateROD(MrProt* pMrProt) {
  SeqBuildBlockReadOut& L = m_aRO[m_lContrasts - 1];
  const bool bPS = phaseStab(pMrProt);
  // The dephaser continues in the direction of the last gradient before it. With phase
  // stabilisation this is the extra echo, which reads in the opposite direction to the last
  // contrast.
  double s = L.geteROPolarity() == SeqBuildBlockReadOut::Negative ? -1.0 : 1.0;
  if (bPS) s = -s;
  const double M = fGSLGetROMoment(pMrProt);
  switch (m_ReadOutGradType) {
  case Spoiler: {
    const double dAmp = m_sP_ROD.getMaxMagnitude() * s;
    long lRampUp = 0;
    if (bPS) {
      lRampUp = m_PhaseStabScan.getROGradient().getRampDownTime();
    } else {
      double dLow = 0.0;
      double dHigh = 0.0;
      // The ramp up is sized for a start from the lower end of the amplitude range the readout
      // reports, not from its present amplitude. At 10 us per mT/m, going from 4 to 22 mT/m takes
      // 180 us.
      L.getROAmplitudeRange(&dLow, &dHigh);
      lRampUp = CU(m_sP_ROD.getMinRiseTime() * std::fabs(dAmp - dLow));
    }
    if (std::fabs(dAmp) < m_dMomentTolerance) {
      setNLSStatus(kSeqError, kCalcROD, "Readout amplitude is zero. Cannot proceed.\n", 1);
      return false;
    }
    // The flat top carries the whole dephasing moment. A moment of 12000 at 22 mT/m needs 545.5
    // us, rounded up to 550, and with a ramp up of 180 us the duration is 730 us.
    const long lDuration =
        CU(std::fabs(m_dFactorForPixelSizeRO * m_dRelRODephasingMoment * M / dAmp)) + lRampUp;
    m_sP_ROD.set(lRampUp, lDuration, CU(m_sP_ROD.getMinRiseTime() * std::fabs(dAmp)), dAmp);
    return true;
  }
  case Constant: {
    double dAmp = 0.0;
    long lRampUp = 0;
    long lDuration = 0;
    if (bPS) {
      dAmp = m_PhaseStabScan.getROGradient().getAmplitude();
      lRampUp = m_PhaseStabScan.getROGradient().getRampDownTime();
      if (std::fabs(dAmp) < m_dMomentTolerance) {
        setNLSStatus(kSeqError, kCalcROD,
                     "Phase stabilization readout amplitude is zero. Cannot proceed.\n", 1);
        return false;
      }
      lDuration = CU(std::fabs(m_dFactorForPixelSizeRO * m_dRelRODephasingMoment * M / dAmp));
    } else {
      // The dephaser keeps the readout's amplitude, and its ramp up lies on the readout's ramp
      // down. The two ramps add up to a constant gradient.
      dAmp = L.getdROAmplitude();
      lRampUp = L.getlRampDownTime();
      lDuration = CU(static_cast<double>(L.getlRampDownTime()));
    }
    m_sP_ROD.set(lRampUp, lDuration,
                 CU(std::fabs(m_sP_ROD.getMinRiseTime() * dAmp * m_dFactorForPixelSizeRO)), dAmp);
    return true;
  }
  case Rewinder:
    // Cancels the read moment left after the last readout, so the repetition ends with none on
    // this axis. As for the prephaser, the timing is found with the pixel-size factor and the
    // amplitude without it.
    m_sP_ROD.prepSymmetricTOTShortestTime(-L.getdROMomentOut() * m_dFactorForPixelSizeRO);
    m_sP_ROD.prepMomentumTOT(-L.getdROMomentOut());
    return true;
  case Symmetric_Rewinder:
    // The rewinder is the prephaser played once more, stretched length included.
    // calculatePrephaseTime therefore has to be finished before this.
    m_sP_ROD.set(m_sP_ROP.getRampUpTime(), m_sP_ROP.getDuration(), m_sP_ROP.getRampDownTime(),
                 m_sP_ROP.getAmplitude());
    return true;
  }
  setNLSStatus(kSeqError, kCalcROD, "Unknown read out gradient type.", 1);
  return false;
}

bool SBBKESPKernel::calculateRORampDownTime(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (!phaseStab(pMrProt)) {
    SeqBuildBlockReadOut& L = m_aRO[m_lContrasts - 1];
    // The last readout ramps down while the dephaser ramps up, so both have to take the same time.
    // The dephaser is known only now, which is why this readout is prepared a second time. With
    // phase stabilisation the extra echo lies in between and nothing has to match.
    L.setlRequestedRampDownTime(m_sP_ROD.getRampUpTime());
    L.prep(pMrProt, pSeqLim, pSeqExpo);
  }
  return true;
}

bool SBBKESPKernel::calculateRephaseTime(MrProt* pMrProt) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kRephase, "m_pRF_WE = NULL.\n", 1);
    return false;
  }
  const bool bPS = phaseStab(pMrProt);
  const SeqBuildBlockReadOut& L = m_aRO[m_lContrasts - 1];
  const bool bRewind = m_ReadOutGradType == Rewinder || m_ReadOutGradType == Symmetric_Rewinder;
  long S = m_sTB_3DR.getTotalTime();
  // The prephasing side contains the excitation's ramp down as well, so adding it here keeps both
  // sides of the readout equally long.
  if (m_ReadOutGradType == Symmetric_Rewinder) S += m_pRF_WE->getRampTimeOutsideSBB();
  const long P = m_sTB_PER.getTotalTime();
  long R = m_sP_ROD.getTotalTime();
  // A rewinder starts only after the readout has ramped down, while a spoiler or constant dephaser
  // starts together with that ramp.
  if (bRewind) R += L.getlRampDownTime();
  long lMax = maximum(S, P);
  // With phase stabilisation the dephaser plays after the extra echo. It is then outside this
  // interval and is added to the TR in calculateTRMin.
  if (!bPS) lMax = maximum(lMax, R);
  m_lRephaseTime = static_cast<int32_t>(RoundUpGRT(lMax));

  stretchToEnd(m_sTB_3DR, S, m_lRephaseTime);
  stretchToEnd(m_sTB_PER, P, m_lRephaseTime);
  if (R < m_lRephaseTime && !bPS) {
    if (m_ReadOutGradType == Spoiler || m_ReadOutGradType == Rewinder) {
      // The flat top plus half of both ramps is the length that, times the amplitude, gives the
      // moment. With ramps of 200 us, a flat top of 400 us and 20 mT/m this is 600 us. If 200 us
      // are added, the amplitude drops to 15 mT/m and the moment stays 12000.
      const double E = static_cast<long>(m_sP_ROD.getFlatTopTime() +
                                         0.5 * (m_sP_ROD.getRampUpTime() + m_sP_ROD.getRampDownTime()));
      const double E2 = static_cast<double>(m_lRephaseTime - R) + E;
      if (std::fabs(E2) < m_dMomentTolerance) {
        setNLSStatus(kSeqError, kRephase, "Divisor is zero. Cannot proceed.\n", 1);
        return false;
      }
      m_sP_ROD.setAmplitude(m_sP_ROD.getAmplitude() * E / E2);
    }
    // A constant dephaser and a symmetric rewinder only get longer here, at their old amplitude.
    m_sP_ROD.setDuration(m_sP_ROD.getDuration() + (m_lRephaseTime - R));
  }
  return true;
}

// Finds how far the last ramp down may reach into the next repetition. The overlap is taken off
// the TR, so it is limited by the next excitation's first flat top, by the required gap between
// readout and RF pulse, and by the partition rewinder.
bool SBBKESPKernel::calculateOverTime(MrProt* pMrProt, SeqLim*) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kOverTime, "m_pRF_WE == NULL or m_pRF_Exc == NULL \n", 1);
    return false;
  }
  if (!m_bRampsOutsideOfEventBlock) {
    m_lOverTime = 0;
    return true;
  }
  // The next train needs this long from the start of its block to the first flat top. A ramp from
  // this kernel has to be over by then.
  const long W = m_pRF_WE->getlTimeToFirstFlatTop() + m_pRF_WE->getRequiredLeadTime();
  // The part of the gap between readout and RF pulse that the next kernel's start does not cover.
  // With a minimum of 500 us and 314 us up to the flat top, 186 us remain, rounded up to 190.
  const long D = RoundUpGRT(maximum(0L, static_cast<long>(m_lMinTimeReadoutToRF) - W));
  if (phaseStab(pMrProt)) {
    m_lOverTime = static_cast<int32_t>(minimum(m_sP_ROD.getRampDownTime(), W));
    // Takes back overlap until at least D is left after the extra echo.
    if (m_sP_ROD.getTotalTime() - m_lOverTime < D)
      m_lOverTime = static_cast<int32_t>(m_sP_ROD.getTotalTime() - D);
    return true;
  }
  const bool bRewind = m_ReadOutGradType == Rewinder || m_ReadOutGradType == Symmetric_Rewinder;
  const long lROD =
      bRewind ? m_aRO[0].getlRampDownTime() + m_sP_ROD.getDuration() : m_sP_ROD.getDuration();
  const sGRAD_PULSE* pLast = lastEndingGradient(m_sP_ROD, m_sTB_3DR, m_sTB_PER, lROD);
  // The overlap cannot exceed the ramp itself, since the flat top has to stay within this block.
  m_lOverTime = static_cast<int32_t>(minimum(pLast->getRampDownTime(), W));
  // The partition rewinder (slice axis, starting with the others) ends before the next
  // excitation's slice gradient ramps up: running into that ramp would add the two slews.
  if (m_sTB_3DR.getAmplitude() != 0.0 || m_sTB_3DR.getRampDownTime() > 0) {
    const long lLastEnd = pLast == &m_sP_ROD ? lROD + m_sP_ROD.getRampDownTime() : pLast->getTotalTime();
    // With 50 us lead time, the last gradient ending at 1200 us and the partition rewinder at 1100
    // us, the overlap may be 150 us. The rewinder then ends just as the lead time of the next
    // excitation is over.
    const long lRoom = m_pRF_WE->getRequiredLeadTime() + lLastEnd - m_sTB_3DR.getTotalTime();
    m_lOverTime = static_cast<int32_t>(maximum(0L, minimum(static_cast<long>(m_lOverTime), lRoom)));
  }
  // The required gap comes last so that it wins over the limits above.
  if (m_lRephaseTime - m_lOverTime < D) m_lOverTime = static_cast<int32_t>(m_lRephaseTime - D);
  return true;
}

bool SBBKESPKernel::calculateTEMin(MrProt*) {
  // Starts with the time from the RF centre to the first readout. With 1290 us from the excitation
  // and 1210 us of prephasing, an echo 1280 us into the readout gives a minimum TE of 3780 us. A
  // readout of 2560 us then puts the second one at 6340 us.
  long A = m_lPrephaseTime + m_lTEFromExcitation;
  for (long k = 0; k < m_lContrasts; ++k) {
    m_alTEMin[k] = static_cast<int32_t>(RoundUpGRT(m_aRO[k].getlTimeToEcho() + A));
    A += m_aRO[k].getDurationPerRequest();
  }
  return true;
}

bool SBBKESPKernel::calculateTEFill(MrProt* pMrProt) {
  long S = 0;
  for (long k = 0; k < m_lContrasts; ++k) {
    // The fill is kept in 32 bits: a TE it cannot be subtracted from, or whose fill does not fit,
    // fails instead of wrapping.
    long lFill = 0;
    // The builtin returns true if the subtraction leaves the range of long. Only a result inside
    // that range is compared with the 32-bit limits, and the fills of the earlier contrasts are
    // taken off in the second step.
    if (__builtin_sub_overflow(static_cast<long>(pMrProt->te()[k]), static_cast<long>(m_alTEMin[k]), &lFill) ||
        __builtin_sub_overflow(lFill, S, &lFill) || lFill < std::numeric_limits<int32_t>::min() ||
        lFill > std::numeric_limits<int32_t>::max()) {
      setNLSStatus(lFill < 0 ? kNegativeTEFill : kSeqError, kCalcTiming, "TE fill time outside the 32-bit range",
                   !m_bSuppressTraces);
      return false;
    }
    m_alTEFill[k] = static_cast<int32_t>(lFill);
    // A delay before one readout moves all later ones too. With minima of 3780 and 6340 and TEs of
    // 5000 and 9000, the fills are 1220 and 9000 - 6340 - 1220 = 1440.
    S += m_alTEFill[k];
  }
  return true;
}

bool SBBKESPKernel::calculateTRMin(MrProt* pMrProt) {
  // Summed in long, so that the range test below sees the true value. The overlap is subtracted
  // because the next repetition starts while the last ramp is still running.
  long lTRMin = static_cast<long>(m_lExcitationAllTime) + m_lPrephaseTime + m_lROAllTime +
                m_lRephaseTime - m_lOverTime;
  for (long k = 0; k < m_lContrasts; ++k) {
    // Negative fills occur when the negative-fill check is off. They shorten the sum, except where
    // acoustic resonances are avoided and only positive fills count.
    if (!m_bAvoidAcousticResonances || m_alTEFill[k] > 0) lTRMin += m_alTEFill[k];
  }
  const bool bPS = phaseStab(pMrProt);
  if (bPS) lTRMin += m_sP_ROD.getTotalTime() + m_PhaseStabScan.getDurationPerRequest();

  // The time from the end of the last readout to the first readout of the next repetition, without
  // phase stabilisation: rephasing less overlap, then excitation, prephasing and the first fill.
  const long G = static_cast<long>(m_alTEFill[0]) - m_lOverTime + m_lRephaseTime + m_lPrephaseTime +
                 m_lExcitationAllTime;
  sREADOUT& rLastADC = bPS ? m_PhaseStabScan.getADC() : m_aRO[m_lContrasts - 1].ADC();
  const long lDmin = RoundUpGRT(rLastADC.getMinDistanceBetweenReadout(m_aRO[0].ADC(), true));
  // The ADCs may need more distance than the gradients leave. With a gap of 2500 us and a demand
  // of 2600 us the TR grows by 100 us.
  if (G < lDmin) lTRMin += lDmin - G;
  // The minimum TR is kept in 32 bits: one that does not fit fails instead of wrapping.
  if (lTRMin > std::numeric_limits<int32_t>::max()) {
    setNLSStatus(kSeqError, kCalcTiming, "Minimum TR outside the 32-bit range", !m_bSuppressTraces);
    return false;
  }
  m_lTRMin = static_cast<int32_t>(lTRMin);

  if (m_bAvoidAcousticResonances) {
    // The minimum itself is not changed; the step to the next allowed TR goes into the fill. If
    // 7000 us lies in a forbidden band that ends at 7400 us, the fill is 400 us.
    const long A = getAllowedTR_us(m_lTRMin);
    m_lTRFill = static_cast<int32_t>(A > m_lTRMin ? A - m_lTRMin : 0);
  }
  return true;
}

bool SBBKESPKernel::calculateROStartTime(MrProt*, SeqLim*, SeqExpo*) {
  long t = static_cast<long>(m_lPrephaseTime) + m_lExcitationAllTime;
  for (long k = 0; k < m_lContrasts; ++k) {
    // The start times count from the beginning of the event block without any shift. runTiming
    // adds the shift of the current repetition just for the call.
    t += m_alTEFill[k];
    m_aRO[k].setlStartTime(t);
    t += m_aRO[k].getDurationPerRequest();
  }
  return true;
}

long SBBKESPKernel::getAllowedTR_us(long lTR) const {
  // The intervals are gone through once in their stored order. A TR raised to the end of one
  // interval is therefore still tested against those that follow it.
  for (long i = 0; i < m_ForbiddenTR.getNumberOfIntervals(); ++i) {
    double dLower = m_ForbiddenTR.getLowerLimit_ms(i) * 1000.0;
    // A limit that is off the raster is moved outwards, here downwards: 7123 and 7126 both become
    // 7120, so the band never shrinks by rounding.
    if (std::fabs(dLower / 10 - std::round(dLower / 10)) > 1e-10)
      dLower = 10 * std::round((dLower - 5) * 0.1);
    // Both limits are held between zero and 3.6e9 us, which is one hour.
    dLower = dLower < 0 ? 0 : (dLower > 3.6e9 ? 3.6e9 : dLower);
    // The added 0.1 keeps a value that lies a rounding error below a whole number from being cut
    // to the number before.
    const long lLo = static_cast<long>(dLower + 0.1);
    double dUpper = m_ForbiddenTR.getUpperLimit_ms(i) * 1000.0;
    // The upper limit moves the other way: 7123 and 7126 both become 7130.
    if (std::fabs(dUpper / 10 - std::round(dUpper / 10)) > 1e-10)
      dUpper = 10 * std::round((dUpper + 5) * 0.1);
    dUpper = dUpper < 0 ? 0 : (dUpper > 3.6e9 ? 3.6e9 : dUpper);
    const long lHi = static_cast<long>(dUpper + 0.1);
    // The limits themselves are allowed; only a TR strictly between them is raised.
    if (lLo < lTR && lTR < lHi) lTR = lHi;
  }
  return static_cast<long>(fitValueToIncrement(0, 3.6e9, static_cast<double>(lTR), 10) + 0.1);
}

// ------------------------------------------------------------------------------------------------
// Parameter dumps

bool SBBKESPKernel::printImports(MrProt* pMrProt, SeqLim* pSeqLim, const char* L) {
  if (!debugOn(pSeqLim, 0x80004)) return true;
  SEQ_TRACE_INFO("%s\n", L);
  SEQ_TRACE_INFO("%s\n", L);
  SEQ_TRACE_INFO("%s * ------------------------------------------------------------------ *", L);
  SEQ_TRACE_INFO("%s *                  Imported Parameter                                *", L);
  SEQ_TRACE_INFO("%s * ------------------------------------------------------------------ *", L);
  if (m_bMemoryOK) {
    // In calculateTiming this runs before the contrast count is checked, so the loop is bounded by
    // the array size as well.
    for (long k = 0; k < pMrProt->contrasts() && k < kMaxContrasts; ++k) {
      SEQ_TRACE_INFO("%s m_adROAsymmetryBefore[lI][%1ld] = %11.6f", L, k, m_adROAsymmetryBefore[k]);
      SEQ_TRACE_INFO("%s m_adROAsymmetryAfter[lI][%1ld]  = %11.6f", L, k, m_adROAsymmetryAfter[k]);
    }
  }
  SEQ_TRACE_INFO("%s m_FirstLineToMeasure      = %ld", L, static_cast<long>(m_lFirstLineToMeasure));
  SEQ_TRACE_INFO("%s m_lLastLineToMeasure      = %ld", L, static_cast<long>(m_lLastLineToMeasure));
  SEQ_TRACE_INFO("%s m_lFirstPartToMeasure     = %ld", L, static_cast<long>(m_lFirstPartToMeasure));
  SEQ_TRACE_INFO("%s m_lLastPartToMeasure      = %ld", L, static_cast<long>(m_lLastPartToMeasure));
  SEQ_TRACE_INFO("%s m_bBalancedGradMomentSliceSelect = %s", L,
                   m_bBalancedGradMomentSliceSelect ? "balanced" : "not balanced");
  switch (m_ReadOutGradType) {
  case Spoiler: SEQ_TRACE_INFO("%s m_ReadOutGradType         = Spoiler", L); break;
  case Constant: SEQ_TRACE_INFO("%s m_ReadOutGradType         = Constant", L); break;
  case Rewinder: SEQ_TRACE_INFO("%s m_ReadOutGradType         = Rewinder", L); break;
  case Symmetric_Rewinder:
    SEQ_TRACE_INFO("%s m_ReadOutGradType         = Symmetric_Rewinder", L);
    break;
  default: SEQ_TRACE_INFO("%s: Unknown read out gradient type \n", L); break;
  }
  if (m_pRF_Exc == nullptr) {
    setNLSStatus(kSeqError, kPrint, "Invalid pointer detected", 1);
    return false;
  }
  SEQ_TRACE_INFO("%s m_pRF_Exc->getDuration()  = %ld", L, m_pRF_Exc->getDuration());
  for (long k = 0; k < pMrProt->contrasts() && k < kMaxContrasts; ++k)
    SEQ_TRACE_INFO("%s TE[%ld]                     = %ld", L, k,
                     static_cast<long>(pMrProt->te()[k]));
  SEQ_TRACE_INFO("%s TR[0]                     = %ld", L, static_cast<long>(pMrProt->tr()[0]));
  // Printed before calculateInit clears it, so in calculateTiming this is the fill left from the
  // previous preparation.
  SEQ_TRACE_INFO("%s m_lTRFill                 = %ld", L, static_cast<long>(m_lTRFill));
  return true;
}

bool SBBKESPKernel::printResults(SeqLim* pSeqLim, const char* L) {
  if (!debugOn(pSeqLim, 0x80008)) return true;
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kPrintRes, "Invalid pointer detected", 1);
    return false;
  }
  // The star marks the read axis as the one that determined the prephasing time.
  const char* pszRead = m_ePrephaseLimitingAxis == 1 ? " *" : "";
  auto grad = [&](const char* pszName, const sGRAD_PULSE& g, const char* pszMark) {
    SEQ_TRACE_INFO("%s %s: ramp up %ld, duration %ld, ramp down %ld, amplitude %f%s", L, pszName,
                     g.getRampUpTime(), g.getDuration(), g.getRampDownTime(), g.getAmplitude(),
                     pszMark);
  };
  SEQ_TRACE_INFO("%s * ------------------------------------------------------------------ *", L);
  SEQ_TRACE_INFO("%s *                  Exported Parameter                                *", L);
  SEQ_TRACE_INFO("%s * ------------------------------------------------------------------ *", L);
  SEQ_TRACE_INFO("%s m_lExcitationAllTime      = %ld", L, static_cast<long>(m_lExcitationAllTime));
  SEQ_TRACE_INFO("%s m_lPrephaseTime           = %ld", L, static_cast<long>(m_lPrephaseTime));
  SEQ_TRACE_INFO("%s m_lRephaseTime            = %ld", L, static_cast<long>(m_lRephaseTime));
  SEQ_TRACE_INFO("%s m_lOverTime               = %ld", L, static_cast<long>(m_lOverTime));
  for (long k = 0; k < m_lContrasts; ++k)
    SEQ_TRACE_INFO("%s m_alTEMin[%ld]              = %ld", L, k, static_cast<long>(m_alTEMin[k]));
  SEQ_TRACE_INFO("%s m_lTRMin                  = %ld", L, static_cast<long>(m_lTRMin));
  for (long k = 0; k < m_lContrasts; ++k)
    SEQ_TRACE_INFO("%s m_alTEFill[%ld]             = %ld", L, k, static_cast<long>(m_alTEFill[k]));
  SEQ_TRACE_INFO("%s m_lStartTimeWakeUp        = %ld", L, static_cast<long>(m_lStartTimeWakeUp));
  SEQ_TRACE_INFO("%s slice selection amplitude = %f", L, m_pRF_WE->getGSData().getdFirstAmplitude());
  SEQ_TRACE_INFO("%s required refocusing moment = %f", L,
                   m_pRF_WE->getGSData().getdRequiredRefocusingMoment());
  SEQ_TRACE_INFO("%s m_lPrephaseFillTimeSlice  = %ld", L, static_cast<long>(m_lPrephaseFillTimeSlice));
  grad("m_sTB_3DR", m_sTB_3DR, "");
  SEQ_TRACE_INFO("%s m_dMomentum_TB_3DR        = %f", L, m_dMomentum_TB_3DR);
  SEQ_TRACE_INFO("%s m_lPrephaseFillTimePhase  = %ld", L, static_cast<long>(m_lPrephaseFillTimePhase));
  grad("m_sTB_PER", m_sTB_PER, "");
  SEQ_TRACE_INFO("%s m_lPrephaseFillTimeRead   = %ld%s", L, static_cast<long>(m_lPrephaseFillTimeRead),
                   pszRead);
  grad("m_sP_ROP", m_sP_ROP, pszRead);
  grad("m_sP_ROP_FC", m_sP_ROP_FC, pszRead);
  grad("m_sP_ROD", m_sP_ROD, "");
  return true;
}

// ------------------------------------------------------------------------------------------------
// Preparation

bool SBBKESPKernel::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  const bool bSearch = pSeqLim->isContextPrepForBinarySearch();
  const bool bNormal = pSeqLim->isContextNormal();
  if (debugOn(pSeqLim, 0x80001)) SEQ_TRACE_INFO("%s running\n", kPrep);
  if (debugOn(pSeqLim, 0x80004)) {
    SEQ_TRACE_INFO("\n\n");
    SEQ_TRACE_INFO("%s * ------------------------------------------------------------------ *\n", kPrep);
    SEQ_TRACE_INFO("%s *                  Imported Parameter                                *\n", kPrep);
    SEQ_TRACE_INFO("%s * ------------------------------------------------------------------ *\n", kPrep);
    SEQ_TRACE_INFO(isTimingCalculated() ? "%s Kernel was calculated.\n"
                                          : "%s Kernel has not been calculated, yet.\n",
                     kPrep);
    SEQ_TRACE_INFO("%s * ------------------------------------------------------------------ *\n", kPrep);
  }
  // The pulses checked below get their durations from calculateTiming. Without it they would hold
  // nothing, or values of an earlier protocol.
  if (!isTimingCalculated()) {
    setNLSStatus(kSeqError, kPrep, "Kernel timing has not been calculated, yet.\n", !bSearch);
    return false;
  }
  if (m_bSendOscBit) {
    m_sOscBit.setIdent("Osc0");
    m_sOscBit.prep(0, 10);
  }
  m_sWakeUp.setIdent("WakeUp");
  m_sWakeUp.m_lDuration = 30;

  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kPrep, "m_pRF_WE == NULL or m_pRF_Exc == NULL \n", 1);
    return false;
  }
  if (!m_pRF_WE->checkGradients(pMrProt, pSeqLim)) {
    setNLSStatus(m_pRF_WE->getNLSStatus(), kPrep, "m_pRF_WE->checkGradients", !bSearch);
    return false;
  }
  if (!prepAndCheck3D(pMrProt, pSeqLim)) return false;

  // The moment changes evenly from line to line, so the largest amplitude occurs at one end of the
  // table. If first and last line pass, those in between do too. run sets the amplitude again for
  // each line it plays.
  if (!m_TB_PE.updateAmplitude(pSeqLim, m_lFirstLineToMeasure)) {
    setNLSStatus(m_TB_PE.getNLSStatus(), kPrep, "m_TB_PE.updateAmplitude(m_lFirstLineToMeasure)",
                 !bSearch);
    return false;
  }
  if (!m_TB_PE.updateAmplitude(pSeqLim, m_lLastLineToMeasure)) {
    setNLSStatus(m_TB_PE.getNLSStatus(), kPrep, "m_TB_PE.updateAmplitude(m_lLastLineToMeasure)",
                 !bSearch);
    return false;
  }

  auto failGrad = [&](const sGRAD_PULSE& g, const char* pszLabel) {
    const NLS_STATUS lStatus = g.getNLSStatus();
    // The pulse's own code is used only if it signals a failure, so the kernel does not return
    // false with a success status.
    setNLSStatus(mrfw::isFailure(lStatus) ? lStatus : kSeqError, kPrep, pszLabel,
                 mrfw::isFailure(lStatus));
    return false;
  };
  // The times from calculateTiming are kept aside and passed to each prepPE, so both ends of the
  // table are tested with the same timing.
  const long u = m_sTB_PER.getRampUpTime();
  const long dur = m_sTB_PER.getDuration();
  const long d = m_sTB_PER.getRampDownTime();
  if (m_bUsePERewinder) {
    for (long lLine : {static_cast<long>(m_lFirstLineToMeasure), static_cast<long>(m_lLastLineToMeasure)}) {
      if (!m_sTB_PER.prepPE(u, dur, d, pMrProt, SEQ::DIR_DESCENDING, 0.0, lLine))
        return failGrad(m_sTB_PER, "m_sTB_PER.prepPE");
      if (!m_sTB_PER.check()) return failGrad(m_sTB_PER, "m_sTB_PER.check");
    }
  } else if (!m_sTB_PER.prepPE(u, dur, d, pMrProt, SEQ::DIR_DESCENDING, 0.0, 0)) {
    return failGrad(m_sTB_PER, "m_sTB_PER.prepPE");
  }

  if (!prepAndCheckROP(pMrProt, pSeqLim)) return false;

  if (!m_sP_ROD.prepAmplitude(m_sP_ROD.getRampUpTime(), m_sP_ROD.getDuration(),
                              m_sP_ROD.getRampDownTime(), m_sP_ROD.getAmplitude()))
    return failGrad(m_sP_ROD, "SBBKESPKernel::prep m_sP_ROD.prepAmplitude");

  if (!prepAndCheckAddOn(pMrProt, pSeqLim, nullptr)) return false;

  // The amplitude that is on the read axis just before the dephaser takes over.
  const double A = phaseStab(pMrProt) ? m_PhaseStabScan.getROGradient().getAmplitude()
                                      : m_aRO[m_lContrasts - 1].getdROAmplitude();
  bool bChecked = false;
  switch (m_ReadOutGradType) {
  case Rewinder:
  case Symmetric_Rewinder: bChecked = m_sP_ROD.check(); break;
  case Spoiler:
  // A spoiler or constant dephaser starts from the gradient before it and ends at zero, so its
  // ramp up covers only the difference. Checked as if it started from zero, its slew rate would
  // come out wrong. The rewinders do start from zero.
  case Constant: bChecked = m_sP_ROD.check(A, 0.0); break;
  default:
    setNLSStatus(kSeqError, kPrep, "Unknown read out gradient type.", 1);
    return false;
  }
  if (!bChecked) {
    setNLSStatus(m_sP_ROD.getNLSStatus(), kPrep, "SBBKESPKernel::prep m_sP_ROD.check", bNormal);
    return false;
  }

  setEnergyPerRequest(m_pRF_WE->getEnergyPerRequest());
  // The duration reported to the sequence holds both fills, so a fill changed after this point is
  // not contained in it.
  setDurationPerRequest(static_cast<long>(m_lTRFillEnd) + m_lTRFill + m_lTRMin);
  if (debugOn(pSeqLim, 0x80002)) SEQ_TRACE_INFO("%s finished\n", kPrep);
  m_iPrepared = 1;
  return true;
}

bool SBBKESPKernel::prepAndCheck3D(MrProt* pMrProt, SeqLim* pSeqLim) {
  const bool bSearch = pSeqLim->isContextPrepForBinarySearch();
  // The outermost partitions need the largest amplitudes, so both ends of the table are tested
  // here, the slice offset moment included.
  if (!m_TB_3D.updateAmplitude(pSeqLim, m_lFirstPartToMeasure) ||
      !m_TB_3D.updateAmplitude(pSeqLim, m_lLastPartToMeasure)) {
    setNLSStatus(m_TB_3D.getNLSStatus(), kPrep3D, "m_TB_3D.updateAmplitude(...)", !bSearch);
    return false;
  }
  auto prepCheck = [&](sGRAD_PULSE_TRAP& g, const char* pszPrep, const char* pszCheck) {
    if (!g.prepAmplitude(g.getRampUpTime(), g.getDuration(), g.getRampDownTime(), g.getAmplitude())) {
      setNLSStatus(g.getNLSStatus(), kPrep3D, pszPrep, !bSearch);
      return false;
    }
    if (!g.check()) {
      setNLSStatus(g.getNLSStatus(), kPrep3D, pszCheck, !bSearch);
      return false;
    }
    return true;
  };
  // Only lobes that runTiming plays are prepared here. In the plain case the table does the
  // refocusing and both lobes are empty.
  if (m_bFlowCompSliceSelection) {
    if (!prepCheck(m_sP_3D, "m_sP_3D.prepAmplitude", "m_sP_3D.check")) return false;
    if (!prepCheck(m_sP_3D_FC, "m_sP_3D_FC.prepAmplitude", "m_sP_3D_FC.check")) return false;
  } else if (m_bFlowCompPartitionEncode) {
    if (!prepCheck(m_sP_3D, "m_sP_3D.prepAmplitude", "m_sP_3D.check")) return false;
  }

  const long u = m_sTB_3DR.getRampUpTime();
  const long dur = m_sTB_3DR.getDuration();
  const long d = m_sTB_3DR.getRampDownTime();
  auto fail3DR = [&](const char* pszLabel) {
    const NLS_STATUS lStatus = m_sTB_3DR.getNLSStatus();
    setNLSStatus(mrfw::isFailure(lStatus) ? lStatus : kSeqError, kPrep3D, pszLabel, 1);
    return false;
  };
  if (m_bUsePERewinder) {
    // Calculated again without the thickness factor. The scaled value served to size the timing;
    // the pulse has to carry the true moment.
    m_dMomentum_TB_3DR = m_bBalancedGradMomentSliceSelect ? m_dMomentum_TB_3D
                                                          : -m_dRelSSDephasingMoment * m_dMomentum_TB_3D;
    for (long lPar : {static_cast<long>(m_lFirstPartToMeasure), static_cast<long>(m_lLastPartToMeasure)}) {
      if (!m_sTB_3DR.prep3D(u, dur, d, pMrProt, SEQ::DIR_DESCENDING, m_dMomentum_TB_3DR, lPar))
        return fail3DR("m_sTB_3DR.prep3D");
      if (!m_sTB_3DR.check()) return fail3DR("m_sTB_3DR.check");
    }
  } else if (!m_sTB_3DR.prep3D(u, dur, d, pMrProt, SEQ::DIR_DESCENDING, 0.0, 0)) {
    return fail3DR("m_sTB_3DR.prep3D");
  }
  return true;
}

bool SBBKESPKernel::prepAndCheckROP(MrProt*, SeqLim*) {
  auto prepCheck = [&](sGRAD_PULSE_TRAP& g, const char* pszPrep, const char* pszCheck) {
    const char* pszStep = prepAndCheckTrapezoid(g, pszPrep, pszCheck);
    if (pszStep == nullptr) return true;
    setNLSStatus(g.getNLSStatus(), kPrepROP, pszStep, 1);
    return false;
  };
  // The first lobe exists only with read flow compensation. The second one is needed in either
  // case, as it is also the plain prephaser.
  if (m_bFlowCompRead &&
      !prepCheck(m_sP_ROP_FC, "m_sP_ROP_FC.prepAmplitude", "m_sP_ROP_FC.check"))
    return false;
  return prepCheck(m_sP_ROP, "m_sP_ROP.prepAmplitude", "m_sP_ROP.check");
}

// ------------------------------------------------------------------------------------------------
// Run

void SBBKESPKernel::runSetMdhCeco(long i) {
  MdhProxy& rMdh = m_aRO[i].Mdh();
  rMdh.setEchoCounter(static_cast<uint16_t>(i));
  if (i >= 1) {
    MrBitField<64> mask = rMdh.getEvalInfoMask();
    // The header was copied from the first echo, and only that one may keep this flag. The coil
    // selection is the same for all echoes of a repetition.
    mask.setFlags(MDH_MDS_REF_POSITION, false);
    rMdh.setEvalInfoMask(mask);
    rMdh.setCoilSelectIndex(m_aRO[0].Mdh().getCoilSelectIndex());
  }
}

bool SBBKESPKernel::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  // A kernel whose allocation failed plays nothing.
  if (!m_bMemoryOK) {
    setNLSStatus(kSeqError, kRun, "Can't allocate dynamic memory in SBBKESPKernel\n", 1);
    return false;
  }
  const long n = m_lContrasts;
  const bool bPS = phaseStab(pMrProt);

  // 1. Headers of the further contrasts follow the first; last-scan flags move to the last ADC.
  if (n > 1) {
    // Flags and counters set by the caller on the first header reach every contrast this way. It
    // has to happen before the values of the single contrasts are written below.
    for (long i = 1; i < n; ++i) m_aRO[i].Mdh() = m_aRO[0].Mdh();
    for (const MrBitField<64>* pFlag : {&MDH_LASTSCANINCONCAT, &MDH_LASTSCANINMEAS}) {
      if (!m_aRO[0].Mdh().getEvalInfoMask().containsFlags(*pFlag)) continue;
      for (long i = 0; i + 1 < n; ++i) {
        // The flag is handed on from readout to readout until only the last one has it. The copies
        // made above all carry it, so each has to be cleared in turn; otherwise the scan would be
        // marked as finished before its last echo.
        m_aRO[i].Mdh().clearFlags(*pFlag);
        m_aRO[i + 1].Mdh().addToEvalInfoMask(*pFlag);
      }
    }
  }
  // 2.
  if (bPS && pMrProt->contrasts() == 2) {
    m_aRO[1].Mdh().clearFlags(MDH_PHASEFFT);
    m_aRO[1].Mdh().clearFlags(MDH_D3FFT);
  }
  // 3.-5.
  m_PhaseStabScan.setbLastScanInConcat(m_bLastScanInConcat);
  m_PhaseStabScan.setbLastScanInMeas(m_bLastScanInMeas);
  runSetMdh();
  for (long i = 0; i < n; ++i) {
    MdhProxy& rMdh = m_aRO[i].Mdh();
    stampCounters(rMdh, m_lLineNumber, m_lPartNumber);
    runSetMdhCeco(i);
    runSetMdhCset(i);
    const long lBaseRes = pMrProt->kSpace().baseResolution();
    // The echo position as a column, rounded to the nearest: 0.5 of 256 columns is 128, and 0.25
    // is 64.
    rMdh.setKSpaceCentreColumn(static_cast<uint16_t>(
        static_cast<int>(m_aRO[i].getdExactReadOutAsym() * lBaseRes + 0.5)));
    stampCentres(rMdh, m_lKSpaceCenterLine, m_lKSpaceCenterPartition, bPS, pMrProt->te()[i]);
  }
  // 6.
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kRun, "m_pRF_WE == NULL or m_pRF_Exc == NULL \n", 1);
    return false;
  }
  // 7. The receiver follows the transmitter phase.
  const long L = m_lLineNumber - m_lKSpaceCenterLine;
  const long P = m_lPartNumber - m_lKSpaceCenterPartition;
  const double x = runPhaseCycle();
  // The transmitter phase is the phase cycle plus RF spoiling. Both are added to each ADC below,
  // so that the signal keeps the same phase from one repetition to the next.
  m_pRF_WE->setRFPhase(x + m_dRFSpoilPhase);
  for (long i = 0; i < n; ++i) {
    // Sets the receiver for this line, partition and slice. The phase is added afterwards, since
    // the update would otherwise replace it.
    m_aRO[i].updateFreqPhase(L, P, pSLC, 0.0);
    m_aRO[i].increaseADCPhase(x + m_dRFSpoilPhase);
  }
  // 8., 9.
  const bool bNormal = pSeqLim->isContextNormal();
  if (!m_TB_PE.updateAmplitude(pSeqLim, L)) {
    setNLSStatus(m_TB_PE.getNLSStatus(), kRun,
                 "Update of gradient amplitude for next phase encoding step failed", bNormal);
    return false;
  }
  if (!m_TB_3D.updateAmplitude(pSeqLim, P)) {
    setNLSStatus(m_TB_3D.getNLSStatus(), kRun,
                 "Update of gradient amplitude for next partition encoding step failed", bNormal);
    return false;
  }
  // 10.
  if (m_bUsePERewinder) {
    // The short form sets only the amplitude and keeps the timing that prep has checked.
    if (!m_sTB_PER.prepPE(pMrProt, L)) {
      setNLSStatus(m_sTB_PER.getNLSStatus(), kRun, "m_sTB_PER.prepPE", 1);
      return false;
    }
    if (!m_sTB_3DR.prep3D(pMrProt, P)) {
      setNLSStatus(m_sTB_3DR.getNLSStatus(), kRun, "m_sTB_3DR.prep3D", 1);
      return false;
    }
  } else {
    // The pulses stay in the event block with no effect, so runTiming needs no case of its own.
    m_sTB_PER.setAmplitude(0.0);
    m_sTB_3DR.setAmplitude(0.0);
  }
#ifdef SBBKESPKERNEL_RUN_TIME_STAMPS
  runTimeStamps(L, P);
#endif
  // 11.
  return runTiming(pMrProt, pSeqLim, pSeqExpo, pSLC, L, P);
}

// Joins the slice gradient to the ramp of the event block before. If that ramp takes longer than
// this kernel's own lead time and ramp, an extra slice pulse is played first and everything else
// is moved back by the time returned in plTimeShift.
bool SBBKESPKernel::runAdditionalTiming(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*, long* plTimeShift) {
  *plTimeShift = 0;
  if (m_pRF_WE == nullptr) return true;
  const long R = m_lRampTimeOfPreviousEB;
  const GradAxisDataForSBBExcitation& G = m_pRF_WE->getGSData();
  const long Q = m_pRF_WE->getRequiredLeadTime();
  // With a previous ramp of 400 us, an own ramp of 200 us and 100 us lead time, 300 is less than
  // 400 and the shift becomes 300 us. The train, which starts at lead time plus shift, then begins
  // at 400 us.
  if (G.getlRampTime() + Q < R) {
    *plTimeShift = R - Q;
    m_lTRFillEnd += static_cast<int32_t>(Q);
    m_sP_GFTss.setAxis(SEQ::AXIS_SLICE);
    m_sP_GFTss.setStartTime(0);
    // Ramp up and duration are equal, so the pulse has no flat top. It reaches its amplitude after
    // R and starts to fall just when the train starts.
    if (!m_sP_GFTss.prepAmplitude(R, R, G.getlRampTime(), G.getdLastAmplitude())) {
      setNLSStatus(m_sP_GFTss.getNLSStatus());
      SEQ_TRACE_ERROR("Error at '%s'(%d)", __FILE__, __LINE__);
      return false;
    }
    m_sP_GFTss.run(0);
  }
  return true;
}

bool SBBKESPKernel::failRun(NLS_STATUS lStatus, int32_t lTRFillEnd) {
  // The next kernel starts clean: no open block, the end fill as on entry.
  setNLSStatus(lStatus);
  m_lTRFillEnd = lTRFillEnd;
  // Each failure between fRTEBInit and fRTEBFinish has to leave through this method, as the block
  // would stay open otherwise.
  mrfw_fRTEBAbort();
  return false;
}

bool SBBKESPKernel::runTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC,
                              long, long) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kRunTiming, "m_pRF_WE == NULL\n", 1);
    return false;
  }
  // runAdditionalTiming may add to the end fill. The value is restored on each way out, so it does
  // not grow from repetition to repetition.
  const int32_t lTRFillEndAtEntry = m_lTRFillEnd;
  fRTEBInit(pSLC->getROT_MATRIX(), m_iAdjUpdate);
  // The adjustment update is requested for one block only and is used up by opening it.
  m_iAdjUpdate = 0;
  m_bUpdateRotationMatrix = false;

  // T0 moves the whole kernel within its block, so it enters every start time below.
  long T0 = 0;
  if (!runAdditionalTiming(pMrProt, pSeqLim, pSeqExpo, pSLC, &T0)) {
    setNLSStatus(kSeqError, kRunTiming, "Error during execution of KESPKernel::runAdditionalTiming().", 1);
    return failRun(kSeqError, lTRFillEndAtEntry);
  }
  // The arguments after the time are frequency and phase, RF pulse, ADC, then the phase, read and
  // slice gradients and the sync event. Events are entered axis by axis and not in order of time.
  if (m_bSendOscBit) fRTEI(T0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sOscBit);
  if (m_bSendWakeUpBit)
    fRTEI(m_lStartTimeWakeUp + T0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sWakeUp);

  // The flip angle of this request, within the flip-angle array.
  if (m_pdFlipAngleArray != nullptr) {
    // The index is tested for being negative before it is cast; as an unsigned number, -1 would be
    // a very large value.
    if (m_lRunIndex < 0 || static_cast<uint32_t>(m_lRunIndex) >= m_uFlipAngleArraySize ||
        !m_pRF_WE->setRunIndex(m_lRunIndex)) {
      setNLSStatus(kSeqError, kRunTiming, "Run index outside the flip-angle array.", 1);
      return failRun(kSeqError, lTRFillEndAtEntry);
    }
  }

  m_pRF_WE->setStartTimeInEventBlock(m_pRF_WE->getRequiredLeadTime() + T0);
  if (!m_pRF_WE->run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
    const NLS_STATUS lStatus = m_pRF_WE->getNLSStatus();
    setNLSStatus(lStatus, kRunTiming, "Error in m_pRF_WE->run(...) at runtime", mrfw::isFailure(lStatus));
    return failRun(mrfw::isFailure(lStatus) ? lStatus : kSeqError, lTRFillEndAtEntry);
  }

  // The end of the excitation within the block. Prephasing starts here.
  const long E = m_lExcitationAllTime + T0;
  const long F = m_pRF_WE->getRampTimeOutsideSBB();
  const long lFill0 = m_alTEFill[0];
  if (m_bFlowCompSliceSelection) {
    // The refocusing lobes follow the slice gradient directly, and the TE fill is placed after
    // them, in front of the table.
    fRTEI(E + F, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sP_3D_FC, nullptr);
    fRTEI(E + F + m_sP_3D_FC.getTotalTime(), nullptr, nullptr, nullptr, nullptr, nullptr, &m_sP_3D,
          nullptr);
    m_TB_3D.setlStartTime(E + F + m_sP_3D_FC.getTotalTime() + m_sP_3D.getTotalTime() + lFill0 +
                          m_lPrephaseFillTimeSlice);
  } else if (m_bFlowCompPartitionEncode) {
    fRTEI(E + F, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sP_3D, nullptr);
    // The table follows the refocusing gradient, so it ends at the first readout's start.
    m_TB_3D.setlStartTime(E + F + m_sP_3D.getTotalTime() + lFill0 + m_lPrephaseFillTimeSlice);
  } else {
    // Here the table also refocuses the slice, so it starts right after the excitation's ramp down
    // and the TE fill passes after it.
    m_TB_3D.setlStartTime(E + F);
  }
  m_TB_3D.run(pMrProt, pSeqLim, pSeqExpo, pSLC);
  // Line encoding waits for the first TE fill, so it ends when the first readout begins.
  m_TB_PE.setlStartTime(E + lFill0 + m_lPrephaseFillTimePhase);
  m_TB_PE.run(pMrProt, pSeqLim, pSeqExpo, pSLC);

  long lAllFills = 0;
  for (long k = 0; k < m_lContrasts; ++k) lAllFills += m_alTEFill[k];
  // The end of the last readout, with its ramp down left out unless the readout counts it.
  // Rewinders, dephaser and the end of the block are placed from here.
  const long lAfterReadouts = E + m_lPrephaseTime + m_lROAllTime + lAllFills;
  fRTEI(lAfterReadouts, nullptr, nullptr, nullptr, &m_sTB_PER, nullptr, &m_sTB_3DR, nullptr);

  const bool bPS = phaseStab(pMrProt);
  long lEnd = lAfterReadouts + m_lTRFill - m_lOverTime + m_lRephaseTime;
  if (bPS) lEnd += m_sP_ROD.getTotalTime() + m_PhaseStabScan.getDurationPerRequest();
  // A time without any event sets the length of the block. It lies before the end of the last ramp
  // by the overlap, which lets the next block start during that ramp.
  fRTEI(lEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (m_lTRFillEnd > 0)
    fRTEI(lEnd + m_lTRFillEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

  if (m_bFlowCompRead) {
    fRTEI(E + m_lPrephaseFillTimeRead + lFill0, nullptr, nullptr, nullptr, nullptr, &m_sP_ROP_FC,
          nullptr, nullptr);
  }
  // Without flow compensation the first lobe has zero length and the fill is zero, so the same sum
  // places the single prephaser.
  fRTEI(E + m_sP_ROP_FC.getTotalTime() + m_lPrephaseFillTimeRead + lFill0, nullptr, nullptr, nullptr,
        nullptr, &m_sP_ROP, nullptr, nullptr);

  long lROD = lAfterReadouts;
  if (bPS) {
    // The extra echo starts after the rewinders, and the dephaser follows at its end.
    lROD += m_lRephaseTime;
    m_PhaseStabScan.setlStartTime(lROD);
    m_PhaseStabScan.setlTimeFromRF(m_lTEFromExcitation - m_lExcitationAllTime + lROD);
    m_PhaseStabScan.setdRFSpoilPhase(m_dRFSpoilPhase);
    m_PhaseStabScan.run(pMrProt, pSeqLim, pSeqExpo, pSLC);
    lROD += m_PhaseStabScan.getDurationPerRequest();
  } else if (m_ReadOutGradType == Rewinder || m_ReadOutGradType == Symmetric_Rewinder) {
    // A rewinder must not overlap the readout's ramp down, so it waits for it.
    lROD += m_aRO[m_lContrasts - 1].getlRampDownTime();
  }
  fRTEI(lROD, nullptr, nullptr, nullptr, nullptr, &m_sP_ROD, nullptr, nullptr);

  for (long k = 0; k < m_lContrasts; ++k) {
    const long lStart = m_aRO[k].getlStartTime();
    // The shift is applied only for this call. Restoring the start time below keeps the shifts of
    // successive repetitions from adding up.
    m_aRO[k].setlStartTime(lStart + T0);
    m_aRO[k].run(pMrProt, pSeqLim, pSeqExpo, pSLC);
    m_aRO[k].setlStartTime(lStart);
  }

  const NLS_STATUS lFinish = fRTEBFinish();
  setNLSStatus(lFinish);
  if (mrfw::isFailure(lFinish)) {
    SEQ_TRACE_ERROR("%s : fRTEBFinish() [*0030*] returned with an error : NLS_CODE : 0x%lx",
                     kRunTiming, static_cast<unsigned long>(lFinish));
    m_lTRFillEnd = lTRFillEndAtEntry;
    return false;
  }
  // Duration and start of the next repetition rely on the fill the caller has set, so any addition
  // made for this block is dropped.
  m_lTRFillEnd = lTRFillEndAtEntry;
  return true;
}

// ================================================================================================
// SeqBuildBlockKESPKernel: the second gradient-echo kernel class.

#include <cstdio>
#include <type_traits>

namespace {

constexpr const char* kK2CalcTiming = "SeqBuildBlockKESPKernel::calculateTiming";
constexpr const char* kK2CheckSetting = "SeqBuildBlockKESPKernel::calculateCheckSetting";
constexpr const char* kK2SelectWE = "SeqBuildBlockKESPKernel::calculateSelectWEPulse";
constexpr const char* kK2PrepWE = "SeqBuildBlockKESPKernel::calculatePrepWEPulse";
constexpr const char* kK2Calc3D = "SeqBuildBlockKESPKernel::calculate3DGradientTables";
constexpr const char* kK2CalcPE = "SeqBuildBlockKESPKernel::calculatePEGradientTables";
constexpr const char* kK2RampDown = "SeqBuildBlockKESPKernel::calculateRORampDownTime";
constexpr const char* kK2CalcROP = "SeqBuildBlockKESPKernel::calculateROP";
constexpr const char* kK2CalcROD = "SeqBuildBlockKESPKernel::calculateROD";
constexpr const char* kK2Prephase = "SeqBuildBlockKESPKernel::calculatePrephaseTime";
constexpr const char* kK2Rephase = "SeqBuildBlockKESPKernel::calculateRephaseTime";
constexpr const char* kK2OverTime = "SeqBuildBlockKESPKernel::calculateOverTime";
constexpr const char* kK2Prep = "SeqBuildBlockKESPKernel::prep";
constexpr const char* kK2PrepRO = "SeqBuildBlockKESPKernel::prepAndCheckRO";
constexpr const char* kK2Run = "SeqBuildBlockKESPKernel::run";
constexpr const char* kK2RunTiming = "SeqBuildBlockKESPKernel::runTiming";
constexpr const char* kK2SetRF = "SeqBuildBlockKESPKernel::setRFPulseForExcitation";
constexpr const char* kK2UpdGradPerf = "SeqBuildBlockKESPKernel::updateGradPerf";
constexpr const char* kK2NoWE = "m_pRF_WE == NULL or m_pRF_Exc == NULL \n";
constexpr const char* kK2UnknownROType = "Unknown read out gradient type.";
constexpr const char* kK2Rule =
    "%s * ------------------------------------------------------------------ *\n";

// A time rounded up to the 10 us raster as fitValueToIncrement(0, 3 600 000 000, t, 10) does it.
long rasterUp(double t) { return static_cast<long>(fitValueToIncrement(0, 3.6e9, t, 10) + 0.1); }

// A time counted to the nearest whole sample of dwell w, as a time.
long wholeSamples(double t, double w) { return static_cast<long>(static_cast<long>(t / w + 0.5) * w); }

bool inSearch(SeqLim* pSeqLim) { return pSeqLim->isContextPrepForBinarySearch(); }

// A failure code has one of the two top bits set.
bool isFailureCode(NLS_STATUS lStatus) { return mrfw::isFailure(lStatus); }

// With these two types the dephaser takes over directly at the end of the last readout. The other
// types wait until that readout has ramped down, which changes the sums for rephasing time and
// overlap.
bool isShortROD(ROGradientType e) { return e == Spoiler || e == Constant; }
// Relies on the order of the enumeration, with Spoiler as its first and Symmetric_Rewinder as its
// last value.
bool isKnownROType(ROGradientType e) { return e >= Spoiler && e <= Symmetric_Rewinder; }

} // namespace

// ------------------------------------------------------------------------------------------------
// Construction

SeqBuildBlockKESPKernel::SeqBuildBlockKESPKernel(SBBList* pSBBList)
    : SeqBuildBlock(pSBBList),
      m_sTB_3D("3D phase encoding gradient"),
      m_sTB_3DR("3D phase encoding rewinder"),
      m_sP_ROP("Read out prephasing gradient"),
      m_sP_ROP_FC(),
      m_sP_3D_FC(),
      m_sP_ROD("Read out dephasing gradient"),
      m_sTB_PE("Phase encoding gradient"),
      m_sTB_PER("Phase encoding rewinder"),
      m_RF_WE121_180(nullptr, false, 180.0, 3, "Excit"),
      m_RF_WE121_90(nullptr, false, 90.0, 3, "Excit"),
      m_RF_WE11_45(nullptr, false, 45.0, 2, "Excit"),
      m_RF_WE11_medium(nullptr, false, 75.0, 2, "Excit"),
      m_RF_WE11_180(nullptr, false, 180.0, 2, "Excit"),
      m_PhaseStabScan(nullptr),
      m_RF_WE11_90(nullptr, false, 90.0, 2, "Excit") {
  setIdent("SBBKernel");
  for (sGRAD_PULSE* pGrad : {&m_sP_ROP, &m_sP_ROP_FC, &m_sP_ROD}) pGrad->setAxis(SEQ::AXIS_READOUT);
  m_sP_3D_FC.setAxis(SEQ::AXIS_SLICE);

  // Each failed allocation is recorded; the others still take place.
  m_sP_RO = new (std::nothrow) sGRAD_PULSE_RO[kMaxContrasts];
  auto allocate = [&](auto*& p) {
    using T = std::remove_reference_t<decltype(*p)>;
    // The element type is taken from the pointer, so one lambda serves the integer and the
    // floating-point arrays.
    p = new (std::nothrow) T[kMaxContrasts];
    if (p == nullptr) m_bMemoryAllocated = false;
  };
  if (m_sP_RO == nullptr) m_bMemoryAllocated = false;
  allocate(m_alTEMin);
  allocate(m_alTEFill);
  allocate(m_lADCDatTime);
  allocate(m_lTimeToADC);
  allocate(m_lADCZeroBefore);
  allocate(m_lADCZeroAfter);
  allocate(m_lROFlatToEcho);
  allocate(m_adRelWinWidthCol);
  allocate(m_adRelWinAsymCol);
  allocate(m_adRelCenterCol);
  if (m_bMemoryAllocated) {
    for (long k = 0; k < kMaxContrasts; ++k) {
      // The window shapes start at zero as well, which means an empty acquisition window. They
      // have to be set for each contrast before the timing is calculated.
      m_alTEMin[k] = m_alTEFill[k] = m_lADCDatTime[k] = m_lTimeToADC[k] = 0;
      m_lADCZeroBefore[k] = m_lADCZeroAfter[k] = m_lROFlatToEcho[k] = 0;
      m_adRelWinWidthCol[k] = m_adRelWinAsymCol[k] = m_adRelCenterCol[k] = 0.0;
    }
  }
  if (m_sP_RO != nullptr) {
    for (long k = 0; k < kMaxContrasts; ++k) m_sP_RO[k].setIdent("PulRO");
  }
  for (long k = 0; k < kMaxContrasts; ++k) m_ADC[k].setIdent("ADC");
}

SeqBuildBlockKESPKernel::~SeqBuildBlockKESPKernel() {
  // The class owns the arrays. Those whose allocation failed are null, which delete[] accepts.
  delete[] m_sP_RO;
  delete[] m_alTEMin;
  delete[] m_alTEFill;
  delete[] m_lADCDatTime;
  delete[] m_lTimeToADC;
  delete[] m_lADCZeroBefore;
  delete[] m_lADCZeroAfter;
  delete[] m_lROFlatToEcho;
  delete[] m_adRelWinWidthCol;
  delete[] m_adRelWinAsymCol;
  delete[] m_adRelCenterCol;
}

// ------------------------------------------------------------------------------------------------
// Configuration

long SeqBuildBlockKESPKernel::contrastSlot(long k) const {
  // Covers a bad index and failed allocation alike, so the accessors need only this one test
  // before they touch an array.
  if (k >= 0 && k < kMaxContrasts && m_bMemoryAllocated) return k;
  mrfw::countFault(mrfw::Fault::IndexOutOfRange);
  return -1;
}

void SeqBuildBlockKESPKernel::setadRelWinWidthCol(long k, double d) {
  if (contrastSlot(k) < 0) return;
  m_adRelWinWidthCol[k] = d;
  // The window shape enters ADC timing, gradient lengths and echo times, so a changed value makes
  // the present timing useless.
  invalidate();
}

void SeqBuildBlockKESPKernel::setadRelWinAsymCol(long k, double d) {
  if (contrastSlot(k) < 0) return;
  m_adRelWinAsymCol[k] = d;
  invalidate();
}

void SeqBuildBlockKESPKernel::setadRelCenterCol(long k, double d) {
  if (contrastSlot(k) < 0) return;
  m_adRelCenterCol[k] = d;
  invalidate();
}

double SeqBuildBlockKESPKernel::getadRelWinAsymCol(long k) const {
  return contrastSlot(k) < 0 ? 0.0 : m_adRelWinAsymCol[k];
}

double SeqBuildBlockKESPKernel::getadRelCenterCol(long k) const {
  return contrastSlot(k) < 0 ? 0.0 : m_adRelCenterCol[k];
}

long SeqBuildBlockKESPKernel::getADCZeroBefore(long k) const {
  return contrastSlot(k) < 0 ? 0 : m_lADCZeroBefore[k];
}

long SeqBuildBlockKESPKernel::getADCZeroAfter(long k) const {
  return contrastSlot(k) < 0 ? 0 : m_lADCZeroAfter[k];
}

long SeqBuildBlockKESPKernel::getlRealisedTE(long k) const {
  // Reports the TE that is played, added up from the events, because the fills are rounded to the
  // raster and can miss the protocol's value. With a gradient time of 3778 us and a fill pair of
  // 1220 us, 4998 us are played where the protocol asks for 5000.
  if (contrastSlot(k) < 0 || k >= m_lContrasts || k >= kMaxPlayedContrasts || m_sP_RO == nullptr)
    return 0;
  // Excitation centre to the first echo: the gradients' minimum plus both fills.
  const long lTE0 = m_lExcitationDelay + m_lROFlatToEcho[0] + m_lPrephaseTime +
                    m_lTEFromExcitation + 2 * m_alTEFill[0];
  if (k == 0) return lTE0;
  // The second echo: the rest of readout 0, the ramp of readout 1 up to its echo, both fills.
  return lTE0 - m_lROFlatToEcho[0] + m_sP_RO[0].getFlatTopTime() + m_sP_RO[0].getRampDownTime() +
         m_sP_RO[1].getRampUpTime() + m_lROFlatToEcho[1] + m_lSecondEchoFill + 2 * m_alTEFill[1];
}

bool SeqBuildBlockKESPKernel::setRFPulseForExcitation(sRF_PULSE* pSRF) {
  // Comes before the check, so a refused pulse also withdraws the timing, while the former pulse
  // stays in place.
  invalidate();
  const char* pszError = singleExcitationFault(pSRF);
  if (pszError != nullptr) {
    setNLSStatus(kSeqError, kK2SetRF, pszError, 1);
    return false;
  }
  m_pRF_Exc = pSRF;
  return true;
}

bool SeqBuildBlockKESPKernel::setRFPulseForExcitation(sRF_PULSE* pSRF_Exc, sRF_PULSE* pSRF_Pre) {
  invalidate();
  const char* pszError = excitationPairFault(pSRF_Exc, pSRF_Pre);
  if (pszError != nullptr) {
    setNLSStatus(kSeqError, kK2SetRF, pszError, 1);
    return false;
  }
  // Stored only after both pulses have passed. The preparation pulse is demanded by
  // calculateCheckSetting when the Tovasic pre-scan is switched on.
  m_pRF_Pre = pSRF_Pre;
  m_pRF_Exc = pSRF_Exc;
  return true;
}

bool SeqBuildBlockKESPKernel::updateGradPerf(SEQ::Gradients eMode) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kK2UpdGradPerf, "m_pRF_WE == NULL", 1);
    return false;
  }
  // The train has two sets of limits and chooses the mode itself, so it gets the values of all
  // three modes in the order fast, normal, whisper.
  for (long k = 0; k < 2; ++k) {
    const double adRise[3] = {getMinRiseTime(SEQ::GRAD_FAST, k), getMinRiseTime(SEQ::GRAD_NORMAL, k),
                              getMinRiseTime(SEQ::GRAD_WHISPER, k)};
    const double adMag[3] = {getMaxMagnitude(SEQ::GRAD_FAST, k), getMaxMagnitude(SEQ::GRAD_NORMAL, k),
                             getMaxMagnitude(SEQ::GRAD_WHISPER, k)};
    m_pRF_WE->setMinRiseTimes(adRise, k);
    m_pRF_WE->setMaxMagnitudes(adMag, k);
  }
  for (long k = 0; k < 2; ++k) {
    m_pRF_WE->setMinRiseTimeGSWD(getMinRiseTime(SEQ::GRAD_FAST_GSWD_RISETIME, k), k);
    m_pRF_WE->setMaxMagnitudeGSWD(getMaxMagnitude(SEQ::GRAD_FAST_GSWD_RISETIME, k), k);
  }
  // The kernel's own pulses get just the pair for the mode in use. The second argument is the
  // gradient group: 0 slice, 2 phase, 3 partition, 4 read prephasing, 5 readout, 6 dephaser.
  auto hand = [&](sGRAD_PULSE& rGrad, long k) {
    rGrad.setMinRiseTime(getMinRiseTime(eMode, k));
    rGrad.setMaxMagnitude(getMaxMagnitude(eMode, k));
  };
  hand(m_sP_3D_FC, 0);
  hand(m_sTB_PE, 2);
  hand(m_sTB_PER, 2);
  hand(m_sTB_3D, 3);
  hand(m_sTB_3DR, 3);
  hand(m_sP_ROP, 4);
  hand(m_sP_ROP_FC, 4);
  if (m_sP_RO != nullptr) {
    // Only the contrasts that can be played get limits. Ramps of a further readout could not be
    // sized, which is one reason why calculateCheckSetting restricts the count.
    for (long k = 0; k < kMaxPlayedContrasts; ++k) hand(m_sP_RO[k], 5);
  }
  hand(m_sP_ROD, 6);
  return true;
}

// ------------------------------------------------------------------------------------------------
// Timing calculation

bool SeqBuildBlockKESPKernel::calculateTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static GPAProxy theGPA;
  // Cleared first, so that a calculation that stops at any step leaves prep refusing.
  m_bCalculated = false;
  // The dwell time is held in nanoseconds and the limit is asked for in microseconds, hence the
  // factor of 0.001.
  m_lMinDurationReadoutToReadout = static_cast<long>(SysProperties::getMinDurationBetweenReadoutAndReadout(
      static_cast<double>(pMrProt->rxSpec().effDwellTime()[0]) * 0.001));
  if (debugOn(pSeqLim, 0x80001)) SEQ_TRACE_INFO("%s running\n", kK2CalcTiming);
  printImports(pMrProt, pSeqLim, kK2CalcTiming);
  calculateInit(pMrProt, pSeqLim, pSeqExpo);
  if (!calculateCheckSetting(pMrProt, pSeqLim)) return false;

  const long lFlowComp = pMrProt->flowComp()[0];
  // As used here, 2 compensates read and slice, 4 read only and 8 slice only.
  m_bFlowCompRead = lFlowComp == 2 || lFlowComp == 4;
  m_bFlowCompSlice = lFlowComp == 2 || lFlowComp == 8;

  if (KernelCalculationLimits* pLimits = getPointerToCalculationLimits()) {
    readLimitFactors(*pLimits, pMrProt, m_dFactorForPixelSizeRO, m_dFactorForUpperPixelSizeRO,
                     m_dFactorForPixelSizePE, m_dFactorForPixelSize3D, m_dFactorForSliceThickness);
  }

  // The ADC comes first because its duration determines the readout amplitude and its window the
  // length of the flat top.
  calculatePrepADC(pMrProt, pSeqLim);
  if (!calculateSelectWEPulse(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!updateGradPerf(static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode()))) return false;
  if (!calculatePrepWEPulse(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!calculate3DGradientTables(pMrProt, pSeqLim)) return false;
  if (!calculatePEGradientTables(pMrProt)) return false;

  m_dMomentum_RO = fGSLGetROMoment(pMrProt);
  // The amplitude is needed for the ramps, and ramps and amplitude for the prephaser.
  // calculateRODuration comes last, because with two contrasts it balances the moment of the
  // prephaser against the second echo.
  calculateROAmplitude();
  if (!calculateRORampUpTime(pMrProt)) return false;
  if (!calculateRORampDownTime(pMrProt)) return false;
  if (!calculateROP(pMrProt, pSeqLim)) return false;
  if (!calculateRODuration(pMrProt)) return false;

  // Half of the difference between ADC and flat top centres the ADC. A flat top of 2560 us and an
  // ADC of 2540 us give a shift of 10 us.
  m_lSymRewinderADCShift =
      m_ReadOutGradType == Symmetric_Rewinder
          ? std::labs(m_ADC[0].getRoundedDuration(1) - m_sP_RO[0].getFlatTopTime()) / 2
          : 0;
  if (!calculatePrephaseTime(pMrProt, pSeqLim)) return false;

  const bool bPS = pMrProt->phaseStabilize();
  const long lLast = m_lContrasts - 1;
  if (bPS) {
    m_PhaseStabScan.setRampDownTimeIn(m_sP_RO[lLast].getRampDownTime());
    m_PhaseStabScan.setReferenceADC(&m_ADC[0]);
    m_PhaseStabScan.setFactorForPixelSizeRO(m_dFactorForPixelSizeRO);
    m_PhaseStabScan.setlZeroPaddingAfterLastADC(m_lADCZeroAfter[lLast]);
    // The read moment reached when the extra echo starts: prephasing plus all readouts. The block
    // needs it to place its own echo.
    double dMomentIn =
        m_sP_ROP_FC.getMomentumTOT() + m_sP_ROP.getMomentumTOT() + m_sP_RO[0].getMomentumTOT();
    if (pMrProt->contrasts() == 2) dMomentIn += m_sP_RO[1].getMomentumTOT();
    m_PhaseStabScan.setROMomentIn(dMomentIn);
    // The block reads out with the opposite sign of the last readout.
    m_PhaseStabScan.setPolarity(m_sP_RO[lLast].getAmplitude() < 0 ? -1 : 1);
    sGRAD_PULSE_RO& rPS = m_PhaseStabScan.getROGradient();
    const double dHandOver = phaseStabForProtocol(m_PhaseStabScan, m_sP_ROD, pMrProt, pSeqLim);
    switch (m_ReadOutGradType) {
    case Spoiler:
      // The dephaser continues the block's gradient: the hand-over ramp reaches full amplitude.
      rPS.setRampDownTime(rasterUp(dHandOver));
      m_PhaseStabScan.setbROGradientRampDown(false);
      break;
    case Constant:
    case Rewinder:
    case Symmetric_Rewinder:
      // The block sizes its own ramp-down again (nothing left from an earlier spoiler set-up).
      rPS.setRampDownTime(0);
      m_PhaseStabScan.setbROGradientRampDown(true);
      break;
    default:
      setNLSStatus(kSeqError, kK2CalcTiming, kK2UnknownROType, 1);
      return false;
    }
    // The ramp down runs into what follows on the read axis, so it is not part of the block's
    // duration.
    m_PhaseStabScan.setLastRampDownOutsideSBB(true);
  }
  if (!m_PhaseStabScan.prep(pMrProt, pSeqLim, pSeqExpo)) {
    const NLS_STATUS lStatus = m_PhaseStabScan.getNLSStatus();
    setNLSStatus(isFailureCode(lStatus) ? lStatus : kSeqError);
    return false;
  }

  if (!calculateROD(pMrProt)) return false;
  if (!calculateRephaseTime(pMrProt)) return false;
  if (!calculateOverTime(pMrProt, pSeqLim)) return false;
  if (!calculateAddOn(pMrProt, pSeqLim, pSeqExpo)) return false;
  if (!calculateTEMin()) return false;
  if (!calculateTEFill(pMrProt)) return false;
  if (!calculateTimeToADC1(pMrProt)) return false;
  if (!calculateTRMin(pMrProt)) return false;

  // The wake-up event has to lie within the shortest possible repetition.
  if (m_lTRMin < m_lStartTimeWakeUp) m_lStartTimeWakeUp = m_lTRMin;

  if (m_bPerformNegativeTEFillCheck) {
    if (m_alTEMin[0] > static_cast<long>(pMrProt->te()[0])) {
      setNLSStatus(kNegativeTEFill, kK2CalcTiming, "Negative TE fill time",
                   !inSearch(pSeqLim) && !m_bSuppressTraces);
      return false;
    }
    // Each stored fill is half of the delay and is played twice, so the first contrast delays the
    // second echo by twice its fill.
    if (m_lContrasts == 2 &&
        m_alTEMin[1] + 2 * m_alTEFill[0] > static_cast<long>(pMrProt->te()[1])) {
      setNLSStatus(kNegativeTEFill, kK2CalcTiming, "Negative TE fill time", !inSearch(pSeqLim));
      return false;
    }
  }

  if (debugOn(pSeqLim, 0x80020)) {
    const char* L = kK2CalcTiming;
    SEQ_TRACE_INFO("\n\n");
    SEQ_TRACE_INFO(kK2Rule, L);
    SEQ_TRACE_INFO("%s *                  Intermediate Results                              *\n", L);
    SEQ_TRACE_INFO(kK2Rule, L);
    SEQ_TRACE_INFO("%s theGPA.getGradSwitchTime()    = %11.6f [us]\n\n", L,
                   static_cast<double>(theGPA.getGradSwitchTime()));
    SEQ_TRACE_INFO("%s m_pRF_WE->getGSData()->getlTimeToFirstFlatTop()  = %6ld [us]\n\n", L,
                   m_pRF_WE->getGSData().getlTimeToFirstFlatTop());
    SEQ_TRACE_INFO("%s m_dFactorForPixelSizeRO         = %11.6f\n", L, m_dFactorForPixelSizeRO);
    SEQ_TRACE_INFO("%s m_dFactorForUpperPixelSizeRO    = %11.6f\n", L, m_dFactorForUpperPixelSizeRO);
    SEQ_TRACE_INFO("%s m_dFactorForPixelSizePE         = %11.6f\n", L, m_dFactorForPixelSizePE);
    SEQ_TRACE_INFO("%s m_dFactorForPixelSize3D         = %11.6f\n", L, m_dFactorForPixelSize3D);
    SEQ_TRACE_INFO("%s m_dFactorForSliceThickness      = %11.6f\n\n", L, m_dFactorForSliceThickness);
    SEQ_TRACE_INFO("%s m_lTEFromExcitation             = %6ld [us]\n", L, m_lTEFromExcitation);
    for (long i = 0; i < m_lContrasts; ++i) {
      SEQ_TRACE_INFO("%s m_ADC[%1ld].getDuration()        = %11.6f [us]\n", L, i,
                     m_ADC[i].getDuration());
      SEQ_TRACE_INFO("%s m_lROFlatToEcho[%1ld]            = %6ld [us]\n", L, i, m_lROFlatToEcho[i]);
    }
    SEQ_TRACE_INFO(kK2Rule, L);
  }

  printResults(pSeqLim, kK2CalcTiming);
  m_bCalculated = true;
  if (debugOn(pSeqLim, 0x80002)) SEQ_TRACE_INFO("%s finished\n", kK2CalcTiming);
  return true;
}

bool SeqBuildBlockKESPKernel::calculateInit(MrProt* pMrProt, SeqLim*, SeqExpo*) {
  // calculateRODuration adds to this sum, so it has to start at zero in each calculation.
  m_lROTotalTime = 0;
  m_lMinDurationReadoutToReadout = static_cast<long>(SysProperties::getMinDurationBetweenReadoutAndReadout(
      static_cast<double>(pMrProt->rxSpec().effDwellTime()[0]) * 0.001));
  m_lMinDurationReadoutToRF = SysProperties::getMinDurationBetweenReadoutAndRFPulse();
  m_lMinDurationRFToReadout = SysProperties::getMinDurationBetweenRFPulseAndReadout();
  return true;
}

bool SeqBuildBlockKESPKernel::calculateCheckSetting(MrProt* pMrProt, SeqLim* pSeqLim) {
  const long lFlowComp = pMrProt->flowComp()[0];
  const long lContrasts = pMrProt->contrasts();
  const char* pszError = nullptr;
  int iTrace = 1;
  if (!m_bMemoryAllocated) {
    pszError = "Can't allocate dynamic memory in SBBKESPKernel\n";
  } else if (m_pRF_Exc == nullptr) {
    pszError = "No valid rf-pulse defined.\n";
  } else if (m_bPrepareTovasicPreScan && m_pRF_Pre == nullptr) {
    pszError = "No valid pre rf-pulse defined for Tovasic.\n";
  } else if (pMrProt->kSpace().dimension() == SEQ::DIM_3 && (lFlowComp == 8 || lFlowComp == 2)) {
    pszError = "Flow compensation in slice direction supported for 3D imaging. \n";
    // The trace is left out during the binary search, which can come across this combination while
    // trying values.
    iTrace = inSearch(pSeqLim) ? 0 : 1;
  } else if (m_bBalancedGradMomentSliceSelect && m_dRelSSDephasingMoment != 0.0) {
    pszError = "Slice select axis: No spoiler possible in case of a balanced gradient scheme. \n";
  } else if (!m_bUseRewinder && m_dRelSSDephasingMoment != 0.0) {
    // The slice spoiler moment can only be played by the partition rewinder.
    pszError = "Slice select axis: No spoiler possible if gradient pulse has been switched off.\n";
  } else if (m_ReadOutGradType == Symmetric_Rewinder &&
             (m_adRelWinWidthCol[0] != 1.0 || m_adRelWinAsymCol[0] != 0.5 ||
              m_adRelCenterCol[0] != 0.5)) {
    // The symmetric rewinder repeats the prephaser after the readout, so the first ADC has to use
    // its full width with the echo in the middle: width 1, asymmetry 0.5 and centre 0.5.
    pszError = "Error: No symmetric ADC timing.\n";
  } else if (lContrasts > kMaxPlayedContrasts) {
    // Performance, durations and a played readout exist for two contrasts only.
    pszError = "Number of contrasts to large\n";
  } else if (lContrasts < 1) {
    pszError = "Number of contrasts below one.\n";
  } else if (m_eReadOutPolarity != ReadOutPolarityPositive && pMrProt->phaseStabilize()) {
    pszError = "Phase stabilization does not support negative readout polarity\n";
  }
  if (pszError != nullptr) {
    setNLSStatus(kSeqError, kK2CheckSetting, pszError, iTrace);
    return false;
  }
  // Taken over only after every test has passed, so the arrays are not indexed with a refused
  // count. Until then the count of the last accepted protocol is in force.
  m_lContrasts = lContrasts;
  return true;
}

bool SeqBuildBlockKESPKernel::calculateSelectWEPulse(MrProt* pMrProt, SeqLim*, SeqExpo*) {
  auto fail = [&](const char* pszError) {
    setNLSStatus(kSeqError, kK2SelectWE, pszError, 1);
    return false;
  };
  switch (m_eWEMode) {
  case WEMode_11_45: m_pRF_WE = &m_RF_WE11_45; return true;
  case WEMode_11_180: m_pRF_WE = &m_RF_WE11_180; return true;
  case WEMode_121_90: m_pRF_WE = &m_RF_WE121_90; return true;
  case WEMode_121_180: m_pRF_WE = &m_RF_WE121_180; return true;
  case WEMode_11_medium:
    if (!setUpMediumBinomial(m_RF_WE11_medium, m_sSRF_WE1, m_sSRF_WE2, pMrProt))
      return fail("m_RF_WE11_medium.registerBinomialRFPulse failed.");
    m_pRF_WE = &m_RF_WE11_medium;
    return true;
  case WEMode_11_90:
    if (!setUp90Binomial(m_RF_WE11_90, m_sSRF_WE1, m_sSRF_WE2, pMrProt))
      return fail("m_RF_WE11_90.registerBinomialRFPulse failed.");
    m_pRF_WE = &m_RF_WE11_90;
    return true;
  }
  setNLSStatus(kSeqError, kK2SelectWE, "Unknown water excitation mode.", 1);
  return false;
}

bool SeqBuildBlockKESPKernel::calculatePrepWEPulse(MrProt* pMrProt, SeqLim* pSeqLim,
                                                   SeqExpo* pSeqExpo) {
  if (m_pRF_WE == nullptr || m_pRF_Exc == nullptr) {
    setNLSStatus(kSeqError, kK2PrepWE, kK2NoWE, 1);
    return false;
  }
  SeqBuildBlockExcitation& WE = *m_pRF_WE;
  shapeWETrain(WE, m_bUseWEOffsetFrequency, m_dWEOffsetFrequency, m_dWEBandwidthTimeProduct,
               *m_pRF_Exc, pMrProt);
  auto failWE = [&](const char* pszStep) {
    // A refusal that left a success code in the block is still a failure of the kernel.
    const NLS_STATUS lStatus = WE.getNLSStatus();
    setNLSStatus(isFailureCode(lStatus) ? lStatus : kSeqError, pszStep, nullptr, 1);
    return false;
  };
  if (!WE.setPointerToCalculationLimits(getPointerToCalculationLimits()))
    return failWE("m_pRF_WE->setPointerToCalculationLimits");
  if (!WE.setExcitationRFPulse(m_pRF_Exc, pMrProt, pSeqExpo, true))
    return failWE("m_pRF_WE->setExcitationRFPulse");
  if (!WE.prep(pMrProt, pSeqLim, pSeqExpo)) return failWE("m_pRF_WE->prep");
  // Includes the lead time and so runs from the start of the event block to the end of the train.
  // Together with the TE contribution it fixes where the RF centre lies in the block.
  m_lExcitationAllTime = WE.getDurationPerRequest() + WE.getRequiredLeadTime();
  m_lTEFromExcitation = WE.getTEContribution();
  return true;
}

// Splits each ADC into the window that is covered by the gradient's flat top and zero-filled parts
// before and after it. With 2560 us, a width of 0.75, an asymmetry of one third and the centre at
// 0.5, the window is 1920 us, the echo lies 640 us into it, and 640 us of zeros come before it and
// none after.
bool SeqBuildBlockKESPKernel::calculatePrepADC(MrProt* pMrProt, SeqLim* pSeqLim) {
  const double dOS = pSeqLim->getReadoutOSFactor();
  const long lBaseRes = pMrProt->kSpace().baseResolution();
  for (long i = 0; i < m_lContrasts; ++i) {
    const double dDwell_ns = static_cast<double>(pMrProt->rxSpec().effDwellTime()[i]);
    // The ADC is set up with the columns without oversampling, so the dwell time is multiplied by
    // the oversampling factor. An effective dwell time of 5000 ns and a factor of 2 give 10 us per
    // column and 2560 us for 256 columns.
    m_ADC[i].prep(lBaseRes, static_cast<long>(dDwell_ns * dOS), false, 0);
    const double w = dOS * dDwell_ns * 0.001;
    const double d = m_ADC[i].getDuration();
    m_lADCDatTime[i] = rasterUp(d * m_adRelWinWidthCol[i]);
    // Counted in whole samples, so that the echo falls on a sample and the k-space centre column
    // is exact.
    m_lROFlatToEcho[i] = wholeSamples(d * m_adRelWinWidthCol[i] * m_adRelWinAsymCol[i], w);
    double z = d * m_adRelCenterCol[i] - static_cast<double>(m_lROFlatToEcho[i]);
    // If the echo comes earlier in the full ADC than in the window, there is nothing to fill in
    // front.
    if (z < 0) z = 0;
    m_lADCZeroBefore[i] = wholeSamples(z, w);
    m_lADCZeroAfter[i] = 0;
    if (d > static_cast<double>(m_lADCDatTime[i] + m_lADCZeroBefore[i])) {
      const long lAfter =
          static_cast<long>(d - static_cast<double>(m_lADCZeroBefore[i] + m_lADCDatTime[i]) + 0.5);
      // What remains of the ADC after the leading zeros and the window. The ADC still runs during
      // this time, so rephasing time and overlap have to allow for it.
      m_lADCZeroAfter[i] = lAfter < 0 ? 0 : lAfter;
    }
  }
  const bool bTail = m_ReadOutGradType == Constant || m_lADCZeroAfter[m_lContrasts - 1] != 0;
  // Adds 10 us after the readout when the gradient stays constant or the last ADC runs past its
  // window. The tail lengthens the TR and is credited to the gap before the next RF pulse.
  m_lADCTailTime = bTail ? 10 : 0;
  return true;
}

bool SeqBuildBlockKESPKernel::calculate3DGradientTables(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kK2Calc3D, kK2NoWE, 1);
    return false;
  }
  // The moment per partition step. It stays zero with slice flow compensation, which
  // calculateCheckSetting refuses for 3D, so the rewinder below is then timed for the slice moment
  // alone.
  double dDelta = 0.0;
  if (m_bFlowCompSlice) {
    // The calculation fills a plain trapezoid for the second lobe. Its times and amplitude are
    // copied to m_sTB_3D, which plays this lobe instead of a partition table.
    sGRAD_PULSE_TRAP t;
    t.setMinRiseTime(m_sTB_3D.getMinRiseTime());
    t.setMaxMagnitude(m_sTB_3D.getMaxMagnitude());
    if (!m_pRF_WE->calculateShortestFlowCompGradients(pMrProt, pSeqLim, &m_sP_3D_FC, &t, 0.0, 0.0,
                                                      SEQ::AXIS_SLICE, m_dFactorForSliceThickness)) {
      const NLS_STATUS lStatus = m_pRF_WE->getNLSStatus();
      setNLSStatus(lStatus, kK2Calc3D,
                   "m_pRF_WE->calculateShortestFlowCompGradients(...) for slice selection",
                   !inSearch(pSeqLim) && isFailureCode(lStatus));
      // The step has failed even if the train reports no failure code, so the kernel sets one of
      // its own.
      if (!isFailureCode(lStatus)) setNLSStatus(kSeqError);
      return false;
    }
    m_sTB_3D.set(t.getRampUpTime(), t.getDuration(), t.getRampDownTime(), t.getAmplitude());
    m_dMomentum_TB_3D = t.getMomentumTOT();
  } else {
    m_sP_3D_FC.set(0, 0, 0, 0.0);
    // Without flow compensation the table takes on the slice refocusing too, as a constant moment
    // added to each partition step.
    m_dMomentum_TB_3D = m_pRF_WE->getGSData().getdRequiredRefocusingMoment();
    dDelta = fGSLGet3DDeltaMoment(pMrProt);
    long lRamp = 0;
    long lDuration = 0;
    const NLS_STATUS lStatus = fGSLGetShortestTabTiming(
        dDelta * m_dFactorForPixelSize3D, SEQ::DIR_ASCENDING,
        m_dMomentum_TB_3D * m_dFactorForSliceThickness, m_lFirstPartToMeasure, m_lLastPartToMeasure,
        m_sTB_3D.getMaxMagnitude(), m_sTB_3D.getMinRiseTime(), &lRamp, &lDuration);
    setNLSStatus(lStatus, kK2Calc3D, "fGSLGetShortestTabTiming for 3D", 1);
    if (isFailureCode(lStatus)) return false;
    // The amplitude stays open. prep sets it for the outermost partitions and run for the
    // partition being measured.
    m_sTB_3D.set(lRamp, lDuration, lRamp, 0.0);
  }

  // If the rewinder is switched off, both values stay zero and the pulse becomes empty.
  long lRamp = 0;
  long lDuration = 0;
  if (m_bUseRewinder) {
    // A balanced scheme repeats the refocusing moment after the readout; otherwise the chosen
    // share of it is played with the opposite sign as a spoiler. The thickness factor only sizes
    // the timing here.
    m_dMomentum_TB_3DR =
        m_bBalancedGradMomentSliceSelect
            ? m_dMomentum_TB_3D * m_dFactorForSliceThickness
            : -(m_dRelSSDephasingMoment * m_dMomentum_TB_3D * m_dFactorForSliceThickness);
    const NLS_STATUS lStatus = fGSLGetShortestTabTiming(
        dDelta * m_dFactorForPixelSize3D, SEQ::DIR_DESCENDING, m_dMomentum_TB_3DR,
        m_lFirstPartToMeasure, m_lLastPartToMeasure, m_sTB_3DR.getMaxMagnitude(),
        m_sTB_3DR.getMinRiseTime(), &lRamp, &lDuration);
    setNLSStatus(lStatus, kK2Calc3D, "fGSLGetShortestTabTiming for 3D", 1);
    if (isFailureCode(lStatus)) return false;
  }
  m_sTB_3DR.set(lRamp, lDuration, lRamp, 0.0);
  return true;
}

bool SeqBuildBlockKESPKernel::calculatePEGradientTables(MrProt* pMrProt) {
  long lRamp = 0;
  long lDuration = 0;
  const NLS_STATUS lStatus = fGSLGetShortestTabTiming(
      fGSLGetPEDeltaMoment(pMrProt) * m_dFactorForPixelSizePE, SEQ::DIR_ASCENDING, 0.0,
      m_lFirstLineToMeasure, m_lLastLineToMeasure, m_sTB_PE.getMaxMagnitude(),
      m_sTB_PE.getMinRiseTime(), &lRamp, &lDuration);
  setNLSStatus(lStatus);
  if (isFailureCode(lStatus)) {
    setNLSStatus(lStatus, kK2CalcPE, "fGSLGetShortestTabTiming for PE", 1);
    return false;
  }
  m_sTB_PE.set(lRamp, lDuration, lRamp, 0.0);
  if (m_bUseRewinder) {
    // Rewinding needs the same moment as encoding with the opposite sign, so it gets the same
    // times. This happens before calculatePrephaseTime stretches the encoding table; the rewinder
    // is stretched separately in calculateRephaseTime.
    m_sTB_PER.set(m_sTB_PE.getRampUpTime(), m_sTB_PE.getDuration(), m_sTB_PE.getRampDownTime(), 0.0);
  } else {
    m_sTB_PER.set(0, 0, 0, 0.0);
  }
  return true;
}

bool SeqBuildBlockKESPKernel::calculateROAmplitude() {
  double s = 1.0;
  for (long i = 0; i < m_lContrasts; ++i) {
    const double d = m_ADC[i].getDuration();
    // The moment is spread over the whole ADC duration, not just the window, because that is the
    // span of the full set of columns. A moment of 20480 over 2560 us gives 8 mT/m, and the second
    // contrast gets -8. An ADC without duration gives 0 instead of a division by zero.
    m_sP_RO[i].setAmplitude(d > 0 ? polaritySign() * s * m_dMomentum_RO / d : 0.0);
    s = -s;
  }
  return true;
}

bool SeqBuildBlockKESPKernel::calculateRORampUpTime(MrProt*) {
  for (long i = 0; i < m_lContrasts; ++i) {
    sGRAD_PULSE_RO& G = m_sP_RO[i];
    // The ramp never needs to be longer than one to full magnitude. At 10 us per mT/m and a
    // maximum of 24 mT/m that is 240 us, while 8 mT/m with a factor of 1.5 needs 120 us, so 120 is
    // used.
    const long lFull = rasterUp(G.getMinRiseTime() * G.getMaxMagnitude());
    const long lNeeded =
        rasterUp(std::fabs(G.getMinRiseTime() * G.getAmplitude() * m_dFactorForPixelSizeRO));
    G.setRampUpTime(lFull < lNeeded ? lFull : lNeeded);
  }
  return true;
}

bool SeqBuildBlockKESPKernel::calculateRORampDownTime(MrProt* pMrProt) {
  const long lLast = m_lContrasts - 1;
  // Readouts followed by another contrast return to zero in the time they took to rise.
  for (long i = 0; i < lLast; ++i) m_sP_RO[i].setRampDownTime(m_sP_RO[i].getRampUpTime());
  sGRAD_PULSE_RO& L = m_sP_RO[lLast];
  if (pMrProt->phaseStabilize()) {
    L.setRampDownTime(L.getRampUpTime());
    return true;
  }
  switch (m_ReadOutGradType) {
  case Spoiler: {
    const double f = lLast % 2 == 0 ? 1.0 : -1.0;
    // Both the readout and the dephaser are active during this ramp, so the slower of the two rise
    // times decides.
    const double tau = m_sP_ROD.getMinRiseTime() > L.getMinRiseTime() ? m_sP_ROD.getMinRiseTime()
                                                                      : L.getMinRiseTime();
    // The ramp spans the step from the readout to the full spoiler amplitude. From 8 to 22 mT/m at
    // 10 us per mT/m this takes 140 us. calculateROD uses the same time as the dephaser's ramp up.
    L.setRampDownTime(rasterUp(
        std::fabs(m_sP_ROD.getMaxMagnitude() * f - L.getAmplitude() * m_dFactorForUpperPixelSizeRO) *
        tau));
    return true;
  }
  // The dephaser continues at the same amplitude, and with both ramps at zero the two pulses join
  // without a gap.
  case Constant: L.setRampDownTime(0); return true;
  case Rewinder:
  case Symmetric_Rewinder:
    L.setRampDownTime(
        rasterUp(std::fabs(L.getMinRiseTime() * L.getAmplitude() * m_dFactorForPixelSizeRO)));
    return true;
  }
  setNLSStatus(kSeqError, kK2RampDown, kK2UnknownROType, 1);
  return false;
}

// Sets the flat tops from the ADC windows. With two contrasts it also makes the read moment before
// the second readout equal to what that readout needs up to its echo, by lengthening either the
// first readout or the second one.
bool SeqBuildBlockKESPKernel::calculateRODuration(MrProt* pMrProt) {
  sGRAD_PULSE_RO& R0 = m_sP_RO[0];
  R0.setDuration(R0.getRampUpTime() + m_lADCDatTime[0]);
  const bool bTwo = pMrProt->contrasts() == 2 && m_lContrasts == 2;
  if (bTwo) {
    sGRAD_PULSE_RO& R1 = m_sP_RO[1];
    auto momentBefore = [&]() {
      return std::fabs(m_sP_ROP_FC.getMomentumTOT() + R0.getMomentumTOT() + m_dMomentum_ROP);
    };
    // The moment the second readout gathers up to its echo: half of the ramp up plus the flat top
    // to the echo. The moment present before it has to be just as large for the echo to form
    // there.
    const double C =
        std::fabs(R1.getAmplitude() * (R1.getRampUpTime() * 0.5 + static_cast<double>(m_lROFlatToEcho[1])));
    double M = momentBefore();
    if (M < C && R0.getAmplitude() != 0.0)
      R0.setDuration(rasterUp(R0.getDuration() + (C - M) / std::fabs(R0.getAmplitude())));
    // The moment before is measured again after this, because the first readout may have been
    // lengthened.
    R1.setDuration(R1.getRampUpTime() + m_lADCDatTime[1]);
    M = momentBefore();
    if (M > C && R1.getAmplitude() != 0.0) {
      // Whole microseconds; a quotient a rounding error below a whole number counts as that number.
      const long e = static_cast<long>((M - C) / std::fabs(R1.getAmplitude()) + 1e-6);
      // Too much moment delays the second echo, so the flat top grows and the echo position moves
      // by the same time. A surplus of 800 at 8 mT/m shifts it by 100 us.
      R1.setDuration(rasterUp(static_cast<double>(R1.getDuration() + e)));
      m_lROFlatToEcho[1] += e;
    }
  }
  // The ramp up of the first readout belongs to the prephasing time and the ramp down of the last
  // one to the rephasing time, so neither is counted here.
  m_lROTotalTime += R0.getFlatTopTime();
  if (bTwo) m_lROTotalTime += m_sP_RO[1].getDuration() + R0.getRampDownTime();
  return true;
}

bool SeqBuildBlockKESPKernel::calculateROP(MrProt* pMrProt, SeqLim* pSeqLim) {
  sGRAD_PULSE_RO& R0 = m_sP_RO[0];
  if (m_bFlowCompRead) {
    // A provisional length up to the echo, used for the model below. calculateRODuration replaces
    // it with the full window.
    R0.setDuration(R0.getRampUpTime() + m_lROFlatToEcho[0]);
    // The readout up to its echo, the part the two lobes compensate.
    sGRAD_PULSE_TRAP sToEcho;
    sToEcho.setMaxMagnitude(R0.getMaxMagnitude());
    sToEcho.setMinRiseTime(R0.getMinRiseTime());
    sToEcho.set(R0.getRampUpTime(), R0.getDuration(), 0, R0.getAmplitude());
    const NLS_STATUS lResult =
        fSUCalcShortestFlowComp(pMrProt->txSpec().nucleusInfoArray()[0].nucleus(), 0.0, &sToEcho,
                                1.0, m_dFactorForPixelSizeRO, &m_sP_ROP_FC, &m_sP_ROP);
    // 0 means that no pair fits; a failure code (invalid input) is a failure as well.
    if (lResult == 0 || isFailureCode(lResult)) {
      if (!inSearch(pSeqLim)) {
        setNLSStatus(kSeqError, kK2CalcROP,
                     "Error in calculation of flow compensation (read out). \n", 1);
      } else {
        setNLSStatus(kSeqError, kK2CalcROP, nullptr, 1);
      }
      return false;
    }
    m_dMomentum_ROP = m_sP_ROP.getMomentumTOT();
    return true;
  }
  m_sP_ROP_FC.set(0, 0, 0, 0.0);
  // In the symmetric case the prephaser cancels half of the whole trapezoid, ramps included.
  // Otherwise it cancels the part up to the echo: with a ramp of 120 us, 1280 us to the echo and 8
  // mT/m, that is 8 * (60 + 1280) = 10720, played with the opposite sign.
  const double m = m_ReadOutGradType == Symmetric_Rewinder
                       ? (R0.getRampUpTime() + m_lADCDatTime[0]) * 0.5
                       : R0.getRampUpTime() * 0.5 + static_cast<double>(m_lROFlatToEcho[0]);
  m_dMomentum_ROP = -(R0.getAmplitude() * m);
  m_sP_ROP.prepSymmetricTOTShortestTime(m_dMomentum_ROP * m_dFactorForPixelSizeRO);
  m_sP_ROP.prepMomentumTOT(m_dMomentum_ROP);
  return true;
}

bool SeqBuildBlockKESPKernel::calculateROD(MrProt* pMrProt) {
  const bool bPS = pMrProt->phaseStabilize();
  sGRAD_PULSE_RO& L = m_sP_RO[m_lContrasts - 1];
  sGRAD_PULSE_RO& P = m_PhaseStabScan.getROGradient();
  // The dephasing moment with the pixel-size factor, used only to find the length of the flat top.
  const double dDephase = m_dRelRODephasingMoment * m_dFactorForPixelSizeRO * m_dMomentum_RO;
  switch (m_ReadOutGradType) {
  case Spoiler: {
    double b = m_lContrasts % 2 == 1 ? 1.0 : -1.0;
    // The extra echo reads in the opposite direction to the last contrast, and the dephaser goes
    // on in its direction.
    if (bPS) b = -b;
    const double a = m_sP_ROD.getMaxMagnitude() * polaritySign() * b;
    const long u = bPS ? P.getRampDownTime() : L.getRampDownTime();
    // With an amplitude of zero the pulse shrinks to its ramp, which avoids a division by zero.
    const long lDuration = u + (a != 0.0 ? rasterUp(std::fabs(dDephase / a)) : 0);
    m_sP_ROD.set(u, lDuration, rasterUp(m_sP_ROD.getMinRiseTime() * std::fabs(a)), a);
    return true;
  }
  case Constant: {
    double a = 0.0;
    long u = 0;
    long lDuration = 0;
    if (bPS) {
      a = P.getAmplitude();
      u = P.getRampDownTime();
      lDuration = a != 0.0 ? rasterUp(std::fabs(dDephase / a)) : 0;
    } else {
      a = L.getAmplitude();
      u = L.getRampDownTime();
      // The gradient is held on while the last ADC still runs past its window.
      lDuration = rasterUp(static_cast<double>(L.getRampDownTime() + m_lADCZeroAfter[m_lContrasts - 1]));
    }
    m_sP_ROD.set(u, lDuration,
                 rasterUp(std::fabs(m_sP_ROD.getMinRiseTime() * a * m_dFactorForPixelSizeRO)), a);
    return true;
  }
  case Rewinder: {
    // The whole read-axis moment so far, the first flow-compensation lobe included.
    double M = m_dMomentum_ROP + m_sP_ROP_FC.getMomentumTOT();
    // All pulses on the read axis have to be in the sum; one left out would remain as a moment at
    // the end of the repetition and build up over the scan.
    for (long i = 0; i < m_lContrasts; ++i) M += m_sP_RO[i].getMomentumTOT();
    m_sP_ROD.prepSymmetricTOTShortestTime(-M * m_dFactorForPixelSizeRO);
    m_sP_ROD.prepMomentumTOT(-M);
    return true;
  }
  case Symmetric_Rewinder:
    // Copied after calculatePrephaseTime, so the rewinder has the stretched length and the final
    // amplitude of the prephaser.
    m_sP_ROD.set(m_sP_ROP.getRampUpTime(), m_sP_ROP.getDuration(), m_sP_ROP.getRampDownTime(),
                 m_sP_ROP.getAmplitude());
    return true;
  }
  setNLSStatus(kSeqError, kK2CalcROD, kK2UnknownROType, 1);
  return false;
}

bool SeqBuildBlockKESPKernel::calculatePrephaseTime(MrProt*, SeqLim*) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kK2Prephase, kK2NoWE, 1);
    return false;
  }
  const long lSlice =
      m_sP_3D_FC.getTotalTime() + m_pRF_WE->getRampTimeOutsideSBB() + m_sTB_3D.getTotalTime();
  const long lPhase = m_sTB_PE.getTotalTime();
  const long lRead =
      m_sP_RO[0].getRampUpTime() + m_sP_ROP_FC.getTotalTime() + m_sP_ROP.getTotalTime();
  // The first ADC opens earlier than the flat top by its leading zeros. That time is added, so
  // that the ADC too keeps its distance from the RF pulse.
  const long lBound = m_lMinDurationRFToReadout + m_lADCZeroBefore[0];
  long P = lSlice > lPhase ? lSlice : lPhase;
  if (lRead > P) P = lRead;
  if (lBound > P) P = lBound;
  m_lPrephaseLimitingAxis = lSlice == P ? 2 : (lPhase == P ? 0 : (lRead == P ? 1 : 3));
  m_lPrephaseTime = rasterUp(static_cast<double>(P));
  // Counted from the end of the excitation: the window starts with the flat top, and the ADC
  // before it by its leading zeros.
  m_lTimeToADC[0] = m_lPrephaseTime - m_lADCZeroBefore[0];

  const bool bFC = m_bFlowCompRead || m_bFlowCompSlice;
  m_lPrephaseFillTimeRead = m_lPrephaseFillTimeSlice = m_lPrephaseFillTimePhase = 0;
  // Brings an axis to the common length. With flow compensation its shape must not change and it
  // starts later; otherwise its last gradient is held longer.
  auto fill = [&](long lAxisTime, long& rlFill, sGRAD_PULSE& rLast) {
    if (lAxisTime >= m_lPrephaseTime) return;
    if (bFC) {
      rlFill = m_lPrephaseTime - lAxisTime;
    } else {
      rLast.setDuration(rLast.getDuration() + (m_lPrephaseTime - lAxisTime));
    }
  };
  fill(lSlice, m_lPrephaseFillTimeSlice, m_sTB_3D);
  fill(lPhase, m_lPrephaseFillTimePhase, m_sTB_PE);
  fill(lRead, m_lPrephaseFillTimeRead, m_sP_ROP);
  if (!bFC && m_sP_ROP.getDuration() > 0)
    m_sP_ROP.setAmplitude(m_dMomentum_ROP / static_cast<double>(m_sP_ROP.getDuration()));
  return true;
}

bool SeqBuildBlockKESPKernel::calculateRephaseTime(MrProt* pMrProt) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kK2Rephase, "m_pRF_WE = NULL.\n", 1);
    return false;
  }
  const bool bPS = pMrProt->phaseStabilize();
  const long lLast = m_lContrasts - 1;
  long lSlice = m_sTB_3DR.getTotalTime();
  if (m_ReadOutGradType == Symmetric_Rewinder) lSlice += m_pRF_WE->getRampTimeOutsideSBB();
  const long lPhase = m_sTB_PER.getTotalTime();
  long lRead = m_sP_ROD.getTotalTime();
  if (!isShortROD(m_ReadOutGradType)) lRead += m_sP_RO[lLast].getRampDownTime();
  long R = lSlice > lPhase ? lSlice : lPhase;
  if (!bPS && lRead > R) R = lRead;
  // The last ADC may run on into the rephasing time, so that time cannot be shorter than the
  // trailing zeros.
  if (m_lADCZeroAfter[lLast] > R) R = m_lADCZeroAfter[lLast];
  m_lRephaseTime = rasterUp(static_cast<double>(R));

  // Both tables are stretched before the dephaser, and each ends with the rephasing time. Their
  // amplitudes follow in prep and run.
  stretchToEnd(m_sTB_3DR, lSlice, m_lRephaseTime);
  stretchToEnd(m_sTB_PER, lPhase, m_lRephaseTime);
  if (lRead < m_lRephaseTime && !bPS) {
    const long lDiff = m_lRephaseTime - lRead;
    if (m_ReadOutGradType == Spoiler || m_ReadOutGradType == Rewinder) {
      // The length that, times the amplitude, gives the moment. If it grows from 600 to 800 us,
      // the amplitude falls to three quarters and the moment is unchanged.
      const long f = m_sP_ROD.getFlatTopTime() +
                     (m_sP_ROD.getRampUpTime() + m_sP_ROD.getRampDownTime()) / 2;
      if (f + lDiff != 0)
        m_sP_ROD.setAmplitude(m_sP_ROD.getAmplitude() * static_cast<double>(f) /
                              static_cast<double>(f + lDiff));
    }
    m_sP_ROD.setDuration(m_sP_ROD.getDuration() + lDiff);
  }
  return true;
}

bool SeqBuildBlockKESPKernel::calculateOverTime(MrProt* pMrProt, SeqLim*) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kK2OverTime, kK2NoWE, 1);
    return false;
  }
  if (!m_bRampsOutsideOfEventBlock) {
    m_lOverTime = 0;
    return true;
  }
  const long lToFlat = m_pRF_WE->getGSData().getlTimeToFirstFlatTop();
  const long lLead = m_pRF_WE->getRequiredLeadTime();
  // The time the next repetition leaves until its slice gradient is at full amplitude. The overlap
  // may not exceed it.
  const long E = lToFlat + lLead;
  // The part of the required gap between readout and RF pulse that this kernel has to keep itself.
  // The tail after the readout already counts towards it. A negative result means that the gap is
  // covered anyway.
  long G = m_lMinDurationReadoutToRF - lToFlat - m_lADCTailTime - lLead;
  if (G < 0) G = 0;
  if (pMrProt->phaseStabilize()) {
    G = rasterUp(static_cast<double>(G));
    m_lOverTime = m_sP_ROD.getRampDownTime() < E ? m_sP_ROD.getRampDownTime() : E;
    if (m_sP_ROD.getTotalTime() - m_lOverTime < G) m_lOverTime = m_sP_ROD.getTotalTime() - G;
    return true;
  }
  // The last ADC ends later than the window by its trailing zeros, so the gap has to start later
  // by the same time.
  G = rasterUp(static_cast<double>(G + m_lADCZeroAfter[m_lContrasts - 1]));
  long lROD = m_sP_ROD.getDuration();
  if (!isShortROD(m_ReadOutGradType)) lROD += m_sP_RO[m_lContrasts - 1].getRampDownTime();
  const sGRAD_PULSE* g = lastEndingGradient(m_sP_ROD, m_sTB_3DR, m_sTB_PER, lROD);
  m_lOverTime = g->getRampDownTime() < E ? g->getRampDownTime() : E;
  // The gap has priority: the overlap is reduced until at least G of the rephasing time remains in
  // this block.
  if (m_lRephaseTime - m_lOverTime < G) m_lOverTime = m_lRephaseTime - G;
  return true;
}

bool SeqBuildBlockKESPKernel::calculateTEMin() {
  m_alTEMin[0] = rasterUp(static_cast<double>(m_lExcitationDelay + m_lROFlatToEcho[0] +
                                              m_lPrephaseTime + m_lTEFromExcitation));
  // The value is also used for the TR and the played TE, so one left from an earlier protocol with
  // two contrasts has to go.
  if (m_lContrasts == 1) m_lSecondEchoFill = 0;
  if (m_lContrasts == 2) {
    const sGRAD_PULSE_RO& R0 = m_sP_RO[0];
    // The second echo has two lower limits. This one is given by the gradients, from the RF centre
    // through the first readout to the second echo.
    const long a = rasterUp(static_cast<double>(m_sP_RO[1].getRampUpTime() + R0.getRampDownTime() +
                                                R0.getFlatTopTime() + m_lROFlatToEcho[1] +
                                                m_lPrephaseTime + m_lTEFromExcitation));
    // The other limit is given by the ADCs: the first one has to end, the minimum distance between
    // readouts has to pass, and the second one needs its leading zeros and the window up to the
    // echo.
    const long b = static_cast<long>(
        fitValueToIncrement(
            0, 3.6e9,
            m_ADC[0].getDuration() +
                static_cast<double>(static_cast<long>(m_lADCDatTime[1] * m_adRelWinAsymCol[1] + 0.5) +
                                    m_lTimeToADC[0] + m_lTEFromExcitation + m_lADCZeroBefore[1] +
                                    m_lMinDurationReadoutToReadout),
            10) +
        0.1);
    m_alTEMin[1] = a > b ? a : b;
    // If the ADCs need longer, the second readout is moved back by the difference. With 6340 us
    // from the gradients and 6400 us from the ADCs the fill is 60 us.
    m_lSecondEchoFill = a > b ? 0 : b - a;
  }
  return true;
}

// Half the TE left over, inserted twice: the pair lies on the 10 us raster (rounded down), so
// every event after it stays on the raster; the TE that plays is getlRealisedTE.
static long halfFillOnRaster(long lDifference) {
  // A difference of 1227 becomes a pair of 1220 and returns 610. A negative one is rounded away
  // from zero, so -13 becomes -20 and returns -10 and still shows as negative. A half may end on
  // 5, since only the pair has to be on the raster.
  const long lPair = lDifference >= 0 ? lDifference / 10 * 10 : -((-lDifference + 9) / 10 * 10);
  return lPair / 2;
}

bool SeqBuildBlockKESPKernel::calculateTEFill(MrProt* pMrProt) {
  // The result is one half, so each later sum has to count it twice.
  m_alTEFill[0] = halfFillOnRaster(static_cast<long>(pMrProt->te()[0]) - m_alTEMin[0]);
  if (kMaxContrasts > 1) m_alTEFill[1] = 0;
  if (m_lContrasts == 2) {
    // The second echo is already late by both halves of the first fill, and only what is left is
    // added between the two readouts.
    m_alTEFill[1] = halfFillOnRaster(static_cast<long>(pMrProt->te()[1]) - 2 * m_alTEFill[0] -
                                     m_alTEMin[1]);
  }
  return true;
}

bool SeqBuildBlockKESPKernel::calculateTimeToADC1(MrProt*) {
  if (m_lContrasts != 2) return true;
  // The second ADC reaches the second echo as it plays, after its zero-filled lead and the whole
  // samples of its window before the echo (as the first ADC does).
  const double w = static_cast<double>(m_ADC[1].getDwellTime()) * 0.001;
  // The time from the opening of the second ADC to its echo. Without a dwell time no samples can
  // be counted, and the centre position is applied to the whole duration instead.
  const long lADCToEcho =
      w > 0 ? m_lADCZeroBefore[1] +
                  wholeSamples(m_ADC[1].getDuration() * m_adRelWinWidthCol[1] * m_adRelWinAsymCol[1], w)
            : static_cast<long>(m_ADC[1].getDuration() * m_adRelCenterCol[1]);
  // The result is the pause between the end of the first ADC and the start of the second. It is
  // taken from the played TE, so the ADC follows the rounded fills and the echo shifts made in
  // calculateRODuration. The first fill is removed because runTiming adds it to the first ADC.
  m_lTimeToADC[1] = getlRealisedTE(1) - 2 * m_alTEFill[0] - lADCToEcho - m_lTEFromExcitation -
                    m_lTimeToADC[0] - static_cast<long>(m_ADC[0].getDuration());
  return true;
}

bool SeqBuildBlockKESPKernel::calculateTRMin(MrProt* pMrProt) {
  // Follows the order in which the parts are played. The overlap is taken off because the next
  // repetition begins during the last ramp.
  m_lTRMin = m_lExcitationAllTime + m_lExcitationDelay + m_lPrephaseTime + 2 * m_alTEFill[0] +
             m_lROTotalTime + m_lADCTailTime + m_lRephaseTime - m_lOverTime;
  if (pMrProt->phaseStabilize())
    m_lTRMin += m_sP_ROD.getTotalTime() + m_PhaseStabScan.getDurationPerRequest();
  // The delays between the two readouts exist only with a second contrast.
  if (m_lContrasts == 2) m_lTRMin += m_lSecondEchoFill + 2 * m_alTEFill[1];
  return true;
}

// ------------------------------------------------------------------------------------------------
// Parameter dumps

void SeqBuildBlockKESPKernel::printImports(MrProt* pMrProt, SeqLim* pSeqLim, const char* L) {
  if (!debugOn(pSeqLim, 0x80004)) return;
  SEQ_TRACE_INFO("\n\n");
  SEQ_TRACE_INFO(kK2Rule, L);
  SEQ_TRACE_INFO("%s *                  Imported Parameter                                *\n", L);
  SEQ_TRACE_INFO(kK2Rule, L);
  // The dump runs before the settings are checked: it reads only what exists.
  const long lContrasts = m_lContrasts < kMaxContrasts ? m_lContrasts : kMaxContrasts;
  if (m_bMemoryAllocated) {
    for (long i = 0; i < lContrasts; ++i) {
      SEQ_TRACE_INFO("%s m_adRelWinWidthCol[%1ld]     = %11.6f   ", L, i, m_adRelWinWidthCol[i]);
      SEQ_TRACE_INFO("%s m_adRelWinAsymCol[%1ld]      = %11.6f   ", L, i, m_adRelWinAsymCol[i]);
      SEQ_TRACE_INFO("%s m_adRelCenterCol[%1ld]       = %11.6f\n ", L, i, m_adRelCenterCol[i]);
    }
  }
  SEQ_TRACE_INFO("%s m_FirstLineToMeasure      = %8ld \n", L, m_lFirstLineToMeasure);
  SEQ_TRACE_INFO("%s m_lLastLineToMeasure      = %8ld \n", L, m_lLastLineToMeasure);
  SEQ_TRACE_INFO("%s m_lFirstPartToMeasure     = %8ld \n", L, m_lFirstPartToMeasure);
  SEQ_TRACE_INFO("%s m_lLastPartToMeasure      = %8ld \n", L, m_lLastPartToMeasure);
  if (m_bBalancedGradMomentSliceSelect) {
    SEQ_TRACE_INFO("%s m_bBalancedGradMomentSliceSelect = balanced \n", L);
  } else {
    SEQ_TRACE_INFO("%s m_bBalancedGradMomentSliceSelect = not balanced \n", L);
  }
  switch (m_ReadOutGradType) {
  case Spoiler: SEQ_TRACE_INFO("%s m_ReadOutGradType         = Spoiler \n", L); break;
  case Constant: SEQ_TRACE_INFO("%s m_ReadOutGradType         = Constant\n", L); break;
  case Rewinder: SEQ_TRACE_INFO("%s m_ReadOutGradType         = Rewinder\n", L); break;
  case Symmetric_Rewinder:
    SEQ_TRACE_INFO("%s m_ReadOutGradType         = Symmetric_Rewinder\n", L);
    break;
  default: SEQ_TRACE_INFO("%s: Unknown read out gradient type \n", L); break;
  }
  if (m_pRF_Exc != nullptr) {
    SEQ_TRACE_INFO("%s m_pRF_Exc->getDuration()  = %8ld \n", L, m_pRF_Exc->getDuration());
  } else {
    SEQ_TRACE_INFO("%s m_pRF_Exc->getDuration()  = (no excitation pulse) \n", L);
  }
  for (long i = 0; i < lContrasts; ++i)
    SEQ_TRACE_INFO("%s MrProt->te()[%1ld]           = %8ld [us]\n", L, i,
                   static_cast<long>(pMrProt->te()[i]));
  SEQ_TRACE_INFO("%s MrProt->tr()[0]           = %8ld [us]\n", L, static_cast<long>(pMrProt->tr()[0]));
  SEQ_TRACE_INFO("%s m_lTRFill                 = %8ld [us]\n", L, m_lTRFill);
  SEQ_TRACE_INFO(kK2Rule, L);
}

void SeqBuildBlockKESPKernel::printResults(SeqLim* pSeqLim, const char* L) {
  if (!debugOn(pSeqLim, 0x80008) || m_pRF_WE == nullptr) return;
  const char* pszSlice = m_lPrephaseLimitingAxis == 2 ? " *" : "";
  const char* pszPhase = m_lPrephaseLimitingAxis == 0 ? " *" : "";
  const char* pszRead = m_lPrephaseLimitingAxis == 1 ? " *" : "";
  const long n = m_lContrasts;
  SEQ_TRACE_INFO("\n\n");
  SEQ_TRACE_INFO(kK2Rule, L);
  SEQ_TRACE_INFO("%s *                  Exported Parameter                                *\n", L);
  SEQ_TRACE_INFO(kK2Rule, L);
  SEQ_TRACE_INFO("%s m_lExcitationAllTime           = %6ld [us]\n", L, m_lExcitationAllTime);
  SEQ_TRACE_INFO("%s m_lPrephaseTime                = %6ld [us]\n", L, m_lPrephaseTime);
  for (long i = 0; i < n; ++i)
    SEQ_TRACE_INFO("%s m_lADCDatTime[%1ld]             = %6ld [us]\n", L, i, m_lADCDatTime[i]);
  SEQ_TRACE_INFO("%s m_lRephaseTime                 = %6ld [us]\n", L, m_lRephaseTime);
  SEQ_TRACE_INFO("%s m_lOverTime                    = %6ld [us]\n", L, m_lOverTime);
  for (long i = 0; i < n; ++i)
    SEQ_TRACE_INFO("%s m_alTEMin[%1ld]                 = %6ld [us]\n", L, i, m_alTEMin[i]);
  SEQ_TRACE_INFO("%s m_lTRMin                       = %6ld [us]\n", L, m_lTRMin);
  for (long i = 0; i < n; ++i)
    SEQ_TRACE_INFO("%s m_alTEFill[%1ld]                = %6ld [us]\n\n", L, i, m_alTEFill[i]);
  SEQ_TRACE_INFO("%s m_lStartTimeWakeUp             = %6ld [us]\n", L, m_lStartTimeWakeUp);
  SEQ_TRACE_INFO("%s m_pRF_WE->getGSData().getdFirstAmplitude()   = %11.6f[mT/m]\n", L,
                 m_pRF_WE->getGSData().getdFirstAmplitude());
  SEQ_TRACE_INFO("%s m_pRF_WE->getGSData().getdRequiredRefocusingMoment() = %11.6f[mT/m]\n\n", L,
                 m_pRF_WE->getGSData().getdRequiredRefocusingMoment());

  auto times = [&](const char* pszName, const sGRAD_PULSE& g, const char* pszMark) {
    SEQ_TRACE_INFO("%s %s.getRampUpTime()   = %6ld [us]%s\n", L, pszName, g.getRampUpTime(), pszMark);
    SEQ_TRACE_INFO("%s %s.getDuration()     = %6ld [us]%s\n", L, pszName, g.getDuration(), pszMark);
    SEQ_TRACE_INFO("%s %s.getRampDownTime() = %6ld [us]%s\n", L, pszName, g.getRampDownTime(),
                   pszMark);
  };
  auto amplitude = [&](const char* pszName, const sGRAD_PULSE& g, const char* pszMark) {
    SEQ_TRACE_INFO("%s %s.getAmplitude()    = %11.6f[mT/m]%s\n\n", L, pszName, g.getAmplitude(),
                   pszMark);
  };
  // Slice axis.
  SEQ_TRACE_INFO("%s m_lPrephaseFillTimeSlice       = %6ld [us]\n", L, m_lPrephaseFillTimeSlice);
  times("m_sTB_3D", m_sTB_3D, pszSlice);
  SEQ_TRACE_INFO("%s m_dMomentum_TB_3D             = %11.6f[mT/m*us]\n\n", L, m_dMomentum_TB_3D);
  times("m_sTB_3DR", m_sTB_3DR, "");
  SEQ_TRACE_INFO("%s m_dMomentum_TB_3DR            = %11.6f[mT/m*us]\n\n", L, m_dMomentum_TB_3DR);
  // Phase axis.
  SEQ_TRACE_INFO("%s m_lPrephaseFillTimePhase       = %6ld [us]\n", L, m_lPrephaseFillTimePhase);
  times("m_sTB_PE", m_sTB_PE, pszPhase);
  times("m_sTB_PER", m_sTB_PER, "");
  // Read axis: the prephaser's amplitude line is never marked, its first lobe's always with it.
  SEQ_TRACE_INFO("%s m_lPrephaseFillTimeRead        = %6ld [us]\n", L, m_lPrephaseFillTimeRead);
  times("m_sP_ROP", m_sP_ROP, pszRead);
  amplitude("m_sP_ROP", m_sP_ROP, "");
  times("m_sP_ROP_FC", m_sP_ROP_FC, pszRead);
  amplitude("m_sP_ROP_FC", m_sP_ROP_FC, pszRead);
  for (long i = 0; i < n; ++i) {
    char acName[32];
    std::snprintf(acName, sizeof(acName), "m_sP_RO[%1ld]", i);
    times(acName, m_sP_RO[i], "");
    amplitude(acName, m_sP_RO[i], "");
  }
  times("m_sP_ROD", m_sP_ROD, "");
  amplitude("m_sP_ROD", m_sP_ROD, "");
  for (long i = 0; i < n; ++i) {
    SEQ_TRACE_INFO("%s m_lTimeToADC[%1ld]              = %6ld [us]\n", L, i, m_lTimeToADC[i]);
    SEQ_TRACE_INFO("%s m_lADCZeroBefore[%1ld]          = %6ld [us]\n", L, i, m_lADCZeroBefore[i]);
    SEQ_TRACE_INFO("%s m_lADCZeroAfter[%1ld]           = %6ld [us]\n", L, i, m_lADCZeroAfter[i]);
  }
  SEQ_TRACE_INFO(kK2Rule, L);
}

// ------------------------------------------------------------------------------------------------
// Preparation

bool SeqBuildBlockKESPKernel::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  const bool bSearch = inSearch(pSeqLim);
  if (debugOn(pSeqLim, 0x80001)) SEQ_TRACE_INFO("%s running\n", kK2Prep);
  if (debugOn(pSeqLim, 0x80004)) {
    SEQ_TRACE_INFO("\n\n");
    SEQ_TRACE_INFO(kK2Rule, kK2Prep);
    SEQ_TRACE_INFO("%s *                  Imported Parameter                                *\n", kK2Prep);
    SEQ_TRACE_INFO(kK2Rule, kK2Prep);
    SEQ_TRACE_INFO(m_bCalculated ? "%s Kernel was calculated.\n"
                                 : "%s Kernel has not been calculated, yet.\n",
                   kK2Prep);
    SEQ_TRACE_INFO(kK2Rule, kK2Prep);
  }
  // All pulse times below come from calculateTiming. The flag is cleared at its start and by each
  // setter that calls invalidate.
  if (!m_bCalculated) {
    setNLSStatus(kSeqError, kK2Prep, "Kernel timing has not been calculated, yet.\n", !bSearch);
    return false;
  }
  if (m_bSendOscBit) {
    m_sOsc.setIdent("Osc0");
    m_sOsc.prep(0, 10);
  }
  m_sWakeUp.m_lDuration = 30;
  m_sWakeUp.setIdent("WakeUp");
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kK2Prep, kK2NoWE, 1);
    return false;
  }
  // The event's status (a failure code traced) becomes the block's.
  auto failEvent = [&](NLS_STATUS lStatus, const char* pszStep, bool bTrace) {
    setNLSStatus(isFailureCode(lStatus) ? lStatus : kSeqError, pszStep, nullptr, bTrace ? 1 : 0);
    return false;
  };
  if (!m_pRF_WE->checkGradients(pMrProt, pSeqLim))
    return failEvent(m_pRF_WE->getNLSStatus(), "m_pRF_WE->checkGradients", !bSearch);
  if (!prepAndCheck3D(pMrProt)) return false;

  // The outermost lines need the largest amplitudes. The timing is passed in again, so both are
  // tested with the stretched durations.
  for (long lLine : {m_lFirstLineToMeasure, m_lLastLineToMeasure}) {
    if (!m_sTB_PE.prepPE(m_sTB_PE.getRampUpTime(), m_sTB_PE.getDuration(), m_sTB_PE.getRampDownTime(),
                         pMrProt, SEQ::DIR_ASCENDING, 0.0, lLine))
      return failEvent(m_sTB_PE.getNLSStatus(), "m_sTB_PE.prepPE", true);
    if (!m_sTB_PE.check()) return failEvent(m_sTB_PE.getNLSStatus(), "m_sTB_PE.check", true);
  }
  const long u = m_sTB_PER.getRampUpTime();
  const long dur = m_sTB_PER.getDuration();
  const long d = m_sTB_PER.getRampDownTime();
  if (m_bUseRewinder) {
    for (long lLine : {m_lFirstLineToMeasure, m_lLastLineToMeasure}) {
      if (!m_sTB_PER.prepPE(u, dur, d, pMrProt, SEQ::DIR_DESCENDING, 0.0, lLine))
        return failEvent(m_sTB_PER.getNLSStatus(), "m_sTB_PER.prepPE", true);
      if (!m_sTB_PER.check()) return failEvent(m_sTB_PER.getNLSStatus(), "m_sTB_PER.check", true);
    }
  } else if (!m_sTB_PER.prepPE(u, dur, d, pMrProt, SEQ::DIR_DESCENDING, 0.0, 0)) {
    return failEvent(m_sTB_PER.getNLSStatus(), "m_sTB_PER.prepPE", true);
  }
  if (!prepAndCheckROP(pMrProt, pSeqLim)) return false;
  if (!prepAndCheckRO(pMrProt, pSeqLim)) return false;
  if (!m_sP_ROD.prepAmplitude(m_sP_ROD.getRampUpTime(), m_sP_ROD.getDuration(),
                              m_sP_ROD.getRampDownTime(), m_sP_ROD.getAmplitude()))
    return failEvent(m_sP_ROD.getNLSStatus(), "SeqBuildBlockKESPKernel::prep m_sP_ROD.prepAmplitude",
                     true);
  if (!prepAndCheckAddOn(pMrProt, pSeqLim, nullptr)) return false;

  // The gradient on the read axis right before the dephaser, needed because the two may join
  // without returning to zero.
  const double dBefore = pMrProt->phaseStabilize() ? m_PhaseStabScan.getROGradient().getAmplitude()
                                                   : m_sP_RO[m_lContrasts - 1].getAmplitude();
  bool bChecked = false;
  switch (m_ReadOutGradType) {
  case Spoiler:
  // These two start from the amplitude before them and end at zero, so the slew rate is judged on
  // the actual step.
  case Constant: bChecked = m_sP_ROD.check(dBefore, 0.0); break;
  case Rewinder:
  case Symmetric_Rewinder: bChecked = m_sP_ROD.check(); break;
  default: setNLSStatus(kSeqError, kK2Prep, kK2UnknownROType, 1); return false;
  }
  if (!bChecked)
    return failEvent(m_sP_ROD.getNLSStatus(), "SeqBuildBlockKESPKernel::prep m_sP_ROD.check", true);

  setEnergyPerRequest(m_pRF_WE->getEnergyPerRequest());
  // Fills that are changed later need another prep, since the duration is fixed here.
  setDurationPerRequest(m_lTRMin + m_lTRFill + m_lTRFillEnd);
  if (debugOn(pSeqLim, 0x80002)) SEQ_TRACE_INFO("%s finished\n", kK2Prep);
  setPrepared();
  return true;
}

bool SeqBuildBlockKESPKernel::prepAndCheck3D(MrProt* pMrProt) {
  auto fail = [&](const sGRAD_PULSE& g, const char* pszStep) {
    const NLS_STATUS lStatus = g.getNLSStatus();
    setNLSStatus(isFailureCode(lStatus) ? lStatus : kSeqError, pszStep, nullptr, 1);
    return false;
  };
  for (long lPart : {m_lFirstPartToMeasure, m_lLastPartToMeasure}) {
    // The moment is passed without the thickness factor, which only served to find the timing.
    // Each partition adds its own step to it.
    if (!m_sTB_3D.prep3D(m_sTB_3D.getRampUpTime(), m_sTB_3D.getDuration(), m_sTB_3D.getRampDownTime(),
                         pMrProt, SEQ::DIR_ASCENDING, m_dMomentum_TB_3D, lPart))
      return fail(m_sTB_3D, "m_sTB_3D.prep3D");
    if (!m_sTB_3D.check()) return fail(m_sTB_3D, "m_sTB_3D.check");
  }
  if (m_bFlowCompSlice) {
    if (!m_sP_3D_FC.prepAmplitude(m_sP_3D_FC.getRampUpTime(), m_sP_3D_FC.getDuration(),
                                  m_sP_3D_FC.getRampDownTime(), m_sP_3D_FC.getAmplitude()))
      return fail(m_sP_3D_FC, "m_sP_3D_FC.prepAmplitude");
    if (!m_sP_3D_FC.check()) return fail(m_sP_3D_FC, "m_sP_3D_FC.check");
  }
  const long u = m_sTB_3DR.getRampUpTime();
  const long dur = m_sTB_3DR.getDuration();
  const long d = m_sTB_3DR.getRampDownTime();
  if (m_bUseRewinder) {
    // Replaces the scaled moment of the timing calculation by the one that is to be played.
    m_dMomentum_TB_3DR = m_bBalancedGradMomentSliceSelect ? m_dMomentum_TB_3D
                                                          : -(m_dRelSSDephasingMoment * m_dMomentum_TB_3D);
    for (long lPart : {m_lFirstPartToMeasure, m_lLastPartToMeasure}) {
      if (!m_sTB_3DR.prep3D(u, dur, d, pMrProt, SEQ::DIR_DESCENDING, m_dMomentum_TB_3DR, lPart))
        return fail(m_sTB_3DR, "m_sTB_3DR.prep3D");
      if (!m_sTB_3DR.check()) return fail(m_sTB_3DR, "m_sTB_3DR.check");
    }
  } else if (!m_sTB_3DR.prep3D(u, dur, d, pMrProt, SEQ::DIR_DESCENDING, 0.0, 0)) {
    return fail(m_sTB_3DR, "m_sTB_3DR.prep3D");
  }
  return true;
}

bool SeqBuildBlockKESPKernel::prepAndCheckROP(MrProt*, SeqLim*) {
  // The status is taken from the pulse if it signals a failure and is set to the general code
  // otherwise, so the false result is matched by a failing status.
  auto prepCheck = [&](sGRAD_PULSE_TRAP& g, const char* pszPrep, const char* pszCheck) {
    const char* pszStep = prepAndCheckTrapezoid(g, pszPrep, pszCheck);
    if (pszStep == nullptr) return true;
    const NLS_STATUS lStatus = g.getNLSStatus();
    setNLSStatus(isFailureCode(lStatus) ? lStatus : kSeqError, pszStep, nullptr, 1);
    return false;
  };
  if (m_bFlowCompRead && !prepCheck(m_sP_ROP_FC, "m_sP_ROP_FC.prepAmplitude", "m_sP_ROP_FC.check"))
    return false;
  return prepCheck(m_sP_ROP, "m_sP_ROP.prepAmplitude", "m_sP_ROP.check");
}

bool SeqBuildBlockKESPKernel::prepAndCheckRO(MrProt* pMrProt, SeqLim* pSeqLim) {
  const bool bSearch = inSearch(pSeqLim);
  auto fail = [&](const sGRAD_PULSE& g, const char* pszStep, bool bTrace) {
    const NLS_STATUS lStatus = g.getNLSStatus();
    setNLSStatus(isFailureCode(lStatus) ? lStatus : kSeqError, pszStep, nullptr, bTrace ? 1 : 0);
    return false;
  };
  const long lLast = m_lContrasts - 1;
  for (long i = 0; i <= lLast; ++i) {
    sGRAD_PULSE_RO& G = m_sP_RO[i];
    if (!G.prepAmplitude(G.getRampUpTime(), G.getDuration(), G.getRampDownTime(), G.getAmplitude()))
      return fail(G, "m_sP_RO[].prepAmplitude", true);
    bool bChecked = false;
    // A readout followed by another contrast or by the extra echo starts and ends at zero and is
    // checked as a complete trapezoid.
    if (i < lLast || pMrProt->phaseStabilize()) {
      bChecked = G.check();
    } else if (isShortROD(m_ReadOutGradType)) {
      // The last readout runs straight into the dephaser, so its ramp down is checked against that
      // amplitude and not against zero.
      bChecked = G.check(0.0, m_sP_ROD.getAmplitude());
    } else if (isKnownROType(m_ReadOutGradType)) {
      bChecked = G.check();
    } else {
      setNLSStatus(kSeqError, kK2PrepRO, kK2UnknownROType, 1);
      return false;
    }
    if (!bChecked) return fail(G, "m_sP_RO[].check", !bSearch);
  }
  return true;
}

// ------------------------------------------------------------------------------------------------
// Run

void SeqBuildBlockKESPKernel::runSetMdh() {
  const bool bPositive = m_eReadOutPolarity == ReadOutPolarityPositive;
  MdhProxy& rFirst = m_ADC[0].Mdh();
  // The flag tells the reconstruction to reverse the samples of a readout with negative gradient.
  // It is cleared as well as set, because the header lives on from one repetition to the next.
  if (bPositive) {
    rFirst.clearFlags(MDH_REFLECT);
  } else {
    rFirst.addToEvalInfoMask(MDH_REFLECT);
  }
  if (m_lContrasts == 2) {
    MdhProxy& rSecond = m_ADC[1].Mdh();
    // The second gradient has the opposite sign, so its flag is the reverse of the first. Its
    // header was copied from the first one in run and has to be corrected either way.
    if (bPositive) {
      rSecond.addToEvalInfoMask(MDH_REFLECT);
    } else {
      rSecond.clearFlags(MDH_REFLECT);
    }
  }
}

void SeqBuildBlockKESPKernel::runSetMdhCeco(long i) {
  m_ADC[i].Mdh().setEchoCounter(static_cast<uint16_t>(i));
}

void SeqBuildBlockKESPKernel::runSetMdhCutOff(MrProt* pMrProt, SeqLim* pSeqLim, long i) {
  const double dSample_ns =
      pSeqLim->getReadoutOSFactor() * static_cast<double>(pMrProt->rxSpec().effDwellTime()[i]);
  // Without a positive dwell time the sample count is undefined, and the header keeps its former
  // values. The test is negated so that NaN is caught too.
  if (!(dSample_ns > 0)) return;
  MdhProxy& rMdh = m_ADC[i].Mdh();
  // Turns the leading zeros into samples: 640 us at 10000 ns per sample are 64. The factor of 1000
  // converts microseconds to nanoseconds.
  rMdh.setPreCutOff(static_cast<uint16_t>(
      static_cast<long>(static_cast<double>(m_lADCZeroBefore[i]) / dSample_ns * 1000.0)));
  rMdh.setPostCutOff(static_cast<uint16_t>(
      1 - static_cast<long>(static_cast<double>(m_lADCZeroAfter[i]) / dSample_ns * -1000.0)));
}

bool SeqBuildBlockKESPKernel::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                  sSLICE_POS* pSLC) {
  // A kernel without its arrays, or without a slice position, plays nothing.
  if (!m_bMemoryAllocated) {
    setNLSStatus(kSeqError, kK2Run, "Can't allocate dynamic memory in SBBKESPKernel\n", 1);
    return false;
  }
  if (pSLC == nullptr) {
    setNLSStatus(kSeqError, kK2Run, "No slice position.\n", 1);
    return false;
  }
  // The encoding tables count from the k-space centre, while the header gets the absolute line and
  // partition.
  const long lLineOffset = m_lLineNumber - m_lKSpaceCenterLine;
  const long lPartOffset = m_lPartNumber - m_lKSpaceCenterPartition;
  const bool bPS = pMrProt->phaseStabilize();
  const bool bTwo = pMrProt->contrasts() == 2 && kMaxContrasts > 1;

  // Has to come before the flags and counters are written, so that the second header starts from
  // the caller's settings and then gets its own values.
  if (m_lContrasts == 2) m_ADC[1].Mdh() = m_ADC[0].Mdh();
  if (bTwo) {
    for (const MrBitField<64>* pFlag : {&MDH_LASTSCANINCONCAT, &MDH_LASTSCANINMEAS}) {
      if (!m_ADC[0].Mdh().getEvalInfoMask().containsFlags(*pFlag)) continue;
      // Only the last ADC of the repetition may announce the end of the scan, so the flags move
      // from the first to the second.
      m_ADC[0].Mdh().clearFlags(*pFlag);
      m_ADC[1].Mdh().addToEvalInfoMask(*pFlag);
    }
  }
  if (bPS && bTwo) {
    m_ADC[1].Mdh().clearFlags(MDH_PHASEFFT);
    m_ADC[1].Mdh().clearFlags(MDH_D3FFT);
  }
  m_PhaseStabScan.setbLastScanInConcat(m_bLastScanInConcat);
  m_PhaseStabScan.setbLastScanInMeas(m_bLastScanInMeas);
  runSetMdh();

  const long lBaseRes = pMrProt->kSpace().baseResolution();
  for (long i = 0; i < m_lContrasts; ++i) {
    MdhProxy& rMdh = m_ADC[i].Mdh();
    stampCounters(rMdh, m_lLineNumber, m_lPartNumber);
    runSetMdhCeco(i);
    runSetMdhCset(i);
    rMdh.setKSpaceCentreColumn(
        static_cast<uint16_t>(static_cast<long>(lBaseRes * m_adRelCenterCol[i] + 0.5)));
    runSetMdhCutOff(pMrProt, pSeqLim, i);
    stampCentres(rMdh, m_lKSpaceCenterLine, m_lKSpaceCenterPartition, bPS, pMrProt->te()[i]);
    // Two events per ADC: the first sets frequency and phase for the slice position and line when
    // the ADC opens, the second takes them back when it ends.
    m_asFreqPhaseSet[i].prepSet(*pSLC, m_ADC[i], m_sP_RO[i], lLineOffset, lPartOffset);
    m_asFreqPhaseNeg[i].prepNeg(*pSLC, m_ADC[i], m_sP_RO[i], lLineOffset, lPartOffset);
  }
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kK2Run, kK2NoWE, 1);
    return false;
  }
  // Transmitter and receiver get the same spoiling phase, so it cancels in the signal. The closing
  // event is decreased by it so that no phase is carried over to the next ADC.
  m_pRF_WE->setRFPhase(m_dRFSpoilPhase);
  for (long i = 0; i < m_lContrasts && i < kMaxPlayedContrasts; ++i) {
    m_asFreqPhaseSet[i].increasePhase(m_dRFSpoilPhase);
    m_asFreqPhaseNeg[i].decreasePhase(m_dRFSpoilPhase);
  }
  runPhaseCycle();

  auto failEvent = [&](const sGRAD_PULSE& g, const char* pszStep) {
    const NLS_STATUS lStatus = g.getNLSStatus();
    setNLSStatus(isFailureCode(lStatus) ? lStatus : kSeqError, pszStep, nullptr, 1);
    return false;
  };
  // The four tables get the amplitudes for this line and partition while keeping the times checked
  // in prep. This has to be finished before runTiming enters them into the event block.
  if (!m_sTB_PE.prepPE(pMrProt, lLineOffset)) return failEvent(m_sTB_PE, "m_sTB_PE.prepPE");
  if (!m_sTB_3D.prep3D(pMrProt, lPartOffset)) return failEvent(m_sTB_3D, "m_sTB_3D.prep3D");
  if (m_bUseRewinder) {
    if (!m_sTB_PER.prepPE(pMrProt, lLineOffset)) return failEvent(m_sTB_PER, "m_sTB_PER.prepPE");
    if (!m_sTB_3DR.prep3D(pMrProt, lPartOffset)) return failEvent(m_sTB_3DR, "m_sTB_3DR.prep3D");
  } else {
    if (!m_sTB_PER.prepAmplitude(0.0)) return failEvent(m_sTB_PER, "m_sTB_PER.prepPE");
    if (!m_sTB_3DR.prepAmplitude(0.0)) return failEvent(m_sTB_3DR, "m_sTB_3DR.prep3D");
  }
  return runTiming(pMrProt, pSeqLim, pSeqExpo, pSLC, lLineOffset, lPartOffset);
}

bool SeqBuildBlockKESPKernel::failBlock(NLS_STATUS lStatus) {
  // Turns a success code into the general failure, so the caller does not see a good status with a
  // false result. The open block is then dropped, and the next kernel can open its own.
  setNLSStatus(isFailureCode(lStatus) ? lStatus : kSeqError);
  mrfw_fRTEBAbort();
  return false;
}

bool SeqBuildBlockKESPKernel::runTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                        sSLICE_POS* pSLC, long, long) {
  if (m_pRF_WE == nullptr) {
    setNLSStatus(kSeqError, kK2RunTiming, "m_pRF_WE == NULL\n", 1);
    return false;
  }
  NLS_STATUS lStatus = fRTEBInit(pSLC->getROT_MATRIX());
  m_bUpdateRotationMatrix = false;
  if (isFailureCode(lStatus)) {
    setNLSStatus(lStatus, kK2RunTiming, "fRTEBInit", 1);
    return failBlock(lStatus);
  }
  long S = 0;
  if (!runAdditionalTiming(pMrProt, pSeqLim, pSeqExpo, pSLC, &S)) {
    setNLSStatus(kSeqError, kK2RunTiming,
                 "Error during execution of KESPKernel::runAdditionalTiming().", 1);
    return failBlock(kSeqError);
  }
  // Every time point's status is tested: the first failure ends the block.
  NLS_STATUS lFirstFailure = 0;
  // After the first failure further events are skipped, and lFirstFailure keeps the original
  // reason. The collected status has to be tested before a sub-block is run and before the block
  // is finished.
  auto ei = [&](long t, sFREQ_PHASE* pFP, sRF_PULSE* pRF, sREADOUT* pADC, sGRAD_PULSE* pPhase,
                sGRAD_PULSE* pRead, sGRAD_PULSE* pSlice, sSYNC* pSync) {
    if (lFirstFailure != 0) return;
    const NLS_STATUS l = fRTEI(t, pFP, pRF, pADC, pPhase, pRead, pSlice, pSync);
    if (isFailureCode(l)) lFirstFailure = l;
  };

  // The reference for the prephasing events: the end of the excitation, moved by the shift from
  // runAdditionalTiming and by the excitation delay.
  const long T0 = m_lExcitationAllTime + S + m_lExcitationDelay;
  const long F0 = m_alTEFill[0];
  const long F1 = kMaxContrasts > 1 ? m_alTEFill[1] : 0;
  // The start of the first flat top. The ramp up is part of the prephasing time, so the readout
  // gradient is entered earlier by that ramp.
  const long R = T0 + m_lPrephaseTime + 2 * F0;
  const long lRampOut = m_pRF_WE->getRampTimeOutsideSBB();
  const bool bPS = pMrProt->phaseStabilize();
  const bool bTwo = m_lContrasts == 2;
  sGRAD_PULSE_RO& R0 = m_sP_RO[0];

  if (m_bSendOscBit) ei(S, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sOsc);
  if (m_bSendWakeUpBit)
    ei(S + m_lStartTimeWakeUp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sWakeUp);
  // Tested here so that the excitation is not entered into a block that has already failed.
  if (lFirstFailure != 0) return failBlock(lFirstFailure);

  m_pRF_WE->setStartTimeInEventBlock(m_pRF_WE->getRequiredLeadTime() + S);
  if (!m_pRF_WE->run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
    lStatus = m_pRF_WE->getNLSStatus();
    setNLSStatus(lStatus, kK2RunTiming, "Error in m_pRF_WE->run(...) at runtime", 1);
    return failBlock(lStatus);
  }

  // The slice gradients follow the excitation directly, without the TE fill. The line table and
  // the read prephaser wait for both halves of the fill and so end when the first readout begins.
  if (m_bFlowCompSlice) ei(T0 + lRampOut, nullptr, nullptr, nullptr, nullptr, nullptr, &m_sP_3D_FC, nullptr);
  ei(T0 + m_lPrephaseFillTimePhase + 2 * F0, nullptr, nullptr, nullptr, &m_sTB_PE, nullptr, nullptr,
     nullptr);
  ei(T0 + lRampOut + m_sP_3D_FC.getTotalTime(), nullptr, nullptr, nullptr, nullptr, nullptr, &m_sTB_3D,
     nullptr);
  // The end of the last flat top, with the fills between the two readouts included. Rewinders
  // start here.
  const long W = R + 2 * F1 + m_lROTotalTime + m_lSecondEchoFill;
  ei(W, nullptr, nullptr, nullptr, &m_sTB_PER, nullptr, &m_sTB_3DR, nullptr);
  long E = W + m_lADCTailTime - m_lOverTime + m_lTRFill + m_lRephaseTime;
  if (bPS) E += m_sP_ROD.getTotalTime() + m_PhaseStabScan.getDurationPerRequest();
  // An empty time point that sets the length of the block, which is shorter than the last ramp
  // down by the overlap.
  ei(E, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (m_lTRFillEnd > 0) ei(E + m_lTRFillEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (m_bFlowCompRead)
    ei(T0 + m_lPrephaseFillTimeRead + 2 * F0, nullptr, nullptr, nullptr, nullptr, &m_sP_ROP_FC,
       nullptr, nullptr);
  ei(T0 + m_lPrephaseFillTimeRead + 2 * F0 + m_sP_ROP_FC.getTotalTime(), nullptr, nullptr, nullptr,
     nullptr, &m_sP_ROP, nullptr, nullptr);
  ei(R - R0.getRampUpTime(), nullptr, nullptr, nullptr, nullptr, &R0, nullptr, nullptr);
  // The second readout follows the complete first one, ramp down included, plus its own fill pair
  // and the wait demanded by the ADCs.
  if (bTwo)
    ei(R - R0.getRampUpTime() + R0.getTotalTime() + 2 * F1 + m_lSecondEchoFill, nullptr, nullptr,
       nullptr, nullptr, &m_sP_RO[1], nullptr, nullptr);
  if (lFirstFailure != 0) return failBlock(lFirstFailure);

  long D = W;
  if (bPS) {
    const long P = W + m_lRephaseTime;
    m_PhaseStabScan.setlStartTime(P);
    m_PhaseStabScan.setlTimeFromRF(P - m_lExcitationAllTime + m_lTEFromExcitation);
    m_PhaseStabScan.setdRFSpoilPhase(m_dRFSpoilPhase);
    if (!m_PhaseStabScan.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
      lStatus = m_PhaseStabScan.getNLSStatus();
      setNLSStatus(lStatus, kK2RunTiming, "m_PhaseStabScan.run", 1);
      return failBlock(lStatus);
    }
    // With phase stabilisation the dephaser moves behind the extra echo.
    D = P + m_PhaseStabScan.getDurationPerRequest();
  } else if (!isShortROD(m_ReadOutGradType)) {
    D += R0.getRampDownTime();
  }
  ei(D, nullptr, nullptr, nullptr, nullptr, &m_sP_ROD, nullptr, nullptr);

  long A0 = T0 + m_lTimeToADC[0] + 2 * F0;
  if (m_ReadOutGradType == Symmetric_Rewinder) {
    ei(T0 + m_lSymRewinderADCShift, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The shift calculated in calculateTiming centres the ADC on the flat top. The second ADC is
    // placed relative to the first and moves along with it.
    A0 += m_lSymRewinderADCShift;
  }
  // The duration rounded to the event raster, as the closing phase event has to be placed on it.
  const long L0 = m_ADC[0].getRoundedDuration(1);
  ei(A0, &m_asFreqPhaseSet[0], nullptr, &m_ADC[0], nullptr, nullptr, nullptr, nullptr);
  ei(A0 + L0, &m_asFreqPhaseNeg[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (bTwo) {
    // m_lTimeToADC[1] is the pause after the first ADC, so it is added to the end of that ADC and
    // not to the end of the excitation as for the first.
    const long A1 = A0 + L0 + m_lTimeToADC[1];
    ei(A1, &m_asFreqPhaseSet[1], nullptr, &m_ADC[1], nullptr, nullptr, nullptr, nullptr);
    ei(A1 + m_ADC[1].getRoundedDuration(1), &m_asFreqPhaseNeg[1], nullptr, nullptr, nullptr, nullptr,
       nullptr, nullptr);
  }
  // The last test before the block is closed. A failed time point drops the whole block, so no
  // repetition is played with an event left out.
  if (lFirstFailure != 0) return failBlock(lFirstFailure);

  lStatus = fRTEBFinish();
  setNLSStatus(lStatus);
  if (isFailureCode(lStatus)) {
    SEQ_TRACE_ERROR("%s : fRTEBFinish() [*0030*] returned with an error : NLS_CODE : 0x%lx",
                    kK2RunTiming, static_cast<unsigned long>(lStatus));
    return false;
  }
  return true;
}
