// marlo's try handlers on the real sequence: each hands the candidate to the try template with the
// try handler it replaced (a refusal of that handler is the answer; without one the preparation
// decides), and with bit 3 of the debug mask names itself on the console first.
#include "MarloCard.h"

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
#include "trace/mrfw/TraceCapture.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The predecessor installed by the rows is a plain function, so its call count and its answer live
// at namespace scope, shared by every instantiation of countingTry. A round must set both before
// it calls a handler, or it sees what the previous row left.
long g_lPrevCalls = 0;
bool g_bPrevAnswer = true;
template <class L> bool countingTry(L*, const void*, const MrProt*, long) {
  ++g_lPrevCalls;
  return g_bPrevAnswer;
}

struct MarloTryCard : marlocard::SeqCard {
  void SetUp() override {
    SeqCard::SetUp();
    // The handlers reach the preparation through these two steps, so they are set before a test
    // calls a handler.
    marlo_ui::setTryTemplateSteps(&calculateEchoSpacing, &fSeqPrep_ReorderAndHandleTE);
    makePrepare();
  }
  void TearDown() override {
    SeqCard::TearDown();
    // The debug test points the console at a local stream; detaching it here keeps later tests
    // from writing to a stream that is gone.
    mrfw::trace::setConsole(nullptr);
  }
};

struct TryRow {
  const char* name;
  // Type erasure lets handlers on links of different value types share one vector.
  std::function<bool(SeqLim&, const MrProt*)> call; // the handler on its link
  std::function<void(bool)> keep;                   // installs (true) or clears the counting predecessor
};

// L is deduced from the handler alone, because L::TryHandler is a non-deduced context. The slot
// passed as kept must therefore fit the handler's link type.
template <class L>
TryRow row(const char* name, const char* tag, bool (*handler)(L*, const void*, const MrProt*, long),
           typename L::TryHandler& kept) {
  return TryRow{name,
                [=](SeqLim& lim, const MrProt* p) {
                  L* pLink = _search<L>(&lim, tag);
                  EXPECT_NE(pLink, nullptr) << tag;
                  // Without a link the handler is not called; the failed expectation above reports
                  // the tag.
                  return pLink != nullptr && handler(pLink, nullptr, p, 0);
                },
                [&kept](bool on) { kept = on ? &countingTry<L> : nullptr; }};
}

std::vector<TryRow> rows() {
  using namespace marlo_ui;
  return {row("_try_baseResolution", "matrix", &_try_baseResolution, pOrgTry_baseResolution),
          row("_try_bandwidth", "bw", &_try_bandwidth, pOrgTry_bandwidth),
          row("_try_phaseResolution", "ph_res", &_try_phaseResolution, pOrgTry_phaseResolution),
          row("_try_sliceResolution", "sl_res", &_try_sliceResolution, pOrgTry_sliceResolution),
          row("_try_readFOV", "readout_fov", &_try_readFOV, pOrgTry_readFOV),
          row("_try_phaseFOV", "phase_fov", &_try_phaseFOV, pOrgTry_phaseFOV),
          row("_try_sliceThick", "sl_thick", &_try_sliceThick, pOrgTry_sliceThick),
          row("_try_flowComp", "flow_comp", &_try_flowComp, pOrgTry_flowComp),
          row("_try_gpaMode", "grad_mode", &_try_gpaMode, pOrgTry_gpaMode),
          row("_try_rfType", "rf_type", &_try_rfType, pOrgTry_rfType),
          row("_try_physioMode", "sig_mode1", &_try_physioMode, pOrgTry_physioMode),
          row("_try_SlicesPerSlab", "ips", &_try_SlicesPerSlab, pOrgTry_SlicesPerSlab)};
}

TEST_F(MarloTryCard, EachHandlerAsksItsOwnPredecessorThroughTheTemplate) {
  const MrProt reference = prot;
  for (const TryRow& r : rows()) {
    SCOPED_TRACE(r.name);
    // Without a predecessor the preparation decides: the prepared protocol is acceptable.
    EXPECT_TRUE(r.call(lim, &reference));
    // The same protocol was just accepted without a predecessor, so a false here can only come
    // from the predecessor's refusal.
    for (bool answer : {true, false}) {
      r.keep(true);
      g_bPrevAnswer = answer;
      g_lPrevCalls = 0;
      EXPECT_EQ(r.call(lim, &reference), answer);
      // Only this row's slot is filled, so a handler that asked another field's predecessor would
      // leave the count at 0.
      EXPECT_EQ(g_lPrevCalls, 1);
      r.keep(false);
    }
  }
}

TEST_F(MarloTryCard, DebugBit3NamesTheHandlerWithoutLineEnd) {
  const MrProt reference = prot;
  for (const TryRow& r : rows()) {
    // 8 is bit 3 (1 << 3); mask 0 is the counter-check that the handler stays silent about its
    // name.
    for (int32_t mask : {0, 8}) {
      std::ostringstream out;
      mrfw::trace::setConsole(&out);
      lDebug_SEQ_UILink = mask;
      (void)r.call(lim, &reference);
      lDebug_SEQ_UILink = 0;
      mrfw::trace::setConsole(nullptr);
      const std::string s = out.str();
      const std::string named = std::string(r.name) + " ";
      if (mask) {
        // rfind with position 0 matches only at the start, so the name must come before other
        // output.
        EXPECT_EQ(s.rfind(named, 0), 0u) << s;
        EXPECT_NE(s.substr(named.size(), 1), "\n") << s;
      } else {
        EXPECT_EQ(s.find(r.name), std::string::npos) << s;
      }
    }
  }
}

} // namespace
