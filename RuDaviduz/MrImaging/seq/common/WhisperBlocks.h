#pragma once
// Preparation blocks (saturations, tags, spoilers, inversions) prepare their gradients at the
// normal gradient performance unless told otherwise. That stays within the fast and normal modes;
// in whisper mode it would play slews the protocol does not allow, so there they take the
// protocol's mode (the whisper values, or the GSWD ones set by setGSWDGradientPerformance).
#include "common/SEQEnums.h"
#include "protocol/MrProt.h"
#include "sbb/SBBList.h"
#include "sbb/SeqBuildBlock.h"

namespace seqcommon {

inline void followWhisperMode(SeqBuildBlock& rSBB, const MrProt& rProt) {
  const auto eMode = static_cast<SEQ::Gradients>(rProt.gradSpec().mode());
  const bool bWhisper = eMode == SEQ::GRAD_WHISPER || eMode == SEQ::GRAD_WHISPER_GSWD_RISETIME;
  rSBB.updateGradientPerformance(bWhisper ? eMode : SEQ::GRAD_NORMAL);
}

// The same for every block of the list.
inline void followWhisperMode(const SBBList& rList, const MrProt& rProt) {
  for (long i = 0; i < rList.getNoOfSBBs(); ++i)
    if (SeqBuildBlock* pSBB = rList.getSBB(i)) followWhisperMode(*pSBB, rProt);
}

} // namespace seqcommon
