// Turbo-spin-echo kernel run, beyond the plain 2D train: preparing again, the flow-compensated,
// hysteresis-compensated and table-moving variants, and 3D trains. Played into the recorder.
#include "KernelRun.h"

#include "rt/MdhFlags.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

#include "sequtil/GSL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using kerneltest::Train;
using kerneltest::traceSeen;
using mrfw::rt::Axis;
using mrfw::rt::EventKind;

// Zeroth and first moment on an axis at the echo of readout i (run clock time tEcho), gathered
// since the excitation centre and inverted at every refocusing centre c[1..]. The first moment is
// taken about the echo; with the zeroth moment 0 there it is the phase a constant velocity gives.
struct EchoMoments {
  double m0 = 0.0, m1 = 0.0;
};
EchoMoments echoMoments(const mrfw::rt::RunView& run, Axis axis, const std::vector<double>& c, long e, double tEcho) {
  EchoMoments m;
  for (long j = 0; j <= e + 1; ++j) {
    const double t1 = c[size_t(j)];
    const double t2 = j == e + 1 ? tEcho : c[size_t(j + 1)];
    if (j > 0) {
      m.m0 = -m.m0;
      m.m1 = -m.m1;
    }
    m.m0 += run.moment(axis, t1, t2);
    m.m1 += run.firstMoment(axis, t1, t2, tEcho);
  }
  return m;
}

// Whether a block holds a gradient event of the ident.
bool hasGradient(const mrfw::rt::BlockView& b, const char* pszIdent) {
  for (const auto& ev : b.events())
    if (ev.kind == EventKind::Gradient && std::strcmp(ev.identText(), pszIdent) == 0) return true;
  return false;
}

// The gradient events of a run, one text per event (block, ident, time, shape, amplitude).
std::vector<std::string> gradientEvents(const mrfw::rt::RunView& run) {
  std::vector<std::string> out;
  for (size_t b = 0; b < run.blockCount(); ++b)
    for (const auto& ev : run.block(b).events()) {
      if (ev.kind != EventKind::Gradient) continue;
      char ac[160];
      std::snprintf(ac, sizeof ac, "%zu %s t=%d u=%d f=%d d=%d a=%.6f", b, ev.identText(), ev.time_us, ev.grad.u,
                    ev.grad.f, ev.grad.d, ev.grad.a);
      out.emplace_back(ac);
    }
  return out;
}

// A configuration setter clears the prepared state; the kernel is then prepared again without
// a new timing calculation. Every further preparation must give the events of the first.
TEST(MARLOKernelRunVariants, PreparingAgainPlaysTheSameTrain) {
  Train once;
  ASSERT_TRUE(once.prepare(8));
  mrfw::rt::ScopedRecorder rec;
  ASSERT_TRUE(once.run());
  const std::vector<std::string> expected = gradientEvents(rec.lastRun());
  ASSERT_FALSE(expected.empty());
  for (int iPreps : {2, 3}) {
    Train t;
    ASSERT_TRUE(t.prepare(8));
    for (int i = 1; i < iPreps; ++i) {
      t.k.setLowGainRegion(-1, -1);
      ASSERT_TRUE(t.k.prep(&t.s.prot, &t.s.lim, &t.s.expo)) << iPreps;
    }
    rec->beginRun();
    ASSERT_TRUE(t.run()) << iPreps << std::hex << " 0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << iPreps;
    EXPECT_EQ(gradientEvents(run), expected) << iPreps << " preparations";
  }
}

// Flow-compensated trains play into the recorder: the moment-nulling pairs (or the single lobes)
// around every readout, the Maxwell lobes in place of the readout prephaser, the slice lobes
// around the excitation and the refocusing pulses. At every echo the read moment is 0, and with
// readout pairs its first moment too (the plain train, the control, keeps a large one).
TEST(MARLOKernelRunVariants, FlowCompensatedTrainsNullTheFirstMomentAtEveryEcho) {
  enum Comp { kNone, kRO, kSS };
  struct Row {
    const char* pszName;
    Comp eComp;
    bool bFast;
    long lEchoes;
  };
  const Row aRows[] = {{"no compensation", kNone, false, 4}, {"readout, pairs", kRO, false, 4},
                       {"readout, pairs, one echo", kRO, false, 1}, {"readout, single lobes", kRO, true, 4},
                       {"slice, pairs", kSS, false, 4},         {"slice, single lobes", kSS, true, 4}};
  for (const Row& r : aRows) {
    Train t;
    if (r.eComp == kRO) {
      t.k.setFlowCompRO(1);
      t.k.setFlowCompROFast(r.bFast);
    } else if (r.eComp == kSS) {
      t.k.setFlowCompSS(1);
      t.k.setFlowCompSSFast(r.bFast);
    }
    ASSERT_TRUE(t.prepare(r.lEchoes)) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << r.pszName << std::hex << " 0x" << run.summary().findings;
    ASSERT_EQ(run.blockCount(), size_t(r.lEchoes + 1)) << r.pszName;
    const auto readouts = run.readouts();
    ASSERT_EQ(readouts.size(), size_t(r.lEchoes)) << r.pszName;

    // The variant's events, and only in its blocks.
    const auto excite = run.block(0);
    const bool bRO = r.eComp == kRO, bSS = r.eComp == kSS;
    EXPECT_EQ(hasGradient(excite, "RO maxwell 1") && hasGradient(excite, "RO maxwell 2"), bRO) << r.pszName;
    EXPECT_EQ(hasGradient(excite, "GR prephasing"), !bRO) << r.pszName;
    EXPECT_EQ(hasGradient(excite, "comp GS Moment"), !bSS) << r.pszName;
    EXPECT_EQ(hasGradient(excite, "SS flow comp 5"), bSS) << r.pszName;
    for (size_t b = 1; b + 1 < run.blockCount(); ++b) {
      EXPECT_EQ(hasGradient(run.block(b), "RO flow comp 2"), bRO && r.bFast) << r.pszName << " block " << b;
      EXPECT_EQ(hasGradient(run.block(b), "SS flow comp 2"), bSS && r.bFast) << r.pszName << " block " << b;
    }

    const std::vector<double> c = run.rfCentres();
    ASSERT_EQ(c.size(), size_t(r.lEchoes + 1)) << r.pszName;
    for (size_t i = 0; i < readouts.size(); ++i) {
      const EchoMoments m = echoMoments(run, Axis::Read, c, long(i), run.echoCentre(readouts[i]));
      EXPECT_NEAR(m.m0, 0.0, 1e-3) << r.pszName << " echo " << i;
      if (r.eComp == kNone) {
        EXPECT_GT(std::fabs(m.m1), 1e5) << r.pszName << " echo " << i;
      } else if (bRO && !r.bFast) {
        EXPECT_NEAR(m.m1, 0.0, 1.0) << r.pszName << " echo " << i;
      }
    }
  }
}

} // namespace
