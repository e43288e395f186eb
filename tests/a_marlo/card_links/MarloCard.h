#pragma once
// marlo's card links on bare limits: the test's protocol as the card's protocol and a sequence whose
// preparation the test steers (accept or refuse a protocol, count the preparations). The kept
// predecessors and the debug mask start empty.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"
#include "seqif/Sequence.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace marlocard {

inline long g_lPrepCount = 0;
inline std::function<bool(const MrProt&)> g_Accept;

inline NLS_STATUS standInPrep(MrProt* pProt, SeqLim*, SeqExpo*) {
  ++g_lPrepCount;
  return !g_Accept || g_Accept(*pProt) ? 0x28140002u : 0xee14000du;
}

class Card : public ::testing::Test {
protected:
  void SetUp() override {
    marlo_ui::forgetKeptHandlers();
    marlo_ui::cardPredecessors() = {};
    lDebug_SEQ_UILink = 0;
    bNeedOtherTETITR = false;
    g_lPrepCount = 0;
    g_Accept = nullptr;
    mrfw::ui::links(lim).setProtocol(&prot);
    mrfw::SeqEntryPoints entries;
    entries.prep = &standInPrep;
    seq = std::make_unique<Sequence>(entries, lim, expo);
  }
  void TearDown() override {
    seq.reset();
    g_Accept = nullptr;
    marlo_ui::forgetKeptHandlers();
    marlo_ui::cardPredecessors() = {};
    for (long& te : alNeededTE) te = 0;
    bNeedOtherTETITR = false;
  }
  template <class L> L* link(const char* pszTag) { return _search<L>(&lim, pszTag); }
  template <class L> L* created(const char* pszTag) { return _create<L>(&lim, pszTag, 0).link(); }

  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  std::unique_ptr<Sequence> seq;
};

// The card on marlo's own initialisation and preparation, with the default protocol put onto the
// TEs the preparation needs, so that it prepares.
class SeqCard : public ::testing::Test {
protected:
  void SetUp() override {
    marlo_ui::forgetKeptHandlers();
    marlo_ui::forgetKeptTryHandlers();
    marlo_ui::cardPredecessors() = {};
    lDebug_SEQ_UILink = 0;
    mrfw::SeqEntryPoints entries;
    entries.init = &fSEQInit;
    entries.prep = &fSEQPrep;
    seq = std::make_unique<Sequence>(entries, lim, expo);
    ASSERT_FALSE(mrfw::isFailure(seq->initialize()));
    prot = mrfw::tools::buildDefaultProtocol(lim);
    mrfw::ui::links(lim).setProtocol(&prot);
  }
  void TearDown() override {
    marlo_ui::forgetKeptHandlers();
    marlo_ui::forgetKeptTryHandlers();
    marlo_ui::cardPredecessors() = {};
    lDebug_SEQ_UILink = 0;
  }
  void makePrepare() {
    for (int i = 0; i < 3 && !seq->prepareForBinarySearch(&prot); ++i) {
      for (long c = 0; c < prot.contrasts(); ++c) prot.te()[c] = getMyTE(alNeededTE[c], c);
    }
    ASSERT_TRUE(seq->prepareForBinarySearch(&prot));
  }

  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  std::unique_ptr<Sequence> seq;
};

} // namespace marlocard
