#pragma once
// The rotating-strip kernel on a prepared strip train: the spin-echo base's set-up with the
// protocol of one strip per echo train and the strip reordering.
#include "RuDaviduz/MrImaging/seq/a_marlo/ReorderInfoMARLOSORVEL.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelSORVEL.h"

#include "../sebase/SEBaseFixture.h"
#include "rt/sSLICE_POS.h"

namespace kerneltest {

class StripKernel : public SBBMARLOKernelSORVEL {
public:
  StripKernel() : SBBMARLOKernelSORVEL(nullptr) {}
  using SBBMARLOKernelSORVEL::updateGradientPerformance;
  long echoSpacing() const { return m_lEchoSpacing; }
  // The strip counter the acquisition loop writes into the readout's header (word 56).
  void setStripCounter(uint16_t u) { m_ADC.Mdh().setWord16(56, u); }
};

struct StripTrain {
  setest::SESetup s;
  ReorderInfoMARLOSORVEL reorder{-1, -1, -1};
  StripKernel k;
  sSLICE_POS slc;
  StripTrain() { strips(32, 32, 8); }
  // Lines, turbo factor and strips of the protocol (2D, one contrast, partial Fourier off, the
  // motion-correction mode that keeps the registry out of it).
  void strips(long lLines, long lTurbo, long lStrips) {
    MrProt& p = s.prot;
    p.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
    p.kSpace().dimension(SEQ::DIM_2);
    p.kSpace().phaseEncodingLines(lLines);
    p.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
    p.fastImaging().turboFactor(lTurbo);
    p.sorvel().strips(lStrips);
    p.sorvel().motionCorrectionMode(2);
  }
  // Timing, strip preparation and shortening for the echo time the caller gives as a count of
  // echoes before the strip's centre echo (0: the centre echo's time), then the kernel.
  bool prepare(long lEarlierEchoes = 0) {
    const long lTurbo = s.prot.fastImaging().turboFactor();
    k.setPointerToCalculationLimits(&s.calcLimits);
    k.setConfigureExcitationSBBFunction(setest::excitationFactory);
    k.setRFPulseForRefocusing(&s.refoc0, &s.prot, &s.expo, 0);
    k.updateGradientPerformance(SEQ::GRAD_NORMAL);
    k.setPointerToReorderInfo(&reorder);
    k.setEchoTrainLength(lTurbo);
    slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
    if (k.calculateTiming(&s.prot, &s.lim, &s.expo) != 1) return false;
    if (!reorder.prepareCalculation(&s.prot, &s.lim)) return false;
    const long ES = k.echoSpacing();
    s.prot.te()[0] = (reorder.getCentreEcho() + 1 - lEarlierEchoes) * ES;
    long lTE = 0;
    return reorder.reorderMARLO(&s.prot, &s.lim, ES, 0, &lTE) && k.prep(&s.prot, &s.lim, &s.expo);
  }
  bool run() { return k.run(&s.prot, &s.lim, &s.expo, &slc); }
};

} // namespace kerneltest
