// The interleaved inversion-recovery loop plays its blocks: the order of inversions and
// excitations per scheme as recorded, empty slots as waits, the fill end per sweep, and the played
// time equal to the reported measurement time.
#include "IIRProtocol.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopIIR.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace mrfw::iir;

namespace {

constexpr long kKernel_us = 10000;
SeqLoopIIR* g_loop = nullptr;
std::vector<bool> g_firstExcitation;
sREADOUT* g_adc = nullptr;
std::vector<std::pair<long, bool>> g_strips; // strip counter and MDH_LAST_SORVEL_IN_TR per call
std::vector<long> g_readoutsEnabled;          // per call
std::vector<std::string> g_effectiveTR;       // per call: "B" begin, "E" end, "" neither
NLS_STATUS g_failStatus = 0;                  // not 0: every call fails with it
bool g_throw = false;                         // every call throws

// One kernel call: a block of the kernel's length and the loop's TR fill (0 in the interleaved
// schemes).
NLS_STATUS stubKernel(MrProt*, SeqLim*, SeqExpo*, long, long, long, long) {
  if (g_failStatus != 0) return g_failStatus;
  if (g_throw) throw std::runtime_error("kernel");
  g_firstExcitation.push_back(g_loop->isFirstExcitation());
  g_readoutsEnabled.push_back(fRTIsReadoutEnabled());
  if (g_adc != nullptr) {
    const MrBitField<64> mask = g_adc->Mdh().getEvalInfoMask();
    g_strips.emplace_back(g_adc->Mdh().getFreeCounter(3), mask.containsFlags(MDH_LAST_SORVEL_IN_TR));
    g_effectiveTR.push_back(std::string(mask.containsFlags(MDH_TREFFECTIVEBEGIN) ? "B" : "") +
                            (mask.containsFlags(MDH_TREFFECTIVEEND) ? "E" : ""));
  }
  fRTEBInit(nullptr);
  fRTEI(kKernel_us + g_loop->getlTRFill(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return fRTEBFinish();
}

struct Walk {
  std::string order; // I<slice> per inversion, E<slice> per kernel call
  std::vector<long> fills;
  long played_us = 0;
  double reported_us = 0.0;
  double playedEnergy_Ws = 0.0;
  double reportedEnergy_Ws = 0.0; // the loop's energy per TR x TRs played
  long scheme = 0;
  std::vector<double> rfSpoil; // the loop's RF-spoiling values after the run
  long slabInversions = 0;     // inversions on a slab gradient
};

// Protocol and loop settings beyond the walk's arguments, before the loop's preparation.
using Setup = std::function<void(MrProt&, SeqLoopIIR&)>;

Walk walk(long scheme, long slices, long mode, long conc, long TR, long TI, long lines = 1, bool strips = false,
          const Setup& setup = {}) {
  MrProt prot = interleavable(slices, mode, conc, TR, TI - kIRCentre_us);
  if (strips) prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  SeqLoopIIR::IIRScheme(&prot, scheme);
  SeqLim lim;
  lim.setTR(0, 1000, 10000000, 10, 500000);
  SeqExpo expo;
  SeqLoopIIR loop;
  g_loop = &loop;
  g_firstExcitation.clear();
  g_readoutsEnabled.clear();
  g_effectiveTR.clear();
  loop.setLinesToMeasure(lines);
  if (setup) setup(prot, loop);
  Walk w;
  EXPECT_TRUE(loop.prep(&prot, &lim, &expo)) << std::hex << loop.getNLSStatus();
  long neg = -1;
  EXPECT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, kKernel_us, 1, 2000, 2000, 8000, 0, &neg))
      << std::hex << loop.getNLSStatus();
  w.scheme = loop.getScheme();
  w.reported_us = loop.getMeasurementTimeUsec(&prot, &lim, 0);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  sREADOUT adc;
  g_adc = &adc;
  g_strips.clear();
  sSLICE_POS asSLC[16];
  for (long i = 0; i < 16; ++i) asSLC[i].setSliceIndex(i);
  EXPECT_TRUE(loop.run_new(stubKernel, &prot, &lim, &expo, asSLC, &adc)) << std::hex << loop.getNLSStatus();
  for (const auto& b : rec.lastRun().blocks()) {
    if (b.kind() == mrfw::rt::BlockKind::Fill) {
      w.fills.push_back(b.duration_us());
      continue;
    }
    if (b.kind() == mrfw::rt::BlockKind::TriggerWait) {
      w.order += "T ";
      continue;
    }
    bool inversion = false, gradient = false;
    for (const auto& e : b.events()) {
      inversion = inversion || (e.kind == mrfw::rt::EventKind::RF && e.axis == uint8_t(mrfw::rt::RFRole::Inversion));
      gradient = gradient || e.kind == mrfw::rt::EventKind::Gradient;
    }
    EXPECT_EQ(b.findings(), 0u);
    if (inversion && gradient) ++w.slabInversions;
    w.order += (inversion ? "I" : "E") + std::to_string(b.record().slice) + " ";
  }
  w.played_us = rec.lastRun().summary().playedTime_us;
  w.playedEnergy_Ws = rec.lastRun().summary().rfEnergy_Ws;
  w.reportedEnergy_Ws = loop.getEnergyPerTR_Ws() * double(w.played_us) / double(TR);
  w.rfSpoil.assign(loop.getadRFSpoilValues(), loop.getadRFSpoilValues() + SeqLoop::kRFSpoilValues);
  g_loop = nullptr;
  g_adc = nullptr;
  return w;
}

TEST(SeqLoopIIRRun, OrderOfInversionsAndExcitationsPerScheme) {
  struct Case {
    const char* name;
    long scheme, slices, mode, conc, TR, TI;
    const char* order;
    std::vector<long> fills;
  };
  const long A = SEQ::SO_MODE_ASCENDING, I = SEQ::SO_MODE_INTERLEAVED;
  const Case cases[] = {
      // the base pass: each slice's own inversion and TI fill before its kernel call
      {"standard", 1, 4, A, 1, 500000, 100000, "I0 E0 I1 E1 I2 E2 I3 E3 ", {}},
      // each slot: inversion, wait 87760, kernel, wait 42000
      {"pairs", 8, 4, A, 1, 600000, 100000, "I0 E0 I1 E1 I2 E2 I3 E3 ",
       {87760, 42000, 87760, 42000, 87760, 42000, 87760, 42000}},
      // four inversions, the gap after the last, four excitations, the fill end
      {"all inversions first", 4, 4, A, 1, 700000, 600000, "I0 I1 I2 I3 E0 E1 E2 E3 ",
       {557040, 240, 240, 240, 240, 61040}},
      // two leading empty slots: kernel-length waits, then the last two excitations after
      // inversion-length waits
      {"blockwise", 2, 4, A, 1, 200000, 60000, "I0 I1 I2 E0 I3 E1 E2 E3 ",
       {2420, 10010, 2420, 10010, 2420, 10, 2420, 10, 12660, 10, 12660, 10, 63980}},
      // two sweeps over 0, 2, 4 | 1, 3 (chronological 0, 1, 2 | 3, 4), half the fill end after each;
      // the second sweep's last slot is empty: inversion and kernel time as waits
      {"two sweeps", 16, 5, I, 1, 300000, 30000, "I0 E0 I1 E1 I2 E2 I3 E3 I4 E4 ",
       {17760, 17760, 17760, 36000, 17760, 17760, 10240 + 17760, 10000, 36000}},
  };
  for (const Case& c : cases) {
    const Walk w = walk(c.scheme, c.slices, c.mode, c.conc, c.TR, c.TI);
    EXPECT_EQ(w.scheme, c.scheme) << c.name;
    EXPECT_EQ(w.order, c.order) << c.name;
    if (c.scheme != 1) {
      EXPECT_EQ(w.fills, c.fills) << c.name;
    }
    // every scheme inverts each slice's own slab
    EXPECT_EQ(w.slabInversions, c.slices) << c.name;
    EXPECT_EQ(w.played_us, c.TR) << c.name;
    EXPECT_DOUBLE_EQ(w.reported_us, double(w.played_us)) << c.name;
    EXPECT_GT(w.playedEnergy_Ws, 0.0) << c.name;
    EXPECT_NEAR(w.reportedEnergy_Ws, w.playedEnergy_Ws, 1e-9 * w.playedEnergy_Ws) << c.name;
  }
}

TEST(SeqLoopIIRRun, EmptySlotOfASecondConcatenationPlaysItsTime) {
  // five slices in two concatenations: lists 0, 2, 4 and 1, 3, (empty)
  const Walk w = walk(8, 5, SEQ::SO_MODE_ASCENDING, 2, 600000, 100000, 2);
  EXPECT_EQ(w.order, "I0 E0 I2 E2 I4 E4 I0 E0 I2 E2 I4 E4 I1 E1 I3 E3 I1 E1 I3 E3 ");
  EXPECT_EQ(w.played_us, 4 * 600000);
  EXPECT_DOUBLE_EQ(w.reported_us, double(w.played_us));
  // five inversions over the two concatenations' blocks
  EXPECT_NEAR(w.reportedEnergy_Ws, w.playedEnergy_Ws, 1e-9 * w.playedEnergy_Ws);
}

TEST(SeqLoopIIRRun, FirstExcitationOfEachBlock) {
  walk(4, 3, SEQ::SO_MODE_ASCENDING, 1, 700000, 600000, 2);
  EXPECT_EQ(g_firstExcitation, (std::vector<bool>{true, false, false, true, false, false}));
}

TEST(SeqLoopIIRRun, LastStripOfTheTRIsTheBlocksLastExcitation) {
  // blockwise with two leading empty slots: the last excitation plays in the block's last event
  walk(2, 4, SEQ::SO_MODE_ASCENDING, 1, 200000, 60000, 2, true);
  const std::vector<std::pair<long, bool>> expected = {{0, false}, {0, false}, {0, false}, {0, true},
                                                       {1, false}, {1, false}, {1, false}, {1, true}};
  EXPECT_EQ(g_strips, expected);
}

TEST(SeqLoopIIRRun, SeveralPhasesPerCallAreRefused) {
  MrProt prot = interleavable(4);
  SeqLoopIIR::IIRScheme(&prot, SCHEME_IEIE);
  SeqLim lim;
  SeqExpo expo;
  SeqLoopIIR loop;
  loop.setlPhases(2);
  EXPECT_FALSE(loop.prep(&prot, &lim, &expo));
  EXPECT_EQ(loop.getNLSStatus(), kConfig);
}

} // namespace

