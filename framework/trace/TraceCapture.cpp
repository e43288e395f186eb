#include "trace/mrfw/TraceCapture.h"

#include "common/Context.h"

#include <algorithm>
#include <iostream>

namespace mrfw::trace {
namespace {

struct State {
  std::vector<Capture*> captures;
  bool echo = true;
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
std::ostream& console() { return state().console ? *state().console : std::cout; }

void record(Entry entry) {
  if (!state().captures.empty()) state().captures.back()->mrfw_add(std::move(entry));
}

} // namespace mrfw::trace
