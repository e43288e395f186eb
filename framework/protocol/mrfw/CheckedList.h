#pragma once
// A resizable list of protocol records whose element access is bounded: an index outside the list
// is counted as mrfw::Fault::IndexOutOfRange and yields a spare record holding a copy of the first
// element (a default record when the list is empty), so a write through it changes nothing.
#include "common/Context.h"

#include <cstddef>
#include <vector>

namespace mrfw {

template <typename T> class CheckedList {
public:
  explicit CheckedList(std::size_t n = 0) : m_items(n) {}

  long size() const { return static_cast<long>(m_items.size()); }
  void resize(long n) { m_items.resize(n > 0 ? static_cast<std::size_t>(n) : 0u); }

  const T& at(long i) const {
    if (i < 0 || i >= size()) {
      countFault(Fault::IndexOutOfRange);
      return m_items.empty() ? m_spare : m_items.front();
    }
    return m_items[static_cast<std::size_t>(i)];
  }
  T& at(long i) {
    if (i < 0 || i >= size()) {
      countFault(Fault::IndexOutOfRange);
      m_spare = m_items.empty() ? T{} : m_items.front();
      return m_spare;
    }
    return m_items[static_cast<std::size_t>(i)];
  }

  auto begin() { return m_items.begin(); }
  auto end() { return m_items.end(); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

  bool operator==(const CheckedList& o) const { return m_items == o.m_items; }

private:
  std::vector<T> m_items;
  T m_spare{};
};

} // namespace mrfw
