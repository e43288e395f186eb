#pragma once
// MdhProxy: the 128-byte measurement data header of one readout (little-endian), with a named
// setter and getter per field and raw 16/32-bit access for code that names offsets.
//
//   0 u32 scan counter            48 u16 segment counter
//   4 u32 run clock (us, low 32)  50..56 u16 free counters 0..3 (56 = strip index)
//   8 2 x u32 evaluation mask     60, 62 u16 pre / post cut-off
//  16 u16 samples, 18 used chans  64 u16 k-space centre column, 66 coil-select index
//  20 u32 dwell ns                68 f32 readout off-centre mm
//  24 u32 ms since last trigger   72 u32 time after RF centre (TE), us
//  32..46 u16 line, acquisition,  76, 78 u16 k-space centre line, centre partition
//     slice, partition, echo,     80..94 8 x u16 free parameters
//     phase, repetition, set      96 7 x f32 slice data: position sag/cor/tra, quaternion w/x/y/z
//                                124 u16 channel id
// Raw access needs an even offset with the whole word inside the header; anything else reads 0,
// writes nothing and counts mrfw::Fault::HeaderOffset.
#include "common/Context.h"
#include "rt/MrBitField.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the header is stored little-endian");

class MdhProxy {
public:
  static constexpr std::size_t kSize = 128;

  MdhProxy() = default;
  MdhProxy(const MdhProxy&) = default;
  MdhProxy& operator=(const MdhProxy&) = default;
  ~MdhProxy() = default;

  // Raw access by offset.
  uint16_t getWord16(long lOffset) const { return load<uint16_t>(lOffset); }
  uint32_t getWord32(long lOffset) const { return load<uint32_t>(lOffset); }
  void setWord16(long lOffset, uint16_t uValue) { store<uint16_t>(lOffset, uValue); }
  void setWord32(long lOffset, uint32_t ulValue) { store<uint32_t>(lOffset, ulValue); }

  // Evaluation flags.
  MrBitField<64> getEvalInfoMask() const {
    MrBitField<64> mask;
    mask.mrfw_setWord(0, field<uint32_t>(8));
    mask.mrfw_setWord(1, field<uint32_t>(12));
    return mask;
  }
  void setEvalInfoMask(const MrBitField<64>& rMask) {
    setField<uint32_t>(8, rMask.mrfw_word(0));
    setField<uint32_t>(12, rMask.mrfw_word(1));
  }
  void addToEvalInfoMask(const MrBitField<64>& rFlags) {
    MrBitField<64> mask = getEvalInfoMask();
    setEvalInfoMask(mask.addFlags(rFlags));
  }
  // E := E AND NOT G, through the complement of G as a temporary.
  void clearFlags(const MrBitField<64>& rFlags) {
    const MrBitField<64> notFlags = rFlags.complement();
    setField<uint32_t>(8, field<uint32_t>(8) & notFlags.mrfw_word(0));
    setField<uint32_t>(12, field<uint32_t>(12) & notFlags.mrfw_word(1));
  }

  // Named fields.
  void setScanCounter(uint32_t v) { setField<uint32_t>(0, v); }
  uint32_t getScanCounter() const { return field<uint32_t>(0); }
  void setTimeStamp(uint32_t v) { setField<uint32_t>(4, v); }
  uint32_t getTimeStamp() const { return field<uint32_t>(4); }
  void setSamplesInScan(uint16_t v) { setField<uint16_t>(16, v); }
  uint16_t getSamplesInScan() const { return field<uint16_t>(16); }
  void setUsedChannels(uint16_t v) { setField<uint16_t>(18, v); }
  uint16_t getUsedChannels() const { return field<uint16_t>(18); }
  void setDwellTime(uint32_t ns) { setField<uint32_t>(20, ns); }
  uint32_t getDwellTime() const { return field<uint32_t>(20); }
  void setTimeSinceLastTrigger(uint32_t ms) { setField<uint32_t>(24, ms); }
  uint32_t getTimeSinceLastTrigger() const { return field<uint32_t>(24); }

