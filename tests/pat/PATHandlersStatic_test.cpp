// File-static parallel-imaging card handlers: registration, the chain to the handler registered
// before, the search after a change and the reference-scan-mode handling.
#include "RuDaviduz/MrImaging/seq/a_kesp/Tamrix.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfo.h"
#include "trace/mrfw/TraceCapture.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// Calls of the "matrix" handler registered before the parallel-imaging one.
std::vector<long> g_matrixCalls;
// Holds whatever registerSetValueHandler returned when recordingMatrix was installed.
// recordingMatrix calls through it without a null check, so a test must fill it before any value
// reaches the link. SetUp doesn't reset it; each test that installs the recorder assigns it anew.
MrUILinkLimited<long>::SetValueHandler g_matrixDefault = nullptr;
// Notes the value and passes it on, so the protocol still changes and a test can check both the
// number of calls and the resulting base resolution.
long recordingMatrix(MrUILinkLimited<long>* p, long v, long i) {
  g_matrixCalls.push_back(v);
  return g_matrixDefault(p, v, i);
}

// A protocol with parallel imaging on; the stand-in reordering accepts at most 65 reference lines
// (6/8 partial Fourier of 128 lines).
struct Card : ::testing::Test {
  MrProt prot;
  SeqLim lim;
  ReorderInfo reorder{0x20000, -1};
  // Copied while the fixture is constructed, before SetUp empties the module's record; TearDown
  // puts it back, so handlers saved by one test don't reach the next.
  UIHandlersPAT saved = myUIHandlersPAT;

  void SetUp() override {
    myUIHandlersPAT = UIHandlersPAT();
    g_matrixCalls.clear();
    // Ties the links of lim to prot: a value set through a link in the tests is read back from
    // this protocol.
    mrfw::ui::links(lim).setProtocol(&prot);
    fPATSetDefaultSeqLim(&lim, true);
    prot.kSpace().phaseEncodingLines(128);
    prot.kSpace().phasePartialFourierFactor(SEQ::PF_6_8);
    prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
    prot.PAT().AccelFactPE(2);
    // Deliberately above the 65 lines the reordering accepts. A search is therefore visible as 80
    // becoming 65, and an unchanged 80 means that none ran.
    prot.PAT().RefLinesPE(80);
  }
  void TearDown() override { myUIHandlersPAT = saved; }
  // A null pRI stands for the fixture's own reordering here, so the case without a reordering has
  // to call the registration function directly. The two trailing nulls select the module's record
  // and no reorder initialisation.
  bool registerPAT(ReorderInfo* pRI = nullptr, long lSegment = 8) {
    return fPATRegisterUILinkHandlersForSegmentedSequences(&lim, pRI ? pRI : &reorder, lSegment, 24, nullptr, nullptr);
  }
  template <class L> L* link(const char* tag) { return _search<L>(&lim, tag); }
};

TEST_F(Card, RegistrationWithoutReorderingFails) {
  Capture capture;
  EXPECT_FALSE(fPATRegisterUILinkHandlersForSegmentedSequences(&lim, nullptr, 8, -5, nullptr, nullptr));
  EXPECT_EQ(capture.texts(Sink::MrTrace),
            std::vector<std::string>{"fPATRegisterUILinkHandlersForSegmentedSequences: pRI is NULL"});
  // The bound is stored even though the registration fails, and the negative -5 has become 24. The
  // reordering and the saved handlers stay null.
  EXPECT_EQ(myUIHandlersPAT.lMinRefLines, 24);
  EXPECT_EQ(myUIHandlersPAT.pRI, nullptr);
  EXPECT_EQ(myUIHandlersPAT.pMatrixSetValue, nullptr);
}

TEST_F(Card, RegistrationKeepsAReorderInitialisation) {
  auto init = [](MrProt*, SeqLim*) { return true; };
  UIHandlersPAT own;
  EXPECT_TRUE(fPATRegisterUILinkHandlersForSegmentedSequences(&lim, &reorder, 8, 30, &own, init));
  // The unary plus turns the captureless lambda into a plain function pointer, which can be
  // compared with the stored one.
  EXPECT_EQ(own.pInitializeReorderMethod, +init);
  EXPECT_EQ(own.lMinRefLines, 30);
  EXPECT_EQ(own.pRI, &reorder);
  EXPECT_NE(own.pSegmentsSetValue, nullptr);
  EXPECT_EQ(myUIHandlersPAT.pRI, nullptr) << "a given record is filled instead of the module's";
}

