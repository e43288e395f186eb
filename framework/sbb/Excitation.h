#pragma once
// Excitation building blocks: an RF pulse (or a train of binomial sub-pulses) on one slice-selection
// trapezoid, with a frequency/phase set event at the required lead time before the block and a
// reset after the last pulse.
//
// Time line of one request, relative to the block's start in the event block (the ramp-up start):
//   slice gradient: ramp-up u, flat top F = (n - 1) x spacing + T, ramp-down u (outside the block's
//   duration when the last ramp-down is outside); sub-pulse i starts at u + i x spacing;
//   RF centre = u + (n - 1) x spacing / 2 + asymmetry x T.
// getTEContribution() is the time from the RF centre to the end of the block's duration, and
// getGSData().getdRequiredRefocusingMoment() minus the slice moment from the RF centre to the end of
// the slice gradient (ramp-down included), so a refocusing gradient of that moment played after the
// block leaves no slice moment.
#include <cstdint>

#include "common/SEQEnums.h"
#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sRF_PULSE.h"
#include "sbb/SeqBuildBlock.h"

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;

// Slice-axis data of an excitation block.
class GradAxisDataForSBBExcitation {
public:
  double getdFirstAmplitude() const { return m_dFirstAmplitude; }
  double getdLastAmplitude() const { return m_dLastAmplitude; }
  long getlRampTime() const { return m_lRampTime; }
  // Moment a refocusing gradient after the block must have (mT/m x us).
  double getdRequiredRefocusingMoment() const { return m_dRequiredRefocusingMoment; }
  // First moment of the slice gradient from the RF centre to its end, about that end (mT/m x us^2).
  double getdRefocusingFirstMoment() const { return m_dRefocusingFirstMoment; }
  // End of the slice gradient (ramp-down included), relative to the block start.
  long getlEndTime() const { return m_lEndTime; }
  long getlTimeToFirstFlatTop() const { return m_lTimeToFirstFlatTop; }

  double m_dFirstAmplitude = 0.0;
  double m_dLastAmplitude = 0.0;
  long m_lRampTime = 0;
  double m_dRequiredRefocusingMoment = 0.0;
  double m_dRefocusingFirstMoment = 0.0;
  long m_lEndTime = 0;
  long m_lTimeToFirstFlatTop = 0;
};

class SeqBuildBlockExcitation : public SeqBuildBlock {
public:
  static constexpr int kMaxSubPulses = 3;

