/*
 * Holds a pair of pulses of equal duration and swaps between them by the parity of the loop
 * counter, leaving preparation and playing to the base excitation block. The counter has to be set
 * before run(), which reads it to choose both the pulse and the phase.
 */
#include "sbb/Hadamard.h"

namespace {
constexpr NLS_STATUS kPulseInvalid = 0xE8250010u;
} // namespace

SeqBuildBlockHadamard::SeqBuildBlockHadamard(SBBList* pSBBList) : SeqBuildBlockExcitation(pSBBList) {
  setIdent("SBBHadamard");
}

SeqBuildBlockHadamard::~SeqBuildBlockHadamard() = default;

bool SeqBuildBlockHadamard::setPulses(sRF_PULSE* pFirst, sRF_PULSE* pSecond, MrProt* pMrProt,
                                      SeqExpo* pSeqExpo) {
  if (pFirst == nullptr || pSecond == nullptr) {
    setNLSStatus(kPulseInvalid, "SeqBuildBlockHadamard::setPulses", "null pulse", 1);
    return false;
  }
  if (pFirst->getDuration() != pSecond->getDuration()) {
    setNLSStatus(kPulseInvalid, "SeqBuildBlockHadamard::setPulses", "pulses of different duration", 1);
    return false;
  }
  // The base class is handed only the first pulse, so a changed second one must drop the
  // preparation here.
  if (pSecond != m_pSecond) changed();
  m_pFirst = pFirst;
  m_pSecond = pSecond;
  return setExcitationRFPulse(pFirst, pMrProt, pSeqExpo, false);
}

sRF_PULSE* SeqBuildBlockHadamard::pulse(long i) {
  if (i == 0 && isSecondPulse()) return m_pSecond;
  return SeqBuildBlockExcitation::pulse(i);
}

bool SeqBuildBlockHadamard::run(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  sSLICE_POS* pPos = m_pSlicePos != nullptr ? m_pSlicePos : pSLC;
  if (!isSecondPulse()) return SeqBuildBlockExcitation::run(pMrProt, pSeqLim, pSeqExpo, pPos);
  // The phase is put back whether or not the run succeeds; otherwise a Hadamard phase of 180 would
  // grow to 360 by the second odd request.
  const double dKept = m_dAdditionalPhase;
  m_dAdditionalPhase += m_dHadamardPhase;
  const bool bOk = SeqBuildBlockExcitation::run(pMrProt, pSeqLim, pSeqExpo, pPos);
  m_dAdditionalPhase = dKept;
  return bOk;
}
