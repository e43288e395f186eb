/*
 * Recomputes from the recorder's text dump what a run played and compares it with the protocol in
 * the dump's P lines and the figures the driver reported. runPlayed starts a driver and collects
 * output, report and dump; playedRun wraps a run that already happened, and both fill the protocol
 * map that checkPlayedRun reads. The checks parse the dump into blocks, pulses, readouts and
 * gradients sorted by start, and the searches with lower_bound rely on that order. Times are
 * microseconds on the run clock and gradients are mT/m. Discrepancies come back as text, so an
 * empty list means that nothing was found.
 */
#include "TimelineCheck.h"

#include "DriverRun.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace mr_e2e {

// Only the low three bits choose the limits, so the +16 flag changes nothing here: 18 & 7 = 2
// gives the same pair as mode 2. The pair is the amplitude in mT/m and the rise time in us per
// mT/m; the steepest slew is the reciprocal of the latter, 0.1 mT/m/us for a rise of 10.
GradientLimit gradientModeLimit(long mode) {
  switch (mode & 7) {
  case 2: return {24.0, 10.0};
  case 4: return {22.0, 20.0};
  // Mode 1 lands here, and so does every value without a case of its own.
  default: return {40.0, 5.0};
  }
}

namespace {

// Gyromagnetic ratio of hydrogen over 2 pi: 1/m per mT/m x us.
constexpr double kGammaBar = 42.5774806e6 * 1e-9;
// The absolute gradient limits per physical axis.
using Limit = GradientLimit;
// A rise time of 4.5 allows a slew of 1 / 4.5 = 0.222 mT/m/us.
constexpr Limit kAbsolute{45.0, 4.5};

// A missing value becomes NaN, which fails every ordered comparison. The checks below written as
// !(difference <= tolerance) therefore report a missing figure instead of passing it.
double num(const std::string& line, const std::string& key) {
  const std::string v = field(line, key);
  return v.empty() ? std::nan("") : std::strtod(v.c_str(), nullptr);
}

// One trapezoid on a logical axis: ramp up u, flat top f, ramp down d, amplitude a. rot is the
// index of the rotation matrix in force for its block.
struct Grad {
  double start = 0, u = 0, f = 0, d = 0, a = 0;
  int axis = 0; // 0 phase, 1 read, 2 slice
  int rot = 0;
  size_t block = 0; // index of its block
  double end() const { return start + u + f + d; }
  // Amplitude at t.
  double at(double t) const {
    const double x = t - start;
    // Leaves early outside the open interval, so a ramp of zero length is never divided by: with u
    // = 0 the next test cannot hold, and with d = 0 the flat top covers the rest.
    if (x <= 0.0 || x >= u + f + d) return 0.0;
    if (x < u) return a * x / u;
    if (x <= u + f) return a;
    return a * (u + f + d - x) / d;
  }
  // Integral from the start to t.
  double integral(double t) const {
    const double x = t - start;
    if (x <= 0.0) return 0.0;
    if (x < u) return a * x * x / (2.0 * u);
    if (x < u + f) return a * (u / 2.0 + (x - u));
    if (x < u + f + d) {
      // On the ramp down the area is the whole trapezoid less the triangle still to come. With a =
      // 10, u = 100, f = 200, d = 100 and x = 350, r is 50 and the result is 10 x (50 + 200 + 50 -
      // 12.5) = 2875.
      const double r = u + f + d - x;
      return a * (u / 2.0 + f + d / 2.0 - r * r / (2.0 * d));
    }
    // Past the end the area stays at its full value, so a difference of two integrals counts just
    // the part inside the window.
    return a * (u / 2.0 + f + d / 2.0);
  }
};

struct Rf {
  double centre = 0;
  std::string role;
  long slice = -1;
  double start = 0, dur = 0;
  size_t block = 0;
};

// One readout. echo is the time of the centre column, the reference point for TE and all moments;
// the counters tell which k-space line it fills.
struct Adc {
  double start = 0, echo = 0, dwell_ns = 0;
  long cols = 0, centreCol = 0;
  bool enabled = true;
  long line = 0, par = 0, slice = 0, echoIdx = 0, rep = 0, set = 0, phs = 0, acq = 0, seg = 0;
  long centreLine = 0, centrePar = 0;
};

struct Block {
  double start = 0, dur = 0, rfWs = 0;
  std::string kind;
  std::string findings;
};

struct Parsed {
  std::vector<Grad> grads;
  std::vector<Rf> rf;
  std::vector<Adc> adc;
  std::vector<Block> blocks;
  // Rotation matrices by index, nine values row by row: rows are x, y, z and columns are phase,
  // read, slice.
  std::map<int, std::array<double, 9>> rot;
};

// Reads the dump line by line. An event line holds times relative to its block, so the start and
// rotation of the last B line are carried along and the line order matters.
Parsed parse(const std::string& dump) {
  Parsed p;
  std::istringstream in(dump);
  std::string line;
  double blockStart = 0.0;
  int rot = 0;
  while (std::getline(in, line)) {
    if (line.rfind("M ", 0) == 0) {
      std::istringstream m(line.substr(2));
      int idx = 0;
      std::array<double, 9> v{};
      m >> idx;
      for (double& x : v) m >> x;
      p.rot[idx] = v;
    } else if (line.rfind("B ", 0) == 0) {
      Block b;
      b.start = num(line, "start_us");
      b.dur = num(line, "dur_us");
      b.rfWs = num(line, "rf_Ws");
      b.kind = field(line, "kind");
      b.findings = field(line, "findings");
      blockStart = b.start;
      rot = static_cast<int>(num(line, "rot"));
      p.blocks.push_back(b);
    } else if (line.rfind("E t=", 0) == 0) {
      // Events of an abandoned block did not play and are dropped. The block itself stays in the
      // list, so block indices still count it; later sums have to skip it by its kind.
      if (!p.blocks.empty() && p.blocks.back().kind == "abandoned") continue;
      // The number begins right after "E t=" and strtod stops at the blank that follows it.
      const double t = blockStart + std::strtod(line.c_str() + 4, nullptr);
      if (line.find(" G ") != std::string::npos) {
        Grad g;
        g.start = t;
        g.u = num(line, "u");
        g.f = num(line, "f");
        g.d = num(line, "d");
        g.a = num(line, "a");
        const std::string ax = field(line, "axis");
        // Any name other than phase or read counts as slice.
        g.axis = ax == "phase" ? 0 : ax == "read" ? 1 : 2;
        g.rot = rot;
        g.block = p.blocks.size() - 1;
        p.grads.push_back(g);
      } else if (line.find(" RF ") != std::string::npos) {
        // The centre is given from the block's start, not from the pulse's own, hence blockStart
        // here and t for the pulse start.
        p.rf.push_back({blockStart + num(line, "centre"), field(line, "role"), static_cast<long>(num(line, "slice")), t,
                        num(line, "dur"), p.blocks.size() - 1});
      } else if (line.find(" ADC ") != std::string::npos) {
        Adc a;
        a.start = t;
        a.dwell_ns = num(line, "dwell_ns");
        a.cols = static_cast<long>(num(line, "cols"));
        a.centreCol = static_cast<long>(num(line, "centre_col"));
        // The dwell time is in ns, the clock in us: centre column 128 at 5000 ns puts the echo 640
        // us after the readout's start.
        a.echo = t + static_cast<double>(a.centreCol) * a.dwell_ns / 1000.0;
        a.enabled = field(line, "enabled") != "0";
        // A counter that the line leaves out reads as 0, since NaN must not be cast to an integer.
        const auto l = [&](const char* k) {
          const double v = num(line, k);
          return std::isnan(v) ? 0L : static_cast<long>(v);
        };
        a.line = l("line");
        a.par = l("par");
        a.slice = l("slice");
        a.echoIdx = l("echo");
        a.rep = l("rep");
        a.set = l("set");
        a.phs = l("phs");
        a.acq = l("acq");
        a.seg = l("seg");
        a.centreLine = l("centre_line");
        a.centrePar = l("centre_par");
        p.adc.push_back(a);
      }
    }
  }
  // moment() and the other window searches use binary search on the start time. The stable sort
  // keeps the dump's order among gradients that start together.
  std::stable_sort(p.grads.begin(), p.grads.end(), [](const Grad& x, const Grad& y) { return x.start < y.start; });
  return p;
}

// A protocol value of the dump: a scalar, or entry i of an array.
double protValue(const std::map<std::string, std::string>& prot, const std::string& key, size_t i = 0,
                 double fallback = std::nan("")) {
  const auto it = prot.find(key);
  if (it == prot.end()) return fallback;
  const std::string& v = it->second;
  if (v == "true") return 1.0;
  if (v == "false") return 0.0;
  // A scalar answers for every index i, so a per-contrast key stored as one value applies to all
  // contrasts.
  if (v.empty() || v[0] != '[') return std::strtod(v.c_str(), nullptr);
  // Steps past i commas and parses from there: "[2000,4000]" with i = 1 gives 4000. An index
  // beyond the last entry gives the fallback.
  size_t pos = 1;
  for (size_t k = 0; k < i; ++k) {
    pos = v.find(',', pos);
    if (pos == std::string::npos) return fallback;
    ++pos;
  }
  return std::strtod(v.c_str() + pos, nullptr);
}

// Takes the leading number of the report's text and ignores what follows, such as a unit; NaN
// without the key.
double reportNum(const PlayedRun& r, const std::string& key) {
  const auto it = r.report.find(key);
  return it == r.report.end() ? std::nan("") : std::strtod(it->second.c_str(), nullptr);
}

// Keeps the first 20 findings and one "... more", so that a run wrong at every readout still gives
// a readable message.
class Findings {
public:
  void add(const std::string& what) {
    if (v_.size() < 20) v_.push_back(what);
    else if (v_.size() == 20) v_.push_back("... more");
  }
  std::vector<std::string> take() { return std::move(v_); }

private:
  std::vector<std::string> v_;
};

// All arguments are doubles, so formats must use floating-point conversions and counters are cast
// and printed with %.0f. Arguments the format does not use are ignored; text beyond 255 characters
// is cut.
std::string fmt(const char* f, double a = 0, double b = 0, double c = 0, double d = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}

// Moment of the gradients on one logical axis from t0 to t1 (run clock, us).
double moment(const std::vector<Grad>& g, double maxLen, int axis, double t0, double t1) {
  // A gradient that starts before t0 - maxLen has ended by t0, so the search can begin there. This
  // holds if g is sorted by start and maxLen is at least the longest gradient.
  const auto first = std::lower_bound(g.begin(), g.end(), t0 - maxLen, [](const Grad& x, double t) { return x.start < t; });
  double m = 0.0;
  for (auto it = first; it != g.end() && it->start < t1; ++it)
    if (it->axis == axis && it->end() > t0) m += it->integral(t1) - it->integral(t0);
  return m;
}

// Summed amplitude and slew on one axis: each gradient adds its ramps' slopes (x weight).
void checkAxis(const std::vector<Grad>& g, const std::function<double(const Grad&)>& weight, const Limit& lim,
               const std::string& axisName, Findings& out) {
  std::vector<std::pair<double, double>> steps; // time, slope change
  for (const Grad& x : g) {
    const double a = x.a * weight(x);
    if (a == 0.0) continue;
    // A ramp of zero length has no finite slope; it is reported and left out of the sum.
    if (x.u <= 0.0 || x.d <= 0.0) {
      out.add(axisName + fmt(": gradient jump (zero-length ramp) at %.1f us", x.start));
      continue;
    }
    // Each trapezoid becomes four changes of slope. Added up over time they give the slew, and its
    // running integral gives the amplitude, whatever number of gradients overlap.
    steps.push_back({x.start, a / x.u});
    steps.push_back({x.start + x.u, -a / x.u});
    steps.push_back({x.start + x.u + x.f, -a / x.d});
    steps.push_back({x.end(), a / x.d});
  }
  std::sort(steps.begin(), steps.end());
  double amp = 0.0, slope = 0.0, t = steps.empty() ? 0.0 : steps.front().first;
  bool ampReported = false, slewReported = false;
  for (size_t i = 0; i < steps.size();) {
    const double now = steps[i].first;
    // The amplitude advances with the slope that held up to now, before the changes at this
    // instant are added. All changes at one instant are taken together, so a ramp that ends as
    // another begins shows no false slew peak.
    amp += slope * (now - t);
    t = now;
    while (i < steps.size() && steps[i].first == now) slope += steps[i++].second;
    // The sum is linear between steps, so its extremes lie at the steps and testing there is
    // enough. Each axis reports its first excess only.
    if (!ampReported && std::fabs(amp) > lim.ampl * (1 + 1e-6) + 1e-9) {
      out.add(axisName + fmt(": summed amplitude %.4f mT/m at %.1f us beyond %.1f", std::fabs(amp), now, lim.ampl));
      ampReported = true;
    }
    if (!slewReported && std::fabs(slope) > (1.0 / lim.rise) * (1 + 1e-6) + 1e-9) {
      out.add(axisName + fmt(": summed slew %.5f mT/m/us at %.1f us beyond %.5f", std::fabs(slope), now, 1.0 / lim.rise));
      slewReported = true;
    }
  }
}

// The dump's P lines: the protocol the run played.
void readProtocol(PlayedRun& r) {
  std::istringstream dl(r.dump);
  std::string line;
  while (std::getline(dl, line)) {
    if (line.rfind("P ", 0) != 0) continue;
    // Splits at the first "=", so the value may hold more of them: "P repetitions=0" gives the key
    // "repetitions" and the value "0".
    const auto eq = line.find('=');
    if (eq != std::string::npos) r.prot[line.substr(2, eq - 2)] = line.substr(eq + 1);
  }
}

} // namespace

