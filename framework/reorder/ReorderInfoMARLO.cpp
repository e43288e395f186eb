#include "reorder/ReorderInfoMARLO.h"

#include "protocol/MrProt.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr long kNoBound = 65536L * 512L;
constexpr long kNeededTECapacity = 128;
constexpr uint32_t kFlagPhaseFT = 0x80000000u;
constexpr uint32_t kFlagPartitionFT = 0x001u;
constexpr uint32_t kFlagFirstInSlice = 0x002u;
constexpr uint32_t kFlagLastInSlice = 0x004u;
constexpr uint32_t kFlagReadoutDisabled = 0x200u;
constexpr uint32_t kFlagFree1 = 0x080u;

ReorderInfo::Entry entryOf(long lLin, long lPar, bool bAcquired) {
  ReorderInfo::Entry e;
  e.word0 = static_cast<uint32_t>(lLin & 0xFFFF) | (static_cast<uint32_t>(lPar & 0x1FF) << 16);
  // An echo that fills up a train reads nothing: its readout is off, and it carries the free bit 1
  // that the kernels switch their readout off on.
  if (!bAcquired) e.word1 |= kFlagReadoutDisabled | kFlagFree1;
  return e;
}

// Echo index of a TE: the echo at (e + 1 + discarded) x ES nearest to it.
long echoOfTE(long lTE, long lEchoSpacing, long lDiscarded) {
  return std::lround(double(lTE) / double(lEchoSpacing)) - 1 - lDiscarded;
}

} // namespace

ReorderInfoMARLO::ReorderInfoMARLO(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes, long lMaxNoOfContrasts)
    : ReorderInfo(lMaxNoOfReorderIndices > 0 ? lMaxNoOfReorderIndices : kNoBound, lMaxNoOfEchoes),
      m_lMaxNoOfContrasts(lMaxNoOfContrasts) {}

bool ReorderInfoMARLO::refuse() {
  m_aTable.clear();
  setNLSStatus(mrfw::kSeqError);
  return false;
}

bool ReorderInfoMARLO::prepareCalculationMARLO(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (pMrProt == nullptr) return refuse();
  return prepareCalculationMARLO(pMrProt, pSeqLim, static_cast<long>(pMrProt->fastImaging().turboFactor()));
}

bool ReorderInfoMARLO::prepareCalculationMARLO(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoTrainLength) {
  if (lEchoTrainLength < 1 || (m_lMaxNoOfEchoes > 0 && lEchoTrainLength > m_lMaxNoOfEchoes)) return refuse();
  if (!prepareCalculation(pMrProt, pSeqLim)) return false;
  m_lEchoTrainLength = lEchoTrainLength;
  return true;
}

std::vector<ReorderInfoMARLO::Point> ReorderInfoMARLO::keptPoints(long* plCentre) const {
  std::vector<Point> v;
  const std::vector<long> aLin = orderedLines(false);
  const std::vector<long> aPar = orderedPartitions(false);
  v.reserve(aLin.size() * aPar.size());
  *plCentre = -1;
  for (long p : aPar)
    for (long l : aLin) {
      if (l == m_lKSCenterLin && p == m_lKSCenterPar) *plCentre = static_cast<long>(v.size());
      v.push_back({l, p});
    }
  if (*plCentre < 0) *plCentre = static_cast<long>(v.size()) / 2;
  return v;
}

void ReorderInfoMARLO::effectiveEchoRange(long lPoints, long lCentre, long* plMin, long* plMax) const {
  const long E = m_lEchoTrainLength;
  if (lPoints < E) {
    *plMin = lCentre;
    *plMax = lCentre + E - lPoints;
  } else {
    *plMin = 0;
    *plMax = E - 1;
  }
}

bool ReorderInfoMARLO::reorderMARLO(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing, long lNumberOfDiscardedEchoes,
                                    long* alNeededTE) {
  if (pMrProt == nullptr) return refuse();
  return reorderMARLO(pMrProt, pSeqLim, lEchoSpacing, lNumberOfDiscardedEchoes, alNeededTE,
                      static_cast<long>(pMrProt->fastImaging().turboFactor()), -1, kNeededTECapacity);
}

