// The second gradient-echo kernel class driven as a sequence would drive it: configure,
// calculateTiming, prep, run for lines and partitions. The assertions read what was played
// (recorded event blocks, data headers), statuses and traced messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Kernel2Fixture.h"
#include "rt/mrfw/Recorder.h"
#include "sequtil/GSL.h"
#include "trace/mrfw/TraceCapture.h"

using kesp2test::Case;
using kesp2test::Kernel;
using kesp2test::Rig;
using kesp2test::sortedReadouts;
using mrfw::rt::Axis;
using mrfw::rt::ScopedRecorder;

namespace {

constexpr long N = Kernel::kMaxContrasts;

// The text reached the trace service: MrTrace in the host build, fTracePut in the real-time build.
[[maybe_unused]] bool traced(const mrfw::trace::Capture& cap, const std::string& text) {
  for (auto sink : {mrfw::trace::Sink::MrTrace, mrfw::trace::Sink::TracePut})
    for (const auto& t : cap.texts(sink))
      if (t.find(text) != std::string::npos) return true;
  return false;
}

// Mean of the RF centres of a run (the effective centre of a binomial train), block time.
double rfCentre(const mrfw::rt::RunView& run, const mrfw::rt::BlockView& block) {
  return gekernelrig::meanRfCentre(run) - static_cast<double>(block.start_us());
}

std::vector<Case> protocolTable() {
  std::vector<Case> t;
  for (long contrasts : {1L, 2L}) {
    for (ROGradientType eType : {Spoiler, Constant, Rewinder, Symmetric_Rewinder}) {
      for (long flow : {1L, 2L}) {
        // The symmetric rewinder copies the prephaser: one contrast, no flow compensation.
        if (eType == Symmetric_Rewinder && (contrasts == 2 || flow != 1)) continue;
        Case c;
        c.name = "table";
        c.contrasts = contrasts;
        c.roType = eType;
        c.flowComp = flow;
        t.push_back(c);
      }
    }
  }
  Case c;
  c.name = "3D, read flow compensation";
  c.dimension = 4;
  c.flowComp = 4;
  t.push_back(c);
  c = Case{};
  c.name = "3D, 2 contrasts, negative polarity";
  c.dimension = 4;
  c.contrasts = 2;
  c.polarity = ReadOutPolarityNegative;
  t.push_back(c);
  c = Case{};
  c.name = "2D, slice flow compensation only";
  c.flowComp = 8;
  t.push_back(c);
  c = Case{};
  c.name = "asymmetric window 0.75, echo at a third, centre 0.5";
  c.width = 0.75;
  c.asym = 1.0 / 3.0;
  c.centre = 0.5;
  t.push_back(c);
  c = Case{};
  c.name = "2 contrasts, window 0.8, echo 0.4, centre 0.45";
  c.contrasts = 2;
  c.width = 0.8;
  c.asym = 0.4;
  c.centre = 0.45;
  t.push_back(c);
  c = Case{};
  c.name = "phase stabilisation, spoiler";
  c.phaseStab = true;
  t.push_back(c);
  c = Case{};
  c.name = "phase stabilisation, 2 contrasts, constant";
  c.phaseStab = true;
  c.contrasts = 2;
  c.roType = Constant;
  t.push_back(c);
  c = Case{};
  c.name = "2 contrasts, late echo: the first readout grows";
  c.contrasts = 2;
  c.asym = 0.6;
  c.centre = 0.6;
  t.push_back(c);
  for (WEMode eMode : {WEMode_11_45, WEMode_11_medium, WEMode_11_90, WEMode_11_180, WEMode_121_90,
                       WEMode_121_180}) {
    c = Case{};
    c.name = "water excitation";
    c.fatSuppression = 2;
    c.weMode = eMode;
    // The short registered sub-pulses of modes 1 and 2 select a slab, not a thin slice.
    c.dimension = eMode == WEMode_11_medium || eMode == WEMode_11_90 ? 4 : 2;
    t.push_back(c);
  }
  c = Case{};
  c.name = "water excitation, mode 1, volume-selective excitation";
  c.fatSuppression = 2;
  c.weMode = WEMode_11_medium;
  c.excitation = 2;
  c.dimension = 4;
  t.push_back(c);
  return t;
}

std::string caseName(const Case& c) {
  return std::string(c.name) + " [" + std::to_string(c.contrasts) + " contrasts, type " +
         std::to_string(c.roType) + ", flow " + std::to_string(c.flowComp) + ", dim " +
         std::to_string(c.dimension) + ", WE " + std::to_string(c.weMode) + "]";
}

class Kernel2Table : public ::testing::TestWithParam<Case> {};

// For each protocol and each corner and the centre of k-space: the block plays without findings;
// each echo lies at its TE after the RF centre; the read moment is zero there; the phase and
// partition moments are the encoding step times the line and partition offsets; with flow
// compensation the first moment of the compensated axes vanishes at the first echo; the readouts
// alternate in sign and the reflect flags follow.
TEST_P(Kernel2Table, PlaysEchoesAtTEWithTheEncodedMoments) {
  const Case& c = GetParam();
  SCOPED_TRACE(caseName(c));
  mrfw::trace::setEcho(false);
  Rig s(c);
  Kernel kernel;
  ASSERT_TRUE(s.prepare(kernel, 40)) << std::hex << "status 0x" << kernel.getNLSStatus();
  // The TE that plays lies on or just below the one asked for (fills on the raster); with the
  // whole ADC window on the raster it is exactly the one asked for.
  for (long k = 0; k < c.contrasts; ++k) {
    EXPECT_LE(kernel.getlRealisedTE(k), s.prot.te()[k]) << "contrast " << k;
    EXPECT_GT(kernel.getlRealisedTE(k), s.prot.te()[k] - 20) << "contrast " << k;
    if (c.width == 1.0) {
      EXPECT_EQ(kernel.getlRealisedTE(k), s.prot.te()[k]) << "contrast " << k;
    }
  }

  const double dMRead = fGSLGetROMoment(&s.prot);
  const double dMPhase = fGSLGetPEDeltaMoment(&s.prot);
  const double dMPart = fGSLGet3DDeltaMoment(&s.prot);
  const double dTol = 1e-6 * dMRead;
  for (long line : {0L, kesp2test::kCentreLine, kesp2test::kLines - 1}) {
    for (long par : {0L, s.centrePartition(), s.partitions() - 1}) {
      SCOPED_TRACE("line " + std::to_string(line) + ", partition " + std::to_string(par));
      ScopedRecorder rec(mrfw::rt::Mode::Full);
      ASSERT_TRUE(s.runOnce(kernel, line, par)) << std::hex << kernel.getNLSStatus();
      const auto run = rec.lastRun();
      ASSERT_EQ(run.blockCount(), 1u);
      const auto block = run.block(0);
      EXPECT_EQ(block.findings(), 0u);
      EXPECT_EQ(block.duration_us(), kernel.getlTRMin());
      // The rewinders leave the read moment (with flow compensation too) and the phase moment at 0.
      const double tEnd = block.duration_us() + kernel.getlOverTime();
      if (c.roType == Rewinder || c.roType == Symmetric_Rewinder) {
        EXPECT_NEAR(block.moment(Axis::Read, 0, tEnd), 0.0, dTol);
      }
      EXPECT_NEAR(block.moment(Axis::Phase, 0, tEnd), 0.0, dTol);
      const double tRF = rfCentre(run, block);
      // The water-excitation train: 1-1 or 1-2-1 sub-pulses, registered sinc pulses of 2000 us
      // (mode 1, slice-selective) or 600 us (mode 2), else copies of the excitation pulse.
      long lPulses = 0;
      for (const auto& e : block.events()) {
        if (e.kind != mrfw::rt::EventKind::RF) continue;
        ++lPulses;
        const bool bRegistered = c.fatSuppression == 2 &&
                                 ((c.weMode == WEMode_11_medium && c.excitation == 1) ||
                                  c.weMode == WEMode_11_90);
        const long lDuration = !bRegistered ? 2560 : (c.weMode == WEMode_11_90 ? 600 : 2000);
        EXPECT_EQ(e.rf.duration_us, lDuration);
      }
      EXPECT_EQ(lPulses, c.fatSuppression != 2 ? 1 : (c.weMode >= WEMode_121_90 ? 3 : 2));
      const auto adcs = sortedReadouts(run);
      ASSERT_EQ(static_cast<long>(adcs.size()), c.contrasts + (c.phaseStab ? 1 : 0));
      for (long k = 0; k < c.contrasts; ++k) {
        SCOPED_TRACE("contrast " + std::to_string(k));
        const double tEcho = run.echoCentre(adcs[k]) - static_cast<double>(block.start_us());
        EXPECT_NEAR(tEcho - tRF, static_cast<double>(kernel.getlRealisedTE(k)), 0.5);
        EXPECT_NEAR(block.moment(Axis::Read, 0, tEcho), 0.0, dTol);
        EXPECT_NEAR(block.moment(Axis::Phase, 0, tEcho), (line - kesp2test::kCentreLine) * dMPhase,
                    dTol);
        EXPECT_NEAR(block.moment(Axis::Slice, tRF, tEcho), (par - s.centrePartition()) * dMPart,
                    dTol);
        const bool bNegative = (k % 2 == 1) == (c.polarity == ReadOutPolarityPositive);
        EXPECT_EQ(block.moment(Axis::Read, tEcho - 1, tEcho + 1) < 0, bNegative);
        EXPECT_EQ((adcs[k].word32(8) >> 24 & 1u) != 0, bNegative);
        if (k == 0 && c.flowComp != 1) {
          const double dM1Tol = 1e-4 * dMRead * static_cast<double>(s.prot.te()[0]);
          if (c.flowComp != 8) {
            EXPECT_NEAR(block.firstMoment(Axis::Read, 0, tEcho, tEcho), 0.0, dM1Tol);
          }
          if (c.flowComp != 4) {
            EXPECT_NEAR(block.firstMoment(Axis::Slice, tRF, tEcho, tEcho), 0.0, dM1Tol);
          }
        }
      }
    }
  }
}

// The reported minimum TE is the shortest that passes (10 us less is a negative fill); the reported
// duration per request is the played block; only the final ramps run past its end, by the over time.
TEST_P(Kernel2Table, MinimumTEAndTRAreWhatPlays) {
  const Case& c = GetParam();
  SCOPED_TRACE(caseName(c));
  mrfw::trace::setEcho(false);
  Rig s(c);
  Kernel kernel;
  ASSERT_TRUE(s.configure(kernel));
  ASSERT_TRUE(s.calculateAtMinimumTE(kernel));
  for (long k : {0L, c.contrasts - 1}) {
    SCOPED_TRACE("contrast " + std::to_string(k));
    s.prot.te()[k] -= 10;
    EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getNLSStatus(), 0xEE14000Bu);
    s.prot.te()[k] += 10;
    ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
  }
  ASSERT_TRUE(kernel.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_EQ(kernel.getDurationPerRequest(), kernel.getlTRMin());
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(s.runOnce(kernel, kesp2test::kCentreLine, s.centrePartition()));
  ASSERT_TRUE(s.runOnce(kernel, kesp2test::kCentreLine + 1, s.centrePartition()));
  const auto run = rec.lastRun();
  ASSERT_EQ(run.blockCount(), 2u);
  EXPECT_EQ(run.summary().blocksWithFindings, 0);
  const auto block = run.block(0);
  EXPECT_EQ(block.duration_us(), kernel.getlTRMin());
  double dLastEnd = 0.0;
  for (const auto& e : block.events())
    if (e.kind == mrfw::rt::EventKind::Gradient) dLastEnd = std::max(dLastEnd, e.end_us());
  EXPECT_LE(dLastEnd, static_cast<double>(kernel.getlTRMin() + kernel.getlOverTime()) + 0.5);
}

INSTANTIATE_TEST_SUITE_P(Protocols, Kernel2Table, ::testing::ValuesIn(protocolTable()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return "case" + std::to_string(info.index);
                         });

} // namespace

