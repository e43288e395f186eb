#pragma once
// The drivers' report: one value per line, "name: value", the same for the host driver and the
// measurement driver, so a test or a person compares the two runs line by line.
#include "common/NLSStatus.h"

#include <iosfwd>
#include <string>
#include <vector>

class MrProt;
class SeqExpo;

namespace mrfw::rt {
struct Summary;
}

namespace mrfw::tools {

// Short name of a known status code ("entry success", "TR too short", ...), else empty.
const char* statusName(NLS_STATUS code);
// "0x28140002 (entry success)"; a failure code ends with " FAILED".
std::string formatStatus(NLS_STATUS code);

// What one step did.
struct StepOutcome {
  std::string step; // init, conv, prep, check, run, receive
  bool ran = false;
  NLS_STATUS status = 0;             // when ran
  std::string note;                  // why it did not run, or what it ran on
  std::vector<std::string> messages; // operator messages and failure traces of the step
  bool failed() const { return ran && mrfw::isFailure(status); }
};

// "prep: 0x28140002 (entry success)" or "conv: not run (no stored protocol)", then one
// "prep message: TEXT" line per message, to `messages` when given (the drivers send the
// sequence's traces to standard error, apart from the report), else to `os`.
void printStep(std::ostream& os, const StepOutcome& step, std::ostream* messages = nullptr);

// Whether the protocol plays an inversion or a saturation recovery (TI means something).
bool inversionPlays(const MrProt& prot);

// A time in us with a readable unit beside it: "12800000 us (12.8 s)", "5000 us (5 ms)", "800 us".
std::string formatMicroseconds(double us);

// TE and bandwidth (with the effective dwell) per contrast, TR, TI (only where an inversion
// plays), measurement and total time, RF energy, relevant readouts and the reconstruction program,
// from the protocol and the export record after the steps. Times in us with a readable unit.
// With `withheld` set (why the export record holds no results of this protocol: "prep failed"),
// the protocol's times are printed and "results: none (WHY)" stands for the export record's values.
void printResults(std::ostream& os, const MrProt& prot, const SeqExpo& expo, const std::string& withheld = {});

// The protocol values that differ between two protocols, one text each in the order of the
// protocol file's keys: "te[0] 1000 us (1 ms) -> 11000 us (11 ms)", "kSpace.partitions 16 -> 24".
std::vector<std::string> protocolChanges(const MrProt& before, const MrProt& after);

// Every value of the export record, one "Name: value" line each (the file of --expo). Arrays list
// their non-zero elements only.
void writeExpo(std::ostream& os, const SeqExpo& expo);

// Blocks, readouts, played time and RF energy, maxima and findings of the recorded run.
void printTimelineSummary(std::ostream& os, const mrfw::rt::Summary& summary);

// The closing line: "result: ok" or "result: FAILED (prep)".
void printVerdict(std::ostream& os, const std::vector<StepOutcome>& steps);

} // namespace mrfw::tools
