/*
 * Maps each echo of a rotating strip to its k-space line by formula: outside check mode getLinNo
 * computes the line on demand instead of looking it up. prepareCalculation checks the protocol and
 * resets the shared geometry, that is first line, centre echo, train length, symmetric lines and
 * current strip. reorderMARLO calls it and then moves the start of the strip to meet the requested
 * echo time, and the per-echo queries read the result. getValidTEs calls it too, which undoes an
 * earlier shortening. setReorderIndexOffset divides by the train length, so it belongs after
 * reorderMARLO.
 */
#include "RuDaviduz/MrImaging/seq/a_marlo/ReorderInfoMARLOSORVEL.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/SeqTrace.h"

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
#include "RuDaviduz/MrImaging/seq/common/RegistryDWord.h"

#include <iostream>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr const char* kModule = "ReorderInfoMARLOSORVEL";

// The line comes in as an argument because __LINE__ has to expand at the failing call; expanded in
// here it would give the same number for every error.
void traceErrorAt(int iLine) {
  SEQ_TRACE_AT(1, __FILE__, iLine, kModule, "Error at %s(%d).", __FILE__, iLine);
}

// A null limits object counts as the normal context, so errors are still traced when no SeqLim is
// passed.
bool contextNormal(const SeqLim* pSeqLim) { return pSeqLim == nullptr || pSeqLim->isContextNormal(); }

// Remainder in 0..m-1 (a divisor below 1 counts as 1).
long floorMod(long a, long m) {
  if (m < 1) return 0;
  // The % operator takes the sign of the dividend: -2 % 8 is -2, which the next line raises to 6.
  const long r = a % m;
  return r < 0 ? r + m : r;
}

// 2.5 becomes floor(3.0) = 3 and -2.5 becomes ceil(-3.0) = -3; a plain cast would drop the
// fraction instead.
long roundHalfAwayFromZero(double d) { return static_cast<long>(d < 0.0 ? std::ceil(d - 0.5) : std::floor(d + 0.5)); }

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)

constexpr const char* kSorvelKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SORVEL";
constexpr const char* kMinSymLinesValue = "MIN_SYM_LIN_PER_SORVEL_MORE";
constexpr long kMinSymLinesDefault = 29;

// Registry minimum of symmetric lines; 0 until read.
long s_lMinSymLinesCache = 0;

void printRegistryError(int iLine, long lCode) {
  // Zero-filled so that the buffer prints as an empty string if no message text is written into
  // it.
  char acText[256] = {};
  mrfw_formatSystemMessage(lCode, acText, sizeof acText);
  std::cout << "ERROR at " << __FILE__ << '(' << iLine << "):" << acText << std::endl;
}

// A DWORD as a signed 32-bit value (sums wrap as in the stored DWORD).
long asDword(long long ll) { return static_cast<int32_t>(static_cast<uint32_t>(ll)); }

// Writes lValue into the volatile key. Access denial is REG_ACCESS_DENIED in *plResult.
bool writeDword(HKEY root, const char* pszSubKey, const char* pszName, long lValue, long* plResult) {
  HKEY hKey = nullptr;
  *plResult = regCreateKey(root, pszSubKey, true, REG_ALL_ACCESS, &hKey, nullptr);
  if (*plResult != REG_OK) return false;
  const uint32_t ulData = static_cast<uint32_t>(lValue);
  *plResult = regSetValue(hKey, pszName, REG_DWORD, &ulData, sizeof ulData);
  // The key is closed whether or not the value could be set; *plResult keeps the result of
  // regSetValue for the caller.
  regCloseKey(hKey);
  return *plResult == REG_OK;
}

