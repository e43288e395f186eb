#pragma once
// SeqBuildBlockSEBase: the abstract building block of a spin-echo echo train. One excitation
// (a block the sequence's factory configures) is followed by a train of refocusing RF pulses, each
// on its slice gradient between slice spoilers, with a readout between two refocusing pulses.
// The block holds the events of one echo spacing, the different refocusing pulses the sequence
// hands it (borrowed), the TE fills, the dummy-echo areas and the spoil-moment parameters; it
// computes the echo-spacing timing, the energy and duration of a train and the RF power
// amplifier's charge balance. Spin-echo kernels derive from it: the order of the virtual
// operations below is part of the contract with them.
//
// Times are us (long), gradient amplitudes mT/m, moments mT/m x us, flip angles degrees.
// Int results: 1 success, 0 failure; failures store a status (0xEE14000D unless said otherwise).
#include "protocol/MrProt.h"
#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sRF_PULSE.h"
#include "sbb/Excitation.h"
#include "sbb/SeqBuildBlock.h"
#include "sequtil/VERSEBase.h"

class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;
class ReorderInfo;

class SeqBuildBlockSEBase : public SeqBuildBlock {
public:
  using ConfigureExcitationSBBFunction = SeqBuildBlockExcitation* (*)(MrProt*, SeqLim*, SeqExpo*);
  using GetRefocusingRFIndexFunction = long (*)(long lEcho, ReorderInfo*);
  using HandleClippedRefocRFFunction = int (*)(sRF_PULSE** apRFRf, bool* abValid,
                                               long lNumberOfPulses, long lPulse, MrProt*, SeqLim*,
                                               SeqExpo*);
  using AdaptRefocRFAngleForRFPACBFunction = int (*)(sRF_PULSE** apRFRf, bool* abValid,
                                                     long lNumberOfPulses, long lAppliedPulses,
                                                     double dFactor, MrProt*, SeqLim*, SeqExpo*);

  static constexpr long kDummyAreas = 10;
  static constexpr long kMaxDifferentRefocusingPulses = 128;

  SeqBuildBlockSEBase(SBBList* pSBBList, long lMaxNoOfDifferentTEFills);

  // ---- virtual slots, in order ----------------------------------------------------------------
  ~SeqBuildBlockSEBase() override;                                                     // 0
  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override = 0;        // 4
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
           sSLICE_POS* pSLC) override = 0;                                             // 5
  double getEnergyPerRequest() override;                                               // 6
  long getDurationPerRequest() override;                                               // 7

protected:
  void updateGradientPerformance(SEQ::Gradients eMode) override;                       // 10

public:
  virtual long getNumberOfAppliedRefocusingRFPulses();                                 // 14
  virtual int setNumberOfDifferentRefocusingRFPulses(long lValue);                     // 15
  virtual int prepRFPulsesForRefocusing(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                        bool bPrepHardware);                           // 16
  virtual int setRFPulseForRefocusing(sRF_PULSE* pRFPulse, MrProt* pMrProt, SeqExpo* pSeqExpo,
                                      long lRFPulseNumber);                            // 17
  virtual int checkRFPACB(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                          long lKernelRequest, long lTimeBetweenKernels);              // 18
  virtual int calcCheckRFPACB(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                              long lKernelRequest, long lTimeBetweenKernels,
                              double* pdQRefocReductionFactor);                        // 19
  virtual void printTimingData(const char* pszCaller);                                 // 20
  virtual int checkGradients(MrProt* pMrProt, SeqLim* pSeqLim) = 0;                    // 21
  virtual int setTEFillTimes(SeqLim* pSeqLim, long lWantedEchoSpacing);                // 22
  virtual sREADOUT* getReadOutAddress();                                               // 23
  virtual long getTimeToFlatTop();                                                     // 24
  virtual void setDummyScans(long lAreaNumber, long lStart, long lLength);             // 25

