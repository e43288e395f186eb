// ulmrik's preparation and kernel calculation: the fit-down helper, the binary search's look-ups
// and its smaller protocol copy, the memory estimate, the echo asymmetry, the refusals (partial-
// Fourier reconstruction, slab overlap, RF spoiling, multiple series, slices beyond the array,
// an unknown dimension or nucleus, a TE too short for the gradients), and the reordering set-up.
#include "UlmrikSession.h"

#include "config/System.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using SEQ_ULMRIK::fitValueDownToIncrement;

constexpr NLS_STATUS kError = 0xee14000d;
constexpr NLS_STATUS kNegativeTEFill = 0xee14000b;

TEST(UlmrikHelpers, FitValueDownToIncrement) {
  struct Row {
    double min, max, value, inc, expected;
  };
  for (const Row& r : {Row{0, 3.6e9, 4005, 10, 4000}, Row{0, 95, 4000, 10, 90}, Row{5, 3, 4, 1, 3},
                       Row{0, 3.6e9, 4000, 10, 4000}, Row{0, 100, -5, 10, 0}, Row{2, 100, 7.5, 0, 7.5},
                       Row{0, 100, 19.9999999999, 10, 19.9999999999}, Row{0, 100, 19.99, 10, 10}}) {
    EXPECT_DOUBLE_EQ(fitValueDownToIncrement(r.min, r.max, r.value, r.inc), r.expected)
        << r.min << " " << r.max << " " << r.value << " " << r.inc;
  }
}

TEST(UlmrikHelpers, BinarySearchLookUps) {
  struct Row {
    bool b3D;
    long partitions;
    double fov, thickness;
    double readout, thick2D, partition;
  };
  for (const Row& r : {Row{false, 1, 250, 4.0, 180, 3, 3}, Row{false, 1, 59, 1.5, 59, 1.5, 1.5},
                       Row{true, 32, 280, 64, 280, 20, 2.0}, Row{true, 32, 120, 60, 120, 20, 1.875}}) {
    mrfw::resetForTest();
    UlmrikSession s;
    s.prot.kSpace().dimension(r.b3D ? SEQ::DIM_3 : SEQ::DIM_2);
    s.prot.kSpace().partitions(r.partitions);
    s.prot.sliceSeries().aAt(0).readoutFOV(r.fov);
    s.prot.sliceSeries().aAt(0).phaseFOV(r.fov);
    s.prot.sliceSeries().aAt(0).thickness(r.thickness);
    EXPECT_DOUBLE_EQ(s.u->getNextSmallerReadoutFOV(&s.prot), r.readout);
    EXPECT_DOUBLE_EQ(s.u->getNextSmallerPhaseFOV(&s.prot), r.readout);
    EXPECT_DOUBLE_EQ(s.u->getNextSmallerThickness(&s.prot), r.thick2D);
    EXPECT_DOUBLE_EQ(s.u->getNextSmallerPartitionThickness(&s.prot), r.partition);
  }
}

// During the binary search the kernel is timed first for the copy with the table's smaller field
// of view: a readout that fits the protocol's 179 mm but not the copy's 120 mm fails the search.
TEST(UlmrikPrepare, BinarySearchTimesTheSmallerCopyFirst) {
  mrfw::resetForTest();
  UlmrikSession s;
  s.small2d();
  s.prot.kSpace().baseResolution(512);
  s.bandwidth(900.0);
  s.prot.sliceSeries().aAt(0).readoutFOV(179.0);
  s.prot.sliceSeries().aAt(0).phaseFOV(179.0);
  // The readout amplitude grows as the field of view shrinks: find a bandwidth at which the
  // protocol prepares and its copy does not.
  bool found = false;
  for (double bw = 300.0; bw <= 1560.0 && !found; bw += 20.0) {
    s.bandwidth(bw);
    const NLS_STATUS normal = s.prep(0);
    const NLS_STATUS search = s.prep(1);
    if (normal < 0x40000000u && search >= 0x40000000u) found = true;
    // The copy is never the weaker one: what the search accepts prepares normally.
    if (search < 0x40000000u) {
      EXPECT_LT(normal, 0x40000000u) << bw;
    }
  }
  EXPECT_TRUE(found);
}