// One operation on a DWORD value of a volatile key, with the caller's cache:
//   1  read: the cache takes the stored value; a missing value (or key) gives the default, which
//      is then stored;
//   2  store the cache;
//   3  the cache grows by the stored value (the default when missing) and is stored;
//   4  store cache + the stored value, then the cache takes the stored value.
// The key is opened for reading only; it is created, volatile, only to store a value. A user
// without write access still reads: in mode 1 a default that cannot be stored is kept in the
// cache only. False on a null argument, an unknown mode, a value of another type or size, or a
// registry failure (printed with its system text).
bool volatileRegistryDWord(HKEY root, const char* pszSubKey, const char* pszName, long lMode, long* plCache,
                           long lDefault) {
  if (root == nullptr || pszSubKey == nullptr || pszName == nullptr || plCache == nullptr || lMode < 1 || lMode > 4) {
    traceErrorAt(__LINE__);
    return false;
  }
  long lValue = lDefault;
  bool bFound = false;
  if (lMode != 2) {
    const RegistryDWordRead read = fReadRegistryDWord(root, pszSubKey, pszName);
    // Denied read access is treated like a missing value: bFound stays false and the default is
    // used. Other failures end the call before the cache is touched.
    if (read.bFailed && read.lCode != REG_ACCESS_DENIED) {
      printRegistryError(__LINE__, read.lCode);
      return false;
    }
    if (read.bFound) lValue = read.lValue;
    bFound = read.bFound;
  }

  long lWrite = 0;
  switch (lMode) {
  case 1:
    *plCache = lValue;
    // The cache already holds the value here, so a default whose write is refused below still
    // reaches the caller.
    if (bFound) return true;
    lWrite = lValue;
    break;
  case 2: lWrite = *plCache; break;
  // With cache 5 and stored value 7, both end as 12. The cache is changed before the write, so it
  // keeps the sum even if the write fails.
  case 3:
    *plCache = asDword(static_cast<long long>(*plCache) + lValue);
    lWrite = *plCache;
    break;
  // With cache 5 and stored value 7, the registry receives 12 and the cache becomes 7 further
  // down, once the write has succeeded.
  default: lWrite = asDword(static_cast<long long>(*plCache) + lValue); break;
  }

  long lResult = REG_OK;
  if (!writeDword(root, pszSubKey, pszName, lWrite, &lResult)) {
    if (lMode == 1 && lResult == REG_ACCESS_DENIED) return true; // read, nothing stored
    printRegistryError(__LINE__, lResult);
    return false;
  }
  if (lMode == 4) *plCache = lValue;
  return true;
}

// The registry minimum of symmetric lines, read once (29 when missing or unreadable).
long registryMinSymLines() {
  // 0 serves as the "not read yet" mark, so a stored value of 0 is looked up again on each call.
  if (s_lMinSymLinesCache == 0 &&
      !volatileRegistryDWord(HKEY_LOCAL_MACHINE, kSorvelKey, kMinSymLinesValue, 1, &s_lMinSymLinesCache,
                             kMinSymLinesDefault)) {
    traceErrorAt(__LINE__);
    s_lMinSymLinesCache = kMinSymLinesDefault;
  }
  return s_lMinSymLinesCache;
}

#endif

// Symmetric lines of a phase partial-Fourier code (16 = off handled by the caller).
long symmetricLinesOfCode(long L, long lCode) {
  double q = 0.0;
  switch (lCode) {
  case 1: q = 1.0 / 8.0; break;
  case 2: q = 1.0 / 4.0; break;
  case 4: q = 1.0 / 2.0; break;
  case 8: q = 3.0 / 4.0; break;
  default: return L;
  }
  const double y = static_cast<double>(L) * q - 1.0;
  const long n = y >= 0.0 ? static_cast<long>(y + 1.0) : static_cast<long>(y - 1.0);
  return 2 * (n / 2) + 1;
}

} // namespace

ReorderInfoMARLOSORVEL::ReorderInfoMARLOSORVEL(long lMaxNoOfReorderIndices, long lMaxNoOfEchoes,
                                               long lMaxNoOfContrasts)
    : ReorderInfoMARLO(lMaxNoOfReorderIndices, lMaxNoOfEchoes, lMaxNoOfContrasts) {}

ReorderInfoMARLOSORVEL::~ReorderInfoMARLOSORVEL() = default;

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
void ReorderInfoMARLOSORVEL::forgetRegistryMinimum() { s_lMinSymLinesCache = 0; }
#endif

