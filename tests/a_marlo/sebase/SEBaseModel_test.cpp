// Data model, accessors, TE fills, dummy-echo areas and the per-echo pulse operations of the
// spin-echo refocusing base.
#include <gtest/gtest.h>

#include "SEBaseFixture.h"

using namespace setest;

namespace {

// Reads and writes treat a bad index differently: a read is pulled to the nearest entry, while a
// write outside the table is dropped. Index -2 is special in both directions, standing for the
// whole train.
TEST(SEBaseModel, TEFillTableSizeAndReads) {
  struct Row {
    long constructed;
    long entries;
  };
  // Sizes below 1 still give a table of one entry, so a clamped read has an entry 0 to fall back
  // on.
  for (const Row& r : {Row{0, 1}, Row{-3, 1}, Row{1, 1}, Row{32, 32}}) {
    TestSEBase se(r.constructed);
    EXPECT_EQ(se.maxTEFills(), r.entries) << r.constructed;
    for (long i = 0; i < r.entries; ++i) EXPECT_EQ(se.getTEFill(i), 0) << r.constructed << " entry " << i;
  }

  TestSEBase se(32);
  for (long i = 0; i < 32; ++i) se.setTEFill(i, 10 * (i + 1));
  struct Read {
    long index;
    long value;
  };
  // With 32 entries, index 40 reads entry 31 (320) and -5 reads entry 0 (10). Indices -1 and -2
  // are left out here because they select the general fill and the train's total.
  for (const Read& r : {Read{0, 10}, Read{5, 60}, Read{31, 320}, Read{40, 320}, Read{-5, 10}})
    EXPECT_EQ(se.getTEFill(r.index), r.value) << r.index;
  // Writing through -2 sets the whole table, and a negative time is stored as 0, so the earlier 10
  // to 320 are all gone.
  se.setTEFill(-2, -30);
  for (long i = 0; i < 32; ++i) EXPECT_EQ(se.getTEFill(i), 0);
  se.setTEFill(32, 50); // outside the table: nothing
  se.setTEFill(-7, 50);
  // Had index 32 been clamped as it is for reads, the last entry would now hold 50.
  EXPECT_EQ(se.getTEFill(31), 0);
  se.setTEFill(-2, 70);
  EXPECT_EQ(se.getTEFill(31), 70);
}

// The fill of the whole train (getTEFill(-2)) is summed echo by echo: echo i uses entry
// min(i, M - 1), so a train longer than the table repeats its last entry.
TEST(SEBaseModel, TotalFillOfTheTrainSumsEveryEcho) {
  struct Row {
    const char* name;
    long tableEntries;
    long echoTrainLength;
    bool deft;
    // The factor 2 comes from a fill on both sides of an echo. For 4 entries and 7 echoes the sum
    // is 10 + 20 + 30 + 4 x 40 = 220, giving 440. With DEFT a train of 4 plays 5 pulses, so entry
    // 3 counts twice: 2 x 140 = 280.
    long expected;
  };
  // Entries are 10, 20, 30, ... (entry i = 10 (i + 1)).
  const Row rows[] = {
      {"N below M", 4, 3, false, 2 * (10 + 20 + 30)},
      {"N equals M", 4, 4, false, 2 * (10 + 20 + 30 + 40)},
      {"one entry", 1, 5, false, 2 * 5 * 10},
      {"N above M: last entry repeats", 4, 7, false, 2 * (10 + 20 + 30 + 4 * 40)},
      {"turbo factor 129 on 32 entries", 32, 129, false, 2 * (31 * 32 / 2 * 10 + (129 - 31) * 320)},
      {"DEFT adds the flip-back pulses", 4, 4, true, 2 * (10 + 20 + 30 + 2 * 40)},
  };
  for (const Row& r : rows) {
    TestSEBase se(r.tableEntries);
    se.setEchoTrainLength(r.echoTrainLength);
    se.applyDEFT(r.deft);
    for (long i = 0; i < r.tableEntries; ++i) se.setTEFill(i, 10 * (i + 1));
    EXPECT_EQ(se.getTEFill(-2), r.expected) << r.name;
  }
  // Index -2 fills the table only; the value behind index -1 must stay at 0, although both are
  // negative special indices of the same accessor.
  TestSEBase se(4);
  se.setEchoTrainLength(3);
  se.setTEFill(-2, 10);
  EXPECT_EQ(se.getTEFill(-1), 0) << "the general fill is its own value";
}

TEST(SEBaseModel, AppliedRefocusingPulses) {
  struct Row {
    long etl;
    bool deft;
    long applied;
  };
  // With DEFT the count comes out odd: an even train gets one more pulse (8 gives 9), an odd one
  // two more (9 gives 11). A train length of 0 still counts as one pulse.
  for (const Row& r : {Row{1, false, 1}, Row{8, false, 8}, Row{8, true, 9}, Row{9, true, 11}, Row{0, false, 1}}) {
    TestSEBase se;
    se.setEchoTrainLength(r.etl);
    se.applyDEFT(r.deft);
    EXPECT_EQ(se.getNumberOfAppliedRefocusingRFPulses(), r.applied) << r.etl << " " << r.deft;
  }
}

TEST(SEBaseModel, SettersClearThePreparedStateAsDocumented) {
  struct Row {
    const char* name;
    // The lambdas capture nothing and so convert to this plain function pointer. With same set
    // they pass the value a fresh object already holds, otherwise a different one where the row
    // has one.
    void (*set)(TestSEBase&, bool same);
    bool clearsWhenSame;
    bool clearsWhenDifferent;
  };
  // Most setters drop the prepared state only on a real change. The two spoil moment rows drop it
  // even for an equal value, and the last two rows keep it in both cases.
  const Row rows[] = {
      {"minimum echo spacing", [](TestSEBase& s, bool same) { s.setMinimumEchoSpacing(same ? 0 : 5000); }, false, true},
      {"delay first refocusing RF", [](TestSEBase& s, bool same) { s.setTimeDelayFirstRefocusRF(same ? 0 : 30); }, false, true},
      {"delay refocusing RF", [](TestSEBase& s, bool same) { s.setTimeDelayRefocusRF(same ? 0 : 30); }, false, true},
      {"RO moment zero", [](TestSEBase& s, bool same) { s.setIsROMomentZero(!same); }, false, true},
      {"first refocusing pulse longer", [](TestSEBase& s, bool same) { s.setIsFirstRefocLonger(!same); }, false, true},
      {"first echo spacing", [](TestSEBase& s, bool same) { s.setFirstEchoSpacing(same ? 0 : 10000); }, false, true},
      {"phase spoil moment", [](TestSEBase& s, bool same) { s.setPhaseEncodeConstSpoilMoment(same ? 0.0 : 0.5); }, false, true},
      {"slice turbo factor", [](TestSEBase& s, bool same) { s.setSliceTurboFactor(same ? 1 : 2); }, false, true},
      {"added excitation time", [](TestSEBase& s, bool same) { s.setExciteRTEBAddedTime(same ? 0 : 100); }, false, true},
      {"RO spoil constant", [](TestSEBase& s, bool same) { s.setROSpoilMomentConstant(same ? 0.0 : 100.0); }, true, true},
      {"SS spoil per 10 mm", [](TestSEBase& s, bool same) { s.setSSSpoilMomentFor10mmSlice(same ? 0.0 : 100.0); }, true, true},
      {"DEFT pulse", [](TestSEBase& s, bool same) { s.setRFPulseForDEFT(same ? nullptr : nullptr); }, false, false},
      {"signal phase alternating", [](TestSEBase& s, bool same) { s.setIsSignalPhaseAlternating(!same); }, false, false},
  };
  for (const Row& r : rows) {
    for (bool same : {true, false}) {
      // A fresh object per case is needed, since a setter changes both the stored value and the
      // prepared flag, and "same" is meant relative to the defaults.
      TestSEBase se;
      se.prep(nullptr, nullptr, nullptr);
      ASSERT_TRUE(se.isPrepared());
      r.set(se, same);
      EXPECT_EQ(!se.isPrepared(), same ? r.clearsWhenSame : r.clearsWhenDifferent) << r.name << (same ? " (same)" : " (other)");
    }
  }
}

TEST(SEBaseModel, CallbackInstallersRefuseNull) {
  SESetup s;
  TestSEBase se;
  ASSERT_TRUE(se.setConfigureExcitationSBBFunction(excitationFactory));
  mrfw::trace::Capture cap;
  EXPECT_FALSE(se.setConfigureExcitationSBBFunction(nullptr));
  EXPECT_EQ(se.getNLSStatus(), SEQU_ERROR);
  EXPECT_TRUE(traced(cap, "SeqBuildBlockEPIKernel::setConfigureExcitationSBBFunction pfFunction==NULL:_NLS_0xee14000d"));
  EXPECT_EQ(se.setPointerToReorderInfo(nullptr), 0);
  EXPECT_TRUE(traced(cap, "SeqBuildBlockMARLOKernel::setPointerToReorderInfo no reordering info:_NLS_0xee14000d"));
  // The factory installed before stays: the timing calculation reaches it.
  s.install(se, 1);
  EXPECT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 1);
}

