// sarvik's protocol-card registration: the kept-handler record, the card object's elements and the
// two registration routes.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik_UI.h"

#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIHandler.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIHandlerCommon.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"
#endif

namespace {
// Connects the parameters of the protocol card to sarvik's handlers and lets a set-value handler
// reach the one it displaced. registerUI goes through the elements of the card object, which hold
// their predecessors, while InitUI works on the links directly and files the predecessors by
// position in UIHandlers. On an edit, a small wrapper finds the card object or the sequence from
// the link, fetches the predecessor and hands it with the new value to adaptAfterSetValue.
// Registration and wrapper must therefore name the same element or position. In the real-time
// build both routes do nothing.
constexpr long kSuccess = 0x28140002;
}

// The positions have to start out null, because withKept reads them without knowing whether InitUI
// has filled them. A position left unset would otherwise yield a wild function pointer.
UIHandlers::UIHandlers() {
  for (AnyHandler& p : m_apHandler) p = nullptr;
}

#ifdef SEQ_REALTIME

// Returns the same code as the host build, so a caller that tests the result needs no special case
// for real time.
long Quendo_UI::registerUI(SeqLim*, long, bool) { return kSuccess; }
void InitUI(SeqLim*, UIHandlers*, bool) {}

#else

// Keeps the member callable for users of UIHandlers while the conversion itself is a free
// function; no state of the object is used.
unsigned UIHandlers::formatDouble(intptr_t* pWords, double dValue, int iPrecision) const {
  return sarvik_ui::formatDoubleWords(pWords, dValue, iPrecision);
}

namespace sarvik_ui {
namespace {

// Set-value handlers: the follow-up with the predecessor kept by an element of the card object
// (Element is its member pointer) or at a position of UIHandlers.
template <class L, class T, class E>
T withElement(L* pLink, T value, long lIndex, E Quendo_UI::* pElement, bool bNoTRRaise = false) {
  // A handler is a plain function without an object of its own, so the card object has to be found
  // again from the link on each call.
  Quendo_UI* pUI = getUIFromLink(pLink);
  // Without a card object the predecessor is null, and the follow-up below still runs with that
  // null.
  const auto pPrev = pUI != nullptr ? (pUI->*pElement).savedSetValueHandler() : nullptr;
  // The predecessor is passed on rather than called here, so adaptAfterSetValue decides when it
  // runs. The wrappers below leave bNoTRRaise at its default, false.
  return adaptAfterSetValue<L, T>(pLink, value, lIndex, pPrev, bNoTRRaise);
}
template <class L, class T, int Position> T withKept(L* pLink, T value, long lIndex) {
  // The kept handlers belong to the sequence object, not to the card object, so this route starts
  // from the sequence.
  Quendo* q = getSeqFromLink(pLink);
  // UIHandlers stores its entries under one neutral function type. The type asked for here must be
  // exactly the one keep stored, since calling through a different function type is undefined. An
  // unfilled position and a missing sequence both give null.
  const auto pPrev = q != nullptr ? q->getUIHandlers().get<T (*)(L*, T, long)>(Position) : nullptr;
  return adaptAfterSetValue<L, T>(pLink, value, lIndex, pPrev, false);
}

// The element is a template argument because a registered function pointer cannot carry data: each
// member pointer produces a separate function that knows its own element. The value and link types
// are deduced from the arguments, so withElement needs no explicit list.
template <auto E> long setLongElm(LongLink* p, long v, long i) { return withElement(p, v, i, E); }
template <auto E> double setDoubleElm(DoubleLink* p, double v, long i) { return withElement(p, v, i, E); }
template <auto E> bool setBoolElm(BoolLink* p, bool v, long i) { return withElement(p, v, i, E); }
template <auto E> unsigned setSelElm(SelLink* p, unsigned v, long i) { return withElement(p, v, i, E); }
// Here the position is compiled into the function instead. setLongKept<2> reads position 2, which
// is where InitUI stores the predecessor of "segments".
template <int N> long setLongKept(LongLink* p, long v, long i) { return withKept<LongLink, long, N>(p, v, i); }
template <int N> double setDoubleKept(DoubleLink* p, double v, long i) {
  return withKept<DoubleLink, double, N>(p, v, i);
}
template <int N> unsigned setSelKept(SelLink* p, unsigned v, long i) {
  return withKept<SelLink, unsigned, N>(p, v, i);
}

// InitUI: installs h on the link and keeps the displaced handler at the position, unless the link
// hands back h itself (InitUI run again on the same links).
template <class L, class F> void keep(L* pLink, UIHandlers* pHandlers, int iPosition, F h) {
  // A parameter missing from the card is skipped without an error, so its position stays as it
  // was.
  if (pLink == nullptr) return;
  // The displaced handler is known only as the result of the registration, so the new one is
  // installed before anything is stored.
  const F prev = pLink->registerSetValueHandler(h);
  // If h were stored as its own predecessor, the wrapper would hand itself on as the handler to
  // follow, and an edit could call it without end. Skipping the store also preserves the
  // predecessor from the first run.
  if (pHandlers != nullptr && prev != h) pHandlers->set(iPosition, prev);
}

} // namespace
} // namespace sarvik_ui

