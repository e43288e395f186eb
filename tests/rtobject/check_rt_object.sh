#!/usr/bin/env bash
# check_rt_object.sh NM OBJECT: fails when the real-time object defines or needs host-only code
# (the card-link templates _search<>/_create<>, not the standard library's _M_create<>).
set -u
nm="$1"
obj="$2"
symbols=$("$nm" -C "$obj") || { echo "cannot read $obj"; exit 1; }
status=0
for entry in fSEQInit fSEQPrep fSEQCheck fSEQRun; do
  if ! grep -Eq " T $entry\$" <<<"$symbols"; then
    echo "missing global entry point $entry"
    status=1
  fi
done
host_only=$(grep -Ei 'MrUILink|(^|[^[:alnum:]])_search<|(^|[^[:alnum:]])_create<|fUIC|fSEQConvProt|regOpenKey|regCreateKey|regQueryValue|regSetValue|cSeqUT' <<<"$symbols")
if [ -n "$host_only" ]; then
  echo "host-only symbols in the real-time object:"
  echo "$host_only"
  status=1
fi
[ $status -eq 0 ] && echo "real-time object $obj: entry points present, no host-only code"
exit $status
