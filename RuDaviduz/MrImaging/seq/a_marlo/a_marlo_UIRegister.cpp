// Registration of marlo's protocol-card handlers (host build only): the card's table before the
// loop initialisation, the created elements and the further handlers after it.
#ifndef SEQ_REALTIME
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"
#include "limits/SeqLim.h"
#include "uilink/UILinkSearch.h"

#include <cstdio>

namespace marlo_ui {

namespace {
// A chained handler keeps the one it replaced, unless that is the handler itself (a second
// registration), so the chain never calls itself.
template <class H> void keepPredecessor(H& rKept, H pfReplaced, H pfOwn) {
  // A null predecessor is stored too, so a chained handler has to test its kept pointer before
  // calling it.
  if (pfReplaced != pfOwn) rKept = pfReplaced;
}

// The solve handler on every link of the tags that exists with link type L.
template <class L> void solveOn(SeqLim* pSeqLim, std::initializer_list<const char*> tags, typename L::SolveHandler pf) {
  // A tag without a link of type L is passed over. The replaced solver is not kept, so the last
  // registration for a tag wins.
  for (const char* pszTag : tags) {
    if (auto* p = _search<L>(pSeqLim, pszTag)) p->registerSolveHandler(pf);
  }
}

// A try handler of the table, keeping the one it replaced.
template <class L> void tryOn(SeqLim* pSeqLim, const char* pszTag, typename L::TryHandler pf, typename L::TryHandler& rKept) {
  // The registration runs while the arguments are evaluated, and its return value is the handler
  // that was replaced.
  if (auto* p = _search<L>(pSeqLim, pszTag)) keepPredecessor(rKept, p->registerTryHandler(pf), pf);
}

// "te.0", "ti.0", "bw.0", "flow_comp.0".
struct ElementTag {
  // The tag is built into the object itself, so sz is valid only as long as the ElementTag lives.
  // The registration function therefore holds its tags as locals until it returns.
  char sz[32];
  explicit ElementTag(const char* pszBase) { std::snprintf(sz, sizeof sz, "%s.0", pszBase); }
};

// The flip-angle solver and the chained element limits.
void registerFlipAngleSolver(SeqLim* pSeqLim) {
  // Reached from the card's table and again from fMarloRegisterCardElements; a card without the
  // flip-angle array is left as it is.
  if (auto* p = _search<MrUILinkLimited<double>>(pSeqLim, "angle_array")) {
    p->registerSolveHandler(&_solveFlipAngleConflict);
    setRefocAngleGetLimitsPredecessor(p->registerGetLimitsHandler(&_refocAngleGetLimits));
  }
}
} // namespace

// Each link is searched by tag and type and skipped when absent, so a card may lack parameters.
// Handlers of different kinds on one link stand side by side, as on "ips", which gets try, limits
// and solve handlers. Within one kind the later registration replaces the earlier, so the order of
// the blocks below matters.
void fMarloRegisterCardHandlers(SeqLim* pSeqLim, const CardSwitches& rSwitches) {
  if (pSeqLim == nullptr) return;
  using Long = MrUILinkLimited<long>;
  using Double = MrUILinkLimited<double>;
  using Sel = MrUILinkSelection<unsigned>;
  using Bool = MrUILinkSelection<bool>;
  const ElementTag te("te"), ti("ti"), bw("bw"), flowComp("flow_comp");
  // A reference to shared storage: the handlers find the predecessors kept here after this
  // function has returned.
  CardPredecessors& rKept = cardPredecessors();

  // The generic solvers test the needed TEs on the TE grid; the try template runs the first part
  // of the preparation and the reordering with the TE handling.
  setTENeededTest(&fGetTENeeded);
  setTryTemplateSteps(&calculateEchoSpacing, &fSeqPrep_ReorderAndHandleTE);

  solveOn<Long>(pSeqLim, {"epi"}, &_solveLongParamConflict);
  solveOn<Double>(pSeqLim, {"ph_res", "sl_res", "readout_fov", "phase_fov", "sl_thick"}, &_solveDoubleParamConflict);
  // This gives "rf_type" and "fat_sat" the general solver first; the 3 T block below replaces it
  // on such systems.
  solveOn<Sel>(pSeqLim, {"rf_type", "grad_mode", "aecho", "fat_sat", "h2o_sat", "inv"}, &_solveSelectionConflict);
  solveOn<Long>(pSeqLim, {"contrasts"}, &_solveLongParamConflict);
  solveOn<Double>(pSeqLim, {bw.sz}, &_solveDoubleParamConflict);
  if (auto* p = _search<Long>(pSeqLim, "turbo")) {
    // Only the set-value handler of the turbo factor is chained at this point; its solver follows
    // further down.
    keepPredecessor(rKept.pfTurboFactorSet, p->registerSetValueHandler(&__turboFactorSetValueSetValue),
                    &__turboFactorSetValueSetValue);
  }
  // Has to stay behind the general selection solvers, otherwise they would overwrite the two 3 T
  // solvers.
  if (rSwitches.b3T) {
    solveOn<Sel>(pSeqLim, {"fat_sat"}, &_solveFatSatConflict3T);
    solveOn<Sel>(pSeqLim, {"rf_type"}, &_solveRFTypeConflict3T);
  }
  // Rows 7 and 11 of the table: the flip-angle solver and its chained limits.
  registerFlipAngleSolver(pSeqLim);
  solveOn<Bool>(pSeqLim, {"stereotaxis"}, &_solveBoolParamConflict);
  solveOn<Sel>(pSeqLim, {"trajectory"}, &_solveTrajectoryConflict);

  // Each of these try handlers has a kept pointer of its own, which its wrapper passes on to the
  // try template. Sharing one pointer between two tags would send a parameter to the wrong
  // predecessor.
  tryOn<Long>(pSeqLim, "matrix", &_try_baseResolution, pOrgTry_baseResolution);
  tryOn<Double>(pSeqLim, bw.sz, &_try_bandwidth, pOrgTry_bandwidth);
  tryOn<Double>(pSeqLim, "ph_res", &_try_phaseResolution, pOrgTry_phaseResolution);
  tryOn<Double>(pSeqLim, "sl_res", &_try_sliceResolution, pOrgTry_sliceResolution);
  tryOn<Double>(pSeqLim, "readout_fov", &_try_readFOV, pOrgTry_readFOV);
  tryOn<Double>(pSeqLim, "phase_fov", &_try_phaseFOV, pOrgTry_phaseFOV);
  tryOn<Double>(pSeqLim, "sl_thick", &_try_sliceThick, pOrgTry_sliceThick);
  tryOn<Sel>(pSeqLim, flowComp.sz, &_try_flowComp, pOrgTry_flowComp);
  tryOn<Sel>(pSeqLim, "rf_type", &_try_rfType, pOrgTry_rfType);
  tryOn<Sel>(pSeqLim, "sig_mode1", &_try_physioMode, pOrgTry_physioMode);
  tryOn<Sel>(pSeqLim, "grad_mode", &_try_gpaMode, pOrgTry_gpaMode);
  tryOn<Long>(pSeqLim, "ips", &_try_SlicesPerSlab, pOrgTry_SlicesPerSlab);

  solveOn<Sel>(pSeqLim, {"fat_sat_mode"}, &_solveSelectionConflict);
  // The tag with the suffix addresses element 0 of the echo times, and the handler is told by its
  // index argument which contrast it serves.
  if (auto* p = _search<Double>(pSeqLim, te.sz)) {
    keepPredecessor(pOrgGetLimits_TE, p->registerGetLimitsHandler(&_marlo_TEGetLimits), &_marlo_TEGetLimits);
  }
  if (auto* p = _search<Double>(pSeqLim, ti.sz)) {
    keepPredecessor(pOrgGetLimits_TI, p->registerGetLimitsHandler(&_TIGetLimits), &_TIGetLimits);
  }
  if (auto* p = _search<Long>(pSeqLim, "ips")) {
    keepPredecessor(rKept.pfSlicesPerSlabLimits, p->registerGetLimitsHandler(&_slicesPerSlabGetLimits),
                    &_slicesPerSlabGetLimits);
  }
  if (auto* p = _search<Double>(pSeqLim, "sl_thick")) {
    keepPredecessor(rKept.pfSliceThickLimits, p->registerGetLimitsHandler(&_sliceThickGetLimits), &_sliceThickGetLimits);
    // The precision handler replaces the earlier one outright, while the limits handler above
    // keeps its predecessor.
    p->registerGetPrecisionHandler(&_sliceThickGetPrecision);
  }
  // The amplitude limits are chained only while the amplitude is not editable; with the edit
  // switch on, the existing limits handler stays in place.
  if (!rSwitches.bEditTXAmplitude) {
    if (auto* p = _search<Double>(pSeqLim, "tx_ampl")) {
      keepPredecessor(rKept.pfTXAmplitudeLimits, p->registerGetLimitsHandler(&_TXAmplitudeGetLimits),
                      &_TXAmplitudeGetLimits);
    }
  }
  // No predecessor is kept, so _contrastsSetValue has to carry out the whole change by itself.
  if (auto* p = _search<Long>(pSeqLim, "contrasts")) p->registerSetValueHandler(&_contrastsSetValue);
  if (auto* p = _search<Double>(pSeqLim, "tx_man_ref_ampl")) {
    // From the 3 T switch on, the reference amplitude keeps its set handler and gets chained
    // limits.
    if (rSwitches.b3T) {
      keepPredecessor(rKept.pfTXRefAmplitudeLimits, p->registerGetLimitsHandler(&_TXRefAmplitudeGetLimits),
                      &_TXRefAmplitudeGetLimits);
    } else {
      p->registerSetValueHandler(nullptr); // read-only below 3 T
    }
  }
  if (auto* p = _search<Long>(pSeqLim, "matrix")) {
    // Unlike the solvers set through solveOn, this one keeps what it replaced, so the
    // base-resolution solver can still call the earlier solver.
    keepPredecessor(pOrgSolve_BaseRes, p->registerSolveHandler(&_solveBaseResConflict), &_solveBaseResConflict);
  }
  solveOn<Double>(pSeqLim, {ti.sz}, &_solveTETITR_TIConflict);
  // The turbo factor gets the full solver, which can also switch off rotating-strip motion
  // correction.
  solveOn<Long>(pSeqLim, {"turbo"}, &_solveTurboFactorConflict);
  solveOn<Long>(pSeqLim, {"ips", "avg"}, &_solveLongParamConflict);
  solveOn<Sel>(pSeqLim, {"recon"}, &_solveTETITR_ReconModeConflict);
  solveOn<Sel>(pSeqLim, {"ppff"}, &_solveSelectionConflict);
  solveOn<Double>(pSeqLim, {"ph_os"}, &_solvePhaseOSConflict);
  solveOn<Bool>(pSeqLim, {"comp_t2_decay"}, &_solveTETITR_CompT2DecayConflict);
  solveOn<Double>(pSeqLim, {te.sz}, &_marlo_solveTETITR_TEConflict);
  solveOn<Sel>(pSeqLim, {flowComp.sz}, &_solveTETITR_FlowCompConflict);
  solveOn<Bool>(pSeqLim, {"restore_magnet"}, &_solveTETITR_DeftConflict);
  solveOn<Sel>(pSeqLim, {"dim"}, &_solveTETITR_DimensionDeftConflict);
  // The echo spacing is shown on the card; a card without the parameter gets it created.
  Double* pES = _search<Double>(pSeqLim, "echo_spacing");
  // Creation comes only after a failed search, so an existing field is reused. It can fail as
  // well, hence the second null test.
  if (pES == nullptr) pES = _create<Double>(pSeqLim, "echo_spacing", 0).link();
  if (pES != nullptr) pES->registerGetValueHandler(&_echoSpacingGetValue);
  if (auto* p = _search<Double>(pSeqLim, "tx_ampl")) p->registerGetValueHandler(&_TXAmplitudeGetValue);
  if (rSwitches.bTXAmplitudeToolTip) {
    // The tooltip belongs to the array link, whereas the value handler above sits on the element
    // link; the same tag is searched with two different types.
    if (auto* p = _search<MrUILinkArray>(pSeqLim, "tx_ampl")) p->registerGetToolTipIdHandler(&_TXAmplitudeGetToolTipId);
  }
  if (auto* p = _search<Long>(pSeqLim, "trig_delay1")) p->registerGetToolTipIdHandler(&marlo_ui::_triggerDelayGetToolTipId);
  // The leading :: selects the handler declared outside the namespace, while the trigger-delay
  // tooltip is the one inside marlo_ui.
  if (auto* p = _search<Double>(pSeqLim, "tr")) p->registerGetToolTipIdHandler(&::_TRGetToolTipId);
  if (rSwitches.bKSpaceToolTip) {
    // The k-space tooltip is a tooltip handler on "matrix" and leaves that link's try and solve
    // handlers untouched.
    if (auto* p = _search<Long>(pSeqLim, "matrix")) p->registerGetToolTipIdHandler(&_kSpaceGetToolTipId);
  }
  solveOn<Long>(pSeqLim, {"shots"}, &_solveLongParamConflict);
  solveOn<Sel>(pSeqLim, {"segmentation_mode"}, &_solveSelectionConflict);
  solveOn<Sel>(pSeqLim, {"pat"}, &_solvePATConflict);
  solveOn<Long>(pSeqLim, {"pat_acc_pe", "pat_lines_pe"}, &_solveLongParamConflict);
  solveOn<Bool>(pSeqLim, {"pol"}, &_solveBoolParamConflict);
}

void fMarloRegisterCreatedElements(SeqLim* pSeqLim) {
  if (pSeqLim == nullptr) return;
  // The hyperecho field is created only when the sequence limits show the parameter; the elements
  // after this block do not depend on it.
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
  // Only a get-value handler is installed on this created field.
  if (auto* p = _create<MrUILinkLimited<long>>(pSeqLim, "ct_sms", 0).link()) p->registerGetValueHandler(&_ctSmsGetValue);
  // This parameter is searched and not created, so a card without it gets no solver.
  if (auto* p = _search<MrUILinkSelection<unsigned>>(pSeqLim, "mds_mode")) {
    p->registerSolveHandler(&_solveMdsModeConflict);
  }
}

void fMarloRegisterLateHandlers(SeqLim* pSeqLim, bool bEditFlipAngle) {
  if (pSeqLim == nullptr) return;
  // With the edit switch the array's own handlers, whose limits fall back to the kept predecessor
  // of the element limits for element 0.
  if (bEditFlipAngle) {
    if (auto* p = _search<MrUILinkLimited<double>>(pSeqLim, "angle_array")) {
      // The size handler sits on the array link and all others on the element link, although both
      // carry the same tag. A missing array link does not stop the element handlers.
      if (auto* pArray = _search<MrUILinkArray>(pSeqLim, "angle_array")) pArray->registerSizeHandler(&_angleArraySize);
      p->registerIsAvailableHandler(&_angleArrayIsAvailable);
      p->registerGetLabelIdHandler(&_angleArrayGetLabelId);
      p->registerGetValueHandler(&_angleArrayGetValue);
      p->registerSetValueHandler(&_angleArraySetValue);
      // Takes the place of the limits handler that registerFlipAngleSolver installed, which is why
      // that function has to run first.
      setRefocAngleGetLimitsPredecessor(p->registerGetLimitsHandler(&_angleArrayGetLimits));
    }
  }
  if (auto* p = _search<MrUILinkSelection<unsigned>>(pSeqLim, "sig_mode1")) {
    // The physio-mode solver is chained here, apart from the try handler that the card's table put
    // on the same link.
    keepPredecessor(cardPredecessors().pfPhysioModeSolve, p->registerSolveHandler(&_solvePhysioModeConflict),
                    &_solvePhysioModeConflict);
  }
  if (auto* p = _search<MrUILinkSelection<bool>>(pSeqLim, "capture_rr")) {
    // The kept predecessor does the actual switching of the capture cycle, between the two TR
    // adjustments of the new handler.
    keepPredecessor(pOrgSetValue_CaptureCycle, p->registerSetValueHandler(&_captureCycleSetValue), &_captureCycleSetValue);
  }
}

void fMarloRegisterCardElements(SeqLim* pSeqLim, bool bEditFlipAngle) {
  if (pSeqLim == nullptr) return;
  // The order counts: registerFlipAngleSolver installs the plain element limits and the late
  // handlers may replace them with the array's own. Swapped, the array limits would be overwritten
  // even with the edit switch on.
  fMarloRegisterCreatedElements(pSeqLim);
  registerFlipAngleSolver(pSeqLim);
  fMarloRegisterLateHandlers(pSeqLim, bEditFlipAngle);
}

} // namespace marlo_ui

#endif // SEQ_REALTIME
