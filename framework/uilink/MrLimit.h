#pragma once
#ifdef SEQ_REALTIME
#error "protocol-card links exist only in the host build"
#endif
// One interval of allowed values of a protocol-card parameter: first value, increment, count and
// flags. Kind (flags): 0x20 equidistant (first + k x inc, k < count), else 0x10 a single value,
// else a doubling series (first x 2^k). Class bits 1 and 2 tell which intervals the parameter
// reaches on its own (1) and which need other parameters to move (2).
// A list of allowed values is a std::vector of records in ascending order.
#include <cmath>
#include <cstdint>

template <class T> struct MrLimit {
  static constexpr uint32_t CLASS_1 = 0x1;
  static constexpr uint32_t CLASS_2 = 0x2;
  static constexpr uint32_t SINGLE = 0x10;
  static constexpr uint32_t EQUIDISTANT = 0x20;
  static constexpr uint32_t KIND_DOUBLING = 64; // kind() of a record with neither kind bit

  T first = T(0);
  T inc = T(1);
  int32_t count = 1;
  uint32_t flags = SINGLE | CLASS_1;

  MrLimit() = default;
  MrLimit(T firstValue, T increment, int32_t n, uint32_t f) : first(firstValue), inc(increment), count(n), flags(f) {}

  // 32 equidistant, 16 single value, 64 doubling series (tested in this order).
  uint32_t kind() const {
    if (flags & EQUIDISTANT) return EQUIDISTANT;
    if (flags & SINGLE) return SINGLE;
    return KIND_DOUBLING;
  }
  uint32_t classBits() const { return flags & (CLASS_1 | CLASS_2); }
  T last() const {
    switch (kind()) {
    case EQUIDISTANT: return static_cast<T>(first + static_cast<T>(count - 1) * inc);
    case SINGLE: return first;
    default: return static_cast<T>(first * std::ldexp(1.0, count > 0 ? count - 1 : 0));
    }
  }
  // Value k of the record (k < count).
  T at(int32_t k) const {
    switch (kind()) {
    case EQUIDISTANT: return static_cast<T>(first + static_cast<T>(k) * inc);
    case SINGLE: return first;
    default: return static_cast<T>(first * std::ldexp(1.0, k));
    }
  }
  int32_t size() const { return kind() == SINGLE ? 1 : count; }

  void setSingle(T value, uint32_t classBit = CLASS_1) { *this = MrLimit(value, T(1), 1, SINGLE | classBit); }
  // Equidistant values first .. first + (n - 1) x increment; one value gives a single record.
  void setEqualSteps(T firstValue, T increment, int32_t n, uint32_t classBit = CLASS_1) {
    *this = MrLimit(firstValue, increment, n, (n > 1 ? EQUIDISTANT : SINGLE) | classBit);
  }
};
