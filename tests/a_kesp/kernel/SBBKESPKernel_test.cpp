// The gradient-echo kernel driven as the sequences drive it: configure, calculateTiming, prep, run
// for lines and partitions. The assertions read what was played (recorded event blocks, data
// headers, statuses and traced messages).
#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KernelFixture.h"
#include "rt/MdhFlags.h"
#include "rt/mrfw/Recorder.h"
#include "sequtil/GSL.h"
#include "trace/mrfw/TraceCapture.h"

using kesptest::Case;
using kesptest::KernelSetup;
using mrfw::rt::Axis;
using mrfw::rt::ScopedRecorder;

namespace {

constexpr long N = SBBKESPKernel::kMaxContrasts;

// The text reached the trace service: MrTrace in the host build, fTracePut in the real-time build.
bool traced(const mrfw::trace::Capture& cap, const std::string& text) {
  for (auto sink : {mrfw::trace::Sink::MrTrace, mrfw::trace::Sink::TracePut})
    for (const auto& t : cap.texts(sink))
      if (t.find(text) != std::string::npos) return true;
  return false;
}

// Mean of the RF centres of a run (the effective centre of a binomial train), run clock.
double rfCentre(const mrfw::rt::RunView& run) {
  return gekernelrig::meanRfCentre(run);
}

std::vector<Case> protocolTable() {
  std::vector<Case> t;
  auto add = [&](Case c) { t.push_back(c); };
  Case c;
  c.name = "2D, 1 contrast";
  add(c);
  c = Case{};
  c.name = "3D, 1 contrast";
  c.dimension = 4;
  add(c);
  if (N >= 3) {
    c = Case{};
    c.name = "2D, 3 contrasts, alternating";
    c.contrasts = 3;
    add(c);
    c = Case{};
    c.name = "3D, 3 contrasts, all positive";
    c.dimension = 4;
    c.contrasts = 3;
    c.polarity = SBBKESPKernel::AllPositive;
    add(c);
    c = Case{};
    c.name = "3D, 3 contrasts, flow compensated";
    c.dimension = 4;
    c.contrasts = 3;
    c.flowComp = true;
    add(c);
  } else {
    c = Case{};
    c.name = "2D, 2 contrasts, alternating";
    c.contrasts = 2;
    add(c);
    c = Case{};
    c.name = "3D, 2 contrasts, flow compensated";
    c.dimension = 4;
    c.contrasts = 2;
    c.flowComp = true;
    add(c);
  }
  c = Case{};
  c.name = "2D, flow compensated";
  c.flowComp = true;
  add(c);
  c = Case{};
  c.name = "2D, asymmetric echo 0.3";
  c.asymBefore = 0.3;
  add(c);
  // Asymmetric echoes with more contrasts: the incoming read moment overshoots what the next echo
  // needs (its readout lengthens, a small prephaser takes the rest), or matches it exactly (no
  // prephaser for the later contrasts).
  c = Case{};
  c.name = "2D, 2 contrasts, alternating, asymmetric echo 0.3";
  c.contrasts = 2;
  c.asymBefore = 0.3;
  add(c);
  c = Case{};
  c.name = "3D, 2 contrasts, alternating, asymmetric echo 0.3 on the first";
  c.dimension = 4;
  c.contrasts = 2;
  c.asymBefore = 0.3;
  c.asymLater = 0.5;
  add(c);
  c = Case{};
  c.name = "2D, 2 contrasts, alternating, asymmetric echo 0.35, flow compensated";
  c.contrasts = 2;
  c.asymBefore = 0.35;
  c.flowComp = true;
  add(c);
  c = Case{};
  c.name = "3D, asymmetric echo 0.35, flow compensated";
  c.dimension = 4;
  c.asymBefore = 0.35;
  c.flowComp = true;
  add(c);
  for (auto eType : {SBBKESPKernel::Constant, SBBKESPKernel::Rewinder,
                     SBBKESPKernel::Symmetric_Rewinder}) {
    c = Case{};
    c.name = eType == SBBKESPKernel::Constant   ? "2D, constant gradient after the readout"
             : eType == SBBKESPKernel::Rewinder ? "2D, 2 contrasts, rewinder"
                                                : "3D, symmetric rewinder";
    c.roType = eType;
    c.contrasts = eType == SBBKESPKernel::Rewinder ? 2 : 1;
    c.dimension = eType == SBBKESPKernel::Symmetric_Rewinder ? 4 : 2;
    add(c);
  }
  for (auto eMode : {SBBKESPKernel::WE_11_45, SBBKESPKernel::WE_11_medium, SBBKESPKernel::WE_11_90,
                     SBBKESPKernel::WE_11_180, SBBKESPKernel::WE_121_90,
                     SBBKESPKernel::WE_121_180}) {
    c = Case{};
    c.name = "water excitation";
    c.fatSuppression = 2;
    c.weMode = eMode;
    // The short registered sub-pulses of modes 1 and 2 select a slab, not a thin slice.
    c.dimension = eMode == SBBKESPKernel::WE_11_medium || eMode == SBBKESPKernel::WE_11_90 ? 4 : 2;
    add(c);
  }
  c = Case{};
  c.name = "2D, 2 contrasts, phase stabilisation";
  c.contrasts = 2;
  c.phaseStab = true;
  add(c);
  return t;
}

class KernelTable : public ::testing::TestWithParam<Case> {};

// For each protocol of the table and each corner and centre of k-space: the echo of every readout
// lies at its TE after the RF centre, the read moment is zero there, the phase and partition
// moments are the encoding step times the line and partition offsets, with flow compensation the
// first moments vanish at the first echo, and the polarities follow the scheme.
TEST_P(KernelTable, PlaysEchoesAtTEWithTheEncodedMoments) {
  const Case& c = GetParam();
  mrfw::trace::setEcho(false);
  KernelSetup s(c);
  SBBKESPKernel kernel;
  ASSERT_TRUE(s.prepare(kernel)) << c.name << std::hex << " status 0x" << kernel.getNLSStatus();

  const double dMRead = fGSLGetROMoment(&s.prot);
  const double dMPhase = fGSLGetPEDeltaMoment(&s.prot);
  const double dMPart = fGSLGet3DDeltaMoment(&s.prot);
  const long lLastPart = s.partitions() - 1;
  for (long line : {0L, kesptest::kCentreLine, kesptest::kLines - 1}) {
    for (long par : {0L, s.centrePartition(), lLastPart}) {
      SCOPED_TRACE(std::string(c.name) + ", line " + std::to_string(line) + ", partition " +
                   std::to_string(par));
      ScopedRecorder rec(mrfw::rt::Mode::Full);
      ASSERT_TRUE(s.runOnce(kernel, line, par)) << std::hex << kernel.getNLSStatus();
      const auto run = rec.lastRun();
      ASSERT_EQ(run.blockCount(), 1u);
      const auto block = run.block(0);
      EXPECT_EQ(block.status(), 0x28140001u);
      EXPECT_EQ(block.findings(), 0u);

      const double tRF = rfCentre(run) - static_cast<double>(block.start_us());
      const auto adcs = gekernelrig::sortedReadouts(run);
      ASSERT_EQ(static_cast<long>(adcs.size()), c.contrasts + (c.phaseStab ? 1 : 0));
      for (long k = 0; k < c.contrasts; ++k) {
        const double tEcho = run.echoCentre(adcs[k]) - static_cast<double>(block.start_us());
        EXPECT_NEAR(tEcho - tRF, static_cast<double>(s.prot.te()[k]), 0.5) << "contrast " << k;
        EXPECT_NEAR(block.moment(Axis::Read, 0, tEcho), 0.0, 1e-6 * dMRead) << "contrast " << k;
        EXPECT_NEAR(block.moment(Axis::Phase, 0, tEcho), (line - kesptest::kCentreLine) * dMPhase,
                    1e-6 * dMRead)
            << "contrast " << k;
        EXPECT_NEAR(block.moment(Axis::Slice, tRF, tEcho), (par - s.centrePartition()) * dMPart,
                    1e-6 * dMRead)
            << "contrast " << k;
        // Polarity: sign of the read gradient at the echo and the reflect flag of the header.
        const double dSign = block.moment(Axis::Read, tEcho - 1, tEcho + 1);
        const bool bNegative = c.polarity == SBBKESPKernel::Alternating && k % 2 == 1;
        EXPECT_EQ(dSign < 0, bNegative) << "contrast " << k;
        const bool bReflect = (adcs[k].word32(8) >> 24 & 1u) != 0;
        EXPECT_EQ(bReflect, bNegative) << "contrast " << k;
        if (c.flowComp && k == 0) {
          const double dTol = 1e-4 * dMRead * static_cast<double>(s.prot.te()[0]);
          EXPECT_NEAR(block.firstMoment(Axis::Read, 0, tEcho, tEcho), 0.0, dTol);
          EXPECT_NEAR(block.firstMoment(Axis::Phase, 0, tEcho, tEcho), 0.0, dTol);
          EXPECT_NEAR(block.firstMoment(Axis::Slice, tRF, tEcho, tEcho), 0.0, dTol);
        }
      }
    }
  }
}

// The reported minimum TE is the shortest that passes: 10 us less fails with a negative TE fill.
// The reported minimum TR is what the block occupies: its duration, up to the end of its last event.
TEST_P(KernelTable, MinimumTEAndTRAreTheShortestThatPass) {
  const Case& c = GetParam();
  mrfw::trace::setEcho(false);
  KernelSetup s(c);
  SBBKESPKernel kernel;
  ASSERT_TRUE(s.configure(kernel));
  ASSERT_TRUE(s.calculateAtMinimumTE(kernel));
  for (long k : {0L, c.contrasts - 1}) {
    SCOPED_TRACE(std::string(c.name) + ", contrast " + std::to_string(k));
    s.prot.te()[k] -= 10;
    EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getNLSStatus(), 0xEE14000Bu);
    EXPECT_TRUE(kernel.getabNegativeTE()[k]);
    s.prot.te()[k] += 10;
    ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
  }
  ASSERT_TRUE(kernel.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_EQ(kernel.getDurationPerRequest(), kernel.getlTRMin());

  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(s.runOnce(kernel, kesptest::kCentreLine, s.centrePartition()));
  ASSERT_TRUE(s.runOnce(kernel, kesptest::kCentreLine + 1, s.centrePartition()));
  const auto run = rec.lastRun();
  ASSERT_EQ(run.blockCount(), 2u);
  EXPECT_EQ(run.summary().blocksWithFindings, 0);
  const auto block = run.block(0);
  EXPECT_EQ(block.duration_us(), kernel.getlTRMin());
  double dLastEnd = 0.0;
  for (const auto& e : block.events())
    if (e.kind != mrfw::rt::EventKind::Marker) dLastEnd = std::max(dLastEnd, e.end_us());
  EXPECT_NEAR(dLastEnd, static_cast<double>(kernel.getlTRMin() + kernel.getlOverTime()), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Protocols, KernelTable, ::testing::ValuesIn(protocolTable()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return "case" + std::to_string(info.index);
                         });

TEST(KernelDefaults, FreshKernelAnswersItsDefaults) {
  SBBKESPKernel kernel;
  EXPECT_EQ(kernel.geteWEMode(), SBBKESPKernel::WE_121_180);
  EXPECT_EQ(kernel.getdLastTimeToCenterPlayedOutSec(), -1.0);
  for (long k = 0; k < N; ++k) {
    EXPECT_EQ(kernel.getadReadOutAsym(k), 0.5);
    EXPECT_TRUE(kernel.getabNegativeTE()[k]);
  }
  kernel.setbFlowCompSlice(true);
  EXPECT_TRUE(kernel.getbFlowCompSliceSelection());
  EXPECT_TRUE(kernel.getbFlowCompPartitionEncode());
  kernel.setbFlowCompPartitionEncode(false);
  EXPECT_FALSE(kernel.getbFlowCompSlice());
  EXPECT_EQ(kernel.getTimeToRFCenter_us(), 0);
}

// A contrast index outside 0 .. N_max - 1: getters answer -1, setters refuse, the header and ADC
// accessors never reach outside the readout array.
TEST(KernelContrastIndex, BadIndexIsAnsweredNotRead) {
  SBBKESPKernel kernel;
  double b = 0.0;
  double a = 0.0;
  for (long k : {-1L, N, N + 5}) {
    EXPECT_EQ(kernel.getdPartialFourierRO(k), -1.0);
    kernel.getdReadOutAsym(k, b, a);
    EXPECT_EQ(b, -1.0);
    EXPECT_EQ(a, -1.0);
    EXPECT_EQ(kernel.getadReadOutAsymUI(k), -1.0);
    EXPECT_EQ(kernel.getadReadOutAsym(k), -1.0);
    EXPECT_FALSE(kernel.setadReadOutAsym(k, 0.3, 0.3));
  }
  const int64_t lBefore = mrfw::faultCount(mrfw::Fault::IndexOutOfRange);
  kernel.Mdh(N).setLineCounter(7);
  kernel.ADC(-1).Mdh().setLineCounter(9);
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::IndexOutOfRange) - lBefore, 2);
  EXPECT_EQ(kernel.Mdh(0).getLineCounter(), 0);
  EXPECT_EQ(kernel.Mdh(N - 1).getLineCounter(), 0);
  EXPECT_TRUE(kernel.setadReadOutAsym(N - 1, 0.3, 0.4));
  EXPECT_EQ(kernel.getadReadOutAsym(N - 1), 0.3);
}

