#include "common/DriverSession.h"

#include "common/ConfigFile.h"
#include "common/DefaultProtocol.h"
#include "common/JsonFile.h"
#include "common/KeyReference.h"
#include "common/LimitCheck.h"
#include "common/ProtocolFile.h"
#include "common/ProtocolFit.h"
#include "os/Env.h"
#include "protocol/mrfw/Bandwidth.h"
#include "rt/SEQData.h"
#include "rt/mrfw/Recorder.h"
#include "rt/mrfw/TimelineDump.h"
#include "seqif/SeqIF.h"
#include "seqif/Sequence.h"
#include "trace/mrfw/TraceCapture.h"
#ifndef SEQ_REALTIME
#include "uilink/mrfw/LinkRegistry.h"
#endif

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <set>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace mrfw::tools {

namespace {

// The messages of one step: the texts of the trace service and of MrTrace, and console lines that
// no trace entry repeats, one line each.
std::vector<std::string> messagesOf(const mrfw::trace::Capture& cap) {
  std::vector<std::string> out;
  const auto& entries = cap.entries();
  auto add = [&out](const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      if (!line.empty()) {
        out.push_back(line);
      }
    }
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.sink != mrfw::trace::Sink::Console) {
      add(e.text);
      continue;
    }
    // A trace step writes its console line and then hands the same text to MrTrace.
    const bool repeated = i + 1 < entries.size() && entries[i + 1].sink != mrfw::trace::Sink::Console &&
                          !entries[i + 1].text.empty() &&
                          e.text.find(entries[i + 1].text) != std::string::npos;
    if (!repeated) {
      add(e.text);
    }
  }
  return out;
}

// True when the protocol file has a top-level "convFromVersion" key (a stored protocol).
bool fileNamesConversion(const std::string& file) {
  std::ifstream in(file);
  const auto j = nlohmann::json::parse(in, nullptr, false);
  return j.is_object() && j.contains("convFromVersion");
}

} // namespace

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<int> parseCommandLine(int argc, const char* const* argv, DriverKind kind,
                                    const std::string& program, DriverOptions& options, std::ostream& out,
                                    std::ostream& err) {
  if (const auto msg = parseDriverOptions(argc, argv, kind, options); !msg.empty()) {
    err << program << ": " << msg << " (see " << program << " --help)\n";
    return kExitBadInput;
  }
  if (options.help) {
    out << driverUsage(kind, program);
    return kExitOk;
  }
  if (options.keys) {
    out << fileKeyReference();
    return kExitOk;
  }
  return std::nullopt;
}

std::string outputPathProblem(const std::string& path) {
  if (path.empty()) {
    return {};
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      return "'" + path + "' is a folder";
    }
    return ::access(path.c_str(), W_OK) == 0 ? std::string() : "'" + path + "' is not writable";
  }
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "the folder '" + folder + "' of '" + path + "' does not exist";
  }
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::string()
                                                    : "the folder '" + folder + "' of '" + path + "' is not writable";
}

std::string missingEntryPoints(const mrfw::SeqEntryPoints& e) {
  std::string missing;
  const struct {
    const char* name;
    bool present;
  } required[] = {{"fSEQInit", e.init != nullptr},
                  {"fSEQPrep", e.prep != nullptr},
                  {"fSEQCheck", e.check != nullptr},
                  {"fSEQRun", e.run != nullptr}};
  for (const auto& r : required) {
    if (!r.present) {
      missing += missing.empty() ? r.name : std::string(", ") + r.name;
    }
  }
  return missing;
}

DriverSession::DriverSession(const DriverOptions& options, DriverKind kind, std::ostream& out,
                             std::ostream& err)
    : m_opt(options), m_kind(kind), m_out(out), m_err(err), m_lim(std::make_unique<SeqLim>()) {}

DriverSession::~DriverSession() {
#ifndef SEQ_REALTIME
  m_sequence.reset();
#endif
  m_seq.reset();
  m_lim.reset();
}

