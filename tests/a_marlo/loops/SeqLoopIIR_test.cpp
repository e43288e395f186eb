// Interleaved inversion-recovery loop: the scheme a protocol gets, the slice lists per
// concatenation, and the worked fill times of every scheme with their refusals.
#include "IIRProtocol.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/SeqLoopIIR.h"
#include "config/System.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace mrfw::iir;

namespace {

// Each breaker changes one setting of a fresh protocol that would otherwise allow interleaving, so
// a failing row points at exactly one condition. A new condition in the enforcement check needs
// its own row here.
TEST(SeqLoopIIR, EnforcedStandardSchemeUnlessEveryConditionHolds) {
  const std::vector<std::pair<const char*, std::function<void(MrProt&)>>> breakers = {
      {"inversion off", [](MrProt& p) { p.preparationPulses().inversion(SEQ::INVERSION_OFF); }},
      {"volume inversion", [](MrProt& p) { p.preparationPulses().inversion(SEQ::VOLUME_SELECTIVE); }},
      {"navigator mode", [](MrProt& p) { p.NavigatorParam().mode(2); }},
      {"gating", [](MrProt& p) { p.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_GATING); }},
      {"two slice groups", [](MrProt& p) { p.sliceGroupList().size(2); }},
      {"3D", [](MrProt& p) { p.kSpace().dimension(SEQ::DIM_3); }},
      {"two phases", [](MrProt& p) { p.physiology().phases(2); }},
      {"dark blood", [](MrProt& p) { p.preparationPulses().darkBlood(true); }},
      {"sequential", [](MrProt& p) { p.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL); }},
      {"move during scan", [](MrProt& p) { p.MDS().mode(4); }},
  };
  // The unchanged protocol has to pass first. If it were refused already, the expectations in the
  // loop below would hold without the breakers having any effect.
  MrProt ok = interleavable();
  EXPECT_FALSE(ENFORCE_IIR_SCHEME_STD(&ok));
  ok.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  EXPECT_FALSE(ENFORCE_IIR_SCHEME_STD(&ok)) << "triggering keeps interleaving";
  for (const auto& [name, breakIt] : breakers) {
    MrProt prot = interleavable();
    breakIt(prot);
    EXPECT_TRUE(ENFORCE_IIR_SCHEME_STD(&prot)) << name;
  }
  // A missing protocol counts as enforced standard, so a caller without one gets no interleaving.
  EXPECT_TRUE(ENFORCE_IIR_SCHEME_STD(nullptr));
}

TEST(SeqLoopIIR, SchemeChoice) {
  // The rows fix an order of precedence: inversion off beats everything, then a stored non-zero
  // scheme, then the enforced standard, then minimize inflow, and auto is what remains. For
  // example, stored 16 with enforcement still gives two sweeps, while stored 0 with both
  // enforcement and minimize inflow gives standard. A stored 0 means that no scheme was chosen.
  struct Case {
    const char* name;
    long inversion, stored;
    bool minimizeInflow, enforce;
    long expected;
  };
  const Case cases[] = {
      {"inversion off ignores a stored scheme", SEQ::INVERSION_OFF, 8, false, false, SCHEME_STANDARD},
      {"stored scheme", SEQ::SLICE_SELECTIVE, 2, false, false, SCHEME_BLOCKWISE},
      {"stored scheme even where enforced", SEQ::SLICE_SELECTIVE, 16, false, true, SCHEME_BLOCKWISE_2SWEEPS},
      {"enforced standard", SEQ::SLICE_SELECTIVE, 0, true, true, SCHEME_STANDARD},
      {"minimize inflow", SEQ::SLICE_SELECTIVE, 0, true, false, SCHEME_IIEE},
      {"auto", SEQ::SLICE_SELECTIVE, 0, false, false, SCHEME_AUTO},
  };
  for (const Case& c : cases) {
    MrProt prot = interleavable();
    prot.preparationPulses().inversion(static_cast<SEQ::Inversion>(c.inversion));
    SeqLoopIIR::IIRScheme(&prot, c.stored);
    prot.preparationPulses().minimizeInflow(c.minimizeInflow);
    // Going to 3D is enough on its own to make ENFORCE_IIR_SCHEME_STD answer true, as the breaker
    // table above shows.
    if (c.enforce) prot.kSpace().dimension(SEQ::DIM_3);
    EXPECT_EQ(SeqLoopIIR::chooseScheme(&prot), c.expected) << c.name;
  }
}

