#!/usr/bin/env bash
# check_tables.sh GOLDEN_DIR XTRA STAGE_COMMAND...
# The method table the Xtra registers (written by the stage byte for byte)
# and its class information records must equal the golden copies.
set -u
golden=$1; xtra=$2; shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! "$@" --method-table "$xtra" > "$out/table" 2> "$out/err"; then
  echo "nyx-stage --method-table $xtra failed:"; cat "$out/err"; exit 1
fi
"$@" --class-info "$xtra" > "$out/info" 2>> "$out/err" || { echo "--class-info failed:"; cat "$out/err"; exit 1; }
status=0
if ! cmp "$golden/$xtra.msgtable" "$out/table"; then
  echo "method table of $xtra differs from the golden copy:"
  diff <(od -c "$golden/$xtra.msgtable") <(od -c "$out/table") | head -20
  status=1
fi
if ! diff "$golden/$xtra.classinfo" "$out/info"; then
  echo "class information records of $xtra differ"
  status=1
fi
exit $status
