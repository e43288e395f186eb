/*
 * Reads and writes the rotating-strip settings, which live as raw bytes at fixed offsets in one
 * section of the protocol. Each setting is a pair of overloads: the const form reads, the form
 * with a value writes and returns the value now in effect. The readers turn a section of zeros
 * into usable defaults, either by a fallback or by an offset added to the stored number. Without a
 * protocol the readers work as if the section were zero and the writers store nothing. Some
 * readers also depend on the trajectory, resolution, acceleration or coil selection of the
 * protocol.
 */
#include "RuDaviduz/MrImaging/seq/a_marlo/LN_SORVEL_PROT.h"

#include "protocol/MrProt.h"

#include <cstdint>
#include <cstring>

namespace {

// Byte offsets in the rotating-strip section.
constexpr long kMatrix = 20;
constexpr long kGriddingAlgo = 24;
constexpr long kGriddingWnd = 28;
constexpr long kBlockSizeLin = 32;
constexpr long kBlockSizeCol = 36;
constexpr long kBlockSizeMax = 40;
constexpr long kNChaMax = 44;
constexpr long kRegMethod = 48;
constexpr long kSwitches = 52;
constexpr long kNChaOut = 72;
constexpr long kDistortionCorr = 80;
constexpr long kResExpFine = 81;
constexpr long kResExpCoarse = 82;
constexpr long kRegFact = 88;
constexpr long kOverdeterminedFact = 96;
constexpr long kScaleL = 104;
constexpr long kScaleH = 112;

// Offsets the stored values carry.
constexpr long kChannelOffset = 12;
// These offsets are subtracted on writing and added on reading, so a stored 0 means 8 here.
// Changing one would alter the meaning of values already stored in protocols.
constexpr long kFineOffset = 8;
constexpr long kCoarseOffset = 6;
constexpr double kScaleLOffset = 0.9;
constexpr double kScaleHOffset = 1.05;

// The three switches share the one long at kSwitches, so each needs a bit of its own.
constexpr int32_t kBitVerbose = 0x1;
constexpr int32_t kBitInterSliceCorr = 0x2;
constexpr int32_t kBitProjection = 0x8;

// A missing protocol reads as 0, the same as a field that was never set, so the defaults in the
// readers cover both cases.
long storedLong(const MrProt* p, long off) { return p != nullptr ? p->sorvel().getLong(off) : 0; }
double storedDouble(const MrProt* p, long off) { return p != nullptr ? p->sorvel().getDouble(off) : 0.0; }
long storedByte(const MrProt* p, long off) { return p != nullptr ? p->sorvel().getByte(off) : 0; }
// The stored long when it is above lFloor, else the default.
long storedAboveOr(const MrProt* p, long off, long lFloor, long lDefault) {
  const long l = storedLong(p, off);
  return l > lFloor ? l : lDefault;
}

// The stored and the returned number are separate because some fields are stored with an offset:
// the caller gets back the value it passed in, not the stored form.
long storeLong(MrProt* p, long off, long lStored, long lResult) {
  if (p != nullptr) p->sorvel().setLong(off, static_cast<int32_t>(lStored));
  return lResult;
}
double storeDouble(MrProt* p, long off, double dStored, double dResult) {
  if (p != nullptr) p->sorvel().setDouble(off, dStored);
  return dResult;
}

// A byte field holding value - offset: a value whose stored form is not a byte (0..255), or which
// is not itself an unsigned byte, is refused and the field keeps what it reads.
unsigned char storeOffsetByte(MrProt* p, long off, long lOffset, long lValue) {
  // With an offset of 6, the value 5 is refused, 6 is stored as 0 and 255 as 249. After a refusal
  // the return value tells the caller what the field still reads.
  if (lValue < lOffset || lValue > 255) return static_cast<unsigned char>(storedByte(p, off) + lOffset);
  if (p != nullptr) p->sorvel().setByte(off, static_cast<uint8_t>(lValue - lOffset));
  return static_cast<unsigned char>(lValue);
}

bool switchBit(const MrProt* p, int32_t bit) { return (storedLong(p, kSwitches) & bit) != 0; }
bool setSwitchBit(MrProt* p, int32_t bit, bool bOn) {
  if (p == nullptr) return bOn;
  const int32_t lOld = p->sorvel().getLong(kSwitches);
  // The other bits are carried over from the old value: clearing 0x8 in 0x9 leaves 0x1.
  p->sorvel().setLong(kSwitches, bOn ? (lOld | bit) : (lOld & ~bit));
  return bOn;
}

// True when coil elements are selected and each of them is an element of the 15-channel knee coil.
bool TxRx_15Ch_Knee(const MrProt* p) {
  if (p == nullptr) return false;
  bool bAnySelected = false;
  for (long i = 0; i < MrCoilSelect::size(); ++i) {
    const MrCoilElement& e = p->coilInfo()[i];
    if (!e.selected()) continue;
    // One selected element with a different name settles the answer. With nothing selected the
    // loop finds no mismatch, and the flag below turns that into false.
    if (std::strcmp(e.CoilElementID(), "TxRx_15Ch_Knee") != 0) return false;
    bAnySelected = true;
  }
  return bAnySelected;
}

long channelCount(const MrProt* p, long off) {
  const long lStored = storedLong(p, off);
  // A stored 20 reads as 32 and a stored -4 as 8. A stored 0 means that no count was chosen, and
  // the default then follows the selected coil.
  if (lStored != 0) return lStored + kChannelOffset;
  return TxRx_15Ch_Knee(p) ? 4 : 12;
}

} // namespace

