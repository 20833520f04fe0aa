#!/usr/bin/env bash
# A fuzzing campaign: N new inputs per target, spread over parallel
# processes, then what they found folded into the committed corpus,
# minimised (libFuzzer's -merge=1 keeps the smallest set of inputs that
# covers what the old corpus and the new inputs cover).
#
#   fuzz/campaign.sh --runs 10000000 --jobs 8            every target
#   fuzz/campaign.sh --runs 1000000 --jobs 4 fuzz_call_e2
#   fuzz/campaign.sh --bin DIR ...                       binaries built in DIR
#   fuzz/campaign.sh --no-merge ...                      leave the corpus as it is
#
# Prints one line per target: inputs run, seconds, inputs per second, the
# corpus before and after. A crash, sanitizer report, leak, timeout or
# out-of-memory in any process fails the campaign; its input and log are
# kept under build/fuzz/findings/campaign/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
runs=1000000
jobs=$(nproc 2>/dev/null || echo 2)
bin=""
merge=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --no-merge) merge=0; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    -*) echo "campaign.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ -z "$bin" ]; then
  (cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$jobs")
  bin="$root/build/fuzz/fuzz"
fi
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$bin"/fuzz_*_e[12]; do [ -x "$f" ] && targets+=("$(basename "$f")"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "campaign.sh: no fuzz targets in $bin" >&2; exit 1; }

findings="$(dirname "$bin")/findings/campaign"
mkdir -p "$findings"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
per_job=$(( (runs + jobs - 1) / jobs ))

status=0
for t in "${targets[@]}"; do
  surface="${t#fuzz_}"; surface="${surface%_e[12]}"
  corpus="$here/$surface/corpus"
  work="$(mktemp -d)"
  before=$(find "$corpus" -type f | wc -l)
  start=$(date +%s%N)
  pids=()
  for j in $(seq 1 "$jobs"); do
    mkdir -p "$work/new$j"
    # Each process starts from the committed corpus and writes what it
    # finds into a folder of its own; seeds differ by process.
    "$bin/$t" -runs="$per_job" -seed="$j" -timeout=30 -rss_limit_mb=3072 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$findings/$t-" \
      "$work/new$j" "$corpus" >"$work/log$j" 2>&1 &
    pids+=($!)
  done
  failed=0
  for j in "${!pids[@]}"; do
    if ! wait "${pids[$j]}"; then failed=1; cp "$work/log$((j + 1))" "$findings/$t-job$((j + 1)).log"; fi
  done
  secs=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
  execs=0
  for j in $(seq 1 "$jobs"); do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log$j" | tail -1)
    execs=$(( execs + ${n:-0} ))
  done
  after=$before
  if [ $failed -eq 0 ] && [ $merge -eq 1 ]; then
    merged="$work/merged"; mkdir -p "$merged"
    "$bin/$t" -merge=1 -timeout=30 -rss_limit_mb=3072 -max_len=65536 "$merged" "$corpus" "$work"/new* \
      >"$work/merge.log" 2>&1 || { failed=1; cp "$work/merge.log" "$findings/$t-merge.log"; }
    if [ $failed -eq 0 ]; then
      find "$corpus" -type f -not -name 'seed-*' -delete
      cp -n "$merged"/* "$corpus"/ 2>/dev/null || true
      after=$(find "$corpus" -type f | wc -l)
    fi
  fi
  rate=$(awk -v n="$execs" -v s="$secs" 'BEGIN { printf "%d", (s > 0) ? n / s : 0 }')
  if [ $failed -eq 0 ]; then
    printf '%s: %d inputs in %.0f s over %d processes, %d inputs/s, corpus %d -> %d files\n' \
      "$t" "$execs" "$secs" "$jobs" "$rate" "$before" "$after"
  else
    status=1
    echo "$t: FINDING after $execs inputs (logs in $findings)" >&2
    grep -h -m1 -E 'ERROR: |runtime error|Timeout|out-of-memory|not clean|left open' "$findings/$t-"*.log >&2 || true
  fi
  rm -rf "$work"
done
exit $status
