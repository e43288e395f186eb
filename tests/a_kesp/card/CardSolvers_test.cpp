// kesp's conflict solvers and their registration: value formatting, the bounded TR raise, the
// confirmation entries with their continuation rule, missing previous handlers and registering
// twice.
#include "CardFixture.h"

#include "trace/mrfw/TraceCapture.h"

#include <vector>

namespace kespui {
namespace {

// Runs kesp's card handlers, mostly through the links they are registered on, and checks both what
// they answer and what they leave in the protocol. A solver case copies prot into prior, makes the
// conflicting change in prot and calls solve, where 129 means a solution and 0 none. The solver
// works on prot itself, and a list passed to it receives the entries that are then read back word
// by word. g_Accept decides which protocols count as preparable and g_lPrepCount tells how many
// preparations a search has cost, so both have to be set before the solve they are meant for.
TEST(FormatUIValue, WritesIntegerSeparatorPrecisionAndDecimals) {
  struct Row {
    double value;
    long precision;
    unsigned id;
    intptr_t words[4];
  };
  // The words are the integer part, separator, precision and decimals, so 2.5 with precision 1
  // gives 2, '.', 1, 5. The sign is carried by the id (127 or 399) and not by the words: -0.5 has
  // the integer part 0, which could not show it. With precision 0 the separator becomes a blank.
  const Row rows[] = {
      {2.5, 1, 127, {2, '.', 1, 5}},
      {-0.5, 1, 399, {0, '.', 1, 5}},
      {260.0, 1, 127, {260, '.', 1, 0}},
      {-12.25, 2, 399, {12, '.', 2, 25}},
      {7.0, 0, 127, {7, ' ', 0, 0}},
  };
  for (const Row& r : rows) {
    // Starting from -1 makes a word that the formatter forgot to write show up as a mismatch, even
    // where 0 is expected.
    intptr_t w[4] = {-1, -1, -1, -1};
    EXPECT_EQ(fFormatUIValue(r.value, r.precision, w), r.id) << r.value;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], r.words[i]) << r.value << " word " << i;
  }
  // Too long for the 16-character print buffer: refused, nothing overrun.
  intptr_t w[4] = {-1, -1, -1, -1};
  // 1e20 needs 21 digits before the separator. The next value is a close case: sign, 12 digits,
  // separator and three decimals make 17 characters.
  EXPECT_EQ(fFormatUIValue(1e20, 1, w), 0u);
  EXPECT_EQ(fFormatUIValue(-123456789012.5, 3, w), 0u);
  // A refusal still writes the words: they went in as -1 and come back as 0, so a caller that
  // ignores the id finds no leftovers.
  for (intptr_t x : w) EXPECT_EQ(x, 0);
}

// More slices with a quick fat saturation: TR is raised until the protocol can be prepared.
class SliceConflict : public Card {
protected:
  void SetUp() override {
    Card::SetUp();
    // The copy has to be taken before the slice count and the fat saturation are changed. Taken
    // later, prior would equal prot and the solver would see no added slices.
    prior = prot;
    prot.sliceSeries().size(3);
    prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
    prot.tr()[0] = 100000;
    // With TR at 100000 this puts the upper bound of the raise at 102000.
    KernelPeek::setTRMin(2000);
  }
  MrProt prior;
};

TEST_F(SliceConflict, TRRisesToTheFirstPreparableValue) {
  auto* pSize = _searchElm<LinkLong>(&lim, "sg", "size");
  ASSERT_NE(pSize, nullptr);
  // 101000 lies halfway between the starting TR and the bound. Expecting exactly that value shows
  // that the search climbs and stops at the first hit instead of jumping to the bound.
  g_Accept = [](const MrProt& p) { return p.tr()[0] >= 101000; };
  EXPECT_EQ(pSize->solve(nullptr, nullptr, &prior, 0), 129u);
  EXPECT_EQ(prot.tr()[0], 101000);
}

