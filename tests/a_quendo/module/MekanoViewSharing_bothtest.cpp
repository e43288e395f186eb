// The angiography loop with view sharing switched on: the classification of the measurements, the
// pass schedule of each measurement as played into the recorder, the times it reports against
// the played timeline, the repetition delays, the preparing scans, the ECG decision and the
// view-sharing reordering the loop walks.
#include "RuDaviduz/MrImaging/seq/a_quendo/SeqLoopAdvMRA.h"

#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfoAdvMRA.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"
#include "seqif/SeqRunKernel.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// In microseconds. One stub kernel call plays exactly this long and the protocol's TR is set to
// the same value, so played times are whole multiples of it plus trigger halts, delays and gaps.
constexpr long kTR = 5000;

// Snapshot of one kernel call, taken from the arguments and from the Mdh as the loop had filled it
// at that moment. The tests tell imaging calls (mode 4) from preparing scans (mode 1) by the mode;
// point is the index into the reorder table, and pass is 0 for region A.
struct Call {
  long mode, point, rep, pass;
  bool first, last, lastInMeas, readoutOn;
};

// A kernel that records each call and plays one TR.
class StubKernel : public SeqRunKernel {
public:
  // Reads the Mdh through adc, so that pointer must be set before the first call. The call is
  // recorded before the failure check, which means a failing call is in the list too but plays no
  // block.
  NLS_STATUS runKernel(MrProt*, SeqLim*, SeqExpo*, long lMode, long, long, long lLine) override {
    const MdhProxy& mdh = adc->Mdh();
    const MrBitField<64> mask = mdh.getEvalInfoMask();
    calls.push_back({lMode, lLine, static_cast<long>(mdh.getRepetitionCounter()),
                     static_cast<long>(mdh.getFreeParameter(3)), mask.containsFlags(MDH_FIRSTSCANINSLICE),
                     mask.containsFlags(MDH_LASTSCANINSLICE), mask.containsFlags(MDH_LASTSCANINMEAS),
                     fRTIsReadoutEnabled() != 0});
    // As the sequence's kernel does: every call ends the beginning of the measurement.
    if (loop != nullptr) loop->clearBeginningOfNewRepetition();
    // Counts from 1 because the call has already been pushed: failAt = 2 lets the first call play
    // and fails the second. Zero switches this off. Clear calls before reusing a kernel, or the
    // count goes on from the earlier run.
    if (failAt != 0 && calls.size() == failAt) return 0xE8250005u;
    fRTEBInit(nullptr);
    fRTEI(kTR, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    fRTEBFinish();
    return 0x28140002u;
  }
  sREADOUT* adc = nullptr;
  // Optional and not owned. When it is set, each call ends the beginning of the measurement, which
  // lets a test show that the trigger halt does not depend on that flag surviving the first call.
  SeqLoopAdvMRA* loop = nullptr;
  std::vector<Call> calls;
  size_t failAt = 0;
};

// The loop's view-sharing configuration (a hand-made list: A = points 0..3, two passes of two
// points each for the prologue/epilogue and keyhole passes at 4..7, the middle passes at 8..11).
struct Config {
  // The counts have to agree with each other: nA + bTotal = points (4 + 4 = 8), and passes x
  // bPerPass = bTotal (4 x 1 = 4). A played pass takes two of the counted ones, so 4 passes of 1
  // point appear in a schedule as B1 and B2 with 2 points each.
  uint32_t nA = 4, bPerPass = 1, bTotal = 4, points = 8, passes = 4;
  uint32_t central = 0, p1 = 4, p2 = 8, last = 11;
  bool keyhole = false, reverse = false, allPartial = false;
};

// Switches view sharing on as a side effect, so a test that wants it off must call
// setMekanoActive(false) afterwards. Prologue/epilogue and middle passes get the same count and
// size here.
void configure(SeqLoopAdvMRA& loop, const Config& c) {
  loop.setMekanoActive(true);
  loop.setNKyKzSamplesA(c.nA);
  loop.setNKyKzSamplesBPerPassMiddle(c.bPerPass);
  loop.setNKyKzSamplesBPerPassProEpi(c.bPerPass);
  loop.setNKyKzSamplesBTotal(c.bTotal);
  loop.setNKyKzSamples(c.points);
  loop.setNPassesForBMiddle(c.passes);
  loop.setNPassesForBProEpi(c.passes);
  loop.set3dEStartIndex_Central(c.central);
  loop.set3dEStartIndex_PeripheralPart1(c.p1);
  loop.set3dEStartIndex_PeripheralPart2(c.p2);
  loop.set3dELastIndex(c.last);
  loop.setKeyholeImaging(c.keyhole);
  loop.setReverseOrder(c.reverse);
  loop.setAllMeasurementsPartial(c.allPartial);
  // A full measurement walks the points below p2, 8 by default. The entries from p2 to last repeat
  // the periphery for the middle measurements, so the table has last + 1 = 12 entries while the
  // loop length stays 8.
  loop.m_LoopLength3dE = c.p2;
  loop.setlReorderEntries(c.last + 1);
}

Config withOrder(bool bReverse, bool bKeyhole, bool bAllPartial) {
  Config c;
  c.reverse = bReverse;
  c.keyhole = bKeyhole;
  c.allPartial = bAllPartial;
  return c;
}

// The configuration the sequence copies from a view-sharing reordering.
Config fromReordering(const ReorderInfoAdvMRA& reo) {
  // The order, keyhole and partial flags keep their defaults, so a loop configured from a
  // reordering runs in normal order. The middle pass values also serve the prologue and epilogue,
  // because configure sets both from one field.
  Config c;
  c.nA = static_cast<uint32_t>(reo.getNKyKzSamplesA());
  c.bPerPass = static_cast<uint32_t>(reo.getNKyKzSamplesBPerPassMiddle());
  c.bTotal = static_cast<uint32_t>(reo.getNKyKzSamplesBTotal());
  c.points = static_cast<uint32_t>(reo.getNKyKzSamples());
  c.passes = static_cast<uint32_t>(reo.getNPassesForBMiddle());
  c.central = static_cast<uint32_t>(reo.get3dEStartIndex_Central());
  c.p1 = static_cast<uint32_t>(reo.get3dEStartIndex_PeripheralPart1());
  c.p2 = static_cast<uint32_t>(reo.get3dEStartIndex_PeripheralPart2());
  c.last = static_cast<uint32_t>(reo.get3dELastIndex());
  return c;
}

// ECG triggering with a 20 ms trigger delay and a 100 ms scan window.
void triggerOnEcg(MrProt& p) {
  p.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  p.physiology().triggerDelay(SEQ::SIGNAL_EKG, 20000);
  p.physiology().scanWindow(SEQ::SIGNAL_EKG, 100000);
}

// A configured loop with its own recording kernel (one per table row).
struct Rig {
  // Connects the kernel to the loop but leaves kernel.loop null; a test that wants the calls to
  // end the beginning of the measurement sets it itself. A new pair per table row keeps counters
  // and status of one row out of the next.
  Rig(sREADOUT& adc, const Config& c) {
    kernel.adc = &adc;
    configure(loop, c);
    loop.setRunKernel(&kernel);
  }
  SeqLoopAdvMRA loop;
  StubKernel kernel;
};

// Base protocol for the loop tests: 3D, TR 5 ms and 3 repetitions, which makes 4 measurements.
// With reconstruction mode 0 and the default configuration these are a prologue, two middles and
// an epilogue of 8, 6, 6 and 8 imaging calls.
class ViewSharing : public ::testing::Test {
protected:
  void SetUp() override {
    mrfw::rt::recorder().setStrict(true);
    kernel.adc = &adc;
    prot.kSpace().dimension(SEQ::DIM_3);
    prot.tr()[0] = kTR;
    prot.repetitions(3);
    prot.angio().dynamicReconMode(0);
  }
  // Prepares the loop (preparing time in us) and plays the run.
  bool prepare(long lPrepTime_us = 0) {
    // Kernel and preparing time go in before prep, so that prep sees them: 5000 us at this TR
    // gives one preparing scan, 15000 us gives three. A failing prep ends the sequence here with
    // false.
    loop.setRunKernel(&kernel);
    loop.setlPreparingTimeUsec(lPrepTime_us);
    if (!loop.prep(&prot, &lim, &expo)) return false;
    loop.getKernelRequestsPerMeasurement(&lim, 1);
    long neg = -1;
    return loop.TrTiFillTimes(&prot, &lim, &expo, kTR, 1, 0, 0, kTR, 0, &neg);
  }
  bool run() { return loop.run_new(nullptr, &prot, &lim, &expo, asSLC, &adc); }
  // Takes the total from the loop's own counts and times, without looking at the recorder, so that
  // a test can hold it against the played time.
  double reportedTotal() {
    loop.calcKernelRequestsPerMeasurement(&prot, &lim);
    loop.calcMeasurementTimeUsec(&prot, &lim);
    return loop.getTotalMeasTimeUsec(&prot, &lim);
  }

