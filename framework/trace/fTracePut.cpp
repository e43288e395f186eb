/*
 * Carries a fixed-layout trace record into the capture: copyField fills its name fields, and
 * fTracePut unpacks a finished record into an entry, keeping the raw bytes beside the decoded
 * fields and echoing the text first when echo is on.
 */
#include "trace/fTracePut.h"

#include "trace/mrfw/TraceCapture.h"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace mrfw::trace {

void copyField(char (&field)[TraceRecord::kNameSize], const char* source) {
  // The scan stops at 80, so a longer source is not read past that; a 3-character name leaves 77
  // bytes to zero.
  std::size_t n = 0;
  if (source) {
    while (n < TraceRecord::kNameSize && source[n] != '\0') ++n;
    std::memcpy(field, source, n);
  }
  std::memset(field + n, 0, TraceRecord::kNameSize - n);
}

std::array<uint8_t, sizeof(TraceRecord)> recordBytes(const TraceRecord& record) {
  std::array<uint8_t, sizeof(TraceRecord)> bytes{};
  std::memcpy(bytes.data(), &record, sizeof(TraceRecord));
  return bytes;
}

} // namespace mrfw::trace

int fTracePut(const TraceRecord* pRecord) {
  if (!pRecord) return -1;
  using mrfw::trace::fieldText;
  mrfw::trace::Entry entry;
  entry.sink = mrfw::trace::Sink::TracePut;
  mrfw::trace::RecordFields& f = entry.record;
  f.seconds = pRecord->m_iSeconds;
  f.nanoseconds = pRecord->m_iNanoseconds;
  f.level = pRecord->m_sLevel;
  f.fixed = pRecord->m_sFixed;
  f.marker = pRecord->m_cMarker;
  f.text = fieldText(pRecord->m_acText);
  f.file = fieldText(pRecord->m_acFile);
  f.line = pRecord->m_iLine;
  f.function = fieldText(pRecord->m_acFunction);
  f.stampSeconds = pRecord->m_iStampSeconds;
  f.stampMilliseconds = pRecord->m_iStampMilliseconds;
  f.fixedZero = pRecord->m_iFixedZero;
  f.task = pRecord->m_iTask;
  // The general entry fields are filled as well, so Capture::texts finds this text the same way as
  // that of the other sinks.
  entry.text = f.text;
  entry.file = f.file;
  entry.line = f.line;
  entry.function = f.function;
  entry.raw = mrfw::trace::recordBytes(*pRecord);

  // f refers into entry, so the echo has to finish before entry is moved away below.
  if (mrfw::trace::echo()) {
    std::ostream& out = mrfw::trace::console();
    char stamp[32] = {};
    std::snprintf(stamp, sizeof stamp, "%ld.%03ld ", static_cast<long>(f.stampSeconds),
                  static_cast<long>(f.stampMilliseconds));
    out << stamp << f.text;
    if (f.text.empty() || f.text.back() != '\n') out << '\n';
    out.flush();
  }
  mrfw::trace::record(std::move(entry));
  return 0;
}
