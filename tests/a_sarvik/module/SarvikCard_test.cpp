// sarvik's protocol cards after Init, edited through the card links of the default protocol: the
// registrations and kept handlers, the number and duration words, TE onto the limit grid, the
// set-value follow-ups (TE mode, contrasts, reordering, lines per shot), availability, options,
// tool tips, the echo-time limits and the conflict solvers with their confirmation records.
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIHandler.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik_UI.h"
#include "common/Context.h"
#include "common/DefaultProtocol.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"
#include "seqif/Sequence.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using sarvik_ui::BoolLink;
using sarvik_ui::DoubleLink;
using sarvik_ui::LongLink;
using sarvik_ui::SelLink;

// The minima the sequence reports, replaceable per readout variant (WIP long 5) for the limit cases.
struct StubMinima {
  bool active = false;
  long teMin[2] = {0, 0}, teFill[2] = {0, 0}, trMin = 0;     // variant 0 (and every other)
  long teMin1 = 0, trMin1 = 0;                                // variant 1
};

class CardQuendo : public Quendo {
public:
  StubMinima stub;
  NLS_STATUS getTEAndTRMin(MrProt* p, SeqLim* l, SeqExpo* e, Sequence* s, long* te, long* fill,
                           long* tr) override {
    if (!stub.active) return Quendo::getTEAndTRMin(p, l, e, s, te, fill, tr);
    const bool v1 = p->wipMemBlock().alFree(5) == 1;
    for (int c = 0; c < 2; ++c) {
      te[c] = stub.teMin[c];
      fill[c] = stub.teFill[c];
    }
    if (v1) te[0] = stub.teMin1;
    *tr = v1 ? stub.trMin1 : stub.trMin;
    return 0x28140002;
  }
};

struct SarvikCard : ::testing::Test {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  CardQuendo q;
  std::unique_ptr<Sequence> seq;

  void SetUp() override {
    seq = std::make_unique<Sequence>(&q, lim, expo);
    ASSERT_FALSE(mrfw::isFailure(seq->initialize()));
    prot = mrfw::tools::buildDefaultProtocol(lim);
    mrfw::ui::links(lim).setProtocol(&prot);
  }
  template <class L> L* link(const char* tag) { return _search<L>(&lim, tag); }
  // The sequence's own minima for the protocol as it stands, in free TE mode with a TR that fits.
  void minima(long* te, long* fill, long& tr) {
    MrProt p = prot;
    p.TOM(1);
    p.tr()[0] = lim.getTR()[0].getMax();
    ASSERT_EQ(q.Quendo::getTEAndTRMin(&p, &lim, &expo, seq.get(), te, fill, &tr), 0x28140002u);
  }
  long gridUp(long us) const { return (us + 9) / 10 * 10; }
};

TEST_F(SarvikCard, InitRegistersTheTagTableAndKeepsThePredecessors) {
  Quendo_UI* ui = q.getpUI();
  ASSERT_NE(ui, nullptr);
  // Elements that found their parameter keep the framework's handlers as predecessors.
  EXPECT_NE(ui->m_Contrasts.savedSetValueHandler(), nullptr);
  EXPECT_NE(ui->m_Matrix.savedSetValueHandler(), nullptr);
  EXPECT_NE(ui->m_TR.savedGetLimitsHandler(), nullptr);
  EXPECT_NE(ui->m_TE.savedGetLimitsHandler(), nullptr);
  EXPECT_EQ(ui->m_TE.savedSetValueHandler(), nullptr) << "te gets limits and a solver, no set-value handler";
  EXPECT_NE(ui->m_PhOS.link(), nullptr);
  EXPECT_EQ(ui->m_PhOS.savedSolveHandler(), nullptr) << "ph_os gets no solver";
  // Type 1 registers nothing on the slab-group rotation and the filter switches.
  EXPECT_EQ(ui->m_SgRot.link(), nullptr);
  EXPECT_EQ(ui->m_FltBific.link(), nullptr);
  // InitUI fills exactly its seven positions.
  for (int pos = 1; pos <= UIHandlers::kPositions; ++pos) {
    const bool filled = q.getUIHandlers().get<void (*)()>(pos) != nullptr;
    const bool expected = pos == 2 || pos == 3 || pos == 8 || pos == 13 || pos == 16 || pos == 18 || pos == 19;
    EXPECT_EQ(filled, expected) << "position " << pos;
  }
}

