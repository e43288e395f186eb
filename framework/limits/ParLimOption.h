#pragma once
// An option limit: up to 8 allowed values (enumeration codes) and a default. The allowed-value
// mask is the bitwise OR of the values; isAllowed tests membership of the list.
#include "limits/ParLimArray.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

template <class T = long> class ParLimOption : public ParControl {
public:
  static constexpr std::size_t kMaxOptions = 8;

  bool isAllowed(T v) const { return std::find(m_aValues.begin(), m_aValues.end(), v) != m_aValues.end(); }
  const std::vector<T>& getValues() const { return m_aValues; }
  long size() const { return static_cast<long>(m_aValues.size()); }

  T getDef() const { return m_Def; }
  void setDef(T v) { m_Def = v; }

  long getAllowedMask() const {
    long mask = 0;
    for (const T& v : m_aValues) mask |= static_cast<long>(v);
    return mask;
  }
  // Keeps the values whose bits all lie inside mask.
  void setAllowedMask(long mask) {
    std::erase_if(m_aValues, [mask](const T& v) { return (static_cast<long>(v) & ~mask) != 0; });
  }
  long getDefaultMask() const { return static_cast<long>(m_Def); }
  void setDefaultMask(long mask) { m_Def = static_cast<T>(mask); }

  // Declares the options: the non-zero values in order (at most 8, duplicates kept once); the
  // default is the first of them.
  void set(const std::vector<T>& values) {
    m_aValues.clear();
    for (const T& v : values) {
      if (v == T{} || isAllowed(v) || m_aValues.size() == kMaxOptions) continue;
      m_aValues.push_back(v);
    }
    m_Def = m_aValues.empty() ? T{} : m_aValues.front();
    mrfw_declare();
  }

private:
  std::vector<T> m_aValues;
  T m_Def{};
};

// An array of option limits, with the same index check as ParLimArray.
namespace mrfw::limits {
struct ParLimOptionArrayNames {
  static constexpr const char* kPrefix = "ParLimOptionArray::checkArrayIndex:";
  static constexpr int kLine = 848;
  static constexpr const char* kAccess = "ParLimOptionArray::operator []";
};
} // namespace mrfw::limits

class ParLimOptionArray
    : public mrfw::limits::LimitArray<ParLimOption<long>, mrfw::limits::ParLimOptionArrayNames> {
public:
  bool mrfw_set(long index, const std::vector<long>& values) {
    ParLimOption<long>* slot = declareSlot(index);
    if (slot == nullptr) return false;
    slot->set(values);
    return true;
  }
};
