// The measurement loop: the walk's call sequence, fill times, measurement time against the played
// time, check pairs.
#include "loops/SLFB.h"
#include "loops/SeqLoopBH.h"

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

#include <algorithm>
#include <limits>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Call {
  long mode, slice, partition, line;
  long acq, phase, rep;
  bool lastInConcat, lastInMeas, phasCor;
  long tagGate;
  bool firstSlice;
  long kernelCounter;
};

SeqLoop* g_loop = nullptr;
sREADOUT* g_adc = nullptr;
std::vector<Call> g_calls;
long g_kernelTime = 0;        // the call plays a1 + the loop's TR fill
NLS_STATUS g_failAt = 0;      // status returned by call number g_failIndex
size_t g_failIndex = 0;

NLS_STATUS recordingKernel(MrProt*, SeqLim*, SeqExpo*, long mode, long slice, long partition, long line) {
  const MdhProxy& mdh = g_adc->Mdh();
  const MrBitField<64> mask = mdh.getEvalInfoMask();
  g_calls.push_back({mode, slice, partition, line, mdh.getAcquisitionCounter(), mdh.getPhaseCounter(),
                     mdh.getRepetitionCounter(), mask.containsFlags(MDH_LASTSCANINCONCAT),
                     mask.containsFlags(MDH_LASTSCANINMEAS), mask.containsFlags(MDH_PHASCOR), g_loop->getlTagGate(),
                     g_loop->isFirstSlice(), g_loop->getlKernelCounter()});
  if (g_failAt != 0 && g_calls.size() == g_failIndex) return g_failAt;
  const long duration = g_kernelTime + g_loop->getlTRFill();
  if (duration > 0) {
    fRTEBInit(nullptr);
    fRTEI(duration, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    fRTEBFinish();
  }
  return SEQU_NORMAL;
}

std::vector<long> g_enabled;
NLS_STATUS probeKernel(MrProt* p, SeqLim* l, SeqExpo* e, long mode, long s, long par, long line) {
  g_enabled.push_back(fRTIsReadoutEnabled());
  return recordingKernel(p, l, e, mode, s, par, line);
}

struct Setting {
  const char* name;
  long form;          // 4 sequential, 2 interleaved
  long slices;
  long concats;
  long lines;
  long partitions;
  long averages;
  bool longTerm;
  long preparingTime_ms;
  bool phaseCor;
  long phases;
  long repetitions;
  long trigSignal;    // 0: no trigger
  long linesPerCall;
};

// Protocol and loop settings of one row (TR 10 ms, repetition delays 100, 200, ... ms, trigger
// delay 20 ms, scan window 600 ms).
void applySetting(const Setting& s, MrProt& prot, SeqLoop& loop) {
  prot.sliceSeries().size(s.slices);
  prot.concatenations(s.concats);
  prot.averages(s.averages);
  prot.repetitions(s.repetitions);
  prot.kSpace().averagingMode(s.longTerm ? SEQ::LONG_TERM : SEQ::SHORT_TERM);
  prot.kSpace().multiSliceMode(s.form == 2 ? SEQ::MSM_INTERLEAVED : SEQ::MSM_SEQUENTIAL);
  prot.kSpace().phaseEncodingLines(64);
  prot.tr()[0] = 10000;
  for (long r = 0; r < 8; ++r) prot.repetitionDelayTime()[r] = 100 * (r + 1);
  if (s.trigSignal != 0) {
    prot.physiology().setPhysioMode(s.trigSignal, SEQ::METHOD_TRIGGERING);
    prot.physiology().triggerDelay(s.trigSignal, 20000);
    prot.physiology().scanWindow(s.trigSignal, 600);
  }
  loop.setlMultiSliceForm(s.form);
  loop.setlPreparingTime(s.preparingTime_ms * 1000); // the loop takes microseconds
  loop.setPhaseCorScans(s.phaseCor);
  loop.setlPhases(s.phases);
  loop.setLinesToMeasure(s.lines);
  loop.setPartitionsToMeasure(s.partitions);
}

class LoopFixture : public ::testing::Test {
protected:
  void configure(const Setting& s, long a1 = 4000) {
    applySetting(s, prot, loop);
    ASSERT_TRUE(loop.prep(&prot, &lim, &expo)) << std::hex << loop.getNLSStatus();
    loop.getKernelRequestsPerMeasurement(&lim, s.linesPerCall);
    long neg = -1;
    ASSERT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, a1, 1, 0, 0, a1, 0, &neg)) << std::hex << loop.getNLSStatus();
    EXPECT_EQ(neg, 0);
    g_kernelTime = a1;
  }
  void SetUp() override {
    g_loop = &loop;
    g_adc = &adc;
    g_calls.clear();
    g_failAt = 0;
    g_kernelTime = 0;
    mrfw::rt::recorder().setStrict(true);
  }
  // A row's own loop (prepareTimed) is gone after the test.
  void TearDown() override { g_loop = nullptr; }
  bool run() { return loop.run_new(recordingKernel, &prot, &lim, &expo, asSLC, &adc); }
  // Prepares l for the row on a fresh protocol, with a kernel time that fits its calls (a call of n
  // lines in form 4 lasts n x TR); requests: the kernel requests per measurement.
  void prepareTimed(SLFB& l, const Setting& s, long& requests) {
    prot = MrProt();
    g_loop = &l;
    g_calls.clear();
    applySetting(s, prot, l);
    ASSERT_TRUE(l.prep(&prot, &lim, &expo));
    requests = l.getKernelRequestsPerMeasurement(&lim, s.linesPerCall);
    const long a1 = s.form == 2 ? 3000 : 3000 * s.linesPerCall - 1000;
    long neg = -1;
    ASSERT_TRUE(l.TrTiFillTimes(&prot, &lim, &expo, a1, 1, 0, 0, 0, 0, &neg));
    g_kernelTime = a1;
  }

  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  SLFB loop;
  sREADOUT adc;
  sSLICE_POS asSLC[16];
};

std::string describe(const std::vector<Call>& calls) {
  std::ostringstream os;
  for (const Call& c : calls) {
    os << std::hex << c.mode << std::dec << ":s" << c.slice << "p" << c.partition << "l" << c.line << "a" << c.acq;
    if (c.phase != 0) os << "h" << c.phase;
    if (c.rep != 0) os << "r" << c.rep;
    if (c.lastInConcat) os << "C";
    if (c.lastInMeas) os << "M";
    if (c.phasCor) os << "P";
    os << " ";
  }
  return os.str();
}

