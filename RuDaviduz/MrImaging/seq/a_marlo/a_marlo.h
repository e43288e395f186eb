#pragma once
// marlo: the turbo-spin-echo sequence. Its entry points work on objects that live for the whole
// time the module is loaded: the measurement loop, the slice positions, the building-block list
// with the spoilers and the echo-train kernel, the reordering, the RF pulses with the pointers to
// the ones in use, and the module values that preparation, the run kernel and the protocol-card
// handlers share. All of them are defined in a_marlo.cpp, in the construction order below (the
// list exists before the blocks that register in it; destruction runs in reverse).
//
// The host plug-in and the real-time object build the same objects. Times are us, flip angles
// degrees.
#include "RuDaviduz/MrImaging/seq/a_marlo/ReorderInfoMARLOSORVEL.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelSORVEL.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopIIR.h"
#include "protocol/MrProt.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"
#include "sbb/Excitation.h"
#include "sbb/KernelCalculationLimits.h"
#include "sbb/SBBList.h"
#include "sbb/SeqBuildBlockSpoilGrad.h"

#include <cstdint>

class SeqLim;
class SeqExpo;
class ReorderInfo;
class SeqBuildBlockSEBase;

namespace marlo {
constexpr long kMaxSlices = 128;          // slice positions handed to the loop
constexpr long kMaxContrasts = 128;       // needed TE per contrast
constexpr long kRefocPoolSize = 102;      // pulses of the hyperecho / variable-flip-angle trains
constexpr long kMaxTrainPulses = 100;     // different pulses a train may use
constexpr long kHintTextSize = 512;       // sequence hint text
} // namespace marlo

// Refocusing flip-angle schemes of fRFPulseCalculation; only the hyperecho scheme has a train.
enum RFPulseScheme : int { RFPulseScheme_Hyperecho = 6 };

// ---- building blocks, loop and reordering, in construction order ------------------------------
extern SeqLoopIIR mySeqLoop;
extern sSLICE_POS asSLC[marlo::kMaxSlices];
extern SBBList mySBBList;
extern KernelCalculationLimits myCalcLimits;
extern SeqBuildBlockSpoilGrad SpoilBef;  // played before the kernel
extern SeqBuildBlockSpoilGrad SpoilAft;  // played after the kernel
extern SeqBuildBlockSpoilGrad SpoilNull; // not registered; after the kernel with fat suppression 1
// The echo-train kernel. It is the plain turbo-spin-echo kernel until the rotating-strip kernel
// class (derived from it) stands; every use goes through the kernel's own interface.
extern SBBMARLOKernelSORVEL MyMARLOKernel;
extern ReorderInfoMARLOSORVEL REOInfo;
extern sRF_PULSE_EXT sSRF2[marlo::kRefocPoolSize]; // train pulses (external shape)
extern sRF_PULSE_ARB sSRFV[marlo::kRefocPoolSize]; // train pulses (VERSE copies)
extern sRF_PULSE_ARB sSRF81;                       // VERSE copy of the excitation pulse
extern rfPulseSampleMemory sSRF81samples;
extern sRF_PULSE_ARB sSRF82;                       // VERSE copy of refocusing pulse 0
extern rfPulseSampleMemory sSRF82samples;
extern sRF_PULSE_ARB sSRF92;                       // VERSE copy of refocusing pulse 1
extern rfPulseSampleMemory sSRF92samples;
extern sRF_PULSE_EXT sSRF01;                       // excitation pulse "SRFExcit"
extern sRF_PULSE_EXT sSRF02;                       // refocusing pulse 0 (external shape)
extern sRF_PULSE_EXT sSRF12;                       // refocusing pulse 1 (external shape)
extern sRF_PULSE_SINC sSRF04;                      // refocusing pulse 0 (sinc)
extern sRF_PULSE_SINC sSRF14;                      // refocusing pulse 1 (sinc)

// The loop of the module.
SeqLoopIIR* theSeqLoopIIR();

// ---- RF pulses in use (null at load; set by every RF pulse configuration) ---------------------
extern sRF_PULSE* pSRF_Excite;
extern sRF_PULSE* pSRF_Refoc0;
extern sRF_PULSE* pSRF_Refoc1;
extern sRF_PULSE* pSRF_Refoc[marlo::kRefocPoolSize];
// The excitation block handed out last by fConfigureExcitationSBBForKernel.
extern SeqBuildBlockExcitation* s_pWE121;

