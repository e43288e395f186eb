// The view-sharing special card: the block's initialisation and version conversion, the registry
// operator's modes and failures, the duration formatter, the registration with its switches, and
// the handlers' limits, options and protocol changes.
#include "RuDaviduz/MrImaging/seq/a_quendo/AdvMRAUI.h"

#include "RuDaviduz/MrImaging/seq/a_quendo/a_mekano.h"
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"
#include "seqif/Sequence.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The tests seed and read registry values under this key, and the card's registration takes its
// Enable switches from here too, so a value set before registering decides which parameters the
// card creates.
constexpr const char* kKey = "SOFTWARE\\Valdrin\\Orrelin4\\Config\\Modality\\Sequence\\MEKANO";

long wip(const MrProt& p, long i) { return p.wipMemBlock().alFree(i); }
double wipD(const MrProt& p, long i) { return p.wipMemBlock().adFree(i); }

TEST(AdvMRAUICard, PrepInitialisesAndConvertsTheBlock) {
  AdvMRAUI card;
  MrProt prot;
  prot.wipMemBlock().alFree(3, 77); // position 3 is not the card's
  // The limits and the export are null here: initialising and converting the block needs only the
  // protocol.
  ASSERT_EQ(card.prep(&prot, nullptr, nullptr).getCode(), 0x28140001u);
  EXPECT_EQ(wip(prot, 1), 20060926);
  EXPECT_EQ(wip(prot, 3), 77);
  // Pairs of position and expected value. Positions 1 and 3 are left out because the version and
  // the untouched 77 are checked above.
  const long longs[][2] = {{2, 2000}, {4, -1}, {5, 1},  {6, 100}, {7, 10}, {8, 16}, {9, 500}, {10, 1},
                           {11, 1},   {12, 1}, {13, 1}, {14, 2},  {15, 1}, {16, 1}, {17, 3},  {18, 3},
                           {19, 2},   {20, 2}, {21, 2}, {22, 2},  {23, 1}, {24, 1}};
  for (const auto& l : longs) EXPECT_EQ(wip(prot, l[0]), l[1]) << "long " << l[0];
  EXPECT_DOUBLE_EQ(wipD(prot, 1), 999.0);
  // The list starts at position 2, hence the index n - 2: position 3 holds doubles[1] = 50.0 and
  // position 11 holds doubles[9] = 100.0.
  const double doubles[] = {33.0, 50.0, 30.0, 1.0, 0.0, 3.0, 0.0, 0.0, 0.0, 100.0};
  for (long n = 2; n <= 11; ++n) EXPECT_DOUBLE_EQ(wipD(prot, n), doubles[n - 2]) << "double " << n;

  // A second prep changes nothing, except a max-images value dropped to 0 or below.
  const MrProt once = prot;
  card.prep(&prot, nullptr, nullptr);
  // The whole block is compared, not just the card's positions, so a repeated prep that writes
  // anywhere in the 128 longs shows up.
  for (long i = 0; i < 128; ++i) EXPECT_EQ(wip(prot, i), wip(once, i)) << i;
  prot.wipMemBlock().alFree(9, -4);
  card.prep(&prot, nullptr, nullptr);
  EXPECT_EQ(wip(prot, 9), 500);

  struct Row {
    long version, long4, pos21Before;
    long pos21After;
  };
  // Conversion moves the old setting from position 4 to position 21 and leaves -1 behind. The old
  // values 2 and 3 become 1, the old 1 becomes 2, and an old 0 leaves position 21 as it was, here
  // 7. A negative version such as -5 counts as an older block, not as an empty one.
  const Row rows[] = {{20050101, 3, 2, 1}, {20050101, 1, 1, 2}, {20050101, 0, 7, 7}, {-5, 2, 0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.long4);
    MrProt old;
    old.wipMemBlock().alFree(1, r.version);
    old.wipMemBlock().alFree(4, r.long4);
    old.wipMemBlock().alFree(21, r.pos21Before);
    // 1200 is a valid max-images value that differs from the default 500, so it shows that
    // conversion does not reset position 9.
    old.wipMemBlock().alFree(9, 1200);
    card.prep(&old, nullptr, nullptr);
    EXPECT_EQ(wip(old, 1), 20060926);
    EXPECT_EQ(wip(old, 4), -1);
    EXPECT_EQ(wip(old, 21), r.pos21After);
    EXPECT_EQ(wip(old, 9), 1200);
    EXPECT_EQ(wip(old, 2), 0) << "an older block keeps its values";
  }
}

