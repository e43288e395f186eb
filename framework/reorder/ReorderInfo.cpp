/*
 * Turns a protocol's k-space extent into an ordered table of line and partition entries and
 * answers queries about an entry by its reorder index. prepareCalculation derives the extent,
 * acceleration lattice, reference band and segment counts and stores them in members;
 * calculateTable calls it first, then filters, orders and packs the entries, and markTableFlags
 * sets the flags that depend on position. The per-index queries pass through checkIndex and
 * entryAt, so the skip count and the index offset apply there. The helpers for kept and reference
 * lines read the prepared members and give meaningful answers only after a successful preparation.
 */
#include "reorder/ReorderInfo.h"

#include <climits>

#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The limits belong to the masks 0xFFFF and 0x1FF used for packing: the highest numbers, 65535 and
// 511, just fill their fields. A larger limit without wider fields would make numbers wrap.
constexpr long kMaxLines = 65536;    // 16 bits of line number
constexpr long kMaxPartitions = 512; // 9 bits of partition number

// The flag sits above the line and partition fields, so setting or clearing it leaves both numbers
// intact. The word 1 flags stay below bit 16, where the echo number starts.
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
  // Rounds up, so a partly covered line is kept: n = 10 at 5/8 gives 6.25, hence 7 kept and first
  // index 3. The 1e-9 stops a product that lands a hair above a whole number from adding a line.
  const long lKept = static_cast<long>(std::ceil(static_cast<double>(n) * dFraction - 1e-9));
  return n - lKept;
}

// Indices below the centre give negative differences, and % keeps their sign: -5 % 3 is -2, which
// becomes 1 here.
long floorMod(long a, long m) {
  const long r = a % m;
  return r < 0 ? r + m : r;
}

// Rounds towards minus infinity where plain division rounds towards zero: -5 over 3 gives -2, not
// -1. Expects m above 0.
long floorDiv(long a, long m) { return a >= 0 ? a / m : -((-a + m - 1) / m); }

// Indices of [lo, hi) on the lattice of step m through c.
long latticeCount(long lo, long hi, long c, long m) {
  // Subtracts the lattice steps up to lo - 1 from those up to hi - 1. For 0..7 with c = 4 and m =
  // 3 that is 1 - (-2) = 3, the indices 1, 4 and 7.
  return hi > lo ? floorDiv(hi - 1 - c, m) - floorDiv(lo - 1 - c, m) : 0;
}

// The first index of [lo, hi) on the lattice of step m through c; lo when none is.
long firstOnLattice(long lo, long hi, long c, long m) {
  const long l = lo + floorMod(c - lo, m);
  return l < hi ? l : lo;
}

// Indices of [lo, hi) kept: on the lattice of step m through c, or in the band of lBandCount
// indices from lBandLow.
long keptCount(long lo, long hi, long c, long m, long lBandLow, long lBandCount) {
  // Clips the band to the range and takes off its lattice members, which would otherwise count
  // twice. With 0..7, c = 4, m = 2 and a band of 2..5: 4 on the lattice plus 4 - 2 from the band
  // gives 6.
  const long lLow = std::max(lo, lBandLow), lHigh = std::min(hi, lBandLow + lBandCount);
  const long lBand = lHigh > lLow ? lHigh - lLow - latticeCount(lLow, lHigh, c, m) : 0;
  return latticeCount(lo, hi, c, m) + lBand;
}

