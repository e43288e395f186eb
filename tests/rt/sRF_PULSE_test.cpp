/*
 * Prepares rectangular, sinc, arbitrary and external pulses and checks voltage, energy, slice
 * gradient and flip angle. The duration, samples and flip angle are set first; preparation then
 * derives the normalized integrals from the envelope or a table, the voltage from the amplitude
 * integral, and the energy from voltage and power integral. Where the transmitter limit cuts the
 * voltage, the pulse still prepares and plays with a smaller flip angle. Some tests follow the
 * pulse into a recorded event block or change the shared configuration that the external pulses
 * read.
 */
#include "rt/sRF_PULSE.h"

#include "config/System.h"
#include "protocol/MrProt.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// In Hz per tesla, used to turn a bandwidth into a slice gradient.
constexpr double kG = 42577481.0;

// Returns an unprepared pulse, so a test can still change its shape before it calls the matching
// preparation. The thickness of 5 mm enters the slice gradient.
template <typename P> P pulse(long duration, long samples, double flip) {
  P p("RF");
  p.setDuration(duration);
  p.setSamples(samples);
  p.setFlipAngle(flip);
  p.setThickness(5.0);
  return p;
}
} // namespace

TEST(sRF_PULSE, RectangularPulseAmplitudeAndEnergy) {
  MrProt prot;
  struct Case {
    long duration;
    double flip, volts;
  };
  // U = U_ref (250 V) x flip / 180 x 1000 / duration.
  const Case cases[] = {{1000, 180.0, 250.0}, {500, 90.0, 250.0}, {2000, 90.0, 62.5}, {1000, 0.0, 0.0}};
  for (const auto& c : cases) {
    auto p = pulse<sRF_PULSE_RECT>(c.duration, 128, c.flip);
    ASSERT_TRUE(p.prepRect(&prot, nullptr));
    EXPECT_EQ(p.getNLSStatus(), 0x28140001u);
    EXPECT_DOUBLE_EQ(p.getNormalizedAmplitudeIntegral(), 1.0);
    EXPECT_DOUBLE_EQ(p.getNormalizedPowerIntegral(), 1.0);
    EXPECT_NEAR(p.getTransmitterVoltage(), c.volts, 1e-9);
    EXPECT_NEAR(p.getMagnitudeIntegralVs(), c.volts * c.duration * 1e-6, 1e-12);
    // Voltage squared times time over 50 ohms: 250 V for 1 ms gives 1.25 Ws.
    EXPECT_NEAR(p.getPulseEnergyWs(), c.volts * c.volts * c.duration * 1e-6 / 50.0, 1e-12);
    EXPECT_TRUE(p.isFlipAngleExact());
  }
  // The protocol's reference amplitude replaces the configuration's.
  prot.txSpec().referenceAmplitude(300.0f);
  // A new pulse is prepared after the protocol change, since the reference amplitude is read
  // during preparation.
  auto p = pulse<sRF_PULSE_RECT>(1000, 128, 180.0);
  ASSERT_TRUE(p.prepRect(&prot, nullptr));
  EXPECT_NEAR(p.getTransmitterVoltage(), 300.0, 1e-9);
}