TEST(SeqLoopIIR, SchemeAndThicknessAccessorsRoundTrip) {
  MrProt prot;
  EXPECT_EQ(SeqLoopIIR::IIRScheme(&prot, 16), 16);
  // The cast to a const pointer selects the reading overload, so this reads back what the writing
  // overload stored and does not simply repeat its return value.
  EXPECT_EQ(SeqLoopIIR::IIRScheme(static_cast<const MrProt*>(&prot)), 16);
  EXPECT_DOUBLE_EQ(SeqLoopIIR::MSIR_THICK_FACT(&prot, 1.5), 1.5);
  EXPECT_DOUBLE_EQ(SeqLoopIIR::MSIR_THICK_FACT(static_cast<const MrProt*>(&prot)), 1.5);
}

TEST(SeqLoopIIR, AnatomicalToChronologicalPosition) {
  SliceSeries series;
  series.resize(5);
  series.mode(SEQ::SO_MODE_INTERLEAVED); // chronological 0..4 = anatomical 0, 2, 4, 1, 3
  // This is the inverse of the playing order: anatomical slice 1 is played fourth, so it maps to
  // chronological position 3, and slice 3 is played last, so it maps to 4.
  const long expected[] = {0, 3, 1, 4, 2};
  for (long a = 0; a < 5; ++a) EXPECT_EQ(MAP_APOS_TO_CPOS(series, a), expected[a]) << a;
  // A position outside the series, below or above, gives the number of slices, here 5. That is one
  // past the last valid position, so callers can tell it from a real one.
  EXPECT_EQ(MAP_APOS_TO_CPOS(series, -1), 5);
  EXPECT_EQ(MAP_APOS_TO_CPOS(series, 5), 5);
}

// The lists hold chronological slice numbers, one list per concatenation. secondSweep is the list
// position where the second sweep begins; it equals the list length when the order has no second
// sweep, as in the ascending rows.
struct ListCase {
  const char* name;
  long slices, mode, conc;
  std::vector<std::vector<long>> lists;
  long secondSweep;
};

// Concatenations deal the slices out in turn: five slices in two give 0, 2, 4 and 1, 3, 5. Entry 5
// is no slice, since the valid numbers end at 4; it keeps both lists equally long so that the
// blocks have the same timing.
TEST(SeqLoopIIR, SliceListsPerConcatenation) {
  const ListCase cases[] = {
      {"ascending", 4, SEQ::SO_MODE_ASCENDING, 1, {{0, 1, 2, 3}}, 4},
      {"descending", 4, SEQ::SO_MODE_DESCENDING, 1, {{0, 1, 2, 3}}, 4},
      // odd count: anatomical 0, 2, 4 then 1, 3 (chronological 0, 1, 2, 3, 4)
      {"interleaved odd", 5, SEQ::SO_MODE_INTERLEAVED, 1, {{0, 1, 2, 3, 4}}, 3},
      // even count: anatomical 1, 3, 5 then 0, 2, 4
      {"interleaved even", 6, SEQ::SO_MODE_INTERLEAVED, 1, {{3, 4, 5, 0, 1, 2}}, 3},
      {"two concatenations, last slot empty", 5, SEQ::SO_MODE_ASCENDING, 2, {{0, 2, 4}, {1, 3, 5}}, 3},
      {"one slice per concatenation", 3, SEQ::SO_MODE_ASCENDING, 3, {{0}, {1}, {2}}, 1},
  };
  for (const ListCase& c : cases) {
    MrProt prot = interleavable(c.slices, c.mode, c.conc);
    // A stored scheme is needed to get lists of a known kind. IEIE is used for all rows, so
    // differences between them come from slice count, order and concatenations alone.
    SeqLoopIIR::IIRScheme(&prot, SCHEME_IEIE);
    SeqLim lim;
    SeqExpo expo;
    SeqLoopIIR loop;
    ASSERT_TRUE(loop.prep(&prot, &lim, &expo)) << c.name << std::hex << " " << loop.getNLSStatus();
    // The sizes have to agree before the loop below indexes the loop's lists; an ASSERT stops the
    // test here instead of reading past the end.
    ASSERT_EQ(loop.getConcLists().size(), c.lists.size()) << c.name;
    for (std::size_t i = 0; i < c.lists.size(); ++i)
      EXPECT_EQ(loop.getConcLists()[i].m_alSlices, c.lists[i]) << c.name << " list " << i;
    EXPECT_EQ(loop.getSecondSweepStart(), c.secondSweep) << c.name;
    // The expected count is the slices divided by the concatenations, rounded up: (5 + 2 - 1) / 2
    // = 3 for five slices in two, and (3 + 3 - 1) / 3 = 1 for three in three.
    EXPECT_EQ(loop.getIRsPerBlock(), (c.slices + c.conc - 1) / c.conc) << c.name;
  }
}

