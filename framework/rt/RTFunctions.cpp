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
  auto keep = [&](NLS_STATUS code) {
    if (mrfw::isFailure(code) && !mrfw::isFailure(first)) first = code;
  };
  bool any = false;
  const RTEvent* events[] = {pFreqPhase, pRF, pReadout};
  for (const RTEvent* ev : events)
    if (ev != nullptr) {
      any = true;
      keep(rec.add(lTime_us, *ev, -1));
    }
  sGRAD_PULSE* grads[] = {pPhaseGrad, pReadGrad, pSliceGrad};
  for (int axis = 0; axis < 3; ++axis)
    if (grads[axis] != nullptr) {
      any = true;
      keep(rec.add(lTime_us, *grads[axis], axis));
    }
  if (pSync != nullptr) {
    any = true;
    keep(rec.add(lTime_us, *pSync, -1));
  }
  if (!any) keep(rec.mark(lTime_us));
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
