#include "rt/mrfw/Recorder.h"

#include "common/Context.h"
#include "common/Raster.h"
#include "config/System.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/Waveform.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>

namespace mrfw::rt {
namespace {

constexpr double kRel = 1e-9;

Trapezoid trapezoidOf(const EventRecord& e, double shift = 0.0) {
  return Trapezoid{e.time_us + shift, double(e.grad.u), double(e.grad.f), double(e.grad.d), e.grad.a};
}

bool onRaster(long t) { return mrfw::onRaster(t); }

NLS_STATUS statusOf(uint32_t findings) {
  static constexpr std::pair<uint32_t, NLS_STATUS> order[] = {
      {kFindNoBlock, kNoBlock},         {kFindOutside, kOutsideBlock}, {kFindRaster, kBlockRaster},
      {kFindAmplitude, kBlockAmplitude}, {kFindSlew, kBlockSlew},      {kFindEventLimit, kEventLimit},
      {kFindRFOverlap, kRFOverlap},     {kFindRFOnCarried, kRFOverlap},
      {kFindRFVoltage, kBlockRFVoltage}, {kFindRFUnprepared, kRFInvalid}};
  for (const auto& [bit, code] : order)
    if (findings & bit) return code;
  return kOk;
}

const bool registered = mrfw::registerReset("rt.recorder", [] {
  Recorder& r = recorder();
  r.clear();
  r.setMode(Mode::Summary);
  r.setStrict(true);
  r.setWakeupSource(nullptr);
});

} // namespace

Recorder& recorder() {
  static Recorder instance;
  return instance;
}

const char* EventRecord::identText() const { return recorder().identText(ident); }
const char* EventRecord::familyText() const { return recorder().rfFamily(*this); }

Recorder::Recorder() {
  (void)registered;
  m_runs.resize(1);
  m_rotations.push_back(sROT_MATRIX{});
  m_idents.push_back({});
}

// Everything recorded is forgotten; the buffers keep their capacity, and the compiled gradient
// shapes stay (they depend on no recorded state).
void Recorder::clear() {
  m_readoutEnabled = true;
  ++m_generation;
  m_nextKind = BlockKind::Kernel;
  m_slice = -1;
  m_sink = nullptr;
  m_dropStored = false;
  m_open = m_hasMarker = m_overflow = m_rfUnprepared = m_waitBlock = false;
  m_lastMarker = 0;
  m_adjUpdate = 0;
  m_rot = sROT_MATRIX{};
  m_rotIndex = 0;
  m_scratch.clear();
  m_scratchHeaderCount = 0;
  m_scratchFamilies.clear();
  m_tails.clear();
  m_nextTails.clear();
  m_now = 0;
  m_blockCounter = 0;
  m_readoutCounter = 0;
  m_totals = Summary{};
  m_runs.assign(1, RunInfo{});
  m_blocks.clear();
  m_events.clear();
  m_headers.clear();
  m_rotations.assign(1, sROT_MATRIX{});
  m_idents.assign(1, {});
  m_families.clear();
}

uint32_t Recorder::beginRun() {
  RunInfo info;
  info.firstBlock = static_cast<uint32_t>(m_blocks.size());
  m_runs.push_back(info);
  m_slice = -1;
  m_readoutCounter = 0;
  return static_cast<uint32_t>(m_runs.size() - 1);
}

uint16_t Recorder::internIdent(const char* ident) {
  if (ident == nullptr || ident[0] == '\0') return 0;
  for (size_t i = 1; i < m_idents.size(); ++i)
    if (std::strncmp(m_idents[i].data(), ident, RTEvent::kIdentSize) == 0) return static_cast<uint16_t>(i);
  if (m_idents.size() >= 0xFFFF) return 0;
  std::array<char, RTEvent::kIdentSize> text{};
  std::strncpy(text.data(), ident, RTEvent::kIdentSize - 1);
  m_idents.push_back(text);
  return static_cast<uint16_t>(m_idents.size() - 1);
}

const char* Recorder::identText(uint16_t id) const {
  return id < m_idents.size() ? m_idents[id].data() : "";
}

const char* Recorder::rfFamily(const EventRecord& e) const {
  if (m_events.empty() || &e < m_events.data() || &e >= m_events.data() + m_events.size()) return "";
  const auto index = static_cast<uint32_t>(&e - m_events.data());
  const auto it = std::lower_bound(m_families.begin(), m_families.end(), std::make_pair(index, uint16_t{0}));
  return it != m_families.end() && it->first == index ? identText(it->second) : "";
}

const unsigned char* Recorder::header(uint32_t i) const {
  return i < m_headers.size() ? m_headers[i].data() : nullptr;
}

uint32_t Recorder::internRotation(const sROT_MATRIX& m) {
  auto same = [&](const sROT_MATRIX& o) { return std::memcmp(o.dMat, m.dMat, sizeof(m.dMat)) == 0; };
  if (same(m_rotations[m_rotIndex])) return m_rotIndex;
  for (size_t i = 0; i < m_rotations.size(); ++i)
    if (same(m_rotations[i])) return static_cast<uint32_t>(i);
  m_rotations.push_back(m);
  return static_cast<uint32_t>(m_rotations.size() - 1);
}

NLS_STATUS Recorder::open(const sROT_MATRIX* rot, int adjUpdate) {
  if (m_open) {
    // The block left open is abandoned: kept (Full) for inspection, never played.
    BlockRecord b;
    b.index = m_blockCounter++;
    b.run = static_cast<uint32_t>(m_runs.size() - 1);
    b.start_us = m_now;
    b.kind = BlockKind::Abandoned;
    b.rotation = m_rotIndex;
    b.adjUpdate = static_cast<uint8_t>(std::clamp(m_adjUpdate, 0, 255));
    b.slice = m_slice;
    b.eventCount = static_cast<uint32_t>(m_scratch.size());
    b.status = kNoBlock;
    ++m_totals.abandonedBlocks;
    ++m_runs.back().summary.abandonedBlocks;
    storeBlock(b);
  }
  m_open = true;
  m_hasMarker = false;
  m_overflow = false;
  m_rfUnprepared = false;
  m_lastMarker = 0;
  m_adjUpdate = adjUpdate;
  m_rot = rot != nullptr ? *rot : sROT_MATRIX{};
  m_rotIndex = internRotation(m_rot);
  m_scratch.clear();
  m_scratchHeaderCount = 0;
  m_scratchFamilies.clear();
  return kOk;
}

void Recorder::abort() {
  if (!m_open) return;
  m_open = false;
  m_scratch.clear();
  m_scratchHeaderCount = 0;
  m_nextKind = BlockKind::Kernel;
  ++m_totals.discardedBlocks;
  ++m_runs.back().summary.discardedBlocks;
}

// What only a kept block shows: the event's ident, an RF pulse's family and a readout's header.
void Recorder::addFull(EventRecord& rec, const RTEvent& ev, uint32_t index) {
  rec.ident = ev.mrfw_identId();
  if (rec.kind == EventKind::RF) {
    if (const char* family = ev.mrfw_family(); family != nullptr && family[0] != '\0')
      m_scratchFamilies.emplace_back(index, internIdent(family));
  }
  if (rec.kind == EventKind::Readout) {
    const unsigned char* hdr = ev.mrfw_header();
    if (hdr != nullptr) {
      if (m_scratchHeaders.size() <= m_scratchHeaderCount) m_scratchHeaders.emplace_back();
      auto& copy = m_scratchHeaders[m_scratchHeaderCount];
      std::memcpy(copy.data(), hdr, copy.size());
      // Scan counter and the run clock's low 32 bits as seen by the receiver (the counter already
      // counts this readout).
      const uint32_t scan = static_cast<uint32_t>(m_readoutCounter - 1);
      const uint32_t clock = static_cast<uint32_t>(m_now + rec.time_us);
      std::memcpy(copy.data() + 0, &scan, 4);
      std::memcpy(copy.data() + 4, &clock, 4);
      rec.adc.header = m_scratchHeaderCount++;
    }
  }
}

NLS_STATUS Recorder::mark(long t_us) {
  if (const NLS_STATUS room = roomForEvent(); room != kOk) return room;
  recordAt(t_us).kind = EventKind::Marker;
  if (!m_hasMarker || t_us > m_lastMarker) m_lastMarker = t_us;
  m_hasMarker = true;
  return kOk;
}

void Recorder::recordWait(BlockKind kind, long duration_us) {
  open(nullptr, 0);
  m_nextKind = kind;
  m_waitBlock = true;
  mark(std::max(0L, duration_us));
  finish();
  m_waitBlock = false;
}

NLS_STATUS Recorder::waitForWakeup() {
  if (m_open) return kNoBlock;
  const long wait = m_wakeup ? m_wakeup(m_now) : 0L;
  if (wait < 0) return kWakeupNever;
  recordWait(BlockKind::WakeupWait, wait);
  return kOk;
}

NLS_STATUS Recorder::finish() {
  if (!m_open) return kNoBlock;
  BlockRecord b;
  b.index = m_blockCounter++;
  b.run = static_cast<uint32_t>(m_runs.size() - 1);
  b.start_us = m_now;
  b.rotation = m_rotIndex;
  b.adjUpdate = static_cast<uint8_t>(std::clamp(m_adjUpdate, 0, 255));
  b.slice = m_slice;
  b.kind = m_nextKind;
  b.eventCount = static_cast<uint32_t>(m_scratch.size());
  long duration = 0;
  if (m_hasMarker) {
    duration = m_lastMarker;
  } else {
    for (const auto& e : m_scratch) {
      double end = e.kind == EventKind::Gradient ? double(e.time_us) + e.grad.u + e.grad.f : e.end_us();
      duration = std::max(duration, static_cast<long>(std::ceil(end - 1e-9)));
    }
  }
  b.duration_us = std::max<int64_t>(0, duration);
  checkBlock(b);
  account(b);
  storeBlock(b);
  m_now += b.duration_us;
  m_open = false;
  m_nextKind = BlockKind::Kernel;
  return b.status;
}

void Recorder::checkBlock(BlockRecord& b) {
  const auto& cfg = mrfw::cfg::system();
  const double D = b.duration_us;
  uint32_t findings = m_overflow ? kFindNoBlock : 0u;
  if (m_rfUnprepared) findings |= kFindRFUnprepared;
  m_acquired = 0;

  const size_t count = m_scratch.size();
  for (size_t i = 0; i < count; ++i) {
    EventRecord& e = m_scratch[i];
    if (e.time_us < 0) findings |= kFindOutside;
    switch (e.kind) {
    case EventKind::Gradient:
      if (!onRaster(e.time_us) || !onRaster(e.grad.u) || !onRaster(e.grad.f) || !onRaster(e.grad.d))
        findings |= kFindRaster;
      if (double(e.time_us) + e.grad.u + e.grad.f > D) findings |= kFindOutside;
      break;
    case EventKind::RF: {
      if (e.end_us() > D) findings |= kFindOutside;
      if (e.rf.peak_V > cfg.rf.txMax_V * (1.0 + kRel)) findings |= kFindRFVoltage;
      b.rfEnergy_Ws += e.rf.energy_Ws;
      // In one pass over the block: the frequency of the latest frequency/phase event at or before
      // the RF start; RF on a later RF, RF on an enabled readout.
      const EventRecord* fp = nullptr;
      const double end = e.end_us();
      for (size_t j = 0; j < count; ++j) {
        const auto& o = m_scratch[j];
        if (o.kind == EventKind::FreqPhase) {
          if (o.time_us <= e.time_us && (!fp || o.time_us >= fp->time_us)) fp = &o;
        } else if ((o.kind == EventKind::RF && j > i) || (o.kind == EventKind::Readout && o.adc.enabled)) {
          if (std::max<double>(e.time_us, o.time_us) < std::min(end, o.end_us())) findings |= kFindRFOverlap;
        }
      }
      e.rf.freq_Hz = fp ? static_cast<float>(fp->fp.freq_Hz) : 0.0f;
      // A saturation or inversion pulse under a gradient carried in from an earlier block: the
      // block that played it ended before its gradient did, and its ramp runs under this
      // preparation pulse. (A kernel split into blocks carries its gradients into its own
      // excitation and refocusing.)
      if (e.axis == static_cast<uint8_t>(RFRole::Saturation) || e.axis == static_cast<uint8_t>(RFRole::Inversion))
        for (const auto& tl : m_tails)
          if (std::max<double>(e.time_us, tl.t0) < std::min(end, tl.t1)) findings |= kFindRFOnCarried;
      break;
    }
    case EventKind::Readout:
      if (e.end_us() > D + 1e-9) findings |= kFindOutside;
      ++b.readouts;
      if (e.adc.enabled) ++m_acquired;
      break;
    default:
      if (e.end_us() > D) findings |= kFindOutside;
      break;
    }
  }
  if (!m_waitBlock && !onRaster(b.duration_us)) findings |= kFindRaster;

  checkGradients(b, findings, m_runs.back().summary);
  b.findings = findings;
  const NLS_STATUS code = statusOf(findings);
  b.status = (m_strict || !isFailure(code)) ? code : kOk;
}

// ---- gradient sweep ----
//
// The gradients of a block are checked at the sorted breakpoints of their waveforms (and of the
// ramps carried in): the summed values just left and right of each breakpoint on the logical and
// physical axes give the amplitudes and slews; each gradient's own rise time is checked wherever
// one of its ramps runs. All of this except the values depends on the block's shape only, so the
// shape is compiled once into the breakpoints, the pieces of the gradients on at each (zero, the
// amplitude, or amplitude x n / den) and the checks that apply there; a block evaluates them with
// its amplitudes, in the same order and with the same operations as a direct sweep.
//
// A compiled shape lives in one allocation (a header and its tables after it, with the values of
// the last block evaluated on it): a long run holds thousands of shapes, and each is visited once
// per run. Times are whole microseconds (event times, ramps, block durations and the carried ramps'
// ends are integers), so the breakpoints are kept as int32 and converted exactly at use (a shape
// whose breakpoints do not fit keeps them as doubles); the pieces keep the doubles the sweep
// multiplies by, which saves converting them in every sweep.
namespace {

// The value of a piece of a gradient waveform with amplitude a: 0: zero, 1: the amplitude,
// 2: amplitude x n / den (on a ramp).
inline double pieceValue(unsigned kind, double n, double den, double a) {
  return kind == 0 ? 0.0 : kind == 1 ? a : a * n / den;
}

// A piece of a gradient waveform at a breakpoint.
struct Piece {
  uint8_t kind = 0;
  int32_t n = 0, den = 1;
  double value(double a) const { return pieceValue(kind, n, den, a); }
};

// The compiled shapes' table: a shape takes the first free or matching slot of the few from its
// hash on; when they all hold others, it replaces the one at its hash.
constexpr size_t kShapeSlots = 8192;
constexpr size_t kShapeProbes = 8;

uint64_t bitsOf(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

bool isInt32(double v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max() &&
         double(static_cast<int32_t>(v)) == v;
}

// The slew limit of a gradient's own minimum rise time (0: none; a gradient of zero amplitude has
// no ramps to limit).
double ownSlewLimit(const GradValues& g) {
  return g.minRise > 0.0 && g.a != 0.0 ? (1.0 / g.minRise) * (1.0 + kRel) + 1e-12 : 0.0;
}

// The piece of a trapezoid just left or right of t (the ramps of zero length jump there). On a
// ramp, n is at most the ramp's length: both are whole microseconds.
Piece pieceAt(double t0, double u, double f, double d, double t, bool left) {
  const double tu = t0 + u, tf = tu + f, te = tf + d;
  auto ramp = [](double n, double den) {
    assert(isInt32(n) && isInt32(den));
    return Piece{2, static_cast<int32_t>(n), static_cast<int32_t>(den)};
  };
  if (left ? t <= t0 : t < t0) return Piece{};
  if (left ? t > te : t >= te) return Piece{};
  if (left ? t <= tu : t < tu) return u > 0.0 ? ramp(t - t0, u) : (left ? Piece{} : Piece{1});
  if (left ? t <= tf : t < tf) return Piece{1};
  return d > 0.0 ? ramp(te - t, d) : (left ? Piece{1} : Piece{});
}

} // namespace

// What the gradient sweep of a block found, and the values it was found for (with the shape's
// arrays of amplitudes and carried ramps).
struct Recorder::SweepResult {
  bool valid = false;
  uint32_t findings = 0;    // own rise-time findings (the amplitude and slew limits follow from amp, slew)
  double amp[6] = {}, slew[6] = {};
  double rot[3][3] = {};
};

struct Recorder::Shape {
  struct Term { // a gradient on at a breakpoint
    uint16_t grad;   // index among the block's gradients, in event order
    uint8_t axis;
    uint8_t kind[2]; // of the left and right pieces
    double n[2], den[2]; // whole microseconds; doubles, as the sweep uses them
  };
  struct Check { // a gradient with its own rise time, on at a breakpoint
    uint16_t grad;
    uint8_t axis;
    uint8_t what;    // kRampAtMid: one of its ramps runs between the previous breakpoint and this
                     // one; kJump: a ramp of zero length at this breakpoint
  };
  struct Break { // its terms and checks follow those of the breakpoints before it
    int32_t t, dt;   // see `times` for a wide shape
    uint16_t terms, checks;
    uint8_t tailsOn; // the union of the carried ramps' flags here
  };
  struct NextTail { // a ramp-down running past the block end
    double t0, t1;  // relative to the next block's start
    double slewLimit;
    uint16_t grad;
    uint8_t axis;
    Piece v0;       // value at t0
  };
  enum : uint8_t { kRampAtMid = 1, kJump = 2 };
  // Per breakpoint and carried ramp (breakpoint x ramps + ramp): where the ramp runs there.
  enum : uint8_t { kLeftOn = 1, kLeftAtStart = 2, kRightOn = 4, kMidOn = 8 };

