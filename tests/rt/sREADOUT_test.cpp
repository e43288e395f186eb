/*
 * Prepares readouts and checks their limits, durations, spacing and data headers. prep() keeps the
 * column count and the dwell time in ns even when it rejects them, and the durations in us follow
 * from these two. For the header, counters set through Mdh() travel with the readout into an event
 * block, and the recorder then returns the bytes of the played readout for comparison by offset.
 */
#include "rt/sREADOUT.h"

#include "config/System.h"
#include "rt/MdhFlags.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

TEST(sREADOUT, PrepareStoresAndValidates) {
  struct Case {
    long columns, dwell;
    NLS_STATUS code;
  };
  // The rows sit on both sides of the limits: 1 to 65535 columns, and a dwell time of at least 100
  // ns.
  const Case cases[] = {{512, 5000, 0x28140001u}, {1, 100, 0x28140001u},     {65535, 100, 0x28140001u},
                        {0, 5000, 0xE8250020u},   {65536, 5000, 0xE8250020u}, {-4, 5000, 0xE8250020u},
                        {512, 99, 0xE8250020u}};
  for (const auto& c : cases) {
    sREADOUT adc("ADC");
    EXPECT_EQ(adc.prep(c.columns, c.dwell, false, 0), c.code) << c.columns << " " << c.dwell;
    EXPECT_EQ(adc.getNLSStatus(), c.code);
    EXPECT_EQ(adc.getColumns(), c.columns) << "stored in every case";
    EXPECT_EQ(adc.getDwellTime(), c.dwell);
  }
  mrfw::cfg::system().adc.dwellRaster_ns = 100;
  sREADOUT adc;
  // 5050 ns leaves a remainder of 50 on the 100 ns raster, while 5100 ns is a multiple.
  EXPECT_EQ(adc.prep(512, 5050), 0xE8250020u) << "off the dwell raster";
  EXPECT_EQ(adc.prep(512, 5100), 0x28140001u);
}

TEST(sREADOUT, DurationsAndMinimumDistance) {
  sREADOUT adc;
  adc.prep(100, 1234);
  EXPECT_DOUBLE_EQ(adc.getDuration(), 123.4);
  // Rounds up to the given raster: 123.4 us becomes 124 or 130.
  EXPECT_EQ(adc.getRoundedDuration(1), 124);
  EXPECT_EQ(adc.getRoundedDuration(10), 130);
  adc.prep(3, 3333);
  // 3 * 3333 ns is 9.999 us, which still rounds up to 10.
  EXPECT_EQ(adc.getRoundedDuration(1), 10);
  adc.prep(256, 10000);
  // An exact 2560 us must stay, so a tiny floating-point excess may not push it to 2561.
  EXPECT_EQ(adc.getRoundedDuration(1), 2560);

  sREADOUT slow;
  slow.prep(64, 8000);
  EXPECT_EQ(adc.getMinDistanceBetweenReadout(slow), 20) << "two dwells of 10 us";
  sREADOUT fast;
  fast.prep(64, 1000);
  sREADOUT fast2;
  fast2.prep(64, 2000);
  // Two dwells come to 4 us at most here, so the minimum of 10 us takes over.
  EXPECT_EQ(fast.getMinDistanceBetweenReadout(fast2), 10) << "configuration minimum";
}

TEST(sREADOUT, DataHeaderAsRecorded) {
  // The recorder must be in place before the block is opened, or there is no run to read back.
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  sREADOUT adc("ADC");
  ASSERT_EQ(adc.prep(256, 5000), 0x28140001u);
  MdhProxy& h = adc.Mdh();
  h.setLineCounter(17);
  h.setAcquisitionCounter(2);
  h.setSliceCounter(3);
  h.setPartitionCounter(4);
  h.setEchoCounter(5);
  h.setKSpaceCentreColumn(128);
  h.setKSpaceCentreLineNo(64);
  h.setKSpaceCentrePartitionNo(32);
  h.setTimeAfterRFCentre(4200);
  h.setFreeParameter(0, 11);
  h.addToEvalInfoMask(MDH_ONLINE);
  h.addToEvalInfoMask(MDH_REFLECT);

  sREADOUT copy;
  // Assigned after the header is filled, so the second readout carries the same counters into its
  // own event.
  copy = adc;
  EXPECT_EQ(copy.Mdh().getLineCounter(), 17) << "assignment copies the header";

  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  ASSERT_EQ(fRTEI(100, nullptr, nullptr, &adc, nullptr, nullptr, nullptr, nullptr), 0x28140001u);
  // The switch acts on the readouts that are played after it. The second one is still recorded,
  // but marked as disabled.
  fRTSetReadoutEnable(0);
  ASSERT_EQ(fRTEI(1500, nullptr, nullptr, &copy, nullptr, nullptr, nullptr, nullptr), 0x28140001u);
  fRTSetReadoutEnable(1);
  // An empty event closes the block at 3000 us, after the second readout has ended at 1500 + 1280
  // = 2780 us.
  ASSERT_EQ(fRTEI(3000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0x28140001u);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);

  auto run = rec.lastRun();
  auto adcs = run.readouts();
  ASSERT_EQ(adcs.size(), 2u);
  const auto& r = adcs[0];
  struct Field {
    int offset, width;
    uint32_t value;
  };
  // Offsets are bytes into the header and widths are bits. The word at offset 4 equals the event's
  // start time, and the dwell time at offset 20 stays in ns.
  const Field fields[] = {{0, 32, 0},   {4, 32, 100}, {16, 16, 256}, {20, 32, 5000}, {32, 16, 17},
                          {34, 16, 2},  {36, 16, 3},  {38, 16, 4},   {40, 16, 5},    {64, 16, 128},
                          {72, 32, 4200}, {76, 16, 64}, {78, 16, 32}, {80, 16, 11}};
  for (const auto& f : fields)
    EXPECT_EQ(f.width == 16 ? r.word16(f.offset) : r.word32(f.offset), f.value) << "offset " << f.offset;
  EXPECT_EQ(r.word32(8), (1u << 3) | (1u << 24)) << "evaluation mask";
  // The disabled readout takes a scan number too, so the count does not depend on the switch.
  EXPECT_EQ(adcs[1].word32(0), 1u) << "scan counter counts the readouts";
  // Start time plus centre column times dwell: 100 + 128 * 5 = 740 us.
  EXPECT_DOUBLE_EQ(run.echoCentre(r), 100.0 + 128 * 5.0);
  EXPECT_EQ(run.summary().readoutsAcquired, 1);
  EXPECT_EQ(run.summary().readoutsDisabled, 1);
  EXPECT_EQ(adcs[1].event->adc.enabled, 0);
}