TEST(SeqLoopIIR, SliceListRefusals) {
  struct Case {
    const char* name;
    std::function<void(MrProt&)> set;
    NLS_STATUS status;
  };
  const Case cases[] = {
      {"no concatenation", [](MrProt& p) { p.concatenations(0); }, kConcatenations},
      {"more concatenations than slices", [](MrProt& p) { p.concatenations(5); }, mrfw::loop::kInvalidSetting},
      {"unknown slice order", [](MrProt& p) { p.sliceSeries().mode(3); }, kUnsupported},
      {"interleaving not allowed", [](MrProt& p) { p.kSpace().dimension(SEQ::DIM_3); }, kUnsupported},
  };
  for (const Case& c : cases) {
    MrProt prot = interleavable(4);
    // The scheme is stored before the row spoils the protocol. Because a stored scheme wins over
    // the enforced standard, the 3D row reaches the list building with blockwise and is refused
    // there, instead of quietly becoming standard.
    SeqLoopIIR::IIRScheme(&prot, SCHEME_BLOCKWISE);
    c.set(prot);
    SeqLim lim;
    SeqExpo expo;
    SeqLoopIIR loop;
    EXPECT_FALSE(loop.prep(&prot, &lim, &expo)) << c.name;
    EXPECT_EQ(loop.getNLSStatus(), c.status) << c.name;
  }
}

// Inversion off overrides the stored IEIE. The preparation then succeeds with empty lists and no
// inversion spacing, so code that walks the lists must cope with having none.
TEST(SeqLoopIIR, StandardSchemeBuildsNoLists) {
  MrProt prot = interleavable(4);
  prot.preparationPulses().inversion(SEQ::INVERSION_OFF);
  SeqLoopIIR::IIRScheme(&prot, SCHEME_IEIE);
  SeqLim lim;
  SeqExpo expo;
  SeqLoopIIR loop;
  EXPECT_TRUE(loop.prep(&prot, &lim, &expo));
  EXPECT_EQ(loop.getScheme(), SCHEME_STANDARD);
  EXPECT_TRUE(loop.getConcLists().empty());
  EXPECT_EQ(loop.getTimeBetweenIRPulses_us(), 0);
}

// Kernel 10 ms with the excitation 2 ms in, the loop's inversion 10.24 ms; TR limit up to 10 s.
// TI and needed TI are counted from the inversion block's start (kIRCentre_us).
struct Timing {
  long scheme, slices, mode, conc, TR, TI;
};

// The fields stand in the order in which runCalc fills them, and the tables below rely on that
// order through brace initialisation. Adding or moving a field means changing runCalc and each
// table row together.
struct Result {
  bool ok;
  NLS_STATUS status;
  long scheme, slot, fillAfterIR, fillAfterKernel, gap, leadingEmpty, IRsPerBlock, events, fillEnd, TRMin,
      neededTR, neededTI;
};

