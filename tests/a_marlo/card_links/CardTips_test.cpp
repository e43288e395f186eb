// marlo's card: the k-space and trigger-delay tooltips and the capture-cycle set-value handler.
#include "MarloCard.h"

#include "common/SEQEnums.h"

#include <string>
#include <vector>

namespace {
using namespace marlocard;

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t p = 0;
  for (;;) {
    const std::size_t q = s.find('\n', p);
    out.push_back(s.substr(p, q == std::string::npos ? std::string::npos : q - p));
    if (q == std::string::npos) break;
    p = q + 1;
  }
  return out;
}

const char* const kTooSmall = "--- ToolTip Error: allocated array to small for current parameters --- \n";

struct KSpaceTip : Card {
  // Prepares the module's reordering for the protocol (the stand-in preparation does not).
  std::string tip(long lines, long turbo) {
    prot.kSpace().dimension(SEQ::DIM_2);
    prot.kSpace().baseResolution(lines);
    prot.phaseEncodingLines(lines);
    prot.fastImaging().turboFactor(turbo);
    prot.fastImaging().segments(turbo);
    if (REOInfo.prepareCalculationMARLO(&prot, &lim)) {
      long alTE[4] = {turbo * 5000, 0, 0, 0};
      (void)REOInfo.reorderMARLO(&prot, &lim, 10000, 0, alTE, turbo, turbo / 2, 1 << 20);
    }
    auto* pLink = link<MarloLongLink>("matrix");
    intptr_t args[4] = {};
    EXPECT_EQ(marlo_ui::_kSpaceGetToolTipId(pLink, args, 0), 2u);
    return args[0] ? std::string(reinterpret_cast<const char*>(args[0])) : std::string();
  }
};

// The echo-train map is drawn only when it fits: at most 50 echo-train positions and 1024 rows, and
// at least one position (an unprepared reordering has none).
TEST_F(KSpaceTip, MapOnlyWithinItsCapacity) {
  const struct {
    long lines, turbo;
    bool map;
  } rows[] = {{64, 8, true}, {256, 50, true}, {256, 51, false}, {4100, 4, false}, {4096, 4, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.lines) + " lines, turbo " + std::to_string(r.turbo));
    const std::string s = tip(r.lines, r.turbo);
    ASSERT_EQ(REOInfo.getEchoTrainLength(), r.turbo);
    EXPECT_NE(s.find(" Turbofactor: \t" + std::to_string(r.turbo) + " \n"), std::string::npos) << s;
    EXPECT_NE(s.find(" PELines: \t" + std::to_string(r.lines) + " \n"), std::string::npos);
    const bool bError = s.size() >= std::string(kTooSmall).size() &&
                        s.compare(s.size() - std::string(kTooSmall).size(), std::string::npos, kTooSmall) == 0;
    EXPECT_EQ(bError, !r.map);
    if (r.map) {
      // After the header and the blank line: one text line per echo-train position plus the blank
      // column, each as long as the rows (lines / 4).
      const std::size_t start = s.find("\n\n", s.find("Echotrain:  ")) + 2;
      const auto map = lines(s.substr(start));
      ASSERT_EQ(map.size(), static_cast<std::size_t>(r.turbo + 1));
      for (const auto& l : map) EXPECT_EQ(l.size(), static_cast<std::size_t>(r.lines / 4));
      EXPECT_EQ(map.back().find_first_not_of(' '), std::string::npos);
      long marks = 0;
      for (std::size_t c = 0; c + 1 < map.size(); ++c)
        for (char ch : map[c]) marks += ch == '-' || ch == '!';
      // Every group of four lines has its first measured line marked once.
      EXPECT_EQ(marks, r.lines / 4);
    }
  }
}