TEST(KernelContrasts, MoreThanTheBuildAllowsFails) {
  mrfw::trace::setEcho(false);
  Case c;
  c.contrasts = N + 1;
  KernelSetup s(c);
  SBBKESPKernel kernel;
  ASSERT_TRUE(s.configure(kernel));
  for (long k = 0; k <= N; ++k) s.prot.te()[k] = 100000 * (k + 1);
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getNLSStatus(), 0xEE14000Du);
    EXPECT_TRUE(traced(cap, " Maximum number of contrasts exceeded. \n:_NLS_0xee14000d"));
  }
  {
    mrfw::trace::Capture cap;
    s.lim.mrfw_setContext(0x1);
    EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getNLSStatus(), 0xEE14000Du);
    EXPECT_TRUE(cap.entries().empty());
  }
  // Exactly N_max contrasts pass.
  s.lim.mrfw_setContext(0);
  s.prot.contrasts(N);
  s.c.contrasts = N;
  EXPECT_TRUE(s.calculateAtMinimumTE(kernel)) << std::hex << kernel.getNLSStatus();
}

struct ErrorCase {
  const char* name;
  void (*setup)(KernelSetup&, SBBKESPKernel&);
  const char* message;
  NLS_STATUS code;
};

// Each failure of the calculation stores its code and traces its message.
TEST(KernelErrors, CalculationRefusesInvalidSettings) {
  mrfw::trace::setEcho(false);
  const ErrorCase table[] = {
      {"balanced with slice spoiler",
       [](KernelSetup&, SBBKESPKernel& k) {
         k.setbBalancedGradMomentSliceSelect(true);
         k.setdRelSSDephasingMoment(1.0);
       },
       "Slice select axis: No spoiler possible in case of a balanced gradient scheme. \n", 0xEE14000Du},
      {"no rewinder with slice spoiler",
       [](KernelSetup&, SBBKESPKernel& k) {
         k.setbUsePERewinder(false);
         k.setdRelSSDephasingMoment(1.0);
       },
       "Slice select axis: No spoiler possible if gradient pulse has been switched off.\n", 0xEE14000Du},
      {"symmetric rewinder, asymmetric echo",
       [](KernelSetup&, SBBKESPKernel& k) {
         k.seteReadOutGradType(SBBKESPKernel::Symmetric_Rewinder);
         k.setadReadOutAsym(0, 0.3, 0.5);
       },
       "Error: No symmetric ADC timing.\n", 0xEE14000Du},
      {"unknown water-excitation mode",
       [](KernelSetup&, SBBKESPKernel& k) { k.seteWEMode(static_cast<SBBKESPKernel::WEMode>(7)); },
       "Unknown water excitation mode.", 0xEE14000Du},
      {"negative water-excitation mode",
       [](KernelSetup&, SBBKESPKernel& k) { k.seteWEMode(static_cast<SBBKESPKernel::WEMode>(-1)); },
       "Unknown water excitation mode.", 0xEE14000Du},
      {"unknown readout polarity",
       [](KernelSetup&, SBBKESPKernel& k) {
         k.seteReadOutPolarity(static_cast<SBBKESPKernel::ReadOutPolarity>(2));
       },
       "Unkown readout polarity.", 0xEE14000Du},
      {"unknown gradient type",
       [](KernelSetup&, SBBKESPKernel& k) {
         k.seteReadOutGradType(static_cast<SBBKESPKernel::ROGradientType>(4));
       },
       "Unknown read out gradient type.", 0xEE14000Du},
  };
  for (const auto& e : table) {
    SCOPED_TRACE(e.name);
    KernelSetup s(Case{});
    SBBKESPKernel kernel;
    ASSERT_TRUE(s.configure(kernel));
    e.setup(s, kernel);
    s.prot.te()[0] = 100000;
    mrfw::trace::Capture cap;
    EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getNLSStatus(), e.code);
    EXPECT_TRUE(traced(cap, e.message));
    // A failed calculation leaves the kernel unprepared.
    EXPECT_FALSE(kernel.prep(&s.prot, &s.lim, &s.expo));
  }
}

