// Reordering tables: lines and partitions kept by partial Fourier, the acceleration lattice and the
// integrated reference band, in ascending or centric order, with their flags.
#include "protocol/MrProt.h"
#include "reorder/ReorderInfoKESP.h"
#include "trace/mrfw/TraceCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

namespace {

struct TableCase {
  std::string name;
  long lines;
  long pfCode;       // phase partial Fourier
  long reordering;   // 1 linear, 2 centric
  long patMode;      // 1 off
  long accelPE;
  long refLines;
  std::vector<long> expectLines;
  std::vector<long> expectRef;       // lines flagged as reference
  std::vector<long> expectRefAndIma; // lines flagged as reference and image
  long minPATLin;
};

MrProt protocol2D(const TableCase& c) {
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.kSpace().phaseEncodingLines(c.lines);
  prot.kSpace().phasePartialFourierFactor(c.pfCode);
  prot.kSpace().reordering(c.reordering);
  prot.PAT().PATMode(c.patMode);
  prot.PAT().AccelFactPE(c.accelPE);
  prot.PAT().RefLinesPE(c.refLines);
  prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
  return prot;
}

std::vector<long> flagged(const ReorderInfo& r, bool (ReorderInfo::*flag)(long) const) {
  std::vector<long> v;
  for (long i = 0; i < r.getNoOfReorderIndices(); ++i)
    if ((r.*flag)(i)) v.push_back(r.getLinNo(i));
  return v;
}

class ReorderTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(ReorderTable, LinesFlagsAndExtent) {
  const TableCase& c = GetParam();
  MrProt prot = protocol2D(c);
  ReorderInfoKESP r(0x20000, -1);
  ASSERT_TRUE(r.reorderKESP(&prot, nullptr));

  std::vector<long> lines;
  for (long i = 0; i < r.getNoOfReorderIndices(); ++i) {
    lines.push_back(r.getLinNo(i));
    EXPECT_EQ(r.getParNo(i), 0);
  }
  EXPECT_EQ(lines, c.expectLines);
  EXPECT_EQ(flagged(r, &ReorderInfo::isPATRefScan), c.expectRef);
  EXPECT_EQ(flagged(r, &ReorderInfo::isPATRefAndImaScan), c.expectRefAndIma);
  EXPECT_EQ(r.getKSCenterLin(), c.lines / 2);
  EXPECT_EQ(r.getLinesToMeasure(), c.lines);
  EXPECT_EQ(r.getHighestLinNo(), c.lines - 1);
  EXPECT_EQ(r.getPATLinesToMeasure(), static_cast<long>(c.expectLines.size()));
  EXPECT_EQ(r.getMinPATLinNo(), c.minPATLin);
  EXPECT_EQ(r.getNoOfPATRefLines(), static_cast<long>(c.expectRef.size()));

