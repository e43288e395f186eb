#pragma once
// The event-block recorder. Every fRTEBInit, fRTEI, RTEvent::run, fRTEBFinish, wait and readout
// switch goes to mrfw::rt::recorder(). A finished block is checked (events inside the block and on
// the 10 us raster, amplitude and slew of the summed gradient waveforms, RF overlaps, RF peak
// voltage) and either kept whole (Mode::Full) or only counted (Mode::Summary).
//
// Reading the timeline in a test:
//   mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);  // clears; restores the mode afterwards
//   ... play ...
//   auto run = rec.lastRun();
//   for (const auto& b : run.blocks()) for (const auto& e : b.events()) { ... }
//   double m0 = run.block(0).moment(mrfw::rt::Axis::Read, 0, 1000);
//
// Times: event times are us relative to their block's start; block starts and the run-level
// helpers use the run clock (us since the recorder was cleared).
#include "common/NLSStatus.h"
#include "rt/RTEvent.h"
#include "rt/mrfw/Codes.h"
#include "rt/sROT_MATRIX.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mrfw::rt {

enum class Mode : uint8_t { Summary = 0, Full };
enum class BlockKind : uint8_t { Kernel = 0, Fill, TriggerWait, WakeupWait, Abandoned };
// Logical axes (the fRTEI slots) and physical axes (rotated by the block's matrix).
enum class Axis : uint8_t { Phase = 0, Read = 1, Slice = 2, X = 3, Y = 4, Z = 5 };
enum class SyncKind : uint8_t { Sync = 0, Osc, Wakeup };
// Role of an RF pulse (kept in EventRecord::axis).
enum class RFRole : uint8_t { Excitation = 0, Refocusing, Saturation, Inversion };

// Finding bits of a block, in the order of their statuses.
enum Finding : uint32_t {
  kFindNoBlock = 1u << 0,     // more than kMaxEvents events (0xE8250030)
  kFindOutside = 1u << 1,     // 0xE8250031
  kFindRaster = 1u << 2,      // 0xE8250032
  kFindAmplitude = 1u << 3,   // 0xE8250033
  kFindSlew = 1u << 4,        // 0xE8250034
  kFindRFOverlap = 1u << 5,   // 0xE8250036
  kFindRFVoltage = 1u << 6,   // 0xE8250037
  kFindRFUnprepared = 1u << 7, // 0xE8250010: an RF pulse played before its preparation succeeded
  kFindEventLimit = 1u << 8,   // 0xE8250035: a gradient beyond the limits it was prepared under
  kFindRFOnCarried = 1u << 9   // 0xE8250036: a saturation or inversion pulse under an earlier block's gradient
};

constexpr int kMaxEvents = 4096;
constexpr uint32_t kNoHeader = 0xFFFFFFFFu;

struct GradValues {
  int32_t u, f, d;
  int32_t reserved;
  double a;       // mT/m
  double maxMag;  // the event's own limits when played: maximum |amplitude| (mT/m) and
  double minRise; // minimum rise time (us per mT/m); 0 = none
};
struct RFValues {
  int32_t duration_us;
  float asymmetry;   // centre = time + asymmetry x duration
  double flip_deg;   // flip angle played
  double peak_V;     // peak voltage played
  double energy_Ws;
  float phase_deg;   // initial phase of the pulse
  float freq_Hz;     // frequency of the latest frequency/phase event at or before the RF start
};
struct ReadoutValues {
  int32_t columns;
  int32_t dwell_ns;
  uint32_t header;        // index of the recorded data header (Full mode), else kNoHeader
  uint16_t centreColumn;  // data header byte 64
  uint8_t enabled;        // played while readouts were enabled
  uint8_t reserved;
};
struct FreqPhaseValues {
  double freq_Hz;
  double phase_deg;
  uint8_t reset; // 1 for a prepNeg event
};
struct SyncValues {
  int32_t duration_us;
  int32_t channel;
  SyncKind kind;
};

