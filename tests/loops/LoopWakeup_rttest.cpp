// Real-time build: the first imaging call after a respiratory trigger carries the wake-up bit.
#include "loops/SLFB.h"

#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<long> g_modes;

NLS_STATUS kernel(MrProt*, SeqLim*, SeqExpo*, long mode, long, long, long) {
  g_modes.push_back(mode);
  return SEQU_NORMAL;
}

TEST(LoopRealTime, WakeupBitOnTheFirstCallAfterARespiratoryTrigger) {
  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
  SLFB loop;
  sREADOUT adc;
  sSLICE_POS slc[2];
  prot.sliceSeries().size(2);
  prot.tr()[0] = 10000;
  prot.physiology().setPhysioMode(SEQ::SIGNAL_RESPIRATION, SEQ::METHOD_TRIGGERING);
  loop.setlMultiSliceForm(2);
  loop.setLinesToMeasure(2);
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  g_modes.clear();
  ASSERT_TRUE(loop.run_new(kernel, &prot, &lim, &expo, slc, &adc));
  // Per line: one waiting pass (N_resp = 0) over both slices, then the triggered pass.
  EXPECT_EQ(g_modes, (std::vector<long>{0x40, 0x40, 0x24, 0x4, 0x40, 0x40, 0x24, 0x4}));
}

} // namespace
