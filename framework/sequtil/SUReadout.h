#pragma once
// Readout gradient of a readout.
class MrProt;
class sGRAD_PULSE_RO;

// Prepares pGRO as the readout gradient of an ADC of the protocol's base resolution with the dwell
// time dDwell_ns per column (the readout's own dwell, oversampling included): amplitude
// 1e12 / (g x readout FOV x dwell) for the protocol's first slice and nucleus, so that the moment
// over the ADC is the readout moment; flat top R10(base resolution x dwell); both ramps
// R10(|amplitude| x dFactor x minimum rise time) (at least 10 us) within pGRO's limits for the
// amplitude x dFactor (dFactor >= 1: the pixel-size factor, so the timing holds for smaller
// pixels). dRampTime_us > 0 asks for that ramp instead (on the raster, at least the slew's).
// *plDuration (when given) receives ramp-up + flat top. False with pGRO's status 0xE8250006 for
// invalid input, 0xE8250001 for an amplitude x dFactor above pGRO's maximum magnitude.
bool fSUCalcROGrad(sGRAD_PULSE_RO* pGRO, MrProt* pMrProt, long* plDuration, double dDwell_ns,
                   double dRampTime_us, double dFactor);
