// Radial reordering: every entry of the 3D table once, shots of the given length ordered by the
// angle around the k-space centre and measured from the centre outwards, with the table flags.
#include "protocol/MrProt.h"
#include "reorder/ReorderInfoRadial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace {

struct RadialCase {
  long lines;
  long partitions;
  bool elliptical;
  // Counts table entries, not lines: one shot may mix partitions.
  long linesPerShot;
};

class RadialTable : public ::testing::TestWithParam<RadialCase> {};

TEST_P(RadialTable, EveryEntryOnceInAngleOrderedShots) {
  const RadialCase& c = GetParam();
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.kSpace().phaseEncodingLines(c.lines);
  prot.kSpace().partitions(c.partitions);
  prot.kSpace().ellipticalScanning(c.elliptical);
  // The Cartesian table of the same protocol gives the expected entry count, since radial ordering
  // may only rearrange entries.
  ReorderInfoKESP plain(0x20000, -1);
  ASSERT_TRUE(plain.reorder3dE(&prot, nullptr));

  ReorderInfoRadial r(0x20000, -1);
  r.setlLinesPerShot(c.linesPerShot);
  ASSERT_TRUE(r.reorderRadial(&prot, nullptr));
  const long n = r.getNoOfReorderIndices();
  ASSERT_EQ(n, plain.getNoOfReorderIndices());
  // Rounded up so that a partly filled last shot counts: 47 entries at 200 per shot give 246 / 200
  // = 1.
  EXPECT_EQ(r.getNoOfShots(), (n + c.linesPerShot - 1) / c.linesPerShot);

  std::set<std::pair<long, long>> seen;
  const double cl = c.lines / 2.0, cp = c.partitions / 2.0;
  // atan2 stays within -pi to pi, so -10 and 10 lie outside every angle and the first comparison
  // holds.
  double lastShotMax = -10.0;
  for (long s = 0; s * c.linesPerShot < n; ++s) {
    double shotMin = 10.0, shotMax = -10.0, lastRadius = -1.0;
    for (long i = s * c.linesPerShot; i < std::min(n, (s + 1) * c.linesPerShot); ++i) {
      const long l = r.getLinNo(i), p = r.getParNo(i);
      EXPECT_TRUE(seen.insert({l, p}).second) << "line " << l << " partition " << p << " twice";
      const double x = (l - r.getKSCenterLin()) / cl, y = (p - r.getKSCenterPar()) / cp;
      EXPECT_NEAR(r.getRadialAngle(i), std::atan2(y, x), 1e-12);
      const double radius = x * x + y * y;
      // Equal radii may follow each other, and the start value -1 admits the centre at 0.
      EXPECT_GE(radius, lastRadius) << "shot " << s << " goes outwards";
      lastRadius = radius;
      shotMin = std::min(shotMin, r.getRadialAngle(i));
      shotMax = std::max(shotMax, r.getRadialAngle(i));
    }
    // Neighbouring shots may share an angle, because entries on one ray can fall into both.
    EXPECT_GE(shotMin, lastShotMax) << "shot " << s << " follows the previous one in angle";
    lastShotMax = shotMax;
  }
  EXPECT_TRUE(r.isFirstScanInSlice(0));
  EXPECT_TRUE(r.isLastScanInSlice(n - 1));
  long phaseFT = 0;
  for (long i = 0; i < n; ++i) phaseFT += r.isPhaseFT(i) ? 1 : 0;
  EXPECT_EQ(phaseFT, c.partitions) << "one phase FT per partition";
}

// One entry per shot leaves pure angle order; 200 per shot exceeds the table and leaves pure
// radius order.
INSTANTIATE_TEST_SUITE_P(Cases, RadialTable,
                         ::testing::Values(RadialCase{8, 8, false, 8}, RadialCase{16, 8, true, 5},
                                           RadialCase{12, 4, true, 1}, RadialCase{8, 8, true, 200}));

TEST(ReorderInfoRadial, SettingsStoredAndBadProtocolRefused) {
  ReorderInfoRadial r;
  r.seteRadialMode(2);
  r.setdRelCentralKSpaceSize(0.25);
  EXPECT_EQ(r.geteRadialMode(), 2);
  EXPECT_DOUBLE_EQ(r.getdRelCentralKSpaceSize(), 0.25);
  // No table is built yet, so index 0 reads as zero.
  EXPECT_DOUBLE_EQ(r.getRadialAngle(0), 0.0);
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.kSpace().phaseEncodingLines(0);
  EXPECT_FALSE(r.reorderRadial(&prot, nullptr));
  EXPECT_EQ(r.getNoOfReorderIndices(), 0);
}

} // namespace
