// The rotating-strip special card: registry switches, the motion-correction option and the
// reconstruction parameters of the strip section.
#include "MarloCard.h"
#include "RuDaviduz/MrImaging/seq/a_marlo/LN_SORVEL_PROT.h"
#include "os/Registry.h"

#include <string>

namespace marloui {
namespace {

using namespace marlo_ui;
using mrfw::trace::Capture;

// The tests store the switches here before calling fSorvelRegisterSpecialCard. A switch set after
// that call would not affect the controls already registered.
const std::string kSorvelKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\SORVEL";
const std::string kCTKey = "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\CT";

// Matches the text anywhere in an entry and returns false for an empty capture, so a case that
// expects no error also passes when nothing was traced at all.
bool anyErrorAt(const Capture& c) {
  for (const auto& e : c.entries()) {
    if (e.text.find("Error at ") != std::string::npos) return true;
  }
  return false;
}

class SorvelCard : public Card {
protected:
  // The callers use the result without a null check, so the tag must already have been registered
  // on lim, with the switch that creates it turned on.
  template <class L> L* created(const char* pszTag) { return _search<L>(&lim, pszTag); }
  // Id 2 means that args[0] carries a pointer to literal text. Any other id comes back as its
  // decimal digits, so a failed comparison shows which id the control returned.
  std::string label(MrUILinkBase* p) {
    intptr_t args[4] = {};
    const unsigned id = p->labelId(args, 0);
    return id == 2 ? reinterpret_cast<const char*>(args[0]) : std::to_string(id);
  }
  // Mode and acceleration factor change together: k-space mode with factor 2, or no parallel
  // imaging with factor 1. It may be called again on the same protocol, since each setting is
  // written in both branches.
  void stripProtocol(bool bGRAPPA) {
    prot.kSpace().trajectory(SEQ::TRAJECTORY_ROTATING_STRIPS);
    prot.kSpace().baseResolution(256);
    prot.PAT().PATMode(bGRAPPA ? SEQ::PAT_MODE_KSPACE : SEQ::PAT_MODE_NONE);
    prot.PAT().AccelFactPE(bGRAPPA ? 2 : 1);
  }
};

// Value 4 survives only when the registry holds a DWORD that switches it on. Otherwise it is
// removed, and a default of 4 moves to the first value left, so {1, 2, 4} becomes {1, 2} with
// default 1. A single value left makes the option fixed and lowers display mode 4 to 2, while
// display mode 1 stays. With no value left, default 0 and display mode 1 remain and the option is
// not fixed.
TEST_F(SorvelCard, MotionCorrectionLosesValue4WithoutTheSwitch) {
  struct Case {
    const char* name;
    std::vector<long> allowed;
    long def;
    long display;
    int registry; // -1 missing, else the DWORD; 100 a value of another type
    std::vector<long> left;
    long defAfter;
    bool fixed;
    long displayAfter;
    bool errorTraced;
  } cases[] = {
      {"1, 2, 4 with default 4", {1, 2, 4}, 4, 4, -1, {1, 2}, 1, false, 4, false},
      {"2 and 4: one left, fixed", {2, 4}, 4, 4, 0, {2}, 2, true, 2, false},
      {"hidden control stays hidden", {2, 4}, 2, 1, 0, {2}, 2, true, 1, false},
      {"only 4: nothing left", {4}, 4, 4, 0, {}, 0, false, 1, false},
      {"switch on keeps 4", {1, 2, 4}, 4, 4, 1, {1, 2, 4}, 4, false, 4, false},
      {"no 4 on offer: untouched", {1, 2}, 2, 4, 0, {1, 2}, 2, false, 4, false},
      {"value of another type reads 0", {1, 4}, 1, 4, 100, {1}, 1, true, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mrfw::resetForTest();
    SeqLim l;
    std::vector<long> v = c.allowed;
    // The setter takes exactly eight values, so shorter lists are filled up with kNoArg. A list of
    // more than eight would be cut here without notice.
    v.resize(8, SeqLim::kNoArg);
    l.setSorvelMotionCorr(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    l.getSorvelMotionCorr().setDefaultMask(c.def);
    l.getSorvelMotionCorr().setDisplayMode(c.display);
    if (c.registry >= 0) mrfw::reg::setDword(kSorvelKey, "MOTION_CORR_ON_OFF", static_cast<uint32_t>(c.registry));
    // The value has to exist before its type can be changed, so the line above stores 100 first.
    // The case then expects the same removal of 4 as a stored 0, plus an error trace.
    if (c.registry == 100) mrfw::reg::wrongType(kSorvelKey, "MOTION_CORR_ON_OFF");
    Capture capture;
    EXPECT_TRUE(fSorvelRegisterSpecialCard(&l));
    const auto& opt = l.getSorvelMotionCorr();
    EXPECT_EQ(opt.getValues(), c.left);
    EXPECT_EQ(opt.getDefaultMask(), c.defAfter);
    EXPECT_EQ(opt.isFixed(), c.fixed);
    EXPECT_EQ(opt.getDisplayMode(), c.displayAfter);
    EXPECT_EQ(anyErrorAt(capture), c.errorTraced);
  }
}

// A missing value and a key that cannot be opened count as normal: the call returns true and
// delivers the default 5. A value that is present but has the wrong type or size returns false,
// and still delivers the default.
TEST_F(SorvelCard, RegistrySwitchReadsForReadingAndReportsFailures) {
  struct Case {
    const char* name;
    int setup; // 0 missing, 1 stored 7, 2 wrong type, 3 short size, 4 access denied, 5 read-only user
    bool ok;
    long value;
  } cases[] = {
      {"missing: default", 0, true, 5},  {"stored", 1, true, 7},          {"another type", 2, false, 5},
      {"short value", 3, false, 5},      {"access denied", 4, true, 5},   {"read-only user still reads", 5, true, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The access failure and the read-only user are set up per case and must not reach the next
    // one. Case 5, for instance, expects to read 7 from the key that case 4 made unreadable.
    mrfw::resetForTest();
    // Every case but the missing one stores 7, so a result of 5 proves that the default replaced a
    // value that was there.
    if (c.setup >= 1) mrfw::reg::setDword(kSorvelKey, "X", 7);
    if (c.setup == 2) mrfw::reg::wrongType(kSorvelKey, "X");
    if (c.setup == 3) mrfw::reg::shortSize(kSorvelKey, "X");
    if (c.setup == 4) mrfw::reg::failOpen(kSorvelKey);
    if (c.setup == 5) mrfw::reg::setReadOnlyUser(true);
    // -1 is neither the default nor the stored value, so a call that leaves the output unwritten
    // is noticed.
    long v = -1;
    EXPECT_EQ(readSpecialCardSwitch(kSorvelKey.c_str(), "X", &v, 5), c.ok);
    EXPECT_EQ(v, c.value);
    // Checked after each case, so the paths that fail must close their key as well.
    EXPECT_EQ(mrfw::reg::openHandles(), 0);
    // Can fail only for setup 0. The other cases stored the value themselves, and finding it there
    // says nothing.
    EXPECT_FALSE(mrfw::reg::getDword(kSorvelKey, "X").has_value() && c.setup == 0) << "a read created the value";
  }
}

// Only the value 1 creates the controls; a missing switch, 0 and 2 do not, although registration
// returns true each time. Once created, availability follows the protocol: seq_wip4, 6, 7 and 8
// are there with or without parallel imaging, the other seven only with the k-space mode.
TEST_F(SorvelCard, SpecialCardSwitchGatesTheParametersAndTheirAvailability) {
  const char* tags[] = {"seq_wip4", "seq_wip5", "seq_wip6", "seq_wip7", "seq_wip8", "seq_wip9",
                        "seq_wip10", "seq_wip11", "seq_wip12", "seq_wip13", "seq_wip14"};
  for (int sw : {-1, 0, 2}) {
    mrfw::resetForTest();
    SeqLim l;
    if (sw >= 0) mrfw::reg::setDword(kSorvelKey, "SEQ_SPECIAL_CARD", static_cast<uint32_t>(sw));
    EXPECT_TRUE(fSorvelRegisterSpecialCard(&l));
    for (const char* t : tags) {
      EXPECT_EQ(mrfw::ui::links(l).find(t), nullptr) << t << " with switch " << sw;
    }
  }
  mrfw::reg::setDword(kSorvelKey, "SEQ_SPECIAL_CARD", 1);
  ASSERT_TRUE(fSorvelRegisterSpecialCard(&lim));
  struct Avail {
    const char* tag;
    bool withoutPAT;
    bool withGRAPPA;
  } avail[] = {{"seq_wip4", true, true},   {"seq_wip5", false, true},  {"seq_wip6", true, true},
               {"seq_wip7", true, true},   {"seq_wip8", true, true},   {"seq_wip9", false, true},
               {"seq_wip10", false, true}, {"seq_wip11", false, true}, {"seq_wip12", false, true},
               {"seq_wip13", false, true}, {"seq_wip14", false, true}};
  for (bool bGRAPPA : {false, true}) {
    // The protocol changes while the controls stay registered, so availability must be worked out
    // at each call and not fixed at registration.
    stripProtocol(bGRAPPA);
    for (const auto& a : avail) {
      MrUILinkBase* p = mrfw::ui::links(lim).find(a.tag);
      ASSERT_NE(p, nullptr) << a.tag;
      EXPECT_EQ(p->isAvailable(0), bGRAPPA ? a.withGRAPPA : a.withoutPAT) << a.tag << " GRAPPA " << bGRAPPA;
    }
  }
  // Relies on the last pass of the loop having left the k-space mode on, without which seq_wip9 is
  // not available.
  auto* pBlock = created<LinkLong>("seq_wip9");
  EXPECT_EQ(label(pBlock), "GRAPPA block size RO");
  std::vector<MrLimit<long>> list;
  unsigned long mode = 0;
  ASSERT_TRUE(pBlock->getLimits(list, mode, 0));
  ASSERT_EQ(list.size(), 1u);
  // Start 1, step 2 and five values give 1, 3, 5, 7 and 9, so the 7 set below is an allowed size.
  EXPECT_EQ(list[0].first, 1);
  EXPECT_EQ(list[0].inc, 2);
  EXPECT_EQ(list[0].count, 5);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(pBlock->value(7L, 0), 7);
  EXPECT_EQ(SORVEL::GRAPPABlockSizeCol(&prot), 7);
}

// The stereotaxis control is taken over for the inter-slice correction. The test stores no
// SEQ_SPECIAL_CARD under the strip key, so this binding does not hang on the switch for the
// seq_wip parameters.
TEST_F(SorvelCard, InterSliceSwitchBindsStereotaxis) {
  mrfw::reg::setDword(kSorvelKey, "INTER_SLICE_CORR", 1);
  mrfw::reg::setDword(kCTKey, "SEQ_SPECIAL_CARD", 1);
  lim.setMDSMode(1, 4);
  ASSERT_TRUE(fSorvelRegisterSpecialCard(&lim));
  auto* pStereo = link<LinkBool>("stereotaxis");
  ASSERT_NE(pStereo, nullptr);
  EXPECT_EQ(label(pStereo), "Inter slice correction");
  stripProtocol(false);
  prot.concatenations(2);
  prot.sliceSeries().mode(SEQ::SO_MODE_INTERLEAVED);
  EXPECT_TRUE(pStereo->isAvailable(0));
  prot.concatenations(1);
  // One concatenation is enough to withdraw the control, with the interleaved mode unchanged.
  EXPECT_FALSE(pStereo->isAvailable(0));
  // The set handler still stores the value while the control is unavailable, so availability does
  // not guard the write.
  EXPECT_TRUE(pStereo->value(true, 0));
  EXPECT_TRUE(SORVEL::interSliceCorr(&prot));
  EXPECT_FALSE(prot.stereotaxis()) << "the switch is the strip section's";
}

// The sections share one protocol and build on each other's values, so moving one can change the
// numbers expected later.
TEST_F(SorvelCard, GriddingRegularisationNoiseAndResetValues) {
  mrfw::reg::setDword(kSorvelKey, "SEQ_SPECIAL_CARD", 1);
  ASSERT_TRUE(fSorvelRegisterSpecialCard(&lim));
  stripProtocol(true);
  std::vector<MrLimit<long>> list;
  unsigned long mode = 0;

  // Gridding window or rotation matrix by the algorithm.
  auto* pWnd = created<LinkLong>("seq_wip7");
  auto* pAlgo = created<LinkSel>("seq_wip6");
  // A selection packs its option number into the upper 16 bits and the literal-text id 2 into the
  // lower ones. Option 1 is therefore 65538 and option 0 is plain 2.
  pAlgo->value(1u * 65536 + 2, 0);
  EXPECT_EQ(label(pWnd), "Gridding window");
  ASSERT_TRUE(pWnd->getLimits(list, mode, 0));
  // Seven values from 3 in steps of 2 run up to 15.
  EXPECT_EQ(list[0].first, 3);
  EXPECT_EQ(list[0].inc, 2);
  EXPECT_EQ(list[0].count, 7);
  EXPECT_EQ(mode, 4u);
  pAlgo->value(0u * 65536 + 2, 0);
  EXPECT_EQ(label(pWnd), "Rot. matrix");
  ASSERT_TRUE(pWnd->getLimits(list, mode, 0));
  // The same control now offers 256 to 512: 256 + 16 x 16 = 512, which makes 17 values.
  EXPECT_EQ(list[0].first, 256);
  EXPECT_EQ(list[0].inc, 16);
  EXPECT_EQ(list[0].count, 17);
  EXPECT_STREQ(sorvelGriddingText(65536 + 2), "Conv. based");
  EXPECT_STREQ(sorvelGriddingText(2), "S-Rot");

  // Regularisation factor in percent.
  auto* pReg = created<LinkDouble>("seq_wip13");
  EXPECT_NEAR(pReg->value(0), 1.0, 1e-12) << "a stored 0 is the default 0.01";
  EXPECT_EQ(pReg->precision(0), 2u);
  // Zero percent cannot be stored as 0, because 0 reads back as the default 0.01. The factor
  // becomes 1e-6 instead, and the control still shows 0.
  EXPECT_DOUBLE_EQ(pReg->value(0.0, 0), 0.0);
  EXPECT_DOUBLE_EQ(SORVEL::GRAPPARegFact(&prot), 1e-6);
  EXPECT_NEAR(pReg->value(5.0, 0), 5.0, 1e-12);
  EXPECT_NEAR(SORVEL::GRAPPARegFact(&prot), 0.05, 1e-15);
  std::vector<MrLimit<double>> dl;
  ASSERT_TRUE(pReg->getLimits(dl, mode, 0));
  EXPECT_EQ(dl.size(), 38u);
  EXPECT_DOUBLE_EQ(dl.front().first, 0.0);
  // The steps are uneven: ten entries reach only 0.09, yet the last of the 38 is 100.
  EXPECT_NEAR(dl[9].first, 0.09, 1e-12);
  EXPECT_DOUBLE_EQ(dl.back().first, 100.0);

  // Automatic noise suppression by the pseudo channels.
  struct NoiseCase {
    long rxChannels;
    const char* text;
  } noise[] = {{32, "Auto (Off)"}, {8, "Auto (ON)"}};
  SORVEL::chaDecompNChaOut_a1(&prot, 12);
  SORVEL::GRAPPABlockSizeCol(&prot, 3);
  SORVEL::GRAPPABlockSizeLin(&prot, 2);
  SORVEL::GRAPPABlockSizeMax(&prot, 192);
  // By the arithmetic of the tool tip below, the cases give 6 x 24 = 144 and 6 x 8 = 48 pseudo
  // channels. The larger count reads Off, the smaller ON. The case with 8 channels must stay last,
  // because the tool tip text expects those 8.
  for (const auto& n : noise) {
    prot.coilInfo()[0].rxChannel(n.rxChannels);
    prot.coilInfo()[0].selected(true);
    ASSERT_EQ(prot.coilInfo().getNumOfUsedRxChan(), n.rxChannels);
    EXPECT_STREQ(sorvelNoiseSuppressionText(&prot, 2), n.text);
  }
  EXPECT_STREQ(sorvelNoiseSuppressionText(&prot, 65536 + 2), "Off");
  EXPECT_STREQ(sorvelNoiseSuppressionText(&prot, 2 * 65536 + 2), "On");
  auto* pNoise = created<LinkSel>("seq_wip12");
  // The factor was 0.05 until here, so reading 0.01 afterwards shows that the selection overwrote
  // it.
  pNoise->value(1u * 65536 + 2, 0);
  EXPECT_DOUBLE_EQ(SORVEL::GRAPPARegFact(&prot), 0.01) << "method 1 stores the factor 0";
  EXPECT_FALSE(pReg->isAvailable(0));

  // Block-size limit tool tip: k = 6 pseudo-channel block, d = min(8, 2 x 12) = 8.
  intptr_t args[4] = {};
  ASSERT_EQ(created<LinkLong>("seq_wip10")->toolTipId(args, 0), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(args[0])),
            "If # of pseudo channels (48) is greater than specified limit\nthe pseudo channels are compressed prior to "
            "GRAPPA.\nIf the specified limit is less than 6\npseudo channels are compressed in groups of 6.");
  // Reuses args, so the tool tip text has to be compared before this call replaces the pointer.
  ASSERT_EQ(created<LinkLong>("seq_wip8")->unitId(args, 0), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(args[0]), "x2");

  // Largest channel count from the largest acceleration the limits allow.
  struct ChaCase {
    long maxAccel;
    bool ok;
    long first, count;
  } cha[] = {{4, true, 4, 29}, {32, true, 32, 1}, {33, false, 0, 0}};
  // The range runs from the largest acceleration to 32: a maximum of 4 gives 32 - 4 + 1 = 29
  // values, 32 leaves one, and 33 leaves none, so getLimits returns false.
  for (const auto& c : cha) {
    lim.setAccelFactorPE(1, c.maxAccel, 1, 1);
    list.clear();
    EXPECT_EQ(created<LinkLong>("seq_wip11")->getLimits(list, mode, 0), c.ok) << c.maxAccel;
    if (c.ok) {
      EXPECT_EQ(list[0].first, c.first);
      EXPECT_EQ(list[0].count, c.count);
    }
  }

  // Reset: offered while any special parameter is set; the inter-slice switch stays.
  auto* pReset = created<LinkSel>("seq_wip5");
  MrProt fresh;
  // Clears what the earlier sections stored, so that the inter-slice switch set next is the only
  // special parameter that can cause the reset to be offered.
  prot.sorvel() = fresh.sorvel();
  SORVEL::interSliceCorr(&prot, true);
  std::vector<unsigned> options;
  ASSERT_TRUE(pReset->getOptions(options, mode, 0));
  EXPECT_EQ(options, (std::vector<unsigned>{2, 65536 + 2}));
  SORVEL::GRAPPABlockSizeMax(&prot, 300);
  SORVEL::verbose(&prot, true);
  // Choosing the reset returns option 0, so the control does not stay on the reset entry.
  EXPECT_EQ(pReset->value(65536u + 2, 0), 2u);
  EXPECT_EQ(SORVEL::GRAPPABlockSizeMax(&prot), 192) << "back to the default";
  EXPECT_FALSE(SORVEL::verbose(&prot));
  EXPECT_TRUE(SORVEL::interSliceCorr(&prot));
  ASSERT_TRUE(pReset->getOptions(options, mode, 0));
  EXPECT_EQ(options, (std::vector<unsigned>{2, 65536 + 2})) << "still offered after the reset";
  // The reset keeps this switch, so only clearing it by hand removes the last reason to offer the
  // reset.
  SORVEL::interSliceCorr(&prot, false);
  ASSERT_TRUE(pReset->getOptions(options, mode, 0));
  EXPECT_EQ(options, (std::vector<unsigned>{2}));
}

} // namespace
} // namespace marloui
