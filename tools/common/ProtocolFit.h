#pragma once
// Protocol values that follow others, kept consistent as the host's card keeps them when a
// protocol file or --set value gives only some of them: the slices a file adds without positions
// lie where the slice group places them, and a 3D slab measures the partitions its images per slab
// and slice oversampling give.
#include "protocol/MrProt.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace mrfw::tools {

// The paths a protocol object gives, nested keys joined with '.' ("kSpace.partitions",
// "sliceSeries[1].position.tra", "te"), added to `out`.
void collectGivenPaths(const nlohmann::json& obj, std::set<std::string>& out, const std::string& prefix = {});

// Applies the rules to the paths given and returns one line per value changed
// ("slice positions: 3 slices 7.5 mm apart, centred (...)"):
// - the slice count given without any slice position: the slices lie along the first slice's
//   normal, centred on its position, the group's thickness x (1 + distance factor) apart;
// - the images per slab, slice oversampling or slice resolution given in a 3D protocol: the
//   partitions follow them (mrfw::fitPartitionsToSlab), also over partitions given with them;
//   partitions given without any of the three are kept as given.
std::vector<std::string> fitFollowingValues(MrProt& prot, const std::set<std::string>& given);

} // namespace mrfw::tools