int DriverSession::badInput(const std::string& text) {
  m_badInput = true;
  // One "error: " line per line of the text (a file reports every key it refuses).
  std::size_t from = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; from = nl + 1, nl = text.find('\n', from)) {
    m_err << "error: " << text.substr(from, nl - from) << "\n";
  }
  m_err << "error: " << text.substr(from) << "\n";
  m_err.flush();
  return kExitBadInput;
}

bool DriverSession::applyEnvironment() {
  for (const auto& [name, value] : m_opt.env) {
    mrfw::os::setEnv(name, value);
  }
  for (const auto& file : m_opt.configFiles) {
    std::string err;
    if (!applyConfigFile(file, err)) {
      badInput(err);
      return false;
    }
  }
  return true;
}

bool DriverSession::failedSoFar() const {
  for (const auto& o : m_outcomes) {
    if (o.failed()) {
      return true;
    }
  }
  return false;
}

void DriverSession::skip(const std::string& name, const std::string& why) {
  StepOutcome o;
  o.step = name;
  o.note = why;
  printStep(m_out, o);
  m_outcomes.push_back(std::move(o));
}

// Runs one step with its traces captured; an exception from the sequence is a failed step.
bool DriverSession::runStep(const std::string& name, const std::function<NLS_STATUS(StepOutcome&)>& call) {
  StepOutcome o;
  o.step = name;
  o.ran = true;
  {
    mrfw::trace::Capture capture;
    try {
      o.status = call(o);
    } catch (const std::bad_alloc&) {
      o.status = mrfw::kSeqError;
      o.note = "allocation failure (out of memory)";
    } catch (const std::exception& ex) {
      o.status = mrfw::kSeqError;
      o.note = std::string("exception: ") + ex.what();
    } catch (...) {
      o.status = mrfw::kSeqError;
      o.note = "unknown exception";
    }
    o.messages = messagesOf(capture);
    // A step that failed without a word: the failure its blocks stored without tracing it.
    if (o.failed() && o.messages.empty() && o.note.empty() && !capture.quiet().empty()) {
      o.messages.push_back("untraced failure: " + capture.quiet().back());
    }
  }
  std::cout.flush(); // operator lines of the sequence come before the step's report line
  printStep(m_out, o, &m_err); // the sequence's traces go to the error stream, apart from the report
  m_out.flush();
  m_outcomes.push_back(std::move(o));
  return !m_outcomes.back().failed();
}

bool DriverSession::init() {
  m_lim->mrfw_setLinkedSeqFilename(m_name);
  if (m_opt.debugMask) {
    m_lim->mrfw_setDebugMask(*m_opt.debugMask);
  }
  return runStep(stepName(Step::Init), [this](StepOutcome& o) -> NLS_STATUS {
    if (m_factory) {
      m_seq.reset(m_factory());
      if (!m_seq) {
        o.note = "fSEQCreateInstance returned no object";
        return mrfw::kSeqError;
      }
    }
#ifndef SEQ_REALTIME
    if (m_seq) {
      m_sequence = std::make_unique<Sequence>(m_seq.get(), *m_lim, m_expo);
    } else {
      m_sequence = std::make_unique<Sequence>(m_entries, *m_lim, m_expo);
    }
    // Card handlers read and write the protocol the driver prepares, as the host's card does.
    mrfw::ui::links(*m_lim).setProtocol(&m_prot);
#endif
    if (m_seq) {
      return m_seq->initialize(m_lim.get()).getCode();
    }
    return m_entries.init(m_lim.get());
  });
}