  uint32_t keyWords = 0, grads = 0, tails = 0, breaks = 0, nexts = 0, ownNexts = 0;
  bool wide = false; // breakpoint times beyond int32: the doubles in `times` count
  // The last block evaluated on this shape: what the sweep found (a block with the same values
  // finds the same).
  SweepResult last;
  // Byte offsets of the arrays from the header; the most used first.
  uint32_t oKey = 0, oAmps = 0, oTails = 0, oNext = 0, oSource = 0, oBreaks = 0, oTerms = 0, oChecks = 0,
           oSlew = 0, oOwnNext = 0, oTimes = 0, oFlags = 0;

  template <class T> T* at(uint32_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<std::byte*>(this) + offset);
  }
  template <class T> const T* at(uint32_t offset) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const std::byte*>(this) + offset);
  }
  const uint64_t* key() const { return at<uint64_t>(oKey); }
  double* lastAmps() { return at<double>(oAmps); }           // [grads]
  Tail* lastTails() { return at<Tail>(oTails); }             // [tails]: the ramps carried in
  Tail* lastNext() { return at<Tail>(oNext); }               // [nexts]: the ramps carried out
  int32_t* lastSource() { return at<int32_t>(oSource); }     // [nexts]: -1 from this block, else the carried ramp it continues
  const Break* breakTable() const { return at<Break>(oBreaks); }
  const Term* terms() const { return at<Term>(oTerms); }
  const Check* checks() const { return at<Check>(oChecks); }
  const double* slewLimits() const { return at<double>(oSlew); } // [grads]
  const NextTail* ownNext() const { return at<NextTail>(oOwnNext); } // [ownNexts]
  const double* times() const { return at<double>(oTimes); } // [2 x breaks] t, dt (wide)
  const uint8_t* tailFlags() const { return at<uint8_t>(oFlags); } // [breaks x tails]
};
static_assert(kMaxEvents <= 0xFFFF, "gradient indices and counts per breakpoint fit 16 bits");

