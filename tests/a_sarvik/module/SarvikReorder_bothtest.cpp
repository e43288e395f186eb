// sarvik's choice of the k-space order: linear, centric, radial, bolus-timed and the refusals,
// written into the reordering; the centric order code plays the centre first.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "config/System.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

constexpr NLS_STATUS kOk = 0x28140002;
constexpr NLS_STATUS kRefused = 0xee14000d;

struct Row {
  const char* name;
  bool bolus;
  long fatCode;
  long rsats;
  bool triggered;
  long accelPE;
  bool breast, motion;
  long segments;
  long reordering;
  NLS_STATUS status;
  long type, method, scheme, first, second, radialMode;
  double centralSize;
};

TEST(SarvikConfigureReordering, Table) {
  const Row rows[] = {
      {"plain protocol: linear default", false, 4, 0, false, 1, false, false, 1, 1, kOk, 0, 2, 1, 2, 1, 0, 0.0},
      {"quick fat saturation, linear asked: linear", false, 8, 0, false, 1, false, false, 1, 1, kOk, 0, 2, 2, 1, 2, 0, 0.0},
      {"quick fat saturation, centric asked: centric", false, 8, 0, false, 1, false, false, 1, 2, kOk, 1, 2, 2, 3, 2, 0, 0.0},
      {"SPIR: centric", false, 32, 0, false, 1, false, false, 1, 1, kOk, 1, 2, 2, 3, 2, 0, 0.0},
      {"a saturation slab alone: centric", false, 4, 1, false, 1, false, false, 1, 1, kOk, 1, 2, 2, 3, 2, 0, 0.0},
      {"fat saturation with acceleration: radial mode 4", false, 1, 0, false, 2, false, false, 1, 1, kOk, 2, 2, 0, 0, 0, 4, 0.0},
      {"slab with acceleration but no fat saturation: centric", false, 4, 1, false, 2, false, false, 1, 1, kOk, 1, 2, 2, 3, 2, 0, 0.0},
      {"breast, motion, quick sat: radial mode 4", false, 8, 0, false, 1, true, true, 1, 1, kOk, 2, 2, 0, 0, 0, 4, 0.0},
      {"breast, motion, no sat: radial mode 2, centre 0.2", false, 4, 0, false, 1, true, true, 1, 1, kOk, 2, 2, 0, 0, 0, 2, 0.2},
      {"breast without motion: linear default", false, 4, 0, false, 1, true, false, 1, 1, kOk, 0, 2, 1, 2, 1, 0, 0.0},
      {"bolus: bolus-timed", true, 4, 0, false, 1, false, false, 1, 1, kOk, 3, 2, 3, 1, 1, 0, 0.0},
      {"bolus with quick sat refused", true, 8, 0, false, 1, false, false, 1, 1, kRefused, -1, 0, 0, 0, 0, 0, 0.0},
      {"bolus triggered refused", true, 4, 0, true, 1, false, false, 1, 1, kRefused, -1, 0, 0, 0, 0, 0, 0.0},
      {"quick sat triggered refused", false, 8, 0, true, 1, false, false, 1, 1, kRefused, -1, 0, 0, 0, 0, 0, 0.0},
      {"triggered without sat: linear default", false, 4, 0, true, 1, false, false, 1, 1, kOk, 0, 2, 1, 2, 1, 0, 0.0},
      {"segments with quick sat refused", false, 8, 0, false, 1, false, false, 2, 1, kRefused, -1, 0, 0, 0, 0, 0, 0.0},
      {"segments without sat refused", false, 4, 0, false, 1, false, false, 3, 1, kRefused, -1, 0, 0, 0, 0, 0, 0.0},
  };
  mrfw::cfg::system().coils.push_back({"Breast", {"BREAST"}, 4});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot;
    prot.kSpace().dimension(SEQ::DIM_3);
    prot.kSpace().bolus(r.bolus);
    prot.kSpace().reordering(static_cast<SEQ::ReorderingScheme>(r.reordering));
    prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(r.fatCode));
    prot.satList().size(r.rsats);
    if (r.triggered) prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
    prot.PAT().AccelFactPE(r.accelPE);
    if (r.breast) {
      prot.coilInfo()[1].CoilElementID("Breast");
      prot.coilInfo()[1].selected(true);
    }
    prot.reduceMotionSens(r.motion);
    prot.fastImaging().segments(r.segments);
    SeqLim lim;
    Quendo q;
    EXPECT_EQ(q.isBreastApplication(&prot, &lim), r.breast);
    ReorderInfoRadial reorder(0x20000, -1);
    auto type = static_cast<Quendo::m_ReorderType>(-1);
    EXPECT_EQ(q.ConfigureReordering(&prot, &lim, reorder, type), r.status);
    EXPECT_EQ(static_cast<long>(type), r.type);
    EXPECT_EQ(reorder.getReorderMethod(), r.method);
    EXPECT_EQ(reorder.getBasicScanningScheme(), r.scheme);
    EXPECT_EQ(reorder.getFirstOrderCode(), r.first);
    EXPECT_EQ(reorder.getSecondOrderCode(), r.second);
    EXPECT_EQ(reorder.geteRadialMode(), r.radialMode);
    EXPECT_DOUBLE_EQ(reorder.getdRelCentralKSpaceSize(), r.centralSize);
    EXPECT_EQ(reorder.getConstantSetting(0), 0);
    EXPECT_EQ(reorder.getConstantSetting(1), r.status == kOk ? 1 : 0);

    // The measured reordering follows the same choice; refusals still answer true.
    EXPECT_TRUE(q.PATInitializeReorderMethod(&prot, &lim));
    if (r.status == kOk) {
      EXPECT_EQ(static_cast<long>(q.getReorderMode()), r.type);
    }
  }
  mrfw::cfg::system().coils.pop_back();
}