// Lines or partitions in ascending or centric order (c, c+1, c-1, c+2, ...) over 0..n-1.
std::vector<long> orderedIndices(long n, long lCenter, bool bCentric) {
  std::vector<long> v;
  v.reserve(static_cast<size_t>(n));
  if (!bCentric) {
    for (long i = 0; i < n; ++i) v.push_back(i);
    return v;
  }
  // When one side runs out the other continues alone: n = 6 with centre 3 gives 3, 4, 2, 5, 1, 0.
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
  // An offset set for an earlier table must not carry over to the next one.
  m_lReorderIndexOffset = 0;
  if (pMrProt == nullptr) {
    m_lStatus = mrfw::kSeqError;
    return false;
  }
  const auto& ks = pMrProt->kSpace();
  const auto& pat = pMrProt->PAT();
  // Anything but the 3D case runs with one partition, first partition 0 and no partition
  // acceleration, so the later steps need no separate 2D path.
  const bool b3D = asLong(ks.dimension()) == 4;
  const bool bPAT = asLong(pat.PATMode()) != 1;

  m_lLinesToMeasure = asLong(ks.phaseEncodingLines());
  m_lPartitionsToMeasure = b3D ? asLong(ks.partitions()) : 1;
  m_lHighestLinNo = m_lLinesToMeasure - 1;
  m_lHighestParNo = m_lPartitionsToMeasure - 1;
  // Checked before the extent is used further: later code sizes vectors by these counts and packs
  // the numbers into the entry fields. After a false return the members may already hold the
  // rejected values.
  if (m_lLinesToMeasure < 1 || m_lLinesToMeasure > kMaxLines || m_lPartitionsToMeasure < 1 ||
      m_lPartitionsToMeasure > kMaxPartitions) {
    // The data header numbers a line in 16 bits and a partition in 9.
    SEQ_TRACE_ERROR("ReorderInfo::prepareCalculation: %ld lines and %ld partitions are outside 1..%ld lines and "
                    "1..%ld partitions",
                    m_lLinesToMeasure, m_lPartitionsToMeasure, kMaxLines, kMaxPartitions);
    m_lStatus = mrfw::kSeqError;
    return false;
  }
  // Integer division puts the centre of 256 lines at 128, of 5 lines at 2 and of a single
  // partition at 0.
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
  // The factors are the divisors of the lattice arithmetic, so a zero has to be stopped before the
  // counts below.
  if (m_lAccelPE < 1 || m_lAccel3D < 1) {
    m_lStatus = mrfw::kSeqError;
    return false;
  }
  // Integrated reference scan: a band of reference lines around the centre of the imaging scan.
  const bool bIntegrated = bPAT && asLong(pat.RefScanMode()) == 2;
  m_bPATActive = bPAT;
  m_bPATRefLinesIntegrated = bIntegrated;
  // A direction gets a band only if it is undersampled; with factor 1 the lattice already holds
  // every line.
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

  m_lMinPATLinNo = firstOnLattice(m_lFirstLin, m_lLinesToMeasure, m_lKSCenterLin, m_lAccelPE);
  m_lMinPATParNo = firstOnLattice(m_lFirstPar, m_lPartitionsToMeasure, m_lKSCenterPar, m_lAccel3D);
  // Counts without building the list, so the result has to agree with isKeptLine. For 256 full
  // lines, factor 2 and 24 integrated reference lines: 128 on the lattice plus 12 between them
  // gives 140.
  m_lPATLinesToMeasure = keptCount(m_lFirstLin, m_lLinesToMeasure, m_lKSCenterLin, m_lAccelPE,
                                   m_bRefBandPE ? m_lKSCenterLin - m_lNoOfPATRefLines / 2 : 0,
                                   m_bRefBandPE ? m_lNoOfPATRefLines : 0);
  m_lPATPartitionsToMeasure =
      keptCount(m_lFirstPar, m_lPartitionsToMeasure, m_lKSCenterPar, m_lAccel3D,
                m_bRefBand3D ? m_lKSCenterPar - m_lNoOfPATRefPartitions / 2 : 0,
                m_bRefBand3D ? m_lNoOfPATRefPartitions : 0);

  const long lSegments = asLong(pMrProt->fastImaging().segments());
  const long lS = lSegments < 1 ? 1 : lSegments;
  // Rounds the lines per segment up and then derives the segment count again, which can come out
  // below the protocol's: 10 lines over 6 segments gives 2 per segment and 5 segments.
  m_lLinesPerSegment = (m_lPATLinesToMeasure + lS - 1) / lS;
  m_lNoOfSegments = m_lLinesPerSegment > 0
                        ? (m_lPATLinesToMeasure + m_lLinesPerSegment - 1) / m_lLinesPerSegment
                        : 1;
  if (m_lNoOfSegments < 1) m_lNoOfSegments = 1;

  // Tests the full product of lines and partitions, before any elliptical cropping. A protocol
  // over the bound is thus rejected even if the ellipse would have shortened its table enough.
  if (m_lPATLinesToMeasure * m_lPATPartitionsToMeasure > maxTableEntries()) {
    m_lStatus = mrfw::kSeqError;
    return false;
  }
  m_bPrepared = true;
  m_lStatus = mrfw::kInternalSuccess;
  return true;
}

