// Turbo-spin-echo kernel: construction (initial values, event names and axes, the trace), the
// configuration operations and which of them force a new preparation.
#include "TestMARLOKernel.h"

#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using kerneltest::TestMARLOKernel;

// Checks a kernel that has only been constructed or configured: no test here runs a preparation,
// and the one that needs a prepared kernel sets that state by hand with markPrepared(). Where a
// table drives a setter, each row gets a fresh kernel, so no setting carries over into the next
// row. Setters that influence one another are instead called in sequence on one kernel, and there
// the order of the calls is part of what is checked.
TEST(MARLOKernelModel, FreshKernelHoldsItsInitialValues) {
  TestMARLOKernel k;
  EXPECT_STREQ(k.getIdent(), "SBBMARLOKernel");
  EXPECT_EQ(k.getRewindTablesAfterLastEcho(), 1);
  EXPECT_DOUBLE_EQ(k.getMinAmplitudeForGradientTables(), 2.0);
  EXPECT_EQ(k.getBlankingTEThreshold(), 400);
  EXPECT_EQ(k.getTEToBeBlanked(), 400);
  EXPECT_EQ(k.getLowGainRegionLines(), -1);
  EXPECT_EQ(k.getLowGainRegionPartitions(), -1);
  EXPECT_EQ(k.getFlowCompRO(), 0);
  EXPECT_EQ(k.getFlowCompSS(), 0);
  EXPECT_EQ(k.getUseAvailableTimeForGradientTables(), 0);
  EXPECT_EQ(k.getUseVET2D(), 0);
  EXPECT_EQ(k.getSkippedLeadingEchoes(), 0);
  EXPECT_EQ(k.getSkippedLastEchoes(), 0);
  EXPECT_EQ(k.getNumberOfDiscardedEchoes(), 0);
  EXPECT_EQ(k.getNumberOfDeftEchoes(), 0);
  EXPECT_EQ(k.getRelTimeInTR_us(), 0);
  EXPECT_EQ(k.lastEchoRTEBAddedTime(), 0);
  EXPECT_DOUBLE_EQ(k.getdGradientAreaPerTR_RO(), 0.0);
  EXPECT_DOUBLE_EQ(k.getdGradientAreaPerTR_SS(), 0.0);
  EXPECT_EQ(k.getEchoTrainLength(), 1);
  EXPECT_FALSE(k.isPrepared());
  EXPECT_STREQ(k.hystCompPE().getIdent(), "m_HystCompPE");
  EXPECT_STREQ(k.hystComp3D().getIdent(), "m_HystComp3D");
}

// Events are looked up by their exact identifier, so renaming one in the kernel fails here even if
// its axis is unchanged. One kernel serves all rows because the lookups change nothing that a
// later row checks.
TEST(MARLOKernelModel, EventsCarryTheirNamesAndAxes) {
  struct Row {
    const char* pszIdent;
    long lAxis;
  };
  const Row aRows[] = {
      {"PE-Table rewind", 1}, {"3D-Table rewind", 4}, {"RO flow comp 2", 2}, {"RO flow comp 1", 2},
      {"SS flow comp 1", 4},  {"SS flow comp 2", 4},  {"SS flow comp 5", 4}, {"SS flow comp 3", 4},
      {"SS flow comp 4", 4},  {"RO maxwell 2", 2},    {"RO maxwell 1", 2},
  };
  TestMARLOKernel k;
  for (const Row& r : aRows) {
    const sGRAD_PULSE* p = k.event(r.pszIdent);
    // A missing event has to end the test here, since the next line dereferences the pointer.
    ASSERT_NE(p, nullptr) << r.pszIdent;
    EXPECT_EQ(p->getAxis(), r.lAxis) << r.pszIdent;
  }
}

