#include "reorder/ReorderInfo.h"

#include <climits>

#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr long kMaxLines = 65536;    // 16 bits of line number
constexpr long kMaxPartitions = 512; // 9 bits of partition number

constexpr uint32_t kFlagPhaseFT = 0x80000000u; // word 0
constexpr uint32_t kFlagPartitionFT = 0x001u;  // word 1 from here
constexpr uint32_t kFlagFirstInSlice = 0x002u;
constexpr uint32_t kFlagLastInSlice = 0x004u;
constexpr uint32_t kFlagPATRef = 0x008u;
constexpr uint32_t kFlagPATRefAndIma = 0x010u;
constexpr uint32_t kFlagPostShared = 0x020u;
constexpr uint32_t kFlagLastShared = 0x040u;
constexpr uint32_t kFlagFree1 = 0x080u;
constexpr uint32_t kFlagFree2 = 0x100u;
constexpr uint32_t kFlagReadoutDisabled = 0x200u;

template <class T> long asLong(T v) { return static_cast<long>(v); }

// Fraction of k-space kept by a partial-Fourier code (1 = 4/8, 2 = 5/8, 4 = 6/8, 8 = 7/8; off and
// automatic keep everything).
double partialFourierFraction(long lCode) {
  switch (lCode) {
  case 1: return 4.0 / 8.0;
  case 2: return 5.0 / 8.0;
  case 4: return 6.0 / 8.0;
  case 8: return 7.0 / 8.0;
  default: return 1.0;
  }
}

// First index kept of an extent of n with the centre at n / 2.
long firstKept(long n, double dFraction) {
  const long lKept = static_cast<long>(std::ceil(static_cast<double>(n) * dFraction - 1e-9));
  return n - lKept;
}

long floorMod(long a, long m) {
  const long r = a % m;
  return r < 0 ? r + m : r;
}

// Lines or partitions in ascending or centric order (c, c+1, c-1, c+2, ...) over 0..n-1.
std::vector<long> orderedIndices(long n, long lCenter, bool bCentric) {
  std::vector<long> v;
  v.reserve(static_cast<size_t>(n));
  if (!bCentric) {
    for (long i = 0; i < n; ++i) v.push_back(i);
    return v;
  }
  for (long k = 0; static_cast<long>(v.size()) < n; ++k) {
    if (lCenter + k < n) v.push_back(lCenter + k);
    if (k > 0 && lCenter - k >= 0) v.push_back(lCenter - k);
    if (lCenter + k >= n && lCenter - k < 0) break;
  }
  return v;
}

} // namespace

ReorderInfo::ReorderInfo(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes)
    : m_lMaxNoOfReorderIndices(lMaxNoOfReorderIndices), m_lMaxNoOfEchoes(lMaxNoOfEchoes) {}

ReorderInfo::~ReorderInfo() = default;