bool ReorderInfo::isRefLine(long lLin) const {
  // For an even count the band holds one more line below the centre than above it: 24 lines around
  // 128 run from 116 to 139.
  const long lLow = m_lKSCenterLin - m_lNoOfPATRefLines / 2;
  return m_bRefBandPE && lLin >= lLow && lLin < lLow + m_lNoOfPATRefLines;
}

bool ReorderInfo::isRefPar(long lPar) const {
  if (!m_bRefBand3D) return true; // no partition band: the line band spans every partition
  const long lLow = m_lKSCenterPar - m_lNoOfPATRefPartitions / 2;
  return lPar >= lLow && lPar < lLow + m_lNoOfPATRefPartitions;
}

bool ReorderInfo::isKeptLine(long lLin) const {
  // Partial Fourier wins over lattice and band: a line below the first measured one is dropped
  // even if it lies on the lattice.
  if (lLin < m_lFirstLin || lLin >= m_lLinesToMeasure) return false;
  return floorMod(lLin - m_lKSCenterLin, m_lAccelPE) == 0 || isRefLine(lLin);
}

bool ReorderInfo::isKeptPar(long lPar) const {
  if (lPar < m_lFirstPar || lPar >= m_lPartitionsToMeasure) return false;
  if (floorMod(lPar - m_lKSCenterPar, m_lAccel3D) == 0) return true;
  // The test of m_bRefBand3D is needed because isRefPar answers true for every partition when
  // there is no band; without it partition acceleration would have no effect.
  return m_bRefBand3D && isRefPar(lPar);
}

