// kesp's preparation and run of its default protocol (the defaults fSEQInit declares, 2D).
//   BM_KespPrepDefault2D: one fSEQPrep; the target is a median of at most 1 ms.
//   BM_KespRunDefault2D: one fSEQRun with the recorder in summary mode; the counter
//     "speedup" is the measurement time the preparation reports divided by the wall time of the
//     run (target: at least 1000).
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Recorder.h"
#include "seqif/EntryPoints.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

struct Default2D {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  Default2D() {
    if (fSEQInit(&lim) >= 0x40000000u) std::abort();
    prot = mrfw::tools::buildDefaultProtocol(lim);
    if (prot.kSpace().dimension() != SEQ::DIM_2) std::abort();
  }
};

void BM_KespPrepDefault2D(benchmark::State& state) {
  Default2D s;
  for (auto _ : state) {
    NLS_STATUS status = fSEQPrep(&s.prot, &s.lim, &s.expo);
    benchmark::DoNotOptimize(status);
    if (status >= 0x40000000u) state.SkipWithError("fSEQPrep failed");
  }
}
BENCHMARK(BM_KespPrepDefault2D)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_KespRunDefault2D(benchmark::State& state) {
  Default2D s;
  if (fSEQPrep(&s.prot, &s.lim, &s.expo) >= 0x40000000u) {
    state.SkipWithError("fSEQPrep failed");
    return;
  }
  auto& rec = mrfw::rt::recorder();
  rec.setMode(mrfw::rt::Mode::Summary);
  for (auto _ : state) {
    rec.clear();
    NLS_STATUS status = fSEQRun(&s.prot, &s.lim, &s.expo);
    benchmark::DoNotOptimize(status);
    if (status >= 0x40000000u) state.SkipWithError("fSEQRun failed");
  }
  // Measured seconds per wall second: the measurement time the run plays over its wall time.
  state.counters["speedup"] =
      benchmark::Counter(s.expo.getMeasureTimeUsec() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KespRunDefault2D)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
