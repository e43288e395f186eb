// The loop's continuous-table geometry: the slice moves with the table at the protocol's speed,
// the readout header carries the moved slice; failures leave the header as it was. Limits and
// protocol lent to prep need not outlive it.
#include "loops/SeqLoop.h"

#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/MdhFlags.h"
#include "rt/mrfw/Codes.h"
#include "rt/sREADOUT.h"
#include "rt/sSLICE_POS.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr NLS_STATUS kOk = 0x28140001u;

// Mode 4, one slice pitch (5 mm x 1.5) per 2 TRs of 10 ms towards the reference position.
MrProt movingTableProtocol() {
  MrProt prot;
  prot.sliceSeries().size(2);
  for (long i = 0; i < 2; ++i) {
    prot.sliceSeries().aAt(i).thickness(5.0);
    prot.sliceSeries().aAt(i).position(10.0 * double(i), -20.0, 30.0);
  }
  prot.sliceGroupList().size(1);
  prot.sliceGroupList()[0].distanceFactor(0.5);
  prot.tr()[0] = 10000;
  prot.MDS().mode(4);
  prot.MDS().slices(1);
  prot.MDS().segments(2);
  prot.MDS().refTablePosition(200.0);
  prot.scanRegionPos({0.0, 0.0, 50.0});
  return prot;
}

TEST(LoopSlicePos, SliceMovesWithTheTable) {
  MrProt prot = movingTableProtocol();
  SeqLim lim;
  sSLICE_POS slc;
  sREADOUT adc;
  struct Row {
    long mode;
    double ref;
    long index, time;
    double tra; // expected transverse position
  };
  const Row rows[] = {
      {4, 200.0, 1, 0, 30.0},           // time 0: no shift
      {4, 200.0, 1, 20000, 30.0 - 7.5}, // one pitch per 2 TRs, towards the reference
      {4, 200.0, 0, 50000, 30.0 - 18.75},
      {4, 50.0, 1, 20000, 30.0 - 7.5},  // reference at the scan region: the same side
      {4, 0.0, 1, 20000, 30.0 + 7.5},   // reference behind the scan region: the other way
      {1, 200.0, 1, 20000, 30.0},       // the table stands outside mode 4
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.mode << " " << r.ref << " " << r.index << " " << r.time);
    prot.MDS().mode(r.mode);
    prot.MDS().refTablePosition(r.ref);
    slc.setSliceIndex(r.index);
    ASSERT_EQ(SeqLoop::prepSLICE_POS(slc, &prot, &lim, nullptr, r.time, 0.0, &adc), kOk);
    EXPECT_NEAR(slc.getSlicePosition().dTra, r.tra, 1e-9);
    EXPECT_NEAR(slc.getSlicePosition().dSag, 10.0 * double(r.index), 1e-9);
    EXPECT_NEAR(adc.Mdh().getSlicePosition(2), r.tra, 1e-4);
    EXPECT_NEAR(adc.Mdh().getSlicePosition(1), -20.0, 1e-4);
    EXPECT_TRUE(adc.isSliceDataValid());
    EXPECT_DOUBLE_EQ(prot.sliceSeries().aAt(r.index).position().dTra, 30.0) << "the protocol keeps its slice";
  }
}

