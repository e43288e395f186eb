// marlo's try template of the overloaded card parameters (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "trace/SeqTrace.h"

#include <algorithm>
#include <memory>

namespace marlo_ui {

namespace {
// Both steps stay null until setTryTemplateSteps is called. echoIndices counts a null step as a
// failure, so until then _try_template refuses each change.
EchoSpacingStep s_pfEchoSpacing = nullptr;
ReorderTEStep s_pfReorderTE = nullptr;
// Results of the reorder step from this value upwards count as failure.
constexpr uint32_t kFailureFrom = 0x40000000u;

bool uiLinkDebug() { return (lDebug_SEQ_UILink & 0x8) != 0; }

template <class L> double shownValue(L* pLink, long lIndex) { return static_cast<double>(pLink->value(lIndex)); }

// TE index per contrast of the copy: needed TE over the kernel's echo spacing; false (with its
// trace) when a step fails or the echo spacing is 0.
bool echoIndices(MrProt& rCopy, SeqLim& rLim, SeqExpo* pExpo, long* alIndex, long lContrasts) {
  // Silences the traces during a binary search, where failing trials are expected; the result is
  // the same.
  const bool bQuiet = rLim.isContextPrepForBinarySearch();
  if (s_pfEchoSpacing == nullptr || !s_pfEchoSpacing(&rCopy, &rLim, pExpo)) {
    if (!bQuiet) SEQ_TRACE_ERROR("_try_template: FATAL calculateEchoSpacing failed!\n");
    return false;
  }
  if (s_pfReorderTE == nullptr || s_pfReorderTE(&rCopy, &rLim) >= kFailureFrom) {
    if (!bQuiet) SEQ_TRACE_ERROR("_try_template: FATAL NLS_SUCCESS != fSeqPrep_ReorderAndHandleTE\n");
    return false;
  }
  const long lES = MyMARLOKernel.getEchoSpacing();
  if (lES <= 0) {
    if (!bQuiet) SEQ_TRACE_ERROR("_try_template: FATAL echo spacing %ld\n", lES);
    return false;
  }
  // Integer division: a needed TE of 25000 with an echo spacing of 10000 gives index 2. The zero
  // test above protects it.
  for (long c = 0; c < lContrasts; ++c) alIndex[c] = alNeededTE[c] / lES;
  return true;
}
} // namespace

void setTryTemplateSteps(EchoSpacingStep pfEchoSpacing, ReorderTEStep pfReorderTE) {
  s_pfEchoSpacing = pfEchoSpacing;
  s_pfReorderTE = pfReorderTE;
}

template <class L>
bool _try_template(L* pLink, const void* pAddMem, const MrProt* pRefProt, long lIndex,
                   typename L::TryHandler pfPrevTry) {
  if (pLink == nullptr) return false;
  bool bResult = false;
  try {
    if (uiLinkDebug()) SEQ_TRACE_INFO("_try_template : _this->value(%ld)=%g\n", lIndex, shownValue(pLink, lIndex));
    Sequence* pSeq = pLink->sequence();
    SeqLim& rLim = pLink->seqLimits();
    SeqExpo* pExpo = pSeq ? pSeq->getSEQ_BUFF()->getSeqExpo() : nullptr;
    auto pCopy = std::make_unique<MrProt>(pLink->prot());
    const long lContrasts = std::clamp(pCopy->contrasts(), 1L, marlo::kMaxContrasts);
    long alIndex[marlo::kMaxContrasts] = {};
    {
      // The steps run on the copy inside this scope, so the context is gone before the real try
      // works on the link's own protocol.
      AutoPrepContext context(pSeq, pCopy.get());
      if (!echoIndices(*pCopy, rLim, pExpo, alIndex, lContrasts)) return false;
    }
    // Cleared before the real try, so that a true value afterwards comes from this try; the TE
    // solver reads the flag to choose its route.
    bNeedOtherTETITR = false;
    bResult = pfPrevTry != nullptr ? pfPrevTry(pLink, pAddMem, pRefProt, lIndex)
                                   : (pSeq != nullptr && pSeq->prepareForBinarySearch(&pLink->prot()));
    const long lES = MyMARLOKernel.getEchoSpacing();
    if (bResult && lES > 0) {
      for (long c = 0; c < lContrasts; ++c) {
        // alNeededTE and the kernel are shared globals that the try may have rewritten, which is
        // why the earlier indices sit in a local array. Needed TEs of 20000 before and 30000
        // after, at a spacing of 10000, move the index from 2 to 3: the change is refused and the
        // flag tells the solver that timing has to follow.
        if (alNeededTE[c] / lES != alIndex[c]) {
          bNeedOtherTETITR = true;
          bResult = false;
          break;
        }
      }
    }
    if (uiLinkDebug()) SEQ_TRACE_INFO("_try_template returned %d\n", bResult ? 1 : 0);
  } catch (...) {
    // No exception leaves the handler; it counts as a refused change.
    SEQ_TRACE_ERROR("_try_template: caught unknown exception\n");
    return false;
  }
  return bResult;
}

// The template body lives in this source file, so other units can link just the three
// instantiations listed here. A new link type needs its own line.
template bool _try_template<MrUILinkLimited<long>>(MrUILinkLimited<long>*, const void*, const MrProt*, long,
                                                   MrUILinkLimited<long>::TryHandler);
template bool _try_template<MrUILinkLimited<double>>(MrUILinkLimited<double>*, const void*, const MrProt*, long,
                                                     MrUILinkLimited<double>::TryHandler);
template bool _try_template<MrUILinkSelection<unsigned>>(MrUILinkSelection<unsigned>*, const void*, const MrProt*,
                                                         long, MrUILinkSelection<unsigned>::TryHandler);

} // namespace marlo_ui

#endif // SEQ_REALTIME