Result runCalc(const Timing& t) {
  MrProt prot = interleavable(t.slices, t.mode, t.conc);
  SeqLoopIIR::IIRScheme(&prot, t.scheme);
  prot.tr()[0] = t.TR;
  // The tables count TI from the start of the inversion block, the protocol from the centre of the
  // inversion. The offset is taken off here and added back to a non-zero needed TI in the result,
  // so both sides of the tables use the same origin.
  prot.ti()[0] = t.TI - kIRCentre_us;
  SeqLim lim;
  lim.setTR(0, 1000, 10000000, 10, 500000);
  SeqExpo expo;
  SeqLoopIIR loop;
  // The preparation has to succeed even for the schemes that are refused later. The refusals seen
  // through this helper therefore come from TrTiFillTimes.
  EXPECT_TRUE(loop.prep(&prot, &lim, &expo));
  long lNeg = -1;
  const bool ok = loop.TrTiFillTimes(&prot, &lim, &expo, 10000, 1, 2000, 0, 8000, 0, &lNeg);
  // On success the last argument is set to 0; on failure it carries the larger of the needed TR
  // and TI. Here TI is the loop's own value, without the inversion offset. Starting from -1 shows
  // that it is written in both cases.
  EXPECT_EQ(lNeg, ok ? 0 : std::max(loop.getNeededTR_us(), loop.getNeededTI_us()));
  return {ok,
          loop.getNLSStatus(),
          loop.getScheme(),
          loop.getSlot_us(),
          loop.getFillAfterIR_us(),
          loop.getFillAfterKernel_us(),
          loop.getGap_us(),
          loop.getLeadingEmptySlots(),
          loop.getIRsPerBlock(),
          loop.getEventsPerBlock(),
          loop.getlTRFillEnd(),
          loop.getTRMin_us(),
          loop.getNeededTR_us(),
          loop.getNeededTI_us() > 0 ? loop.getNeededTI_us() + kIRCentre_us : 0};
}

