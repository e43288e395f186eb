#pragma once
// SeqLoopIIR: marlo's measurement loop with interleaved slice-selective inversion recovery. The
// inversions of some slices play in the dead time of other slices' echo trains, in one of several
// schemes; every other protocol runs as the base loop (scheme 1). This unit chooses the scheme,
// builds the per-concatenation slice lists and times each scheme.
#include "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopSORVEL.h"
#include "rt/sSLICE_POS.h"

#include <algorithm>
#include <memory>
#include <vector>

class MrProt;
class SeqLim;
class SeqExpo;
class SliceSeries;

namespace mrfw::iir {
constexpr NLS_STATUS kOk = 0x28240001u;
constexpr NLS_STATUS kUnsupported = 0xE8240015u;   // configuration, list or scheme error
constexpr NLS_STATUS kConcatenations = 0xE8240002u; // concatenations outside 1..S
constexpr NLS_STATUS kTIShort = 0xE824000Bu;       // needed TI holds the minimum
constexpr NLS_STATUS kTRShort = 0xE824000Cu;       // needed TR holds the minimum
constexpr NLS_STATUS kConfig = 0xEE14000Du;        // loop configuration error
// Scheme values (stored in the protocol's rotating-strip section).
enum Scheme : long {
  SCHEME_AUTO = 0,
  SCHEME_STANDARD = 1,
  SCHEME_BLOCKWISE = 2,
  SCHEME_IIEE = 4,
  SCHEME_IEIE = 8,
  SCHEME_BLOCKWISE_2SWEEPS = 16,
  SCHEME_LABEL_ONLY = 32
};
constexpr long kTIAutoBorder_us = 500000; // Auto: at or above, all inversions first is tried first
} // namespace mrfw::iir

// True (the interleaved schemes are not allowed) unless the protocol is a plain single-group 2D
// multi-slice protocol with slice-selective inversion and no triggering beyond one phase.
bool ENFORCE_IIR_SCHEME_STD(const MrProt* pMrProt);
// Chronological position of the slice at anatomical position lAPos; the slice count for a position
// outside the series.
long MAP_APOS_TO_CPOS(const SliceSeries& rSeries, long lAPos);

class SeqLoopIIR : public SeqLoopSORVEL {
public:
  // One concatenation's slices in playing order (chronological indices; S marks an empty slot).
  struct CONC {
    std::vector<long> m_alSlices;
  };

  SeqLoopIIR();
  ~SeqLoopIIR() override;

  static long IIRScheme(const MrProt* pMrProt);
  static long IIRScheme(MrProt* pMrProt, long lScheme);
  static double MSIR_THICK_FACT(const MrProt* pMrProt);
  static double MSIR_THICK_FACT(MrProt* pMrProt, double dFactor);
  // The scheme a protocol asks for (Auto still open).
  static long chooseScheme(const MrProt* pMrProt);

  bool prep(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  bool TrTiFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelTime, long lCallsPerSlice,
                     long lTimeToExcitation, long lTimeToTI2, long lKernelRemainder, long lTimeBeforeKernel,
                     long* plNegativeFillTime) override;
  bool calcFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  // RF energy of the loop's own blocks per TR: in the interleaved schemes every slice of a block
  // has its inversion (averaged over the concatenations' blocks).
  double getEnergyPerTR_Ws(long lConc = -1) const override;
  double getRfEnergyRecovery() const override;

