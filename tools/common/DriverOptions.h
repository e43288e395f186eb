#pragma once
// Command line of the two drivers (mrhost and mrmeas_<seq>). Both take the same options; the host
// driver adds the plug-in path, the registry seed files and the protocol-card options.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mrfw::tools {

enum class DriverKind { Host, Measurement };

// The steps a driver can take, in the order it takes them. Init always runs: the default protocol
// needs the declared limits.
enum class Step : int { Init = 0, Conv, Prep, Check, Run, Receive, Count_ };
const char* stepName(Step s);

enum class TimelineMode { None, Summary, Dump };

struct DriverOptions {
  std::string plugin;                                    // host only
  std::vector<std::string> protFiles;                    // applied in order
  std::vector<std::pair<std::string, std::string>> sets; // PATH, VALUE text; after the files
  std::vector<std::string> configFiles;
  std::vector<std::string> registryFiles;               // host only
  std::vector<std::pair<std::string, std::string>> env; // NAME, VALUE
  std::optional<uint32_t> context;
  std::optional<uint32_t> debugMask;
  bool steps[static_cast<int>(Step::Count_)] = {true, true, true, true, true, true};
  TimelineMode timeline = TimelineMode::Summary;
  std::string timelineFile; // Dump: empty means standard output
  std::string expoFile;
  std::string saveProtFile; // the effective protocol, as a protocol file both drivers read
  std::vector<std::pair<std::string, std::string>> cards; // host only: card TAG, VALUE text, in order
  bool cardList = false;                                   // host only: list the card parameters
  bool noLimitCheck = false; // a protocol outside the declared limits goes on to Prep
  bool adapt = false; // Prep first in the protocol-update context, then Prep as asked
  bool help = false;
  bool keys = false; // print the protocol and configuration file keys and stop

  bool wants(Step s) const { return steps[static_cast<int>(s)]; }
};

// Parses argv[1..argc-1]. Returns an empty string on success, else the message to print.
std::string parseDriverOptions(int argc, const char* const* argv, DriverKind kind, DriverOptions& out);

// The usage text (several lines, ends with a newline).
std::string driverUsage(DriverKind kind, const std::string& program);

// Parses a 32-bit unsigned number (decimal, 0x hex or 0 octal) that fills the whole text.
std::optional<uint32_t> parseWord(const std::string& text);

} // namespace mrfw::tools
