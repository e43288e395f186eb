/*
 * Turns a case record into a prepared protocol, pulse and slice, then takes a kernel through
 * configuration, timing at minimum TE and preparation on that shared state.
 */
#include "KernelFixture.h"

namespace kesptest {

KernelSetup::KernelSetup(const Case& rCase) : c(rCase) {
  gekernelrig::setUpProtocol(prot, c.dimension, c.contrasts, c.phaseStab, c.fatSuppression);
  gekernelrig::prepareExcitation(rf, slc, prot, lim, expo);
}

bool KernelSetup::configure(SBBKESPKernel& k) {
  gekernelrig::setEncodingRanges(k, calcLimits, c.dimension);
  k.setbFlowCompRead(c.flowComp);
  k.setbFlowCompPhase(c.flowComp);
  k.setbFlowCompSliceSelection(c.flowComp);
  k.setbFlowCompPartitionEncode(c.flowComp);
  k.seteReadOutGradType(c.roType);
  k.seteReadOutPolarity(c.polarity);
  k.seteWEMode(c.weMode);
  // Stops at kMaxContrasts, so a case asking for one contrast more still configures and
  // calculateTiming gets to refuse it. With asymBefore 0.3 and asymLater 0.5 the echoes get 0.3,
  // 0.5; a negative asymLater gives 0.3 throughout.
  for (long i = 0; i < c.contrasts && i < SBBKESPKernel::kMaxContrasts; ++i)
    k.setadReadOutAsym(i, i > 0 && c.asymLater >= 0.0 ? c.asymLater : c.asymBefore, 0.5);
  return k.setRFPulseForExcitation(&rf);
}

bool KernelSetup::calculateAtMinimumTE(SBBKESPKernel& k, long extra_us) {
  // Find the minimum TE values, then ask for exactly them.
  if (!gekernelrig::findMinimumTE(k, prot, lim, expo, c.contrasts)) return false;
  for (long i = 0; i < c.contrasts; ++i) prot.te()[i] = k.getalTEMin()[i];
  prot.te()[0] += extra_us;
  // Later echoes shift equally, keeping their spacing: minima 3000 and 6000 with 500 extra become
  // 3500 and 6500.
  for (long i = 1; i < c.contrasts; ++i) prot.te()[i] += extra_us;
  return k.calculateTiming(&prot, &lim, &expo);
}

bool KernelSetup::prepare(SBBKESPKernel& k) {
  // The order matters: prep refuses a kernel without calculated timing.
  return configure(k) && calculateAtMinimumTE(k) && k.prep(&prot, &lim, &expo);
}

bool KernelSetup::runOnce(SBBKESPKernel& k, long line, long partition, double spoilPhase) {
  return gekernelrig::runOnce(k, prot, lim, expo, slc, line, partition, spoilPhase);
}

} // namespace kesptest
