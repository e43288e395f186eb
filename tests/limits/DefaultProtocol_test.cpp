// The default protocol built from declared limits, and the protocol paths of the limit table.
#include "common/DefaultProtocol.h"
#include "common/ProtocolFile.h"
#include "limits/mrfw/LimitTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DefaultProtocol, DeclaredDefaultsFillTheirFieldsInOrder) {
  SeqLim lim;
  lim.setBaseResolution(64, 1024, 11, 192);
  lim.setTE(0, 500, 60000, 10, 10000);
  lim.setTE(1, 500, 80000, 10, 15000);
  lim.setContrasts(1, 16, 1, 2);
  lim.setSlices(1, 128, 1, 3);
  lim.setSliceThickness(1.0, 250.0, 0.5, 4.0);
  lim.setDimension(4, 2, 0);
  lim.setFatSuppression(0, 8, 4, 0, 0, 0, 0); // the first non-zero option is the default
  lim.setPhaseStabilisation(2, 1);           // option code 2: switched on
  lim.setFlowCompensation(1, 4, 0, 0, 0, 0, 0, 0);
  lim.setPATMode(1, 4, 2);
  lim.setRefLinesPE(8, 128, 1, 24);
  lim.setFlipAngle(1.0, 90.0, 1.0, 25.0);
  lim.setAllowedFrequency(8000000, 500000000); // no protocol field
  lim.setTR(0, 1000, 10000000, 100, 100000);
  lim.setTR(0, 1000, 10000000, 100, 200000); // a later declaration wins

  std::vector<std::string> warnings;
  const MrProt prot = mrfw::tools::buildDefaultProtocol(lim, &warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(prot.kSpace().baseResolution(), 192);
  EXPECT_EQ(prot.te()[0], 10000);
  EXPECT_EQ(prot.te()[1], 15000);
  EXPECT_EQ(prot.contrasts(), 2);
  EXPECT_EQ(prot.sliceSeries().size(), 3);
  EXPECT_DOUBLE_EQ(prot.sliceSeries().aAt(0).thickness(), 4.0);
  EXPECT_EQ(prot.kSpace().dimension(), SEQ::DIM_3);
  EXPECT_EQ(prot.preparationPulses().fatSuppression(), 8);
  EXPECT_TRUE(prot.phaseStabilize());
  EXPECT_EQ(prot.flowComp()[1], 4);
  EXPECT_EQ(prot.PAT().PATMode(), 1);
  EXPECT_EQ(prot.PAT().RefLinesPE(), 24);
  EXPECT_DOUBLE_EQ(prot.flipAngle(), 25.0);
  EXPECT_EQ(prot.tr()[0], 200000);
  // The dwell follows the bandwidth (the neutral 260 Hz/pixel) and the base resolution of 192.
  for (long i : {0L, 1L, 15L}) {
    EXPECT_EQ(prot.rxSpec().effDwellTime()[i], 10016) << i; // 1e9 / (260 x 192 x 2) = 10016.03
    EXPECT_EQ(prot.rxSpec().realDwellTime()[i], 10016) << i;
  }
}

// The acceleration factors the limits offer as defaults apply only where parallel imaging is on
// by default; without it the protocol is not accelerated.
TEST(DefaultProtocol, AccelerationFactorsFollowTheParallelImagingMode) {
  struct Case {
    long defaultMode;
    long factorPE, factor3D; // expected
  };
  const Case cases[] = {{SEQ::PAT_MODE_NONE, 1, 1}, {SEQ::PAT_MODE_KSPACE, 2, 3}, {SEQ::PAT_MODE_IMAGE_SPACE, 2, 3}};
  for (const Case& c : cases) {
    SeqLim lim;
    lim.setPATMode(c.defaultMode, SEQ::PAT_MODE_NONE, SEQ::PAT_MODE_KSPACE, SEQ::PAT_MODE_IMAGE_SPACE);
    lim.setAccelFactorPE(1, 4, 1, 2);
    lim.setAccelFactor3D(1, 4, 1, 3);
    const MrProt prot = mrfw::tools::buildDefaultProtocol(lim);
    EXPECT_EQ(prot.PAT().PATMode(), c.defaultMode);
    EXPECT_EQ(prot.PAT().AccelFactPE(), c.factorPE) << "mode " << c.defaultMode;
    EXPECT_EQ(prot.PAT().AccelFact3D(), c.factor3D) << "mode " << c.defaultMode;
  }
}

TEST(DefaultProtocol, ADefaultTheFieldRefusesIsSkippedAndReported) {
  SeqLim lim;
  lim.setBaseResolution(64, 1024, 11, 256);
  lim.setTE(200, 500, 60000, 10, 10000); // not stored in the limits, but recorded; te has 128
  lim.setContrasts(1, 16, 1, 3);
  std::vector<std::string> warnings;
  const MrProt prot = mrfw::tools::buildDefaultProtocol(lim, &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("setTE: ", 0), 0u) << warnings[0];
  EXPECT_EQ(prot.kSpace().baseResolution(), 256);
  EXPECT_EQ(prot.contrasts(), 3); // the declarations after the skipped one still apply
  EXPECT_NO_THROW(mrfw::tools::buildDefaultProtocol(lim)); // warnings are optional
}

// Every path of the table names a field of the protocol file.
TEST(LimitTable, EveryPathIsAProtocolField) {
  const MrProt prot;
  for (const auto& e : mrfw::LimitTable::entries()) {
    std::string path = e.path;
    if (const size_t at = path.find("[i]"); at != std::string::npos) path.replace(at + 1, 1, "0");
    nlohmann::json value;
    std::string err;
    EXPECT_TRUE(mrfw::tools::getProtocolPath(prot, path, value, err)) << e.setter << ": " << err;
  }
}

TEST(LimitTable, DefaultsOfTheShapes) {
  using mrfw::Declaration;
  using mrfw::LimitTable;
  const auto te = LimitTable::defaultOf(Declaration{"setTE", {3L, 500L, 60000L, 10L, 25000L}});
  ASSERT_TRUE(te);
  EXPECT_EQ(te->path, "te[3]");
  EXPECT_EQ(std::get<long>(te->value), 25000);
  const auto swi = LimitTable::defaultOf(Declaration{"setSWI", {1L, 2L}});
  ASSERT_TRUE(swi);
  EXPECT_EQ(std::get<bool>(swi->value), false);
  const auto spoil = LimitTable::defaultOf(Declaration{"setRFSpoiling", {2L, 1L}});
  ASSERT_TRUE(spoil);
  EXPECT_EQ(std::get<long>(spoil->value), 1);
  EXPECT_FALSE(LimitTable::defaultOf(Declaration{"setSequenceType", {1L}}));
  EXPECT_FALSE(LimitTable::defaultOf(Declaration{"setRefScanMode", {0L, 0L}})); // no option at all
  EXPECT_FALSE(LimitTable::defaultOf(Declaration{"setTE", {3L, 500L}}));        // default missing
}

} // namespace
