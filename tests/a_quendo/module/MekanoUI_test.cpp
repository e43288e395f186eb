// quendo's protocol cards: the set-value chain through the card links (TE, TI, TR re-balanced by
// the TE/TR optimisation mode), the TE adjustment onto the limit grid, the TE/TR limit grids, the
// view-sharing region limits, the number words, and a second registration that keeps every chain
// free of recursion.
#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano.h"
#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano_UI.h"
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"
#include "seqif/Sequence.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using DoubleLink = MrUILinkLimited<double>;
using LongLink = MrUILinkLimited<long>;
using SelLink = MrUILinkSelection<unsigned>;

struct MekanoCard : ::testing::Test {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  std::unique_ptr<SeqIF> obj{fSEQCreateInstance()};
  cMekano* m = dynamic_cast<cMekano*>(obj.get());
  std::unique_ptr<Sequence> seq;

  void SetUp() override {
    seq = std::make_unique<Sequence>(obj.get(), lim, expo);
    ASSERT_FALSE(mrfw::isFailure(seq->initialize()));
    prot = mrfw::tools::buildDefaultProtocol(lim);
    mrfw::ui::links(lim).setProtocol(&prot);
  }
  // The loop's minimum TR after a binary-search preparation of the protocol as it stands.
  long loopTRMin() {
    (void)seq->prepareForBinarySearch(&prot);
    return std::max(m->getpRunLoop()->getlMinTRKernel_us(), m->getpRunLoop()->getlMinTRRunLoop_us());
  }
  long kernelTEMin() {
    (void)seq->prepareForBinarySearch(&prot);
    return m->getpKernel()->getalTEMin()[0];
  }
};

// A matrix change re-balances TE and TR by the mode; TE edits keep the TE the card set.
TEST_F(MekanoCard, MatrixAndTEEditsRebalanceByMode) {
  struct Row {
    long tom;
    long te, tr;       // before the edit, us
    bool teAtMin;      // TE ends at the kernel minimum
    bool trAtMin;      // TR ends at the loop minimum
    long teKept, trKept; // otherwise these stay (0: not checked)
  };
  const Row rows[] = {
      {SEQ::TOM_MIN_TE_TR, 5000, 20000, true, true, 0, 0},
      {SEQ::TOM_MIN_TE, 5000, 20000, true, false, 0, 20000},     // TR above its minimum stays
      {SEQ::TOM_MIN_TE, 5000, 100, true, true, 0, 0},            // TR below its minimum rises to it
      {SEQ::TOM_OFF, 5000, 20000, false, false, 5000, 20000},    // both fit: nothing moves
      {SEQ::TOM_OFF, 100, 100, true, true, 0, 0},                // both too short: raised
  };
  auto* matrix = _search<LongLink>(&lim, "matrix");
  ASSERT_NE(matrix, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tom);
    prot.TOM(r.tom);
    prot.te()[0] = r.te;
    prot.tr()[0] = r.tr;
    EXPECT_EQ(matrix->value(256, 0), 256);
    if (r.teAtMin) { EXPECT_EQ(prot.te()[0], kernelTEMin()); }
    if (r.teKept) { EXPECT_EQ(prot.te()[0], r.teKept); }
    if (r.trAtMin) { EXPECT_EQ(prot.tr()[0], loopTRMin()); }
    if (r.trKept) { EXPECT_EQ(prot.tr()[0], r.trKept); }
    EXPECT_TRUE(seq->prepare(&prot)) << "the edited protocol prepares";
  }

  // TE edited with minimum TE: the TE the card set stays; TR is still brought to its minimum.
  prot.TOM(SEQ::TOM_MIN_TE);
  prot.tr()[0] = 100;
  auto* te = _search<DoubleLink>(&lim, "te.0");
  te->value(3.0, 0);
  EXPECT_EQ(prot.te()[0], 3000);
  EXPECT_EQ(prot.tr()[0], loopTRMin());

  // Another mode (in phase): TE goes to the smallest allowed TE, TR is left alone.
  prot.TOM(32); // in phase
  prot.tr()[0] = 30000;
  matrix->value(192, 0);
  EXPECT_EQ(prot.te()[0], std::min(lim.getTE()[0].getMin(), lim.getTE()[0].getMax()));
  EXPECT_EQ(prot.tr()[0], 30000);
}

