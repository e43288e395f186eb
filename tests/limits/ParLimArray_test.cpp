// The index check of limit arrays: result codes, the trace text and position, the status words and
// the element the access falls back to.
#include "limits/SeqLim.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// Twelve TE elements make 0 to 11 the valid indices. Each default differs, 10000 + 5000 * i, so
// the default read back tells which element an access really returned: 10000 is element 0, 65000
// is element 11.
class ParLimArrayIndex : public ::testing::Test {
protected:
  void SetUp() override {
    mrfw::trace::setEcho(false);
    for (long i = 0; i < 12; ++i) lim.setTE(i, 500, 80000, 10, 10000 + 5000 * i);
  }
  SeqLim lim;
};

TEST_F(ParLimArrayIndex, InsideTheArrayPassesSilently) {
  Capture capture;
  // A passing check returns 0x28210001, which is not the 0x28140001 that the limits object reports
  // as its own status below; the two success codes are not interchangeable.
  for (long i : {0L, 5L, 11L}) EXPECT_EQ(lim.getTE().checkArrayIndex("caller", i), 0x28210001u) << i;
  EXPECT_EQ(lim.getTE()[11].getDef(), 65000);
  EXPECT_TRUE(capture.entries().empty());
  EXPECT_EQ(lim.getNLS_STATUSCode(), 0x28140001u);
}

TEST_F(ParLimArrayIndex, OutsideTheArrayTracesAndStoresTheStatus) {
  struct Case {
    long index;
    const char* text;
  };
  const Case cases[] = {
      {12, "ParLimArray::checkArrayIndex:: fTEMinSearchCallback: Index=12 > Array Size[0-11]"},
      {-1, "ParLimArray::checkArrayIndex:: fTEMinSearchCallback: Index=-1 > Array Size[0-11]"},
  };
  for (const Case& c : cases) {
    // Each case gets its own limits object: the failing check stores its status there, so with a
    // shared object the first case would already satisfy the status expectations of the second.
    SeqLim fresh;
    for (long i = 0; i < 12; ++i) fresh.setTE(i, 500, 80000, 10, 10000);
    Capture capture;
    EXPECT_EQ(fresh.getTE().checkArrayIndex("fTEMinSearchCallback", c.index), 0xEE210002u);
    const auto traces = capture.of(Sink::MrTrace);
    ASSERT_EQ(traces.size(), 1u) << c.index;
    EXPECT_EQ(traces[0].text, c.text);
    EXPECT_EQ(traces[0].file, "RuDaviduz/MrMeasSrv/SeqIF/SeqBuffer/ParLim");
    EXPECT_EQ(traces[0].line, 572);
    EXPECT_EQ(traces[0].function, "fTEMinSearchCallback");
    // The failure is stored in the array and also reaches the limits object that holds it.
    EXPECT_EQ(fresh.getTE().getNLS_STATUSCode(), 0xEE210002u);
    EXPECT_EQ(fresh.getNLS_STATUSCode(), 0xEE210002u);
  }
}

TEST_F(ParLimArrayIndex, ElementAccessOutsideUsesElementZero) {
  Capture capture;
  EXPECT_EQ(lim.getTE()[12].getDef(), 10000); // element 0
  const auto traces = capture.texts(Sink::MrTrace);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0], "ParLimArray::checkArrayIndex:: ParLimArray::operator []: Index=12 > Array Size[0-11]");
  EXPECT_EQ(lim.getNLS_STATUSCode(), 0xEE210002u);
}

TEST(ParLimArrayEmpty, ElementAccessYieldsAZeroElement) {
  mrfw::trace::setEcho(false);
  SeqLim lim;
  Capture capture;
  // Reads and writes through this reference skip the index check, so the test makes just two
  // checked accesses, [0] and [3], and expects two traces.
  ParLim<long>& e = lim.getTI()[0];
  EXPECT_EQ(e.getDef(), 0);
  EXPECT_EQ(e.getMax(), 0);
  e.setDef(7); // a write into the zero element does not survive the next access
  EXPECT_EQ(lim.getTI()[3].getDef(), 0);
  const auto traces = capture.texts(Sink::MrTrace);
  ASSERT_EQ(traces.size(), 2u);
  // The upper bound in the text is the size minus one, hence -1 for an empty array.
  EXPECT_EQ(traces[0], "ParLimArray::checkArrayIndex:: ParLimArray::operator []: Index=0 > Array Size[0--1]");
  EXPECT_EQ(lim.getTI().size(), 0);
}

TEST(ParLimOptionArrayIndex, OwnPrefixAndLine) {
  mrfw::trace::setEcho(false);
  SeqLim lim;
  lim.setFlowCompensation(0, 1, 4, 0, 0, 0, 0, 0);
  Capture capture;
  EXPECT_EQ(lim.getFlowCompensation().checkArrayIndex("caller", 1), 0xEE210002u);
  // The explicit check above and this element access trace once each; the access gives its own
  // operator name as the caller.
  EXPECT_EQ(lim.getFlowCompensation()[1].getDef(), 1); // element 0
  const auto traces = capture.of(Sink::MrTrace);
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0].text, "ParLimOptionArray::checkArrayIndex:: caller: Index=1 > Array Size[0-0]");
  EXPECT_EQ(traces[0].line, 848);
  EXPECT_EQ(traces[1].text,
            "ParLimOptionArray::checkArrayIndex:: ParLimOptionArray::operator []: Index=1 > Array Size[0-0]");
  EXPECT_EQ(lim.getNLS_STATUSCode(), 0xEE210002u);
}

} // namespace