TEST(UlmrikPrepare, MemoryEstimate) {
  mrfw::resetForTest();
  UlmrikSession s;
  s.prot.kSpace().dimension(SEQ::DIM_2);
  s.prot.repetitions(0);
  s.prot.contrasts(1);
  s.prot.kSpace().baseResolution(256);
  s.prot.sliceSeries().size(10);
  s.prot.kSpace().interpolation2D(false);
  s.prot.physiology().phases(1);
  s.prot.PAT().PATMode(SEQ::PAT_MODE_NONE);
  s.expo.setNSet(1);
  s.expo.setMeasuredPELines(256);
  s.expo.setMeasured3dPartitions(1);
  s.expo.unsetVEXAMode(1);
  const long channels = s.prot.coilInfo().getNumOfUsedRxChan();
  const double expected = 256.0 * 256.0 * 10.0 * double(channels) / 131072.0;
  EXPECT_DOUBLE_EQ(s.u->calculateVEXAMemoryNeeded(&s.prot, &s.lim, &s.expo), expected);
  if (channels == 4) {
    EXPECT_DOUBLE_EQ(expected, 20.0);
  }
  // Interpolation doubles it; the 3D image memory adds its share.
  s.prot.kSpace().interpolation2D(true);
  EXPECT_DOUBLE_EQ(s.u->calculateVEXAMemoryNeeded(&s.prot, &s.lim, &s.expo), 2.0 * expected);
  s.expo.setVEXAMode(1);
  const double I = double(s.prot.kSpace().imagesPerSlab());
  EXPECT_DOUBLE_EQ(s.u->calculateVEXAMemoryNeeded(&s.prot, &s.lim, &s.expo),
                   2.0 * expected + I * 512.0 * 512.0 / 524288.0 * 10.0 * 10.0);
}

// Columns and centre column of the 0.3 asymmetric echo, and the asymmetry exported.
TEST(UlmrikKernel, EchoAsymmetry) {
  struct Row {
    long base, columns, centre;
  };
  for (const Row& r : {Row{256, 182, 54}, Row{384, 274, 82}, Row{512, 366, 110}}) {
    mrfw::resetForTest();
    UlmrikSession s;
    s.small2d();
    s.prot.kSpace().baseResolution(r.base);
    s.bandwidth(300.0);
    s.prot.te()[0] = 8000;
    s.prot.tr()[0] = 30000;
    ASSERT_LT(s.prep(), 0x40000000u) << r.base;
    EXPECT_EQ(s.u->getADC().getColumns(), r.columns);
    EXPECT_EQ(s.u->getADC().Mdh().getKSpaceCentreColumn(), r.centre);
    EXPECT_DOUBLE_EQ(s.expo.getAsymmetricEcho(0), double(r.centre) / double(r.columns));
  }
}

// A TE too short for the gradients between excitation and echo fails with the code the TE
// search reads as "TE too short"; with the TE raised the same protocol prepares.
TEST(UlmrikKernel, NegativeTEFillIsRefused) {
  struct Row {
    const char* what;
    bool b3D;
    long flowComp;
    long te;
  };
  for (const Row& r : {Row{"3D", true, 2, 1000}, Row{"2D", false, 2, 1000}, Row{"3D no flow comp", true, 1, 1000},
                       Row{"2D read only", false, 4, 1500}}) {
    mrfw::resetForTest();
    UlmrikSession s;
    if (r.b3D) s.small3d(); else s.small2d();
    s.prot.flowComp()[0] = r.flowComp;
    s.prot.te()[0] = r.te;
    EXPECT_EQ(s.prep(), kNegativeTEFill) << r.what;
    EXPECT_EQ(s.prep(1), kNegativeTEFill) << r.what;
    s.prot.te()[0] = 9000;
    EXPECT_LT(s.prep(), 0x40000000u) << r.what;
  }
}

// Only a TONE ramp pulse of 512 us above 2.5 T with fat-suppression code 2; else 1024 us.
TEST(UlmrikKernel, TonePulseDuration) {
  struct Row {
    double b0;
    long fat;
    long duration;
  };
  for (const Row& r : {Row{2.89, 2, 512}, Row{2.5, 2, 1024}, Row{2.89, 4, 1024}, Row{1.494, 2, 1024}}) {
    mrfw::resetForTest();
    mrfw::cfg::system().b0_T = r.b0;
    UlmrikSession s;
    s.small3d();
    s.prot.preparationPulses().fatSuppression(r.fat);
    (void)s.prep();
    EXPECT_EQ(s.u->getTONEPulse().getDuration(), r.duration) << r.b0 << " " << r.fat;
  }
}