TEST(AdvMRAUICard, RegistryOperatorModes) {
  struct Row {
    long mode;
    int32_t value;
    bool ok;
    int32_t valueAfter;
    uint32_t stored;
  };
  // Each row starts from a stored 5 and passes 1. Mode 3 adds and returns the sum (6, stored 6),
  // mode 4 adds but returns the value from before (5, stored 6), mode 2 writes the 1, and mode 1
  // only reads the 5.
  const Row rows[] = {{3, 1, true, 6, 6}, {4, 1, true, 5, 6}, {2, 1, true, 1, 1}, {1, 1, true, 5, 5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    // The value is seeded again for each row because modes 2, 3 and 4 change it.
    mrfw::reg::setDword(kKey, "Value", 5);
    int32_t v = r.value;
    EXPECT_EQ(myRegIntOperator(HKEY_LOCAL_MACHINE, kKey, "Value", r.mode, &v, 0), r.ok);
    EXPECT_EQ(v, r.valueAfter);
    EXPECT_EQ(mrfw::reg::getDword(kKey, "Value"), r.stored);
  }
  // A missing value (and a missing key) is created with the default in mode 1.
  int32_t v = 9;
  // The last argument is the default. It is written to the registry and also replaces the caller's
  // 9, so both sides agree after the call.
  EXPECT_TRUE(myRegIntOperator(HKEY_LOCAL_MACHINE, kKey, "Missing", 1, &v, 3));
  EXPECT_EQ(v, 3);
  EXPECT_EQ(mrfw::reg::getDword(kKey, "Missing"), 3u);
  v = 9;
  EXPECT_TRUE(myRegIntOperator(HKEY_LOCAL_MACHINE, "SOFTWARE\\New\\Key", "X", 1, &v, 4));
  EXPECT_EQ(v, 4);
  EXPECT_EQ(mrfw::reg::getDword("SOFTWARE\\New\\Key", "X"), 4u);
  // The DWORD sum wraps.
  mrfw::reg::setDword(kKey, "Big", 0xFFFFFFFFu);
  // 0xFFFFFFFF + 2 is 1 modulo 2^32, so the caller gets 1 and the call still succeeds.
  v = 2;
  EXPECT_TRUE(myRegIntOperator(HKEY_LOCAL_MACHINE, kKey, "Big", 3, &v, 0));
  EXPECT_EQ(v, 1);

  struct Failure {
    const char* name;
    long mode;
    const char* message;
  };
  mrfw::reg::setString(kKey, "Text", "abc");
  // The first case asks for a number from a value stored as text. The second uses a value that
  // exists, so the unknown mode 7 alone makes it fail.
  const Failure failures[] = {{"Text", 1, "Error: "}, {"Value", 7, "myRegIntOperator: ERROR: Unknown argument # 4: 7\n"}};
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.mode);
    testing::internal::CaptureStdout();
    int32_t w = 0;
    EXPECT_FALSE(myRegIntOperator(HKEY_LOCAL_MACHINE, kKey, f.name, f.mode, &w, 0));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(f.message), std::string::npos);
  }
  testing::internal::CaptureStdout();
  EXPECT_FALSE(myRegIntOperator(HKEY_LOCAL_MACHINE, nullptr, "Value", 1, &v, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "myRegIntOperator: ERROR: Invalid argument\n");
  mrfw::reg::failOpen(kKey);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(myRegIntOperator(HKEY_LOCAL_MACHINE, kKey, "Value", 1, &v, 0));
  // rfind with position 0 matches only at the start of the output, so this checks the prefix and
  // leaves the system's error text open.
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error: ", 0), 0u);
  // The count is taken after the successful and the failing calls alike, so a path that returns
  // early without closing its key would be noticed here.
  EXPECT_EQ(mrfw::reg::openHandles(), 0);
}

