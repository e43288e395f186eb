// The building-block base: status reporting, state, gradient performance and the block list.
#include "common/Context.h"
#include "config/System.h"
#include "protocol/MrProt.h"
#include "sbb/SBBList.h"
#include "sbb/SeqBuildBlock.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using mrfw::trace::Capture;
using mrfw::trace::Sink;

// A block whose preparation result, duration and energy the test chooses.
class TestBlock : public SeqBuildBlock {
public:
  // A non-null list takes the block in during construction, so blocks are prepared in the order
  // they are built. With null the block stays outside until addToSBBList is called. The log is
  // only pointed to, so it must outlive the preparations.
  TestBlock(SBBList* pList, std::vector<std::string>* pLog, const char* pszName, bool bOk = true,
            double dEnergy = 0.0)
      : SeqBuildBlock(pList), m_pLog(pLog), m_bOk(bOk), m_dEnergy(dEnergy) {
    // The base keeps at most 31 characters, and prep logs the kept name, so a longer one would not
    // match the expected log.
    setIdent(pszName);
  }
  bool prep(MrProt*, SeqLim*, SeqExpo*) override {
    // Logged before the result is decided, so that a failing block appears in the log too;
    // StopsAtTheFirstFailure relies on this to see that "b" was tried.
    m_pLog->push_back(getIdent());
    // setNLSStatus answers false for a failure code, which makes storing the status and failing
    // the preparation one step. Trace 0 keeps it silent, and the block stays unprepared.
    if (!m_bOk) return setNLSStatus(0xE8250001L, "TestBlock::prep", "failed", 0);
    setDurationPerRequest(1000);
    setEnergyPerRequest(m_dEnergy);
    // Until this is set, the getters answer 0 whatever was stored above.
    setPrepared();
    return true;
  }

private:
  std::vector<std::string>* m_pLog;
  bool m_bOk;
  double m_dEnergy;
};

// Gives each test its own block and its own capture of trace output. The capture is declared
// first, so it exists before the block and is destroyed after it.
class StatusTrace : public ::testing::Test {
protected:
  void SetUp() override { mrfw::trace::setEcho(false); }
  Capture m_capture;
  SeqBuildBlock m_block;
};