namespace SORVEL {

long rMatrix(const MrProt* pProt) {
  const long B = pProt != nullptr ? static_cast<long>(pProt->kSpace().baseResolution()) : 0;
  // Gridding algorithm 1 takes precedence over a stored matrix and doubles the base resolution.
  // Without a protocol the algorithm is 1 and the resolution 0, so the result is 0.
  if (griddingAlgo(pProt) == 1) return 2 * B;
  const long lStored = storedLong(pProt, kMatrix);
  // A stored matrix smaller than the base resolution is ignored, which also covers an unset field.
  // The defaults below then apply; an unlisted resolution such as 160 gives one and a half times
  // its value, 240.
  if (lStored >= B) return lStored;
  switch (B) {
  case 128: return 256;
  case 192: return 384;
  case 256: return 384;
  case 320: return 448;
  case 384: return 512;
  case 448: return 640;
  case 512: return 704;
  default: return (B / 2) * 3;
  }
}
long rMatrix(MrProt* pProt, long lValue) { return storeLong(pProt, kMatrix, lValue, lValue); }

long griddingAlgo(const MrProt* pProt) {
  // For any other trajectory the stored value is not consulted. The writer stores regardless, so a
  // value set under another trajectory shows up only once rotating strips are selected.
  if (pProt == nullptr || pProt->kSpace().trajectory() != SEQ::TRAJECTORY_ROTATING_STRIPS) return 1;
  return storedLong(pProt, kGriddingAlgo);
}
long griddingAlgo(MrProt* pProt, long lValue) { return storeLong(pProt, kGriddingAlgo, lValue, lValue); }

// The smallest stored width accepted is 3; 2 and below read as 5. The writer does not check this,
// so a written 2 also reads back as 5.
long griddingWnd(const MrProt* pProt) { return storedAboveOr(pProt, kGriddingWnd, 2, 5); }
long griddingWnd(MrProt* pProt, long lValue) { return storeLong(pProt, kGriddingWnd, lValue, lValue); }

long GRAPPABlockSizeLin(const MrProt* pProt) {
  const long l = storedLong(pProt, kBlockSizeLin);
  if (l != 0 || pProt == nullptr) return l;
  // Acceleration in the phase direction gives 2 whatever the partition factor is; acceleration
  // only in the partition direction gives 3, and none gives 1. A missing protocol has already
  // returned 0.
  if (pProt->PAT().AccelFactPE() > 1) return 2;
  return pProt->PAT().AccelFact3D() <= 1 ? 1 : 3;
}
long GRAPPABlockSizeLin(MrProt* pProt, long lValue) { return storeLong(pProt, kBlockSizeLin, lValue, lValue); }

long GRAPPABlockSizeCol(const MrProt* pProt) { return storedAboveOr(pProt, kBlockSizeCol, 0, 3); }
long GRAPPABlockSizeCol(MrProt* pProt, long lValue) { return storeLong(pProt, kBlockSizeCol, lValue, lValue); }

long GRAPPABlockSizeMax(const MrProt* pProt) { return storedAboveOr(pProt, kBlockSizeMax, 0, 192); }
long GRAPPABlockSizeMax(MrProt* pProt, long lValue) { return storeLong(pProt, kBlockSizeMax, lValue, lValue); }

long GRAPPANChaMax(const MrProt* pProt) { return channelCount(pProt, kNChaMax); }
long GRAPPANChaMax(MrProt* pProt, long lValue) {
  return storeLong(pProt, kNChaMax, lValue - kChannelOffset, lValue);
}

long GRAPPARegMethod(const MrProt* pProt) { return storedLong(pProt, kRegMethod); }
long GRAPPARegMethod(MrProt* pProt, long lValue) { return storeLong(pProt, kRegMethod, lValue, lValue); }

double GRAPPARegFact(const MrProt* pProt) {
  const double d = storedDouble(pProt, kRegFact);
  // Only an exact 0.0, as in an unset field, is replaced, so a very small stored factor is kept.
  return d != 0.0 ? d : 0.01;
}
double GRAPPARegFact(MrProt* pProt, double dValue) { return storeDouble(pProt, kRegFact, dValue, dValue); }

double GRAPPAOverdeterminedFact(const MrProt* pProt) {
  const double d = storedDouble(pProt, kOverdeterminedFact);
  // A stored factor below 1.0 falls back to 8.0, and so does an unset field.
  return d >= 1.0 ? d : 8.0;
}
double GRAPPAOverdeterminedFact(MrProt* pProt, double dValue) {
  return storeDouble(pProt, kOverdeterminedFact, dValue, dValue);
}

long chaDecompNChaOut_a1(const MrProt* pProt) { return channelCount(pProt, kNChaOut); }
long chaDecompNChaOut_a1(MrProt* pProt, long lValue) {
  return storeLong(pProt, kNChaOut, lValue - kChannelOffset, lValue);
}

long distortionCorr(const MrProt* pProt) { return storedByte(pProt, kDistortionCorr); }
unsigned char distortionCorr(MrProt* pProt, long lValue) {
  // With an offset of 0 the stored byte is the value itself, and the helper still refuses anything
  // outside 0 to 255.
  return storeOffsetByte(pProt, kDistortionCorr, 0, lValue);
}

long distortionCorrResExp_fine(const MrProt* pProt) { return storedByte(pProt, kResExpFine) + kFineOffset; }
unsigned char distortionCorrResExp_fine(MrProt* pProt, long lValue) {
  return storeOffsetByte(pProt, kResExpFine, kFineOffset, lValue);
}

long distortionCorrResExp_coarse(const MrProt* pProt) { return storedByte(pProt, kResExpCoarse) + kCoarseOffset; }
unsigned char distortionCorrResExp_coarse(MrProt* pProt, long lValue) {
  return storeOffsetByte(pProt, kResExpCoarse, kCoarseOffset, lValue);
}

double distortionCorrScaleL(const MrProt* pProt) { return storedDouble(pProt, kScaleL) + kScaleLOffset; }
double distortionCorrScaleL(MrProt* pProt, double dValue) {
  // A scale of 1.0 is stored as about 0.1, and an unset field reads as 0.9. Subtracting and adding
  // the offset can change the last digits, so a value read back should not be compared for exact
  // equality.
  return storeDouble(pProt, kScaleL, dValue - kScaleLOffset, dValue);
}

double distortionCorrScaleH(const MrProt* pProt) { return storedDouble(pProt, kScaleH) + kScaleHOffset; }
double distortionCorrScaleH(MrProt* pProt, double dValue) {
  return storeDouble(pProt, kScaleH, dValue - kScaleHOffset, dValue);
}

bool verbose(const MrProt* pProt) { return switchBit(pProt, kBitVerbose); }
bool verbose(MrProt* pProt, bool bValue) { return setSwitchBit(pProt, kBitVerbose, bValue); }
bool interSliceCorr(const MrProt* pProt) { return switchBit(pProt, kBitInterSliceCorr); }
bool interSliceCorr(MrProt* pProt, bool bValue) { return setSwitchBit(pProt, kBitInterSliceCorr, bValue); }
bool PROJECTION_IMA(const MrProt* pProt) { return switchBit(pProt, kBitProjection); }
bool PROJECTION_IMA(MrProt* pProt, bool bValue) { return setSwitchBit(pProt, kBitProjection, bValue); }

} // namespace SORVEL
