// The velocity-encoding kernel: per direction and number of encodings, the passes of one request
// played into the recorder; the first-moment difference of each encoded pass against the
// reference, the moments that must stay equal, the lobe caps and the pass labels.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "FlowKernelRig.h"
#include "config/System.h"
#include "rt/MdhFlags.h"
#include "rt/mrfw/TimelineDump.h"
#include "sequtil/SUFlow.h"

using namespace drumeltest;

namespace {

using Kernel = SeqBuildBlockKESPFQKernel;

struct Direction {
  const char* name;
  SEQ::FlowDir dir;
  Axis axis;
  double cap; // flow-lobe cap of the axis on this system (mT/m)
};
const Direction kDirections[] = {
    {"slice", SEQ::FLOW_DIR_SLICE, Axis::Slice, 10.0},
    {"read", SEQ::FLOW_DIR_READ, Axis::Read, 13.0},
    {"phase", SEQ::FLOW_DIR_PHASE, Axis::Phase, 10.0},
};

// Velocity of encoded pass q (mm/s, ten times cm/s), alternating in sign.
double vencOf(long q) { return (q % 2 == 1 ? 1.0 : -1.0) * (300.0 + 200.0 * static_cast<double>(q)); }

// The sequence's table: pass 0 the reference, passes 1..n encoded in one direction.
void fillPasses(Kernel& k, long n, SEQ::FlowDir dir) {
  k.setNoOfVenc(n + 1);
  k.setvenc(0.0);
  k.setFlowDir(SEQ::FLOW_DIR_NONE);
  for (long q = 1; q <= n; ++q) {
    k.setvenc(q, vencOf(q));
    k.setFlowDir(q, dir);
    k.setFlowDirUI(q, static_cast<SEQ::FlowDirDisplay>(1L << (q % 6)));
    k.setFlowGradientSign(q, static_cast<short>(vencOf(q) < 0 ? -1 : 1));
  }
}

// A rig for n passes encoded in one direction after the reference pass, and its kernel.
struct EncodedRig {
  EncodedRig(long n, SEQ::FlowDir dir, bool bFlowCompPhase) : rig(makeCase(n, bFlowCompPhase)) { fillPasses(k, n, dir); }
  static Case makeCase(long n, bool bFlowCompPhase) {
    Case c;
    c.passes = n + 1;
    c.flowCompPhase = bFlowCompPhase;
    return c;
  }
  Rig rig;
  Kernel k;
};

struct Moments {
  double m0[3];
  double m1[3];
};

// Zeroth moments from the RF centre to the echo and first moments about the echo, per axis.
Moments momentsAtEcho(const mrfw::rt::BlockView& b) {
  const double rf = rfCentreInBlock(b);
  const double echo = echoInBlock(b);
  Moments m{};
  for (int a = 0; a < 3; ++a) {
    const Axis axis = static_cast<Axis>(a);
    m.m0[a] = b.moment(axis, rf, echo);
    m.m1[a] = b.firstMoment(axis, rf, echo, echo);
  }
  return m;
}

double maxFlowLobe(const mrfw::rt::BlockView& b) {
  double d = 0.0;
  for (const auto& e : b.events())
    if (e.kind == EventKind::Gradient && std::string(e.identText()).rfind("FQ", 0) == 0) d = std::max(d, std::fabs(e.grad.a));
  return d;
}

bool hasFlowLobes(const mrfw::rt::BlockView& b) {
  for (const auto& e : b.events())
    if (std::string(e.identText()).rfind("FQ", 0) == 0) return true;
  return false;
}

TEST(FlowEncodingKernel, PassesPerDirectionAndNumberOfEncodings) {
  for (const auto& d : kDirections) {
    for (long n = 1; n <= 5; ++n) {
      SCOPED_TRACE(testing::Message() << d.name << " x " << n);
      EncodedRig e(n, d.dir, d.dir == SEQ::FLOW_DIR_PHASE); // flow-compensated table as the sequence sets it
      Rig& rig = e.rig;
      Kernel& k = e.k;
      const long te = rig.prepareAtShortestTE(k);
      ASSERT_GT(te, 0) << std::hex << k.getNLSStatus();
      const MeasNucleus nucleus("1H");
      // Centre line and both edges of k-space (one segment: loop line = line).
      for (long line : {kLines / 2, 0L, kLines - 1}) {
        SCOPED_TRACE(testing::Message() << "line " << line);
        ScopedRecorder rec(mrfw::rt::Mode::Full);
        ASSERT_TRUE(rig.request(k, line)) << std::hex << k.getNLSStatus();
        const auto run = rec.lastRun();
        EXPECT_EQ(run.summary().blocksWithFindings, 0);
        ASSERT_EQ(run.blockCount(), static_cast<size_t>(n + 1));
        const Moments ref = momentsAtEcho(run.block(0));
        const double dScale0 = std::fabs(k.m_RO.getAmplitude()) * k.m_Readout.getDuration();
        // Reference: read and slice moment and first moment zero at the echo.
        for (int a : {1, 2}) {
          EXPECT_NEAR(ref.m0[a], 0.0, 1e-4 * dScale0) << a;
          EXPECT_NEAR(ref.m1[a], 0.0, 1e-4 * dScale0 * te) << a;
        }
        EXPECT_FALSE(hasFlowLobes(run.block(0)));
        for (long q = 1; q <= n; ++q) {
          SCOPED_TRACE(testing::Message() << "pass " << q);
          const auto b = run.block(q);
          const Moments m = momentsAtEcho(b);
          const int ax = static_cast<int>(d.axis);
          const double dExpected = fSUVencToM1(nucleus, vencOf(q));
          EXPECT_NEAR(m.m1[ax] - ref.m1[ax], dExpected, 0.01 * std::fabs(dExpected));
          for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(m.m0[a], ref.m0[a], 1e-4 * dScale0) << "M0 axis " << a;
            if (a != ax) {
              EXPECT_NEAR(m.m1[a], ref.m1[a], 1e-3 * std::fabs(dExpected)) << "M1 axis " << a;
            }
          }
          EXPECT_TRUE(hasFlowLobes(b));
          EXPECT_LE(maxFlowLobe(b), d.cap + 1e-9);
        }
        // Labels per pass: set counter, free parameters 0..2 (velocity / 10, display code, sign).
        const auto adcs = sortedReadouts(run);
        ASSERT_EQ(adcs.size(), static_cast<size_t>(n + 1));
        for (long q = 0; q <= n; ++q) {
          EXPECT_EQ(adcs[q].word16(46), q);
          EXPECT_EQ(static_cast<int16_t>(adcs[q].word16(88)), static_cast<int16_t>(k.getvenc(q) * 0.1));
          EXPECT_EQ(adcs[q].word16(90), static_cast<uint16_t>(k.getFlowDirUI(q)));
          EXPECT_EQ(adcs[q].word16(92), k.getvenc(q) < 0.0 ? 0 : 1);
        }
      }
    }
  }
}