// Echo times whose fill or minimum TR does not fit the kernel's 32-bit times fail the calculation
// instead of wrapping (a wrapped TR minimum passed prep and failed only in check).
TEST(KernelErrors, TimesBeyond32BitsFail) {
  mrfw::trace::setEcho(false);
  const struct {
    const char* name;
    long contrasts;
    long te0, te1;
    NLS_STATUS status;
  } rows[] = {
      {"TE 2^31 - 1: the fill fits, the minimum TR does not", 1, 2147483647L, 0, 0xEE14000Du},
      {"TE 2^31: the fill does not fit", 1, 2147483648L, 0, 0xEE14000Du},
      {"TE -2^63: cannot be subtracted from", 1, std::numeric_limits<long>::min(), 0, 0xEE14000Du},
      {"TE LONG_MAX", 1, std::numeric_limits<long>::max(), 0, 0xEE14000Du},
      {"second TE far below the first", 2, 2147483000L, -2147483000L, 0xEE14000Bu},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Case c;
    c.contrasts = r.contrasts;
    KernelSetup s(c);
    SBBKESPKernel kernel;
    ASSERT_TRUE(s.configure(kernel));
    ASSERT_TRUE(s.calculateAtMinimumTE(kernel));
    s.prot.te()[0] = r.te0;
    if (r.contrasts > 1) s.prot.te()[1] = r.te1;
    EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getNLSStatus(), r.status);
  }
}

