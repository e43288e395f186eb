// Card links: handler chains, search and creation by tag, standard defaults, limit records,
// value memory and the confirmation cause.
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/SeqIF.h"
#include "seqif/Sequence.h"
#include "uilink/MrLimit.h"
#include "uilink/MrUILink.h"
#include "uilink/UILinkSearch.h"
#include "uilink/mrfw/StandardParams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LongLink = MrUILinkLimited<long>;
using DoubleLink = MrUILinkLimited<double>;
using SelLink = MrUILinkSelection<unsigned>;
using BoolLink = MrUILinkSelection<bool>;

struct LinkTest : ::testing::Test {
  SeqLim lim;
  MrProt prot;
  void SetUp() override { mrfw::ui::links(lim).setProtocol(&prot); }
};

// Two handlers of the same function registered on one link: each adds one and calls the handler
// it replaced, so the chain ends in the standard handler that stores the value.
LongLink::SetValueHandler g_prevA = nullptr;
LongLink::SetValueHandler g_prevB = nullptr;
long addOneA(LongLink* p, long v, long i) { return g_prevA ? g_prevA(p, v + 1, i) : v; }
long addOneB(LongLink* p, long v, long i) { return g_prevB ? g_prevB(p, v + 1, i) : v; }

TEST_F(LinkTest, RegistrationReturnsThePreviousHandlerAndChainsEndInTheStandard) {
  lim.setSegments(1, 64, 1, 1);
  LongLink* seg = _search<LongLink>(&lim, "segments");
  ASSERT_NE(seg, nullptr);
  g_prevA = seg->registerSetValueHandler(&addOneA);
  ASSERT_NE(g_prevA, nullptr); // a standard link always has a predecessor
  g_prevB = seg->registerSetValueHandler(&addOneB);
  EXPECT_EQ(g_prevB, &addOneA);
  EXPECT_EQ(seg->value(5, 0), 7);
  EXPECT_EQ(prot.fastImaging().segments(), 7);

  // Registering the installed handler again keeps the chain: it answers the handler that one
  // replaced, so a second initialisation does not make a handler its own predecessor.
  EXPECT_EQ(seg->registerSetValueHandler(&addOneB), &addOneA);
  EXPECT_EQ(seg->value(5, 0), 7);

  // Registering null returns the installed handler and leaves none.
  EXPECT_EQ(seg->registerSetValueHandler(nullptr), &addOneB);
  EXPECT_EQ(seg->value(9, 0), 7); // nothing stored
  EXPECT_EQ(seg->registerSetValueHandler(&addOneB), nullptr);
}

// A second initialisation registers the same two handlers again, in the same order: it rebuilds the
// chain the first one built (each handler answers the handler it replaced the first time), so
// neither becomes the other's predecessor.
TEST_F(LinkTest, RegisteringAChainAgainRebuildsItInsteadOfLinkingItToItself) {
  lim.setSegments(1, 64, 1, 1);
  LongLink* seg = _search<LongLink>(&lim, "segments");
  ASSERT_NE(seg, nullptr);
  const LongLink::SetValueHandler standard = seg->registerSetValueHandler(&addOneA);
  g_prevA = standard;
  g_prevB = seg->registerSetValueHandler(&addOneB);
  for (int init = 2; init <= 3; ++init) {
    SCOPED_TRACE(init);
    g_prevA = seg->registerSetValueHandler(&addOneA);
    EXPECT_EQ(g_prevA, standard);
    g_prevB = seg->registerSetValueHandler(&addOneB);
    EXPECT_EQ(g_prevB, &addOneA);
    EXPECT_EQ(seg->value(5, 0), 7);
  }
  // Only the first handler registered again: the chain ends in it, the second is replaced.
  g_prevA = seg->registerSetValueHandler(&addOneA);
  EXPECT_EQ(g_prevA, standard);
  EXPECT_EQ(seg->value(5, 0), 6);
}