protected:
  virtual bool selectRefocFlipangle(long lIndex);                                      // 26
  virtual double getROSpoilMoment(MrProt* pMrProt, long lRampTime, double dAmplitude,
                                  int bApplyFactor);                                   // 27
  virtual double getSSSpoilMoment(MrProt* pMrProt, long lRampTime, double dAmplitude,
                                  int bApplyFactor);                                   // 28
  virtual double getMaxAbsGSCompensatingMoment(MrProt* pMrProt, SeqLim* pSeqLim);      // 29
  virtual double getGSCompensatingMoment(MrProt* pMrProt, SeqLim* pSeqLim);            // 30
  virtual void setTEFill(long lIndex, long lFill);                                     // 31
  virtual long getAvailableTimeForGSs();                                               // 32
  virtual long getAvailableTimeForGRs();                                               // 33
  virtual void insertTimeSlot(long lTime);                                             // 34
  virtual void insertTimeSlot(long lTime, long lType);                                 // 35
  virtual void insertROEvents(long lROTime, long lOverlapTime);                        // 36
  virtual int calculateSETiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);  // 37
  virtual int calculateROTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);  // 38
  virtual int calculateTabTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo); // 39
  virtual bool prepSE(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);            // 40
  virtual bool prepRO(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);            // 41
  virtual int checkSEGradients(MrProt* pMrProt, SeqLim* pSeqLim);                      // 42
  virtual int checkROGradients(MrProt* pMrProt, SeqLim* pSeqLim);                      // 43
  virtual long getIncreaseTimeBetweenRFAndADC();                                       // 44
  virtual long getIncreaseTimeBetweenADCAndRF(MrProt* pMrProt);                        // 45
  virtual bool run_ExciteRFGS(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                              sSLICE_POS* pSLC);                                       // 46
  virtual bool run_ExciteGR(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                            sSLICE_POS* pSLC);                                         // 47
  virtual bool run_RFRf(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                        sSLICE_POS* pSLC);                                             // 48
  virtual bool run_GSPost(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                          sSLICE_POS* pSLC);                                           // 49
  virtual bool run_ReadOut(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                           sSLICE_POS* pSLC, int iADC);                                // 50
  virtual bool run_DEFTRFGS1(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                             sSLICE_POS* pSLC);                                        // 51
  virtual bool run_nonSelDEFTRFGS1(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                   sSLICE_POS* pSLC);                                  // 52
  virtual bool run_DEFTGS(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                          sSLICE_POS* pSLC);                                           // 53
  virtual bool run_DEFTGR(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                          sSLICE_POS* pSLC);                                           // 54
  virtual void setADCLoopCounter();                                                    // 55