TEST(AdvMRAUICard, DurationFormatter) {
  struct Row {
    double us;
    unsigned result;
    int parts[3];
  };
  // The parts are seconds, minutes and hours, except with result 393, where they are seconds and
  // tenths: 4.26 s gives 4 and 3, and 9.96 s carries over to 10 and 0. 59.6 s rounds up to a full
  // minute, and 3725 s splits into 5 s, 2 min and 1 h. Result 79 covers 25 h, which still fills
  // the parts, as well as negative and huge durations, which leave them at -1.
  const Row rows[] = {{4.26e6, 393, {4, 3, 0}},     {0.0, 103, {0, 0, 0}},        {59.6e6, 103, {0, 1, 0}},
                      {3725e6, 104, {5, 2, 1}},     {90000e6, 79, {0, 0, 25}},    {-1.0, 79, {-1, -1, -1}},
                      {3e18, 79, {-1, -1, -1}},     {9.96e6, 393, {10, 0, 0}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.us);
    int parts[3] = {-1, -1, -1};
    EXPECT_EQ(advmra_ui::formatDuration(r.us, parts), r.result);
    // With result 393 the third part is not compared; only seconds and tenths count.
    if (r.result == 393) {
      EXPECT_EQ(parts[0], r.parts[0]);
      EXPECT_EQ(parts[1], r.parts[1]);
    } else {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(parts[k], r.parts[k]) << k;
    }
  }
}

// The card registered on an initialised quendo's limits.
struct AdvCard : ::testing::Test {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  std::unique_ptr<SeqIF> obj{fSEQCreateInstance()};
  // A view of the object that obj owns. It must be declared after obj, because members are
  // initialised in the order of their declaration.
  cMekano* m = dynamic_cast<cMekano*>(obj.get());
  // Declared after the limits, the export and the object it is built from, so it is destroyed
  // before them.
  std::unique_ptr<Sequence> seq;

  // The default protocol is built from the limits, so the sequence has to be initialised first.
  // The links then work on the fixture's own protocol: a test can change prot directly and the
  // handlers see it, and the other way round.
  void SetUp() override {
    seq = std::make_unique<Sequence>(obj.get(), lim, expo);
    ASSERT_FALSE(mrfw::isFailure(seq->initialize()));
    prot = mrfw::tools::buildDefaultProtocol(lim);
    mrfw::ui::links(lim).setProtocol(&prot);
  }
  // Each test calls this itself instead of SetUp, because registry switches and extra links must
  // be in place before registration. The prep afterwards fills the block with the defaults the
  // tests start from.
  void registerCard() {
    testing::internal::CaptureStdout();
    ASSERT_EQ(m->getpAdvMRAUI()->registerUI(&lim).getCode(), 0x28140001u);
    printed = testing::internal::GetCapturedStdout();
    m->getpAdvMRAUI()->prep(&prot, &lim, &expo);
  }
  std::string printed;
};

TEST_F(AdvCard, SwitchesDecideTheCreatedParameters) {
  mrfw::reg::setDword(kKey, "EnableKyKzImages", 1);
  mrfw::reg::setDword(kKey, "EnableSparseMatrix", 1);
  registerCard();
  EXPECT_EQ(printed, "Both m_bEnableKyKzImages and  m_bEnableSparseMatrix are true\n"
                     "..disabling m_bEnableSparseMatrix, since there is no room on the special card for it\n");
  EXPECT_FALSE(m->getpAdvMRAUI()->getEnableSparseMatrix());
  auto* kykz = _search<MrUILinkSelection<bool>>(&lim, "seq_wip13");
  auto* images = _search<MrUILinkLimited<long>>(&lim, "seq_wip14");
  ASSERT_NE(kykz, nullptr);
  ASSERT_NE(images, nullptr);
  // The number in a parameter's name is not its block position: seq_wip13 works on position 19 and
  // seq_wip14 on position 9.
  EXPECT_EQ(kykz->position(), 19);
  EXPECT_EQ(images->position(), 9);
  EXPECT_EQ(_search<MrUILinkSelection<bool>>(&lim, "seq_wip14"), nullptr);
  // The missing switches were created with 0.
  EXPECT_EQ(mrfw::reg::getDword(kKey, "EnableFullUI"), 0u);
  EXPECT_EQ(mrfw::reg::getDword(kKey, "TestMode"), 0u);

  // The card's parameters read and write the block.
  EXPECT_EQ(images->value(0), 500);
  images->value(2000, 0);
  EXPECT_EQ(wip(prot, 9), 2000);
  EXPECT_FALSE(kykz->value(0));
  kykz->value(true, 0);
  EXPECT_EQ(wip(prot, 19), 1);
  // Reading has a side effect: the getter not only reports an unknown 9 as off but also stores 2
  // in its place.
  prot.wipMemBlock().alFree(19, 9);
  EXPECT_FALSE(kykz->value(0));
  EXPECT_EQ(wip(prot, 19), 2) << "a stored value other than 1 or 2 reads as off";
}

