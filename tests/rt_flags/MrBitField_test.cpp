// Flag-set operations of the measurement-data-header evaluation flags.
#include "rt/MdhFlags.h"
#include "rt/MrBitField.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using Flags = MrBitField<64>;

// Exercises the 64-bit flag set, which keeps bits 0 to 31 in word 0 and bits 32 to 63 in word 1.
// Expected sets are built bit by bit with bits(), while the flags under test come from mdhFlag or
// the named constants. Most operations run over every bit position, so both words and the step
// between bits 31 and 32 are covered.
Flags bits(std::initializer_list<int> list) {
  Flags f;
  for (int b : list) f.mrfw_set(static_cast<std::size_t>(b));
  return f;
}

TEST(MrBitField, LayoutOfEveryBit) {
  for (int b = 0; b < 64; ++b) {
    SCOPED_TRACE(b);
    const Flags f = mrfw::mdhFlag(static_cast<std::size_t>(b));
    // Bit 40, for example, gives 1u << 8 in word 1 and leaves word 0 at zero. The unsigned 1u
    // keeps the shift by 31 well defined.
    const uint32_t word = 1u << (b % 32);
    EXPECT_EQ(f.mrfw_word(0), b < 32 ? word : 0u);
    EXPECT_EQ(f.mrfw_word(1), b < 32 ? 0u : word);
  }
  // One past the last bit yields the empty set; it does not wrap round to bit 0.
  EXPECT_EQ(mrfw::mdhFlag(64), Flags{});
}

TEST(MrBitField, OperationsOverAllBits) {
  // One row per bit: add, contains, complement, set on/off against a background with bits 3 and 32.
  const Flags background = bits({3, 32});
  for (int b = 0; b < 64; ++b) {
    SCOPED_TRACE(b);
    const Flags g = mrfw::mdhFlag(static_cast<std::size_t>(b));
    Flags f = background;
    EXPECT_EQ(f.containsFlags(g), b == 3 || b == 32);
    // The operation changes the object in place and returns a reference to it, so calls can be
    // chained.
    EXPECT_EQ(&f.addFlags(g), &f);
    EXPECT_TRUE(f.containsFlags(g));
    EXPECT_TRUE(f.containsFlags(background));

    const Flags c = g.complement();
    for (int k = 0; k < 64; ++k) EXPECT_EQ(c.mrfw_test(static_cast<std::size_t>(k)), k != b);
    EXPECT_EQ(g, mrfw::mdhFlag(static_cast<std::size_t>(b))); // the complement leaves G as it was

    EXPECT_EQ(&f.setFlags(g, false), &f);
    EXPECT_FALSE(f.containsFlags(g));
    Flags expected = background;
    // Clearing does not restore the background: when the bit was already part of it, it goes too.
    // For b = 3 only bit 32 is left.
    if (b == 3 || b == 32) expected = bits({b == 3 ? 32 : 3});
    EXPECT_EQ(f, expected);
    f.setFlags(g, true);
    EXPECT_TRUE(f.containsFlags(g));
  }
}

TEST(MrBitField, DocumentedCases) {
  // The empty set is contained in every set, even in another empty one.
  EXPECT_TRUE(bits({}).containsFlags(Flags{}));
  EXPECT_TRUE(bits({5, 40}).containsFlags(Flags{}));

  Flags f = bits({3, 24});
  f.setFlags(MDH_REFLECT, false);
  EXPECT_EQ(f, bits({3}));
  f.setFlags(MDH_REFLECT, true);
  EXPECT_EQ(f, bits({3, 24}));

  // The second word alone decides: bit 3 is there, bit 32 is not.
  EXPECT_FALSE(bits({3}).containsFlags(bits({3, 32})));
  // The mirror case, where the first word lacks the bit: containment needs all the asked bits, not
  // just some of them.
  EXPECT_FALSE(bits({32}).containsFlags(bits({3, 32})));

  const Flags with32 = bits({32});
  const Flags c = with32.complement();
  EXPECT_EQ(c.mrfw_word(0), 0xFFFFFFFFu);
  // Bit 32 is the lowest bit of word 1, so only that bit is missing from the complement.
  EXPECT_EQ(c.mrfw_word(1), 0xFFFFFFFEu);
  EXPECT_EQ(with32, bits({32}));
}

TEST(MrBitField, CopiesOwnTheirWords) {
  Flags a = bits({1});
  Flags b = a;
  b.addFlags(bits({63}));
  EXPECT_EQ(a, bits({1}));
  EXPECT_EQ(b, bits({1, 63}));
  // Checked at compile time: deleting a derived object through a pointer to the flag set must run
  // the derived destructor.
  static_assert(std::has_virtual_destructor_v<Flags>);
}

TEST(MdhFlags, ConstantsHaveTheirBit) {
  const struct {
    // A reference, so each row looks at the constant itself and not at a copy of it.
    const Flags& flag;
    int bit;
  } table[] = {
      {MDH_RTFEEDBACK, 1},       {MDH_ONLINE, 3},           {MDH_LASTSCANINCONCAT, 8},
      {MDH_LASTSCANINMEAS, 11},  {MDH_2NDHADAMARPULSE, 13}, {MDH_REFPHASESTABSCAN, 14},
      {MDH_PHASESTABSCAN, 15},   {MDH_D3FFT, 16},           {MDH_PHASEFFT, 18},
      {MDH_SWAPPED, 19},         {MDH_POSTSHAREDLINE, 20},  {MDH_PHASCOR, 21},
      {MDH_PATREFSCAN, 22},      {MDH_PATREFANDIMASCAN, 23}, {MDH_REFLECT, 24},
      {MDH_SHARENOW, 26},        {MDH_LASTMEASUREDLINE, 27}, {MDH_FIRSTSCANINSLICE, 28},
      {MDH_LASTSCANINSLICE, 29}, {MDH_TREFFECTIVEBEGIN, 30}, {MDH_TREFFECTIVEEND, 31},
      {MDH_MDS_REF_POSITION, 32}, {MDH_FIRST_SCAN_IN_SORVEL, 40},
      {MDH_LAST_SCAN_IN_SORVEL, 41}, {MDH_LAST_SORVEL_IN_TR, 42},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.bit);
    EXPECT_EQ(row.flag, mrfw::mdhFlag(static_cast<std::size_t>(row.bit)));
  }
}

} // namespace
