// Echo-spacing timing of the spin-echo refocusing base: the excitation factory, the symmetric
// fill, the widening operations, single-slab 3D, DEFT, energy and duration of a train.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "SEBaseFixture.h"
#include "config/System.h"

using namespace setest;

namespace {

// Time from the excitation's RF centre to the first refocusing RF centre, from what the block
// reports: the excitation's TE contribution, the excitation event block, the RF offset in its
// plateau and the half pulse.
long excitationToRefocusing(const TestSEBase& se, const SESetup& s) {
  return s.excite.getTEContribution() + se.exciteRTEBTime() + se.shiftRFRf() +
         static_cast<long>(s.refoc0.getDuration() * s.refoc0.getAsymmetry());
}

TEST(SEBaseTiming, TwoPulsesTimeAnEchoTrainWithTheSymmetricFill) {
  struct Row {
    const char* name;
    long excitationDuration;
    double ssSpoilFor10mm;
    double thickness;
  };
  // Short and long excitations put the fill before and after the refocusing pulse.
  const Row rows[] = {
      {"long excitation: fill after", 5120, 500.0, 5.0},
      {"short excitation, strong spoiler: fill before", 640, 3000.0, 5.0},
      {"thin slice", 2560, 1000.0, 2.0},
  };
  for (const Row& r : rows) {
    SESetup s;
    s.prot.sliceSeries().aAt(0).thickness(r.thickness);
    s.excitePulse.setThickness(r.thickness);
    s.excitePulse.setDuration(r.excitationDuration);
    ASSERT_TRUE(s.excitePulse.prepSinc(&s.prot, &s.expo));
    s.makeRefocusingPulse(s.refoc0, "RefocPulse0", 2560, 180.0);
    s.makeRefocusingPulse(s.refoc1, "RefocPulse1", 2560, 160.0);
    TestSEBase se;
    se.setEchoTrainLength(8);
    se.setSSSpoilMomentFor10mmSlice(r.ssSpoilFor10mm);
    ASSERT_TRUE(s.prepare(se, 2)) << r.name;
    // The echo spacing holds the refocusing plateau and at least twice the gap to the readout.
    EXPECT_GE(se.echoSpacing(), se.GSRf().getFlatTopTime() + 2 * se.minTimeRFRfToGRO()) << r.name;
    // Excitation and first refocusing centres lie half an echo spacing apart (to the raster).
    const long c2c = excitationToRefocusing(se, s);
    EXPECT_LT(std::labs(c2c - se.echoSpacing() / 2), 10) << r.name << ": " << c2c << " vs " << se.echoSpacing();
    EXPECT_EQ(se.echoSpacing() % 20, 0) << r.name;
    // The slice spoiler overlaps the refocusing ramp-down.
    EXPECT_EQ(se.minTimeRFRfToGRO(), se.GSs1().getTotalTime() + se.GSRf().getRampDownTime() -
                                         std::min(se.GSRf().getRampDownTime(), se.GSs1().getRampUpTime()))
        << r.name;
    EXPECT_GT(se.GSs1().getMomentumTOT(), 0.0) << r.name;
    // Energy and duration of the train: excitation + 8 pulses (first 180, then 160 degrees).
    const double dEnergy = s.excite.getEnergyPerRequest() + s.refoc0.getPulseEnergyWs() + 7 * s.refoc1.getPulseEnergyWs();
    EXPECT_NEAR(se.getEnergyPerRequest(), dEnergy, 1e-12) << r.name;
    EXPECT_EQ(se.currentPulse(), &s.refoc0) << r.name;
    EXPECT_EQ(se.getDurationPerRequest(), 7 * se.echoSpacing() + s.excite.getDurationPerRequest() +
                                              s.excite.getRequiredLeadTime() + se.lastEchoRTEBTime() +
                                              se.exciteRTEBTime())
        << r.name;
    // Repeating the calculation gives the same timing.
    const long es = se.echoSpacing();
    const long exc = se.exciteRTEBTime();
    ASSERT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 1);
    EXPECT_EQ(se.echoSpacing(), es);
    EXPECT_EQ(se.exciteRTEBTime(), exc);
    EXPECT_FALSE(se.isPrepared()) << "the calculation clears the prepared state";
    EXPECT_EQ(se.getEnergyPerRequest(), 0.0);
    EXPECT_EQ(se.getDurationPerRequest(), 0);
  }
}

