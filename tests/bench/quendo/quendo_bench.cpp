// quendo's preparation of its default protocol (the defaults initialize declares: 3D, 96 x 24
// k-space points after partial Fourier, TE and TR adapted to their minima once in the
// protocol-update context, as the host does).
//   BM_QuendoPrepDefault: one prepare in the normal context; the target is a median of at most
//     1 ms.
//   BM_QuendoPrepBinarySearch: the same in the binary-search context (no RF block information).
//   BM_QuendoRunDefault: one run with the recorder in summary mode; the counter "per_block" is the
//     wall time per recorded block.
//   BM_QuendoPrepLines: one prepare of the default protocol with the phase-encoding lines given as
//     the argument (64, 512); it should grow much less than the lines.
#include "SequenceBench.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

[[maybe_unused]] const bool registered = mr_bench::registerPrepBenchmarks("Quendo", [] {
  return std::make_unique<mr_bench::DefaultProtocol>(&fSEQCreateInstance, mr_bench::Adapt::Yes);
});

void BM_QuendoRunDefault(benchmark::State& state) {
  mr_bench::DefaultProtocol s(&fSEQCreateInstance, mr_bench::Adapt::Yes);
  mr_bench::runLoop(state, s);
}
BENCHMARK(BM_QuendoRunDefault)->Unit(benchmark::kMillisecond);

// The default protocol with the phase-encoding lines given as the argument.
void BM_QuendoPrepLines(benchmark::State& state) {
  const long lines = state.range(0);
  mr_bench::DefaultProtocol s(&fSEQCreateInstance, mr_bench::Adapt::Yes,
                              [lines](MrProt& prot) { prot.kSpace().phaseEncodingLines(lines); });
  mr_bench::prepLoop(state, s, 0);
}
BENCHMARK(BM_QuendoPrepLines)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
