// The kernel callback called directly (as the loop calls it), and the check, run and receive entry
// points on prepared module state.
#include "KespFixture.h"
#include "rt/MdhFlags.h"
#include "rt/SEQData.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

#include <string>
#include <vector>

namespace kesptest {
namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// Mode bit of an ordinary imaging call, for which the line argument is an index into the reorder
// table and not a line number.
constexpr long kImaging = 0x4;

// One recorded readout reduced to the header fields and the two flags these tests compare.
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
  // Goes through all recorded runs and not just the last, so a readout is found whichever run the
  // recorder filed it under.
  for (uint32_t run = 0; run < rec->runCount(); ++run) {
    for (const auto& adc : rec->run(run).readouts()) {
      MrBitField<64> mask;
      mask.mrfw_setWord(0, adc.word32(8));
      mask.mrfw_setWord(1, adc.word32(12));
      // The 16-bit fields at byte offsets 32, 38 and 48 are line, partition and segment.
      out.push_back(Played{adc.word16(32), adc.word16(38), adc.word16(48),
                           mask.containsFlags(MDH_LASTSCANINMEAS), mask.containsFlags(MDH_PHASESTABSCAN)});
    }
  }
  return out;
}

std::vector<Played> imagingReadouts(const mrfw::rt::ScopedRecorder& rec) {
  std::vector<Played> out;
  for (const Played& p : playedReadouts(rec))
    if (!p.phaseStab) out.push_back(p);
  return out;
}

class KespRunKernel : public KespTest {
protected:
  // The callback expects slice, partition and line in that order. The helper puts the line first
  // so that tests can leave out the other two, which default to 0.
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
  // A segment count of 0 acts as 1 in the index as well as in the number of kernels: call 5 reads
  // index 5, where a plain product with 0 would read index 0.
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
  // In interleaved mode the loop makes a call for each segment line, so the argument 7 is already
  // the reorder index and is not multiplied by the 4 segments.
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
  // Bit 0x2 selects the centre line and ignores the argument, while 0x8 takes the argument as a
  // line number without the reorder table. When both are set the centre line wins, but the
  // identifier is the 9 that belongs to 0x8.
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
  // Bit 0x40 marks a call made while waiting. Its line argument 20 is ignored and index 11 from
  // the call before is used again, so this test depends on the order of the two calls.
  ASSERT_EQ(call(kImaging | 0x40, 20), kOk);
  const auto adcs = imagingReadouts(rec);
  ASSERT_EQ(adcs.size(), 2u);
  EXPECT_EQ(adcs[1].line, adcs[0].line);
  EXPECT_EQ(adcs[0].line, Reorder.getLinNo(11));
}

TEST_F(KespRunKernel, RFSpoilingAdvancesPhaseAndIncrement) {
  prot.fastImaging().RFSpoiling(1);
  ASSERT_TRUE(prepareKernel());
  // The increment grows by 50 degrees first and is then added to the phase: increments of 50, 100,
  // 150, 200 and 250 give 50, 150, 300, 500 and 750.
  const double phases[] = {50.0, 150.0, 300.0, 500.0, 750.0};
  for (double phase : phases) {
    EXPECT_EQ(call(kImaging, 0), 0x28140001u); // the spoiling check's status
    EXPECT_DOUBLE_EQ(KESPKernel.getdRFSpoilPhase(), phase);
  }
  EXPECT_DOUBLE_EQ(dRFSpoilIncrement, 250.0);
  // The phase wraps at 360000 degrees, not at 360.
  dRFSpoilPhase = 359990.0;
  // Clearing the increment makes the next step exactly 50, so 359990 + 50 = 360040 wraps to 40.
  dRFSpoilIncrement = 0.0;
  ASSERT_EQ(call(kImaging, 0), 0x28140001u);
  EXPECT_DOUBLE_EQ(dRFSpoilPhase, 40.0);
}

