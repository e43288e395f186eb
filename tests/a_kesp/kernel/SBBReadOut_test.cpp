// Readout block and encoding block on their own: preparation rules, messages and what they play.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "KernelFixture.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBPhaseEncode.h"
#include "RuDaviduz/MrImaging/seq/a_kesp/SBBReadOut.h"
#include "config/GPAProxy.h"
#include "rt/RTFunctions.h"
#include "rt/mrfw/Recorder.h"
#include "sequtil/GSL.h"
#include "trace/mrfw/TraceCapture.h"

using mrfw::rt::Axis;
using mrfw::rt::ScopedRecorder;

namespace {

bool traced(const mrfw::trace::Capture& cap, const std::string& text) {
  for (auto sink : {mrfw::trace::Sink::MrTrace, mrfw::trace::Sink::TracePut})
    for (const auto& t : cap.texts(sink))
      if (t.find(text) != std::string::npos) return true;
  return false;
}

struct ReadoutCase {
  long baseResolution;
  double before;
  bool rampSampling;
  long columnsBefore; // expected; -1 = preparation fails
  const char* message;
};

TEST(ReadOut, ColumnsBeforeTheEchoAreEvenAndFailuresSayWhy) {
  mrfw::trace::setEcho(false);
  const ReadoutCase table[] = {
      {256, 0.5, false, 128, nullptr},
      {255, 0.5, false, 126, nullptr},
      {256, 0.3, false, 76, nullptr},
      {256, 0.0, false, -1, "Invalid number of readout points prior to echo: 0"},
      {256, 0.0, true, 0, nullptr},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(std::to_string(r.baseResolution) + " / " + std::to_string(r.before));
    kesptest::KernelSetup s(kesptest::Case{});
    s.prot.kSpace().baseResolution(r.baseResolution);
    SeqBuildBlockReadOut ro;
    ro.setlContrast(0);
    ro.setdReadOutAsym(r.before, 0.5);
    ro.setbUseRampSampling(r.rampSampling);
    mrfw::trace::Capture cap;
    const bool bOK = ro.prep(&s.prot, &s.lim, &s.expo);
    EXPECT_EQ(bOK, r.columnsBefore >= 0);
    if (!bOK) {
      EXPECT_EQ(ro.getNLSStatus(), 0xE8240015u);
      EXPECT_TRUE(traced(cap, r.message));
      continue;
    }
    EXPECT_EQ(ro.Mdh().getKSpaceCentreColumn(), r.columnsBefore);
    EXPECT_DOUBLE_EQ(ro.getdExactReadOutAsym(), double(r.columnsBefore) / r.baseResolution);
    // The moment to the echo is the integral of the readout gradient (it starts with the block).
    if (!r.rampSampling) {
      EXPECT_NEAR(ro.getROGradient().getMomentum(0.0, static_cast<double>(ro.getlTimeToEcho())),
                  ro.getdROMomentToKSpaceCenter(), 1e-6 * fGSLGetROMoment(&s.prot));
    }
  }
}

// The readout ramps keep the rise time of the gradient mode they were prepared in for every
// amplitude (the slope time rounds up to the raster, never down from its whole microseconds), and
// the played block carries no finding.
TEST(ReadOut, RampsKeepTheRiseTimeOfTheirMode) {
  mrfw::trace::setEcho(false);
  long lRoundedUp = 0; // cases whose exact slope time lies just above a raster step
  for (auto eMode : {SEQ::GRAD_FAST, SEQ::GRAD_NORMAL, SEQ::GRAD_WHISPER}) {
    for (double dFOV = 100.0; dFOV <= 500.0; dFOV += 1.0) {
      SCOPED_TRACE("mode " + std::to_string(eMode) + ", FOV " + std::to_string(dFOV));
      kesptest::KernelSetup s(kesptest::Case{});
      s.prot.gradSpec().mode(eMode);
      s.prot.sliceSeries().aAt(0).readoutFOV(dFOV);
      SeqBuildBlockReadOut ro;
      ro.setlContrast(0);
      if (!ro.prep(&s.prot, &s.lim, &s.expo)) continue; // amplitude above the mode's maximum
      const sGRAD_PULSE_RO& g = ro.getROGradient();
      const double dSlope = std::fabs(g.getAmplitude()) * g.getMinRiseTime();
      if (std::fmod(dSlope, 10.0) > 1e-3 && std::fmod(dSlope, 10.0) < 1.0) ++lRoundedUp;
      EXPECT_GE(ro.getlRampUpTime() + 1e-6, dSlope);
      EXPECT_GE(ro.getlRampDownTime() + 1e-6, dSlope);
      EXPECT_TRUE(ro.check(&s.prot, &s.lim, &s.expo)) << std::hex << ro.getNLSStatus();

      ScopedRecorder rec(mrfw::rt::Mode::Full);
      ASSERT_TRUE(ro.updateFreqPhase(0, 0, &s.slc, 0.0));
      ASSERT_EQ(fRTEBInit(nullptr), 0x28140001u);
      ro.setlStartTime(0);
      ASSERT_TRUE(ro.run(&s.prot, &s.lim, &s.expo, &s.slc));
      fRTEI(ro.getDurationPerRequest(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(fRTEBFinish(), 0x28140001u);
      EXPECT_EQ(rec.lastRun().block(0).findings(), 0u);
    }
  }
  EXPECT_GT(lRoundedUp, 0) << "the sweep reaches slope times just above a raster step";
}

TEST(ReadOut, RequiresContrastAndAFreshFrequencyPhase) {
  mrfw::trace::setEcho(false);
  kesptest::KernelSetup s(kesptest::Case{});
  SeqBuildBlockReadOut ro;
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(ro.prep(&s.prot, &s.lim, &s.expo));
    EXPECT_TRUE(traced(cap, "Invalid contrast, must be larger than or equal zero: -1"));
  }
  ro.setlContrast(0);
  ro.setbSymmetricTiming(true);
  ro.setbEchoOnGRT(true);
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(ro.prep(&s.prot, &s.lim, &s.expo));
    EXPECT_TRUE(traced(cap, "Invalid combination of m_bSymmetricTiming and m_bEchoOnGRT"));
  }
  ro.setbSymmetricTiming(false);
  ASSERT_TRUE(ro.prep(&s.prot, &s.lim, &s.expo));
  ro.seteROPolarity(SeqBuildBlockReadOut::Negative);
  ASSERT_TRUE(ro.prep(&s.prot, &s.lim, &s.expo));
  ro.setlStartTime(1000);

  ScopedRecorder rec(mrfw::rt::Mode::Full);
  fRTEBInit(nullptr);
  ASSERT_TRUE(ro.updateFreqPhase(0, 0, &s.slc, 0.0));
  EXPECT_TRUE(ro.run(&s.prot, &s.lim, &s.expo, &s.slc));
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(ro.run(&s.prot, &s.lim, &s.expo, &s.slc));
    EXPECT_EQ(ro.getNLSStatus(), 0xE8240015u);
    EXPECT_TRUE(traced(cap, "Frequency / phase has not been updated, cannot execute"));
  }
  fRTEI(1000 + ro.getDurationPerRequest() + ro.getlRampDownTime(), nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);
  const auto adcs = rec.lastRun().readouts();
  ASSERT_EQ(adcs.size(), 1u);
  EXPECT_NE(adcs[0].word32(8) >> 24 & 1u, 0u); // negative polarity reflects
  // Echo on the raster: the echo time of the block is a multiple of 10 us.
  const double tEcho = rec.lastRun().echoCentre(adcs[0]) - rec.lastRun().block(0).start_us();
  EXPECT_NEAR(rec.lastRun().block(0).moment(Axis::Read, 0, tEcho), 0.0 + ro.getdROMomentToKSpaceCenter(),
              1e-6 * fGSLGetROMoment(&s.prot));
  EXPECT_EQ(static_cast<long>(tEcho) % 10, 0);
}

