// marlo's card: contrasts and turbo-factor set-value handlers, the echo-spacing display, the TE
// offers, the limits of slice thickness, slices per slab and transmitter amplitudes, and the
// continuous-table value.
#include "MarloCard.h"

#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"
#include "common/SEQEnums.h"
#include "trace/mrfw/TraceCapture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
using namespace marlocard;

// Going down resets the removed contrasts to the declared TE defaults; going up copies the last
// existing contrast, and takes the needed TEs when the protocol needs other TEs.
TEST_F(Card, ContrastsSetValueResetsOrCopiesContrasts) {
  struct Row {
    const char* name;
    long from, to;
    bool accept, needOther;
    // Only the entries listed are compared, so a short list leaves the later TEs unchecked.
    std::vector<long> teAfter; // TE[0..] after the change, us
    long contrastsAfter;
  };
  const Row rows[] = {
      {"3 to 1: declared defaults", 3, 1, true, false, {10000, 2000, 3000}, 1},
      {"1 to 3, prepares: copies of TE[0]", 1, 3, true, false, {10000, 10000, 10000}, 3},
      {"2 to 4, prepares: copies of the last existing TE", 2, 4, true, false, {10000, 20000, 20000, 20000}, 4},
      {"1 to 3, refused, needed TEs", 1, 3, false, true, {10000, 12000, 23000}, 3},
      {"1 to 3, refused, no needed TEs", 1, 3, false, false, {10000, 10000, 10000}, 3},
      {"0 is no count", 2, 0, true, false, {10000, 20000}, 2},
      {"beyond the arrays", 2, 500, true, false, {10000, 20000}, 2},
  };
  auto* pLink = link<MarloLongLink>("contrasts");
  ASSERT_NE(pLink, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The last argument is the declared default: 1000, 2000, 3000 and 4000 us. Going from 3 to 1
    // contrasts must therefore leave 2000 in TE[1] and 3000 in TE[2], while TE[0] keeps its 10000.
    for (long i = 0; i < 4; ++i) lim.getTE().mrfw_set(i, 1000, 500000, 100, (i + 1) * 1000);
    prot.contrasts(r.from);
    prot.te()[0] = 10000;
    prot.te()[1] = 20000;
    prot.te()[2] = 30000;
    prot.te()[3] = 99999; // stale value beyond the contrasts: never copied
    // Each contrast gets its own values, so a copy shows its source: going from 2 to 4 must put
    // flow compensation 3 and bandwidth 200 into contrasts 2 and 3, not the 2 and 100 of contrast
    // 0.
    for (long i = 0; i < 4; ++i) {
      prot.flowComp()[i] = 2 + i;
      prot.rxSpec().bandWidthPerPixel()[i] = 100.0 * (i + 1);
    }
    // These lie off the whole milliseconds expected in the protocol: 12340 becomes 12000 and 22960
    // becomes 23000. A handler that stored the needed TEs unrounded would fail the fourth row.
    alNeededTE[1] = 12340;
    alNeededTE[2] = 22960;
    // The needed TEs count only when this flag is set. The two refused rows differ in nothing
    // else, and without the flag the copies of TE[0] stay.
    bNeedOtherTETITR = r.needOther;
    g_Accept = [&](const MrProt&) { return r.accept; };

    // The answer is the count the protocol ends up with, not the one requested: 0 and 500 both
    // return the unchanged 2.
    EXPECT_EQ(_contrastsSetValue(pLink, r.to, 0), r.contrastsAfter);
    EXPECT_EQ(prot.contrasts(), r.contrastsAfter);
    for (std::size_t i = 0; i < r.teAfter.size(); ++i) EXPECT_EQ(prot.te()[static_cast<long>(i)], r.teAfter[i]) << i;
    // The second condition leaves out the rejected request for 500, where the loop would run past
    // the contrasts that were set up.
    if (r.to > r.from && r.contrastsAfter == r.to) {
      for (long j = r.from; j < r.to; ++j) {
        EXPECT_EQ(prot.flowComp()[j], prot.flowComp()[r.from - 1]) << j;
        EXPECT_DOUBLE_EQ(prot.rxSpec().bandWidthPerPixel()[j], prot.rxSpec().bandWidthPerPixel()[r.from - 1]) << j;
      }
    }
    // A request for 0 is rejected and resets nothing, so it is kept out of this check.
    if (r.to < r.from && r.to >= 1) {
      // A default-constructed spec supplies the expected bandwidths, which keeps the test
      // independent of their actual numbers.
      const MrRXSpec neutral;
      for (long j = r.to; j < r.from; ++j) {
        EXPECT_EQ(prot.flowComp()[j], 0) << j;
        EXPECT_DOUBLE_EQ(prot.rxSpec().bandWidthPerPixel()[j], neutral.bandWidthPerPixel()[j]) << j;
      }
    }
  }
}

