// Rotating-strip loop: the in-plane turn of each strip and its header quaternion, the strip
// counter and the flag closing the strips of a TR as the kernels see them, and the data rate.
#include "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopSORVEL.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

MrProt stripProtocol(long slices = 1) {
  MrProt prot;
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  prot.kSpace().baseResolution(256);
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  prot.sliceSeries().resize(slices);
  prot.tr()[0] = 400000;
  return prot;
}

// For a transverse slice the header holds a turn of phi = pi/2 - angle about the slice axis, as q0
// = cos(phi / 2) and q3 = sin(phi / 2). Angle pi/4 gives phi = pi/4, hence the pi/8 in the table.
TEST(SeqLoopSORVEL, FrameAndQuaternionOfATurnedSlice) {
  struct Case {
    const char* name;
    double nCor, nTra, angle;
    double q[4];
  };
  // The sine and cosine of the same angle form a normal of length 1. The oblique row combines the
  // quarter turn with this tilt: cos 15 x cos 45 degrees = 0.6830 and sin 15 x sin 45 degrees =
  // 0.1830.
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  const Case cases[] = {
      // transverse, strip 0: u = (0, 1, 0), v = (-1, 0, 0): a quarter turn about the transverse axis
      {"transverse, angle 0", 0.0, 1.0, 0.0, {std::sqrt(0.5), 0.0, 0.0, std::sqrt(0.5)}},
      // turned by pi/4: an eighth turn left
      {"transverse, angle pi/4", 0.0, 1.0, kPi / 4, {std::cos(kPi / 8), 0.0, 0.0, std::sin(kPi / 8)}},
      // turned by pi/2: u = (1, 0, 0), v = (0, 1, 0)
      {"transverse, angle pi/2", 0.0, 1.0, kPi / 2, {1.0, 0.0, 0.0, 0.0}},
      // tilted 30 degrees towards coronal: u = (0, cos, -sin), v = (-1, 0, 0)
      {"oblique, angle 0", s30, c30, 0.0, {0.6830127, -0.1830127, 0.1830127, 0.6830127}},
  };
  for (const Case& c : cases) {
    MrProt prot = stripProtocol();
    prot.sliceSeries().aAt(0).normal(0.0, c.nCor, c.nTra);
    prot.sliceSeries().aAt(0).position(1.0, 2.0, 3.0);
    SeqLim lim;
    sSLICE_POS pos;
    pos.setSliceIndex(0);
    sREADOUT adc;
    EXPECT_EQ(SeqLoopSORVEL::rotate(&pos, &adc, &prot, &lim, c.angle), 0u) << c.name;
    EXPECT_TRUE(pos.isPrepared()) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(adc.Mdh().getQuaternion(i), c.q[i], 1e-6) << c.name << " q" << i;
    EXPECT_NEAR(adc.Mdh().getSlicePosition(2), 3.0, 1e-6) << c.name;
    EXPECT_TRUE(adc.isSliceDataValid()) << c.name;
    // The strip's angle must not remain in the protocol. If it did, the next strip would be turned
    // from the previous one instead of from the slice's own orientation.
    EXPECT_DOUBLE_EQ(prot.sliceSeries().aAt(0).inPlaneRotation(), 0.0) << c.name << ": the protocol stays";
  }
}

// The flag depends on the size of the protocol's rotation, not its sign: 0.005 leaves it clear and
// 0.02 sets it. The strip angle has no say, so strips at 0 and pi/2 must give the same answer;
// otherwise the flag would change from strip to strip.
TEST(SeqLoopSORVEL, SwappedFollowsTheProtocolsOwnRotation) {
  const std::pair<double, bool> cases[] = {{0.005, false}, {-0.005, false}, {0.02, true}, {-0.02, true}};
  for (const auto& [rotation, swapped] : cases) {
    for (double strip : {0.0, kPi / 2}) {
      MrProt prot = stripProtocol();
      prot.sliceSeries().aAt(0).inPlaneRotation(rotation);
      SeqLim lim;
      sSLICE_POS pos;
      sREADOUT adc;
      ASSERT_EQ(SeqLoopSORVEL::rotate(&pos, &adc, &prot, &lim, strip), 0u);
      EXPECT_EQ(adc.Mdh().getEvalInfoMask().containsFlags(MDH_SWAPPED), swapped) << rotation << " strip " << strip;
    }
  }
}

// A Cartesian protocol is no error: rotate returns 0, the same as on success, but prepares neither
// the slice position nor the header. The return value alone does not tell whether a turn took
// place.
TEST(SeqLoopSORVEL, OtherTrajectoriesAreLeftAlone) {
  MrProt prot = stripProtocol();
  prot.kSpace().trajectory(SEQ::TRAJECTORY_CARTESIAN);
  SeqLim lim;
  sSLICE_POS pos;
  sREADOUT adc;
  EXPECT_EQ(SeqLoopSORVEL::rotate(&pos, &adc, &prot, &lim, 1.0), 0u);
  EXPECT_FALSE(pos.isPrepared());
  EXPECT_FALSE(adc.isSliceDataValid());
}

// One entry is a copy of the header as it stood at a kernel call. The loop reuses a single readout
// and overwrites its header for the next call, so the values have to be taken at that moment.
struct Seen {
  long slice, line, lineCounter, strip;
  bool last;
  double q0, q3;
};
std::vector<Seen> g_seen;
// The kernel's arguments do not include the readout, so the test points this at its own object
// before the run.
sREADOUT* g_adc = nullptr;

