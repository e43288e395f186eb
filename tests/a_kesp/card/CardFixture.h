#pragma once
// kesp's card after Init: the declared limits, the default protocol as the card's protocol, our
// handlers registered by Init, and a sequence whose preparation is a stand-in the test steers (accept or
// refuse a protocol; optionally the loop's TR fill). The kernel's TE minimum and fill arrays and
// its minimum TR can be set directly, as a binary-search preparation would leave them.
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp_UI.h"
#include "common/Context.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/Sequence.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace kespui {

using LinkLong = MrUILinkLimited<long>;
using LinkDouble = MrUILinkLimited<double>;
using LinkSel = MrUILinkSelection<unsigned>;
using LinkBool = MrUILinkSelection<bool>;

// Preparations so far and the rule the stand-in preparation applies (null: accept every protocol).
extern long g_lPrepCount;
extern std::function<bool(const MrProt&)> g_Accept;
// >= 0: every preparation also prepares the loop with this TR fill (us), one slice per TR.
extern long g_lLoopTRFill_us;

struct KernelPeek : SBBKESPKernel {
  static void setTiming(std::initializer_list<long> teMin_us, std::initializer_list<long> fill_us);
  static void setTRMin(long lTRMin_us);
};

class Card : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // The card's links.
  template <class L> L* link(const char* pszTag) { return _search<L>(&lim, pszTag); }

  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  std::unique_ptr<Sequence> seq;
};

// Card whose handlers have lost their predecessors (as after a registration that found none):
// the module's kept handlers are forgotten after Init.
class BareCard : public Card {
protected:
  void SetUp() override {
    Card::SetUp();
    fKESPForgetUIHandlers();
  }
};

// Word w of entry e of a confirmation list.
inline intptr_t word(const intptr_t* pList, int e, int w) { return pList[e * 20 + w]; }

// Entry e: parameter label, old and new value labels, continuation (10 more, 0 last).
inline void expectEntry(const intptr_t* pList, int e, intptr_t label, intptr_t oldLabel, intptr_t newLabel,
                        intptr_t continuation) {
  EXPECT_EQ(word(pList, e, 0), label) << "entry " << e;
  EXPECT_EQ(word(pList, e, 4), oldLabel) << "entry " << e;
  EXPECT_EQ(word(pList, e, 10), newLabel) << "entry " << e;
  EXPECT_EQ(word(pList, e, 19), continuation) << "entry " << e;
}

} // namespace kespui
