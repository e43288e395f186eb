/*
 * Builds a spin-echo block that is ready for testing, together with the pulses and the trace
 * search the tests use. Constructing SESetup prepares an excitation and registers it in a global,
 * from which excitationFactory hands it to the block. install then wires limits, reordering,
 * factory and refocusing pulses into the block, and prepare adds timing and preparation. Because
 * the global holds one excitation and the destructor clears it, only one SESetup should be alive
 * at a time.
 */
#include "SEBaseFixture.h"

#include <cmath>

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

// The pulse count is set before the pulses are assigned by index. The index callback is installed
// only for two pulses, since it sends every echo after the first to index 1.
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
  // prep runs only if the timing succeeded, so a block with failed timing is not marked prepared
  // here.
  return se.calculateSETiming(&prot, &lim, &expo) == 1 && se.prep(&prot, &lim, &expo);
}

void makeVERSERefocusingPulse(sRF_PULSE_ARB& rf, const char* ident, MrProt& prot, SeqExpo& expo, double maxFactor) {
  constexpr long kSamples = 256;
  constexpr double kPi = 3.14159265358979323846;
  rf.setIdent(ident);
  rf.setTypeRefocussing();
  rf.setDuration(2560);
  rf.setSamples(kSamples);
  rf.setFlipAngle(180.0);
  rf.setThickness(prot.sliceSeries().aAt(0).thickness());
  rf.setBandwidthTimeProduct(2.0);
  rfPulseSampleMemory mem;
  mem.allocateMemory(2 * kSamples);
  for (long i = 0; i < kSamples; ++i) {
    // Samples sit at the centres of their intervals, from -0.498 to +0.498, so the envelope is
    // symmetric and x does not hit 0 exactly.
    const double x = (double(i) + 0.5) / kSamples - 0.5;
    const double arg = kPi * 4.0 * x;
    const double v = (std::fabs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg) * (0.54 + 0.46 * std::cos(2.0 * kPi * x));
    // The sample memory holds magnitude and phase, so a negative lobe is stored as its absolute
    // value with phase pi: near x = 0.375, v is about -0.046 and becomes 0.046 with pi.
    mem[i].flAbs = mem[kSamples + i].flAbs = static_cast<float>(std::fabs(v));
    mem[i].flPha = mem[kSamples + i].flPha = static_cast<float>(v < 0.0 ? kPi : 0.0);
  }
  rf.setPara(mem, 0.0);
  rf.setVerse(true);
  rf.setMaxVerseGradientFactor(maxFactor);
  rf.prep(&prot, &expo);
}

bool traced(const mrfw::trace::Capture& cap, const std::string& text) {
  // Both sinks are searched, so the same expectation works in the host and the real-time build; a
  // partial match is enough.
  for (auto sink : {mrfw::trace::Sink::MrTrace, mrfw::trace::Sink::TracePut})
    for (const auto& t : cap.texts(sink))
      if (t.find(text) != std::string::npos) return true;
  return false;
}

} // namespace setest
