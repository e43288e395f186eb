// The physiology cycle of a signal from the simulated physiology: its period with no spread, and
// false for a signal that is absent or not simulated.
#include "config/System.h"
#include "sequtil/SUMeas.h"

#include <gtest/gtest.h>

namespace {

TEST(SUMeas, AverageCycleOfTheSimulatedSignal) {
  auto& pmu = mrfw::cfg::system().pmu;
  pmu.signals[0].period_ms = 850.0; // ECG
  pmu.signals[1].present = false;   // pulse
  struct Row {
    long signal;
    bool ok;
    double average;
  };
  for (const Row& r : {Row{2, true, 850.0}, Row{16, true, 4000.0}, Row{4, false, -1.0}, Row{1, false, -1.0},
                       Row{3, false, -1.0}}) {
    double avg = -1.0, dev = -1.0;
    EXPECT_EQ(fSUGetAvgCycleAndStdDev(nullptr, avg, dev, r.signal), r.ok) << r.signal;
    EXPECT_DOUBLE_EQ(avg, r.average) << r.signal;
    EXPECT_DOUBLE_EQ(dev, r.ok ? 0.0 : -1.0) << r.signal;
  }
}

} // namespace