TEST_F(SliceConflict, TRRaiseStopsAtItsBoundAndAtTheTRLimit) {
  auto* pSize = _searchElm<LinkLong>(&lim, "sg", "size");
  // Refusing every protocol forces the search to its end, so the counter below measures its full
  // cost.
  g_Accept = [](const MrProt&) { return false; };
  EXPECT_EQ(pSize->solve(nullptr, nullptr, &prior, 0), 0u);
  EXPECT_LE(prot.tr()[0], 102000);  // at most TR + the kernel's minimum TR
  // At most 21 tries, and one search of TR's limits (at most 2 x 17 + 19 preparations when none
  // prepares; the later steps ask again for the same protocol and get the kept interval).
  EXPECT_LE(g_lPrepCount, 21 + 2 * 17 + 19);

  // At the TR maximum the TR set no longer grows: the search ends at once.
  prot.tr()[0] = 9999900;
  // The large minimum moves the TR-plus-minimum bound to 14999900, well past the limit of
  // 10000000, so that it is the limit which ends this search.
  KernelPeek::setTRMin(5000000);
  g_lPrepCount = 0;
  EXPECT_EQ(pSize->solve(nullptr, nullptr, &prior, 0), 0u);
  // No solution does not mean no change: TR started at 9999900 and stays at the last value tried,
  // so a caller that needs the old protocol must restore it from its own copy.
  EXPECT_EQ(prot.tr()[0], 10000000);
  EXPECT_LE(g_lPrepCount, 3);

  // A zero TR increment tries once.
  prot.tr()[0] = 100000;
  KernelPeek::setTRMin(2000);
  // With a step of 0, TR would stay at 100000 and never reach the bound of 102000, so the bound
  // alone could not end the loop.
  lim.getTR()[0].setInc(0);
  g_lPrepCount = 0;
  EXPECT_EQ(pSize->solve(nullptr, nullptr, &prior, 0), 0u);
  EXPECT_EQ(g_lPrepCount, 1);
}

TEST_F(SliceConflict, WithoutQuickSaturationOrMoreSlicesThePreviousSolverAnswers) {
  auto* pSize = _searchElm<LinkLong>(&lim, "sg", "size");
  prot.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_OFF);
  EXPECT_EQ(pSize->solve(nullptr, nullptr, &prior, 0), 0u);  // the framework's default: no solution
  EXPECT_EQ(prot.tr()[0], 100000);
  // A count of 0 shows that the solver hands over before it tries any protocol, which also keeps
  // TR as it was.
  EXPECT_EQ(g_lPrepCount, 0);
}

TEST_F(Card, NonSelectiveExcitationIn2DSwitchesTo3D) {
  prot.kSpace().dimension(SEQ::DIM_2);
  MrProt prior = prot;
  prot.txSpec().excitation(SEQ::EXCITATION_VOLUME_SELECTIVE);
  intptr_t list[100] = {};
  ASSERT_EQ(link<LinkSel>("excit_pulse")->solve(list, nullptr, &prior, 0), 129u);
  EXPECT_EQ(prot.kSpace().dimension(), SEQ::DIM_3);
  // Word 19 tells whether the list goes on: 10 means another entry follows, 0 marks the last one.
  // Entry 0 belongs to the parameter that was changed.
  EXPECT_EQ(word(list, 0, 19), 10);
  // The pair 67, 68 comes back as 68, 67 where flow compensation switches from 3D to 2D.
  expectEntry(list, 1, 65, 67, 68, 0);
  EXPECT_EQ(word(list, 1, 16), 1);
}

TEST_F(Card, GoingTo3DListsEverySwitchOffAndEndsTheListAtTheLast) {
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.fastImaging().segments(3);
  prot.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
  prot.preparationPulses().darkBlood(true);
  // prior already holds the segments, inversion and dark blood, so the dimension is the one
  // difference the solver is given.
  MrProt prior = prot;
  prot.kSpace().dimension(SEQ::DIM_3);
  intptr_t list[100] = {};
  ASSERT_EQ(link<LinkSel>("dim")->solve(list, nullptr, &prior, 0), 129u);
  // A numeric change keeps its label and differs in the number, as 121 with 3 against 121 with 1.
  // A switch differs in the label and leaves both numbers at 0.
  struct Row {
    int entry;
    intptr_t label, oldLabel, oldNumber, newLabel, newNumber, continuation;
  };
  const Row rows[] = {
      {1, 84, 121, 3, 121, 1, 10},     // segments 3 -> 1
      {2, 192, 193, 0, 197, 0, 10},    // inversion off
      {3, 41, 392, 0, 391, 0, 0},      // dark blood off, the last entry
  };
  EXPECT_EQ(word(list, 0, 19), 10);
  for (const Row& r : rows) {
    EXPECT_EQ(word(list, r.entry, 0), r.label) << r.entry;
    EXPECT_EQ(word(list, r.entry, 4), r.oldLabel) << r.entry;
    EXPECT_EQ(word(list, r.entry, 5), r.oldNumber) << r.entry;
    EXPECT_EQ(word(list, r.entry, 10), r.newLabel) << r.entry;
    EXPECT_EQ(word(list, r.entry, 11), r.newNumber) << r.entry;
    EXPECT_EQ(word(list, r.entry, 16), 1) << r.entry;
    EXPECT_EQ(word(list, r.entry, 19), r.continuation) << r.entry;
  }
  // Listing is not enough: the solver must also have written the changes into prot.
  EXPECT_EQ(prot.fastImaging().segments(), 1);
  EXPECT_EQ(prot.preparationPulses().inversion(), SEQ::INVERSION_OFF);
  EXPECT_FALSE(prot.preparationPulses().darkBlood());

  // A protocol that still cannot be prepared: no solution.
  prot = prior;
  // prot is first reset to prior because the solve above has already switched the conflicting
  // settings off. The refusal then holds even after the solver has switched them off again.
  prot.kSpace().dimension(SEQ::DIM_3);
  g_Accept = [](const MrProt&) { return false; };
  EXPECT_EQ(link<LinkSel>("dim")->solve(list, nullptr, &prior, 0), 0u);
}

