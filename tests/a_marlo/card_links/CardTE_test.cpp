// marlo's TE field on the real sequence: the TEs the reordering offers for the echo spacing of the
// protocol, the fallback to the kept predecessor with turbo factor 1, and the link's protocol left
// as it was.
#include "MarloCard.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"
#include "seqif/Sequence.h"
#include "trace/mrfw/TraceCapture.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct MarloTECard : marlocard::SeqCard {
  MarloDoubleLink* te = nullptr;
  void SetUp() override {
    SeqCard::SetUp();
    te = _search<MarloDoubleLink>(&lim, "te");
    ASSERT_NE(te, nullptr);
  }
};

TEST_F(MarloTECard, OffersTheReorderingsTEsOnTheGrid) {
  for (long turbo : {5L, 8L, 15L}) {
    SCOPED_TRACE(turbo);
    prot.fastImaging().turboFactor(turbo);
    makePrepare();
    const MrProt before = prot;
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    ASSERT_TRUE(_marlo_TEGetLimits(te, list, mode, 0));
    EXPECT_EQ(mode, 1u);
    EXPECT_TRUE(prot == before); // the link's protocol is not touched
    ASSERT_FALSE(list.empty());
    EXPECT_LE(list.size(), static_cast<std::size_t>(turbo));
    bool bOwnTE = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const long us = std::lround(list[i].first * 1000.0);
      EXPECT_EQ(getMyTE(us, 0), us) << list[i].first;
      EXPECT_EQ(list[i].flags, 17u);
      if (i > 0) {
        EXPECT_GT(list[i].first, list[i - 1].first);
      }
      bOwnTE = bOwnTE || us == prot.te()[0];
    }
    EXPECT_TRUE(bOwnTE) << "the TE the protocol prepares with is offered";
    // Each offered TE prepares.
    for (const auto& l : list) {
      MrProt p = prot;
      p.te()[0] = std::lround(l.first * 1000.0);
      EXPECT_TRUE(seq->prepareForBinarySearch(&p)) << l.first;
    }
  }
}

TEST_F(MarloTECard, TurboFactorOneKeepsThePredecessorsLimits) {
  prot.fastImaging().turboFactor(1);
  prot.flipAngle(90.0); // single echoes refocus with at most 130 degrees
  makePrepare();
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  // Init kept the framework's own TE limits, which the field keeps.
  ASSERT_NE(marlo_ui::pOrgGetLimits_TE, nullptr);
  EXPECT_TRUE(_marlo_TEGetLimits(te, list, mode, 0));
  EXPECT_FALSE(list.empty());
  marlo_ui::pOrgGetLimits_TE = nullptr;
  list.clear();
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(_marlo_TEGetLimits(te, list, mode, 0));
    EXPECT_NE(cap.console().find("_marlo_TEGetLimits: FATAL _pOrgGetLimits_TE==NULL!"), std::string::npos);
  }
  marlo_ui::pOrgGetLimits_TE = [](MarloDoubleLink*, std::vector<MrLimit<double>>& l, unsigned long& m, long) {
    l.assign(1, MrLimit<double>(8.0, 0.1, 100, 33));
    m = 1;
    return true;
  };
  EXPECT_TRUE(_marlo_TEGetLimits(te, list, mode, 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_DOUBLE_EQ(list[0].first, 8.0);
}

TEST_F(MarloTECard, ProtocolThatDoesNotPrepareOffersNothing) {
  makePrepare();
  prot.fastImaging().turboFactor(100000); // no echo train of this length
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  EXPECT_FALSE(_marlo_TEGetLimits(te, list, mode, 0));
  EXPECT_TRUE(list.empty());
}

// With T2-decay compensation the offers are those without it; the ones only reachable without it
// carry class 2.
TEST_F(MarloTECard, T2DecayCompensationMarksTEsThatNeedItOff) {
  prot.fastImaging().turboFactor(7); // compensation needs an odd train
  prot.compensateT2Decay(true);
  makePrepare();
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  ASSERT_TRUE(_marlo_TEGetLimits(te, list, mode, 0));
  MrProt off = prot;
  off.compensateT2Decay(false);
  std::vector<MrLimit<double>> plain;
  ASSERT_TRUE(calculateEchoSpacing(&off, &lim, &expo));
  fGetValidTEList(plain, 0, &off, &lim);
  MrProt on = prot;
  std::vector<MrLimit<double>> withComp;
  ASSERT_TRUE(calculateEchoSpacing(&on, &lim, &expo));
  fGetValidTEList(withComp, 0, &on, &lim);
  ASSERT_EQ(list.size(), plain.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_DOUBLE_EQ(list[i].first, plain[i].first);
    const bool bWith = std::any_of(withComp.begin(), withComp.end(),
                                   [&](const MrLimit<double>& w) { return std::fabs(w.first - list[i].first) <= 1e-4; });
    EXPECT_EQ(list[i].classBits(), bWith ? 1u : 2u) << list[i].first;
  }
}

} // namespace
