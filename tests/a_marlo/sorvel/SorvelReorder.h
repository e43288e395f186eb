/*
 * Builds a 2D rotating-strip protocol from a few settings with defaults, so that a reordering test
 * names just those it changes.
 */
#pragma once
// Protocols for the rotating-strip reordering tests of both flavours.
#include "RuDaviduz/MrImaging/seq/a_marlo/ReorderInfoMARLOSORVEL.h"
#include "protocol/MrProt.h"

namespace sorvel_test {

enum class Pat { None, Separate, Integrated };

struct Strip {
  long lines = 32;
  long turbo = 32;
  long pf = SEQ::PF_OFF;
  Pat pat = Pat::None;
  long R = 1;
  long refLines = 0;
  long strips = 8;
  long motion = 2;
  long te = 50000;
};

inline MrProt stripProtocol(const Strip& s) {
  MrProt prot;
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.kSpace().phaseEncodingLines(s.lines);
  prot.kSpace().phasePartialFourierFactor(s.pf);
  prot.fastImaging().turboFactor(s.turbo);
  prot.sorvel().strips(s.strips);
  prot.sorvel().motionCorrectionMode(s.motion);
  prot.te()[0] = s.te;
  // Without a Pat the protocol keeps its own parallel-imaging settings, so R and refLines have no
  // effect. Otherwise acceleration is in the phase-encoding direction alone, and Separate selects
  // the extra reference scan.
  if (s.pat != Pat::None) {
    prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
    prot.PAT().AccelFactPE(s.R);
    prot.PAT().AccelFact3D(1);
    prot.PAT().RefLinesPE(s.refLines);
    prot.PAT().RefLines3D(1);
    prot.PAT().RefScanMode(s.pat == Pat::Integrated ? SEQ::PAT_REF_SCAN_INPLACE : SEQ::PAT_REF_SCAN_EXTRA);
  }
  return prot;
}

} // namespace sorvel_test
