// Class-form parallel-imaging card handlers: the record inside the sequence object, the search as
// its virtual operation and the sequence's reorder initialisation.
#include "RuDaviduz/MrImaging/seq/a_sarvik/Tamrix.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfo.h"
#include "seqif/Sequence.h"
#include "trace/mrfw/TraceCapture.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// Drives the parallel-imaging handlers through a sequence object that holds its own handler
// record. TestSequence has steps that just return a status, and it counts calls to its virtual
// reorder initialisation. The fixture attaches a protocol to the links and sets more reference
// lines than fit, so a search that ran shows as a changed count. Registration fills the record,
// and a link change then reaches the sequence through the Sequence wrapper tied to the same
// limits.
class TestSequence : public SeqIF_UIHandlersPAT {
public:
  NLSStatus initialize(SeqLim*) override { return NLSStatus(0x28140001u); }
  NLSStatus prepare(MrProt*, SeqLim*, SeqExpo*) override { return NLSStatus(0x28140001u); }
  NLSStatus check(MrProt*, SeqLim*, SeqExpo*, SEQCheckMode*) override { return NLSStatus(0x28140001u); }
  NLSStatus run(MrProt*, SeqLim*, SeqExpo*) override { return NLSStatus(0x28140001u); }
  bool PATInitializeReorderMethod(MrProt*, SeqLim*) override {
    ++initCalls;
    return true;
  }
  int initCalls = 0;
};

struct ClassCard : ::testing::Test {
  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  ReorderInfo reorder{0x20000, -1};
  TestSequence seq;

  void SetUp() override {
    // The handlers work on the protocol attached here, which is why the tests can read their
    // effect from prot.
    mrfw::ui::links(lim).setProtocol(&prot);
    fPATSetDefaultSeqLim(&lim, true);
    prot.kSpace().phaseEncodingLines(128);
    prot.kSpace().phasePartialFourierFactor(SEQ::PF_6_8); // at most 65 reference lines
    prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
    prot.PAT().AccelFactPE(2);
    // Starts above the limit of 65 on purpose: 65 afterwards means the search ran, and 80 means it
    // did not.
    prot.PAT().RefLinesPE(80);
  }
  // Passes a null initialisation pointer because registration for class-form sequences fails when
  // one is given.
  bool registerPAT() {
    return fPATRegisterUILinkHandlersForSegmentedSequences(&lim, &reorder, 8, 24, seq.getUIHandlersPAT(), nullptr);
  }
};

TEST_F(ClassCard, RegistrationRefusesAReorderInitialisationPointer) {
  Capture capture;
  auto init = [](MrProt*, SeqLim*) { return true; };
  EXPECT_FALSE(fPATRegisterUILinkHandlersForSegmentedSequences(&lim, &reorder, 8, -1, seq.getUIHandlersPAT(), init));
  EXPECT_EQ(capture.texts(Sink::MrTrace),
            std::vector<std::string>{"fPATRegisterUILinkHandlersForSegmentedSequences: function pointer "
                                     "pInitializeReorderMethod set. Class based sequences do not use this mechanism."});
  // The refused call has already stored the minimum, with -1 replaced by 24, but has installed no
  // matrix handler.
  EXPECT_EQ(seq.getUIHandlersPAT()->lMinRefLines, 24);
  EXPECT_EQ(seq.getUIHandlersPAT()->pMatrixSetValue, nullptr);

  // Dropped so that the next comparison, which covers the whole list, sees the second call's
  // message alone.
  capture.clear();
  EXPECT_FALSE(fPATRegisterUILinkHandlersForSegmentedSequences(&lim, nullptr, 8, 24, seq.getUIHandlersPAT(), nullptr));
  EXPECT_EQ(capture.texts(Sink::MrTrace),
            std::vector<std::string>{"fPATRegisterUILinkHandlersForSegmentedSequences: pRI is NULL"});
}

TEST_F(ClassCard, HandlersSearchThroughTheLinksSequence) {
  // Connects seq to lim and stays in scope until the handler has run; the next test leaves it out.
  Sequence wrapper(&seq, lim, expo);
  ASSERT_TRUE(registerPAT());
  EXPECT_EQ(seq.getUIHandlersPAT()->pRI, &reorder);
  // Changing the field of view sets off the search, which brings the reference lines from 80 down
  // to 65.
  _search<MrUILinkLimited<double>>(&lim, "phase_fov")->value(200.0, 0);
  EXPECT_EQ(prot.PAT().RefLinesPE(), 65);
  EXPECT_GE(seq.initCalls, 1) << "the sequence configured its reordering first";
}

TEST_F(ClassCard, LinkWithoutSequenceActsAsTheDefault) {
  ASSERT_TRUE(registerPAT());
  auto* pMatrix = _search<MrUILinkLimited<long>>(&lim, "matrix");
  const long lBefore = prot.kSpace().baseResolution();
  // With no sequence behind the link the handler returns the old resolution instead of 320, and
  // the untouched 80 shows that no search ran.
  EXPECT_EQ(pMatrix->value(320, 0), lBefore);
  EXPECT_EQ(prot.PAT().RefLinesPE(), 80);
}

TEST_F(ClassCard, SearchIsTheVirtualOperation) {
  // Called directly, without registration or wrapper, the search initialises the reordering
  // exactly once; a null reorder object makes it return false.
  EXPECT_TRUE(seq.fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, &reorder, 24));
  EXPECT_EQ(prot.PAT().RefLinesPE(), 65);
  EXPECT_EQ(seq.initCalls, 1);
  EXPECT_FALSE(seq.fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, nullptr, 24));
}

TEST_F(ClassCard, GenericUIPointer) {
  int a = 0, b = 0;
  EXPECT_EQ(seq.getGenericUIPointer(), nullptr);
  EXPECT_EQ(seq.setGenericUIPointer(&a), nullptr);
  // The setter hands back the pointer it replaces, so a caller can restore it later.
  EXPECT_EQ(seq.setGenericUIPointer(&b), &a);
  EXPECT_EQ(seq.getGenericUIPointer(), &b);
}

} // namespace
