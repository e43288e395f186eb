#pragma once
// SeqBuildBlock: the building-block base. A block registers on its list at construction, is
// prepared per protocol and played per kernel request. The first 14 virtual slots are fixed:
// destructor, setRequestsPerMeasurement, setLastRampDownOutsideSBB, setFlipAngle, prep, run,
// getEnergyPerRequest, getDurationPerRequest, getRampTimeOutsideSBB, getRequestsPerMeasurement,
// updateGradientPerformance, addToSBBList, setbSkipOnRun, getbSkipOnRun; derived blocks append
// theirs.
//
// Failures are stored as a status code; setNLSStatus with a message traces failure codes
// ("%s %s:_NLS_0x%lx", level 2) from the framework header's position, success codes never.
// Times are us, energy Ws, gradient amplitudes mT/m, rise times us per mT/m.
#include "common/NLSStatus.h"
#include "common/SEQEnums.h"
#include "trace/SeqTrace.h"

#include <cstdint>

class MrProt;
class SeqLim;
class SeqExpo;
class sSLICE_POS;
class SBBList;
class KernelCalculationLimits;

namespace mrfw::sbb {

// Number of gradient-performance entries of a block (one per gradient event it prepares).
constexpr long kGradPerfEntries = 16;

// Default performance per gradient mode, indexed fast, normal, whisper: from the configuration.
struct GradPerformance {
  double minRiseTime[3];  // us per mT/m
  double maxMagnitude[3]; // mT/m
};
GradPerformance defaultGradPerformance();

// Source position of the status trace.
constexpr const char* kStatusTraceFile = "RuDaviduz/MrImaging/libSBB/SeqBuildBlock";
constexpr int kStatusTraceLineWithMessage = 805;
constexpr int kStatusTraceLineWithoutMessage = 801;

} // namespace mrfw::sbb

class SeqBuildBlock {
public:
  explicit SeqBuildBlock(SBBList* pSBBList = nullptr);
  SeqBuildBlock(const SeqBuildBlock&) = delete;
  SeqBuildBlock& operator=(const SeqBuildBlock&) = delete;

