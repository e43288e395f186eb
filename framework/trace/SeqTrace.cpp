/*
 * Turns a printf-style call into one bounded, stamped trace line. traceStep packs its variable
 * arguments and vtraceStep does the work, in one of two versions chosen at build time: the
 * real-time one fills a record for fTracePut, the other records a console entry, echoes it if echo
 * is on and then passes the bare text through MrTrace. Both return before formatting when nothing
 * is listening.
 */
#include "trace/SeqTrace.h"

#include "trace/MrTrace.h"
#include "trace/mrfw/TraceCapture.h"

#if defined(SEQ_REALTIME) && SEQ_REALTIME
#include "os/RtOS.h"
#include "trace/fTracePut.h"
#else
#include "os/HostTime.h"
#endif

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace mrfw {
namespace trace {

bool formatTextV(char (&buffer)[kTextSize], const char* pszFormat, va_list args) {
  std::memset(buffer, 0, kTextSize);
  // A null format counts as length 0, giving an empty text that is not reported as truncated.
  const int n = pszFormat ? std::vsnprintf(buffer, kTextSize, pszFormat, args) : 0;
  // Index 255 is the terminator whatever the print wrote.
  buffer[kTextSize - 1] = '\0';
  // A length above 255, taken as unsigned, means the text did not fit (a failed print counts too).
  const bool bTruncated = static_cast<unsigned>(n) > kTextSize - 1;
  // The marker's 18 characters fill 237 to 254 and its terminator lands on 255. A 300-character
  // text thus keeps its first 237, while one of exactly 255 stays whole.
  if (bTruncated) std::memcpy(buffer + kTruncateAt, kTruncatedMarker, std::strlen(kTruncatedMarker) + 1);
  return bTruncated;
}

bool formatText(char (&buffer)[kTextSize], const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  const bool bTruncated = formatTextV(buffer, pszFormat, args);
  va_end(args);
  return bTruncated;
}

} // namespace trace

#if defined(SEQ_REALTIME) && SEQ_REALTIME

void vtraceStep(int iLevel, const char* pszFile, int iLine, const char* pszFunction,
                const char* pszFormat, va_list args) {
  if (!trace::listening()) return;
  TraceRecord record;
  record.m_sLevel = static_cast<int16_t>(iLevel);
  record.m_sFixed = 4;
  trace::formatTextV(record.m_acText, pszFormat, args);

  std::timespec now{};
  os::clockGettime(0, &now);
  record.m_iSeconds = static_cast<int32_t>(now.tv_sec);
  record.m_iNanoseconds = static_cast<int32_t>(now.tv_nsec);
  record.m_cMarker = 'M';

  trace::copyField(record.m_acFile, pszFile);
  record.m_iLine = iLine;
  trace::copyField(record.m_acFunction, pszFunction);

  record.m_iStampSeconds = static_cast<int32_t>(now.tv_sec);
  // Both time pairs come from the one clock reading, so 123456789 ns gives 123 ms here.
  record.m_iStampMilliseconds = static_cast<int32_t>(now.tv_nsec / 1000000);
  record.m_iFixedZero = 0;
  record.m_iTask = taskIdSelf();
  fTracePut(&record);
}

#else

void vtraceStep(int iLevel, const char* pszFile, int iLine, const char* pszFunction,
                const char* pszFormat, va_list args) {
  if (!trace::listening()) return;
  char text[trace::kTextSize];
  trace::formatTextV(text, pszFormat, args);

  const os::LocalTime now = os::wallClock();
  char stamp[32] = {};
  // Nineteen characters plus the terminator just fit the limit of 20. On a result of 0 the
  // buffer's contents are unspecified, so the stamp is emptied before strlen reads it.
  if (std::strftime(stamp, 20, "%a %b %d %H:%M:%S", &now.tm) == 0) stamp[0] = '\0';
  const std::size_t n = std::strlen(stamp);
  const int ms = now.ms < 0 ? 0 : (now.ms > 999 ? 999 : now.ms);
  std::snprintf(stamp + n, sizeof stamp - n, ".%03d", ms);

  const std::size_t len = std::strlen(text);
  const bool bEndsInNewline = len > 0 && text[len - 1] == '\n';
  trace::Entry entry;
  entry.sink = trace::Sink::Console;
  entry.text = std::string(stamp) + " " + text + (bEndsInNewline ? "" : "\n");
  trace::record(std::move(entry));
  if (trace::echo()) {
    std::ostream& out = trace::console();
    out << stamp << " " << text;
    if (bEndsInNewline) {
      out.flush();
    } else {
      out << std::endl;
    }
  }
  // An active capture therefore gets two entries per call: first the stamped console line, then
  // this text without stamp or added newline.
  MrTrace(pszFile, iLine, "", pszFunction).doTraceStr(text);
}

#endif

void traceStep(int iLevel, const char* pszFile, int iLine, const char* pszFunction,
               const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  vtraceStep(iLevel, pszFile, iLine, pszFunction, pszFormat, args);
  va_end(args);
}

} // namespace mrfw