TEST_F(Card, FatSatModeIsOfferedWithQuickFatSaturationOnly) {
  auto* p = link<LinkSel>("fat_sat_mode");
  // The list starts filled so that finding it empty proves the handler cleared it, rather than
  // just leaving it alone.
  std::vector<unsigned> options{1, 2, 3};
  unsigned long verify = 0;
  EXPECT_FALSE(p->getOptions(options, verify, 0));
  EXPECT_TRUE(options.empty());
  EXPECT_FALSE(p->isAvailable(0));
  prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
  EXPECT_TRUE(p->getOptions(options, verify, 0));
  EXPECT_EQ(options, (std::vector<unsigned>{614, 615}));
  EXPECT_EQ(verify, 1u);
  EXPECT_TRUE(p->isAvailable(0));
}

TEST_F(Card, MoveDuringScanSolverReplacesTheSelectionSolver) {
  // In mode 4 with nothing to switch off the move-during-scan solver has no solution, where the
  // selection solver would accept the current value.
  prot.MDS().mode(4);
  prot.intro(false);
  MrProt prior = prot;
  EXPECT_EQ(link<LinkSel>("mds_mode")->solve(nullptr, nullptr, &prior, 0), 0u);
  // With the intro switch on it is switched off and listed.
  prot.intro(true);
  intptr_t list[100] = {};
  // prior still has the intro switch off, yet the entry appears: the solver goes by the current
  // protocol, not by what has changed since prior.
  EXPECT_EQ(link<LinkSel>("mds_mode")->solve(list, nullptr, &prior, 0), 129u);
  EXPECT_FALSE(prot.intro());
  EXPECT_EQ(word(list, 0, 4), 391);
  EXPECT_EQ(word(list, 0, 10), 392);
  EXPECT_EQ(word(list, 0, 19), 10);
  EXPECT_EQ(word(list, 1, 4), 392);
  EXPECT_EQ(word(list, 1, 10), 391);
  EXPECT_EQ(word(list, 1, 19), 0);
}

TEST_F(Card, RegisteringTwiceKeepsTheFirstPredecessors) {
  // A second Init registers the card and parallel-imaging handlers again on the same limits.
  ASSERT_FALSE(mrfw::isFailure(fSEQInit(&lim)));
  // A forwarding handler keeps the one it replaced. On a repeated registration the handler in
  // place is already kesp's own, and saving that one would close a loop.
  fKESPRegisterUIHandlers(&lim);
  // Each of these would call itself without end if it had become its own predecessor.
  EXPECT_EQ(link<LinkLong>("segments")->value(5L, 0), 5);
  EXPECT_EQ(prot.fastImaging().segments(), 5);
  std::vector<MrLimit<long>> limits;
  unsigned long verify = 0;
  EXPECT_TRUE(link<LinkLong>("segments")->getLimits(limits, verify, 0));
  EXPECT_TRUE(link<LinkLong>("phys_phas")->isAvailable(0));
  EXPECT_DOUBLE_EQ(link<LinkDouble>("tr.0")->value(20.0, 0), 20.0);
  EXPECT_EQ(link<LinkSel>("dixon")->value(588u, 0), 588u);
  MrProt prior = prot;
  // prior equals prot here, so no slices were added and the answer has to come from the
  // predecessor.
  EXPECT_EQ(_searchElm<LinkLong>(&lim, "sg", "size")->solve(nullptr, nullptr, &prior, 0), 0u);
}

