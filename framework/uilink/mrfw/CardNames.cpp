/*
 * Answers three lookups about standard parameters by linear scan: the unit shown for a row, the
 * name of one of its selection codes, and the row that carries a given text id. The first two
 * match the row's tag against constant tables in this file, while the third walks
 * standardParams(). They share no mutable state and need no order of calls. The strings handed
 * back are literals, so callers may keep the pointers but must not free or modify them.
 */
#include "uilink/mrfw/CardNames.h"

#include "uilink/mrfw/StandardParams.h"

#include <cstring>

namespace mrfw::ui {

namespace {

struct Unit {
  const char* tag;
  const char* unit;
};

// A unit here is only text: nothing is converted, so it has to agree with the scale the row's
// values already use. Related rows can differ, as trig_delay1 is in us and trig_win in ms.
constexpr Unit kUnits[] = {
    {"te", "ms"},          {"tr", "ms"},          {"ti", "ms"},
    {"bw", "Hz/pixel"},    {"readout_fov", "mm"}, {"phase_fov", "mm"},
    {"sl_thick", "mm"},    {"sg_thick", "mm"},    {"angle_array", "deg"},
    {"acq_win1", "ms"},    {"acq_win1_for_Capture_RR", "ms"}, {"trig_delay1", "us"},
    {"trig_win", "ms"},    {"pcangio_vel", "cm/s"}, {"meas_dt", "ms"}, {"rise_time", "us/(mT/m)"},
};

struct Name {
  const char* tag;
  long code;
  const char* name;
};

// Packs the signal above the low eight bits and the method into them, so method must stay below
// 256: sig(2, 4) is 512 + 4 = 516.
constexpr long sig(long signal, long method) { return (signal << 8) | method; }
// The halves sit the other way round than in sig: the first argument stays low and recovery is
// shifted up. inv(4, 2) is 4 + 512 = 516, the same number as sig(2, 4), so a code means something
// only together with its tag.
constexpr long inv(long inversion, long recovery) { return inversion | (recovery << 8); }

// One row per pair of tag and code. A combination needs its own row, as 17 has under grad_mode,
// because codes are not split into bits.
constexpr Name kNames[] = {
    {"fat_sat", 1, "fat saturation"}, {"fat_sat", 2, "water excitation"}, {"fat_sat", 4, "off"},
    {"fat_sat", 8, "quick fat saturation"}, {"fat_sat", 16, "fast water excitation"},
    {"fat_sat", 32, "SPAIR"},
    {"h2o_sat", 1, "water saturation"}, {"h2o_sat", 4, "off"}, {"h2o_sat", 8, "quick water saturation"},
    {"fat_sat_mode", 1, "mode 1"}, {"fat_sat_mode", 2, "mode 2"},
    {"grad_mode", 1, "fast"}, {"grad_mode", 2, "normal"}, {"grad_mode", 4, "whisper"},
    {"grad_mode", 17, "fast, GSWD rise time"}, {"grad_mode", 18, "normal, GSWD rise time"},
    {"grad_mode", 20, "whisper, GSWD rise time"},
    {"rf_type", 1, "fast"}, {"rf_type", 2, "normal"}, {"rf_type", 4, "low SAR"},
    {"excit_pulse", 1, "slice selective"}, {"excit_pulse", 2, "volume selective"},
    {"aecho", 1, "off"}, {"aecho", 2, "allowed"},
    {"readout_mode", 1, "monopolar"}, {"readout_mode", 2, "bipolar"},
    {"msm", 1, "sequential"}, {"msm", 2, "interleaved"}, {"msm", 4, "single shot"},
    {"dim", 1, "1D"}, {"dim", 2, "2D"}, {"dim", 4, "3D"},
    {"ppff", 1, "4/8"}, {"ppff", 2, "5/8"}, {"ppff", 4, "6/8"}, {"ppff", 8, "7/8"}, {"ppff", 16, "off"},
    {"ppff", 32, "auto"},
    {"spff", 1, "4/8"}, {"spff", 2, "5/8"}, {"spff", 4, "6/8"}, {"spff", 8, "7/8"}, {"spff", 16, "off"},
    {"spff", 32, "auto"},
    {"trajectory", 1, "Cartesian"}, {"trajectory", 8, "rotating strips"},
    {"segmentation_mode", 1, "mode 1"}, {"segmentation_mode", 2, "mode 2"},
    {"flow_comp", 1, "off"}, {"flow_comp", 2, "on"}, {"flow_comp", 4, "readout only"},
    {"flow_comp", 8, "slice selection only"}, {"flow_comp", 16, "slice selection and readout"},
    {"pat", 1, "off"}, {"pat", 2, "k-space"}, {"pat", 4, "image space"},
    {"pat_ref_scan_mode", 1, "undefined"}, {"pat_ref_scan_mode", 2, "integrated"},
    {"pat_ref_scan_mode", 4, "separate"}, {"pat_ref_scan_mode", 8, "prescan"},
    {"pat_ref_scan_mode", 16, "intrinsic, averages"}, {"pat_ref_scan_mode", 32, "intrinsic, repetitions"},
    {"pat_ref_scan_mode", 64, "intrinsic, phases"}, {"pat_ref_scan_mode", 128, "integrated, LET"},
    {"mds_mode", 1, "off"}, {"mds_mode", 4, "move during scan"},
    {"dixon", 1, "off"}, {"dixon", 2, "2 point"}, {"dixon", 4, "3 point"}, {"dixon", 8, "mode 8"},
    {"shim_mode", 1, "tune up"}, {"shim_mode", 2, "standard"},
    {"recon", 1, "magnitude"}, {"recon", 2, "phase"}, {"recon", 4, "real"}, {"recon", 8, "mode 8"},
    {"coil_combine_mode", 1, "sum of squares"}, {"coil_combine_mode", 2, "adaptive combine"},
    {"series", 1, "ascending"}, {"series", 2, "descending"}, {"series", 4, "interleaved"},
    {"pcangio_dir", 1, "phase"}, {"pcangio_dir", 2, "read"}, {"pcangio_dir", 4, "slice"},
    {"inv", inv(1, 1), "slice-selective inversion"}, {"inv", inv(2, 1), "volume-selective inversion"},
    {"inv", inv(4, 2), "slice-selective saturation recovery"},
    {"inv", inv(4, 4), "volume-selective saturation recovery"}, {"inv", inv(4, 1), "none"},
    {"sig_mode1", sig(1, 1), "no signal"}, {"sig_mode1", sig(2, 2), "ECG, triggering"},
    {"sig_mode1", sig(2, 4), "ECG, gating"}, {"sig_mode1", sig(2, 8), "ECG, retrospective gating"},
    {"sig_mode1", sig(4, 2), "pulse, triggering"}, {"sig_mode1", sig(4, 4), "pulse, gating"},
    {"sig_mode1", sig(4, 8), "pulse, retrospective gating"}, {"sig_mode1", sig(8, 2), "external, triggering"},
    {"sig_mode1", sig(8, 4), "external, gating"}, {"sig_mode1", sig(16, 2), "respiration, triggering"},
    {"sig_mode1", sig(16, 4), "respiration, gating"},
};

} // namespace

const char* cardUnit(const StandardParam& r) {
  // The whole tag must match, including case; r.tag must not be null, since strcmp reads it.
  for (const Unit& u : kUnits)
    if (std::strcmp(u.tag, r.tag) == 0) return u.unit;
  return "";
}

const char* optionName(const StandardParam& r, long code) {
  for (const Name& n : kNames)
    if (n.code == code && std::strcmp(n.tag, r.tag) == 0) return n.name;
  return nullptr;
}

const StandardParam* standardParamWithLabel(unsigned label) {
  // Zero is turned away before the scan, so a row whose label is 0 can't be returned as a match.
  if (label == 0) return nullptr;
  for (const StandardParam& r : standardParams())
    if (r.label == label) return &r;
  return nullptr;
}

} // namespace mrfw::ui