// One event of a block (48 bytes).
struct EventRecord {
  int32_t time_us = 0;            // in the block
  EventKind kind = EventKind::Marker;
  uint8_t axis = 0xFF;            // gradients: logical axis 0 phase, 1 read, 2 slice; RF: RFRole; else 0xFF
  uint16_t ident = 0;             // interned ident (0 = none)
  union {
    GradValues grad;
    RFValues rf;
    ReadoutValues adc;
    FreqPhaseValues fp;
    SyncValues sync;
  };
  EventRecord() : grad{} {}

  const char* identText() const;  // the ident as played
  const char* familyText() const; // an external RF pulse's catalogue family, else ""
  // End of the event in the block (gradients: end of the ramp-down; readouts: columns x dwell).
  double end_us() const;
};
static_assert(sizeof(EventRecord) == 48, "event record layout");

// Inline: the checks ask it of every event.
inline double EventRecord::end_us() const {
  switch (kind) {
  case EventKind::Gradient: return double(time_us) + grad.u + grad.f + grad.d;
  case EventKind::RF: return double(time_us) + rf.duration_us;
  case EventKind::Readout: return double(time_us) + double(adc.columns) * adc.dwell_ns / 1000.0;
  case EventKind::Sync: return double(time_us) + sync.duration_us;
  default: return double(time_us);
  }
}

// One block (64 bytes).
struct BlockRecord {
  uint32_t index = 0;          // within the recorder
  uint32_t run = 0;
  int64_t start_us = 0;        // run clock
  int64_t duration_us = 0;     // a wait may last longer than 2^31 us
  uint32_t rotation = 0;       // interned matrix
  uint8_t adjUpdate = 0;       // adjustment-update value of fRTEBInit (0..255)
  BlockKind kind = BlockKind::Kernel;
  int16_t slice = -1;          // slice the loop played the block for (setSlice), -1 none
  uint32_t firstEvent = 0;
  uint32_t eventCount = 0;
  double rfEnergy_Ws = 0.0;
  uint32_t readouts = 0;
  NLS_STATUS status = 0;
  uint32_t findings = 0;
};
static_assert(sizeof(BlockRecord) == 64, "block record layout");

struct Summary {
  int64_t blocks = 0;             // finished blocks and waits
  int64_t events = 0;
  int64_t readoutsAcquired = 0;
  int64_t readoutsDisabled = 0;
  double rfEnergy_Ws = 0.0;
  int64_t playedTime_us = 0;
  std::array<double, 6> maxAmplitude{}; // mT/m, indexed by Axis
  std::array<double, 6> maxSlew{};      // mT/m per us
  int64_t blocksWithFindings = 0;
  uint32_t findings = 0;                // union of the finding bits
  int64_t abandonedBlocks = 0;          // left open and replaced by the next fRTEBInit
  int64_t discardedBlocks = 0;          // mrfw_fRTEBAbort
  int64_t firstFailingBlock = -1;
  NLS_STATUS firstFailure = 0;
};

class Recorder;

// A recorded readout of a run.
struct ReadoutView {
  const BlockRecord* block = nullptr;
  const EventRecord* event = nullptr;
  const unsigned char* header = nullptr; // 128 bytes as played, or null (Summary mode)
  double start_us = 0.0;                 // run clock
  uint16_t word16(int offset) const;
  uint32_t word32(int offset) const;
};

class BlockView {
public:
  BlockView(const Recorder* rec, const BlockRecord* b) : m_rec(rec), m_b(b) {}
  const BlockRecord& record() const { return *m_b; }
  const Recorder& owner() const { return *m_rec; }
  uint32_t index() const { return m_b->index; }
  int64_t start_us() const { return m_b->start_us; }
  int64_t duration_us() const { return m_b->duration_us; }
  BlockKind kind() const { return m_b->kind; }
  NLS_STATUS status() const { return m_b->status; }
  uint32_t findings() const { return m_b->findings; }
  const sROT_MATRIX& rotation() const;
  std::span<const EventRecord> events() const;
  bool hasIdent(const char* ident) const;
  // Integrals of the block's own gradients on an axis over [t1, t2] (block time; ramps past the
  // block end included).
  double moment(Axis axis, double t1, double t2) const;
  double firstMoment(Axis axis, double t1, double t2, double tRef) const;

private:
  const Recorder* m_rec;
  const BlockRecord* m_b;
};