// A second readout after one that leaves a moment of its own sign gets a prephaser that brings
// the moment at its echo to zero.
TEST(ReadOut, SecondContrastPrephaserCancelsTheIncomingMoment) {
  mrfw::trace::setEcho(false);
  kesptest::KernelSetup s(kesptest::Case{});
  SeqBuildBlockReadOut first;
  SeqBuildBlockReadOut second;
  first.setlContrast(0);
  ASSERT_TRUE(first.prep(&s.prot, &s.lim, &s.expo));
  second.setlContrast(1);
  second.setdROMomentIn(first.getdROMomentOut());
  second.setlTimeBetweenADCsPreviousRO(first.getlTimeAfterADC());
  ASSERT_TRUE(second.prep(&s.prot, &s.lim, &s.expo));
  // Played back to back: at the second echo only the first readout's moment before its own echo
  // is left (the kernel's prephaser cancels that one).
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  fRTEBInit(nullptr);
  first.setlStartTime(0);
  second.setlStartTime(first.getDurationPerRequest());
  for (SeqBuildBlockReadOut* pRO : {&first, &second}) {
    ASSERT_TRUE(pRO->updateFreqPhase(0, 0, &s.slc, 0.0));
    ASSERT_TRUE(pRO->run(&s.prot, &s.lim, &s.expo, &s.slc));
  }
  fRTEI(first.getDurationPerRequest() + second.getDurationPerRequest(), nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(fRTEBFinish(), 0x28140001u);
  const auto run = rec.lastRun();
  const auto adcs = run.readouts();
  ASSERT_EQ(adcs.size(), 2u);
  const double tEcho2 = run.echoCentre(adcs[1]) - run.block(0).start_us();
  EXPECT_NEAR(run.block(0).moment(Axis::Read, 0, tEcho2), first.getdROMomentToKSpaceCenter(),
              1e-6 * fGSLGetROMoment(&s.prot));
  // A requested ramp-up together with the needed prephaser is refused.
  second.setlRequestedRampUpTime(100);
  mrfw::trace::Capture cap;
  EXPECT_FALSE(second.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_TRUE(traced(cap, "ROP gradient must not be used in combination with a requested RO ramp up time"));
}

// Flow-compensated table: moment index x step, first moment zero at the time to echo after the
// pair, every index of the table (recorded and integrated).
TEST(PhaseEncode, FlowCompensatedPairIsFirstMomentFreeAtTheEcho) {
  mrfw::trace::setEcho(false);
  kesptest::KernelSetup s(kesptest::Case{});
  SBBPhaseEncode pe(nullptr);
  pe.seteGradientAxis(SBBPhaseEncode::Phase);
  pe.setlFirstLinParToMeasure(-128);
  pe.setlLastLinParToMeasure(127);
  pe.setbFlowComp(true);
  pe.setlTimeToEcho(2000);
  s.prot.kSpace().phaseEncodingLines(256);
  ASSERT_TRUE(pe.prep(&s.prot, &s.lim, &s.expo)) << std::hex << pe.getNLSStatus();
  const double dM = fGSLGetPEDeltaMoment(&s.prot);
  for (long k : {-128L, -1L, 0L, 77L, 127L}) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(pe.updateAmplitude(&s.lim, k));
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    fRTEBInit(nullptr);
    pe.setlStartTime(0);
    ASSERT_TRUE(pe.run(&s.prot, &s.lim, &s.expo, &s.slc));
    const double tEcho = static_cast<double>(pe.getDurationPerRequest()) + 2000;
    fRTEI(static_cast<long>(tEcho), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(fRTEBFinish(), 0x28140001u);
    const auto b = rec.lastRun().block(0);
    EXPECT_NEAR(b.moment(Axis::Phase, 0, tEcho), k * dM, 1e-9 * 128 * dM);
    EXPECT_NEAR(b.firstMoment(Axis::Phase, 0, tEcho, tEcho), 0.0, 1e-6 * 128 * dM * tEcho);
  }
  mrfw::trace::Capture cap;
  EXPECT_FALSE(pe.updateAmplitude(&s.lim, 128));
  EXPECT_EQ(pe.getNLSStatus(), 0xE8240015u);
  EXPECT_TRUE(traced(cap, "Line / partition index out of range."));
}

TEST(PhaseEncode, PartitionTableRulesAndResize) {
  mrfw::trace::setEcho(false);
  kesptest::KernelSetup s(kesptest::Case{});
  SBBPhaseEncode pe(nullptr);
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(pe.prep(&s.prot, &s.lim, &s.expo));
    EXPECT_TRUE(traced(cap, "No valid gradient axis has been defined."));
  }
  pe.seteGradientAxis(SBBPhaseEncode::Partition);
  pe.setlFirstLinParToMeasure(-4);
  pe.setlLastLinParToMeasure(3);
  ASSERT_TRUE(pe.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_TRUE(pe.updateAmplitude(&s.lim, 0));
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(pe.updateAmplitude(&s.lim, 1)); // 2D protocol
    EXPECT_TRUE(traced(cap, "Partition index must be 0 for 2D imaging."));
  }
  const long lBefore = pe.getTB().getDuration();
  ASSERT_TRUE(pe.resize(lBefore + 1234));
  EXPECT_EQ(pe.getTB().getDuration(), lBefore + 1240);
  // With phase encoding switched off only the offset moment plays.
  pe.setdOffsetMoment(100.0);
  ASSERT_TRUE(pe.prep(&s.prot, &s.lim, &s.expo));
  GPAProxy::disablePhaseEncoding();
  ASSERT_TRUE(pe.updateAmplitude(&s.lim, 0));
  EXPECT_NEAR(pe.getTB().getMomentumTOT(), 100.0, 1e-9);
  GPAProxy::enablePhaseEncoding();
}

} // namespace
