// Continuous-table geometry: orientation classes, quaternions, the table shift during the move,
// the readout's slice data, the adjustment-update value and the protocol check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

#include "RuDaviduz/MrImaging/seq/common/CT/CT.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/MdhProxy.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"
#include "trace/mrfw/TraceCapture.h"

namespace {

// The classifier has success and failure codes of its own, different from those of preparation and
// protocol check. The tests compare whole codes, so they also show which step a failure came from.
constexpr NLS_STATUS kOk = 0x28140001u;
constexpr NLS_STATUS kClassOk = 0x28220001u;
constexpr NLS_STATUS kClassFailed = 0xEE220004u;
constexpr NLS_STATUS kSeqError = 0xEE14000Du;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Counts error lines in both sinks, but only those that name CT.cpp, so messages raised by other
// sources do not disturb the expected counts.
long errorTraces(const mrfw::trace::Capture& cap) {
  long n = 0;
  for (auto sink : {mrfw::trace::Sink::MrTrace, mrfw::trace::Sink::TracePut})
    for (const auto& t : cap.texts(sink))
      if (t.rfind("Error at ", 0) == 0 && t.find("CT.cpp(") != std::string::npos) ++n;
  return n;
}

// The rotation matrix of a unit quaternion (w, x, y, z), acting on column vectors.
void quatToMatrix(const double q[4], double r[3][3]) {
  // Expects unit length; nothing here normalises, and any other length would give a matrix that is
  // not a rotation. For (h, 0, 0, h) with h² = 0.5, r[0][1] is -1 and r[1][0] is 1, a quarter turn
  // about z.
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  r[0][0] = 1 - 2 * (y * y + z * z);
  r[0][1] = 2 * (x * y - w * z);
  r[0][2] = 2 * (x * z + w * y);
  r[1][0] = 2 * (x * y + w * z);
  r[1][1] = 1 - 2 * (x * x + z * z);
  r[1][2] = 2 * (y * z - w * x);
  r[2][0] = 2 * (x * z - w * y);
  r[2][1] = 2 * (y * z + w * x);
  r[2][2] = 1 - 2 * (x * x + y * y);
}

// ----------------------------------------------------------------------------------------------
struct OrientationCase {
  double s, c, t;
  long expected; // -1: not classifiable
};

// The signs of the components do not matter, only their magnitudes. Differences up to about 1e-6
// count as ties, so 0.5 + 5e-7 against 0.5 is coronal, while 0.5 + 2e-6 is sagittal. A single NaN
// makes the normal unclassifiable even if another component is 1.
TEST(CTOrientation, LargestComponentWinsAndTiesGoTransverseThenCoronal) {
  const double r2 = 1.0 / std::sqrt(2.0), r3 = 1.0 / std::sqrt(3.0);
  const OrientationCase table[] = {
      {0.0, 0.0, 1.0, eCTTransverse},
      {0.0, 1.0, 0.0, eCTCoronal},
      {1.0, 0.0, 0.0, eCTSagittal},
      {-0.8, 0.6, 0.0, eCTSagittal},
      {0.3, -0.9, 0.3, eCTCoronal},
      {0.1, 0.2, -0.97, eCTTransverse},
      {r2, r2, 0.0, eCTCoronal},           // sagittal-coronal tie
      {r2, 0.0, r2, eCTTransverse},        // sagittal-transverse tie
      {0.0, r2, -r2, eCTTransverse},       // coronal-transverse tie
      {r3, -r3, r3, eCTTransverse},        // all equal
      {0.5 + 5e-7, 0.5, 0.0, eCTCoronal},  // within 1e-6 counts as a tie
      {0.5 + 2e-6, 0.5, 0.0, eCTSagittal}, // beyond it the larger wins
      {0.5, 0.5 + 2e-6, 0.5, eCTCoronal},
      {0.5, 0.5, 0.5 + 5e-7, eCTTransverse},
      {kNaN, 0.0, 1.0, -1},
      {kNaN, kNaN, kNaN, -1},
  };
  for (const auto& row : table) {
    // 99 is outside the expected classes, so a write on the failure path would show up.
    long lClass = 99;
    const NLS_STATUS status = fClassifyMainOrientation(row.s, row.c, row.t, &lClass);
    if (row.expected < 0) {
      EXPECT_EQ(status, kClassFailed) << row.s << " " << row.c << " " << row.t;
      EXPECT_EQ(lClass, 99) << "nothing is written on failure";
    } else {
      EXPECT_EQ(status, kClassOk) << row.s << " " << row.c << " " << row.t;
      EXPECT_EQ(lClass, row.expected) << row.s << " " << row.c << " " << row.t;
    }
  }
  // A null result pointer is reported as a failure even for a normal that could be classified.
  EXPECT_EQ(fClassifyMainOrientation(0.0, 0.0, 1.0, nullptr), kClassFailed);
}

// ----------------------------------------------------------------------------------------------
TEST(CTQuaternion, MatrixOfEveryBranchGivesBackItsQuaternion) {
  // Checks mat2quat by a round trip: quaternion to matrix with the helper above, then back.
  // Agreement to 1e-12 is required for every component.
  const double h = std::sqrt(0.5);
  // Identity and the half turns about x, y and z reach the four branches; the rest are general.
  double quats[][4] = {{1, 0, 0, 0},        {0, 1, 0, 0},        {0, 0, 1, 0},  {0, 0, 0, 1},
                       {h, 0, 0, h},        {h, h, 0, 0},        {0.1, 0.7, -0.5, 0.3},
                       {0.05, -0.2, 0.9, 0.4}, {-0.3, 0.1, 0.2, 0.9}, {0.5, 0.5, 0.5, 0.5}};
  for (auto& q : quats) {
    // Several entries are not of unit length, for example 0.01 + 0.49 + 0.25 + 0.09 = 0.84, so
    // they are scaled before quatToMatrix may use them.
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& v : q) v /= n;
    double r[3][3];
    quatToMatrix(q, r);
    // The header's convention: the matrix rows are the rotated axes (the transpose of r).
    double m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = r[j][i];
    // Filled with 9, which no unit quaternion can contain, so a component that is not written
    // fails the comparison.
    double out[4] = {9, 9, 9, 9};
    MdhProxy::mat2quat(m, out);
    // q and -q describe the same rotation, and either may come back. A negative dot product means
    // the opposite sign was returned, so the expectation is flipped as a whole, not component by
    // component.
    const double sign = out[0] * q[0] + out[1] * q[1] + out[2] * q[2] + out[3] * q[3] < 0 ? -1.0 : 1.0;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], sign * q[k], 1e-12) << "component " << k;
  }
}

