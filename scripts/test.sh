#!/usr/bin/env bash
# Builds every target and runs every test: native, under AddressSanitizer and
# UndefinedBehaviorSanitizer, the 32-bit Windows build (.x32, test programs
# and nyx-stage.exe) under Wine, and the libFuzzer targets (clang) for a
# fixed number of runs each. The Windows integration tests use the native
# nyx-sim, so the native build comes first.
#   scripts/test.sh                 everything
#   scripts/test.sh native win32    chosen presets only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
presets=(native asan win32 fuzz)
if [ $# -gt 0 ]; then presets=("$@"); fi

for preset in "${presets[@]}"; do
  echo "== build $preset" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

stop_wine() { WINEPREFIX="$PWD/build/win32/wineprefix" wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

status=0
for preset in "${presets[@]}"; do
  echo "== test $preset" >&2
  repeat=()
  # LeakSanitizer's tracer can itself crash at a process's exit on a loaded
  # machine ("LeakSanitizer has encountered a fatal error"), failing a test
  # that found nothing: the sanitized suite gives a failed test one more run
  # (a test that fails every time still fails).
  # Under Wine, the end-to-end cases that compare what was read with the
  # simulator's log after a purge depend on when the simulator notices the
  # purge, which a machine loaded by the parallel run can delay: they get
  # the same second run.
  if [ "$preset" = asan ] || [ "$preset" = win32 ]; then repeat=(--repeat until-pass:2); fi
  ctest --preset "$preset" -j "$jobs" "${repeat[@]}" || status=1
done
if [ $status -ne 0 ]; then echo "test.sh: some tests failed" >&2; fi
exit $status
