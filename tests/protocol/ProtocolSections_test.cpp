// Protocol sections: named views and raw bytes agree at the fixed offsets, invalid raw and index
// accesses are counted and not performed, copies are deep.
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

using mrfw::Fault;
using mrfw::faultCount;

// One row: write by name, read the raw bytes at the offset the system uses.
struct RawCase {
  const char* field;
  std::function<void(MrProt&)> writeByName;
  // Returns a double whatever the width of the field, so that one table can hold bytes, words,
  // longs and doubles; integers of this size convert without loss.
  std::function<double(const MrProt&)> readRaw;
  double expected;
};

TEST(ProtocolSections, NamedWritesAppearAtTheirRawOffsets) {
  // Array offsets are start plus index times width: alFree[127] is at 127 x 4 = 508, adFree[10] at
  // 256 + 10 x 8 = 336, MDS.freeLong(2) at 64 + 2 x 4 = 72. An angio flow takes 4 bytes, velocity
  // then direction, so flow(1) starts at 4. Its velocity is signed: the raw word of -150 is
  // 0xFF6A, and the cast to int16_t brings the sign back before the value becomes a double.
  const RawCase cases[] = {
      {"kSpace.sliceResolution", [](MrProt& p) { p.kSpace().sliceResolution(1.25); },
       [](const MrProt& p) { return p.kSpace().getDouble(16); }, 1.25},
      {"kSpace.baseResolution", [](MrProt& p) { p.kSpace().baseResolution(384); },
       [](const MrProt& p) { return p.kSpace().getLong(56); }, 384},
      {"kSpace.imagesPerSlab", [](MrProt& p) { p.kSpace().imagesPerSlab(72); },
       [](const MrProt& p) { return p.kSpace().getLong(68); }, 72},
      {"kSpace.partitions", [](MrProt& p) { p.kSpace().partitions(64); },
       [](const MrProt& p) { return p.kSpace().getLong(72); }, 64},
      {"kSpace.reordering", [](MrProt& p) { p.kSpace().reordering(SEQ::RS_CENTRIC); },
       [](const MrProt& p) { return p.kSpace().getWord16(88); }, 2},
      {"kSpace.phasePartialFourierFactor", [](MrProt& p) { p.kSpace().phasePartialFourierFactor(SEQ::PF_6_8); },
       [](const MrProt& p) { return p.kSpace().getByte(104); }, 4},
      {"kSpace.slicePartialFourierFactor", [](MrProt& p) { p.kSpace().slicePartialFourierFactor(8); },
       [](const MrProt& p) { return p.kSpace().getByte(105); }, 8},
      {"kSpace.readoutDoubling", [](MrProt& p) { p.kSpace().readoutDoubling(true); },
       [](const MrProt& p) { return p.kSpace().getByte(106); }, 1},
      {"kSpace.conversionSwitch", [](MrProt& p) { p.kSpace().conversionSwitch(3); },
       [](const MrProt& p) { return p.kSpace().getByte(107); }, 3},
      {"kSpace.dimension", [](MrProt& p) { p.kSpace().dimension(SEQ::DIM_3); },
       [](const MrProt& p) { return p.kSpace().getByte(110); }, 4},
      {"kSpace.asymmetricEcho", [](MrProt& p) { p.kSpace().asymmetricEcho(true); },
       [](const MrProt& p) { return p.kSpace().getByte(111); }, 1},
      {"kSpace.bolus", [](MrProt& p) { p.kSpace().bolus(true); },
       [](const MrProt& p) { return p.kSpace().getByte(112); }, 1},
      {"kSpace.asymmetricEchoMode", [](MrProt& p) { p.kSpace().asymmetricEchoMode(2); },
       [](const MrProt& p) { return p.kSpace().getByte(115); }, 2},
      {"fastImaging.RFSpoiling", [](MrProt& p) { p.fastImaging().RFSpoiling(1); },
       [](const MrProt& p) { return p.fastImaging().getLong(4); }, 1},
      {"fastImaging.PERewinder", [](MrProt& p) { p.fastImaging().PERewinder(false); },
       [](const MrProt& p) { return p.fastImaging().getByte(20); }, 0},
      {"preparationPulses.fatSuppression", [](MrProt& p) { p.preparationPulses().fatSuppression(SEQ::FAT_SATURATION_QUICK); },
       [](const MrProt& p) { return p.preparationPulses().getByte(0); }, 8},
      {"preparationPulses.darkBlood", [](MrProt& p) { p.preparationPulses().darkBlood(true); },
       [](const MrProt& p) { return p.preparationPulses().getByte(10); }, 1},
      {"PAT.PATMode", [](MrProt& p) { p.PAT().PATMode(SEQ::PAT_MODE_KSPACE); },
       [](const MrProt& p) { return p.PAT().getByte(20); }, 2},
      {"PAT.RefScanMode", [](MrProt& p) { p.PAT().RefScanMode(SEQ::PAT_REF_SCAN_EXTRA); },
       [](const MrProt& p) { return p.PAT().getByte(21); }, 4},
      {"MDS.mode", [](MrProt& p) { p.MDS().mode(4); },
       [](const MrProt& p) { return p.MDS().getLong(0); }, 4},
      {"MDS.slices", [](MrProt& p) { p.MDS().slices(7); },
       [](const MrProt& p) { return p.MDS().getLong(8); }, 7},
      {"MDS.segments", [](MrProt& p) { p.MDS().segments(5); },
       [](const MrProt& p) { return p.MDS().getLong(12); }, 5},
      {"MDS.refTablePosition", [](MrProt& p) { p.MDS().refTablePosition(-120.5); },
       [](const MrProt& p) { return p.MDS().getDouble(32); }, -120.5},
      {"MDS.freeLong(2)", [](MrProt& p) { p.MDS().freeLong(2, 11); },
       [](const MrProt& p) { return p.MDS().getLong(72); }, 11},
      {"MDS.breathHoldRepeatedSegments", [](MrProt& p) { p.MDS().breathHoldRepeatedSegments(3); },
       [](const MrProt& p) { return p.MDS().getLong(344); }, 3},
      {"MDS.adjustmentUpdate", [](MrProt& p) { p.MDS().adjustmentUpdate(7); },
       [](const MrProt& p) { return p.MDS().getLong(360); }, 7},
      {"sorvel.strips", [](MrProt& p) { p.sorvel().strips(12); },
       [](const MrProt& p) { return p.sorvel().getLong(0); }, 12},
      {"sorvel.motionCorrectionMode", [](MrProt& p) { p.sorvel().motionCorrectionMode(2); },
       [](const MrProt& p) { return p.sorvel().getByte(16); }, 2},
      {"NavigatorParam.freeLong(4)", [](MrProt& p) { p.NavigatorParam().freeLong(4, -1); },
       [](const MrProt& p) { return p.NavigatorParam().getLong(236); }, -1},
      {"NavigatorParam.freeDouble(3)", [](MrProt& p) { p.NavigatorParam().freeDouble(3, 0.75); },
       [](const MrProt& p) { return p.NavigatorParam().getDouble(424); }, 0.75},
      {"angio.flow(1).velocity", [](MrProt& p) { p.angio().flow(1, Flow(-150, 4)); },
       [](const MrProt& p) { return static_cast<int16_t>(p.angio().getWord16(4)); }, -150},
      {"angio.flow(1).direction", [](MrProt& p) { p.angio().flow(1, Flow(-150, 4)); },
       [](const MrProt& p) { return p.angio().getWord16(6); }, 4},
      {"angio.reserved", [](MrProt& p) { p.angio().reserved(9); },
       [](const MrProt& p) { return p.angio().getLong(544); }, 9},
      {"wipMemBlock.alFree[127]", [](MrProt& p) { p.wipMemBlock().alFree()[127] = 42; },
       [](const MrProt& p) { return p.wipMemBlock().getLong(508); }, 42},
      {"wipMemBlock.adFree[10]", [](MrProt& p) { p.wipMemBlock().adFree()[10] = 180.0; },
       [](const MrProt& p) { return p.wipMemBlock().getDouble(336); }, 180.0},
  };
  for (const auto& c : cases) {
    // Each row gets a new protocol, so that a write which strays into a neighbouring field cannot
    // prepare the result of a later row.
    MrProt prot;
    c.writeByName(prot);
    // Exact comparison works because the doubles in the table, such as 1.25 and -120.5, have exact
    // binary forms.
    EXPECT_EQ(c.readRaw(prot), c.expected) << c.field;
  }
  // A raw read outside a record returns 0 and is counted, so such an offset in a row that expects
  // 0 would pass above and show here.
  EXPECT_EQ(faultCount(Fault::RawOutOfRange), 0);
  EXPECT_EQ(faultCount(Fault::IndexOutOfRange), 0);
}

