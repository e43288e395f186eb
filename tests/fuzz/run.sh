#!/usr/bin/env bash
# Fuzzes the protocol path of every sequence in tests/sequences.txt with libFuzzer for a bounded
# time and fails on any crash, sanitizer report, hang (2 s per input) or leak. Per sequence, two
# thirds of the time go to the host driver's session (fuzz_<seq>, the plug-in) and one third to
# the measurement driver's session (fuzz_meas_<seq>, the real-time object); each is seeded with
# the sequence's examples and tests/fuzz/seeds and given a dictionary of the protocol keys and the
# sequence's own. Builds its own clang configuration (MR_FUZZ) in a separate folder; the main
# build is not touched.
#   tests/fuzz/run.sh [SECONDS_PER_SEQUENCE] [BUILD_DIR] [SEQUENCE...]   (default 60 s, build-fuzz,
#                                                                         every listed sequence)
# The statistics of each run (executions per second, coverage) are at the end of
# BUILD_DIR/<target>.log; a failing input is saved in BUILD_DIR/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
build="${2:-build-fuzz}"
shift $(($# < 2 ? $# : 2))
cxx=""
for c in clang++-14 clang++; do
  if command -v "$c" >/dev/null; then cxx="$c"; break; fi
done
if [ -z "$cxx" ]; then
  echo "tests/fuzz/run.sh: no clang++ found (scripts/setup installs it)" >&2
  exit 2
fi
sequences=("$@")
if [ ${#sequences[@]} -eq 0 ]; then
  while IFS= read -r line; do
    # A listed sequence whose plug-in is not built yet is passed over.
    [[ $line =~ ^[a-z0-9_]+$ ]] && grep -qs "mr_add_sequence($line\b" "RuDaviduz/MrImaging/seq/a_$line/CMakeLists.txt" &&
      sequences+=("$line")
  done < tests/sequences.txt
fi
targets=(protocol_dict)
for seq in "${sequences[@]}"; do targets+=("fuzz_$seq" "fuzz_meas_$seq"); done
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMR_FUZZ=ON \
         -DMR_SANITIZE=ON -DMR_BUILD_TESTS=OFF -DMR_BUILD_BENCHMARKS=OFF &&
       cmake --build "$build" -j"${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"; } > "$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  exit 1
fi
failed=0
for seq in "${sequences[@]}"; do
  "$build/tests/fuzz/protocol_dict" "tools/examples/$seq" > "$build/$seq.dict"
  host_time=$((seconds * 2 / 3))
  for target in "fuzz_$seq" "fuzz_meas_$seq"; do
    time=$host_time
    [[ $target == fuzz_meas_* ]] && time=$((seconds - host_time))
    mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
    status=0
    seeds=(tests/fuzz/seeds)
    [ -d "tools/examples/$seq" ] && seeds+=("tools/examples/$seq")
    ASAN_OPTIONS=detect_leaks=1 "$build/tests/fuzz/$target" -max_total_time="$time" -timeout=2 -detect_leaks=1 \
      -rss_limit_mb=2048 -dict="$build/$seq.dict" -artifact_prefix="$build/artifacts/$target/" \
      -print_final_stats=1 "$build/corpus/$target" "${seeds[@]}" > "$build/$target.log" 2>&1 || status=$?
    echo "$target:"
    grep -E '^#[0-9]+ *(DONE|INITED)|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb' \
      "$build/$target.log" || true
    if [ "$status" -ne 0 ]; then
      echo "tests/fuzz/run.sh: $target failed (status $status); the end of $build/$target.log:" >&2
      tail -n 60 "$build/$target.log" >&2
      failed=1
    fi
  done
done
exit $failed
