// The turbo-spin-echo kernel's calculateTiming + prep for a 2D train of 8 echoes (the kernel
// tests' protocol: 256 x 256, sinc excitation and refocusing), reordered once outside the loop.
#include "TestMARLOKernel.h"

#include "trace/mrfw/TraceCapture.h"

#include <benchmark/benchmark.h>

namespace {

void BM_KernelTimingAndPrep2D(benchmark::State& state) {
  mrfw::trace::setEcho(false);
  kerneltest::KernelSetup s;
  ReorderInfoMARLO reorder{-1, -1, -1};
  kerneltest::TestMARLOKernel k;
  if (!kerneltest::timeAndReorder(s, reorder, k)) {
    state.SkipWithError("timing failed");
    return;
  }
  for (auto _ : state) {
    const int iTiming = k.calculateTiming(&s.prot, &s.lim, &s.expo);
    const bool bPrep = k.prep(&s.prot, &s.lim, &s.expo);
    benchmark::DoNotOptimize(iTiming);
    benchmark::DoNotOptimize(bPrep);
    if (iTiming != 1 || !bPrep) {
      state.SkipWithError("timing or preparation failed");
      break;
    }
  }
  mrfw::trace::setEcho(true);
}
BENCHMARK(BM_KernelTimingAndPrep2D)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
