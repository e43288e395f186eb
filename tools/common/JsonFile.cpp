/*
 * Parses JSON under two extra rules: a nesting limit and no repeated key within one object. The
 * parsing functions all end in parseChecked, whose callback follows the parse events and throws
 * Refused to stop early. That exception and the library's own are caught there and become the
 * error text. readJsonFile then puts the file name in front of it.
 */
#include "common/JsonFile.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace mrfw::tools {

namespace {

using json = nlohmann::json;

// Thrown by the parser callback to stop at the first refused element.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The JSON library's message without its exception id ("[json.exception.parse_error.101] ") and
// without a leading "parse error " the caller's prefix already says.
std::string withoutExceptionId(const std::string& what) {
  std::string text = what;
  if (text.rfind("[json.exception.", 0) == 0) {
    const std::size_t close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  if (text.rfind("parse error ", 0) == 0) text.erase(0, 12);
  return text;
}

template <typename Input> bool parseChecked(Input&& in, json& out, std::string& err) {
  // The keys seen so far in each open object (arrays hold an empty set).
  std::vector<std::set<std::string>> open;
  const json::parser_callback_t check = [&open](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
    case json::parse_event_t::object_start:
    case json::parse_event_t::array_start:
      // The outermost container arrives with depth 0, so 32 nested levels pass and the 33rd is
      // refused.
      if (depth >= kMaxJsonDepth)
        throw Refused("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      open.emplace_back();
      break;
    case json::parse_event_t::object_end:
    case json::parse_event_t::array_end:
      if (!open.empty()) open.pop_back();
      break;
    case json::parse_event_t::key:
      // insert reports false for a key already in the innermost open object; the same key in a
      // nested or sibling object is fine.
      if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second)
        throw Refused("key '" + parsed.get<std::string>() + "' given twice in one object");
      break;
    case json::parse_event_t::value:
      break;
    }
    return true;
  };
  try {
    // The assignment happens only after a complete parse, so a failure leaves out as it was.
    out = json::parse(std::forward<Input>(in), check);
  } catch (const Refused& e) {
    err = std::string("parse error: ") + e.what();
    return false;
  } catch (const std::exception& e) {
    err = "parse error: " + withoutExceptionId(e.what());
    return false;
  }
  return true;
}

} // namespace

bool parseJsonText(std::istream& in, json& out, std::string& err) { return parseChecked(in, out, err); }

bool parseJsonText(const std::string& text, json& out, std::string& err) { return parseChecked(text, out, err); }

std::string echoText(const std::string& text) {
  // Lengths count bytes: 200 pass unchanged, 201 become 200 plus the three dots.
  return text.size() <= kMaxEchoChars ? text : text.substr(0, kMaxEchoChars) + "...";
}

bool readJsonFile(const std::string& file, json& out, std::string& err) {
  std::ifstream in(file);
  if (!in) {
    err = file + ": cannot open";
    return false;
  }
  if (!parseJsonText(in, out, err)) {
    err = file + ": " + err;
    return false;
  }
  return true;
}

} // namespace mrfw::tools