TEST(ProtocolSections, RawWritesAreSeenByName) {
  MrProt prot;
  prot.kSpace().setByte(110, 4);
  prot.kSpace().setByte(113, 1);
  prot.MDS().setLong(64, 3);
  prot.data().setDouble(28224, -20.0);
  EXPECT_EQ(prot.kSpace().dimension(), SEQ::DIM_3);
  EXPECT_TRUE(prot.kSpace().ellipticalScanning());
  EXPECT_FALSE(prot.kSpace().asymmetricEcho()); // byte 111 is a field of its own
  EXPECT_EQ(prot.MDS().freeLong(0), 3);
  EXPECT_EQ(prot.data().getDouble(28224), -20.0);
}

TEST(ProtocolSections, WipViewsOverlapByDesign) {
  MrProt prot;
  // adFree starts at byte 256, so element 10 covers bytes 336 to 343, the same as alFree 84 and 85
  // (336 / 4 = 84). A protocol that uses adFree[n] must leave alFree[64 + 2n] and the one after it
  // alone.
  prot.wipMemBlock().adFree(10, 1.5);
  double d = 1.5;
  int32_t words[2];
  // The double is split in memory order, so the expected words follow the byte order of the
  // machine, as the views do. On a little-endian one, 1.5 gives 0 and 0x3FF80000.
  std::memcpy(words, &d, sizeof d);
  EXPECT_EQ(prot.wipMemBlock().alFree(84), words[0]);
  EXPECT_EQ(prot.wipMemBlock().alFree(85), words[1]);
}

