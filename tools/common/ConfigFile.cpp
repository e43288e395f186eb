/*
 * Overlays JSON settings on the running system configuration, all or nothing. Input keys are first
 * brought into nested form, with dotted names split and indexed names merged into the present
 * arrays; a Reader then copies the values into a copy of the configuration, and the result is
 * checked for physically impossible values. Only a copy that passes every step replaces the shared
 * cfg::system(). The same per-struct field lists also drive a second Reader mode that lists the
 * known keys with types and defaults, so reading and listing can't drift apart.
 */
#include "common/ConfigFile.h"

#include "common/JsonFile.h"
#include "config/System.h"

#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace mrfw::tools {
namespace {

using nlohmann::json;
namespace cfg = mrfw::cfg;

// Reads one JSON object into a configuration struct: each struct lists its fields through
// fields(Reader&, T&); keys the struct does not list are errors.
class Reader {
public:
  Reader(const json& obj, std::string path, std::string& err) : m_obj(obj), m_path(std::move(path)), m_err(err) {}
  // Listing: records every key the fields name, with its type and present value, and reads nothing.
  Reader(std::vector<ConfigKey>& keys, std::string path)
      : m_obj(emptyObject()), m_path(std::move(path)), m_err(m_listErr), m_keys(&keys) {}

  // A key missing from the input leaves the target at its present value, which is what makes
  // partial files work. Once an error is set, later fields are skipped, so the first error is the
  // one reported.
  template <class T> void operator()(const char* name, T& target) {
    if (m_keys != nullptr) return list(join(name), target);
    if (!ok()) return;
    auto it = m_obj.find(name);
    if (it == m_obj.end()) return;
    m_seen.insert(name);
    read(*it, target, join(name));
  }

  // Called after all fields: reports a key no field took.
  void finish() {
    // An earlier error must not be overwritten by a complaint about an unknown key.
    if (!ok()) return;
    for (auto it = m_obj.begin(); it != m_obj.end(); ++it)
      if (!m_seen.count(it.key())) return fail(join(it.key()), "unknown key");
  }

  bool ok() const { return m_err.empty(); }

private:
  std::string join(const std::string& name) const { return m_path.empty() ? name : m_path + "." + name; }
  void fail(const std::string& key, const std::string& reason) { m_err = "key '" + key + "': " + reason; }

  // Integers are accepted too, so 3 reads as 3.0.
  void read(const json& v, double& t, const std::string& key) {
    if (!v.is_number()) return fail(key, "number expected");
    const double d = v.get<double>();
    if (!std::isfinite(d)) return fail(key, "non-finite number");
    t = d;
  }
  // A number written as 3.0 is a float in JSON and is refused here, even though its value is
  // whole.
  void read(const json& v, long& t, const std::string& key) {
    if (!v.is_number_integer()) return fail(key, "integer expected");
    t = v.get<long>();
  }
  void read(const json& v, bool& t, const std::string& key) {
    if (!v.is_boolean()) return fail(key, "boolean expected");
    t = v.get<bool>();
  }
  void read(const json& v, std::string& t, const std::string& key) {
    if (!v.is_string()) return fail(key, "string expected");
    t = v.get<std::string>();
  }
  template <class T> void read(const json& v, std::vector<T>& t, const std::string& key) {
    if (!v.is_array()) return fail(key, "array expected");
    // A vector is replaced as a whole, and its elements start from their defaults, not from the
    // present ones. It is built aside and moved in only if every element was read.
    std::vector<T> out(v.size());
    for (size_t i = 0; i < v.size() && ok(); ++i) read(v[i], out[i], key + "[" + std::to_string(i) + "]");
    if (ok()) t = std::move(out);
  }
  template <class T, size_t N> void read(const json& v, std::array<T, N>& t, const std::string& key) {
    if (!v.is_array()) return fail(key, "array expected");
    // Fewer than N elements are allowed: the rest keep their present values. Elements are written
    // in place, so an error can leave the array half updated, which is harmless because
    // applyConfigJson reads into a copy.
    if (v.size() > N) return fail(key, "at most " + std::to_string(N) + " elements");
    for (size_t i = 0; i < v.size() && ok(); ++i) read(v[i], t[i], key + "[" + std::to_string(i) + "]");
  }
  // The return type removes this overload for types without a fields function. Those functions are
  // declared further down and are still found, through the Reader argument, when the template is
  // instantiated.
  template <class T> auto read(const json& v, T& t, const std::string& key) -> decltype(fields(*this, t)) {
    if (!v.is_object()) return fail(key, "object expected");
    // The nested reader shares the error text, so a failure deep inside also stops the outer
    // readers. Its path is the full key, giving messages such as "key 'grad.mode[1].maxAmpl':
    // number expected".
    Reader inner(v, key, m_err);
    fields(inner, t);
    inner.finish();
  }

