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
#include "uilink/mrfw/LimitSearch.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of the running driver, empty when the system does not say.
std::string ownFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) {
    return "";
  }
  const std::string exe(buf, static_cast<std::size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

// The plug-in a sequence name stands for ("marlo": a_marlo/marlo.so in the build's sequence folder,
// found from the driver's own place in the build). A word without a slash or a dot is a name;
// anything else is a path, returned as it is. Empty, with a message, when the name's plug-in is
// not built.
std::string pluginPathOf(const std::string& word, std::string& err) {
  if (word.empty() || word.find_first_of("/.") != std::string::npos) {
    return word;
  }
  std::string folder = ownFolder() + "/" + MRHOST_SEQUENCE_FOLDER;
  if (char real[PATH_MAX]; realpath(folder.c_str(), real) != nullptr) {
    folder = real;
  }
  const std::string path = folder + "/a_" + word + "/" + word + ".so";
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    return path;
  }
  err = "no plug-in of the sequence '" + word + "' is built (looked for " + path +
        "); give the plug-in's path or build it (scripts/main " + word + ")";
  return "";
}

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

// The lines a sequence writes to standard output while a limit search prepares its candidates go
// nowhere: the search's preparations are not a step's, and their traces are not shown either.
void withoutStandardOutput(const std::function<void()>& prepare) {
  std::cout.flush();
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null = saved >= 0 ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) {
    if (null >= 0) close(null);
    if (saved >= 0) close(saved);
    prepare();
    return;
  }
  close(null);
  // Standard output comes back however the preparation ends (it may throw).
  struct Restore {
    int fd;
    ~Restore() {
      std::cout.flush();
      std::fflush(stdout);
      dup2(fd, STDOUT_FILENO);
      close(fd);
    }
  } restore{saved};
  prepare();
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
  mrfw::ui::setSearchGuard(&withoutStandardOutput);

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
    std::string err;
    const std::string path = pluginPathOf(opt.plugin, err);
    if (path.empty() || !plugin.load(path, err)) {
      return session.badInput(err);
    }
    session.setSequenceName(baseName(path));
    session.setEntryPoints(plugin.entries());
    session.setFactory(plugin.factory());
    auto steps = session.standardSteps();
    const auto at = [&steps](const std::string& name) {
      return std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.name == name; });
    };
    at(stepName(Step::Prep))->call = &prepStep; // a failed Prep names the TE, TR or TI outside their searched limits
    // The card list shows the protocol Prep takes: after the edits and the adaptation. Which
    // standard parameters the sequence reached is taken before the edits search the card.
    auto reached = std::make_shared<std::vector<bool>>();
    if (!opt.cards.empty() || opt.cardList) {
      steps.insert(at(opt.adapt ? "adapt" : stepName(Step::Prep)), {"card", [reached](DriverSession& s) {
                     if (s.options().cardList) {
                       *reached = cardsReached(s);
                     }
                     return cardEdits(s);
                   }});
    }
    if (opt.cardList) {
      steps.insert(at(stepName(Step::Prep)), {"card list", [reached](DriverSession& s) { return cardList(s, *reached); }});
    }
    session.setSuccessReport(&reportShortestTimes);
    code = session.runSteps(steps);
  } // the session's objects go before the plug-in's code
  plugin.unload();
  return code;
}