TEST_F(LoopFixture, WalkOrderTable) {
  struct Row {
    Setting s;
    const char* expected;
  };
  const Row rows[] = {
      {{"sequential 2 slices, 2 lines", 4, 2, 1, 2, 1, 1, false, 0, false, 1, 0, 0, 1},
       "4:s0p0l0a0 4:s0p0l1a0 4:s1p0l0a0 4:s1p0l1a0CM "},
      {{"interleaved 3 slices, 2 concatenations", 2, 3, 2, 2, 1, 1, false, 0, false, 1, 0, 0, 1},
       "4:s0p0l0a0 4:s2p0l0a0 4:s0p0l1a0 4:s2p0l1a0C 4:s1p0l0a0 4:s1p0l1a0CM "},
      // Concatenations of 2, 1 and 1 slices: the last one plays its slice too.
      {{"interleaved 4 slices, 3 concatenations", 2, 4, 3, 1, 1, 1, false, 0, false, 1, 0, 0, 1},
       "4:s0p0l0a0 4:s3p0l0a0C 4:s1p0l0a0C 4:s2p0l0a0CM "},
      {{"short-term averages inside the line loop", 4, 1, 1, 2, 1, 2, false, 0, false, 1, 0, 0, 1},
       "4:s0p0l0a0 4:s0p0l0a1 4:s0p0l1a0 4:s0p0l1a1CM "},
      {{"long-term averages outside", 4, 1, 1, 2, 1, 2, true, 0, false, 1, 0, 0, 1},
       "4:s0p0l0a0 4:s0p0l1a0 4:s0p0l0a1 4:s0p0l1a1CM "},
      {{"partitions outside lines", 4, 1, 1, 2, 2, 1, false, 0, false, 1, 0, 0, 1},
       "4:s0p0l0a0 4:s0p0l1a0 4:s0p1l0a0 4:s0p1l1a0CM "},
      {{"preparing and phase-correction scans first", 4, 1, 1, 1, 1, 1, false, 1, true, 1, 0, 0, 1},
       "1:s0p0l0a0 2:s0p0l32a0P 4:s0p0l0a0CM "},
      {{"interleaved preparing pass over the slices", 2, 2, 1, 1, 1, 1, false, 1, false, 1, 0, 0, 1},
       "1:s0p0l0a0 1:s1p0l0a0 4:s0p0l0a0 4:s1p0l0a0CM "},
      {{"phases per slice and line", 4, 1, 1, 1, 1, 1, false, 0, false, 2, 0, 0, 1},
       "4:s0p0l0a0 4:s0p0l0a0h1CM "},
      {{"repetitions", 4, 1, 1, 1, 1, 1, false, 0, false, 1, 1, 0, 1},
       "4:s0p0l0a0CM 4:s0p0l0a0r1CM "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.s.name);
    MrProt fresh;
    prot = fresh;
    SLFB freshLoop;
    g_loop = &freshLoop;
    g_calls.clear();
    // A loop per row: settings stay as set.
    struct Guard {
      ~Guard() { g_loop = nullptr; }
    } guard;
    applySetting(row.s, prot, freshLoop);
    ASSERT_TRUE(freshLoop.prep(&prot, &lim, &expo));
    ASSERT_TRUE(freshLoop.run_new(recordingKernel, &prot, &lim, &expo, asSLC, &adc));
    EXPECT_EQ(describe(g_calls), row.expected);
    EXPECT_EQ(freshLoop.getKernelRequestsPerMeasurement(&lim, 1) * (row.s.repetitions + 1),
              static_cast<long>(g_calls.size()));
  }
}

TEST_F(LoopFixture, RoleStateDuringTheCalls) {
  configure({"", 2, 3, 1, 2, 1, 1, false, 0, false, 2, 0, 0, 1}, 1000);
  ASSERT_TRUE(run());
  ASSERT_EQ(g_calls.size(), 12u);
  // Pass over slices 0, 1, 2 with two phases each: the first slice flag on slice 0, the tag gate on
  // phase 0, the kernel counter counting the imaging calls.
  for (size_t i = 0; i < g_calls.size(); ++i) {
    EXPECT_EQ(g_calls[i].firstSlice, g_calls[i].slice == 0) << i;
    EXPECT_EQ(g_calls[i].tagGate, g_calls[i].phase == 0 ? 1 : 0) << i;
    EXPECT_EQ(g_calls[i].kernelCounter, static_cast<long>(i)) << i;
  }
  EXPECT_EQ(loop.getlSlicesInConcat(), 3);
  EXPECT_EQ(loop.getlLineLoopLength(), 2);
  EXPECT_EQ(loop.getlPartitionLoopLength(), 1);
}

TEST_F(LoopFixture, ReorderEntriesReplaceTheLineLoop) {
  prot.tr()[0] = 10000;
  loop.setlMultiSliceForm(4);
  loop.setLinesToMeasure(7);
  loop.setPartitionsToMeasure(5);
  loop.setlReorderEntries(3);
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  EXPECT_EQ(loop.getlLineLoopLength(), 3);
  EXPECT_EQ(loop.getlPartitionLoopLength(), 1);
  ASSERT_TRUE(run());
  EXPECT_EQ(describe(g_calls), "4:s0p0l0a0 4:s0p0l1a0 4:s0p0l2a0CM ");
}

TEST_F(LoopFixture, SeparateReferenceScans) {
  prot.tr()[0] = 10000;
  prot.repetitions(1);
  prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
  prot.PAT().RefLinesPE(2);
  loop.setlMultiSliceForm(4);
  loop.setePATRefScanLoopMode(1);
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  ASSERT_TRUE(run());
  // Reference lines 0, 1 in the first measurement only; they never carry the last-scan flags.
  EXPECT_EQ(describe(g_calls), "4:s0p0l0a0 4:s0p0l1a0 4:s0p0l0a0CM 4:s0p0l0a0r1CM ");
}

