// The real-time build prepares and plays the hysteresis pair the same way.
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelDeft.h"

#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

// Runs the pair once before prep and once after it inside a single open event block, so the
// recorded block shows both the refusal and the played lobes. Each lobe lasts 50 + 300 + 50 us;
// with the 100 us gap, the second starts at 550 and ends at 950.
TEST(HystCompRealTime, WorkedExampleAndUnpreparedRun) {
  // A build without the real-time setting stops here at compile time.
  static_assert(SEQ_REALTIME == 1);
  mrfw::trace::setEcho(false);
  MrProt prot;
  sGRAD_PULSE_3D input("3D-Table");
  ASSERT_TRUE(input.prepAmplitude(100, 700, 100, 10.0));
  SeqBuildBlockHysteresisCompensateGradients block;
  const double rise[3] = {5.0, 5.0, 5.0};
  block.setMinRiseTimes(rise, 0);
  block.updateGradientPerformance(SEQ::GRAD_FAST);
  block.setPointerToInputGradient(&input);

  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  EXPECT_FALSE(block.run(&prot, nullptr, nullptr, nullptr));
  EXPECT_EQ(block.getNLSStatus(), 0xE8240015u);

  block.setAvailableTime(1000);
  block.setWantedTimeBetweenGradients(100);
  ASSERT_TRUE(block.prep(&prot, nullptr, nullptr));
  EXPECT_EQ(block.getDurationPerRequest(), 950);
  EXPECT_EQ(block.getG2().getStartTime(), 550);
  EXPECT_TRUE(block.run(&prot, nullptr, nullptr, nullptr));
  fRTEI(1000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
  const auto b = rec.lastRun().block(0);
  // The end at 1000 covers both lobes, +3500 and -3500, which cancel.
  EXPECT_NEAR(b.moment(mrfw::rt::Axis::Slice, 0, 1000), 0.0, 1e-9);
  EXPECT_NEAR(b.moment(mrfw::rt::Axis::Slice, 0, 500), 10.0 * 350, 1e-9) << "first lobe: +10 mT/m, 50 + 300";
}
