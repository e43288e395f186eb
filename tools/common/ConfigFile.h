#pragma once
// The configuration file of the drivers (--config): a JSON object whose keys are the field names of
// mrfw::cfg::System, nested objects and dotted keys mixed, e.g.
//   { "b0_T": 2.95, "grad": { "maxAmplNominal": 45 }, "rf.txMax_V": 400, "corsa": true,
//     "coils": [ { "elementId": "Breast", "applProps": ["BREAST"], "channels": 4 } ] }
// A key given replaces that field (arrays are replaced whole; an element of a fixed-size array
// such as "nuclei" or "grad.mode" may be given as "nuclei[3]"). Unknown keys, wrong types and
// non-finite numbers are errors.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace mrfw::tools {

// One key of the configuration file as the reader knows it: its path ("grad.mode[i].maxAmpl",
// "coils[].elementId"), its JSON type and the default value (JSON text; "" for objects).
struct ConfigKey {
  std::string path;
  std::string type;
  std::string defaultValue;
};
// Every key the reader takes, in the order it reads them, from its own field lists.
std::vector<ConfigKey> configFileKeys();

// Loads the file and applies it to mrfw::cfg::system(). On error `err` names the file and the key
// ("<file>: key 'grad.maxAmpl': unknown key") and the configuration is unchanged.
bool applyConfigFile(const std::string& file, std::string& err);

// The same for a JSON object already read; `source` names it in messages.
bool applyConfigJson(const nlohmann::json& obj, const std::string& source, std::string& err);

} // namespace mrfw::tools
