// Turbo-spin-echo reordering: the trains' line order, the effective echo, skipped echoes, needed
// and valid echo times, refusals.
#include "protocol/MrProt.h"
#include "reorder/ReorderInfoMARLO.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

MrProt protocol(long lines, long turbo, long te, long partitions = 1) {
  MrProt prot;
  prot.kSpace().dimension(partitions > 1 ? SEQ::DIM_3 : SEQ::DIM_2);
  prot.kSpace().phaseEncodingLines(lines);
  prot.kSpace().partitions(partitions);
  prot.fastImaging().turboFactor(turbo);
  prot.te()[0] = te;
  return prot;
}

constexpr uint32_t kReadoutDisabled = 0x200u;

bool acquired(const ReorderInfo& r, long i) { return (r.getReorderTable()[i].word1 & kReadoutDisabled) == 0; }

struct TrainRow {
  const char* name;
  long lines, partitions, turbo, te, discarded;
  long trains, effectiveEcho, skippedLeading, skippedLast, neededTE;
};

// Every row: each kept line (and partition) is acquired exactly once, the k-space centre at the
// effective echo, skipped echoes at the ends of the train without readout.
TEST(ReorderInfoMARLO, TrainsPlaceTheCentreAtTheEffectiveEcho) {
  const TrainRow rows[] = {
      {"64 lines, 8 echoes", 64, 1, 8, 50000, 0, 8, 4, 0, 0, 50000},
      {"TE between echoes", 64, 1, 8, 56000, 0, 8, 5, 0, 0, 60000},
      {"two discarded echoes", 64, 1, 8, 50000, 2, 8, 2, 0, 0, 50000},
      {"TE beyond the train", 64, 1, 8, 500000, 0, 8, 7, 0, 0, 80000},
      {"uneven segments", 20, 1, 8, 10000, 0, 3, 0, 0, 0, 10000},
      {"fewer lines than echoes, early TE", 8, 1, 12, 30000, 0, 1, 4, 0, 4, 50000},
      {"fewer lines than echoes, late TE", 8, 1, 12, 90000, 0, 1, 8, 4, 0, 90000},
      {"fewer lines than echoes, middle", 8, 1, 12, 70000, 0, 1, 6, 2, 2, 70000},
      {"3D", 16, 4, 16, 80000, 0, 4, 7, 0, 0, 80000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = protocol(r.lines, r.turbo, r.te, r.partitions);
    ReorderInfoMARLO reo(-1, -1, -1);
    long alTE[128] = {};
    ASSERT_TRUE(reo.reorderMARLO(&prot, nullptr, 10000, r.discarded, alTE));
    EXPECT_EQ(reo.getNLSStatus(), 0x28140001u);
    EXPECT_EQ(reo.getEchoTrainLength(), r.turbo);
    EXPECT_EQ(reo.getNoOfTrains(), r.trains);
    EXPECT_EQ(reo.getEffectiveEcho(), r.effectiveEcho);
    EXPECT_EQ(reo.getSkippedLeadingEchoes(), r.skippedLeading);
    EXPECT_EQ(reo.getSkippedLastEchoes(), r.skippedLast);
    EXPECT_EQ(alTE[0], r.neededTE);
    ASSERT_EQ(reo.getNoOfReorderIndices(), r.trains * r.turbo);

    std::map<std::pair<long, long>, int> seen;
    bool bCentreSeen = false;
    for (long i = 0; i < reo.getNoOfReorderIndices(); ++i) {
      const long e = i % r.turbo;
      if (e < r.skippedLeading || e >= r.turbo - r.skippedLast) {
        EXPECT_FALSE(acquired(reo, i)) << i;
      }
      // The kernels switch the readout of an echo off on the free bit 1: every echo that reads
      // nothing carries it, and no other.
      EXPECT_EQ(reo.isFreeBit1(i), !acquired(reo, i)) << i;
      if (!acquired(reo, i)) continue;
      ++seen[{reo.getLinNo(i), reo.getParNo(i)}];
      if (reo.getLinNo(i) == reo.getKSCenterLin() && reo.getParNo(i) == reo.getKSCenterPar()) {
        bCentreSeen = true;
        EXPECT_EQ(e, r.effectiveEcho);
      }
    }
    EXPECT_TRUE(bCentreSeen);
    EXPECT_EQ(long(seen.size()), r.lines * r.partitions);
    for (const auto& [point, n] : seen) EXPECT_EQ(n, 1) << point.first << "/" << point.second;
  }
}

TEST(ReorderInfoMARLO, LinesOfATrainRunAcrossTheSegments) {
  MrProt prot = protocol(64, 8, 50000);
  ReorderInfoMARLO reo(-1, -1, -1);
  long alTE[128] = {};
  ASSERT_TRUE(reo.reorderMARLO(&prot, nullptr, 10000, 0, alTE));
  // Train 3: echo e acquires line 8 e + 3 (segments of 8 lines, centre segment 4 at echo 4).
  for (long e = 0; e < 8; ++e) EXPECT_EQ(reo.getLinNo(3 * 8 + e), 8 * e + 3) << e;
  EXPECT_TRUE(reo.isFirstScanInSlice(0));
  EXPECT_TRUE(reo.isLastScanInSlice(63));
}

TEST(ReorderInfoMARLO, NeededTEOfEveryContrast) {
  MrProt prot = protocol(64, 16, 40000);
  prot.contrasts(3);
  prot.te()[1] = 121000;
  prot.te()[2] = 900000;
  ReorderInfoMARLO reo(-1, -1, -1);
  long alTE[128] = {};
  ASSERT_TRUE(reo.reorderMARLO(&prot, nullptr, 10000, 1, alTE));
  // Three contrasts share the 16 echoes, five each (after the discarded one): 20..60, 70..110 and
  // 120..160 ms; each TE goes to the nearest echo of its own share.
  EXPECT_EQ(alTE[0], 40000);
  EXPECT_EQ(alTE[1], 110000) << "the last echo of the second contrast's share";
  EXPECT_EQ(alTE[2], 160000) << "the last echo of the third contrast's share";
  // The capacity of the eight-argument form bounds what is written.
  long alTwo[2] = {-1, -1};
  ASSERT_TRUE(reo.reorderMARLO(&prot, nullptr, 10000, 1, alTwo, 16, -1, 1));
  EXPECT_EQ(alTwo[0], 40000);
  EXPECT_EQ(alTwo[1], -1);
}

// Every contrast reads every line once on its own echoes of the trains, labelled with its echo
// counter, its centre line at the echo its TE asks for; a train too short for the contrasts is
// refused.
TEST(ReorderInfoMARLO, EveryContrastReadsEveryLineOnItsOwnEchoes) {
  struct Row {
    const char* name;
    long lines, turbo, contrasts;
    std::vector<long> te, neededTE;
  } rows[] = {
      {"two contrasts, 16 echoes", 64, 16, 2, {30000, 120000}, {30000, 120000}},
      {"three contrasts, 7 echoes (one left over)", 32, 7, 3, {10000, 40000, 60000}, {10000, 40000, 60000}},
      {"two contrasts, fewer lines than echoes", 4, 12, 2, {20000, 90000}, {30000, 90000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = protocol(r.lines, r.turbo, r.te[0]);
    prot.contrasts(r.contrasts);
    for (size_t c = 0; c < r.te.size(); ++c) prot.te()[c] = r.te[c];
    ReorderInfoMARLO reo(-1, -1, -1);
    long alTE[128] = {};
    ASSERT_TRUE(reo.reorderMARLO(&prot, nullptr, 10000, 0, alTE));
    const long E = r.turbo, Es = E / r.contrasts;
    std::map<std::pair<long, long>, long> seen; // (contrast, line) -> reads
    for (long i = 0; i < reo.getTotalNoOfReorderIndices(); ++i) {
      if (!acquired(reo, i)) continue;
      const long c = reo.getEcoNo(i), e = i % E;
      ASSERT_GE(e, c * Es) << i;
      ASSERT_LT(e, (c + 1) * Es) << i;
      ++seen[{c, reo.getLinNo(i)}];
      if (reo.getLinNo(i) == r.lines / 2) {
        EXPECT_EQ((e + 1) * 10000, alTE[c]) << "centre of contrast " << c;
      }
    }
    EXPECT_EQ(static_cast<long>(seen.size()), r.contrasts * r.lines);
    for (const auto& [key, n] : seen) EXPECT_EQ(n, 1) << "contrast " << key.first << " line " << key.second;
    for (long c = 0; c < r.contrasts; ++c) EXPECT_EQ(alTE[c], r.neededTE[size_t(c)]) << c;
  }
  MrProt tooMany = protocol(64, 2, 10000);
  tooMany.contrasts(3);
  ReorderInfoMARLO reo(-1, -1, -1);
  long alTE[128] = {};
  EXPECT_FALSE(reo.reorderMARLO(&tooMany, nullptr, 10000, 0, alTE));
}

TEST(ReorderInfoMARLO, ValidTEs) {
  struct Row {
    const char* name;
    long lines, turbo, discarded, contrast, capacity;
    std::vector<long> expect;
  } rows[] = {
      {"whole train", 64, 4, 0, 0, 2560, {10000, 20000, 30000, 40000}},
      {"after a discarded echo", 64, 4, 1, 0, 2560, {20000, 30000, 40000, 50000}},
      {"capacity", 64, 4, 0, 0, 2, {10000, 20000}},
      {"fewer lines than echoes", 8, 12, 0, 0, 2560, {50000, 60000, 70000, 80000, 90000}},
      {"contrast not in the protocol", 64, 4, 0, 1, 2560, {}},
      {"no capacity", 64, 4, 0, 0, 0, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = protocol(r.lines, r.turbo, 10000);
    ReorderInfoMARLO reo(-1, -1, -1);
    std::vector<long> v(2560, -1);
    const long n = reo.getValidTEs(&prot, nullptr, 10000, r.discarded, r.contrast, v.data(), r.capacity);
    ASSERT_EQ(n, long(r.expect.size()));
    v.resize(size_t(n));
    EXPECT_EQ(v, r.expect);
  }
}

TEST(ReorderInfoMARLO, RefusesWhatCannotBeReordered) {
  long alTE[128] = {};
  struct Row {
    const char* name;
    long lines, turbo, echoSpacing;
  } rows[] = {{"echo spacing 0", 64, 8, 0}, {"negative echo spacing", 64, 8, -100}, {"turbo factor 0", 64, 0, 10000},
              {"no lines", 0, 8, 10000}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = protocol(r.lines, r.turbo, 50000);
    ReorderInfoMARLO reo(-1, -1, -1);
    EXPECT_FALSE(reo.reorderMARLO(&prot, nullptr, r.echoSpacing, 0, alTE));
    EXPECT_EQ(reo.getNLSStatus(), 0xEE14000Du);
    EXPECT_EQ(reo.getNoOfReorderIndices(), 0);
    long v[4] = {};
    EXPECT_EQ(reo.getValidTEs(&prot, nullptr, r.echoSpacing, 0, 0, v, 4), 0);
  }
  MrProt prot = protocol(64, 8, 50000);
  ReorderInfoMARLO reo(-1, -1, -1);
  EXPECT_FALSE(reo.reorderMARLO(&prot, nullptr, 10000, 0, nullptr));
  ReorderInfoMARLO bounded(-1, 4, -1);
  EXPECT_FALSE(bounded.prepareCalculationMARLO(&prot, nullptr)) << "train longer than the echo bound";
  EXPECT_TRUE(bounded.prepareCalculationMARLO(&prot, nullptr, 4));
  EXPECT_EQ(bounded.getEchoTrainLength(), 4);
}

TEST(ReorderInfoMARLO, DEFTSwitchIsKeptAndLeavesTheTable) {
  MrProt prot = protocol(64, 8, 50000);
  ReorderInfoMARLO a(-1, -1, -1), b(-1, -1, -1);
  b.setDEFT(true);
  EXPECT_TRUE(b.isDEFT());
  EXPECT_FALSE(a.isDEFT());
  long alTE[128] = {};
  ASSERT_TRUE(a.reorderMARLO(&prot, nullptr, 10000, 0, alTE));
  ASSERT_TRUE(b.reorderMARLO(&prot, nullptr, 10000, 0, alTE));
  for (long i = 0; i < 64; ++i) EXPECT_EQ(a.getLinNo(i), b.getLinNo(i));
}

// The run tells the reordering its train through the reorder-index offset (E x train); the
// per-index queries then take the echo index of that train.
TEST(ReorderInfoMARLO, OffsetSelectsTheTrainOfTheEchoIndex) {
  MrProt prot = protocol(64, 8, 50000);
  ReorderInfoMARLO reo(-1, -1, -1);
  long alTE[128] = {};
  ASSERT_TRUE(reo.reorderMARLO(&prot, nullptr, 10000, 0, alTE));
  ASSERT_EQ(reo.getTotalNoOfReorderIndices(), 64);
  std::vector<long> whole;
  for (long i = 0; i < 64; ++i) whole.push_back(reo.getLinNo(i));
  const ReorderInfo& base = reo;
  for (long t = 0; t < 8; ++t) {
    reo.setReorderIndexOffset(8 * t);
    EXPECT_EQ(reo.getReorderIndexOffset(), 8 * t);
    for (long e = 0; e < 8; ++e) {
      EXPECT_EQ(base.getLinNo(e), whole[size_t(8 * t + e)]) << t << "/" << e;
      EXPECT_EQ(base.getLinNo(e), 8 * e + t) << t << "/" << e;
    }
  }
  // Flags follow the offset: the last scan in the slice is echo 7 of the last train.
  reo.setReorderIndexOffset(56);
  EXPECT_TRUE(base.isLastScanInSlice(7));
  EXPECT_FALSE(base.isFirstScanInSlice(0));
  EXPECT_EQ(base.getLinNo(8), 0) << "beyond the table";
  reo.setReorderIndexOffset(0);
  EXPECT_TRUE(base.isFirstScanInSlice(0));
  EXPECT_FALSE(base.isLastScanInSlice(7));

  // The offset is clamped to the table; a new preparation starts again at 0.
  struct Row {
    long offset, expect;
  } rows[] = {{-5, 0}, {63, 63}, {64, 63}, {1000000, 63}};
  for (const auto& r : rows) {
    reo.setReorderIndexOffset(r.offset);
    EXPECT_EQ(reo.getReorderIndexOffset(), r.expect) << r.offset;
  }
  ASSERT_TRUE(reo.reorderMARLO(&prot, nullptr, 10000, 0, alTE));
  EXPECT_EQ(reo.getReorderIndexOffset(), 0);
  ReorderInfoMARLO empty(-1, -1, -1);
  empty.setReorderIndexOffset(16);
  EXPECT_EQ(empty.getReorderIndexOffset(), 0) << "no table";
}

// A derived reordering answers the per-index queries for callers that hold the base.
TEST(ReorderInfoMARLO, DerivedQueriesAreReachedThroughTheBase) {
  struct Mirrored : ReorderInfoMARLO {
    Mirrored() : ReorderInfoMARLO(-1, -1, -1) {}
    long getLinNo(long i) const override { return 1000 + i; }
    bool isFreeBit1(long i) const override { return i == 3; }
    long getTotalNoOfReorderIndices() const override { return 7; }
  } derived;
  const ReorderInfo& base = derived;
  EXPECT_EQ(base.getLinNo(5), 1005);
  EXPECT_TRUE(base.isFreeBit1(3));
  EXPECT_FALSE(base.isFreeBit1(2));
  EXPECT_EQ(base.getTotalNoOfReorderIndices(), 7);
  derived.setReorderIndexOffset(9);
  EXPECT_EQ(derived.getReorderIndexOffset(), 6) << "clamped to the derived total";
}

TEST(ReorderInfoMARLO, RunFlagsAreKept) {
  ReorderInfoMARLO reo(-1, -1, -1);
  EXPECT_FALSE(reo.isPhaseCorrection());
  EXPECT_FALSE(reo.isOddAcquisition());
  EXPECT_TRUE(reo.isLastAverage());
  reo.setIsPhaseCorrection(true);
  reo.setIsOddAcquisition(true);
  reo.setIsLastAverage(false);
  EXPECT_TRUE(reo.isPhaseCorrection());
  EXPECT_TRUE(reo.isOddAcquisition());
  EXPECT_FALSE(reo.isLastAverage());
}

} // namespace
