#!/usr/bin/env python3
"""The capture and session benchmarks of nyx-stage with NyxScript2, against
nyx-sim, natively and (with --wine) under Wine, each beside its comparison
measured in the same run.

Hour session (one per round; the simulator at --speed, seed 1, so every run
records the same stream; under Wine at --wine-speed, since Wine's serial
queue holds at most 4095 bytes and the Windows wait may sleep up to 100 ms
between looks): BLOCKS consecutive one-block recordings into one
capture file; one hour is 3600 blocks, 3,225,600 values, 13,132,800 bytes of
text (made in a mktemp folder). Then, timed with `the milliseconds` inside
the script:

  eval     GetNyxEvaluation(x, 1), the first call after the recording, so
           it reads the capture file as well (the EEG, 460,800 values);
  six      the other five channels (2, 3, 4, 50, 51), each result kept in
           a variable of its own beside the EEG, as a movie that shows all
           channels keeps them: the peak memory (VmHWM of the stage
           process, under Wine of the Windows process) is read here;
  load     RecordNyxSample(x, 0, 0), the load mode (every value of the
           file as a list), LOADS times into one variable after the six
           lists are dropped: while a load builds its list the one before
           is still held, as in Lingo; the peak is read again at the end.

numpy: np.fromstring(text, sep=' ') of the text of the file the round
recorded (read beforehand), best of 5, in a /usr/bin/python3 subprocess.
The stage's times include reading the file; numpy's do not. Ratios are
numpy's time / the stage's (above 1: the stage is faster).

Pace session (once per mode): the simulator at its own pace (128 frames a
second); the measurement loop of a movie for PACE blocks: RecordNyxSample,
DoFFT of channels 1 to 4, and DoAM, DoSDev, GetMin, GetMax and GetMaxFreq
of the EEG spectrum. CPU is counted from the end of the first block to the
end of the last (nanosecond run times from /proc/PID/task/*/schedstat of the
stage's process tree, under Wine plus the prefix's wineserver) and divided
by the seconds of signal. Comparison: the same loop on a simulator at --speed
(the data already waiting, so no wait at all), CPU per block.

Usage:
  session_bench.py [--native build/native/bin] [--wine build/win32]
                   [--blocks 3600] [--rounds 3] [--loads 3] [--speed 400]
                   [--wine-speed 40] [--pace 30]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from nyx_harness import SimProcess, WinePrefix  # noqa: E402

PORT = "COM5"
BLOCK = 896
NUMPY = "/usr/bin/python3"

NUMPY_SCRIPT = r"""
import sys, time
import numpy as np
path = sys.argv[1]
with open(path) as f:
    text = f.read()
out = []
for dtype in (np.float64, np.uint8):
    best = None
    for _ in range(5):
        t0 = time.perf_counter()
        a = np.fromstring(text, dtype=dtype, sep=' ')
        t = time.perf_counter() - t0
        best = t if best is None else min(best, t)
    out += [len(a), best]
