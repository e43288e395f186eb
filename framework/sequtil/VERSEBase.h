#pragma once
// VERSEBase: variable-rate selective excitation of a slice-selective RF pulse of fixed duration.
// The gradient under the pulse is lowered in the middle (where the pulse is strongest) and raised
// at both ends, so that its area over the original flat top stays the plain plateau's; the pulse
// samples are resampled by the local gradient ratio, which keeps the flip angle and lowers the
// peak voltage.
//
// The waveform has five segments from the start of its ramp-up (times in s, amplitudes in T/m):
//   0  ramp-up 0 -> G1 (the plain ramp x factor, on the 10 us raster)
//   1  T1: G1 -> G2 (linear)          the pulse starts at the end of segment 0 + the RF shift
//   2  T2: plateau G2 = plain amplitude / factor
//   3  T3: G2 -> G3 (G3 = G1)
//   4  T4: plateau G3 (what the plain flat top holds after T1 + T2 + T3; 0 here)
// T1 = T3; T1 + T2 + T3 = the plain flat top W. Solving the area over W = A x W for G1 gives
// G1 = A / k x ((k - 1) W / T1 + 1); T1 is the shortest raster time with the transition slew
// within the limit (times the shape parameter when one is given), G1 within the maximum
// magnitude and G1 <= k x A (so the ramp-up of k times the plain ramp stays within the slew).
// The factor k is kmax when it fits, else the largest fitting factor in [1, kmax] to 1e-6
// (bisection; the plain waveform of factor 1 always fits); a maximum above 100 counts as 100.
#include "common/NLSStatus.h"
#include "rt/sRF_PULSE.h"

class MeasNucleus;
class SeqLim;
class sGRAD_PULSE_TRAP;

class VERSEBase {
public:
  static constexpr int kSegments = 5;

  VERSEBase() = default;
  virtual ~VERSEBase() = default;

  // Plain slice gradient: flat top (us), amplitude (mT/m), maximum magnitude (mT/m) and slew
  // (1000 / minimum rise time, mT/m per ms = T/m/s). Clears the valid flag.
  void setOriginalProperties(long lFlatTop_us, double dAmplitude_mTm, double dMaxMagnitude_mTm,
                             double dSlew_Tms);
  // A shape parameter in (0, 1] scales the transition slew; other values leave the full slew.
  void setGradientShapeParameter(double dParameter) { m_dShapeParameter = dParameter; }
  double getGradientShapeParameter() const { return m_dShapeParameter; }

  // Computes the waveform for an RF pulse of lDuration_us starting lShift_us after the plain flat
  // top's start, with the pulse's slice amplitude (mT/m) and the largest factor allowed. False
  // (valid flag cleared) when the inputs are not usable: no original properties, a non-positive
  // duration, amplitude, slew or factor below 1, or a flat top shorter than 20 us or than the
  // pulse; the plain waveform (factor 1) always fits otherwise.
  bool calcGradientShapeParameters(long lDuration_us, double dAmplitude_mTm, long lShift_us,
                                   double dMaxFactor);

  // Normalised amplitude integral of n samples: sum of the signed amplitudes / (n x peak); 0 for
  // no samples or a zero peak.
  static double calcAmplitudeIntegral(long lSamples, const sSample* pSamples);

  // Writes the VERSE form of the reference samples into the working samples: working sample j at
  // time t_j of the pulse is the reference at the plain time tau(t_j) = integral of G / A over the
  // pulse, scaled by G(t_j) / A. *pdNewIntegral receives the normalised amplitude integral of the
  // working samples. The trailing arguments are unused here (null / 0 accepted). False (nothing
  // written) without a valid waveform, for null sample pointers, counts below 1 or a pulse
  // duration or amplitude other than the one the waveform was computed for.
  bool modifyRFPulseSamples(long lDuration_us, double dAmplitude_mTm, long lRefSamples,
                            const sSample* pRefSamples, long lWorkSamples, sSample* pWorkSamples,
                            double* pdNewIntegral, long lUnused, double dUnused, void* pUnused1,
                            void* pUnused2);

  // Integral of the waveform from its start to t (s), T/m x s; constant after the last segment.
  double findGradIntegral(double t_s) const;
  // The gradient of the waveform at t (s), T/m.
  double gradientAt(double t_s) const;