TEST(SarvikConfigureReordering, CentricCodePlaysTheCentreFirst) {
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.kSpace().phaseEncodingLines(16);
  prot.kSpace().partitions(8);
  prot.kSpace().reordering(SEQ::RS_LINEAR);
  prot.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_SPAIR);
  SeqLim lim;
  Quendo q;
  ASSERT_TRUE(q.PATInitializeReorderMethod(&prot, &lim));
  ASSERT_EQ(q.getReorderMode(), Quendo::ReorderCentric);
  ReorderInfoRadial& r = q.getReorder();
  ASSERT_TRUE(r.reorderKESP(&prot, &lim));
  EXPECT_EQ(r.getLinNo(0), r.getKSCenterLin());
  EXPECT_EQ(r.getParNo(0), r.getKSCenterPar());

  prot.preparationPulses().fatSuppression(SEQ::FAT_SUPPRESSION_OFF);
  ASSERT_TRUE(q.PATInitializeReorderMethod(&prot, &lim));
  ASSERT_EQ(q.getReorderMode(), Quendo::ReorderLinear);
  ASSERT_TRUE(r.reorderKESP(&prot, &lim));
  EXPECT_EQ(r.getLinNo(0), 0);
}

TEST(SarvikConfigureReordering, RefusalsInABinarySearchAreQuiet) {
  MrProt prot;
  prot.fastImaging().segments(2);
  SeqLim lim;
  lim.mrfw_setContext(0x1);
  Quendo q;
  ReorderInfoRadial reorder(0x20000, -1);
  auto type = Quendo::ReorderLinear;
  testing::internal::CaptureStdout();
  EXPECT_EQ(q.ConfigureReordering(&prot, &lim, reorder, type), kRefused);
  const std::string quiet = testing::internal::GetCapturedStdout();
  lim.mrfw_setContext(0x0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(q.ConfigureReordering(&prot, &lim, reorder, type), kRefused);
  const std::string loud = testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet.find("No segmentation"), std::string::npos);
  EXPECT_NE(loud.find("Quendo::ConfigureReordering: No segmentation for LURENA imaging."), std::string::npos) << loud;
}

} // namespace

