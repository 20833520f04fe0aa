#!/usr/bin/env bash
# The main job: builds the native plug-in and stage, then runs one whole
# measurement through nyx-stage against the stage's built-in simulated
# device (no hardware needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
mkdir -p out
cd out
exec ../build/native/bin/nyx-stage --sim COM1 ../examples/measurement.ls