  // 2D: one partition, so the phase FT closes the last entry and every line is its own partition FT.
  const long n = r.getNoOfReorderIndices();
  for (long i = 0; i < n; ++i) {
    EXPECT_EQ(r.isPhaseFT(i), i == n - 1) << i;
    EXPECT_TRUE(r.isPartitionFT(i)) << i;
    EXPECT_EQ(r.isFirstScanInSlice(i), i == 0) << i;
    EXPECT_EQ(r.isLastScanInSlice(i), i == n - 1) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReorderTable,
    ::testing::Values(
        TableCase{"linear", 8, SEQ::PF_OFF, 1, 1, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}, 0},
        TableCase{"centric", 8, SEQ::PF_OFF, 2, 1, 1, 0, {4, 5, 3, 6, 2, 7, 1, 0}, {}, {}, 0},
        // Lattice of every second line around the centre 8, with the band 6..9 of 4 reference lines.
        TableCase{"pat", 16, SEQ::PF_OFF, 1, 2, 2, 4, {0, 2, 4, 6, 7, 8, 9, 10, 12, 14}, {6, 7, 8, 9}, {6, 8}, 0},
        // 6/8 keeps lines 4..15 of 16.
        TableCase{"partialFourier", 16, SEQ::PF_6_8, 1, 1, 1, 0, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}, {}, 4},
        // 5/8 of 16 keeps lines 6..15; the lattice of every third line through the centre 8.
        TableCase{"patPartialFourierCentric", 16, SEQ::PF_5_8, 2, 2, 3, 0, {8, 11, 14}, {}, {}, 8}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

TEST(ReorderInfo, ThreeDimensionalLoopOrderAndFTFlags) {
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.kSpace().phaseEncodingLines(2);
  prot.kSpace().partitions(3);
  for (long lLoopOrder : {1L, 2L}) {
    ReorderInfoKESP r(0x20000, -1);
    r.setSetting(1, lLoopOrder);
    ASSERT_TRUE(r.reorderKESP(&prot, nullptr));
    ASSERT_EQ(r.getNoOfReorderIndices(), 6);
    std::vector<std::pair<long, long>> entries;
    for (long i = 0; i < 6; ++i) entries.emplace_back(r.getLinNo(i), r.getParNo(i));
    if (lLoopOrder == 2) { // line major: partition fastest
      EXPECT_EQ(entries, (std::vector<std::pair<long, long>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
      EXPECT_EQ(flagged(r, &ReorderInfo::isPartitionFT), (std::vector<long>{0, 1})); // indices 2 and 5
      EXPECT_TRUE(r.isPartitionFT(2) && r.isPartitionFT(5));
      EXPECT_TRUE(r.isPhaseFT(3) && r.isPhaseFT(4) && r.isPhaseFT(5) && !r.isPhaseFT(2));
    } else { // partition major: line fastest
      EXPECT_EQ(entries, (std::vector<std::pair<long, long>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}));
      EXPECT_TRUE(r.isPhaseFT(1) && r.isPhaseFT(3) && r.isPhaseFT(5) && !r.isPhaseFT(0));
      EXPECT_TRUE(r.isPartitionFT(4) && r.isPartitionFT(5) && !r.isPartitionFT(3));
    }
    // The FT flags are reported only on the last average.
    r.setIsLastAverage(false);
    EXPECT_FALSE(r.isPhaseFT(5));
    EXPECT_FALSE(r.isPartitionFT(5));
    EXPECT_EQ(r.getKSCenterPar(), 1);
    EXPECT_EQ(r.getHighestParNo(), 2);
  }
}

// Segmented order (setting 2 = 5): each run of `segments` entries takes one line from each segment,
// so the centre line lies on the middle entry of its run; it needs the lines to fill the segments
// evenly and an ascending order, otherwise the table stays ascending.
TEST(ReorderInfo, SegmentedOrderSweepsKSpaceInEveryShot) {
  struct Case {
    const char* what;
    long lines, segments, pfCode, reordering;
    std::vector<long> firstShots; // the first 2 x segments lines
  };
  const Case cases[] = {
      {"16 lines, 4 segments", 16, 4, SEQ::PF_OFF, 1, {0, 4, 8, 12, 1, 5, 9, 13}},
      {"16 lines, 2 segments", 16, 2, SEQ::PF_OFF, 1, {0, 8, 1, 9}},
      {"one segment: ascending", 16, 1, SEQ::PF_OFF, 1, {0, 1}},
      {"lines not a multiple of the segments: ascending", 15, 4, SEQ::PF_OFF, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"centric: centric", 16, 4, SEQ::PF_OFF, 2, {8, 9, 7, 10, 6, 11, 5, 12}},
      {"partial Fourier 6/8 of 16: 12 lines from 4", 16, 4, SEQ::PF_6_8, 1, {4, 7, 10, 13, 5, 8, 11, 14}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MrProt prot;
    prot.kSpace().dimension(SEQ::DIM_2);
    prot.kSpace().phaseEncodingLines(c.lines);
    prot.kSpace().phasePartialFourierFactor(c.pfCode);
    prot.kSpace().reordering(c.reordering);
    prot.fastImaging().segments(c.segments);
    ReorderInfoKESP r(0x20000, -1);
    r.setSetting(1, 1);
    r.setSetting(2, 5);
    ASSERT_TRUE(r.reorderKESP(&prot, nullptr));
    std::vector<long> first, all;
    for (long i = 0; i < r.getNoOfReorderIndices(); ++i) all.push_back(r.getLinNo(i));
    first.assign(all.begin(), all.begin() + static_cast<long>(c.firstShots.size()));
    EXPECT_EQ(first, c.firstShots);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "every line once";
    if (c.lines == 16 && c.pfCode == SEQ::PF_OFF && c.reordering == 1 && c.segments > 1) {
      long centre = 0;
      while (r.getLinNo(centre) != r.getKSCenterLin()) ++centre;
      EXPECT_EQ(centre % c.segments, c.segments / 2) << "the centre line on the middle kernel of its shot";
    }
  }
}

TEST(ReorderInfo, EllipticalScanningDropsTheCorners) {
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.kSpace().phaseEncodingLines(8);
  prot.kSpace().partitions(8);
  ReorderInfoKESP r(0x20000, -1);
  ASSERT_TRUE(r.reorder3dE(&prot, nullptr));
  EXPECT_EQ(r.getNoOfReorderIndices(), 64); // elliptical scanning off: the whole rectangle
  prot.kSpace().ellipticalScanning(true);
  ASSERT_TRUE(r.reorder3dE(&prot, nullptr));
  long lInside = 0;
  for (long l = 0; l < 8; ++l)
    for (long p = 0; p < 8; ++p)
      if ((l - 4) * (l - 4) + (p - 4) * (p - 4) <= 16) ++lInside;
  EXPECT_EQ(r.getNoOfReorderIndices(), lInside);
  for (long i = 0; i < r.getNoOfReorderIndices(); ++i) {
    const long dl = r.getLinNo(i) - 4, dp = r.getParNo(i) - 4;
    EXPECT_LE(dl * dl + dp * dp, 16);
  }
}

TEST(ReorderInfo, PreparationRejectsWhatCannotBeMeasured) {
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.kSpace().phaseEncodingLines(128);
  prot.kSpace().phasePartialFourierFactor(SEQ::PF_6_8); // lines 32..127, centre 64
  prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
  prot.PAT().AccelFactPE(2);
  prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
  ReorderInfo r(0x20000, -1);

  prot.PAT().RefLinesPE(65); // band 32..96
  EXPECT_TRUE(r.prepareCalculation(&prot, nullptr));
  prot.PAT().RefLinesPE(66); // band 31..96 leaves the measured range
  EXPECT_FALSE(r.prepareCalculation(&prot, nullptr));
  EXPECT_EQ(r.getNLSStatus(), 0xEE14000Du);

  // A separate reference scan puts no band into the imaging scan.
  prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA);
  EXPECT_TRUE(r.prepareCalculation(&prot, nullptr));
  EXPECT_EQ(r.getNoOfPATRefLines(), 0);

  prot.PAT().AccelFactPE(0);
  EXPECT_FALSE(r.prepareCalculation(&prot, nullptr));
  prot.PAT().AccelFactPE(2);
  prot.kSpace().phaseEncodingLines(0);
  EXPECT_FALSE(r.prepareCalculation(&prot, nullptr));

  // More partitions than the data header numbers: refused with the count named.
  {
    MrProt prot3d;
    prot3d.kSpace().dimension(SEQ::DIM_3);
    prot3d.kSpace().phaseEncodingLines(64);
    prot3d.kSpace().partitions(514);
    mrfw::trace::setEcho(false);
    mrfw::trace::Capture cap;
    EXPECT_FALSE(r.prepareCalculation(&prot3d, nullptr));
    mrfw::trace::setEcho(true);
    std::string all;
    for (const auto& e : cap.entries()) all += e.text;
    EXPECT_THAT(all, testing::HasSubstr("514 partitions are outside"));
    prot3d.kSpace().partitions(512);
    EXPECT_TRUE(r.prepareCalculation(&prot3d, nullptr));
  }

  // More entries than the reordering may hold.
  prot.kSpace().phaseEncodingLines(128);
  ReorderInfoKESP small(10, -1);
  EXPECT_FALSE(small.reorderKESP(&prot, nullptr));
  EXPECT_EQ(small.getNoOfReorderIndices(), 0);
}

TEST(ReorderInfo, OutOfTableIndicesReadAsZero) {
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.kSpace().phaseEncodingLines(4);
  ReorderInfoKESP r(0x20000, -1);
  ASSERT_TRUE(r.reorderKESP(&prot, nullptr));
  EXPECT_EQ(r.getLinNo(-1), 0);
  EXPECT_EQ(r.getLinNo(4), 0);
  EXPECT_FALSE(r.isLastScanInSlice(4));
  // The table is the sequence's to edit: clearing flag B (bit 7 of byte 3) removes the phase FT.
  unsigned char* pBytes = reinterpret_cast<unsigned char*>(r.getReorderTable());
  pBytes[3 * 8 + 3] &= 0x7F;
  EXPECT_FALSE(r.isPhaseFT(3));
}


// A table is kept for the next preparation with the same inputs: every input changed alone (on a
// 3D and on a segmented 2D protocol) gives the table a fresh reordering builds, and so does the way
// back; an edit of the table by the sequence does not reach the kept one.
TEST(ReorderInfo, KeptTableFollowsEveryInput) {
  using Table = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Change {
    const char* what;
    void (*apply)(MrProt&, ReorderInfoKESP&);
  };
  const Change changes[] = {
      {"lines", [](MrProt& p, ReorderInfoKESP&) { p.kSpace().phaseEncodingLines(20); }},
      {"partitions", [](MrProt& p, ReorderInfoKESP&) { p.kSpace().partitions(6); }},
      {"dimension", [](MrProt& p, ReorderInfoKESP&) {
         p.kSpace().dimension(p.kSpace().dimension() == SEQ::DIM_3 ? SEQ::DIM_2 : SEQ::DIM_3);
       }},
      {"phase partial Fourier", [](MrProt& p, ReorderInfoKESP&) { p.kSpace().phasePartialFourierFactor(SEQ::PF_6_8); }},
      {"slice partial Fourier", [](MrProt& p, ReorderInfoKESP&) { p.kSpace().slicePartialFourierFactor(SEQ::PF_6_8); }},
      {"phase partial-Fourier factor", [](MrProt&, ReorderInfoKESP& r) { r.setPhasePFFactor(0.75); }},
      {"slice partial-Fourier factor", [](MrProt&, ReorderInfoKESP& r) { r.setSlicePFFactor(0.75); }},
      {"centric reordering", [](MrProt& p, ReorderInfoKESP&) { p.kSpace().reordering(2); }},
      {"centric order setting", [](MrProt&, ReorderInfoKESP& r) { r.setSetting(2, 2); }},
      {"loop order", [](MrProt&, ReorderInfoKESP& r) { r.setSetting(1, 2); }},
      {"parallel imaging off", [](MrProt& p, ReorderInfoKESP&) { p.PAT().PATMode(SEQ::PAT_MODE_NONE); }},
      {"acceleration", [](MrProt& p, ReorderInfoKESP&) { p.PAT().AccelFactPE(3); }},
      {"3D acceleration", [](MrProt& p, ReorderInfoKESP&) { p.PAT().AccelFact3D(1); }},
      {"separate reference scan", [](MrProt& p, ReorderInfoKESP&) { p.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA); }},
      {"reference lines", [](MrProt& p, ReorderInfoKESP&) { p.PAT().RefLinesPE(6); }},
      {"reference partitions", [](MrProt& p, ReorderInfoKESP&) { p.PAT().RefLines3D(2); }},
      {"segments", [](MrProt& p, ReorderInfoKESP&) { p.fastImaging().segments(2); }},
  };
  const auto base = [](bool b3D) {
    MrProt prot;
    prot.kSpace().dimension(b3D ? SEQ::DIM_3 : SEQ::DIM_2);
    prot.kSpace().phaseEncodingLines(16);
    prot.kSpace().partitions(8);
    prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
    prot.PAT().AccelFactPE(2);
    prot.PAT().AccelFact3D(2);
    prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
    prot.PAT().RefLinesPE(8);
    prot.PAT().RefLines3D(4);
    prot.fastImaging().segments(b3D ? 1 : 4);
    return prot;
  };
  const auto settings = [](ReorderInfoKESP& r, bool b3D) {
    r.setSetting(1, 1);
    r.setSetting(2, b3D ? 0 : 5);
  };
  const auto table = [](const ReorderInfo& r) {
    Table t;
    for (long i = 0; i < r.getNoOfReorderIndices(); ++i)
      t.emplace_back(r.getReorderTable()[i].word0, r.getReorderTable()[i].word1);
    return t;
  };
  // A fresh reordering's table of the protocol with the change.
  const auto fresh = [&](bool b3D, const Change* c) {
    MrProt prot = base(b3D);
    ReorderInfoKESP r(0x20000, -1);
    settings(r, b3D);
    if (c != nullptr) c->apply(prot, r);
    EXPECT_TRUE(r.reorderKESP(&prot, nullptr));
    return table(r);
  };
  std::vector<int> changed(std::size(changes), 0);
  for (bool b3D : {true, false}) {
    SCOPED_TRACE(b3D ? "3D" : "2D segmented");
    const Table baseTable = fresh(b3D, nullptr);
    MrProt prot = base(b3D);
    ReorderInfoKESP kept(0x20000, -1);
    settings(kept, b3D);
    ASSERT_TRUE(kept.reorderKESP(&prot, nullptr));
    ASSERT_EQ(table(kept), baseTable);
    kept.getReorderTable()[0].word0 &= ~0x80000000u; // the sequence edits its table
    kept.getReorderTable()[0].word1 = 0;
    ASSERT_TRUE(kept.reorderKESP(&prot, nullptr));
    EXPECT_EQ(table(kept), baseTable) << "an edit of the table";
    for (size_t k = 0; k < std::size(changes); ++k) {
      const Change& c = changes[k];
      SCOPED_TRACE(c.what);
      MrProt changedProt = base(b3D);
      c.apply(changedProt, kept);
      ASSERT_TRUE(kept.reorderKESP(&changedProt, nullptr));
      const Table t = table(kept);
      EXPECT_EQ(t, fresh(b3D, &c));
      if (t != baseTable) changed[k] = 1;
      settings(kept, b3D);
      kept.setPhasePFFactor(-1.0);
      kept.setSlicePFFactor(-1.0);
      ASSERT_TRUE(kept.reorderKESP(&prot, nullptr));
      EXPECT_EQ(table(kept), baseTable) << "back to the protocol";
    }
  }
  for (size_t k = 0; k < std::size(changes); ++k) EXPECT_TRUE(changed[k]) << changes[k].what << " changes no table";
}


// The acquired line and partition counts and the first lattice index of the extent agree with the
// table over a grid of extents, partial-Fourier codes, accelerations and reference bands.
TEST(ReorderInfo, AcquiredCountsMatchTheTable) {
  const long pfCodes[] = {SEQ::PF_OFF, SEQ::PF_7_8, SEQ::PF_6_8, SEQ::PF_5_8, SEQ::PF_HALF};
  for (bool bPartitions : {false, true}) {
    for (long n = 1; n <= 40; ++n)
      for (long pf : pfCodes)
        for (long accel = 1; accel <= 4; ++accel)
          for (long ref : {0L, 1L, 2L, 3L, 4L, 5L, 8L}) {
            MrProt prot;
            prot.kSpace().dimension(bPartitions ? SEQ::DIM_3 : SEQ::DIM_2);
            prot.kSpace().phaseEncodingLines(bPartitions ? 1 : n);
            prot.kSpace().partitions(bPartitions ? n : 1);
            (bPartitions ? prot.kSpace().slicePartialFourierFactor(pf) : prot.kSpace().phasePartialFourierFactor(pf));
            prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
            prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
            (bPartitions ? prot.PAT().AccelFact3D(accel) : prot.PAT().AccelFactPE(accel));
            (bPartitions ? prot.PAT().RefLines3D(ref) : prot.PAT().RefLinesPE(ref));
            ReorderInfoKESP r(0x20000, -1);
            if (!r.reorderKESP(&prot, nullptr)) continue; // a band outside the measured range
            std::vector<long> kept;
            for (long i = 0; i < r.getNoOfReorderIndices(); ++i) kept.push_back(bPartitions ? r.getParNo(i) : r.getLinNo(i));
            std::sort(kept.begin(), kept.end());
            kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
            const long first = bPartitions ? r.getFirstMeasuredParNo() : r.getFirstMeasuredLinNo();
            const long centre = bPartitions ? r.getKSCenterPar() : r.getKSCenterLin();
            long minOnLattice = first;
            for (long k = n - 1; k >= first; --k)
              if (((k - centre) % accel + accel) % accel == 0) minOnLattice = k;
            SCOPED_TRACE(testing::Message() << (bPartitions ? "partitions " : "lines ") << n << " pf " << pf
                                            << " accel " << accel << " ref " << ref);
            EXPECT_EQ(bPartitions ? r.getPATPartitionsToMeasure() : r.getPATLinesToMeasure(), static_cast<long>(kept.size()));
            EXPECT_EQ(bPartitions ? r.getMinPATParNo() : r.getMinPATLinNo(), minOnLattice);
          }
  }
}

} // namespace
