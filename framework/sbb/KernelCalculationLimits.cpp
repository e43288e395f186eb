/*
 * Supplies the timing factors of a kernel and stores its limit tables. Only the readout and slice
 * factors can change, through setters that filter their input; the other getters return a constant
 * 1.0. The tables are kept apart and enter no factor.
 */
#include "sbb/KernelCalculationLimits.h"

#include <cmath>

namespace {
// Rejects NaN and infinity as well as zero and negative values.
bool usable(double f) { return std::isfinite(f) && f > 0.0; }
} // namespace

double KernelCalculationLimits::getFactorForPixelSizeRO(MrProt*) const { return m_dROFactor; }
double KernelCalculationLimits::getFactorForUpperPixelSizeRO(MrProt*) const { return 1.0; }
double KernelCalculationLimits::getFactorForPixelSizePE(MrProt*) const { return 1.0; }
double KernelCalculationLimits::getFactorForPixelSize3D(MrProt*) const { return 1.0; }
double KernelCalculationLimits::getFactorForSliceThickness(MrProt*) const { return m_dGSFactor; }
double KernelCalculationLimits::getFactorForUpperSliceThickness(MrProt*) const { return 1.0; }

void KernelCalculationLimits::setROGradPerfLimitFactor(double dFactor) {
  // A rejected factor leaves the earlier one in force without any report: 0.8 followed by 0 stays
  // 0.8.
  if (usable(dFactor)) m_dROFactor = dFactor;
}
void KernelCalculationLimits::setROGradPerfLimitFactor(double dFactor, MrProt*) { setROGradPerfLimitFactor(dFactor); }
void KernelCalculationLimits::setGSGradPerfLimitFactor(double dFactor, MrProt*) {
  if (usable(dFactor)) m_dGSFactor = dFactor;
}

// Generates the table setters, which differ only in name and target member. The ten values are
// stored in argument order and unchecked, unlike the factors.
#define MRFW_SET_TABLE(NAME, MEMBER)                                                                   \
  void KernelCalculationLimits::NAME(double d0, double d1, double d2, double d3, double d4, double d5,  \
                                     double d6, double d7, double d8, double d9) {                     \
    MEMBER = Table{d0, d1, d2, d3, d4, d5, d6, d7, d8, d9};                                           \
  }
MRFW_SET_TABLE(setLimitsForPixelSizeRO, m_PixelSizeRO)
MRFW_SET_TABLE(setLimitsForPixelSizePE, m_PixelSizePE)
MRFW_SET_TABLE(setLimitsForPixelSize3D, m_PixelSize3D)
MRFW_SET_TABLE(setLimitsForSliceThickness, m_SliceThickness)
MRFW_SET_TABLE(setLimitsForReadFOV, m_ReadFOV)
#undef MRFW_SET_TABLE

void KernelCalculationLimits::setDefaultLimits() {
  m_PixelSizeRO = m_PixelSizePE = m_PixelSize3D = m_SliceThickness = m_ReadFOV = Table{};
}

void KernelCalculationLimits::resetAllLimits() {
  // The flag from setUseGradPerfLimits is not part of this reset and keeps its value.
  setDefaultLimits();
  resetGradPerfLimits();
}

void KernelCalculationLimits::resetGradPerfLimits() {
  m_dROFactor = 1.0;
  m_dGSFactor = 1.0;
}
