#pragma once
// MrBitField<N>: the evaluation flags of a measurement data header. The bits are kept in 32-bit
// words; bit b lies in word b / 32 at position b mod 32 (bit 0 = least significant bit of word 0).
// A flag set owns its words; a copy has words of its own. The destructor is the only virtual member.
#include <cstddef>
#include <cstdint>

template <std::size_t N> class MrBitField {
public:
  static constexpr std::size_t kWords = (N + 31) / 32;

  constexpr MrBitField() = default;
  constexpr MrBitField(const MrBitField&) = default;
  constexpr MrBitField& operator=(const MrBitField&) = default;
  constexpr virtual ~MrBitField() = default;

  // F := F OR G; returns F.
  MrBitField& addFlags(const MrBitField& rG) {
    for (std::size_t i = 0; i < kWords; ++i) m_aulWord[i] |= rG.m_aulWord[i];
    return *this;
  }

  // A new flag set with the words NOT F; F is unchanged.
  MrBitField complement() const {
    MrBitField result;
    for (std::size_t i = 0; i < kWords; ++i) result.m_aulWord[i] = ~m_aulWord[i];
    return result;
  }

  // on: F := F OR G; off: F := F AND NOT G (through the complement of G). Returns F.
  MrBitField& setFlags(const MrBitField& rG, bool bOn) {
    if (bOn) return addFlags(rG);
    const MrBitField notG = rG.complement();
    for (std::size_t i = 0; i < kWords; ++i) m_aulWord[i] &= notG.m_aulWord[i];
    return *this;
  }

  // True when every bit of G is set in F; each word is tested on its own.
  bool containsFlags(const MrBitField& rG) const {
    for (std::size_t i = 0; i < kWords; ++i) {
      if ((m_aulWord[i] & rG.m_aulWord[i]) != rG.m_aulWord[i]) return false;
    }
    return true;
  }

  // Stand-in access for the header bytes, the recorder and tests.
  constexpr uint32_t mrfw_word(std::size_t i) const { return i < kWords ? m_aulWord[i] : 0u; }
  constexpr void mrfw_setWord(std::size_t i, uint32_t ulValue) {
    if (i < kWords) m_aulWord[i] = ulValue;
  }
  constexpr bool mrfw_test(std::size_t bit) const {
    return bit < N && (m_aulWord[bit / 32] >> (bit % 32) & 1u) != 0;
  }
  constexpr void mrfw_set(std::size_t bit) {
    if (bit < N) m_aulWord[bit / 32] |= 1u << (bit % 32);
  }
  constexpr bool operator==(const MrBitField& rOther) const {
    for (std::size_t i = 0; i < kWords; ++i) {
      if (m_aulWord[i] != rOther.m_aulWord[i]) return false;
    }
    return true;
  }

private:
  uint32_t m_aulWord[kWords] = {};
};

namespace mrfw {

// A 64-bit flag set with exactly one bit set (all words zero, then the bit): how each module
// builds its flag constants. A bit outside 0..63 gives the empty set.
constexpr MrBitField<64> mdhFlag(std::size_t bit) {
  MrBitField<64> flag;
  flag.mrfw_set(bit);
  return flag;
}

} // namespace mrfw
