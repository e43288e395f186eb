#pragma once
// Reading one DWORD value of the host's registry with the key opened for reading only (host
// build). Shared by the special cards and switches that keep DWORD values below the sequence keys.
#if defined(SEQ_REALTIME) && SEQ_REALTIME
#error "The registry is read only in the host build."
#endif

#include "os/Registry.h"

#include <cstdint>

struct RegistryDWordRead {
  bool bFailed = false; // the key could not be opened or the value is not a 4-byte DWORD
  long lCode = REG_OK;  // the failing result (REG_OK when the query succeeded with another type or size)
  bool bFound = false;  // the value exists (a missing key or value is no failure)
  long lValue = 0;      // the value as a signed 32-bit number
};

inline RegistryDWordRead fReadRegistryDWord(HKEY root, const char* pszSubKey, const char* pszValueName) {
  RegistryDWordRead r;
  HKEY hKey = nullptr;
  const long lOpen = regOpenKey(root, pszSubKey, REG_READ, &hKey);
  if (lOpen != REG_OK) {
    r.bFailed = lOpen != REG_NOT_FOUND;
    r.lCode = lOpen;
    return r;
  }
  unsigned long ulType = 0, ulSize = sizeof(uint32_t);
  uint32_t ulData = 0;
  const long lQuery = regQueryValue(hKey, pszValueName, &ulType, &ulData, &ulSize);
  regCloseKey(hKey);
  if (lQuery == REG_OK && ulType == REG_DWORD && ulSize == sizeof(uint32_t)) {
    r.bFound = true;
    r.lValue = static_cast<int32_t>(ulData);
  } else if (lQuery != REG_NOT_FOUND) {
    r.bFailed = true;
    r.lCode = lQuery;
  }
  return r;
}
