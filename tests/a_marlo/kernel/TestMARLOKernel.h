#pragma once
// A test descendant of the turbo-spin-echo kernel: the event steps of the run stubbed, the
// kernel's embedded events and protected state reachable.
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelDeft.h"

#include "../sebase/SEBaseFixture.h"

#include <string>

namespace kerneltest {

class TestMARLOKernel : public SeqBuildBlockMARLOKernel {
public:
  explicit TestMARLOKernel(SBBList* pList = nullptr) : SeqBuildBlockMARLOKernel(pList) {}

  bool run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  using SeqBuildBlockMARLOKernel::getGSCompensatingMoment;
  using SeqBuildBlockMARLOKernel::getTEFill;
  using SeqBuildBlockMARLOKernel::setADCLoopCounter;
  void setEcho(long l) { m_lEcho = l; }
  long adcLoopCounter() const { return m_lADCLoopCounter; }
  bool adcOn() const { return m_bADCOn; }
  long lastEchoRTEBTime() const { return m_lLastEchoRTEBTime; }
  long rampTimeOutsideSBB() const { return m_lRampTimeOutsideSBB_us; }
  long echoSpacing() const { return m_lEchoSpacing; }
  void setEchoSpacing(long l) { m_lEchoSpacing = l; }
  bool prepGradientTables(MrProt*) override { return true; }
  bool prep(MrProt*, SeqLim*, SeqExpo*) override {
    setPrepared();
    return true;
  }
  int checkGradients(MrProt*, SeqLim*) override { return 1; }

  const sGRAD_PULSE* event(const char* pszIdent) const {
    const sGRAD_PULSE* const apEvents[] = {&m_GPE2, &m_G3D2, &m_GRf2, &m_GRf1, &m_GSf1, &m_GSf2,
                                           &m_GSf5, &m_GSf3, &m_GSf4, &m_GRm2, &m_GRm1};
    for (const sGRAD_PULSE* p : apEvents)
      if (std::string(p->getIdent()) == pszIdent) return p;
    return nullptr;
  }
  const SeqBuildBlockHysteresisCompensateGradients& hystCompPE() const { return m_HystCompPE; }
  const SeqBuildBlockHysteresisCompensateGradients& hystComp3D() const { return m_HystComp3D; }
  long lastEchoRTEBAddedTime() const { return m_lLastEchoRTEBAddedTime; }

protected:
  bool runExciteEvents(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  bool runInnerSEEvents(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  bool runLastSEEvents(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  bool run_ExciteGP(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  bool run_TablesInnerEchos(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  bool run_TablesLastEcho(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  bool run_setMdh(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  bool run_setMdhCutOff(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
};

// A 2D protocol as the sequence hands it to the kernel (the spin-echo base's set-up: a sinc
// excitation from the factory, refocusing sinc pulses), with reordering and calculation limits.
class KernelSetup : public setest::SESetup {
public:
  void install(TestMARLOKernel& k) {
    k.setPointerToCalculationLimits(&calcLimits);
    k.setPointerToReorderInfo(&reorder);
    k.setConfigureExcitationSBBFunction(setest::excitationFactory);
    k.setRFPulseForRefocusing(&refoc0, &prot, &expo, 0);
  }
};

} // namespace kerneltest