// The refusals of the preparation, each with its code; every one leaves nothing to play.
TEST(UlmrikPrepare, Refusals) {
  struct Row {
    const char* what;
    void (*change)(MrProt&);
    uint32_t context;
    NLS_STATUS code;
  };
  const Row rows[] = {
      {"POCS code not offered", [](MrProt& p) { p.kSpace().POCS(8); }, 0, kError},
      {"POCS without adaptive combine", [](MrProt& p) { p.kSpace().POCS(4); }, 0, kError},
      {"3D slab overlap 10 %", [](MrProt& p) { p.sliceGroupList()[0].distanceFactor(-0.10); }, 0, kError},
      {"3D overlap below 3 images", [](MrProt& p) {
         p.kSpace().imagesPerSlab(8);
         p.sliceGroupList()[0].distanceFactor(-0.30);
       }, 0, kError},
      {"3D with fat saturation", [](MrProt& p) { p.preparationPulses().fatSuppression(1); }, 0, kError},
      {"RF spoiling off", [](MrProt& p) { p.fastImaging().RFSpoiling(0); }, 0, kError},
      {"RF spoiling off, binary search", [](MrProt& p) { p.fastImaging().RFSpoiling(0); }, 1, kError},
      {"multiple series off in 3D", [](MrProt& p) { p.multipleSeriesMode(1); }, 0, kError},
      {"phase partial Fourier 5/8", [](MrProt& p) { p.kSpace().phasePartialFourierFactor(2); }, 0, kError},
      {"129 slices", [](MrProt& p) {
         p.kSpace().dimension(SEQ::DIM_2);
         p.sliceSeries().size(129);
       }, 0, kError},
      {"1D", [](MrProt& p) { p.kSpace().dimension(SEQ::DIM_1); }, 0, kError},
  };
  for (const Row& r : rows) {
    mrfw::resetForTest();
    UlmrikSession s;
    s.small3d();
    r.change(s.prot);
    EXPECT_EQ(s.prep(r.context), r.code) << r.what;
    EXPECT_EQ(s.run(), kError) << r.what;
    EXPECT_EQ(s.check(), kError) << r.what;
  }
  // The overlaps that pass: at least 15 % and 3 images.
  for (auto [images, factor] : {std::pair<long, double>{32, -0.20}, std::pair<long, double>{8, -0.375}}) {
    mrfw::resetForTest();
    UlmrikSession s;
    s.small3d(64, images);
    s.prot.sliceGroupList()[0].distanceFactor(factor);
    EXPECT_LT(s.prep(), 0x40000000u) << images << " " << factor;
  }
}

// In the protocol update RF spoiling is switched on, and too short a TR is raised to the
// shortest the kernel plays; an ordinary preparation of that protocol then succeeds.
TEST(UlmrikPrepare, ProtocolUpdateSwitchesSpoilingOnAndRaisesTR) {
  mrfw::resetForTest();
  UlmrikSession s;
  s.small3d();
  s.prot.fastImaging().RFSpoiling(0);
  s.prot.tr()[0] = 5000;
  EXPECT_GE(s.prep(0), 0x40000000u);
  EXPECT_LT(s.prep(2), 0x40000000u);
  EXPECT_NE(static_cast<long>(s.prot.fastImaging().RFSpoiling()), 0);
  EXPECT_GT(s.prot.tr()[0], 5000);
  EXPECT_EQ(s.prot.tr()[0] % 100, 0);
  EXPECT_LT(s.prep(0), 0x40000000u);
  // 100 us less does not fit.
  s.prot.tr()[0] -= 100;
  EXPECT_GE(s.prep(0), 0x40000000u);
}

TEST(UlmrikPrepare, ConfigureReordering) {
  struct Row {
    bool b3D;
    long phase, slice;
    NLS_STATUS code;
    double phaseFactor;
  };
  for (const Row& r : {Row{false, 8, 2, 0x28140002u, 0.875}, Row{true, 4, 16, 0x28140002u, 0.8},
                       Row{true, 16, 2, kError, 1.0}, Row{true, 1, 16, kError, 0.8}}) {
    mrfw::resetForTest();
    UlmrikSession s;
    s.prot.kSpace().dimension(r.b3D ? SEQ::DIM_3 : SEQ::DIM_2);
    s.prot.kSpace().phasePartialFourierFactor(r.phase);
    s.prot.kSpace().slicePartialFourierFactor(r.slice);
    EXPECT_EQ(s.u->ConfigureReordering(&s.prot, &s.lim), r.code) << r.phase << " " << r.slice;
    EXPECT_DOUBLE_EQ(s.u->getPartialFourierPhase(), r.phaseFactor) << r.phase << " " << r.slice;
  }
}

// An unknown nucleus is refused softly, never an infinite readout gradient.
TEST(UlmrikKernel, UnknownNucleusIsRefused) {
  mrfw::resetForTest();
  UlmrikSession s;
  s.small2d();
  s.prot.txSpec().nucleusInfoArray()[0].nucleus("9Xx");
  EXPECT_GE(s.prep(), 0x40000000u);
  EXPECT_EQ(s.run(), kError);
}

} // namespace
