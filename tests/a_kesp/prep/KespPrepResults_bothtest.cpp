// What kesp's preparation leaves in the export record: sequence names, the SWI reconstruction
// program, reconstruction parameter 35, the fixed results; and the move-during-scan fat
// saturation's shift that the continuous-table callback plays.
#include "support/EntryPointSession.h"

#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp_prep.h"
#include "config/System.h"
#include "trace/mrfw/TraceCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Unlike a protocol that only has to pass the checks, this one has to prepare completely, because
// the tests read the export record afterwards.
void swiReady(MrProt& p) {
  p.kSpace().dimension(SEQ::DIM_3);
  p.SWI(true);
  p.flowComp()[0] = 2;
  p.adjustment().shimMode(SEQ::SHIM_STANDARD);
  p.coilCombineMode(2);
  p.fastImaging().RFSpoiling(1);
  p.te()[0] = 20000; // room for the flow compensation
}

struct NameCase {
  const char* name;
  std::function<void(MrProt&)> change;
  const char* shortName;
  const char* longName;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// The long name is built from the sequence prefix, the dimension and the number of contrasts:
// "fl", "2d" and 1 give "fl2d1". For SWI the trailing r moves behind the count, so "swi_r" in 3D
// with 12 contrasts becomes "swi3d12r".
const NameCase kNames[] = {
    {"Spoiled", [](MrProt& p) { p.fastImaging().RFSpoiling(1); }, "fl", "fl2d1"},
    {"Unspoiled", [](MrProt& p) { p.fastImaging().RFSpoiling(0); }, "fi", "fi2d1"},
    {"Inversion",
     [](MrProt& p) {
       p.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
       // Inversion is refused without segments, and segments without respiratory triggering need
       // the sequential order set above.
       p.fastImaging().segments(8);
       p.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
       p.tr()[0] = 20000;
       p.ti()[0] = 100000;
     },
     "tfl", "tfl2d1"},
    {"SWIOneContrast", swiReady, "swi_r", "swi3d1r"},
    {"SWITwelveContrasts",
     [](MrProt& p) {
       swiReady(p);
       p.contrasts(12);
       // Echoes run from 20000 to 20000 + 8000 * 11 = 108000 us, so the repetition time below is
       // raised to hold all twelve.
       for (long i = 0; i < 12; ++i) p.te()[i] = 20000 + 8000 * i;
       p.tr()[0] = 250000;
     },
     "swi_r", "swi3d12r"},
};

class KespSequenceName : public testing::TestWithParam<NameCase> {};

TEST_P(KespSequenceName, ShortAndLongName) {
  EntryPointSession s;
  GetParam().change(s.prot);
  // Stops the test on failure, as the names in the export record mean nothing after an aborted
  // preparation.
  ASSERT_FALSE(mrfw::isFailure(s.prep())) << GetParam().name;
  EXPECT_STREQ(s.expo.getSeqShortString(), GetParam().shortName);
  EXPECT_STREQ(s.expo.getSequenceString(), GetParam().longName);
}

INSTANTIATE_TEST_SUITE_P(Protocols, KespSequenceName, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<NameCase>& i) { return std::string(i.param.name); });

TEST(KespPrepResults, SWIReplacesTheStandardReconstructionProgram) {
  EntryPointSession plain;
  // The comparison protocol is 3D as well, so the dimension cannot be what changes the program
  // name.
  plain.prot.kSpace().dimension(SEQ::DIM_3);
  ASSERT_FALSE(mrfw::isFailure(plain.prep()));
  const std::string standard = plain.expo.getVEXAProgramFilename();
  EXPECT_THAT(standard, testing::StartsWith("%ValdrinVexaProgs%\\VexaProgram"));

  EntryPointSession swi;
  swiReady(swi.prot);
  ASSERT_FALSE(mrfw::isFailure(swi.prep()));
  EXPECT_STREQ(swi.expo.getVEXAProgramFilename(), "%ValdrinVexaProgs%\\VexaProgramSWI");
}

