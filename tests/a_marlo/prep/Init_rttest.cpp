// The real-time object's initialisation: the subset without registry, card and dialog amplitudes
// declares the same limits and returns the initialisation's success code.
#include "RuDaviduz/MrImaging/seq/a_marlo/a_marlo_prep.h"

#include "limits/SeqLim.h"

#include <gtest/gtest.h>

namespace {

TEST(MarloInitRealTime, DeclaresTheLimitsAndSucceeds) {
  SeqLim lim;
  EXPECT_EQ(fSEQInit(&lim), NLS_STATUS(0x28140002));
  EXPECT_EQ(lim.getBaseResolution().getMax(), 1024);
  EXPECT_EQ(lim.getBaseResolution().getDef(), 256);
  EXPECT_EQ(lim.getTR()[0].getMax(), 16000000);
  EXPECT_EQ(lim.getTE()[31].getDef(), 32000);
}

} // namespace
