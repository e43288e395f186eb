// Gradient preparation of the spin-echo base (slice and readout direction), checked on a played
// echo train: an excitation block and echo blocks built from the prepared events at their start
// times pass the recorder's checks, the echoes lie at the echo spacing, the readout moment is zero
// at every echo and the slice moment is balanced around every echo.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SEBaseFixture.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sSLICE_POS.h"

using namespace setest;
using mrfw::rt::Axis;

namespace {

class PrepBase : public TestSEBase {
public:
  using TestSEBase::calculateROTiming;
  using TestSEBase::calculateTabTiming;
  using TestSEBase::prepRO;
  using TestSEBase::prepSE;

  bool prepareAll(SESetup& s) {
    s.install(*this, 1);
    return calculateSETiming(&s.prot, &s.lim, &s.expo) == 1 && calculateROTiming(&s.prot, &s.lim, &s.expo) == 1 &&
           calculateTabTiming(&s.prot, &s.lim, &s.expo) == 1 && prepSE(&s.prot, &s.lim, &s.expo) &&
           prepRO(&s.prot, &s.lim, &s.expo);
  }

  // The excitation block: excitation, slice compensation, first refocusing ramp, readout prephaser.
  NLS_STATUS playExcitation(SESetup& s, sSLICE_POS& slc) {
    fRTEBInit(slc.getROT_MATRIX());
    m_pSBBExcite->run(&s.prot, &s.lim, &s.expo, &slc);
    fRTEI(m_GScp.getStartTime(), nullptr, nullptr, nullptr, nullptr, nullptr, &m_GScp, nullptr);
    fRTEI(m_GSr1.getStartTime(), nullptr, nullptr, nullptr, nullptr, nullptr, &m_GSr1, nullptr);
    fRTEI(m_GRpp.getStartTime(), nullptr, nullptr, nullptr, nullptr, &m_GRpp, nullptr, nullptr);
    fRTEI(m_pSBBExcite->getDurationPerRequest() + m_pSBBExcite->getRequiredLeadTime() + m_lExciteRTEBTime, nullptr,
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return fRTEBFinish();
  }

  // One echo block: refocusing plateau and pulse, slice spoilers, readout with its spoilers and ADC,
  // the ramp to the next plateau.
  NLS_STATUS playEcho(sSLICE_POS&, sSLICE_POS* pSLC) {
    fRTEBInit(pSLC->getROT_MATRIX());
    fRTEI(m_GSRf.getStartTime(), nullptr, nullptr, nullptr, nullptr, nullptr, &m_GSRf, nullptr);
    fRTEI(m_pRFRf->getStartTime(), nullptr, m_pRFRf, nullptr, nullptr, nullptr, nullptr, nullptr);
    fRTEI(m_GSs1.getStartTime(), nullptr, nullptr, nullptr, nullptr, nullptr, &m_GSs1, nullptr);
    fRTEI(m_GRs1.getStartTime(), nullptr, nullptr, nullptr, nullptr, &m_GRs1, nullptr, nullptr);
    fRTEI(m_GRO.getStartTime(), nullptr, nullptr, nullptr, nullptr, &m_GRO, nullptr, nullptr);
    fRTEI(m_ADC.getStartTime(), nullptr, nullptr, &m_ADC, nullptr, nullptr, nullptr, nullptr);
    fRTEI(m_GRs2.getStartTime(), nullptr, nullptr, nullptr, nullptr, &m_GRs2, nullptr, nullptr);
    fRTEI(m_GSs2.getStartTime(), nullptr, nullptr, nullptr, nullptr, nullptr, &m_GSs2, nullptr);
    fRTEI(m_GSr2.getStartTime(), nullptr, nullptr, nullptr, nullptr, nullptr, &m_GSr2, nullptr);
    fRTEI(m_lEchoSpacing, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return fRTEBFinish();
  }

  const sREADOUT& ADC() const { return m_ADC; }
  const sGRAD_PULSE_TRAP& GSs2() const { return m_GSs2; }
  long kSpaceCentreColumn() const { return m_ADC.Mdh().getKSpaceCentreColumn(); }
};

TEST(SEBasePrep, PlayedEchoTrainIsRefocusedInBothDirections) {
  struct Row {
    const char* name;
    double ssSpoilFor10mm;
    double roSpoilFor10mm;
    long baseResolution;
  };
  const Row rows[] = {
      {"no spoilers", 0.0, 0.0, 256},
      {"slice and readout crushers", 2000.0, 1500.0, 256},
      {"strong crushers, 512 columns", 6000.0, 4000.0, 512},
  };
  constexpr int kEchoes = 4;
  for (const Row& r : rows) {
    SESetup s;
    s.prot.kSpace().baseResolution(r.baseResolution);
    PrepBase se;
    se.setEchoTrainLength(kEchoes);
    se.setSSSpoilMomentFor10mmSlice(r.ssSpoilFor10mm);
    se.setROSpoilMomentFor10mmPixel(r.roSpoilFor10mm);
    ASSERT_TRUE(se.prepareAll(s)) << r.name;
    EXPECT_EQ(se.kSpaceCentreColumn(), r.baseResolution / 2) << r.name;

    sSLICE_POS slc;
    slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(mrfw::isSuccess(se.playExcitation(s, slc))) << r.name;
    for (int k = 0; k < kEchoes; ++k) {
      const NLS_STATUS lEcho = se.playEcho(slc, &slc);
      ASSERT_TRUE(mrfw::isSuccess(lEcho)) << r.name << " echo " << k << std::hex << " 0x" << lEcho << " findings 0x" << rec.lastRun().block(k + 1).findings();
    }
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << r.name;

    const std::vector<double> c = run.rfCentres();
    ASSERT_EQ(c.size(), size_t(kEchoes + 1)) << r.name;
    const auto readouts = run.readouts();
    ASSERT_EQ(readouts.size(), size_t(kEchoes)) << r.name;
    const double dES = double(se.echoSpacing());
    EXPECT_NEAR(c[1] - c[0], dES / 2, 10.0) << r.name;
    double dReadPhase = run.moment(Axis::Read, c[0], c[1]);
    double dSlicePhase = run.moment(Axis::Slice, c[0], c[1]);
    const double dColumn = double(se.kSpaceCentreColumn()) * double(se.ADC().getDwellTime()) * 1e-3;
    for (int k = 0; k < kEchoes; ++k) {
      if (k > 0) {
        EXPECT_NEAR(c[k + 1] - c[k], dES, 1e-6) << r.name;
      }
      const double dEcho = readouts[k].start_us + dColumn;
      EXPECT_NEAR(readouts[k].start_us + se.ADC().getDuration() / 2 - c[k + 1], dES / 2, 5.0) << r.name << " echo " << k;
      // The refocusing pulse inverts what was gathered; the echo is where it is undone.
      const double dRead = -dReadPhase + run.moment(Axis::Read, c[k + 1], dEcho);
      const double dSlice = -dSlicePhase + run.moment(Axis::Slice, c[k + 1], dEcho);
      EXPECT_NEAR(dRead, 0.0, 1e-6 * std::fabs(dReadPhase) + 1e-6) << r.name << " echo " << k;
      EXPECT_NEAR(dSlice, 0.0, 1e-3 * std::fabs(dSlicePhase) + 1e-3) << r.name << " echo " << k;
      if (k + 2 <= kEchoes) {
        dReadPhase = dRead + run.moment(Axis::Read, dEcho, c[k + 2]);
        dSlicePhase = dSlice + run.moment(Axis::Slice, dEcho, c[k + 2]);
      }
    }
    // The slice crushers around each refocusing pulse are a pair of equal moments.
    EXPECT_NEAR(se.GSs1().getMomentumTOT(), se.GSs2().getMomentumTOT(), 1e-9);
  }
}

} // namespace