// ----------------------------------------------------------------------------------------------
// A protocol with one transverse slice of 5 mm at (10, -20, 30) and a TR of 10 ms.
struct CTFixture : ::testing::Test {
  void SetUp() override {
    mrfw::trace::setEcho(false);
    Slice& s = prot.sliceSeries().aAt(0);
    s.position(10.0, -20.0, 30.0);
    s.normal(0.0, 0.0, 1.0);
    s.thickness(5.0);
    prot.sliceGroupList()[0].distanceFactor(0.2); // slice pitch 6 mm
    // In microseconds, the same unit as the time handed to prep().
    prot.tr()[0] = 10000;
    pos.setSliceIndex(0);
  }
  // Leaving out the readout passes null, which asks for the position only. pos and adc belong to
  // the fixture, so within one test they carry over from call to call.
  NLS_STATUS prep(long lTime_us, double dAngle = 0.0, bool bReadout = true) {
    return CT::prepSLICE_POS(pos, &prot, nullptr, nullptr, lTime_us, dAngle, bReadout ? &adc : nullptr);
  }
  MrProt prot;
  sSLICE_POS pos;
  sREADOUT adc;
};

// The shift is slices times pitch times time, divided by segments times TR. For 2 slices, 6 mm,
// 30000 us, 3 segments and 10000 us this is 12 mm. It is negative unless the scan region lies
// beyond the reference table position or the slice count is negative.
struct ShiftCase {
  long mode, slices, segments;
  double refTable, scanRegionTra;
  long time_us;
  double shift; // expected transverse shift, mm
};

