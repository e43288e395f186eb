#pragma once
// SeqLoop: the measurement loop. It walks repetitions, concatenations, slices, partitions and lines
// and calls the sequence's kernel once per kernel request, through the callback given to
// run_new/check or, with a null callback, through the stored SeqRunKernel.
//
// Walk of run_new (K = ceil(slices / C); concatenation c holds the chronological slices k with
// k mod C = c; L, P the lines and partitions as walked):
//   for meas 0..repetitions:            runRepetitionLoop (repetition delay before meas >= 1)
//    for conc c:                        runConcatenationLoop
//     preparing scans (mode 0x1, readouts off), phase-correction scans (0x2, centre line),
//     separate reference scans (0x4, lines 0..ref-1)            runPreparingScans, ...
//     form 4: for s in c, avg long-term, p, l, avg short-term:
//             [trigger] phases x KC x runKernel(s, p, l), then the call's fill end when n_c > 1
//     form 2: for avg long-term, p, l, avg short-term:
//             [trigger] runOuterSliceLoop (for s in c: phases x KC x runKernel), insertTRFillEnd
// Every step is virtual and calls the next through this, so a derived loop replaces one step.
//
// Before each call the loop writes the acquisition, slice, partition, line, phase and repetition
// counters into the readout's header, MDH_LASTSCANINCONCAT / MDH_LASTSCANINMEAS on the last imaging
// call of a concatenation / measurement (cleared otherwise) and MDH_PHASCOR on phase-correction
// calls. The loop's own blocks (inversion with its TI fill) play once per call period.
//
// Times: a call lasts a1 + TR fill (TrTiFillTimes); the loop adds its own blocks, the fill end,
// trigger waits and repetition delays, and counts the sequence's quick saturations
// (setlQuickSatTimePerConcat_us) once per pass over the slices and phase (they play with every
// kernel call of the slices they fall on). The measurement-time getters walk the same loops without
// playing, so what they report is what run_new plays.
#include "common/NLSStatus.h"
#include "common/SEQEnums.h"
#include "loops/MeasCounter.h"
#include "loops/RetroGating.h"
#include "protocol/MrProt.h"
#include "rt/sRF_PULSE.h"
#include "sbb/Saturation.h"
#include "seqif/EntryPoints.h"

#include <vector>

class MrProt;
class SeqLim;
class SeqExpo;
class SEQData;
class sSLICE_POS;
class sREADOUT;
class SeqRunKernel;

namespace mrfw {

// Name of the reconstruction-programs folder as the system writes it (compared byte for byte).
constexpr const char* kVexaProgsPlaceholder = "%ValdrinVexaProgs%";

namespace loop {

// Kernel-mode bits handed to the kernel.
constexpr long kModePreparing = 0x1;
constexpr long kModePhaseCorrection = 0x2;
constexpr long kModeImaging = 0x4;
constexpr long kModeCheck = 0x8;
constexpr long kModeReserved = 0x10;     // a second phase-correction kind; never set here
constexpr long kModeWakeup = 0x20;       // real-time build: first kernel after a respiratory trigger
constexpr long kModeWhileWaiting = 0x40; // repeated while waiting for a trigger

// Status codes.
constexpr NLS_STATUS kLoopOk = 0x28240001u;
constexpr NLS_STATUS kInvalidSetting = 0xE8240001u; // a setting or argument the loop cannot walk
constexpr NLS_STATUS kNoKernel = 0xE8240002u;       // neither callback nor run kernel
constexpr NLS_STATUS kNegativeTIFill = 0xE824000Bu;
constexpr NLS_STATUS kNegativeTRFill = 0xE824000Cu;
constexpr NLS_STATUS kTooManyCalls = 0xE824000Du; // more kernel calls than the loop walks

// The most kernel calls a prepared scan (all measurements) may play: about three days of scanning
// at a 1 ms TR. A protocol beyond it fails prep instead of walking (and playing) for days.
constexpr long kMaxScanCalls = 1L << 28;
// Entries of the protocol's repetition-delay array, and the longest delay the loop plays (ms).
constexpr long kRepetitionDelays = 64;
constexpr long kMaxRepetitionDelay_ms = 24L * 3600L * 1000L;

constexpr long kMaxCheckPairs = 1024;
constexpr long kMaxConcatenations = 128;
// The loop's inversion (inversion 1 slice-selective, 2 non-selective): one pulse of this length.
constexpr long kInversionDuration_us = 10240;

} // namespace loop
} // namespace mrfw

class SeqLoop {
public:
  SeqLoop();
  SeqLoop(const SeqLoop&) = delete;
  SeqLoop& operator=(const SeqLoop&) = delete;

