// ulmrik's measurement on the recorded timeline: TE and TR as set, every line and partition the
// reordering holds read once (the elliptical subset in elliptical scanning), flow compensation
// (zeroth and first moment zero at the echo of the k-space centre on the compensated axes), the
// ramped slab pulse's family and asymmetry, the RF-spoil phase steps, the magnetization-transfer
// and travelling saturations before every kernel, and the reported time and energy as played.
#include "UlmrikSession.h"

#include "rt/mrfw/Recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using mrfw::rt::Axis;
using mrfw::rt::BlockView;
using mrfw::rt::EventKind;
using mrfw::rt::EventRecord;

// The kernels of a run: the blocks that hold the readout.
std::vector<BlockView> kernels(const mrfw::rt::RunView& run) {
  std::vector<BlockView> v;
  for (const auto& b : run.blocks())
    if (b.hasIdent("sADC01")) v.push_back(b);
  return v;
}

const EventRecord* find(const BlockView& b, EventKind kind) {
  for (const auto& e : b.events())
    if (e.kind == kind) return &e;
  return nullptr;
}

double rfCentre(const EventRecord& e) { return e.time_us + double(e.rf.asymmetry) * e.rf.duration_us; }
double echoTime(const EventRecord& e) { return e.time_us + e.adc.centreColumn * e.adc.dwell_ns / 1000.0; }

struct Played {
  long kernels = 0;
  std::vector<double> te;        // per acquired kernel: echo - RF centre
  std::vector<double> rfStart;   // per kernel: run clock of the excitation's centre
  std::vector<double> spoil;     // per kernel: phase of the excitation's frequency/phase set
  std::vector<std::string> family;
  std::vector<double> asymmetry;
};

Played play(UlmrikSession& s, bool bRun = true) {
  Played p;
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  EXPECT_EQ(bRun ? s.run() : s.check(), 0x28140002u);
  const auto run = rec.lastRun();
  for (const auto& b : kernels(run)) {
    ++p.kernels;
    const EventRecord* rf = nullptr;
    const EventRecord* fp = nullptr;
    for (const auto& e : b.events()) {
      if (e.kind == EventKind::RF && rf == nullptr) rf = &e;
      if (e.kind == EventKind::FreqPhase && fp == nullptr && e.fp.reset == 0) fp = &e;
    }
    const EventRecord* adc = find(b, EventKind::Readout);
    if (rf == nullptr || adc == nullptr || fp == nullptr) {
      ADD_FAILURE() << "kernel block without excitation, readout or oscillator set";
      continue;
    }
    p.te.push_back(echoTime(*adc) - rfCentre(*rf));
    p.rfStart.push_back(double(b.start_us()) + rfCentre(*rf));
    p.spoil.push_back(fp->fp.phase_deg);
    p.family.push_back(rf->familyText());
    p.asymmetry.push_back(rf->rf.asymmetry);
  }
  return p;
}

TEST(UlmrikTimeline, PlaysTEAndTRAsSetAndReportsWhatPlays) {
  struct Row {
    const char* what;
    bool b3D;
    long te, tr;
  };
  for (const Row& r : {Row{"3D", true, 6000, 20000}, Row{"3D long TE", true, 9000, 25000}, Row{"2D", false, 5000, 18000}}) {
    mrfw::resetForTest();
    UlmrikSession s;
    if (r.b3D) s.small3d(); else s.small2d();
    s.prot.te()[0] = r.te;
    s.prot.tr()[0] = r.tr;
    ASSERT_LT(s.prep(), 0x40000000u) << r.what;
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_EQ(s.run(), 0x28140002u) << r.what;
    const auto run = rec.lastRun();
    const auto ks = kernels(run);
    ASSERT_FALSE(ks.empty());
    double previous = -1.0;
    for (const auto& b : ks) {
      const EventRecord* rf = find(b, EventKind::RF);
      const EventRecord* adc = find(b, EventKind::Readout);
      ASSERT_TRUE(rf != nullptr && adc != nullptr);
      EXPECT_NEAR(echoTime(*adc) - rfCentre(*rf), double(r.te), 1.0) << r.what;
      const double centre = double(b.start_us()) + rfCentre(*rf);
      if (previous >= 0.0) {
        EXPECT_NEAR(centre - previous, double(r.tr), 1e-6) << r.what;
      }
      previous = centre;
    }
    const auto& sum = run.summary();
    EXPECT_EQ(sum.findings, 0u) << r.what;
    EXPECT_EQ(double(sum.playedTime_us), s.expo.getTotalMeasureTimeUsec()) << r.what;
    EXPECT_NEAR(sum.rfEnergy_Ws, s.expo.getRFEnergyInSequence_Ws(), 1e-9 * (1.0 + sum.rfEnergy_Ws)) << r.what;
    EXPECT_EQ(sum.readoutsAcquired, s.expo.getRelevantReadoutsForMeasTime()) << r.what;
  }
}