TEST_F(CTFixture, TableShiftFollowsTheClockPitchAndSide) {
  const ShiftCase table[] = {
      {1, 2, 3, 0.0, 0.0, 30000, 0.0},          // not moving
      {4, 2, 3, 0.0, 0.0, 0, 0.0},              // time 0
      {4, 2, 3, 0.0, 0.0, 30000, -12.0},        // 2 pitches per 3 TRs: 1 TR x 3 = 2 pitches
      {4, 2, 3, 0.0, 0.0, 60000, -24.0},        // linear in time
      {4, 2, 3, 0.0, 50.0, 30000, 12.0},        // scan region beyond the reference: other side
      {4, -2, 3, 0.0, 0.0, 30000, 12.0},        // negative slice count
      {4, 1, 1, 0.0, 0.0, 10000, -6.0},
      {4, 1, 0, 0.0, 0.0, 10000, -6.0},         // a segment count below 1 counts as 1
      {4, 1, -5, 0.0, 0.0, 10000, -6.0},
      // Products beyond 32 bits: 300000 segments x 10 ms, and a slice count of -2^31.
      {4, 1, 300000, 0.0, 0.0, 2000000000, -6.0 * 2000000000.0 / 3.0e9},
      {4, INT32_MIN, 1, 0.0, 0.0, 10, 6.0 * 2147483648.0 / 1000.0},
  };
  for (const auto& row : table) {
    // Every row sets all the fields that the shift depends on, so no value from the previous row
    // is left over.
    prot.MDS().mode(row.mode);
    prot.MDS().slices(row.slices);
    prot.MDS().segments(row.segments);
    prot.MDS().refTablePosition(row.refTable);
    prot.scanRegionPos({0.0, 0.0, row.scanRegionTra});
    ASSERT_EQ(prep(row.time_us), kOk);
    const double expected = 30.0 + row.shift;
    // The tolerance grows with the result because the last row shifts by millions of millimetres.
    // The header check below is looser, as it works at single precision.
    EXPECT_NEAR(pos.getSlicePosition().dTra, expected, 1e-9 * std::fabs(expected) + 1e-9)
        << "mode " << row.mode << " q " << row.slices << " m " << row.segments << " t " << row.time_us;
    EXPECT_NEAR(adc.Mdh().getSlicePosition(2), expected, 1e-4 * std::fabs(expected) + 1e-4);
    // The table moves along the transverse axis only, so the other two coordinates must remain
    // those of the slice.
    EXPECT_FLOAT_EQ(adc.Mdh().getSlicePosition(0), 10.0f);
    EXPECT_FLOAT_EQ(adc.Mdh().getSlicePosition(1), -20.0f);
  }
  EXPECT_EQ(prot.sliceSeries().aAt(0).position().dTra, 30.0) << "the protocol is not changed";
}

// TR is part of the divisor of the shift, so 0 cannot be used while the table moves. The call has
// to fail with one trace and must not mark the readout's slice data as valid.
TEST_F(CTFixture, FirstTROfZeroWhileMovingFails) {
  prot.MDS().mode(4);
  prot.MDS().slices(1);
  prot.tr()[0] = 0;
  mrfw::trace::Capture cap;
  EXPECT_EQ(prep(1000), kSeqError);
  EXPECT_EQ(errorTraces(cap), 1);
  EXPECT_FALSE(adc.isSliceDataValid());
}

TEST_F(CTFixture, TransverseSliceHeaderAndSwappedFlag) {
  ASSERT_EQ(prep(0), kOk);
  // P = (0, 1, 0), R = (-1, 0, 0), n = (0, 0, 1): a quarter turn about the transverse axis.
  const double h = std::sqrt(0.5);
  EXPECT_NEAR(adc.Mdh().getQuaternion(0), h, 1e-6);
  EXPECT_NEAR(adc.Mdh().getQuaternion(1), 0.0, 1e-6);
  EXPECT_NEAR(adc.Mdh().getQuaternion(2), 0.0, 1e-6);
  EXPECT_NEAR(adc.Mdh().getQuaternion(3), h, 1e-6);
  EXPECT_TRUE(adc.isSliceDataValid());

  // The swapped flag appears for in-plane angles of 0.02 in either direction, but not for 0.005.
  // The closing 0.0 row follows a swapped one on the same readout, so it proves that the flag is
  // also taken away again.
  struct {
    double angle;
    bool swapped;
  } const rows[] = {{0.0, false}, {0.005, false}, {-0.005, false}, {0.02, true}, {-0.02, true}, {0.0, false}};
  for (const auto& row : rows) {
    ASSERT_EQ(prep(0, row.angle), kOk);
    EXPECT_EQ(adc.Mdh().getEvalInfoMask().containsFlags(MDH_SWAPPED), row.swapped) << row.angle;
    EXPECT_DOUBLE_EQ(pos.getInPlaneRotation(), row.angle);
  }
}