// TE adjustment: the smallest point of the grid running down from the maximum at or above both
// the request and the minimum; the maximum when the range is below one increment.
TEST_F(MekanoCard, TEAdjustmentOntoTheGrid) {
  struct Row {
    long min, max, inc;
    double request_ms;
    long expect_us;
  };
  const Row rows[] = {
      {1000, 2000, 100, 1.25, 1300}, {1000, 2000, 100, 0.0, 1000}, {1000, 2000, 100, 2.5, 2000},
      {1050, 2000, 100, 0.0, 1100}, // grid runs down from the maximum
      {2000, 1000, -100, 1.5, 1500}, // swapped bounds, negative increment
      {1500, 1520, 100, 0.0, 1520},  // range below one increment: the maximum
  };
  for (const Row& r : rows) {
    lim.getTE()[0].set(r.min, r.max, r.inc, r.min);
    EXPECT_DOUBLE_EQ(mekano_ui::adjustTE(prot, lim, r.request_ms), r.expect_us * 0.001) << r.request_ms;
    EXPECT_EQ(prot.te()[0], r.expect_us);
  }
}

TEST_F(MekanoCard, TEAndTRLimitGrids) {
  struct Row {
    long min, max, inc;
    bool ok;
    double first;
    int count;
  };
  const Row rows[] = {
      {1000, 2000, 100, true, 1.0, 11}, {1000, 1940, 100, true, 1.0, 10}, {1500, 1520, 100, true, 1.5, 1},
      {2000, 1000, 100, false, 0, 0},   {1000, 2000, 0, false, 0, 0},
  };
  auto* te = _search<DoubleLink>(&lim, "te.0");
  auto* tr = _search<DoubleLink>(&lim, "tr.0");
  for (const Row& r : rows) {
    lim.getTE()[0].set(r.min, r.max, r.inc, r.min);
    lim.getTR()[0].set(r.min, r.max, r.inc, r.min);
    for (DoubleLink* link : {te, tr}) {
      std::vector<MrLimit<double>> list(3);
      unsigned long mode = 0;
      EXPECT_EQ(link->getLimits(list, mode, 0), r.ok) << r.max;
      EXPECT_EQ(mode, 1u);
      if (!r.ok) continue;
      ASSERT_EQ(list.size(), 1u);
      EXPECT_DOUBLE_EQ(list[0].first, r.first);
      EXPECT_EQ(list[0].size(), r.count);
      EXPECT_EQ(list[0].flags, r.count == 1 ? 17u : 33u);
    }
  }
  // An index outside the array takes element 0.
  lim.getTE()[0].set(1000, 2000, 100, 1000);
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  EXPECT_TRUE(te->getLimits(list, mode, 99));
  EXPECT_EQ(list.at(0).size(), 11);
}

TEST(MekanoRegions, CentralRegionAAndSamplingDensityB) {
  // Without a sequence behind the link the handlers still give the fixed lists.
  SeqLim lim;
  MrProt prot;
  mrfw::ui::links(lim).setProtocol(&prot);
  auto* p = _search<DoubleLink>(&lim, "te.0");
  ASSERT_NE(p, nullptr);
  struct Row {
    double in, out;
  };
  for (const Row& r : {Row{65, 60}, Row{75.5, 70}, Row{70.5, 70.5}, Row{3, 4}, Row{100, 100}, Row{130, 100},
                       Row{33, 33}}) {
    prot.centralRegionA(r.in);
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    EXPECT_TRUE(mekano_ui::centralRegionAGetLimits(p, list, mode, 0));
    EXPECT_DOUBLE_EQ(prot.centralRegionA(), r.out) << r.in;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].size() + list[1].size(), 61);
    EXPECT_DOUBLE_EQ(list[1].last(), 100.0);
  }
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  EXPECT_TRUE(mekano_ui::samplingDensityBGetLimits(p, list, mode, 0));
  ASSERT_EQ(list.size(), 3u); // 0, 10, 20..50
  EXPECT_EQ(list[2].size(), 31);
  prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  EXPECT_TRUE(mekano_ui::samplingDensityBGetLimits(p, list, mode, 0));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_DOUBLE_EQ(list[2].first, 33.0);
}

