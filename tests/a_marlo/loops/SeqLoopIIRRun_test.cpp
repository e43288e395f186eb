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

#include <string>
#include <vector>

using namespace mrfw::iir;

namespace {

constexpr long kKernel_us = 10000;
SeqLoopIIR* g_loop = nullptr;
std::vector<bool> g_firstExcitation;
sREADOUT* g_adc = nullptr;
std::vector<std::pair<long, bool>> g_strips; // strip counter and MDH_LAST_SORVEL_IN_TR per call

// One kernel call: a block of the kernel's length and the loop's TR fill (0 in the interleaved
// schemes).
NLS_STATUS stubKernel(MrProt*, SeqLim*, SeqExpo*, long, long, long, long) {
  g_firstExcitation.push_back(g_loop->isFirstExcitation());
  if (g_adc != nullptr)
    g_strips.emplace_back(g_adc->Mdh().getFreeCounter(3),
                          g_adc->Mdh().getEvalInfoMask().containsFlags(MDH_LAST_SORVEL_IN_TR));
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
};

Walk walk(long scheme, long slices, long mode, long conc, long TR, long TI, long lines = 1, bool strips = false) {
  MrProt prot = interleavable(slices, mode, conc, TR, TI);
  if (strips) prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  SeqLoopIIR::IIRScheme(&prot, scheme);
  SeqLim lim;
  lim.setTR(0, 1000, 10000000, 10, 500000);
  SeqExpo expo;
  SeqLoopIIR loop;
  g_loop = &loop;
  g_firstExcitation.clear();
  loop.setLinesToMeasure(lines);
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
    w.order += (b.hasIdent("LoopIR") ? "I" : "E") + std::to_string(b.record().slice) + " ";
  }
  w.played_us = rec.lastRun().summary().playedTime_us;
  w.playedEnergy_Ws = rec.lastRun().summary().rfEnergy_Ws;
  w.reportedEnergy_Ws = loop.getEnergyPerTR_Ws() * double(w.played_us) / double(TR);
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
      // the base pass: one inversion, then every slice with its TR fill
      {"standard", 1, 4, A, 1, 200000, 100000, "I0 E0 E1 E2 E3 ", {}},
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