TEST(KernelErrors, PrepNeedsACalculatedTiming) {
  mrfw::trace::setEcho(false);
  KernelSetup s(Case{});
  SBBKESPKernel kernel;
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(kernel.updateGradPerf(SEQ::GRAD_NORMAL));
    EXPECT_TRUE(traced(cap, "m_pRF_WE == NULL"));
  }
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(kernel.prep(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getNLSStatus(), 0xEE14000Du);
    EXPECT_TRUE(traced(cap, "Kernel timing has not been calculated, yet.\n"));
  }
  {
    mrfw::trace::Capture cap;
    s.prot.te()[0] = 100000;
    EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
    EXPECT_EQ(kernel.getNLSStatus(), 0xEE14000Du);
    EXPECT_TRUE(traced(cap, "No valid rf-pulse defined.\n"));
  }
  ASSERT_TRUE(s.prepare(kernel));
  // An unprepared pulse is refused and clears the calculation state.
  sRF_PULSE_SINC unprepared("unprepared");
  unprepared.setTypeExcitation();
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(kernel.setRFPulseForExcitation(&unprepared));
    EXPECT_TRUE(traced(cap, "pSRF->isPrepared()==false"));
  }
  mrfw::trace::Capture cap;
  EXPECT_FALSE(kernel.prep(&s.prot, &s.lim, &s.expo));
  EXPECT_TRUE(traced(cap, "Kernel timing has not been calculated, yet.\n"));

  double adAngles[2] = {10.0, 20.0};
  EXPECT_FALSE(kernel.setFlipAngleArray(adAngles, 0));
  EXPECT_FALSE(kernel.setFlipAngleArray(nullptr, 2));
}