TEST(FlowEncodingKernel, SmallVelocitiesPlayNoLobes) {
  Case c;
  c.passes = 3;
  Rig rig(c);
  Kernel k;
  k.setNoOfVenc(3);
  k.setFlowDir(SEQ::FLOW_DIR_SLICE);
  k.setvenc(1, 0.1);
  k.setvenc(2, -0.1);
  rig.configure(k);
  ASSERT_GT(rig.prepareAtShortestTE(k), 0);
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(rig.request(k, 5));
  const auto run = rec.lastRun();
  ASSERT_EQ(run.blockCount(), 3u);
  for (size_t b = 0; b < 3; ++b) {
    EXPECT_FALSE(hasFlowLobes(run.block(b)));
    EXPECT_TRUE(run.block(b).hasIdent("SSRefoc"));
    EXPECT_TRUE(run.block(b).hasIdent("RODephas"));
  }
}

TEST(FlowEncodingKernel, LobeCapsOfTheSystem) {
  const struct {
    bool strong;
    double slice, read;
  } systems[] = {{false, 10.0, 13.0}, {true, 20.0, 26.0}};
  for (const auto& s : systems) {
    SCOPED_TRACE(s.strong);
    mrfw::resetForTest();
    mrfw::cfg::system().mirtal = s.strong;
    Kernel k;
    k.updateGradientPerformance(SEQ::GRAD_NORMAL);
    const double dFull = k.getGradMaxAmpl();
    k.setNoOfVenc(3);
    k.setFlowDir(1, SEQ::FLOW_DIR_SLICE);
    k.setFlowDir(2, SEQ::FLOW_DIR_READ);
    // Slow velocities push the lobes to their cap.
    k.setvenc(1, 20.0);
    k.setvenc(2, 20.0);
    Case c;
    c.passes = 3;
    Rig rig(c);
    rig.configure(k);
    ASSERT_GT(rig.prepareAtShortestTE(k), 0) << std::hex << k.getNLSStatus();
    EXPECT_NEAR(std::fabs(k.m_FlowQuantPos[1].getAmplitude()), std::min(s.slice, dFull), 0.5);
    EXPECT_LE(std::fabs(k.m_FlowQuantPos[1].getAmplitude()), std::min(s.slice, dFull) + 1e-9);
    EXPECT_LE(std::fabs(k.m_FlowQuantNeg[2].getAmplitude()), std::min(s.read, dFull) + 1e-9);
    EXPECT_DOUBLE_EQ(k.getFlowGradAmplMax(), dFull * k.m_GradScalingRefoc);
  }
}

TEST(FlowEncodingKernel, SecondContrastRefused) {
  Case c;
  c.contrasts = 2;
  Rig rig(c);
  Kernel k;
  ASSERT_TRUE(rig.configureAndReorder(k));
  mrfw::trace::Capture cap;
  EXPECT_FALSE(rig.prepare(k, 20000));
  EXPECT_EQ(k.getNLSStatus(), 0xEE14000Du);
  EXPECT_TRUE(traced(cap, "SeqBuildBlockKESPFQKernel::prepSSGradient: Only 1 contrast is allowed, but 2 contrasts are selected"));
}

