#pragma once
// A protocol for which the interleaved inversion-recovery schemes are allowed.
#include "protocol/MrProt.h"

// The loop's inversion has its RF centre this far into its block; the fill-time tables below give
// TI from the block's start (the set TI, from the RF centre, is that less this).
constexpr long kIRCentre_us = 5120;

inline MrProt interleavable(long slices = 4, long mode = SEQ::SO_MODE_ASCENDING, long conc = 1, long TR = 600000,
                            long TI = 100000) {
  MrProt prot;
  prot.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
  prot.NavigatorParam().mode(4);
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  prot.MDS().mode(1);
  prot.sliceSeries().resize(slices);
  prot.sliceSeries().mode(mode);
  prot.concatenations(conc);
  prot.tr()[0] = TR;
  prot.ti()[0] = TI;
  return prot;
}
