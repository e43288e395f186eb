#pragma once
// A test descendant of the spin-echo refocusing base (its pure slots stubbed, its protected
// operations reachable) and a set-up as a turbo-spin-echo sequence drives it: protocol, limits,
// export record, calculation limits, reordering, an excitation factory and refocusing pulses.
#include <string>

#include "RuDaviduz/MrImaging/seq/a_marlo/SBBSEBase.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfo.h"
#include "rt/sRF_PULSE.h"
#include "sbb/Excitation.h"
#include "sbb/KernelCalculationLimits.h"
#include "trace/mrfw/TraceCapture.h"

namespace setest {

class TestSEBase : public SeqBuildBlockSEBase {
public:
  explicit TestSEBase(long lMaxNoOfDifferentTEFills = 32, SBBList* pList = nullptr)
      : SeqBuildBlockSEBase(pList, lMaxNoOfDifferentTEFills) {}

  // The pure slots: a kernel would prepare and play its echo train here.
  bool prep(MrProt*, SeqLim*, SeqExpo*) override {
    setPrepared();
    return true;
  }
  bool run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  int checkGradients(MrProt*, SeqLim*) override { return 1; }

  using SeqBuildBlockSEBase::adaptRefocRFAngleForRFPACB;
  using SeqBuildBlockSEBase::calculateSETiming;
  using SeqBuildBlockSEBase::getAdditionalTimeForFirstEchoSpacing;
  using SeqBuildBlockSEBase::getGSCompensatingMoment;
  using SeqBuildBlockSEBase::getIncreaseTimeBetweenADCAndRF;
  using SeqBuildBlockSEBase::getIncreaseTimeBetweenRFAndADC;
  using SeqBuildBlockSEBase::getMaxAbsGSCompensatingMoment;
  using SeqBuildBlockSEBase::getROSpoilMoment;
  using SeqBuildBlockSEBase::getSSSpoilMoment;
  using SeqBuildBlockSEBase::getTEFill;
  using SeqBuildBlockSEBase::getTimingShift;
  using SeqBuildBlockSEBase::insertROEvents;
  using SeqBuildBlockSEBase::insertTimeSlot;
  using SeqBuildBlockSEBase::selectRefocFlipangle;
  using SeqBuildBlockSEBase::setADCLoopCounter;
  using SeqBuildBlockSEBase::setPointerRFRf;
  using SeqBuildBlockSEBase::setTEFill;
  using SeqBuildBlockSEBase::updateGradientPerformance;

  // What a derived kernel sets.
  void setEchoTrainLength(long l) { m_lEchoTrainLength = l < 1 ? 1 : l; }
  void setEcho(long l) { m_lEcho = l; }

  // Read-outs of the timing the derived kernel works with.
  long echoSpacing() const { return m_lEchoSpacing; }
  long firstEchoSpacing() const { return m_lFirstEchoSpacing; }
  long exciteRTEBTime() const { return m_lExciteRTEBTime; }
  long lastEchoRTEBTime() const { return m_lLastEchoRTEBTime; }
  long minTimeRFRfToGRO() const { return m_lMinTimeRFRfToGRO; }
  long roOverlapTime() const { return m_lROOverlapTime; }
  long shiftRFRf() const { return m_lShiftRFRf; }
  long rampTimeOutside() const { return m_lRampTimeOutsideSBB_us; }
  long maxTEFills() const { return m_lMaxNoOfDifferentTEFills; }
  long generalTEFill() const { return m_lTEFill; }
  long adcLoopCounter() const { return m_lADCLoopCounter; }
  bool adcOn() const { return m_bADCOn; }
  double gsRfAmplitude() const { return m_dGSRfAmplitude; }
  long gsRfRampUp() const { return m_lGSRfRampUpTime; }
  const sGRAD_PULSE_TRAP& GSRf() const { return m_GSRf; }
  const sGRAD_PULSE_TRAP& GSs1() const { return m_GSs1; }
  const sGRAD_PULSE_TRAP& GScp() const { return m_GScp; }
  const sGRAD_PULSE_TRAP& GSs0() const { return m_GSs0; }
  sRF_PULSE* currentPulse() const { return m_pRFRf; }
  double relativeEchoColumnPosition() const { return m_dRelativeEchoColumnPosition; }
  // Sets the timing fields directly (for the widening operations).
  void setTiming(long lEchoSpacing, long lExcite, long lLastEcho, long lMinTimeRFRfToGRO, long lFirstEchoSpacing) {
    m_lEchoSpacing = lEchoSpacing;
    m_lExciteRTEBTime = lExcite;
    m_lLastEchoRTEBTime = lLastEcho;
    m_lMinTimeRFRfToGRO = lMinTimeRFRfToGRO;
    m_lFirstEchoSpacing = lFirstEchoSpacing;
  }
};

// The excitation block the factory hands out (null: the factory fails).
extern SeqBuildBlockExcitation* g_pExcitation;
SeqBuildBlockExcitation* excitationFactory(MrProt*, SeqLim*, SeqExpo*);

// Index callback: pulse 0 for echo 0, pulse 1 after it.
long firstThenSecond(long lEcho, ReorderInfo*);

class SESetup {
public:
  SESetup();
  ~SESetup();

  // A refocusing sinc pulse of the protocol's slice.
  void makeRefocusingPulse(sRF_PULSE_SINC& rf, const char* ident, long duration, double flip);
  // Installs factory, reordering, calculation limits and the pulses on the block (1 or 2).
  void install(TestSEBase& se, long lPulses);
  // install + calculateSETiming + prep (marks the block prepared).
  bool prepare(TestSEBase& se, long lPulses);

  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  KernelCalculationLimits calcLimits;
  ReorderInfo reorder{1024, -1};
  sRF_PULSE_SINC excitePulse{"ExcitePulse"};
  SeqBuildBlockExcitationRFPulse excite;
  sRF_PULSE_SINC refoc0;
  sRF_PULSE_SINC refoc1;
};

// An arbitrary refocusing pulse (2560 us, 180 degrees, 256 samples) with a sinc envelope in both
// halves of its sample memory, VERSE on with the given largest factor, prepared.
void makeVERSERefocusingPulse(sRF_PULSE_ARB& rf, const char* ident, MrProt& prot, SeqExpo& expo, double maxFactor);

// The text reached the trace service (MrTrace in the host build, fTracePut in the real-time one).
bool traced(const mrfw::trace::Capture& cap, const std::string& text);

} // namespace setest