void Recorder::ShapeFree::operator()(Shape* sh) const { ::operator delete(sh); }

Recorder::~Recorder() = default;

Recorder::Shape& Recorder::shapeOf(double duration) {
  // Four interleaved lanes: one chain of multiplications would wait on each word.
  constexpr uint64_t kPrime = 1099511628211ull;
  uint64_t lane[4] = {1469598103934665603ull, 1, 2, 3};
  const size_t words = m_shapeKey.size();
  for (size_t i = 0; i < words; ++i) lane[i & 3] = (lane[i & 3] ^ m_shapeKey[i]) * kPrime;
  const uint64_t h = ((lane[0] * kPrime ^ lane[1]) * kPrime ^ lane[2]) * kPrime ^ lane[3];
  if (m_shapes.empty()) m_shapes.resize(kShapeSlots);
  const size_t home = (h ^ (h >> 29)) % kShapeSlots;
  // The hash beside the pointer: a slot of another shape is passed without reading that shape.
  for (size_t i = 0; i < kShapeProbes; ++i) {
    ShapeSlot& s = m_shapes[(home + i) % kShapeSlots];
    if (!s.shape) {
      s.hash = h;
      s.shape = compileShape(duration);
      return *s.shape;
    }
    if (s.hash == h && s.shape->keyWords == words &&
        std::memcmp(s.shape->key(), m_shapeKey.data(), words * sizeof(uint64_t)) == 0)
      return *s.shape;
  }
  ShapeSlot& s = m_shapes[home];
  s.shape.reset();
  s.hash = h;
  s.shape = compileShape(duration);
  return *s.shape;
}