public:
  // ---- callbacks and borrowed objects ---------------------------------------------------------
  bool setConfigureExcitationSBBFunction(ConfigureExcitationSBBFunction pfFunction);
  void setGetRefocusingRFIndexFunction(GetRefocusingRFIndexFunction pfFunction) {
    m_pfGetRefocRFIndex = pfFunction;
  }
  void setHandleClippedRefocRFFunction(HandleClippedRefocRFFunction pfFunction) {
    m_pfHandleClippedRefocRF = pfFunction;
  }
  void setAdaptRefocRFAngleForRFPACBFunction(AdaptRefocRFAngleForRFPACBFunction pfFunction) {
    m_pfAdaptRefocRFAngleForRFPACB = pfFunction;
  }
  int setPointerToReorderInfo(ReorderInfo* pReorderInfo);

  // ---- refocusing pulses, per-request values --------------------------------------------------
  long getNumberOfDifferentRefocusingRFPulses() const {
    return m_lNumberOfDifferentRefocusingRFPulses;
  }
  long getEchoSpacing() const { return m_lEchoSpacing; }
  double getMaxGSRFAmpl(MrProt* pMrProt);
  void setRFPACBuseModifiedModel(bool bValue) { m_bRFPACBuseModifiedModel = bValue; }
  // Explicit override: checkRFPACB passes a train whose charge balance is still violated after the
  // flip angles were adapted, tracing it every time (off after construction).
  void setAllowRFPAOverstrain(bool bValue) { m_bAllowRFPAOverstrain = bValue; }
  bool getAllowRFPAOverstrain() const { return m_bAllowRFPAOverstrain; }

  // ---- accessors ------------------------------------------------------------------------------
  const VERSEBase& getVERSEBase() const { return m_verse; }
  void setROSpoilMomentConstant(double d);
  void setROSpoilMomentFor10mmPixel(double d);
  double getROSpoilMomentFor10mmPixel() const { return m_dROSpoilMomentFor10mmPixel; }
  void setSSSpoilMomentConstant(double d);
  void setSSSpoilMomentFor10mmSlice(double d);
  void applyDEFT(bool b) { m_bDEFT = b; }
  bool isDEFTapplied() const { return m_bDEFT; }
  void setADCRelevant(bool bFirst, bool bLast) {
    m_bADCRelevantFirst = bFirst;
    m_bADCRelevantLast = bLast;
    m_bADCRelevantSet = true;
  }
  void resetDummyScans();
  void applySINGLE_SLAB_3D(bool b) { m_bSingleSlab3D = b; }
  bool isSINGLE_SLAB_3D_applied() const { return m_bSingleSlab3D; }
  void setMinimumEchoSpacing(long l) { setClearing(m_lMinimumEchoSpacing, l); }
  long getMinimumEchoSpacing() const { return m_lMinimumEchoSpacing; }
  void setTimeDelayFirstRefocusRF(long l) { setClearing(m_lTimeDelayFirstRefocusRF, l); }
  long getTimeDelayFirstRefocusRF() const { return m_lTimeDelayFirstRefocusRF; }
  void setTimeDelayRefocusRF(long l) { setClearing(m_lTimeDelayRefocusRF, l); }
  long getTimeDelayRefocusRF() const { return m_lTimeDelayRefocusRF; }
  void setIsROMomentZero(bool b) { setClearing(m_bIsROMomentZero, b); }
  bool getIsROMomentZero() const { return m_bIsROMomentZero; }
  void setIsSignalPhaseAlternating(bool b) { m_bIsSignalPhaseAlternating = b; }
  bool getIsSignalPhaseAlternating() const { return m_bIsSignalPhaseAlternating; }
  void setIsFirstRefocLonger(bool b) { setClearing(m_bIsFirstRefocLonger, b); }
  bool getIsFirstRefocLonger() const { return m_bIsFirstRefocLonger; }
  void setFirstEchoSpacing(long l) { setClearing(m_lFirstEchoSpacing, l); }
  long getFirstEchoSpacing() const { return m_lFirstEchoSpacing; }
  void setPhaseEncodeConstSpoilMoment(double d) { setClearing(m_dPhaseEncodeRelativeSpoilMoment, d); }
  void setSliceEncodeConstSpoilMoment(double d) { setClearing(m_dSliceEncodeRelativeSpoilMoment, d); }
  void setSlice180RfRFSpoilMoment(double d) { setClearing(m_dSlice180RfRFSpoilMoment, d); }
  double getSlice180RfRFSpoilMoment() const {
    return m_bIsFirstRefocLonger ? m_dSlice180RfRFSpoilMoment : 0.0;
  }
  void setSliceTurboFactor(long l) { setClearing(m_lSliceTurboFactor, l); }
  long getSliceTurboFactor() const { return m_lSliceTurboFactor; }
  void setIsSimulationProgramUsed(bool b) { setClearing(m_bIsSimulationProgramUsed, b); }
  bool getIsSimulationProgramUsed() const { return m_bIsSimulationProgramUsed; }
  void setRFPulseForDEFT(sRF_PULSE_RECT* p) { m_pRFDEFT = p; }
  void setExciteRTEBAddedTime(long l) { setClearing(m_lExciteRTEBAddedTime, l); }
  const SeqBuildBlockExcitation* getSBBExcitation() const { return m_pSBBExcite; }
  void setStoreRealFlipanglesInProtUSERINFO(bool b) { m_bStoreRealFlipanglesInProtUSERINFO = b; }
  bool getStoreRealFlipanglesInProtUSERINFO() const { return m_bStoreRealFlipanglesInProtUSERINFO; }
  void setKernelImage(bool b) { m_bKernelImage = b; }
  long getAdiabaticTE() const { return m_lAdiabaticTE; }
  void setSliceEncodeAdiabaticModeSpoilMoment(double d) { m_dSliceEncodeAdiabaticModeSpoilMoment = d; }
  double getSliceEncodeAdiabaticModeSpoilMoment() const {
    return m_dSliceEncodeAdiabaticModeSpoilMoment;
  }
  void CheckForSameRefocGSAmplitude(bool b) { m_bCheckForSameRefocGSAmplitude = b; }
  double getPhaseEncodeConstSpoilMoment(MrProt* pMrProt, bool bRelative);
  double getSliceEncodeConstSpoilMoment(MrProt* pMrProt, bool bRelative);

