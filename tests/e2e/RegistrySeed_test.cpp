// Registry seed files of the host driver: what they store and how bad entries are refused.
#include "common/RegistrySeed.h"

#include "os/Registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using mrfw::tools::applyRegistrySeedFile;
using mrfw::tools::applyRegistrySeedJson;

namespace {

// The root name in front of a path is optional: values seeded under HKEY_LOCAL_MACHINE are read
// back without it. Key names match in any case, since "software\\Other" is found as
// "SOFTWARE\\Other".
TEST(RegistrySeed, StoresEveryKindOfValue) {
  const auto seed = nlohmann::json::parse(R"({
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Seq": { "Level": 3, "Neg": -1, "Big": 4294967295, "On": true,
                                          "Mode": "fast", "Table": [1, 2, 255], "": "default",
                                          "Sub": { "Deep": 7 }, "Empty": {} },
    "software\\Other": {} })");
  std::string err;
  ASSERT_TRUE(applyRegistrySeedJson(seed, "seed", err)) << err;
  EXPECT_EQ(mrfw::reg::getDword("SOFTWARE\\Seq", "Level"), 3u);
  // A negative number is stored as its 32-bit two's complement, so -1 and 4294967295 read back as
  // the same DWORD.
  EXPECT_EQ(mrfw::reg::getDword("SOFTWARE\\Seq", "Neg"), 0xFFFFFFFFu);
  EXPECT_EQ(mrfw::reg::getDword("SOFTWARE\\Seq", "Big"), 0xFFFFFFFFu);
  EXPECT_EQ(mrfw::reg::getDword("SOFTWARE\\Seq", "On"), 1u);
  EXPECT_EQ(mrfw::reg::getString("SOFTWARE\\Seq", "Mode"), "fast");
  EXPECT_EQ(mrfw::reg::getString("SOFTWARE\\Seq", ""), "default");
  EXPECT_EQ(mrfw::reg::getDword("SOFTWARE\\Seq\\Sub", "Deep"), 7u);
  // An object without values still creates its key, nested or at the top.
  EXPECT_TRUE(mrfw::reg::keyExists("SOFTWARE\\Seq\\Empty"));
  EXPECT_TRUE(mrfw::reg::keyExists("SOFTWARE\\Other"));

  // The binary value as a reader of the store sees it.
  HKEY key = nullptr;
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Seq", REG_READ, &key), REG_OK);
  unsigned char data[8] = {};
  // The size goes in as the room in the buffer, 8 bytes, and comes back as the length of the
  // stored value, 3.
  unsigned long type = 0, size = sizeof data;
  ASSERT_EQ(regQueryValue(key, "Table", &type, data, &size), REG_OK);
  EXPECT_EQ(type, REG_BINARY);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[2], 255);
  regCloseKey(key);
}

// The text "s" passed as source name starts each message.
TEST(RegistrySeed, BadEntryNamesItAndChangesNothing) {
  struct Case {
    const char* json;
    const char* message;
  };
  // The two range rows lie just outside the limits, so -2147483648 to 4294967295 is accepted. In
  // the raw strings JSON turns each doubled backslash into one: the row with four has an empty
  // part between two separators. A root name alone leaves an empty path, which is why its message
  // quotes ''.
  const Case cases[] = {
      {R"([1])", "s: expected an object of key paths"},
      {R"({"A\\B": 5})", "s: key 'A\\B': expected an object of values"},
      {R"({"A\\B": {"X": 1.5}})", "s: key 'A\\B' value 'X': a DWORD must be a whole number"},
      {R"({"A\\B": {"X": 4294967296}})", "s: key 'A\\B' value 'X': above the DWORD range"},
      {R"({"A\\B": {"X": -2147483649}})", "s: key 'A\\B' value 'X': below the DWORD range"},
      {R"({"A\\B": {"X": [1, 256]}})", "s: key 'A\\B' value 'X': binary values are arrays of bytes 0..255"},
      {R"({"A\\B": {"X": ["a"]}})", "s: key 'A\\B' value 'X': binary values are arrays of bytes 0..255"},
      {R"({"A\\B": {"X": null}})", "s: key 'A\\B' value 'X': null is not a value"},
      {R"({"A\\B": {"": {}}})", "s: key 'A\\B' value '': a subkey needs a name"},
      {R"({"A\\\\B": {}})", "s: key 'A\\\\B': not a key path"},
      {R"({"": {}})", "s: key '': not a key path"},
      {R"({"HKEY_LOCAL_MACHINE": {}})", "s: key '': not a key path"},
  };
  for (const auto& c : cases) {
    // A good key listed first must not be stored either.
    auto seed = nlohmann::json::parse(c.json);
    // The array row is left as it is, because indexing a JSON array by name throws. Objects
    // iterate in key order and '0' sorts before 'A' and 'H', so in those rows a reader that stored
    // entries while checking them would already have written 0Good.
    if (seed.is_object()) {
      seed["0Good"] = {{"V", 1}};
    }
    std::string err;
    EXPECT_FALSE(applyRegistrySeedJson(seed, "s", err)) << c.json;
    EXPECT_EQ(err, c.message) << c.json;
    EXPECT_FALSE(mrfw::reg::keyExists("0Good")) << c.json;
  }
}

TEST(RegistrySeed, FileErrorsNameTheFile) {
  std::string err;
  EXPECT_FALSE(applyRegistrySeedFile("/no/such/seed.json", err));
  EXPECT_EQ(err, "/no/such/seed.json: cannot open the registry seed file");

  const std::string path = ::testing::TempDir() + "registry_seed_test.json";
  { std::ofstream(path) << "{ \"A\": "; }
  // The braces around each stream close the file, so its text is on disk before the reader opens
  // it.
  EXPECT_FALSE(applyRegistrySeedFile(path, err));
  // rfind with position 0 tests for a prefix only. The rest of the message is the JSON library's
  // own text, which may differ between its versions.
  EXPECT_EQ(err.rfind(path + ": not valid JSON (", 0), 0u) << err;
  { std::ofstream(path) << R"({ "SOFTWARE\\FromFile": { "Level": 9 } })"; }
  EXPECT_TRUE(applyRegistrySeedFile(path, err)) << err;
  EXPECT_EQ(mrfw::reg::getDword("SOFTWARE\\FromFile", "Level"), 9u);
  std::remove(path.c_str());
}

} // namespace