TEST_F(Card, ContrastsSetValueClearsRepetitionsOfT2StarMaps) {
  auto* pLink = link<MarloLongLink>("contrasts");
  ASSERT_NE(pLink, nullptr);
  prot.repetitions(5);
  prot.parametricMapping(8);
  _contrastsSetValue(pLink, 1, 0);
  EXPECT_EQ(prot.repetitions(), 0);
  // The first call has cleared the repetitions, so they are set again to show that mapping value 1
  // leaves them alone.
  prot.repetitions(5);
  prot.parametricMapping(1);
  _contrastsSetValue(pLink, 1, 0);
  EXPECT_EQ(prot.repetitions(), 5);
}

// The flip angle set before a change to turbo factor 1 comes back when the factor leaves 1.
TEST_F(Card, TurboFactorOneKeepsAndRestoresTheFlipAngle) {
  auto* pLink = link<MarloLongLink>("turbo");
  ASSERT_NE(pLink, nullptr);
  // The kept angle lives outside the link and the protocol, so the test gives it a known start
  // value.
  marlo_ui::keptTurboFlipAngle() = 180.0;
  // The predecessor has to write the factor into the protocol, since the next step depends on the
  // factor it starts from. The lambda captures nothing and reaches the protocol through its link.
  marlo_ui::cardPredecessors().pfTurboFactorSet = [](MarloLongLink* p, long v, long) -> long {
    p->prot().fastImaging().turboFactor(v);
    return v;
  };
  struct Step {
    long factor;
    double flipAfter;
  };
  prot.fastImaging().turboFactor(1);
  prot.flipAngle(90.0);
  // Leaving 1 before any change to 1: the angle kept at load.
  const Step steps[] = {{7, 180.0}, {9, 180.0}, {5, 180.0}};
  for (const Step& s : steps) {
    EXPECT_EQ(marlo_ui::__turboFactorSetValueSetValue(pLink, s.factor, 0), s.factor);
    EXPECT_DOUBLE_EQ(prot.flipAngle(), s.flipAfter) << s.factor;
  }
  prot.flipAngle(150.0);
  // Going from 5 to 1 keeps 150 and sets 90. The repeated 1 must not keep the angle again, or 90
  // would replace 150 and the step to 5 could not bring 150 back. The step from 5 to 3 never
  // touches 1 and leaves the angle as it is.
  const Step round[] = {{1, 90.0}, {1, 90.0}, {5, 150.0}, {3, 150.0}};
  for (const Step& s : round) {
    EXPECT_EQ(marlo_ui::__turboFactorSetValueSetValue(pLink, s.factor, 0), s.factor);
    EXPECT_EQ(prot.fastImaging().turboFactor(), s.factor);
    EXPECT_DOUBLE_EQ(prot.flipAngle(), s.flipAfter) << s.factor;
  }
}

TEST_F(Card, TurboFactorSetValueAnswersWithTheKeptPredecessor) {
  auto* pLink = link<MarloLongLink>("turbo");
  ASSERT_NE(pLink, nullptr);
  // A lambda without captures can only count in a static, which is reset because it outlives a
  // single run of the test.
  static long s_lCalls = 0;
  s_lCalls = 0;
  marlo_ui::cardPredecessors().pfTurboFactorSet = [](MarloLongLink* p, long v, long) -> long {
    ++s_lCalls;
    p->prot().fastImaging().turboFactor(v > 20 ? 20 : v);
    return p->prot().fastImaging().turboFactor();
  };
  prot.fastImaging().turboFactor(5);
  // The predecessor caps 33 at 20, and the handler must return that 20 rather than the value asked
  // for.
  EXPECT_EQ(marlo_ui::__turboFactorSetValueSetValue(pLink, 33, 0), 20);
  EXPECT_EQ(s_lCalls, 1);
  EXPECT_EQ(prot.fastImaging().turboFactor(), 20);
}

