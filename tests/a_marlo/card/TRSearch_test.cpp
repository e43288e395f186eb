// The needed-time tests and the TR search behind marlo's generic solvers.
#include "MarloCard.h"
#include "uilink/mrfw/LimitSearch.h"

#include <random>
#include <string>

namespace marloui {
namespace {

using mrfw::trace::Capture;

// One search from an old TR towards an upper bound, with the result, the final TR and the effort
// it may take.
struct TRSearchCase {
  const char* name;
  long trOld_us;
  long trLimitMax_us;
  long trInc_us;
  long accepts_us;       // the protocol prepares from this TR on (0: never)
  bool triggered;        // ECG triggering: TR at most scan window - trigger delay
  long scanWindow_ms;
  long triggerDelay_us;
  bool withList;
  // 129 when a TR was accepted, 0 when there is no solution.
  unsigned result;
  // In every case with result 0 this equals trOld_us, because a failed search must put the TR
  // back.
  long trAfter_us;
  // An upper bound, not an exact count. From 2000 to 2500 ms in 10 ms steps there are 50 steps,
  // and two more tests make 52.
  long maxPreps;         // preparations the search may make
  const char* stderrText; // expected in the error stream ("" none)
};

class TRSearch : public Card {};

// The search ends at the smaller of the TR limit and, when triggered, the scan window less the
// trigger delay: 1500 - 100 = 1400 ms. If that bound is not above the old TR, nothing is prepared
// or written. Without a list only the maximum is tried and kept, which is why 2500 ms stands there
// although 2250 ms would prepare.
TEST_F(TRSearch, FindsTheShortestPreparingTROnTheIncrementAndTerminates) {
  const TRSearchCase cases[] = {
      {"2000 -> 2500 ms, 10 ms steps", 2000000, 2500000, 10000, 2250000, false, 0, 0, true, 129, 2250000, 52, ""},
      {"smallest step above the old", 2000000, 2500000, 10000, 2010000, false, 0, 0, true, 129, 2010000, 52, ""},
      {"the old TR already prepares", 2000000, 2500000, 10000, 2000000, false, 0, 0, true, 129, 2000000, 2, ""},
      {"only the maximum prepares", 2000000, 2500000, 10000, 2500000, false, 0, 0, true, 129, 2500000, 52, ""},
      {"less than one step: the maximum without tests", 2495000, 2500000, 10000, 2500000, false, 0, 0, true, 129,
       2500000, 1, ""},
      {"nothing prepares: TR back", 2000000, 2500000, 10000, 0, false, 0, 0, true, 0, 2000000, 60, ""},
      {"without a list the maximum stands", 2000000, 2500000, 10000, 2250000, false, 0, 0, false, 129, 2500000, 1, ""},
      {"maximum below the old TR: nothing written", 2600000, 2500000, 10000, 100000, false, 0, 0, true, 0, 2600000, 0,
       ""},
      {"maximum equal to the old TR", 2500000, 2500000, 10000, 100000, false, 0, 0, true, 0, 2500000, 0, ""},
      {"triggered: window 1500 ms, delay 100 ms", 1000000, 2500000, 10000, 1200000, true, 1500, 100000, true, 129,
       1200000, 52, ""},
      {"triggered: window shorter than the delay", 1000000, 2500000, 10000, 100000, true, 0, 100000, true, 0, 1000000,
       0, ""},
      {"zero increment: no solution, TR back", 2000000, 2500000, 0, 2250000, false, 0, 0, true, 0, 2000000, 2,
       "binary_search: _incr == 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lim.setTR(0, 100000, c.trLimitMax_us, c.trInc_us, 500000);
    prot.tr()[0] = c.trOld_us;
    // Copied after the old TR is set, so prev holds the TR at which the search starts.
    MrProt prev = prot;
    if (c.triggered) {
      // The triggering goes into prev alone, so these cases work only if the search takes its
      // window from the previous protocol.
      prev.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
      prev.physiology().scanWindow(SEQ::SIGNAL_EKG, c.scanWindow_ms);
      prev.physiology().triggerDelay(SEQ::SIGNAL_EKG, c.triggerDelay_us);
    }
    // Preparations of the card's protocol itself are the search's tests (the limits of "tr"
    // prepare copies).
    long lTests = 0;
    g_Accept = [&](MrProt& p) {
      if (&p == &prot) ++lTests;
      // Once one TR prepares, every longer one does too, which a bisection depends on. An
      // accepts_us of 0 refuses everything.
      return c.accepts_us > 0 && p.tr()[0] >= c.accepts_us;
    };
    // Each case sets other TR limits, so limits remembered from the case before would give a wrong
    // range.
    mrfw::ui::clearLimitSearchCache();
    intptr_t list[mrfw::ui::kListWords] = {};
    // The search needs some control to act for. The acceptance test looks at the TR alone, so the
    // choice of slice thickness has no influence on the result.
    auto* pLink = link<LinkDouble>("sl_thick");
    ASSERT_NE(pLink, nullptr);
    Capture capture;
    testing::internal::CaptureStderr();
    const unsigned r = marlo_ui::_solveByTRSearch(pLink, c.withList ? list : nullptr, nullptr, &prev, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(prot.tr()[0], c.trAfter_us);
    EXPECT_LE(lTests, c.maxPreps);
    if (*c.stderrText) {
      EXPECT_NE(err.find(c.stderrText), std::string::npos) << err;
    } else {
      // Only messages of the binary search are ruled out here; the sweep below requires an empty
      // error stream.
      EXPECT_EQ(err.find("binary_search"), std::string::npos) << err;
    }
  }
}

// The fixed seed makes a failure repeatable. Adding or reordering a draw changes all the
// combinations that follow.
TEST_F(TRSearch, SeededSweepEndsOnTheFirstPreparingStep) {
  std::mt19937 rng(19);
  for (int i = 0; i < 300; ++i) {
    const long inc = 1000L * std::uniform_int_distribution<long>(1, 50)(rng);
    const long trMax = 100000 + inc * std::uniform_int_distribution<long>(10, 400)(rng);
    // Stays below trMax, so there is always room to search. trMax is at least 110000, which keeps
    // this range from being empty.
    const long trOld = std::uniform_int_distribution<long>(100000, trMax - 1)(rng);
    // Never above trMax, so a solution exists in each pass and 129 can be demanded.
    const long accepts = std::uniform_int_distribution<long>(trOld, trMax)(rng);
    SCOPED_TRACE(testing::Message() << "inc " << inc << " max " << trMax << " old " << trOld << " accepts " << accepts);
    lim.setTR(0, 100000, trMax, inc, 500000);
    prot.tr()[0] = trOld;
    const MrProt prev = prot;
    long lTests = 0;
    g_Accept = [&](MrProt& p) {
      if (&p == &prot) ++lTests;
      return p.tr()[0] >= accepts;
    };
    mrfw::ui::clearLimitSearchCache();
    intptr_t list[mrfw::ui::kListWords] = {};
    testing::internal::CaptureStderr();
    const unsigned r = marlo_ui::_solveByTRSearch(link<LinkDouble>("sl_thick"), list, nullptr, &prev, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(r, 129u);
    const long tr = prot.tr()[0];
    EXPECT_GE(tr, accepts) << "the TR found does not prepare";
    // With less than one step of room the maximum is taken directly, and an old TR that already
    // prepares is kept, so the distance rule below does not apply to either.
    if (trMax - trOld >= inc && tr != trOld) {
      // The old TR need not lie on the increment, so some slack is allowed. With steps of 10000
      // and acceptance from 2205000, the result must stay below 2225000.
      EXPECT_LT(tr - inc * 2, accepts) << "more than one step above the shortest";
    }
    EXPECT_LE(lTests, (trMax - trOld) / inc + 2);
    EXPECT_TRUE(err.empty()) << err;
  }
}

// Both functions write their output only when they return 1. The scan window limits the TR but not
// the TI: 1000 - 200 = 800 ms still admits a TR of 800 ms, while 900 ms is refused and the TI of
// the same case is accepted.
TEST_F(TRSearch, NeededTimeTestsWriteOnlyAllowedTimes) {
  struct Case {
    const char* name;
    bool need;
    long ti_us, tr_us;
    bool triggered;
    long window_ms, delay_us;
    int tiResult, trResult;
    const char* trVerdict;
  } cases[] = {
      {"not needed", false, 100000, 800000, false, 0, 0, 0, 0, "fGetTRNeeded: returned FALSE\n"},
      {"inside the limits", true, 100000, 800000, false, 0, 0, 1, 1, "fGetTRNeeded: returned TRUE\n"},
      {"TI below, TR above", true, 10000, 2600000, false, 0, 0, 0, 0, "fGetTRNeeded: returned FALSE (hard limits)\n"},
      {"TR fits the window", true, 100000, 800000, true, 1000, 200000, 1, 1, "fGetTRNeeded: returned TRUE\n"},
      {"TR beyond the window", true, 100000, 900000, true, 1000, 200000, 1, 0,
       "fGetTRNeeded: returned FALSE (acquisition window limits)\n"},
  };
  // The verdict texts are looked for in the trace, so debugging is on for the loop and is set back
  // to 0 afterwards for the tests that follow.
  lDebug_SEQ_UILink = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bNeedOtherTETITR = c.need;
    lNeededTI = c.ti_us;
    lNeededTR = c.tr_us;
    MrProt p;
    if (c.triggered) {
      p.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
      p.physiology().scanWindow(SEQ::SIGNAL_EKG, c.window_ms);
      p.physiology().triggerDelay(SEQ::SIGNAL_EKG, c.delay_us);
    }
    long out[2] = {-1, -1};
    EXPECT_EQ(marlo_ui::_getTINeeded(&p, &lim, &expo, seq.get(), out), c.tiResult);
    EXPECT_EQ(out[0], c.tiResult ? c.ti_us : -1);
    // Both calls use the same slot, so the TI has to be cleared before the TR call can be judged.
    out[0] = -1;
    Capture capture;
    EXPECT_EQ(marlo_ui::fGetTRNeeded(&p, &lim, &expo, seq.get(), out), c.trResult);
    EXPECT_EQ(out[0], c.trResult ? c.tr_us : -1);
    bool seen = false;
    // Compares the whole text including its line end, so the plain FALSE verdict cannot pass for
    // one that names a limit.
    for (const auto& e : capture.entries()) seen = seen || e.text == c.trVerdict;
    EXPECT_TRUE(seen) << c.trVerdict;
  }
  lDebug_SEQ_UILink = 0;
}

} // namespace
} // namespace marloui
