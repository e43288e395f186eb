// The reference-line search (file-static form) against a reordering that accepts chosen counts,
// and against the stand-in's reordering.
#include "RuDaviduz/MrImaging/seq/a_kesp/Tamrix.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The stand-in's reordering, further restricted to the reference-line counts in `accept`
// (empty: no further restriction). Records every count it was asked about.
class PickyReorder : public ReorderInfo {
public:
  PickyReorder() : ReorderInfo(0x20000, -1) {}
  bool prepareCalculation(MrProt* pMrProt, SeqLim* pSeqLim) override {
    asked.push_back(pMrProt->PAT().RefLinesPE());
    const bool bBase = ReorderInfo::prepareCalculation(pMrProt, pSeqLim);
    return bBase && (accept.empty() || accept.count(pMrProt->PAT().RefLinesPE()) != 0);
  }
  std::set<long> accept;
  std::vector<long> asked;
};

MrProt patProtocol(long lLines, long lAccelPE, long lRefLines) {
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.kSpace().phaseEncodingLines(lLines);
  prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
  prot.PAT().AccelFactPE(lAccelPE);
  prot.PAT().RefLinesPE(lRefLines);
  prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
  return prot;
}

struct SearchCase {
  std::string name;
  long accelPE;
  long refLines;       // on entry
  long minRefLines;    // bound given to the search
  std::set<long> accept;
  bool expectResult;
  long expectRefLines; // after the search
};

class RefLineSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(RefLineSearch, FindsAnAcceptedCount) {
  const SearchCase& c = GetParam();
  MrProt prot = patProtocol(128, c.accelPE, c.refLines);
  SeqLim lim;
  PickyReorder ri;
  ri.accept = c.accept;
  EXPECT_EQ(fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, &ri, c.minRefLines), c.expectResult);
  EXPECT_EQ(prot.PAT().RefLinesPE(), c.expectRefLines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefLineSearch,
    ::testing::Values(
        SearchCase{"currentAccepted", 2, 30, 24, {}, true, 30},
        // Raised to 4 x 3 = 12 before the first test.
        SearchCase{"raisedToFourTimesAccel", 3, 10, 24, {12}, true, 12},
        SearchCase{"downward", 2, 40, 24, {33}, true, 33},
        // Nothing from 40 down to 24: upward finds 50.
        SearchCase{"upward", 2, 40, 24, {23, 50}, true, 50},
        // Neither side of 40: from the bound 24 downward to 23.
        SearchCase{"fromMinimum", 2, 40, 24, {9, 23}, true, 23},
        // A negative bound is 24: downward stops below 24, upward finds nothing, from 24 down to 8.
        SearchCase{"negativeBoundIs24", 2, 40, -1, {8}, true, 8},
        // Nothing acceptable: the protocol keeps its entry value.
        SearchCase{"failedKeepsEntryValue", 2, 40, 24, {7}, false, 40},
        SearchCase{"failedAfterRaiseKeepsEntryValue", 4, 10, 24, {3}, false, 10}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

TEST(RefLineSearch, ParallelImagingOffClearsTheReferenceLines) {
  MrProt prot = patProtocol(128, 2, 24);
  prot.PAT().PATMode(SEQ::PAT_MODE_NONE);
  SeqLim lim;
  EXPECT_TRUE(fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, nullptr, 24));
  EXPECT_EQ(prot.PAT().RefLinesPE(), 0);
}

TEST(RefLineSearch, WithoutReorderingFailsUnchanged) {
  MrProt prot = patProtocol(128, 2, 10);
  SeqLim lim;
  EXPECT_FALSE(fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, nullptr, 24));
  EXPECT_EQ(prot.PAT().RefLinesPE(), 10);
}

TEST(RefLineSearch, RotatingStripsOnlyAsksTheReordering) {
  MrProt prot = patProtocol(128, 2, 5);
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  SeqLim lim;
  PickyReorder ri;
  ri.accept = {6};
  EXPECT_FALSE(fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, &ri, 24));
  EXPECT_EQ(prot.PAT().RefLinesPE(), 5);
  EXPECT_EQ(ri.asked, (std::vector<long>{5}));
}

TEST(RefLineSearch, IntrinsicAveragingTakesTheCountFromTheReordering) {
  // Centre 64, highest line 127, lowest lattice line 0: min(2 x 2 x 31 + 2, 64, 32) = 32.
  MrProt prot = patProtocol(128, 2, 24);
  prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
  SeqLim lim;
  PickyReorder ri;
  EXPECT_TRUE(fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, &ri, 24));
  EXPECT_EQ(prot.PAT().RefLinesPE(), 32);
}

TEST(RefLineSearch, TheRegisteredReorderInitialisationRunsFirst) {
  static std::vector<std::string> calls;
  calls.clear();
  MrProt prot = patProtocol(128, 2, 24);
  SeqLim lim;
  PickyReorder ri;
  UIHandlersPAT saved = myUIHandlersPAT;
  myUIHandlersPAT.pInitializeReorderMethod = [](MrProt*, SeqLim*) {
    calls.push_back("init");
    return true;
  };
  EXPECT_TRUE(fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, &ri, 24));
  myUIHandlersPAT = saved;
  EXPECT_EQ(calls, (std::vector<std::string>{"init"}));
}

TEST(RefLineSearch, AgainstTheStandInReorderingWithPartialFourier) {
  // 6/8 of 128 lines measures 32..127: a band around the centre 64 holds at most 65 lines.
  MrProt prot = patProtocol(128, 2, 80);
  prot.kSpace().phasePartialFourierFactor(SEQ::PF_6_8);
  SeqLim lim;
  ReorderInfo ri(0x20000, -1);
  EXPECT_TRUE(fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, &ri, 24));
  EXPECT_EQ(prot.PAT().RefLinesPE(), 65);
  EXPECT_EQ(ri.getNoOfPATRefLines(), 65);

  // 4/8 measures 64..127: no band fits, not even 4 x 2 lines; the entry value stays.
  prot.kSpace().phasePartialFourierFactor(SEQ::PF_HALF);
  prot.PAT().RefLinesPE(30);
  EXPECT_FALSE(fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, &ri, 24));
  EXPECT_EQ(prot.PAT().RefLinesPE(), 30);
}

} // namespace
