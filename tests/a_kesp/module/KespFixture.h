#pragma once
// kesp test fixture: a small 2D protocol, the module state the callback reads reset to its load
// values, and the preparation steps that put the kernel into a playable state (slice positions,
// reordering, pulse, kernel parameters, timing at the minimum TE, kernel preparation).
#include "RuDaviduz/MrImaging/seq/a_kesp/a_kesp.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "trace/mrfw/TraceCapture.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kesptest {

constexpr NLS_STATUS kOk = 0x28140002u;
constexpr NLS_STATUS kError = 0xee14000du;

class KespTest : public ::testing::Test {
protected:
  void SetUp() override;
  // The preparation steps the kernel callback relies on; fails with the first failing step.
  ::testing::AssertionResult prepareKernel();

  MrProt prot;
  SeqLim lim;
  SeqExpo expo;
};

// Init, the default protocol and, after the test's changes, Prep, as the drivers do.
class KespSessionTest : public ::testing::Test {
protected:
  void SetUp() override;
  ::testing::AssertionResult prepare();

  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
};

// The trace texts of the build's sink (MrTrace on the host, the real-time trace service in the
// real-time build), and whether one of them contains the text.
std::vector<std::string> traceTexts(const mrfw::trace::Capture& cap);
bool traced(const mrfw::trace::Capture& cap, const std::string& text);

// The module values of the run back to their load values (the callback's own counters are not
// reachable and continue from test to test).
void resetModuleValues();

} // namespace kesptest
