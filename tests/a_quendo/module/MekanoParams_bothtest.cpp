// quendo's pulse, partial-Fourier, ultra-fast and loop rules: the excitation pulse by excitation,
// pulse type and system; the partial-Fourier factors; the ultra-fast TE/TR mode's thickness edge
// and its readout asymmetry; the loop's refusal of shared reference lines whatever the
// parallel-imaging mode.
#include "MekanoSession.h"

#include "config/System.h"
#include "trace/mrfw/TraceCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct PulseCase {
  const char* name;
  long excitation, type;
  // System flags that lengthen the pulse. In the table corsa takes the fast slab pulse from 384 to
  // 512 and the normal one from 512 to 768, and pellam takes the low-SAR one from 768 to 1536.
  bool corsa, pellam;
  // Duration and sample count vary separately, because a long pulse may play the same samples more
  // slowly: 768 over 384 samples is 2 per sample, and 1536 over 512 is 3.
  long duration, samples;
  double asymmetry;
  // Also selects which checks run: a name demands an external pulse with that family, an empty
  // text the fixed thickness of the rectangular pulse.
  const char* family; // "" for the rectangular pulse
};

class MekanoPulse : public testing::TestWithParam<PulseCase> {};

TEST_P(MekanoPulse, ChosenAndPrepared) {
  const PulseCase& c = GetParam();
  // The system flags are set before the session is built, so that both the initialisation and the
  // pulse selection see the same system.
  mrfw::cfg::system().corsa = c.corsa;
  mrfw::cfg::system().pellam = c.pellam;
  MekanoSession s;
  s.small3d();
  s.prot.txSpec().excitation(static_cast<SEQ::Excitation>(c.excitation));
  s.prot.txSpec().rfPulseType(static_cast<SEQ::RFPulseType>(c.type));
  // Filled in by the call. The test uses the pulse while the session is alive and does not delete
  // it.
  sRF_PULSE* pRF = nullptr;
  ASSERT_EQ(s.m->fSelectAndPrepRFPulse(&s.prot, &s.lim, &s.expo, &pRF), 0x28140002u);
  ASSERT_NE(pRF, nullptr);
  EXPECT_TRUE(pRF->isPrepared());
  EXPECT_TRUE(pRF->isTypeExcitation());
  EXPECT_STREQ(pRF->getIdent(), "SRFExcit");
  EXPECT_EQ(pRF->getDuration(), c.duration);
  EXPECT_EQ(pRF->getSamples(), c.samples);
  EXPECT_EQ(pRF->getFlipAngle(), s.prot.flipAngle());
  if (*c.family != '\0') {
    // The family name exists on the derived class alone, so the cast both reaches it and proves
    // that an external pulse was chosen.
    auto* pExt = dynamic_cast<sRF_PULSE_EXT*>(pRF);
    ASSERT_NE(pExt, nullptr);
    EXPECT_STREQ(pExt->getFamilyName(), c.family);
    EXPECT_DOUBLE_EQ(pRF->getAsymmetry(), c.asymmetry);
    EXPECT_EQ(pRF->getThickness(), s.prot.sliceSeries().front().thickness());
  } else {
    // The rectangular pulse does not select a slab, so its thickness is a fixed large number and
    // does not follow the protocol.
    EXPECT_EQ(pRF->getThickness(), 10000.0);
  }
}

// The same family can serve two pulse types at different durations: the 384-sample shape lasts 384
// for the fast pulse and 768 for low SAR. For the rectangular pulse the duration doubles with each
// step from fast to low SAR, 50, 100 and 200.
INSTANTIATE_TEST_SUITE_P(
    Table, MekanoPulse,
    testing::Values(PulseCase{"SlabFast", 1, 1, false, false, 384, 384, 0.69792, "ex40.b4_384_10_sl90"},
                    PulseCase{"SlabFastCorsa", 1, 1, true, false, 512, 512, 0.69727, "ex40.b4_512_10_sl90"},
                    PulseCase{"SlabNormal", 1, 2, false, false, 512, 512, 0.69727, "ex40.b4_512_10_sl90"},
                    PulseCase{"SlabNormalCorsa", 1, 2, true, false, 768, 384, 0.69792, "ex40.b4_384_10_sl90"},
                    PulseCase{"SlabLowSAR", 1, 4, false, false, 768, 384, 0.69792, "ex40.b4_384_10_sl90"},
                    PulseCase{"SlabLowSARPellam", 1, 4, false, true, 1536, 512, 0.69727, "ex40.b4_512_10_sl90"},
                    PulseCase{"NonSelectiveFast", 2, 1, false, false, 50, 25, 0.5, ""},
                    PulseCase{"NonSelectiveNormal", 2, 2, false, false, 100, 50, 0.5, ""},
                    PulseCase{"NonSelectiveLowSAR", 2, 4, false, false, 200, 50, 0.5, ""}),
    [](const testing::TestParamInfo<PulseCase>& i) { return std::string(i.param.name); });

