#!/usr/bin/env bash
# Runs one end-to-end case through a driver and checks what a user sees.
#
#   run_case.sh CASE_FILE DRIVER BIN_DIR MRHOST [BUILD_DIR]
#
# DRIVER is "host" (MRHOST loads BIN_DIR/SEQUENCE.so) or "meas" (BIN_DIR/mrmeas_SEQUENCE runs).
# The case file holds lines of
#   driver: host|meas|both     which drivers run the case (default both)
#   sequence: NAME             the test sequence (default testseq)
#   system: NAME               one of the system's sequences instead: the host driver loads it by
#                              name, the measurement driver is its mrmeas_NAME in BUILD_DIR
#   plugin: PATH               host driver only: the plug-in to load instead of the sequence's
#   needs: TARGET              the build target the case runs on (CMake leaves the case out
#                              without it)
#   args: ARG...               further arguments, split at blanks
#   exit: N                    expected exit status (default 0)
#   expect: TEXT               a line of the output (stdout and stderr) contains TEXT
#   reject: TEXT               no line contains TEXT
#   stdout-reject: TEXT        no line of standard output (the report) contains TEXT
#   stderr: TEXT               a line of standard error contains TEXT
#   file: PATH TEXT            the file PATH exists and a line of it contains TEXT
# @DATA@ is replaced by the folder of the case's data files, @BIN@ by the build folder of the test
# sequences, @BUILD@ by the top build folder (where the system's plug-ins are) and @OUT@ by a
# fresh scratch folder. Lines starting with '#' are comments.
set -u

case_file=$1
driver=$2
bin_dir=$3
mrhost=$4
build_dir=${5:-}

data_dir=$(cd "$(dirname "$case_file")/../data" && pwd)
out_dir=$(mktemp -d)
trap 'rm -rf "$out_dir"' EXIT

subst() {
  local s=$1
  s=${s//@DATA@/$data_dir}
  s=${s//@BIN@/$bin_dir}
  s=${s//@BUILD@/$build_dir}
  s=${s//@OUT@/$out_dir}
  printf '%s' "$s"
}

want_driver=both
sequence=testseq
system=
plugin=
args=()
want_exit=0
expects=()
rejects=()
stdout_rejects=()
stderrs=()
files=()
while IFS= read -r line || [[ -n $line ]]; do
  [[ -z ${line//[[:space:]]/} || $line == \#* ]] && continue
  key=${line%%:*}
  val=${line#*:}
  val=${val# }
  val=$(subst "$val")
  case $key in
    driver) want_driver=$val ;;
    sequence) sequence=$val ;;
    system) system=$val ;;
    plugin) plugin=$val ;;
    needs) ;;
    args) read -r -a more <<<"$val"; args+=("${more[@]}") ;;
    exit) want_exit=$val ;;
    expect) expects+=("$val") ;;
    reject) rejects+=("$val") ;;
    stdout-reject) stdout_rejects+=("$val") ;;
    stderr) stderrs+=("$val") ;;
    file) files+=("$val") ;;
    *) echo "run_case: $case_file: unknown key '$key'"; exit 2 ;;
  esac
done <"$case_file"

if [[ $want_driver != both && $want_driver != "$driver" ]]; then
  echo "run_case: case is for the $want_driver driver only"
  exit 0
fi
if [[ -n $system && $driver == host ]]; then
  cmd=("$mrhost" "$system")
elif [[ -n $system ]]; then
  cmd=("$build_dir/RuDaviduz/MrImaging/seq/a_$system/mrmeas_$system")
elif [[ $driver == host ]]; then
  cmd=("$mrhost" "${plugin:-$bin_dir/$sequence.so}")
else
  cmd=("$bin_dir/mrmeas_$sequence")
fi

"${cmd[@]}" "${args[@]}" >"$out_dir/.stdout" 2>"$out_dir/.stderr"
status=$?
output=$(cat "$out_dir/.stdout" "$out_dir/.stderr")

fail=0
if [[ $status != "$want_exit" ]]; then
  echo "FAIL: exit status $status, expected $want_exit"
  fail=1
fi
for e in "${expects[@]}"; do
  if ! grep -qF -- "$e" <<<"$output"; then
    echo "FAIL: no line contains: $e"
    fail=1
  fi
done
for r in "${rejects[@]}"; do
  if grep -qF -- "$r" <<<"$output"; then
    echo "FAIL: a line contains: $r"
    fail=1
  fi
done
for r in "${stdout_rejects[@]}"; do
  if grep -qF -- "$r" "$out_dir/.stdout"; then
    echo "FAIL: a line of standard output contains: $r"
    fail=1
  fi
done
for e in "${stderrs[@]}"; do
  if ! grep -qF -- "$e" "$out_dir/.stderr"; then
    echo "FAIL: no line of standard error contains: $e"
    fail=1
  fi
done
for f in "${files[@]}"; do
  path=${f%% *}
  text=${f#* }
  if [[ ! -f $path ]]; then
    echo "FAIL: file $path was not written"
    fail=1
  elif ! grep -qF -- "$text" "$path"; then
    echo "FAIL: no line of $path contains: $text"
    fail=1
  fi
done
echo "command: ${cmd[*]} ${args[*]}"
echo "----- output -----"
echo "$output"
exit $fail
