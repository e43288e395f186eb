#pragma once
// SBBMARLOKernelSORVEL: the turbo-spin-echo kernel of rotating-strip acquisitions. Each echo
// train acquires one strip; the strip reordering decides, echo by echo, whether the readout is
// acquired, and the first and the last readout of a strip are labelled in the data header
// (MDH_FIRST_SCAN_IN_SORVEL, MDH_LAST_SCAN_IN_SORVEL). With any other trajectory, or with a
// reordering that is not the strip reordering, it plays as the kernel it derives from.
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelDeft.h"

class ReorderInfoMARLOSORVEL;

class SBBMARLOKernelSORVEL : public SeqBuildBlockMARLOKernel {
public:
  explicit SBBMARLOKernelSORVEL(SBBList* pSBBList);
  ~SBBMARLOKernelSORVEL() override;

protected:
  // The kernel's counter and switch, then the readout is switched off where the strip
  // reordering disables it (leading echoes before the strip, echoes past its end).
  void setADCLoopCounter() override;
  // The kernel's labelling, then the first/last-in-strip flags of strip trains.
  bool run_setMdh(MrProt* pMrProt, SeqLim* pSeqLim, SeqExpo* pSeqExpo, sSLICE_POS* pSLC) override;

private:
  // The strip reordering when it is the kernel's reordering and holds a strip preparation.
  const ReorderInfoMARLOSORVEL* strips() const;
};
