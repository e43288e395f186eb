#pragma once
// RawBlock<N>: a zero-initialised, copyable byte record. Values are read and written little-endian
// with memcpy at any byte offset (no alignment assumption). An access that does not fit inside the
// record reads 0, writes nothing and is counted as mrfw::Fault::RawOutOfRange.
#include "common/Context.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace mrfw {

// True when `size` bytes starting at `offset` lie inside a record of `n` bytes.
constexpr bool rawFits(long offset, std::size_t size, std::size_t n) {
  return offset >= 0 && size <= n && static_cast<std::size_t>(offset) <= n - size;
}

// Reads or writes one trivially copyable value at `p` (unaligned, host order = little-endian).
template <typename T> T rawLoad(const unsigned char* p) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}
template <typename T> void rawStore(unsigned char* p, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(p, &value, sizeof(T));
}

} // namespace mrfw

static_assert(sizeof(int32_t) == 4 && sizeof(double) == 8, "raw records use 32-bit longs");

template <std::size_t N> class RawBlock {
public:
  static constexpr std::size_t kSize = N;

  uint8_t getByte(long offset) const { return get<uint8_t>(offset); }
  uint16_t getWord16(long offset) const { return get<uint16_t>(offset); }
  int32_t getLong(long offset) const { return get<int32_t>(offset); }
  double getDouble(long offset) const { return get<double>(offset); }

  void setByte(long offset, uint8_t value) { set<uint8_t>(offset, value); }
  void setWord16(long offset, uint16_t value) { set<uint16_t>(offset, value); }
  void setLong(long offset, int32_t value) { set<int32_t>(offset, value); }
  void setDouble(long offset, double value) { set<double>(offset, value); }

  // Checked access of any trivially copyable type at a run-time offset.
  template <typename T> T get(long offset) const {
    if (!mrfw::rawFits(offset, sizeof(T), N)) {
      outOfRange();
      return T{};
    }
    return mrfw::rawLoad<T>(m_bytes.data() + offset);
  }
  template <typename T> void set(long offset, T value) {
    if (!mrfw::rawFits(offset, sizeof(T), N)) {
      outOfRange();
      return;
    }
    mrfw::rawStore<T>(m_bytes.data() + offset, value);
  }

  // Access at a compile-time offset: the fit is checked when the program is built.
  template <typename T, std::size_t Off> T at() const {
    static_assert(Off + sizeof(T) <= N, "field outside its record");
    return mrfw::rawLoad<T>(m_bytes.data() + Off);
  }
  template <typename T, std::size_t Off> void put(T value) {
    static_assert(Off + sizeof(T) <= N, "field outside its record");
    mrfw::rawStore<T>(m_bytes.data() + Off, value);
  }

  // The bytes themselves, for whole-record comparisons and copies.
  const unsigned char* bytes() const { return m_bytes.data(); }
  unsigned char* bytes() { return m_bytes.data(); }
  static constexpr std::size_t size() { return N; }
  void clear() { m_bytes.fill(0); }

  bool operator==(const RawBlock& other) const { return m_bytes == other.m_bytes; }

private:
  static void outOfRange() {
    mrfw::countFault(mrfw::Fault::RawOutOfRange);
#ifdef MRFW_ASSERT_RAW_RANGE
    assert(!"raw protocol access outside its record");
#endif
  }

  std::array<unsigned char, N> m_bytes{};
};
