#pragma once
// Building blocks of the turbo-spin-echo kernel.
//
// SeqBuildBlockHysteresisCompensateGradients: a bipolar pair of trapezoids on the axis of a phase-
// or partition-encoding table gradient (the input). Both lobes have the magnitude of the input's
// amplitude (as far as the window and the gradient limits allow), opposite signs and together the
// input's Maxwell integral; the pair is centred in the time window its user reserves, with the
// wanted gap between the lobes. Limits never fail the preparation: they shrink the pair (debug
// bit 0x01000000 reports what could not be realised).
//
// Times are us on the 10 us raster, amplitudes mT/m, rise times us per mT/m.
#include "common/SEQEnums.h"
#include "rt/sGRAD_PULSE.h"
#include "sbb/SeqBuildBlock.h"

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;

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
