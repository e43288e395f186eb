#pragma once
// KernelCalculationLimits: factors by which a kernel scales its timing so that it stays valid while
// the operator changes pixel size or slice thickness within limits. Every factor is 1.0 except
// the readout factor (getFactorForPixelSizeRO), set by setROGradPerfLimitFactor, and the slice
// factor (getFactorForSliceThickness), set by setGSGradPerfLimitFactor; a factor that is not a
// positive finite number is ignored. The limit tables (ten values each) are stored and readable;
// they do not change the factors.
#include <array>

class MrProt;

class KernelCalculationLimits {
public:
  static constexpr int kValues = 10;
  using Table = std::array<double, kValues>;

  KernelCalculationLimits() = default;
  virtual ~KernelCalculationLimits() = default;

  double getFactorForPixelSizeRO(MrProt* pMrProt) const;
  double getFactorForUpperPixelSizeRO(MrProt* pMrProt) const;
  double getFactorForPixelSizePE(MrProt* pMrProt) const;
  double getFactorForPixelSize3D(MrProt* pMrProt) const;
  double getFactorForSliceThickness(MrProt* pMrProt) const;
  double getFactorForUpperSliceThickness(MrProt* pMrProt) const;

  void setROGradPerfLimitFactor(double dFactor);
  void setROGradPerfLimitFactor(double dFactor, MrProt* pMrProt);
  void setGSGradPerfLimitFactor(double dFactor, MrProt* pMrProt);
  double getROGradPerfLimitFactor() const { return m_dROFactor; }
  double getGSGradPerfLimitFactor() const { return m_dGSFactor; }

  void setLimitsForPixelSizeRO(double d0, double d1, double d2, double d3, double d4, double d5, double d6,
                               double d7, double d8, double d9);
  void setLimitsForPixelSizePE(double d0, double d1, double d2, double d3, double d4, double d5, double d6,
                               double d7, double d8, double d9);
  void setLimitsForPixelSize3D(double d0, double d1, double d2, double d3, double d4, double d5, double d6,
                               double d7, double d8, double d9);
  void setLimitsForSliceThickness(double d0, double d1, double d2, double d3, double d4, double d5,
                                  double d6, double d7, double d8, double d9);
  void setLimitsForReadFOV(double d0, double d1, double d2, double d3, double d4, double d5, double d6,
                           double d7, double d8, double d9);
  const Table& getLimitsForPixelSizeRO() const { return m_PixelSizeRO; }
  const Table& getLimitsForPixelSizePE() const { return m_PixelSizePE; }
  const Table& getLimitsForPixelSize3D() const { return m_PixelSize3D; }
  const Table& getLimitsForSliceThickness() const { return m_SliceThickness; }
  const Table& getLimitsForReadFOV() const { return m_ReadFOV; }

  // Clears the tables (all zero).
  void setDefaultLimits();
  // Clears the tables and the two gradient-performance factors.
  void resetAllLimits();
  // Sets the two gradient-performance factors back to 1.0.
  void resetGradPerfLimits();
  void setUseGradPerfLimits(bool bUse) { m_bUseGradPerfLimits = bUse; }
  bool getUseGradPerfLimits() const { return m_bUseGradPerfLimits; }

private:
  Table m_PixelSizeRO{}, m_PixelSizePE{}, m_PixelSize3D{}, m_SliceThickness{}, m_ReadFOV{};
  double m_dROFactor = 1.0;
  double m_dGSFactor = 1.0;
  bool m_bUseGradPerfLimits = false;
};
