#!/usr/bin/env bash
# Dumps the full timeline, the report and the export record of every sequence's default protocol
# (as declared and adapted) and of every example protocol, through both drivers, into a folder, so
# that two builds can be compared byte for byte.
#
#   tests/perf/compare_dumps.sh dump BUILD_DIR OUT_DIR      writes the dumps of one build
#   tests/perf/compare_dumps.sh compare DIR_A DIR_B         lists every file that differs (exit 1)
#
# Each run gives OUT_DIR/<sequence>/<protocol>.<driver>[.adapt].{timeline,expo,out,err,rc}.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
sequences=(kesp marlo quendo sarvik drumel ulmrik)

dump_one() { # build out seq name driver-binary driver-arg protocol-file-or-empty adapt
  local out=$1 seq=$2 name=$3 kind=$4 bin=$5 arg=$6 prot=$7 adapt=$8
  local base="$out/$seq/$name.$kind${adapt:+.adapt}"
  local args=()
  [[ -n $arg ]] && args+=("$arg")
  [[ -n $prot ]] && args+=(--prot "$prot")
  [[ -n $adapt ]] && args+=(--adapt)
  args+=(--timeline "dump=$base.timeline" --expo "$base.expo")
  local rc=0
  "$bin" "${args[@]}" >"$base.out" 2>"$base.err" || rc=$?
  echo "$rc" >"$base.rc"
}

dump() {
  local build=$1 out=$2
  local host="$build/tools/host_driver/mrhost"
  [[ -x $host ]] || { echo "no host driver in $build" >&2; exit 2; }
  for seq in "${sequences[@]}"; do
    local dir="$build/RuDaviduz/MrImaging/seq/a_$seq"
    local meas="$dir/mrmeas_$seq" plugin="$dir/$seq.so"
    [[ -x $meas && -f $plugin ]] || { echo "$seq is not built in $build" >&2; exit 2; }
    mkdir -p "$out/$seq"
    local protocols=("")
    for f in "$here/tools/examples/$seq"/*.json; do [[ -f $f ]] && protocols+=("$f"); done
    for prot in "${protocols[@]}"; do
      local name=default
      [[ -n $prot ]] && name=$(basename "$prot" .json)
      for adapt in "" 1; do
        dump_one "$out" "$seq" "$name" host "$host" "$plugin" "$prot" "$adapt" &
        dump_one "$out" "$seq" "$name" meas "$meas" "" "$prot" "$adapt" &
      done
      wait
    done
  done
  # The reports name the files they wrote: the folder itself is left out of the comparison.
  find "$out" -type f \( -name '*.out' -o -name '*.err' \) -exec sed -i "s#$out/##g" {} +
  echo "$(find "$out" -name '*.rc' | wc -l) runs dumped into $out"
}

compare() {
  local a=$1 b=$2
  if diff -rq "$a" "$b"; then
    echo "identical: $(find "$a" -type f | wc -l) files"
  else
    exit 1
  fi
}

case "${1:-}" in
dump) dump "$2" "$3" ;;
compare) compare "$2" "$3" ;;
*) sed -n '2,9p' "$0" >&2; exit 2 ;;
esac