namespace {

struct CalcRow {
  const char* name;
  long fatCode;
  bool breastMotion;
  long slicePF;
  NLS_STATUS status;
  double sliceFactor;
  long phaseFTMarks, partitionFTMarks;
  long linesPerShot;
};

TEST(SarvikCalculateReordering, CountsFactorsAndMarks) {
  const CalcRow rows[] = {
      {"linear default keeps the phase-FT marks", 4, false, 16, kOk, 1.0, 8, 0, 1},
      {"quick sat linear keeps the partition-FT marks", 8, false, 16, kOk, 1.0, 0, 16, 1},
      {"radial clears both marks, 200 lines per shot", 4, true, 16, kOk, 1.0, 0, 0, 200},
      {"radial with quick sat takes the protocol's lines per shot", 8, true, 16, kOk, 1.0, 0, 0, 40},
      {"slice partial Fourier 6/8: 6 of 8 partitions", 4, false, 4, kOk, 0.8, 6, 0, 1},
      {"slice code 1 maps to 0.6: half the partitions", 4, false, 1, kOk, 0.6, 4, 0, 1},
      {"an unknown slice code", 4, false, 3, kRefused, -1.0, 0, 0, 1},
  };
  mrfw::cfg::system().coils.push_back({"Breast", {"BREAST"}, 4});
  for (const CalcRow& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot;
    prot.kSpace().dimension(SEQ::DIM_3);
    prot.kSpace().phaseEncodingLines(16);
    prot.kSpace().partitions(8);
    prot.kSpace().reordering(SEQ::RS_LINEAR);
    prot.kSpace().linesPerShot(40);
    prot.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
    prot.kSpace().slicePartialFourierFactor(static_cast<SEQ::PartialFourierFactor>(r.slicePF));
    prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(r.fatCode));
    if (r.breastMotion) {
      prot.coilInfo()[1].CoilElementID("Breast");
      prot.coilInfo()[1].selected(true);
      prot.reduceMotionSens(true);
    }
    SeqLim lim;
    Quendo q;
    long lines = -1, linesToMeasure = -1, centreLine = -1, partitions = -1, partitionsToMeasure = -1, centrePar = -1;
    ASSERT_EQ(q.fCalculateReordering(&prot, &lim, 0.0, 0.0, &lines, &linesToMeasure, &centreLine, &partitions,
                                     &partitionsToMeasure, &centrePar),
              r.status);
    ReorderInfoRadial& reorder = q.getReorder();
    EXPECT_DOUBLE_EQ(reorder.getSlicePartialFourierFactor(), r.sliceFactor);
    if (r.status != kOk) continue;
    EXPECT_DOUBLE_EQ(reorder.getPhasePartialFourierFactor(), -1.0) << "this sequence leaves phase partial Fourier out";
    EXPECT_EQ(reorder.getlLinesPerShot(), r.linesPerShot);
    EXPECT_EQ(lines, reorder.getHighestLinNo() + 1);
    EXPECT_EQ(partitions, reorder.getHighestParNo() + 1);
    EXPECT_EQ(linesToMeasure, lines);
    EXPECT_EQ(partitionsToMeasure, partitions);
    EXPECT_EQ(centreLine, reorder.getKSCenterLin());
    EXPECT_EQ(centrePar, reorder.getKSCenterPar());
    long phaseFT = 0, partitionFT = 0;
    for (long i = 0; i < reorder.getNoOfReorderIndices(); ++i) {
      phaseFT += reorder.isPhaseFT(i) ? 1 : 0;
      partitionFT += reorder.isPartitionFT(i) ? 1 : 0;
    }
    EXPECT_EQ(phaseFT, r.phaseFTMarks);
    EXPECT_EQ(partitionFT, r.partitionFTMarks);
  }
  mrfw::cfg::system().coils.pop_back();
}

// Elliptical scanning leaves out the corners of the line/partition plane in every order the
// plug-in plays: exactly the pairs inside the ellipse remain, each once.
TEST(SarvikCalculateReordering, EllipticalScanningLeavesOutTheCorners) {
  for (const long fatCode : {4L, 8L}) {
    SCOPED_TRACE(fatCode == 4 ? "linear default" : "quick fat saturation, centric");
    MrProt prot;
    prot.kSpace().dimension(SEQ::DIM_3);
    prot.kSpace().phaseEncodingLines(16);
    prot.kSpace().partitions(8);
    prot.kSpace().reordering(fatCode == 8 ? SEQ::RS_CENTRIC : SEQ::RS_LINEAR);
    prot.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
    prot.kSpace().slicePartialFourierFactor(SEQ::PF_OFF);
    prot.preparationPulses().fatSuppression(static_cast<SEQ::FatSuppression>(fatCode));
    prot.kSpace().ellipticalScanning(true);
    SeqLim lim;
    Quendo q;
    long lines = -1, linesToMeasure = -1, centreLine = -1, partitions = -1, partitionsToMeasure = -1, centrePar = -1;
    ASSERT_EQ(q.fCalculateReordering(&prot, &lim, 0.0, 0.0, &lines, &linesToMeasure, &centreLine, &partitions,
                                     &partitionsToMeasure, &centrePar),
              kOk);
    const ReorderInfoRadial& reorder = q.getReorder();
    std::set<std::pair<long, long>> played;
    for (long i = 0; i < reorder.getNoOfReorderIndices(); ++i)
      EXPECT_TRUE(played.insert({reorder.getLinNo(i), reorder.getParNo(i)}).second);
    std::set<std::pair<long, long>> inside;
    for (long l = 0; l < 16; ++l)
      for (long p = 0; p < 8; ++p) {
        const double x = (l - 8) / 8.0, y = (p - 4) / 4.0;
        if (x * x + y * y <= 1.0) inside.insert({l, p});
      }
    EXPECT_EQ(played, inside);
    EXPECT_LT(played.size(), 16u * 8u);
  }
}

} // namespace