TEST(MekanoPulseRefusal, UnknownModesRefusedWithTheirMessages) {
  MekanoSession s;
  s.small3d();
  sRF_PULSE* pRF = nullptr;
  // The excitation is still the one from small3d, so this first call fails on the pulse type
  // alone.
  s.prot.txSpec().rfPulseType(static_cast<SEQ::RFPulseType>(3));
  {
    mrfw::trace::Capture capture;
    EXPECT_EQ(s.m->fSelectAndPrepRFPulse(&s.prot, &s.lim, &s.expo, &pRF), 0xee14000du);
    std::string texts;
    for (const auto& e : capture.entries()) texts += e.text;
    EXPECT_THAT(texts, testing::HasSubstr("fSelectAndPrepRFPulse: Undefined rf mode = 3  "));
  }
  // Excitation and pulse type are now both 3. The message expected below differs from the first
  // one, which shows that the excitation is judged before the pulse type.
  s.prot.txSpec().excitation(static_cast<SEQ::Excitation>(3));
  for (uint32_t ctx : {0u, 1u}) {
    // The context changes the tracing but not the result: the same error status is expected in
    // both rounds.
    s.lim.mrfw_setContext(ctx);
    mrfw::trace::Capture capture;
    EXPECT_EQ(s.m->fSelectAndPrepRFPulse(&s.prot, &s.lim, &s.expo, &pRF), 0xee14000du);
    std::string texts;
    for (const auto& e : capture.entries()) texts += e.text;
    // Silent in binary search.
    if (ctx == 0) {
      EXPECT_THAT(texts, testing::HasSubstr("fSelectAndPrepRFPulse: Unknown rf-pulse type = 3  "));
    } else {
      EXPECT_EQ(texts, "");
    }
  }
  // Checked after all refused calls: a failure leaves the caller's pointer untouched, so a null
  // pointer stays null.
  EXPECT_EQ(pRF, nullptr);
}

struct PFCase {
  long phaseCode, sliceCode;
  // For a refused code the two factors below are not compared, since the test ends after checking
  // the message.
  NLS_STATUS status;
  double phase, slice;
};

class MekanoPartialFourier : public testing::TestWithParam<PFCase> {};

TEST_P(MekanoPartialFourier, FactorsFromTheCodes) {
  MekanoSession s;
  s.small3d();
  s.prot.kSpace().phasePartialFourierFactor(static_cast<SEQ::PartialFourierFactor>(GetParam().phaseCode));
  s.prot.kSpace().slicePartialFourierFactor(static_cast<SEQ::PartialFourierFactor>(GetParam().sliceCode));
  // Receives the six counts, which are checked below once the status is known to be good.
  long a[6] = {};
  mrfw::trace::Capture capture;
  EXPECT_EQ(s.m->fCalculateReordering(&s.prot, &s.lim, 0.8, -1.0, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]),
            GetParam().status);
  if (GetParam().status != 0x28140002u) {
    std::string texts;
    for (const auto& e : capture.entries()) texts += e.text;
    EXPECT_THAT(texts, testing::HasSubstr("cMekano::fCalculateReordering: Unknown partial fourier value = "));
    return;
  }
  EXPECT_EQ(s.m->getpReorder()->getPhasePartialFourierFactor(), GetParam().phase);
  EXPECT_EQ(s.m->getpReorder()->getSlicePartialFourierFactor(), GetParam().slice);
  // Counts: lines to measure = highest line + 1; the acquired ones what the table holds.
  EXPECT_EQ(a[0], 64);
  // The two acquired counts depend on the partial-Fourier factors, so their product is compared
  // with the size of the reorder table instead of with a fixed number.
  EXPECT_EQ(a[1] * a[4], s.m->getpReorder()->getNoOfReorderIndices());
  EXPECT_EQ(a[2], 32);
  EXPECT_EQ(a[5], 8);
}

// Both directions use the same coding: 4 gives 0.8, 8 gives 0.9 and 16 gives the full 1.0. One
// unknown code is enough for a refusal, whether in the phase direction (2) or the slice direction
// (1).
INSTANTIATE_TEST_SUITE_P(Codes, MekanoPartialFourier,
                         testing::Values(PFCase{4, 16, 0x28140002, 0.8, 1.0}, PFCase{8, 8, 0x28140002, 0.9, 0.9},
                                         PFCase{16, 4, 0x28140002, 1.0, 0.8}, PFCase{2, 16, 0xee14000d, 0, 0},
                                         PFCase{16, 1, 0xee14000d, 0, 0}));

struct UltraFastCase {
  const char* name;
  long dimension, partitions;
  double slab_mm, flip;
  bool expected;
};

class MekanoUltraFast : public testing::TestWithParam<UltraFastCase> {};