print(*out)
"""


OPEN = [
    'x = new(xtra "NyxScript2")',
    'put OpenNyxConnection(x, "%s", 65536)' % PORT,
    'put SetupNyxConnection(x, 9600, 8, 0, 0)',
    'put SetNyxTmpFile(x, "hour.txt")',
    'repeat while GetBufferCount(x) < 28',
    'end repeat',
    'put NyxSynchronize(x)',
]


def hour_script(blocks, loads, load_first):
    """load_first: the load mode before the evaluation, so that the load
    parses the file (cold) and the evaluation finds it read (warm); else
    the other way round."""
    evals = [
        't0 = the milliseconds',
        'eeg = GetNyxEvaluation(x, 1)',
        'put ["eval", the milliseconds - t0, count(eeg)]',
    ]
    first_load = [
        't0 = the milliseconds',
        'v = RecordNyxSample(x, 0, 0)',
        'put ["load", the milliseconds - t0, count(v)]',
        'v = 0',
    ] if load_first else []
    lines = OPEN + [
        'ok = 0',
        'repeat with b = 1 to %d' % blocks,
        '  if b = 1 then',
        '    r = RecordNyxSample(x, 1, 1)',
        '  else',
        '    r = RecordNyxSample(x, 1, 0)',
        '  end if',
        '  if r = 1 then ok = ok + 1',
        'end repeat',
        'put ["recorded", ok]',
    ] + first_load + evals + [
        'emg = GetNyxEvaluation(x, 2)',
        'ekg = GetNyxEvaluation(x, 3)',
        'resp = GetNyxEvaluation(x, 4)',
        'r50 = GetNyxEvaluation(x, 50)',
        'r51 = GetNyxEvaluation(x, 51)',
        'put ["six", count(eeg), count(emg), count(ekg), count(resp), count(r50), count(r51)]',
        # The bench reads the peak memory while the stage sleeps.
        'sleep(300)',
        'eeg = 0',
        'emg = 0',
        'ekg = 0',
        'resp = 0',
        'r50 = 0',
        'r51 = 0',
        'repeat with k = 1 to %d' % (0 if load_first else loads),
        '  t0 = the milliseconds',
        '  v = RecordNyxSample(x, 0, 0)',
        '  put ["load", the milliseconds - t0, count(v)]',
        'end repeat',
        'put CloseNyxConnection(x)',
        'put ["done"]',
        'sleep(300)',
    ]
    return "\n".join(lines) + "\n"


def pace_script(blocks):
    lines = OPEN + [
        'ok = 0',
        'repeat with b = 1 to %d' % (blocks + 1),
        '  if b = 1 then',
        '    r = RecordNyxSample(x, 1, 1)',
        '  else',
        '    r = RecordNyxSample(x, 1, 0)',
        '  end if',
        '  if r = 1 then ok = ok + 1',
        '  s1 = DoFFT(x, 1, 1)',
        '  s2 = DoFFT(x, 2, 1)',
        '  s3 = DoFFT(x, 3, 1)',
        '  s4 = DoFFT(x, 4, 1)',
        '  st = [DoAM(x, s1), DoSDev(x, s1), GetMin(x, s1), GetMax(x, s1), GetMaxFreq(x, s1)]',
        # The bench reads the CPU times at these two marks.
        # The stage sleeps while the bench reads them: the reader thread
        # ends with the connection, and its time must be read before that.
        '  if b = 1 then',
        '    put ["start"]',
        '    sleep(50)',
        '  end if',
        'end repeat',
        'put ["end", ok, count(s1), count(s2), count(s3), count(s4), count(st)]',
        'sleep(300)',
        'put CloseNyxConnection(x)',
    ]
    return "\n".join(lines) + "\n"


def descendants(pid):
    """pid and every process below it."""
    children = {}
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % p) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(p))
    out, todo = [], [pid]
    while todo:
        q = todo.pop()
        out.append(q)
        todo.extend(children.get(q, []))
    return out


def peak_kb(pid):
    """The largest VmHWM among pid and its descendants (under Wine the stage
    runs in a process the wine launcher starts), with that process's name."""
    best = (0, "")
    for q in descendants(pid):
        try:
            with open("/proc/%d/status" % q) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            continue
        if "VmHWM" in fields:
            kb = int(fields["VmHWM"].split()[0])
            if kb > best[0]:
                best = (kb, fields.get("Name", "").strip())
    return best


def numpy_parse(path):
    r = subprocess.run([NUMPY, "-c", NUMPY_SCRIPT, path], capture_output=True, text=True,
                       env={k: v for k, v in os.environ.items() if not k.startswith("OPENBLAS")})
    if r.returncode != 0:
        raise RuntimeError("numpy failed: " + r.stderr[-500:])
    n, t, n8, t8 = r.stdout.split()
    return int(n), float(t), int(n8), float(t8)


