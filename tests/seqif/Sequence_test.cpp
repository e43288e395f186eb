// The host's view of a loaded sequence: preparations in their call contexts, and AutoPrepContext.
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/SeqIF.h"
#include "seqif/Sequence.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the call-context word of every preparation and answers with a chosen status.
class ContextProbe : public SeqIF {
public:
  NLSStatus initialize(SeqLim*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus prepare(MrProt*, SeqLim* pLim, SeqExpo*) override {
    // Read during the call, since Sequence puts the old context back before the test could look.
    seen.push_back(pLim->mrfw_context());
    return NLSStatus(answer);
  }
  NLSStatus check(MrProt*, SeqLim*, SeqExpo*, SEQCheckMode*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus run(MrProt*, SeqLim*, SeqExpo*) override { return NLSStatus(mrfw::kSuccess); }

  std::vector<uint32_t> seen;
  NLS_STATUS answer = mrfw::kSuccess;
};

// A C entry point has no object to record into, hence the global; a test that uses it must clear
// it first.
std::vector<uint32_t> g_cContexts;
NLS_STATUS cPrep(MrProt*, SeqLim* pLim, SeqExpo*) {
  g_cContexts.push_back(pLim->mrfw_context());
  return 0xEE14000Du;
}

// A Sequence works on these limits and exports by reference and changes the limits when destroyed,
// so they belong to the fixture and outlive it.
struct SequenceTest : ::testing::Test {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  ContextProbe probe;
};

TEST_F(SequenceTest, PreparationsRunInTheirContextAndRestoreIt) {
  Sequence seq(&probe, lim, expo);
  struct Row {
    uint32_t before;
    bool (Sequence::*call)(MrProt*);
    uint32_t during;
  };
  // The call's own bit is added to what is already set: 0x4 before a scan time calculation gives
  // 0x4 | 0x8 = 0xC during it.
  const Row rows[] = {
      {0x0, &Sequence::prepare, 0x0},
      {0x0, &Sequence::prepareForBinarySearch, 0x1},
      {0x0, &Sequence::prepareForScanTimeCalculation, 0x8},
      {0x2, &Sequence::prepareForBinarySearch, 0x3}, // inside a protocol update the update bit stays
      {0x4, &Sequence::prepareForScanTimeCalculation, 0xC},
  };
  for (const Row& r : rows) {
    probe.seen.clear();
    lim.mrfw_setContext(r.before);
    EXPECT_TRUE((seq.*r.call)(&prot));
    ASSERT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(probe.seen[0], r.during);
    // The old word comes back whole, not just with the added bit cleared.
    EXPECT_EQ(lim.mrfw_context(), r.before);
  }
  // One preparation for each of the five rows, whichever entry was used.
  EXPECT_EQ(seq.mrfw_prepareCount(), 5);
}

TEST_F(SequenceTest, FailedPreparationAnswersFalseAndKeepsTheStatus) {
  Sequence seq(&probe, lim, expo);
  probe.answer = 0xE8250005u;
  EXPECT_FALSE(seq.prepareForBinarySearch(&prot));
  EXPECT_EQ(seq.mrfw_lastStatus(), 0xE8250005u);
  // The context is restored after a failure too; a bit left behind would mark the next preparation
  // wrongly.
  EXPECT_EQ(lim.mrfw_context(), 0u);
  EXPECT_FALSE(seq.prepare(nullptr));
}

TEST_F(SequenceTest, CEntryPointsAndMissingEntries) {
  g_cContexts.clear();
  mrfw::SeqEntryPoints entries;
  entries.prep = &cPrep;
  Sequence seq(entries, lim, expo);
  EXPECT_EQ(seq.getSeq(), nullptr);
  // False because cPrep answers a failure code; the recorded context shows that it did run, in the
  // binary-search context.
  EXPECT_FALSE(seq.prepareForBinarySearch(&prot));
  EXPECT_EQ(g_cContexts, std::vector<uint32_t>{0x1u});
  // An entry that was not supplied answers a failure status and is not called.
  EXPECT_EQ(seq.initialize(), 0xEE14000Du); // no init entry

  Sequence none(mrfw::SeqEntryPoints{}, lim, expo);
  EXPECT_FALSE(none.prepare(&prot));
}

TEST_F(SequenceTest, BufferAndLimitsKnowTheSequence) {
  {
    Sequence seq(&probe, lim, expo);
    EXPECT_EQ(seq.getSeq(), &probe);
    EXPECT_EQ(seq.getSEQ_BUFF()->getSeqLim(), &lim);
    EXPECT_EQ(seq.getSEQ_BUFF()->getSeqExpo(), &expo);
    // The constructor enters the sequence in the limits, and the destructor takes it out again.
    EXPECT_EQ(lim.mrfw_sequence(), &seq);
    EXPECT_EQ(seq.initialize(), mrfw::kSuccess);
  }
  EXPECT_EQ(lim.mrfw_sequence(), nullptr); // no dangling sequence after it is gone
}

TEST_F(SequenceTest, AutoPrepContextAddsTheUpdateBitForItsScope) {
  Sequence seq(&probe, lim, expo);
  // The value 0x2 matters most: the update bit is already set, so leaving the scope must keep it
  // and not simply clear it.
  for (uint32_t before : {0x0u, 0x1u, 0x2u, 0x8u}) {
    lim.mrfw_setContext(before);
    {
      AutoPrepContext ctx(&seq, &prot);
      EXPECT_EQ(lim.mrfw_context(), before | 0x2u);
      EXPECT_TRUE(lim.isContextPrepForMrProtUpdate());
      probe.seen.clear();
      seq.prepareForBinarySearch(&prot);
      // Both bits are present in a nested preparation: starting from 0x8, the scope gives 0xA, the
      // search 0xB, and then 0xA and 0x8 come back in turn.
      EXPECT_EQ(probe.seen.at(0), before | 0x3u);
      EXPECT_EQ(lim.mrfw_context(), before | 0x2u);
    }
    EXPECT_EQ(lim.mrfw_context(), before);
  }
  AutoPrepContext nothing(nullptr, &prot); // no sequence: nothing to mark
  // Still the 0x8 of the last round of the loop.
  EXPECT_EQ(lim.mrfw_context(), 0x8u);
}

} // namespace
