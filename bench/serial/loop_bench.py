#!/usr/bin/env python3
"""CPU per second of signal of the loop a measurement script runs, natively
and under Wine, with its split, against nyx-sim in a process of its own.

The loop (nyx-stage with NyxScript2, the device on a pseudo-terminal that
the stage reaches as COM5), once per second of signal:

    r  = RecordNyxSample(x, 1, 0)          -- waits for the next block
    s1 = DoFFT(x, 1, 1) ... s4 = DoFFT(x, 4, 1)
    e  = GetNyxEvaluation(x, 1)
    a  = DoAM(x, s1)

Runs, each a fresh stage and simulator (seed 1, so every run records the
same stream), CPU counted between a mark after the first block and one
after the last (nanosecond run times of every thread of the stage's
process tree from /proc/PID/task/TID/schedstat; under Wine plus the
prefix's wineserver, which serves every queue query):

  pace      the loop at the device's pace (the simulator at 1x): the figure,
            in ms of CPU per second of signal; natively split into the
            stage's main thread and its other threads (the port's reader
            thread), under Wine into the stage's process and the wineserver;
  tick      the same loop with a 1 ms tick wait before each recording (a
            Lingo loop of GetBufferCount and sleep(1) until the block's 931
            bytes are queued: one queue query and a 1 ms sleep per turn):
            the comparison of the same run;
  fast ...  the simulator at --speed, so the data wait already and nothing
            sleeps, for cumulative loops: record (RecordNyxSample alone:
            reading the port, decoding, the split into channels, the file
            append), + eval (GetNyxEvaluation: load and parse of what the
            file gained, the list built through the host), + fft (four
            DoFFT, their host calls included), + am (the whole loop).
            Each the least of three runs; differences give each part's CPU
            per block (at 400x a block comes every 2.5 ms, so a few short
            waits remain in these runs); "waits" is the pace
            figure less the whole loop's fast one: the idle waits and the
            reader thread.

Usage: loop_bench.py [--native build/native/bin] [--wine build/win32]
                     [--blocks 60] [--speed 400] [--wine-speed 40]
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "capture"))
import session_bench as sb  # noqa: E402  (its stage, simulator and CPU helpers)

TICK = ["  repeat while GetBufferCount(x) < 931",
        "    sleep(1)",
        "  end repeat"]
PARTS = {
    "record": ["  r = RecordNyxSample(x, 1, 0)", "  if r = 1 then ok = ok + 1"],
    "eval": ["  e = GetNyxEvaluation(x, 1)"],
    "fft": ["  s1 = DoFFT(x, 1, 1)", "  s2 = DoFFT(x, 2, 1)", "  s3 = DoFFT(x, 3, 1)", "  s4 = DoFFT(x, 4, 1)"],
    "am": ["  a = DoAM(x, s1)"],
}
ORDER = ["record", "eval", "fft", "am"]


def loop_script(blocks, parts, tick):
    body = []
    for name in parts:
        if name == "record" and tick:
            body += TICK
        body += PARTS[name]
    lines = sb.OPEN + [
        'ok = 0',
        'r = RecordNyxSample(x, 1, 1)',  # the first block starts the file
        'if r = 1 then ok = ok + 1',
        'e = GetNyxEvaluation(x, 1)',
        's1 = DoFFT(x, 1, 1)',
        'put ["start"]',
        'sleep(50)',  # the bench reads the CPU times while the stage sleeps (short: the queue must not overflow)
        'repeat with b = 1 to %d' % blocks,
    ] + body + [
        'end repeat',
        'put ["end", ok, count(e)]',
        'sleep(300)',  # the same: the port, and with it the reader thread, is still open
        'put CloseNyxConnection(x)',
    ]
    return "\n".join(lines) + "\n"


def threads_ns(pid):
    """(main thread, other threads) run time of the stage process natively."""
    main = other = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0, 0
    for t in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, t)) as f:
                ns = int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            continue
        if int(t) == pid:
            main += ns
        else:
            other += ns
    return main, other


def run(mode, bins, args, parts, speed, tick):
    marks = {}

    def on_put(v, pid, wine):
        if isinstance(v, list) and v[:1] in (["start"], ["end"]):
            stage, server = sb.cpu_ns(pid, wine)
            main, other = threads_ns(pid) if not wine else (0, 0)
            marks[v[0]] = (time.monotonic(), stage, server, main, other)

    work = tempfile.mkdtemp(prefix="loop-bench-")
    try:
        puts = sb.run_stage(mode, bins, args, work, loop_script(args.blocks, parts, tick),
                            ["--speed", str(speed), "--seed", "1"], on_put)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    end = sb.tagged(puts)["end"][0]
    if end[0] != args.blocks + 1:
        raise RuntimeError("%s: %d of %d recordings returned 1" % (mode, end[0], args.blocks + 1))
    if "eval" in parts and end[1] != (args.blocks + 1) * 128:
        raise RuntimeError("%s: the evaluation gave %d values" % (mode, end[1]))
    a, b = marks["start"], marks["end"]
    d = [(y - x) for x, y in zip(a, b)]
    ms = lambda ns: ns / 1e6 / args.blocks  # noqa: E731  ms per block (= per second of signal)
    return {"wall": d[0], "cpu": ms(d[1] + d[2]), "stage": ms(d[1]), "server": ms(d[2]),
            "main": ms(d[3]), "other": ms(d[4])}


def run_mode(mode, bins, args):
    fast_speed = args.wine_speed if mode == "wine" else args.speed
    pace = run(mode, bins, args, ORDER, 1, False)
    tick = run(mode, bins, args, ORDER, 1, True)
    fast = {}
    for k in range(len(ORDER)):  # the least of three runs each: a run is short, so a spell of load shows
        fast[ORDER[k]] = min(run(mode, bins, args, ORDER[:k + 1], fast_speed, False)["cpu"] for _ in range(3))
    split = {"waits": pace["cpu"] - fast["am"]}
    prev = 0.0
    for name in ORDER:
        split[name] = fast[name] - prev
        prev = fast[name]
    return pace, tick, split


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--native", default=os.path.join(ROOT, "build", "native", "bin"))
    ap.add_argument("--wine", help="the win32 build tree (runs nyx-stage.exe too)")
    ap.add_argument("--blocks", type=int, default=60, help="seconds of signal in the loop")
    ap.add_argument("--speed", type=float, default=400, help="the simulator's speed for the fast runs")
    ap.add_argument("--wine-speed", type=float, default=40, help="the same under Wine (its queue holds 4095 bytes)")
    args = ap.parse_args()
    args.native = os.path.abspath(args.native)
    modes = [("native", args.native)]
    if args.wine:
        modes.append(("wine", os.path.join(os.path.abspath(args.wine), "bin")))
    print("ms of CPU per second of signal, %d s of signal per run" % args.blocks)
    print("%-6s %8s %8s %8s %8s | %7s %7s %7s %7s %7s | %s" % (
        "", "pace", "tick", "pace/tk", "wall s", "waits", "record", "eval", "fft", "am", "pace split"))
    for mode, bins in modes:
        pace, tick, split = run_mode(mode, bins, args)
        where = ("main thread %.3f, other threads %.3f" % (pace["main"], pace["other"]) if mode == "native"
                 else "stage %.3f, wineserver %.3f" % (pace["stage"], pace["server"]))
        print("%-6s %8.3f %8.3f %8.3f %8.1f | %7.3f %7.3f %7.3f %7.3f %7.3f | %s" % (
            mode, pace["cpu"], tick["cpu"], pace["cpu"] / tick["cpu"], pace["wall"], split["waits"],
            split["record"], split["eval"], split["fft"], split["am"], where), flush=True)


if __name__ == "__main__":
    main()
