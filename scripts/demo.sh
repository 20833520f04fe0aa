#!/usr/bin/env bash
# The main job: builds the native plug-ins and the stage, then runs one
# whole measurement (examples/measurement.ls) through nyx-stage against the
# stage's built-in simulated device on COM1 (no hardware needed). The
# capture file, the three pictures and the recording exported as EDF+ and
# CSV (session.edf, session.csv) land in out/.
#
#   bash scripts/demo.sh --view   records for ten minutes (examples/live.ls)
#                                 and shows it live in the browser: open the
#                                 address nyx-view prints; Ctrl-C ends both
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
echo "== building (native)" >&2
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)" \
  --target nyx-stage nyx-view NyxScript2 NyxScript >/dev/null
mkdir -p out
cd out
if [ "${1:-}" = "--view" ]; then
  echo "== recording from the simulated device; the live view's address follows" >&2
  exec ../build/native/bin/nyx-stage --sim COM1 --view ../examples/live.ls
fi
rm -f NyxData.txt channels.png spectrum.png histogram.png session.edf session.csv
echo "== measuring: ten seconds on the simulated device" >&2
../build/native/bin/nyx-stage --sim COM1 ../examples/measurement.ls
for f in NyxData.txt channels.png spectrum.png histogram.png session.edf session.csv; do
  [ -s "$f" ] || { echo "demo: out/$f was not written" >&2; exit 1; }
done
echo "== out/: NyxData.txt (capture file), channels.png, spectrum.png, histogram.png," >&2
echo "   session.edf (EDF+: EDFbrowser, MNE), session.csv (time and one column per channel)" >&2
