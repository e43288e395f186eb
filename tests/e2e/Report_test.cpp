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

TEST(Report, StatusTexts) {
  EXPECT_EQ(formatStatus(0x28140002u), "0x28140002 (entry success)");
  EXPECT_EQ(formatStatus(0xE824000Cu), "0xE824000C (TR too short) FAILED");
  EXPECT_EQ(formatStatus(0x12345678u), "0x12345678");        // unknown success
  EXPECT_EQ(formatStatus(0x40000001u), "0x40000001 FAILED"); // either top bit fails
  EXPECT_EQ(formatStatus(0x80000000u), "0x80000000 FAILED");
  EXPECT_EQ(formatStatus(0u), "0x00000000");
}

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

TEST(Report, VerdictNamesTheFirstFailedStep) {
  std::ostringstream ok, failed;
  printVerdict(ok, {{"init", true, 0x28140002u, "", {}}, {"check", false, 0, "not requested", {}}});
  printVerdict(failed, {{"init", true, 0x28140002u, "", {}},
                        {"run", true, 0xE8250032u, "", {}},
                        {"receive", true, 0xEE14000Du, "", {}}});
  EXPECT_EQ(ok.str(), "result: ok\n");
  EXPECT_EQ(failed.str(), "result: FAILED (run)\n");
}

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
  os.precision(2); // the report keeps its own format and restores the stream's
  mrfw::tools::printResults(os, prot, expo);
  EXPECT_EQ(os.str(), "TE[0]: 4000 us\n"
                      "TE[1]: 9000 us\n"
                      "bandwidth[0]: 260 Hz/pixel (dwell 7500 ns)\n"
                      "bandwidth[1]: 260 Hz/pixel (dwell 7500 ns)\n"
                      "TR: 100000 us\n"
                      "TI: 0 us\n"
                      "measurement time: 12800000 us\n"
                      "total measurement time: 12800000.5 us\n"
                      "RF energy: 3.234588061 Ws\n"
                      "relevant readouts: 128\n"
                      "reconstruction program: \"%Progs%\\Recon\"\n");
  EXPECT_EQ(os.precision(), 2);
}

} // namespace
