// Host only: the real-time build has no registry.
#if !defined(SEQ_REALTIME) || !SEQ_REALTIME

#include "common/RegistrySeed.h"

#include "common/JsonFile.h"

#include "os/Registry.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <limits>
#include <variant>
#include <vector>

namespace mrfw::tools {

namespace {

// One pending registry write. collect() gathers these before anything reaches the store, and the
// type held in the variant later selects which registry call is made.
struct SeedValue {
  std::string path;
  std::string name;
  std::variant<std::monostate, uint32_t, std::string, std::vector<uint8_t>> value; // monostate: key only
};

// Drops the root only as a whole first component, whatever its case: "hkey_local_machine\SOFTWARE"
// gives "SOFTWARE", while "HKEY_LOCAL_MACHINES\X" comes back unchanged. kRoot must stay upper
// case, since just the path's characters are folded.
std::string stripRoot(const std::string& path) {
  static const std::string kRoot = "HKEY_LOCAL_MACHINE";
  if (path.size() >= kRoot.size()) {
    bool same = true;
    for (size_t i = 0; i < kRoot.size() && same; ++i) {
      same = std::toupper(static_cast<unsigned char>(path[i])) == kRoot[i];
    }
    if (same && (path.size() == kRoot.size() || path[kRoot.size()] == '\\')) {
      // The min keeps the start inside the string: for the bare 18-character root it is 18, not
      // 19, where substr would throw. The empty result is then refused by collect().
      return path.substr(std::min(path.size(), kRoot.size() + 1));
    }
  }
  return path;
}

bool collect(const nlohmann::json& values, const std::string& path, const std::string& where,
             std::vector<SeedValue>& out, std::string& err) {
  // Runs again for each nested subkey on the joined path, so a subkey name that begins or ends
  // with a backslash is caught here too.
  if (path.empty() || path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos) {
    err = where + "key '" + path + "': not a key path";
    return false;
  }
  if (!values.is_object()) {
    err = where + "key '" + path + "': expected an object of values";
    return false;
  }
  // The key's own entry precedes its values and subkeys, so an empty object still creates the key
  // and a parent is created before its children.
  out.push_back({path, "", std::monostate{}});
  for (const auto& [name, v] : values.items()) {
    const std::string at = where + "key '" + path + "' value '" + name + "': ";
    if (v.is_object()) {
      if (name.empty()) {
        err = at + "a subkey needs a name";
        return false;
      }
      if (!collect(v, path + "\\" + name, where, out, err)) {
        return false;
      }
    } else if (v.is_boolean()) {
      out.push_back({path, name, uint32_t{v.get<bool>() ? 1u : 0u}});
    } else if (v.is_number_unsigned()) {
      // is_number_integer() is also true for unsigned numbers, so this test has to come first;
      // otherwise 4294967295 would miss its range check.
      const auto n = v.get<uint64_t>();
      if (n > std::numeric_limits<uint32_t>::max()) {
        err = at + "above the DWORD range";
        return false;
      }
      out.push_back({path, name, static_cast<uint32_t>(n)});
    } else if (v.is_number_integer()) {
      const auto n = v.get<int64_t>();
      if (n < std::numeric_limits<int32_t>::min()) {
        err = at + "below the DWORD range";
        return false;
      }
      // The value passes through int32_t to keep its two's complement bits: -1 is stored as
      // 0xFFFFFFFF.
      out.push_back({path, name, static_cast<uint32_t>(static_cast<int32_t>(n))});
    } else if (v.is_number()) {
      err = at + "a DWORD must be a whole number";
      return false;
    } else if (v.is_string()) {
      out.push_back({path, name, v.get<std::string>()});
    } else if (v.is_array()) {
      std::vector<uint8_t> bytes;
      for (const auto& b : v) {
        // The type test comes first because get() would truncate a fraction: 1.5 is refused rather
        // than stored as 1. An empty array passes and gives an empty binary value.
        if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255) {
          err = at + "binary values are arrays of bytes 0..255";
          return false;
        }
        bytes.push_back(static_cast<uint8_t>(b.get<int64_t>()));
      }
      out.push_back({path, name, std::move(bytes)});
    } else {
      err = at + "null is not a value";
      return false;
    }
  }
  return true;
}

} // namespace

bool applyRegistrySeedJson(const nlohmann::json& obj, const std::string& source, std::string& err) {
  const std::string where = source.empty() ? std::string() : source + ": ";
  if (!obj.is_object()) {
    err = where + "expected an object of key paths";
    return false;
  }
  // All keys are collected and checked before the first write below; writing inside this loop
  // would leave a half-applied seed when a later entry is bad.
  std::vector<SeedValue> seeds;
  for (const auto& [key, values] : obj.items()) {
    if (!collect(values, stripRoot(key), where, seeds, err)) {
      return false;
    }
  }
  for (const auto& s : seeds) {
    if (std::holds_alternative<std::monostate>(s.value)) {
      mrfw::reg::createKey(s.path);
    } else if (const auto* d = std::get_if<uint32_t>(&s.value)) {
      mrfw::reg::setDword(s.path, s.name, *d);
    } else if (const auto* t = std::get_if<std::string>(&s.value)) {
      mrfw::reg::setString(s.path, s.name, *t);
    } else {
      mrfw::reg::setBinary(s.path, s.name, std::get<std::vector<uint8_t>>(s.value));
    }
  }
  return true;
}

bool applyRegistrySeedFile(const std::string& file, std::string& err) {
  std::ifstream in(file);
  if (!in) {
    err = file + ": cannot open the registry seed file";
    return false;
  }
  nlohmann::json obj;
  if (std::string why; !parseJsonText(in, obj, why)) {
    err = file + ": not valid JSON (" + why + ")";
    return false;
  }
  return applyRegistrySeedJson(obj, file, err);
}

} // namespace mrfw::tools

#endif