// Turns the header's quaternion back into a matrix and compares it with the rotation matrix of the
// slice position. This catches a header that is consistent in itself but describes another
// orientation than the one being measured. The rows cover all three classes, ties, negative
// normals and extra angles.
TEST_F(CTFixture, HeaderQuaternionIsTheBlockRotation) {
  const double r2 = 1.0 / std::sqrt(2.0), r3 = 1.0 / std::sqrt(3.0);
  struct {
    double s, c, t, rotation, extra;
  } const rows[] = {
      {0, 0, 1, 0.0, 0.0},   {1, 0, 0, 0.0, 0.0},    {0, 1, 0, 0.0, 0.0},   {r2, r2, 0, 0.3, 0.0},
      {r2, 0, r2, 0.0, 1.0}, {0, -r2, r2, -0.7, 0.2}, {r3, r3, -r3, 2.0, 0.0}, {0.6, 0.0, -0.8, 0.0, 3.0},
      {-0.8, 0.6, 0, 0.0, -1.5},
  };
  for (const auto& row : rows) {
    prot.sliceSeries().aAt(0).normal(row.s, row.c, row.t);
    prot.sliceSeries().aAt(0).inPlaneRotation(row.rotation);
    ASSERT_EQ(prep(0, row.extra), kOk);
    double q[4];
    for (int k = 0; k < 4; ++k) q[k] = adc.Mdh().getQuaternion(k);
    double r[3][3];
    quatToMatrix(q, r);
    const sROT_MATRIX& rot = *pos.getROT_MATRIX();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(r[i][j], rot.dMat[i][j], 1e-5) << row.s << " " << row.c << " " << row.t << " [" << i << "][" << j << "]";
  }
}

// The angle is pi times strip divided by strips: strip 2 of 4 gives pi/2. A strip count below 1 is
// treated as 1, so strip 1 gives pi for both 0 and -3.
TEST_F(CTFixture, RotatingStripsAddTheirShareOfAHalfTurn) {
  struct {
    long strips;
    // The type matters: an unsigned short selects the overload that takes a strip number, whereas
    // the double passed by prep() is taken as an angle.
    unsigned short strip;
    double angle;
  } const rows[] = {{4, 0, 0.0}, {4, 2, std::numbers::pi / 2}, {4, 3, 3 * std::numbers::pi / 4},
                    {0, 1, std::numbers::pi}, {-3, 1, std::numbers::pi}, {1, 0, 0.0}};
  for (const auto& row : rows) {
    prot.sorvel().strips(row.strips);
    ASSERT_EQ(CT::prepSLICE_POS(pos, &prot, nullptr, nullptr, 0, row.strip, &adc), kOk);
    EXPECT_NEAR(pos.getInPlaneRotation(), row.angle, 1e-12) << row.strips << " " << row.strip;
  }
}

// One pitch in one TR moves the slice from 30 to 24 mm. The readout was not passed in, so its
// header has to keep its initial zeros.
TEST_F(CTFixture, WithoutReadoutOnlyThePositionIsPrepared) {
  prot.MDS().mode(4);
  prot.MDS().slices(1);
  prot.MDS().segments(1);
  ASSERT_EQ(prep(10000, 0.5, false), kOk);
  EXPECT_DOUBLE_EQ(pos.getSlicePosition().dTra, 24.0);
  EXPECT_FALSE(adc.isSliceDataValid());
  EXPECT_EQ(adc.Mdh().getQuaternion(0), 0.0);
}

// Zero length, too short a length and NaN are all detected before the position is prepared, with
// or without a readout. The classifier's own status is handed on to the caller, and one error is
// traced.
TEST_F(CTFixture, UnusableNormalFailsBeforeAnythingIsWritten) {
  const VectorPat normals[] = {{0.0, 0.0, 0.0}, {5e-7, 0.0, 0.0}, {kNaN, 0.0, 1.0}, {0.0, 1.0, kNaN}};
  for (const auto& n : normals) {
    prot.sliceSeries().aAt(0).normal(n);
    for (bool bReadout : {true, false}) {
      mrfw::trace::Capture cap;
      EXPECT_EQ(prep(0, 0.0, bReadout), kClassFailed) << n.dSag;
      EXPECT_EQ(errorTraces(cap), 1);
      EXPECT_FALSE(pos.isPrepared());
      EXPECT_FALSE(adc.isSliceDataValid());
    }
  }
  // Just long enough, but all components within the tie tolerance: classified transverse, whose
  // phase direction would divide by zero. The position is prepared, the header left alone.
  prot.sliceSeries().aAt(0).normal(1e-6, 0.0, 0.0);
  mrfw::trace::Capture cap;
  EXPECT_EQ(prep(0), kClassFailed);
  EXPECT_EQ(errorTraces(cap), 1);
  // Unlike in the loop above, the failure comes later here, so a failing status does not prove
  // that pos is untouched.
  EXPECT_TRUE(pos.isPrepared());
  EXPECT_FALSE(adc.isSliceDataValid());
  for (int k = 0; k < 4; ++k) EXPECT_EQ(adc.Mdh().getQuaternion(k), 0.0);
}

