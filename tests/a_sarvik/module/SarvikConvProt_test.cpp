// sarvik's conversion of protocols stored by older versions.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "common/Context.h"
#include "config/Coils.h"
#include "config/System.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

namespace {

// Feeds protocols stamped with an older version to Quendo::convProt and compares the converted
// copy with what each version step is expected to change. A row describes one stored protocol: its
// settings go into oldProt, newProt starts as a copy of it, and the expected values are read from
// newProt. The second test makes the coil update fail and checks what the error return leaves
// behind. Both tests also touch state outside their own objects, namely the configured coil list
// and the failure switch.
struct ConvRow {
  const char* name;
  long version;
  long fatCode;
  long rsats;
  bool breast, bolus3D, triggered;
  long accelPE, segments;
  long expectFatCode, expectLinesPerShot;
  bool expectMotion;
};

// The rows straddle two version bounds: 21510001 against 21510002 for fat saturation and lines per
// shot, and 21710004 against 21710005 for the motion setting.
TEST(SarvikConvProt, Table) {
  const ConvRow rows[] = {
      {"just below 21510002: fat saturation becomes quick, 40 lines per shot", 21510001, 1, 0, false, false, false, 1, 1,
       8, 40, false},
      {"just below 21510002 without fat saturation: lines per shot only", 21510001, 4, 0, false, false, false, 1, 1, 4,
       40, false},
      {"21510002 is not touched by the first step", 21510002, 1, 0, false, false, false, 1, 1, 1, 7, false},
      {"breast coil, no saturation, one segment: motion on", 21710004, 4, 0, true, false, false, 1, 1, 4, 7, true},
      {"the same with bolus timing in 3D: left off", 21710004, 4, 0, true, true, false, 1, 1, 4, 7, false},
      {"no breast coil, no saturation: left off", 21710004, 4, 0, false, false, false, 1, 1, 4, 7, false},
      {"breast coil, two segments: left off", 21710004, 4, 0, true, false, false, 1, 2, 4, 7, false},
      {"quick sat with breast coil, untriggered: motion on", 21710004, 8, 0, true, false, false, 1, 1, 8, 7, true},
      {"quick sat with breast coil, triggered: left off", 21710004, 8, 0, true, false, true, 1, 1, 8, 7, false},
      {"fat sat with acceleration: motion on", 21710004, 32, 0, false, false, false, 2, 1, 32, 7, true},
      {"a slab with acceleration but no fat sat: left off", 21710004, 4, 1, false, false, false, 2, 1, 4, 7, false},
      {"21710005 passes unchanged", 21710005, 4, 0, true, false, false, 1, 1, 4, 7, false},
  };
  // Rows with the breast flag select this coil by name, so it must be configured before the loop.
  // The loop uses only EXPECT checks, which carry on after a failure, so the pop_back after it is
  // still reached.
  mrfw::cfg::system().coils.push_back({"Breast", {"BREAST"}, 4});
  for (const ConvRow& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt oldProt;
    oldProt.setConvFromVersion(r.version);
    oldProt.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(r.fatCode));
    oldProt.satList().size(r.rsats);
    if (r.breast) {
      oldProt.coilInfo()[1].CoilElementID("Breast");
      oldProt.coilInfo()[1].selected(true);
    }
    oldProt.kSpace().dimension(r.bolus3D ? SEQ::DIM_3 : SEQ::DIM_2);
    oldProt.kSpace().bolus(r.bolus3D);
    if (r.triggered) oldProt.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
    oldProt.PAT().AccelFactPE(r.accelPE);
    oldProt.fastImaging().segments(r.segments);
    // 7 differs from the 40 the conversion writes, so a row that expects 7 shows the value was
    // left alone.
    oldProt.kSpace().linesPerShot(7);
    // Copied after the last setting, so a difference between the two comes from convProt.
    MrProt newProt = oldProt;
    Quendo q;
    EXPECT_EQ(q.convProt(oldProt, newProt).getCode(), 0x28140001);
    EXPECT_EQ(static_cast<long>(newProt.preparationPulses().fatSuppression()), r.expectFatCode);
    EXPECT_EQ(newProt.kSpace().linesPerShot(), r.expectLinesPerShot);
    EXPECT_EQ(newProt.reduceMotionSens(), r.expectMotion);
    EXPECT_EQ(newProt.AAMode(), oldProt.AAMode()) << "the localizer's alignment mode is not this plug-in's";
  }
  mrfw::cfg::system().coils.pop_back();
}

TEST(SarvikConvProt, FailedCoilUpdateKeepsTheEarlierChanges) {
  MrProt oldProt;
  oldProt.setConvFromVersion(21500000);
  oldProt.preparationPulses().fatSuppression(SEQ::FAT_SATURATION);
  MrProt newProt = oldProt;
  Quendo q;
  SpuSer2MeasCoil::mrfw_failUpdateMeasCoil(true);
  testing::internal::CaptureStdout();
  EXPECT_EQ(q.convProt(oldProt, newProt).getCode(), 0xee14000d);
  const std::string out = testing::internal::GetCapturedStdout();
  SpuSer2MeasCoil::mrfw_failUpdateMeasCoil(false);
  EXPECT_NE(out.find("quendo::convProt: *** sLocalSpuSer2MeasCoil.updateMeasCoil(sLocalCoilPlugs, sLocalCoilContext) "
                     "failed"),
            std::string::npos)
      << out;
  // The error return does not roll back: the step for versions below 21510002 has already written
  // newProt.
  EXPECT_EQ(newProt.preparationPulses().fatSuppression(), SEQ::FAT_SATURATION_QUICK);
  EXPECT_EQ(newProt.kSpace().linesPerShot(), 40);
  // Versions past every threshold do not reach the coil update.
  SpuSer2MeasCoil::mrfw_failUpdateMeasCoil(true);
  // The failure switch is on again here, so a success code shows that the update was skipped.
  oldProt.setConvFromVersion(21710005);
  EXPECT_EQ(q.convProt(oldProt, newProt).getCode(), 0x28140001);
  mrfw::resetForTest();
  EXPECT_EQ(q.convProt(oldProt, newProt).getCode(), 0x28140001);
}

} // namespace
