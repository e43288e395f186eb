// marlo's TR tooltip and the capture-cycle set-value handler (the trigger-delay tooltip is
// marlo_ui::_triggerDelayGetToolTipId).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "common/SEQEnums.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "uilink/UICHelpers.h"

#include <algorithm>

unsigned _TRGetToolTipId(MarloDoubleLink* pLink, intptr_t* pArgs, long /*lIndex*/) {
  MrProt& rProt = pLink->prot();
  if (!rProt.preparationPulses().darkBlood()) return 0;
  if (!marlo_ui::linkProtocolPrepares(pLink)) return 0;
  // Dark-blood inversion to the excitation's RF centre: the spoiler before the kernel (when
  // prepared), the loop's dark-blood inversion time and the excitation block up to its RF centre.
  const SeqBuildBlockExcitation* pExcite = MyMARLOKernel.getSBBExcitation();
  const long lExcite = pExcite != nullptr ? pExcite->getlRFCenterTime() : 0;
  const long lSpoil = SpoilBef.isPrepared() ? SpoilBef.getDurationPerRequest() : 0;
  const long lValue = lExcite + mySeqLoop.getInversionTimeDB() + lSpoil;
  pArgs[0] = 121;
  pArgs[1] = static_cast<intptr_t>(static_cast<double>(lValue) * 0.001 + 0.5);
  return 644;
}

bool _captureCycleSetValue(MarloBoolLink* pLink, bool bValue, long lIndex) {
  MrProt& rProt = pLink->prot();
  auto pPrev = marlo_ui::pOrgSetValue_CaptureCycle;
  if (rProt.preparationPulses().darkBlood()) {
    double dTR_ms = 0.0;
    fUICSetWithinLimits(pLink, dTR_ms, "tr", 1, 0);
    (void)marlo_ui::linkProtocolPrepares(pLink);
    double dNeeded_ms = static_cast<double>(mySeqLoop.getlNeededTR()) * 0.001;
    dTR_ms = dNeeded_ms;
    fUICSetWithinLimits(pLink, dTR_ms, "tr", 1, 0);
    if (pPrev != nullptr) (void)pPrev(pLink, bValue, lIndex);
    const long lSignal = rProt.physiology().signal(1);
    const long lCap = rProt.physiology().triggerPulses(lSignal) == 1 ? 750 : 800;
    const double W = static_cast<double>(std::min(rProt.physiology().scanWindow(lSignal), lCap));
    double dTarget_ms = W > dNeeded_ms ? W : dNeeded_ms;
    fUICSetWithinLimits(pLink, dTarget_ms, "tr", 1, 0);
  }
  // Without a predecessor the switch has nothing that keeps it; its value stays as it was.
  return pPrev != nullptr ? pPrev(pLink, bValue, lIndex) : bValue;
}
#endif
