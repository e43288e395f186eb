// The angiography reordering: the partial-Fourier factors the sequence sets, and the rectangular
// table of a segmented protocol rounded to whole shots of one line per segment.
#include "protocol/MrProt.h"
#include "reorder/ReorderInfoAdvMRA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::set<long> linesOf(const ReorderInfo& r) {
  std::set<long> s;
  for (long i = 0; i < r.getNoOfReorderIndices(); ++i) s.insert(r.getLinNo(i));
  return s;
}
std::set<long> partitionsOf(const ReorderInfo& r) {
  std::set<long> s;
  for (long i = 0; i < r.getNoOfReorderIndices(); ++i) s.insert(r.getParNo(i));
  return s;
}

// A factor the sequence sets is the share the table keeps (the centre's side whole); -1.0 leaves
// the protocol's code (here 6/8), for both reorder methods.
TEST(ReorderInfoAdvMRA, KeepsThePartialFourierShareTheSequenceSets) {
  struct Case {
    double phase, slice;
    long lines, partitions; // kept of 192 x 48
  };
  const Case cases[] = {{0.8, 0.8, 154, 39}, {0.9, 0.9, 173, 44}, {1.0, 1.0, 192, 48},
                        {0.8, 1.0, 154, 48}, {-1.0, -1.0, 144, 36}};
  for (const bool bElliptic : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(bElliptic ? "reorder3dE " : "reorderKESP ") + std::to_string(c.phase) + " x " +
                   std::to_string(c.slice));
      MrProt prot;
      prot.kSpace().dimension(SEQ::DIM_3);
      prot.kSpace().phaseEncodingLines(192);
      prot.kSpace().partitions(48);
      prot.kSpace().phasePartialFourierFactor(SEQ::PF_6_8);
      prot.kSpace().slicePartialFourierFactor(SEQ::PF_6_8);
      ReorderInfoAdvMRA r(0x20000, -1);
      r.setPhasePartialFourierFactor(c.phase);
      r.setSlicePartialFourierFactor(c.slice);
      ASSERT_TRUE(bElliptic ? r.reorder3dE(&prot, nullptr) : r.reorderKESP(&prot, nullptr));
      EXPECT_EQ(r.getNoOfReorderIndices(), c.lines * c.partitions);
      const std::set<long> lines = linesOf(r), partitions = partitionsOf(r);
      EXPECT_EQ(static_cast<long>(lines.size()), c.lines);
      EXPECT_EQ(*lines.rbegin(), 191);
      EXPECT_EQ(static_cast<long>(partitions.size()), c.partitions);
      EXPECT_EQ(*partitions.rbegin(), 47);
      EXPECT_EQ(r.getPATLinesToMeasure(), c.lines);
      EXPECT_EQ(r.getPATPartitionsToMeasure(), c.partitions);
    }
}

