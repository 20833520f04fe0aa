#!/usr/bin/env bash
# Inputs per second of each fuzz target: each round runs every target for
# a fixed time from its committed corpus (the replay included), one process
# at a time. With --base DIR, the same targets built elsewhere (an older
# commit, say) run in the same rounds, alternating with these, and each
# round's ratio is printed: on a shared machine only a ratio measured side
# by side means anything.
#
#   fuzz/rate.sh                               build preset "fuzz", 3 rounds of 20 s
#   fuzz/rate.sh --bin DIR --base OLD/fuzz --seconds 30 --rounds 5 fuzz_call_e2
#
# Output: one line per target and round, then per target the median,
# smallest and largest inputs per second (and ratio).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
seconds=20
rounds=3
bin=""
base=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    -*) echo "rate.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
. "$here/common.sh"
fuzz_prepare

# rate BINARY CORPUS: inputs per second of one timed run.
rate() {
  local work log start n
  work="$(mktemp -d)"; log="$work/log"; mkdir "$work/new"
  start=$(date +%s%N)
  "$1" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -max_len=65536 -print_final_stats=1 \
    "$work/new" "$2" >"$log" 2>&1 || { echo "rate.sh: $1 failed (log kept in $log)" >&2; return 1; }
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  awk -v n="${n:-0}" -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.0f", n / ((b - a) / 1e9) }'
  rm -rf "$work"
}

summary=()
for t in "${targets[@]}"; do
  surface="${t#fuzz_}"; surface="${surface%_e[12]}"
  corpus="$here/$surface/corpus"
  new=(); old=()
  for r in $(seq 1 "$rounds"); do
    a=$(rate "$bin/$t" "$corpus")
    new+=("$a")
    if [ -n "$base" ]; then
      b=$(rate "$base/$t" "$corpus")
      old+=("$b")
      echo "$t round $r: $a inputs/s, base $b, ratio $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')"
    else
      echo "$t round $r: $a inputs/s"
    fi
  done
  stats() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "median %d, min %d, max %d", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
  line="$t: $(stats "${new[@]}") inputs/s"
  if [ -n "$base" ]; then
    ratios=()
    for i in "${!new[@]}"; do ratios+=("$(awk -v a="${new[$i]}" -v b="${old[$i]}" 'BEGIN { printf "%.2f", a / b }')"); done
    line+="; base $(stats "${old[@]}"); ratio $(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "median %.2f, min %.2f, max %.2f", v[int((NR + 1) / 2)], v[1], v[NR] }')"
  fi
  summary+=("$line")
done
echo "== summary ($rounds rounds of $seconds s per target)"
printf '%s\n' "${summary[@]}"
