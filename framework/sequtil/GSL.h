#pragma once
// Gradient sequence library: moments of the protocol's k-space and the shortest timing of an
// encoding table. Moments in mT/m x us; g = gyromagnetic ratio of the protocol's nucleus (Hz/T).
#include "common/NLSStatus.h"

class MrProt;

// Readout moment of the whole k-space line: 1e12 x base resolution / (g x readout FOV [mm]).
double fGSLGetROMoment(const MrProt* pMrProt);
// Moment per phase-encoding step: 1e12 / (g x phase FOV [mm]).
double fGSLGetPEDeltaMoment(const MrProt* pMrProt);
// Moment per partition step: 1e12 / (g x slab thickness [mm] x (1 + slice oversampling)).
double fGSLGet3DDeltaMoment(const MrProt* pMrProt);

// Ramp and duration (ramp + flat top) of the shortest symmetric trapezoid that plays every index of
// the table offM +/- k x dM, k = first .. last (+ for direction 1, - for 2), within maxMag (mT/m) and
// minRise (us per mT/m). 0x28140001, or the trapezoid's failure code (0xE8250006 for invalid input
// or null outputs).
NLS_STATUS fGSLGetShortestTabTiming(double dDeltaMoment, long lDirection, double dOffsetMoment, long lFirst,
                                    long lLast, double dMaxMagnitude, double dMinRiseTime, long* plRampTime,
                                    long* plDuration);
