#pragma once
// One sequence taken through the driver steps: Init, default protocol, protocol files and --set
// values, ConvProt (host, stored protocols only), Prep, Check, Run, Receive; then the report.
// Both drivers use it; they differ only in how they find the sequence (dlopen of a plug-in, or
// the entry points linked into the measurement driver).
//
// Each step is a public operation, so a driver can add its own steps between them (standardSteps,
// runSteps, runStep); runAll takes them in the usual order and stops after the first failure (a
// failed Prep leaves nothing sound to check or run).
#include "common/DriverOptions.h"
#include "common/Report.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SeqIF;
class Sequence;

namespace mrfw::rt {
class TimelineStream;
}

namespace mrfw::tools {

// Exit codes of the drivers.
constexpr int kExitOk = 0;
constexpr int kExitStepFailed = 1;
constexpr int kExitBadInput = 2;

// The file name part of a path.
std::string baseName(const std::string& path);

// Parses the command line; prints the usage for --help (to `out`) or, for bad options, one line
// with the message and "see --help" (to `err`). Returns the exit code when the driver is to stop, else nothing.
std::optional<int> parseCommandLine(int argc, const char* const* argv, DriverKind kind,
                                    const std::string& program, DriverOptions& options, std::ostream& out,
                                    std::ostream& err);

// Why an output file cannot be written (a folder, a missing or read-only folder, a read-only
// file), empty when it can or the path is empty.
std::string outputPathProblem(const std::string& path);

// The required C entry points (fSEQInit, fSEQPrep, fSEQCheck, fSEQRun) that are missing, comma
// separated; empty when all are there.
std::string missingEntryPoints(const mrfw::SeqEntryPoints& entries);

class DriverSession {
public:
  DriverSession(const DriverOptions& options, DriverKind kind, std::ostream& out, std::ostream& err);
  ~DriverSession();
  DriverSession(const DriverSession&) = delete;
  DriverSession& operator=(const DriverSession&) = delete;

  // The sequence: C entry points or the factory of a class-style sequence (which wins when set).
  void setEntryPoints(const mrfw::SeqEntryPoints& entries) { m_entries = entries; }
  void setFactory(mrfw::SeqCreateInstanceFn factory) { m_factory = factory; }
  // The file name the limits report as the linked sequence.
  void setSequenceName(const std::string& name) { m_name = name; }

  // --env values and --config files; false (message printed) on bad input. Call before the
  // sequence is loaded: its static initialisers may read both.
  bool applyEnvironment();

  // The steps. Each returns false when the session cannot go on (bad input or a failed step).
  bool init();          // creates the object (factory form), sets the limits up, Init
  bool buildProtocol(); // default protocol, files, --set values (bad input: false)
  // Every protocol value a declared limit covers lies within it (else each is printed as bad
  // input), unless the options pass such protocols on.
  bool withinLimits();
  bool conv();          // ConvProt when a file or --set named "convFromVersion"
  // With --adapt: prepares once in the protocol-update context (0x2), keeps the protocol the
  // sequence leaves and prints each value it changed; without, nothing.
  bool adapt();
  bool prep();
  bool check();
  bool run();
  bool receive();

  // A step after Init and the protocol: its report name and the operation (false: the session
  // cannot go on). The host driver inserts its card step (tools/host_driver/CardStep.h) before
  // prep.
  struct StepCall {
    std::string name;
    std::function<bool(DriverSession&)> call;
  };
  // conv (host only), adapt, prep, check, run, receive. A driver with steps of its own inserts them into
  // this list and passes it to runSteps.
  std::vector<StepCall> standardSteps() const;
  // Init, the protocol, then the steps in order (each only when all before it succeeded); writes
  // the outputs and the report; returns the exit code.
  int runSteps(const std::vector<StepCall>& steps);
  int runAll() { return runSteps(standardSteps()); }

  // Runs one step with its traces captured and reports it like the standard ones; an exception
  // from the sequence is a failed step. False when the step failed.
  bool runStep(const std::string& name, const std::function<NLS_STATUS(StepOutcome&)>& call);
  // Reports a step as not run, with the reason.
  void skip(const std::string& name, const std::string& why);
  // The timeline dump and export record paths, before anything runs; false (bad input reported)
  // when one cannot be written.
  bool checkOutputPaths();
  // Timeline dump and export record files; false (message printed) when a file cannot be written.
  bool writeOutputs();
  // Results, timeline summary and verdict. The exit code of the steps taken so far, or bad input
  // when the outputs were not written (the verdict then says so).
  int finish(bool outputsWritten = true);

  // Lines a driver adds after the results when every step succeeded and Prep ran (the host's
  // shortest TE and TR); called after the outputs are written, so it may prepare again.
  void setSuccessReport(std::function<void(DriverSession&)> report) { m_successReport = std::move(report); }

  // An edit the sequence did not keep as asked ("card segments"): the steps go on, the verdict
  // names it and the exit code is that of a failed step.
  void markNotKept(const std::string& what) { m_notKept.push_back(what); }

  // The exit code for bad input, after printing "error: TEXT" to the error stream. A step that
  // reports bad input and returns false makes runSteps stop with that exit code, without a report.
  int badInput(const std::string& text);

  // The report stream and the options.
  std::ostream& out() { return m_out; }
  const DriverOptions& options() const { return m_opt; }

  SeqLim& limits() { return *m_lim; }
  MrProt& protocol() { return m_prot; }
  SeqExpo& expo() { return m_expo; }
  SeqIF* instance() { return m_seq.get(); }
#ifndef SEQ_REALTIME
  // The host's wrapper of the loaded sequence (the card links reach the sequence through it);
  // null before Init.
  Sequence* sequence() { return m_sequence.get(); }
#endif
  const std::vector<StepOutcome>& outcomes() const { return m_outcomes; }

private:
  bool failedSoFar() const;
  std::string resultsWithheld() const;
  void writeTimeline(std::ostream& os);
  bool writeFile(const std::string& path, const char* what, const char* reportName,
                 const std::function<void(std::ostream&)>& write);

  DriverOptions m_opt;
  DriverKind m_kind;
  std::ostream& m_out;
  std::ostream& m_err;
  std::string m_name;
  mrfw::SeqEntryPoints m_entries;
  mrfw::SeqCreateInstanceFn m_factory = nullptr;

  // Destroyed in reverse order: the Sequence first, then the object, then the limits (whose card
  // links may hold the plug-in's handlers), all before the driver unloads the plug-in. The card
  // links edit m_prot (host).
  MrProt m_prot;
  SeqExpo m_expo;
  std::unique_ptr<SeqLim> m_lim;
  std::unique_ptr<SeqIF> m_seq;
#ifndef SEQ_REALTIME
  std::unique_ptr<Sequence> m_sequence;
#endif
  bool m_storedProtocol = false;
  bool m_badInput = false;
  bool m_ranRun = false;
  bool m_protocolBuilt = false; // default protocol, files and values applied
  std::unique_ptr<MrProt> m_savedProtocol; // as the last file --save-prot wrote left it
  std::vector<StepOutcome> m_outcomes;
  std::vector<std::string> m_notKept;
  std::function<void(DriverSession&)> m_successReport;
  // The full timeline written as the run plays: its block lines in a spill file (removed from the
  // folder once open) until the outputs are written.
  bool openSpill();
  std::unique_ptr<std::fstream> m_spill;
  std::unique_ptr<mrfw::rt::TimelineStream> m_stream;
};

} // namespace mrfw::tools
