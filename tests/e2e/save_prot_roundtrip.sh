#!/usr/bin/env bash
# One protocol for both drivers: every example protocol of a sequence, and its default protocol
# adapted (--adapt, as the host takes it), goes through the host driver with --save-prot; the
# measurement driver then plays the saved file. Both timelines
# (the effective protocol at their head, every block and event) must be identical, and the
# protocol lines of the dump must be the saved file's keys and values.
#
#   save_prot_roundtrip.sh SEQUENCE EXAMPLES_DIR MRHOST MRMEAS
set -u
sequence=$1
examples=$2
mrhost=$3
mrmeas=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

fail=0
count=0
for example in default "$examples"/*.json; do
  name=$(basename "$example" .json)
  count=$((count + 1))
  if [[ $example == default ]]; then
    given=(--adapt)
  else
    given=(--prot "$example")
  fi
  if ! "$mrhost" "$sequence" "${given[@]}" --save-prot "$out/$name.json" \
       --timeline "dump=$out/$name.host" >"$out/$name.host.log" 2>&1; then
    echo "FAIL $name: the host driver failed"; tail -n 20 "$out/$name.host.log"; fail=1; continue
  fi
  if ! "$mrmeas" --prot "$out/$name.json" --timeline "dump=$out/$name.meas" >"$out/$name.meas.log" 2>&1; then
    echo "FAIL $name: the measurement driver failed on the saved protocol"; tail -n 20 "$out/$name.meas.log"
    fail=1; continue
  fi
  if ! cmp -s "$out/$name.host" "$out/$name.meas"; then
    echo "FAIL $name: the timelines differ"; diff "$out/$name.host" "$out/$name.meas" | head -n 20; fail=1
  fi
  # "  "key": value," in the file is "P key=value" in the dump (the marker of a saved file aside).
  grep -v '^  "savedProtocol": ' "$out/$name.json" | sed -n 's/^  "\([^"]*\)": \(.*\)$/P \1=\2/p' | sed 's/,$//' >"$out/$name.file-keys"
  grep '^P ' "$out/$name.host" >"$out/$name.dump-keys"
  if ! cmp -s "$out/$name.file-keys" "$out/$name.dump-keys"; then
    echo "FAIL $name: the saved protocol and the dump's protocol lines differ"
    diff "$out/$name.file-keys" "$out/$name.dump-keys" | head -n 20; fail=1
  fi
  [[ $fail == 0 ]] && echo "ok $name"
done
if [[ $count == 1 ]]; then
  echo "FAIL: no example protocol in $examples"; fail=1
fi
exit $fail