TEST_F(SarvikCard, ASecondInitKeepsEveryChainFreeOfRecursion) {
  std::vector<void (*)()> before;
  for (int pos = 1; pos <= UIHandlers::kPositions; ++pos) before.push_back(q.getUIHandlers().get<void (*)()>(pos));
  const auto matrixPrev = q.getpUI()->m_Matrix.savedSetValueHandler();
  ASSERT_FALSE(mrfw::isFailure(seq->initialize()));
  for (int pos = 1; pos <= UIHandlers::kPositions; ++pos)
    EXPECT_EQ(q.getUIHandlers().get<void (*)()>(pos), before[pos - 1]) << "position " << pos;
  EXPECT_EQ(q.getpUI()->m_Matrix.savedSetValueHandler(), matrixPrev);
  // Edits through set-value handlers of both routes end (a recursion would overflow the stack).
  EXPECT_EQ(link<LongLink>("matrix")->value(192, 0), 192);
  EXPECT_EQ(link<LongLink>("segments")->value(1, 0), 1);
  EXPECT_EQ(prot.kSpace().baseResolution(), 192);
}

TEST(SarvikCardWords, FormatDoubleAndDuration) {
  struct D {
    double v;
    int precision;
    intptr_t id, whole, sep, count, decimals;
  };
  const D doubles[] = {
      {12.34, 2, 127, 12, 46, 2, 34}, {12.34, 0, 127, 12, 32, 0, 0}, {1.05, 2, 127, 1, 46, 2, 5},
      {-0.5, 1, 399, 0, 46, 1, 5},     {-0.01, 1, 127, 0, 46, 1, 0},  {1e300, 2, 127, 0, 32, 0, 0},
  };
  UIHandlers h;
  for (const D& d : doubles) {
    intptr_t w[4] = {-1, -1, -1, -1};
    EXPECT_EQ(h.formatDouble(w, d.v, d.precision), d.id) << d.v;
    EXPECT_EQ(w[0], d.whole) << d.v;
    EXPECT_EQ(w[1], d.sep) << d.v;
    EXPECT_EQ(w[2], d.count) << d.v;
    EXPECT_EQ(w[3], d.decimals) << d.v;
  }
  struct T {
    double us;
    unsigned id;
    std::vector<intptr_t> words;
  };
  const T times[] = {
      {2.5e6, 393, {2, 5}},        {65e6, 103, {5, 1, 0}}, {3725e6, 104, {5, 2, 1}}, {0.0, 103, {0, 0, 0}},
      {90000e6, 79, {0, 0, 25}},   {-1.0, 79, {}},         {NAN, 79, {}},            {3e15, 79, {}},
  };
  for (const T& t : times) {
    intptr_t w[3] = {-1, -1, -1};
    EXPECT_EQ(sarvik_ui::formatDuration(w, t.us), t.id) << t.us;
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_EQ(w[k], k < t.words.size() ? t.words[k] : -1) << t.us << " word " << k;
  }
}

TEST_F(SarvikCard, FitTEToLimitsAnchorsTheGridAtTheMaximum) {
  struct Row {
    long min, max, inc;
    double request_ms;
    long expect_us;
  };
  const Row rows[] = {
      {1000, 3000, 100, 1.23, 1300}, {1000, 3000, 100, 3.5, 3000}, {1000, 3000, 100, 0.2, 1000},
      {1050, 3000, 100, 0.0, 1100},  {1000, 1050, 100, 1.2, 1050}, {1000, 1050, 100, 0.0, 1050},
      {3000, 1000, -100, 1.23, 1300},
  };
  auto* te = link<DoubleLink>("te");
  for (const Row& r : rows) {
    lim.getTE()[1].set(r.min, r.max, r.inc, r.min);
    EXPECT_DOUBLE_EQ(sarvik_ui::fitTEToLimits(te, r.request_ms, 1), r.expect_us * 0.001) << r.request_ms;
    EXPECT_EQ(prot.te()[1], r.expect_us);
  }
}

// Minimum TE mode: any edit moves TE to its new minimum on the grid and TR up to what it needs; in
// free TE mode an edit moves no TE.
TEST_F(SarvikCard, SetValueFollowUpByTEMode) {
  auto* matrix = link<LongLink>("matrix");
  prot.TOM(2);
  prot.tr()[0] = 1000;
  prot.te()[0] = 40000;
  EXPECT_EQ(matrix->value(256, 0), 256);
  long te[2], fill[2], tr;
  minima(te, fill, tr);
  EXPECT_EQ(prot.te()[0], gridUp(te[0]));
  EXPECT_GE(prot.tr()[0], q.getKernel().getlTRMin() - q.getKernel().getalTEFill()[0]);
  EXPECT_GT(prot.tr()[0], 1000);
  EXPECT_TRUE(seq->prepare(&prot)) << "the edited protocol prepares";

  prot.TOM(1);
  prot.te()[0] = 9000;
  prot.tr()[0] = 30000;
  EXPECT_EQ(matrix->value(128, 0), 128);
  EXPECT_EQ(prot.te()[0], 9000);
  EXPECT_EQ(prot.tr()[0], 30000);
}

