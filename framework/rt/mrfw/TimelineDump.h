#pragma once
// Text dump of a recorded run (Mode::Full): one line per block, then one line per event with every
// value that defines it, so that moments, echo times and RF energy can be recomputed from the file
// alone. The format is documented in rt/mrfw/TimelineFormat.md.
#include "rt/mrfw/Recorder.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace mrfw::rt {

// The effective protocol as key/value text pairs (the protocol file's keys), for the dump's header.
using ProtocolKeys = std::vector<std::pair<std::string, std::string>>;

// Writes the run's blocks and events; with a protocol, its keys first (`P key=value` lines).
void writeTimeline(std::ostream& os, const RunView& run);
void writeTimeline(std::ostream& os, const RunView& run, const ProtocolKeys* pProtocol);
// Writes the run's summary lines (counts, played time, energy, maxima, findings).
void writeSummary(std::ostream& os, const Summary& s);

} // namespace mrfw::rt