  // ---- virtual slots, in order ----
  virtual ~SeqLoop();
  // Reads the protocol (slices, concatenations, averages, repetitions, TR, physiology) and the
  // settings; false with the status member on an invalid setting.
  virtual bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // Plays the measurement. False on the first failure (the callback's, a block's or the loop's
  // status, in the status member); an open event block is then discarded.
  virtual bool run_new(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                       sSLICE_POS* asSLC, sREADOUT* pADC);
  // Plays the registered check pairs for slice 0 of concatenation 0 with mode 0x8, then clears
  // the pairs.
  virtual bool check(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                     sSLICE_POS* asSLC, sREADOUT* pADC);
  // TR and TI fill times from the sequence's times (us): a1 one kernel call per slice, a2 calls per
  // slice and TR, a3/a4 call start to the excitation the TI refers to, a5 kernel remainder, a6 time
  // before the kernel. *plNegativeFillTime: the missing time on failure (0xE824000B TI,
  // 0xE824000C TR), else 0.
  virtual bool TrTiFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelTime,
                             long lCallsPerSlice, long lTimeToTI1, long lTimeToTI2, long lKernelRest,
                             long lTimeBeforeKernel, long* plNegativeFillTime);
  // Time and energy queries.
  virtual double getMeasurementTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim, MeasCounter lMeas = 0);
  virtual void setdMeasureTimeUsec(double dTime_us, MeasCounter lMeas = 0);
  virtual double getTotalMeasTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim);
  // Kernel requests of one measurement when each call plays lLinesPerCall lines. The first call
  // after prep fixes the loop's lines per call n_c.
  virtual long getKernelRequestsPerMeasurement(SeqLim* pSeqLim, long lLinesPerCall = 1);
  virtual long calcKernelRequestsPerMeasurement(SeqLim* pSeqLim, long lLinesPerCall);
  // RF energy of one play of the loop's magnetization preparation (inversion), Ws.
  virtual double getRfEnergyRecovery() const;
  virtual double getRfEnergyDB() const { return 0.0; }
  virtual double getOptfsEnergy() const { return m_dOptfsEnergy_Ws; }
  // RF energy of the loop's own blocks per TR of concatenation lConc (below 0 or beyond the
  // concatenations: the average over them; the base plays the same blocks in every one).
  virtual double getEnergyPerTR_Ws(long lConc = -1) const;
  virtual double getdTotalRfEnergyPATRefScan() const { return 0.0; }
  // RF energy (Ws) of the loop's own blocks over the whole scan of the prepared protocol, as the
  // run plays them (the inversions of every measurement); 0 before prep.
  double getEnergy(const MrProt* pMrProt);
  // n readouts per kernel: n x 8 x columns x channels x calls per TR / TR (MB/s).
  virtual double getDataRateMBytePerSec(MrProt* pMrProt, SeqLim* pSeqLim, long lReadoutsPerKernel);
  // Reconstruction program: the online program up to recon.onlineRate_MBps, else the offline one.
  virtual bool setVexaProgram(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double dDataRate_MBps,
                              SEQ::ReorderingScheme eScheme);
  // Fill times from the values TrTiFillTimes stored.
  virtual bool calcFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // The loop's own fat-saturation preparation (optfs): switched on, prep prepares the optfs
  // block for the protocol, and every kernel call at which the saturation blocks are due first
  // plays the lead time, the block and the dwell time (the measurement time leaves them to the
  // sequence, which adds getOptfsDuration per saturation request). Off (default): nothing plays.
  virtual void setbOptfs(bool bOn) { m_bOptfs = bOn; }
  virtual bool getbOptfs() const { return m_bOptfs; }
  // Fat-suppression preparation (optfs) interface: the dwell time between the optfs block and
  // the kernel call, the preparation and jitter flags. The duration is lead + block + dwell while
  // the loop plays its optfs block, else 0; the energy that of one play of the block. The lead
  // time (a wait before the block, default 0) lets the gradients of the previous kernel end.
  virtual void setOptfsDwellTime(long lDwell_us) { m_lOptfsDwellTime_us = lDwell_us; }
  void setOptfsLeadTime(long lLead_us) { m_lOptfsLead_us = lLead_us > 0 ? lLead_us : 0; }
  long getOptfsLeadTime() const { return m_lOptfsLead_us; }
  virtual long getOptfsDwellTime() const { return m_lOptfsDwellTime_us; }
  virtual void setOptfsJitterFlag(bool b) { m_bOptfsJitter = b; }
  virtual bool getOptfsJitterFlag() const { return m_bOptfsJitter; }
  virtual void setOptfsPrepflag(bool b) { m_bOptfsPrep = b; }
  virtual bool getOptfsPrepflag() const { return m_bOptfsPrep; }
  virtual long getOptfsDuration() const {
    return m_lOptfsBlock_us > 0 ? m_lOptfsLead_us + m_lOptfsBlock_us + m_lOptfsDwellTime_us : 0;
  }
  // The time (ms) between the fat-saturation pulses that the flip angle of the loop's own fat
  // saturation is adapted to: stored (the stand-in loop plays no fat saturation of its own, so no
  // angle changes); false for a time that is not a positive number.
  bool AdaptOptfsPrepFlipAngle(double dTime_ms, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  double getdOptfsAdaptTime_ms() const { return m_dOptfsAdaptTime_ms; }
  // The loop's own preparation blocks, for the sequences' timing (RF durations) and for derived
  // loops that play them: the slice-selective inversion (the interleaved inversion-recovery loop
  // plays it; the base's own inversion is the pulse of kInversionDuration_us), the fat saturation,
  // magnetization transfer and regional saturation (the base loop plays none of these three).
  SeqBuildBlockIRsel& getIRselBlock() { return m_IRsel; }
  SeqBuildBlockOptfs& getOptfsBlock() { return m_Optfs; }
  SeqBuildBlockMSat& getMSatBlock() { return m_MSat; }
  SeqBuildBlockRSat* getpRSatBlock() { return &m_RSat; }
  // The RF time (us) per play of the loop's own fat-saturation, magnetization-transfer and
  // regional-saturation blocks (-1: no regional-saturation block). The base loop plays none of
  // them, so no RF time; a derived loop that plays them answers with their blocks' RF durations.
  virtual long getOptfsRFDuration() const { return 0; }
  virtual long getMSatRFDuration() const { return 0; }
  virtual long getRSatRFDuration() const { return -1; }
  // Bookkeeping clock of the run (us since run_new started): the loop adds its own blocks, fills
  // and waits; the sequence adds the time of what it plays (addToRTClock_us).
  virtual long getRTClock_us() const { return m_lRTClock_us; }
  virtual void addToRTClock_us(long lTime_us) { m_lRTClock_us += lTime_us; }
  virtual long ct_adjUpdate() { return 0; }
  // The adjustment-update value for the first event block of a call: in move-during-scan mode 4
  // the protocol's bits (stored XOR 15; 8 renews the gradient offsets, 1 the frequency while the
  // table moves), else 0.
  virtual long ct_adjUpdate(const MrProt* pMrProt);
  // Hook before each kernel call for loops that move the slice: asSLC is the sequence's array of
  // slice positions (the call uses entry getlSlicePosIndex()), pADC the kernel's readout. The base
  // keeps the position.
  virtual bool adaptSLICE_POS(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC, sREADOUT* pADC);

  // Run steps.
  virtual bool runRepetitionLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool runConcatenationLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool runPreparingScans(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool runPhaseCorrectionScans(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // Form 4 inner loops of one slice; form 2 one pass over the slices for (partition, line).
  virtual bool runInnerSliceLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSlice);
  // One pass over the current concatenation's slices (form 2): for each slice the slice counters,
  // then runKernelCallsLoop. The pass's kernel mode, partition and line are the loop's
  // (getlPassKernelMode, getlPartitionCounter, getlLineCounter). In the dry walk the callback,
  // the positions and the readout are null.
  virtual bool runOuterSliceLoop(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                 sSLICE_POS* asSLC, sREADOUT* pADC);
  // One call period: the loop's own blocks, phases x KC kernel calls of a slice (form 4) or the
  // pass (form 2), then the fill end.
  virtual bool runCallPeriod(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode,
                             long lSlice, long lPartition, long lLine);
  // The phases x KC kernel calls of the current slice (getlSliceCounter) through runKernel.
  virtual bool runKernelCallsLoop(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                  sSLICE_POS* asSLC, sREADOUT* pADC);
  // One kernel request with the call's state set (kernel mode, slice-position index, partition and
  // line counters, header flags): writes the readout's header, adaptSLICE_POS, then the callback
  // (or, with a null callback, the stored SeqRunKernel). The dry walk counts its time instead.
  virtual bool runKernel(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                         sSLICE_POS* asSLC, sREADOUT* pADC);
  virtual bool runTrigHaltAndTrigDelay(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // The imaging loops of the current concatenation.
  virtual bool RunInnerLoops(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // The preparing time in call periods (rounded up), so that the preparing scans last it.
  virtual long calcPreparingScans(MrProt* pMrProt, SeqLim* pSeqLim);
  // The duration of one kernel call period: TR, in form 4 TR per line of the call.
  virtual long callPeriod_us() const;
  virtual long calcTrigHaltDuration(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool prepLoopBlocks(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  virtual bool runLoopBlocks(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSlice);
  // Whether the next imaging call waits for a trigger: method 2 with signal 2/4/8 once per pass
  // over the slices (kernel counter a multiple of the slices), signal 16 at every trigger point.
  // Before a respiratory wait the loop plays N_resp + 1 passes over the slices with mode 0x40 (the
  // last line and partition, readouts off); the sequence accounts for their time and energy, so
  // the measurement-time getters leave them out.
  virtual bool performStandardECG(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual bool insertTRFillEnd(long lFillEnd_us);
  virtual bool runPATRefScanLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // Records the data (stand-in: mrfw_receivedCount()); true.
  virtual bool receive(SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQData& rData);

  // ---- 3D-E slots (a derived loop replaces the walk of one measurement) ----
  // The imaging loops of the current concatenation of one measurement: the base walks them as
  // RunInnerLoops does (the reorder entries in table order when N_reo is set).
  virtual bool run3dELoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // One scan of the kernel point index (getlKernelPointIndex) in the scan kernel mode
  // (setlScanKernelMode), callback form: imaging (0x4) plays averages x one call period per slice
  // of the concatenation, a preparing scan (0x1) one call period per slice; each run waits for a
  // trigger first when performStandardECG asks for it. The point is handed to the kernel as its line argument
  // (partition 0). The callback, when not null, replaces the run's kernel for this scan. The last
  // call of the scan carries the last-in-concatenation / last-in-measurement states the caller set
  // (setLastScanStates); no other call does.
  bool runSingleScan(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                     sSLICE_POS* asSLC, sREADOUT* pADC);
  // Timing of the prepared protocol into the timing results below (base: the dry walk's times).
  virtual void calcKernelRequestsPerMeasurement(MrProt* pMrProt, SeqLim* pSeqLim);
  virtual void calcMeasurementTimeUsec(MrProt* pMrProt, SeqLim* pSeqLim);
  // Relevant ADCs and the ADC counter step (base: untriggered 0 and 0; triggered the imaging
  // readouts of one measurement and step 1).
  virtual void calcNoOfRelevantADCs(MrProt* pMrProt, SeqLim* pSeqLim);

  // ---- settings (before prep) ----
  void setRunKernel(SeqRunKernel* pRunKernel) { m_pRunKernel = pRunKernel; }
  SeqRunKernel* getRunKernel() const { return m_pRunKernel; }
  void setdSliceDelay_us(double v) { m_dSliceDelay_us = v; }
  double getdSliceDelay_us() const { return m_dSliceDelay_us; }
  void setdDistFacMinIfConcNo(double v) { m_dDistFacMinIfConcNo = v; }
  double getdDistFacMinIfConcNo() const { return m_dDistFacMinIfConcNo; }
  // 4 sequential, 2 interleaved; 0 (default) takes the protocol's multi-slice mode.
  void setlMultiSliceForm(long v) { m_lMultiSliceForm = v; }
  long getlMultiSliceForm() const { return m_lMultiSliceForm; }
  // us; preparing scans = ceil(time / TR) (so 1 gives one preparing scan at any TR).
  void setlPreparingTime(long v) { m_lPreparingTime = v; }
  long getlPreparingTime() const { return m_lPreparingTime; }
  void setPhaseCorScans(bool v) { m_bPhaseCorScans = v; }
  bool getPhaseCorScans() const { return m_bPhaseCorScans; }
  void setlTrigMode(long v) { m_lTrigMode = v; }
  long getlTrigMode() const { return m_lTrigMode; }
  void setlRespKernelsWhileWaiting(long v) { m_lRespKernelsWhileWaiting = v; }
  long getlRespKernelsWhileWaiting() const { return m_lRespKernelsWhileWaiting; }
  void setbRespGateEveryKernel(bool v) { m_bRespGateEveryKernel = v; }
  bool getbRespGateEveryKernel() const { return m_bRespGateEveryKernel; }
  void setbRespTrace(bool v) { m_bRespTrace = v; }
  bool getbRespTrace() const { return m_bRespTrace; }
  void setlPhases(long v) { m_lPhases = v; }
  long getlPhases() const { return m_lPhases; }
  void setLinesToMeasure(long v) { m_lLinesToMeasure = v; }
  long getLinesToMeasure() const { return m_lLinesToMeasure; }
  void setPartitionsToMeasure(long v) { m_lPartitionsToMeasure = v; }
  long getPartitionsToMeasure() const { return m_lPartitionsToMeasure; }
  // Non-zero: the line loop walks the reordering entries (line argument = entry index, P = 1).
  void setlReorderEntries(long v) { m_lReorderEntries = v; }
  long getlReorderEntries() const { return m_lReorderEntries; }
  void setlSliceAdjCalls(long v) { m_lSliceAdjCalls = v; }
  long getlSliceAdjCalls() const { return m_lSliceAdjCalls; }
  void setKernelCallsLoopLength(long v) { m_lKernelCallsLoopLength = v; }
  long getKernelCallsLoopLength() const { return m_lKernelCallsLoopLength; }
  void setlKernelCallsOffset(long v) { m_lKernelCallsOffset = v; }
  long getlKernelCallsOffset() const { return m_lKernelCallsOffset; }
  void setbMultiLineCalls(bool v) { m_bMultiLineCalls = v; }
  bool getbMultiLineCalls() const { return m_bMultiLineCalls; }
  // 0 none, 1 separate reference scans in the first measurement, 2 in every measurement.
  void setePATRefScanLoopMode(long v) { m_ePATRefScanLoopMode = v; }
  long getePATRefScanLoopMode() const { return m_ePATRefScanLoopMode; }
  void setlQuickSatTimePerConcat_us(long v) { m_lQuickSatTimePerConcat_us = v; }
  long getlQuickSatTimePerConcat_us() const { return m_lQuickSatTimePerConcat_us; }
  void setbQuickSatsInKernel(bool v) { m_bQuickSatsInKernel = v; }
  bool getbQuickSatsInKernel() const { return m_bQuickSatsInKernel; }
  void setlQuickSatOffset(long v) { m_lQuickSatOffset = v; }
  long getlQuickSatOffset() const { return m_lQuickSatOffset; }
  void setbSegmentedLinesOrPartitions(bool v) { m_bSegmentedLinesOrPartitions = v; }
  bool getbSegmentedLinesOrPartitions() const { return m_bSegmentedLinesOrPartitions; }
  // Segment mode of a kernel that plays a whole segment train per request: one line per request
  // (1, 0) or several (0, 1). Stored and readable; the walk is the same.
  void setSegmentMode(long lSingleLine, long lMultiLine) {
    m_lSingleLineRequests = lSingleLine;
    m_lMultiLineRequests = lMultiLine;
  }
  long getlSingleLineRequests() const { return m_lSingleLineRequests; }
  long getlMultiLineRequests() const { return m_lMultiLineRequests; }
  // Reads the loop's registry settings: none here.
  void initRegistryEntries() {}

  // Switches a sequence sets at initialisation (stored and readable unless said):
  // - RF spoiling (on: the interleaved inversion-recovery loop checks the RF-spoiling phase against
  //   the previous slice before each excitation, fSUVerifyRFSpoil with getadRFSpoilValues);
  // - effective TR (on, with physiology triggering: the loop marks the effective TR's begin and end
  //   in the readout header), and the effective-TR set-up of the chemical saturation;
  // - the loop's own spoiler (on: the loop's spoiler time getSpoilGradTime() counts with each
  //   kernel; the stand-in loop plays no spoiler, its time is 0);
  // - inversions in the preparing scans (on, the default: the loop's inversions play in the
  //   preparing scans as in the imaging scans; off: the preparing scans play only their time);
  // - the loop-counter dump (debug output);
  // - the forced phase-stabilisation scan (on: a phase-stabilisation call per slice counts in the
  //   kernel requests as when the protocol asks for it), before the preparing scans, per slice and
  //   after the kernel.
  void setbRFSpoiling(bool v) { m_bRFSpoiling = v; }
  bool getbRFSpoiling() const { return m_bRFSpoiling; }
  void setbEffectiveTR(bool v) { m_bEffectiveTR = v; }
  bool getbEffectiveTR() const { return m_bEffectiveTR; }
  void setEffectiveTRForR_CSat(long lOn, long lCSatPerTR, double dFactor) {
    m_lEffectiveTRForRCSat = lOn;
    m_lEffectiveTRCSatPerTR = lCSatPerTR;
    m_dEffectiveTRCSatFactor = dFactor;
  }
  long getlEffectiveTRForR_CSat() const { return m_lEffectiveTRForRCSat; }
  long getlEffectiveTRCSatPerTR() const { return m_lEffectiveTRCSatPerTR; }
  double getdEffectiveTRCSatFactor() const { return m_dEffectiveTRCSatFactor; }
  void setbLoopSpoiler(bool v) { m_bLoopSpoiler = v; }
  bool getbLoopSpoiler() const { return m_bLoopSpoiler; }
  long getSpoilGradTime() const { return 0; }
  // With inversion 1 (slice-selective) the loop plays its slice-selective inversion block
  // (getIRselBlock, its thickness factor as the sequence sets it) on each slice's own position
  // before that slice's kernel calls, once per slice and call period, so every slice's TI is the TI
  // set; also in the interleaved form, where each slice's inversion and TI fill then precede its
  // own calls. Off: one non-selective pulse per call period (the earlier sequences' timing).
  void setSelectiveIRPerSlice(bool v) { m_bSelectiveIRPerSlice = v; }
  bool getSelectiveIRPerSlice() const { return m_bSelectiveIRPerSlice; }
  void setbInversionInPreparingScans(bool v) { m_bInversionInPreparingScans = v; }
  bool getbInversionInPreparingScans() const { return m_bInversionInPreparingScans; }
  void setbLoopCounterDump(bool v) { m_bLoopCounterDump = v; }
  bool getbLoopCounterDump() const { return m_bLoopCounterDump; }
  void setbForcePhaseStabScan(bool v) { m_bForcePhaseStabScan = v; }
  bool getbForcePhaseStabScan() const { return m_bForcePhaseStabScan; }
  void setbPhaseStabBeforePreparingScans(bool v) { m_bPhaseStabBeforePreparingScans = v; }
  bool getbPhaseStabBeforePreparingScans() const { return m_bPhaseStabBeforePreparingScans; }
  void setbPhaseStabPerSlice(bool v) { m_bPhaseStabPerSlice = v; }
  bool getbPhaseStabPerSlice() const { return m_bPhaseStabPerSlice; }
  void setbPhaseStabAfterKernel(bool v) { m_bPhaseStabAfterKernel = v; }
  bool getbPhaseStabAfterKernel() const { return m_bPhaseStabAfterKernel; }

  // Settings and values of the angiography loop's preparation (stored and readable unless said):
  // preparing-scan time in us (when above 0 it takes the place of the ms setting: preparing scans
  // = ceil(time / TR)) and mode (0 every measurement, 1 the first only); the countdown mode (0
  // before every measurement, 1 before the first, 2 never); lines per saturation (above 0: the
  // sequence's preparation blocks are due on every n-th preparing and every n-th imaging call of
  // a concatenation, see isPrepBlocksDue); kernel calls per trigger (above 1: an ECG, pulse or external trigger waits
  // once per that many passes over the slices); the needed TR.
  void setlPreparingTimeUsec(long v) { m_lPreparingTime_us = v; }
  long getlPreparingTimeUsec() const { return m_lPreparingTime_us; }
  void setePerformPreparingScans(long v) { m_lPerformPreparingScans = v; }
  long getePerformPreparingScans() const { return m_lPerformPreparingScans; }
  void setPerformTokTokTok(long v) { m_lPerformTokTokTok = v; }
  long getPerformTokTokTok() const { return m_lPerformTokTokTok; }
  void setlLinesPerSat(long v) { m_lLinesPerSat = v; }
  long getlLinesPerSat() const { return m_lLinesPerSat; }
  void setlKernelCallsPerTrigger(long v) { m_lKernelCallsPerTrigger = v; }
  long getlKernelCallsPerTrigger() const { return m_lKernelCallsPerTrigger; }
  // Off (default): an ECG, pulse or external trigger waits the trigger delay + max(0, RR - scan
  // window). On (with a present signal of period RR): the first trigger of a run waits the
  // trigger delay, each further one until the next beat, RR after the last one or a whole number
  // of RR later when what played since took longer, and then the trigger delay; so all triggers
  // lie whole beats apart, also across measurements. getTrigHaltDuration() is then the wait
  // between the trigger groups of a measurement.
  void setbTriggerOnBeat(bool b) { m_bTriggerOnBeat = b; }
  bool getbTriggerOnBeat() const { return m_bTriggerOnBeat; }
  void setlNeededTR(long v) { m_lNeededTR_us = v; }
  long getlNeededTR() const { return m_lNeededTR_us; }
  // TI that would make the protocol valid (0 when valid), and the shortest TR of a derived loop's
  // timing (0 when it keeps none); written by derived loops' fill-time calculations.
  void setlNeededTI(long v) { m_lNeededTI_us = v; }
  long getlNeededTI() const { return m_lNeededTI_us; }
  void setlTRMin(long v) { m_lTRMin_us = v; }
  long getlTRMin() const { return m_lTRMin_us; }
  // The acoustic countdown before a measurement: the stand-in has no countdown block, its time is
  // 0 and nothing plays. No noise measurement is made either.
  long getTokTokTokTime() const { return 0; }
  bool isNoiseMeasurement() const { return false; }
  long getNoiseMeasTime() const { return 0; }
  // Separate parallel-imaging reference scans of one measurement (us): reference calls x TR.
  long getlDurationPATRefScan() const { return m_lRefScans * m_lSlices * m_lTR_us; }
  // Time the loop adds per kernel call (its own blocks), us.
  long getScanTimeAdditional() const { return getlAddedTimePerKernel_us(); }
  // Smallest TR the prepared fills allow: for one kernel call (call period / calls per period,
  // form 4) and for the run loop (one pass over the slices of a concatenation, form 2); 0 before
  // TrTiFillTimes.
  long getlMinTRKernel_us() const;
  long getlMinTRRunLoop_us() const;
  long getlMinTI_us() const;
  // TR the prepared fills need: the larger of the two minima above (0 before TrTiFillTimes).
  long getlTRneeded() const;
  // Steady-state trigger state of the run (never set by the stand-in).
  bool isSteadyStateTrigger() const { return m_bSteadyStateTrigger; }

  // Check pairs: one pair appended (room for 1024; false when full). check clears the list.
  bool setPairsOfLinesPartitionToCheck(long lLine, long lPartition);
  long getNoOfPairsToCheck() const { return static_cast<long>(m_aCheckPairs.size()); }
  // Lists played as (line[i mod n], partition[i mod m]) for i < max(n, m), after the pairs.
  bool setlinesToCheck(long n);
  bool setlineNoToCheck(long i, long lLine);
  bool setpartitionsToCheck(long m);
  bool setparNoToCheck(long i, long lPartition);

  // Continuous-table helpers.
  // 0x28140001 unless move-during-scan mode 4 with 3D (0xEE14000D).
  static NLS_STATUS ct_try_prot(const MrProt* pMrProt, bool bPlain);
  // Adds one RF block of the given energy to the export record.
  static NLS_STATUS ct_exportRFBlocks(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double dEnergy_Ws);
  // Prepares rSLC for the table position at lTime_us of the run clock. In move-during-scan mode 4
  // the table moves (move-during-scan slice count) slice pitches per (segment count, at least 1)
  // first TRs, towards the reference table position; the pitch is the thickness of slice group
  // 0's first slice x (1 + its distance factor), and the slice moves along the transverse axis.
  // dAngle (rad) is added to the slice's in-plane rotation. With a readout, its header receives the
  // moved position and the orientation quaternion of the slice's matrix (rows phase, read, slice
  // direction), MDH_SWAPPED for a rotation above 0.01 rad, and the slice data become valid.
  // 0x28140001; 0xE8250021 for a slice index outside the series or a normal that gives no
  // direction (the slice position's status); 0xEE14000D for a null protocol, or in mode 4 a first
  // TR not above 0 or no slice group. The protocol is not changed.
  static NLS_STATUS prepSLICE_POS(sSLICE_POS& rSLC, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                  long lTime_us, double dAngle, sREADOUT* pADC);
  // Traces the text under debug bits 0x100010 of the limits' debug mask as prep found it.
  void ShowEvent(const char* pszText) const;

  // ---- role state (valid during a call, or after prep) ----
  NLS_STATUS getNLSStatus() const { return m_NLSStatus; }
  void setNLSStatus(NLS_STATUS status) { m_NLSStatus = status; }
  // Kernel mode of the current call (with the wake-up bit), and of the current loop pass.
  long getlKernelMode() const { return m_lKernelMode; }
  void setlKernelMode(long v) { m_lKernelMode = v; }
  long getlPassKernelMode() const { return m_lPassKernelMode; }
  void setlPassKernelMode(long v) { m_lPassKernelMode = v; }
  // Partition and line (or reordering entry) of the current pass and call.
  long getlPartitionCounter() const { return m_lPartitionCounter; }
  void setlPartitionCounter(long v) { m_lPartitionCounter = v; }
  long getlLineCounter() const { return m_lLineCounter; }
  void setlLineCounter(long v) { m_lLineCounter = v; }
  // Slice counters of the current call: the slice-position index the call uses (its entry of the
  // sequence's positions; the callback's slice), the slice counter within the concatenation, the
  // inner slice-loop counter and length (a pass over the slices: counter j of K), the phase
  // (further) loop counter and the kernel-calls counter. A derived loop that walks its own order
  // writes them before runKernelCallsLoop; getlSliceCounter() is the chronological slice.
  long getlSlicePosIndex() const { return m_lSlicePosIndex; }
  void setlSlicePosIndex(long v) { m_lSlicePosIndex = v; }
  void setlSliceCounter(long v) { m_lSliceCounter = v; }
  long getlSliceCounterInConcat() const { return m_lSliceCounterInConcat; }
  void setlSliceCounterInConcat(long v) { m_lSliceCounterInConcat = v; }
  long getlInnerSliceCounter() const { return m_lInnerSliceCounter; }
  void setlInnerSliceCounter(long v) { m_lInnerSliceCounter = v; }
  long getlInnerSliceLength() const { return m_lInnerSliceLength; }
  void setlInnerSliceLength(long v) { m_lInnerSliceLength = v; }
  long getlPhaseCounter() const { return m_lPhase; }
  void setlPhaseCounter(long v) { m_lPhase = v; }
  long getlKernelCallsCounter() const { return m_lKernelCallsCounter; }
  void setlKernelCallsCounter(long v) { m_lKernelCallsCounter = v; }
  // First excitation of a concatenation's block (interleaved inversion recovery), cleared after
  // each kernel of the block.
  bool isFirstExcitation() const { return m_bFirstExcitation; }
  void setFirstExcitation(bool v) { m_bFirstExcitation = v; }
  // The loop's inversions play in the current pass (the protocol has an inversion, and the pass is
  // not a preparing pass with inversions in the preparing scans off); else they play their time.
  bool isInversionActive() const { return m_bInversionActive; }
  void setInversionActive(bool v) { m_bInversionActive = v; }
  // The call is the first of its slice in the current concatenation of this measurement (while a
  // caller plays single scans, the state it set with setFirstScanInSlice).
  bool isFirstScanInSlice() const;
  // Physiology: the method of signal 1 (2 triggering).
  long getlPhysioMethod() const { return m_lPhysioMethod; }
  long getlPhysioSignal() const { return m_lPhysioSignal; }
  // Effective-TR toggle (0, 1, 0, ... over the excitations that mark the effective TR).
  long getlEffectiveTRToggle() const { return m_lEffectiveTRToggle; }
  void setlEffectiveTRToggle(long v) { m_lEffectiveTRToggle = v; }
  // RF-spoiling values handed to fSUVerifyRFSpoil: phase, increment, the previous slice's phase
  // and increment, its position (sag, cor, tra) and normal (sag, cor, tra).
  static constexpr int kRFSpoilValues = 10;
  double* getadRFSpoilValues() { return m_adRFSpoilValues; }
  // Time before the kernel (TrTiFillTimes' sixth time), us.
  long getlPreKernelTime_us() const { return m_lPreKernelTime_us; }
  void setlPreKernelTime_us(long v) { m_lPreKernelTime_us = v; }
  // Guard of the trigger wait inside a derived loop's block: not 0, the block plays no wait.
  long getlECGWaitGuard() const { return m_lECGWaitGuard; }
  void setlECGWaitGuard(long v) { m_lECGWaitGuard = v; }
  // Table-move strip state (move-during-scan mode 4): the strip index of the current call (the
  // loop keeps it at the call's line counter) and the table-move count (stored; the stand-in's
  // table moves continuously and keeps no count, so it stays 0 unless set).
  long getlTableMoveStripIndex() const { return m_lTableMoveStripIndex; }
  void setlTableMoveStripIndex(long v) { m_lTableMoveStripIndex = v; }
  long getlTableMoveCount() const { return m_lTableMoveCount; }
  void setlTableMoveCount(long v) { m_lTableMoveCount = v; }
  // 1 on the calls with phase counter 0, else 0.
  long getlTagGate() const { return m_lTagGate; }
  bool isFirstSlice() const { return m_bFirstSlice; }
  long getlTRFill() const { return m_lTRFill; }
  long getlTRFillEnd() const { return m_lTRFillEnd; }
  long getlTRFillInConcat(long k) const;
  long getlTIFill() const { return m_lTIFill; }
  bool getPerformTRFill() const { return m_bPerformTRFill; }
  long getlKernelCounter() const { return m_lKernelCounter; }
  long getlSlicesInConcat() const { return m_lSlicesInConcat; }
  long getlSlicesToMeasure() const { return m_lSlices; }
  long getlConcatenations() const { return m_lConcatenations; }
  long getlCurrentConcatenation() const { return m_lConc; }
  long getlCurrentRepetition() const { return m_lRepetition; }
  long getlSliceCounter() const { return m_lSliceCounter; }
  long getlSliceCounterWhileWaiting() const { return m_lSliceCounterWhileWaiting; }
  long getlLineLoopLength() const { return m_lLineLoopLength; }
  long getlPartitionLoopLength() const { return m_lPartitionLoopLength; }
  long getlLinesPerCall() const { return m_lLinesPerCall; }
  bool isLastScanInMeas() const { return m_bLastScanInMeas; }
  bool isLastScanInConcat() const { return m_bLastScanInConcat; }
  // The sequence's preparation blocks are due on this call (lines per saturation).
  bool isPrepBlocksDue() const { return m_bPrepBlocksDue; }
  long getlAddedTimePerKernel_us() const;
  long getlV() const { return m_lV; }
  long getlPreparingScans() const { return m_lPreparingScans; }
  // Requests one measurement plays besides its imaging calls (valid after prep): the preparing
  // calls of all concatenations, and the phase-correction and reference calls.
  long getlPreparingRequests() const;
  long getlCorrectionRequests() const;
  long getlPhaseCorrectionScans() const;
  long getlRelevantReadouts() const { return m_lImagingCalls * (m_lLinesPerCall > 0 ? m_lLinesPerCall : 1); }
  // Imaging calls of one measurement.
  long getlImagingCalls() const { return m_lImagingCalls; }
  // Imaging calls of the current concatenation of one measurement.
  long getlImagingCallsInConcat() const { return m_lImagingCallsInConcat; }

  // Retrospective gating of a gated sequence's passes (see RetroGating.h).
  RetroGating m_RetroGating{*this};
  long getTrigHaltDuration() const { return m_lTrigHaltDuration_us; }
  // Trigger-wait time (us) of measurement 0 for k = 0, of each later one for k = 1. Walks the
  // prepared protocol's copy when the times are not known yet; no limits reach that walk.
  double getdScanTimeTrigHalt(long k);
  // Trigger waits of measurement 0 for k = 0, of each later one for k = 1, from the same walk (with
  // beat-locked triggers the first wait of a run is shorter than the others).
  long getlScanTrigHalts(long k);
  // Received data records (receive).
  long mrfw_receivedCount() const { return m_lReceived; }

  // Role state of the 3D-E slots (read/write for derived loops and kernels).
  long getlKernelPointIndex() const { return m_lKernelPointIndex; }
  void setlKernelPointIndex(long l) { m_lKernelPointIndex = l; }
  long getlScanKernelMode() const { return m_lScanKernelMode; }
  void setlScanKernelMode(long l) { m_lScanKernelMode = l; }
  bool getScanStart() const { return m_bScanStart; }
  void setScanStart(bool b) { m_bScanStart = b; }
  long getl3dECounter() const { return m_l3dECounter; }
  void setl3dECounter(long l) { m_l3dECounter = l; }
  bool isLastScanInSlice() const { return m_bLastScanInSlice; }
  void setFirstScanInSlice(bool b) { m_bFirstScanInSlice = b; }
  void setLastScanInSlice(bool b) { m_bLastScanInSlice = b; }
  // The last-in-measurement / last-in-concatenation states of the scan the caller is about to
  // play (runOuterSliceLoop callback form).
  void setLastScanStates(bool bInMeas, bool bInConcat) {
    m_bScanLastInMeas = bInMeas;
    m_bScanLastInConcat = bInConcat;
  }
  long getlPreparingScansCounter() const { return m_lPreparingCounter; }
  void setlPreparingScansCounter(long l) { m_lPreparingCounter = l; }
  long getlADCCounterStep() const { return m_lADCCounterStep; }
  void setlADCCounterStep(long l) { m_lADCCounterStep = l; }
  long getlNoOfRelevantADCs() const { return m_lNoOfRelevantADCs; }
  long getlSteadyStateTriggerLoops() const { return m_lSteadyStateTriggerLoops; }
  void setlSteadyStateTriggerLoops(long l) { m_lSteadyStateTriggerLoops = l; }
  // Divisor of the steady-state trigger loop count.
  static constexpr long kTriggerLoopDivisor = 1;
  long getlRepetitions() const { return m_lMeasurements - 1; }
  void setlCurrentRepetition(long l) { m_lRepetition = l; }
  // Timing results (calcKernelRequestsPerMeasurement, calcMeasurementTimeUsec,
  // getTotalMeasTimeUsec of a derived loop).
  double getdMeasureTimeInFirstMeasUsec() const { return m_dMeasureTimeInFirstMeasUsec; }
  double getdMeasureTimeInSecondMeasUsec() const { return m_dMeasureTimeInSecondMeasUsec; }
  double getdTrigHaltTimeInFirstMeasUsec() const { return m_dTrigHaltTimeInFirstMeasUsec; }
  double getdTrigHaltTimeInSecondMeasUsec() const { return m_dTrigHaltTimeInSecondMeasUsec; }
  double getdPrepareTimeUsec() const { return m_dPrepareTimeUsec; }
  long getlTotalPhysioHalts() const { return m_lTotalPhysioHalts; }
  long getlKernelRequestsInFirstMeas() const { return m_lKernelRequestsInFirstMeas; }
  long getlKernelRequestsInSecondMeas() const { return m_lKernelRequestsInSecondMeas; }
  double getdTotalMeasureTimeUsec() const { return m_dTotalMeasureTimeUsec; }
  // True while the measurement-time getters walk the loops without playing.
  bool isDryWalk() const { return m_bDryWalk; }
  // The bound on a scan's kernel calls that prep enforces (kMaxScanCalls); tests and the fuzz
  // driver lower it to keep each input short.
  static long mrfw_maxScanCalls() { return s_lMaxScanCalls; }
  static void mrfw_setMaxScanCalls(long lCalls) { s_lMaxScanCalls = lCalls; }

protected:
  // The repetition delay (us) before measurement lMeas >= 1: entry lMeas - 1, the last entry for
  // measurements beyond the array.
  static double repetitionDelay_us(const MrProt* pMrProt, long lMeas);
  static long s_lMaxScanCalls;

  struct CheckPair {
    long line;
    long partition;
  };
  // Walk state of one run or dry walk.
  bool fail(NLS_STATUS status);
  bool resizeCheckList(std::vector<long>& list, long n);
  bool setCheckListEntry(std::vector<long>& list, long i, long value);
  // Sets the call's state for (mode, slice, partition, line), runs runKernel and counts the call.
  bool callKernel(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                  sSLICE_POS* asSLC, sREADOUT* pADC, long lKernelMode, long lSlice, long lPartition, long lLine);
  // The slice counters of a pass over the concatenation's slices: chronological slice lSlice at
  // index lIndexInConcat of K.
  void setSliceLoopState(long lSlice, long lIndexInConcat);
  void writeHeader(sREADOUT* pADC);
  bool playWait(long lTime_us, bool bTrigger);
  // Plays the optfs lead time, block (at the current slice position) and dwell time.
  bool runOptfs(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC);
  bool runWhileWaiting(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  long chronologicalSlice(long lConc, long lIndexInConc) const;
  long slicesInConcat(long lConc) const;
  long callPeriodsPerConcat() const;
  bool walk(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lFirstMeas, long lMeasurements);
  bool walkImagingCalls(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSlice);
  // True when every step the dry walk takes through an imaging call period (trigger halt and ECG
  // decision, call period, loop blocks, slice and kernel-calls loops, kernel, fill end) is this
  // framework's own: the dry walk may then count alike periods instead of walking each. A derived
  // loop whose replaced steps are the framework's in the dry walk declares so for its own type.
  virtual bool dryWalkStepsAreTheFrameworks() const;
  // The dry walk's imaging call periods all add the same time (no trigger waits counted per call).
  bool dryPeriodsAlike() const;
  void ensureTimes(MrProt* pMrProt, SeqLim* pSeqLim);
  void resetWalkState();
  // The calls of the first measurement (m_lImagingCalls, m_lCalls, m_lV) from the loop lengths and
  // the preparing scans.
  void countCalls();
  long callDuration() const { return m_lKernelTime_us + m_lTRFill; }
  // The period of the simulated signal whose beats the triggers follow; 0 when they do not.
  long beatPeriod_us() const;
  long beatLockedWait_us();
  long fillEndOfConcat(long lConc) const;

  // Settings.
  SeqRunKernel* m_pRunKernel = nullptr;
  double m_dSliceDelay_us = 0.0;
  double m_dDistFacMinIfConcNo = 0.0;
  long m_lMultiSliceForm = 0;
  long m_lPreparingTime = 0; // us
  bool m_bPhaseCorScans = false;
  long m_lTrigMode = 0;
  long m_lRespKernelsWhileWaiting = 0;
  bool m_bRespGateEveryKernel = false;
  bool m_bRespTrace = false;
  long m_lPhases = 1;
  long m_lLinesToMeasure = 1;
  long m_lPartitionsToMeasure = 1;
  long m_lReorderEntries = 0;
  long m_lSliceAdjCalls = 0;
  long m_lKernelCallsLoopLength = 1;
  long m_lKernelCallsOffset = 0;
  bool m_bMultiLineCalls = false;
  long m_ePATRefScanLoopMode = 0;
  long m_lQuickSatTimePerConcat_us = 0;
  bool m_bQuickSatsInKernel = false;
  long m_lQuickSatOffset = 0;
  bool m_bSegmentedLinesOrPartitions = false;
  long m_lSingleLineRequests = 1;
  long m_lMultiLineRequests = 0;
  bool m_bOptfs = false;
  long m_lPreparingTime_us = 0;
  long m_lPerformPreparingScans = 0;
  long m_lPerformTokTokTok = 0;
  long m_lLinesPerSat = 0;
  long m_lKernelCallsPerTrigger = 1;
  bool m_bTriggerOnBeat = false;
  long m_lNeededTR_us = 0;
  long m_lNeededTI_us = 0;
  long m_lTRMin_us = 0;
  bool m_bRFSpoiling = false;
  bool m_bEffectiveTR = false;
  long m_lEffectiveTRForRCSat = 0;
  long m_lEffectiveTRCSatPerTR = 0;
  double m_dEffectiveTRCSatFactor = 0.0;
  bool m_bLoopSpoiler = false;
  bool m_bInversionInPreparingScans = true;
  bool m_bLoopCounterDump = false;
  bool m_bForcePhaseStabScan = false;
  bool m_bPhaseStabBeforePreparingScans = false;
  bool m_bPhaseStabPerSlice = false;
  bool m_bPhaseStabAfterKernel = false;
  long m_lECGWaitGuard = 0;
  long m_lPreKernelTime_us = 0;
  long m_lOptfsDwellTime_us = 0;
  long m_lOptfsLead_us = 0;
  long m_lOptfsBlock_us = 0; // duration of the prepared optfs block, 0 when it does not play
  double m_dOptfsEnergy_Ws = 0.0;
  bool m_bOptfsJitter = false;
  bool m_bOptfsPrep = false;
  double m_dOptfsAdaptTime_ms = 0.0;
  SeqBuildBlockIRsel m_IRsel;
  SeqBuildBlockOptfs m_Optfs;
  SeqBuildBlockMSat m_MSat;
  SeqBuildBlockRSat m_RSat;
  bool m_bSteadyStateTrigger = false;
  bool m_bPrepBlocksDue = false;
  long m_lPreparingCounter = 0; // preparing calls so far in the current concatenation
  std::vector<CheckPair> m_aCheckPairs;
  std::vector<long> m_alLinesToCheck;
  std::vector<long> m_alPartitionsToCheck;

  // Prepared values.
  bool m_bPrepared = false;
  long m_lForm = 4;
  long m_lSlices = 1;
  long m_lConcatenations = 1;
  long m_lSlicesInConcat = 1;
  long m_lAverages = 1;
  bool m_bLongTermAverages = false;
  long m_lMeasurements = 1;
  long m_lTR_us = 0;
  long m_lTI_us = 0;
  long m_lInversion = 4;
  long m_lPreparingScans = 0;
  long m_lRefScans = 0;
  long m_lCentreLine = 0;
  long m_lCentrePartition = 0;
  long m_lLineLoopLength = 1;
  long m_lPartitionLoopLength = 1;
  long m_lLinesPerCall = 0; // 0 until getKernelRequestsPerMeasurement fixes it
  long m_lTrigHaltDuration_us = 0;
  long m_lPhysioSignal = 1;
  long m_lPhysioMethod = 1;
  long m_lV = 0;
  long m_lImagingCalls = 0;
  long m_lCalls = 0;
  // The limits are lent only for the duration of a call: prep keeps their debug mask.
  uint32_t m_ulDebugMask = 0;
  // Times of the dry walks (measurement 0 and a following one), valid until a setting changes.
  bool m_bTimesValid = false;
  double m_adMeasTime_us[2] = {0.0, 0.0};
  double m_adScanTimeTrigHalt[2] = {0.0, 0.0};
  long m_alScanTrigHalts[2] = {0, 0};
  double m_adMeasureTimeOverride_us[2] = {-1.0, -1.0};
  double m_dInversionEnergy_Ws = 0.0;
  bool m_bSelectiveIRPerSlice = false;
  // The inversion block as prepared: its duration and the time from its start to the RF centre.
  long m_lLoopIRDuration_us = mrfw::loop::kInversionDuration_us;
  long m_lLoopIRToCentre_us = mrfw::loop::kInversionDuration_us / 2;
  bool selectiveIRPerSlice() const;
  // Inversions per call period (one per slice of the concatenation in the interleaved form with
  // the per-slice inversion, else one) and the loop's own time in a period of concatenation c.
  long inversionsPerPeriod(long lConc) const;
  long loopTimeInConcat(long lConc) const;

  // Fill times (TrTiFillTimes).
  bool m_bFillTimesValid = false;
  long m_lKernelTime_us = 0;
  long m_lCallsPerSlice = 1;
  long m_lTimeToTI_us = 0;
  long m_lLoopTime_us = 0; // T_L
  long m_lTRFill = 0;
  long m_lTRFillEnd = 0;
  long m_lTIFill = 0;
  bool m_bPerformTRFill = false;
  std::vector<long> m_alTRFillInConcat;
  std::vector<long> m_alTRFillEndInConcat;

  // Walk state.
  NLS_STATUS m_NLSStatus = mrfw::loop::kLoopOk;
  SEQRunKernelFn m_pfRunKernel = nullptr;
  sSLICE_POS* m_asSLC = nullptr;
  sREADOUT* m_pADC = nullptr;
  bool m_bDryWalk = false;
  double m_dDryTime_us = 0.0;
  double m_dDryTrigger_us = 0.0;
  // Beat-locked triggers: the run-clock (or dry-walk) time of the last beat a trigger followed.
  bool m_bHaveBeat = false;
  double m_dLastBeat_us = 0.0;
  // The whole scan walked at once (beat-locked triggers: each measurement's waits differ).
  double m_dTotalDry_us = -1.0;
  // RF energy of the loop's own blocks in a dry walk, and per measurement (0, a following one).
  double m_dDryEnergy_Ws = 0.0;
  long m_lDryInversions = 0; // inversions the dry walk has counted into m_dDryEnergy_Ws
  double m_adMeasEnergy_Ws[2] = {0.0, 0.0};
  long m_lWalkFirstMeas = 0;
  long m_lWalkMeasurements = 0;
  // The protocol of the last prep, kept as a copy: queries after prep (trigger-halt times) must
  // not reach a protocol its caller has since destroyed.
  MrProt m_PreparedProt;
  MrProt* m_pMrProt = nullptr;
  sRF_PULSE_SINC m_InversionRF{"LoopIR"};
  long m_lRepetition = 0;
  long m_lConc = 0;
  long m_lAverage = 0;
  long m_lPhase = 0;
  long m_lKernelMode = 0;
  long m_lPassKernelMode = 0;
  long m_lPartitionCounter = 0;
  long m_lLineCounter = 0;
  long m_lSlicePosIndex = 0;
  long m_lSliceCounterInConcat = 0;
  long m_lInnerSliceCounter = 0;
  long m_lInnerSliceLength = 1;
  long m_lKernelCallsCounter = 0;
  bool m_bFirstExcitation = false;
  bool m_bInversionActive = false;
  long m_lEffectiveTRToggle = 0;
  double m_adRFSpoilValues[kRFSpoilValues] = {0.0, 0.0, 0.0, 0.0, 999999.0, 999999.0, 999999.0,
                                              999999.0, 999999.0, 999999.0};
  long m_lTableMoveStripIndex = 0;
  long m_lTableMoveCount = 0;
  long m_lTagGate = 0;
  bool m_bFirstSlice = false;
  long m_lKernelCounter = 0;
  long m_lImagingCallsInConcat = 0;
  long m_lSliceCounter = 0;
  long m_lSliceCounterWhileWaiting = 0;
  long m_lLastLine = 0;
  long m_lLastPartition = 0;
  bool m_bLastScanInMeas = false;
  bool m_bLastScanInConcat = false;
  bool m_bAfterTrigger = false;
  bool m_bRefScans = false;
  bool m_bWhileWaiting = false;
  long m_lRTClock_us = 0;
  long m_lTriggerWaits = 0;
  long m_lReceived = 0;

  // 3D-E slot state and timing results.
  long m_lKernelPointIndex = 0;
  long m_lScanKernelMode = mrfw::loop::kModeImaging;
  bool m_bScanStart = false;
  long m_l3dECounter = 0;
  bool m_bFirstScanInSlice = false;
  bool m_bLastScanInSlice = false;
  bool m_bScanLastInMeas = false;
  bool m_bScanLastInConcat = false;
  bool m_bScanFromCaller = false; // a caller plays single scans: it owns the last-scan states
  bool m_bLastCallOfScan = false;
  long m_lADCCounterStep = 0;
  long m_lNoOfRelevantADCs = 0;
  long m_lSteadyStateTriggerLoops = 0;
  double m_dMeasureTimeInFirstMeasUsec = 0.0;
  double m_dMeasureTimeInSecondMeasUsec = 0.0;
  double m_dTrigHaltTimeInFirstMeasUsec = 0.0;
  double m_dTrigHaltTimeInSecondMeasUsec = 0.0;
  double m_dPrepareTimeUsec = 0.0;
  double m_dPhaseCorTimeUsec = 0.0;
  long m_lTotalPhysioHalts = 0;
  long m_lKernelRequestsInFirstMeas = 0;
  long m_lKernelRequestsInSecondMeas = 0;
  double m_dTotalMeasureTimeUsec = 0.0;
};