// ---- module values ----------------------------------------------------------------------------
extern bool bNeedOtherTETITR;                  // the protocol needs another TE, TI or TR
extern long alNeededTE[marlo::kMaxContrasts];  // needed TE per contrast
extern long lNeededTR;
extern long lNeededTI;
extern long lGSRFPolarity;                     // +1 or -1
extern long lKernelAcqLoopLength;              // 2 with T2-decay compensation, else 1
extern long lAddFillTimeRFPADutyCycle;         // fill per kernel request for the RF amplifier
extern const long lBlankingTEThreshold;
extern const long lTEToBeBlanked;
extern const long lMaxSpoilNullDuration;       // longest gradient of SpoilNull
extern bool bEnableInlineImageFilter;
extern bool bDoPhaseCyclingAcrossAverages;
extern int32_t lDebug_SEQ_UILink;              // bit 0: console traces of the card handlers
extern int32_t lDebug_SEQ_fSEQPrep;
extern double dMinRefocAngle_deg;              // minimum refocusing angle (registry)
extern bool bOverstrainRFPA;                   // RF amplifier overstrain switch
extern bool bIgnoreMinRefocAngle;              // minimum-angle override (transmitter queries)
extern char cSequenceHintText[marlo::kHintTextSize];

// ---- protocol accessors -----------------------------------------------------------------------
// Whether the loop plays phase-correction scans and its preparing time (us).
void fGetPrepScans(bool& rbPhaseCorScans, long& rlPreparingTime, const MrProt* pProt);
// Excitation and inversion flip angles. In move-during-scan mode 4 they are kept in the protocol's
// flip-angle array (elements 1 and 2) as offsets from a base that depends on the field.
double fGetExcitFlipAngle_deg(const MrProt* pProt);
double fSetExcitFlipAngle_deg(MrProt* pProt, double dFlipAngle_deg);
double fGetIRFlipAngle_deg(const MrProt* pProt);
double fSetIRFlipAngle_deg(MrProt* pProt, double dFlipAngle_deg);
// True when the body coil is the only selected receive coil.
bool fBodyCoilRXselected(MrProt* pProt);

// ---- RF pulse configuration and refocusing callbacks ------------------------------------------
// Chooses excitation and refocusing pulses for the protocol, connects them to the kernel and
// installs the callbacks below; *pdGainThreshold receives the receiver-gain slice thickness (mm).
bool fRFPulseConfiguration(SeqBuildBlockSEBase* pSBB, MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo,
                           double* pdGainThreshold);
SeqBuildBlockExcitation* fConfigureExcitationSBBForKernel(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo);
long getRefocRFIndex(long lEcho, ReorderInfo* pReorderInfo);
long getRefocRFIndex_hyperMARLO(long lEcho, ReorderInfo* pReorderInfo);
int fHandleClippedRefocRF(sRF_PULSE** apRFRf, bool* abRFRfValid, long lPulses, long lClipped,
                          MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo);
int fAdaptRefocRFAngleForRFPACB(sRF_PULSE** apRFRf, bool* abRFRfValid, long lPulses,
                                long lAppliedPulses, double dFactor, MrProt* pProt, SeqLim* pLim,
                                SeqExpo* pExpo);
bool fMakeVerseCopyOfStandardPulse(MrProt* pProt, SeqExpo* pExpo, sRF_PULSE& rSource,
                                   sRF_PULSE_ARB& rCopy, rfPulseSampleMemory& rSamples,
                                   double dMaxVerseGradientFactor, double dVerseGradientShapeParameter);

// ---- refocusing trains ------------------------------------------------------------------------
// One refocusing pulse per echo for the scheme (hyperecho); 1 on success, 0 on failure.
long fRFPulseCalculation(SeqBuildBlockSEBase* pSBB, MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo,
                         RFPulseScheme eScheme, long lKSpaceCenter, long lEchoes);

// ---- RF amplifier and fat-saturation timing ---------------------------------------------------
bool calcSPIRTime(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo, long lKernelTime, long& rlTimeBefore,
                  long& rlDwellTime);
long calcRFPADutyCycleFillTime(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo, long lTime);
bool checkChargeBalanceOfRFPA(MrProt* pProt, SeqLim* pLim, SeqExpo* pExpo, double* pdEnergy);