// Common exit for errors: it clears the prepared flag, sets the error status and returns false, so
// a caller can return its result directly. Unless bAlwaysTrace is set, the trace appears in the
// normal context only.
bool ReorderInfoMARLOSORVEL::fail(SeqLim* pSeqLim, bool bAlwaysTrace, int iLine) {
  if (bAlwaysTrace || contextNormal(pSeqLim)) traceErrorAt(iLine);
  m_bPrepared = false;
  setNLSStatus(mrfw::kSeqError);
  return false;
}

long ReorderInfoMARLOSORVEL::echoesBeforeReferenceBlock() const {
  // The acceleration is kept at 1 or more here because it is used as a divisor.
  const long R = std::max(1L, m_lAccelPE);
  return std::max(0L, (m_lKSCenterLin - m_lFirstLine) / R - (m_lNoOfPATRefLines / R + 1) / 2);
}

long ReorderInfoMARLOSORVEL::echoesToSpare() const {
  const long R = std::max(1L, m_lAccelPE);
  long h = m_lSymLines / 2;
  // Rounding up to a multiple of R keeps the shortened start on the accelerated grid: h = 64 stays
  // 64 for R = 2 but becomes 66 for R = 3.
  if (h % R != 0) h += R - h % R;
  return (std::max(m_lFirstLine, m_lKSCenterLin - h) - m_lFirstLine) / R;
}