TEST_F(LinkTest, SearchByTagElementTagsAndElements) {
  auto* te = _search<DoubleLink>(&lim, "te");
  ASSERT_NE(te, nullptr);
  EXPECT_EQ(_search<DoubleLink>(&lim, "te.0"), te); // element tags name the array's element link
  EXPECT_EQ(_search<DoubleLink>(&lim, "te.3"), te);
  EXPECT_EQ(_searchElm<DoubleLink>(&lim, "te", nullptr), te);
  EXPECT_EQ(_search<LongLink>(&lim, "te"), nullptr); // another link type
  EXPECT_EQ(_search<DoubleLink>(&lim, "no_such_tag"), nullptr);
  EXPECT_EQ(_search<DoubleLink>(&lim, nullptr), nullptr);
  EXPECT_EQ(_search<DoubleLink>(static_cast<SeqLim*>(nullptr), "te"), nullptr);

  auto* size = _searchElm<LongLink>(&lim, "sg", "size");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(_search<LongLink>(&lim, "sg"), nullptr); // "sg" itself is structured, not a long
  EXPECT_EQ(_search<LongLink>(size, "segments", 0, 0), _search<LongLink>(&lim, "segments"));

  auto* arr = _search<MrUILinkArray>(&lim, "te");
  ASSERT_NE(arr, nullptr);
  prot.contrasts(3);
  EXPECT_EQ(arr->size(0), 3);
  EXPECT_EQ(_search<MrUILinkArray>(&lim, "segments"), nullptr);

  // te.i addresses element i in the protocol, in ms.
  te->value(4.5, 1);
  EXPECT_EQ(prot.te()[1], 4500);
  EXPECT_DOUBLE_EQ(te->value(1), 4.5);
  EXPECT_EQ(te->GetTag(), L"te");
  EXPECT_EQ(te->GetTag(1), L"te.1");
}

TEST_F(LinkTest, EveryStandardRowMakesALinkOfItsType) {
  for (const mrfw::ui::StandardParam& row : mrfw::ui::standardParams()) {
    MrUILinkBase* p = mrfw::ui::links(lim).find(row.tag, row.element);
    ASSERT_NE(p, nullptr) << row.tag;
    EXPECT_EQ(p->mrfw_standard(), &row);
    p->mrfw_formatValue(std::vector<intptr_t>(6).data(), 0); // readable in a neutral protocol
    EXPECT_TRUE(p->isAvailable(0));
    EXPECT_EQ(p->solve(nullptr, nullptr, nullptr, 0), 0u) << row.tag;
  }
  // The tags the sequences search.
  for (const char* tag : {"turbo", "segments", "matrix", "pat_acc_pe", "pat_lines_pe", "avg", "shots", "contrasts",
                          "phys_phas", "acq_win1", "acq_win1_for_Capture_RR", "ips", "conc", "pat_acc_3d",
                          "trig_win", "pcangio_vel.0"})
    EXPECT_NE(_search<LongLink>(&lim, tag), nullptr) << tag;
  for (const char* tag : {"readout_fov", "phase_fov", "ph_os", "ph_res", "te.0", "tr.0", "bw.0", "sl_os", "sl_thick",
                          "angle_array.0", "rise_time", "meas_dt.0"})
    EXPECT_NE(_search<DoubleLink>(&lim, tag), nullptr) << tag;
  for (const char* tag : {"ppff", "pat", "pat_ref_scan_mode", "fat_sat", "h2o_sat", "grad_mode", "rf_type", "aecho",
                          "inv", "excit_pulse", "sig_mode1", "msm", "fat_sat_mode", "dim", "readout_mode", "mds_mode",
                          "dixon", "shim_mode", "recon", "coil_combine_mode", "flow_comp", "pcangio_mode",
                          "pcangio_dir.0", "series", "multiple_series", "angio_dyn_recon_mode"})
    EXPECT_NE(_search<SelLink>(&lim, tag), nullptr) << tag;
  for (const char* tag : {"phase_stab", "db", "swi", "rf_spoil", "save_uncomb", "intro", "flt_prescan_normalize",
                          "flt_bific", "flt_normalize", "flt_dist_corr", "capture_rr", "pol"})
    EXPECT_NE(_search<BoolLink>(&lim, tag), nullptr) << tag;
}