PlayedRun runPlayed(bool host, const std::vector<std::string>& args) {
  PlayedRun r;
  // timeout ends a hanging driver after 240 s with exit code 124, which expectPlayedAsAsked
  // reports as a hang.
  std::string cmd = "timeout 240 " + (host ? quoted(MR_E2E_MRHOST) + " " + quoted(MR_E2E_PLUGIN) : quoted(MR_E2E_MRMEAS));
  for (const auto& a : args) cmd += " " + quoted(a);
  char dumpPath[] = "/tmp/timeline_check_XXXXXX";
  // mkstemp creates a file with a unique name, so parallel runs do not share a dump. Only the name
  // is needed: the descriptor is closed and the driver writes the file.
  const int fd = mkstemp(dumpPath);
  if (fd >= 0) close(fd);
  cmd += " --timeline " + quoted(std::string("dump=") + dumpPath) + " 2>&1";
  runCommand(cmd, &r.exitCode, &r.output, &r.report);
  std::ifstream in(dumpPath);
  std::stringstream ss;
  ss << in.rdbuf();
  r.dump = ss.str();
  std::remove(dumpPath);
  readProtocol(r);
  return r;
}

PlayedRun playedRun(const DriverResult& d) {
  PlayedRun r;
  r.exitCode = d.exitCode;
  r.output = d.output;
  r.report = d.report;
  r.dump = d.dump;
  readProtocol(r);
  return r;
}