TEST_F(SarvikCard, ContrastsOneToTwo) {
  prot.TOM(1);
  prot.tr()[0] = 30000;
  prot.rxSpec().effDwellTime()[0] = 15000;
  prot.rxSpec().realDwellTime()[0] = 15000;
  prot.rxSpec().effDwellTime()[1] = 0;
  auto* contrasts = link<LongLink>("contrasts");
  EXPECT_EQ(contrasts->value(2, 0), 2);
  EXPECT_EQ(prot.contrasts(), 2);
  EXPECT_EQ(prot.rxSpec().effDwellTime()[1], 15000) << "the new contrast reads with the dwell of the first";
  EXPECT_EQ(prot.rxSpec().realDwellTime()[1], 15000);
  long te[2], fill[2], tr;
  MrProt one = prot;
  one.contrasts(2);
  minima(te, fill, tr);
  // TE 2 at its minimum plus the fill of TE 1, on the 10 us grid.
  EXPECT_GE(prot.te()[1], te[1] + std::max(fill[0], 0L));
  EXPECT_LE(prot.te()[1], gridUp(te[1] + std::max(fill[0], 0L)) + 10);
  EXPECT_TRUE(seq->prepare(&prot));
  // More than the contrasts limit and the kernel allow is never indexed: the count stays 2.
  EXPECT_EQ(contrasts->value(5, 0), 2);
  EXPECT_EQ(prot.contrasts(), 2);
}

TEST_F(SarvikCard, FatSaturationChoosesTheReorderingAndLinesPerShot) {
  struct Row {
    const char* name;
    long fat;
    long order;
    bool breast;
    long expectOrder;
  };
  const Row rows[] = {
      {"quick fat sat, linear: the angle asks for centric", 8, 1, false, 2},
      {"quick fat sat, breast coil: unchanged", 8, 1, true, 1},
      {"SPIR, linear: centric", 32, 1, false, 2},
      {"SPIR, centric stays", 32, 2, false, 2},
      {"no fat suppression: unchanged", 4, 1, false, 1},
  };
  mrfw::cfg::system().coils.push_back({"Breast", {"BREAST"}, 4});
  auto* ips = link<LongLink>("ips");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    prot = mrfw::tools::buildDefaultProtocol(lim);
    prot.TOM(1);
    prot.PAT().AccelFactPE(1); // parallel imaging with a fat saturation orders radially
    prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(r.fat));
    prot.kSpace().reordering(static_cast<SEQ::ReorderingScheme>(r.order));
    if (r.breast) {
      prot.coilInfo()[1].CoilElementID("Breast");
      prot.coilInfo()[1].selected(true);
    }
    const long lIps = prot.kSpace().imagesPerSlab();
    EXPECT_EQ(ips->value(lIps, 0), lIps) << "the edited parameter keeps its value";
    EXPECT_EQ(static_cast<long>(prot.kSpace().reordering()), r.expectOrder);
    EXPECT_EQ(link<SelLink>("reorder")->isAvailable(0), (r.fat == 8 || r.fat == 32) && !r.breast);
    EXPECT_EQ(link<LongLink>("lines_per_shot")->isAvailable(0), r.fat != 4);
    if (r.fat != 4 && q.getReorderMode() != Quendo::ReorderRadial) {
      EXPECT_EQ(prot.kSpace().linesPerShot(), q.getRunLoop().getlLinesPerSat()) << "lines per shot follow";
    }
    // The reordering offers exactly its current option.
    std::vector<unsigned> options{1, 2, 3};
    unsigned long mode = 0;
    EXPECT_TRUE(link<SelLink>("reorder")->getOptions(options, mode, 0));
    EXPECT_EQ(options, std::vector<unsigned>{r.expectOrder == 1 ? 434u : 435u});
    EXPECT_EQ(mode, 4u);
  }
}

