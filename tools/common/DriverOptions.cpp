/*
 * Turns argv into a DriverOptions in one left-to-right pass and builds the matching help text.
 * parseDriverOptions takes flags itself and hands structured values to splitAssignment, parseWord,
 * parseSteps and parseTimeline. Errors travel as message strings, empty meaning success, and the
 * first one ends the pass, leaving the options partly filled. Only the text is judged here: no
 * file is opened and no path or card tag is looked up. DriverKind decides which options and steps
 * exist, so the parser and driverUsage have to agree on it.
 */
#include "common/DriverOptions.h"

#include <cerrno>
#include <cstdlib>

namespace mrfw::tools {

namespace {

// Indexed by the value of Step, so the names must stand in the enum's order, one for each value
// before Count_.
constexpr const char* kStepNames[] = {"init", "conv", "prep", "check", "run", "receive"};

// NAME=VALUE with a non-empty NAME.
bool splitAssignment(const std::string& text, std::pair<std::string, std::string>& out) {
  // The first '=' splits, so a value may hold more of them: "a=b=c" gives "a" and "b=c". "a="
  // passes with an empty value, while "=b" is refused.
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    return false;
  }
  out = {text.substr(0, eq), text.substr(eq + 1)};
  return true;
}

// Replaces the whole step selection, the defaults included, so a second --steps overrides the
// first. The order of names and repeats make no difference, because each name only sets its flag.
// For "prep,run" the first pass finds the comma at 4 and sets step 2, the second starts at 5, sets
// step 4 and stops; Init is then added.
std::string parseSteps(const std::string& list, DriverKind kind, DriverOptions& out) {
  for (bool& s : out.steps) {
    s = false;
  }
  size_t pos = 0;
  // The bound includes list.size() so that an empty list or a trailing comma still yields one
  // empty name, which is refused as unknown: "prep," reads "prep" and then "" at position 5.
  while (pos <= list.size()) {
    const auto comma = list.find(',', pos);
    const std::string name = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    int found = -1;
    for (int i = 0; i < static_cast<int>(Step::Count_); ++i) {
      if (name == kStepNames[i]) {
        found = i;
      }
    }
    // The measurement driver has no conversion step, so there "conv" is reported just like a
    // misspelt name.
    if (found < 0 || (kind == DriverKind::Measurement && found == static_cast<int>(Step::Conv))) {
      return "unknown step '" + name + "' in --steps " + list;
    }
    out.steps[found] = true;
    if (comma == std::string::npos) {
      break;
    }
    pos = comma + 1;
  }
  // Set after the loop, so Init is on even when the list leaves it out.
  out.steps[static_cast<int>(Step::Init)] = true;
  return {};
}

std::string parseTimeline(const std::string& text, DriverOptions& out) {
  if (text == "none") {
    out.timeline = TimelineMode::None;
  } else if (text == "summary") {
    out.timeline = TimelineMode::Summary;
  } else if (text == "dump") {
    out.timeline = TimelineMode::Dump;
    // An empty name stands for standard output, so a plain "dump" also drops the file that an
    // earlier --timeline dump=FILE named.
    out.timelineFile.clear();
  } else if (text.rfind("dump=", 0) == 0 && text.size() > 5) {
    out.timeline = TimelineMode::Dump;
    // Skips the five characters of "dump="; the size test above has made sure that at least one
    // character of the name follows.
    out.timelineFile = text.substr(5);
  } else {
    return "--timeline takes none, summary, dump or dump=FILE, not '" + text + "'";
  }
  return {};
}

} // namespace

// DriverSession labels its outcomes with these names and finds the Prep outcome by comparing them.
// Count_ and values out of range give "?" instead of reading past the table.
const char* stepName(Step s) {
  const int i = static_cast<int>(s);
  return i >= 0 && i < static_cast<int>(Step::Count_) ? kStepNames[i] : "?";
}

std::optional<uint32_t> parseWord(const std::string& text) {
  // strtoull itself would accept a sign and negate the result for '-', and it skips leading
  // blanks, so these first characters are refused before the call.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
    return std::nullopt;
  }
  // strtoull sets errno on overflow but does not clear it on success, so a value left by an
  // earlier call would look like a failure here.
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // The end pointer must have reached the terminator: "12x" stops at 'x', and "08" stops at '8'
  // because the leading 0 selects octal. The last test refuses numbers that fit 64 bits but not
  // 32, such as 4294967296.
  if (errno != 0 || end == nullptr || *end != '\0' || v > 0xFFFFFFFFull) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

