// Prints a libFuzzer dictionary of the protocol file: every key a protocol file may name (the
// default protocol's paths, their sections and names), and the JSON tokens between them.
#include "common/ProtocolFile.h"

#include <iostream>
#include <set>
#include <string>

int main() {
  std::set<std::string> words;
  const nlohmann::json all = mrfw::tools::protocolToJson(MrProt());
  for (const auto& [path, value] : all.items()) {
    words.insert(path);
    // The sections and names of a dotted path, for the nested form.
    size_t start = 0;
    while (start < path.size()) {
      const size_t end = path.find_first_of(".[", start);
      words.insert(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = path.find_first_not_of(".[]0123456789", end);
      if (start == std::string::npos) break;
    }
  }
  for (const char* raw : {"byte@", "word@", "long@", "double@"}) words.insert(raw);
  for (const auto& w : words) {
    if (w.empty()) continue;
    std::cout << "\"\\\"" << w << "\\\"\"\n";
  }
  for (const char* token : {"{", "}", "[", "]", ":", ",", "true", "false", "null", "-1", "0", "1e309",
                            "2147483648", "9223372036854775808", "[0]", ".size"})
    std::cout << "\"" << token << "\"\n";
  return 0;
}
