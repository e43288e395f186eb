// Turbo-spin-echo kernel run in the real-time build: a train of 8 echoes plays without findings,
// every readout acquired; an unprepared kernel fails and plays nothing.
#include "KernelRun.h"

#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

namespace {

TEST(MARLOKernelRunRT, TrainPlaysAndUnpreparedFails) {
  kerneltest::Train t;
  ASSERT_TRUE(t.prepare(8));
  {
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << std::hex << t.k.getNLSStatus();
    EXPECT_EQ(rec.lastRun().summary().blocksWithFindings, 0);
    EXPECT_EQ(rec.lastRun().blockCount(), 9u);
    EXPECT_EQ(rec.lastRun().readouts().size(), 8u);
  }
  t.k.setFlowCompRO(1); // configuration clears the prepared state
  t.k.setFlowCompRO(0);
  mrfw::rt::ScopedRecorder rec;
  EXPECT_FALSE(t.run());
  EXPECT_EQ(t.k.getNLSStatus(), 0xEE14000Du);
  EXPECT_EQ(rec.lastRun().blockCount(), 0u);
}

} // namespace
