/*
 * Overrides two steps of the turbo-spin-echo kernel; each lets the base version run first and then
 * refines its result from the strip reordering, looked up with the ADC loop counter.
 */
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelSORVEL.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/ReorderInfoMARLOSORVEL.h"
#include "common/SEQEnums.h"
#include "rt/MdhFlags.h"

SBBMARLOKernelSORVEL::SBBMARLOKernelSORVEL(SBBList* pSBBList) : SeqBuildBlockMARLOKernel(pSBBList) {}

SBBMARLOKernelSORVEL::~SBBMARLOKernelSORVEL() = default;

const ReorderInfoMARLOSORVEL* SBBMARLOKernelSORVEL::strips() const {
  const auto* p = dynamic_cast<const ReorderInfoMARLOSORVEL*>(m_pReorderInfo);
  return p != nullptr && p->trajectory() == SEQ::TRAJECTORY_ROTATING_STRIPS ? p : nullptr;
}

void SBBMARLOKernelSORVEL::setADCLoopCounter() {
  // The base sets m_lADCLoopCounter, which disableADC needs below; this step can switch the
  // readout off but never on.
  SeqBuildBlockMARLOKernel::setADCLoopCounter();
  const ReorderInfoMARLOSORVEL* p = strips();
  if (p != nullptr && p->disableADC(m_lADCLoopCounter)) m_bADCOn = false;
}

bool SBBMARLOKernelSORVEL::run_setMdh(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) {
  if (!SeqBuildBlockMARLOKernel::run_setMdh(pMrProt, pSeqLim, pSeqExpo, pSLC)) return false;
  const ReorderInfoMARLOSORVEL* p = strips();
  if (p == nullptr) return true;
  MdhProxy& mdh = m_ADC.Mdh();
  // Reading the mask back keeps the flags the base labelling set; only the two strip flags change.
  MrBitField<64> flags = mdh.getEvalInfoMask();
  flags.setFlags(MDH_FIRST_SCAN_IN_SORVEL, p->isFirstScanInSorvel(m_lADCLoopCounter));
  flags.setFlags(MDH_LAST_SCAN_IN_SORVEL, p->isLastScanInSorvel(m_lADCLoopCounter));
  mdh.setEvalInfoMask(flags);
  return true;
}
