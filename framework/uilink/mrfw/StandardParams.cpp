/*
 * Describes the standard card parameters in one table and supplies the generic handlers that work
 * from it. A row holds plain functions that read and write a protocol field, fetch its declared
 * range or options, and translate protocol codes into text ids. Each handler fetches the row from
 * its link and calls these functions with the link's protocol or limits and the element index, so
 * the row must be attached to the link before a handler runs. Values travel between handler and
 * row as double in card units. The limits of the three time parameters come from preparing the
 * sequence when there is one, the others from the declaration.
 */
#include "uilink/mrfw/StandardParams.h"

#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "protocol/mrfw/Bandwidth.h"
#include "protocol/mrfw/SlabPartitions.h"
#include "seqif/Sequence.h"
#include "uilink/mrfw/LimitSearch.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace mrfw::ui {

namespace {

// Scale turns protocol units into card units: a declared TE step of 10 with scale 1e-3 arrives as
// 0.01 ms. An undeclared limit gives false and leaves r untouched, so the caller must not read r
// then.
template <class T> bool fromLimit(const ParLim<T>& lim, double scale, Range& r) {
  if (!lim.mrfw_isDeclared()) return false;
  r.min = static_cast<double>(lim.getMin()) * scale;
  r.max = static_cast<double>(lim.getMax()) * scale;
  r.inc = static_cast<double>(lim.getInc()) * scale;
  return true;
}

// An index for which the limits hold no entry counts as undeclared, the same answer as an entry
// that was never declared.
template <class T> bool fromArray(const ParLimArray<T>& arr, long index, double scale, Range& r) {
  const ParLim<T>* p = arr.mrfw_at(index);
  return p != nullptr && fromLimit(*p, scale, r);
}

// The codes are replaced when the limit is declared and left as they were otherwise. The "inv" row
// relies on this: its lists start empty and stay empty for an undeclared limit.
bool fromOptions(const ParLimOption<long>& lim, std::vector<long>& codes) {
  if (!lim.mrfw_isDeclared()) return false;
  codes = lim.getValues();
  return true;
}

// Protocol fields whose setter takes an enumeration or a bool.
template <class Getter, class Setter> void setCode(Getter get, Setter set, double v) {
  using Value = std::decay_t<decltype(get())>;
  set(static_cast<Value>(std::lround(v)));
}

// Picks the signal whose window and delay the rows for the first slot show. With no signal
// selected the EKG entry stands in, so these rows still have a field to read and write. Getter and
// setter both come through here, so a written value is read back from the same entry as long as
// the first slot does not change in between.
long firstSignal(const MrProt& p) {
  long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
  p.physiology().getPhysioMode(s1, m1, s2, m2);
  return s1 == SEQ::SIGNAL_NONE ? static_cast<long>(SEQ::SIGNAL_EKG) : s1;
}

// "inv": inversion and saturation recovery on one selection, coded inversion | recovery << 8.
constexpr long invCode(long inversion, long recovery) { return inversion | (recovery << 8); }

// "sig_mode1": signal and method of the first physiology slot, coded signal << 8 | method.
constexpr long sigCode(long signal, long method) { return (signal << 8) | method; }

// The capture cycle: respiratory triggering on the first physiology slot.
bool isCaptureCycle(const MrProt& p) {
  long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
  p.physiology().getPhysioMode(s1, m1, s2, m2);
  return s1 == SEQ::SIGNAL_RESPIRATION && m1 == SEQ::METHOD_TRIGGERING;
}

// Signal and method pairs in the order in which "sig_mode1" offers them. A pair needs a label in
// that row too: one added here alone would get label 0 and be dropped by selOptions.
const long kSigModes[][2] = {{1, 1}, {2, 2}, {2, 4}, {2, 8}, {4, 2}, {4, 4}, {4, 8}, {8, 2}, {8, 4}, {16, 2}, {16, 4}};

// The unary plus turns the lambda into a plain function pointer, which works only without
// captures, so an expression may use p and i but no local of makeTable. Every field is widened to
// double, which lets one pointer type serve long, bool, enumeration and floating-point fields.
#define MRFW_GET(expr) +[](const MrProt& p, long i) -> double { (void)i; return static_cast<double>(expr); }
// The statement may hold several parts joined by semicolons. Commas must stand inside parentheses,
// as the preprocessor would otherwise take them for the next macro argument.
#define MRFW_SET(stmt) +[](MrProt& p, long i, double v) { (void)i; (void)v; stmt; }
// The getter handed to setCode serves its type alone: it stands inside decltype and is not called
// there. The rounded code is cast to that type, so the same macro fits fields of different
// enumerations.
#define MRFW_SETF(obj, field) MRFW_SET(setCode([&] { return obj.field(); }, [&](auto x) { obj.field(x); }, v))
// One limit serves the whole parameter and the index is ignored. Array rows built with this macro,
// such as "angle_array" and "pcangio_vel", therefore have the same range for each element.
#define MRFW_RANGE(lim, scale) +[](SeqLim& l, long i, Range& r) { (void)i; return fromLimit(l.lim(), scale, r); }
// Here the index selects the limit, so elements may differ in range, as TE may from contrast to
// contrast.
#define MRFW_ARANGE(lim, scale) +[](SeqLim& l, long i, Range& r) { return fromArray(l.lim(), i, scale, r); }
#define MRFW_OPTS(lim) +[](SeqLim& l, long, std::vector<long>& c) { return fromOptions(l.lim(), c); }

using K = LinkKind;

// The entries of a row are positional: tag, element, kind, protocol path, name of the limits
// getter, label id, get, set, range, options, code and label pairs, per-contrast flag, array flag.
// The two flags at the end are both bool, so exchanging them compiles without complaint. "te" has
// both set and gets one element per contrast, while "tr" has the array flag alone and gets the
// size arraySize gives the remaining arrays.
std::vector<StandardParam> makeTable() {
  // Setters that change a field others are derived from call the fitting function after the write,
  // in the same statement: "matrix" and "bw" refit the dwell times, "ips", "sl_os" and "sl_res"
  // the partitions. Run before the write, the fit would still see the old value. The time rows
  // hold microseconds in the protocol and milliseconds on the card: a card value of 3.01 is stored
  // as 3010 and read back as 3.01. A null range or options entry means that the handlers fall back
  // to their own rule.
  std::vector<StandardParam> t = {
      // ---- long parameters
      {"contrasts", nullptr, K::LimitedLong, "contrasts", "getContrasts", 0, MRFW_GET(p.contrasts()),
       MRFW_SET(p.contrasts(std::lround(v))), MRFW_RANGE(getContrasts, 1.0), nullptr, {}, false, false},
      {"segments", nullptr, K::LimitedLong, "fastImaging.segments", "getSegments", 84,
       MRFW_GET(p.fastImaging().segments()), MRFW_SET(p.fastImaging().segments(std::lround(v))),
       MRFW_RANGE(getSegments, 1.0), nullptr, {}, false, false},
      {"turbo", nullptr, K::LimitedLong, "fastImaging.turboFactor", "getTurboFactor", 0,
       MRFW_GET(p.fastImaging().turboFactor()), MRFW_SET(p.fastImaging().turboFactor(std::lround(v))),
       MRFW_RANGE(getTurboFactor, 1.0), nullptr, {}, false, false},
      {"shots", nullptr, K::LimitedLong, "fastImaging.shots", "", 0, MRFW_GET(p.fastImaging().shots()),
       MRFW_SET(p.fastImaging().shots(std::lround(v))), nullptr, nullptr, {}, false, false},
      {"epi", nullptr, K::LimitedLong, "fastImaging.EPIFactor", "getEPIFactor", 0,
       MRFW_GET(p.fastImaging().EPIFactor()), MRFW_SET(p.fastImaging().EPIFactor(std::lround(v))),
       MRFW_RANGE(getEPIFactor, 1.0), nullptr, {}, false, false},
      {"matrix", nullptr, K::LimitedLong, "kSpace.baseResolution", "getBaseResolution", 48,
       MRFW_GET(p.kSpace().baseResolution()),
       MRFW_SET(p.kSpace().baseResolution(std::lround(v)); fitDwellsToBandwidth(p)),
       MRFW_RANGE(getBaseResolution, 1.0), nullptr, {}, false, false},
      {"ips", nullptr, K::LimitedLong, "kSpace.imagesPerSlab", "getImagesPerSlab", 0,
       MRFW_GET(p.kSpace().imagesPerSlab()),
       MRFW_SET(p.kSpace().imagesPerSlab(std::lround(v)); fitPartitionsToSlab(p)),
       MRFW_RANGE(getImagesPerSlab, 1.0), nullptr, {}, false, false},
      {"phys_phas", nullptr, K::LimitedLong, "physiology.phases", "getPhases", 0, MRFW_GET(p.physiology().phases()),
       MRFW_SET(p.physiology().phases(std::lround(v))), MRFW_RANGE(getPhases, 1.0), nullptr, {}, false, false},
      {"acq_win1", nullptr, K::LimitedLong, "physiology.scanWindow[first signal]", "", 0,
       MRFW_GET(p.physiology().scanWindow(firstSignal(p))),
       MRFW_SET(p.physiology().scanWindow(firstSignal(p), std::lround(v))), nullptr, nullptr, {}, false, false},
      {"acq_win1_for_Capture_RR", nullptr, K::LimitedLong, "physiology.scanWindow[16]", "", 0,
       MRFW_GET(p.physiology().scanWindow(SEQ::SIGNAL_RESPIRATION)),
       MRFW_SET(p.physiology().scanWindow(SEQ::SIGNAL_RESPIRATION, std::lround(v))), nullptr, nullptr, {}, false,
       false},
      {"conc", nullptr, K::LimitedLong, "concatenations", "getConcatenations", 0, MRFW_GET(p.concatenations()),
       MRFW_SET(p.concatenations(std::lround(v))), MRFW_RANGE(getConcatenations, 1.0), nullptr, {}, false, false},
      {"avg", nullptr, K::LimitedLong, "averages", "getAverages", 0, MRFW_GET(p.averages()),
       MRFW_SET(p.averages(std::lround(v))), MRFW_RANGE(getAverages, 1.0), nullptr, {}, false, false},
      {"pat_acc_pe", nullptr, K::LimitedLong, "PAT.AccelFactPE", "getAccelFactorPE", 0, MRFW_GET(p.PAT().AccelFactPE()),
       MRFW_SET(p.PAT().AccelFactPE(std::lround(v))), MRFW_RANGE(getAccelFactorPE, 1.0), nullptr, {}, false, false},
      {"pat_acc_3d", nullptr, K::LimitedLong, "PAT.AccelFact3D", "getAccelFactor3D", 0, MRFW_GET(p.PAT().AccelFact3D()),
       MRFW_SET(p.PAT().AccelFact3D(std::lround(v))), MRFW_RANGE(getAccelFactor3D, 1.0), nullptr, {}, false, false},
      {"pat_lines_pe", nullptr, K::LimitedLong, "PAT.RefLinesPE", "getRefLinesPE", 0, MRFW_GET(p.PAT().RefLinesPE()),
       MRFW_SET(p.PAT().RefLinesPE(std::lround(v))), MRFW_RANGE(getRefLinesPE, 1.0), nullptr, {}, false, false},
      {"pat_lines_3d", nullptr, K::LimitedLong, "PAT.RefLines3D", "getRefLines3D", 0, MRFW_GET(p.PAT().RefLines3D()),
       MRFW_SET(p.PAT().RefLines3D(std::lround(v))), MRFW_RANGE(getRefLines3D, 1.0), nullptr, {}, false, false},
      {"sg", "size", K::LimitedLong, "sliceSeries.size", "getSlices", 0, MRFW_GET(p.sliceSeries().size()),
       MRFW_SET(p.sliceSeries().size(std::max(1L, std::lround(v)))), MRFW_RANGE(getSlices, 1.0), nullptr, {}, false,
       false},

      {"lines_per_shot", nullptr, K::LimitedLong, "kSpace.linesPerShot", "", 0, MRFW_GET(p.kSpace().linesPerShot()),
       MRFW_SET(p.kSpace().linesPerShot(std::lround(v))), nullptr, nullptr, {}, false, false},
      {"meas", nullptr, K::LimitedLong, "measurements", "", 0, MRFW_GET(p.measurements()),
       MRFW_SET(p.measurements(std::lround(v))), nullptr, nullptr, {}, false, false},
      {"trig_delay1", nullptr, K::LimitedLong, "physiology.triggerDelay[first signal]", "", 0,
       MRFW_GET(p.physiology().triggerDelay(firstSignal(p))),
       MRFW_SET(p.physiology().triggerDelay(firstSignal(p), std::lround(v))), nullptr, nullptr, {}, false, false},
      {"trig_win", nullptr, K::LimitedLong, "physiology.triggerWindow[first signal]", "getCardiacTriggerWindow", 0,
       MRFW_GET(p.physiology().triggerWindow(firstSignal(p))),
       MRFW_SET(p.physiology().triggerWindow(firstSignal(p), std::lround(v))), MRFW_RANGE(getCardiacTriggerWindow, 1.0),
       nullptr, {}, false, false},
      // The gradients' rise time (us per mT/m; 0: the gradient mode's).
      {"rise_time", nullptr, K::LimitedDouble, "gradSpec.riseTime", "", 0, MRFW_GET(p.gradSpec().riseTime()),
       MRFW_SET(p.gradSpec().riseTime(v)), nullptr, nullptr, {}, false, false},
      // The delay before measurement i (ms).
      {"meas_dt", nullptr, K::LimitedDouble, "repetitionDelayTime[i]", "", 0, MRFW_GET(p.repetitionDelayTime()[i]),
       MRFW_SET(p.repetitionDelayTime()[i] = std::lround(v)), nullptr, nullptr, {}, false, true},
      // Velocity encoding of flow i (cm/s), one element per flow encoding.
      {"pcangio_vel", nullptr, K::LimitedLong, "angio.flowVelocity[i]", "getVelocity", 0,
       MRFW_GET(p.angio().flowVelocity(i)), MRFW_SET(p.angio().flowVelocity(i, std::lround(v))),
       MRFW_RANGE(getVelocity, 1.0), nullptr, {}, false, true},

      // ---- double parameters (times in ms)
      {"te", nullptr, K::LimitedDouble, "te[i]", "getTE", 0, MRFW_GET(p.te()[i] * 1e-3),
       MRFW_SET(p.te()[i] = std::lround(v * 1e3)), MRFW_ARANGE(getTE, 1e-3), nullptr, {}, true, true},
      {"tr", nullptr, K::LimitedDouble, "tr[i]", "getTR", 0, MRFW_GET(p.tr()[i] * 1e-3),
       MRFW_SET(p.tr()[i] = std::lround(v * 1e3)), MRFW_ARANGE(getTR, 1e-3), nullptr, {}, false, true},
      {"ti", nullptr, K::LimitedDouble, "ti[i]", "getTI", 0, MRFW_GET(p.ti()[i] * 1e-3),
       MRFW_SET(p.ti()[i] = std::lround(v * 1e3)), MRFW_ARANGE(getTI, 1e-3), nullptr, {}, false, true},
      {"bw", nullptr, K::LimitedDouble, "rxSpec.bandWidthPerPixel[i]", "getBandWidthPerPixel", 0,
       MRFW_GET(p.rxSpec().bandWidthPerPixel()[i]),
       MRFW_SET(p.rxSpec().bandWidthPerPixel()[i] = v; fitDwellToBandwidth(p, i)),
       MRFW_ARANGE(getBandWidthPerPixel, 1.0), nullptr, {}, true, true},
      // Element 0 is the excitation flip angle, the others the flip-angle array.
      {"angle_array", nullptr, K::LimitedDouble, "flipAngle, flipAngleArray[i]", "getFlipAngle", 0,
       MRFW_GET(i == 0 ? p.flipAngle() : p.flipAngleArray()[i]),
       MRFW_SET(if (i == 0) p.flipAngle(v); else p.flipAngleArray()[i] = v), MRFW_RANGE(getFlipAngle, 1.0), nullptr,
       {}, false, true},
      {"sl_os", nullptr, K::LimitedDouble, "kSpace.sliceOversampling", "getSliceOversampling", 0,
       MRFW_GET(p.kSpace().sliceOversampling()), MRFW_SET(p.kSpace().sliceOversampling(v); fitPartitionsToSlab(p)),
       MRFW_RANGE(getSliceOversampling, 1.0), nullptr, {}, false, false},
      {"sl_res", nullptr, K::LimitedDouble, "kSpace.sliceResolution", "getSliceResolution", 0,
       MRFW_GET(p.kSpace().sliceResolution()), MRFW_SET(p.kSpace().sliceResolution(v); fitPartitionsToSlab(p)),
       MRFW_RANGE(getSliceResolution, 1.0), nullptr, {}, false, false},
      {"ph_os", nullptr, K::LimitedDouble, "kSpace.phaseOversampling", "getPhaseOversampling", 0,
       MRFW_GET(p.kSpace().phaseOversampling()), MRFW_SET(p.kSpace().phaseOversampling(v)),
       MRFW_RANGE(getPhaseOversampling, 1.0), nullptr, {}, false, false},
      {"ph_res", nullptr, K::LimitedDouble, "kSpace.phaseResolution", "getPhaseResolution", 0,
       MRFW_GET(p.kSpace().phaseResolution()), MRFW_SET(p.kSpace().phaseResolution(v)),
       MRFW_RANGE(getPhaseResolution, 1.0), nullptr, {}, false, false},
      // Fields of view and thickness: read from the first slice, written to every slice.
      {"readout_fov", nullptr, K::LimitedDouble, "sliceSeries[*].readoutFOV", "getReadoutFOV", 0,
       MRFW_GET(p.sliceSeries().front().readoutFOV()),
       MRFW_SET(for (long k = 0; k < p.sliceSeries().size(); ++k) p.sliceSeries().aAt(k).readoutFOV(v)),
       MRFW_RANGE(getReadoutFOV, 1.0), nullptr, {}, false, false},
      // bolus timing (s) and the view-sharing regions (percent)
      {"time_to_center", nullptr, K::LimitedDouble, "timeToCenter", "", 0, MRFW_GET(p.timeToCenter()),
       MRFW_SET(p.timeToCenter(v)), nullptr, nullptr, {}, false, false},
      {"angio_dyn_central_region_a", nullptr, K::LimitedDouble, "centralRegionA", "getAngioDynamicCentralRegionA", 0,
       MRFW_GET(p.centralRegionA()), MRFW_SET(p.centralRegionA(v)), MRFW_RANGE(getAngioDynamicCentralRegionA, 1.0),
       nullptr, {}, false, false},
      {"angio_dyn_sampling_density_b", nullptr, K::LimitedDouble, "samplingDensityB", "getAngioDynamicSamplingDensityB",
       0, MRFW_GET(p.samplingDensityB()), MRFW_SET(p.samplingDensityB(v)),
       MRFW_RANGE(getAngioDynamicSamplingDensityB, 1.0), nullptr, {}, false, false},
      {"phase_fov", nullptr, K::LimitedDouble, "sliceSeries[*].phaseFOV", "getPhaseFOV", 0,
       MRFW_GET(p.sliceSeries().front().phaseFOV()),
       MRFW_SET(for (long k = 0; k < p.sliceSeries().size(); ++k) p.sliceSeries().aAt(k).phaseFOV(v)),
       MRFW_RANGE(getPhaseFOV, 1.0), nullptr, {}, false, false},
      {"sl_thick", nullptr, K::LimitedDouble, "sliceSeries[*].thickness", "getSliceThickness", 0,
       MRFW_GET(p.sliceSeries().front().thickness()),
       MRFW_SET(for (long k = 0; k < p.sliceSeries().size(); ++k) p.sliceSeries().aAt(k).thickness(v)),
       MRFW_RANGE(getSliceThickness, 1.0), nullptr, {}, false, false},

      {"sg_thick", nullptr, K::LimitedDouble, "sliceGroupList[0].thickness", "getSlabThickness", 0,
       MRFW_GET(p.sliceGroupList().front().thickness()), MRFW_SET(p.sliceGroupList().front().thickness(v)),
       MRFW_RANGE(getSlabThickness, 1.0), nullptr, {}, false, false},

      // ---- switches
      {"phase_stab", nullptr, K::SelectionBool, "phaseStabilize", "getPhaseStabilisation", 0,
       MRFW_GET(p.phaseStabilize()), MRFW_SET(p.phaseStabilize(v != 0.0)), nullptr, nullptr, {}, false, false},
      {"db", nullptr, K::SelectionBool, "preparationPulses.darkBlood", "getDarkBlood", 41,
       MRFW_GET(p.preparationPulses().darkBlood()), MRFW_SET(p.preparationPulses().darkBlood(v != 0.0)), nullptr,
       nullptr, {}, false, false},
      {"hesk_bolus", nullptr, K::SelectionBool, "kSpace.bolus", "", 0, MRFW_GET(p.kSpace().bolus()),
       MRFW_SET(p.kSpace().bolus(v != 0.0)), nullptr, nullptr, {}, false, false},
      {"es", nullptr, K::SelectionBool, "kSpace.ellipticalScanning", "", 0, MRFW_GET(p.kSpace().ellipticalScanning()),
       MRFW_SET(p.kSpace().ellipticalScanning(v != 0.0)), nullptr, nullptr, {}, false, false},
      {"reduce_motion_sens", nullptr, K::SelectionBool, "reduceMotionSens", "", 0, MRFW_GET(p.reduceMotionSens()),
       MRFW_SET(p.reduceMotionSens(v != 0.0)), nullptr, nullptr, {}, false, false},
      {"swi", nullptr, K::SelectionBool, "SWI", "getSWI", 5068, MRFW_GET(p.SWI()), MRFW_SET(p.SWI(v != 0.0)),
       nullptr, nullptr, {}, false, false},
      {"rf_spoil", nullptr, K::SelectionBool, "fastImaging.RFSpoiling", "getRFSpoiling", 0,
       MRFW_GET(p.fastImaging().RFSpoiling() != 0), MRFW_SET(p.fastImaging().RFSpoiling(v != 0.0 ? 1 : 0)), nullptr,
       nullptr, {}, false, false},
      {"save_uncomb", nullptr, K::SelectionBool, "uncombImages", "", 0, MRFW_GET(p.uncombImages()),
       MRFW_SET(p.uncombImages(v != 0.0)), nullptr, nullptr, {}, false, false},
      {"intro", nullptr, K::SelectionBool, "intro", "getIntro", 0, MRFW_GET(p.intro()), MRFW_SET(p.intro(v != 0.0)),
       nullptr, nullptr, {}, false, false},
      {"stereotaxis", nullptr, K::SelectionBool, "stereotaxis", "", 0, MRFW_GET(p.stereotaxis()),
       MRFW_SET(p.stereotaxis(v != 0.0)), nullptr, nullptr, {}, false, false},
      {"flt_prescan_normalize", nullptr, K::SelectionBool, "preScanNormalizeFilter.on", "", 0,
       MRFW_GET(p.preScanNormalizeFilter().on()), MRFW_SET(p.preScanNormalizeFilter().on(v != 0.0)), nullptr, nullptr,
       {}, false, false},
      {"flt_bific", nullptr, K::SelectionBool, "BiFiCFilter.on", "", 0, MRFW_GET(p.BiFiCFilter().on()),
       MRFW_SET(p.BiFiCFilter().on(v != 0.0)), nullptr, nullptr, {}, false, false},
      {"flt_normalize", nullptr, K::SelectionBool, "normalizeFilter.on", "", 0, MRFW_GET(p.normalizeFilter().on()),
       MRFW_SET(p.normalizeFilter().on(v != 0.0)), nullptr, nullptr, {}, false, false},
      {"comp_t2_decay", nullptr, K::SelectionBool, "compensateT2Decay", "", 0, MRFW_GET(p.compensateT2Decay()),
       MRFW_SET(p.compensateT2Decay(v != 0.0)), nullptr, nullptr, {}, false, false},
      {"restore_magnet", nullptr, K::SelectionBool, "deft", "", 0, MRFW_GET(p.deft()), MRFW_SET(p.deft(v != 0.0)),
       nullptr, nullptr, {}, false, false},
      {"pol", nullptr, K::SelectionBool, "kSpace.interpolation2D", "", 0, MRFW_GET(p.kSpace().interpolation2D()),
       MRFW_SET(p.kSpace().interpolation2D(v != 0.0)), nullptr, nullptr, {}, false, false},
      // The capture cycle: the first physiology slot is respiration with triggering (the second
      // slot is kept); switched off, the first slot has no signal.
      {"capture_rr", nullptr, K::SelectionBool, "physiology.slot[0]", "", 0,
       +[](const MrProt& p, long) -> double { return isCaptureCycle(p) ? 1.0 : 0.0; },
       +[](MrProt& p, long, double v) {
         // setPhysioMode takes both slots at once, so the current ones are read first and the
         // second is handed back unchanged.
         long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
         p.physiology().getPhysioMode(s1, m1, s2, m2);
         // Switching on replaces whatever the first slot holds. Switching off clears the slot only
         // while it is the capture cycle, so a first slot with another signal, an EKG trigger for
         // example, survives a repeated "off".
         if (v != 0.0)
           p.physiology().setPhysioMode(SEQ::SIGNAL_RESPIRATION, SEQ::METHOD_TRIGGERING, s2, m2);
         else if (isCaptureCycle(p))
           p.physiology().setPhysioMode(SEQ::SIGNAL_NONE, SEQ::METHOD_NONE, s2, m2);
       },
       nullptr, nullptr, {}, false, false},
      // The distortion-correction filter is off with mode 1.
      {"flt_dist_corr", nullptr, K::SelectionBool, "distortionCorrFilter.mode", "getDistortionCorrMode", 0,
       MRFW_GET(p.distortionCorrFilter().mode() != 1), MRFW_SET(p.distortionCorrFilter().mode(v != 0.0 ? 2 : 1)),
       nullptr, nullptr, {}, false, false},

      // ---- selections (values are text ids)
      {"fat_sat", nullptr, K::SelectionUnsigned, "preparationPulses.fatSuppression", "getFatSuppression", 32,
       MRFW_GET(p.preparationPulses().fatSuppression()), MRFW_SETF(p.preparationPulses(), fatSuppression), nullptr,
       MRFW_OPTS(getFatSuppression), {{1, 33}, {2, 34}, {4, 35}, {8, 36}, {16, 37}, {32, 38}}, false, false},
      {"h2o_sat", nullptr, K::SelectionUnsigned, "preparationPulses.waterSuppression", "getWaterSuppression", 0,
       MRFW_GET(p.preparationPulses().waterSuppression()), MRFW_SETF(p.preparationPulses(), waterSuppression), nullptr,
       MRFW_OPTS(getWaterSuppression), {{1, 45}, {4, 46}, {8, 47}}, false, false},
      {"fat_sat_mode", nullptr, K::SelectionUnsigned, "preparationPulses.fatSatMode", "getFatSatMode", 0,
       MRFW_GET(p.preparationPulses().fatSatMode()), MRFW_SETF(p.preparationPulses(), fatSatMode), nullptr,
       MRFW_OPTS(getFatSatMode), {{1, 614}, {2, 615}}, false, false},
      {"grad_mode", nullptr, K::SelectionUnsigned, "gradSpec.mode", "getGradients", 0, MRFW_GET(p.gradSpec().mode()),
       MRFW_SETF(p.gradSpec(), mode), nullptr, MRFW_OPTS(getGradients),
       {{1, 151}, {2, 152}, {4, 153}, {17, 154}, {18, 155}, {20, 156}}, false, false},
      {"rf_type", nullptr, K::SelectionUnsigned, "txSpec.rfPulseType", "getRFPulseType", 110,
       MRFW_GET(p.txSpec().rfPulseType()), MRFW_SETF(p.txSpec(), rfPulseType), nullptr, MRFW_OPTS(getRFPulseType),
       {{1, 111}, {2, 112}, {4, 113}}, false, false},
      {"excit_pulse", nullptr, K::SelectionUnsigned, "txSpec.excitation", "getExcitationPulse", 0,
       MRFW_GET(p.txSpec().excitation()), MRFW_SETF(p.txSpec(), excitation), nullptr, MRFW_OPTS(getExcitationPulse),
       {{1, 91}, {2, 92}}, false, false},
      // Asymmetric echo: code 1 off, 2 allowed (the k-space switch).
      {"aecho", nullptr, K::SelectionUnsigned, "kSpace.asymmetricEcho", "getAsymmetricEcho", 0,
       MRFW_GET(p.kSpace().asymmetricEcho() ? 2 : 1), MRFW_SET(p.kSpace().asymmetricEcho(std::lround(v) == 2)),
       nullptr, MRFW_OPTS(getAsymmetricEcho), {{1, 71}, {2, 72}}, false, false},
      {"readout_mode", nullptr, K::SelectionUnsigned, "readOutMode", "getReadOutMode", 0, MRFW_GET(p.readOutMode()),
       MRFW_SET(setCode([&] { return p.readOutMode(); }, [&](auto x) { p.readOutMode(x); }, v)), nullptr,
       MRFW_OPTS(getReadOutMode), {{1, 95}, {2, 96}}, false, false},
      {"msm", nullptr, K::SelectionUnsigned, "kSpace.multiSliceMode", "getMultiSliceMode", 187,
       MRFW_GET(p.kSpace().multiSliceMode()), MRFW_SETF(p.kSpace(), multiSliceMode), nullptr,
       MRFW_OPTS(getMultiSliceMode), {{1, 189}, {2, 188}, {4, 186}}, false, false},
      {"dim", nullptr, K::SelectionUnsigned, "kSpace.dimension", "getDimension", 65, MRFW_GET(p.kSpace().dimension()),
       MRFW_SETF(p.kSpace(), dimension), nullptr, MRFW_OPTS(getDimension), {{1, 66}, {2, 67}, {4, 68}}, false, false},
      {"ppff", nullptr, K::SelectionUnsigned, "kSpace.phasePartialFourierFactor", "getPhasePartialFourierFactor", 53,
       MRFW_GET(p.kSpace().phasePartialFourierFactor()), MRFW_SETF(p.kSpace(), phasePartialFourierFactor), nullptr,
       MRFW_OPTS(getPhasePartialFourierFactor), {{1, 55}, {2, 56}, {4, 57}, {8, 58}, {16, 59}, {32, 60}}, false,
       false},
      {"spff", nullptr, K::SelectionUnsigned, "kSpace.slicePartialFourierFactor", "getSlicePartialFourierFactor", 0,
       MRFW_GET(p.kSpace().slicePartialFourierFactor()), MRFW_SETF(p.kSpace(), slicePartialFourierFactor), nullptr,
       MRFW_OPTS(getSlicePartialFourierFactor), {{1, 55}, {2, 56}, {4, 57}, {8, 58}, {16, 59}, {32, 60}}, false,
       false},
      {"trajectory", nullptr, K::SelectionUnsigned, "kSpace.trajectory", "", 0, MRFW_GET(p.kSpace().trajectory()),
       MRFW_SETF(p.kSpace(), trajectory), nullptr, nullptr, {{1, 381}, {8, 382}}, false, false},
      {"segmentation_mode", nullptr, K::SelectionUnsigned, "fastImaging.segmentationMode", "", 0,
       MRFW_GET(p.fastImaging().segmentationMode()), MRFW_SET(p.fastImaging().segmentationMode(std::lround(v))),
       nullptr, nullptr, {{1, 87}, {2, 88}}, false, false},
      {"flow_comp", nullptr, K::SelectionUnsigned, "flowComp[i]", "getFlowCompensation", 300,
       MRFW_GET(p.flowComp()[i]), MRFW_SET(p.flowComp()[i] = std::lround(v)), nullptr,
       +[](SeqLim& l, long i, std::vector<long>& c) {
         // Flow compensation is declared per contrast. An index without an entry gives null and
         // counts as undeclared, upon which selOptions offers all labels of the row.
         const ParLimOption<long>* o = l.getFlowCompensation().mrfw_at(i);
         return o != nullptr && fromOptions(*o, c);
       },
       {{1, 301}, {2, 302}, {4, 303}, {8, 304}, {16, 305}}, true, true},
      // The order of the slices (1 ascending, 2 descending, 4 interleaved).
      {"series", nullptr, K::SelectionUnsigned, "sliceSeries.mode", "getSliceSeriesMode", 0,
       MRFW_GET(p.sliceSeries().mode()), MRFW_SET(p.sliceSeries().mode(std::lround(v))), nullptr,
       MRFW_OPTS(getSliceSeriesMode), {{1, 6021}, {2, 6022}, {4, 6023}}, false, false},
      {"multiple_series", nullptr, K::SelectionUnsigned, "multipleSeriesMode", "getMultipleSeriesMode", 0,
       MRFW_GET(p.multipleSeriesMode()), MRFW_SET(p.multipleSeriesMode(std::lround(v))), nullptr,
       MRFW_OPTS(getMultipleSeriesMode), {{1, 6031}, {2, 6032}, {4, 6033}}, false, false},
      {"angio_dyn_recon_mode", nullptr, K::SelectionUnsigned, "angio.dynamicReconMode", "getAngioDynamicReconMode", 0,
       MRFW_GET(p.angio().dynamicReconMode()), MRFW_SET(p.angio().dynamicReconMode(std::lround(v))), nullptr,
       MRFW_OPTS(getAngioDynamicReconMode), {{1, 6043}, {2, 6044}, {4, 6045}, {8, 6046}}, false, false},
      // Phase-contrast angiography: the flow mode and the encoding direction of flow i.
      {"pcangio_mode", nullptr, K::SelectionUnsigned, "angio.PCFlowMode", "getPCAngioFlowMode", 0,
       MRFW_GET(p.angio().PCFlowMode()), MRFW_SET(p.angio().PCFlowMode(std::lround(v))), nullptr,
       MRFW_OPTS(getPCAngioFlowMode), {{1, 6011}, {2, 6012}, {4, 6013}}, false, false},
      {"pcangio_dir", nullptr, K::SelectionUnsigned, "angio.flowDirection[i]", "getFlowDir", 0,
       MRFW_GET(p.angio().flowDirection(i)), MRFW_SET(p.angio().flowDirection(i, std::lround(v))), nullptr,
       MRFW_OPTS(getFlowDir), {{1, 6001}, {2, 6002}, {4, 6003}}, false, true},
      {"pat", nullptr, K::SelectionUnsigned, "PAT.PATMode", "getPATMode", 544, MRFW_GET(p.PAT().PATMode()),
       MRFW_SETF(p.PAT(), PATMode), nullptr, MRFW_OPTS(getPATMode), {{1, 540}, {2, 541}, {4, 542}}, false, false},
      {"pat_ref_scan_mode", nullptr, K::SelectionUnsigned, "PAT.RefScanMode", "getRefScanMode", 0,
       MRFW_GET(p.PAT().RefScanMode()), MRFW_SETF(p.PAT(), RefScanMode), nullptr, MRFW_OPTS(getRefScanMode),
       {{1, 5043}, {2, 5044}, {4, 5045}, {8, 5046}, {16, 5047}, {32, 5048}, {64, 5049}, {128, 5050}}, false, false},
      {"mds_mode", nullptr, K::SelectionUnsigned, "MDS.mode", "getMDSMode", 0, MRFW_GET(p.MDS().mode()),
       MRFW_SET(p.MDS().mode(std::lround(v))), nullptr, MRFW_OPTS(getMDSMode), {{1, 391}, {4, 392}}, false, false},
      {"dixon", nullptr, K::SelectionUnsigned, "dixon", "getDixon", 0, MRFW_GET(p.dixon()),
       MRFW_SET(p.dixon(std::lround(v))), nullptr, MRFW_OPTS(getDixon), {{1, 588}, {2, 589}, {4, 590}, {8, 591}},
       false, false},
      // TE/TR optimisation mode (free, minimum TE, minimum TE and TR, in phase, opposed phase).
      {"tom", nullptr, K::SelectionUnsigned, "TOM", "getTOM", 0, MRFW_GET(p.TOM()), MRFW_SET(p.TOM(std::lround(v))),
       nullptr, MRFW_OPTS(getTOM), {{1, 5035}, {2, 5036}, {8, 5037}, {32, 5040}, {64, 5041}}, false, false},
      {"reorder", nullptr, K::SelectionUnsigned, "kSpace.reordering", "getReorderMode", 0,
       MRFW_GET(p.kSpace().reordering()), MRFW_SETF(p.kSpace(), reordering), nullptr, MRFW_OPTS(getReorderMode),
       {{1, 434}, {2, 435}}, false, false},
      {"shim_mode", nullptr, K::SelectionUnsigned, "adjustment.shimMode", "getAdjShim", 0,
       MRFW_GET(p.adjustment().shimMode()), MRFW_SETF(p.adjustment(), shimMode), nullptr, MRFW_OPTS(getAdjShim),
       {{1, 131}, {2, 132}}, false, false},
      {"recon", nullptr, K::SelectionUnsigned, "reconstructionMode", "getReconstructionMode", 0,
       MRFW_GET(p.reconstructionMode()), MRFW_SET(p.reconstructionMode(std::lround(v))), nullptr,
       MRFW_OPTS(getReconstructionMode), {{1, 180}, {2, 181}, {4, 182}, {8, 183}}, false, false},
      {"coil_combine_mode", nullptr, K::SelectionUnsigned, "coilCombineMode", "", 0, MRFW_GET(p.coilCombineMode()),
       MRFW_SET(p.coilCombineMode(std::lround(v))), nullptr, nullptr, {{1, 700}, {2, 701}}, false, false},
      // Inversion and saturation recovery share one selection ("none" switches both off).
      {"inv", nullptr, K::SelectionUnsigned, "preparationPulses.inversion, .satRecovery",
       "getInversion, getSaturationRecovery", 192,
       MRFW_GET(invCode(static_cast<long>(p.preparationPulses().inversion()),
                        static_cast<long>(p.preparationPulses().satRecovery()))),
       +[](MrProt& p, long, double v) {
         // The low byte is the inversion code and the bits above it the recovery code. The pair
         // (4, 2) is coded 4 | 2 << 8 = 516, and 516 & 0xFF gives 4 again while 516 >> 8 gives 2.
         // Both fields are written on each call, so choosing an inversion also resets an earlier
         // recovery choice.
         const long c = std::lround(v);
         setCode([&] { return p.preparationPulses().inversion(); }, [&](auto x) { p.preparationPulses().inversion(x); },
                 static_cast<double>(c & 0xFF));
         setCode([&] { return p.preparationPulses().satRecovery(); },
                 [&](auto x) { p.preparationPulses().satRecovery(x); }, static_cast<double>(c >> 8));
       },
       nullptr,
       +[](SeqLim& l, long, std::vector<long>& c) {
         // The two declared lists are joined into the pairs that one selection can show, not into
         // their full product.
         std::vector<long> inv, rec;
         const bool hasInv = fromOptions(l.getInversion(), inv);
         const bool hasRec = fromOptions(l.getSaturationRecovery(), rec);
         // With one of the two declared its list alone is used; with neither, false lets the
         // caller fall back to the labels of the row.
         if (!hasInv && !hasRec) return false;
         c.clear();
         // Each inversion code is paired with recovery 1, each recovery code other than 1 with
         // inversion 4. Inversion {1, 2, 4} and recovery {1, 2} thus give (1, 1), (2, 1), (4, 1)
         // and (4, 2). Recovery 1 is skipped in the second loop because it would repeat (4, 1)
         // there.
         for (long x : inv) c.push_back(invCode(x, 1));
         for (long x : rec)
           if (x != 1) c.push_back(invCode(4, x));
         return true;
       },
       {{invCode(1, 1), 193}, {invCode(2, 1), 194}, {invCode(4, 2), 195}, {invCode(4, 4), 196}, {invCode(4, 1), 197}},
       false, false},
      // First physiology signal and method (the second slot is kept).
      {"sig_mode1", nullptr, K::SelectionUnsigned, "physiology.slot[0]", "getPhysioModes", 216,
       +[](const MrProt& p, long) -> double {
         // Signal 16 with method 4 becomes 16 << 8 | 4 = 4100, which selGet then looks up among
         // the labels of the row. A pair without a label shows as label 0.
         long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
         p.physiology().getPhysioMode(s1, m1, s2, m2);
         return static_cast<double>(sigCode(s1, m1));
       },
       +[](MrProt& p, long, double v) {
         // The second slot is read so that it can be written back; the first one is overwritten by
         // the two halves of the code.
         long s1 = 1, m1 = 1, s2 = 1, m2 = 1;
         p.physiology().getPhysioMode(s1, m1, s2, m2);
         // The reverse of sigCode: 4100 >> 8 gives signal 16 and 4100 & 0xFF method 4. The method
         // must therefore fit into eight bits.
         const long c = std::lround(v);
         p.physiology().setPhysioMode(c >> 8, c & 0xFF, s2, m2);
       },
       nullptr,
       +[](SeqLim& l, long, std::vector<long>& c) {
         // The loop below appends, so codes left in the caller's list have to go first.
         c.clear();
         // The limits are asked about pairs of slots, not about single signals, so each candidate
         // is put to them with 1, 1 for the second slot, whatever the protocol holds there.
         for (const auto& m : kSigModes)
           if (l.getPhysioModes().isAllowed(m[0], m[1], 1, 1)) c.push_back(sigCode(m[0], m[1]));
         // An empty result counts as undeclared: selOptions then lists all labels of the row and
         // selSet accepts any of them.
         return !c.empty();
       },
       {{sigCode(1, 1), 236}, {sigCode(2, 2), 237}, {sigCode(2, 4), 238}, {sigCode(2, 8), 239}, {sigCode(4, 2), 240},
        {sigCode(4, 4), 241}, {sigCode(4, 8), 242}, {sigCode(8, 2), 243}, {sigCode(8, 4), 244}, {sigCode(16, 2), 246},
        {sigCode(16, 4), 247}},
       false, false},

      // ---- text
      {"time", nullptr, K::String, "", "", 0, nullptr, nullptr, nullptr, nullptr, {}, false, false},
  };
  return t;
}

#undef MRFW_GET
#undef MRFW_SET
#undef MRFW_SETF
#undef MRFW_RANGE
#undef MRFW_ARANGE
#undef MRFW_OPTS

// The pointer is not checked. LinkRegistry::find attaches the row before it installs the handlers
// below, and any other code that installs them has to keep that order.
const StandardParam& row(MrUILinkBase* p) { return *p->mrfw_standard(); }

// Fits a value into a declared range and onto its grid min + k x inc (nearest).
double fitRange(double v, const Range& r) {
  // std::clamp is undefined when its upper bound lies below the lower one, hence the max.
  double x = std::clamp(v, r.min, std::max(r.min, r.max));
  // A step of zero or less means no grid, and the clamped value is returned as it is.
  if (r.inc > 0.0) {
    // The grid is counted from the minimum, not from zero. With min 10, max 25 and step 10, a
    // value of 24 is 1.4 steps up and becomes 20.
    x = r.min + std::round((x - r.min) / r.inc) * r.inc;
    // Rounding can land one step beyond a maximum that is not on the grid: in the same range 25 is
    // 1.5 steps up, rounds to 30 and is taken back to 20. The small tolerance keeps a maximum that
    // is on the grid but came out slightly high in floating point.
    if (x > r.max + 1e-9 * r.inc) x -= r.inc;
  }
  return x;
}

// Counts the decimals needed to show a step exactly: 0.01 gives 2, 0.25 gives 2 and 1 gives 0. The
// comparison has a tolerance because products such as 0.01 x 100 need not be whole in floating
// point. A step like 1/3 has no finite answer and stops at 6.
unsigned decimalsOf(double inc) {
  unsigned d = 0;
  while (d < 6 && std::fabs(inc * std::pow(10.0, d) - std::round(inc * std::pow(10.0, d))) > 1e-9) ++d;
  return d;
}

// Zero stands for a code without a label, so no label in the table may be 0. selOptions uses this
// to leave such codes out.
unsigned labelOf(const StandardParam& r, long code) {
  for (const LabelCode& lc : r.labels)
    if (lc.code == code) return lc.label;
  return 0;
}

// Gives the whole pair instead of the code, so that null can report an unknown label and no code
// value has to be set aside for it. The pointer leads into the table of standardParams, which
// lives until the program ends.
const LabelCode* codeOf(const StandardParam& r, unsigned label) {
  for (const LabelCode& lc : r.labels)
    if (lc.label == label) return &lc;
  return nullptr;
}

// ---- handlers common to every kind
template <class L> bool stdAvailable(L*, long) { return true; }
template <class L> unsigned stdLabel(L* p, intptr_t* args, long) {
  // A row with label 0 has no text of its own. Its tag is then passed as the first text argument
  // under id 2; the pointer stays valid after the call because the tags are string literals. A
  // caller that passes no argument array still gets the id.
  if (row(p).label != 0) return row(p).label;
  if (args) args[0] = reinterpret_cast<intptr_t>(row(p).tag);
  return 2;
}
template <class L> unsigned stdUnit(L*, intptr_t*, long) { return 1; }
template <class L> unsigned stdToolTip(L*, intptr_t*, long) { return 0; }
template <class L> unsigned stdFormat(L*, long) { return 1; }
template <class L> unsigned stdSolve(L*, intptr_t*, const void*, const MrProt*, long) { return 0; }
template <class L> bool stdTry(L* p, const void* ctx, const MrProt* ref, long i) { return p->stdTryHandler(ctx, ref, i); }

// A template because each registration expects a handler for the concrete link type, so the
// handlers are instantiated once per type. Numeric, selection, text and array links all pass
// through here before their own handlers are added.
template <class L> void installCommon(L& link) {
  link.registerIsAvailableHandler(&stdAvailable<L>);
  link.registerGetLabelIdHandler(&stdLabel<L>);
  link.registerGetUnitIdHandler(&stdUnit<L>);
  link.registerGetToolTipIdHandler(&stdToolTip<L>);
  link.registerFormatHandler(&stdFormat<L>);
  link.registerSolveHandler(&stdSolve<L>);
  link.registerTryHandler(&stdTry<L>);
}

// ---- numeric
// An integral value rounded from a card value; values beyond the type saturate (a rounding of
// 2^63 into 64 bits would overflow).
template <class T> T toValue(double v) {
  if constexpr (std::is_integral_v<T>) {
    // The bounds are taken as double. The lowest value is a power of two and converts exactly,
    // while the highest, 2^63 - 1, has no exact double; hence the upper bound is the negated lower
    // one and is tested with >=.
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = -lo; // 2^63 (2^31): one past the highest value
    // Written as a negation so that NaN, for which each comparison is false, also ends here and
    // does not reach llround.
    if (!(v > lo)) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<T>(std::llround(v));
  } else {
    return static_cast<T>(v);
  }
}

// The range of a numeric row: its declared limit, else (integral rows) the range the protocol
// field takes (non-negative 32-bit values, measurements from 1), so that no value beyond the field
// reaches it. False for a double row without a declared limit.
template <class T> bool rangeOf(const StandardParam& r, SeqLim& lim, long i, Range& range) {
  // A range function that reports "undeclared" is treated like a missing one, and both lead to the
  // fallback below.
  if (r.range && r.range(lim, i, range)) return true;
  if constexpr (std::is_integral_v<T>) {
    // The path text takes part in the logic here: changing "measurements" in the table would lower
    // that row's minimum to 0.
    range.min = std::string_view(r.path) == "measurements" ? 1.0 : 0.0;
    range.max = static_cast<double>(std::numeric_limits<int32_t>::max());
    range.inc = 1.0;
    return true;
  }
  // A double row such as "rise_time" ends here. numSet then writes the value without fitting it,
  // and numLimits reports no limits.
  return false;
}

// Reads the field through the row in card units. A long link gets the nearest whole number, a
// double link the value as read.
template <class T> T numGet(MrUILinkLimited<T>* p, long i) { return toValue<T>(row(p).get(p->prot(), i)); }
// Fits the value into the range, writes it and returns what the protocol then holds, so the caller
// sees the value that took effect. With a TE range from 1 ms in steps of 0.01 ms, 3.014 is fitted
// to 3.01 and stored as 3010. The time rows are fitted to the declared range alone; no preparation
// takes place here, so a value accepted by this handler may still lie outside the interval
// timeLimits offers.
template <class T> T numSet(MrUILinkLimited<T>* p, T v, long i) {
  const StandardParam& r = row(p);
  double x = static_cast<double>(v);
  Range range;
  if (rangeOf<T>(r, p->seqLimits(), i, range)) {
    // numLimits forces the step in the same way, so a value set here falls on the grid that is
    // offered there. Without it a declared step of 0 would switch the grid off.
    if constexpr (std::is_integral_v<T>) range.inc = std::max(1.0, std::round(range.inc));
    x = fitRange(x, range);
  }
  r.set(p->prot(), i, x);
  // Read back and not returned from x, because the setter may round: the time rows store whole
  // microseconds.
  return numGet(p, i);
}
template <class T>
bool numLimits(MrUILinkLimited<T>* p, std::vector<MrLimit<T>>& list, unsigned long& verify, long i) {
  // Describes the range as a single run of equal steps: start, step and number of values.
  Range range;
  const StandardParam& r = row(p);
  // The negated comparison refuses a reversed range and also one with NaN in it.
  if (!rangeOf<T>(r, p->seqLimits(), i, range) || !(range.max >= range.min)) return false;
  // The count below includes both ends, so 1 to 8 in steps of 1 gives 8. The 1e-9 in it makes up
  // for division errors: from 0.1 to 0.3 in steps of 0.1 the quotient comes out just under 2, and
  // without the addition the last of the three values would be lost.
  double inc = range.inc;
  if constexpr (std::is_integral_v<T>) inc = std::max(1.0, std::round(inc));
  // The number of steps, at most what a limit record counts.
  const double steps = inc > 0.0 ? std::floor((range.max - range.min) / inc + 1e-9) + 1.0 : 1.0;
  // The comparison is made in double, before the cast, since converting a double beyond the
  // int32_t range is undefined. A long row without a declared limit can reach this: 0 to
  // 2147483647 in steps of 1 are 2147483648 values, one more than the type holds.
  const int32_t count = steps < static_cast<double>(std::numeric_limits<int32_t>::max())
                            ? static_cast<int32_t>(steps)
                            : std::numeric_limits<int32_t>::max();
  list.assign(1, MrLimit<T>());
  // A range without a usable step has a count of 1, and the step of 1 passed with it is a
  // placeholder.
  list[0].setEqualSteps(toValue<T>(range.min), toValue<T>(inc > 0.0 ? inc : 1.0), count);
  verify = 0;
  return true;
}
// te, tr, ti: the interval of the declared grid that prepares (uilink/mrfw/LimitSearch.h); the
// declared limit while there is no sequence to prepare.
bool timeLimits(MrUILinkLimited<double>* p, std::vector<MrLimit<double>>& list, unsigned long& verify, long i) {
  // The search has to prepare a sequence; without one the declaration is all there is to show.
  Sequence* pSeq = p->sequence();
  if (pSeq == nullptr) return numLimits<double>(p, list, verify, i);
  Range range;
  const StandardParam& r = row(p);
  // No declared range means no grid to search, so the parameter has no limits to report.
  if (!r.range || !r.range(p->seqLimits(), i, range) || range.max < range.min) return false;
  // The range comes in milliseconds and the search counts in whole protocol units. The values are
  // rounded, not truncated, because scaling by 1e-3 and back can leave 3010 slightly below itself.
  const SearchGrid grid{std::lround(range.min * 1e3), std::lround(range.max * 1e3), std::lround(range.inc * 1e3)};
  // A step under half a microsecond rounds to 0, which is no grid for a bisection.
  if (grid.inc < 1) return numLimits<double>(p, list, verify, i);
  // Read in the same unit as the grid. The search starts from this value, so the interval shown is
  // the one around the present setting when that setting prepares.
  const long current = std::lround(r.get(p->prot(), i) * 1e3);
  // Candidates are written through the setter of the row, hence the conversion to milliseconds,
  // which the setter undoes: 3010 goes in as 3.01 and is stored as 3010. They go into the protocol
  // passed to the lambda, not into the one on the card. The key, "te.0" for the first echo time,
  // carries the index so that kept results of different elements stay apart. The row may be
  // captured by reference as the table outlives the search.
  const SearchedInterval found = searchPreparedInterval(
      *pSeq, p->prot(), grid, current, [&r, i](MrProt& prot, long v) { r.set(prot, i, static_cast<double>(v) * 1e-3); },
      std::string(r.tag) + "." + std::to_string(i));
  // When no value prepares, the protocol fails for another reason: the declared limit stands.
  if (!found.found) return numLimits<double>(p, list, verify, i);
  verify = 0;
  // Both ends are grid values, so the division leaves no remainder and the 1 counts the first
  // value too: 2000 to 5000 in steps of 10 gives 301.
  const long n = (found.last - found.first) / grid.inc + 1;
  list.assign(1, MrLimit<double>());
  list[0].setEqualSteps(static_cast<double>(found.first) * 1e-3, static_cast<double>(grid.inc) * 1e-3,
                        static_cast<int32_t>(std::min<long>(n, INT32_MAX)));
  return true;
}

// Decides by tag which rows pay for a search. Each such query may prepare the sequence many times,
// while the other double rows answer from their declaration.
bool searchedByPreparation(const StandardParam& r) {
  return std::strcmp(r.tag, "te") == 0 || std::strcmp(r.tag, "tr") == 0 || std::strcmp(r.tag, "ti") == 0;
}

// The number of decimals follows the declared step in card units: a TE step of 10 microseconds is
// 0.01 ms and gives 2. It does not come from the searched interval, so asking for it prepares
// nothing. Without a declared step it is 2.
unsigned numPrecision(MrUILinkLimited<double>* p, long i) {
  Range range;
  const StandardParam& r = row(p);
  if (r.range && r.range(p->seqLimits(), i, range) && range.inc > 0.0) return decimalsOf(range.inc);
  return 2;
}

// ---- selections
unsigned selGet(MrUILinkSelection<unsigned>* p, long i) {
  // The stored code is rounded to a whole number before the lookup, as the row hands it over as
  // double. A code the row has no label for gives 0.
  return labelOf(row(p), std::lround(row(p).get(p->prot(), i)));
}
// A refused value raises no error: the protocol stays as it is and the label returned is the one
// still in force. For "fat_sat", label 34 stands for code 2; if the limits declare codes 1 and 4
// alone, nothing is written and the old label comes back.
unsigned selSet(MrUILinkSelection<unsigned>* p, unsigned v, long i) {
  const StandardParam& r = row(p);
  if (const LabelCode* lc = codeOf(r, v)) {
    std::vector<long> codes;
    // A row without an options function, such as "trajectory", or with an undeclared limit accepts
    // any label in its own list.
    const bool declared = r.options && r.options(p->seqLimits(), i, codes);
    if (!declared || std::find(codes.begin(), codes.end(), lc->code) != codes.end())
      r.set(p->prot(), i, static_cast<double>(lc->code));
  }
  return selGet(p, i);
}
// Offers the declared codes in the order of the declaration, translated into labels, or the labels
// of the row when nothing is declared.
bool selOptions(MrUILinkSelection<unsigned>* p, std::vector<unsigned>& options, unsigned long& verify, long i) {
  const StandardParam& r = row(p);
  std::vector<long> codes;
  options.clear();
  if (r.options && r.options(p->seqLimits(), i, codes)) {
    // A declared code the row has no label for is passed over, since the card would have no text
    // for it and selSet no way back from label to code.
    for (long c : codes)
      if (unsigned l = labelOf(r, c)) options.push_back(l);
  } else {
    for (const LabelCode& lc : r.labels) options.push_back(lc.label);
  }
  verify = 0;
  // The list can end up empty even with a declared limit, namely when none of its codes has a
  // label.
  return !options.empty();
}

bool boolGet(MrUILinkSelection<bool>* p, long i) { return row(p).get(p->prot(), i) != 0.0; }
// The switch rows receive 1.0 or 0.0 and test against 0.0. The result is read back from the
// protocol, since a row may map the switch onto something else: "flt_dist_corr" stores mode 2 or
// 1, and "capture_rr" a whole physiology slot.
bool boolSet(MrUILinkSelection<bool>* p, bool v, long i) {
  row(p).set(p->prot(), i, v ? 1.0 : 0.0);
  return boolGet(p, i);
}
// Both switch positions are listed without a look at the row or the limits, which is why the
// switch rows have no options function.
bool boolOptions(MrUILinkSelection<bool>*, std::vector<unsigned>& options, unsigned long& verify, long) {
  options = {0u, 1u};
  verify = 0;
  return true;
}

// Per-contrast arrays have an element per contrast, the flow arrays one per flow encoding.
long arraySize(MrUILinkArray* p, long) {
  const StandardParam& r = row(p);
  // The size follows the protocol and has to be asked for again after the number of contrasts
  // changes.
  if (r.perContrast) return p->prot().contrasts();
  // Searching backwards from position 0 can match at the very start only, so this is a prefix test
  // on the path. It picks "angio.flowVelocity[i]" and "angio.flowDirection[i]"; a new row whose
  // path starts the same way would be sized alike. The count is held between 1 and 16.
  if (std::string_view(r.path).rfind("angio.flow", 0) == 0) return std::clamp(p->prot().angio().encodings(), 1L, 16L);
  // The remaining array rows, among them "tr", "ti" and "angle_array", have one element by
  // default.
  return 1;
}

} // namespace

