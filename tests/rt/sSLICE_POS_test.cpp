/*
 * Turns slice geometry into rotation matrices, slice order and offsets, and then into the
 * frequency and phase of pulses and readouts. A slice is prepared into a position first, and the
 * frequency objects combine that position with a gradient amplitude. A set and a neg object work
 * as a pair, the second undoing the phase of the first. A last test covers the synchronisation
 * events.
 */
#include "rt/sSLICE_POS.h"

#include "protocol/MrProt.h"
#include "rt/sFREQ_PHASE.h"
#include "rt/sGRAD_PULSE.h"
#include "rt/sREADOUT.h"
#include "rt/sRF_PULSE.h"
#include "rt/sSYNC.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Rows are the patient axes sagittal, coronal and transverse. Columns are phase, read and slice
// normal, in that order.
void expectColumn(const sSLICE_POS& s, int c, VectorPat v) {
  const auto& m = s.getROT_MATRIX()->dMat;
  EXPECT_NEAR(m[0][c], v.dSag, 1e-12) << "column " << c;
  EXPECT_NEAR(m[1][c], v.dCor, 1e-12) << "column " << c;
  EXPECT_NEAR(m[2][c], v.dTra, 1e-12) << "column " << c;
}
} // namespace

TEST(sSLICE_POS, RotationMatrixByOrientationClass) {
  const double r2 = 1.0 / std::sqrt(2.0);
  struct Case {
    VectorPat normal, phase, read;
  };
  // In each row the read direction is normal x phase. For the transverse slice, (0, 0, 1) x (0, 1,
  // 0) gives (-1, 0, 0).
  const Case cases[] = {
      {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},           // transverse
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},           // coronal: P = (nc, -ns, 0)
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},            // sagittal: P = (-nc, ns, 0)
      {{r2, r2, 0}, {r2, -r2, 0}, {0, 0, -1}},      // tie sagittal/coronal: coronal
      {{0, r2, r2}, {0, r2, -r2}, {-1, 0, 0}},      // tie coronal/transverse: transverse
  };
  MrProt prot;
  for (const auto& c : cases) {
    Slice sl;
    sl.normal(c.normal);
    sSLICE_POS pos;
    ASSERT_TRUE(pos.prep(&prot, nullptr, sl, 0));
    expectColumn(pos, 0, c.phase);
    expectColumn(pos, 1, c.read);
    expectColumn(pos, 2, c.normal);
  }
  // In-plane rotation by pi/2 turns the phase direction onto minus the read direction.
  Slice sl;
  // acos(0) is pi / 2. The read direction turns along with the phase direction and lands on the
  // former phase axis.
  sl.inPlaneRotation(std::acos(0.0));
  sSLICE_POS pos;
  ASSERT_TRUE(pos.prep(&prot, nullptr, sl, 0));
  expectColumn(pos, 0, {1, 0, 0});
  expectColumn(pos, 1, {0, 1, 0});

  // A normal of length zero gives no direction, so preparation fails, even on a position that was
  // prepared before.
  sl.normal(0, 0, 0);
  EXPECT_FALSE(pos.prep(&prot, nullptr, sl, 3));
  EXPECT_EQ(pos.getNLSStatus(), 0xE8250021u);
}

TEST(sSLICE_POS, ArrayFollowsTheChronologicalOrder) {
  MrProt prot;
  prot.sliceSeries().size(4);
  for (long i = 0; i < 4; ++i) prot.sliceSeries().aAt(i).position(0, 0, 10.0 * i);
  prot.sliceSeries().mode(SEQ::SO_MODE_INTERLEAVED);
  sSLICE_POS slc[128];
  ASSERT_EQ(fSUPrepSlicePosArray(&prot, nullptr, slc), 0x28140001u);
  // Interleaving plays the even slices first, then the odd ones. The array is in playing order, so
  // entry 1 holds slice 2, with a shift of 20 mm.
  const long expected[] = {0, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(slc[i].getSliceIndex(), expected[i]);
    EXPECT_DOUBLE_EQ(slc[i].getSliceShift(), 10.0 * expected[i]);
  }
  // One slice more than the array holds is refused with a code and a console message.
  prot.sliceSeries().size(129);
  mrfw::trace::Capture capture;
  EXPECT_EQ(fSUPrepSlicePosArray(&prot, nullptr, slc), 0xEE14000Du);
  EXPECT_NE(capture.console().find("fSUPrepSlicePosArray: 129 slices are more than the 128 slice positions"),
            std::string::npos)
      << capture.console();
}

