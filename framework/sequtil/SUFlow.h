#pragma once
// Velocity-encoding forms of the flow-compensation helpers.
//
// Velocity encoding and first moment: VENC = pi / (gamma dM1), gamma = 2 pi g the nucleus's
// gyromagnetic ratio. Units: venc in mm/s (ten times the protocol's cm/s), M1 in (mT/m) us^2, so
// M1 = 1e18 / (2 g venc) with g in Hz/T. A venc of 0 stands for "no velocity encoding" and maps to
// and from a first moment of 0. For a nucleus without a gyromagnetic ratio both give NaN, which
// the solvers below refuse.
#include "common/NLSStatus.h"

class MeasNucleus;
class SeqLim;
class sGRAD_PULSE_TRAP;

double fSUVencToM1(const MeasNucleus& rNucleus, double dVenc);
double fSUM1ToVenc(const MeasNucleus& rNucleus, double dM1);

// Velocity-encoding form of the shortest flow-compensated prephaser (see the first-moment form in
// SU.h): the lobes before pGrad null the zeroth moment at the end of pGrad and give it the first
// moment fSUVencToM1(nucleus, dVenc) (0 for venc 0: flow compensated). Results as the first-moment
// form; 0xE8250006 also for an unknown nucleus or a venc that is not a number.
NLS_STATUS fSUCalcShortestFlowComp(const MeasNucleus& rNucleus, double dVenc, sGRAD_PULSE_TRAP* pGrad,
                                   double dRelativeAmplitude, double dFactor, sGRAD_PULSE_TRAP* pLobe1,
                                   sGRAD_PULSE_TRAP* pLobe2);

// Bipolar pair for a velocity: two lobes of equal timing (ramps lRampTime_us, flat tops *plFlat1 =
// *plFlat2 on the raster) and opposite amplitudes *pdAmp1 = -a, *pdAmp2 = +a, played one after the
// other, whose zeroth moment is 0 and whose first moment is fSUVencToM1(nucleus, dVenc) + dM1Offset:
// a x (ramp + flat) x (2 ramp + flat) = M1. The shortest flat top with |a| <= dMaxMagnitude.
// 1 on success; 0 (outputs untouched) for invalid input (unknown nucleus, NaN, a ramp that is
// negative or off the raster, a non-positive maximum) or when no flat top up to 100 ms fits. The
// two longs are not used.
int fSUCalcShortestFlowComp(const MeasNucleus& rNucleus, long lUnused1, long lUnused2, double dM1Offset,
                            long lRampTime_us, double dVenc, double dMaxMagnitude, long* plFlat1, double* pdAmp1,
                            long* plFlat2, double* pdAmp2);

// The same pair within lAvailableTime: the lobes together last at most that long (the shortest
// pair that fits). 0x28140001 when both lobes are set; 0xE8250005 when the shortest pair is longer
// than the time or none fits the limits (the lobes are then left as they were); 0xE8250006 for
// invalid input.
NLS_STATUS fSUGSLFlowCalc(const MeasNucleus& rNucleus, long lAvailableTime, double dVenc, sGRAD_PULSE_TRAP* pGrad,
                          double dRelativeAmplitude, sGRAD_PULSE_TRAP* pLobe1, sGRAD_PULSE_TRAP* pLobe2,
                          SeqLim* pSeqLim);
