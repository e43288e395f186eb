#pragma once
// The second gradient-echo kernel class set up as a sequence would drive it: protocol, limits,
// export record, a prepared excitation pulse and a slice position, and the kernel configured from
// a small case record.
#include <vector>

#include "RuDaviduz/MrImaging/seq/a_kesp/SBBKESPKernel.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"
#include "support/GradientEchoKernelRig.h"

namespace kesp2test {

using Kernel = SeqBuildBlockKESPKernel;

struct Case {
  const char* name = "";
  long dimension = 2;     // 2 = 2D, 4 = 3D
  long contrasts = 1;
  long flowComp = 1;      // protocol value: 1 off, 2 all axes, 4 read, 8 slice
  ROGradientType roType = Spoiler;
  ReadOutPolarity polarity = ReadOutPolarityPositive;
  WEMode weMode = WEMode_121_180;
  bool phaseStab = false;
  long fatSuppression = 4; // 2 = water excitation (the binomial train plays)
  long excitation = 1;     // 1 slice selective, 2 volume selective
  // Relative ADC window of every contrast: width, echo position in the window, centre.
  double width = 1.0;
  double asym = 0.5;
  double centre = 0.5;
};

using gekernelrig::kCentreLine;
using gekernelrig::kCentrePartition3D;
using gekernelrig::kLines;
using gekernelrig::kPartitions3D;

class Rig : public gekernelrig::RigState {
public:
  explicit Rig(const Case& c);

  // Encoding ranges, switches, windows and the excitation pulse.
  bool configure(Kernel& k);
  // calculateTiming with every TE at the kernel's minimum (plus extra_us); the protocol then holds
  // the TE values used.
  bool calculateAtMinimumTE(Kernel& k, long extra_us = 0);
  // configure + calculateAtMinimumTE + prep.
  bool prepare(Kernel& k, long extra_us = 0);
  // One kernel for a line and partition (absolute k-space indices).
  bool runOnce(Kernel& k, long line, long partition, double spoilPhase = 0.0);

  long centrePartition() const { return gekernelrig::centrePartition(c.dimension); }
  long partitions() const { return gekernelrig::partitions(c.dimension); }

  Case c;
};

// The readouts of a run in the order they played.
std::vector<mrfw::rt::ReadoutView> sortedReadouts(const mrfw::rt::RunView& run);

} // namespace kesp2test