std::vector<long> ReorderInfo::orderedLines(bool bCentric) const {
  std::vector<long> v;
  // Ordering the full extent first and filtering afterwards keeps the centric sequence: 8 lines
  // with factor 2 give 4, 6, 2, 0.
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

ReorderInfo::TableInputs ReorderInfo::tableInputs(bool bElliptical) const {
  // The values are matched to TableInputs by position, so both lists must keep the same order. A
  // new member that influences the table has to be added to both, or calculateTable would reuse a
  // table built for other inputs.
  return {m_bCentricProt,      bElliptical,        m_bRefBandPE,         m_bRefBand3D,
          m_bPATActive,        m_bPATRefLinesIntegrated,
          m_lLinesToMeasure,   m_lPartitionsToMeasure, m_lKSCenterLin,   m_lKSCenterPar,
          m_lFirstLin,         m_lFirstPar,        m_lAccelPE,           m_lAccel3D,
          m_lNoOfPATRefLines,  m_lNoOfPATRefPartitions, m_lMinPATLinNo,  m_lMinPATParNo,
          m_lPATLinesToMeasure, m_lPATPartitionsToMeasure, m_lLinesPerSegment, m_lNoOfSegments,
          m_lHighestLinNo,     m_lHighestParNo,    getSetting(1),        getSetting(2),
          maxTableEntries()};
}

bool ReorderInfo::calculateTable(MrProt* pMrProt, SeqLim* pSeqLim, bool bElliptical) {
  if (!prepareCalculation(pMrProt, pSeqLim)) {
    // Emptying the table makes the queries read 0 or false instead of entries from the previous
    // protocol.
    m_aTable.clear();
    return false;
  }
  // Has to follow prepareCalculation, since it records the members that call has just derived.
  const TableInputs inputs = tableInputs(bElliptical);
  // The kept copy is separate from m_aTable, which sequences and derived classes may edit. A hit
  // therefore restores the table as it was built here, flags included, and discards such edits.
  if (m_bTableKept && inputs == m_KeptTableInputs) {
    // Over the entries the table holds (in one block copy, where an assignment to a cleared table
    // would construct entry by entry).
    m_aTable.resize(m_aKeptTable.size());
    std::copy(m_aKeptTable.begin(), m_aKeptTable.end(), m_aTable.begin());
    return true;
  }
  m_aTable.clear();

  const bool bCentric = getSetting(2) == 2 || m_bCentricProt;
  std::vector<long> aLin = orderedLines(bCentric);
  // Segmented order (setting 2 = 5, ascending, one partition): consecutive table entries form a
  // shot of one line from each segment, so every shot sweeps k-space and the centre line falls on
  // the middle kernel of its shot. Needs the lines to fill the segments evenly.
  const long lSegments = m_lNoOfSegments, lShots = m_lLinesPerSegment;
  // Six lines in two segments of three become 0, 3, 1, 4, 2, 5. The check that segments times
  // shots equals the line count keeps the index i * lShots + c inside the list.
  if (getSetting(2) == 5 && !bCentric && m_lPartitionsToMeasure == 1 && lSegments > 1 &&
      lSegments * lShots == static_cast<long>(aLin.size())) {
    std::vector<long> aShots;
    aShots.reserve(aLin.size());
    for (long c = 0; c < lShots; ++c)
      for (long i = 0; i < lSegments; ++i) aShots.push_back(aLin[static_cast<size_t>(i * lShots + c)]);
    aLin = std::move(aShots);
  }
  const std::vector<long> aPar = orderedPartitions(bCentric);

  // What an entry takes from its line and from its partition: its bits of word 0, whether it lies
  // on the acceleration lattice and in the reference band (for a partition: in the band's
  // partitions, and in the reference box's), and its share of the elliptical radius.
  struct Axis {
    uint32_t uBits;
    bool bLattice, bRef, bBox;
    double dSquare;
  };
  const double dHalfLin = m_lLinesToMeasure / 2.0;
  const double dHalfPar = m_lPartitionsToMeasure / 2.0;
  std::vector<Axis> aLinAxis, aParAxis;
  aLinAxis.reserve(aLin.size());
  aParAxis.reserve(aPar.size());
  for (long l : aLin) {
    const double x = (l - m_lKSCenterLin) / dHalfLin;
    const bool bRef = isRefLine(l);
    aLinAxis.push_back({static_cast<uint32_t>(l & 0xFFFF), floorMod(l - m_lKSCenterLin, m_lAccelPE) == 0, bRef,
                        bRef, x * x});
  }
  for (long p : aPar) {
    const double y = (p - m_lKSCenterPar) / dHalfPar;
    const bool bRef = isRefPar(p);
    aParAxis.push_back({static_cast<uint32_t>(p & 0x1FF) << 16, floorMod(p - m_lKSCenterPar, m_lAccel3D) == 0, bRef,
                        m_bRefBand3D && bRef, y * y});
  }
  const bool bEllipse = bElliptical && m_lPartitionsToMeasure >= 2;
  // Entries inside the ellipse of the k-space extent; the reference box stays whole.
  auto add = [&](const Axis& L, const Axis& P) {
    if (bEllipse && !(L.bBox && P.bBox) && !(L.dSquare + P.dSquare <= 1.0 + 1e-12)) return;
    Entry e;
    e.word0 = L.uBits | P.uBits;
    // An entry in the band and on the lattice carries both flags, as it serves as reference and as
    // image data; one between the lattice lines carries only the reference flag.
    if (L.bRef && P.bRef) {
      e.word1 |= kFlagPATRef;
      if (L.bLattice && P.bLattice) e.word1 |= kFlagPATRefAndIma;
    }
    m_aTable.push_back(e);
  };
  m_aTable.reserve(aLinAxis.size() * aParAxis.size());
  // Any setting other than 1, including the initial 0, gives line-major order.
  if (getLoopOrder() == 1) { // partition major
    for (const Axis& P : aParAxis)
      for (const Axis& L : aLinAxis) add(L, P);
  } else {
    for (const Axis& L : aLinAxis)
      for (const Axis& P : aParAxis) add(L, P);
  }
  // An empty result counts as a failure too, so a true return means at least one entry.
  if (static_cast<long>(m_aTable.size()) > maxTableEntries() || m_aTable.empty()) {
    m_aTable.clear();
    m_lStatus = mrfw::kSeqError;
    return false;
  }

  // The flags must be set before the copy is kept, because a later hit returns that copy without
  // marking it again.
  markTableFlags();
  m_aKeptTable = m_aTable;
  m_KeptTableInputs = inputs;
  m_bTableKept = true;
  m_lStatus = mrfw::kInternalSuccess;
  return true;
}

void ReorderInfo::markTableFlags() {
  // front() and back() below need at least one entry.
  if (m_aTable.empty()) return;
  // Phase FT on the last entry of each partition, partition FT on the last entry of each line.
  std::vector<unsigned char> bParSeen(static_cast<size_t>(m_lPartitionsToMeasure), 0);
  std::vector<unsigned char> bLinSeen(static_cast<size_t>(m_lLinesToMeasure), 0);
  // Walking backwards makes the first sighting of a line or partition its last entry in the table,
  // so one pass is enough.
  for (size_t k = m_aTable.size(); k-- > 0;) {
    Entry& e = m_aTable[k];
    // Old position flags are cleared first, so the method can run again after entries were moved
    // or removed. The reference flags and the echo number stay.
    e.word0 &= ~kFlagPhaseFT;
    e.word1 &= ~(kFlagPartitionFT | kFlagFirstInSlice | kFlagLastInSlice);
    // Both numbers index the arrays above unchecked, so an edited table must keep its lines and
    // partitions within the prepared extent.
    const size_t l = e.word0 & 0xFFFF;
    const size_t p = (e.word0 >> 16) & 0x1FF;
    if (bParSeen[p] == 0) {
      bParSeen[p] = 1;
      e.word0 |= kFlagPhaseFT;
    }
    if (bLinSeen[l] == 0) {
      bLinSeen[l] = 1;
      e.word1 |= kFlagPartitionFT;
    }
  }
  m_aTable.front().word1 |= kFlagFirstInSlice;
  m_aTable.back().word1 |= kFlagLastInSlice;
}

namespace {
// The entry of reorder index i of the current train (offset + i); null outside the table.
const ReorderInfo::Entry* entryAt(const std::vector<ReorderInfo::Entry>& t, long lOffset, long i) {
  // Comparing i with the entries left after the offset avoids forming lOffset + i, which could
  // overflow for a huge i.
  if (i < 0 || i >= static_cast<long>(t.size()) - lOffset) return nullptr;
  return &t[static_cast<size_t>(lOffset + i)];
}
} // namespace

long ReorderInfo::checkIndex(long i) const {
  // In check mode with a skip count, check index i stands for every skip-th entry.
  if (!m_bCheckMode || m_lSkipLines <= 1 || i < 0) return i;
  // With a skip count of 4, index 3 reads entry 12. A product that would overflow becomes -1,
  // which entryAt treats as outside the table.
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
  // calculateTable leaves the upper half of word 1 at zero, so this reads 0 until something else
  // fills in echo numbers.
  return e ? static_cast<long>(e->word1 >> 16) : 0;
}

// Generates the queries that depend on a single bit. isPhaseFT and isPartitionFT are written out
// because they also require the last average.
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
  // With several averages each table entry is played repeatedly; the last-average condition holds
  // the flag back until the final pass.
  return m_bIsLastAverage && e != nullptr && (e->word0 & kFlagPhaseFT) != 0;
}

