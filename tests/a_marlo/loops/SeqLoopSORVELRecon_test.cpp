// Rotating-strip loop: the strip reconstruction's program, parameters and memory estimate, and
// projection images checked and played without phase encoding.
#include "RuDaviduz/MrImaging/seq/a_marlo/LN_SORVEL_PROT.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopSORVEL.h"
#include "common/Context.h"
#include "config/GPAProxy.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The sizes chosen here enter the memory estimate checked further down: base resolution 256, 16
// lines, 8 strips and 2 slices. Changing one of them changes the expected number of bytes there.
MrProt reconProtocol(long navigator) {
  MrProt prot;
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  prot.kSpace().baseResolution(256);
  prot.kSpace().phaseEncodingLines(16);
  prot.sorvel().strips(8);
  prot.NavigatorParam().mode(navigator);
  prot.sliceSeries().resize(2);
  prot.tr()[0] = 400000;
  return prot;
}

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)

// The estimate is replaced by exactly 300 MB, so the expected numbers do not depend on the
// protocol. Parameter 27 then holds 301, one more than the whole megabytes, while
// calcDataAmount_MByte returns the plain 300.
TEST(SeqLoopSORVELRecon, ProgramParametersAndMemoryOfTheStripReconstruction) {
  struct Case {
    const char* name;
    long navigator;
    bool binarySearch;
    const char* program; // "" untouched
    long param24;        // from 0x2
  };
  const std::string p = std::string("%ValdrinVexaProgs%") + "\\";
  const Case cases[] = {
      {"navigator 4", 4, false, "VexaProgramSORVEL", 0x1012},
      {"navigator 16", 16, false, "VexaProgramSORVEL", 0x1012},
      {"other navigator mode", 1, false, "VexaProgramSORVEL+JOSTRA", 0x1012},
      {"binary search: only the memory", 4, true, "", 0x2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mrfw::resetForTest();
    SORVEL_MEM::mrfw_setEstimate(true, 1048576ull * 300ull);
    MrProt prot = reconProtocol(c.navigator);
    SeqLim lim;
    SeqExpo expo;
    // Parameter 24 starts with a bit already set, to show that the strip set-up adds its own bits
    // and keeps the others: 0x2 becomes 0x1012, not 0x1010.
    expo.setVEXAProgramParam(24, 0x2);
    SeqLoopSORVEL loop;
    ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
    // The context is switched after the preparation, so only setVexaProgram sees the binary
    // search. It then leaves the program name, parameter 24 and the raw data filter alone, but
    // still writes the memory parameter and the slices per concatenation.
    if (c.binarySearch) lim.mrfw_setContext(1);
    ASSERT_TRUE(loop.setVexaProgram(&prot, &lim, &expo, 1.0, SEQ::ReorderingScheme{}));
    EXPECT_EQ(std::string(expo.getVEXAProgramFilename()), *c.program ? p + c.program : std::string());
    EXPECT_EQ(expo.getVEXAProgramParam(24), c.param24);
    EXPECT_EQ(expo.getVEXAProgramParam(27), 301);
    EXPECT_EQ(expo.getDisableRawDataFilter(), !c.binarySearch);
    EXPECT_EQ(expo.getSlicePerConcat(), 2);
    EXPECT_DOUBLE_EQ(loop.calcDataAmount_MByte(&prot, &lim, 1), 300.0);
  }
  mrfw::resetForTest();
}

// One loop and one export object pass through three states: a real estimate, a failing one and a
// Cartesian protocol. The order matters, because the failing estimate stays in force until the
// reset at the end.
TEST(SeqLoopSORVELRecon, FailedEstimateAndOtherTrajectories) {
  mrfw::resetForTest();
  MrProt prot = reconProtocol(4);
  SeqLim lim;
  SeqExpo expo;
  SeqLoopSORVEL loop;
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  // The estimate itself: raw data of the strips and a gridded image per slice.
  const double bytes = 2.0 * (8.0 * 512.0 * 16.0 * 8.0 + 8.0 * 512.0 * 512.0);
  // Per slice the raw data take 8 x 512 x 16 x 8 = 524288 bytes and the gridded image 8 x 512 x
  // 512 = 2097152. For two slices this makes 5242880 bytes, exactly 5 MB. The 512 is twice the
  // base resolution.
  EXPECT_DOUBLE_EQ(loop.calcDataAmount_MByte(&prot, &lim, 1), bytes / 1048576.0);
  SORVEL_MEM::mrfw_setEstimate(false, 0);
  // A failed estimate makes the program set-up fail with its own status, whereas the data amount
  // has no way to report an error and falls back to 0.
  EXPECT_FALSE(loop.setVexaProgram(&prot, &lim, &expo, 1.0, SEQ::ReorderingScheme{}));
  EXPECT_EQ(loop.getNLSStatus(), 0xEE14000Du);
  EXPECT_EQ(loop.calcDataAmount_MByte(&prot, &lim, 1), 0.0);
  // A Cartesian protocol: the base's program, parameter 27 cleared.
  MrProt cartesian;
  cartesian.sliceSeries().resize(1);
  cartesian.tr()[0] = 100000;
  ASSERT_TRUE(loop.prep(&cartesian, &lim, &expo));
  // A non-zero value is planted first so that the clearing can be seen. The call succeeds although
  // the estimate is still set to fail, so the Cartesian path does not depend on it.
  expo.setVEXAProgramParam(27, 5);
  EXPECT_TRUE(loop.setVexaProgram(&cartesian, &lim, &expo, 1.0, SEQ::ReorderingScheme{}));
  EXPECT_EQ(expo.getVEXAProgramParam(27), 0);
  EXPECT_EQ(std::string(expo.getVEXAProgramFilename()), std::string("%ValdrinVexaProgs%\\VexaProgramOnline2D"));
  mrfw::resetForTest();
}

#else

// In this build the set-up still reports success but leaves the program name empty, and the data
// amount is 0. Callers cannot take a true result as a sign that a program was set.
TEST(SeqLoopSORVELRecon, RealTimeBuildHasNoStripReconstruction) {
  MrProt prot = reconProtocol(4);
  SeqLim lim;
  SeqExpo expo;
  SeqLoopSORVEL loop;
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  EXPECT_TRUE(loop.setVexaProgram(&prot, &lim, &expo, 1.0, SEQ::ReorderingScheme{}));
  EXPECT_EQ(std::string(expo.getVEXAProgramFilename()), std::string());
  EXPECT_EQ(loop.calcDataAmount_MByte(&prot, &lim, 1), 0.0);
}

#endif

// The kernel is a plain function pointer without room for user data, so what it sees and the
// status it returns pass through these globals. The test clears the record before each run and
// restores the status at the end.
std::vector<bool> g_phaseEncoding;
NLS_STATUS g_status = 0x28140002u;

NLS_STATUS probeKernel(MrProt*, SeqLim*, SeqExpo*, long, long, long, long) {
  // The switch is read while the kernel runs; after the run it has already been put back, so the
  // test could not see it from outside.
  g_phaseEncoding.push_back(GPAProxy::isPhaseEncodingEnabled());
  fRTEBInit(nullptr);
  fRTEI(1000, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  fRTEBFinish();
  return g_status;
}

// A projection image plays without phase encoding and switches it on again afterwards, also when
// the run fails; when someone else switched it off, it stays off.
TEST(SeqLoopSORVELRecon, ProjectionImagesPlayWithoutPhaseEncoding) {
  struct Case {
    const char* name;
    bool projection, enabledBefore;
    NLS_STATUS kernel;
    bool during, after;
  };
  const Case cases[] = {
      {"projection", true, true, 0x28140002u, false, true},
      {"projection, failing run", true, true, 0xE8250001u, false, true},
      {"projection, phase encoding already off", true, false, 0x28140002u, false, false},
      {"no projection", false, true, 0x28140002u, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The phase encoding switch is global. The reset gives each row a start with it on; without
    // it, the row that switches it off would spoil the one after it.
    mrfw::resetForTest();
    MrProt prot = reconProtocol(4);
    SORVEL::PROJECTION_IMA(&prot, c.projection);
    SeqLim lim;
    SeqExpo expo;
    SeqLoopSORVEL loop;
    ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
    long neg = -1;
    ASSERT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, 1000, 1, 0, 0, 1000, 0, &neg));
    if (!c.enabledBefore) GPAProxy::disablePhaseEncoding();
    g_status = c.kernel;
    // Both ways of playing, run_new and check, have to handle the switch. The second pass starts
    // from the state the first one left, so a missing restoration would show in both.
    for (int pass = 0; pass < 2; ++pass) {
      g_phaseEncoding.clear();
      mrfw::rt::ScopedRecorder rec;
      bool ok = false;
      if (pass == 0) {
        ok = loop.run_new(probeKernel, &prot, &lim, &expo, nullptr, nullptr);
      } else {
        ASSERT_TRUE(loop.setPairsOfLinesPartitionToCheck(0, 0));
        ok = loop.check(probeKernel, &prot, &lim, &expo, nullptr, nullptr);
      }
      // A failing kernel must still make the run fail: restoring the switch may not hide the
      // kernel's status.
      EXPECT_EQ(ok, c.kernel == 0x28140002u) << pass;
      // front() on an empty vector is undefined, so the test stops here if the kernel was never
      // called.
      ASSERT_FALSE(g_phaseEncoding.empty()) << pass;
      EXPECT_EQ(g_phaseEncoding.front(), c.during) << pass;
      EXPECT_EQ(GPAProxy::isPhaseEncodingEnabled(), c.after) << pass;
    }
  }
  g_status = 0x28140002u;
  mrfw::resetForTest();
}

} // namespace