bool DriverSession::buildProtocol() {
  std::string err;
  std::vector<std::string> warnings;
  m_prot = buildDefaultProtocol(*m_lim, &warnings);
  for (const auto& w : warnings) {
    m_out << "default protocol warning: " << w << "\n";
  }
  const MrRXSpec defaultRx = m_prot.rxSpec();
  std::set<std::string> given; // the paths the files (other than saved protocols) and values give
  std::vector<std::pair<std::string, nlohmann::json>> inputs; // each file's and value's object, by source
  for (const auto& file : m_opt.protFiles) {
    // A protocol --save-prot wrote: its marker is no protocol value, and its values are those a
    // sequence took (also those it set itself, which its declared limits need not cover).
    nlohmann::json saved;
    const bool isSaved = readJsonFile(file, saved, err) && saved.is_object() &&
                         saved.value(kSavedProtocolKey, nlohmann::json()) == nlohmann::json(true);
    if (isSaved) {
      saved.erase(kSavedProtocolKey);
    } else if (saved.is_object()) {
      collectGivenPaths(saved, given);
      inputs.emplace_back(file, saved);
    }
    if (!(isSaved ? applyProtocolJson(m_prot, saved, file, err) : applyProtocolFile(m_prot, file, err))) {
      badInput(err);
      return false;
    }
    if (isSaved) {
      m_savedProtocol = std::make_unique<MrProt>(m_prot);
    }
    m_storedProtocol = m_storedProtocol || fileNamesConversion(file);
  }
  for (const auto& [path, text] : m_opt.sets) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
      value = text;
    } else if (std::string why; !parseJsonText(text, value, why)) {
      // JSON, but nested too deep or with a key twice: refused as a file would be.
      badInput("--set " + echoText(path + "=" + text) + ": " + why);
      return false;
    }
    // The same rules as a file key: arrays fill elements, objects nest.
    if (!applyProtocolJson(m_prot, nlohmann::json{{path, value}}, "--set " + echoText(path + "=" + text), err)) {
      badInput(err);
      return false;
    }
    m_storedProtocol = m_storedProtocol || path == "convFromVersion";
    collectGivenPaths(nlohmann::json{{path, value}}, given);
    inputs.emplace_back("--set " + echoText(path + "=" + text), nlohmann::json{{path, value}});
  }
  // Values the protocol, as the files and values leave it, never uses.
  for (const auto& [source, obj] : inputs) {
    for (const auto& line : unusedValues(m_prot, obj)) {
      m_err << "warning: " << source << ": " << line << "\n";
    }
  }
  // Values that follow those given, as the card keeps them (slice positions, 3D partitions).
  for (const auto& change : fitFollowingValues(m_prot, given)) {
    m_out << "protocol follows: " << change << "\n";
  }
  // Files and values that give no dwell time of their own get the dwell their bandwidth and base
  // resolution give, as on the card; dwell times given are kept as they are.
  if (m_prot.rxSpec().effDwellTime() == defaultRx.effDwellTime() &&
      m_prot.rxSpec().realDwellTime() == defaultRx.realDwellTime()) {
    fitDwellsToBandwidth(m_prot);
  }
  m_protocolBuilt = true;
  return withinLimits();
}

bool DriverSession::withinLimits() {
  const std::vector<std::string> unmeasurable = valuesOutsidePhysicalRange(m_prot);
  for (const auto& line : unmeasurable) {
    badInput("protocol value outside the range a measurement can take: " + line);
  }
  if (!unmeasurable.empty()) {
    return false;
  }
  if (m_opt.noLimitCheck) {
    return true;
  }
  // The measurement driver reads files as the host does: the limits the real-time build declares
  // hold for it too.
  std::vector<std::string> outside = valuesOutsideLimits(*m_lim, m_prot);
  if (m_savedProtocol) {
    // Values as a saved protocol holds them are taken; values given after it are checked.
    const std::vector<std::string> taken = valuesOutsideLimits(*m_lim, *m_savedProtocol);
    std::erase_if(outside, [&taken](const std::string& line) {
      return std::find(taken.begin(), taken.end(), line) != taken.end();
    });
  }
  for (const auto& line : outside) {
    badInput("protocol value outside the sequence's limits: " + line);
  }
  if (!outside.empty()) {
    m_err << "(--no-limit-check passes such a protocol on to Prep)\n";
    m_err.flush();
  }
  return outside.empty();
}

