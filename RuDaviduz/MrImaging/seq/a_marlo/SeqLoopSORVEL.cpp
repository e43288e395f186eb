#include "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopSORVEL.h"

#include "RuDaviduz/MrImaging/seq/common/CT/CT.h"
#include "config/System.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/MdhProxy.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"
#include "trace/SeqTrace.h"

#include <cmath>
#include <numbers>

using namespace mrfw::sorvel;

namespace {
constexpr const char* kModule = "SeqLoopSORVEL";
constexpr const char* kUnit = "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopSORVEL";

void traceErrorAt(int iLine) { SEQ_TRACE_AT(1, kUnit, iLine, kModule, "Error at %s(%d).", kUnit, iLine); }

bool isStrips(const MrProt* pMrProt) {
  return pMrProt != nullptr && pMrProt->kSpace().trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS;
}

struct Vec {
  double x, y, z;
};
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
} // namespace

SeqLoopSORVEL::SeqLoopSORVEL() = default;
SeqLoopSORVEL::~SeqLoopSORVEL() = default;

NLS_STATUS SeqLoopSORVEL::rotate(sSLICE_POS* pSLC, sREADOUT* pADC, MrProt* pMrProt, SeqLim* pSeqLim,
                                 double dAngle_rad) {
  if (!isStrips(pMrProt) || pSLC == nullptr) return 0;
  const long lIndex = pSLC->getSliceIndex();
  if (lIndex < 0 || lIndex >= pMrProt->sliceSeries().size()) {
    traceErrorAt(__LINE__);
    return mrfw::sorvel::kLoopConfig;
  }
  const double dProtRotation = pMrProt->sliceSeries().aAt(lIndex).inPlaneRotation();
  Slice copy = pMrProt->sliceSeries().aAt(lIndex);
  copy.inPlaneRotation(dProtRotation + dAngle_rad);
  if (!pSLC->prep(pMrProt, pSeqLim, copy, lIndex)) {
    traceErrorAt(__LINE__);
    return pSLC->getNLSStatus();
  }
  if (pADC == nullptr) return 0;

  const Vec n{copy.normal().dSag, copy.normal().dCor, copy.normal().dTra};
  long lClass = -1;
  if (fClassifyMainOrientation(n.x, n.y, n.z, &lClass) != kOk) {
    traceErrorAt(__LINE__);
    return kNoOrientation;
  }
  Vec u{};
  if (lClass == eCTSagittal || lClass == eCTCoronal) {
    const double d = std::sqrt(n.x * n.x + n.y * n.y);
    u = lClass == eCTSagittal ? Vec{-n.y / d, n.x / d, 0.0} : Vec{n.y / d, -n.x / d, 0.0};
  } else {
    const double d = std::sqrt(n.y * n.y + n.z * n.z);
    u = {0.0, n.z / d, -n.y / d};
  }
  Vec v = cross(n, u);
  const double theta = copy.inPlaneRotation();
  if (theta != 0.0) {
    const double c = std::cos(theta), s = std::sin(theta);
    u = {u.x * c - v.x * s, u.y * c - v.y * s, u.z * c - v.z * s};
    v = cross(n, u);
  }
  const double m[3][3] = {{u.x, u.y, u.z}, {v.x, v.y, v.z}, {n.x, n.y, n.z}};
  double q[4] = {};
  MdhProxy::mat2quat(m, q);
  const double adPos[3] = {copy.position().dSag, copy.position().dCor, copy.position().dTra};
  MdhProxy& mdh = pADC->Mdh();
  mdh.setSliceData(adPos, q);
  MrBitField<64> mask = mdh.getEvalInfoMask();
  mask.setFlags(MDH_SWAPPED, std::fabs(dProtRotation) > kSwappedRotation_rad);
  mdh.setEvalInfoMask(mask);
  pADC->setSliceDataValid(true);
  return 0;
}

bool SeqLoopSORVEL::adaptSLICE_POS(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC,
                                   long lSlice) {
  if (!isStrips(pMrProt)) return SLFB::adaptSLICE_POS(pMrProt, pSeqLim, pSeqExpo, pSLC, lSlice);
  const double dStep = std::numbers::pi / double(std::max(1L, m_lLinesToMeasure));
  const double dAngle = dStep * double(m_lLastLine);
  NLS_STATUS status = 0;
  if (pMrProt->MDS().mode() == 4) {
    status = prepSLICE_POS(*pSLC, pMrProt, pSeqLim, pSeqExpo, getRTClock_us(), dAngle, m_pADC);
  } else {
    status = rotate(pSLC, m_pADC, pMrProt, pSeqLim, dAngle);
  }
  if (mrfw::isFailure(status)) {
    m_NLSStatus = status;
    traceErrorAt(__LINE__);
    return false;
  }
  return true;
}

bool SeqLoopSORVEL::isLastSliceOfPass() const {
  return m_lCurrentSlice == chronologicalSlice(m_lConc, slicesInConcat(m_lConc) - 1);
}

bool SeqLoopSORVEL::isLastSorvelInTR(const MrProt*) const {
  const long mode = m_lCurrentKernelMode;
  return (mode == mrfw::loop::kModeImaging || mode == mrfw::loop::kModePhaseCorrection) && isLastSliceOfPass() && m_lPhase == m_lPhases - 1;
}

bool SeqLoopSORVEL::runKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                              long lPartition, long lLine) {
  if (isStrips(pMrProt) && m_pADC != nullptr) {
    m_lCurrentSlice = lSlice;
    m_lCurrentKernelMode = lKernelMode;
    MdhProxy& mdh = m_pADC->Mdh();
    mdh.setLineCounter(0);
    mdh.setFreeCounter(3, static_cast<uint16_t>(lLine & 0xFFFF));
    MrBitField<64> mask = mdh.getEvalInfoMask();
    mask.setFlags(MDH_LAST_SORVEL_IN_TR, isLastSorvelInTR(pMrProt));
    mdh.setEvalInfoMask(mask);
  }
  return SLFB::runKernel(pMrProt, pSeqLim, pSeqExpo, lKernelMode, lSlice, lPartition, lLine);
}

double SeqLoopSORVEL::getDataRateMBytePerSec(MrProt* pMrProt, SeqLim* pSeqLim, long lReadoutsPerKernel) {
  if (!isStrips(pMrProt)) return SLFB::getDataRateMBytePerSec(pMrProt, pSeqLim, lReadoutsPerKernel);
  const long TR = pMrProt->tr()[0];
  // No rate without a TR or strips to measure.
  if (TR <= 0 || m_lLinesToMeasure < 1) {
    m_NLSStatus = kLoopConfig;
    return 0.0;
  }
  const double channels = double(std::max(1L, pMrProt->coilInfo().getNumOfUsedRxChan()));
  return mrfw::cfg::system().readoutOSFactor * channels * double(m_lLinesToMeasure) *
         double(pMrProt->kSpace().baseResolution()) * double(getSlicesPerConcatForRecon()) * std::ldexp(1.0, -17) /
         (double(TR) * 1e-6);
}