// Measurement start and end times of the tool tip: at most ten records, the last ending on the
// reported total measurement time (the step uses the gaps between measurements).
TEST_F(SarvikCard, MeasurementTimesToolTip) {
  auto* pMeasDt = _create<DoubleLink>(&lim, "meas_dt", 0).link();
  ASSERT_NE(pMeasDt, nullptr);
  struct Row {
    long measurements;
    long delay_ms;
    long records;
    intptr_t lastContinuation;
  };
  const Row rows[] = {{11, 0, 10, 10}, {5, 0, 5, 0}, {3, 20000, 3, 0}, {1, 0, 1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.measurements);
    prot.measurements(r.measurements);
    for (long i = 0; i < 10; ++i) prot.repetitionDelayTime()[i] = r.delay_ms;
    std::vector<intptr_t> w(100, -1);
    EXPECT_EQ(sarvik_ui::measDtToolTip(pMeasDt, w.data(), 0), 46u);
    for (long i = 0; i < r.records; ++i) EXPECT_EQ(w[10 * i], i + 1);
    EXPECT_EQ(w[10 * (r.records - 1) + 9], r.lastContinuation);
    if (r.records < 10) {
      EXPECT_EQ(w[10 * r.records], -1) << "no record beyond the measurements";
    }
    if (r.delay_ms > 0) {
      (void)seq->prepareForScanTimeCalculation(&prot);
      intptr_t total[3] = {};
      const unsigned id = sarvik_ui::formatDuration(total, expo.getTotalMeasureTimeUsec());
      const intptr_t* last = &w[10 * (r.records - 1)];
      EXPECT_EQ(last[5], id);
      EXPECT_EQ(last[6], total[0]);
      EXPECT_EQ(last[7], total[1]);
    }
  }
  // The trigger-delay tool tip needs a triggered sequential protocol that prepares.
  auto* trig = link<LongLink>("trig_delay1");
  prot = mrfw::tools::buildDefaultProtocol(lim);
  prot.TOM(1);
  prot.satList().size(0);
  prot.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_OFF);
  prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  prot.physiology().scanWindow(SEQ::SIGNAL_EKG, 100000); // the acquisition fits the window
  intptr_t args[4] = {-1, -1, -1, -1};
  prot.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
  {
    ASSERT_TRUE(seq->prepareForBinarySearch(&prot)) << std::hex << seq->mrfw_lastStatus();
    const SBBKESPKernelRepaired& k = q.getKernel();
    EXPECT_EQ(trig->toolTipId(args, 0), 5084u);
    EXPECT_EQ(args[0], (k.getlTRMin() - k.getalTEFill()[0]) * prot.fastImaging().segments() / 1000);
    EXPECT_EQ(args[1], q.getEffectivePhysioDelay(&prot, &expo) / 1000);
    EXPECT_EQ(args[2], 0);
  }
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  EXPECT_EQ(trig->toolTipId(args, 0), 0u);
}

TEST_F(SarvikCard, ReduceMotionSensitivityOnlyForBreastCoils) {
  mrfw::cfg::system().coils.push_back({"Breast", {"BREAST"}, 4});
  struct Row {
    bool breast, bolus;
    bool available;
  };
  auto* rms = link<BoolLink>("reduce_motion_sens");
  for (const Row r : {Row{true, false, true}, Row{true, true, false}, Row{false, false, false}}) {
    prot = mrfw::tools::buildDefaultProtocol(lim);
    prot.kSpace().dimension(SEQ::DIM_3);
    prot.kSpace().bolus(r.bolus);
    if (r.breast) {
      prot.coilInfo()[1].CoilElementID("Breast");
      prot.coilInfo()[1].selected(true);
    }
    EXPECT_EQ(rms->isAvailable(0), r.available) << r.breast << r.bolus;
  }
}

TEST(SarvikCardLimits, RangeEntries) {
  struct Row {
    double s, e, d;
    bool class2;
    double first;
    int32_t count;
    uint32_t flags;
  };
  const Row rows[] = {
      {1.5, 2.39, 0.01, false, 1.5, 90, 33}, {2.4, 3.39, 0.01, false, 2.4, 100, 33},
      {3.4, 7.5, 0.01, true, 3.4, 410, 34},  {2.0, 2.005, 0.01, true, 2.0, 1, 18},
      {2.0, 1.0, 0.01, false, 0.0, 1, 17},   {1.0, 2.0, 0.0, true, 0.0, 1, 17},
  };
  for (const Row& r : rows) {
    const MrLimit<double> e = sarvik_ui::rangeEntry(r.s, r.e, r.d, r.class2);
    EXPECT_DOUBLE_EQ(e.first, r.first) << r.s;
    EXPECT_EQ(e.count, r.count) << r.s;
    EXPECT_EQ(e.flags, r.flags) << r.s;
  }
}