class RunView {
public:
  RunView(const Recorder* rec, uint32_t run) : m_rec(rec), m_run(run) {}
  uint32_t id() const { return m_run; }
  const Summary& summary() const;
  std::vector<BlockView> blocks() const;
  size_t blockCount() const;
  BlockView block(size_t k) const; // k-th block of the run
  std::vector<BlockView> blocksByIdent(const char* ident) const;
  std::vector<ReadoutView> readouts() const;
  // Run-clock time of a readout's echo: start + centre column x dwell.
  double echoCentre(const ReadoutView& adc) const;
  // Run-clock times of every RF centre.
  std::vector<double> rfCentres() const;
  // Integrals over [t1, t2] on the run clock, across blocks.
  double moment(Axis axis, double t1, double t2) const;
  double firstMoment(Axis axis, double t1, double t2, double tRef) const;

private:
  const Recorder* m_rec;
  uint32_t m_run;
};

class Recorder {
public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Configuration.
  void setMode(Mode m) { m_mode = m; }
  Mode mode() const { return m_mode; }
  void setStrict(bool strict) { m_strict = strict; }
  bool strict() const { return m_strict; }
  // Forgets everything recorded (the mode and strictness stay).
  void clear();
  // Starts a new run (one per run_new or check); blocks before the first call belong to run 0.
  uint32_t beginRun();
  // Kind of the next block opened (fill blocks set Fill); reset to Kernel after each block.
  void setNextBlockKind(BlockKind kind) { m_nextKind = kind; }
  // Slice the following blocks are played for (the loop sets it before each call; -1 none; a new
  // run starts with -1).
  void setSlice(long lSlice) { m_slice = static_cast<int16_t>(lSlice >= 0 && lSlice < 0x7FFF ? lSlice : -1); }

  // Event-block operations behind the fRTEB functions.
  NLS_STATUS open(const sROT_MATRIX* rot, int adjUpdate);
  // An event of class E (inline: a caller that knows the event's class, e.g. fRTEI, calls its
  // final mrfw_kind and mrfw_fill directly; RTEvent asks the event).
  template <class E> NLS_STATUS add(long t_us, const E& ev, int axisSlot);
  NLS_STATUS mark(long t_us);
  NLS_STATUS finish();
  void abort();
  bool isOpen() const { return m_open; }
  // A wait of the given kind (trigger or wake-up) without events: advances the run clock.
  void recordWait(BlockKind kind, long duration_us);
  // fRTWaitForWakeup: waits (a WakeupWait block) for the time the wake-up source returns for the
  // current run clock; without a source the wait is 0 us. The physiology simulation installs one.
  // A negative time means the wake-up never comes: nothing is recorded and the result is
  // 0xE8250038.
  NLS_STATUS waitForWakeup();
  void setWakeupSource(std::function<long(int64_t now_us)> source) { m_wakeup = std::move(source); }

  // Streaming (Mode::Full): `sink` is called with each block as it is stored, its events and
  // readout headers in place. With `dropStored` the block is released after the call (its counts
  // and the run's summary stay; the run's views then hold no blocks), so a long run's memory stays
  // flat. An empty sink ends streaming. clear() forgets the sink.
  using BlockSink = std::function<void(const BlockView&)>;
  void setBlockSink(BlockSink sink, bool dropStored) {
    m_sink = std::move(sink);
    m_dropStored = m_sink != nullptr && dropStored;
  }

  void setReadoutEnable(bool on) { m_readoutEnabled = on; }
  bool readoutEnabled() const { return m_readoutEnabled; }

