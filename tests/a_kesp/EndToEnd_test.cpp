// kesp end to end in one process: Init, the default protocol, Prep, Check and Run with the
// event-block recorder; TE at the echo centres, TR between excitations and the readouts played.
#include "KespFixture.h"
#include "rt/MdhFlags.h"
#include "rt/mrfw/Recorder.h"

#include <cmath>
#include <vector>

namespace kesptest {
namespace {

// Adds a decoder for recorded readouts to the session fixture. Echo times share the time base of
// the run's excitation centres, so the tests can subtract one from the other directly.
class KespEndToEnd : public KespSessionTest {
protected:
  struct Adc {
    double echo_us;
    long line;
    long partition;
    long echo;
  };
  // Imaging readouts played (enabled, not the phase-stabilisation scan).
  static std::vector<Adc> imagingReadouts(const mrfw::rt::RunView& run) {
    std::vector<Adc> out;
    for (const auto& adc : run.readouts()) {
      if (!adc.event->adc.enabled) continue;
      MrBitField<64> mask;
      // The flag mask is 64 bits wide and lies in the readout header as two 32-bit words at byte
      // offsets 8 and 12. Both are needed before a flag can be tested.
      mask.mrfw_setWord(0, adc.word32(8));
      mask.mrfw_setWord(1, adc.word32(12));
      if (mask.containsFlags(MDH_PHASESTABSCAN)) continue;
      // Line, partition and echo number are 16-bit header fields at byte offsets 32, 38 and 40.
      out.push_back({run.echoCentre(adc), adc.word16(32), adc.word16(38), adc.word16(40)});
    }
    return out;
  }

};

TEST_F(KespEndToEnd, DefaultProtocolRunsWithItsTEAndTR) {
  ASSERT_TRUE(prepare());
  // The recorder is created after preparation and before the run, and it must stay alive while the
  // run is read back.
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  const auto run = rec.lastRun();
  EXPECT_EQ(run.summary().abandonedBlocks, 0);
  EXPECT_EQ(run.summary().findings, 0u);

  const auto rf = run.rfCentres();
  const auto adcs = imagingReadouts(run);
  ASSERT_FALSE(adcs.empty());
  EXPECT_EQ(static_cast<long>(adcs.size()), lLinesToMeasure * prot.contrasts());
  // The summary counts every acquired readout. Equality with the filtered list shows that the
  // default protocol acquires no phase-stabilisation scans beside the imaging ones.
  EXPECT_EQ(run.summary().readoutsAcquired, static_cast<int64_t>(adcs.size()));

  // TR: from excitation to excitation.
  ASSERT_GE(rf.size(), 2u);
  // At least two excitations were asserted above, so this loop compares at least one pair.
  for (size_t k = 1; k < rf.size(); ++k) ASSERT_NEAR(rf[k] - rf[k - 1], prot.tr()[0], 1e-6) << k;
  // TE: from the excitation before each readout to its echo centre.
  size_t k = 0;
  // The index k moves forward through the excitations and is not reset, which relies on the
  // readouts being in time order. It stops at the last excitation before the echo, so all echoes
  // of one excitation are measured from the same centre.
  for (const Adc& a : adcs) {
    while (k + 1 < rf.size() && rf[k + 1] < a.echo_us) ++k;
    ASSERT_NEAR(a.echo_us - rf[k], prot.te()[a.echo], 1e-6) << "line " << a.line;
  }
}

TEST_F(KespEndToEnd, TwoContrastsPlayEachEchoAtItsTE) {
  prot.contrasts(2);
  // Both echo times are set before preparation, which computes the timing from them. The readouts
  // of one excitation must then lie 5000 and 15000 us after its centre.
  prot.te()[0] = 5000;
  prot.te()[1] = 15000;
  ASSERT_TRUE(prepare());
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  const auto run = rec.lastRun();
  const auto rf = run.rfCentres();
  const auto adcs = imagingReadouts(run);
  ASSERT_EQ(static_cast<long>(adcs.size()), 2 * lLinesToMeasure);
  size_t k = 0;
  for (const Adc& a : adcs) {
    while (k + 1 < rf.size() && rf[k + 1] < a.echo_us) ++k;
    ASSERT_NEAR(a.echo_us - rf[k], prot.te()[a.echo], 1e-6) << "line " << a.line << " echo " << a.echo;
  }
}

TEST_F(KespEndToEnd, CheckPlaysTheCornersOfKSpace) {
  ASSERT_TRUE(prepare());
  {
    // The inner block ends this recorder before the second check creates its own.
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(fSEQCheck(&prot, &lim, &expo, nullptr), kOk);
    const auto adcs = imagingReadouts(rec.lastRun());
    // The check plays eight kernels with one readout per contrast, so i * contrasts picks the
    // first echo of kernel i.
    ASSERT_EQ(adcs.size(), 8u * prot.contrasts());
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(adcs[i * prot.contrasts()].line, i % 2 == 0 ? 0 : lLinesToMeasureMax - 1) << i;
      EXPECT_EQ(adcs[i * prot.contrasts()].partition, 0) << i;
    }
  }
  // Elliptical scanning: the four edge midpoints, twice.
  prot.kSpace().ellipticalScanning(true);
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQCheck(&prot, &lim, &expo, nullptr), kOk);
  const auto adcs = imagingReadouts(rec.lastRun());
  ASSERT_EQ(adcs.size(), 8u * prot.contrasts());
  // The scheme is switched without a new Prep, so the check has to take it from the protocol when
  // it is called. The last two midpoints lie on the centre line, which is why that line appears
  // twice; i % 4 covers the repetition.
  const long expectedLines[4] = {0, lLinesToMeasureMax - 1, lKSpaceCenterLine, lKSpaceCenterLine};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(adcs[i * prot.contrasts()].line, expectedLines[i % 4]) << i;
}

TEST_F(KespEndToEnd, ThreeDCheckAndRun) {
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.kSpace().partitions(16);
  prot.kSpace().imagesPerSlab(16);
  ASSERT_TRUE(prepare());
  {
    mrfw::rt::ScopedRecorder rec;
    ASSERT_EQ(fSEQCheck(&prot, &lim, &expo, nullptr), kOk);
    const auto adcs = imagingReadouts(rec.lastRun());
    ASSERT_EQ(adcs.size(), 8u * prot.contrasts());
    const long last = lLinesToMeasureMax - 1, lastPar = lPartitionsToMeasureMax - 1;
    const long pairs[4][2] = {{0, 0}, {0, lastPar}, {last, 0}, {last, lastPar}};
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(adcs[i * prot.contrasts()].line, pairs[i % 4][0]) << i;
      EXPECT_EQ(adcs[i * prot.contrasts()].partition, pairs[i % 4][1]) << i;
    }
  }
  mrfw::rt::ScopedRecorder rec;
  ASSERT_EQ(fSEQRun(&prot, &lim, &expo), kOk);
  const auto adcs = imagingReadouts(rec.lastRun());
  // In 3D each measured line is played once per measured partition, so the readout count gains
  // that factor.
  EXPECT_EQ(static_cast<long>(adcs.size()), lLinesToMeasure * lPartitionsToMeasure * prot.contrasts());
}

} // namespace
} // namespace kesptest