TEST(MekanoNumberWords, SignAndLeadingZerosKept) {
  struct Row {
    double v;
    int decimals;
    intptr_t w[5];
  };
  const Row rows[] = {
      {2.5, 1, {127, 2, 46, 1, 5}},     {-0.5, 1, {399, 0, 46, 1, 5}}, {1.05, 2, {127, 1, 46, 2, 5}},
      {0.04, 2, {127, 0, 46, 2, 4}},    {-12.34, 2, {399, 12, 46, 2, 34}}, {7.0, 0, {127, 7, 32, 0, 0}},
      {-0.01, 1, {127, 0, 46, 1, 0}}, // rounds to zero: no sign
      {1e300, 1, {127, 0, 32, 0, 0}},   // too long for the buffer: refused, not overrun
  };
  for (const Row& r : rows) {
    intptr_t w[5] = {};
    EXPECT_EQ(mekano_ui::numberWords(w, r.v, r.decimals), w + 5);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(w[k], r.w[k]) << r.v << " word " << k;
  }
}

// Init a second time on the same limits: each chain still reaches the framework's handler once
// (no handler is its own predecessor) and an edit ends.
TEST_F(MekanoCard, SecondInitKeepsChainsNonRecursive) {
  ASSERT_FALSE(mrfw::isFailure(seq->initialize()));
  UIContainer* c = m->getUIContainer();
  for (const auto& [link, prev] : c->m_LongSet.m) EXPECT_NE(prev, &mekano_ui::chainSetLong) << link->mrfw_tag();
  for (const auto& [link, prev] : c->m_DoubleSet.m) {
    EXPECT_NE(prev, &mekano_ui::chainSetDouble) << link->mrfw_tag();
    EXPECT_NE(prev, &mekano_ui::samplingDensityBSetValue) << link->mrfw_tag();
  }
  for (const auto& [link, prev] : c->m_UnsignedSet.m) EXPECT_NE(prev, &mekano_ui::chainSetUnsigned) << link->mrfw_tag();
  for (const auto& [link, prev] : c->m_LongLimits.m) EXPECT_NE(prev, &mekano_ui::chainedGetLimitsLong);
  EXPECT_FALSE(c->m_LongSet.m.empty());
  prot.TOM(SEQ::TOM_MIN_TE_TR);
  EXPECT_EQ(_search<LongLink>(&lim, "matrix")->value(256, 0), 256);
  EXPECT_EQ(prot.tr()[0], loopTRMin());
  std::vector<MrLimit<long>> list;
  unsigned long mode = 0;
  EXPECT_TRUE(_search<LongLink>(&lim, "matrix")->getLimits(list, mode, 0));
  EXPECT_EQ(mode, 2u);
}

} // namespace

namespace {

// The timing table of time-resolved measurements: rows 1 to 10, an ellipsis and the last two when
// there are more than 12 measurements; the cycle of a triggered protocol; an empty text outside
// the dynamic mode.
TEST_F(MekanoCard, MeasurementTimingTable) {
  auto* meas = _search<LongLink>(&lim, "meas");
  ASSERT_NE(meas, nullptr);
  std::vector<intptr_t> args(mekano_ui::kTimingTableWords, -1);
  EXPECT_EQ(meas->toolTipId(args.data(), 0), 2u); // not the dynamic mode
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "");

