#!/usr/bin/env bash
# Allocation-failure sweep of every Lingo script in tests/ and examples/
# (see alloc_sweep.py). NYX_BIN chooses the build (native or asan).
set -euo pipefail
exec python3 "$(dirname "$0")/alloc_sweep.py" "$@"
