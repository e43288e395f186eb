// Continuous table movement: slice geometry for the moving table, adjustment-update value and
// protocol check.
#include "RuDaviduz/MrImaging/seq/common/CT/CT.h"

#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/MdhProxy.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"
#include "trace/SeqTrace.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr NLS_STATUS kClassifyOk = 0x28220001u;
// Also returned by prepSLICE_POS for an unusable normal and for slice data that cannot be formed,
// so it does not always come from the classification.
constexpr NLS_STATUS kClassifyFailed = 0xEE220004u;
constexpr double kNearlyEqual = 1e-6;
constexpr double kMinNormal = 1e-6;
constexpr double kSwappedRotation = 0.01; // rad
// XOR with 15 flips the lowest four bits and undoes itself, so reading and writing share it: 5 is
// stored as 10, and 10 reads back as 5.
constexpr long kAdjUpdateXor = 15;

// A macro, so that file and line are those of the failing check.
#define CT_TRACE_ERROR_AT() SEQ_TRACE_ERROR("Error at %s(%d).", __FILE__, __LINE__)

bool nearlyEqual(double a, double b) {
  const double d = a - b;
  return d >= -kNearlyEqual && d <= kNearlyEqual;
}

// Table shift (mm) at lTime_us: the table moves q slice pitches per m first TRs, towards the side
// of the reference position on which the scan region lies. The products are formed in 64 bits.
bool tableShift(const MrProt* pMrProt, long lTime_us, double& dShift) {
  // Set first, so a protocol without a moving table succeeds with no shift.
  dShift = 0.0;
  const MrMDS& rMDS = pMrProt->MDS();
  if (rMDS.mode() != CT::kMoveDuringScan) return true;
  const int64_t i64Side = rMDS.refTablePosition() - pMrProt->scanRegionPos().dTra >= 0.0 ? 1 : -1;
  const int64_t i64Segments = rMDS.segments() < 1 ? 1 : rMDS.segments();
  const int64_t i64Period_us = i64Segments * static_cast<int64_t>(pMrProt->tr()[0]);
  // A zero TR would divide by zero below; the caller turns false into SEQU_ERROR.
  if (i64Period_us == 0) return false;
  const MrProtSliceGroup& rGroup = pMrProt->sliceGroupList()[0];
  const double dAdvance =
      pMrProt->sliceSeries().aAt(rGroup.firstSlice()).thickness() * (1.0 + rGroup.distanceFactor());
  // With 3 slices, a 6 mm pitch, side +1, 2 segments and a TR of 500000 us, the period is 1000000
  // us, and at 250000 us the shift is -3 * 6 * 0.25 = -4.5 mm.
  const int64_t i64Pitches = -static_cast<int64_t>(rMDS.slices()) * i64Side;
  dShift = static_cast<double>(i64Pitches) * dAdvance / static_cast<double>(i64Period_us) *
           static_cast<double>(lTime_us);
  return true;
}

struct Vec {
  double s, c, t;
};

Vec cross(const Vec& n, const Vec& p) {
  return {n.c * p.t - n.t * p.c, n.t * p.s - n.s * p.t, n.s * p.c - n.c * p.s};
}

// Phase direction of the normal by its orientation class; false when it cannot be formed.
bool phaseDirection(const Vec& n, Vec& P) {
  long lClass = 0;
  if (fClassifyMainOrientation(n.s, n.c, n.t, &lClass) != kClassifyOk) return false;
  // Length of the normal's projection onto the plane that holds the phase direction; dividing by
  // it gives P unit length. The negated test below also rejects NaN.
  const double dDen = lClass == eCTTransverse ? std::sqrt(n.c * n.c + n.t * n.t)
                                              : std::sqrt(n.s * n.s + n.c * n.c);
  if (!(dDen > 0.0) || !std::isfinite(dDen)) return false;
  const double w = 1.0 / dDen;
  // Each case is perpendicular to n, since the two products in the dot product cancel. A normal of
  // (0, 0, 1) is transverse and gives P = (0, 1, 0).
  switch (lClass) {
  case eCTSagittal: P = {-n.c * w, n.s * w, 0.0}; break;
  case eCTCoronal: P = {n.c * w, -n.s * w, 0.0}; break;
  default: P = {0.0, n.t * w, -n.c * w}; break;
  }
  return true;
}