// A failed row still checks the timing values, because the loop leaves its computed slot and fills
// readable after a refusal. The negative fills show by how much the TR falls short.
TEST(SeqLoopIIR, WorkedFillTimes) {
  struct Case {
    const char* name;
    Timing t;
    Result r;
  };
  const long A = SEQ::SO_MODE_ASCENDING, I = SEQ::SO_MODE_INTERLEAVED;
  // In the ieie rows the wait after the inversion places the excitation at TI: 10240 + 87760 +
  // 2000 = 100000. The TR is shared out evenly, 600000 / 4 = 150000 per slot, which leaves 150000
  // - 108000 = 42000 after each kernel. With a TR of 400000 the slot is 100000 and that wait
  // becomes -8000.
  const Case cases[] = {
      // pair = 10240 + 10000 + 87760 = 108000; 4 pairs = 432000; the rest spread after the kernels
      {"ieie", {8, 4, A, 1, 600000, 100000}, {true, kOk, 8, 150000, 87760, 42000, 0, 0, 4, 4, 0, 432000, 0, 0}},
      {"ieie TR short", {8, 4, A, 1, 400000, 100000}, {false, kTRShort, 8, 100000, 87760, -8000, 0, 0, 4, 4, 0, 432000, 432000, 0}},
      {"ieie TI short goes on with the shortest TI",
       {8, 4, A, 1, 600000, 10000},
       {false, kTIShort, 8, 150000, 0, 129760, 0, 0, 4, 4, 0, 80960, 0, 12240}},
      // slot = inversion length; gap = 600000 - 4 x 10240 - 2000
      {"iiee", {4, 4, A, 1, 700000, 600000}, {true, kOk, 4, 10240, 0, 240, 557040, 0, 4, 8, 61040, 638960, 0, 0}},
      {"iiee TR short", {4, 4, A, 1, 600000, 600000}, {false, kTRShort, 4, 10240, 0, 240, 557040, 0, 4, 0, -38960, 638960, 638960, 0}},
      // the slot grows from 20240 to 38000 until the wait after the kernel is not negative
      {"blockwise growing slot", {2, 4, A, 1, 200000, 30000}, {true, kOk, 2, 38000, 17760, 0, 0, 0, 4, 4, 48000, 80960, 0, 0}},
      // two leading empty slots: six events for four slices
      {"blockwise two empty slots", {2, 4, A, 1, 200000, 60000}, {true, kOk, 2, 22670, 2420, 10, 0, 2, 6, 6, 63980, 80960, 0, 0}},
      {"blockwise TR short", {2, 4, A, 1, 100000, 60000}, {false, kTRShort, 2, 22670, 2420, 10, 0, 2, 6, 0, -36020, 80960, 136020, 0}},
      {"blockwise TI short", {2, 4, A, 1, 50000, 10000}, {false, kTIShort, 2, 20240, 0, 0, 0, 0, 4, 0, 0, 80960, 80960, 12240}},
      // two sweeps over five interleaved slices: h = 3
      {"two sweeps", {16, 5, I, 1, 300000, 30000}, {true, kOk, 16, 38000, 17760, 0, 0, 0, 3, 6, 72000, 121440, 0, 0}},
  };
  for (const Case& c : cases) {
    const Result r = runCalc(c.t);
    EXPECT_EQ(r.ok, c.r.ok) << c.name;
    EXPECT_EQ(r.status, c.r.status) << c.name << std::hex << " " << r.status;
    EXPECT_EQ(r.scheme, c.r.scheme) << c.name;
    // The blockwise slot starts at inversion plus kernel, 20240. For TI 30000 it has to hold 10240
    // + 17760 + 10000 = 38000, and in iiee it is only the 10240 of one inversion.
    EXPECT_EQ(r.slot, c.r.slot) << c.name;
    EXPECT_EQ(r.fillAfterIR, c.r.fillAfterIR) << c.name;
    // In iiee the kernels follow each other at the inversions' spacing, so each 10000 kernel is
    // padded by 10240 - 10000 = 240. That gives the slices the same TI.
    EXPECT_EQ(r.fillAfterKernel, c.r.fillAfterKernel) << c.name;
    // Only iiee has a gap between the inversions and the kernels: 600000 - 40960 - 2000 = 557040.
    // The first slice is then excited exactly 600000 after its inversion began.
    EXPECT_EQ(r.gap, c.r.gap) << c.name;
    // With two leading empty slots a slice is read two slots after its inversion: 2 x 22670 +
    // 10240 + 2420 + 2000 = 60000, the wanted TI. The slot closes as 10240 + 2420 + 10000 + 10 =
    // 22670.
    EXPECT_EQ(r.leadingEmpty, c.r.leadingEmpty) << c.name;
    EXPECT_EQ(r.IRsPerBlock, c.r.IRsPerBlock) << c.name;
    // iiee counts four inversions and four kernels as eight events, and two sweeps of h = 3 count
    // six. Apart from ieie, a refused TR or TI leaves the count at 0.
    EXPECT_EQ(r.events, c.r.events) << c.name;
    // This is the TR left over after the block. Blockwise with TI 30000 gives 200000 - 4 x 38000 =
    // 48000, two sweeps 300000 - 6 x 38000 = 72000, and iiee 700000 - 638960 = 61040, where 638960
    // is 4 x 10240 + 557040 + 4 x 10240.
    EXPECT_EQ(r.fillEnd, c.r.fillEnd) << c.name;
    // In the blockwise schemes the minimum uses the shortest slot and no empty slots, 4 x 20240 =
    // 80960. It can lie below the TR needed for the wanted TI, which is 6 x 22670 = 136020 in the
    // short TR row.
    EXPECT_EQ(r.TRMin, c.r.TRMin) << c.name;
    EXPECT_EQ(r.neededTR, c.r.neededTR) << c.name;
    // The shortest possible TI is the inversion length plus the time to the excitation, 10240 +
    // 2000 = 12240, both in ieie and in blockwise.
    EXPECT_EQ(r.neededTI, c.r.neededTI) << c.name;
  }
}

