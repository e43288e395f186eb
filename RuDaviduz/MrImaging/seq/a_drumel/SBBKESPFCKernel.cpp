/*
 * Builds and plays one gradient-echo block: excitation, slice, phase and read gradients, one or
 * two readouts, an optional phase-stabilisation readout and a spoiler. The preparation sizes the
 * events in dependency order, and prepTiming then places them backwards from the echo times. The
 * run loop replays these fixed timings for the segments and velocity passes, changing amplitudes,
 * phases and header flags. The line reordering has to come before the preparation, because the
 * phase table is sized from the number of lines it yields. The velocity-encoding kernel overrides
 * single preparation steps and the event playout; the segmented variants replace the loop itself
 * with one over heart-phase steps.
 */
#include "RuDaviduz/MrImaging/seq/a_drumel/SBBKESPFCKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <istream>
#include <ostream>
#include <vector>

#include "RuDaviduz/MrImaging/seq/SeqDebug.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/Tamrix.h"
#include "RuDaviduz/MrImaging/seq/common/ClippedPulse.h"
#include "RuDaviduz/MrImaging/seq/common/GridFit.h"
#include "config/MeasNucleus.h"
#include "config/SysProperties.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"
#include "sbb/Saturation.h"
#include "sbb/SeqBuildBlockSpoilGrad.h"
#include "sequtil/GSL.h"
#include "sequtil/SU.h"
#include "sequtil/SUFlow.h"
#include "sequtil/SUMeas.h"
#include "sequtil/SUReadout.h"
#include "trace/SeqTrace.h"
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
#include "uthook/cSeqUT.h"
#endif

namespace {

// The top two bits of a status tell success from failure: 0x28140001 has both clear, while the
// three codes below start with 0xE and have both set, so isFailure and isError are true for them.
constexpr NLS_STATUS kOk = 0x28140001u;
constexpr NLS_STATUS kSeqError = 0xEE14000Du;
constexpr NLS_STATUS kTooShort = 0xE82A0002u;
constexpr NLS_STATUS kInvalidCase = 0xE8240015u;
constexpr const char* kSource = "RuDaviduz\\MrImaging\\seq\\a_drumel/SBBKESPFCKernel";

// True from 0x40000000 upwards, that is when either of the top two bits is set. The direct
// comparisons with 0x40000000 in the run methods apply the same threshold.
inline bool isFailure(NLS_STATUS s) { return (s & 0xC0000000u) != 0 && s >= 0x40000000u; }
// Stricter than isFailure: both top bits must be set. playFlowEvents uses it to decide whether a
// failed step already left a real error code worth keeping.
inline bool isError(NLS_STATUS s) { return (s & 0xC0000000u) == 0xC0000000u; }

// A time on the 10 us raster, rounded up (a value within 1e-10 of the raster stays).
inline long r10(double t) { return static_cast<long>(fitValueToIncrement(0.0, 3.6e9, t, 10.0) + 0.1); }
// The same rounded down.
inline long d10(double t) { return static_cast<long>(fitValueDownToIncrement(0.0, 3.6e9, t, 10.0) + 0.1); }

// The total time counts both ramps, so this is the moment the gradient is back at zero.
inline long endOf(const sGRAD_PULSE& g) { return g.getStartTime() + g.getTotalTime(); }
// The duration counts the ramp-up and the flat top but not the ramp-down. Example: ramps of 100 us
// and a 300 us plateau give a duration of 400 and a total time of 500.
inline long rampDownStart(const sGRAD_PULSE& g) { return g.getStartTime() + g.getDuration(); }
// Places the pulse so that its ramp-down finishes at t. The length has to be final beforehand,
// because a later change of the timing leaves the start where it is.
inline void endAt(sGRAD_PULSE& g, long t) { g.setStartTime(t - g.getTotalTime()); }

// Amplitudes of the flow-compensated phase-encoding pair (first lobe of duration D1, second of D2,
// common ramp K, the second ending at the readout start, te before the echo) that give the zeroth
// moment M0 and no first moment at the echo. False when a divisor vanishes.
struct FlowCompPEPair {
  // Amplitudes of the first and second lobe; they have opposite signs for a moment other than
  // zero.
  double a1 = 0.0, a2 = 0.0;
};
// Example with D1 = D2 = 300, K = 100, te = 1000: a1 = -2400 M0 / 240000 = -0.01 M0 and a2 = 3200
// M0 / 240000 = 0.01333 M0. The areas are -3 M0 and 4 M0, together M0; their centres lie 1600 and
// 1200 before the echo, so the first moments +4800 M0 and -4800 M0 cancel.
inline bool flowCompPEPair(double D1, double D2, double K, double te, double M0, double dEpsilon, FlowCompPEPair& p) {
  // The divisors are the lobe durations times the common length D1 + D2 + 2K: q1 = -D1 (D1 + D2 +
  // 2K) and q2 = D2 (D1 + D2 + 2K). They vanish when a lobe has no duration, which the check below
  // turns into a failure instead of a division by zero.
  const double q1 = -(2.0 * D1 * K + D1 * D2 + D1 * D1);
  const double q2 = D1 * D2 + D2 * D2 + 2.0 * D2 * K;
  if (std::fabs(q1) <= dEpsilon || std::fabs(q2) <= dEpsilon) return false;
  p.a1 = (D2 + 2.0 * te + K) * M0 / q1;
  p.a2 = (D1 + 2.0 * (D2 + te) + 3.0 * K) * M0 / q2;
  return true;
}

// Reads the whole mask, changes one flag and writes the mask back, so the other evaluation flags
// of the readout stay as they are. False clears the flag.
inline void setFlag(sREADOUT& r, const MrBitField<64>& flag, bool bOn) {
  MrBitField<64> mask = r.Mdh().getEvalInfoMask();
  mask.setFlags(flag, bOn);
  r.Mdh().setEvalInfoMask(mask);
}
inline bool hasFlag(const sREADOUT& r, const MrBitField<64>& flag) {
  return r.Mdh().getEvalInfoMask().containsFlags(flag);
}
// Header and flags of src into dst; dst keeps its own sample count, dwell, k-space centre column
// and post cut-off (they describe its own ADC).
inline void copyHeader(sREADOUT& dst, const sREADOUT& src) {
  // The four values have to be read before the assignment below, which overwrites the complete
  // header of dst.
  MdhProxy& d = dst.Mdh();
  const uint16_t uSamples = d.getSamplesInScan();
  const uint32_t uDwell = d.getDwellTime();
  const uint16_t uCentre = d.getKSpaceCentreColumn();
  const uint16_t uCutOff = d.getPostCutOff();
  d = src.Mdh();
  d.setSamplesInScan(uSamples);
  d.setDwellTime(uDwell);
  d.setKSpaceCentreColumn(uCentre);
  d.setPostCutOff(uCutOff);
}
inline long dimensionOf(const MrProt* p) { return static_cast<long>(p->kSpace().dimension()); }

// Empty time point that marks the end of the open event block.
inline void markBlockEnd(long t) { fRTEI(t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }

// Test-case switching exists only in the host build; in the real-time build the body reduces to
// the unused-argument casts, so callers need no conditional code of their own.
void enableTestCase(long lCode, long lOrigin) {
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  SeqUT.EnableTestCase(lCode, lOrigin);
#else
  (void)lCode;
  (void)lOrigin;
#endif
}
// Counterpart of enableTestCase for blocks that break a rule on purpose, with the reason as text.
// The callers switch the case on again for blocks that follow the rule.
void disableTestCase(long lCode, long lOrigin, const char* pszReason) {
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  SeqUT.DisableTestCase(lCode, lOrigin, pszReason);
#else
  (void)lCode;
  (void)lOrigin;
  (void)pszReason;
#endif
}

} // namespace

// ------------------------------------------------------------------------------------------------
// SeqBuildBlockKESPFCKernel: construction and configuration

SeqBuildBlockKESPFCKernel::SeqBuildBlockKESPFCKernel(SBBList* pSBBList)
    : SeqBuildBlock(pSBBList),
      m_Reorder(-1, -1),
      m_SRF01zSet("m_SRF01zSet"),
      m_SRF01zNeg("m_SRF01zNeg"),
      m_ADC01zSet("m_ADC01zSet"),
      m_ADC01zNeg("m_ADC01zNeg"),
      m_ADC02zSet("m_ADC02zSet"),
      m_ADC02zNeg("m_ADC02zNeg"),
      m_PhasStabzSet("m_PhasStabzSet"),
      m_PhasStabzNeg("m_PhasStabzNeg"),
      m_SSRefoc("SSRefoc"),
      m_SSpoil("SSpoil"),
      m_RODephas("RODephas"),
      m_ROComp("ROComp"),
      m_SSComp("SSComp"),
      m_TABPE("TabKy"),
      m_TABPERefoc("TABPERefoc"),
      m_Readout("Readout"),
      m_Osc1("RTEIDENT_Osc1"),
      m_Osc0("RTEIDENT_Osc0"),
      m_TAB3D("TAB3D"),
      m_TAB3DRefoc("TAB3DRefoc"),
      m_Readout2("Readout2"),
      m_ROComp2("ROComp2"),
      m_ROComp2b("ROComp2b"),
      m_ROComp2c("ROComp2c"),
      m_ROComp2a("ROComp2a"),
      m_PhaseStabRO("PhaseStabRO"),
      m_PhaseStabDephase("PhaseStabDephase"),
      m_PhaseStabReadout("PhaseStabRO"),
      m_RO2("RO2"),
      m_RO("PulRO"),
      m_PhaseStabEarlyPost("PhaseStabEarlyPost"),
      m_PhaseStabEarlyPre("PhaseStabEarlyPre"),
      m_PhaseStabEarlyReadout("PhaseStabEarlyReadout"),
      m_PhaseStabEarlyRO("PhaseStabEarlyRO") {
  setIdent("SBBKESPFCKernel");
  // The run methods open one event block and add the excitation to it, so the excitation must not
  // open a block of its own. The setting goes to the full array, so that a later setSegments finds
  // the additional blocks ready.
  for (long i = kMaxSegments - 1; i >= 0; --i) m_SBBExcitation[i].setUseOwnEventBlock(false);
}

SeqBuildBlockKESPFCKernel::~SeqBuildBlockKESPFCKernel() = default;

// The segment number indexes the arrays of pulses, excitation blocks and flip angles, hence the
// upper limit. Zero or a negative value becomes one segment.
void SeqBuildBlockKESPFCKernel::setSegments(long l) { m_Segments = std::clamp(l, 1L, kMaxSegments); }
// Zero is allowed and means that run plays no pass at all. Set this before setcurrentvenc, which
// limits the pass by this count.
void SeqBuildBlockKESPFCKernel::setNoOfVenc(long l) { m_NoOfVenc = std::clamp(l, 0L, 6L); }

// The pass indexes the 6-entry velocity tables: clamped to the passes in use and to the tables.
void SeqBuildBlockKESPFCKernel::setcurrentvenc(long l) {
  // With no pass in use the minimum would be -1; the outer maximum keeps the index at 0. With
  // three passes a request for pass 5 gives pass 2.
  const long lMax = std::max(0L, std::min(m_NoOfVenc, 6L) - 1);
  m_currentvenc = std::clamp(l, 0L, lMax);
}

void SeqBuildBlockKESPFCKernel::setFlipAngle(double dFlipAngle_deg) {
  // The base class holds the nominal angle; the table filled below holds the angle that prepSRF
  // gives to the pulse of each segment.
  SeqBuildBlock::setFlipAngle(dFlipAngle_deg);
  constexpr double kDeg = 180.0 / M_PI;
  // Runs from the last segment to the first because a variable angle is derived from its
  // successor: tan(a[i]) = sin(a[i + 1]), which evens out the signal along the pulse train. For
  // three segments and a nominal 90 degrees the table becomes 35.26, 45 and 90. The segment count
  // has to be set beforehand.
  for (long i = m_Segments - 1; i >= 0; --i) {
    if (m_VariableFlipAngle && i + 1 < m_Segments)
      m_adFlipAngle[i] = std::atan(std::sin(m_adFlipAngle[i + 1] / kDeg)) * kDeg;
    else
      m_adFlipAngle[i] = dFlipAngle_deg;
  }
}

void SeqBuildBlockKESPFCKernel::setFlipAngle(long lSegment, double dFlipAngle_deg) {
  // prepSRF refills the table from the protocol's flip angle, so a value set here lasts until the
  // next preparation.
  m_adFlipAngle[std::clamp(lSegment, 0L, kMaxSegments - 1)] = dFlipAngle_deg;
}

double SeqBuildBlockKESPFCKernel::getFlipAngle(long lSegment) const {
  return m_adFlipAngle[std::clamp(lSegment, 0L, kMaxSegments - 1)];
}

void SeqBuildBlockKESPFCKernel::initFlipAnglePhase(double dPhase_deg) {
  // prepSRF sets the initial phase of the pulses back to 0, so another phase has to be set after
  // the preparation.
  for (long i = 0; i < m_Segments; ++i) m_SRF01[i].setInitialPhase(dPhase_deg);
}

// Snaps the echo position to a whole column. Example: 256 columns and 0.333 give floor(85.248) =
// 85, stored as 0.3320312501.
void SeqBuildBlockKESPFCKernel::setAsymmetry(double dAsymmetry, MrProt* pMrProt) {
  const double N = static_cast<double>(pMrProt->kSpace().baseResolution());
  // The step of up to 1e-10 upwards makes later truncations of N x m_Asymmetry return the same
  // column: 256 x 0.3320312501 is just above 85. Without it a fraction that is not exact in binary
  // could fall to the column below.
  const double x = std::floor(std::floor(N * dAsymmetry) / N * 1e10 + 1.0) * 1e-10;
  m_Asymmetry = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

void SeqBuildBlockKESPFCKernel::setEmpiricalFactor(MrProt* pMrProt) {
  // The factor scales both the thickness and the bandwidth-time product of the pulse in prepSRF.
  // Another dimension leaves the factor unchanged and only sets the status; prepSRF refuses such a
  // protocol straight after, which is what stops prep.
  switch (dimensionOf(pMrProt)) {
  case 2: m_EmpiricalFactor = 1.0; break;
  case 4: m_EmpiricalFactor = 0.8; break;
  default:
    setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: Dimension not allowed", "SeqBuildBlockKESPFCKernel::setEmpiricalFactor");
  }
}

void SeqBuildBlockKESPFCKernel::updateGradientPerformance(SEQ::Gradients eMode) {
  SeqBuildBlock::updateGradientPerformance(eMode);
  // These cached limits are the source for the gradient axes prepared below, so prep calls this
  // before it sizes an event. The excitation blocks get their gradient mode separately in prepSRF.
  m_GradMinRiseTime = getMinRiseTime(eMode, 0);
  m_GradMaxAmpl = getMaxMagnitude(eMode, 0);
  // Refocusing and encoding lobes use the amplitude limit times this factor and the rise time
  // divided by it. In fast mode they therefore reach 87 % of the amplitude with ramps about 15 %
  // slower per unit, and the ramp to their own maximum takes as long as the ramp to the full one.
  m_GradScalingRefoc = eMode == SEQ::GRAD_FAST ? 0.87 : 1.0;
  if ((m_DebugMaskRegistry & 0x40) != 0 && traceOutsideSearch()) {
    std::printf("%s: Gradient max amplitude: %f\n", kSource, m_GradMaxAmpl);
    std::printf("%s: Gradient min rise time: %f\n", kSource, m_GradMinRiseTime);
    std::printf("%s: m_GradScalingRefoc:     %f\n", kSource, m_GradScalingRefoc);
  }
}

// The rise time is given per unit of amplitude, so the product is the ramp to the maximum
// amplitude: 5 us per unit and 24 units give 120 us.
long SeqBuildBlockKESPFCKernel::getGradDefRampTime() const { return r10(m_GradMinRiseTime * m_GradMaxAmpl); }

void SeqBuildBlockKESPFCKernel::setDebugMaskRegistry() {
  // The bits tested below are 0x08 for phase stabilisation and velocity lobes, 0x40 for gradient
  // limits and heart-phase ranges, and 0x80 for measured lines and the reorder table.
  m_DebugMaskRegistry = static_cast<long>(getMaskFromRegistry("DEBUG_SEQ_CARDIAC", true));
}

// The time reserved on an axis for the lobes before the readout. The preparation steps fill it,
// the velocity-encoding kernel raises it to its longest pair, and prepTiming checks it against the
// echo time.
long SeqBuildBlockKESPFCKernel::getMaxBPGradDuration(DIRECTION e) const {
  return m_MaxBPGradDuration[std::clamp<long>(e, 0, 2)];
}
void SeqBuildBlockKESPFCKernel::setMaxBPGradDuration(DIRECTION e, long l) {
  m_MaxBPGradDuration[std::clamp<long>(e, 0, 2)] = l;
}
// Gives the three axes the same reserve. The gradient preparations write their own axis again, so
// the value holds until the next prep.
void SeqBuildBlockKESPFCKernel::setMaxBPGradDuration(long l) { std::fill_n(m_MaxBPGradDuration, 3, l); }

void SeqBuildBlockKESPFCKernel::setPointerToSats(SeqBuildBlockMSat* pMSat, SeqBuildBlockRSat* pRSat, int iNoOfRSats,
                                                 SeqBuildBlockCSat* pCSatWater, SeqBuildBlockCSat* pCSatFat) {
  // The kernel keeps the pointers and goes through them in runSats and calcDurationPerRequest, so
  // the blocks have to stay alive as long as the kernel is prepared or run. The three single
  // blocks may be null.
  m_pMSat = pMSat;
  m_pRSat = pRSat;
  m_NoOfRSats = iNoOfRSats;
  m_pCSatWater = pCSatWater;
  m_pCSatFat = pCSatFat;
  // The count arrives from outside and bounds the loops over pRSat. The error is reported through
  // the status alone, and prep resets that status, so it has to be read right after this call.
  if (iNoOfRSats <= 0) {
    setNLSStatus(kSeqError);
    std::printf("SeqBuildBlockKESPFCKernel::setPointerToSats: Error: Number of RSats handed over from Sequence "
                "to Kernel too small: %d, cannot run!\n",
                iNoOfRSats);
  }
}

void SeqBuildBlockKESPFCKernel::setPointerToTSat(SeqBuildBlockTSat* pTSat) {
  // Null switches the block off but leaves the earlier pointer in place; that is why the users
  // test m_TSatRequired as well as the pointer.
  m_TSatRequired = pTSat != nullptr;
  if (pTSat != nullptr) m_pTSat = pTSat;
}

void SeqBuildBlockKESPFCKernel::setPointerToSpoilGrad(SeqBuildBlockSpoilGrad* pSpoilGrad) { m_pSpoilGrad = pSpoilGrad; }

bool SeqBuildBlockKESPFCKernel::isSatPulseInKernel() {
  // This block counts on its own, without the regular-saturation switch; the others count only
  // when that switch is on. The answer decides in prepTiming whether consecutive blocks may
  // overlap: a prepared pulse stands at the start of the next block and forbids it.
  if (m_TSatRequired && m_pTSat != nullptr && m_pTSat->isPrepared()) return true;
  if (!m_RegularSat) return false;
  for (long i = 0; m_pRSat != nullptr && i < m_NoOfRSats; ++i)
    if (m_pRSat[i].isPrepared()) return true;
  return (m_pCSatWater != nullptr && m_pCSatWater->isPrepared()) ||
         (m_pCSatFat != nullptr && m_pCSatFat->isPrepared()) || (m_pMSat != nullptr && m_pMSat->isPrepared());
}

void SeqBuildBlockKESPFCKernel::setPrepHardware(bool b) {
  for (long i = kMaxSegments - 1; i >= 0; --i) m_SRF01[i].setPrepHardware(b);
}

// One start time serves the whole pulse array, since each segment plays in an event block of its
// own with the same timing.
void SeqBuildBlockKESPFCKernel::setRFStart(long lStart_us) {
  for (long i = 0; i < kMaxSegments; ++i) m_SRF01[i].setStartTime(lStart_us);
}

// Reaches the excitation blocks beyond the segments in use too, so raising the segment count later
// leaves none with an old counter.
void SeqBuildBlockKESPFCKernel::passHadamardLoopCounter(long lCounter) {
  for (long i = kMaxSegments - 1; i >= 0; --i) m_SBBExcitation[i].setLoopCounter(lCounter);
}

void SeqBuildBlockKESPFCKernel::passHadamardSlicePosObject(sSLICE_POS* pSLC) {
  for (long i = kMaxSegments - 1; i >= 0; --i) m_SBBExcitation[i].setSlicePosObject(pSLC);
}

// Gives an event no length and no amplitude. It can still be given a start time and take part in
// the comparisons of prepTiming, where its end equals its start and so adds nothing.
void SeqBuildBlockKESPFCKernel::setDummyPulse(sGRAD_PULSE& rGrad) {
  rGrad.setAxis(SEQ::AXIS_SLICE);
  rGrad.prepAmplitude(0, 0, 0, 0.0);
}

void SeqBuildBlockKESPFCKernel::setdEnergyPerRequest_Ws() {
  double dEnergy = 0.0;
  // Dummy scans have negative numbers and use the excitation of segment 0, as runTiming does.
  // Example: two dummy scans, three segments and two passes give 2 x (3 E0 + E1 + E2).
  for (long i = -m_PrepScans; i < m_Segments; ++i)
    dEnergy += static_cast<double>(m_NoOfVenc) * m_SBBExcitation[std::max(i, 0L)].getEnergyPerRequest();
  m_dEnergyPerRequest_Ws = dEnergy;
}

// Zero until prep has succeeded, so an energy left from an earlier protocol is not reported for a
// failed one.
double SeqBuildBlockKESPFCKernel::getEnergyPerRequest() { return isPrepared() ? m_dEnergyPerRequest_Ws : 0.0; }

// ------------------------------------------------------------------------------------------------
// Trace output

void SeqBuildBlockKESPFCKernel::print() const { std::printf("%p", static_cast<const void*>(this)); }

namespace {
void line(std::ostream& o, const char* pszLabel, double v) {
  char acBuf[64];
  // Pads the label to 33 characters, so the values of the dump line up; a longer label is cut at
  // the buffer size rather than overrunning it.
  std::snprintf(acBuf, sizeof acBuf, "%-33s: ", pszLabel);
  o << acBuf << v << '\n';
}
// Two lines per gradient: the start time under the label, then ramp-up time, duration and
// amplitude.
void gradLine(std::ostream& o, const char* pszLabel, const sGRAD_PULSE& g) {
  line(o, pszLabel, static_cast<double>(g.getStartTime()));
  o << "                                  : " << g.getRampUpTime() << ' ' << g.getDuration() << ' '
    << g.getAmplitude() << '\n';
}
} // namespace

std::ostream& operator<<(std::ostream& o, const SeqBuildBlockKESPFCKernel& k) {
  o << "Dump of (some) Kernel variables\n" << "not much information here yet...........\n";
  line(o, "m_dEnergyPerRequest_Ws", k.m_dEnergyPerRequest_Ws);
  line(o, "m_Asymmetry", k.m_Asymmetry);
  line(o, "m_duration", static_cast<double>(k.m_duration));
  line(o, "m_echostart", static_cast<double>(k.m_echostart));
  line(o, "m_echostart2", static_cast<double>(k.m_echostart2));
  line(o, "m_GradMaxAmpl", k.m_GradMaxAmpl);
  line(o, "m_GradMinRiseTime", k.m_GradMinRiseTime);
  line(o, "m_KernelTimeBasic", static_cast<double>(k.m_KernelTimeBasic));
  line(o, "m_LineCounter", static_cast<double>(k.m_LineCounter));
  line(o, "m_lSBBDurationPerRequest_us", static_cast<double>(k.m_lDurationPerRequest_us));
  line(o, "m_PartitionCounter", static_cast<double>(k.m_PartitionCounter));
  gradLine(o, "m_PhaseStabDephase", k.m_PhaseStabDephase);
  line(o, "m_PhaseStabReadout", static_cast<double>(k.m_PhaseStabReadout.getStartTime()));
  gradLine(o, "m_PhaseStabRO", k.m_PhaseStabRO);
  line(o, "m_PhaseStabilizationBeforeROAllowed", k.m_PhaseStabilizationBeforeROAllowed);
  line(o, "m_PhaseStabilizationBeforeROSelected", k.m_PhaseStabilizationBeforeROSelected);
  line(o, "m_PhaseStabEarlyReadout", static_cast<double>(k.m_PhaseStabEarlyReadout.getStartTime()));
  gradLine(o, "m_PhaseStabEarlyRO", k.m_PhaseStabEarlyRO);
  line(o, "m_SBBExcitation[0].getlStartTimeInEventBlock()",
       static_cast<double>(k.m_SBBExcitation[0].getlStartTimeInEventBlock()));
  line(o, "m_SBBExcitation[0].getlRFCenterTime()", static_cast<double>(k.m_SBBExcitation[0].getlRFCenterTime()));
  line(o, "m_RFPrevSliceNormalCor", k.m_RFPrevSliceNormalCor);
  line(o, "m_RFPrevSliceNormalSag", k.m_RFPrevSliceNormalSag);
  line(o, "m_RFPrevSliceNormalTra", k.m_RFPrevSliceNormalTra);
  line(o, "m_RFPrevSlicePosCor", k.m_RFPrevSlicePosCor);
  line(o, "m_RFPrevSlicePosSag", k.m_RFPrevSlicePosSag);
  line(o, "m_RFPrevSlicePosTra", k.m_RFPrevSlicePosTra);
  line(o, "m_RFSpacing", static_cast<double>(k.m_RFSpacing));
  line(o, "m_RFSpoilIncrPrevSlice", k.m_RFSpoilIncrPrevSlice);
  line(o, "m_RFSpoilPhase", k.m_RFSpoilPhase);
  line(o, "m_RFSpoilPhasePrevSlice", k.m_RFSpoilPhasePrevSlice);
  line(o, "m_SegmentCounter", static_cast<double>(k.m_SegmentCounter));
  line(o, "m_Segments", static_cast<double>(k.m_Segments));
  line(o, "m_SliceCounter", static_cast<double>(k.m_SliceCounter));
  line(o, "m_SliceIndex", static_cast<double>(k.m_SliceIndex));
  line(o, "m_Readout", static_cast<double>(k.m_Readout.getStartTime()));
  line(o, "m_Readout2", static_cast<double>(k.m_Readout2.getStartTime()));
  gradLine(o, "m_RO", k.m_RO);
  gradLine(o, "m_RO2", k.m_RO2);
  gradLine(o, "m_ROComp", k.m_ROComp);
  gradLine(o, "m_ROComp2", k.m_ROComp2);
  gradLine(o, "m_ROComp2a", k.m_ROComp2a);
  gradLine(o, "m_ROComp2b", k.m_ROComp2b);
  gradLine(o, "m_ROComp2c", k.m_ROComp2c);
  gradLine(o, "m_RODephas", k.m_RODephas);
  line(o, "m_SRF01[0]", static_cast<double>(k.m_SRF01[0].getStartTime()));
  gradLine(o, "m_SSComp", k.m_SSComp);
  // The spoiler lies on one of two axes, chosen by prepSpoil from dimension, segments and passes,
  // so the dump names the axis before the timing.
  o << (k.m_SSpoil.getAxis() == SEQ::AXIS_READOUT ? " AXIS_READOUT" : " AXIS_SLICE") << '\n';
  gradLine(o, "m_SSpoil", k.m_SSpoil);
  gradLine(o, "m_SSRefoc", k.m_SSRefoc);
  gradLine(o, "m_TAB3D", k.m_TAB3D);
  gradLine(o, "m_TAB3DRefoc", k.m_TAB3DRefoc);
  gradLine(o, "m_TABPE", k.m_TABPE);
  gradLine(o, "m_TABPERefoc", k.m_TABPERefoc);
  return o;
}

std::istream& operator>>(std::istream& rIn, SeqBuildBlockKESPFCKernel&) { return rIn; }

void SeqBuildBlockKESPFCKernel::printstarttimes() const {
  const auto show = [](const char* pszLabel, long t) { std::printf("%-33s: %ld\n", pszLabel, t); };
  show("m_PhaseStabDephase", m_PhaseStabDephase.getStartTime());
  show("m_PhaseStabReadout", m_PhaseStabReadout.getStartTime());
  show("m_PhaseStabRO", m_PhaseStabRO.getStartTime());
  show("m_PhaseStabEarlyReadout", m_PhaseStabEarlyReadout.getStartTime());
  show("m_PhaseStabEarlyRO", m_PhaseStabEarlyRO.getStartTime());
  show("m_Readout", m_Readout.getStartTime());
  show("m_Readout2", m_Readout2.getStartTime());
  show("m_RO", m_RO.getStartTime());
  show("m_RO2", m_RO2.getStartTime());
  show("m_ROComp", m_ROComp.getStartTime());
  show("m_ROComp2", m_ROComp2.getStartTime());
  show("m_ROComp2a", m_ROComp2a.getStartTime());
  show("m_ROComp2b", m_ROComp2b.getStartTime());
  show("m_ROComp2c", m_ROComp2c.getStartTime());
  show("m_RODephas", m_RODephas.getStartTime());
  show("m_SRF01[0]", m_SRF01[0].getStartTime());
  show("m_SSComp", m_SSComp.getStartTime());
  show("m_SSpoil", m_SSpoil.getStartTime());
  show("m_SSRefoc", m_SSRefoc.getStartTime());
  show("m_TAB3D", m_TAB3D.getStartTime());
  show("m_TAB3DRefoc", m_TAB3DRefoc.getStartTime());
  show("m_TABPE", m_TABPE.getStartTime());
  show("m_TABPERefoc", m_TABPERefoc.getStartTime());
}

// ------------------------------------------------------------------------------------------------
// Preparation

bool SeqBuildBlockKESPFCKernel::prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  // Status and prepared mark are reset first. A step that fails returns early and leaves the
  // kernel unprepared, and run then plays nothing.
  setNLSStatus(kOk);
  resetPrepared();
  // Remembered for the whole preparation: while the dialog searches for limits, failures are
  // expected and the steps keep their traces quiet.
  m_ContextPrepForDialog = pSeqLim->isContextPrepForBinarySearch();
  // The gradient limits and the pulse factor come first, because the steps below read them.
  updateGradientPerformance(static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode()));
  setEmpiricalFactor(pMrProt);
  // The pulse yields the slice moment that prepSSGradient refocuses, and the readouts yield the
  // dwell times from which prepROGradient sizes the read gradients. Neither can move behind its
  // user.
  if (!prepSRF(pMrProt, pSeqLim, pSeqExpo) || !prepRO(pMrProt)) return false;
  // The normal limit of the compensating lobes. The velocity-encoding kernel lowers it around
  // single steps and puts this same value back.
  m_FlowGradAmplMax = m_GradMaxAmpl * m_GradScalingRefoc;
  // The order follows the data: the spoiler and the phase-stabilisation dephaser in prepPostRO
  // need the finished read gradients, and prepTiming needs the length of the events. The steps
  // that the velocity-encoding kernel overrides are reached from here.
  if (!prepSSGradient(pMrProt, pSeqLim, pSeqExpo) || !prepROGradient(pMrProt) || !prepTAB3D(pMrProt) ||
      !prepTAB(pMrProt, pSeqLim, pSeqExpo) || !prepPostRO(pMrProt) || !prepTiming(pMrProt))
    return false;
  // 2 stands for a phase-stabilisation readout before the image readout and 1 for one after it.
  // prepTiming takes that decision, so the export has to follow it.
  pSeqExpo->setPhaseStabScanPosition(m_PhaseStabilizationBeforeROSelected ? 2 : 1);
  m_Osc0.prep(0, 50);
  m_Osc1.prep(1, 50);
  // Needs the prepared excitation blocks and the current numbers of dummy scans, segments and
  // passes.
  setdEnergyPerRequest_Ws();
  m_Readout.Mdh().addToEvalInfoMask(MDH_ONLINE);
  m_WakeUp.setDuration(30);
  m_WakeUp.setIdent("WakeUp");
  // Set last, when no step can fail any more; run and getEnergyPerRequest depend on this mark.
  setPrepared();
  if ((m_DebugMaskRegistry & 0x80) != 0 && traceOutsideSearch())
    std::printf("%s: %p\n", kSource, static_cast<const void*>(this));
  return true;
}

