/*
 * Builds a protocol, an excitation pulse and a slice from a test case and takes a kernel through
 * its life cycle with them. The constructor fills the shared protocol, configure() hands the
 * case's settings to the kernel, and calculateAtMinimumTE() finds echo times that fit. prepare()
 * chains these steps, after which runOnce() can play single lines.
 */
#include "KernelFixture.h"

namespace kesptest {

KernelSetup::KernelSetup(const Case& rCase) : c(rCase), rf("ExcitationRF") {
  prot.kSpace().baseResolution(256);
  prot.kSpace().dimension(static_cast<SEQ::Dimension>(c.dimension));
  prot.kSpace().phaseEncodingLines(kLines);
  if (c.dimension == 4) {
    prot.kSpace().partitions(kPartitions3D);
    // Set before the pulse is prepared, since the pulse takes its thickness from this slice.
    prot.sliceSeries().aAt(0).thickness(64.0);
  }
  prot.contrasts(c.contrasts);
  prot.phaseStabilize(c.phaseStab);
  prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(c.fatSuppression));
  for (long k = 0; k < 128; ++k) prot.te()[k] = 0;
  prot.tr()[0] = 100000;

  rf.setTypeExcitation();
  rf.setDuration(2560);
  rf.setFlipAngle(15.0);
  rf.setInitialPhase(0.0);
  rf.setThickness(prot.sliceSeries().aAt(0).thickness());
  rf.setSamples(256);
  rf.setBandwidthTimeProduct(2.7);
  rf.prepSinc(&prot, &expo);
  slc.prep(&prot, &lim, prot.sliceSeries().aAt(0), 0);
}

bool KernelSetup::configure(SBBKESPKernel& k) {
  k.setPointerToCalculationLimits(&calcLimits);
  // Limits count from the centre line, which is 0: with 128 lines and centre 64 they would run
  // from -64 to 63.
  k.setlFirstLineToMeasure(-kCentreLine);
  k.setlLastLineToMeasure(kLines - kCentreLine - 1);
  k.setlKSpaceCenterLine(kCentreLine);
  k.setlFirstPartToMeasure(-centrePartition());
  k.setlLastPartToMeasure(partitions() - centrePartition() - 1);
  k.setlKSpaceCenterPartition(centrePartition());
  k.setbFlowCompRead(c.flowComp);
  k.setbFlowCompPhase(c.flowComp);
  k.setbFlowCompSliceSelection(c.flowComp);
  k.setbFlowCompPartitionEncode(c.flowComp);
  k.seteReadOutGradType(c.roType);
  k.seteReadOutPolarity(c.polarity);
  k.seteWEMode(c.weMode);
  // The second bound keeps a case with too many contrasts from indexing past the kernel's limit.
  for (long i = 0; i < c.contrasts && i < SBBKESPKernel::kMaxContrasts; ++i)
    k.setadReadOutAsym(i, i > 0 && c.asymLater >= 0.0 ? c.asymLater : c.asymBefore, 0.5);
  return k.setRFPulseForExcitation(&rf);
}

bool KernelSetup::calculateAtMinimumTE(SBBKESPKernel& k, long extra_us) {
  // The minimum TE values do not depend on the TE asked for: find them with a long TE, then ask
  // for exactly them.
  for (long i = 0; i < c.contrasts; ++i) prot.te()[i] = 100000 * (i + 1);
  if (!k.calculateTiming(&prot, &lim, &expo)) return false;
  for (long i = 0; i < c.contrasts; ++i) prot.te()[i] = k.getalTEMin()[i];
  // The extra time is added to each echo, so the spacing between echoes stays minimal.
  prot.te()[0] += extra_us;
  for (long i = 1; i < c.contrasts; ++i) prot.te()[i] += extra_us;
  return k.calculateTiming(&prot, &lim, &expo);
}

bool KernelSetup::prepare(SBBKESPKernel& k) {
  // The chain stops at the first failing step, so prep() never runs on a refused timing.
  return configure(k) && calculateAtMinimumTE(k) && k.prep(&prot, &lim, &expo);
}

bool KernelSetup::runOnce(SBBKESPKernel& k, long line, long partition, double spoilPhase) {
  k.setlLineNumber(line);
  k.setlPartNumber(partition);
  k.setdRFSpoilPhase(spoilPhase);
  return k.run(&prot, &lim, &expo, &slc);
}

} // namespace kesptest