TEST(SEBaseModel, SpoilMomentsAreAbsoluteAndNeverNegative) {
  SESetup s;
  TestSEBase se;
  s.install(se, 1);
  // The sign of the constant is dropped: with no ramp amplitude and no pixel term, -200 comes back
  // as 200.
  se.setROSpoilMomentConstant(-200.0);
  EXPECT_DOUBLE_EQ(se.getROSpoilMoment(&s.prot, 0, 0.0, 0), 200.0);
  // Readout pixel of 1 mm: 10 x 300 - ramp moment 100 x 20 / 2 + 200.
  se.setROSpoilMomentFor10mmPixel(-300.0);
  s.prot.sliceSeries().aAt(0).readoutFOV(256.0);
  EXPECT_DOUBLE_EQ(se.getROSpoilMoment(&s.prot, 100, 20.0, 0), 10.0 * 300.0 - 1000.0 + 200.0);
  // The ramp moment alone is 1000 x 20 / 2 = 10000, so 3000 - 10000 + 200 = -6800 is cut to 0.
  EXPECT_DOUBLE_EQ(se.getROSpoilMoment(&s.prot, 1000, 20.0, 0), 0.0) << "never negative";

  se.setSSSpoilMomentConstant(50.0);
  se.setSSSpoilMomentFor10mmSlice(1000.0);
  s.prot.sliceSeries().aAt(0).thickness(5.0);
  // A 5 mm slice scales the 10 mm moment by 10 / 5 = 2. Subtracting the ramp moment 100 x 10 / 2 =
  // 500 and adding the constant 50 gives 1550.
  EXPECT_DOUBLE_EQ(se.getSSSpoilMoment(&s.prot, 100, 10.0, 0), 2.0 * 1000.0 - 500.0 + 50.0);
  s.prot.kSpace().dimension(SEQ::DIM_3);
  EXPECT_DOUBLE_EQ(se.getSSSpoilMoment(&s.prot, 100, 10.0, 0), 0.0) << "3D: no slice spoiling";
  se.applySINGLE_SLAB_3D(true);
  se.setSliceEncodeAdiabaticModeSpoilMoment(700.0);
  s.prot.txSpec().ReduceB1FieldSens(true);
  // In this mode the adiabatic moment is returned as it is: neither the ramp moment of 500 nor the
  // constant of 50 enters the 700.
  EXPECT_DOUBLE_EQ(se.getSSSpoilMoment(&s.prot, 100, 10.0, 0), 700.0);
}

