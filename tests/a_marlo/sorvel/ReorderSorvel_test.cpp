// Rotating-strip reordering: strip geometry, line pattern and parallel-imaging flags, valid and
// effective echo times with strip shortening, refusals and their traces, strip selection and the
// per-readout flags, the answers for other trajectories, and the registry minimum of symmetric
// lines (host build).
#include "SorvelReorder.h"

#include "limits/SeqLim.h"
#include "os/Registry.h"
#include "trace/mrfw/TraceCapture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace sorvel_test;

// Key and value name have to match what the strip class reads, because the registry tests plant
// values here directly and look here for what the class stored.
constexpr const char* kSorvelKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SORVEL";
constexpr const char* kMinSymLines = "MIN_SYM_LIN_PER_SORVEL_MORE";

// Counts the traces that both start with "Error at " and name the strip class's source file, so
// that messages from other sources in the same capture do not change the result.
long countErrorTraces(const mrfw::trace::Capture& cap) {
  long n = 0;
  for (const std::string& t : cap.texts(mrfw::trace::Sink::MrTrace))
    if (t.find("Error at ") == 0 && t.find("ReorderInfoMARLOSORVEL.cpp(") != std::string::npos) ++n;
  return n;
}

std::vector<long> linesOfTheTrain(const ReorderInfo& reo, long n) {
  std::vector<long> v;
  for (long i = 0; i < n; ++i) v.push_back(reo.getLinNo(i));
  return v;
}

// The last value is included if the steps hit it: range(21, 43, 2) gives 12 lines, 21 to 43. A
// first value above the last gives an empty list. The step must be positive, or the loop does not
// advance towards its end.
std::vector<long> range(long first, long last, long step) {
  std::vector<long> v;
  for (long l = first; l <= last; l += step) v.push_back(l);
  return v;
}

