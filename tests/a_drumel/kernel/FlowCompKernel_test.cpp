// The flow-compensated kernel driven as drumel drives it: reorder, prep at the shortest TE, one
// request per run. The assertions read the recorded event blocks, data headers and statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FlowKernelRig.h"
#include "common/Raster.h"
#include "config/SysProperties.h"
#include "config/System.h"
#include "sbb/Saturation.h"
#include "rt/MdhFlags.h"
#include "sequtil/GSL.h"

using namespace drumeltest;

namespace {

using Kernel = SeqBuildBlockKESPFCKernel;

// ------------------------------------------------------------------------------------------------
// Preparation: pulse by dimension, pulse type and system; identifiers; refused cases.

struct PulseCase {
  // Sequence dimension as the protocol holds it: 2 is a 2D protocol, 4 a 3D one.
  long dimension;
  long pulseType;
  bool longPulseSystem;
  long duration_us; // 0: refused
  // Expected bandwidth-time product. The 3D rows carry the factor 0.8 because the excited slab is
  // narrowed by the same factor, e.g. 6.4 * 0.8 = 5.12.
  double bwt;
};

// Each row prepares a fresh kernel, checks the pulse objects of every segment, then plays one
// request and checks that the recorded RF events carry the same pulse.
TEST(FlowCompKernelPrep, PulseByDimensionTypeAndSystem) {
  const PulseCase cases[] = {
      {2, 1, false, 400, 2.0},  {2, 1, true, 600, 2.0},   {2, 2, false, 1000, 2.0},
      {2, 2, true, 1500, 2.0},  {2, 4, false, 2000, 2.7}, {2, 4, true, 3000, 2.7},
      {4, 1, false, 1000, 6.4 * 0.8}, {4, 2, true, 2000, 12.7 * 0.8}, {4, 4, false, 4000, 25.4 * 0.8},
  };
  for (const auto& pc : cases) {
    SCOPED_TRACE(testing::Message() << "dim " << pc.dimension << " type " << pc.pulseType << " long " << pc.longPulseSystem);
    // The system switch is global state that outlives a row, so each row starts from a reset
    // configuration and only then sets its own value.
    mrfw::resetForTest();
    mrfw::cfg::system().pemdor = pc.longPulseSystem;
    Case c;
    c.dimension = pc.dimension;
    c.pulseType = pc.pulseType;
    // Two segments in 2D also cover the pulse at index 1. 3D has to stay at one segment, because
    // reorder refuses segmentation there.
    c.segments = pc.dimension == 2 ? 2 : 1;
    Rig rig(c);
    Kernel k;
    // The return value is the TE that was found. The rest of the test reads prepared pulses, so a
    // failure has to end the test here.
    ASSERT_GT(rig.prepareAtShortestTE(k), 0);
    for (long s = 0; s < c.segments; ++s) {
      EXPECT_EQ(k.m_SRF01[s].getDuration(), pc.duration_us);
      // The pulses are sampled every 5 us, so a 400 us pulse has 80 samples.
      EXPECT_EQ(k.m_SRF01[s].getSamples(), pc.duration_us / 5);
      EXPECT_NEAR(k.m_SRF01[s].getBandwidthTimeProduct(), pc.bwt, 1e-12);
      // In 3D the pulse excites 80 % of the slab thickness, in 2D the full slice.
      EXPECT_DOUBLE_EQ(k.m_SRF01[s].getThickness(), (pc.dimension == 4 ? 0.8 : 1.0) * rig.prot.sliceSeries().front().thickness());
    }
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(rig.request(k, 0));
    const auto run = rec.lastRun();
    ASSERT_EQ(run.blockCount(), static_cast<size_t>(c.segments));
    for (size_t b = 0; b < run.blockCount(); ++b) {
      long lRF = 0;
      // Only RF events are looked at. They are counted as well, because a block without a pulse
      // would otherwise skip all checks and pass.
      for (const auto& e : run.block(b).events()) {
        if (e.kind != EventKind::RF) continue;
        ++lRF;
        EXPECT_EQ(e.rf.duration_us, pc.duration_us);
        EXPECT_EQ(std::string(e.identText()), b == 0 ? "01KespFCE" : "02KespFCE");
        EXPECT_NEAR(e.rf.flip_deg, 20.0, 1e-9);
      }
      EXPECT_EQ(lRF, 1);
    }
  }
}

// Pulse identifiers start with the segment number counted from 1, as two hexadecimal digits: index
// 10 is number 11 and gives "0b", index 11 gives "0c". Twelve segments are used to get past the
// decimal digits.
TEST(FlowCompKernelPrep, IdentifiersOfPulsesAndBlock) {
  Case c;
  c.segments = 12;
  Rig rig(c);
  Kernel k;
  ASSERT_GT(rig.prepareAtShortestTE(k), 0);
  EXPECT_STREQ(k.getIdent(), "SBBKESPFCKernel");
  EXPECT_STREQ(k.m_SRF01[0].getIdent(), "01KespFCE");
  EXPECT_STREQ(k.m_SRF01H[0].getIdent(), "01KespFCEH");
  EXPECT_STREQ(k.m_SRF01[10].getIdent(), "0bKespFCE");
  EXPECT_STREQ(k.m_SRF01H[11].getIdent(), "0cKespFCEH");
  EXPECT_STREQ(k.m_RO.getIdent(), "PulRO");
  EXPECT_STREQ(k.m_TABPE.getIdent(), "TabKy");
  EXPECT_STREQ(k.m_WakeUp.getIdent(), "WakeUp");
  EXPECT_EQ(k.m_WakeUp.getDuration(), 30);
  EXPECT_TRUE(k.m_Readout.Mdh().getEvalInfoMask().containsFlags(MDH_ONLINE));
  EXPECT_EQ(rig.expo.getPhaseStabScanPosition(), 1);
}

struct RefusedCase {
  const char* name;
  long dimension;
  long pulseType;
  long contrasts;
  const char* message;
};

// Reordering has to succeed for each row, so that the refusal, its status and its message come
// from prep alone.
TEST(FlowCompKernelPrep, RefusedProtocols) {
  const RefusedCase cases[] = {
      {"pulse type 3", 2, 3, 1, "Unknown rf-pulse type = 3"},
      {"three contrasts", 2, 2, 3, "Maximum of 2 contrasts are allowed, but 3 contrasts are selected"},
      {"dimension 1", 1, 2, 1, "Unknown sequence dimension = 1"},
  };
  for (const auto& rc : cases) {
    SCOPED_TRACE(rc.name);
    Case c;
    // Dimension 1 cannot go through the rig: the case is set up and reordered as 2D, and the
    // protocol is changed to 1 just before prep.
    c.dimension = rc.dimension == 1 ? 2 : rc.dimension;
    c.pulseType = rc.pulseType;
    c.contrasts = rc.contrasts;
    Rig rig(c);
    Kernel k;
    ASSERT_TRUE(rig.configureAndReorder(k));
    if (rc.dimension == 1) rig.prot.kSpace().dimension(static_cast<SEQ::Dimension>(1));
    // The echo times are written by hand because prep is called directly here, not through the
    // rig's search for the shortest TE. The second value is there for a protocol with more than
    // one contrast.
    rig.prot.te()[0] = 8000;
    rig.prot.te()[1] = 12000;
    mrfw::trace::Capture cap;
    EXPECT_FALSE(k.prep(&rig.prot, &rig.lim, &rig.expo));
    EXPECT_EQ(k.getNLSStatus(), 0xEE14000Du);
    EXPECT_TRUE(traced(cap, rc.message));
    EXPECT_FALSE(k.isPrepared());
    EXPECT_EQ(k.getEnergyPerRequest(), 0.0);
    // Nothing of the failed preparation plays.
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    // The request on the unprepared kernel still returns true; that nothing was prepared shows
    // only in the empty run.
    EXPECT_TRUE(rig.request(k, 0));
    EXPECT_EQ(rec.lastRun().blockCount(), 0u);
  }
}

// The flip angle of every segment, with and without variable flip angles.
TEST(FlowCompKernelConfig, FlipAngleOverSegments) {
  // With variable flip angles the last segment gets the angle that was set, and each earlier one
  // is atan(sin(next)). For 30 degrees and three segments: sin 30 = 0.5 gives 26.565 degrees for
  // segment 1, and from that about 24.095 degrees for segment 0.
  Kernel k;
  k.setSegments(3);
  k.setFlipAngle(30.0);
  for (long s = 0; s < 3; ++s) EXPECT_DOUBLE_EQ(k.getFlipAngle(s), 30.0);
  k.setVariableFlipAngle(true);
  // The angle is set again after the mode change, so the test does not depend on the switch itself
  // recalculating the segments.
  k.setFlipAngle(30.0);
  constexpr double kDeg = 180.0 / M_PI;
  const double a1 = std::atan(std::sin(30.0 / kDeg)) * kDeg;
  EXPECT_DOUBLE_EQ(k.getFlipAngle(2), 30.0);
  EXPECT_NEAR(k.getFlipAngle(1), 26.565051177, 1e-8);
  EXPECT_DOUBLE_EQ(k.getFlipAngle(1), a1);
  EXPECT_DOUBLE_EQ(k.getFlipAngle(0), std::atan(std::sin(a1 / kDeg)) * kDeg);
}

TEST(FlowCompKernelConfig, AsymmetryOnWholeColumnsAndClampedCounts) {
  MrProt prot;
  prot.kSpace().baseResolution(256);
  Kernel k;
  const struct {
    // The asymmetry is cut down to whole columns: 0.3 * 256 = 76.8 becomes 76 columns, 76 / 256 =
    // 0.296875, plus an offset of 1e-10. Inputs outside 0 to 1 are clamped to the limits and get
    // no offset.
    double in, out;
  } asym[] = {{0.3, 76.0 / 256.0 + 1e-10}, {1.5, 1.0}, {-0.2, 0.0}, {0.5, 0.5 + 1e-10}};
  for (const auto& a : asym) {
    k.setAsymmetry(a.in, &prot);
    // The tolerance is far below 1e-10, so the small offset is checked too.
    EXPECT_NEAR(k.getAsymmetry(), a.out, 1e-15) << a.in;
  }
  const struct {
    // The segment count is kept within 1 to 25; zero and negative input become 1.
    long in, segments;
  } seg[] = {{0, 1}, {-4, 1}, {7, 7}, {25, 25}, {26, 25}};
  for (const auto& s : seg) {
    k.setSegments(s.in);
    EXPECT_EQ(k.getSegments(), s.segments) << s.in;
  }
  // The current pass indexes the 6-entry tables: clamped to the passes in use.
  const struct {
    // The upper limit is the smaller of passes - 1 and 5: pass 9 of 9 ends at 5, pass 3 of 3 at 2.
    // With zero passes the index stays at 0 and does not become negative.
    long passes, in, out;
  } venc[] = {{3, 2, 2}, {3, 3, 2}, {3, -1, 0}, {6, 9, 5}, {9, 9, 5}, {0, 4, 0}};
  for (const auto& v : venc) {
    // The number of passes has to be set first, because the clamp of the current pass depends on
    // it.
    k.setNoOfVenc(v.passes);
    k.setcurrentvenc(v.in);
    EXPECT_EQ(k.getcurrentvenc(), v.out) << v.passes << " " << v.in;
  }
}

TEST(FlowCompKernelConfig, GradientPerformanceAndSaturationPointers) {
  Kernel k;
  // The fast mode comes first, so the loop below also shows that the refocusing scale returns from
  // 0.87 to 1.0 when the mode changes.
  k.updateGradientPerformance(SEQ::GRAD_FAST);
  EXPECT_DOUBLE_EQ(k.m_GradScalingRefoc, 0.87);
  EXPECT_DOUBLE_EQ(k.getGradMaxAmpl(), k.getMaxMagnitude(SEQ::GRAD_FAST, 0));
  EXPECT_DOUBLE_EQ(k.getGradMinRiseTime(), k.getMinRiseTime(SEQ::GRAD_FAST, 0));
  for (auto mode : {SEQ::GRAD_NORMAL, SEQ::GRAD_WHISPER}) {
    k.updateGradientPerformance(mode);
    EXPECT_DOUBLE_EQ(k.m_GradScalingRefoc, 1.0);
  }
  SeqBuildBlockMSat msat;
  SeqBuildBlockRSat rsat[2];
  SeqBuildBlockCSat water, fat;
  testing::internal::CaptureStdout();
  // Zero RSats set the error status, yet the MSat and CSat pointers are stored all the same. The
  // message goes to standard output, not to the trace, hence the stdout capture around the call.
  k.setPointerToSats(&msat, rsat, 0, &water, &fat);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(k.getNLSStatus(), 0xEE14000Du);
  EXPECT_NE(out.find("SeqBuildBlockKESPFCKernel::setPointerToSats: Error: Number of RSats handed over from "
                     "Sequence to Kernel too small: 0, cannot run!"),
            std::string::npos);
  EXPECT_EQ(k.m_pMSat, &msat);
  EXPECT_EQ(k.m_pCSatWater, &water);
  EXPECT_EQ(k.m_pCSatFat, &fat);
}

// ------------------------------------------------------------------------------------------------
// Timing

TEST(FlowCompKernelTiming, ShortestTEAndTooShortTE) {
  for (long dim : {2L, 4L}) {
    for (bool fcPhase : {false, true}) {
      SCOPED_TRACE(testing::Message() << "dim " << dim << " fc phase " << fcPhase);
      Case c;
      c.dimension = dim;
      c.flowCompPhase = fcPhase;
      Rig rig(c);
      Kernel k;
      const long te = rig.prepareAtShortestTE(k);
      ASSERT_GT(te, 1000);
      mrfw::trace::Capture cap;
      // Ten microseconds less than the shortest TE has to fail, and the note has to report exactly
      // 10 us missing. Together they show that the search found the true minimum and not merely a
      // TE that works.
      EXPECT_FALSE(rig.prepare(k, te - 10));
      EXPECT_EQ(k.getNLSStatus(), 0xE82A0002u);
      EXPECT_TRUE(cap.texts(mrfw::trace::Sink::MrTrace).empty());
      EXPECT_TRUE(cap.texts(mrfw::trace::Sink::TracePut).empty());
      // Not traced, but kept with the values for the drivers' report of the failed step.
      ASSERT_EQ(cap.quiet().size(), 1u);
      const std::string note = cap.quiet().back();
      // A match at position 0 makes this a prefix test. The name of the limiting gradients that
      // follows is left open, since it may differ between the four combinations.
      EXPECT_EQ(note.rfind("SeqBuildBlockKESPFCKernel::prepTiming TE[0] = " + std::to_string(te - 10) +
                               " us leaves 10 us too little for the ",
                           0),
                0u)
          << note;
      EXPECT_NE(note.find(" before the readout:_NLS_0xe82a0002"), std::string::npos) << note;
    }
  }
}

// Three spacings of the second echo are tried on one kernel, reordered once. The last prep has to
// succeed although the two before it failed, so a failed prep must not leave the kernel unusable.
TEST(FlowCompKernelTiming, SecondContrastOverlappingTheFirstIsTooShort) {
  Case c;
  c.contrasts = 2;
  Rig rig(c);
  Kernel k;
  ASSERT_TRUE(rig.configureAndReorder(k));
  rig.prot.te()[0] = 10000;
  // The echoes are 1000 us apart while a readout lasts 1280 us, so the readouts overlap by the 280
  // us that the message names.
  rig.prot.te()[1] = 10000 + 1000; // readouts last 1280 us
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(k.prep(&rig.prot, &rig.lim, &rig.expo));
    EXPECT_EQ(k.getNLSStatus(), 0xE82A0002u);
    ASSERT_FALSE(cap.quiet().empty());
    EXPECT_EQ(cap.quiet().back(), "SeqBuildBlockKESPFCKernel::prepTiming TE[1] = 11000 us leaves 280 us too little "
                                  "for the first readout before the second:_NLS_0xe82a0002");
  }
  // 1400 - 1280 leaves a gap of 120 us between the readouts.
  rig.prot.te()[1] = 10000 + 1400; // after readout 1, but no room for its rewinder and prephaser
  mrfw::trace::Capture cap;
  EXPECT_FALSE(k.prep(&rig.prot, &rig.lim, &rig.expo));
  EXPECT_EQ(k.getNLSStatus(), 0xE82A0002u);
  EXPECT_TRUE(traced(cap, "SeqBuildBlockKESPFCKernel::prepTiming: Cannot fit:"));
  ASSERT_FALSE(cap.quiet().empty());
  // The missing time depends on the calculated gradients, so only the text around the number is
  // compared.
  EXPECT_NE(cap.quiet().back().find("TE[1] = 11400 us leaves "), std::string::npos) << cap.quiet().back();
  EXPECT_NE(cap.quiet().back().find(" us too little for the gradients between the readouts"), std::string::npos);
  rig.prot.te()[1] = 10000 + 6000;
  EXPECT_TRUE(k.prep(&rig.prot, &rig.lim, &rig.expo)) << std::hex << k.getNLSStatus();
}