std::unique_ptr<Recorder::Shape, Recorder::ShapeFree> Recorder::compileShape(double D) {
  // What compiling works in (kept, so that compiling allocates only the shape itself).
  struct Span {
    double t0, u, f, d, t3, slewLimit;
    int axis;
    uint32_t grad;
  };
  struct CompileScratch {
    std::vector<Span> spans;
    std::vector<double> breaks, slewLimits;
    std::vector<uint32_t> active;
    std::vector<Shape::Break> table;
    std::vector<Shape::Term> terms;
    std::vector<Shape::Check> checks;
    std::vector<Shape::NextTail> nextTails;
    std::vector<uint8_t> tailFlags;
  };
  static_assert(std::is_trivially_destructible_v<Shape> && std::is_trivially_copyable_v<Tail>, "a shape is raw memory");
  static CompileScratch scratch; // the recorder is played from one thread
  std::vector<Span>& spans = scratch.spans;
  std::vector<double>& breaks = scratch.breaks;
  spans.clear();
  scratch.slewLimits.clear();
  breaks.assign({0.0, D});
  uint32_t grad = 0;
  for (const auto& e : m_scratch) {
    if (e.kind != EventKind::Gradient) continue;
    const double t0 = e.time_us, t1 = t0 + e.grad.u, t2 = t1 + e.grad.f, t3 = t2 + e.grad.d;
    spans.push_back(Span{t0, double(e.grad.u), double(e.grad.f), double(e.grad.d), t3, ownSlewLimit(e.grad), e.axis, grad++});
    scratch.slewLimits.push_back(spans.back().slewLimit);
    for (double t : {t0, t1, t2, t3})
      if (t >= 0.0 && t <= D) breaks.push_back(t);
  }
  for (const auto& tl : m_tails)
    for (double t : {tl.t0, tl.t1})
      if (t >= 0.0 && t <= D) breaks.push_back(t);
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.t0 < y.t0; });
  const bool wide = !std::all_of(breaks.begin(), breaks.end(), isInt32);

  auto& table = scratch.table;
  auto& terms = scratch.terms;
  auto& checks = scratch.checks;
  auto& flagTable = scratch.tailFlags;
  table.clear();
  terms.clear();
  checks.clear();
  flagTable.clear();
  // The gradients on at t are those started by t and not ended before it, in start order.
  size_t next = 0;
  std::vector<uint32_t>& active = scratch.active;
  active.clear();
  for (size_t k = 0; k < breaks.size(); ++k) {
    const double t = breaks[k];
    const double dt = k > 0 ? t - breaks[k - 1] : 0.0, mid = t - 0.5 * dt;
    const size_t firstTerm = terms.size(), firstCheck = checks.size();
    uint8_t tailsOn = 0;
    while (next < spans.size() && spans[next].t0 <= t) active.push_back(static_cast<uint32_t>(next++));
    std::erase_if(active, [&](uint32_t i) { return spans[i].t3 < t; });
    for (uint32_t i : active) {
      const Span& g = spans[i];
      const Piece left = pieceAt(g.t0, g.u, g.f, g.d, t, true), right = pieceAt(g.t0, g.u, g.f, g.d, t, false);
      // A gradient that is zero on both sides adds nothing to the sums.
      if (left.kind != 0 || right.kind != 0)
        terms.push_back(Shape::Term{static_cast<uint16_t>(g.grad), static_cast<uint8_t>(g.axis),
                                    {left.kind, right.kind}, {double(left.n), double(right.n)},
                                    {double(left.den), double(right.den)}});
      if (g.slewLimit <= 0.0) continue;
      const double t1 = g.t0 + g.u, t2 = t1 + g.f;
      const bool rampAtMid = dt > 0 && ((mid > g.t0 && mid < t1) || (mid > t2 && mid < g.t3));
      const bool jump = (g.u == 0 && t == g.t0) || (g.d == 0 && t == t2);
      if (rampAtMid || jump)
        checks.push_back(Shape::Check{static_cast<uint16_t>(g.grad), static_cast<uint8_t>(g.axis),
                                      static_cast<uint8_t>((rampAtMid ? Shape::kRampAtMid : 0) | (jump ? Shape::kJump : 0))});
    }
    for (const auto& tl : m_tails) {
      uint8_t flags = 0;
      if (t > tl.t0 && t <= tl.t1) flags |= Shape::kLeftOn;
      else if (t == tl.t0) flags |= Shape::kLeftAtStart;
      if (t >= tl.t0 && t < tl.t1) flags |= Shape::kRightOn;
      if (dt > 0 && mid > tl.t0 && mid < tl.t1) flags |= Shape::kMidOn;
      flagTable.push_back(flags);
      tailsOn |= flags;
    }
    table.push_back(Shape::Break{wide ? 0 : static_cast<int32_t>(t), wide ? 0 : static_cast<int32_t>(dt),
                                 static_cast<uint16_t>(terms.size() - firstTerm),
                                 static_cast<uint16_t>(checks.size() - firstCheck), tailsOn});
  }
  auto& ownNext = scratch.nextTails;
  ownNext.clear();
  for (const Span& g : spans) {
    const double t0 = std::max(D, g.t0 + g.u + g.f), t1 = g.t0 + g.u + g.f + g.d;
    if (t1 <= D || t1 <= t0) continue;
    ownNext.push_back(Shape::NextTail{t0 - D, t1 - D, g.slewLimit, static_cast<uint16_t>(g.grad),
                                      static_cast<uint8_t>(g.axis), pieceAt(g.t0, g.u, g.f, g.d, t0, false)});
  }
  const auto carriedOn = std::count_if(m_tails.begin(), m_tails.end(), [&](const Tail& tl) { return tl.t1 > D; });

  // The layout: the header, then the arrays by use (those of every block first), each aligned.
  Shape head;
  head.keyWords = static_cast<uint32_t>(m_shapeKey.size());
  head.grads = grad;
  head.tails = static_cast<uint32_t>(m_tails.size());
  head.breaks = static_cast<uint32_t>(table.size());
  head.ownNexts = static_cast<uint32_t>(ownNext.size());
  head.nexts = head.ownNexts + static_cast<uint32_t>(carriedOn);
  head.wide = wide;
  size_t size = sizeof(Shape);
  auto place = [&](uint32_t& offset, size_t count, size_t bytes, size_t align) {
    size = (size + align - 1) / align * align;
    offset = static_cast<uint32_t>(size);
    size += count * bytes;
  };
  place(head.oKey, head.keyWords, sizeof(uint64_t), alignof(uint64_t));
  place(head.oAmps, head.grads, sizeof(double), alignof(double));
  place(head.oTails, head.tails, sizeof(Tail), alignof(Tail));
  place(head.oNext, head.nexts, sizeof(Tail), alignof(Tail));
  place(head.oSource, head.nexts, sizeof(int32_t), alignof(int32_t));
  place(head.oBreaks, table.size(), sizeof(Shape::Break), alignof(Shape::Break));
  place(head.oTerms, terms.size(), sizeof(Shape::Term), alignof(Shape::Term));
  place(head.oChecks, checks.size(), sizeof(Shape::Check), alignof(Shape::Check));
  place(head.oSlew, head.grads, sizeof(double), alignof(double));
  place(head.oOwnNext, ownNext.size(), sizeof(Shape::NextTail), alignof(Shape::NextTail));
  place(head.oTimes, wide ? 2 * breaks.size() : 0, sizeof(double), alignof(double));
  place(head.oFlags, flagTable.size(), 1, 1);
  static_assert(alignof(Shape) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && alignof(Tail) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  std::unique_ptr<Shape, ShapeFree> sh(new (::operator new(size)) Shape(head));
  auto copy = [&](uint32_t offset, const void* from, size_t bytes) {
    if (bytes > 0) std::memcpy(sh->at<std::byte>(offset), from, bytes);
  };
  copy(sh->oKey, m_shapeKey.data(), m_shapeKey.size() * sizeof(uint64_t));
  copy(sh->oBreaks, table.data(), table.size() * sizeof(Shape::Break));
  copy(sh->oTerms, terms.data(), terms.size() * sizeof(Shape::Term));
  copy(sh->oChecks, checks.data(), checks.size() * sizeof(Shape::Check));
  copy(sh->oSlew, scratch.slewLimits.data(), scratch.slewLimits.size() * sizeof(double));
  copy(sh->oOwnNext, ownNext.data(), ownNext.size() * sizeof(Shape::NextTail));
  copy(sh->oFlags, flagTable.data(), flagTable.size());
  if (wide) {
    double* times = sh->at<double>(sh->oTimes);
    for (size_t k = 0; k < breaks.size(); ++k) {
      times[2 * k] = breaks[k];
      times[2 * k + 1] = k > 0 ? breaks[k] - breaks[k - 1] : 0.0;
    }
  }
  return sh;
}