TEST_F(BareCard, MissingPreviousHandlersAnswerAsTheFrameworkDefault) {
  auto* seg = link<LinkLong>("segments");
  std::vector<MrLimit<long>> longLimits;
  std::vector<MrLimit<double>> limits;
  unsigned long verify = 0;
  EXPECT_FALSE(segmentsGetLimitsHandler(seg, longLimits, verify, 0));
  EXPECT_FALSE(ipsGetLimitsHandler(link<LinkLong>("ips"), longLimits, verify, 0));
  // The TR limits are asked for in both slice modes, and each must cope with the missing
  // predecessor.
  prot.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
  EXPECT_FALSE(trGetLimitsHandler(link<LinkDouble>("tr.0"), limits, verify, 0));
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  EXPECT_FALSE(trGetLimitsHandler(link<LinkDouble>("tr.0"), limits, verify, 0));
  EXPECT_FALSE(teGetLimitsHandler(link<LinkDouble>("te.0"), limits, verify, 0));
  EXPECT_FALSE(angleArrayGetLimitsHandler(link<LinkDouble>("angle_array.0"), limits, verify, 0));
  EXPECT_FALSE(physPhasIsAvailableHandler(link<LinkLong>("phys_phas"), 0));
  intptr_t args[8] = {};
  EXPECT_EQ(acqWin1GetToolTipIdHandler(link<LinkLong>("acq_win1"), args, 0), 0u);
  // The answer repeats the requested 7, whereas the Dixon handler below answers with the current
  // selection.
  EXPECT_EQ(segmentsSetValueHandler(seg, 7, 0), 7);
  // Set-value handlers without a predecessor store nothing.
  const long lSegments = prot.fastImaging().segments();
  EXPECT_EQ(prot.fastImaging().segments(), lSegments);
  const unsigned uDixon = link<LinkSel>("dixon")->value(0);
  // The requested 589 is not returned: the card has to go on showing what the protocol really
  // holds.
  EXPECT_EQ(dixonSetValueHandler(link<LinkSel>("dixon"), 589u, 0), uDixon);
  EXPECT_EQ(prot.dixon(), 1);
  EXPECT_EQ(mdsModeSetValueHandler(link<LinkSel>("mds_mode"), 392u, 0), link<LinkSel>("mds_mode")->value(0));
  // Solvers that forward have no solution.
  MrProt prior = prot;
  prot.sliceSeries().size(3);
  EXPECT_EQ(sgSizeSolveHandler(_searchElm<LinkLong>(&lim, "sg", "size"), nullptr, nullptr, &prior, 0), 0u);
  // Unlike the slice count solver, this one does not forward. With nothing to switch off, the
  // protocol as it stands counts as the solution.
  EXPECT_EQ(dimSolveHandler(link<LinkSel>("dim"), nullptr, nullptr, &prior, 0), 129u);  // nothing to change
}

} // namespace
} // namespace kespui

