#!/usr/bin/env bash
# Builds the release and writes the two packages into dist/:
#   NyxScript-<version>-win32.zip         stripped NyxScript2.x32 and NyxScript.x32
#                                         in Xtras/, the Windows programs beside
#                                         them (win32_programs below), INSTALL.txt
#                                         and the example scripts with CR LF line
#                                         ends (Notepad), README.md, docs/, examples/
#   NyxScript-<version>-linux-x86_64.tar.gz
#                                         the .so plug-ins in Xtras/, nyx-stage,
#                                         nyx-sim, nyx-export, nyx-view, the same texts
# Each unpacks into one folder of the package's name. <version> is the text
# the plug-in reports in its version line ("8.5.2.r1"), read from the build
# tree's VERSION file, which CMake writes from project(VERSION).
#
#   scripts/package.sh                  build the presets native and win32, write both
#   scripts/package.sh linux            only the tarball (win32: only the zip)
#   scripts/package.sh --no-build --native DIR --win32 DIR --out DIR [linux|win32]...
#                                       package existing build trees (the package tests)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=1
native="$root/build/native"
win32="$root/build/win32"
out="$root/dist"
kinds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --native) native="$2"; shift ;;
    --win32) win32="$2"; shift ;;
    --out) out="$2"; shift ;;
    linux|win32) kinds+=("$1") ;;
    *) echo "package.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done
[ ${#kinds[@]} -gt 0 ] || kinds=(linux win32)

fail() { echo "package.sh: $*" >&2; exit 1; }

# The programs of the zip, built by the win32 preset into bin/ (the tools
# that need Linux, and why, are listed in scripts/package/INSTALL-win32.txt).
# A Windows program joins the zip by its name here (the build below makes
# it too) and in INSTALL-win32.txt's "What is in this folder".
win32_programs=(nyx-stage nyx-view)

# A text file with CR LF line ends (once: lines already ending in CR stay).
crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1" >"$1.crlf" && mv "$1.crlf" "$1"; }

if [ $build -eq 1 ]; then
  bash "$root/scripts/setup.sh"
  # At most 6 jobs unless CMAKE_BUILD_PARALLEL_LEVEL says otherwise: the
  # build machine is often shared.
  jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(n=$(nproc 2>/dev/null || echo 2); [ "$n" -gt 6 ] && n=6; echo "$n")}
  cd "$root"
  for kind in "${kinds[@]}"; do
    case "$kind" in
      linux) preset=native; targets=(NyxScript2 NyxScript nyx-stage nyx-sim nyx-export nyx-view) ;;
      win32) preset=win32; targets=(NyxScript2 NyxScript "${win32_programs[@]}") ;;
    esac
    echo "== build $preset" >&2
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}" >/dev/null
  done
fi

# The one version: every tree packaged must carry the same.
version=""
for kind in "${kinds[@]}"; do
  case "$kind" in linux) tree="$native" ;; win32) tree="$win32" ;; esac
  [ -f "$tree/VERSION" ] || fail "$tree is not a configured build tree (no VERSION)"
  v=$(cat "$tree/VERSION")
  [ -n "$version" ] && [ "$v" != "$version" ] && fail "build trees of different versions: $version and $v"
  version="$v"
done
case "$version" in
  *[!0-9A-Za-z.]*|"") fail "unusable version text '$version'" ;;
esac

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# INSTALL.txt, README.md, docs and examples into folder $1; $2 is the
# install text for the package.
common_files() {
  local dir="$1" install="$2"
  sed "s/@VERSION@/$version/g" "$root/scripts/package/$install" >"$dir/INSTALL.txt"
  cp "$root/README.md" "$dir/"
  mkdir -p "$dir/docs"
  cp "$root/docs/methods.md" "$root/docs/guide.md" "$root/docs/architecture.md" "$dir/docs/"
  cp -r "$root/examples" "$dir/examples"
  # Files a run of the examples leaves behind are not part of them.
  rm -f "$dir"/examples/*.png "$dir"/examples/*.edf "$dir"/examples/*.csv \
    "$dir"/examples/{NyxData,NyxTemp,long_session,replayed}.txt
}

need() {
  [ -f "$1" ] || fail "missing $1 (build it first, or run without --no-build)"
}

for kind in "${kinds[@]}"; do
  case "$kind" in
    win32)
      name="NyxScript-$version-win32"
      dir="$stage/$name"
      mkdir -p "$dir/Xtras"
      for p in NyxScript2 NyxScript; do
        need "$win32/bin/Xtras/$p.x32"
        # Symbols and debug sections only: the export and import tables and
        # the version resource are kept as they are.
        i686-w64-mingw32-strip --strip-all -o "$dir/Xtras/$p.x32" "$win32/bin/Xtras/$p.x32"
      done
      for t in "${win32_programs[@]}"; do
        need "$win32/bin/$t.exe"
        i686-w64-mingw32-strip --strip-all -o "$dir/$t.exe" "$win32/bin/$t.exe"
      done
      common_files "$dir" INSTALL-win32.txt
      crlf "$dir/INSTALL.txt"
      for f in "$dir"/examples/*.ls; do crlf "$f"; done
      rm -f "$out/$name.zip"
      (cd "$stage" && zip -q -X -r "$out/$name.zip" "$name")
      echo "$out/$name.zip"
      ;;
    linux)
      name="NyxScript-$version-linux-$(uname -m)"
      dir="$stage/$name"
      mkdir -p "$dir/Xtras"
      for p in NyxScript2 NyxScript; do
        need "$native/bin/Xtras/$p.so"
        # --strip-unneeded keeps the dynamic symbols (the five exports).
        strip --strip-unneeded -o "$dir/Xtras/$p.so" "$native/bin/Xtras/$p.so"
      done
      for t in nyx-stage nyx-sim nyx-export nyx-view; do
        need "$native/bin/$t"
        strip -o "$dir/$t" "$native/bin/$t"
      done
      common_files "$dir" INSTALL-linux.txt
      rm -f "$out/$name.tar.gz"
      tar -C "$stage" --owner=0 --group=0 --numeric-owner -czf "$out/$name.tar.gz" "$name"
      echo "$out/$name.tar.gz"
      ;;
  esac
done
