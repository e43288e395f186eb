// kesp's preparation and run of its default protocol (the defaults fSEQInit declares, 2D).
//   BM_KespPrepDefault2D: one fSEQPrep; the target is a median of at most 1 ms.
//   BM_KespRunDefault2D: one fSEQRun with the recorder in summary mode; the counter
//     "speedup" is the measurement time the preparation reports divided by the wall time of the
//     run (target: at least 1000), "per_block" the wall time per recorded block.
//   BM_KespDumpDefault2D: the text dump of one recorded run (Full mode) into memory; bytes per
//     second and the time per block.
// Repetitions and aggregates come from the command line (--benchmark_repetitions=N
// --benchmark_report_aggregates_only=true).
#include "SequenceBench.h"
#include "rt/mrfw/Recorder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>

#include "rt/mrfw/TimelineDump.h"

namespace {

// kesp's default protocol, 2D, through its entry points.
struct Default2D : mr_bench::DefaultProtocol {
  Default2D() : DefaultProtocol({&fSEQInit, &fSEQPrep, nullptr, &fSEQRun}, mr_bench::Adapt::No) {
    if (prot.kSpace().dimension() != SEQ::DIM_2) std::abort();
  }
};

void BM_KespPrepDefault2D(benchmark::State& state) {
  Default2D s;
  mr_bench::prepLoop(state, s, 0);
}
BENCHMARK(BM_KespPrepDefault2D)->Unit(benchmark::kMicrosecond);

void BM_KespRunDefault2D(benchmark::State& state) {
  Default2D s;
  if (!s.prepared(state)) return;
  auto& rec = mrfw::rt::recorder();
  rec.setMode(mrfw::rt::Mode::Summary);
  for (auto _ : state) {
    rec.clear();
    NLS_STATUS status = s.run();
    benchmark::DoNotOptimize(status);
    if (mr_bench::failed(status)) state.SkipWithError("fSEQRun failed");
  }
  // Measured seconds per wall second: the measurement time the run plays over its wall time.
  state.counters["speedup"] =
      benchmark::Counter(s.expo.getMeasureTimeUsec() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["per_block"] = benchmark::Counter(static_cast<double>(rec.totals().blocks),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_KespRunDefault2D)->Unit(benchmark::kMillisecond);

void BM_KespDumpDefault2D(benchmark::State& state) {
  Default2D s;
  if (!s.prepared(state)) return;
  auto& rec = mrfw::rt::recorder();
  rec.setMode(mrfw::rt::Mode::Full);
  rec.clear();
  if (mr_bench::failed(s.run())) {
    state.SkipWithError("fSEQRun failed");
    return;
  }
  const auto run = rec.lastRun();
  size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream os;
    mrfw::rt::writeTimeline(os, run);
    bytes = os.str().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["per_block"] = benchmark::Counter(static_cast<double>(run.blockCount()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
  rec.setMode(mrfw::rt::Mode::Summary);
}
BENCHMARK(BM_KespDumpDefault2D)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
