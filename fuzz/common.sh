# What the fuzz scripts (run.sh, rate.sh, campaign.sh) share; sourced, with
# $root (the repository), $bin (a folder of built targets, or empty) and
# $targets (the names asked for, maybe none) set.
#   fuzz_prepare: builds preset "fuzz" when $bin is empty and takes its
#   folder; with no targets named, takes every fuzz_*_eN built there; sets
#   the sanitizer options of every run (a caller's own stay).
fuzz_prepare() {
  local me f
  me="$(basename "$0")"
  if [ -z "$bin" ]; then
    (cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)")
    bin="$root/build/fuzz/fuzz"
  fi
  if [ ${#targets[@]} -eq 0 ]; then
    for f in "$bin"/fuzz_*_e[12]; do [ -x "$f" ] && targets+=("$(basename "$f")"); done
  fi
  if [ ${#targets[@]} -eq 0 ]; then echo "$me: no fuzz targets in $bin" >&2; exit 1; fi
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
}
