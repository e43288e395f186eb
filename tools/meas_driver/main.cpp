// mrmeas_<seq>: the measurement-computer driver. Linked with one sequence's real-time object
// against the real-time stand-in alone; it takes the sequence through Init, the default protocol,
// protocol files and --set values, Prep, Check, Run and Receive, and prints the same report as the
// host driver. The entry points are weak: those the object does not define stay null.
#include "common/DriverOptions.h"
#include "common/DriverSession.h"
#include "common/LinkedSequence.h"
#include "trace/mrfw/TraceCapture.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  using namespace mrfw::tools;
  const std::string program = argc > 0 && argv[0] ? baseName(argv[0]) : "mrmeas";
  DriverOptions opt;
  if (const auto stop =
          parseCommandLine(argc, argv, DriverKind::Measurement, program, opt, std::cout, std::cerr)) {
    return *stop;
  }
  mrfw::trace::setEcho(false); // traces are reported per step

  DriverSession session(opt, DriverKind::Measurement, std::cout, std::cerr);
  if (!session.applyEnvironment()) {
    return kExitBadInput;
  }
  // The sequence's name: the driver is called mrmeas_<name>.
  const std::string prefix = "mrmeas_";
  session.setSequenceName(program.rfind(prefix, 0) == 0 ? program.substr(prefix.size()) : program);

  if (const mrfw::SeqCreateInstanceFn factory = linkedFactory(); factory != nullptr) {
    session.setFactory(factory);
  } else {
    const mrfw::SeqEntryPoints entries = linkedEntryPoints();
    const std::string missing = missingEntryPoints(entries);
    if (!missing.empty()) {
      return session.badInput("the linked real-time object has neither fSEQCreateInstance nor the "
                              "entry point(s) " +
                              missing);
    }
    session.setEntryPoints(entries);
  }
  return session.runAll();
}
