#!/usr/bin/env bash
# The main job: builds the native plug-ins and the stage, then runs one
# whole measurement (examples/measurement.ls) through nyx-stage against the
# stage's built-in simulated device on COM1 (no hardware needed). The
# capture file and the three pictures land in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
echo "== building (native)" >&2
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)" \
  --target nyx-stage NyxScript2 NyxScript >/dev/null
mkdir -p out
cd out
rm -f NyxData.txt channels.png spectrum.png histogram.png
echo "== measuring: ten seconds on the simulated device" >&2
../build/native/bin/nyx-stage --sim COM1 ../examples/measurement.ls
echo "== out/: NyxData.txt (capture file), channels.png, spectrum.png, histogram.png" >&2