TEST(FlowCompKernelTiming, ReadoutPlacementAndEndTiming) {
  Case c;
  Rig rig(c);
  Kernel k;
  const long te = rig.prepareAtShortestTE(k);
  ASSERT_GT(te, 0);
  // The readout starts so that its echo (half of 1280 us) lies on TE after the RF centre.
  const long lRFCentre = k.m_SBBExcitation[0].getlStartTimeInEventBlock() + k.m_SBBExcitation[0].getlRFCenterTime();
  EXPECT_EQ(k.m_echostart, lRFCentre + te);
  EXPECT_EQ(k.m_Readout.getStartTime() + 640, k.m_echostart);
  // This end mark lies 10 us before the end of the readout.
  EXPECT_EQ(k.m_ADCEndNoOS, k.m_echostart + 640 - 10);
  // An end-time candidate inside the readout still keeps the gap to the next RF pulse.
  const long lEnd = k.m_Readout.getStartTime() + 1280;
  // The candidate lies 100 us after the readout start, so the readout end plus the minimum gap
  // decides. In the next check the candidate is 1234 us after the readout end and is itself taken.
  EXPECT_EQ(k.prepEndTiming(k.m_Readout.getStartTime() + 100, k.m_Readout),
            mrfw::R10(lEnd + SysProperties::getMinDurationBetweenReadoutAndRFPulse()));
  EXPECT_EQ(k.prepEndTiming(lEnd + 1234, k.m_Readout), mrfw::R10(lEnd + 1234));
}