bool ReorderInfo::isPartitionFT(long i) const {
  const Entry* e = entryAt(m_aTable, m_lReorderIndexOffset, checkIndex(i));
  return m_bIsLastAverage && e != nullptr && (e->word1 & kFlagPartitionFT) != 0;
}

bool ReorderInfo::isPATScan(long i) const {
  const Entry* e = entryAt(m_aTable, m_lReorderIndexOffset, checkIndex(i));
  // The null check must come first, because getLinNo would answer 0 for a missing entry and that
  // could pass as a lattice line. With both factors at 1 every entry would match, hence the early
  // false.
  if (e == nullptr || (m_lAccelPE == 1 && m_lAccel3D == 1)) return false;
  // Passes the plain i: the getters apply checkIndex themselves, and a converted index would be
  // multiplied by the skip count twice.
  return acquireForPAT(getLinNo(i), getParNo(i), m_lKSCenterLin, m_lKSCenterPar);
}

bool ReorderInfo::acquireForPAT(long lLin, long lPar, long lCenterLin, long lCenterPar) const {
  return floorMod(lLin - lCenterLin, m_lAccelPE) == 0 && floorMod(lPar - lCenterPar, m_lAccel3D) == 0;
}

bool ReorderInfo::isPATRefScan(long lLin, long lPar, long lCenterLin, long lCenterPar) const {
  if (!m_bRefBandPE && !m_bRefBand3D) return false;
  const long lLowLin = lCenterLin - m_lNoOfPATRefLines / 2;
  // A direction without a band sets no limit, so with a line band alone every partition of those
  // lines counts as reference.
  const bool bLin = !m_bRefBandPE || (lLin >= lLowLin && lLin < lLowLin + m_lNoOfPATRefLines);
  const long lLowPar = lCenterPar - m_lNoOfPATRefPartitions / 2;
  const bool bPar = !m_bRefBand3D || (lPar >= lLowPar && lPar < lLowPar + m_lNoOfPATRefPartitions);
  return bLin && bPar;
}

