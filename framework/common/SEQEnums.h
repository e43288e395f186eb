#pragma once
// Enumerations of the platform, in namespace SEQ. Values are the platform's codes. The enumerations
// are unscoped so that their values compare with and convert to the integer codes stored in the
// protocol; a setter of a coded protocol field takes a long, so both SEQ::DIM_3 and 4 are accepted.

namespace SEQ {

// Gradient mode; the GSWD bit (16) marks a rise time taken from the gradient-sensitivity adjustment.
enum Gradients {
  GRAD_FAST = 1,
  GRAD_NORMAL = 2,
  GRAD_WHISPER = 4,
  GRAD_GSWD_BIT = 16,
  GRAD_FAST_GSWD_RISETIME = 17,
  GRAD_NORMAL_GSWD_RISETIME = 18,
  GRAD_WHISPER_GSWD_RISETIME = 20
};

// Direction of an ordered series: ascending (+k x step) or descending (-k x step).
enum Direction { DIR_ASCENDING = 1, DIR_DESCENDING = 2 };

// Gradient axis of an event.
enum GradientAxis { AXIS_PHASE = 1, AXIS_READOUT = 2, AXIS_SLICE = 4 };

// Partial-Fourier code of the k-space section.
enum PartialFourierFactor { PF_HALF = 1, PF_5_8 = 2, PF_6_8 = 4, PF_7_8 = 8, PF_OFF = 16, PF_AUTO = 32 };

enum Dimension { DIM_1 = 1, DIM_2 = 2, DIM_3 = 4 };

enum MultiSliceMode { MSM_SEQUENTIAL = 1, MSM_INTERLEAVED = 2, MSM_SINGLESHOT = 4 };

enum AveragingMode { SHORT_TERM = 1, LONG_TERM = 2 };

// k-space line order of the k-space section.
enum ReorderingScheme { RS_LINEAR = 1, RS_CENTRIC = 2 };

enum Trajectory { TRAJECTORY_CARTESIAN = 1, TRAJECTORY_ROTATING_STRIPS = 8 };

enum PhysioSignal {
  SIGNAL_NONE = 1,
  SIGNAL_EKG = 2,
  SIGNAL_PULSE = 4,
  SIGNAL_EXT = 8,
  SIGNAL_RESPIRATION = 16
};

enum PhysioMethod {
  METHOD_NONE = 1,
  METHOD_TRIGGERING = 2,
  METHOD_GATING = 4,
  METHOD_RETROGATING = 8
};

enum Excitation { EXCITATION_SLICE_SELECTIVE = 1, EXCITATION_VOLUME_SELECTIVE = 2 };

enum FatSuppression {
  FAT_SATURATION = 1,
  WATER_EXCITATION = 2,
  FAT_SUPPRESSION_OFF = 4,
  FAT_SATURATION_QUICK = 8,
  WATER_EXCITATION_FAST = 16,
  FAT_SUPPRESSION_SPAIR = 32
};

enum WaterSuppression { WATER_SATURATION = 1, WATER_SUPPRESSION_OFF = 4, WATER_SATURATION_QUICK = 8 };

enum Inversion { SLICE_SELECTIVE = 1, VOLUME_SELECTIVE = 2, INVERSION_OFF = 4 };

enum SatRecovery { SATREC_NONE = 1, SATREC_SLICE_SELECTIVE = 2, SATREC_VOLUME_SELECTIVE = 4 };

enum PATSelMode { PAT_MODE_NONE = 1, PAT_MODE_KSPACE = 2, PAT_MODE_IMAGE_SPACE = 4 };

// Reference-scan mode of parallel imaging: single bits.
enum PATRefScanMode {
  PAT_REF_SCAN_UNDEFINED = 1,
  PAT_REF_SCAN_INPLACE = 2,   // integrated reference lines
  PAT_REF_SCAN_EXTRA = 4,     // separate reference scan
  PAT_REF_SCAN_PRESCAN = 8,
  PAT_REF_SCAN_INTRINSIC_AVE = 16,
  PAT_REF_SCAN_INTRINSIC_REP = 32,
  PAT_REF_SCAN_INTRINSIC_PHS = 64,
  PAT_REF_SCAN_INPLACE_LET = 128
};

// Flow-compensation code, one per contrast.
enum FlowCompensation {
  FLOW_COMPENSATION_NO = 1,
  FLOW_COMPENSATION_YES = 2,
  FLOW_COMPENSATION_READOUT_ONLY = 4,
  FLOW_COMPENSATION_SLICESEL_ONLY = 8,
  FLOW_COMPENSATION_SLICESEL_AND_READOUT = 16
};

enum ReadOutMode { READOUT_MONOPOLAR = 1, READOUT_BIPOLAR = 2 };

// Receiver-amplifier selection of the export record (SeqExpo::getRfasSelMode); the toggle-gain
// selection lets a readout switch to receiver gain configuration 1.
enum RfasSelMode { RFAS_SEL_TOGGLE_GAIN = 1 };

enum Dixon { DIXON_NONE = 1, DIXON_2_POINT = 2, DIXON_3_POINT = 4 };

// Flow-encoding direction of the angiography section's flow records (the gradient-axis numbers).
enum FlowDir { FLOW_DIR_PHASE = 1, FLOW_DIR_READ = 2, FLOW_DIR_SLICE = 4, FLOW_DIR_NONE = 16 };

// Display code of a flow-encoding direction in patient terms (see Flow::dirDisplay).
enum FlowDirDisplay {
  FLOW_DIR_R_TO_L = 1,
  FLOW_DIR_L_TO_R = 2,
  FLOW_DIR_A_TO_P = 4,
  FLOW_DIR_P_TO_A = 8,
  FLOW_DIR_F_TO_H = 16,
  FLOW_DIR_H_TO_F = 32,
  FLOW_DIR_TP_IN = 64,
  FLOW_DIR_FREE = 128
};

enum SliceOrderMode { SO_MODE_ASCENDING = 1, SO_MODE_DESCENDING = 2, SO_MODE_INTERLEAVED = 4 };

enum ShimMode { SHIM_TUNE_UP = 1, SHIM_STANDARD = 2, SHIM_ADVANCED = 4 };
// Adjustment with tolerance: off, or the tolerance the adjustments may use (2 the maximum).
enum AdjustWithTolerance { ADJ_TOLERANCE_OFF = 1, ADJ_TOLERANCE_MINIMUM = 4, ADJ_TOLERANCE_MAXIMUM = 2 };

enum RFPulseType { RF_FAST = 1, RF_NORMAL = 2, RF_LOW_SAR = 4 };

enum MotionCorrectionMode { MOTION_CORRECTION_OFF = 1, MOTION_CORRECTION_ON = 2 };

// TE/TR optimisation mode.
enum Tom {
  TOM_OFF = 1,
  TOM_MINIMIZE_TE = 2,
  TOM_MIN_TE = 2,
  TOM_MINIMIZE_TE_TR = 8,
  TOM_MIN_TE_TR = 8
};

enum FilterMode { FILTER_WEAK = 1, FILTER_MEDIUM = 2, FILTER_STRONG = 4 };

enum Increment { INC_NORMAL = 1, INC_GRE_SPOILED = 2 };

} // namespace SEQ
