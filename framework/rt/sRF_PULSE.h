#pragma once
// RF pulses. A pulse of `duration` us with `samples` envelope samples, flip angle (degrees), slice
// thickness (mm), asymmetry (centre = start + asymmetry x duration) and initial phase (degrees).
// Its shape gives a_n (the normalised amplitude integral, mean amplitude / peak) and p_n (the
// normalised power integral, mean power / peak power). prep(prot, expo) computes, with g the
// gyromagnetic ratio of the protocol's first nucleus and U_ref the reference amplitude (peak
// voltage of a 1000 us rectangular 180 degree pulse; the protocol's, else the configuration's):
//   bandwidth         df = BWT / (duration x 1e-6)                                  Hz
//   slice gradient    getGSAmplitude() = df / (g x thickness x 1e-3) x 1e3           mT/m
//   peak voltage      U = U_ref x (flip / 180) x (1000 / duration) / a_n              V
//   magnitude         getMagnitudeIntegralVs() = U x a_n x duration x 1e-6            Vs
//   energy            getPulseEnergyWs() = U^2 x p_n x duration x 1e-6 / load_Ohm     Ws
//   (U of the flip angle the run plays: the run index's entry of a flip-angle array)
// U above rf.txMax_V: status 0xE8250011 (prep still succeeds) and the pulse plays with the peak
// txMax, i.e. the flip angle x txMax / U (getActualFlipAngle, isFlipAngleExact).
// Forms: sRF_PULSE_SINC (Hamming-windowed sinc of BWT zero crossings, centred on the asymmetry
// point), sRF_PULSE_RECT (a_n = p_n = 1, BWT 1), sRF_PULSE_ARB (samples given by setPara) and
// sRF_PULSE_EXT (shape statistics of a named pulse of the configuration's catalogue).
#include "rt/RTEvent.h"

#include <string>
#include <vector>

class MrProt;
class SeqExpo;

// One envelope sample: magnitude (relative) and phase (radians).
struct sSample {
  float flAbs = 0.0f;
  float flPha = 0.0f;
};

// Sample memory of an arbitrary pulse. The arbitrary form keeps 2n samples: the working samples
// in 0..n-1 and the reference samples of the plain pulse in n..2n-1.
class rfPulseSampleMemory {
public:
  static constexpr long kMaxSamples = 1L << 20;
  bool allocateMemory(long lSamples);
  void deallocateMemory() { m_Samples.clear(); m_Samples.shrink_to_fit(); }
  long size() const { return static_cast<long>(m_Samples.size()); }
  sSample* getData() { return m_Samples.data(); }
  const sSample* getData() const { return m_Samples.data(); }
  sSample& operator[](long i) { return m_Samples[static_cast<size_t>(i)]; }
  const sSample& operator[](long i) const { return m_Samples[static_cast<size_t>(i)]; }

private:
  std::vector<sSample> m_Samples;
};

class sRF_PULSE : public RTEvent {
public:
  enum class Type { Excitation, Refocussing, Saturation, Inversion };

  sRF_PULSE() = default;
  explicit sRF_PULSE(const char* pszIdent) : RTEvent(pszIdent) {}

  void setTypeExcitation() { m_eType = Type::Excitation; }
  void setTypeRefocussing() { m_eType = Type::Refocussing; }
  void setTypeSaturation() { m_eType = Type::Saturation; }
  void setTypeInversion() { m_eType = Type::Inversion; }
  bool isTypeExcitation() const { return m_eType == Type::Excitation; }
  bool isTypeRefocussing() const { return m_eType == Type::Refocussing; }
  bool isTypeSaturation() const { return m_eType == Type::Saturation; }
  bool isTypeInversion() const { return m_eType == Type::Inversion; }

  void setDuration(long lDuration_us) { m_lDuration = lDuration_us; }
  long getDuration() const { return m_lDuration; }
  void setSamples(long lSamples) { m_lSamples = lSamples; }
  long getSamples() const { return m_lSamples; }
  void setFlipAngle(double dFlip_deg) { m_dFlipAngle = dFlip_deg; }
  double getFlipAngle() const { return m_dFlipAngle; }
  void setThickness(double dThickness_mm) { m_dThickness = dThickness_mm; }
  double getThickness() const { return m_dThickness; }
  void setAsymmetry(double dAsymmetry) { m_dAsymmetry = dAsymmetry; }
  double getAsymmetry() const { return m_dAsymmetry; }
  void setInitialPhase(double dPhase_deg) { m_dInitialPhase = dPhase_deg; }
  double getInitialPhase() const { return m_dInitialPhase; }
  void increaseInitialPhase(double dPhase_deg) { m_dInitialPhase += dPhase_deg; }
  // Required polarity of the slice-selection gradient (+1 / -1).
  void setRequiredGSPolarity(double dPolarity) { m_dRequiredGSPolarity = dPolarity; }
  double getRequiredGSPolarity() const { return m_dRequiredGSPolarity; }
  void setPrepHardware(bool b) { m_bPrepHardware = b; }
  bool getPrepHardware() const { return m_bPrepHardware; }
  void setBandwidthTimeProduct(double dBWT) { m_dBWT = dBWT; }
  double getBandwidthTimeProduct() const { return m_dBWT; }
  // Centre of the pulse from its start (us).
  double getCenterTime() const { return m_dAsymmetry * double(m_lDuration); }