std::string parseDriverOptions(int argc, const char* const* argv, DriverKind kind, DriverOptions& out) {
  // Starts from the defaults, so nothing from an earlier parse stays in a reused object.
  out = DriverOptions{};
  const bool host = kind == DriverKind::Host;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    if (arg == "-h" || arg == "--help") {
      out.help = true;
      // Returns at once, so the arguments after it are not read and the host needs no plug-in to
      // show its help. --keys does the same.
      return {};
    }
    // Anything without a leading "--" counts as positional, so a single-dash word other than -h
    // becomes the host's plug-in name.
    if (arg.rfind("--", 0) != 0) {
      if (!host) {
        return "unexpected argument '" + arg + "' (the sequence is linked into this driver)";
      }
      if (!out.plugin.empty()) {
        return "more than one plug-in given: '" + out.plugin + "' and '" + arg + "'";
      }
      out.plugin = arg;
      continue;
    }
    if (arg == "--keys") {
      out.keys = true;
      return {};
    }
    if (arg == "--adapt") {
      out.adapt = true;
      continue;
    }
    // For the measurement driver this test fails and the argument falls through to the
    // unknown-option message below.
    if (arg == "--card-list" && host) {
      out.cardList = true;
      continue;
    }
    if (arg == "--no-limit-check") {
      out.noLimitCheck = true;
      continue;
    }
    // --name VALUE or --name=VALUE
    std::string name = arg;
    std::optional<std::string> value;
    // Cuts at the first '=' only, so "--set=tr=5" gives the name "--set" and the value "tr=5",
    // which splitAssignment then cuts again.
    if (const auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // Only options that take a value are listed. A flag written with one, such as "--adapt=1",
    // misses its exact comparison above and is refused here as unknown. A new option needs an
    // entry here and a branch below.
    static const char* const kNames[] = {"--prot",    "--set",   "--config", "--registry", "--env",
                                         "--context", "--debug", "--steps",  "--timeline", "--expo",
                                         "--card",    "--save-prot"};
    bool known = false;
    for (const char* k : kNames) {
      known = known || name == k;
    }
    if (!known || (!host && (name == "--registry" || name == "--card"))) {
      return "unknown option '" + name + "'";
    }
    if (!value) {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        return "option " + name + " needs a value";
      }
      // Consumes the next argument whatever it looks like, even one that starts with "--"; the
      // increment keeps the loop from reading it again as an option.
      value = argv[++i];
    }
    const std::string& v = *value;
    if (name == "--prot") {
      if (v.empty()) {
        return "--prot needs a file name";
      }
      // Options kept in lists add up in command-line order when repeated, whereas single values
      // such as --expo or --context keep the last one given.
      out.protFiles.push_back(v);
    } else if (name == "--set") {
      std::pair<std::string, std::string> kv;
      if (!splitAssignment(v, kv)) {
        return "--set takes PATH=VALUE, not '" + v + "'";
      }
      out.sets.push_back(std::move(kv));
    } else if (name == "--config") {
      if (v.empty()) {
        return "--config needs a file name";
      }
      out.configFiles.push_back(v);
    } else if (name == "--registry") {
      if (v.empty()) {
        return "--registry needs a file name";
      }
      out.registryFiles.push_back(v);
    } else if (name == "--env") {
      std::pair<std::string, std::string> kv;
      if (!splitAssignment(v, kv)) {
        return "--env takes NAME=VALUE, not '" + v + "'";
      }
      out.env.push_back(std::move(kv));
    } else if (name == "--context" || name == "--debug") {
      const auto w = parseWord(v);
      if (!w) {
        return name + " takes a 32-bit number, not '" + v + "'";
      }
      (name == "--context" ? out.context : out.debugMask) = *w;
    } else if (name == "--steps") {
      if (auto err = parseSteps(v, kind, out); !err.empty()) {
        return err;
      }
    } else if (name == "--timeline") {
      if (auto err = parseTimeline(v, out); !err.empty()) {
        return err;
      }
    } else if (name == "--card") {
      std::pair<std::string, std::string> kv;
      if (!splitAssignment(v, kv)) {
        return "--card takes TAG=VALUE, not '" + v + "'";
      }
      out.cards.push_back(std::move(kv));
    } else if (name == "--expo") {
      if (v.empty()) {
        return "--expo needs a file name";
      }
      out.expoFile = v;
    } else if (name == "--save-prot") {
      if (v.empty()) {
        return "--save-prot needs a file name";
      }
      out.saveProtFile = v;
    }
  }
  // Checked only after the loop because the plug-in may stand anywhere among the options.
  if (host && out.plugin.empty()) {
    return "no plug-in given";
  }
  return {};
}