TEST(SEBaseTiming, PreconditionsOfTheTimingCalculation) {
  struct Row {
    const char* name;
    void (*spoil)(TestSEBase&, SESetup&);
    const char* message;
  };
  const Row rows[] = {
      {"longer first pulse without pulse 1",
       [](TestSEBase& se, SESetup&) { se.setIsFirstRefocLonger(true); },
       "m_bIsFirstRefocLonger && (m_apRFRf[1]==NULL)"},
      {"factory without a block", [](TestSEBase&, SESetup&) { g_pExcitation = nullptr; },
       "missing pointer to excitation SBB"},
      {"excitation pulse not prepared",
       [](TestSEBase&, SESetup& s) { s.excite.setExcitationRFPulse(&s.refoc1, &s.prot, &s.expo, true); },
       "m_pSBBExcite->prep()"},
      {"pulse without identifier", [](TestSEBase&, SESetup& s) { s.refoc0.setIdent(""); }, nullptr},
  };
  for (const Row& r : rows) {
    SESetup s;
    TestSEBase se;
    s.install(se, 1);
    r.spoil(se, s);
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 0) << r.name;
    EXPECT_TRUE(mrfw::isFailure(se.getNLSStatus())) << r.name;
    if (r.message) {
      EXPECT_TRUE(traced(cap, r.message)) << r.name;
    }
  }
  {
    // Nothing installed: the calculation limits are missing first.
    SESetup s;
    TestSEBase se;
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 0);
    EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::calculateSETiming missing calculation limits, can't proceed:_NLS_0xee14000d"));
    se.setPointerToCalculationLimits(&s.calcLimits);
    EXPECT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 0);
    EXPECT_TRUE(traced(cap, "missing reordering information"));
    se.setPointerToReorderInfo(&s.reorder);
    EXPECT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 0);
    EXPECT_TRUE(traced(cap, "missing pointer to ConfigureExcitationSBB-Function => use member-function "
                            "setConfigureExcitationSBBFunction"));
  }
  // An excitation whose preparation fails with a status that is no failure code: 0xEE14000D.
  struct QuietlyFailingExcitation : SeqBuildBlockExcitationRFPulse {
    bool prep(MrProt*, SeqLim*, SeqExpo*) override {
      setNLSStatus(SEQU_NORMAL);
      return false;
    }
  } quiet;
  SESetup s;
  TestSEBase se;
  s.install(se, 1);
  g_pExcitation = &quiet;
  mrfw::trace::Capture cap;
  EXPECT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 0);
  EXPECT_EQ(se.getNLSStatus(), SEQU_ERROR);
  EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::calculateSETiming m_pSBBExcite->prep():_NLS_0xee14000d"));
}

