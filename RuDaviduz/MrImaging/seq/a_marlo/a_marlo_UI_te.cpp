// marlo's card handlers of the echo timing: the quick echo-spacing calculation, the TE offers of
// the TE field and the TI limits.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"
#include "uilink/UICHelpers.h"

#include <cmath>

bool calculateEchoSpacing(MrProt* pProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo) {
  if (fSeqPrep_FirstInitialisations(pProt, pSeqLim) >= 0x40000000u) {
    SEQ_TRACE_ERROR("calculateEchoSpacing: fSeqPrep_FirstInitialisations() failed!");
    return false;
  }
  fSeqPrep_SetHardwareRestrictedGradientPerformance(pProt, pSeqLim);
  fSeqPrep_SpecialMARLOKernelConfiguration(pProt, pSeqLim);
  double dGainThreshold_mm = 0.0;
  if (!fRFPulseConfiguration(&MyMARLOKernel, pProt, pSeqLim, pSeqExpo, &dGainThreshold_mm)) return false;
  // The kernel's timing asks the excitation block for its prepared pulse.
  if (pSRF_Excite == nullptr || !pSRF_Excite->prep(pProt, pSeqExpo)) return false;
  (void)MyMARLOKernel.setPointerToReorderInfo(&REOInfo);
  if (!REOInfo.prepareCalculation(pProt, pSeqLim)) return false;
  return MyMARLOKernel.calculateTiming(pProt, pSeqLim, pSeqExpo);
}

bool _marlo_TEGetLimits(MarloDoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode,
                        long lIndex) {
  Sequence* pSeq = pLink->sequence();
  if (pSeq == nullptr) return false;
  MrProt copy(pLink->prot());
  SeqLim* pSeqLim = &pLink->seqLimits();
  SeqExpo* pSeqExpo = pSeq->getSEQ_BUFF()->getSeqExpo();
  // A protocol that fails only because its TE, TI or TR must change (one that needs adapting) still
  // gets the TEs its echo train offers: the echo spacing does not depend on them.
  if (!pSeq->prepareForBinarySearch(&copy) && !bNeedOtherTETITR) return false;
  rMode = 1;
  const long lContrast = lIndex > 0 ? lIndex : 0;
  try {
    AutoPrepContext ctx(pSeq, &copy);
    if (!calculateEchoSpacing(&copy, pSeqLim, pSeqExpo)) {
      SEQ_TRACE_ERROR("_marlo_TEGetLimits: FATAL calculateEchoSpacing failed!");
      return false;
    }
    if (copy.fastImaging().turboFactor() == 1) {
      if (marlo_ui::pOrgGetLimits_TE == nullptr) {
        SEQ_TRACE_ERROR("_marlo_TEGetLimits: FATAL _pOrgGetLimits_TE==NULL!");
        return false;
      }
      return marlo_ui::pOrgGetLimits_TE(pLink, rList, rMode, lIndex);
    }
    if (copy.compensateT2Decay()) {
      // TEs that only exist without compensation need the other parameters to move (class 2).
      copy.compensateT2Decay(false);
      fGetValidTEList(rList, lContrast, &copy, pSeqLim);
      copy.compensateT2Decay(true);
      std::vector<MrLimit<double>> withComp;
      fGetValidTEList(withComp, lContrast, &copy, pSeqLim);
      for (MrLimit<double>& l : rList) {
        bool bFound = false;
        for (const MrLimit<double>& w : withComp) bFound = bFound || std::fabs(w.first - l.first) <= 0.0001;
        if (!bFound) l.flags = (l.flags & ~(MrLimit<double>::CLASS_1 | MrLimit<double>::CLASS_2)) | MrLimit<double>::CLASS_2;
      }
    } else {
      fGetValidTEList(rList, lContrast, &copy, pSeqLim);
    }
    return !rList.empty();
  } catch (...) {
    SEQ_TRACE_ERROR("_marlo_TEGetLimits: FATAL caught unknown exception!");
    return false;
  }
}

bool _TIGetLimits(MarloDoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rMode, long lIndex) {
  return fUICGetTILimits(pLink, rList, rMode, lIndex, marlo_ui::pOrgGetLimits_TI, &calculateTRTIFillTimes);
}
#endif
