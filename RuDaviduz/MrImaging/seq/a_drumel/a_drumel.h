#pragma once
// drumel: phase-contrast flow quantification. Four C entry points (fSEQInit, fSEQPrep, fSEQCheck,
// fSEQRun) over module-level objects; the loop calls fSEQRunKernel once per kernel request, and
// one request plays all segments of a line group once per velocity pass.
#include "RuDaviduz/MrImaging/seq/a_drumel/SBBKESPFCKernel.h"
#include "config/GCProxy.h"
#include "config/GPAProxy.h"
#include "config/MSUProxy.h"
#include "loops/SeqLoop.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"
#include "sbb/SBBList.h"
#include "sbb/Saturation.h"
#include "sbb/SeqBuildBlockSpoilGrad.h"
#include "seqif/EntryPoints.h"
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_drumel/RetroUI.h"
#include "uilink/Forbidden.h"
#endif

constexpr long drumelNumberOfSlicePositions = 128;
constexpr long drumelNumberOfRSats = 8;
constexpr long drumelMaxSegments = 25;

// Module-level objects, in construction order.
extern SeqLoop RunLoop;
extern SeqLoop* pRunLoop;
extern sSLICE_POS asSLC[drumelNumberOfSlicePositions];
extern SBBList mySBBList;
extern SeqBuildBlockRSat RSat[drumelNumberOfRSats];
extern SeqBuildBlockCSat CSatFat;
extern SeqBuildBlockCSat CSatWat;
extern SeqBuildBlockMSat MSat;
extern SeqBuildBlockSpoilGrad SpoilGrad;
extern SeqBuildBlockTSat TSat;
extern SeqBuildBlockKESPFQKernel Kernel;
extern KernelCalculationLimits myCalcLimits;
extern MSUProxy theMSUProxy;
extern GPAProxy theGPAProxy;
extern GCProxy theGCProxy;
#ifndef SEQ_REALTIME
extern RetroUI m_RetroUI;
extern Forbidden ForbiddenTR;
#endif

// The protocol's physiology mode, read by every preparation.
extern long TrigSignalHigh;
extern long TrigMethodHigh;
extern long TrigSignalLow;
extern long TrigMethodLow;

// Kernel callback of the loop: one kernel request (all segments x velocity passes of a line).
NLS_STATUS fSEQRunKernel(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lKernelMode, long lSlice,
                         long lPartition, long lLine);
// Pass loop of a retrospectively gated request: velocity pass inner, segment outer; true while a
// further pass is to be played.
bool rk_PassScanLoop(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, long lSegments, long& lScanCounter,
                     long& lKernelMode, long& lSlice, long& lPartition, long& lLine, long& lVencCounter, long lVencs);
// Splits the TR fill of one request between its event blocks (segments x passes of Kernel): every
// block but the last gets lInner (the fill / blocks, down to the 10 us raster), the last lOuter
// (the rest). No blocks: both 0.
void CalcKernelTRFillTimes(long& lInner, long& lOuter, MrProt* pMrProt, long lFill);

// Field-of-view limits of readout and phase direction (mm): the minimum base resolution's rule
// (x 55 / 256) on the 1-mm grid anchored at the gradient coil's maximum field of view.
struct DrumelFoVLimits {
  double dMin = 0.0;
  double dMax = 0.0;
  double dDefault = 0.0;
};
DrumelFoVLimits drumelFoVLimits(long lMinBaseResolution, double dFoVMax);

// Sign and display code of an encoded pass from the display code of its direction.
struct DrumelPassDisplay {
  short sSign = 1;
  long lDisplay = 0;
};
DrumelPassDisplay drumelPassDisplay(long lDisplayCode);

// Measurement time (us) under retrospective gating as the loop's RetroGating plays it: in every
// measurement and concatenation the preparing and correction requests (TR each), then each line
// group (lGroupsPerSlice per slice) waits for the next R-wave (heartbeats of lRR_us from the run
// start) and plays lScansPerBeat requests. The first measurement and all of them.
struct DrumelRetroTimes {
  double dFirst_us = 0.0;
  double dTotal_us = 0.0;
};
DrumelRetroTimes drumelRetroTimes(const MrProt* pMrProt, long lRR_us, long lScansPerBeat, long lGroupsPerSlice, long C,
                                  long lPreparingPerConcat, long lCorrectionRequests);
