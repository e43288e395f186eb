// Turbo-spin-echo kernel run, beyond the plain 2D train: preparing again, the flow-compensated,
// hysteresis-compensated and table-moving variants, and 3D trains. Played into the recorder.
#include "KernelRun.h"

#include "rt/MdhFlags.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

#include "sequtil/GSL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using kerneltest::EchoMoments;
using kerneltest::echoMoments;
using kerneltest::Train;
using kerneltest::traceSeen;
using mrfw::rt::Axis;
using mrfw::rt::EventKind;

// The gradient events of a block with the ident.
std::vector<mrfw::rt::EventRecord> gradients(const mrfw::rt::BlockView& b, const char* pszIdent) {
  std::vector<mrfw::rt::EventRecord> v;
  for (const auto& ev : b.events())
    if (ev.kind == EventKind::Gradient && std::strcmp(ev.identText(), pszIdent) == 0) v.push_back(ev);
  return v;
}

// Bit of an evaluation flag in the header's flag words (bytes 8 and 12).
bool headerFlag(const mrfw::rt::ReadoutView& adc, int iBit) {
  const uint32_t w = adc.word32(iBit < 32 ? 8 : 12);
  return ((w >> (iBit % 32)) & 1u) != 0;
}

// Whether a block holds a gradient event of the ident.
bool hasGradient(const mrfw::rt::BlockView& b, const char* pszIdent) {
  for (const auto& ev : b.events())
    if (ev.kind == EventKind::Gradient && std::strcmp(ev.identText(), pszIdent) == 0) return true;
  return false;
}

// The gradient events of a run, one text per event (block, ident, time, shape, amplitude).
std::vector<std::string> gradientEvents(const mrfw::rt::RunView& run) {
  std::vector<std::string> out;
  for (size_t b = 0; b < run.blockCount(); ++b)
    for (const auto& ev : run.block(b).events()) {
      if (ev.kind != EventKind::Gradient) continue;
      char ac[160];
      std::snprintf(ac, sizeof ac, "%zu %s t=%d u=%d f=%d d=%d a=%.6f", b, ev.identText(), ev.time_us, ev.grad.u,
                    ev.grad.f, ev.grad.d, ev.grad.a);
      out.emplace_back(ac);
    }
  return out;
}

// A configuration setter clears the prepared state; the kernel is then prepared again without
// a new timing calculation. Every further preparation must give the events of the first.
TEST(MARLOKernelRunVariants, PreparingAgainPlaysTheSameTrain) {
  Train once;
  ASSERT_TRUE(once.prepare(8));
  mrfw::rt::ScopedRecorder rec;
  ASSERT_TRUE(once.run());
  const std::vector<std::string> expected = gradientEvents(rec.lastRun());
  ASSERT_FALSE(expected.empty());
  for (int iPreps : {2, 3}) {
    Train t;
    ASSERT_TRUE(t.prepare(8));
    for (int i = 1; i < iPreps; ++i) {
      t.k.setLowGainRegion(-1, -1);
      ASSERT_TRUE(t.k.prep(&t.s.prot, &t.s.lim, &t.s.expo)) << iPreps;
    }
    rec->beginRun();
    ASSERT_TRUE(t.run()) << iPreps << std::hex << " 0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << iPreps;
    EXPECT_EQ(gradientEvents(run), expected) << iPreps << " preparations";
  }
}