  void setLineCounter(uint16_t v) { setField<uint16_t>(32, v); }
  uint16_t getLineCounter() const { return field<uint16_t>(32); }
  void setAcquisitionCounter(uint16_t v) { setField<uint16_t>(34, v); }
  uint16_t getAcquisitionCounter() const { return field<uint16_t>(34); }
  void setSliceCounter(uint16_t v) { setField<uint16_t>(36, v); }
  uint16_t getSliceCounter() const { return field<uint16_t>(36); }
  void setPartitionCounter(uint16_t v) { setField<uint16_t>(38, v); }
  uint16_t getPartitionCounter() const { return field<uint16_t>(38); }
  void setEchoCounter(uint16_t v) { setField<uint16_t>(40, v); }
  uint16_t getEchoCounter() const { return field<uint16_t>(40); }
  void setPhaseCounter(uint16_t v) { setField<uint16_t>(42, v); }
  uint16_t getPhaseCounter() const { return field<uint16_t>(42); }
  void setRepetitionCounter(uint16_t v) { setField<uint16_t>(44, v); }
  uint16_t getRepetitionCounter() const { return field<uint16_t>(44); }
  void setSetCounter(uint16_t v) { setField<uint16_t>(46, v); }
  uint16_t getSetCounter() const { return field<uint16_t>(46); }
  void setSegmentCounter(uint16_t v) { setField<uint16_t>(48, v); }
  uint16_t getSegmentCounter() const { return field<uint16_t>(48); }
  // Free counters 0..3 at 50 + 2i (counter 3 at 56 holds the strip index).
  void setFreeCounter(long i, uint16_t v) { setWord16(indexed(50, i, 4), v); }
  uint16_t getFreeCounter(long i) const { return getWord16(indexed(50, i, 4)); }

  void setPreCutOff(uint16_t v) { setField<uint16_t>(60, v); }
  uint16_t getPreCutOff() const { return field<uint16_t>(60); }
  void setPostCutOff(uint16_t v) { setField<uint16_t>(62, v); }
  uint16_t getPostCutOff() const { return field<uint16_t>(62); }
  void setKSpaceCentreColumn(uint16_t v) { setField<uint16_t>(64, v); }
  uint16_t getKSpaceCentreColumn() const { return field<uint16_t>(64); }
  void setCoilSelectIndex(uint16_t v) { setField<uint16_t>(66, v); }
  uint16_t getCoilSelectIndex() const { return field<uint16_t>(66); }
  void setReadOutOffcentre(double mm) { setField<float>(68, static_cast<float>(mm)); }
  double getReadOutOffcentre() const { return field<float>(68); }
  void setTimeAfterRFCentre(uint32_t us) { setField<uint32_t>(72, us); }
  uint32_t getTimeAfterRFCentre() const { return field<uint32_t>(72); }
  void setKSpaceCentreLineNo(uint16_t v) { setField<uint16_t>(76, v); }
  uint16_t getKSpaceCentreLineNo() const { return field<uint16_t>(76); }
  void setKSpaceCentrePartitionNo(uint16_t v) { setField<uint16_t>(78, v); }
  uint16_t getKSpaceCentrePartitionNo() const { return field<uint16_t>(78); }
  // Free parameters 0..7 at 80 + 2i.
  void setFreeParameter(long i, uint16_t v) { setWord16(indexed(80, i, 8), v); }
  uint16_t getFreeParameter(long i) const { return getWord16(indexed(80, i, 8)); }

