#pragma once
// Fixed-size protocol array. operator[] outside 0..N-1 is counted as mrfw::Fault::IndexOutOfRange
// and yields a spare element holding a copy of element 0: the read gives element 0, a write
// through it changes nothing in the array.
#include "common/Context.h"

#include <array>
#include <cstddef>

template <typename T, std::size_t N> class MrProtStaticArray {
public:
  MrProtStaticArray() = default;
  explicit MrProtStaticArray(const T& init) { m_a.fill(init); }

  T& operator[](long i) {
    if (!inRange(i)) {
      mrfw::countFault(mrfw::Fault::IndexOutOfRange);
      m_spare = m_a[0];
      return m_spare;
    }
    return m_a[static_cast<std::size_t>(i)];
  }
  const T& operator[](long i) const {
    if (!inRange(i)) {
      mrfw::countFault(mrfw::Fault::IndexOutOfRange);
      return m_a[0];
    }
    return m_a[static_cast<std::size_t>(i)];
  }

  static constexpr long size() { return static_cast<long>(N); }
  T* data() { return m_a.data(); }
  const T* data() const { return m_a.data(); }
  T* begin() { return m_a.data(); }
  T* end() { return m_a.data() + N; }
  const T* begin() const { return m_a.data(); }
  const T* end() const { return m_a.data() + N; }
  void fill(const T& v) { m_a.fill(v); }

  bool operator==(const MrProtStaticArray& o) const { return m_a == o.m_a; }

  static constexpr bool inRange(long i) { return i >= 0 && i < static_cast<long>(N); }

private:
  std::array<T, N> m_a{};
  T m_spare{};
};
