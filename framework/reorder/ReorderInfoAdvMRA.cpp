/*
 * Reshapes the tables built by the parent class so that lines fill whole shots, and for 3D can
 * split the outer k-space into interleaved passes that are measured twice. reorderKESP and
 * reorder3dE switch a setting for the parent call and restore it, trim the result with
 * keepWholeShots, then rearrange m_aTable and mark its flags again. m_lSegmentsBeforeCentre and
 * m_bPasses record which rearrangement is in force; both are reset at the start of a build and
 * steer the later queries.
 */
#include "reorder/ReorderInfoAdvMRA.h"

#include "protocol/MrProt.h"
#include "rt/mrfw/Codes.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::vector<bool> ReorderInfoAdvMRA::keepWholeShots(long lSegments) {
  if (lSegments < 2) return {}; // one shot (or no segment count): nothing to round
  const std::vector<long> aCentric = orderedLines(true);
  // 140 lines in 9 segments give 15 lines per segment, so 135 stay and 5 are dropped.
  const long lShots = static_cast<long>(aCentric.size()) / lSegments;
  const long lPar = static_cast<long>(orderedPartitions(true).size());
  // Trims only a complete grid of lines by partitions; a table already thinned, for example by an
  // ellipse, stays as it is. The empty result tells the caller that nothing was done.
  if (lShots < 1 || static_cast<long>(aCentric.size()) * lPar != getNoOfReorderIndices()) return {};
  std::vector<bool> bDropped(static_cast<size_t>(m_lLinesToMeasure), false);
  // The tail of the centric order holds the lines farthest from the centre, so trimming costs only
  // outer k-space.
  for (size_t k = static_cast<size_t>(lShots * lSegments); k < aCentric.size(); ++k)
    bDropped[static_cast<size_t>(aCentric[k])] = true;
  const auto dropped = [&](const Entry& e) { return bDropped[e.word0 & 0xFFFF]; };
  m_aTable.erase(std::remove_if(m_aTable.begin(), m_aTable.end(), dropped), m_aTable.end());
  // These counts now describe the trimmed table, but orderedLines still lists the dropped lines.
  // Callers have to filter its result with the returned mask.
  m_lPATLinesToMeasure = lShots * lSegments;
  m_lLinesPerSegment = lShots;
  m_lNoOfSegments = lSegments;
  markTableFlags();
  return bDropped;
}

bool ReorderInfoAdvMRA::reorderKESP(MrProt* pMrProt, SeqLim* pSeqLim) {
  m_lSegmentsBeforeCentre = -1;
  const long lS = pMrProt != nullptr ? static_cast<long>(pMrProt->fastImaging().segments()) : 1;
  const long lLoopOrder = getSetting(1);
  if (lS > 1) setSetting(1, 2); // line major: the partitions of a line lie together
  const bool bOk = ReorderInfoKESP::reorderKESP(pMrProt, pSeqLim);
  // Restored before the result is examined, so a failed build does not leave the loop order
  // changed.
  setSetting(1, lLoopOrder);
  if (!bOk || lS < 2 || getSetting(2) == 5) return bOk;
  const std::vector<bool> bDropped = keepWholeShots(lS);
  // A centric table keeps its order after trimming; only an ascending one is regrouped into shots
  // below.
  if (bDropped.empty() || m_bCentricProt || getSetting(2) == 2) return true;

  // Line-major ascending table: entry k x P + p is line aLin[k] at partition aPar[p].
  std::vector<long> aLin;
  for (long l : orderedLines(false))
    if (!bDropped[static_cast<size_t>(l)]) aLin.push_back(l);
  const long lPar = static_cast<long>(orderedPartitions(false).size());
  const long lShots = m_lLinesPerSegment;
  std::vector<Entry> table;
  table.reserve(m_aTable.size());
  for (long j = 0; j < lShots; ++j)
    for (long p = 0; p < lPar; ++p)
      for (long i = 0; i < lS; ++i) table.push_back(m_aTable[static_cast<size_t>((i * lShots + j) * lPar + p)]);
  m_aTable = std::move(table);
  markTableFlags();
  const auto it = std::find(aLin.begin(), aLin.end(), getKSCenterLin());
  // With 4 segments of 64 lines and the centre at position 128, two segments precede it.
  m_lSegmentsBeforeCentre = it == aLin.end() ? 0 : static_cast<long>(it - aLin.begin()) / lShots;
  return true;
}

long ReorderInfoAdvMRA::getNoOfSegmentsBeforeKSpaceCenter() const {
  return m_lSegmentsBeforeCentre >= 0 ? m_lSegmentsBeforeCentre : ReorderInfoKESP::getNoOfSegmentsBeforeKSpaceCenter();
}

