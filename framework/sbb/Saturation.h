#pragma once
// Preparation blocks: regional (RSat), chemical (CSat), magnetization-transfer (MSat) and travelling
// (TSat) saturation, line and grid tagging. Each plays its own event block when run is called and
// the protocol switches it on; prep gives duration and energy per request. A block that is off
// prepares to duration 0 and energy 0 and plays nothing (run returns true).
//
// Contents (times us):
//   RSat   sinc 3000 (BWT 2.7, 90 deg) on a slab gradient across saturation region k of the protocol
//          (its position, normal, thickness), then a spoiler on read and phase when gradient
//          spoiling is on; on when region k exists (SeqLoopBH::adaptRSatPos gives block k index k).
//   CSat   Gaussian 8000 (setFlipAngle, 110 deg by default) at -3.3 ppm (fat, mode 0) or 0 Hz offset from water
//          (water, mode 1) x B0 x g, non-selective, then a spoiler; mode 0 on when fatSuppression is
//          1 or 8, mode 1 when waterSuppression is 1 or 8.
//   MSat   Gaussian 10000 (500 deg) at the frequency offset (Hz), non-selective; on with MTC.
//   TSat   sinc 3000 (90 deg) on a slab parallel to the slice, tSat().gap beyond its edge, tSat()
//          thickness; on with tSat().on.
//   LineTag / GridTag  rectangular train of 5 pulses of 1000 (18 deg each) with tagging lobes of the
//          moment 1e12 / (g x distance) between them on read (grid: a second train with lobes on
//          phase); on with lineTag().on / gridTag().on.
// The RF phase of a request is the block's RF phase + phase increment (setPhaseInc).
#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"
#include "sbb/SeqBuildBlock.h"

class MrProt;
class SeqLim;
class SeqExpo;
class SBBList;

namespace mrfw::sbb {

// Gaussian pulse, truncated at +/- 2.5 standard deviations over its duration.
class GaussPulse : public sRF_PULSE {
public:
  GaussPulse() { m_dBWT = 1.6; }

protected:
  double shapeSample(long i) const override;
};

// The shared machinery of the preparation blocks: up to kMaxEvents events at fixed times in the
// block's own event block, built by prep, played by run.
class PreparationBlock : public SeqBuildBlock {
public:
  static constexpr int kMaxEvents = 48;

  explicit PreparationBlock(SBBList* pSBBList);
  ~PreparationBlock() override;

  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

  // Whether the protocol switches the block on.
  virtual bool isOn(const MrProt* pMrProt) const = 0;

  // RF phase added to the next request's pulses (degrees).
  void setPhaseInc(double dPhase_deg) { m_dPhaseInc = dPhase_deg; }
  double getPhaseInc() const { return m_dPhaseInc; }
  // Adjustment-update value for the block's next event block; a block that plays passes it to its
  // event block and clears it (the update is done), one that plays nothing keeps it.
  void setAdjUpdate(int iValue) { m_iAdjUpdate = iValue; }
  int getAdjUpdate() const { return m_iAdjUpdate; }
  // Whether the last prep found the block switched on.
  bool isSwitchedOn() const { return m_bOn; }

protected:
  // Builds the events of a block that is on; sets duration and energy.
  virtual bool prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) = 0;
  // The orientation of the block's event block (default: the slice's).
  virtual const sSLICE_POS* orientation(const sSLICE_POS* pSLC) const { return pSLC; }
  // Prepares the slice-frequency set/reset pair for a slab pulse at the given position.
  bool prepSlabFrequency(const sSLICE_POS& rSlab, sRF_PULSE& rRF, long lStart_us);
  // Schedules a pulse (prepared by prepPulse) on the flat top of its slab trapezoid with the
  // frequency pair around it, and finishes the preparation.
  bool scheduleSlabPulse(sRF_PULSE& rRF, sGRAD_PULSE_TRAP& rG);
  // Places the slab position rPos at rSlab and sets the frequency pair of rRF for it (events
  // already scheduled keep their times).
  bool placeSlab(MrProt* pMrProt, SeqLim* pSeqLim, const Slice& rSlab, long lIndex, sSLICE_POS& rPos, sRF_PULSE& rRF);