TEST(FlowEncodingKernel, PerPassAccessorsClamp) {
  Kernel k;
  EXPECT_STREQ(k.getIdent(), "SBBKESPFQKernel");
  for (long q = 0; q < 6; ++q) {
    EXPECT_EQ(k.getFlowDir(q), SEQ::FLOW_DIR_NONE);
    EXPECT_EQ(k.getvenc(q), 0.0);
    EXPECT_TRUE(k.isPositiveFlowGradientSign(q));
  }
  k.setvenc(9, 123.0);
  EXPECT_EQ(k.getvenc(5), 123.0);
  k.setvenc(-3, 7.0);
  EXPECT_EQ(k.getvenc(0), 7.0);
  k.setFlowDir(6, SEQ::FLOW_DIR_READ);
  EXPECT_EQ(k.getFlowDir(5), SEQ::FLOW_DIR_READ);
  k.toggleFlowGradientSign(8);
  EXPECT_FALSE(k.isPositiveFlowGradientSign(5));
  k.setFlowGradientSign(2, -7);
  EXPECT_EQ(k.getFlowGradientSign(2), -1);
  k.setFlowGradientSign(short{0});
  for (long q = 0; q < 6; ++q) EXPECT_EQ(k.getFlowGradientSign(q), 1);
}

TEST(FlowEncodingKernel, PassLabelsInTheTimelineDump) {
  EncodedRig e(1, SEQ::FLOW_DIR_READ, false);
  Rig& rig = e.rig;
  Kernel& k = e.k;
  k.setFlowDirUI(1, SEQ::FLOW_DIR_H_TO_F);
  ASSERT_GT(rig.prepareAtShortestTE(k), 0);
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(rig.request(k, 3));
  std::ostringstream os;
  mrfw::rt::writeTimeline(os, rec.lastRun());
  const std::string dump = os.str();
  // Pass 1: velocity 500 mm/s -> 50, display code 32, positive sign.
  EXPECT_NE(dump.find(" set=1 "), std::string::npos);
  EXPECT_NE(dump.find(" free=50,32,1 "), std::string::npos) << dump;
}

// Without the flow-compensated table the phase pair precedes the plain table; a pair stretched
// over the reserved time keeps its first moment.
TEST(FlowEncodingKernel, PhasePassesWithoutFlowCompensatedTable) {
  EncodedRig e(2, SEQ::FLOW_DIR_PHASE, false);
  Rig& rig = e.rig;
  Kernel& k = e.k;
  ASSERT_GT(rig.prepareAtShortestTE(k), 0);
  ASSERT_FALSE(k.getbFlowCompPhase());
  const MeasNucleus nucleus("1H");
  for (long line : {kLines / 2, 0L, kLines - 1}) {
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(rig.request(k, line)) << std::hex << k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0);
    const Moments ref = momentsAtEcho(run.block(0));
    for (long q = 1; q <= 2; ++q) {
      const Moments m = momentsAtEcho(run.block(q));
      const double dExpected = fSUVencToM1(nucleus, vencOf(q));
      EXPECT_NEAR(m.m1[0] - ref.m1[0], dExpected, 0.01 * std::fabs(dExpected)) << line << " " << q;
      EXPECT_NEAR(m.m0[0], ref.m0[0], 1e-6 * std::fabs(dExpected) / 1000.0) << line << " " << q;
    }
  }
}

} // namespace

namespace {

// Retrospective gating: each run plays the one block of the segment and pass the sequence set.
TEST(FlowEncodingKernel, RetrospectivelyGatedRunPlaysOneBlock) {
  EncodedRig e(2, SEQ::FLOW_DIR_SLICE, false);
  e.rig.prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_RETROGATING, SEQ::SIGNAL_NONE, SEQ::METHOD_NONE);
  ASSERT_GT(e.rig.prepareAtShortestTE(e.k), 0);
  EXPECT_EQ(e.k.m_Reorder.getReorderMethod(), 4);
  for (long pass : {0L, 2L}) {
    e.k.setSegmentCounter(0);
    e.k.setcurrentvenc(pass);
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(e.rig.request(e.k, 7));
    const auto run = rec.lastRun();
    ASSERT_EQ(run.blockCount(), 1u);
    const auto adcs = sortedReadouts(run);
    ASSERT_EQ(adcs.size(), 1u);
    EXPECT_EQ(adcs[0].word16(46), pass);    // set counter: the pass
    EXPECT_EQ(adcs[0].word16(48), 7);       // segment counter: the loop line
    EXPECT_EQ(adcs[0].word16(32), 7);       // line
    EXPECT_EQ(hasFlowLobes(run.block(0)), pass != 0);
  }
}

} // namespace