TEST(FlowCompKernelTiming, KernelTimeAndDurationPerRequest) {
  const Case cases[] = {
      {"2D one segment", 2, 1, 0, 1},
      {"2D three segments two prep scans", 2, 3, 2, 1},
      {"2D two passes", 2, 1, 0, 2},
      {"3D", 4, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c);
    Kernel k;
    ASSERT_GT(rig.prepareAtShortestTE(k), 0);
    // Every segment and every prep scan is played once per pass: three segments and two prep scans
    // in one pass give n = 5, so the request lasts the basic kernel time plus four RF spacings.
    const long n = (c.segments + c.prepScans) * c.passes;
    EXPECT_EQ(k.getDurationPerRequest(), k.getKernelTimeBasic() + (n - 1) * k.getRFSpacing());
    EXPECT_EQ(k.getKernelTimeBasic() % 10, 0);
    EXPECT_EQ(k.getRFSpacing() % 10, 0);
    EXPECT_LE(k.getRFSpacing(), k.getKernelTimeBasic());
    EXPECT_GT(k.getEnergyPerRequest(), 0.0);
    // Prep scans count with the same energy as the other excitations, so the total is n times that
    // of the first one.
    EXPECT_NEAR(k.getEnergyPerRequest(), static_cast<double>(n) * k.m_SBBExcitation[0].getEnergyPerRequest(),
                1e-12 * k.getEnergyPerRequest());
    // The slice spoiler with more than one block per request in 2D, else on the readout axis.
    EXPECT_EQ(k.m_SSpoil.getAxis(), c.dimension == 2 && n > 1 ? SEQ::AXIS_SLICE : SEQ::AXIS_READOUT);
  }
}

