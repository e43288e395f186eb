#pragma once
// Text dump of a recorded run (Mode::Full): one line per block, then one line per event with every
// value that defines it, so that moments, echo times and RF energy can be recomputed from the file
// alone. The format is documented in rt/mrfw/TimelineFormat.md.
#include "rt/mrfw/Recorder.h"

#include <istream>
#include <memory>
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
// The dump written as the run plays: each block's lines go to a spill stream as the recorder stores
// the block (Recorder::setBlockSink), so the recorder may drop it; at the end writeRun writes a
// run's head (which needs its block count) and copies its block lines, byte for byte what
// writeTimeline writes for the run.
class TimelineStream {
public:
  explicit TimelineStream(std::ostream& spill);
  ~TimelineStream();
  TimelineStream(const TimelineStream&) = delete;
  TimelineStream& operator=(const TimelineStream&) = delete;

  // The recorder's sink: the block's lines.
  void block(const BlockView& b);
  // After the run: everything written to the spill stream.
  void flush();
  // The head ("# mrfw-timeline 1", the protocol's keys when given, "run ID blocks=N") and the block
  // lines of run `id` read back from the spill stream; false when the spill stream or `os` failed.
  bool writeRun(std::ostream& os, std::istream& spill, uint32_t id, uint64_t blocks,
                const ProtocolKeys* pProtocol) const;

private:
  struct Lines;
  struct Run {
    uint32_t id;
    uint64_t begin; // offset of its first block line in the spill stream
    uint64_t blocks;
  };
  std::ostream& m_spill;
  std::unique_ptr<Lines> m_lines;
  std::vector<Run> m_runs;
  uint64_t m_end = 0;
};

// Writes the run's summary lines (counts, played time, energy, maxima, findings).
void writeSummary(std::ostream& os, const Summary& s);

} // namespace mrfw::rt