namespace {

TEST(SarvikIsRadialReordering, ScratchChoiceLeavesTheMeasuredOrder) {
  mrfw::cfg::system().coils.push_back({"Breast", {"BREAST"}, 4});
  MrProt prot;
  prot.kSpace().dimension(SEQ::DIM_3);
  SeqLim lim;
  Quendo q;
  ASSERT_TRUE(q.PATInitializeReorderMethod(&prot, &lim));
  ASSERT_EQ(q.getReorderMode(), Quendo::ReorderLinear);
  const long lMethod = q.getReorder().getReorderMethod();

  prot.coilInfo()[1].CoilElementID("Breast");
  prot.coilInfo()[1].selected(true);
  prot.reduceMotionSens(true);
  EXPECT_FALSE(q.isRadialReordering(&prot, &lim, false)) << "without recalculation: the measured order";
  EXPECT_TRUE(q.isRadialReordering(&prot, &lim, true));
  EXPECT_EQ(q.getReorderMode(), Quendo::ReorderLinear);
  EXPECT_EQ(q.getReorder().geteRadialMode(), 0);
  EXPECT_EQ(q.getReorder().getReorderMethod(), lMethod);

  // A refused protocol keeps the measured answer and says so.
  prot.fastImaging().segments(2);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(q.isRadialReordering(&prot, &lim, true));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("*** Quendo::isRadialReordering - ConfigureReordering(...) failed"), std::string::npos) << out;
  mrfw::cfg::system().coils.pop_back();
}

} // namespace

namespace {

// Records the reference-line checks and answers as told.
class RefLineProbe : public Quendo {
public:
  bool bAnswer = true;
  long lCalls = 0, lMinRefLines = 0;
  ReorderInfo* pSeen = nullptr;
  bool fPATCheckAndUpdateReferenceLineNumber(MrProt*, SeqLim*, ReorderInfo* pRI, long lMin) override {
    ++lCalls;
    pSeen = pRI;
    lMinRefLines = lMin;
    return bAnswer;
  }
};

struct RefLineRow {
  const char* name;
  uint32_t context;
  bool answer;
  long calls;
  NLS_STATUS status;
};

TEST(SarvikCalculateReordering, ReferenceLinesCheckedOnProtocolUpdate) {
  const RefLineRow rows[] = {
      {"normal context: no check", 0x0u, false, 0, kOk},
      {"binary search: no check", 0x1u, false, 0, kOk},
      {"protocol update, check passes", 0x2u, true, 1, kOk},
      {"protocol update, check fails", 0x2u, false, 1, kRefused},
      {"update within a search, check fails", 0x3u, false, 1, kRefused},
  };
  for (const RefLineRow& r : rows) {
    SCOPED_TRACE(r.name);
    MrProt prot;
    prot.kSpace().dimension(SEQ::DIM_3);
    prot.kSpace().phaseEncodingLines(16);
    prot.kSpace().partitions(8);
    prot.kSpace().phasePartialFourierFactor(SEQ::PF_OFF);
    prot.kSpace().slicePartialFourierFactor(SEQ::PF_OFF);
    SeqLim lim;
    lim.mrfw_setContext(r.context);
    RefLineProbe q;
    q.bAnswer = r.answer;
    long a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    EXPECT_EQ(q.fCalculateReordering(&prot, &lim, 0.0, 0.0, &a, &b, &c, &d, &e, &f), r.status);
    EXPECT_EQ(q.lCalls, r.calls);
    if (r.calls == 0) continue;
    EXPECT_EQ(q.pSeen, &q.getReorder());
    EXPECT_EQ(q.lMinRefLines, 24);
    // A refused check stops before the order is chosen.
    if (r.status != kOk) {
      EXPECT_EQ(static_cast<int>(q.getReorderMode()), 4);
    }
  }
}

} // namespace
