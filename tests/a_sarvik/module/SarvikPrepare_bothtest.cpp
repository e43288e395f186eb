// sarvik's preparation through its own object: the smallest echo and repetition times it reports,
// the echo times the cards are offered, and the echo-time / TR corrections of a protocol update.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "common/Context.h"
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"

#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Session {
  SeqLim lim;
  SeqExpo expo;
  std::unique_ptr<SeqIF> seq{fSEQCreateInstance()};
  Quendo* q = dynamic_cast<Quendo*>(seq.get());
  MrProt prot;
  long teMin[2] = {0, 0}, teFill[2] = {0, 0}, trMin = 0;

  explicit Session(long contrasts = 1) {
    mrfw::resetForTest();
    seq->initialize(&lim);
    prot = mrfw::tools::buildDefaultProtocol(lim);
    // Minimum TE (the default) refuses every TE but the minimum, so the minima are found with
    // TOM 1 and TEs above them.
    prot.TOM(1);
    prot.contrasts(contrasts);
    if (contrasts == 2) prot.te()[1] = 8000;
  }
  NLS_STATUS minima() { return q->getTEAndTRMin(&prot, &lim, &expo, nullptr, teMin, teFill, &trMin); }
  NLS_STATUS prepare(uint32_t context) {
    lim.mrfw_setContext(context);
    const NLS_STATUS l = seq->prepare(&prot, &lim, &expo).getCode();
    lim.mrfw_setContext(0);
    return l;
  }
};

TEST(SarvikMinima, ReportsTheKernelsMinimaOfAPreparedProtocol) {
  for (long contrasts : {1L, 2L}) {
    Session s(contrasts);
    ASSERT_EQ(s.minima(), 0x28140002u) << contrasts;
    const SBBKESPKernelRepaired& k = s.q->getKernel();
    long fills = 0;
    for (long c = 0; c < contrasts; ++c) {
      EXPECT_EQ(s.teMin[c], k.getalTEMin()[c]);
      EXPECT_GT(s.teMin[c], 0);
      EXPECT_EQ(s.teFill[c], k.getalTEFill()[c]);
      fills += s.teFill[c];
    }
    EXPECT_EQ(s.trMin, k.getlTRMin() - fills);
    // Whether contrast 0 reads a symmetric echo is recorded in the WIP long 12.
    EXPECT_EQ(s.prot.wipMemBlock().alFree(12), k.getadReadOutAsymUI(0) == 0.5 ? 1 : 0) << contrasts;
    if (contrasts == 1) {
      EXPECT_EQ(s.prot.wipMemBlock().alFree(12), s.prot.kSpace().asymmetricEcho() ? 0 : 1);
    }
    // With minimum TE the protocol refuses its TE, and no minima are reported.
    s.prot.TOM(2);
    long teMin[2] = {-7, -7};
    EXPECT_EQ(s.q->getTEAndTRMin(&s.prot, &s.lim, &s.expo, nullptr, teMin, s.teFill, &s.trMin), 0xee14000du);
    EXPECT_EQ(teMin[0], -7);
  }
}

TEST(SarvikMinima, AProtocolThatDoesNotPrepareLeavesTheArraysAlone) {
  Session s;
  s.prot.dixon(2); // Dixon with the default protocol's single contrast
  s.prot.measurements(2);
  long teMin[3] = {-7, -7, -7}, teFill[3] = {-7, -7, -7}, trMin = -7;
  EXPECT_EQ(s.q->getTEAndTRMin(&s.prot, &s.lim, &s.expo, nullptr, teMin, teFill, &trMin), 0xee14000du);
  for (long c = 0; c < 3; ++c) {
    EXPECT_EQ(teMin[c], -7);
    EXPECT_EQ(teFill[c], -7);
  }
  EXPECT_EQ(trMin, -7);
#ifndef SEQ_REALTIME
  long alTE[2] = {-7, -7};
  EXPECT_FALSE(s.q->calcTEMinForCards(&s.prot, &s.lim, &s.expo, nullptr, alTE));
  EXPECT_EQ(alTE[0], -7);
#endif
}

