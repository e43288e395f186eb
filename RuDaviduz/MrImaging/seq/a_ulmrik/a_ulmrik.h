#pragma once
// ulmrik: the time-of-flight angiography sequence, as one sequence object made by the factory
// fSEQCreateInstance. An RF-spoiled gradient echo in 2D or multi-slab 3D with a ramped (TONE) slab
// excitation from the external pulse file, flow-compensated slice rephasing and readout
// prephasing, and magnetization-transfer, regional, travelling and fat/water saturation before
// every kernel. The object has no kernel building block: fSEQCalculateKernel prepares its events
// and start times, runKernel plays them as one event block per kernel request.
//
// Use (host and real-time): initialize once, then prepare and check for every protocol and run
// for the measurement; the loop reaches runKernel through the SeqRunKernel interface.
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBPhaseEncode.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/Tamrix.h"
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik_UI.h"
#include "common/NLSStatus.h"
#include "loops/SeqLoop.h"
#include "physio/CPmuSequence.h"
#include "reorder/ReorderInfoKESP.h"
#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"
#include "rt/sSYNC.h"
#include "sbb/Excitation.h"
#include "sbb/KernelCalculationLimits.h"
#include "sbb/SBBList.h"
#include "sbb/Saturation.h"
#include "sbb/SeqBuildBlockSpoilGrad.h"
#ifndef SEQ_REALTIME
#include "uilink/Forbidden.h"
#endif
#include "seqif/EntryPoints.h"
#include "seqif/SeqRunKernel.h"

class MrProt;
class SeqLim;
class SeqExpo;

namespace SEQ_ULMRIK {

// Fits a value onto the grid dMin + k x dIncrement inside [dMin, dMax], rounding down (the grid
// point at or below the value): dMax > dMin is lowered onto the grid first when the value lies
// outside; with dMin > dMax the result is dMax; an increment within 1e-10 of 0 only clamps.
double fitValueDownToIncrement(double dMin, double dMax, double dValue, double dIncrement);

// The catalogue family of the ramped slab excitation for a ramp (percent, 20..90 in steps of 10;
// any other value is the flat family) and the protocol's TONE orientation switch.
const char* toneFamilyName(long lRampPercent, bool bOrientationSwitch);

class Ulmrik : public SeqIF_UIHandlersPAT, public SeqRunKernel {
public:
  static constexpr long kMaxSlices = 128;

  Ulmrik();
  ~Ulmrik() override;
  Ulmrik(const Ulmrik&) = delete;
  Ulmrik& operator=(const Ulmrik&) = delete;

  // Declares the limits of the time-of-flight protocol and creates the protocol-card object:
  // 0x28140002 (host), 0x28140001 (real-time), else the failing step's code.
  NLSStatus initialize(SeqLim* pSeqLim) override;
  // Checks the protocol, prepares reordering, loop, saturation blocks and kernel, fills the export
  // record: the parallel-imaging completion's code (0x28140001) or the first failure.
  NLSStatus prepare(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
  // Plays lines 0, 1, n-2 and n-1 (and in 3D partitions 0, 1, p-2, p-1) in check mode.
  NLSStatus check(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, SEQCheckMode* pCheckMode) override;
  // Plays the prepared measurement through the loop: 0x28140002 or the loop's status.
  NLSStatus run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) override;
#ifndef SEQ_REALTIME
  // Converts a protocol of an older version: the inflow mode becomes the TONE ramp (before
  // 21510009), or the ramp kept in the work-in-progress block of the pre-release 21510009.
  NLSStatus convProt(const MrProt& rOldProt, MrProt& rNewProt) override;
#endif
  // ConfigureReordering; true whatever it returns.
  bool PATInitializeReorderMethod(MrProt* pMrProt, SeqLim* pSeqLim) override;
  // Partial-Fourier factors, scanning scheme and switches of the reordering: 0x28140002, or
  // 0xee14000d for a partial-Fourier code other than 4, 8 or 16.
  virtual NLS_STATUS ConfigureReordering(MrProt* pMrProt, SeqLim* pSeqLim);
  // Replaces the protocol-card object (host build): 0x28140001, 0xee14000d when it cannot be made.
  virtual NLS_STATUS createUI(SeqLim* pSeqLim);