  bool isVerse() const { return m_bActive; }
  void setVerse(bool bActive) { m_bActive = bActive; }
  bool isValid() const { return m_bValid; }
  double getVERSEFactor() const { return m_dFactor; }
  // Plateau amplitude the gradient ramps up to (G1), T/m.
  double getPlateauAmplitude() const { return m_dG1; }

  double getT1() const { return m_dT[1]; }
  double getT2() const { return m_dT[2]; }
  double getT3() const { return m_dT[3]; }
  double getT4() const { return m_dT[4]; }
  double getG1() const { return m_dG1; }
  double getG2() const { return m_dG2; }
  double getG3() const { return m_dG3; }
  // Duration of segment i (0..4), s; 0 outside.
  double getSegmentDuration(int i) const { return i >= 0 && i < kSegments ? m_dT[i] : 0.0; }
  double getTotalDuration() const;
  // RF start within the waveform (s) and RF duration (us).
  double getRFStartTime() const { return m_dRFStart; }
  long getRFDuration() const { return m_lRFDuration; }
  // Zeroth moment (T/m x s) and first moment about the waveform's start (T/m x s^2) over the five
  // segments.
  double getMomentM0() const { return findGradIntegral(getTotalDuration()); }
  double getMomentM1() const;
  // First moment of the waveform about its start from 0 to t (s), T/m x s^2.
  double findGradFirstMoment(double t_s) const;

  // Moments of the refocusing half of the played gradient: the waveform from the RF pulse's centre
  // (halfway through the pulse) to its end, followed by a linear ramp-down of lRampDown_us from its
  // last amplitude to 0. *pdM0 in (mT/m) us; *pdM1 in (mT/m) us^2 about the end of the ramp-down
  // (integral of G(t) (t - end)). False (both 0) without a valid waveform or for a negative
  // ramp-down.
  bool getMomentsFromRFCenter(long lRampDown_us, double* pdM0, double* pdM1) const;

  // Flow compensation around a VERSE refocusing pulse: as the velocity-encoding
  // fSUCalcShortestFlowComp, but the gradient the lobes precede is the mirror image of the
  // refocusing half (getMomentsFromRFCenter): a ramp of lRampDown_us up to the waveform's last
  // amplitude, then the waveform back to the pulse centre; pGrad gives only the amplitude and slew
  // limits. Played in this order, before a symmetric pulse, the lobes null the zeroth moment at the
  // pulse centre and give the first moment fSUVencToM1(nucleus, dVenc) about it. Played after the
  // pulse in reversed order (lobe 2, then lobe 1, from the end of the ramp-down) they null the
  // zeroth moment of the refocusing half and give it the negated first moment (none for venc 0).
  // 0x28140001 with both lobes set; 0xE8250005 when no pair fits the limits; 0xE8250006 (lobes
  // untouched) without a valid waveform, for null pointers, a negative ramp-down, non-positive
  // factors or limits, or an unknown nucleus.
  NLS_STATUS fSUCalcShortestFlowComp_VERSE_interface(const MeasNucleus& rNucleus, double dVenc,
                                                     sGRAD_PULSE_TRAP* pGrad, double dRelativeAmplitude,
                                                     double dFactor, sGRAD_PULSE_TRAP* pLobe1,
                                                     sGRAD_PULSE_TRAP* pLobe2, long lRampDown_us) const;
  // The same pair within lAvailableTime (factor 1); 0xE8250005 (lobes left as they were) when the
  // shortest pair is longer, other results as above.
  NLS_STATUS fSUGSLFlowCalc_VERSE_interface(const MeasNucleus& rNucleus, long lAvailableTime, double dVenc,
                                            sGRAD_PULSE_TRAP* pGrad, double dRelativeAmplitude,
                                            sGRAD_PULSE_TRAP* pLobe1, sGRAD_PULSE_TRAP* pLobe2, SeqLim* pSeqLim,
                                            long lRampDown_us) const;

private:
  template <typename F> void forEachSegment(F&& f) const;

  bool m_bActive = false;
  bool m_bValid = false;
  bool m_bOriginal = false;
  long m_lFlatTop = 0;
  double m_dAmplitude = 0.0; // mT/m, signed
  double m_dMaxMagnitude = 0.0;
  double m_dSlew = 0.0;      // T/m/s
  double m_dShapeParameter = -1.0;

  double m_dFactor = 1.0;
  double m_dT[kSegments] = {};
  double m_dG1 = 0.0, m_dG2 = 0.0, m_dG3 = 0.0; // T/m, signed
  double m_dRFStart = 0.0;
  long m_lRFDuration = 0;
};