  // Variable flip angles: a run plays array[run index]. The array is copied.
  bool setFlipAngleArray(const double* pdFlipAngles, long lCount);
  long getNmbrOfVarFlipAngles() const { return static_cast<long>(m_adFlipAngles.size()); }
  // Largest |flip angle| of the array (the flip angle without one).
  double getMaxFlipAngle() const;
  bool setRunIndex(long lIndex);
  long getRunIndex() const { return m_lRunIndex; }

  // Preparation from the protocol (virtual: each form prepares its shape).
  virtual bool prep(MrProt* pMrProt, SeqExpo* pSeqExpo);
  bool isPrepared() const { return m_bPrepared; }

  // Results of prep.
  double getNormalizedAmplitudeIntegral() const { return m_dAmplInt; }
  double getNormalizedPowerIntegral() const { return m_dPowerInt; }
  double getLarmorConst() const { return m_dLarmor; }
  double getGSAmplitude() const;
  // Peak voltage of the nominal flip angle (getMaxTraV: of the largest flip of the array).
  double getTransmitterVoltage() const;
  double getMaxTraV() const;
  double getMagnitudeIntegralVs() const;
  double getPulseEnergyWs() const;
  // Flip angle played (the run index's entry with a flip-angle array), or of entry i.
  double getActualFlipAngle() const;
  double getActualFlipAngle(long i) const;
  bool isFlipAngleExact(double dTolerance_deg = 1e-6) const;

  // Envelope of the pulse (magnitude relative to the peak), at most lCapacity samples.
  virtual bool getEnvelopeSamples(MrProt* pMrProt, SeqExpo* pSeqExpo, sSample* pSamples, long lCapacity);
  // VERSE state (the arbitrary form can carry it).
  virtual bool getVerse() const { return false; }

  mrfw::rt::EventKind mrfw_kind() const final { return mrfw::rt::EventKind::RF; }
  NLS_STATUS mrfw_fill(mrfw::rt::EventRecord& rec) const final;

protected:
  // Normalised shape of sample i (signed, peak 1).
  virtual double shapeSample(long i) const;
  // Computes a_n and p_n from the shape; false when the shape is empty.
  virtual bool computeShape();
  bool prepCommon(MrProt* pMrProt);
  void unprepare() { m_bPrepared = false; }
  double nominalFlip() const;
  double voltageFor(double dFlip) const;

  Type m_eType = Type::Excitation;
  long m_lDuration = 0;
  long m_lSamples = 0;
  double m_dFlipAngle = 0.0;
  double m_dThickness = 0.0;
  double m_dAsymmetry = 0.5;
  double m_dInitialPhase = 0.0;
  double m_dRequiredGSPolarity = 1.0;
  bool m_bPrepHardware = false;
  double m_dBWT = 1.0;
  std::vector<double> m_adFlipAngles;
  long m_lRunIndex = 0;

  bool m_bPrepared = false;
  double m_dAmplInt = 0.0;
  double m_dPowerInt = 0.0;
  double m_dLarmor = 0.0;
  double m_dRefAmpl = 0.0;
  double m_dTxMax = 0.0;
  double m_dLoad = 50.0;
};

class sRF_PULSE_SINC : public sRF_PULSE {
public:
  sRF_PULSE_SINC() { m_dBWT = 2.0; }
  explicit sRF_PULSE_SINC(const char* pszIdent) : sRF_PULSE_SINC() { setIdent(pszIdent); }
  bool prepSinc(MrProt* pMrProt, SeqExpo* pSeqExpo) { return prep(pMrProt, pSeqExpo); }

protected:
  double shapeSample(long i) const override;
};

class sRF_PULSE_RECT : public sRF_PULSE {
public:
  sRF_PULSE_RECT() = default;
  explicit sRF_PULSE_RECT(const char* pszIdent) : sRF_PULSE(pszIdent) {}
  bool prepRect(MrProt* pMrProt, SeqExpo* pSeqExpo) { return prep(pMrProt, pSeqExpo); }
  bool prep(MrProt* pMrProt, SeqExpo* pSeqExpo) override;

protected:
  double shapeSample(long) const override { return 1.0; }
};

