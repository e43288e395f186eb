// The rotating-strip kernel plays strip trains into the recorder: readouts only for the echoes
// of the strip, each readout labelled with its strip line, the first and last readout of the
// strip flagged in the data header; with another trajectory it plays as the kernel it derives
// from.
#include "KernelStrips.h"

#include "rt/MdhFlags.h"
#include "rt/mrfw/Recorder.h"
#include "sequtil/GSL.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kerneltest::StripTrain;
using mrfw::rt::Axis;

bool headerFlag(const mrfw::rt::ReadoutView& adc, int iBit) {
  const uint32_t w = adc.word32(iBit < 32 ? 8 : 12);
  return ((w >> (iBit % 32)) & 1u) != 0;
}

constexpr int kFirstInStrip = 40, kLastInStrip = 41, kFirstInSlice = 28, kLastInSlice = 29, kPATRef = 22;

TEST(MARLOKernelStrips, StripTrainsLabelTheirFirstAndLastReadout) {
  enum class Pat { None, Integrated };
  struct Row {
    const char* pszName;
    long lLines, lTurbo;
    long lPF;             // partial-Fourier code of the phase direction
    long lEarlierEchoes;  // echo time that many echoes before the centre echo's
    Pat ePat;
    long lStrip;          // strip of the train (kernel counter)
    bool bLastAcquisition, bPhaseCorrection;
    long lAcquired;       // readouts the strip keeps
  };
  const Row aRows[] = {
      {"32 lines, strip 0", 32, 32, SEQ::PF_OFF, 0, Pat::None, 0, true, false, 32},
      {"32 lines, 5/8, shortened by 7 echoes", 32, 32, SEQ::PF_5_8, 7, Pat::None, 0, false, false, 25},
      {"64 lines, PAT integrated", 64, 44, SEQ::PF_OFF, 0, Pat::Integrated, 3, false, false, 44},
      {"32 lines, last strip, last acquisition", 32, 32, SEQ::PF_OFF, 0, Pat::None, 7, true, false, 32},
      {"phase-correction kernel", 32, 32, SEQ::PF_OFF, 0, Pat::None, 0, true, true, 32},
  };
  for (const Row& r : aRows) {
    StripTrain t;
    t.strips(r.lLines, r.lTurbo, 8);
    t.s.prot.kSpace().phasePartialFourierFactor(r.lPF);
    if (r.ePat == Pat::Integrated) {
      t.s.prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
      t.s.prot.PAT().AccelFactPE(2);
      t.s.prot.PAT().AccelFact3D(1);
      t.s.prot.PAT().RefLinesPE(24);
      t.s.prot.PAT().RefLines3D(1);
      t.s.prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
    }
    ASSERT_TRUE(t.prepare(r.lEarlierEchoes)) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus() << " 0x"
                                             << t.reorder.getNLSStatus();
    const long ETL = t.reorder.getEchoTrainLength();
    ASSERT_EQ(ETL, r.lAcquired) << r.pszName;
    t.reorder.setReorderIndexOffset(ETL * r.lStrip);
    ASSERT_EQ(t.reorder.getCSorvel(), r.lStrip) << r.pszName;
    t.reorder.setIsLastAverage(r.bLastAcquisition);
    t.reorder.setIsPhaseCorrection(r.bPhaseCorrection);

    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << r.pszName;
    ASSERT_EQ(run.blockCount(), size_t(r.lTurbo + 1)) << r.pszName << ": every echo of the train plays";
    const auto readouts = run.readouts();
    ASSERT_EQ(readouts.size(), size_t(r.lAcquired)) << r.pszName << ": echoes past the strip play without readout";

    const std::vector<double> c = run.rfCentres();
    const double dStep = fGSLGetPEDeltaMoment(&t.s.prot);
    bool bAnyRef = false;
    for (long i = 0; i < r.lAcquired; ++i) {
      const auto& adc = readouts[size_t(i)];
      const long lLine = t.reorder.getLinNo(i);
      EXPECT_EQ(adc.word16(32), lLine) << r.pszName << " readout " << i;
      if (r.bPhaseCorrection) {
        EXPECT_EQ(lLine, t.reorder.getKSCenterLin()) << r.pszName;
      }
      EXPECT_EQ(adc.word16(38), 0) << r.pszName;
      EXPECT_EQ(adc.word16(48), i) << r.pszName;
      const bool bFirst = !r.bPhaseCorrection && i == 0;
      const bool bLast = !r.bPhaseCorrection && i == ETL - 1;
      EXPECT_EQ(headerFlag(adc, kFirstInStrip), bFirst) << r.pszName << " readout " << i;
      EXPECT_EQ(headerFlag(adc, kLastInStrip), bLast) << r.pszName << " readout " << i;
      EXPECT_EQ(headerFlag(adc, kFirstInSlice), i == 0 && r.lStrip == 0) << r.pszName << " readout " << i;
      EXPECT_EQ(headerFlag(adc, kLastInSlice), bLast && r.lStrip == 7 && r.bLastAcquisition)
          << r.pszName << " readout " << i;
      const bool bRef = t.reorder.isPATRefScan(i);
      bAnyRef = bAnyRef || bRef;
      EXPECT_EQ(headerFlag(adc, kPATRef), bRef) << r.pszName << " readout " << i;
      if (r.ePat == Pat::Integrated) {
        EXPECT_EQ(bRef, lLine % 2 == 1 && lLine >= 21 && lLine <= 43) << lLine;
      }
      // Phase moment of the strip line at the readout's echo.
      double dPhase = 0.0;
      const double tEcho = run.echoCentre(adc);
      for (long j = 0; j <= i + 1; ++j) {
        dPhase = -dPhase + run.moment(Axis::Phase, c[size_t(j)], j == i + 1 ? tEcho : c[size_t(j + 1)]);
      }
      const double dWanted = double(lLine - t.reorder.getKSCenterLin()) * dStep;
      EXPECT_NEAR(dPhase, dWanted, 1e-6 * (1.0 + std::fabs(dWanted))) << r.pszName << " readout " << i;
    }
    EXPECT_EQ(bAnyRef, r.ePat == Pat::Integrated) << r.pszName;
  }
}