NLS_STATUS stripKernel(MrProt*, SeqLim*, SeqExpo*, long, long slice, long, long line) {
  const MdhProxy& mdh = g_adc->Mdh();
  g_seen.push_back({slice, line, mdh.getLineCounter(), mdh.getFreeCounter(3),
                    mdh.getEvalInfoMask().containsFlags(MDH_LAST_SORVEL_IN_TR), mdh.getQuaternion(0),
                    mdh.getQuaternion(3)});
  fRTEBInit(nullptr);
  // The block lasts as long as the kernel duration the test gives to TrTiFillTimes, 100000 us. The
  // two values must change together, or the played time no longer matches the planned one.
  fRTEI(100000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return fRTEBFinish();
}

// Two slices of 100000 us fit into the TR of 400000 us. Four lines then give 4 x 2 = 8 kernel
// calls, with the slices running inside each strip.
TEST(SeqLoopSORVEL, StripCounterTurnAndLastStripOfTheTR) {
  MrProt prot = stripProtocol(2);
  SeqLim lim;
  SeqExpo expo;
  SeqLoopSORVEL loop;
  loop.setLinesToMeasure(4);
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  long neg = -1;
  ASSERT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, 100000, 1, 0, 0, 100000, 0, &neg));
  sREADOUT adc;
  g_adc = &adc;
  g_seen.clear();
  sSLICE_POS asSLC[2];
  asSLC[0].setSliceIndex(0);
  asSLC[1].setSliceIndex(1);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Summary);
  ASSERT_TRUE(loop.run_new(stripKernel, &prot, &lim, &expo, asSLC, &adc)) << std::hex << loop.getNLSStatus();
  ASSERT_EQ(g_seen.size(), 8u);
  for (size_t i = 0; i < g_seen.size(); ++i) {
    const Seen& s = g_seen[i];
    // Both slices of a strip come before the next strip, so calls 0 and 1 belong to strip 0, calls
    // 2 and 3 to strip 1, and so on.
    const long k = static_cast<long>(i / 2);
    SCOPED_TRACE(i);
    EXPECT_EQ(s.line, k);
    EXPECT_EQ(s.strip, k);
    // The strip number travels in free counter 3, and the line counter stays 0 for all strips.
    // Code reading these headers cannot tell the strips apart by the line counter.
    EXPECT_EQ(s.lineCounter, 0);
    EXPECT_EQ(s.last, s.slice == 1) << "the second slice closes the strip's TR";
    // strip k turned by k x pi / 4 from the quarter turn of strip 0
    const double phi = kPi / 2 - double(k) * kPi / 4;
    EXPECT_NEAR(s.q0, std::cos(phi / 2), 1e-6);
    EXPECT_NEAR(s.q3, std::sin(phi / 2), 1e-6);
  }
  // The readout is a local of this test, so the global pointer would dangle after the return.
  g_adc = nullptr;
}

// A kernel that throws: the loop fails and its trace says what it caught, an allocation failure
// as such.
NLS_STATUS badAllocKernel(MrProt*, SeqLim*, SeqExpo*, long, long, long, long) { throw std::bad_alloc(); }
// An int is not derived from std::exception, so only a catch-all handler can stop it.
NLS_STATUS throwingKernel(MrProt*, SeqLim*, SeqExpo*, long, long, long, long) { throw 7; }

// runKernel must not let an exception out. Both kernels end in the same return value and the same
// status, so the trace text is the only thing that tells an allocation failure from another
// exception.
TEST(SeqLoopSORVEL, WhatAKernelThrowsIsTraced) {
  const struct {
    SEQRunKernelFn kernel;
    const char* trace;
  } cases[] = {{badAllocKernel, "Caught allocation failure (out of memory) at "},
               {throwingKernel, "Caught unknown exception at "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    MrProt prot = stripProtocol();
    SeqLim lim;
    SeqExpo expo;
    SeqLoopSORVEL loop;
    sSLICE_POS pos;
    // The capture has to exist before the kernel runs, because it supplies the entries that are
    // searched below.
    mrfw::trace::Capture capture;
    EXPECT_FALSE(loop.runKernel(c.kernel, &prot, &lim, &expo, &pos, nullptr));
    EXPECT_EQ(loop.getNLSStatus(), mrfw::sorvel::kLoopConfig);
    std::string traced; // the console on the host, the trace service in the real-time build
    // The entries are joined before the search, so the test depends neither on how many lines were
    // traced nor on which of them names the exception.
    for (const auto& e : capture.entries()) traced += e.text + "\n";
    EXPECT_NE(traced.find(c.trace), std::string::npos) << traced;
  }
}

// Without the oversampling factor the rate is 16 x 256 x 20 / 131072 = 0.625, divided by the TR of
// 4 s = 0.15625. The rate grows with lines and slices and falls with a longer TR.
TEST(SeqLoopSORVEL, DataRateOfTheStripReconstruction) {
  MrProt prot = stripProtocol(20);
  prot.tr()[0] = 4000000;
  SeqLim lim;
  SeqExpo expo;
  SeqLoopSORVEL loop;
  loop.setLinesToMeasure(16);
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  const double os = mrfw::cfg::system().readoutOSFactor;
  // os x 1 channel x 16 strips x 256 x 20 slices x 2^-17 / 4 s
  EXPECT_DOUBLE_EQ(loop.getDataRateMBytePerSec(&prot, &lim, 1), os * 16 * 256 * 20 / 131072.0 / 4.0);
  // With no lines to measure the rate is 0 and the loop records an error status. The returned 0
  // alone looks like a valid rate, so a caller has to read the status as well.
  loop.setLinesToMeasure(0);
  EXPECT_DOUBLE_EQ(loop.getDataRateMBytePerSec(&prot, &lim, 1), 0.0);
  EXPECT_EQ(loop.getNLSStatus(), mrfw::sorvel::kLoopConfig);
}

} // namespace
