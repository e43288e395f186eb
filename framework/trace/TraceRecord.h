#pragma once
// TraceRecord: one trace line as the real-time trace service receives it (548 bytes,
// little-endian). The trace step fills every listed field; the unused bytes stay zero.
//
//   0 int32 seconds, 4 int32 nanoseconds of the real-time clock
//   8 int16 level (1 or 2), 10 int16 4, 16 'M', 17 char[256] text (terminated)
// 273 char[80] source file, 356 int32 line, 360 char[80] function signature
//     (80-character fields: zero-padded copies, not terminated when the source has 80 or more)
// 532 int32 stamp seconds, 536 int32 stamp milliseconds, 540 int32 0, 544 int32 task id
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

struct TraceRecord {
  static constexpr std::size_t kTextSize = 256;
  static constexpr std::size_t kNameSize = 80;

  // Zeroes the whole record, the stamp fields at 532 and 536 included.
  TraceRecord() = default;

  int32_t m_iSeconds = 0;
  int32_t m_iNanoseconds = 0;
  int16_t m_sLevel = 0;
  int16_t m_sFixed = 0;
  uint8_t m_aucUnused12[4] = {};
  char m_cMarker = 0;
  char m_acText[kTextSize] = {};
  char m_acFile[kNameSize] = {};
  uint8_t m_aucUnused353[3] = {};
  int32_t m_iLine = 0;
  char m_acFunction[kNameSize] = {};
  uint8_t m_aucUnused440[92] = {};
  int32_t m_iStampSeconds = 0;
  int32_t m_iStampMilliseconds = 0;
  int32_t m_iFixedZero = 0;
  int32_t m_iTask = 0;
};

static_assert(std::endian::native == std::endian::little, "the record is read little-endian");
static_assert(sizeof(TraceRecord) == 548);
static_assert(offsetof(TraceRecord, m_iSeconds) == 0 && offsetof(TraceRecord, m_iNanoseconds) == 4);
static_assert(offsetof(TraceRecord, m_sLevel) == 8 && offsetof(TraceRecord, m_sFixed) == 10);
static_assert(offsetof(TraceRecord, m_cMarker) == 16 && offsetof(TraceRecord, m_acText) == 17);
static_assert(offsetof(TraceRecord, m_acFile) == 273 && offsetof(TraceRecord, m_iLine) == 356);
static_assert(offsetof(TraceRecord, m_acFunction) == 360);
static_assert(offsetof(TraceRecord, m_iStampSeconds) == 532);
static_assert(offsetof(TraceRecord, m_iStampMilliseconds) == 536);
static_assert(offsetof(TraceRecord, m_iFixedZero) == 540 && offsetof(TraceRecord, m_iTask) == 544);

namespace mrfw::trace {

// Bounded copy into an 80-character field: at most 80 characters, the rest zero-padded; a source
// of 80 characters or more leaves the field unterminated. A null source leaves the field zero.
void copyField(char (&field)[TraceRecord::kNameSize], const char* source);

// The text of a field, read with a bound (never past the field's end).
template <std::size_t N> std::string fieldText(const char (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field, n);
}

// The record's 548 bytes as the service receives them.
std::array<uint8_t, sizeof(TraceRecord)> recordBytes(const TraceRecord& record);

} // namespace mrfw::trace
