// Flow compensation as played: trains with readout and slice flow compensation (2D, 3D and single
// slab 3D, plain and VERSE refocusing pulses) run into the recorder, and the zeroth and first moments of the
// recorded read and slice gradients are read at every echo centre from the played timeline
// ((mT/m)·us and (mT/m)·us²; the uncompensated first moments are of the order of 1e7).
#include "KernelRun.h"

#include "rt/mrfw/Recorder.h"
#include "sequtil/GSL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kerneltest::echoMoments;
using kerneltest::Train;
using mrfw::rt::Axis;

// The kernel's flow compensation (readout, slice; pair or fast form) and the protocol's selection
// alike.
void setFlowCompensation(Train& t, bool bRO, bool bSS, bool bFast) {
  t.s.prot.flowComp()[0] = bRO ? SEQ::FLOW_COMPENSATION_READOUT_ONLY
                               : (bSS ? SEQ::FLOW_COMPENSATION_SLICESEL_ONLY : SEQ::FLOW_COMPENSATION_NO);
  t.k.setFlowCompRO(bRO ? 1 : 0);
  t.k.setFlowCompROFast(bFast ? 1 : 0);
  t.k.setFlowCompSS(bSS ? 1 : 0);
  t.k.setFlowCompSSFast(bFast ? 1 : 0);
}

// With the pair forms of flow compensation, the read and slice gradients as played have no first
// moment at any echo centre; the zeroth moment there is 0 (slice: the partition's encoding in 3D).
// In 3D the slice pairs carry the partition encoding, whose own first moment is left: the slice
// first moment is 0 at the echoes of the centre partition. The single-lobe (fast) forms null the
// zeroth moment only. The uncompensated train is the control.
TEST(MARLOKernelRecordedFlow, PlayedFirstMomentsVanishAtEveryEchoCentre) {
  struct Row {
    const char* pszName;
    long lPartitions; // 0: 2D
    bool bRO, bSS, bFast;
    double dVerseFactor;
    long lEchoes;
    bool bSingleSlab = false;
  };
  const Row aRows[] = {
      {"2D none", 0, false, false, false, 0.0, 4},
      {"2D readout", 0, true, false, false, 0.0, 4},
      {"2D slice", 0, false, true, false, 0.0, 4},
      {"2D slice, one echo", 0, false, true, false, 0.0, 1},
      {"2D slice, 8 echoes", 0, false, true, false, 0.0, 8},
      {"2D readout, VERSE 2", 0, true, false, false, 2.0, 4},
      {"2D slice, VERSE 2", 0, false, true, false, 2.0, 4},
      {"2D slice, VERSE 3", 0, false, true, false, 3.0, 4},
      {"2D slice fast, VERSE 2", 0, false, true, true, 2.0, 4},
      {"3D readout", 8, true, false, false, 0.0, 4},
      {"3D slice", 8, false, true, false, 0.0, 4},
      {"3D slice, VERSE 2", 8, false, true, false, 2.0, 4},
      {"3D slice, one echo", 8, false, true, false, 0.0, 1},
      {"3D slice fast", 8, false, true, true, 0.0, 4},
      {"3D slice fast, VERSE 2", 16, false, true, true, 2.0, 8},
      {"3D readout, VERSE 2", 8, true, false, false, 2.0, 4},
      {"3D none, VERSE 3", 8, false, false, false, 3.0, 4},
      {"single slab none", 16, false, false, false, 0.0, 4, true},
      {"single slab readout", 16, true, false, false, 0.0, 4, true},
      {"single slab slice", 16, false, true, false, 0.0, 4, true},
      {"single slab slice fast", 16, false, true, true, 0.0, 4, true},
      {"single slab slice, VERSE 2", 16, false, true, false, 2.0, 4, true},
      {"single slab readout, VERSE 3", 8, true, false, false, 3.0, 8, true},
  };
  for (const Row& r : aRows) {
    SCOPED_TRACE(r.pszName);
    Train t;
    if (r.lPartitions > 0) {
      t.s.prot.kSpace().dimension(SEQ::DIM_3);
      t.s.prot.kSpace().partitions(r.lPartitions);
    }
    if (r.bSingleSlab) {
      t.k.applySINGLE_SLAB_3D(true);
      t.k.setPhaseEncodeConstSpoilMoment(1.0); // as the sequence configures a single slab
    }
    setFlowCompensation(t, r.bRO, r.bSS, r.bFast);
    t.dVerseFactor = r.dVerseFactor;
    ASSERT_TRUE(t.prepare(r.lEchoes)) << std::hex << "0x" << t.k.getNLSStatus();
    ASSERT_EQ(t.k.getVERSEBase().isVerse(), r.dVerseFactor > 0.0);

    const double dPartStep = r.lPartitions > 0 ? fGSLGet3DDeltaMoment(&t.s.prot) : 0.0;
    // The first train, and in 3D also the first train that holds the centre partition.
    std::vector<long> trains{0};
    if (r.lPartitions > 0) {
      long i = 0;
      while (i < t.reorder.getTotalNoOfReorderIndices() && t.reorder.getParNo(i) != t.reorder.getKSCenterPar()) ++i;
      ASSERT_LT(i, t.reorder.getTotalNoOfReorderIndices());
      if (i / r.lEchoes != 0) trains.push_back(i / r.lEchoes);
    }
    long lCentreEchoes = 0;
    for (long lTrain : trains) {
      t.reorder.setReorderIndexOffset(lTrain * r.lEchoes);
      mrfw::rt::ScopedRecorder rec;
      ASSERT_TRUE(t.run()) << std::hex << "0x" << t.k.getNLSStatus();
      const auto run = rec.lastRun();
      EXPECT_EQ(run.summary().blocksWithFindings, 0) << std::hex << "0x" << run.summary().findings;
      const auto readouts = run.readouts();
      ASSERT_EQ(readouts.size(), size_t(r.lEchoes));
      const std::vector<double> c = run.rfCentres();
      ASSERT_EQ(c.size(), size_t(r.lEchoes + 1));
      for (long e = 0; e < r.lEchoes; ++e) {
        SCOPED_TRACE(::testing::Message() << "train " << lTrain << " echo " << e);
        const double tEcho = run.echoCentre(readouts[size_t(e)]);
        const auto ro = echoMoments(run, Axis::Read, c, e, tEcho);
        const auto ss = echoMoments(run, Axis::Slice, c, e, tEcho);
        EXPECT_NEAR(ro.m0, 0.0, 1e-3);
        const long p = t.reorder.getParNo(e) - t.reorder.getKSCenterPar(); // within the selected train
        EXPECT_NEAR(ss.m0, double(p) * dPartStep, 1e-3 * (1.0 + std::fabs(double(p) * dPartStep)));
        if (!r.bRO && !r.bSS) {
          EXPECT_GT(std::fabs(ro.m1), 1e5) << "the uncompensated readout keeps its first moment";
          EXPECT_GT(std::fabs(ss.m1), 1e5) << "the uncompensated slice keeps its first moment";
        }
        if (r.bRO && !r.bFast) {
          EXPECT_NEAR(ro.m1, 0.0, 1.0);
        }
        if (r.bSS && !r.bFast && p == 0) {
          EXPECT_NEAR(ss.m1, 0.0, 1.0);
        }
        if (p == 0) ++lCentreEchoes;
      }
    }
    EXPECT_GT(lCentreEchoes, 0) << "the centre partition was played";
  }
}