bool ReorderInfoMARLO::reorderMARLO(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing, long lNumberOfDiscardedEchoes,
                                    long* alNeededTE, long lEchoTrainLength, long lEffectiveEcho, long lCapacity) {
  m_lSkippedLeadingEchoes = 0;
  m_lSkippedLastEchoes = 0;
  m_lNoOfTrains = 0;
  m_aTable.clear();
  if (pMrProt == nullptr || alNeededTE == nullptr || lEchoSpacing < 1 || lNumberOfDiscardedEchoes < 0)
    return refuse();
  if (!prepareCalculationMARLO(pMrProt, pSeqLim, lEchoTrainLength)) return false;

  const long E = m_lEchoTrainLength;
  long lCentre = 0;
  const std::vector<Point> aPoints = keptPoints(&lCentre);
  const long N = static_cast<long>(aPoints.size());
  if (N == 0) return refuse();
  long lMin = 0, lMax = 0;
  effectiveEchoRange(N, lCentre, &lMin, &lMax);
  const long lWanted =
      lEffectiveEcho >= 0 ? lEffectiveEcho : echoOfTE(pMrProt->te()[0], lEchoSpacing, lNumberOfDiscardedEchoes);
  m_lEffectiveEcho = std::clamp(lWanted, lMin, lMax);

  m_aTable.clear();
  if (N < E) {
    m_lNoOfTrains = 1;
    m_lSkippedLeadingEchoes = m_lEffectiveEcho - lCentre;
    m_lSkippedLastEchoes = E - N - m_lSkippedLeadingEchoes;
    for (long e = 0; e < E; ++e) {
      const long k = e - m_lSkippedLeadingEchoes;
      const bool bAcquired = k >= 0 && k < N;
      m_aTable.push_back(bAcquired ? entryOf(aPoints[size_t(k)].lin, aPoints[size_t(k)].par, true)
                                   : entryOf(m_lKSCenterLin, m_lKSCenterPar, false));
    }
  } else {
    const long S = (N + E - 1) / E;
    if (S * E > m_lMaxNoOfReorderIndices) return refuse();
    m_lNoOfTrains = S;
    const long lCentreSegment = lCentre / S;
    const long lShift = ((lCentreSegment - m_lEffectiveEcho) % E + E) % E;
    for (long t = 0; t < S; ++t)
      for (long e = 0; e < E; ++e) {
        const long k = ((e + lShift) % E) * S + t;
        m_aTable.push_back(k < N ? entryOf(aPoints[size_t(k)].lin, aPoints[size_t(k)].par, true)
                                 : entryOf(m_lKSCenterLin, m_lKSCenterPar, false));
      }
  }

  // Fourier flags on the last acquisition of each partition and line; first and last scan in slice.
  std::vector<bool> bParSeen(size_t(std::max(1L, m_lPartitionsToMeasure)), false);
  std::vector<bool> bLinSeen(size_t(std::max(1L, m_lLinesToMeasure)), false);
  bool bLast = false;
  for (size_t k = m_aTable.size(); k-- > 0;) {
    Entry& e = m_aTable[k];
    if (e.word1 & kFlagReadoutDisabled) continue;
    const size_t l = e.word0 & 0xFFFF;
    const size_t p = (e.word0 >> 16) & 0x1FF;
    if (p < bParSeen.size() && !bParSeen[p]) {
      bParSeen[p] = true;
      e.word0 |= kFlagPhaseFT;
    }
    if (l < bLinSeen.size() && !bLinSeen[l]) {
      bLinSeen[l] = true;
      e.word1 |= kFlagPartitionFT;
    }
    if (!bLast) {
      bLast = true;
      e.word1 |= kFlagLastInSlice;
    }
  }
  for (Entry& e : m_aTable)
    if (!(e.word1 & kFlagReadoutDisabled)) {
      e.word1 |= kFlagFirstInSlice;
      break;
    }

  const long lContrasts = std::min<long>(std::max(1L, static_cast<long>(pMrProt->contrasts())),
                                         std::min(lCapacity, kNeededTECapacity));
  for (long i = 0; i < lContrasts; ++i) {
    const long e = i == 0 ? m_lEffectiveEcho
                          : std::clamp(echoOfTE(pMrProt->te()[i], lEchoSpacing, lNumberOfDiscardedEchoes), 0L, E - 1);
    alNeededTE[i] = (e + 1 + lNumberOfDiscardedEchoes) * lEchoSpacing;
  }
  setNLSStatus(mrfw::kInternalSuccess);
  return true;
}

long ReorderInfoMARLO::getValidTEs(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing, long lNumberOfDiscardedEchoes,
                                   long lContrast, long* alTE, long lCapacity) {
  if (pMrProt == nullptr || alTE == nullptr || lCapacity < 1 || lEchoSpacing < 1 || lNumberOfDiscardedEchoes < 0)
    return 0;
  if (lContrast < 0 || lContrast >= std::max(1L, static_cast<long>(pMrProt->contrasts()))) return 0;
  if (!prepareCalculationMARLO(pMrProt, pSeqLim)) return 0;
  long lCentre = 0;
  const long N = static_cast<long>(keptPoints(&lCentre).size());
  long lMin = 0, lMax = m_lEchoTrainLength - 1;
  if (lContrast == 0) effectiveEchoRange(N, lCentre, &lMin, &lMax);
  long n = 0;
  for (long e = lMin; e <= lMax && n < lCapacity; ++e) alTE[n++] = (e + 1 + lNumberOfDiscardedEchoes) * lEchoSpacing;
  return n;
}