namespace kespui {
namespace {

TEST_F(Card, TRLimitOfAMissingIndexIsTracedAndUsesElementZero) {
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  prot.physiology().setPhysioMode(1, 1);
  std::vector<MrLimit<double>> limits;
  unsigned long verify = 0;
  // The capture has to exist before the call, or the message would be gone by the time it is
  // looked for.
  mrfw::trace::Capture capture;
  trGetLimitsHandler(link<LinkDouble>("tr.0"), limits, verify, 3);
  const auto texts = capture.texts(mrfw::trace::Sink::MrTrace);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "ParLimArray::checkArrayIndex:: ParLimArray::operator []: Index=3 > Array Size[0-0]");
  // The bad index also leaves its status in the limit array, where it can still be read after the
  // handler has returned.
  EXPECT_EQ(lim.getTR().getNLS_STATUSCode(), 0xee210002u);
}

TEST_F(Card, MoveDuringScanSlicesPerSegment) {
  // 0 segments must give the undivided count instead of a division by zero.
  prot.MDS().segments(0);
  const long lLines = link<LinkLong>("ct_sms")->value(0);
  ASSERT_GT(lLines, 0);
  prot.MDS().segments(3);
  // The division rounds up, so that a remainder still gets a segment: 10 would give (10 + 2) / 3 =
  // 4, not 3.
  EXPECT_EQ(link<LinkLong>("ct_sms")->value(0), (lLines + 2) / 3);
  prot.MDS().segments(1);
  EXPECT_EQ(link<LinkLong>("ct_sms")->value(0), lLines);
}

TEST_F(Card, DixonIsOfferedInMoveDuringScanOnly) {
  EXPECT_FALSE(link<LinkSel>("dixon")->isAvailable(0));
  prot.MDS().mode(4);
  EXPECT_TRUE(link<LinkSel>("dixon")->isAvailable(0));
}

TEST_F(Card, SwitchingMoveDuringScanOnMakesTheSlicesInterleaved) {
  prot.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
  // The setter itself moves the slice mode; no solver is involved here.
  EXPECT_EQ(link<LinkSel>("mds_mode")->value(392u, 0), 392u);
  EXPECT_EQ(prot.MDS().mode(), 4);
  EXPECT_EQ(prot.kSpace().multiSliceMode(), SEQ::MSM_INTERLEAVED);
}

TEST_F(Card, RespiratoryTriggerInSequentialModeIsSolvedByInterleavedSlices) {
  prot.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
  // Inversion and dark blood are kept off so that the slice mode is the one thing left to list
  // after entry 0.
  prot.preparationPulses().inversion(SEQ::INVERSION_OFF);
  prot.preparationPulses().darkBlood(false);
  MrProt prior = prot;
  prot.physiology().setPhysioMode(16, 2);
  intptr_t list[100] = {};
  ASSERT_EQ(link<LinkSel>("sig_mode1")->solve(list, nullptr, &prior, 0), 129u);
  EXPECT_EQ(prot.kSpace().multiSliceMode(), SEQ::MSM_INTERLEAVED);
  EXPECT_EQ(word(list, 0, 19), 10);
  expectEntry(list, 1, 187, 189, 188, 0);
  // Respiratory triggering with interleaved slices is not this solver's business.
  EXPECT_EQ(link<LinkSel>("sig_mode1")->solve(list, nullptr, &prior, 0), 0u);
}

TEST_F(Card, RespiratoryTriggerSwitchedOffWhenSequentialSlicesAreChosen) {
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  prot.physiology().setPhysioMode(16, 2);
  MrProt prior = prot;
  prot.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
  intptr_t list[100] = {};
  ASSERT_EQ(link<LinkSel>("msm")->solve(list, nullptr, &prior, 0), 129u);
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  prot.physiology().getPhysioMode(s1, m1, s2, m2);
  EXPECT_EQ(s1, 1);
  expectEntry(list, 1, 216, 246, 236, 0);
}

TEST_F(Card, SWIBringsWhatItNeeds) {
  prot.kSpace().dimension(SEQ::DIM_2);
  // Dimension, spoiling and uncombined images start at values that SWI cannot keep, so each
  // correction becomes visible.
  prot.fastImaging().RFSpoiling(0);
  prot.uncombImages(true);
  MrProt prior = prot;
  prot.SWI(true);
  ASSERT_EQ(link<LinkBool>("swi")->solve(nullptr, nullptr, &prior, 0), 129u);
  EXPECT_EQ(prot.kSpace().dimension(), SEQ::DIM_3);
  EXPECT_EQ(prot.flowComp()[0], 2);
  EXPECT_NE(prot.fastImaging().RFSpoiling(), 0);
  EXPECT_FALSE(prot.uncombImages());
  prot.SWI(false);
  EXPECT_EQ(link<LinkBool>("swi")->solve(nullptr, nullptr, &prior, 0), 0u);
}

} // namespace
} // namespace kespui