  // Static because m_obj is a reference and needs an object that outlives the reader.
  static const json& emptyObject() {
    static const json empty = json::object();
    return empty;
  }
  // A plain field of a new type needs an overload both here and in read.
  static const char* typeOf(const double&) { return "number"; }
  static const char* typeOf(const long&) { return "integer"; }
  static const char* typeOf(const bool&) { return "boolean"; }
  static const char* typeOf(const std::string&) { return "string"; }
  template <class T> void list(const std::string& key, T& t) {
    // Chosen at compile time: a type with a fields function is walked member by member, anything
    // else becomes one entry with its value as JSON text.
    if constexpr (requires(Reader& r) { fields(r, t); }) {
      Reader inner(*m_keys, key);
      fields(inner, t);
    } else {
      m_keys->push_back({key, typeOf(t), json(t).dump()});
    }
  }
  template <class T> void list(const std::string& key, std::vector<T>& t) {
    // The vector may be empty, so a default-built element supplies the member names and values,
    // listed as "coils[].elementId".
    T element{};
    if constexpr (requires(Reader& r) { fields(r, element); }) {
      m_keys->push_back({key, "array of objects", json::array().dump()});
      list(key + "[]", element);
    } else {
      m_keys->push_back({key, std::string("array of ") + typeOf(element), json(t).dump()});
    }
    (void)t;
  }
  template <class T, size_t N> void list(const std::string& key, std::array<T, N>& t) {
    if constexpr (requires(Reader& r) { fields(r, t[0]); }) {
      m_keys->push_back({key, "array of " + std::to_string(N) + " objects", ""});
      // The first element stands for all of them, listed under a literal "[i]".
      list(key + "[i]", t[0]);
    } else {
      m_keys->push_back({key, "array of " + std::to_string(N) + " " + typeOf(t[0]), json(t).dump()});
    }
  }

