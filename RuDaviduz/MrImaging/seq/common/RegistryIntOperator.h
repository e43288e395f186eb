#pragma once
// Reading, writing or adding to one 32-bit DWORD value of the host's registry (host build), for
// the special cards that keep counters and switches below the sequence keys. The key is opened,
// and created when it does not exist (volatile when asked), with query, set and create access.
#if defined(SEQ_REALTIME) && SEQ_REALTIME
#error "The registry is used only in the host build."
#endif

#include "os/Registry.h"

#include <cstdint>
#include <cstdio>

// How a caller reports a failure on standard output: its name heads the lines of an invalid
// argument and an unknown operation; a system error is "Error: " with the system's text, followed
// by the text's length in parentheses when bErrorTextLength is set; a stored value of another type
// or size is reported with lWrongTypeCode (REG_OK reports the query's own success).
struct RegistryIntReport {
  const char* pszName;
  bool bErrorTextLength;
  long lWrongTypeCode;
};

// Operations: 1 read (*pValue = stored; a missing key or value is written with the default), 2
// write *pValue, 3 add *pValue and return the sum in *pValue, 4 add *pValue and return the old value
// in *pValue. Sums wrap at 32 bits; a value read is the stored DWORD as a signed 32-bit number. False,
// after a line on standard output, for a null argument, a key that cannot be opened, a stored value
// that is not a 4-byte DWORD, a failed write or another operation; every key opened is closed.
template <class T>
bool fRegistryIntOperation(const RegistryIntReport& rReport, bool bVolatileKey, HKEY hRoot, const char* pszKeyPath,
                           const char* pszValueName, long lOperation, T* pValue, T tDefault) {
  const auto systemError = [&rReport](long lCode) {
    char acText[256] = {};
    const unsigned long ulLength = mrfw_formatSystemMessage(lCode, acText, sizeof acText);
    if (rReport.bErrorTextLength)
      std::printf("Error: %s (%lu)\n", acText, ulLength);
    else
      std::printf("Error: %s\n", acText);
  };
  if (hRoot == nullptr || pszKeyPath == nullptr || pszValueName == nullptr || pValue == nullptr) {
    std::printf("%s: ERROR: Invalid argument\n", rReport.pszName);
    return false;
  }
  HKEY hKey = nullptr;
  bool bCreated = false;
  const long lOpen = regCreateKey(hRoot, pszKeyPath, bVolatileKey, REG_ALL_ACCESS, &hKey, &bCreated);
  if (lOpen != REG_OK) {
    systemError(lOpen);
    return false;
  }
  uint32_t ulStored = static_cast<uint32_t>(tDefault);
  bool bMissing = bCreated;
  if (!bCreated && lOperation != 2) {
    uint32_t ulData = 0;
    unsigned long ulType = 0;
    unsigned long ulSize = sizeof ulData;
    const long lQuery = regQueryValue(hKey, pszValueName, &ulType, &ulData, &ulSize);
    if (lQuery == REG_NOT_FOUND) {
      bMissing = true;
    } else if (lQuery != REG_OK || ulType != REG_DWORD || ulSize != sizeof ulData) {
      systemError(lQuery != REG_OK ? lQuery : rReport.lWrongTypeCode);
      regCloseKey(hKey);
      return false;
    } else {
      ulStored = ulData;
    }
  }
  if (bMissing && lOperation == 1) {
    lOperation = 2;
    *pValue = tDefault;
  }
  uint32_t ulWrite = 0;
  switch (lOperation) {
  case 1:
    *pValue = static_cast<int32_t>(ulStored);
    regCloseKey(hKey);
    return true;
  case 2:
    ulWrite = static_cast<uint32_t>(*pValue);
    break;
  case 3:
    ulWrite = ulStored + static_cast<uint32_t>(*pValue);
    *pValue = static_cast<int32_t>(ulWrite);
    break;
  case 4:
    ulWrite = ulStored + static_cast<uint32_t>(*pValue);
    *pValue = static_cast<int32_t>(ulStored);
    break;
  default:
    std::printf("%s: ERROR: Unknown argument # 4: %ld\n", rReport.pszName, lOperation);
    regCloseKey(hKey);
    return false;
  }
  const long lSet = regSetValue(hKey, pszValueName, REG_DWORD, &ulWrite, sizeof ulWrite);
  regCloseKey(hKey);
  if (lSet != REG_OK) {
    systemError(lSet);
    return false;
  }
  return true;
}
