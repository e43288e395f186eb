// The in-memory registry store: keys, values, modes and injected faults.
#include "os/Registry.h"

#include "common/Context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Exercises the store through its open, create, query, write and close calls, while the mrfw::reg
// helpers seed values directly, plant faults and count open handles. Values are reached through an
// opened key, and several tests finish by checking that no handle is left. Some tests leave the
// read-only switch or planted faults behind, so the expectations depend on each test starting from
// a fresh store.
const char* kSeq = "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Modality\\Sequence";

// Reads a DWORD the way careful callers do; returns the result code.
long readDword(const std::string& path, const char* name, uint32_t* pValue, unsigned long* pType = nullptr,
               unsigned long* pSize = nullptr) {
  HKEY key = nullptr;
  long r = regOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), REG_READ, &key);
  // A failed open leaves no handle to close, and pType and pSize keep whatever the caller had in
  // them.
  if (r != REG_OK) return r;
  unsigned long type = 0;
  // Goes in as the room in pValue and comes back as the stored length.
  unsigned long size = sizeof(uint32_t);
  r = regQueryValue(key, name, &type, pValue, &size);
  if (pType) *pType = type;
  if (pSize) *pSize = size;
  // Closed whatever the query returned, so reads of missing values still leave openHandles at 0.
  regCloseKey(key);
  return r;
}

TEST(Registry, SeededValuesAreFoundWithoutRegardToCase) {
  mrfw::reg::setDword(std::string(kSeq) + "\\PAT", "PATMaxAccelPE", 4);
  uint32_t v = 0;
  unsigned long type = 0, size = 0;
  EXPECT_EQ(readDword("software\\VALDRIN\\orrelin4\\config\\modality\\sequence\\pat", "patmaxaccelpe", &v,
                      &type, &size),
            REG_OK);
  EXPECT_EQ(v, 4u);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(readDword(std::string(kSeq) + "\\PAT", "PATMaxAccel3D", &v), REG_NOT_FOUND);
  // A missing key and a missing value give the same code, so the result alone does not tell a
  // caller which one was absent.
  EXPECT_EQ(readDword(std::string(kSeq) + "\\Missing", "V1", &v), REG_NOT_FOUND);
  EXPECT_EQ(mrfw::reg::openHandles(), 0);
}

TEST(Registry, StringsBinariesAndBufferSizes) {
  mrfw::reg::setString("SOFTWARE\\A", "Name", "hello");
  mrfw::reg::setBinary("SOFTWARE\\A", "Blob", {1, 2, 3});
  HKEY key = nullptr;
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\A", REG_READ, &key), REG_OK);

  unsigned long type = 0, size = 0;
  // A null buffer asks for type and size only. The size counts the terminator: "hello" takes 5 + 1
  // = 6 bytes.
  EXPECT_EQ(regQueryValue(key, "Name", &type, nullptr, &size), REG_OK);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 6u);
  char small[4] = {'z', 'z', 'z', 'z'};
  // size is both input and output, so it is set again before each read into a buffer. After
  // REG_MORE_DATA it holds the 6 bytes needed, not the 4 available.
  size = sizeof small;
  EXPECT_EQ(regQueryValue(key, "Name", &type, small, &size), REG_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(small[0], 'z'); // nothing written
  char big[16] = {};
  size = sizeof big;
  EXPECT_EQ(regQueryValue(key, "Name", &type, big, &size), REG_OK);
  EXPECT_STREQ(big, "hello");

  uint8_t blob[8] = {};
  size = sizeof blob;
  EXPECT_EQ(regQueryValue(key, "Blob", &type, blob, &size), REG_OK);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(blob[2], 3);
  // A buffer without a size is refused, since the call could not know how much it may write.
  EXPECT_EQ(regQueryValue(key, "Blob", &type, blob, nullptr), REG_INVALID_PARAMETER);
  EXPECT_EQ(regCloseKey(key), REG_OK);
  // Closing does not clear the caller's variable; the old handle value is recognised as stale here
  // and in the query below.
  EXPECT_EQ(regCloseKey(key), REG_INVALID_HANDLE);
  EXPECT_EQ(regQueryValue(key, "Blob", &type, nullptr, &size), REG_INVALID_HANDLE);
}

