// Measurement utilities: RF-spoiling check, receiver gain, sequence string, estimated time,
// standard imaging post-initialisation, real-time control.
#include "sequtil/SSL.h"
#include "sequtil/SU.h"
#include "sequtil/StdImaging.h"

#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/RTController.h"
#include "rt/RealTimeControl.h"
#include "rt/SEQData.h"

#include <gtest/gtest.h>

namespace {

struct Spoil {
  double phase = 150.0, inc = 100.0, phasePrev = 0.0, incPrev = 0.0;
  double pos[3] = {999999.0, 999999.0, 999999.0};
  double nor[3] = {999999.0, 999999.0, 999999.0};
  NLS_STATUS verify(MrProt& prot, long notFirst, long slice) {
    return fSUVerifyRFSpoil(&prot, nullptr, notFirst, slice, &phase, &inc, &phasePrev, &incPrev, &pos[0], &pos[1],
                            &pos[2], &nor[0], &nor[1], &nor[2]);
  }
};

TEST(MeasUtil, VerifyRFSpoilKeepsTheSliceGeometry) {
  MrProt prot;
  prot.sliceSeries().size(2);
  prot.sliceSeries().aAt(1).position(0.0, 0.0, 12.5);
  Spoil s;
  EXPECT_EQ(s.verify(prot, 0, 2), 0xE8250040u);
  EXPECT_EQ(s.verify(prot, 0, -1), 0xE8250040u);

  // First slice of a pass with a new geometry: position and normal kept, phase and increment kept
  // as the previous slice's, not reset by default.
  EXPECT_EQ(s.verify(prot, 0, 1), 0x28140001u);
  EXPECT_DOUBLE_EQ(s.pos[2], 12.5);
  EXPECT_DOUBLE_EQ(s.nor[2], 1.0);
  EXPECT_DOUBLE_EQ(s.phasePrev, 150.0);
  EXPECT_DOUBLE_EQ(s.incPrev, 100.0);
  EXPECT_DOUBLE_EQ(s.phase, 150.0);

  // Not the first slice: nothing changes.
  s.phase = 300.0;
  EXPECT_EQ(s.verify(prot, 1, 0), 0x28140001u);
  EXPECT_DOUBLE_EQ(s.pos[2], 12.5);
  EXPECT_DOUBLE_EQ(s.phasePrev, 150.0);

  // With the reset switch a new geometry restarts the spoiling.
  mrfw::cfg::system().rf.spoilResetPerSlice = true;
  EXPECT_EQ(s.verify(prot, 0, 0), 0x28140001u);
  EXPECT_DOUBLE_EQ(s.pos[2], 0.0);
  EXPECT_DOUBLE_EQ(s.phasePrev, 300.0);
  EXPECT_DOUBLE_EQ(s.phase, 0.0);
  EXPECT_DOUBLE_EQ(s.inc, 0.0);
  // Same geometry again: no reset.
  s.phase = 50.0;
  EXPECT_EQ(s.verify(prot, 0, 0), 0x28140001u);
  EXPECT_DOUBLE_EQ(s.phase, 50.0);
}

TEST(MeasUtil, ReceiverGainFromTheVoxel) {
  MrProt prot;
  prot.kSpace().baseResolution(256);
  prot.kSpace().phaseEncodingLines(256);
  prot.sliceSeries().front().readoutFOV(256.0);
  prot.sliceSeries().front().phaseFOV(256.0);
  prot.sliceSeries().front().thickness(1.5); // 1.5 mm3 < 2.0: high gain
  EXPECT_EQ(fSURxGainCode(&prot, nullptr, 10, 0), 1);
  prot.sliceSeries().front().thickness(3.0);
  EXPECT_EQ(fSURxGainCode(&prot, nullptr, 10, 0), 0);
  EXPECT_EQ(fSSLSetRxGain(1, &prot, nullptr), 0x28140001u);
  EXPECT_EQ(prot.rxSpec().gain(), 1);
  EXPECT_EQ(fSSLSetRxGain(2, &prot, nullptr), 0xEE14000Du);
  EXPECT_EQ(prot.rxSpec().gain(), 1);
}

TEST(MeasUtil, SequenceStringAndEstimatedTime) {
  MrProt prot;
  SeqExpo expo;
  EXPECT_EQ(fSUSetSequenceString("fl", &prot, &expo), 0x28140001u);
  EXPECT_STREQ(expo.getSequenceString(), "fl2d1");
  EXPECT_STREQ(expo.getSeqShortString(), "fl");
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.contrasts(3);
  EXPECT_EQ(fSUSetSequenceString("tfl", &prot, &expo), 0x28140001u);
  EXPECT_STREQ(expo.getSequenceString(), "tfl3d3");
  EXPECT_EQ(fSUSetSequenceString(nullptr, &prot, &expo), 0xEE14000Du);

  prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING); // RR 1000 ms
  expo.setTotalMeasureTimeUsec(5e6);
  EXPECT_DOUBLE_EQ(fSUGetEstimatedMeasTimeUsec(&prot, &expo, 4, 700.0), 5e6 + 4 * 300e3);
  EXPECT_DOUBLE_EQ(fSUGetEstimatedMeasTimeUsec(&prot, &expo, 4, 1200.0), 5e6);
}

TEST(MeasUtil, StdImagingInitPostAndRealTimeControl) {
  SeqLim lim;
  EXPECT_EQ(fStdImagingInitPost(&lim, nullptr, nullptr, nullptr), 0x28140001u);
  EXPECT_EQ(mrfw::stdImagingInitPostCount(), 1);

  RealTimeControl rtc;
  EXPECT_TRUE(rtc.init(&lim));
  EXPECT_TRUE(rtc.prep(nullptr, &lim, nullptr, nullptr));
  SEQData data{};
  data.id = 7;
  EXPECT_TRUE(rtc.receiveMouseData(data));
  EXPECT_TRUE(rtc.mrfw_isInitialized());
  EXPECT_EQ(rtc.mrfw_prepCount(), 1);
  EXPECT_EQ(rtc.mrfw_received(), std::vector<long>{7});

  RTController::getInstance().setSwitch(true);
  RTController::getInstance().setTRTime_s(0.01);
  EXPECT_TRUE(RTController::getInstance().getSwitch());
  EXPECT_DOUBLE_EQ(RTController::getInstance().getTRTime_s(), 0.01);
}

TEST(MeasUtil, ResetRestoresTheDefaults) {
  // Runs after the test above in the same process: the reset cleared the singleton and counter.
  EXPECT_FALSE(RTController::getInstance().getSwitch());
  EXPECT_EQ(mrfw::stdImagingInitPostCount(), 0);
}

} // namespace