// Built at the first call and constant from then on. The links keep pointers to the rows, so the
// vector must not grow or be replaced once it has been handed out.
const std::vector<StandardParam>& standardParams() {
  static const std::vector<StandardParam> table = makeTable();
  return table;
}

// Gives the first row that matches both tag and element, or null.
const StandardParam* findStandardParam(std::string_view tag, const char* element) {
  for (const StandardParam& r : standardParams()) {
    if (tag != r.tag) continue;
    // Either both have an element or neither has. "sg" alone therefore finds nothing, while "sg"
    // with "size" finds the row for the number of slices.
    if ((element == nullptr) != (r.element == nullptr)) continue;
    if (element != nullptr && std::string_view(element) != r.element) continue;
    return &r;
  }
  return nullptr;
}

// The casts are not checked at run time: the link must have been made with the kind of the same
// row, as LinkRegistry::find does. A new kind needs a case here as well as in makeLink.
void installDefaultHandlers(MrUILinkBase& rLink, const StandardParam& rRow) {
  switch (rRow.kind) {
  case LinkKind::LimitedLong: {
    auto& l = static_cast<MrUILinkLimited<long>&>(rLink);
    installCommon(l);
    l.registerGetValueHandler(&numGet<long>);
    l.registerSetValueHandler(&numSet<long>);
    l.registerGetLimitsHandler(&numLimits<long>);
    break;
  }
  case LinkKind::LimitedDouble: {
    auto& l = static_cast<MrUILinkLimited<double>&>(rLink);
    installCommon(l);
    l.registerGetValueHandler(&numGet<double>);
    l.registerSetValueHandler(&numSet<double>);
    // The time rows differ from the other double rows in this handler alone; they are read and
    // written in the same way.
    l.registerGetLimitsHandler(searchedByPreparation(rRow) ? &timeLimits : &numLimits<double>);
    l.registerGetPrecisionHandler(&numPrecision);
    break;
  }
  case LinkKind::SelectionBool: {
    auto& l = static_cast<MrUILinkSelection<bool>&>(rLink);
    installCommon(l);
    l.registerGetValueHandler(&boolGet);
    l.registerSetValueHandler(&boolSet);
    l.registerGetOptionsHandler(&boolOptions);
    break;
  }
  case LinkKind::SelectionUnsigned: {
    auto& l = static_cast<MrUILinkSelection<unsigned>&>(rLink);
    installCommon(l);
    l.registerGetValueHandler(&selGet);
    l.registerSetValueHandler(&selSet);
    l.registerGetOptionsHandler(&selOptions);
    break;
  }
  // A text link gets no value handlers here, in keeping with its row, which has neither getter nor
  // setter.
  case LinkKind::String: installCommon(static_cast<MrUILinkString&>(rLink)); break;
  // The array as a whole is set up by installDefaultArrayHandlers instead.
  case LinkKind::Array: break;
  }
}

// Beyond the common handlers the array link is given its size alone. The values of the elements go
// through the link of the tag itself, whose handlers receive the index. The row is not needed as
// an argument, because arraySize takes it from the link.
void installDefaultArrayHandlers(MrUILinkArray& rLink, const StandardParam&) {
  installCommon(rLink);
  rLink.registerSizeHandler(&arraySize);
}

} // namespace mrfw::ui