TEST(sRF_PULSE, SincNeedsMorePeakVoltageAndEnergyThanRect) {
  MrProt prot;
  auto sinc = pulse<sRF_PULSE_SINC>(2560, 512, 90.0);
  sinc.setBandwidthTimeProduct(2.7);
  auto rect = pulse<sRF_PULSE_RECT>(2560, 512, 90.0);
  ASSERT_TRUE(sinc.prepSinc(&prot, nullptr));
  ASSERT_TRUE(rect.prepRect(&prot, nullptr));
  // Mean amplitude and mean power of the envelope relative to its peak. Both are 1 for a
  // rectangle.
  const double an = sinc.getNormalizedAmplitudeIntegral(), pn = sinc.getNormalizedPowerIntegral();
  EXPECT_GT(an, 0.2);
  EXPECT_LT(an, 0.9);
  // The mean of squares exceeds the square of the mean for a shape that is not constant, and this
  // ratio is also the energy penalty tested below.
  EXPECT_GT(pn / (an * an), 1.0) << "mean power exceeds squared mean amplitude";
  // The flip angle follows the area under the pulse, so a smaller mean amplitude must be made up
  // by a higher peak. The rectangle needs 250 * 0.5 * 1000 / 2560 = 48.8 V.
  EXPECT_NEAR(sinc.getTransmitterVoltage(), rect.getTransmitterVoltage() / an, 1e-9);
  // The same flip angle: equal magnitude integral, more energy.
  EXPECT_NEAR(sinc.getMagnitudeIntegralVs(), rect.getMagnitudeIntegralVs(), 1e-12);
  EXPECT_NEAR(sinc.getPulseEnergyWs() / rect.getPulseEnergyWs(), pn / (an * an), 1e-9);
  // Slice gradient: BWT / duration / (g x thickness).
  EXPECT_NEAR(sinc.getGSAmplitude(), 2.7 / 2560e-6 / (kG * 5e-3) * 1e3, 1e-9);
  EXPECT_NEAR(rect.getGSAmplitude(), 1.0 / 2560e-6 / (kG * 5e-3) * 1e3, 1e-9);
  // A wider BWT packs more lobes into the pulse: lower a_n.
  auto wide = pulse<sRF_PULSE_SINC>(2560, 512, 90.0);
  wide.setBandwidthTimeProduct(6.0);
  ASSERT_TRUE(wide.prepSinc(&prot, nullptr));
  EXPECT_LT(wide.getNormalizedAmplitudeIntegral(), an);
  // Envelope: peak 1 at the centre, negative lobes as phase pi.
  std::vector<sSample> env(512);
  ASSERT_TRUE(wide.getEnvelopeSamples(&prot, nullptr, env.data(), 512));
  // With 512 samples the centre falls between indices 255 and 256, so the sample is close to 1 but
  // need not equal it.
  EXPECT_NEAR(env[255].flAbs, 1.0f, 1e-3);
  // Amplitudes are stored as magnitudes, so a negative value shows as phase pi. 512 / 6 is 85 in
  // integers, which puts the sample at index 170.
  EXPECT_NEAR(env[255 - 512 / 6].flPha, 3.14159f, 1e-4) << "first side lobe";
  // The last argument is the capacity of the buffer, and 100 cannot take the pulse's 512 samples.
  EXPECT_FALSE(wide.getEnvelopeSamples(&prot, nullptr, env.data(), 100)) << "buffer too small";
}