TEST(Registry, CreateVolatileKeysAndWriteValues) {
  const std::string path = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\CT";
  HKEY key = nullptr;
  bool created = false;
  ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, path.c_str(), true, REG_ALL_ACCESS, &key, &created), REG_OK);
  EXPECT_TRUE(created);
  EXPECT_TRUE(mrfw::reg::isVolatile(path));
  // Creating a deep path also creates the parents that were missing on the way.
  EXPECT_TRUE(mrfw::reg::keyExists("SOFTWARE\\Valdrin\\Orrelin4\\MRConfig"));
  const uint32_t zero = 0;
  EXPECT_EQ(regSetValue(key, "SEQ_SPECIAL_CARD", REG_DWORD, &zero, sizeof zero), REG_OK);
  EXPECT_EQ(mrfw::reg::getDword(path, "seq_special_card"), 0u);
  regCloseKey(key);

  // Asks for a non-volatile key at a path that already exists as volatile; the call opens it and
  // reports created as false.
  ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, path.c_str(), false, REG_ALL_ACCESS, &key, &created), REG_OK);
  EXPECT_FALSE(created);
  EXPECT_TRUE(mrfw::reg::isVolatile(path)); // an existing key keeps its kind

  // A key below an open key.
  HKEY sub = nullptr;
  ASSERT_EQ(regCreateKey(key, "Sub", false, REG_ALL_ACCESS, &sub, &created), REG_OK);
  // The subkey was made as "Sub" and is found as "sub": key lookup ignores case here too.
  EXPECT_TRUE(mrfw::reg::keyExists(path + "\\sub"));
  regCloseKey(sub);
  regCloseKey(key);

  // Writing needs write access.
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), REG_READ, &key), REG_OK);
  // Rights belong to the handle: the same key accepted a write above through a handle opened with
  // REG_ALL_ACCESS.
  EXPECT_EQ(regSetValue(key, "X", REG_DWORD, &zero, sizeof zero), REG_ACCESS_DENIED);
  regCloseKey(key);
  EXPECT_EQ(mrfw::reg::openHandles(), 0);
}

TEST(Registry, ReadOnlyUser) {
  mrfw::reg::setDword("SOFTWARE\\B", "V1", 1);
  mrfw::reg::setReadOnlyUser(true);
  HKEY key = nullptr;
  // Starts as true so that the check below proves the refused call sets it to false.
  bool created = true;
  EXPECT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", true, REG_ALL_ACCESS, &key, &created),
            REG_ACCESS_DENIED);
  EXPECT_FALSE(created);
  EXPECT_EQ(key, nullptr);
  EXPECT_FALSE(mrfw::reg::keyExists("SOFTWARE\\New"));
  // Asking for write access already fails at the open, while the REG_READ open inside readDword
  // still works.
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\B", REG_ALL_ACCESS, &key), REG_ACCESS_DENIED);
  uint32_t v = 0;
  EXPECT_EQ(readDword("SOFTWARE\\B", "V1", &v), REG_OK);
  EXPECT_EQ(v, 1u);
}

