#pragma once
// The trace step: every report of the system is one formatted line, stamped and handed on.
//
// The text is formatted into a 256-character buffer, at most 255 characters, always terminated.
// A text that does not fit keeps its first 237 characters and ends with " *** TRUNCATED ***".
// Host build: console line "<Www Mmm dd hh:mm:ss.mmm> <text>" (flushed when the text ends in a
// newline, else ended with endl), then MrTrace(file, line, "", function).doTraceStr(text).
// Real-time build: a TraceRecord with the real-time clock, the level and the task id, handed to
// fTracePut.
//
// The macros take a printf format whose first "%s" is the qualified name of the calling function,
// passed as the first argument, e.g.
//   SEQ_TRACE_ERROR("%s: Maximum number of contrasts exceeded. \n", ptModule);
// The host build gives MrTrace that first argument as the function name (it is evaluated twice);
// the real-time build records the compiler's signature text of the calling function.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace mrfw {

void traceStep(int iLevel, const char* pszFile, int iLine, const char* pszFunction,
               const char* pszFormat, ...) __attribute__((format(printf, 5, 6)));
void vtraceStep(int iLevel, const char* pszFile, int iLine, const char* pszFunction,
                const char* pszFormat, va_list args);

namespace trace {

constexpr std::size_t kTextSize = 256;
constexpr std::size_t kTruncateAt = 237;
constexpr const char* kTruncatedMarker = " *** TRUNCATED ***";

// Formats into the buffer by the rules above; returns true when the text had to be truncated.
bool formatTextV(char (&buffer)[kTextSize], const char* pszFormat, va_list args);
bool formatText(char (&buffer)[kTextSize], const char* pszFormat, ...)
    __attribute__((format(printf, 2, 3)));

// A failure text a block stores without tracing it: handed to the active trace capture (as
// "<function> <message>:_NLS_0x<code>"), if any; nothing else sees it.
void noteUntraced(const char* pszFunction, const char* pszMessage, unsigned long ulCode);

// The function name for MrTrace: the macro's first argument when it is a string, else "".
inline const char* functionName(const char* psz) { return psz ? psz : ""; }
inline const char* functionName(char* psz) { return psz ? psz : ""; }
template <typename T> const char* functionName(const T&) { return ""; }

} // namespace trace
} // namespace mrfw

#define MRFW_TRACE_FIRST_(first, ...) first
#if defined(SEQ_REALTIME) && SEQ_REALTIME
#define MRFW_TRACE_FUNCTION_(...) __PRETTY_FUNCTION__
#else
#define MRFW_TRACE_FUNCTION_(...)                                                                  \
  ::mrfw::trace::functionName(MRFW_TRACE_FIRST_(__VA_ARGS__ __VA_OPT__(, ) nullptr))
#endif

// Trace at a level (1: errors and warnings, 2: status, entry/exit and dumps).
#define SEQ_TRACE(level, fmt, ...)                                                                 \
  ::mrfw::traceStep((level), __FILE__, __LINE__, MRFW_TRACE_FUNCTION_(__VA_ARGS__),                \
                    fmt __VA_OPT__(, ) __VA_ARGS__)
#define SEQ_TRACE_ERROR(fmt, ...) SEQ_TRACE(1, fmt __VA_OPT__(, ) __VA_ARGS__)
#define SEQ_TRACE_WARNING(fmt, ...) SEQ_TRACE(1, fmt __VA_OPT__(, ) __VA_ARGS__)
#define SEQ_TRACE_INFO(fmt, ...) SEQ_TRACE(2, fmt __VA_OPT__(, ) __VA_ARGS__)
// A debug trace (level 2), written only when every bit of `combination` is set in `mask`.
#define SEQ_TRACE_DEBUG(mask, combination, fmt, ...)                                               \
  do {                                                                                             \
    const uint32_t mrfwCombination_ = static_cast<uint32_t>(combination);                          \
    if ((static_cast<uint32_t>(mask) & mrfwCombination_) == mrfwCombination_)                      \
      SEQ_TRACE(2, fmt __VA_OPT__(, ) __VA_ARGS__);                                                \
  } while (0)
// Explicit source position and function (the status trace of building blocks uses it).
#define SEQ_TRACE_AT(level, file, line, function, fmt, ...)                                        \
  ::mrfw::traceStep((level), (file), (line), (function), fmt __VA_OPT__(, ) __VA_ARGS__)
