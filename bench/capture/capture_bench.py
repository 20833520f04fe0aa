#!/usr/bin/env python3
"""Loading and evaluating a one-hour capture file through nyx-stage, beside
numpy parsing the same file, and the peak memory of that session.

One session per round, natively and (with --wine) under Wine: nyx-stage
with NyxScript2 records BLOCKS consecutive one-block recordings from nyx-sim
(seed 1, so the stream is the same in every run) into one capture file; one
hour is 3600 blocks, 3,225,600 values, 13,132,800 bytes of text. Then, timed
with `the milliseconds` inside the script:

  eval     GetNyxEvaluation(x, 1), the first call after the recording, so
           it reads the capture file as well (the EEG, 460,800 values);
  load     RecordNyxSample(x, 0, 0), the load mode (every value of the
           file as a list), repeated LOADS times;
  eval2    GetNyxEvaluation(x, 1) again, the file already loaded;

then the evaluation of the other five channels (2, 3, 4, 50, 51), and the
peak memory of the stage process (VmHWM) at the end of the session. Each
result goes into the same variable, so a list lives until the next call
replaces it, as in a Lingo movie that keeps its latest result.

numpy: np.fromstring(text, sep=' ') of the text of the file the round
recorded (read beforehand), best of 5, in a /usr/bin/python3 subprocess.
The stage's figures include reading the file; numpy's do not.

Figures are megabytes of capture file per second (13.1 MB / time) and the
ratios stage / numpy; each round prints its own, the summary the median
over the rounds.

Usage:
  capture_bench.py [--native build/native/bin] [--wine build/win32]
                   [--blocks 3600] [--rounds 3] [--loads 3] [--speed 400]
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
best = None
for _ in range(5):
    t0 = time.perf_counter()
    a = np.fromstring(text, sep=' ')
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
print(len(a), best)
"""