  struct Row {
    long measurements;
    bool triggered;
    std::vector<long> numbers; // the measurement numbers of the rows, 0 for the ellipsis
  };
  const Row rows[] = {
      {20, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 19, 20}},
      {12, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {1, true, {1}},
      {100000, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 99999, 100000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.measurements);
    prot.kSpace().dynamicMode(8);
    prot.measurements(r.measurements);
    if (r.triggered) prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
    else prot.physiology().setPhysioMode(SEQ::SIGNAL_NONE, SEQ::METHOD_NONE);
    expo.setAngioDynTempRes(2.0);
    std::fill(args.begin(), args.end(), -1);
    ASSERT_EQ(meas->toolTipId(args.data(), 0), 6077u);
    if (r.triggered) {
      EXPECT_EQ(args[0], 6080);
      EXPECT_STREQ(reinterpret_cast<const char*>(args[1]), " 1.00"); // the simulated 1 s cycle
    } else {
      EXPECT_EQ(args[0], 1);
    }
    EXPECT_EQ(args[3], 6081);
    EXPECT_STREQ(reinterpret_cast<const char*>(args[4]), " 2.00");
    std::vector<long> numbers;
    std::size_t w = 11;
    for (; w + 1 < args.size() && args[w] != 0; w += 2) {
      if (args[w] == 6078) continue; // the lead-in row
      if (args[w] == 2) {
        numbers.push_back(0);
        continue;
      }
      ASSERT_EQ(args[w], 6079);
      numbers.push_back(std::atol(reinterpret_cast<const char*>(args[w + 1])));
    }
    EXPECT_EQ(args.at(w), 0);
    EXPECT_EQ(numbers, r.numbers);
  }
}

} // namespace

namespace {

// The handlers registered nowhere: without a predecessor the value is not stored but the timing
// is still re-balanced; the chained limits give nothing and set their mode word.
TEST_F(MekanoCard, UnregisteredHandlersWithoutPredecessors) {
  auto* matrix = _search<LongLink>(&lim, "matrix");
  prot.TOM(SEQ::TOM_MIN_TE_TR);
  prot.te()[0] = 5000;
  EXPECT_EQ(mekano_ui::spare::chainSetLong<3>(matrix, 256, 0), 256);
  EXPECT_EQ(prot.kSpace().baseResolution(), 128);
  EXPECT_EQ(prot.te()[0], kernelTEMin());
  std::vector<MrLimit<long>> list;
  unsigned long mode = 0;
  EXPECT_FALSE((mekano_ui::spare::chainedGetLimits<0, 2>(matrix, list, mode, 0)));
  EXPECT_EQ(mode, 2u);
  EXPECT_FALSE((mekano_ui::spare::chainedGetLimits<8, 1>(matrix, list, mode, 0)));
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(mekano_ui::spare::constant320() + mekano_ui::spare::constant47() + mekano_ui::spare::constant1(), 368u);
}

} // namespace

