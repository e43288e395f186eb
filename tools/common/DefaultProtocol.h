#pragma once
// The default protocol of a sequence: the neutral MrProt, then each declared limit's default
// written to its protocol field (limits/mrfw/LimitTable.h) in declaration order; then the dwell
// time of every contrast from its bandwidth and the base resolution (protocol/mrfw/Bandwidth.h).
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"

#include <string>
#include <vector>

namespace mrfw::tools {

// A default whose field cannot take it is skipped; each skip is reported in `warnings` (when
// given) as "<setter>: <reason>".
MrProt buildDefaultProtocol(const SeqLim& lim, std::vector<std::string>* warnings = nullptr);

} // namespace mrfw::tools