void Recorder::checkGradients(BlockRecord& b, uint32_t& findings, Summary& s) {
  const auto& cfg = mrfw::cfg::system();
  const double D = b.duration_us;
  const double maxAmp = cfg.grad.maxAmplAbsolute * (1.0 + kRel);
  const double maxSlew = cfg.grad.minRiseAbsolute > 0.0 ? (1.0 / cfg.grad.minRiseAbsolute) * (1.0 + kRel) + 1e-12
                                                        : std::numeric_limits<double>::infinity();
  const auto& R = m_rot.dMat;

  // The shape key: duration, each gradient's timing, axis and own rise-time limit, each carried
  // ramp's timing, axis, limit and whether it runs on in this block's rotation.
  m_shapeKey.clear();
  m_amps.clear();
  m_shapeKey.push_back(bitsOf(D));
  m_shapeKey.push_back(m_tails.size()); // and the gradients' count, below
  for (const auto& e : m_scratch) {
    if (e.kind != EventKind::Gradient) continue;
    m_shapeKey.push_back(uint64_t(uint32_t(e.time_us)) << 32 | uint32_t(e.grad.u));
    m_shapeKey.push_back(uint64_t(uint32_t(e.grad.f)) << 32 | uint32_t(e.grad.d));
    m_shapeKey.push_back(uint64_t(e.axis) | (e.grad.a != 0.0 ? 0x100u : 0u));
    m_shapeKey.push_back(bitsOf(e.grad.minRise));
    m_amps.push_back(e.grad.a);
    // The event's own amplitude limit; a ramp-down running past the block end is checked against
    // its rise time in the next block (with what it merges with there).
    if (e.grad.maxMag > 0.0 && std::fabs(e.grad.a) > e.grad.maxMag * (1.0 + kRel)) findings |= kFindEventLimit;
  }
  m_shapeKey[1] |= uint64_t(m_amps.size()) << 32;
  for (const auto& tl : m_tails) {
    m_shapeKey.push_back(bitsOf(tl.t0));
    m_shapeKey.push_back(bitsOf(tl.t1));
    m_shapeKey.push_back(uint64_t(uint32_t(tl.axis)) | (tl.rotation == b.rotation ? 0x100u : 0u));
    m_shapeKey.push_back(bitsOf(tl.slewLimit));
    // In a block of another rotation the carried ramp merges with nothing on its logical axis.
    const double len = tl.t1 - tl.t0;
    if (tl.slewLimit > 0.0 && tl.rotation != b.rotation && len > 0 &&
        std::fabs(tl.l1[tl.axis] - tl.l0[tl.axis]) / len > tl.slewLimit * (1.0 + kRel))
      findings |= kFindEventLimit;
  }

  m_nextTails.clear();
  if (!m_amps.empty() || !m_tails.empty()) {
    Shape& sh = shapeOf(D);
    SweepResult& last = sh.last;
    const Tail* lastTails = sh.lastTails();
    const bool same = last.valid &&
                      (m_amps.empty() || std::memcmp(sh.lastAmps(), m_amps.data(), m_amps.size() * sizeof(double)) == 0) &&
                      std::memcmp(last.rot, R, sizeof last.rot) == 0 &&
                      std::equal(m_tails.begin(), m_tails.end(), lastTails, [](const Tail& x, const Tail& y) {
                        return std::memcmp(&x, &y, offsetof(Tail, rotation)) == 0;
                      });
    if (!same) sweep(sh, b);
    findings |= last.findings;
    for (int a = 0; a < 6; ++a) {
      if (last.amp[a] > maxAmp) findings |= kFindAmplitude;
      if (last.slew[a] > maxSlew) findings |= kFindSlew;
      s.maxAmplitude[a] = std::max(s.maxAmplitude[a], last.amp[a]);
      m_totals.maxAmplitude[a] = std::max(m_totals.maxAmplitude[a], last.amp[a]);
      s.maxSlew[a] = std::max(s.maxSlew[a], last.slew[a]);
      m_totals.maxSlew[a] = std::max(m_totals.maxSlew[a], last.slew[a]);
    }
    // The carried ramps keep the rotation of the block they started in.
    const int32_t* source = sh.lastSource();
    m_nextTails.assign(sh.lastNext(), sh.lastNext() + sh.nexts);
    for (size_t k = 0; k < m_nextTails.size(); ++k)
      m_nextTails[k].rotation = source[k] < 0 ? b.rotation : m_tails[size_t(source[k])].rotation;
  }
  std::swap(m_tails, m_nextTails);
}

