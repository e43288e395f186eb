#pragma once
// Gradient limits under slice rotation. A kernel plays gradients on its three logical axes at once,
// and the slice rotation adds them on each physical axis. Where the rotation could carry a
// gradient mode's per-axis limits beyond the system's absolute limits (the fast mode), the block's
// performance entries are narrowed to the absolute limits / rotation factor, so each prepared
// gradient stays within its own limits and their rotated sum within the system's. Unrotated
// protocols keep the mode's limits unchanged.
#include "config/GPAProxy.h"
#include "config/SysProperties.h"
#include "rt/sSLICE_POS.h"
#include "sbb/SeqBuildBlock.h"

#include <algorithm>
#include <cmath>

namespace gradrotation {

// The largest factor by which the slice rotations can add logical gradients on one physical axis:
// the largest row sum of |matrix| over the slices. With bInPlaneTurns (rotating strips turn every
// slice in plane by angles of their own) the worst in-plane angle counts: sqrt(2) x |(phase, read)
// part of the row| + |slice part|. 1 for unrotated slices.
inline double rotationFactor(const sSLICE_POS* asSlc, long lSlices, bool bInPlaneTurns) {
  double k = 1.0;
  for (long s = 0; s < lSlices; ++s) {
    const auto& M = asSlc[s].getROT_MATRIX()->dMat;
    for (int i = 0; i < 3; ++i)
      k = std::max(k, bInPlaneTurns ? std::sqrt(2.0) * std::hypot(M[i][0], M[i][1]) + std::fabs(M[i][2])
                                    : std::fabs(M[i][0]) + std::fabs(M[i][1]) + std::fabs(M[i][2]));
  }
  return k;
}

// The narrowed entries of one block, and the entries they replaced.
class NarrowedPerformance {
public:
  static constexpr long kEntries = 16;

  // Undoes the narrowing of an earlier preparation, so each protocol starts from the mode's limits.
  void restore(SeqBuildBlock& rBlock) {
    if (!m_bNarrowed) return;
    for (long e = 0; e < kEntries; ++e) {
      rBlock.setMinRiseTimes(m_adRise[e], e);
      rBlock.setMaxMagnitudes(m_adAmpl[e], e);
    }
    m_bNarrowed = false;
  }

  // Narrows every entry of every mode to the absolute limits / k (nothing for k = 1). True when
  // k differs from the factor of the previous call (the block's gradients must take the entries).
  bool narrow(SeqBuildBlock& rBlock, double k) {
    static constexpr SEQ::Gradients aeModes[3] = {SEQ::GRAD_FAST, SEQ::GRAD_NORMAL, SEQ::GRAD_WHISPER};
    if (k > 1.0 + 1e-9) {
      const double dAmplCap = SysProperties::getGradMaxAmplAbsolute() / k;
      const double dRiseFloor = GPAProxy::getGradMinRiseTimeAbsolute() * k;
      for (long e = 0; e < kEntries; ++e) {
        double adRise[3], adAmpl[3];
        for (int c = 0; c < 3; ++c) {
          m_adRise[e][c] = rBlock.getMinRiseTime(aeModes[c], e);
          m_adAmpl[e][c] = rBlock.getMaxMagnitude(aeModes[c], e);
          adRise[c] = std::max(m_adRise[e][c], dRiseFloor);
          adAmpl[c] = std::min(m_adAmpl[e][c], dAmplCap);
        }
        rBlock.setMinRiseTimes(adRise, e);
        rBlock.setMaxMagnitudes(adAmpl, e);
      }
      m_bNarrowed = true;
    }
    const bool bChanged = std::fabs(k - m_dFactor) > 1e-9;
    m_dFactor = k;
    return bChanged;
  }

private:
  double m_adRise[kEntries][3] = {};
  double m_adAmpl[kEntries][3] = {};
  bool m_bNarrowed = false;
  double m_dFactor = 1.0;
};

} // namespace gradrotation
