#pragma once
// kesp: 2D/3D gradient-echo sequence with C entry points over module-level objects.
//
// The objects and values below live from the loading of the plug-in (or real-time object) to its
// unloading. fSEQInit joins the blocks and initialises the loop, fSEQPrep and the functions it
// calls (reordering, pulse, kernel parameters, timing, quick saturations) fill the state, and
// fSEQCheck/fSEQRun play it through the loop, which calls fSEQRunKernel once per kernel request.
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBKESPKernel.h"
#include "common/NLSStatus.h"
#include "loops/SLFB.h"
#include "reorder/ReorderInfoKESP.h"
#include "rt/RealTimeControl.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"
#include "rt/sSYNC.h"
#include "sbb/KernelCalculationLimits.h"
#include "sbb/SBBList.h"
#include "sbb/Saturation.h"
#include "sbb/SeqBuildBlockSpoilGrad.h"
#include "seqif/EntryPoints.h"

class MrProt;
class SeqLim;
class SeqExpo;
class SEQData;
class Sequence;

// ---------------------------------------------------------------------------------------------
// The measurement loop: the navigator/breath-hold loop with kesp's ECG-trigger rule.
class LocalSeqLoop : public SLFB {
public:
  LocalSeqLoop();
  ~LocalSeqLoop() override;

  // Waits for an ECG trigger only once per m_lLinesPerTrigger passes over the slices; then the
  // base's rule decides.
  bool performStandardECG(MrProt* pMrProt, SeqLim* pSeqLim) override;

  // With bit 0x40 of the kernel mode the slice of the last call made while waiting for a trigger,
  // otherwise the slice of the current call.
  long getlSliceNumber(long lKernelMode);

  void setlLinesPerTrigger(long lLines) { m_lLinesPerTrigger = lLines; }
  long getlLinesPerTrigger() const { return m_lLinesPerTrigger; }

protected:
  long m_lLinesPerTrigger = 1;
};

// ---------------------------------------------------------------------------------------------
// Module-level objects (constructed in this order at load, destroyed in reverse order).
constexpr long kespNumberOfSlicePositions = 128;
constexpr long kespNumberOfRSats = 8;

extern sSLICE_POS asSLC[kespNumberOfSlicePositions];
extern sRF_PULSE_SINC sSRF01;  // slice-selective excitation
extern sRF_PULSE_RECT sSRF02;  // non-selective excitation
extern sSYNC sHALT01;
extern SBBList SBB;
extern SeqBuildBlockRSat SBBRSat[kespNumberOfRSats];
extern SeqBuildBlockCSat CSatFat;
extern SeqBuildBlockCSat CSatWater;
extern SeqBuildBlockMSat MSat;
extern SeqBuildBlockTSat SBBTSat;
extern SeqBuildBlockSpoilGrad SatSpoil;
extern SeqBuildBlockLineTag SBBLineTag;
extern SeqBuildBlockGridTag SBBGridTag;
extern SBBKESPKernel KESPKernel;
extern LocalSeqLoop RunLoop;
extern ReorderInfoKESP Reorder;
extern KernelCalculationLimits CalcLimits;
extern RealTimeControl RTControl;

// The excitation pulse chosen by the preparation (sSRF01 or sSRF02); null before.
extern sRF_PULSE* pSRF;

// ---------------------------------------------------------------------------------------------
// Module-level values. Written by the preparation unless noted.
extern double dRFSpoilPhase;      // degrees; written by the kernel callbacks only
extern double dRFSpoilIncrement;  // degrees; written by the kernel callbacks only
extern double dRFSpoilPhasePrevSlice;
extern double dRFSpoilIncrementPrevSlice;
extern double dRFPrevSlicePosSag;
extern double dRFPrevSlicePosCor;
extern double dRFPrevSlicePosTra;
extern double dRFPrevSliceNormalSag;
extern double dRFPrevSliceNormalCor;
extern double dRFPrevSliceNormalTra;
extern const double dRFSPOIL_INCREMENTdeg; // 50.0

extern long lKSpaceCenterLine;
extern long lKSpaceCenterPartition;
extern long lLinesToMeasure;
extern long lPartitionsToMeasure;
extern long lLinesToMeasureMax;
extern long lPartitionsToMeasureMax;

extern long lNumberOfQuickPRSats;
extern long lNumberOfRegularPRSats;
extern long lNoOfKernelsBetweenQuickRSats;
extern long lNoOfKernelsBetweenQuickFatSats;
extern long lNoOfKernelsBetweenQuickWaterSats;
extern bool bIgnoreQuickRSat;
extern bool bIgnoreQuickFatSat;
extern bool bIgnoreQuickWaterSat;

extern double dMinSatSpoilMoment;
extern double dMaxSatSpoilMoment;
extern double dConstSatSpoilMoment;
extern double dSatSpoilMomentStep;
extern const long lSpoilMomentIncr; // 3
extern long lSatSpoilDuration;      // us

extern long PhysioSignalHigh; // 16 with method 2: respiratory triggering
extern long PhysioMethodHigh;

