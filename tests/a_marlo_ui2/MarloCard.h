#pragma once
// marlo's card links on bare limits: the test's protocol as the card's protocol and a sequence whose
// preparation the test steers (accept or refuse a protocol, count the preparations). The kept
// predecessors and the debug mask start empty.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UIHandlers.h"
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

} // namespace marlocard