bool ReorderInfo::prepareCalculation(MrProt* pMrProt, SeqLim* /*pSeqLim*/) {
  m_bPrepared = false;
  m_lReorderIndexOffset = 0;
  if (pMrProt == nullptr) {
    m_lStatus = mrfw::kSeqError;
    return false;
  }
  const auto& ks = pMrProt->kSpace();
  const auto& pat = pMrProt->PAT();
  const bool b3D = asLong(ks.dimension()) == 4;
  const bool bPAT = asLong(pat.PATMode()) != 1;

  m_lLinesToMeasure = asLong(ks.phaseEncodingLines());
  m_lPartitionsToMeasure = b3D ? asLong(ks.partitions()) : 1;
  m_lHighestLinNo = m_lLinesToMeasure - 1;
  m_lHighestParNo = m_lPartitionsToMeasure - 1;
  if (m_lLinesToMeasure < 1 || m_lLinesToMeasure > kMaxLines || m_lPartitionsToMeasure < 1 ||
      m_lPartitionsToMeasure > kMaxPartitions) {
    // The data header numbers a line in 16 bits and a partition in 9.
    SEQ_TRACE_ERROR("ReorderInfo::prepareCalculation: %ld lines and %ld partitions are outside 1..%ld lines and "
                    "1..%ld partitions",
                    m_lLinesToMeasure, m_lPartitionsToMeasure, kMaxLines, kMaxPartitions);
    m_lStatus = mrfw::kSeqError;
    return false;
  }
  m_lKSCenterLin = m_lLinesToMeasure / 2;
  m_lKSCenterPar = m_lPartitionsToMeasure / 2;
  auto fraction = [](double dFactor, long lCode) {
    return dFactor >= 0.5 && dFactor <= 1.0 ? dFactor : partialFourierFraction(lCode);
  };
  m_lFirstLin = firstKept(m_lLinesToMeasure, fraction(m_dPhasePFFactor, asLong(ks.phasePartialFourierFactor())));
  m_lFirstPar = b3D ? firstKept(m_lPartitionsToMeasure,
                                fraction(m_dSlicePFFactor, asLong(ks.slicePartialFourierFactor())))
                    : 0;
  m_bCentricProt = asLong(ks.reordering()) == 2;

  m_lAccelPE = bPAT ? asLong(pat.AccelFactPE()) : 1;
  m_lAccel3D = (bPAT && b3D) ? asLong(pat.AccelFact3D()) : 1;
  if (m_lAccelPE < 1 || m_lAccel3D < 1) {
    m_lStatus = mrfw::kSeqError;
    return false;
  }
  // Integrated reference scan: a band of reference lines around the centre of the imaging scan.
  const bool bIntegrated = bPAT && asLong(pat.RefScanMode()) == 2;
  m_bPATActive = bPAT;
  m_bPATRefLinesIntegrated = bIntegrated;
  m_bRefBandPE = bIntegrated && m_lAccelPE > 1;
  m_bRefBand3D = bIntegrated && m_lAccel3D > 1;
  m_lNoOfPATRefLines = m_bRefBandPE ? asLong(pat.RefLinesPE()) : 0;
  m_lNoOfPATRefPartitions = m_bRefBand3D ? asLong(pat.RefLines3D()) : 0;
  if (m_lNoOfPATRefLines < 0 || m_lNoOfPATRefPartitions < 0) {
    m_lStatus = mrfw::kSeqError;
    return false;
  }
  // The band must lie inside the measured range (partial Fourier cuts the lower side).
  auto bandFits = [](long lCenter, long lCount, long lFirst, long n) {
    const long lLow = lCenter - lCount / 2;
    return lCount == 0 || (lLow >= lFirst && lLow + lCount - 1 <= n - 1);
  };
  if (!bandFits(m_lKSCenterLin, m_lNoOfPATRefLines, m_lFirstLin, m_lLinesToMeasure) ||
      !bandFits(m_lKSCenterPar, m_lNoOfPATRefPartitions, m_lFirstPar, m_lPartitionsToMeasure)) {
    m_lStatus = mrfw::kSeqError;
    return false;
  }

  m_lMinPATLinNo = -1;
  m_lPATLinesToMeasure = 0;
  for (long l = m_lFirstLin; l < m_lLinesToMeasure; ++l) {
    if (floorMod(l - m_lKSCenterLin, m_lAccelPE) == 0 && m_lMinPATLinNo < 0) m_lMinPATLinNo = l;
    if (isKeptLine(l)) ++m_lPATLinesToMeasure;
  }
  m_lMinPATParNo = -1;
  m_lPATPartitionsToMeasure = 0;
  for (long p = m_lFirstPar; p < m_lPartitionsToMeasure; ++p) {
    if (floorMod(p - m_lKSCenterPar, m_lAccel3D) == 0 && m_lMinPATParNo < 0) m_lMinPATParNo = p;
    if (isKeptPar(p)) ++m_lPATPartitionsToMeasure;
  }
  if (m_lMinPATLinNo < 0) m_lMinPATLinNo = m_lFirstLin;
  if (m_lMinPATParNo < 0) m_lMinPATParNo = m_lFirstPar;

  const long lSegments = asLong(pMrProt->fastImaging().segments());
  const long lS = lSegments < 1 ? 1 : lSegments;
  m_lLinesPerSegment = (m_lPATLinesToMeasure + lS - 1) / lS;
  m_lNoOfSegments = m_lLinesPerSegment > 0
                        ? (m_lPATLinesToMeasure + m_lLinesPerSegment - 1) / m_lLinesPerSegment
                        : 1;
  if (m_lNoOfSegments < 1) m_lNoOfSegments = 1;

  if (m_lPATLinesToMeasure * m_lPATPartitionsToMeasure > maxTableEntries()) {
    m_lStatus = mrfw::kSeqError;
    return false;
  }
  m_bPrepared = true;
  m_lStatus = mrfw::kInternalSuccess;
  return true;
}