def task_ns(pid):
    """Nanoseconds on a CPU of every thread of pid so far (schedstat)."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0
    for t in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, t)) as f:
                total += int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            continue
    return total


def wineserver_pids(prefix):
    pids = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if b"wineserver" not in f.read():
                    continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                if b"WINEPREFIX=" + prefix.encode() + b"\0" not in f.read():
                    continue
        except OSError:
            continue
        pids.append(int(pid))
    return pids


def cpu_ns(pid, wine):
    """CPU of the stage's process tree, and of the prefix's wineserver."""
    stage = sum(task_ns(q) for q in descendants(pid))
    server = sum(task_ns(q) for q in wineserver_pids(wine.path)) if wine else 0
    return stage, server


def run_stage(mode, bins, args, work, script, sim_args, on_put):
    """Runs script in nyx-stage (--json) against a fresh nyx-sim; on_put(value,
    pid, wine) is called for every value put, as it arrives. Returns the list
    of values put."""
    stage = os.path.join(bins, "nyx-stage.exe" if mode == "wine" else "nyx-stage")
    sim_path = os.path.join(args.native, "nyx-sim")
    wine = None
    if mode == "wine":
        wine = WinePrefix(stage, os.path.join(ROOT, "cmake", "wine-run.sh"), work)
    sim = SimProcess(sim_path, sim_args, os.path.join(work, "sim.stderr"))
    try:
        with open(os.path.join(work, "session.ls"), "w") as f:
            f.write(script)
        if wine:
            wine.link(PORT, sim.device)
            cmd, env = wine.command(["--json", "session.ls"]), wine.env()
        else:
            cmd, env = [stage, "--json", "session.ls"], dict(os.environ, NYX_COM5=sim.device)
        p = subprocess.Popen(cmd, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        puts, err = [], []
        t_err = threading.Thread(target=lambda: err.append(p.stderr.read()))
        t_err.start()
        for line in p.stdout:
            v = json.loads(line)
            puts.append(v)
            on_put(v, p.pid, wine)
        p.wait()
        t_err.join()
        if p.returncode != 0:
            raise RuntimeError("nyx-stage exited with %d: %s" % (p.returncode, err[0][-1000:]))
    finally:
        sim.stop()
        if wine:
            wine.unlink_all()
    return puts


def tagged(puts):
    got = {}
    for v in puts:
        if isinstance(v, list) and v and isinstance(v[0], str):
            got.setdefault(v[0], []).append(v[1:])
    return got


def hour_round(mode, bins, args, work, load_first):
    peaks = {}

    def on_put(v, pid, wine):
        if v in (["done"],) or (isinstance(v, list) and v[:1] == ["six"]):
            peaks[v[0]] = peak_kb(pid)

    speed = args.wine_speed if mode == "wine" else args.speed
    puts = run_stage(mode, bins, args, work, hour_script(args.blocks, args.loads, load_first),
                     ["--speed", str(speed), "--seed", "1"], on_put)
    got = tagged(puts)
    recorded = got["recorded"][0][0]
    if recorded != args.blocks:
        raise RuntimeError("only %d of %d recordings returned 1" % (recorded, args.blocks))
    values = args.blocks * BLOCK
    frames = values // 7
    want_six = [frames] * 4 + [frames // 2] * 2
    if got["six"][0] != want_six:
        raise RuntimeError("the six channels gave %r values, not %r" % (got["six"][0], want_six))
    for name, want in (("eval", frames), ("load", values)):
        for row in got[name]:
            if row[1] != want:
                raise RuntimeError("%s returned %d values, not %d" % (name, row[1], want))
    path = os.path.join(work, "hour.txt")
    size = os.path.getsize(path)
    n, t_np, n8, t_np8 = numpy_parse(path)
    if n != values or n8 != values:
        raise RuntimeError("numpy read %d / %d values, not %d" % (n, n8, values))
    # Each figure from its first call: the one that parses the file (the
    # milliseconds tick by 1 ms: a call under it counts as 1 ms).
    first = lambda name: max(got[name][0][0], 1) / 1000.0  # noqa: E731
    return {
        "bytes": size,
        "numpy": t_np,
        "numpy8": t_np8,
        "load_first": load_first,
        "eval": first("eval"),
        "load": first("load"),
        "peak_six_kb": peaks["six"][0],
        "peak_kb": peaks["done"][0],
        "peak_proc": peaks["done"][1],
    }


def pace_round(mode, bins, args, work, speed):
    marks = {}

    def on_put(v, pid, wine):
        if isinstance(v, list) and v[:1] in (["start"], ["end"]):
            marks[v[0]] = (time.monotonic(), cpu_ns(pid, wine))

    puts = run_stage(mode, bins, args, work, pace_script(args.pace),
                     ["--speed", str(speed), "--seed", "1"], on_put)
    end = tagged(puts)["end"][0]
    if end != [args.pace + 1, 64, 64, 64, 64, 5]:
        raise RuntimeError("the measurement loop gave %r" % (end,))
    (w0, (s0, v0)), (w1, (s1, v1)) = marks["start"], marks["end"]
    return {"wall": w1 - w0, "stage": (s1 - s0) / 1e9, "server": (v1 - v0) / 1e9}


def mbs(size, t):
    return size / 1e6 / max(t, 1e-4)


def run_mode(mode, bins, args):
    rows = []
    for r in range(args.rounds):
        work = tempfile.mkdtemp(prefix="capture-bench-")
        try:
            x = hour_round(mode, bins, args, work, load_first=r % 2 == 1)
        finally:
            if not args.keep:
                shutil.rmtree(work, ignore_errors=True)
        rows.append(x)
        cold, warm = ("load", "eval") if x["load_first"] else ("eval", "load")
        print("%-6s hour %d: file %.1f MB; numpy float64 %6.1f MB/s, uint8 %6.1f MB/s; %s (cold) %6.1f MB/s: "
              "%.2fx uint8, %.2fx float64; %s (warm) %6.1f MB/s; peak with six channels %.1f MB, at the end "
              "%.1f MB (%s)"
              % (mode, r + 1, x["bytes"] / 1e6, mbs(x["bytes"], x["numpy"]), mbs(x["bytes"], x["numpy8"]), cold,
                 mbs(x["bytes"], x[cold]), x["numpy8"] / x[cold], x["numpy"] / x[cold], warm,
                 mbs(x["bytes"], x[warm]), x["peak_six_kb"] / 1024.0, x["peak_kb"] / 1024.0, x["peak_proc"]),
              flush=True)
    evals = [x for x in rows if not x["load_first"]]
    loads = [x for x in rows if x["load_first"]] or evals  # one round only: its load is a warm one
    med = lambda xs, f: statistics.median(f(x) for x in xs)  # noqa: E731
    spread = lambda xs, f: (min(f(x) for x in xs), max(f(x) for x in xs))  # noqa: E731
    out = {
        "eval_ratio": med(evals, lambda x: x["numpy"] / x["eval"]),
        "load_ratio": med(loads, lambda x: x["numpy"] / x["load"]),
        "eval_ratio8": med(evals, lambda x: x["numpy8"] / x["eval"]),
        "load_ratio8": med(loads, lambda x: x["numpy8"] / x["load"]),
        "eval_spread8": spread(evals, lambda x: x["numpy8"] / x["eval"]),
        "load_spread8": spread(loads, lambda x: x["numpy8"] / x["load"]),
        "load_cold": loads is not evals,
        "eval_mbs": med(evals, lambda x: mbs(x["bytes"], x["eval"])),
        "load_mbs": med(loads, lambda x: mbs(x["bytes"], x["load"])),
        "numpy_mbs": med(rows, lambda x: mbs(x["bytes"], x["numpy"])),
        "numpy8_mbs": med(rows, lambda x: mbs(x["bytes"], x["numpy8"])),
        "peak_six_mb": max(x["peak_six_kb"] for x in rows) / 1024.0,
        "peak_mb": max(x["peak_kb"] for x in evals) / 1024.0,
    }
    if args.pace > 0:
        for label, speed in (("pace", 1), ("fast", args.wine_speed if mode == "wine" else args.speed)):
            work = tempfile.mkdtemp(prefix="capture-bench-")
            try:
                x = pace_round(mode, bins, args, work, speed)
            finally:
                if not args.keep:
                    shutil.rmtree(work, ignore_errors=True)
            cpu = x["stage"] + x["server"]
            print("%-6s %s loop: %d blocks in %.1f s; CPU stage %.1f ms, wineserver %.1f ms: %.3f ms per block"
                  % (mode, label, args.pace, x["wall"], x["stage"] * 1e3, x["server"] * 1e3,
                     cpu * 1e3 / args.pace), flush=True)
            out[label + "_ms"] = cpu * 1e3 / args.pace
            out[label + "_server_ms"] = x["server"] * 1e3 / args.pace
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--native", default=os.path.join(ROOT, "build", "native", "bin"))
    ap.add_argument("--wine", help="the win32 build tree (runs nyx-stage.exe too)")
    ap.add_argument("--blocks", type=int, default=3600)
    ap.add_argument("--rounds", type=int, default=4,
                    help="hour sessions: odd ones evaluate first, even ones load first")
    ap.add_argument("--loads", type=int, default=3)
    ap.add_argument("--speed", type=float, default=400, help="the simulator's speed (x real time)")
    ap.add_argument("--wine-speed", type=float, default=40,
                    help="the simulator's speed for the Wine sessions: Wine's serial queue holds at most 4095 "
                         "bytes, and the Windows wait may sleep up to 100 ms")
    ap.add_argument("--pace", type=int, default=30, help="blocks of the loop at the device's pace (0: none)")
    ap.add_argument("--keep", action="store_true", help="keep the work folders")
    args = ap.parse_args()
    args.native = os.path.abspath(args.native)
    modes = [("native", os.path.abspath(args.native))]
    if args.wine:
        modes.append(("wine", os.path.join(os.path.abspath(args.wine), "bin")))
    summary = []
    for mode, bins in modes:
        summary.append((mode, run_mode(mode, bins, args)))
    print()
    print("%-6s %9s %9s %9s %9s %18s %18s %9s %9s %9s %9s" % (
        "", "np f64", "np uint8", "eval", "load", "eval/np uint8", "load/np uint8", "peak6 MB", "peak MB",
        "ms/s pace", "ms/block"))
    for mode, s in summary:
        print("%-6s %9.1f %9.1f %9.1f %9.1f %6.2fx %4.2f-%4.2f %6.2fx %4.2f-%4.2f %9.1f %9.1f %9s %9s%s" % (
            mode, s["numpy_mbs"], s["numpy8_mbs"], s["eval_mbs"], s["load_mbs"], s["eval_ratio8"],
            s["eval_spread8"][0], s["eval_spread8"][1], s["load_ratio8"], s["load_spread8"][0], s["load_spread8"][1],
            s["peak_six_mb"], s["peak_mb"],
            "%.3f" % s["pace_ms"] if "pace_ms" in s else "-", "%.3f" % s["fast_ms"] if "fast_ms" in s else "-",
            "" if s["load_cold"] else "  (load: warm, one round)"))
    print("MB/s of the capture file's text, medians over the rounds (eval from the rounds that evaluate first, "
          "load from those that load first: each parses the file); ratios numpy / the stage with the spread")
    print("targets: eval/numpy uint8 >= 3x, load/numpy uint8 >= 1x, peak6 <= 100 MB; "
          "CPU per second at the device's pace: native <= 1 ms, Wine <= 10 ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
