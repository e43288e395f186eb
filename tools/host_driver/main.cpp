// mrhost: the host driver. Loads a sequence plug-in, takes it through Init, the default protocol,
// protocol files and --set values, ConvProt for stored protocols, the protocol-card edits and list
// (CardStep.h), Prep, Check, Run and Receive, and prints the report (tools/common/Report.h).
#include "CardStep.h"
#include "PluginLoader.h"

#include "common/DriverOptions.h"
#include "common/DriverSession.h"
#include "common/RegistrySeed.h"
#include "os/Env.h"
#include "trace/mrfw/TraceCapture.h"

#include <algorithm>
#include <iostream>
#include <string>

namespace {

// Registry seeds: the file named by MRFW_REGISTRY first, then every --registry file.
bool seedRegistry(const mrfw::tools::DriverOptions& opt, std::string& err) {
  if (const char* env = mrfw::os::getEnv("MRFW_REGISTRY"); env != nullptr && *env != '\0') {
    if (!mrfw::tools::applyRegistrySeedFile(env, err)) {
      err = "MRFW_REGISTRY: " + err;
      return false;
    }
  }
  for (const auto& file : opt.registryFiles) {
    if (!mrfw::tools::applyRegistrySeedFile(file, err)) {
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  using namespace mrfw::tools;
  const std::string program = argc > 0 && argv[0] ? baseName(argv[0]) : "mrhost";
  DriverOptions opt;
  if (const auto stop = parseCommandLine(argc, argv, DriverKind::Host, program, opt, std::cout, std::cerr)) {
    return *stop;
  }
  mrfw::trace::setEcho(false); // traces are reported per step

  PluginLoader plugin;
  int code = kExitOk;
  {
    DriverSession session(opt, DriverKind::Host, std::cout, std::cerr);
    if (!session.applyEnvironment()) {
      return kExitBadInput;
    }
    if (std::string err; !seedRegistry(opt, err)) {
      return session.badInput(err);
    }
    if (std::string err; !plugin.load(opt.plugin, err)) {
      return session.badInput(err);
    }
    session.setSequenceName(baseName(opt.plugin));
    session.setEntryPoints(plugin.entries());
    session.setFactory(plugin.factory());
    auto steps = session.standardSteps();
    for (auto& s : steps) {
      if (s.name == stepName(Step::Prep)) {
        s.call = &prepStep; // a failed Prep names the TE, TR or TI outside their searched limits
      }
    }
    if (!opt.cards.empty() || opt.cardList) {
      const auto prep = std::find_if(steps.begin(), steps.end(),
                                     [](const auto& s) { return s.name == stepName(Step::Prep); });
      steps.insert(prep, {"card", &cardStep});
    }
    code = session.runSteps(steps);
  } // the session's objects go before the plug-in's code
  plugin.unload();
  return code;
}
