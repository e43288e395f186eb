#pragma once
// A card for marlo's handlers: declared TR/TI limits, a protocol the card edits and a sequence
// whose preparation is a rule the test sets (accept every protocol when none is set). Preparations
// are counted; module values the handlers read are put back to their start values.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_UI.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"
#include "seqif/Sequence.h"
#include "trace/mrfw/TraceCapture.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace marloui {

using LinkLong = MrUILinkLimited<long>;
using LinkDouble = MrUILinkLimited<double>;
using LinkSel = MrUILinkSelection<unsigned>;
using LinkBool = MrUILinkSelection<bool>;

inline long g_lPrepCount = 0;
inline std::function<bool(MrProt&)> g_Accept;

inline NLS_STATUS standInPrep(MrProt* pProt, SeqLim*, SeqExpo*) {
  ++g_lPrepCount;
  return !g_Accept || g_Accept(*pProt) ? 0x28140002u : 0xee14000du;
}

class Card : public ::testing::Test {
protected:
  void SetUp() override {
    g_lPrepCount = 0;
    g_Accept = nullptr;
    bNeedOtherTETITR = false;
    lNeededTR = 0;
    lNeededTI = 0;
    bOverstrainRFPA = false;
    bIgnoreMinRefocAngle = false;
    lim.setTR(0, 100000, 2500000, 10000, 500000);
    lim.setTI(0, 20000, 3000000, 1000, 100000);
    lim.setTE(0, 5000, 500000, 100, 100000);
    prot.tr()[0] = 500000;
    prot.te()[0] = 100000;
    mrfw::ui::links(lim).setProtocol(&prot);
    mrfw::SeqEntryPoints entries;
    entries.prep = &standInPrep;
    seq = std::make_unique<Sequence>(entries, lim, expo);
  }
  void TearDown() override {
    seq.reset();
    g_Accept = nullptr;
    bNeedOtherTETITR = false;
  }
  template <class L> L* link(const char* pszTag) { return _search<L>(&lim, pszTag); }

  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  std::unique_ptr<Sequence> seq;
};

} // namespace marloui
