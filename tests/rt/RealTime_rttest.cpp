// The real-time build plays and records blocks the same way as the host build.
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sRF_PULSE.h"

#include <gtest/gtest.h>

TEST(RealTimeRecorder, PlaysAndChecksABlock) {
  // Stops compilation if this test is built without the real-time setting.
  static_assert(SEQ_REALTIME == 1);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  MrProt prot;
  sRF_PULSE_SINC rf("Exc");
  rf.setDuration(1000);
  rf.setSamples(100);
  rf.setFlipAngle(15.0);
  rf.setThickness(5.0);
  ASSERT_TRUE(rf.prepSinc(&prot, nullptr));
  sGRAD_PULSE_TRAP gs("GS");
  // The slice amplitude comes from the prepared pulse, so prepSinc has to run first.
  ASSERT_TRUE(gs.prepAmplitude(200, 1200, 200, rf.getGSAmplitude()));
  sGRAD_PULSE_RO ro("RO");
  ASSERT_TRUE(ro.prepRO(&prot, 5.0));
  sREADOUT adc("ADC");
  ASSERT_EQ(adc.prep(512, 5000), 0x28140001u);

  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  fRTEI(0, nullptr, nullptr, nullptr, nullptr, nullptr, &gs, nullptr);
  // Starts after the 200 us slice ramp-up, so the 1000 us pulse ends at 1200 us with the flat top.
  fRTEI(200, nullptr, &rf, nullptr, nullptr, nullptr, nullptr, nullptr);
  fRTEI(2000, nullptr, nullptr, nullptr, nullptr, &ro, nullptr, nullptr);
  // Sampling waits for the read ramp-up; 512 columns of 5000 ns then take 2560 us.
  fRTEI(2000 + ro.getRampUpTime(), nullptr, nullptr, &adc, nullptr, nullptr, nullptr, nullptr);
  // An event time without any event sets the block end, on the 10 us raster.
  fRTEI(6000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
  EXPECT_EQ(rec.lastRun().summary().readoutsAcquired, 1);
  EXPECT_NEAR(rec.lastRun().moment(mrfw::rt::Axis::Read, 0, 6000), ro.getMomentumTOT(), 1e-9);
}
