#!/usr/bin/env bash
# Runs the libFuzzer targets: each replays its committed corpus
# (fuzz/<surface>/corpus) and then tries a fixed number of new inputs.
# Any crash, sanitizer report, leak, timeout or out-of-memory fails the run;
# the input that caused it is kept under build/fuzz/findings/.
#
#   fuzz/run.sh                         build (preset "fuzz") and run every target
#   fuzz/run.sh --runs 200000 TARGET..  more inputs, chosen targets
#   fuzz/run.sh --time 3600 TARGET      run for an hour instead of a count
#   fuzz/run.sh --bin DIR ...           use binaries already built in DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
runs=20000
time_limit=0
bin=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --time) time_limit="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

. "$here/common.sh"
fuzz_prepare

findings="$(dirname "$bin")/findings"
mkdir -p "$findings"

status=0
for t in "${targets[@]}"; do
  surface="${t#fuzz_}"; surface="${surface%_e[12]}"
  corpus="$here/$surface/corpus"
  work="$(mktemp -d)"   # new inputs go here, the committed corpus stays as it is
  log="$findings/$t.log"
  args=(-timeout=30 -rss_limit_mb=3072 -max_len=65536 -print_final_stats=1
        -artifact_prefix="$findings/$t-")
  if [ "$time_limit" -gt 0 ]; then args+=(-max_total_time="$time_limit"); else args+=(-runs="$runs"); fi
  start=$(date +%s)
  if "$bin/$t" "${args[@]}" "$work" "$corpus" >"$log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "$t: ${execs:-?} inputs, no finding ($(( $(date +%s) - start )) s)"
  else
    status=1
    echo "$t: FINDING (log $log)" >&2
    grep -m1 -E 'ERROR: |runtime error|Timeout|out-of-memory|not clean|left open' "$log" >&2 || tail -20 "$log" >&2
    ls "$findings/$t-"* 2>/dev/null >&2 || true
  fi
  rm -rf "$work"
done
exit $status