bool SeqBuildBlockKESPFCKernel::prepSRF(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::prepSRF";
  // Fills the angle table for the segments in use, including the variable angles, before the loop
  // below hands the angles to the pulses.
  setFlipAngle(pMrProt->flipAngle());
  const long lType = pMrProt->txSpec().rfPulseType();
  const long lDim = dimensionOf(pMrProt);
  // These two system types play the 2D pulses longer, at 1.5 times the usual duration: 600 instead
  // of 400 us, 1500 instead of 1000 and 3000 instead of 2000. The 3D pulses are the same on all
  // systems.
  const bool bLong = SysProperties::isPellam() || SysProperties::isPemdor();
  long lDuration = 0;
  double dBWT = 0.0;
  // Checked before the pulse table, whose conditional expressions would treat another dimension as
  // 3D.
  if (lDim != 2 && lDim != 4) {
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", kFn, static_cast<int>(lDim));
    setNLSStatus(kSeqError);
    return false;
  }
  // The bandwidth is the product divided by the duration. In 2D the types give 5, 2 and 1.35 kHz
  // at the usual durations. In 3D duration and product grow together (6.4 in 1 ms, 12.7 in 2 ms,
  // 25.4 in 4 ms), so the bandwidth stays near 6.4 kHz while the slab profile gets sharper.
  switch (lType) {
  case 1:
    lDuration = lDim == 2 ? (bLong ? 600 : 400) : 1000;
    dBWT = lDim == 2 ? 2.0 : 6.4;
    break;
  case 2:
    lDuration = lDim == 2 ? (bLong ? 1500 : 1000) : 2000;
    dBWT = lDim == 2 ? 2.0 : 12.7;
    break;
  case 4:
    lDuration = lDim == 2 ? (bLong ? 3000 : 2000) : 4000;
    dBWT = lDim == 2 ? 2.7 : 25.4;
    break;
  default:
    SEQ_TRACE_ERROR("%s: Unknown rf-pulse type = %d  ", kFn, static_cast<int>(lType));
    setNLSStatus(kSeqError);
    return false;
  }
  // One sample for 5 us of pulse: 400 us give 80 samples. The durations above are multiples of 5
  // us, so nothing is lost in the division.
  const long lSamples = lDuration / 5;
  double adRise[3] = {SysProperties::getGradMinRiseTime(1), SysProperties::getGradMinRiseTime(2),
                      SysProperties::getGradMinRiseTime(4)};
  const auto eMode = static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode());
  const double dThickness = pMrProt->sliceSeries().front().thickness();
  // A separate pulse for each segment, because the flip angles may differ along the train;
  // duration, thickness and bandwidth are the same.
  for (long i = m_Segments - 1; i >= 0; --i) {
    sRF_PULSE_SINC& rf = m_SRF01[i];
    rf.setTypeExcitation();
    rf.setDuration(lDuration);
    rf.setFlipAngle(getFlipAngle(i));
    rf.setInitialPhase(0.0);
    rf.setSamples(lSamples);
    // Thickness and bandwidth-time product get the same factor, so the ratio of bandwidth to
    // thickness, and with it the slice gradient, does not change. In 3D a 100 mm slab is excited
    // as 80 mm.
    rf.setThickness(m_EmpiricalFactor * dThickness);
    char acIdent[32];
    // The identifiers count from 1 in two hexadecimal digits: segment 0 becomes 01KespFCE, and its
    // copy 01KespFCEH.
    std::snprintf(acIdent, sizeof acIdent, "%2.2lxKespFCE", static_cast<unsigned long>(i + 1));
    rf.setIdent(acIdent);
    rf.setBandwidthTimeProduct(m_EmpiricalFactor * dBWT);
    if (!rf.prepSinc(pMrProt, pSeqExpo)) {
      setNLSStatus(rf.getNLSStatus());
      return false;
    }
    // The transmitter must reach the flip angle the protocol asks (and the report shows).
    if (!clippedpulse::playsItsFlipAngle(rf, kFn, !traceOutsideSearch())) {
      setNLSStatus(rf.getNLSStatus());
      return false;
    }
    // Copied after the sinc preparation and the check of the flip angle, so the second pulse
    // equals the first in everything but its identifier.
    m_SRF01H[i] = rf;
    std::snprintf(acIdent, sizeof acIdent, "%2.2lxKespFCEH", static_cast<unsigned long>(i + 1));
    m_SRF01H[i].setIdent(acIdent);

    SeqBuildBlockHadamard& exc = m_SBBExcitation[i];
    exc.setHadamardPhase(90.0);
    exc.setMinRiseTimes(adRise, -1);
    exc.updateGradientPerformance(eMode);
    // The excitation block receives both pulses by address. They are members of this kernel, so
    // later changes of phase or start time reach the block as well.
    if (!exc.setPulses(&m_SRF01[i], &m_SRF01H[i], pMrProt, pSeqExpo)) {
      SEQ_TRACE_ERROR("%s: Error preparing Pulse #: 0x%lx  ", kFn, static_cast<unsigned long>(i));
      setNLSStatus(exc.getNLSStatus());
      return false;
    }
    // Handed over before prep of the block, together with the gradient mode, so that the block
    // computes its slice gradients within the same limits as the kernel.
    exc.setPointerToCalculationLimits(getPointerToCalculationLimits());
    exc.updateGradientPerformance(eMode);
    // A mode with the GSWD bit takes the protocol's mode for the slice lobes the block computes.
    exc.setGSWDGradientPerformance(pMrProt, pSeqLim);
    if (!exc.prep(pMrProt, pSeqLim, pSeqExpo)) {
      setNLSStatus(exc.getNLSStatus());
      return false;
    }
    // Starts the excitation as early as its own lead time permits. prepTiming counts the echo
    // times from this start plus the RF centre.
    exc.setStartTimeInEventBlock(exc.getRequiredLeadTime());
  }
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  // Tells the unit test the thickness really excited, which in 3D is 0.8 times the protocol's.
  if (lDim == 4 && m_EmpiricalFactor != 1.0) SeqUT.setRFThicknessInfo(&m_SRF01[0], m_SRF01[0].getThickness());
#endif
  return true;
}

bool SeqBuildBlockKESPFCKernel::prepRO(MrProt* pMrProt) {
  // The kernel has events for two readouts; a larger count would leave contrasts without one.
  if (m_Contrasts != 1 && m_Contrasts != 2) {
    SEQ_TRACE_ERROR("%s: Maximum of 2 contrasts are allowed, but %ld contrasts are selected _NLS_0x%lx",
                    "SeqBuildBlockKESPFCKernel::prepRO", m_Contrasts, static_cast<unsigned long>(kSeqError));
    setNLSStatus(kSeqError);
    return false;
  }
  const long N = pMrProt->kSpace().baseResolution();
  // A readout the stand-in refuses ends the preparation: it would never be played correctly.
  const auto prepOne = [&](sREADOUT& r, long lContrast) {
    // Truncation returns the intended column because setAsymmetry stores the fraction slightly
    // raised.
    r.Mdh().setKSpaceCentreColumn(static_cast<uint16_t>(static_cast<long>(N * m_Asymmetry)));
    // The protocol's dwell is per oversampled column and the readout wants it per column. Example:
    // 3900 ns and an oversampling factor of 2 give 7800 ns; the added 0.5 rounds to the nearest
    // integer.
    const double dDwell = static_cast<double>(pMrProt->rxSpec().effDwellTime()[lContrast]);
    const NLS_STATUS lStatus = r.prep(N, static_cast<long>(dDwell * m_ADCOSFactor + 0.5), false, 0);
    if (isFailure(lStatus)) {
      SEQ_TRACE_ERROR("%s: readout refused _NLS_0x%lx", "SeqBuildBlockKESPFCKernel::prepRO",
                      static_cast<unsigned long>(lStatus));
      setNLSStatus(lStatus);
      return false;
    }
    return true;
  };
  // With one contrast the second readout is left as it is; run checks its column count before it
  // computes frequency events for it.
  if (m_Contrasts == 2 && !prepOne(m_Readout2, 1)) return false;
  return prepOne(m_Readout, 0);
}

bool SeqBuildBlockKESPFCKernel::prepSSGradient(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::prepSSGradient";
  for (sGRAD_PULSE_TRAP* g : {&m_SSComp, &m_SSRefoc}) {
    g->setAxis(SEQ::AXIS_SLICE);
    // Slower ramps and a lower limit than the readout gradient, both from m_GradScalingRefoc. The
    // amplitude limit comes from the variable, not from the constant maximum, so that the
    // velocity-encoding kernel can lower it for this step.
    g->setMinRiseTime(m_GradMinRiseTime / m_GradScalingRefoc);
    g->setMaxMagnitude(m_FlowGradAmplMax);
  }
  SeqBuildBlockHadamard& exc = m_SBBExcitation[0];
  // Without flow compensation a single lobe refocuses the slice: m_SSComp carries the whole moment
  // and m_SSRefoc is empty. prepTiming can then place the pair in the same way in both cases.
  if (!m_NeedFlowCompCalculation) {
    const double f = getPointerToCalculationLimits() ? getPointerToCalculationLimits()->getFactorForSliceThickness(pMrProt) : 1.0;
    const double m = exc.getGSData().getdRequiredRefocusingMoment();
    // The lobe is first prepared for the moment times the thickness factor and checked, then
    // prepared again for the real moment. The first pass serves as a test: the protocol is
    // accepted only if the scaled lobe is within the limits too.
    if (!m_SSComp.prepSymmetricTOTShortestTime(m * f) || !m_SSComp.check() ||
        !m_SSComp.prepSymmetricTOTShortestTime(m) || !m_SSRefoc.prepAmplitude(0, 0, 0, 0.0)) {
      setNLSStatus(m_SSComp.getNLSStatus() != kOk ? m_SSComp.getNLSStatus() : m_SSRefoc.getNLSStatus());
      return false;
    }
  } else if (!calcSlicePair(pMrProt, pSeqLim, m_SSRefoc, m_SSComp, 0.0)) {
    setNLSStatus(kSeqError);
    if (traceOutsideSearch())
      SEQ_TRACE_ERROR("%s: Error in module: m_SBBExcitation[0].calculateShortestFlowCompGradients", kFn);
    return false;
  }
  // Checks the gradients of the excitation block itself, after the solver above may have worked
  // with it.
  if (!exc.checkGradients(pMrProt, pSeqLim)) {
    setNLSStatus(exc.getNLSStatus());
    return false;
  }
  for (sGRAD_PULSE_TRAP* g : {&m_SSComp, &m_SSRefoc}) {
    if (!g->check()) {
      setNLSStatus(g->getNLSStatus());
      return false;
    }
  }
  // The sum is reserved even when one lobe is empty. prepTiming demands this time between the end
  // of the slice selection and the partition table.
  m_MaxBPGradDuration[SLICE] = m_SSRefoc.getTotalTime() + m_SSComp.getTotalTime();
  return true;
}

// The excitation block solves the pair with its own gradient performance (entry 1); for the solve
// it gets the limits the kernel gave the lobes, and its own values back afterwards.
bool SeqBuildBlockKESPFCKernel::calcSlicePair(MrProt* pMrProt, SeqLim* pSeqLim, sGRAD_PULSE_TRAP& rLobe1,
                                             sGRAD_PULSE_TRAP& rLobe2, double dFirstMoment) {
  // The block of segment 0 solves for all segments, which share one slice timing.
  SeqBuildBlockHadamard& exc = m_SBBExcitation[0];
  constexpr SEQ::Gradients kModes[3] = {SEQ::GRAD_FAST, SEQ::GRAD_NORMAL, SEQ::GRAD_WHISPER};
  double adKeptMax[3], adKeptRise[3];
  // Entry 1 of the three modes is saved, since the solver reads its limits from there in the mode
  // the block is set to.
  for (int m = 0; m < 3; ++m) {
    adKeptMax[m] = exc.getMaxMagnitude(kModes[m], 1);
    adKeptRise[m] = exc.getMinRiseTime(kModes[m], 1);
  }
  // The three modes get the same values, so the solve works within the lobe's limits whichever
  // mode is active.
  const double adMax[3] = {rLobe1.getMaxMagnitude(), rLobe1.getMaxMagnitude(), rLobe1.getMaxMagnitude()};
  const double adRise[3] = {rLobe1.getMinRiseTime(), rLobe1.getMinRiseTime(), rLobe1.getMinRiseTime()};
  exc.setMaxMagnitudes(adMax, 1);
  exc.setMinRiseTimes(adRise, 1);
  const bool bOk = exc.calculateShortestFlowCompGradients(pMrProt, pSeqLim, &rLobe1, &rLobe2, dFirstMoment,
                                                          SEQ::AXIS_SLICE, 1.0);
  // Restored before the result is looked at, so a failed solve leaves the block with its own
  // limits as well.
  exc.setMaxMagnitudes(adKeptMax, 1);
  exc.setMinRiseTimes(adKeptRise, 1);
  return bOk;
}

// The stand-in's flow solver nulls the moments at the end of the gradient it is given; the kernel
// hands it the part of the readout gradient up to the echo (ramp-up and the plateau before the
// echo), so both moments vanish at the echo. lRampUp/dAmplitude describe that gradient's ramp
// into the plateau (for the rewinder after a readout: its ramp-down, the time reversed).
NLS_STATUS SeqBuildBlockKESPFCKernel::calcFlowCompPair(MrProt* pMrProt, double dVenc, long lRampUp,
                                                      long lPlateauBeforeEcho, double dAmplitude,
                                                      double dFactor, sGRAD_PULSE_TRAP& rLobe1,
                                                      sGRAD_PULSE_TRAP& rLobe2) {
  sGRAD_PULSE_TRAP model;
  model.setMaxMagnitude(rLobe1.getMaxMagnitude());
  model.setMinRiseTime(rLobe1.getMinRiseTime());
  // The second argument is the duration including the ramp, and the ramp-down is 0 because the
  // moments count up to the echo. Example: a ramp of 200 us and 1280 us to the echo give set(200,
  // 1480, 0, A). A negative plateau is taken as 0.
  model.set(lRampUp, lRampUp + std::max(0L, lPlateauBeforeEcho), 0, dAmplitude);
  const MeasNucleus nucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus());
  // Axis and limits are kept aside and written back after the solve, so the lobes leave with the
  // caller's settings and only timing and amplitude come from the solver.
  const long lAxis = rLobe1.getAxis();
  const double dMax = rLobe1.getMaxMagnitude();
  const double dRise = rLobe1.getMinRiseTime();
  const NLS_STATUS lStatus = fSUCalcShortestFlowComp(nucleus, dVenc, &model, 1.0, dFactor, &rLobe1, &rLobe2);
  for (sGRAD_PULSE_TRAP* g : {&rLobe1, &rLobe2}) {
    g->setAxis(lAxis);
    g->setMaxMagnitude(dMax);
    g->setMinRiseTime(dRise);
  }
  // The solver answers 0 when it finds no pair. isFailure would read 0 as success, so it is turned
  // into an error code here.
  return lStatus == 0 ? kSeqError : lStatus;
}

