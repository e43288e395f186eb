#pragma once
// Reading one string value of the host's registry into a caller's buffer (host build). The key is
// opened for reading only; the text always ends inside the buffer, at the size the registry
// reports (stored terminator or not).
#if defined(SEQ_REALTIME) && SEQ_REALTIME
#error "The registry is read only in the host build."
#endif

#include "os/Registry.h"

#include <algorithm>

// True when the value exists, is a string and is not empty; the buffer then holds the text, cut
// to ulBufferSize - 1 characters. False for a null name or buffer, a buffer of 0 bytes, a key or
// value that cannot be read, or another type (the buffer then holds an empty text when it has room).
inline bool fReadStringFromRegistry(HKEY root, const char* pszSubKey, const char* pszValueName, char* pBuffer,
                                    unsigned long ulBufferSize) {
  if (pszSubKey == nullptr || pszValueName == nullptr || pBuffer == nullptr || ulBufferSize == 0) return false;
  pBuffer[0] = '\0';
  HKEY hKey = nullptr;
  if (regOpenKey(root, pszSubKey, REG_READ, &hKey) != REG_OK) return false;
  unsigned long ulType = 0;
  unsigned long ulSize = ulBufferSize;
  const long lResult = regQueryValue(hKey, pszValueName, &ulType, pBuffer, &ulSize);
  regCloseKey(hKey);
  if (lResult != REG_OK || ulType != REG_SZ || ulSize == 0) {
    pBuffer[0] = '\0';
    return false;
  }
  pBuffer[std::min(ulSize, ulBufferSize - 1)] = '\0';
  return true;
}