TEST_F(StatusTrace, OnlyFailuresAreTraced) {
  // The rows meet at the boundary: 0x3FFFFFFF is the highest code still taken as no failure and
  // 0x40000000 the lowest that is one. Of the failure rows, 0x40000000 sets just bit 30 and
  // 0x80000000 just bit 31, so a test of the top bit alone would not pass.
  const struct {
    unsigned long code;
    bool failure;
  } codes[] = {{0x28140002, false}, {0x28140001, false}, {0x28240001, false}, {0x3FFFFFFF, false},
               {0x40000000, true},  {0x80000000, true},  {0xEE14000D, true},  {0xE8240015, true}};
  for (const auto& row : codes) {
    for (int trace : {0, 1, 7}) {
      // The casts give both elements the type const char*; a bare literal next to nullptr would
      // leave the list without one common element type, and the loop would not compile.
      for (const char* message : {static_cast<const char*>("m_RO.check"), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(testing::Message() << std::hex << row.code << " trace " << trace
                                        << (message ? " message" : " no message"));
        // The counts below are for one call, so entries of the previous combination must go first.
        m_capture.clear();
        m_block.setNLSStatus(static_cast<long>(row.code), "SBBReadOut::check", message, trace);
        // The status is stored for every combination, also when nothing is traced.
        EXPECT_EQ(m_block.getNLSStatus(), row.code);
        const bool traced = row.failure && trace != 0;
        const auto traces = m_capture.of(Sink::MrTrace);
        // Stops here on a wrong count, because traces[0] is read below.
        ASSERT_EQ(traces.size(), traced ? 1u : 0u);
        ASSERT_EQ(m_capture.of(Sink::Console).size(), traced ? 1u : 0u);
        if (!traced) continue;
        // Eight hex digits and the terminator fit easily. The format gives lower-case digits
        // without padding, as the trace text does.
        char code[16];
        std::snprintf(code, sizeof code, "%lx", row.code);
        // Without a message, the message and its colon both drop out: "SBBReadOut::check
        // _NLS_0xee14000d".
        EXPECT_EQ(traces[0].text, message ? std::string("SBBReadOut::check m_RO.check:_NLS_0x") + code
                                          : std::string("SBBReadOut::check _NLS_0x") + code);
        EXPECT_EQ(traces[0].file, "RuDaviduz/MrImaging/libSBB/SeqBuildBlock");
        // The line reported is a fixed number for each of the two text forms and has nothing to do
        // with the place of the call.
        EXPECT_EQ(traces[0].line, message ? 805 : 801);
        EXPECT_EQ(traces[0].function, "SBBReadOut::check");
      }
    }
  }
}

TEST_F(StatusTrace, ExactConsoleLine) {
  EXPECT_FALSE(m_block.setNLSStatus(0xEE14000DL, "SBBKESPKernel::prep", "Invalid pointer detected", 1));
  // The time stamp can be compared literally only because it is the same in each run. The stamp,
  // the text and the closing line feed are all part of the check.
  EXPECT_EQ(m_capture.console(),
            "Mon Mar 01 12:00:00.000 SBBKESPKernel::prep Invalid pointer detected:_NLS_0xee14000d\n");
}

TEST_F(StatusTrace, StoreOnlyFormAndNullFunction) {
  // The one-argument form stores the code and answers success or failure, but traces nothing even
  // for a failure code.
  EXPECT_FALSE(m_block.setNLSStatus(0xEE14000DL));
  EXPECT_EQ(m_block.getNLSStatus(), 0xEE14000Du);
  EXPECT_TRUE(m_block.setNLSStatus(0x28140001L));
  EXPECT_EQ(m_block.getNLSStatus(), 0x28140001u);
  EXPECT_TRUE(m_capture.entries().empty());

  // A null function name prints as empty text, so the blank that follows it becomes the first
  // character.
  m_block.setNLSStatus(0xEE14000DL, nullptr, nullptr, 1);
  EXPECT_EQ(m_capture.texts(Sink::MrTrace), std::vector<std::string>{" _NLS_0xee14000d"});
}

TEST(SeqBuildBlockBase, IdentIsBounded) {
  SeqBuildBlock block;
  EXPECT_STREQ(block.getIdent(), "");
  block.setIdent("SBBReadOut");
  EXPECT_STREQ(block.getIdent(), "SBBReadOut");
  block.setIdent("A block name that is much longer than thirty-one characters");
  // The cut falls inside a word: the 31 characters kept are "A block name that is much longe".
  EXPECT_EQ(std::string(block.getIdent()), std::string("A block name that is much longer than").substr(0, 31));
  // Null clears the name; it neither keeps the old one nor makes getIdent answer null.
  block.setIdent(nullptr);
  EXPECT_STREQ(block.getIdent(), "");
}

TEST(SeqBuildBlockBase, PreparedStateGatesThePerRequestValues) {
  std::vector<std::string> log;
  TestBlock block(nullptr, &log, "b", true, 0.25);
  // Set before preparation, the count is kept but reads as 0; it appears as 12 once prep has
  // succeeded, without being set again.
  block.setRequestsPerMeasurement(12);
  EXPECT_FALSE(block.isPrepared());
  EXPECT_EQ(block.getDurationPerRequest(), 0);
  EXPECT_EQ(block.getEnergyPerRequest(), 0.0);
  EXPECT_EQ(block.getRequestsPerMeasurement(), 0);
  ASSERT_TRUE(block.prep(nullptr, nullptr, nullptr));
  EXPECT_EQ(block.getDurationPerRequest(), 1000);
  EXPECT_EQ(block.getEnergyPerRequest(), 0.25);
  EXPECT_EQ(block.getRequestsPerMeasurement(), 12);
  // Withdrawing the prepared state is enough to make the duration read 0 again.
  block.resetPrepared();
  EXPECT_EQ(block.getDurationPerRequest(), 0);

  SeqBuildBlock base;
  // The base class needs none of its arguments: its own prep succeeds and marks the block
  // prepared.
  EXPECT_TRUE(base.prep(nullptr, nullptr, nullptr));
  EXPECT_TRUE(base.isPrepared());
  EXPECT_TRUE(base.run(nullptr, nullptr, nullptr, nullptr));
}

TEST(SeqBuildBlockBase, SimpleSettings) {
  SeqBuildBlock block;
  block.setLastRampDownOutsideSBB(true);
  block.setRTLastRampDownOutsideSBB(true);
  block.setbSkipOnRun(true);
  block.setStartTimeInEventBlock(340);
  EXPECT_TRUE(block.getbLastRampDownOutsideSBB());
  EXPECT_TRUE(block.getRTLastRampDownOutsideSBB());
  EXPECT_TRUE(block.getbSkipOnRun());
  EXPECT_EQ(block.getlStartTimeInEventBlock(), 340);

  // The setter is tested for storing the address, so any non-null pointer serves.
  auto* pLimits = reinterpret_cast<KernelCalculationLimits*>(&block); // never dereferenced
  EXPECT_TRUE(block.setPointerToCalculationLimits(pLimits));
  // Null is refused and leaves the earlier pointer in place, as the next line checks.
  EXPECT_FALSE(block.setPointerToCalculationLimits(nullptr));
  EXPECT_EQ(block.getPointerToCalculationLimits(), pLimits);
}

TEST(SeqBuildBlockBase, GradientPerformanceDefaultsAndEntries) {
  SeqBuildBlock block;
  // The three GSWD modes start with the values of the normal mode, not with those of their own
  // base mode.
  const struct {
    SEQ::Gradients mode;
    double rise, magnitude;
  } table[] = {{SEQ::GRAD_FAST, 5.0, 40.0},
               {SEQ::GRAD_NORMAL, 10.0, 24.0},
               {SEQ::GRAD_WHISPER, 20.0, 22.0},
               {SEQ::GRAD_FAST_GSWD_RISETIME, 10.0, 24.0},
               {SEQ::GRAD_NORMAL_GSWD_RISETIME, 10.0, 24.0},
               {SEQ::GRAD_WHISPER_GSWD_RISETIME, 10.0, 24.0}};
  for (const auto& row : table) {
    // First, middle and last of the 16 entries, so the defaults are seen to reach the whole table.
    for (long i : {0L, 7L, 15L}) {
      SCOPED_TRACE(testing::Message() << row.mode << " " << i);
      EXPECT_EQ(block.getMinRiseTime(row.mode, i), row.rise);
      EXPECT_EQ(block.getMaxMagnitude(row.mode, i), row.magnitude);
    }
  }

  // The arrays run fast, normal, whisper: whisper reads back rise[2] = 16 and fast reads
  // magnitude[0] = 50.
  const double rise[3] = {4.0, 8.0, 16.0};
  const double magnitude[3] = {50.0, 30.0, 20.0};
  block.setMinRiseTimes(rise, 3);
  block.setMaxMagnitudes(magnitude, 3);
  // The GSWD setters take one value and no mode; it is read back through the normal and the fast
  // GSWD modes below.
  block.setMinRiseTimeGSWD(12.5, 3);
  block.setMaxMagnitudeGSWD(21.0, 3);
  EXPECT_EQ(block.getMinRiseTime(SEQ::GRAD_WHISPER, 3), 16.0);
  EXPECT_EQ(block.getMaxMagnitude(SEQ::GRAD_FAST, 3), 50.0);
  EXPECT_EQ(block.getMinRiseTime(SEQ::GRAD_NORMAL_GSWD_RISETIME, 3), 12.5);
  EXPECT_EQ(block.getMaxMagnitude(SEQ::GRAD_FAST_GSWD_RISETIME, 3), 21.0);
  EXPECT_EQ(block.getMinRiseTime(SEQ::GRAD_WHISPER, 4), 20.0); // other entries keep theirs
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::IndexOutOfRange), 0);

  // Outside the table: counted, nothing written, entry 0 / the normal mode read.
  block.setMinRiseTimes(rise, 16);
  block.setMaxMagnitudeGSWD(99.0, -1);
  EXPECT_EQ(block.getMinRiseTime(SEQ::GRAD_FAST, 16), 5.0);
  EXPECT_EQ(block.getMaxMagnitude(static_cast<SEQ::Gradients>(3), 0), 24.0);
  // Four accesses count: the two setters with entries 16 and -1, the read of entry 16 and the read
  // with mode 3.
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::IndexOutOfRange), 4);
}