bool DriverSession::conv() {
  if (m_kind == DriverKind::Measurement) {
    return true; // the real-time build has no protocol conversion
  }
  if (!m_opt.wants(Step::Conv)) {
    skip(stepName(Step::Conv), "not requested");
    return true;
  }
  if (!m_storedProtocol) {
    skip(stepName(Step::Conv), "no stored protocol");
    return true;
  }
#ifndef SEQ_REALTIME
  if (!m_seq && !m_entries.convProt) {
    skip(stepName(Step::Conv), "the sequence has no fSEQConvProt");
    return true;
  }
  return runStep(stepName(Step::Conv), [this](StepOutcome& o) -> NLS_STATUS {
    o.note = "from version " + std::to_string(m_prot.getConvFromVersion());
    const MrProt oldProt = m_prot;
    MrProt newProt = m_prot;
    const NLS_STATUS s =
        m_seq ? m_seq->convProt(oldProt, newProt).getCode() : m_entries.convProt(oldProt, newProt);
    if (mrfw::isSuccess(s)) {
      m_prot = newProt;
    }
    return s;
  });
#else
  return true;
#endif
}

bool DriverSession::adapt() {
  if (!m_opt.adapt || !m_opt.wants(Step::Prep)) {
    return true;
  }
  const uint32_t saved = m_lim->mrfw_context();
  m_lim->mrfw_setContext(saved | 0x2u);
  const MrProt before = m_prot;
  const bool adapted = runStep("adapt", [this](StepOutcome&) -> NLS_STATUS {
    return m_seq ? m_seq->prepare(&m_prot, m_lim.get(), &m_expo).getCode()
                 : m_entries.prep(&m_prot, m_lim.get(), &m_expo);
  });
  m_lim->mrfw_setContext(saved);
  // What the sequence set in the protocol it keeps.
  const std::vector<std::string> changes = protocolChanges(before, m_prot);
  for (const auto& c : changes) {
    m_out << "adapt changed: " << c << "\n";
  }
  if (adapted && changes.empty()) {
    m_out << "adapt changed: nothing\n";
  }
  return adapted;
}

bool DriverSession::prep() {
  if (!m_opt.wants(Step::Prep)) {
    skip(stepName(Step::Prep), "not requested");
    return true;
  }
  const uint32_t saved = m_lim->mrfw_context();
  if (m_opt.context) {
    m_lim->mrfw_setContext(*m_opt.context);
  }
  const bool ok = runStep(stepName(Step::Prep), [this](StepOutcome&) -> NLS_STATUS {
    return m_seq ? m_seq->prepare(&m_prot, m_lim.get(), &m_expo).getCode()
                 : m_entries.prep(&m_prot, m_lim.get(), &m_expo);
  });
  m_lim->mrfw_setContext(saved);
  return ok;
}

bool DriverSession::check() {
  if (!m_opt.wants(Step::Check)) {
    skip(stepName(Step::Check), "not requested");
    return true;
  }
  return runStep(stepName(Step::Check), [this](StepOutcome&) -> NLS_STATUS {
    SEQCheckMode mode;
    return m_seq ? m_seq->check(&m_prot, m_lim.get(), &m_expo, &mode).getCode()
                 : m_entries.check(&m_prot, m_lim.get(), &m_expo, &mode);
  });
}

bool DriverSession::run() {
  if (!m_opt.wants(Step::Run)) {
    skip(stepName(Step::Run), "not requested");
    return true;
  }
  auto& rec = mrfw::rt::recorder();
  rec.clear();
  rec.setMode(m_opt.timeline == TimelineMode::Dump ? mrfw::rt::Mode::Full : mrfw::rt::Mode::Summary);
  if (m_opt.timeline == TimelineMode::Dump) {
    // The dump is written as the run plays and the recorder keeps no block once it is written.
    if (!openSpill()) {
      badInput("cannot write the timeline: no room for its blocks beside " +
               (m_opt.timelineFile.empty() ? std::string("the temporary folder") : "'" + m_opt.timelineFile + "'"));
      return false;
    }
    rec.setBlockSink([this](const mrfw::rt::BlockView& b) { m_stream->block(b); }, true);
  }
  m_ranRun = true;
  struct EndStream { // the sink goes with the step, whatever way the step ends
    mrfw::rt::Recorder& rec;
    mrfw::rt::TimelineStream* stream;
    ~EndStream() {
      rec.setBlockSink(nullptr, false);
      if (stream != nullptr) stream->flush();
    }
  } endStream{rec, m_stream.get()};
  return runStep(stepName(Step::Run), [this, &rec](StepOutcome& o) -> NLS_STATUS {
    const NLS_STATUS s = m_seq ? m_seq->run(&m_prot, m_lim.get(), &m_expo).getCode()
                               : m_entries.run(&m_prot, m_lim.get(), &m_expo);
    // A run whose timeline has findings did not play as prepared, whatever the sequence returned
    // (a wait's finding reaches no caller).
    const mrfw::rt::Summary& t = rec.totals();
    if (mrfw::isSuccess(s) && t.blocksWithFindings > 0) {
      o.note = std::to_string(t.blocksWithFindings) + " block(s) with timeline findings";
      return t.firstFailingBlock >= 0 ? t.firstFailure : mrfw::kSeqError;
    }
    return s;
  });
}

