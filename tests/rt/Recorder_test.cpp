#include "rt/mrfw/Recorder.h"

#include "config/System.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSYNC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <utility>
#include <vector>

// Counts allocations while a test asks for it. The replacement pair is malloc/free based; GCC's
// optimiser mistakes the inlined free for a mismatch with new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
} // namespace
void* operator new(std::size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace mrfw::rt;

namespace {

// A gradient limited only by the system's absolute rise time (the summed checks decide).
sGRAD_PULSE_TRAP grad(long u, long dur, long d, double a, const char* ident = "G") {
  sGRAD_PULSE_TRAP g(ident);
  g.setMaxMagnitude(100.0);
  g.setMinRiseTime(mrfw::cfg::system().grad.minRiseAbsolute);
  g.set(u, dur, d, a);
  return g;
}

sRF_PULSE_RECT rect(long duration, double flip, const char* ident = "RF") {
  static MrProt prot;
  sRF_PULSE_RECT p(ident);
  p.setDuration(duration);
  p.setSamples(64);
  p.setFlipAngle(flip);
  p.setThickness(5.0);
  EXPECT_TRUE(p.prepRect(&prot, nullptr));
  return p;
}

sREADOUT adc(long columns, long dwell_ns) {
  sREADOUT r("ADC");
  r.prep(columns, dwell_ns);
  r.Mdh().setKSpaceCentreColumn(static_cast<uint16_t>(columns / 2));
  return r;
}

NLS_STATUS end(long t) { return fRTEI(t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
NLS_STATUS read(long t, sGRAD_PULSE& g) { return fRTEI(t, nullptr, nullptr, nullptr, nullptr, &g, nullptr, nullptr); }
NLS_STATUS slice(long t, sGRAD_PULSE& g) { return fRTEI(t, nullptr, nullptr, nullptr, nullptr, nullptr, &g, nullptr); }
NLS_STATUS rf(long t, sRF_PULSE& p) { return fRTEI(t, nullptr, &p, nullptr, nullptr, nullptr, nullptr, nullptr); }
NLS_STATUS acquire(long t, sREADOUT& a) { return fRTEI(t, nullptr, nullptr, &a, nullptr, nullptr, nullptr, nullptr); }

} // namespace

// One block with every fault the checks know: each leaves its finding bit.
TEST(Recorder, BrokenBlockListsEveryFinding) {
  ScopedRecorder rec(Mode::Full);
  auto rf1 = rect(500, 30.0, "RF1");
  auto rf2 = rect(500, 30.0, "RF2");
  auto unprepared = sRF_PULSE_RECT("RFX");
  unprepared.setDuration(100);
  auto a = adc(64, 10000); // 640 us
  auto big1 = grad(100, 600, 100, 30.0), big2 = grad(100, 600, 100, 30.0);
  auto steep = grad(10, 200, 10, 20.0);
  auto offRaster = grad(10, 100, 10, 1.0);
  auto late = rect(500, 30.0, "RFlate");
  mrfw::cfg::system().rf.txMax_V = 10.0; // the pulses were prepared for 500 V

  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  rf(0, rf1);
  rf(400, rf2);                             // RF on RF
  acquire(800, a);                          // RF on the readout below
  auto rf3 = rect(200, 5.0, "RF3");
  rf(1000, rf3);
  EXPECT_EQ(rf(1700, unprepared), 0xE8250010u); // played before its preparation
  read(2000, big1);
  read(2000, big2);                         // 60 mT/m on the read axis
  slice(3000, steep);                       // 2 mT/m/us
  fRTEI(3505, nullptr, nullptr, nullptr, &offRaster, nullptr, nullptr, nullptr);
  rf(4900, late);                           // ends past the block end
  end(5000);
  EXPECT_EQ(fRTEBFinish(), 0xE8250031u) << "the first check in order decides";

  const auto b = rec.lastRun().block(0);
  const uint32_t all = kFindOutside | kFindRaster | kFindAmplitude | kFindSlew | kFindEventLimit |
                       kFindRFOverlap | kFindRFVoltage | kFindRFUnprepared;
  EXPECT_EQ(b.findings(), all);
  EXPECT_EQ(b.status(), 0xE8250031u);
  EXPECT_EQ(rec->totals().firstFailingBlock, 0);
}

TEST(Recorder, EachViolationHasItsOwnStatus) {
  struct Case {
    const char* what;
    std::function<void()> play;
    NLS_STATUS code;
  };
  const Case cases[] = {
      {"event before the block", [] { auto g = grad(10, 20, 10, 1.0); read(-10, g); end(100); }, 0xE8250031u},
      {"flat top past the end", [] { auto g = grad(10, 200, 10, 1.0); read(0, g); end(100); }, 0xE8250031u},
      {"readout past the end", [] { auto r = adc(64, 2000); acquire(0, r); end(100); }, 0xE8250031u},
      {"gradient off the raster", [] { auto g = grad(10, 25, 10, 1.0); read(0, g); end(100); }, 0xE8250032u},
      {"block end off the raster", [] { end(105); }, 0xE8250032u},
      {"summed amplitude", [] { auto g = grad(200, 300, 200, 25.0); read(0, g); read(0, g); end(600); }, 0xE8250033u},
      {"rotated amplitude", [] {
         // 40 mT/m on read and slice each is legal per axis; rotated onto one physical axis it is 80.
         sROT_MATRIX m;
         m.dMat[0][0] = 0; m.dMat[0][1] = 1; m.dMat[0][2] = 1;
         fRTEBInit(&m);
         auto g = grad(200, 300, 200, 40.0);
         read(0, g);
         slice(0, g);
         end(600);
       }, 0xE8250033u},
      {"slew", [] { auto g = grad(10, 100, 100, 10.0); read(0, g); end(300); }, 0xE8250034u},
      {"jump without ramp", [] { auto g = grad(0, 100, 100, 1.0); read(0, g); end(300); }, 0xE8250034u},
      {"RF on RF", [] { auto p = rect(300, 10.0); rf(0, p); rf(299, p); end(1000); }, 0xE8250036u},
      {"RF on readout", [] { auto p = rect(300, 10.0); auto r = adc(10, 10000); acquire(200, r); rf(250, p); end(1000); }, 0xE8250036u},
      {"RF peak above the amplifier", [] {
         auto p = rect(100, 90.0); // 1250 V, played 500 V
         mrfw::cfg::system().rf.txMax_V = 400.0;
         rf(0, p);
         end(100);
       }, 0xE8250037u},
  };
  for (const auto& c : cases) {
    mrfw::resetForTest();
    ScopedRecorder rec(Mode::Full);
    fRTEBInit(nullptr);
    c.play();
    EXPECT_EQ(fRTEBFinish(), c.code) << c.what;
    EXPECT_EQ(rec.lastRun().summary().firstFailure, c.code) << c.what;
  }
  // Touching RF, and RF beside a disabled readout, are legal.
  mrfw::resetForTest();
  ScopedRecorder rec(Mode::Full);
  fRTEBInit(nullptr);
  auto p = rect(300, 10.0);
  auto r = adc(10, 10000);
  rf(0, p);
  rf(300, p);
  fRTSetReadoutEnable(0);
  acquire(700, r);
  rf(750, p);
  fRTSetReadoutEnable(1);
  end(1100);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
}

// Each gradient is also held to the limits it was prepared under (its maximum amplitude and minimum
// rise time), on the summed waveform of its axis wherever one of its ramps runs: a ramp that merges
// with a neighbour's passes, one that is steeper than its own rise time allows is a finding even
// when the system's absolute limits hold.
TEST(Recorder, GradientsStayWithinTheirOwnLimits) {
  auto limited = [](long u, long dur, long d, double a, double maxMag, double minRise) {
    sGRAD_PULSE_TRAP g("own");
    g.setMaxMagnitude(maxMag);
    g.setMinRiseTime(minRise);
    g.set(u, dur, d, a);
    return g;
  };
  struct Case {
    const char* what;
    std::function<void()> play;
    uint32_t findings;
  };
  const Case cases[] = {
      {"ramp of 30 us for 6.116 mT/m at 5 us/(mT/m): 0.2039 against 0.2", [&] {
         auto g = limited(30, 1030, 30, 6.116, 40.0, 5.0);
         read(0, g);
         end(1100);
       }, kFindEventLimit},
      {"ramp of 40 us for the same amplitude", [&] {
         auto g = limited(40, 1040, 40, 6.116, 40.0, 5.0);
         read(0, g);
         end(1100);
       }, 0u},
      {"amplitude above its own maximum, below the system's", [&] {
         auto g = limited(300, 500, 300, 30.0, 24.0, 10.0);
         slice(0, g);
         end(800);
       }, kFindEventLimit},
      {"steep ramps that merge into a constant amplitude", [&] {
         auto a = limited(200, 400, 10, 20.0, 24.0, 10.0);
         auto b = limited(10, 210, 200, 20.0, 24.0, 10.0);
         read(0, a);
         read(400, b);
         end(800);
       }, 0u},
      {"steep ramps that merge only partly: 20 to 10 mT/m in 50 us", [&] {
         auto a = limited(200, 400, 50, 20.0, 24.0, 10.0);
         auto b = limited(50, 250, 200, 10.0, 24.0, 10.0);
         read(0, a);
         read(400, b);
         end(800);
       }, kFindEventLimit},
      {"two ramps on one axis at once, each at its own limit", [&] {
         auto a = limited(200, 400, 200, 10.0, 24.0, 20.0);
         read(0, a);
         read(0, a);
         end(800);
       }, kFindEventLimit},
      {"no rise-time limit of its own", [&] {
         auto g = limited(10, 210, 10, 2.0, 24.0, 0.0);
         read(0, g);
         end(300);
       }, 0u},
  };
  for (const auto& c : cases) {
    mrfw::resetForTest();
    ScopedRecorder rec(Mode::Full);
    fRTEBInit(nullptr);
    c.play();
    EXPECT_EQ(fRTEBFinish(), c.findings ? 0xE8250035u : 0x28140001u) << c.what;
    EXPECT_EQ(rec.lastRun().block(0).findings(), c.findings) << c.what;
  }
  // A ramp-down past the block end steeper than its own limit: the next block, where it runs,
  // reports it, whether that block keeps the rotation (summed logical waveform) or not.
  for (bool sameRotation : {true, false}) {
    mrfw::resetForTest();
    ScopedRecorder rec(Mode::Full);
    auto g = limited(200, 400, 100, 20.0, 24.0, 10.0);
    fRTEBInit(nullptr);
    read(0, g);
    end(400);
    EXPECT_EQ(fRTEBFinish(), 0x28140001u);
    sROT_MATRIX other; // read and phase swapped
    other.dMat[0][0] = 0; other.dMat[0][1] = 1; other.dMat[1][0] = 1; other.dMat[1][1] = 0;
    fRTEBInit(sameRotation ? nullptr : &other);
    end(400);
    EXPECT_EQ(fRTEBFinish(), 0xE8250035u) << sameRotation;
    EXPECT_EQ(rec.lastRun().block(1).findings(), kFindEventLimit) << sameRotation;
  }
  // Lenient mode keeps the finding and succeeds.
  mrfw::resetForTest();
  ScopedRecorder rec(Mode::Full);
  rec->setStrict(false);
  fRTEBInit(nullptr);
  auto g = limited(30, 1030, 30, 6.116, 40.0, 5.0);
  read(0, g);
  end(1100);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
  EXPECT_EQ(rec.lastRun().summary().findings, kFindEventLimit);
}

// Blocks of one shape (event times, ramps, axes) with other amplitudes, another rotation or another
// ramp carried in: each finds its own faults and its own maxima, whatever the blocks of that shape
// before it found; a block repeated exactly finds the same again.
TEST(Recorder, BlocksOfOneShapeFindTheirOwnFaults) {
  struct Step {
    double a;
    bool rotated;
    uint32_t findings;
  };
  struct Case {
    const char* what;
    std::function<void(double a, sROT_MATRIX* rot)> play; // one or more blocks; the last one is checked
    Axis axis;                          // the axis whose run maximum is checked
    double maxAmplitude;
    std::vector<Step> steps;
  };
  sROT_MATRIX turn; // 45 degrees in the read-phase plane
  const double c45 = std::sqrt(0.5);
  turn.dMat[0][0] = c45; turn.dMat[0][1] = c45; turn.dMat[1][0] = -c45; turn.dMat[1][1] = c45;
  auto ownLimit = [](double a) {
    sGRAD_PULSE_TRAP g("own");
    g.setMaxMagnitude(40.0);
    g.setMinRiseTime(5.0);
    g.set(30, 1030, 30, a);
    return g;
  };
  const Case cases[] = {
      {"ramp of 30 us against its own rise time of 5 us/(mT/m)", [&](double a, sROT_MATRIX* rot) {
         auto g = ownLimit(a);
         fRTEBInit(rot);
         read(0, g);
         end(1100);
         fRTEBFinish();
       }, Axis::Read, 6.116, {{6.0, false, 0u}, {6.116, false, kFindEventLimit}, {6.116, false, kFindEventLimit},
                              {6.0, false, 0u}, {-6.116, false, kFindEventLimit}}},
      {"amplitude against the system's 45 mT/m", [&](double a, sROT_MATRIX* rot) {
         auto g = grad(1000, 3000, 1000, a);
         fRTEBInit(rot);
         slice(0, g);
         end(4000);
         fRTEBFinish();
       }, Axis::Z, 46.0, {{40.0, false, 0u}, {46.0, false, kFindAmplitude}, {-40.0, false, 0u}}},
      {"ramp-down carried into a block whose ramp falls with it", [&](double a, sROT_MATRIX* rot) {
         auto c = grad(100, 200, 100, a), e = grad(100, 300, 100, -10.0);
         fRTEBInit(rot);
         slice(800, c);
         end(1000);
         fRTEBFinish();
         fRTEBInit(rot);
         slice(0, e);
         end(500);
         fRTEBFinish();
       }, Axis::Slice, 20.0, {{20.0, false, kFindSlew}, {5.0, false, 0u}, {20.0, false, kFindSlew}, {-20.0, false, 0u},
                              {20.0, true, kFindSlew}}},
      {"read and phase ramps that a rotation puts on one physical axis", [&](double a, sROT_MATRIX* rot) {
         auto r = grad(100, 300, 100, a), p = grad(100, 300, 100, a);
         fRTEBInit(rot);
         fRTEI(0, nullptr, nullptr, nullptr, &p, &r, nullptr, nullptr);
         end(500);
         fRTEBFinish();
       }, Axis::Read, 20.0, {{20.0, false, 0u}, {20.0, true, kFindSlew}, {20.0, false, 0u}, {-20.0, true, kFindSlew},
                             {-20.0, false, 0u}}},
  };
  for (const auto& c : cases) {
    mrfw::resetForTest();
    ScopedRecorder rec(Mode::Full);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      c.play(step.a, step.rotated ? &turn : nullptr);
      const auto run = rec.lastRun();
      EXPECT_EQ(run.block(run.blockCount() - 1).findings(), step.findings) << c.what << ", step " << i;
    }
    EXPECT_EQ(rec.lastRun().summary().maxAmplitude[static_cast<int>(c.axis)], c.maxAmplitude) << c.what;
  }
}

// Legal: two read gradients whose 10 us ramps merge into a constant amplitude, and a slice ramp-down
// that runs into the next block where a ramp-up on the same axis cancels its slew.
TEST(Recorder, MergedRampsAndCarriedRampDownPass) {
  ScopedRecorder rec(Mode::Full);
  auto a = grad(100, 400, 10, 20.0, "A");  // ramp-down 20 -> 0 in 10 us: 2 mT/m/us alone
  auto b = grad(10, 210, 100, 20.0, "B");  // ramp-up 0 -> 20 in 10 us starting where A ramps down
  auto c = grad(100, 200, 100, 20.0, "C"); // flat top ends at the block end, ramp-down carried
  auto d = grad(100, 300, 100, 20.0, "D");
  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  read(100, a);
  read(500, b);
  slice(800, c);
  end(1000);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);
  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  slice(0, d);
  end(500);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);

  auto run = rec.lastRun();
  ASSERT_EQ(run.blockCount(), 2u);
  EXPECT_EQ(run.block(1).start_us(), 1000);
  EXPECT_EQ(run.summary().findings, 0u);
  EXPECT_NEAR(run.summary().maxAmplitude[static_cast<int>(Axis::Read)], 20.0, 1e-12);
  EXPECT_LE(run.summary().maxSlew[static_cast<int>(Axis::Z)], 0.2 + 1e-12);
  // Moments: within a block, across the boundary, on a physical axis.
  EXPECT_NEAR(run.block(0).moment(Axis::Read, 0, 1000), a.getMomentumTOT() + b.getMomentumTOT(), 1e-9);
  EXPECT_NEAR(run.block(0).moment(Axis::Slice, 0, 1000), 20.0 * (50 + 100), 1e-9);
  EXPECT_NEAR(run.moment(Axis::Slice, 0, 1100), c.getMomentumTOT() + 20.0 * 50, 1e-9);
  EXPECT_NEAR(run.moment(Axis::Z, 0, 1500), c.getMomentumTOT() + d.getMomentumTOT(), 1e-9);
  EXPECT_NEAR(run.block(0).firstMoment(Axis::Read, 100, 620, 100), a.getFirstMomentum(0.0) + b.getFirstMomentum(-400.0, 120.0, -400.0), 1e-6);
  EXPECT_EQ(run.blocksByIdent("D").size(), 1u);
  EXPECT_EQ(run.blocksByIdent("D")[0].index(), 1u);

  // The same ramp-down against a falling ramp on the same physical axis breaks the slew limit ...
  auto e = grad(100, 300, 100, -20.0, "E");
  fRTEBInit(nullptr);
  slice(800, c);
  end(1000);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);
  fRTEBInit(nullptr);
  slice(0, e);
  end(500);
  EXPECT_EQ(fRTEBFinish(), 0xE8250034u);
  // ... unless the next block's rotation puts that ramp on another physical axis.
  fRTEBInit(nullptr);
  slice(800, c);
  end(1000);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);
  sROT_MATRIX swap;
  swap.dMat[0][2] = 1; swap.dMat[2][2] = 0; swap.dMat[0][0] = 0; swap.dMat[2][0] = 1;
  fRTEBInit(&swap);
  slice(0, e);
  end(500);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
}

