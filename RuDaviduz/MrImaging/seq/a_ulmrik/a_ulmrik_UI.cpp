// ulmrik's protocol-card handlers and their registration (host build).
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik_UI.h"

#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "uilink/UICHelpers.h"

namespace SEQ_ULMRIK {

namespace {

// The handlers are free functions, so they reach the sequence's state through the link: link,
// framework sequence, then the object behind it. A missing link or sequence gives null, and so
// does an object of another class, through dynamic_cast. Callers must test the result.
Ulmrik* sequenceOf(MrUILinkBase* pLink) {
  Sequence* pSeq = pLink != nullptr ? pLink->sequence() : nullptr;
  return pSeq != nullptr ? dynamic_cast<Ulmrik*>(pSeq->getSeq()) : nullptr;
}
// Null can also mean that the sequence exists but its card object does not, as after a failed
// createUI.
UlmrikUI* uiOf(MrUILinkBase* pLink) {
  Ulmrik* pUlmrik = sequenceOf(pLink);
  return pUlmrik != nullptr ? pUlmrik->getUI() : nullptr;
}

// Never offered.
bool neverAvailable(UlmrikUI::BoolLink*, long) { return false; }

// Serves several parameters of type double, since the link itself tells the solver which one is in
// conflict. The additional memory argument is not passed on.
unsigned solveDouble(UlmrikUI::DoubleLink* pLink, intptr_t* pList, const void*, const MrProt* pPrev, long lIndex) {
  return fUICSolveDoubleParamConflict(pLink, pList, nullptr, pPrev, lIndex, nullptr, nullptr, nullptr);
}
unsigned solveLong(UlmrikUI::LongLink* pLink, intptr_t* pList, const void*, const MrProt* pPrev, long lIndex) {
  return fUICSolveLongParamConflict(pLink, pList, nullptr, pPrev, lIndex, nullptr, nullptr, nullptr);
}
// The index is dropped and 0 is passed instead, unlike in the two solvers above.
unsigned solveSelection(UlmrikUI::SelLink* pLink, intptr_t* pList, const void*, const MrProt* pPrev, long) {
  return fUICSolveSelectionConflict(pLink, pList, nullptr, pPrev, 0, nullptr, nullptr, nullptr, 0);
}
// The base resolution: the solve handler "matrix" had before first.
unsigned solveMatrix(UlmrikUI::LongLink* pLink, intptr_t* pList, const void* pAddMem, const MrProt* pPrev, long lIndex) {
  UlmrikUI* pUI = uiOf(pLink);
  // Without a card object the solver still runs, just with no earlier handler to fall back on.
  return fUICSolveBaseResolutionConflict(pLink, pList, pAddMem, pPrev, lIndex, nullptr, nullptr, nullptr,
                                         pUI != nullptr ? pUI->m_Matrix.savedSolveHandler() : nullptr, nullptr);
}
// The TR limits of the handler before, without the sequence's forbidden TR intervals.
bool trLimits(UlmrikUI::DoubleLink* pLink, std::vector<MrLimit<double>>& rList, unsigned long& rVerify, long lIndex) {
  Ulmrik* pUlmrik = sequenceOf(pLink);
  UlmrikUI* pUI = pUlmrik != nullptr ? pUlmrik->getUI() : nullptr;
  // Both objects are needed: the card object holds the saved handler, the sequence holds the
  // forbidden intervals. Without them the handler returns false and leaves the list untouched.
  if (pUI == nullptr) return false;
  return fUICGetRestrictedTRLimits(pUI->m_TR.savedGetLimitsHandler(), pLink, rList, rVerify, lIndex,
                                   pUlmrik->getForbiddenTR());
}
// Multiple series: as the handler before says, else when the limits offer option 2 or 4; never in 3D.
bool multipleSeriesAvailable(UlmrikUI::SelLink* pLink, long lIndex) {
  // Tested first so that an earlier handler cannot offer the option in 3D.
  if (static_cast<long>(pLink->prot().kSpace().dimension()) == SEQ::DIM_3) return false;
  UlmrikUI* pUI = uiOf(pLink);
  const auto pPrev = pUI != nullptr ? pUI->m_MultipleSeries.savedIsAvailableHandler() : nullptr;
  // An earlier handler's answer is final; the limits are consulted just when there is none.
  if (pPrev != nullptr) return pPrev(pLink, lIndex);
  const SeqLim& rLim = pLink->seqLimits();
  return rLim.getMultipleSeriesMode().isAllowed(2) || rLim.getMultipleSeriesMode().isAllowed(4);
}

} // namespace

// The elements keep the earlier handlers that solveMatrix, trLimits and multipleSeriesAvailable
// read back, so this has to run on the object that getUI() returns. The registration results are
// discarded: a parameter the cards lack is no error.
NLS_STATUS UlmrikUI::registerUI(SeqLim* pSeqLim) {
  (void)m_FltNormalizeUnfiltered.registerIsAvailableHandler(pSeqLim, "flt_prescan_normalize_prop_unfiltered_images",
                                                            &neverAvailable);
  (void)m_Matrix.registerSolveHandler(pSeqLim, "matrix", &solveMatrix);
  (void)m_SlThick.registerSolveHandler(pSeqLim, "sl_thick", &solveDouble);
  (void)m_PhRes.registerSolveHandler(pSeqLim, "ph_res", &solveDouble);
  (void)m_SlRes.registerSolveHandler(pSeqLim, "sl_res", &solveDouble);
  (void)m_ReadoutFOV.registerSolveHandler(pSeqLim, "readout_fov", &solveDouble);
  (void)m_PhaseFOV.registerSolveHandler(pSeqLim, "phase_fov", &solveDouble);
  (void)m_BW.registerElmSolveHandler(pSeqLim, "bw", &solveDouble);
  (void)m_TR.registerElmGetLimitsHandler(pSeqLim, "tr", &trLimits);
  (void)m_Ips.registerSolveHandler(pSeqLim, "ips", &solveLong);
  (void)m_MultipleSeries.registerIsAvailableHandler(pSeqLim, "multiple_series", &multipleSeriesAvailable);
  (void)m_FatSat.registerSolveHandler(pSeqLim, "fat_sat", &solveSelection);
  (void)m_H2OSat.registerSolveHandler(pSeqLim, "h2o_sat", &solveSelection);
  (void)m_GradMode.registerSolveHandler(pSeqLim, "grad_mode", &solveSelection);
  (void)m_RFType.registerSolveHandler(pSeqLim, "rf_type", &solveSelection);
  (void)m_FlowComp.registerElmSolveHandler(pSeqLim, "flow_comp", &solveSelection);
  (void)m_Dim.registerSolveHandler(pSeqLim, "dim", &solveSelection);
  // The literal equals kSuccess in a_ulmrik.cpp, which is out of reach here because it sits in
  // that file's unnamed namespace. initialize returns it as its own host status.
  return 0x28140002;
}

} // namespace SEQ_ULMRIK
#endif
