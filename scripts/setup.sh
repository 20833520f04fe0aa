#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Non-interactive; does nothing when everything is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 wine wine32:i386
  libreadline-dev nlohmann-json3-dev
  gnuplot-nox
  libfftw3-dev python3 python3-numpy python3-scipy
  libedf-dev libsoxr-dev libcli11-dev
  python3-mne python3-biosig biosig-tools python3-pandas
  util-linux procps gdb
  zip
  libboost-dev chromium
)
# Node.js and npm: the page's charting library and the browser tests' driver
# (tools/view/package.json). A machine that has them already (say from
# NodeSource, whose nodejs includes npm) keeps its own.
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The npm packages, exactly as package-lock.json pins them; again only when
# the lock file changed since the last install.
npm_install() {
  local dir=tools/view
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.nyx-installed-lock" 2>/dev/null; then
    echo "setup: npm ci in $dir" >&2
    (cd "$dir" && npm ci --no-audit --no-fund >/dev/null)
    cp "$dir/package-lock.json" "$dir/node_modules/.nyx-installed-lock"
  fi
}
cd "$(dirname "$0")/.."

if [ ${#missing[@]} -eq 0 ]; then npm_install; exit 0; fi

echo "setup: installing ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
npm_install