std::vector<std::string> checkPlayedRun(const PlayedRun& run, CheckFigures* figures) {
  Findings out;
  const Parsed p = parse(run.dump);
  const auto& P = run.prot;
  // Without a protocol or blocks there is nothing to compare; this single finding keeps an empty
  // dump from passing. figures is left untouched on this path.
  if (P.empty() || p.blocks.empty()) {
    out.add("no protocol or no blocks in the dump");
    return out.take();
  }
  const long baseRes = static_cast<long>(protValue(P, "kSpace.baseResolution"));
  const long lines = static_cast<long>(protValue(P, "kSpace.phaseEncodingLines"));
  const bool is3D = protValue(P, "kSpace.dimension") == 4.0;
  const long partitions = is3D ? static_cast<long>(protValue(P, "kSpace.partitions")) : 1;
  const long contrasts = static_cast<long>(protValue(P, "contrasts", 0, 1.0));
  const long segments = static_cast<long>(protValue(P, "fastImaging.segments", 0, 1.0));
  // Here and in the flags below, the fallback equals the value compared with, so a key absent from
  // the dump counts as switched off.
  const bool inversion = protValue(P, "preparationPulses.inversion", 0, 4.0) != 4.0;
  const bool pat = protValue(P, "PAT.PATMode", 0, 1.0) != 1.0;
  const bool phasePF = protValue(P, "kSpace.phasePartialFourierFactor", 0, 16.0) != 16.0;
  const bool slicePF = protValue(P, "kSpace.slicePartialFourierFactor", 0, 16.0) != 16.0;
  const bool elliptical = protValue(P, "kSpace.ellipticalScanning", 0, 0.0) != 0.0;
  // The protocol has mm; oversampling widens the encoded field of view and so shrinks the step
  // between lines.
  const double phaseFOV_m = protValue(P, "sliceSeries[0].phaseFOV") * 1e-3 * (1.0 + protValue(P, "kSpace.phaseOversampling", 0, 0.0));
  const double slab_m = protValue(P, "sliceSeries[0].thickness") * 1e-3 * (1.0 + protValue(P, "kSpace.sliceOversampling", 0, 0.0));
  // Gradient moment between neighbouring lines: 0.25 m gives 1 / (0.04258 x 0.25) = 93.9 mT/m us,
  // so a line three off the centre needs 281.8.
  const double phaseStep = 1.0 / (kGammaBar * phaseFOV_m);
  const double parStep = 1.0 / (kGammaBar * slab_m);
  const double tr = protValue(P, "tr", 0);
  const double ti = protValue(P, "ti", 0);

  // Blocks: what played, and what the recorder itself found.
  double played = 0.0, energy = 0.0;
  for (const Block& b : p.blocks) {
    if (b.kind == "abandoned") continue;
    played += b.dur;
    energy += b.rfWs;
    if (b.findings != "0x0" && b.findings != "0x0000") out.add("recorder finding " + b.findings + " in a block at " + fmt("%.1f us", b.start));
  }

  // Reported against played.
  const double reportedTotal = reportNum(run, "total measurement time");
  if (!(std::fabs(reportedTotal - played) < 0.5)) out.add(fmt("total measurement time %.1f us, played %.1f us", reportedTotal, played));
  // One measurement equals the whole run only without repetitions.
  if (protValue(P, "repetitions", 0, 0.0) == 0.0) {
    const double t = reportNum(run, "measurement time");
    if (!(std::fabs(t - played) < 0.5)) out.add(fmt("measurement time %.1f us, played %.1f us", t, played));
  }
  const double reportedEnergy = reportNum(run, "RF energy");
  // A millionth of the played energy, but at least 1e-6 Ws, so that small energies are not held to
  // rounding noise.
  if (!(std::fabs(reportedEnergy - energy) <= 1e-6 * std::max(1.0, energy)))
    out.add(fmt("RF energy %.7f Ws, played %.7f Ws", reportedEnergy, energy));

  // Gradient limits: logical axes against the protocol's mode, physical axes against the system.
  const Limit mode = gradientModeLimit(static_cast<long>(protValue(P, "gradSpec.mode", 0, 1.0)));
  const char* logical[] = {"phase", "read", "slice"};
  for (int ax = 0; ax < 3; ++ax)
    checkAxis(p.grads, [ax](const Grad& g) { return g.axis == ax ? 1.0 : 0.0; }, mode, logical[ax], out);
  const char* physical[] = {"x", "y", "z"};
  for (int row = 0; row < 3; ++row)
    checkAxis(
        p.grads,
        [&p, row](const Grad& g) {
          // A physical axis sums the logical gradients weighted by its matrix row. A rotation
          // index without a matrix counts as unrotated: phase on x, read on y, slice on z.
          const auto it = p.rot.find(g.rot);
          return it == p.rot.end() ? (g.axis == row ? 1.0 : 0.0) : it->second[static_cast<size_t>(row * 3 + g.axis)];
        },
        kAbsolute, physical[row], out);

  // Excitations (all, and per slice of the loop), and what lies between them.
  std::vector<double> exc, others;
  std::map<long, std::vector<double>> excBySlice;
  for (const Rf& r : p.rf) {
    (r.role == "excitation" ? exc : others).push_back(r.centre);
    if (r.role == "excitation") excBySlice[r.slice].push_back(r.centre);
  }
  std::vector<double> waits; // trigger and wake-up waits
  for (const Block& b : p.blocks)
    if (b.kind == "trigger" || b.kind == "wakeup") waits.push_back(b.start);
  // Strictly between a and b; v must ascend in time.
  const auto anyBetween = [](const std::vector<double>& v, double a, double b) {
    const auto it = std::upper_bound(v.begin(), v.end(), a);
    return it != v.end() && *it < b;
  };
  // TR from excitation to excitation of one slice, never shorter; exactly TR where nothing plays
  // between them (no other RF, no other slice's excitation, no wait).
  if (segments <= 1 && tr > 0.0) {
    for (const auto& [slice, times] : excBySlice) {
      const std::string which = excBySlice.size() > 1 ? fmt("slice %.0f ", double(slice)) : std::string();
      for (size_t i = 1; i < times.size(); ++i) {
        const double d = times[i] - times[i - 1];
        // With TR 10000, a gap of 9999 us is always reported, while 10001 us is reported only if
        // nothing played in between.
        if (d < tr - 0.5) {
          out.add(which + fmt("excitation %.0f follows the previous one after %.2f us, TR %.0f", double(i), d, tr));
        } else if (!anyBetween(others, times[i - 1], times[i]) && !anyBetween(waits, times[i - 1], times[i]) &&
                   !anyBetween(exc, times[i - 1], times[i]) && std::fabs(d - tr) > 0.5) {
          out.add(which + fmt("excitation %.0f follows the previous one after %.2f us with nothing between, TR %.0f",
                              double(i), d, tr));
        }
      }
    }
  }

  // Readouts: TE, moments, bandwidth, each line once.
  double maxLen = 0.0;
  for (const Grad& g : p.grads) maxLen = std::max(maxLen, g.u + g.f + g.d);
  std::map<std::tuple<long, long, long, long, long, long, long, long>, long> seen;
  std::set<long> linesSeen, parsSeen;
  long enabled = 0, echoes = 0;
  size_t e = 0;
  double lastExc = std::nan("");
  for (size_t i = 0; i < p.adc.size(); ++i) {
    const Adc& a = p.adc[i];
    while (e < exc.size() && exc[e] < a.start) lastExc = exc[e++];
    const std::string where = fmt("readout %.0f (line %.0f par %.0f echo %.0f)", double(i), double(a.line), double(a.par), double(a.echoIdx));
    // te and the bandwidth are looked up by this counter, so a readout outside the contrasts is
    // not checked further.
    if (a.echoIdx < 0 || a.echoIdx >= contrasts) {
      out.add(where + ": echo counter outside the contrasts");
      continue;
    }
    const double bw = protValue(P, "rxSpec.bandWidthPerPixel", static_cast<size_t>(a.echoIdx));
    // The pixel bandwidth is one over the time of baseRes samples: 256 x 5000 ns gives 781.25 Hz.
    // Half a percent of deviation is accepted.
    const double playedBw = 1e9 / (static_cast<double>(baseRes) * a.dwell_ns);
    if (!(std::fabs(playedBw - bw) <= 0.005 * bw)) out.add(where + fmt(": bandwidth %.2f Hz/pixel, protocol %.2f", playedBw, bw));
    if (std::isnan(lastExc)) {
      out.add(where + ": no excitation before it");
      continue;
    }
    const double te = protValue(P, "te", static_cast<size_t>(a.echoIdx));
    const double dwell = a.dwell_ns / 1000.0;
    // Moments at the echo centre, from the excitation centre.
    double roAmp = 0.0;
    for (auto it = std::lower_bound(p.grads.begin(), p.grads.end(), a.start - maxLen, [](const Grad& x, double t) { return x.start < t; });
         it != p.grads.end() && it->start <= a.start; ++it)
      if (it->axis == 1 && it->start + it->u <= a.start && it->start + it->u + it->f >= a.echo) roAmp += it->a;
    // Divided by the area of one sample, the moment is the echo's distance from the centre column.
    // A moment of 30 at 10 mT/m and 5 us dwell is 0.6 columns, beyond the half column allowed.
    const double mRead = moment(p.grads, maxLen, 1, lastExc, a.echo);
    if (roAmp == 0.0 || !(std::fabs(mRead / (roAmp * dwell)) <= 0.5 + 1e-6))
      out.add(where + fmt(": read moment %.3f mT/m us at the echo (%.3f columns off the centre)", mRead, roAmp == 0.0 ? 1e9 : mRead / (roAmp * dwell)));
    // The echo is where the read moment is zero, on the readout's flat top; readouts start on
    // whole microseconds.
    if (roAmp != 0.0) {
      // Going back by moment over amplitude finds the zero crossing: 30 at 10 mT/m puts the true
      // echo 3 us before the centre column.
      const double echo = a.echo - mRead / roAmp;
      if (!(std::fabs(echo - lastExc - te) <= 1.0))
        out.add(where + fmt(": echo %.2f us after the excitation, TE %.0f", echo - lastExc, te));
    }
    const double mPhase = moment(p.grads, maxLen, 0, lastExc, a.echo);
    const double wantPhase = static_cast<double>(a.line - a.centreLine) * phaseStep;
    if (!(std::fabs(mPhase - wantPhase) <= 1e-3 * phaseStep + 1e-3))
      out.add(where + fmt(": phase moment %.3f mT/m us at the echo, line offset x step %.3f", mPhase, wantPhase));
    const double mSlice = moment(p.grads, maxLen, 2, lastExc, a.echo);
    // In 2D the slice axis must be fully rephased at the echo; in 3D it carries the partition's
    // encoding.
    const double wantSlice = is3D ? static_cast<double>(a.par - a.centrePar) * parStep : 0.0;
    if (!(std::fabs(mSlice - wantSlice) <= 1e-3 * parStep + 1e-2))
      out.add(where + fmt(": slice moment %.3f mT/m us at the echo, expected %.3f", mSlice, wantSlice));
    ++echoes;
    // Readouts switched off still had their timing and moments checked above, but they fill no
    // line and do not count as measured.
    if (!a.enabled) continue;
    ++enabled;
    if (a.line < 0 || a.line >= lines || a.par < 0 || a.par >= partitions) out.add(where + ": outside the matrix");
    // Averages, repetitions, sets and phases are part of the key, so repeats under those counters
    // are no duplicates. Testing for exactly 2 reports a line once, however often it recurs.
    const long n = ++seen[{a.line, a.par, a.slice, a.echoIdx, a.rep, a.set, a.phs, a.acq}];
    if (n == 2) out.add(where + ": measured twice");
    linesSeen.insert(a.line);
    parsSeen.insert(a.par);
  }
  // The relevant readouts are those of one measurement.
  const double relevant = reportNum(run, "relevant readouts") * (1.0 + protValue(P, "repetitions", 0, 0.0));
  // Unlike the times and the energy, this figure may be missing from the report; the comparison is
  // then skipped.
  if (!std::isnan(relevant) && relevant != static_cast<double>(enabled))
    out.add(fmt("relevant readouts %.0f reported over the measurements, %.0f played", relevant, double(enabled)));
  // Parallel imaging, partial Fourier and elliptical scanning leave lines out on purpose, so
  // completeness is asked only without them.
  if (!pat && !phasePF && !elliptical && static_cast<long>(linesSeen.size()) != lines)
    out.add(fmt("%.0f of %.0f lines measured", double(linesSeen.size()), double(lines)));
  if (!pat && !slicePF && !elliptical && static_cast<long>(parsSeen.size()) != partitions)
    out.add(fmt("%.0f of %.0f partitions measured", double(parsSeen.size()), double(partitions)));

  // TI: the excitation that reads the k-space centre (first echo) lies TI after the inversion
  // before it.
  long inversions = 0;
  if (inversion && ti > 0.0) {
    std::vector<double> inv;
    for (const Rf& r : p.rf)
      if (r.role == "inversion") inv.push_back(r.centre);
    // The walk over excitations starts again for this second pass over the readouts.
    e = 0;
    lastExc = std::nan("");
    for (const Adc& a : p.adc) {
      while (e < exc.size() && exc[e] < a.start) lastExc = exc[e++];
      if (!a.enabled || a.echoIdx != 0 || a.line != a.centreLine || a.par != a.centrePar || std::isnan(lastExc)) continue;
      // The entry before the upper bound is the last inversion at or before the excitation.
      const auto it = std::upper_bound(inv.begin(), inv.end(), lastExc);
      if (it == inv.begin()) {
        out.add("the k-space centre is read without an inversion before it");
        continue;
      }
      ++inversions;
      const double d = lastExc - *(it - 1);
      if (!(std::fabs(d - ti) <= 0.5)) out.add(fmt("the k-space centre is excited %.2f us after its inversion, TI %.0f", d, ti));
    }
    // Keeps an inversion protocol from passing without its TI having been measured once.
    if (inversions == 0) out.add("inversion protocol without a k-space centre readout checked");
  }
  if (figures) *figures = {static_cast<long>(p.adc.size()), static_cast<long>(exc.size()), echoes, inversions};
  return out.take();
}

