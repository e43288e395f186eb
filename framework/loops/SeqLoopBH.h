#pragma once
// SeqLoopBH: the loop with breath-holds and respiratory triggering. One breath-hold per
// measurement, or ceil(T_meas / bh.maxDuration_us) with the navigator code 16, with bh.pause_us
// between them (counted in the total time, not played).
#include "loops/SeqLoop.h"

class SeqBuildBlockRSat;

class SeqLoopBH : public SeqLoop {
public:
  SeqLoopBH();
  ~SeqLoopBH() override;

  using SeqLoop::setVexaProgram;

  virtual bool init(SeqLim* pSeqLim);
  virtual bool init(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // Gives block apRSat[k] the protocol's saturation region k (k < lCount); true.
  virtual bool adaptRSatPos(SeqBuildBlockRSat* apRSat, long lCount);
  // Writes the given program name as it is (null: the standard choice).
  virtual bool setVexaProgram(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double dDataRate_MBps,
                              SEQ::ReorderingScheme eScheme, const char* pszProgram);
  virtual double getScoutEnergy_Ws() const { return 0.0; }
  // Raw data of one measurement (MB): imaging calls x readouts per kernel x 8 bytes x oversampled
  // columns x receive channels.
  virtual double calcDataAmount_MByte(MrProt* pMrProt, SeqLim* pSeqLim, long lReadoutsPerKernel);
  virtual long getNoOfBreathHolds(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual long getBreathHoldPause_us() const;
  virtual bool isRespTriggered(const MrProt* pMrProt) const;
  virtual bool isBreathHold(const MrProt* pMrProt) const;

  double getTotalMeasTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim) override;
  // Measurement time of one breath-hold (us) as of the last getTotalMeasTimeUsec: the first
  // measurement's time divided by its breath-holds (the whole measurement without breath-holds).
  virtual double getMeasureTimePerBreathholdUSec() const { return m_dMeasureTimePerBreathhold_us; }
  // Records the data as SeqLoop::receive does; false with the status of mrfw_failReceive while it
  // is set.
  bool receive(SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQData& rData) override;

  // Converts the loop's share of a protocol stored by an older version (the stand-in's loop keeps
  // nothing there): true, false while the fault switch is set.
  static bool convProt(const MrProt& rOldProt, MrProt& rNewProt);
  // Stand-in fault switch for testing callers' failure paths: convProt fails while it is set.
  // Cleared by mrfw::resetForTest.
  static void mrfw_failConvProt(bool bFail);
  // Stand-in fault switch: receive fails with this status (0: off). Cleared by mrfw::resetForTest.
  static void mrfw_failReceive(NLS_STATUS status);

  bool isInitialized() const { return m_bInitialized; }

  // Settings of the loop's slice-selective inversion (stored; the stand-in's inversion plays at its
  // fixed length and energy whatever they say): thickness scale, flip angle (degrees), and whether
  // the interleaved inversion may span several outer loops.
  void setScaleIRThickness(double d) { m_dScaleIRThickness = d; }
  double getScaleIRThickness() const { return m_dScaleIRThickness; }
  void setIRselFlipAngle(double d) { m_dIRselFlipAngle_deg = d; }
  double getIRselFlipAngle() const { return m_dIRselFlipAngle_deg; }
  void setInterleavedIR_MultipleOuterLoopsAllowed(bool b) { m_bIRMultipleOuterLoops = b; }
  bool getInterleavedIR_MultipleOuterLoopsAllowed() const { return m_bIRMultipleOuterLoops; }

  // Relevance of the current call's first and last readout for the measurement time: the readouts
  // of imaging calls count, those of preparing, phase-correction and check calls do not.
  bool isFirstADCRelevant() const { return (m_lKernelMode & mrfw::loop::kModeImaging) != 0; }
  bool isLastADCRelevant() const { return isFirstADCRelevant(); }
  // Whether the slices of a series are excited interleaved within each breath-hold: a breath-hold
  // protocol with interleaved multi-slice mode.
  bool seriesInterlInBH(const MrProt* pMrProt) const;
  // The first physiology signal as prep found it (1 = none).
  long getFirstSignal() const { return m_lPhysioSignal; }
  // The loop plays no dark-blood inversion of its own: its inversion time is 0 us.
  long getInversionTimeDB() const { return 0; }
  // Relevant readouts of one measurement (those of the imaging calls).
  long getNumberOfRelevantADCs() const { return getlRelevantReadouts(); }

protected:
  bool dryWalkStepsAreTheFrameworks() const override; // replaces no step of the dry walk
  bool m_bInitialized = false;
  double m_dMeasureTimePerBreathhold_us = 0.0;
  double m_dScaleIRThickness = 1.0;
  double m_dIRselFlipAngle_deg = 180.0;
  bool m_bIRMultipleOuterLoops = true;
};