TEST(SeqBuildBlockBase, DefaultsFollowTheConfiguration) {
  // The pair is magnitude, then rise time: {45.0, 4.5} reads back as magnitude 45 and rise time
  // 4.5.
  mrfw::cfg::system().grad.mode[0] = {45.0, 4.5};
  mrfw::cfg::system().grad.mode[1] = {30.0, 8.0};
  SeqBuildBlock block;
  EXPECT_EQ(block.getMaxMagnitude(SEQ::GRAD_FAST, 0), 45.0);
  EXPECT_EQ(block.getMinRiseTime(SEQ::GRAD_FAST, 0), 4.5);
  // With no GSWD value set, the GSWD modes follow configuration entry 1, the normal mode, even
  // when fast is asked for.
  EXPECT_EQ(block.getMinRiseTime(SEQ::GRAD_FAST_GSWD_RISETIME, 0), 8.0);
  EXPECT_EQ(block.getMaxMagnitude(SEQ::GRAD_NORMAL_GSWD_RISETIME, 9), 30.0);
}

TEST(SeqBuildBlockBase, GSWDPairFromTheProtocolMode) {
  // The factor lengthens the rise time and leaves the magnitude alone: whisper gives 20 x 1.5 = 30
  // with magnitude 22, fast gives 5 x 1.5 = 7.5 with magnitude 40.
  mrfw::cfg::system().grad.gswdFactor = 1.5;
  SeqBuildBlock block;
  MrProt prot;
  prot.gradSpec().mode(SEQ::GRAD_WHISPER_GSWD_RISETIME);
  ASSERT_TRUE(block.setGSWDGradientPerformance(&prot, nullptr));
  EXPECT_EQ(block.getMinRiseTime(SEQ::GRAD_WHISPER_GSWD_RISETIME, 0), 30.0);
  EXPECT_EQ(block.getMaxMagnitude(SEQ::GRAD_WHISPER_GSWD_RISETIME, 15), 22.0);
  // A plain mode in the protocol also fills the GSWD pair, here from the fast values, and replaces
  // the whisper pair set before.
  prot.gradSpec().mode(SEQ::GRAD_FAST);
  ASSERT_TRUE(block.setGSWDGradientPerformance(&prot, nullptr));
  EXPECT_EQ(block.getMinRiseTime(SEQ::GRAD_FAST_GSWD_RISETIME, 3), 7.5);
  EXPECT_EQ(block.getMaxMagnitude(SEQ::GRAD_FAST_GSWD_RISETIME, 3), 40.0);
  EXPECT_FALSE(block.setGSWDGradientPerformance(nullptr, nullptr));
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::IndexOutOfRange), 0);
}

