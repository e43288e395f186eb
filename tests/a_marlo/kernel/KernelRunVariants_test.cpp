// Turbo-spin-echo kernel run, beyond the plain 2D train: preparing again, the flow-compensated,
// hysteresis-compensated and table-moving variants, and 3D trains. Played into the recorder.
#include "KernelRun.h"

#include "rt/MdhFlags.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kerneltest::Train;
using mrfw::rt::EventKind;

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

} // namespace
