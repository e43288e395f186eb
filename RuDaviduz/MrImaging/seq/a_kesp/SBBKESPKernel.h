#pragma once
// The gradient-echo kernel: one repetition (one TR) of a gradient-echo sequence. A binomial
// water-excitation block around the sequence's excitation pulse, slice refocusing (optionally flow
// compensated), phase- and partition-encoding tables with rewinders, a readout prephaser (optionally
// flow compensated), one readout per contrast, a gradient after the last readout, an optional
// phase-stabilisation echo and optional oscillator and wake-up events.
//
// Use: configure through the setters, setPointerToCalculationLimits, setRFPulseForExcitation,
// optionally initForbiddenTRHandling; calculateTiming for the protocol; prep; then per kernel
// request set line, partition and RF-spoiling phase and call run.
//
// SBBKESPKERNEL_MAX_CONTRASTS (the build's maximum number of contrasts: 16 in kesp, 2 in quendo and
// sarvik) must be defined by the build.
#include <cstdint>

#include "RuDaviduz/MrImaging/seq/a_kesp/SBBPhaseEncode.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBReadOut.h"
#include "common/SEQEnums.h"
#include "rt/MdhProxy.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSYNC.h"
#include "sbb/Excitation.h"
#include "sbb/SUForbidden.h"
#include "sbb/SeqBuildBlock.h"
#include "sbb/SeqBuildBlockPhaseStabScan.h"

#ifndef SBBKESPKERNEL_MAX_CONTRASTS
#error "SBBKESPKERNEL_MAX_CONTRASTS must be defined by the build (16 in kesp, 2 in quendo and sarvik)"
#endif

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;

class SBB_KESP_EXPORT SBBKESPKernel : public SeqBuildBlock {
public:
  static constexpr long kMaxContrasts = SBBKESPKERNEL_MAX_CONTRASTS;
  static_assert(kMaxContrasts >= 1, "at least one contrast");

  enum WEMode : int32_t {
    WE_11_45 = 0,
    WE_11_medium = 1,
    WE_11_90 = 2,
    WE_11_180 = 3,
    WE_121_90 = 4,
    WE_121_180 = 5
  };
  enum ROGradientType : int32_t { Spoiler = 0, Constant = 1, Rewinder = 2, Symmetric_Rewinder = 3 };
  enum ReadOutPolarity : int32_t { Alternating = 0, AllPositive = 1 };

  explicit SBBKESPKernel(SBBList* pSBBList = nullptr);
  ~SBBKESPKernel() override;
  SBBKESPKernel(const SBBKESPKernel&) = delete;
  SBBKESPKernel& operator=(const SBBKESPKernel&) = delete;

  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

  // Slots 14-21.
  virtual bool initForbiddenTRHandling(long* plValues, long lCount);
  virtual bool calculatePreScanTiming(MrProt*, SeqLim*, SeqExpo*) { return true; }
  virtual bool prepPreScan(SeqLim*) { return true; }
  virtual bool runPreScan(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }
  virtual void setbUseRampSampling(bool bValue) { m_bUseRampSampling = bValue; }
  virtual bool getbUseRampSampling() { return m_bUseRampSampling; }
  virtual bool setFlipAngleArray(double* pdAngles, unsigned int uCount);
  virtual bool updateGradPerf(SEQ::Gradients eGradMode);

  // The whole timing calculation (slots 21-40 in a fixed order).
  bool calculateTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);