TEST(SeqBuildBlockBase, GradientModeIsStored) {
  SeqBuildBlock block;
  // A new block is in the normal mode. didGradPerfChange only compares; the mode changes with
  // updateGradientPerformance.
  EXPECT_FALSE(block.didGradPerfChange(SEQ::GRAD_NORMAL));
  EXPECT_TRUE(block.didGradPerfChange(SEQ::GRAD_FAST));
  block.updateGradientPerformance(SEQ::GRAD_FAST);
  EXPECT_EQ(block.getGradientMode(), SEQ::GRAD_FAST);
  EXPECT_FALSE(block.didGradPerfChange(SEQ::GRAD_FAST));
}

TEST(SBBListPrep, PreparesInOrderAndSumsTheEnergy) {
  SBBList list;
  std::vector<std::string> log;
  TestBlock a(&list, &log, "a", true, 0.5);
  TestBlock b(&list, &log, "b", true, 2.0);
  // Built without a list, so it joins after "a" and "b" and is prepared last.
  TestBlock c(nullptr, &log, "c", true, 10.0);
  a.setRequestsPerMeasurement(4);
  b.setRequestsPerMeasurement(3);
  c.addToSBBList(&list);
  c.addToSBBList(&list); // joins once
  c.setRequestsPerMeasurement(1);
  EXPECT_EQ(list.getNoOfSBBs(), 3);

  // The list adds to the value passed in and does not reset it: 1 + 0.5 x 4 + 2 x 3 + 10 x 1 = 19.
  double energy = 1.0;
  ASSERT_TRUE(list.prepSBBAll(nullptr, nullptr, nullptr, &energy));
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_DOUBLE_EQ(energy, 1.0 + 0.5 * 4 + 2.0 * 3 + 10.0);
  EXPECT_EQ(list.getpSBBLastPrep(), &c);
  // A null energy pointer is allowed; the sum is then left out.
  EXPECT_TRUE(list.prepSBBAll(nullptr, nullptr, nullptr, nullptr));
}

