/*
 * Holds the numbers of a loaded protocol against two sets of ranges and returns one text line for
 * each value that does not fit. The first check takes its ranges from the sequence's declarations,
 * which LimitTable ties to protocol paths; the second uses fixed ranges and the system
 * configuration. Both fetch values through getProtocolPath, so a range is a plain path with
 * bounds, and a path that does not resolve or holds no number is passed over without a message.
 * Neither function changes the protocol, and an empty result means nothing was found outside.
 */
#include "common/LimitCheck.h"

#include "common/JsonFile.h"
#include "common/ProtocolFile.h"
#include "config/System.h"
#include "limits/mrfw/LimitTable.h"

#include <map>
#include <sstream>

namespace mrfw::tools {

namespace {

using json = nlohmann::json;

// An argument that is neither long nor double counts as 0, so a bound given as another type
// becomes zero.
double asNumber(const DeclValue& v) {
  if (const long* l = std::get_if<long>(&v)) return static_cast<double>(*l);
  if (const double* d = std::get_if<double>(&v)) return *d;
  return 0.0;
}

// Default stream formatting keeps six significant digits, so 0.1 prints as 0.1 and 1e7 as 1e+07.
std::string numberText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Arrays whose elements beyond the protocol's contrasts are not used.
bool perContrast(const std::string& path) {
  // rfind with start position 0 can match at the beginning alone, which makes it a prefix test.
  return path.rfind("te[", 0) == 0 || path.rfind("flowComp[", 0) == 0 || path.rfind("rxSpec.bandWidthPerPixel[", 0) == 0;
}

// The element index of "name[i]..." (-1 without one).
long indexOf(const std::string& path) {
  // atol stops at the closing bracket: "te[3]" gives 3.
  const size_t open = path.find('[');
  return open == std::string::npos ? -1 : std::atol(path.c_str() + open + 1);
}

} // namespace

std::vector<std::string> valuesOutsideLimits(const SeqLim& lim, const MrProt& prot) {
  using Shape = LimitTable::Shape;
  using Value = LimitTable::Value;
  // The latest declaration of each protocol field.
  std::map<std::string, const Declaration*> latest;
  // Keeps the order of first declaration for the output; walking the map would sort the messages
  // by path.
  std::vector<std::string> order;
  for (const Declaration& d : lim.mrfw_declarations()) {
    const LimitTable::Entry* e = LimitTable::find(d.name);
    const auto def = LimitTable::defaultOf(d);
    if (e == nullptr || !def || e->value != Value::Number) continue; // switches hold any on/off
    // A repeated declaration keeps its first place in the order while the pointer moves on to the
    // newer one.
    if (!latest.count(def->path)) order.push_back(def->path);
    latest[def->path] = &d;
  }
  // In 3D a slice of the series is a slab: its thickness is held to the slab-thickness range
  // when the sequence declares one.
  const Declaration* slab = nullptr;
  for (const Declaration& d : lim.mrfw_declarations())
    if (d.name == "setSlabThickness" && d.args.size() >= 2) slab = &d;
  const bool b3D = static_cast<long>(prot.kSpace().dimension()) == 4;
  std::vector<std::string> out;
  for (const std::string& declaredPath : order) {
    // The slab declaration lends its bounds and its name in the message; the path still comes from
    // the slice-thickness declaration.
    const Declaration& d = b3D && slab != nullptr && latest[declaredPath]->name == "setSliceThickness"
                               ? *slab
                               : *latest[declaredPath];
    // The lookup cannot give null here, because names without an entry were skipped while
    // collecting.
    const LimitTable::Entry& e = *LimitTable::find(latest[declaredPath]->name);
    if (perContrast(declaredPath) && indexOf(declaredPath) >= prot.contrasts()) continue;
    // A limit declared for the first slice holds for every slice.
    std::vector<std::string> paths{declaredPath};
    const std::string slice0 = "sliceSeries[0].";
    if (declaredPath.rfind(slice0, 0) == 0) {
      for (long i = 1; i < prot.sliceSeries().size(); ++i)
        paths.push_back("sliceSeries[" + std::to_string(i) + "]." + declaredPath.substr(slice0.size()));
    }
    for (const std::string& path : paths) {
      json value;
      std::string err;
      // The reason in err is dropped on purpose: a field this protocol does not have cannot break
      // a limit.
      if (!getProtocolPath(prot, path, value, err) || !value.is_number()) continue;
      const double v = value.get<double>();
      const std::string head = path + " = " + echoText(value.dump());
      if (e.shape == Shape::Numeric || e.shape == Shape::Array) {
        // For array shapes the first argument is not a bound, so minimum and maximum are arguments
        // 1 and 2 instead of 0 and 1.
        const size_t first = e.shape == Shape::Array ? 1 : 0;
        if (d.args.size() < first + 2) continue;
        const double lo = asNumber(d.args[first]), hi = asNumber(d.args[first + 1]);
        // Written as a negated inside test so that a NaN, which fails both comparisons, is
        // reported too.
        if (!(v >= lo && v <= hi))
          out.push_back(head + " is outside " + numberText(lo) + ".." + numberText(hi) + " (" + d.name + ")");
      } else {
        // Options: the non-zero values declared (zeros fill empty places).
        const size_t first = e.shape == Shape::OptionArray ? 1 : 0;
        std::string list;
        bool allowed = false;
        for (size_t k = first; k < d.args.size(); ++k) {
          // With declared options 1, 0, 4 the list reads "1, 4" and a protocol value of 4 passes.
          if (!std::holds_alternative<long>(d.args[k]) || std::get<long>(d.args[k]) == 0) continue;
          allowed = allowed || static_cast<double>(std::get<long>(d.args[k])) == v;
          list += (list.empty() ? "" : ", ") + std::to_string(std::get<long>(d.args[k]));
        }
        // A declaration without a non-zero option restricts nothing.
        if (!list.empty() && !allowed) out.push_back(head + " is not one of " + list + " (" + d.name + ")");
      }
    }
  }
  return out;
}

std::vector<std::string> valuesOutsidePhysicalRange(const MrProt& prot) {
  const auto& cfg = mrfw::cfg::system();
  struct Range {
    std::string path;
    double lo, hi;
    const char* unit;
  };
  std::vector<Range> ranges;
  for (long i = 0; i < prot.satList().size(); ++i)
    ranges.push_back({"satList[" + std::to_string(i) + "].thickness", 0.1, cfg.fovMax_mm, "mm"});
  for (long c = 0; c < std::min<long>(prot.contrasts(), 16); ++c) {
    const std::string k = "[" + std::to_string(c) + "]";
    const double minDwell = static_cast<double>(cfg.adc.minDwell_ns);
    ranges.push_back({"rxSpec.effDwellTime" + k, minDwell, 1e7, "ns"});
    ranges.push_back({"rxSpec.realDwellTime" + k, minDwell, 1e7, "ns"});
  }
  // These brackets hold signal codes, not positions, as the path table expects for the per-signal
  // fields.
  for (long signal : {1L, 2L, 4L, 8L, 16L}) {
    const std::string k = "[" + std::to_string(signal) + "]";
    ranges.push_back({"physiology.triggerDelay" + k, 0.0, 6e7, "us"});
    ranges.push_back({"physiology.scanWindow" + k, 0.0, 6e4, "ms"});
    // The spread of heart periods a gated measurement accepts around its scan window.
    ranges.push_back({"physiology.triggerWindow" + k, 0.0, 6e4, "ms"});
    ranges.push_back({"physiology.triggerPulses" + k, 1.0, 16.0, ""});
  }
  ranges.push_back({"ti[0]", 0.0, 1e8, "us"});
  ranges.push_back({"timeToCenter", 0.0, 3600.0, "s"});
  // The protocol holds 128 values per contrast; resolutions are fractions of the base
  // resolution; the dynamic-angiography region and density are percentages.
  ranges.push_back({"contrasts", 1.0, 128.0, ""});
  ranges.push_back({"kSpace.phaseResolution", 0.01, 1.0, ""});
  ranges.push_back({"kSpace.sliceResolution", 0.01, 1.0, ""});
  ranges.push_back({"centralRegionA", 0.0, 100.0, "%"});
  ranges.push_back({"samplingDensityB", 0.0, 100.0, "%"});
  std::vector<std::string> out;
  for (const Range& r : ranges) {
    json value;
    std::string err;
    if (!getProtocolPath(prot, r.path, value, err) || !value.is_number()) continue;
    const double v = value.get<double>();
    // The bounds themselves are accepted: a phase resolution of exactly 1.0 fits, 1.01 is listed.
    if (!(v >= r.lo && v <= r.hi)) {
      out.push_back(r.path + " = " + echoText(value.dump()) + " is outside " + numberText(r.lo) + ".." +
                    numberText(r.hi) + (*r.unit ? std::string(" ") + r.unit : std::string()));
    }
  }
  return out;
}

} // namespace mrfw::tools
