// marlo's registry reads: a DWORD only when a 4-byte DWORD is stored, a string only when a
// non-empty string is stored, the text always ending inside the caller's buffer.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"
#include "RuDaviduz/MrImaging/seq/common/RegistryString.h"

#include "common/Context.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Seeds the registry through mrfw::reg, calls the two readers and checks what reaches the caller.
// The DWORD reader signals a failed read by returning the caller's default, the string reader by
// returning false. Each table row starts from a reset state and ends with no registry handle open,
// whether the read succeeded or not.
const std::string kKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SE_BASE";

TEST(ReadDWORDFromRegistry, StoredDwordOrTheDefault) {
  struct Row {
    const char* name;
    std::function<void()> seed;
    const char* subKey;
    const char* value;
    uint32_t expected;
  };
  const Row rows[] = {
      {"Stored", [] { mrfw::reg::setDword(kKey, "OVERSTRAIN_RFPA", 3); }, kKey.c_str(), "OVERSTRAIN_RFPA", 3},
      {"NoKey", [] {}, kKey.c_str(), "OVERSTRAIN_RFPA", 77},
      {"NoValue", [] { mrfw::reg::setDword(kKey, "OTHER", 3); }, kKey.c_str(), "OVERSTRAIN_RFPA", 77},
      {"NullSubKey", [] { mrfw::reg::setDword(kKey, "OVERSTRAIN_RFPA", 3); }, nullptr, "OVERSTRAIN_RFPA", 77},
      {"NullValueName", [] { mrfw::reg::setDword(kKey, "OVERSTRAIN_RFPA", 3); }, kKey.c_str(), nullptr, 77},
      {"StoredAsText", [] { mrfw::reg::setString(kKey, "OVERSTRAIN_RFPA", "abc"); }, kKey.c_str(), "OVERSTRAIN_RFPA",
       77},
      {"TwoBytes", [] { mrfw::reg::setBinary(kKey, "OVERSTRAIN_RFPA", {1, 0}); }, kKey.c_str(), "OVERSTRAIN_RFPA",
       77},
      {"ReportedShort",
       [] {
         // Two bytes of 0x10003 would read as 3 on a little-endian machine. A reported size of 2
         // must therefore give the default, not a truncated number.
         mrfw::reg::setDword(kKey, "OVERSTRAIN_RFPA", 0x10003);
         mrfw::reg::shortSize(kKey, "OVERSTRAIN_RFPA", 2);
       },
       kKey.c_str(), "OVERSTRAIN_RFPA", 77},
      {"ReadOnlyUser",
       [] {
         // The value must come through for a user limited to reading, so the reader may not depend
         // on write access.
         mrfw::reg::setDword(kKey, "OVERSTRAIN_RFPA", 5);
         mrfw::reg::setReadOnlyUser(true);
       },
       kKey.c_str(), "OVERSTRAIN_RFPA", 5},
  };
  for (const Row& r : rows) {
    mrfw::resetForTest();
    r.seed();
    // No row stores 77, so that result can only be the default.
    EXPECT_EQ(fReadDWORDFromRegistry(HKEY_LOCAL_MACHINE, r.subKey, r.value, 77), r.expected) << r.name;
    EXPECT_EQ(mrfw::reg::openHandles(), 0) << r.name;
  }
}

TEST(ReadStringFromRegistry, NonEmptyStringsEndingInsideTheBuffer) {
  // This string is local, unlike kKey, so the seeds that use it capture by reference and must run
  // before the function returns.
  const std::string kSite = "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Site\\Sequence\\InlineImageFilter";
  struct Row {
    const char* name;
    std::function<void()> seed;
    unsigned long bufferSize;
    bool ok;
    const char* text;
  };
  // The two size rows at the end mark the limit: four characters in a buffer of 4 succeed as
  // "abc", while 100 characters in a buffer of 64 are refused with an empty text, not cut.
  const Row rows[] = {
      {"Stored", [&] { mrfw::reg::setString(kSite, "V1", "disabled"); }, 64, true, "disabled"},
      {"NoKey", [] {}, 64, false, ""},
      {"Dword", [&] { mrfw::reg::setDword(kSite, "V1", 1); }, 64, false, ""},
      {"Empty",
       [&] {
         // One character is stored but the reported size is 0, and the size decides: the string
         // counts as empty.
         mrfw::reg::setString(kSite, "V1", "x");
         mrfw::reg::shortSize(kSite, "V1", 0);
       },
       64, false, ""},
      // Stored without its terminator: the text ends at the size the registry reports.
      {"NoTerminator", [&] { mrfw::reg::setBinary(kSite, "V1", {'d', 'i', 's', 'X', 'Y'}); mrfw::reg::wrongType(kSite, "V1", REG_SZ); mrfw::reg::shortSize(kSite, "V1", 3); },
       64, true, "dis"},
      // A text that fills the buffer exactly loses its last character to the terminator.
      {"FillsTheBuffer", [&] { mrfw::reg::setBinary(kSite, "V1", {'a', 'b', 'c', 'd'}); mrfw::reg::wrongType(kSite, "V1", REG_SZ); },
       4, true, "abc"},
      {"LongerThanTheBuffer", [&] { mrfw::reg::setString(kSite, "V1", std::string(100, 'z')); }, 64, false, ""},
  };
  for (const Row& r : rows) {
    mrfw::resetForTest();
    r.seed();
    // Larger than the biggest bufferSize in the table, 64, so the guard character at
    // buffer[bufferSize] still lies inside the array.
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(fReadStringFromRegistry(HKEY_LOCAL_MACHINE, kSite.c_str(), "V1", buffer, r.bufferSize), r.ok) << r.name;
    // A failed read with a usable buffer must still write the terminator; otherwise the '#' fill
    // would show here instead of "".
    EXPECT_STREQ(buffer, r.text) << r.name;
    EXPECT_EQ(buffer[r.bufferSize], '#') << r.name; // nothing written past the buffer
    EXPECT_EQ(mrfw::reg::openHandles(), 0) << r.name;
  }
  // Null names are refused without touching the buffer, unlike a missing key, which leaves an
  // empty text. The preset "abc" has to survive all three calls.
  char buffer[4] = "abc";
  EXPECT_FALSE(fReadStringFromRegistry(HKEY_LOCAL_MACHINE, nullptr, "V1", buffer, sizeof buffer));
  EXPECT_FALSE(fReadStringFromRegistry(HKEY_LOCAL_MACHINE, kSite.c_str(), nullptr, buffer, sizeof buffer));
  EXPECT_FALSE(fReadStringFromRegistry(HKEY_LOCAL_MACHINE, kSite.c_str(), "V1", buffer, 0));
  EXPECT_STREQ(buffer, "abc"); // a zero-sized buffer is never written
}

} // namespace