  // One kernel request: saturation and spoiler blocks, then the kernel's event block and the TR
  // fill. The line argument is an index into the reordering (kernel mode 8: the line itself).
  // Real-time build with physiological gating (method 4 of the first signal): the kernel plays
  // with readouts disabled and again while the respiratory gate is closed, and after reorder
  // index 20 waits for the gate after each block; 0xef1403f3 when the unit gives no gate (no
  // signal, or 10 000 closed queries in a row).
  NLS_STATUS runKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                       long lPartition, long lLine) override;
  // Closed gate queries in a row after which a gated kernel gives up.
  static constexpr long kMaxClosedGateQueries = 10000;

  // Lays out one kernel for the protocol (pulses, excitation block, gradients, readout, start
  // times, minimum TR and TR fill): 0x28140002 or the first failure.
  NLS_STATUS fSEQCalculateKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSBBDuration,
                                 long lRampTime, double dMaxAmpl, double dMinRiseTime);
  // The binary search's look-ups: the largest table value at or below the protocol's first slice's
  // value (field of view 60, 120, 180, 280 mm; thickness 2, 3, 5.1, 10.1, 20, 70 mm), the value
  // itself below the table. The partition form divides the thickness by the partitions (3D).
  double getNextSmallerReadoutFOV(MrProt* pMrProt);
  double getNextSmallerPhaseFOV(MrProt* pMrProt);
  double getNextSmallerThickness(MrProt* pMrProt);
  double getNextSmallerPartitionThickness(MrProt* pMrProt);
  // The reconstruction's memory need (MB).
  double calculateVEXAMemoryNeeded(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);

  UlmrikUI* getUI() const { return m_pUI; }
#ifndef SEQ_REALTIME
  Forbidden& getForbiddenTR() { return ForbiddenTR; }
#endif

  // State for tests and the protocol cards.
  long getLinesToMeasure() const { return m_lLinesToMeasure; }
  long getPartitionsToMeasure() const { return m_lPartitionsToMeasure; }
  long getCenterLine() const { return m_lCenterLine; }
  long getCenterPartition() const { return m_lCenterPartition; }
  double getRFSpoilPhase() const { return m_dRFSpoilPhase; }
  double getRFSpoilIncrement() const { return m_dRFSpoilIncrement; }
  double getPartialFourierPhase() const { return m_dPartialFourierPhase; }
  double getPartialFourierSlice() const { return m_dPartialFourierSlice; }
  bool isDebugSeqCardiac() const { return m_bDebugSeqCardiac; }
  long getStartTime(int i) const { return i >= 0 && i < 18 ? m_alStartTime[i] : -1; }
  long getTONERamp() const { return m_lTONERamp_LONG; }
  long getPFRecoSelect() const { return m_lPFReco_SELECT; }
  const sRF_PULSE* getExcitationPulse() const { return m_pSRFExcit; }
  const sRF_PULSE_EXT& getTONEPulse() const { return m_SRFext; }
  const sREADOUT& getADC() const { return m_sADC01; }
  ReorderInfoKESP& getReorder() { return m_REOInfo; }
  SeqBuildBlockBinomialPulses& getExcitationBlock() { return m_SBBExcitation; }

protected:
  long m_lLinesToMeasure = 0;
  long m_lPartitionsToMeasure = 0;
  long m_lCenterLine = 0;
  long m_lCenterPartition = 0;
  double m_dRFSpoilPhase = 0.0;
  double m_dRFSpoilState1 = 0.0;
  double m_dRFSpoilIncrement = 0.0;
  double m_dRFSpoilState2 = 0.0;
  double m_adRFSpoilState[6] = {999999.0, 999999.0, 999999.0, 999999.0, 999999.0, 999999.0};
  double m_dRFSpoilIncrementStep = 50.0;
  double m_dPartialFourierSlice = 0.8;
  double m_dPartialFourierPhase = 0.8;
  double m_adMaxMagnitudes[3] = {};
#ifdef SEQ_REALTIME
  // The physiology unit: the gate of a gated run.
  CPmuSequence m_PMU;
