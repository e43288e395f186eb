// Conflict solvers and limit helpers: fitting into limits, candidates nearest first with the check
// callbacks, the confirmation list they write, and the TR/TI limit restrictions.
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/SeqIF.h"
#include "seqif/Sequence.h"
#include "uilink/UICHelpers.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using LongLink = MrUILinkLimited<long>;
using DoubleLink = MrUILinkLimited<double>;
using SelLink = MrUILinkSelection<unsigned>;

// A created double parameter with the allowed values 1 .. 5 (step 1) and 10 .. 20 (step 2).
double g_stored = 0.0;
// The handlers are plain functions that can't hold state of their own, so they share these
// globals, and SetUp resets them to keep one test from leaking into the next.
bool g_available = true;
int g_setterCalls = 0;
double getStored(DoubleLink*, long) { return g_stored; }
double setStored(DoubleLink*, double v, long) { return g_stored = v; }
// Passed as an explicit setter argument, so that its calls can be counted apart from those of the
// registered setStored.
double setStoredCounted(DoubleLink*, double v, long) {
  ++g_setterCalls;
  return g_stored = v;
}
bool availableFlag(DoubleLink*, long) { return g_available; }
// MrLimit takes the first value, the step, the number of values and flags, so the last value is
// first + step * (n - 1): 1 + 1 * 4 = 5 and 10 + 2 * 5 = 20. The gap between 5 and 10 is where the
// rounding modes differ most.
bool twoRanges(DoubleLink*, std::vector<MrLimit<double>>& list, unsigned long& verify, long) {
  list = {MrLimit<double>(1.0, 1.0, 5, 0x21), MrLimit<double>(10.0, 2.0, 6, 0x21)};
  verify = 1;
  return true;
}

// Sets up limits and a protocol with one extra parameter, two_ranges, whose value lives in
// g_stored and not in the protocol.
struct HelperTest : ::testing::Test {
  SeqLim lim;
  MrProt prot;
  void SetUp() override {
    // Connects the links to prot, which is why the tests can read what a standard link has set
    // directly from the protocol.
    mrfw::ui::links(lim).setProtocol(&prot);
    g_stored = 0.0;
    g_available = true;
    g_setterCalls = 0;
    auto* p = _create<DoubleLink>(&lim, "two_ranges", 0).link();
    p->registerGetValueHandler(&getStored);
    p->registerSetValueHandler(&setStored);
    p->registerGetLimitsHandler(&twoRanges);
    p->registerIsAvailableHandler(&availableFlag);
  }
  // Gives the helpers a link to start from. They find the parameter to set by its tag, so segments
  // is not what these calls change.
  MrUILinkBase* anyLink() { return _search<LongLink>(&lim, "segments"); }
};

TEST_F(HelperTest, SetWithinLimitsModes) {
  struct Row {
    double wanted;
    unsigned long mode;
    double set;
  };
  // Columns are wanted value, mode and result. Mode 0 takes the nearest value: 7.3 is 2.3 from 5
  // and 2.7 from 10, so 5 wins, while the tie at 7.5 goes up to 10. Mode 1 rounds up and mode 2
  // rounds down; adding 0x4 changes none of these results. Outside the ranges the nearest end is
  // taken, even against the rounding direction: 0.2 gives 1 and 25 gives 20.
  const Row rows[] = {
      {7.3, 0x0, 5.0},  {7.3, 0x1, 10.0}, {7.3, 0x2, 5.0},  {7.3, 0x4, 5.0},  {7.3, 0x5, 10.0},
      {7.3, 0x6, 5.0},  {7.5, 0x0, 10.0}, {3.4, 0x0, 3.0},  {3.4, 0x1, 4.0},  {3.4, 0x2, 3.0},
      {3.6, 0x0, 4.0},  {11.0, 0x2, 10.0}, {11.0, 0x1, 12.0}, {0.2, 0x2, 1.0}, {25.0, 0x1, 20.0},
  };
  for (const Row& r : rows) {
    double v = r.wanted;
    // The value goes in by reference, so the return value, the caller's variable and the stored
    // parameter must all agree afterwards.
    EXPECT_DOUBLE_EQ(fUICSetWithinLimits(anyLink(), v, "two_ranges", r.mode, 0), r.set) << r.wanted << " " << r.mode;
    EXPECT_DOUBLE_EQ(v, r.set);
    EXPECT_DOUBLE_EQ(g_stored, r.set);
  }
}