#ifndef SEQ_REALTIME
TEST(SarvikMinima, CardsAreOfferedTheLargerOfMinimumAndProtocolTE) {
  Session s(2);
  ASSERT_EQ(s.minima(), 0x28140002u);
  struct Row {
    long te0, te1;
    long want0, want1;
  };
  const Row rows[] = {
      {s.teMin[0] + 500, 9000, s.teMin[0] + 500, 9000}, // protocol above the minimum
      {100, 9000, s.teMin[0], 9000},                     // below: the minimum
  };
  for (const Row& r : rows) {
    s.prot.te()[0] = r.te0;
    s.prot.te()[1] = r.te1;
    long alTE[2] = {0, 0};
    ASSERT_TRUE(s.q->calcTEMinForCards(&s.prot, &s.lim, &s.expo, nullptr, alTE));
    EXPECT_EQ(alTE[0], r.want0);
    EXPECT_EQ(alTE[1], r.want1);
  }
}
#endif

// TOM 2: an echo within 10 us of its minimum passes; beyond, a protocol update corrects it (the
// second echo too) and every other context refuses.
TEST(SarvikPrepare, MinimumTECorrectsBothEchoesInAProtocolUpdate) {
  struct Row {
    const char* name;
    long off0, off1;
    bool passes;
  };
  const Row rows[] = {
      {"both at the minimum", 0, 0, true},   {"first 10 us off", 10, 0, true}, {"first 11 us off", 11, 0, false},
      {"second 10 us off", 0, 10, true},     {"second 11 us off", 0, 11, false},
  };
  for (const Row& r : rows) {
    Session s(2);
    ASSERT_EQ(s.minima(), 0x28140002u);
    s.prot.TOM(2);
    s.prot.te()[0] = s.teMin[0] + r.off0;
    s.prot.te()[1] = s.teMin[1] + r.off1;
    if (r.passes) {
      EXPECT_EQ(s.prepare(0), 0x28140001u) << r.name;
      continue;
    }
    EXPECT_EQ(s.prepare(0), 0xee14000du) << r.name;
    EXPECT_EQ(s.prepare(0x1), 0xee14000du) << r.name;
#ifndef SEQ_REALTIME // the real-time object updates no protocol
    EXPECT_EQ(s.prepare(0x2), 0x28140001u) << r.name;
    EXPECT_EQ(s.prot.te()[0], r.off0 > 10 ? s.teMin[0] : s.teMin[0] + r.off0) << r.name;
    EXPECT_EQ(s.prot.te()[1], r.off1 > 10 ? s.teMin[1] : s.teMin[1] + r.off1) << r.name;
    EXPECT_EQ(s.prepare(0), 0x28140001u) << r.name;
#endif
  }
}

// TOM 1: the protocol's TR must reach the loop's needed TR; the loop's fill refuses a shorter one
// (its negative-fill code) except in an update, which raises it.
TEST(SarvikPrepare, TRBelowTheNeededTRIsRaisedOnlyInAnUpdate) {
  Session s;
  ASSERT_EQ(s.minima(), 0x28140002u);
  s.prot.te()[0] = s.teMin[0];
  ASSERT_EQ(s.prepare(0), 0x28140001u);
  const long needed = s.q->getRunLoop().getlTRneeded();
  ASSERT_GT(needed, 0);
  ASSERT_LT(needed, s.prot.tr()[0]);
  s.prot.tr()[0] = needed;
  EXPECT_EQ(s.prepare(0), 0x28140001u);
  s.prot.tr()[0] = needed - 1;
  EXPECT_EQ(s.prepare(0), 0xE824000Cu);
  EXPECT_EQ(s.prepare(0x1), 0xE824000Cu);
  EXPECT_EQ(s.prot.tr()[0], needed - 1);
#ifndef SEQ_REALTIME
  EXPECT_EQ(s.prepare(0x2), 0x28140001u);
  EXPECT_EQ(s.prot.tr()[0], needed);
#endif
}

