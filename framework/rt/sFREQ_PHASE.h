#pragma once
// sFREQ_PHASE: sets the frequency (Hz) and phase (degrees) of the transmitter/receiver
// oscillator. A "set" event switches to a slice's offset frequency with a phase; the matching
// "neg" event (prepNeg) plays frequency 0 with the negated phase, undoing the set.
#include "rt/RTEvent.h"

class sSLICE_POS;
class sRF_PULSE;
class sREADOUT;
class sGRAD_PULSE;
class MrProt;

class sFREQ_PHASE : public RTEvent {
public:
  sFREQ_PHASE() = default;
  explicit sFREQ_PHASE(const char* pszIdent) : RTEvent(pszIdent) {}

  // RF form: frequency = g x slice-selection amplitude x slice shift along the normal, phase =
  // the pulse's initial phase (g of the nucleus the pulse was prepared for).
  bool prepSet(const sSLICE_POS& rSlice, const sRF_PULSE& rRF);
  // Readout form: frequency = g x readout amplitude x read off-centre; phase = 360 x (line offset
  // x phase off-centre / phase FOV + partition offset x slice shift / thickness) (g of the
  // configuration's first nucleus unless set by setLarmorConst).
  bool prepSet(const sSLICE_POS& rSlice, const sREADOUT& rADC, const sGRAD_PULSE& rRO, long lLineOffset,
               long lPartitionOffset);
  bool prepNeg(const sSLICE_POS& rSlice, const sRF_PULSE& rRF);
  bool prepNeg(const sSLICE_POS& rSlice, const sREADOUT& rADC, const sGRAD_PULSE& rRO, long lLineOffset,
               long lPartitionOffset);

  void increasePhase(double dPhase_deg) { m_dPhase += dPhase_deg; }
  void decreasePhase(double dPhase_deg) { m_dPhase -= dPhase_deg; }
  void setPhase(double dPhase_deg) { m_dPhase = dPhase_deg; }
  double getdPhase() const { return m_dPhase; }
  void setFrequency(double dFrequency_Hz) { m_dFrequency = dFrequency_Hz; }
  double getdFrequency() const { return m_dFrequency; }
  bool isReset() const { return m_bReset; }

  // A frequency that follows a gradient axis (factor Hz per mT/m); stored.
  void setFrequencyProportionalToGradient(long lAxis, double dFactor) {
    m_lPropAxis = lAxis;
    m_dPropFactor = dFactor;
  }
  void resetFrequencyProportionalToGradient() {
    m_lPropAxis = 0;
    m_dPropFactor = 0.0;
  }
  long getFrequencyProportionalAxis() const { return m_lPropAxis; }
  double getFrequencyProportionalFactor() const { return m_dPropFactor; }

  // Gyromagnetic ratio (Hz/T) used by the readout form; 0 = the protocol's first nucleus default.
  void setLarmorConst(double g) { m_dLarmor = g; }

  mrfw::rt::EventKind mrfw_kind() const final { return mrfw::rt::EventKind::FreqPhase; }
  NLS_STATUS mrfw_fill(mrfw::rt::EventRecord& rec) const final;

private:
  double readoutLarmor() const;
  double m_dFrequency = 0.0;
  double m_dPhase = 0.0;
  bool m_bReset = false;
  long m_lPropAxis = 0;
  double m_dPropFactor = 0.0;
  double m_dLarmor = 0.0;
};