bool SeqBuildBlockKESPFCKernel::prepROGradient(MrProt* pMrProt) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::prepROGradient";
  // The readout gradient may use the full limits; only the lobes around it are restricted.
  m_RO.setAxis(SEQ::AXIS_READOUT);
  m_RO.setMaxMagnitude(m_GradMaxAmpl);
  m_RO.setMinRiseTime(m_GradMinRiseTime);
  // m_RODephas is played first and m_ROComp directly before the readout gradient. Their amplitude
  // limit is the variable one, which the velocity-encoding kernel lowers for this step.
  for (sGRAD_PULSE_TRAP* g : {&m_RODephas, &m_ROComp}) {
    g->setAxis(SEQ::AXIS_READOUT);
    g->setMaxMagnitude(m_FlowGradAmplMax);
    g->setMinRiseTime(m_RO.getMinRiseTime() / m_GradScalingRefoc);
  }
  KernelCalculationLimits* pLimits = getPointerToCalculationLimits();
  // The pixel-size factor enlarges the moments in the limit tests; without a limits object the
  // tests use the real moments.
  const double f = pLimits ? pLimits->getFactorForPixelSizeRO(pMrProt) : 1.0;
  const auto failWith = [&](const sGRAD_PULSE& g) {
    setNLSStatus(g.getNLSStatus());
    return false;
  };
  // The readout's dwell includes the oversampling factor; prepRO takes the dwell per oversampled
  // column, so both preparations give the gradient that spans the ADC.
  const auto prepReadGradient = [&](sGRAD_PULSE_RO& g, const sREADOUT& r) {
    long lUnused = 0;
    const double dDwell_ns = static_cast<double>(r.getDwellTime());
    // The first call takes the dwell in ns, the second in us per oversampled column: 7800 ns with
    // a factor of 2 become 3.9 us.
    return fSUCalcROGrad(&g, pMrProt, &lUnused, dDwell_ns, 0.0, f) && g.prepRO(pMrProt, dDwell_ns / 1000.0 / m_ADCOSFactor) && g.check();
  };
  // Moment-compensating lobe without flow compensation: the readout's moment up to the echo.
  const auto plainPrephaser = [&](sGRAD_PULSE_TRAP& g, const sGRAD_PULSE_RO& ro) {
    // The ramp counts with half its time because its amplitude rises linearly. Example: a plateau
    // of 2560 us, an echo in the middle and a ramp of 200 us give 1280 + 100 = 1380 us at full
    // amplitude.
    const double t = static_cast<double>(ro.getFlatTopTime()) * m_Asymmetry + static_cast<double>(ro.getRampUpTime() / 2);
    const double A = ro.getAmplitude();
    // The same two steps as for the slice: a checked trial with the scaled moment, then the lobe
    // with the moment it will really play.
    return g.prepSymmetricTOTShortestTime(-(A * t * f)) && g.check() && g.prepSymmetricTOTShortestTime(-(A * t));
  };
  const auto flowComp = [&](NLS_STATUS lStatus) {
    // The solver's failures are expected during the limit search of the dialog, so the trace is
    // left out there while the status is set in both cases.
    if (!isFailure(lStatus)) return true;
    setNLSStatus(lStatus);
    if (traceOutsideSearch()) SEQ_TRACE_ERROR("%s: Error in module: fSUCalcShortestFlowComp", kFn);
    return false;
  };
  // The pair before a readout gradient: flow compensated, or a zero lobe and the plain prephaser.
  const auto prephaserPair = [&](const sGRAD_PULSE_RO& ro, const sREADOUT& r, sGRAD_PULSE_TRAP& rFirst,
                                 sGRAD_PULSE_TRAP& rSecond) {
    if (m_NeedFlowCompCalculation) {
      // The time from the start of the readout to the echo, which is the part of the plateau whose
      // moments the pair has to cancel.
      const long lEcho = static_cast<long>(r.getDuration() * m_Asymmetry);
      if (!flowComp(calcFlowCompPair(pMrProt, 0.0, ro.getRampUpTime(), lEcho, ro.getAmplitude(), f, rFirst, rSecond)))
        return false;
    } else {
      // The first lobe is empty and the second does the whole prephasing; placement and playout
      // need no distinction between the two forms.
      if (!rFirst.prepAmplitude(0, 0, 0, 0.0)) return failWith(rFirst);
      if (!plainPrephaser(rSecond, ro)) return failWith(rSecond);
    }
    for (sGRAD_PULSE_TRAP* g : {&rFirst, &rSecond})
      if (!g->check()) return failWith(*g);
    return true;
  };
  // The gradient has to be final before its prephasers: amplitude and ramp time enter their
  // moments.
  if (!prepReadGradient(m_RO, m_Readout)) return failWith(m_RO);
  if (!prephaserPair(m_RO, m_Readout, m_RODephas, m_ROComp)) return false;
  // Time reserved before the readout gradient on the read axis; a velocity-encoded pass may raise
  // it afterwards.
  m_MaxBPGradDuration[READ] = m_RODephas.getTotalTime() + m_ROComp.getTotalTime();
  // The gradients below belong to the second contrast and remain untouched with one contrast.
  if (m_Contrasts != 2) return true;

  m_RO2.setAxis(m_RO.getAxis());
  m_RO2.setMaxMagnitude(m_RO.getMaxMagnitude());
  m_RO2.setMinRiseTime(m_RO.getMinRiseTime());
  // m_ROComp2 and m_ROComp2a follow the first readout gradient, m_ROComp2b and m_ROComp2c precede
  // the second. prepTiming places the first two from the left and the others from the right.
  for (sGRAD_PULSE_TRAP* g : {&m_ROComp2, &m_ROComp2a, &m_ROComp2b, &m_ROComp2c}) {
    g->setAxis(m_RO2.getAxis());
    g->setMaxMagnitude(m_RO2.getMaxMagnitude() * m_GradScalingRefoc);
    g->setMinRiseTime(m_RO2.getMinRiseTime() / m_GradScalingRefoc);
  }
  if (!prepReadGradient(m_RO2, m_Readout2)) return failWith(m_RO2);
  if (m_NeedFlowCompCalculation) {
    // Rewinder of readout 1: the same problem reversed in time from the end of m_RO.
    const long lAfterEcho1 = m_RO.getFlatTopTime() - static_cast<long>(m_Readout.getDuration() * m_Asymmetry);
    // In reversed time the solver's second lobe touches the readout gradient. That is why
    // m_ROComp2 is passed second although it is played first, directly after m_RO.
    if (!flowComp(calcFlowCompPair(pMrProt, 0.0, m_RO.getRampDownTime(), lAfterEcho1, m_RO.getAmplitude(), f,
                                   m_ROComp2a, m_ROComp2)))
      return false;
  } else if (!m_ROComp2.prepAmplitude(0, 0, 0, 0.0) || !m_ROComp2a.prepAmplitude(0, 0, 0, 0.0)) {
    return failWith(m_ROComp2);
  }
  for (sGRAD_PULSE_TRAP* g : {&m_ROComp2, &m_ROComp2a})
    if (!g->check()) return failWith(*g);
  // The second readout gets its prephasers in the same way as the first, with m_ROComp2c next to
  // the gradient.
  return prephaserPair(m_RO2, m_Readout2, m_ROComp2b, m_ROComp2c);
}

bool SeqBuildBlockKESPFCKernel::prepTAB3D(MrProt* pMrProt) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::prepTAB3D";
  // The encoding table and its rewinder share one set of limits, because both are given the timing
  // computed once below.
  for (sGRAD_PULSE_3D* g : {&m_TAB3D, &m_TAB3DRefoc}) {
    g->setAxis(SEQ::AXIS_SLICE);
    g->setMaxMagnitude(m_GradMaxAmpl * m_GradScalingRefoc);
    g->setMinRiseTime(m_GradMinRiseTime / m_GradScalingRefoc);
  }
  KernelCalculationLimits* pLimits = getPointerToCalculationLimits();
  // The moment step from one partition to the next, enlarged by the limit factor. It is used for
  // the timing only; the amplitudes follow later from the protocol.
  const double s = (pLimits ? pLimits->getFactorForPixelSize3D(pMrProt) : 1.0) * fGSLGet3DDeltaMoment(pMrProt);
  const long lDim = dimensionOf(pMrProt);
  // In 2D the two events are empty but stay in the timing comparisons. runTiming does not play
  // them.
  if (lDim == 2) {
    m_TAB3D.prepAmplitude(0, 0, 0, 0.0);
    m_TAB3DRefoc.prepAmplitude(0, 0, 0, 0.0);
  } else if (lDim == 4) {
    // Turns the protocol's codes into the measured fraction: 1 is 4/8, 2 is 5/8, 4 is 6/8 and 8 is
    // 7/8. Other codes mean a full measurement.
    double q = 1.0;
    switch (static_cast<long>(pMrProt->kSpace().slicePartialFourierFactor())) {
    case 1: q = 0.5; break;
    case 2: q = 0.625; break;
    case 4: q = 0.75; break;
    case 8: q = 0.875; break;
    default: q = 1.0;
    }
    // Goes in as the full number of partitions and comes back as the number to measure.
    long n = pMrProt->kSpace().partitions();
    const NLS_STATUS lStatus = pMrProt->kSpace().partitionsToMeasureWithPFF(n, q, 1, 0.5, 16);
    if (isFailure(lStatus)) {
      setNLSStatus(lStatus);
      return false;
    }
    const long P = pMrProt->kSpace().partitions();
    // The two ends of the table, counted from the centre partition. For 64 partitions of which 48
    // are measured they are -32 and 16; the upper one lies a step beyond the last partition
    // played.
    const long lFirst = -static_cast<long>(P * 0.5);
    const long lLast = n - static_cast<long>(P * 0.5);
    long lRamp = 0, lDuration = 0;
    // One ramp and one duration for the whole table, from the larger of the two ends, so the
    // partition steps change the amplitude and leave the timing alone.
    const NLS_STATUS lTab = fGSLGetShortestTabTiming(s, 1, 0.0, lFirst, lLast, m_TAB3D.getMaxMagnitude(),
                                                     m_TAB3D.getMinRiseTime(), &lRamp, &lDuration);
    if (isFailure(lTab)) {
      setNLSStatus(lTab);
      SEQ_TRACE_ERROR("%s: Error in module fGSLGetShortestTabTiming", kFn);
      return false;
    }
    // Prepared at the first partition and the rewinder at the upper end, so the checks at the end
    // of the method see the extreme amplitudes.
    if (!m_TAB3D.prep3D(lRamp, lDuration, lRamp, pMrProt, 1, 0.0, lFirst)) {
      setNLSStatus(m_TAB3D.getNLSStatus());
      return false;
    }
    if (!m_TAB3DRefoc.prep3D(lRamp, lDuration, lRamp, pMrProt, 2, 0.0, lLast)) {
      setNLSStatus(m_TAB3DRefoc.getNLSStatus());
      return false;
    }
  } else {
    setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: Dimension not allowed", kFn);
    return false;
  }
  // Runs for the empty 2D pulses too, which keeps one exit for both dimensions.
  for (sGRAD_PULSE_3D* g : {&m_TAB3D, &m_TAB3DRefoc}) {
    if (!g->check()) {
      setNLSStatus(g->getNLSStatus());
      return false;
    }
  }
  return true;
}

bool SeqBuildBlockKESPFCKernel::prepTAB(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::prepTAB";
  m_TABPE.setAxis(SEQ::AXIS_PHASE);
  m_TABPE.setMaxMagnitude(m_GradMaxAmpl * m_GradScalingRefoc);
  m_TABPE.setMinRiseTime(m_GradMinRiseTime / m_GradScalingRefoc);
  // m_TABPE_FC is the second lobe of the flow-compensated pair. m_TABPE_FCRef is a single-lobe
  // table, used instead of the pair in passes with velocity lobes on the phase axis.
  for (sGRAD_PULSE_PE* g : {&m_TABPE_FC, &m_TABPE_FCRef, &m_TABPERefoc}) {
    g->setAxis(m_TABPE.getAxis());
    g->setMaxMagnitude(m_TABPE.getMaxMagnitude());
    g->setMinRiseTime(m_TABPE.getMinRiseTime());
  }
  // Kept as a member because updateAmplitude turns the line number into a moment with it for each
  // line.
  m_dPEDeltaMoment = fGSLGetPEDeltaMoment(pMrProt);
  const long L = pMrProt->kSpace().phaseEncodingLines();
  // The ends of the table, counted from the centre line. With 256 lines of which 140 are measured
  // they are -128 and 12. m_LinesToMeasure comes from reorder, which therefore has to run before
  // prep.
  const long a = static_cast<long>(-0.5 * static_cast<double>(L));
  const long b = m_LinesToMeasure - static_cast<long>(0.5 * static_cast<double>(L));
  KernelCalculationLimits* pLimits = getPointerToCalculationLimits();
  const double k = pLimits ? pLimits->getFactorForPixelSizePE(pMrProt) : 1.0;
  const auto fail = [&](const RTEvent& e) {
    setNLSStatus(e.getNLSStatus());
    return false;
  };
  // Finds the shortest common timing for the two ends with the moment enlarged by k. The limits
  // are those of the pulse passed in.
  const auto tableTiming = [&](const sGRAD_PULSE& g, long& lRamp, long& lDuration) {
    const NLS_STATUS lStatus = fGSLGetShortestTabTiming(k * m_dPEDeltaMoment, 1, 0.0, a, b, g.getMaxMagnitude(),
                                                        g.getMinRiseTime(), &lRamp, &lDuration);
    if (!isFailure(lStatus)) return true;
    setNLSStatus(lStatus);
    SEQ_TRACE_ERROR("%s: Error in module fGSLGetShortestTabTiming", kFn);
    return false;
  };
  long lRamp = 0, lDuration = 0;
  // Without flow compensation one table lobe before the readout and one rewinder after it are
  // enough, and both have the same timing.
  if (!m_bFlowCompPhase) {
    if (!tableTiming(m_TABPE, lRamp, lDuration)) return false;
    if (!m_TABPE.prepPE(lRamp, lDuration, lRamp, pMrProt, 1, 0.0, a)) return fail(m_TABPE);
    if (!m_TABPERefoc.prepPE(lRamp, lDuration, lRamp, pMrProt, 2, 0.0, b)) return fail(m_TABPERefoc);
    if (!m_TABPE.check()) return fail(m_TABPE);
    if (!m_TABPERefoc.check()) return fail(m_TABPERefoc);
    // This branch reserves the length of the table itself; with flow compensation the two lobes
    // count together.
    m_MaxBPGradDuration[PHASE] = m_TABPE.getTotalTime();
    return true;
  }

  // Two lobes with one ramp, sized for the largest moment: the second ends at the readout start.
  const auto report = [&](NLS_STATUS lCode, const char* pszText, bool bTrace) {
    setNLSStatus(lCode);
    if (bTrace) SEQ_TRACE_ERROR("%s %s:_NLS_0x%lx", kFn, pszText, static_cast<unsigned long>(lCode));
    return false;
  };
  const bool bOutsideSearch = traceOutsideSearch();
  const bool bNormalContext = pSeqLim == nullptr || pSeqLim->isContextNormal();
  // Time from the start of the readout to the echo, on the 10 us raster.
  const double N = static_cast<double>(r10(m_Readout.getDuration() * m_Asymmetry));
  // The moments at the two ends of the table; the one larger in magnitude determines the size of
  // the pair.
  const double Ma = k * a * m_dPEDeltaMoment;
  const double Mb = k * b * m_dPEDeltaMoment;
  // One ramp for both lobes, long enough to reach either amplitude limit, as the closed formula
  // below assumes equal ramps.
  const long K = r10(static_cast<double>(static_cast<long>(
      std::max(m_TABPE_FC.getMinRiseTime() * m_TABPE_FC.getMaxMagnitude(), m_TABPE.getMinRiseTime() * m_TABPE.getMaxMagnitude()))));
  m_lRampDuration = K;
  const double G = std::min(m_TABPE_FC.getMaxMagnitude(), m_TABPE.getMaxMagnitude());
  // The amplitude limit is a divisor below, so a value close to zero ends the preparation with a
  // status.
  if (std::fabs(G) < m_dAmplitudeEpsilon)
    return report(kInvalidCase, "Invalid maximum gradient amplitude encountered", bOutsideSearch);
  const double M = std::max(std::fabs(Ma), std::fabs(Mb));
  // Minus the time at full amplitude that the moment needs. With the lobes at -G and +G the second
  // has to be longer than the first by M / G = -T.
  const double T = -M / G;
  const double dK = static_cast<double>(K);
  // The discriminant for the first duration, from D1 x D1 + K x D1 = (M/G) N + (M/G)^2 / 2 + (M/G)
  // K / 2. Example with K = 100, N = 1000, M/G = 100: D = 10000 + 20000 + 420000 = 450000, so
  // T1raw = (670.8 - 100) / 2 = 285.4.
  const double D = dK * dK + 2.0 * T * T - (4.0 * N + 2.0 * dK) * T;
  if (D < 0.0) return report(kInvalidCase, "Invalid arguennt for sqrt encountered", bOutsideSearch);
  const double T1raw = (std::sqrt(D) - dK) / 2.0;
  // The second duration solves a quadratic of its own with the roots Q - R/2 and Q + R/2. The
  // smaller root is taken if it is positive, else the larger. In the example above Q = -764.6 and
  // R = 2300, so T2raw = 385.4, longer than T1raw by M/G = 100.
  const double Q = T1raw - N - dK / 2.0;
  const double R = std::sqrt(dK * dK + 4.0 * N * dK + 8.0 * dK * T1raw + 4.0 * N * N + 8.0 * T1raw * T1raw);
  const double T2raw = Q > R / 2.0 ? Q - R / 2.0 : Q + R / 2.0;
  // Rounded up to the raster, 290 and 390 us in the example. This changes the moments slightly, so
  // the amplitudes are computed again from the rounded durations.
  long T1 = r10(T1raw);
  long T2 = r10(T2raw);
  // A duration includes the ramp-up, so a lobe shorter than K cannot be played. This happens for
  // small moments, and with no moment at all both durations are 0.
  if (K > T1 || K > T2) {
    if (std::labs(T1) < 1 && std::labs(T2) < 1) {
      m_lRampDuration = 0; // no moment to encode: both lobes vanish
    } else {
      // The pair at full amplitude would be shorter than its ramps: each lobe lasts at least its
      // ramp and plays below the maximum amplitude.
      T1 = std::max(T1, K);
      T2 = std::max(T2, K);
    }
  }
  if (m_lRampDuration > 0) {
    // The durations on the raster (and lobes raised to their ramps) can ask a lobe for more than
    // G at the outermost line: lengthen the lobe over the limit until both fit. The first lobe's
    // amplitude falls with its own duration, the second's with either.
    const double te = m_Readout.getDuration() * m_Asymmetry;
    // The larger of the scaled and the real moment, so the pair also fits when the limit factor is
    // below 1.
    const double M0 = std::max(M, std::max(std::labs(a), std::labs(b)) * m_dPEDeltaMoment);
    // In the running example the amplitudes are 0.976 G and 0.982 G, and the loop ends at once.
    // The bound on the steps keeps it finite.
    for (int i = 0; i < 100000; ++i) {
      FlowCompPEPair p;
      if (!flowCompPEPair(static_cast<double>(T1), static_cast<double>(T2), dK, te, M0, m_dAmplitudeEpsilon, p))
        return report(kInvalidCase, "Invalid divisor.", bOutsideSearch);
      // The second lobe is treated first because lengthening either lobe relieves it; the first
      // lobe is then corrected on its own.
      if (std::fabs(p.a2) > G) T2 += 10;
      else if (std::fabs(p.a1) > G) T1 += 10;
      else break;
    }
  }
  // Read after the correction above, which sets the ramp to 0 when there is nothing to encode.
  const long lK = m_lRampDuration;
  // Fixes the timing of the pair and leaves the amplitudes at 0; updateAmplitude sets them for
  // each line.
  if (!m_TABPE.prepAmplitude(lK, T1, lK, 0.0) || !m_TABPE_FC.prepAmplitude(lK, T2, lK, 0.0))
    return report(kSeqError, "Preparation of phase encoding gradient failed.\n", bNormalContext);
  // The rewinder needs no flow compensation, since it comes after the readout, so it is a single
  // lobe with the shortest table timing.
  if (!tableTiming(m_TABPERefoc, lRamp, lDuration)) return false;
  if (!m_TABPERefoc.prepPE(lRamp, lDuration, lRamp, pMrProt, 2, 0.0, b)) return fail(m_TABPERefoc);
  // Takes the same ramp and duration as the rewinder but encodes like the plain table. Its first
  // moment is cancelled by the velocity lobes.
  if (!m_TABPE_FCRef.prepPE(lRamp, lDuration, lRamp, pMrProt, 1, 0.0, a)) return fail(m_TABPE_FCRef);
  if (!m_TABPERefoc.check()) return fail(m_TABPERefoc);
  if (!m_TABPE_FCRef.check()) return fail(m_TABPE_FCRef);
  m_MaxBPGradDuration[PHASE] = m_TABPE_FC.getTotalTime() + m_TABPE.getTotalTime();
  return true;
}

bool SeqBuildBlockKESPFCKernel::prepPostRO(MrProt* pMrProt) {
  // With phase stabilisation off, the events become empty pulses instead of keeping the lengths of
  // an earlier protocol, since prepTiming goes on reading their end times.
  if (m_PhaseStabilization) {
    if (!prepPhaseStab(pMrProt)) return false;
  } else {
    for (sGRAD_PULSE* g : {static_cast<sGRAD_PULSE*>(&m_PhaseStabRO), static_cast<sGRAD_PULSE*>(&m_PhaseStabEarlyRO),
                           static_cast<sGRAD_PULSE*>(&m_PhaseStabDephase), static_cast<sGRAD_PULSE*>(&m_PhaseStabEarlyPre),
                           static_cast<sGRAD_PULSE*>(&m_PhaseStabEarlyPost)})
      setDummyPulse(*g);
  }
  // After the phase stabilisation, because the spoiler takes its sign from m_PhaseStabRO.
  return prepSpoil(pMrProt);
}

bool SeqBuildBlockKESPFCKernel::prepSpoil(MrProt* pMrProt) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::prepSpoil";
  const long lDim = dimensionOf(pMrProt);
  const auto fail = [&]() {
    setNLSStatus(m_SSpoil.getNLSStatus());
    return false;
  };
  if (lDim != 2 && lDim != 4) {
    setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: Dimension not allowed", kFn);
    return false;
  }
  // With several blocks in a request the 2D spoiler lies on the slice axis, where it can run into
  // the slice selection of the next block. Otherwise it lies on the read axis.
  if (lDim == 2 && (m_Segments > 1 || m_NoOfVenc > 1)) {
    m_SSpoil.setAxis(SEQ::AXIS_SLICE);
    const GradAxisDataForSBBExcitation& gs = m_SBBExcitation[0].getGSData();
    // The last amplitude of the slice selection. Above 10 the spoiler copies it together with the
    // ramp time, so that its ramp-down matches the slice ramp-up that may overlap it in the next
    // block.
    const double A = gs.getdLastAmplitude();
    if (A > 10.0) {
      const auto eMode = static_cast<SEQ::Gradients>(pMrProt->gradSpec().mode());
      // The copied amplitude belongs to the excitation block, so its limits apply here and not the
      // reduced ones of the kernel.
      m_SSpoil.setMaxMagnitude(m_SBBExcitation[0].getMaxMagnitude(eMode, 0));
      m_SSpoil.setMinRiseTime(m_SBBExcitation[0].getMinRiseTime(eMode, 0));
      if (!m_SSpoil.prepAmplitude(gs.getlRampTime(), 950, gs.getlRampTime(), A)) return fail();
    } else {
      m_SSpoil.setMaxMagnitude(m_GradMaxAmpl * m_GradScalingRefoc);
      m_SSpoil.setMinRiseTime(m_GradMinRiseTime / m_GradScalingRefoc);
      // For a weak slice gradient the spoiler uses amplitude 10 with the shortest ramp on the
      // raster. The duration of 950 us includes that ramp.
      const long r = r10(m_SSpoil.getMinRiseTime() * 10.0);
      if (!m_SSpoil.prepAmplitude(r, 950, r, 10.0)) return fail();
    }
  } else {
    m_SSpoil.setAxis(SEQ::AXIS_READOUT);
    m_SSpoil.setMaxMagnitude(m_GradMaxAmpl * m_GradScalingRefoc);
    m_SSpoil.setMinRiseTime(m_GradMinRiseTime / m_GradScalingRefoc);
    // Half the moment of the last readout gradient in its direction, so it adds to the dephasing
    // the readout leaves behind.
    double dMoment = 0.5 * (m_Contrasts == 2 ? m_RO2 : m_RO).getMomentumTOT();
    // With phase stabilisation the spoiler follows m_PhaseStabRO, which has the opposite polarity
    // to the image readout, so it takes that sign. prepTiming changes it again if the early
    // position is chosen.
    if (m_PhaseStabilization) dMoment = std::copysign(std::fabs(dMoment), m_PhaseStabRO.getMomentumTOT());
    if (!m_SSpoil.prepSymmetricTOTShortestTime(dMoment)) return fail();
  }
  return m_SSpoil.check() || fail();
}

bool SeqBuildBlockKESPFCKernel::prepPhaseStab(MrProt* pMrProt) {
  const long N = pMrProt->kSpace().baseResolution();
  const auto fail = [&](const RTEvent& e) {
    setNLSStatus(e.getNLSStatus());
    return false;
  };
  // The dwell per oversampled column, rounded up to 100 ns. Example: 1000 us, 256 columns and a
  // factor of 2 give 1953.1 ns, raised to 2000; the dwell per column is then 4000 ns and the
  // readout lasts 1024 us.
  const double w = std::ceil(static_cast<double>(m_PhaseStabilizationRODuration) * 1000.0 / static_cast<double>(N) /
                             m_ADCOSFactor * 0.01) * 100.0;
  const long lDwell = static_cast<long>(w * m_ADCOSFactor);
  if (isFailure(m_PhaseStabReadout.prep(N, lDwell, false, 0))) return fail(m_PhaseStabReadout);
  // The echo of this readout lies in the middle, whatever asymmetry the image readout has.
  m_PhaseStabReadout.Mdh().setKSpaceCentreColumn(static_cast<uint16_t>(static_cast<long>(N * 0.5)));
  // Both positions are prepared, because prepTiming decides later which one fits. The copy gets
  // its own identifier and is then prepared again.
  m_PhaseStabEarlyReadout = m_PhaseStabReadout;
  m_PhaseStabEarlyReadout.setIdent("PhaseStabEarlyReadout");
  if (isFailure(m_PhaseStabEarlyReadout.prep(N, lDwell, false, 0))) return fail(m_PhaseStabEarlyReadout);

  KernelCalculationLimits* pLimits = getPointerToCalculationLimits();
  const double f = pLimits ? pLimits->getFactorForPixelSizeRO(pMrProt) : 1.0;
  m_PhaseStabRO.setAxis(SEQ::AXIS_READOUT);
  m_PhaseStabRO.setMaxMagnitude(m_GradMaxAmpl);
  m_PhaseStabRO.setMinRiseTime(m_GradMinRiseTime);
  long lUnused = 0;
  const double dDwell_ns = static_cast<double>(m_PhaseStabReadout.getDwellTime());
  // The gradient is computed as for an image readout and then reversed, so it runs against the
  // image readout and needs less dephasing in between.
  if (!fSUCalcROGrad(&m_PhaseStabRO, pMrProt, &lUnused, dDwell_ns, 0.0, f) ||
      !m_PhaseStabRO.prepRO(pMrProt, dDwell_ns / 1000.0 / m_ADCOSFactor) || !m_PhaseStabRO.prepAmplitude(-m_PhaseStabRO.getAmplitude()) ||
      !m_PhaseStabRO.check())
    return fail(m_PhaseStabRO);
  // The early gradient has the same shape and polarity; only identifier and position differ.
  m_PhaseStabEarlyRO = m_PhaseStabRO;
  m_PhaseStabEarlyRO.setIdent("PhaseStabEarlyRO");
  if (!m_PhaseStabEarlyRO.prep()) return fail(m_PhaseStabEarlyRO);

  m_PhaseStabDephase.setAxis(SEQ::AXIS_READOUT);
  m_PhaseStabDephase.setMaxMagnitude(m_GradMaxAmpl);
  m_PhaseStabDephase.setMinRiseTime(m_GradMinRiseTime);
  const sGRAD_PULSE_RO& last = m_Contrasts == 2 ? m_RO2 : m_RO;
  // Time from the start of the last readout gradient to its echo, where its moment is balanced.
  const long lEcho = last.getRampUpTime() + static_cast<long>(last.getFlatTopTime() * m_Asymmetry);
  // The read moment collected from that echo to the end of the gradient.
  const double e = last.getMomentum(lEcho, last.getTotalTime());
  // The moment of the stabilisation gradient from its start to the middle of its plateau.
  const double h = m_PhaseStabRO.getMomentum(0L, m_PhaseStabRO.getRampUpTime() + m_PhaseStabRO.getFlatTopTime() / 2);
  // The dephaser cancels both parts, so the read moment is zero again in the middle of the
  // stabilisation readout. Example: e = 13800 and h = -3000 give a dephaser of -10800.
  if (!m_PhaseStabDephase.prepSymmetricTOTShortestTime(-(h + e)) || !m_PhaseStabDephase.check())
    return fail(m_PhaseStabDephase);

  for (sGRAD_PULSE_TRAP* g : {&m_PhaseStabEarlyPre, &m_PhaseStabEarlyPost}) {
    g->setAxis(SEQ::AXIS_READOUT);
    g->setMaxMagnitude(m_GradMaxAmpl);
    g->setMinRiseTime(m_GradMinRiseTime);
    // Two lobes of the readout's shape with minus half its amplitude, one before and one after it:
    // -1/2 + 1 - 1/2 = 0. The group leaves no net read moment, and through its symmetry no first
    // moment either, so the image readout behind it is not disturbed.
    if (!g->prepAmplitude(m_PhaseStabEarlyRO.getRampUpTime(), m_PhaseStabEarlyRO.getDuration(),
                          m_PhaseStabEarlyRO.getRampDownTime(), -0.5 * m_PhaseStabEarlyRO.getAmplitude()) ||
        !g->check())
      return fail(*g);
  }
  m_PhaseStabEarlyPost.setIdent("PhaseStabEarlyPost");
  return true;
}