// The order chosen decides the dummy kernels after each quick fat saturation, the saturation's
// flip angle and the kernel's requests: 64 x 16 lines and partitions, one saturation per 16
// partitions (64 cycles) or per shot (radial, 64 lines).
TEST(SarvikPrepare, OrderSetsDummyKernelsFlipAngleAndRequests) {
  struct Row {
    const char* name;
    long reordering, fat, accel;
    Quendo::m_ReorderType order;
    long dummies;
    double flip;
    long requests;
  };
  const Row rows[] = {
      // Linear order keeps the linear angle; here its calculation fails and gives 199.
      {"quick fat sat, linear", 1, 8, 1, Quendo::ReorderLinear, 0, 199.0, 1024},
      {"quick fat sat, centric", 2, 8, 1, Quendo::ReorderCentric, 2, 100.0, 1024 + 64 * 2},
      // Radial adds one shot of preparing scans (64), saturated too: 17 cycles.
      {"quick fat sat, radial", 1, 8, 2, Quendo::ReorderRadial, 4, 110.0, 1024 + 64 + 17 * 4},
      {"SPIR", 1, 32, 1, Quendo::ReorderCentric, 0, 110.0, 1024},
      {"no fat suppression", 1, 4, 1, Quendo::ReorderLinear, 0, 198.0, 1024},
  };
  for (const Row& r : rows) {
    Session s;
    s.prot.te()[0] = 2500;
    s.prot.tr()[0] = 6000;
    s.prot.kSpace().baseResolution(128);
    s.prot.kSpace().phaseEncodingLines(64);
    s.prot.kSpace().partitions(16);
    s.prot.kSpace().imagesPerSlab(16);
    s.prot.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
    s.prot.kSpace().slicePartialFourierFactor(SEQ::PF_OFF);
    s.prot.kSpace().linesPerShot(64);
    s.prot.kSpace().reordering(static_cast<SEQ::ReorderingScheme>(r.reordering));
    s.prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(r.fat));
    s.prot.PAT().AccelFactPE(r.accel);
    mrfw::trace::setEcho(false);
    testing::internal::CaptureStdout();
    const NLS_STATUS l = s.prepare(0);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(l, 0x28140001u) << r.name;
    EXPECT_EQ(s.q->getReorderMode(), r.order) << r.name;
    EXPECT_EQ(s.q->getDummyKernels(), r.dummies) << r.name;
    EXPECT_DOUBLE_EQ(s.q->getCSatFlipAngleDeg(), r.flip) << r.name;
    EXPECT_EQ(s.q->getKernel().getRequestsPerMeasurement(), r.requests) << r.name;
  }
}

// Triggered: the acquisition window (trigger delay + TR x lines x averages) must fit the scan
// window; a longer one is refused silently in every context, also where the product passes 2^31.
TEST(SarvikPrepare, AcquisitionWindowMustFitTheScanWindow) {
  struct Row {
    const char* name;
    long averages, window_ms;
    bool passes;
  };
  // 64 lines x 16 partitions, TR 6 ms, delay 10 ms: 10 + 6 x 64 x n ms.
  const Row rows[] = {
      {"exactly the window", 1, 394, true},
      {"1 ms short", 1, 393, false},
      {"beyond 2^31 us", 6000, 2000000, false},
  };
  for (const Row& r : rows) {
    for (uint32_t context : {0u, 0x1u}) {
      Session s;
      s.prot.te()[0] = 2500;
      s.prot.tr()[0] = 6000;
      s.prot.kSpace().phaseEncodingLines(64);
      s.prot.kSpace().partitions(16);
      s.prot.kSpace().imagesPerSlab(16);
      s.prot.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
      s.prot.kSpace().slicePartialFourierFactor(SEQ::PF_OFF);
      s.prot.PAT().AccelFactPE(1);
      s.prot.kSpace().averagingMode(SEQ::SHORT_TERM);
      s.prot.averages(r.averages);
      s.prot.physiology().signal(1, 2);
      s.prot.physiology().method(1, 2);
      s.prot.physiology().triggerDelay(2, 10000);
      s.prot.physiology().scanWindow(2, r.window_ms);
      mrfw::trace::Capture capture;
      mrfw::trace::setEcho(false);
      testing::internal::CaptureStdout();
      const NLS_STATUS l = s.prepare(context);
      const std::string out = testing::internal::GetCapturedStdout();
      if (r.passes) {
        EXPECT_EQ(l, 0x28140001u) << r.name;
        continue;
      }
      EXPECT_EQ(l, 0xee14000du) << r.name;
      EXPECT_TRUE(capture.entries().empty()) << r.name;
      EXPECT_EQ(out, "") << r.name;
      EXPECT_EQ(s.prot.physiology().scanWindow(2), r.window_ms) << r.name;
    }
  }
}

} // namespace