TEST_F(LoopFixture, PreparingScansPlayWithReadoutsOff) {
  configure({"", 4, 1, 1, 1, 1, 1, false, 15, false, 1, 0, 0, 1});
  EXPECT_EQ(loop.getlPreparingScans(), 2); // ceil(15000 / 10000)
  g_enabled.clear();
  ASSERT_TRUE(loop.run_new(probeKernel, &prot, &lim, &expo, asSLC, &adc));
  EXPECT_EQ(g_enabled, (std::vector<long>{0, 0, 1}));
  EXPECT_EQ(loop.getlV(), 2);
  EXPECT_EQ(loop.getlRelevantReadouts(), 1);
}

TEST_F(LoopFixture, TriggerWaitsOncePerPassOrPerCall) {
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  // ECG: once per pass over the slices (kernel counter a multiple of the slices).
  configure({"", 2, 2, 1, 3, 1, 1, false, 0, false, 1, 0, SEQ::SIGNAL_EKG, 1});
  // D = delay 20000 + max(0, RR 1000 ms - window 600 ms).
  EXPECT_EQ(loop.getTrigHaltDuration(), 20000 + 400000);
  ASSERT_TRUE(run());
  long waits = 0;
  for (const auto& b : rec.lastRun().blocks())
    if (b.kind() == mrfw::rt::BlockKind::TriggerWait) {
      ++waits;
      EXPECT_EQ(b.duration_us(), 420000);
    }
  EXPECT_EQ(waits, 3);
  EXPECT_DOUBLE_EQ(loop.getdScanTimeTrigHalt(0), 3 * 420000.0);
}

