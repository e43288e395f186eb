/*
 * Turns recorded blocks into lines of text: a head with the format line and protocol keys, a run
 * line, then for each block a B line and its events as E lines, with an M line the first time a
 * run uses a rotation. writeTimeline walks a finished run, while TimelineStream formats blocks as
 * they arrive into a spill stream, notes where each run begins there and later copies that byte
 * range. Both go through writeBlock, which keeps their block lines alike. The stream needs its
 * calls in order: block for the blocks, then flush, then writeRun.
 */
#include "rt/mrfw/TimelineDump.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>
#include <vector>

namespace mrfw::rt {
namespace {

// Text into a buffer, numbers by std::to_chars; written out in large pieces.
class Writer {
public:
  explicit Writer(std::ostream& os) : m_os(os) {}
  // Text reaches the stream only when the buffer fills, on flush or here, so a Writer must end or
  // be flushed before other code writes to the same stream or asks for its position.
  ~Writer() { flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Writer& str(const char* s) { return raw(s, std::strlen(s)); }
  Writer& str(const std::string& s) { return raw(s.data(), s.size()); }
  Writer& chr(char c) {
    room(1);
    m_buf[m_n++] = c;
    return *this;
  }
  // " key=" then the value.
  Writer& key(const char* k) { return chr(' ').str(k).chr('='); }
  template <typename T> Writer& num(T v) {
    // Reserves more than a 64-bit integer (at most 20 characters) or a shortest-form double (at
    // most 24) takes, so to_chars cannot run out of space.
    room(kNumber);
    const auto r = std::to_chars(m_buf + m_n, m_buf + m_n + kNumber, v);
    m_n = static_cast<size_t>(r.ptr - m_buf);
    return *this;
  }
  // Shortest text that reads back as the same double.
  Writer& real(double v) { return num(v); }
  Writer& hex(uint64_t v) {
    room(kNumber);
    m_buf[m_n++] = '0';
    m_buf[m_n++] = 'x';
    const auto r = std::to_chars(m_buf + m_n, m_buf + m_n + kNumber - 2, v, 16);
    m_n = static_cast<size_t>(r.ptr - m_buf);
    return *this;
  }
  void flush() {
    if (m_n > 0) m_os.write(m_buf, static_cast<std::streamsize>(m_n));
    m_n = 0;
  }

private:
  static constexpr size_t kSize = 1 << 16;
  static constexpr size_t kNumber = 40;
  void room(size_t n) {
    if (m_n + n > kSize) flush();
  }
  // Copies in pieces, so a string may be longer than the buffer: 70000 bytes into an empty one go
  // as 65536, a flush, then 4464.
  Writer& raw(const char* s, size_t n) {
    while (n > 0) {
      room(1);
      const size_t k = std::min(n, kSize - m_n);
      std::memcpy(m_buf + m_n, s, k);
      m_n += k;
      s += k;
      n -= k;
    }
    return *this;
  }

  std::ostream& m_os;
  size_t m_n = 0;
  char m_buf[kSize];
};

const char* kindName(BlockKind k) {
  switch (k) {
  case BlockKind::Kernel: return "kernel";
  case BlockKind::Fill: return "fill";
  case BlockKind::TriggerWait: return "trigger";
  case BlockKind::WakeupWait: return "wakeup";
  case BlockKind::Abandoned: return "abandoned";
  }
  return "?";
}

const char* axisName(uint8_t a) {
  static const char* names[] = {"phase", "read", "slice"};
  return a < 3 ? names[a] : "none";
}

const char* roleName(uint8_t r) {
  static const char* names[] = {"excitation", "refocusing", "saturation", "inversion"};
  return r < 4 ? names[r] : "none";
}

// adc is null for other kinds of event and for a readout without a header; a readout then gets
// only the values held in the event itself.
void writeEvent(Writer& w, const EventRecord& e, int16_t slice, const ReadoutView* adc) {
  w.str("E t=").num(e.time_us);
  switch (e.kind) {
  case EventKind::Gradient:
    w.str(" G axis=").str(axisName(e.axis));
    w.key("u").num(e.grad.u).key("f").num(e.grad.f).key("d").num(e.grad.d).key("a").real(e.grad.a);
    break;
  case EventKind::RF:
    w.str(" RF dur=").num(e.rf.duration_us).key("flip").real(e.rf.flip_deg);
    // Absolute time of the pulse's centre: start 1000, duration 2560 and asymmetry 0.5 give 2280.
    w.key("centre").real(double(e.time_us) + double(e.rf.asymmetry) * e.rf.duration_us);
    w.key("phase").real(e.rf.phase_deg).key("freq").real(e.rf.freq_Hz).key("peak_V").real(e.rf.peak_V);
    // For an RF event the axis field holds the role index, not a gradient axis.
    w.key("energy_Ws").real(e.rf.energy_Ws).key("role").str(roleName(e.axis)).key("slice").num(slice);
    if (const char* family = e.familyText(); family[0] != '\0') w.key("family").str(family);
    break;
  case EventKind::Readout: {
    w.str(" ADC cols=").num(e.adc.columns).key("dwell_ns").num(e.adc.dwell_ns);
    w.key("centre_col").num(e.adc.centreColumn).key("enabled").num(int(e.adc.enabled));
    if (adc != nullptr && adc->header != nullptr) {
      w.key("scan").num(adc->word32(0)).key("line").num(adc->word16(32)).key("acq").num(adc->word16(34));
      w.key("slice").num(adc->word16(36)).key("par").num(adc->word16(38)).key("echo").num(adc->word16(40));
      w.key("phs").num(adc->word16(42)).key("rep").num(adc->word16(44)).key("set").num(adc->word16(46));
      w.key("seg").num(adc->word16(48));
      // te_us and trig_ms are left out when zero, so their absence in the text means 0.
      if (const uint32_t te = adc->word32(72); te != 0) w.key("te_us").num(te);
      if (const uint32_t trig = adc->word32(24); trig != 0) w.key("trig_ms").num(trig);
      w.key("centre_line").num(adc->word16(76)).key("centre_par").num(adc->word16(78));
      // Free parameters 0..2 (bytes 88, 90, 92, signed), written when any is set.
      if (adc->word16(88) != 0 || adc->word16(90) != 0 || adc->word16(92) != 0)
        w.key("free").num(int16_t(adc->word16(88))).str(",").num(int16_t(adc->word16(90))).str(",").num(
            int16_t(adc->word16(92)));
      // The high word is widened first, since shifting a 32-bit value by 32 is undefined. Words
      // 0x1 at byte 8 and 0x2 at byte 12 print as 0x200000001.
      w.key("mask").hex((uint64_t(adc->word32(12)) << 32) | adc->word32(8));
    }
    break;
  }
  case EventKind::FreqPhase:
    w.str(" FP freq=").real(e.fp.freq_Hz).key("phase").real(e.fp.phase_deg).key("reset").num(int(e.fp.reset));
    break;
  case EventKind::Sync: {
    static const char* kinds[] = {"sync", "osc", "wakeup"};
    w.str(" SYNC kind=").str(kinds[static_cast<int>(e.sync.kind) % 3]);
    w.key("ch").num(e.sync.channel).key("dur").num(e.sync.duration_us);
    break;
  }
  case EventKind::Marker: w.str(" END"); break;
  }
  if (e.kind != EventKind::Marker) w.str(" id=").str(e.identText());
  w.chr('\n');
}

// What one run's block lines need across blocks: the rotations already written, and scratch.
struct BlockLines {
  // Indexed by rotation number and grown on demand: rotations 0, 0, 3 lead to M lines for 0 and 3
  // only.
  std::vector<bool> written;
  std::vector<uint32_t> order;
  std::vector<ReadoutView> views;
};

void writeBlock(Writer& w, const BlockView& blk, BlockLines& s) {
  const auto& b = blk.record();
  if (s.written.size() <= b.rotation) s.written.resize(b.rotation + 1, false);
  if (!s.written[b.rotation]) {
    s.written[b.rotation] = true;
    w.str("M ").num(b.rotation);
    for (const auto& row : blk.rotation().dMat)
      for (double x : row) w.chr(' ').real(x);
    w.chr('\n');
  }
  w.str("B ").num(b.index).key("start_us").num(b.start_us).key("dur_us").num(b.duration_us);
  w.key("kind").str(kindName(b.kind)).key("rot").num(b.rotation).key("adj").num(int(b.adjUpdate));
  w.key("status").hex(b.status).key("findings").hex(b.findings).key("rf_Ws").real(b.rfEnergy_Ws);
  w.key("events").num(b.eventCount).chr('\n');

  // Readout headers as played (none in an abandoned block), then the events in time order (ties in
  // play order).
  const auto events = blk.events();
  // Resets the header of each entry to null, as the vector is reused and would otherwise still
  // hold those of the block before.
  s.views.assign(events.size(), ReadoutView{});
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& ev = events[i];
    if (ev.kind == EventKind::Readout && b.kind != BlockKind::Abandoned && ev.adc.header != kNoHeader)
      s.views[i].header = blk.owner().header(ev.adc.header);
  }
  s.order.resize(events.size());
  std::iota(s.order.begin(), s.order.end(), 0u);
  // std::sort is not stable, so the index decides ties and keeps play order: times 100, 0, 100
  // come out as events 1, 0, 2.
  std::sort(s.order.begin(), s.order.end(), [&](uint32_t x, uint32_t y) {
    return events[x].time_us != events[y].time_us ? events[x].time_us < events[y].time_us : x < y;
  });
  for (uint32_t i : s.order) writeEvent(w, events[i], b.slice, s.views[i].header != nullptr ? &s.views[i] : nullptr);
}

void writeRunHeader(Writer& w, uint32_t id, uint64_t blocks) {
  w.str("run ").num(id).str(" blocks=").num(blocks).chr('\n');
}

void writeRun(Writer& w, const RunView& run) {
  writeRunHeader(w, run.id(), run.blockCount());
  // Fresh for each run, so that a run's text carries the rotations it uses.
  BlockLines lines;
  for (const auto& blk : run.blocks()) writeBlock(w, blk, lines);
}

void writeHead(Writer& w, const ProtocolKeys* pProtocol) {
  w.str("# mrfw-timeline 1\n");
  if (pProtocol != nullptr)
    for (const auto& [k, v] : *pProtocol) w.str("P ").str(k).chr('=').str(v).chr('\n');
}

} // namespace

void writeTimeline(std::ostream& os, const RunView& run) { writeTimeline(os, run, nullptr); }

void writeTimeline(std::ostream& os, const RunView& run, const ProtocolKeys* pProtocol) {
  Writer w(os);
  writeHead(w, pProtocol);
  writeRun(w, run);
}

struct TimelineStream::Lines {
  explicit Lines(std::ostream& os) : w(os) {}
  // Lives across blocks, so formatted lines may still sit in its buffer after block() returns.
  Writer w;
  BlockLines block;
};

TimelineStream::TimelineStream(std::ostream& spill) : m_spill(spill), m_lines(std::make_unique<Lines>(spill)) {}
// Defined here because Lines is incomplete in the header. Destroying it flushes the Writer, so the
// spill stream must outlive this object.
TimelineStream::~TimelineStream() = default;

void TimelineStream::block(const BlockView& b) {
  if (m_runs.empty() || m_runs.back().id != b.record().run) {
    // The buffered lines belong to the previous run and must be in the stream before tellp gives
    // the new run's offset.
    m_lines->w.flush();
    // Forgets the rotations already written, so the new run's byte range can be read without the
    // one before it.
    m_lines->block = BlockLines{};
    m_runs.push_back({b.record().run, static_cast<uint64_t>(m_spill.tellp()), 0});
  }
  writeBlock(m_lines->w, b, m_lines->block);
  ++m_runs.back().blocks;
}

void TimelineStream::flush() {
  m_lines->w.flush();
  m_spill.flush();
  // Closes the last run's range, which has no following run to mark its end; writeRun relies on
  // this value.
  m_end = static_cast<uint64_t>(m_spill.tellp());
}

bool TimelineStream::writeRun(std::ostream& os, std::istream& spill, uint32_t id, uint64_t blocks,
                              const ProtocolKeys* pProtocol) const {
  {
    // The inner scope ends this Writer, which puts the head into os before the block lines are
    // written to os directly.
    Writer w(os);
    writeHead(w, pProtocol);
    writeRunHeader(w, id, blocks);
  }
  for (size_t k = 0; k < m_runs.size(); ++k) {
    // The search goes on after a match, so an id that was played in several separate stretches has
    // them copied in order.
    if (m_runs[k].id != id) continue;
    // With runs beginning at 0 and 5000 and m_end 9000, the first copies bytes 0 to 5000 and the
    // second 5000 to 9000.
    const uint64_t end = k + 1 < m_runs.size() ? m_runs[k + 1].begin : m_end;
    // An earlier read may have left the end-of-file or fail state set, and seekg does nothing on a
    // failed stream.
    spill.clear();
    spill.seekg(static_cast<std::streamoff>(m_runs[k].begin));
    std::vector<char> buf(1 << 16);
    for (uint64_t left = end - m_runs[k].begin; left > 0;) {
      const auto n = static_cast<std::streamsize>(std::min<uint64_t>(left, buf.size()));
      // A short read ends the copy; os then already holds the head and the pieces copied so far.
      if (!spill.read(buf.data(), n)) return false;
      os.write(buf.data(), n);
      left -= static_cast<uint64_t>(n);
    }
  }
  return static_cast<bool>(os);
}

void writeSummary(std::ostream& os, const Summary& s) {
  Writer w(os);
  // The order must match the index order of maxAmplitude and maxSlew.
  static const char* axes[] = {"phase", "read", "slice", "x", "y", "z"};
  w.str("blocks ").num(s.blocks).chr('\n');
  w.str("events ").num(s.events).chr('\n');
  w.str("readouts ").num(s.readoutsAcquired).chr('\n');
  w.str("readouts_disabled ").num(s.readoutsDisabled).chr('\n');
  w.str("played_us ").num(s.playedTime_us).chr('\n');
  w.str("rf_energy_Ws ").real(s.rfEnergy_Ws).chr('\n');
  for (int i = 0; i < 6; ++i)
    w.str("max_").str(axes[i]).key("amplitude").real(s.maxAmplitude[i]).key("slew").real(s.maxSlew[i]).chr('\n');
  w.str("blocks_with_findings ").num(s.blocksWithFindings).key("findings").hex(s.findings).chr('\n');
  w.str("abandoned ").num(s.abandonedBlocks).chr('\n');
  w.str("discarded ").num(s.discardedBlocks).chr('\n');
  w.str("first_failing_block ").num(s.firstFailingBlock).key("status").hex(s.firstFailure).chr('\n');
}

} // namespace mrfw::rt
