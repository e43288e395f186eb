// Every input the preparation can hand over gives an answer: a sweep over the pulse-table inputs
// and over hyperecho trains, checking that a success leaves usable pulses and a failure a message.
#include "MarloRF.h"

#include <cmath>

namespace marlorf {
namespace {

using MarloRFSweep = MarloRF;

TEST_F(MarloRFSweep, PulseConfigurationAnswersForEveryTableInput) {
  // Covers negative, zero and nearly zero slices, a value just under 2 and one far beyond any real
  // slice.
  const double adThickness[] = {-1.0, 0.0, 1e-7, 0.5, 1.9999, 3.0, 10.0, 1e6};
  long lRuns = 0;
  for (double b0 : {0.55, 1.5, 2.5, 2.9, 7.0})
    for (bool bTuxil : {false, true})
      for (long lType : {1L, 2L, 4L, 8L})
        for (long lDim : {2L, 4L})
          for (double d : adThickness)
            for (int iFlags = 0; iFlags < 16; ++iFlags) {
              mrfw::cfg::system().b0_T = b0;
              mrfw::cfg::system().tuxil = bTuxil;
              MrProt p;
              p.txSpec().rfPulseType(lType);
              p.kSpace().dimension(lDim);
              p.sliceSeries().front().thickness(d);
              // The four bits of iFlags switch stereotaxis (1), hyperecho (2), inversion (4) and
              // fat saturation (8), so 0 to 15 gives every combination.
              p.stereotaxis(iFlags & 1);
              p.hyperecho(iFlags & 2);
              if (iFlags & 4) p.preparationPulses().inversion(SEQ::SLICE_SELECTIVE);
              if (iFlags & 8) p.preparationPulses().fatSuppression(2);
              p.fastImaging().turboFactor(7);
              ProbeSEBase sbb;
              sbb.setGmax(10.0);
              mrfw::trace::Capture local;
              const bool bOk = fRFPulseConfiguration(&sbb, &p, &lim, &expo, nullptr);
              ++lRuns;
              if (bOk) {
                // These are ASSERTs because the durations are read through the pointers right
                // below.
                ASSERT_NE(pSRF_Excite, nullptr);
                ASSERT_NE(pSRF_Refoc0, nullptr);
                ASSERT_NE(pSRF_Refoc1, nullptr);
                EXPECT_GT(pSRF_Excite->getDuration(), 0);
                EXPECT_GT(pSRF_Refoc0->getDuration(), 0);
                EXPECT_EQ(sbb.refocusingPulse(1), pSRF_Refoc1);
              } else {
                EXPECT_FALSE(texts(local).empty()) << "a refusal says why (b0 " << b0 << ", type " << lType
                                                   << ", d " << d << ", flags " << iFlags << ")";
              }
            }
  // 10240 runs; the count shows that no combination was skipped.
  EXPECT_EQ(lRuns, 5 * 2 * 4 * 2 * 8 * 16);
}

// Centre K is accepted from 1 to 129 and length E from 1 upwards, independently of each other: K
// 129 with E 1 succeeds, K 130 fails for every E.
TEST_F(MarloRFSweep, HyperechoTrainsAnswerForEveryCentreAndLength) {
  // The calculation is called without the configuration step that sets the excitation pulse in the
  // sweep above, so the pointer is set by hand.
  pSRF_Excite = &sSRF01;
  for (double dAlpha : {1.0, 90.0, 120.0, 180.0})
    for (bool bDEFT : {false, true})
      for (long K = -2; K <= 135; K += 1)
        for (long E : {-1L, 0L, 1L, 2L, 5L, 17L, 99L, 100L, 101L, 128L, 129L, 130L, 250L}) {
          prot.flipAngle(dAlpha);
          prot.deft(bDEFT);
          ProbeSEBase sbb;
          const long lResult = fRFPulseCalculation(&sbb, &prot, &lim, &expo, RFPulseScheme_Hyperecho, K, E);
          const bool bInRange = K >= 1 && K <= 129 && E >= 1;
          ASSERT_EQ(lResult, bInRange ? 1 : 0) << "K " << K << " E " << E;
          if (!bInRange) continue;
          const long n = sbb.getNumberOfDifferentRefocusingRFPulses();
          // DEFT adds one pulse to trains shorter than 100, and the count is capped at 100: with
          // DEFT, E 17 gives 18 and E 99 gives 100, while E 100 and E 250 stay at 100.
          ASSERT_EQ(n, std::min(E + (bDEFT && E < 100 ? 1 : 0), 100L)) << "K " << K << " E " << E;
          for (long j = 0; j < n; ++j) {
            const double a = sbb.refocusingPulse(j)->getFlipAngle();
            ASSERT_TRUE(std::isfinite(a)) << "K " << K << " E " << E << " pulse " << j;
            ASSERT_GT(a, 0.0);
          }
        }
}

} // namespace
} // namespace marlorf
