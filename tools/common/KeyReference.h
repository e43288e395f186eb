#pragma once
// The reference of the protocol file keys and of the configuration file keys, generated from the
// readers' own tables (ProtocolFile.h, ConfigFile.h): every key the readers take, with its type,
// and for the keys described here their unit, meaning and enumeration values. The drivers print it
// with --keys; tools/FileKeys.md is the same text (a test keeps them equal).
#include <string>
#include <vector>

namespace mrfw::tools {

struct KeyNote {
  const char* path; // as the reference lists it ("te[i]", "grad.maxAmplNominal")
  const char* unit;
  const char* meaning;
  const char* values; // enumeration codes, "" for none
};

// The descriptions: protocol keys, then configuration keys.
const std::vector<KeyNote>& protocolKeyNotes();
const std::vector<KeyNote>& configKeyNotes();

// The reference as Markdown.
std::string fileKeyReference();

} // namespace mrfw::tools