TEST_F(LinkTest, CreatedLinksStartEmptyAndAreFoundAgain) {
  auto h = _create<LongLink>(&lim, "ct_sms", 7);
  LongLink* p = h.link();
  h.release();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->position(), 7);
  EXPECT_EQ(_search<LongLink>(&lim, "ct_sms"), p);
  EXPECT_EQ(_create<LongLink>(&lim, "ct_sms", 0)->link(), p);    // the same tag again: the same link
  EXPECT_EQ(_create<BoolLink>(&lim, "ct_sms", 0).link(), nullptr); // with another type: null
  EXPECT_EQ(_create<LongLink>(&lim, "segments", 0).link(), _search<LongLink>(&lim, "segments"));

  // No handlers: nothing stored, no limits, available, try through the (missing) sequence.
  EXPECT_EQ(p->registerSetValueHandler(nullptr), nullptr);
  EXPECT_EQ(p->value(5, 0), 0);
  std::vector<MrLimit<long>> list(2);
  unsigned long verify = 9;
  EXPECT_FALSE(p->getLimits(list, verify, 0));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(p->isEditable(0));
  EXPECT_EQ(p->labelId(nullptr, 0), 0u);
  EXPECT_FALSE(p->tryProt(nullptr, &prot, 0));
}

TEST_F(LinkTest, StandardValuesFollowTheDeclaredLimits) {
  lim.setTE(0, 1000, 80000, 10, 5000); // us; the card shows ms
  auto* te = _search<DoubleLink>(&lim, "te.0");
  std::vector<MrLimit<double>> list;
  unsigned long verify = 7;
  ASSERT_TRUE(te->getLimits(list, verify, 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_DOUBLE_EQ(list[0].first, 1.0);
  EXPECT_NEAR(list[0].inc, 0.01, 1e-12);
  EXPECT_EQ(list[0].count, 7901);
  EXPECT_EQ(list[0].flags, 0x21u);
  EXPECT_NEAR(list[0].last(), 80.0, 1e-9);
  EXPECT_EQ(verify, 0u);
  EXPECT_EQ(te->precision(0), 2u);
  EXPECT_FALSE(te->getLimits(list, verify, 1)); // element 1 not declared

  struct Row {
    double wanted;
    long stored_us;
  };
  for (const Row& r : {Row{4.567, 4570}, Row{0.2, 1000}, Row{200.0, 80000}, Row{12.004, 12000}}) {
    EXPECT_NEAR(te->value(r.wanted, 0), r.stored_us * 1e-3, 1e-9) << r.wanted;
    EXPECT_EQ(prot.te()[0], r.stored_us) << r.wanted;
  }
}

// The bandwidth link sets the dwell that plays the bandwidth; the base-resolution link keeps every
// contrast's bandwidth and sets its dwell anew.
TEST_F(LinkTest, BandwidthAndResolutionSetTheDwell) {
  lim.setBaseResolution(64, 1024, 11, 256);
  for (long i = 0; i < 3; ++i) lim.setBandWidthPerPixel(i, 30.0, 2000.0, 10.0, 260.0);
  prot.contrasts(3);
  prot.kSpace().baseResolution(256);
  auto* bw = _search<DoubleLink>(&lim, "bw.0");
  auto* matrix = _search<LongLink>(&lim, "matrix");
  ASSERT_NE(bw, nullptr);
  ASSERT_NE(matrix, nullptr);
  struct Row {
    const char* tag;
    double value;
    long index;
    double bandwidth[3]; // Hz/pixel after the edit
    long dwell[3];       // ns
  };
  const Row rows[] = {
      {"bw", 500.0, 0, {500.0, 260.0, 260.0}, {3906, 7500, 7500}},   // 1e9 / (500 x 256 x 2) = 3906.25
      {"bw", 333.0, 1, {500.0, 330.0, 260.0}, {3906, 5919, 7500}},   // onto the 10 Hz grid first
      {"matrix", 128.0, 0, {500.0, 330.0, 260.0}, {7813, 11837, 15024}},
      {"bw", 5000.0, 2, {500.0, 330.0, 2000.0}, {7813, 11837, 1953}}, // clamped to the maximum
      {"matrix", 512.0, 0, {500.0, 330.0, 2000.0}, {1953, 2959, 488}},
  };
  for (const Row& r : rows) {
    if (std::string(r.tag) == "bw") bw->value(r.value, r.index);
    else matrix->value(static_cast<long>(r.value), r.index);
    for (long c = 0; c < 3; ++c) {
      EXPECT_DOUBLE_EQ(prot.rxSpec().bandWidthPerPixel()[c], r.bandwidth[c]) << r.tag << " " << r.value << " " << c;
      EXPECT_EQ(prot.rxSpec().effDwellTime()[c], r.dwell[c]) << r.tag << " " << r.value << " " << c;
      EXPECT_EQ(prot.rxSpec().realDwellTime()[c], r.dwell[c]) << r.tag << " " << r.value << " " << c;
    }
  }
}

TEST_F(LinkTest, SelectionsUseTextIdsOfTheirOptions) {
  lim.setDimension(2, 4);
  auto* dim = _search<SelLink>(&lim, "dim");
  prot.kSpace().dimension(SEQ::DIM_2);
  EXPECT_EQ(dim->value(0), 67u);
  std::vector<unsigned> options;
  unsigned long verify = 5;
  ASSERT_TRUE(dim->getOptions(options, verify, 0));
  EXPECT_EQ(options, (std::vector<unsigned>{67u, 68u}));
  EXPECT_EQ(dim->value(68u, 0), 68u);
  EXPECT_EQ(static_cast<long>(prot.kSpace().dimension()), 4);
  EXPECT_EQ(dim->value(66u, 0), 68u); // 1D not offered: unchanged
  EXPECT_EQ(dim->value(5u, 0), 68u);  // not a text id of this parameter

  lim.setInversion(4, 2, 1);
  lim.setSaturationRecovery(1, 2);
  auto* inv = _search<SelLink>(&lim, "inv");
  ASSERT_TRUE(inv->getOptions(options, verify, 0));
  EXPECT_EQ(options, (std::vector<unsigned>{197u, 194u, 193u, 195u}));
  EXPECT_EQ(inv->value(195u, 0), 195u);
  EXPECT_EQ(static_cast<long>(prot.preparationPulses().satRecovery()), 2);
  EXPECT_EQ(inv->value(197u, 0), 197u); // "none" switches both off
  EXPECT_EQ(static_cast<long>(prot.preparationPulses().inversion()), 4);
  EXPECT_EQ(static_cast<long>(prot.preparationPulses().satRecovery()), 1);

  auto* db = _search<BoolLink>(&lim, "db");
  EXPECT_TRUE(db->value(true, 0));
  EXPECT_TRUE(prot.preparationPulses().darkBlood());
  intptr_t args[4] = {};
  EXPECT_EQ(db->labelId(args, 0), 41u);
  auto* ppff = _search<SelLink>(&lim, "pat_ref_scan_mode");
  EXPECT_EQ(ppff->labelId(args, 0), 2u); // no text id of its own: the tag as text
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "pat_ref_scan_mode");
}

// The physiology and phase-contrast parameters of the special cards, on their protocol fields.
TEST_F(LinkTest, PhysiologyAndFlowParametersOnTheirFields) {
  // The trigger window of the first signal, within its declared limit.
  lim.setCardiacTriggerWindow(5, 1000, 5, 5);
  prot.physiology().setPhysioMode(SEQ::SIGNAL_PULSE, SEQ::METHOD_TRIGGERING);
  auto* trigWin = _search<LongLink>(&lim, "trig_win");
  EXPECT_EQ(trigWin->value(2003, 0), 1000);
  EXPECT_EQ(prot.physiology().triggerWindow(SEQ::SIGNAL_PULSE), 1000);
  EXPECT_EQ(prot.physiology().triggerWindow(SEQ::SIGNAL_EKG), 5);

  // The capture cycle is respiratory triggering on the first slot; the second slot stays.
  prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_GATING, SEQ::SIGNAL_PULSE, SEQ::METHOD_TRIGGERING);
  auto* capture = _search<BoolLink>(&lim, "capture_rr");
  EXPECT_FALSE(capture->value(0));
  EXPECT_FALSE(capture->value(false, 0)); // off already: the ECG gating stays
  EXPECT_EQ(prot.physiology().signal(1), SEQ::SIGNAL_EKG);
  EXPECT_TRUE(capture->value(true, 0));
  EXPECT_EQ(prot.physiology().signal(1), SEQ::SIGNAL_RESPIRATION);
  EXPECT_EQ(prot.physiology().method(1), SEQ::METHOD_TRIGGERING);
  EXPECT_EQ(prot.physiology().signal(2), SEQ::SIGNAL_PULSE);
  EXPECT_FALSE(capture->value(false, 0));
  EXPECT_EQ(prot.physiology().signal(1), SEQ::SIGNAL_NONE);
  EXPECT_EQ(prot.physiology().signal(2), SEQ::SIGNAL_PULSE);

  // Velocity and direction of each flow encoding; the arrays have an element per encoding.
  lim.setVelocity(2.0, 999.0, 1.0, 90.0);
  lim.setFlowDir(4, 1, 2);
  lim.setPCAngioFlowMode(2, 1, 4);
  prot.angio().encodings(3);
  EXPECT_EQ(_search<LongLink>(&lim, "pcangio_vel.2")->value(1500, 2), 999);
  EXPECT_EQ(prot.angio().flowVelocity(2), 999);
  EXPECT_EQ(prot.angio().flowVelocity(0), 0);
  auto* dir = _search<SelLink>(&lim, "pcangio_dir.1");
  std::vector<unsigned> options;
  unsigned long verify = 5;
  ASSERT_TRUE(dir->getOptions(options, verify, 1));
  EXPECT_EQ(options, (std::vector<unsigned>{6003u, 6001u, 6002u}));
  EXPECT_EQ(dir->value(6002u, 1), 6002u);
  EXPECT_EQ(prot.angio().flowDirection(1), SEQ::FLOW_DIR_READ);
  EXPECT_EQ(_search<MrUILinkArray>(&lim, "pcangio_vel")->size(0), 3);
  EXPECT_EQ(_search<MrUILinkArray>(&lim, "pcangio_dir")->size(0), 3);
  auto* mode = _search<SelLink>(&lim, "pcangio_mode");
  EXPECT_EQ(mode->value(6011u, 0), 6011u);
  EXPECT_EQ(prot.angio().PCFlowMode(), 1);
}

