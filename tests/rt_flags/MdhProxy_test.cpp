// The measurement data header: field offsets, raw access, evaluation flags.
#include "common/Context.h"
#include "rt/MdhFlags.h"
#include "rt/MdhProxy.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the header proxy from two sides: values go in through the named setters and come back
// both through the getters and through raw16, raw32 and rawF, which copy bytes straight out of the
// header image. The second path matters because a setter and getter sharing the same wrong offset
// would still agree with each other. Refused accesses are judged by an unchanged byte image and by
// the HeaderOffset fault count. Those counts are compared as absolute numbers, so a test that
// checks them relies on the count starting at 0.
uint16_t raw16(const MdhProxy& m, int off) {
  uint16_t v;
  std::memcpy(&v, m.mrfw_bytes() + off, 2);
  return v;
}
uint32_t raw32(const MdhProxy& m, int off) {
  uint32_t v;
  std::memcpy(&v, m.mrfw_bytes() + off, 4);
  return v;
}
float rawF(const MdhProxy& m, int off) {
  float v;
  std::memcpy(&v, m.mrfw_bytes() + off, 4);
  return v;
}

TEST(MdhProxy, NamedFieldsLieAtTheirOffsets) {
  MdhProxy m;
  m.setScanCounter(0x01020304u);
  m.setTimeStamp(0xA0B0C0D0u);
  m.setSamplesInScan(256);
  m.setUsedChannels(4);
  m.setDwellTime(7800);
  m.setTimeSinceLastTrigger(412);
  m.setPreCutOff(3);
  m.setPostCutOff(5);
  m.setKSpaceCentreColumn(128);
  m.setCoilSelectIndex(2);
  m.setTimeAfterRFCentre(4100);
  m.setKSpaceCentreLineNo(64);
  m.setKSpaceCentrePartitionNo(16);
  m.setChannelId(9);
  m.setReadOutOffcentre(-12.5);

  // A wide row is a 4-byte field and the others are 2-byte fields. The offset is in bytes from the
  // start of the header.
  const struct {
    int offset;
    bool wide;
    uint32_t value;
  } table[] = {{0, true, 0x01020304u}, {4, true, 0xA0B0C0D0u}, {16, false, 256}, {18, false, 4},
               {20, true, 7800},       {24, true, 412},         {60, false, 3},   {62, false, 5},
               {64, false, 128},       {66, false, 2},          {72, true, 4100}, {76, false, 64},
               {78, false, 16},        {124, false, 9}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.offset);
    // The conditional brings both widths to uint32_t, so one comparison serves every row.
    EXPECT_EQ(row.wide ? raw32(m, row.offset) : raw16(m, row.offset), row.value);
    EXPECT_EQ(row.wide ? m.getWord32(row.offset) : m.getWord16(row.offset), row.value);
  }
  // Set as a double but stored as a 4-byte float. -12.5 is exact in both types, so the round trip
  // loses nothing.
  EXPECT_FLOAT_EQ(rawF(m, 68), -12.5f);
  EXPECT_DOUBLE_EQ(m.getReadOutOffcentre(), -12.5);
}

TEST(MdhProxy, CountersAndArrays) {
  MdhProxy m;
  using Setter = void (MdhProxy::*)(uint16_t);
  using Getter = uint16_t (MdhProxy::*)() const;
  const struct {
    Setter set;
    Getter get;
    int offset;
  } counters[] = {
      {&MdhProxy::setLineCounter, &MdhProxy::getLineCounter, 32},
      {&MdhProxy::setAcquisitionCounter, &MdhProxy::getAcquisitionCounter, 34},
      {&MdhProxy::setSliceCounter, &MdhProxy::getSliceCounter, 36},
      {&MdhProxy::setPartitionCounter, &MdhProxy::getPartitionCounter, 38},
      {&MdhProxy::setEchoCounter, &MdhProxy::getEchoCounter, 40},
      {&MdhProxy::setPhaseCounter, &MdhProxy::getPhaseCounter, 42},
      {&MdhProxy::setRepetitionCounter, &MdhProxy::getRepetitionCounter, 44},
      {&MdhProxy::setSetCounter, &MdhProxy::getSetCounter, 46},
      {&MdhProxy::setSegmentCounter, &MdhProxy::getSegmentCounter, 48},
  };
  // Incremented before each set, so the nine counters get 101 to 109. No row can pass on a zero
  // left in the header or on its neighbour's value.
  uint16_t v = 100;
  for (const auto& row : counters) {
    SCOPED_TRACE(row.offset);
    (m.*row.set)(++v);
    EXPECT_EQ((m.*row.get)(), v);
    EXPECT_EQ(raw16(m, row.offset), v);
  }
  for (long i = 0; i < 4; ++i) m.setFreeCounter(i, static_cast<uint16_t>(10 + i));
  for (long i = 0; i < 8; ++i) m.setFreeParameter(i, static_cast<uint16_t>(20 + i));
  // Both arrays are packed 16-bit words: the free counters fill offsets 50 to 56 and the free
  // parameters 80 to 94.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(raw16(m, 50 + 2 * i), 10 + i);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(raw16(m, 80 + 2 * i), 20 + i);
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::HeaderOffset), 0);

  // Indices outside the arrays touch nothing and are counted.
  const MdhProxy before = m;
  m.setFreeCounter(4, 1);
  m.setFreeParameter(-1, 1);
  EXPECT_EQ(m.getFreeParameter(8), 0);
  EXPECT_EQ(std::memcmp(before.mrfw_bytes(), m.mrfw_bytes(), MdhProxy::kSize), 0);
  // Two refused writes and one refused read: getters count a fault as well, besides returning 0.
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::HeaderOffset), 3);
}