bool ReorderInfoAdvMRA::reorder3dE(MrProt* pMrProt, SeqLim* pSeqLim) {
  m_lSegmentsBeforeCentre = -1;
  m_bPasses = false;
  const long lOrder = getSetting(2);
  setSetting(2, 2); // centric
  const bool bOk = ReorderInfoKESP::reorder3dE(pMrProt, pSeqLim);
  setSetting(2, lOrder);
  if (bOk && pMrProt != nullptr) keepWholeShots(static_cast<long>(pMrProt->fastImaging().segments()));
  if (!bOk || !m_bMekanoActive || pMrProt == nullptr || pMrProt->kSpace().dimension() != SEQ::DIM_3 ||
      m_aTable.empty())
    return bOk;

  // Points by elliptical distance from the k-space centre (the centric table order among equals).
  const double dHalfLin = std::max(1.0, double(getLinesToMeasure()) / 2.0);
  // The floor of 1 applies to a single partition, where half the extent would be 0.5.
  const double dHalfPar = std::max(1.0, double(getPartitionsToMeasure()) / 2.0);
  const auto radius = [&](const Entry& e) {
    const double dl = (double(e.word0 & 0xFFFF) - double(getKSCenterLin())) / dHalfLin;
    const double dp = (double((e.word0 >> 16) & 0x1FF) - double(getKSCenterPar())) / dHalfPar;
    return dl * dl + dp * dp;
  };
  std::vector<Entry> points = m_aTable;
  std::stable_sort(points.begin(), points.end(), [&](const Entry& a, const Entry& b) { return radius(a) < radius(b); });
  const long N = static_cast<long>(points.size());

  const double dA = std::clamp(m_dCentralRegion, 0.0, 100.0);
  // At least one point stays central, even for a region of 0 percent.
  long lA = std::clamp(static_cast<long>(std::ceil(double(N) * dA / 100.0)), 1L, N);
  long lPasses = m_dSamplingDensity > 0.0 && dA < 100.0 ? std::max(1L, std::lround(100.0 / m_dSamplingDensity)) : 0;
  // For 1000 points, a 10 percent centre and density 25: 100 central points, 4 passes and lB = 900
  // / 4 / 2 = 112.
  long lB = lPasses > 0 ? (N - lA) / lPasses / 2 : 0;
  if (lB <= 0) lPasses = lB = 0;
  // The points left by the division join the centre, so the passes are equally long: 1000 - 4 x
  // 224 = 104. The outer part counts twice, giving 104 + 2 x 896 = 1896 entries.
  lA = N - lPasses * 2 * lB;
  const long lEntries = lA + 2 * lPasses * 2 * lB;
  if (lEntries > m_lMaxNoOfReorderIndices) {
    setNLSStatus(mrfw::kSeqError);
    return false;
  }

  std::vector<Entry> table(points.begin(), points.begin() + lA);
  std::vector<Entry> passes;
  // Points are sorted by radius, so taking every lPasses-th one makes each pass run from the inner
  // to the outer edge of the periphery.
  for (long k = 0; k < lPasses; ++k)
    for (long j = k; j < N - lA; j += lPasses) passes.push_back(points[static_cast<size_t>(lA + j)]);
  table.insert(table.end(), passes.begin(), passes.end());
  table.insert(table.end(), passes.begin(), passes.end());
  m_aTable = std::move(table);
  // Repeating the passes moves the last entry of many lines and partitions into the second copy.
  markTableFlags();

  m_bPasses = true;
  m_lNPoints = N;
  m_lP1 = lA;
  m_lPasses = lPasses;
  m_lBPerPass = lB;
  // Time for the centre and one pass, with the repetition time scaled by 1e-6 to seconds: 328
  // entries at 5000 give 1.64 s.
  m_dTemporalResolution_s = double(lA + 2 * lB) * double(pMrProt->tr()[0]) * 1e-6;
  return true;
}

void ReorderInfoAdvMRA::getTrajectoryStatistics(double& rdTotal, double& rdMinJump, double& rdMaxJump,
                                                double& rdResolution) const {
  rdTotal = rdMinJump = rdMaxJump = rdResolution = 0.0;
  const long lEnd = std::min(get3dEStartIndex_PeripheralPart2(), getNoOfReorderIndices());
  if (!m_bPasses || lEnd < 2) return;
  // -1 stands for no jump seen yet, since 0 is a possible distance between neighbouring entries.
  rdMinJump = -1.0;
  for (long i = 1; i < lEnd; ++i) {
    const Entry& a = m_aTable[static_cast<size_t>(i - 1)];
    const Entry& b = m_aTable[static_cast<size_t>(i)];
    const double dl = double(b.word0 & 0xFFFF) - double(a.word0 & 0xFFFF);
    const double dp = double((b.word0 >> 16) & 0x1FF) - double((a.word0 >> 16) & 0x1FF);
    const double d = std::sqrt(dl * dl + dp * dp);
    rdTotal += d;
    rdMaxJump = std::max(rdMaxJump, d);
    rdMinJump = rdMinJump < 0.0 ? d : std::min(rdMinJump, d);
  }
  rdResolution = double(std::max(getLinesToMeasure(), getPartitionsToMeasure()));
}

double ReorderInfoAdvMRA::centralRegionToResolutionPercent(double dPercent) {
  // Converts a share of area into a share of diameter: 25 percent of the area spans 50 percent of
  // the width.
  return 100.0 * std::sqrt(std::clamp(dPercent, 0.0, 100.0) / 100.0);
}

long ReorderInfoAdvMRA::reorder3dE_Part2(MrProt*, SeqLim*, SeqExpo*) { return 1; }
