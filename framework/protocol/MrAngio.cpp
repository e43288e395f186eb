#include "protocol/MrAngio.h"

#include "protocol/Slice.h"

#include <cmath>

namespace {

// In-plane phase and read directions of a slice: the phase direction starts from the patient axis
// the normal leaves most alone (anterior-posterior for transverse and sagittal slices, head-feet
// for coronal ones), made perpendicular to the normal, then rotated by the in-plane angle.
void inPlaneAxes(const Slice& s, double phase[3], double read[3]) {
  const double n[3] = {s.normal().sag(), s.normal().cor(), s.normal().tra()};
  double p[3] = {0.0, 1.0, 0.0};
  if (std::fabs(n[1]) >= std::fabs(n[0]) && std::fabs(n[1]) >= std::fabs(n[2])) {
    p[1] = 0.0;
    p[2] = 1.0;
  }
  const double d = p[0] * n[0] + p[1] * n[1] + p[2] * n[2];
  double len = 0.0;
  for (int i = 0; i < 3; ++i) {
    p[i] -= d * n[i];
    len += p[i] * p[i];
  }
  len = std::sqrt(len);
  if (len > 0.0)
    for (double& v : p) v /= len;
  const double r[3] = {p[1] * n[2] - p[2] * n[1], p[2] * n[0] - p[0] * n[2], p[0] * n[1] - p[1] * n[0]};
  const double c = std::cos(s.inPlaneRotation()), sn = std::sin(s.inPlaneRotation());
  for (int i = 0; i < 3; ++i) {
    phase[i] = c * p[i] - sn * r[i];
    read[i] = sn * p[i] + c * r[i];
  }
}

long axisCode(const double v[3]) {
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(v[i]) > std::fabs(v[k])) k = i;
  static const long positive[3] = {SEQ::FLOW_DIR_R_TO_L, SEQ::FLOW_DIR_A_TO_P, SEQ::FLOW_DIR_F_TO_H};
  static const long negative[3] = {SEQ::FLOW_DIR_L_TO_R, SEQ::FLOW_DIR_P_TO_A, SEQ::FLOW_DIR_H_TO_F};
  return v[k] >= 0.0 ? positive[k] : negative[k];
}

} // namespace

long Flow::dirDisplay(const Slice& slice) const {
  double phase[3], read[3];
  switch (m_direction) {
  case SEQ::FLOW_DIR_SLICE:
    return SEQ::FLOW_DIR_TP_IN;
  case SEQ::FLOW_DIR_PHASE:
    inPlaneAxes(slice, phase, read);
    return axisCode(phase);
  case SEQ::FLOW_DIR_READ:
    inPlaneAxes(slice, phase, read);
    return axisCode(read);
  default:
    return SEQ::FLOW_DIR_FREE;
  }
}