bool ReorderInfoMARLOSORVEL::prepareCalculation(MrProt* pMrProt, SeqLim* pSeqLim) {
  if (pMrProt == nullptr) return fail(pSeqLim, true, __LINE__);
  // Stored before anything else because isStrips() reads it, and through it nearly every query
  // chooses between the strip formulas and the base class.
  m_lTrajectory = static_cast<long>(pMrProt->kSpace().trajectory());
  if (!isStrips()) return ReorderInfoMARLO::prepareCalculation(pMrProt, pSeqLim);

  m_aTable.clear();
  m_lReorderIndexOffset = 0;
  // Strips are limited to one contrast, two dimensions and no T2 decay compensation; the geometry
  // below sets a single partition and one segment.
  if (pMrProt->contrasts() > 1 || pMrProt->kSpace().dimension() != SEQ::DIM_2 || pMrProt->compensateT2Decay())
    return fail(pSeqLim, false, __LINE__);

  const long L = static_cast<long>(pMrProt->kSpace().phaseEncodingLines());
  if (L < 1) return fail(pSeqLim, false, __LINE__);
  m_lLinesToMeasure = L;
  m_lPartitionsToMeasure = 1;
  m_lHighestLinNo = L - 1;
  m_lHighestParNo = 0;
  const long c = L / 2;
  m_lKSCenterLin = c;
  m_lKSCenterPar = 0;
  m_lFirstLin = m_lFirstPar = m_lMinPATLinNo = m_lMinPATParNo = 0;
  m_lPATLinesToMeasure = m_lPATPartitionsToMeasure = 0;
  m_lSkippedLeadingEchoes = m_lSkippedLastEchoes = 0;

  // Parallel imaging.
  const CPat& pat = pMrProt->PAT();
  m_bPATActive = pat.PATMode() != SEQ::PAT_MODE_NONE;
  // Without parallel imaging the factors are 1 and the reference counts 0, so the formulas below
  // need no special case for R.
  m_lAccelPE = m_bPATActive ? static_cast<long>(pat.AccelFactPE()) : 1;
  m_lAccel3D = m_bPATActive ? static_cast<long>(pat.AccelFact3D()) : 1;
  m_lNoOfPATRefLines = m_bPATActive ? static_cast<long>(pat.RefLinesPE()) : 0;
  m_lNoOfPATRefPartitions = m_bPATActive ? static_cast<long>(pat.RefLines3D()) : 0;
  m_bPATRefLinesIntegrated = m_bPATActive && pat.RefScanMode() == SEQ::PAT_REF_SCAN_INPLACE;
  m_bRefBandPE = m_bPATRefLinesIntegrated && m_lAccelPE > 1;
  m_bRefBand3D = false;
  const long R = m_lAccelPE;
  const long Nref = m_lNoOfPATRefLines;
  if (Nref < 0 || Nref > L) return fail(pSeqLim, false, __LINE__);
  if (m_lNoOfPATRefPartitions < 0 || m_lNoOfPATRefPartitions > m_lPartitionsToMeasure)
    return fail(pSeqLim, false, __LINE__);

  // Lines per strip.
  long v = L;
  if (m_bPATActive) {
    if (m_lAccel3D != 1) return fail(pSeqLim, true, __LINE__);
    if (m_bPATRefLinesIntegrated) {
      // Both divisions must come out even, otherwise the strip length below would not be a whole
      // number of accelerated and reference lines.
      if (R < 1 || L % R != 0 || Nref % R != 0) return fail(pSeqLim, true, __LINE__);
      // For L = 256, R = 2 and 32 reference lines: 128 - 16 + 32 = 144 echoes. The 16 reference
      // lines already on the accelerated grid are not counted twice.
      v = L / R - Nref / R + Nref;
    } else {
      if (R < 1 || L % R != 0) return fail(pSeqLim, true, __LINE__);
      v = L / R;
    }
  }
  if (v != static_cast<long>(pMrProt->fastImaging().turboFactor())) {
    // Each strip is one train: the operator learns which two values to match.
    if (contextNormal(pSeqLim))
      SEQ_TRACE_AT(1, __FILE__, __LINE__, kModule,
                   "ERROR: rotating strips: the lines per strip (%ld) must equal the turbo factor (%ld)", v,
                   static_cast<long>(pMrProt->fastImaging().turboFactor()));
    return fail(pSeqLim, false, __LINE__);
  }

  // Strip geometry.
  const long N = static_cast<long>(pMrProt->sorvel().strips());
  if (N < 1) return fail(pSeqLim, false, __LINE__);
  m_lNSorvel = N;
  // Each preparation returns to strip 0, so the reorder-index offset has to be set again
  // afterwards.
  m_lCurrentStrip = 0;
  m_lNoOfSegments = 1;
  m_lEchoTrainLength = v;
  m_lLinesPerSegment = v;
  m_lDiscardedEchoes = 0;
  m_dPhasePartialFourierFactor = 1.0;
  const long f = c % R;
  m_lFirstLine = f;
  m_lCentreEcho = c / R;
  if (m_bPATActive && m_bPATRefLinesIntegrated) {
    const long d = echoesBeforeReferenceBlock();
    // Inside the reference block lines advance one by one, so the centre is d echoes plus the
    // remaining lines: with d = 56 it is 56 + (128 - 112) = 72.
    m_lCentreEcho = d + (c - f - R * d);
    // The larger of the last line of the reference block and the last accelerated line. In the
    // example with 144 echoes these are 143 and 2 * (144 - 16 - 1) = 254.
    m_lHighestLinNo = std::max(f + R * d + std::min(Nref + d, v) - d - 1, f + R * (v - (R - 1) * (Nref / R) - 1));
  } else if (m_bPATActive) {
    m_lHighestLinNo = f + R * (v - 1);
  }

  // Symmetric lines.
  const long lCode = static_cast<long>(pMrProt->kSpace().phasePartialFourierFactor());
  long S = 0;
  if (lCode == SEQ::PF_OFF) {
    // Without partial Fourier S is the number of lines from f onwards, cut to a multiple of R: 252
    // for L = 255, R = 3 and f = 1. The full strip has (127 - 1) * 2 + 1 = 253 and so passes the
    // check in reorderMARLO.
    S = R * ((L - f) / R);
  } else {
    S = std::max(symmetricLinesOfCode(L, lCode), 9L);
    // S covers at least the reference block, so the allowed shortening stops before the block
    // begins.
    if (m_bPATActive && m_bPATRefLinesIntegrated) S = std::max(S, ((Nref + R - 1) / R) * R);
  }
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  if (static_cast<long>(pMrProt->sorvel().motionCorrectionMode()) != 2) {
    // The scaled minimum, kept within the line range so that the conversion is defined.
    const double dH = std::floor((pMrProt->kSpace().phaseOversampling() + 1.0) * registryMinSymLines() + 0.5);
    const long H = std::isfinite(dH) ? static_cast<long>(std::clamp(dH, -1.0, 65537.0)) : 65537;
    S = std::max(S, H);
  }
#endif
  m_lSymLines = S;
  m_bPrepared = true;
  setNLSStatus(mrfw::kInternalSuccess);
  return true;
}

