#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix kept inside the build tree.
# scripts/wine-com.sh --up starts the prefix: the first call creates it
# (about 10 s); its wineserver is kept alive (-p) so later Wine processes
# start in a few hundredths of a second, and the prefix is up before any
# port is mapped (tests map theirs with scripts/wine-com.sh too).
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
bash "$(dirname "$0")/../scripts/wine-com.sh" --quiet --prefix "$prefix" --up
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$exe" "$@"
