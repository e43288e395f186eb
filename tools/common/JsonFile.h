#pragma once
// Reading a JSON file for the drivers' input files (protocol, configuration, registry seeds).
#include <nlohmann/json.hpp>

#include <string>

namespace mrfw::tools {

// Parses `file` into `out`. On failure `err` reads "<file>: cannot open" or
// "<file>: parse error: <parser message>".
bool readJsonFile(const std::string& file, nlohmann::json& out, std::string& err);

} // namespace mrfw::tools