long ReorderInfoMARLOSORVEL::getLinNo(long i) const {
  if (!isStrips()) return ReorderInfoMARLO::getLinNo(i);
  // Phase-correction scans and indices beyond the train report the centre line. This comes before
  // the check-mode branch, so the base class is not asked about them.
  if (m_bIsPhaseCorrection || i >= m_lEchoTrainLength) return m_lKSCenterLin;
  if (m_bCheckMode) return ReorderInfoMARLO::getLinNo(i);
  if (i < m_lDiscardedEchoes) return m_lFirstLine;
  // prepareCalculation sets the discarded echoes to 0 for strips, so k then equals i.
  const long k = i - m_lDiscardedEchoes;
  const long f = m_lFirstLine;
  const long R = std::max(1L, m_lAccelPE);
  const long L = m_lLinesToMeasure;
  if (!m_bPATActive) return L > 0 ? (f + k) % L : f + k;
  if (!m_bPATRefLinesIntegrated) return L > 0 ? (f + k * R) % L : f + k * R;
  const long d = echoesBeforeReferenceBlock();
  const long Nref = m_lNoOfPATRefLines;
  if (k < d) return f + k * R;
  if (k < d + Nref) return f + d * R + (k - d);
  // Joins the block without a gap: echo 88 gives 32 + 2 * 56 = 144 and echo 143 gives 254.
  return f + Nref + R * (k - Nref);
}

long ReorderInfoMARLOSORVEL::getParNo(long i) const {
  return isStrips() ? m_lKSCenterPar : ReorderInfoMARLO::getParNo(i);
}
long ReorderInfoMARLOSORVEL::getEcoNo(long i) const { return isStrips() ? 0 : ReorderInfoMARLO::getEcoNo(i); }
bool ReorderInfoMARLOSORVEL::isPhaseFT(long i) const { return !isStrips() && ReorderInfoMARLO::isPhaseFT(i); }
bool ReorderInfoMARLOSORVEL::isPartitionFT(long i) const {
  return !isStrips() && ReorderInfoMARLO::isPartitionFT(i);
}
bool ReorderInfoMARLOSORVEL::isPostShared(long i) const { return !isStrips() && ReorderInfoMARLO::isPostShared(i); }
bool ReorderInfoMARLOSORVEL::isLastShared(long i) const { return !isStrips() && ReorderInfoMARLO::isLastShared(i); }
bool ReorderInfoMARLOSORVEL::isFreeBit1(long i) const { return !isStrips() && ReorderInfoMARLO::isFreeBit1(i); }

bool ReorderInfoMARLOSORVEL::isFirstScanInSlice(long i) const {
  if (!isStrips()) return ReorderInfoMARLO::isFirstScanInSlice(i);
  // Needs the first strip as well, whereas isFirstScanInSorvel answers for whichever strip is
  // current.
  return m_lCurrentStrip == 0 && i == m_lDiscardedEchoes;
}

bool ReorderInfoMARLOSORVEL::isLastScanInSlice(long i) const {
  if (!isStrips()) return ReorderInfoMARLO::isLastScanInSlice(i);
  // The slice ends with the last echo of the last strip in the last average. The train length is
  // the shortened one, so the index moves with reorderMARLO.
  return m_bIsLastAverage && !m_bIsPhaseCorrection && i == m_lEchoTrainLength - 1 &&
         m_lCurrentStrip == m_lNSorvel - 1;
}