namespace {

// The steps after the chain: reconstruction mode by sampling density B, B snapped for a
// physiological method, and the time to centre from Hesk-Bolus.
TEST_F(MekanoCard, StepsAfterTheChain) {
  auto* b = _search<DoubleLink>(&lim, "angio_dyn_sampling_density_b");
  ASSERT_NE(b, nullptr);
  struct ModeRow {
    double b;
    long mode;
  };
  for (const ModeRow& r : {ModeRow{0.1, 1}, ModeRow{0.09, 2}, ModeRow{0.0, 2}, ModeRow{33.0, 1}}) {
    prot.samplingDensityB(r.b);
    (void)mekano_ui::samplingDensityBSetValue(b, r.b, 0);
    EXPECT_EQ(prot.angio().dynamicReconMode(), r.mode) << r.b;
  }

  auto* sig = _search<SelLink>(&lim, "sig_mode1");
  ASSERT_NE(sig, nullptr);
  struct SnapRow {
    double in, out;
  };
  for (const SnapRow& r : {SnapRow{26, 25}, SnapRow{26.5, 33}, SnapRow{34.5, 50}, SnapRow{0, 33}, SnapRow{-1, 33},
                           SnapRow{34, 33}}) {
    prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
    prot.samplingDensityB(r.in);
    (void)mekano_ui::sigMode1SetValue(sig, 0, 0); // an unknown option: only the steps act
    EXPECT_DOUBLE_EQ(prot.samplingDensityB(), r.out) << r.in;
  }
  prot.physiology().setPhysioMode(SEQ::SIGNAL_NONE, SEQ::METHOD_NONE);
  prot.samplingDensityB(26.0);
  (void)mekano_ui::sigMode1SetValue(sig, 0, 0);
  EXPECT_DOUBLE_EQ(prot.samplingDensityB(), 26.0); // no method: unchanged

  // Hesk-Bolus on: the time to centre becomes the loop's preparing-scan time; off leaves it.
  auto* hesk = _search<MrUILinkSelection<bool>>(&lim, "hesk_bolus");
  ASSERT_NE(hesk, nullptr);
  prot.timeToCenter(42.0);
  hesk->value(false, 0);
  EXPECT_DOUBLE_EQ(prot.timeToCenter(), 42.0);
  hesk->value(true, 0);
  EXPECT_TRUE(prot.kSpace().bolus());
  EXPECT_DOUBLE_EQ(prot.timeToCenter(), m->getpRunLoop()->getlPreparingTimeUsec() / 1e6);
}

// Time to centre: available only without a physiological method and with at most one segment.
TEST_F(MekanoCard, TimeToCenterAvailability) {
  auto* ttc = _search<DoubleLink>(&lim, "time_to_center");
  ASSERT_NE(ttc, nullptr);
  struct Row {
    bool triggered;
    long segments;
    bool available;
  };
  for (const Row& r : {Row{false, 1, true}, Row{true, 1, false}, Row{false, 2, false}}) {
    prot.physiology().setPhysioMode(r.triggered ? SEQ::SIGNAL_EKG : SEQ::SIGNAL_NONE,
                                    r.triggered ? SEQ::METHOD_TRIGGERING : SEQ::METHOD_NONE);
    prot.fastImaging().segments(r.segments);
    EXPECT_EQ(ttc->isAvailable(0), r.available) << r.triggered << " " << r.segments;
  }
}

} // namespace

namespace {

// TI raised onto a coarser TI grid lies further beyond the loop's minimum TI; TR (the loop's
// minimum of the protocol before TI moved, the same in every row) grows by exactly that surplus.
TEST_F(MekanoCard, TRTakesTheTISurplus) {
  prot.TOM(SEQ::TOM_OFF);
  prot.preparationPulses().inversion(SEQ::VOLUME_SELECTIVE);
  prot.fastImaging().segments(4);
  prot.te()[0] = 2000;
  std::vector<long> ti, tr;
  for (long inc : {1000L, 10000L, 50000L}) {
    SCOPED_TRACE(inc);
    lim.getTI()[0].set(0, 5000000, inc, 0);
    prot.ti()[0] = 1000;
    prot.tr()[0] = 5000;
    prot.kSpace().baseResolution(128);
    _search<LongLink>(&lim, "matrix")->value(256, 0);
    EXPECT_EQ(prot.ti()[0] % inc, 0);
    EXPECT_GE(prot.ti()[0], m->getpRunLoop()->getlMinTI_us());
    EXPECT_TRUE(seq->prepare(&prot));
    ti.push_back(prot.ti()[0]);
    tr.push_back(prot.tr()[0]);
  }
  EXPECT_LT(ti[0], ti[2]);
  for (std::size_t k = 1; k < ti.size(); ++k) EXPECT_EQ(tr[k] - tr[0], ti[k] - ti[0]) << k;
}

} // namespace