TEST(sFREQ_PHASE, SetAndNegForRFAndReadout) {
  MrProt prot;
  Slice sl;
  sl.position(12.0, 20.0, 30.0); // transverse: read -x, phase +y, slice +z
  sl.phaseFOV(200.0);
  sl.thickness(40.0);
  sSLICE_POS pos;
  ASSERT_TRUE(pos.prep(&prot, nullptr, sl, 0));

  sRF_PULSE_SINC rf("RF");
  rf.setDuration(2000);
  rf.setSamples(200);
  rf.setFlipAngle(30.0);
  rf.setThickness(5.0);
  rf.setInitialPhase(45.0);
  ASSERT_TRUE(rf.prepSinc(&prot, nullptr));
  sFREQ_PHASE set, neg;
  ASSERT_TRUE(set.prepSet(pos, rf));
  ASSERT_TRUE(neg.prepNeg(pos, rf));
  const double g = 42577481.0;
  // Frequency is g times gradient times offset along the normal, 30 mm. The two factors of 1e-3
  // convert mT to tesla and mm to metres.
  EXPECT_NEAR(set.getdFrequency(), g * rf.getGSAmplitude() * 1e-3 * 30.0 * 1e-3, 1e-6);
  EXPECT_DOUBLE_EQ(set.getdPhase(), 45.0);
  // The neg object returns the frequency to zero and takes back the 45 degrees, so the pulse
  // leaves no phase behind.
  EXPECT_DOUBLE_EQ(neg.getdFrequency(), 0.0);
  EXPECT_DOUBLE_EQ(neg.getdPhase(), -45.0);
  EXPECT_TRUE(neg.isReset());

  sGRAD_PULSE_RO ro;
  ro.setAmplitude(5.0);
  sREADOUT adc;
  ASSERT_TRUE(set.prepSet(pos, adc, ro, 10, -2));
  EXPECT_NEAR(set.getdFrequency(), g * 5.0 * 1e-3 * (-12.0) * 1e-3, 1e-6);
  // One full turn from the line (10 * 20 / 200) less one and a half from the partition (2 * 30 /
  // 40), so -180 degrees.
  EXPECT_NEAR(set.getdPhase(), 360.0 * (10 * 20.0 / 200.0 - 2 * 30.0 / 40.0), 1e-9);
  set.increasePhase(50.0);
  // Adds to the prepared value: -180 + 50 = -130 degrees.
  EXPECT_NEAR(set.getdPhase(), 360.0 * (1.0 - 1.5) + 50.0, 1e-9);
  ASSERT_TRUE(neg.prepNeg(pos, adc, ro, 10, -2));
  // Built from the geometry again, so the 50 degrees added to the set object are not taken back
  // here: the result is +180.
  EXPECT_NEAR(neg.getdPhase(), -360.0 * (1.0 - 1.5), 1e-9);
}

TEST(sSYNC, OscillatorAndWakeUp) {
  sSYNC_OSC osc("Osc0");
  EXPECT_TRUE(osc.prep(0, 10));
  EXPECT_EQ(osc.getDuration(), 10);
  EXPECT_EQ(osc.getChannel(), 0);
  EXPECT_TRUE(osc.prep(1, 50));
  EXPECT_EQ(osc.getChannel(), 1);
  // A pulse of zero duration is refused.
  EXPECT_FALSE(osc.prep(0, 0));
  sSYNC_WAKEUP wake("WakeUp");
  wake.m_lDuration = 30;
  EXPECT_EQ(wake.getDuration(), 30);
  EXPECT_STREQ(wake.getIdent(), "WakeUp");
  RTEvent ev;
  ev.setIdent("an ident that is longer than thirty-one characters");
  // A longer name is cut to 31 characters.
  EXPECT_EQ(std::string(ev.getIdent()).size(), 31u);
}
