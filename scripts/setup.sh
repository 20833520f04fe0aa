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
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