TEST(ProtocolSections, IIRSchemeHasItsOwnLong) {
  MrProt prot;
  prot.sorvel().setByte(80, 1);
  prot.sorvel().setByte(81, 2);
  // Written after the two bytes, so that an overlap with 80 or 81 would overwrite them. The scheme
  // is the long at byte 152, where the path test in ProtocolFile_test.cpp reads it.
  prot.sorvel().IIRScheme(8);
  EXPECT_EQ(prot.sorvel().getByte(80), 1);
  EXPECT_EQ(prot.sorvel().getByte(81), 2);
  EXPECT_EQ(prot.sorvel().IIRScheme(), 8);
}

TEST(ProtocolSections, RawAccessOutsideTheRecordIsCountedNotPerformed) {
  MrProt prot;
  const MrProt before = prot;
  prot.MDS().setLong(381, 5);     // 381..384: one byte past the end
  prot.MDS().setDouble(-1, 1.0);
  // The end of the value decides, not its start: a word at 255 needs byte 256 as well, and the
  // double at 32761 below ends one byte past the 32768 of data.
  prot.kSpace().setWord16(255, 1);
  prot.data().setDouble(32761, 2.0);
  EXPECT_EQ(prot, before);
  EXPECT_EQ(prot.MDS().getLong(384), 0);
  EXPECT_EQ(prot.wipMemBlock().getDouble(505), 0.0);
  EXPECT_EQ(faultCount(Fault::RawOutOfRange), 6);
  // The last whole value of a record is inside it.
  prot.MDS().setLong(380, 5);
  EXPECT_EQ(prot.MDS().getLong(380), 5);
  EXPECT_EQ(faultCount(Fault::RawOutOfRange), 6);
}

