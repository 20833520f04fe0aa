#!/usr/bin/env python3
"""The examples of docs/methods.md, run as a reader would run them.

Usage: check_examples.py METHODS_MD EXAMPLES_DIR NYX_STAGE
       check_examples.py METHODS_MD EXAMPLES_DIR NYX_STAGE_EXE --wine WINE_RUN NYX_SIM

Every ```lingo block of the reference is run in a new stage against the
simulated device on COM1, in an empty folder that holds a copy of the
examples' data/ folder: natively the stage's own --sim COM1; with --wine
nyx-stage.exe under Wine (WINE_RUN, cmake/wine-run.sh) with the prefix's
com1 linked to a new native NYX_SIM (the same device model), so every
shown value is checked on both targets. A block that makes no instance of its own
runs after

    x = new(xtra "NyxScript2")
    OpenNyxConnection(x, "COM1", 8192)
    SetupNyxConnection(x, 9600, 8, 0, 0)

(results not shown), as the reference's examples assume. Each `put` whose
comment begins with a Lingo value (-- 1, -- 3.5000, -- [51], -- "x") must
print that value; a float shown with d decimals must agree to d decimals.
A comment that begins with words (-- one second, the file restarted) shows
no value and is not compared. A block fails when the stage exits with an
error or prints fewer values than it has puts.

Some examples describe a situation other than a streaming device; SETUPS
names them. Before the real run, the comparison is tried on a wrong
comment and must fail.
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nyx_harness import SimProcess, WinePrefix  # noqa: E402

PREAMBLE = ['x = new(xtra "NyxScript2")',
            'OpenNyxConnection(x, "COM1", 8192)',
            'SetupNyxConnection(x, 9600, 8, 0, 0)']

# Entry name -> how its example runs, where it is not the streaming device:
#   "silent"  no device on COM1 (the example shows what a silent line gives)
#   "any"     its values depend on timing or on the bytes on the line; the
#             block must run and print one value per put, nothing more
SETUPS = {
    "GetCommError": "silent",
    "PurgeNyxComm": "any",
    "ReadNyxByte": "any",
    "GetBufferCount": "any",
}


class Literal:
    """A Lingo value as the message window shows it, with the decimals of
    each float (for the comparison)."""

    TOKEN = re.compile(r'\s*(?:(\[)|(\])|(,)|("[^"]*")|(-?(?:\d+\.\d+|\d+))|(NAN|INF|-INF))')

    @classmethod
    def parse(cls, text):
        """(value, rest) for a literal at the start of text, else None."""
        pos = 0

        def value():
            nonlocal pos
            m = cls.TOKEN.match(text, pos)
            if not m:
                return None
            pos = m.end()
            if m.group(1):
                items = []
                m2 = cls.TOKEN.match(text, pos)
                if m2 and m2.group(2):
                    pos = m2.end()
                    return ("list", items)
                while True:
                    v = value()
                    if v is None:
                        return None
                    items.append(v)
                    m2 = cls.TOKEN.match(text, pos)
                    if not m2:
                        return None
                    pos = m2.end()
                    if m2.group(2):
                        return ("list", items)
                    if not m2.group(3):
                        return None
            if m.group(4):
                return ("string", m.group(4)[1:-1])
            if m.group(5):
                t = m.group(5)
                if "." in t:
                    return ("float", float(t), len(t.split(".")[1]))
                return ("int", int(t))
            if m.group(6):
                return ("float", {"NAN": math.nan, "INF": math.inf, "-INF": -math.inf}[m.group(6)], 0)
            return None

        v = value()
        if v is None:
            return None
        rest = text[pos:]
        # A value is followed by the end, a blank, a colon or an opening
        # parenthesis ("-- 1: one second", "-- 0 (or ...)"), never by more
        # of a word ("-- 14: two frames" is a value, "-- 2D" is not).
        if rest and rest[0] not in " :(,":
            return None
        return v, rest


def matches(want, got):
    kind = want[0]
    if kind == "list":
        return isinstance(got, list) and len(got) == len(want[1]) and all(
            matches(w, g) for w, g in zip(want[1], got))
    if kind == "string":
        return got == want[1]
    if kind == "int":
        return type(got) is int and got == want[1]
    if kind == "float":
        if isinstance(got, str) and got in ("NaN", "Infinity", "-Infinity"):
            got = {"NaN": math.nan, "Infinity": math.inf, "-Infinity": -math.inf}[got]
        if not isinstance(got, (int, float)) or isinstance(got, bool):
            return False
        w = want[1]
        if math.isnan(w):
            return math.isnan(got)
        if math.isinf(w):
            return got == w
        return abs(got - w) <= 0.5 * 10 ** -want[2] + 1e-9
    return False


def examples(doc):
    """(entry name, block text) for every ```lingo block."""
    found = []
    name = None
    for m in re.finditer(r"^(### (\S+)|```lingo\n(.*?)^```)$", doc, re.S | re.M):
        if m.group(2):
            name = m.group(2)
        else:
            found.append((name, m.group(3)))
    return found


def expected(block):
    """For each put line of the block, the value its comment shows or None."""
    want = []
    for line in block.splitlines():
        s = line.strip()
        if not s.startswith("put "):
            continue
        c = s.split("--", 1)
        parsed = Literal.parse(c[1]) if len(c) == 2 else None
        want.append((s, parsed[0] if parsed else None))
    return want


def check(name, block, values, setup):
    """Problems of one block's run."""
    want = expected(block)
    problems = []
    if len(values) != len(want):
        return ["%s: %d puts, %d values printed: %r" % (name, len(want), len(values), values)]
    for (line, w), got in zip(want, values):
        if w is None or setup == "any":
            continue
        if not matches(w, got):
            problems.append("%s: %s printed %r" % (name, line, got))
    return problems


class Native:
    """The native stage with its own simulated device (--sim COM1)."""

    def __init__(self, stage):
        self.stage = stage

    def run(self, folder, setup):
        cmd = [self.stage, "--json"]
        if setup != "silent":
            cmd += ["--sim", "COM1"]
        env = dict(os.environ)
        if setup == "silent":
            # COM1 names a path where nothing is: the port does not open and
            # nothing ever arrives.
            env["NYX_COM1"] = os.path.join(folder, "no-port")
        return subprocess.run(cmd + ["example.ls"], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)

    def close(self):
        pass


class Wine:
    """nyx-stage.exe under Wine; COM1 is the prefix's com1 link to a new
    native nyx-sim for each block (a path where nothing is for "silent")."""

    def __init__(self, stage_exe, wine_run, sim, work):
        self.sim = sim
        self.prefix = WinePrefix(stage_exe, wine_run, work)

    def run(self, folder, setup):
        device = None
        if setup == "silent":
            self.prefix.link_absent("COM1", os.path.join(folder, "no-port"))
        else:
            device = SimProcess(self.sim, [], os.path.join(folder, "sim.stderr"))
            self.prefix.link("COM1", device.device)
        try:
            return subprocess.run(self.prefix.command(["--json", "example.ls"]), cwd=folder,
                                  env=self.prefix.env(), stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=120)
        finally:
            if device:
                device.stop()

    def close(self):
        self.prefix.unlink_all()


def run_block(target, block, setup, work, data):
    folder = tempfile.mkdtemp(dir=work)
    shutil.copytree(data, os.path.join(folder, "data"))
    lines = block.splitlines()
    if not any("new(xtra" in l for l in lines):
        lines = PREAMBLE + lines
    with open(os.path.join(folder, "example.ls"), "w") as f:
        f.write("\n".join(lines) + "\n")
    r = target.run(folder, setup)
    if r.returncode != 0:
        return None, "exit %d: %s" % (r.returncode, r.stderr.decode(errors="replace")[-600:])
    return [json.loads(l) for l in r.stdout.decode().splitlines() if l.strip()], None


def main():
    wine = len(sys.argv) == 7 and sys.argv[4] == "--wine"
    if len(sys.argv) != 4 and not wine:
        print(__doc__, file=sys.stderr)
        return 2
    doc = open(sys.argv[1], encoding="utf-8").read()
    data = os.path.join(sys.argv[2], "data")
    stage = os.path.abspath(sys.argv[3])

    blocks = examples(doc)
    compared = sum(1 for _, b in blocks for _, w in expected(b) if w is not None)
    if len(blocks) < 40 or compared < 60:
        print("FAILED: only %d examples with %d shown values found" % (len(blocks), compared))
        return 1
    # The comparison must see a wrong value, a wrong float and a short list.
    for block, values in (("put DoAM(x, [1, 2])  -- 1.5000", [1.4]),
                          ("put GetMaxValue(x, [1], 1.0)  -- [0.0000, 0.0000]", [[0.0]]),
                          ('put GetNyxTmpFile(x)  -- "NyxData.txt"', ["NyxTemp.txt"]),
                          ("put OpenNyxConnection(x, \"COM1\", 0)  -- 1", [0])):
        if not check("self-test", block, values, None):
            print("FAILED: the comparison passes %r printing %r" % (block, values))
            return 1

    work = tempfile.mkdtemp(prefix="nyx-doc-examples-")
    problems = []
    target = None
    try:
        target = Wine(stage, os.path.abspath(sys.argv[5]), os.path.abspath(sys.argv[6]), work) if wine \
            else Native(stage)
        for name, block in blocks:
            setup = SETUPS.get(name)
            values, error = run_block(target, block, setup, work, data)
            if error:
                problems.append("%s: the example failed to run: %s" % (name, error))
                continue
            problems += check(name, block, values, setup)
    finally:
        if target:
            target.close()
        shutil.rmtree(work, ignore_errors=True)
    where = "under Wine" if wine else "natively"
    for p in problems:
        print("FAILED (%s): %s" % (where, p))
    if problems:
        return 1
    print("ok (%s): %d examples, %d shown values" % (where, len(blocks), compared))
    return 0


if __name__ == "__main__":
    sys.exit(main())