TEST(SEBaseTiming, WideningTheEchoSpacing) {
  SESetup s;
  struct Row {
    const char* name;
    bool longer;
    long time;
    long type; // -1: one-argument form
    long dES, dExcite, dLast, dMinTime, dFirstES;
    bool clears;
  };
  // Start: ES 10000, excitation 2000, last echo 3000, gap 500, first ES 12000.
  const Row rows[] = {
      {"15 us rounds up to 20", false, 15, -1, 40, 20, 20, 20, 0, true},
      {"negative time: nothing, but cleared", false, -5, -1, 0, 0, 0, 0, 0, true},
      {"two-argument form without longer pulse", false, 30, 5, 60, 30, 30, 30, 10060 - 12000, true},
      {"longer first pulse, type 0: first spacing only", true, 30, 0, 0, 30, 0, 0, 60, true},
      {"longer first pulse, type 2: first spacing only", true, 15, 2, 0, 20, 0, 0, 40, true},
      {"longer first pulse, other type: nothing", true, 30, 7, 0, 0, 0, 0, 0, false},
  };
  for (const Row& r : rows) {
    TestSEBase se;
    se.setIsFirstRefocLonger(r.longer);
    se.setTiming(10000, 2000, 3000, 500, 12000);
    se.prep(nullptr, nullptr, nullptr);
    if (r.type < 0)
      se.insertTimeSlot(r.time);
    else
      se.insertTimeSlot(r.time, r.type);
    EXPECT_EQ(se.echoSpacing() - 10000, r.dES) << r.name;
    EXPECT_EQ(se.exciteRTEBTime() - 2000, r.dExcite) << r.name;
    EXPECT_EQ(se.lastEchoRTEBTime() - 3000, r.dLast) << r.name;
    EXPECT_EQ(se.minTimeRFRfToGRO() - 500, r.dMinTime) << r.name;
    EXPECT_EQ(se.firstEchoSpacing() - 12000, r.dFirstES) << r.name;
    EXPECT_EQ(!se.isPrepared(), r.clears) << r.name;
  }
}

// After insertROEvents the readout of the given length has its centre half an echo spacing
// after the refocusing centre, starting the reported gap after the plateau (less the overlap).
TEST(SEBaseTiming, ReadoutEventsWidenTheEchoSpacingWhereNeeded) {
  struct Row {
    const char* name;
    long roTime;
    long overlap;
    bool widens;
    long counted; // the readout time as the echo spacing counts it
  };
  const Row rows[] = {
      {"short readout fits", 200, 0, false, 200},
      {"1250 us counts as 1260", 1250, 60, false, 1260},
      {"long readout, no overlap", 6400, 0, true, 6400},
      {"long readout, overlap rounds down", 6400, 75, true, 6400},
      {"off-raster readout", 3333, 20, false, 3340},
      {"longest readout", 12800, 40, true, 12800},
  };
  for (const Row& r : rows) {
    SESetup s;
    TestSEBase se;
    ASSERT_TRUE(s.prepare(se, 1)) << r.name;
    const long es = se.echoSpacing();
    const long gap = se.minTimeRFRfToGRO();
    const long flat = se.GSRf().getFlatTopTime();
    const long tRF = s.refoc0.getDuration() / 2;
    se.insertROEvents(r.roTime, r.overlap);
    EXPECT_FALSE(se.isPrepared()) << r.name;
    EXPECT_EQ(se.echoSpacing() > es, r.widens) << r.name;
    EXPECT_EQ(se.roOverlapTime(), (r.overlap / 10) * 10) << r.name;
    // Echo centre: RF centre + rest of the plateau + gap + half the readout = half the spacing.
    EXPECT_EQ(flat - tRF - se.shiftRFRf() + se.minTimeRFRfToGRO() + r.counted / 2, se.echoSpacing() / 2) << r.name;
    if (r.widens) {
      EXPECT_EQ(se.minTimeRFRfToGRO(), gap - std::min(se.roOverlapTime(), gap)) << r.name;
    }
    EXPECT_EQ(se.lastEchoRTEBTime(), flat + se.minTimeRFRfToGRO() + r.counted) << r.name;
    // Excitation and first refocusing centre stay half an echo spacing apart.
    EXPECT_LT(std::labs(excitationToRefocusing(se, s) - se.echoSpacing() / 2), 10) << r.name;
  }
}

