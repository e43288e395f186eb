#pragma once
// The host's configuration registry: an in-memory store of keys below HKEY_LOCAL_MACHINE. Paths
// are backslash separated and compared without regard to case, as are value names. Values are
// DWORD (4 bytes), string (stored with its terminator) or binary; a key may be volatile. Nothing
// touches a real system store. Tests and the drivers seed it through mrfw::reg; resetForTest
// empties it and clears every fault and mode.
#if defined(SEQ_REALTIME) && SEQ_REALTIME
#error "The registry is a host service: the real-time build has no registry."
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct mrfw_RegKey;
using HKEY = mrfw_RegKey*;

namespace mrfw::reg {
HKEY rootKey();
} // namespace mrfw::reg
#define HKEY_LOCAL_MACHINE (::mrfw::reg::rootKey())

// Results.
constexpr long REG_OK = 0;
constexpr long REG_NOT_FOUND = 2;
constexpr long REG_ACCESS_DENIED = 5;
constexpr long REG_INVALID_HANDLE = 6;
constexpr long REG_INVALID_PARAMETER = 87;
constexpr long REG_MORE_DATA = 234;

// Access: read only, or read and write.
constexpr unsigned long REG_READ = 0x20019;
constexpr unsigned long REG_ALL_ACCESS = 0xF003F;

// Value types.
constexpr unsigned long REG_SZ = 1;
constexpr unsigned long REG_BINARY = 3;
constexpr unsigned long REG_DWORD = 4;

// Opens an existing key below root (HKEY_LOCAL_MACHINE or an open key).
long regOpenKey(HKEY root, const char* pszSubKey, unsigned long ulAccess, HKEY* pResult);
// Opens the key, creating it and every missing key above it (volatile when asked) first.
// *pbCreated (may be null) tells whether the key was created.
long regCreateKey(HKEY root, const char* pszSubKey, bool bVolatile, unsigned long ulAccess,
                  HKEY* pResult, bool* pbCreated);
// Reads a value: its type and size (in bytes) always, its data when pData is not null and *pulSize
// is large enough (else REG_MORE_DATA with the size needed). A null name is the key's default value.
long regQueryValue(HKEY key, const char* pszName, unsigned long* pulType, void* pData,
                   unsigned long* pulSize);
// Writes a value; the key must be open with write access.
long regSetValue(HKEY key, const char* pszName, unsigned long ulType, const void* pData,
                 unsigned long ulSize);
long regCloseKey(HKEY key);

// The system's text of a result code, bounded by ulSize (terminated when ulSize > 0); returns the
// number of characters written without the terminator.
unsigned long mrfw_formatSystemMessage(long lCode, char* pszBuffer, unsigned long ulSize);

namespace mrfw::reg {

// Seeding (creates the key and the keys above it).
void createKey(const std::string& path, bool bVolatile = false);
void setDword(const std::string& path, const std::string& name, uint32_t ulValue);
void setString(const std::string& path, const std::string& name, const std::string& value);
void setBinary(const std::string& path, const std::string& name, const std::vector<uint8_t>& value);

// Modes and faults.
// A read-only user: opens and creates with write access fail with REG_ACCESS_DENIED.
void setReadOnlyUser(bool bReadOnly);
// Opening or creating the key fails with the given result.
void failOpen(const std::string& path, long lResult = REG_ACCESS_DENIED);
// Reading the value reports another type (the data stays as stored).
void wrongType(const std::string& path, const std::string& name, unsigned long ulReportedType = REG_SZ);
// Reading the value reports and copies fewer bytes than stored.
void shortSize(const std::string& path, const std::string& name, unsigned long ulReportedSize = 2);

// Inspection.
bool keyExists(const std::string& path);
bool isVolatile(const std::string& path);
std::optional<uint32_t> getDword(const std::string& path, const std::string& name);
std::optional<std::string> getString(const std::string& path, const std::string& name);
long openHandles();

} // namespace mrfw::reg