  // Run clock: the start of the next block (us since the recorder was cleared).
  int64_t now_us() const { return m_now; }
  // Summary over everything since clear().
  const Summary& totals() const { return m_totals; }
  RunView lastRun() const { return RunView(this, static_cast<uint32_t>(m_runs.size() - 1)); }
  RunView run(uint32_t id) const { return RunView(this, id); }
  uint32_t runCount() const { return static_cast<uint32_t>(m_runs.size()); }

  // Arenas (Full mode).
  const std::vector<BlockRecord>& blockArena() const { return m_blocks; }
  const std::vector<EventRecord>& eventArena() const { return m_events; }
  const unsigned char* header(uint32_t i) const;
  const sROT_MATRIX& rotation(uint32_t i) const { return m_rotations[i]; }
  const char* identText(uint16_t id) const;
  // The catalogue family of a recorded RF event of the event arena ("" when it has none).
  const char* rfFamily(const EventRecord& e) const;

  // Ident interning (RTEvent caches the id per generation).
  uint16_t internIdent(const char* ident);
  uint32_t generation() const { return m_generation; }

  struct RunInfo {
    uint32_t firstBlock = 0; // arena index of the first block (Full mode)
    uint32_t blockCount = 0; // blocks in the arena
    Summary summary;
  };
  const RunInfo& runInfo(uint32_t id) const { return m_runs[id]; }

private:
  NLS_STATUS roomForEvent();
  EventRecord& recordAt(long t_us); // a new event of the open block
  // What only a kept block shows: the event's ident, an RF pulse's family and a readout's header.
  void addFull(EventRecord& rec, const RTEvent& ev, uint32_t index);

  struct Tail { // a ramp-down running past its block's end, physical axes
    double t0, t1;           // relative to the current block's start
    double g0[3], g1[3];     // physical values at t0, t1
    double l0[3], l1[3];     // logical values at t0, t1 (they count where the rotation stays)
    uint32_t rotation;       // interned matrix of the block it started in
    int axis;                // logical axis of the gradient it belongs to
    double slewLimit;        // that gradient's own rise time as a slew limit (0: none)
  };

  uint32_t internRotation(const sROT_MATRIX& m);
  void checkBlock(BlockRecord& b);
  void checkGradients(BlockRecord& b, uint32_t& findings, Summary& s);
  void account(BlockRecord& b); // after checkBlock, which counts the block's readouts
  void storeBlock(const BlockRecord& b);

  Mode m_mode = Mode::Summary;
  bool m_strict = true;
  bool m_readoutEnabled = true;
  uint32_t m_generation = 1;
  BlockKind m_nextKind = BlockKind::Kernel;
  int16_t m_slice = -1;
  std::function<long(int64_t)> m_wakeup;
  BlockSink m_sink;
  bool m_dropStored = false;

  // Open block.
  bool m_open = false;
  bool m_hasMarker = false;
  bool m_overflow = false;
  bool m_rfUnprepared = false;
  bool m_waitBlock = false;
  long m_lastMarker = 0;
  int m_adjUpdate = 0;
  sROT_MATRIX m_rot;
  uint32_t m_rotIndex = 0;
  std::vector<EventRecord> m_scratch;
  std::vector<std::array<unsigned char, 128>> m_scratchHeaders;
  uint32_t m_scratchHeaderCount = 0;
  std::vector<std::pair<uint32_t, uint16_t>> m_scratchFamilies; // scratch index, interned family

