// The trace step in the real-time build: one TraceRecord per trace, handed to fTracePut.
#include "os/RtOS.h"
#include "trace/SeqTrace.h"
#include "trace/TraceRecord.h"
#include "trace/fTracePut.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// Reads a value of type T from the raw record bytes, in the machine's own byte order. The memcpy
// is there because casting raw.data() + offset to T* could break alignment and aliasing rules. The
// offset is not checked, so offset + sizeof(T) must stay within 548; the last int32_t starts at
// 544.
template <typename T> T at(const std::array<uint8_t, 548>& raw, std::size_t offset) {
  T v;
  std::memcpy(&v, raw.data() + offset, sizeof v);
  return v;
}

class RtTrace : public ::testing::Test {
protected:
  void SetUp() override {
    mrfw::trace::setConsole(&m_out);
    // The record time is this base plus the run clock: 5000 s + 1 s = 5001 s, and 250000000 ns +
    // 234567000 ns = 484567000 ns. Both are pinned so the tests can compare exact stamps.
    mrfw::os::setRtClockBase(5000, 250000000);
    mrfw::os::setRunClockSource([] { return int64_t{1234567}; }); // 1.234567 s
  }
  std::ostringstream m_out;
  Capture m_capture;
};

TEST_F(RtTrace, OneRecordWithEveryField) {
  // Must stay directly above the trace call; a line put between them makes the r.line check fail.
  const int line = __LINE__ + 1;
  SEQ_TRACE_ERROR("%s: value %d", "SBBDemo::run", 7);
  const char* pretty = __PRETTY_FUNCTION__;

  ASSERT_EQ(m_capture.entries().size(), 1u) << "no console line or MrTrace in the real-time build";
  const auto& e = m_capture.entries()[0];
  ASSERT_EQ(e.sink, Sink::TracePut);
  const auto& r = e.record;
  EXPECT_EQ(r.seconds, 5001);
  EXPECT_EQ(r.nanoseconds, 484567000);
  EXPECT_EQ(r.level, 1);
  EXPECT_EQ(r.fixed, 4);
  EXPECT_EQ(r.marker, 'M');
  EXPECT_EQ(r.text, "SBBDemo::run: value 7");
  EXPECT_EQ(r.file, std::string(__FILE__).substr(0, 80));
  EXPECT_EQ(r.line, line);
  // The macro records the decorated signature of the calling function, cut to the 80 characters
  // the field holds, so the expectation is cut the same way.
  EXPECT_EQ(r.function, std::string(pretty).substr(0, 80));
  EXPECT_EQ(r.stampSeconds, 5001);
  // Milliseconds are cut, not rounded: 484567000 ns gives 484.
  EXPECT_EQ(r.stampMilliseconds, 484);
  EXPECT_EQ(r.fixedZero, 0);
  EXPECT_EQ(r.task, 0x1234);
  // The text still reaches the console stream, stamped seconds.milliseconds, although it adds no
  // entry to the capture.
  EXPECT_EQ(m_out.str(), "5001.484 SBBDemo::run: value 7\n");
}

// Pins the binary layout through the raw bytes, so moving a field fails here even when the decoded
// record still looks right.
TEST_F(RtTrace, ByteOffsetsOfTheRecord) {
  mrfw::os::setTaskId(0x0A0B0C0D);
  SEQ_TRACE(2, "%s: bytes", "f");
  ASSERT_EQ(m_capture.entries().size(), 1u);
  const auto& raw = m_capture.entries()[0].raw;
  EXPECT_EQ(at<int32_t>(raw, 0), 5001);
  EXPECT_EQ(at<int32_t>(raw, 4), 484567000);
  EXPECT_EQ(at<int16_t>(raw, 8), 2);
  EXPECT_EQ(at<int16_t>(raw, 10), 4);
  EXPECT_EQ(raw[16], 'M');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw.data() + 17)), "f: bytes");
  EXPECT_EQ(at<int32_t>(raw, 532), 5001);
  EXPECT_EQ(at<int32_t>(raw, 536), 484);
  EXPECT_EQ(at<int32_t>(raw, 540), 0);
  EXPECT_EQ(at<int32_t>(raw, 544), 0x0A0B0C0D);
  // Little-endian: the least significant byte first.
  EXPECT_EQ(raw[544], 0x0D);
  EXPECT_EQ(raw[547], 0x0A);
  // Bytes the trace step never writes stay zero.
  for (std::size_t i : {12u, 13u, 14u, 15u, 353u, 354u, 355u}) EXPECT_EQ(raw[i], 0) << i;
  // The gap between the end of the function field (360 + 80 = 440) and the second stamp at 532.
  for (std::size_t i = 440; i < 532; ++i) EXPECT_EQ(raw[i], 0) << i;
}

