#!/usr/bin/env bash
# A fuzzing campaign: N new inputs per target, spread over parallel
# processes, then what they found folded into the committed corpus, and
# the corpus minimised. Both editions of a surface share its corpus
# (fuzz/<surface>/corpus), so the minimised corpus is the union, over the
# editions built, of the smallest set of inputs that covers what that
# edition's target reaches (libFuzzer's -merge=1), plus the hand-made
# seeds.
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
. "$here/common.sh"
fuzz_prepare

findings="$(dirname "$bin")/findings/campaign"
mkdir -p "$findings"
per_job=$(( (runs + jobs - 1) / jobs ))

status=0
surfaces=()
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
    # Adds the new inputs that reach something the corpus does not; removes nothing.
    "$bin/$t" -merge=1 -timeout=30 -rss_limit_mb=3072 -max_len=65536 "$corpus" "$work"/new* \
      >"$work/merge.log" 2>&1 || { failed=1; cp "$work/merge.log" "$findings/$t-merge.log"; }
    after=$(find "$corpus" -type f | wc -l)
    [[ " ${surfaces[*]} " == *" $surface "* ]] || surfaces+=("$surface")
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

# Minimise each surface's corpus for every edition built, keep the union.
for surface in "${surfaces[@]}"; do
  [ $status -eq 0 ] || break
  corpus="$here/$surface/corpus"
  work="$(mktemp -d)"
  before=$(find "$corpus" -type f | wc -l)
  for t in "$bin"/fuzz_"$surface"_e[12]; do
    [ -x "$t" ] || continue
    mkdir -p "$work/min-$(basename "$t")"
    "$t" -merge=1 -timeout=30 -rss_limit_mb=3072 -max_len=65536 "$work/min-$(basename "$t")" "$corpus" \
      >"$work/min.log" 2>&1 || { status=1; cp "$work/min.log" "$findings/$surface-minimise.log"; }
  done
  if [ $status -eq 0 ]; then
    # The minimised sets are named by content (SHA-1), as the corpus is.
    mkdir -p "$work/keep"
    cp "$corpus"/seed-* "$work/keep"/ 2>/dev/null || true
    for d in "$work"/min-*; do cp -n "$d"/* "$work/keep"/ 2>/dev/null || true; done
    find "$corpus" -type f -delete
    cp "$work/keep"/* "$corpus"/
    echo "$surface: corpus minimised for $(ls -d "$work"/min-* | wc -l) editions, $before -> $(find "$corpus" -type f | wc -l) files"
  fi
  rm -rf "$work"
done
exit $status