bool DriverSession::receive() {
  if (!m_opt.wants(Step::Receive)) {
    skip(stepName(Step::Receive), "not requested");
    return true;
  }
  if (!m_seq && !m_entries.receive) {
    skip(stepName(Step::Receive), "the sequence has no fSEQReceive");
    return true;
  }
  return runStep(stepName(Step::Receive), [this](StepOutcome&) -> NLS_STATUS {
    SEQData data{};
    return m_seq ? m_seq->receive(m_lim.get(), &m_expo, data).getCode()
                 : m_entries.receive(m_lim.get(), &m_expo, data);
  });
}

// Every run recorded during Run that played blocks (run 0 holds blocks played outside a loop); the
// first one is preceded by the effective protocol, every key of the protocol file with its value.
bool DriverSession::openSpill() {
  std::error_code ec;
  const std::filesystem::path folder =
      m_opt.timelineFile.empty() ? std::filesystem::temp_directory_path(ec)
                                 : std::filesystem::absolute(m_opt.timelineFile, ec).parent_path();
  if (ec) {
    return false;
  }
  std::string name = (folder / ".mrtimeline.XXXXXX").string();
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    return false;
  }
  close(fd);
  m_spill = std::make_unique<std::fstream>(name, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  std::remove(name.c_str()); // the open file stays until the session ends
  if (!*m_spill) {
    m_spill.reset();
    return false;
  }
  m_stream = std::make_unique<mrfw::rt::TimelineStream>(*m_spill);
  return true;
}

void DriverSession::writeTimeline(std::ostream& os) {
  const auto& rec = mrfw::rt::recorder();
  mrfw::rt::ProtocolKeys keys;
  const nlohmann::json protocol = protocolToJson(m_prot);
  for (const auto& [key, value] : protocol.items()) keys.emplace_back(key, value.dump());
  const mrfw::rt::ProtocolKeys* pKeys = &keys;
  for (uint32_t id = 0; id < rec.runCount(); ++id) {
    const auto run = rec.run(id);
    if (run.blockCount() > 0 || (id == 0 && rec.runCount() == 1)) {
      if (!m_stream) {
        mrfw::rt::writeTimeline(os, run, pKeys);
      } else if (!m_stream->writeRun(os, *m_spill, id, run.blockCount(), pKeys)) {
        os.setstate(std::ios::failbit); // the spill file could not be read back
        return;
      }
      pKeys = nullptr;
    }
  }
}

bool DriverSession::checkOutputPaths() {
  const struct {
    const char* what;
    const std::string* path;
  } outputs[] = {{"the timeline", m_opt.timeline == TimelineMode::Dump ? &m_opt.timelineFile : nullptr},
                 {"the export record", &m_opt.expoFile},
                 {"the protocol", &m_opt.saveProtFile}};
  for (const auto& o : outputs) {
    if (o.path == nullptr) {
      continue;
    }
    if (const std::string problem = outputPathProblem(*o.path); !problem.empty()) {
      badInput("cannot write " + std::string(o.what) + ": " + problem);
      return false;
    }
  }
  return true;
}

// Writes one output file; false (bad input reported) when it cannot be written, else the report
// names it ("export record: FILE").
bool DriverSession::writeFile(const std::string& path, const char* what, const char* reportName,
                              const std::function<void(std::ostream&)>& write) {
  std::ofstream f(path);
  if (f) {
    write(f);
  }
  if (!f) {
    badInput("cannot write " + std::string(what) + " to '" + path + "'");
    return false;
  }
  m_out << reportName << ": " << path << "\n";
  return true;
}

