// Rotating-strip reordering in the real-time build: no registry minimum of symmetric lines (any
// motion-correction mode keeps the partial-Fourier value); geometry, shortening and refusals as on
// the host.
#include "SorvelReorder.h"

#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace sorvel_test;

// The expected counts follow 2 * (lines * fraction - lines / 2) + 1. For 64 lines at 5/8 that is 2
// * (40 - 32) + 1 = 17, and a phase oversampling of 0.5 leaves it at 17.
TEST(ReorderSorvelRT, SymmetricLinesWithoutTheRegistryMinimum) {
  struct Row {
    long lines, pf, motion;
    double oversampling;
    long symmetric;
  } rows[] = {{32, SEQ::PF_5_8, 1, 0.0, 9}, {32, SEQ::PF_5_8, 2, 0.0, 9}, {64, SEQ::PF_5_8, 1, 0.5, 17},
              {64, SEQ::PF_7_8, 4, 0.0, 49}, {64, SEQ::PF_OFF, 1, 0.0, 64}};
  for (const auto& r : rows) {
    MrProt prot = stripProtocol({.lines = r.lines, .turbo = r.lines, .pf = r.pf, .motion = r.motion});
    prot.kSpace().phaseOversampling(r.oversampling);
    ReorderInfoMARLOSORVEL reo(-1, -1, -1);
    ASSERT_TRUE(reo.prepareCalculation(&prot, nullptr)) << r.lines;
    EXPECT_EQ(reo.getSymmetricLines(), r.symmetric) << r.lines << "/" << r.pf << "/" << r.motion;
  }
}

// TE 100000 at an echo spacing of 10000 puts the centre on echo 100000 / 10000 - 1 = 9 instead of
// 16. The strip therefore drops its first 7 echoes and keeps 25 of 32, a factor of 0.78125.
TEST(ReorderSorvelRT, ShorteningAndIntegratedReferenceLines) {
  MrProt prot = stripProtocol({.lines = 32, .turbo = 32, .pf = SEQ::PF_5_8, .motion = 1, .te = 100000});
  ReorderInfoMARLOSORVEL reo(-1, -1, -1);
  long lTE = 0;
  ASSERT_TRUE(reo.reorderMARLO(&prot, nullptr, 10000, 0, &lTE));
  EXPECT_EQ(lTE, 100000);
  EXPECT_EQ(reo.getFirstLine(), 7);
  EXPECT_EQ(reo.getCentreEcho(), 9);
  EXPECT_EQ(reo.getEchoTrainLength(), 25);
  EXPECT_DOUBLE_EQ(reo.getPhasePartialFourierFactor(), 0.78125);

  MrProt pat = stripProtocol({.lines = 64, .turbo = 44, .pat = Pat::Integrated, .R = 2, .refLines = 24});
  ReorderInfoMARLOSORVEL strips(-1, -1, -1);
  ASSERT_TRUE(strips.reorderMARLO(&pat, nullptr, 10000, 0, &lTE));
  std::vector<long> ref;
  for (long i = 0; i < 44; ++i)
    if (strips.isPATRefScan(i)) ref.push_back(strips.getLinNo(i));
  EXPECT_EQ(ref, (std::vector<long>{21, 23, 25, 27, 29, 31, 33, 35, 37, 39, 41, 43}));
  EXPECT_EQ(strips.getLinNo(22), 32);
  EXPECT_EQ(lTE, 230000);
}

TEST(ReorderSorvelRT, RefusalsTraceThroughTheRealTimeService) {
  // 64 lines cannot be divided by R = 3, which refuses the strip.
  MrProt prot = stripProtocol({.lines = 64, .turbo = 21, .pat = Pat::Separate, .R = 3});
  ReorderInfoMARLOSORVEL reo(-1, -1, -1);
  mrfw::trace::Capture cap;
  EXPECT_FALSE(reo.prepareCalculation(&prot, nullptr));
  EXPECT_EQ(reo.getNLSStatus(), 0xEE14000Du);
  const auto texts = cap.texts(mrfw::trace::Sink::TracePut);
  // The size must be asserted before texts[0] is read, since an empty list has no first element.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("Error at ", 0), 0u) << texts[0];
}

} // namespace