// ------------------------------------------------------------------------------------------------
// Timing

void SeqBuildBlockKESPFCKernel::moveUpEndTime(sGRAD_PULSE& rA, sGRAD_PULSE& rB, eEndType eType) {
  // Moves the first pulse later until its ramp-down starts no earlier than that of the second. The
  // second pulse stays, and the first is not moved to an earlier time.
  if ((eType == EndAtRampDownStart || eType == EndAtBoth) && rampDownStart(rB) > rampDownStart(rA))
    rA.setStartTime(rampDownStart(rB) - rA.getDuration());
  // Tested after the step above with the start it may have changed, so EndAtBoth satisfies both
  // conditions.
  if ((eType == EndAtEnd || eType == EndAtBoth) && endOf(rB) > endOf(rA)) endAt(rA, endOf(rB));
}

void SeqBuildBlockKESPFCKernel::moveUpStartTime(sGRAD_PULSE_TRAP& rA, sGRAD_PULSE_TRAP& rB, eStartType eType) {
  // The counterpart for starts: it compares either the beginning of the plateaus or the starts
  // themselves, and again moves only the first pulse, and only later.
  if (eType == StartAtRampUpEnd) {
    const long lEndB = rB.getStartTime() + rB.getRampUpTime();
    if (lEndB > rA.getStartTime() + rA.getRampUpTime()) rA.setStartTime(lEndB - rA.getRampUpTime());
  } else if (rB.getStartTime() > rA.getStartTime()) {
    rA.setStartTime(rB.getStartTime());
  }
}

// The earliest end of the block on the raster that is not before lTime and leaves the hardware gap
// between the readout and the next pulse. Example: a readout ending at 5560, lTime 5570 and a gap
// of 20 give 5580.
long SeqBuildBlockKESPFCKernel::prepEndTiming(long lTime, sREADOUT& rReadout) {
  const double dEnd = static_cast<double>(rReadout.getStartTime()) + rReadout.getDuration();
  long g = lTime - static_cast<long>(dEnd);
  const long lGap = SysProperties::getMinDurationBetweenReadoutAndRFPulse();
  if (lGap >= g) g = lGap;
  g = r10(static_cast<double>(g));
  return r10(static_cast<double>(rReadout.getStartTime() + g) + rReadout.getDuration());
}

long SeqBuildBlockKESPFCKernel::prepPhaseStabTiming(long lTime, sREADOUT& rReadout) {
  // With phase stabilisation off, the empty events still get a start time on the raster, so that
  // the maxima in prepTiming see sensible values.
  if (!m_PhaseStabilization) {
    m_PhaseStabReadout.setStartTime(r10(static_cast<double>(lTime)));
    const long t = r10(static_cast<double>(lTime));
    for (RTEvent* e : {static_cast<RTEvent*>(&m_PhaseStabRO), static_cast<RTEvent*>(&m_PhaseStabDephase),
                       static_cast<RTEvent*>(&m_PhasStabzSet), static_cast<RTEvent*>(&m_PhasStabzNeg)})
      e->setStartTime(t);
    return t;
  }
  // The dephaser starts at the time given. All that follows is counted from it, so prepTiming may
  // call this again with a later time to move the group.
  m_PhaseStabDephase.setStartTime(r10(static_cast<double>(lTime)));
  long c = 0;
  if (m_PhaseStabDephase.getAmplitude() * m_PhaseStabRO.getAmplitude() >= 0.0) {
    // With the same polarity the ramp-down of the dephaser and the ramp-up of the readout gradient
    // may overlap; the plateau begins after the longer of the two ramps.
    const long lSum = m_PhaseStabDephase.getStartTime() + m_PhaseStabDephase.getDuration() +
                      std::max(m_PhaseStabRO.getRampUpTime(), m_PhaseStabDephase.getRampDownTime());
    c = lSum;
    const long lExtra = m_PhaseStabDephase.getStartTime() + m_PhaseStabDephase.getRampUpTime() - lSum;
    if (lExtra >= 0) c += lExtra;
  } else {
    // With opposite polarity the dephaser ends first and the full ramp-up follows.
    c = endOf(m_PhaseStabDephase) + m_PhaseStabRO.getRampUpTime();
  }
  // The dwell per oversampled column in us, from which the system derives the gap it needs between
  // two readouts.
  const double dDwell_us = static_cast<double>(rReadout.getDwellTime()) * 0.001 / m_ADCOSFactor;
  // What is missing to the required gap. Example: a readout ending at 5950, a plateau from 6000
  // and a gap of 100 leave 50, so the stabilisation readout starts at 6050.
  double x = static_cast<double>(static_cast<long>(SysProperties::getMinDurationBetweenReadoutAndReadout(dDwell_us)) -
                                 static_cast<long>(static_cast<double>(c) -
                                                   (static_cast<double>(rReadout.getStartTime()) + rReadout.getDuration())));
  if (x < 0.0) x = 0.0;
  x = fitValueToIncrement(0.0, 3.6e9, x, 10.0);
  m_PhaseStabReadout.setStartTime(c + static_cast<long>(x + 0.1));
  // The ramp-up ends exactly when sampling starts, so the samples lie on the plateau.
  m_PhaseStabRO.setStartTime(m_PhaseStabReadout.getStartTime() - m_PhaseStabRO.getRampUpTime());
  // The first phase event stands at the start of the readout and the second at its rounded end,
  // where it takes the receiver phase back.
  m_PhasStabzSet.setStartTime(m_PhaseStabReadout.getStartTime());
  m_PhasStabzNeg.setStartTime(m_PhaseStabReadout.getStartTime() + m_PhaseStabReadout.getRoundedDuration(1));
  return endOf(m_PhaseStabRO);
}

bool SeqBuildBlockKESPFCKernel::prepTiming(MrProt* pMrProt) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::prepTiming";
  // Segment 0 stands for all: the segments share one set of start times, and run picks only the
  // pulse by segment.
  const SeqBuildBlockHadamard& exc = m_SBBExcitation[0];
  const long s_exc = exc.getlStartTimeInEventBlock();
  const long c_exc = exc.getlRFCenterTime();
  const long l_exc = const_cast<SeqBuildBlockHadamard&>(exc).getDurationPerRequest();
  const long e_GS = exc.getGSData().getlEndTime();
  const long r_GS = exc.getGSData().getlRampTime();
  const long lDim = dimensionOf(pMrProt);
  const long N = pMrProt->kSpace().baseResolution();
  const bool b2 = m_Contrasts == 2;
  // TE[iContrast] leaves lMissing us too little for the events that must lie before its readout
  // (the gradients of a direction may grow with the time they are given). Not traced
  // (the minimum-TE search fails here by design), but kept with the values for a driver that shows
  // why a step failed without a message.
  const auto tooShort = [&](int iContrast, long lMissing, const char* pszEvents) {
    // The note is built for the driver and not traced. The missing time is a lower bound, as the
    // comment above explains.
    char tText[160];
    std::snprintf(tText, sizeof tText, "TE[%d] = %ld us leaves %ld us too little for %s", iContrast,
                  static_cast<long>(pMrProt->te()[iContrast]), lMissing, pszEvents);
    setNLSStatus(kTooShort, kFn, tText, 0);
    return false;
  };
  const auto dimensionError = [&]() {
    setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: Dimension not allowed", kFn);
    return false;
  };
  const auto readoutEnd = [](const sREADOUT& r) { return static_cast<double>(r.getStartTime()) + r.getDuration(); };
  // The readout starts on the raster at or before the point that puts the echo at TE.
  const auto placeReadout = [&](sREADOUT& r, long lEcho, sFREQ_PHASE& set, sFREQ_PHASE& neg) {
    // Example: an echo at 3500 us, a readout of 2560 us and an asymmetry of 0.5 give a start at
    // 3500 - 1280 = 2220.
    r.setStartTime(d10(static_cast<double>(lEcho - static_cast<long>(r.getDuration() * m_Asymmetry))));
    set.setStartTime(r.getStartTime());
    neg.setStartTime(r.getStartTime() + r.getRoundedDuration(1));
  };

  // Echo times outside the hour a block can last would overflow the event times below.
  for (long lContrast = 0; lContrast < (b2 ? 2 : 1); ++lContrast) {
    const long lTE = pMrProt->te()[lContrast];
    if (lTE < 0 || lTE > 3600000000L) {
      setNLSStatus(kSeqError);
      SEQ_TRACE_ERROR("%s: TE = %ld us is outside 0..3600000000 us", kFn, lTE);
      return false;
    }
  }

  // The refocusing lobe starts where the slice selection ends, and the second lobe follows without
  // a gap.
  m_SSRefoc.setStartTime(s_exc + e_GS);
  m_SSComp.setStartTime(endOf(m_SSRefoc));

  // The echo time counts from the centre of the RF pulse, not from the start of the block.
  m_echostart = s_exc + c_exc + pMrProt->te()[0];
  placeReadout(m_Readout, m_echostart, m_ADC01zSet, m_ADC01zNeg);
  const long lDur1Half = static_cast<long>(m_Readout.getDuration() * 0.5);
  // The end of the part of the readout that other gradients must leave alone. For the echo at 3500
  // and a start at 2220, the smaller of 4780 and 4770 is 4770. With an asymmetry of 0.25 the
  // readout runs from 2860 to 5420, and the protected part ends at 4770 as well.
  m_ADCEndNoOS = r10(std::min(readoutEnd(m_Readout), static_cast<double>(m_echostart + lDur1Half - 10)));

  // The gradients of the three directions before the first readout each move with TE[0]: all are
  // placed before TE[0] is refused, so that the note gives the largest lack.
  long lMissing0 = 0;
  const char* pszEvents0 = "";
  const auto lack0 = [&](long lMissing, const char* pszEvents) {
    // Only the largest lack is kept, since it is what TE[0] has to grow by at least.
    if (lMissing > lMissing0) {
      lMissing0 = lMissing;
      pszEvents0 = pszEvents;
    }
  };
  const auto tooShort1 = [&](long lMissing, const char* pszEvents) {
    // If TE[0] already lacks time, that is reported in place of TE[1], because the second contrast
    // cannot be solved before the first.
    return lMissing0 > 0 ? tooShort(0, lMissing0, pszEvents0) : tooShort(1, lMissing, pszEvents);
  };

  // The partition table ends at the start of the readout and may overlap the readout ramp, which
  // is on another axis. On the slice axis it must not meet the refocusing lobes, which the next
  // line checks with the reserved time.
  endAt(m_TAB3D, m_Readout.getStartTime());
  lack0(m_SSRefoc.getStartTime() + m_MaxBPGradDuration[SLICE] - m_TAB3D.getStartTime(),
        "the slice-direction gradients before the readout");

  if (b2) {
    m_echostart2 = s_exc + c_exc + pMrProt->te()[1];
    placeReadout(m_Readout2, m_echostart2, m_ADC02zSet, m_ADC02zNeg);
    // The first readout has to be over before the second starts. The lack is rounded up and at
    // least 1, so it cannot be reported as 0.
    if (readoutEnd(m_Readout) > static_cast<double>(m_Readout2.getStartTime()))
      return tooShort1(
          std::max(1L, static_cast<long>(std::ceil(readoutEnd(m_Readout) -
                                                   static_cast<double>(m_Readout2.getStartTime())))),
          "the first readout before the second");
  }

  // The plateau begins with the first sample, and the two lobes before the gradient are lined up
  // backwards from its start.
  m_RO.setStartTime(m_Readout.getStartTime() - m_RO.getRampUpTime());
  endAt(m_ROComp, m_RO.getStartTime());
  endAt(m_RODephas, m_ROComp.getStartTime());
  // Reserved lobes plus ramp-up against the time between the end of the excitation and the
  // readout. The reserve is the maximum over the passes, so the check covers velocity lobes longer
  // than the two lobes placed above.
  lack0(m_MaxBPGradDuration[READ] + m_RO.getRampUpTime() - (m_Readout.getStartTime() - l_exc - s_exc),
        "the readout-direction gradients before the readout");

  if (b2) {
    m_RO2.setStartTime(m_Readout2.getStartTime() - m_RO2.getRampUpTime());
    // The rewinders of the first readout are placed forwards from its gradient, the prephasers of
    // the second backwards from its own. The two groups have to leave no overlap in the middle.
    m_ROComp2.setStartTime(endOf(m_RO));
    m_ROComp2a.setStartTime(endOf(m_ROComp2));
    endAt(m_ROComp2c, m_RO2.getStartTime());
    endAt(m_ROComp2b, m_ROComp2c.getStartTime());
    if (m_ROComp2b.getStartTime() < endOf(m_ROComp2a)) {
      if (lMissing0 <= 0 && traceOutsideSearch())
        SEQ_TRACE_ERROR("%s: Cannot fit: %ld in %ld", kFn, endOf(m_ROComp2a), m_ROComp2b.getStartTime());
      return tooShort1(endOf(m_ROComp2a) - m_ROComp2b.getStartTime(), "the gradients between the readouts");
    }
  }

  if (m_bFlowCompPhase) {
    // The single-lobe table and the second lobe of the pair end at the same time because they
    // replace each other: a pass plays either the table with its velocity lobes or the pair.
    endAt(m_TABPE_FCRef, m_Readout.getStartTime());
    endAt(m_TABPE_FC, m_Readout.getStartTime());
    endAt(m_TABPE, m_TABPE_FC.getStartTime());
    // The earlier start of the two alternatives counts: velocity lobes in front of the single
    // table, or the first lobe of the pair. It must not lie before the end of the excitation.
    lack0(s_exc + l_exc -
              std::min(m_TABPE_FCRef.getStartTime() - m_MaxBPGradDuration[PHASE], m_TABPE.getStartTime()),
          "the phase-direction gradients before the readout");
  } else {
    // Without flow compensation the table ends where the readout gradient begins to ramp, and the
    // reserved time lies in front of the table, where velocity lobes on the phase axis would
    // stand.
    endAt(m_TABPE, m_RO.getStartTime());
    lack0(s_exc + l_exc - (m_TABPE.getStartTime() - m_MaxBPGradDuration[PHASE]),
          "the phase-direction gradients before the readout");
  }
  if (lMissing0 > 0)
    return tooShort(0, lMissing0, pszEvents0);

  // With one contrast the rewinder may start as soon as the protected part ends. With two it waits
  // for the full end of the second readout.
  m_TABPERefoc.setStartTime(b2 ? r10(static_cast<double>(static_cast<long>(readoutEnd(m_Readout2)))) : m_ADCEndNoOS);

  long t3 = 0;
  if (lDim == 2) {
    sGRAD_PULSE_RO& last = b2 ? m_RO2 : m_RO;
    if (b2) {
      // With a single segment the spoiler may start on the ramp-down of the readout gradient; with
      // several it starts after the sampled part, as it gets its final place further below.
      m_SSpoil.setStartTime(m_Segments == 1 ? rampDownStart(m_RO2)
                                            : m_Readout2.getStartTime() + m_Readout2.getRoundedDuration(10));
      prepPhaseStabTiming(endOf(m_RO2), m_Readout2);
    } else {
      m_SSpoil.setStartTime(m_Segments == 1 ? rampDownStart(m_RO) : m_ADCEndNoOS);
      if (m_RO.getAmplitude() * m_PhaseStabDephase.getAmplitude() > 0.0) {
        // Cut the readout gradient at the end of the protected ADC part and move its moment into
        // the phase-stabilisation prephaser.
        const long x = rampDownStart(m_RO) - m_ADCEndNoOS;
        if (x > 0) {
          // The shorter duration has to be prepared and checked before its amplitude is used for
          // the moment below.
          m_RO.setDuration(m_RO.getDuration() - x);
          if (!m_RO.prep() || !m_RO.check()) {
            setNLSStatus(m_RO.getNLSStatus());
            return false;
          }
          // Keeps the sum of both moments. Example: cutting 40 us at amplitude 10 adds 400 to the
          // dephaser, so the stabilisation echo stays in the middle of its readout.
          const double dMoment = m_PhaseStabDephase.getMomentumTOT() + m_RO.getAmplitude() * static_cast<double>(x);
          if (!m_PhaseStabDephase.prepSymmetricTOTShortestTime(dMoment) || !m_PhaseStabDephase.check()) {
            setNLSStatus(m_PhaseStabDephase.getNLSStatus());
            return false;
          }
        }
        const long y = m_PhaseStabDephase.getDuration() + m_SSpoil.getStartTime() - endOf(m_RO);
        prepPhaseStabTiming(m_SSpoil.getStartTime() + (y >= 1 ? y : 0), m_Readout);
      } else {
        prepPhaseStabTiming(m_RO.getStartTime() + (m_PhaseStabilization ? m_RO.getTotalTime() : m_RO.getDuration()),
                            m_Readout);
      }
      // The dephaser's ramp-down must not begin before the readout gradient has ended; if it does,
      // the whole group is placed again with this point as the limit.
      if (m_PhaseStabilization && rampDownStart(m_PhaseStabDephase) < endOf(m_RO))
        prepPhaseStabTiming(endOf(m_RO) - m_PhaseStabDephase.getDuration(), m_Readout);
      // With one segment the spoiler may ramp up while the readout gradient ramps down, but its
      // plateau starts no earlier than the end of that gradient.
      if (m_Segments == 1)
        m_SSpoil.setStartTime(std::max(m_SSpoil.getStartTime(), endOf(m_RO) - m_SSpoil.getRampUpTime()));
    }
    // The spoiler is the last to go down: both the start and the end of its ramp-down are pushed
    // behind those of the read gradient and of the phase rewinder.
    moveUpEndTime(m_SSpoil, last, EndAtBoth);
    moveUpEndTime(m_SSpoil, m_TABPERefoc, EndAtBoth);
    t3 = m_SSpoil.getStartTime();
  } else if (lDim == 4) {
    // With opposite polarity the spoiler waits for the end of the readout gradient; otherwise it
    // joins it at the start of its ramp-down.
    m_SSpoil.setStartTime(m_RO.getAmplitude() * m_PhaseStabDephase.getAmplitude() < 0.0 ? endOf(m_RO) : rampDownStart(m_RO));
    prepPhaseStabTiming(m_SSpoil.getStartTime(), m_Readout);
    // In 3D the partition rewinder starts as soon as the protected part of the readout is over,
    // independently of the spoiler.
    t3 = r10(static_cast<double>(m_ADCEndNoOS));
  } else {
    return dimensionError();
  }
  m_TAB3DRefoc.setStartTime(t3);

  const auto earliestAfterReadout = [&]() {
    // The first gradient switched after sampling. From here on the samples are spoiled by other
    // gradients, which sets the post cut-off.
    return std::min({m_SSpoil.getStartTime(), m_TABPERefoc.getStartTime(), m_TAB3DRefoc.getStartTime()});
  };
  const auto cutOff = [&](sREADOUT& r, long lEndNoOS, const char* pszLabel) {
    // m_duration serves as a working value: it enters as an absolute time and leaves as the usable
    // length of the readout. A gradient starting inside the protected part is an error.
    if (m_duration < lEndNoOS) {
      setNLSStatus(kSeqError);
      if (traceOutsideSearch()) {
        SEQ_TRACE_ERROR("%s: Non-RO pulses start too early during ADC Period. ", kFn);
        SEQ_TRACE_ERROR("%s: This is an internal design error, reload with default protocol.", kFn);
        SEQ_TRACE_ERROR(pszLabel, kFn, m_duration, lEndNoOS);
      }
      return false;
    }
    m_duration -= r.getStartTime();
    // The share of the readout after the usable part, turned into columns. Example: 2550 of 2560
    // us with 256 columns give 256 x 0.0039 = 1 column to cut. A usable length beyond the readout
    // gives 0.
    const double dFactor = 1.0 - static_cast<double>(m_duration) / r.getDuration();
    r.Mdh().setPostCutOff(static_cast<uint16_t>(dFactor < 0.0 ? 0 : static_cast<long>(static_cast<double>(N) * dFactor)));
    return true;
  };
  // Between two readouts no rewinder or spoiler starts, so the first readout is usable to its
  // rounded end; with one contrast the first gradient afterwards decides.
  m_duration = b2 ? m_Readout.getStartTime() + m_Readout.getRoundedDuration(10) : earliestAfterReadout();
  if (!cutOff(m_Readout, m_ADCEndNoOS, "%s: Duration: %ld and ADCEndNoOS: %ld")) return false;
  if (b2) {
    const long lDur2Half = static_cast<long>(m_Readout2.getDuration() * 0.5);
    // The protected part of the second readout, computed around its own echo by the same rule as
    // for the first.
    m_ADCEndNoOS2 = r10(std::min(readoutEnd(m_Readout2), static_cast<double>(m_echostart2 + lDur2Half - 10)));
    m_duration = earliestAfterReadout();
    if (!cutOff(m_Readout2, m_ADCEndNoOS2, "%s: Duration: %ld and ADCEndNoOS2: %ld")) return false;
  }

  if (m_PhaseStabilization) {
    // Total length of the early group, which has to fit before the first read lobe.
    const long S = m_PhaseStabEarlyPost.getTotalTime() + m_PhaseStabEarlyPre.getTotalTime() + m_PhaseStabEarlyRO.getTotalTime();
    const long lDephas = m_RODephas.getStartTime();
    const bool bDebug = (m_DebugMaskRegistry & 0x08) != 0 && traceOutsideSearch();
    // Two conditions for the early position: the group starts after the excitation, and its
    // readout gradient starts after the slice lobes have ended. The lobe before it may still
    // overlap the slice lobes.
    if (m_PhaseStabilizationBeforeROAllowed && s_exc + l_exc < lDephas - S &&
        lDephas - S + m_PhaseStabEarlyPre.getTotalTime() > endOf(m_SSComp)) {
      m_PhaseStabilizationBeforeROSelected = true;
      if (bDebug) std::printf("%s: PhaseStab before ReadOut\n", kSource);
      // The group is played as lobe, readout gradient, lobe, and ends where the first read lobe
      // begins. The middle part is placed last because it depends on the trailing lobe.
      m_PhaseStabEarlyPre.setStartTime(lDephas - S);
      endAt(m_PhaseStabEarlyPost, lDephas);
      endAt(m_PhaseStabEarlyRO, m_PhaseStabEarlyPost.getStartTime());
      m_PhaseStabEarlyReadout.setStartTime(m_PhaseStabEarlyRO.getStartTime() + m_PhaseStabEarlyRO.getRampUpTime());
      if (m_SSpoil.getAxis() == SEQ::AXIS_READOUT) {
        const double A = m_RO.getAmplitude();
        // The expression is the spoiler's magnitude with the sign of the readout gradient. In this
        // position no stabilisation gradient follows the image readout, so the spoiler continues
        // in the direction of the latter. A readout amplitude near zero skips the division.
        if (std::fabs(A) > m_dAmplitudeEpsilon &&
            !m_SSpoil.prepSymmetricTOTShortestTime(A * std::fabs(m_SSpoil.getMomentumTOT() / A))) {
          setNLSStatus(m_SSpoil.getNLSStatus());
          return false;
        }
      }
      // The phase events are shared by both positions and have to move with the choice; run plays
      // them wherever they were put here.
      m_PhasStabzSet.setStartTime(m_PhaseStabEarlyReadout.getStartTime());
      m_PhasStabzNeg.setStartTime(m_PhaseStabEarlyReadout.getStartTime() + m_PhaseStabEarlyReadout.getRoundedDuration(1));
    } else {
      m_PhaseStabilizationBeforeROSelected = false;
      if (bDebug) std::printf("%s: PhaseStab after ReadOut\n", kSource);
      // The late readout starts its plateau after both rewinders have ended, so it samples the
      // centre of k-space, and no earlier than prepPhaseStabTiming allowed.
      long Q = std::max(endOf(m_TABPERefoc), endOf(m_TAB3DRefoc));
      Q = std::max(Q, m_PhaseStabRO.getStartTime() + m_PhaseStabRO.getRampUpTime());
      m_PhaseStabRO.setStartTime(Q - m_PhaseStabRO.getRampUpTime());
      m_PhaseStabReadout.setStartTime(Q);
      m_PhasStabzSet.setStartTime(m_PhaseStabReadout.getStartTime());
      m_PhasStabzNeg.setStartTime(m_PhaseStabReadout.getStartTime() + m_PhaseStabReadout.getRoundedDuration(1));
    }
  }

  // The spoiler's place is corrected once more, since the stabilisation gradient may just have
  // moved. On the same axis the next step also keeps the spoiler's plateau behind the end of that
  // gradient.
  m_SSpoil.setStartTime(std::max(m_SSpoil.getStartTime(), rampDownStart(m_PhaseStabRO)));
  if (m_PhaseStabilization && m_SSpoil.getAxis() == SEQ::AXIS_READOUT)
    m_SSpoil.setStartTime(std::max(m_SSpoil.getStartTime(), endOf(m_PhaseStabRO) - m_SSpoil.getRampUpTime()));

  if (lDim == 2)
    m_RFSpacing = 0;
  else if (lDim == 4)
    m_RFSpacing = rampDownStart(m_TAB3DRefoc);
  else
    return dimensionError();
  // The distance between two blocks has to cover the gradients up to the start of their
  // ramp-downs; the ramp-downs themselves may reach into the next block.
  m_RFSpacing = std::max({m_RFSpacing, rampDownStart(m_SSpoil), rampDownStart(m_PhaseStabRO), rampDownStart(m_TABPERefoc)});
  const bool bLatePhaseStab = m_PhaseStabilization && !m_PhaseStabilizationBeforeROSelected;
  // Adds the hardware gap after the readout that is really the last one: the late stabilisation
  // readout, or else the last image readout.
  m_RFSpacing = prepEndTiming(m_RFSpacing, bLatePhaseStab ? m_PhaseStabReadout : (b2 ? m_Readout2 : m_Readout));

  if (lDim == 2 && m_Segments > 1) {
    // With several segments the spoiler is moved to the end of the block, so that its ramp-down
    // starts at the block distance and falls together with the ramp-up of the next slice
    // selection.
    m_SSpoil.setStartTime(r10(static_cast<double>(m_RFSpacing - m_SSpoil.getDuration())));
    endAt(m_TAB3DRefoc, m_SSpoil.getStartTime());
    moveUpEndTime(m_SSpoil, b2 ? m_RO2 : m_RO, EndAtEnd);
    moveUpEndTime(m_SSpoil, m_TABPERefoc, EndAtEnd);
    moveUpEndTime(m_SSpoil, m_PhaseStabRO, EndAtEnd);
    // The three moves above may have pushed the spoiler later, so the distance is raised again to
    // the start of its ramp-down.
    m_RFSpacing = std::max(m_RFSpacing, rampDownStart(m_SSpoil));
    m_KernelTimeBasic = endOf(m_SSpoil);
  } else if (lDim == 2 || lDim == 4) {
    // The basic time runs to the true end of the last event, ramps included. It is the length of
    // the last block of a request.
    m_KernelTimeBasic = std::max({endOf(m_SSpoil), endOf(m_TABPERefoc), m_RFSpacing, endOf(m_TAB3DRefoc), endOf(m_PhaseStabRO)});
  } else {
    return dimensionError();
  }
  // The tail of a block may overlap the next one by its lead time and one slice ramp. Example: a
  // basic time of 6000, a ramp of 100 and a lead of 50 need a distance of at least 5850.
  m_RFSpacing = std::max(m_RFSpacing, m_KernelTimeBasic - r_GS - s_exc);
  // With a saturation pulse in between, the next block does not start with the slice selection, so
  // the overlap is given up.
  if (isSatPulseInKernel()) m_RFSpacing = m_KernelTimeBasic;
  // Last, because it uses the basic time and the distance. The segmented variants answer it with
  // their own count of blocks.
  calcDurationPerRequest();
  return true;
}

