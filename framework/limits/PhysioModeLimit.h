#pragma once
// The physiology modes a sequence allows: quadruples (signal 1, method 1, signal 2, method 2) in the
// order in which MrPhysiology::getPhysioMode returns them. A declared signal is a mask of signal
// codes (14 = ECG 2 | pulse 4 | external 8), so one quadruple allows that method on each of them;
// signal 1 (none) stands for itself.
#include <algorithm>
#include <array>
#include <vector>

class PhysioModeLimit {
public:
  using Mode = std::array<long, 4>;

  // A concrete mode (each signal a single code, 1 = none) is allowed when a declared quadruple has
  // its methods and, per slot, declares its signal among its signal bits. A mask asked as a
  // signal is not a mode a protocol plays, and is not allowed. No physiology (1, 1, 1, 1) is
  // always allowed, declared or not: every sequence runs untriggered (its default protocol does),
  // so a card can always switch back to it and a preparation never refuses it.
  bool isAllowed(long s1, long m1, long s2, long m2) const {
    if (s1 == 1 && m1 == 1 && s2 == 1 && m2 == 1) return true;
    for (const Mode& m : m_aModes)
      if (m[1] == m1 && m[3] == m2 && signalDeclared(m[0], s1) && signalDeclared(m[2], s2)) return true;
    return false;
  }
  const std::vector<Mode>& getModes() const { return m_aModes; }
  // A quadruple declared twice is kept once.
  void add(long s1, long m1, long s2, long m2) {
    const Mode mode{s1, m1, s2, m2};
    if (std::find(m_aModes.begin(), m_aModes.end(), mode) == m_aModes.end()) m_aModes.push_back(mode);
  }

private:
  static bool signalDeclared(long declared, long signal) {
    if (signal == 1) return declared == 1;
    const bool single = signal > 1 && (signal & (signal - 1)) == 0;
    return single && (declared & signal) != 0;
  }

  std::vector<Mode> m_aModes;
};