// With a Cartesian protocol the strip kernel is the plain kernel: every echo acquired, no strip
// flags.
TEST(MARLOKernelStrips, CartesianTrainsPlayAsThePlainKernel) {
  StripTrain t;
  t.s.prot.kSpace().trajectory(SEQ::TRAJECTORY_CARTESIAN);
  t.s.prot.fastImaging().turboFactor(8);
  t.k.setEchoTrainLength(8);
  ASSERT_TRUE(t.prepare()) << std::hex << t.k.getNLSStatus() << " 0x" << t.reorder.getNLSStatus();
  mrfw::rt::ScopedRecorder rec;
  ASSERT_TRUE(t.run()) << std::hex << t.k.getNLSStatus();
  const auto readouts = rec.lastRun().readouts();
  ASSERT_EQ(readouts.size(), 8u);
  EXPECT_EQ(rec.lastRun().summary().blocksWithFindings, 0);
  for (size_t i = 0; i < readouts.size(); ++i) {
    EXPECT_FALSE(headerFlag(readouts[i], kFirstInStrip)) << i;
    EXPECT_FALSE(headerFlag(readouts[i], kLastInStrip)) << i;
    EXPECT_EQ(readouts[i].word16(32), t.reorder.getLinNo(long(i))) << i;
  }
}

// Continuous table movement with strips: the table update takes the strip counter of the header,
// so the slice is turned by pi x strip / strips (the header's swapped flag, bit 19, above 0.01
// rad); strip 0 keeps the slice's own orientation.
TEST(MARLOKernelStrips, TableMovementTurnsTheSliceByTheStrip) {
  for (const uint16_t uStrip : {uint16_t(0), uint16_t(2)}) {
    StripTrain t;
    t.s.prot.MDS().mode(MDS_ONCO);
    t.s.prot.tr()[0] = 1000000;
    ASSERT_TRUE(t.prepare()) << std::hex << t.k.getNLSStatus();
    t.k.setStripCounter(uStrip);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << std::hex << t.k.getNLSStatus();
    const auto readouts = rec.lastRun().readouts();
    ASSERT_EQ(readouts.size(), 32u);
    EXPECT_EQ(rec.lastRun().summary().blocksWithFindings, 0);
    for (size_t i = 0; i < readouts.size(); ++i) {
      EXPECT_EQ(readouts[i].word16(56), uStrip) << i;
      EXPECT_EQ(headerFlag(readouts[i], 19), uStrip != 0) << "strip " << uStrip << " readout " << i;
    }
  }
}

} // namespace