// Data-header labelling of three (or, in the 2-contrast build, two) contrasts.
TEST(KernelRun, LabelsTheHeadersOfEveryContrast) {
  mrfw::trace::setEcho(false);
  Case c;
  c.contrasts = N >= 3 ? 3 : 2;
  KernelSetup s(c);
  SBBKESPKernel kernel;
  ASSERT_TRUE(s.prepare(kernel));
  kernel.Mdh(0).addToEvalInfoMask(MDH_LASTSCANINMEAS);
  kernel.Mdh(0).addToEvalInfoMask(MDH_MDS_REF_POSITION);
  kernel.Mdh(0).setCoilSelectIndex(5);
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(s.runOnce(kernel, 40, 0));
  const auto adcs = rec.lastRun().readouts();
  ASSERT_EQ(static_cast<long>(adcs.size()), c.contrasts);
  for (long k = 0; k < c.contrasts; ++k) {
    SCOPED_TRACE(k);
    const uint32_t flags = adcs[k].word32(8);
    EXPECT_EQ((flags >> 11 & 1u) != 0, k == c.contrasts - 1); // last scan in measurement
    EXPECT_NE(flags >> 3 & 1u, 0u);                           // online
    EXPECT_EQ(adcs[k].word32(12) & 1u, k == 0 ? 1u : 0u);      // MDS reference position
    EXPECT_EQ(adcs[k].word16(40), k);                         // echo counter
    EXPECT_EQ(adcs[k].word16(32), 40);                        // line counter
    EXPECT_EQ(adcs[k].word16(76), kesptest::kCentreLine);
    EXPECT_EQ(adcs[k].word16(64), 128);                       // k-space centre column
    EXPECT_EQ(adcs[k].word16(66), 5);                         // coil select
  }
}

