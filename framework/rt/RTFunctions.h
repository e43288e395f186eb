#pragma once
// Event-block functions. A block is opened with fRTEBInit (rotation matrix of the slice, adjustment
// update flag), filled with one fRTEI call per time point and closed with fRTEBFinish, whose
// status is the result of the block's checks (see rt/mrfw/Recorder.h). Event times are us from
// the block start; the fRTEI slot of a gradient gives its logical axis.
#include "common/NLSStatus.h"

struct sROT_MATRIX;
class sFREQ_PHASE;
class sRF_PULSE;
class sREADOUT;
class sGRAD_PULSE;
class sSYNC;

// Opens a block; a block still open is abandoned (counted) first. Null matrix: identity.
NLS_STATUS fRTEBInit(sROT_MATRIX* pRotMatrix, int iAdjUpdate = 0);
// Adds each non-null event at time t; all null marks a time point (the last one ends the block).
// 0xE8250030 without an open block or beyond 4096 events.
NLS_STATUS fRTEI(long lTime_us, sFREQ_PHASE* pFreqPhase, sRF_PULSE* pRF, sREADOUT* pReadout,
                 sGRAD_PULSE* pPhaseGrad, sGRAD_PULSE* pReadGrad, sGRAD_PULSE* pSliceGrad, sSYNC* pSync);
// Closes and checks the open block.
NLS_STATUS fRTEBFinish();
// Discards the open block without playing it (failure paths).
void mrfw_fRTEBAbort();

// Readouts played while disabled are recorded as disabled, not as acquisitions.
NLS_STATUS fRTSetReadoutEnable(long lEnable);
long fRTIsReadoutEnabled();

// Waits for the next wake-up (physiology trigger) on the run clock.
NLS_STATUS fRTWaitForWakeup();
