#!/usr/bin/env bash
# Runs one end-to-end case (see it_cases.py); exit 77 skips.
set -u
if ! command -v python3 >/dev/null 2>&1; then
  echo "SKIP: python3 not found" >&2
  exit 77
fi
exec python3 "$(dirname "$0")/it_cases.py" "$@"
