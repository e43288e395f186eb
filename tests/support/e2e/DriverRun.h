#pragma once
// The end-to-end harness: runs a sequence's driver as a process and reads what it leaves, the
// report lines ("key: value") and the timeline dump (format of framework/rt/mrfw/TimelineFormat.md),
// reduced to what the end-to-end checks need. A test built by mr_add_e2e_test runs the drivers of
// its sequence (mrhost with the plug-in, mrmeas_<sequence>) on tools/examples/<sequence>.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace mr_e2e {

enum class Driver { Host, Meas };

struct RfEvent {
  double centre_us = 0.0; // on the run clock
  std::string id;
  double flip_deg = 0.0;
  std::string role;       // "excitation", "refocusing", "inversion", "saturation"
  long slice = 0;
  double freq_Hz = 0.0, energy_Ws = 0.0;
  double start_us = 0.0, dur_us = 0.0; // on the run clock
  long block = 0;                      // index of its block
};

struct AdcEvent {
  double echo_us = 0.0; // on the run clock
  double dwell_us = 0.0;
  bool enabled = true;
  long line = 0, slice = 0, par = 0, echo = 0, seg = 0, set = 0;
  long phs = 0, trig_ms = 0; // cardiac phase, ms since the last trigger
  long acq = 0;              // average
  double block_us = 0.0;     // start of its block on the run clock
  long cols = 0, dwell_ns = 0;
  unsigned long long mask = 0; // header flags
  long rot = 0;                // the block's rotation matrix
};

// A trapezoid on a logical axis ("read", "phase", "slice"), on the run clock.
struct GradEvent {
  std::string axis;
  double start_us = 0.0, up_us = 0.0, flat_us = 0.0, down_us = 0.0;
  double amp = 0.0; // mT/m
  long rot = 0;     // the block's rotation matrix
  long block = 0;   // index of its block
};

struct Timeline {
  std::vector<RfEvent> rf;   // in the order played
  std::vector<AdcEvent> adc; // in the order played
  std::vector<GradEvent> grad; // in the order played
  std::map<long, std::vector<double>> rotations; // index -> 9 entries, rows x y z, columns phase read slice
  long blocks = 0;
};

struct DriverResult {
  int exitCode = -1;
  std::string output;                        // stdout and stderr
  std::map<std::string, std::string> report; // "key: value" lines, first occurrence
  Timeline timeline;
  std::string dump; // the timeline dump's text
};

// Runs the driver with the arguments (each passed as one word) and, with dump = true, a timeline
// dump into a scratch file that is read back and removed.
DriverResult runDriver(Driver driver, const std::vector<std::string>& args, bool dump);
// The same for another program: `program` is the command's head as the shell reads it (the
// quoted driver and, for the host driver, the quoted plug-in).
DriverResult runProgram(const std::string& program, const std::vector<std::string>& args, bool dump);

// The host driver with the arguments, its protocol saved with --save-prot, then the measurement
// driver playing the saved protocol; with freshHost the host driver also prepares the saved protocol
// afresh. False when no scratch file could be made.
struct SavedProtocolRun {
  DriverResult host, meas, fresh;
};
inline bool runSavedProtocol(std::vector<std::string> args, bool freshHost, SavedProtocolRun& out) {
  char path[] = "/tmp/mr_e2e_saved_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  args.insert(args.end(), {"--save-prot", path});
  out.host = runDriver(Driver::Host, args, true);
  out.meas = runDriver(Driver::Meas, {"--prot", path}, true);
  if (freshHost) out.fresh = runDriver(Driver::Host, {"--prot", path}, true);
  std::remove(path);
  return true;
}

// The word in single quotes for the shell.
std::string quoted(const std::string& word);

// The value of "key=value" among the blank-separated fields of a timeline event line.
std::string field(const std::string& line, const std::string& key);

// Runs the shell command line (stderr joined to stdout) and keeps its exit code, its output and
// its report lines.
void runCommand(const std::string& cmd, int* exitCode, std::string* output,
                std::map<std::string, std::string>* report);

// tools/examples/<sequence>/<name>.json.
std::string examplePath(const std::string& name);

// The centres of the RF events with the given id, in play order.
std::vector<double> rfCentres(const Timeline& tl, const std::string& id);

// The number at the start of a report value ("12800000 us" -> 12800000); NaN when absent.
double reportNumber(const DriverResult& r, const std::string& key);

// For each readout in play order, the centre of the RF event with the given id last played before
// its echo (the excitation it belongs to); NaN before the first one.
std::vector<double> rfCentreBeforeEachReadout(const Timeline& tl, const std::string& id);

} // namespace mr_e2e

// The harness's earlier name, while tests written against it are still arriving.
namespace kesp_e2e = mr_e2e;
