// The reference of the protocol and configuration file keys: generated from the readers' tables,
// equal to the checked-in tools/FileKeys.md, and every described key is one the readers take.
#include "common/ConfigFile.h"
#include "common/KeyReference.h"
#include "common/ProtocolFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace mrfw::tools;

TEST(KeyReference, TheCheckedInDocumentIsTheGeneratedOne) {
  std::ifstream in(MR_KEY_REFERENCE);
  ASSERT_TRUE(in) << MR_KEY_REFERENCE;
  std::stringstream file;
  file << in.rdbuf();
  // On a difference: mrhost --keys > tools/FileKeys.md
  EXPECT_EQ(file.str(), fileKeyReference());
}

TEST(KeyReference, EveryDescribedKeyIsOneTheReadersTake) {
  std::set<std::string> protocol, config;
  for (const ProtocolKey& k : protocolFileKeys()) protocol.insert(k.path);
  for (const ConfigKey& k : configFileKeys()) config.insert(k.path);
  for (const KeyNote& n : protocolKeyNotes()) EXPECT_TRUE(protocol.count(n.path)) << n.path;
  for (const KeyNote& n : configKeyNotes()) EXPECT_TRUE(config.count(n.path)) << n.path;
}

TEST(KeyReference, ListedKeysAreReadBack) {
  // A listed protocol path with element 0 is accepted by the reader (and a made-up one is not);
  // a listed configuration key with its default value is accepted too.
  long checked = 0;
  for (const ProtocolKey& k : protocolFileKeys()) {
    std::string path = k.path;
    if (path.find("@N") != std::string::npos || path.find("[i]") != std::string::npos) continue;
    MrProt prot;
    nlohmann::json value;
    std::string err;
    ASSERT_TRUE(getProtocolPath(prot, path, value, err)) << path << ": " << err;
    EXPECT_TRUE(setProtocolPath(prot, path, value, err)) << path << ": " << err;
    ++checked;
  }
  EXPECT_GT(checked, 100);
  MrProt prot;
  nlohmann::json value;
  std::string err;
  EXPECT_FALSE(getProtocolPath(prot, "kSpace.noSuchKey", value, err));
  for (const ConfigKey& k : configFileKeys()) {
    if (k.defaultValue.empty() || k.path.find('[') != std::string::npos) continue;
    std::string why;
    EXPECT_TRUE(applyConfigJson(nlohmann::json{{k.path, nlohmann::json::parse(k.defaultValue)}}, "test", why))
        << k.path << ": " << why;
  }
}

} // namespace