TEST(SEBaseModel, DummyAreasSwitchTheADCAndCountTheEchoes) {
  TestSEBase se;
  // Area 2 covers echoes 0 and 1. The loop counter leaves dummies out, so echo 2 is the first
  // counted one (0) and echo 5 gets 5 - 2 = 3.
  se.setDummyScans(2, 0, 2);
  struct Row {
    long echo;
    bool adcOn;
    long counter;
  };
  for (const Row& r : {Row{0, false, 0}, Row{1, false, 0}, Row{2, true, 0}, Row{5, true, 3}}) {
    se.setEcho(r.echo);
    // The ADC switch and the counter are derived from the current echo, so this call has to follow
    // setEcho.
    se.setADCLoopCounter();
    EXPECT_EQ(se.adcOn(), r.adcOn) << r.echo;
    EXPECT_EQ(se.adcLoopCounter(), r.counter) << r.echo;
  }
  mrfw::trace::Capture cap;
  se.setDummyScans(10, 3, 1);
  se.setDummyScans(-1, 3, 1);
  EXPECT_TRUE(traced(cap, "passed lAreaNumber: 10 exceeds number of dummy areas supported"));
  EXPECT_TRUE(traced(cap, "passed lAreaNumber: -1 exceeds number of dummy areas supported"));
  se.setEcho(3);
  se.setADCLoopCounter();
  EXPECT_TRUE(se.adcOn());
  EXPECT_EQ(se.adcLoopCounter(), 1) << "areas 10 and -1 were not stored";
  se.resetDummyScans();
  // Once the areas are reset, the same echo 3 is counted without the two dummies taken off.
  se.setADCLoopCounter();
  EXPECT_EQ(se.adcLoopCounter(), 3);
}

