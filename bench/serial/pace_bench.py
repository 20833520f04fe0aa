#!/usr/bin/env python3
"""CPU cost of waiting for the device at its own pace, natively and under Wine.

Against nyx-sim at real pace (128 frames a second, 896 bytes per second of
signal), on a pseudo-terminal that the stage reaches as COM5:

1. the measurement loop of a movie, run by nyx-stage with the plug-in:
     plug-in   RecordNyxSample(x, 1, 0) once per second of signal (the
               plug-in's own wait inside);
     tick      the same, each call preceded by a Lingo loop of
               GetBufferCount and sleep(1) until 931 bytes are queued: one
               queue query and a 1 ms sleep per turn, as the plug-in's wait
               did before (RecordNyxSample then finds its bytes and reads);
2. serial_wait_probe (bench/serial/wait_probe.cpp), one wait strategy per
   run: a silent 5 s wait for 931 bytes (RecordNyxSample's), one for a
   single byte (NyxSynchronize's), and the same loop of one-second blocks.

CPU is the threads' run time from /proc over the measured stretch only (the
program prints "go" when the port is open and "end" when the loop is
done, so starting Wine and opening the port are left out): the program's
own, and under Wine the wineserver's too (it serves every queue query);
the other processes Wine keeps in the prefix (services, device drivers)
are shown apart in brackets, as they run whatever the program does.
Ratios compare with "tick" of the same table. "blocks" and "timeouts" show that every strategy got the same
results; the silent wait must last its full 5 s.

Usage: pace_bench.py <build/native> [<build/win32>] [seconds of signal, default 10]
"""
import os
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
CLOSE = 'put CloseNyxConnection(x)\n'


def loop_script(seconds, tick):
    body = ""
    if tick:
        body = ("  repeat while GetBufferCount(x) < 931\n"
                "    sleep(1)\n"
                "  end repeat\n")
    # "go" and "end" mark the measured stretch (sleep flushes the output;
    # the pause after "end" keeps the process there for the last reading).
    return (OPEN + "put NyxSynchronize(x)\n"
            'put "go"\nsleep(0)\n'
            "n = 0\n"
            "repeat with i = 1 to %d\n" % seconds + body +
            "  n = n + RecordNyxSample(x, 1, 0)\n"
            "end repeat\n"
            'put "end"\nsleep(300)\n'
            "put n\n" + CLOSE)


def cpu_of(pids):
    """pid -> CPU seconds so far of those alive: the sum over their threads
    of the scheduler's run time (/proc/PID/task/TID/schedstat, in ns; the
    10 ms ticks of /proc/PID/stat are too coarse for a few ms a second).
    Every thread measured lives through the measured stretch."""
    out = {}
    for pid in pids:
        try:
            total = 0
            for tid in os.listdir("/proc/%s/task" % pid):
                with open("/proc/%s/task/%s/schedstat" % (pid, tid)) as f:
                    total += int(f.read().split()[0])
            out[pid] = total / 1e9
        except (OSError, ValueError, IndexError):
            continue
    return out


def prefix_pids(prefix):
    """Every process running in this Wine prefix (the program, the
    wineserver, the services Wine keeps)."""
    pids = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if b"WINEPREFIX=" + prefix.encode() + b"\0" in f.read():
                    pids.append(pid)
        except OSError:
            continue
    return pids