void SeqBuildBlockKESPFCKernel::calcDurationPerRequest() {
  // The last block counts with its full length and the others with their distance. Example: three
  // segments, two dummy scans and two passes make 10 blocks, so basic time + 9 x distance.
  const long n = (m_Segments + m_PrepScans) * m_NoOfVenc;
  long lDuration = m_KernelTimeBasic + (n - 1) * m_RFSpacing;
  if (m_RegularSat) {
    // The saturation blocks are played before each block of the request, dummy scans included, so
    // their time counts n times.
    for (long i = 0; m_pRSat != nullptr && i < m_NoOfRSats; ++i) lDuration += n * m_pRSat[i].getDurationPerRequest();
    if (m_pMSat) lDuration += n * m_pMSat->getDurationPerRequest();
    if (m_pCSatWater) lDuration += n * m_pCSatWater->getDurationPerRequest();
    if (m_pCSatFat) lDuration += n * m_pCSatFat->getDurationPerRequest();
  }
  if (m_TSatRequired && m_pTSat) lDuration += n * m_pTSat->getDurationPerRequest();
  // One spoiling gradient follows the saturation pulses of a block, no matter how many of them
  // were played.
  if ((m_RegularSat || m_TSatRequired) && m_pSpoilGrad) lDuration += n * m_pSpoilGrad->getDurationPerRequest();
  setDurationPerRequest(lDuration);
}

// ------------------------------------------------------------------------------------------------
// Reordering

bool SeqBuildBlockKESPFCKernel::isRetroForm(MrProt* pMrProt) {
  long lSignalHigh = 0, lMethodHigh = 0, lSignalLow = 0, lMethodLow = 0;
  pMrProt->physiology().getPhysioMode(lSignalHigh, lMethodHigh, lSignalLow, lMethodLow);
  // In this form the caller picks segment and pass, and run plays a single block for each call
  // instead of the whole train.
  return lMethodHigh == 8;
}

bool SeqBuildBlockKESPFCKernel::initializeReorderMethod(MrProt* pMrProt, SeqLim*) {
  switch (dimensionOf(pMrProt)) {
  case 2:
    // The retrospective form needs its own order of lines and a fresh gating state; the other 2D
    // form uses method 3.
    if (isRetroForm(pMrProt)) {
      m_Reorder.setReorderMethod(4);
      m_Reorder.resetRetroGating();
    } else {
      m_Reorder.setReorderMethod(3);
    }
    return true;
  case 4:
    // Refused with a status, as the 3D order has no place for a segmented line loop.
    if (pMrProt->fastImaging().segments() > 1) {
      setNLSStatus(kSeqError);
      std::printf("No segmentation allowed with 3D\n");
      return false;
    }
    m_Reorder.setReorderMethod(2);
    return true;
  default:
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", "SeqBuildBlockKESPFCKernel::initializeReorderMethod",
                    static_cast<int>(dimensionOf(pMrProt)));
    return true;
  }
}

bool SeqBuildBlockKESPFCKernel::reorder(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::reorder";
  if (!initializeReorderMethod(pMrProt, pSeqLim)) return false;
  const long lMethod = m_Reorder.getReorderMethod();
  // The range covers the three methods chosen above; it also catches a value left in place for an
  // unknown dimension.
  if (lMethod < 2 || lMethod > 4) {
    SEQ_TRACE_ERROR("%s: Unknown reorder method: = %d\n", kFn, static_cast<int>(lMethod));
    setNLSStatus(kSeqError);
    return false;
  }
  if (!m_Reorder.prep(pMrProt, pSeqLim, pSeqExpo)) {
    setNLSStatus(m_Reorder.getNLSStatus());
    return false;
  }
  const long lDim = dimensionOf(pMrProt);
  if (lDim == 2) {
    // The reference line is only checked and adjusted while the protocol is being updated, since
    // this may change the protocol.
    if (pSeqLim->isContextPrepForMrProtUpdate() &&
        !fPATCheckAndUpdateReferenceLineNumber(pMrProt, pSeqLim, &m_Reorder, 24))
      return false;
  } else if (lDim != 4) {
    SEQ_TRACE_ERROR("%s: Unknown sequence dimension = %d  ", kFn, static_cast<int>(lDim));
  }
  const long R = m_Reorder.getAccelerationFactor();
  const long n = m_Reorder.getNoOfRefLines();
  const long c = m_Reorder.getKSCenterLin();
  const long h = m_Reorder.getHighestLine();
  long a1 = 0, a2 = 0;
  // Counts the reference lines that the accelerated grid does not contain already, below and above
  // the centre. Example: factor 2 and 24 lines give p = 12, a1 = 12 - 6 = 6 and a2 = 11 - 5 = 6.
  if (R != 0 && m_Reorder.isRefLinesSwitchOn()) {
    const long p = n / 2;
    a1 = p - p / R;
    a2 = (n - p - 1) - (n - p - 1) / R;
  }
  m_LinesToMeasure = R != 0 ? c / R + (h - c) / R + a2 + a1 + 1 : a2 + a1 + 1;
  return true;
}

long SeqBuildBlockKESPFCKernel::getNoOfReorderIndices() { return m_Reorder.getNoOfReorderIndices(); }

void SeqBuildBlockKESPFCKernel::enableCheckMode() { m_Reorder.setCheckModeFlag(1); }
void SeqBuildBlockKESPFCKernel::disableCheckMode() { m_Reorder.setCheckModeFlag(0); }

// Sets no flags here; it prints the order when the debug bit asks for it. The flags come from the
// queries in run.
bool SeqBuildBlockKESPFCKernel::setFTFlags(SeqExpo*) {
  if ((m_DebugMaskRegistry & 0x80) != 0 && traceOutsideSearch()) m_Reorder.printData("SeqBuildBlockKESPFCKernel.reorder");
  return true;
}

// Translates the loop counters into k-space positions. It has to run after the counters are set
// and before the encoding gradients are computed from the positions.
void SeqBuildBlockKESPFCKernel::setCurrentIndices() {
  const long lIndices = getNoOfReorderIndices();
  const long lBase = m_PartitionCounter * m_LinesToMeasure + m_LineCounter * m_Reorder.getLineStep();
  // The index is limited to the table, and an empty table gives 0.
  m_Reorder.setCurrentBaseIndex(lIndices > 0 ? std::clamp(lBase, 0L, lIndices - 1) : 0);
  // Dummy scans have negative segment numbers and take the line of segment 0, so they run with the
  // gradients of the first real scan.
  const long s = m_SegmentCounter < 0 ? 0 : m_SegmentCounter;
  m_CurrentLine = m_Reorder.getLinNo(s);
  // The gradients need the distance from the centre, the header the absolute number; both are
  // kept.
  m_CurrentLineFromCenter = m_CurrentLine - m_Reorder.getKSCenterLin();
  m_CurrentPartition = m_Reorder.getParNo(s);
  m_CurrentPartitionFromCenter = m_CurrentPartition - m_Reorder.getKSCenterPar();
}

void SeqBuildBlockKESPFCKernel::setUnitTestMode() { m_UnitTestMode = m_KernelMode == 8 ? 9 : 11; }

bool SeqBuildBlockKESPFCKernel::CalculatePhaseEncode(MrProt* pMrProt, sGRAD_PULSE_PE& rPE) {
  // The mode bits 0x02 and 0x10 replace the line by the centre line, so the table is played
  // without encoding.
  const long k = (m_KernelMode & 0x12) != 0 ? 0 : m_CurrentLineFromCenter;
  if (rPE.prepPE(pMrProt, k)) return true;
  setNLSStatus(rPE.getNLSStatus());
  return false;
}

bool SeqBuildBlockKESPFCKernel::Calculate3DEncode(MrProt* pMrProt, sGRAD_PULSE_3D& r3D) {
  // The same rule for the partitions as in CalculatePhaseEncode. The timing fixed in prepTAB3D is
  // kept and only the amplitude changes.
  const long k = (m_KernelMode & 0x12) != 0 ? 0 : m_CurrentPartitionFromCenter;
  if (r3D.prep3D(pMrProt, k)) return true;
  setNLSStatus(r3D.getNLSStatus());
  return false;
}

bool SeqBuildBlockKESPFCKernel::updateAmplitude(long lLineFromCenter) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::updateAmplitude";
  const double M0 = static_cast<double>(lLineFromCenter) * m_dPEDeltaMoment;
  // The echo's distance from the readout start, exactly: the pair's first moment vanishes there.
  const double te = m_Readout.getDuration() * m_Asymmetry;
  // The durations and the ramp are those fixed in prepTAB, so this step can only change amplitudes
  // and the block timing stays valid.
  const double D1 = static_cast<double>(m_TABPE.getDuration());
  const double D2 = static_cast<double>(m_TABPE_FC.getDuration());
  const double K = static_cast<double>(m_lRampDuration);
  const auto checked = [&](sGRAD_PULSE_PE& g, const char* pszLabel) {
    if (g.check()) return true;
    setNLSStatus(g.getNLSStatus(), pszLabel, nullptr, 1);
    return false;
  };
  // The centre line needs no moment. Both lobes are set to 0 explicitly, because they still hold
  // the amplitudes of the line before.
  if (std::fabs(M0) <= m_dAmplitudeEpsilon) {
    m_TABPE.prepAmplitude(0.0);
    m_TABPE_FC.prepAmplitude(0.0);
    return checked(m_TABPE, "m_TABPE.check") && checked(m_TABPE_FC, "m_TABPE_FC.check");
  }
  if (m_bFlowCompPhase) {
    FlowCompPEPair p;
    // Reached when a lobe has no duration although the line asks for a moment.
    if (!flowCompPEPair(D1, D2, K, te, M0, m_dAmplitudeEpsilon, p)) {
      setNLSStatus(kInvalidCase, kFn, "Invalid divisor.", 1);
      return false;
    }
    m_TABPE.prepAmplitude(p.a1);
    if (!checked(m_TABPE, "m_TABPE.check")) return false;
    m_TABPE_FC.prepAmplitude(p.a2);
    return checked(m_TABPE_FC, "m_TABPE_FC.check");
  }
  // Without flow compensation the single lobe carries the whole moment of the line.
  m_TABPE.prepMomentumTOT(M0);
  return checked(m_TABPE, "m_TABPE.check");
}

bool SeqBuildBlockKESPFCKernel::fq_PE_run(MrProt*, SeqLim* pSeqLim, SeqExpo*, sSLICE_POS*) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::fq_PE_run";
  // A start time of -1 marks an event that has not been placed, which means that prepTiming has
  // not run.
  if (m_TABPE.getStartTime() == -1) {
    setNLSStatus(kInvalidCase);
    if (pSeqLim == nullptr || pSeqLim->isContextNormal()) SEQ_TRACE_ERROR("%s: No valid start time has been defined", kFn);
    return false;
  }
  // Sets the amplitudes for the current line, so setCurrentIndices has to come before this call.
  if (!updateAmplitude(m_CurrentLineFromCenter)) {
    SEQ_TRACE_ERROR("%s: Update of gradient amplitude for next phase encoding step failed.", kFn);
    setNLSStatus(kInvalidCase);
    return false;
  }
  // The second lobe exists only in the flow-compensated form (it is never placed otherwise).
  return m_TABPE.run(0) && (!m_bFlowCompPhase || m_TABPE_FC.run(0));
}

// ------------------------------------------------------------------------------------------------
// RF spoiling and saturation

double SeqBuildBlockKESPFCKernel::getSpoilPhaseNextRF(MrProt* pMrProt) {
  // A preview of the phase that run will compute for its next pulse. It stores nothing, so it can
  // be asked repeatedly without disturbing the series.
  if (pMrProt->fastImaging().RFSpoiling() == 0) return 0.0;
  return std::fmod(m_RFSpoilIncrement + 50.0 + m_RFSpoilPhase, 360000.0);
}

bool SeqBuildBlockKESPFCKernel::verifyRFSpoil(MrProt* pMrProt, SeqLim* pSeqLim, long lMode) {
  // Without RF spoiling there is no phase history to check, and the stored values stay untouched.
  if (pMrProt->fastImaging().RFSpoiling() == 0) return true;
  const long x = lMode == -1 ? m_SliceCounter : (lMode == 0 ? 1 : 0);
  const long y = m_SliceCounter;
  // The phase, the increment and the position and normal of the previous slice are members handed
  // over by address, so this call is what carries the history from one slice to the next.
  const NLS_STATUS lStatus =
      fSUVerifyRFSpoil(pMrProt, pSeqLim, x, y, &m_RFSpoilPhase, &m_RFSpoilIncrement, &m_RFSpoilPhasePrevSlice,
                       &m_RFSpoilIncrPrevSlice, &m_RFPrevSlicePosSag, &m_RFPrevSlicePosCor, &m_RFPrevSlicePosTra,
                       &m_RFPrevSliceNormalSag, &m_RFPrevSliceNormalCor, &m_RFPrevSliceNormalTra);
  setNLSStatus(lStatus);
  if (lStatus >= 0x40000000u) {
    SEQ_TRACE_ERROR("%s: Error in module: fSUVerifyRFSpoil", "SeqBuildBlockKESPFCKernel::verifyRFSpoil");
    return false;
  }
  return true;
}

bool SeqBuildBlockKESPFCKernel::runSats(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  const auto ran = [&](SeqBuildBlock* pBlock) {
    // A block that does not exist counts as played, so the calls below need no null tests.
    if (pBlock == nullptr || pBlock->run(pMrProt, pSeqLim, pSeqExpo, pSLC)) return true;
    setNLSStatus(pBlock->getNLSStatus());
    return false;
  };
  // This method is called before run opens its own event block, because the saturation blocks come
  // before the excitation and are played on their own.
  if (m_RegularSat) {
    if (!ran(m_pMSat)) return false;
    for (long i = m_NoOfRSats - 1; m_pRSat != nullptr && i >= 0; --i) {
      // The saturation pulses follow the same spoiling phase as the excitation; run has advanced
      // it just before.
      m_pRSat[i].setPhaseInc(m_RFSpoilPhase / 100.0);
      if (!ran(&m_pRSat[i])) return false;
    }
    if (m_pCSatWater) m_pCSatWater->setRFPhase(m_RFSpoilPhase / 100.0);
    if (m_pCSatFat) m_pCSatFat->setRFPhase(m_RFSpoilPhase / 100.0);
    if (!ran(m_pCSatFat) || !ran(m_pCSatWater)) return false;
  }
  if (m_TSatRequired && m_pTSat != nullptr) {
    enableTestCase(35, 34);
    // Dummy scans may use another gap for this pulse. The unit test would see a varying offset, so
    // the case is switched off for those scans and on again above for the next one.
    if (m_SegmentCounter < 0 && m_FirstTSatOffset) {
      m_pTSat->setFirstSegmentGap(true, m_FirstTSatGap);
      disableTestCase(35, 34, "Different offset for TSat in first segment");
    }
    m_pTSat->setPhaseInc(m_RFSpoilPhase / 100.0);
    if (!ran(m_pTSat)) return false;
  }
  // After the saturation pulses, one spoiling gradient removes the magnetisation they tipped.
  if (m_RegularSat || m_TSatRequired) return ran(m_pSpoilGrad);
  return true;
}

// ------------------------------------------------------------------------------------------------
// Run

bool SeqBuildBlockKESPFCKernel::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::run";
  // An unprepared kernel is skipped without an error; the caller sees success and nothing is
  // played.
  if (!isPrepared()) return true;
  const bool bRetro = isRetroForm(pMrProt);
  // The acquisition counter starts at 0, so with three averages the last one has the counter 2.
  m_Reorder.setIsLastAverage(pMrProt->averages() == m_Readout.Mdh().getAcquisitionCounter() + 1);
  // The caller marks the end of a slice, concatenation or measurement for the whole request. The
  // marks are saved here and given below to the block they belong to.
  const bool bLastInMeas = hasFlag(m_Readout, MDH_LASTSCANINMEAS);
  const bool bLastInConcat = hasFlag(m_Readout, MDH_LASTSCANINCONCAT);
  bool bLastInSlice = hasFlag(m_Readout, MDH_LASTSCANINSLICE);
  // The receiver side needs the position of the k-space centre with the data; it is the same for
  // the whole request, so it is written once.
  m_Readout.Mdh().setKSpaceCentreLineNo(static_cast<uint16_t>(m_Reorder.getKSCenterLin()));
  m_Readout.Mdh().setKSpaceCentrePartitionNo(static_cast<uint16_t>(m_Reorder.getKSCenterPar()));
  const SeqBuildBlockHadamard& exc0 = m_SBBExcitation[0];
  const long s_exc = exc0.getlStartTimeInEventBlock();
  const long c_exc = exc0.getlRFCenterTime();
  const bool bLatePhaseStab = m_PhaseStabilization && !m_PhaseStabilizationBeforeROSelected;

  // Outside the retrospective form the loop runs from the dummy scans, counted with negative
  // numbers, to the last segment. With two dummy scans and three segments s takes the values -2 to
  // 2.
  const long sFirst = bRetro ? m_SegmentCounter : -m_PrepScans;
  const long sEnd = bRetro ? m_SegmentCounter + 1 : m_Segments;
  for (long s = sFirst; s < sEnd; ++s) {
    if (!bRetro) m_SegmentCounter = s;
    // In the retrospective form the segment field of the header carries the line counter.
    if (bRetro) m_Readout.Mdh().setSegmentCounter(static_cast<uint16_t>(m_LineCounter));
    setCurrentIndices();
    setUnitTestMode();
    // The amplitudes for the line are set before the event block is opened, since they are the
    // same for all velocity passes of the segment.
    if (!CalculatePhaseEncode(pMrProt, m_TABPE) || !CalculatePhaseEncode(pMrProt, m_TABPERefoc) ||
        (m_bFlowCompPhase && !CalculatePhaseEncode(pMrProt, m_TABPE_FCRef)) || !Calculate3DEncode(pMrProt, m_TAB3D) ||
        !Calculate3DEncode(pMrProt, m_TAB3DRefoc))
      return false;
    // Dummy scans play pulses and gradients only, so there is no header to fill in for them.
    const bool bReal = s >= 0;
    if (bReal) {
      const long seg = s;
      if (bRetro) {
        // The retrospective form takes the end-of-slice mark from the order of lines, because the
        // caller plays the blocks one at a time.
        bLastInSlice = m_Reorder.isLastScanInSlice(seg);
        setFlag(m_Readout, MDH_LASTSCANINSLICE, bLastInSlice);
      }
      MdhProxy& mdh = m_Readout.Mdh();
      mdh.setLineCounter(static_cast<uint16_t>(m_CurrentLine));
      mdh.setPartitionCounter(static_cast<uint16_t>(m_CurrentPartition));
      mdh.setEchoCounter(0);
      setFlag(m_Readout, MDH_PATREFSCAN, m_Reorder.isPATRefScan(seg));
      setFlag(m_Readout, MDH_PATREFANDIMASCAN, m_Reorder.isPATRefAndImaScan(seg));
      if ((m_DebugMaskRegistry & 0x80) != 0 && traceOutsideSearch())
        std::printf("%s: .......Measuring Line #: %ld in Partition: %ld\n", kSource, m_CurrentLine, m_CurrentPartition);
      // Bit 1 asks for the transform along the lines, bit 2 for the one along the partitions.
      // isPhaseFT and isPartitionFT give the answer below and in runPhaseStab.
      m_PerformFT = 0;
      if (m_Reorder.isPhaseFT(seg)) m_PerformFT = 1;
      if (m_Reorder.isPartitionFT(seg)) m_PerformFT |= 2;
      // The difference is TE[0], since m_echostart was built from these same three terms; the
      // maximum guards the unsigned field.
      mdh.setTimeAfterRFCentre(static_cast<uint32_t>(std::max(0L, m_echostart - c_exc - s_exc)));
      setFlag(m_Readout, MDH_PHASESTABSCAN, false);
      for (sREADOUT* r : {&m_Readout, &m_Readout2}) {
        if (r == &m_Readout2 && m_Contrasts != 2) continue;
        // With phase stabilisation the transform flags are withheld from the image readouts.
        // runPhaseStab sets them on its own readout, so that the transform is asked for once.
        setFlag(*r, MDH_PHASEFFT, !m_PhaseStabilization && isPhaseFT());
        setFlag(*r, MDH_D3FFT, !m_PhaseStabilization && isPartitionFT());
      }
    }
    const long lPasses = bRetro ? 1 : m_NoOfVenc;
    for (long j = 0; j < lPasses; ++j) {
      if (!bRetro) m_currentvenc = j;
      // The request's last block: the last velocity pass of the last segment (in the retro form the
      // sequence plays one pass per call and names it with setcurrentvenc).
      const bool bLastBlock = (bRetro ? m_currentvenc == m_NoOfVenc - 1 : j == m_NoOfVenc - 1) && s == m_Segments - 1;
      if (pSLC != nullptr) {
        // Computed again for each pass, because runTiming adds the spoiling phase to these events.
        // On old values the phases would add up from pass to pass.
        m_ADC01zSet.prepSet(*pSLC, m_Readout, m_RO, m_CurrentLineFromCenter, m_CurrentPartitionFromCenter);
        m_ADC01zNeg.prepNeg(*pSLC, m_Readout, m_RO, m_CurrentLineFromCenter, m_CurrentPartitionFromCenter);
        if (m_Readout2.getColumns() > 0) {
          m_ADC02zSet.prepSet(*pSLC, m_Readout2, m_RO2, m_CurrentLineFromCenter, m_CurrentPartitionFromCenter);
          m_ADC02zNeg.prepNeg(*pSLC, m_Readout2, m_RO2, m_CurrentLineFromCenter, m_CurrentPartitionFromCenter);
        }
        // The columns are 0 as long as the stabilisation readout has not been prepared.
        if (m_PhaseStabReadout.getColumns() > 0) {
          m_PhasStabzSet.prepSet(*pSLC, m_PhaseStabReadout, m_PhaseStabRO, m_CurrentLineFromCenter, m_CurrentPartitionFromCenter);
          m_PhasStabzNeg.prepNeg(*pSLC, m_PhaseStabReadout, m_PhaseStabRO, m_CurrentLineFromCenter, m_CurrentPartitionFromCenter);
        }
        m_SRF01zSet.prepSet(*pSLC, m_SRF01[std::max(s, 0L)]);
        m_SRF01zNeg.prepNeg(*pSLC, m_SRF01[std::max(s, 0L)]);
      }
      if (!bRetro) {
        // The marks go to the very last block only; on an earlier one they would announce the end
        // while data is still to come.
        setFlag(m_Readout, MDH_LASTSCANINCONCAT, bLastInConcat && bLastBlock);
        setFlag(m_Readout, MDH_LASTSCANINMEAS, bLastInMeas && bLastBlock);
      }
      if (pMrProt->fastImaging().RFSpoiling() != 0) {
        // The increment grows by 50 from pulse to pulse, so the phase grows quadratically:
        // starting from 0 it is 50, 150, 300, 500. The phase is computed with the old increment
        // plus 50, hence before the increment is updated. Excitation and receiver events use the
        // same value in one block.
        m_RFSpoilPhase = std::fmod(m_RFSpoilIncrement + 50.0 + m_RFSpoilPhase, 360000.0);
        m_RFSpoilIncrement = std::fmod(m_RFSpoilIncrement + 50.0, 360000.0);
      }
      // Before the event block is opened, and after the phase was advanced, as the saturation
      // pulses use the new phase.
      if (!runSats(pMrProt, pSeqLim, pSeqExpo, pSLC)) return false;
      NLS_STATUS lStatus = fRTEBInit(pSLC != nullptr ? pSLC->getROT_MATRIX() : nullptr);
      if (lStatus >= 0x40000000u) {
        setNLSStatus(lStatus);
        SEQ_TRACE_ERROR("%s: Error in module: fRTEBInit", kFn);
        return false;
      }
      sREADOUT& rLast = m_Contrasts == 2 ? m_Readout2 : m_Readout;
      bool bKeptMeas = false, bKeptConcat = false;
      // With a late stabilisation readout the image readout is not the last one of the block. The
      // end marks are taken off it and kept aside for the readout that follows.
      if (bLatePhaseStab) {
        bKeptMeas = hasFlag(rLast, MDH_LASTSCANINMEAS);
        bKeptConcat = hasFlag(rLast, MDH_LASTSCANINCONCAT);
        setFlag(rLast, MDH_LASTSCANINMEAS, false);
        setFlag(rLast, MDH_LASTSCANINCONCAT, false);
      }
      if (!runTiming(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
        SEQ_TRACE_ERROR("%s: Error in Module runTiming", kFn);
        return false;
      }
      if (bReal && m_PhaseStabilization) {
        // A copy, so that the marks can be put back for the stabilisation readout without touching
        // the image readout that is already in the event block.
        sREADOUT copy = rLast;
        if (bLatePhaseStab) {
          setFlag(copy, MDH_LASTSCANINMEAS, bKeptMeas);
          setFlag(copy, MDH_LASTSCANINCONCAT, bKeptConcat);
        }
        if (!runPhaseStab(copy, pMrProt)) return false;
      }
      if (m_lOuterTRFillTime != 0 || m_lInnerTRFillTime != 0) {
        // The empty time point lengthens the block: the last one of the request by the outer fill
        // time, the others by the inner one. The fill times are rounded up to the raster.
        markBlockEnd(bLastBlock ? m_KernelTimeBasic + r10(static_cast<double>(m_lOuterTRFillTime))
                                    : m_RFSpacing + r10(static_cast<double>(m_lInnerTRFillTime)));
      }
      lStatus = fRTEBFinish();
      if (lStatus >= 0x40000000u) {
        setNLSStatus(lStatus);
        SEQ_TRACE_ERROR("%s: %s_NLS_0x%lx", kFn, "fRTEBFinish [*0010*]", static_cast<unsigned long>(lStatus));
        return false;
      }
    }
    // The first-scan mark holds for one segment and is removed here, while the end-of-slice mark
    // returns to the value valid before runTiming changed it.
    setFlag(m_Readout, MDH_FIRSTSCANINSLICE, false);
    setFlag(m_Readout, MDH_LASTSCANINSLICE, bLastInSlice);
    m_PerformFT = 0;
  }
  return true;
}

