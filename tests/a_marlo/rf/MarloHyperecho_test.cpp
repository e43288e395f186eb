// marlo's hyperecho refocusing train: the worked trains, the centre factor, the ramp lengths, the
// flip-back pulse, the 100-pulse limit, VERSE trains, and the refusals (nothing written then).
#include "MarloRF.h"

#include <cmath>
#include <cstdio>

namespace marlorf {
namespace {

class MarloHyperecho : public MarloRF {
protected:
  void SetUp() override {
    MarloRF::SetUp();
    pSRF_Excite = &sSRF01;
    sbb.setGmax(10.0);
  }
  long train(double dAlpha, long K, long E, bool bDEFT, RFPulseScheme eScheme = RFPulseScheme_Hyperecho) {
    prot.flipAngle(dAlpha);
    prot.deft(bDEFT);
    return fRFPulseCalculation(&sbb, &prot, &lim, &expo, eScheme, K, E);
  }
  // Flip angles of the pulses handed to the kernel.
  std::vector<double> angles() const {
    std::vector<double> v;
    for (long j = 0; j < sbb.getNumberOfDifferentRefocusingRFPulses(); ++j) v.push_back(sbb.refocusingPulse(j)->getFlipAngle());
    return v;
  }
  ProbeSEBase sbb;
};

std::vector<double> withTail(std::vector<double> v, long lTotal, double dTail) {
  while (long(v.size()) < lTotal) v.push_back(dTail);
  return v;
}

TEST_F(MarloHyperecho, WorkedTrains) {
  struct Case {
    const char* name;
    double dAlpha;
    long K, E;
    bool bDEFT;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {"alpha 120, centre 10, 20 echoes", 120.0, 10, 20, false,
       withTail({151.2, 131.03, 125.52, 122.76, 124.71, 130.43, 139.52, 151.38, 165.18, 165.6, 164.47, 150.0,
                 137.57, 128.04, 122.04, 120.0},
                20, 120.0)},
      {"alpha 120, centre 3, 12 echoes", 120.0, 3, 12, false,
       withTail({165.6, 165.6, 165.6, 161.46, 144.73, 131.46, 122.94, 120.0}, 12, 120.0)},
      {"alpha 150, centre 1, 8 echoes, flip-back", 150.0, 1, 8, true,
       {165.6, 170.73, 162.37, 155.73, 151.47, 150.0, 150.0, 150.0, 165.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(train(c.dAlpha, c.K, c.E, c.bDEFT), 1);
    const std::vector<double> got = angles();
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[j], c.expected[j], 0.006) << "pulse " << j;
    for (long j = 0; j < long(got.size()); ++j) {
      char acIdent[32];
      std::snprintf(acIdent, sizeof acIdent, "MARLOSRF%3ld", j);
      EXPECT_STREQ(pSRF_Refoc[j]->getIdent(), acIdent);
      EXPECT_EQ(sbb.refocusingPulse(j), pSRF_Refoc[j]);
      EXPECT_EQ(pSRF_Refoc[j], &sSRF2[j]);
      EXPECT_DOUBLE_EQ(pSRF_Refoc[j]->getInitialPhase(), 0.0);
    }
    EXPECT_EQ(sbb.indexFunction(), &getRefocRFIndex_hyperMARLO);
  }
}

TEST_F(MarloHyperecho, CentreFactorRampLengthAndStart) {
  struct Case {
    long K;
    double dCentre;     // angle of the centre echo
    long lKeepStart;    // leading echoes that keep the stabilising start
    long lFirstAlpha;   // first echo at alpha after the centre
  };
  // alpha 120: start 151.2, 131.03, 125.52, 122.76.
  const std::vector<Case> cases = {
      {12, 165.6, 4, 12 + 8 - 1}, // M = 2K - 4 = 20 -> ramp 8
      {13, 172.8, 4, 13 + 8 - 1},
      {6, 165.6, 1, 6 + 5 - 1},   // n = 1, M = 11 -> ramp 5
      {9, 165.6, 4, 9 + 5 - 1},   // M = 14 -> ramp 5
      {20, 172.8, 4, 20 + 8 - 1}, // M = 36, limited to K + 8
  };
  const double adStart[4] = {151.2, 131.03, 125.52, 122.76};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.K);
    ASSERT_EQ(train(120.0, c.K, 40, false), 1);
    const std::vector<double> a = angles();
    EXPECT_NEAR(a[size_t(c.K - 1)], c.dCentre, 1e-9);
    for (long i = 0; i < c.lKeepStart; ++i) EXPECT_NEAR(a[size_t(i)], adStart[i], 0.006) << "echo " << i;
    if (c.lKeepStart < c.K - 1) {
      EXPECT_GT(a[size_t(c.lKeepStart)], a[size_t(c.lKeepStart - 1)]) << "the rise begins";
    }
    EXPECT_GT(a[size_t(c.lFirstAlpha - 1)], 120.0 + 1e-6);
    for (long i = c.lFirstAlpha; i < 40; ++i) EXPECT_NEAR(a[size_t(i)], 120.0, 1e-9) << "echo " << i;
  }
}

TEST_F(MarloHyperecho, LongTrainsStopAtOneHundredPulses) {
  ASSERT_EQ(train(120.0, 10, 200, false), 1);
  EXPECT_EQ(sbb.getNumberOfDifferentRefocusingRFPulses(), 100);
  ASSERT_EQ(train(120.0, 10, 200, true), 1);
  const std::vector<double> a = angles();
  ASSERT_EQ(a.size(), 100u);
  EXPECT_NEAR(a[99], a[98] * 0.5 + 90.0, 1e-9) << "the flip-back pulse is pulse 99";
  // Centre on the last echo of a short train: the last pulse (before the flip-back) is the centre.
  ASSERT_EQ(train(120.0, 6, 6, true), 1);
  const std::vector<double> b = angles();
  ASSERT_EQ(b.size(), 7u);
  EXPECT_NEAR(b[5], 165.6, 1e-9);
}

TEST_F(MarloHyperecho, LateCentreLiftsThePulsesBeforeTheTableEnd) {
  // Centre at echo 111 (c = 110): the rise runs from echo 4 over P = 107 echoes; pulses 93 to 98
  // are lifted by 1 / 0.97^k.
  ASSERT_EQ(train(120.0, 111, 129, false), 1);
  const std::vector<double> a = angles();
  ASSERT_EQ(a.size(), 100u);
  const double D = 180.0 - a[3];
  const auto rise = [&](long i) { return 180.0 - D * std::cos(double(i - 3) * 1.570796327 / 107.0); };
  EXPECT_NEAR(a[92], rise(92), 1e-9);
  for (long k = 0; k <= 5; ++k) EXPECT_NEAR(a[size_t(93 + k)], rise(93 + k) / std::pow(0.97, double(k)), 1e-9) << k;
  EXPECT_NEAR(a[99], rise(99), 1e-9);
}

TEST_F(MarloHyperecho, VerseExcitationGivesVerseTrain) {
  sSRF81.setVerse(true);
  pSRF_Excite = &sSRF81;
  sSRF82.setVerse(true); // as the RF configuration leaves its VERSE copies
  sSRF82.setMaxVerseGradientFactor(1.5);
  ASSERT_EQ(train(120.0, 3, 12, false), 1);
  for (long j = 0; j < 12; ++j) {
    EXPECT_EQ(pSRF_Refoc[j], &sSRFV[j]);
    EXPECT_EQ(sbb.refocusingPulse(j), &sSRFV[j]);
    EXPECT_TRUE(sSRFV[j].getVerse());
  }
  EXPECT_TRUE(traced("INFO: VERSE on Hyperecho, requested factor 1.500000"));
  sSRF81.setVerse(false);
  sSRF82.setVerse(false);
}

TEST_F(MarloHyperecho, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    long K, E;
    RFPulseScheme eScheme;
    const char* pszMessage;
    bool bWritesNothing;
  };
  const std::vector<Case> cases = {
      {"centre 0", 0, 10, RFPulseScheme_Hyperecho, "ERROR: lKSpaceCenter out of range: -1\n", true},
      {"centre beyond the angle table", 130, 200, RFPulseScheme_Hyperecho, "ERROR: lKSpaceCenter out of range: 129\n", true},
      {"no echoes", 3, 0, RFPulseScheme_Hyperecho, "ERROR: number of echoes out of range: 0\n", true},
      {"other scheme", 3, 12, static_cast<RFPulseScheme>(5), "ERROR: unknown RFPulseScheme selected: 5\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mrfw::trace::Capture local;
    sSRF2[0].setIdent("untouched");
    sSRF2[0].setFlipAngle(11.0);
    lim.mrfw_setContext(1); // reported whatever the context
    EXPECT_EQ(fRFPulseCalculation(&sbb, &prot, &lim, &expo, c.eScheme, c.K, c.E), 0);
    EXPECT_TRUE(contains(local, c.pszMessage)) << c.pszMessage;
    if (c.bWritesNothing) {
      EXPECT_STREQ(sSRF2[0].getIdent(), "untouched");
      EXPECT_DOUBLE_EQ(sSRF2[0].getFlipAngle(), 11.0);
    }
    EXPECT_EQ(sbb.refocusingPulse(0), nullptr) << "nothing handed to the kernel";
  }
  // The largest centre the table holds is accepted.
  lim.mrfw_setContext(0);
  EXPECT_EQ(train(120.0, 129, 129, false), 1);
}

} // namespace
} // namespace marlorf
