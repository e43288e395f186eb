// drumel's default protocol (the defaults its Init declares, 2D, one velocity encoding):
//   BM_DrumelPrepDefault: one fSEQPrep in the normal context; the target is a median of at most
//     1 ms.
//   BM_DrumelRun: one fSEQRun with the recorder in summary mode; the counter "speedup" is the
//     reported measurement time over the wall time of the run (target: at least 1000).
// Repetitions come from the command line (--benchmark_repetitions=N).
#include "SequenceBench.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// drumel's default protocol through its entry points, prepared once.
struct Default2D : mr_bench::DefaultProtocol {
  Default2D() : DefaultProtocol({&fSEQInit, &fSEQPrep, nullptr, &fSEQRun}, mr_bench::Adapt::No) {
    if (mr_bench::failed(prepare())) std::abort();
  }
};

void BM_DrumelPrepDefault(benchmark::State& state) {
  Default2D s;
  mr_bench::prepLoop(state, s, 0);
}
BENCHMARK(BM_DrumelPrepDefault)->Unit(benchmark::kMicrosecond);

void BM_DrumelRun(benchmark::State& state) {
  Default2D s;
  mr_bench::runLoop(state, s);
}
BENCHMARK(BM_DrumelRun)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
