#pragma once
// SLFB: the navigator loop with a learning phase. The stand-in has no navigator, so the learning
// phase takes no time and no energy.
#include "loops/SeqLoopBH.h"

class SLFB : public SeqLoopBH {
public:
  SLFB();
  ~SLFB() override;

  using SeqLoopBH::init;
  bool init(SeqLim* pSeqLim) override;

  long getLearningPhaseDuration_us() const { return 0; }
  long getLearningPhaseKernels() const { return 0; }
  double getLearningPhaseEnergy_Ws() const { return 0.0; }

protected:
  bool dryWalkStepsAreTheFrameworks() const override; // replaces no step of the dry walk
};