  const json& m_obj;
  std::string m_path;
  std::string m_listErr;
  // Refers to the caller's text when reading and to m_listErr when listing, where it stays empty.
  std::string& m_err;
  std::set<std::string> m_seen;
  // Null means reading; otherwise the reader only lists, and this is the list that nested readers
  // add to as well.
  std::vector<ConfigKey>* m_keys = nullptr;
};

// In each of these functions the names are the accepted JSON keys, and their order is the order of
// the listing. A struct member left out is refused as an unknown key.
void fields(Reader& r, cfg::Nucleus& s) {
  r("name", s.name);
  r("g", s.g);
}
void fields(Reader& r, cfg::GradMode& s) {
  r("maxAmpl", s.maxAmpl);
  r("minRise", s.minRise);
}
void fields(Reader& r, cfg::TRInterval& s) {
  r("low", s.low);
  r("high", s.high);
}
void fields(Reader& r, cfg::Grad& s) {
  r("mode", s.mode);
  r("maxAmplNominal", s.maxAmplNominal);
  r("maxAmplAbsolute", s.maxAmplAbsolute);
  r("minRiseAbsolute", s.minRiseAbsolute);
  r("switchTime_us", s.switchTime_us);
  r("gswdFactor", s.gswdFactor);
  r("forbiddenTR_ms", s.forbiddenTR_ms);
}
void fields(Reader& r, cfg::MinDist& s) {
  r("adcToRf", s.adcToRf);
  r("rfToAdc", s.rfToAdc);
  r("adcToAdc", s.adcToAdc);
}
void fields(Reader& r, cfg::Adc& s) {
  r("minDwell_ns", s.minDwell_ns);
  r("dwellRaster_ns", s.dwellRaster_ns);
  r("maxColumns", s.maxColumns);
}
void fields(Reader& r, cfg::Rf& s) {
  r("refAmpl_V", s.refAmpl_V);
  r("txMax_V", s.txMax_V);
  r("maxPower_W", s.maxPower_W);
  r("maxAvgPower_W", s.maxAvgPower_W);
  r("maxGatingDuty", s.maxGatingDuty);
  r("damping_dB", s.damping_dB);
  r("reflLimit", s.reflLimit);
  r("maxCapCharge", s.maxCapCharge);
  r("load_Ohm", s.load_Ohm);
  r("excitationLead_us", s.excitationLead_us);
  r("spoilResetPerSlice", s.spoilResetPerSlice);
}
void fields(Reader& r, cfg::Dico& s) {
  r("valid", s.valid);
  r("gainVar", s.gainVar);
  r("fwdRe", s.fwdRe);
  r("fwdIm", s.fwdIm);
  r("reflRe", s.reflRe);
  r("reflIm", s.reflIm);
}
void fields(Reader& r, cfg::Adj& s) { r("dico", s.dico); }
void fields(Reader& r, cfg::Site& s) { r("teMax_us", s.teMax_us); }
void fields(Reader& r, cfg::Coil& s) {
  r("elementId", s.elementId);
  r("applProps", s.applProps);
  r("channels", s.channels);
}
void fields(Reader& r, cfg::ExternalPulse& s) {
  r("familyName", s.familyName);
  r("bwt", s.bwt);
  r("asym", s.asym);
  r("ampInt", s.ampInt);
  r("powInt", s.powInt);
  r("rampStart", s.rampStart);
  r("rampEnd", s.rampEnd);
}
void fields(Reader& r, cfg::Rx& s) { r("highGainVoxel_mm3", s.highGainVoxel_mm3); }
void fields(Reader& r, cfg::Recon& s) { r("onlineRate_MBps", s.onlineRate_MBps); }
void fields(Reader& r, cfg::BreathHold& s) {
  r("maxDuration_us", s.maxDuration_us);
  r("pause_us", s.pause_us);
}
void fields(Reader& r, cfg::PmuSignal& s) {
  r("signal", s.signal);
  r("present", s.present);
  r("period_ms", s.period_ms);
  r("gateWindow", s.gateWindow);
}
void fields(Reader& r, cfg::Pmu& s) {
  r("signals", s.signals);
  r("rejectBeats", s.rejectBeats);
}
// The top level: a new part of the configuration becomes readable and listed by being added here.
void fields(Reader& r, cfg::System& s) {
  r("b0_T", s.b0_T);
  r("nuclei", s.nuclei);
  r("grad", s.grad);
  r("fovMax_mm", s.fovMax_mm);
  r("minDist", s.minDist);
  r("adc", s.adc);
  r("readoutOSFactor", s.readoutOSFactor);
  r("rf", s.rf);
  r("adj", s.adj);
  r("pellam", s.pellam);
  r("corsa", s.corsa);
  r("tuxil", s.tuxil);
  r("idrun", s.idrun);
  r("pemdor", s.pemdor);
  r("darvop", s.darvop);
  r("mirtal", s.mirtal);
  r("lowField", s.lowField);
  r("easySite", s.easySite);
  r("site", s.site);
  r("coilCtrlLead_us", s.coilCtrlLead_us);
  r("coils", s.coils);
  r("externalPulses", s.externalPulses);
  r("strictExternal", s.strictExternal);
  r("rx", s.rx);
  r("recon", s.recon);
  r("bh", s.bh);
  r("pmu", s.pmu);
}

// Splits "a.b[2].c" into the nested form {"a": {"b[2]": {"c": value}}} and then element keys
// "b[2]" into an object {"b": {"[2]": ...}} that expandElements resolves.
bool insertDotted(json& out, const std::string& key, const json& value, std::string& err) {
  json* node = &out;
  size_t start = 0;
  while (true) {
    const size_t dot = key.find('.', start);
    const std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Catches names such as "a..b", ".a" and "a.", as well as an empty key.
    if (part.empty()) {
      err = "key '" + key + "': empty name";
      return false;
    }
    if (dot == std::string::npos) {
      // The same object may be given both whole and by dotted keys. Its members are then merged
      // one by one, where plain assignment would drop those already placed.
      if (node->contains(part) && (*node)[part].is_object() && value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
          if (!insertDotted((*node)[part], it.key(), it.value(), err)) return false;
      } else {
        (*node)[part] = value;
      }
      return true;
    }
    // Indexing creates a null entry for a new name, which the next line turns into an object.
    json& next = (*node)[part];
    if (next.is_null()) next = json::object();
    // With "rf": 5 and "rf.txMax_V": 3, rf already holds a number and can't take members.
    if (!next.is_object()) {
      err = "key '" + key + "': '" + part + "' given twice";
      return false;
    }
    node = &next;
    start = dot + 1;
  }
}

// Normalises an object: dotted keys become nested objects; "name[i]" keys update element i of the
// array the configuration holds for "name" (taken from `current`, the field's present value).
bool normalise(const json& in, const json& current, const std::string& path, json& out, std::string& err) {
  json expanded = json::object();
  for (auto it = in.begin(); it != in.end(); ++it)
    if (!insertDotted(expanded, it.key(), it.value(), err)) return false;
  out = json::object();
  // JSON objects iterate in sorted order, so "mode" comes before "mode[0]": an array given whole
  // is in place before single elements of it are changed.
  for (auto it = expanded.begin(); it != expanded.end(); ++it) {
    std::string name = it.key();
    const std::string full = path.empty() ? name : path + "." + name;
    const size_t bracket = name.find('[');
    if (bracket != std::string::npos) {
      const std::string base = name.substr(0, bracket);
      size_t idx = 0;
      size_t used = 0;
      // Requires a closing bracket at the end and at least one character between the brackets, so
      // "b[]" fails.
      bool good = name.back() == ']' && bracket + 2 < name.size();
      if (good) {
        try {
          idx = std::stoul(name.substr(bracket + 1), &used);
        } catch (...) {
          good = false;
        }
        // The number must reach up to the closing bracket. For "b[2]" this is 1 + 1 + 1 = 3 = 4 -
        // 1; for "b[2x]" it is 3 against 4, so the index is refused.
        good = good && bracket + 1 + used == name.size() - 1;
      }
      if (!good) {
        err = "key '" + full + "': bad element index";
        return false;
      }
      json& arr = out[base];
      // Only the first element key fetches the present array; later ones find it in out and add to
      // it. A base name that is not in current gives null, which the next check refuses.
      if (arr.is_null()) arr = current.contains(base) ? current[base] : json();
      // Also catches a negative index, since stoul wraps "-1" to a huge value.
      if (!arr.is_array() || idx >= arr.size()) {
        err = "key '" + full + "': index out of range";
        return false;
      }
      json element;
      if (it.value().is_object() && arr[idx].is_object()) {
        // The members are merged over the present element, so "nuclei[1].g" changes g and keeps
        // the name.
        if (!normalise(it.value(), arr[idx], full, element, err)) return false;
        arr[idx].update(element);
      } else {
        arr[idx] = it.value();
      }
      continue;
    }
    // Recursion follows only objects that current holds, such as grad and pmu; others go to the
    // Reader as they are.
    if (it.value().is_object() && current.contains(name) && current[name].is_object()) {
      json inner;
      if (!normalise(it.value(), current[name], full, inner, err)) return false;
      out[name] = inner;
    } else {
      out[name] = it.value();
    }
  }
  return true;
}

// The present configuration as JSON (only what element keys need: the fixed-size arrays and the
// structures that hold them).
json currentAsJson(const cfg::System& s) {
  // Elements must be written with all their fields. A vector is rebuilt from this JSON with fresh
  // elements, so a field left out would fall back to its default as soon as one element is changed
  // by index. A top-level array not listed here can't be indexed unless the same input also gives
  // it whole.
  json j = json::object();
  json nuclei = json::array();
  for (const auto& n : s.nuclei) nuclei.push_back({{"name", n.name}, {"g", n.g}});
  j["nuclei"] = nuclei;
  json modes = json::array();
  for (const auto& m : s.grad.mode) modes.push_back({{"maxAmpl", m.maxAmpl}, {"minRise", m.minRise}});
  j["grad"] = {{"mode", modes}};
  json signals = json::array();
  for (const auto& p : s.pmu.signals)
    signals.push_back({{"signal", p.signal}, {"present", p.present}, {"period_ms", p.period_ms},
                       {"gateWindow", p.gateWindow}});
  j["pmu"] = {{"signals", signals}};
  json coils = json::array();
  for (const auto& c : s.coils) coils.push_back({{"elementId", c.elementId}, {"applProps", c.applProps}, {"channels", c.channels}});
  j["coils"] = coils;
  return j;
}

// The first non-physical value of a configuration, as "key 'x': <reason>", or empty. Field, FOV,
// gradient limits, readout columns, dwell raster and the oversampling factor are divisors or
// scales of the preparations that use them: zero or negative values are not a system.
std::string physicalRefusal(const cfg::System& s) {
  // The finite test also refuses infinity, which would pass a plain comparison with zero.
  const auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
  const auto why = [](const std::string& key, const std::string& reason) { return "key '" + key + "': " + reason; };
  if (!positive(s.b0_T)) return why("b0_T", "the field strength must be positive");
  if (!positive(s.fovMax_mm)) return why("fovMax_mm", "the maximum FOV must be positive");
  if (!(std::isfinite(s.readoutOSFactor) && s.readoutOSFactor >= 1.0))
    return why("readoutOSFactor", "the readout oversampling factor must be at least 1");
  if (s.adc.maxColumns < 1) return why("adc.maxColumns", "the readout needs at least one column");
  if (s.adc.dwellRaster_ns < 1) return why("adc.dwellRaster_ns", "the dwell raster must be at least 1 ns");
  if (s.adc.minDwell_ns < 1) return why("adc.minDwell_ns", "the minimum dwell must be at least 1 ns");
  if (!positive(s.grad.maxAmplNominal)) return why("grad.maxAmplNominal", "the gradient amplitude limit must be positive");
  if (!positive(s.grad.maxAmplAbsolute)) return why("grad.maxAmplAbsolute", "the gradient amplitude limit must be positive");
  if (!positive(s.grad.minRiseAbsolute)) return why("grad.minRiseAbsolute", "the gradient rise-time limit must be positive");
  // The index goes into the key, so the message names the mode at fault.
  for (size_t i = 0; i < s.grad.mode.size(); ++i) {
    const std::string key = "grad.mode[" + std::to_string(i) + "]";
    if (!positive(s.grad.mode[i].maxAmpl)) return why(key + ".maxAmpl", "the gradient amplitude limit must be positive");
    if (!positive(s.grad.mode[i].minRise)) return why(key + ".minRise", "the gradient rise-time limit must be positive");
  }
  // Zero is allowed for times and distances, unlike the limits above.
  if (s.grad.switchTime_us < 0) return why("grad.switchTime_us", "a time cannot be negative");
  if (s.minDist.adcToRf < 0 || s.minDist.rfToAdc < 0 || s.minDist.adcToAdc < 0)
    return why("minDist", "a minimum distance cannot be negative");
  if (!positive(s.rf.refAmpl_V)) return why("rf.refAmpl_V", "the reference amplitude must be positive");
  if (!positive(s.rf.txMax_V)) return why("rf.txMax_V", "the transmitter limit must be positive");
  if (!positive(s.rf.load_Ohm)) return why("rf.load_Ohm", "the load must be positive");
  if (s.bh.maxDuration_us < 0) return why("bh.maxDuration_us", "a time cannot be negative");
  if (s.bh.pause_us < 0) return why("bh.pause_us", "a time cannot be negative");
  // An entry with no name and g = 0 counts as an unused slot. A negative ratio passes, as only
  // zero is refused.
  for (size_t i = 0; i < s.nuclei.size(); ++i)
    if (s.nuclei[i].g == 0 && !s.nuclei[i].name.empty())
      return why("nuclei[" + std::to_string(i) + "].g", "a nucleus needs a gyromagnetic ratio");
  return {};
}

} // namespace