// ---------------------------------------------------------------------------------------------
// Special-card values kept in the protocol's move-during-scan block (free longs 0..2) and in its
// data record (the flip angle, stored as degrees - 110). Each setter returns the value as the
// getter then reads it.
long CSAT_MODE(const MrProt* pMrProt);
long CSAT_MODE(MrProt* pMrProt, long lValue);
long GRAD_SPOIL_SCHEME(const MrProt* pMrProt);
long GRAD_SPOIL_SCHEME(MrProt* pMrProt, long lValue);
long CSAT_SHIFT(const MrProt* pMrProt);
long CSAT_SHIFT(MrProt* pMrProt, long lValue);
double CSAT_FLIP_ANGLE_deg(const MrProt* pMrProt);
double CSAT_FLIP_ANGLE_deg(MrProt* pMrProt, double dValue);

// ---------------------------------------------------------------------------------------------
// Kernel callbacks handed to the loop.
NLS_STATUS fSEQRunKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode,
                         long lSlice, long lPartition, long lLine);
// Move-during-scan (continuous table movement) callback, chosen in move-during-scan mode 4.
NLS_STATUS fSEQRunKernel_ct(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode,
                            long lSlice, long lPartition, long lLine);

// The saturation spoiler of both callbacks. Factors of the first moment and sign of the third for
// the alternating scheme A and the loop's first-slice flag (resets lSignPE where the scheme asks);
// the three moments for spoiler counter c; the counter's next value (0, 2, 1, 0, ... for the
// modulus lSpoilMomentIncr). Each callback keeps its own counter and sign.
struct SatSpoilFactors {
  double dFirst;
  double dThirdSign;
};
SatSpoilFactors fSatSpoilFactors(bool bSchemeA, bool bFirstSlice, long& lSignPE);
void fSatSpoilMoments(const SatSpoilFactors& factors, long lCounter, long lSignPE, double adMoment[3]);
long fNextSatSpoilCounter(long lCounter);

// ---------------------------------------------------------------------------------------------
// Reordering, excitation pulse and kernel parameters (a_kesp_reorder.cpp).
enum eEchoMode : long { eEchoModeSymmetric = 0, eEchoModeAsymmetric = 1 };

NLS_STATUS fCalculateReordering(MrProt* pMrProt, SeqLim* pSeqLim, ReorderInfoKESP* pReorder,
                                long* plLinesToMeasureMax, long* plLinesToMeasure,
                                long* plKSpaceCenterLine, long* plPartitionsToMeasureMax,
                                long* plPartitionsToMeasure, long* plKSpaceCenterPartition);
NLS_STATUS fSelectAndPrepRFPulse(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                                 sRF_PULSE** ppRF);
NLS_STATUS fSetKernelParameter(MrProt* pMrProt, SeqLim* pSeqLim, long lLinesToMeasureMax,
                               long lKSpaceCenterLine, long lPartitionsToMeasureMax,
                               long lKSpaceCenterPartition);
NLS_STATUS fSetAsymmetry(MrProt* pMrProt, eEchoMode eMode);

// ---------------------------------------------------------------------------------------------
// Timing, TE minimum and quick saturations (a_kesp_timing.cpp).
NLS_STATUS fCalculateKESPTiming(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo);
// Fills alTEMin/alTEFill for every contrast of the protocol. pSequence may be null (no
// protocol-update context is held then; the real-time build never holds one).
NLS_STATUS fCalculateTEMin(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo,
                           Sequence* pSequence, long* alTEMin, long* alTEFill);
NLS_STATUS fCalculateNoOfQuickSatsPerConcat(MrProt* pMrProt, long lMaxTimeBetweenQuickSats_us,
                                            long lKernelsPerConcat,
                                            long* plNoOfQuickSatsPerConcat,
                                            long* plNoOfKernelsBetweenQuickSats,
                                            bool* pbIgnoreQuickSat, long lKernelMultiple);
// The fat-water half period (us) for a Larmor constant (Hz/T) at the nominal field: the time in
// which fat and water precess half a turn apart; 0 when the constant or the field gives no
// positive finite value.
double fatWaterHalfPeriod_us(double dLarmorConst_Hz_T);
// The Larmor constant (Hz/T) of the protocol's first transmit nucleus.
double larmorOfFirstNucleus(const MrProt& rProt);
double T1_FAT_us();
bool CT_QSAT_SHIFT_AND_FLIP_ANGLE(double& dFlipAngle_deg, long& lShift, long lZSeg, long lSlices,
                                  double dTR_us, double dT1_us, double dTimeToCenter_us,
                                  double dKernelTime_us);
bool CT_QSAT_FLIP_ANGLE(double& dFlipAngle_deg, double dPeriod_us, double dT1_us, double dTime_us);

// ---------------------------------------------------------------------------------------------
// Entry points. fSEQInit (a_kesp_init.cpp) and fSEQPrep (a_kesp_prep.cpp) are defined by the
// initialisation and preparation units; fSEQCheck, fSEQRun and fSEQReceive by a_kesp.cpp. All are
// declared, exported, in seqif/EntryPoints.h:
//   NLS_STATUS fSEQInit(SeqLim*);
//   NLS_STATUS fSEQPrep(MrProt*, SeqLim*, SeqExpo*);
//   NLS_STATUS fSEQCheck(MrProt*, SeqLim*, SeqExpo*, SEQCheckMode*);
//   NLS_STATUS fSEQRun(MrProt*, SeqLim*, SeqExpo*);
//   NLS_STATUS fSEQReceive(SeqLim*, SeqExpo*, SEQData&);
