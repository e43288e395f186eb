// sarvik's preparation of its default protocol (the defaults initialize declares, TE adapted to
// its minimum once in the protocol-update context, as the host does).
//   BM_SarvikPrepDefault: one prepare in the normal context; the target is a median of at most
//     1 ms.
//   BM_SarvikPrepBinarySearch: the same in the binary-search context.
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"
#include "seqif/SeqIF.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

struct Default3D {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  std::unique_ptr<SeqIF> seq{fSEQCreateInstance()};
  Default3D() {
    if (!seq || seq->initialize(&lim).getCode() >= 0x40000000u) std::abort();
    prot = mrfw::tools::buildDefaultProtocol(lim);
    lim.mrfw_setContext(0x2);
    if (seq->prepare(&prot, &lim, &expo).getCode() >= 0x40000000u) std::abort();
    lim.mrfw_setContext(0);
  }
};

void prepLoop(benchmark::State& state, uint32_t ulContext) {
  Default3D s;
  s.lim.mrfw_setContext(ulContext);
  for (auto _ : state) {
    const NLS_STATUS status = s.seq->prepare(&s.prot, &s.lim, &s.expo).getCode();
    benchmark::DoNotOptimize(status);
    if (status >= 0x40000000u) state.SkipWithError("prepare failed");
  }
}

void BM_SarvikPrepDefault(benchmark::State& state) { prepLoop(state, 0); }
BENCHMARK(BM_SarvikPrepDefault)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SarvikPrepBinarySearch(benchmark::State& state) { prepLoop(state, 0x1); }
BENCHMARK(BM_SarvikPrepBinarySearch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