TEST(MdhProxy, SliceData) {
  MdhProxy m;
  // All seven numbers are exact in single precision, so the double comparisons below hold after
  // the values were narrowed to floats.
  const double pos[3] = {1.5, -2.0, 30.25};
  const double quat[4] = {0.5, 0.5, -0.5, 0.5};
  m.setSliceData(pos, quat);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(rawF(m, 96 + 4 * i), static_cast<float>(pos[i]));
  // The position floats start at 96, 100 and 104 and the quaternion floats at 108 to 120, so they
  // end just before the channel id at 124.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rawF(m, 108 + 4 * i), static_cast<float>(quat[i]));
  EXPECT_DOUBLE_EQ(m.getSlicePosition(2), 30.25);
  EXPECT_DOUBLE_EQ(m.getQuaternion(2), -0.5);
}

TEST(MdhProxy, RawAccessNeedsEvenOffsetsInside) {
  MdhProxy m;
  m.setWord16(126, 0xBEEF);
  // Overwrites the word just set at 126. The low half 0x3344 lands at 124, where the channel id
  // lies, and the high half 0x1122 at 126.
  m.setWord32(124, 0x11223344u);
  EXPECT_EQ(m.getWord16(126), 0x1122);
  EXPECT_EQ(m.getChannelId(), 0x3344);
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::HeaderOffset), 0);

  const MdhProxy before = m;
  const long bad16[] = {-2, 1, 33, 128, 1000};
  // 126 is a good offset for 16 bits but not for 32, since four bytes from there would run past
  // the end at 128.
  const long bad32[] = {-4, 3, 126, 128};
  for (long off : bad16) {
    m.setWord16(off, 0xFFFF);
    EXPECT_EQ(m.getWord16(off), 0) << off;
  }
  for (long off : bad32) {
    m.setWord32(off, 0xFFFFFFFFu);
    EXPECT_EQ(m.getWord32(off), 0u) << off;
  }
  EXPECT_EQ(std::memcmp(before.mrfw_bytes(), m.mrfw_bytes(), MdhProxy::kSize), 0);
  // Each bad offset is tried once for writing and once for reading, so five plus four offsets give
  // 18 faults.
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::HeaderOffset), 2 * (5 + 4));
}

TEST(MdhProxy, EvaluationFlags) {
  MdhProxy m;
  m.addToEvalInfoMask(MDH_ONLINE);
  m.addToEvalInfoMask(MDH_REFLECT);
  m.addToEvalInfoMask(MDH_MDS_REF_POSITION);
  // The 64-bit mask is stored as two words: bits 0 to 31 at offset 8, bits 32 to 63 at offset 12.
  // Flag bit 32 therefore shows up as bit 0 of the second word.
  EXPECT_EQ(raw32(m, 8), (1u << 3) | (1u << 24));
  EXPECT_EQ(raw32(m, 12), 1u);

  m.clearFlags(MDH_REFLECT);
  // A copy of the constant, so adding a flag here leaves MDH_ONLINE alone.
  MrBitField<64> expected = MDH_ONLINE;
  expected.addFlags(MDH_MDS_REF_POSITION);
  EXPECT_EQ(m.getEvalInfoMask(), expected);

  MrBitField<64> both = MDH_ONLINE;
  both.addFlags(MDH_MDS_REF_POSITION);
  // One call clears flags in both words, bit 3 in the first and bit 32 in the second.
  m.clearFlags(both);
  EXPECT_EQ(m.getEvalInfoMask(), MrBitField<64>{});

  m.setEvalInfoMask(MDH_LASTSCANINSLICE);
  EXPECT_TRUE(m.getEvalInfoMask().containsFlags(MDH_LASTSCANINSLICE));
  EXPECT_EQ(m.getWord32(8), 1u << 29);
}

TEST(MdhProxy, CopyIsIndependent) {
  MdhProxy a;
  a.setLineCounter(7);
  a.addToEvalInfoMask(MDH_PHASEFFT);
  MdhProxy b = a;
  b.setLineCounter(8);
  b.clearFlags(MDH_PHASEFFT);
  EXPECT_EQ(a.getLineCounter(), 7);
  EXPECT_TRUE(a.getEvalInfoMask().containsFlags(MDH_PHASEFFT));
  EXPECT_FALSE(b.getEvalInfoMask().containsFlags(MDH_PHASEFFT));
}

} // namespace
