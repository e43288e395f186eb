#pragma once
// The turbo-spin-echo kernel and its building blocks.
//
// SeqBuildBlockMARLOKernel: one excitation followed by a train of refocused echoes on the
// spin-echo base. Every echo has its own phase- and partition-encoding table gradients, rewound
// after the echo; the kernel adds the rewinders after the last echo, readout or slice flow
// compensation (moment-nulling pairs or single symmetric trapezoids), two readout gradients for
// the Maxwell-term correction, hysteresis compensation pairs after the last echo, discarded,
// skipped and extra restore echoes, a low-gain region and the blanking of late echoes. It keeps
// no heap memory; its five embedded building blocks are on no block list.
//
// SeqBuildBlockHysteresisCompensateGradients: a bipolar pair of trapezoids on the axis of a phase-
// or partition-encoding table gradient (the input). Both lobes have the magnitude of the input's
// amplitude (as far as the window and the gradient limits allow), opposite signs and together the
// input's Maxwell integral; the pair is centred in the time window its user reserves, with the
// wanted gap between the lobes. Limits never fail the preparation: they shrink the pair (debug
// bit 0x01000000 reports what could not be realised).
//
// Times are us on the 10 us raster, amplitudes mT/m, rise times us per mT/m.
#include "RuDaviduz/MrImaging/libSBB/SBBM0M1.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBSEBase.h"
#include "common/SEQEnums.h"
#include "rt/sGRAD_PULSE.h"
#include "sbb/SeqBuildBlock.h"

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;
class MeasNucleus;

class SeqBuildBlockHysteresisCompensateGradients : public SeqBuildBlock {
public:
  // Status of a run that was asked for a pair that is not prepared.
  static constexpr NLS_STATUS kStatusNotPrepared = 0xE8240015u;

  explicit SeqBuildBlockHysteresisCompensateGradients(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockHysteresisCompensateGradients() override;

  // Shapes and places the pair for the input gradient's current amplitude and Maxwell integral.
  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  // Inserts both lobes at their start times plus the start time in the event block. False (status
  // 0xE8240015) when the pair is not prepared: nothing is inserted.
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  void updateGradientPerformance(SEQ::Gradients eMode) override;

  // The input (not owned); the lobes go on the phase axis (PE) or the slice axis (3D).
  void setPointerToInputGradient(sGRAD_PULSE_PE* pGrad);
  void setPointerToInputGradient(sGRAD_PULSE_3D* pGrad);
  // Negative values are stored as 0; both clear the prepared state.
  void setAvailableTime(long lTime);
  void setWantedTimeBetweenGradients(long lTime);
  long getAvailableTime() const { return m_lAvailableTime; }
  long getWantedTimeBetweenGradients() const { return m_lWantedTimeBetweenGradients; }
  // Offset of the pair in the event block (negative as 0); keeps the prepared state.
  void setStartTimeInEventBlock(long lTime);
  long getStartTimeInEventBlock() const { return m_lStartTimeInEventBlock; }
  void invertAmplitude(bool bInvert) { m_bAmplitudeInverted = bInvert; }
  bool isAmplitudeInverted() const { return m_bAmplitudeInverted; }

  const sGRAD_PULSE_TRAP& getG1() const { return m_G1; }
  const sGRAD_PULSE_TRAP& getG2() const { return m_G2; }

protected:
  long m_lAvailableTime = 0;
  long m_lWantedTimeBetweenGradients = 0;
  long m_lStartTimeInEventBlock = 0;
  sGRAD_PULSE_TRAP m_G1;
  sGRAD_PULSE* m_pInputGradient = nullptr;
  sGRAD_PULSE_TRAP m_G2;
  bool m_bAmplitudeInverted = false;
};

class SeqBuildBlockMARLOKernel : public SeqBuildBlockSEBase {
public:
  // Different TE fills the kernel allows.
  static constexpr long kMaxDifferentTEFills = 32;

  explicit SeqBuildBlockMARLOKernel(SBBList* pSBBList);