protected:
  // ---- refocusing pulses (per echo) -----------------------------------------------------------
  int setPointerRFRf(long lEcho);
  bool storeRFRfValidFlags(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  bool resetRFRfValidFlags(MrProt* pMrProt);
  int handleClippedRefocRF(long lPulse, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  int adaptRefocRFAngleForRFPACB(double dFactor, MrProt* pMrProt, SeqLim* pSeqLim,
                                 SeqExpo* pSeqExpo);
  long getTEFill(long lIndex);
  long getTimingShift(long lType, long lFlag);
  long getTotalTimingShift();
  long getGSRfContributionToEchoSpacing();
  long getTimeNeededOnlyInFirstEchoSpacing();
  long getAdditionalTimeForFirstEchoSpacing();

  // Stores the value and clears the prepared state when it differs from the stored one.
  template <typename T> void setClearing(T& rField, T value) {
    if (rField != value) resetPrepared();
    rField = value;
  }

  // ---- fields, in declaration order -----------------------------------------------------------
  ConfigureExcitationSBBFunction m_pfConfigureExcitationSBB = nullptr;
  long m_lNumberOfDifferentRefocusingRFPulses = 1;
  sRF_PULSE** m_apRFRf = nullptr;
  bool* m_abRFRfValid = nullptr;
  GetRefocusingRFIndexFunction m_pfGetRefocRFIndex = nullptr;
  HandleClippedRefocRFFunction m_pfHandleClippedRefocRF = nullptr;
  AdaptRefocRFAngleForRFPACBFunction m_pfAdaptRefocRFAngleForRFPACB = nullptr;
  double m_dROSpoilMomentConstant = 0.0;
  double m_dROSpoilMomentFor10mmPixel = 0.0;
  double m_dSSSpoilMomentConstant = 0.0;
  double m_dSSSpoilMomentFor10mmSlice = 0.0;
  double m_dRelativeEchoColumnPosition = 0.5;
  long m_lEchoTrainLength = 1;
  long m_lEchoSpacing = 0;
  long m_lExciteRTEBTime = 0;
  long m_lLastEchoRTEBTime = 0;
  long m_lShiftADC = 0;
  long m_lShiftRFRf = 0;
  long m_lGROStartTime = 0;
  long m_lMinTimeRFRfToGRO = 0;
  long m_lROOverlapTime = 0;
  long m_lGSRfRampTimeForSpoil = 0;
  long m_lGRORampWithoutSpoiler = 0;
  long m_lGRORampTime = 0;   // ramp-up of the readout gradient as first calculated
  long m_lDEFTStartTime = 0; // start of the flip-back excitation in the last echo's block
  long m_lMaxNoOfDifferentTEFills = 1;
  long m_lTEFill = 0;
  long m_lEcho = 0;
  long m_lADCLoopCounter = 0;
  bool m_bADCOn = true;
  bool m_bDEFT = false;
  bool m_bSingleSlab3D = false;
  long m_lDEFTTimeReference = 0;
  bool m_bSavedMdhFlag1 = false;
  bool m_bSavedMdhFlag2 = false;
  bool m_bADCRelevantFirst = false;
  bool m_bADCRelevantLast = false;
  bool m_bADCRelevantSet = false;
  long m_alDummyScanLength[kDummyAreas];
  long m_alDummyScanStart[kDummyAreas];
  VERSEBase m_verse;
  double m_dGSRfAmplitude = 0.0;
  long m_lGSRfRampUpTime = 0;
  long m_lGSRfRampDownTime = 0;
  long m_lGSRfFlatTopTime = 0;
  // With VERSE refocusing pulses: moments of the refocusing slice gradient from the pulse centre to
  // the end of its ramp-down, (mT/m) us and (mT/m) us^2 about that end; 0 otherwise. Set by the
  // spin-echo timing for the derived kernel's slice flow compensation.
  double m_dGSRfVERSEMomentM1 = 0.0;
  double m_dGSRfVERSEMomentM0 = 0.0;
  sGRAD_PULSE_TRAP m_GSv2;
  sGRAD_PULSE_TRAP m_GSv3;
  sGRAD_PULSE_TRAP m_GSv_deft;
  ReorderInfo* m_pReorderInfo = nullptr;
  sGRAD_PULSE_PE m_GPE1;
  sGRAD_PULSE_3D m_G3D1;
  sGRAD_PULSE_RO m_GRO;
  sREADOUT m_ADC;
  sRF_PULSE* m_pRFRf = nullptr;
  sGRAD_PULSE_RO m_GROl;
  sGRAD_PULSE_TRAP m_GSRf;
  sGRAD_PULSE_TRAP m_GRs2;
  sGRAD_PULSE_TRAP m_GSs1;
  sGRAD_PULSE_TRAP m_GSr2;
  sGRAD_PULSE_TRAP m_GRpp;
  sGRAD_PULSE_TRAP m_GScp;
  sGRAD_PULSE_TRAP m_GSr1;
  sGRAD_PULSE_TRAP m_GSs2;
  sGRAD_PULSE_TRAP m_GRs1;
  sGRAD_PULSE_TRAP m_GSDf;
  sGRAD_PULSE_TRAP m_GSRf1;
  sGRAD_PULSE_TRAP m_GRr1;
  sGRAD_PULSE_TRAP m_GRr2;
  sGRAD_PULSE_TRAP m_GPsp;
  sGRAD_PULSE_TRAP m_GSs0;
  SeqBuildBlockExcitation* m_pSBBExcite = nullptr;
  long m_lMinimumEchoSpacing = 0;
  long m_lTimeDelayRefocusRF = 0;
  long m_lTimeDelayFirstRefocusRF = 0;
  bool m_bIsROMomentZero = false;
  bool m_bIsSignalPhaseAlternating = false;
  bool m_bIsFirstRefocLonger = false;
  long m_lFirstEchoSpacing = 0;
  double m_dPhaseEncodeRelativeSpoilMoment = 0.0;
  double m_dSliceEncodeRelativeSpoilMoment = 0.0;
  double m_dSlice180RfRFSpoilMoment = 0.0;
  long m_lSliceTurboFactor = 1;
  bool m_bIsSimulationProgramUsed = false;
  sRF_PULSE_RECT* m_pRFDEFT = nullptr;
  long m_lExciteRTEBAddedTime = 0;
  bool m_bStoreRealFlipanglesInProtUSERINFO = false;
  bool m_bRFPACBuseModifiedModel = false;
  bool m_bKernelImage = false;
  long m_lAdiabaticTE = 0;
  double m_dSliceEncodeAdiabaticModeSpoilMoment = 0.0;
  bool m_bCheckForSameRefocGSAmplitude = true;
  long* m_alTEFill = nullptr;
  bool m_bAllowRFPAOverstrain = false;

protected:
  // Receiver frequency and phase of the current echo's readout (line and partition of its
  // reorder index, 180 degrees on odd echoes with signal-phase alternation in single-slab 3D),
  // placed at the start and the end of the ADC.
  void prepReadoutFreqPhase(sFREQ_PHASE& rSet, sFREQ_PHASE& rNeg, sSLICE_POS& rSlice);

private:
  bool checkRFPACBPreconditions(SeqLim* pSeqLim);
  // The read moment a prephaser balances at the echo: the spoiler before the readout, the
  // readout's ramp-up and its flat top up to the echo column, the ADC centred on the flat top.
  double readMomentToEcho(MrProt* pMrProt, const sGRAD_PULSE& rSpoil, const sGRAD_PULSE& rRO);
  int gradientFailed(const sGRAD_PULSE& rGrad, const char* pszFunction, const char* pszText);
  void followVERSEGradient(sFREQ_PHASE& rSet, sFREQ_PHASE& rNeg, const sSLICE_POS& rSlice);
  bool enterWithExcitation(const char* pszFunction, SeqLim* pSeqLim);
  struct GradCheck;
  bool runGradientChecks(const GradCheck* pChecks, size_t nChecks, const char* pszFunction, SeqLim* pSeqLim);
  // Charge-balance steps of the host form.
  bool chargeBalanceModifiedModel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                  double dRFPAPowerAve, double dRFPAPowerMax, double dDampingdB,
                                  double dDeratingReflectionLimit, double& dUMax_V,
                                  double& dRecoverRate, double& dQExcite_ms, double& dQRefoc_ms);
  // The refocusing plateaus as the timing calculated them. The preparation reshapes the plateau
  // events in place (ramps split at the block boundary), so it starts from these every time: a
  // second preparation gives the same events as the first.
  struct PlateauShape {
    long lRampUp = 0, lDuration = 0, lRampDown = 0;
    bool bSet = false;
    void keep(const sGRAD_PULSE_TRAP& g) { *this = {g.getRampUpTime(), g.getDuration(), g.getRampDownTime(), true}; }
    void restore(sGRAD_PULSE_TRAP& g) const {
      if (bSet) g.set(lRampUp, lDuration, lRampDown, g.getAmplitude());
    }
  };
  PlateauShape m_TimedGSRf, m_TimedGSRf1;
};
