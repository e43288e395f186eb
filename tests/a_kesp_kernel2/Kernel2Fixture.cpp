/*
 * Turns one test case into a protocol, an excitation pulse and a slice, then takes a kernel
 * through configuration, timing, preparation and a run. prepare chains the first three steps and
 * stops at the first that fails; runOnce plays an already prepared kernel for one line and
 * partition. The steps share the rig's protocol, limits and export objects, so the TE values
 * written by the timing step are the ones that prep receives.
 */
#include "Kernel2Fixture.h"

#include <algorithm>

namespace kesp2test {

Rig::Rig(const Case& rCase) : c(rCase), rf("ExcitationRF") {
  prot.kSpace().baseResolution(256);
  prot.kSpace().dimension(static_cast<SEQ::Dimension>(c.dimension));
  prot.kSpace().phaseEncodingLines(kLines);
  // The thicker slab has to be set before the pulse setup below copies the slice thickness.
  if (c.dimension == 4) {
    prot.kSpace().partitions(kPartitions3D);
    prot.sliceSeries().aAt(0).thickness(64.0);
  }
  prot.contrasts(c.contrasts);
  prot.phaseStabilize(c.phaseStab);
  prot.flowComp()[0] = c.flowComp;
  prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(c.fatSuppression));
  prot.txSpec().excitation(static_cast<SEQ::Excitation>(c.excitation));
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

bool Rig::configure(Kernel& k) {
  k.setPointerToCalculationLimits(&calcLimits);
  // Lines are numbered from the k-space centre: 8 lines with centre 4 would run from -4 to 3.
  // Partitions follow the same rule.
  k.setlFirstLineToMeasure(-kCentreLine);
  k.setlLastLineToMeasure(kLines - kCentreLine - 1);
  k.setlKSpaceCenterLine(kCentreLine);
  k.setlFirstPartToMeasure(-centrePartition());
  k.setlLastPartToMeasure(partitions() - centrePartition() - 1);
  k.setlKSpaceCenterPartition(centrePartition());
  k.seteReadOutGradType(c.roType);
  k.seteReadOutPolarity(c.polarity);
  k.seteWEMode(c.weMode);
  for (long i = 0; i < c.contrasts && i < Kernel::kMaxContrasts; ++i) {
    k.setadRelWinWidthCol(i, c.width);
    k.setadRelWinAsymCol(i, c.asym);
    k.setadRelCenterCol(i, c.centre);
  }
  return k.setRFPulseForExcitation(&rf);
}

bool Rig::calculateAtMinimumTE(Kernel& k, long extra_us) {
  // The minimum TE values do not depend on the TE asked for: find them with long TEs, then ask for
  // exactly them.
  for (long i = 0; i < c.contrasts; ++i) prot.te()[i] = 100000 * (i + 1);
  if (!k.calculateTiming(&prot, &lim, &expo)) return false;
  // The second contrast gets twice the extra time, so the gap between the two TEs also grows by
  // extra_us.
  prot.te()[0] = k.getalTEMin()[0] + extra_us;
  if (c.contrasts == 2) prot.te()[1] = k.getalTEMin()[1] + 2 * extra_us;
  return k.calculateTiming(&prot, &lim, &expo);
}

bool Rig::prepare(Kernel& k, long extra_us) {
  return configure(k) && calculateAtMinimumTE(k, extra_us) && k.prep(&prot, &lim, &expo);
}

bool Rig::runOnce(Kernel& k, long line, long partition, double spoilPhase) {
  k.setlLineNumber(line);
  k.setlPartNumber(partition);
  k.setdRFSpoilPhase(spoilPhase);
  return k.run(&prot, &lim, &expo, &slc);
}

std::vector<mrfw::rt::ReadoutView> sortedReadouts(const mrfw::rt::RunView& run) {
  auto adcs = run.readouts();
  // Callers can index the result in time order, whatever order the run lists its readouts in.
  std::sort(adcs.begin(), adcs.end(),
            [](const auto& a, const auto& b) { return a.start_us < b.start_us; });
  return adcs;
}

} // namespace kesp2test