  explicit SeqBuildBlockExcitation(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockExcitation() override;

  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  void setLastRampDownOutsideSBB(bool bValue) override;

  // The pulse to play (not owned); false for null.
  virtual bool setExcitationRFPulse(sRF_PULSE* pRF, MrProt* pMrProt, SeqExpo* pSeqExpo,
                                    bool bCheck);
  // A request plays angles[run index] as its total flip angle; false for null or n = 0.
  bool setFlipAngleArray(double* pdAngles, unsigned int uCount);
  // False (index kept) for an index outside the flip-angle array.
  bool setRunIndex(long lIndex);
  long getRunIndex() const { return m_lRunIndex; }
  void setWEOffsetFrequency(bool bOn, double dHz);
  void setBandwidthTimeProduct(double dBWT);
  void setRFDuration(long lDuration_us);
  void setThickness(double dThickness_mm);
  void setRFPhase(double dPhase) { m_dRFPhase = dPhase; }
  double getRFPhase() const { return m_dRFPhase; }
  void setAdditionalPhase(double dPhase) { m_dAdditionalPhase = dPhase; }
  double getAdditionalPhase() const { return m_dAdditionalPhase; }
  void setUseOwnEventBlock(bool bValue) { m_bUseOwnEventBlock = bValue; }
  // Sign of the slice-selection gradient (below 0: negative; the slice frequency follows it).
  void setRequiredGSPolarity(double dPolarity) {
    const double d = dPolarity < 0.0 ? -1.0 : 1.0;
    if (d != m_dGSPolarity) changed();
    m_dGSPolarity = d;
  }
  double getRequiredGSPolarity() const { return m_dGSPolarity; }

  // check() of the slice-selection gradient.
  virtual bool checkGradients(MrProt* pMrProt, SeqLim* pSeqLim);
  // Shortest pair of lobes after the block (lobe 1 then lobe 2, from the end of the slice gradient)
  // that brings the slice moment to dMomentOffset and its first moment to dFirstMoment at the end
  // of lobe 2. lAxis is the gradient axis of the lobes; dFactor scales the moments for the timing.
  bool calculateShortestFlowCompGradients(MrProt* pMrProt, SeqLim* pSeqLim,
                                          sGRAD_PULSE_TRAP* pLobe1, sGRAD_PULSE_TRAP* pLobe2,
                                          double dMomentOffset, double dFirstMoment, long lAxis,
                                          double dFactor);
  // The same with moment offset 0 (the slice moment nulled).
  bool calculateShortestFlowCompGradients(MrProt* pMrProt, SeqLim* pSeqLim,
                                          sGRAD_PULSE_TRAP* pLobe1, sGRAD_PULSE_TRAP* pLobe2,
                                          double dFirstMoment, long lAxis, double dFactor) {
    return calculateShortestFlowCompGradients(pMrProt, pSeqLim, pLobe1, pLobe2, 0.0, dFirstMoment,
                                              lAxis, dFactor);
  }

  long getRequiredLeadTime() const;
  // Time the block's own events reach past its duration per request (its frequency/phase reset
  // lies at the end of the last pulse, within the duration for every pulse shape: 0 then).
  long getRequiredHoldTime() const { return m_lHoldTime; }
  // A time value of the block for the protocols with reduced B1 sensitivity (us): how far the
  // block's refocusing point lies off its TE contribution in that mode (0 unless set).
  void setAdiabaticModeTime(long lTime_us) { m_lAdiabaticModeTime = lTime_us; }
  long getAdiabaticModeTime() const { return m_lAdiabaticModeTime; }
  // Charge-balance data of the prepared block: magnitude integral of the played pulses (V s), their
  // total RF time (us) and the largest peak voltage (V); each output may be null. False (0xE8250010)
  // before a preparation. Virtual: a derived excitation may report its pulses differently.
  virtual bool getRFPAChargeBalanceData(double* pdMagnitudeIntegralVs, long* plRFTime_us,
                                        double* pdMaxVoltage_V);
  long getlTimeToFirstFlatTop() const { return m_GSData.getlTimeToFirstFlatTop(); }
  // With true the pulses start late on the flat top by what puts the RF centre on the gradient
  // raster (the flat top grows to hold them), so a spin echo timed on the raster from the block can
  // place its refocusing pulse exactly. Off by default.
  void setRFCenterOnGradientRaster(bool bValue) {
    if (bValue != m_bRFCenterOnRaster) changed();
    m_bRFCenterOnRaster = bValue;
  }
  long getlRFCenterTime() const { return m_lRFCenterTime; }
  long getTEContribution() const { return m_lTEContribution; }
  const GradAxisDataForSBBExcitation& getGSData() const { return m_GSData; }
  // Whether the block's own slice rephasing can null the first moment of a spin echo in the quick
  // form: the slice gradient's tail after the RF centre (getdRefocusingFirstMoment, about its end)
  // followed at once by the first half of the refocusing slice gradient (ramp-up lRampUp, flat top
  // lHalfFlatTop at dAmplitude on the slice axis) gives a first moment about the refocusing
  // centre within dTolerance (relative to the larger part, at least 1) of zero. False for
  // another axis, a ramp below 0 or a flat top below 0.
  bool quickSEFlowCompPossible(SeqLim* pSeqLim, long lRampUp, long lHalfFlatTop, double dAmplitude,
                               long lAxis, double dTolerance) const;
  long getNumberOfPulses() const { return m_lPulses; }
  const sGRAD_PULSE_TRAP& getSliceSelectionGradient() const { return m_sGSS; }

protected:
  // Number of sub-pulses this protocol plays (1 for a plain excitation) and the pulse i plays.
  virtual long pulsesToPlay(MrProt* pMrProt) const;
  virtual sRF_PULSE* pulse(long i);
  virtual bool prepPulses(MrProt* pMrProt, SeqExpo* pSeqExpo, double dTotalFlip);
  virtual long pulseSpacing(MrProt* pMrProt, long lPulseDuration) const;

  void changed() { resetPrepared(); }
  bool playRequest(long lOffset, sSLICE_POS* pSLC);

  sRF_PULSE* m_pRF = nullptr;
  double* m_pdFlipAngles = nullptr;
  unsigned int m_uFlipAngles = 0;
  long m_lRunIndex = 0;
  bool m_bWEOffset = false;
  double m_dWEOffset_Hz = 0.0;
  double m_dBWT = 0.0;
  long m_lRFDuration = 0;
  double m_dThickness = 0.0;
  double m_dRFPhase = 0.0;
  double m_dAdditionalPhase = 0.0;
  bool m_bUseOwnEventBlock = true;
  bool m_bLastRampDownOutside = false;
  bool m_bRFCenterOnRaster = false;
  double m_dGSPolarity = 1.0;
  long m_lRFLead = 0; // from the flat top's start to the first pulse

  long m_lPulses = 1;
  long m_lSpacing = 0;
  long m_lRFCenterTime = 0;
  long m_lTEContribution = 0;
  long m_lHoldTime = 0;
  long m_lAdiabaticModeTime = 0;
  GradAxisDataForSBBExcitation m_GSData;
  sGRAD_PULSE_TRAP m_sGSS;
  sFREQ_PHASE m_sFPSet;
  sFREQ_PHASE m_sFPNeg;
};

// An excitation block that plays the pulse given from outside (setExcitationRFPulse).
class SeqBuildBlockExcitationRFPulse : public SeqBuildBlockExcitation {
public:
  explicit SeqBuildBlockExcitationRFPulse(SBBList* pSBBList = nullptr)
      : SeqBuildBlockExcitation(pSBBList) {}
};

// Binomial water excitation: while binomial excitation is on the pulse's flip angle is split 1:1
// (two pulses) or 1:2:1 (three) over sub-pulses whose centres lie the time apart in which fat and
// water turn by the binomial angle; otherwise the given pulse plays alone. Binomial excitation
// follows the protocol's water excitation until a sequence switches it on or off
// (setBinomialExcitation); registering sub-pulses only chooses which pulses the train plays.
class SeqBuildBlockBinomialPulses : public SeqBuildBlockExcitation {
public:
  SeqBuildBlockBinomialPulses(SBBList* pSBBList, bool bFlag, double dAngle, long lPulses,
                              const char* pszIdent);
  ~SeqBuildBlockBinomialPulses() override;

