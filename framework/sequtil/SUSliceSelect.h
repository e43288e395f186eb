#pragma once
// Slice-selection gradient of an RF pulse.
class sGRAD_PULSE_TRAP;
class sRF_PULSE;

// Prepares pGrad as the trapezoid on which the prepared pulse pRF plays: amplitude the pulse's
// slice amplitude (getGSAmplitude), flat top R10(pulse duration), both ramps R10(|amplitude| x
// dFactor x minimum rise time) (at least 10 us), within pGrad's limits for the amplitude x dFactor
// (dFactor >= 1: the slice-thickness factor, so the timing holds for thinner slices). *plRFShift
// receives the pulse's start after the flat top's start: 0, or with bCentreRF the half of the
// flat top the pulse leaves free (for a duration off the raster). *pdMoment (when given) receives
// the gradient's total moment. False with pGrad's status 0xE8250006 for null arguments, an
// unprepared pulse or a factor that is not a number >= 1, 0xE8250001 for an amplitude x dFactor
// above pGrad's maximum magnitude.
bool fSUCalcSSGrad(sGRAD_PULSE_TRAP* pGrad, double* pdMoment, long* plRFShift, sRF_PULSE* pRF,
                   bool bCentreRF, double dFactor);
