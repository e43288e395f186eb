// The RF power amplifier's charge balance of an echo train: the host evaluates the model and
// adapts the refocusing flip angles through the sequence's callback; the real-time form only
// checks the block and, in single-slab 3D, runs the adaption.
#include <gtest/gtest.h>

#include "SEBaseFixture.h"
#include "config/System.h"

using namespace setest;

namespace {

// Adaption callback: counts its calls, remembers the factor and, in scaling mode, lowers every
// refocusing pulse's flip angle by the factor (less a margin).
int g_iAdaptCalls = 0;
// -1 means the callback has not run; the real-time form passes 0, so 0 could not serve as the
// mark.
double g_dAdaptFactor = -1.0;
bool g_bAdaptScales = true;
// A nonzero return claims success. With scaling off the callback claims it without touching a
// pulse, which lets a test see whether the caller evaluates the train again.
int adaptFlipAngles(sRF_PULSE** apRFRf, bool*, long lPulses, long, double dFactor, MrProt*, SeqLim*, SeqExpo*) {
  ++g_iAdaptCalls;
  g_dAdaptFactor = dFactor;
  if (!g_bAdaptScales) return 1;
  // Written as a negation so that a NaN factor is refused along with zero and negative ones.
  if (!(dFactor > 0.0)) return 0;
  // A factor of 0.5 takes a 180 degree pulse to 180 * 0.5 * 0.98 = 88.2 degrees.
  for (long i = 0; i < lPulses; ++i) apRFRf[i]->setFlipAngle(apRFRf[i]->getFlipAngle() * dFactor * 0.98);
  return 1;
}

// An echo train of 16 echoes with two refocusing pulses whose protocol entries exist.
struct Train {
  // The callback's globals outlive a test, so each new train resets them; a test that wants other
  // values must set them after constructing its Train. The two entry names match the idents of the
  // fixture's refocusing pulses, and without them the valid flags cannot be reset after an
  // adaption.
  Train() {
    g_iAdaptCalls = 0;
    g_dAdaptFactor = -1.0;
    g_bAdaptScales = true;
    se.setEchoTrainLength(16);
    RFPulse* pEntry = nullptr;
    s.prot.txSpec().rfPulse().create("RefocPulse0", pEntry);
    s.prot.txSpec().rfPulse().create("RefocPulse1", pEntry);
  }
  bool prepare() { return s.prepare(se, 2); }

