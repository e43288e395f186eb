// Concomitant-field coefficients of a velocity pass against an independent sum over the played
// waveform, and the segmented kernel variants by phase mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

#include "FlowKernelRig.h"
#include "config/SysProperties.h"
#include "rt/MdhFlags.h"

using namespace drumeltest;

namespace {

// Value at time t of one recorded trapezoid (0 before its start and after its ramp-down).
double trapezoidAt(const mrfw::rt::EventRecord& e, double t) {
  // Start, ramp-up, flat top, ramp-down and amplitude of the lobe, in block time. With u 20, f 40,
  // d 30 and a 6 starting at 0, the value is 3 at t = 10, 6 from 20 to 60, 4 at 70 and 0 from 90
  // on.
  const double s = e.time_us, u = e.grad.u, f = e.grad.f, d = e.grad.d, a = e.grad.a;
  if (t < s) return 0.0;
  // A ramp-up of length 0 never reaches this division, because t < s has already returned; the
  // ramp-down test below is equally unreachable for d = 0.
  if (t < s + u) return a * (t - s) / u;
  if (t <= s + u + f) return a;
  if (t < s + u + f + d) return a * (1.0 - (t - s - u - f) / d);
  return 0.0;
}

// rfind with start position 0 can match only at the beginning, so this is a prefix test and an
// ident with FQ further inside does not count.
bool isFlowLobe(const mrfw::rt::EventRecord& e) { return std::string(e.identText()).rfind("FQ", 0) == 0; }

// The waveform of one pass on the three logical axes at block time t: slice lobes, the
// slice-selection ramp-down, the readout prephasers or read lobes and the readout gradient's
// ramp-up, the phase flow lobes (the encoding tables take no part).
void logicalAt(const mrfw::rt::BlockView& b, double t, double rampDownStart, double plateau, double g[3]) {
  // Lobes are added up below, so the output must start at zero; overlapping lobes on one axis
  // superpose.
  g[0] = g[1] = g[2] = 0.0;
  for (const auto& e : b.events()) {
    if (e.kind != EventKind::Gradient) continue;
    const std::string id = e.identText();
    if (e.axis == 0 && isFlowLobe(e)) g[0] += trapezoidAt(e, t);
    // The readout gradient counts only up to its first plateau sample, where the summation window
    // ends.
    if (e.axis == 1 && (id == "RODephas" || id == "ROComp" || isFlowLobe(e) || (id == "PulRO" && t <= plateau)))
      g[1] += trapezoidAt(e, t);
    // The selection gradient counts only from its ramp-down on; its ramp-up and flat part would
    // otherwise enter whenever a flow lobe starts the window earlier.
    if (e.axis == 2 && (id == "SSRefoc" || id == "SSComp" || isFlowLobe(e) || (id == "ExcitationGSS" && t >= rampDownStart)))
      g[2] += trapezoidAt(e, t);
  }
}

// The order matters: fromTimeline fills the fields by position. Each value is a difference,
// reference minus encoded, so two equal passes give 0 throughout.
struct Coefficients {
  double cx2y2, cz2, cxz, cyz;
};

// The coefficients from the played reference block A and encoded block B.
Coefficients fromTimeline(const mrfw::rt::BlockView& A, const mrfw::rt::BlockView& B, const sROT_MATRIX& rot,
                          double larmor) {
  // t0 starts far above any block time, so the first std::min replaces it.
  double rampDownStart = 0.0, plateau = 0.0, t0 = 1e18;
  // The window comes from block B alone and is applied to A as well, so the comparison relies on
  // both blocks having slice selection and readout at the same block times.
  for (const auto& e : B.events()) {
    const std::string id = e.identText();
    if (id == "ExcitationGSS") rampDownStart = e.time_us + e.grad.u + e.grad.f;
    if (id == "PulRO") plateau = e.time_us + e.grad.u;
    if (isFlowLobe(e)) t0 = std::min(t0, static_cast<double>(e.time_us));
  }
  // The window opens at the slice ramp-down, or earlier if a flow lobe starts before it.
  t0 = std::min(t0, rampDownStart);
  // Samples lie 10 us apart and both ends count: a window of 2000 us gives 201 samples.
  const long n = static_cast<long>((plateau - t0) / 10.0) + 1;
  const auto& R = rot.dMat;
  double Sxy = 0, Sz = 0, Sxz = 0, Syz = 0;
  for (long k = 0; k < n; ++k) {
    const double t = t0 + 10.0 * k;
    double a[3], b[3], xa[3], xb[3];
    logicalAt(A, t, rampDownStart, plateau, a);
    logicalAt(B, t, rampDownStart, plateau, b);
    // Each matrix row yields one physical axis from the logical phase, read and slice values. The
    // rotation has to come before the products, since squares and cross terms mix the logical
    // axes.
    for (int r = 0; r < 3; ++r) {
      xa[r] = R[r][0] * a[0] + R[r][1] * a[1] + R[r][2] * a[2];
      xb[r] = R[r][0] * b[0] + R[r][1] * b[1] + R[r][2] * b[2];
    }
    Sxy += xa[0] * xa[0] + xa[1] * xa[1] - xb[0] * xb[0] - xb[1] * xb[1];
    Sz += xa[2] * xa[2] - xb[2] * xb[2];
    Sxz += xa[0] * xa[2] - xb[0] * xb[2];
    Syz += xa[1] * xa[2] - xb[1] * xb[2];
  }
  // The weights keep the ratio 1 : 1/4 : -1 : -1 of the squared transverse, squared z, xz and yz
  // terms in the concomitant field; 5 is half the 10 us sample step.
  const double F = larmor / SysProperties::getNominalBZero() * 1e-6;
  return {5.0 * F * Sxy, 1.25 * F * Sz, -5.0 * F * Sxz, -5.0 * F * Syz};
}

struct MaxwellCase {
  const char* name;
  SEQ::FlowDir dir;
  bool rotated;
};

// Each case prepares a two-pass kernel, records one request and lets calcMaxwellCoeff compete with
// fromTimeline, which knows only the recorded events and the rotation. Rig and kernel are new per
// case, so nothing carries over.
TEST(FlowEncodingMaxwell, AgainstTheSumOverThePlayedWaveform) {
  const MaxwellCase cases[] = {
      {"slice, transverse", SEQ::FLOW_DIR_SLICE, false}, {"read, transverse", SEQ::FLOW_DIR_READ, false},
      {"phase, transverse", SEQ::FLOW_DIR_PHASE, false}, {"slice, double oblique", SEQ::FLOW_DIR_SLICE, true},
      {"read, double oblique", SEQ::FLOW_DIR_READ, true},
  };
  for (const auto& mc : cases) {
    SCOPED_TRACE(mc.name);
    Case c;
    c.passes = 2;
    c.flowCompPhase = mc.dir == SEQ::FLOW_DIR_PHASE;
    Rig rig(c);
    if (mc.rotated) {
      // The components form a unit vector: 0.09 + 0.16 + 0.75 = 1. The rig prepared its slice
      // position with the old normal, so it has to be prepared again before the kernel uses it.
      rig.prot.sliceSeries().aAt(0).normal({0.3, 0.4, std::sqrt(1.0 - 0.25)});
      rig.slc.prep(&rig.prot, &rig.lim, rig.prot.sliceSeries().aAt(0), 0);
    }
    SeqBuildBlockKESPFQKernel k;
    k.setNoOfVenc(2);
    k.setFlowDir(1, mc.dir);
    k.setvenc(1, 600.0);
    // The search stops at the first TE that prepares, which leaves the kernel prepared with
    // exactly that TE; -1 means none was accepted.
    ASSERT_GT(rig.prepareAtShortestTE(k), 0);
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(rig.request(k, kLines / 2));
    const auto run = rec.lastRun();
    // One block per pass: block 0 is the reference, block 1 the encoded pass 1.
    ASSERT_EQ(run.blockCount(), 2u);
    const double larmor = rig.larmorHz() * 1e-6;
    // Transverse cases with the identity (x phase, y read, z slice), the oblique one with the
    // matrix the blocks played with.
    sSLICE_POS pos = rig.slc;
    if (!mc.rotated) *pos.getROT_MATRIX() = sROT_MATRIX{};
    ASSERT_TRUE(k.calcMaxwellCoeff(pos, 1, &rig.lim, larmor));
    const Coefficients ref = fromTimeline(run.block(0), run.block(1), *pos.getROT_MATRIX(), larmor);
    // Some coefficients vanish for a given direction, so a relative tolerance of their own would
    // be useless. All four are measured against the largest, which must be above 0 or the
    // comparison would prove nothing.
    const double scale = std::max({std::fabs(ref.cx2y2), std::fabs(ref.cz2), std::fabs(ref.cxz), std::fabs(ref.cyz)});
    ASSERT_GT(scale, 0.0);
    EXPECT_NEAR(k.getCx2y2(), ref.cx2y2, 1e-9 * scale);
    EXPECT_NEAR(k.getCz2(), ref.cz2, 1e-9 * scale);
    EXPECT_NEAR(k.getCxz(), ref.cxz, 1e-9 * scale);
    EXPECT_NEAR(k.getCyz(), ref.cyz, 1e-9 * scale);
    if (mc.rotated) {
      const auto& R = run.block(1).rotation().dMat;
      // Makes sure the block really played tilted; otherwise the oblique cases would only repeat
      // the transverse ones.
      EXPECT_LT(std::fabs(R[2][2]), 0.99);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(pos.getROT_MATRIX()->dMat[r][c], R[r][c]);
    } else if (mc.dir == SEQ::FLOW_DIR_SLICE) {
      // The phase and read waveforms of a slice pass are the reference's.
      EXPECT_EQ(k.getCx2y2(), 0.0);
    }
  }
}

// The three parts share one kernel and alter its lobes and start times as they go, so their order
// matters.
TEST(FlowEncodingMaxwell, EqualPassesIllegalDirectionAndEmptyWindow) {
  Case c;
  c.passes = 2;
  Rig rig(c);
  SeqBuildBlockKESPFQKernel k;
  k.setNoOfVenc(2);
  k.setFlowDir(1, SEQ::FLOW_DIR_READ);
  k.setvenc(1, 600.0);
  ASSERT_GT(rig.prepareAtShortestTE(k), 0);
  // A read pass whose lobes are the reference's prephasers: every coefficient 0.
  k.m_FlowQuantNeg[1] = k.m_RODephas;
  k.m_FlowQuantPos[1] = k.m_ROComp;
  // Equal waveforms cancel, so the Larmor value has no influence on these zeros.
  ASSERT_TRUE(k.calcMaxwellCoeff(rig.slc, 1, &rig.lim, 42.577));
  EXPECT_EQ(k.getCx2y2(), 0.0);
  EXPECT_EQ(k.getCz2(), 0.0);
  EXPECT_EQ(k.getCxz(), 0.0);
  EXPECT_EQ(k.getCyz(), 0.0);
  // The reference pass has no direction: refused, the coefficients kept.
  k.setCx2y2(1.0);
  // The capture has to exist before the refused call to catch its text. The 1.0 set just above
  // differs from the 0 of the previous calculation, so any overwrite would show.
  mrfw::trace::Capture cap;
  EXPECT_FALSE(k.calcMaxwellCoeff(rig.slc, 0, &rig.lim, 42.577));
  EXPECT_TRUE(traced(cap, "SeqBuildBlockKESPFQKernel::calcMaxwellCoeff: Illegal velocity direction"));
  EXPECT_EQ(k.getCx2y2(), 1.0);
  // A window that ends before it begins has no samples: refused before anything is allocated.
  k.m_SSRefoc.setStartTime(k.m_RO.getStartTime() + 1000);
  k.setFlowDir(1, SEQ::FLOW_DIR_SLICE);
  EXPECT_FALSE(k.calcMaxwellCoeff(rig.slc, 1, &rig.lim, 42.577));
  // Still the 1.0 from above: this refusal wrote nothing either.
  EXPECT_EQ(k.getCx2y2(), 1.0);
}

// The loaders sample every 10 us into a window given by start time and number of samples, and
// refuse gradients that do not fit completely.
TEST(FlowEncodingMaxwell, SamplingOfTrapezoidsAndRamps) {
  SeqBuildBlockKESPFQKernel k;
  double v[8] = {};
  sGRAD_PULSE_TRAP g;
  g.set(20, 40, 30, 6.0); // ramp 2 samples, flat 2, ramp-down 3
  g.setStartTime(110);
  ASSERT_TRUE(k.loadGradIntoMaxwellVector(g, v, 100, 8));
  // Index i stands for 100 + 10 i us. The lobe starts at 110 (index 1, still 0), is at 6 from 130
  // to 150, falls through 4 and 2 and would reach 0 at 180, just past the last sample.
  const double expected[8] = {0.0, 0.0, 3.0, 6.0, 6.0, 6.0, 4.0, 2.0};
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(v[i], expected[i]) << i;
  EXPECT_FALSE(k.loadGradIntoMaxwellVector(g, v, 120, 8)); // starts before the window
  EXPECT_FALSE(k.loadGradIntoMaxwellVector(g, v, 100, 7)); // ends beyond it
  // Both ramp calls add into the same vector, so it must begin at zero.
  double r[4] = {};
  ASSERT_TRUE(k.loadRampIntoMaxwellVector(r, 0, 0, 40, 8.0, -1, 4));
  ASSERT_TRUE(k.loadRampIntoMaxwellVector(r, 0, 0, 40, 8.0, 1, 4));
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(r[i], 8.0) << i; // down + up = the amplitude
  // Shifted by 10 us, the 40 us ramp no longer fits the four samples.
  EXPECT_FALSE(k.loadRampIntoMaxwellVector(r, 0, 10, 40, 8.0, 1, 4));
}

// ------------------------------------------------------------------------------------------------
// Segmented variants

template <class K> struct SegmentedRig {
  explicit SegmentedRig(long lHalfSteps, long lPasses = 1) : rig(makeCase(lPasses)) {
    k.setReorder(1, lHalfSteps);
    // Only the FQ kernel gets velocity settings; for the other type the branch is discarded at
    // compile time. Pass 0 keeps velocity 0, later passes get 500.
    if constexpr (std::is_same_v<K, SeqBuildBlockKESPFQKernel_segm>) {
      k.setNoOfVenc(lPasses);
      k.setFlowDir(SEQ::FLOW_DIR_READ);
      k.setvenc(0, 0.0);
      for (long q = 1; q < lPasses; ++q) k.setvenc(q, 500.0);
    }
  }
  // Static because it runs in the initialiser list, before the kernel member exists.
  static Case makeCase(long lPasses) {
    Case c;
    c.passes = lPasses;
    return c;
  }
  Rig rig;
  K k;
};

template <class K> void expectBlocksByPhaseMode(long lPasses) {
  SegmentedRig<K> s(2, lPasses); // H = 4 heart-phase steps
  ASSERT_GT(s.rig.prepareAtShortestTE(s.k), 0) << std::hex << s.k.getNLSStatus();
  // Of the four steps, the first mode leaves out one and each half plays two.
  const struct {
    MyPhaseType mode;
    long steps;
  } modes[] = {{PHASE_ALL_BUT_FIRST, 3}, {PHASE_FIRST_HALF, 2}, {PHASE_SECOND_HALF, 2}};
  for (const auto& m : modes) {
    SCOPED_TRACE(static_cast<int>(m.mode));
    s.k.setPhaseMode(m.mode);
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(s.rig.request(s.k, 0)) << std::hex << s.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0);
    // One block per step and pass: 3 steps with 2 passes give 6 blocks.
    EXPECT_EQ(run.blockCount(), static_cast<size_t>(m.steps * lPasses));
    const auto adcs = sortedReadouts(run);
    ASSERT_EQ(adcs.size(), static_cast<size_t>(m.steps * lPasses));
    // The pass label runs fastest: 0, 1, 0, 1 with two passes, constantly 0 with one.
    for (size_t i = 0; i < adcs.size(); ++i) EXPECT_EQ(adcs[i].word16(46), static_cast<long>(i) % lPasses);
  }
  // The duration per request is the second half's whatever the phase mode.
  s.k.setPhaseMode(PHASE_ALL_BUT_FIRST);
  s.k.calcDurationPerRequest();
  const long lDefault = s.k.getDurationPerRequest();
  s.k.calcDurationPerRequest(PHASE_SECOND_HALF);
  EXPECT_EQ(s.k.getDurationPerRequest(), lDefault);
  // A half has two steps, hence 2 x passes blocks: the basic kernel time plus one RF spacing for
  // each further block, so three spacings for two passes.
  EXPECT_EQ(lDefault, s.k.getKernelTimeBasic() + (2 * lPasses - 1) * s.k.getRFSpacing());
  // An unknown phase mode is refused.
  mrfw::trace::Capture cap;
  s.k.setPhaseMode(static_cast<MyPhaseType>(3));
  EXPECT_FALSE(s.rig.request(s.k, 0));
  EXPECT_TRUE(traced(cap, "This phase mode is not allowed"));
  EXPECT_EQ(s.k.getEnergyPerRequest(static_cast<MyPhaseType>(3)), 0.0);
  EXPECT_EQ(s.k.getNLSStatus(), 0xEE14000Du);
}