protected:
  // Slots 22-47: the steps of calculateTiming and prep, and the hooks of run.
  virtual bool calculateInit(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculateCheckSetting(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool calculateSelectWEPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculatePrepWEPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculate3DGradientTables(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculatePEGradientTables(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculatePrepRO(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // The time (0..9 us) the excitation's RF centre lies before the gradient raster.
  long echoRasterOffset() const;
  virtual bool calculateRORampDownTime(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculateROP(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool calculateROD(MrProt* pMrProt);
  virtual bool calculatePrephaseTime(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculateRephaseTime(MrProt* pMrProt);
  virtual bool calculateOverTime(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool calculateTEMin(MrProt* pMrProt);
  virtual bool calculateTEFill(MrProt* pMrProt);
  virtual bool calculateTRMin(MrProt* pMrProt);
  virtual bool calculateROStartTime(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculateAddOn(MrProt*, SeqLim*, SeqExpo*) { return true; }
  virtual bool calculateAddOnPost(MrProt*, SeqLim*, SeqExpo*) { return true; }
  virtual bool prepAndCheck3D(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool prepAndCheckROP(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool prepAndCheckAddOn(MrProt*, SeqLim*, SeqExpo*) { return true; }
  virtual void runSetMdh() {}
  virtual void runSetMdhCeco(long lContrast);
  virtual void runSetMdhCset(long) {}
  virtual double runPhaseCycle() { return 0.0; }

public:
  // Slots 48-50.
  virtual bool runTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC,
                         long lLineOffset, long lPartitionOffset);
  virtual bool runAdditionalTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                   sSLICE_POS* pSLC, long* plTimeShift);
  virtual long getAllowedTR_us(long lTR_us) const;

  // Parameter dumps (debug mask 0x80004 / 0x80008).
  bool printImports(MrProt* pMrProt, SeqLim* pSeqLim, const char* pszLabel);
  bool printResults(SeqLim* pSeqLim, const char* pszLabel);

  // Configuration. None of these clears the calculation state.
  void setlFirstLineToMeasure(long l) { m_lFirstLineToMeasure = static_cast<int32_t>(l); }
  void setlLastLineToMeasure(long l) { m_lLastLineToMeasure = static_cast<int32_t>(l); }
  void setlFirstPartToMeasure(long l) { m_lFirstPartToMeasure = static_cast<int32_t>(l); }
  void setlLastPartToMeasure(long l) { m_lLastPartToMeasure = static_cast<int32_t>(l); }
  void setlKSpaceCenterLine(long l) { m_lKSpaceCenterLine = static_cast<int32_t>(l); }
  long getlKSpaceCenterLine() const { return m_lKSpaceCenterLine; }
  void setlKSpaceCenterPartition(long l) { m_lKSpaceCenterPartition = static_cast<int32_t>(l); }
  long getlKSpaceCenterPartition() const { return m_lKSpaceCenterPartition; }
  void setlLineNumber(long l) { m_lLineNumber = static_cast<int32_t>(l); }
  long getlLineNumber() const { return m_lLineNumber; }
  void setlPartNumber(long l) { m_lPartNumber = static_cast<int32_t>(l); }
  long getlPartNumber() const { return m_lPartNumber; }
  void seteReadOutGradType(ROGradientType e) { m_ReadOutGradType = e; }
  void seteReadOutPolarity(ReadOutPolarity e) { m_eReadOutPolarity = e; }
  void setbBalancedGradMomentSliceSelect(bool b) { m_bBalancedGradMomentSliceSelect = b; }
  void setdRelRODephasingMoment(double d) { m_dRelRODephasingMoment = d; }
  void setdRelSSDephasingMoment(double d) { m_dRelSSDephasingMoment = d; }
  void setbRampsOutsideOfEventBlock(bool b) { m_bRampsOutsideOfEventBlock = b; }
  void setbUsePERewinder(bool b) { m_bUsePERewinder = b; }
  void setbSendOscBit(bool b) { m_bSendOscBit = b; }
  void setbSendWakeUpBit(bool b) { m_bSendWakeUpBit = b; }
  void setlStartTimeWakeUp(long l) { m_lStartTimeWakeUp = static_cast<int32_t>(l); }
  void setbPrepareTovasicPreScan(bool) {}
  void updateRotationMatrix() { m_bUpdateRotationMatrix = true; }
  void resetKernelTimingCalculated();
  void setdRFSpoilPhase(double d) { m_dRFSpoilPhase = d; }
  double getdRFSpoilPhase() const { return m_dRFSpoilPhase; }
  void setdWEBandwidthTimeProduct(double d) { m_dWEBandwidthTimeProduct = d; }
  void seteWEMode(WEMode e) { m_eWEMode = e; }
  WEMode geteWEMode() const { return m_eWEMode; }
  void setulUTIdent(unsigned long ul) { m_ulUTIdent = static_cast<uint32_t>(ul); }
  unsigned long getulUTIdent() const { return m_ulUTIdent; }
  void setbLastScanInConcat(bool b) { m_bLastScanInConcat = b; }
  void setbLastScanInMeas(bool b) { m_bLastScanInMeas = b; }
  void setbFlowCompRead(bool b) { m_bFlowCompRead = b; }
  bool getbFlowCompRead() const { return m_bFlowCompRead; }
  void setbFlowCompPhase(bool b) { m_bFlowCompPhase = b; }
  bool getbFlowCompPhase() const { return m_bFlowCompPhase; }
  void setbFlowCompSliceSelection(bool b) { m_bFlowCompSliceSelection = b; }
  bool getbFlowCompSliceSelection() const { return m_bFlowCompSliceSelection; }
  void setbFlowCompPartitionEncode(bool b) { m_bFlowCompPartitionEncode = b; }
  bool getbFlowCompPartitionEncode() const { return m_bFlowCompPartitionEncode; }
  void setbFlowCompSlice(bool b) { m_bFlowCompSliceSelection = m_bFlowCompPartitionEncode = b; }
  bool getbFlowCompSlice() const { return m_bFlowCompSliceSelection && m_bFlowCompPartitionEncode; }
  void setbSuppressTraces(bool b) { m_bSuppressTraces = b; }
  void setbAvoidAcousticResonances(bool b) { m_bAvoidAcousticResonances = b; }
  bool getbAvoidAcousticResonances() const { return m_bAvoidAcousticResonances; }
  void setbPerformNegativeTEFillCheck(bool b) { m_bPerformNegativeTEFillCheck = b; }
  bool getbPerformNegativeTEFillCheck() const { return m_bPerformNegativeTEFillCheck; }
  // Refuses (false) a contrast index outside 0 .. max contrasts - 1.
  bool setadReadOutAsym(long k, double dBefore, double dAfter);
  // Asymmetry before the echo requested for contrast k; -1.0 for an index out of range.
  double getadReadOutAsym(long k) const;
  void setbEchoOnGRT(bool b) { m_bEchoOnGRT = b; }
  void setlTRFill(long l) { m_lTRFill = static_cast<int32_t>(l); }
  long getlTRFill() const { return m_lTRFill; }
  void setlTRFillEnd(long l) { m_lTRFillEnd = static_cast<int32_t>(l); }
  long getlTRFillEnd() const { return m_lTRFillEnd; }
  void setlRunIndex(long l) { m_lRunIndex = static_cast<int32_t>(l); }
  long setRampTimeofPreviousEB(long l) {
    m_lRampTimeOfPreviousEB = static_cast<int32_t>(l);
    return l;
  }
  long getRampTimeofPreviousEB() const { return m_lRampTimeOfPreviousEB; }
  void adjUpdate(int i) { m_iAdjUpdate = i; }
  void useWEOffsetFrequency(bool bOn, double dFrequency) {
    m_bUseWEOffsetFrequency = bOn;
    m_dWEOffsetFrequency = bOn ? dFrequency : 0.0;
  }

  bool setRFPulseForExcitation(sRF_PULSE* pSRF);
  bool setRFPulseForExcitation(sRF_PULSE* pSRF_Exc, sRF_PULSE* pSRF_Pre);

  // Results.
  const int32_t* getalTEMin() const { return m_alTEMin; }
  const int32_t* getalTEFill() const { return m_alTEFill; }
  const bool* getabNegativeTE() const { return m_abNegativeTE; }
  long getlTRMin() const { return m_lTRMin; }
  long getlOverTime() const { return m_lOverTime; }
  long getRepetetionNumber() const { return m_lRepetitionNumber; }
  double getdLastTimeToCenterPlayedOutSec() const { return m_dLastTimeToCenterPlayedOutSec; }
  // Lead time of the header time stamps (the build with SBBKESPKERNEL_RUN_TIME_STAMPS).
  bool getbLeadTime() const { return m_bLeadTime; }
  double getdLeadTimeMSec() const { return m_dLeadTimeMSec; }

  // Per contrast. An index outside 0 .. max contrasts - 1 (or a failed allocation) answers with the
  // first readout's header and ADC and is counted as an index fault; the sequences use ADC(0).
  MdhProxy& Mdh(long k);
  sREADOUT& ADC(long k);
  double getdPartialFourierRO(long k) const;
  void getdReadOutAsym(long k, double& dBefore, double& dAfter) const;
  double getadReadOutAsymUI(long k) const;
  long getTimeToRFCenter_us() const;

  static long RoundUpGRT(long t) { return (t + 9) / 10 * 10; }
  static long RoundUpGRT(double t);
  static long RoundDownGRT(long t) { return t / 10 * 10; }
  static double fabs(double d) { return d < 0 ? -d : d; }
  static double maximum(double a, double b) { return a > b ? a : b; }
  static long maximum(long a, long b) { return a > b ? a : b; }
  static long minimum(long a, long b) { return a < b ? a : b; }

protected:
  bool validContrast(long k) const { return m_bMemoryOK && k >= 0 && k < kMaxContrasts; }
  bool failRun(NLS_STATUS lStatus, int32_t lTRFillEnd);
#ifdef SBBKESPKERNEL_RUN_TIME_STAMPS
  // With readout enabled: header words 80, 82 and 84 of every contrast's readout receive the lead
  // time (ms, the clock of the first such run, at most 65530), the whole seconds since it and the
  // remaining milliseconds; the k-space centre's play time is kept. Defined by the plug-in that
  // builds with SBBKESPKERNEL_RUN_TIME_STAMPS.
  void runTimeStamps(long lLineOffset, long lPartitionOffset);
#endif
  bool isTimingCalculated() const { return m_iPrepared2 != 0; }

  double m_dMomentTolerance = 1e-7;
  sGRAD_PULSE_TRAP m_sP_3D;
  sGRAD_PULSE_TRAP m_sP_3D_FC;
  SBBPhaseEncode m_TB_3D;
  sGRAD_PULSE_3D m_sTB_3DR;
  sGRAD_PULSE_TRAP m_sP_ROP;
  sGRAD_PULSE_TRAP m_sP_ROP_FC;
  sGRAD_PULSE_TRAP m_sP_ROD;
  SBBPhaseEncode m_TB_PE;
  sGRAD_PULSE_PE m_sTB_PER;
  SeqBuildBlockBinomialPulses m_RF_WE121_180;
  SeqBuildBlockBinomialPulses m_RF_WE121_90;
  SeqBuildBlockBinomialPulses m_RF_WE11_45;
  SeqBuildBlockBinomialPulses m_RF_WE11_medium;
  SeqBuildBlockBinomialPulses m_RF_WE11_90;
  SeqBuildBlockBinomialPulses m_RF_WE11_180;
  SeqBuildBlockExcitation* m_pRF_WE = nullptr;
  sRF_PULSE* m_pRF_Exc = nullptr;
  sRF_PULSE_SINC m_sSRF_WE01;
  sRF_PULSE_SINC m_sSRF_WE02;
  sSYNC_OSC m_sOscBit;
  sSYNC_WAKEUP m_sWakeUp;
  SeqBuildBlockPhaseStabScan m_PhaseStabScan;
  SeqBuildBlockReadOut* m_aRO = nullptr;
  double m_dRFSpoilPhase = 0.0;
  double m_dMomentum_TB_3D = 0.0;
  double m_dMomentum_TB_3DR = 0.0;
  double m_dMomentum_ROP = 0.0;
  bool m_bRampsOutsideOfEventBlock = true;
  bool m_bUsePERewinder = true;
  bool m_bBalancedGradMomentSliceSelect = false;
  bool m_bSendOscBit = false;
  bool m_bSendWakeUpBit = false;
  int32_t m_lStartTimeWakeUp = 500;
  bool m_bUpdateRotationMatrix = false;
  bool m_bPerformNegativeTEFillCheck = true;
  bool m_bEchoOnGRT = false;
  bool m_bSuppressTraces = false;
  WEMode m_eWEMode = WE_121_180;
  bool m_bUseWEOffsetFrequency = false;
  double m_dWEOffsetFrequency = 0.0;
  double m_dWEBandwidthTimeProduct = 2.0;
  double m_dRelRODephasingMoment = 0.5;
  double m_dRelSSDephasingMoment = 0.0;
  ROGradientType m_ReadOutGradType = Spoiler;
  int32_t m_lContrasts = 1;
  ReadOutPolarity m_eReadOutPolarity = Alternating;
  double* m_adROAsymmetryBefore = nullptr;
  double* m_adROAsymmetryAfter = nullptr;
  int32_t m_lFirstLineToMeasure = 0;
  int32_t m_lKSpaceCenterLine = 0;
  int32_t m_lLastLineToMeasure = 0;
  int32_t m_lLineNumber = 0;
  int32_t m_lFirstPartToMeasure = 0;
  int32_t m_lKSpaceCenterPartition = 0;
  int32_t m_lLastPartToMeasure = 0;
  int32_t m_lPartNumber = 0;
  int32_t m_lExcitationAllTime = 0;
  int32_t m_lTEFromExcitation = 0;
  int32_t m_lPrephaseTime = 0;
  int32_t m_lRephaseTime = 0;
  int32_t m_lROAllTime = 0;
  int32_t m_lOverTime = 0;
  int32_t m_lPrephaseFillTimeRead = 0;
  int32_t m_lPrephaseFillTimeSlice = 0;
  int32_t m_lPrephaseFillTimePhase = 0;
  int32_t m_ePrephaseLimitingAxis = 1;
  int32_t m_lMinTimeReadoutToRF = 0;
  int32_t m_lMinTimeRFToReadout = 0;
  double m_dFactorForPixelSizeRO = 1.0;
  double m_dFactorForUpperPixelSizeRO = 1.0;
  double m_dFactorForPixelSizePE = 1.0;
  double m_dFactorForPixelSize3D = 1.0;
  double m_dFactorForSliceThickness = 1.0;
  int32_t* m_alTEMin = nullptr;
  int32_t* m_alTEFill = nullptr;
  bool* m_abNegativeTE = nullptr;
  int32_t m_lTRMin = 0;
  int32_t m_lTRFill = 0;
  int32_t m_lTRFillEnd = 0;
  bool m_bLastScanInConcat = false;
  bool m_bLastScanInMeas = false;
  bool m_bFlowCompRead = false;
  bool m_bFlowCompPhase = false;
  bool m_bFlowCompSliceSelection = false;
  bool m_bFlowCompPartitionEncode = false;
  bool m_bAvoidAcousticResonances = false;
  SUForbidden m_ForbiddenTR;
  uint32_t m_ulUTIdent = 0;
  bool m_bMemoryOK = true;
  sRF_PULSE* m_pRF_Pre = nullptr;
  sGRAD_PULSE_TRAP m_sP_GFTss;
  int32_t m_lRampTimeOfPreviousEB = 0;
  int32_t m_iAdjUpdate = 0;
  double* m_pdFlipAngleArray = nullptr;
  uint32_t m_uFlipAngleArraySize = 2;
  int32_t m_lRunIndex = 0;
  int32_t m_lRepetitionNumber = 0;
  double m_dLastTimeToCenterPlayedOutSec = -1.0;
  bool m_bLeadTime = false;
  double m_dLeadTimeMSec = 0.0;
  bool m_bUseRampSampling = false;
};

// ================================================================================================
#include "rt/sFREQ_PHASE.h"

// SeqBuildBlockKESPKernel: the second gradient-echo kernel class, an older sibling of
// SBBKESPKernel compiled beside it. One execution plays a binomial water excitation around the
// sequence's excitation pulse, the slice refocusing (optionally flow compensated) on the partition
// table, the phase table, the readout prephaser (optionally flow compensated), one readout
// gradient with one ADC per contrast of alternating sign, the gradient after the last readout
// (ROGradientType), the phase and partition rewinders, an optional phase-stabilisation scan and
// the oscillator and wake-up events. At most two contrasts are laid out and played; every per-
// contrast array has SBBKESPKERNEL_MAX_CONTRASTS entries.
//
// Use: setPointerToCalculationLimits, setRFPulseForExcitation, the relative ADC windows of each
// contrast and the other settings; calculateTiming for the protocol; prep; then per kernel request
// setlLineNumber / setlPartNumber / setdRFSpoilPhase and run.

// Gradient after the last readout.
enum ROGradientType : int32_t { Spoiler = 0, Constant = 1, Rewinder = 2, Symmetric_Rewinder = 3 };
// Sign factor of the readouts; any value other than 1 counts as negative.
enum ReadOutPolarity : int32_t { ReadOutPolarityPositive = 1, ReadOutPolarityNegative = -1 };
// Binomial water-excitation block: 1-1 at 45, 75 ("medium"), 90, 180 degrees, 1-2-1 at 90, 180.
enum WEMode : int32_t {
  WEMode_11_45 = 0,
  WEMode_11_medium = 1,
  WEMode_11_90 = 2,
  WEMode_11_180 = 3,
  WEMode_121_90 = 4,
  WEMode_121_180 = 5
};

class SeqBuildBlockKESPKernel : public SeqBuildBlock {
public:
  static constexpr long kMaxContrasts = SBBKESPKERNEL_MAX_CONTRASTS;
  // Contrasts the kernel lays out and plays (performance, durations, readouts).
  static constexpr long kMaxPlayedContrasts = kMaxContrasts < 2 ? kMaxContrasts : 2;

  explicit SeqBuildBlockKESPKernel(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockKESPKernel() override;
  SeqBuildBlockKESPKernel(const SeqBuildBlockKESPKernel&) = delete;
  SeqBuildBlockKESPKernel& operator=(const SeqBuildBlockKESPKernel&) = delete;

  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

  virtual bool updateGradPerf(SEQ::Gradients eGradMode);
  virtual bool calculatePrepWEPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculatePreScanTiming(MrProt*, SeqLim*, SeqExpo*) { return true; }
  virtual bool prepPreScan(SeqLim*) { return true; }
  virtual bool runPreScan(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }

protected:
  virtual bool calculateInit(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculateCheckSetting(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool calculateSelectWEPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool calculatePrepADC(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool calculate3DGradientTables(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool calculatePEGradientTables(MrProt* pMrProt);
  virtual bool calculateROAmplitude();
  virtual bool calculateRORampUpTime(MrProt* pMrProt);
  virtual bool calculateRORampDownTime(MrProt* pMrProt);
  virtual bool calculateRODuration(MrProt* pMrProt);
  virtual bool calculateROP(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool calculateROD(MrProt* pMrProt);
  virtual bool calculatePrephaseTime(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool calculateRephaseTime(MrProt* pMrProt);
  virtual bool calculateOverTime(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool calculateTEMin();
  virtual bool calculateTEFill(MrProt* pMrProt);
  virtual bool calculateTRMin(MrProt* pMrProt);
  virtual bool calculateTimeToADC1(MrProt* pMrProt);
  virtual bool calculateAddOn(MrProt*, SeqLim*, SeqExpo*) { return true; }
  virtual bool prepAndCheck3D(MrProt* pMrProt);
  virtual bool prepAndCheckROP(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool prepAndCheckRO(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool prepAndCheckAddOn(MrProt*, SeqLim*, SeqExpo*) { return true; }
  virtual void runSetMdh();
  virtual void runSetMdhCeco(long lContrast);
  virtual void runSetMdhCset(long) {}
  virtual void runSetMdhCutOff(MrProt* pMrProt, SeqLim* pSeqLim, long lContrast);
  virtual void runPhaseCycle() {}

public:
  virtual bool runTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC,
                         long lLineOffset, long lPartitionOffset);
  virtual bool runAdditionalTiming(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*, long* plTimeShift) {
    if (plTimeShift != nullptr) *plTimeShift = 0;
    return true;
  }

  bool setRFPulseForExcitation(sRF_PULSE* pSRF);
  bool setRFPulseForExcitation(sRF_PULSE* pSRF_Exc, sRF_PULSE* pSRF_Pre);
  void useWEOffsetFrequency(bool bUse, double dOffset) {
    m_bUseWEOffsetFrequency = bUse;
    m_dWEOffsetFrequency = bUse ? dOffset : 0.0;
  }
  bool calculateTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  void printImports(MrProt* pMrProt, SeqLim* pSeqLim, const char* pszPrefix);
  void printResults(SeqLim* pSeqLim, const char* pszPrefix);

  sGRAD_PULSE_RO* sP_RO() { return m_sP_RO; }
  // The first ADC, the readout a sequence hands to its loop.
  sREADOUT* ADC() { return &m_ADC[0]; }
  void updateRotationMatrix() { m_bUpdateRotationMatrix = true; }

  // Per contrast. An index outside 0 .. kMaxContrasts - 1, or a missing array, is ignored (getters
  // answer 0) and counted as an index fault.
  void setadRelWinWidthCol(long k, double d);
  void setadRelWinAsymCol(long k, double d);
  void setadRelCenterCol(long k, double d);
  double getadRelWinAsymCol(long k) const;
  double getadRelCenterCol(long k) const;
  long getADCZeroBefore(long k) const;
  long getADCZeroAfter(long k) const;
  // TE as played after the excitation centre (us): the minimum TE of the gradients plus the fills
  // as they are laid out on the raster; 0 for a contrast that is not played.
  long getlRealisedTE(long k) const;

  void setlFirstLineToMeasure(long l) { m_lFirstLineToMeasure = l; }
  void setlLastLineToMeasure(long l) { m_lLastLineToMeasure = l; }
  void setlFirstPartToMeasure(long l) { m_lFirstPartToMeasure = l; }
  void setlLastPartToMeasure(long l) { m_lLastPartToMeasure = l; }
  void seteReadOutGradType(ROGradientType e) { m_ReadOutGradType = e; }
  void setbBalancedGradMomentSliceSelect(bool b) { m_bBalancedGradMomentSliceSelect = b; }
  void setbSendOscBit(bool b) { m_bSendOscBit = b; }
  void setdRelRODephasingMoment(double d) { m_dRelRODephasingMoment = d; }
  void setdRelSSDephasingMoment(double d) { m_dRelSSDephasingMoment = d; }
  void setbUseRewinder(bool b) { m_bUseRewinder = b; }
  void setbRampsOutsideOfEventBlock(bool b) { m_bRampsOutsideOfEventBlock = b; }
  void setbPrepareTovasicPreScan(bool b) { m_bPrepareTovasicPreScan = b; }
  void setbSendWakeUpBit(bool b) { m_bSendWakeUpBit = b; }
  void setlStartTimeWakeUp(long l) { m_lStartTimeWakeUp = l; }
  const long* getalTEMin() const { return m_alTEMin; }
  const long* getalTEFill() const { return m_alTEFill; }
  long getlTRMin() const { return m_lTRMin; }
  long getlTRFill() const { return m_lTRFill; }
  long getlTRFillEnd() const { return m_lTRFillEnd; }
  void setlTRFill(long l) { m_lTRFill = l; }
  void setlTRFillEnd(long l) { m_lTRFillEnd = l; }
  bool getbPerformNegativeTEFillCheck() const { return m_bPerformNegativeTEFillCheck; }
  void setbPerformNegativeTEFillCheck(bool b) { m_bPerformNegativeTEFillCheck = b; }
  void setlLineNumber(long l) { m_lLineNumber = l; }
  void setlKSpaceCenterLine(long l) { m_lKSpaceCenterLine = l; }
  void setlPartNumber(long l) { m_lPartNumber = l; }
  void setlKSpaceCenterPartition(long l) { m_lKSpaceCenterPartition = l; }
  long getlKSpaceCenterLine() const { return m_lKSpaceCenterLine; }
  long getlKSpaceCenterPartition() const { return m_lKSpaceCenterPartition; }
  double getdRFSpoilPhase() const { return m_dRFSpoilPhase; }
  void setdRFSpoilPhase(double d) { m_dRFSpoilPhase = d; }
  void setdWEBandwidthTimeProduct(double d) { m_dWEBandwidthTimeProduct = d; }
  unsigned long getulUTIdent() const { return m_ulUTIdent; }
  void setulUTIdent(unsigned long ul) { m_ulUTIdent = ul; }
  WEMode geteWEMode() const { return m_eWEMode; }
  void seteWEMode(WEMode e) { m_eWEMode = e; }
  void setbLastScanInConcat(bool b) { m_bLastScanInConcat = b; }
  void setbLastScanInMeas(bool b) { m_bLastScanInMeas = b; }
  long getlOverTime() const { return m_lOverTime; }
  void seteReadOutPolarity(ReadOutPolarity e) { m_eReadOutPolarity = e; }
  void setbSuppressTraces(bool b) { m_bSuppressTraces = b; }
  bool isCalculated() const { return m_bCalculated; }

protected:
  // The index of a per-contrast array, or -1 (counted) when it is outside the arrays.
  long contrastSlot(long k) const;
  // Sign of the readouts: +1 for positive polarity, -1 otherwise.
  double polaritySign() const { return m_eReadOutPolarity == ReadOutPolarityPositive ? 1.0 : -1.0; }
  // A failure inside the open event block: the block is discarded and the code kept.
  bool failBlock(NLS_STATUS lStatus);
  void invalidate() {
    m_bCalculated = false;
    resetPrepared();
  }

  sGRAD_PULSE_3D m_sTB_3D;
  sGRAD_PULSE_3D m_sTB_3DR;
  sGRAD_PULSE_TRAP m_sP_ROP;
  sGRAD_PULSE_TRAP m_sP_ROP_FC;
  sGRAD_PULSE_TRAP m_sP_3D_FC;
  sGRAD_PULSE_RO* m_sP_RO = nullptr;
  sGRAD_PULSE_TRAP m_sP_ROD;
  sGRAD_PULSE_PE m_sTB_PE;
  sGRAD_PULSE_PE m_sTB_PER;
  SeqBuildBlockBinomialPulses m_RF_WE121_180;
  SeqBuildBlockBinomialPulses m_RF_WE121_90;
  SeqBuildBlockBinomialPulses m_RF_WE11_45;
  SeqBuildBlockBinomialPulses m_RF_WE11_medium;
  SeqBuildBlockBinomialPulses m_RF_WE11_180;
  SeqBuildBlockExcitation* m_pRF_WE = nullptr;
  sRF_PULSE* m_pRF_Exc = nullptr;
  sREADOUT m_ADC[kMaxContrasts];
  sFREQ_PHASE m_asFreqPhaseSet[kMaxContrasts];
  sFREQ_PHASE m_asFreqPhaseNeg[kMaxContrasts];
  sRF_PULSE* m_pRF_Pre = nullptr;
  long m_lFirstLineToMeasure = 0;
  long m_lLastLineToMeasure = 0;
  long m_lFirstPartToMeasure = 0;
  long m_lLastPartToMeasure = 0;
  ROGradientType m_ReadOutGradType = Spoiler;
  bool m_bBalancedGradMomentSliceSelect = false;
  long m_lExcitationAllTime = 0;
  long m_lTEFromExcitation = 0;
  long m_lPrephaseTime = 0;
  long* m_lADCDatTime = nullptr;
  long m_lRephaseTime = 0;
  double m_dMomentum_TB_3D = 0.0;
  double m_dMomentum_TB_3DR = 0.0;
  double m_dMomentum_ROP = 0.0;
  double m_dMomentum_RO = 0.0;
  double m_dRelSSDephasingMoment = 0.0;
  long* m_lTimeToADC = nullptr;
  long* m_lADCZeroBefore = nullptr;
  long* m_lADCZeroAfter = nullptr;
  long* m_lROFlatToEcho = nullptr;
  double* m_adRelWinWidthCol = nullptr;
  double* m_adRelWinAsymCol = nullptr;
  double* m_adRelCenterCol = nullptr;
  double m_dFactorForPixelSizeRO = 1.0;
  double m_dFactorForUpperPixelSizeRO = 1.0;
  double m_dFactorForPixelSizePE = 1.0;
  double m_dFactorForPixelSize3D = 1.0;
  double m_dFactorForSliceThickness = 1.0;
  bool m_bUseRewinder = true;
  bool m_bRampsOutsideOfEventBlock = true;
  bool m_bPrepareTovasicPreScan = false;
  bool m_bSendWakeUpBit = false;
  long m_lStartTimeWakeUp = 500;
  long* m_alTEMin = nullptr;
  long m_lTRMin = 0;
  long* m_alTEFill = nullptr;
  long m_lTRFill = 0;
  long m_lTRFillEnd = 0;
  unsigned long m_ulUTIdent = 0;
  bool m_bCalculated = false;
  bool m_bMemoryAllocated = true;
  long m_lContrasts = 1;
  WEMode m_eWEMode = WEMode_121_180;
  bool m_bUpdateRotationMatrix = false;
  long m_lPrephaseLimitingAxis = 1;
  long m_lSymRewinderADCShift = 0;
  long m_lExcitationDelay = 0;
  bool m_bUseWEOffsetFrequency = false;
  double m_dWEOffsetFrequency = 0.0;
  long m_lADCTailTime = 0;
  bool m_bLastScanInConcat = false;
  bool m_bLastScanInMeas = false;
  bool m_bFlowCompRead = false;
  bool m_bFlowCompSlice = false;
  long m_lPrephaseFillTimeRead = 0;
  long m_lPrephaseFillTimeSlice = 0;
  long m_lPrephaseFillTimePhase = 0;
  long m_lOverTime = 0;
  sRF_PULSE_SINC m_sSRF_WE1;
  sRF_PULSE_SINC m_sSRF_WE2;
  SeqBuildBlockPhaseStabScan m_PhaseStabScan;
  sSYNC_OSC m_sOsc;
  sSYNC_WAKEUP m_sWakeUp;
  long m_lMinDurationReadoutToReadout = 0;
  long m_lMinDurationReadoutToRF = 0;
  long m_lMinDurationRFToReadout = 0;
  long m_lSecondEchoFill = 0;
  double m_dWEBandwidthTimeProduct = 2.0;
  long m_lROTotalTime = 0;
  bool m_bSendOscBit = false;
  double m_dRFSpoilPhase = 0.0;
  ReadOutPolarity m_eReadOutPolarity = ReadOutPolarityPositive;
  bool m_bSuppressTraces = false;
  SeqBuildBlockBinomialPulses m_RF_WE11_90;
  double m_dRelRODephasingMoment = 0.5;
  bool m_bPerformNegativeTEFillCheck = true;
  long m_lLineNumber = 0;
  long m_lKSpaceCenterLine = 0;
  long m_lPartNumber = 0;
  long m_lKSpaceCenterPartition = 0;
};
