// quendo's preparation of its default protocol (the defaults initialize declares: 3D, 96 x 24
// k-space points after partial Fourier, TE and TR adapted to their minima once in the
// protocol-update context, as the host does).
//   BM_QuendoPrepDefault: one prepare in the normal context; the target is a median of at most
//     1 ms.
//   BM_QuendoPrepBinarySearch: the same in the binary-search context (no RF block information).
#include "SequenceBench.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

[[maybe_unused]] const bool registered = mr_bench::registerPrepBenchmarks("Quendo", [] {
  return std::make_unique<mr_bench::DefaultProtocol>(&fSEQCreateInstance, mr_bench::Adapt::Yes);
});

} // namespace

BENCHMARK_MAIN();
