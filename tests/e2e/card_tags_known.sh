#!/usr/bin/env bash
# Every card tag a sequence searches, at its registrations and in the handlers the card list
# calls, is one the card knows: the host driver's card list of the default protocol names none
# searched but unknown, apart from the tags below that the card does not model yet (a tag that
# becomes known must leave the list, so that it keeps being checked).
#
#   card_tags_known.sh SEQUENCE MRHOST PLUGIN
set -u
sequence=$1
mrhost=$2
plugin=$3
declare -A not_yet=(
  [marlo]="tx_ampl tx_man_ref_ampl"
  [quendo]="Phase_Enc_Rewinder allowed_delay angio_dyn_temporal_resolution"
  [sarvik]="coil_elements parametric_map"
  [ulmrik]="flt_prescan_normalize_prop_unfiltered_images"
)
output=$("$mrhost" "$plugin" --card-list --timeline none 2>&1)
line=$(grep -m1 '^card parameters searched but unknown:' <<<"$output")
if [[ -z $line ]]; then
  echo "FAIL: $sequence: no card list"
  tail -n 20 <<<"$output"
  exit 1
fi
unknown=$(tr ' ' '\n' <<<"${line#*: }" | grep -v '^none$' | sort | tr '\n' ' ')
expected=$(tr ' ' '\n' <<<"${not_yet[$sequence]:-}" | grep -v '^$' | sort | tr '\n' ' ')
if [[ $unknown != "$expected" ]]; then
  echo "FAIL: $sequence searches card tags the card does not know: '${unknown% }' (not modelled yet: '${expected% }')"
  exit 1
fi
echo "$sequence: every searched card tag is known${expected:+ but the ones not modelled yet: ${expected% }}"