TEST_F(Card, TriggerDelayTipOnlyForTriggeredNavigatorScans) {
  auto* pLink = link<MarloLongLink>("trig_delay1");
  ASSERT_NE(pLink, nullptr);
  const struct {
    const char* name;
    long method, navMode, diffusion;
    bool accept;
    long fillPos;
    unsigned id;
    intptr_t a, b;
  } rows[] = {
      {"triggered, navigator 2", SEQ::METHOD_TRIGGERING, 2, 1, true, 1, 5084, 0, 301},
      {"navigator 4096, fill after", SEQ::METHOD_TRIGGERING, 4096, 1, true, 2, 5084, 0, 221},
      {"not triggered", SEQ::METHOD_NONE, 2, 1, true, 1, 0, 0, 0},
      {"navigator 1", SEQ::METHOD_TRIGGERING, 1, 1, true, 1, 0, 0, 0},
      {"diffusion", SEQ::METHOD_TRIGGERING, 2, 2, true, 1, 0, 0, 0},
      {"refused", SEQ::METHOD_TRIGGERING, 8, 1, false, 1, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, r.method);
    prot.physiology().triggerDelay(SEQ::SIGNAL_EKG, 1200);
    prot.NavigatorParam().firstNavigatorMode(r.navMode);
    prot.diffusionMode(r.diffusion);
    prot.tr()[0] = 300000;
    expo.setTRFillPosition(r.fillPos);
    expo.setTRFill(80000);
    g_Accept = [&](const MrProt&) { return r.accept; };
    intptr_t args[4] = {-1, -1, -1, -1};
    EXPECT_EQ(marlo_ui::_triggerDelayGetToolTipId(pLink, args, 0), r.id);
    if (r.id != 0) {
      EXPECT_EQ(args[0], r.a); // the kernel is not prepared: no duration per request
      EXPECT_EQ(args[1], r.b);
      EXPECT_EQ(args[2], 0);
      EXPECT_EQ(args[3], 0);
    }
  }
}

// With dark blood the capture cycle moves TR: first to the needed TR, then to the scan window when
// that is longer; the predecessor then runs once more for the answer.
TEST_F(Card, CaptureCycleMovesTRWithDarkBlood) {
  auto* pLink = created<MarloBoolLink>("capture_rr");
  ASSERT_NE(pLink, nullptr);
  lim.setTR(0, 100000, 5000000, 10000, 1000000);
  static long s_lCalls = 0;
  s_lCalls = 0;
  marlo_ui::pOrgSetValue_CaptureCycle = [](MarloBoolLink*, bool b, long) {
    ++s_lCalls;
    return b;
  };
  const struct {
    bool darkBlood;
    long neededTR_us, window_ms, pulses;
    long trAfter_us; // -1: unchanged
    long calls;
  } rows[] = {
      {true, 400000, 900, 1, 750000, 2},   // window capped at 750 ms (one trigger pulse)
      {true, 400000, 900, 2, 800000, 2},   // capped at 800 ms
      {true, 400000, 600, 1, 600000, 2},   // the window
      {true, 1234567, 600, 1, 1240000, 2}, // the needed TR, on the TR grid
      {false, 400000, 600, 1, -1, 1},
  };
  for (const auto& r : rows) {
    s_lCalls = 0;
    prot.preparationPulses().darkBlood(r.darkBlood);
    prot.physiology().setPhysioMode(SEQ::SIGNAL_EKG, SEQ::METHOD_TRIGGERING);
    prot.physiology().scanWindow(SEQ::SIGNAL_EKG, r.window_ms);
    prot.physiology().triggerPulses(SEQ::SIGNAL_EKG, r.pulses);
    prot.tr()[0] = 2000000;
    mySeqLoop.setlNeededTR(r.neededTR_us);
    EXPECT_TRUE(_captureCycleSetValue(pLink, true, 0));
    EXPECT_EQ(s_lCalls, r.calls);
    EXPECT_EQ(prot.tr()[0], r.trAfter_us < 0 ? 2000000 : r.trAfter_us) << r.window_ms << " " << r.neededTR_us;
  }
  mySeqLoop.setlNeededTR(0);
}

} // namespace

TEST_F(Card, TRTipOnlyWithDarkBloodOnAPreparingProtocol) {
  auto* pLink = link<MarloDoubleLink>("tr");
  ASSERT_NE(pLink, nullptr);
  struct Row {
    const char* name;
    bool darkBlood, accept;
    unsigned id;
  };
  const Row rows[] = {
      {"dark blood off", false, true, 0},
      {"dark blood, protocol does not prepare", true, false, 0},
      {"dark blood, protocol prepares", true, true, 644},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    prot.preparationPulses().darkBlood(r.darkBlood);
    g_Accept = [&](const MrProt&) { return r.accept; };
    intptr_t args[2] = {-1, -1};
    EXPECT_EQ(_TRGetToolTipId(pLink, args, 0), r.id);
    if (r.id != 0) {
      EXPECT_EQ(args[0], 121);
      EXPECT_GE(args[1], 0); // ms from the dark-blood inversion to the excitation's RF centre
    } else {
      EXPECT_EQ(args[0], -1); // no arguments written without a tooltip
    }
  }
}
