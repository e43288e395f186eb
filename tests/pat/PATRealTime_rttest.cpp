// Real-time build of the parallel-imaging support: no registry (maxima 8), no card code, no
// sequence-limit check of the factors, the constant file-static reorder hook; both forms of the
// reference-line search search as the host does.
#include "RuDaviduz/MrImaging/seq/a_kesp/Tamrix.h"
#include "RuDaviduz/MrImaging/seq/a_sarvik/Tamrix.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "reorder/ReorderInfo.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

class RtSequence : public SeqIF_UIHandlersPAT {
public:
  NLSStatus initialize(SeqLim*) override { return NLSStatus(0x28140001u); }
  NLSStatus prepare(MrProt*, SeqLim*, SeqExpo*) override { return NLSStatus(0x28140001u); }
  NLSStatus check(MrProt*, SeqLim*, SeqExpo*, SEQCheckMode*) override { return NLSStatus(0x28140001u); }
  NLSStatus run(MrProt*, SeqLim*, SeqExpo*) override { return NLSStatus(0x28140001u); }
  bool PATInitializeReorderMethod(MrProt*, SeqLim*) override { return true; }
};

MrProt patProtocol() {
  MrProt prot;
  prot.kSpace().phaseEncodingLines(128);
  prot.PAT().PATMode(SEQ::PAT_MODE_KSPACE);
  prot.PAT().AccelFactPE(2);
  prot.PAT().RefLinesPE(10);
  return prot;
}

// The file-static reorder hook is a constant; the free search is the host's, so the real-time
// object takes in the protocol-update context what the host adapts there: without parallel imaging
// the reference lines are cleared, and without a reordering the search refuses and keeps the count.
TEST(PATRealTime, ConstantHookAndFreeFormSearchesAsTheHostDoes) {
  SeqLim lim;
  MrProt prot = patProtocol();
  EXPECT_TRUE(PATInitializeReorderMethod(&prot, &lim));

  MrProt off = patProtocol();
  off.PAT().PATMode(SEQ::PAT_MODE_NONE);
  ReorderInfo reorder(0x20000, -1);
  EXPECT_TRUE(fPATCheckAndUpdateReferenceLineNumber(&off, &lim, &reorder, 24));
  EXPECT_EQ(off.PAT().RefLinesPE(), 0);

  EXPECT_FALSE(fPATCheckAndUpdateReferenceLineNumber(&prot, &lim, nullptr, 24));
  EXPECT_EQ(prot.PAT().RefLinesPE(), 10);
}

// The class form's search is the host's: without parallel imaging the reference lines are cleared
// and the protocol is accepted; a reordering that accepts no count refuses and keeps the count.
TEST(PATRealTime, ClassFormSearchesAsTheHostDoes) {
  SeqLim lim;
  RtSequence seq;
  MrProt off = patProtocol();
  off.PAT().PATMode(SEQ::PAT_MODE_NONE);
  ReorderInfo reorder(0x20000, -1);
  EXPECT_TRUE(seq.fPATCheckAndUpdateReferenceLineNumber(&off, &lim, &reorder, 24));
  EXPECT_EQ(off.PAT().RefLinesPE(), 0);

  MrProt on = patProtocol();
  EXPECT_FALSE(seq.fPATCheckAndUpdateReferenceLineNumber(&on, &lim, nullptr, 24));
  EXPECT_EQ(on.PAT().RefLinesPE(), 10);
}

TEST(PATRealTime, DefaultMaximaWithoutRegistry) {
  SeqLim lim;
  EXPECT_EQ(fPATSetDefaultSeqLim(&lim, true), 0x28140001u);
  EXPECT_EQ(lim.getAccelFactorPE().getMax(), 8);
  EXPECT_EQ(lim.getAccelFactor3D().getMax(), 8);
}

TEST(PATRealTime, NoSequenceLimitCheckAndTracesToTheRealTimeService) {
  MrProt prot = patProtocol();
  prot.PAT().RefLinesPE(24);
  SeqLim lim;
  fPATSetDefaultSeqLim(&lim, true);
  lim.setAccelFactorPE(1, 1, 1, 1); // the host would refuse factor 2
  for (long i = 1; i < 4; ++i) prot.coilInfo()[i].rxChannel(i + 1);
  SeqExpo expo;
  ReorderInfo reorder(0x20000, -1);
  EXPECT_EQ(fPATPrepPost(&prot, &lim, &expo, &reorder), 0x28140001u);

  prot.PAT().RefLinesPE(7);
  Capture capture;
  EXPECT_EQ(fPATPrepPost(&prot, &lim, &expo, &reorder), 0xEE14000Du);
  const auto records = capture.of(Sink::TracePut);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].record.text, "fPATPrepPost: fPATPrepPost failed. RefLines < Accel * 4");
  EXPECT_NE(records[0].record.function.find("fPATPrepPost"), std::string::npos);
  EXPECT_EQ(records[0].record.level, 1);
}

} // namespace
