#pragma once
// SeqBuildBlockHadamard: an excitation block with two pulses set up together (a Hadamard pair).
// A request plays the first pulse, or the second one while the loop counter is odd; the block
// reports which one through isSecondPulse() so that the sequence can label the readout.
// The second pulse plays with the block's Hadamard phase added to its own phase (degrees).
// The slice position object, when given, replaces the slice position of run() for the
// frequency/phase events (a sequence that plays two slices with one pair hands over the shared
// slab).
#include "sbb/Excitation.h"

class SeqBuildBlockHadamard : public SeqBuildBlockExcitation {
public:
  explicit SeqBuildBlockHadamard(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockHadamard() override;

  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

  // Both pulses (not owned); false for a null pulse, or when the two differ in duration (a
  // request must last the same with either).
  virtual bool setPulses(sRF_PULSE* pFirst, sRF_PULSE* pSecond, MrProt* pMrProt, SeqExpo* pSeqExpo);
  virtual void setLoopCounter(long lCounter) { m_lLoopCounter = lCounter; }
  virtual void setSlicePosObject(sSLICE_POS* pSLC) { m_pSlicePos = pSLC; }
  long getLoopCounter() const { return m_lLoopCounter; }
  sSLICE_POS* getSlicePosObject() const { return m_pSlicePos; }

  // Phase (degrees) added to the second pulse.
  void setHadamardPhase(double dPhase_deg) { m_dHadamardPhase = dPhase_deg; }
  double getHadamardPhase() const { return m_dHadamardPhase; }

  // The pulse of the next (or current) request is the second one.
  bool isSecondPulse() const { return m_pSecond != nullptr && (m_lLoopCounter % 2) != 0; }
  sRF_PULSE* getFirstPulse() const { return m_pFirst; }
  sRF_PULSE* getSecondPulse() const { return m_pSecond; }

protected:
  sRF_PULSE* pulse(long i) override;

  sRF_PULSE* m_pFirst = nullptr;
  sRF_PULSE* m_pSecond = nullptr;
  long m_lLoopCounter = 0;
  sSLICE_POS* m_pSlicePos = nullptr;
  double m_dHadamardPhase = 0.0;
};
