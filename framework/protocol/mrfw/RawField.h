#pragma once
// Named views on the bytes of a raw protocol section. A section class derives from RawBlock<N> and
// declares its fields with these macros; each field gets a getter `name()` and a setter
// `name(value)` on the same bytes, so a named write and a raw read at the field's offset agree.
// The fit of every field inside its record is checked when the program is built.
//
// Section headers list their fields once, as an X-macro `MRFW_<SECTION>_FIELDS(F)` with rows
//   F(ValueT, StoreT, offset, name)                       one value
//   and, for arrays, MRFW_<SECTION>_ARRAYS(A) with rows
//   A(ValueT, StoreT, offset, stride, count, name)        count values, the k-th at offset + k*stride
// so that the protocol file reader builds its path table from the same list.
#include "common/Context.h"
#include "common/RawBlock.h"

#include <cstddef>
#include <type_traits>

namespace mrfw {

// Argument type of a setter: coded fields (SEQ:: enumerations) take a long so that both the
// enumerator and the plain code are accepted.
template <typename T> using SetArg = std::conditional_t<std::is_enum_v<T>, long, T>;

// A reference to one value inside a raw record; a null reference (index out of range) reads 0
// and writes nothing.
template <typename ValueT, typename StoreT> class RawRef {
public:
  explicit RawRef(unsigned char* p) : m_p(p) {}
  operator ValueT() const { // NOLINT(google-explicit-constructor): behaves like the value
    return m_p ? static_cast<ValueT>(rawLoad<StoreT>(m_p)) : ValueT{};
  }
  RawRef& operator=(SetArg<ValueT> v) {
    if (m_p) rawStore<StoreT>(m_p, static_cast<StoreT>(v));
    return *this;
  }
  RawRef& operator=(const RawRef& other) { return *this = static_cast<ValueT>(other); }
  RawRef(const RawRef&) = default;

private:
  unsigned char* m_p;
};

// A fixed-size array of values inside a raw record, element k at Off + k * Stride. An index
// outside 0..Count-1 is counted as mrfw::Fault::IndexOutOfRange and reads 0 / writes nothing.
template <typename ValueT, typename StoreT, std::size_t Off, std::size_t Stride, std::size_t Count,
          std::size_t N>
class RawArrayView {
  static_assert(Count > 0 && Off + (Count - 1) * Stride + sizeof(StoreT) <= N,
                "array outside its record");

public:
  explicit RawArrayView(unsigned char* base) : m_base(base) {}
  RawRef<ValueT, StoreT> operator[](long k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= Count) {
      countFault(Fault::IndexOutOfRange);
      return RawRef<ValueT, StoreT>(nullptr);
    }
    return RawRef<ValueT, StoreT>(m_base + Off + static_cast<std::size_t>(k) * Stride);
  }
  static constexpr std::size_t size() { return Count; }

private:
  unsigned char* m_base;
};

// Read-only form of RawArrayView for const sections.
template <typename ValueT, typename StoreT, std::size_t Off, std::size_t Stride, std::size_t Count,
          std::size_t N>
class RawArrayCView {
public:
  explicit RawArrayCView(const unsigned char* base) : m_base(base) {}
  ValueT operator[](long k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= Count) {
      countFault(Fault::IndexOutOfRange);
      return ValueT{};
    }
    return static_cast<ValueT>(rawLoad<StoreT>(m_base + Off + static_cast<std::size_t>(k) * Stride));
  }
  static constexpr std::size_t size() { return Count; }

private:
  const unsigned char* m_base;
};

} // namespace mrfw

// One named value: getter name(), setter name(value).
#define MRFW_RAW_FIELD(ValueT, StoreT, Off, name)                                                  \
  ValueT name() const { return static_cast<ValueT>(this->template at<StoreT, Off>()); }          \
  void name(mrfw::SetArg<ValueT> v) { this->template put<StoreT, Off>(static_cast<StoreT>(v)); }

// One named array: name() gives a view with operator[]; name(k) reads element k and
// name(k, value) writes it.
#define MRFW_RAW_ARRAY(ValueT, StoreT, Off, Stride, Count, name)                                   \
  mrfw::RawArrayView<ValueT, StoreT, Off, Stride, Count, kSize> name() {                           \
    return mrfw::RawArrayView<ValueT, StoreT, Off, Stride, Count, kSize>(this->bytes());           \
  }                                                                                                \
  mrfw::RawArrayCView<ValueT, StoreT, Off, Stride, Count, kSize> name() const {                    \
    return mrfw::RawArrayCView<ValueT, StoreT, Off, Stride, Count, kSize>(this->bytes());          \
  }                                                                                                \
  ValueT name(long k) const { return name()[k]; }                                                  \
  void name(long k, mrfw::SetArg<ValueT> v) { name()[k] = v; }
