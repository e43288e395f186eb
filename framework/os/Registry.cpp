/*
 * Keeps an in-memory registry in one static store, with keys found by normalised lower-case path
 * and values by lower-case name. The functions in mrfw::reg fill and inspect the store directly,
 * while the reg calls at global scope work through handles and return status codes. A handle holds
 * just a path and an access mask, so reading or writing a value looks the key up again. The
 * read-only flag and the faults set by failOpen, wrongType and shortSize act on the handle-based
 * calls and leave the direct functions unaffected.
 */
#include "os/Registry.h"

#include "common/Context.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

namespace mrfw::reg {
namespace {

struct Value {
  std::string name; // as first written
  unsigned long type = REG_BINARY;
  std::vector<uint8_t> data;
};

struct Key {
  std::string path; // as first written
  bool isVolatile = false;
  std::map<std::string, Value> values; // by lower-case name
};

struct Handle {
  std::string path; // normalised, lower case
  unsigned long access = REG_READ;
};

struct ValueFault {
  std::optional<unsigned long> type;
  std::optional<unsigned long> size;
};

// Nonzero, so the root differs from the null handle that a failed open leaves behind. The root has
// no entry in the handle map.
constexpr uintptr_t kRootId = 1;

struct Store {
  std::map<std::string, Key> keys; // by normalised lower-case path; "" is the root
  std::map<uintptr_t, Handle> handles;
  uintptr_t nextId = kRootId + 1; // never reused, so a stale handle stays invalid
  bool readOnly = false;
  std::map<std::string, long> openFaults;
  std::map<std::string, ValueFault> valueFaults; // by "path\\name", lower case
};

Store& store() {
  static Store s;
  return s;
}

const bool s_registered = registerReset("os.registry", [] {
  // A fresh Store would restart the counter at 2, and a handle kept from before the reset could
  // then match a newly opened key.
  const uintptr_t next = store().nextId;
  store() = Store{};
  store().nextId = next;
});

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, which a plain char may hold.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Joins and normalises: backslash-separated components, empty ones dropped.
std::string join(const std::string& base, const char* pszSub) {
  std::string all = base;
  // A null or empty subkey leaves the base path, so opening one gives a second handle to the same
  // key.
  if (pszSub && *pszSub) all += std::string("\\") + pszSub;
  std::string result;
  std::string part;
  for (std::size_t i = 0; i <= all.size(); ++i) {
    if (i == all.size() || all[i] == '\\') {
      if (!part.empty()) result += (result.empty() ? "" : "\\") + part;
      part.clear();
    } else {
      part += all[i];
    }
  }
  return result;
}

std::string keyOf(const std::string& path) { return lower(join("", path.c_str())); }
std::string valueKeyOf(const std::string& path, const std::string& name) {
  // Two backslashes separate path and name. A normalised path never holds two in a row, so the
  // first pair marks where the name begins, even if the name itself contains backslashes.
  return keyOf(path) + "\\\\" + lower(name);
}

HKEY toHandle(uintptr_t id) { return reinterpret_cast<HKEY>(id); }
uintptr_t toId(HKEY key) { return reinterpret_cast<uintptr_t>(key); }

// The normalised display path of an open key, or nullopt for an invalid handle.
std::optional<std::string> pathOf(HKEY key, unsigned long* pulAccess = nullptr) {
  const uintptr_t id = toId(key);
  if (id == kRootId) {
    if (pulAccess) *pulAccess = REG_ALL_ACCESS;
    return std::string();
  }
  auto it = store().handles.find(id);
  if (it == store().handles.end()) return std::nullopt;
  if (pulAccess) *pulAccess = it->second.access;
  // Handles hold the lower-case path, so a key created below one keeps the caller's spelling only
  // for the subkey part.
  return it->second.path;
}

// Either bit of the mask is enough: an access of 4 counts as writing, 1 does not.
bool writes(unsigned long ulAccess) { return (ulAccess & 0x6u) != 0; }

// Creates each missing level on the way down: A\B\C visits A, then A\B, then A\B\C. Existing
// levels keep their spelling and volatile flag; bVolatile applies only to new ones.
Key& ensureKey(const std::string& path, bool bVolatile, bool* pbCreated) {
  std::string prefix;
  // An empty path ends here and returns the root entry, created on demand. The pointer survives
  // later insertions because std::map does not move its elements.
  Key* pKey = &store().keys[""];
  bool created = false;
  const std::string norm = join("", path.c_str());
  std::size_t start = 0;
  while (start < norm.size()) {
    std::size_t end = norm.find('\\', start);
    if (end == std::string::npos) end = norm.size();
    if (!prefix.empty()) prefix += '\\';
    prefix.append(norm, start, end - start);
    auto [it, inserted] = store().keys.try_emplace(lower(prefix));
    if (inserted) {
      it->second.path = prefix;
      it->second.isVolatile = bVolatile;
      created = true;
    }
    pKey = &it->second;
    start = end + 1;
  }
  if (pbCreated) *pbCreated = created;
  return *pKey;
}

// The path must already be normalised and lower case, since regSetValue uses it as a map key
// without converting it again.
HKEY newHandle(const std::string& lowerPath, unsigned long ulAccess) {
  const uintptr_t id = store().nextId++;
  store().handles[id] = Handle{lowerPath, ulAccess};
  return toHandle(id);
}

void seed(const std::string& path, const std::string& name, unsigned long type, const void* p,
          std::size_t n) {
  Key& key = ensureKey(path, false, nullptr);
  Value& v = key.values[lower(name)];
  // The first spelling stays: writing Mode and then MODE updates one value that is still named
  // Mode.
  if (v.name.empty()) v.name = name;
  v.type = type;
  const auto* bytes = static_cast<const uint8_t*>(p);
  v.data.assign(bytes, bytes + n);
}

const Value* findValue(const std::string& path, const std::string& name) {
  auto k = store().keys.find(keyOf(path));
  if (k == store().keys.end()) return nullptr;
  auto v = k->second.values.find(lower(name));
  return v == k->second.values.end() ? nullptr : &v->second;
}

} // namespace

HKEY rootKey() { return toHandle(kRootId); }

void createKey(const std::string& path, bool bVolatile) { ensureKey(path, bVolatile, nullptr); }

void setDword(const std::string& path, const std::string& name, uint32_t ulValue) {
  seed(path, name, REG_DWORD, &ulValue, sizeof ulValue);
}

void setString(const std::string& path, const std::string& name, const std::string& value) {
  // The extra byte stores the terminating NUL, so a query of abc reports 4 bytes.
  seed(path, name, REG_SZ, value.c_str(), value.size() + 1);
}

void setBinary(const std::string& path, const std::string& name, const std::vector<uint8_t>& value) {
  seed(path, name, REG_BINARY, value.data(), value.size());
}

void setReadOnlyUser(bool bReadOnly) { store().readOnly = bReadOnly; }

// The key need not exist, because opening and creating both check for a fault before they look at
// the keys.
void failOpen(const std::string& path, long lResult) { store().openFaults[keyOf(path)] = lResult; }

void wrongType(const std::string& path, const std::string& name, unsigned long ulReportedType) {
  store().valueFaults[valueKeyOf(path, name)].type = ulReportedType;
}

void shortSize(const std::string& path, const std::string& name, unsigned long ulReportedSize) {
  store().valueFaults[valueKeyOf(path, name)].size = ulReportedSize;
}

bool keyExists(const std::string& path) { return store().keys.count(keyOf(path)) != 0; }

bool isVolatile(const std::string& path) {
  auto k = store().keys.find(keyOf(path));
  return k != store().keys.end() && k->second.isVolatile;
}

std::optional<uint32_t> getDword(const std::string& path, const std::string& name) {
  const Value* v = findValue(path, name);
  // The size is checked as well as the type, since regSetValue stores any length under any type.
  if (!v || v->type != REG_DWORD || v->data.size() != sizeof(uint32_t)) return std::nullopt;
  uint32_t value = 0;
  std::memcpy(&value, v->data.data(), sizeof value);
  return value;
}

std::optional<std::string> getString(const std::string& path, const std::string& name) {
  const Value* v = findValue(path, name);
  if (!v || v->type != REG_SZ) return std::nullopt;
  std::string s(v->data.begin(), v->data.end());
  // Cuts at the first NUL; data stored without a terminator is returned whole.
  if (const auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
  return s;
}

long openHandles() { return static_cast<long>(store().handles.size()); }

} // namespace mrfw::reg

using namespace mrfw::reg;

long regOpenKey(HKEY root, const char* pszSubKey, unsigned long ulAccess, HKEY* pResult) {
  if (!pResult) return REG_INVALID_PARAMETER;
  *pResult = nullptr;
  const auto base = pathOf(root);
  if (!base) return REG_INVALID_HANDLE;
  const std::string path = lower(join(*base, pszSubKey));
  // A fault takes precedence over the read-only flag and over a missing key, so the injected code
  // is what the caller sees.
  if (auto f = store().openFaults.find(path); f != store().openFaults.end()) return f->second;
  if (store().readOnly && writes(ulAccess)) return REG_ACCESS_DENIED;
  // The root may have no entry until ensureKey first runs, so the empty path is exempt.
  if (store().keys.count(path) == 0 && !path.empty()) return REG_NOT_FOUND;
  *pResult = newHandle(path, ulAccess);
  return REG_OK;
}

long regCreateKey(HKEY root, const char* pszSubKey, bool bVolatile, unsigned long ulAccess,
                  HKEY* pResult, bool* pbCreated) {
  // Cleared before any check, so every error return reports that nothing was created.
  if (pbCreated) *pbCreated = false;
  if (!pResult) return REG_INVALID_PARAMETER;
  *pResult = nullptr;
  const auto base = pathOf(root);
  if (!base) return REG_INVALID_HANDLE;
  const std::string display = join(*base, pszSubKey);
  const std::string path = lower(display);
  if (auto f = store().openFaults.find(path); f != store().openFaults.end()) return f->second;
  // Refuses whatever access is requested and even if the key exists; regOpenKey still allows opens
  // without write bits.
  if (store().readOnly) return REG_ACCESS_DENIED;
  ensureKey(display, bVolatile, pbCreated);
  *pResult = newHandle(path, ulAccess);
  return REG_OK;
}

long regQueryValue(HKEY key, const char* pszName, unsigned long* pulType, void* pData,
                   unsigned long* pulSize) {
  const auto path = pathOf(key);
  if (!path) return REG_INVALID_HANDLE;
  // A buffer without a size gives no capacity to check against. Both may be null, which only tests
  // that the value exists.
  if (pData && !pulSize) return REG_INVALID_PARAMETER;
  const std::string name = pszName ? pszName : "";
  const Value* v = findValue(*path, name);
  if (!v) return REG_NOT_FOUND;
  unsigned long type = v->type;
  unsigned long size = static_cast<unsigned long>(v->data.size());
  if (auto f = store().valueFaults.find(valueKeyOf(*path, name)); f != store().valueFaults.end()) {
    if (f->second.type) type = *f->second.type;
    // The fault can only shrink the size, which keeps the copy within the stored data: for 4
    // bytes, a fault of 2 gives 2 and a fault of 100 gives 4.
    if (f->second.size) size = std::min(size, *f->second.size);
  }
  // Written before the size check, so the caller learns the type even with REG_MORE_DATA.
  if (pulType) *pulType = type;
  if (pData) {
    // Too small a buffer stays untouched and the needed size is returned. With null pData this
    // check is skipped, so a caller can ask for the size first and fetch the data in a second
    // call.
    if (*pulSize < size) {
      *pulSize = size;
      return REG_MORE_DATA;
    }
    std::memcpy(pData, v->data.data(), size);
  }
  if (pulSize) *pulSize = size;
  return REG_OK;
}

long regSetValue(HKEY key, const char* pszName, unsigned long ulType, const void* pData,
                 unsigned long ulSize) {
  unsigned long access = 0;
  const auto path = pathOf(key, &access);
  if (!path) return REG_INVALID_HANDLE;
  // The flag is tested here as well as on opening, so handles opened for writing before it was set
  // also lose write access.
  if (!writes(access) || store().readOnly) return REG_ACCESS_DENIED;
  // Null data with size 0 is allowed and stores an empty value.
  if (!pData && ulSize > 0) return REG_INVALID_PARAMETER;
  if (store().keys.count(*path) == 0 && !path->empty()) return REG_NOT_FOUND;
  Key& k = store().keys[*path];
  const std::string name = pszName ? pszName : "";
  Value& v = k.values[lower(name)];
  if (v.name.empty()) v.name = name;
  v.type = ulType;
  const auto* bytes = static_cast<const uint8_t*>(pData);
  v.data.assign(bytes, bytes + ulSize);
  return REG_OK;
}

long regCloseKey(HKEY key) {
  const uintptr_t id = reinterpret_cast<uintptr_t>(key);
  if (id == kRootId) return REG_OK;
  // A second close of the same handle finds no entry and returns REG_INVALID_HANDLE, while the
  // root can be closed repeatedly.
  return store().handles.erase(id) != 0 ? REG_OK : REG_INVALID_HANDLE;
}

unsigned long mrfw_formatSystemMessage(long lCode, char* pszBuffer, unsigned long ulSize) {
  if (!pszBuffer || ulSize == 0) return 0;
  const char* pszText = nullptr;
  switch (lCode) {
  case REG_OK: pszText = "The operation completed successfully."; break;
  case REG_NOT_FOUND: pszText = "The system cannot find the file specified."; break;
  case REG_ACCESS_DENIED: pszText = "Access is denied."; break;
  case REG_INVALID_HANDLE: pszText = "The handle is invalid."; break;
  case REG_INVALID_PARAMETER: pszText = "The parameter is incorrect."; break;
  case REG_MORE_DATA: pszText = "More data is available."; break;
  default: break;
  }
  const int n = pszText ? std::snprintf(pszBuffer, ulSize, "%s", pszText)
                        : std::snprintf(pszBuffer, ulSize, "Unknown error %ld.", lCode);
  if (n < 0) {
    pszBuffer[0] = '\0';
    return 0;
  }
  // snprintf returns the full text length even when it truncates. The 17 characters of the
  // access-denied text in an 8-byte buffer return 7, the number written before the NUL.
  return std::min<unsigned long>(static_cast<unsigned long>(n), ulSize - 1);
}