bool ReorderInfo::isRefLine(long lLin) const {
  const long lLow = m_lKSCenterLin - m_lNoOfPATRefLines / 2;
  return m_bRefBandPE && lLin >= lLow && lLin < lLow + m_lNoOfPATRefLines;
}

bool ReorderInfo::isRefPar(long lPar) const {
  if (!m_bRefBand3D) return true; // no partition band: the line band spans every partition
  const long lLow = m_lKSCenterPar - m_lNoOfPATRefPartitions / 2;
  return lPar >= lLow && lPar < lLow + m_lNoOfPATRefPartitions;
}

bool ReorderInfo::isKeptLine(long lLin) const {
  if (lLin < m_lFirstLin || lLin >= m_lLinesToMeasure) return false;
  return floorMod(lLin - m_lKSCenterLin, m_lAccelPE) == 0 || isRefLine(lLin);
}

bool ReorderInfo::isKeptPar(long lPar) const {
  if (lPar < m_lFirstPar || lPar >= m_lPartitionsToMeasure) return false;
  if (floorMod(lPar - m_lKSCenterPar, m_lAccel3D) == 0) return true;
  return m_bRefBand3D && isRefPar(lPar);
}

std::vector<long> ReorderInfo::orderedLines(bool bCentric) const {
  std::vector<long> v;
  for (long l : orderedIndices(m_lLinesToMeasure, m_lKSCenterLin, bCentric))
    if (isKeptLine(l)) v.push_back(l);
  return v;
}

std::vector<long> ReorderInfo::orderedPartitions(bool bCentric) const {
  std::vector<long> v;
  for (long p : orderedIndices(m_lPartitionsToMeasure, m_lKSCenterPar, bCentric))
    if (isKeptPar(p)) v.push_back(p);
  return v;
}

bool ReorderInfo::calculateTable(MrProt* pMrProt, SeqLim* pSeqLim, bool bElliptical) {
  m_aTable.clear();
  if (!prepareCalculation(pMrProt, pSeqLim)) return false;

  const bool bCentric = getSetting(2) == 2 || m_bCentricProt;
  std::vector<long> aLin = orderedLines(bCentric);
  // Segmented order (setting 2 = 5, ascending, one partition): consecutive table entries form a
  // shot of one line from each segment, so every shot sweeps k-space and the centre line falls on
  // the middle kernel of its shot. Needs the lines to fill the segments evenly.
  const long lSegments = m_lNoOfSegments, lShots = m_lLinesPerSegment;
  if (getSetting(2) == 5 && !bCentric && m_lPartitionsToMeasure == 1 && lSegments > 1 &&
      lSegments * lShots == static_cast<long>(aLin.size())) {
    std::vector<long> aShots;
    aShots.reserve(aLin.size());
    for (long c = 0; c < lShots; ++c)
      for (long i = 0; i < lSegments; ++i) aShots.push_back(aLin[static_cast<size_t>(i * lShots + c)]);
    aLin = std::move(aShots);
  }
  const std::vector<long> aPar = orderedPartitions(bCentric);
  const bool bPartitionMajor = getLoopOrder() == 1;
  const double dHalfLin = m_lLinesToMeasure / 2.0;
  const double dHalfPar = m_lPartitionsToMeasure / 2.0;

  auto inside = [&](long l, long p) {
    if (!bElliptical || m_lPartitionsToMeasure < 2) return true;
    if (isRefLine(l) && (m_bRefBand3D ? isRefPar(p) : false)) return true; // reference box
    const double x = (l - m_lKSCenterLin) / dHalfLin;
    const double y = (p - m_lKSCenterPar) / dHalfPar;
    return x * x + y * y <= 1.0 + 1e-12;
  };
  auto add = [&](long l, long p) {
    if (!inside(l, p)) return;
    Entry e;
    e.word0 = static_cast<uint32_t>(l & 0xFFFF) | (static_cast<uint32_t>(p & 0x1FF) << 16);
    const bool bOnLattice = floorMod(l - m_lKSCenterLin, m_lAccelPE) == 0 &&
                            floorMod(p - m_lKSCenterPar, m_lAccel3D) == 0;
    if (isRefLine(l) && isRefPar(p)) {
      e.word1 |= kFlagPATRef;
      if (bOnLattice) e.word1 |= kFlagPATRefAndIma;
    }
    m_aTable.push_back(e);
  };
  if (bPartitionMajor) {
    for (long p : aPar)
      for (long l : aLin) add(l, p);
  } else {
    for (long l : aLin)
      for (long p : aPar) add(l, p);
  }
  if (static_cast<long>(m_aTable.size()) > maxTableEntries() || m_aTable.empty()) {
    m_aTable.clear();
    m_lStatus = mrfw::kSeqError;
    return false;
  }

  markTableFlags();
  m_lStatus = mrfw::kInternalSuccess;
  return true;
}