namespace {

// ECG triggering: each block waits for its trigger before its first inversion (once per pass over
// the slices); the loop's wait guard suppresses the wait. The reported time holds the waits.
TEST(SeqLoopIIRRun, TriggerWaitOpensEachBlock) {
  const auto ecg = [](long guard) {
    return [guard](MrProt& prot, SeqLoopIIR& loop) {
      prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
      prot.physiology().triggerDelay(SEQ::SIGNAL_EKG, 20000);
      loop.setlECGWaitGuard(guard);
    };
  };
  const Walk w = walk(8, 2, SEQ::SO_MODE_ASCENDING, 1, 600000, 100000, 2, false, ecg(0));
  EXPECT_EQ(w.order, "T I0 E0 I1 E1 T I0 E0 I1 E1 ");
  EXPECT_DOUBLE_EQ(w.reported_us, double(w.played_us));
  EXPECT_GT(w.played_us, 2 * 600000);
  const Walk guarded = walk(8, 2, SEQ::SO_MODE_ASCENDING, 1, 600000, 100000, 2, false, ecg(1));
  EXPECT_EQ(guarded.order, "I0 E0 I1 E1 I0 E0 I1 E1 ");
  EXPECT_EQ(guarded.played_us, 2 * 600000);
  EXPECT_DOUBLE_EQ(guarded.reported_us, double(guarded.played_us));
}

// A preparing block plays its excitations with readouts off, the imaging blocks with readouts on;
// with inversions in the preparing scans off the preparing block plays their time only.
TEST(SeqLoopIIRRun, PreparingBlockReadoutsAndInversions) {
  for (bool bInversions : {true, false}) {
    SCOPED_TRACE(bInversions);
    const Walk w = walk(8, 2, SEQ::SO_MODE_ASCENDING, 1, 600000, 100000, 1, false,
                        [bInversions](MrProt&, SeqLoopIIR& loop) {
                          loop.setlPreparingTime(1);
                          loop.setbInversionInPreparingScans(bInversions);
                        });
    EXPECT_EQ(w.order, bInversions ? "I0 E0 I1 E1 I0 E0 I1 E1 " : "E0 E1 I0 E0 I1 E1 ");
    EXPECT_EQ(g_readoutsEnabled, (std::vector<long>{0, 0, 1, 1}));
    EXPECT_EQ(w.played_us, 2 * 600000);
    EXPECT_DOUBLE_EQ(w.reported_us, double(w.played_us));
  }
}

// A two-slice protocol of the scheme, prepared and timed.
void prepareTwoSlices(SeqLoopIIR& loop, MrProt& prot, SeqLim& lim, SeqExpo& expo, long scheme) {
  prot = interleavable(2);
  SeqLoopIIR::IIRScheme(&prot, scheme);
  g_loop = &loop;
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  long neg = -1;
  ASSERT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, kKernel_us, 1, 2000, 2000, 8000, 0, &neg));
}

