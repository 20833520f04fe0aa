#!/usr/bin/env python3
"""Every wait loop of examples/ gives up in time and says what it waited for.

Usage: wait_limits.py EXAMPLES_DIR NYX_STAGE

A wait loop is a `repeat while` whose condition asks the device
(GetBufferCount(x) < N). Against a device that sends nothing (--sim COM1
--sim-opt silent) each example that has one must end by itself, with exit
status 0, having put "gave up: fewer than N bytes ..." with the N of its
loop; without a limit it would spin forever. All of them run at once
(each waits 5 s, then its later calls answer 0, some after their own 5 s).
"""
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

WAIT = re.compile(r"^\s*repeat while\s+GetBufferCount\(x\)\s*<\s*(\d+)\s*(?:--.*)?$", re.M)
RUN_LIMIT = 120  # seconds; a loop without a limit never ends


def loops(script):
    """[(N, body)] of the script's wait loops."""
    found = []
    for m in WAIT.finditer(script):
        end = script.find("end repeat", m.end())
        found.append((int(m.group(1)), script[m.end():end if end >= 0 else len(script)]))
    return found


def run_silent(stage, examples, name, work):
    folder = os.path.join(work, name)
    shutil.copytree(os.path.join(examples, "data"), os.path.join(folder, "data"))
    cmd = [stage, "--json", "--sim", "COM1", "--sim-opt", "silent", os.path.join(examples, name + ".ls")]
    if name == "first_edition":
        cmd[-1:-1] = ["--sim-opt", "first-edition"]
    try:
        r = subprocess.run(cmd, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_LIMIT)
    except subprocess.TimeoutExpired:
        return "did not end within %d s on a silent line" % RUN_LIMIT, []
    if r.returncode != 0:
        return "exited with %d: %s" % (r.returncode, r.stderr.decode(errors="replace")[-500:]), []
    return None, [json.loads(line) for line in r.stdout.decode().splitlines()]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    examples, stage = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []
    waiting = {}
    for f in sorted(os.listdir(examples)):
        if not f.endswith(".ls"):
            continue
        name = f[:-3]
        with open(os.path.join(examples, f), encoding="utf-8") as fh:
            script = fh.read()
        for n, body in loops(script):
            if "the milliseconds" not in body or "exit repeat" not in body:
                failures.append("%s: the wait for %d bytes has no time limit" % (f, n))
            waiting.setdefault(name, []).append(n)
    if not waiting:
        failures.append("no wait loop found in %s: the pattern no longer matches the examples" % examples)
    work = tempfile.mkdtemp(prefix="nyx-wait-limits-")
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(4, len(waiting)))) as pool:
            runs = {name: pool.submit(run_silent, stage, examples, name, work) for name in waiting}
            for name, job in sorted(runs.items()):
                error, values = job.result()
                if error:
                    failures.append("%s.ls: %s" % (name, error))
                    continue
                for n in waiting[name]:
                    said = [v for v in values if isinstance(v, str) and v.startswith("gave up: fewer than %d bytes" % n)]
                    if not said:
                        failures.append("%s.ls put no \"gave up: fewer than %d bytes ...\" on a silent line: %r"
                                        % (name, n, values[:8]))
                print("%s.ls: gave up waiting for %s bytes" % (name, ", ".join(map(str, waiting[name]))))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
