#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix kept inside the build tree.
# The first call creates the prefix (about 4 s); a wineserver is kept alive
# (-p) so later Wine processes start in a few hundredths of a second.
# Environment: NYX_WINEPREFIX overrides the prefix location.
set -euo pipefail
exe="$1"; shift
if [ -n "${NYX_WINEPREFIX:-}" ]; then
  prefix="$NYX_WINEPREFIX"
else
  # <build>/tests/x.exe or <build>/bin/x.exe -> <build>/wineprefix
  dir=$(cd "$(dirname "$exe")/.." && pwd)
  prefix="$dir/wineprefix"
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
# Everything Wine starts in the background (the wineserver, its services)
# must not inherit our standard output: CTest would wait for that pipe to
# close until its timeout.
(
  flock 9
  if [ ! -f "$prefix/.nyx-ready" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    # (bounded: a persistent server started by someone else never exits)
    timeout 60 wineserver -w </dev/null >/dev/null 2>&1 9>&- || true
    touch "$prefix/.nyx-ready"
  fi
  # A persistent server, and the services booted under it, outlive this run;
  # none of them may keep the lock descriptor.
  wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
  wineboot </dev/null >/dev/null 2>&1 9>&- || true
) 9>"$prefix.lock"
exec wine "$exe" "$@"