  // Declared before se because se is given pointers to objects in s: members are destroyed in
  // reverse order, so the block goes first.
  SESetup s;
  TestSEBase se;
};

#if !(defined(SEQ_REALTIME) && SEQ_REALTIME)

struct BalanceRow {
  const char* name;
  double averagePower_W;
  double capacity;
  long kernels;
  long pause_us;
  bool holds;
  // Compared only in rows where the balance is violated; the others must leave SEQU_NORMAL.
  NLS_STATUS verdict;
};

TEST(ChargeBalance, BurstSingleShotAndMultiShotConditions) {
  // Neighbouring rows show what decides the verdict. One kernel at 5 W fails with 0xEF140011u
  // after a pause of 100 s and with 0xEF140010u without a pause. Fifty kernels at capacity 30 fail
  // on mean power with 10 ms pauses and hold with 100 s pauses.
  const BalanceRow rows[] = {
      {"burst recharges", 1500.0, 1.0, 10, 100000, true, 0},
      {"single shot empties the store", 5.0, 1.0, 1, 100000000, false, 0xEF140011u},
      {"one kernel: both conditions", 5.0, 1.0, 1, 0, false, 0xEF140010u},
      {"long series: mean power", 5.0, 30.0, 50, 10000, false, 0xEF14000Fu},
      {"series empties the store at once too", 5.0, 1.0, 50, 10000, false, 0xEF140010u},
      {"series with long pauses holds", 5.0, 30.0, 50, 100000000, true, 0},
      {"no kernel requests", 5.0, 1.0, 0, 0, true, 0},
  };
  for (const BalanceRow& r : rows) {
    Train t;
    auto& s = t.s;
    auto& se = t.se;
    mrfw::cfg::system().rf.maxAvgPower_W = r.averagePower_W;
    mrfw::cfg::system().rf.maxCapCharge = r.capacity;
    ASSERT_TRUE(t.prepare()) << r.name;
    // Preparing the block may have set a status of its own; starting from SEQU_NORMAL ties the
    // status checked below to the evaluation.
    se.setNLSStatus(SEQU_NORMAL);
    // 7.0 is a value the evaluation does not produce, so it shows whether the factor was written.
    // Without kernels it stays 7.0, a balance that holds writes 1.0, and a violated one writes a
    // factor between 0 and 1 for scaling the pulses.
    double dFactor = 7.0;
    const int iHolds = se.calcCheckRFPACB(&s.prot, &s.lim, &s.expo, r.kernels, r.pause_us, &dFactor);
    EXPECT_EQ(iHolds, r.holds ? 1 : 0) << r.name;
    if (r.holds) {
      EXPECT_EQ(se.getNLSStatus(), SEQU_NORMAL) << r.name;
      EXPECT_DOUBLE_EQ(dFactor, r.kernels == 0 ? 7.0 : 1.0) << r.name;
    } else {
      EXPECT_EQ(se.getNLSStatus(), r.verdict) << r.name;
      EXPECT_GT(dFactor, 0.0) << r.name;
      EXPECT_LT(dFactor, 1.0) << r.name;
    }
    // The evaluation must leave the block's current pulse at the first one, whatever the verdict.
    EXPECT_EQ(se.currentPulse(), &s.refoc0) << r.name;
    // The factor is an optional output: a null pointer must give the same verdict.
    EXPECT_EQ(se.calcCheckRFPACB(&s.prot, &s.lim, &s.expo, r.kernels, r.pause_us, nullptr), iHolds) << r.name;
  }
}

TEST(ChargeBalance, SkippedForOtherNuclei) {
  Train t;
  auto& s = t.s;
  auto& se = t.se;
  mrfw::cfg::system().rf.maxAvgPower_W = 5.0;
  ASSERT_TRUE(t.prepare());
  // Changed after the preparation, so the nucleus is read when the check is called. A skipped
  // check returns 1 and leaves the factor unwritten, unlike a balance that holds, which writes
  // 1.0.
  s.prot.txSpec().nucleusInfoArray()[0].nucleus("31P");
  s.lim.mrfw_setContext(0x1);
  mrfw::trace::Capture cap;
  double dFactor = 7.0;
  EXPECT_EQ(se.calcCheckRFPACB(&s.prot, &s.lim, &s.expo, 1, 0, &dFactor), 1);
  EXPECT_DOUBLE_EQ(dFactor, 7.0);
  EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::calcCheckRFPACB: nucleus is not 1H: charge balance calculation skipped"));
}

// Follows checkRFPACB through evaluation, callback and second evaluation. The callback runs at
// most once, and its return value does not settle the result: when it claims success but changes
// nothing, the second evaluation still refuses the train unless overstrain is allowed. A
// successful road ends with SEQU_NORMAL, although the first evaluation had found a violation.
TEST(ChargeBalance, AdaptionRoad) {
  struct Row {
    const char* name;
    bool callback;
    bool scales;
    bool overstrain;
    bool evaluationFails;
    bool entryMissing;
    int result;
    NLS_STATUS status;
    int calls;
    const char* message;
  };
  const Row rows[] = {
      {"balance holds: no adaption", true, true, false, false, false, 1, SEQU_NORMAL, 0, nullptr},
      {"adapted train holds", true, true, false, false, false, 1, SEQU_NORMAL, 1, nullptr},
      {"no callback", false, true, false, false, false, 0, 0xEF140010u, 0,
       "SeqBuildBlockSEBase::checkRFPACB: adaptRefocRFAngleForRFPACB failed => can't help."},
      {"callback claims success, balance still violated", true, false, false, false, false, 0, 0xEF140010u, 1, nullptr},
      {"the same with the overstrain override", true, false, true, false, false, 1, SEQU_NORMAL, 1,
       "RFPA overstrain allowed: charge balance still violated after adaption"},
      {"evaluation error: no adaption", true, true, false, true, false, 0, 0xE8250010u, 0,
       "m_pSBBExcite->getRFPAChargeBalanceData failed => can't proceed"},
      {"valid flags cannot be reset", true, true, false, false, true, 0, SEQU_ERROR, 1,
       "SeqBuildBlockSEBase::resetRFRfValidFlags: Error retrieving protocol entry"},
  };
  for (const Row& r : rows) {
    Train t;
    auto& s = t.s;
    auto& se = t.se;
    // True only for the first row, the one that passes without the callback; it gets 1500 W
    // average power, the others 5 W so that the first evaluation finds a violation.
    const bool bHolds = r.calls == 0 && r.result == 1;
    mrfw::cfg::system().rf.maxAvgPower_W = bHolds ? 1500.0 : 5.0;
    mrfw::cfg::system().rf.maxCapCharge = 1.0;
    // The preparation succeeds without the entries; their absence shows only after the callback
    // has run, which is why that row expects one call.
    if (r.entryMissing) s.prot.txSpec().rfPulse().clear();
    ASSERT_TRUE(t.prepare()) << r.name;
    if (r.callback) se.setAdaptRefocRFAngleForRFPACBFunction(adaptFlipAngles);
    g_bAdaptScales = r.scales;
    se.setAllowRFPAOverstrain(r.overstrain);
    // Must come after prepare(), which needs a prepared excitation.
    if (r.evaluationFails) s.excite.setRFDuration(1234); // the excitation is no longer prepared
    mrfw::trace::Capture cap;
    const double dFlipBefore = s.refoc1.getFlipAngle();
    EXPECT_EQ(se.checkRFPACB(&s.prot, &s.lim, &s.expo, 1, 0), r.result) << r.name;
    EXPECT_EQ(se.getNLSStatus(), r.status) << r.name;
    EXPECT_EQ(g_iAdaptCalls, r.calls) << r.name;
    if (r.message) {
      EXPECT_TRUE(traced(cap, r.message)) << r.name;
    }
    if (r.calls == 1) {
      EXPECT_GT(g_dAdaptFactor, 0.0) << r.name << ": the factor of the violated condition";
      EXPECT_LT(g_dAdaptFactor, 1.0) << r.name;
    }
    if (r.result == 1 && r.calls == 1 && r.scales) {
      EXPECT_LT(s.refoc1.getFlipAngle(), dFlipBefore) << r.name;
      EXPECT_TRUE(se.isPrepared()) << r.name;
      // Evaluates once more without the callback, so the lowered angles themselves must satisfy
      // the balance, not just the return value above.
      EXPECT_EQ(se.calcCheckRFPACB(&s.prot, &s.lim, &s.expo, 1, 0, nullptr), 1) << r.name << ": the played train holds";
    }
  }
  // Not prepared.
  Train t;
  auto& s = t.s;
  // This block never gets pulses or a preparation; the Train lends only its protocol, limits and
  // export record.
  TestSEBase fresh;
  mrfw::trace::Capture cap;
  EXPECT_EQ(fresh.checkRFPACB(&s.prot, &s.lim, &s.expo, 1, 0), 0);
  EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::checkRFPACB SBB not prepared => can't proceed:_NLS_0xee14000d"));
}

// An excitation block that refuses its charge-balance data with the status it is given (the
// stand-in's own block always stores a failure code when it refuses).
class RefusingExcitation : public SeqBuildBlockExcitationRFPulse {
public:
  NLS_STATUS lRefusal = 0; // 0: answers as the block does
  bool getRFPAChargeBalanceData(double* pdMagnitudeIntegralVs, long* plRFTime_us, double* pdMaxVoltage_V) override {
    // The refusal stays off during preparation and is switched on afterwards, so that only the
    // balance check meets it. SEQU_NORMAL must differ from this 0 for the row that refuses with a
    // success code to refuse at all.
    if (lRefusal == 0)
      return SeqBuildBlockExcitationRFPulse::getRFPAChargeBalanceData(pdMagnitudeIntegralVs, plRFTime_us, pdMaxVoltage_V);
    setNLSStatus(static_cast<long>(lRefusal));
    return false;
  }
};

// A refused excitation charge always fails the evaluation with a failure code: the excitation's
// own failure is kept, a status that is no failure becomes the general sequence error.
TEST(ChargeBalance, RefusedExcitationChargeFailsWithAFailureCode) {
  struct Row {
    const char* name;
    NLS_STATUS refusal;
    NLS_STATUS stored;
  };
  const Row rows[] = {
      {"failure kept", 0xE8250010u, 0xE8250010u},
      {"success code replaced", SEQU_NORMAL, SEQU_ERROR},
  };
  for (const Row& r : rows) {
    Train t;
    auto& s = t.s;
    RefusingExcitation excite;
    excite.setExcitationRFPulse(&s.excitePulse, &s.prot, &s.expo, true);
    // Replaces the block that the Train's set-up registered. This has to happen before prepare(),
    // where the factory hands the excitation to the spin-echo block.
    g_pExcitation = &excite;
    ASSERT_TRUE(t.prepare()) << r.name;
    excite.lRefusal = r.refusal;
    mrfw::trace::Capture cap;
    double dFactor = 7.0;
    EXPECT_EQ(t.se.calcCheckRFPACB(&s.prot, &s.lim, &s.expo, 1, 0, &dFactor), 0) << r.name;
    EXPECT_EQ(t.se.getNLSStatus(), r.stored) << r.name;
    // A failed evaluation writes 0.0, which sets it apart from a violated balance with its factor
    // between 0 and 1.
    EXPECT_DOUBLE_EQ(dFactor, 0.0) << r.name;
    EXPECT_TRUE(traced(cap, "m_pSBBExcite->getRFPAChargeBalanceData failed => can't proceed")) << r.name;
  }
}

TEST(ChargeBalance, ModifiedModelRefusals) {
  struct Row {
    const char* name;
    double peakPower_W;
    double reflectionLimit;
    double gainVariation;
    const char* message;
  };
  // A reflection limit of exactly 0.0 is accepted and only a negative one refused; the gain is
  // refused below 1e-6, not just at zero.
  const Row rows[] = {
      {"no peak power", 0.0, 0.2, 1.0, "dRFPAPowerMax=0 => can't proceed"},
      {"negative derating limit", 15000.0, -0.1, 1.0, "dDeratingReflectionLimit < 0 => can't proceed"},
      {"no gain", 15000.0, 0.2, 0.0, "dGainVarFactor < 1e-6 => can't proceed"},
      {"accepted", 15000.0, 0.0, 1.0, nullptr},
  };
  for (const Row& r : rows) {
    Train t;
    auto& s = t.s;
    auto& se = t.se;
    mrfw::cfg::system().rf.maxPower_W = r.peakPower_W;
    mrfw::cfg::system().rf.reflLimit = r.reflectionLimit;
    mrfw::cfg::system().adj.dico.gainVar = r.gainVariation;
    ASSERT_TRUE(t.prepare()) << r.name;
    se.setRFPACBuseModifiedModel(true);
    mrfw::trace::Capture cap;
    double dFactor = 7.0;
    const int iResult = se.calcCheckRFPACB(&s.prot, &s.lim, &s.expo, 1, 0, &dFactor);
    // Expected in the refused rows too, so the model announces itself whether or not its inputs
    // are accepted.
    EXPECT_TRUE(traced(cap, "*** ! Using modified charge balance model ! ***")) << r.name;
    if (r.message) {
      EXPECT_EQ(iResult, 0) << r.name;
      EXPECT_DOUBLE_EQ(dFactor, 0.0) << r.name;
      EXPECT_TRUE(traced(cap, r.message)) << r.name;
      EXPECT_EQ(se.getNLSStatus(), SEQU_ERROR) << r.name;
    } else {
      EXPECT_EQ(iResult, 1) << r.name;
    }
  }
}

#else

TEST(ChargeBalance, RealTimeFormChecksTheBlockOnly) {
  Train t;
  auto& s = t.s;
  auto& se = t.se;
  mrfw::cfg::system().rf.maxAvgPower_W = 5.0; // a model would refuse this train
  double dRatio = 7.0;
  // The block is not prepared yet and still passes with ratio 1.0; the demand for a prepared block
  // lies in checkRFPACB, tested next.
  EXPECT_EQ(se.calcCheckRFPACB(&s.prot, &s.lim, &s.expo, 1, 0, &dRatio), 1);
  EXPECT_DOUBLE_EQ(dRatio, 1.0);
  EXPECT_EQ(se.calcCheckRFPACB(&s.prot, &s.lim, &s.expo, 1, 0, nullptr), 1);
  {
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.checkRFPACB(&s.prot, &s.lim, &s.expo, 1, 0), 0);
    EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::checkRFPACB SBB not prepared => can't proceed:_NLS_0xee14000d"));
  }
  ASSERT_TRUE(t.prepare());
  EXPECT_EQ(se.checkRFPACB(&s.prot, &s.lim, &s.expo, 1, 0), 1) << "no adaption needed outside single-slab 3D";
  EXPECT_EQ(g_iAdaptCalls, 0);
  se.applySINGLE_SLAB_3D(true);
  {
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.checkRFPACB(&s.prot, &s.lim, &s.expo, 1, 0), 0) << "single-slab 3D without a callback";
    EXPECT_TRUE(traced(cap, "failed to adapt flipanglearray"));
    s.lim.mrfw_setContext(0x1);
    // The message of the first attempt is still in the capture and would make the check for
    // silence fail.
    cap.clear();
    EXPECT_EQ(se.checkRFPACB(&s.prot, &s.lim, &s.expo, 1, 0), 0);
    EXPECT_FALSE(traced(cap, "failed to adapt flipanglearray")) << "quiet during a binary search";
  }
  se.setAdaptRefocRFAngleForRFPACBFunction(adaptFlipAngles);
  // Scaling has to be off: this form hands the callback a factor of 0.0, which the scaling branch
  // refuses by returning 0.
  g_bAdaptScales = false;
  EXPECT_EQ(se.checkRFPACB(&s.prot, &s.lim, &s.expo, 1, 0), 1);
  EXPECT_EQ(g_iAdaptCalls, 1);
  EXPECT_DOUBLE_EQ(g_dAdaptFactor, 0.0);
}

#endif

} // namespace
