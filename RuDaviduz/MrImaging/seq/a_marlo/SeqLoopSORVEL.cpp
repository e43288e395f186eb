/*
 * Runs the measurement loop of the rotating-strip trajectory on top of SLFB, whose loop counters
 * select the strip. adaptSLICE_POS turns the protocol's slice to the strip angle, through rotate
 * unless the protocol is in MDS mode 4, and runKernel adds the strip index and the end-of-TR flag
 * to the readout header before the base plays the kernel. Data rate, memory estimate and
 * reconstruction program are worked out from the protocol and the slices per concatenation.
 * Exceptions caught here become a false or zero return with kLoopConfig in m_NLSStatus.
 */
#include "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopSORVEL.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/LN_SORVEL_PROT.h"
#include "RuDaviduz/MrImaging/seq/common/CT/CT.h"
#include "config/GPAProxy.h"
#include "export/SeqExpo.h"
#include "config/System.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/MdhProxy.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"
#include "trace/SeqTrace.h"
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#endif

#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>

using namespace mrfw::sorvel;

const char* mrfw::sorvel::caughtText() {
  try {
    // Rethrows the exception being handled so that its type can be matched here; with no exception
    // active, this statement ends the program through std::terminate.
    throw;
  } catch (const std::bad_alloc&) {
    return "allocation failure (out of memory)";
  } catch (...) {
    return "unknown exception";
  }
}