TEST(Recorder, BlockLifecycle) {
  ScopedRecorder rec(Mode::Full);
  auto g = grad(10, 20, 10, 1.0);
  EXPECT_EQ(fRTEI(0, nullptr, nullptr, nullptr, &g, nullptr, nullptr, nullptr), 0xE8250030u);
  EXPECT_EQ(fRTEBFinish(), 0xE8250030u);
  EXPECT_EQ(g.run(), false) << "start time not set";
  g.setStartTime(0);
  g.setAxis(SEQ::AXIS_PHASE);
  EXPECT_FALSE(g.run());
  EXPECT_EQ(g.getNLSStatus(), 0xE8250030u);

  fRTEBInit(nullptr);
  read(0, g);
  fRTEBInit(nullptr, 1); // abandons the first block
  EXPECT_TRUE(g.run(100)); // the event's own axis, at start + offset
  end(200);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
  fRTEBInit(nullptr);
  read(0, g);
  mrfw_fRTEBAbort();
  EXPECT_FALSE(rec->isOpen());

  auto run = rec.lastRun();
  EXPECT_EQ(run.summary().abandonedBlocks, 1);
  EXPECT_EQ(run.summary().discardedBlocks, 1);
  EXPECT_EQ(run.summary().blocks, 1);
  ASSERT_EQ(run.blockCount(), 2u);
  EXPECT_EQ(run.block(0).kind(), BlockKind::Abandoned);
  const auto played = run.block(1);
  EXPECT_EQ(played.record().adjUpdate, 1);
  ASSERT_EQ(played.events().size(), 2u);
  EXPECT_EQ(played.events()[0].time_us, 100);
  EXPECT_EQ(played.events()[0].axis, 0);

  // At most 4096 events.
  fRTEBInit(nullptr);
  for (int i = 0; i < kMaxEvents; ++i) ASSERT_EQ(end(0), 0x28140001u);
  EXPECT_EQ(end(10), 0xE8250030u);
  EXPECT_EQ(fRTEBFinish(), 0xE8250030u);

  // Waits advance the clock without events; lenient mode records findings and succeeds.
  const int64_t before = rec->now_us();
  rec->recordWait(BlockKind::TriggerWait, 12345);
  rec->setWakeupSource([](int64_t now) { return static_cast<long>(1000 - now % 1000); });
  EXPECT_EQ(fRTWaitForWakeup(), 0x28140001u);
  EXPECT_EQ(rec->now_us() % 1000, 0);
  EXPECT_GE(rec->now_us(), before + 12345);
  rec->setStrict(false);
  fRTEBInit(nullptr);
  end(105);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
  EXPECT_EQ(rec.lastRun().block(rec.lastRun().blockCount() - 1).findings(), kFindRaster);
}

