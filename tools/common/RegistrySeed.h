#pragma once
// Registry seed files of the host driver (--registry FILE.json, and the file named by the
// environment variable MRFW_REGISTRY): they fill the in-memory registry store (os/Registry.h)
// before the plug-in is loaded.
//
// The file is a JSON object whose keys are key paths below HKEY_LOCAL_MACHINE (backslash
// separated; a leading "HKEY_LOCAL_MACHINE\" is allowed) and whose values are objects of values:
//   { "SOFTWARE\\Seq\\Kesp": { "ExtraOS": 2,             number: DWORD (0..4294967295, or a
//                                                          negative int32 stored as its bits)
//                              "Mode": "fast",           string
//                              "Table": [1, 2, 255],     array of bytes: binary
//                              "On": true,               boolean: DWORD 1 or 0
//                              "Sub": { "Level": 3 } } } object: a subkey
// An empty object creates the key alone; the name "" is the key's default value.
// A file with any bad entry changes nothing.
#if defined(SEQ_REALTIME) && SEQ_REALTIME
#error "Registry seeds are a host service: the real-time build has no registry."
#endif

#include <nlohmann/json.hpp>

#include <string>

namespace mrfw::tools {

// Reads and applies a seed file. On error `err` names the file and the entry
// ("<file>: key 'A\B' value 'X': ...") and the store is unchanged.
bool applyRegistrySeedFile(const std::string& file, std::string& err);

// The same for a JSON object already read; `source` names it in messages.
bool applyRegistrySeedJson(const nlohmann::json& obj, const std::string& source, std::string& err);

} // namespace mrfw::tools