TEST_F(LoopFixture, RespiratoryKernelsWhileWaiting) {
  loop.setlRespKernelsWhileWaiting(1);
  configure({"", 2, 2, 1, 2, 1, 1, false, 0, false, 1, 0, SEQ::SIGNAL_RESPIRATION, 1}, 2000);
  const double loopTime = loop.getMeasurementTimeUsec(&prot, &lim, 0);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  g_enabled.clear();
  ASSERT_TRUE(loop.run_new(probeKernel, &prot, &lim, &expo, asSLC, &adc));
  // Before each trigger N_resp + 1 passes over the slices repeat the last line with mode 0x40 and
  // readouts off.
  EXPECT_EQ(describe(g_calls), "40:s0p0l0a0 40:s1p0l0a0 40:s0p0l0a0 40:s1p0l0a0 4:s0p0l0a0 4:s1p0l0a0 "
                               "40:s0p0l0a0 40:s1p0l0a0 40:s0p0l0a0 40:s1p0l0a0 4:s0p0l1a0 4:s1p0l1a0CM ");
  EXPECT_EQ(g_enabled, (std::vector<long>{0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(loop.getlSliceCounterWhileWaiting(), 1);
  // The loop's time leaves the waiting passes out (the sequence adds (N_resp + 1) x TR per trigger).
  EXPECT_DOUBLE_EQ(double(rec.lastRun().summary().playedTime_us), loopTime + 2 * 2 * 10000.0);
  EXPECT_DOUBLE_EQ(loopTime, 2 * 10000.0 + 2 * double(loop.getTrigHaltDuration()));
}

TEST_F(LoopFixture, CallbackFailureStopsTheRunWithItsStatus) {
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  configure({"", 4, 2, 1, 2, 1, 1, false, 0, false, 1, 0, 0, 1});
  g_failAt = 0xE8250033u;
  g_failIndex = 2;
  EXPECT_FALSE(run());
  EXPECT_EQ(loop.getNLSStatus(), 0xE8250033u);
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_FALSE(rec->isOpen());
}

TEST_F(LoopFixture, NoKernelIsAFailure) {
  configure({"", 4, 1, 1, 1, 1, 1, false, 0, false, 1, 0, 0, 1});
  EXPECT_FALSE(loop.run_new(nullptr, &prot, &lim, &expo, asSLC, &adc));
  EXPECT_EQ(loop.getNLSStatus(), mrfw::loop::kNoKernel);
}

// ---------------------------------------------------------------------------------------------
// Fill times

TEST_F(LoopFixture, TrTiFillTimesForms) {
  struct Row {
    const char* name;
    long form, slices, linesPerCall, a1;
    long fill, fillEnd;
    bool performFill;
    long added;
  };
  const Row rows[] = {
      {"sequential, one line per call: the kernel fills TR", 4, 2, 1, 3000, 7000, 0, false, 0},
      {"sequential, 4 lines per call: the loop fills the call", 4, 2, 4, 30000, 0, 10000, true, 0},
      {"interleaved: fill per slice on the raster, rest at the end", 2, 3, 1, 2000, 1330, 10, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SLFB l;
    MrProt p;
    p.sliceSeries().size(r.slices);
    p.tr()[0] = 10000;
    l.setlMultiSliceForm(r.form);
    ASSERT_TRUE(l.prep(&p, &lim, &expo));
    l.getKernelRequestsPerMeasurement(&lim, r.linesPerCall);
    l.getKernelRequestsPerMeasurement(&lim, 1); // a later query does not change the lines per call
    long neg = -1;
    ASSERT_TRUE(l.TrTiFillTimes(&p, &lim, &expo, r.a1, 1, 0, 0, 0, 0, &neg));
    EXPECT_EQ(neg, 0);
    EXPECT_EQ(l.getlTRFill(), r.fill);
    EXPECT_EQ(l.getlTRFillEnd(), r.fillEnd);
    EXPECT_EQ(l.getlTRFillInConcat(0), r.fill);
    EXPECT_EQ(l.getPerformTRFill(), r.performFill);
    EXPECT_EQ(l.getlAddedTimePerKernel_us(), r.added);
    EXPECT_EQ(expo.getTRFill(), r.fill);
  }
}

// A fill-time failure is not traced but kept, with what the TR or TI lacks, for the drivers'
// report of a step that failed without a message.
TEST_F(LoopFixture, TrTiFillTimesFailures) {
  prot.tr()[0] = 10000;
  prot.ti()[0] = 8000;
  loop.setlMultiSliceForm(4);
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  long neg = 0;
  mrfw::trace::Capture capture;
  EXPECT_FALSE(loop.TrTiFillTimes(&prot, &lim, &expo, 12000, 1, 0, 0, 0, 0, &neg));
  EXPECT_EQ(loop.getNLSStatus(), mrfw::loop::kNegativeTRFill);
  EXPECT_EQ(neg, 2000);
  EXPECT_EQ(capture.quiet().back(), "SeqLoop::TrTiFillTimes TR[0] = 10000 us is 2000 us too short:_NLS_0xe824000c");

  // Inversion: TI fill = TI - (10240 / 2 + a3).
  prot.preparationPulses().inversion(SEQ::VOLUME_SELECTIVE);
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  EXPECT_FALSE(loop.TrTiFillTimes(&prot, &lim, &expo, 1000, 1, 4000, 4000, 0, 0, &neg));
  EXPECT_EQ(loop.getNLSStatus(), mrfw::loop::kNegativeTIFill);
  EXPECT_EQ(neg, 5120 + 4000 - 8000);
  EXPECT_EQ(capture.quiet().back(), "SeqLoop::TrTiFillTimes TI[0] = 8000 us is 1120 us too short:_NLS_0xe824000b");

  // TI reachable, TR not: inversion + TI fill take 10240 + 880 of the TR.
  EXPECT_FALSE(loop.TrTiFillTimes(&prot, &lim, &expo, 1000, 1, 2000, 2000, 0, 0, &neg));
  EXPECT_EQ(loop.getNLSStatus(), mrfw::loop::kNegativeTRFill);
  EXPECT_EQ(neg, 1000 + 10240 + 880 - 10000);
  EXPECT_TRUE(capture.console().empty()) << capture.console();

  prot.tr()[0] = 20000;
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  ASSERT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, 1000, 1, 2000, 2000, 0, 0, &neg));
  EXPECT_EQ(neg, 0);
  EXPECT_EQ(loop.getlTIFill(), 880);
  EXPECT_EQ(loop.getlTRFill(), 20000 - 1000 - 10240 - 880);
  EXPECT_EQ(loop.getlAddedTimePerKernel_us(), 10240 + 880);
  EXPECT_GT(loop.getEnergyPerTR_Ws(), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Measurement time = played time

TEST_F(LoopFixture, MeasurementTimeIsThePlayedTime) {
  const Setting rows[] = {
      {"sequential", 4, 3, 1, 4, 1, 1, false, 0, false, 1, 0, 0, 1},
      {"interleaved, concatenations", 2, 5, 2, 3, 1, 2, false, 0, false, 1, 0, 0, 1},
      {"sequential, lines per call 3", 4, 2, 1, 2, 1, 1, false, 0, false, 1, 0, 0, 3},
      {"averages long-term, partitions", 4, 1, 1, 2, 3, 2, true, 0, false, 1, 0, 0, 1},
      {"preparing scans and phase correction, interleaved", 2, 2, 1, 2, 1, 1, false, 25, true, 1, 0, 0, 1},
      {"preparing scans, sequential", 4, 2, 2, 2, 1, 1, false, 25, true, 1, 0, 0, 1},
      {"ECG triggers, interleaved, phases", 2, 2, 1, 2, 1, 1, false, 0, false, 2, 0, SEQ::SIGNAL_EKG, 1},
      {"ECG triggers, sequential", 4, 3, 1, 2, 1, 1, false, 0, false, 1, 0, SEQ::SIGNAL_EKG, 1},
      {"repetitions with delays", 4, 2, 1, 2, 1, 1, false, 10, false, 1, 2, SEQ::SIGNAL_PULSE, 1},
  };
  for (const Setting& s : rows) {
    SCOPED_TRACE(s.name);
    SLFB l;
    long requests = 0;
    prepareTimed(l, s, requests);
    if (HasFatalFailure()) return;

    const double first = l.getMeasurementTimeUsec(&prot, &lim, 0);
    const double total = l.getTotalMeasTimeUsec(&prot, &lim);
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Summary);
    ASSERT_TRUE(l.run_new(recordingKernel, &prot, &lim, &expo, asSLC, &adc)) << std::hex << l.getNLSStatus();
    EXPECT_EQ(rec.lastRun().summary().firstFailure, 0u);
    EXPECT_DOUBLE_EQ(double(rec.lastRun().summary().playedTime_us), total);
    EXPECT_EQ(requests / s.linesPerCall * (s.repetitions + 1), static_cast<long>(g_calls.size()));
    if (s.repetitions == 0) {
      EXPECT_DOUBLE_EQ(first, total);
    } else {
      const double following = l.getMeasurementTimeUsec(&prot, &lim, 1);
      EXPECT_DOUBLE_EQ(first + following + (following - 100000.0 + 200000.0), total);
    }
    // Sequential with one line per call and interleaved passes last TR each; sequential multi-line
    // calls last lines x TR.
    if (s.trigSignal == 0 && s.repetitions == 0 && s.form == 4) {
      EXPECT_DOUBLE_EQ(first, double(requests) / s.linesPerCall * s.linesPerCall * 10000.0);
    }
  }
}

TEST_F(LoopFixture, MeasurementTimeOverrideAndTotal) {
  configure({"", 4, 1, 1, 1, 1, 1, false, 0, false, 1, 2, 0, 1});
  loop.setdMeasureTimeUsec(5e6, 0);
  loop.setdMeasureTimeUsec(4e6, 1);
  EXPECT_DOUBLE_EQ(loop.getMeasurementTimeUsec(&prot, &lim, 0), 5e6);
  EXPECT_DOUBLE_EQ(loop.getTotalMeasTimeUsec(&prot, &lim), 5e6 + 2 * 4e6);
  // The next preparation computes the time of its own protocol again.
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  long neg = 0;
  ASSERT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, 4000, 1, 0, 0, 0, 0, &neg));
  EXPECT_DOUBLE_EQ(loop.getMeasurementTimeUsec(&prot, &lim, 0), 10000.0);
  EXPECT_DOUBLE_EQ(loop.getdScanTimeTrigHalt(0), 0.0);
}

TEST_F(LoopFixture, BreathHoldsAddPausesToTheTotal) {
  mrfw::cfg::system().bh.maxDuration_us = 15000;
  prot.NavigatorParam().mode(16);
  configure({"", 4, 1, 1, 4, 1, 1, false, 0, false, 1, 0, 0, 1});
  EXPECT_DOUBLE_EQ(loop.getMeasurementTimeUsec(&prot, &lim, 0), 40000.0);
  EXPECT_EQ(loop.getNoOfBreathHolds(&prot, &lim), 3);
  EXPECT_DOUBLE_EQ(loop.getTotalMeasTimeUsec(&prot, &lim), 40000.0 + 2 * 10000000.0);
  EXPECT_DOUBLE_EQ(loop.getMeasureTimePerBreathholdUSec(), 40000.0 / 3);
  prot.NavigatorParam().mode(0);
  loop.getTotalMeasTimeUsec(&prot, &lim);
  EXPECT_DOUBLE_EQ(loop.getMeasureTimePerBreathholdUSec(), 40000.0) << "no breath-hold: the whole measurement";
}

TEST_F(LoopFixture, OptfsSettingsStoredAndTRNeededFollowsTheFills) {
  loop.setOptfsDwellTime(12340);
  loop.setOptfsPrepflag(true);
  loop.setOptfsJitterFlag(true);
  EXPECT_EQ(loop.getOptfsDwellTime(), 12340);
  EXPECT_TRUE(loop.getOptfsPrepflag());
  EXPECT_TRUE(loop.getOptfsJitterFlag());
  EXPECT_EQ(loop.getOptfsDuration(), 0) << "the loop plays no fat saturation of its own";

  prot.tr()[0] = 10000;
  loop.setlMultiSliceForm(4);
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  EXPECT_EQ(loop.getlTRneeded(), 0) << "before the fill times";
  long neg = 0;
  ASSERT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, 4000, 1, 0, 0, 0, 0, &neg));
  EXPECT_EQ(loop.getlTRneeded(), 4000);
  EXPECT_FALSE(loop.TrTiFillTimes(&prot, &lim, &expo, 12003, 1, 0, 0, 0, 0, &neg));
  EXPECT_EQ(loop.getlTRneeded(), 12010) << "a TR found too short tells the TR needed, on the raster";
}