  // Interleaved schemes: one concatenation's block of events; scheme 1 the base's slice pass.
  bool runOuterSliceLoop(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                         sSLICE_POS* asSLC, sREADOUT* pADC) override;
  // The interleaved schemes wait for their trigger inside the block (runOuterSliceLoop).
  bool runTrigHaltAndTrigDelay(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  // The rotating-strip result; in an interleaved scheme the export's slices per concatenation are
  // those of a block.
  using SeqLoopSORVEL::setVexaProgram;
  bool setVexaProgram(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, double dDataRate_MBps,
                      SEQ::ReorderingScheme eScheme) override;
  // The rotating-strip loop's initialisation; the host build then registers this loop's special
  // card (SEQ_SPECIAL_CARD 2 below the rotating-strip key).
  using SeqLoopSORVEL::init;
  bool init(SeqLim* pSeqLim) override;
  // The rotating-strip kernel step inside an exception guard.
  bool runKernel(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC,
                 sREADOUT* pADC) override;
  // The interleaved schemes play the inversions inside the block and the fill end after each sweep.
  bool runLoopBlocks(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSlice) override;
  bool insertTRFillEnd(long lFillEnd_us) override;

  bool prepConc(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  bool runBloc_blockwise(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                         sSLICE_POS* asSLC, sREADOUT* pADC);
  bool runBloc_iiee(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC,
                    sREADOUT* pADC);
  bool calcFillTimes_blockwise(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  bool calcFillTimes_iiee(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  bool calcFillTimes_ieie(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  bool calcFillTimes_blockwise_2sweeps(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);

  // Duration of one inversion of the loop's own inversion block.
  long getIRDuration_us() const { return m_lIRDuration_us; }

  // The loop's fat-suppression module, played before every kernel call: fat saturation (code 1,
  // the saturation pulse at the fat frequency with its spoiler) or SPAIR (code 32, the inversion
  // at the fat frequency with its spoiler, then the dwell time). Duration (with the dwell), RF
  // duration and energy of one play; 0 without fat suppression.
  long getOptfsDuration() const override;
  long getOptfsRFDuration() const override;
  double getOptfsEnergy() const override;

  long getScheme() const { return m_lScheme; }
  long getTimeBetweenIRPulses_us() const;
  double getActualIRThicknessFactor() const { return m_dIRThicknessFactor; }
  long getTRMin_us() const { return m_lTRMin_us; }
  long getNeededTR_us() const { return m_lNeededTR_us; }
  // The TI (from the inversion's RF centre) that would make the protocol valid; 0 when it is.
  long getNeededTI_us() const { return m_lNeededTI_us > 0 ? std::max(0L, m_lNeededTI_us - m_lIRToCentre_us) : 0; }
  long getEventsPerBlock() const { return m_lEventsPerBlock; }
  long getIRsPerBlock() const { return m_lIRsPerBlock; }
  long getLeadingEmptySlots() const { return m_lLeadingEmptySlots; }
  long getFillAfterIR_us() const { return m_lFillAfterIR_us; }
  long getGap_us() const { return m_lGap_us; }
  long getFillAfterKernel_us() const { return m_lFillAfterKernel_us; }
  long getSlot_us() const { return m_lSlot_us; }
  long getSecondSweepStart() const { return m_lSecondSweepStart; }
  const std::vector<CONC>& getConcLists() const { return m_aConc; }
  // Role state of the block being played (the slice counters are the base loop's).
  long getEventCounter() const { return m_lEventCounter; }
  long getCurrentSlicePosIndex() const { return getlSlicePosIndex(); }
  long getInnerSliceCounter() const { return getlInnerSliceCounter(); }
  long getInnerSliceLength() const { return getlInnerSliceLength(); }
  long getIIRKernelRequests() const { return m_lIIRKernelRequests; }
  // RF energy of the loop's inversions in one measurement and the repetitions (the valid list
  // entries' kernel requests x the inversion's energy), as prepConc counted it.
  double getIIREnergyPerMeasurement_Ws() const { return m_dIIREnergyPerMeas_Ws; }

protected:
  // The interleaved schemes: the length of the first block's list.
  long getSlicesPerConcatForRecon() const override;

private:
  bool startCalculator(MrProt* pMrProt);
  bool prepFatSuppression(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  bool playFatSuppression(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC);
  bool blockwiseSlots(long lPerSweep, long lSweeps, SeqLim* pSeqLim);
  bool calcSchemeFillTimes(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  bool fail(NLS_STATUS status, const SeqLim* pSeqLim, int iLine);
  bool failRun(NLS_STATUS status, int iLine);
  bool playBlockWait(long lTime_us);
  bool playInversion(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lEntry, long lFill_us);
  bool playExcitation(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                      sSLICE_POS* asSLC, sREADOUT* pADC, long q, long lListLength);
  bool excite(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC,
              sREADOUT* pADC, long lSlice);
  void markEffectiveTR(sREADOUT* pADC);
  bool playBlock(SEQRunKernelFn pfRunKernel, MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* asSLC,
                 sREADOUT* pADC);
  const CONC* currentConc();

  long m_lScheme = mrfw::iir::SCHEME_STANDARD;
  long m_lEventCounter = 0;
  long m_lEventsPerBlock = 0;
  long m_lIRsPerBlock = 1;
  long m_lLeadingEmptySlots = 0;
  long m_lFillAfterIR_us = 0;
  long m_lGap_us = 0;
  long m_lFillAfterKernel_us = 0;
  long m_lSlot_us = 0;
  std::vector<CONC> m_aConc;
  long m_lSecondSweepStart = 0;
  bool m_bFillEndPlayed = false;
  bool m_bBlockTrigger = false;

  // The fat-suppression module (fat saturation or SPAIR; code 0: none).
  long m_lFatSuppression = 0;
  std::unique_ptr<SeqBuildBlockCSat> m_pFatBlock;
  long m_lFatBlock_us = 0;
  double m_dFatEnergy_Ws = 0.0;

  long m_lIRDuration_us = mrfw::loop::kInversionDuration_us;
  long m_lIRToCentre_us = 0;
  double m_dIREnergy_Ws = 0.0;
  double m_dIIREnergyPerMeas_Ws = 0.0;
  sSLICE_POS m_IRPos;
  long m_lIIRTR_us = 0;
  long m_lIIRTI_us = 0;
  long m_lIIRSlices = 1;
  long m_lIIRKernelTime_us = 0;
  long m_lTimeToExcitation_us = 0;
  long m_lKernelRemainder_us = 0;
  long m_lIIRKernelRequests = 0;
  double m_dIRThicknessFactor = 1.0;
};
