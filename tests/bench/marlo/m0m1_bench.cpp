// Moment-nulling pairs: cost of calculate over the whole table of 1024 entries.
#include <benchmark/benchmark.h>

#include "RuDaviduz/MrImaging/libSBB/SBBM0M1.h"
#include "common/Context.h"
#include "trace/mrfw/TraceCapture.h"

#include <random>

namespace {

// Arg 0: every entry a different (M0, M1) over the shape classes; arg 1: a 3D slice table of 128
// partitions (encoding moment per partition, the refocusing gradient's half moment and first
// moment), the other entries unset.
void fill(SeqBuildBlockM0M1& b, long lKind) {
  const double G = b.getGrad1().getMaxMagnitude() / 1.05;
  const double R = b.getGrad1().getMinRiseTime() * 1.05;
  if (lKind == 0) {
    std::mt19937 rng(15);
    std::uniform_real_distribution<double> hd(-6.0, 6.0), md(-60.0, 60.0);
    for (long i = 0; i < SeqBuildBlockM0M1::kEntries; ++i) {
      b.setM0(i, hd(rng) * G * G * R);
      b.setM1(i, md(rng) * G * G * G * R * R, 0);
    }
    return;
  }
  const double dDelta = 4697.3;
  for (long p = 0; p < 128; ++p) {
    b.setM0(p, double(p - 64) * dDelta - 0.5 * 9000.0);
    b.setM1(p, -7.5e6, 0);
  }
}

void BM_M0M1Calculate(benchmark::State& state) {
  mrfw::resetForTest();
  mrfw::trace::setEcho(false);
  SeqBuildBlockM0M1 block;
  fill(block, state.range(0));
  long lFailures = 0;
  for (auto _ : state) {
    if (!block.calculate(nullptr) || block.getNLSStatus() != 0x28140001u) ++lFailures;
    benchmark::DoNotOptimize(block.getMaxDuration());
  }
  if (lFailures != 0) state.SkipWithError("calculate failed");
  state.SetItemsProcessed(state.iterations() * SeqBuildBlockM0M1::kEntries);
}
BENCHMARK(BM_M0M1Calculate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