// The receiver follows the transmitter: an RF-spoiling phase of 50 degrees moves the excitation's
// set event and every ADC set event by +50 and the reset events by -50.
TEST(KernelRun, RFSpoilingPhaseReachesExcitationAndReadouts) {
  mrfw::trace::setEcho(false);
  KernelSetup s(Case{});
  SBBKESPKernel kernel;
  ASSERT_TRUE(s.prepare(kernel));
  auto phases = [&](double dSpoil) {
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    EXPECT_TRUE(s.runOnce(kernel, 10, 0, dSpoil));
    std::vector<double> out;
    for (const auto& e : rec.lastRun().block(0).events())
      if (e.kind == mrfw::rt::EventKind::FreqPhase) out.push_back(e.fp.phase_deg);
    return out;
  };
  const auto p0 = phases(0.0);
  const auto p50 = phases(50.0);
  ASSERT_EQ(p0.size(), 4u); // excitation set/reset, ADC set/reset
  ASSERT_EQ(p50.size(), p0.size());
  EXPECT_NEAR(p50[0] - p0[0], 50.0, 1e-9);
  EXPECT_NEAR(p50[1] - p0[1], -50.0, 1e-9);
  EXPECT_NEAR(p50[2] - p0[2], 50.0, 1e-9);
  EXPECT_NEAR(p50[3] - p0[3], -50.0, 1e-9);
}

// A previous block ending in a 400 us ramp: the kernel starts 300 us later, continues the ramp with
// "KESP-GFTss" at time 0 and grows its end fill by the lead time for this block only.
TEST(KernelRun, ContinuesTheRampOfThePreviousBlock) {
  mrfw::trace::setEcho(false);
  KernelSetup s(Case{});
  SBBKESPKernel kernel;
  ASSERT_TRUE(s.prepare(kernel));
  auto play = [&](long lRamp) {
    kernel.setRampTimeofPreviousEB(lRamp);
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    EXPECT_TRUE(s.runOnce(kernel, kesptest::kCentreLine, 0));
    return std::make_pair(rfCentre(rec.lastRun()), rec.lastRun().block(0).duration_us());
  };
  const auto [dCentre0, lDuration0] = play(0);
  const auto [dCentre, lDuration] = play(1000);
  EXPECT_NEAR(dCentre - dCentre0, 1000 - 100, 1e-9); // ramp minus the 100 us lead time
  EXPECT_EQ(lDuration - lDuration0, 1000 - 100 + 100);
  EXPECT_EQ(kernel.getlTRFillEnd(), 0);
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_TRUE(s.runOnce(kernel, kesptest::kCentreLine, 0));
  EXPECT_TRUE(rec.lastRun().block(0).hasIdent("KESP-GFTss"));
}