TEST(KespPrepResults, FixedResultsOfA3DProtocol) {
  EntryPointSession s;
  s.prot.kSpace().dimension(SEQ::DIM_3);
  s.prot.contrasts(2);
  ASSERT_FALSE(mrfw::isFailure(s.prep()));
  EXPECT_EQ(s.expo.getApplicationCard(), 8);
  EXPECT_EQ(s.expo.getNoOfDisplayedAsymmetricEchoes(), 2);
  EXPECT_DOUBLE_EQ(s.expo.getAdditionalScaleFactor(), 2.0);
  EXPECT_EQ(s.expo.getPCAlgorithm(), 1);
  // Compared with the protocol rather than with literals, so the test still holds if the default
  // matrix changes.
  EXPECT_EQ(s.expo.getMeasuredPELines(), s.prot.kSpace().phaseEncodingLines());
  EXPECT_EQ(s.expo.getMeasured3dPartitions(), s.prot.kSpace().partitions());
  EXPECT_EQ(s.expo.getVEXAProgramParam(35), 0);
  EXPECT_GT(s.expo.getTotalMeasureTimeUsec(), 0.0);
}

// A breast coil in 3D with one contrast restricts the reconstruction's memory calculation
// (parameter 35 = 2, with a warning outside the binary search); with two contrasts it does not.
TEST(KespPrepResults, BreastCoilParameterWithOneContrastOnly) {
  // Registered before any session is prepared, because the protocols below refer to the coil by
  // this name.
  mrfw::cfg::system().coils.push_back({"BreastCoil", {"BREAST"}, 4});
  for (const long contrasts : {1L, 2L}) {
    // Of the four combinations, one contrast in context 0 gives 2 and a warning, one contrast in
    // context 1 gives 2 without a warning, and two contrasts give 0 without a warning in both
    // contexts.
    for (const uint32_t context : {0u, 1u}) {
      EntryPointSession s;
      s.prot.kSpace().dimension(SEQ::DIM_3);
      s.prot.contrasts(contrasts);
      s.prot.coilInfo()[1].CoilElementID("BreastCoil");
      s.prot.coilInfo()[1].selected(true);
      s.prot.coilInfo()[1].rxChannel(2);
      mrfw::trace::setEcho(false);
      mrfw::trace::Capture capture;
      ASSERT_FALSE(mrfw::isFailure(s.prep(context)));
      EXPECT_EQ(s.expo.getVEXAProgramParam(35), contrasts == 1 ? 2 : 0) << contrasts;
      bool warned = false;
      // Searches all entries, so other traced texts neither satisfy nor disturb the check.
      for (const auto& e : capture.entries())
        warned = warned || e.text.find("Warning: restricted number of repetitions for memory calculation used") !=
                               std::string::npos;
      EXPECT_EQ(warned, contrasts == 1 && context == 0) << contrasts << " context " << context;
    }
  }
}

// Move during scan: the k-space centre line (64 of 128, linear order) lies in segment 16 of the
// 32 x 4 walk; with the special card's mode set, the shift is the card's, at most that segment.
TEST(KespPrepResults, MoveDuringScanShiftFromTheSpecialCard) {
  // The expected value is the smaller of the card's shift and the centre segment: 5 stays 5, while
  // 20 is cut to 16.
  for (const auto& [shift, expected] : std::vector<std::pair<long, long>>{{5, 5}, {20, 16}}) {
    EntryPointSession s;
    s.prot.MDS().mode(4);
    s.prot.MDS().slices(1);
    s.prot.MDS().segments(4);
    s.prot.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK);
    // Both card values are stored in the protocol and have to be there before the preparation
    // derives the shift from them.
    CSAT_MODE(&s.prot, 1);
    CSAT_SHIFT(&s.prot, shift);
    ASSERT_FALSE(mrfw::isFailure(s.prep()));
    EXPECT_EQ(s_i32ZSeg, 16);
    EXPECT_EQ(s_i32CSatShift, expected) << shift;
  }
}

} // namespace
