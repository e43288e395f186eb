// marlo's TE grid: the step grows with the echo time; rounding is to the nearest grid point (halves
// up) and a needed TE matches a wanted one within [wanted - step/2, wanted + step/2).
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include <gtest/gtest.h>

namespace {

TEST(TEGrid, StepRoundingAndMatch) {
  struct Step {
    long te, inc;
  };
  for (const Step& s : {Step{0, 100}, Step{9999, 100}, Step{10000, 1000}, Step{999999, 1000}, Step{1000000, 10000}})
    EXPECT_EQ(getMyTEInc(s.te, 3), s.inc) << s.te;

  struct Round {
    long te, grid;
  };
  for (const Round& r : {Round{9949, 9900}, Round{9950, 10000}, Round{10400, 10000}, Round{10500, 11000},
                         Round{1234567, 1230000}, Round{1235000, 1240000}, Round{50, 100}, Round{0, 0}})
    EXPECT_EQ(getMyTE(r.te, 0), r.grid) << r.te;

  struct Match {
    long wanted, needed;
    bool ok;
  };
  for (const Match& m : {Match{10000, 9500, true}, Match{10000, 10499, true}, Match{10000, 10500, false},
                         Match{10000, 9499, false}, Match{10000, 10400, true}, Match{5000, 5049, true},
                         Match{5000, 5050, false}, Match{5000, 4950, true}})
    EXPECT_EQ(checkMyTE(m.wanted, m.needed, 0), m.ok) << m.wanted << " " << m.needed;
}

} // namespace