bool SeqBuildBlockKESPFCKernel::runTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel::runTiming";
  const long seg = m_SegmentCounter;
  const bool bReal = seg >= 0;
  if (seg == 0 && m_CurrentLine == 0) {
    setFlag(m_Readout, MDH_FIRSTSCANINSLICE, true);
    setFlag(m_Readout2, MDH_FIRSTSCANINSLICE, true);
  }
  // Dummy scans use the excitation of segment 0, in agreement with the energy counted in
  // setdEnergyPerRequest_Ws.
  SeqBuildBlockHadamard& exc = m_SBBExcitation[std::max(seg, 0L)];
  m_Osc0.setStartTime(m_SBBExcitation[0].getlStartTimeInEventBlock());
  m_Osc0.run(0);
  m_SSRefoc.run(0);
  m_SSComp.run(0);
  if (m_bSendWakeUpBit) {
    m_WakeUp.setStartTime(m_lStartTimeWakeUp);
    m_WakeUp.run(0);
  }
  // The phase is stored multiplied by 100 and divided wherever it is handed to a pulse or a
  // receiver event.
  exc.setRFPhase(m_RFSpoilPhase / 100.0);
  if (!exc.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
    setNLSStatus(exc.getNLSStatus());
    SEQ_TRACE_ERROR("%s: Error in module: m_SBBExcitation.run()", kFn);
    return false;
  }
  m_TABPE.run(0);
  m_TABPERefoc.run(0);
  m_RODephas.run(0);
  m_ROComp.run(0);
  m_RO.run(0);
  setFlag(m_Readout, MDH_2NDHADAMARPULSE, exc.isSecondPulse());
  // Without samples the unit test would miss the readouts, so its case is off for the dummy scans
  // and on again from the first real segment.
  if (!bReal) {
    disableTestCase(8, 11, "Two dummy scans in sequence before the first segment");
  } else {
    enableTestCase(8, 11);
    // The receiver has to follow the phase of the pulse. The event at the start adds it and the
    // one at the end takes the same amount away, so nothing is left for the next readout.
    m_ADC01zSet.increasePhase(m_RFSpoilPhase / 100.0);
    m_ADC01zNeg.decreasePhase(m_RFSpoilPhase / 100.0);
    m_ADC01zSet.run(0);
    m_ADC01zNeg.run(0);
  }
  m_SSpoil.run(0);
  const long lDim = dimensionOf(pMrProt);
  if (lDim == 4) {
    m_TAB3D.run(0);
    m_TAB3DRefoc.run(0);
  } else if (lDim != 2) {
    setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: Dimension not allowed", kFn);
    return false;
  }
  if (m_Contrasts == 2) {
    for (sGRAD_PULSE* g : {static_cast<sGRAD_PULSE*>(&m_ROComp2), static_cast<sGRAD_PULSE*>(&m_ROComp2a),
                           static_cast<sGRAD_PULSE*>(&m_ROComp2b), static_cast<sGRAD_PULSE*>(&m_ROComp2c),
                           static_cast<sGRAD_PULSE*>(&m_RO2)})
      g->run(0);
    if (bReal) {
      // Copied while the first readout still has its end marks; they are removed from it right
      // after, and the second readout, the later one, keeps them.
      copyHeader(m_Readout2, m_Readout);
      setFlag(m_Readout, MDH_LASTSCANINMEAS, false);
      setFlag(m_Readout, MDH_LASTSCANINCONCAT, false);
      // These two fields have to follow the copy, which would otherwise overwrite them with the
      // values of the first echo.
      m_Readout2.Mdh().setEchoCounter(1);
      m_Readout2.Mdh().setTimeAfterRFCentre(static_cast<uint32_t>(
          std::max(0L, m_echostart2 - m_SBBExcitation[0].getlRFCenterTime() - m_SBBExcitation[0].getlStartTimeInEventBlock())));
      m_ADC02zSet.increasePhase(m_RFSpoilPhase / 100.0);
      m_ADC02zNeg.decreasePhase(m_RFSpoilPhase / 100.0);
      m_ADC02zSet.run(0);
      m_ADC02zNeg.run(0);
    }
  }
  if (seg == m_Segments - 1) {
    // The last pass of the last segment is closed by the oscillator event, which ends exactly at
    // the basic time. Other blocks end at the shorter distance to the next block.
    if (m_currentvenc == m_NoOfVenc - 1) {
      m_Osc1.setStartTime(m_KernelTimeBasic - m_Osc1.getDuration());
      m_Osc1.run(0);
    } else {
      markBlockEnd(m_RFSpacing);
    }
    // The end-of-slice mark is set here on both readouts, because the header of the second has
    // already been copied above.
    if (m_LinesToMeasure == m_CurrentLine + 1) {
      setFlag(m_Readout, MDH_LASTSCANINSLICE, true);
      if (m_Contrasts == 2) setFlag(m_Readout2, MDH_LASTSCANINSLICE, true);
    }
  } else {
    markBlockEnd(m_RFSpacing);
  }
  if (bReal) {
    // The readouts come last, when their header fields and flags are complete.
    m_Readout.run(0);
    if (m_Contrasts == 2) m_Readout2.run(0);
  }
  return true;
}

bool SeqBuildBlockKESPFCKernel::runPhaseStab(sREADOUT& rReadout, MrProt* pMrProt) {
  if (!m_PhaseStabilization) return true;
  const long s_exc = m_SBBExcitation[0].getlStartTimeInEventBlock();
  const long c_exc = m_SBBExcitation[0].getlRFCenterTime();
  // A reference scan of the phase stabilisation must not start a transform, so its readout carries
  // neither of the two flags.
  const bool bRef = hasFlag(rReadout, MDH_REFPHASESTABSCAN);
  const auto label = [&](sREADOUT& r) {
    setFlag(r, MDH_PHASESTABSCAN, true);
    setFlag(r, MDH_PHASEFFT, isPhaseFT() && !bRef);
    setFlag(r, MDH_D3FFT, isPartitionFT() && !bRef);
    if ((m_KernelMode & 0x10) != 0) setFlag(r, MDH_PHASCOR, false);
    // Time from the RF centre to the middle of this readout, which is where its echo was placed.
    const double dCentre = static_cast<double>(r.getStartTime()) + 0.5 * r.getDuration();
    r.Mdh().setTimeAfterRFCentre(static_cast<uint32_t>(std::max(0.0, dCentre - static_cast<double>(s_exc + c_exc))));
    r.Mdh().setKSpaceCentreColumn(static_cast<uint16_t>(static_cast<long>(pMrProt->kSpace().baseResolution() * 0.5)));
  };
  // Both readouts get a full header, although only the one at the chosen position is played below.
  copyHeader(m_PhaseStabReadout, rReadout);
  label(m_PhaseStabReadout);
  copyHeader(m_PhaseStabEarlyReadout, rReadout);
  label(m_PhaseStabEarlyReadout);
  if (m_PhaseStabilizationBeforeROSelected) {
    // In the early position an image readout still follows, so the end marks are not allowed here.
    setFlag(m_PhaseStabEarlyReadout, MDH_LASTSCANINMEAS, false);
    setFlag(m_PhaseStabEarlyReadout, MDH_LASTSCANINCONCAT, false);
    m_PhaseStabEarlyPre.run(0);
    m_PhaseStabEarlyPost.run(0);
    m_PhaseStabEarlyRO.run(0);
    m_PhaseStabEarlyReadout.run(0);
  } else {
    m_PhaseStabRO.run(0);
    m_PhaseStabDephase.run(0);
    m_PhaseStabReadout.run(0);
  }
  // These events were placed at the chosen readout in prepTiming; they carry the spoiling phase in
  // the same way as those of the image readout.
  m_PhasStabzSet.increasePhase(m_RFSpoilPhase / 100.0);
  m_PhasStabzNeg.decreasePhase(m_RFSpoilPhase / 100.0);
  m_PhasStabzSet.run(0);
  m_PhasStabzNeg.run(0);
  return true;
}

// ------------------------------------------------------------------------------------------------
// SeqBuildBlockKESPFQKernel

namespace {
constexpr const char* kFQSource = "RuDaviduz\\MrImaging\\seq\\a_drumel/SBBKESPFCKernel";
} // namespace

SeqBuildBlockKESPFQKernel::SeqBuildBlockKESPFQKernel(SBBList* pSBBList) : SeqBuildBlockKESPFCKernel(pSBBList) {
  setIdent("SBBKESPFQKernel");
  // With velocity 0 and no direction no pass counts as encoded, so a kernel without further
  // settings plays the flow-compensated or plain gradients of the base.
  std::fill_n(m_adVenc, kMaxVenc, 0.0);
  std::fill_n(m_aFlowDir, kMaxVenc, SEQ::FLOW_DIR_NONE);
  std::fill_n(m_aFlowDirUI, kMaxVenc, SEQ::FLOW_DIR_FREE);
  std::fill_n(m_ashFlowGradientSign, kMaxVenc, int16_t{1});
}

SeqBuildBlockKESPFQKernel::~SeqBuildBlockKESPFQKernel() = default;

// The tables are fixed arrays; an index outside goes to the nearest entry.
long SeqBuildBlockKESPFQKernel::clampPass(long l) { return std::clamp(l, 0L, kMaxVenc - 1); }
void SeqBuildBlockKESPFQKernel::setvenc(long i, double d) { m_adVenc[clampPass(i)] = d; }
double SeqBuildBlockKESPFQKernel::getvenc(long i) const { return m_adVenc[clampPass(i)]; }
void SeqBuildBlockKESPFQKernel::setvenc(double d) { std::fill_n(m_adVenc, kMaxVenc, d); }
// This direction decides which axis gets velocity lobes. The display direction set by setFlowDirUI
// only goes into the header.
void SeqBuildBlockKESPFQKernel::setFlowDir(long i, SEQ::FlowDir e) { m_aFlowDir[clampPass(i)] = e; }
SEQ::FlowDir SeqBuildBlockKESPFQKernel::getFlowDir(long i) const { return m_aFlowDir[clampPass(i)]; }
void SeqBuildBlockKESPFQKernel::setFlowDir(SEQ::FlowDir e) { std::fill_n(m_aFlowDir, kMaxVenc, e); }
void SeqBuildBlockKESPFQKernel::setFlowDirUI(long i, SEQ::FlowDirDisplay e) { m_aFlowDirUI[clampPass(i)] = e; }
SEQ::FlowDirDisplay SeqBuildBlockKESPFQKernel::getFlowDirUI(long i) const { return m_aFlowDirUI[clampPass(i)]; }
void SeqBuildBlockKESPFQKernel::setFlowDirUI(SEQ::FlowDirDisplay e) { std::fill_n(m_aFlowDirUI, kMaxVenc, e); }
void SeqBuildBlockKESPFQKernel::toggleFlowGradientSign(long i) {
  m_ashFlowGradientSign[clampPass(i)] = static_cast<int16_t>(-m_ashFlowGradientSign[clampPass(i)]);
}
// Only the sign of the argument is kept, with 0 counted as positive. The sign is reported in the
// header and does not change the gradients prepared here.
void SeqBuildBlockKESPFQKernel::setFlowGradientSign(long i, short s) { m_ashFlowGradientSign[i] = s < 0 ? -1 : 1; }
void SeqBuildBlockKESPFQKernel::setFlowGradientSign(short s) {
  for (long i = 0; i < kMaxVenc; ++i) setFlowGradientSign(i, s);
}
short SeqBuildBlockKESPFQKernel::getFlowGradientSign(long i) const { return m_ashFlowGradientSign[i]; }
bool SeqBuildBlockKESPFQKernel::isPositiveFlowGradientSign(long i) const { return m_ashFlowGradientSign[i] >= 0; }

bool SeqBuildBlockKESPFQKernel::isEncoded(long i, SEQ::FlowDir e) const {
  // A pass is encoded on an axis when its velocity is above 0.1 in magnitude and its direction
  // matches. The preparation and the playout ask this same question, so a pass plays lobes only
  // where they were prepared.
  return i >= 0 && i < kMaxVenc && std::fabs(m_adVenc[i]) > 0.1 && m_aFlowDir[i] == e;
}

double SeqBuildBlockKESPFQKernel::flowLobeCap(long lAxis) const {
  const bool bStrong = SysProperties::isPellam() || SysProperties::isPemdor() || SysProperties::isDarvop() ||
                       SysProperties::isMirtal();
  // The read axis may go to 26 or 13, the other axes to 20 or 10, depending on the system. The cap
  // can only lower the kernel's own limit.
  const double dCap = lAxis == SEQ::AXIS_READOUT ? (bStrong ? 26.0 : 13.0) : (bStrong ? 20.0 : 10.0);
  return std::min(dCap, getGradMaxAmpl() * m_GradScalingRefoc);
}

namespace {
bool anyEncoded(const SeqBuildBlockKESPFQKernel& k, SEQ::FlowDir e) {
  // Passes beyond the number in use do not count, even if their table entries are still filled
  // from an earlier protocol.
  for (long i = 0; i < std::min(k.getNoOfVenc(), SeqBuildBlockKESPFQKernel::kMaxVenc); ++i)
    if (k.isEncoded(i, e)) return true;
  return false;
}
} // namespace

// The lobes of pass i on an axis: limits, identifiers.
void SeqBuildBlockKESPFQKernel::setUpLobes(long i, long lAxis, const char* pszName) {
  char acIdent[32];
  for (int p = 0; p < 2; ++p) {
    sGRAD_PULSE_TRAP& g = p == 0 ? m_FlowQuantPos[i] : m_FlowQuantNeg[i];
    g.setAxis(lAxis);
    g.setMinRiseTime(getGradMinRiseTime() / m_GradScalingRefoc);
    // Takes the current limit, so the cap for the axis has to be in force before this is called.
    g.setMaxMagnitude(getFlowGradAmplMax());
    std::snprintf(acIdent, sizeof acIdent, "FQ%s_%c%1d", pszName, p == 0 ? 'P' : 'N', static_cast<int>(i));
    g.setIdent(acIdent);
  }
}

void SeqBuildBlockKESPFQKernel::traceMaxBP(const char* pszWhen, DIRECTION e, const char* pszAxis) const {
  if ((getDebugMaskRegistry() & 8) != 0 && !isContextPrepForDialog())
    std::printf("%s: %s%ld%s\n", kFQSource, pszWhen, getMaxBPGradDuration(e), pszAxis);
}

void SeqBuildBlockKESPFQKernel::debugLobes(long i, const char* pszAxis, const char* pszDirection) const {
  if ((getDebugMaskRegistry() & 8) == 0) return;
  char acPos[64], acNeg[64];
  std::snprintf(acPos, sizeof acPos, "m_FlowQuantPos[cvenc] (%s)", pszAxis);
  std::snprintf(acNeg, sizeof acNeg, "m_FlowQuantNeg[cvenc] (%s)", pszAxis);
  printData(m_FlowQuantPos[i], acPos, 0);
  printData(m_FlowQuantNeg[i], acNeg, 0);
  if (!isContextPrepForDialog()) std::printf("%s: Prepared venc %ld for %s\n", kFQSource, i, pszDirection);
}

bool SeqBuildBlockKESPFQKernel::checkLobes(long i) {
  for (sGRAD_PULSE_TRAP* g : {&m_FlowQuantPos[i], &m_FlowQuantNeg[i]}) {
    // The status of the first lobe that fails is the one reported.
    if (!g->check()) {
      setNLSStatus(g->getNLSStatus());
      return false;
    }
  }
  return true;
}

void SeqBuildBlockKESPFQKernel::raiseMaxBP(DIRECTION e, long i) {
  // The longest pair of all passes determines the reserve, so that the echo time is the same for
  // each pass.
  const long lPair = m_FlowQuantPos[i].getTotalTime() + m_FlowQuantNeg[i].getTotalTime();
  if (lPair > getMaxBPGradDuration(e)) setMaxBPGradDuration(e, lPair);
}

// The frame of the slice and read preparations: the capped limit while the base prepares its pair
// when any pass is encoded on the axis, then one solved and checked lobe pair per encoded pass.
bool SeqBuildBlockKESPFQKernel::prepEncodedLobes(SEQ::FlowDir eDir, long lAxis, DIRECTION e, const char* pszLobe,
                                                 const char* pszAxisText, const char* pszDebugAxis,
                                                 const char* pszDebugDirection, const std::function<bool()>& base,
                                                 const std::function<bool(long)>& solve) {
  const double dUncapped = getGradMaxAmpl() * m_GradScalingRefoc;
  // Lowered before the base runs, so that the base's pair, which the passes without encoding play,
  // stays within the same cap as the velocity lobes.
  if (anyEncoded(*this, eDir)) setFlowGradAmplMax(flowLobeCap(lAxis));
  bool bOk = base();
  if (bOk) {
    traceMaxBP("MaxBPGradTime before FQ calculation ", e, pszAxisText);
    for (long i = 0; bOk && i < std::min(getNoOfVenc(), kMaxVenc); ++i) {
      if (!isEncoded(i, eDir)) continue;
      setUpLobes(i, lAxis, pszLobe);
      // Solved and checked before the pair counts for the reserve; a failure ends the loop with
      // the status already set.
      bOk = solve(i) && checkLobes(i);
      if (!bOk) break;
      debugLobes(i, pszDebugAxis, pszDebugDirection);
      raiseMaxBP(e, i);
    }
    if (bOk) traceMaxBP("MaxBPGradTime after  FQ calculation ", e, pszAxisText);
  }
  // Reached on success and on failure alike, so the cap of one axis does not leak into the
  // preparation of the next.
  setFlowGradAmplMax(dUncapped);
  return bOk;
}

bool SeqBuildBlockKESPFQKernel::prepSSGradient(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const kFn = "SeqBuildBlockKESPFQKernel::prepSSGradient";
  // Tested here because this is the first step this kernel overrides; prepRO of the base would
  // accept two contrasts.
  if (getContrasts() != 1) {
    // Only the first readout is played by this kernel: a second contrast would never be acquired.
    SEQ_TRACE_ERROR("%s: Only 1 contrast is allowed, but %ld contrasts are selected _NLS_0x%lx", kFn, getContrasts(),
                    static_cast<unsigned long>(kSeqError));
    setNLSStatus(kSeqError);
    return false;
  }
  const MeasNucleus nucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus());
  return prepEncodedLobes(
      SEQ::FLOW_DIR_SLICE, SEQ::AXIS_SLICE, SLICE, "Slice", " for Slice", "SS", "Slice Select direction",
      [&]() { return SeqBuildBlockKESPFCKernel::prepSSGradient(pMrProt, pSeqLim, pSeqExpo); },
      [&](long i) {
        // The solver of the base pair with a first moment other than 0: the moment belonging to
        // the velocity of the pass. The positive lobe comes first here, as playFlowEvents plays
        // it.
        if (calcSlicePair(pMrProt, pSeqLim, m_FlowQuantPos[i], m_FlowQuantNeg[i], fSUVencToM1(nucleus, m_adVenc[i])))
          return true;
        setNLSStatus(kSeqError);
        if (!isContextPrepForDialog())
          SEQ_TRACE_ERROR("%s: Error in module: m_SBBExcitation[0].calculateShortestFlowCompGradients", kFn);
        return false;
      });
}

bool SeqBuildBlockKESPFQKernel::prepROGradient(MrProt* pMrProt) {
  static const char* const kFn = "SeqBuildBlockKESPFQKernel::prepROGradient";
  KernelCalculationLimits* pLimits = getPointerToCalculationLimits();
  const double f = pLimits ? pLimits->getFactorForPixelSizeRO(pMrProt) : 1.0;
  return prepEncodedLobes(
      SEQ::FLOW_DIR_READ, SEQ::AXIS_READOUT, READ, "Read", " for Readout", "RO", "Readout direction",
      [&]() { return SeqBuildBlockKESPFCKernel::prepROGradient(pMrProt); },
      [&](long i) {
        // The plateau before the echo, as in the base; the pair replaces the two read lobes and
        // has to balance the same part of the readout.
        const long lBeforeEcho = static_cast<long>(m_Readout.getDuration() * getAsymmetry());
        // The negative lobe is the first and the positive one the second, next to the readout
        // gradient, so the order differs from the slice axis.
        const NLS_STATUS lStatus = calcFlowCompPair(pMrProt, m_adVenc[i], m_RO.getRampUpTime(), lBeforeEcho,
                                                    m_RO.getAmplitude(), f, m_FlowQuantNeg[i], m_FlowQuantPos[i]);
        setNLSStatus(lStatus);
        if (!isFailure(lStatus)) return true;
        if (!isContextPrepForDialog()) SEQ_TRACE_ERROR("%s: Error in module: fSUCalcShortestFlowComp", kFn);
        return false;
      });
}

