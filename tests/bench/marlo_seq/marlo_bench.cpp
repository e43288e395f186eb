// marlo's default protocol (the defaults its Init declares, TE adapted once in the
// protocol-update context, as the host does):
//   BM_MarloPrepDefault: one fSEQPrep in the normal context; the target is a median of at most
//     1 ms.
//   BM_MarloRun: one fSEQRun with the recorder on (summary, no dump); the counter "speedup" is the
//     reported measurement time over the wall time of the run (target: at least 1000),
//     "per_block" the wall time per recorded block.
// The 3D example (tools/examples/marlo/three_d.json) with the partitions (and images per slab)
// given as the argument:
//   BM_MarloRun3D: one fSEQRun in summary mode; "per_block" should not grow with the partitions.
//   BM_MarloPrep3D: one fSEQPrep in the normal context.
// Repetitions and aggregates come from the command line (--benchmark_repetitions=N
// --benchmark_report_aggregates_only=true).
#include "SequenceBench.h"
#include "common/ProtocolFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// marlo's default protocol through its entry points, adapted and prepared.
struct Default2D : mr_bench::DefaultProtocol {
  Default2D() : DefaultProtocol({&fSEQInit, &fSEQPrep, nullptr, &fSEQRun}, mr_bench::Adapt::Yes) {
    if (mr_bench::failed(prepare())) std::abort();
  }
};

// The 3D example with the given partitions, adapted and prepared.
struct Example3D : mr_bench::DefaultProtocol {
  explicit Example3D(long partitions)
      : DefaultProtocol({&fSEQInit, &fSEQPrep, nullptr, &fSEQRun}, mr_bench::Adapt::Yes, [partitions](MrProt& prot) {
          std::string err;
          if (!mrfw::tools::applyProtocolFile(prot, std::string(MARLO_EXAMPLES) + "/three_d.json", err)) std::abort();
          prot.kSpace().partitions(partitions);
          prot.kSpace().imagesPerSlab(partitions);
        }) {
    if (mr_bench::failed(prepare())) std::abort();
  }
};

void BM_MarloPrepDefault(benchmark::State& state) {
  Default2D s;
  mr_bench::prepLoop(state, s, 0);
}
BENCHMARK(BM_MarloPrepDefault)->Unit(benchmark::kMicrosecond);

void BM_MarloPrep3D(benchmark::State& state) {
  Example3D s(state.range(0));
  mr_bench::prepLoop(state, s, 0);
}
BENCHMARK(BM_MarloPrep3D)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_MarloRun3D(benchmark::State& state) {
  Example3D s(state.range(0));
  mr_bench::runLoop(state, s);
}
BENCHMARK(BM_MarloRun3D)->Arg(8)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_MarloRun(benchmark::State& state) {
  Default2D s;
  mr_bench::runLoop(state, s);
}
BENCHMARK(BM_MarloRun)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