  void clearEvents();
  // Schedules one event; slot 0 frequency/phase, 1 RF, 2 phase, 3 read, 4 slice gradient.
  bool addEvent(long lTime_us, int iSlot, RTEvent* pEvent);
  bool addRF(long lTime_us, sRF_PULSE* pRF);
  // A spoiler on read and phase with the moment (mT/m x us) starting at lStart; its end.
  long addSpoiler(long lStart_us, double dMoment, sGRAD_PULSE_TRAP& rRead, sGRAD_PULSE_TRAP& rPhase);
  // The shortest trapezoid of the moment within the block's gradient limits.
  bool prepLobe(sGRAD_PULSE_TRAP& rGrad, double dMoment);
  bool prepPulse(sRF_PULSE& rRF, MrProt* pMrProt, SeqExpo* pSeqExpo, const char* pszIdent, long lDuration_us,
                 double dFlip_deg, double dThickness_mm);
  void finishPrep(long lDuration_us);
  double gradMax() const;
  double gradMinRise() const;

  struct Scheduled {
    long time_us;
    int slot;
    RTEvent* event;
  };
  Scheduled m_aEvents[kMaxEvents] = {};
  int m_iEvents = 0;
  // RF pulses of the block (their phase gets the increment at run).
  sRF_PULSE* m_apRF[12] = {};
  double m_adRFPhase[12] = {};
  int m_iRF = 0;
  double m_dEnergy_Ws = 0.0;
  double m_dPhaseInc = 0.0;
  int m_iAdjUpdate = 0;
  bool m_bOn = false;
  sFREQ_PHASE m_FPSet{"FPSet"};
  sFREQ_PHASE m_FPNeg{"FPNeg"};
};

} // namespace mrfw::sbb