TEST(ProtocolSections, IndexOutsideAnArrayIsCountedNotPerformed) {
  MrProt prot;
  prot.te()[0] = 4000;
  prot.te()[1] = 9000;
  // Taken after the two values are set, so that a stray write to element 0 shows as a difference
  // from this copy.
  const MrProt before = prot;

  EXPECT_EQ(prot.te()[128], 4000); // reads element 0
  prot.te()[-1] = 1;               // written nowhere
  prot.tr()[64] = 1;
  prot.wipMemBlock().alFree()[128] = 1;
  prot.wipMemBlock().adFree(32, 1.0);
  prot.MDS().freeLong(8, 1);
  prot.NavigatorParam().freeDouble(-1, 1.0);
  // The index of the per-signal values is a signal code, and 3 is none of 1, 2, 4, 8, 16.
  prot.physiology().scanWindow(3, 10);
  prot.sliceSeries().aAt(1).thickness(1.0);
  EXPECT_EQ(prot.wipMemBlock().alFree()[-5], 0);
  EXPECT_EQ(prot, before);
  EXPECT_EQ(prot.te()[0], 4000);
  // Ten bad accesses: the reads te[128] and alFree[-5] and the eight writes between them.
  // Accessors that take the index as an argument count the same way as operator[].
  EXPECT_EQ(faultCount(Fault::IndexOutOfRange), 10);
  EXPECT_EQ(faultCount(Fault::RawOutOfRange), 0);
}

TEST(ProtocolSections, CopiesAreDeep) {
  MrProt a;
  a.sliceSeries().size(3);
  // create hands out a pointer to the entry in a's own list. It is kept to check at the end that
  // copying a and changing b did not move or replace that entry.
  RFPulse* entry = nullptr;
  ASSERT_TRUE(a.txSpec().rfPulse().create("ExtExcit", entry));
  entry->amplitude(120.0);
  a.wipMemBlock().alFree(1, 7);

  MrProt b = a;
  // The element is changed before the size shrinks, since index 2 is out of range once size(1) has
  // run.
  b.sliceSeries().aAt(2).thickness(1.0);
  b.sliceSeries().size(1);
  b.txSpec().rfPulse().getbyName("ExtExcit")->amplitude(5.0);
  b.wipMemBlock().alFree(1, 8);
  b.te()[0] = 1;

  EXPECT_EQ(a.sliceSeries().size(), 3);
  EXPECT_EQ(a.sliceSeries().aAt(2).thickness(), 5.0);
  EXPECT_EQ(a.txSpec().rfPulse().getbyName("ExtExcit")->amplitude(), 120.0);
  EXPECT_EQ(a.wipMemBlock().alFree(1), 7);
  EXPECT_EQ(a.te()[0], 0);
  EXPECT_EQ(entry, a.txSpec().rfPulse().getbyName("ExtExcit"));
}

TEST(ProtocolSections, NeutralDefaults) {
  const MrProt p;
  EXPECT_EQ(p.contrasts(), 1);
  EXPECT_EQ(p.flipAngle(), 90.0);
  EXPECT_EQ(p.flowComp()[15], SEQ::FLOW_COMPENSATION_NO);
  EXPECT_EQ(p.measurements(), 1);
  EXPECT_EQ(p.getConvFromVersion(), 21710010);
  EXPECT_EQ(p.getTokTokTokTime(), 2000000);
  EXPECT_EQ(p.txSpec().excitation(), SEQ::EXCITATION_SLICE_SELECTIVE);
  EXPECT_STREQ(p.txSpec().nucleusInfoArray()[0].nucleus(), "1H");
  EXPECT_EQ(p.rxSpec().effDwellTime()[0], 7500);
  EXPECT_EQ(p.rxSpec().realDwellTime()[15], 7500);
  EXPECT_EQ(p.bandWidthPerPixel(2.0)[0], 260.0);
  EXPECT_EQ(p.sliceSeries().size(), 1);
  EXPECT_EQ(p.sliceSeries().front().normal(), (VectorPat{0, 0, 1}));
  EXPECT_EQ(p.sliceGroupList().front().distanceFactor(), 0.2);
  EXPECT_EQ(p.coilInfo().getNumOfUsedRxChan(), 1);
  EXPECT_STREQ(p.coilInfo()[0].CoilElementID(), "Body");
  EXPECT_EQ(p.MDS().mode(), 1);
  EXPECT_EQ(p.distortionCorrFilter().mode(), 1);
  // The outputs start at 0, so one that the call leaves unset shows up in the sum below: four
  // values of 1 make 1111.
  long s1 = 0, m1 = 0, s2 = 0, m2 = 0;
  p.physiology().getPhysioMode(s1, m1, s2, m2);
  EXPECT_EQ(s1 * 1000 + m1 * 100 + s2 * 10 + m2, 1111);
  EXPECT_EQ(p.physiology().phases(), 1);
}

