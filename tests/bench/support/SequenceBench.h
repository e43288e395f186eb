#pragma once
// What the sequence benchmarks share: the sequence's default protocol (the defaults its
// initialisation declares) prepared as the host prepares it, through the sequence's entry points
// or its class, and the loops that time one preparation and one run.
#include "common/DefaultProtocol.h"
#include "export/SeqExpo.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"
#include "rt/mrfw/Recorder.h"
#include "seqif/EntryPoints.h"
#include "seqif/SeqIF.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace mr_bench {

// Whether the protocol is prepared once in the protocol-update context first (the host adapts TE
// and TR asked as minima there).
enum class Adapt { No, Yes };

// A change to the default protocol before it is adapted (e.g. the partitions of a 3D slab).
using ProtocolEdit = std::function<void(MrProt&)>;

constexpr bool failed(NLS_STATUS status) { return status >= 0x40000000u; }

class DefaultProtocol {
public:
  SeqLim lim;
  SeqExpo expo;
  MrProt prot;

  // A sequence entered by its exported functions, e.g. {&fSEQInit, &fSEQPrep, nullptr, &fSEQRun}.
  DefaultProtocol(const mrfw::SeqEntryPoints& entries, Adapt adapt, const ProtocolEdit& edit = {})
      : entries_(entries) {
    if (failed(entries_.init(&lim))) std::abort();
    build(adapt, edit);
  }
  // A class-style sequence, made by its factory (&fSEQCreateInstance).
  DefaultProtocol(SeqIF* (*factory)(), Adapt adapt, const ProtocolEdit& edit = {}) : seq_(factory()) {
    if (!seq_ || failed(seq_->initialize(&lim).getCode())) std::abort();
    build(adapt, edit);
  }

  NLS_STATUS prepare() {
    return seq_ ? seq_->prepare(&prot, &lim, &expo).getCode() : entries_.prep(&prot, &lim, &expo);
  }
  NLS_STATUS run() {
    return seq_ ? seq_->run(&prot, &lim, &expo).getCode() : entries_.run(&prot, &lim, &expo);
  }

  // Prepares in the normal context; a failure ends the benchmark with an error.
  bool prepared(benchmark::State& state) {
    if (!failed(prepare())) return true;
    state.SkipWithError("prepare failed");
    return false;
  }

private:
  // The default protocol of the declared limits; a failed adapt aborts the benchmark.
  void build(Adapt adapt, const ProtocolEdit& edit) {
    prot = mrfw::tools::buildDefaultProtocol(lim);
    if (edit) edit(prot);
    if (adapt == Adapt::Yes) {
      lim.mrfw_setContext(0x2);
      if (failed(prepare())) std::abort();
      lim.mrfw_setContext(0);
    }
  }

  mrfw::SeqEntryPoints entries_;
  std::unique_ptr<SeqIF> seq_;
};

// One preparation per iteration in the given context (0 normal, 0x1 binary search); a failed one
// ends the benchmark with an error.
inline void prepLoop(benchmark::State& state, DefaultProtocol& s, std::uint32_t context) {
  s.lim.mrfw_setContext(context);
  for (auto _ : state) {
    const NLS_STATUS status = s.prepare();
    benchmark::DoNotOptimize(status);
    if (failed(status)) state.SkipWithError("prepare failed");
  }
  s.lim.mrfw_setContext(0);
}

// One run per iteration with the recorder in summary mode (cleared before each run); a failed
// preparation or run ends the benchmark with an error. The counter "speedup" is the measurement
// time the preparation reported over the wall time of the runs, "per_block" the wall time of the
// runs per recorded block (seconds).
inline void runLoop(benchmark::State& state, DefaultProtocol& s) {
  if (!s.prepared(state)) return;
  const double dMeas_us = s.expo.getMeasureTimeUsec();
  double dWall_us = 0.0;
  long lRuns = 0;
  int64_t lBlocks = 0;
  for (auto _ : state) {
    mrfw::rt::ScopedRecorder rec(mrfw::rt::Mode::Summary);
    const auto t0 = std::chrono::steady_clock::now();
    const NLS_STATUS status = s.run();
    dWall_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    ++lRuns;
    lBlocks += rec->totals().blocks;
    benchmark::DoNotOptimize(status);
    if (failed(status)) state.SkipWithError("run failed");
  }
  state.counters["speedup"] = lRuns > 0 && dWall_us > 0.0 ? dMeas_us * double(lRuns) / dWall_us : 0.0;
  state.counters["per_block"] = lBlocks > 0 ? dWall_us * 1e-6 / double(lBlocks) : 0.0;
}

// Registers BM_<name>PrepDefault (one preparation in the normal context) and
// BM_<name>PrepBinarySearch (the same in the binary-search context) on the protocol make builds,
// in microseconds, 5 repetitions reported as aggregates. Returns true, for a static initialiser.
inline bool registerPrepBenchmarks(const std::string& name, std::function<std::unique_ptr<DefaultProtocol>()> make) {
  for (const auto& [suffix, context] : {std::pair<const char*, std::uint32_t>{"PrepDefault", 0u}, {"PrepBinarySearch", 0x1u}}) {
    const std::string full = "BM_" + name + suffix;
    benchmark::RegisterBenchmark(full.c_str(), [make, context = context](benchmark::State& state) {
      const std::unique_ptr<DefaultProtocol> s = make();
      prepLoop(state, *s, context);
    })->Unit(benchmark::kMicrosecond)->ReportAggregatesOnly(true);
  }
  return true;
}

} // namespace mr_bench
