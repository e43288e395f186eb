#pragma once
// The flow kernels of drumel.
//
// SeqBuildBlockKESPFCKernel: the flow-compensated gradient-echo kernel. One request plays the prep
// scans and then one event block per segment (1..25), each with its own Hadamard excitation block
// and sinc pulse, flow-compensated slice refocusing and readout prephasing, phase encoding (flow
// compensated on request), partition encoding in 3D, one or two readouts, an optional
// phase-stabilisation scan and a spoiler, preceded by the sequence's saturation blocks; the whole
// train repeats once per velocity pass.
//
// SeqBuildBlockKESPFQKernel: the velocity-encoding kernel. Pass 0 is the flow-compensated
// reference; passes 1..5 each replace the pair of one axis by a bipolar pair whose first moment
// encodes the pass's velocity. It labels each readout with its pass and computes the
// concomitant-field coefficients of a pass.
//
// The ..._segm variants play a range of heart-phase steps of a shared-echo reordering.
//
// Use: configure through the setters, setPointerToCalculationLimits, the saturation pointers,
// reorder, prep; then per kernel request set the counters and call run.
//
// The members are public: the sequence reads and writes several of them by name.
#include <cstdint>
#include <functional>
#include <iosfwd>

#include "common/SEQEnums.h"
#include "reorder/ReorderInfoCv.h"
#include "reorder/ReorderInfoSharedEcho.h"
#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSYNC.h"
#include "sbb/Hadamard.h"
#include "sbb/SeqBuildBlock.h"

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;
class SeqBuildBlockMSat;
class SeqBuildBlockRSat;
class SeqBuildBlockCSat;
class SeqBuildBlockTSat;
class SeqBuildBlockSpoilGrad;

#define SBBKESPFCKERNEL_MAX_SEGMENTS 25
#define SBBKESPFQKERNEL_MAX_VENC 6

// Bit 0: phase FFT after this scan; bit 1: partition FFT.
using My_FT_Flag_Type = long;

// Heart-phase steps of a segmented request: 0 every step but the first, 1 the first half,
// 2 the second half.
enum MyPhaseType : int32_t { PHASE_ALL_BUT_FIRST = 0, PHASE_FIRST_HALF = 1, PHASE_SECOND_HALF = 2 };

class SeqBuildBlockKESPFCKernel : public SeqBuildBlock {
public:
  static constexpr long kMaxSegments = SBBKESPFCKERNEL_MAX_SEGMENTS;

  // Index of the longest gradient pair per axis.
  enum DIRECTION : int32_t { PHASE = 0, READ = 1, SLICE = 2 };