TEST_F(KespRunKernel, WithoutRFSpoilingThePhaseStaysAsStored) {
  ASSERT_TRUE(prepareKernel());
  // A value that no spoiling step would produce shows that the stored phase reaches the kernel
  // unchanged, call after call.
  dRFSpoilPhase = 123.0;
  ASSERT_EQ(call(kImaging, 0), kOk);
  ASSERT_EQ(call(kImaging, 1), kOk);
  EXPECT_DOUBLE_EQ(KESPKernel.getdRFSpoilPhase(), 123.0);
  EXPECT_DOUBLE_EQ(dRFSpoilIncrement, 0.0);
}

TEST_F(KespRunKernel, LastScanInMeasurementStaysOnTheCallsLastKernel) {
  prot.fastImaging().segments(2);
  ASSERT_TRUE(prepareKernel());
  for (bool phaseStab : {false, true}) {
    prot.phaseStabilize(phaseStab);
    MdhProxy& mdh = KESPKernel.ADC(0).Mdh();
    // The flag is set once on the kernel's readout before the call, as the loop would do. The
    // callback has to take it off for the first of the two kernels and put it back for the last,
    // otherwise the measurement would be marked as ended too early. It is set again in each pass.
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
    // The mode is changed after a successful preparation, so the callback's own check is what
    // fails, and the empty recording shows that it comes before any playing.
    prot.kSpace().multiSliceMode(SEQ::MSM_SINGLESHOT);
    mrfw::rt::ScopedRecorder rec;
    Capture cap;
    EXPECT_EQ(call(kImaging, 0), kError);
    EXPECT_TRUE(traced(cap, "fSEQRunKernel: Unknown sequence multi slice mode = 4  "));
    EXPECT_TRUE(playedReadouts(rec).empty());
  }
  {
    // The slice mode must be valid again here, because it is checked before the dimension and
    // would hide the second message.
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
  // Both ends of the index range are tried: 128 is too high and -1 too low. The refusal comes
  // before any block is played.
  EXPECT_EQ(call(kImaging, 0, 0, 128), kError);
  EXPECT_EQ(call(kImaging, 0, 0, -1), kError);
  EXPECT_TRUE(playedReadouts(rec).empty());
}

TEST_F(KespRunKernel, CheckWithUnknownDimensionFailsWithMessage) {
  prot.kSpace().dimension(SEQ::DIM_1);
  Capture cap;
  EXPECT_EQ(fSEQCheck(&prot, &lim, &expo, nullptr), kError);
  EXPECT_TRUE(traced(cap, "fSEQCheck: Unknown sequence dimension = 1  "));
  // No corner pairs are left for the loop to check when the dimension is refused.
  EXPECT_EQ(RunLoop.getNoOfPairsToCheck(), 0);
}

TEST_F(KespRunKernel, ReceiveHandsTheDataToTheLoopAndTheRealTimeControl) {
  SEQData data;
  data.id = 42;
  // The loop is a global object that may have received data earlier, so the count is compared with
  // its value before the call.
  const long before = RunLoop.mrfw_receivedCount();
  EXPECT_EQ(fSEQReceive(&lim, &expo, data), kOk);
  EXPECT_EQ(RunLoop.mrfw_receivedCount(), before + 1);
  ASSERT_FALSE(RTControl.mrfw_received().empty());
  EXPECT_EQ(RTControl.mrfw_received().back(), 42);
}

TEST_F(KespTest, SpecialCardValuesLiveInTheProtocol) {
  // Called with a value, these functions store it and return it; called without one, they read it.
  // Each has its own slot among the protocol's free values.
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
  // 95 - 110 = -15 is what lies in the protocol. A fresh protocol, with 0 in that place, therefore
  // reads as 110 degrees.
  EXPECT_DOUBLE_EQ(prot.data().getDouble(28224), -15.0);
  const MrProt fresh;
  EXPECT_DOUBLE_EQ(CSAT_FLIP_ANGLE_deg(&fresh), 110.0);
}

} // namespace
} // namespace kesptest
