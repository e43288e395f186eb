// Preparation of the different refocusing pulses: which is prepared first, the equality checks,
// clipped pulses with and without the sequence's callback.
#include <gtest/gtest.h>

#include "SEBaseFixture.h"
#include "config/System.h"

using namespace setest;

namespace {

// With a pulse duration of 0 no preparation can succeed, so the name in the failure trace reveals
// which pulse was tried first. The choice goes by flip angle rather than index, and a tie falls to
// pulse 0: 120 and 150 degrees name pulse 1, while 150 and 150 name pulse 0.
TEST(SEBasePulses, TheLargestFlipAngleIsPreparedFirst) {
  struct Row {
    const char* name;
    double flip0, flip1;
    const char* firstFailing;
  };
  // Both pulses cannot be prepared (no duration): the first one tried names itself.
  for (const Row& r : {Row{"120 then 150", 120.0, 150.0, "m_apRFRf[1]->prep(pMrProt,pSeqExpo) failed"},
                       Row{"equal angles: pulse 0", 150.0, 150.0, "m_apRFRf[0]->prep(pMrProt,pSeqExpo) failed"},
                       Row{"no angle above 0: pulse 0", 0.0, 0.0, "m_apRFRf[0]->prep(pMrProt,pSeqExpo) failed"}}) {
    SESetup s;
    TestSEBase se;
    s.makeRefocusingPulse(s.refoc0, "RefocPulse0", 0, r.flip0);
    s.makeRefocusingPulse(s.refoc1, "RefocPulse1", 0, r.flip1);
    s.install(se, 2);
    // The capture must exist before the preparation runs, since the order of the pulses is read
    // from its trace alone.
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.prepRFPulsesForRefocusing(&s.prot, &s.lim, &s.expo, false), 0) << r.name;
    EXPECT_TRUE(traced(cap, r.firstFailing)) << r.name;
    EXPECT_EQ(se.getNLSStatus(), 0xE8250010u) << r.name << ": the pulse's own status";
  }
  // A flip-angle array counts with its largest angle.
  SESetup s;
  TestSEBase se;
  // Both durations are 0 again, so whichever pulse is tried first fails and names itself.
  s.makeRefocusingPulse(s.refoc0, "RefocPulse0", 0, 150.0);
  s.makeRefocusingPulse(s.refoc1, "RefocPulse1", 0, 90.0);
  const double adFlips[] = {90.0, 170.0};
  // The array's maximum of 170 outranks the 150 of pulse 0, although the single angle of 90 given
  // to pulse 1 would not.
  s.refoc1.setFlipAngleArray(adFlips, 2);
  s.install(se, 2);
  mrfw::trace::Capture cap;
  EXPECT_EQ(se.prepRFPulsesForRefocusing(&s.prot, &s.lim, &s.expo, false), 0);
  EXPECT_TRUE(traced(cap, "m_apRFRf[1]->prep(pMrProt,pSeqExpo) failed"));
}

