#!/usr/bin/env python3
"""CPU cost of ReadNyxByte's wait under Wine, beside a busy-polling loop.

Runs nyx-stage.exe with NyxScript2.x32 under Wine against the native nyx-sim
on a pseudo-terminal (COM5 through the prefix's dosdevices), twice per line
condition:
  wait   ReadNyxByte(x, 4096): the plug-in's wait (idle-waiting poll), 5 s;
  busy   a Lingo loop over GetBufferCount for the same 5 s: one queue poll
         after the other, no pause (the reference, measured in the same run).
Line conditions: a silent device, and one that sends a frame every 100 ms.
CPU is the user+system time of the Wine process tree plus what the
wineserver spent meanwhile (every queue poll is a server call under Wine).

Usage: wine_wait.py <build/win32> <build/native/bin>   (prints a table)
"""
import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
import it_cases  # noqa: E402  (the integration tests' Wine and simulator session)

OPEN = ('x = new(xtra "NyxScript2")\n'
        'put OpenNyxConnection(x, "COM5", 8192)\n'
        'put SetupNyxConnection(x, 9600, 8, 0, 0)\n')
WAIT = OPEN + 'put count(ReadNyxByte(x, 4096))\nput CloseNyxConnection(x)\n'
BUSY = OPEN + ('t0 = the milliseconds\n'
               'repeat while GetBufferCount(x) < 8000 and the milliseconds - t0 < 5000\n'
               'end repeat\n'
               'put CloseNyxConnection(x)\n')


def server_cpu(prefix):
    """CPU seconds used so far by the wineserver of this prefix (0 if none)."""
    total = 0.0
    tick = os.sysconf("SC_CLK_TCK")
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if b"wineserver" not in f.read():
                    continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read()
            if b"WINEPREFIX=" + prefix.encode() not in env:
                continue
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / tick
        except OSError:
            continue
    return total


def measure(session, script):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    server0 = server_cpu(session.wine.path)
    t0 = time.monotonic()
    session.run_stage(script, timeout=60)
    wall = time.monotonic() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    cpu += server_cpu(session.wine.path) - server0
    return cpu, wall


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    win32, native_bin = sys.argv[1], sys.argv[2]
    os.environ["NYX_IT_MODE"] = "wine"
    os.environ["NYX_IT_SIM"] = os.path.join(native_bin, "nyx-sim")
    os.environ["NYX_IT_STAGE"] = os.path.join(win32, "bin", "nyx-stage.exe")
    os.environ["NYX_IT_WINE_RUN"] = os.path.join(ROOT, "cmake", "wine-run.sh")
    os.environ.setdefault("NYX_IT_WORK", "/tmp/nyx-bench")
    # The cost of starting nyx-stage.exe and opening the port, without a wait:
    # subtracted from every row so the figures are those of the wait alone.
    s = it_cases.Session("bench_wait")
    try:
        s.start_sim("--silent")
        base_cpu, base_wall = measure(s, OPEN + "put CloseNyxConnection(x)\n")
        s.stop_sim()
    finally:
        s.cleanup()
    print("start-up without a wait: cpu %.3f s, wall %.3f s (subtracted below)" % (base_cpu, base_wall))
    print("%-26s %10s %10s %8s" % ("line / loop", "cpu s", "wall s", "core %"))
    for label, sim_args in (("silent", ["--silent"]), ("frame every 100 ms", ["--speed", "0.078125"])):
        rows = {}
        for loop, script in (("wait", WAIT), ("busy", BUSY)):
            s = it_cases.Session("bench_wait")
            try:
                s.start_sim(*sim_args)
                cpu, wall = measure(s, script)
                s.stop_sim()
            finally:
                s.cleanup()
            cpu, wall = max(cpu - base_cpu, 0.0), max(wall - base_wall, 1e-3)
            rows[loop] = (cpu, wall)
            print("%-26s %10.3f %10.3f %7.1f%%" % (label + " / " + loop, cpu, wall, 100.0 * cpu / wall))
        print("%-26s ratio wait/busy = %.3f" % (label, rows["wait"][0] / max(rows["busy"][0], 1e-9)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
