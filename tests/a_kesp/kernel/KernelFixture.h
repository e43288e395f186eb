#pragma once
// A gradient-echo kernel set up the way the sequences drive it: protocol, limits, export record,
// a prepared excitation pulse and a slice position, the kernel configured from a small case record.
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBKESPKernel.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"
#include "support/GradientEchoKernelRig.h"

namespace kesptest {

struct Case {
  const char* name = "";
  long dimension = 2;  // 2 = 2D, 4 = 3D
  long contrasts = 1;
  bool flowComp = false;  // read, phase, slice selection and partition encoding
  double asymBefore = 0.5;
  double asymLater = -1.0; // asymmetry before the echo of contrasts above 0; negative: asymBefore
  SBBKESPKernel::ROGradientType roType = SBBKESPKernel::Spoiler;
  SBBKESPKernel::WEMode weMode = SBBKESPKernel::WE_121_180;
  long fatSuppression = 4; // 2 = water excitation
  SBBKESPKernel::ReadOutPolarity polarity = SBBKESPKernel::Alternating;
  bool phaseStab = false;
};

using gekernelrig::kCentreLine;
using gekernelrig::kCentrePartition3D;
using gekernelrig::kLines;
using gekernelrig::kPartitions3D;

class KernelSetup : public gekernelrig::RigState {
public:
  explicit KernelSetup(const Case& c);

  // Configures the kernel as the sequences do (encoding ranges, switches, excitation pulse).
  bool configure(SBBKESPKernel& kernel);
  // calculateTiming with every TE at its minimum plus extra_us for contrast 0; the protocol's TE
  // array then holds the TE values used.
  bool calculateAtMinimumTE(SBBKESPKernel& kernel, long extra_us = 0);
  // configure + calculateAtMinimumTE + prep.
  bool prepare(SBBKESPKernel& kernel);
  // One kernel execution for a line and partition (absolute k-space indices).
  bool runOnce(SBBKESPKernel& kernel, long line, long partition, double spoilPhase = 0.0);

  long centrePartition() const { return gekernelrig::centrePartition(c.dimension); }
  long partitions() const { return gekernelrig::partitions(c.dimension); }

  Case c;
};

} // namespace kesptest