// Waits of 2148 s and more (beyond 2^31 us) keep their duration: no wrapped played time, no event
// outside its block, and the next block starts after them.
TEST(Recorder, WaitsBeyond32BitsKeepTheirDuration) {
  ScopedRecorder rec(Mode::Full);
  const int64_t waits[] = {2148000000LL, 10800000000LL};
  rec->recordWait(BlockKind::Fill, static_cast<long>(waits[0]));
  rec->recordWait(BlockKind::TriggerWait, static_cast<long>(waits[1]));
  fRTEBInit(nullptr);
  end(1000);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);
  const auto run = rec.lastRun();
  ASSERT_EQ(run.blockCount(), 3u);
  EXPECT_EQ(run.block(0).duration_us(), waits[0]);
  EXPECT_EQ(run.block(1).duration_us(), waits[1]);
  EXPECT_EQ(run.block(2).start_us(), waits[0] + waits[1]);
  EXPECT_EQ(run.summary().playedTime_us, waits[0] + waits[1] + 1000);
  EXPECT_EQ(run.summary().blocksWithFindings, 0);
}

TEST(Recorder, RunsTimesAndCentres) {
  ScopedRecorder rec(Mode::Full);
  auto p = rect(1000, 90.0, "Exc");
  auto r = adc(128, 10000);
  sFREQ_PHASE fp("FP");
  fp.setFrequency(321.0);
  rec->beginRun();
  for (int k = 0; k < 3; ++k) {
    fRTEBInit(nullptr);
    fRTEI(0, &fp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    rf(100, p);
    acquire(2000, r);
    end(5000);
    ASSERT_EQ(fRTEBFinish(), 0x28140001u);
  }
  auto run = rec.lastRun();
  EXPECT_EQ(run.id(), 1u);
  const auto centres = run.rfCentres();
  ASSERT_EQ(centres.size(), 3u);
  EXPECT_DOUBLE_EQ(centres[2], 10000 + 100 + 500);
  const auto adcs = run.readouts();
  ASSERT_EQ(adcs.size(), 3u);
  EXPECT_DOUBLE_EQ(run.echoCentre(adcs[1]) - centres[1], 2000 + 64 * 10.0 - 600);
  EXPECT_FLOAT_EQ(run.block(0).events()[1].rf.freq_Hz, 321.0f);
  EXPECT_NEAR(run.summary().rfEnergy_Ws, 3 * p.getPulseEnergyWs(), 1e-12);
  EXPECT_EQ(run.summary().playedTime_us, 15000);
  EXPECT_EQ(rec->run(0).blockCount(), 0u);
}

TEST(Recorder, SummaryModeRecordsWithoutAllocating) {
  ScopedRecorder rec(Mode::Summary);
  auto p = rect(1000, 20.0);
  auto r = adc(256, 5000);
  auto g1 = grad(100, 1380, 100, 10.0), g2 = grad(100, 300, 100, -5.0);
  sFREQ_PHASE fp("FP");
  sSYNC_OSC osc("Osc0");
  osc.prep(0, 10);
  auto block = [&] {
    fRTEBInit(nullptr);
    fRTEI(0, &fp, &p, nullptr, nullptr, nullptr, nullptr, &osc);
    fRTEI(1100, nullptr, nullptr, nullptr, &g2, &g2, &g2, nullptr);
    fRTEI(1600, &fp, nullptr, &r, nullptr, &g1, nullptr, nullptr);
    end(4000);
    return fRTEBFinish();
  };
  for (int i = 0; i < 50; ++i) ASSERT_EQ(block(), 0x28140001u);
  g_allocations = 0;
  g_counting = true;
  for (int i = 0; i < 2000; ++i) block();
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(rec->totals().blocks, 2050);
  EXPECT_EQ(rec->totals().readoutsAcquired, 2050);
  EXPECT_EQ(rec->totals().findings, 0u);
  EXPECT_EQ(rec.lastRun().blockCount(), 0u) << "nothing kept in Summary mode";
}

// A gradient split at a block boundary: the ramp event's 10 us ramp-down runs into the next block,
// whose plateau event starts with a 10 us ramp-up; with the same rotation the summed gradient
// runs on at its amplitude on the logical axes as on the physical ones.
TEST(Recorder, GradientSplitAtTheBlockBoundaryRunsOn) {
  ScopedRecorder rec(Mode::Full);
  auto ramp = grad(100, 100, 10, 20.0, "ramp");
  auto plateau = grad(10, 500, 100, 20.0, "plateau");
  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  slice(900, ramp);
  end(1000);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);
  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  slice(0, plateau);
  end(700);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
  auto run = rec.lastRun();
  EXPECT_EQ(run.summary().findings, 0u);
  EXPECT_NEAR(run.summary().maxAmplitude[static_cast<int>(Axis::Slice)], 20.0, 1e-12);
  EXPECT_NEAR(run.moment(Axis::Slice, 900, 1700), ramp.getMomentumTOT() + plateau.getMomentumTOT(), 1e-9);
  // The plateau alone, without the ramp before it, jumps.
  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  slice(0, plateau);
  end(700);
  EXPECT_EQ(fRTEBFinish(), 0xE8250034u);
}