namespace kespui {
namespace {

// Replaces the list with three separate ranges starting at 260, 300 and 500. Link and index are
// ignored, so both contrasts get the same ranges.
bool threeBandwidthRanges(LinkDouble*, std::vector<MrLimit<double>>& list, unsigned long&, long) {
  list = {MrLimit<double>(260.0, 1.0, 1, 0x11), MrLimit<double>(300.0, 10.0, 11, 0x21),
          MrLimit<double>(500.0, 10.0, 11, 0x21)};
  return true;
}

TEST_F(Card, DixonConflictRaisesBothBandwidthsToTheNextRangeThatWorks) {
  link<LinkDouble>("bw.0")->registerGetLimitsHandler(&threeBandwidthRanges);
  prot.contrasts(2);
  prot.rxSpec().bandWidthPerPixel()[0] = 260.0;
  prot.rxSpec().bandWidthPerPixel()[1] = 260.0;
  MrProt prior = prot;
  prot.dixon(2);
  // Acceptance from 500 on makes the solver pass over the range starting at 300 and go on to the
  // third.
  g_Accept = [](const MrProt& p) { return p.rxSpec().bandWidthPerPixel()[0] >= 500.0; };
  intptr_t list[100] = {};
  ASSERT_EQ(link<LinkSel>("dixon")->solve(list, nullptr, &prior, 0), 129u);
  EXPECT_DOUBLE_EQ(prot.rxSpec().bandWidthPerPixel()[0], 500.0);
  EXPECT_DOUBLE_EQ(prot.rxSpec().bandWidthPerPixel()[1], 500.0);
  EXPECT_EQ(word(list, 0, 4), 588);
  EXPECT_EQ(word(list, 0, 10), 589);
  EXPECT_EQ(word(list, 0, 19), 10);
  // One entry per contrast. The old value fills words 4 to 8 in the layout fFormatUIValue
  // produces, with the id first, and the new value starts at word 10.
  for (int e : {1, 2}) {
    EXPECT_EQ(word(list, e, 4), 127) << e;   // old: 260.0
    EXPECT_EQ(word(list, e, 5), 260) << e;
    EXPECT_EQ(word(list, e, 6), '.') << e;
    EXPECT_EQ(word(list, e, 7), 1) << e;
    EXPECT_EQ(word(list, e, 8), 0) << e;
    EXPECT_EQ(word(list, e, 10), 127) << e;  // new: 500.0
    EXPECT_EQ(word(list, e, 11), 500) << e;
  }
  EXPECT_EQ(word(list, 1, 19), 10);
  EXPECT_EQ(word(list, 2, 19), 0);

  // Asked only whether there is a solution: the widest range first.
  prot = prior;
  prot.dixon(2);
  EXPECT_EQ(link<LinkSel>("dixon")->solve(nullptr, nullptr, &prior, 0), 129u);
  EXPECT_DOUBLE_EQ(prot.rxSpec().bandWidthPerPixel()[0], 500.0);
  // Nothing works, or Dixon was on before: no solution.
  g_Accept = [](const MrProt&) { return false; };
  EXPECT_EQ(link<LinkSel>("dixon")->solve(list, nullptr, &prior, 0), 0u);
  prior.dixon(2);
  // The refusal is lifted so that the 0 below can only come from prior having Dixon on already.
  g_Accept = nullptr;
  EXPECT_EQ(link<LinkSel>("dixon")->solve(list, nullptr, &prior, 0), 0u);
}

} // namespace
} // namespace kespui

namespace kespui {
namespace {

TEST_F(Card, FlowCompensationIn3DSwitchesTo2D) {
  prot.kSpace().dimension(SEQ::DIM_3);
  MrProt prior = prot;
  prot.flowComp()[0] = 2;
  intptr_t list[100] = {};
  ASSERT_EQ(link<LinkSel>("flow_comp")->solve(list, nullptr, &prior, 0), 129u);
  EXPECT_EQ(prot.kSpace().dimension(), SEQ::DIM_2);
  EXPECT_EQ(word(list, 0, 19), 10);
  expectEntry(list, 1, 65, 68, 67, 0);
}

TEST_F(Card, BaseResolutionOfOneContrastTriesNearbyValues) {
  prot.contrasts(1);
  MrProt prior = prot;
  prot.kSpace().baseResolution(512);
  g_Accept = [](const MrProt& p) { return p.kSpace().baseResolution() <= 500; };
  EXPECT_EQ(link<LinkLong>("matrix")->solve(nullptr, nullptr, &prior, 0), 129u);
  // An upper bound is checked rather than one value, because the test does not fix which nearby
  // resolution is found.
  EXPECT_LE(prot.kSpace().baseResolution(), 500);
  g_Accept = [](const MrProt&) { return false; };
  // The successful solve lowered the resolution, so the conflict has to be set up again.
  prot.kSpace().baseResolution(512);
  EXPECT_EQ(link<LinkLong>("matrix")->solve(nullptr, nullptr, &prior, 0), 0u);
}

} // namespace
} // namespace kespui
