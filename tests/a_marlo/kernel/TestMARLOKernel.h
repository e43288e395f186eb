#pragma once
// A test descendant of the turbo-spin-echo kernel: the event steps of the run stubbed, the
// kernel's embedded events and protected state reachable.
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelDeft.h"

#include <string>

namespace kerneltest {

class TestMARLOKernel : public SeqBuildBlockMARLOKernel {
public:
  explicit TestMARLOKernel(SBBList* pList = nullptr) : SeqBuildBlockMARLOKernel(pList) {}

  bool run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  int calculateTiming(MrProt*, SeqLim*, SeqExpo*) override { return 1; }
  int setTEFillTimes(MrProt*, SeqLim*, long*) override { return 1; }
  using SeqBuildBlockMARLOKernel::setTEFillTimes;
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

} // namespace kerneltest