// Auto depends on slice order, concatenations, TI and TR. With two concatenations of four slices a
// block holds two slices: at TI 60000 pairs need 2 x 68000 = 136000, more than the TR of 100000,
// while blockwise needs four slots of 22670, or 90680, and fits.
TEST(SeqLoopIIR, AutoPicksTheFirstSchemeThatFits) {
  struct Case {
    const char* name;
    Timing t;
    bool ok;
    long scheme;
  };
  const long A = SEQ::SO_MODE_ASCENDING, I = SEQ::SO_MODE_INTERLEAVED;
  const Case cases[] = {
      {"interleaved single concatenation, short TI", {0, 6, I, 1, 900000, 100000}, true, SCHEME_IEIE},
      {"interleaved single concatenation, long TI still tries pairs first", {0, 6, I, 1, 9000000, 600000}, true, SCHEME_IEIE},
      // pairs need 6 x 108000 us; two sweeps of 3 slices with 4 empty slots need 14 x 21600 us
      {"interleaved, TR too short for pairs: two sweeps", {0, 6, I, 1, 400000, 100000}, true, SCHEME_BLOCKWISE_2SWEEPS},
      {"two concatenations, long TI", {0, 4, A, 2, 700000, 500000 + kIRCentre_us}, true, SCHEME_IIEE},
      {"two concatenations, short TI", {0, 4, A, 2, 300000, 100000}, true, SCHEME_IEIE},
      {"two concatenations, short TI, blockwise fits", {0, 4, A, 2, 100000, 60000}, true, SCHEME_BLOCKWISE},
  };
  for (const Case& c : cases) {
    const Result r = runCalc(c.t);
    EXPECT_EQ(r.ok, c.ok) << c.name << std::hex << " " << r.status;
    EXPECT_EQ(r.scheme, c.scheme) << c.name;
  }
  // Four inversions alone take 40960, so no scheme fits into a TR of 20000. Auto then reports an
  // unsupported setting, not a TR that is too short.
  const Result none = runCalc({0, 4, A, 1, 20000, 100000});
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.status, kUnsupported);
}

TEST(SeqLoopIIR, FillTimeRefusals) {
  struct Case {
    const char* name;
    Timing t;
    NLS_STATUS status;
  };
  const long A = SEQ::SO_MODE_ASCENDING, I = SEQ::SO_MODE_INTERLEAVED;
  const Case cases[] = {
      {"label-only scheme", {32, 4, A, 1, 600000, 100000}, kUnsupported},
      {"unknown scheme value", {0x301, 4, A, 1, 600000, 100000}, kUnsupported},
      {"two sweeps need interleaved order", {16, 4, A, 1, 600000, 100000}, kUnsupported},
      {"two sweeps need one concatenation", {16, 4, I, 2, 600000, 100000}, kUnsupported},
  };
  MrProt groups = interleavable(4);
  groups.sliceGroupList().size(2);
  SeqLim lim;
  SeqExpo expo;
  SeqLoopIIR loop;
  // The calculation is called directly, without a preparation, so the refusal of two slice groups
  // is the function's own check and does not depend on chooseScheme.
  EXPECT_FALSE(loop.calcFillTimes_ieie(&groups, &lim, &expo));
  EXPECT_EQ(loop.getNLSStatus(), kUnsupported) << "two slice groups";
  for (const Case& c : cases) {
    const Result r = runCalc(c.t);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name << std::hex << " " << r.status;
  }
}