// In each set-value line that uses a wrapper, the element appears twice: as the object that
// registers and as the template argument. The two must agree, as m_Matrix does with
// setLongElm<&Q::m_Matrix>; otherwise an edit would be passed to another parameter's predecessor.
// The groups follow in the order set-value, limits and options, solve, availability, and an
// element may occur in several of them, such as m_TR in three.
long Quendo_UI::registerUI(SeqLim* pSeqLim, long lSequenceType, bool bLocalizerExtras) {
  using namespace sarvik_ui;
  using Q = Quendo_UI;
  // "contrasts" has a set-value handler of its own, while "parametric_map" takes the general
  // wrapper. The constructor sets type 1 and initialize rejects others, so a normal start takes
  // this branch.
  if (lSequenceType == 1) {
    (void)m_Contrasts.registerSetValueHandler(pSeqLim, "contrasts", &contrastsSetValue);
    (void)m_ParametricMap.registerSetValueHandler(pSeqLim, "parametric_map", &setSelElm<&Q::m_ParametricMap>);
  }
  (void)m_Matrix.registerSetValueHandler(pSeqLim, "matrix", &setLongElm<&Q::m_Matrix>);
  (void)m_Ips.registerSetValueHandler(pSeqLim, "ips", &setLongElm<&Q::m_Ips>);
  (void)m_ReadoutFoV.registerSetValueHandler(pSeqLim, "readout_fov", &setDoubleElm<&Q::m_ReadoutFoV>);
  (void)m_BW.registerElmSetValueHandler(pSeqLim, "bw", &setDoubleElm<&Q::m_BW>);
  (void)m_SlThick.registerSetValueHandler(pSeqLim, "sl_thick", &setDoubleElm<&Q::m_SlThick>);
  (void)m_PhRes.registerSetValueHandler(pSeqLim, "ph_res", &setDoubleElm<&Q::m_PhRes>);
  (void)m_SlRes.registerSetValueHandler(pSeqLim, "sl_res", &setDoubleElm<&Q::m_SlRes>);
  (void)m_SlOS.registerSetValueHandler(pSeqLim, "sl_os", &setDoubleElm<&Q::m_SlOS>);
  (void)m_PhOS.registerSetValueHandler(pSeqLim, "ph_os", &setDoubleElm<&Q::m_PhOS>);
  (void)m_FlipAngle.registerSetValueHandler(pSeqLim, "angle_array.0", &setDoubleElm<&Q::m_FlipAngle>);
  (void)m_TR.registerElmSetValueHandler(pSeqLim, "tr", &setTR);
  (void)m_GradMode.registerSetValueHandler(pSeqLim, "grad_mode", &setSelElm<&Q::m_GradMode>);
  (void)m_RFType.registerSetValueHandler(pSeqLim, "rf_type", &setSelElm<&Q::m_RFType>);
  (void)m_AEcho.registerSetValueHandler(pSeqLim, "aecho", &setSelElm<&Q::m_AEcho>);
  (void)m_ReadoutMode.registerSetValueHandler(pSeqLim, "readout_mode", &setSelElm<&Q::m_ReadoutMode>);
  (void)m_FatSat.registerSetValueHandler(pSeqLim, "fat_sat", &setSelElm<&Q::m_FatSat>);
  (void)m_CoilElements.registerElmSetValueHandler(pSeqLim, "coil_elements", &setBoolElm<&Q::m_CoilElements>);
  (void)m_ReduceMotionSens.registerSetValueHandler(pSeqLim, "reduce_motion_sens",
                                                   &setBoolElm<&Q::m_ReduceMotionSens>);
  if (lSequenceType == 2 && !bLocalizerExtras) {
    (void)m_SgRot.registerElmSetValueHandler(pSeqLim, "sg", "rot", nullptr);
    (void)m_FltRaw.registerSetValueHandler(pSeqLim, "flt_raw", nullptr);
    (void)m_FltNormalize.registerSetValueHandler(pSeqLim, "flt_normalize", nullptr);
    (void)m_FltImage.registerSetValueHandler(pSeqLim, "flt_image", nullptr);
    (void)m_FltElliptical.registerSetValueHandler(pSeqLim, "flt_elliptical", nullptr);
    (void)m_FltBific.registerSetValueHandler(pSeqLim, "flt_bific", nullptr);
  }

  (void)m_TE.registerElmGetLimitsHandler(pSeqLim, "te", &teGetLimits);
  (void)m_TR.registerElmGetLimitsHandler(pSeqLim, "tr", &trGetLimits);
  (void)m_FlipAngle.registerGetLimitsHandler(pSeqLim, "angle_array.0", &flipAngleGetLimits);
  (void)m_LinesPerShot.registerGetLimitsHandler(pSeqLim, "lines_per_shot", &linesPerShotGetLimits);
  (void)m_Reorder.registerGetOptionsHandler(pSeqLim, "reorder", &reorderGetOptions);

  (void)m_Matrix.registerSolveHandler(pSeqLim, "matrix", &matrixSolve);
  (void)m_Contrasts.registerSolveHandler(pSeqLim, "contrasts", &contrastsSolve);
  (void)m_Ips.registerSolveHandler(pSeqLim, "ips", &ipsSolve);
  (void)m_TE.registerElmSolveHandler(pSeqLim, "te", &teSolve);
  (void)m_TR.registerElmSolveHandler(pSeqLim, "tr", &trSolve);
  (void)m_ReadoutFoV.registerSolveHandler(pSeqLim, "readout_fov", &solveTEModeConflict<DoubleLink>);
  (void)m_BW.registerElmSolveHandler(pSeqLim, "bw", &bwSolve);
  (void)m_SlThick.registerSolveHandler(pSeqLim, "sl_thick", &solveTEModeConflict<DoubleLink>);
  (void)m_PhRes.registerSolveHandler(pSeqLim, "ph_res", &solveTEModeConflict<DoubleLink>);
  (void)m_SlRes.registerSolveHandler(pSeqLim, "sl_res", &solveTEModeConflict<DoubleLink>);
  (void)m_SlOS.registerSolveHandler(pSeqLim, "sl_os", &solveTEModeConflict<DoubleLink>);
  (void)m_FlipAngle.registerSolveHandler(pSeqLim, "angle_array.0", &solveTEModeConflict<DoubleLink>);
  (void)m_TOM.registerSolveHandler(pSeqLim, "tom", &tomSolve);
  (void)m_GradMode.registerSolveHandler(pSeqLim, "grad_mode", &solveTEModeConflict<SelLink>);
  (void)m_RFType.registerSolveHandler(pSeqLim, "rf_type", &solveTEModeConflict<SelLink>);
  (void)m_AEcho.registerSolveHandler(pSeqLim, "aecho", &solveTEModeConflict<SelLink>);
  (void)m_ReadoutMode.registerSolveHandler(pSeqLim, "readout_mode", &solveTEModeConflict<SelLink>);
  (void)m_Dixon.registerSolveHandler(pSeqLim, "dixon", &dixonSolve);
  (void)m_FatSat.registerSolveHandler(pSeqLim, "fat_sat", &fatSatSolve);
  (void)m_H2OSat.registerSolveHandler(pSeqLim, "h2o_sat", &h2oSatSolve);

  (void)m_LinesPerShot.registerIsAvailableHandler(pSeqLim, "lines_per_shot", &linesPerShotIsAvailable);
  (void)m_Reorder.registerIsAvailableHandler(pSeqLim, "reorder", &reorderIsAvailable);
  (void)m_ReduceMotionSens.registerIsAvailableHandler(pSeqLim, "reduce_motion_sens", &reduceMotionSensIsAvailable);
  // The results of the registrations are discarded, so a parameter that could not be registered
  // does not show here. Quendo::initialize accepts values below 0x40000000; 0x28140002 passes and
  // InitUI follows.
  return kSuccess;
}

