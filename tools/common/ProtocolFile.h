#pragma once
// The JSON protocol file: an object whose keys are protocol accessor paths, dotted and nested forms
// mixed ("kSpace.baseResolution", "te[0]", "sliceSeries[0].thickness", "MDS.long@360",
// "physiology.slot[0]": {"signal": 2, "method": 2}, {"kSpace": {"dimension": 4}}, "te": [4000, 9000]).
// Paths are the accessor names of the protocol; `[i]` selects an element and byte@N, word@N,
// long@N, double@N the raw bytes of a raw section (kSpace, fastImaging, preparationPulses, PAT,
// gradSpec, MDS, sorvel, NavigatorParam, angio, wipMemBlock, data). "sliceSeries.size" resizes the
// series (applied before the other keys); "convFromVersion" sets the protocol's conversion version.
#include "protocol/MrProt.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace mrfw::tools {

// Sets one protocol field by its accessor path. On failure `err` reads "key '<path>': <reason>"
// and the protocol is unchanged.
bool setProtocolPath(MrProt& prot, const std::string& path, const nlohmann::json& value, std::string& err);

// Applies a JSON object to a copy and commits only when every key applied; err names the source
// and the key ("<source>: key 'x': unknown key" etc.), one line per key that did not apply.
bool applyProtocolJson(MrProt& prot, const nlohmann::json& obj, const std::string& source, std::string& err);

// The values of a protocol object the protocol never uses, one line each ("key 'te[7]': not used,
// the protocol has 1 contrast"): elements of the per-contrast arrays at or beyond its contrasts.
std::vector<std::string> unusedValues(const MrProt& prot, const nlohmann::json& obj);

// Reads and applies a protocol file; open and parse errors name the file.
bool applyProtocolFile(MrProt& prot, const std::string& file, std::string& err);

// Every named field as a flat object of paths, readable back by applyProtocolJson.
nlohmann::json protocolToJson(const MrProt& prot);

// The top-level key that marks a file --save-prot wrote ("savedProtocol": true): the drivers take
// its values as a sequence took them, without the check against the declared limits.
constexpr const char* kSavedProtocolKey = "savedProtocol";

// protocolToJson as a protocol file: the marker kSavedProtocolKey first, then one key a line
// ("  \"te\": [4000,9000],") in key order, each value as the timeline dump's protocol lines write it.
void writeProtocolFile(std::ostream& os, const MrProt& prot);

// One key of the protocol file as the reader's path table holds it: the path ("te[i]",
// "kSpace.baseResolution", "MDS.long@N"), the JSON type with its range and the element indices.
struct ProtocolKey {
  std::string path;
  std::string type;
  std::string indices; // "i < 128", "i in 1, 2, 4, 8, 16", "" for a single value
};
// Every key the reader takes, in path order, from its own table.
std::vector<ProtocolKey> protocolFileKeys();

// Reads one field as JSON; false (with err) for an unknown or invalid path.
bool getProtocolPath(const MrProt& prot, const std::string& path, nlohmann::json& out, std::string& err);

} // namespace mrfw::tools