TEST(Registry, InjectedFaults) {
  const std::string path = std::string(kSeq) + "\\Switch";
  mrfw::reg::setDword(path, "V1", 0x12345678);
  uint32_t v = 0;
  unsigned long type = 0, size = 0;

  // Only the reported type changes: the query still succeeds with 4 bytes, so a caller that looks
  // at the result code alone would accept the value.
  mrfw::reg::wrongType(path, "V1", REG_SZ);
  EXPECT_EQ(readDword(path, "V1", &v, &type, &size), REG_OK);
  EXPECT_EQ(type, REG_SZ); // callers must check the type
  EXPECT_EQ(size, 4u);

  mrfw::reg::setDword(path, "Short", 0x12345678);
  mrfw::reg::shortSize(path, "Short", 2);
  // Cleared because the short read writes 2 of the 4 bytes. On a little-endian machine these are
  // the low half, 0x5678, and the upper half stays as it was before the call.
  v = 0;
  EXPECT_EQ(readDword(path, "Short", &v, &type, &size), REG_OK);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 2u); // and the size
  EXPECT_EQ(v, 0x5678u);

  mrfw::reg::failOpen(path, REG_ACCESS_DENIED);
  EXPECT_EQ(readDword(path, "V1", &v), REG_ACCESS_DENIED);
  HKEY key = nullptr;
  // The planted open fault also stops creation, although the key exists and the user may write.
  EXPECT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, path.c_str(), false, REG_ALL_ACCESS, &key, nullptr),
            REG_ACCESS_DENIED);
  EXPECT_EQ(mrfw::reg::openHandles(), 0);
}

TEST(Registry, InvalidArguments) {
  HKEY key = nullptr;
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE", REG_READ, nullptr), REG_INVALID_PARAMETER);
  EXPECT_EQ(regOpenKey(reinterpret_cast<HKEY>(uintptr_t{0xDEAD}), "X", REG_READ, &key), REG_INVALID_HANDLE);
  // The predefined root was never opened, yet closing it succeeds, and the create below can still
  // use it.
  EXPECT_EQ(regCloseKey(HKEY_LOCAL_MACHINE), REG_OK);
  ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\C", false, REG_ALL_ACCESS, &key, nullptr), REG_OK);
  // Null data is refused together with a length of 4, but accepted with length 0 on the next line.
  EXPECT_EQ(regSetValue(key, "X", REG_BINARY, nullptr, 4), REG_INVALID_PARAMETER);
  EXPECT_EQ(regSetValue(key, nullptr, REG_BINARY, nullptr, 0), REG_OK); // empty default value
  regCloseKey(key);
}

TEST(Registry, SystemMessageIsBounded) {
  char buffer[64];
  // The return value counts characters without the terminator: "Access is denied." has 17.
  EXPECT_EQ(mrfw_formatSystemMessage(REG_ACCESS_DENIED, buffer, sizeof buffer), 17u);
  EXPECT_STREQ(buffer, "Access is denied.");
  EXPECT_EQ(mrfw_formatSystemMessage(12345, buffer, sizeof buffer), 20u);
  EXPECT_STREQ(buffer, "Unknown error 12345.");

  char tiny[8];
  std::memset(tiny, 'x', sizeof tiny);
  // Given 6 of the 8 bytes, the call writes five characters and a terminator. The 'x' still at
  // index 6 shows that it stops at the stated size rather than the real one.
  EXPECT_EQ(mrfw_formatSystemMessage(REG_NOT_FOUND, tiny, 6), 5u);
  EXPECT_STREQ(tiny, "The s");
  EXPECT_EQ(tiny[6], 'x');
  // With no buffer or no room there is nothing to terminate, and the result is 0.
  EXPECT_EQ(mrfw_formatSystemMessage(REG_OK, nullptr, 10), 0u);
  EXPECT_EQ(mrfw_formatSystemMessage(REG_OK, tiny, 0), 0u);
}

TEST(Registry, ResetEmptiesTheStore) {
  mrfw::reg::setDword("SOFTWARE\\D", "V1", 1);
  // Set so that the successful create after the reset shows that the read-only switch is cleared
  // along with the keys.
  mrfw::reg::setReadOnlyUser(true);
  HKEY key = nullptr;
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\D", REG_READ, &key), REG_OK);
  mrfw::resetForTest();
  EXPECT_FALSE(mrfw::reg::keyExists("SOFTWARE\\D"));
  EXPECT_EQ(regCloseKey(key), REG_INVALID_HANDLE); // handles do not survive a reset
  EXPECT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\D", false, REG_ALL_ACCESS, &key, nullptr), REG_OK);
  regCloseKey(key);
}

} // namespace