// Each (line, partition) the reordering holds is read once; elliptical scanning reads the pairs
// inside the ellipse of the k-space extent only, partial Fourier the kept part.
TEST(UlmrikTimeline, ReadsEveryLineAndPartitionOnce) {
  struct Row {
    const char* what;
    bool elliptical;
    long phasePF, slicePF;
    long expected; // readouts of 64 lines x 16 partitions
  };
  for (const Row& r : {Row{"rectangular", false, 16, 16, 64 * 16}, Row{"partial Fourier", false, 4, 8, 52 * 14},
                       Row{"elliptical", true, 16, 16, -1}}) {
    mrfw::resetForTest();
    UlmrikSession s;
    s.small3d();
    s.prot.kSpace().ellipticalScanning(r.elliptical);
    s.prot.kSpace().phasePartialFourierFactor(r.phasePF);
    s.prot.kSpace().slicePartialFourierFactor(r.slicePF);
    ASSERT_LT(s.prep(), 0x40000000u) << r.what;
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
    ASSERT_EQ(s.run(), 0x28140002u) << r.what;
    std::set<std::array<uint16_t, 2>> seen;
    long duplicates = 0, outsideEllipse = 0;
    for (const auto& a : rec.lastRun().readouts()) {
      if (a.event->adc.enabled == 0) continue;
      const uint16_t line = a.word16(32), par = a.word16(38);
      duplicates += seen.insert({line, par}).second ? 0 : 1;
      const double x = (line - 32) / 32.0, y = (par - 8) / 8.0;
      if (x * x + y * y > 1.0 + 1e-12) ++outsideEllipse;
    }
    EXPECT_EQ(duplicates, 0) << r.what;
    ReorderInfoKESP& reo = s.u->getReorder();
    EXPECT_EQ(static_cast<long>(seen.size()), reo.getNoOfReorderIndices()) << r.what;
    if (r.expected > 0) {
      EXPECT_EQ(static_cast<long>(seen.size()), r.expected) << r.what;
      EXPECT_EQ(outsideEllipse > 0, !r.elliptical) << r.what;
    } else {
      EXPECT_EQ(outsideEllipse, 0) << r.what;
      EXPECT_LT(static_cast<long>(seen.size()), 64 * 16) << r.what;
      EXPECT_GT(static_cast<long>(seen.size()), 64 * 16 * 3 / 4) << r.what; // pi/4 of the rectangle
    }
  }
}

// At the echo of the k-space centre the compensated axes carry neither a zeroth nor a first
// moment from the excitation's RF centre on; an uncompensated axis keeps its first moment.
TEST(UlmrikTimeline, FlowCompensationNullsFirstMomentAtTheCentreEcho) {
  struct Row {
    long code;
    bool read, slice;
  };
  for (bool b3D : {true, false}) {
    for (const Row& r : {Row{1, false, false}, Row{2, true, true}, Row{4, true, false}, Row{8, false, true},
                         Row{16, true, true}}) {
      mrfw::resetForTest();
      UlmrikSession s;
      if (b3D) s.small3d(); else s.small2d();
      s.prot.flowComp()[0] = r.code;
      const std::string what = std::string(b3D ? "3D" : "2D") + " code " + std::to_string(r.code);
      ASSERT_LT(s.prep(), 0x40000000u) << what;
      mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
      ASSERT_EQ(s.run(), 0x28140002u) << what;
      bool found = false;
      for (const auto& b : kernels(rec.lastRun())) {
        const EventRecord* adc = find(b, EventKind::Readout);
        const EventRecord* rf = find(b, EventKind::RF);
        if (adc == nullptr || rf == nullptr || adc->adc.enabled == 0) continue;
        // The header of this readout: line and partition at the k-space centre.
        bool centre = false;
        for (const auto& a : rec.lastRun().readouts())
          if (a.event == adc) centre = a.word16(32) == s.u->getCenterLine() && a.word16(38) == s.u->getCenterPartition();
        if (!centre) continue;
        found = true;
        const double t0 = rfCentre(*rf), te = echoTime(*adc);
        // The echo lies on a whole microsecond near the centre column: within one sample's moment.
        double ro = 0.0;
        for (const auto& e : b.events())
          if (e.kind == EventKind::Gradient && std::strcmp(e.identText(), "sGR_RO") == 0) ro = e.grad.a;
        const double sample = std::fabs(ro) * adc->adc.dwell_ns / 1000.0;
        for (Axis axis : {Axis::Read, Axis::Slice}) {
          const bool comp = axis == Axis::Read ? r.read : r.slice;
          const double m0 = b.moment(axis, t0, te);
          const double m1 = b.firstMoment(axis, t0, te, te);
          // Scale: the readout's moment over TE times TE.
          const double scale = 1.0 * double(s.prot.te()[0]) * double(s.prot.te()[0]);
          EXPECT_NEAR(m0, 0.0, sample) << what << (axis == Axis::Read ? " read" : " slice");
          if (comp) {
            EXPECT_NEAR(m1, 0.0, 1e-5 * scale) << what << (axis == Axis::Read ? " read" : " slice");
          } else {
            EXPECT_GT(std::fabs(m1), 1e-4 * scale) << what << (axis == Axis::Read ? " read" : " slice");
          }
        }
        break;
      }
      EXPECT_TRUE(found) << what;
    }
  }
}