// A rotation that only permutes the axes and flips signs puts each logical waveform on one physical
// axis. A ramp-down carried in (20 -> 0 mT/m in 100 us) meets a ramp-up (0 -> -20 mT/m) of the next
// block: from a block of the same rotation it adds on the logical axis and its physical one alike;
// from a block of another rotation on the physical axis alone.
TEST(Recorder, PermutedAxesKeepTheRampsCarriedIn) {
  sROT_MATRIX swap; // physical X = slice, Y = -read, Z = phase
  swap.dMat[0][0] = 0; swap.dMat[0][2] = 1; swap.dMat[1][1] = -1; swap.dMat[2][2] = 0; swap.dMat[2][0] = 1;
  struct Case {
    const char* what;
    sROT_MATRIX* first; // rotation of the block whose ramp-down is carried (null: none)
    int slot;           // logical axis of the ramp-up in the block of `swap`
    Axis logical, physical;
    NLS_STATUS status;
    double logicalSlew, physicalSlew; // run maxima, mT/m per us
  };
  const Case cases[] = {
      {"same rotation, same axis", &swap, 2, Axis::Slice, Axis::X, 0xE8250034u, 0.4, 0.4},
      {"other rotation, the ramp-up's physical axis", nullptr, 0, Axis::Phase, Axis::Z, 0xE8250034u, 0.2, 0.4},
      {"same rotation, another axis (flipped)", &swap, 1, Axis::Read, Axis::Y, 0x28140001u, 0.2, 0.2},
  };
  for (const auto& c : cases) {
    ScopedRecorder rec(Mode::Summary);
    auto down = grad(100, 200, 100, 20.0), up = grad(100, 300, 100, -20.0);
    ASSERT_EQ(fRTEBInit(c.first), 0x28140001u);
    slice(800, down);
    end(1000);
    ASSERT_EQ(fRTEBFinish(), 0x28140001u) << c.what;
    ASSERT_EQ(fRTEBInit(&swap), 0x28140001u);
    sGRAD_PULSE* slots[3] = {};
    slots[c.slot] = &up;
    fRTEI(0, nullptr, nullptr, nullptr, slots[0], slots[1], slots[2], nullptr);
    end(500);
    EXPECT_EQ(fRTEBFinish(), c.status) << c.what;
    const Summary& s = rec.lastRun().summary();
    EXPECT_NEAR(s.maxSlew[static_cast<int>(c.logical)], c.logicalSlew, 1e-12) << c.what;
    EXPECT_NEAR(s.maxSlew[static_cast<int>(c.physical)], c.physicalSlew, 1e-12) << c.what;
    EXPECT_EQ(s.maxAmplitude[static_cast<int>(c.physical)], 20.0) << c.what;
  }
}