// Writes the slice position and orientation of rSlice into the readout's data header.
bool writeSliceData(const Slice& rSlice, sREADOUT* pADC) {
  const Vec n{rSlice.normal().dSag, rSlice.normal().dCor, rSlice.normal().dTra};
  Vec P{};
  if (!phaseDirection(n, P)) return false;
  Vec R = cross(n, P);
  const double dTheta = rSlice.inPlaneRotation();
  if (dTheta != 0.0) {
    const double dCos = std::cos(dTheta), dSin = std::sin(dTheta);
    // Turns P within the slice plane; at 90 degrees it becomes -R. R must then be formed again
    // from the new P, or the matrix rows would no longer be perpendicular.
    P = {P.s * dCos - R.s * dSin, P.c * dCos - R.c * dSin, P.t * dCos - R.t * dSin};
    R = cross(n, P);
  }
  const double adMatrix[3][3] = {{P.s, P.c, P.t}, {R.s, R.c, R.t}, {n.s, n.c, n.t}};
  double adQuat[4] = {};
  MdhProxy::mat2quat(adMatrix, adQuat);
  const double adPos[3] = {rSlice.position().dSag, rSlice.position().dCor, rSlice.position().dTra};
  MdhProxy& rMdh = pADC->Mdh();
  rMdh.setSliceData(adPos, adQuat);
  MrBitField<64> mask = rMdh.getEvalInfoMask();
  // The rotation here already includes the angle added by prepSLICE_POS. Beyond 0.01 rad, about
  // 0.57 degrees, in either direction it counts as swapped.
  mask.setFlags(MDH_SWAPPED, std::fabs(dTheta) > kSwappedRotation);
  rMdh.setEvalInfoMask(mask);
  pADC->setSliceDataValid(true);
  return true;
}

} // namespace

// The component with the largest magnitude decides and signs are ignored. Near ties go to
// transverse before coronal and to coronal before sagittal: (0.7071, 0.7071, 0) is coronal,
// (0.7071, 0, 0.7071) transverse. A NaN component matches no branch and fails.
NLS_STATUS fClassifyMainOrientation(double dSag, double dCor, double dTra, long* plOrientation) {
  const double A = std::fabs(dSag), B = std::fabs(dCor), C = std::fabs(dTra);
  const bool bAB = nearlyEqual(A, B), bAC = nearlyEqual(A, C), bBC = nearlyEqual(B, C);
  long lClass = -1;
  if ((C > A && C > B) || (bAB && bAC) || (bAB && C > A) || (bAC && !bAB && A > B) || (bBC && B > A))
    lClass = eCTTransverse;
  else if ((B > A && B > C) || (bAB && A > C) || (bAC && A < B))
    lClass = eCTCoronal;
  else if ((A > B && A > C) || (bBC && B < A))
    lClass = eCTSagittal;
  // On failure the output is left unwritten.
  if (lClass < 0 || plOrientation == nullptr) return kClassifyFailed;
  *plOrientation = lClass;
  return kClassifyOk;
}

