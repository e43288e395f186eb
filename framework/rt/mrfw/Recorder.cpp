#include "rt/mrfw/Recorder.h"

#include "common/Context.h"
#include "common/Raster.h"
#include "config/System.h"
#include "rt/mrfw/Codes.h"
#include "rt/mrfw/Waveform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

double EventRecord::end_us() const {
  switch (kind) {
  case EventKind::Gradient: return double(time_us) + grad.u + grad.f + grad.d;
  case EventKind::RF: return double(time_us) + rf.duration_us;
  case EventKind::Readout: return double(time_us) + double(adc.columns) * adc.dwell_ns / 1000.0;
  case EventKind::Sync: return double(time_us) + sync.duration_us;
  default: return double(time_us);
  }
}

Recorder::Recorder() {
  (void)registered;
  m_runs.resize(1);
  m_rotations.push_back(sROT_MATRIX{});
  m_idents.push_back({});
}

void Recorder::clear() {
  const Mode mode = m_mode;
  const bool strict = m_strict;
  const uint32_t generation = m_generation;
  auto wakeup = std::move(m_wakeup);
  *this = Recorder();
  m_mode = mode;
  m_strict = strict;
  m_wakeup = std::move(wakeup);
  m_generation = generation + 1;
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

// An event needs an open block with room left (an overflowing block fails at its finish).
NLS_STATUS Recorder::roomForEvent() {
  if (!m_open) return kNoBlock;
  if (m_scratch.size() >= static_cast<size_t>(kMaxEvents)) {
    m_overflow = true;
    return kNoBlock;
  }
  return kOk;
}

EventRecord Recorder::recordAt(long t_us) {
  EventRecord rec;
  rec.time_us = static_cast<int32_t>(std::clamp<long>(t_us, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
  return rec;
}

NLS_STATUS Recorder::add(long t_us, const RTEvent& ev, int axisSlot) {
  if (const NLS_STATUS room = roomForEvent(); room != kOk) return room;
  EventRecord rec = recordAt(t_us);
  rec.kind = ev.mrfw_kind();
  if (rec.kind == EventKind::Gradient) {
    if (axisSlot < 0 || axisSlot > 2) return kInvalidNumber;
    rec.axis = static_cast<uint8_t>(axisSlot);
  }
  const NLS_STATUS code = ev.mrfw_fill(rec);
  if (rec.kind == EventKind::RF && code == kRFInvalid) {
    m_rfUnprepared = true;
  } else if (isFailure(code)) {
    return code;
  }
  rec.ident = ev.mrfw_identId();
  if (rec.kind == EventKind::RF && m_mode == Mode::Full) {
    if (const char* family = ev.mrfw_family(); family != nullptr && family[0] != '\0')
      m_scratchFamilies.emplace_back(static_cast<uint32_t>(m_scratch.size()), internIdent(family));
  }
  if (rec.kind == EventKind::Readout) {
    rec.adc.enabled = m_readoutEnabled ? 1 : 0;
    rec.adc.header = kNoHeader;
    const unsigned char* hdr = ev.mrfw_header();
    if (m_mode == Mode::Full && hdr != nullptr) {
      if (m_scratchHeaders.size() <= m_scratchHeaderCount) m_scratchHeaders.emplace_back();
      auto& copy = m_scratchHeaders[m_scratchHeaderCount];
      std::memcpy(copy.data(), hdr, copy.size());
      // Scan counter and the run clock's low 32 bits as seen by the receiver.
      const uint32_t scan = static_cast<uint32_t>(m_readoutCounter);
      const uint32_t clock = static_cast<uint32_t>(m_now + rec.time_us);
      std::memcpy(copy.data() + 0, &scan, 4);
      std::memcpy(copy.data() + 4, &clock, 4);
      rec.adc.header = m_scratchHeaderCount++;
    }
    ++m_readoutCounter;
  }
  m_scratch.push_back(rec);
  return code == kRFInvalid ? code : kOk;
}

NLS_STATUS Recorder::mark(long t_us) {
  if (const NLS_STATUS room = roomForEvent(); room != kOk) return room;
  EventRecord rec = recordAt(t_us);
  rec.kind = EventKind::Marker;
  m_scratch.push_back(rec);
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

  for (auto& e : m_scratch) {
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
      // Frequency of the latest frequency/phase event at or before the RF start.
      const EventRecord* fp = nullptr;
      for (const auto& o : m_scratch)
        if (o.kind == EventKind::FreqPhase && o.time_us <= e.time_us && (!fp || o.time_us >= fp->time_us))
          fp = &o;
      e.rf.freq_Hz = fp ? static_cast<float>(fp->fp.freq_Hz) : 0.0f;
      break;
    }
    case EventKind::Readout:
      if (e.end_us() > D + 1e-9) findings |= kFindOutside;
      ++b.readouts;
      break;
    default:
      if (e.end_us() > D) findings |= kFindOutside;
      break;
    }
  }
  if (!m_waitBlock && !onRaster(b.duration_us)) findings |= kFindRaster;

  // RF on RF, RF on an enabled readout.
  for (size_t i = 0; i < m_scratch.size(); ++i) {
    const auto& r = m_scratch[i];
    if (r.kind != EventKind::RF) continue;
    for (size_t j = 0; j < m_scratch.size(); ++j) {
      const auto& o = m_scratch[j];
      const bool other = (o.kind == EventKind::RF && j > i) || (o.kind == EventKind::Readout && o.adc.enabled);
      if (!other) continue;
      if (std::max<double>(r.time_us, o.time_us) < std::min(r.end_us(), o.end_us())) findings |= kFindRFOverlap;
    }
  }

  // A saturation or inversion pulse under a gradient carried in from an earlier block: the block
  // that played it ended before its gradient did, and its ramp runs under this preparation pulse.
  // (A kernel split into blocks carries its gradients into its own excitation and refocusing.)
  for (const auto& r : m_scratch) {
    if (r.kind != EventKind::RF) continue;
    if (r.axis != static_cast<uint8_t>(RFRole::Saturation) && r.axis != static_cast<uint8_t>(RFRole::Inversion))
      continue;
    for (const auto& tl : m_tails)
      if (std::max<double>(r.time_us, tl.t0) < std::min(r.end_us(), tl.t1)) findings |= kFindRFOnCarried;
  }

  checkGradients(b, findings, m_runs.back().summary);
  b.findings = findings;
  const NLS_STATUS code = statusOf(findings);
  b.status = (m_strict || !isFailure(code)) ? code : kOk;
}

void Recorder::checkGradients(BlockRecord& b, uint32_t& findings, Summary& s) {
  const auto& cfg = mrfw::cfg::system();
  const double D = b.duration_us;
  const double maxAmp = cfg.grad.maxAmplAbsolute * (1.0 + kRel);
  const double maxSlew = cfg.grad.minRiseAbsolute > 0.0 ? (1.0 / cfg.grad.minRiseAbsolute) * (1.0 + kRel) + 1e-12
                                                        : std::numeric_limits<double>::infinity();
  const auto& R = m_rot.dMat;

  m_breaks.clear();
  m_breaks.push_back(0.0);
  m_breaks.push_back(D);
  m_spans.clear();
  for (const auto& e : m_scratch) {
    if (e.kind != EventKind::Gradient) continue;
    const double t0 = e.time_us, t1 = t0 + e.grad.u, t2 = t1 + e.grad.f, t3 = t2 + e.grad.d;
    m_spans.push_back(Span{t0, double(e.grad.u), double(e.grad.f), double(e.grad.d), e.grad.a, t3,
                           e.grad.minRise > 0.0 && e.grad.a != 0.0 ? (1.0 / e.grad.minRise) * (1.0 + kRel) + 1e-12 : 0.0,
                           e.axis});
    for (double t : {t0, t1, t2, t3})
      if (t >= 0.0 && t <= D) m_breaks.push_back(t);
    // The event's own amplitude limit; a ramp-down running past the block end is checked against
    // its rise time in the next block (with what it merges with there).
    if (e.grad.maxMag > 0.0 && std::fabs(e.grad.a) > e.grad.maxMag * (1.0 + kRel)) findings |= kFindEventLimit;
  }
  for (const auto& tl : m_tails) {
    // In a block of another rotation the carried ramp merges with nothing on its logical axis.
    const double len = tl.t1 - tl.t0;
    if (tl.slewLimit > 0.0 && tl.rotation != b.rotation && len > 0 &&
        std::fabs(tl.l1[tl.axis] - tl.l0[tl.axis]) / len > tl.slewLimit * (1.0 + kRel))
      findings |= kFindEventLimit;
  }
  for (const auto& tl : m_tails)
    for (double t : {tl.t0, tl.t1})
      if (t >= 0.0 && t <= D) m_breaks.push_back(t);

  m_nextTails.clear();
  if (!m_spans.empty() || !m_tails.empty()) {
    std::sort(m_breaks.begin(), m_breaks.end());
    m_breaks.erase(std::unique(m_breaks.begin(), m_breaks.end()), m_breaks.end());
    std::sort(m_spans.begin(), m_spans.end(), [](const Span& x, const Span& y) { return x.t0 < y.t0; });

    // One sweep over the breakpoints: the gradients on at t are those started by t and not ended
    // before it. Values just left and right of t on the six axes (0..2 logical, 3..5 physical).
    size_t next = 0;
    m_active.clear();
    // ownLeft/ownRight: the logical axes without the ramps carried in from the previous block.
    double ownLeft[3] = {}, ownRight[3] = {};
    auto values = [&](double t, double (&left)[6], double (&right)[6]) {
      while (next < m_spans.size() && m_spans[next].t0 <= t) m_active.push_back(static_cast<uint32_t>(next++));
      std::erase_if(m_active, [&](uint32_t i) { return m_spans[i].t3 < t; });
      double l[3] = {0, 0, 0}, r[3] = {0, 0, 0};
      for (uint32_t i : m_active) {
        const Span& g = m_spans[i];
        const Trapezoid tr{g.t0, g.u, g.f, g.d, g.a};
        l[g.axis] += tr.valueLeft(t);
        r[g.axis] += tr.valueRight(t);
      }
      for (int i = 0; i < 3; ++i) {
        left[i] = ownLeft[i] = l[i];
        right[i] = ownRight[i] = r[i];
        left[3 + i] = R[i][0] * l[0] + R[i][1] * l[1] + R[i][2] * l[2];
        right[3 + i] = R[i][0] * r[0] + R[i][1] * r[1] + R[i][2] * r[2];
      }
      for (const auto& tl : m_tails) {
        const double len = tl.t1 - tl.t0;
        for (int i = 0; i < 3; ++i) {
          auto at = [&](double x) { return len > 0 ? tl.g0[i] + (tl.g1[i] - tl.g0[i]) * (x - tl.t0) / len : 0.0; };
          if (t > tl.t0 && t <= tl.t1) left[3 + i] += at(t);
          else if (t == tl.t0) left[3 + i] += tl.g0[i]; // continues from the previous block
          if (t >= tl.t0 && t < tl.t1) right[3 + i] += at(t);
          // A block of the same rotation continues the logical axes too (a gradient split at
          // the block boundary runs on).
          if (tl.rotation != b.rotation) continue;
          auto atL = [&](double x) { return len > 0 ? tl.l0[i] + (tl.l1[i] - tl.l0[i]) * (x - tl.t0) / len : 0.0; };
          if (t > tl.t0 && t <= tl.t1) left[i] += atL(t);
          else if (t == tl.t0) left[i] += tl.l0[i];
          if (t >= tl.t0 && t < tl.t1) right[i] += atL(t);
        }
      }
    };

    // The block's maxima are kept locally and merged into the summaries once.
    double prevRight[6] = {}, prevOwnRight[3] = {}, blockAmp[6] = {}, blockSlew[6] = {};
    for (size_t k = 0; k < m_breaks.size(); ++k) {
      const double t = m_breaks[k];
      double left[6], right[6];
      values(t, left, right);
      const double dt = k > 0 ? t - m_breaks[k - 1] : 0.0;
      for (int a = 0; a < 6; ++a) {
        blockAmp[a] = std::max(blockAmp[a], std::max(std::fabs(left[a]), std::fabs(right[a])));
        double slew = 0.0;
        if (std::fabs(right[a] - left[a]) > 1e-9) slew = std::numeric_limits<double>::infinity();
        if (dt > 0) slew = std::max(slew, std::fabs(left[a] - prevRight[a]) / dt);
        blockSlew[a] = std::max(blockSlew[a], slew);
      }
      // Each gradient's own rise time: the summed waveform on its logical axis, wherever one of its
      // ramps is running (ramps that merge with a neighbour's pass), and no jump where it has none.
      const double mid = t - 0.5 * dt;
      for (uint32_t i : m_active) {
        const Span& g = m_spans[i];
        if (g.slewLimit <= 0.0) continue;
        const double t1 = g.t0 + g.u, t2 = t1 + g.f;
        // A ramp carried in from the previous block counts where it merges with this one (a
        // gradient split at the boundary), never to add to its slew.
        if (dt > 0 && ((mid > g.t0 && mid < t1) || (mid > t2 && mid < g.t3)) &&
            std::min(std::fabs(left[g.axis] - prevRight[g.axis]), std::fabs(ownLeft[g.axis] - prevOwnRight[g.axis])) / dt >
                g.slewLimit)
          findings |= kFindEventLimit;
        if (((g.u == 0 && t == g.t0) || (g.d == 0 && t == t2)) && std::fabs(right[g.axis] - left[g.axis]) > 1e-9)
          findings |= kFindEventLimit;
      }
      // A ramp carried in from the previous block: its own slope, or the summed logical waveform of
      // its axis where this block's gradients merge with it.
      for (const auto& tl : m_tails)
        if (tl.slewLimit > 0.0 && tl.rotation == b.rotation && dt > 0 && mid > tl.t0 && mid < tl.t1 &&
            std::min(std::fabs(left[tl.axis] - prevRight[tl.axis]) / dt,
                     std::fabs(tl.l1[tl.axis] - tl.l0[tl.axis]) / (tl.t1 - tl.t0)) > tl.slewLimit)
          findings |= kFindEventLimit;
      for (int a = 0; a < 6; ++a) prevRight[a] = right[a];
      for (int a = 0; a < 3; ++a) prevOwnRight[a] = ownRight[a];
    }
    for (int a = 0; a < 6; ++a) {
      if (blockAmp[a] > maxAmp) findings |= kFindAmplitude;
      if (blockSlew[a] > maxSlew) findings |= kFindSlew;
      s.maxAmplitude[a] = std::max(s.maxAmplitude[a], blockAmp[a]);
      m_totals.maxAmplitude[a] = std::max(m_totals.maxAmplitude[a], blockAmp[a]);
      s.maxSlew[a] = std::max(s.maxSlew[a], blockSlew[a]);
      m_totals.maxSlew[a] = std::max(m_totals.maxSlew[a], blockSlew[a]);
    }

    // Ramps running past the block end continue, rotated, into the next block.
    for (const Span& g : m_spans) {
      const Trapezoid tr{g.t0, g.u, g.f, g.d, g.a};
      const double t0 = std::max(D, tr.start + tr.u + tr.f), t1 = tr.end();
      if (t1 <= D || t1 <= t0) continue;
      Tail tl{t0 - D, t1 - D, {}, {}, {}, {}, b.rotation, g.axis, g.slewLimit};
      const double v0 = tr.valueRight(t0), v1 = 0.0;
      for (int j = 0; j < 3; ++j) {
        tl.g0[j] = R[j][g.axis] * v0;
        tl.g1[j] = R[j][g.axis] * v1;
      }
      tl.l0[g.axis] = v0;
      tl.l1[g.axis] = v1;
      m_nextTails.push_back(tl);
    }
    for (const auto& tl : m_tails) {
      if (tl.t1 <= D) continue;
      Tail nt = tl;
      const double t0 = std::max(D, tl.t0);
      for (int i = 0; i < 3; ++i) {
        nt.g0[i] = tl.g0[i] + (tl.g1[i] - tl.g0[i]) * (t0 - tl.t0) / (tl.t1 - tl.t0);
        nt.l0[i] = tl.l0[i] + (tl.l1[i] - tl.l0[i]) * (t0 - tl.t0) / (tl.t1 - tl.t0);
      }
      nt.t0 = t0 - D;
      nt.t1 = tl.t1 - D;
      m_nextTails.push_back(nt);
    }
  }
  std::swap(m_tails, m_nextTails);
}

void Recorder::account(BlockRecord& b) {
  for (Summary* s : {&m_totals, &m_runs.back().summary}) {
    ++s->blocks;
    s->events += b.eventCount;
    s->rfEnergy_Ws += b.rfEnergy_Ws;
    s->playedTime_us += b.duration_us;
    for (const auto& e : m_scratch) {
      if (e.kind != EventKind::Readout) continue;
      if (e.adc.enabled) ++s->readoutsAcquired;
      else ++s->readoutsDisabled;
    }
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