// A failing excitation leaves the readouts as the loop found them.
TEST(SeqLoopIIRRun, FailingExcitationRestoresTheReadouts) {
  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  SeqLoopIIR loop;
  prepareTwoSlices(loop, prot, lim, expo, SCHEME_IEIE);
  mrfw::rt::ScopedRecorder rec;
  loop.setlPassKernelMode(mrfw::loop::kModePreparing);
  fRTSetReadoutEnable(1);
  g_failStatus = 0xE8250001u;
  EXPECT_FALSE(loop.runOuterSliceLoop(stubKernel, &prot, &lim, &expo, nullptr, nullptr));
  g_failStatus = 0;
  EXPECT_EQ(loop.getNLSStatus(), 0xE8250001u);
  EXPECT_EQ(fRTIsReadoutEnabled(), 1);
  g_loop = nullptr;
}

// With RF spoiling on and the loop's switch set, the first excitation of each block checks the
// spoiling phase against the previous slice, whose position the loop keeps.
TEST(SeqLoopIIRRun, RFSpoilingIsCheckedAtTheBlocksFirstExcitation) {
  for (bool bSwitch : {true, false}) {
    SCOPED_TRACE(bSwitch);
    const Walk w = walk(8, 3, SEQ::SO_MODE_ASCENDING, 1, 600000, 100000, 1, false, [bSwitch](MrProt& prot, SeqLoopIIR& loop) {
      prot.fastImaging().RFSpoiling(1);
      for (long i = 0; i < 3; ++i) prot.sliceSeries().aAt(i).position(0.0, 0.0, 5.0 * double(i + 1));
      loop.setbRFSpoiling(bSwitch);
    });
    ASSERT_EQ(w.rfSpoil.size(), 10u);
    // previous slice: the block's first excitation, anatomical slice 0 at 5 mm
    EXPECT_DOUBLE_EQ(w.rfSpoil[6], bSwitch ? 5.0 : 999999.0);
  }
}

