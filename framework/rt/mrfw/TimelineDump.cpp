#include "rt/mrfw/TimelineDump.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace mrfw::rt {
namespace {

// Shortest text that reads back as the same double.
const char* num(char (&buf)[40], double v) {
  const auto res = std::to_chars(buf, buf + sizeof(buf) - 1, v);
  *res.ptr = '\0';
  return buf;
}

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

void hex(std::ostream& os, const char* key, uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), " %s=0x%llx", key, static_cast<unsigned long long>(v));
  os << buf;
}

void writeEvent(std::ostream& os, const EventRecord& e, const ReadoutView* adc) {
  char a[40], b[40], c[40], d[40], f[40], g[40];
  os << "E t=" << e.time_us;
  switch (e.kind) {
  case EventKind::Gradient:
    os << " G axis=" << axisName(e.axis) << " u=" << e.grad.u << " f=" << e.grad.f << " d=" << e.grad.d
       << " a=" << num(a, e.grad.a);
    break;
  case EventKind::RF:
    os << " RF dur=" << e.rf.duration_us << " flip=" << num(a, e.rf.flip_deg)
       << " centre=" << num(b, double(e.time_us) + double(e.rf.asymmetry) * e.rf.duration_us)
       << " phase=" << num(c, e.rf.phase_deg) << " freq=" << num(d, e.rf.freq_Hz) << " peak_V=" << num(f, e.rf.peak_V)
       << " energy_Ws=" << num(g, e.rf.energy_Ws);
    break;
  case EventKind::Readout: {
    os << " ADC cols=" << e.adc.columns << " dwell_ns=" << e.adc.dwell_ns << " centre_col=" << e.adc.centreColumn
       << " enabled=" << int(e.adc.enabled);
    if (adc != nullptr && adc->header != nullptr) {
      os << " scan=" << adc->word32(0) << " line=" << adc->word16(32) << " acq=" << adc->word16(34)
         << " slice=" << adc->word16(36) << " par=" << adc->word16(38) << " echo=" << adc->word16(40)
         << " phs=" << adc->word16(42) << " rep=" << adc->word16(44) << " set=" << adc->word16(46)
         << " seg=" << adc->word16(48) << " te_us=" << adc->word32(72) << " centre_line=" << adc->word16(76)
         << " centre_par=" << adc->word16(78);
      hex(os, "mask", (uint64_t(adc->word32(12)) << 32) | adc->word32(8));
    }
    break;
  }
  case EventKind::FreqPhase:
    os << " FP freq=" << num(a, e.fp.freq_Hz) << " phase=" << num(b, e.fp.phase_deg) << " reset=" << int(e.fp.reset);
    break;
  case EventKind::Sync: {
    static const char* kinds[] = {"sync", "osc", "wakeup"};
    os << " SYNC kind=" << kinds[static_cast<int>(e.sync.kind) % 3] << " ch=" << e.sync.channel
       << " dur=" << e.sync.duration_us;
    break;
  }
  case EventKind::Marker: os << " END"; break;
  }
  if (e.kind != EventKind::Marker) os << " id=" << e.identText();
  os << '\n';
}

} // namespace

void writeTimeline(std::ostream& os, const RunView& run) {
  os << "# mrfw-timeline 1\n";
  os << "run " << run.id() << " blocks=" << run.blockCount() << '\n';
  std::vector<bool> written;
  const auto readouts = run.readouts();
  size_t nextAdc = 0;
  for (const auto& blk : run.blocks()) {
    const auto& b = blk.record();
    if (written.size() <= b.rotation) written.resize(b.rotation + 1, false);
    if (!written[b.rotation]) {
      written[b.rotation] = true;
      char v[40];
      os << "M " << b.rotation;
      for (const auto& row : blk.rotation().dMat)
        for (double x : row) os << ' ' << num(v, x);
      os << '\n';
    }
    char e[40];
    os << "B " << b.index << " start_us=" << b.start_us << " dur_us=" << b.duration_us << " kind=" << kindName(b.kind)
       << " rot=" << b.rotation << " adj=" << int(b.adjUpdate);
    hex(os, "status", b.status);
    hex(os, "findings", b.findings);
    os << " rf_Ws=" << num(e, b.rfEnergy_Ws) << " events=" << b.eventCount << '\n';
    for (const auto& ev : blk.events()) {
      const ReadoutView* adc = nullptr;
      if (ev.kind == EventKind::Readout && b.kind != BlockKind::Abandoned && nextAdc < readouts.size() &&
          readouts[nextAdc].event == &ev)
        adc = &readouts[nextAdc++];
      writeEvent(os, ev, adc);
    }
  }
}

void writeSummary(std::ostream& os, const Summary& s) {
  char a[40];
  static const char* axes[] = {"phase", "read", "slice", "x", "y", "z"};
  os << "blocks " << s.blocks << '\n'
     << "events " << s.events << '\n'
     << "readouts " << s.readoutsAcquired << '\n'
     << "readouts_disabled " << s.readoutsDisabled << '\n'
     << "played_us " << s.playedTime_us << '\n'
     << "rf_energy_Ws " << num(a, s.rfEnergy_Ws) << '\n';
  for (int i = 0; i < 6; ++i) {
    char b[40];
    os << "max_" << axes[i] << " amplitude=" << num(a, s.maxAmplitude[i]) << " slew=" << num(b, s.maxSlew[i]) << '\n';
  }
  os << "blocks_with_findings " << s.blocksWithFindings;
  hex(os, "findings", s.findings);
  os << '\n' << "abandoned " << s.abandonedBlocks << '\n' << "discarded " << s.discardedBlocks << '\n';
  os << "first_failing_block " << s.firstFailingBlock;
  hex(os, "status", s.firstFailure);
  os << '\n';
}

} // namespace mrfw::rt