def session_script(blocks, loads):
    lines = [
        'x = new(xtra "NyxScript2")',
        'put OpenNyxConnection(x, "%s", 65536)' % PORT,
        'put SetupNyxConnection(x, 9600, 8, 0, 0)',
        'put SetNyxTmpFile(x, "hour.txt")',
        'repeat while GetBufferCount(x) < 28',
        'end repeat',
        'put NyxSynchronize(x)',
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
        't0 = the milliseconds',
        'v = GetNyxEvaluation(x, 1)',
        'put ["eval", the milliseconds - t0, count(v)]',
        'repeat with k = 1 to %d' % loads,
        '  t0 = the milliseconds',
        '  v = RecordNyxSample(x, 0, 0)',
        '  put ["load", the milliseconds - t0, count(v)]',
        'end repeat',
        't0 = the milliseconds',
        'v = GetNyxEvaluation(x, 1)',
        'put ["eval2", the milliseconds - t0, count(v)]',
        'v = GetNyxEvaluation(x, 2)',
        'put ["ch", 2, count(v)]',
        'v = GetNyxEvaluation(x, 3)',
        'put ["ch", 3, count(v)]',
        'v = GetNyxEvaluation(x, 4)',
        'put ["ch", 4, count(v)]',
        'v = GetNyxEvaluation(x, 50)',
        'put ["ch", 50, count(v)]',
        'v = GetNyxEvaluation(x, 51)',
        'put ["ch", 51, count(v)]',
        'put CloseNyxConnection(x)',
        # The bench reads the peak memory while the stage waits here.
        'put ["done"]',
        'sleep(1500)',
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
    n, t = r.stdout.split()
    return int(n), float(t)


def one_round(mode, bins, args, work):
    stage = os.path.join(bins, "nyx-stage.exe" if mode == "wine" else "nyx-stage")
    sim_path = os.path.join(args.native, "nyx-sim")
    wine = None
    if mode == "wine":
        wine = WinePrefix(stage, os.path.join(ROOT, "cmake", "wine-run.sh"), work)
    sim = SimProcess(sim_path, ["--speed", str(args.speed), "--seed", "1"], os.path.join(work, "sim.stderr"))
    try:
        with open(os.path.join(work, "session.ls"), "w") as f:
            f.write(session_script(args.blocks, args.loads))
        if wine:
            wine.link(PORT, sim.device)
            cmd, env = wine.command(["--json", "session.ls"]), wine.env()
        else:
            cmd, env = [stage, "--json", "session.ls"], dict(os.environ, NYX_COM5=sim.device)
        env["PATH"] = env.get("PATH", "")
        p = subprocess.Popen(cmd, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        puts, peak = [], [(0, "")]
        err = []
        t_err = threading.Thread(target=lambda: err.append(p.stderr.read()))
        t_err.start()
        for line in p.stdout:
            v = json.loads(line)
            puts.append(v)
            if v == ["done"]:
                peak[0] = peak_kb(p.pid)
        p.wait()
        t_err.join()
        if p.returncode != 0:
            raise RuntimeError("nyx-stage exited with %d: %s" % (p.returncode, err[0][-1000:]))
    finally:
        sim.stop()
        if wine:
            wine.unlink_all()
    got = {}
    for v in puts:
        if isinstance(v, list) and v and isinstance(v[0], str):
            got.setdefault(v[0], []).append(v[1:])
    recorded = got["recorded"][0][0]
    if recorded != args.blocks:
        raise RuntimeError("only %d of %d recordings returned 1" % (recorded, args.blocks))
    values = args.blocks * BLOCK
    for name, want in (("eval", values // 7), ("load", values), ("eval2", values // 7)):
        for row in got[name]:
            if row[1] != want:
                raise RuntimeError("%s returned %d values, not %d" % (name, row[1], want))
    path = os.path.join(work, "hour.txt")
    size = os.path.getsize(path)
    n, t_np = numpy_parse(path)
    if n != values:
        raise RuntimeError("numpy read %d values, not %d" % (n, values))
    ms = lambda name: min(row[0] for row in got[name])  # noqa: E731
    return {
        "bytes": size,
        "numpy": t_np,
        "eval": ms("eval") / 1000.0,
        "load": ms("load") / 1000.0,
        "eval2": ms("eval2") / 1000.0,
        "peak_kb": peak[0][0],
        "peak_proc": peak[0][1],
    }


def mbs(size, t):
    return size / 1e6 / max(t, 1e-4)


def run_mode(mode, bins, args):
    rows = []
    for r in range(args.rounds):
        work = tempfile.mkdtemp(prefix="capture-bench-")
        try:
            x = one_round(mode, bins, args, work)
        finally:
            if not args.keep:
                shutil.rmtree(work, ignore_errors=True)
        rows.append(x)
        print("%-6s round %d: file %.1f MB; numpy %6.1f MB/s; eval %6.1f MB/s (%.2fx); load %6.1f MB/s (%.2fx); "
              "eval, loaded %6.1f MB/s; peak %.1f MB (%s)"
              % (mode, r + 1, x["bytes"] / 1e6, mbs(x["bytes"], x["numpy"]), mbs(x["bytes"], x["eval"]),
                 x["numpy"] / x["eval"], mbs(x["bytes"], x["load"]), x["numpy"] / x["load"],
                 mbs(x["bytes"], x["eval2"]), x["peak_kb"] / 1024.0, x["peak_proc"]), flush=True)
    med = lambda f: statistics.median(f(x) for x in rows)  # noqa: E731
    return {
        "eval_ratio": med(lambda x: x["numpy"] / x["eval"]),
        "load_ratio": med(lambda x: x["numpy"] / x["load"]),
        "eval_mbs": med(lambda x: mbs(x["bytes"], x["eval"])),
        "load_mbs": med(lambda x: mbs(x["bytes"], x["load"])),
        "numpy_mbs": med(lambda x: mbs(x["bytes"], x["numpy"])),
        "peak_mb": max(x["peak_kb"] for x in rows) / 1024.0,
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--native", default=os.path.join(ROOT, "build", "native", "bin"))
    ap.add_argument("--wine", help="the win32 build tree (runs nyx-stage.exe too)")
    ap.add_argument("--blocks", type=int, default=3600)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--loads", type=int, default=3)
    ap.add_argument("--speed", type=float, default=400, help="the simulator's speed (x real time)")
    ap.add_argument("--keep", action="store_true", help="keep the work folders")
    args = ap.parse_args()
    modes = [("native", args.native)]
    if args.wine:
        modes.append(("wine", os.path.join(args.wine, "bin")))
    summary = []
    for mode, bins in modes:
        summary.append((mode, run_mode(mode, bins, args)))
    print()
    print("%-6s %10s %10s %10s %12s %12s %10s" % ("", "numpy MB/s", "eval MB/s", "load MB/s", "eval/numpy",
                                                   "load/numpy", "peak MB"))
    for mode, s in summary:
        print("%-6s %10.1f %10.1f %10.1f %11.2fx %11.2fx %10.1f" % (mode, s["numpy_mbs"], s["eval_mbs"],
                                                                     s["load_mbs"], s["eval_ratio"],
                                                                     s["load_ratio"], s["peak_mb"]))
    print("targets: eval/numpy >= 3x, load/numpy >= 1x, peak <= 100 MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