// Free TE mode, one contrast with asymmetric echo: three TE ranges from the two readout variants.
TEST_F(SarvikCard, ThreeRangeTELimits) {
  prot.TOM(1);
  prot.contrasts(1);
  prot.kSpace().asymmetricEcho(true);
  lim.getTE()[0].set(500, 10000, 10, 5000);
  q.stub = {true, {1500, 0}, {0, 0}, 4000, 2400, 4600};
  auto* te = link<DoubleLink>("te");
  struct Row {
    long tr;
    bool three;
  };
  for (const Row r : {Row{5000, true}, Row{4000, false}}) {
    SCOPED_TRACE(r.tr);
    prot.tr()[0] = r.tr;
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    EXPECT_TRUE(te->getLimits(list, mode, 0));
    EXPECT_EQ(prot.wipMemBlock().alFree(5), 2);
    EXPECT_EQ(prot.wipMemBlock().alFree(10), 1500);
    EXPECT_EQ(prot.wipMemBlock().alFree(11), 4000);
    if (!r.three) {
      EXPECT_NE(mode, 4u) << "the predecessor's limits";
      continue;
    }
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(mode, 4u);
    const double first[3] = {1.5, 2.4, 3.4};
    const int32_t count[3] = {90, 100, 410};
    const uint32_t flags[3] = {33, 33, 34};
    for (int k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(list[k].first, first[k]) << k;
      EXPECT_DOUBLE_EQ(list[k].inc, 0.01) << k;
      EXPECT_EQ(list[k].count, count[k]) << k;
      EXPECT_EQ(list[k].flags, flags[k]) << k;
    }
    EXPECT_NEAR(list[2].last(), 7.49, 1e-9);
  }
}

// A protocol the card has not seen (a protocol file: no minima recorded) prepares at the shortest
// TR the card offers for it, and keeps that TR in the host's update; 10 us less is refused.
TEST_F(SarvikCard, ShortestOfferedTRPreparesWithoutTheCardsRecord) {
  for (const long asymMode : {1L, 2L}) {
    SCOPED_TRACE(testing::Message() << "asymmetric-echo mode " << asymMode);
    prot.TOM(1);
    prot.contrasts(1);
    prot.kSpace().asymmetricEcho(true);
    prot.kSpace().asymmetricEchoMode(asymMode);
    prot.kSpace().baseResolution(128);
    prot.kSpace().phaseEncodingLines(64);
    prot.kSpace().partitions(16);
    prot.kSpace().imagesPerSlab(16);
    prot.te()[0] = 2500;
    prot.tr()[0] = 6000;
    const MrProt unseen = prot;
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    ASSERT_TRUE(link<DoubleLink>("tr")->getLimits(list, mode, 0));
    ASSERT_FALSE(list.empty());
    const long shortest = std::lround(list.front().first * 1000.0);
    for (const uint32_t context : {0x0u, 0x2u}) {
      MrProt p = unseen;
      p.tr()[0] = shortest;
      lim.mrfw_setContext(context);
      EXPECT_EQ(q.prepare(&p, &lim, &expo).getCode(), 0x28140001u) << "context " << context;
      EXPECT_EQ(p.tr()[0], shortest);
    }
    MrProt p = unseen;
    p.tr()[0] = shortest - 10;
    lim.mrfw_setContext(0);
    EXPECT_NE(q.prepare(&p, &lim, &expo).getCode(), 0x28140001u);
    prot = unseen;
  }
}

// The same case with the sequence's own minima, across TRs from just above the standard readout's
// minimum to where the two readouts' ranges meet: every first-class TE the card offers, set through
// the card, prepares (in the card's trial and in the normal context) and plays the readout its TR
// allows; between the first two ranges the card offers nothing the preparation would take, but the
// one or two echo times right after the first range that it leaves out.
TEST_F(SarvikCard, EveryOfferedFirstClassTEPrepares) {
  auto* te = link<DoubleLink>("te");
  struct Row {
    long asymMode, tr;
    size_t ranges;   // 3 by the readouts, else the predecessor's
  };
  const Row rows[] = {
      {1, 5800, 3}, {1, 5850, 3}, {1, 6000, 3}, {1, 6100, 3}, {1, 6220, 3}, {1, 6230, 1},
      {2, 6000, 3}, {2, 6200, 3}, {2, 6300, 1},
  };
  auto onGrid = [](double ms) { return std::lround(ms * 1000.0); };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "asymmetric-echo mode " << r.asymMode << ", TR " << r.tr);
    prot.TOM(1);
    prot.contrasts(1);
    prot.kSpace().asymmetricEcho(true);
    prot.kSpace().asymmetricEchoMode(r.asymMode);
    prot.te()[0] = 2200;
    prot.tr()[0] = r.tr;
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    ASSERT_TRUE(te->getLimits(list, mode, 0));
    ASSERT_EQ(list.size(), r.ranges);
    const MrProt offered = prot;   // with the readout choice the limits left in the protocol
    auto inside = [&](long us, uint32_t& cls) {
      for (const auto& e : list)
        for (int32_t j = 0; j < e.count; ++j)
          if (onGrid(e.first + j * e.inc) == us) {
            cls = e.classBits();
            return true;
          }
      return false;
    };
    auto preparesAt = [&](long us) {
      prot = offered;
      EXPECT_NEAR(te->value(us * 0.001, 0), us * 0.001, 1e-9);
      return te->tryProt(nullptr, &offered, 0);
    };
    long offeredFirstClass = 0;
    for (const auto& e : list) {
      if (e.classBits() != MrLimit<double>::CLASS_1) continue;
      for (int32_t j = 0; j < e.count; ++j) {
        const long us = onGrid(e.first + j * e.inc);
        ++offeredFirstClass;
        EXPECT_TRUE(preparesAt(us)) << "offered TE " << us << " us";
        EXPECT_TRUE(seq->prepare(&prot)) << "offered TE " << us << " us, normal context";
      }
    }
    EXPECT_GT(offeredFirstClass, 0);
    if (r.ranges != 3) continue;
    // Between the standard and the asymmetric readout's ranges.
    const long end1 = onGrid(list[0].last()), start2 = onGrid(list[1].first);
    ASSERT_LT(end1, start2);
    long taken = 0;
    for (long us = end1 + 10; us < start2; us += 10) {
      uint32_t cls = 0;
      EXPECT_FALSE(inside(us, cls)) << us;
      if (preparesAt(us)) {
        ++taken;
        EXPECT_LE(us, end1 + 20) << "a TE the preparation takes lies in the gap";
      }
    }
    EXPECT_LE(taken, 2);
    // Below the first range nothing is offered; the last range needs class 2.
    uint32_t cls = 0;
    EXPECT_FALSE(inside(onGrid(list[0].first) - 10, cls));
    ASSERT_TRUE(inside(onGrid(list[2].first), cls));
    EXPECT_EQ(cls, MrLimit<double>::CLASS_2);
    prot = offered;
  }
}