std::string driverUsage(DriverKind kind, const std::string& program) {
  const bool host = kind == DriverKind::Host;
  std::string u = "usage: " + program + (host ? " PLUGIN.so|SEQUENCE" : "") +
                  " [--prot FILE.json]... [--set PATH=VALUE]... [--config FILE.json]\n";
  // Aligns the continuation lines under the first option: "usage: " takes 7 columns and the space
  // after the program name one more, so "mrhost" indents by 14.
  u += std::string(8 + program.size(), ' ');
  u += host ? "[--registry FILE.json] " : "";
  u += "[--env NAME=VALUE]... [--context WORD] [--debug MASK] [--adapt]\n";
  u += std::string(8 + program.size(), ' ');
  // Leaves out conv for the measurement driver, matching what parseSteps accepts.
  u += host ? "[--steps init,conv,prep,check,run,receive]" : "[--steps init,prep,check,run,receive]";
  u += " [--timeline none|summary|dump[=FILE]]\n";
  u += std::string(8 + program.size(), ' ') + "[--expo FILE] [--save-prot FILE]";
  u += host ? " [--card TAG=VALUE]... [--card-list] [--no-limit-check]\n" : " [--no-limit-check]\n";
  u += "\n";
  if (host) {
    u += "Loads the sequence plug-in (a path, or a sequence's name such as marlo for its plug-in in\n"
         "this build), initialises it, builds the default protocol from its limits,\n"
         "applies the protocol files and --set values, converts a stored protocol (a file that sets\n"
         "\"convFromVersion\"), makes the --card edits, then prepares, checks, runs and feeds back,\n"
         "and reports each step.\n";
  } else {
    u += "Runs the linked real-time object: Init, default protocol, protocol files and --set values,\n"
         "Prep, Check, Run and Receive, and reports each step.\n";
  }
  // The option descriptions are written by hand and not derived from the parser's tables, so an
  // added or changed option must be edited here as well, inside a host block when only the host
  // takes it.
  u += "\n"
       "  --prot FILE.json     protocol file: keys are protocol paths (\"kSpace.baseResolution\")\n"
       "  --set PATH=VALUE     one protocol value; VALUE is JSON, else taken as a string\n"
       "                       (files and values that give no dwell time get the dwell their\n"
       "                       bandwidth and base resolution give, as on the card)\n"
       "  --config FILE.json   simulated system properties\n";
  if (host) {
    u += "  --registry FILE.json registry seed: {\"KEY\\\\PATH\": {\"Name\": 1, \"Text\": \"s\",\n"
         "                       \"Bytes\": [1, 2]}}; the file named by MRFW_REGISTRY is read first\n";
  }
  u += host ? "  --env NAME=VALUE     sets an environment variable before the plug-in is loaded\n"
            : "  --env NAME=VALUE     sets an environment variable before Init\n";
  u += "  --context WORD       call-context word for Prep (0x1 binary search, 0x2 protocol update,\n"
       "                       0x4 limits update, 0x8 scan-time calculation)\n"
       "  --adapt              before Prep, prepares once in the protocol-update context (0x2)\n"
       "                       and keeps the protocol the sequence left (corrected TE, TR), as the\n"
       "                       host does with a protocol it takes\n"
       "  --debug MASK         sequence debug mask\n"
       "  --steps LIST         steps to take (Init always runs)\n"
       "  --timeline MODE      none, summary (default) or dump[=FILE] (every block and event)\n"
       "  --expo FILE          writes the export record after the steps\n"
       "  --save-prot FILE     writes the protocol the steps took (after the files, --set values,\n"
       "                       card edits and --adapt) as a protocol file, one key a line; both\n"
       "                       drivers read it with --prot\n";
  if (host) {
    u += "  --card TAG=VALUE     a protocol-card edit, made as the card makes it; TAG is a card tag\n"
         "                       (\"tr\", \"te.1\" for element 1, \"sg/size\" for an element of a\n"
         "                       structure), VALUE a number, on/off for a switch or the text id of\n"
         "                       an option, available and within the limits the handlers give (else\n"
         "                       exit 2). The set-value handler stores it; when the protocol then\n"
         "                       does not prepare, the solve handler runs and its answer and\n"
         "                       confirmation entries are printed. Prep takes the protocol as the\n"
         "                       edits and solvers leave it; an edit a solver did not keep as asked\n"
         "                       fails the run (exit 1)\n"
         "  --card-list          lists the card parameters after the edits and --adapt (the protocol\n"
         "                       Prep takes), the standard ones\n"
         "                       and then those the sequence created: protocol path, link type,\n"
         "                       value with its unit, limits or options (with their names),\n"
         "                       availability, whether the sequence reached them; last the tags\n"
         "                       searched that the card does not know. The limits of\n"
         "                       te, tr and ti are searched by preparing the protocol; a failed\n"
         "                       Prep names the TE, TR or TI that lies outside them\n";
  }
  u += "  --no-limit-check     passes a protocol with values outside the limits the sequence\n"
       "                       declared on to Prep (else each such value is refused, exit 2)\n";
  u += "  --keys               prints the reference of the protocol and configuration file keys\n"
       "                       (path, type, unit, meaning, values) and stops\n";
  u += "\n"
       "Exit status: 0 when every step succeeded, 1 when a step failed, 2 for bad input (an\n"
       "output file that cannot be written is bad input, refused before anything runs); the last\n"
       "line says the same.\n";
  return u;
}

} // namespace mrfw::tools