TEST(SEBaseModel, PulseOfAnEchoAndItsFlipAngle) {
  SESetup s;
  {
    TestSEBase se;
    s.install(se, 1);
    for (long echo : {0L, 5L, 100L}) {
      ASSERT_EQ(se.setPointerRFRf(echo), 1);
      EXPECT_EQ(se.currentPulse(), &s.refoc0) << "one pulse: pulse 0 without a callback";
    }
  }
  {
    TestSEBase se;
    s.install(se, 2);
    // Null is accepted here and only matters later: with one pulse no callback is needed, with two
    // the choice of pulse fails.
    se.setGetRefocusingRFIndexFunction(nullptr);
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.setPointerRFRf(0), 0);
    EXPECT_TRUE(traced(cap, "m_lNumberOfDifferentRefocusingRFPulses>1 && m_pfGetRefocRFIndex==NULL"));
    se.setGetRefocusingRFIndexFunction(firstThenSecond);
    ASSERT_EQ(se.setPointerRFRf(3), 1);
    EXPECT_EQ(se.currentPulse(), &s.refoc1);
    // With two pulses the valid indices are 0 and 1, so a callback answering 2 is refused instead
    // of reading past the stored pulses.
    se.setGetRefocusingRFIndexFunction([](long, ReorderInfo*) { return 2L; });
    EXPECT_EQ(se.setPointerRFRf(0), 0);
    EXPECT_TRUE(traced(cap, "lRFIndex<0 || lRFIndex>m_lNumberOfDifferentRefocusingRFPulses-1"));
  }
  {
    TestSEBase se;
    s.install(se, 1);
    // The flip angle is selected on the current pulse, so the pulse has to be chosen first.
    ASSERT_EQ(se.setPointerRFRf(0), 1);
    EXPECT_TRUE(se.selectRefocFlipangle(7)) << "no flip-angle array: nothing to select";
    const double adFlips[] = {160.0, 140.0, 120.0};
    s.refoc0.setFlipAngleArray(adFlips, 3);
    EXPECT_TRUE(se.selectRefocFlipangle(2));
    EXPECT_EQ(s.refoc0.getRunIndex(), 2);
    mrfw::trace::Capture cap;
    // Index 3 equals the array size and is the first one refused.
    EXPECT_FALSE(se.selectRefocFlipangle(3));
    EXPECT_TRUE(traced(cap, "ERROR: index exceeds flipangle array size"));
  }
}

TEST(SEBaseModel, StoringPulsesAndTheirNumber) {
  SESetup s;
  TestSEBase se;
  mrfw::trace::Capture cap;
  EXPECT_EQ(se.setNumberOfDifferentRefocusingRFPulses(0), 0);
  EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::setNumberOfRefocusingRFPulses lValue < 1"));
  struct Row {
    const char* name;
    sRF_PULSE* pulse;
    long index;
    const char* message;
  };
  sRF_PULSE_SINC excitation("Excitation");
  excitation.setTypeExcitation();
  // The refused number 0 above leaves one pulse slot, which makes index 1 already too large. The
  // last row passes a valid pointer and index so that only the pulse type can cause the refusal.
  const Row rows[] = {
      {"null pulse", nullptr, 0, "pRFPulse==NULL"},
      {"index below", &s.refoc0, -1, "lRFPulseNumber<0 || lRFPulseNumber>m_lNumberOfDifferentRefocusingRFPulses-1"},
      {"index above", &s.refoc0, 1, "lRFPulseNumber<0 || lRFPulseNumber>m_lNumberOfDifferentRefocusingRFPulses-1"},
      {"not refocusing", &excitation, 0, "pRFPulse->isTypeRefocussing()==FALSE"},
  };
  for (const Row& r : rows) {
    cap.clear();
    EXPECT_EQ(se.setRFPulseForRefocusing(r.pulse, &s.prot, &s.expo, r.index), 0) << r.name;
    EXPECT_TRUE(traced(cap, std::string("SeqBuildBlockSEBase::setRFPulseForRefocussing ") + r.message)) << r.name;
  }
  ASSERT_EQ(se.setRFPulseForRefocusing(&s.refoc0, &s.prot, &s.expo, 0), 1);
  EXPECT_EQ(se.setNumberOfDifferentRefocusingRFPulses(1), 1) << "same number keeps the pulses";
  EXPECT_EQ(se.prepRFPulsesForRefocusing(&s.prot, &s.lim, &s.expo, false), 1);
  // A changed number empties the slots, so preparation now fails at slot 0 although a pulse was
  // stored there before.
  ASSERT_EQ(se.setNumberOfDifferentRefocusingRFPulses(2), 1);
  cap.clear();
  EXPECT_EQ(se.prepRFPulsesForRefocusing(&s.prot, &s.lim, &s.expo, false), 0);
  EXPECT_TRUE(traced(cap, "m_apRFRf[0]==NULL"));
}

} // namespace
