// VERSE refocusing pulses: the timing calculation reshapes the slice gradient under the pulse and
// resamples the pulse; played, the waveform keeps the plain plateau's moment and the pulse its
// flip angle at a lower peak voltage.
#include <gtest/gtest.h>

#include <cmath>

#include "SEBaseFixture.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "rt/sSLICE_POS.h"

using namespace setest;
using mrfw::rt::Axis;

namespace {

void makeVERSEPulse(sRF_PULSE_ARB& rf, const char* ident, MrProt& prot, SeqExpo& expo, double maxFactor) {
  makeVERSERefocusingPulse(rf, ident, prot, expo, maxFactor);
}

TEST(SEBaseVERSE, WaveformKeepsThePlateauMomentAndThePulseItsFlipAngle) {
  for (double maxFactor : {1.0, 1.5, 2.0, 3.0}) {
    SESetup s;
    sRF_PULSE_ARB v0, v1, plain;
    makeVERSEPulse(v0, "RefocPulse0", s.prot, s.expo, maxFactor);
    makeVERSEPulse(v1, "RefocPulse1", s.prot, s.expo, maxFactor);
    makeVERSEPulse(plain, "Plain", s.prot, s.expo, maxFactor);
    TestSEBase se;
    s.install(se, 2);
    ASSERT_EQ(se.setRFPulseForRefocusing(&v0, &s.prot, &s.expo, 0), 1);
    ASSERT_EQ(se.setRFPulseForRefocusing(&v1, &s.prot, &s.expo, 1), 1);
    ASSERT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 1) << maxFactor;
    const VERSEBase& verse = se.getVERSEBase();
    ASSERT_TRUE(verse.isVerse()) << maxFactor;
    EXPECT_GE(verse.getVERSEFactor(), 1.0);
    EXPECT_LE(verse.getVERSEFactor(), maxFactor + 1e-9);

    // The pulse keeps its flip angle and, for a factor above 1, needs less voltage and energy.
    ASSERT_TRUE(v0.isPrepared());
    EXPECT_NEAR(v0.getActualFlipAngle(), 180.0, 1e-9) << maxFactor;
    if (verse.getVERSEFactor() > 1.0) {
      EXPECT_LT(v0.getTransmitterVoltage(), plain.getTransmitterVoltage()) << maxFactor;
      EXPECT_LT(v0.getPulseEnergyWs(), plain.getPulseEnergyWs()) << maxFactor;
    }
    // The timing caches the raised plateau and ramps stretched by the factor.
    EXPECT_NEAR(se.gsRfAmplitude(), verse.getG1() * 1000.0, 1e-9);
    EXPECT_EQ(se.gsRfRampUp(), static_cast<long>(std::ceil(se.GSRf().getRampUpTime() * verse.getVERSEFactor() / 10.0 - 1e-9)) * 10);

    // Play the waveform as the echo blocks split it: a ramp to G1 that ends with the transition to
    // G2, plateau 2 and plateau 3, on the slice axis.
    const auto us = [](double t) { return static_cast<long>(t * 1e6 + 0.5); };
    const long T0 = us(verse.getSegmentDuration(0)), T1 = us(verse.getT1()), T2 = us(verse.getT2()),
               T3 = us(verse.getT3()), T4 = us(verse.getT4());
    const double G1 = verse.getG1() * 1000.0, G2 = verse.getG2() * 1000.0, G3 = verse.getG3() * 1000.0;
    sGRAD_PULSE_TRAP ramp("ramp first GSRf"), plateau2("VERSE refoc. plateau 2"), plateau3("VERSE refoc. plateau 3");
    ASSERT_TRUE(ramp.prepAmplitude(T0, T0, T1, G1));
    ASSERT_TRUE(plateau2.prepAmplitude(T1, T1 + T2, T3, G2));
    ASSERT_TRUE(plateau3.prepAmplitude(T3, T3 + T4, T0, G3));
    sSLICE_POS slc;
    slc.prep(&s.prot, &s.lim, s.prot.sliceSeries().aAt(0), 0);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(mrfw::isSuccess(fRTEBInit(slc.getROT_MATRIX())));
    fRTEI(0, nullptr, nullptr, nullptr, nullptr, nullptr, &ramp, nullptr);
    fRTEI(T0, nullptr, nullptr, nullptr, nullptr, nullptr, &plateau2, nullptr);
    fRTEI(T0 + se.shiftRFRf(), nullptr, &v0, nullptr, nullptr, nullptr, nullptr, nullptr);
    fRTEI(T0 + T1 + T2, nullptr, nullptr, nullptr, nullptr, nullptr, &plateau3, nullptr);
    const long lEnd = T0 + T1 + T2 + T3 + T4 + T0;
    fRTEI(lEnd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(mrfw::isSuccess(fRTEBFinish())) << maxFactor << ": within amplitude and slew";
    const auto block = rec.lastRun().block(0);
    const long W = se.GSRf().getFlatTopTime();
    const double dPlain = se.GSRf().getAmplitude() * double(W);
    EXPECT_NEAR(block.moment(Axis::Slice, double(T0), double(T0 + W)), dPlain, 1e-6 * std::fabs(dPlain)) << maxFactor;
    EXPECT_NEAR(verse.findGradIntegral((T0 + W) * 1e-6) - verse.findGradIntegral(T0 * 1e-6), dPlain * 1e-9,
                1e-12 * std::fabs(dPlain)) << maxFactor << ": the object's own integral in T/m s";
    for (const auto& e : block.events())
      if (e.kind == mrfw::rt::EventKind::RF) {
        EXPECT_NEAR(e.rf.flip_deg, 180.0, 1e-9);
        EXPECT_NEAR(e.rf.peak_V, v0.getTransmitterVoltage(), 1e-9);
      }
  }
}

TEST(SEBaseVERSE, RefusalsOfTheVERSEPreparation) {
  struct Row {
    const char* name;
    int variant;
    const char* message;
  };
  const Row rows[] = {
      {"pulse 1 without the flag", 0, "inconsistent VERSE flags on rf pulses for refocusing"},
      {"pulse 0 not arbitrary", 1, "dynamic_cast<sRF_PULSE_ARB*> (m_apRFRf[0]) failed"},
  };
  for (const Row& r : rows) {
    SESetup s;
    sRF_PULSE_ARB v0, v1;
    makeVERSEPulse(v0, "RefocPulse0", s.prot, s.expo, 2.0);
    makeVERSEPulse(v1, "RefocPulse1", s.prot, s.expo, 2.0);
    TestSEBase se;
    s.install(se, 2);
    if (r.variant == 0) {
      v1.setVerse(false);
      se.setRFPulseForRefocusing(&v0, &s.prot, &s.expo, 0);
      se.setRFPulseForRefocusing(&v1, &s.prot, &s.expo, 1);
    } else {
      // A pulse of another form reporting VERSE.
      struct VerseSinc : sRF_PULSE_SINC {
        bool getVerse() const override { return true; }
      };
      static VerseSinc sinc;
      s.makeRefocusingPulse(sinc, "RefocPulse0", 2560, 180.0);
      se.setRFPulseForRefocusing(&sinc, &s.prot, &s.expo, 0);
      se.setRFPulseForRefocusing(&v1, &s.prot, &s.expo, 1);
    }
    mrfw::trace::Capture cap;
    EXPECT_EQ(se.calculateSETiming(&s.prot, &s.lim, &s.expo), 0) << r.name;
    EXPECT_EQ(se.getNLSStatus(), SEQU_ERROR) << r.name;
    EXPECT_TRUE(traced(cap, r.message)) << r.name;
    EXPECT_FALSE(se.getVERSEBase().isVerse()) << r.name;
  }
}

// The VERSE object's search ends for every input: a sweep over factors, amplitudes, flat tops and
// slews either finds a waveform within the limits or refuses.
TEST(SEBaseVERSE, ShapeSearchTerminatesForEveryInput) {
  const double adFactors[] = {1.0, 1.2, 2.0, 10.0, 1e6, 1e300};
  const double adAmplitudes[] = {0.5, 3.0, 20.0, 39.9, 40.0};
  const long alFlatTops[] = {0, 10, 20, 100, 2560, 20000};
  const double adSlews[] = {1.0, 50.0, 200.0};
  for (double k : adFactors)
    for (double a : adAmplitudes)
      for (long w : alFlatTops)
        for (double slew : adSlews) {
          VERSEBase verse;
          verse.setOriginalProperties(w, a, 40.0, slew);
          const bool ok = verse.calcGradientShapeParameters(w, a, 0, k);
          EXPECT_EQ(ok, w >= 20) << k << " " << a << " " << w << " " << slew;
          if (!ok) continue;
          EXPECT_LE(std::fabs(verse.getG1()) * 1000.0, 40.0 * (1.0 + 1e-9));
          EXPECT_LE(verse.getVERSEFactor(), k);
          EXPECT_NEAR(verse.findGradIntegral((verse.getSegmentDuration(0) + w * 1e-6)) -
                          verse.findGradIntegral(verse.getSegmentDuration(0)),
                      a * 1e-3 * w * 1e-6, 1e-9 * a * w * 1e-9);
        }
}

} // namespace
