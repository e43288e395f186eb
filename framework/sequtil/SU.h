#pragma once
// Sequence utilities (SU): gradient calculations shared by the sequences.
#include "common/NLSStatus.h"

class sGRAD_PULSE_TRAP;

// Shortest flow-compensated prephaser: two contiguous trapezoids, lobe 1 then lobe 2, played right
// before pGrad (which starts where lobe 2 ends; its end is the echo). At the end of pGrad the zeroth
// moment of lobes + pGrad is 0 and the first moment dFirstMoment (mT/m x us^2; 0 = flow
// compensated). The lobes use pGrad's maximum magnitude x dRelativeAmplitude and its minimum rise
// time; their timing is found for the moments x dFactor, their amplitudes for the moments.
// 0x28140001 when both lobes are set, 0 when no pair fits within amplitude and slew, 0xE8250006 for
// invalid input (null pointers, non-positive limits or factors).
NLS_STATUS fSUCalcShortestFlowComp(const char* pszNucleus, double dFirstMoment,
                                   sGRAD_PULSE_TRAP* pGrad, double dRelativeAmplitude,
                                   double dFactor, sGRAD_PULSE_TRAP* pLobe1,
                                   sGRAD_PULSE_TRAP* pLobe2);

namespace mrfw {

// One symmetric trapezoid of the pair: ramps u, total time T (= 2u + flat top), amplitude a.
struct Lobe {
  long ramp_us = 0;
  long total_us = 0;
  double amplitude = 0.0;
};

// The core of the flow solvers. Lobe 1 starts at t = 0, lobe 2 follows at once; D = total time of
// both. Finds the shortest D on the 10 us raster (and the first split in it) whose lobes have the
// zeroth moment dM0 and the first moment about t = 0 of dM1 + dM1PerD x D, within dMaxMag and the
// slew 1 / dMinRise, for the moments x dFactor; the amplitudes are then set for the moments
// themselves. False when no pair up to 100 ms fits. Results are cached by their arguments.
bool shortestMomentPair(double dM0, double dM1, double dM1PerD, double dMaxMag, double dMinRise,
                        double dFactor, Lobe& rLobe1, Lobe& rLobe2);

} // namespace mrfw
#include "sequtil/SUMeas.h"
#include "sequtil/SUFlow.h"
