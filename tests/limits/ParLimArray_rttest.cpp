// The index check in the real-time build: the trace goes to the real-time trace service.
#include "limits/SeqLim.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

TEST(ParLimArrayRealTime, IndexFaultIsARealTimeTraceRecord) {
  mrfw::trace::setEcho(false);
  SeqLim lim;
  lim.setTR(0, 1000, 10000000, 100, 100000);
  Capture capture;
  EXPECT_EQ(lim.getTR()[1].getDef(), 100000); // element 0
  const auto records = capture.of(Sink::TracePut);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].record.text, "ParLimArray::checkArrayIndex:: ParLimArray::operator []: Index=1 > Array Size[0-0]");
  EXPECT_EQ(records[0].record.file, "RuDaviduz/MrMeasSrv/SeqIF/SeqBuffer/ParLim");
  EXPECT_EQ(records[0].record.line, 572);
  EXPECT_EQ(records[0].record.function, "ParLimArray::operator []");
  EXPECT_EQ(lim.getNLS_STATUSCode(), 0xEE210002u);
}

} // namespace
