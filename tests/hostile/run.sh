#!/usr/bin/env bash
# Runs the hostile inputs of one sequence through one driver and checks that each is refused:
# the driver ends with bad input (2) or a failed step (1, with a failed verdict), a line of its
# output names the value, and there is no crash, sanitizer report, hang or silent acceptance.
# Before the rows, the driver's --help must start with its usage (nothing is written while static
# objects are built).
#
#   run.sh SEQUENCE host|meas BUILD_DIR MRHOST TABLE...
#
# A table row is "ARGS | TEXT [| TEXT]...": ARGS are driver arguments (split at blanks; @DATA@ is
# the folder of this script's data/, @OUT@ a scratch folder), each TEXT a text some output line
# must contain. Lines starting with '#' are comments.
set -u
seq=$1
driver=$2
build=$3
mrhost=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
out_dir=$(mktemp -d)
trap 'rm -rf "$out_dir"' EXIT
seq_dir="$build/RuDaviduz/MrImaging/seq/a_$seq"
if [[ $driver == host ]]; then
  cmd=("$mrhost" "$seq_dir/$seq.so")
else
  cmd=("$seq_dir/mrmeas_$seq")
fi
limit=${HOSTILE_TIMEOUT:-60}
fail=0
rows=0

help=$("${cmd[@]}" --help 2>&1)
if [[ $help != usage:* ]]; then
  echo "FAIL: --help does not start with the usage:"
  head -n 3 <<<"$help"
  fail=1
fi

for table in "$@"; do
  lineno=0
  while IFS= read -r line || [[ -n $line ]]; do
    lineno=$((lineno + 1))
    [[ -z ${line//[[:space:]]/} || $line == \#* ]] && continue
    args_text=${line%%|*}
    want=${line#*|}
    want=${want# }
    args_text=${args_text//@DATA@/$here/data}
    args_text=${args_text//@OUT@/$out_dir}
    read -r -a args <<<"$args_text"
    rows=$((rows + 1))
    output=$(timeout "$limit" "${cmd[@]}" "${args[@]}" 2>&1)
    status=$?
    where="$(basename "$table"):$lineno ($args_text)"
    problem=
    if [[ $status == 124 ]]; then
      problem="no end within $limit s"
    elif [[ $status == 0 ]]; then
      problem="accepted (exit 0)"
    elif [[ $status != 1 && $status != 2 ]]; then
      problem="exit status $status"
    elif grep -qE 'runtime error:|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer' <<<"$output"; then
      problem="sanitizer report"
    elif grep -qx 'result: ok' <<<"$output"; then
      problem="the verdict says ok"
    elif [[ $status == 1 ]] && ! grep -q '^result: FAILED' <<<"$output"; then
      problem="exit 1 without a failed verdict"
    fi
    if [[ -z $problem ]]; then
      rest="$want | "
      while [[ -n $rest ]]; do
        text=${rest%% | *}
        rest=${rest#* | }
        if ! grep -qF -- "$text" <<<"$output"; then
          problem="no line names: $text"
          break
        fi
      done
    fi
    if [[ -n $problem ]]; then
      echo "FAIL: $where: $problem"
      sed 's/^/    /' <<<"$output" | tail -n 15
      fail=1
    fi
  done <"$table"
done
echo "$seq, $driver driver: $rows rows"
exit $fail
