// kesp's TE conflict solvers on the real TE minimum calculation: later echoes raised behind a
// longer earlier echo, earlier echoes lowered before a shorter later one, and the readout-mode
// change.
#include "CardFixture.h"

#include "protocol/mrfw/Bandwidth.h"

namespace kespui {
namespace {

class TEConflict : public Card {
protected:
  // Readouts of 1.92 ms (520 Hz/pixel at the default 128 columns) leave the echo times of these
  // cases their room.
  void SetUp() override {
    Card::SetUp();
    for (long c = 0; c < 16; ++c) prot.rxSpec().bandWidthPerPixel()[c] = 520.0;
    mrfw::fitDwellsToBandwidth(prot);
  }
  // TE minimum and fill per contrast of a protocol (us).
  void tables(const MrProt& p) {
    MrProt copy = p;
    fCalculateTEMin(&copy, &lim, &expo, seq.get(), teMin, fill);
  }
  void setTEs(std::initializer_list<long> te_us) {
    prot.contrasts(static_cast<long>(te_us.size()));
    long i = 0;
    for (long t : te_us) prot.te()[i++] = t;
  }
  long teMin[16] = {};
  long fill[16] = {};
};

TEST_F(TEConflict, RaiseMovesLaterEchoesOnTheRasterAndNeverTheFirst) {
  setTEs({2500, 4000, 6000});
  MrProt prior = prot;
  tables(prot);
  ASSERT_GT(teMin[1], 4000);  // the change left echo 1 too early
  intptr_t list[100] = {};
  ASSERT_EQ(link<LinkDouble>("bw.0")->solve(list, nullptr, &prior, 0), 129u);
  EXPECT_EQ(prot.te()[0], 2500);
  EXPECT_GE(prot.te()[1], teMin[1]);
  EXPECT_GE(prot.te()[2] - prot.te()[1], teMin[2] - teMin[1]);
  for (long c = 0; c < 3; ++c) EXPECT_EQ(prot.te()[c] % 10, 0) << c;
  EXPECT_NE(word(list, 0, 0), 0);  // the changed parameter is listed first
  // The same through the field of view and the slice thickness.
  for (const char* tag : {"readout_fov", "sl_thick"}) {
    prot = prior;
    EXPECT_EQ(link<LinkDouble>(tag)->solve(nullptr, nullptr, &prior, 0), 129u) << tag;
    EXPECT_EQ(prot.te()[0], 2500) << tag;
    EXPECT_GE(prot.te()[1], teMin[1]) << tag;
  }
}

TEST_F(TEConflict, RaisedEchoPushesTheLaterOnes) {
  setTEs({3000, 4500});
  MrProt prior = prot;
  prot.te()[0] = 5000;
  tables(prot);
  ASSERT_EQ(link<LinkDouble>("te.0")->solve(nullptr, nullptr, &prior, 0), 129u);
  EXPECT_EQ(prot.te()[0], 5000);
  EXPECT_EQ(prot.te()[1], teMin[1] + fill[0]);
}

TEST_F(TEConflict, LoweredEchoMovesTheEarlierOneOnlyBeyondTheFill) {
  setTEs({3000, 8000});
  MrProt prior = prot;
  tables(prior);
  ASSERT_GT(fill[1], 510);
  // Less than the fill: echo 0 stays.
  prot.te()[1] = 7990;
  ASSERT_EQ(link<LinkDouble>("te.0")->solve(nullptr, nullptr, &prior, 1), 129u);
  EXPECT_EQ(prot.te()[0], 3000);
  // 500 us more than the fill: echo 0 moves down by those 500 us.
  prot = prior;
  prot.te()[1] = prior.te()[1] - fill[1] - 500;
  ASSERT_EQ(link<LinkDouble>("te.0")->solve(nullptr, nullptr, &prior, 1), 129u);
  EXPECT_EQ(prot.te()[0], 2500);
  // Unchanged TE or one contrast: nothing to solve.
  prot = prior;
  EXPECT_EQ(link<LinkDouble>("te.0")->solve(nullptr, nullptr, &prior, 1), 0u);
  prot.contrasts(1);
  EXPECT_EQ(link<LinkDouble>("te.0")->solve(nullptr, nullptr, &prior, 0), 0u);
}

TEST_F(TEConflict, ReadoutModeSolverOnlyForBipolarToMonopolarWithContrasts) {
  setTEs({3000, 4000});
  prot.readOutMode(SEQ::READOUT_BIPOLAR);
  MrProt prior = prot;
  prot.readOutMode(SEQ::READOUT_MONOPOLAR);
  tables(prot);
  ASSERT_EQ(link<LinkSel>("readout_mode")->solve(nullptr, nullptr, &prior, 0), 129u);
  EXPECT_EQ(prot.te()[0], 3000);
  EXPECT_GE(prot.te()[1], std::max(4000L, teMin[1]));
  // Other changes, and single contrasts, are not its business.
  struct Row {
    long contrasts;
    SEQ::ReadOutMode before, after;
  };
  const Row rows[] = {{1, SEQ::READOUT_BIPOLAR, SEQ::READOUT_MONOPOLAR},
                      {2, SEQ::READOUT_MONOPOLAR, SEQ::READOUT_BIPOLAR},
                      {2, SEQ::READOUT_MONOPOLAR, SEQ::READOUT_MONOPOLAR}};
  for (const Row& r : rows) {
    prot.contrasts(r.contrasts);
    prot.readOutMode(r.before);
    prior = prot;
    prot.readOutMode(r.after);
    EXPECT_EQ(link<LinkSel>("readout_mode")->solve(nullptr, nullptr, &prior, 0), 0u);
  }
}

TEST_F(TEConflict, CheckCallbackGivesTheNeededTEsWithoutTheNegativeFillCheck) {
  setTEs({1000, 9000});
  tables(prot);
  bool bCheckDuringPrep = true;
  g_Accept = [&](const MrProt&) {
    bCheckDuringPrep = KESPKernel.getbPerformNegativeTEFillCheck();
    return true;
  };
  long out[128] = {};
  EXPECT_EQ(fTEMinSearchCallback(&prot, &lim, &expo, seq.get(), out), 1);
  EXPECT_FALSE(bCheckDuringPrep);
  EXPECT_TRUE(KESPKernel.getbPerformNegativeTEFillCheck());
  EXPECT_EQ(out[0], teMin[0]);  // TE 1000 is too short: the minimum
  EXPECT_EQ(out[1], 9000);      // TE 9000 is long enough: kept
  g_Accept = [](const MrProt&) { return false; };
  EXPECT_EQ(fTEMinSearchCallback(&prot, &lim, &expo, seq.get(), out), 0);
  EXPECT_TRUE(KESPKernel.getbPerformNegativeTEFillCheck());
}

} // namespace
} // namespace kespui