// Flow-compensated trains play into the recorder: the moment-nulling pairs (or the single lobes)
// around every readout, the Maxwell lobes in place of the readout prephaser, the slice lobes
// around the excitation and the refocusing pulses. At every echo the read and slice moments are
// 0, and with moment-nulling pairs the first moment of the compensated axis too (an axis without
// compensation keeps a large one).
TEST(MARLOKernelRunVariants, FlowCompensatedTrainsNullTheFirstMomentAtEveryEcho) {
  enum Comp { kNone, kRO, kSS };
  struct Row {
    const char* pszName;
    Comp eComp;
    bool bFast;
    long lEchoes;
    long lPartitions = 0; // 3D: the slice axis also carries the partition encoding
  };
  const Row aRows[] = {{"no compensation", kNone, false, 4}, {"readout, pairs", kRO, false, 4},
                       {"readout, pairs, one echo", kRO, false, 1}, {"readout, single lobes", kRO, true, 4},
                       {"slice, pairs", kSS, false, 4},         {"slice, single lobes", kSS, true, 4},
                       {"readout, pairs, 3D", kRO, false, 4, 8}};
  for (const Row& r : aRows) {
    Train t;
    if (r.lPartitions > 0) {
      t.s.prot.kSpace().dimension(SEQ::DIM_3);
      t.s.prot.kSpace().partitions(r.lPartitions);
    }
    if (r.eComp == kRO) {
      t.k.setFlowCompRO(1);
      t.k.setFlowCompROFast(r.bFast);
    } else if (r.eComp == kSS) {
      t.k.setFlowCompSS(1);
      t.k.setFlowCompSSFast(r.bFast);
    }
    ASSERT_TRUE(t.prepare(r.lEchoes)) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << r.pszName << std::hex << " 0x" << run.summary().findings;
    ASSERT_EQ(run.blockCount(), size_t(r.lEchoes + 1)) << r.pszName;
    const auto readouts = run.readouts();
    ASSERT_EQ(readouts.size(), size_t(r.lEchoes)) << r.pszName;

    // The variant's events, and only in its blocks.
    const auto excite = run.block(0);
    const bool bRO = r.eComp == kRO, bSS = r.eComp == kSS;
    EXPECT_EQ(hasGradient(excite, "RO maxwell 1") && hasGradient(excite, "RO maxwell 2"), bRO) << r.pszName;
    EXPECT_EQ(hasGradient(excite, "GR prephasing"), !bRO) << r.pszName;
    EXPECT_EQ(hasGradient(excite, "comp GS Moment"), !bSS) << r.pszName;
    EXPECT_EQ(hasGradient(excite, "SS flow comp 5"), bSS) << r.pszName;
    for (size_t b = 1; b + 1 < run.blockCount(); ++b) {
      EXPECT_EQ(hasGradient(run.block(b), "RO flow comp 2"), bRO && r.bFast) << r.pszName << " block " << b;
      EXPECT_EQ(hasGradient(run.block(b), "SS flow comp 2"), bSS && r.bFast) << r.pszName << " block " << b;
    }

    const std::vector<double> c = run.rfCentres();
    ASSERT_EQ(c.size(), size_t(r.lEchoes + 1)) << r.pszName;
    for (size_t i = 0; i < readouts.size(); ++i) {
      const double tEcho = run.echoCentre(readouts[i]);
      for (const Axis axis : {Axis::Read, Axis::Slice}) {
        const EchoMoments m = echoMoments(run, axis, c, long(i), tEcho);
        const bool bCompensated = axis == Axis::Read ? bRO : bSS;
        const char* pszAxis = axis == Axis::Read ? " read" : " slice";
        const double dPart = axis == Axis::Slice && r.lPartitions > 0
                                 ? double(t.reorder.getParNo(long(i)) - t.reorder.getKSCenterPar()) *
                                       fGSLGet3DDeltaMoment(&t.s.prot)
                                 : 0.0;
        EXPECT_NEAR(m.m0, dPart, 1e-3 * (1.0 + std::fabs(dPart))) << r.pszName << pszAxis << " echo " << i;
        if (dPart != 0.0) continue; // the first moment of an encoded partition is not nulled
        if (!bCompensated) {
          EXPECT_GT(std::fabs(m.m1), 1e5) << r.pszName << pszAxis << " echo " << i;
        } else if (!r.bFast) {
          EXPECT_NEAR(m.m1, 0.0, 1.0) << r.pszName << pszAxis << " echo " << i;
        }
      }
    }
  }
}

