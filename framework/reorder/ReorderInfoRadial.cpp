/*
 * Builds phase-encoding tables on top of the ReorderInfoKESP base, with a centric order forced
 * where needed, or radially. The radial path lets the base fill m_aTable, sorts copies of the
 * entries by angle, then each shot by distance from the centre, and writes them back.
 */
#include "reorder/ReorderInfoRadial.h"

#include "protocol/MrProt.h"

#include <algorithm>
#include <cmath>

double ReorderInfoRadial::angleOf(long lLin, long lPar) const {
  const double x = (lLin - m_lKSCenterLin) / std::max(1.0, m_lLinesToMeasure / 2.0);
  const double y = (lPar - m_lKSCenterPar) / std::max(1.0, m_lPartitionsToMeasure / 2.0);
  return std::atan2(y, x);
}

// Returns the squared distance, which sorts the same as the distance itself.
double ReorderInfoRadial::radiusOf(long lLin, long lPar) const {
  const double x = (lLin - m_lKSCenterLin) / std::max(1.0, m_lLinesToMeasure / 2.0);
  const double y = (lPar - m_lKSCenterPar) / std::max(1.0, m_lPartitionsToMeasure / 2.0);
  return x * x + y * y;
}

namespace {
// Runs a table build with setting 2 (the order) centric for first order code 3.
template <class F> bool withOrder(ReorderInfoRadial& r, bool bCentric, F build) {
  const long lOrder = r.getSetting(2);
  if (bCentric) r.setSetting(2, 2);
  const bool bOk = build();
  r.setSetting(2, lOrder);
  return bOk;
}
} // namespace

bool ReorderInfoRadial::reorderKESP(MrProt* pMrProt, SeqLim* pSeqLim) {
  // A 3D protocol that scans elliptically leaves out the k-space corners in the loop order too.
  const bool bElliptical = pMrProt != nullptr && pMrProt->kSpace().dimension() == SEQ::DIM_3 &&
                           pMrProt->kSpace().ellipticalScanning();
  return withOrder(*this, m_lFirstOrderCode == 3, [&] { return calculateTable(pMrProt, pSeqLim, bElliptical); });
}

bool ReorderInfoRadial::reorder3dE(MrProt* pMrProt, SeqLim* pSeqLim) {
  return withOrder(*this, m_lFirstOrderCode == 3, [&] { return ReorderInfoKESP::reorder3dE(pMrProt, pSeqLim); });
}

bool ReorderInfoRadial::reorderRadial(MrProt* pMrProt, SeqLim* pSeqLim) {
  // The qualified call bypasses this class's override, so first order code 3 does not force
  // setting 2 here.
  if (!ReorderInfoKESP::reorder3dE(pMrProt, pSeqLim)) return false;
  struct Key {
    double dAngle;
    double dRadius;
    Entry e;
  };
  std::vector<Key> aKeys;
  aKeys.reserve(m_aTable.size());
  for (const Entry& e : m_aTable) {
    const long l = e.word0 & 0xFFFF;
    const long p = (e.word0 >> 16) & 0x1FF;
    aKeys.push_back({angleOf(l, p), radiusOf(l, p), e});
  }
  std::stable_sort(aKeys.begin(), aKeys.end(), [](const Key& a, const Key& b) { return a.dAngle < b.dAngle; });
  const size_t n = std::max(1L, m_lLinesPerShot);
  for (size_t s = 0; s < aKeys.size(); s += n) {
    const auto first = aKeys.begin() + static_cast<std::ptrdiff_t>(s);
    const auto last = aKeys.begin() + static_cast<std::ptrdiff_t>(std::min(aKeys.size(), s + n));
    // Sorting only within the run keeps each shot in its own angular range; equal radii stay in
    // angle order.
    std::stable_sort(first, last, [](const Key& a, const Key& b) { return a.dRadius < b.dRadius; });
  }
  for (size_t k = 0; k < aKeys.size(); ++k) m_aTable[k] = aKeys[k].e;
  markTableFlags();
  return true;
}

double ReorderInfoRadial::getRadialAngle(long i) const {
  if (i < 0 || i >= static_cast<long>(m_aTable.size())) return 0.0;
  const Entry& e = m_aTable[static_cast<size_t>(i)];
  return angleOf(e.word0 & 0xFFFF, (e.word0 >> 16) & 0x1FF);
}

long ReorderInfoRadial::getNoOfShots() const {
  const long n = std::max(1L, m_lLinesPerShot);
  // Rounds up so that a short last shot counts: 10 entries at 4 per shot give 13 / 4 = 3.
  return (static_cast<long>(m_aTable.size()) + n - 1) / n;
}