class sRF_PULSE_ARB : public sRF_PULSE {
public:
  sRF_PULSE_ARB() = default;
  explicit sRF_PULSE_ARB(const char* pszIdent) : sRF_PULSE(pszIdent) {}
  sRF_PULSE_ARB& operator=(const sRF_PULSE& rOther) {
    sRF_PULSE::operator=(rOther);
    return *this;
  }

  // Takes the samples: with n = getSamples() and memory of at least 2n entries, all 2n (working,
  // reference); otherwise the whole memory as the working samples (n = its size), copied into the
  // reference half. dAmplitudeIntegral (> 0) is the pulse's a_n; 0 or less computes it.
  bool setPara(const rfPulseSampleMemory& rSamples, double dAmplitudeIntegral);
  // Takes n = getSamples() working samples (the reference half stays) and the a_n as above; false
  // for null, n < 1 or before the samples were given with the memory form.
  bool setPara(const sSample* pWorkSamples, double dAmplitudeIntegral);
  // a_n the pulse was given with its samples by the memory form of setPara (computed from the
  // reference half when none was given); the working-sample form leaves it.
  double getReferenceAmplitudeIntegral() const { return m_dReferenceAmplInt; }
  // Number of samples held (2n after setPara, 0 before).
  long getNumberOfStoredSamples() const { return static_cast<long>(m_aSamples.size()); }
  // The 2n samples (working, then reference), or null before setPara.
  sSample* getDataPointer() { return m_aSamples.empty() ? nullptr : m_aSamples.data(); }

  void setVerse(bool b) { m_bVerse = b; }
  bool getVerse() const override { return m_bVerse; }
  void setMaxVerseGradientFactor(double d) { m_dMaxVerseFactor = d; }
  double getMaxVerseGradientFactor() const { return m_dMaxVerseFactor; }
  void setVerseGradientShapeParameter(double d) { m_dVerseShape = d; }
  double getVerseGradientShapeParameter() const { return m_dVerseShape; }

protected:
  double shapeSample(long i) const override;
  bool computeShape() override;

private:
  std::vector<sSample> m_aSamples;
  double m_dGivenAmplInt = 0.0;
  double m_dReferenceAmplInt = 0.0;
  bool m_bVerse = false;
  double m_dMaxVerseFactor = 1.0;
  double m_dVerseShape = -1.0;
};

class sRF_PULSE_EXT : public sRF_PULSE_SINC {
public:
  sRF_PULSE_EXT() = default;
  explicit sRF_PULSE_EXT(const char* pszIdent) : sRF_PULSE_SINC(pszIdent) {}

  void setFamilyName(const char* pszFamilyName) { m_sFamilyName = pszFamilyName ? pszFamilyName : ""; }
  const char* getFamilyName() const { return m_sFamilyName.c_str(); }
  // From the configuration's externalPulses[] entry of the family name (BWT, asymmetry, a_n, p_n,
  // ramp profile); an entry without an asymmetry (below 0) keeps the one set on the pulse.
  // Unknown name: 0xE8250012 with strictExternal, else a Hamming sinc of BWT 2.7 (isSubstitute()).
  bool prepExternal(MrProt* pMrProt, SeqExpo* pSeqExpo);
  bool prep(MrProt* pMrProt, SeqExpo* pSeqExpo) override { return prepExternal(pMrProt, pSeqExpo); }
  bool isSubstitute() const { return m_bSubstitute; }

  // Ramped slab profile of the prepared pulse: the flip angle relative to the nominal one at the
  // position x across the slab (-0.5 its lower edge, 0.5 its upper edge; clamped), linear from the
  // family's start value to its end value with the nominal flip angle at the centre. 1.0 for a flat
  // profile. The envelope is complex: the sinc's real part plus the imaginary part that tilts
  // its slice profile, so a ramped pulse has more power than the flat one; neither its peak nor
  // its power depend on the sample count.
  double getRampProfile(double x) const;
  double getRampStart() const { return m_dRampStart; }
  double getRampEnd() const { return m_dRampEnd; }
  bool isRamped() const { return m_dRampStart != m_dRampEnd; }

  const char* mrfw_family() const override { return m_sFamilyName.c_str(); }

protected:
  bool computeShape() override;

private:
  std::string m_sFamilyName;
  bool m_bSubstitute = false;
  bool m_bCatalogued = false;
  double m_dCatAmplInt = 0.0;
  double m_dCatPowerInt = 0.0;
  double m_dRampStart = 1.0;
  double m_dRampEnd = 1.0;
};

// Pulse shape statistics.
class RFCtrl {
public:
  // a_n of the pulse's own shape: for an arbitrary pulse the a_n of its reference samples (as
  // given to setPara), for the others the prepared a_n (0 before the preparation or for null).
  static double getNormalizedAmplitudeIntegral(const sRF_PULSE* pPulse);
};

namespace mrfw::rt {
// Family names of the external pulses replaced by a sinc since the last reset.
const std::vector<std::string>& externalSubstitutions();
} // namespace mrfw::rt