// A ramp-down that runs past its block's end: a saturation or inversion pulse of the next block
// under it is a finding (RF on an earlier block's gradient); the next kernel's excitation or
// refocusing (a kernel split into blocks) and a pulse after the ramp are not.
TEST(Recorder, PreparationPulseUnderAnEarlierBlocksGradientIsAFinding) {
  struct Case {
    const char* what;
    void (sRF_PULSE::*type)();
    long rfStart; // in the second block
    uint32_t findings;
  };
  const Case cases[] = {
      {"saturation under the ramp", &sRF_PULSE::setTypeSaturation, 0, kFindRFOnCarried},
      {"inversion under the ramp", &sRF_PULSE::setTypeInversion, 50, kFindRFOnCarried},
      {"saturation after the ramp", &sRF_PULSE::setTypeSaturation, 100, 0u},
      {"excitation under the ramp", &sRF_PULSE::setTypeExcitation, 0, 0u},
      {"refocusing under the ramp", &sRF_PULSE::setTypeRefocussing, 0, 0u},
  };
  for (const Case& c : cases) {
    mrfw::resetForTest();
    ScopedRecorder rec(Mode::Full);
    fRTEBInit(nullptr);
    auto g = grad(100, 300, 100, 10.0); // ramps down from 300 to 400, 100 us after the block
    read(0, g);
    end(300);
    EXPECT_EQ(fRTEBFinish(), 0x28140001u) << c.what;
    fRTEBInit(nullptr);
    auto p = rect(200, 90.0);
    (p.*c.type)();
    rf(c.rfStart, p);
    end(400);
    EXPECT_EQ(fRTEBFinish(), c.findings ? 0xE8250036u : 0x28140001u) << c.what;
    EXPECT_EQ(rec.lastRun().block(1).findings(), c.findings) << c.what;
    // The ramp ended in the second block: after an empty block, a fourth plays its pulse on nothing.
    fRTEBInit(nullptr);
    end(10);
    fRTEBFinish();
    fRTEBInit(nullptr);
    rf(c.rfStart, p);
    end(400);
    EXPECT_EQ(fRTEBFinish(), 0x28140001u) << c.what << ", fourth block";
  }
}