TEST(SBBListPrep, StopsAtTheFirstFailure) {
  SBBList list;
  std::vector<std::string> log;
  TestBlock a(&list, &log, "a");
  TestBlock b(&list, &log, "b", false);
  TestBlock c(&list, &log, "c");
  double energy = 0.0;
  EXPECT_FALSE(list.prepSBBAll(nullptr, nullptr, nullptr, &energy));
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  // The last prepared block is the one that failed, so a caller can fetch the reason from its
  // status. "c" is never reached.
  EXPECT_EQ(list.getpSBBLastPrep(), &b);
  EXPECT_EQ(list.getpSBBLastPrep()->getNLSStatus(), 0xE8250001u);
}

TEST(SBBListPrep, DestroyedBlocksLeaveTheList) {
  SBBList list;
  std::vector<std::string> log;
  TestBlock a(&list, &log, "a");
  {
    // Joins in an inner scope, so that its destructor must take it off the list before the list is
    // used again.
    TestBlock gone(&list, &log, "gone");
    EXPECT_EQ(list.getNoOfSBBs(), 2);
  }
  EXPECT_EQ(list.getNoOfSBBs(), 1);
  EXPECT_EQ(list.getSBB(0), &a);
  // An index past the end answers null, and the remaining block has kept index 0.
  EXPECT_EQ(list.getSBB(1), nullptr);
  EXPECT_TRUE(list.prepSBBAll(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(log, std::vector<std::string>{"a"});
}

TEST(SBBListPrep, ABlockMayOutliveItsList) {
  std::vector<std::string> log;
  auto list = std::make_unique<SBBList>();
  TestBlock a(list.get(), &log, "a");
  // The list goes first here, so the block must forget it; otherwise joining another list, or its
  // own destructor, would reach freed memory.
  list.reset();
  // Declared after the block and therefore destroyed before it, which runs the same order a second
  // time at the end of the test.
  SBBList other;
  a.addToSBBList(&other);
  EXPECT_EQ(other.getNoOfSBBs(), 1);
}

} // namespace