TEST_F(AdvCard, LimitsAndOptionsByPosition) {
  registerCard();
  // The handlers pick the parameter by the link's position, so a link made here under any name is
  // enough to reach the branch for position 5.
  auto* pos5 = _create<MrUILinkLimited<long>>(&lim, "test_pos5", 5).link();
  auto* pos18 = _create<MrUILinkSelection<unsigned>>(&lim, "test_pos18", 18).link();
  ASSERT_NE(pos5, nullptr);
  ASSERT_NE(pos18, nullptr);
  unsigned long verify = 0;
  struct Row {
    long subtraction, repetitions, stored;
    long first, count, storedAfter;
  };
  // Asking for the limits also corrects the stored value. With subtraction 3 and 5 repetitions the
  // range is -3 to -1, so a stored 2 becomes -1. With subtraction 2 and no repetitions only 1 is
  // left, so a stored 4 becomes 1. With subtraction 1 and 4 repetitions the range is 1 to 4, and
  // the stored 3 stays.
  const Row rows[] = {{3, 5, 2, -3, 3, -1}, {2, 0, 4, 1, 1, 1}, {1, 4, 3, 1, 4, 3}, {3, 0, -1, -1, 1, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.subtraction * 100 + r.repetitions);
    prot.wipMemBlock().alFree(15, r.subtraction);
    prot.wipMemBlock().alFree(5, r.stored);
    prot.repetitions(r.repetitions);
    std::vector<MrLimit<long>> list;
    ASSERT_TRUE(advmra_ui::longGetLimits(pos5, list, verify, 0));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, r.first);
    EXPECT_EQ(list[0].size(), r.count);
    EXPECT_EQ(wip(prot, 5), r.storedAfter);
    EXPECT_EQ(verify, 1u);
  }
  // RF pulse length: 300 to 2100 us for the fast shape, else 256 to 2048 us.
  for (long shape : {1L, 2L}) {
    // Position 17 holds the pulse shape and decides the list offered at position 18; both shapes
    // offer seven lengths.
    prot.wipMemBlock().alFree(17, shape);
    std::vector<unsigned> options;
    ASSERT_TRUE(advmra_ui::selGetOptions(pos18, options, verify, 0));
    ASSERT_EQ(options.size(), 7u);
    EXPECT_STREQ(advmra_ui::selOptionName(18, options.front()), shape == 1 ? "300 us" : "256 us");
    EXPECT_STREQ(advmra_ui::selOptionName(18, options.back()), shape == 1 ? "2100 us" : "2048 us");
  }
}

TEST_F(AdvCard, SamplingDensityAndSignalModeChanges) {
  registerCard();
  auto* density = _create<MrUILinkLimited<double>>(&lim, "test_b", 3).link();
  ASSERT_NE(density, nullptr);
  // B from 50 to 0 resets the image calculation mode and the copy direction; 0 to 0 does not.
  prot.wipMemBlock().alFree(12, 2);
  prot.wipMemBlock().alFree(14, 2);
  advmra_ui::doubleSetValue(density, 0.0, 0);
  EXPECT_EQ(wip(prot, 12), 1);
  EXPECT_EQ(wip(prot, 14), 1);
  // Position 12 is set to 2 again, while the density is already 0 from the call above. The next
  // write therefore changes nothing and must not trigger the reset.
  prot.wipMemBlock().alFree(12, 2);
  advmra_ui::doubleSetValue(density, 0.0, 0);
  EXPECT_EQ(wip(prot, 12), 2);

  auto* sig = _search<MrUILinkSelection<unsigned>>(&lim, "sig_mode1");
  ASSERT_NE(sig, nullptr);
  struct Row {
    double before;
    bool triggered;
    double after;
    long prepDuration;
  };
  // With triggering the density is raised, 20 to 25 and 40 to 50, an off value of 0 becomes 33,
  // and 60 stays. The preparation duration goes to 0. Without triggering the density is kept and
  // the duration returns to 2000.
  const Row rows[] = {{40.0, true, 50.0, 0}, {0.0, true, 33.0, 0}, {20.0, true, 25.0, 0}, {60.0, true, 60.0, 0},
                      {40.0, false, 40.0, 2000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.before);
    prot.wipMemBlock().adFree(3, r.before);
    // 1234 is neither 0 nor 2000, so both outcomes prove that the handler wrote the duration.
    prot.wipMemBlock().alFree(2, 1234);
    prot.physiology().setPhysioMode(r.triggered ? SEQ::SIGNAL_EKG : SEQ::SIGNAL_NONE,
                                    r.triggered ? SEQ::METHOD_TRIGGERING : SEQ::METHOD_NONE);
    // The link is set to the mode it already reads from the protocol, so only the handler's
    // follow-up changes are seen.
    advmra_ui::sigMode1SetValue(sig, sig->value(0), 0);
    EXPECT_DOUBLE_EQ(wipD(prot, 3), r.after);
    EXPECT_EQ(wip(prot, 2), r.prepDuration);
  }
}