// Each row starts from two matching 180 degree pulses and changes one attribute of pulse 1, so a
// refusal can be pinned on that attribute.
TEST(SEBasePulses, DifferentPulsesMustAgree) {
  struct Row {
    const char* name;
    bool longer;
    long duration0, duration1;
    double asymmetry1;
    double thickness1;
    bool checkGS;
    const char* difference; // null: the pulses agree
  };
  // With the longer first pulse the durations may differ, but only by an even multiple of the 10
  // us raster: 2560 - 2540 = 20 passes, 2560 - 2550 = 10 is refused. Without it, a 10 us
  // difference is already refused as unequal.
  const Row rows[] = {
      {"identical", false, 2560, 2560, 0.5, 5.0, true, nullptr},
      {"asymmetry within 1e-4", false, 2560, 2560, 0.50009, 5.0, true, nullptr},
      {"asymmetry beyond 1e-4", false, 2560, 2560, 0.5002, 5.0, true, "asymmetry not equal"},
      {"duration", false, 2560, 2570, 0.5, 5.0, true, "duration not equal"},
      {"slice amplitude", false, 2560, 2560, 0.5, 4.0, true, "GS amplitude not equal"},
      {"slice amplitude not checked", false, 2560, 2560, 0.5, 4.0, false, nullptr},
      {"longer first pulse on the double raster", true, 2560, 2540, 0.5, 5.0, false, nullptr},
      {"longer first pulse off the double raster", true, 2560, 2550, 0.5, 5.0, false,
       "duration difference between refocusing pulses 0 and 1 does not equal an even multiple of the gradient "
       "raster time"},
  };
  for (const Row& r : rows) {
    SESetup s;
    TestSEBase se;
    s.makeRefocusingPulse(s.refoc0, "RefocPulse0", r.duration0, 180.0);
    s.makeRefocusingPulse(s.refoc1, "RefocPulse1", r.duration1, 180.0);
    s.refoc1.setAsymmetry(r.asymmetry1);
    s.refoc1.setThickness(r.thickness1);
    // Both switches have to be set before the preparation, which picks its comparisons by them.
    se.setIsFirstRefocLonger(r.longer);
    se.CheckForSameRefocGSAmplitude(r.checkGS);
    s.install(se, 2);
    mrfw::trace::Capture cap;
    const int iResult = se.prepRFPulsesForRefocusing(&s.prot, &s.lim, &s.expo, false);
    EXPECT_EQ(iResult, r.difference ? 0 : 1) << r.name;
    if (r.difference) {
      EXPECT_TRUE(traced(cap, std::string("SeqBuildBlockSEBase::prepRFPulsesForRefocusing: ") + r.difference)) << r.name;
      // A refusal leaves two traces: the specific difference above, and this summary carrying the
      // status.
      EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::prepRFPulsesForRefocusing relevant attributes of refocusing RF "
                              "pulses are not identical:_NLS_0xee14000d"))
          << r.name;
      EXPECT_EQ(se.getNLSStatus(), SEQU_ERROR) << r.name;
    }
  }
}

// Clipped-pulse callback: counts its calls; in mode 1 lowers the pulse to what the amplifier
// reaches, in mode 2 claims success without changing anything, in mode 0 refuses.
int g_iClipMode = 0;
int g_iClipCalls = 0;
// -1 is no valid pulse index, so it marks that the callback has not run.
long g_lClipPulse = -1;
int lowerClipped(sRF_PULSE** apRFRf, bool*, long, long lPulse, MrProt*, SeqLim*, SeqExpo*) {
  ++g_iClipCalls;
  g_lClipPulse = lPulse;
  // Going one degree below the angle actually reached leaves a margin, so the pulse is no longer
  // clipped when it is checked again.
  if (g_iClipMode == 1) apRFRf[lPulse]->setFlipAngle(apRFRf[lPulse]->getActualFlipAngle() - 1.0);
  return g_iClipMode != 0;
}