// Segmented tables: lines / segments whole shots; the lines past them, the farthest from the
// centre, are left out; every kept line and partition once. Ascending: each run of `segments`
// entries is one shot at one partition, one line from each segment in order, and the centre line
// is kernel "segments before the centre" of its shot. Centric (and the rectangular reorder3dE
// table, always centric): the centre first.
TEST(ReorderInfoAdvMRA, RoundsTheLinesToWholeShotsOfOneLinePerSegment) {
  struct Case {
    const char* what;
    long dimension, lines, partitions, segments, reordering, pfCode;
    std::vector<long> dropped; // lines of the extent not measured
    long before;               // segments before the centre (ascending)
    bool elliptic = false;     // reorder3dE (rectangular: elliptical scanning off)
  };
  const Case cases[] = {
      {"64 lines, 8 segments", 2, 64, 1, 8, 1, SEQ::PF_OFF, {}, 4},
      {"64 lines, 5 segments", 2, 64, 1, 5, 1, SEQ::PF_OFF, {0, 1, 2, 63}, 2},
      {"64 lines, 9 segments", 2, 64, 1, 9, 1, SEQ::PF_OFF, {0}, 4},
      {"64 lines, 31 segments", 2, 64, 1, 31, 1, SEQ::PF_OFF, {0, 1}, 15},
      {"64 lines, 17 segments, centric", 2, 64, 1, 17, 2, SEQ::PF_OFF, {0, 1, 2, 3, 4, 5, 6, 58, 59, 60, 61, 62, 63}, 0},
      // 0.8 of 192: lines 38..191; 154 = 19 x 8 + 2, the two highest are the farthest.
      {"partial Fourier 0.8, 8 segments", 2, 192, 1, 8, 1, SEQ::PF_6_8, {190, 191}, 3},
      {"3D 16 x 4, 5 segments", 4, 16, 4, 5, 1, SEQ::PF_OFF, {0}, 2},
      {"reorder3dE 16 x 4, 5 segments", 4, 16, 4, 5, 2, SEQ::PF_OFF, {0}, 0, true},
      {"reorder3dE 64 x 4, 7 segments", 4, 64, 4, 7, 2, SEQ::PF_OFF, {0}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MrProt prot;
    prot.kSpace().dimension(static_cast<SEQ::Dimension>(c.dimension));
    prot.kSpace().phaseEncodingLines(c.lines);
    prot.kSpace().partitions(c.partitions);
    prot.kSpace().phasePartialFourierFactor(c.pfCode);
    prot.kSpace().reordering(c.reordering);
    prot.fastImaging().segments(c.segments);
    ReorderInfoAdvMRA r(0x20000, -1);
    if (c.pfCode != SEQ::PF_OFF) r.setPhasePartialFourierFactor(0.8);
    ASSERT_TRUE(c.elliptic ? r.reorder3dE(&prot, nullptr) : r.reorderKESP(&prot, nullptr));

    std::set<long> expected;
    for (long l = r.getFirstMeasuredLinNo(); l < c.lines; ++l)
      if (std::find(c.dropped.begin(), c.dropped.end(), l) == c.dropped.end()) expected.insert(l);
    const long lKept = static_cast<long>(expected.size());
    ASSERT_EQ(lKept % c.segments, 0);
    const long lShots = lKept / c.segments;
    EXPECT_EQ(linesOf(r), expected);
    EXPECT_EQ(r.getNoOfReorderIndices(), lKept * c.partitions);
    EXPECT_EQ(r.getPATLinesToMeasure(), lKept);
    EXPECT_EQ(r.getLinesPerSegment(), lShots);
    std::map<std::pair<long, long>, int> seen;
    for (long i = 0; i < r.getNoOfReorderIndices(); ++i) ++seen[{r.getLinNo(i), r.getParNo(i)}];
    EXPECT_EQ(static_cast<long>(seen.size()), r.getNoOfReorderIndices()) << "every line and partition once";

    if (c.reordering == 2) {
      EXPECT_EQ(r.getLinNo(0), r.getKSCenterLin());
      continue;
    }
    const std::vector<long> kept(expected.begin(), expected.end());
    for (long shot = 0; shot * c.segments < r.getNoOfReorderIndices(); ++shot) {
      const long lFirst = shot * c.segments;
      for (long seg = 0; seg < c.segments; ++seg) {
        const long lLine = r.getLinNo(lFirst + seg);
        ASSERT_EQ(r.getParNo(lFirst + seg), r.getParNo(lFirst)) << "shot " << shot;
        const long lPos = static_cast<long>(std::find(kept.begin(), kept.end(), lLine) - kept.begin());
        ASSERT_EQ(lPos / lShots, seg) << "shot " << shot << " line " << lLine;
      }
    }
    EXPECT_EQ(r.getNoOfSegmentsBeforeKSpaceCenter(), c.before);
    long i = 0;
    while (r.getLinNo(i) != r.getKSCenterLin()) ++i;
    EXPECT_EQ(i % c.segments, c.before);
  }
}

// More segments than lines: no whole shot fits, every line stays (the sequence refuses).
TEST(ReorderInfoAdvMRA, KeepsEveryLineWhenNoShotFits) {
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.kSpace().phaseEncodingLines(16);
  prot.fastImaging().segments(17);
  ReorderInfoAdvMRA r(0x20000, -1);
  ASSERT_TRUE(r.reorderKESP(&prot, nullptr));
  EXPECT_EQ(r.getNoOfReorderIndices(), 16);
  EXPECT_EQ(r.getPATLinesToMeasure(), 16);
}

// No segment count (a protocol past its limits): the centric table keeps every line and nothing
// divides by the count.
TEST(ReorderInfoAdvMRA, CentricTableWithoutSegmentsKeepsEveryLine) {
  for (long segments : {0L, -3L}) {
    SCOPED_TRACE(segments);
    MrProt prot;
    prot.kSpace().dimension(SEQ::DIM_3);
    prot.kSpace().phaseEncodingLines(16);
    prot.kSpace().partitions(4);
    prot.kSpace().reordering(2);
    prot.fastImaging().segments(segments);
    ReorderInfoAdvMRA r(0x20000, -1);
    ASSERT_TRUE(r.reorder3dE(&prot, nullptr));
    EXPECT_EQ(r.getNoOfReorderIndices(), 16 * 4);
    EXPECT_EQ(r.getPATLinesToMeasure(), 16);
  }
}

} // namespace
