/*
 * Turns a protocol slice into an orthonormal frame of phase, read and slice directions and
 * projects the slice position onto it. The normal is scaled to length 1, classified by its
 * dominant axis and given an in-plane phase direction, from which the read direction follows as a
 * cross product. The array function does this in chronological order and stops at the first
 * failing slice.
 */
#include "rt/sSLICE_POS.h"

#include "protocol/MrProt.h"
#include "rt/mrfw/Codes.h"
#include "trace/SeqTrace.h"

#include <cmath>

namespace {

constexpr double kNear = 1e-6;

bool near(double a, double b) { return std::fabs(a - b) <= kNear; }

// 0 sagittal, 1 coronal, 2 transverse; -1 for undefined values.
int classify(double s, double c, double t) {
  const double A = std::fabs(s), B = std::fabs(c), C = std::fabs(t);
  const bool ab = near(A, B), ac = near(A, C), bc = near(B, C);
  // Ties within kNear go to transverse first: (0.707, 0, 0.707) has ac true and A > B and gives 2,
  // whichever of the two components rounding made larger.
  if ((C > A && C > B) || (ab && ac) || (ab && C > A) || (ac && !ab && A > B) || (bc && B > A)) return 2;
  if ((B > A && B > C) || (ab && A > C) || (ac && A < B)) return 1;
  if ((A > B && A > C) || (bc && B < A)) return 0;
  return -1;
}

VectorPat cross(const VectorPat& n, const VectorPat& p) {
  return {n.dCor * p.dTra - n.dTra * p.dCor, n.dTra * p.dSag - n.dSag * p.dTra, n.dSag * p.dCor - n.dCor * p.dSag};
}

double dot(const VectorPat& a, const VectorPat& b) { return a.dSag * b.dSag + a.dCor * b.dCor + a.dTra * b.dTra; }

} // namespace

bool sSLICE_POS::prep(MrProt*, SeqLim*, const Slice& rSlice, long lSliceIndex) {
  // A failed call stores the new slice index but leaves the matrix and offsets as they were, so
  // they count only while isPrepared() is true.
  m_bPrepared = false;
  m_lSliceIndex = lSliceIndex;
  const VectorPat& raw = rSlice.normal();
  const double len = std::sqrt(dot(raw, raw));
  if (!std::isfinite(len) || len < kNear) {
    m_NLSStatus = mrfw::rt::kSliceInvalid;
    return false;
  }
  const VectorPat n{raw.dSag / len, raw.dCor / len, raw.dTra / len};
  VectorPat P{};
  switch (classify(n.dSag, n.dCor, n.dTra)) {
  case 0: {
    const double w = 1.0 / std::sqrt(n.dSag * n.dSag + n.dCor * n.dCor);
    P = {-n.dCor * w, n.dSag * w, 0.0};
    break;
  }
  case 1: {
    const double w = 1.0 / std::sqrt(n.dSag * n.dSag + n.dCor * n.dCor);
    P = {n.dCor * w, -n.dSag * w, 0.0};
    break;
  }
  case 2: {
    const double w = 1.0 / std::sqrt(n.dCor * n.dCor + n.dTra * n.dTra);
    P = {0.0, n.dTra * w, -n.dCor * w};
    break;
  }
  default: m_NLSStatus = mrfw::rt::kSliceInvalid; return false;
  }
  VectorPat R = cross(n, P);
  const double theta = rSlice.inPlaneRotation();
  if (theta != 0.0) {
    const double c = std::cos(theta), s = std::sin(theta);
    // R is still the unrotated direction here. For n = (0, 0, 1), P = (0, 1, 0) and R = (-1, 0,
    // 0), a quarter turn gives P = (1, 0, 0) and then R = (0, 1, 0).
    P = {P.dSag * c - R.dSag * s, P.dCor * c - R.dCor * s, P.dTra * c - R.dTra * s};
    R = cross(n, P);
  }
  const VectorPat cols[3] = {P, R, n};
  for (int c = 0; c < 3; ++c) {
    m_RotMatrix.dMat[0][c] = cols[c].dSag;
    m_RotMatrix.dMat[1][c] = cols[c].dCor;
    m_RotMatrix.dMat[2][c] = cols[c].dTra;
  }
  m_Position = rSlice.position();
  m_Normal = n;
  m_dInPlaneRotation = theta;
  m_dThickness = rSlice.thickness();
  m_dPhaseFOV = rSlice.phaseFOV();
  m_dReadoutFOV = rSlice.readoutFOV();
  m_dSliceShift = dot(m_Position, n);
  m_dOffCenterPE = dot(m_Position, P);
  m_dOffCenterRO = dot(m_Position, R);
  m_bPrepared = true;
  m_NLSStatus = mrfw::rt::kOk;
  return true;
}

NLS_STATUS fSUPrepSlicePosArray(MrProt* pMrProt, SeqLim* pSeqLim, sSLICE_POS* asSLC) {
  if (pMrProt == nullptr || asSLC == nullptr) return SEQU_ERROR;
  const long n = pMrProt->sliceSeries().size();
  if (n > 128) {
    SEQ_TRACE_ERROR("%s: %ld slices are more than the 128 slice positions", "fSUPrepSlicePosArray", n);
    return SEQU_ERROR;
  }
  for (long i = 0; i < n; ++i) {
    // The stored slice index is the anatomical one, while the entry number i follows time.
    const long anatomical = pMrProt->sliceSeries().chronologicalIndex(i);
    if (!asSLC[i].prep(pMrProt, pSeqLim, pMrProt->sliceSeries().aAt(anatomical), anatomical))
      return asSLC[i].getNLSStatus();
  }
  return mrfw::rt::kOk;
}
