#pragma once
// A test descendant of the turbo-spin-echo kernel: the event steps of the run stubbed, the
// kernel's embedded events and protected state reachable.
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelDeft.h"

#include "../sebase/SEBaseFixture.h"
#include "reorder/ReorderInfoMARLO.h"

#include <string>

namespace kerneltest {

class TestMARLOKernel : public SeqBuildBlockMARLOKernel {
public:
  explicit TestMARLOKernel(SBBList* pList = nullptr) : SeqBuildBlockMARLOKernel(pList) {}

  bool run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  using SeqBuildBlockMARLOKernel::getGSCompensatingMoment;
  using SeqBuildBlockMARLOKernel::getTEFill;
  using SeqBuildBlockMARLOKernel::updateGradientPerformance;
  using SeqBuildBlockMARLOKernel::setADCLoopCounter;
  void setEcho(long l) { m_lEcho = l; }
  const sGRAD_PULSE_TRAP& GRm1() const { return m_GRm1; }
  const sGRAD_PULSE_TRAP& GRm2() const { return m_GRm2; }
  const SeqBuildBlockM0M1& roPair() const { return m_RO_M0M1; }
  long groStartTime() const { return m_lGROStartTime; }
  long shiftADC() const { return m_lShiftADC; }
  // The prepared state as a preparation leaves it (for the configuration rules).
  void markPrepared() { setPrepared(); }
  long adcLoopCounter() const { return m_lADCLoopCounter; }
  bool adcOn() const { return m_bADCOn; }
  long lastEchoRTEBTime() const { return m_lLastEchoRTEBTime; }
  long rampTimeOutsideSBB() const { return m_lRampTimeOutsideSBB_us; }
  long echoSpacing() const { return m_lEchoSpacing; }
  void setADCLoopCounterTo(long l) { m_lADCLoopCounter = l; }
  const sGRAD_PULSE_PE& GPE1() const { return m_GPE1; }
  const sGRAD_PULSE_PE& GPE2() const { return m_GPE2; }
  const sGRAD_PULSE_3D& G3D1() const { return m_G3D1; }
  const sGRAD_PULSE_3D& G3D2() const { return m_G3D2; }
  // A phase-table amplitude limit only the first table sees.
  void limitPE1(double dMax) { m_GPE1.setMaxMagnitude(dMax); }
  void setEchoSpacing(long l) { m_lEchoSpacing = l; }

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

// The text was stored as a failure or written to the console.
inline bool traceSeen(const mrfw::trace::Capture& cap, const std::string& text) {
  for (const auto& t : cap.quiet())
    if (t.find(text) != std::string::npos) return true;
  for (const auto& t : cap.texts(mrfw::trace::Sink::Console))
    if (t.find(text) != std::string::npos) return true;
  return false;
}

// A 2D protocol as the sequence hands it to the kernel (the spin-echo base's set-up: a sinc
// excitation from the factory, refocusing sinc pulses), with reordering and calculation limits.
class KernelSetup : public setest::SESetup {
public:
  void install(TestMARLOKernel& k) {
    k.setPointerToCalculationLimits(&calcLimits);
    k.setPointerToReorderInfo(&reorder);
    k.setConfigureExcitationSBBFunction(setest::excitationFactory);
    k.setRFPulseForRefocusing(&refoc0, &prot, &expo, 0);
    k.updateGradientPerformance(SEQ::GRAD_NORMAL);
  }
};

// A train of 8 echoes timed and reordered as the sequence's preparation does it, before the
// kernel's own preparation; the kernel's configuration is done by the caller beforehand.
inline bool timeAndReorder(KernelSetup& s, ReorderInfoMARLO& reorder, TestMARLOKernel& k) {
  s.prot.fastImaging().turboFactor(8);
  s.install(k);
  k.setPointerToReorderInfo(&reorder);
  k.setEchoTrainLength(8);
  long alTE[128] = {};
  return k.calculateTiming(&s.prot, &s.lim, &s.expo) == 1 && reorder.prepareCalculationMARLO(&s.prot, &s.lim, 8) &&
         reorder.reorderMARLO(&s.prot, &s.lim, k.echoSpacing(), 0, alTE);
}

} // namespace kerneltest