  // Slots 0 to 13.
  virtual ~SeqBuildBlock();
  virtual void setRequestsPerMeasurement(long lRequests) { m_lRequestsPerMeasurement = lRequests; }
  virtual void setLastRampDownOutsideSBB(bool bValue) { m_bLastRampDownOutsideSBB = bValue; }
  virtual void setFlipAngle(double dFlipAngle_deg) { m_dFlipAngle_deg = dFlipAngle_deg; }
  // The base has nothing to prepare: it marks itself prepared.
  virtual bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // The base plays nothing.
  virtual bool run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC);
  // 0 while the block is not prepared. Not const: derived blocks may select pulses, store a
  // status and store the result while they compute it.
  virtual double getEnergyPerRequest() { return isPrepared() ? m_dEnergyPerRequest_Ws : 0.0; }
  virtual long getDurationPerRequest() { return isPrepared() ? m_lDurationPerRequest_us : 0; }
  virtual long getRampTimeOutsideSBB() const { return m_lRampTimeOutsideSBB_us; }
  virtual long getRequestsPerMeasurement() const { return isPrepared() ? m_lRequestsPerMeasurement : 0; }
  // Stores the mode; derived blocks hand their events the performance of that mode.
  virtual void updateGradientPerformance(SEQ::Gradients eMode) { m_eGradientMode = eMode; }
  // Joins the list (once); null is ignored.
  virtual void addToSBBList(SBBList* pSBBList);
  virtual void setbSkipOnRun(bool bValue) { m_bSkipOnRun = bValue; }
  virtual bool getbSkipOnRun() const { return m_bSkipOnRun; }

  // Name, at most 31 characters (longer names are cut).
  void setIdent(const char* pszIdent);
  const char* getIdent() const { return m_tIdent; }

  // Status.
  NLS_STATUS getNLSStatus() const { return m_NLSStatus; }
  // Stores the code without a trace.
  BOOL setNLSStatus(long lCode) {
    m_NLSStatus = static_cast<NLS_STATUS>(lCode);
    return mrfw::isSuccess(m_NLSStatus);
  }
  // Stores the code; with iTrace non-zero and a failure code traces
  // "<function> <message>:_NLS_0x<code>" (or "<function> _NLS_0x<code>" without a message).
  // Returns true for a success code.
  BOOL setNLSStatus(long lCode, const char* pszFunction, const char* pszMessage, int iTrace) {
    m_NLSStatus = static_cast<NLS_STATUS>(lCode);
    if (iTrace != 0 && mrfw::isFailure(m_NLSStatus)) {
      const char* pszName = pszFunction ? pszFunction : "";
#if defined(SEQ_REALTIME) && SEQ_REALTIME
      const char* pszTraceFunction = __PRETTY_FUNCTION__;
#else
      const char* pszTraceFunction = pszName;
#endif
      const unsigned long ulCode = m_NLSStatus;
      if (pszMessage) {
        SEQ_TRACE_AT(2, mrfw::sbb::kStatusTraceFile, mrfw::sbb::kStatusTraceLineWithMessage,
                     pszTraceFunction, "%s %s:_NLS_0x%lx", pszName, pszMessage, ulCode);
      } else {
        SEQ_TRACE_AT(2, mrfw::sbb::kStatusTraceFile, mrfw::sbb::kStatusTraceLineWithoutMessage,
                     pszTraceFunction, "%s _NLS_0x%lx", pszName, ulCode);
      }
    } else if (mrfw::isFailure(m_NLSStatus) && pszMessage != nullptr) {
      // Kept for a driver that shows why a step failed when nothing was traced.
      mrfw::trace::noteUntraced(pszFunction, pszMessage, m_NLSStatus);
    }
    return mrfw::isSuccess(m_NLSStatus);
  }

  // Prepared state: words one and two; the third word is free for derived blocks.
  bool isPrepared() const { return m_iPrepared != 0; }
  void setPrepared() {
    m_iPrepared = 1;
    m_iPrepared2 = 1;
  }
  void resetPrepared() {
    m_iPrepared = 0;
    m_iPrepared2 = 0;
  }

  // Ramp hand-over: the last ramp-down played by the following block, at preparation and at run.
  bool getbLastRampDownOutsideSBB() const { return m_bLastRampDownOutsideSBB; }
  void setRTLastRampDownOutsideSBB(bool bValue) { m_bRTLastRampDownOutsideSBB = bValue; }
  bool getRTLastRampDownOutsideSBB() const { return m_bRTLastRampDownOutsideSBB; }

  // Calculation limits (borrowed); false for null, which keeps the previous pointer.
  bool setPointerToCalculationLimits(KernelCalculationLimits* pLimits);
  KernelCalculationLimits* getPointerToCalculationLimits() const { return m_pCalcLimits; }

  // Start time of the block within the open event block, us.
  void setStartTimeInEventBlock(long lStart_us) { m_lStartTimeInEventBlock_us = lStart_us; }
  long getlStartTimeInEventBlock() const { return m_lStartTimeInEventBlock_us; }

  // Gradient performance per entry i (0..15): modes 1/2/4 read their column, 17/18/20 the GSWD
  // pair. An entry outside 0..15 or an unknown mode counts mrfw::Fault::IndexOutOfRange and
  // reads entry 0 or the normal mode.
  double getMinRiseTime(SEQ::Gradients eMode, long i) const;
  double getMaxMagnitude(SEQ::Gradients eMode, long i) const;
  // Values indexed fast, normal, whisper. setMinRiseTimes with entry -1 sets every entry.
  void setMinRiseTimes(const double adValue[3], long i);
  void setMaxMagnitudes(const double adValue[3], long i);
  void setMinRiseTimeGSWD(double dValue, long i);
  void setMaxMagnitudeGSWD(double dValue, long i);
  // Every entry from the configuration's gradient modes, GSWD = normal (the state of a new block).
  void setDefaultGradientPerformance();
  // The GSWD pair of every entry from the protocol's gradient mode (without the GSWD bit): its
  // rise time times the configuration's gswdFactor and its magnitude. False for a null protocol.
  bool setGSWDGradientPerformance(MrProt* pMrProt, SeqLim* pSeqLim);
  // True when the mode differs from the one last given to updateGradientPerformance.
  bool didGradPerfChange(SEQ::Gradients eMode) const { return eMode != m_eGradientMode; }
  SEQ::Gradients getGradientMode() const { return m_eGradientMode; }

  double getFlipAngle() const { return m_dFlipAngle_deg; }

protected:
  void setDurationPerRequest(long lDuration_us) { m_lDurationPerRequest_us = lDuration_us; }
  void setEnergyPerRequest(double dEnergy_Ws) { m_dEnergyPerRequest_Ws = dEnergy_Ws; }

  int32_t m_iPrepared = 0;
  int32_t m_iPrepared2 = 0;
  int32_t m_iState3 = 0;

  char m_tIdent[32] = {};
  NLS_STATUS m_NLSStatus = SEQU_NORMAL;
  long m_lDurationPerRequest_us = 0;
  double m_dEnergyPerRequest_Ws = 0.0;
  long m_lRequestsPerMeasurement = 0;
  long m_lRampTimeOutsideSBB_us = 0;
  bool m_bLastRampDownOutsideSBB = false;
  bool m_bRTLastRampDownOutsideSBB = false;
  bool m_bSkipOnRun = false;
  double m_dFlipAngle_deg = 0.0;
  KernelCalculationLimits* m_pCalcLimits = nullptr;
  long m_lStartTimeInEventBlock_us = 0;
  SEQ::Gradients m_eGradientMode = SEQ::GRAD_NORMAL;

private:
  static long entry(long i);

  double m_adMinRiseTime[mrfw::sbb::kGradPerfEntries][3] = {};
  double m_adMaxMagnitude[mrfw::sbb::kGradPerfEntries][3] = {};
  double m_adMinRiseTimeGSWD[mrfw::sbb::kGradPerfEntries] = {};
  double m_adMaxMagnitudeGSWD[mrfw::sbb::kGradPerfEntries] = {};
  SBBList* m_pSBBList = nullptr;
  friend class SBBList;
};