TEST_F(Card, EchoSpacingDisplaysOneOrTwoDecimals) {
  auto* pLink = created<MarloDoubleLink>("echo_spacing");
  ASSERT_NE(pLink, nullptr);
  const struct {
    long es_us;
    // Below 10 ms two decimals are shown, from 10 ms on one: 3456 us gives 3.46, but 12345 us
    // gives 12.3 and 10040 us gives 10.0 instead of 10.04. 9996 us rounds up to 10.0.
    double shown;
  } rows[] = {{9996, 10.0}, {10040, 10.0}, {12345, 12.3}, {3456, 3.46}, {8994, 8.99}, {0, 0.0}};
  for (const auto& r : rows) {
    expo.setEchoSpacing(r.es_us);
    EXPECT_DOUBLE_EQ(_echoSpacingGetValue(pLink, 0), r.shown) << r.es_us;
  }
}

TEST(MarloTEOffers, OneOfferPerDistinctGridValue) {
  const struct {
    std::vector<long> te_us;
    // The grid is 0.1 ms below 10 ms and 1 ms above. 10040 and 10460 both round to 10.0 and merge
    // into one offer, while 10980 gives 11.0. Likewise 5060 and 5110 share 5.1, and 9980 rounds up
    // to 10.0.
    std::vector<double> offers_ms;
  } rows[] = {
      {{10040, 10460, 10980}, {10.0, 11.0}},
      {{5040, 5060, 5110, 9980}, {5.0, 5.1, 10.0}},
      {{8000}, {8.0}},
      {{}, {}},
  };
  for (const auto& r : rows) {
    std::vector<MrLimit<double>> list;
    // The empty row passes a count of 0, and its data pointer must then not be read.
    marlo_ui::appendTEOffers(list, r.te_us.data(), static_cast<long>(r.te_us.size()));
    ASSERT_EQ(list.size(), r.offers_ms.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Grid values such as 5.1 have no exact binary form, hence the tolerance.
      EXPECT_NEAR(list[i].first, r.offers_ms[i], 1e-9);
      EXPECT_EQ(list[i].flags, 17u);
      EXPECT_EQ(list[i].count, 1);
    }
  }
}

TEST_F(Card, SliceThicknessOffersItsOwnSeriesIn2DOnly) {
  auto* pLink = link<MarloDoubleLink>("sl_thick");
  ASSERT_NE(pLink, nullptr);
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  prot.kSpace().dimension(SEQ::DIM_2);
  prot.flowComp()[0] = 1;
  ASSERT_TRUE(marlo_ui::_sliceThickGetLimits(pLink, list, mode, 0));
  EXPECT_EQ(mode, 1u);
  std::vector<double> values;
  for (const auto& l : list) {
    EXPECT_EQ(l.flags, 33u);
    // One offer can stand for a run of values, so the series is unrolled before it is counted.
    for (int32_t k = 0; k < l.size(); ++k) values.push_back(l.at(k));
  }
  // The 58 values are 35 from 0.1 to 3.5, 13 from 4.0 to 10.0 and 10 more up to 20.0. The
  // assertion also guards the fixed indices below.
  ASSERT_EQ(values.size(), 58u);
  EXPECT_NEAR(values.front(), 0.1, 1e-9);
  EXPECT_NEAR(values[34], 3.5, 1e-9);
  EXPECT_NEAR(values[35], 4.0, 1e-9);
  EXPECT_NEAR(values[47], 10.0, 1e-9);
  EXPECT_NEAR(values.back(), 20.0, 1e-9);
  EXPECT_EQ(marlo_ui::_sliceThickGetPrecision(pLink, 0), 1u);

  // Flow compensation 8 instead of 1 changes only the search mode expected here, from 1 to 2.
  prot.flowComp()[0] = 8;
  ASSERT_TRUE(marlo_ui::_sliceThickGetLimits(pLink, list, mode, 0));
  EXPECT_EQ(mode, 2u);

  // 3D: the kept predecessor's limits, nothing without one.
  prot.kSpace().dimension(SEQ::DIM_3);
  // The list still holds the 2D series, so it must be emptied before the check that nothing is
  // offered.
  list.clear();
  EXPECT_FALSE(marlo_ui::_sliceThickGetLimits(pLink, list, mode, 0));
  EXPECT_TRUE(list.empty());
  marlo_ui::cardPredecessors().pfSliceThickLimits = [](MarloDoubleLink*, std::vector<MrLimit<double>>& l, unsigned long& m,
                                          long) {
    l.assign(1, MrLimit<double>(0.5, 0.5, 10, 33));
    // Mode 4 has to come through unchanged, which shows that 3D takes over the predecessor's mode
    // as well as its limits.
    m = 4;
    return true;
  };
  EXPECT_TRUE(marlo_ui::_sliceThickGetLimits(pLink, list, mode, 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(mode, 4u);
}

TEST_F(Card, SlicesPerSlabKeepsThePredecessorsLimitsInSearchMode2) {
  auto* pLink = link<MarloLongLink>("ips");
  ASSERT_NE(pLink, nullptr);
  std::vector<MrLimit<long>> list;
  // Starting from 1 shows that the handler sets mode 2 even when it has no predecessor and returns
  // false.
  unsigned long mode = 1;
  EXPECT_FALSE(marlo_ui::_slicesPerSlabGetLimits(pLink, list, mode, 0));
  EXPECT_EQ(mode, 2u);
  marlo_ui::cardPredecessors().pfSlicesPerSlabLimits = [](MarloLongLink*, std::vector<MrLimit<long>>& l, unsigned long& m, long) {
    l.assign(1, MrLimit<long>(8, 2, 30, 33));
    // The predecessor writes mode 1, so the handler must set its 2 after this call, not before.
    m = 1;
    return true;
  };
  EXPECT_TRUE(marlo_ui::_slicesPerSlabGetLimits(pLink, list, mode, 0));
  EXPECT_EQ(mode, 2u);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].first, 8);
}