// More parameters of the sequences' cards on their protocol fields.
TEST_F(LinkTest, SliceOrderDelaysAndInterpolationOnTheirFields) {
  lim.setSliceSeriesMode(1, 4);
  auto* series = _search<SelLink>(&lim, "series");
  EXPECT_EQ(series->value(6021u, 0), 6021u);
  EXPECT_EQ(prot.sliceSeries().mode(), SEQ::SO_MODE_ASCENDING);
  EXPECT_EQ(series->value(6022u, 0), 6021u); // descending not offered
  EXPECT_DOUBLE_EQ(_search<DoubleLink>(&lim, "meas_dt.1")->value(250.0, 1), 250.0);
  EXPECT_EQ(prot.repetitionDelayTime()[1], 250);
  EXPECT_EQ(prot.repetitionDelayTime()[0], 0);
  EXPECT_DOUBLE_EQ(_search<DoubleLink>(&lim, "rise_time")->value(12.5, 0), 12.5);
  EXPECT_DOUBLE_EQ(prot.gradSpec().riseTime(), 12.5);
  EXPECT_TRUE(_search<BoolLink>(&lim, "pol")->value(true, 0));
  EXPECT_TRUE(prot.kSpace().interpolation2D());
  prot.multipleSeriesMode(4);
  EXPECT_EQ(_search<SelLink>(&lim, "multiple_series")->value(0), 6033u);
  EXPECT_EQ(_search<SelLink>(&lim, "angio_dyn_recon_mode")->value(0), 6043u); // the section's default 1
}

