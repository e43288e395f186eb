#pragma once
// kesp: module values of the preparation and the field-of-view rule of the initialisation, for
// the kernel callbacks and the tests (the module objects themselves are in a_kesp.h).
#include "common/NLSStatus.h"

// Preparation values (a_kesp_prep.cpp).
extern long PhysioSignalLow; // second physiology signal and method of the protocol
extern long PhysioMethodLow;
extern long lNoOfQuickSpoilGradsPerConcat; // spoilers per concatenation for quick saturations
// Move-during-scan: the segment holding the k-space centre line (-1 until found; kept from call
// to call) and the kernel calls between the quick fat saturation and that segment.
extern long s_i32ZSeg;
extern long s_i32CSatShift;
// Move-during-scan: the saturation time each call of the move-during-scan kernel callback has in
// its TR (us); a call that plays less gives the rest to the kernel's TR fill, so every call lasts
// exactly what the preparation budgets.
extern long lMdsSatTimePerCall_us;
extern const long lMaxTimeBetweenQuickRSats_us;     // 150000
extern const long lMaxTimeBetweenQuickWaterSats_us; // 160000

// Field-of-view limits of the initialisation for the gradient coil's largest field of view (mm):
// minimum 20 mm (or the maximum when smaller), raised so that the span is a whole number of 1 mm
// steps; default 300 mm within the range.
struct KespFoVLimits {
  double dMin = 0.0;
  double dMax = 0.0;
  double dInc = 1.0;
  double dDef = 0.0;
};
KespFoVLimits kespFoVLimits(double dFoVMax);
