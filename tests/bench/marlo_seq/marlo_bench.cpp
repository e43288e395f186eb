// marlo's default protocol (the defaults its Init declares, TE adapted once in the
// protocol-update context, as the host does):
//   BM_MarloPrepDefault: one fSEQPrep in the normal context; the target is a median of at most
//     1 ms.
//   BM_MarloRun: one fSEQRun with the recorder on (summary, no dump); the counter "speedup" is the
//     reported measurement time over the wall time of the run (target: at least 1000).
#include "SequenceBench.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// marlo's default protocol through its entry points, adapted and prepared.
struct Default2D : mr_bench::DefaultProtocol {
  Default2D() : DefaultProtocol({&fSEQInit, &fSEQPrep, nullptr, &fSEQRun}, mr_bench::Adapt::Yes) {
    if (mr_bench::failed(prepare())) std::abort();
  }
};

void BM_MarloPrepDefault(benchmark::State& state) {
  Default2D s;
  mr_bench::prepLoop(state, s, 0);
}
BENCHMARK(BM_MarloPrepDefault)->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true);

void BM_MarloRun(benchmark::State& state) {
  Default2D s;
  mr_bench::runLoop(state, s);
}
BENCHMARK(BM_MarloRun)->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
