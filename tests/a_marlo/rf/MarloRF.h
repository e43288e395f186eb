#pragma once
// Test set-up for marlo's RF units: a spin-echo base whose installed callbacks and refocusing
// pulses can be read, and a fixture that puts the module's pulse state and the kernel back to
// their start values (module objects keep their state across tests otherwise).
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/SBBSEBase.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlorf {

class ProbeSEBase : public SeqBuildBlockSEBase {
public:
  ProbeSEBase() : SeqBuildBlockSEBase(nullptr, 32) {}
  bool prep(MrProt*, SeqLim*, SeqExpo*) override { return true; }
  bool run(MrProt*, SeqLim*, SeqExpo*, sSLICE_POS*) override { return true; }
  int checkGradients(MrProt*, SeqLim*) override { return 1; }

  // Largest gradient amplitude of every mode (the refocusing slice gradient's limit).
  void setGmax(double d) {
    const double a[3] = {d, d, d};
    setMaxMagnitudes(a, 0);
    setMaxMagnitudes(a, 5);
  }
  sRF_PULSE* refocusingPulse(long i) const {
    return m_apRFRf != nullptr && i >= 0 && i < m_lNumberOfDifferentRefocusingRFPulses ? m_apRFRf[i] : nullptr;
  }
  ConfigureExcitationSBBFunction excitationFactory() const { return m_pfConfigureExcitationSBB; }
  GetRefocusingRFIndexFunction indexFunction() const { return m_pfGetRefocRFIndex; }
  HandleClippedRefocRFFunction clippedHandler() const { return m_pfHandleClippedRefocRF; }
  AdaptRefocRFAngleForRFPACBFunction chargeBalanceAdaption() const { return m_pfAdaptRefocRFAngleForRFPACB; }
};

// Trace texts of either build (MrTrace on the host, the real-time trace service otherwise).
inline std::vector<std::string> texts(const mrfw::trace::Capture& rCapture) {
  std::vector<std::string> v = rCapture.texts(mrfw::trace::Sink::MrTrace);
  for (auto& t : rCapture.texts(mrfw::trace::Sink::TracePut)) v.push_back(t);
  return v;
}
inline bool contains(const mrfw::trace::Capture& rCapture, const std::string& part) {
  for (const auto& t : texts(rCapture))
    if (t.find(part) != std::string::npos) return true;
  return false;
}

class MarloRF : public ::testing::Test {
protected:
  void SetUp() override {
    pSRF_Excite = pSRF_Refoc0 = pSRF_Refoc1 = nullptr;
    for (auto*& p : pSRF_Refoc) p = nullptr;
    dMinRefocAngle_deg = 90.0;
    bOverstrainRFPA = false;
    bIgnoreMinRefocAngle = false;
    bDoPhaseCyclingAcrossAverages = true;
    lGSRFPolarity = 1;
    lNeededTR = 0;
    lDebug_SEQ_fSEQPrep = 0;
    mySeqLoop.setOptfsDwellTime(0);
    mySeqLoop.setOptfsPrepflag(false);
    mySeqLoop.setOptfsJitterFlag(false);
    MyMARLOKernel.applyDEFT(false);
    MyMARLOKernel.setEchoTrainLength(1);
    MyMARLOKernel.setNumberOfDiscardedEchoes(0);
    MyMARLOKernel.setNumberOfDifferentRefocusingRFPulses(1);
    MyMARLOKernel.getReadOutAddress()->Mdh().setAcquisitionCounter(0);
    lim.getFlipAngle().set(1.0, 180.0, 1.0, 90.0);
    mrfw::trace::setEcho(false);
  }

  bool traced(const std::string& part) const { return contains(capture, part); }

  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  mrfw::trace::Capture capture;
};

} // namespace marlorf
