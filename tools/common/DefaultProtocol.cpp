#include "common/DefaultProtocol.h"

#include "common/ProtocolFile.h"
#include "limits/mrfw/LimitTable.h"
#include "protocol/mrfw/Bandwidth.h"
#include "protocol/mrfw/SlabPartitions.h"

namespace mrfw::tools {

MrProt buildDefaultProtocol(const SeqLim& lim, std::vector<std::string>* warnings) {
  MrProt prot;
  for (const Declaration& d : lim.mrfw_declarations()) {
    const auto def = LimitTable::defaultOf(d);
    if (!def) continue;
    const nlohmann::json value = std::visit([](auto v) { return nlohmann::json(v); }, def->value);
    std::string err;
    if (!setProtocolPath(prot, def->path, value, err) && warnings != nullptr)
      warnings->push_back(d.name + ": " + err);
  }
  // Without parallel imaging nothing is accelerated: the factors the limits offer as defaults for
  // the switched-on mode stay 1 until the mode is chosen.
  if (prot.PAT().PATMode() == SEQ::PAT_MODE_NONE) {
    prot.PAT().AccelFactPE(1);
    prot.PAT().AccelFact3D(1);
  }
  // The dwell times follow the default bandwidths and base resolution, as the card sets them.
  fitDwellsToBandwidth(prot);
  // A 3D default measures the partitions its images per slab and slice oversampling give.
  fitPartitionsToSlab(prot);
  return prot;
}

} // namespace mrfw::tools