TEST(SEBaseTiming, FillTimesFollowTheWantedEchoSpacing) {
  SESetup s;
  TestSEBase se(4);
  se.setEchoTrainLength(6);
  ASSERT_TRUE(s.prepare(se, 1));
  const long es = se.echoSpacing();
  struct Row {
    long wanted;
    int result;
    long fill;
  };
  for (const Row& r : {Row{es, 1, 0}, Row{es + 15, 1, 10}, Row{es + 20, 1, 10}, Row{es + 25, 1, 20}, Row{es + 1000, 1, 500}, Row{es - 10, 0, -1}}) {
    se.prep(nullptr, nullptr, nullptr);
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.setTEFillTimes(&s.lim, r.wanted), r.result) << r.wanted - es;
    if (r.result == 0) {
      EXPECT_EQ(se.getNLSStatus(), SEQU_NEGATIVE_TEFILL);
      EXPECT_TRUE(traced(cap, "lWantedEchoSpacing < m_lEchoSpacing"));
      EXPECT_TRUE(se.isPrepared()) << "a refused spacing changes nothing";
      continue;
    }
    EXPECT_FALSE(se.isPrepared());
    for (long i = 0; i < 4; ++i) EXPECT_EQ(se.getTEFill(i), r.fill) << r.wanted - es;
    EXPECT_EQ(se.generalTEFill(), r.fill);
    EXPECT_DOUBLE_EQ(se.relativeEchoColumnPosition(), 0.5);
    se.prep(nullptr, nullptr, nullptr);
    // Every echo of the train carries the fill twice: the duration grows by 2 x 6 x fill.
    EXPECT_EQ(se.getTEFill(-2), 12 * r.fill);
  }
  // The binary search keeps quiet.
  s.lim.mrfw_setContext(0x1);
  mrfw::trace::Capture cap;
  EXPECT_EQ(se.setTEFillTimes(&s.lim, es - 10), 0);
  EXPECT_FALSE(traced(cap, "lWantedEchoSpacing < m_lEchoSpacing"));
}

TEST(SEBaseTiming, SingleSlab3DMinimumEchoSpacing) {
  struct Row {
    const char* name;
    long aboveComputed; // minimum echo spacing relative to the computed one; 0 = none set
    long growth;
  };
  for (const Row& r : {Row{"none", 0, 0}, Row{"below", -500, 0}, Row{"101 above", 101, 120}, Row{"1000 above", 1000, 1000}}) {
    SESetup s;
    s.prot.kSpace().dimension(SEQ::DIM_3);
    s.prot.kSpace().partitions(32);
    TestSEBase se;
    se.applySINGLE_SLAB_3D(true);
    ASSERT_TRUE(s.prepare(se, 1)) << r.name;
    const long es = se.echoSpacing();
    const long last = se.lastEchoRTEBTime();
    EXPECT_EQ(se.firstEchoSpacing(), es) << r.name;
    if (r.aboveComputed == 0) continue;
    se.setMinimumEchoSpacing(es + r.aboveComputed);
    ASSERT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 1) << r.name;
    EXPECT_EQ(se.echoSpacing() - es, r.growth) << r.name;
    EXPECT_EQ(se.lastEchoRTEBTime() - last, r.growth / 2) << r.name;
    EXPECT_EQ(se.firstEchoSpacing(), se.echoSpacing()) << r.name;
    EXPECT_LT(std::labs(excitationToRefocusing(se, s) - se.echoSpacing() / 2), 10) << r.name;
  }
}