TEST_F(Card, SegmentParameterChoosesTurboOrSegments) {
  ASSERT_TRUE(registerPAT(&reorder, 8));
  EXPECT_NE(myUIHandlersPAT.pSegmentsSetValue, nullptr);
  EXPECT_EQ(myUIHandlersPAT.pTurboSetValue, nullptr);
  // The record is emptied and a fresh SeqLim is used, so the pointers checked below can only come
  // from the second registration, with segment parameter 4.
  myUIHandlersPAT = UIHandlersPAT();
  SeqLim lim4;
  ASSERT_TRUE(fPATRegisterUILinkHandlersForSegmentedSequences(&lim4, &reorder, 4, 24, nullptr, nullptr));
  EXPECT_NE(myUIHandlersPAT.pTurboSetValue, nullptr);
  EXPECT_EQ(myUIHandlersPAT.pSegmentsSetValue, nullptr);
  // Every other handler of the table is saved.
  EXPECT_NE(myUIHandlersPAT.pMatrixSetValue, nullptr);
  EXPECT_NE(myUIHandlersPAT.pAveragesSetValue, nullptr);
  EXPECT_NE(myUIHandlersPAT.pRefScanModeSetValue, nullptr);
  EXPECT_NE(myUIHandlersPAT.pRefLinesPEGetLimits, nullptr);
}

TEST_F(Card, HandlerCallsItsPredecessorThenSearches) {
  auto* pMatrix = link<MrUILinkLimited<long>>("matrix");
  // The recorder has to be in place before registerPAT, because the registration saves the handler
  // it finds on the link as the predecessor to call.
  g_matrixDefault = pMatrix->registerSetValueHandler(recordingMatrix);
  ASSERT_TRUE(registerPAT());
  EXPECT_EQ(pMatrix->value(320, 0), 320);
  EXPECT_EQ(g_matrixCalls, std::vector<long>{320});
  EXPECT_EQ(prot.kSpace().baseResolution(), 320);
  EXPECT_EQ(prot.PAT().RefLinesPE(), 65) << "the search brought the reference lines into the band";
}

TEST_F(Card, TwiceRegisteredCallsThePredecessorOnce) {
  auto* pMatrix = link<MrUILinkLimited<long>>("matrix");
  g_matrixDefault = pMatrix->registerSetValueHandler(recordingMatrix);
  ASSERT_TRUE(registerPAT());
  // The second registration finds the module's own handler on the link. Saving that one as
  // predecessor would make the handler call itself, so the recorder must still see exactly one
  // call.
  ASSERT_TRUE(registerPAT());
  EXPECT_EQ(pMatrix->value(192, 0), 192);
  EXPECT_EQ(g_matrixCalls, std::vector<long>{192});
}

TEST_F(Card, MissingPredecessorLeavesTheValue) {
  auto* pMatrix = link<MrUILinkLimited<long>>("matrix");
  // Removed before the registration, so a null predecessor is saved. The handler then answers with
  // the current resolution and changes nothing.
  pMatrix->registerSetValueHandler(nullptr);
  ASSERT_TRUE(registerPAT());
  const long lBefore = prot.kSpace().baseResolution();
  EXPECT_EQ(pMatrix->value(320, 0), lBefore);
  EXPECT_EQ(prot.kSpace().baseResolution(), lBefore);
  EXPECT_EQ(prot.PAT().RefLinesPE(), 80) << "no change, no search";
}

TEST_F(Card, NoSearchWhileParallelImagingIsOff) {
  prot.PAT().PATMode(SEQ::PAT_MODE_NONE);
  ASSERT_TRUE(registerPAT());
  link<MrUILinkLimited<double>>("ph_res")->value(0.75, 0);
  EXPECT_DOUBLE_EQ(prot.kSpace().phaseResolution(), 0.75);
  // The search itself clears the reference lines to 0 when parallel imaging is off. The unchanged
  // 80 thus shows that the handler didn't call it at all.
  EXPECT_EQ(prot.PAT().RefLinesPE(), 80);
}