bool ReorderInfoMARLOSORVEL::isPATScan(long i) const {
  if (!isStrips()) return ReorderInfoMARLO::isPATScan(i);
  // The remainder is taken from the current first line; shortening moves that line by multiples of
  // R, so the grid test gives the same answer for a given line.
  return !m_bIsPhaseCorrection && i >= m_lDiscardedEchoes && i < m_lEchoTrainLength && m_bPATActive &&
         floorMod(getLinNo(i) - m_lFirstLine, m_lAccelPE) == 0;
}

bool ReorderInfoMARLOSORVEL::isPATRefScan(long i) const {
  if (!isStrips()) return ReorderInfo::isPATRefScan(getLinNo(i), getParNo(i), m_lKSCenterLin, m_lKSCenterPar);
  return m_bPATActive && !m_bIsPhaseCorrection && i >= m_lDiscardedEchoes && i < m_lEchoTrainLength &&
         m_bPATRefLinesIntegrated && floorMod(getLinNo(i) - m_lFirstLine, m_lAccelPE) != 0;
}

bool ReorderInfoMARLOSORVEL::isPATRefAndImaScan(long i) const {
  if (!isStrips()) return ReorderInfoMARLO::isPATRefAndImaScan(i);
  return isPATRefScan(i) && isPATScan(i);
}

bool ReorderInfoMARLOSORVEL::disableADC(long i) const {
  return isStrips() && (i < m_lDiscardedEchoes || i >= m_lEchoTrainLength);
}

bool ReorderInfoMARLOSORVEL::isFirstScanInSorvel(long i) const {
  if (!isStrips()) return ReorderInfoMARLO::isFirstScanInSlice(i);
  return !m_bIsPhaseCorrection && i == m_lDiscardedEchoes;
}

bool ReorderInfoMARLOSORVEL::isLastScanInSorvel(long i) const {
  if (!isStrips()) return ReorderInfoMARLO::isLastScanInSlice(i);
  return !m_bIsPhaseCorrection && i == m_lEchoTrainLength - 1;
}

long ReorderInfoMARLOSORVEL::getCSorvel() const { return isStrips() ? m_lCurrentStrip : 0; }
long ReorderInfoMARLOSORVEL::getNSorvel() const { return isStrips() ? m_lNSorvel : 1; }

void ReorderInfoMARLOSORVEL::setReorderIndexOffset(long lOffset) {
  if (!isStrips()) {
    ReorderInfoMARLO::setReorderIndexOffset(lOffset);
    return;
  }
  if (m_lEchoTrainLength <= 0) return;
  if (m_lNSorvel < 1) {
    setNLSStatus(mrfw::kSeqError);
    return;
  }
  // With 131 echoes per train and 8 strips, offset 393 selects strip 3 and offset 1179 gives 9,
  // which wraps to strip 1.
  m_lCurrentStrip = floorMod(lOffset / m_lEchoTrainLength, m_lNSorvel);
}

double ReorderInfoMARLOSORVEL::getPhasePartialFourierFactor() const {
  if (isStrips()) return m_dPhasePartialFourierFactor;
  if (m_lLinesToMeasure < 1) return 1.0;
  return static_cast<double>(m_lHighestLinNo + 1) / static_cast<double>(m_lLinesToMeasure);
}

long ReorderInfoMARLOSORVEL::getSymLinesPerSorvel() const {
  const long hi = m_lHighestLinNo, c = m_lKSCenterLin, f = m_lFirstLine;
  return std::min({hi - f + 1, (hi - c) * 2 + 1, (c - f) * 2 + 1});
}

