#include "trace/mrfw/TraceCapture.h"

#include "common/Context.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace mrfw::trace {
namespace {

// The echo starts off: a trace written while static objects are still being built (a sequence's
// global building blocks) must not reach a console stream that may not exist yet. The drivers
// report traces per step; tests switch the echo on with setEcho or resetForTest.
struct State {
  std::vector<Capture*> captures;
  bool echo = false;
  std::ostream* console = nullptr;
};

State& state() {
  static State s;
  return s;
}

const bool s_registered = registerReset("trace", [] {
  state().captures.clear();
  state().echo = true;
  state().console = nullptr;
});

} // namespace

Capture::Capture() { state().captures.push_back(this); }

Capture::~Capture() {
  auto& captures = state().captures;
  captures.erase(std::remove(captures.begin(), captures.end(), this), captures.end());
}

std::vector<Entry> Capture::of(Sink sink) const {
  std::vector<Entry> result;
  for (const Entry& e : m_entries) {
    if (e.sink == sink) result.push_back(e);
  }
  return result;
}

std::vector<std::string> Capture::texts(Sink sink) const {
  std::vector<std::string> result;
  for (const Entry& e : m_entries) {
    if (e.sink == sink) result.push_back(e.text);
  }
  return result;
}

std::string Capture::console() const {
  std::string result;
  for (const Entry& e : m_entries) {
    if (e.sink == Sink::Console) result += e.text;
  }
  return result;
}

void setEcho(bool bOn) { state().echo = bOn; }
bool echo() { return state().echo; }
void setConsole(std::ostream* pStream) { state().console = pStream; }
std::ostream& console() {
  if (state().console) return *state().console;
  static const std::ios_base::Init s_streams; // std::cout is built before its first use
  return std::cout;
}

void record(Entry entry) {
  if (!state().captures.empty()) state().captures.back()->mrfw_add(std::move(entry));
}

bool capturing() { return !state().captures.empty(); }
bool listening() { return state().echo || !state().captures.empty(); }

void recordQuiet(std::string text) {
  if (!state().captures.empty()) state().captures.back()->mrfw_addQuiet(std::move(text));
}

void noteUntraced(const char* pszFunction, const char* pszMessage, unsigned long ulCode) {
  if (state().captures.empty()) return;
  char tCode[24];
  std::snprintf(tCode, sizeof(tCode), ":_NLS_0x%lx", ulCode);
  std::string text = std::string(pszFunction ? pszFunction : "") + " " + (pszMessage ? pszMessage : "");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  recordQuiet(text + tCode);
}

} // namespace mrfw::trace