// ---------------------------------------------------------------------------------------------
// Check

TEST_F(LoopFixture, CheckPlaysThePairsThenClearsThem) {
  configure({"", 2, 3, 2, 4, 1, 1, false, 0, false, 1, 0, 0, 1});
  loop.setPairsOfLinesPartitionToCheck(0, 0);
  loop.setPairsOfLinesPartitionToCheck(63, 5);
  ASSERT_TRUE(loop.check(recordingKernel, &prot, &lim, &expo, asSLC, &adc));
  EXPECT_EQ(describe(g_calls), "8:s0p0l0a0 8:s0p5l63a0 ");
  EXPECT_EQ(loop.getNoOfPairsToCheck(), 0);
  g_calls.clear();
  ASSERT_TRUE(loop.check(recordingKernel, &prot, &lim, &expo, asSLC, &adc));
  EXPECT_TRUE(g_calls.empty());

  // Lists: (line[i mod n], partition[i mod m]) for i < max(n, m).
  loop.setlinesToCheck(2);
  loop.setlineNoToCheck(0, 1);
  loop.setlineNoToCheck(1, 2);
  loop.setpartitionsToCheck(3);
  loop.setparNoToCheck(0, 7);
  loop.setparNoToCheck(1, 8);
  loop.setparNoToCheck(2, 9);
  ASSERT_TRUE(loop.check(recordingKernel, &prot, &lim, &expo, asSLC, &adc));
  EXPECT_EQ(describe(g_calls), "8:s0p7l1a0 8:s0p8l2a0 8:s0p9l1a0 ");
}

TEST_F(LoopFixture, CheckPairsHaveRoomFor1024) {
  for (long i = 0; i < 1024; ++i) ASSERT_TRUE(loop.setPairsOfLinesPartitionToCheck(i, 0));
  EXPECT_FALSE(loop.setPairsOfLinesPartitionToCheck(0, 0));
  EXPECT_EQ(loop.getNoOfPairsToCheck(), 1024);
}

// ---------------------------------------------------------------------------------------------
// Reconstruction program, data rate, registry, receive

TEST_F(LoopFixture, VexaProgramByDimensionAndRate) {
  configure({"", 4, 1, 1, 1, 1, 1, false, 0, false, 1, 0, 0, 1});
  ASSERT_TRUE(loop.setVexaProgram(&prot, &lim, &expo, 5.0, SEQ::RS_LINEAR));
  EXPECT_STREQ(expo.getVEXAProgramFilename(), "%ValdrinVexaProgs%\\VexaProgramOnline2D");
  ASSERT_TRUE(loop.setVexaProgram(&prot, &lim, &expo, 25.0, SEQ::RS_LINEAR));
  EXPECT_STREQ(expo.getVEXAProgramFilename(), "%ValdrinVexaProgs%\\VexaProgram2D");
  prot.kSpace().dimension(SEQ::DIM_3);
  ASSERT_TRUE(loop.setVexaProgram(&prot, &lim, &expo, 20.0, SEQ::RS_CENTRIC));
  EXPECT_STREQ(expo.getVEXAProgramFilename(), "%ValdrinVexaProgs%\\VexaProgram3D");
  ASSERT_TRUE(loop.setVexaProgram(&prot, &lim, &expo, 20.5, SEQ::RS_CENTRIC));
  EXPECT_STREQ(expo.getVEXAProgramFilename(), "%ValdrinVexaProgs%\\VexaProgramOffline3D");
}

TEST_F(LoopFixture, DataRate) {
  prot.kSpace().baseResolution(256);
  configure({"", 2, 4, 1, 1, 1, 1, false, 0, false, 1, 0, 0, 1}, 2000);
  const long channels = std::max(1L, prot.coilInfo().getNumOfUsedRxChan());
  // n x 8 x columns x channels x calls per TR / TR: 2 x 8 x 512 x channels x 4 / 10000 us.
  EXPECT_DOUBLE_EQ(loop.getDataRateMBytePerSec(&prot, &lim, 2), 2.0 * 8 * 512 * channels * 4 / 10000.0);
}