// ----------------------------------------------------------------------------------------------
TEST(CTAdjUpdate, StoredXorFifteen) {
  MrProt prot;
  prot.MDS().adjustmentUpdate(0);
  EXPECT_EQ(CT::ADJ_UPDATE(static_cast<const MrProt*>(&prot)), 15);
  EXPECT_EQ(CT::ADJ_UPDATE(&prot, 8), 8);
  EXPECT_EQ(prot.MDS().adjustmentUpdate(), 7);
  EXPECT_EQ(CT::ADJ_UPDATE(&prot, 15), 15);
  EXPECT_EQ(prot.MDS().adjustmentUpdate(), 0);
}

// ----------------------------------------------------------------------------------------------
MrProt continuousTableProtocol() {
  // The smallest set of changes to a default protocol that passes the check; each table row below
  // alters this starting point.
  MrProt p;
  p.MDS().mode(4);
  p.NavigatorParam().mode(4);
  return p;
}

// Each failing row changes the accepted protocol to violate one requirement, so the failure can be
// pinned on that change. Some limits depend on the slice mode: single shot allows 3 concatenations
// and distortion correction, while interleaved is refused with either. With the table not moving,
// even 3D passes.
TEST(CTTryProt, EveryRequirementOfTheMovingTable) {
  mrfw::trace::setEcho(false);
  struct Row {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(MrProt&);
    NLS_STATUS expected;
  };
  const Row table[] = {
      {"all met", [](MrProt&) {}, kOk},
      {"navigator 16", [](MrProt& p) { p.NavigatorParam().mode(16); }, kOk},
      {"single shot with concatenations", [](MrProt& p) { p.kSpace().multiSliceMode(SEQ::MSM_SINGLESHOT); p.concatenations(3); }, kOk},
      {"single shot with distortion correction", [](MrProt& p) { p.kSpace().multiSliceMode(SEQ::MSM_SINGLESHOT); p.distortionCorrFilter().mode(2); }, kOk},
      {"PAT with integrated reference lines", [](MrProt& p) { p.PAT().PATMode(SEQ::PAT_MODE_KSPACE); p.PAT().RefScanMode(SEQ::PAT_REF_SCAN_INPLACE); }, kOk},
      {"not moving, 3D", [](MrProt& p) { p.MDS().mode(1); p.kSpace().dimension(SEQ::DIM_3); }, kOk},
      {"3D", [](MrProt& p) { p.kSpace().dimension(SEQ::DIM_3); }, kSeqError},
      {"2 averages", [](MrProt& p) { p.averages(2); }, kSeqError},
      {"sequential", [](MrProt& p) { p.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL); }, kSeqError},
      {"interleaved with concatenations", [](MrProt& p) { p.concatenations(2); }, kSeqError},
      {"intro", [](MrProt& p) { p.intro(true); }, kSeqError},
      {"2 phases", [](MrProt& p) { p.physiology().phases(2); }, kSeqError},
      {"navigator 0", [](MrProt& p) { p.NavigatorParam().mode(0); }, kSeqError},
      {"triggered", [](MrProt& p) { p.physiology().setPhysioMode(SEQ::SIGNAL_EKG, 2); }, kSeqError},
      {"SWI", [](MrProt& p) { p.SWI(true); }, kSeqError},
      {"travelling saturation", [](MrProt& p) { p.tSat().on(true); }, kSeqError},
      {"prescan normalize", [](MrProt& p) { p.preScanNormalizeFilter().on(true); }, kSeqError},
      {"BiFiC", [](MrProt& p) { p.BiFiCFilter().on(true); }, kSeqError},
      {"normalize", [](MrProt& p) { p.normalizeFilter().on(true); }, kSeqError},
      {"distortion correction", [](MrProt& p) { p.distortionCorrFilter().mode(2); }, kSeqError},
      {"PAT with separate reference", [](MrProt& p) { p.PAT().PATMode(SEQ::PAT_MODE_KSPACE); p.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA); }, kSeqError},
  };
  for (const auto& row : table) {
    // Built anew for every row, because changes made to a shared protocol would pile up and make
    // later rows fail for the wrong reason.
    MrProt p = continuousTableProtocol();
    row.change(p);
    // The trace flag must not influence the result. It only decides whether a refusal leaves one
    // error line or none, and an accepted protocol stays silent in both cases.
    for (bool bTrace : {false, true}) {
      mrfw::trace::Capture cap;
      EXPECT_EQ(CT::fCTTryProt(&p, bTrace), row.expected) << row.what;
      EXPECT_EQ(errorTraces(cap), bTrace && row.expected != kOk ? 1 : 0) << row.what;
    }
  }
}

} // namespace
