// sarvik's timing maths: the inversion time that nulls a tissue, the SPIR dwell time, the quick
// fat saturation's flip angle for linear order and the fat/water in- and opposed-phase periods
// with their roundings.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

namespace {

// One row of the calcTInull table. Two names differ only in case: t1 is the recovery between the
// last excitation and the preparation pulse, T1 is the tissue's relaxation time. Times are in ms
// and angles in degrees, with beta the preparation pulse's.
struct TInullRow {
  const char* name;
  double alpha, beta, t1, Trep;
  long n;
  double T1;
  bool ok;
  double TI; // ms
};

// The expected times follow from magnetisation that is zero at the first excitation. For fat, 40
// excitations with 39 recoveries of 4 ms between them leave 0.2863 of equilibrium; inverted, it
// crosses zero after 290 * ln(1.2863) = 73.02 ms. A single excitation, or a 90-degree preparation,
// leaves nothing to invert, hence TI 0.
TEST(SarvikTInull, Table) {
  const TInullRow rows[] = {
      {"one excitation straight after the inversion: x = -1, TI 0", 12, 180, 0, 4.0, 1, 290, true, 0.0},
      {"forty 12-degree excitations every 4 ms, fat", 12, 180, 0, 4.0, 40, 290, true, 73.02},
      {"full recovery before the inversion nulls at T1 ln 2", 90, 180, 1e9, 4.0, 1, 290, true, 290.0 * 0.6931471805599453},
      {"T1 below the guard", 12, 180, 0, 4.0, 40, 1e-7, false, 0.0},
      {"no recovery between 0-degree excitations", 0, 180, 0, 0.0, 40, 290, false, 0.0},
      {"a 90-degree preparation: x = -1, TI 0", 12, 90, 0, 4.0, 40, 290, true, 0.0},
  };
  Quendo q;
  for (const TInullRow& r : rows) {
    SCOPED_TRACE(r.name);
    // Starts at a value no row expects, so the failing rows also prove that TI is set to 0.
    double TI = -5.0;
    EXPECT_EQ(q.calcTInull(r.alpha, r.beta, r.t1, r.Trep, r.n, r.T1, TI), r.ok);
    EXPECT_NEAR(TI, r.TI, r.ok && r.TI > 1.0 ? 0.01 : 1e-6);
  }
}

// The angle is checked in failing rows too: a cosine below -1 has no angle and gives 180, the
// other two refusals give -1.
struct CSatRow {
  const char* name;
  double b0_T;
  long centre, partitions;
  bool ok;
  double angle;
};

// A later centre partition gives fat more time to recover before the centre is read, so the
// saturation must tip it further: 108.264 degrees for partition 2 against 98.857 for partition 0.
TEST(SarvikCSatFlipAngleLinear, Table) {
  const CSatRow rows[] = {
      {"1.5 T, centre partition 0 of 20", 1.5, 0, 20, true, 98.857},
      {"1.5 T, centre partition 2 of 20", 1.5, 2, 20, true, 108.264},
      {"one partition: q = 0", 1.5, 0, 1, false, -1.0},
      {"centre partition 10: y below -1", 1.5, 10, 20, false, 180.0},
      {"negative centre partition", 1.5, -1, 20, false, -1.0},
      {"3 T takes the longer fat T1", 3.0, 0, 20, true, 98.561},
  };
  for (const CSatRow& r : rows) {
    SCOPED_TRACE(r.name);
    // The field strength is state shared by the whole process, not part of the protocol, so it is
    // set before the calculation in each row.
    mrfw::cfg::system().b0_T = r.b0_T;
    MrProt prot;
    prot.tr()[0] = 4000;
    prot.flipAngle(12.0);
    Quendo q;
    q.setKSpaceCenterPartition(r.centre, r.partitions);
    double angle = 0.0;
    EXPECT_EQ(q.calcCSATFlipAngleLinear(&prot, nullptr, angle), r.ok);
    EXPECT_NEAR(angle, r.angle, 0.001);
  }
  // Puts the field back to 1.494 T; the SPIR test below sets none of its own and would otherwise
  // run at the last row's 3 T.
  mrfw::cfg::system().b0_T = 1.494;
}

struct SpirRow {
  const char* name;
  long optfsDwell, scanTimeSats;
  bool ok;
  long dwell;
};

// The expected dwell is the null time minus the saturations' scan time plus the loop's dwell time,
// rounded up to 10 us and at least 10. With a scan time of lNull - 1234 the sum is 1234, which
// gives 1240.
TEST(SarvikSPIRTime, DwellFromTheFatNullOnTheTenMicrosecondRaster) {
  // TR 4 ms, 12 degrees, 40 excitations per saturation: fat nulls after 73020 us (rounded).
  MrProt prot;
  prot.tr()[0] = 4000;
  prot.flipAngle(12.0);
  Quendo probe;
  double TI = 0.0;
  ASSERT_TRUE(probe.calcTInull(12.0, 180.0, 0.0, 4.0, 40, 290.0, TI));
  // The null time is computed rather than written as 73020, because one microsecond more would
  // turn the row that stays at 5000 into 5010.
  const long lNull = static_cast<long>(TI * 1000.0 + 0.5);
  const SpirRow rows[] = {
      {"the sum falls below 1: 10", 0, lNull + 500, true, 10},
      {"a sum of 1234 goes up to 1240", 0, lNull - 1234, true, 1240},
      {"a sum of 1231 goes up to 1240", 0, lNull - 1231, true, 1240},
      {"a multiple of 10 stays", 0, lNull - 5000, true, 5000},
      {"the loop's dwell time adds", 2000, lNull - 1000, true, 3000},
  };
  for (const SpirRow& r : rows) {
    SCOPED_TRACE(r.name);
    Quendo q;
    // Must equal the 40 excitations given to the probe, or the null times differ.
    q.setlRawLinesPerSat(40);
    q.getRunLoop().setOptfsDwellTime(r.optfsDwell);
    long dwell = -1;
    EXPECT_EQ(q.calcSPIRTime(&prot, 0, r.scanTimeSats, dwell), r.ok);
    EXPECT_EQ(dwell, r.dwell);
  }
  Quendo q;
  q.setlRawLinesPerSat(40);
  prot.flipAngle(0.0);
  prot.tr()[0] = 0;
  long dwell = -1;
  EXPECT_FALSE(q.calcSPIRTime(&prot, 0, 0, dwell)) << "no recovery between excitations";
  EXPECT_EQ(dwell, 0);
}

struct PhaseRow {
  const char* name;
  double b0_T;
  const char* nucleus;
  long inPhase, opposed;
};

TEST(SarvikPhasePeriods, PeriodsPerNucleusAndField) {
  const PhaseRow rows[] = {
      {"1H at 1.5 T", 1.5, "1H", 4740, 2370},
      {"1H at 3 T: half the period, not on the raster", 3.0, "1H", 2370, 1185},
      {"no field", 0.0, "1H", 0, 0},
      {"a nucleus outside the table", 1.5, "99Zz", 0, 0},
      {"a negative gyromagnetic ratio", 1.5, "3He", 0, 0},
  };
  for (const PhaseRow& r : rows) {
    SCOPED_TRACE(r.name);
    mrfw::cfg::system().b0_T = r.b0_T;
    MrProt prot;
    prot.txSpec().nucleusInfoArray()[0].nucleus(r.nucleus);
    Quendo q;
    EXPECT_EQ(q.getlInPhaseDuration(&prot), r.inPhase);
    EXPECT_EQ(q.getlOpposedPhaseDuration(&prot), r.opposed);
  }
  // One object: another nucleus or field gives its own periods, the first comes back.
  Quendo q;
  // The table takes a new object for each row, so only this sequence would notice a period kept
  // from an earlier nucleus or field.
  MrProt prot;
  prot.txSpec().nucleusInfoArray()[0].nucleus("1H");
  mrfw::cfg::system().b0_T = 1.5;
  EXPECT_EQ(q.getlInPhaseDuration(&prot), 4740);
  prot.txSpec().nucleusInfoArray()[0].nucleus("99Zz");
  EXPECT_EQ(q.getlInPhaseDuration(&prot), 0);
  EXPECT_EQ(q.getlOpposedPhaseDuration(&prot), 0);
  prot.txSpec().nucleusInfoArray()[0].nucleus("1H");
  // Asks for the opposed phase first after the change back, so it cannot rely on an in-phase query
  // to refresh the period.
  EXPECT_EQ(q.getlOpposedPhaseDuration(&prot), 2370);
  mrfw::cfg::system().b0_T = 3.0;
  EXPECT_EQ(q.getlInPhaseDuration(&prot), 2370);
  mrfw::cfg::system().b0_T = 1.494;
}

TEST(SarvikPhasePeriods, RoundingsAndEchoPairs) {
  mrfw::cfg::system().b0_T = 1.5;
  MrProt prot;
  prot.txSpec().nucleusInfoArray()[0].nucleus("1H");
  Quendo q;
  struct Round {
    long t, inPhase, opposed;
  };
  // In-phase times are multiples of 4740 and opposed ones odd multiples of 2370. A time already on
  // its grid stays, one microsecond more goes to the next: 4740 stays, 4741 becomes 9480.
  const Round rounds[] = {{1, 4740, 2370},    {2000, 4740, 2370}, {2370, 4740, 2370}, {3000, 4740, 7110},
                          {4740, 4740, 7110}, {4741, 9480, 7110}, {7111, 9480, 11850}};
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.t);
    EXPECT_EQ(q.roundUpToNextInPhaseTime(&prot, r.t), r.inPhase);
    EXPECT_EQ(q.roundUpToNextOpposedPhaseTime(&prot, r.t), r.opposed);
    EXPECT_TRUE(q.isInPhase(&prot, r.inPhase));
    EXPECT_TRUE(q.isOpposedPhase(&prot, r.opposed));
    EXPECT_FALSE(q.isInPhase(&prot, r.opposed));
    EXPECT_FALSE(q.isOpposedPhase(&prot, r.inPhase));
  }

  // Echo times before and after the call, which changes both in place. 2000 lies nearest to 2370,
  // an opposed time, so the second echo goes from 4000 up to the in-phase 4740.
  struct Pair {
    const char* name;
    long te0, te1;
    long out0, out1;
  };
  const Pair pairs[] = {
      {"first echo nearer opposed phase: second goes in phase", 2000, 4000, 2370, 4740},
      {"first echo nearer in phase: second goes opposed", 4000, 6000, 4740, 7110},
      {"already opposed / in phase stays", 2370, 4740, 2370, 4740},
      {"the shift of the first moves the second first", 2300, 9000, 2370, 9480},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    long te0 = p.te0, te1 = p.te1;
    ASSERT_TRUE(q.findInOpposedPhaseEchoTimes(&prot, te0, te1));
    EXPECT_EQ(te0, p.out0);
    EXPECT_EQ(te1, p.out1);
    EXPECT_TRUE(q.isOpposedPhase(&prot, te0) != q.isOpposedPhase(&prot, te1));
  }

  // Without a field the period is 0: the search fails and leaves both echo times as they were,
  // rounding gives 0, and not even time 0 counts as in phase.
  mrfw::cfg::system().b0_T = 0.0;
  Quendo none;
  long te0 = 2000, te1 = 4000;
  EXPECT_FALSE(none.findInOpposedPhaseEchoTimes(&prot, te0, te1));
  EXPECT_EQ(te0, 2000);
  EXPECT_EQ(te1, 4000);
  EXPECT_EQ(none.roundUpToNextInPhaseTime(&prot, 100), 0);
  EXPECT_FALSE(none.isInPhase(&prot, 0));
  mrfw::cfg::system().b0_T = 1.494;
}

TEST(SarvikPhysioDelay, TriggerDelayPlusWhatPlaysBeforeTheEcho) {
  MrProt prot;
  prot.physiology().triggerDelay(1, 300000);
  SeqExpo expo;
  Quendo q;
  // Nothing prepared: the delay alone.
  EXPECT_EQ(q.getEffectivePhysioDelay(&prot, &expo), 300000);
  // With no saturation time to add, the effective delay above is exactly the trigger delay.
  EXPECT_EQ(q.getlScanTimeAllSats(), 0);
}

} // namespace
