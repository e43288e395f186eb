#pragma once
// The physiology modes a sequence allows: quadruples (signal 1, method 1, signal 2, method 2) in the
// order in which MrPhysiology::getPhysioMode returns them.
#include <array>
#include <vector>

class PhysioModeLimit {
public:
  using Mode = std::array<long, 4>;

  bool isAllowed(long s1, long m1, long s2, long m2) const {
    for (const Mode& m : m_aModes)
      if (m == Mode{s1, m1, s2, m2}) return true;
    return false;
  }
  const std::vector<Mode>& getModes() const { return m_aModes; }
  void add(long s1, long m1, long s2, long m2) {
    if (!isAllowed(s1, m1, s2, m2)) m_aModes.push_back({s1, m1, s2, m2});
  }

private:
  std::vector<Mode> m_aModes;
};
