// The drivers' report lines: status texts, step lines and the verdict.
#include "common/Report.h"

#include "export/SeqExpo.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

#include <sstream>

using mrfw::tools::formatStatus;
using mrfw::tools::printStep;
using mrfw::tools::printVerdict;
using mrfw::tools::StepOutcome;

namespace {

// Failure is decided by the two top bits alone: 0x2 is binary 0010 and passes, 0xE is 1110 and
// fails. A code without a known text is printed as the bare number, always with eight digits.
TEST(Report, StatusTexts) {
  EXPECT_EQ(formatStatus(0x28140002u), "0x28140002 (entry success)");
  EXPECT_EQ(formatStatus(0xE824000Cu), "0xE824000C (TR too short) FAILED");
  EXPECT_EQ(formatStatus(0xE8240001u), "0xE8240001 (a setting the loop cannot walk) FAILED");
  EXPECT_EQ(formatStatus(0xE824000Du), "0xE824000D (more kernel calls than the loop walks) FAILED");
  EXPECT_EQ(formatStatus(0x12345678u), "0x12345678");        // unknown success
  EXPECT_EQ(formatStatus(0x40000001u), "0x40000001 FAILED"); // either top bit fails
  EXPECT_EQ(formatStatus(0x80000000u), "0x80000000 FAILED");
  EXPECT_EQ(formatStatus(0u), "0x00000000");
}

// The note appears in round brackets as the reason when a step did not run, and in square brackets
// after the status when it did. The status of a step that did not run is not printed, and each
// message gets a line of its own with the step's name.
TEST(Report, StepLines) {
  std::ostringstream os;
  StepOutcome ran{"prep", true, 0xEE14000Du, "", {"TR too short: 1000 us < 2320 us", "second"}};
  StepOutcome skipped{"check", false, 0, "an earlier step failed", {}};
  StepOutcome noted{"conv", true, 0x28140001u, "from version 21310000", {}};
  printStep(os, ran);
  printStep(os, skipped);
  printStep(os, noted);
  EXPECT_EQ(os.str(), "prep: 0xEE14000D (general sequence error) FAILED\n"
                      "prep message: TR too short: 1000 us < 2320 us\n"
                      "prep message: second\n"
                      "check: not run (an earlier step failed)\n"
                      "conv: 0x28140001 (internal success) [from version 21310000]\n");
}

// A step that did not run does not spoil the verdict, as "check" shows. In the second list both
// run and receive fail, and only the earlier one is named.
TEST(Report, VerdictNamesTheFirstFailedStep) {
  std::ostringstream ok, failed;
  printVerdict(ok, {{"init", true, 0x28140002u, "", {}}, {"check", false, 0, "not requested", {}}});
  printVerdict(failed, {{"init", true, 0x28140002u, "", {}},
                        {"run", true, 0xE8250032u, "", {}},
                        {"receive", true, 0xEE14000Du, "", {}}});
  EXPECT_EQ(ok.str(), "result: ok\n");
  EXPECT_EQ(failed.str(), "result: FAILED (run)\n");
}

// The magnitude picks the unit: none below 1000 us, then ms, s from 1000000 us and min from
// 60000000 us, with no hours above that. The choice comes before rounding to six digits, so
// 59999999 us is still in seconds although it prints as 60 s. For 234500000 us, 234.5 s is 3 times
// 60 plus 54.5. The microseconds themselves are not shortened.
TEST(Report, TimesCarryAReadableUnit) {
  struct Row {
    double us;
    const char* text;
  } const rows[] = {
      {0.0, "0 us"},
      {999.0, "999 us"},
      {1000.0, "1000 us (1 ms)"},
      {2360.0, "2360 us (2.36 ms)"},
      {999999.0, "999999 us (999.999 ms)"},
      {1000000.0, "1000000 us (1 s)"},
      {12800000.5, "12800000.5 us (12.8 s)"},
      {10610123.0, "10610123 us (10.6101 s)"},
      {-5000.0, "-5000 us (-5 ms)"},
      {59999999.0, "59999999 us (60 s)"},
      {60000000.0, "60000000 us (1 min 0 s)"},
      {111000000.0, "111000000 us (1 min 51 s)"},
      {234500000.0, "234500000 us (3 min 54.5 s)"},
      {-3600000000.0, "-3600000000 us (-60 min 0 s)"},
  };
  for (const Row& r : rows) EXPECT_EQ(mrfw::tools::formatMicroseconds(r.us), r.text) << r.us;
}

// The inversion time is the same in every row, so only the two pulse settings can make its line
// come or go. Of the pairs listed, just 4 with 1 leaves it out.
TEST(Report, TIOnlyWhereAnInversionPlays) {
  struct Row {
    long inversion, recovery;
    bool ti;
  } const rows[] = {{4, 1, false}, {1, 1, true}, {2, 1, true}, {4, 2, true}, {4, 4, true}};
  for (const Row& r : rows) {
    MrProt prot;
    prot.preparationPulses().inversion(r.inversion);
    prot.preparationPulses().satRecovery(r.recovery);
    prot.ti()[0] = 300000;
    std::ostringstream os;
    mrfw::tools::printResults(os, prot, SeqExpo());
    EXPECT_EQ(os.str().find("TI: 300000 us (300 ms)\n") != std::string::npos, r.ti) << r.inversion << " " << r.recovery;
  }
}

// Two contrasts give two TE lines and two bandwidth lines. The test sets no dwell time, so the
// bandwidth figures come from the defaults of MrProt, and a change of those defaults shows up
// here.
TEST(Report, ResultsKeepLargeTimesWhole) {
  MrProt prot;
  prot.contrasts(2);
  prot.te()[0] = 4000;
  prot.te()[1] = 9000;
  prot.tr()[0] = 100000;
  SeqExpo expo;
  expo.setMeasureTimeUsec(12800000.0);
  expo.setTotalMeasureTimeUsec(12800000.5);
  expo.setRFEnergyInSequence_Ws(3.234588061);
  expo.setRelevantReadoutsForMeasTime(128);
  expo.setVEXAProgramFilename("%Progs%\\Recon");
  std::ostringstream os;
  // With this precision in force, 12800000 would print as 1.3e+07, so the expected text also
  // proves that the report does not use the caller's setting.
  os.precision(2); // the report keeps its own format and restores the stream's
  mrfw::tools::printResults(os, prot, expo);
  EXPECT_EQ(os.str(), "TE[0]: 4000 us (4 ms)\n"
                      "TE[1]: 9000 us (9 ms)\n"
                      "bandwidth[0]: 260 Hz/pixel (dwell 7500 ns)\n"
                      "bandwidth[1]: 260 Hz/pixel (dwell 7500 ns)\n"
                      "TR: 100000 us (100 ms)\n"
                      "measurement time: 12800000 us (12.8 s)\n"
                      "total measurement time: 12800000.5 us (12.8 s)\n"
                      "RF energy: 3.234588061 Ws\n"
                      "relevant readouts: 128\n"
                      "reconstruction program: \"%Progs%\\Recon\"\n");
  EXPECT_EQ(os.precision(), 2);
}

// The record holds this time in seconds. The report converts it, 12.5 s to 12500000 us, to match
// its other lines, while writeExpo keeps the seconds and adds the display flag as 1.
TEST(Report, TimeToKSpaceCentreWhereTheRecordHoldsOne) {
  MrProt prot;
  SeqExpo expo;
  expo.setMeasureTimeUsec(20e6);
  std::ostringstream none;
  mrfw::tools::printResults(none, prot, expo);
  EXPECT_EQ(none.str().find("time to k-space centre"), std::string::npos) << none.str();
  expo.displayTimeToKSpaceCenter(true);
  expo.setTimeToKSpaceCenter(12.5); // s
  std::ostringstream shown;
  mrfw::tools::printResults(shown, prot, expo);
  EXPECT_NE(shown.str().find("measurement time: 20000000 us (20 s)\n"), std::string::npos) << shown.str();
  EXPECT_NE(shown.str().find("time to k-space centre: 12500000 us (12.5 s)\n"), std::string::npos) << shown.str();
  std::ostringstream file;
  mrfw::tools::writeExpo(file, expo);
  EXPECT_NE(file.str().find("TimeToKSpaceCenter: 12.5 s\nDisplayTimeToKSpaceCenter: 1\n"), std::string::npos);
}

// The record is filled on purpose: its measurement time and readouts must stay out of the text
// because a reason is passed, not because they are empty. Lines taken from the protocol are still
// printed, and a TR of 0 gets no second unit.
TEST(Report, FailedStepWithholdsTheResults) {
  MrProt prot;
  prot.te()[0] = 4000;
  SeqExpo expo;
  expo.setMeasureTimeUsec(12800000.0);
  expo.setRelevantReadoutsForMeasTime(128);
  std::ostringstream os;
  mrfw::tools::printResults(os, prot, expo, "prep failed");
  EXPECT_EQ(os.str(), "TE[0]: 4000 us (4 ms)\n"
                      "bandwidth[0]: 260 Hz/pixel (dwell 7500 ns)\n"
                      "TR: 0 us\n"
                      "results: none (prep failed)\n");
}

} // namespace