TEST(ProtocolSections, ChronologicalOrderFollowsTheOrderMode) {
  MrProt p;
  p.sliceSeries().size(5);
  // The position carries the slice index, 10 per slice, so that a slice can be recognised after
  // reordering.
  for (long i = 0; i < 5; ++i) p.sliceSeries().aAt(i).position(0, 0, 10.0 * i);
  struct Row {
    long mode;
    // order[i] is the index of the slice that comes i-th in time. Interleaving five slices takes
    // 0, 2, 4 first and 1, 3 after, so chronological(3) is slice 1 with tra 10.
    long order[5];
  } rows[] = {{SEQ::SO_MODE_ASCENDING, {0, 1, 2, 3, 4}},
              {SEQ::SO_MODE_DESCENDING, {4, 3, 2, 1, 0}},
              {SEQ::SO_MODE_INTERLEAVED, {0, 2, 4, 1, 3}}};
  for (const auto& r : rows) {
    p.sliceSeries().mode(r.mode);
    for (long i = 0; i < 5; ++i)
      EXPECT_EQ(p.sliceSeries().chronological(i).position().tra(), 10.0 * r.order[i]) << r.mode << " " << i;
  }
  long visited = 0;
  // The interleaved mode of the last row is still set. The loop ties it.index() to the slice the
  // iterator refers to and leaves the order of the visit open; the counter is needed because an
  // empty loop would pass too.
  for (auto it = p.sliceSeries().begin(); it != p.sliceSeries().end(); ++it) {
    EXPECT_EQ(it->position().tra(), 10.0 * it.index());
    ++visited;
  }
  EXPECT_EQ(visited, 5);
}

TEST(ProtocolSections, RFPulseListFindsAndCreatesByName) {
  MrProt p;
  EXPECT_EQ(p.txSpec().rfPulse().getbyName("Refoc"), nullptr);
  RFPulse* e = nullptr;
  EXPECT_FALSE(p.txSpec().rfPulse().create("", e));
  EXPECT_EQ(e, nullptr);
  ASSERT_TRUE(p.txSpec().rfPulse().create("Refoc", e));
  // Marks the entry, so that the second create with the same name can be seen to return it with
  // its contents kept and not cleared.
  e->amplitudeValid(true);
  RFPulse* again = nullptr;
  ASSERT_TRUE(p.txSpec().rfPulse().create("Refoc", again));
  EXPECT_EQ(again, e);
  EXPECT_TRUE(p.txSpec().rfPulse().getbyName("Refoc")->amplitudeValid());
  EXPECT_EQ(p.txSpec().rfPulse().size(), 1);
}

TEST(ProtocolSections, PartialFourierCounts) {
  MrKSpace k;
  k.phaseEncodingLines(128);
  // The line count is the factor times 128, raised to a whole number of segments: 0.75 x 128 = 96
  // is not divisible by 7, so the result is 14 x 7 = 98. A factor of 0 or above 1, or a segment
  // count of 0, gives the error status.
  struct Row {
    double pff;
    long segments;
    NLS_STATUS status;
    long lines;
  } rows[] = {{1.0, 1, 0x28140001u, 128}, {0.625, 1, 0x28140001u, 80}, {0.75, 7, 0x28140001u, 98},
              {0.875, 1, 0x28140001u, 112}, {0.625, 0, 0xE8250006u, -1}, {0.0, 1, 0xE8250006u, -1},
              {1.5, 1, 0xE8250006u, -1}};
  for (const auto& r : rows) {
    // No valid count is -1, and the failing rows expect it back: an error has to leave the output
    // alone.
    long lines = -1;
    EXPECT_EQ(k.linesToMeasureWithPFF(lines, r.pff, r.segments, 0.5, 16), r.status) << r.pff;
    EXPECT_EQ(lines, r.lines) << r.pff << " " << r.segments;
  }
  k.partitions(64);
  long parts = 0;
  EXPECT_EQ(k.partitionsToMeasureWithPFF(parts, 0.75, 1, 0.5, 16), 0x28140001u);
  EXPECT_EQ(parts, 48);
}