TEST(SegmentedKernel, BlocksByPhaseMode) {
  expectBlocksByPhaseMode<SeqBuildBlockKESPFCKernel_segm>(1);
  expectBlocksByPhaseMode<SeqBuildBlockKESPFQKernel_segm>(2);
}

template <class K> void expectNothingWithoutHeartPhases() {
  // Zero half steps leave no reorder indices, yet reordering and preparation must still succeed.
  SegmentedRig<K> s(0);
  EXPECT_TRUE(s.rig.configureAndReorder(s.k));
  EXPECT_EQ(s.k.getNoOfReorderIndices(), 0);
  ASSERT_GT(s.rig.prepareAtShortestTE(s.k), 0);
  for (auto mode : {PHASE_ALL_BUT_FIRST, PHASE_FIRST_HALF, PHASE_SECOND_HALF}) {
    s.k.setPhaseMode(mode);
    // Both flag values are tried, since a request that plays nothing must neither set nor clear
    // the last-scan flag.
    for (bool bLast : {false, true}) {
      MrBitField<64> mask = s.k.m_Readout.Mdh().getEvalInfoMask();
      s.k.m_Readout.Mdh().setEvalInfoMask(mask.setFlags(MDH_LASTSCANINSLICE, bLast));
      ScopedRecorder rec(mrfw::rt::Mode::Full);
      EXPECT_TRUE(s.rig.request(s.k, 0));
      EXPECT_EQ(rec.lastRun().blockCount(), 0u);
      EXPECT_EQ(s.k.m_Readout.Mdh().getEvalInfoMask().containsFlags(MDH_LASTSCANINSLICE), bLast);
    }
  }
}

TEST(SegmentedKernel, NoHeartPhaseStepsPlaysNothing) {
  expectNothingWithoutHeartPhases<SeqBuildBlockKESPFCKernel_segm>();
  expectNothingWithoutHeartPhases<SeqBuildBlockKESPFQKernel_segm>();
}

// The refusal already comes from the reordering, so no preparation is needed here.
TEST(SegmentedKernel, ThreeDimensionalProtocolRefused) {
  Case c;
  c.dimension = 4;
  Rig rig(c);
  SeqBuildBlockKESPFQKernel_segm k;
  k.setReorder(1, 2);
  mrfw::trace::Capture cap;
  EXPECT_FALSE(rig.configureAndReorder(k));
  EXPECT_EQ(k.getNLSStatus(), 0xEE14000Du);
  EXPECT_TRUE(traced(cap, "SeqBuildBlockKESPFQKernel_segm::reorder: No 3D allowed for shared echoes:_NLS_0xee14000d"));
  EXPECT_STREQ(k.getIdent(), "SBBKESPFQKernel_segm");
  EXPECT_STREQ(SeqBuildBlockKESPFCKernel_segm().getIdent(), "SBBKESPFCKernel_segm");
}

} // namespace