TEST_F(Card, SwitchingOnWithEnoughAveragesSelectsIntrinsicAveraging) {
  lim.setRefScanMode(SEQ::PAT_REF_SCAN_INPLACE, SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
  prot.PAT().PATMode(SEQ::PAT_MODE_NONE);
  // Two averages equal the acceleration factor 2, which is already enough for intrinsic averaging.
  prot.averages(2);
  ASSERT_TRUE(registerPAT());
  auto* pMode = link<MrUILinkSelection<unsigned>>("pat");
  pMode->value(541, 0); // k-space parallel imaging
  EXPECT_EQ(static_cast<long>(prot.PAT().PATMode()), 2);
  // 16 is the number of PAT_REF_SCAN_INTRINSIC_AVE and 2 that of the default PAT_REF_SCAN_INPLACE.
  EXPECT_EQ(static_cast<long>(prot.PAT().RefScanMode()), 16);
  EXPECT_LE(prot.PAT().RefLinesPE(), 32);

  // Fewer averages than the acceleration: back to the sequence's default mode.
  link<MrUILinkLimited<long>>("avg")->value(1, 0);
  EXPECT_EQ(prot.averages(), 1);
  EXPECT_EQ(static_cast<long>(prot.PAT().RefScanMode()), 2);
}

TEST_F(Card, AccelerationAboveTheAveragesLeavesIntrinsicAveraging) {
  lim.setRefScanMode(SEQ::PAT_REF_SCAN_INPLACE, SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
  prot.averages(2);
  prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
  ASSERT_TRUE(registerPAT());
  // Factor 3 exceeds the 2 averages, so the mode falls back to the default, this time from the
  // acceleration side.
  link<MrUILinkLimited<long>>("pat_acc_pe")->value(3, 0);
  EXPECT_EQ(prot.PAT().AccelFactPE(), 3);
  EXPECT_EQ(static_cast<long>(prot.PAT().RefScanMode()), 2);
}

TEST_F(Card, IntrinsicAveragingRestrictsOptionsAndLimits) {
  lim.setRefScanMode(SEQ::PAT_REF_SCAN_INPLACE, SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
  prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INTRINSIC_AVE);
  prot.PAT().RefLinesPE(28);
  ASSERT_TRUE(registerPAT());

  std::vector<unsigned> options;
  unsigned long verify = 0;
  EXPECT_TRUE(link<MrUILinkSelection<unsigned>>("pat_ref_scan_mode")->getOptions(options, verify, 0));
  EXPECT_EQ(options, std::vector<unsigned>{5047});

  std::vector<MrLimit<long>> limits;
  EXPECT_TRUE(link<MrUILinkLimited<long>>("pat_lines_pe")->getLimits(limits, verify, 0));
  ASSERT_EQ(limits.size(), 1u);
  // The limits shrink to a single value, the protocol's current 28, so the card offers no other
  // count in this mode.
  EXPECT_EQ(limits[0].first, 28);
  EXPECT_EQ(limits[0].inc, 1);
  EXPECT_EQ(limits[0].count, 1);
  EXPECT_EQ(limits[0].flags, 0x11u);

  // Back in the default mode both come from the handlers registered before.
  prot.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE);
  options.clear();
  EXPECT_TRUE(link<MrUILinkSelection<unsigned>>("pat_ref_scan_mode")->getOptions(options, verify, 0));
  EXPECT_EQ(options, (std::vector<unsigned>{5044, 5047}));
}

TEST_F(Card, SolveWithoutPredecessorAnswersNotSolved) {
  auto* pRefScan = link<MrUILinkSelection<unsigned>>("pat_ref_scan_mode");
  pRefScan->registerSolveHandler(nullptr);
  ASSERT_TRUE(registerPAT());
  EXPECT_EQ(pRefScan->solve(nullptr, nullptr, &prot, 0), 0u);
}

TEST_F(Card, RefusedRefScanModeTriesSmallerTurboFactors) {
  // 4/8 partial Fourier: no reference band fits, so the reordering refuses the protocol whatever
  // the turbo factor; the handler answers 5043 and gives the turbo factor back.
  prot.kSpace().phasePartialFourierFactor(SEQ::PF_HALF);
  // With a range from 1 to 9 in steps of 2, the factors below 5 are 3 and 1. Both are refused as
  // well, so 5 has to come back.
  prot.fastImaging().turboFactor(5);
  lim.setTurboFactor(1, 9, 2, 5);
  ASSERT_TRUE(registerPAT());
  auto* pRefScan = link<MrUILinkSelection<unsigned>>("pat_ref_scan_mode");
  // Registering returns the handler installed until then. Swapping in null and putting it back at
  // once yields the pointer, so the test can call it directly and see its own return value.
  const auto handler = pRefScan->registerSetValueHandler(nullptr);
  pRefScan->registerSetValueHandler(handler);
  EXPECT_EQ(handler(pRefScan, 5044, 0), 5043u);
  EXPECT_EQ(prot.fastImaging().turboFactor(), 5);
}

} // namespace