// The first list is taken by value, so it is a copy that can be extended without changing the
// caller's list.
std::vector<long> concat(std::vector<long> a, const std::vector<long>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReorderSorvel, StripGeometry) {
  struct Row {
    const char* name;
    Strip strip;
    long firstLine, centreEcho, highest, symmetric, symLinesPerSorvel;
    std::vector<long> lines;
  } rows[] = {
      {"32 lines", {.lines = 32, .turbo = 32}, 0, 16, 31, 32, 31, range(0, 31, 1)},
      {"32 lines, 5/8", {.lines = 32, .turbo = 32, .pf = SEQ::PF_5_8}, 0, 16, 31, 9, 31, range(0, 31, 1)},
      {"64 lines, 7/8", {.lines = 64, .turbo = 64, .pf = SEQ::PF_7_8}, 0, 32, 63, 49, 63, range(0, 63, 1)},
      {"64 lines, 6/8", {.lines = 64, .turbo = 64, .pf = SEQ::PF_6_8}, 0, 32, 63, 33, 63, range(0, 63, 1)},
      {"64 lines, 4/8 (at least 9)", {.lines = 64, .turbo = 64, .pf = SEQ::PF_HALF}, 0, 32, 63, 9, 63,
       range(0, 63, 1)},
      {"64 lines, automatic partial Fourier", {.lines = 64, .turbo = 64, .pf = SEQ::PF_AUTO}, 0, 32, 63, 64, 63,
       range(0, 63, 1)},
      {"PAT 2, separate reference lines",
       {.lines = 64, .turbo = 32, .pat = Pat::Separate, .R = 2, .refLines = 24}, 0, 16, 62, 64, 61,
       range(0, 62, 2)},
      {"PAT 2, 24 integrated reference lines",
       {.lines = 64, .turbo = 44, .pat = Pat::Integrated, .R = 2, .refLines = 24}, 0, 22, 62, 64, 61,
       concat(concat(range(0, 18, 2), range(20, 43, 1)), range(44, 62, 2))},
      {"PAT 2, integrated, 5/8: at least the reference lines",
       {.lines = 64, .turbo = 44, .pf = SEQ::PF_5_8, .pat = Pat::Integrated, .R = 2, .refLines = 24}, 0, 22, 62,
       24, 61, concat(concat(range(0, 18, 2), range(20, 43, 1)), range(44, 62, 2))},
      {"PAT 4, separate, first line 2", {.lines = 60, .turbo = 15, .pat = Pat::Separate, .R = 4}, 2, 7, 58, 56, 57,
       range(2, 58, 4)},
      {"PAT 1 (on, no acceleration)", {.lines = 32, .turbo = 32, .pat = Pat::Separate, .R = 1}, 0, 16, 31, 32, 31,
       range(0, 31, 1)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = stripProtocol(r.strip);
    ReorderInfoMARLOSORVEL reo(-1, -1, -1);
    ASSERT_TRUE(reo.prepareCalculation(&prot, nullptr));
    EXPECT_EQ(reo.getNLSStatus(), 0x28140001u);
    EXPECT_EQ(reo.trajectory(), 8);
    EXPECT_EQ(reo.getEchoTrainLength(), r.strip.turbo);
    EXPECT_EQ(reo.getLinesPerSegment(), r.strip.turbo);
    EXPECT_EQ(reo.getNoOfSegments(), 1);
    EXPECT_EQ(reo.getKSCenterLin(), r.strip.lines / 2);
    EXPECT_EQ(reo.getKSCenterPar(), 0);
    EXPECT_EQ(reo.getLinesToMeasure(), r.strip.lines);
    EXPECT_EQ(reo.getPartitionsToMeasure(), 1);
    EXPECT_EQ(reo.getFirstLine(), r.firstLine);
    EXPECT_EQ(reo.getCentreEcho(), r.centreEcho);
    EXPECT_EQ(reo.getHighestLinNo(), r.highest);
    EXPECT_EQ(reo.getSymmetricLines(), r.symmetric);
    EXPECT_EQ(reo.getSymLinesPerSorvel(), r.symLinesPerSorvel);
    EXPECT_EQ(reo.getNSorvel(), 8);
    // Preparation alone does not shorten the strip, so the partial Fourier rows also keep their
    // full train here. Echoes are dropped later, when reorderMARLO fits the strip to the TE.
    EXPECT_EQ(reo.discardedEchoes(), 0);
    EXPECT_DOUBLE_EQ(reo.getPhasePartialFourierFactor(), 1.0);

    // The per-echo queries go through the base type, so they check the answers that a caller
    // holding a ReorderInfo reference gets.
    const ReorderInfo& base = reo;
    EXPECT_EQ(linesOfTheTrain(base, r.strip.turbo), r.lines);
    EXPECT_EQ(base.getLinNo(r.centreEcho), r.strip.lines / 2) << "the centre echo acquires the centre line";
    std::vector<long> ref, ima;
    for (long i = 0; i < r.strip.turbo; ++i) {
      EXPECT_EQ(base.getParNo(i), 0);
      EXPECT_EQ(base.getEcoNo(i), 0);
      EXPECT_FALSE(base.isPhaseFT(i) || base.isPartitionFT(i) || base.isPostShared(i) || base.isLastShared(i) ||
                   base.isFreeBit1(i));
      EXPECT_FALSE(base.isPATRefAndImaScan(i)) << "a strip readout is never both";
      if (base.isPATRefScan(i)) ref.push_back(base.getLinNo(i));
      if (base.isPATScan(i)) ima.push_back(base.getLinNo(i));
    }
    const bool bPAT = r.strip.pat != Pat::None;
    EXPECT_EQ(ref, r.strip.pat == Pat::Integrated && r.strip.R == 2 ? range(21, 43, 2) : std::vector<long>{});
    // Image readouts are the lines a multiple of R away from the first line. With R = 1 this is
    // the whole train, so switching parallel imaging on without acceleration still flags each
    // readout as an image scan.
    if (bPAT) {
      std::vector<long> expectIma;
      for (long l : r.lines)
        if ((l - r.firstLine) % r.strip.R == 0) expectIma.push_back(l);
      EXPECT_EQ(ima, expectIma);
    } else {
      EXPECT_TRUE(ima.empty());
    }
  }
}

struct TERow {
  const char* name;
  Strip strip;
  // Room offered to getValidTEs. If it is too small the longest echo times are kept: with room for
  // 3, the list 50000 to 170000 shrinks to 150000, 160000 and 170000.
  long capacity;
  std::vector<long> validTEs;
  long te;
  bool reordered;
  // On a refused TE, effectiveTE is still compared and holds the shortest possible one; the
  // remaining expectations of that row are not looked at.
  long effectiveTE, firstLine, centreEcho, etl;
  double pff;
};

// The required symmetric lines limit the shortening. For 32 lines at 5/8 they are 9, so 4 echoes
// must stay before the centre: the centre may move from echo 16 down to echo 4, which gives TEs
// from 170000 down to 50000. A requested 165000 means half an echo of shortening, which rounds to
// 1 and yields 160000.
TEST(ReorderSorvel, EchoTimesAndStripShortening) {
  const TERow rows[] = {
      {"no partial Fourier: the centre echo fixes TE", {.lines = 32, .turbo = 32}, 2560, {170000}, 50000, true,
       170000, 0, 16, 32, 1.0},
      {"TE beyond the centre echo", {.lines = 32, .turbo = 32, .pf = SEQ::PF_5_8}, 2560, range(50000, 170000, 10000),
       300000, true, 170000, 0, 16, 32, 1.0},
      {"5/8: shortened by 7 echoes", {.lines = 32, .turbo = 32, .pf = SEQ::PF_5_8}, 2560,
       range(50000, 170000, 10000), 100000, true, 100000, 7, 9, 25, 0.78125},
      {"half an echo spacing rounds away from zero", {.lines = 32, .turbo = 32, .pf = SEQ::PF_5_8}, 3,
       {150000, 160000, 170000}, 165000, true, 160000, 1, 15, 31, 0.96875},
      {"the shortest TE", {.lines = 32, .turbo = 32, .pf = SEQ::PF_5_8}, 2560, range(50000, 170000, 10000), 50000,
       true, 50000, 12, 4, 20, 0.625},
      {"TE below the shortest: reports it and fails", {.lines = 32, .turbo = 32, .pf = SEQ::PF_5_8}, 2560,
       range(50000, 170000, 10000), 40000, false, 50000, 0, 0, 0, 0.0},
      {"PAT 2 separate, 5/8", {.lines = 64, .turbo = 32, .pf = SEQ::PF_5_8, .pat = Pat::Separate, .R = 2}, 2560,
       range(50000, 170000, 10000), 120000, true, 120000, 10, 11, 27, 0.84375},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = stripProtocol(r.strip);
    ReorderInfoMARLOSORVEL reo(-1, -1, -1);
    // The filler -1 is no echo time, so a count larger than the number of entries written shows up
    // in the comparison. The resize below cuts the list to the returned count and treats a
    // negative count as empty.
    std::vector<long> v(2560, -1);
    const long n = reo.getValidTEs(&prot, nullptr, 10000, 0, 0, v.data(), r.capacity);
    v.resize(size_t(std::max(0L, n)));
    EXPECT_EQ(v, r.validTEs);

    // The requested TE is set only after the valid ones were listed, so the list above comes from
    // the strip's geometry and not from the row's TE.
    prot.te()[0] = r.te;
    long lTE = -1;
    EXPECT_EQ(reo.reorderMARLO(&prot, nullptr, 10000, 0, &lTE), r.reordered);
    EXPECT_EQ(lTE, r.effectiveTE);
    if (!r.reordered) {
      EXPECT_EQ(reo.getNLSStatus(), 0xEE14000Du);
      continue;
    }
    EXPECT_EQ(reo.getFirstLine(), r.firstLine);
    EXPECT_EQ(reo.getCentreEcho(), r.centreEcho);
    EXPECT_EQ(reo.getEchoTrainLength(), r.etl);
    EXPECT_EQ(reo.getLinesPerSegment(), r.etl);
    // The factor is the share of the echoes that is kept: 25 of 32 gives 0.78125, and 27 of 32
    // gives 0.84375.
    EXPECT_DOUBLE_EQ(reo.getPhasePartialFourierFactor(), r.pff);
    // The shortened strip starts at its first line and acquires the centre line at the centre echo.
    EXPECT_EQ(reo.getLinNo(0), r.firstLine);
    EXPECT_EQ(reo.getLinNo(r.centreEcho), r.strip.lines / 2);
    // Echoes are counted from 0 and the first one comes a full echo spacing after excitation,
    // hence the + 1: centre echo 9 means TE 100000.
    EXPECT_EQ(lTE, (r.centreEcho + 1) * 10000);
    EXPECT_FALSE(reo.disableADC(r.etl - 1));
    EXPECT_TRUE(reo.disableADC(r.etl)) << "echoes beyond the shortened strip play without readout";
    EXPECT_EQ(reo.getLinNo(r.etl), r.strip.lines / 2);
  }
}

TEST(ReorderSorvel, ValidTEsOnlyForTheFirstContrastAndACapacity) {
  MrProt prot = stripProtocol({.lines = 32, .turbo = 32, .pf = SEQ::PF_5_8});
  ReorderInfoMARLOSORVEL reo(-1, -1, -1);
  long v[4] = {};
  // The four calls differ from a valid one in a single argument: the second contrast, no room, no
  // buffer, and an echo spacing of 0. The answer to each is an empty list.
  EXPECT_EQ(reo.getValidTEs(&prot, nullptr, 10000, 0, 1, v, 4), 0);
  EXPECT_EQ(reo.getValidTEs(&prot, nullptr, 10000, 0, 0, v, 0), 0);
  EXPECT_EQ(reo.getValidTEs(&prot, nullptr, 10000, 0, 0, nullptr, 4), 0);
  EXPECT_EQ(reo.getValidTEs(&prot, nullptr, 0, 0, 0, v, 4), 0);
  long lTE = -1;
  EXPECT_FALSE(reo.reorderMARLO(&prot, nullptr, 0, 0, &lTE)) << "echo spacing 0";
  EXPECT_EQ(reo.getNLSStatus(), 0xEE14000Du);
}

// Refusals: status 0xEE14000D; traced in the normal context, and some in every context.
TEST(ReorderSorvel, RefusalsAndTheirTraces) {
  struct Row {
    const char* name;
    Strip strip;
    // Changes the protocol in ways the strip description does not cover. It is null where the
    // description alone causes the refusal, so it has to be tested before the call.
    void (*edit)(MrProt&);
    // True for refusals that are traced in the binary search and protocol update contexts too; the
    // others are traced in context 0 alone.
    bool alwaysTraced;
  } rows[] = {
      {"two contrasts", {}, [](MrProt& p) { p.contrasts(2); }, false},
      {"3D", {}, [](MrProt& p) { p.kSpace().dimension(SEQ::DIM_3); }, false},
      {"T2-decay compensation", {}, [](MrProt& p) { p.compensateT2Decay(true); }, false},
      {"no lines", {.lines = 0, .turbo = 0}, nullptr, false},
      {"reference lines beyond the lines",
       {.lines = 64, .turbo = 64, .pat = Pat::Integrated, .R = 1, .refLines = 65}, nullptr, false},
      {"negative reference lines", {.lines = 64, .turbo = 32, .pat = Pat::Separate, .R = 2, .refLines = -2},
       nullptr, false},
      {"two reference partitions", {.lines = 64, .turbo = 32, .pat = Pat::Separate, .R = 2},
       [](MrProt& p) { p.PAT().RefLines3D(2); }, false},
      {"partition acceleration", {.lines = 64, .turbo = 32, .pat = Pat::Separate, .R = 2},
       [](MrProt& p) { p.PAT().AccelFact3D(2); }, true},
      {"integrated, R does not divide the lines",
       {.lines = 64, .turbo = 42, .pat = Pat::Integrated, .R = 3, .refLines = 24}, nullptr, true},
      {"integrated, R does not divide the reference lines",
       {.lines = 64, .turbo = 43, .pat = Pat::Integrated, .R = 2, .refLines = 21}, nullptr, true},
      {"separate, R does not divide the lines", {.lines = 64, .turbo = 21, .pat = Pat::Separate, .R = 3}, nullptr,
       true},
      {"separate, R 0", {.lines = 64, .turbo = 64, .pat = Pat::Separate, .R = 0}, nullptr, true},
      {"turbo factor other than the lines per strip", {.lines = 32, .turbo = 31}, nullptr, false},
      {"no strips", {.strips = 0}, nullptr, false},
      {"negative strips", {.strips = -3}, nullptr, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot = stripProtocol(r.strip);
    if (r.edit != nullptr) r.edit(prot);
    // Object, limits and capture are created anew for each context, so neither a status nor a
    // trace carries over from the previous one.
    for (uint32_t context : {0u, mrfw::ctx::kBinarySearch, mrfw::ctx::kMrProtUpdate}) {
      SeqLim lim;
      lim.mrfw_setContext(context);
      ReorderInfoMARLOSORVEL reo(-1, -1, -1);
      mrfw::trace::Capture cap;
      EXPECT_FALSE(reo.prepareCalculation(&prot, &lim)) << context;
      EXPECT_EQ(reo.getNLSStatus(), 0xEE14000Du);
      // The conditional operator binds more weakly than ||, so one trace is expected if either
      // condition holds. The count is taken before the next two calls, whose own traces would
      // otherwise enter it.
      EXPECT_EQ(countErrorTraces(cap), context == 0 || r.alwaysTraced ? 1 : 0) << context;
      long v[4] = {};
      // A refusal must also reach the callers that prepare internally: no echo times are offered
      // and the reordering fails with the same status.
      EXPECT_EQ(reo.getValidTEs(&prot, &lim, 10000, 0, 0, v, 4), 0);
      long lTE = 0;
      EXPECT_FALSE(reo.reorderMARLO(&prot, &lim, 10000, 0, &lTE));
      EXPECT_EQ(reo.getNLSStatus(), 0xEE14000Du);
      // A refused strip never divides by its strip count.
      reo.setReorderIndexOffset(64);
      EXPECT_EQ(reo.getCSorvel(), 0);
    }
  }
}

TEST(ReorderSorvel, StripSelectionAndFirstLastFlags) {
  MrProt prot = stripProtocol({.lines = 32, .turbo = 32, .strips = 8});
  ReorderInfoMARLOSORVEL reo(-1, -1, -1);
  long lTE = 0;
  ASSERT_TRUE(reo.reorderMARLO(&prot, nullptr, 10000, 0, &lTE));
  const ReorderInfo& base = reo;
  for (bool bLastAcquisition : {false, true}) {
    reo.setIsLastAverage(bLastAcquisition);
    // Sixteen trains run through the 8 strips twice. The strip is the offset divided by the train
    // length, modulo the strip count: k = 9 gives 288 / 32 = 9 and so strip 1.
    for (long k = 0; k < 16; ++k) {
      reo.setReorderIndexOffset(32 * k);
      ASSERT_EQ(reo.getCSorvel(), k % 8) << k;
      for (long i = 0; i < 32; ++i) {
        EXPECT_EQ(base.getLinNo(i), i) << "every strip acquires the same pattern";
        // The slice starts with echo 0 of strip 0 in both rounds, whatever the last-average
        // setting. Its end additionally needs the last average: echo 31 of strip 7. The strip's
        // own first and last flags depend on the echo alone.
        EXPECT_EQ(base.isFirstScanInSlice(i), k % 8 == 0 && i == 0) << k << "/" << i;
        EXPECT_EQ(base.isLastScanInSlice(i), bLastAcquisition && k % 8 == 7 && i == 31) << k << "/" << i;
        EXPECT_EQ(reo.isFirstScanInSorvel(i), i == 0);
        EXPECT_EQ(reo.isLastScanInSorvel(i), i == 31);
        EXPECT_FALSE(reo.disableADC(i));
      }
    }
  }
  // An offset inside the first train still selects strip 0, as 31 / 32 is 0 in integer division.
  reo.setReorderIndexOffset(31);
  EXPECT_EQ(reo.getCSorvel(), 0) << "the offset of a strip is a multiple of the train length";
}

TEST(ReorderSorvel, PhaseCorrectionAndCheckKernels) {
  MrProt prot = stripProtocol({.lines = 64, .turbo = 44, .pat = Pat::Integrated, .R = 2, .refLines = 24});
  ReorderInfoMARLOSORVEL reo(-1, -1, -1);
  long lTE = 0;
  ASSERT_TRUE(reo.reorderMARLO(&prot, nullptr, 10000, 0, &lTE));
  reo.setReorderIndexOffset(7 * 44); // strip 7 of 8, the last acquisition
  // In phase correction each echo reads the centre line and the scan and PAT flags stay off. Strip
  // 7 is chosen because its final echo would otherwise be a candidate for the end-of-slice flag.
  reo.setIsPhaseCorrection(true);
  for (long i = 0; i < 44; ++i) {
    EXPECT_EQ(reo.getLinNo(i), 32) << i;
    EXPECT_FALSE(reo.isFirstScanInSorvel(i) || reo.isLastScanInSorvel(i) || reo.isLastScanInSlice(i)) << i;
    EXPECT_FALSE(reo.isPATScan(i) || reo.isPATRefScan(i)) << i;
  }
  // Phase correction is switched off first, so the line numbers below are the check mode's own and
  // not the constant centre line.
  reo.setIsPhaseCorrection(false);
  reo.setCheckMode(true, 0, false);
  EXPECT_EQ(reo.getLinNo(5), 0) << "the check reads the base's (empty) table";
  EXPECT_EQ(reo.getLinNo(44), 32) << "beyond the train: the centre line";
}

// For another trajectory the strip class answers as its base.
TEST(ReorderSorvel, OtherTrajectoriesAnswerAsTheBase) {
  for (long pat : {0, 1}) {
    SCOPED_TRACE(pat);
    Strip s{.lines = 64, .turbo = 8, .pf = SEQ::PF_6_8};
    if (pat) s = {.lines = 64, .turbo = 8, .pat = Pat::Integrated, .R = 2, .refLines = 16};
    MrProt prot = stripProtocol(s);
    prot.kSpace().trajectory(SEQ::TRAJECTORY_CARTESIAN);
    ReorderInfoMARLOSORVEL strips(-1, -1, -1);
    ReorderInfoMARLO plain(-1, -1, -1);
    long a[128] = {}, b[128] = {};
    ASSERT_TRUE(strips.reorderMARLO(&prot, nullptr, 10000, 0, a));
    ASSERT_TRUE(plain.reorderMARLO(&prot, nullptr, 10000, 0, b));
    EXPECT_EQ(strips.trajectory(), 1);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(strips.getNSorvel(), 1);
    // The strip queries give neutral answers here: one strip with number 0 and no dropped echoes.
    // The factor is 1.0 even for the 6/8 protocol, since it describes the shortening of a strip.
    EXPECT_EQ(strips.getCSorvel(), 0);
    EXPECT_EQ(strips.discardedEchoes(), 0);
    EXPECT_DOUBLE_EQ(strips.getPhasePartialFourierFactor(), 1.0);
    // Equal table sizes are asserted before the loops, which take their number of trains from the
    // plain object and apply it to both.
    ASSERT_EQ(strips.getTotalNoOfReorderIndices(), plain.getTotalNoOfReorderIndices());
    const long trains = plain.getNoOfTrains();
    for (long t = 0; t < trains; ++t) {
      strips.setReorderIndexOffset(8 * t);
      plain.setReorderIndexOffset(8 * t);
      for (long e = 0; e < 8; ++e) {
        EXPECT_EQ(strips.getLinNo(e), plain.getLinNo(e));
        EXPECT_EQ(strips.getParNo(e), plain.getParNo(e));
        EXPECT_EQ(strips.isPhaseFT(e), plain.isPhaseFT(e));
        EXPECT_EQ(strips.isPartitionFT(e), plain.isPartitionFT(e));
        EXPECT_EQ(strips.isFirstScanInSlice(e), plain.isFirstScanInSlice(e));
        EXPECT_EQ(strips.isLastScanInSlice(e), plain.isLastScanInSlice(e));
        // Without strips the whole slice plays the role of the strip, so the strip flags must
        // equal the base's slice flags.
        EXPECT_EQ(strips.isFirstScanInSorvel(e), plain.isFirstScanInSlice(e));
        EXPECT_EQ(strips.isLastScanInSorvel(e), plain.isLastScanInSlice(e));
        EXPECT_EQ(strips.isPATScan(e), plain.isPATScan(e));
        EXPECT_EQ(strips.isPATRefScan(e),
                  plain.isPATRefScan(plain.getLinNo(e), plain.getParNo(e), plain.getKSCenterLin(), 0));
        EXPECT_FALSE(strips.disableADC(e));
      }
    }
    // Both buffers start at zero and are compared over their full length, so a write beyond the
    // returned count would also show as a difference.
    long va[64] = {}, vb[64] = {};
    EXPECT_EQ(strips.getValidTEs(&prot, nullptr, 10000, 0, 0, va, 64), plain.getValidTEs(&prot, nullptr, 10000, 0, 0, vb, 64));
    EXPECT_EQ(std::vector<long>(va, va + 64), std::vector<long>(vb, vb + 64));
  }
}

// Host build: with a motion-correction mode other than 2 a strip keeps at least the registry
// minimum of symmetric lines, scaled by the phase oversampling; the value is read once.
class ReorderSorvelRegistry : public ::testing::Test {
protected:
  // The minimum is kept outside the single object, so it outlives a test. It is forgotten before
  // and after each one; otherwise a value read in one test would decide the results of the next.
  void SetUp() override { ReorderInfoMARLOSORVEL::forgetRegistryMinimum(); }
  void TearDown() override { ReorderInfoMARLOSORVEL::forgetRegistryMinimum(); }

  // Prepares a fresh strip of 64 lines at 5/8, for which partial Fourier asks for 17 symmetric
  // lines; a larger result comes from the registry minimum. EXPECT is used because a fatal ASSERT
  // cannot stand in a function that returns a value.
  long symmetricLines(double oversampling = 0.0, long motion = 1) {
    MrProt prot = stripProtocol({.lines = 64, .turbo = 64, .pf = SEQ::PF_5_8, .motion = motion});
    prot.kSpace().phaseOversampling(oversampling);
    ReorderInfoMARLOSORVEL reo(-1, -1, -1);
    EXPECT_TRUE(reo.prepareCalculation(&prot, nullptr));
    return reo.getSymmetricLines();
  }
};

TEST_F(ReorderSorvelRegistry, MissingValueReadsAndStoresTheDefault) {
  // Mode 2 has to be tried first: the key must still be absent afterwards, and the next call, in
  // mode 1, creates it.
  EXPECT_EQ(symmetricLines(2.0, 2), 17) << "mode 2: the partial-Fourier value, no registry";
  EXPECT_FALSE(mrfw::reg::keyExists(kSorvelKey));
  EXPECT_EQ(symmetricLines(), 29);
  EXPECT_TRUE(mrfw::reg::isVolatile(kSorvelKey));
  EXPECT_EQ(mrfw::reg::getDword(kSorvelKey, kMinSymLines), 29u);
  // The minimum grows with the oversampling and is rounded: 29 * 1.5 = 43.5 becomes 44. The stored
  // value stays 29.
  EXPECT_EQ(symmetricLines(0.5), 44);
  EXPECT_EQ(mrfw::reg::openHandles(), 0);

  MrProt prot = stripProtocol({.lines = 64, .turbo = 64, .pf = SEQ::PF_5_8, .motion = 1});
  ReorderInfoMARLOSORVEL reo(-1, -1, -1);
  std::vector<long> v(64);
  // With 29 symmetric lines, 14 must stay on either side of the centre. The centre can move from
  // echo 32 down to echo 14, which makes 32 - 14 + 1 = 19 echo times.
  EXPECT_EQ(reo.getValidTEs(&prot, nullptr, 10000, 0, 0, v.data(), 64), 19) << "h = 14: echoes 14 .. 32";
}

TEST_F(ReorderSorvelRegistry, StoredValueIsReadOnce) {
  mrfw::reg::setDword(kSorvelKey, kMinSymLines, 40);
  EXPECT_EQ(symmetricLines(), 40);
  mrfw::reg::setDword(kSorvelKey, kMinSymLines, 50);
  EXPECT_EQ(symmetricLines(), 40) << "kept for the module's lifetime";
  // Forgetting the kept value is what makes the next preparation look at the registry again;
  // changing the registry alone has no effect.
  ReorderInfoMARLOSORVEL::forgetRegistryMinimum();
  EXPECT_EQ(symmetricLines(), 50);
  mrfw::reg::setDword(kSorvelKey, kMinSymLines, 3);
  ReorderInfoMARLOSORVEL::forgetRegistryMinimum();
  EXPECT_EQ(symmetricLines(), 17) << "a smaller minimum leaves the partial-Fourier value";
}

TEST_F(ReorderSorvelRegistry, ReadOnlyUserStillReads) {
  mrfw::reg::setDword(kSorvelKey, kMinSymLines, 35);
  mrfw::reg::setReadOnlyUser(true);
  mrfw::trace::Capture cap;
  EXPECT_EQ(symmetricLines(), 35);
  ReorderInfoMARLOSORVEL::forgetRegistryMinimum();
  mrfw::reg::setReadOnlyUser(false);

  // Without the value (or the key) a read-only user gets the default; nothing is stored and
  // nothing reported.
  for (bool bKey : {true, false}) {
    SCOPED_TRACE(bKey ? "key without the value" : "no key");
    mrfw::resetForTest();
    ReorderInfoMARLOSORVEL::forgetRegistryMinimum();
    // The unrelated value creates the key and is planted before write access is taken away. It
    // separates a missing value from a missing key.
    if (bKey) mrfw::reg::setDword(kSorvelKey, "OTHER", 1);
    mrfw::reg::setReadOnlyUser(true);
    std::ostringstream out;
    // Standard output is redirected to catch messages printed there. The old buffer must be put
    // back before the string stream goes out of scope, or std::cout would keep a pointer to a
    // destroyed buffer.
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    mrfw::trace::Capture quiet;
    EXPECT_EQ(symmetricLines(), 29);
    std::cout.rdbuf(old);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(countErrorTraces(quiet), 0);
    EXPECT_FALSE(mrfw::reg::getDword(kSorvelKey, kMinSymLines).has_value());
    // The key exists afterwards exactly if the test created it, so the lookup did not add it.
    EXPECT_EQ(mrfw::reg::keyExists(kSorvelKey), bKey);
    EXPECT_EQ(mrfw::reg::openHandles(), 0);
  }
}

TEST_F(ReorderSorvelRegistry, UnreadableValueIsReportedAndTheDefaultUsed) {
  struct Row {
    const char* name;
    void (*fault)();
  } rows[] = {
      {"another type", [] { mrfw::reg::wrongType(kSorvelKey, kMinSymLines); }},
      {"a short value", [] { mrfw::reg::shortSize(kSorvelKey, kMinSymLines); }},
      {"the key cannot be opened", [] { mrfw::reg::failOpen(kSorvelKey, REG_INVALID_HANDLE); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    mrfw::resetForTest();
    ReorderInfoMARLOSORVEL::forgetRegistryMinimum();
    // A valid 45 is stored before the fault is set, so a result of 29 shows that the default was
    // used and not the stored number.
    mrfw::reg::setDword(kSorvelKey, kMinSymLines, 45);
    r.fault();
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    mrfw::trace::Capture cap;
    EXPECT_EQ(symmetricLines(), 29);
    std::cout.rdbuf(old);
    EXPECT_EQ(out.str().rfind("ERROR at ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("ReorderInfoMARLOSORVEL.cpp("), std::string::npos);
    // The failure is reported twice, on standard output and as one error trace. The trace is
    // counted before the second call, so it belongs to the first read.
    EXPECT_EQ(countErrorTraces(cap), 1);
    EXPECT_EQ(symmetricLines(), 29) << "29 from then on";
    // Unlike a missing value, an unreadable one is not replaced by the default in the registry.
    EXPECT_EQ(mrfw::reg::getDword(kSorvelKey, kMinSymLines), 45u) << "nothing written over it";
    EXPECT_EQ(mrfw::reg::openHandles(), 0);
  }
}

} // namespace