// Mended: a failure inside the event block restores the end fill and discards the block, so the
// next kernel starts clean.
TEST(KernelRun, FailureInsideTheBlockLeavesNothingOpen) {
  mrfw::trace::setEcho(false);
  KernelSetup s(Case{});
  SBBKESPKernel kernel;
  ASSERT_TRUE(s.prepare(kernel));
  kernel.setlTRFillEnd(2000);
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  // A previous ramp off the raster: the continuing gradient cannot be prepared.
  kernel.setRampTimeofPreviousEB(1005);
  {
    mrfw::trace::Capture cap;
    EXPECT_FALSE(s.runOnce(kernel, kesptest::kCentreLine, 0));
    EXPECT_EQ(kernel.getNLSStatus(), 0xEE14000Du);
    EXPECT_TRUE(traced(cap, "Error during execution of KESPKernel::runAdditionalTiming()."));
  }
  EXPECT_EQ(kernel.getlTRFillEnd(), 2000);
  EXPECT_FALSE(rec->isOpen());
  EXPECT_EQ(rec->totals().discardedBlocks, 1);

  // Run index outside the flip-angle array: refused, not read.
  kernel.setRampTimeofPreviousEB(0);
  double adAngles[2] = {10.0, 20.0};
  ASSERT_TRUE(kernel.setFlipAngleArray(adAngles, 2));
  ASSERT_TRUE(s.calculateAtMinimumTE(kernel));
  ASSERT_TRUE(kernel.prep(&s.prot, &s.lim, &s.expo));
  kernel.setlTRFillEnd(2000);
  kernel.setlRunIndex(2);
  EXPECT_FALSE(s.runOnce(kernel, kesptest::kCentreLine, 0));
  EXPECT_EQ(kernel.getlTRFillEnd(), 2000);
  EXPECT_FALSE(rec->isOpen());
  kernel.setlRunIndex(1);
  EXPECT_TRUE(s.runOnce(kernel, kesptest::kCentreLine, 0));
  EXPECT_EQ(rec->totals().abandonedBlocks, 0);
  EXPECT_EQ(rec->totals().blocks, 1);
}

// Mended: a failing preparation of the phase-stabilisation block leaves its failure code in the
// kernel, never a success code with the false result.
TEST(KernelErrors, PhaseStabilisationFailureKeepsItsCode) {
  mrfw::trace::setEcho(false);
  Case c;
  c.phaseStab = true;
  KernelSetup s(c);
  // A strong readout: the kernel's readout tables allow 40 mT/m, the phase-stabilisation block
  // keeps its default limit of the normal gradient mode.
  s.prot.sliceSeries().aAt(0).readoutFOV(150.0);
  s.prot.rxSpec().effDwellTime()[0] = 3000;
  s.prot.rxSpec().realDwellTime()[0] = 3000;
  SBBKESPKernel kernel;
  const double adMag[3] = {40.0, 40.0, 40.0};
  kernel.setMaxMagnitudes(adMag, 5);
  ASSERT_TRUE(s.configure(kernel));
  s.prot.te()[0] = 100000;
  EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
  EXPECT_TRUE(mrfw::isFailure(kernel.getNLSStatus()));
  EXPECT_EQ(kernel.getNLSStatus(), 0xE8250001u);
}

// The gradients of the kernel's one played block: time, axis, ramps, flat top and amplitude.
std::vector<std::string> playedGradients(const mrfw::rt::RunView& run) {
  std::vector<std::string> v;
  for (const auto& e : run.block(0).events())
    if (e.kind == mrfw::rt::EventKind::Gradient)
      v.push_back(std::string(e.identText()) + " t=" + std::to_string(e.time_us) + " axis=" + std::to_string(e.axis) +
                  " u=" + std::to_string(e.grad.u) + " f=" + std::to_string(e.grad.f) +
                  " d=" + std::to_string(e.grad.d) + " a=" + std::to_string(e.grad.a));
  return v;
}

struct EarlierModeCase {
  const char* name;
  SBBKESPKernel::ROGradientType roType;
  SEQ::Gradients earlier; // the gradient mode of the earlier calculation
};

void PrintTo(const EarlierModeCase& c, std::ostream* os) { *os << c.name; }

class KernelPhaseStabAfterOtherMode : public ::testing::TestWithParam<EarlierModeCase> {};

// Mended: with phase stabilisation, a kernel calculated first for another gradient mode (as the
// card's handlers do) and then prepared for the fast mode plays what a fresh kernel plays for it:
// the phase-stabilisation readout's ramps and the dephaser after it come from the protocol alone,
// never from an earlier calculation or the gradient's construction.
TEST_P(KernelPhaseStabAfterOtherMode, PlaysAsAFreshKernel) {
  mrfw::trace::setEcho(false);
  Case c;
  c.phaseStab = true;
  c.roType = GetParam().roType;
  std::vector<std::string> played[2];
  long trMin[2] = {0, 0};
  for (int used = 0; used < 2; ++used) {
    SCOPED_TRACE(used ? "used" : "fresh");
    KernelSetup s(c);
    SBBKESPKernel kernel;
    ASSERT_TRUE(s.configure(kernel));
    // One calculation each, at a TE both modes reach.
    s.prot.te()[0] = 20000;
    if (used) {
      s.prot.gradSpec().mode(GetParam().earlier);
      ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo)) << std::hex << kernel.getNLSStatus();
    }
    s.prot.gradSpec().mode(SEQ::GRAD_FAST);
    ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo) && kernel.prep(&s.prot, &s.lim, &s.expo))
        << std::hex << kernel.getNLSStatus();
    trMin[used] = kernel.getlTRMin();
    ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_TRUE(s.runOnce(kernel, kesptest::kCentreLine, 0)) << std::hex << kernel.getNLSStatus();
    EXPECT_EQ(rec.lastRun().block(0).findings(), 0u);
    played[used] = playedGradients(rec.lastRun());
  }
  EXPECT_EQ(trMin[1], trMin[0]);
  EXPECT_EQ(played[1], played[0]);
}

