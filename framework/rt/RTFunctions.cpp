/*
 * Thin free functions over the one shared recorder: a block is opened, filled by fRTEI and then
 * finished or aborted. fRTEI puts its events at the given time itself, without adding their own
 * start times as RTEvent::run does.
 */
#include "rt/RTFunctions.h"

#include "rt/mrfw/Codes.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSYNC.h"

using mrfw::rt::recorder;

NLS_STATUS fRTEBInit(sROT_MATRIX* pRotMatrix, int iAdjUpdate) { return recorder().open(pRotMatrix, iAdjUpdate); }

NLS_STATUS fRTEI(long lTime_us, sFREQ_PHASE* pFreqPhase, sRF_PULSE* pRF, sREADOUT* pReadout,
                 sGRAD_PULSE* pPhaseGrad, sGRAD_PULSE* pReadGrad, sGRAD_PULSE* pSliceGrad, sSYNC* pSync) {
  auto& rec = recorder();
  if (!rec.isOpen()) return mrfw::rt::kNoBlock;
  NLS_STATUS first = mrfw::rt::kOk;
  bool any = false;
  // Added as their own classes: their final kinds and fills are called directly.
  auto put = [&](const auto* ev, int axis) {
    if (ev == nullptr) return;
    any = true;
    const NLS_STATUS code = rec.add(lTime_us, *ev, axis);
    // Keeps the first failure but goes on, so one rejected event does not stop the later ones from
    // being tried.
    if (mrfw::isFailure(code) && !mrfw::isFailure(first)) first = code;
  };
  put(pFreqPhase, -1);
  put(pRF, -1);
  put(pReadout, -1);
  // Axis slots are 0 phase, 1 read and 2 slice, as in mrfw_axisSlot.
  put(pPhaseGrad, 0);
  put(pReadGrad, 1);
  put(pSliceGrad, 2);
  put(pSync, -1);
  // With no event passed, the call still marks its time in the block.
  if (!any) {
    const NLS_STATUS code = rec.mark(lTime_us);
    if (mrfw::isFailure(code)) first = code;
  }
  return first;
}

NLS_STATUS fRTEBFinish() { return recorder().finish(); }

void mrfw_fRTEBAbort() { recorder().abort(); }

NLS_STATUS fRTSetReadoutEnable(long lEnable) {
  recorder().setReadoutEnable(lEnable != 0);
  return mrfw::rt::kOk;
}

long fRTIsReadoutEnabled() { return recorder().readoutEnabled() ? 1 : 0; }

NLS_STATUS fRTWaitForWakeup() { return recorder().waitForWakeup(); }