// The ramped slab pulse of the protocol's ramp and orientation plays in 3D, with the asymmetry
// the sequence sets; 2D plays the sinc without a family.
TEST(UlmrikTimeline, PlaysTheRampedFamilyOfTheProtocol) {
  struct Row {
    bool b3D;
    long ramp;
    bool orientation;
    const char* family;
    double asymmetry;
  };
  for (const Row& r : {Row{true, 70, false, "sf20_tone.b3_24_r0710", 0.86523}, Row{true, 70, true, "sf20_tone.b3_24_r1007", 0.86523},
                       Row{true, 20, false, "sf20_tone.b3_24_r0210", 0.86523}, Row{true, 100, true, "sf20_tone.b3_24_r1010", 0.86523},
                       Row{false, 70, false, "", 0.5}}) {
    mrfw::resetForTest();
    UlmrikSession s;
    if (r.b3D) s.small3d(32, 8); else s.small2d(32);
    s.prot.angio().TONERamp(r.ramp);
    s.prot.angio().TONEOrientation(r.orientation ? 1 : 0);
    ASSERT_LT(s.prep(), 0x40000000u) << r.family;
    const Played p = play(s);
    ASSERT_FALSE(p.family.empty());
    EXPECT_EQ(p.family.front(), r.family);
    EXPECT_EQ(p.family.back(), r.family);
    EXPECT_NEAR(p.asymmetry.front(), r.asymmetry, 1e-6) << r.family;
    if (r.b3D) {
      EXPECT_FALSE(s.u->getTONEPulse().isSubstitute()) << r.family;
    }
  }
}

// The RF-spoil increment grows by 50 degrees every kernel and is never reset: 50, 150, 300, ...
// across preparing scans, slices and measurements; the oscillator set plays the phase.
TEST(UlmrikTimeline, RFSpoilPhaseGrowsByItsStepEveryKernel) {
  mrfw::resetForTest();
  UlmrikSession s;
  s.small2d(32);
  ASSERT_LT(s.prep(), 0x40000000u);
  const Played p = play(s);
  ASSERT_GT(p.spoil.size(), 10u);
  double phase = 0.0, inc = 0.0;
  for (size_t k = 0; k < p.spoil.size(); ++k) {
    inc += 50.0;
    phase = std::fmod(phase + inc, 360000.0);
    inc = std::fmod(inc, 360000.0);
    EXPECT_NEAR(std::remainder(p.spoil[k] - phase, 360.0), 0.0, 1e-6) << k;
  }
  EXPECT_NEAR(s.u->getRFSpoilPhase(), phase, 1e-9);
  // The object's state goes on from there in the next run.
  const Played q = play(s);
  inc += 50.0;
  phase = std::fmod(phase + inc, 360000.0);
  EXPECT_NEAR(std::remainder(q.spoil.front() - phase, 360.0), 0.0, 1e-6);
}

// Magnetization transfer and travelling saturation play before every kernel, each in its block.
TEST(UlmrikTimeline, SaturationBlocksPlayBeforeEveryKernel) {
  mrfw::resetForTest();
  UlmrikSession s;
  s.small3d(32, 8);
  s.prot.preparationPulses().MTC(true);
  s.prot.tSat().on(true);
  s.prot.tSat().thickness(40.0);
  s.prot.tr()[0] = 40000;
  ASSERT_LT(s.prep(), 0x40000000u);
  mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Full);
  ASSERT_EQ(s.run(), 0x28140002u);
  const auto blocks = rec.lastRun().blocks();
  long kernelsSeen = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i].hasIdent("sADC01")) continue;
    ++kernelsSeen;
    // Before the kernel, back to the previous kernel: one MT and one travelling saturation block.
    long mt = 0, tsat = 0;
    for (size_t j = i; j-- > 0 && !blocks[j].hasIdent("sADC01");) {
      for (const auto& e : blocks[j].events()) {
        if (e.kind != EventKind::RF) continue;
        const std::string id = e.identText();
        if (id.find("MSat") != std::string::npos) ++mt;
        if (id.find("TSat") != std::string::npos) ++tsat;
      }
    }
    EXPECT_EQ(mt, 1) << "kernel " << kernelsSeen;
    EXPECT_EQ(tsat, 1) << "kernel " << kernelsSeen;
  }
  EXPECT_EQ(kernelsSeen, 32 * 8 + rec->lastRun().summary().readoutsDisabled);
  EXPECT_EQ(rec.lastRun().summary().findings, 0u);
}

} // namespace
