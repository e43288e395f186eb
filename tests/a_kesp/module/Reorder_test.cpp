// Reordering, excitation pulse, kernel parameters and readout asymmetry.
#include "KespFixture.h"
#include "config/System.h"
#include "trace/mrfw/TraceCapture.h"

#include <cmath>
#include <string>

namespace kesptest {
namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

class KespReorder : public KespTest {
protected:
  NLS_STATUS reorder() {
    return fCalculateReordering(&prot, &lim, &Reorder, &lLinesToMeasureMax, &lLinesToMeasure,
                                &lKSpaceCenterLine, &lPartitionsToMeasureMax, &lPartitionsToMeasure,
                                &lKSpaceCenterPartition);
  }
  void make3D(long partitions) {
    prot.kSpace().dimension(SEQ::DIM_3);
    prot.kSpace().partitions(partitions);
    prot.sliceSeries().aAt(0).thickness(100.0);
  }
  void useBreastCoil() {
    mrfw::cfg::system().coils.push_back({"BreastCoil", {"BREAST"}, 4});
    prot.coilInfo()[1].CoilElementID("BreastCoil");
    prot.coilInfo()[1].selected(true);
  }
};

// ---- excitation pulse ----------------------------------------------------------------------

struct PulseCase {
  const char* name;
  long dimension;
  long excitation;
  long pulseType;
  double bandwidth; // Hz/pixel of contrast 0
  bool rect;
  long samples;
  long duration;
  double bwt;
  double thickness;
};

class KespPulse : public KespReorder, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(KespPulse, ChoosesAndPreparesThePulseOfTheTable) {
  const PulseCase& c = GetParam();
  prot.kSpace().dimension(static_cast<SEQ::Dimension>(c.dimension));
  prot.txSpec().excitation(static_cast<SEQ::Excitation>(c.excitation));
  prot.txSpec().rfPulseType(c.pulseType);
  prot.bandWidthPerPixel(lim.getReadoutOSFactor())[0] = c.bandwidth;
  prot.sliceSeries().aAt(0).thickness(c.dimension == 4 ? 100.0 : 5.0);