// The hysteresis pairs join the excitation block on the axis of their table: the lobes as the
// pair prepared them for the first echo's table, opposite amplitudes, in the window after the
// excitation; the encoding at every readout is unchanged.
TEST(MARLOKernelRunVariants, HysteresisPairsPlayAsPrepared) {
  struct Row {
    const char* pszName;
    bool b3D;
  };
  for (const Row& r : {Row{"phase table", false}, Row{"partition table", true}}) {
    Train t;
    if (r.b3D) {
      t.s.prot.kSpace().dimension(SEQ::DIM_3);
      t.s.prot.kSpace().partitions(8);
      t.k.setSwitchHystCompGradients3D(1);
    } else {
      t.k.setSwitchHystCompGradientsPE(1);
    }
    t.s.prot.te()[0] = 60000; // a late centre echo: the first echo's table is not the centre's
    ASSERT_TRUE(t.prepare(8)) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << r.pszName;
    ASSERT_EQ(run.blockCount(), 9u);
    const auto& pair = r.b3D ? t.k.hystComp3D() : t.k.hystCompPE();
    const auto g1 = gradients(run.block(0), "HystComp G1");
    const auto g2 = gradients(run.block(0), "HystComp G2");
    ASSERT_EQ(g1.size(), 1u) << r.pszName;
    ASSERT_EQ(g2.size(), 1u) << r.pszName;
    const uint8_t axis = r.b3D ? 2 : 0;
    for (const auto* p : {&pair.getG1(), &pair.getG2()}) {
      const auto& ev = p == &pair.getG1() ? g1[0] : g2[0];
      EXPECT_EQ(ev.axis, axis) << r.pszName;
      EXPECT_EQ(ev.time_us, p->getStartTime() + pair.getStartTimeInEventBlock()) << r.pszName;
      EXPECT_EQ(ev.grad.u, p->getRampUpTime()) << r.pszName;
      EXPECT_EQ(ev.grad.f, p->getFlatTopTime()) << r.pszName;
      EXPECT_EQ(ev.grad.d, p->getRampDownTime()) << r.pszName;
      EXPECT_DOUBLE_EQ(ev.grad.a, p->getAmplitude()) << r.pszName;
    }
    EXPECT_GT(std::fabs(g1[0].grad.a), 1.0) << r.pszName << ": the first echo's table is not the centre";
    EXPECT_DOUBLE_EQ(g1[0].grad.a, -g2[0].grad.a) << r.pszName;
    EXPECT_GE(g1[0].time_us, pair.getStartTimeInEventBlock()) << r.pszName;
    EXPECT_LE(g2[0].time_us + g2[0].grad.u + g2[0].grad.f + g2[0].grad.d,
              pair.getStartTimeInEventBlock() + pair.getAvailableTime())
        << r.pszName;
    for (size_t b = 1; b < run.blockCount(); ++b) EXPECT_TRUE(gradients(run.block(b), "HystComp G1").empty()) << b;

    // The pair adds no moment: the encoding of every readout stays the line's (and partition's).
    const std::vector<double> c = run.rfCentres();
    const auto readouts = run.readouts();
    ASSERT_EQ(readouts.size(), 8u);
    for (long e = 0; e < 8; ++e) {
      const double tEcho = run.echoCentre(readouts[size_t(e)]);
      const double dPhase = echoMoments(run, Axis::Phase, c, e, tEcho).m0;
      const double dLine = double(t.reorder.getLinNo(e) - t.reorder.getKSCenterLin()) * fGSLGetPEDeltaMoment(&t.s.prot);
      EXPECT_NEAR(dPhase, dLine, 1e-6 * (1.0 + std::fabs(dLine))) << r.pszName << " echo " << e;
    }
  }
}

