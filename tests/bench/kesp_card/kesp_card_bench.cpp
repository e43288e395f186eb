// kesp's card limits of TE, TR and TI, searched by preparing the protocol in the binary-search
// context, on the default protocol (2D) and the 3D example. Each iteration forgets the kept
// searches first, so it measures a whole search; the counter "preparations" is its cost in
// preparations. BM_KespCardTimeLimits asks all three, as the card list does (target with the rest
// of the list: under 50 ms).
#include "common/DefaultProtocol.h"
#include "common/ProtocolFile.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "seqif/EntryPoints.h"
#include "seqif/Sequence.h"
#include "uilink/MrUILink.h"
#include "uilink/UILinkSearch.h"
#include "uilink/mrfw/LimitSearch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Card {
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;
  mrfw::SeqEntryPoints entries;
  std::unique_ptr<Sequence> seq;
  explicit Card(bool threeD) {
    entries.init = &fSEQInit;
    entries.prep = &fSEQPrep;
    entries.check = &fSEQCheck;
    entries.run = &fSEQRun;
    seq = std::make_unique<Sequence>(entries, lim, expo);
    if (fSEQInit(&lim) >= 0x40000000u) std::abort();
    prot = mrfw::tools::buildDefaultProtocol(lim);
    std::string err;
    if (threeD && !mrfw::tools::applyProtocolFile(prot, std::string(KESP_EXAMPLES) + "/3d.json", err)) std::abort();
    mrfw::ui::links(lim).setProtocol(&prot);
  }
  long limits(const char* tag) {
    auto* link = _search<MrUILinkLimited<double>>(&lim, tag);
    std::vector<MrLimit<double>> list;
    unsigned long verify = 0;
    if (link == nullptr || !link->getLimits(list, verify, 0)) std::abort();
    return static_cast<long>(list.size());
  }
};

void run(benchmark::State& state, bool threeD, const std::vector<const char*>& tags) {
  Card c(threeD);
  const long before = c.seq->mrfw_prepareCount();
  long searches = 0;
  for (auto _ : state) {
    for (const char* tag : tags) {
      mrfw::ui::clearLimitSearchCache();
      benchmark::DoNotOptimize(c.limits(tag));
      ++searches;
    }
  }
  state.counters["preparations"] = benchmark::Counter(
      static_cast<double>(c.seq->mrfw_prepareCount() - before) / static_cast<double>(state.iterations()));
}

void BM_KespTELimits(benchmark::State& s) { run(s, s.range(0) != 0, {"te.0"}); }
void BM_KespTRLimits(benchmark::State& s) { run(s, s.range(0) != 0, {"tr.0"}); }
void BM_KespCardTimeLimits(benchmark::State& s) { run(s, s.range(0) != 0, {"te.0", "tr.0", "ti.0"}); }

BENCHMARK(BM_KespTELimits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KespTRLimits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KespCardTimeLimits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