  // Sub-pulse i (< number of pulses) is pRF instead of a copy; not owned.
  bool registerBinomialRFPulse(long i, sRF_PULSE* pRF);
  void setUseRegisteredPulses(bool bValue);
  bool getUseRegisteredPulses() const { return m_bUseRegistered; }
  // Fat-water phase between the sub-pulse centres (degrees, constructor's value until set).
  void setBinomialAngle(double dAngle) {
    if (dAngle != m_dAngle) changed();
    m_dAngle = dAngle;
  }
  // Switches binomial excitation on or off whatever the protocol's water excitation says.
  void setBinomialExcitation(bool bOn) {
    if (m_eSwitch != (bOn ? Switch::On : Switch::Off)) changed();
    m_eSwitch = bOn ? Switch::On : Switch::Off;
  }
  // Whether the protocol plays the binomial train.
  bool isBinomialExcitation(const MrProt* pMrProt) const { return pulsesToPlay(const_cast<MrProt*>(pMrProt)) > 1; }
  double getBinomialAngle() const { return m_dAngle; }
  long getBinomialPulses() const { return m_lBinomialPulses; }

protected:
  long pulsesToPlay(MrProt* pMrProt) const override;
  sRF_PULSE* pulse(long i) override;
  bool prepPulses(MrProt* pMrProt, SeqExpo* pSeqExpo, double dTotalFlip) override;
  long pulseSpacing(MrProt* pMrProt, long lPulseDuration) const override;

  bool m_bFlag;
  double m_dAngle;
  long m_lBinomialPulses;
  bool m_bUseRegistered = false;
  bool m_bBinomial = false;
  enum class Switch { Protocol, On, Off } m_eSwitch = Switch::Protocol;
  sRF_PULSE* m_apRegistered[kMaxSubPulses] = {};
  sRF_PULSE_SINC m_aCopies[kMaxSubPulses];
};
