// Registration of marlo's card elements after the loop initialisation (host build only).
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "limits/SeqLim.h"
#include "uilink/UILinkSearch.h"

namespace marlo_ui {

namespace {
// A chained handler keeps the one it replaced, unless that is the handler itself (a second
// registration), so the chain never calls itself.
template <class H> void keepPredecessor(H& rKept, H pfReplaced, H pfOwn) {
  if (pfReplaced != pfOwn) rKept = pfReplaced;
}
} // namespace

void fMarloRegisterCardElements(SeqLim* pSeqLim, bool bEditFlipAngle) {
  if (pSeqLim == nullptr) return;
  if (pSeqLim->getHyperEcho().isShown()) {
    if (auto* p = _create<MrUILinkSelection<bool>>(pSeqLim, "hyperecho", 0).link()) {
      p->registerGetLabelIdHandler(&_hyperechoGetLabelId);
      p->registerGetOptionsHandler(&_hyperechoGetOptions);
      p->registerTryHandler(&_hyperechoTry);
      p->registerIsAvailableHandler(&_hyperechoIsAvailable);
      p->registerGetValueHandler(&_hyperechoGetValue);
      p->registerSetValueHandler(&_hyperechoSetValue);
      p->registerSolveHandler(&_hyperechoSolve);
    }
  }
  if (auto* p = _create<MrUILinkLimited<long>>(pSeqLim, "ct_sms", 0).link()) p->registerGetValueHandler(&_ctSmsGetValue);
  if (auto* p = _search<MrUILinkSelection<unsigned>>(pSeqLim, "mds_mode")) {
    p->registerSolveHandler(&_solveMdsModeConflict);
  }
  // The flip-angle solver and the chained element limits; with the edit switch the array's own
  // handlers, whose limits fall back to the same kept predecessor for element 0.
  if (auto* p = _search<MrUILinkLimited<double>>(pSeqLim, "angle_array")) {
    p->registerSolveHandler(&_solveFlipAngleConflict);
    setRefocAngleGetLimitsPredecessor(p->registerGetLimitsHandler(&_refocAngleGetLimits));
    if (bEditFlipAngle) {
      if (auto* pArray = _search<MrUILinkArray>(pSeqLim, "angle_array")) pArray->registerSizeHandler(&_angleArraySize);
      p->registerIsAvailableHandler(&_angleArrayIsAvailable);
      p->registerGetLabelIdHandler(&_angleArrayGetLabelId);
      p->registerGetValueHandler(&_angleArrayGetValue);
      p->registerSetValueHandler(&_angleArraySetValue);
      setRefocAngleGetLimitsPredecessor(p->registerGetLimitsHandler(&_angleArrayGetLimits));
    }
  }
  if (auto* p = _search<MrUILinkSelection<unsigned>>(pSeqLim, "sig_mode1")) {
    keepPredecessor(cardPredecessors().pfPhysioModeSolve, p->registerSolveHandler(&_solvePhysioModeConflict),
                    &_solvePhysioModeConflict);
  }
}

} // namespace marlo_ui

#endif // SEQ_REALTIME
