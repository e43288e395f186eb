// Prints a libFuzzer dictionary of the protocol file: every key a protocol file may name (the
// default protocol's paths, their sections and names), and the JSON tokens between them. With
// folders of a sequence's example protocols, also every key those files give and the values they
// give them (the sequence's own keys and values first met by the fuzzer).
//   protocol_dict [EXAMPLE_FOLDER]...
#include "common/JsonFile.h"
#include "common/ProtocolFile.h"

#include <filesystem>
#include <iostream>
#include <set>
#include <string>

namespace {

// A path with the sections and names of its dotted form, for the nested form.
void addPath(std::set<std::string>& words, const std::string& path) {
  words.insert(path);
  size_t start = 0;
  while (start < path.size()) {
    const size_t end = path.find_first_of(".[", start);
    words.insert(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = path.find_first_not_of(".[]0123456789", end);
    if (start == std::string::npos) break;
  }
}

// The keys of a JSON object at every level, and the scalar values below them.
void addFile(std::set<std::string>& words, std::set<std::string>& values, const nlohmann::json& j) {
  if (j.is_object()) {
    for (const auto& [key, sub] : j.items()) {
      addPath(words, key);
      addFile(words, values, sub);
    }
  } else if (j.is_array()) {
    for (const auto& sub : j) addFile(words, values, sub);
  } else if (!j.is_string()) {
    values.insert(j.dump());
  }
}

} // namespace

int main(int argc, char** argv) {
  std::set<std::string> words, values;
  const nlohmann::json all = mrfw::tools::protocolToJson(MrProt());
  for (const auto& [path, value] : all.items()) addPath(words, path);
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(argv[i], ec)) {
      if (e.path().extension() != ".json") continue;
      nlohmann::json j;
      if (std::string err; mrfw::tools::readJsonFile(e.path().string(), j, err)) addFile(words, values, j);
    }
  }
  for (const char* raw : {"byte@", "word@", "long@", "double@"}) words.insert(raw);
  for (const auto& w : words) {
    if (w.empty()) continue;
    std::cout << "\"\\\"" << w << "\\\"\"\n";
  }
  for (const char* token : {"{", "}", "[", "]", ":", ",", "true", "false", "null", "-1", "0", "1e309",
                            "2147483648", "9223372036854775808", "[0]", ".size"})
    values.insert(token);
  for (const auto& v : values) {
    std::cout << "\"";
    for (const char c : v) std::cout << (c == '"' || c == '\\' ? "\\" : "") << c;
    std::cout << "\"\n";
  }
  return 0;
}