TEST_F(HelperTest, SetWithinLimitsLeavesTheValueWithoutLinkOrLimits) {
  double v = 7.3;
  EXPECT_DOUBLE_EQ(fUICSetWithinLimits(anyLink(), v, "no_such_tag", 0, 0), 7.3);
  g_available = false;
  EXPECT_DOUBLE_EQ(fUICSetWithinLimits(anyLink(), v, "two_ranges", 0, 0), 7.3);
  // The setter was not reached, as g_stored still has the value from SetUp.
  EXPECT_DOUBLE_EQ(g_stored, 0.0);
  // This parameter has no limits handler, so there is nothing to round to and 7.3 comes back
  // unchanged.
  auto* bare = _create<DoubleLink>(&lim, "no_limits", 0).link();
  ASSERT_NE(bare, nullptr);
  EXPECT_DOUBLE_EQ(fUICSetWithinLimits(anyLink(), v, "no_limits", 0, 0), 7.3);

  g_available = true;
  // With the parameter available again, mode 1 takes 7.3 up to 10, and the setter given here must
  // run exactly once.
  EXPECT_DOUBLE_EQ(fUICSetWithinLimits(anyLink(), v, "two_ranges", 1, -1, &setStoredCounted), 10.0);
  EXPECT_EQ(g_setterCalls, 1);
}

TEST_F(HelperTest, SetWithinLimitsOnStandardLinks) {
  lim.setTE(1, 2000, 50000, 10, 5000);
  double te = 3.004; // ms, onto the 10 us grid at or above
  // The link works in ms and the protocol in us: 3.004 ms is 3004 us, which mode 5 takes up to the
  // next raster point, 3010.
  EXPECT_NEAR(fUICSetWithinLimits(anyLink(), te, "te", 5, 1), 3.01, 1e-9);
  EXPECT_EQ(prot.te()[1], 3010);
  lim.setConcatenations(1, 8, 1, 1);
  long conc = 12;
  // 12 is above the maximum of 8, so rounding up still ends at 8.
  EXPECT_EQ(fUICSetWithinLimits(anyLink(), conc, "conc", 1, -1), 8);
  EXPECT_EQ(prot.concatenations(), 8);
}

