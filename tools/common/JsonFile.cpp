#include "common/JsonFile.h"

#include <fstream>

namespace mrfw::tools {

bool readJsonFile(const std::string& file, nlohmann::json& out, std::string& err) {
  std::ifstream in(file);
  if (!in) {
    err = file + ": cannot open";
    return false;
  }
  try {
    out = nlohmann::json::parse(in);
  } catch (const nlohmann::json::parse_error& e) {
    err = file + ": parse error: " + e.what();
    return false;
  }
  return true;
}

} // namespace mrfw::tools