// With triggering and the effective-TR switch, the first excitation of the blocks marks begin, end,
// begin, ... of the effective TR; the others carry neither mark.
TEST(SeqLoopIIRRun, EffectiveTRMarksAlternateOverTheBlocks) {
  walk(8, 2, SEQ::SO_MODE_ASCENDING, 1, 600000, 100000, 3, false, [](MrProt& prot, SeqLoopIIR& loop) {
    prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
    loop.setbEffectiveTR(true);
  });
  EXPECT_EQ(g_effectiveTR, (std::vector<std::string>{"B", "", "E", "", "B", ""}));
  walk(8, 2, SEQ::SO_MODE_ASCENDING, 1, 600000, 100000, 2, false, [](MrProt& prot, SeqLoopIIR&) {
    prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  });
  EXPECT_EQ(g_effectiveTR, (std::vector<std::string>{"", "", "", ""}));
}

} // namespace

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)
#include "common/Context.h"
#include "os/Registry.h"
#include "uilink/UILinkSearch.h"

namespace {

// init registers the loop's special card when the switch below the rotating-strip key reads 2; a
// missing key or a value that is not a DWORD gives 0 (no card), and the loop is initialised in
// every case.
TEST(SeqLoopIIRInit, SpecialCardSwitchFromTheRegistry) {
  const std::string key = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SORVEL";
  struct Case {
    const char* name;
    std::function<void()> seed;
    long card;
  };
  const Case cases[] = {
      {"card 2", [&] { mrfw::reg::setDword(key, "SEQ_SPECIAL_CARD", 2); }, 2},
      {"card 1", [&] { mrfw::reg::setDword(key, "SEQ_SPECIAL_CARD", 1); }, 1},
      {"no key", [] {}, 0},
      {"no value", [&] { mrfw::reg::createKey(key); }, 0},
      {"a text value", [&] { mrfw::reg::setString(key, "SEQ_SPECIAL_CARD", "2"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mrfw::resetForTest();
    c.seed();
    SeqLim lim;
    SeqLoopIIR loop;
    EXPECT_TRUE(loop.init(&lim));
    EXPECT_TRUE(loop.isInitialized());
    const bool bCard = _search<MrUILinkSelection<unsigned>>(&lim, "seq_wip8") != nullptr;
    EXPECT_EQ(bCard, c.card == 2);
    EXPECT_EQ(_search<MrUILinkLimited<double>>(&lim, "seq_wip9") != nullptr, c.card == 2);
  }
  mrfw::resetForTest();
}

} // namespace
#endif

namespace {

// An exception out of the kernel ends the run with 0xEE14000D, in the base pass and in a block.
TEST(SeqLoopIIRRun, KernelExceptionsEndTheRunWithAConfigurationError) {
  for (long scheme : {SCHEME_STANDARD, SCHEME_IEIE}) {
    SCOPED_TRACE(scheme);
    MrProt prot;
    SeqLim lim;
    SeqExpo expo;
    SeqLoopIIR loop;
    prepareTwoSlices(loop, prot, lim, expo, scheme);
    mrfw::rt::ScopedRecorder rec;
    g_throw = true;
    EXPECT_FALSE(loop.run_new(stubKernel, &prot, &lim, &expo, nullptr, nullptr));
    g_throw = false;
    EXPECT_EQ(loop.getNLSStatus(), kConfig);
    EXPECT_FALSE(mrfw::rt::recorder().isOpen());
    g_loop = nullptr;
  }
}

} // namespace
