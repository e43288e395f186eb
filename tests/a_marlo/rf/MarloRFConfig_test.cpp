// marlo's RF pulse configuration: the pulse tables (families, durations, thicknesses, the
// lengthened pairs for thin slices, sinc refocusing, VERSE copies and the VERSE veto), the flip
// angles, the refusals, and what the kernel's spin-echo base holds afterwards.
#include "MarloRF.h"
#ifndef SEQ_REALTIME
#include "uthook/cSeqUT.h"
#endif

#include <algorithm>
#include <cmath>

namespace marlorf {
namespace {

// Which module pulses the configuration ends up pointing to: the external ones, the sinc pair for
// refocusing, or the VERSE copies.
enum class Use { Plain, Sinc, Verse };

// One row of the pulse tables: system and protocol inputs up to lFatSup, expected results after
// that.
struct ConfigRow {
  const char* name;
  double b0_T;
  bool bTuxil;
  long lType;
  bool b3D;
  double d;
  bool bStereo, bHyper, bSliceIR;
  long lFatSup;
  const char* pszExcite;
  const char* pszRefoc; // null: the sinc pulse
  // Expected durations of the pulses first chosen. In the VERSE rows these are the source pulses,
  // not the copies.
  long lExcite, lRefoc;
  // Multiples of the slice thickness. The row with 0.9 / 1.2 and d = 20 expects 18 mm and 24 mm.
  double dExciteThick, dRefocThick; // of d
  Use eUse;
  // Read in the Verse rows only; the others carry 0.
  double dVerseFactor;
};

// The rows sit close to the points where the choice changes. At low SAR and 1.5 T, 2.0 mm takes
// the 12A2 pair and 1.9998 mm the 10A2 pair. Where a pair is lengthened there, both durations grow
// by 1024, from 2816 / 3840 to 3840 / 4864. The VERSE factor is capped at 1.75 in the 5 mm fast
// rows, while the 8 mm hyperecho row stays below it at about 1.123.
const std::vector<ConfigRow>& configRows() {
  static const char* const k12E = "SE2560A90.SE90_12A2_2";
  static const char* const k12R = "SE2560A180.SE180_12A2_2";
  static const char* const k10E = "SE2560A90.SE90_10A2_1";
  static const char* const k10R = "SE2560A180.SE180_10A2_1";
  static const std::vector<ConfigRow> rows = {
      {"low SAR 1.5 T 3 mm: pair stays", 1.5, false, 4, false, 3.0, false, false, false, 4, k12E, k12R, 2816, 3840, 1, 1, Use::Plain, 0},
      {"low SAR 1.5 T 1.5 mm: thin pair lengthened", 1.5, false, 4, false, 1.5, false, false, false, 4, k10E, k10R, 3840, 4864, 1, 1, Use::Plain, 0},
      {"low SAR 1.5 T 2.0 mm: thick pair, lengthened by 61440", 1.5, false, 4, false, 2.0, false, false, false, 4, k12E, k12R, 3840, 4864, 1, 1, Use::Plain, 0},
      {"low SAR 1.5 T 1.9998 mm: thin pair, 51200 keeps it", 1.5, false, 4, false, 1.9998, false, false, false, 4, k10E, k10R, 2816, 3840, 1, 1, Use::Plain, 0},
      {"low SAR 1.5 T stereotaxis", 1.5, false, 4, false, 3.0, true, false, false, 4, k12E, k12R, 3840, 3840, 1, 1, Use::Plain, 0},
      {"low SAR 1.5 T strong gradients", 1.5, true, 4, false, 3.0, false, false, false, 4, k12E, k12R, 5888, 7680, 1, 1, Use::Plain, 0},
      {"fast 3 T 5 mm: VERSE 1.75", 3.0, false, 1, false, 5.0, false, false, false, 4, "SE2560A90.opt_th3", k10R, 1536, 2048, 1, 1, Use::Verse, 1.75},
      {"fast 3 T slice-selective IR: no veto", 3.0, false, 1, false, 5.0, false, false, true, 4, "SE2560A90.opt_th3", k10R, 1536, 2048, 1, 1, Use::Verse, 1.75},
      {"fast 3 T hyperecho 8 mm: VERSE below the cap", 3.0, false, 1, false, 8.0, false, true, false, 4, "SE2560A90.opt_th3", k10R, 2048, 2816, 1, 1, Use::Verse, (1.0 - 0.7 * 0.9472) * 3.3333333333333335},
      {"fast 3 T stereotaxis", 3.0, false, 1, false, 5.0, true, false, false, 4, "SE2560A90.opt_th3", k10R, 2560, 2560, 1, 1, Use::Plain, 0},
      {"fast 1.5 T strong gradients 1 mm: lengthened", 1.5, true, 1, false, 1.0, false, false, false, 4, k10E, k10R, 2560, 3328, 1, 1, Use::Plain, 0},
      {"fast 1.5 T", 1.5, false, 1, false, 5.0, false, false, false, 4, k10E, k10R, 1024, 1280, 1, 1, Use::Plain, 0},
      {"low SAR 3 T slice-selective IR: VERSE vetoed", 3.0, false, 4, false, 5.0, false, false, true, 4, "SE2560A90.opt_th1", "SE2560A180.opt_th3", 2560, 3840, 1, 1, Use::Plain, 0},
      {"low SAR 3 T fat suppression 2: thicknesses 0.9 / 1.2", 3.0, false, 4, false, 20.0, false, false, false, 2, k12E, k12R, 1280, 7680, 0.9, 1.2, Use::Verse, 1.0},
      {"normal 3 T: sinc refocusing", 3.0, false, 2, false, 5.0, false, false, false, 4, "SE2560A90.opt_th3", nullptr, 3072, 3000, 1, 1.2, Use::Sinc, 0},
      {"normal 3 T stereotaxis: sinc 2950", 3.0, false, 2, false, 5.0, true, false, false, 4, "SE2560A90.opt_th3", nullptr, 3840, 2950, 1, 1.2, Use::Sinc, 0},
      {"normal 3 T hyperecho: external pair", 3.0, false, 2, false, 5.0, false, true, false, 4, "SE2560A90.opt_th3", k10R, 4096, 5120, 1, 1, Use::Plain, 0},
      {"normal 1.5 T", 1.5, false, 2, false, 5.0, false, false, false, 4, k12E, k12R, 2048, 2560, 1, 1, Use::Plain, 0},
      {"3D low SAR 1.5 T", 1.5, false, 4, true, 2.0, false, false, false, 4, "SE3D5120A90.SE90_24A2_1", k12R, 3840, 3840, 1, 1.25, Use::Plain, 0},
      {"3D low SAR 3 T", 3.0, false, 4, true, 2.0, false, false, false, 4, "SE3D5120A90.SE90_24A2_1", k12R, 3840, 6144, 1, 1.25, Use::Plain, 0},
      {"3D fast 1.5 T", 1.5, false, 1, true, 2.0, false, false, false, 4, "SE3D5120A90.SE90_24A2_1", k12R, 1280, 2560, 1, 1, Use::Plain, 0},
      {"3D normal 3 T", 3.0, false, 2, true, 2.0, false, false, false, 4, "SE3D5120A90.SE90_24A2_1", k12R, 2560, 5120, 1, 1.5, Use::Plain, 0},
  };
  return rows;
}

// Also writes the shared system settings, so calling it for each row keeps the rows independent of
// their order. Physiological triggering is switched off explicitly and the turbo factor is fixed
// at 5.
void setUpProtocol(MrProt& prot, const ConfigRow& r) {
  mrfw::cfg::system().b0_T = r.b0_T;
  mrfw::cfg::system().tuxil = r.bTuxil;
  prot.txSpec().rfPulseType(r.lType);
  // Set for 3D rows only, so the others rely on the default of a new protocol, which the caller
  // has to supply.
  if (r.b3D) prot.kSpace().dimension(SEQ::DIM_3);
  prot.sliceSeries().front().thickness(r.d);
  prot.stereotaxis(r.bStereo);
  prot.hyperecho(r.bHyper);
  if (r.bSliceIR) prot.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
  prot.preparationPulses().fatSuppression(r.lFatSup);
  prot.fastImaging().turboFactor(5);
  prot.flipAngle(150.0);
  prot.physiology().setPhysioMode(SEQ::SIGNAL_NONE, SEQ::METHOD_NONE);
}

using MarloRFConfig = MarloRF;

TEST_F(MarloRFConfig, PulseTablesChooseFamiliesDurationsAndVERSE) {
  for (const auto& r : configRows()) {
    SCOPED_TRACE(r.name);
    MrProt p;
    setUpProtocol(p, r);
    ProbeSEBase sbb;
    // Has to be set before the configuration runs, which refuses a slice gradient limit below 0.1.
    sbb.setGmax(10.0);
    double dGain = 0.0;
    ASSERT_TRUE(fRFPulseConfiguration(&sbb, &p, &lim, &expo, &dGain));
    // The value passed out through the last argument depends on the dimension alone in these rows:
    // 30 for 3D, 8 for 2D.
    EXPECT_DOUBLE_EQ(dGain, r.b3D ? 30.0 : 8.0);

    EXPECT_STREQ(sSRF01.getFamilyName(), r.pszExcite);
    EXPECT_EQ(sSRF01.getDuration(), r.lExcite);
    EXPECT_NEAR(sSRF01.getThickness(), r.dExciteThick * r.d, 1e-9);
    // The cast gives both branches of the conditional a common type, because the sinc pulse and
    // the external pulse are different classes.
    sRF_PULSE* pRefSource = r.eUse == Use::Sinc ? static_cast<sRF_PULSE*>(&sSRF04) : &sSRF02;
    // The sinc rows have no family name to compare, and sSRF02 isn't the pulse they use.
    if (r.pszRefoc != nullptr) {
      EXPECT_STREQ(sSRF02.getFamilyName(), r.pszRefoc);
    }
    EXPECT_EQ(pRefSource->getDuration(), r.lRefoc);
    EXPECT_NEAR(pRefSource->getThickness(), r.dRefocThick * r.d, 1e-9);

    // The module pointers are what the rest of the sequence reads, so the test checks which
    // objects they reach and not just the properties of those objects.
    switch (r.eUse) {
    case Use::Plain:
      EXPECT_EQ(pSRF_Excite, &sSRF01);
      EXPECT_EQ(pSRF_Refoc0, &sSRF02);
      EXPECT_EQ(pSRF_Refoc1, &sSRF12);
      break;
    case Use::Sinc:
      EXPECT_EQ(pSRF_Excite, &sSRF01);
      EXPECT_EQ(pSRF_Refoc0, &sSRF04);
      EXPECT_EQ(pSRF_Refoc1, &sSRF14);
      // One sample for every 5 units of duration: 3000 gives 600 samples and 2950 gives 590.
      EXPECT_EQ(sSRF04.getSamples(), r.lRefoc / 5);
      EXPECT_DOUBLE_EQ(sSRF04.getBandwidthTimeProduct(), 2.0);
      break;
    case Use::Verse:
      EXPECT_EQ(pSRF_Excite, &sSRF81);
      EXPECT_EQ(pSRF_Refoc0, &sSRF82);
      EXPECT_EQ(pSRF_Refoc1, &sSRF92);
      // Excitation and both refocusing pulses are copied with the same factor and shape parameter;
      // a mixture of plain and VERSE pulses isn't expected.
      for (sRF_PULSE_ARB* pCopy : {&sSRF81, &sSRF82, &sSRF92}) {
        EXPECT_TRUE(pCopy->getVerse());
        EXPECT_NEAR(pCopy->getMaxVerseGradientFactor(), r.dVerseFactor, 1e-4);
        EXPECT_DOUBLE_EQ(pCopy->getVerseGradientShapeParameter(), 0.4);
        // Each copy stores two values per sample, which is why its buffer needs twice the room of
        // the pulse.
        EXPECT_EQ(pCopy->getNumberOfStoredSamples(), 2 * pCopy->getSamples());
      }
      // The copy plays as long as its source, so timing derived from the source duration stays
      // valid.
      EXPECT_EQ(sSRF82.getDuration(), r.lRefoc);
      break;
    }
    // What the kernel's base holds.
    EXPECT_EQ(sbb.getNumberOfDifferentRefocusingRFPulses(), 2);
    // The base holds pointers to the module's pulses, not copies. A later change to such a pulse,
    // for instance by the clipped-pulse handler, is therefore seen by the kernel too.
    EXPECT_EQ(sbb.refocusingPulse(0), pSRF_Refoc0);
    EXPECT_EQ(sbb.refocusingPulse(1), pSRF_Refoc1);
    // The identifiers belong to the role and not to the object: whichever pair was chosen, the
    // base sees the same two names.
    EXPECT_STREQ(pSRF_Refoc0->getIdent(), "MARLOSRFRefoc0");
    EXPECT_STREQ(pSRF_Refoc1->getIdent(), "MARLOSRFRefoc1");
    EXPECT_TRUE(pSRF_Refoc0->isTypeRefocussing());
    EXPECT_TRUE(pSRF_Excite->isTypeExcitation());
    EXPECT_EQ(sbb.excitationFactory(), &fConfigureExcitationSBBForKernel);
    // Expected in the hyperecho rows as well: this configuration installs the two-pulse index
    // function there too.
    EXPECT_EQ(sbb.indexFunction(), &getRefocRFIndex);
    // Both builds lower the flip angles of a clipped pulse alike; the charge balance is the host's.
    EXPECT_EQ(sbb.clippedHandler(), &fHandleClippedRefocRF);
#ifdef SEQ_REALTIME
    EXPECT_EQ(sbb.chargeBalanceAdaption(), nullptr);
#else
    EXPECT_EQ(sbb.chargeBalanceAdaption(), &fAdaptRefocRFAngleForRFPACB);
#endif
  }
}

// Each row reaches a different refusal. The sinc row needs stereotaxis and hyperecho together,
// since hyperecho alone at 3 T selects the external pair, as the table above shows. The last row
// gets to the VERSE calculation with a thickness of 0, which would end up in a denominator.
TEST_F(MarloRFConfig, RefusalsCarryTheirMessages) {
  struct Case {
    const char* name;
    double b0_T;
    long lType;
    bool bStereo, bHyper;
    double dGmax;
    double d;
    const char* pszMessage;
  };
  const std::vector<Case> cases = {
      {"no slice gradient", 1.5, 2, false, false, 0.09, 5.0, "fRFPulseConfiguration(): ERROR: dMaxGSRFAmpl < 0.1 \n"},
      {"sinc refocusing with hyperecho", 3.0, 2, true, true, 10.0, 5.0,
       ": ERROR: HyperEcho not supported for sinc-type refoc pulse\n"},
      {"VERSE for a zero slice thickness", 3.0, 1, false, false, 10.0, 0.0, ": ERROR: denominator approaching zero\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Collects the messages of this row only, so that one from an earlier row can't be found by
    // mistake.
    mrfw::trace::Capture local;
    mrfw::cfg::system().b0_T = c.b0_T;
    MrProt p;
    p.txSpec().rfPulseType(c.lType);
    p.stereotaxis(c.bStereo);
    p.hyperecho(c.bHyper);
    p.sliceSeries().front().thickness(c.d);
    p.fastImaging().turboFactor(5);
    // Has to be new for each row: the check for an empty pulse slot at the end means something
    // only if nothing was installed before.
    ProbeSEBase sbb;
    sbb.setGmax(c.dGmax);
    double dGain = -1.0;
    lim.mrfw_setContext(1); // written in every context
    EXPECT_FALSE(fRFPulseConfiguration(&sbb, &p, &lim, &expo, &dGain));
    const auto all = texts(local);
    // Compares whole texts, including the leading colon and the trailing space and newline, but
    // allows other messages beside the expected one.
    EXPECT_NE(std::find(all.begin(), all.end(), std::string(c.pszMessage)), all.end()) << c.pszMessage;
    EXPECT_EQ(sbb.refocusingPulse(0), nullptr) << "nothing handed to the kernel";
  }
}

// With a turbo factor of 1 the protocol angle goes to the excitation and both refocusing pulses
// get 180. In a train the excitation gets 90, pulse 1 the protocol angle and pulse 0 the value
// halfway to 180: (150 + 180) / 2 = 165. Hyperecho raises pulse 0 to the full 180.
TEST_F(MarloRFConfig, FlipAnglesOfExcitationAndRefocusing) {
  struct Case {
    long lTurbo;
    double dAlpha;
    bool bHyper, bOnco;
    double dExcite, dRefoc0, dRefoc1;
  };
  const std::vector<Case> cases = {
      {1, 150.0, false, false, 150.0, 180.0, 180.0},
      {5, 150.0, false, false, 90.0, 165.0, 150.0},
      {5, 150.0, true, false, 90.0, 180.0, 150.0},
      {5, 120.0, false, true, 100.0, 150.0, 120.0}, // move during scan: the array's excitation angle
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lTurbo) + " " + std::to_string(c.dAlpha) + (c.bHyper ? " hyper" : "") +
                 (c.bOnco ? " onco" : ""));
    mrfw::cfg::system().b0_T = 1.5;
    MrProt p;
    p.fastImaging().turboFactor(c.lTurbo);
    p.flipAngle(c.dAlpha);
    p.hyperecho(c.bHyper);
    if (c.bOnco) {
      p.MDS().mode(MDS_ONCO);
      // The array holds the difference from 90 degrees at 1.5 T, so 10 stands for the expected
      // excitation of 100.
      p.flipAngleArray()[1] = 10.0;
    }
    ProbeSEBase sbb;
    sbb.setGmax(10.0);
    // The last argument may be null when the caller doesn't want the value.
    ASSERT_TRUE(fRFPulseConfiguration(&sbb, &p, &lim, &expo, nullptr));
    EXPECT_DOUBLE_EQ(pSRF_Excite->getFlipAngle(), c.dExcite);
    EXPECT_DOUBLE_EQ(pSRF_Excite->getInitialPhase(), 90.0);
    EXPECT_DOUBLE_EQ(pSRF_Refoc0->getFlipAngle(), c.dRefoc0);
    EXPECT_DOUBLE_EQ(pSRF_Refoc1->getFlipAngle(), c.dRefoc1);
    // Together with the excitation phase of 90 this gives the quarter turn between excitation and
    // refocusing that a CPMG echo train needs.
    EXPECT_DOUBLE_EQ(pSRF_Refoc0->getInitialPhase(), 0.0);
  }
}

// Two independent settings in one test: the switch takes the excitation phase from 90 to 0, and
// the slice polarity reaches both refocusing pulses whichever way the switch stands.
TEST_F(MarloRFConfig, PhaseSwitchAndSlicePolarity) {
  mrfw::cfg::system().b0_T = 1.5;
  for (const bool bSwitch : {false, true}) {
    MrProt p;
    p.fastImaging().turboFactor(5);
    if (bSwitch) {
      // Both settings are made together, so the test shows their joint effect and not that of
      // either one alone.
      p.phapsMode(2);
      p.wipMemBlock().alFree(1, 1);
    }
    // A module variable that outlives the test; the fixture's SetUp puts it back to 1 for the next
    // one.
    lGSRFPolarity = -1;
    ProbeSEBase sbb;
    sbb.setGmax(10.0);
    ASSERT_TRUE(fRFPulseConfiguration(&sbb, &p, &lim, &expo, nullptr));
    EXPECT_DOUBLE_EQ(pSRF_Excite->getInitialPhase(), bSwitch ? 0.0 : 90.0);
    EXPECT_DOUBLE_EQ(pSRF_Refoc0->getRequiredGSPolarity(), -1.0);
    EXPECT_DOUBLE_EQ(pSRF_Refoc1->getRequiredGSPolarity(), -1.0);
  }
}

#ifndef SEQ_REALTIME
// Compares the full list of calls the hook received, so an additional call, a missing one or a
// different order fails. The Corsa row expects an empty list: there the hook is told neither to
// enable nor to disable the test case.
TEST_F(MarloRFConfig, UnitTestHookHearsStereotaxisAndThicknesses) {
  struct Case {
    const char* name;
    bool bStereo, bCorsa, b3D;
    std::vector<cSeqUT::Record> expected;
  };
  // Compared letter for letter, including the space at the end.
  const std::string kReason = "Exict./refoc.pulse bandwidth ratio not used by sequence due to stereotaxis frame support ";
  const std::vector<Case> cases = {
      {"no stereotaxis", false, false, false, {{"EnableTestCase", "116, 11"}}},
      {"stereotaxis", true, false, false, {{"DisableTestCase", "116, 11, " + kReason}}},
      {"stereotaxis on a Corsa system with the body coil alone", true, true, false, {}},
      {"3D: both thicknesses", false, false, true,
       {{"EnableTestCase", "116, 11"}, {"setRFThicknessInfo", "pulse, 2"}, {"setRFThicknessInfo", "pulse, 2.5"},
        {"setRFThicknessInfo", "pulse, 2.5"}, {"setRFThicknessInfo", "pulse, 2.5"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hook object is global and collects across rows, so it has to be emptied before each
    // configuration.
    SeqUT.mrfw_clear();
    mrfw::cfg::system().b0_T = 1.5;
    mrfw::cfg::system().corsa = c.bCorsa;
    MrProt p;
    p.stereotaxis(c.bStereo);
    p.fastImaging().turboFactor(5);
    if (c.b3D) {
      p.kSpace().dimension(SEQ::DIM_3);
      // Low SAR in 3D widens refocusing by 1.25, so 2 mm gives the 2.5 in the expected records
      // while the excitation stays at 2.
      p.txSpec().rfPulseType(SEQ::RF_LOW_SAR);
      p.sliceSeries().front().thickness(2.0);
    }
    // Entry 0 is the body coil and the one selected entry in every row. The two stereotaxis rows
    // therefore differ in the Corsa flag alone.
    for (long i = 0; i < MrCoilSelect::size(); ++i) p.coilInfo()[i].selected(i == 0);
    p.coilInfo()[0].CoilElementID("Body");
    ProbeSEBase sbb;
    sbb.setGmax(10.0);
    ASSERT_TRUE(fRFPulseConfiguration(&sbb, &p, &lim, &expo, nullptr));
    EXPECT_EQ(SeqUT.mrfw_records(), c.expected);
  }
}
#endif

// Accepts 1 to 8192 samples. The rows sit on both sides of each limit, and one lies far beyond the
// upper one.
TEST_F(MarloRFConfig, VerseCopyRefusesPulsesTheBufferCannotHold) {
  struct Case {
    long lSamples;
    bool bOk;
  };
  for (const Case& c : std::vector<Case>{{0, false}, {1, true}, {8192, true}, {8193, false}, {100000, false}}) {
    SCOPED_TRACE(c.lSamples);
    sRF_PULSE_SINC source;
    // Five units per sample, but at least 10, so the row with 0 samples still has a positive
    // duration and is refused for its sample count.
    source.setDuration(std::max(10L, c.lSamples * 5));
    source.setSamples(c.lSamples);
    source.setFlipAngle(90.0);
    sRF_PULSE_ARB copy;
    // A new, empty buffer for each row, so a size of 0 after a refusal shows that nothing was
    // written.
    rfPulseSampleMemory samples;
    EXPECT_EQ(fMakeVerseCopyOfStandardPulse(&prot, &expo, source, copy, samples, 1.5, 0.4), c.bOk);
    if (c.bOk) {
      EXPECT_STREQ(source.getIdent(), "dummyIdent");
      // Two entries per sample, so the largest accepted pulse fills 16384.
      EXPECT_EQ(samples.size(), 2 * c.lSamples);
      EXPECT_TRUE(copy.getVerse());
      EXPECT_DOUBLE_EQ(copy.getMaxVerseGradientFactor(), 1.5);
    } else {
      EXPECT_EQ(samples.size(), 0);
    }
  }
}

} // namespace
} // namespace marlorf
