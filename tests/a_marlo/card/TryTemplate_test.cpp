// The try template: a candidate is accepted only when every contrast's TE stays on its echo.
#include "MarloCard.h"
#include "common/Context.h"

#include <stdexcept>
#include <string>

namespace marloui {
namespace {

using namespace marlo_ui;
using mrfw::trace::Capture;

// Deriving from the kernel class gives access to its echo spacing through a pointer to member,
// which is then applied to the global MyMARLOKernel. No KernelPeek object is ever created.
struct KernelPeek : SeqBuildBlockMARLOKernel {
  static void setEchoSpacing(long lES) { MyMARLOKernel.*(&KernelPeek::m_lEchoSpacing) = lES; }
};

// Echo spacing of the partial preparation and of the full one, and what the steps answer.
long g_lESPartial = 10000;
long g_lESFull = 10000;
bool g_bEchoSpacingOk = true;
uint32_t g_uReorderStatus = 0x28140002u;

// Plays the partial preparation: it leaves the spacing and the needed TE from which the template
// works out the echo before the full preparation. Both are written even when the answer is false.
bool echoSpacingStep(MrProt* pProt, SeqLim*, SeqExpo*) {
  KernelPeek::setEchoSpacing(g_lESPartial);
  alNeededTE[0] = pProt->te()[0];
  return g_bEchoSpacingOk;
}
uint32_t reorderStep(MrProt*, SeqLim*) { return g_uReorderStatus; }

bool g_bPrevAnswer = true;
bool g_bPrevThrows = false;
// Takes the place of the full preparation when it is passed in. It throws before touching the
// spacing; otherwise it sets the full spacing and leaves the needed TE of the partial step.
bool prevTry(LinkDouble*, const void*, const MrProt*, long) {
  if (g_bPrevThrows) throw std::runtime_error("try");
  KernelPeek::setEchoSpacing(g_lESFull);
  return g_bPrevAnswer;
}

class TryTemplate : public Card {
protected:
  void SetUp() override {
    Card::SetUp();
    setTryTemplateSteps(&echoSpacingStep, &reorderStep);
    g_lESPartial = g_lESFull = 10000;
    g_bEchoSpacingOk = true;
    g_uReorderStatus = 0x28140002u;
    g_bPrevAnswer = true;
    g_bPrevThrows = false;
    // The TE lies halfway between two echoes, 105000 / 10000 = 10.5, so a small change of spacing
    // keeps echo 10 and a larger one leaves it.
    prot.te()[0] = 105000;
    // The preparation changes the kernel as a side effect, which is how the template comes to see
    // a second spacing.
    g_Accept = [](MrProt& p) {
      KernelPeek::setEchoSpacing(g_lESFull);
      alNeededTE[0] = p.te()[0];
      return true;
    };
  }
  // Steps and kernel are global, so both are cleared here or they would carry over into other
  // tests.
  void TearDown() override {
    setTryTemplateSteps(nullptr, nullptr);
    KernelPeek::setEchoSpacing(0);
    Card::TearDown();
  }
};

// The echo is the TE divided by the spacing, rounded down. From echo 10, a full spacing of 10400
// gives 10.1 and stays, 11000 gives 9.5 and falls to 9, and 9500 gives 11.05 and moves to 11. A
// previous handler replaces the preparation, so its yes counts even where the preparation would
// refuse.
TEST_F(TryTemplate, RefusesATEThatMovesToAnotherEchoAndEveryFailingStep) {
  struct Case {
    const char* name;
    long esPartial, esFull;
    bool echoSpacingOk;
    uint32_t reorder;
    bool refusePrep;
    bool usePrev, prevAnswer, prevThrows;
    bool binarySearch;
    bool installed;
    bool accepted;
    // True only when the echo moved. A preparation that refuses leaves it false, even with a
    // spacing of 9500 that would have moved the echo.
    bool needOther;
    const char* trace; // nullptr: no error trace
  } cases[] = {
      {"same echo", 10000, 10000, true, 0x28140002u, false, false, true, false, false, true, true, false, nullptr},
      {"same echo, another spacing", 10000, 10400, true, 0x28140002u, false, false, true, false, false, true, true,
       false, nullptr},
      {"moves to the previous echo", 10000, 11000, true, 0x28140002u, false, false, true, false, false, true, false,
       true, nullptr},
      {"moves to the next echo", 10000, 9500, true, 0x28140002u, false, false, true, false, false, true, false, true,
       nullptr},
      {"preparation refuses", 10000, 9500, true, 0x28140002u, true, false, true, false, false, true, false, false,
       nullptr},
      {"previous handler accepts", 10000, 10000, true, 0x28140002u, true, true, true, false, false, true, true, false,
       nullptr},
      {"previous handler refuses", 10000, 10000, true, 0x28140002u, false, true, false, false, false, true, false,
       false, nullptr},
      {"previous handler throws", 10000, 10000, true, 0x28140002u, false, true, true, true, false, true, false, false,
       "_try_template: caught unknown exception"},
      {"echo spacing fails", 10000, 10000, false, 0x28140002u, false, false, true, false, false, true, false, false,
       "_try_template: FATAL calculateEchoSpacing failed!"},
      {"echo spacing fails in a binary search: quiet", 10000, 10000, false, 0x28140002u, false, false, true, false,
       true, true, false, false, nullptr},
      {"reordering fails", 10000, 10000, true, 0xE82A0007u, false, false, true, false, false, true, false, false,
       "_try_template: FATAL NLS_SUCCESS != fSeqPrep_ReorderAndHandleTE"},
      {"echo spacing 0", 0, 10000, true, 0x28140002u, false, false, true, false, false, true, false, false,
       "_try_template: FATAL echo spacing 0"},
      {"steps not installed", 10000, 10000, true, 0x28140002u, false, false, true, false, false, false, false, false,
       "_try_template: FATAL calculateEchoSpacing failed!"},
  };
  auto* pLink = link<LinkDouble>("sl_thick");
  ASSERT_NE(pLink, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_lESPartial = c.esPartial;
    g_lESFull = c.esFull;
    g_bEchoSpacingOk = c.echoSpacingOk;
    g_uReorderStatus = c.reorder;
    g_bPrevAnswer = c.prevAnswer;
    g_bPrevThrows = c.prevThrows;
    setTryTemplateSteps(c.installed ? &echoSpacingStep : nullptr, c.installed ? &reorderStep : nullptr);
    // Copied so that the handler owns its value and does not refer to the loop variable.
    const bool refuse = c.refusePrep;
    g_Accept = [refuse](MrProt& p) {
      KernelPeek::setEchoSpacing(g_lESFull);
      alNeededTE[0] = p.te()[0];
      return !refuse;
    };
    // Starts at the opposite of the expected value, so a template that never writes the flag fails
    // the check below.
    bNeedOtherTETITR = !c.needOther; // the template sets or clears it
    const uint32_t saved = lim.mrfw_context();
    // Adds the bit that marks a binary search, in which a failing step must stay silent. The saved
    // context is put back right after the call, or later cases would lose their error traces.
    if (c.binarySearch) lim.mrfw_setContext(saved | 0x1);
    Capture capture;
    EXPECT_EQ(_try_template(pLink, nullptr, &prot, 0, c.usePrev ? &prevTry : nullptr), c.accepted);
    lim.mrfw_setContext(saved);
    // The flag is left unchecked for failing steps and for the handler that throws, so no value is
    // promised there.
    if (c.accepted || c.needOther || c.refusePrep || (c.usePrev && !c.prevThrows)) {
      EXPECT_EQ(bNeedOtherTETITR, c.needOther);
    }
    bool traced = false;
    bool anyError = false;
    for (const auto& e : capture.entries()) {
      if (e.text.find("_try_template") != std::string::npos) anyError = true;
      if (c.trace && e.text.find(c.trace) != std::string::npos) traced = true;
    }
    if (c.trace) {
      EXPECT_TRUE(traced) << c.trace;
    } else {
      EXPECT_FALSE(anyError);
    }
  }
}

// One contrast on another echo is enough to refuse. The first stays on echo 2, while the second
// goes from 105000 / 10000 = 10.5 to 11.1, from echo 10 to 11.
TEST_F(TryTemplate, EveryContrastCountsAndTheLinkTypesShareTheRule) {
  prot.contrasts(2);
  prot.te()[0] = 20000;
  prot.te()[1] = 105000;
  // The second contrast's needed TE moves one echo on in the full preparation.
  g_Accept = [](MrProt& p) {
    KernelPeek::setEchoSpacing(10000);
    alNeededTE[0] = p.te()[0];
    alNeededTE[1] = p.te()[1] + 6000;
    return true;
  };
  // The fixture's own step fills in the first contrast only, so this one sets both. The leading
  // plus turns the lambda into the plain function pointer.
  setTryTemplateSteps(+[](MrProt* p, SeqLim*, SeqExpo*) {
    KernelPeek::setEchoSpacing(10000);
    alNeededTE[0] = p->te()[0];
    alNeededTE[1] = p->te()[1];
    return true;
  }, &reorderStep);
  EXPECT_FALSE(_try_template(link<LinkLong>("avg"), nullptr, &prot, 0, nullptr));
  EXPECT_TRUE(bNeedOtherTETITR);
  // Repeats the refusal with a selection control, so the rule is seen to hold for more than one
  // link type.
  EXPECT_FALSE(_try_template(link<LinkSel>("fat_sat"), nullptr, &prot, 0, nullptr));
  prot.te()[1] = 102000; // 108 ms stays on the same echo as 102 ms
  EXPECT_TRUE(_try_template(link<LinkLong>("avg"), nullptr, &prot, 0, nullptr));
  // The accepted candidate also clears the flag that the refusals before it had set.
  EXPECT_FALSE(bNeedOtherTETITR);
}

} // namespace
} // namespace marloui
