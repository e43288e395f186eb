// The trace step in the host build: formatting, console line, MrTrace, debug combinations.
#include "os/HostTime.h"
#include "trace/MrTrace.h"
#include "trace/SEQDebugMode.h"
#include "trace/SeqTrace.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// These 18 characters count towards the 255 a text may have, so a cut text keeps 255 - 18 = 237
// characters of its own.
const std::string kMarker = " *** TRUNCATED ***";

// formatText returns whether it had to cut. 255 characters still fit beside the terminator; 256 is
// the first length that is cut.
TEST(TraceFormat, LengthsAroundTheLimit) {
  const struct {
    std::size_t length;
    bool truncated;
  } table[] = {{0, false}, {1, false}, {254, false}, {255, false}, {256, true}, {300, true}, {5000, true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.length);
    const std::string input(row.length, 'x');
    char buffer[mrfw::trace::kTextSize];
    // With the buffer full of 'y', the zero expected at index 255 can only come from formatText,
    // even for an empty input.
    std::memset(buffer, 'y', sizeof buffer);
    EXPECT_EQ(mrfw::trace::formatText(buffer, "%s", input.c_str()), row.truncated);
    EXPECT_EQ(buffer[255], '\0');
    const std::string text(buffer);
    if (row.truncated) {
      EXPECT_EQ(text, std::string(237, 'x') + kMarker);
      EXPECT_EQ(text.size(), 255u);
    } else {
      EXPECT_EQ(text, input);
    }
  }
}

// A null format counts as not truncated and still leaves a terminated, empty buffer.
TEST(TraceFormat, NullFormatGivesEmptyText) {
  char buffer[mrfw::trace::kTextSize];
  EXPECT_FALSE(mrfw::trace::formatText(buffer, nullptr));
  EXPECT_STREQ(buffer, "");
}

// The capture lives as long as the fixture, so it sees every trace of a test, while m_out receives
// what the console would show.
class HostTrace : public ::testing::Test {
protected:
  void SetUp() override {
    mrfw::trace::setConsole(&m_out);
  }
  std::ostringstream m_out;
  Capture m_capture;
};

TEST_F(HostTrace, ConsoleLineThenMrTrace) {
  static const char* ptModule = "SBBDemo::prep";
  // Has to sit on the line right before the trace, since the expected number is computed as this
  // line plus one.
  const int line = __LINE__ + 1;
  SEQ_TRACE_ERROR("%s: value %d out of range", ptModule, 42);

  const std::string expectedLine = "Mon Mar 01 12:00:00.000 SBBDemo::prep: value 42 out of range\n";
  EXPECT_EQ(m_out.str(), expectedLine);
  const auto& e = m_capture.entries();
  ASSERT_EQ(e.size(), 2u);
  // The order matters: the console entry comes first, stamped and ending in a newline, then the
  // MrTrace entry with the bare text.
  EXPECT_EQ(e[0].sink, Sink::Console);
  EXPECT_EQ(e[0].text, expectedLine);
  EXPECT_EQ(e[1].sink, Sink::MrTrace);
  EXPECT_EQ(e[1].text, "SBBDemo::prep: value 42 out of range");
  EXPECT_EQ(e[1].file, __FILE__);
  EXPECT_EQ(e[1].line, line);
  // Taken from the first string argument, not from the enclosing test function.
  EXPECT_EQ(e[1].function, "SBBDemo::prep");
  EXPECT_EQ(e[1].category, "");
}

// The console adds a newline only if the text has none, while MrTrace gets the text exactly as
// formatted, with or without it.
TEST_F(HostTrace, TrailingNewlineIsNotDoubled) {
  SEQ_TRACE_INFO("%s: done\n", "fSEQPrep");
  SEQ_TRACE_INFO("%s: done", "fSEQPrep");
  EXPECT_EQ(m_out.str(), "Mon Mar 01 12:00:00.000 fSEQPrep: done\n"
                         "Mon Mar 01 12:00:00.000 fSEQPrep: done\n");
  EXPECT_EQ(m_capture.texts(Sink::MrTrace),
            (std::vector<std::string>{"fSEQPrep: done\n", "fSEQPrep: done"}));
}

TEST_F(HostTrace, StampFromTheWallClock) {
  mrfw::os::LocalTime t = mrfw::os::testWallTime();
  // struct tm counts weekdays from Sunday = 0 and months from January = 0, so 5 prints as Fri and
  // 11 as Dec. The 7 ms are padded to 007.
  t.tm.tm_wday = 5;
  t.tm.tm_mon = 11;
  t.tm.tm_mday = 31;
  t.tm.tm_hour = 23;
  t.tm.tm_min = 59;
  t.tm.tm_sec = 58;
  t.ms = 7;
  mrfw::os::setFixedWallClock(t);
  SEQ_TRACE_ERROR("%s x", "f");
  EXPECT_EQ(m_out.str(), "Fri Dec 31 23:59:58.007 f x\n");
}