TEST(LoopSlicePos, RotationGivesQuaternionAndSwappedFlag) {
  MrProt prot = movingTableProtocol();
  SeqLim lim;
  struct Row {
    double angle;
    bool swapped;
  };
  const Row rows[] = {{0.0, false}, {0.005, false}, {0.02, true}, {-0.02, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.angle);
    sSLICE_POS slc;
    sREADOUT adc;
    ASSERT_EQ(SeqLoop::prepSLICE_POS(slc, &prot, &lim, nullptr, 0, r.angle, &adc), kOk);
    EXPECT_DOUBLE_EQ(slc.getInPlaneRotation(), r.angle);
    // Rows phase (sin t, cos t, 0), read (-cos t, sin t, 0), slice (0, 0, 1): a turn by
    // pi/2 - t about the slice axis.
    const double half = std::numbers::pi / 4.0 - r.angle / 2.0;
    const MdhProxy& mdh = adc.Mdh();
    EXPECT_NEAR(mdh.getQuaternion(0), std::cos(half), 1e-6);
    EXPECT_NEAR(mdh.getQuaternion(1), 0.0, 1e-6);
    EXPECT_NEAR(mdh.getQuaternion(2), 0.0, 1e-6);
    EXPECT_NEAR(mdh.getQuaternion(3), std::sin(half), 1e-6);
    EXPECT_EQ(mdh.getEvalInfoMask().containsFlags(MDH_SWAPPED), r.swapped);
  }
}

TEST(LoopSlicePos, FailuresLeaveTheHeaderAlone) {
  SeqLim lim;
  struct Row {
    const char* what;
    void (*change)(MrProt&, sSLICE_POS&);
    NLS_STATUS status;
  };
  const Row rows[] = {
      {"index outside the series", [](MrProt&, sSLICE_POS& s) { s.setSliceIndex(2); }, mrfw::rt::kSliceInvalid},
      {"negative index", [](MrProt&, sSLICE_POS& s) { s.setSliceIndex(-1); }, mrfw::rt::kSliceInvalid},
      {"zero normal", [](MrProt& p, sSLICE_POS&) { p.sliceSeries().aAt(0).normal(VectorPat{0.0, 0.0, 0.0}); },
       mrfw::rt::kSliceInvalid},
      {"first TR 0", [](MrProt& p, sSLICE_POS&) { p.tr()[0] = 0; }, SEQU_ERROR},
      {"no slice group", [](MrProt& p, sSLICE_POS&) { p.sliceGroupList().size(0); }, SEQU_ERROR},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MrProt prot = movingTableProtocol();
    sSLICE_POS slc;
    r.change(prot, slc);
    sREADOUT adc;
    EXPECT_EQ(SeqLoop::prepSLICE_POS(slc, &prot, &lim, nullptr, 20000, 0.0, &adc), r.status);
    EXPECT_FALSE(adc.isSliceDataValid());
    EXPECT_EQ(adc.Mdh().getSlicePosition(2), 0.0);
  }
  sSLICE_POS slc;
  EXPECT_EQ(SeqLoop::prepSLICE_POS(slc, nullptr, &lim, nullptr, 0, 0.0, nullptr), SEQU_ERROR);
}

TEST(LoopLentObjects, QueriesAfterPrepReachNeitherLimitsNorProtocol) {
  // The trigger-halt time and the event trace after the caller's protocol and limits are gone
  // (the sanitizer reports any access).
  SeqLoop loop;
  SeqExpo expo;
  auto prot = std::make_unique<MrProt>();
  prot->tr()[0] = 10000;
  prot->physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  prot->physiology().triggerDelay(SEQ::SIGNAL_EKG, 20000);
  auto lim = std::make_unique<SeqLim>();
  lim->getSeqDebugMode().setMask(0x100010u);
  ASSERT_TRUE(loop.prep(prot.get(), lim.get(), &expo));
  long neg = 0;
  ASSERT_TRUE(loop.TrTiFillTimes(prot.get(), lim.get(), &expo, 4000, 1, 0, 0, 0, 0, &neg));
  lim.reset();
  prot.reset();
  EXPECT_GT(loop.getdScanTimeTrigHalt(0), 0.0);
  mrfw::trace::setEcho(false);
  mrfw::trace::Capture cap;
  loop.ShowEvent("after prep");
  const auto texts = cap.texts(mrfw::trace::Sink::MrTrace);
  ASSERT_EQ(texts.size(), 1u) << "the debug mask as prep found it";
  EXPECT_EQ(texts[0], "SeqLoop::ShowEvent: after prep");
}

} // namespace