// The amplitude element's label names the pulse: the sequence's own pulses get no limits.
TEST_F(Card, TransmitterAmplitudeLimitsOnlyForOtherPulses) {
  auto* pLink = created<MarloDoubleLink>("tx_ampl");
  ASSERT_NE(pLink, nullptr);
  // The label handler captures nothing, so each row hands its label and name over through these
  // statics.
  static unsigned s_uLabel = 549;
  static const char* s_pszName = nullptr;
  pLink->registerGetLabelIdHandler([](MarloDoubleLink*, intptr_t* pArgs, long) -> unsigned {
    pArgs[0] = 0;
    // The name travels as a pointer in an integer argument and must stay valid while the handler
    // runs.
    pArgs[1] = reinterpret_cast<intptr_t>(s_pszName);
    return s_uLabel;
  });
  marlo_ui::cardPredecessors().pfTXAmplitudeLimits = [](MarloDoubleLink*, std::vector<MrLimit<double>>& l, unsigned long& m, long) {
    l.assign(1, MrLimit<double>(0.0, 1.0, 500, 33));
    m = 1;
    return true;
  };
  pSRF_Excite = &sSRF01;
  pSRF_Refoc0 = &sSRF02;
  // One refocusing pulse is left unset, so the name comparison must also cope with a null pulse
  // pointer.
  pSRF_Refoc1 = nullptr;
  const struct {
    unsigned label;
    const char* name;
    bool offered;
    // The last two rows are refused for the label itself: another label id gives message (1) even
    // with a name that is otherwise offered, and a missing name gives message (2).
    const char* trace; // null: none
  } rows[] = {
      {549, "SRFExcit", false, nullptr},
      {549, sSRF02.getIdent(), false, nullptr},
      {549, "SomeOtherPulse", true, nullptr},
      {550, "SomeOtherPulse", false, "Unexpected change of default implementation (1): CHECK CODE!"},
      {549, nullptr, false, "Unexpected change of default implementation (2): CHECK CODE!"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name ? r.name : "(null)");
    s_uLabel = r.label;
    s_pszName = r.name;
    std::vector<MrLimit<double>> list;
    unsigned long mode = 0;
    // A new capture per row keeps the messages of earlier rows out of this text.
    mrfw::trace::Capture cap;
    EXPECT_EQ(marlo_ui::_TXAmplitudeGetLimits(pLink, list, mode, 0), r.offered);
    const std::string text = cap.console();
    if (r.trace) {
      EXPECT_NE(text.find(std::string("_TXAmplitudeGetLimits: ") + r.trace), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("CHECK CODE"), std::string::npos) << text;
    }
  }
  // Without a predecessor another pulse gets no limits either.
  marlo_ui::cardPredecessors().pfTXAmplitudeLimits = nullptr;
  s_uLabel = 549;
  s_pszName = "SomeOtherPulse";
  std::vector<MrLimit<double>> list;
  unsigned long mode = 0;
  EXPECT_FALSE(marlo_ui::_TXAmplitudeGetLimits(pLink, list, mode, 0));
  // These pointers are global and would otherwise carry the pulses into later tests; the third one
  // is already null.
  pSRF_Excite = pSRF_Refoc0 = nullptr;
}