const EarlierModeCase kEarlierModeCases[] = {
    {"SpoilerAfterWhisper", SBBKESPKernel::Spoiler, SEQ::GRAD_WHISPER},
    {"ConstantAfterWhisper", SBBKESPKernel::Constant, SEQ::GRAD_WHISPER},
};

INSTANTIATE_TEST_SUITE_P(Table, KernelPhaseStabAfterOtherMode, ::testing::ValuesIn(kEarlierModeCases),
                         [](const ::testing::TestParamInfo<EarlierModeCase>& i) { return std::string(i.param.name); });

// Mended: a kernel whose constructor could not allocate refuses to calculate and to run.
class KernelWithoutMemory : public SBBKESPKernel {
public:
  KernelWithoutMemory() { m_bMemoryOK = false; }
};

TEST(KernelErrors, NoMemoryNoCalculationNoRun) {
  mrfw::trace::setEcho(false);
  KernelSetup s(Case{});
  KernelWithoutMemory kernel;
  ASSERT_TRUE(s.configure(kernel));
  s.prot.te()[0] = 100000;
  mrfw::trace::Capture cap;
  EXPECT_FALSE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
  EXPECT_TRUE(traced(cap, "Can't allocate dynamic memory in SBBKESPKernel\n"));
  ScopedRecorder rec(mrfw::rt::Mode::Full);
  EXPECT_FALSE(s.runOnce(kernel, 0, 0));
  EXPECT_EQ(rec->totals().blocks, 0);
  EXPECT_FALSE(rec->isOpen());
}

TEST(KernelForbiddenTR, TRFillMovesTheMinimumOutOfTheInterval) {
  mrfw::trace::setEcho(false);
  SBBKESPKernel kernel;
  SUForbidden::mrfw_setTable(1, {{1.0, 1.5}});
  long id = 1;
  ASSERT_TRUE(kernel.initForbiddenTRHandling(&id, 1));
  EXPECT_EQ(kernel.getAllowedTR_us(1200), 1500);
  EXPECT_EQ(kernel.getAllowedTR_us(1000), 1000);
  EXPECT_EQ(kernel.getAllowedTR_us(1500), 1500);
  SUForbidden::mrfw_setTable(1, {{1.2345, 1.5001}});
  ASSERT_TRUE(kernel.initForbiddenTRHandling(&id, 1));
  EXPECT_EQ(kernel.getAllowedTR_us(1235), 1510);
  EXPECT_EQ(kernel.getAllowedTR_us(1230), 1230);
  SUForbidden::mrfw_setTable(1, {});
  ASSERT_TRUE(kernel.initForbiddenTRHandling(&id, 1));
  EXPECT_EQ(kernel.getAllowedTR_us(1234), 1240);

  // In the calculation: an interval around the minimum TR gives a fill up to its upper bound.
  KernelSetup s(Case{});
  ASSERT_TRUE(s.configure(kernel));
  ASSERT_TRUE(s.calculateAtMinimumTE(kernel));
  const long lTRMin = kernel.getlTRMin();
  const double dLow = (lTRMin - 100) / 1000.0;
  const double dHigh = (lTRMin + 300) / 1000.0;
  SUForbidden::mrfw_setTable(1, {{dLow, dHigh}});
  ASSERT_TRUE(kernel.initForbiddenTRHandling(&id, 1));
  kernel.setbAvoidAcousticResonances(true);
  ASSERT_TRUE(kernel.calculateTiming(&s.prot, &s.lim, &s.expo));
  EXPECT_EQ(kernel.getlTRFill(), 300);
}

} // namespace