void ReorderInfo::markTableFlags() {
  if (m_aTable.empty()) return;
  for (Entry& e : m_aTable) {
    e.word0 &= ~kFlagPhaseFT;
    e.word1 &= ~(kFlagPartitionFT | kFlagFirstInSlice | kFlagLastInSlice);
  }
  // Phase FT on the last entry of each partition, partition FT on the last entry of each line.
  std::vector<bool> bParSeen(static_cast<size_t>(m_lPartitionsToMeasure), false);
  std::vector<bool> bLinSeen(static_cast<size_t>(m_lLinesToMeasure), false);
  for (size_t k = m_aTable.size(); k-- > 0;) {
    Entry& e = m_aTable[k];
    const long l = e.word0 & 0xFFFF;
    const long p = (e.word0 >> 16) & 0x1FF;
    if (!bParSeen[static_cast<size_t>(p)]) {
      bParSeen[static_cast<size_t>(p)] = true;
      e.word0 |= kFlagPhaseFT;
    }
    if (!bLinSeen[static_cast<size_t>(l)]) {
      bLinSeen[static_cast<size_t>(l)] = true;
      e.word1 |= kFlagPartitionFT;
    }
  }
  m_aTable.front().word1 |= kFlagFirstInSlice;
  m_aTable.back().word1 |= kFlagLastInSlice;
}

namespace {
// The entry of reorder index i of the current train (offset + i); null outside the table.
const ReorderInfo::Entry* entryAt(const std::vector<ReorderInfo::Entry>& t, long lOffset, long i) {
  if (i < 0 || i >= static_cast<long>(t.size()) - lOffset) return nullptr;
  return &t[static_cast<size_t>(lOffset + i)];
}
} // namespace

long ReorderInfo::checkIndex(long i) const {
  // In check mode with a skip count, check index i stands for every skip-th entry.
  if (!m_bCheckMode || m_lSkipLines <= 1 || i < 0) return i;
  return i > LONG_MAX / m_lSkipLines ? -1 : i * m_lSkipLines;
}

long ReorderInfo::getNoOfSegmentsBeforeKSpaceCenter() const {
  return m_lLinesPerSegment > 0 ? getRawLinesToKSpaceCenter() / m_lLinesPerSegment : 0;
}

void ReorderInfo::setReorderIndexOffset(long l) {
  const long lLast = getTotalNoOfReorderIndices() - 1;
  m_lReorderIndexOffset = l < 0 || lLast < 0 ? 0 : (l > lLast ? lLast : l);
}

long ReorderInfo::getLinNo(long i) const {
  const Entry* e = entryAt(m_aTable, m_lReorderIndexOffset, checkIndex(i));
  return e ? static_cast<long>(e->word0 & 0xFFFF) : 0;
}
long ReorderInfo::getParNo(long i) const {
  const Entry* e = entryAt(m_aTable, m_lReorderIndexOffset, checkIndex(i));
  return e ? static_cast<long>((e->word0 >> 16) & 0x1FF) : 0;
}
long ReorderInfo::getEcoNo(long i) const {
  const Entry* e = entryAt(m_aTable, m_lReorderIndexOffset, checkIndex(i));
  return e ? static_cast<long>(e->word1 >> 16) : 0;
}

#define MRFW_REORDER_FLAG(name, word, bit)                                                         \
  bool ReorderInfo::name(long i) const {                                                           \
    const Entry* e = entryAt(m_aTable, m_lReorderIndexOffset, checkIndex(i));                                \
    return e != nullptr && (e->word & (bit)) != 0;                                                 \
  }
