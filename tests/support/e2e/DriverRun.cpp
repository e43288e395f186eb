#include "DriverRun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace mr_e2e {

std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The value of "key=value" among the blank-separated fields of an event line (the ident, which
// may hold blanks, is the last field and never asked for).
std::string field(const std::string& line, const std::string& key) {
  const std::string k = " " + key + "=";
  const auto pos = line.find(k);
  if (pos == std::string::npos) return {};
  const auto start = pos + k.size();
  return line.substr(start, line.find(' ', start) - start);
}

namespace {

double number(const std::string& line, const std::string& key) {
  const std::string v = field(line, key);
  return v.empty() ? 0.0 : std::strtod(v.c_str(), nullptr);
}

Timeline readTimeline(const std::string& text) {
  Timeline tl;
  std::istringstream in(text);
  std::string line;
  double blockStart = 0.0;
  long rot = 0;
  while (std::getline(in, line)) {
    if (line.rfind("M ", 0) == 0) {
      std::istringstream m(line.substr(2));
      long index = 0;
      m >> index;
      std::vector<double> entries(9, 0.0);
      for (double& e : entries) m >> e;
      tl.rotations[index] = entries;
    } else if (line.rfind("B ", 0) == 0) {
      blockStart = number(line, "start_us");
      rot = static_cast<long>(number(line, "rot"));
      ++tl.blocks;
    } else if (line.rfind("E t=", 0) == 0) {
      const double t = std::strtod(line.c_str() + 4, nullptr);
      if (line.find(" RF ") != std::string::npos) {
        const auto idPos = line.find(" id=");
        RfEvent rf;
        rf.centre_us = blockStart + number(line, "centre");
        rf.id = idPos == std::string::npos ? "" : line.substr(idPos + 4);
        rf.role = field(line, "role");
        rf.slice = static_cast<long>(number(line, "slice"));
        rf.freq_Hz = number(line, "freq");
        rf.flip_deg = number(line, "flip");
        rf.energy_Ws = number(line, "energy_Ws");
        rf.start_us = blockStart + t;
        rf.dur_us = number(line, "dur");
        rf.block = tl.blocks - 1;
        tl.rf.push_back(rf);
      } else if (line.find(" ADC ") != std::string::npos) {
        AdcEvent a;
        a.echo_us = blockStart + t + number(line, "centre_col") * number(line, "dwell_ns") / 1000.0;
        a.dwell_us = number(line, "dwell_ns") / 1000.0;
        a.enabled = field(line, "enabled") != "0";
        a.line = static_cast<long>(number(line, "line"));
        a.slice = static_cast<long>(number(line, "slice"));
        a.par = static_cast<long>(number(line, "par"));
        a.echo = static_cast<long>(number(line, "echo"));
        a.seg = static_cast<long>(number(line, "seg"));
        a.set = static_cast<long>(number(line, "set"));
        a.phs = static_cast<long>(number(line, "phs"));
        a.acq = static_cast<long>(number(line, "acq"));
        a.trig_ms = static_cast<long>(number(line, "trig_ms"));
        a.block_us = blockStart;
        a.cols = static_cast<long>(number(line, "cols"));
        a.dwell_ns = static_cast<long>(number(line, "dwell_ns"));
        a.mask = std::strtoull(field(line, "mask").c_str(), nullptr, 16);
        a.rot = rot;
        tl.adc.push_back(a);
      } else if (line.find(" G axis=") != std::string::npos) {
        tl.grad.push_back({field(line, "axis"), blockStart + t, number(line, "u"), number(line, "f"), number(line, "d"),
                           number(line, "a"), rot, tl.blocks - 1});
      }
    }
  }
  return tl;
}

} // namespace

void runCommand(const std::string& cmd, int* exitCode, std::string* output,
                std::map<std::string, std::string>* report) {
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    const int status = pclose(p);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::istringstream lines(*output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos && !report->count(line.substr(0, colon)))
      (*report)[line.substr(0, colon)] = line.substr(colon + 2);
  }
}

DriverResult runDriver(Driver driver, const std::vector<std::string>& args, bool dump) {
  return runProgram(driver == Driver::Host ? quoted(MR_E2E_MRHOST) + " " + quoted(MR_E2E_PLUGIN) : quoted(MR_E2E_MRMEAS),
                    args, dump);
}

DriverResult runProgram(const std::string& program, const std::vector<std::string>& args, bool dump) {
  DriverResult r;
  std::string cmd = program;
  for (const auto& a : args) cmd += " " + quoted(a);
  char dumpPath[] = "/tmp/mr_e2e_XXXXXX";
  if (dump) {
    const int fd = mkstemp(dumpPath);
    if (fd >= 0) close(fd);
    cmd += " --timeline " + quoted(std::string("dump=") + dumpPath);
  }
  cmd += " 2>&1";
  runCommand(cmd, &r.exitCode, &r.output, &r.report);
  if (dump) {
    std::ifstream in(dumpPath);
    std::stringstream text;
    text << in.rdbuf();
    r.dump = text.str();
    r.timeline = readTimeline(r.dump);
    std::remove(dumpPath);
  }
  return r;
}

std::string examplePath(const std::string& name) { return std::string(MR_E2E_EXAMPLES) + "/" + name + ".json"; }

std::vector<double> rfCentres(const Timeline& tl, const std::string& id) {
  std::vector<double> v;
  for (const auto& rf : tl.rf)
    if (rf.id == id) v.push_back(rf.centre_us);
  return v;
}

double reportNumber(const DriverResult& r, const std::string& key) {
  const auto it = r.report.find(key);
  if (it == r.report.end()) return std::numeric_limits<double>::quiet_NaN();
  return std::strtod(it->second.c_str(), nullptr);
}

std::vector<double> rfCentreBeforeEachReadout(const Timeline& tl, const std::string& id) {
  // RF and ADC events are in play order within their own lists; merge them on the run clock.
  std::vector<double> v;
  size_t r = 0;
  double last = std::nan("");
  for (const auto& adc : tl.adc) {
    while (r < tl.rf.size() && tl.rf[r].centre_us < adc.echo_us) {
      if (tl.rf[r].id == id) last = tl.rf[r].centre_us;
      ++r;
    }
    v.push_back(last);
  }
  return v;
}

} // namespace mr_e2e
