// Gradient-echo kernel: cost of one preparation (calculateTiming + prep) and of one execution.
#include <benchmark/benchmark.h>

#include "a_kesp/kernel/KernelFixture.h"
#include "common/Context.h"
#include "rt/mrfw/Recorder.h"
#include "trace/mrfw/TraceCapture.h"

namespace {

// Case fields not assigned here keep the values the fixture gives them, so the registered variants
// differ only in these three arguments.
kesptest::Case benchCase(long dimension, long contrasts, bool flowComp) {
  kesptest::Case c;
  c.name = "bench";
  c.dimension = dimension;
  c.contrasts = contrasts;
  c.flowComp = flowComp;
  return c;
}

void BM_CalculateTimingAndPrep(benchmark::State& state) {
  mrfw::resetForTest();
  mrfw::trace::setEcho(false);
  kesptest::KernelSetup setup(benchCase(state.range(0), state.range(1), state.range(2) != 0));
  SBBKESPKernel kernel;
  if (!setup.configure(kernel) || !setup.calculateAtMinimumTE(kernel)) {
    state.SkipWithError("calculateTiming failed");
    return;
  }
  long lFailures = 0;
  for (auto _ : state) {
    // The && skips prep when calculateTiming fails, which would make that iteration look cheap, so
    // failures are counted and turn the whole result into an error after the loop.
    bool bOK = kernel.calculateTiming(&setup.prot, &setup.lim, &setup.expo) &&
               kernel.prep(&setup.prot, &setup.lim, &setup.expo);
    benchmark::DoNotOptimize(bOK);
    if (!bOK) ++lFailures;
  }
  if (lFailures > 0) state.SkipWithError("calculateTiming or prep failed");
}

void BM_Run(benchmark::State& state) {
  mrfw::resetForTest();
  mrfw::trace::setEcho(false);
  mrfw::rt::recorder().setMode(mrfw::rt::Mode::Summary);
  kesptest::KernelSetup setup(benchCase(state.range(0), state.range(1), state.range(2) != 0));
  SBBKESPKernel kernel;
  if (!setup.prepare(kernel)) {
    state.SkipWithError("preparation failed");
    return;
  }
  long line = 0;
  long lFailures = 0;
  for (auto _ : state) {
    bool bOK = setup.runOnce(kernel, line, setup.centrePartition());
    benchmark::DoNotOptimize(bOK);
    if (!bOK) ++lFailures;
    // Steps through the lines and wraps at kLines, so the index stays within 0 to kLines - 1
    // however many iterations the library picks.
    line = (line + 1) % kesptest::kLines;
  }
  // The recorder's findings are checked as well as the return values; reading the totals once
  // after the loop keeps that cost out of the measured time.
  if (lFailures > 0 || mrfw::rt::recorder().totals().blocksWithFindings > 0)
    state.SkipWithError("run failed");
}

// Arguments: dimension (2 or 4), contrasts, flow compensation.
BENCHMARK(BM_CalculateTimingAndPrep)->Args({2, 1, 0})->Args({4, 3, 0})->Args({2, 1, 1})->Args({4, 3, 1});
BENCHMARK(BM_Run)->Args({2, 1, 0})->Args({4, 3, 0})->Args({4, 3, 1});

} // namespace

BENCHMARK_MAIN();