TEST(MARLOKernelModel, ConstructionIsTracedEveryTime) {
  mrfw::trace::Capture cap;
  mrfw::trace::setEcho(false);
  { TestMARLOKernel k; }
  // The braces have already ended the kernel's life, so its constructor and destructor both ran
  // with the echo off. Switching it back on before the check keeps the setting from reaching later
  // tests.
  mrfw::trace::setEcho(true);
  EXPECT_NE(cap.console().find("SeqBuildBlockMARLOKernel::SeqBuildBlockMARLOKernel()\n"),
            std::string::npos);
}

// Lengths below one are raised to one rather than refused: 0 and -3 both read back as 1, while 17
// is kept.
TEST(MARLOKernelModel, EchoTrainLengthBelowOneIsOne) {
  const long aRows[][2] = {{0, 1}, {-3, 1}, {1, 1}, {17, 17}};
  for (const auto& r : aRows) {
    TestMARLOKernel k;
    k.setEchoTrainLength(r[0]);
    EXPECT_EQ(k.getEchoTrainLength(), r[1]) << r[0];
  }
}

// Switching one direction on clears the other, so the last one switched on wins. Only a non-zero
// value does this.
TEST(MARLOKernelModel, FlowCompensationOfReadoutAndSliceExcludeEachOther) {
  TestMARLOKernel k;
  k.setFlowCompSS(1);
  k.setFlowCompRO(1);
  EXPECT_EQ(k.getFlowCompRO(), 1);
  EXPECT_EQ(k.getFlowCompSS(), 0);
  k.setFlowCompSS(1);
  EXPECT_EQ(k.getFlowCompRO(), 0);
  EXPECT_EQ(k.getFlowCompSS(), 1);
  // Readout is already off at this point, so the call can only show that passing 0 does not clear
  // slice compensation as passing 1 would.
  k.setFlowCompRO(0);
  EXPECT_EQ(k.getFlowCompSS(), 1) << "switching readout off leaves slice as it was";
}

// The dependency runs one way: VET2D switches the available-time tables on, but setting those
// tables clears VET2D even when they were on already. A caller that wants both must therefore call
// setUseVET2D() last.
TEST(MARLOKernelModel, VET2DNeedsTheAvailableTimeTables) {
  TestMARLOKernel k;
  k.setUseVET2D(1);
  EXPECT_EQ(k.getUseVET2D(), 1);
  EXPECT_EQ(k.getUseAvailableTimeForGradientTables(), 1);
  k.setUseAvailableTimeForGradientTables(1);
  EXPECT_EQ(k.getUseVET2D(), 0) << "the available-time switch always clears VET2D";
  EXPECT_EQ(k.getUseAvailableTimeForGradientTables(), 1);
}

// Lines and partitions are limited separately, so an invalid value in one leaves the other usable:
// (-5, 7) is stored as (-1, 7), and (3, -9) as (3, -1).
TEST(MARLOKernelModel, LowGainRegionBelowMinusOneIsOff) {
  TestMARLOKernel k;
  k.setLowGainRegion(-5, 7);
  EXPECT_EQ(k.getLowGainRegionLines(), -1);
  EXPECT_EQ(k.getLowGainRegionPartitions(), 7);
  k.setLowGainRegion(3, -9);
  EXPECT_EQ(k.getLowGainRegionLines(), 3);
  EXPECT_EQ(k.getLowGainRegionPartitions(), -1);
  k.resetLowGainRegion();
  EXPECT_EQ(k.getLowGainRegionLines(), -1);
  EXPECT_EQ(k.getLowGainRegionPartitions(), -1);
}

TEST(MARLOKernelModel, SettersReturnOrStoreTheirValue) {
  TestMARLOKernel k;
  // These three setters also return the value, so both the result and the stored state are
  // checked; the ones further down are checked through their getters alone.
  EXPECT_EQ(k.setSkippedLeadingEchoes(3), 3);
  EXPECT_EQ(k.setSkippedLastEchoes(2), 2);
  EXPECT_EQ(k.setRelTimeInTR_us(12340), 12340);
  EXPECT_EQ(k.getSkippedLeadingEchoes(), 3);
  EXPECT_EQ(k.getSkippedLastEchoes(), 2);
  EXPECT_EQ(k.getRelTimeInTR_us(), 12340);
  k.setNumberOfDiscardedEchoes(2);
  k.setNumberOfDeftEchoes(4);
  k.setBlankingTEThreshold(250);
  k.setTEToBeBlanked(100);
  k.adjUpdate(1);
  EXPECT_EQ(k.getNumberOfDiscardedEchoes(), 2);
  EXPECT_EQ(k.getNumberOfDeftEchoes(), 4);
  EXPECT_EQ(k.getBlankingTEThreshold(), 250);
  EXPECT_EQ(k.getTEToBeBlanked(), 100);
  EXPECT_EQ(k.getAdjUpdate(), 1);
}