TEST_F(SarvikCard, TELimitsByMode) {
  auto* te = link<DoubleLink>("te");
  q.stub = {true, {1500, 2600}, {200, 300}, 4000, 1500, 4000};
  struct Row {
    long tom, contrasts, index;
    std::vector<double> firsts;
  };
  const Row rows[] = {
      {2, 2, 1, {2.8}},           // minimum TE[1] + fill of TE 1
      {2, 2, 0, {1.5}},
      {1, 2, 0, {1.5}},           // the first contrast gets no lower second-class range
      {1, 2, 1, {2.6, 2.8}},      // lower second-class range, then its free range
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    prot.TOM(r.tom);
    prot.contrasts(r.contrasts);
    prot.tr()[0] = 20000;
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    ASSERT_TRUE(te->getLimits(list, mode, r.index));
    ASSERT_GE(list.size(), r.firsts.size());
    for (std::size_t k = 0; k < r.firsts.size(); ++k) EXPECT_NEAR(list[k].first, r.firsts[k], 1e-9) << k;
    if (r.tom == 2) {
      EXPECT_EQ(list.size(), 1u);
    }
  }
  // Free TE mode, first contrast: its free range reaches its position plus its fill and the next.
  prot.TOM(1);
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  ASSERT_TRUE(te->getLimits(list, mode, 0));
  EXPECT_NEAR(list[0].last(), 1.5 + 0.2 + 0.3, 1e-9);
  EXPECT_EQ(mode, 4u);
}

TEST_F(SarvikCard, LinesPerShotAndFlipAngleLimits) {
  auto* lps = link<LongLink>("lines_per_shot");
  prot.kSpace().linesPerShot(40);
  std::vector<MrLimit<long>> list(3);
  unsigned long mode = 0;
  ASSERT_TRUE(lps->getLimits(list, mode, 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].first, 40);
  EXPECT_EQ(list[0].flags, 17u);
  EXPECT_EQ(mode, 4u);
  std::vector<MrLimit<double>> angles;
  mode = 7;
  (void)link<DoubleLink>("angle_array.0")->getLimits(angles, mode, 0);
  EXPECT_EQ(mode, 1u);
}

// Conflict solvers: what they propose, the records they write, and the framework's trial.
struct SarvikSolve : SarvikCard {
  intptr_t list[100] = {};
  intptr_t w(int r, int k) const { return list[20 * r + k]; }
};