  // Slice data: position (sag, cor, tra) in mm and the rotation quaternion (w, x, y, z).
  void setSliceData(const double adPos[3], const double adQuat[4]) {
    for (int i = 0; i < 3; ++i) setField<float>(96 + 4 * i, static_cast<float>(adPos[i]));
    for (int i = 0; i < 4; ++i) setField<float>(108 + 4 * i, static_cast<float>(adQuat[i]));
  }
  double getSlicePosition(long i) const { return i >= 0 && i < 3 ? field<float>(96 + 4 * i) : 0.0; }
  double getQuaternion(long i) const { return i >= 0 && i < 4 ? field<float>(108 + 4 * i) : 0.0; }

  // Quaternion q = (w, x, y, z) of the rotation matrix m (row, column): the branch is chosen by a
  // positive trace, else by the largest diagonal element, so the root taken is never small.
  static void mat2quat(const double m[3][3], double q[4]) {
    const double t = m[0][0] + m[1][1] + m[2][2];
    if (t > 0.0) {
      const double r = std::sqrt(t + 1.0);
      q[0] = r / 2.0;
      q[1] = (m[1][2] - m[2][1]) / (2.0 * r);
      q[2] = (m[2][0] - m[0][2]) / (2.0 * r);
      q[3] = (m[0][1] - m[1][0]) / (2.0 * r);
    } else if (m[1][1] > m[0][0] && !(m[2][2] > m[1][1])) {
      const double r = std::sqrt(m[1][1] - m[2][2] - m[0][0] + 1.0);
      q[2] = r / 2.0;
      q[0] = (m[2][0] - m[0][2]) / (2.0 * r);
      q[3] = (m[2][1] + m[1][2]) / (2.0 * r);
      q[1] = (m[1][0] + m[0][1]) / (2.0 * r);
    } else if (!(m[1][1] > m[0][0]) && !(m[2][2] > m[0][0])) {
      const double r = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1.0);
      q[1] = r / 2.0;
      q[0] = (m[1][2] - m[2][1]) / (2.0 * r);
      q[2] = (m[1][0] + m[0][1]) / (2.0 * r);
      q[3] = (m[2][0] + m[0][2]) / (2.0 * r);
    } else {
      const double r = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1.0);
      q[3] = r / 2.0;
      q[0] = (m[0][1] - m[1][0]) / (2.0 * r);
      q[1] = (m[2][0] + m[0][2]) / (2.0 * r);
      q[2] = (m[2][1] + m[1][2]) / (2.0 * r);
    }
  }

  void setChannelId(uint16_t v) { setField<uint16_t>(124, v); }
  uint16_t getChannelId() const { return field<uint16_t>(124); }

  // The header bytes as the recorder stores them.
  const uint8_t* mrfw_bytes() const { return m_aucHeader; }

private:
  // Offset of element i of an array at `base`, or -1 (a counted fault on use) when i is outside.
  static long indexed(long base, long i, long n) { return i >= 0 && i < n ? base + 2 * i : -1; }

  template <typename T> static bool valid(long lOffset) {
    return lOffset >= 0 && lOffset % 2 == 0 && static_cast<std::size_t>(lOffset) + sizeof(T) <= kSize;
  }
  template <typename T> T load(long lOffset) const {
    if (!valid<T>(lOffset)) {
      mrfw::countFault(mrfw::Fault::HeaderOffset);
      return T{};
    }
    return field<T>(static_cast<std::size_t>(lOffset));
  }
  template <typename T> void store(long lOffset, T value) {
    if (!valid<T>(lOffset)) {
      mrfw::countFault(mrfw::Fault::HeaderOffset);
      return;
    }
    setField<T>(static_cast<std::size_t>(lOffset), value);
  }
  // Fixed offsets of the named fields (always inside the header).
  template <typename T> T field(std::size_t offset) const {
    T value;
    std::memcpy(&value, m_aucHeader + offset, sizeof(T));
    return value;
  }
  template <typename T> void setField(std::size_t offset, T value) {
    std::memcpy(m_aucHeader + offset, &value, sizeof(T));
  }

  uint8_t m_aucHeader[kSize] = {};
};