TEST_P(MekanoUltraFast, ThickEnoughAndFlatEnough) {
  const UltraFastCase& c = GetParam();
  MekanoSession s;
  // small3d comes first and the settings below override it. Everything the table does not vary is
  // put at a value that allows the mode, so that dimension, thickness, partitions and flip angle
  // alone decide the result.
  s.small3d(64, c.partitions);
  s.prot.kSpace().dimension(static_cast<SEQ::Dimension>(c.dimension));
  s.prot.fastImaging().PERewinder(false);
  s.prot.txSpec().excitation(SEQ::EXCITATION_VOLUME_SELECTIVE);
  s.prot.txSpec().rfPulseType(SEQ::RF_FAST);
  s.prot.TOM(8);
  s.prot.gradSpec().mode(static_cast<SEQ::Gradients>(1));
  s.prot.sliceSeries().front().thickness(c.slab_mm);
  s.prot.sliceSeries().front().readoutFOV(500.0);
  s.prot.flipAngle(c.flip);
  EXPECT_EQ(s.m->isUltraFastTETRMode(&s.prot), c.expected);
}

// In 3D the thickness of one partition counts: 64 / 16 = 4.0 mm passes, 64 / 17 = 3.76 mm does
// not. In 2D the slice itself counts, with 250 mm passing and 249 mm failing. A flip angle of 10
// is still accepted and 11 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, MekanoUltraFast,
    testing::Values(UltraFastCase{"Slab64Over16", 4, 16, 64.0, 10.0, true},
                    UltraFastCase{"Slab64Over17", 4, 17, 64.0, 10.0, false},
                    UltraFastCase{"Flip11", 4, 16, 64.0, 11.0, false},
                    UltraFastCase{"TwoDThick", 2, 1, 250.0, 10.0, true},
                    UltraFastCase{"TwoDThin", 2, 1, 249.0, 10.0, false}),
    [](const testing::TestParamInfo<UltraFastCase>& i) { return std::string(i.param.name); });

TEST(MekanoUltraFastAsymmetry, ThreeColumnsBeforeTheEcho) {
  MekanoSession s;
  s.small3d(64, 16);
  s.prot.kSpace().baseResolution(256);
  s.prot.kSpace().asymmetricEcho(true);
  s.prot.fastImaging().PERewinder(false);
  s.prot.txSpec().excitation(SEQ::EXCITATION_VOLUME_SELECTIVE);
  s.prot.txSpec().rfPulseType(SEQ::RF_FAST);
  s.prot.TOM(8);
  s.prot.gradSpec().mode(static_cast<SEQ::Gradients>(1));
  s.prot.sliceSeries().front().thickness(64.0);
  s.prot.sliceSeries().front().readoutFOV(500.0);
  s.prot.flipAngle(10.0);
  // Asserted first, because the asymmetry below means nothing unless the mode is really on.
  ASSERT_TRUE(s.m->isUltraFastTETRMode(&s.prot));
  ASSERT_EQ(s.m->fSetKernelParameter(&s.prot, &s.lim), 0x28140002u);
  // Exact comparison works here because 3 / 256 is a binary fraction that a double holds without
  // rounding.
  EXPECT_EQ(s.m->getpKernel()->getadReadOutAsym(0), 3.0 / 256.0);
  s.prot.fastImaging().PERewinder(true); // not ultra-fast: the standard asymmetry
  ASSERT_EQ(s.m->fSetKernelParameter(&s.prot, &s.lim), 0x28140002u);
  // This is 42 / 256, so 42 columns instead of 3. The kernel parameters had to be set again after
  // the protocol change for the new value to appear.
  EXPECT_EQ(s.m->getpKernel()->getadReadOutAsym(0), 0.1640625);
}

class MekanoLoopRefusal : public testing::TestWithParam<long> {};

// Shared reference lines (0x10 over averages, 0x40 over phases) are refused whatever the
// parallel-imaging mode, as a loop failure; other modes go to the framework's preparation.
TEST_P(MekanoLoopRefusal, SharedReferenceLinesRefused) {
  const long lMode = GetParam();
  // A new session is built for each parallel-imaging mode, so a status left by one refusal cannot
  // reach the next round.
  for (long lPAT : {1L, 2L}) {
    MekanoSession s;
    s.small3d();
    s.prot.PAT().PATMode(static_cast<SEQ::PATSelMode>(lPAT));
    s.prot.PAT().RefScanMode(static_cast<SEQ::PATRefScanMode>(lMode));
    SeqLoopAdvMRA& loop = *s.m->getpRunLoop();
    mrfw::trace::Capture capture;
    const bool ok = loop.prep(&s.prot, &s.lim, &s.expo);
    // The two refused modes are named here, and the table adds 0x2 and 0x20 as the counterexamples
    // that must prepare without failure.
    const bool shared = lMode == 0x10 || lMode == 0x40;
    EXPECT_EQ(ok, !shared) << lMode;
    std::string texts;
    for (const auto& e : capture.entries()) texts += e.text;
    if (shared) {
      // prep returns just true or false, so the reason for a refusal has to be fetched from the
      // loop's stored status.
      EXPECT_EQ(loop.getNLSStatus(), 0xE8240015u);
      EXPECT_THAT(texts, testing::HasSubstr("SeqLoopAdvMRA::prep: tPAT share dimensions PHS and AVE are not supported"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, MekanoLoopRefusal, testing::Values(0x2L, 0x10L, 0x20L, 0x40L));

} // namespace
