#pragma once
// What the fixtures of the two gradient-echo kernel classes share: the protocol and excitation pulse
// they start from, the encoding ranges they hand the kernel, the search for the minimum TE values
// and one kernel execution; and what their checks read of a recorded run.
#include <algorithm>
#include <numeric>
#include <vector>

#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSLICE_POS.h"
#include "sbb/KernelCalculationLimits.h"

namespace gekernelrig {

constexpr long kLines = 64;        // lines -32 .. 31 around the centre line 32
constexpr long kCentreLine = 32;
constexpr long kPartitions3D = 16; // partitions -8 .. 7 around the centre partition 8
constexpr long kCentrePartition3D = 8;

// Base resolution 256, kLines lines (3D: kPartitions3D partitions in a 64 mm slab), every TE 0,
// TR 100 ms.
inline void setUpProtocol(MrProt& prot, long dimension, long contrasts, bool phaseStab,
                          long fatSuppression) {
  prot.kSpace().baseResolution(256);
  prot.kSpace().dimension(static_cast<SEQ::Dimension>(dimension));
  prot.kSpace().phaseEncodingLines(kLines);
  if (dimension == 4) {
    prot.kSpace().partitions(kPartitions3D);
    prot.sliceSeries().aAt(0).thickness(64.0);
  }
  prot.contrasts(contrasts);
  prot.phaseStabilize(phaseStab);
  prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(fatSuppression));
  for (long k = 0; k < 128; ++k) prot.te()[k] = 0;
  prot.tr()[0] = 100000;
}

// A prepared 2.56 ms sinc excitation of 15 degrees over the first slice, and that slice's position.
inline void prepareExcitation(sRF_PULSE_SINC& rf, sSLICE_POS& slc, MrProt& prot, SeqLim& lim,
                              SeqExpo& expo) {
  rf.setTypeExcitation();
  rf.setDuration(2560);
  rf.setFlipAngle(15.0);
  rf.setInitialPhase(0.0);
  rf.setThickness(prot.sliceSeries().aAt(0).thickness());
  rf.setSamples(256);
  rf.setBandwidthTimeProduct(2.7);
  rf.prepSinc(&prot, &expo);
  slc.prep(&prot, &lim, prot.sliceSeries().aAt(0), 0);
}

// What a rig holds besides its case: protocol, limits, export record, calculation limits, the
// excitation pulse and the slice position.
struct RigState {
  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  KernelCalculationLimits calcLimits;
  sRF_PULSE_SINC rf{"ExcitationRF"};
  sSLICE_POS slc;
};

inline long centrePartition(long dimension) { return dimension == 4 ? kCentrePartition3D : 0; }
inline long partitions(long dimension) { return dimension == 4 ? kPartitions3D : 1; }

// The calculation limits and every line and partition around the k-space centre.
template <class Kernel>
void setEncodingRanges(Kernel& k, KernelCalculationLimits& calcLimits, long dimension) {
  k.setPointerToCalculationLimits(&calcLimits);
  k.setlFirstLineToMeasure(-kCentreLine);
  k.setlLastLineToMeasure(kLines - kCentreLine - 1);
  k.setlKSpaceCenterLine(kCentreLine);
  k.setlFirstPartToMeasure(-centrePartition(dimension));
  k.setlLastPartToMeasure(partitions(dimension) - centrePartition(dimension) - 1);
  k.setlKSpaceCenterPartition(centrePartition(dimension));
}

// The minimum TE values do not depend on the TE asked for: calculateTiming with long TEs finds
// them (getalTEMin) for the caller to ask for.
template <class Kernel>
bool findMinimumTE(Kernel& k, MrProt& prot, SeqLim& lim, SeqExpo& expo, long contrasts) {
  for (long i = 0; i < contrasts; ++i) prot.te()[i] = 100000 * (i + 1);
  return k.calculateTiming(&prot, &lim, &expo);
}

// One kernel execution for a line and partition (absolute k-space indices).
template <class Kernel>
bool runOnce(Kernel& k, MrProt& prot, SeqLim& lim, SeqExpo& expo, sSLICE_POS& slc, long line,
             long partition, double spoilPhase) {
  k.setlLineNumber(line);
  k.setlPartNumber(partition);
  k.setdRFSpoilPhase(spoilPhase);
  return k.run(&prot, &lim, &expo, &slc);
}

// Mean of the RF centres of a run (the effective centre of a binomial train), run clock; 0 without
// RF.
inline double meanRfCentre(const mrfw::rt::RunView& run) {
  const auto c = run.rfCentres();
  return c.empty() ? 0.0 : std::accumulate(c.begin(), c.end(), 0.0) / static_cast<double>(c.size());
}

// The readouts of a run in the order they played.
inline std::vector<mrfw::rt::ReadoutView> sortedReadouts(const mrfw::rt::RunView& run) {
  auto adcs = run.readouts();
  std::sort(adcs.begin(), adcs.end(),
            [](const auto& a, const auto& b) { return a.start_us < b.start_us; });
  return adcs;
}

} // namespace gekernelrig