namespace CT {

NLS_STATUS prepSLICE_POS(sSLICE_POS& rPos, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo*,
                         long lTime_us, double dAngle, sREADOUT* pADC) {
  // The index comes from rPos itself, so it must be set before the call.
  const long lSliceIndex = rPos.getSliceIndex();
  Slice slice = pMrProt->sliceSeries().aAt(lSliceIndex);
  const double dRotation = slice.inPlaneRotation() + dAngle;

  // A normal too short to give a direction would make the orientation undefined.
  const VectorPat& rN = slice.normal();
  const double dNormal = std::sqrt(rN.dSag * rN.dSag + rN.dCor * rN.dCor + rN.dTra * rN.dTra);
  if (!(dNormal >= kMinNormal) || !std::isfinite(dNormal)) {
    CT_TRACE_ERROR_AT();
    return kClassifyFailed;
  }

  double dShift = 0.0;
  if (!tableShift(pMrProt, lTime_us, dShift)) {
    CT_TRACE_ERROR_AT();
    return SEQU_ERROR;
  }
  // Shift and total rotation go into the slice before rPos and the header are prepared from it, so
  // both describe the same geometry. The table shift acts on the transverse coordinate only.
  slice.position(slice.position().dSag, slice.position().dCor, slice.position().dTra + dShift);
  slice.inPlaneRotation(dRotation);

  if (!rPos.prep(pMrProt, pSeqLim, slice, lSliceIndex)) {
    CT_TRACE_ERROR_AT();
    return rPos.getNLSStatus();
  }
  // Without a readout only the slice position is prepared.
  if (pADC == nullptr) return SEQU_INTERNAL_OK;
  if (!writeSliceData(slice, pADC)) {
    CT_TRACE_ERROR_AT();
    return kClassifyFailed;
  }
  return SEQU_INTERNAL_OK;
}

// Strips divide half a turn evenly: strip 1 of 4 adds 45 degrees. The type of the sixth argument
// selects the overload, so a plain int there would be ambiguous.
NLS_STATUS prepSLICE_POS(sSLICE_POS& rPos, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                         long lTime_us, unsigned short usStrip, sREADOUT* pADC) {
  const long lStrips = pMrProt->sorvel().strips() < 1 ? 1 : pMrProt->sorvel().strips();
  const double dAngle = std::numbers::pi * static_cast<double>(usStrip) / static_cast<double>(lStrips);
  return prepSLICE_POS(rPos, pMrProt, pSeqLim, pSeqExpo, lTime_us, dAngle, pADC);
}

long ADJ_UPDATE(const MrProt* pMrProt) { return pMrProt->MDS().adjustmentUpdate() ^ kAdjUpdateXor; }

// Returns the value read back from the protocol, not the argument.
long ADJ_UPDATE(MrProt* pMrProt, long lValue) {
  pMrProt->MDS().adjustmentUpdate(lValue ^ kAdjUpdateXor);
  return ADJ_UPDATE(static_cast<const MrProt*>(pMrProt));
}

// The restrictions apply only while the table moves during the scan; other modes pass at once.
NLS_STATUS fCTTryProt(const MrProt* pMrProt, bool bTrace) {
  if (pMrProt->MDS().mode() != kMoveDuringScan) return SEQU_INTERNAL_OK;
  const long lMultiSlice = static_cast<long>(pMrProt->kSpace().multiSliceMode());
  const long lNavigator = pMrProt->NavigatorParam().mode();
  const bool bPATOff = static_cast<long>(pMrProt->PAT().PATMode()) == SEQ::PAT_MODE_NONE;
  const bool bRefInplace = static_cast<long>(pMrProt->PAT().RefScanMode()) == SEQ::PAT_REF_SCAN_INPLACE;
  // Every entry must hold. Single-shot mode lifts the limit on concatenations and the demand for
  // distortion correction mode 1: two concatenations fail when interleaved but pass in single
  // shot.
  const bool abRequired[] = {
      static_cast<long>(pMrProt->kSpace().dimension()) == SEQ::DIM_2,
      pMrProt->averages() < 2,
      lMultiSlice == SEQ::MSM_INTERLEAVED || lMultiSlice == SEQ::MSM_SINGLESHOT,
      pMrProt->concatenations() < 2 || lMultiSlice == SEQ::MSM_SINGLESHOT,
      !pMrProt->intro(),
      pMrProt->physiology().phases() < 2,
      lNavigator == 4 || lNavigator == 16,
      static_cast<long>(pMrProt->physiology().method(1)) == SEQ::METHOD_NONE,
      !pMrProt->SWI(),
      !pMrProt->tSat().on(),
      !pMrProt->preScanNormalizeFilter().on(),
      !pMrProt->BiFiCFilter().on(),
      !pMrProt->normalizeFilter().on(),
      (pMrProt->distortionCorrFilter().mode() == 1 || lMultiSlice == SEQ::MSM_SINGLESHOT) &&
          (bPATOff || bRefInplace),
  };
  // The first unmet entry ends the check. The trace reports the same line whichever entry failed,
  // and bTrace false keeps the check silent.
  for (const bool bMet : abRequired) {
    if (bMet) continue;
    if (bTrace) CT_TRACE_ERROR_AT();
    return SEQU_ERROR;
  }
  return SEQU_INTERNAL_OK;
}

} // namespace CT
