#!/usr/bin/env bash
# Walks the commands of the README's "Commands" section in order, as a new user types them from
# the repository's root, on a fresh build folder: every command block line (four blanks in) and
# every `scripts/main ...` command quoted in the text, except the whole test run
# and the fuzzing (scripts/test, tests/fuzz/run.sh), which have build folders of their own.
# A command passes when it exits 0 and, unless it prints the usage, ends with "result: ok".
#
#   walk.sh BUILD_DIR [README]
#
# BUILD_DIR is removed first, then built by the README's first scripts/main, and removed at the end; "build/" in the
# commands stands for it and "/tmp/" for a scratch folder. MR_JOBS sets the build's job count.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
build=$1
readme=${2:-$root/README.md}
case $build in /*) ;; *) build="$PWD/$build" ;; esac
scratch=$(mktemp -d)
rm -rf "$build"
trap 'rm -rf "$scratch" "$build"' EXIT # a full build folder is large

# The commands, in the order the section gives them.
mapfile -t commands < <(awk '
  /^## / { inside = ($0 == "## Commands"); next }
  !inside { next }
  /^    [^ ]/ { sub(/^    /, ""); print; next }
  {
    line = $0
    while (match(line, /`scripts\/main[^`]*`/)) {
      print substr(line, RSTART + 1, RLENGTH - 2)
      line = substr(line, RSTART + RLENGTH)
    }
  }' "$readme")

fail=0
ran=0
cd "$root" || exit 2
for c in "${commands[@]}"; do
  case $c in scripts/test* | tests/fuzz/*) continue ;; esac
  cmd=${c//\/tmp\//$scratch/}
  [[ $cmd == build/* ]] && cmd="$build/${cmd#build/}"
  ran=$((ran + 1))
  echo "walk: $c"
  output=$(MR_BUILD_DIR="$build" bash -c "$cmd" 2>&1)
  status=$?
  last=$(tail -n 1 <<<"$output")
  if [[ $status != 0 ]]; then
    echo "FAIL: exit status $status: $c"
    echo "$output" | tail -n 30
    fail=1
  elif [[ $c != *--help* && $last != "result: ok" ]]; then
    echo "FAIL: the last line is '$last', not 'result: ok': $c"
    fail=1
  fi
done
if [[ $ran == 0 ]]; then
  echo "FAIL: no command found in the Commands section of $readme"
  fail=1
fi
echo "walk: $ran commands"
exit $fail