  // Check scratch (keeps its capacity). The gradient sweep of a block depends on its amplitudes
  // only through the values it sums: the breakpoints, the gradients on at each and the pieces of
  // their waveforms there depend on the block's shape (event times, ramps, axes, own limits, the
  // ramps carried in), so each shape is compiled once and evaluated with every block's amplitudes.
  struct Shape; // one allocation: a header and its tables
  struct ShapeFree {
    void operator()(Shape* sh) const;
  };
  struct ShapeSlot {
    uint64_t hash = 0; // of the shape's key
    std::unique_ptr<Shape, ShapeFree> shape;
  };
  Shape& shapeOf(double duration);
  std::unique_ptr<Shape, ShapeFree> compileShape(double duration);
  struct SweepResult;
  void sweep(Shape& sh, const BlockRecord& b);
  std::vector<uint64_t> m_shapeKey; // the open block's shape key
  std::vector<ShapeSlot> m_shapes;  // compiled shapes, by key hash
  std::vector<double> m_amps;       // the open block's gradient amplitudes, in event order
  std::vector<Tail> m_tails, m_nextTails;
  uint32_t m_acquired = 0; // the checked block's readouts played while enabled

  // Recorded.
  int64_t m_now = 0;
  uint32_t m_blockCounter = 0;
  int64_t m_readoutCounter = 0;
  Summary m_totals;
  std::vector<RunInfo> m_runs;
  std::vector<BlockRecord> m_blocks;
  std::vector<EventRecord> m_events;
  std::vector<std::array<unsigned char, 128>> m_headers;
  std::vector<sROT_MATRIX> m_rotations;
  std::vector<std::array<char, RTEvent::kIdentSize>> m_idents;
  std::vector<std::pair<uint32_t, uint16_t>> m_families; // event-arena index, interned family
};

Recorder& recorder();

// An event needs an open block with room left (an overflowing block fails at its finish).
inline NLS_STATUS Recorder::roomForEvent() {
  if (!m_open) return kNoBlock;
  if (m_scratch.size() >= static_cast<size_t>(kMaxEvents)) {
    m_overflow = true;
    return kNoBlock;
  }
  return kOk;
}

// The record is made in place: filled field by field and then copied whole, it would be read
// back before its parts are stored.
inline EventRecord& Recorder::recordAt(long t_us) {
  EventRecord& rec = m_scratch.emplace_back();
  rec.time_us = static_cast<int32_t>(std::clamp<long>(t_us, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
  return rec;
}

template <class E> NLS_STATUS Recorder::add(long t_us, const E& ev, int axisSlot) {
  if (const NLS_STATUS room = roomForEvent(); room != kOk) return room;
  const EventKind kind = ev.mrfw_kind();
  if (kind == EventKind::Gradient && (axisSlot < 0 || axisSlot > 2)) return kInvalidNumber;
  const auto index = static_cast<uint32_t>(m_scratch.size());
  EventRecord& rec = recordAt(t_us);
  rec.kind = kind;
  if (kind == EventKind::Gradient) rec.axis = static_cast<uint8_t>(axisSlot);
  const NLS_STATUS code = ev.mrfw_fill(rec);
  if (kind == EventKind::RF && code == kRFInvalid) {
    m_rfUnprepared = true;
  } else if (isFailure(code)) {
    m_scratch.pop_back();
    return code;
  }
  if (kind == EventKind::Readout) {
    rec.adc.enabled = m_readoutEnabled ? 1 : 0;
    rec.adc.header = kNoHeader;
    ++m_readoutCounter;
  }
  if (m_mode == Mode::Full) addFull(rec, ev, index);
  return code == kRFInvalid ? code : kOk;
}

// Clears the recorder and sets a mode; restores the previous mode when it goes out of scope.
class ScopedRecorder {
public:
  explicit ScopedRecorder(Mode mode = Mode::Full);
  ~ScopedRecorder();
  ScopedRecorder(const ScopedRecorder&) = delete;
  ScopedRecorder& operator=(const ScopedRecorder&) = delete;
  Recorder& operator*() const { return recorder(); }
  Recorder* operator->() const { return &recorder(); }
  RunView lastRun() const { return recorder().lastRun(); }

private:
  Mode m_previous;
  bool m_previousStrict;
};

// Physical index (0..2) of a physical Axis, or logical index of a logical one.
inline bool isPhysical(Axis a) { return static_cast<int>(a) >= 3; }

} // namespace mrfw::rt
