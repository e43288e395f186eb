// The switches travel inside the protocol: the host writes them (flags as 1 / -1), the real-time
// object reads them back at every preparation.
#include "MekanoSession.h"

#include <gtest/gtest.h>

namespace {

#ifdef SEQ_REALTIME
// The four doubles are written from offset 424 down to 400, so index 0 must read -4.0 and index 3
// must read 1.5. One of the flags is -1, and a single getter has to answer false.
TEST(MekanoProtocolParams, RealTimeReadsTheProtocol) {
  MekanoSession s;
  MrNavigatorParam& n = s.prot.NavigatorParam();
  n.setLong(220, 9);
  n.setLong(224, 1);
  n.setLong(228, -1);
  n.setLong(232, 1);
  n.setLong(236, 1);
  n.setDouble(424, -4.0);
  n.setDouble(416, 0.5);
  n.setDouble(408, 4.0);
  n.setDouble(400, 1.5);
  s.m->setMekanoParams(&s.prot);
  EXPECT_EQ(s.m->getMaxKyKzImages(), 9);
  EXPECT_TRUE(s.m->getUseWeightAlgorithm1());
  EXPECT_TRUE(s.m->getMekanoSwitch(0));
  EXPECT_TRUE(s.m->getMekanoSwitch(1));
  EXPECT_FALSE(s.m->getMekanoSwitch(2));
  EXPECT_EQ(s.m->getReorderWeightParameter(0), -4.0);
  EXPECT_EQ(s.m->getReorderWeightParameter(3), 1.5);
}

// Without setMekanoParams the object keeps -11.0 and 0.0, values that differ from those the
// protocol test writes.
TEST(MekanoProtocolParams, RealTimeKeepsTheConstructorValuesUntilThen) {
  MekanoSession s;
  EXPECT_EQ(s.m->getReorderWeightParameter(0), -11.0);
  EXPECT_EQ(s.m->getReorderWeightParameter(3), 0.0);
  EXPECT_FALSE(s.m->getTTCDialogEnabled());
}
#else
// The host overwrites rather than reads: the 5 stored at 236 comes back as -1, and 408 receives
// 6.0.
TEST(MekanoProtocolParams, HostWritesWhatItRead) {
  MekanoSession s;
  s.prot.NavigatorParam().setLong(236, 5);
  s.m->setMekanoParams(&s.prot);
  EXPECT_EQ(s.prot.NavigatorParam().getLong(236), -1);
  EXPECT_EQ(s.prot.NavigatorParam().getDouble(408), 6.0);
}
#endif

} // namespace