TEST_F(AdvCard, ToolTipTexts) {
  registerCard();
  auto* l4 = _create<MrUILinkLimited<long>>(&lim, "test_l4", 4).link();
  auto* l5 = _create<MrUILinkLimited<long>>(&lim, "test_l5", 5).link();
  auto* d6 = _search<MrUILinkLimited<double>>(&lim, "seq_wip4"); // position 11: no text
  auto* s12 = _create<MrUILinkSelection<unsigned>>(&lim, "test_s12", 12).link();
  ASSERT_TRUE(l4 && l5 && d6 && s12);
  intptr_t args[4] = {};
  // The result is looked at before args[0], because the array is reused and still holds the
  // previous text's pointer when a handler supplies none.
  const auto textOf = [&](unsigned result) {
    return result == 2 ? std::string(reinterpret_cast<const char*>(args[0])) : std::string("<none>");
  };
  // 3 repetitions mean 4 measurements; one interpolated series in each of the 3 gaps gives 4 + 3 =
  // 7.
  prot.repetitions(3);
  prot.wipMemBlock().alFree(21, 1);
  EXPECT_EQ(textOf(advmra_ui::longToolTip(l4, args, 0)),
            "The number of calculated series is increased by this factor using\n"
            "a nearest-neighbor linear interpolation algorithm.\n"
            "There are 4 measured series and a total of 7 calculated series.");
  struct Row {
    long subtraction, stored;
    const char* text;
  };
  // The list of succeeding measurements starts one after the stored number. Subtraction 1 still
  // returns result 2 but with an empty text, which differs from no text at all.
  const Row rows[] = {
      {2, 1, "Raw data from measurement 1 is subtracted from the succeeding measurements [2,3,...,4]"},
      {2, 2, "Raw data from measurement 2 is subtracted from the succeeding measurements [3,...,4]"},
      {1, 1, ""}};
  for (const Row& r : rows) {
    prot.wipMemBlock().alFree(15, r.subtraction);
    prot.wipMemBlock().alFree(5, r.stored);
    EXPECT_EQ(textOf(advmra_ui::longToolTip(l5, args, 0)), r.text);
  }
  prot.wipMemBlock().alFree(15, 3);
  // A negative value counts measurements: -2 at a temporal resolution of 1.5 s gives the 3.00 s in
  // the text.
  prot.wipMemBlock().alFree(5, -2);
  prot.wipMemBlock().adFree(6, 1.5);
  EXPECT_NE(textOf(advmra_ui::longToolTip(l5, args, 0)).find("to the duration of 2 measurement(s), which is 3.00 sec."),
            std::string::npos);
  EXPECT_EQ(textOf(advmra_ui::doubleToolTip(d6, args, 0)), "<none>");
  prot.wipMemBlock().alFree(12, 2);
  EXPECT_EQ(textOf(advmra_ui::selToolTip(s12, args, 0)),
            "Missing data is filled by linear interpolation between nearest-neighbors");
  prot.wipMemBlock().alFree(12, 9);
  EXPECT_EQ(textOf(advmra_ui::selToolTip(s12, args, 0)), "No hint available yet");
}

