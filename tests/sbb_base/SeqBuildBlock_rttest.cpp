// The status trace of the building-block base in the real-time build.
#include "os/RtOS.h"
#include "sbb/SeqBuildBlock.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// Sets three statuses on one building block and checks which of them reach the trace and in what
// form. The two error codes are recorded in the order they were set, while the success code leaves
// no entry.
TEST(RtStatusTrace, TracesThroughTheRecord) {
  mrfw::trace::setEcho(false);
  Capture capture;
  SeqBuildBlock block;
  block.setNLSStatus(0xEE14000DL, "SBBKESPKernel::prep", "Invalid pointer detected", 1);
  block.setNLSStatus(0xEE14000BL, "SBBKESPKernel::calculateTEFill", nullptr, 1);
  block.setNLSStatus(0x28140001L, "SBBKESPKernel::prep", "ok", 1);

  ASSERT_EQ(capture.entries().size(), 2u);
  const auto& first = capture.entries()[0];
  const auto& second = capture.entries()[1];
  for (const auto* e : {&first, &second}) {
    EXPECT_EQ(e->sink, Sink::TracePut);
    EXPECT_EQ(e->record.level, 2);
    EXPECT_EQ(e->record.file, "RuDaviduz/MrImaging/libSBB/SeqBuildBlock");
    EXPECT_NE(e->record.function.find("SeqBuildBlock::setNLSStatus"), std::string::npos)
        << e->record.function;
    EXPECT_EQ(e->record.task, 0x1234);
  }
  // The text joins the caller's name, the message, a colon and the status in hexadecimal.
  EXPECT_EQ(first.record.text, "SBBKESPKernel::prep Invalid pointer detected:_NLS_0xee14000d");
  EXPECT_EQ(first.record.line, 805);
  // With a null message the colon goes as well, leaving just the name and status.
  EXPECT_EQ(second.record.text, "SBBKESPKernel::calculateTEFill _NLS_0xee14000b");
  EXPECT_EQ(second.record.line, 801);
}

} // namespace
