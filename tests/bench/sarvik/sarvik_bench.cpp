// sarvik's preparation of its default protocol (the defaults initialize declares, TE adapted to
// its minimum once in the protocol-update context, as the host does).
//   BM_SarvikPrepDefault: one prepare in the normal context; the target is a median of at most
//     1 ms.
//   BM_SarvikPrepBinarySearch: the same in the binary-search context.
//   BM_SarvikRunDefault: one run with the recorder in summary mode; the counter "per_block" is the
//     wall time per recorded block.
#include "SequenceBench.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

[[maybe_unused]] const bool registered = mr_bench::registerPrepBenchmarks("Sarvik", [] {
  return std::make_unique<mr_bench::DefaultProtocol>(&fSEQCreateInstance, mr_bench::Adapt::Yes);
});

void BM_SarvikRunDefault(benchmark::State& state) {
  mr_bench::DefaultProtocol s(&fSEQCreateInstance, mr_bench::Adapt::Yes);
  mr_bench::runLoop(state, s);
}
BENCHMARK(BM_SarvikRunDefault)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