#endif
  bool m_bDebugSeqCardiac = true;
  long m_ePhysioSignal1 = 1;
  long m_ePhysioSignal2 = 1;
  long m_ePhysioMethod1 = 1;
  long m_ePhysioMethod2 = 1;
#ifndef SEQ_REALTIME
  Forbidden ForbiddenTR;
#endif
  SeqLoop mySeqLoop;
  // The reordering (no bound of its own on the number of entries).
  ReorderInfoKESP m_REOInfo{-1, -1};
  SBBPhaseEncode m_TB_PE{nullptr};
  SBBPhaseEncode m_TB_3D{nullptr};
  sSLICE_POS m_asSLC[kMaxSlices];
  sRF_PULSE_EXT m_SRFext{"SRFExcit"};
  sRF_PULSE_SINC m_SRFsinc{"SRFExcit"};
  sRF_PULSE_EXT m_SRFbinomial1{"SRFExcit"};
  sRF_PULSE_EXT m_SRFbinomial2{"SRFExcit"};
  sRF_PULSE* m_pSRFExcit = nullptr;
  sRF_PULSE* m_apSRFBinomial[2] = {};
  sGRAD_PULSE_TRAP m_sGS_03{"sGS_03"};
  sGRAD_PULSE_TRAP m_sGS_05{"sGS_05"};
  sGRAD_PULSE_RO m_sGR_RO{"sGR_RO"};
  sGRAD_PULSE_TRAP m_sGR_02{"sGR_02"};
  sGRAD_PULSE_TRAP m_sGR_04{"sGR_04"};
  sGRAD_PULSE_TRAP m_sGR_sp{"GR_sp"};
  sGRAD_PULSE_PE m_sTAB01{"TabKy"};
  sGRAD_PULSE_PE m_sTAB02{"sTAB02"};
  sGRAD_PULSE_3D m_sTAB03{"TabKz"};
  sGRAD_PULSE_3D m_sTAB04{"sTAB04"};
  sREADOUT m_sADC01{"sADC01"};
  sFREQ_PHASE m_sADC01zSet{"sADC01zSet"};
  sFREQ_PHASE m_sADC01zNeg{"sADC01zNeg"};
  sSYNC_OSC m_sOsc0;
  sSYNC_WAKEUP m_sWakeUp;
  KernelCalculationLimits m_KernelCalcLimits;
  long m_alStartTime[18] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Options of the work-in-progress card (codes), fixed by prepare.
  long m_lFlowCompPhase_SELECT = -1;
  long m_lFlowCompSlice_SELECT = -1;
  long m_lPFReco_SELECT = -1;
  long m_lSlabOverlap_SELECT = -1;
  long m_lReordering_SELECT = -1;
  long m_lTONEPulseType_SELECT = -1;
  long m_lTONERamp_LONG = -1;
  long m_lTONEPulseDuration_SELECT = -1;
  long m_lEchoAsymmetry_SELECT = -1;
  long m_lExcSlabThickness_LONG = -1;
  long m_lRFSpoilAngle_LONG = -1;
  long m_lFlowCompRead_SELECT = -1;
  SBBList mySBBList;
  SeqBuildBlockRSat m_aRSat[6];
  SeqBuildBlockTSat m_TSat{&mySBBList};
  SeqBuildBlockCSat m_CSatFat{&mySBBList};
  SeqBuildBlockCSat m_CSatWater{&mySBBList};
  SeqBuildBlockMSat m_MSat{&mySBBList};
  SeqBuildBlockSpoilGrad m_SpoilGrad{&mySBBList};
  SeqBuildBlockBinomialPulses m_SBBExcitation{nullptr, false, 180.0, 2, nullptr};
  UlmrikUI* m_pUI = nullptr;
  // The last preparation succeeded: check and run play only a prepared protocol.
  bool m_bPrepared = false;
  // The shortest TR the kernel asked for in a protocol update that failed for too short a TR (0: none).
  long m_lTRRaisedTo = 0;

  // One preparation of the protocol as it stands.
  NLSStatus prepareProtocol(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
  // One play of a kernel request; bReadouts: the caller has readouts enabled; *pbClosed tells
  // whether the gate was closed (the request must be played again).
  NLS_STATUS playKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                        long lLine, bool bReadouts, bool* pbClosed);
};

} // namespace SEQ_ULMRIK