TEST(ProtocolSections, FlowDisplayFollowsTheSliceOrientation) {
  Slice transverse;
  Slice rotated;
  // A quarter turn in the plane swaps the axes: read now shows A to P, as phase does without
  // rotation, and phase shows L to R, the reverse of what read shows there.
  rotated.inPlaneRotation(M_PI / 2);
  Slice sagittal;
  sagittal.normal(1, 0, 0);
  struct Row {
    const Slice* slice;
    long direction;
    long display;
  } rows[] = {{&transverse, SEQ::FLOW_DIR_SLICE, SEQ::FLOW_DIR_TP_IN},
              {&transverse, SEQ::FLOW_DIR_PHASE, SEQ::FLOW_DIR_A_TO_P},
              {&transverse, SEQ::FLOW_DIR_READ, SEQ::FLOW_DIR_R_TO_L},
              {&rotated, SEQ::FLOW_DIR_PHASE, SEQ::FLOW_DIR_L_TO_R},
              {&rotated, SEQ::FLOW_DIR_READ, SEQ::FLOW_DIR_A_TO_P},
              {&sagittal, SEQ::FLOW_DIR_READ, SEQ::FLOW_DIR_H_TO_F},
              {&transverse, SEQ::FLOW_DIR_NONE, SEQ::FLOW_DIR_FREE}};
  for (const auto& r : rows)
    EXPECT_EQ(Flow(100, r.direction).dirDisplay(*r.slice), r.display) << r.direction;
}

TEST(ProtocolSections, PhysiologySlotsAndPerSignalValues) {
  MrPhysiology ph;
  ph.setPhysioMode(SEQ::SIGNAL_RESPIRATION, SEQ::METHOD_TRIGGERING);
  SEQ::PhysioSignal s1, s2;
  SEQ::PhysioMethod m1, m2;
  ph.getPhysioMode(s1, m1, s2, m2);
  EXPECT_EQ(s1, SEQ::SIGNAL_RESPIRATION);
  EXPECT_EQ(m1, SEQ::METHOD_TRIGGERING);
  EXPECT_EQ(s2, SEQ::SIGNAL_NONE);
  EXPECT_EQ(m2, SEQ::METHOD_NONE);
  EXPECT_EQ(ph.signal(1), SEQ::SIGNAL_RESPIRATION);

  ph.scanWindow(SEQ::SIGNAL_RESPIRATION, 2500);
  ph.triggerDelay(SEQ::SIGNAL_EKG, 300000);
  EXPECT_EQ(ph.scanWindow(SEQ::SIGNAL_RESPIRATION), 2500);
  EXPECT_EQ(ph.scanWindow(SEQ::SIGNAL_EKG), 1000); // each signal keeps its own values
  EXPECT_EQ(ph.triggerDelay(SEQ::SIGNAL_EKG), 300000);
  // SIGNAL_NONE is an accepted index: it reads 0 without a fault, which the zero count below
  // confirms before the bad accesses start.
  EXPECT_EQ(ph.triggerDelay(SEQ::SIGNAL_NONE), 0);
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::IndexOutOfRange), 0);

  EXPECT_EQ(ph.signal(3), SEQ::SIGNAL_RESPIRATION); // slot 3 does not exist: reads slot 1
  // 6 is the sum of the codes 2 and 4 and no code itself. The fallbacks differ: a bad slot reads
  // slot 1, a bad signal code reads 0.
  EXPECT_EQ(ph.triggerDelay(6), 0);
  EXPECT_EQ(mrfw::faultCount(mrfw::Fault::IndexOutOfRange), 2);
}

TEST(ProtocolSections, DoubleToLongRoundsHalfAwayFromZero) {
  // 2.5 to 3 rules out rounding half to even, which gives 2, and -2.5 to -3 rules out floor(x +
  // 0.5), which gives -2.
  EXPECT_EQ(MrProtMath::dbl2Lng(2.5), 3);
  EXPECT_EQ(MrProtMath::dbl2Lng(-2.5), -3);
  EXPECT_EQ(MrProtMath::dbl2Lng(2.49), 2);
  EXPECT_EQ(MrProtMath::dbl2Lng(-0.4), 0);
}

} // namespace