TEST(SeqLoopIIR, ExportAndMeasurementTimeOfAScheme) {
  MrProt prot = interleavable(4);
  SeqLoopIIR::IIRScheme(&prot, SCHEME_IEIE);
  prot.tr()[0] = 600000;
  prot.ti()[0] = 100000 - kIRCentre_us;
  prot.averages(2);
  SeqLim lim;
  SeqExpo expo;
  SeqLoopIIR loop;
  loop.setLinesToMeasure(64);
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  long lNeg = -1;
  ASSERT_TRUE(loop.TrTiFillTimes(&prot, &lim, &expo, 10000, 1, 2000, 0, 8000, 0, &lNeg));
  // The exported TR fill is the wait after the inversion plus the inversion itself, 87760 + 10240
  // = 98000, not the 42000 left after the kernel.
  EXPECT_EQ(expo.getTRFill(), 87760 + 10240);
  EXPECT_EQ(expo.getTRFillPosition(), 1);
  // one block of one TR per line and average
  EXPECT_DOUBLE_EQ(loop.getMeasurementTimeUsec(&prot, &lim, 0), 600000.0 * 128);
  // Without empty slots the inversions follow at the slot spacing, 600000 / 4 = 150000.
  EXPECT_EQ(loop.getTimeBetweenIRPulses_us(), 150000);
}

TEST(SeqLoopIIR, StripDataRateCountsTheFirstBlocksSlices) {
  // five slices in two concatenations: blocks of three list positions (one of them empty)
  MrProt prot = interleavable(5, SEQ::SO_MODE_ASCENDING, 2, 4000000);
  prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
  prot.kSpace().baseResolution(256);
  SeqLoopIIR::IIRScheme(&prot, SCHEME_IEIE);
  SeqLim lim;
  SeqExpo expo;
  SeqLoopIIR loop;
  loop.setLinesToMeasure(16);
  ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
  const double os = mrfw::cfg::system().readoutOSFactor;
  // The factor 3 is the length of one block's list, ceil(5 / 2), not the five slices of the
  // protocol. Without the oversampling factor the rate is 16 x 256 x 3 / 131072 / 4 = 0.0234375.
  EXPECT_DOUBLE_EQ(loop.getDataRateMBytePerSec(&prot, &lim, 1), os * 16 * 256 * 3 / 131072.0 / 4.0);
}

} // namespace

namespace {

// The kernel requests of a measurement count every valid list entry once per line and average,
// per preparing scan and, with phase stabilisation (the protocol's or the loop's forced scan), once
// more.
TEST(SeqLoopIIR, KernelRequestsOfTheBlocks) {
  struct Case {
    const char* name;
    bool forced, protocol;
    // A preparing time of 1 us already costs one full preparing scan, since the number of scans is
    // rounded up to whole ones. With four slices that adds 4 requests to the 24 of the plain case.
    long preparing_us;
    long requests;
  };
  const Case cases[] = {
      {"lines x averages", false, false, 0, 4 * 2 * 3},
      {"forced phase stabilisation", true, false, 0, 4 * (1 + 2 * 3)},
      {"the protocol's phase stabilisation", false, true, 0, 4 * (1 + 2 * 3)},
      {"one preparing scan", false, false, 1, 4 * (2 * 3 + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MrProt prot = interleavable(4);
    SeqLoopIIR::IIRScheme(&prot, SCHEME_IEIE);
    prot.averages(2);
    prot.phaseStabilize(c.protocol);
    SeqLim lim;
    SeqExpo expo;
    SeqLoopIIR loop;
    loop.setLinesToMeasure(3);
    loop.setbForcePhaseStabScan(c.forced);
    loop.setlPreparingTime(c.preparing_us);
    ASSERT_TRUE(loop.prep(&prot, &lim, &expo));
    EXPECT_EQ(loop.getIIRKernelRequests(), c.requests);
    EXPECT_EQ(loop.getIRDuration_us(), 10240);
    // The inversion pulse is played once per kernel request, so its energy scales with the same
    // count. An error in the request count would also falsify the energy reported for the
    // measurement.
    EXPECT_NEAR(loop.getIIREnergyPerMeasurement_Ws(),
                loop.getIRselBlock().getEnergyPerRequest() * double(c.requests), 1e-12);
  }
}

} // namespace