TEST(SEBaseTiming, DEFTNeedsASymmetricExcitation) {
  {
    SESetup s;
    TestSEBase se;
    se.applyDEFT(true);
    se.setEchoTrainLength(4);
    ASSERT_TRUE(s.prepare(se, 1));
    // The last echo's block holds the flip-back: excitation, last plateau and the mirrored fill.
    EXPECT_EQ(se.lastEchoRTEBTime(), s.excite.getDurationPerRequest() + se.GSRf().getFlatTopTime() + se.exciteRTEBTime());
    EXPECT_EQ(se.getNumberOfAppliedRefocusingRFPulses(), 5);
    EXPECT_NEAR(se.getEnergyPerRequest(), 2 * s.excite.getEnergyPerRequest() + 5 * s.refoc0.getPulseEnergyWs(), 1e-12);
  }
  {
    SESetup s;
    s.excitePulse.setAsymmetry(0.3);
    ASSERT_TRUE(s.excitePulse.prepSinc(&s.prot, &s.expo));
    TestSEBase se;
    se.applyDEFT(true);
    s.install(se, 1);
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 0);
    EXPECT_EQ(se.getNLSStatus(), SEQU_ERROR);
    EXPECT_TRUE(traced(cap, "ERROR: SeqBuildBlockSEBase::calculateSETiming: Excitation pulse is NOT symmetric. No DEFT can be applied."));
  }
}

TEST(SEBaseTiming, GradientPerformanceFactorWithoutADivisionByZero) {
  // A refocusing pulse of slice amplitude 0 (no slice selection) leaves the factor at 0, which the
  // calculation limits ignore: the timing still succeeds.
  SESetup s;
  s.refoc0.setThickness(0.0);
  TestSEBase se;
  ASSERT_TRUE(s.prepare(se, 1));
  EXPECT_EQ(se.GSRf().getAmplitude(), 0.0);
  EXPECT_DOUBLE_EQ(s.calcLimits.getGSGradPerfLimitFactor(), 1.0);
}

} // namespace

namespace {

// Without slice spoiling (2D without spoil moments, or any 3D protocol) the compensation gradient
// is prepared for the excitation's refocusing moment scaled for the thinnest slice the timing
// allows (the slice-thickness factor the timing handed to the calculation limits).
TEST(SEBaseTiming, CompensationGradientCoversTheRefocusingMoment) {
  struct Row {
    const char* name;
    SEQ::Dimension dimension;
    double ssSpoilFor10mm;
  };
  for (const Row& r : {Row{"2D, no spoiling", SEQ::DIM_2, 0.0}, Row{"3D: no slice spoiling", SEQ::DIM_3, 5000.0}}) {
    SESetup s;
    s.prot.kSpace().dimension(r.dimension);
    s.prot.kSpace().partitions(32);
    TestSEBase se;
    se.setSSSpoilMomentFor10mmSlice(r.ssSpoilFor10mm);
    ASSERT_TRUE(s.prepare(se, 1)) << r.name;
    const double R = std::fabs(s.excite.getGSData().getdRequiredRefocusingMoment());
    const double fS = s.calcLimits.getFactorForSliceThickness(&s.prot);
    EXPECT_GE(fS, 1.0) << r.name;
    const double dMax = se.getMaxAbsGSCompensatingMoment(&s.prot, &s.lim);
    EXPECT_NEAR(dMax, fS * R, 1e-9 * R) << r.name;
    EXPECT_NEAR(se.GScp().getMomentumTOT(), dMax, 1e-6 * dMax) << r.name;
  }
}

TEST(SEBaseTiming, TimingDumpNamesTheCaller) {
  SESetup s;
  TestSEBase se;
  {
    mrfw::trace::Capture cap;
    se.printTimingData("Caller::fn");
    EXPECT_TRUE(traced(cap, "Caller::fn m_pRFRf==NULL:_NLS_0xee14000d"));
  }
  ASSERT_TRUE(s.prepare(se, 1));
  mrfw::trace::Capture cap;
  se.printTimingData("Caller::fn");
  char acLine[128];
  std::snprintf(acLine, sizeof acLine, "Caller::fn: %-40s = %8ld", "m_lEchoSpacing", se.echoSpacing());
  EXPECT_TRUE(traced(cap, acLine));
  EXPECT_TRUE(traced(cap, "Caller::fn: calling function SeqBuildBlockSEBase::printTimingData"));
}

} // namespace