// ------------------------------------------------------------------------------------------------
// Amplitudes and reordering

TEST(FlowCompKernelAmplitude, FlowCompensatedPhasePairPerLine) {
  // For each line the two lobes together must give the line's phase-encoding moment, while their
  // first moments about the echo cancel.
  Case c;
  c.flowCompPhase = true;
  Rig rig(c);
  Kernel k;
  ASSERT_GT(rig.prepareAtShortestTE(k), 0);
  const double dM = fGSLGetPEDeltaMoment(&rig.prot);
  // Echo time within the event block: readout start plus half of the 1280 us readout.
  const double te = k.m_Readout.getStartTime() + 640.0;
  for (long line : {-32L, -1L, 1L, 17L, 31L}) {
    ASSERT_TRUE(k.updateAmplitude(line)) << line;
    const double m0 = k.m_TABPE.getMomentumTOT() + k.m_TABPE_FC.getMomentumTOT();
    // Each lobe takes the echo time relative to its own start. Without this shift the two first
    // moments would refer to different instants and could not be added.
    const double m1 = k.m_TABPE.getFirstMomentum(te - k.m_TABPE.getStartTime()) +
                      k.m_TABPE_FC.getFirstMomentum(te - k.m_TABPE_FC.getStartTime());
    EXPECT_NEAR(m0, line * dM, 1e-9 * std::fabs(line * dM)) << line;
    EXPECT_NEAR(m1, 0.0, 1e-6 * std::fabs(line * dM) * te) << line;
  }
  ASSERT_TRUE(k.updateAmplitude(0));
  EXPECT_EQ(k.m_TABPE.getAmplitude(), 0.0);
  EXPECT_EQ(k.m_TABPE_FC.getAmplitude(), 0.0);
}

