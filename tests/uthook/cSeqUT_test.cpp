// The unit-test hook records every call in order.
#include "uthook/cSeqUT.h"

#include <gtest/gtest.h>

namespace {

using Record = cSeqUT::Record;

// Arguments are recorded as text: 0x1F becomes "31" and a null pointer becomes "null". Both
// setRFThicknessInfo overloads are recorded under the same name, so only the arguments tell them
// apart.
TEST(UnitTestHook, RecordsCallsInOrder) {
  EXPECT_FALSE(SeqUT.isRFThicknessInfoSet());
  SeqUT.DisableTestCase(0x1F, 3, "RF spoiling off");
  SeqUT.EnableTestCase(0x1F, 3);
  SeqUT.setRFThicknessInfo(2.5);
  SeqUT.setRFThicknessInfo(nullptr, 0.8);
  SeqUT.setExpectedPhysioHalts(2);
  SeqUT.setAbsFirstGSMoment(123.5);
  SeqUT.setAbsTETolerance(10);
  SeqUT.setSizeOfDimSet(4);
  SeqUT.setSizeOfDimAcq(1);
  SeqUT.setVencIndex(5);
  SeqUT.DisableTestCase(1, 2, nullptr);
  // The flag was false before the calls, so it follows from setting the thickness.
  EXPECT_TRUE(SeqUT.isRFThicknessInfoSet());
  const std::vector<Record> expected = {
      {"DisableTestCase", "31, 3, RF spoiling off"},
      {"EnableTestCase", "31, 3"},
      {"setRFThicknessInfo", "2.5"},
      {"setRFThicknessInfo", "null, 0.8"},
      {"setExpectedPhysioHalts", "2"},
      {"setAbsFirstGSMoment", "123.5"},
      {"setAbsTETolerance", "10"},
      {"setSizeOfDimSet", "4"},
      {"setSizeOfDimAcq", "1"},
      {"setVencIndex", "5"},
      {"DisableTestCase", "1, 2, null"},
  };
  EXPECT_EQ(SeqUT.mrfw_records(), expected);
}

TEST(UnitTestHook, StartsEmptyInEveryTest) {
  // The test above fills the same SeqUT object, so this holds only if the records and the flag are
  // reset between tests.
  EXPECT_TRUE(SeqUT.mrfw_records().empty());
  EXPECT_FALSE(SeqUT.isRFThicknessInfoSet());
}

} // namespace
