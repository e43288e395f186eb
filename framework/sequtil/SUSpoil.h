#pragma once
// Spoilers joined to a neighbouring gradient, and prephasers of a given Maxwell integral.
#include "common/NLSStatus.h"

class sGRAD_PULSE_TRAP;
class sGRAD_PULSE;

// Shapes pSpoiler (moment dMoment) so that it joins pNeighbour, which it precedes: the spoiler's
// ramp-down and the neighbour's ramp-up become one common ramp time d, so that the two events,
// played with the ramps overlapping, run from the spoiler's amplitude straight to the
// neighbour's. Each event keeps its own slew within its limits (d >= max(|spoiler|, |neighbour|)
// x minimum rise time); the neighbour keeps its amplitude and flat top. Mode 2: the shortest
// spoiler whose total time is at most lAvailable_us (lAvailable_us <= 0: up to 100 ms); mode 3:
// a spoiler of exactly lAvailable_us. |dMoment| <= 1e-6 leaves an empty spoiler and the neighbour
// as it is. Returns 1 on success, 0 when no spoiler fits (nothing changed) or for invalid input.
int fSUOptimizeSpoilGradients(sGRAD_PULSE_TRAP* pSpoiler, sGRAD_PULSE* pNeighbour, double dMoment,
                              long lAvailable_us, long lMode);

// Prepares pPrephaser as a symmetric trapezoid of total moment dMoment lasting at most
// lAvailable_us, whose Maxwell integral (integral of G^2) comes closest to dMaxwell (all ramps and
// flat tops on the raster, within the prephaser's limits; ramps up to twice the ramp of the
// maximum amplitude). A moment of magnitude <= 1e-6 gives an
// empty gradient. 0x28140001, 0xE8250005 when no trapezoid of that moment fits the time (the
// prephaser unchanged), 0xE8250006 for invalid input.
NLS_STATUS fSUAdaptMaxwellIntegral(sGRAD_PULSE_TRAP* pPrephaser, double dMoment, double dMaxwell,
                                   long lAvailable_us);