TEST(FlowCompKernelAmplitude, SmallPhaseMomentsPlayBelowTheLimit) {
  // A large field of view gives phase-encoding moments so small that the pair at full amplitude
  // would be shorter than its ramps: the lobes last at least their ramp, and every line's pair
  // stays within the maximum amplitude with its moment and no first moment at the echo.
  for (double fov : {160.0, 256.0, 400.0, 1000.0}) {
    SCOPED_TRACE(fov);
    Case c;
    c.flowCompPhase = true;
    c.fov_mm = fov;
    Rig rig(c);
    Kernel k;
    ASSERT_GT(rig.prepareAtShortestTE(k), 0) << k.getNLSStatus();
    const long K = k.getlRampDuration();
    ASSERT_GT(K, 0);
    for (const sGRAD_PULSE_PE* g : {&k.m_TABPE, &k.m_TABPE_FC}) {
      EXPECT_EQ(g->getRampUpTime(), K);
      EXPECT_GE(g->getDuration(), K);
    }
    const double dM = fGSLGetPEDeltaMoment(&rig.prot);
    const double te = k.m_Readout.getStartTime() + 640.0;
    for (long line = -32; line < 32; ++line) {
      ASSERT_TRUE(k.updateAmplitude(line)) << line;
      for (const sGRAD_PULSE_PE* g : {&k.m_TABPE, &k.m_TABPE_FC})
        ASSERT_LE(std::fabs(g->getAmplitude()), g->getMaxMagnitude()) << line;
      const double m0 = k.m_TABPE.getMomentumTOT() + k.m_TABPE_FC.getMomentumTOT();
      const double m1 = k.m_TABPE.getFirstMomentum(te - k.m_TABPE.getStartTime()) +
                        k.m_TABPE_FC.getFirstMomentum(te - k.m_TABPE_FC.getStartTime());
      ASSERT_NEAR(m0, line * dM, 1e-9 * std::fabs(line * dM) + 1e-12) << line;
      ASSERT_NEAR(m1, 0.0, 1e-6 * std::fabs(line * dM) * te + 1e-9) << line;
    }
  }
}