TEST(sRF_PULSE, PeakAboveTransmitterLimitPlaysClipped) {
  MrProt prot;
  auto p = pulse<sRF_PULSE_RECT>(100, 16, 180.0); // 2500 V wanted, 500 V available
  // Returns true although the status holds a code, so a caller that looks at the return value
  // alone does not notice the clipping.
  EXPECT_TRUE(p.prepRect(&prot, nullptr));
  EXPECT_EQ(p.getNLSStatus(), 0xE8250011u);
  // The flip angle shrinks with the voltage: 180 * 500 / 2500 = 36 degrees.
  EXPECT_NEAR(p.getActualFlipAngle(), 36.0, 1e-9);
  EXPECT_FALSE(p.isFlipAngleExact(0.1));

  // The block shows that the clipped values, not the requested ones, reach the played event.
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
  fRTEI(0, nullptr, &p, nullptr, nullptr, nullptr, nullptr, nullptr);
  fRTEI(200, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(fRTEBFinish(), 0x28140001u);
  const auto& e = rec.lastRun().block(0).events()[0];
  EXPECT_DOUBLE_EQ(e.rf.peak_V, 500.0);
  EXPECT_NEAR(e.rf.flip_deg, 36.0, 1e-9);
  // The energy follows the clipped 500 V as well: 0.5 Ws instead of the 12.5 Ws that 2500 V would
  // give.
  EXPECT_NEAR(e.rf.energy_Ws, 500.0 * 500.0 * 100e-6 / 50.0, 1e-12);
}

TEST(sRF_PULSE, FlipAngleArrayPlaysTheRunIndex) {
  MrProt prot;
  auto p = pulse<sRF_PULSE_RECT>(1000, 16, 10.0);
  const double flips[] = {30.0, 90.0, 180.0};
  // The array replaces the single flip angle of 10 degrees and has to be set before preparation,
  // which works out the voltages.
  ASSERT_TRUE(p.setFlipAngleArray(flips, 3));
  ASSERT_TRUE(p.prepRect(&prot, nullptr));
  EXPECT_EQ(p.getNmbrOfVarFlipAngles(), 3);
  // The maximum is taken over the whole array: 180 degrees in 1 ms needs 250 V, whichever index is
  // active.
  EXPECT_NEAR(p.getMaxTraV(), 250.0, 1e-9);
  EXPECT_TRUE(p.setRunIndex(1));
  // Valid indices are 0 to 2. A refused index leaves the active one at 1, as the 90 degrees below
  // show.
  EXPECT_FALSE(p.setRunIndex(3));
  EXPECT_DOUBLE_EQ(p.getActualFlipAngle(), 90.0);
  EXPECT_DOUBLE_EQ(p.getActualFlipAngle(2), 180.0);
}

TEST(sRF_PULSE, ArbitraryAndExternalForms) {
  MrProt prot;
  rfPulseSampleMemory mem;
  ASSERT_FALSE(mem.allocateMemory(0));
  // Room for two halves of 64 samples: the working samples come first, the reference samples after
  // them.
  ASSERT_TRUE(mem.allocateMemory(2 * 64));
  for (long i = 0; i < 64; ++i) {
    // The halves get different values so that a mix-up would show in the data and in the power
    // integral.
    mem[i].flAbs = 0.5f;        // working half
    mem[64 + i].flAbs = 1.0f;   // reference half
  }
  sRF_PULSE_ARB arb("ARB");
  arb.setDuration(1000);
  arb.setSamples(64);
  arb.setFlipAngle(90.0);
  // The second argument is the amplitude integral, which preparation takes over instead of
  // computing it from the samples.
  ASSERT_TRUE(arb.setPara(mem, 0.8));
  ASSERT_NE(arb.getDataPointer(), nullptr);
  // The last sample of the second half, index 127, must still be 1.0 and not a copy of the working
  // 0.5.
  EXPECT_FLOAT_EQ(arb.getDataPointer()[64 + 63].flAbs, 1.0f) << "reference half kept";
  ASSERT_TRUE(arb.prep(&prot, nullptr));
  EXPECT_DOUBLE_EQ(arb.getNormalizedAmplitudeIntegral(), 0.8);
  // Not 0.25, which the plain squares of the working half would average to.
  EXPECT_DOUBLE_EQ(arb.getNormalizedPowerIntegral(), 1.0);

  // Working samples only: the reference half is a copy.
  rfPulseSampleMemory one;
  ASSERT_TRUE(one.allocateMemory(32));
  for (long i = 0; i < 32; ++i) one[i].flAbs = float(i + 1) / 32.0f;
  sRF_PULSE_ARB arb2;
  // No sample count was set on this pulse, so it comes from the 32 samples in memory.
  ASSERT_TRUE(arb2.setPara(one, 0.0));
  EXPECT_EQ(arb2.getSamples(), 32);
  // Index 37 is the copy of working sample 5, whose value is (5 + 1) / 32.
  EXPECT_FLOAT_EQ(arb2.getDataPointer()[32 + 5].flAbs, 6.0f / 32.0f);

  // After the name, the entry holds the bandwidth-time product, the asymmetry, the amplitude
  // integral and the power integral, as the expectations below read them back.
  mrfw::cfg::system().externalPulses.push_back({"SE.KNOWN", 4.0, 0.4, 0.3, 0.2});
  auto known = pulse<sRF_PULSE_EXT>(2000, 256, 90.0);
  known.setFamilyName("SE.KNOWN");
  ASSERT_TRUE(known.prepExternal(&prot, nullptr));
  EXPECT_FALSE(known.isSubstitute());
  EXPECT_DOUBLE_EQ(known.getNormalizedAmplitudeIntegral(), 0.3);
  EXPECT_DOUBLE_EQ(known.getNormalizedPowerIntegral(), 0.2);
  EXPECT_DOUBLE_EQ(known.getBandwidthTimeProduct(), 4.0);
  EXPECT_DOUBLE_EQ(known.getAsymmetry(), 0.4);

  auto unknown = pulse<sRF_PULSE_EXT>(2000, 256, 90.0);
  unknown.setFamilyName("SE.UNKNOWN");
  // A family that is not in the configuration still prepares, with a substitute shape, and its
  // name is noted in a list so that the replacement can be traced.
  ASSERT_TRUE(unknown.prepExternal(&prot, nullptr));
  EXPECT_TRUE(unknown.isSubstitute());
  EXPECT_DOUBLE_EQ(unknown.getBandwidthTimeProduct(), 2.7);
  ASSERT_EQ(mrfw::rt::externalSubstitutions().size(), 1u);
  EXPECT_EQ(mrfw::rt::externalSubstitutions()[0], "SE.UNKNOWN");

  // Set last because it turns the same unknown family from a substitution into a failure, which
  // would break the preparation above.
  mrfw::cfg::system().strictExternal = true;
  EXPECT_FALSE(unknown.prepExternal(&prot, nullptr));
  EXPECT_EQ(unknown.getNLSStatus(), 0xE8250012u);
}

// A ramped slab profile tilts the flip angle across the slab; the centre keeps the nominal one.
// The asymmetric pulse ends well above zero, yet its peak voltage, a_n and energy are properties
// of the pulse, not of how finely it is sampled, and they stay near the flat pulse's.
TEST(sRF_PULSE, RampedProfileDoesNotDependOnTheSampleCount) {
  MrProt prot;
  // Uses EXPECT because a fatal assertion returns without a value and so does not compile in a
  // lambda that returns a pulse.
  auto prepared = [&](const char* family, long samples) {
    auto p = pulse<sRF_PULSE_EXT>(1024, samples, 20.0);
    p.setAsymmetry(0.86523);
    p.setBandwidthTimeProduct(2.4);
    p.setFamilyName(family);
    EXPECT_TRUE(p.prepExternal(&prot, nullptr)) << family;
    EXPECT_EQ(p.getNLSStatus(), 0x28140001u) << family << " " << samples;
    return p;
  };
  for (long samples : {256L, 512L, 1024L}) {
    SCOPED_TRACE(samples);
    const auto flat = prepared("sf20_tone.b3_24_r1010", samples);
    // Starting from the flat pulse's energy makes the first ramp prove that it costs more than no
    // ramp. From then on, each family is compared with the one before it.
    double lastEnergy = flat.getPulseEnergyWs();
    // Ever steeper ramps, both orientations.
    for (const char* family : {"sf20_tone.b3_24_r0910", "sf20_tone.b3_24_r0710", "sf20_tone.b3_24_r0510",
                               "sf20_tone.b3_24_r0210"}) {
      SCOPED_TRACE(family);
      const auto ramped = prepared(family, samples);
      ASSERT_TRUE(ramped.isRamped());
      // A ramp leaves the centre of the slab at the nominal angle, so the voltage may move by 1
      // percent at most.
      EXPECT_NEAR(ramped.getTransmitterVoltage(), flat.getTransmitterVoltage(), 0.01 * flat.getTransmitterVoltage());
      EXPECT_TRUE(ramped.isFlipAngleExact(0.01));
      // The tilt adds power: the steeper, the more, but not beyond a fifth.
      EXPECT_GT(ramped.getPulseEnergyWs(), lastEnergy);
      EXPECT_LT(ramped.getPulseEnergyWs(), 1.2 * flat.getPulseEnergyWs());
      lastEnergy = ramped.getPulseEnergyWs();
    }
    const auto mirrored = prepared("sf20_tone.b3_24_r1002", samples);
    const auto ramped = prepared("sf20_tone.b3_24_r0210", samples);
    // The mirrored family has the same ramp with its ends swapped. Voltage and energy depend on
    // magnitudes, so they must agree to rounding and not just within a percentage.
    EXPECT_DOUBLE_EQ(mirrored.getTransmitterVoltage(), ramped.getTransmitterVoltage());
    EXPECT_DOUBLE_EQ(mirrored.getPulseEnergyWs(), ramped.getPulseEnergyWs());
  }
  // Compares a coarse and a fine sampling directly, since the loop compares pulses of equal sample
  // count.
  EXPECT_NEAR(prepared("sf20_tone.b3_24_r0510", 256).getPulseEnergyWs(),
              prepared("sf20_tone.b3_24_r0510", 1024).getPulseEnergyWs(),
              0.01 * prepared("sf20_tone.b3_24_r0510", 1024).getPulseEnergyWs());
}

TEST(sRF_PULSE, InvalidPulsesDoNotPrepare) {
  MrProt prot;
  struct Case {
    const char* what;
    long duration, samples;
    double flip, asym;
  };
  // Each row spoils one input and keeps the others valid, so the shared code can be traced to a
  // single cause.
  const Case cases[] = {{"no duration", 0, 16, 90, 0.5}, {"no samples", 1000, 0, 90, 0.5},
                        {"NaN flip", 1000, 16, std::nan(""), 0.5}, {"asymmetry", 1000, 16, 90, 1.5}};
  for (const auto& c : cases) {
    auto p = pulse<sRF_PULSE_SINC>(c.duration, c.samples, c.flip);
    p.setAsymmetry(c.asym);
    EXPECT_FALSE(p.prepSinc(&prot, nullptr)) << c.what;
    EXPECT_EQ(p.getNLSStatus(), 0xE8250010u) << c.what;
    // A failed preparation must also leave the pulse marked as unprepared.
    EXPECT_FALSE(p.isPrepared());
  }
}