// A block running past 2^31 us puts its breakpoints beyond 32 bits: its gradients find what the
// same gradients find early in a block, with and without a rotation that sums the axes, and a
// ramp carried in keeps its slope there.
TEST(Recorder, GradientsBeyond32BitsFindWhatTheyFindEarly) {
  sROT_MATRIX turn; // 45 degrees in the read-phase plane
  const double c45 = std::sqrt(0.5);
  turn.dMat[0][0] = c45; turn.dMat[0][1] = c45; turn.dMat[1][0] = -c45; turn.dMat[1][1] = c45;
  struct Case {
    long ramp;
    bool rotated;
  };
  const Case cases[] = {{200, false}, {10, false}, {200, true}, {10, true}};
  for (const auto& c : cases) {
    mrfw::resetForTest();
    ScopedRecorder rec(Mode::Full);
    auto play = [&](long t) {
      auto g = grad(c.ramp, c.ramp + 2000, c.ramp, 20.0);
      fRTEBInit(c.rotated ? &turn : nullptr);
      fRTEI(t, nullptr, nullptr, nullptr, &g, &g, nullptr, nullptr);
      end(t + 3000);
      fRTEBFinish();
      const auto run = rec.lastRun();
      return std::make_pair(run.block(0).findings(), run.summary());
    };
    const auto [early, earlySummary] = play(1000);
    rec->beginRun();
    const auto [late, lateSummary] = play(2147483000L);
    ASSERT_GT(rec.lastRun().block(0).duration_us(), int64_t{std::numeric_limits<int32_t>::max()});
    EXPECT_EQ(late, early) << "ramp " << c.ramp << (c.rotated ? ", rotated" : "");
    EXPECT_EQ(early != 0u, c.ramp == 10);
    for (int a = 0; a < 6; ++a) {
      EXPECT_EQ(lateSummary.maxAmplitude[a], earlySummary.maxAmplitude[a]) << "axis " << a;
      EXPECT_EQ(lateSummary.maxSlew[a], earlySummary.maxSlew[a]) << "axis " << a;
    }
  }
  // A ramp-down (20 -> 0 mT/m in 10 ms) carried in from a gradient running past its block ends
  // beyond 2^31 us in the next block.
  mrfw::resetForTest();
  ScopedRecorder rec(Mode::Full);
  auto g = grad(10, 2147483010L, 10000, 20.0);
  fRTEBInit(nullptr);
  read(0, g);
  end(1000);
  EXPECT_EQ(fRTEBFinish(), 0xE8250031u);
  rec->beginRun();
  fRTEBInit(nullptr);
  end(2147500000L);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
  EXPECT_EQ(rec.lastRun().summary().maxAmplitude[static_cast<int>(Axis::Read)], 20.0);
  EXPECT_EQ(rec.lastRun().summary().maxSlew[static_cast<int>(Axis::Read)], 20.0 / 10000);
}

// More shapes than the compiled shapes' table holds: shapes replace each other there, and each
// block still finds what its own shape does (a ramp shorter than 90 us is too steep at 20 mT/m).
TEST(Recorder, ShapesBeyondTheTableFindTheirOwn) {
  ScopedRecorder rec(Mode::Summary);
  constexpr long kRamps = 20, kFlats = 500;
  auto play = [&](long ramp, long flat) {
    if (ramp == 90) return true; // on the limit
    auto g = grad(ramp, ramp + flat, ramp, 20.0);
    fRTEBInit(nullptr);
    read(0, g);
    end(2 * ramp + flat);
    return (fRTEBFinish() == 0x28140001u) == (ramp >= 90);
  };
  for (int pass = 0; pass < 2; ++pass)
    for (long i = 0; i < kRamps * kFlats; ++i) {
      const long k = pass == 0 ? i : kRamps * kFlats - 1 - i;
      ASSERT_TRUE(play(10 * (k % kRamps + 1), 10 * (k / kRamps + 1))) << "pass " << pass << ", shape " << k;
    }
}
