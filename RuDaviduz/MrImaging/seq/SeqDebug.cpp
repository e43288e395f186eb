#include "RuDaviduz/MrImaging/seq/SeqDebug.h"

#ifdef SEQ_REALTIME
#include "os/Env.h"

#include <cstdlib>

uint32_t getMaskFromRegistry(const char* pszName, bool) {
  if (pszName == nullptr) return 0;
  const char* ptMask = mrfw::os::getEnv(pszName);
  if (ptMask == nullptr) return 0;
  // strtoul skips leading blanks, takes an optional 0x and stops at the first character that is
  // no hexadecimal digit; no digit at all leaves the end pointer at the start. A sign is not part
  // of a mask (strtoul would negate the value).
  while (*ptMask == ' ' || *ptMask == '\t') ++ptMask;
  const unsigned char c = static_cast<unsigned char>(ptMask[0]);
  const bool bHexStart = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  if (!bHexStart) return 0;
  char* ptEnd = nullptr;
  const unsigned long ulValue = std::strtoul(ptMask, &ptEnd, 16);
  if (ptEnd == ptMask) return 0;
  return static_cast<uint32_t>(ulValue & 0xFFFFFFFFul);
}
#else
#include "os/Registry.h"
#include "trace/SeqTrace.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kSource = "RuDaviduz/MrImaging/seq/SeqDebug";
constexpr const char* kKeyFormat = "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Modality\\Sequence\\%s";
} // namespace

uint32_t getMaskFromRegistry(const char* pszName, bool bTrace) {
  if (pszName == nullptr) return 0;
  if (std::strlen(pszName) >= 79) {
    SEQ_TRACE_AT(1, kSource, __LINE__, "", "getMaskFromRegistry ERROR: strlen(\"%s\")>=78", pszName);
    return 0;
  }
  char tPath[160];
  const int n = std::snprintf(tPath, sizeof tPath, kKeyFormat, pszName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof tPath) return 0;
  HKEY hKey{};
  // Read access only: the switches are read, never written.
  if (regOpenKey(HKEY_LOCAL_MACHINE, tPath, REG_READ, &hKey) != REG_OK) {
    if (bTrace)
      SEQ_TRACE_AT(1, kSource, __LINE__, "", "getMaskFromRegistry ERROR: Could not open reg key \"%s\"", pszName);
    return 0;
  }
  uint32_t ulValue = 0;
  unsigned long ulType = 0;
  unsigned long ulSize = sizeof ulValue; // the size is reset on every call
  const long lResult = regQueryValue(hKey, "V1", &ulType, &ulValue, &ulSize);
  regCloseKey(hKey);
  if (lResult != REG_OK || ulType != REG_DWORD || ulSize != sizeof ulValue) return 0;
  return ulValue;
}
#endif