// The sweep over a compiled shape with the open block's amplitudes, rotation and carried ramps;
// the shape's last values and results take the block's. It works on local copies of the matrix,
// the tables and the maxima: stores to the results could otherwise alias them, and every
// breakpoint would reload them.
void Recorder::sweep(Shape& sh, const BlockRecord& b) {
  const double D = b.duration_us;
  double R[3][3];
  std::memcpy(R, m_rot.dMat, sizeof R);
  const double* amps = m_amps.data();
  const Tail* tails = m_tails.data();
  const size_t tailCount = m_tails.size();
  const Shape::Break* breaks = sh.breakTable();
  const size_t breakCount = sh.breaks;
  const Shape::Term* terms = sh.terms();
  const Shape::Check* checks = sh.checks();
  const double* slewLimits = sh.slewLimits();
  const double* times = sh.times();
  const uint8_t* tailFlags = sh.tailFlags();
  uint32_t findings = 0;
  // A physical axis on a row of the matrix with a single entry of magnitude 1 repeats that logical
  // axis up to its sign, exactly, ramps carried in included when they keep this block's rotation
  // (they were rotated by the same row): it takes that axis's maxima unsummed.
  bool tailsRotated = true;
  for (size_t j = 0; j < tailCount; ++j) tailsRotated = tailsRotated && tails[j].rotation == b.rotation;
  int copyOf[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    int entries = 0, entry = 0;
    for (int j = 0; j < 3; ++j)
      if (R[i][j] != 0.0) ++entries, entry = j;
    if (tailsRotated && entries == 1 && std::fabs(R[i][entry]) == 1.0) copyOf[i] = entry;
  }
  // Per axis (0..2 logical, 3..5 physical): the largest magnitude, slope and left-right step so far
  // (a step is a jump: an infinite slew).
  double ampMax[6] = {}, slewMax[6] = {}, stepMax[6] = {};
  // Values just left and right of the breakpoint; own: the logical axes without the ramps carried
  // in. The right-hand values of a breakpoint are the previous ones of the next: two buffers take
  // turns (copying them would read back values just stored one by one, which stalls).
  double rightBuf[2][6] = {}, ownRightBuf[2][3] = {};
  // The breakpoints; a block whose three physical axes all repeat logical ones sums none of them.
  auto sweepBreaks = [&](auto permuted, auto wideTimes) {
    constexpr bool kPermuted = decltype(permuted)::value;
    constexpr bool kWide = decltype(wideTimes)::value;
    uint32_t term = 0, check = 0;
    for (size_t k = 0; k < breakCount; ++k) {
      const Shape::Break& br = breaks[k];
      const double t = kWide ? times[2 * k] : double(br.t), dt = kWide ? times[2 * k + 1] : double(br.dt);
      double* right = rightBuf[k & 1];
      double* ownRight = ownRightBuf[k & 1];
      const double* prevRight = rightBuf[(k + 1) & 1];
      const double* prevOwnRight = ownRightBuf[(k + 1) & 1];
      // The sums per axis stay in registers (an indexed store per term would be read back at once).
      double l0 = 0.0, l1 = 0.0, l2 = 0.0, r0 = 0.0, r1 = 0.0, r2 = 0.0;
      for (const uint32_t end = term + br.terms; term < end; ++term) {
        const Shape::Term& tm = terms[term];
        const double a = amps[tm.grad];
        const double l = pieceValue(tm.kind[0], tm.n[0], tm.den[0], a), r = pieceValue(tm.kind[1], tm.n[1], tm.den[1], a);
        if (tm.axis == 0) {
          l0 += l;
          r0 += r;
        } else if (tm.axis == 1) {
          l1 += l;
          r1 += r;
        } else {
          l2 += l;
          r2 += r;
        }
      }
      double left[6] = {l0, l1, l2}, ownLeft[3] = {l0, l1, l2};
      right[0] = ownRight[0] = r0;
      right[1] = ownRight[1] = r1;
      right[2] = ownRight[2] = r2;
      for (int i = 0; !kPermuted && i < 3; ++i) {
        if (copyOf[i] >= 0) {
          left[3 + i] = right[3 + i] = 0.0; // unused
          continue;
        }
        left[3 + i] = R[i][0] * ownLeft[0] + R[i][1] * ownLeft[1] + R[i][2] * ownLeft[2];
        right[3 + i] = R[i][0] * ownRight[0] + R[i][1] * ownRight[1] + R[i][2] * ownRight[2];
      }
      // The ramps carried in: on the physical axes, and on the logical ones too in a block of the
      // same rotation (a gradient split at the block boundary runs on).
      const uint8_t* flags = tailFlags + k * tailCount;
      const bool tailsOn = (br.tailsOn & (Shape::kLeftOn | Shape::kLeftAtStart | Shape::kRightOn)) != 0;
      for (size_t j = 0; tailsOn && j < tailCount; ++j) {
        const uint8_t f = flags[j];
        if ((f & (Shape::kLeftOn | Shape::kLeftAtStart | Shape::kRightOn)) == 0) continue;
        const Tail& tl = tails[j];
        const double len = tl.t1 - tl.t0;
        const bool logical = tl.rotation == b.rotation;
        for (int i = 0; i < 3; ++i) {
          auto at = [&](double x) { return len > 0 ? tl.g0[i] + (tl.g1[i] - tl.g0[i]) * (x - tl.t0) / len : 0.0; };
          if (!kPermuted && copyOf[i] < 0) {
            if (f & Shape::kLeftOn) left[3 + i] += at(t);
            else if (f & Shape::kLeftAtStart) left[3 + i] += tl.g0[i]; // continues from the previous block
            if (f & Shape::kRightOn) right[3 + i] += at(t);
          }
          if (!logical) continue;
          auto atL = [&](double x) { return len > 0 ? tl.l0[i] + (tl.l1[i] - tl.l0[i]) * (x - tl.t0) / len : 0.0; };
          if (f & Shape::kLeftOn) left[i] += atL(t);
          else if (f & Shape::kLeftAtStart) left[i] += tl.l0[i];
          if (f & Shape::kRightOn) right[i] += atL(t);
        }
      }

      for (int a = 0; a < (kPermuted ? 3 : 6); ++a) {
        if (!kPermuted && a >= 3 && copyOf[a - 3] >= 0) continue;
        ampMax[a] = std::max(ampMax[a], std::max(std::fabs(left[a]), std::fabs(right[a])));
        stepMax[a] = std::max(stepMax[a], std::fabs(right[a] - left[a]));
        if (dt > 0) slewMax[a] = std::max(slewMax[a], std::fabs(left[a] - prevRight[a]) / dt);
      }
      // Each gradient's own rise time: the summed waveform on its logical axis, wherever one of its
      // ramps is running (ramps that merge with a neighbour's pass), and no jump where it has none.
      // A ramp carried in from the previous block counts where it merges with this one (a gradient
      // split at the boundary), never to add to its slew.
      for (const uint32_t end = check + br.checks; check < end; ++check) {
        const Shape::Check& c = checks[check];
        if ((c.what & Shape::kRampAtMid) && std::min(std::fabs(left[c.axis] - prevRight[c.axis]),
                                    std::fabs(ownLeft[c.axis] - prevOwnRight[c.axis])) / dt > slewLimits[c.grad])
          findings |= kFindEventLimit;
        if ((c.what & Shape::kJump) && std::fabs(right[c.axis] - left[c.axis]) > 1e-9) findings |= kFindEventLimit;
      }
      // A ramp carried in from the previous block: its own slope, or the summed logical waveform of
      // its axis where this block's gradients merge with it.
      for (size_t j = 0; (br.tailsOn & Shape::kMidOn) && j < tailCount; ++j) {
        const Tail& tl = tails[j];
        if (tl.slewLimit > 0.0 && tl.rotation == b.rotation && (flags[j] & Shape::kMidOn) &&
            std::min(std::fabs(left[tl.axis] - prevRight[tl.axis]) / dt,
                     std::fabs(tl.l1[tl.axis] - tl.l0[tl.axis]) / (tl.t1 - tl.t0)) > tl.slewLimit)
          findings |= kFindEventLimit;
      }
    }
  };
  if (copyOf[0] >= 0 && copyOf[1] >= 0 && copyOf[2] >= 0) {
    if (sh.wide) sweepBreaks(std::true_type{}, std::true_type{});
    else sweepBreaks(std::true_type{}, std::false_type{});
  } else {
    if (sh.wide) sweepBreaks(std::false_type{}, std::true_type{});
    else sweepBreaks(std::false_type{}, std::false_type{});
  }
  for (int i = 0; i < 3; ++i) {
    if (copyOf[i] < 0) continue;
    ampMax[3 + i] = ampMax[copyOf[i]];
    slewMax[3 + i] = slewMax[copyOf[i]];
    stepMax[3 + i] = stepMax[copyOf[i]];
  }
  SweepResult& out = sh.last;
  out.findings = findings;
  for (int a = 0; a < 6; ++a) {
    out.amp[a] = ampMax[a];
    out.slew[a] = stepMax[a] > 1e-9 ? std::numeric_limits<double>::infinity() : slewMax[a];
  }
  // Ramps running past the block end continue, rotated, into the next block.
  Tail* next = sh.lastNext();
  int32_t* source = sh.lastSource();
  size_t count = 0;
  for (const Shape::NextTail& nt : std::span(sh.ownNext(), sh.ownNexts)) {
    Tail tl{nt.t0, nt.t1, {}, {}, {}, {}, b.rotation, nt.axis, nt.slewLimit};
    const double v0 = nt.v0.value(amps[nt.grad]), v1 = 0.0;
    for (int j = 0; j < 3; ++j) {
      tl.g0[j] = R[j][nt.axis] * v0;
      tl.g1[j] = R[j][nt.axis] * v1;
    }
    tl.l0[nt.axis] = v0;
    tl.l1[nt.axis] = v1;
    next[count] = tl;
    source[count++] = -1;
  }
  for (size_t j = 0; j < m_tails.size(); ++j) {
    const Tail& tl = m_tails[j];
    if (tl.t1 <= D) continue;
    Tail nt = tl;
    const double t0 = std::max(D, tl.t0);
    for (int i = 0; i < 3; ++i) {
      nt.g0[i] = tl.g0[i] + (tl.g1[i] - tl.g0[i]) * (t0 - tl.t0) / (tl.t1 - tl.t0);
      nt.l0[i] = tl.l0[i] + (tl.l1[i] - tl.l0[i]) * (t0 - tl.t0) / (tl.t1 - tl.t0);
    }
    nt.t0 = t0 - D;
    nt.t1 = tl.t1 - D;
    next[count] = nt;
    source[count++] = static_cast<int32_t>(j);
  }
  // The values it was found for.
  if (!m_amps.empty()) std::memcpy(sh.lastAmps(), amps, m_amps.size() * sizeof(double));
  std::memcpy(out.rot, R, sizeof out.rot);
  std::copy(m_tails.begin(), m_tails.end(), sh.lastTails());
  out.valid = true;
}

