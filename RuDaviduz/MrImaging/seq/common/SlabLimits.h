#pragma once
// Limits shared by the 3D slab sequences: the default partition thickness and the readout and
// phase field of view offered up to the gradient coil's largest field of view.
#include "limits/SeqLim.h"

#include <algorithm>
#include <cmath>

namespace seqcommon {

// 2 mm, unless the default number of partitions of it overruns the largest slab: then the
// largest slab divided by that number.
inline double defaultPartThickness(SeqLim& rLim) {
  const double dPartDef = static_cast<double>(rLim.getPartition().getDef());
  const double dSlabMax = rLim.getSlabThickness().getMax();
  return dPartDef > 0.0 && 2.0 * dPartDef > dSlabMax ? dSlabMax / dPartDef : 2.0;
}

// Readout and phase field of view from 50 mm (or the largest, when smaller) to dFoVMax in whole
// 1 mm steps, default 300 mm within the range.
inline void declareFieldsOfView(SeqLim& rLim, double dFoVMax) {
  double dFoVMin = std::min(50.0, dFoVMax);
  const double dRange = dFoVMax - dFoVMin;
  if (dRange > 0.0 && std::fabs(dRange - std::round(dRange)) > 0.0002) {
    const double dSteps = std::ceil(dRange) - 1.0;
    if (dSteps >= 0.0) dFoVMin = dFoVMax - dSteps;
  }
  const double dFoVDef = std::min(std::max(300.0, dFoVMin), dFoVMax);
  rLim.setReadoutFOV(dFoVMin, dFoVMax, 1.0, dFoVDef);
  rLim.setPhaseFOV(dFoVMin, dFoVMax, 1.0, dFoVDef);
}

} // namespace seqcommon
