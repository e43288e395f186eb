#include "SEBaseFixture.h"

namespace setest {

SeqBuildBlockExcitation* g_pExcitation = nullptr;

SeqBuildBlockExcitation* excitationFactory(MrProt*, SeqLim*, SeqExpo*) { return g_pExcitation; }

long firstThenSecond(long lEcho, ReorderInfo*) { return lEcho == 0 ? 0 : 1; }

SESetup::SESetup() {
  prot.kSpace().baseResolution(256);
  prot.kSpace().phaseEncodingLines(256);
  excitePulse.setTypeExcitation();
  excitePulse.setDuration(2560);
  excitePulse.setSamples(256);
  excitePulse.setFlipAngle(90.0);
  excitePulse.setInitialPhase(90.0);
  excitePulse.setThickness(prot.sliceSeries().aAt(0).thickness());
  excitePulse.setBandwidthTimeProduct(2.7);
  excitePulse.prepSinc(&prot, &expo);
  excite.setExcitationRFPulse(&excitePulse, &prot, &expo, true);
  g_pExcitation = &excite;
  makeRefocusingPulse(refoc0, "RefocPulse0", 2560, 180.0);
  makeRefocusingPulse(refoc1, "RefocPulse1", 2560, 180.0);
}

SESetup::~SESetup() { g_pExcitation = nullptr; }

void SESetup::makeRefocusingPulse(sRF_PULSE_SINC& rf, const char* ident, long duration, double flip) {
  rf.setIdent(ident);
  rf.setTypeRefocussing();
  rf.setDuration(duration);
  rf.setSamples(256);
  rf.setFlipAngle(flip);
  rf.setInitialPhase(0.0);
  rf.setThickness(prot.sliceSeries().aAt(0).thickness());
  rf.setBandwidthTimeProduct(2.0);
}

void SESetup::install(TestSEBase& se, long lPulses) {
  se.setPointerToCalculationLimits(&calcLimits);
  se.setPointerToReorderInfo(&reorder);
  se.setConfigureExcitationSBBFunction(excitationFactory);
  se.updateGradientPerformance(SEQ::GRAD_NORMAL);
  se.setNumberOfDifferentRefocusingRFPulses(lPulses);
  if (lPulses > 1) se.setGetRefocusingRFIndexFunction(firstThenSecond);
  se.setRFPulseForRefocusing(&refoc0, &prot, &expo, 0);
  if (lPulses > 1) se.setRFPulseForRefocusing(&refoc1, &prot, &expo, 1);
}

bool SESetup::prepare(TestSEBase& se, long lPulses) {
  install(se, lPulses);
  return se.calculateSETiming(&prot, &lim, &expo) == 1 && se.prep(&prot, &lim, &expo);
}

bool traced(const mrfw::trace::Capture& cap, const std::string& text) {
  for (auto sink : {mrfw::trace::Sink::MrTrace, mrfw::trace::Sink::TracePut})
    for (const auto& t : cap.texts(sink))
      if (t.find(text) != std::string::npos) return true;
  return false;
}

} // namespace setest