TEST(MrLimitTest, KindsLastValuesAndClasses) {
  struct Row {
    MrLimit<double> lim;
    uint32_t kind;
    double last;
  };
  const Row rows[] = {
      {MrLimit<double>(1.0, 0.5, 5, 0x21), 32, 3.0},  // equidistant
      {MrLimit<double>(4.0, 1.0, 1, 0x11), 16, 4.0},  // single value
      {MrLimit<double>(2.0, 0.0, 4, 0x02), 64, 16.0}, // doubling series 2, 4, 8, 16
      {MrLimit<double>(1.0, 1.0, 3, 0x31), 32, 3.0},  // equidistant wins over single
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.lim.kind(), r.kind);
    EXPECT_DOUBLE_EQ(r.lim.last(), r.last);
  }
  MrLimit<long> def;
  EXPECT_EQ(def.first, 0);
  EXPECT_EQ(def.inc, 1);
  EXPECT_EQ(def.count, 1);
  EXPECT_EQ(def.flags, 0x11u);
  def.setSingle(7, MrLimit<long>::CLASS_2);
  EXPECT_EQ(def.flags, 0x12u);
  def.setEqualSteps(3, 2, 4, MrLimit<long>::CLASS_1);
  EXPECT_EQ(def.flags, 0x21u);
  EXPECT_EQ(def.last(), 9);
  EXPECT_EQ(def.classBits(), 1u);
}