class SeqBuildBlockRSat : public mrfw::sbb::PreparationBlock {
public:
  explicit SeqBuildBlockRSat(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockRSat() override;

  bool isOn(const MrProt* pMrProt) const override;

  // Index of the protocol's saturation region this block plays (SeqLoopBH::adaptRSatPos).
  void mrfw_setRegionIndex(long lIndex) { m_lRegion = lIndex; }
  long mrfw_getRegionIndex() const { return m_lRegion; }
  // Region index + 1 when the region exists at the last prep, else 0 (off).
  long getSATNumber() const { return m_lSATNumber; }
  // The region's quick flag at the last prep.
  bool isQuickSat() const { return m_bQuick; }
  void setGradSpoiling(bool bOn) { m_bGradSpoiling = bOn; }
  bool getGradSpoiling() const { return m_bGradSpoiling; }

  static constexpr long kRFDuration_us = 3000;
  long getRFDuration() const { return kRFDuration_us; }

protected:
  bool prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  const sSLICE_POS* orientation(const sSLICE_POS*) const override { return &m_Slab; }

  long m_lRegion = -1;
  long m_lSATNumber = 0;
  bool m_bQuick = false;
  bool m_bGradSpoiling = false;
  sSLICE_POS m_Slab;
  sRF_PULSE_SINC m_RF;
  sGRAD_PULSE_TRAP m_GSlab;
  sGRAD_PULSE_TRAP m_GSpoilRead;
  sGRAD_PULSE_TRAP m_GSpoilPhase;
};

class SeqBuildBlockCSat : public mrfw::sbb::PreparationBlock {
public:
  explicit SeqBuildBlockCSat(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockCSat() override;

  bool isOn(const MrProt* pMrProt) const override;

  // 0 fat, 1 water.
  void setCSatMode(long lMode) { m_lMode = lMode; resetPrepared(); }
  long getCSatMode() const { return m_lMode; }
  void setRFPhase(double dPhase_deg) { m_dPhaseInc = dPhase_deg; }
  double getRFPhase() const { return m_dPhaseInc; }
  // Pulse choice (stored: every choice plays the Gaussian).
  void seteFatSatPulse(long lPulse) { m_lFatSatPulse = lPulse; }
  long geteFatSatPulse() const { return m_lFatSatPulse; }
  // Time from the block start to the RF centre.
  double getdTimeToRFCenter_us() const { return m_dTimeToRFCenter_us; }
  // Spoiler moments (mT/m x us on read, phase and slice) for the next play only: the front ones
  // as lobes before the pulse, the back ones added to the spoiler after it (slice: a lobe of its
  // own). Calls before one play add up; the play clears them. Each lobe is the shortest for its
  // moment, so that play lasts longer by what the lobes need; getDurationPerRequest reports the
  // request's duration from the call that adds moments until the next request starts (the first
  // addition after a play, a play without additions, or a preparation). False (nothing added) for
  // a moment that is not a number (0xE8250006) or a lobe that cannot be prepared.
  bool addRTSpoilMomFront(double dRead, double dPhase, double dSlice);
  bool addRTSpoilMomBack(double dRead, double dPhase, double dSlice);

  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;
  long getDurationPerRequest() override;

  static constexpr long kRFDuration_us = 8000;
  long getRFDuration() const { return kRFDuration_us; }

protected:
  bool prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  // Schedules front lobes, the pulse with its frequency set/reset, then the back lobes (null
  // entries and lobes of no time left out); the block's end, or -1.
  long schedule(sGRAD_PULSE_TRAP* const apFront[3], sGRAD_PULSE_TRAP* const apBack[3]);
  bool addRTSpoilMoments(double* adTarget, double dRead, double dPhase, double dSlice);
  // Prepares the lobes of the added moments; the time they add to the standard play, or -1.
  long prepRTLobes();
  void clearRTMoments();
  void startRequestIfPlayed();
  bool hasRTMoments() const;

  long m_lMode = 0;
  long m_lFatSatPulse = 0;
  double m_dTimeToRFCenter_us = 0.0;
  mrfw::sbb::GaussPulse m_RF;
  sGRAD_PULSE_TRAP m_GSpoilRead;
  sGRAD_PULSE_TRAP m_GSpoilPhase;
  long m_lStandardSpoil_us = 0;
  // Added moments of the current request (read, phase, slice), their lobes and extra time.
  double m_adRTFront[3] = {0.0, 0.0, 0.0};
  double m_adRTBack[3] = {0.0, 0.0, 0.0};
  sGRAD_PULSE_TRAP m_aGRTFront[3];
  sGRAD_PULSE_TRAP m_aGRTBack[3];
  long m_lRequestExtra_us = 0;
  bool m_bRequestPlayed = false;
};

class SeqBuildBlockMSat : public mrfw::sbb::PreparationBlock {
public:
  explicit SeqBuildBlockMSat(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockMSat() override;

  bool isOn(const MrProt* pMrProt) const override;

  void setFrequencyOffset(double dOffset_Hz) { m_dOffset_Hz = dOffset_Hz; resetPrepared(); }
  double getFrequencyOffset() const { return m_dOffset_Hz; }
  void setRepetitionInterval_ms(double dInterval_ms) { m_dInterval_ms = dInterval_ms; }
  double getRepetitionInterval_ms() const { return m_dInterval_ms; }

  static constexpr long kRFDuration_us = 10000;
  long getRFDuration() const { return kRFDuration_us; }

protected:
  bool prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;

  double m_dOffset_Hz = 1500.0;
  double m_dInterval_ms = 0.0;
  mrfw::sbb::GaussPulse m_RF;
};

class SeqBuildBlockTSat : public mrfw::sbb::PreparationBlock {
public:
  explicit SeqBuildBlockTSat(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockTSat() override;

  bool isOn(const MrProt* pMrProt) const override;
  // Places the slab beside the slice of the request, then plays.
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

  static constexpr long kRFDuration_us = 3000;

  // With bOn the next run places the slab dGap_mm beyond the slice's edge instead of the
  // protocol's gap (a kernel's first segment); later runs use the protocol's gap again.
  void setFirstSegmentGap(bool bOn, double dGap_mm) {
    m_bFirstSegmentGap = bOn;
    m_dFirstSegmentGap_mm = dGap_mm;
  }

protected:
  bool prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  const sSLICE_POS* orientation(const sSLICE_POS*) const override { return &m_Slab; }

  bool m_bFirstSegmentGap = false;
  double m_dFirstSegmentGap_mm = 0.0;

  MrProt* m_pMrProt = nullptr;
  SeqLim* m_pSeqLim = nullptr;
  double m_dThickness_mm = 0.0;
  double m_dGap_mm = 0.0;
  sSLICE_POS m_Slab;
  sRF_PULSE_SINC m_RF;
  sGRAD_PULSE_TRAP m_GSlab;
};

namespace mrfw::sbb {

// Tagging train: kPulses rectangular pulses with tagging lobes between them, once (line) or twice
// with the second train's lobes on phase (grid).
class TagBlock : public PreparationBlock {
public:
  static constexpr int kPulses = 5;
  static constexpr long kRFDuration_us = 1000;

