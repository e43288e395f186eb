// Fuzz driver: bytes as a protocol file, taken through a driver's session (protocol reader, limits
// on load or, for odd input sizes, --no-limit-check, Init, Prep, Check, Run, Receive).
//   FUZZ_PLUGIN="path.so"  the host driver's session with the sequence's plug-in loaded once, as
//                          mrhost loads it (the path may be overridden by FUZZ_PLUGIN_PATH)
//   FUZZ_MEAS              the measurement driver's session with the sequence's real-time object
//                          linked in, as mrmeas_<seq> links it
// Built with libFuzzer (clang, FUZZ_LIBFUZZER, see run.sh) it fuzzes; built without, its main
// replays the files and folders it is given (the seeds run as a test of the main build).
//
// Each input must end in bounded time: the loop's bound on kernel calls is lowered so that no
// accepted protocol plays for long.
#include "common/Context.h"
#include "common/DriverOptions.h"
#include "common/DriverSession.h"
#include "loops/SeqLoop.h"
#include "trace/mrfw/TraceCapture.h"
#ifdef FUZZ_MEAS
#include "common/LinkedSequence.h"
#else
#include "PluginLoader.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// About 1 s of real-time simulation at most.
constexpr long kFuzzScanCalls = 1L << 14;

struct State {
#ifdef FUZZ_MEAS
  mrfw::SeqEntryPoints entries;
  mrfw::SeqCreateInstanceFn factory = nullptr;
#else
  mrfw::tools::PluginLoader plugin;
  std::string pluginPath;
#endif
  std::string name; // the sequence as the report names it
  std::string file; // the input as a protocol file
};

State& state() {
  static State* s = new State; // outlives the last input; a plug-in stays loaded to the end
  return *s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  State& s = state();
#ifdef FUZZ_MEAS
  s.entries = mrfw::tools::linkedEntryPoints();
  s.factory = mrfw::tools::linkedFactory();
  s.name = FUZZ_SEQUENCE;
#else
  const char* env = std::getenv("FUZZ_PLUGIN_PATH");
  s.pluginPath = env != nullptr && *env != '\0' ? env : FUZZ_PLUGIN;
  if (std::string err; !s.plugin.load(s.pluginPath, err)) {
    std::cerr << "fuzz: " << err << "\n";
    std::exit(2);
  }
  s.name = mrfw::tools::baseName(s.pluginPath);
#endif
  const char* tmp = std::getenv("TMPDIR");
  s.file = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_" + FUZZ_SEQUENCE + "_" +
           std::to_string(::getpid()) + ".json";
  mrfw::trace::setEcho(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mrfw::tools;
  State& s = state();
  {
    std::ofstream f(s.file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  mrfw::resetForTest();
  mrfw::trace::setEcho(false); // the reset turns the console echo on
  SeqLoop::mrfw_setMaxScanCalls(kFuzzScanCalls);
  DriverOptions opt;
  opt.protFiles = {s.file};
  // Half of the inputs (odd sizes) pass values outside the sequence's limits on to Prep, so that
  // the sequence and the stand-in meet them too.
  opt.noLimitCheck = size % 2 == 1;
  std::ostringstream out, err;
  {
#ifdef FUZZ_MEAS
    DriverSession session(opt, DriverKind::Measurement, out, err);
    session.setEntryPoints(s.entries);
    session.setFactory(s.factory);
#else
    opt.plugin = s.pluginPath;
    DriverSession session(opt, DriverKind::Host, out, err);
    session.setEntryPoints(s.plugin.entries());
    session.setFactory(s.plugin.factory());
#endif
    session.setSequenceName(s.name);
    session.runAll();
  }
  std::remove(s.file.c_str());
  return 0;
}

#ifndef FUZZ_LIBFUZZER
// Replays files, and the files of folders, as inputs; prints one line per input.
int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) inputs.push_back(e.path());
    } else {
      inputs.push_back(p);
    }
  }
  for (const auto& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::cout << "replayed " << p.string() << "\n";
  }
  return 0;
}
#endif
