#pragma once
// A nucleus named by its text ("1H", "23Na", ...). The name is kept as a terminated string at the
// start of the object; the gyromagnetic ratio comes from the configuration's nucleus table.
#include <cstring>
#include <string>

class MeasNucleus {
public:
  static constexpr int kNameSize = 16;

  MeasNucleus() { m_acName[0] = '\0'; }
  explicit MeasNucleus(const char* name) { setName(name); }
  explicit MeasNucleus(const std::string& name) { setName(name.c_str()); }

  const char* getName() const { return m_acName; }
  operator const char*() const { return m_acName; } // NOLINT(google-explicit-constructor)

  // Gyromagnetic ratio (Hz/T) of the configuration's entry of this name; 0 when unknown.
  double getLarmorConstHz() const;

  bool operator==(const MeasNucleus& other) const { return std::strcmp(m_acName, other.m_acName) == 0; }
  bool operator==(const char* name) const { return name != nullptr && std::strcmp(m_acName, name) == 0; }
  bool operator==(const std::string& name) const { return name == m_acName; }

private:
  void setName(const char* name) {
    // Names longer than the field are cut; a null name is empty.
    std::memset(m_acName, 0, sizeof(m_acName));
    if (name != nullptr) std::strncpy(m_acName, name, kNameSize - 1);
  }

  char m_acName[kNameSize];
};