  TagBlock(SBBList* pSBBList, bool bGrid);
  ~TagBlock() override;

protected:
  bool prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  virtual double distance(const MrProt* pMrProt) const = 0;

  bool m_bGrid;
  sRF_PULSE_RECT m_aRF[2 * kPulses];
  sGRAD_PULSE_TRAP m_aLobe[2 * (kPulses - 1)];
};

} // namespace mrfw::sbb

class SeqBuildBlockLineTag : public mrfw::sbb::TagBlock {
public:
  explicit SeqBuildBlockLineTag(SBBList* pSBBList = nullptr);
  bool isOn(const MrProt* pMrProt) const override;

protected:
  double distance(const MrProt* pMrProt) const override;
};

class SeqBuildBlockGridTag : public mrfw::sbb::TagBlock {
public:
  explicit SeqBuildBlockGridTag(SBBList* pSBBList = nullptr);
  bool isOn(const MrProt* pMrProt) const override;

protected:
  double distance(const MrProt* pMrProt) const override;
};

// Slice-selective inversion of 10240 us: a sinc (BWT 5.2, 180 deg) on the flat top of a
// slice-selection trapezoid across the slab of the slice it is run for (that slice's position,
// normal and in-plane rotation, the slice's thickness x the thickness factor), the frequency set for
// the slab; the pulse lasts the block less the two slab ramps. On when the protocol's inversion is
// slice-selective. The slab's thickness is fixed at prep (the first slice's thickness x factor);
// run places it at the given slice.
class SeqBuildBlockIRsel : public mrfw::sbb::PreparationBlock {
public:
  explicit SeqBuildBlockIRsel(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockIRsel() override;

  bool isOn(const MrProt* pMrProt) const override;
  bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

  void setThicknessFactor(double dFactor) { m_dThicknessFactor = dFactor; resetPrepared(); }
  double getThicknessFactor() const { return m_dThicknessFactor; }
  // Time from the block start to the RF centre.
  long getTimeToRFCenter_us() const { return m_lTimeToRFCenter_us; }

  static constexpr long kDuration_us = 10240;
  // The pulse's duration as prepared (the block's duration before the first prep).
  long getRFDuration() const { return m_RF.getDuration() > 0 ? m_RF.getDuration() : kDuration_us; }

protected:
  bool prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  const sSLICE_POS* orientation(const sSLICE_POS*) const override { return &m_Slab; }

  double m_dThicknessFactor = 1.0;
  double m_dThickness_mm = 0.0;
  long m_lTimeToRFCenter_us = 0;
  MrProt* m_pMrProt = nullptr;
  SeqLim* m_pSeqLim = nullptr;
  sSLICE_POS m_Slab;
  sRF_PULSE_SINC m_RF;
  sGRAD_PULSE_TRAP m_GSlab;
};

// The loop's fat saturation (optfs): the fat saturation of SeqBuildBlockCSat (mode 0) with its
// own identifier. It is also on for SPIR (fat-suppression code 32), where it inverts the fat: the
// pulse plays 180 degrees (the angle the dwell time's fat nulling assumes) with the inversion role.
class SeqBuildBlockOptfs : public SeqBuildBlockCSat {
public:
  explicit SeqBuildBlockOptfs(SBBList* pSBBList = nullptr);
  ~SeqBuildBlockOptfs() override;

  bool isOn(const MrProt* pMrProt) const override;

protected:
  bool prepEvents(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
};
