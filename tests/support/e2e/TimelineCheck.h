#pragma once
// An independent check of a recorded run: it reads a driver's report and the timeline dump
// (format of framework/rt/mrfw/TimelineFormat.md) and nothing of the sequence, recomputes from the
// played events what the protocol in the dump's P lines asks for, and lists every difference:
// - TE at every echo (where the read moment is zero, after the excitation it belongs to), per
//   contrast;
// - moments at every echo centre, integrated from the excitation centre: read within half a
//   column of the k-space centre, phase = (line - centre line) x 1/(gamma x phase FOV), partition
//   (3D) = (partition - centre partition) x 1/(gamma x slab thickness), slice (2D) = 0;
// - every gradient, summed per logical axis, within the protocol's gradient mode, and per
//   physical axis within the system's absolute limits (amplitude and slew);
// - TR from excitation to excitation of one slice where nothing else plays between them
//   (unsegmented), never shorter; TI from the inversion to the excitation of the k-space centre
//   (segmented inversion);
// - each readout's bandwidth, 1e9 / (base resolution x dwell), as the protocol holds it;
// - every acquired line measured once, inside the matrix, the whole matrix without partial
//   Fourier or parallel imaging;
// - reported measurement time, relevant readouts and RF energy equal to what played;
// and, apart (checkRfUnderOtherBlocksGradients), no RF pulse under a gradient still running from
// an earlier block.
#include <map>
#include <string>
#include <vector>

#include "DriverRun.h"

namespace mr_e2e {

struct PlayedRun {
  int exitCode = -1;
  std::string output;                        // stdout and stderr of the driver
  std::map<std::string, std::string> report; // "key: value" lines, first occurrence
  std::map<std::string, std::string> prot;   // the dump's P lines: key -> JSON value
  std::string dump;                          // the dump's text
};

// Runs the driver ("host": mrhost with the plug-in; "meas": the measurement driver) with the
// arguments and a timeline dump, under a time limit (a hang is exit code 124).
PlayedRun runPlayed(bool host, const std::vector<std::string>& args);

// A driver run with a dump (runDriver with dump = true) as the checker reads it.
PlayedRun playedRun(const DriverResult& r);

// The system's gradient limits (tools' default system) of a gradient mode (1 fast, 2 normal, 4
// whisper; a mode with the GSWD bit 16 has its mode's): amplitude mT/m and minimum rise time us per
// mT/m.
struct GradientLimit {
  double ampl, rise;
};
GradientLimit gradientModeLimit(long mode);

struct CheckFigures {
  long readouts = 0, excitations = 0, echoesChecked = 0, inversionsChecked = 0;
};

// The differences between what the run played and what the protocol and report say (empty: none).
std::vector<std::string> checkPlayedRun(const PlayedRun& run, CheckFigures* figures = nullptr);

// Every RF pulse of the run against the gradients of the blocks before its own: a gradient that
// is still running under the pulse (a ramp past its block's end) is a difference, unless the next
// block continues it so that the summed amplitude on its axis stays as it is (a trapezoid split
// over two blocks).
// The differences, in the text of a timeline dump (empty: none).
std::vector<std::string> checkRfUnderOtherBlocksGradients(const std::string& dump);

} // namespace mr_e2e