  // ---- virtual slots, in order (the base's first, then the kernel's own) ----------------------
  ~SeqBuildBlockMARLOKernel() override;                                                // 0
  // Prepares the echo train the timing left: the base's slice and readout gradients, the tables
  // and rewinders, the flow-compensation and Maxwell gradients with their start times, and the
  // gradient areas per TR. True sets the prepared state; false stores the failing step's status.
  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;            // 4

protected:
  // Distributes the performance of the mode to the kernel's gradients and embedded pairs.
  void updateGradientPerformance(SEQ::Gradients eMode) override;                       // 10

public:
  // Echo-train length plus discarded echoes (plus the extra restore echoes in single-slab 3D; an
  // odd count with the restore in 2D).
  long getNumberOfAppliedRefocusingRFPulses() override;                                // 14
  // The base's checks, then every table and rewinder at its two extreme lines and partitions and
  // the flow-compensation and Maxwell gradients in use. 1 success, 0 failure (status stored).
  int checkGradients(MrProt* pMrProt, SeqLim* pSeqLim) override;                       // 21
  // Forwards to the base's fill of the echo spacing.
  int setTEFillTimes(SeqLim* pSeqLim, long lWantedEchoSpacing) override;               // 22

protected:
  // 0 with readout (slice) flow compensation, else the base's spoil moment.
  double getROSpoilMoment(MrProt* pMrProt, long lRampTime, double dAmplitude,
                          int bApplyFactor) override;                                  // 27
  double getSSSpoilMoment(MrProt* pMrProt, long lRampTime, double dAmplitude,
                          int bApplyFactor) override;                                  // 28
  // With 3D flow compensation outside single-slab 3D the partition tables carry the slice
  // compensation (m_dSSSpoilMomentFlowComp) and the result is 0.
  double getMaxAbsGSCompensatingMoment(MrProt* pMrProt, SeqLim* pSeqLim) override;     // 29
  double getGSCompensatingMoment(MrProt* pMrProt, SeqLim* pSeqLim) override;           // 30
  // The base's insertion; with rewound tables the last-echo block is one echo spacing long.
  void insertTimeSlot(long lTime) override;                                            // 34
  void insertTimeSlot(long lTime, long lType) override;                                // 35
  // The base's table timing; in 3D the partition table also carries m_dSSSpoilMomentFlowComp.
  int calculateTabTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override; // 39
  // ADC counter and switch of the current echo: discarded and trailing echoes play without ADC.
  void setADCLoopCounter() override;                                                   // 55

public:
  // The echo-train timing: the base's spin-echo, readout and table timing, then the kernel's
  // table, flow-compensation and fill steps. 1 success, 0 failure (status stored).
  virtual int calculateTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // Gradient areas per TR that the preparation worked out.
  virtual double getdGradientAreaPerTR_RO();
  virtual double getdGradientAreaPerTR_SS();
  // TE fills of the protocol's contrasts for the echo times alTE (alTE[0] unused: the protocol's
  // first TE); negative fills are 0. Always 1.
  virtual int setTEFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, long* alTE);
  // Table gradients and rewinders of the current echo (reorder index = the ADC loop counter),
  // shortest or stretched into the time available; in 3D with slice flow compensation also the
  // echo partition's moment-nulling pairs. False (status stored) on a block that is not prepared.
  virtual bool prepGradientTables(MrProt* pMrProt);