class Bench:
    def __init__(self, mode, build, native_bin):
        self.mode = mode
        os.environ["NYX_IT_MODE"] = mode
        os.environ["NYX_IT_SIM"] = os.path.join(native_bin, "nyx-sim")
        exe = ".exe" if mode == "wine" else ""
        os.environ["NYX_IT_STAGE"] = os.path.join(build, "bin", "nyx-stage" + exe)
        os.environ["NYX_IT_WINE_RUN"] = os.path.join(ROOT, "cmake", "wine-run.sh")
        os.environ.setdefault("NYX_IT_WORK", "/tmp/nyx-bench")
        self.probe = os.path.join(build, "bin", "serial_wait_probe" + exe)

    def run_marked(self, s, cmd, env):
        """Runs cmd; CPU and wall time between its output lines "go" and
        "end": of the program, and under Wine of the wineserver too (it
        serves every queue query). Under Wine the other processes that the
        prefix keeps running (services, devices) are measured apart: their
        CPU does not depend on the program. Returns (cpu s, other prefix
        processes' cpu s, wall s, the other output lines)."""
        before = set(prefix_pids(s.wine.path)) if s.wine else set()
        server = [p for p in before if os.path.basename(os.readlink("/proc/%s/exe" % p)).startswith("wineserver")]
        proc = subprocess.Popen(cmd, env=env, cwd=s.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

        def snapshot():
            if not s.wine:
                return cpu_of([str(proc.pid)]), {}
            now = prefix_pids(s.wine.path)
            mine = [p for p in now if p not in before] + server
            return cpu_of(mine), cpu_of([p for p in before if p not in server])
        lines, c0, c1, t0, t1 = [], None, None, None, None
        for line in proc.stdout:
            word = line.strip().strip('"')
            if word == "go":
                c0, t0 = snapshot(), time.monotonic()
            elif word == "end":
                t1 = time.monotonic()
                c1 = snapshot()
            else:
                lines.append(line.strip())
        rc = proc.wait(600)
        if rc != 0 or c0 is None or c1 is None:
            raise RuntimeError("%s failed (rc %d, output %r)" % (cmd, rc, lines[-5:]))
        delta = [sum(b[p] - a[p] for p in b if p in a) for a, b in zip(c0, c1)]
        return delta[0], delta[1], t1 - t0, lines

    def run(self, sim_args, stage_script=None, probe_args=None):
        s = it_cases.Session("bench_pace_" + self.mode)
        try:
            s.start_sim(*sim_args)
            if stage_script is not None:
                cmd, env = s.stage_cmd(stage_script)  # --json: values only on stdout
            elif s.wine:
                cmd, env = ["bash", s.wine.wine_run, self.probe] + probe_args, s.wine.env()
            else:
                cmd, env = [self.probe] + probe_args, dict(os.environ, NYX_COM5=s.device)
            out = self.run_marked(s, cmd, env)
            s.stop_sim()
        finally:
            s.cleanup()
        return out


def table(title, rows, ref, others):
    print("\n" + title)
    print("  %-10s %10s %8s %8s %8s %9s" % ("", "CPU ms/s", "ratio", "wall s", "blocks", "timeouts") +
          ("  (other prefix processes, ms/s)" if others else ""))
    base = rows[ref][0]
    for name, (per_s, wall, blocks, timeouts, other) in rows.items():
        ratio = per_s / base if base > 0 else float("nan")
        print("  %-10s %10.2f %8.3f %8.2f %8s %9s" % (name, per_s, ratio, wall, blocks, timeouts) +
              ("  (%.1f)" % other if others else ""))


def bench_mode(b, seconds):
    print("\n=== %s ===" % b.mode)
    wine = b.mode == "wine"
    rows = {}
    for name, tick in (("plug-in", False), ("tick", True)):
        cpu, other, wall, out = b.run([], stage_script=loop_script(seconds, tick))
        blocks = out[-2] if len(out) > 1 else "?"
        rows[name] = (cpu * 1000 / wall, wall, blocks, "-", other * 1000 / wall)
    table("measurement loop in nyx-stage, %d s of signal: CPU per second of signal" % seconds, rows, "tick", wine)

    strategies = ["plugin", "tick", "busy"] + (["chartime20", "commevent"] if wine else [])
    scenarios = (("silent", 5, ["--silent"], "silent line, one 5 s wait for 931 bytes"),
                 ("silent1", 5, ["--silent"], "silent line, one 5 s wait for 1 byte"),
                 ("pace", seconds, [], "device pace, %d one-second blocks" % seconds))
    for scenario, secs, sim_args, what in scenarios:
        rows = {}
        for st in strategies:
            cpu, other, wall, out = b.run(sim_args, probe_args=[st, scenario, str(secs)])
            f = out[-1].split()
            rows[st] = (cpu * 1000 / wall, wall, f[3], f[4], other * 1000 / wall)
        table("serial_wait_probe, %s: CPU per second" % what, rows, "tick", wine)


def main():
    args = sys.argv[1:]
    if not args or args[0] in ("-h", "--help"):
        print(__doc__)
        return 2
    native = args[0]
    win32 = args[1] if len(args) > 1 and not args[1].isdigit() else None
    seconds = int(args[-1]) if args[-1].isdigit() else 10
    native_bin = os.path.join(native, "bin")
    bench_mode(Bench("native", native, native_bin), seconds)
    if win32:
        bench_mode(Bench("wine", win32, native_bin), seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
