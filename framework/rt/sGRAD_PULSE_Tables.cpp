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
  // Too small a moment for the minimum in that time: the longest shorter time that reaches it.
  for (long t = lTime - mrfw::kGradRaster_us; t > 0; t -= mrfw::kGradRaster_us) {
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