  // Plays one echo train: the excitation block (tag 41), the inner echo blocks (42) and the last
  // echo's block (43). False (status stored, the open block discarded) when the kernel is not
  // prepared or a step fails.
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

protected:
  // Event steps of one echo train.
  virtual bool runExciteEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  virtual bool runInnerSEEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  virtual bool runLastSEEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  virtual bool run_ExciteGP(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  virtual bool run_TablesInnerEchos(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  virtual bool run_TablesLastEcho(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  // The base's steps with the kernel's variants: slice flow compensation around the excitation
  // and every refocusing pulse, the partition and phase hysteresis pairs in the excitation block,
  // the Maxwell lobes in place of the readout prephaser with readout flow compensation.
  bool run_ExciteRFGS(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  bool run_ExciteGR(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  bool run_RFRf(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  bool run_GSPost(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  // Prepares and plays a hysteresis pair on the input table; false (the pair's status, traced
  // with the step's message) when either fails.
  bool runHystComp(SeqBuildBlockHysteresisCompensateGradients& rPair, MrProt* pMrProt, SeqLim* pSeqLim,
                   SeqExpo* pSeqExpo, sSLICE_POS* pSLC, const char* pszPrep, const char* pszRun);
  // The pair played once more at the end of the last echo's restore, ending at lEnd, with its
  // polarity inverted; its start time and polarity are restored afterwards, also on failure.
  bool runMovedHystComp(SeqBuildBlockHysteresisCompensateGradients& rPair, long lEnd, MrProt* pMrProt,
                        SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  // Table position of continuous table movement at lTime_us (move-during-scan mode 4 only):
  // false with the update's status when it fails.
  bool updateTablePosition(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC, long lTime_us);
  // First-echo shift of a longer first refocusing pulse in single-slab 3D (0 otherwise).
  long firstEchoShift(long lEcho) const;
  // Failure exits of the run: a step's message (status 0xEE14000D unless one is stored) and the
  // open event block discarded.
  bool runStepFailed(const char* pszFunction, const char* pszMessage);
  bool runFail(SeqLim* pSeqLim, const char* pszFunction, const char* pszMessage);
  // Labels the readout's data header of the current echo from the reordering: counters, flags,
  // last-scan flags of the train's last counted echo, relevance override, cut-offs.
  virtual bool run_setMdh(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  // Pre- and post-cut: VET cut, whole-line zero filling, blanking of late lines at long TEs; both
  // clamped to the column count. False (0xEE14000D) for a readout dwell of 0 with the VET cut.
  virtual bool run_setMdhCutOff(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  // Receiver gain of the readout (the low-gain region needs the toggle-gain selection), then the
  // base's readout events.
  bool run_ReadOut(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC,
                   int iInnerEcho) override;

public:
  // ---- configuration ----------------------------------------------------------------------
  // Values below 1 are stored as 1.
  void setEchoTrainLength(long lLength);
  long getEchoTrainLength() const { return m_lEchoTrainLength; }
  // Readout and slice flow compensation exclude each other: switching one on switches the
  // other off. Both unprepare.
  void setFlowCompRO(int bValue);
  void setFlowCompSS(int bValue);
  // One symmetric trapezoid instead of a moment-nulling pair.
  void setFlowCompROFast(int bValue) { m_bFlowCompROFast = bValue; }
  void setFlowCompSSFast(int bValue) { m_bFlowCompSSFast = bValue; }
  void setRewindTablesAfterLastEcho(int bValue);
  // Always switches VET2D off: set the available-time switch first, VET2D second.
  void setUseAvailableTimeForGradientTables(int bValue);
  // Switching it on also switches the available-time tables on (and then unprepares).
  void setUseVET2D(int bValue);
  void setSupport2DEllipticalFilter(int bValue);
  void setSwitchHystCompGradientsPE(int bValue) { m_bSwitchHystCompGradientsPE = bValue; }
  void setSwitchHystCompGradients3D(int bValue) { m_bSwitchHystCompGradients3D = bValue; }
  void setMinAmplitudeForGradientTables(double dValue);
  void setSSSpoilMomentFlowComp(double dValue) { m_dSSSpoilMomentFlowComp = dValue; }
  // Distances from the k-space centre; values below -1 (off) are stored as -1.
  void setLowGainRegion(long lLines, long lPartitions);
  void resetLowGainRegion();
  // Blanking of late echoes, ms.
  void setBlankingTEThreshold(long lValue) { m_lBlankingTEThreshold = lValue; }
  void setTEToBeBlanked(long lValue) { m_lTEToBeBlanked = lValue; }
  long setSkippedLeadingEchoes(long lValue) { return m_lSkippedLeadingEchoes = lValue; }
  long setSkippedLastEchoes(long lValue) { return m_lSkippedLastEchoes = lValue; }
  void setNumberOfDiscardedEchoes(long lValue) { m_lNumberOfDiscardedEchoes = lValue; }
  void setNumberOfDeftEchoes(long lValue) { m_lNumberOfDeftEchoes = lValue; }
  long setRelTimeInTR_us(long lValue) { return m_lRelTimeInTR_us = lValue; }
  void adjUpdate(int bValue) { m_bAdjUpdate = bValue; }

  // ---- queries ----------------------------------------------------------------------------
  long getSkippedLeadingEchoes() const { return m_lSkippedLeadingEchoes; }
  long getSkippedLastEchoes() const { return m_lSkippedLastEchoes; }
  long getRelTimeInTR_us() const { return m_lRelTimeInTR_us; }
  long getNumberOfDiscardedEchoes() { return m_lNumberOfDiscardedEchoes; }
  long getNumberOfDeftEchoes() { return m_lNumberOfDeftEchoes; }
  // Total moment of the readout gradient.
  double getdGROMomentTOT() { return m_GRO.getMomentumTOT(); }

  int getFlowCompRO() const { return m_bFlowCompRO; }
  int getFlowCompSS() const { return m_bFlowCompSS; }
  int getFlowCompROFast() const { return m_bFlowCompROFast; }
  int getFlowCompSSFast() const { return m_bFlowCompSSFast; }
  int getRewindTablesAfterLastEcho() const { return m_bRewindTablesAfterLastEcho; }
  int getUseAvailableTimeForGradientTables() const { return m_bUseAvailableTimeForGradientTables; }
  int getUseVET2D() const { return m_bUseVET2D; }
  double getMinAmplitudeForGradientTables() const { return m_dMinAmplitudeForGradientTables; }
  int getSupport2DEllipticalFilter() const { return m_bSupport2DEllipticalFilter; }
  int getSwitchHystCompGradientsPE() const { return m_bSwitchHystCompGradientsPE; }
  int getSwitchHystCompGradients3D() const { return m_bSwitchHystCompGradients3D; }
  double getSSSpoilMomentFlowComp() const { return m_dSSSpoilMomentFlowComp; }
  long getLowGainRegionLines() const { return m_lLowGainRegionLines; }
  long getLowGainRegionPartitions() const { return m_lLowGainRegionPartitions; }
  long getBlankingTEThreshold() const { return m_lBlankingTEThreshold; }
  long getTEToBeBlanked() const { return m_lTEToBeBlanked; }
  int getAdjUpdate() const { return m_bAdjUpdate; }
  long getLastEchoRTEBAddedTime() const { return m_lLastEchoRTEBAddedTime; }

protected:
  // ---- members, in declaration order ------------------------------------------------------
  int m_bFlowCompRO = 0;
  int m_bFlowCompSS = 0;
  int m_bFlowCompROFast = 0;
  int m_bFlowCompSSFast = 0;
  int m_bRewindTablesAfterLastEcho = 1;
  int m_bUseAvailableTimeForGradientTables = 0;
  int m_bUseVET2D = 0;
  double m_dMinAmplitudeForGradientTables = 2.0;
  int m_bSupport2DEllipticalFilter = 0;
  int m_bSwitchHystCompGradientsPE = 0;
  int m_bSwitchHystCompGradients3D = 0;
  double m_dGradientAreaPerTR_RO = 0.0;
  double m_dGradientAreaPerTR_SS = 0.0;
  long m_lLowGainRegionLines = -1;
  long m_lLowGainRegionPartitions = -1;
  double m_dSSSpoilMomentFlowComp = 0.0;
  sGRAD_PULSE_PE m_GPE2;
  sGRAD_PULSE_3D m_G3D2;
  sGRAD_PULSE_TRAP m_GRf2;
  sGRAD_PULSE_TRAP m_GRf1;
  sGRAD_PULSE_TRAP m_GSf1;
  sGRAD_PULSE_TRAP m_GSf2;
  sGRAD_PULSE_TRAP m_GSf5;
  sGRAD_PULSE_TRAP m_GSf3;
  sGRAD_PULSE_TRAP m_GSf4;
  sGRAD_PULSE_TRAP m_GRm2;
  sGRAD_PULSE_TRAP m_GRm1;
  SeqBuildBlockHysteresisCompensateGradients m_HystCompPE;
  SeqBuildBlockHysteresisCompensateGradients m_HystComp3D;
  SeqBuildBlockM0M1 m_RO_M0M1;
  SeqBuildBlockM0M1 m_SSr_M0M1;
  SeqBuildBlockM0M1 m_SS_M0M1;
  long m_lBlankingTEThreshold = 400; // ms
  long m_lTEToBeBlanked = 400;       // ms
  long m_lSkippedLeadingEchoes = 0;
  long m_lSkippedLastEchoes = 0;
  long m_lNumberOfDiscardedEchoes = 0;
  long m_lNumberOfDeftEchoes = 0;
  long m_lLastEchoRTEBAddedTime = 0; // us
  long m_lRelTimeInTR_us = 0;
  int m_bAdjUpdate = 0;

private:
  int timingFailed(const char* pszFunction, const char* pszMessage);
  int eventFailed(NLS_STATUS ulStatus, const char* pszFunction, const char* pszMessage);
  int calculateROFlowComp(MrProt* pMrProt, SeqLim* pSeqLim);
  int calculateSSFlowComp(MrProt* pMrProt, SeqLim* pSeqLim, const MeasNucleus& rNucleus);
  // The 3D slice pairs' entries for every partition: with the refocusing half (dM0Half, dM1Half
  // about the pair start) before it, m_SS_M0M1 gives the echo, dPairToEcho after the pair start,
  // its partition's encoding and no first moment about the echo; m_SSr_M0M1 mirrors it.
  void setPartitionPairEntries(MrProt* pMrProt, double dM0Half, double dM1Half, double dPairToEcho);
  bool flowCompAlongTables(MrProt* pMrProt) const;
  // A preparation or check step: false stores the step's status (0xEE14000D when it left none).
  bool step(bool bOk, NLS_STATUS ulStatus, const char* pszFunction, const char* pszMessage);
  // As above with the status of the event or block the step prepared (read after the step).
  bool step(bool bOk, const sGRAD_PULSE& rEvent, const char* pszFunction, const char* pszMessage);
  bool step(bool bOk, const SeqBuildBlock& rBlock, const char* pszFunction, const char* pszMessage);
  bool checkExtremes(sGRAD_PULSE_PE& rTable, const char* pszPrep, const char* pszCheck, MrProt* pMrProt);
  bool checkExtremes(sGRAD_PULSE_3D& rTable, const char* pszPrep, const char* pszCheck, MrProt* pMrProt);
  bool prepFlowCompRO(MrProt* pMrProt, SeqLim* pSeqLim);
  bool prepFlowCompSS(MrProt* pMrProt, SeqLim* pSeqLim, const MeasNucleus& rNucleus);
  // How much longer the played refocusing gradient ramps down than m_GSRf: a VERSE waveform's last
  // segment ramps down in the longer of the slice spoiler's and the plateau's ramp time.
  long verseRampDownExtra() const;
  // Total time of the single slice lobe that the partition tables of a fast slice-compensated 3D
  // train make way for; 0 otherwise.
  long fastSliceLobeBeforeTables(const MrProt* pMrProt) const;
  // Single-slab 3D, excitation side: prepares rF5 as the preparation's rephaser and sets the
  // gradient the lobes precede (ramping up in lRampUp; rToCentre: up to the refocusing pulse's
  // centre, where the lobes null the moments), their first-moment target and the time they get.
  // False when rF5 cannot be prepared (its status is left in rF5).
  bool singleSlabExcitationLobes(long lRampUp, sGRAD_PULSE_TRAP& rF5, sGRAD_PULSE_TRAP& rG, sGRAD_PULSE_TRAP& rToCentre,
                                 double& dM1Comp, long& lTime);
  void prepGradientAreas(long n);
  // Grows the echo spacing (single-slab 3D: the echo spacing only).
  void grow(long lTime);
};