TEST_F(AdvCard, TriggerDelayLimitsWithKeyholeAllPartial) {
  registerCard();
  auto* td = _search<MrUILinkLimited<long>>(&lim, "trig_delay1");
  ASSERT_NE(td, nullptr);
  prot.kSpace().dimension(SEQ::DIM_3);
  prot.kSpace().phaseEncodingLines(16);
  prot.kSpace().partitions(8);
  prot.tr()[0] = 5000;
  ReorderInfoAdvMRA& reo = *m->getpReorder();
  reo.setMekanoActive(true);
  reo.setSizeOfCentralRegionPercent(25.0);
  reo.setSamplingDensityPercent(50.0);
  reo.setKeyholeImaging(true);
  // The reordering must be calculated after the settings above and before the sample count is read
  // for the minimum below.
  ASSERT_TRUE(reo.reorder3dE(&prot, nullptr));
  m->getpRunLoop()->setAllMeasurementsPartial(true);
  const long minimum = 2 * reo.getNKyKzSamplesBPerPassProEpi() * 5000; // 240 ms
  prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
  prot.physiology().triggerDelay(SEQ::SIGNAL_EKG, 1000);

  AdvMRAUI& card = *m->getpAdvMRAUI();
  // The card's handler asks this stored predecessor first and then narrows its list. The first
  // interval runs from 0 to 1000 x 1000 = 1000000 us; its start is raised to the minimum, and the
  // second one at 2000000 is dropped. The stored delay of 1000 us lies below the minimum and is
  // raised with it.
  card.m_pTrigDelay1Limits = +[](MrUILinkLimited<long>*, std::vector<MrLimit<long>>& l, unsigned long&, long) {
    l = {MrLimit<long>(0, 1000, 1001, 0x21), MrLimit<long>(2000000, 1, 1, 0x11)};
    return true;
  };
  std::vector<MrLimit<long>> list;
  unsigned long verify = 0;
  EXPECT_TRUE(advmra_ui::trigDelay1GetLimits(td, list, verify, 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].first, minimum);
  EXPECT_EQ(list[0].last(), 1000000);
  EXPECT_EQ(prot.physiology().triggerDelay(SEQ::SIGNAL_EKG), minimum);

  // An empty list from the predecessor stays empty; its result is returned.
  card.m_pTrigDelay1Limits = +[](MrUILinkLimited<long>*, std::vector<MrLimit<long>>& l, unsigned long&, long) {
    l.clear();
    return false;
  };
  EXPECT_FALSE(advmra_ui::trigDelay1GetLimits(td, list, verify, 0));
  EXPECT_TRUE(list.empty());
}

TEST_F(AdvCard, TimingTextRows) {
  registerCard();
  struct Row {
    long measurements;
    bool ellipsis;
    std::vector<int> rows;
  };
  // At most 12 measurements are listed. With 15, the first ten and the last two appear and a row
  // of dots replaces 11 to 13; with exactly 12 nothing is left out.
  const Row rows[] = {{15, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15}},
                      {12, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                      {3, false, {1, 2, 3}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.measurements);
    prot.measurements(r.measurements);
    const std::string t = advmra_ui::timingText(_search<MrUILinkString>(&lim, "time"));
    std::vector<int> seen;
    // "Meas " is five characters long, so the number is read from the three characters after it;
    // stoi skips leading blanks.
    for (std::size_t p = t.find("Meas "); p != std::string::npos; p = t.find("Meas ", p + 1))
      seen.push_back(std::stoi(t.substr(p + 5, 3)));
    EXPECT_EQ(seen, r.rows);
    EXPECT_EQ(t.find("...\t...\t\t ...\n") != std::string::npos, r.ellipsis);
    EXPECT_NE(t.find("\t  Start\t:  End\tTime-to-center\n"), std::string::npos);
  }
  // With a temporal resolution the tool tip is the timing text.
  auto* time = _search<MrUILinkString>(&lim, "time");
  intptr_t args[8] = {};
  prot.wipMemBlock().adFree(6, 2.5);
  EXPECT_EQ(advmra_ui::timeToolTip(time, args, 0), 2u);
  EXPECT_NE(std::string(reinterpret_cast<const char*>(args[0])).find("Temporal resolution:\t 2.50 sec."),
            std::string::npos);
}

TEST_F(AdvCard, EllipticalScanningWrittenStraightIntoTheProtocol) {
  // The stand-in's card has no elliptical-scanning link: one is made for the registration to find.
  auto* es = _create<MrUILinkSelection<bool>>(&lim, "es", 0).link();
  ASSERT_NE(es, nullptr);
  registerCard();
  // The flag starts at the opposite of the first value written, so both calls below have to change
  // the protocol to pass.
  prot.kSpace().ellipticalScanning(false);
  es->value(true, 0);
  EXPECT_TRUE(prot.kSpace().ellipticalScanning());
  es->value(false, 0);
  EXPECT_FALSE(prot.kSpace().ellipticalScanning());
}

} // namespace