// Encoding of 3D trains: every readout carries its line's phase moment and its partition's
// slice moment, and its header the reordering's counters; 2D trains carry no slice moment.
TEST(MARLOKernelRunVariants, ThreeDimensionalTrainsEncodeTheirPartitions) {
  struct Row {
    const char* pszName;
    long lPartitions, lEchoes;
  };
  const Row aRows[] = {{"2D, 8 echoes", 0, 8}, {"3D, 8 partitions, 8 echoes", 8, 8}, {"3D, 8 partitions, one echo", 8, 1},
                       {"3D, 16 partitions, 4 echoes", 16, 4}};
  for (const Row& r : aRows) {
    Train t;
    if (r.lPartitions > 0) {
      t.s.prot.kSpace().dimension(SEQ::DIM_3);
      t.s.prot.kSpace().partitions(r.lPartitions);
    }
    t.k.m_bRealMdh = true;
    ASSERT_TRUE(t.prepare(r.lEchoes)) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << r.pszName << std::hex << " 0x" << run.summary().findings;
    ASSERT_EQ(run.blockCount(), size_t(r.lEchoes + 1)) << r.pszName;
    const auto readouts = run.readouts();
    ASSERT_EQ(readouts.size(), size_t(r.lEchoes)) << r.pszName;
    const std::vector<double> c = run.rfCentres();
    const double dLineStep = fGSLGetPEDeltaMoment(&t.s.prot);
    const double dPartStep = r.lPartitions > 0 ? fGSLGet3DDeltaMoment(&t.s.prot) : 0.0;
    bool bOffCentrePartition = false;
    for (long e = 0; e < r.lEchoes; ++e) {
      const auto& adc = readouts[size_t(e)];
      const double tEcho = run.echoCentre(adc);
      const long p = t.reorder.getParNo(e) - t.reorder.getKSCenterPar();
      const long l = t.reorder.getLinNo(e) - t.reorder.getKSCenterLin();
      bOffCentrePartition = bOffCentrePartition || p != 0;
      EXPECT_EQ(adc.word16(38), t.reorder.getParNo(e)) << r.pszName << " echo " << e;
      EXPECT_EQ(adc.word16(78), t.reorder.getKSCenterPar()) << r.pszName << " echo " << e;
      const double dPart = echoMoments(run, Axis::Slice, c, e, tEcho).m0;
      EXPECT_NEAR(dPart, double(p) * dPartStep, 1e-6 * (1.0 + std::fabs(double(p) * dPartStep)))
          << r.pszName << " echo " << e;
      const double dLine = echoMoments(run, Axis::Phase, c, e, tEcho).m0;
      EXPECT_NEAR(dLine, double(l) * dLineStep, 1e-6 * (1.0 + std::fabs(double(l) * dLineStep)))
          << r.pszName << " echo " << e;
      EXPECT_NEAR(echoMoments(run, Axis::Read, c, e, tEcho).m0, 0.0, 1e-3) << r.pszName << " echo " << e;
    }
    if (r.lPartitions > 0 && r.lEchoes > 1) {
      EXPECT_TRUE(bOffCentrePartition) << r.pszName << ": the train covers more than the centre partition";
    }
  }
}

