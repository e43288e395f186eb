// marlo: the module-level objects (in construction order) and the protocol accessors.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"

#include "config/SysProperties.h"

#include <cstring>

// ---- building blocks, loop and reordering -----------------------------------------------------
// Defined in one unit so that they are built in this order at load and destroyed in reverse.
SeqLoopIIR mySeqLoop;
sSLICE_POS asSLC[marlo::kMaxSlices];
SBBList mySBBList;
KernelCalculationLimits myCalcLimits;
SeqBuildBlockSpoilGrad SpoilBef{&mySBBList};
SeqBuildBlockSpoilGrad SpoilAft{&mySBBList};
SeqBuildBlockSpoilGrad SpoilNull{nullptr};
SBBMARLOKernelSORVEL MyMARLOKernel{&mySBBList};
ReorderInfoMARLOSORVEL REOInfo{-1, -1, -1};
sRF_PULSE_EXT sSRF2[marlo::kRefocPoolSize];
sRF_PULSE_ARB sSRFV[marlo::kRefocPoolSize];
sRF_PULSE_ARB sSRF81;
rfPulseSampleMemory sSRF81samples;
sRF_PULSE_ARB sSRF82;
rfPulseSampleMemory sSRF82samples;
sRF_PULSE_ARB sSRF92;
rfPulseSampleMemory sSRF92samples;
sRF_PULSE_EXT sSRF01{"SRFExcit"};
sRF_PULSE_EXT sSRF02;
sRF_PULSE_EXT sSRF12;
sRF_PULSE_SINC sSRF04;
sRF_PULSE_SINC sSRF14;

SeqLoopIIR* theSeqLoopIIR() { return &mySeqLoop; }

// ---- RF pulses in use -------------------------------------------------------------------------
sRF_PULSE* pSRF_Excite = nullptr;
sRF_PULSE* pSRF_Refoc0 = nullptr;
sRF_PULSE* pSRF_Refoc1 = nullptr;
sRF_PULSE* pSRF_Refoc[marlo::kRefocPoolSize] = {};
SeqBuildBlockExcitation* s_pWE121 = nullptr;

// ---- module values ----------------------------------------------------------------------------
bool bNeedOtherTETITR = false;
long alNeededTE[marlo::kMaxContrasts] = {};
long lNeededTR = 0;
long lNeededTI = 0;
long lGSRFPolarity = 1;
long lKernelAcqLoopLength = 1;
long lAddFillTimeRFPADutyCycle = 0;
// The extern declarations in a_marlo.h give this constant and the two below it external linkage;
// without them a const at namespace scope would be visible in this unit only.
const long lBlankingTEThreshold = 400;
const long lTEToBeBlanked = 400;
const long lMaxSpoilNullDuration = 10000;
bool bEnableInlineImageFilter = true;
bool bDoPhaseCyclingAcrossAverages = true;
int32_t lDebug_SEQ_UILink = 0;
int32_t lDebug_SEQ_fSEQPrep = 0;
double dMinRefocAngle_deg = 90.0;
bool bOverstrainRFPA = false;
bool bIgnoreMinRefocAngle = false;
char cSequenceHintText[marlo::kHintTextSize] = {};

// ---- protocol accessors -----------------------------------------------------------------------
namespace {
constexpr long kPreparingTimeLong_us = 200000;

bool isOnco(const MrProt* pProt) { return pProt->MDS().mode() == MDS_ONCO; }
bool isHighField() { return SysProperties::getNominalBZero() > 2.5; }
// Stored flip angles are offsets from this base, so a change here shifts the angle of each saved
// protocol that uses the array. The same holds for the inversion base.
double excitBase_deg() { return isHighField() ? 150.0 : 90.0; }
double inversionBase_deg() { return isHighField() ? 360.0 : 240.0; }
} // namespace

