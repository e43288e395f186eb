/*
 * Turns the kept k-space points into a flat table of echo trains and reports the echo times that
 * result. reorderMARLO first runs the prepare chain, which fixes the extent and the train length,
 * then collects the points, clamps each contrast's effective echo to what the table can place,
 * fills the trains and finally sets the flags in a pass over the finished table. getValidTEs goes
 * through the same preparation and range calculation without building a table, so it too
 * overwrites the prepared extent and train length held in the object.
 */
#include "reorder/ReorderInfoMARLO.h"

#include "protocol/MrProt.h"

#include <algorithm>
#include <cmath>

namespace {

// Equals the number of line and partition pairs that entryOf can encode: 16 bits of line times 9
// bits of partition.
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
  // With a 10000 us spacing and one discarded echo, a TE of 30000 gives 3 - 1 - 1 = 1. A TE before
  // the first kept echo gives a negative index, which reorderMARLO clamps.
  return std::lround(double(lTE) / double(lEchoSpacing)) - 1 - lDiscarded;
}

} // namespace

ReorderInfoMARLO::ReorderInfoMARLO(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes, long lMaxNoOfContrasts)
    : ReorderInfo(lMaxNoOfReorderIndices > 0 ? lMaxNoOfReorderIndices : kNoBound, lMaxNoOfEchoes),
      m_lMaxNoOfContrasts(lMaxNoOfContrasts) {}

// Leaves no half-built table behind; the constant false lets callers fail with a single return
// statement.
bool ReorderInfoMARLO::refuse() {
  m_aTable.clear();
  setNLSStatus(mrfw::kSeqError);
  return false;
}

bool ReorderInfoMARLO::prepareCalculation(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (!ReorderInfo::prepareCalculation(pMrProt, pSeqLim)) return false;
  const long E = std::max(1L, static_cast<long>(pMrProt->fastImaging().turboFactor()));
  // Rounded up so that a partial train counts: 65 lines at turbo factor 8 give (65 + 7) / 8 = 9.
  m_lLinesPerSegment = (m_lPATLinesToMeasure + E - 1) / E;
  m_lNoOfSegments = E;
  return true;
}

bool ReorderInfoMARLO::prepareCalculationMARLO(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (pMrProt == nullptr) return refuse();
  return prepareCalculationMARLO(pMrProt, pSeqLim, static_cast<long>(pMrProt->fastImaging().turboFactor()));
}

bool ReorderInfoMARLO::prepareCalculationMARLO(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoTrainLength) {
  // The echo limit applies only when it is positive. The length is stored after the extent has
  // been prepared, so a refused call keeps the earlier one.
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
  // The centre point may not be among the kept ones; the middle of the list then stands in for it,
  // which is 0 for an empty list.
  if (*plCentre < 0) *plCentre = static_cast<long>(v.size()) / 2;
  return v;
}

void ReorderInfoMARLO::effectiveEchoRange(long lPoints, long lCentre, long* plMin, long* plMax) const {
  const long E = m_lEchoTrainLength;
  // The points must fit into the train as one block. With 8 echoes, 5 points and centre index 2,
  // the centre can sit on echoes 2 to 5, leaving 0 to 3 echoes in front.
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
  // No capacity comes from the caller here, so alNeededTE must have room for one value per
  // contrast, up to 128.
  return reorderMARLO(pMrProt, pSeqLim, lEchoSpacing, lNumberOfDiscardedEchoes, alNeededTE,
                      static_cast<long>(pMrProt->fastImaging().turboFactor()), -1, kNeededTECapacity);
}

