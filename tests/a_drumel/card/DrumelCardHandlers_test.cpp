// drumel's card handlers on the limits' links: the phases recalculated after a change, the TR
// range, the selection solver in triggered mode and what Init leaves on the parameters.
#include "DrumelCard.h"

#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel.h"
#include "RuDaviduz/MrImaging/seq/a_drumel/a_drumel_UI.h"
#include "limits/ParLimArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using LongLink = MrUILinkLimited<long>;
using DoubleLink = MrUILinkLimited<double>;
using SelLink = MrUILinkSelection<unsigned>;

TEST(DrumelCardPhases, PhasesInTheScanWindow) {
  const struct {
    long window_ms, delay_us, tr_us, phases;
  } rows[] = {
      {1000, 100000, 50000, 18}, {1000, 1000000, 50000, 0}, {1000, 0, 70000, 14},
      {1000, 1500000, 50000, -10}, {1000, 0, 0, 0},         {2147483647, 0, 1, 2147483647000},
  };
  for (const auto& r : rows)
    EXPECT_EQ(drumelPhasesInScanWindow(r.window_ms, r.delay_us, r.tr_us), r.phases)
        << r.window_ms << " " << r.delay_us << " " << r.tr_us;
}

// Only drumel's handlers on limits that offer 1..512 phases: every phase-recalculating parameter
// sets "phys_phas" to what fits the scan window, through the framework's setter; "phys_phas" itself
// takes no value from the card.
struct PhaseRecalculation : ::testing::Test {
  SeqLim lim;
  MrProt prot;
  void SetUp() override {
    lim.setPhases(1, 512, 1, 1);
    lim.setTR(0, 100, 5000000, 50, 166000);
    lim.setSegments(1, 7, 1, 1);
    drumelRegisterUIHandlers(&lim);
    prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
    prot.physiology().scanWindow(SEQ::SIGNAL_EKG, 1000);
    prot.physiology().triggerDelay(SEQ::SIGNAL_EKG, 100000);
    prot.tr()[0] = 50000;
    mrfw::ui::links(lim).setProtocol(&prot);
  }
};

TEST_F(PhaseRecalculation, EveryEditRecalculatesThePhases) {
  auto* segments = _search<LongLink>(&lim, "segments");
  auto* delay = _search<LongLink>(&lim, "trig_delay1");
  auto* fov = _search<DoubleLink>(&lim, "readout_fov");
  auto* mode = _search<SelLink>(&lim, "sig_mode1");
  auto* tr = _search<DoubleLink>(&lim, "tr.0");
  auto* phases = _search<LongLink>(&lim, "phys_phas");
  ASSERT_TRUE(segments && delay && fov && mode && tr && phases);

  EXPECT_EQ(segments->value(3, 0), 3);
  EXPECT_EQ(prot.fastImaging().segments(), 3);
  EXPECT_EQ(prot.physiology().phases(), 18);

  (void)delay->value(0, 0);
  EXPECT_EQ(prot.physiology().phases(), 20);
  (void)tr->value(70.0, 0);
  EXPECT_EQ(prot.tr()[0], 70000);
  EXPECT_EQ(prot.physiology().phases(), 14);
  (void)fov->value(250.0, 0);
  EXPECT_EQ(prot.physiology().phases(), 14);
  (void)mode->value(mode->value(0), 0);
  EXPECT_EQ(prot.physiology().phases(), 14);

  // More phases than the limits offer: the most the limits allow; none: the fewest.
  prot.tr()[0] = 1000;
  (void)segments->value(1, 0);
  EXPECT_EQ(prot.physiology().phases(), 512);
  prot.tr()[0] = 50000;
  (void)delay->value(1000000, 0);
  EXPECT_EQ(prot.physiology().phases(), 1);

  (void)phases->value(7, 0);
  EXPECT_EQ(prot.physiology().phases(), 1);
}