bool SeqBuildBlockKESPFQKernel::prepTAB(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  static const char* const kFn = "SeqBuildBlockKESPFQKernel::prepTAB";
  const double dUncapped = getGradMaxAmpl() * m_GradScalingRefoc;
  // The base goes first: it fixes the table timing, on which the first moment to be cancelled
  // depends, and sets the reserve that the loop below raises.
  if (!SeqBuildBlockKESPFCKernel::prepTAB(pMrProt, pSeqLim, pSeqExpo)) return false;
  traceMaxBP("MaxBPGradTime before FQ calculation ", PHASE, " for Phase");
  const MeasNucleus nucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus());
  const auto failed = [&](NLS_STATUS lStatus) {
    // Each failure puts the uncapped limit back before it returns, as the normal end does.
    setNLSStatus(lStatus);
    setFlowGradAmplMax(dUncapped);
    return false;
  };
  for (long i = 0; i < std::min(getNoOfVenc(), kMaxVenc); ++i) {
    if (!isEncoded(i, SEQ::FLOW_DIR_PHASE)) continue;
    setFlowGradAmplMax(flowLobeCap(SEQ::AXIS_PHASE));
    setUpLobes(i, SEQ::AXIS_PHASE, "Phase");
    sGRAD_PULSE_TRAP& pos = m_FlowQuantPos[i];
    sGRAD_PULSE_TRAP& neg = m_FlowQuantNeg[i];
    // The ramp is the time to the capped amplitude, common to both lobes and to all lines.
    const long r = r10(pos.getMaxMagnitude() * pos.getMinRiseTime());
    long lFlat1 = 0, lFlat2 = 0;
    double dAmp1 = 0.0, dAmp2 = 0.0;
    // With the flow-compensated table the lobes also cancel the first moment of the single table
    // lobe they precede (updateFlowQuantAmplitude, per line): they are sized for the largest one.
    const double dM1 = fSUVencToM1(nucleus, m_adVenc[i]);
    // The table moment is given the sign of the velocity moment. The two then add up, which is the
    // worst case among the lines.
    const double dOffset = getbFlowCompPhase() ? std::copysign(largestTableFirstMoment(pMrProt), dM1) : 0.0;
    if (fSUCalcShortestFlowComp(nucleus, 0, 0, dOffset, r, m_adVenc[i], pos.getMaxMagnitude(), &lFlat1, &dAmp1, &lFlat2,
                                &dAmp2) == 0) {
      SEQ_TRACE_ERROR("%s: Error in module: fSUCalcShortestFlowComp", kFn);
      return failed(kTooShort);
    }
    // Both lobes get the longer of the two plateaus. With equal durations and opposite amplitudes
    // the pair has no net moment, which updateFlowQuantAmplitude relies on.
    const long d = std::max(lFlat1, lFlat2) + r;
    const auto prepPair = [&](long lDuration) {
      // A stretched pair keeps its first moment (a x D x T): the amplitudes scale with the timing.
      const double dScale = static_cast<double>(d) * static_cast<double>(d + r) /
                            (static_cast<double>(lDuration) * static_cast<double>(lDuration + r));
      // Example: a pair with d = 300 and r = 100 stretched to 500 is scaled by 300 x 400 / (500 x
      // 600) = 0.4. The scale refers to d while the amplitudes keep the last result, so only one
      // stretch may follow the call with d itself, whose scale is 1.
      dAmp1 *= dScale;
      dAmp2 *= dScale;
      if (!neg.prepAmplitude(r, lDuration, r, dAmp1)) {
        SEQ_TRACE_ERROR("%s: failed to prep negative lobe _NLS_0x%lx", kFn, static_cast<unsigned long>(neg.getNLSStatus()));
        return failed(neg.getNLSStatus());
      }
      if (!pos.prepAmplitude(r, lDuration, r, dAmp2)) {
        SEQ_TRACE_ERROR("%s: failed to prep positive lope _NLS_0x%lx", kFn, static_cast<unsigned long>(pos.getNLSStatus()));
        return failed(pos.getNLSStatus());
      }
      return checkLobes(i) || failed(getNLSStatus());
    };
    if (!prepPair(d)) return false;
    debugLobes(i, "Phase", "Phase direction");
    const long lPair = pos.getTotalTime() + neg.getTotalTime();
    // A pair longer than the reserve raises it; a shorter one is stretched to use the time at
    // lower amplitude.
    if (lPair > getMaxBPGradDuration(PHASE)) {
      setMaxBPGradDuration(PHASE, lPair);
    } else {
      // Stretch the pair over the time reserved for the phase axis (amplitudes kept).
      const long h = d10(static_cast<double>(getMaxBPGradDuration(PHASE) / 2));
      if (!prepPair(h - r)) return false;
    }
    if (dOffset != 0.0) {
      // Sized for the outermost line, the pair is left with the amplitudes of the centre line (no
      // table moment to cancel), the waveform the concomitant-field coefficients describe; each
      // line's amplitudes follow in updateFlowQuantAmplitude.
      const double dDT = static_cast<double>(pos.getDuration()) * static_cast<double>(pos.getTotalTime());
      const double a = dDT > 0.0 ? dM1 / dDT : 0.0;
      pos.prepAmplitude(a);
      neg.prepAmplitude(-a);
      if (!checkLobes(i)) return failed(getNLSStatus());
    }
  }
  traceMaxBP("MaxBPGradTime after  FQ calculation ", PHASE, " for Phase");
  setFlowGradAmplMax(dUncapped);
  return true;
}

// |first moment| about the echo of m_TABPE_FCRef (ending at the readout start) for the outermost
// line of the table.
double SeqBuildBlockKESPFQKernel::largestTableFirstMoment(MrProt* pMrProt) const {
  // The same ends of the table as in prepTAB of the base; the one farther from the centre counts.
  const long L = pMrProt->kSpace().phaseEncodingLines();
  const long a = static_cast<long>(-0.5 * static_cast<double>(L));
  const long b = getLinesToMeasure() - static_cast<long>(0.5 * static_cast<double>(L));
  const double u = static_cast<double>(m_TABPE_FCRef.getRampUpTime());
  const double D = static_cast<double>(m_TABPE_FCRef.getDuration());
  // A table without duration has no moment, and the amplitude below would be a division by 0.
  if (D <= 0.0) return 0.0;
  const double f = D - u;
  const double se = -(2.0 * u + f + m_Readout.getDuration() * getAsymmetry()); // start - echo
  // The first moment for unit amplitude: plateau times its centre, plus both ramps. Example with u
  // = 100, f = 200 and 1000 us to the echo: se = -1400 and g = -230000 - 130000 = -360000, which
  // is the area 300 times the centre -1200.
  const double g = f * (1.5 * u + se + 0.5 * f) + u * (se + u);
  // Area divided by duration is the amplitude of a trapezoid with equal ramps.
  const double A = static_cast<double>(std::max(std::labs(a), std::labs(b))) * m_dPEDeltaMoment / D;
  return std::fabs(A * g);
}

bool SeqBuildBlockKESPFQKernel::updateFlowQuantAmplitude(MrProt* pMrProt) {
  const MeasNucleus nucleus(pMrProt->txSpec().nucleusInfoArray()[0].nucleus());
  // The time of the echo in the block. The moments below are taken about it, so the readout must
  // have its final place.
  const long e = static_cast<long>(static_cast<double>(m_Readout.getStartTime()) + m_Readout.getDuration() * getAsymmetry());
  for (long i = 0; i < std::min(getNoOfVenc(), kMaxVenc); ++i) {
    if (!isEncoded(i, SEQ::FLOW_DIR_PHASE)) continue;
    const double M1 = fSUVencToM1(nucleus, m_adVenc[i]);
    const double D = static_cast<double>(m_FlowQuantPos[i].getDuration());
    const double T = static_cast<double>(m_FlowQuantPos[i].getTotalTime());
    // The amplitude of the current line, which CalculatePhaseEncode has set before. Called
    // earlier, this method would cancel the moment of the line before.
    const double A = m_TABPE_FCRef.getAmplitude();
    const long u = m_TABPE_FCRef.getRampUpTime();
    const long s = m_TABPE_FCRef.getStartTime();
    const double f = static_cast<double>(m_TABPE_FCRef.getDuration() - u);
    const double du = static_cast<double>(u);
    // First moment of the table lobe about the echo, by the same formula as in
    // largestTableFirstMoment but with the start time from prepTiming.
    const double P = A * (f * (1.5 * du + static_cast<double>(s - e) + 0.5 * f) + static_cast<double>(u * (s + u - e)));
    // The pair supplies the wanted moment less what the table already contributes. On the centre
    // line the table gives nothing, and the result is the amplitude left by prepTAB.
    const double a = T * D > 0.0 ? (M1 - P) / (T * D) : 0.0;
    m_FlowQuantPos[i].prepAmplitude(a);
    m_FlowQuantNeg[i].prepAmplitude(-a);
  }
  return true;
}

void SeqBuildBlockKESPFQKernel::labelPass(long c) {
  MdhProxy& mdh = m_Readout.Mdh();
  // The velocity goes into the header as a tenth, cut to a 16-bit integer: 1500 becomes 150.
  mdh.setWord16(88, static_cast<uint16_t>(static_cast<int16_t>(m_adVenc[c] * 0.1)));
  mdh.setWord16(90, static_cast<uint16_t>(m_aFlowDirUI[c]));
  mdh.setWord16(92, isPositiveFlowGradientSign(c) ? 1 : 0);
  // The pass number is the set counter, by which the data of the velocity passes are told apart.
  mdh.setSetCounter(static_cast<uint16_t>(c));
#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
  SeqUT.setVencIndex(c - 1);
#endif
}

bool SeqBuildBlockKESPFQKernel::playFlowEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC,
                                               long lExcitation, bool bReadoutAndPartitions, const char* pszFn) {
  const long c = getcurrentvenc();
  m_Osc0.setStartTime(m_SBBExcitation[0].getlStartTimeInEventBlock());
  m_Osc0.run(0);
  if (m_bSendWakeUpBit) {
    m_WakeUp.setStartTime(m_lStartTimeWakeUp);
    m_WakeUp.run(0);
  }
  // The velocity lobes take the place of the two slice lobes, starting at the same time.
  // prepTiming has reserved enough for the longest pair, so the partition table is not reached.
  if (isEncoded(c, SEQ::FLOW_DIR_SLICE)) {
    m_FlowQuantPos[c].setStartTime(m_SSRefoc.getStartTime());
    m_FlowQuantNeg[c].setStartTime(endOf(m_FlowQuantPos[c]));
    m_FlowQuantPos[c].run(0);
    m_FlowQuantNeg[c].run(0);
  } else {
    m_SSRefoc.run(0);
    m_SSComp.run(0);
  }
  SeqBuildBlockHadamard& exc = m_SBBExcitation[lExcitation];
  // The spoiling phase, already advanced for this block by the run loop, is set before the
  // excitation is played.
  exc.setRFPhase(m_RFSpoilPhase / 100.0);
  if (!exc.run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
    setNLSStatus(exc.getNLSStatus());
    SEQ_TRACE_ERROR("%s: Error in module: m_SBBExcitation[...].run()", pszFn);
    return false;
  }
  m_TABPERefoc.run(0);
  if (isEncoded(c, SEQ::FLOW_DIR_PHASE)) {
    // With the flow-compensated table the amplitudes of the velocity pair depend on the line;
    // otherwise those from the preparation are played unchanged.
    if (getbFlowCompPhase() && !updateFlowQuantAmplitude(pMrProt)) {
      SEQ_TRACE_ERROR("%s: Update of flow quant gradient amplitude failed.", pszFn);
      setNLSStatus(kInvalidCase);
      return false;
    }
    // Velocity lobes go together with a single-lobe table. With flow compensation that is
    // m_TABPE_FCRef, since m_TABPE is then only one half of a pair.
    sGRAD_PULSE_PE& G = getbFlowCompPhase() ? m_TABPE_FCRef : m_TABPE;
    G.run(0);
    // The lobes are placed here and not in prepTiming, because their lengths may differ from pass
    // to pass. They end where the table starts.
    endAt(m_FlowQuantPos[c], G.getStartTime());
    endAt(m_FlowQuantNeg[c], m_FlowQuantPos[c].getStartTime());
    m_FlowQuantPos[c].run(0);
    // A pass without velocity on the phase axis plays the table through fq_PE_run, which sets the
    // amplitudes for the line first.
    m_FlowQuantNeg[c].run(0);
  } else if (!fq_PE_run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
    // A step may fail without having left an error code; the caller then still gets one.
    if (!isError(getNLSStatus())) setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: fq_PE_run failed", pszFn);
    return false;
  }
  if (isEncoded(c, SEQ::FLOW_DIR_READ)) {
    // On the read axis the pair replaces m_RODephas and m_ROComp and ends at the start of the
    // readout gradient.
    endAt(m_FlowQuantPos[c], m_RO.getStartTime());
    endAt(m_FlowQuantNeg[c], m_FlowQuantPos[c].getStartTime());
    m_FlowQuantPos[c].run(0);
    m_FlowQuantNeg[c].run(0);
  } else {
    m_ROComp.run(0);
    m_RODephas.run(0);
  }
  m_RO.run(0);
  // Dummy scans play the gradients without receiver events or samples.
  if (getSegmentCounter() >= 0) {
    m_ADC01zSet.increasePhase(m_RFSpoilPhase / 100.0);
    m_ADC01zNeg.decreasePhase(m_RFSpoilPhase / 100.0);
    m_ADC01zSet.run(0);
    // The segmented run passes false: it adds flags after this call and plays the readout itself,
    // and it has no partitions as it is 2D only.
    if (bReadoutAndPartitions) m_Readout.run(0);
    m_ADC01zNeg.run(0);
  }
  m_SSpoil.run(0);
  if (!bReadoutAndPartitions) return true;
  const long lDim = dimensionOf(pMrProt);
  if (lDim == 4) {
    m_TAB3D.run(0);
    m_TAB3DRefoc.run(0);
  } else if (lDim != 2) {
    setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: Dimension not allowed", pszFn);
    return false;
  }
  return true;
}

bool SeqBuildBlockKESPFQKernel::runTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  const long c = getcurrentvenc();
  const long seg = getSegmentCounter();
  const bool b2 = getContrasts() == 2;
  const auto labelBoth = [&](const MrBitField<64>& flag, bool bOn) {
    setFlag(m_Readout, flag, bOn);
    if (b2) setFlag(m_Readout2, flag, bOn);
  };
  // The header of the pass has to be complete before playFlowEvents, which already plays the
  // readout.
  labelPass(c);
  if (seg == 0) labelBoth(MDH_FIRSTSCANINSLICE, getLineCounter() == 0);
  // The last line group: with 120 lines and 5 segments this is line counter 23.
  if (seg == getSegments() - 1) labelBoth(MDH_LASTSCANINSLICE, getLineCounter() == getLinesToMeasure() / getSegments() - 1);
  setFlag(m_Readout, MDH_2NDHADAMARPULSE, m_SBBExcitation[std::max(seg, 0L)].isSecondPulse());
  if (!playFlowEvents(pMrProt, pSeqLim, pSeqExpo, pSLC, std::max(seg, 0L), true, "SeqBuildBlockKESPFQKernel::runTiming"))
    return false;
  if (seg == getSegments() - 1 && c == getNoOfVenc() - 1) {
    // The closing oscillator event ends at the distance between blocks here, the same length as
    // that of the other blocks.
    m_Osc1.setStartTime(getRFSpacing() - m_Osc1.getDuration());
    m_Osc1.run(0);
  } else {
    markBlockEnd(getRFSpacing());
  }
  return true;
}

// ------------------------------------------------------------------------------------------------
// Concomitant-field coefficients

bool SeqBuildBlockKESPFQKernel::loadGradIntoMaxwellVector(sGRAD_PULSE_TRAP trap, double* pdVec, long lWindowStart,
                                                          long lN) {
  const double a = trap.getAmplitude();
  // Times become samples of 10 us, the step on which the waveforms are summed.
  const long s = trap.getStartTime() / 10, u = trap.getRampUpTime() / 10, f = trap.getFlatTopTime() / 10,
             d = trap.getRampDownTime() / 10, w = lWindowStart / 10;
  // A lobe that begins before the window or reaches beyond it is refused before anything is
  // written, so the vector is never accessed outside.
  if (s < w || s - w + u + f + d > lN) return false;
  const long o = s - w;
  // Samples are added, not set, so several lobes can share a vector. A ramp of 20 us at amplitude
  // 10 gives 0 and 5; the falling ramp gives 10 and 5. For a ramp of length 0 the loop does not
  // run, so nothing is divided by 0.
  for (long i = 0; i < u; ++i) pdVec[o + i] += a * static_cast<double>(i) / static_cast<double>(u);
  for (long k = 0; k < f; ++k) pdVec[o + u + k] += a;
  for (long k = 0; k < d; ++k) pdVec[o + u + f + k] += a * static_cast<double>(d - k) / static_cast<double>(d);
  return true;
}

bool SeqBuildBlockKESPFQKernel::loadRampIntoMaxwellVector(double* pdVec, long lWindowStart, long lRampStart,
                                                          long lRampTime, double dAmplitude, long lDirection, long lN) {
  const long s = lRampStart / 10, w = lWindowStart / 10, r = lRampTime / 10;
  if (s < w || s - w + r > lN) return false;
  for (long i = 0; i < r; ++i) {
    // A direction of 0 or more means a rising ramp, a negative one a falling ramp that starts at
    // the full amplitude.
    const double dShare = lDirection >= 0 ? static_cast<double>(i) / static_cast<double>(r)
                                          : static_cast<double>(r - i) / static_cast<double>(r);
    pdVec[s - w + i] += dAmplitude * dShare;
  }
  return true;
}

// Compares two waveforms in the magnet's axes: A with the compensating pairs on slice and read, B
// with the velocity lobes of the pass. The coefficients describe the phase by which their
// concomitant fields differ, so what is equal in both drops out.
bool SeqBuildBlockKESPFQKernel::calcMaxwellCoeff(sSLICE_POS slicePos, long lPass, SeqLim*, double dLarmor) {
  static const char* const kFn = "SeqBuildBlockKESPFQKernel::calcMaxwellCoeff";
  const GradAxisDataForSBBExcitation& gs = m_SBBExcitation[0].getGSData();
  const long lRampDown = gs.getlRampTime();
  const double dAss = gs.getdLastAmplitude();
  // The slice-selection ramp-down ends where m_SSRefoc starts; the window opens there at the latest.
  const long lRampStart = m_SSRefoc.getStartTime() - lRampDown;
  long t0 = lRampStart;
  const long p = clampPass(lPass);
  sGRAD_PULSE_TRAP& pos = m_FlowQuantPos[p];
  sGRAD_PULSE_TRAP& neg = m_FlowQuantNeg[p];
  const SEQ::FlowDir eDir = getFlowDir(lPass);
  switch (eDir) {
  case SEQ::FLOW_DIR_SLICE:
    // The lobes are placed as they are in the playout, because prepTiming does not place them. The
    // times of the other events have to be final.
    pos.setStartTime(m_SSRefoc.getStartTime());
    neg.setStartTime(endOf(pos));
    break;
  case SEQ::FLOW_DIR_READ:
  case SEQ::FLOW_DIR_PHASE: {
    // The lobes as runTiming plays them.
    const sGRAD_PULSE& ref = eDir == SEQ::FLOW_DIR_READ
                                 ? static_cast<const sGRAD_PULSE&>(m_RO)
                                 : (getbFlowCompPhase() ? static_cast<const sGRAD_PULSE&>(m_TABPE_FCRef)
                                                        : static_cast<const sGRAD_PULSE&>(m_TABPE));
    endAt(pos, ref.getStartTime());
    endAt(neg, pos.getStartTime());
    // Lobes in front of the table or the readout can begin before the slice ramp-down; the window
    // then opens earlier, otherwise they would be refused.
    t0 = std::min(t0, neg.getStartTime());
    break;
  }
  default:
    SEQ_TRACE_ERROR("%s: Illegal velocity direction", kFn);
    return false;
  }
  // The window closes where the readout plateau begins. From there on both waveforms are the same.
  const long lN = (m_RO.getStartTime() + m_RO.getRampUpTime() - t0) / 10 + 1;
  if (lN < 1) return false;

  enum { kSliceA, kReadA, kPhaseA, kSliceB, kReadB, kPhaseB, kInputs };
  // Three axes for two waveforms, set to 0, so that an axis without a lobe contributes nothing.
  std::vector<std::vector<double>> in(kInputs, std::vector<double>(static_cast<size_t>(lN), 0.0));
  const auto load = [&](int v, const sGRAD_PULSE_TRAP& g) { return loadGradIntoMaxwellVector(g, in[v].data(), t0, lN); };
  bool bOk = load(kSliceA, m_SSRefoc) && load(kSliceA, m_SSComp) && load(kReadA, m_RODephas) &&
             load(kReadA, m_ROComp);
  // The end of the slice selection and the start of the readout gradient belong to both waveforms.
  // They do not cancel by themselves, because the squares and products below mix them with the
  // lobes.
  for (int v : {kSliceA, kSliceB})
    bOk = bOk && loadRampIntoMaxwellVector(in[v].data(), t0, lRampStart, lRampDown, dAss, -1, lN);
  for (int v : {kReadA, kReadB})
    bOk = bOk && loadRampIntoMaxwellVector(in[v].data(), t0, m_RO.getStartTime(), m_RO.getRampUpTime(),
                                           m_RO.getAmplitude(), 1, lN);
  if (!bOk) return false;
  // Waveform B has the velocity pair on its own axis and keeps the compensating pairs on the other
  // axes. The table itself is not included in either waveform.
  switch (eDir) {
  case SEQ::FLOW_DIR_PHASE:
    bOk = load(kPhaseB, pos) && load(kPhaseB, neg) && load(kReadB, m_RODephas) && load(kReadB, m_ROComp) &&
          load(kSliceB, m_SSRefoc) && load(kSliceB, m_SSComp);
    break;
  case SEQ::FLOW_DIR_READ:
    bOk = load(kReadB, pos) && load(kReadB, neg) && load(kSliceB, m_SSRefoc) && load(kSliceB, m_SSComp);
    break;
  default:
    bOk = load(kSliceB, pos) && load(kSliceB, neg) && load(kReadB, m_RODephas) && load(kReadB, m_ROComp);
  }
  if (!bOk) return false;

  const auto& R = slicePos.getROT_MATRIX()->dMat;
  double Sxy = 0.0, Sz = 0.0, Sxz = 0.0, Syz = 0.0;
  for (long k = 0; k < lN; ++k) {
    const size_t i = static_cast<size_t>(k);
    double xyzA[3], xyzB[3];
    for (int r = 0; r < 3; ++r) {
      // The columns of the matrix are phase, read and slice. Example: for an unrotated slice, with
      // the unit matrix, x is phase, y is read and z is slice.
      xyzA[r] = R[r][0] * in[kPhaseA][i] + R[r][1] * in[kReadA][i] + R[r][2] * in[kSliceA][i];
      xyzB[r] = R[r][0] * in[kPhaseB][i] + R[r][1] * in[kReadB][i] + R[r][2] * in[kSliceB][i];
    }
    // Sums of squares and mixed products of A less those of B; equal parts of the waveforms vanish
    // here.
    Sxy += xyzA[0] * xyzA[0] + xyzA[1] * xyzA[1] - xyzB[0] * xyzB[0] - xyzB[1] * xyzB[1];
    Sz += xyzA[2] * xyzA[2] - xyzB[2] * xyzB[2];
    Sxz += xyzA[0] * xyzA[2] - xyzB[0] * xyzB[2];
    Syz += xyzA[1] * xyzA[2] - xyzB[1] * xyzB[2];
  }
  const double F = dLarmor / SysProperties::getNominalBZero() * 1e-6;
  // The weights are those of the concomitant field, 1/2 for the transverse squares, 1/8 for the
  // square along the field and -1/2 for the mixed products, each times the sample step of 10 us:
  // 5, 1.25 and -5.
  m_dCx2y2 = 5.0 * F * Sxy;
  m_dCz2 = 1.25 * F * Sz;
  m_dCxz = -5.0 * F * Sxz;
  m_dCyz = -5.0 * F * Syz;
  return true;
}

// ------------------------------------------------------------------------------------------------
// Segmented variants