// A sequence that accepts at most 4 segments and needs TE[0] >= 10 us x base resolution.
class Picky : public SeqIF {
public:
  NLSStatus initialize(SeqLim*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus prepare(MrProt* p, SeqLim*, SeqExpo*) override {
    // Recorded before the verdict, so the list also holds the rejected candidates, in the order
    // they were tried.
    tried.push_back(p->fastImaging().segments());
    // The TE condition can be repaired by a longer TE, but the segment condition can't. The tests
    // use this to separate solvable from unsolvable conflicts. At TE 2000 a base resolution of 128
    // passes (1280 needed) and 256 fails (2560 needed).
    const bool ok = p->fastImaging().segments() <= 4 && p->te()[0] >= 10 * p->kSpace().baseResolution();
    return NLSStatus(ok ? mrfw::kSuccess : mrfw::kSeqError);
  }
  NLSStatus check(MrProt*, SeqLim*, SeqExpo*, SEQCheckMode*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus run(MrProt*, SeqLim*, SeqExpo*) override { return NLSStatus(mrfw::kSuccess); }
  std::vector<long> tried;
};

int g_callbackCalls = 0;
// The TE every contrast needs.
int neededTE(MrProt* p, SeqLim*, SeqExpo*, Sequence*, long* out) {
  ++g_callbackCalls;
  // Never shortens TE: a protocol whose TE is already long enough gets its own TE back. The return
  // value 1 reports that times were written to out, unlike the 0 of nothingNeeded.
  out[0] = std::max(p->te()[0], 10 * p->kSpace().baseResolution());
  return 1;
}
int nothingNeeded(MrProt*, SeqLim*, SeqExpo*, Sequence*, long*) {
  ++g_callbackCalls;
  return 0;
}

struct SolverTest : HelperTest {
  SeqExpo expo;
  Picky picky;
  // Declared after expo and picky, which it is built on, so it is destroyed before them.
  std::unique_ptr<Sequence> seq;
  MrProt prior;
  // Room for five confirmation entries of 20 words each, zeroed so that untouched words can be
  // recognised.
  std::vector<intptr_t> list = std::vector<intptr_t>(100, 0);
  void SetUp() override {
    HelperTest::SetUp();
    seq = std::make_unique<Sequence>(&picky, lim, expo);
    lim.setSegments(1, 64, 1, 1);
    lim.setBaseResolution(64, 512, 1, 256);
    g_callbackCalls = 0;
    prot.te()[0] = 2000;
    prot.kSpace().baseResolution(128);
    // Copied last, so prior is the state before the operator's change; each test then edits prot
    // to create the conflict.
    prior = prot;
  }
};

TEST_F(SolverTest, LongSolverTriesCandidatesNearestFirst) {
  auto* seg = _search<LongLink>(&lim, "segments");
  prior.fastImaging().segments(2);
  prot.fastImaging().segments(7);
  // 7 segments fail, and the search widens around 7 with the lower neighbour first: 6, 8, 5, 9, 4.
  // The first value that prepares is 4, so it is kept and the search ends.
  EXPECT_EQ(fUICSolveLongParamConflict(seg, list.data(), nullptr, &prior, 0, &nothingNeeded, nullptr, nullptr), 129u);
  EXPECT_EQ(picky.tried, (std::vector<long>{7, 6, 8, 5, 9, 4}));
  EXPECT_EQ(g_callbackCalls, 5); // asked for every candidate that failed on its own
  EXPECT_EQ(prot.fastImaging().segments(), 4);
  // Entry 0: segments 2 -> 4, nothing further.
  EXPECT_EQ(std::vector<intptr_t>(list.begin(), list.begin() + 20),
            (std::vector<intptr_t>{84, 0, 0, 0, 121, 2, 0, 0, 0, 0, 121, 4, 0, 0, 0, 0, 1, 0, 0, 0}));
  // Word 19 of entry 0 is 0 and the next entry was left untouched, so the list ends here.
  EXPECT_EQ(list[20], 0);
}

TEST_F(SolverTest, NeededTimesFromTheCallbackAreAppliedAndListed) {
  auto* matrix = _search<LongLink>(&lim, "matrix");
  prot.kSpace().baseResolution(256); // needs TE 2.56 ms
  // 256 fails at TE 2000. The callback then asks for 10 * 256 = 2560 us, and with that TE the same
  // matrix prepares, so no other matrix value is needed.
  EXPECT_EQ(fUICSolveLongParamConflict(matrix, list.data(), nullptr, &prior, 0, &neededTE, nullptr, nullptr), 129u);
  EXPECT_EQ(prot.kSpace().baseResolution(), 256); // the operator's value holds
  EXPECT_EQ(prot.te()[0], 2560);
  EXPECT_EQ(list[0], 48);
  EXPECT_EQ(list[5], 128);
  EXPECT_EQ(list[11], 256);
  EXPECT_EQ(list[19], 10); // another entry follows
  // Entry 1: TE 2.00 -> 2.56 ms.
  EXPECT_EQ(list[20], 2);
  // An entry word can carry a pointer to text, stored as intptr_t, so the text is compared and not
  // the address.
  EXPECT_STREQ(reinterpret_cast<const char*>(list[21]), "te");
  // Old and new value share one layout at word offsets 4 and 10 of the entry. From 2.00 to 2.56
  // only the last of these five words changes, from 0 to 56.
  EXPECT_EQ(std::vector<intptr_t>(list.begin() + 24, list.begin() + 29), (std::vector<intptr_t>{127, 2, 46, 2, 0}));
  EXPECT_EQ(std::vector<intptr_t>(list.begin() + 30, list.begin() + 35), (std::vector<intptr_t>{127, 2, 46, 2, 56}));
  EXPECT_EQ(list[36], 1);
  EXPECT_EQ(list[39], 0);
}

TEST_F(SolverTest, NoSolutionLeavesTheProtocolAsItWas) {
  auto* seg = _search<LongLink>(&lim, "segments");
  lim.setSegments(6, 64, 1, 6); // 4 or fewer are not allowed
  prot.fastImaging().segments(7);
  const MrProt before = prot;
  // The callback can't help, since TE 2000 already covers the matrix and every allowed segment
  // count is above 4. A null list is accepted.
  EXPECT_EQ(fUICSolveSegmentsConflict(seg, nullptr, nullptr, &prior, 0, &neededTE, nullptr, nullptr), 0u);
  EXPECT_EQ(prot, before);
  // The range 6 to 64 has 59 values, so the search gives up before trying them all.
  EXPECT_EQ(picky.tried.size(), 32u); // bounded number of candidates
}

TEST_F(SolverTest, SelectionAndBoolSolvers) {
  lim.setMultiSliceMode(2, 1, 4);
  auto* msm = _search<SelLink>(&lim, "msm");
  auto* db = _search<MrUILinkSelection<bool>>(&lim, "db");
  prot.fastImaging().segments(7); // no value of these parameters helps
  EXPECT_EQ(fUICSolveSelectionConflict(msm, nullptr, nullptr, &prior, 0, nullptr, nullptr, nullptr, 0), 0u);
  // The tried list accumulates over both solvers: three prepares here, then two more for the two
  // values of db.
  EXPECT_EQ(picky.tried.size(), 3u);
  EXPECT_EQ(fUICDarkBloodConflict(db, nullptr, nullptr, &prior, 0, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(picky.tried.size(), 5u);

  // Readable protocol: the inversion solver keeps the first option that prepares.
  prot.fastImaging().segments(1);
  auto* inv = _search<SelLink>(&lim, "inv");
  EXPECT_EQ(fUICInversionConflict(inv, list.data(), nullptr, &prior, 0, nullptr, nullptr, nullptr), 129u);
  EXPECT_EQ(list[0], 192);
}

unsigned g_prevSolveAnswer = 0;
// Stands in for a solve handler registered earlier, with an answer each step of the test can
// choose.
unsigned prevSolve(LongLink*, intptr_t*, const void*, const MrProt*, long) { return g_prevSolveAnswer; }
bool neverTry(LongLink*, const void*, const MrProt*, long) { return false; }

TEST_F(SolverTest, BaseResolutionSolverAsksThePreviousHandlersFirst) {
  auto* matrix = _search<LongLink>(&lim, "matrix");
  g_prevSolveAnswer = 129;
  EXPECT_EQ(fUICSolveBaseResolutionConflict(matrix, nullptr, nullptr, &prior, 0, nullptr, nullptr, nullptr,
                                            &prevSolve, &neverTry),
            129u);
  // A nonzero answer from the previous solve handler is passed on as the result, and the solver's
  // own search doesn't start.
  EXPECT_TRUE(picky.tried.empty());
  g_prevSolveAnswer = 0;
  EXPECT_EQ(fUICSolveBaseResolutionConflict(matrix, nullptr, nullptr, &prior, 0, nullptr, nullptr, nullptr,
                                            &prevSolve, &neverTry),
            0u); // the previous try handler rejects every candidate
  // The previous try handler is asked before a candidate is prepared, so the sequence sees none of
  // them.
  EXPECT_TRUE(picky.tried.empty());
  // Without previous handlers the solver searches by itself, and the current matrix of 128
  // prepares at once.
  EXPECT_EQ(fUICSolveBaseResolutionConflict(matrix, nullptr, nullptr, &prior, 0, nullptr, nullptr, nullptr, nullptr,
                                            nullptr),
            129u);
}

TEST_F(SolverTest, StandardSolveAppendsAfterTheGivenEntries) {
  auto* matrix = _search<LongLink>(&lim, "matrix");
  // Needs 10 * 300 = 3000 us, more than the 2000 us in the protocol.
  prot.kSpace().baseResolution(300);
  list[0] = 999;    // entry 0 written by the caller
  list[20] = 998;   // and one further entry
  list[19] = 10;
  // The argument 1 says that one further entry follows entry 0, so the TE entry must go to entry
  // 2, at word 40.
  EXPECT_EQ(fUICStandardSolveHandler(matrix, list.data(), &prior, &neededTE, nullptr, nullptr, 1, nullptr), 129u);
  EXPECT_EQ(prot.te()[0], 3000);
  EXPECT_EQ(list[0], 999);
  EXPECT_EQ(list[20], 998);
  // Entry 1 was the end of the chain and must now point on to entry 2, whose own word 19 is 0.
  EXPECT_EQ(list[39], 10);
  EXPECT_EQ(list[40], 2); // the TE entry
  EXPECT_EQ(list[59], 0);

  prot.fastImaging().segments(9);
  // Nine segments can't be repaired by any TE, so the handler reports failure.
  EXPECT_EQ(fUICStandardSolveHandler(matrix, nullptr, &prior, &neededTE, nullptr, nullptr, 0, nullptr), 0u);
}

TEST(ConfirmationList, EntriesChainUpToFive) {
  // Filled with 5 so that words the function clears or links can be told from words it leaves
  // alone.
  std::vector<intptr_t> list(100, 5);
  intptr_t* prev = list.data();
  for (long k = 0; k < 4; ++k) {
    // The argument is the index of the last entry in use; the new one starts 20 words later and is
    // returned.
    intptr_t* e = mrfw::ui::appendConfEntry(list.data(), k);
    ASSERT_EQ(e, list.data() + 20 * (k + 1));
    EXPECT_EQ(prev[19], 10);
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[19], 0);
    prev = e;
  }
  // A sixth entry would start at word 100, just past the end.
  EXPECT_EQ(mrfw::ui::appendConfEntry(list.data(), 4), nullptr); // the list holds 100 words
  EXPECT_EQ(mrfw::ui::appendConfEntry(nullptr, 0), nullptr);
}

bool trSteps(DoubleLink*, std::vector<MrLimit<double>>& list, unsigned long& verify, long) {
  // The first range runs from 1 to 1 + 0.5 * 18 = 10; the second holds the single value 12.
  list = {MrLimit<double>(1.0, 0.5, 19, 0x21), MrLimit<double>(12.0, 1.0, 1, 0x12)};
  verify = 4;
  return true;
}

TEST_F(HelperTest, RestrictedTRLimitsCutTheForbiddenIntervals) {
  // On the 0.5 grid the first interval removes 2.5 and 3.0, so the range splits, and 12 lies
  // inside the second interval.
  SUForbidden::mrfw_setTable(1, {{2.0, 3.2}, {11.5, 12.5}});
  Forbidden forbidden;
  long ids[] = {1};
  ASSERT_TRUE(forbidden.init(ids, 1, 0));
  auto* tr = _search<DoubleLink>(&lim, "tr.0");
  std::vector<MrLimit<double>> list;
  unsigned long verify = 0;
  ASSERT_TRUE(fUICGetRestrictedTRLimits(&trSteps, tr, list, verify, 0, forbidden));
  // The verify mode set by the previous handler passes through unchanged.
  EXPECT_EQ(verify, 4u);
  ASSERT_EQ(list.size(), 2u); // 1 .. 2 and 3.5 .. 10; the single 12 is forbidden
  EXPECT_DOUBLE_EQ(list[0].first, 1.0);
  EXPECT_DOUBLE_EQ(list[0].last(), 2.0); // the bound itself is allowed
  EXPECT_DOUBLE_EQ(list[1].first, 3.5);
  EXPECT_DOUBLE_EQ(list[1].last(), 10.0);
  EXPECT_EQ(list[1].flags, 0x21u);
  // Without a previous handler there are no limits to restrict.
  EXPECT_FALSE(fUICGetRestrictedTRLimits(nullptr, tr, list, verify, 0, forbidden));
}

bool tiSteps(DoubleLink*, std::vector<MrLimit<double>>& list, unsigned long&, long) {
  list = {MrLimit<double>(10.0, 10.0, 100, 0x21)};
  return true;
}
bool needsTI(MrProt*, SeqLim*, SeqExpo*, long* ti, long* tr) {
  *ti = 245000; // us
  *tr = 0;
  return false;
}

TEST_F(SolverTest, TILimitsStartAtTheNeededTI) {
  auto* ti = _search<DoubleLink>(&lim, "ti.0");
  std::vector<MrLimit<double>> list;
  unsigned long verify = 0;
  // The needed 245000 us is 245 ms, and the first grid value not below it is 250. It is used
  // although needsTI returns false.
  ASSERT_TRUE(fUICGetTILimits(ti, list, verify, 0, &tiSteps, &needsTI));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_DOUBLE_EQ(list[0].first, 250.0);
  EXPECT_DOUBLE_EQ(list[0].last(), 1000.0);
  // Without the callback the full range from 10 ms comes back, replacing the list of the call
  // before.
  ASSERT_TRUE(fUICGetTILimits(ti, list, verify, 0, &tiSteps, nullptr));
  EXPECT_DOUBLE_EQ(list[0].first, 10.0);
}

// A loop that reports the protocol's own TI when it fits (and its shortest, 50 ms, otherwise).
bool fitsFrom50ms(MrProt* pProt, SeqLim*, SeqExpo*, long* ti, long* tr) {
  *ti = std::max(pProt->ti()[0], 50000L);
  *tr = 0;
  return true;
}

// The needed TI is asked at the lowest TI of the previous limits, so the card's minimum is the
// loop's shortest TI whatever TI the protocol holds; the protocol keeps its TI.
TEST_F(SolverTest, TILimitsStartAtTheShortestTINotAtTheProtocolsTI) {
  auto* ti = _search<DoubleLink>(&lim, "ti.0");
  // Covers a protocol TI below, at and above the shortest one. Asked at 300 ms, the callback would
  // answer 300 ms and the minimum would be wrong; asked at the lowest limit, 10 ms, it answers 50
  // ms.
  for (long protTI : {20000L, 50000L, 300000L}) {
    SCOPED_TRACE(protTI);
    prot.ti()[0] = protTI;
    std::vector<MrLimit<double>> list;
    unsigned long verify = 0;
    ASSERT_TRUE(fUICGetTILimits(ti, list, verify, 0, &tiSteps, &fitsFrom50ms));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_DOUBLE_EQ(list[0].first, 50.0);
    // The question is put with a different TI, which must not remain in the protocol.
    EXPECT_EQ(prot.ti()[0], protTI);
  }
}

} // namespace