// The readout and slice gradient areas per TR that the spoilers around the kernel balance are the
// moments one train plays on those axes: every term of the sums (prephaser, readouts, crushers,
// compensation, flow-compensation lobes and the readout pairs, per echo) counted as often as it
// plays. The slice pairs enter the slice sum as an estimate (half the refocusing plateau and its
// ramp each), which the played pairs miss by a few (mT/m) us each; those rows check the readout.
TEST(MARLOKernelRecordedFlow, GradientAreasPerTRAreThePlayedMoments) {
  struct Row {
    const char* pszName;
    bool bRO, bSS, bFast;
    long lEchoes;
  };
  // Slice pairs: the slice sum's pair term is an estimate.
  const auto exactSlice = [](const Row& r) { return !(r.bSS && !r.bFast); };
  const Row aRows[] = {
      {"plain, one echo", false, false, false, 1}, {"plain, 4 echoes", false, false, false, 4},
      {"plain, 7 echoes", false, false, false, 7}, {"readout pair", true, false, false, 4},
      {"readout fast", true, false, true, 4},      {"slice pair", false, true, false, 4},
      {"slice fast", false, true, true, 4},        {"slice pair, 7 echoes", false, true, false, 7},
  };
  for (const Row& r : aRows) {
    SCOPED_TRACE(r.pszName);
    Train t;
    setFlowCompensation(t, r.bRO, r.bSS, r.bFast);
    ASSERT_TRUE(t.prepare(r.lEchoes)) << std::hex << "0x" << t.k.getNLSStatus();
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << std::hex << "0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    const double tEnd = 1e9;
    const double dRead = run.moment(Axis::Read, 0.0, tEnd), dSlice = run.moment(Axis::Slice, 0.0, tEnd);
    EXPECT_NEAR(t.k.getdGradientAreaPerTR_RO(), dRead, 1e-6 * (1.0 + std::fabs(dRead)));
    if (exactSlice(r)) {
      EXPECT_NEAR(t.k.getdGradientAreaPerTR_SS(), dSlice, 1e-6 * (1.0 + std::fabs(dSlice)));
    }
  }
}

} // namespace