// Serves parameters that have no element in the card object. It may run again on the same limits,
// because keep recognises handlers that are already installed.
void InitUI(SeqLim* pSeqLim, UIHandlers* pHandlers, bool) {
  using namespace sarvik_ui;
  // The pointers may be null. keep tests them itself, while the solve and tool-tip registrations
  // further down test them one by one.
  auto* pES = _search<BoolLink>(pSeqLim, "es");
  auto* pSegments = _search<LongLink>(pSeqLim, "segments");
  auto* pTrigDelay = _search<LongLink>(pSeqLim, "trig_delay1");
  auto* pPhaseFoV = _search<DoubleLink>(pSeqLim, "phase_fov");
  auto* pSgThick = _search<DoubleLink>(pSeqLim, "sg_thick");
  // This parameter is looked up with _searchElm, which takes an additional argument, here null;
  // the other links use _search.
  auto* pMeasDt = _searchElm<DoubleLink>(pSeqLim, "meas_dt", nullptr);
  auto* pSigMode1 = _search<SelLink>(pSeqLim, "sig_mode1");
  auto* pDim = _search<SelLink>(pSeqLim, "dim");
  auto* pInv = _search<SelLink>(pSeqLim, "inv");
  auto* pExcitPulse = _search<SelLink>(pSeqLim, "excit_pulse");
  auto* pSpff = _search<SelLink>(pSeqLim, "spff");

  // The position is written twice in each of these lines, for storing and for reading back.
  // Changing one number alone would make the wrapper pick up null or a handler of another type.
  keep(pSegments, pHandlers, 2, &setLongKept<2>);
  keep(pPhaseFoV, pHandlers, 3, &setDoubleKept<3>);
  keep(pSgThick, pHandlers, 8, &setDoubleKept<8>);
  keep(pSigMode1, pHandlers, 16, &setSelKept<16>);
  keep(pDim, pHandlers, 13, &setSelKept<13>);
  keep(pExcitPulse, pHandlers, 18, &setSelKept<18>);
  keep(pSpff, pHandlers, 19, &setSelKept<19>);

  // Solve handlers are installed without keeping what they displace, so running this again merely
  // installs the same function. "segments" and "dim" get one on top of their set-value handler,
  // "es" and "inv" have this one alone.
  if (pES != nullptr) (void)pES->registerSolveHandler(&esSolve);
  if (pSegments != nullptr) (void)pSegments->registerSolveHandler(&segmentsSolve);
  if (pInv != nullptr) (void)pInv->registerSolveHandler(&invSolve);
  if (pDim != nullptr) (void)pDim->registerSolveHandler(&dimSolve);

  // These two links receive nothing but a tool-tip handler, so editing their values does not pass
  // through the wrappers above.
  if (pTrigDelay != nullptr) (void)pTrigDelay->registerGetToolTipIdHandler(&trigDelayToolTip);
  if (pMeasDt != nullptr) (void)pMeasDt->registerGetToolTipIdHandler(&measDtToolTip);
}

#endif