TEST_F(HostTrace, TruncatedTextReachesBothSinks) {
  const std::string longText(400, 'a');
  SEQ_TRACE_ERROR("%s: %s", "fn", longText.c_str());
  // The prefix "fn: " uses 4 of the 237 characters kept, leaving 233 for the 'a's. The limit
  // covers the message alone: the console stamp and newline come on top of its 255 characters.
  const std::string expected = "fn: " + std::string(233, 'a') + kMarker;
  EXPECT_EQ(m_capture.texts(Sink::MrTrace), std::vector<std::string>{expected});
  EXPECT_EQ(m_out.str(), "Mon Mar 01 12:00:00.000 " + expected + "\n");
}

// A constant array, a mutable array and a literal all work as the name. Without arguments, or with
// a number first, the function stays empty and the text is unaffected.
TEST_F(HostTrace, FunctionNameIsTheFirstStringArgument) {
  SEQ_TRACE_ERROR("plain text without arguments");
  SEQ_TRACE_ERROR("%d items", 3);
  char name[] = "Mutable::name";
  SEQ_TRACE_ERROR("%s: x", name);
  static const char kPrep[] = "SBBReadOut::prep";
  SEQ_TRACE_ERROR("%s: y", kPrep);
  SEQ_TRACE_ERROR("%s: z", "Literal::name");
  const auto traces = m_capture.of(Sink::MrTrace);
  ASSERT_EQ(traces.size(), 5u);
  EXPECT_EQ(traces[3].function, "SBBReadOut::prep");
  EXPECT_EQ(traces[4].function, "Literal::name");
  EXPECT_EQ(traces[0].function, "");
  EXPECT_EQ(traces[0].text, "plain text without arguments");
  EXPECT_EQ(traces[1].function, "");
  EXPECT_EQ(traces[1].text, "3 items");
  EXPECT_EQ(traces[2].function, "Mutable::name");
}

// Turning the echo off silences only the stream; the capture still records the console line and
// the MrTrace entry.
TEST_F(HostTrace, EchoOffKeepsTheStreamQuiet) {
  mrfw::trace::setEcho(false);
  SEQ_TRACE_ERROR("%s: quiet", "f");
  EXPECT_EQ(m_out.str(), "");
  EXPECT_EQ(m_capture.console(), "Mon Mar 01 12:00:00.000 f: quiet\n");
  EXPECT_EQ(m_capture.texts(Sink::MrTrace).size(), 1u);
}

// File, line and function come from the arguments here, replacing the position of the call itself.
TEST_F(HostTrace, ExplicitSourcePosition) {
  SEQ_TRACE_AT(2, "lib/Block", 801, "Block::prep", "%s _NLS_0x%lx", "Block::prep", 0xee14000dUL);
  const auto traces = m_capture.of(Sink::MrTrace);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0].file, "lib/Block");
  EXPECT_EQ(traces[0].line, 801);
  EXPECT_EQ(traces[0].function, "Block::prep");
  EXPECT_EQ(traces[0].text, "Block::prep _NLS_0xee14000d");
}

// While the inner capture exists it takes the entries alone; once it is destroyed, recording
// returns to the outer one, which never sees "f: inner".
TEST_F(HostTrace, NestedCapturesRecordInTheInnermost) {
  {
    Capture inner;
    SEQ_TRACE_ERROR("%s: inner", "f");
    EXPECT_EQ(inner.texts(Sink::MrTrace).size(), 1u);
  }
  SEQ_TRACE_ERROR("%s: outer", "f");
  EXPECT_EQ(m_capture.texts(Sink::MrTrace), std::vector<std::string>{"f: outer"});
}

// Every bit of the combination must be set in the mask, and extra mask bits do no harm. 0x2001
// against 0x2002 shares only 0x2000, so it is off; an empty combination is on even for an empty
// mask.
TEST(DebugMode, AllBitsOfACombination) {
  const struct {
    uint32_t mask, combination;
    bool on;
  } table[] = {
      {0x1, 0x10001, false},          {0x10000, 0x10001, false}, {0x10001, 0x10001, true},
      {0x1FFFF, 0x10001, true},       {0x80004, 0x80004, true},  {0x80008, 0x80004, false},
      {0x0, 0x0, true},               {0xFFFFFFFF, 0x80020, true}, {0x2001, 0x2002, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << std::hex << row.mask << " " << row.combination);
    const SEQDebugMode mode(row.mask);
    EXPECT_EQ(mode.getMask(), row.mask);
    EXPECT_EQ(mrfw::debugOn(mode.getMask(), row.combination), row.on);

    // The stream and capture are new for each row, so the counts start at zero, and the console
    // must be pointed at the new stream before tracing because the previous row's stream is gone.
    std::ostringstream out;
    mrfw::trace::setConsole(&out);
    Capture capture;
    SEQ_TRACE_DEBUG(mode.getMask(), row.combination, "%s: () <%s> started", "Kernel::run", "x");
    EXPECT_EQ(capture.texts(Sink::MrTrace).size(), row.on ? 1u : 0u);
  }
}

// The console line does not depend on a capture being alive.
TEST(HostTraceSinks, NoCaptureNoRecordButConsoleLine) {
  std::ostringstream out;
  mrfw::trace::setConsole(&out);
  SEQ_TRACE_ERROR("%s: alone", "f");
  EXPECT_EQ(out.str(), "Mon Mar 01 12:00:00.000 f: alone\n");
}

} // namespace