bool ReorderInfoMARLO::reorderMARLO(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing, long lNumberOfDiscardedEchoes,
                                    long* alNeededTE, long lEchoTrainLength, long lEffectiveEcho, long lCapacity) {
  // Cleared ahead of the checks, so that a refused call reports no trains or skipped echoes from
  // an earlier table. alNeededTE is written only on success.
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
  // Several contrasts split the train: contrast c reads every point on its own Es echoes
  // c x Es .. (c + 1) x Es - 1, its centre at the echo its TE asks for; echoes after the last
  // contrast's read nothing.
  const long C = std::max(1L, static_cast<long>(pMrProt->contrasts()));
  // Each contrast needs at least one echo of its own; otherwise Es would be 0 and the divisions by
  // it below would fail.
  if (C > E || (m_lMaxNoOfContrasts > 0 && C > m_lMaxNoOfContrasts)) return refuse();
  const long Es = E / C;
  const auto wantedEcho = [&](long c) {
    // A given effective echo replaces the TE of the first contrast only. The others still follow
    // their TE, and subtracting c x Es makes the result relative to the contrast's own share.
    if (c == 0 && lEffectiveEcho >= 0) return lEffectiveEcho;
    return echoOfTE(pMrProt->te()[c], lEchoSpacing, lNumberOfDiscardedEchoes) - c * Es;
  };
  std::vector<long> aEffective(size_t(C), 0);
  long lMin = 0, lMax = 0;
  {
    // effectiveEchoRange reads the train length from the member, so the share of one contrast is
    // put there for the call and the full length put back afterwards.
    const long lSaved = m_lEchoTrainLength;
    m_lEchoTrainLength = Es;
    effectiveEchoRange(N, lCentre, &lMin, &lMax);
    m_lEchoTrainLength = lSaved;
  }
  // A TE out of reach is moved to the nearest possible echo instead of being refused; the caller
  // learns the real time from alNeededTE.
  for (long c = 0; c < C; ++c) aEffective[size_t(c)] = std::clamp(wantedEcho(c), lMin, lMax);
  m_lEffectiveEcho = aEffective[0];

  m_aTable.clear();
  const auto acquired = [&](long k, long c) {
    Entry en = entryOf(aPoints[size_t(k)].lin, aPoints[size_t(k)].par, true);
    // The contrast goes into the upper half of word1, clear of the flag bits; the flag pass below
    // reads it back from there.
    en.word1 |= static_cast<uint32_t>(c) << 16;
    return en;
  };
  const Entry fill = entryOf(m_lKSCenterLin, m_lKSCenterPar, false);
  if (N < Es) {
    m_lNoOfTrains = 1;
    for (long c = 0; c < C; ++c) {
      // The clamp keeps this between 0 and Es - N, so all points fall inside the share. With Es =
      // 8, N = 5, centre 2 and effective echo 4, two echoes lead and one trails.
      const long lLead = aEffective[size_t(c)] - lCentre;
      for (long e = 0; e < Es; ++e) {
        const long k = e - lLead;
        m_aTable.push_back(k >= 0 && k < N ? acquired(k, c) : fill);
      }
    }
    // One contrast: the echoes before and after the points are skipped (with several, the
    // echoes between them play with their readouts off).
    m_lSkippedLeadingEchoes = aEffective[0] - lCentre;
    m_lSkippedLastEchoes = C == 1 ? E - N - m_lSkippedLeadingEchoes : 0;
    if (C > 1) m_lSkippedLeadingEchoes = 0;
    for (long e = C * Es; e < E; ++e) m_aTable.push_back(fill);
  } else {
    const long S = (N + Es - 1) / Es;
    // Filling echoes take up entries too, so whole trains are counted: 18 points on 5 echoes need
    // 4 trains and 20 entries.
    if (S * E > m_lMaxNoOfReorderIndices) return refuse();
    m_lNoOfTrains = S;
    const long lCentreSegment = lCentre / S;
    for (long t = 0; t < S; ++t) {
      for (long c = 0; c < C; ++c) {
        // The extra + Es keeps the shift non-negative when the effective echo lies beyond the
        // centre segment: segment 1 at echo 3 of 5 gives a shift of 3, and echo 3 then reads
        // segment (3 + 3) % 5 = 1.
        const long lShift = ((lCentreSegment - aEffective[size_t(c)]) % Es + Es) % Es;
        for (long e = 0; e < Es; ++e) {
          // With 18 points, S = 4 and shift 2, echo 0 of train 2 reads point 2 x 4 + 2 = 10.
          // Segment 4 covers points 16 to 19, so trains 2 and 3 get a fill there.
          const long k = ((e + lShift) % Es) * S + t;
          m_aTable.push_back(k < N ? acquired(k, c) : fill);
        }
      }
      // Every train must have exactly E entries, as the index t x E + e relies on it. With E = 8
      // and three contrasts, Es is 2 and echoes 6 and 7 are filled here.
      for (long e = C * Es; e < E; ++e) m_aTable.push_back(fill);
    }
  }

  // Fourier flags on the last acquisition of each partition and line of each contrast; first and
  // last scan in slice.
  const size_t nPar = size_t(std::max(1L, m_lPartitionsToMeasure)), nLin = size_t(std::max(1L, m_lLinesToMeasure));
  std::vector<bool> bParSeen(nPar * size_t(C), false);
  std::vector<bool> bLinSeen(nLin * size_t(C), false);
  bool bLast = false;
  // Walking backwards makes the first sighting of a line or partition its last acquisition.
  // Filling echoes are passed over, since a flag on them would sit on an echo that reads nothing.
  for (size_t k = m_aTable.size(); k-- > 0;) {
    Entry& e = m_aTable[k];
    if (e.word1 & kFlagReadoutDisabled) continue;
    const size_t l = e.word0 & 0xFFFF;
    const size_t p = (e.word0 >> 16) & 0x1FF;
    const size_t c = e.word1 >> 16;
    if (p < nPar && !bParSeen[c * nPar + p]) {
      bParSeen[c * nPar + p] = true;
      e.word0 |= kFlagPhaseFT;
    }
    if (l < nLin && !bLinSeen[c * nLin + l]) {
      bLinSeen[c * nLin + l] = true;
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
    const long e = i < C ? aEffective[size_t(i)] + i * Es : E - 1;
    // Inverse of echoOfTE: effective echo 2 of contrast 1 with Es = 4 is echo 6, which with one
    // discarded echo and 10000 us spacing lies at 80000 us.
    alNeededTE[i] = (e + 1 + lNumberOfDiscardedEchoes) * lEchoSpacing;
  }
  setNLSStatus(mrfw::kInternalSuccess);
  return true;
}

long ReorderInfoMARLO::getLinNo(long i) const {
  // The index is not looked at while the phase-correction flag is set, so no table entry is needed
  // for it.
  return m_bIsPhaseCorrection ? m_lKSCenterLin : ReorderInfo::getLinNo(i);
}
long ReorderInfoMARLO::getParNo(long i) const {
  return m_bIsPhaseCorrection ? m_lKSCenterPar : ReorderInfo::getParNo(i);
}

long ReorderInfoMARLO::getValidTEs(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing, long lNumberOfDiscardedEchoes,
                                   long lContrast, long* alTE, long lCapacity) {
  if (pMrProt == nullptr || alTE == nullptr || lCapacity < 1 || lEchoSpacing < 1 || lNumberOfDiscardedEchoes < 0)
    return 0;
  if (lContrast < 0 || lContrast >= std::max(1L, static_cast<long>(pMrProt->contrasts()))) return 0;
  if (!prepareCalculationMARLO(pMrProt, pSeqLim)) return 0;
  long lCentre = 0;
  const long N = static_cast<long>(keptPoints(&lCentre).size());
  // Each contrast has its own share of the train (reorderMARLO).
  const long C = std::max(1L, static_cast<long>(pMrProt->contrasts()));
  if (C > m_lEchoTrainLength) return 0;
  const long E = m_lEchoTrainLength, Es = E / C;
  long lMin = 0, lMax = Es - 1;
  // Same temporary swap as in reorderMARLO; the full length has to be back before returning, as
  // getEchoTrainLength reports it.
  m_lEchoTrainLength = Es;
  if (lContrast == 0 || C > 1) effectiveEchoRange(N, lCentre, &lMin, &lMax);
  m_lEchoTrainLength = E;
  if (C == 1 && lContrast > 0) lMax = E - 1;
  // Moves the range from the contrast's share to the whole train: with 8 echoes and two contrasts,
  // contrast 1 can cover echoes 4 to 7, or 50000 to 80000 us at 10000 us spacing without discarded
  // echoes.
  lMin += lContrast * Es;
  lMax += lContrast * Es;
  long n = 0;
  for (long e = lMin; e <= lMax && n < lCapacity; ++e) alTE[n++] = (e + 1 + lNumberOfDiscardedEchoes) * lEchoSpacing;
  return n;
}