long ReorderInfoMARLOSORVEL::getValidTEs(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing,
                                         long lNumberOfDiscardedEchoes, long lContrast, long* alTE, long lCapacity) {
  // Asks the protocol rather than isStrips(), because the stored trajectory may still belong to an
  // earlier preparation.
  if (pMrProt == nullptr || pMrProt->kSpace().trajectory() != SEQ::TRAJECTORY_ROTATING_STRIPS)
    return ReorderInfoMARLO::getValidTEs(pMrProt, pSeqLim, lEchoSpacing, lNumberOfDiscardedEchoes, lContrast, alTE,
                                         lCapacity);
  if (lCapacity < 1 || lContrast != 0 || alTE == nullptr || lEchoSpacing < 1) return 0;
  if (!prepareCalculation(pMrProt, pSeqLim)) {
    if (contextNormal(pSeqLim)) traceErrorAt(__LINE__);
    return 0;
  }
  // The centre echo is counted from 0, hence the + 1: echo 72 at a spacing of 10 us gives 730 us.
  const long T = lEchoSpacing * (m_lCentreEcho + 1);
  if (static_cast<long>(pMrProt->kSpace().phasePartialFourierFactor()) == SEQ::PF_OFF) {
    alTE[0] = T;
    return 1;
  }
  // If the array is too small, the longest times are kept: with 32 echoes to spare, T = 730,
  // spacing 10 and capacity 5, the list is 690 to 730. The capacity check above keeps g from going
  // below 0.
  const long g = std::min(echoesToSpare(), lCapacity - 1);
  for (long k = 0; k <= g; ++k) alTE[k] = T - (g - k) * lEchoSpacing;
  return g + 1;
}

bool ReorderInfoMARLOSORVEL::reorderMARLO(MrProt* pMrProt, SeqLim* pSeqLim, long lEchoSpacing,
                                          long lNumberOfDiscardedEchoes, long* plTE) {
  if (pMrProt == nullptr || pMrProt->kSpace().trajectory() != SEQ::TRAJECTORY_ROTATING_STRIPS)
    return ReorderInfoMARLO::reorderMARLO(pMrProt, pSeqLim, lEchoSpacing, lNumberOfDiscardedEchoes, plTE);
  if (plTE == nullptr || lEchoSpacing < 1) return fail(pSeqLim, false, __LINE__);
  // Starts from the full strip on each call, so repeated calls do not add up their shortening.
  if (!prepareCalculation(pMrProt, pSeqLim)) {
    if (contextNormal(pSeqLim)) traceErrorAt(__LINE__);
    return false;
  }
  const long ES = lEchoSpacing;
  const long T = (m_lCentreEcho + 1) * ES;
  const long W = static_cast<long>(pMrProt->te()[0]);
  m_dPhasePartialFourierFactor = 1.0;
  // A requested time at or beyond the full strip's echo time leaves the strip as it is and reports
  // T, not the requested value.
  if (static_cast<long>(pMrProt->kSpace().phasePartialFourierFactor()) == SEQ::PF_OFF || W >= T) {
    *plTE = T;
  } else {
    // Shorten the strip at its start.
    const long R = std::max(1L, m_lAccelPE);
    const long L = m_lLinesToMeasure;
    const long gMax = echoesToSpare();
    // For T = 730, W = 600 and spacing 10, g is 13: with R = 2 the first line becomes 26, the
    // centre echo 59 and a train of 144 echoes shrinks to 131. The reported time is limited to
    // gMax but g is not, so that the check below can reject a request that is too short.
    const long g = roundHalfAwayFromZero(static_cast<double>(T - W) / static_cast<double>(ES));
    *plTE = T - std::min(gMax, g) * ES;
    m_lFirstLine += R * g;
    m_lCentreEcho -= g;
    m_lEchoTrainLength -= g;
    m_lLinesPerSegment -= g;
    // A share of lines, not of echoes: (256 - 2 * 13) / 256 is about 0.898.
    if (L > 0 && g > 0) m_dPhasePartialFourierFactor = static_cast<double>(L - R * g) / static_cast<double>(L);
  }
  if ((m_lKSCenterLin - m_lFirstLine) * 2 + 1 < m_lSymLines) return fail(pSeqLim, false, __LINE__);
  setNLSStatus(mrfw::kInternalSuccess);
  return true;
}