  // Declared first, so it is constructed before the loop, kernel and protocol and destroyed after
  // them. The tests walk the individual blocks of a run as well as its summary.
  mrfw::rt::ScopedRecorder recorder{mrfw::rt::Mode::Full};
  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  SeqLoopAdvMRA loop;
  StubKernel kernel;
  sREADOUT adc;
  sSLICE_POS asSLC[4];
};

// Imaging calls per measurement as runs of consecutive points: "A0-3f" region A with its first
// flag, "B2:6-7l" pass 2 with its last flag; measurements separated by " | ".
std::string schedule(const std::vector<Call>& calls) {
  std::ostringstream os;
  // No measurement has this number, so the first one gets no separator in front of it.
  long rep = -1;
  size_t i = 0;
  while (i < calls.size()) {
    const Call& c = calls[i];
    if (c.mode != 4) {
      ++i;
      continue;
    }
    if (c.rep != rep) {
      if (rep >= 0) os << " |";
      rep = c.rep;
    }
    // The run starts at call i itself, so the inner loop takes at least one call and calls[j - 1]
    // is valid. It ends where the measurement or pass changes or where the points stop rising by
    // one: points 0 to 3 in pass 0, then 4 and 5 in pass 1, give "A0-3 B1:4-5".
    size_t j = i;
    bool first = false, last = false;
    while (j < calls.size() && calls[j].mode == 4 && calls[j].rep == c.rep && calls[j].pass == c.pass &&
           calls[j].point == c.point + static_cast<long>(j - i)) {
      // The flags are gathered over the whole run, so the text tells which run carried a flag but
      // not which of its points did.
      first = first || calls[j].first;
      last = last || calls[j].last;
      ++j;
    }
    os << " ";
    if (c.pass == 0) os << "A";
    else os << "B" << c.pass << ":";
    os << c.point << "-" << calls[j - 1].point << (first ? "f" : "") << (last ? "l" : "");
    i = j;
  }
  return os.str();
}

// Calls the classification directly, without prep, kernel or limits. A measurement's kind follows
// from the repetitions, the reconstruction mode, the first delay, the partial switch and the
// number of middle passes. With all measurements partial and 4 passes, two measurements at each
// end are prologue and epilogue: 6 measurements give PPMMEE. With 3 the two ends overlap at
// measurement 1, and the prologue wins: PPE.
TEST(ViewSharingClassification, MeasurementKindsAndPreparingScans) {
  struct Row {
    const char* name;
    long repetitions;
    bool allPartial;
    long reconMode;
    long firstDelay_ms;
    uint32_t passes;
    const char* kinds;    // P prologue, M middle, E epilogue per measurement
    const char* prepScans; // T where the measurement has preparing scans
  };
  const Row rows[] = {
      {"a single measurement is an epilogue", 0, false, 0, 0, 4, "E", "T"},
      {"first and last full", 3, false, 0, 0, 4, "PMME", "TFFF"},
      {"recon mode 1: no epilogue from 3 repetitions", 3, false, 1, 0, 4, "PMMM", "TFFF"},
      {"recon mode 1, two measurements", 1, false, 1, 0, 4, "PE", "TF"},
      {"recon mode 2 without a first delay", 3, false, 2, 0, 4, "MMME", "TFFF"},
      {"recon mode 2 with a first delay", 3, false, 2, 500, 4, "PMME", "TTFF"},
      {"recon mode 2, two measurements", 1, false, 2, 0, 4, "PE", "TF"},
      {"all partial: half the passes at each end", 5, true, 0, 500, 4, "PPMMEE", "FFFFFF"},
      {"all partial, three measurements", 2, true, 0, 0, 4, "PPE", "FFF"},
      {"all partial, no passes", 2, true, 0, 0, 0, "MMM", "FFF"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot;
    prot.repetitions(r.repetitions);
    prot.angio().dynamicReconMode(r.reconMode);
    prot.repetitionDelayTime()[0] = r.firstDelay_ms;
    SeqLoopAdvMRA loop;
    loop.setMekanoActive(true);
    loop.setAllMeasurementsPartial(r.allPartial);
    loop.setNPassesForBMiddle(r.passes);
    std::string kinds, prep;
    // The bound is inclusive because the repetitions do not count the first measurement.
    for (long i = 0; i <= r.repetitions; ++i) {
      const bool p = loop.isPrologue(&prot, nullptr, i), m = loop.isMiddle(&prot, nullptr, i),
                 e = loop.isEpilogue(&prot, nullptr, i);
      // Needed beside the string comparison: the next line takes the first match and falls through
      // to E, so a measurement with two kinds or with none would still print a letter.
      EXPECT_EQ(int(p) + int(m) + int(e), 1) << "measurement " << i << " has exactly one kind";
      kinds += p ? 'P' : (m ? 'M' : 'E');
      prep += loop.isPrepScans(&prot, nullptr, i) ? 'T' : 'F';
    }
    EXPECT_EQ(kinds, r.kinds);
    EXPECT_EQ(prep, r.prepScans);
  }
}

// Up to 64 repetitions measurement i looks at delay entry i - 1. Beyond that the first entry
// speaks for all, so with 70 repetitions measurement 20 has preparing scans although entry 19 was
// not set. Back at 3 repetitions, measurement 2 reads entry 1 and has none.
TEST(ViewSharingClassification, MoreThan64RepetitionsReadTheFirstDelay) {
  MrProt prot;
  prot.repetitions(70);
  prot.repetitionDelayTime()[0] = 100;
  SeqLoopAdvMRA loop;
  loop.setMekanoActive(true);
  for (long i : {1L, 20L, 69L}) EXPECT_TRUE(loop.isPrepScans(&prot, nullptr, i)) << i;
  prot.repetitions(3);
  EXPECT_FALSE(loop.isPrepScans(&prot, nullptr, 2)) << "delay entry 1 is 0";
}

TEST(ViewSharingClassification, TimeToCentre) {
  MrProt prot;
  prot.tr()[0] = 1000;
  prot.repetitions(3);
  prot.angio().dynamicReconMode(0);
  SeqLoopAdvMRA loop;
  configure(loop, Config{});
  // Has to follow configure, which turns the switch on.
  loop.setMekanoActive(false);
  loop.setReverseOrder(true);
  EXPECT_DOUBLE_EQ(loop.getActualTimeToCenter_us(&prot, nullptr, 0, 3), 3000.0) << "switch off: TR x n";
  loop.setMekanoActive(true);
  // In reverse order a pass of region B is played before region A. Of the 4 peripheral points the
  // last pass of 2 comes after it, so 4 - 2 = 2 points are added to the 3 passed in: 5 x 1000 us.
  EXPECT_DOUBLE_EQ(loop.getActualTimeToCenter_us(&prot, nullptr, 0, 3), 1000.0 * (3 + 4 - 2)) << "reverse prologue";
  EXPECT_DOUBLE_EQ(loop.getActualTimeToCenter_us(&prot, nullptr, 1, 3), 3000.0) << "middle";
  EXPECT_DOUBLE_EQ(loop.getActualTimeToCenter_us(&prot, nullptr, 3, 3), 5000.0) << "reverse epilogue";
  loop.setAllMeasurementsPartial(true);
  // Untriggered, the scans of other measurements enter the time: 3 + 2 x 6 + 2 = 17 TR, or 17000
  // us. With the trigger the middle term drops out and the trigger delay is added instead: 5 x
  // 1000 + 40000 = 45000 us.
  EXPECT_DOUBLE_EQ(loop.getActualTimeToCenter_us(&prot, nullptr, 1, 3), 1000.0 * (3 + 2 * (4 + 2) + 2));
  prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  prot.physiology().triggerDelay(SEQ::SIGNAL_EKG, 40000);
  EXPECT_DOUBLE_EQ(loop.getActualTimeToCenter_us(&prot, nullptr, 1, 3), 1000.0 * (3 + 2) + 40000.0);
}

// Compares the whole order of play as text. Successive middle measurements take successive passes
// from the second list (8-9, then 10-11), while a full measurement takes both passes from the
// first (4-5 and 6-7). Keyhole middles play region A alone, so that one run carries both the first
// and the last flag.
TEST_F(ViewSharing, PassSchedulePerMeasurement) {
  struct Row {
    const char* name;
    bool reverse, keyhole, allPartial;
    const char* expected;
  };
  const Row rows[] = {
      {"normal order", false, false, false,
       " A0-3f B1:4-5 B2:6-7l | A0-3f B1:8-9l | A0-3f B2:10-11l | A0-3f B1:4-5 B2:6-7l"},
      {"reverse order", true, false, false,
       " B1:4-5f A0-3 B2:6-7l | A0-3l B1:8-9f | A0-3l B2:10-11f | A0-3f B1:4-5 B2:6-7l"},
      {"keyhole, normal order", false, true, false,
       " A0-3f B1:4-5 B2:6-7l | A0-3fl | A0-3fl | A0-3f B1:4-5 B2:6-7l"},
      {"keyhole, reverse order", true, true, false,
       " B1:4-5f B2:6-7 A0-3 | A0-3fl | A0-3fl | A0-3f B1:4-5 B2:6-7l"},
      {"all partial, reverse order", true, false, true, " A0-3f B1:4-5l | A0-3f B2:6-7l | A0-3f B1:4-5l | A0-3f B2:6-7l"},
      {"all partial keyhole, reverse order", true, true, true,
       " A0-3f | A0-3f | B1:4-5f A0-3 B2:6-7l | B1:4-5f A0-3 B2:6-7l"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Config c = withOrder(r.reverse, r.keyhole, r.allPartial);
    Rig rig(adc, c);
    SeqLoopAdvMRA& fresh = rig.loop;
    const StubKernel& k = rig.kernel;
    ASSERT_TRUE(fresh.prep(&prot, &lim, &expo));
    ASSERT_TRUE(fresh.run_new(nullptr, &prot, &lim, &expo, asSLC, &adc)) << std::hex << fresh.getNLSStatus();
    EXPECT_EQ(schedule(k.calls), r.expected);
    // The last-in-slice flag is the measurement's last-scan flag.
    for (const Call& call : k.calls) EXPECT_EQ(call.lastInMeas, call.last);
    EXPECT_EQ(fresh.getNLSStatus(), 0x28240001u);
  }
}

// Computes the total before the run and holds it against the recorded time. In the plain row the
// kernel calls are 8 + 6 + 6 + 8 = 28, which gives 140000 us, and the gaps between measurements
// come on top. Delays, preparing scans, reference scans, averages and trigger halts are then added
// in the other rows.
TEST_F(ViewSharing, ReportedTimeEqualsThePlayedRun) {
  struct Row {
    const char* name;
    bool reverse, keyhole, allPartial;
    long prepTime_us;
    std::vector<long> delays_ms;
    long refLines; // separate reference scans in the first measurement (0: none)
    long repetitions = 3;
    bool ecg = false; // ECG-triggered
  };
  const Row rows[] = {
      {"normal, no delays", false, false, false, 0, {}, 0},
      {"normal, preparing scans, delays", false, false, false, 2 * kTR, {0, 700, 3, 9}, 0},
      {"reverse, preparing scans, delays", true, false, false, 3 * kTR, {40, 0, 1}, 0},
      {"keyhole, delays", false, true, false, kTR, {20, 20, 20}, 0},
      {"all partial, reverse", true, false, true, kTR, {15}, 0},
      {"all partial keyhole, reverse", true, true, true, kTR, {15}, 0},
      {"all partial keyhole, reverse, three measurements", true, true, true, 0, {}, 0, 2},
      {"all partial, normal order", false, false, true, 0, {}, 0},
      {"reference scans once", false, false, false, kTR, {10}, 4},
      // Triggered: one halt per measurement, before its first scan (preparing or imaging).
      {"ECG, normal, preparing scans, delays", false, false, false, 2 * kTR, {0, 700, 3, 9}, 0, 3, true},
      {"ECG, reverse, preparing scans, delays", true, false, false, 3 * kTR, {40, 0, 1}, 0, 3, true},
      {"ECG, keyhole, averages", false, true, false, 0, {20, 20, 20}, 0, 3, true},
      {"ECG, all partial keyhole, reverse", true, true, true, kTR, {15}, 0, 4, true},
      {"ECG, reference scans once", false, false, false, kTR, {10}, 4, 3, true},
      {"ECG, single measurement", false, false, false, kTR, {}, 0, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A copy per row, so that delays, reference lines and triggering of one row do not reach the
    // next.
    MrProt p = prot;
    p.repetitions(r.repetitions);
    for (size_t i = 0; i < r.delays_ms.size(); ++i) p.repetitionDelayTime()[i] = r.delays_ms[i];
    // Taken once the delays are in place and before the loop sees the protocol; the check at the
    // end of the row compares against it.
    const MrProt before = p;
    if (r.refLines > 0) {
      p.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
      p.PAT().RefLinesPE(r.refLines);
    }
    if (r.ecg) {
      triggerOnEcg(p);
      if (r.keyhole && !r.allPartial) p.averages(2);
    }
    const Config c = withOrder(r.reverse, r.keyhole, r.allPartial);
    Rig rig(adc, c);
    rig.kernel.loop = &rig.loop;
    SeqLoopAdvMRA& fresh = rig.loop;
    const StubKernel& k = rig.kernel;
    // The reference scan mode and the preparing time are set before prep, as both enter the counts
    // the loop prepares.
    fresh.setePATRefScanLoopMode(r.refLines > 0 ? 1 : 0);
    fresh.setlPreparingTimeUsec(r.prepTime_us);
    ASSERT_TRUE(fresh.prep(&p, &lim, &expo));
    fresh.calcKernelRequestsPerMeasurement(&p, &lim);
    fresh.calcMeasurementTimeUsec(&p, &lim);
    const double total = fresh.getTotalMeasTimeUsec(&p, &lim);
    ASSERT_TRUE(fresh.run_new(nullptr, &p, &lim, &expo, asSLC, &adc)) << std::hex << fresh.getNLSStatus();
    const mrfw::rt::Summary& played = mrfw::rt::recorder().lastRun().summary();
    EXPECT_EQ(played.findings, 0u);
    EXPECT_DOUBLE_EQ(total, static_cast<double>(played.playedTime_us));
    long waits = 0;
    for (const auto& b : mrfw::rt::recorder().lastRun().blocks()) {
      if (b.kind() == mrfw::rt::BlockKind::TriggerWait) {
        ++waits;
        EXPECT_EQ(b.duration_us(), fresh.getTrigHaltDuration());
      }
    }
    // The repetitions exclude the first measurement, so 3 repetitions need 4 halts and the
    // single-measurement row still needs 1. The loop's own halt count must agree with what was
    // recorded.
    EXPECT_EQ(waits, r.ecg ? p.repetitions() + 1 : 0);
    EXPECT_EQ(fresh.getlTotalPhysioHalts(), waits);
    EXPECT_EQ(fresh.getlKernelRequestsInFirstMeas(), fresh.getn3dEPrologue());
    EXPECT_EQ(fresh.getlKernelRequestsInSecondMeas(), fresh.getn3dEMiddle());
    // Preparing scans with readouts off, only before the measurements that have them.
    std::map<long, long> imaging, preparing;
    for (const Call& call : k.calls) {
      if (call.mode == 1) {
        ++preparing[call.rep];
        EXPECT_FALSE(call.readoutOn);
        // Preparing scans stay on one point instead of walking the table: the start of the
        // periphery, point 4, in reverse order and the start of region A, point 0, otherwise.
        EXPECT_EQ(call.point, static_cast<long>(r.reverse ? c.p1 : c.central));
      } else if (call.mode == 4) {
        ++imaging[call.rep];
        EXPECT_TRUE(call.readoutOn);
      }
    }
    // Imaging calls per measurement: the measurement's length, except where the schedule plays more
    // or fewer passes than the length counts (all measurements partial with keyhole imaging or in
    // normal order).
    const bool bLengthsHold = !r.allPartial || (r.reverse && !r.keyhole);
    for (long i = 0; i <= p.repetitions(); ++i) {
      // Averages multiply the imaging calls: a keyhole middle of 4 points played with 2 averages
      // gives 8. Reference scans arrive as mode 4 too, so they are added once for measurement 0,
      // for example 8 + 4 = 12.
      long expected = (fresh.isMiddle(&p, nullptr, i) ? fresh.getn3dEMiddle() : fresh.getn3dEPrologue()) * p.averages();
      if (i == 0) expected += r.refLines;
      if (bLengthsHold) {
        EXPECT_EQ(imaging[i], expected) << "measurement " << i;
      }
      // The delay before measurement i is entry i - 1, and entries the row leaves out count as 0.
      // For {0, 700, 3, 9} measurements 0, 2 and 3 have preparing scans; the 3 ms entry counts
      // although it is shorter than the scans themselves, and the 9 has no measurement to precede.
      const bool prepDue = i == 0 || (i - 1 < static_cast<long>(r.delays_ms.size()) && r.delays_ms[i - 1] > 0);
      EXPECT_EQ(preparing[i], prepDue ? fresh.getlPreparingScans() : 0) << "measurement " << i;
    }
    // The loop works with revised delays during the run, so the protocol must come back with the
    // original values in all 64 entries.
    for (long i = 0; i < 64; ++i) EXPECT_EQ(p.repetitionDelayTime()[i], before.repetitionDelayTime()[i]) << i;
  }
}

// The loop's measurement times with the switch on: the first is a full measurement, the second a
// partial one, each as played (its trigger halt included); the measurements are split at the gaps
// between them.
TEST_F(ViewSharing, MeasurementTimesAreThePlayedMeasurements) {
  struct Row {
    const char* name;
    bool reverse, keyhole, allPartial, ecg;
  };
  const Row rows[] = {
      {"normal", false, false, false, false},         {"normal, ECG", false, false, false, true},
      {"reverse, ECG", true, false, false, true},     {"keyhole, ECG", false, true, false, true},
      {"all partial, reverse", true, false, true, false}, {"all partial, reverse, ECG", true, false, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt p = prot;
    if (r.ecg) {
      triggerOnEcg(p);
    }
    Rig rig(adc, withOrder(r.reverse, r.keyhole, r.allPartial));
    rig.kernel.loop = &rig.loop;
    ASSERT_TRUE(rig.loop.prep(&p, &lim, &expo));
    rig.loop.calcKernelRequestsPerMeasurement(&p, &lim);
    // Index 0 asks for a full measurement and index 1 for a partial one. Without a trigger the
    // normal row has 8 x 5000 = 40000 us and 6 x 5000 = 30000 us.
    const double full = rig.loop.getMeasurementTimeUsec(&p, &lim, 0);
    const double partial = rig.loop.getMeasurementTimeUsec(&p, &lim, 1);
    const double total = rig.loop.getTotalMeasTimeUsec(&p, &lim);
    ASSERT_TRUE(rig.loop.run_new(nullptr, &p, &lim, &expo, asSLC, &adc)) << std::hex << rig.loop.getNLSStatus();
    // One bucket per measurement. A fill block closes the current bucket and is itself left out of
    // it, while the running sum includes it. This works because no row sets a repetition delay: a
    // delay is a fill block as well and would split off an extra bucket, which the size check
    // below would catch.
    std::vector<double> played(1, 0.0);
    double all = 0.0;
    for (const auto& b : mrfw::rt::recorder().lastRun().blocks()) {
      all += b.duration_us();
      if (b.kind() == mrfw::rt::BlockKind::Fill) played.push_back(0.0);
      else played.back() += b.duration_us();
    }
    ASSERT_EQ(static_cast<long>(played.size()), p.repetitions() + 1);
    for (long i = 0; i <= p.repetitions(); ++i)
      EXPECT_DOUBLE_EQ(played[i], rig.loop.isMiddle(&p, nullptr, i) ? partial : full) << "measurement " << i;
    EXPECT_DOUBLE_EQ(total, all);
    // A time the sequence stores stands.
    rig.loop.setdMeasureTimeUsec(1234.0, 0);
    EXPECT_DOUBLE_EQ(rig.loop.getMeasurementTimeUsec(&p, &lim, 0), 1234.0);
  }
}

TEST_F(ViewSharing, RevisedDelaysAndTheirRestoreOnFailure) {
  configure(loop, Config{});
  prot.repetitionDelayTime()[0] = 3;   // 3000 us - 1 preparing scan (5000 us): waited 0
  prot.repetitionDelayTime()[1] = 100; // 100000 - 5000 = 95000 us
  ASSERT_TRUE(prepare(kTR));
  const double total = reportedTotal();
  ASSERT_TRUE(run());
  EXPECT_DOUBLE_EQ(total, double(mrfw::rt::recorder().lastRun().summary().playedTime_us));
  // The fill blocks of the run: the revised delays and the 340 us gaps between measurements.
  std::vector<long> fills;
  for (const auto& b : mrfw::rt::recorder().lastRun().blocks())
    if (b.kind() == mrfw::rt::BlockKind::Fill) fills.push_back(b.duration_us());
  // The delay revised to 0 leaves no block, so the first entry is just the gap after measurement
  // 0. The 95000 us are played before the gap that leads to measurement 2, and the last entry is
  // the gap before measurement 3.
  EXPECT_EQ(fills, (std::vector<long>{340, 95000, 340, 340}));
  EXPECT_EQ(prot.repetitionDelayTime()[0], 3);
  EXPECT_EQ(prot.repetitionDelayTime()[1], 100);

  // A kernel failing in the last measurement: the run stops with the loop's failure, the protocol keeps
  // its delays.
  kernel.calls.clear();
  // Counts preparing scans as well as imaging calls. Measurements 0, 1 and 2 take 1 + 8, 1 + 6 and
  // 1 + 6 calls, 23 in all, so call 25 is the second one of measurement 3. By then both delays
  // have been revised, and the failing run has to put them back.
  kernel.failAt = 2 * 8 + 6 + 3; // inside the third measurement
  ASSERT_TRUE(prepare(kTR));
  EXPECT_FALSE(run());
  // The loop reports its own failure code here, not the 0xE8250005 the kernel returned.
  EXPECT_EQ(loop.getNLSStatus(), 0xE8240015u);
  EXPECT_EQ(prot.repetitionDelayTime()[0], 3);
  EXPECT_EQ(prot.repetitionDelayTime()[1], 100);
}

TEST_F(ViewSharing, FailingPreparingScanRestoresReadoutsAndPoint) {
  configure(loop, Config{});
  ASSERT_TRUE(prepare(3 * kTR));
  // runPreparingScans is called directly and not through run_new, so the test opens the recorder's
  // run itself.
  mrfw::rt::recorder().beginRun();
  // A value outside the 12 table entries, so a point index left behind by the preparing scans
  // cannot be mistaken for the restored one. Three scans are due and the second fails, which puts
  // the failure between switching readouts off and the regular end.
  loop.setlKernelPointIndex(77);
  kernel.failAt = 2;
  EXPECT_FALSE(loop.runPreparingScans(&prot, &lim, &expo));
  EXPECT_EQ(loop.getNLSStatus(), 0xE8240015u);
  EXPECT_NE(fRTIsReadoutEnabled(), 0);
  EXPECT_EQ(loop.getlKernelPointIndex(), 77);
  ASSERT_EQ(kernel.calls.size(), 2u);
  EXPECT_FALSE(kernel.calls[0].readoutOn);
  if (mrfw::rt::recorder().isOpen()) mrfw_fRTEBAbort();
}

TEST_F(ViewSharing, SchedulesWithoutPassesAreRefusedBeforeAnyScan) {
  struct Row {
    const char* name;
    uint32_t passes, bPerPass;
  };
  // Each row leaves nothing to play for region B: no passes at all, a count of 1 where a played
  // pass takes two, or passes of 0 points. prep still succeeds; the refusal comes from run_new,
  // and the empty call list shows that it comes before the first scan.
  const Row rows[] = {{"no passes", 0, 1}, {"one pass count", 1, 1}, {"empty passes", 4, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Config c;
    c.passes = r.passes;
    c.bPerPass = r.bPerPass;
    Rig rig(adc, c);
    SeqLoopAdvMRA& fresh = rig.loop;
    const StubKernel& k = rig.kernel;
    ASSERT_TRUE(fresh.prep(&prot, &lim, &expo));
    EXPECT_FALSE(fresh.run_new(nullptr, &prot, &lim, &expo, asSLC, &adc));
    EXPECT_EQ(fresh.getNLSStatus(), 0xE8240015u);
    EXPECT_TRUE(k.calls.empty());
  }
}

// The ECG trigger is awaited once per measurement, before its first scan (a preparing scan where
// the measurement has them), also with a kernel that ends the beginning of the measurement on
// every call.
TEST_F(ViewSharing, EcgAwaitedOncePerMeasurement) {
  struct Row {
    long prepTime_us;
    std::vector<size_t> waitsBefore; // kernel blocks played before each trigger wait
  };
  // Measurements of 8, 6, 6 and 8 points; with preparing scans one before measurement 0 and
  // before the measurements after a delay (after measurement 1).
  const Row rows[] = {{0, {0, 8, 14, 20}}, {kTR, {0, 9, 15, 22}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.prepTime_us);
    MrProt p = prot;
    triggerOnEcg(p);
    // Entry 1 is the delay in front of measurement 2. In the row without preparing time it adds no
    // scan.
    p.repetitionDelayTime()[1] = 50;
    Rig rig(adc, Config{});
    rig.kernel.loop = &rig.loop;
    rig.loop.setlPreparingTimeUsec(r.prepTime_us);
    ASSERT_TRUE(rig.loop.prep(&p, &lim, &expo));
    ASSERT_TRUE(rig.loop.run_new(nullptr, &p, &lim, &expo, asSLC, &adc)) << std::hex << rig.loop.getNLSStatus();
    std::vector<size_t> waitsBefore;
    size_t blocks = 0;
    for (const auto& b : mrfw::rt::recorder().lastRun().blocks()) {
      // Fill blocks are left out, so delays and gaps do not shift the counts.
      if (b.kind() == mrfw::rt::BlockKind::TriggerWait) waitsBefore.push_back(blocks);
      else if (b.kind() != mrfw::rt::BlockKind::Fill) ++blocks;
    }
    EXPECT_EQ(waitsBefore, r.waitsBefore);
  }
}

// Keyhole with all measurements partial, triggered: the prologue and epilogue trigger delay is
// shortened by one prologue pass; a negative result falls back to the protocol's delay.
TEST_F(ViewSharing, AdaptedTriggerDelay) {
  struct Row {
    long delay_us;
    bool warning;
    long loops; // steady-state trigger loops after the run (segments 1, TR 5 ms)
  };
  // A prologue pass is 2 points, or 10000 us. From 30000 us this leaves 20000 us, and 20000 / 5000
  // = 4 loops. From 8000 us it would leave -2000 us, so the protocol's 8000 us stay in use and the
  // integer division gives 1 loop.
  const Row rows[] = {{30000, false, 4}, {8000, true, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.delay_us);
    MrProt p = prot;
    p.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
    p.physiology().triggerDelay(SEQ::SIGNAL_EKG, r.delay_us);
    p.physiology().scanWindow(SEQ::SIGNAL_EKG, 100000);
    p.repetitions(4); // NM = 4: measurements 0, 1 prologues, 2 middle, 3, 4 epilogues
    Rig rig(adc, withOrder(true, true, true));
    ASSERT_TRUE(rig.loop.prep(&p, &lim, &expo));
    // Created after prep, so it holds just the texts traced during the run.
    mrfw::trace::Capture capture;
    ASSERT_TRUE(rig.loop.run_new(nullptr, &p, &lim, &expo, asSLC, &adc)) << std::hex << rig.loop.getNLSStatus();
    std::string texts;
    for (const auto& e : capture.entries()) texts += e.text;
    const std::string warning = "SeqLoopAdvMRA::run3dELoop: WARNING: Negative lNewTriggerDelay_us " +
                                std::to_string(r.delay_us - 2 * kTR) + "; Using " + std::to_string(r.delay_us) +
                                " instead";
    EXPECT_EQ(texts.find(warning) != std::string::npos, r.warning) << texts.substr(0, 400);
    // The last measurement is an epilogue: (segments x adapted delay) / TR.
    EXPECT_EQ(rig.loop.getlSteadyStateTriggerLoops(), r.loops);
    // The run must have classified at least one measurement as middle; with 4 repetitions that is
    // measurement 2.
    EXPECT_NE(texts.find("SeqLoopAdvMRA::run3dELoop: Prologue/Middle/Epilogue/:         F/T/F/"), std::string::npos);
  }
}

// prep accepts these protocols, and the refusal shows in the loop's status after the time
// calculation. The kernel request count refuses phase stabilisation and a zero loop length too,
// leaving 0 requests, and is not checked for the single-shot mode.
TEST_F(ViewSharing, RefusedProtocolsForTheTiming) {
  struct Row {
    const char* name;
    bool phaseStabilize, singleShot, zeroLength;
  };
  const Row rows[] = {{"phase stabilisation", true, false, false},
                      {"single-shot multi-slice mode", false, true, false},
                      {"no 3D-E loop", false, false, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt p = prot;
    p.phaseStabilize(r.phaseStabilize);
    if (r.singleShot) p.kSpace().multiSliceMode(SEQ::MSM_SINGLESHOT);
    SeqLoopAdvMRA fresh;
    configure(fresh, Config{});
    // Has to come after configure, which sets the length to 8.
    if (r.zeroLength) fresh.m_LoopLength3dE = 0;
    ASSERT_TRUE(fresh.prep(&p, &lim, &expo));
    fresh.calcMeasurementTimeUsec(&p, &lim);
    EXPECT_EQ(fresh.getNLSStatus(), 0xE8240015u);
    if (!r.singleShot) {
      ASSERT_TRUE(fresh.prep(&p, &lim, &expo));
      fresh.calcKernelRequestsPerMeasurement(&p, &lim);
      EXPECT_EQ(fresh.getNLSStatus(), 0xE8240015u);
      EXPECT_EQ(fresh.getlKernelRequestsInFirstMeas(), 0);
    }
  }
}

// One loop is taken through three states: untriggered, triggered and switched off. After a change
// of the triggering it is prepared again, then requests, times and relevant ADCs are recalculated
// in that order, since the ADC count builds on the halts and requests found before it.
TEST_F(ViewSharing, RelevantAdcsAndCounterSteps) {
  configure(loop, Config{});
  ASSERT_TRUE(prepare());
  loop.calcKernelRequestsPerMeasurement(&prot, &lim);
  loop.calcMeasurementTimeUsec(&prot, &lim);
  loop.calcNoOfRelevantADCs(&prot, &lim);
  EXPECT_EQ(loop.getlNoOfRelevantADCs(), 0) << "untriggered";
  EXPECT_EQ(loop.getlADCCounterStep(), 0);

  prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  loop.setlKernelCallsPerTrigger(4);
  ASSERT_TRUE(prepare());
  loop.calcKernelRequestsPerMeasurement(&prot, &lim);
  loop.calcMeasurementTimeUsec(&prot, &lim);
  // One halt per measurement whatever the kernel calls per trigger: halts 4; n = min(40000 / 4, 8)
  // = 8; full step 8 / 8 = 1, relevant ADCs 8, partial step max(1, 6 / 8) = 1.
  EXPECT_EQ(loop.getlTotalPhysioHalts(), 4);
  loop.calcNoOfRelevantADCs(&prot, &lim);
  EXPECT_EQ(loop.getlNoOfRelevantADCs(), 8);
  EXPECT_EQ(loop.getADCCounterStepFull(), 1);
  EXPECT_EQ(loop.getADCCounterStepPartial(), 1);

  // Switch off: the framework's values, its step copied into both.
  loop.setMekanoActive(false);
  loop.calcNoOfRelevantADCs(&prot, &lim);
  EXPECT_EQ(loop.getlADCCounterStep(), 1);
  EXPECT_EQ(loop.getADCCounterStepFull(), 1);
  EXPECT_EQ(loop.getADCCounterStepPartial(), 1);
}

// The loop walking the view-sharing reordering: region A every measurement, the region-B passes of
// the middle measurements disjoint and together with A covering every point of the table once.
TEST_F(ViewSharing, EveryPointOncePerPassAsTheReorderingSays) {
  struct Row {
    const char* name;
    long lines, partitions;
    double a, b;
    long passes, bPerPass;
  };
  // Region A takes what equal passes leave over. In the first row the 16 x 8 = 128 points lose 2 x
  // 2 x 24 = 96 to region B, and 32 remain, exactly 25 %. In the second 2 x 4 x 14 = 112 leave 16,
  // more than the 12.8 that 10 % asks for.
  const Row rows[] = {{"A 25 %, B 50 %", 16, 8, 25.0, 50.0, 2, 24},
                      {"A 10 %, B 25 %", 16, 8, 10.0, 25.0, 4, 14},
                      {"A 33 %, B 33 %", 12, 10, 33.0, 33.0, 3, 13}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt p = prot;
    p.kSpace().phaseEncodingLines(r.lines);
    p.kSpace().partitions(r.partitions);
    ReorderInfoAdvMRA reo(0x20000, -1);
    reo.setMekanoActive(true);
    reo.setSizeOfCentralRegionPercent(r.a);
    reo.setSamplingDensityPercent(r.b);
    ASSERT_TRUE(reo.reorder3dE(&p, nullptr));
    const long N = r.lines * r.partitions;
    ASSERT_EQ(reo.getNKyKzSamples(), N);
    // The reordering counts two passes for each one that is played, hence the factor 2 here and in
    // the sums below.
    EXPECT_EQ(reo.getNPassesForBMiddle(), 2 * r.passes);
    EXPECT_EQ(reo.getNKyKzSamplesBPerPassMiddle(), r.bPerPass);
    EXPECT_EQ(reo.getNKyKzSamplesA() + 2 * r.passes * r.bPerPass, N);
    EXPECT_EQ(reo.get3dEStartIndex_PeripheralPart2(), N);
    // The table holds the N points of a full measurement followed by a second listing of region B
    // for the middle measurements: 128 + 96 = 224 entries in the first row.
    EXPECT_EQ(reo.getNoOfReorderIndices(), N + 2 * r.passes * r.bPerPass);
    // A middle measurement plays region A and one pass: (32 + 2 x 24) x 5000 us = 0.4 s in the
    // first row.
    EXPECT_DOUBLE_EQ(reo.getTemporalResolutionSec(), double(reo.getNKyKzSamplesA() + 2 * r.bPerPass) * kTR * 1e-6);

    Rig rig(adc, fromReordering(reo));
    SeqLoopAdvMRA& fresh = rig.loop;
    const StubKernel& k = rig.kernel;
    p.repetitions(r.passes + 1); // prologue, one middle per pass, epilogue
    ASSERT_TRUE(fresh.prep(&p, &lim, &expo));
    ASSERT_TRUE(fresh.run_new(nullptr, &p, &lim, &expo, asSLC, &adc)) << std::hex << fresh.getNLSStatus();

    // Calls are translated to line and partition before comparing, because the middle passes reach
    // the same points through other table indices than the full measurements do.
    std::map<long, std::vector<std::pair<long, long>>> perMeas;
    for (const Call& call : k.calls)
      if (call.mode == 4) perMeas[call.rep].push_back({reo.getLinNo(call.point), reo.getParNo(call.point)});
    std::set<std::pair<long, long>> all;
    for (long l = 0; l < r.lines; ++l)
      for (long q = 0; q < r.partitions; ++q) all.insert({l, q});
    std::set<std::pair<long, long>> regionA;
    for (long i = 0; i < reo.getNKyKzSamplesA(); ++i) regionA.insert({reo.getLinNo(i), reo.getParNo(i)});
    std::set<std::pair<long, long>> middles = regionA;
    size_t middleB = 0;
    for (long m = 0; m <= p.repetitions(); ++m) {
      const auto& v = perMeas[m];
      const std::set<std::pair<long, long>> s(v.begin(), v.end());
      // The set drops repeated points, so equal sizes mean that the measurement played none twice.
      EXPECT_EQ(s.size(), v.size()) << "no point twice in measurement " << m;
      // std::includes needs sorted ranges, which the sets provide.
      EXPECT_TRUE(std::includes(s.begin(), s.end(), regionA.begin(), regionA.end())) << "region A in " << m;
      if (m == 0 || m == p.repetitions()) {
        EXPECT_EQ(s, all) << "a full measurement plays every point";
      } else {
        for (const auto& pt : s)
          if (!regionA.count(pt)) {
            // Counts each peripheral point played, while the set keeps distinct ones. The two
            // checks after the loop work together: the set covers the whole table and the count
            // equals the size of region B, so no point can occur in two middle passes.
            ++middleB;
            middles.insert(pt);
          }
      }
    }
    EXPECT_EQ(middleB, static_cast<size_t>(2 * r.passes * r.bPerPass)) << "the middle passes are disjoint";
    EXPECT_EQ(middles, all) << "the middle passes cover the periphery";
  }
}

// Takes away one condition at a time: the switch, the sampling of region B, then the third
// dimension. With no passes the table is just the 8 x 8 = 64 points, with no second listing of the
// periphery. The density goes back to 50 before the 2D case so that the dimension alone accounts
// for the result.
TEST(ViewSharingReorder, SwitchedOffOr2DHasNoPasses) {
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.kSpace().phaseEncodingLines(8);
  prot.kSpace().partitions(8);
  ReorderInfoAdvMRA reo(0x20000, -1);
  reo.setSizeOfCentralRegionPercent(25.0);
  reo.setSamplingDensityPercent(50.0);
  ASSERT_TRUE(reo.reorder3dE(&prot, nullptr));
  EXPECT_EQ(reo.getNPassesForBMiddle(), 0);
  EXPECT_EQ(reo.getNoOfReorderIndices(), 64);
  reo.setMekanoActive(true);
  reo.setSamplingDensityPercent(0.0);
  ASSERT_TRUE(reo.reorder3dE(&prot, nullptr));
  EXPECT_EQ(reo.getNPassesForBMiddle(), 0) << "no sampling of B: region A is everything";
  EXPECT_EQ(reo.getNKyKzSamplesA(), 64);
  prot.kSpace().dimension(SEQ::DIM_2);
  reo.setSamplingDensityPercent(50.0);
  ASSERT_TRUE(reo.reorder3dE(&prot, nullptr));
  EXPECT_EQ(reo.getNPassesForBMiddle(), 0);
}

} // namespace
