#!/usr/bin/env bash
# Maps a COM port of a Wine prefix to a serial device on this machine, so
# that a Windows program under Wine (nyx-stage.exe with the .x32 plug-ins)
# reaches the device as COMn.
#
#   scripts/wine-com.sh COMn DEVICE     map COMn (COM1 .. COM20) to DEVICE: a serial
#                                       port (/dev/ttyUSB0), a pseudo-terminal, or a
#                                       link to one (nyx-sim --link /tmp/nyx-com1);
#                                       waits up to 10 s for DEVICE to appear
#   scripts/wine-com.sh --unmap COMn    take the mapping away again
#   scripts/wine-com.sh --absent COMn PATH
#                                       map COMn to PATH, where no device is (tests of
#                                       a port that does not open: unmapped, Wine would
#                                       link it to a real /dev/ttyS* again)
#   scripts/wine-com.sh --up            only start the prefix
#   options: --prefix DIR (default $WINEPREFIX, else ~/.wine), --quiet
#
# What it does, in this order, and why:
# 1. Starts the prefix: makes it if it does not exist yet (wineboot -i:
#    about 10 s and 600 MB the first time), starts its wineserver for good
#    (wineserver -p) and boots it (wineboot), which returns once the prefix
#    is up. When a prefix starts, Wine's mount manager links dosdevices/com1,
#    com2, ... to the serial devices it finds (/dev/ttyS0, ... ttyUSB*,
#    ttyACM*), replacing what was there: a link made before the prefix was
#    up is lost without a word, and the program then talks to a silent port.
# 2. Records the mapping where the mount manager looks first
#    (HKLM\Software\Wine\Ports, value COMn = DEVICE), so the prefix keeps it
#    when it starts again, and links dosdevices/comn -> DEVICE for now.
# 3. Checks, after one more Wine process has run, that the link still points
#    at DEVICE and that DEVICE is a character device, then says what it did.
# Exit status: 0 done, 1 it could not be done (the message says why), 2 bad
# command line.
set -uo pipefail

me="wine-com.sh"
prefix="${WINEPREFIX:-$HOME/.wine}"
quiet=0
action=map
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) [ $# -ge 2 ] || { echo "$me: --prefix needs a folder" >&2; exit 2; }; prefix="$2"; shift ;;
    --quiet) quiet=1 ;;
    --up) action=up ;;
    --unmap) action=unmap ;;
    --absent) action=absent ;;
    -h|--help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) echo "$me: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) args+=("$1") ;;
  esac
  shift
done

say() { [ "$quiet" -eq 1 ] || echo "$me: $*"; }
fail() { echo "$me: $*" >&2; exit 1; }
usage() { echo "$me: $* (see --help)" >&2; exit 2; }

