// Encoding tables stretched into an available time with a minimum amplitude.
#include "rt/sGRAD_PULSE.h"

#include "common/Raster.h"

#include <cmath>

using namespace mrfw::rt;

bool EncodingTable::tableAvailableMinAmplitude(MrProt* pMrProt, long k, long lTime, double dMinAmplitude) {
  const double dMoment = tableMoment(pMrProt, k);
  // In the whole time (longer ramps raise the amplitude towards the minimum).
  if (prepSymmetricTOTExactMomentum(dMoment, lTime, dMinAmplitude)) return true;
  const NLS_STATUS lWhole = getNLSStatus();
  if (!prepSymmetricTOTExactMomentum(dMoment, lTime, 0.0)) return false;
  if (!(dMinAmplitude > 0.0)) return result(lWhole);
  if (std::fabs(dMoment) <= 1e-6) return prepSymmetricTOTShortestTime(dMoment);
  // Too small a moment for the minimum in that time: the longest shorter time that reaches it. A
  // symmetric gradient of total time T ramps for at most T / 2, so |a| = |M| / (T - ramp) stays
  // below the minimum for every T above 2 |M| / minimum: the search starts two raster steps above
  // that bound (the times between fail as they would when tried).
  const long step = mrfw::kGradRaster_us;
  const double bound = 2.0 * std::fabs(dMoment) / dMinAmplitude;
  long first = lTime - step;
  if (bound + 2.0 * step < double(first)) first = mrfw::R10(bound) + 2 * step;
  for (long t = first; t > 0; t -= step) {
    if (prepSymmetricTOTExactMomentum(dMoment, t, dMinAmplitude)) return true;
  }
  // The shortest gradient has the largest amplitude.
  return prepSymmetricTOTShortestTime(dMoment);
}

bool sGRAD_PULSE_3D::prep3DUseAvailableTime(MrProt* pMrProt, long lDir, double dAddMoment, long partition,
                                            long lTotalTime, double dMinAmplitude) {
  m_lDirection = lDir;
  m_dAddMoment = dAddMoment;
  return tableAvailableMinAmplitude(pMrProt, partition, lTotalTime, dMinAmplitude);
}
