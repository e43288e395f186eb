// Protocol-card element templates: one search per element, the kept predecessor of each handler
// kind (registered once, twice, after another handler), and the null and unknown tags.
#include "RuDaviduz/MrImaging/seq/a_sarvik/UIElement.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/mrfw/TraceCapture.h"
#include "uilink/UILinkSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LongLink = MrUILinkLimited<long>;
using DoubleLink = MrUILinkLimited<double>;
using SelLink = MrUILinkSelection<unsigned>;
using BoolLink = MrUILinkSelection<bool>;

long setA(LongLink*, long v, long) { return v + 1; }
long setB(LongLink*, long v, long) { return v + 2; }
bool availA(LongLink*, long) { return false; }
unsigned solveA(LongLink*, intptr_t*, const void*, const MrProt*, long) { return 129; }
bool limitsA(LongLink*, std::vector<MrLimit<long>>&, unsigned long&, long) { return true; }
bool limitsB(LongLink*, std::vector<MrLimit<long>>&, unsigned long&, long) { return false; }

struct ElementTest : ::testing::Test {
  SeqLim lim;
  MrProt prot;
  void SetUp() override {
    mrfw::ui::links(lim).setProtocol(&prot);
    lim.setSegments(1, 64, 1, 1);
  }
};

// Each row registers on "segments" in order through one element; every answer is the handler kept
// as predecessor of that kind, which is what the sequence's handler then calls.
TEST_F(ElementTest, KeepsThePredecessorOfEachKind) {
  LongLink* seg = _search<LongLink>(&lim, "segments");
  ASSERT_NE(seg, nullptr);
  // The framework's own handlers, read by swapping them out and back in.
  const auto stdSet = seg->registerSetValueHandler(nullptr);
  seg->registerSetValueHandler(stdSet);
  const auto stdLimits = seg->registerGetLimitsHandler(nullptr);
  seg->registerGetLimitsHandler(stdLimits);
  ASSERT_NE(stdSet, nullptr);
  ASSERT_NE(stdLimits, nullptr);

  UILimitedElement<LongLink> e;
  struct Row {
    const char* what;
    LongLink::SetValueHandler set;
    LongLink::GetLimitsHandler limits;
    LongLink::SetValueHandler expectSet;
    LongLink::GetLimitsHandler expectLimits;
  };
  const Row rows[] = {
      {"saved once: the framework's handler", &setA, &limitsA, stdSet, stdLimits},
      {"installed twice: still the framework's, never itself", &setA, &limitsA, stdSet, stdLimits},
      {"after another: the one before", &setB, &limitsB, &setA, &limitsA},
      {"the later one again: unchanged", &setB, &limitsB, &setA, &limitsA},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(e.registerSetValueHandler(&lim, "segments", r.set), r.expectSet) << r.what;
    EXPECT_EQ(e.registerGetLimitsHandler(&lim, "segments", r.limits), r.expectLimits) << r.what;
    EXPECT_EQ(e.savedSetValueHandler(), r.expectSet) << r.what;
    EXPECT_EQ(e.link(), seg) << r.what;
  }
  // The kept predecessor is the handler installed before.
  EXPECT_EQ(e.savedSetValueHandler()(seg, 5, 0), 6);

  // Other kinds keep the framework's handler (the standard solve answers 0).
  const auto stdSolve = e.registerSolveHandler(&lim, "segments", &solveA);
  ASSERT_NE(stdSolve, nullptr);
  EXPECT_EQ(stdSolve(seg, nullptr, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(seg->solve(nullptr, nullptr, nullptr, 0), 129u);
  EXPECT_NE(e.registerIsAvailableHandler(&lim, "segments", &availA), &availA);
  EXPECT_FALSE(seg->isAvailable(0));
}

TEST_F(ElementTest, SearchesOnceAndKeepsItsLinkWhateverTagFollows) {
  UILimitedElement<LongLink> e;
  LongLink* seg = _search<LongLink>(&lim, "segments");
  ASSERT_NE(e.registerSetValueHandler(&lim, "segments", &setA), nullptr);
  // Another tag through the same element registers on the first parameter's link.
  LongLink* matrix = _search<LongLink>(&lim, "matrix");
  ASSERT_NE(matrix, nullptr);
  const auto matrixBefore = matrix->registerGetLimitsHandler(nullptr);
  matrix->registerGetLimitsHandler(matrixBefore);
  e.registerGetLimitsHandler(&lim, "matrix", &limitsA);
  EXPECT_EQ(e.link(), seg);
  EXPECT_EQ(matrix->registerGetLimitsHandler(&limitsB), matrixBefore); // matrix untouched
  std::vector<MrLimit<long>> list;
  unsigned long mode = 0;
  EXPECT_TRUE(seg->getLimits(list, mode, 0));
}

TEST_F(ElementTest, MissingAndNullTags) {
  struct Row {
    const char* what;
    const char* tag;
    const char* name;
    bool traced;
  };
  const Row rows[] = {
      {"tag not on any card", "no_such_tag", "x", false},
      {"null tag", nullptr, "x", true},
      {"null name in the tag-and-name form", "te", nullptr, true},
  };
  for (const Row& r : rows) {
    mrfw::trace::Capture capture;
    mrfw::trace::setEcho(false);
    UIElement<DoubleLink> e;
    auto set = [](DoubleLink*, double v, long) { return v; };
    EXPECT_EQ(e.registerElmSetValueHandler(&lim, r.tag, r.name, +set), nullptr) << r.what;
    EXPECT_EQ(e.link(), nullptr) << r.what;
    const auto texts = capture.texts(mrfw::trace::Sink::MrTrace);
    if (r.traced) {
      ASSERT_EQ(texts.size(), 1u) << r.what;
      EXPECT_EQ(texts[0], "UIElement::registerElmSetValueHandler: No valid tag specified for UI paramter.");
    } else {
      EXPECT_TRUE(texts.empty()) << r.what;
    }
  }
  // After a miss, the same element searches again and finds a tag the card carries.
  UISelectionElement<SelLink> sel;
  auto opts = [](SelLink*, std::vector<unsigned>&, unsigned long&, long) { return true; };
  EXPECT_EQ(sel.registerGetOptionsHandler(&lim, "no_such_tag", +opts), nullptr);
  sel.registerGetOptionsHandler(&lim, "fat_sat", +opts);
  EXPECT_EQ(sel.link(), _search<SelLink>(&lim, "fat_sat"));
  UIElement<BoolLink> sw;
  auto avail = [](BoolLink*, long) { return false; };
  sw.registerIsAvailableHandler(&lim, "db", +avail);
  EXPECT_FALSE(_search<BoolLink>(&lim, "db")->isAvailable(0));
}

} // namespace
