// marlo's try handlers of the card parameters whose values change the echo timing: each hands the
// candidate to the try template with the try handler it replaced.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "trace/mrfw/TraceCapture.h"

namespace marlo_ui {
MarloLongLink::TryHandler pOrgTry_baseResolution = nullptr;
MarloDoubleLink::TryHandler pOrgTry_bandwidth = nullptr;
MarloDoubleLink::TryHandler pOrgTry_phaseResolution = nullptr;
MarloDoubleLink::TryHandler pOrgTry_sliceResolution = nullptr;
MarloDoubleLink::TryHandler pOrgTry_readFOV = nullptr;
MarloDoubleLink::TryHandler pOrgTry_phaseFOV = nullptr;
MarloDoubleLink::TryHandler pOrgTry_sliceThick = nullptr;
MarloSelLink::TryHandler pOrgTry_flowComp = nullptr;
MarloSelLink::TryHandler pOrgTry_gpaMode = nullptr;
MarloSelLink::TryHandler pOrgTry_rfType = nullptr;
MarloSelLink::TryHandler pOrgTry_physioMode = nullptr;
MarloLongLink::TryHandler pOrgTry_SlicesPerSlab = nullptr;

void forgetKeptTryHandlers() {
  pOrgTry_baseResolution = nullptr;
  pOrgTry_bandwidth = pOrgTry_phaseResolution = pOrgTry_sliceResolution = nullptr;
  pOrgTry_readFOV = pOrgTry_phaseFOV = pOrgTry_sliceThick = nullptr;
  pOrgTry_flowComp = pOrgTry_gpaMode = pOrgTry_rfType = pOrgTry_physioMode = nullptr;
  pOrgTry_SlicesPerSlab = nullptr;
}
} // namespace marlo_ui

namespace {
// With bit 3 of the debug mask the handler's name and a blank go to the console (no line end: the
// template's own output follows on the same line).
template <class L>
bool tryWith(const char* pszName, L* pLink, const void* pAddMem, const MrProt* pProt, long lIndex,
             typename L::TryHandler pfPrev) {
  if ((lDebug_SEQ_UILink & 0x8) != 0) mrfw::trace::console() << pszName << ' ' << std::flush;
  return marlo_ui::_try_template(pLink, pAddMem, pProt, lIndex, pfPrev);
}
} // namespace

#define MARLO_TRY_HANDLER(name, LinkT, kept)                                                      \
  bool name(LinkT* pLink, const void* pAddMem, const MrProt* pProt, long lIndex) {               \
    return tryWith(#name, pLink, pAddMem, pProt, lIndex, marlo_ui::kept);                         \
  }

MARLO_TRY_HANDLER(_try_baseResolution, MarloLongLink, pOrgTry_baseResolution)
MARLO_TRY_HANDLER(_try_bandwidth, MarloDoubleLink, pOrgTry_bandwidth)
MARLO_TRY_HANDLER(_try_phaseResolution, MarloDoubleLink, pOrgTry_phaseResolution)
MARLO_TRY_HANDLER(_try_sliceResolution, MarloDoubleLink, pOrgTry_sliceResolution)
MARLO_TRY_HANDLER(_try_readFOV, MarloDoubleLink, pOrgTry_readFOV)
MARLO_TRY_HANDLER(_try_phaseFOV, MarloDoubleLink, pOrgTry_phaseFOV)
MARLO_TRY_HANDLER(_try_sliceThick, MarloDoubleLink, pOrgTry_sliceThick)
MARLO_TRY_HANDLER(_try_flowComp, MarloSelLink, pOrgTry_flowComp)
MARLO_TRY_HANDLER(_try_gpaMode, MarloSelLink, pOrgTry_gpaMode)
MARLO_TRY_HANDLER(_try_rfType, MarloSelLink, pOrgTry_rfType)
MARLO_TRY_HANDLER(_try_physioMode, MarloSelLink, pOrgTry_physioMode)
MARLO_TRY_HANDLER(_try_SlicesPerSlab, MarloLongLink, pOrgTry_SlicesPerSlab)

#undef MARLO_TRY_HANDLER
#endif
