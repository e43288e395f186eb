// The rotating-strip kernel and the flow-compensated train in the real-time build: a strip train
// shortened by 7 echoes acquires 25 readouts with the strip's first and last flagged; a readout
// flow-compensated train plays without findings.
#include "KernelRun.h"
#include "KernelStrips.h"

#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

namespace {

bool headerFlag(const mrfw::rt::ReadoutView& adc, int iBit) {
  const uint32_t w = adc.word32(iBit < 32 ? 8 : 12);
  return ((w >> (iBit % 32)) & 1u) != 0;
}

TEST(MARLOKernelStripsRT, ShortenedStripAndFlowCompensatedTrainPlay) {
  kerneltest::StripTrain t;
  t.s.prot.kSpace().phasePartialFourierFactor(SEQ::PF_5_8);
  ASSERT_TRUE(t.prepare(7)) << std::hex << t.k.getNLSStatus();
  {
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << std::hex << t.k.getNLSStatus();
    EXPECT_EQ(rec.lastRun().summary().blocksWithFindings, 0);
    const auto readouts = rec.lastRun().readouts();
    ASSERT_EQ(readouts.size(), 25u);
    for (size_t i = 0; i < readouts.size(); ++i) {
      EXPECT_EQ(headerFlag(readouts[i], 40), i == 0) << i;
      EXPECT_EQ(headerFlag(readouts[i], 41), i == 24) << i;
    }
  }
  kerneltest::Train f;
  f.k.setFlowCompRO(1);
  ASSERT_TRUE(f.prepare(4)) << std::hex << f.k.getNLSStatus();
  mrfw::rt::ScopedRecorder rec;
  ASSERT_TRUE(f.run()) << std::hex << f.k.getNLSStatus();
  EXPECT_EQ(rec.lastRun().summary().blocksWithFindings, 0);
  EXPECT_EQ(rec.lastRun().readouts().size(), 4u);
}

} // namespace
