// The search of a time parameter's allowed values by preparation in the binary-search context:
// the interval around the current value (or the swept anchor), its preparation count, the
// kept searches, the state it leaves, and the standard te/tr/ti links that use it.
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/SeqIF.h"
#include "seqif/Sequence.h"
#include "uilink/MrUILink.h"
#include "uilink/UILinkSearch.h"
#include "uilink/mrfw/LimitSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using mrfw::ui::SearchGrid;
using mrfw::ui::searchPreparedInterval;

// Prepares when TE lies in [lo, hi] (and TR is at least trMin); counts its preparations, checks
// that each one is a binary search, and writes TE into the export record.
class TEWindow : public SeqIF {
public:
  NLSStatus initialize(SeqLim*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus prepare(MrProt* p, SeqLim* l, SeqExpo* e) override {
    ++count;
    if (p->te()[0] == throwAt) throw std::runtime_error("preparation aborted");
    allBinarySearch = allBinarySearch && (l->mrfw_context() & 0x1u) != 0;
    last = p->te()[0];
    e->setMeasureTimeUsec(static_cast<double>(p->te()[0]));
    const bool ok = p->te()[0] >= lo && p->te()[0] <= hi && p->tr()[0] >= trMin;
    return NLSStatus(ok ? mrfw::kSuccess : mrfw::kSeqError);
  }
  NLSStatus check(MrProt*, SeqLim*, SeqExpo*, SEQCheckMode*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus run(MrProt*, SeqLim*, SeqExpo*) override { return NLSStatus(mrfw::kSuccess); }
  long lo = 0, hi = 0, trMin = 0;
  long throwAt = -1; // a TE whose preparation throws
  long count = 0;
  long last = 0;
  bool allBinarySearch = true;
};

struct SearchTest : ::testing::Test {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  TEWindow seq;
  Sequence sequence{&seq, lim, expo};
  mrfw::ui::CandidateSetter setTE = [](MrProt& p, long v) { p.te()[0] = v; };
};

TEST_F(SearchTest, FindsTheIntervalThatPreparesOnTheGrid) {
  struct Row {
    long lo, hi;      // what prepares
    long current;     // the protocol's TE
    bool found;
    long first, last; // the interval found
  };
  const SearchGrid grid{500, 60000, 10}; // 5951 values
  const Row rows[] = {
      {2360, 41230, 10000, true, 2360, 41230},   // around the current value
      {2360, 41230, 1000, true, 2360, 41230},    // current too short: the sweep's midpoint anchors
      {2360, 41230, 59000, true, 2360, 41230},   // current too long
      {2360, 41230, 70000, true, 2360, 41230},   // current outside the grid
      {2355, 41238, 10000, true, 2360, 41230},   // off the grid: the grid values inside
      {0, 100000, 10000, true, 500, 60000},      // everything: the declared ends
      {10000, 10000, 10000, true, 10000, 10000}, // a single value
      {59990, 60000, 1000, true, 59990, 60000},  // only the far end, found by the ends after the sweep
      {15000, 16000, 1000, true, 15000, 16000},  // found by the sweep's quarter points
      {510, 520, 30000, false, 0, 0},            // too narrow and too far from the current value
      {5500, 9000, 5000, true, 5500, 9000},      // a little too short: found outward from it
      {70000, 80000, 10000, false, 0, 0},        // nothing on the grid prepares
  };
  for (const Row& r : rows) {
    mrfw::ui::clearLimitSearchCache();
    seq.lo = r.lo;
    seq.hi = r.hi;
    seq.count = 0;
    prot.te()[0] = r.current;
    const auto found = searchPreparedInterval(sequence, prot, grid, r.current, setTE, "te.0");
    EXPECT_EQ(found.found, r.found) << r.lo << ".." << r.hi << " at " << r.current;
    if (r.found) {
      EXPECT_EQ(found.first, r.first) << r.lo << ".." << r.hi << " at " << r.current;
      EXPECT_EQ(found.last, r.last) << r.lo << ".." << r.hi << " at " << r.current;
    }
    // Anchor (at most 1 + 2 x 13 outward + 15 swept + 2 ends), two bisections of at most 13 steps
    // each, one end test each, and the final preparation of the protocol itself.
    EXPECT_EQ(found.preparations, seq.count);
    EXPECT_LE(seq.count, 44 + 2 * 14 + 1) << r.lo << ".." << r.hi << " at " << r.current;
    EXPECT_TRUE(seq.allBinarySearch);
    // The sequence ends prepared for the protocol itself; the protocol is untouched.
    EXPECT_EQ(seq.last, r.current);
    EXPECT_EQ(prot.te()[0], r.current);
  }
}

TEST_F(SearchTest, EveryWindowOnASeededSweepIsFoundExactly) {
  // Windows of every size and place on a small grid, anchored anywhere: the search always ends
  // and finds the window's grid values.
  const SearchGrid grid{100, 2000, 20};
  unsigned seed = 12345;
  auto next = [&seed](long n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<long>((seed >> 8) % static_cast<unsigned>(n));
  };
  for (int k = 0; k < 300; ++k) {
    mrfw::ui::clearLimitSearchCache();
    const long a = grid.lo + grid.inc * next(96);
    const long b = std::min(grid.hi, a + grid.inc * next(96));
    seq.lo = a;
    seq.hi = b;
    seq.count = 0;
    const long current = grid.lo + 10 * next(200);
    prot.te()[0] = current;
    const auto found = searchPreparedInterval(sequence, prot, grid, current, setTE, "te.0");
    // The sweep sees every 6th grid value at the finest level: windows narrower than that may
    // be missed when the current value lies outside them, never found wrongly.
    if (found.found) {
      EXPECT_EQ(found.first, a) << a << ".." << b << " at " << current;
      EXPECT_EQ(found.last, b) << a << ".." << b << " at " << current;
    } else {
      EXPECT_TRUE(current < a || current > b);
      EXPECT_LT(b - a, 6 * grid.inc) << a << ".." << b;
    }
    EXPECT_LE(seq.count, 1 + 2 * 7 + 15 + 2 + 2 * 8 + 1);
  }
}

TEST_F(SearchTest, KeepsTheExportRecordAndReusesTheSearchOfTheSameProtocol) {
  seq.lo = 2000;
  seq.hi = 30000;
  expo.setMeasureTimeUsec(777.0);
  prot.te()[0] = 5000;
  const SearchGrid grid{500, 60000, 10};
  const auto first = searchPreparedInterval(sequence, prot, grid, 5000, setTE, "te.0");
  EXPECT_GT(first.preparations, 0);
  EXPECT_EQ(expo.getMeasureTimeUsec(), 777.0);
  // The same protocol with another TE: kept.
  prot.te()[0] = 7000;
  const long before = seq.count;
  const auto again = searchPreparedInterval(sequence, prot, grid, 7000, setTE, "te.0");
  EXPECT_EQ(again.preparations, 0);
  EXPECT_EQ(seq.count, before);
  EXPECT_EQ(again.first, 2000);
  EXPECT_EQ(again.last, 30000);
  // Another protocol, another parameter key or another context: searched again.
  prot.tr()[0] = 123400;
  EXPECT_GT(searchPreparedInterval(sequence, prot, grid, 7000, setTE, "te.0").preparations, 0);
  EXPECT_GT(searchPreparedInterval(sequence, prot, grid, 7000, setTE, "te.1").preparations, 0);
  lim.mrfw_setContext(0x2);
  EXPECT_GT(searchPreparedInterval(sequence, prot, grid, 7000, setTE, "te.0").preparations, 0);
  lim.mrfw_setContext(0);
  // A preparation that throws: the exception reaches the caller, the export record is put back.
  mrfw::ui::clearLimitSearchCache();
  seq.throwAt = grid.lo;
  EXPECT_THROW(searchPreparedInterval(sequence, prot, grid, 7000, setTE, "te.0"), std::runtime_error);
  EXPECT_EQ(expo.getMeasureTimeUsec(), 777.0);
  seq.throwAt = -1;
  // No grid: nothing, no preparation.
  EXPECT_FALSE(searchPreparedInterval(sequence, prot, {100, 50, 10}, 70, setTE, "x").found);
  EXPECT_FALSE(searchPreparedInterval(sequence, prot, {100, 500, 0}, 70, setTE, "y").found);
}

TEST_F(SearchTest, StandardTimeLinksGiveTheSearchedInterval) {
  lim.setTE(0, 500, 60000, 10, 10000);
  lim.setTR(0, 1000, 1000000, 100, 100000);
  mrfw::ui::links(lim).setProtocol(&prot);
  seq.lo = 2360;
  seq.hi = 41230;
  seq.trMin = 13600;
  prot.te()[0] = 10000;
  prot.tr()[0] = 100000;
  auto* te = _search<MrUILinkLimited<double>>(&lim, "te.0");
  auto* tr = _search<MrUILinkLimited<double>>(&lim, "tr.0");
  std::vector<MrLimit<double>> list;
  unsigned long verify = 5;
  ASSERT_TRUE(te->getLimits(list, verify, 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_NEAR(list[0].first, 2.36, 1e-12);
  EXPECT_NEAR(list[0].last(), 41.23, 1e-9);
  EXPECT_NEAR(list[0].inc, 0.01, 1e-12);
  EXPECT_EQ(list[0].flags, 0x21u);
  EXPECT_EQ(verify, 0u);
  ASSERT_TRUE(tr->getLimits(list, verify, 0));
  EXPECT_NEAR(list[0].first, 13.6, 1e-9);
  EXPECT_NEAR(list[0].last(), 1000.0, 1e-9);
  // Nothing prepares (the protocol fails for another reason): the declared limit.
  seq.trMin = 2000000;
  mrfw::ui::clearLimitSearchCache(); // the sequence's rule changed, not the protocol
  ASSERT_TRUE(te->getLimits(list, verify, 0));
  EXPECT_NEAR(list[0].first, 0.5, 1e-12);
  EXPECT_NEAR(list[0].last(), 60.0, 1e-9);
}

} // namespace
