#pragma once
// Capture of every trace sink, in the order the entries arrive: the console line, MrTrace and the
// real-time trace service. Tests hold a Capture for the span they inspect; captures nest (the
// innermost one records). The console echo is off until setEcho(true) (captures record either way),
// so nothing is written while static objects are built; setConsole redirects the console stream
// (nullptr: std::cout). resetForTest restores echo on,
// the console std::cout and no active capture.
#include "trace/TraceRecord.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace mrfw::trace {

enum class Sink { Console, MrTrace, TracePut };

// The decoded fields of a record given to fTracePut.
struct RecordFields {
  int32_t seconds = 0;
  int32_t nanoseconds = 0;
  int16_t level = 0;
  int16_t fixed = 0;
  char marker = 0;
  std::string text;
  std::string file;
  int32_t line = 0;
  std::string function;
  int32_t stampSeconds = 0;
  int32_t stampMilliseconds = 0;
  int32_t fixedZero = 0;
  int32_t task = 0;
};

struct Entry {
  Sink sink = Sink::Console;
  // Console: the line as written (stamp, blank, text, one newline). MrTrace, fTracePut: the text.
  std::string text;
  // MrTrace and fTracePut: source position and function; MrTrace also its category argument.
  std::string file;
  int line = 0;
  std::string function;
  std::string category;
  // fTracePut only.
  RecordFields record;
  std::array<uint8_t, sizeof(TraceRecord)> raw{};
};

class Capture {
public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  const std::vector<Entry>& entries() const { return m_entries; }
  std::vector<Entry> of(Sink sink) const;
  std::vector<std::string> texts(Sink sink) const;
  // Everything written to the console, concatenated.
  std::string console() const;
  void clear() { m_entries.clear(); }

  void mrfw_add(Entry entry) { m_entries.push_back(std::move(entry)); }
  // Failure texts a block stored without tracing them ("<function> <message>:_NLS_0x<code>"), in
  // order: the drivers show the last when a step fails without any message.
  const std::vector<std::string>& quiet() const { return m_quiet; }
  void mrfw_addQuiet(std::string text) { m_quiet.push_back(std::move(text)); }

private:
  std::vector<Entry> m_entries;
  std::vector<std::string> m_quiet;
};

void setEcho(bool bOn);
bool echo();
void setConsole(std::ostream* pStream);
std::ostream& console();

// Hands an entry to the innermost active capture, if any (used by the sinks).
void record(Entry entry);
// True while a capture is active.
bool capturing();
// True while a trace is shown or kept (the echo is on or a capture is active); the trace functions
// format nothing otherwise.
bool listening();
// Hands an untraced failure text to the innermost active capture, if any.
void recordQuiet(std::string text);

} // namespace mrfw::trace
