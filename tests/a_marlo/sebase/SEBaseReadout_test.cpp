// Readout and table timing of the spin-echo base: the readout gradient carries the readout moment
// over its ADC, the echo lies at the readout's centre half an echo spacing after the refocusing
// centre, and every readout-direction event fits the time the echo spacing keeps for it.
#include <gtest/gtest.h>

#include <cmath>

#include "SEBaseFixture.h"
#include "sequtil/GSL.h"

using namespace setest;

namespace {

class ReadoutBase : public TestSEBase {
public:
  using TestSEBase::calculateROTiming;
  using TestSEBase::calculateTabTiming;
  const sGRAD_PULSE_RO& GRO() const { return m_GRO; }
  const sGRAD_PULSE_TRAP& GRs1() const { return m_GRs1; }
  const sGRAD_PULSE_TRAP& GRpp() const { return m_GRpp; }
  const sGRAD_PULSE_TRAP& GRr1() const { return m_GRr1; }
  const sGRAD_PULSE_PE& GPE1() const { return m_GPE1; }
  const sGRAD_PULSE_3D& G3D1() const { return m_G3D1; }
  const sGRAD_PULSE_TRAP& GPsp() const { return m_GPsp; }
  const sREADOUT& ADC() const { return m_ADC; }
  long groRampTime() const { return m_lGRORampTime; }
};

TEST(SEBaseReadout, ReadoutTimingPlacesTheEchoAtTheReadoutCentre) {
  struct Row {
    const char* name;
    long baseResolution;
    long dwell_ns;
    double roSpoilFor10mm;
    double fov;
  };
  const Row rows[] = {
      {"256, 7.5 us", 256, 7500, 0.0, 256.0},
      {"512, long dwell, spoiler", 512, 10000, 2000.0, 256.0},
      {"128, short dwell, small FOV", 128, 3000, 500.0, 180.0},
  };
  for (const Row& r : rows) {
    SESetup s;
    s.prot.kSpace().baseResolution(r.baseResolution);
    s.prot.rxSpec().effDwellTime()[0] = r.dwell_ns;
    s.prot.sliceSeries().aAt(0).readoutFOV(r.fov);
    ReadoutBase se;
    se.setROSpoilMomentFor10mmPixel(r.roSpoilFor10mm);
    ASSERT_TRUE(s.prepare(se, 1)) << r.name;
    ASSERT_EQ(se.calculateROTiming(&s.prot, &s.lim, &s.expo), 1) << r.name;
    EXPECT_FALSE(se.isPrepared());
    // The ADC lies on the flat top, which is longer by less than two rasters (the ADC's rounding
    // and the even length below), and the readout gradient's moment over it is the readout moment.
    const sREADOUT& adc = se.ADC();
    EXPECT_EQ(adc.getColumns(), r.baseResolution);
    EXPECT_LE(adc.getDuration(), double(se.GRO().getFlatTopTime())) << r.name;
    EXPECT_LT(double(se.GRO().getFlatTopTime()) - adc.getDuration(), 20.0) << r.name;
    const double dMoment = se.GRO().getAmplitude() * adc.getDuration();
    EXPECT_NEAR(dMoment, fGSLGetROMoment(&s.prot), 1e-6 * dMoment) << r.name;
    EXPECT_EQ(se.groRampTime(), se.GRO().getRampUpTime());
    // Echo: refocusing centre + rest of the plateau + gap + half the readout = half the spacing;
    // the readout lasts an even number of 10 us rasters (one more raster of flat top when its
    // own length is odd), so its centre lies on the raster, on the spin echo.
    const long tRF = s.refoc0.getDuration() / 2;
    const long lCentre = se.GSRf().getFlatTopTime() - tRF - se.shiftRFRf() + se.minTimeRFRfToGRO() +
                         se.GRO().getTotalTime() / 2;
    EXPECT_EQ(se.GRO().getTotalTime() % 20, 0) << r.name;
    EXPECT_EQ(se.echoSpacing() / 2 - lCentre, 0) << r.name;
    // The spoiler fits between plateau and readout (less the overlap), the prephaser into the
    // excitation event block; the prephaser carries at least half the readout moment and the
    // spoiler (more where the preparation's spoiler, joined to the readout, lengthens its ramp).
    EXPECT_LE(se.GRs1().getTotalTime(), se.minTimeRFRfToGRO() + std::min(se.GRs1().getRampDownTime(), se.roOverlapTime()))
        << r.name;
    EXPECT_LE(se.GRpp().getTotalTime(), se.exciteRTEBTime()) << r.name;
    EXPECT_GE(se.GRpp().getMomentumTOT(), (0.5 * se.GRO().getMomentumTOT() + se.GRs1().getMomentumTOT()) * (1.0 - 1e-6))
        << r.name;
    EXPECT_DOUBLE_EQ(se.relativeEchoColumnPosition(), 0.5);
    // The excitation and first refocusing centres stay half an echo spacing apart.
    const long c2c = s.excite.getTEContribution() + se.exciteRTEBTime() + se.shiftRFRf() + tRF;
    EXPECT_LT(std::labs(c2c - se.echoSpacing() / 2), 10) << r.name;
  }
}

TEST(SEBaseReadout, ReadoutRefusals) {
  {
    // The ADC refuses the readout: the timing fails with the readout's status.
    SESetup s;
    s.prot.kSpace().baseResolution(0);
    ReadoutBase se;
    ASSERT_TRUE(s.prepare(se, 1));
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.calculateROTiming(&s.prot, &s.lim, &s.expo), 0);
    EXPECT_EQ(se.getNLSStatus(), 0xE8250020u);
    EXPECT_TRUE(traced(cap, "SeqBuildBlockSEBase::calculateROTiming m_ADC.prep:_NLS_0xe8250020"));
  }
  {
    // A readout amplitude beyond the readout's maximum magnitude.
    SESetup s;
    s.prot.rxSpec().effDwellTime()[0] = 100;
    ReadoutBase se;
    ASSERT_TRUE(s.prepare(se, 1));
    EXPECT_EQ(se.calculateROTiming(&s.prot, &s.lim, &s.expo), 0);
    EXPECT_EQ(se.getNLSStatus(), 0xE8250001u);
  }
}