  explicit SeqBuildBlockKESPFCKernel(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockKESPFCKernel() override;

  // Virtual operations after the base's.
  void setFlipAngle(double dFlipAngle_deg) override;
  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  double getEnergyPerRequest() override;
  void updateGradientPerformance(SEQ::Gradients eMode) override;
  virtual bool initializeReorderMethod(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool reorder(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual void enableCheckMode();
  virtual void disableCheckMode();
  virtual void setCurrentIndices();
  virtual bool prepSSGradient(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool prepROGradient(MrProt* pMrProt);
  virtual bool prepTAB(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool prepTiming(MrProt* pMrProt);
  virtual void calcDurationPerRequest();
  virtual long getNoOfReorderIndices();
  virtual bool setFTFlags(SeqExpo* pSeqExpo);
  virtual bool updateAmplitude(long lLineFromCenter);
  virtual bool runTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);

  // Preparation steps.
  bool prepSRF(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  bool prepRO(MrProt* pMrProt);
  bool prepTAB3D(MrProt* pMrProt);
  bool prepPostRO(MrProt* pMrProt);
  bool prepSpoil(MrProt* pMrProt);
  bool prepPhaseStab(MrProt* pMrProt);

  // Timing helpers.
  enum eStartType : int32_t { StartAtRampUpEnd = 0, StartAtStart = 1 };
  enum eEndType : int32_t { EndAtRampDownStart = 0, EndAtEnd = 1, EndAtBoth = 2 };
  long prepPhaseStabTiming(long lTime, sREADOUT& rReadout);
  long prepEndTiming(long lTime, sREADOUT& rReadout);
  void moveUpStartTime(sGRAD_PULSE_TRAP& rA, sGRAD_PULSE_TRAP& rB, eStartType eType);
  void moveUpEndTime(sGRAD_PULSE& rA, sGRAD_PULSE& rB, eEndType eType);

  // Reordering and run helpers.
  void setUnitTestMode();
  bool CalculatePhaseEncode(MrProt* pMrProt, sGRAD_PULSE_PE& rPE);
  bool Calculate3DEncode(MrProt* pMrProt, sGRAD_PULSE_3D& r3D);
  bool fq_PE_run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  bool verifyRFSpoil(MrProt* pMrProt, SeqLim* pSeqLim, long lMode);
  double getSpoilPhaseNextRF(MrProt* pMrProt);
  bool runPhaseStab(sREADOUT& rReadout, MrProt* pMrProt);
  bool runSats(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);

  // Configuration.
  void setFlipAngle(long lSegment, double dFlipAngle_deg);
  double getFlipAngle(long lSegment) const;
  void initFlipAnglePhase(double dPhase_deg);
  void setAsymmetry(double dAsymmetry, MrProt* pMrProt);
  double getAsymmetry() const { return m_Asymmetry; }
  void setEmpiricalFactor(MrProt* pMrProt);
  double getEmpiricalFactor() const { return m_EmpiricalFactor; }
  void setEmpiricalFactor(double d) { m_EmpiricalFactor = d; }
  long getKernelTimeBasic() const { return m_KernelTimeBasic; }
  long getRFSpacing() const { return m_RFSpacing; }
  double getADCOSFactor() const { return m_ADCOSFactor; }
  void setADCOSFactor(double d) { m_ADCOSFactor = d; }
  bool getVariableFlipAngle() const { return m_VariableFlipAngle; }
  void setVariableFlipAngle(bool b) { m_VariableFlipAngle = b; }
  long getSegments() const { return m_Segments; }
  void setSegments(long l);
  void setRFSpoilIncrement(double d) { m_RFSpoilIncrement = d; }
  long getPrepScans() const { return m_PrepScans; }
  void setPrepScans(long l) { m_PrepScans = l; }
  long getKernelMode() const { return m_KernelMode; }
  void setKernelMode(long l) { m_KernelMode = l; }
  long getPartitionCounter() const { return m_PartitionCounter; }
  void setPartitionCounter(long l) { m_PartitionCounter = l; }
  long getLineCounter() const { return m_LineCounter; }
  void setLineCounter(long l) { m_LineCounter = l; }
  long getSliceCounter() const { return m_SliceCounter; }
  void setSliceCounter(long l) { m_SliceCounter = l; }
  long getSegmentCounter() const { return m_SegmentCounter; }
  void setSegmentCounter(long l) { m_SegmentCounter = l; }
  long getPhaseCounter() const { return m_PhaseCounter; }
  void setPhaseCounter(long l) { m_PhaseCounter = l; }
  long getSliceIndex() const { return m_SliceIndex; }
  void setSliceIndex(long l) { m_SliceIndex = l; }
  long getLinesToMeasure() const { return m_LinesToMeasure; }
  void setLinesToMeasure(long l) { m_LinesToMeasure = l; }
  long getDebugMaskRegistry() const { return m_DebugMaskRegistry; }
  void setDebugMaskRegistry();
  double getGradMaxAmpl() const { return m_GradMaxAmpl; }
  void setGradMaxAmpl(double d) { m_GradMaxAmpl = d; }
  double getGradMinRiseTime() const { return m_GradMinRiseTime; }
  void setGradMinRiseTime(double d) { m_GradMinRiseTime = d; }
  long getContrasts() const { return m_Contrasts; }
  void setContrasts(long l) { m_Contrasts = l; }
  bool getTSatRequired() const { return m_TSatRequired; }
  void setTSatRequired(bool b) { m_TSatRequired = b; }
  bool isTSatRequired() const { return m_TSatRequired; }
  bool getRegularSat() const { return m_RegularSat; }
  void setRegularSat(bool b) { m_RegularSat = b; }
  bool isRegularSat() const { return m_RegularSat; }
  bool getFirstTSatOffset() const { return m_FirstTSatOffset; }
  void setFirstTSatOffset(bool b) { m_FirstTSatOffset = b; }
  double getFirstTSatGap() const { return m_FirstTSatGap; }
  void setFirstTSatGap(double d) { m_FirstTSatGap = d; }
  bool getPhaseStabilization() const { return m_PhaseStabilization; }
  bool isPhaseStabilization() const { return m_PhaseStabilization; }
  void setPhaseStabilization(bool b) { m_PhaseStabilization = b; }
  long getPhaseStabilizationRODuration() const { return m_PhaseStabilizationRODuration; }
  void setPhaseStabilizationRODuration(long l) { m_PhaseStabilizationRODuration = l; }
  bool getPhaseStabilizationBeforeROAllowed() const { return m_PhaseStabilizationBeforeROAllowed; }
  void setPhaseStabilizationBeforeROAllowed(bool b) { m_PhaseStabilizationBeforeROAllowed = b; }
  bool getPhaseStabilizationBeforeROSelected() const { return m_PhaseStabilizationBeforeROSelected; }
  void setPhaseStabilizationBeforeROSelected(bool b) { m_PhaseStabilizationBeforeROSelected = b; }
  bool getNeedFlowCompCalculation() const { return m_NeedFlowCompCalculation; }
  bool isNeedFlowCompCalculation() const { return m_NeedFlowCompCalculation; }
  void setNeedFlowCompCalculation(bool b) { m_NeedFlowCompCalculation = b; }
  long getNoOfVenc() const { return m_NoOfVenc; }
  void setNoOfVenc(long l);
  My_FT_Flag_Type getPerformFT() const { return m_PerformFT; }
  void setPerformFT(My_FT_Flag_Type t) { m_PerformFT = t; }
  bool isPhaseFT() const { return (m_PerformFT & 1) != 0; }
  bool isPartitionFT() const { return (m_PerformFT & 2) != 0; }
  long getcurrentvenc() const { return m_currentvenc; }
  void setcurrentvenc(long l);
  long getlInnerTRFillTime() const { return m_lInnerTRFillTime; }
  void setlInnerTRFillTime(long l) { m_lInnerTRFillTime = l; }
  long getlOuterTRFillTime() const { return m_lOuterTRFillTime; }
  void setlOuterTRFillTime(long l) { m_lOuterTRFillTime = l; }
  void setbSendWakeUpBit(bool b) { m_bSendWakeUpBit = b; }
  void setlStartTimeWakeUp(long l) { m_lStartTimeWakeUp = l; }
  double getFlowGradAmplMax() const { return m_FlowGradAmplMax; }
  void setFlowGradAmplMax(double d) { m_FlowGradAmplMax = d; }
  long getlRampDuration() const { return m_lRampDuration; }
  bool getbFlowCompPhase() const { return m_bFlowCompPhase; }
  void setbFlowCompPhase(bool b) { m_bFlowCompPhase = b; }
  bool isContextPrepForDialog() const { return m_ContextPrepForDialog; }
  void setContextPrepForDialog(bool b) { m_ContextPrepForDialog = b; }
  sREADOUT* getReadOutAddress() { return &m_Readout; }
  long getMaxBPGradDuration(DIRECTION e) const;
  void setMaxBPGradDuration(DIRECTION e, long l);
  void setMaxBPGradDuration(long l);

  // Saturation and spoiler blocks of the sequence (not owned).
  void setPointerToSats(SeqBuildBlockMSat* pMSat, SeqBuildBlockRSat* pRSat, int iNoOfRSats,
                        SeqBuildBlockCSat* pCSatWater, SeqBuildBlockCSat* pCSatFat);
  void setPointerToTSat(SeqBuildBlockTSat* pTSat);
  void setPointerToSpoilGrad(SeqBuildBlockSpoilGrad* pSpoilGrad);
  bool isSatPulseInKernel();

  void setPrepHardware(bool b);
  void setRFStart(long lStart_us);
  void passHadamardLoopCounter(long lCounter);
  void passHadamardSlicePosObject(sSLICE_POS* pSLC);
  void setDummyPulse(sGRAD_PULSE& rGrad);
  bool TuneTiming(MrProt*, SeqLim*, SeqExpo*) { return true; }
  bool prepSecondROCompPulse() { return true; }
  void setdEnergyPerRequest_Ws(double d) { m_dEnergyPerRequest_Ws = d; }
  void setdEnergyPerRequest_Ws();
  long getGradDefRampTime() const;

  // Trace output.
  void print() const;
  void printstarttimes() const;
  friend std::ostream& operator<<(std::ostream& rOut, const SeqBuildBlockKESPFCKernel& rKernel);
  friend std::istream& operator>>(std::istream& rIn, SeqBuildBlockKESPFCKernel& rKernel);

  // Members (defaults set by the constructor).
  sSYNC_WAKEUP m_WakeUp;
  double m_dPEDeltaMoment = 0.0;
  double m_Asymmetry = 0.5;
  double m_EmpiricalFactor = 1.0;
  ReorderInfoCv m_Reorder;
  sFREQ_PHASE m_SRF01zSet;
  sFREQ_PHASE m_SRF01zNeg;
  sFREQ_PHASE m_ADC01zSet;
  sFREQ_PHASE m_ADC01zNeg;
  sFREQ_PHASE m_ADC02zSet;
  sFREQ_PHASE m_ADC02zNeg;
  sFREQ_PHASE m_PhasStabzSet;
  sFREQ_PHASE m_PhasStabzNeg;
  long m_KernelTimeBasic = 0;
  long m_RFSpacing = 0;
  long m_echostart = 0;
  long m_echostart2 = 0;
  long m_duration = 0;
  long m_ADCEndNoOS = 0;
  long m_ADCEndNoOS2 = 0;
  double m_ADCOSFactor = 1.0;
  double m_adFlipAngle[kMaxSegments] = {};
  sRF_PULSE_SINC m_SRF01[kMaxSegments];
  sRF_PULSE_SINC m_SRF01H[kMaxSegments];
  bool m_VariableFlipAngle = false;
  long m_Segments = 0;
  double m_RFSpoilIncrement = 0.0;
  long m_PrepScans = 0;
  long m_CurrentLine = 0;
  long m_CurrentLineFromCenter = 0;
  long m_CurrentPartition = 0;
  long m_CurrentPartitionFromCenter = 0;
  long m_KernelMode = 0;
  long m_UnitTestMode = 0;
  double m_RFPrevSlicePosSag = 999999.0;
  double m_RFPrevSlicePosCor = 999999.0;
  double m_RFPrevSlicePosTra = 999999.0;
  double m_RFPrevSliceNormalSag = 999999.0;
  double m_RFPrevSliceNormalCor = 999999.0;
  double m_RFPrevSliceNormalTra = 999999.0;
  double m_RFSpoilPhase = 0.0;
  double m_RFSpoilPhasePrevSlice = 0.0;
  double m_RFSpoilIncrPrevSlice = 0.0;
  long m_PartitionCounter = 0;
  long m_LineCounter = 0;
  long m_SliceCounter = 0;
  long m_SegmentCounter = 0;
  long m_PhaseCounter = 0;
  long m_SliceIndex = 0;
  long m_DebugMaskRegistry = 0;
  double m_GradMaxAmpl = 0.0;
  double m_GradMinRiseTime = 99999.0;
  double m_GradScalingRefoc = 1.0;
  long m_Contrasts = 1;
  bool m_TSatRequired = false;
  long m_NoOfRSats = 0;
  bool m_PhaseStabilization = false;
  bool m_PhaseStabilizationBeforeROAllowed = false;
  bool m_PhaseStabilizationBeforeROSelected = false;
  long m_MaxBPGradDuration[3] = {};
  bool m_NeedFlowCompCalculation = true;
  long m_NoOfVenc = 1;
  My_FT_Flag_Type m_PerformFT = 0;
  long m_currentvenc = 0;
  long m_lInnerTRFillTime = 0;
  long m_lOuterTRFillTime = 0;
  double m_FlowGradAmplMax = 0.0;
  SeqBuildBlockHadamard m_SBBExcitation[kMaxSegments];
  sGRAD_PULSE_TRAP m_SSRefoc;
  sGRAD_PULSE_TRAP m_SSpoil;
  sGRAD_PULSE_TRAP m_RODephas;
  sGRAD_PULSE_TRAP m_ROComp;
  sGRAD_PULSE_TRAP m_SSComp;
  sGRAD_PULSE_PE m_TABPE_FCRef;
  sGRAD_PULSE_PE m_TABPE;
  sGRAD_PULSE_PE m_TABPE_FC;
  sGRAD_PULSE_PE m_TABPERefoc;
  sREADOUT m_Readout;
  sSYNC_OSC m_Osc1;
  sSYNC_OSC m_Osc0;
  sGRAD_PULSE_3D m_TAB3D;
  sGRAD_PULSE_3D m_TAB3DRefoc;
  sREADOUT m_Readout2;
  sGRAD_PULSE_TRAP m_ROComp2;
  sGRAD_PULSE_TRAP m_ROComp2b;
  sGRAD_PULSE_TRAP m_ROComp2c;
  sGRAD_PULSE_TRAP m_ROComp2a;
  SeqBuildBlockTSat* m_pTSat = nullptr;
  SeqBuildBlockSpoilGrad* m_pSpoilGrad = nullptr;
  SeqBuildBlockMSat* m_pMSat = nullptr;
  SeqBuildBlockRSat* m_pRSat = nullptr;
  SeqBuildBlockCSat* m_pCSatFat = nullptr;
  SeqBuildBlockCSat* m_pCSatWater = nullptr;
  sGRAD_PULSE_RO m_PhaseStabRO;
  sGRAD_PULSE_TRAP m_PhaseStabDephase;
  sREADOUT m_PhaseStabReadout;
  sGRAD_PULSE_RO m_RO2;
  sGRAD_PULSE_RO m_RO;
  sGRAD_PULSE_TRAP m_PhaseStabEarlyPost;
  sGRAD_PULSE_TRAP m_PhaseStabEarlyPre;
  sREADOUT m_PhaseStabEarlyReadout;
  sGRAD_PULSE_RO m_PhaseStabEarlyRO;
  bool m_bSendWakeUpBit = false;
  long m_lStartTimeWakeUp = 0;
  bool m_ContextPrepForDialog = false;
  long m_LinesToMeasure = 0;
  bool m_RegularSat = false;
  bool m_FirstTSatOffset = false;
  double m_FirstTSatGap = 0.0;
  long m_PhaseStabilizationRODuration = 3840;
  long m_lRampDuration = 0;
  bool m_bFlowCompPhase = false;
  double m_dAmplitudeEpsilon = 1e-7;

protected:
  // The protocol asks for retrospective gating (physiology method 8 on the first signal).
  bool isRetroForm(MrProt* pMrProt);
  // The shortest lobe pair before a readout gradient (ramp lRampUp into the plateau, the plateau
  // up to the echo lasting lPlateauBeforeEcho at dAmplitude) that nulls the zeroth moment at the
  // echo and sets its first moment for velocity dVenc (0: flow compensated). 0xEE14000D when no
  // pair fits; the solver's failure code otherwise.
  // The shortest slice lobe pair after the excitation (slice moment 0, first moment dFirstMoment
  // at the end of lobe 2) within the limits set on rLobe1.
  bool calcSlicePair(MrProt* pMrProt, SeqLim* pSeqLim, sGRAD_PULSE_TRAP& rLobe1, sGRAD_PULSE_TRAP& rLobe2,
                     double dFirstMoment);
  NLS_STATUS calcFlowCompPair(MrProt* pMrProt, double dVenc, long lRampUp, long lPlateauBeforeEcho,
                              double dAmplitude, double dFactor, sGRAD_PULSE_TRAP& rLobe1,
                              sGRAD_PULSE_TRAP& rLobe2);
  bool traceOutsideSearch() const { return !m_ContextPrepForDialog; }
};

class SeqBuildBlockKESPFQKernel : public SeqBuildBlockKESPFCKernel {
public:
  static constexpr long kMaxVenc = SBBKESPFQKERNEL_MAX_VENC;

  explicit SeqBuildBlockKESPFQKernel(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockKESPFQKernel() override;

  bool prepSSGradient(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool prepROGradient(MrProt* pMrProt) override;
  bool prepTAB(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool runTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  virtual bool updateFlowQuantAmplitude(MrProt* pMrProt);

  // Per-pass tables; the index is clamped to 0..5.
  void setvenc(long lPass, double dVenc);
  double getvenc(long lPass) const;
  void setvenc(double dVenc);
  void setFlowDir(long lPass, SEQ::FlowDir eDir);
  SEQ::FlowDir getFlowDir(long lPass) const;
  void setFlowDir(SEQ::FlowDir eDir);
  void setFlowDirUI(long lPass, SEQ::FlowDirDisplay eDir);
  SEQ::FlowDirDisplay getFlowDirUI(long lPass) const;
  void setFlowDirUI(SEQ::FlowDirDisplay eDir);
  void toggleFlowGradientSign(long lPass);
  // Sign accessors: the index must be 0..5.
  void setFlowGradientSign(long lPass, short sSign);
  void setFlowGradientSign(short sSign);
  short getFlowGradientSign(long lPass) const;
  bool isPositiveFlowGradientSign(long lPass) const;

  double getCx2y2() const { return m_dCx2y2; }
  double getCz2() const { return m_dCz2; }
  double getCxz() const { return m_dCxz; }
  double getCyz() const { return m_dCyz; }
  void setCx2y2(double d) { m_dCx2y2 = d; }
  void setCz2(double d) { m_dCz2 = d; }
  void setCxz(double d) { m_dCxz = d; }
  void setCyz(double d) { m_dCyz = d; }
  bool getTRFillAfterKernel() const { return m_bTRFillAfterKernel; }
  void setTRFillAfterKernel(bool b) { m_bTRFillAfterKernel = b; }

  // Concomitant-field coefficients of pass lPass against the reference pass.
  bool calcMaxwellCoeff(sSLICE_POS slicePos, long lPass, SeqLim* pSeqLim, double dLarmor);
  bool loadGradIntoMaxwellVector(sGRAD_PULSE_TRAP trap, double* pdVec, long lWindowStart, long lN);
  bool loadRampIntoMaxwellVector(double* pdVec, long lWindowStart, long lRampStart, long lRampTime,
                                 double dAmplitude, long lDirection, long lN);

  // Pass lPass is encoded in direction eDir (|venc| > 0.1 and that direction).
  bool isEncoded(long lPass, SEQ::FlowDir eDir) const;

  SEQ::FlowDir m_aFlowDir[kMaxVenc];
  SEQ::FlowDirDisplay m_aFlowDirUI[kMaxVenc];
  bool m_bTRFillAfterKernel = true;
  int16_t m_ashFlowGradientSign[kMaxVenc];
  sGRAD_PULSE_TRAP m_FlowQuantNeg[kMaxVenc + 1];
  sGRAD_PULSE_TRAP m_FlowQuantPos[kMaxVenc + 1];
  double m_adVenc[kMaxVenc];
  double m_dCx2y2 = 0.0;
  double m_dCz2 = 0.0;
  double m_dCxz = 0.0;
  double m_dCyz = 0.0;

protected:
  // Flow-lobe amplitude cap for an axis (mT/m).
  double flowLobeCap(long lAxis) const;
  static long clampPass(long lPass);
  void setUpLobes(long lPass, long lAxis, const char* pszName);
  bool checkLobes(long lPass);
  void raiseMaxBP(DIRECTION e, long lPass);
  void traceMaxBP(const char* pszWhen, DIRECTION e, const char* pszAxis) const;
  void debugLobes(long lPass, const char* pszAxis, const char* pszDirection) const;
  double largestTableFirstMoment(MrProt* pMrProt) const;
  bool prepEncodedLobes(SEQ::FlowDir eDir, long lAxis, DIRECTION e, const char* pszLobe, const char* pszAxisText,
                        const char* pszDebugAxis, const char* pszDebugDirection, const std::function<bool()>& base,
                        const std::function<bool(long)>& solve);
  // Free parameters 0..2 and the set counter of readout 1 for pass c.
  void labelPass(long c);
  // The events of one block from the oscillator to the spoiler (and, with bReadoutAndPartitions,
  // readout 1 and the partition tables) for the current pass, with excitation block lExcitation.
  bool playFlowEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC, long lExcitation,
                      bool bReadoutAndPartitions, const char* pszFn);
};

class SeqBuildBlockKESPFCKernel_segm : public SeqBuildBlockKESPFCKernel {
public:
  explicit SeqBuildBlockKESPFCKernel_segm(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockKESPFCKernel_segm() override;

  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  bool reorder(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  void setCurrentIndices() override;
  void calcDurationPerRequest() override;
  long getNoOfReorderIndices() override;
  bool setFTFlags(SeqExpo* pSeqExpo) override;

  void calcDurationPerRequest(MyPhaseType eMode);
  double getEnergyPerRequest(MyPhaseType eMode);
  using SeqBuildBlockKESPFCKernel::getEnergyPerRequest;
  void setReorder(long lRequestLength, long lHalfSteps);
  MyPhaseType getPhaseMode() const { return m_PhaseMode; }
  void setPhaseMode(MyPhaseType e) { m_PhaseMode = e; }
  long getCurrentHeartPhase() const;

  MyPhaseType m_PhaseMode = PHASE_ALL_BUT_FIRST;
  ReorderInfoSharedEcho m_ReorderSharedEcho;
};

class SeqBuildBlockKESPFQKernel_segm : public SeqBuildBlockKESPFQKernel {
public:
  explicit SeqBuildBlockKESPFQKernel_segm(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockKESPFQKernel_segm() override;

  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  bool reorder(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  void setCurrentIndices() override;
  void calcDurationPerRequest() override;
  long getNoOfReorderIndices() override;
  bool setFTFlags(SeqExpo* pSeqExpo) override;
  bool runTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

  void calcDurationPerRequest(MyPhaseType eMode);
  double getEnergyPerRequest(MyPhaseType eMode);
  using SeqBuildBlockKESPFQKernel::getEnergyPerRequest;
  void setReorder(long lRequestLength, long lHalfSteps);
  MyPhaseType getPhaseMode() const { return m_PhaseMode; }
  void setPhaseMode(MyPhaseType e) { m_PhaseMode = e; }
  long getCurrentHeartPhase() const;

  ReorderInfoSharedEcho m_ReorderSharedEcho;
  MyPhaseType m_PhaseMode = PHASE_ALL_BUT_FIRST;
};