// Move-during-scan mode 4: the table position is updated for every block, from the kernel's time
// in the TR: the readouts' slice positions follow the travelling table, the centre line of the
// train carries the reference-position flag. A position that cannot be worked out ends the run
// before anything plays.
TEST(MARLOKernelRunVariants, ContinuousTableMovementMovesEveryBlock) {
  Train t;
  t.s.prot.MDS().mode(MDS_ONCO);
  t.s.prot.MDS().slices(1);
  t.s.prot.MDS().refTablePosition(-500.0);
  t.s.prot.tr()[0] = 1000000;
  t.k.m_bRealMdh = true;
  ASSERT_TRUE(t.prepare(8));
  t.k.setRelTimeInTR_us(20000);
  mrfw::rt::ScopedRecorder rec;
  ASSERT_TRUE(t.run()) << std::hex << t.k.getNLSStatus();
  const auto run = rec.lastRun();
  EXPECT_EQ(run.summary().blocksWithFindings, 0);
  const auto readouts = run.readouts();
  ASSERT_EQ(readouts.size(), 8u);
  // Position along the table (header bytes 96..107: sagittal, coronal, transverse).
  const auto tra = [](const mrfw::rt::ReadoutView& adc) {
    const uint32_t w = adc.word32(104);
    float f = 0.0f;
    std::memcpy(&f, &w, sizeof f);
    return double(f);
  };
  const double dPitch = t.s.prot.sliceSeries().aAt(0).thickness() *
                        (1.0 + t.s.prot.sliceGroupList()[0].distanceFactor());
  const double dSpeed = dPitch / 1e6; // one slice pitch per TR, mm per us
  const double dStart = t.s.prot.sliceSeries().aAt(0).position().dTra;
  const long ES = t.k.echoSpacing();
  bool bAnyCentre = false;
  for (long e = 0; e < 8; ++e) {
    const double tKernel = double(ES * e + 20000 + ES / 2);
    EXPECT_NEAR(std::fabs(tra(readouts[size_t(e)]) - dStart), dSpeed * tKernel, 1e-3) << "echo " << e;
    const bool bCentre = t.reorder.getLinNo(e) == t.reorder.getKSCenterLin();
    bAnyCentre = bAnyCentre || bCentre;
    EXPECT_EQ(headerFlag(readouts[size_t(e)], 32), bCentre) << "echo " << e;
  }
  EXPECT_TRUE(bAnyCentre) << "the train holds the centre line";

  // With the feedback bit of the protocol's bit mask, the real-time feedback flag goes to the
  // centre line of the middle strip (strip counter 0 here: the middle of one strip, not of 8).
  for (const long lStrips : {1L, 8L}) {
    Train f;
    f.s.prot.MDS().mode(MDS_ONCO);
    f.s.prot.tr()[0] = 1000000;
    f.s.prot.bitMask(4);
    f.s.prot.sorvel().strips(lStrips);
    f.k.m_bRealMdh = true;
    ASSERT_TRUE(f.prepare(8));
    mrfw::rt::ScopedRecorder recF;
    ASSERT_TRUE(f.run()) << std::hex << f.k.getNLSStatus();
    const auto adcs = recF.lastRun().readouts();
    ASSERT_EQ(adcs.size(), 8u);
    for (long e = 0; e < 8; ++e) {
      const bool bCentre = f.reorder.getLinNo(e) == f.reorder.getKSCenterLin();
      EXPECT_EQ(headerFlag(adcs[size_t(e)], 1), bCentre && lStrips == 1) << lStrips << " strips, echo " << e;
    }
  }

  Train bad;
  bad.s.prot.MDS().mode(MDS_ONCO);
  ASSERT_TRUE(bad.prepare(4));
  bad.s.prot.tr()[0] = 0; // no TR: the table speed is undefined
  mrfw::trace::Capture cap;
  mrfw::rt::ScopedRecorder rec2;
  EXPECT_FALSE(bad.run());
  EXPECT_TRUE(mrfw::isFailure(bad.k.getNLSStatus()));
  EXPECT_TRUE(traceSeen(cap, "Error at RuDaviduz/MrImaging/seq/a_marlo/SBBMARLOKernelDeft("));
  EXPECT_EQ(rec2.lastRun().blockCount(), 0u);
  EXPECT_FALSE(mrfw::rt::recorder().isOpen());
}

} // namespace

