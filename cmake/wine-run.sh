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
(
  flock 9
  if [ ! -f "$prefix/.nyx-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$prefix/.nyx-ready"
  fi
) 9>"$prefix.lock"
wineserver -p 2>/dev/null || true
exec wine "$exe" "$@"
