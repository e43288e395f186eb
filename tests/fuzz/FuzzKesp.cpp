// Fuzz driver: bytes as a protocol file, taken through the host driver's session (protocol reader,
// limits on load or, for odd input sizes, --no-limit-check, Init, Prep, Check, Run, Receive) with kesp's plug-in loaded once, as mrhost
// loads it. Built with libFuzzer (clang, see run.sh) it fuzzes; built without, its main replays the
// files and folders it is given (the seeds run as a test of the main build).
//
// Each input must end in bounded time: the loop's bound on kernel calls is lowered so that no
// accepted protocol plays for long.
#include "PluginLoader.h"

#include "common/Context.h"
#include "common/DriverOptions.h"
#include "common/DriverSession.h"
#include "loops/SeqLoop.h"
#include "trace/mrfw/TraceCapture.h"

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
  mrfw::tools::PluginLoader plugin;
  std::string pluginPath;
  std::string file; // the input as a protocol file
};

State& state() {
  static State* s = new State; // outlives the last input; the plug-in stays loaded to the end
  return *s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  State& s = state();
  const char* env = std::getenv("KESP_FUZZ_PLUGIN");
  s.pluginPath = env != nullptr && *env != '\0' ? env : KESP_FUZZ_PLUGIN;
  if (std::string err; !s.plugin.load(s.pluginPath, err)) {
    std::cerr << "fuzz_kesp: " << err << "\n";
    std::exit(2);
  }
  const char* tmp = std::getenv("TMPDIR");
  s.file = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_kesp_" + std::to_string(::getpid()) + ".json";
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
  opt.plugin = s.pluginPath;
  opt.protFiles = {s.file};
  // Half of the inputs (odd sizes) pass values outside kesp's limits on to Prep, so that the
  // sequence and the stand-in meet them too.
  opt.noLimitCheck = size % 2 == 1;
  std::ostringstream out, err;
  {
    DriverSession session(opt, DriverKind::Host, out, err);
    session.setSequenceName(baseName(s.pluginPath));
    session.setEntryPoints(s.plugin.entries());
    session.setFactory(s.plugin.factory());
    session.runAll();
  }
  std::remove(s.file.c_str());
  return 0;
}

#ifndef KESP_FUZZ_LIBFUZZER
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