// Which configuration operations force a new preparation.
TEST(MARLOKernelModel, ConfigurationThatChangesTheTrainUnprepares) {
  struct Row {
    const char* pszName;
    std::function<void(TestMARLOKernel&)> set;
    bool bUnprepares;
  };
  // Values are chosen to differ from the initial ones where those are known, such as 0 against 1
  // for the rewind and 3.0 against 2.0 for the minimum amplitude, so a setter that reacts only to
  // a real change would still pass. A false row means isPrepared() gives a caller no hint that the
  // setting was changed after the preparation.
  const Row aRows[] = {
      {"setFlowCompRO", [](TestMARLOKernel& k) { k.setFlowCompRO(1); }, true},
      {"setFlowCompSS", [](TestMARLOKernel& k) { k.setFlowCompSS(1); }, true},
      {"setRewindTablesAfterLastEcho", [](TestMARLOKernel& k) { k.setRewindTablesAfterLastEcho(0); }, true},
      {"setUseAvailableTimeForGradientTables",
       [](TestMARLOKernel& k) { k.setUseAvailableTimeForGradientTables(1); }, true},
      {"setUseVET2D (available time off)", [](TestMARLOKernel& k) { k.setUseVET2D(1); }, true},
      {"setSupport2DEllipticalFilter", [](TestMARLOKernel& k) { k.setSupport2DEllipticalFilter(1); }, true},
      {"setMinAmplitudeForGradientTables",
       [](TestMARLOKernel& k) { k.setMinAmplitudeForGradientTables(3.0); }, true},
      {"setEchoTrainLength", [](TestMARLOKernel& k) { k.setEchoTrainLength(8); }, false},
      {"setFlowCompROFast", [](TestMARLOKernel& k) { k.setFlowCompROFast(1); }, false},
      {"setFlowCompSSFast", [](TestMARLOKernel& k) { k.setFlowCompSSFast(1); }, false},
      {"setSwitchHystCompGradientsPE", [](TestMARLOKernel& k) { k.setSwitchHystCompGradientsPE(1); }, false},
      {"setSwitchHystCompGradients3D", [](TestMARLOKernel& k) { k.setSwitchHystCompGradients3D(1); }, false},
      {"setSSSpoilMomentFlowComp", [](TestMARLOKernel& k) { k.setSSSpoilMomentFlowComp(5.0); }, false},
      {"setLowGainRegion", [](TestMARLOKernel& k) { k.setLowGainRegion(4, 2); }, false},
      {"setNumberOfDiscardedEchoes", [](TestMARLOKernel& k) { k.setNumberOfDiscardedEchoes(1); }, false},
  };
  for (const Row& r : aRows) {
    TestMARLOKernel k;
    // A fresh kernel is unprepared, so without this step the rows expecting false would fail and
    // the others would pass without proving anything.
    k.markPrepared();
    r.set(k);
    EXPECT_EQ(!k.isPrepared(), r.bUnprepares) << r.pszName;
  }
  // VET2D with the available-time tables already on changes nothing that is prepared.
  TestMARLOKernel k;
  // This setter itself drops the prepared state, so it has to come before markPrepared(). VET2D
  // then finds the tables on and has nothing left to switch, unlike in its table row, where they
  // start off.
  k.setUseAvailableTimeForGradientTables(1);
  k.markPrepared();
  k.setUseVET2D(1);
  EXPECT_TRUE(k.isPrepared());
}

} // namespace