// A scan with more kernel calls than the loop walks fails prep (with a trace) instead of walking
// for days; products of hostile settings are counted without overflow.
TEST_F(LoopFixture, ScansBeyondTheCallBoundFailPrep) {
  struct Row {
    const char* name;
    long averages, repetitions, refLines, maxCalls;
    bool prepares;
  };
  // 1 slice x 4 lines, sequential: 4 calls per average and measurement.
  const Row rows[] = {
      {"at the bound", 25, 9, 0, 1000, true},
      {"one average more", 26, 9, 0, 1000, false},
      {"2^31 averages", 1L << 31, 0, 0, mrfw::loop::kMaxScanCalls, false},
      {"2^62 averages, 2^62 measurements", 1L << 62, (1L << 62) - 1, 0, mrfw::loop::kMaxScanCalls, false},
      {"2^31 - 1 reference lines", 1, 0, 2147483647L, mrfw::loop::kMaxScanCalls, false},
  };
  const long saved = SeqLoop::mrfw_maxScanCalls();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SeqLoop::mrfw_setMaxScanCalls(r.maxCalls);
    prot = MrProt();
    SLFB l;
    applySetting({"", 4, 1, 1, 4, 1, r.averages, false, 0, false, 1, r.repetitions, 0, 1}, prot, l);
    prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
    prot.PAT().RefLinesPE(r.refLines);
    l.setePATRefScanLoopMode(1);
    EXPECT_EQ(l.prep(&prot, &lim, &expo), r.prepares);
    EXPECT_EQ(l.getNLSStatus(), r.prepares ? mrfw::loop::kLoopOk : mrfw::loop::kTooManyCalls);
  }
  SeqLoop::mrfw_setMaxScanCalls(saved);
}

// Measurements beyond the 64 repetition delays take the last one, in the reported total and in
// the run alike; no read leaves the array. Delays outside 0..24 h fail prep.
TEST_F(LoopFixture, RepetitionDelaysBeyondTheArray) {
  applySetting({"", 4, 1, 1, 2, 1, 1, false, 0, false, 1, 69, 0, 1}, prot, loop);
  for (long r = 0; r < 64; ++r) prot.repetitionDelayTime()[r] = r + 1;
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  loop.getKernelRequestsPerMeasurement(&lim, 1);
  long neg = 0;
  ASSERT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, 4000, 1, 0, 0, 0, 0, &neg));
  g_kernelTime = 4000;
  const double total = loop.getTotalMeasTimeUsec(&prot, &lim);
  // 70 measurements of 20 ms, delays 1..64 ms, then 64 ms five times more.
  EXPECT_DOUBLE_EQ(total, 70 * 20000.0 + (64 * 65 / 2) * 1000.0 + 5 * 64000.0);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Summary);
  ASSERT_TRUE(run()) << std::hex << loop.getNLSStatus();
  EXPECT_DOUBLE_EQ(double(rec.lastRun().summary().playedTime_us), total);
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::IndexOutOfRange), 0);

  for (long bad : {-1L, mrfw::loop::kMaxRepetitionDelay_ms + 1, std::numeric_limits<long>::max()}) {
    SCOPED_TRACE(bad);
    prot.repetitionDelayTime()[63] = bad;
    EXPECT_FALSE(loop.prep(&prot, &lim, &expo));
    EXPECT_EQ(loop.getNLSStatus(), mrfw::loop::kInvalidSetting);
  }
}

// A protocol the loop cannot walk fails prep with a trace that names the value, and a run of it
// plays nothing.
TEST_F(LoopFixture, InvalidProtocolFailsPrep) {
  const struct {
    long slices, concatenations, tr_us;
    const char* trace;
  } rows[] = {
      {2, 1, 0, "SeqLoop::prep: TR[0] = 0 us is not above 0"},
      {2, 1, -5, "SeqLoop::prep: TR[0] = -5 us is not above 0"},
      {2, 3, 10000, "SeqLoop::prep: concatenations = 3 is outside 1..2"},
      {200, 129, 10000, "SeqLoop::prep: concatenations = 129 is outside 1..128"},
      {0, 1, 10000, "SeqLoop::prep: slices = 0 is below 1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.trace);
    prot.sliceSeries().size(r.slices);
    prot.concatenations(r.concatenations);
    prot.tr()[0] = r.tr_us;
    mrfw::trace::Capture capture;
    EXPECT_FALSE(loop.prep(&prot, &lim, &expo));
    EXPECT_EQ(loop.getNLSStatus(), mrfw::loop::kInvalidSetting);
    EXPECT_NE(capture.console().find(r.trace), std::string::npos) << capture.console();
    EXPECT_FALSE(loop.run_new(recordingKernel, &prot, &lim, &expo, asSLC, &adc));
  }
}

// The loop's own RF energy over the scan is what the run plays (inversions of the preparing,
// phase-correction and imaging calls of every measurement); only imaging calls' readouts count.
std::vector<std::pair<long, bool>> g_relevance;
NLS_STATUS relevanceKernel(MrProt* p, SeqLim* l, SeqExpo* e, long mode, long s, long par, long line) {
  const auto* bh = static_cast<const SeqLoopBH*>(g_loop);
  g_relevance.emplace_back(mode, bh->isFirstADCRelevant() && bh->isLastADCRelevant());
  return recordingKernel(p, l, e, mode, s, par, line);
}

TEST_F(LoopFixture, LoopEnergyAndReadoutRelevanceAreWhatPlays) {
  const Setting rows[] = {
      {"sequential, preparing and phase-correction scans, repetitions", 4, 2, 1, 3, 1, 1, false, 25, true, 1, 2, 0, 1},
      {"interleaved, concatenations", 2, 3, 2, 2, 1, 2, false, 0, false, 1, 0, 0, 1},
  };
  for (const Setting& s : rows) {
    SCOPED_TRACE(s.name);
    prot = MrProt();
    SLFB l;
    g_loop = &l;
    struct Guard {
      ~Guard() { g_loop = nullptr; }
    } guard;
    g_calls.clear();
    g_relevance.clear();
    applySetting(s, prot, l);
    prot.tr()[0] = 20000;
    prot.ti()[0] = 8000;
    prot.preparationPulses().inversion(SEQ::VOLUME_SELECTIVE);
    EXPECT_DOUBLE_EQ(l.getEnergy(&prot), 0.0) << "not prepared";
    ASSERT_TRUE(l.prep(&prot, &lim, &expo));
    l.getKernelRequestsPerMeasurement(&lim, 1);
    long neg = -1;
    ASSERT_TRUE(l.TrTiFillTimes(&prot, &lim, &expo, 1000, 1, 2000, 2000, 0, 0, &neg)) << neg;
    g_kernelTime = 1000;
    const double energy = l.getEnergy(&prot);
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Summary);
    ASSERT_TRUE(l.run_new(relevanceKernel, &prot, &lim, &expo, asSLC, &adc)) << std::hex << l.getNLSStatus();
    EXPECT_GT(energy, 0.0);
    EXPECT_NEAR(rec.lastRun().summary().rfEnergy_Ws, energy, 1e-9 * energy);
    long relevant = 0;
    for (const auto& [mode, bRelevant] : g_relevance) {
      EXPECT_EQ(bRelevant, (mode & mrfw::loop::kModeImaging) != 0) << std::hex << mode;
      relevant += bRelevant ? 1 : 0;
    }
    EXPECT_EQ(relevant, l.getNumberOfRelevantADCs() * (s.repetitions + 1));
    EXPECT_EQ(l.getFirstSignal(), SEQ::SIGNAL_NONE);
  }
}