namespace {

// A seeded sweep over resolutions, fields of view, bandwidths, windows, contrasts, gradient types
// and flow compensation: every calculation ends (with a result or a refusal) and every kernel that
// prepares plays without findings, its echoes at the TE that plays.
TEST(Kernel2Sweep, EveryCalculationEndsAndWhatPreparesPlaysClean) {
  mrfw::trace::setEcho(false);
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  const long aBaseRes[] = {128, 192, 256, 320};
  const double aFOV[] = {200.0, 256.0, 300.0, 400.0};
  const long aDwell[] = {5000, 7500, 10000, 15000};
  const double aWidth[] = {1.0, 0.875, 0.75};
  const ROGradientType aType[] = {Spoiler, Constant, Rewinder, Symmetric_Rewinder};
  const long aFlow[] = {1, 2, 4, 8};
  long lPlayed = 0;
  for (int n = 0; n < 60; ++n) {
    Case c;
    c.dimension = next(2) == 0 ? 2 : 4;
    c.contrasts = 1 + static_cast<long>(next(2));
    c.roType = aType[next(4)];
    c.flowComp = aFlow[next(4)];
    c.width = aWidth[next(3)];
    c.asym = c.width == 1.0 ? 0.5 : 0.4;
    c.centre = 0.5;
    if (c.roType == Symmetric_Rewinder) {
      c.contrasts = 1;
      c.flowComp = 1;
      c.width = 1.0;
      c.asym = 0.5;
    }
    Rig s(c);
    s.prot.kSpace().baseResolution(aBaseRes[next(4)]);
    s.prot.sliceSeries().aAt(0).readoutFOV(aFOV[next(4)]);
    const long lDwell = aDwell[next(4)];
    for (long k = 0; k < 2; ++k) s.prot.rxSpec().effDwellTime()[k] = lDwell;
    SCOPED_TRACE(caseName(c) + ", case " + std::to_string(n));
    Kernel kernel;
    ASSERT_TRUE(s.configure(kernel));
    if (!s.calculateAtMinimumTE(kernel, 10 * static_cast<long>(next(5)))) {
      EXPECT_TRUE(mrfw::isFailure(kernel.getNLSStatus()));
      continue;
    }
    if (!kernel.prep(&s.prot, &s.lim, &s.expo)) {
      EXPECT_TRUE(mrfw::isFailure(kernel.getNLSStatus()));
      continue;
    }
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(s.runOnce(kernel, 0, 0));
    const auto run = rec.lastRun();
    const auto block = run.block(0);
    EXPECT_EQ(block.findings(), 0u);
    EXPECT_EQ(block.duration_us(), kernel.getDurationPerRequest());
    const double tRF = rfCentre(run, block);
    const auto adcs = sortedReadouts(run);
    ASSERT_EQ(static_cast<long>(adcs.size()), c.contrasts);
    for (long k = 0; k < c.contrasts; ++k) {
      const double tEcho = run.echoCentre(adcs[k]) - static_cast<double>(block.start_us());
      EXPECT_NEAR(tEcho - tRF, static_cast<double>(kernel.getlRealisedTE(k)), 0.5) << k;
      // Within one microsecond of the readout amplitude.
      EXPECT_NEAR(block.moment(Axis::Read, 0, tEcho), 0.0, std::fabs(kernel.sP_RO()[k].getAmplitude()))
          << k;
    }
    ++lPlayed;
  }
  EXPECT_GT(lPlayed, 30);
}

} // namespace
