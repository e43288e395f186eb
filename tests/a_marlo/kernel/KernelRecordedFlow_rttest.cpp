// Flow compensation as played in the real-time build: the read and slice first moments of the
// recorded gradients vanish at every echo centre (2D slice pairs with VERSE refocusing pulses, 3D
// readout pairs, single-slab slice pairs at the centre partition).
#include "KernelRun.h"

#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using mrfw::rt::Axis;

TEST(MARLOKernelRecordedFlowRT, PlayedFirstMomentsVanishAtTheEchoes) {
  struct Row {
    const char* pszName;
    long lPartitions;
    bool bSingleSlab, bRO;
    double dVerseFactor;
  };
  for (const Row& r : {Row{"2D slice, VERSE 2", 0, false, false, 2.0}, Row{"3D readout", 8, false, true, 0.0},
                       Row{"single slab slice", 16, true, false, 0.0}}) {
    SCOPED_TRACE(r.pszName);
    kerneltest::Train t;
    t.dVerseFactor = r.dVerseFactor;
    if (r.lPartitions > 0) {
      t.s.prot.kSpace().dimension(SEQ::DIM_3);
      t.s.prot.kSpace().partitions(r.lPartitions);
    }
    if (r.bSingleSlab) {
      t.k.applySINGLE_SLAB_3D(true);
      t.k.setPhaseEncodeConstSpoilMoment(1.0);
    }
    t.s.prot.flowComp()[0] = r.bRO ? SEQ::FLOW_COMPENSATION_READOUT_ONLY : SEQ::FLOW_COMPENSATION_SLICESEL_ONLY;
    if (r.bRO)
      t.k.setFlowCompRO(1);
    else
      t.k.setFlowCompSS(1);
    ASSERT_TRUE(t.prepare(4)) << std::hex << "0x" << t.k.getNLSStatus();
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << std::hex << "0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0);
    const auto readouts = run.readouts();
    ASSERT_EQ(readouts.size(), 4u);
    const std::vector<double> c = run.rfCentres();
    for (long e = 0; e < 4; ++e) {
      const double tEcho = run.echoCentre(readouts[size_t(e)]);
      const auto m = kerneltest::echoMoments(run, r.bRO ? Axis::Read : Axis::Slice, c, e, tEcho);
      const bool bCentre = t.reorder.getParNo(e) == t.reorder.getKSCenterPar();
      if (r.bRO || r.lPartitions == 0 || bCentre) {
        EXPECT_NEAR(m.m0, 0.0, 1e-3) << "echo " << e;
        EXPECT_NEAR(m.m1, 0.0, 1.0) << "echo " << e;
      }
    }
  }
}

} // namespace