TEST_F(SarvikSolve, MatrixRaisesBothEchoesAndTRInFreeTEMode) {
  prot.TOM(1);
  prot.contrasts(2);
  prot.te()[0] = 1000;
  prot.te()[1] = 1500;
  prot.tr()[0] = 2000;
  const MrProt prev = prot;
  link<LongLink>("matrix")->value(256, 0);
  long te[2], fill[2], tr;
  minima(te, fill, tr);
  ASSERT_GT(te[0], 1000);
  EXPECT_EQ(link<LongLink>("matrix")->solve(list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(prot.te()[0], gridUp(te[0]));
  EXPECT_GE(prot.te()[1], te[1] + (prot.te()[0] - te[0]));
  EXPECT_GT(prot.tr()[0], 2000);
  EXPECT_TRUE(seq->prepareForBinarySearch(&prot));
  EXPECT_NE(w(0, 0), 0) << "the cause is described";
}

TEST_F(SarvikSolve, SwitchesProposedWithTheirRecords) {
  // Two contrasts with Dixon, down to one: Dixon off.
  prot.TOM(32);
  prot.contrasts(1);
  MrProt prev = prot;
  prev.contrasts(2);
  prev.dixon(2);
  prot.dixon(2);
  (void)link<LongLink>("contrasts")->solve(list, nullptr, &prev, 0);
  EXPECT_EQ(prot.dixon(), 1);

  // Two contrasts while in phase with one: free TE mode proposed.
  prot = mrfw::tools::buildDefaultProtocol(lim);
  prev = prot;
  prev.TOM(32);
  prev.contrasts(1);
  prot.TOM(32);
  prot.contrasts(2);
  (void)link<LongLink>("contrasts")->solve(list, nullptr, &prev, 0);
  EXPECT_EQ(prot.TOM(), 1);

  // Quick fat saturation with elliptical scanning: elliptical scanning off, records 63/392/391.
  prot = mrfw::tools::buildDefaultProtocol(lim);
  prev = prot;
  prot.kSpace().ellipticalScanning(true);
  prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
  std::fill(std::begin(list), std::end(list), 0);
  (void)link<SelLink>("fat_sat")->solve(list, nullptr, &prev, 0);
  EXPECT_FALSE(prot.kSpace().ellipticalScanning());
  EXPECT_EQ(w(1, 0), 63);
  EXPECT_EQ(w(1, 4), 392);
  EXPECT_EQ(w(1, 10), 391);
  EXPECT_EQ(w(1, 19), 0);

  // The elliptical-scanning solver proposes fat suppression none: 63 391 -> 392, then 32 469 -> 35.
  for (long fat : {8L, 1L}) {
    prot = mrfw::tools::buildDefaultProtocol(lim);
    prev = prot;
    prot.kSpace().ellipticalScanning(true);
    prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(fat));
    std::fill(std::begin(list), std::end(list), 0);
    (void)link<BoolLink>("es")->solve(list, nullptr, &prev, 0);
    EXPECT_EQ(static_cast<long>(prot.preparationPulses().fatSuppression()), 4);
    EXPECT_EQ(w(0, 0), 63);
    EXPECT_EQ(w(0, 4), 391);
    EXPECT_EQ(w(0, 10), 392);
    EXPECT_EQ(w(1, 0), 32);
    EXPECT_EQ(w(1, 4), fat == 1 ? 33 : 469);
    EXPECT_EQ(w(1, 10), 35);
    EXPECT_EQ(w(1, 19), 0);
  }

  // Fat saturation in 2D: the dimension becomes 3D (65: 67 -> 68); 2D with fat saturation on:
  // fat suppression none (32: 33 -> 35).
  prot = mrfw::tools::buildDefaultProtocol(lim);
  prev = prot;
  prev.kSpace().dimension(SEQ::DIM_2);
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION);
  std::fill(std::begin(list), std::end(list), 0);
  (void)link<SelLink>("fat_sat")->solve(list, nullptr, &prev, 0);
  EXPECT_EQ(prot.kSpace().dimension(), SEQ::DIM_3);
  EXPECT_EQ(w(1, 0), 65);
  EXPECT_EQ(w(1, 4), 67);
  EXPECT_EQ(w(1, 10), 68);

  prot = mrfw::tools::buildDefaultProtocol(lim);
  prev = prot;
  prev.preparationPulses().fatSuppression(SEQ::FAT_SATURATION);
  prot.kSpace().dimension(SEQ::DIM_2);
  std::fill(std::begin(list), std::end(list), 0);
  (void)link<SelLink>("dim")->solve(list, nullptr, &prev, 0);
  EXPECT_EQ(static_cast<long>(prot.preparationPulses().fatSuppression()), 4);
  EXPECT_EQ(w(1, 0), 32);
  EXPECT_EQ(w(1, 4), 33);
  EXPECT_EQ(w(1, 10), 35);
}

TEST_F(SarvikSolve, DixonOnProposesInPhaseTwoContrastsOneMeasurement) {
  prot.TOM(1);
  prot.contrasts(1);
  prot.measurements(3);
  prot.kSpace().asymmetricEcho(true);
  prot.kSpace().asymmetricEchoMode(2);
  prot.readOutMode(SEQ::READOUT_MONOPOLAR);
  const MrProt prev = prot;
  prot.dixon(2);
  (void)link<SelLink>("dixon")->solve(list, nullptr, &prev, 0);
  EXPECT_EQ(prot.TOM(), 32);
  EXPECT_EQ(prot.contrasts(), 2);
  EXPECT_EQ(prot.measurements(), 1);
  EXPECT_EQ(static_cast<long>(prot.adjustment().shimMode()), 2);
}