namespace {

// First and end (exclusive) heart-phase step of a request for a phase mode; false for a mode that
// is not allowed.
bool stepRange(MyPhaseType eMode, long H, long& rFirst, long& rEnd) {
  switch (eMode) {
  // Step 0 is left out, so for H = 8 the request has the steps 1 to 7.
  case PHASE_ALL_BUT_FIRST: rFirst = 1; rEnd = H; return true;
  // With an odd H the second half gets the additional step: for 7 the halves are 0 to 2 and 3 to
  // 6.
  case PHASE_FIRST_HALF: rFirst = 0; rEnd = H / 2; return true;
  case PHASE_SECOND_HALF: rFirst = H / 2; rEnd = H; return true;
  default: return false;
  }
}

long sharedIndices(const ReorderInfoSharedEcho& r) {
  const long H = r.getHeartPhaseSteps();
  // The table holds H entries for each line group, of which a request uses its own length: 96
  // entries with H = 8 and a length of 7 give 12 x 7 = 84. Without steps the count is 0, which
  // avoids the division.
  return H == 0 ? 0 : (r.getNoOfReorderIndices() / H) * r.getRequestLength();
}

bool sharedEchoReorder(SeqBuildBlockKESPFCKernel& k, ReorderInfoSharedEcho& r, MrProt* pMrProt, SeqLim* pSeqLim,
                       const char* pszFn) {
  // Sharing echoes between heart phases is defined over the lines only, so a partition loop is
  // refused.
  if (dimensionOf(pMrProt) != 2) {
    k.setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: No 3D allowed for shared echoes:_NLS_0x%lx", pszFn, static_cast<unsigned long>(kSeqError));
    return false;
  }
  // As in the base, the reference line is only adjusted while the protocol is updated; here a
  // failure also sets the status.
  if (pSeqLim->isContextPrepForMrProtUpdate() && !fPATCheckAndUpdateReferenceLineNumber(pMrProt, pSeqLim, &r, 24)) {
    k.setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: Ref line number not correct:_NLS_0x%lx", pszFn, static_cast<unsigned long>(kSeqError));
    return false;
  }
  r.setSetting(1, 1);
  r.setSetting(2, 5);
  r.setSetting(3, 1);
  if (r.reorderShEcho(pMrProt, pSeqLim)) return true;
  k.setNLSStatus(r.getNLSStatus());
  return false;
}

void sharedEchoIndices(SeqBuildBlockKESPFCKernel& k, ReorderInfoSharedEcho& r) {
  const long lIndices = r.getNoOfReorderIndices();
  const long H = r.getHeartPhaseSteps();
  // Each line group takes H consecutive entries, so the line counter selects the group. An index
  // beyond the table goes to the last entry, and an empty table gives 0.
  r.setCurrentIndex(std::max(0L, std::min(k.getLineCounter() * H, lIndices - 1)));
  // The segment counter holds the heart-phase step in these variants and selects the line within
  // the group.
  k.m_CurrentLine = r.getLinNo(std::max(k.getSegmentCounter(), 0L));
  k.m_CurrentLineFromCenter = k.m_CurrentLine - r.getKSCenterLin();
}

// Duration per request over the steps of a phase mode, V passes per step.
bool sharedEchoDuration(SeqBuildBlockKESPFCKernel& k, const ReorderInfoSharedEcho& r, MyPhaseType eMode, long V,
                        long& rDuration, const char* pszFn) {
  const long a = r.getRequestLength();
  const long H = r.getHeartPhaseSteps();
  // Checked before anything is computed, so rDuration keeps the caller's value for a mode that is
  // not allowed.
  if (eMode != PHASE_ALL_BUT_FIRST && eMode != PHASE_FIRST_HALF && eMode != PHASE_SECOND_HALF) {
    k.setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: This phase mode is not allowed", pszFn);
    return false;
  }
  const bool bAll = eMode == PHASE_ALL_BUT_FIRST;
  // Example with H = 8 and two passes: half a request has 4 x 2 = 8 blocks and lasts the basic
  // time plus seven distances.
  const long lBlocks = bAll ? V * a : (H / 2) * V;
  // Saturation is played before each block, so its time is multiplied by the steps of the request
  // and the passes.
  const auto satTime = [&](long lBlockDuration) { return bAll ? a * V * lBlockDuration : V * (H * lBlockDuration / 2); };
  long d = k.getKernelTimeBasic() + (lBlocks - 1) * k.getRFSpacing();
  if (k.isRegularSat()) {
    for (long i = 0; k.m_pRSat != nullptr && i < k.m_NoOfRSats; ++i) d += satTime(k.m_pRSat[i].getDurationPerRequest());
    for (SeqBuildBlock* p : {static_cast<SeqBuildBlock*>(k.m_pMSat), static_cast<SeqBuildBlock*>(k.m_pCSatWater),
                             static_cast<SeqBuildBlock*>(k.m_pCSatFat)})
      if (p) d += satTime(p->getDurationPerRequest());
  }
  if (k.isTSatRequired() && k.m_pTSat) d += satTime(k.m_pTSat->getDurationPerRequest());
  if ((k.isRegularSat() || k.isTSatRequired()) && k.m_pSpoilGrad) d += satTime(k.m_pSpoilGrad->getDurationPerRequest());
  rDuration = d;
  return true;
}

double sharedEchoEnergy(SeqBuildBlockKESPFCKernel& k, const ReorderInfoSharedEcho& r, MyPhaseType eMode, long V,
                        const char* pszFn) {
  if (!k.isPrepared()) return 0.0;
  // These variants play the first pulse in each step, so its energy times the number of pulses is
  // the energy of the request.
  const double E = k.m_SRF01[0].getPulseEnergyWs();
  switch (eMode) {
  case PHASE_ALL_BUT_FIRST: return E * static_cast<double>(r.getRequestLength()) * static_cast<double>(V);
  case PHASE_FIRST_HALF:
  case PHASE_SECOND_HALF: return E * static_cast<double>(r.getHeartPhaseSteps()) * 0.5 * static_cast<double>(V);
  default:
    k.setNLSStatus(kSeqError);
    SEQ_TRACE_ERROR("%s: This phase mode is not allowed", pszFn);
    return 0.0;
  }
}

// The run of a segmented variant: the heart-phase steps of the phase mode, V passes per step, one
// event block each; playEvents plays the events from the oscillator to the spoiler.
template <class Events>
bool runSharedEcho(SeqBuildBlockKESPFCKernel& k, ReorderInfoSharedEcho& r, MyPhaseType eMode, long V, bool bFlow,
                   MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC, const char* pszFn,
                   Events&& playEvents) {
  // The same rule as in the base: an unprepared kernel is skipped and reported as success.
  if (!k.isPrepared()) return true;
  sREADOUT& ro = k.m_Readout;
  MdhProxy& mdh = ro.Mdh();
  k.m_Reorder.setIsLastAverage(mdh.getAcquisitionCounter() == pMrProt->averages() - 1);
  // The caller's marks are saved because the loop below sets and clears these flags for each
  // block.
  const bool bLastInSlice = hasFlag(ro, MDH_LASTSCANINSLICE);
  const bool bLastInConcat = hasFlag(ro, MDH_LASTSCANINCONCAT);
  const bool bLastInMeas = hasFlag(ro, MDH_LASTSCANINMEAS);
  mdh.setKSpaceCentreLineNo(static_cast<uint16_t>(r.getKSCenterLin()));
  mdh.setKSpaceCentrePartitionNo(static_cast<uint16_t>(r.getKSCenterPar()));
  const long H = r.getHeartPhaseSteps();
  long lFirst = 0, lEnd = 0;
  // An unknown phase mode fails here before an event block has been opened.
  if (!stepRange(eMode, H, lFirst, lEnd)) {
    SEQ_TRACE_ERROR("%s: This phase mode is not allowed", pszFn);
    return false;
  }
  if ((k.getDebugMaskRegistry() & 0x40) != 0 && !k.isContextPrepForDialog())
    std::printf("This is heart phase number: %u Start: %ld End: %ld\n", mdh.getPhaseCounter(), lFirst, lEnd);
  k.setSegmentCounter(lFirst);
  // An empty range plays nothing, as with H = 1 in the mode that leaves out the first step. The
  // end-of-slice mark goes back to the caller's value.
  if (lFirst >= lEnd) {
    setFlag(ro, MDH_LASTSCANINSLICE, bLastInSlice);
    return true;
  }
  const long s_exc = k.m_SBBExcitation[0].getlStartTimeInEventBlock();
  const long c_exc = k.m_SBBExcitation[0].getlRFCenterTime();
  const long lPhases = pMrProt->physiology().phases();
  // The flow variant takes the number of lines from its own shared-echo table, the other one from
  // the kernel.
  const long lLinesToMeasure = bFlow ? r.getSharedLinesToMeasure() : k.getLinesToMeasure();
  for (long s = lFirst; s < lEnd; ++s) {
    // The order matters: the step selects the line, the line gives the position, and the encoding
    // gradients are computed from it.
    k.setSegmentCounter(s);
    k.setCurrentIndices();
    k.setUnitTestMode();
    if (!k.CalculatePhaseEncode(pMrProt, k.m_TABPE) || !k.CalculatePhaseEncode(pMrProt, k.m_TABPERefoc) ||
        (bFlow && k.getbFlowCompPhase() && !k.CalculatePhaseEncode(pMrProt, k.m_TABPE_FCRef)))
      return false;
    const bool bLastStep = s == lEnd - 1;
    for (long c = 0; c < V; ++c) {
      // The velocity passes lie inside the step, so the passes of one line follow each other
      // directly and differ in their velocity lobes only.
      if (bFlow) k.setcurrentvenc(c);
      const bool bLastBlock = bLastStep && c == V - 1;
      if (pSLC != nullptr) {
        // Set anew for each block, since the event playout adds the spoiling phase to the receiver
        // events. The first pulse serves all steps.
        k.m_SRF01zSet.prepSet(*pSLC, k.m_SRF01[0]);
        k.m_SRF01zNeg.prepNeg(*pSLC, k.m_SRF01[0]);
        k.m_ADC01zSet.prepSet(*pSLC, ro, k.m_RO, k.m_CurrentLineFromCenter, k.m_CurrentPartitionFromCenter);
        k.m_ADC01zNeg.prepNeg(*pSLC, ro, k.m_RO, k.m_CurrentLineFromCenter, k.m_CurrentPartitionFromCenter);
        if (k.m_PhaseStabReadout.getColumns() > 0) {
          k.m_PhasStabzSet.prepSet(*pSLC, k.m_PhaseStabReadout, k.m_PhaseStabRO, k.m_CurrentLineFromCenter,
                                   k.m_CurrentPartitionFromCenter);
          k.m_PhasStabzNeg.prepNeg(*pSLC, k.m_PhaseStabReadout, k.m_PhaseStabRO, k.m_CurrentLineFromCenter,
                                   k.m_CurrentPartitionFromCenter);
        }
      }
      if (pMrProt->fastImaging().RFSpoiling() != 0) {
        // The same quadratic series as in the base: 50, 150, 300, 500 from a start at 0.
        const double i = k.m_RFSpoilIncrement + 50.0;
        k.m_RFSpoilPhase = std::fmod(k.m_RFSpoilPhase + i, 360000.0);
        k.m_RFSpoilIncrement = std::fmod(i, 360000.0);
      }
      mdh.setLineCounter(static_cast<uint16_t>(k.m_CurrentLine));
      mdh.setPartitionCounter(static_cast<uint16_t>(k.getPartitionCounter()));
      mdh.setEchoCounter(0);
      setFlag(ro, MDH_LASTSCANINCONCAT, bLastInConcat && bLastBlock);
      setFlag(ro, MDH_LASTSCANINMEAS, bLastInMeas && bLastBlock);
      // Bit 1 stands for the transform along the lines and bit 2 for the one along the partitions.
      // With phase stabilisation the image readout does not get the flags, which runPhaseStab sets
      // on its own readout.
      k.setPerformFT((r.isPhaseFT(s) ? 1 : 0) | (r.isPartitionFT(s) ? 2 : 0));
      setFlag(ro, MDH_PHASEFFT, !k.isPhaseStabilization() && k.isPhaseFT());
      setFlag(ro, MDH_D3FFT, !k.isPhaseStabilization() && k.isPartitionFT());
      mdh.setTimeAfterRFCentre(static_cast<uint32_t>(std::max(0L, k.m_echostart - c_exc - s_exc)));
      // The steps at the start of the two halves, 0 and H / 2, are not shared; the others carry
      // the mark for shared lines. In the last two heart phases they are also marked as measured
      // for the last time.
      if (s != 0 && s != H / 2) {
        setFlag(ro, MDH_POSTSHAREDLINE, true);
        if (mdh.getPhaseCounter() >= lPhases - 2) setFlag(ro, MDH_LASTMEASUREDLINE, true);
      }
      setFlag(ro, MDH_2NDHADAMARPULSE, k.m_SBBExcitation[0].isSecondPulse());
      // As in the base, the saturation blocks are played before the event block is opened.
      if (!k.runSats(pMrProt, pSeqLim, pSeqExpo, pSLC)) return false;
      NLS_STATUS lStatus = fRTEBInit(pSLC != nullptr ? pSLC->getROT_MATRIX() : nullptr);
      if (lStatus >= 0x40000000u) {
        k.setNLSStatus(lStatus);
        SEQ_TRACE_ERROR(bFlow ? "%s: Error in module: fRTEBInit()" : "%s: Error in module: fRTEBInit", pszFn);
        return false;
      }
      // Plays everything from the oscillator to the spoiler. The readout is left out on purpose,
      // as its flags are completed below.
      if (!playEvents()) return false;
      if (s == lFirst && k.getLineCounter() == 0) setFlag(ro, MDH_FIRSTSCANINSLICE, true);
      setFlag(ro, MDH_LASTSCANINSLICE, false);
      if (bLastStep) {
        if (bLastBlock) {
          // The last block is closed by the oscillator event at the basic time, the others by an
          // empty time point at the block distance.
          k.m_Osc1.setStartTime(k.getKernelTimeBasic() - k.m_Osc1.getDuration());
          k.m_Osc1.run(0);
        } else {
          markBlockEnd(k.getRFSpacing());
        }
        // The last line group, for example line counter 15 with 112 lines and 7 segments. The
        // slice then ends, and in the last average the transform is requested as well.
        if (k.getSegments() > 0 && lLinesToMeasure / k.getSegments() == k.getLineCounter() + 1) {
          setFlag(ro, MDH_LASTSCANINSLICE, true);
          if (k.m_Reorder.isLastAverage()) {
            setFlag(ro, MDH_PHASEFFT, true);
            k.setPerformFT(1);
          }
        }
      } else {
        markBlockEnd(k.getRFSpacing());
      }
      if (!bFlow) {
        // Called while the image readout still has the end marks, so the stabilisation readout
        // inherits them. With a late position they are then removed from the image readout, which
        // is no longer the last.
        k.runPhaseStab(ro, pMrProt);
        if (k.isPhaseStabilization() && !k.getPhaseStabilizationBeforeROSelected()) {
          setFlag(ro, MDH_LASTSCANINMEAS, false);
          setFlag(ro, MDH_LASTSCANINCONCAT, false);
        }
      }
      // Played after all flags are final; the header goes out with the event.
      ro.run(0);
      const long lOuter = k.getlOuterTRFillTime(), lInner = k.getlInnerTRFillTime();
      if (lOuter != 0 || lInner != 0) {
        // The outer fill time is cut to the raster for each heart phase, and the last phase makes
        // up for what was cut. Example: 20 phases and 1234 us give 19 x 1230 and a last one of
        // 24680 - 23370 = 1310.
        const long lOuterDown = d10(static_cast<double>(lOuter));
        if (bLastBlock && mdh.getPhaseCounter() == lPhases - 1)
          markBlockEnd(k.getKernelTimeBasic() + lPhases * lOuter - (lPhases - 1) * lOuterDown);
        else if (bLastBlock)
          markBlockEnd(k.getKernelTimeBasic() + lOuterDown);
        else
          markBlockEnd(k.getRFSpacing() + d10(static_cast<double>(lInner)));
      }
      lStatus = fRTEBFinish();
      if (lStatus >= 0x40000000u) {
        k.setNLSStatus(lStatus);
        SEQ_TRACE_ERROR("%s: %s_NLS_0x%lx", pszFn, "fRTEBFinish [*0010*]", static_cast<unsigned long>(lStatus));
        return false;
      }
      // These marks belong to a single scan; without clearing them the next block would inherit
      // them.
      for (const auto* pFlag : {&MDH_POSTSHAREDLINE, &MDH_LASTMEASUREDLINE, &MDH_SHARENOW, &MDH_FIRSTSCANINSLICE,
                                &MDH_LASTSCANINSLICE, &MDH_PHASEFFT})
        setFlag(ro, *pFlag, false);
      k.setPerformFT(0);
    }
  }
  // The caller's own mark comes back after the loop, which has cleared it for each block.
  setFlag(ro, MDH_LASTSCANINSLICE, bLastInSlice);
  return true;
}

} // namespace

SeqBuildBlockKESPFCKernel_segm::SeqBuildBlockKESPFCKernel_segm(SBBList* pSBBList)
    : SeqBuildBlockKESPFCKernel(pSBBList), m_ReorderSharedEcho(7, 8, -1, -1) {
  setIdent("SBBKESPFCKernel_segm");
}
SeqBuildBlockKESPFCKernel_segm::~SeqBuildBlockKESPFCKernel_segm() = default;

void SeqBuildBlockKESPFCKernel_segm::setReorder(long a, long b) { m_ReorderSharedEcho.setCounts(a, b); }
long SeqBuildBlockKESPFCKernel_segm::getCurrentHeartPhase() const { return m_Readout.Mdh().getWord16(42); }
// The number of scans in this order depends on the length of a request, so the base's count of
// lines does not apply.
long SeqBuildBlockKESPFCKernel_segm::getNoOfReorderIndices() { return sharedIndices(m_ReorderSharedEcho); }
bool SeqBuildBlockKESPFCKernel_segm::setFTFlags(SeqExpo*) {
  if ((getDebugMaskRegistry() & 0x80) != 0 && !isContextPrepForDialog()) m_ReorderSharedEcho.printData("reorder");
  return true;
}
bool SeqBuildBlockKESPFCKernel_segm::reorder(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  return sharedEchoReorder(*this, m_ReorderSharedEcho, pMrProt, pSeqLim, "SeqBuildBlockKESPFCKernel_segm::reorder");
}
// Called through run in place of the base version, so the position comes from the shared-echo
// table.
void SeqBuildBlockKESPFCKernel_segm::setCurrentIndices() { sharedEchoIndices(*this, m_ReorderSharedEcho); }
// prepTiming calls this form without a mode; the second half is then booked. A caller that plays
// another mode has to call the form with the mode afterwards.
void SeqBuildBlockKESPFCKernel_segm::calcDurationPerRequest() { calcDurationPerRequest(PHASE_SECOND_HALF); }
void SeqBuildBlockKESPFCKernel_segm::calcDurationPerRequest(MyPhaseType eMode) {
  long d = 0;
  // For a mode that is not allowed the stored duration stays as it was and the status is set.
  if (sharedEchoDuration(*this, m_ReorderSharedEcho, eMode, 1, d, "SeqBuildBlockKESPFCKernel_segm::calcDurationPerRequest"))
    setDurationPerRequest(d);
}
double SeqBuildBlockKESPFCKernel_segm::getEnergyPerRequest(MyPhaseType eMode) {
  return sharedEchoEnergy(*this, m_ReorderSharedEcho, eMode, 1, "SeqBuildBlockKESPFCKernel_segm::getEnergyPerRequest");
}
bool SeqBuildBlockKESPFCKernel_segm::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockKESPFCKernel_segm::run";
  // One pass per step and no velocity labels. The lambda stands in for the base's runTiming, which
  // would also play the readout and close the block.
  return runSharedEcho(*this, m_ReorderSharedEcho, m_PhaseMode, 1, false, pMrProt, pSeqLim, pSeqExpo, pSLC, kFn, [&]() {
    m_Osc0.setStartTime(m_SBBExcitation[0].getlStartTimeInEventBlock());
    m_Osc0.run(0);
    m_SSRefoc.run(0);
    m_SSComp.run(0);
    // One excitation block serves all steps; only its phase changes from block to block.
    m_SBBExcitation[0].setRFPhase(m_RFSpoilPhase / 100.0);
    if (!m_SBBExcitation[0].run(pMrProt, pSeqLim, pSeqExpo, pSLC)) {
      setNLSStatus(m_SBBExcitation[0].getNLSStatus());
      SEQ_TRACE_ERROR("%s: Error in module: m_SBBExcitation[0].run()", kFn);
      return false;
    }
    for (sGRAD_PULSE* g : {static_cast<sGRAD_PULSE*>(&m_TABPE), static_cast<sGRAD_PULSE*>(&m_TABPERefoc),
                           static_cast<sGRAD_PULSE*>(&m_ROComp), static_cast<sGRAD_PULSE*>(&m_RODephas),
                           static_cast<sGRAD_PULSE*>(&m_RO)})
      g->run(0);
    // Added at the start and taken back at the end of the readout, so that the receiver follows
    // the excitation.
    m_ADC01zSet.increasePhase(m_RFSpoilPhase / 100.0);
    m_ADC01zNeg.decreasePhase(m_RFSpoilPhase / 100.0);
    m_ADC01zSet.run(0);
    m_ADC01zNeg.run(0);
    m_SSpoil.run(0);
    return true;
  });
}

SeqBuildBlockKESPFQKernel_segm::SeqBuildBlockKESPFQKernel_segm(SBBList* pSBBList)
    : SeqBuildBlockKESPFQKernel(pSBBList), m_ReorderSharedEcho(7, 8, -1, -1) {
  setIdent("SBBKESPFQKernel_segm");
}
SeqBuildBlockKESPFQKernel_segm::~SeqBuildBlockKESPFQKernel_segm() = default;

void SeqBuildBlockKESPFQKernel_segm::setReorder(long a, long b) { m_ReorderSharedEcho.setCounts(a, b); }
long SeqBuildBlockKESPFQKernel_segm::getCurrentHeartPhase() const { return m_Readout.Mdh().getWord16(42); }
long SeqBuildBlockKESPFQKernel_segm::getNoOfReorderIndices() { return sharedIndices(m_ReorderSharedEcho); }
bool SeqBuildBlockKESPFQKernel_segm::setFTFlags(SeqExpo*) {
  if ((getDebugMaskRegistry() & 0x80) != 0 && !isContextPrepForDialog()) m_ReorderSharedEcho.printData("reorder");
  return true;
}
bool SeqBuildBlockKESPFQKernel_segm::reorder(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*) {
  return sharedEchoReorder(*this, m_ReorderSharedEcho, pMrProt, pSeqLim, "SeqBuildBlockKESPFQKernel_segm::reorder");
}
void SeqBuildBlockKESPFQKernel_segm::setCurrentIndices() { sharedEchoIndices(*this, m_ReorderSharedEcho); }
// As in the other segmented kernel, but with the number of velocity passes as a factor for
// duration and energy.
void SeqBuildBlockKESPFQKernel_segm::calcDurationPerRequest() { calcDurationPerRequest(PHASE_SECOND_HALF); }
void SeqBuildBlockKESPFQKernel_segm::calcDurationPerRequest(MyPhaseType eMode) {
  long d = 0;
  if (sharedEchoDuration(*this, m_ReorderSharedEcho, eMode, getNoOfVenc(), d,
                         "SeqBuildBlockKESPFQKernel_segm::calcDurationPerRequest"))
    setDurationPerRequest(d);
}
double SeqBuildBlockKESPFQKernel_segm::getEnergyPerRequest(MyPhaseType eMode) {
  return sharedEchoEnergy(*this, m_ReorderSharedEcho, eMode, getNoOfVenc(),
                          "SeqBuildBlockKESPFQKernel_segm::getEnergyPerRequest");
}
bool SeqBuildBlockKESPFQKernel_segm::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockKESPFQKernel_segm::run";
  // The loop sets the current pass before it calls the lambda, so labels and lobes belong to the
  // same pass.
  return runSharedEcho(*this, m_ReorderSharedEcho, m_PhaseMode, getNoOfVenc(), true, pMrProt, pSeqLim, pSeqExpo, pSLC,
                       kFn, [&]() {
                         labelPass(getcurrentvenc());
                         // Excitation 0 for all steps, and false because the loop plays the
                         // readout itself once the flags are complete.
                         return playFlowEvents(pMrProt, pSeqLim, pSeqExpo, pSLC, 0, false, kFn);
                       });
}
bool SeqBuildBlockKESPFQKernel_segm::runTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  static const char* const kFn = "SeqBuildBlockKESPFQKernel_segm::runTiming";
  const long c = getcurrentvenc();
  const long seg = getSegmentCounter();
  // Labels are written before playFlowEvents, which in this form plays the readout too.
  labelPass(c);
  const auto labelBoth = [&](const MrBitField<64>& flag) {
    setFlag(m_Readout, flag, true);
    if (getContrasts() == 2) setFlag(m_Readout2, flag, true);
  };
  if (seg == 0 && m_CurrentLine == 0) labelBoth(MDH_FIRSTSCANINSLICE);
  if (seg == getSegments() - 1 && getLinesToMeasure() == m_CurrentLine + 1) labelBoth(MDH_LASTSCANINSLICE);
  if (!playFlowEvents(pMrProt, pSeqLim, pSeqExpo, pSLC, 0, true, kFn)) return false;
  if (seg == getSegments() - 1 && c == getNoOfVenc() - 1) {
    // The closing event ends at the basic time here, so the last block has its full length,
    // whereas the other blocks end at the block distance.
    m_Osc1.setStartTime(getKernelTimeBasic() - m_Osc1.getDuration());
    m_Osc1.run(0);
  } else {
    markBlockEnd(getRFSpacing());
  }
  return true;
}