// The cases are tested in order and the first match returns, so a move-during-scan protocol with
// strips gets no preparing time. Both outputs are set on every path.
void fGetPrepScans(bool& rbPhaseCorScans, long& rlPreparingTime, const MrProt* pProt) {
  if (isOnco(pProt)) {
    rbPhaseCorScans = false;
    rlPreparingTime = 0;
    return;
  }
  if (pProt->kSpace().trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS) {
    rbPhaseCorScans = false;
    // One TR per physiological phase: 2 phases with a TR of 5000000 us give 10000000 us.
    rlPreparingTime = pProt->physiology().phases() * pProt->tr()[0];
    return;
  }
  // All three conditions must hold; phase-correction scans are then replaced by a fixed preparing
  // time of 200 ms.
  if (SysProperties::getNominalBZero() > 2.8 && pProt->sliceSeries().chronological(0).readoutFOV() > 199.0 &&
      pProt->reconstructionMode() == 1) {
    rbPhaseCorScans = false;
    rlPreparingTime = kPreparingTimeLong_us;
    return;
  }
  rbPhaseCorScans = true;
  rlPreparingTime = 0;
  const long lFatSup = pProt->preparationPulses().fatSuppression();
  // Other fat-suppression modes keep the defaults above: phase-correction scans and no preparing
  // time.
  if (lFatSup != SEQ::FAT_SUPPRESSION_SPAIR && lFatSup != SEQ::FAT_SATURATION) return;
  const bool bOtherPhysio = pProt->physiology().method(1) != SEQ::METHOD_NONE;
  // Navigator code 4 is "none"; a protocol that never set the code (0) has none either.
  const long lNavigator = pProt->NavigatorParam().firstNavigatorMode();
  const bool bOtherNavigator = lNavigator != 4 && lNavigator != 0;
  const bool bWaits = pProt->getWaitForUserStart() || pProt->getPreSoundEnabled();
  // Long means a TR above 7 s, and only counts with slice-selective inversion and more than one
  // concatenation.
  const bool bLongIR = pProt->preparationPulses().inversion() == SEQ::SLICE_SELECTIVE &&
                       pProt->tr()[0] > 7000000 && pProt->concatenations() > 1;
  // Any one of the four conditions keeps the preparing time at 0; phase-correction scans stay on
  // in both cases.
  if (!bOtherPhysio && !bOtherNavigator && !bWaits && !bLongIR) rlPreparingTime = kPreparingTimeLong_us;
}

double fGetExcitFlipAngle_deg(const MrProt* pProt) {
  // A stored offset of 10 reads as 160 degrees at high field and 100 below it; outside the
  // move-during-scan mode the angle is fixed at 90.
  return isOnco(pProt) ? excitBase_deg() + pProt->flipAngleArray()[1] : 90.0;
}

// Returns the angle now in effect, which may differ from the request: outside the move-during-scan
// mode nothing is stored and the result is 90. At high field a request of 160 stores 10.
double fSetExcitFlipAngle_deg(MrProt* pProt, double dFlipAngle_deg) {
  if (isOnco(pProt)) pProt->flipAngleArray()[1] = dFlipAngle_deg - excitBase_deg();
  return fGetExcitFlipAngle_deg(pProt);
}

double fGetIRFlipAngle_deg(const MrProt* pProt) {
  if (isOnco(pProt)) return inversionBase_deg() + pProt->flipAngleArray()[2];
  // The fixed angle is 360 only at high field on a system that is not Corsa; the base used for
  // stored offsets makes no such exception.
  return isHighField() && !SysProperties::isCorsa() ? 360.0 : 240.0;
}

double fSetIRFlipAngle_deg(MrProt* pProt, double dFlipAngle_deg) {
  // Offsets may be negative: a request of 200 degrees below high field stores -40.
  if (isOnco(pProt)) pProt->flipAngleArray()[2] = dFlipAngle_deg - inversionBase_deg();
  return fGetIRFlipAngle_deg(pProt);
}

bool fBodyCoilRXselected(MrProt* pProt) {
  // The one selected entry must be the body coil (whichever entry it is).
  const MrCoilSelect& rCoils = pProt->coilInfo();
  // lIndex holds the last selected entry, and -1 when none is selected.
  long lSelected = 0, lIndex = -1;
  for (long i = 0; i < MrCoilSelect::size(); ++i) {
    if (rCoils[i].selected()) {
      ++lSelected;
      lIndex = i;
    }
  }
  // The count is tested first, so rCoils is never read at index -1. Two selected coils give false
  // even if one of them is "Body"; the name must match exactly, including case.
  return lSelected == 1 && std::strcmp(rCoils[lIndex].CoilElementID(), "Body") == 0;
}