bool DriverSession::writeOutputs() {
  bool ok = true;
  if (m_ranRun && m_opt.timeline == TimelineMode::Dump) {
    if (m_opt.timelineFile.empty()) {
      writeTimeline(m_out);
    } else {
      ok = writeFile(m_opt.timelineFile, "the timeline", "timeline dump",
                     [this](std::ostream& os) { writeTimeline(os); });
    }
  }
  if (!m_opt.expoFile.empty()) {
    ok = writeFile(m_opt.expoFile, "the export record", "export record",
                   [this](std::ostream& os) { writeExpo(os, m_expo); }) && ok;
  }
  if (!m_opt.saveProtFile.empty() && m_protocolBuilt) {
    ok = writeFile(m_opt.saveProtFile, "the protocol", "protocol saved",
                   [this](std::ostream& os) { writeProtocolFile(os, m_prot); }) && ok;
  }
  return ok;
}

// Why the export record holds no results of the protocol: a step failed (its values are those of
// an earlier preparation or none), or Prep did not run. Empty when it holds them.
std::string DriverSession::resultsWithheld() const {
  for (const auto& o : m_outcomes) {
    if (o.failed()) {
      return o.step + " failed";
    }
  }
  for (const auto& o : m_outcomes) {
    if (o.step == stepName(Step::Prep)) {
      return o.ran ? "" : "prep not run";
    }
  }
  return "prep not run";
}

int DriverSession::finish(bool outputsWritten) {
  const std::string withheld = resultsWithheld();
  printResults(m_out, m_prot, m_expo, withheld);
  if (withheld.empty() && m_successReport) {
    m_successReport(*this);
  }
  if (m_ranRun && m_opt.timeline != TimelineMode::None) {
    printTimelineSummary(m_out, mrfw::rt::recorder().totals());
  }
  if (!outputsWritten) {
    // The verdict and the exit code say the same: an output the driver was asked for is missing.
    m_out << "result: FAILED (outputs not written)\n";
    m_out.flush();
    return kExitBadInput;
  }
  if (!failedSoFar() && !m_notKept.empty()) {
    m_out << "result: FAILED (" << m_notKept.front() << " not kept as asked)\n";
    m_out.flush();
    return kExitStepFailed;
  }
  printVerdict(m_out, m_outcomes);
  m_out.flush();
  return failedSoFar() ? kExitStepFailed : kExitOk;
}

std::vector<DriverSession::StepCall> DriverSession::standardSteps() const {
  std::vector<StepCall> steps;
  if (m_kind == DriverKind::Host) {
    steps.push_back({stepName(Step::Conv), &DriverSession::conv});
  }
  if (m_opt.adapt) {
    steps.push_back({"adapt", &DriverSession::adapt});
  }
  steps.push_back({stepName(Step::Prep), &DriverSession::prep});
  steps.push_back({stepName(Step::Check), &DriverSession::check});
  steps.push_back({stepName(Step::Run), &DriverSession::run});
  steps.push_back({stepName(Step::Receive), &DriverSession::receive});
  return steps;
}

int DriverSession::runSteps(const std::vector<StepCall>& steps) {
  // Outputs that cannot be written are refused before anything runs.
  if (!checkOutputPaths()) {
    return kExitBadInput;
  }
  m_out << "sequence: " << m_name << (m_factory ? " (sequence object)" : " (C entry points)") << "\n";
  const bool initOk = init();
  if (initOk && !buildProtocol()) {
    return kExitBadInput;
  }
  // Each step runs only when all before it succeeded.
  bool ok = initOk;
  for (const auto& s : steps) {
    if (ok) {
      ok = s.call(*this);
      if (!ok && m_badInput) {
        return kExitBadInput;
      }
    } else {
      skip(s.name, "an earlier step failed");
    }
  }
  const bool written = writeOutputs();
  return finish(written);
}

} // namespace mrfw::tools