MRFW_REORDER_FLAG(isFirstScanInSlice, word1, kFlagFirstInSlice)
MRFW_REORDER_FLAG(isLastScanInSlice, word1, kFlagLastInSlice)
MRFW_REORDER_FLAG(isPATRefScan, word1, kFlagPATRef)
MRFW_REORDER_FLAG(isPATRefAndImaScan, word1, kFlagPATRefAndIma)
MRFW_REORDER_FLAG(isPostShared, word1, kFlagPostShared)
MRFW_REORDER_FLAG(isLastShared, word1, kFlagLastShared)
MRFW_REORDER_FLAG(isFreeBit1, word1, kFlagFree1)
MRFW_REORDER_FLAG(isFreeBit2, word1, kFlagFree2)
MRFW_REORDER_FLAG(isReadoutDisabled, word1, kFlagReadoutDisabled)
#undef MRFW_REORDER_FLAG

bool ReorderInfo::isPhaseFT(long i) const {
  const Entry* e = entryAt(m_aTable, m_lReorderIndexOffset, checkIndex(i));
  return m_bIsLastAverage && e != nullptr && (e->word0 & kFlagPhaseFT) != 0;
}

bool ReorderInfo::isPartitionFT(long i) const {
  const Entry* e = entryAt(m_aTable, m_lReorderIndexOffset, checkIndex(i));
  return m_bIsLastAverage && e != nullptr && (e->word1 & kFlagPartitionFT) != 0;
}

bool ReorderInfo::isPATScan(long i) const {
  const Entry* e = entryAt(m_aTable, m_lReorderIndexOffset, checkIndex(i));
  if (e == nullptr || (m_lAccelPE == 1 && m_lAccel3D == 1)) return false;
  return acquireForPAT(getLinNo(i), getParNo(i), m_lKSCenterLin, m_lKSCenterPar);
}

bool ReorderInfo::acquireForPAT(long lLin, long lPar, long lCenterLin, long lCenterPar) const {
  return floorMod(lLin - lCenterLin, m_lAccelPE) == 0 && floorMod(lPar - lCenterPar, m_lAccel3D) == 0;
}

bool ReorderInfo::isPATRefScan(long lLin, long lPar, long lCenterLin, long lCenterPar) const {
  if (!m_bRefBandPE && !m_bRefBand3D) return false;
  const long lLowLin = lCenterLin - m_lNoOfPATRefLines / 2;
  const bool bLin = !m_bRefBandPE || (lLin >= lLowLin && lLin < lLowLin + m_lNoOfPATRefLines);
  const long lLowPar = lCenterPar - m_lNoOfPATRefPartitions / 2;
  const bool bPar = !m_bRefBand3D || (lPar >= lLowPar && lPar < lLowPar + m_lNoOfPATRefPartitions);
  return bLin && bPar;
}

long ReorderInfo::getRawLinesToKSpaceCenter() const {
  for (long i = 0; i < getNoOfReorderIndices(); ++i)
    if (static_cast<long>(m_aTable[static_cast<size_t>(i)].word0 & 0xFFFF) == m_lKSCenterLin) return i;
  return 0;
}

void ReorderInfo::setSetting(int i, long lValue) {
  if (i >= 1 && i <= 6) m_alSetting[i] = lValue;
}

long ReorderInfo::getSetting(int i) const { return (i >= 1 && i <= 6) ? m_alSetting[i] : 0; }

void ReorderInfo::printData(const char* pszName) const {
  std::printf("%s: reordering with %ld entries (centre line %ld, centre partition %ld)\n",
              pszName != nullptr ? pszName : "", getNoOfReorderIndices(), m_lKSCenterLin,
              m_lKSCenterPar);
  for (long i = 0; i < getNoOfReorderIndices(); ++i) {
    const Entry& e = m_aTable[static_cast<size_t>(i)];
    std::printf("%6ld lin %5ld par %4ld eco %3ld flags %08lx %08lx\n", i, static_cast<long>(e.word0 & 0xFFFF),
                static_cast<long>((e.word0 >> 16) & 0x1FF), static_cast<long>(e.word1 >> 16),
                static_cast<unsigned long>(e.word0 & 0xFE000000u),
                static_cast<unsigned long>(e.word1 & 0xFFFFu));
  }
}
