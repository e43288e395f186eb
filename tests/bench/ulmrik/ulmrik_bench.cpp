// ulmrik's preparation of its default protocol (the defaults initialize declares, TR raised to the
// shortest the kernel plays once in the protocol-update context, as the host does).
//   BM_UlmrikPrepDefault: one prepare in the normal context; the target is a median of at most
//     1 ms.
//   BM_UlmrikPrepBinarySearch: the same in the binary-search context (the smaller copy first).
#include "SequenceBench.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

[[maybe_unused]] const bool registered = mr_bench::registerPrepBenchmarks("Ulmrik", [] {
  return std::make_unique<mr_bench::DefaultProtocol>(&fSEQCreateInstance, mr_bench::Adapt::Yes);
});

} // namespace

BENCHMARK_MAIN();
