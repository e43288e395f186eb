#pragma once
// sSLICE_POS: the position of one slice of the protocol: index, position and normal (patient
// coordinates, mm), in-plane rotation (radians), thickness and fields of view of its slice record,
// and the rotation matrix of its event blocks.
//
// The matrix follows the continuous-table geometry: the normal n is classified (transverse before
// coronal before sagittal on ties within 1e-6), the phase direction P is chosen by class
// (sagittal: (-nc, ns, 0), coronal: (nc, -ns, 0), transverse: (0, nt, -nc), normalised), the read
// direction is R = n x P; a non-zero rotation t turns P to P cos t - R sin t and R = n x P again.
// Columns of the matrix: P, R, n.
#include "common/NLSStatus.h"
#include "protocol/Slice.h"
#include "rt/sROT_MATRIX.h"

class MrProt;
class SeqLim;

class sSLICE_POS {
public:
  sSLICE_POS() = default;

  // False (status 0xE8250021) for a normal shorter than 1e-6 or an invalid number.
  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, const Slice& rSlice, long lSliceIndex);

  long getSliceIndex() const { return m_lSliceIndex; }
  void setSliceIndex(long lIndex) { m_lSliceIndex = lIndex; }
  NLS_STATUS getNLSStatus() const { return m_NLSStatus; }
  bool isPrepared() const { return m_bPrepared; }

  const VectorPat& getSlicePosition() const { return m_Position; }
  const VectorPat& getSliceNormal() const { return m_Normal; }
  double getInPlaneRotation() const { return m_dInPlaneRotation; }
  double getThickness() const { return m_dThickness; }
  double getPhaseFOV() const { return m_dPhaseFOV; }
  double getReadoutFOV() const { return m_dReadoutFOV; }
  // Position projected on the normal, the phase and the read direction (mm).
  double getSliceShift() const { return m_dSliceShift; }
  double getSliceOffCenterPE() const { return m_dOffCenterPE; }
  double getSliceOffCenterRO() const { return m_dOffCenterRO; }
  // Phase, read and slice direction (columns of the matrix).
  VectorPat getPhaseDirection() const { return column(0); }
  VectorPat getReadDirection() const { return column(1); }

  sROT_MATRIX* getROT_MATRIX() { return &m_RotMatrix; }
  const sROT_MATRIX* getROT_MATRIX() const { return &m_RotMatrix; }

private:
  VectorPat column(int c) const { return {m_RotMatrix.dMat[0][c], m_RotMatrix.dMat[1][c], m_RotMatrix.dMat[2][c]}; }

  long m_lSliceIndex = 0;
  NLS_STATUS m_NLSStatus = 0x28140001u;
  bool m_bPrepared = false;
  VectorPat m_Position{};
  VectorPat m_Normal{0.0, 0.0, 1.0};
  double m_dInPlaneRotation = 0.0;
  double m_dThickness = 0.0;
  double m_dPhaseFOV = 0.0;
  double m_dReadoutFOV = 0.0;
  double m_dSliceShift = 0.0;
  double m_dOffCenterPE = 0.0;
  double m_dOffCenterRO = 0.0;
  sROT_MATRIX m_RotMatrix;
};

// Entry i of asSLC (128 entries) from chronological slice i of the protocol's slice series.
// 0x28140001; 0xEE14000D for more than 128 slices or a null argument; a failing entry's status.
NLS_STATUS fSUPrepSlicePosArray(MrProt* pMrProt, SeqLim* pSeqLim, sSLICE_POS* asSLC);
