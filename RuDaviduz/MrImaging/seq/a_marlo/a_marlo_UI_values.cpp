// marlo's card handlers that read or set single values: the echo-spacing display, the TE offers of
// the reordering and the set-value handler of contrasts.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"
#include "common/SEQEnums.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"
#include "trace/mrfw/TraceCapture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace marlo_ui {
MarloDoubleLink::GetLimitsHandler pOrgGetLimits_TE = nullptr;
MarloDoubleLink::GetLimitsHandler pOrgGetLimits_TI = nullptr;
MarloBoolLink::SetValueHandler pOrgSetValue_CaptureCycle = nullptr;

void forgetKeptHandlers() {
  pOrgGetLimits_TE = nullptr;
  pOrgGetLimits_TI = nullptr;
  pOrgSetValue_CaptureCycle = nullptr;
  pOrgSolve_BaseRes = nullptr;
}

void appendTEOffers(std::vector<MrLimit<double>>& rList, const long* alTE_us, long lCount) {
  if (alTE_us == nullptr) return;
  long lPrevious = 0;
  for (long i = 0; i < lCount; ++i) {
    const long lTE = getMyTE(alTE_us[i], 0);
    if (i > 0 && lTE == lPrevious) continue;
    rList.emplace_back(static_cast<double>(lTE) * 0.001, 1.0, 1, MrLimit<double>::SINGLE | MrLimit<double>::CLASS_1);
    lPrevious = lTE;
  }
}
} // namespace marlo_ui

namespace {
bool debugOn() { return (lDebug_SEQ_UILink & 1) != 0; }

// The protocol of the link prepares in a binary-search preparation of its sequence.
bool prepares(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  return pSeq != nullptr && pSeq->prepareForBinarySearch(&pLink->prot());
}

SeqExpo* exportRecord(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink->sequence();
  return pSeq != nullptr ? pSeq->getSEQ_BUFF()->getSeqExpo() : nullptr;
}

} // namespace

// ---- echo spacing and TE offers ---------------------------------------------------------------

void fGetValidTEList(std::vector<MrLimit<double>>& rList, long lContrast, MrProt* pProt, SeqLim* pSeqLim) {
  rList.clear();
  constexpr long kCapacity = 2560;
  std::vector<long> aTE(kCapacity, 0);
  const long n = REOInfo.getValidTEs(pProt, pSeqLim, MyMARLOKernel.getEchoSpacing(),
                                     MyMARLOKernel.getNumberOfDiscardedEchoes(), lContrast, aTE.data(), kCapacity);
  if (n <= 0) return;
  marlo_ui::appendTEOffers(rList, aTE.data(), std::min(n, kCapacity));
}

double _echoSpacingGetValue(MarloDoubleLink* pLink, long /*lIndex*/) {
  SeqExpo* pExpo = pLink ? exportRecord(pLink) : nullptr;
  if (pExpo == nullptr) return 0.0;
  const double x = static_cast<double>(pExpo->getEchoSpacing()) * 0.001;
  char szText[64] = {};
  std::snprintf(szText, sizeof(szText), x >= 10.0 ? "%.1f" : "%.2f", x);
  return std::strtod(szText, nullptr);
}

// ---- set-value handlers -----------------------------------------------------------------------

long _contrastsSetValue(MarloLongLink* pLink, long lDesiredNoOfContrasts, long /*lIndex*/) {
  MrProt& rProt = pLink->prot();
  SeqLim& rLim = pLink->seqLimits();
  if (debugOn()) SEQ_TRACE_INFO("_contrastsSetValue: lDesiredNoOfContrasts=%ld", lDesiredNoOfContrasts);
  // The protocol's arrays hold this many contrasts; a count outside them is not taken.
  const long lMax = std::min<long>(marlo::kMaxContrasts, static_cast<long>(rProt.flowComp().size()));
  const long N = lDesiredNoOfContrasts;
  const long C = rProt.contrasts();
  if (N < 1 || N > lMax || C < 1 || C > lMax) return C;

  if (rProt.parametricMapping() == 8) rProt.repetitions(0);

  const MrRXSpec rxNeutral;
  if (N < C) {
    for (long i = N; i < C; ++i) {
      rProt.te()[i] = rLim.getTE()[i].getDef(); // an index outside the limits uses element 0
      rProt.rxSpec().bandWidthPerPixel()[i] = rxNeutral.bandWidthPerPixel()[i];
      rProt.rxSpec().effDwellTime()[i] = rxNeutral.effDwellTime()[i];
      rProt.rxSpec().realDwellTime()[i] = rxNeutral.realDwellTime()[i];
      rProt.flowComp()[i] = 0;
    }
    rProt.contrasts(N);
  } else {
    rProt.contrasts(N);
    for (long j = C; j < N; ++j) {
      // New contrasts start from the last existing contrast's TE.
      rProt.te()[j] = rProt.te()[C - 1];
      rProt.rxSpec().bandWidthPerPixel()[j] = rProt.rxSpec().bandWidthPerPixel()[j - 1];
      rProt.rxSpec().effDwellTime()[j] = rProt.rxSpec().effDwellTime()[j - 1];
      rProt.rxSpec().realDwellTime()[j] = rProt.rxSpec().realDwellTime()[j - 1];
      rProt.flowComp()[j] = rProt.flowComp()[j - 1];
    }
    if (!prepares(pLink)) {
      if (bNeedOtherTETITR) {
        if (debugOn()) SEQ_TRACE_INFO("_contrastsSetValue: got valid TE-values => OK");
        for (long i = C; i < N; ++i) {
          rProt.te()[i] = getMyTE(alNeededTE[i], i);
          if (debugOn()) SEQ_TRACE_INFO("_contrastsSetValue: _this->prot().te()[%ld] = %ld", i, rProt.te()[i]);
        }
      } else if (debugOn()) {
        SEQ_TRACE_INFO("_contrastsSetValue: can't get valid TE-values => NOT OK");
      }
    } else if (debugOn()) {
      SEQ_TRACE_INFO("_contrastsSetValue: prep for BinarySearch already worked (why?). => OK");
    }
  }
  return rProt.contrasts();
}

#endif
