#pragma once
// Text dump of a recorded run (Mode::Full): one line per block, then one line per event with every
// value that defines it, so that moments, echo times and RF energy can be recomputed from the file
// alone. The format is documented in rt/mrfw/TimelineFormat.md.
#include "rt/mrfw/Recorder.h"

#include <ostream>

namespace mrfw::rt {

// Writes the run's blocks and events.
void writeTimeline(std::ostream& os, const RunView& run);
// Writes the run's summary lines (counts, played time, energy, maxima, findings).
void writeSummary(std::ostream& os, const Summary& s);

} // namespace mrfw::rt