void Recorder::account(BlockRecord& b) {
  const int64_t acquired = m_acquired, disabled = int64_t(b.readouts) - m_acquired;
  for (Summary* s : {&m_totals, &m_runs.back().summary}) {
    ++s->blocks;
    s->events += b.eventCount;
    s->rfEnergy_Ws += b.rfEnergy_Ws;
    s->playedTime_us += b.duration_us;
    s->readoutsAcquired += acquired;
    s->readoutsDisabled += disabled;
    if (b.findings != 0) {
      ++s->blocksWithFindings;
      s->findings |= b.findings;
    }
    if (isFailure(b.status) && s->firstFailingBlock < 0) {
      s->firstFailingBlock = b.index;
      s->firstFailure = b.status;
    }
  }
}

void Recorder::storeBlock(const BlockRecord& in) {
  if (m_mode != Mode::Full) return;
  BlockRecord b = in;
  b.firstEvent = static_cast<uint32_t>(m_events.size());
  const size_t headers = m_headers.size(), families = m_families.size();
  for (const auto& f : m_scratchFamilies) m_families.emplace_back(b.firstEvent + f.first, f.second);
  for (auto e : m_scratch) {
    if (e.kind == EventKind::Readout && e.adc.header != kNoHeader) {
      m_headers.push_back(m_scratchHeaders[e.adc.header]);
      e.adc.header = static_cast<uint32_t>(m_headers.size() - 1);
    }
    m_events.push_back(e);
  }
  m_blocks.push_back(b);
  ++m_runs.back().blockCount;
  if (m_sink) {
    m_sink(BlockView(this, &m_blocks.back()));
    if (m_dropStored) {
      m_events.resize(b.firstEvent);
      m_headers.resize(headers);
      m_families.resize(families);
      m_blocks.pop_back();
    }
  }
}