TEST(SeqLoopBH, SeriesInterleavedInBreathHold) {
  SLFB loop;
  MrProt p;
  p.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  EXPECT_FALSE(loop.seriesInterlInBH(&p)); // no breath-hold
  p.NavigatorParam().mode(16);
  EXPECT_TRUE(loop.seriesInterlInBH(&p));
  p.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
  EXPECT_FALSE(loop.seriesInterlInBH(&p));
  EXPECT_EQ(loop.getInversionTimeDB(), 0);
}

} // namespace

namespace {

// The preparing time is in microseconds: the preparing scans are ceil(time / TR), so a time of 1
// gives one preparing scan at any TR.
TEST_F(LoopFixture, PreparingTimeInMicroseconds) {
  struct Row {
    long time_us;
    long scans; // at TR 10 ms
  };
  for (const Row& r : {Row{0, 0}, Row{1, 1}, Row{10000, 1}, Row{15000, 2}, Row{200000, 20}}) {
    SCOPED_TRACE(r.time_us);
    applySetting({"", 4, 1, 1, 1, 1, 1, false, 0, false, 1, 0, 0, 1}, prot, loop);
    loop.setlPreparingTime(r.time_us);
    ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
    EXPECT_EQ(loop.getlPreparingScans(), r.scans);
  }
}

// The preparing scans last the preparing time rounded up to whole call periods: a sequential call
// of n lines lasts n x TR, so it takes fewer of them; an interleaved pass lasts TR. The walk, the
// kernel requests and the reported time agree with what plays.
TEST_F(LoopFixture, PreparingScansLastThePreparingTimeInCallPeriods) {
  struct Row {
    const char* name;
    long form, slices, linesPerCall, preparing_ms;
    long scans, period_us;
  };
  const Row rows[] = {
      {"sequential, one line per call", 4, 1, 1, 25, 3, 10000},
      {"sequential, 4 lines per call, shorter than a call", 4, 1, 4, 25, 1, 40000},
      {"sequential, 4 lines per call", 4, 2, 4, 100, 3, 40000},
      {"sequential, 3 lines per call, whole calls", 4, 1, 3, 90, 3, 30000},
      {"interleaved", 2, 2, 1, 25, 3, 10000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SLFB l;
    long requests = 0;
    prepareTimed(l, {"", r.form, r.slices, 1, 2, 1, 1, false, r.preparing_ms, false, 1, 0, 0, r.linesPerCall}, requests);
    if (HasFatalFailure()) return;
    EXPECT_EQ(l.getlPreparingScans(), r.scans);
    const double reported = l.getMeasurementTimeUsec(&prot, &lim, 0);
    g_enabled.clear();
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Summary);
    ASSERT_TRUE(l.run_new(probeKernel, &prot, &lim, &expo, asSLC, &adc)) << std::hex << l.getNLSStatus();
    EXPECT_EQ(static_cast<long>(g_calls.size()) * r.linesPerCall, requests);
    // Preparing calls: one per scan in the sequential form, one per slice of a pass interleaved.
    const long preparingCalls = r.scans * (r.form == 2 ? r.slices : 1);
    EXPECT_EQ(std::count(g_enabled.begin(), g_enabled.end(), 0L), preparingCalls);
    const long imagingPeriods = r.form == 2 ? 2 : 2 * r.slices;
    const double played = double(rec.lastRun().summary().playedTime_us);
    EXPECT_DOUBLE_EQ(played, double((imagingPeriods + r.scans) * r.period_us));
    EXPECT_DOUBLE_EQ(reported, played);
    EXPECT_GE(r.scans * r.period_us, r.preparing_ms * 1000);
    EXPECT_LT((r.scans - 1) * r.period_us, r.preparing_ms * 1000);
  }
}

// A loop that walks the slices of a pass in its own order: it writes the slice counters and hands
// each slice to runKernelCallsLoop; the base's runKernel then gives adaptSLICE_POS the call's
// position index with the run's positions and readout.
class ReversedPassLoop : public SLFB {
public:
  bool runOuterSliceLoop(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                         sSLICE_POS* asSLC, sREADOUT* pADC) override {
    for (long j = getlSlicesInConcat() - 1; j >= 0; --j) {
      setlSliceCounter(j * getlConcatenations() + getlCurrentConcatenation());
      setlInnerSliceCounter(getlSlicesInConcat() - 1 - j);
      setlInnerSliceLength(getlSlicesInConcat());
      if (!runKernelCallsLoop(pfRunKernel, pMrProt, pSeqLim, pSeqExpo, asSLC, pADC)) return false;
    }
    return true;
  }
  bool adaptSLICE_POS(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS* asSLC, sREADOUT* pADC) override {
    adapted.push_back({getlSlicePosIndex(), getlInnerSliceCounter(), getlLineCounter(), asSLC, pADC});
    return true;
  }
  struct Adapted {
    long index, inner, line;
    sSLICE_POS* positions;
    sREADOUT* readout;
  };
  std::vector<Adapted> adapted;
};

TEST_F(LoopFixture, DerivedLoopWalksItsOwnSliceOrderThroughTheCallsLoop) {
  ReversedPassLoop reversed;
  g_loop = &reversed;
  applySetting({"", 2, 3, 1, 2, 1, 1, false, 0, false, 1, 0, 0, 1}, prot, reversed);
  ASSERT_TRUE(reversed.prep(&prot, &lim, &expo));
  long neg = -1;
  ASSERT_TRUE(reversed.TrTiFillTimes(&prot, &lim, &expo, 2000, 1, 0, 0, 2000, 0, &neg));
  g_kernelTime = 2000;
  ASSERT_TRUE(reversed.run_new(recordingKernel, &prot, &lim, &expo, asSLC, &adc)) << std::hex
                                                                                   << reversed.getNLSStatus();
  EXPECT_EQ(describe(g_calls), "4:s2p0l0a0 4:s1p0l0a0 4:s0p0l0a0 4:s2p0l1a0 4:s1p0l1a0 4:s0p0l1a0CM ");
  ASSERT_EQ(reversed.adapted.size(), 6u);
  for (size_t i = 0; i < reversed.adapted.size(); ++i) {
    const auto& a = reversed.adapted[i];
    EXPECT_EQ(a.index, 2 - long(i % 3));
    EXPECT_EQ(a.inner, long(i % 3));
    EXPECT_EQ(a.line, long(i / 3));
    EXPECT_EQ(a.positions, asSLC);
    EXPECT_EQ(a.readout, &adc);
  }
  // The measurement-time walk plays nothing and hands no positions on.
  reversed.adapted.clear();
  EXPECT_DOUBLE_EQ(reversed.getMeasurementTimeUsec(&prot, &lim), 2.0 * 10000.0);
  EXPECT_TRUE(reversed.adapted.empty());
}

// Derived types the framework cannot vouch for: their dry walk walks every call.
class EveryCallLoop : public SLFB {};
class EveryCallBHLoop : public SeqLoopBH {};

// The framework's own loop counts the alike call periods of its time queries instead of walking
// each: its times, trigger waits and loop energy are those of the walk of every call, to the bit.
TEST_F(LoopFixture, CountedCallPeriodsGiveTheWalkedTimesAndEnergy) {
  struct Row {
    Setting s;
    long inversion;
    bool irPerSlice;
  };
  const Row rows[] = {
      {{"sequential, partitions, short-term averages", 4, 3, 1, 5, 3, 2, false, 0, false, 1, 0, 0, 1}, 0, false},
      {{"interleaved, concatenations, inversion", 2, 5, 2, 7, 1, 3, true, 25, true, 2, 0, 0, 1},
       SEQ::VOLUME_SELECTIVE, false},
      {{"interleaved, inversion per slice, repetitions", 2, 3, 1, 6, 2, 1, false, 25, false, 1, 2, 0, 1},
       SEQ::SLICE_SELECTIVE, true},
      {{"sequential, lines per call, inversion, repetitions", 4, 2, 2, 9, 1, 2, true, 0, true, 1, 3, 0, 3},
       SEQ::SLICE_SELECTIVE, false},
      {{"ECG triggers, inversion", 4, 2, 1, 5, 1, 1, false, 0, false, 1, 1, SEQ::SIGNAL_EKG, 1},
       SEQ::VOLUME_SELECTIVE, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.s.name);
    struct Times {
      double first, following, total, energy, trigger0, trigger1;
    };
    const auto times = [&](SeqLoop& l) {
      prot = MrProt();
      applySetting(r.s, prot, l);
      prot.tr()[0] = 60000;
      prot.ti()[0] = 12000;
      prot.preparationPulses().inversion(r.inversion);
      l.setSelectiveIRPerSlice(r.irPerSlice);
      EXPECT_TRUE(l.prep(&prot, &lim, &expo)) << std::hex << l.getNLSStatus();
      l.getKernelRequestsPerMeasurement(&lim, r.s.linesPerCall);
      long neg = -1;
      EXPECT_TRUE(l.TrTiFillTimes(&prot, &lim, &expo, 1500, 1, 2000, 2000, 0, 0, &neg)) << neg;
      return Times{l.getMeasurementTimeUsec(&prot, &lim, 0), l.getMeasurementTimeUsec(&prot, &lim, 1),
                   l.getTotalMeasTimeUsec(&prot, &lim),       l.getEnergy(&prot),
                   l.getdScanTimeTrigHalt(0),                 l.getdScanTimeTrigHalt(1)};
    };
    // The framework's loop and its breath-hold loop, each against a walk of every call.
    SLFB counted;
    EveryCallLoop walked;
    SeqLoopBH countedBH;
    EveryCallBHLoop walkedBH;
    for (auto [pCounted, pWalked] : {std::pair<SeqLoop*, SeqLoop*>{&counted, &walked}, {&countedBH, &walkedBH}}) {
      const Times c = times(*pCounted), w = times(*pWalked);
      EXPECT_GT(w.first, 0.0);
      EXPECT_EQ(c.first, w.first);
      EXPECT_EQ(c.following, w.following);
      EXPECT_EQ(c.total, w.total);
      EXPECT_EQ(c.energy, w.energy);
      EXPECT_EQ(c.trigger0, w.trigger0);
      EXPECT_EQ(c.trigger1, w.trigger1);
      EXPECT_EQ(r.inversion != 0, w.energy > 0.0);
    }
  }
}

// The loop's inversion plays in every call period; with inversions in the preparing scans off, the
// preparing periods play its time instead. Either way the played time is the reported one.
TEST_F(LoopFixture, InversionsInThePreparingScansCanPlayTheirTimeOnly) {
  for (bool bInPreparing : {true, false}) {
    SCOPED_TRACE(bInPreparing);
    g_calls.clear();
    applySetting({"", 4, 1, 1, 2, 1, 1, false, 0, false, 1, 0, 0, 1}, prot, loop);
    prot.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
    prot.tr()[0] = 100000;
    prot.ti()[0] = 30000;
    loop.setlPreparingTime(150000); // two preparing scans
    loop.setbInversionInPreparingScans(bInPreparing);
    ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
    long neg = -1;
    ASSERT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, 4000, 1, 1000, 1000, 3000, 0, &neg));
    g_kernelTime = 4000;
    mrfw::rt::ScopedRecorder recorder{mrfw::rt::Mode::Full};
    ASSERT_TRUE(run()) << std::hex << loop.getNLSStatus();
    const auto rec = recorder.lastRun();
    long inversions = 0;
    for (const auto& b : rec.blocks())
      for (const auto& e : b.events())
        inversions += e.kind == mrfw::rt::EventKind::RF && e.axis == uint8_t(mrfw::rt::RFRole::Inversion) ? 1 : 0;
    EXPECT_EQ(inversions, bInPreparing ? 4 : 2);
    EXPECT_DOUBLE_EQ(loop.getMeasurementTimeUsec(&prot, &lim), double(rec.summary().playedTime_us));
    EXPECT_DOUBLE_EQ(double(rec.summary().playedTime_us), 4 * 100000.0);
  }
}

} // namespace