namespace {
constexpr const char* kModule = "SeqLoopSORVEL";
constexpr const char* kUnit = "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopSORVEL";

// The caller passes its own __LINE__, so the trace names the place that failed and not this
// helper.
void traceErrorAt(int iLine) { SEQ_TRACE_AT(1, kUnit, iLine, kModule, "Error at %s(%d).", kUnit, iLine); }
void traceCaughtAt(int iLine) {
  SEQ_TRACE_AT(1, kUnit, iLine, kModule, "Caught %s at %s(%d).", caughtText(), kUnit, iLine);
}

// A null protocol counts as "not strips", so callers fall through to the base class or return
// early without reading it.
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

// Works on a copy of the protocol's slice, so the protocol keeps its own rotation and each call
// starts from it: angles do not add up from strip to strip.
NLS_STATUS SeqLoopSORVEL::rotate(sSLICE_POS* pSLC, sREADOUT* pADC, MrProt* pMrProt, SeqLim* pSeqLim,
                                 double dAngle_rad) {
  if (!isStrips(pMrProt) || pSLC == nullptr) return 0;
  const long lIndex = pSLC->getSliceIndex();
  if (lIndex < 0 || lIndex >= pMrProt->sliceSeries().size()) {
    traceErrorAt(__LINE__);
    return mrfw::sorvel::kLoopConfig;
  }
  // Kept apart from the turned angle because the MDH_SWAPPED decision further down needs the
  // protocol's rotation alone.
  const double dProtRotation = pMrProt->sliceSeries().aAt(lIndex).inPlaneRotation();
  Slice copy = pMrProt->sliceSeries().aAt(lIndex);
  copy.inPlaneRotation(dProtRotation + dAngle_rad);
  if (!pSLC->prep(pMrProt, pSeqLim, copy, lIndex)) {
    traceErrorAt(__LINE__);
    return pSLC->getNLSStatus();
  }
  // Without a readout the turned slice position is the whole result; the rest only fills the
  // header.
  if (pADC == nullptr) return 0;

  const Vec n{copy.normal().dSag, copy.normal().dCor, copy.normal().dTra};
  long lClass = -1;
  if (fClassifyMainOrientation(n.x, n.y, n.z, &lClass) != kOk) {
    traceErrorAt(__LINE__);
    return kNoOrientation;
  }
  // u is a unit vector perpendicular to n, built from the two components that include the main
  // one, so that d stays clear of zero. For n = (0, 0, 1), classed as neither sagittal nor
  // coronal, d = 1, u = (0, 1, 0) and v = n x u = (-1, 0, 0).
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
    // Turns u within the slice plane. With n = (0, 0, 1) and theta = pi/2, u goes from (0, 1, 0)
    // to (1, 0, 0); v is then rebuilt from n and the new u, which keeps the three rows orthonormal
    // and right-handed.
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
  // Tests the protocol's rotation, not the strip's: with a protocol rotation of 0, a strip turned
  // by 0.3 rad still leaves the flag off.
  mask.setFlags(MDH_SWAPPED, std::fabs(dProtRotation) > kSwappedRotation_rad);
  mdh.setEvalInfoMask(mask);
  pADC->setSliceDataValid(true);
  return 0;
}

bool SeqLoopSORVEL::adaptSLICE_POS(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC,
                                   sREADOUT* pADC) {
  if (!isStrips(pMrProt)) return SLFB::adaptSLICE_POS(pMrProt, pSeqLim, pSeqExpo, asSLC, pADC);
  // The strips share half a turn, since a strip turned by pi would cover the first one again. With
  // 10 strips the step is 18 degrees and the last strip lies at 162. The lower bound of 1 avoids a
  // division by zero.
  const double dStep = std::numbers::pi / double(std::max(1L, m_lLinesToMeasure));
  sSLICE_POS* pSLC = &asSLC[getlSlicePosIndex()];
  NLS_STATUS status = 0;
  if (pMrProt->MDS().mode() == 4) {
    // In this mode the strip number comes from the table-move index instead of the line counter,
    // and the position is also prepared with the real-time clock.
    status = prepSLICE_POS(*pSLC, pMrProt, pSeqLim, pSeqExpo, getRTClock_us(),
                           dStep * double(getlTableMoveStripIndex()), pADC);
  } else {
    status = rotate(pSLC, pADC, pMrProt, pSeqLim, dStep * double(getlLineCounter()));
  }
  m_NLSStatus = status;
  if (mrfw::isFailure(status)) {
    traceErrorAt(__LINE__);
    return false;
  }
  return true;
}

bool SeqLoopSORVEL::isLastSorvelInTR(const MrProt* pMrProt) const {
  if (pMrProt != nullptr && pMrProt->MDS().mode() == 4) {
    const long s = getlTableMoveCount();
    // Outside table moves 1 to m_lMeasurements - 1 no kernel closes a TR.
    if (!(s > 0 && s <= m_lMeasurements - 1)) return false;
    // In the first repetition the end is found from the running slice position: with line counter
    // 3 and 20 slices it is index 59. Later repetitions use the end of the inner slice loop.
    if (getlCurrentRepetition() == 0) return getlSlicePosIndex() == getlLineCounter() * pMrProt->MDS().slices() - 1;
    return getlInnerSliceCounter() == getlInnerSliceLength() - 1;
  }
  const long mode = getlKernelMode();
  // All nested loops must stand at their last index together; kernels of other modes never close a
  // TR.
  return (mode == mrfw::loop::kModeImaging || mode == mrfw::loop::kModePhaseCorrection) &&
         getlSliceCounterInConcat() == getlSlicesInConcat() - 1 &&
         getlInnerSliceCounter() == getlInnerSliceLength() - 1 &&
         getlKernelCallsCounter() == getKernelCallsLoopLength() - 1 && getlPhaseCounter() == getlPhases() - 1;
}

bool SeqLoopSORVEL::runKernel(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                              sSLICE_POS* asSLC, sREADOUT* pADC) {
  try {
    if (isStrips(pMrProt) && pADC != nullptr) {
      MdhProxy& mdh = pADC->Mdh();
      // The line counter stays 0 for all strips; the strip number travels in free counter 3, of
      // which the low 16 bits are kept.
      mdh.setLineCounter(0);
      const long lStrip = pMrProt->MDS().mode() == 4 ? getlTableMoveStripIndex() : getlLineCounter();
      mdh.setFreeCounter(3, static_cast<uint16_t>(lStrip & 0xFFFF));
      // Read, changed and written back, so flags already in the mask, such as MDH_SWAPPED from
      // rotate, survive.
      MrBitField<64> mask = mdh.getEvalInfoMask();
      mask.setFlags(MDH_LAST_SORVEL_IN_TR, isLastSorvelInTR(pMrProt));
      mdh.setEvalInfoMask(mask);
    }
    return SLFB::runKernel(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC);
  } catch (...) {
    traceCaughtAt(__LINE__);
    m_NLSStatus = kLoopConfig;
    return false;
  }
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
  // The factor 2^-17 is 8 / 2^20, that is 8 bytes per sample in MB. Oversampling 2, 16 channels,
  // 10 strips, base resolution 256 and 20 slices give 12.5 MB; with a TR of 5000000 us the rate is
  // 2.5 MB/s.
  return mrfw::cfg::system().readoutOSFactor * channels * double(m_lLinesToMeasure) *
         double(pMrProt->kSpace().baseResolution()) * double(getSlicesPerConcatForRecon()) * std::ldexp(1.0, -17) /
         (double(TR) * 1e-6);
}

double SeqLoopSORVEL::calcDataAmount_MByte(MrProt* pMrProt, SeqLim* pSeqLim, long lReadoutsPerKernel) {
  if (!isStrips(pMrProt)) return SLFB::calcDataAmount_MByte(pMrProt, pSeqLim, lReadoutsPerKernel);
#if defined(SEQ_REALTIME) && SEQ_REALTIME
  return 0.0;
#else
  try {
    uint64_t ulBytes = 0;
    if (m_SorvelMem(pMrProt, getSlicesPerConcatForRecon(), ulBytes)) return std::ldexp(double(ulBytes), -20);
    // Outside the normal context a failed estimate leaves no trace, but the status is set either
    // way.
    if (pSeqLim == nullptr || pSeqLim->isContextNormal()) traceErrorAt(__LINE__);
    m_NLSStatus = kLoopConfig;
    return 0.0;
  } catch (...) {
    traceCaughtAt(__LINE__);
    m_NLSStatus = kLoopConfig;
    return 0.0;
  }
#endif
}

bool SeqLoopSORVEL::setVexaProgram(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double dDataRate_MBps,
                                   SEQ::ReorderingScheme eScheme) {
  const bool bNormal = pSeqLim == nullptr || pSeqLim->isContextNormal();
  if (!isStrips(pMrProt)) {
    // Clears the strip memory estimate, so that a value from an earlier strip protocol does not
    // stay in the export.
    if (pSeqExpo != nullptr) pSeqExpo->setVEXAProgramParam(27, 0);
    const bool ok = SLFB::setVexaProgram(pMrProt, pSeqLim, pSeqExpo, dDataRate_MBps, eScheme);
    if (!ok && bNormal) traceErrorAt(__LINE__);
    return ok;
  }
#if defined(SEQ_REALTIME) && SEQ_REALTIME
  return true;
#else
  try {
    if (pSeqExpo == nullptr) {
      m_NLSStatus = kLoopConfig;
      if (bNormal) traceErrorAt(__LINE__);
      return false;
    }
    pSeqExpo->setSlicePerConcat(m_lSlicesInConcat);
    if (bNormal) {
      const long lNavigator = pMrProt->NavigatorParam().mode();
      char acName[128];
      std::snprintf(acName, sizeof acName, "%s%s", mrfw::kVexaProgsPlaceholder,
                    lNavigator == 4 || lNavigator == 16 ? "\\VexaProgramSORVEL" : "\\VexaProgramSORVEL+JOSTRA");
      pSeqExpo->setVEXAProgramFilename(acName);
      pSeqExpo->setDisableRawDataFilter(true);
      // Adds the bits to what the parameter already holds instead of replacing it.
      pSeqExpo->setVEXAProgramParam(24, pSeqExpo->getVEXAProgramParam(24) | 0x1010);
      pSeqExpo->setOnlineFFT(true);
    }
    uint64_t ulBytes = 0;
    if (!m_SorvelMem(pMrProt, getSlicesPerConcatForRecon(), ulBytes)) {
      if (bNormal) traceErrorAt(__LINE__);
      m_NLSStatus = kLoopConfig;
      return false;
    }
    // Cuts off the fraction after adding 1, so 300.2 MB and exactly 300 MB both give 301. The
    // result is at least 1 and so differs from the 0 written for other trajectories.
    const long lMB = static_cast<long>(std::ldexp(double(ulBytes), -20) + 1.0);
    pSeqExpo->setVEXAProgramParam(27, lMB);
    if (bNormal)
      SEQ_TRACE_INFO("Estimated memory required by SORVEL reconstruction = <%ld> Mb.", lMB);
    return true;
  } catch (...) {
    traceCaughtAt(__LINE__);
    m_NLSStatus = kLoopConfig;
    return false;
  }
#endif
}

bool SeqLoopSORVEL::init(SeqLim* pSeqLim) {
  try {
    // The base comes first; if it fails, the special card is not registered.
    if (!SLFB::init(pSeqLim)) {
      traceErrorAt(__LINE__);
      return false;
    }
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
    if (!marlo_ui::fSorvelRegisterSpecialCard(pSeqLim)) {
      traceErrorAt(__LINE__);
      return false;
    }
#endif
    return true;
  } catch (...) {
    traceCaughtAt(__LINE__);
    m_NLSStatus = kLoopConfig;
    return false;
  }
}

namespace {
// Phase encoding off for a projection image while a check or run plays; on again afterwards when
// it was on before.
class ProjectionPhaseEncoding {
public:
  // The state is read before the switch-off in the body. A second guard inside the first finds
  // phase encoding off, does nothing, and leaves the switching on to the outer one.
  explicit ProjectionPhaseEncoding(const MrProt* pMrProt)
      : m_bSwitched(pMrProt != nullptr && SORVEL::PROJECTION_IMA(pMrProt) && GPAProxy::isPhaseEncodingEnabled()) {
    if (m_bSwitched) GPAProxy::disablePhaseEncoding();
  }
  ~ProjectionPhaseEncoding() {
    if (m_bSwitched) GPAProxy::enablePhaseEncoding();
  }
  // A copy would switch phase encoding on a second time, possibly while the original still needs
  // it off.
  ProjectionPhaseEncoding(const ProjectionPhaseEncoding&) = delete;
  ProjectionPhaseEncoding& operator=(const ProjectionPhaseEncoding&) = delete;

private:
  bool m_bSwitched;
};
} // namespace

bool SeqLoopSORVEL::check(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                          sSLICE_POS* asSLC, sREADOUT* pADC) {
  // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before the
  // base's check starts.
  const ProjectionPhaseEncoding projection(pMrProt);
  return SLFB::check(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC);
}

bool SeqLoopSORVEL::run_new(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                            sSLICE_POS* asSLC, sREADOUT* pADC) {
  // Destroyed only after the base's run has returned its result, so phase encoding stays off for
  // the whole run.
  const ProjectionPhaseEncoding projection(pMrProt);
  return SLFB::run_new(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC);
}