// ---- views ----

uint16_t ReadoutView::word16(int offset) const {
  uint16_t v = 0;
  if (header != nullptr && offset >= 0 && offset + 2 <= 128) std::memcpy(&v, header + offset, 2);
  return v;
}
uint32_t ReadoutView::word32(int offset) const {
  uint32_t v = 0;
  if (header != nullptr && offset >= 0 && offset + 4 <= 128) std::memcpy(&v, header + offset, 4);
  return v;
}

const sROT_MATRIX& BlockView::rotation() const { return m_rec->rotation(m_b->rotation); }

std::span<const EventRecord> BlockView::events() const {
  return std::span<const EventRecord>(m_rec->eventArena().data() + m_b->firstEvent, m_b->eventCount);
}

bool BlockView::hasIdent(const char* ident) const {
  for (const auto& e : events())
    if (e.ident != 0 && std::strncmp(e.identText(), ident, RTEvent::kIdentSize) == 0) return true;
  return false;
}

namespace {
// Integral over [t1, t2] of a block's gradients on one axis, shifted by `shift` (block start).
template <typename F> double integrateAxis(const BlockView& b, Axis axis, F&& piece) {
  const int ax = static_cast<int>(axis);
  const auto& R = b.rotation().dMat;
  double sum = 0.0;
  for (const auto& e : b.events()) {
    if (e.kind != EventKind::Gradient) continue;
    const double w = ax < 3 ? (e.axis == ax ? 1.0 : 0.0) : R[ax - 3][e.axis];
    if (w != 0.0) sum += w * piece(trapezoidOf(e));
  }
  return sum;
}
} // namespace

double BlockView::moment(Axis axis, double t1, double t2) const {
  return integrateAxis(*this, axis, [&](const Trapezoid& tr) { return tr.moment(t1, t2); });
}

double BlockView::firstMoment(Axis axis, double t1, double t2, double tRef) const {
  return integrateAxis(*this, axis, [&](const Trapezoid& tr) { return tr.firstMoment(t1, t2, tRef); });
}

const Summary& RunView::summary() const { return m_rec->runInfo(m_run).summary; }

size_t RunView::blockCount() const { return m_rec->runInfo(m_run).blockCount; }

BlockView RunView::block(size_t k) const {
  const auto& info = m_rec->runInfo(m_run);
  return BlockView(m_rec, &m_rec->blockArena().at(info.firstBlock + k));
}

std::vector<BlockView> RunView::blocks() const {
  std::vector<BlockView> out;
  for (size_t k = 0; k < blockCount(); ++k) out.push_back(block(k));
  return out;
}

std::vector<BlockView> RunView::blocksByIdent(const char* ident) const {
  std::vector<BlockView> out;
  for (const auto& b : blocks())
    if (b.hasIdent(ident)) out.push_back(b);
  return out;
}

std::vector<ReadoutView> RunView::readouts() const {
  std::vector<ReadoutView> out;
  for (const auto& b : blocks()) {
    if (b.kind() == BlockKind::Abandoned) continue;
    for (const auto& e : b.events()) {
      if (e.kind != EventKind::Readout) continue;
      out.push_back(ReadoutView{&b.record(), &e, e.adc.header != kNoHeader ? m_rec->header(e.adc.header) : nullptr,
                                double(b.start_us() + e.time_us)});
    }
  }
  return out;
}

double RunView::echoCentre(const ReadoutView& adc) const {
  return adc.start_us + double(adc.event->adc.centreColumn) * adc.event->adc.dwell_ns / 1000.0;
}

std::vector<double> RunView::rfCentres() const {
  std::vector<double> out;
  for (const auto& b : blocks()) {
    if (b.kind() == BlockKind::Abandoned) continue;
    for (const auto& e : b.events())
      if (e.kind == EventKind::RF)
        out.push_back(double(b.start_us() + e.time_us) + double(e.rf.asymmetry) * e.rf.duration_us);
  }
  return out;
}

double RunView::moment(Axis axis, double t1, double t2) const {
  double sum = 0.0;
  for (const auto& b : blocks())
    if (b.kind() != BlockKind::Abandoned)
      sum += b.moment(axis, t1 - double(b.start_us()), t2 - double(b.start_us()));
  return sum;
}

double RunView::firstMoment(Axis axis, double t1, double t2, double tRef) const {
  double sum = 0.0;
  for (const auto& b : blocks()) {
    if (b.kind() == BlockKind::Abandoned) continue;
    const double s = double(b.start_us());
    sum += b.firstMoment(axis, t1 - s, t2 - s, tRef - s);
  }
  return sum;
}

ScopedRecorder::ScopedRecorder(Mode mode)
    : m_previous(recorder().mode()), m_previousStrict(recorder().strict()) {
  recorder().clear();
  recorder().setMode(mode);
}

ScopedRecorder::~ScopedRecorder() {
  recorder().setMode(m_previous);
  recorder().setStrict(m_previousStrict);
}

} // namespace mrfw::rt