TEST(DrumelCardTR, TRRange) {
  const uint32_t k33 = MrLimit<double>::EQUIDISTANT | MrLimit<double>::CLASS_1;
  const uint32_t k17 = MrLimit<double>::SINGLE | MrLimit<double>::CLASS_1;
  const struct {
    long min_us, inc_us;
    bool ok;
    double first, inc;
    int32_t count;
    uint32_t kind;
  } rows[] = {
      {10000, 1000, true, 10.0, 1.0, 4991, k33},  {6000000, 1000, true, 6000.0, 1.0, 1, k17},
      {100, 50, true, 0.1, 0.05, 99999, k33},     {4999500, 1000, true, 4999.5, 1.0, 1, k17},
      {10000, 0, false, 0.0, 1.0, 1, k17},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.min_us);
    SeqLim lim;
    lim.setTR(0, r.min_us, 5000000, r.inc_us, r.min_us);
    auto* tr = _search<DoubleLink>(&lim, "tr.0");
    ASSERT_NE(tr, nullptr);
    std::vector<MrLimit<double>> list(4);
    unsigned long verify = 0;
    EXPECT_EQ(drumelTRRange(tr, list, verify, 0), r.ok);
    EXPECT_EQ(verify, 1u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NEAR(list[0].first, r.first, 1e-9);
    EXPECT_NEAR(list[0].inc, r.inc, 1e-9);
    EXPECT_EQ(list[0].count, r.count);
    EXPECT_EQ(list[0].flags, r.kind);
  }
}

TEST(DrumelCardTR, IndexOutsideTheLimitsUsesTheFirstTR) {
  SeqLim lim;
  lim.setTR(0, 10000, 5000000, 1000, 10000);
  auto* tr = _search<DoubleLink>(&lim, "tr.0");
  std::vector<MrLimit<double>> list;
  unsigned long verify = 0;
  EXPECT_TRUE(drumelTRRange(tr, list, verify, 3));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_DOUBLE_EQ(list[0].first, 10.0);
  EXPECT_EQ(list[0].count, 4991);
  EXPECT_EQ(lim.getTR().getNLS_STATUSCode(), 0xEE210002u);
}

// After Init: the card's TR range on tr.0, phases offered as the special card allows, and the
// selection solver, which in triggered mode raises TR to its maximum.
TEST_F(DrumelCard, SelectionSolverInTriggeredMode) {
  init();
  ASSERT_TRUE(seq->prepare(&prot));
  auto* grad = link<SelLink>("grad_mode");
  ASSERT_NE(grad, nullptr);
  const struct {
    const char* name;
    long method;
    long prevPhases;
    long trAfter;
  } rows[] = {
      {"not triggered", SEQ::METHOD_NONE, 1, 166000},
      {"triggered", SEQ::METHOD_TRIGGERING, 1, 5000000},
      // A previous protocol without phases: no echo time to propose, and no division by zero.
      {"triggered, no phases before", SEQ::METHOD_TRIGGERING, 0, 5000000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    prot.tr()[0] = 166000;
    prot.physiology().setPhysioMode(r.method == SEQ::METHOD_NONE ? SEQ::SIGNAL_NONE : SEQ::SIGNAL_EKG, r.method);
    MrProt prev = prot;
    prev.physiology().phases(r.prevPhases);
    intptr_t list[100] = {};
    (void)grad->solve(list, nullptr, &prev, 0);
    EXPECT_EQ(prot.tr()[0], r.trAfter);
    EXPECT_NE(list[0], 0); // the changed parameter's entry
  }
}

TEST_F(DrumelCard, InitLeavesTheCardHandlers) {
  init();
  EXPECT_EQ(initStatus, 0x28140001u);
  auto* tr = link<DoubleLink>("tr.0");
  auto* phases = link<LongLink>("phys_phas");
  auto* segments = link<LongLink>("segments");
  ASSERT_TRUE(tr && phases && segments);
  std::vector<MrLimit<double>> list;
  unsigned long verify = 0;
  ASSERT_TRUE(tr->getLimits(list, verify, 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_DOUBLE_EQ(list[0].first, 0.1);
  EXPECT_NEAR(list[0].last(), 5000.0, 1e-6);
  // Without retrospective gating the card offers one phase: an edit brings the protocol to it.
  prot.physiology().phases(4);
  EXPECT_EQ(segments->value(2, 0), 2);
  EXPECT_EQ(prot.physiology().phases(), 1);
}

} // namespace
