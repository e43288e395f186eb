#!/usr/bin/env bash
# Fuzzes kesp's protocol path with libFuzzer for a bounded time and fails on any crash, sanitizer
# report, hang (2 s per input) or leak. Builds its own clang configuration (MR_FUZZ) in a separate
# folder; the main build is not touched.
#   tests/fuzz/run.sh [SECONDS] [BUILD_DIR] [SEQUENCE]   (default 120 s, build-fuzz, kesp)
# SEQUENCE names the plug-in whose protocol path is fuzzed (kesp or ulmrik), with its examples.
# The run's statistics (executions per second, coverage) are at the end of BUILD_DIR/fuzz.log;
# a failing input is saved in BUILD_DIR/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-120}"
build="${2:-build-fuzz}"
sequence="${3:-kesp}"
case "$sequence" in
  kesp|ulmrik) ;;
  *) echo "tests/fuzz/run.sh: no fuzzing for the sequence '$sequence' (kesp, ulmrik)" >&2; exit 2 ;;
esac
cxx=""
for c in clang++-14 clang++; do
  if command -v "$c" >/dev/null; then cxx="$c"; break; fi
done
if [ -z "$cxx" ]; then
  echo "tests/fuzz/run.sh: no clang++ found (scripts/setup installs it)" >&2
  exit 2
fi
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMR_FUZZ=ON \
         -DMR_SANITIZE=ON -DMR_BUILD_TESTS=OFF -DMR_BUILD_BENCHMARKS=OFF &&
       cmake --build "$build" -j"$(nproc)" --target fuzz_kesp protocol_dict "$sequence"; } > "$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  exit 1
fi
"$build/tests/fuzz/protocol_dict" > "$build/protocol.dict"
mkdir -p "$build/corpus" "$build/artifacts"
status=0
plugin="$(find "$build/RuDaviduz" -name "$sequence.so" | head -n 1)"
KESP_FUZZ_PLUGIN="$plugin" ASAN_OPTIONS=detect_leaks=1 "$build/tests/fuzz/fuzz_kesp" -max_total_time="$seconds" -timeout=2 -detect_leaks=1 \
  -rss_limit_mb=2048 -dict="$build/protocol.dict" -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
  "$build/corpus" "tools/examples/$sequence" tests/fuzz/seeds > "$build/fuzz.log" 2>&1 || status=$?
grep -E '^#[0-9]+ *(DONE|INITED)|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb' \
  "$build/fuzz.log" || true
if [ "$status" -ne 0 ]; then
  echo "tests/fuzz/run.sh: the fuzzer failed (status $status); the end of $build/fuzz.log:" >&2
  tail -n 60 "$build/fuzz.log" >&2
  exit 1
fi