namespace {

// The data header of every readout of a whole k-space in one train: counters and the
// reordering's flags, echo by echo (Fourier flags, first/last in slice, shared-line and PAT
// flags); no cut-offs, or with VET the cut of the samples that the phase table still overlaps
// (one sample more before the echo than after it).
TEST(MARLOKernelRunVariants, DataHeaderFlagsOfEveryEcho) {
  for (const bool bVET : {false, true}) {
    const char* pszName = bVET ? "VET" : "plain";
    Train t;
    t.s.prot.kSpace().phaseEncodingLines(8);
    t.k.setUseVET2D(bVET);
    t.k.m_bRealMdh = true;
    ASSERT_TRUE(t.prepare(8)) << pszName << std::hex << " 0x" << t.k.getNLSStatus();
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << pszName << std::hex << " 0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << pszName;
    const auto readouts = run.readouts();
    ASSERT_EQ(readouts.size(), 8u);
    struct Flag {
      int iBit;
      std::function<bool(long)> fWanted;
    };
    const ReorderInfo& ri = t.reorder;
    const Flag aFlags[] = {{16, [&](long e) { return ri.isPartitionFT(e); }},
                           {18, [&](long e) { return ri.isPhaseFT(e); }},
                           {20, [&](long e) { return ri.isPostShared(e); }},
                           {22, [&](long e) { return ri.isPATRefScan(e); }},
                           {23, [&](long e) { return ri.isPATRefAndImaScan(e); }},
                           {26, [&](long e) { return ri.isLastScanInSlice(e); }},
                           {27, [&](long e) { return ri.isLastShared(e); }},
                           {28, [&](long e) { return ri.isFirstScanInSlice(e); }},
                           {29, [&](long e) { return ri.isLastScanInSlice(e); }}};
    int iSetFlags = 0;
    bool bAnyOverlap = false;
    for (long e = 0; e < 8; ++e) {
      const auto& adc = readouts[size_t(e)];
      EXPECT_EQ(adc.word16(32), ri.getLinNo(e)) << pszName << " echo " << e;
      EXPECT_EQ(adc.word16(48), e) << pszName << " echo " << e;
      for (const Flag& f : aFlags) {
        EXPECT_EQ(headerFlag(adc, f.iBit), f.fWanted(e)) << pszName << " echo " << e << " bit " << f.iBit;
        iSetFlags += f.fWanted(e) ? 1 : 0;
      }
      const long lPre = adc.word16(60), lPost = adc.word16(62);
      if (!bVET) {
        EXPECT_EQ(lPre + lPost, 0) << pszName << " echo " << e;
        continue;
      }
      EXPECT_EQ(lPre, lPost + 1) << pszName << " echo " << e;
      // The cut covers the part of the readout during which the phase table still plays.
      double dTableEnd = 0.0;
      for (const auto& g : gradients(mrfw::rt::BlockView(&mrfw::rt::recorder(), adc.block), "PE-Table"))
        dTableEnd = std::max(dTableEnd, g.end_us());
      const double dOverlap = dTableEnd - double(adc.event->time_us);
      bAnyOverlap = bAnyOverlap || dOverlap > 0.0;
      EXPECT_GE(double(lPre) * double(adc.event->adc.dwell_ns) * 1e-3, dOverlap) << pszName << " echo " << e;
    }
    if (bVET) {
      EXPECT_TRUE(bAnyOverlap) << "VET lets the tables run into the readout";
    }
    // The whole k-space in one train: Fourier flags on every line, first and last in slice once.
    EXPECT_TRUE(headerFlag(readouts[0], 28)) << pszName;
    EXPECT_TRUE(headerFlag(readouts[7], 29)) << pszName;
    EXPECT_GE(iSetFlags, 8 + 3) << pszName;
  }
}

} // namespace