TEST(FlowCompKernelAmplitude, DivisorsOfThePair) {
  // Lobe durations (D1, D2) and the common ramp K give the divisors -(2 D1 K + D1 D2 + D1^2) and
  // D1 D2 + D2^2 + 2 D2 K; a zero divisor is refused, never divided by.
  const struct {
    // For 500, 300 and ramp 100 the divisors are -(100000 + 150000 + 250000) = -500000 and 150000
    // + 90000 + 60000 = 300000. A first duration of 0 makes the first divisor zero, a second
    // duration of 0 the second.
    long d1, d2, ramp;
    bool ok;
  } cases[] = {{0, 500, 100, false}, {500, 0, 100, false}, {500, 300, 100, true}, {300, 300, 50, true}};
  for (const auto& dc : cases) {
    SCOPED_TRACE(testing::Message() << dc.d1 << " " << dc.d2 << " " << dc.ramp);
    Kernel k;
    k.setbFlowCompPhase(true);
    // The members are set directly, without a prep, so that updateAmplitude meets exactly these
    // durations.
    k.m_dPEDeltaMoment = 100.0;
    k.m_lRampDuration = dc.ramp;
    // The ramps of a lobe are limited to its duration, so a lobe of zero length gets no ramps; the
    // common ramp that enters the divisors keeps its full value.
    const long u1 = std::min(dc.ramp, dc.d1), u2 = std::min(dc.ramp, dc.d2);
    k.m_TABPE.prepAmplitude(u1, dc.d1, u1, 0.0);
    k.m_TABPE_FC.prepAmplitude(u2, dc.d2, u2, 0.0);
    mrfw::trace::Capture cap;
    EXPECT_EQ(k.updateAmplitude(3), dc.ok);
    if (!dc.ok) {
      EXPECT_EQ(k.getNLSStatus(), 0xE8240015u);
      EXPECT_TRUE(traced(cap, "SeqBuildBlockKESPFCKernel::updateAmplitude Invalid divisor.:_NLS_0xe8240015"));
    }
  }
}