bool applyConfigJson(const nlohmann::json& obj, const std::string& source, std::string& err) {
  err.clear();
  if (!obj.is_object()) {
    err = source + ": a JSON object expected";
    return false;
  }
  // Starts from the configuration in force, so several files can be applied one after another,
  // each changing only the keys it names.
  cfg::System next = cfg::system();
  json normalised;
  std::string why;
  // If this fails, why is already set and reading is skipped. If it succeeds, why is still empty,
  // which the Reader needs because it stops on any existing text.
  if (normalise(obj, currentAsJson(next), "", normalised, why)) {
    Reader reader(normalised, "", why);
    fields(reader, next);
    reader.finish();
  }
  // Checks the merged result and not just the keys given, so values that were already there can
  // also cause a refusal.
  if (why.empty()) why = physicalRefusal(next);
  if (!why.empty()) {
    err = source + ": " + why;
    return false;
  }
  // The only write to the shared configuration; each failure above returns before it.
  cfg::system() = std::move(next);
  return true;
}

std::vector<ConfigKey> configFileKeys() {
  std::vector<ConfigKey> keys;
  // A default-built system, so the listed values are the defaults and not the configuration in
  // force.
  cfg::System defaults;
  Reader lister(keys, "");
  // No finish() follows, since there is no input that could hold unknown keys.
  fields(lister, defaults);
  return keys;
}

bool applyConfigFile(const std::string& file, std::string& err) {
  json obj;
  // On failure the message from readJsonFile is returned as it is; later errors get the file name
  // in front.
  if (!readJsonFile(file, obj, err)) return false;
  return applyConfigJson(obj, file, err);
}

} // namespace mrfw::tools