std::vector<std::string> checkRfUnderOtherBlocksGradients(const std::string& dump) {
  Findings out;
  const Parsed p = parse(dump);
  double maxLen = 0.0;
  for (const Grad& g : p.grads) maxLen = std::max(maxLen, g.u + g.f + g.d);
  const char* axes[] = {"phase", "read", "slice"};
  for (const Rf& r : p.rf) {
    const double end = r.start + r.dur;
    // Gradients that start earlier than this have ended before the pulse begins.
    const auto first = std::lower_bound(p.grads.begin(), p.grads.end(), r.start - maxLen,
                                        [](const Grad& x, double t) { return x.start < t; });
    for (auto it = first; it != p.grads.end() && it->start < end; ++it) {
      // Only a gradient of an earlier block, with amplitude, that still runs after the pulse's
      // start is of interest; the pulse's own block may play what it likes.
      if (it->block >= r.block || it->a == 0.0 || it->end() <= r.start + 1e-6) continue;
      // A trapezoid split over two blocks (its ramp continued by the next block's gradient) leaves
      // the summed amplitude on its axis unchanged while it runs out: not a difference.
      const double until = std::min(end, it->end());
      // The summed amplitude is linear between gradient corners, so comparing it at the corners
      // inside the overlap and at both ends shows whether it stays constant.
      std::vector<double> corners = {r.start, until};
      for (auto g = first; g != p.grads.end() && g->start < until; ++g)
        if (g->axis == it->axis)
          for (double c : {g->start, g->start + g->u, g->start + g->u + g->f, g->end()})
            if (c > r.start && c < until) corners.push_back(c);
      const auto sum = [&](double t) {
        double v = 0.0;
        for (auto g = first; g != p.grads.end() && g->start < until; ++g)
          if (g->axis == it->axis) v += g->at(t);
        return v;
      };
      // Example: an earlier ramp from 10 to 0 together with the next block's ramp from 0 to 10
      // sums to 10 throughout and is passed over.
      const double a0 = sum(r.start);
      bool constant = true;
      for (double c : corners) constant = constant && std::fabs(sum(c) - a0) <= 1e-6 * std::max(1.0, std::fabs(a0));
      if (constant) continue;
      out.add(fmt("RF pulse %.1f..%.1f us", r.start, end) + " (" + r.role + ") plays under the " + axes[it->axis] +
              fmt(" gradient of an earlier block, running until %.1f us", it->end()));
      // One finding per pulse is enough.
      break;
    }
  }
  return out.take();
}

} // namespace mr_e2e
