// The kernel callback called directly (as the loop calls it), and the check, run and receive entry
// points on prepared module state.
#include "KespFixture.h"
#include "loops/SeqLoopBH.h"
#include "rt/MdhFlags.h"
#include "rt/RealTimeControl.h"
#include "rt/SEQData.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <string>
#include <vector>

namespace kesptest {
namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// Calls the kernel callback and the check, receive and run entry points directly and judges them
// by recorded readouts, module state and captured traces. A typical case changes the fixture's
// protocol, runs prepareKernel, opens a recorder and makes the call; imagingReadouts then turns
// the recorded headers into values to compare. The reorder table, the spoiling phase, the run loop
// and the real-time control are shared module objects, so several cases set them first or compare
// differences instead of totals.
constexpr long kImaging = 0x4;

struct Played {
  long line;
  long partition;
  long segment;
  bool lastInMeas;
  bool phaseStab;
};

// The readouts of everything recorded since the recorder was cleared.
std::vector<Played> playedReadouts(const mrfw::rt::ScopedRecorder& rec) {
  std::vector<Played> out;
  for (uint32_t run = 0; run < rec->runCount(); ++run) {
    for (const auto& adc : rec->run(run).readouts()) {
      // The flag mask is stored as two 32-bit words; both halves are joined so that containsFlags
      // can look for a flag wherever it lies in the 64 bits.
      MrBitField<64> mask;
      mask.mrfw_setWord(0, adc.word32(8));
      mask.mrfw_setWord(1, adc.word32(12));
      // The initialisation goes by position: line, partition, segment, then the two flags.
      // Swapping members of the same type in Played would still compile and mix up the values.
      out.push_back(Played{adc.word16(32), adc.word16(38), adc.word16(48),
                           mask.containsFlags(MDH_LASTSCANINMEAS), mask.containsFlags(MDH_PHASESTABSCAN)});
    }
  }
  return out;
}

// Drops the phase stabilisation scans and keeps the play order, so index i is the i-th imaging
// readout whether or not stabilisation is on.
std::vector<Played> imagingReadouts(const mrfw::rt::ScopedRecorder& rec) {
  std::vector<Played> out;
  for (const Played& p : playedReadouts(rec))
    if (!p.phaseStab) out.push_back(p);
  return out;
}

class KespRunKernel : public KespTest {
protected:
  // The order of arguments is turned round here: the callback takes slice, partition, line, the
  // helper line, partition, slice. So call(kImaging, 0, 0, 128) asks for slice 128.
  NLS_STATUS call(long mode, long line, long partition = 0, long slice = 0) {
    return fSEQRunKernel(&prot, &lim, &expo, mode, slice, partition, line);
  }
};

TEST_F(KespRunKernel, SequentialSegmentsPlayOneKernelPerSegmentLine) {
  prot.fastImaging().segments(4);
  ASSERT_TRUE(prepareKernel());
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(call(kImaging, 3), kOk);
  const auto adcs = imagingReadouts(rec);
  ASSERT_EQ(adcs.size(), 4u);
  for (long i = 0; i < 4; ++i) {
    EXPECT_EQ(adcs[i].segment, i);
    EXPECT_EQ(adcs[i].line, Reorder.getLinNo(4 * 3 + i)) << i;
  }
}

TEST_F(KespRunKernel, SegmentCountBelowOnePlaysOneKernel) {
  prot.fastImaging().segments(0);
  ASSERT_TRUE(prepareKernel());
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(call(kImaging, 5), kOk);
  const auto adcs = imagingReadouts(rec);
  ASSERT_EQ(adcs.size(), 1u);
  // Index 5 is what a count of one gives (1 * 5 + 0); multiplying by the stored 0 would have given
  // index 0.
  EXPECT_EQ(adcs[0].line, Reorder.getLinNo(5));
}

TEST_F(KespRunKernel, InterleavedPlaysOneKernelPerCall) {
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  prot.fastImaging().segments(4);
  ASSERT_TRUE(prepareKernel());
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(call(kImaging, 7), kOk);
  const auto adcs = imagingReadouts(rec);
  ASSERT_EQ(adcs.size(), 1u);
  // Interleaved, the line argument is the reorder index itself: 7, not 4 * 7 = 28 as in the
  // sequential case.
  EXPECT_EQ(adcs[0].line, Reorder.getLinNo(7));
  EXPECT_EQ(adcs[0].segment, 0);
}

TEST_F(KespRunKernel, KernelModesChooseLineAndPartition) {
  ASSERT_TRUE(prepareKernel());
  struct Case {
    long mode;
    long line;
    long expectedLine;
    unsigned long ident;
  };
  // Bit 0x2 replaces the line by the centre line, and bit 0x8 takes it without the reorder table
  // and changes the identifier from 11 to 9. With both set, the line follows 0x2 and the
  // identifier 0x8. The table reads lKSpaceCenterLine and Reorder, so it must be built after the
  // preparation.
  const Case cases[] = {{0x2, 9, lKSpaceCenterLine, 11},
                        {0x8, 9, 9, 9},
                        {0x2 | 0x8, 9, lKSpaceCenterLine, 9},
                        {kImaging, 9, Reorder.getLinNo(9), 11}};
  for (const Case& c : cases) {
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(call(c.mode, c.line), kOk) << c.mode;
    const auto adcs = imagingReadouts(rec);
    ASSERT_EQ(adcs.size(), 1u) << c.mode;
    EXPECT_EQ(adcs[0].line, c.expectedLine) << c.mode;
    EXPECT_EQ(KESPKernel.getulUTIdent(), c.ident) << c.mode;
  }
}

TEST_F(KespRunKernel, CallWhileWaitingRepeatsThePreviousReorderIndex) {
  ASSERT_TRUE(prepareKernel());
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(call(kImaging, 11), kOk);
  ASSERT_EQ(call(kImaging | 0x40, 20), kOk);
  const auto adcs = imagingReadouts(rec);
  ASSERT_EQ(adcs.size(), 2u);
  EXPECT_EQ(adcs[1].line, adcs[0].line);
  EXPECT_EQ(adcs[0].line, Reorder.getLinNo(11));
}

TEST_F(KespRunKernel, RFSpoilingAdvancesPhaseAndIncrement) {
  prot.fastImaging().RFSpoiling(1);
  ASSERT_TRUE(prepareKernel());
  // The increment grows by 50 before it is added to the phase: 50, then 50 + 100 = 150, 150 + 150
  // = 300, 300 + 200 = 500 and 500 + 250 = 750. After five calls the increment is therefore 250.
  const double phases[] = {50.0, 150.0, 300.0, 500.0, 750.0};
  for (double phase : phases) {
    EXPECT_EQ(call(kImaging, 0), 0x28140001u); // the spoiling check's status
    EXPECT_DOUBLE_EQ(KESPKernel.getdRFSpoilPhase(), phase);
  }
  EXPECT_DOUBLE_EQ(dRFSpoilIncrement, 250.0);
  // The phase wraps at 360000 degrees, not at 360.
  dRFSpoilPhase = 359990.0;
  // Starting from 0, the next call adds exactly 50: 359990 + 50 = 360040, and less 360000 that
  // leaves 40. With the old increment of 250 it would add 300 and end at 290.
  dRFSpoilIncrement = 0.0;
  ASSERT_EQ(call(kImaging, 0), 0x28140001u);
  EXPECT_DOUBLE_EQ(dRFSpoilPhase, 40.0);
}

TEST_F(KespRunKernel, WithoutRFSpoilingThePhaseStaysAsStored) {
  ASSERT_TRUE(prepareKernel());
  // A value that is neither 0 nor a multiple of 50 shows both a reset and an advance of the phase.
  dRFSpoilPhase = 123.0;
  ASSERT_EQ(call(kImaging, 0), kOk);
  ASSERT_EQ(call(kImaging, 1), kOk);
  EXPECT_DOUBLE_EQ(KESPKernel.getdRFSpoilPhase(), 123.0);
  EXPECT_DOUBLE_EQ(dRFSpoilIncrement, 0.0);
}

TEST_F(KespRunKernel, LastScanInMeasurementStaysOnTheCallsLastKernel) {
  prot.fastImaging().segments(2);
  for (bool phaseStab : {false, true}) {
    prot.phaseStabilize(phaseStab);
    ASSERT_TRUE(prepareKernel()) << phaseStab; // the kernel plays what it was prepared for
    MdhProxy& mdh = KESPKernel.ADC(0).Mdh();
    // Set once before a call that plays two kernels, so the callback itself has to hold the flag
    // back from the first one.
    mdh.addToEvalInfoMask(MDH_LASTSCANINMEAS);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(call(kImaging, 1), kOk);
    const auto adcs = imagingReadouts(rec);
    ASSERT_EQ(adcs.size(), 2u);
    EXPECT_FALSE(adcs[0].lastInMeas) << phaseStab;
    // With phase stabilisation the kernel's stabilisation scan carries the flag instead.
    EXPECT_EQ(adcs[1].lastInMeas, !phaseStab) << phaseStab;
  }
}

TEST_F(KespRunKernel, UnknownModesFailBeforeAnyBlock) {
  ASSERT_TRUE(prepareKernel());
  {
    // Changed after a valid preparation, so the refusal has to come from the callback. The trace
    // prints this mode as 4.
    prot.kSpace().multiSliceMode(SEQ::MSM_SINGLESHOT);
    mrfw::rt::ScopedRecorder rec;
    Capture cap;
    EXPECT_EQ(call(kImaging, 0), kError);
    EXPECT_TRUE(traced(cap, "fSEQRunKernel: Unknown sequence multi slice mode = 4  "));
    EXPECT_TRUE(playedReadouts(rec).empty());
  }
  {
    // The multi-slice mode goes back to a known value first; otherwise its error would be reported
    // in place of the one for the dimension.
    prot.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
    prot.kSpace().dimension(SEQ::DIM_1);
    mrfw::rt::ScopedRecorder rec;
    Capture cap;
    EXPECT_EQ(call(kImaging, 0), kError);
    EXPECT_TRUE(traced(cap, "fSEQRunKernel: Unknown sequence dimension = 1  "));
    EXPECT_TRUE(playedReadouts(rec).empty());
  }
}

TEST_F(KespRunKernel, SliceOutsideThePositionArrayIsRefused) {
  ASSERT_TRUE(prepareKernel());
  mrfw::rt::ScopedRecorder rec;
  // The limits declare up to 128 slices, numbered 0 to 127, so 128 and -1 are the nearest numbers
  // outside at either end.
  EXPECT_EQ(call(kImaging, 0, 0, 128), kError);
  EXPECT_EQ(call(kImaging, 0, 0, -1), kError);
  EXPECT_TRUE(playedReadouts(rec).empty());
}

TEST_F(KespRunKernel, CheckWithUnknownDimensionFailsWithMessage) {
  prot.kSpace().dimension(SEQ::DIM_1);
  Capture cap;
  EXPECT_EQ(fSEQCheck(&prot, &lim, &expo, nullptr), kError);
  EXPECT_TRUE(traced(cap, "fSEQCheck: Unknown sequence dimension = 1  "));
  EXPECT_EQ(RunLoop.getNoOfPairsToCheck(), 0);
}

TEST_F(KespRunKernel, ReceiveHandsTheDataToTheLoopAndTheRealTimeControl) {
  SEQData data;
  data.id = 42;
  // The loop object outlives a single call, so the test compares the growth of its counter and not
  // the absolute count.
  const long before = RunLoop.mrfw_receivedCount();
  EXPECT_EQ(fSEQReceive(&lim, &expo, data), kOk);
  EXPECT_EQ(RunLoop.mrfw_receivedCount(), before + 1);
  // Must stop the test when the list is empty, because back() on an empty container is undefined.
  ASSERT_FALSE(RTControl.mrfw_received().empty());
  EXPECT_EQ(RTControl.mrfw_received().back(), 42);
}

// A failing receive of the loop returns the loop's status; a failing real-time control the
// general error; each with its trace, in every context.
TEST_F(KespRunKernel, ReceiveFailuresAreTracedWithTheirCodes) {
  constexpr NLS_STATUS kLoopFault = 0xE8240077u;
  struct Case {
    const char* name;
    bool loopFails, mouseFails;
    NLS_STATUS expected;
    const char* trace;
    bool reachesRTControl;
  };
  // The loop receives first. The row where both fail proves it: the loop's status and trace come
  // back, and the real-time control adds no trace of its own.
  const Case cases[] = {
      {"loop", true, false, kLoopFault, "fSEQReceive: SeqLoopBH::receive failed.", false},
      {"loop and RT control", true, true, kLoopFault, "fSEQReceive: SeqLoopBH::receive failed.", false},
      {"RT control", false, true, kError, "fSEQReceive: RTControl.receiveMouseData failed.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeqLoopBH::mrfw_failReceive(c.loopFails ? kLoopFault : 0);
    RealTimeControl::mrfw_failReceiveMouseData(c.mouseFails);
    for (uint32_t context : {0u, 0x4u}) {
      lim.mrfw_setContext(context);
      SEQData data;
      data.id = 7;
      const long loopBefore = RunLoop.mrfw_receivedCount();
      const size_t rtBefore = RTControl.mrfw_received().size();
      Capture cap;
      EXPECT_EQ(fSEQReceive(&lim, &expo, data), c.expected) << context;
      EXPECT_EQ(RunLoop.getNLSStatus(), c.loopFails ? kLoopFault : RunLoop.getNLSStatus());
      const auto texts = traceTexts(cap);
      ASSERT_EQ(texts.size(), 1u) << context;
      EXPECT_NE(texts[0].find(c.trace), std::string::npos) << texts[0];
      // When only the real-time control fails, the loop has already taken the data, so its count
      // still rises by one.
      EXPECT_EQ(RunLoop.mrfw_receivedCount(), loopBefore + (c.loopFails ? 0 : 1));
      EXPECT_EQ(RTControl.mrfw_received().size(), rtBefore); // nothing recorded on failure
    }
    lim.mrfw_setContext(0);
  }
  // The switches off again: the data reach both.
  SeqLoopBH::mrfw_failReceive(0);
  // Both switches belong to the classes and not to the fixture, so left on they would also make
  // later receives fail.
  RealTimeControl::mrfw_failReceiveMouseData(false);
  SEQData data;
  EXPECT_EQ(fSEQReceive(&lim, &expo, data), kOk);
}

#ifndef SEQ_REALTIME
// With tagging on, every kernel call reports the tagging test case switched on, and switched off
// again with its reason once the tagging blocks have played; without tagging nothing is reported.
using KespTaggingRun = KespSessionTest;

TEST_F(KespTaggingRun, EveryCallReportsTheTaggingTestCase) {
  const cSeqUT::Record enable{"EnableTestCase", "79, 3"};
  const cSeqUT::Record disable{"DisableTestCase", "79, 3, No common Tr with sequences with grid tag"};
  struct Case {
    const char* name;
    bool line, grid;
  };
  const Case cases[] = {{"no tagging", false, false}, {"line tagging", true, false}, {"grid tagging", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prot.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL); // tagging needs sequential multi-slice
    prot.lineTag().on(c.line);
    prot.gridTag().on(c.grid);
    ASSERT_TRUE(prepare());
    // Cleared after the preparation so that the records compared below come from the run alone.
    SeqUT.mrfw_clear();
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
    long calls = 0, tagBlocks = 0;
    for (const auto& b : rec.lastRun().blocks()) {
      // Kernel blocks with readouts count as calls, those with RF energy but no readouts as
      // tagging blocks; blocks with neither are left out of both counts.
      if (b.kind() != mrfw::rt::BlockKind::Kernel) continue;
      if (b.record().readouts > 0) ++calls;
      else if (b.record().rfEnergy_Ws > 0.0) ++tagBlocks;
    }
    ASSERT_GT(calls, 0);
    const auto& records = SeqUT.mrfw_records();
    if (!c.line && !c.grid) {
      EXPECT_TRUE(records.empty());
      EXPECT_EQ(tagBlocks, 0);
      continue;
    }
    EXPECT_EQ(tagBlocks, calls); // one tagging block before every kernel
    ASSERT_EQ(static_cast<long>(records.size()), 2 * calls);
    // Even records switch the test case on and odd ones switch it off: three calls give six
    // records, with 0, 2 and 4 the enabling ones.
    for (size_t k = 0; k < records.size(); ++k) ASSERT_EQ(records[k], k % 2 == 0 ? enable : disable) << k;
  }
}
#endif

TEST_F(KespTest, SpecialCardValuesLiveInTheProtocol) {
  EXPECT_EQ(CSAT_MODE(&prot, 3), 3);
  EXPECT_EQ(GRAD_SPOIL_SCHEME(&prot, 5), 5);
  EXPECT_EQ(CSAT_SHIFT(&prot, 7), 7);
  EXPECT_EQ(prot.MDS().freeLong(0), 3);
  EXPECT_EQ(prot.MDS().freeLong(1), 5);
  EXPECT_EQ(prot.MDS().freeLong(2), 7);
  const MrProt& cprot = prot;
  EXPECT_EQ(CSAT_SHIFT(&cprot), 7);
  // The flip angle is stored as degrees - 110.
  EXPECT_DOUBLE_EQ(CSAT_FLIP_ANGLE_deg(&prot, 95.0), 95.0);
  // 95 - 110 = -15 is what is stored. A fresh protocol reads back as 110, which matches a stored
  // 0.
  EXPECT_DOUBLE_EQ(prot.data().getDouble(28224), -15.0);
  const MrProt fresh;
  EXPECT_DOUBLE_EQ(CSAT_FLIP_ANGLE_deg(&fresh), 110.0);
}

} // namespace
} // namespace kesptest