namespace {

// Driven-equilibrium trains: the last block carries the flip-back, and with it the variants'
// own events (the hysteresis pairs inverted, the slice lobes moved behind the flip-back, no
// readout prephaser with readout flow compensation); what the block moved is restored after it.
TEST(MARLOKernelRunVariants, DrivenEquilibriumTrainsCloseWithTheirVariants) {
  enum Variant { kPlain, kHystPE, kHyst3D, kFlowSS, kFlowRO };
  struct Row {
    const char* pszName;
    Variant eVariant;
  };
  const Row aRows[] = {{"flip-back", kPlain},
                       {"phase hysteresis pair", kHystPE},
                       {"partition hysteresis pair", kHyst3D},
                       {"slice flow compensation", kFlowSS},
                       {"readout flow compensation", kFlowRO}};
  for (const Row& r : aRows) {
    Train t;
    t.k.applyDEFT(true);
    t.k.setRewindTablesAfterLastEcho(0);
    t.s.excite.setRFPhase(90.0);
    t.s.refoc0.setInitialPhase(180.0);
    if (r.eVariant == kHystPE) t.k.setSwitchHystCompGradientsPE(1);
    if (r.eVariant == kHyst3D) {
      t.s.prot.kSpace().dimension(SEQ::DIM_3);
      t.s.prot.kSpace().partitions(8);
      t.k.setSwitchHystCompGradients3D(1);
    }
    if (r.eVariant == kFlowSS) t.k.setFlowCompSS(1);
    if (r.eVariant == kFlowRO) t.k.setFlowCompRO(1);
    t.s.prot.te()[0] = 60000;
    ASSERT_TRUE(t.prepare(4)) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    const long N = t.k.getNumberOfAppliedRefocusingRFPulses();
    ASSERT_EQ(N, 5) << "an even train gets one restore echo";
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << r.pszName << std::hex << " 0x" << t.k.getNLSStatus();
    const auto run = rec.lastRun();
    EXPECT_EQ(run.summary().blocksWithFindings, 0) << r.pszName;
    ASSERT_EQ(run.blockCount(), size_t(N + 1)) << r.pszName;
    EXPECT_EQ(run.readouts().size(), 4u) << r.pszName << ": the restore echo has no readout";
    const auto last = run.block(size_t(N));
    EXPECT_TRUE(hasGradient(last, "Deft refocussing")) << r.pszName;
    EXPECT_EQ(hasGradient(last, "GR prephasing"), r.eVariant != kFlowRO) << r.pszName;
    EXPECT_EQ(hasGradient(last, "SS flow comp 5"), r.eVariant == kFlowSS) << r.pszName;
    EXPECT_EQ(hasGradient(last, "comp GS Moment"), r.eVariant != kFlowSS) << r.pszName;
    if (r.eVariant == kHystPE || r.eVariant == kHyst3D) {
      const auto& pair = r.eVariant == kHystPE ? t.k.hystCompPE() : t.k.hystComp3D();
      const auto first = gradients(run.block(0), "HystComp G1");
      const auto closing = gradients(last, "HystComp G1");
      ASSERT_EQ(first.size(), 1u) << r.pszName;
      ASSERT_EQ(closing.size(), 1u) << r.pszName;
      EXPECT_EQ(closing[0].axis, r.eVariant == kHystPE ? 0 : 2) << r.pszName;
      // Inverted: its first lobe has the sign opposite to the table it follows.
      const double dTable = r.eVariant == kHystPE ? t.k.GPE1().getAmplitude() : t.k.G3D1().getAmplitude();
      ASSERT_GT(std::fabs(dTable), 0.0) << r.pszName;
      EXPECT_LT(closing[0].grad.a * dTable, 0.0) << r.pszName;
      // Restored for the next train.
      EXPECT_FALSE(pair.isAmplitudeInverted()) << r.pszName;
      EXPECT_EQ(pair.getStartTimeInEventBlock(), first[0].time_us - pair.getG1().getStartTime()) << r.pszName;
    }
    const std::vector<double> c = run.rfCentres();
    const auto readouts = run.readouts();
    for (size_t i = 0; i < readouts.size(); ++i)
      EXPECT_NEAR(echoMoments(run, Axis::Read, c, long(i), run.echoCentre(readouts[i])).m0, 0.0, 1e-3)
          << r.pszName << " echo " << i;
  }
}

} // namespace

namespace {

// The measurement-time relevance override: set for one train, it marks the first counted echo
// (after the skipped leading ones) or the last one (before the skipped last ones) and is cleared
// after the train; the next train leaves the readout's relevance as the last echo set it.
TEST(MARLOKernelRunVariants, RelevanceOverrideMarksItsEchoForOneTrain) {
  struct Row {
    const char* pszName;
    bool bFirst, bLast;
    long lSkippedLeading;
  };
  const Row aRows[] = {{"first", true, false, 0}, {"last", false, true, 0}, {"first after 2 skipped", true, false, 2},
                       {"first and last", true, true, 0}};
  for (const Row& r : aRows) {
    Train t;
    t.k.m_bRealMdh = true;
    ASSERT_TRUE(t.prepare(8, r.lSkippedLeading));
    t.k.setADCRelevant(r.bFirst, r.bLast);
    mrfw::rt::ScopedRecorder rec;
    ASSERT_TRUE(t.run()) << r.pszName;
    ASSERT_EQ(t.k.m_abRelevant.size(), 8u) << r.pszName;
    for (long c = 0; c < 8; ++c) {
      const bool bWanted = (r.bFirst && c == r.lSkippedLeading) || (r.bLast && c == 7);
      EXPECT_EQ(t.k.m_abRelevant[size_t(c)], bWanted) << r.pszName << " echo " << c;
    }
    // Cleared after the train: the next one rewrites nothing.
    const bool bAfter = t.k.m_abRelevant.back();
    t.k.m_abRelevant.clear();
    ASSERT_TRUE(t.run()) << r.pszName;
    for (bool b : t.k.m_abRelevant) EXPECT_EQ(b, bAfter) << r.pszName;
  }
}

} // namespace
