#pragma once
// Reading a JSON file for the drivers' input files (protocol, configuration, registry seeds).
#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>

namespace mrfw::tools {

// The deepest nesting of arrays and objects an input file may have (the readers walk the values
// recursively; real files nest a few levels).
constexpr int kMaxJsonDepth = 32;

// Parses `file` into `out`. On failure `err` reads "<file>: cannot open" or
// "<file>: parse error: <reason>".
bool readJsonFile(const std::string& file, nlohmann::json& out, std::string& err);

// Parses JSON text. Every failure is a message, never an exception: a syntax error, a number
// beyond the double range, nesting deeper than kMaxJsonDepth, or a key given twice in one object.
// On failure `err` reads "parse error: <reason>".
bool parseJsonText(std::istream& in, nlohmann::json& out, std::string& err);
bool parseJsonText(const std::string& text, nlohmann::json& out, std::string& err);

// Input text echoed in a message: at most kMaxEchoChars characters, a longer text is cut and ends
// in "...".
constexpr size_t kMaxEchoChars = 200;
std::string echoText(const std::string& text);

} // namespace mrfw::tools