TEST(SEBaseReadout, SingleSlab3DReadoutMomentRewound) {
  for (bool rewound : {true, false}) {
    SESetup s;
    s.prot.kSpace().dimension(SEQ::DIM_3);
    s.prot.kSpace().partitions(32);
    ReadoutBase se;
    se.applySINGLE_SLAB_3D(true);
    se.setIsROMomentZero(rewound);
    ASSERT_TRUE(s.prepare(se, 1));
    ASSERT_EQ(se.calculateROTiming(&s.prot, &s.lim, &s.expo), 1) << rewound;
    const double M = 0.5 * se.GRO().getMomentumTOT() + se.GRs1().getMomentumTOT();
    if (rewound) {
      EXPECT_NEAR(se.GRr1().getMomentumTOT(), -M, 1e-6 * M);
      EXPECT_EQ(se.GRpp().getTotalTime(), 0);
    } else {
      EXPECT_EQ(se.GRr1().getTotalTime(), 0);
      EXPECT_NEAR(se.GRpp().getMomentumTOT(), M, 1e-6 * M);
    }
    EXPECT_EQ(se.firstEchoSpacing(), se.echoSpacing()) << rewound;
  }
}

TEST(SEBaseReadout, TableTiming) {
  struct Row {
    const char* name;
    SEQ::Dimension dimension;
    bool singleSlab;
    double peSpoil;
  };
  for (const Row& r : {Row{"2D", SEQ::DIM_2, false, 0.0}, Row{"3D", SEQ::DIM_3, false, 0.0},
                       Row{"single-slab 3D, no PE spoiler", SEQ::DIM_3, true, 0.0},
                       Row{"single-slab 3D, PE spoiler", SEQ::DIM_3, true, 0.5}}) {
    SESetup s;
    s.prot.kSpace().dimension(r.dimension);
    s.prot.kSpace().partitions(32);
    ReadoutBase se;
    se.applySINGLE_SLAB_3D(r.singleSlab);
    se.setPhaseEncodeConstSpoilMoment(r.peSpoil);
    ASSERT_TRUE(s.prepare(se, 1)) << r.name;
    ASSERT_EQ(se.calculateTabTiming(&s.prot, &s.lim, &s.expo), 1) << r.name;
    const double dPE = 0.5 * fGSLGetPEDeltaMoment(&s.prot) * 256.0 * (1.0 + r.peSpoil);
    EXPECT_NEAR(se.GPE1().getMomentumTOT(), dPE, 1e-6 * dPE) << r.name;
    if (r.dimension == SEQ::DIM_2) {
      EXPECT_EQ(se.G3D1().getTotalTime(), 0) << r.name;
      EXPECT_EQ(se.G3D1().getAmplitude(), 0.0) << r.name;
    } else {
      const double d3D = 0.5 * fGSLGet3DDeltaMoment(&s.prot) * 32.0;
      EXPECT_NEAR(se.G3D1().getMomentumTOT(), d3D, 1e-6 * d3D) << r.name;
    }
    if (r.singleSlab) {
      EXPECT_EQ(se.GPsp().getTotalTime() == 0, r.peSpoil == 0.0) << r.name;
      EXPECT_LE(se.GPsp().getTotalTime(), se.exciteRTEBTime()) << r.name;
    }
  }
}

} // namespace