long ReorderInfo::getRawLinesToKSpaceCenter() const {
  // Reads the table from its start, without offset or skip count, and stops at the first entry on
  // the centre line. A result of 0 means either that the centre comes first or that it does not
  // occur.
  for (long i = 0; i < getNoOfReorderIndices(); ++i)
    if (static_cast<long>(m_aTable[static_cast<size_t>(i)].word0 & 0xFFFF) == m_lKSCenterLin) return i;
  return 0;
}

void ReorderInfo::setSetting(int i, long lValue) {
  // Slot 0 of the array is unused, so the numbers 1 to 6 serve directly as indices.
  if (i >= 1 && i <= 6) m_alSetting[i] = lValue;
}

long ReorderInfo::getSetting(int i) const { return (i >= 1 && i <= 6) ? m_alSetting[i] : 0; }

void ReorderInfo::printData(const char* pszName) const {
  std::printf("%s: reordering with %ld entries (centre line %ld, centre partition %ld)\n",
              pszName != nullptr ? pszName : "", getNoOfReorderIndices(), m_lKSCenterLin,
              m_lKSCenterPar);
  for (long i = 0; i < getNoOfReorderIndices(); ++i) {
    const Entry& e = m_aTable[static_cast<size_t>(i)];
    // The first mask hides the line and partition bits and the second the echo number, since these
    // are already printed as their own columns.
    std::printf("%6ld lin %5ld par %4ld eco %3ld flags %08lx %08lx\n", i, static_cast<long>(e.word0 & 0xFFFF),
                static_cast<long>((e.word0 >> 16) & 0x1FF), static_cast<long>(e.word1 >> 16),
                static_cast<unsigned long>(e.word0 & 0xFE000000u),
                static_cast<unsigned long>(e.word1 & 0xFFFFu));
  }
}
