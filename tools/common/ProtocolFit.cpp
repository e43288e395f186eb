/*
 * Flattens a protocol object into the set of paths it gives, then uses that set to recompute
 * values in the protocol that follow from others. Slice positions are spread first, then
 * partitions are fitted to the slab. Both steps edit the protocol in place and return a readable
 * line for each reported change, so the set must be collected beforehand and the protocol must
 * already hold the given values.
 */
#include "common/ProtocolFit.h"

#include "protocol/mrfw/SlabPartitions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mrfw::tools {

namespace {

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A position given for one slice, whatever its index, is enough to keep the whole series from
// being respaced.
bool givesSlicePosition(const std::set<std::string>& given) {
  return std::any_of(given.begin(), given.end(), [](const std::string& p) {
    return p.rfind("sliceSeries[", 0) == 0 && p.find(".position") != std::string::npos;
  });
}

bool givesSlabValue(const std::set<std::string>& given) {
  return given.count("kSpace.imagesPerSlab") != 0 || given.count("kSpace.sliceOversampling") != 0 ||
         given.count("kSpace.sliceResolution") != 0;
}

} // namespace

// Nested and dotted keys end up alike: {"kSpace": {"sliceResolution": 0.5}} yields
// "kSpace.sliceResolution". An array counts as a leaf, and an empty object adds nothing.
void collectGivenPaths(const nlohmann::json& obj, std::set<std::string>& out, const std::string& prefix) {
  if (!obj.is_object()) {
    if (!prefix.empty()) {
      out.insert(prefix);
    }
    return;
  }
  for (const auto& [key, value] : obj.items()) {
    collectGivenPaths(value, out, prefix.empty() ? key : prefix + "." + key);
  }
}

std::vector<std::string> fitFollowingValues(MrProt& prot, const std::set<std::string>& given) {
  std::vector<std::string> changes;
  SliceSeries& slices = prot.sliceSeries();
  const long n = slices.size();
  if (given.count("sliceSeries.size") != 0 && n > 1 && !givesSlicePosition(given)) {
    const MrProtSliceGroup& group = prot.sliceGroupList().front();
    const double step = group.thickness() * (1.0 + group.distanceFactor());
    // Read before the loop, which overwrites slice 0.
    const VectorPat centre = slices.front().position();
    const VectorPat normal = slices.front().normal();
    for (long i = 0; i < n; ++i) {
      // Offsets are symmetric about the centre: 3 slices with step 6 lie at -6, 0 and 6 mm along
      // the normal.
      const double offset = (static_cast<double>(i) - 0.5 * static_cast<double>(n - 1)) * step;
      slices.aAt(i).normal(normal);
      slices.aAt(i).position(centre.sag() + offset * normal.sag(), centre.cor() + offset * normal.cor(),
                             centre.tra() + offset * normal.tra());
    }
    changes.push_back("slice positions: " + std::to_string(n) + " slices " + number(step) +
                      " mm apart, centred (slice group thickness " + number(group.thickness()) +
                      " mm, distance factor " + number(group.distanceFactor()) + ")");
  }
  MrKSpace& k = prot.kSpace();
  // Taken before the fit, which runs inside the condition below and only when a slab value was
  // given.
  const long before = k.partitions();
  if (givesSlabValue(given) && fitPartitionsToSlab(prot) && k.partitions() != before) {
    const double extent = slices.front().thickness() * (1.0 + k.sliceOversampling());
    std::string line = "partitions: " + std::to_string(k.partitions()) + " (not " + std::to_string(before) +
                       "): " + std::to_string(k.imagesPerSlab()) +
                       " images per slab x (1 + slice oversampling " + number(k.sliceOversampling()) + ")";
    if (k.sliceResolution() != 1.0)
      line += " x slice resolution " + number(k.sliceResolution());
    line += ", " + number(extent / static_cast<double>(k.partitions())) + " mm apart over the encoded " +
            number(extent) + " mm of the " + number(slices.front().thickness()) + " mm slab";
    changes.push_back(line);
  }
  return changes;
}

} // namespace mrfw::tools
