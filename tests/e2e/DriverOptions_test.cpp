// The drivers' command line: accepted forms and the messages for bad input.
#include "common/DriverOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using mrfw::tools::DriverKind;
using mrfw::tools::DriverOptions;
using mrfw::tools::parseDriverOptions;
using mrfw::tools::Step;
using mrfw::tools::TimelineMode;

namespace {

// Puts a program name in front, as argv[0] of a real command line. The vector is taken by value,
// so the insertion leaves the caller's list as it was. The returned text is the error message, and
// an empty one means the arguments were accepted.
std::string parse(std::vector<const char*> args, DriverKind kind, DriverOptions& out) {
  args.insert(args.begin(), "driver");
  // The array has no closing null pointer, unlike the argv of main, so the count is its only end
  // mark.
  return parseDriverOptions(static_cast<int>(args.size()), args.data(), kind, out);
}

// A value may follow its option as the next argument or after an equals sign; --prot and --set
// appear in both forms here. Options that may repeat collect their values in command-line order.
TEST(DriverOptions, HostCommandLineInBothForms) {
  DriverOptions o;
  ASSERT_EQ(parse({"seq.so",
                   "--prot",
                   "a.json",
                   "--prot=b.json",
                   "--set",
                   "te[0]=4000",
                   "--set=txSpec.nucleus=1H",
                   "--env",
                   "A=1=2",
                   "--context",
                   "0x8",
                   "--debug=17",
                   "--steps",
                   "prep,run",
                   "--timeline=dump=t.txt",
                   "--expo",
                   "e.txt",
                   "--registry",
                   "r.json",
                   "--config",
                   "c.json"},
                  DriverKind::Host, o),
            "");
  EXPECT_EQ(o.plugin, "seq.so");
  EXPECT_EQ(o.protFiles, (std::vector<std::string>{"a.json", "b.json"}));
  ASSERT_EQ(o.sets.size(), 2u);
  EXPECT_EQ(o.sets[0].first, "te[0]");
  EXPECT_EQ(o.sets[0].second, "4000");
  // In --set=txSpec.nucleus=1H the first equals sign ends the option name and the next one
  // separates path from value.
  EXPECT_EQ(o.sets[1].first, "txSpec.nucleus");
  EXPECT_EQ(o.sets[1].second, "1H");
  ASSERT_EQ(o.env.size(), 1u);
  EXPECT_EQ(o.env[0].first, "A");
  // The split is at the first equals sign, so A=1=2 gives the name A and a value that still holds
  // one.
  EXPECT_EQ(o.env[0].second, "1=2");
  EXPECT_EQ(o.context, 0x8u);
  EXPECT_EQ(o.debugMask, 17u);
  EXPECT_TRUE(o.wants(Step::Init)); // always
  EXPECT_TRUE(o.wants(Step::Prep));
  EXPECT_TRUE(o.wants(Step::Run));
  // Once --steps is given, steps it does not name are off; without it they are all on, as the
  // Defaults test expects.
  EXPECT_FALSE(o.wants(Step::Check));
  EXPECT_FALSE(o.wants(Step::Conv));
  EXPECT_FALSE(o.wants(Step::Receive));
  EXPECT_EQ(o.timeline, TimelineMode::Dump);
  EXPECT_EQ(o.timelineFile, "t.txt");
  EXPECT_EQ(o.expoFile, "e.txt");
  EXPECT_EQ(o.registryFiles, (std::vector<std::string>{"r.json"}));
  EXPECT_EQ(o.configFiles, (std::vector<std::string>{"c.json"}));
}

// Uses the measurement driver because its command line may be empty; the host driver refuses one
// without a plug-in.
TEST(DriverOptions, Defaults) {
  DriverOptions o;
  ASSERT_EQ(parse({}, DriverKind::Measurement, o), "");
  // Walks the enumerators from 0 up to Count_, so a step added before Count_ is covered without a
  // change here.
  for (int s = 0; s < static_cast<int>(Step::Count_); ++s) {
    EXPECT_TRUE(o.wants(static_cast<Step>(s)));
  }
  EXPECT_EQ(o.timeline, TimelineMode::Summary);
  // Context and mask are optional values, which keeps "not given" apart from a given 0.
  EXPECT_FALSE(o.context.has_value());
  EXPECT_FALSE(o.debugMask.has_value());
}

// The whole message is compared, so a change of wording in the parser must be made here too.
TEST(DriverOptions, BadInputNamesTheProblem) {
  struct Case {
    DriverKind kind;
    std::vector<const char*> args;
    const char* message;
  };
  // 0x100000000 is 2^32, one more than 32 bits hold. In --card=tr the equals sign belongs to the
  // option, leaving "tr" without a value of its own. --card-list is a plain flag, so with =1
  // attached it counts as unknown and is quoted without the value. The measurement rows show that
  // options and steps of the host alone are refused there like misspelled ones.
  const Case cases[] = {
      {DriverKind::Host, {}, "no plug-in given"},
      {DriverKind::Host, {"a.so", "b.so"}, "more than one plug-in given: 'a.so' and 'b.so'"},
      {DriverKind::Host, {"a.so", "--prot"}, "option --prot needs a value"},
      {DriverKind::Host, {"a.so", "--bogus", "1"}, "unknown option '--bogus'"},
      {DriverKind::Host, {"a.so", "--set", "te[0]"}, "--set takes PATH=VALUE, not 'te[0]'"},
      {DriverKind::Host, {"a.so", "--set", "=5"}, "--set takes PATH=VALUE, not '=5'"},
      {DriverKind::Host, {"a.so", "--env", "X"}, "--env takes NAME=VALUE, not 'X'"},
      {DriverKind::Host, {"a.so", "--context", "-1"}, "--context takes a 32-bit number, not '-1'"},
      {DriverKind::Host,
       {"a.so", "--debug", "0x100000000"},
       "--debug takes a 32-bit number, not '0x100000000'"},
      {DriverKind::Host, {"a.so", "--debug", "12abc"}, "--debug takes a 32-bit number, not '12abc'"},
      {DriverKind::Host, {"a.so", "--steps", "prep,,run"}, "unknown step '' in --steps prep,,run"},
      {DriverKind::Host,
       {"a.so", "--steps", "prep,deliver"},
       "unknown step 'deliver' in --steps prep,deliver"},
      {DriverKind::Host,
       {"a.so", "--timeline", "json"},
       "--timeline takes none, summary, dump or dump=FILE, not 'json'"},
      {DriverKind::Host,
       {"a.so", "--timeline", "dump="},
       "--timeline takes none, summary, dump or dump=FILE, not 'dump='"},
      {DriverKind::Measurement,
       {"a.so"},
       "unexpected argument 'a.so' (the sequence is linked into this driver)"},
      {DriverKind::Measurement, {"--registry", "r.json"}, "unknown option '--registry'"},
      {DriverKind::Measurement, {"--steps", "conv"}, "unknown step 'conv' in --steps conv"},
      {DriverKind::Host, {"a.so", "--card", "tr"}, "--card takes TAG=VALUE, not 'tr'"},
      {DriverKind::Host, {"a.so", "--card=tr"}, "--card takes TAG=VALUE, not 'tr'"},
      {DriverKind::Host, {"a.so", "--card-list=1"}, "unknown option '--card-list'"},
      {DriverKind::Measurement, {"--card", "tr=12"}, "unknown option '--card'"},
      {DriverKind::Measurement, {"--card-list"}, "unknown option '--card-list'"},
  };
  for (const auto& c : cases) {
    // Fresh options for each row, so that values read before one row's error cannot affect the
    // next.
    DriverOptions o;
    EXPECT_EQ(parse(c.args, c.kind, o), c.message);
  }
}

// Edits form a list of pairs rather than a map, so their sequence survives, even with --card-list
// in between. Dots and slashes in a tag are kept as written.
TEST(DriverOptions, CardEditsKeepTheirOrder) {
  DriverOptions o;
  ASSERT_EQ(parse({"seq.so", "--card", "te.0=5.2", "--card-list", "--card=tr=12", "--card", "sg/size=3"},
                  DriverKind::Host, o),
            "");
  EXPECT_TRUE(o.cardList);
  ASSERT_EQ(o.cards.size(), 3u);
  EXPECT_EQ(o.cards[0], (std::pair<std::string, std::string>{"te.0", "5.2"}));
  EXPECT_EQ(o.cards[1], (std::pair<std::string, std::string>{"tr", "12"}));
  EXPECT_EQ(o.cards[2], (std::pair<std::string, std::string>{"sg/size", "3"}));
  DriverOptions none;
  ASSERT_EQ(parse({"seq.so"}, DriverKind::Host, none), "");
  EXPECT_FALSE(none.cardList);
  EXPECT_TRUE(none.cards.empty());
}

// The flag stands directly before --context, so a parser that took the next argument as its value
// would lose the context and fail the check for 0x1.
TEST(DriverOptions, AdaptIsAFlagOfBothDrivers) {
  for (DriverKind kind : {DriverKind::Host, DriverKind::Measurement}) {
    DriverOptions o;
    ASSERT_EQ(parse(kind == DriverKind::Host ? std::vector<const char*>{"seq.so", "--adapt", "--context", "0x1"}
                                             : std::vector<const char*>{"--adapt", "--context", "0x1"},
                    kind, o),
              "");
    EXPECT_TRUE(o.adapt);
    EXPECT_EQ(o.context, 0x1u);
    DriverOptions none;
    ASSERT_EQ(parse(kind == DriverKind::Host ? std::vector<const char*>{"seq.so"} : std::vector<const char*>{}, kind, none),
              "");
    EXPECT_FALSE(none.adapt);
  }
}

// Neither the unknown option after --help nor the absent plug-in is reported. An empty message
// therefore does not prove a complete command line, and a caller has to look at the help flag
// first.
TEST(DriverOptions, HelpStopsParsing) {
  DriverOptions o;
  EXPECT_EQ(parse({"--help", "--bogus"}, DriverKind::Host, o), "");
  EXPECT_TRUE(o.help);
}

// The prefix picks the base as in C: 0x is hexadecimal and a leading 0 octal, so "010" is 8. The
// largest value is 4294967295, and one more gives no value instead of wrapping to 0. Empty text
// and a leading blank are refused too.
TEST(DriverOptions, WordsInEveryBase) {
  EXPECT_EQ(mrfw::tools::parseWord("0"), 0u);
  EXPECT_EQ(mrfw::tools::parseWord("0xFFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(mrfw::tools::parseWord("010"), 8u);
  EXPECT_FALSE(mrfw::tools::parseWord(""));
  EXPECT_FALSE(mrfw::tools::parseWord(" 1"));
  EXPECT_FALSE(mrfw::tools::parseWord("4294967296"));
}

} // namespace