// Lengths on both sides of the 80-byte limit: 79 leaves one zero byte, 80 fills the field, and 81
// and 300 are cut to 80.
TEST_F(RtTrace, EightyCharacterFields) {
  const struct {
    std::size_t length;
  } table[] = {{0}, {1}, {79}, {80}, {81}, {300}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.length);
    m_capture.clear();
    const std::string file(row.length, 'F');
    const std::string function(row.length, 'G');
    SEQ_TRACE_AT(2, file.c_str(), 12, function.c_str(), "%s", "t");
    ASSERT_EQ(m_capture.entries().size(), 1u);
    const auto& e = m_capture.entries()[0];
    const std::size_t kept = std::min<std::size_t>(row.length, 80);
    EXPECT_EQ(e.record.file, std::string(kept, 'F'));
    EXPECT_EQ(e.record.function, std::string(kept, 'G'));
    // Each unused byte must be zero, not just the one after the text.
    for (std::size_t i = 0; i < 80; ++i) {
      EXPECT_EQ(e.raw[273 + i], i < kept ? 'F' : 0);
      EXPECT_EQ(e.raw[360 + i], i < kept ? 'G' : 0);
    }
    EXPECT_EQ(e.raw[353], 0); // a full field is not terminated, and nothing spills past it
    EXPECT_EQ(e.raw[440], 0);
  }
}

TEST_F(RtTrace, TruncationInTheRecord) {
  const struct {
    std::size_t length;
    bool truncated;
  } table[] = {{255, false}, {256, true}, {1000, true}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.length);
    m_capture.clear();
    const std::string text(row.length, 'z');
    SEQ_TRACE_ERROR("%s", text.c_str());
    ASSERT_EQ(m_capture.entries().size(), 1u);
    const auto& e = m_capture.entries()[0];
    // The text field holds 255 characters plus a terminator, and the marker takes 18 of them, so
    // 255 - 18 = 237 characters of the input survive.
    EXPECT_EQ(e.record.text, row.truncated ? std::string(237, 'z') + " *** TRUNCATED ***" : text);
    // Offset 17 + 255 = 272 is the last byte of the text field, right before the file field at
    // 273.
    EXPECT_EQ(e.raw[17 + 255], 0);
  }
}

TEST(TraceRecordType, ConstructorZeroesEverything) {
  const TraceRecord record;
  const auto raw = mrfw::trace::recordBytes(record);
  for (uint8_t b : raw) EXPECT_EQ(b, 0);
}

TEST(TraceRecordType, FieldCopyIsBounded) {
  TraceRecord record;
  // Filling the field first shows that the copy also clears the bytes behind a short text: byte 79
  // must turn from 'q' to 0.
  std::memset(record.m_acFile, 'q', sizeof record.m_acFile);
  mrfw::trace::copyField(record.m_acFile, "abc");
  EXPECT_EQ(mrfw::trace::fieldText(record.m_acFile), "abc");
  EXPECT_EQ(record.m_acFile[79], 0);
  mrfw::trace::copyField(record.m_acFile, nullptr);
  EXPECT_EQ(mrfw::trace::fieldText(record.m_acFile), "");
}

// A null record returns -1 and leaves nothing in the capture.
TEST(TraceRecordType, NullRecordIsRejected) {
  Capture capture;
  EXPECT_EQ(fTracePut(nullptr), -1);
  EXPECT_TRUE(capture.entries().empty());
}

} // namespace
