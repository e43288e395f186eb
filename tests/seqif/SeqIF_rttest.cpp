// The real-time build has the sequence interface but neither Sequence nor the protocol-card links.
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"
#include "seqif/SeqIF.h"
#include "seqif/SeqRunKernel.h"
#include "seqif/Sequence.h"

#include <gtest/gtest.h>

#ifndef SEQ_REALTIME
#error "this test is built for the real-time flavour"
#endif
#ifdef MRFW_HAS_SEQUENCE
#error "Sequence must not exist in the real-time build"
#endif

namespace {

// Overrides what the test needs and leaves convProt alone, so a call to it reaches the default
// body of SeqIF.
class Minimal : public SeqIF, public SeqRunKernel {
public:
  NLSStatus initialize(SeqLim*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus prepare(MrProt*, SeqLim*, SeqExpo*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus check(MrProt*, SeqLim*, SeqExpo*, SEQCheckMode*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus run(MrProt*, SeqLim*, SeqExpo*) override { return NLSStatus(mrfw::kSuccess); }
  NLS_STATUS runKernel(MrProt*, SeqLim*, SeqExpo*, long, long, long lPartition, long lLine) override {
    // Packs partition and line into one number, so swapped arguments would show: 3 and 7 give
    // 3007, not 7003.
    return static_cast<NLS_STATUS>(lPartition * 1000 + lLine);
  }
};

TEST(SeqIFRealTime, DefaultsAndKernelInterface) {
  Minimal seq;
  SeqIF& base = seq;
  // The conversion slot stays in the real-time build, with its default body.
  MrProt oldProt, newProt;
  EXPECT_EQ(base.convProt(oldProt, newProt).getCode(), 0x28140001u);
  // The same object through its second base, as a caller that knows just the kernel interface
  // would use it.
  SeqRunKernel& kernel = seq;
  EXPECT_EQ(kernel.runKernel(nullptr, nullptr, nullptr, 4, 0, 3, 7), 3007u);
  SEQCheckMode mode;
  // This code is the kSuccess answered by the override, and it differs from the 0x28140001 of the
  // default convProt, so the two cannot be confused.
  EXPECT_EQ(base.check(nullptr, nullptr, nullptr, &mode).getCode(), 0x28140002u);
}

} // namespace