// A sequence whose preparation accepts protocols with at most 4 segments.
class SegmentLimit : public SeqIF {
public:
  NLSStatus initialize(SeqLim*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus prepare(MrProt* p, SeqLim* l, SeqExpo*) override {
    contexts.push_back(l->mrfw_context());
    return NLSStatus(p->fastImaging().segments() <= 4 ? mrfw::kSuccess : mrfw::kSeqError);
  }
  NLSStatus check(MrProt*, SeqLim*, SeqExpo*, SEQCheckMode*) override { return NLSStatus(mrfw::kSuccess); }
  NLSStatus run(MrProt*, SeqLim*, SeqExpo*) override { return NLSStatus(mrfw::kSuccess); }
  std::vector<uint32_t> contexts;
};

bool g_tryCalled = false;
bool rejectAll(LongLink*, const void*, const MrProt*, long) {
  g_tryCalled = true;
  return false;
}

TEST_F(LinkTest, TryPreparesTheLinksProtocolInBinarySearch) {
  SeqExpo expo;
  SegmentLimit seq;
  Sequence s(&seq, lim, expo);
  auto* seg = _search<LongLink>(&lim, "segments");
  EXPECT_EQ(seg->sequence(), &s);
  prot.fastImaging().segments(4);
  MrProt reference;
  EXPECT_TRUE(seg->tryProt(nullptr, &reference, 0));
  EXPECT_EQ(seq.contexts, std::vector<uint32_t>{0x1u});
  prot.fastImaging().segments(5);
  EXPECT_FALSE(seg->tryProt(nullptr, &reference, 0));
  EXPECT_EQ(lim.mrfw_context(), 0u);

  g_tryCalled = false;
  seg->registerTryHandler(&rejectAll);
  prot.fastImaging().segments(1);
  EXPECT_FALSE(seg->tryProt(nullptr, &reference, 0));
  EXPECT_TRUE(g_tryCalled);
  EXPECT_TRUE(seg->stdTryHandler(nullptr, &reference, 0));
}

TEST_F(LinkTest, MemoryReadsAValueInAnotherProtocol) {
  auto* matrix = _search<LongLink>(&lim, "matrix");
  prot.kSpace().baseResolution(256);
  MrProt prior;
  prior.kSpace().baseResolution(128);
  EXPECT_FALSE(matrix->recallMemory(nullptr, nullptr)); // nothing stored yet
  matrix->storeInMemory();
  ASSERT_TRUE(matrix->recallMemory(nullptr, &prior));
  EXPECT_EQ(matrix->value(0), 128);
  ASSERT_TRUE(matrix->recallMemory(nullptr, nullptr));
  EXPECT_EQ(matrix->value(0), 256);
  matrix->clearMemory();
  EXPECT_FALSE(matrix->mrfw_hasMemory());
  EXPECT_EQ(prot.kSpace().baseResolution(), 256);
}

TEST_F(LinkTest, ConfirmationCauseDescribesTheChangedParameter) {
  lim.setTE(0, 1000, 80000, 10, 5000);
  auto* te = _search<DoubleLink>(&lim, "te.0");
  auto* msm = _search<SelLink>(&lim, "msm");
  auto* seg = _search<LongLink>(&lim, "segments");
  MrProt prior;
  prior.te()[0] = 2500;
  prot.te()[0] = -1500; // a negative number shows as 399
  prior.kSpace().multiSliceMode(SEQ::MSM_SEQUENTIAL);
  prot.kSpace().multiSliceMode(SEQ::MSM_INTERLEAVED);
  prior.fastImaging().segments(3);
  prot.fastImaging().segments(8);

  std::vector<intptr_t> list(100, -7);
  ASSERT_TRUE(te->formatConfirmationCause(list.data(), &prior, 0));
  EXPECT_EQ(list[0], 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(list[1]), "te");
  EXPECT_EQ(std::vector<intptr_t>(list.begin() + 4, list.begin() + 9), (std::vector<intptr_t>{127, 2, 46, 2, 50}));
  EXPECT_EQ(std::vector<intptr_t>(list.begin() + 10, list.begin() + 15), (std::vector<intptr_t>{399, 1, 46, 2, 50}));
  EXPECT_EQ(list[16], 1);
  EXPECT_EQ(list[19], 0);
  EXPECT_EQ(list[20], -7); // further entries untouched
  EXPECT_EQ(prot.te()[0], -1500);

  ASSERT_TRUE(msm->formatConfirmationCause(list.data(), &prior, 0));
  EXPECT_EQ(list[0], 187);
  EXPECT_EQ(list[4], 189);
  EXPECT_EQ(list[10], 188);
  ASSERT_TRUE(seg->formatConfirmationCause(list.data(), &prior, 0));
  EXPECT_EQ(list[0], 84);
  EXPECT_EQ(std::vector<intptr_t>(list.begin() + 4, list.begin() + 6), (std::vector<intptr_t>{121, 3}));
  EXPECT_EQ(std::vector<intptr_t>(list.begin() + 10, list.begin() + 12), (std::vector<intptr_t>{121, 8}));
  EXPECT_FALSE(seg->formatConfirmationCause(nullptr, &prior, 0));
}

TEST_F(LinkTest, DependentParametersAreKeptOnce) {
  auto* rsm = _search<SelLink>(&lim, "pat_ref_scan_mode");
  auto* turbo = _search<LongLink>(&lim, "turbo");
  rsm->addDependentParamPtr(turbo, 0);
  rsm->addDependentParamPtr(turbo, 0);
  rsm->addDependentParamPtr(nullptr, 0);
  ASSERT_EQ(rsm->mrfw_dependents().size(), 1u);
  EXPECT_EQ(rsm->mrfw_dependents()[0].first, turbo);
}

} // namespace