TEST_F(Card, TransmitterReferenceAmplitudeTurnsSearchMode4Into1) {
  auto* pLink = created<MarloDoubleLink>("tx_man_ref_ampl");
  ASSERT_NE(pLink, nullptr);
  std::vector<MrLimit<double>> list;
  unsigned long mode = 4;
  // Without a predecessor there are no limits to offer, whatever mode comes in.
  EXPECT_FALSE(marlo_ui::_TXRefAmplitudeGetLimits(pLink, list, mode, 0));
  static unsigned long s_ulMode = 4;
  marlo_ui::cardPredecessors().pfTXRefAmplitudeLimits = [](MarloDoubleLink*, std::vector<MrLimit<double>>& l, unsigned long& m, long) {
    l.assign(1, MrLimit<double>(100.0, 1.0, 400, 33));
    m = s_ulMode;
    return true;
  };
  for (unsigned long in : {4ul, 2ul, 1ul}) {
    s_ulMode = in;
    EXPECT_TRUE(marlo_ui::_TXRefAmplitudeGetLimits(pLink, list, mode, 0));
    // Only 4 is replaced; 2 and 1 must pass through as the predecessor set them.
    EXPECT_EQ(mode, in == 4 ? 1ul : in);
  }
}

TEST_F(Card, ContinuousTableValueCountsKernelCallsPerPosition) {
  auto* pLink = created<MarloLongLink>("ct_sms");
  ASSERT_NE(pLink, nullptr);
  // Rotating strips: the strips, plus the preparing time (cardiac phases x TR) in whole periods.
  const struct {
    long strips, phases, tr_us, expected;
  } rows[] = {{12, 0, 1000000, 12}, {12, 1, 1000000, 13}, {7, 3, 500000, 8}, {5, 1, 0, 5}};
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  for (const auto& r : rows) {
    prot.sorvel().strips(r.strips);
    prot.physiology().phases(r.phases);
    prot.tr()[0] = r.tr_us;
    EXPECT_EQ(marlo_ui::_ctSmsGetValue(pLink, 0), r.expected) << r.strips << " strips, " << r.phases << " phases";
  }
  // Cartesian: partitions x averages x lines per segment, doubled with T2-decay compensation, plus
  // one phase-correction scan.
  prot.kSpace().trajectory(SEQ::TRAJECTORY_CARTESIAN);
  prot.physiology().phases(0);
  prot.averages(1);
  prot.compensateT2Decay(false);
  const long lOne = marlo_ui::_ctSmsGetValue(pLink, 0);
  // With a value of 1 the comparison below would hold trivially as 0 == 4 * 0.
  ASSERT_GT(lOne, 1);
  prot.averages(2);
  prot.compensateT2Decay(true);
  // Two averages times the doubling by compensation make a factor of 4. The phase-correction scan
  // is not multiplied, so it is subtracted on both sides.
  EXPECT_EQ(marlo_ui::_ctSmsGetValue(pLink, 0) - 1, 4 * (lOne - 1));
  // The lines per segment are the echo trains: ceil(lines / turbo factor), plus the
  // phase-correction train.
  prot.averages(1);
  prot.compensateT2Decay(false);
  const struct {
    long lines, turbo, expected;
  } trains[] = {{252, 7, 37}, {128, 8, 17}, {129, 8, 18}, {128, 1, 129}};
  for (const auto& r : trains) {
    prot.kSpace().phaseEncodingLines(r.lines);
    prot.fastImaging().turboFactor(r.turbo);
    EXPECT_EQ(marlo_ui::_ctSmsGetValue(pLink, 0), r.expected) << r.lines << " lines, turbo factor " << r.turbo;
  }
}

} // namespace