case "$action" in
  map) [ ${#args[@]} -eq 2 ] || usage "give a port and a device: $me COM1 /dev/ttyUSB0" ;;
  unmap) [ ${#args[@]} -eq 1 ] || usage "give the port to unmap: $me --unmap COM1" ;;
  absent) [ ${#args[@]} -eq 2 ] || usage "give a port and a path: $me --absent COM1 /tmp/no-port" ;;
  up) [ ${#args[@]} -eq 0 ] || usage "--up takes no port" ;;
esac

# COMn -> n; the Xtras open COM1 .. COM20 only (the first edition COM1 .. COM10).
port_number() {
  local p="${1^^}"
  case "$p" in
    COM[1-9]|COM1[0-9]|COM20) echo "${p#COM}" ;;
    COM[1-9][0-9]*) usage "$1: the Xtras open only COM1 .. COM20 (NyxScript, the first edition, COM1 .. COM10)" ;;
    *) usage "not a port name: '$1' (COM1 .. COM20)" ;;
  esac
}

command -v wine >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1 ||
  fail "Wine is not installed (Debian: sudo apt-get install wine wine32:i386, or bash scripts/setup.sh)"
case "$prefix" in /*) ;; *) prefix="$PWD/$prefix" ;; esac
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Runs a Wine command with none of our descriptors: the wineserver and the
# services it starts outlive this script, and a test harness waiting for
# our output to end would otherwise wait for them.
quietly() { "$@" </dev/null >/dev/null 2>&1 9>&-; }

start_prefix() {
  mkdir -p "$(dirname "$prefix")" || fail "cannot make the folder of $prefix"
  (
    # One at a time: parallel tests share the prefix.
    flock 9
    if [ ! -f "$prefix/.nyx-ready" ]; then
      [ -d "$prefix/drive_c" ] || say "making the Wine prefix $prefix (once, about 10 s)"
      quietly wineboot -i || true
      # Bounded: a persistent server started by someone else never exits.
      quietly timeout 60 wineserver -w || true
      [ -d "$prefix/drive_c" ] || exit 1
      touch "$prefix/.nyx-ready"
    fi
    quietly wineserver -p || true
    quietly wineboot || true
  ) 9>"$prefix.lock" || fail "Wine could not make or start the prefix $prefix"
  [ -d "$prefix/dosdevices" ] || fail "$prefix is not a Wine prefix (no dosdevices folder)"
}

ports_key='HKLM\Software\Wine\Ports'

# What can be checked without Wine first: starting a prefix takes a while.
n=""
device=""
if [ "$action" != up ]; then
  n=$(port_number "${args[0]}") || exit $?
fi
if [ "$action" = map ] || [ "$action" = absent ]; then
  device="${args[1]}"
  case "$device" in /*) ;; *) device="$PWD/$device" ;; esac
fi
if [ "$action" = absent ]; then
  [ -e "$device" ] && fail "$device exists: --absent maps a port to a path where nothing is"
fi
if [ "$action" = map ]; then
  # A simulator just started in the background makes its link a moment
  # later: wait for it, 10 s at most.
  for _ in $(seq 100); do
    [ -e "$device" ] && break
    sleep 0.1
  done
  [ -e "$device" ] || fail "$device does not exist (start the simulator or plug the adapter in first)"
  [ -c "$device" ] || fail "$device is not a serial device (a character device or a link to one)"
  [ -r "$device" ] && [ -w "$device" ] ||
    fail "$device cannot be opened for reading and writing by $(id -un) (a serial port: join the dialout group)"
fi

start_prefix
stop_hint="its wineserver keeps running; WINEPREFIX=$prefix wineserver -k stops it"

case "$action" in
  up)
    say "the prefix $prefix is up ($stop_hint)"
    ;;
  unmap)
    quietly wine reg delete "$ports_key" /v "COM$n" /f || true
    rm -f "$prefix/dosdevices/com$n"
    say "COM$n is no longer mapped in $prefix (Wine links it to its own default when the prefix starts again)"
    ;;
  map|absent)
    link="$prefix/dosdevices/com$n"
    quietly wine reg add "$ports_key" /v "COM$n" /t REG_SZ /d "$device" /f ||
      fail "Wine could not record COM$n = $device in the registry of $prefix"
    ln -sfn "$device" "$link" || fail "cannot link $link"
    # One more Wine process in the prefix, then the link must still be ours.
    quietly wine reg query "$ports_key" /v "COM$n" || fail "Wine lost the registry entry COM$n of $prefix"
    [ "$(readlink "$link")" = "$device" ] ||
      fail "Wine replaced the link: $link -> $(readlink "$link"), not $device"
    if [ "$action" = absent ]; then
      say "COM$n -> $device (nothing there: the port does not open) in $prefix, checked"
      exit 0
    fi
    [ -c "$link" ] || fail "$link -> $device, which is no longer a serial device"
    resolved=$(readlink -f "$device")
    shown="$device"
    [ "$resolved" != "$device" ] && shown="$device (now $resolved)"
    say "COM$n -> $shown in $prefix, checked; kept for the next start of the prefix too ($stop_hint)"
    ;;
esac
exit 0
