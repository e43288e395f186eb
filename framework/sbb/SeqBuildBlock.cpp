/*
 * Gives building blocks list membership, a name, a trivial prep and run, and tables of gradient
 * limits per entry. The tables start from the system configuration and hold three mode columns
 * plus a separate GSWD pair. Indexed access goes through one range check, and the getters map the
 * mode to a column or to the pair. setGSWDGradientPerformance derives the pair from the columns as
 * they stand, so later column changes do not reach it.
 */
#include "sbb/SeqBuildBlock.h"

#include "common/Context.h"
#include "config/System.h"
#include "protocol/MrProt.h"
#include "sbb/SBBList.h"

#include <cstring>

namespace mrfw::sbb {

GradPerformance defaultGradPerformance() {
  const auto& modes = mrfw::cfg::system().grad.mode;
  GradPerformance p{};
  for (int m = 0; m < 3; ++m) {
    p.minRiseTime[m] = modes[static_cast<std::size_t>(m)].minRise;
    p.maxMagnitude[m] = modes[static_cast<std::size_t>(m)].maxAmpl;
  }
  return p;
}

} // namespace mrfw::sbb

namespace {

// Column of a gradient mode: 0 fast, 1 normal, 2 whisper, -1 the GSWD pair.
int column(SEQ::Gradients eMode) {
  switch (static_cast<int>(eMode)) {
  case SEQ::GRAD_FAST: return 0;
  case SEQ::GRAD_NORMAL: return 1;
  case SEQ::GRAD_WHISPER: return 2;
  case SEQ::GRAD_FAST_GSWD_RISETIME:
  case SEQ::GRAD_NORMAL_GSWD_RISETIME:
  case SEQ::GRAD_WHISPER_GSWD_RISETIME: return -1;
  // An unknown mode counts as a fault and reads as normal, so the caller still gets a valid
  // column.
  default: mrfw::countFault(mrfw::Fault::IndexOutOfRange); return 1;
  }
}

} // namespace

SeqBuildBlock::SeqBuildBlock(SBBList* pSBBList) {
  // The tables are filled before the list sees the block. During construction the virtual
  // addToSBBList call resolves to this class, so a derived override does not run here.
  setDefaultGradientPerformance();
  addToSBBList(pSBBList);
}

SeqBuildBlock::~SeqBuildBlock() {
  if (m_pSBBList) m_pSBBList->removeSBB(this);
}

bool SeqBuildBlock::prep(MrProt*, SeqLim*, SeqExpo*) {
  setPrepared();
  return true;
}

bool SeqBuildBlock::run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) { return true; }

void SeqBuildBlock::addToSBBList(SBBList* pSBBList) {
  if (!pSBBList || pSBBList == m_pSBBList) return;
  if (m_pSBBList) m_pSBBList->removeSBB(this);
  pSBBList->addSBB(this);
}

void SeqBuildBlock::setIdent(const char* pszIdent) {
  // Clearing the whole buffer keeps a terminating zero behind the copied text; a null name leaves
  // it empty.
  std::memset(m_tIdent, 0, sizeof m_tIdent);
  if (!pszIdent) return;
  std::size_t n = 0;
  while (n < sizeof m_tIdent - 1 && pszIdent[n] != '\0') ++n;
  std::memcpy(m_tIdent, pszIdent, n);
}

bool SeqBuildBlock::setPointerToCalculationLimits(KernelCalculationLimits* pLimits) {
  if (!pLimits) return false;
  m_pCalcLimits = pLimits;
  return true;
}

// Getters use the fallback 0 as it is; setters compare the result with i and write nothing on a
// mismatch. For i = 16 the fault is counted and, as 0 != 16, the table stays unchanged.
long SeqBuildBlock::entry(long i) {
  if (i >= 0 && i < mrfw::sbb::kGradPerfEntries) return i;
  mrfw::countFault(mrfw::Fault::IndexOutOfRange);
  return 0;
}

double SeqBuildBlock::getMinRiseTime(SEQ::Gradients eMode, long i) const {
  const long e = entry(i);
  const int c = column(eMode);
  return c < 0 ? m_adMinRiseTimeGSWD[e] : m_adMinRiseTime[e][c];
}

double SeqBuildBlock::getMaxMagnitude(SEQ::Gradients eMode, long i) const {
  const long e = entry(i);
  const int c = column(eMode);
  return c < 0 ? m_adMaxMagnitudeGSWD[e] : m_adMaxMagnitude[e][c];
}

void SeqBuildBlock::setMinRiseTimes(const double adValue[3], long i) {
  if (!adValue) return;
  // -1 must be caught before entry(), which would count it as a fault; setMaxMagnitudes has no
  // such case.
  if (i == -1) {
    for (long e = 0; e < mrfw::sbb::kGradPerfEntries; ++e)
      for (int c = 0; c < 3; ++c) m_adMinRiseTime[e][c] = adValue[c];
    return;
  }
  const long e = entry(i);
  if (e != i) return;
  for (int c = 0; c < 3; ++c) m_adMinRiseTime[e][c] = adValue[c];
}

void SeqBuildBlock::setMaxMagnitudes(const double adValue[3], long i) {
  if (!adValue) return;
  const long e = entry(i);
  if (e != i) return;
  for (int c = 0; c < 3; ++c) m_adMaxMagnitude[e][c] = adValue[c];
}

void SeqBuildBlock::setMinRiseTimeGSWD(double dValue, long i) {
  if (entry(i) == i) m_adMinRiseTimeGSWD[i] = dValue;
}

void SeqBuildBlock::setMaxMagnitudeGSWD(double dValue, long i) {
  if (entry(i) == i) m_adMaxMagnitudeGSWD[i] = dValue;
}

void SeqBuildBlock::setDefaultGradientPerformance() {
  const mrfw::sbb::GradPerformance p = mrfw::sbb::defaultGradPerformance();
  for (long e = 0; e < mrfw::sbb::kGradPerfEntries; ++e) {
    setMinRiseTimes(p.minRiseTime, e);
    setMaxMagnitudes(p.maxMagnitude, e);
    m_adMinRiseTimeGSWD[e] = p.minRiseTime[1];
    m_adMaxMagnitudeGSWD[e] = p.maxMagnitude[1];
  }
}

bool SeqBuildBlock::setGSWDGradientPerformance(MrProt* pMrProt, SeqLim*) {
  if (!pMrProt) return false;
  // Without the GSWD bit the mode selects a plain column: 18 becomes 2, which is column 1.
  const int iMode = static_cast<int>(pMrProt->gradSpec().mode()) & ~static_cast<int>(SEQ::GRAD_GSWD_BIT);
  const int c = column(static_cast<SEQ::Gradients>(iMode));
  const double dFactor = mrfw::cfg::system().grad.gswdFactor;
  for (long e = 0; e < mrfw::sbb::kGradPerfEntries; ++e) {
    // Starts from the mode column, not the previous GSWD value, so repeated calls do not compound
    // the factor: 10 with a factor of 1.5 gives 15 each time.
    m_adMinRiseTimeGSWD[e] = m_adMinRiseTime[e][c < 0 ? 1 : c] * dFactor;
    m_adMaxMagnitudeGSWD[e] = m_adMaxMagnitude[e][c < 0 ? 1 : c];
  }
  return true;
}
