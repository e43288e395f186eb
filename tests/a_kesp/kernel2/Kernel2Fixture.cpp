/*
 * Turns a case record into a kernel that is ready to play. The constructor fills the protocol and
 * prepares the excitation pulse, which configure hands to the kernel along with ranges, switches
 * and windows. prepare chains configure, the TE search and prep and stops at the first refusal.
 * runOnce then plays one line and partition from the same rig state.
 */
#include "Kernel2Fixture.h"

namespace kesp2test {

Rig::Rig(const Case& rCase) : c(rCase) {
  gekernelrig::setUpProtocol(prot, c.dimension, c.contrasts, c.phaseStab, c.fatSuppression);
  prot.flowComp()[0] = c.flowComp;
  prot.txSpec().excitation(static_cast<SEQ::Excitation>(c.excitation));
  gekernelrig::prepareExcitation(rf, slc, prot, lim, expo);
}

bool Rig::configure(Kernel& k) {
  gekernelrig::setEncodingRanges(k, calcLimits, c.dimension);
  k.seteReadOutGradType(c.roType);
  k.seteReadOutPolarity(c.polarity);
  k.seteWEMode(c.weMode);
  // The second bound keeps a case with too many contrasts from indexing past the window arrays.
  for (long i = 0; i < c.contrasts && i < Kernel::kMaxContrasts; ++i) {
    k.setadRelWinWidthCol(i, c.width);
    k.setadRelWinAsymCol(i, c.asym);
    k.setadRelCenterCol(i, c.centre);
  }
  return k.setRFPulseForExcitation(&rf);
}

bool Rig::calculateAtMinimumTE(Kernel& k, long extra_us) {
  // Find the minimum TE values, then ask for exactly them.
  if (!gekernelrig::findMinimumTE(k, prot, lim, expo, c.contrasts)) return false;
  prot.te()[0] = k.getalTEMin()[0] + extra_us;
  // Twice the extra, so the spacing between the echoes grows by extra_us too.
  if (c.contrasts == 2) prot.te()[1] = k.getalTEMin()[1] + 2 * extra_us;
  return k.calculateTiming(&prot, &lim, &expo);
}

bool Rig::prepare(Kernel& k, long extra_us) {
  return configure(k) && calculateAtMinimumTE(k, extra_us) && k.prep(&prot, &lim, &expo);
}

bool Rig::runOnce(Kernel& k, long line, long partition, double spoilPhase) {
  return gekernelrig::runOnce(k, prot, lim, expo, slc, line, partition, spoilPhase);
}

std::vector<mrfw::rt::ReadoutView> sortedReadouts(const mrfw::rt::RunView& run) {
  return gekernelrig::sortedReadouts(run);
}

} // namespace kesp2test