  sRF_PULSE* pRF = nullptr;
  ASSERT_EQ(fSelectAndPrepRFPulse(&prot, &lim, &expo, &pRF), kOk);
  EXPECT_EQ(pRF, c.rect ? static_cast<sRF_PULSE*>(&sSRF02) : static_cast<sRF_PULSE*>(&sSRF01));
  EXPECT_TRUE(pRF->isPrepared());
  EXPECT_TRUE(pRF->isTypeExcitation());
  EXPECT_EQ(pRF->getSamples(), c.samples);
  EXPECT_EQ(pRF->getDuration(), c.duration);
  if (!c.rect) {
    EXPECT_NEAR(pRF->getBandwidthTimeProduct(), c.bwt, 1e-12);
  }
  EXPECT_DOUBLE_EQ(pRF->getThickness(), c.thickness);
  EXPECT_DOUBLE_EQ(pRF->getFlipAngle(), 20.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KespPulse,
    ::testing::Values(PulseCase{"Fast2DAbove1560Hz", 2, 1, 1, 1561.0, false, 100, 400, 2.0, 5.0},
                      PulseCase{"Fast2DAt1560Hz", 2, 1, 1, 1560.0, false, 500, 1000, 2.0, 5.0},
                      PulseCase{"Normal2D", 2, 1, 2, 260.0, false, 500, 2000, 2.7, 5.0},
                      PulseCase{"LowSAR2D", 2, 1, 4, 260.0, false, 500, 4000, 2.0, 5.0},
                      PulseCase{"Fast3DSlab", 4, 1, 1, 260.0, false, 500, 1000, 5.12, 80.0},
                      PulseCase{"Normal3DSlab", 4, 1, 2, 260.0, false, 500, 2000, 10.16, 80.0},
                      PulseCase{"LowSAR3DSlab", 4, 1, 4, 260.0, false, 500, 4000, 20.32, 80.0},
                      PulseCase{"NonSelective3D", 4, 2, 2, 260.0, true, 50, 100, 0.0, 10000.0},
                      PulseCase{"NonSelective3DUnknownType", 4, 2, 3, 260.0, true, 50, 100, 0.0, 10000.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KespReorder, UnknownPulseTypeOrDimensionFailsWithTrace) {
  sRF_PULSE* pRF = nullptr;
  {
    Capture cap;
    prot.txSpec().rfPulseType(3);
    EXPECT_EQ(fSelectAndPrepRFPulse(&prot, &lim, &expo, &pRF), kError);
    EXPECT_TRUE(traced(cap, "fSelectAndPrepRFPulse: Unknown rf-pulse type = 3  "));
  }
  {
    Capture cap;
    prot.txSpec().rfPulseType(2);
    prot.kSpace().dimension(SEQ::DIM_1);
    EXPECT_EQ(fSelectAndPrepRFPulse(&prot, &lim, &expo, &pRF), kError);
    EXPECT_TRUE(traced(cap, "fSelectAndPrepRFPulse: Unknown sequence dimension = 1  "));
  }
  EXPECT_EQ(pRF, nullptr);
}

// ---- reordering ----------------------------------------------------------------------------

TEST_F(KespReorder, TwoDWithoutParallelImagingMeasuresEveryLineOfOnePartition) {
  ASSERT_EQ(reorder(), kOk);
  EXPECT_EQ(lLinesToMeasureMax, 64);
  EXPECT_EQ(lLinesToMeasure, 64);
  EXPECT_EQ(lKSpaceCenterLine, 32);
  EXPECT_EQ(lPartitionsToMeasureMax, 1);
  EXPECT_EQ(lPartitionsToMeasure, 1);
  EXPECT_EQ(lKSpaceCenterPartition, 0);
  EXPECT_EQ(Reorder.getLoopOrder(), 1);
  // The partition-FT flag is cleared in every entry; the phase FT stays on the last one.
  Reorder.setIsLastAverage(true);
  long phaseFT = 0;
  for (long i = 0; i < Reorder.getNoOfReorderIndices(); ++i) {
    EXPECT_FALSE(Reorder.isPartitionFT(i)) << i;
    phaseFT += Reorder.isPhaseFT(i) ? 1 : 0;
  }
  EXPECT_EQ(phaseFT, 1);
}

TEST_F(KespReorder, ThreeDMeasuresLineMajorAndClearsThePhaseFTFlag) {
  make3D(16);
  ASSERT_EQ(reorder(), kOk);
  EXPECT_EQ(Reorder.getLoopOrder(), 2);
  EXPECT_EQ(lPartitionsToMeasureMax, 16);
  EXPECT_EQ(lPartitionsToMeasure, 16);
  EXPECT_EQ(lKSpaceCenterPartition, 8);
  Reorder.setIsLastAverage(true);
  long partitionFT = 0;
  for (long i = 0; i < Reorder.getNoOfReorderIndices(); ++i) {
    EXPECT_FALSE(Reorder.isPhaseFT(i)) << i;
    partitionFT += Reorder.isPartitionFT(i) ? 1 : 0;
  }
  EXPECT_EQ(partitionFT, 64); // one per line
}

// Parallel imaging: the lines (and, in 3D, partitions) to measure are the acquired ones; the full
// extent and the k-space centre stay those of the whole matrix.
struct PatCase {
  const char* name;
  bool threeD;
  long accelPE, accel3D;
  SEQ::PATRefScanMode refScan;
  long linesToMeasure, partitionsToMeasure; // expected
};

TEST_F(KespReorder, ParallelImagingMeasuresTheAcquiredLinesOnly) {
  const PatCase cases[] = {
      // 64 lines, factor 2: 32 lines on the lattice; 24 integrated reference lines around the
      // centre add the 12 lines between them.
      {"2D R2 integrated", false, 2, 1, SEQ::PAT_REF_SCAN_INPLACE, 44, 1},
      {"2D R2 separate reference", false, 2, 1, SEQ::PAT_REF_SCAN_EXTRA, 32, 1},
      {"3D R2 in-plane", true, 2, 1, SEQ::PAT_REF_SCAN_INPLACE, 44, 16},
      // 16 partitions, factor 2 in partition direction, separate reference scan: 8 partitions.
      {"3D R2 partitions", true, 1, 2, SEQ::PAT_REF_SCAN_EXTRA, 64, 8},
  };
  for (const PatCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.threeD) make3D(16);
    prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
    prot.PAT().AccelFactPE(c.accelPE);
    prot.PAT().AccelFact3D(c.accel3D);
    prot.PAT().RefScanMode(c.refScan);
    ASSERT_EQ(reorder(), kOk);
    EXPECT_EQ(lLinesToMeasureMax, 64);
    EXPECT_EQ(lKSpaceCenterLine, 32);
    EXPECT_EQ(lLinesToMeasure, c.linesToMeasure);
    EXPECT_EQ(lPartitionsToMeasureMax, c.threeD ? 16 : 1);
    EXPECT_EQ(lKSpaceCenterPartition, c.threeD ? 8 : 0);
    EXPECT_EQ(lPartitionsToMeasure, c.partitionsToMeasure);
  }
}

TEST_F(KespReorder, ThreeDWithSegmentsFailsAndTracesOutsideTheBinarySearch) {
  make3D(16);
  prot.fastImaging().segments(2);
  {
    Capture cap;
    EXPECT_EQ(reorder(), kError);
    EXPECT_TRUE(traced(cap, "fCalculateReordering: No segmentation in cas of 3D imaging."));
  }
  {
    Capture cap;
    lim.mrfw_setContext(0x1);
    EXPECT_EQ(reorder(), kError);
    EXPECT_TRUE(traceTexts(cap).empty());
  }
}

TEST_F(KespReorder, UnknownDimensionFails) {
  Capture cap;
  prot.kSpace().dimension(SEQ::DIM_1);
  EXPECT_EQ(reorder(), kError);
  EXPECT_TRUE(traced(cap, "fCalculateReordering: Unknown sequence dimension = 1  "));
}

TEST_F(KespReorder, BreastCoilChoosesTheLoopOrderBySlabOrientation) {
  constexpr double kDeg = 3.14159265358979323846 / 180.0;
  struct Case {
    const char* name;
    double sag, cor, tra, rotation_deg;
    long loopOrder;
  };
  const Case cases[] = {{"transversal", 0.0, 0.0, 1.0, 0.0, 1},
                        {"coronal", 0.0, 1.0, 0.0, 0.0, 2},
                        {"sagittal rotated 30", 1.0, 0.0, 0.0, 30.0, 1},
                        {"sagittal rotated 90", 1.0, 0.0, 0.0, 90.0, 2},
                        {"sagittal rotated -150", 1.0, 0.0, 0.0, -150.0, 1},
                        {"sagittal and transversal equal", 0.7, 0.0, 0.7, 0.0, 2}};
  make3D(16);
  useBreastCoil();
  for (const Case& c : cases) {
    prot.sliceSeries().aAt(0).normal(c.sag, c.cor, c.tra);
    prot.sliceSeries().aAt(0).inPlaneRotation(c.rotation_deg * kDeg);
    ASSERT_EQ(reorder(), kOk) << c.name;
    EXPECT_EQ(Reorder.getLoopOrder(), c.loopOrder) << c.name;
  }
}

// ---- kernel parameters ---------------------------------------------------------------------

TEST_F(KespReorder, FlowCompensationCodesSwitchTheKernelAxes) {
  struct Case {
    long code;
    bool read, phase, slice, partition;
  };
  const Case cases[] = {{2, true, true, true, true},  {4, true, false, false, false},
                        {8, false, false, true, true}, {16, true, false, true, true},
                        {1, false, false, false, false}};
  for (const Case& c : cases) {
    prot.flowComp()[0] = c.code;
    ASSERT_EQ(fSetKernelParameter(&prot, &lim, 64, 32, 1, 0), kOk);
    EXPECT_EQ(KESPKernel.getbFlowCompRead(), c.read) << c.code;
    EXPECT_EQ(KESPKernel.getbFlowCompPhase(), c.phase) << c.code;
    EXPECT_EQ(KESPKernel.getbFlowCompSliceSelection(), c.slice) << c.code;
    EXPECT_EQ(KESPKernel.getbFlowCompPartitionEncode(), c.partition) << c.code;
  }
}

TEST_F(KespReorder, LowFieldWaterExcitationLimitsTheGradientsAndUsesTheOffsetFrequency) {
  mrfw::cfg::system().b0_T = 0.35;
  prot.preparationPulses().fatSuppression(SEQ::WATER_EXCITATION);
  ASSERT_EQ(fSetKernelParameter(&prot, &lim, 64, 32, 1, 0), kOk);
  EXPECT_EQ(KESPKernel.geteWEMode(), SBBKESPKernel::WE_121_90);
  for (long i : {1L, 2L, 3L}) EXPECT_DOUBLE_EQ(KESPKernel.getMaxMagnitude(SEQ::GRAD_NORMAL, i), 4.0) << i;
  prot.kSpace().dimension(SEQ::DIM_3);
  ASSERT_EQ(fSetKernelParameter(&prot, &lim, 64, 32, 16, 8), kOk);
  EXPECT_EQ(KESPKernel.geteWEMode(), SBBKESPKernel::WE_11_medium);
  EXPECT_EQ(KESPKernel.getlKSpaceCenterPartition(), 8);
}

TEST_F(KespReorder, HighFieldWaterExcitationModeFollowsTheFatSuppressionCode) {
  prot.preparationPulses().fatSuppression(SEQ::WATER_EXCITATION);
  ASSERT_EQ(fSetKernelParameter(&prot, &lim, 64, 32, 1, 0), kOk);
  EXPECT_EQ(KESPKernel.geteWEMode(), SBBKESPKernel::WE_121_180);
  prot.preparationPulses().fatSuppression(16);
  ASSERT_EQ(fSetKernelParameter(&prot, &lim, 64, 32, 1, 0), kOk);
  EXPECT_EQ(KESPKernel.geteWEMode(), SBBKESPKernel::WE_11_180);
  // Other codes leave the mode as it was.
  prot.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_OFF);
  ASSERT_EQ(fSetKernelParameter(&prot, &lim, 64, 32, 1, 0), kOk);
  EXPECT_EQ(KESPKernel.geteWEMode(), SBBKESPKernel::WE_11_180);
}

TEST_F(KespReorder, AsymmetricEchoesDependOnFieldAndGradientSystem) {
  // The asymmetry before the echo that each contrast requests.
  struct Case {
    const char* name;
    double b0;
    double maxAmpl;
    long contrasts;
    double before0, before1;
  };
  const Case cases[] = {{"1.5 T, 35 mT/m", 1.494, 35.0, 2, 0.3359375, 0.3125},
                        {"1.5 T, 45 mT/m", 1.494, 45.0, 2, 0.3359375, 0.3359375},
                        {"3 T", 2.95, 35.0, 2, 0.3359375, 0.3359375}};
  for (const Case& c : cases) {
    mrfw::cfg::system().b0_T = c.b0;
    mrfw::cfg::system().grad.maxAmplAbsolute = c.maxAmpl;
    prot.contrasts(c.contrasts);
    ASSERT_EQ(fSetAsymmetry(&prot, eEchoModeAsymmetric), kOk) << c.name;
    EXPECT_DOUBLE_EQ(KESPKernel.getadReadOutAsym(0), c.before0) << c.name;
    EXPECT_DOUBLE_EQ(KESPKernel.getadReadOutAsym(1), c.before1) << c.name;
  }
  ASSERT_EQ(fSetAsymmetry(&prot, eEchoModeSymmetric), kOk);
  EXPECT_DOUBLE_EQ(KESPKernel.getadReadOutAsym(0), 0.5);
  EXPECT_DOUBLE_EQ(KESPKernel.getadReadOutAsym(1), 0.5);

  Capture cap;
  EXPECT_EQ(fSetAsymmetry(&prot, static_cast<eEchoMode>(2)), kError);
  EXPECT_TRUE(traced(cap, "fSetAsymmetry: Unknown echo mode 2 = 2  "));
}

} // namespace
} // namespace kesptest