TEST(FlowCompKernelReorder, LinesToMeasure) {
  const struct {
    // Each half of k-space is counted by integer division and the centre line is added once. For
    // 128 lines, factor 3 and 24 reference lines: 64/3 = 21 and 63/3 = 21, then 12 - 4 = 8 and 11
    // - 3 = 8 reference lines not already measured, plus 1, gives 59.
    long lines, accel;
    bool integratedRef;
    long refLines, expected;
  } cases[] = {
      {64, 1, false, 0, 64},
      {128, 2, false, 0, 64},  // 64/2 + 63/2 + 1
      {128, 2, true, 24, 76},  // + (12 - 6) + (11 - 5)
      {128, 3, true, 24, 59},  // 21 + 21 + (12 - 4) + (11 - 3) + 1
  };
  for (const auto& lc : cases) {
    SCOPED_TRACE(testing::Message() << lc.lines << " R" << lc.accel << " ref " << lc.refLines);
    Case c;
    Rig rig(c);
    // The protocol is changed before reorder, which derives the line count from it; no prep is
    // needed for this.
    rig.prot.kSpace().phaseEncodingLines(lc.lines);
    if (lc.accel > 1) {
      rig.prot.PAT().PATMode(static_cast<SEQ::PATSelMode>(2));
      rig.prot.PAT().AccelFactPE(lc.accel);
      rig.prot.PAT().RefScanMode(static_cast<SEQ::PATRefScanMode>(lc.integratedRef ? 2 : 4));
      rig.prot.PAT().RefLinesPE(lc.refLines);
    }
    Kernel k;
    rig.configure(k);
    ASSERT_TRUE(k.reorder(&rig.prot, &rig.lim, &rig.expo)) << std::hex << k.getNLSStatus();
    EXPECT_EQ(k.getLinesToMeasure(), lc.expected);
  }
}

TEST(FlowCompKernelReorder, MethodsAndThreeDimensionalSegments) {
  Case c;
  Rig rig(c);
  Kernel k;
  ASSERT_TRUE(rig.configureAndReorder(k));
  EXPECT_EQ(k.m_Reorder.getReorderMethod(), 3);
  // Reordering the same kernel again after the change to ECG triggering has to replace method 3 by
  // method 4.
  rig.prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, 8, SEQ::SIGNAL_NONE, SEQ::METHOD_NONE);
  ASSERT_TRUE(k.reorder(&rig.prot, &rig.lim, &rig.expo));
  EXPECT_EQ(k.m_Reorder.getReorderMethod(), 4);

  Case c3;
  c3.dimension = 4;
  c3.segments = 2;
  Rig rig3(c3);
  Kernel k3;
  // Only configured here, because reorder itself is the call expected to fail. Its message is
  // written to standard output.
  rig3.configure(k3);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(k3.reorder(&rig3.prot, &rig3.lim, &rig3.expo));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("No segmentation allowed with 3D"), std::string::npos);
  EXPECT_EQ(k3.getNLSStatus(), 0xEE14000Du);
}

} // namespace