TEST_F(SarvikSolve, TEModeChangeRecordsEachChangedEcho) {
  prot.TOM(1);
  prot.contrasts(2);
  prot.te()[0] = 20000;
  prot.te()[1] = 30000;
  prot.tr()[0] = 50000;
  const MrProt prev = prot;
  prot.TOM(32);
  (void)link<SelLink>("tom")->solve(list, nullptr, &prev, 0);
  // Records 1 and 2: text 26, 23, the echo number, old and new value in ms to 2 decimals, unit 28.
  for (int r = 1; r <= 2; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(w(r, 0), 26);
    EXPECT_EQ(w(r, 1), 23);
    EXPECT_EQ(w(r, 2), r);
    EXPECT_EQ(w(r, 4), 127);
    EXPECT_EQ(w(r, 5), r == 1 ? 20 : 30);
    EXPECT_EQ(w(r, 7), 2);
    EXPECT_EQ(w(r, 16), 28);
    EXPECT_EQ(w(r, 11) * 1000 + w(r, 14) * 10, prot.te()[r - 1]);
  }
  EXPECT_EQ(w(0, 19), 10);
  EXPECT_EQ(w(1, 19), 10);
  EXPECT_EQ(w(2, 19), 0);
  EXPECT_TRUE(q.isInPhase(&prot, prot.te()[0]));
}

TEST_F(SarvikSolve, LoweringTE2ByMoreThanTheGapLowersTE1) {
  prot.TOM(1);
  prot.contrasts(2);
  q.stub = {true, {1500, 2600}, {0, 1000}, 4000, 1500, 4000};
  const MrProt prev = [&] {
    MrProt p = prot;
    p.te()[0] = 3000;
    p.te()[1] = 5000;
    return p;
  }();
  struct Row {
    long te1;        // the operator's new TE 2
    long expectTE0;  // TE 1 after the solver
  };
  for (const Row r : {Row{3500, 2500}, Row{4500, 3000}}) {
    SCOPED_TRACE(r.te1);
    prot.te()[0] = 3000;
    prot.te()[1] = r.te1;
    (void)link<DoubleLink>("te")->solve(nullptr, nullptr, &prev, 1);
    EXPECT_EQ(prot.te()[0], r.expectTE0);
  }
}

// Water suppression with Dixon: Dixon off, then the echoes raised in free TE mode; the bandwidth
// solver raises the echoes the same way.
TEST_F(SarvikSolve, WaterSuppressionAndBandwidthInFreeTEMode) {
  prot.TOM(1);
  prot.dixon(2);
  prot.te()[0] = 500;
  prot.tr()[0] = 30000;
  prot.preparationPulses().waterSuppression(SEQ::WATER_SATURATION);
  MrProt prev = prot;
  EXPECT_EQ(link<SelLink>("h2o_sat")->solve(list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(prot.dixon(), 1);
  long te[2], fill[2], tr;
  minima(te, fill, tr);
  EXPECT_EQ(prot.te()[0], gridUp(te[0]));

  prot.preparationPulses().waterSuppression(SEQ::WATER_SUPPRESSION_OFF);
  EXPECT_EQ(link<SelLink>("h2o_sat")->solve(list, nullptr, &prev, 0), 0u) << "nothing to solve without it";

  prot.te()[0] = 500;
  prev = prot;
  EXPECT_EQ(link<DoubleLink>("bw")->solve(list, nullptr, &prev, 0), 129u);
  EXPECT_EQ(prot.te()[0], gridUp(te[0]));
}

// Shortening TR takes the time from the echo fills, last echo first.
TEST_F(SarvikSolve, ShorterTRLowersTheEchoesByTheirFills) {
  prot.TOM(1);
  prot.contrasts(2);
  q.stub = {true, {1500, 2600}, {0, 1000}, 4000, 1500, 4000};
  MrProt prev = prot;
  prev.te()[0] = 3000;
  prev.te()[1] = 5000;
  prev.tr()[0] = 10000;
  struct Row {
    long tr;
    long te0, te1;
  };
  for (const Row r : {Row{9500, 3000, 4500}, Row{8000, 2000, 4000}, Row{10000, 3000, 5000}}) {
    SCOPED_TRACE(r.tr);
    prot.te()[0] = 3000;
    prot.te()[1] = 5000;
    prot.tr()[0] = r.tr;
    (void)link<DoubleLink>("tr")->solve(nullptr, nullptr, &prev, 0);
    EXPECT_EQ(prot.te()[0], r.te0);
    EXPECT_EQ(prot.te()[1], r.te1);
  }
}

} // namespace