// Covers what happens when the largest pulse asks for more than the transmitter delivers. Without
// a callback clipping is tolerated; with one, its return value is not taken on trust, because the
// pulse must really fit afterwards.
TEST(SEBasePulses, ClippedPulseWithAndWithoutTheCallback) {
  struct Row {
    const char* name;
    bool callback;
    int mode;
    bool entryValid;
    int result;
    NLS_STATUS status;
    const char* message;
  };
  const Row rows[] = {
      {"no callback: plays clipped", false, 0, false, 1, 0, nullptr},
      {"callback refuses", true, 0, false, 0, 0xEF140041u, nullptr},
      {"callback lowers the angle", true, 1, false, 1, 0, nullptr},
      {"callback claims success, still clipped", true, 2, false, 0, 0xEF140041u,
       "handleClippedRefocRF succeeded, but RF-amplitude is still too high."},
      {"amplitude already adjusted: no handling", true, 0, true, 1, 0, nullptr},
  };
  for (const Row& r : rows) {
    SESetup s;
    // The low transmitter limit is what makes the 180 degree pulse clip.
    mrfw::cfg::system().rf.txMax_V = 200.0;
    TestSEBase se;
    s.install(se, 2);
    RFPulse* pEntry = nullptr;
    ASSERT_TRUE(s.prot.txSpec().rfPulse().create("RefocPulse1", pEntry));
    // This flag decides whether clipping is handled at all: when it is true, even a callback that
    // would refuse is not called and the timing succeeds.
    pEntry->amplitudeValid(r.entryValid);
    // Pulse 1 gets the larger angle, so the callback should receive index 1 and not the first
    // pulse.
    s.refoc1.setFlipAngle(180.0);
    s.refoc0.setFlipAngle(150.0);
    // The callback is a plain function and shares its state through globals, so each row resets
    // them or it would count the calls of the row before.
    g_iClipMode = r.mode;
    g_iClipCalls = 0;
    g_lClipPulse = -1;
    if (r.callback) se.setHandleClippedRefocRFFunction(lowerClipped);
    mrfw::trace::Capture cap;
    // Through the timing calculation: it reads the protocol's valid flags first.
    s.refoc0.setThickness(5.0);
    const int iResult = se.calculateSETiming(&s.prot, &s.lim, &s.expo);
    if (r.result == 1) {
      // Pulses 0 and 1 differ in flip angle only; the timing goes on.
      EXPECT_EQ(iResult, 1) << r.name;
    } else {
      EXPECT_EQ(iResult, 0) << r.name;
      EXPECT_EQ(se.getNLSStatus(), r.status) << r.name;
    }
    if (r.message) {
      EXPECT_TRUE(traced(cap, r.message)) << r.name;
    }
    // Exactly one call is expected even when the callback changes nothing, so a failed attempt is
    // not repeated.
    EXPECT_EQ(g_iClipCalls, (r.callback && !r.entryValid) ? 1 : 0) << r.name;
    if (g_iClipCalls) {
      EXPECT_EQ(g_lClipPulse, 1) << r.name << ": the pulse of the largest angle";
      EXPECT_FALSE(pEntry->amplitudeValid()) << r.name;
    }
    if (r.mode == 1 && r.callback) {
      EXPECT_TRUE(s.refoc1.isFlipAngleExact(0.1)) << r.name;
    }
    // The timing succeeded here, yet the pulse misses its nominal angle by more than the
    // tolerance, which shows that it really plays clipped.
    if (!r.callback) {
      EXPECT_FALSE(s.refoc1.isFlipAngleExact(0.1)) << r.name;
    }
  }
}

// Entries are looked up by the pulse identifiers, so the names created here must match those of
// the installed pulses.
TEST(SEBasePulses, ValidFlagsComeFromTheProtocol) {
  SESetup s;
  TestSEBase se;
  s.install(se, 2);
  RFPulse* pEntry = nullptr;
  ASSERT_TRUE(s.prot.txSpec().rfPulse().create("RefocPulse0", pEntry));
  pEntry->amplitudeValid(true);
  ASSERT_TRUE(s.prot.txSpec().rfPulse().create("RefocPulse1", pEntry));
  pEntry->amplitudeValid(false);
  ASSERT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 1);
  // The user info of the entries gets the flip angles in an ordinary preparation when asked to.
  se.setStoreRealFlipanglesInProtUSERINFO(true);
  // The angle changes after the timing, so finding 160 in the entry shows that the preparation
  // below wrote it, while pulse 0 keeps 180.
  s.refoc1.setFlipAngle(160.0);
  ASSERT_EQ(se.prepRFPulsesForRefocusing(&s.prot, &s.lim, &s.expo, false), 1);
  EXPECT_DOUBLE_EQ(s.prot.txSpec().rfPulse().getbyName("RefocPulse1")->userInfo(), 160.0);
  EXPECT_DOUBLE_EQ(s.prot.txSpec().rfPulse().getbyName("RefocPulse0")->userInfo(), 180.0);
}

} // namespace
