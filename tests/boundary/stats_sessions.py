#!/usr/bin/env python3
"""Random sessions of SetLimits and the ten statistics, run through the stage
(one script per session, --json), against a reference written here from the
documented behaviour of the range statistics.

Usage: stats_sessions.py STAGE_COMMAND...   (exit 0 when every value agrees)
"""
import json
import math
import os
import random
import subprocess
import sys

STATS = ["DoAM", "DoGM", "DoQM", "DoHM", "DoVar", "DoRVar", "DoADev", "DoSDev", "GetMax", "GetMin"]
U32 = 0xFFFFFFFF


def div(a, b):
    """IEEE division with exceptions masked, as the plug-in computes."""
    if b == 0.0:
        if a == 0.0 or math.isnan(a):
            return math.nan
        return math.copysign(math.inf, a) * math.copysign(1.0, b)
    return a / b


def cpow(x, y):
    try:
        return math.pow(x, y)
    except ValueError:
        return math.nan
    except OverflowError:
        return math.inf


def csqrt(x):
    return math.nan if x < 0 or math.isnan(x) else math.sqrt(x)


class Reference:
    """The range of one instance and the ten statistics over it."""

    def __init__(self):
        self.start = self.end = self.length = 0
        self.limits = False
        self.data, self.count = [], 0

    def set_limits(self, n, start, endpos):
        n, start, endpos = n & U32, start & U32, endpos & U32
        if endpos <= start:
            self.limits = False
            return
        self.start = start if start < n else n
        self.end = endpos if endpos <= n else n
        self.length = (self.end - self.start) & U32
        self.limits = True

    def method_set_limits(self, n, start, endpos):
        if n != 0:
            self.set_limits(n, start, endpos)
        return 1

    def set_data(self, values):
        self.data = list(values) + [0.0] * 10  # the ten spare zero slots
        self.count = len(values)
        if not self.limits:
            self.start, self.end, self.length = 0, self.count, self.count

    def check(self):
        if self.end > self.count or self.end < self.start:
            self.set_limits(self.count, 0, self.count)

    def xs(self):
        return self.data[self.start:self.end]

    def L(self):
        return float(self.length & U32)

    def AM(self):
        self.check()
        s = 0.0
        for x in self.xs():
            s += x
        return div(s, self.L())

    def GM(self):
        self.check()
        p = 1.0
        for x in self.xs():
            p *= x
        return cpow(p, div(1.0, self.L()))

    def QM(self):
        self.check()
        q = 0.0
        for x in self.xs():
            q += x * x
        return csqrt(div(q, self.L()))

    def HM(self):
        self.check()
        h = 0.0
        for x in self.xs():
            if x != 0.0:
                h += div(1.0, x)
        return div(self.L(), h)

    def Var(self):
        self.check()
        m = self.AM()
        v = 0.0
        for x in self.xs():
            v += (x - m) * (x - m)
        return div(v, float((self.length - 1) & U32))

    def SDev(self):
        return csqrt(self.Var())

    def RVar(self):
        self.check()
        return div(self.SDev(), self.AM()) * 100.0

    def ADev(self):
        self.check()
        m = self.AM()
        a = 0.0
        for x in self.xs():
            a += abs(x - m)
        return div(a, self.L())

    def Max(self):
        self.check()
        best = 0.0
        for x in self.xs():
            if x > best:
                best = x
        return best

    def Min(self):
        self.check()
        best = self.data[self.start]
        for x in self.data[self.start + 1:self.end]:
            if x < best:
                best = x
        return best

    def statistic(self, name, values):
        if not values:
            return 0.0
        self.set_data(values)
        op = {"DoAM": self.AM, "DoGM": self.GM, "DoQM": self.QM, "DoHM": self.HM, "DoVar": self.Var,
              "DoRVar": self.RVar, "DoADev": self.ADev, "DoSDev": self.SDev, "GetMax": self.Max,
              "GetMin": self.Min}[name]
        return op()


def lingo(v):
    if isinstance(v, int):
        return str(v)
    return repr(float(v))


def session(rng):
    """One script and the values its puts must print."""
    ref = Reference()
    lines = ['x = new(xtra "NyxScript2")']
    expected = []
    for _ in range(rng.randint(5, 25)):
        if rng.random() < 0.3:
            n = rng.choice([0, rng.randint(1, 15), 100, -1])
            a = rng.choice([rng.randint(-2, 15), -2147483648])
            b = rng.choice([rng.randint(-2, 15), 2147483647])
            lines.append("put SetLimits(x, %d, %d, %d)" % (n, a, b))
            expected.append(ref.method_set_limits(n, a, b))
        else:
            count = rng.choice([0, 1, 2, rng.randint(3, 12)])
            values = []
            for _ in range(count):
                kind = rng.random()
                if kind < 0.4:
                    values.append(rng.randint(-9, 9))
                elif kind < 0.5:
                    values.append(0)
                else:
                    values.append(round(rng.uniform(-10, 10), 3))
            name = rng.choice(STATS)
            lines.append("put %s(x, [%s])" % (name, ", ".join(lingo(v) for v in values)))
            expected.append(ref.statistic(name, [float(v) for v in values]))
    return "\n".join(lines) + "\n", expected


def same(a, b):
    if isinstance(a, float) and math.isnan(a):
        return isinstance(b, float) and math.isnan(b)
    if isinstance(b, (int, float)) and isinstance(a, (int, float)):
        if math.isinf(a) or math.isinf(b):
            return a == b
        return abs(a - b) <= 1e-12 * max(1.0, abs(a), abs(b))
    return a == b


def main():
    stage = sys.argv[1:]
    if not stage:
        print(__doc__)
        return 2
    exe = stage[-1]
    if not os.path.isfile(exe):
        print("SKIP: %s not built" % exe)
        return 77
    rng = random.Random(20261224)
    failures = 0
    sessions = int(os.environ.get("NYX_STATS_SESSIONS", "40"))
    for k in range(sessions):
        script, expected = session(rng)
        path = "stats_session.ls"
        with open(path, "w") as f:
            f.write(script)
        r = subprocess.run(stage + ["--json", path], capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
        if r.returncode != 0:
            print("session %d: nyx-stage exited %d\n%s\n%s" % (k, r.returncode, r.stderr.decode(errors="replace"), script))
            return 1
        got = [json.loads(line) for line in r.stdout.decode().splitlines()]
        if len(got) != len(expected):
            print("session %d: %d values printed, %d expected\n%s" % (k, len(got), len(expected), script))
            return 1
        for i, (g, e) in enumerate(zip(got, expected)):
            if not same(e, g):
                failures += 1
                print("session %d, put %d: got %r, reference %r\n  %s" % (k, i + 1, g, e, script.splitlines()[i + 1]))
    print("%d sessions, %d disagreements" % (sessions, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
