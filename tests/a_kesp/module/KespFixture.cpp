#include "KespFixture.h"
#include "common/DefaultProtocol.h"

namespace kesptest {

std::vector<std::string> traceTexts(const mrfw::trace::Capture& cap) {
#ifdef SEQ_REALTIME
  return cap.texts(mrfw::trace::Sink::TracePut);
#else
  return cap.texts(mrfw::trace::Sink::MrTrace);
#endif
}

bool traced(const mrfw::trace::Capture& cap, const std::string& text) {
  for (const auto& t : traceTexts(cap))
    if (t.find(text) != std::string::npos) return true;
  return false;
}

void resetModuleValues() {
  dRFSpoilPhase = dRFSpoilIncrement = 0.0;
  dRFSpoilPhasePrevSlice = dRFSpoilIncrementPrevSlice = 0.0;
  dRFPrevSlicePosSag = dRFPrevSlicePosCor = dRFPrevSlicePosTra = 999999.0;
  dRFPrevSliceNormalSag = dRFPrevSliceNormalCor = dRFPrevSliceNormalTra = 999999.0;
  lKSpaceCenterLine = lKSpaceCenterPartition = 0;
  lLinesToMeasure = lPartitionsToMeasure = lLinesToMeasureMax = lPartitionsToMeasureMax = 0;
  lNumberOfQuickPRSats = lNumberOfRegularPRSats = 0;
  lNoOfKernelsBetweenQuickRSats = lNoOfKernelsBetweenQuickFatSats = lNoOfKernelsBetweenQuickWaterSats = 0;
  bIgnoreQuickRSat = bIgnoreQuickFatSat = bIgnoreQuickWaterSat = false;
  dMinSatSpoilMoment = dMaxSatSpoilMoment = dConstSatSpoilMoment = dSatSpoilMomentStep = 0.0;
  lSatSpoilDuration = 0;
  PhysioSignalHigh = PhysioMethodHigh = 1;
  pSRF = nullptr;
  // Kernel settings that the preparation leaves as they were unless the protocol asks otherwise.
  KESPKernel.seteWEMode(SBBKESPKernel::WE_121_180);
}

void KespTest::SetUp() {
  resetModuleValues();
  prot.kSpace().baseResolution(128);
  prot.kSpace().phaseEncodingLines(64);
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
  prot.fastImaging().segments(1);
  prot.flipAngle(20.0);
  prot.tr()[0] = 100000;
  prot.te()[0] = 10000;
  prot.txSpec().excitation(SEQ::EXCITATION_SLICE_SELECTIVE);
  prot.txSpec().rfPulseType(SEQ::RF_NORMAL);
  prot.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_OFF);
  prot.preparationPulses().waterSuppression(SEQ::WATER_SUPPRESSION_OFF);
}

::testing::AssertionResult KespTest::prepareKernel() {
  for (long i = 0; i < prot.sliceSeries().size(); ++i)
    asSLC[i].prep(&prot, &lim, prot.sliceSeries().chronological(i), i);
  NLS_STATUS s = fCalculateReordering(&prot, &lim, &Reorder, &lLinesToMeasureMax, &lLinesToMeasure,
                                      &lKSpaceCenterLine, &lPartitionsToMeasureMax,
                                      &lPartitionsToMeasure, &lKSpaceCenterPartition);
  if (s != kOk) return ::testing::AssertionFailure() << "reordering 0x" << std::hex << s;
  s = fSelectAndPrepRFPulse(&prot, &lim, &expo, &pSRF);
  if (s != kOk) return ::testing::AssertionFailure() << "pulse 0x" << std::hex << s;
  if (!KESPKernel.setRFPulseForExcitation(pSRF)) return ::testing::AssertionFailure() << "kernel pulse";
  s = fSetKernelParameter(&prot, &lim, lLinesToMeasureMax, lKSpaceCenterLine, lPartitionsToMeasureMax,
                          lKSpaceCenterPartition);
  if (s != kOk) return ::testing::AssertionFailure() << "kernel parameters 0x" << std::hex << s;
  // Timing at each contrast's minimum TE.
  for (long i = 0; i < prot.contrasts(); ++i) prot.te()[i] = 30000 + 5000 * i;
  s = fCalculateKESPTiming(&prot, &lim, &expo);
  if (s != kOk) return ::testing::AssertionFailure() << "timing 0x" << std::hex << s;
  for (long i = 0; i < prot.contrasts(); ++i) prot.te()[i] = KESPKernel.getalTEMin()[i];
  s = fCalculateKESPTiming(&prot, &lim, &expo);
  if (s != kOk) return ::testing::AssertionFailure() << "timing at TE min 0x" << std::hex << s;
  KESPKernel.setRequestsPerMeasurement(1);
  if (!KESPKernel.prep(&prot, &lim, &expo))
    return ::testing::AssertionFailure() << "kernel prep 0x" << std::hex << KESPKernel.getNLSStatus();
  // The saturation, tagging and spoiler blocks the callback plays (switched off unless the
  // protocol asks for them).
  SeqBuildBlock* apBlocks[] = {&CSatFat, &CSatWater, &MSat, &SBBTSat, &SBBLineTag, &SBBGridTag, &SatSpoil};
  for (SeqBuildBlock* pBlock : apBlocks)
    if (!pBlock->prep(&prot, &lim, &expo)) return ::testing::AssertionFailure() << "block prep";
  for (SeqBuildBlockRSat& rRSat : SBBRSat)
    if (!rRSat.prep(&prot, &lim, &expo)) return ::testing::AssertionFailure() << "RSat prep";
  return ::testing::AssertionSuccess();
}

void KespSessionTest::SetUp() {
  resetModuleValues();
  ASSERT_FALSE(mrfw::isFailure(fSEQInit(&lim)));
  prot = mrfw::tools::buildDefaultProtocol(lim);
}

::testing::AssertionResult KespSessionTest::prepare() {
  // The loop keeps the protocol of its last run or check for its trigger-time queries during the
  // next preparation; point it at this test's protocol first (its result does not matter here).
  fSEQCheck(&prot, &lim, &expo, nullptr);
  const NLS_STATUS s = fSEQPrep(&prot, &lim, &expo);
  if (mrfw::isFailure(s)) return ::testing::AssertionFailure() << "fSEQPrep 0x" << std::hex << s;
  return ::testing::AssertionSuccess();
}

} // namespace kesptest
