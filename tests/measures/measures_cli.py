#!/usr/bin/env python3
"""nyx-export --measures against independent computations.

Usage: measures_cli.py NYX_EXPORT NYX_STAGE

- Band powers and the spectrum of every second equal scipy's Welch estimate
  and periodogram over the same samples with the same window (1e-9
  relative), for capture files of both editions written here with numpy.
- A recording made through the stage from the simulated device: the R peaks
  nyx-export finds are those the simulator logged (--beat-log), each within
  one sample, and the heart rate is the rate the simulator was set to.
- Files cut short, with a bad line, of neither edition or of the other one:
  the exit status and message say so, and only the sound seconds are written.
"""
import csv
import math
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from scipy import signal

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nyx_harness import capture_text  # noqa: E402

EXPORT = STAGE = ""
FS = 128
BANDS = [("delta", 1, 4), ("theta", 4, 8), ("alpha", 8, 13), ("beta", 13, 30)]




def frames(eeg, first_edition):
    """Capture values of frames carrying `eeg`; the other channels vary a little."""
    rng = np.random.default_rng(5)
    values = []
    for k, e in enumerate(eeg):
        status = 0x81 if k % 2 else 0x01
        other = [int(x) for x in rng.integers(1, 255, size=4)]
        if first_edition:
            samples = [int(e)] + other
            v = [0x0D]
            for s in samples:
                v += [s >> 8, s & 0xFF]
            values += v + [status, 0x0A]
        else:
            values += [int(e)] + other + [status, 0]
    return values


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def rel_err(a, b):
    return abs(a - b) / max(abs(b), 1e-300)


class Measures(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def export(self, capture, *flags):
        out = self.path("m.csv")
        if os.path.exists(out):
            os.remove(out)
        r = subprocess.run([EXPORT, "--measures", *flags, capture, out], capture_output=True, text=True, timeout=120)
        return r, out

    def write(self, name, text):
        with open(self.path(name), "w", newline="") as f:
            f.write(text)
        return self.path(name)

    def test_band_powers_and_spectra_equal_scipy(self):
        seconds = 12
        t = np.arange(seconds * FS) / FS
        rng = np.random.default_rng(11)
        for first_edition, scale, top in ((False, 1, 255), (True, 4, 1023)):
            # Alpha that swells and fades, theta, beta and noise: every band has power.
            x = (128 + 50 * np.sin(2 * np.pi * 10 * t) * (0.5 + 0.5 * np.sin(2 * np.pi * t / seconds))
                 + 20 * np.sin(2 * np.pi * 6 * t) + 10 * np.sin(2 * np.pi * 21 * t) + rng.uniform(-8, 8, t.size))
            eeg = np.clip(np.round(x * scale), 1, top).astype(int)
            capture = self.write("eeg.txt", capture_text(frames(eeg, first_edition)))
            r, out = self.export(capture)
            self.assertEqual(r.returncode, 0, r.stderr)
            rows = read_csv(out)
            self.assertEqual([int(row["second"]) for row in rows], list(range(seconds)))
            for i, row in enumerate(rows):
                seg = eeg[max(0, i - 1) * FS:(i + 1) * FS].astype(float)
                f, p = signal.welch(seg, fs=FS, window="hann", nperseg=FS, noverlap=FS // 2, detrend="constant",
                                    scaling="density")
                df = f[1] - f[0]
                powers = {name: p[(f >= lo) & (f < hi)].sum() * df for name, lo, hi in BANDS}
                total = sum(powers.values())
                for name, _, _ in BANDS:
                    self.assertLess(rel_err(float(row[name]), powers[name]), 1e-9, (first_edition, i, name))
                    self.assertLess(rel_err(float(row[name + "_rel"]), powers[name] / total), 1e-9)
                f1, p1 = signal.periodogram(eeg[i * FS:(i + 1) * FS].astype(float), fs=FS, window="hann",
                                            detrend="constant", scaling="density")
                for hz in range(1, 65):
                    want = 10 * math.log10(p1[hz])
                    self.assertLess(abs(float(row["db_%d" % hz]) - want), 1e-9 * max(1.0, abs(want)), (i, hz))

    def test_recorded_beats_are_the_simulators_beats(self):
        blocks = 16
        script = "\n".join([
            'x = new(xtra "NyxScript2")',
            'put OpenNyxConnection(x, "COM1", 8192)',
            "put SetupNyxConnection(x, 9600, 8, 0, 0)",
            "put NyxSynchronize(x)",
            "put RecordNyxSample(x, 1, 1)",
            "repeat with b = 2 to %d" % blocks,
            "  put RecordNyxSample(x, 1, 0)",
            "end repeat",
            "put CloseNyxConnection(x)", ""])
        self.write("record.ls", script)
        opts = ["speed=8", "hold-until-open", "heart-rate=84", "heart-variability=10", "breathing-rate=18",
                "beat-log=beats.txt"]
        cmd = [STAGE, "--json", "--sim", "COM1"]
        for o in opts:
            cmd += ["--sim-opt", o]
        r = subprocess.run(cmd + ["record.ls"], cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.split(), ["1"] * (blocks + 4), "every recording succeeded")
        r, out = self.export(self.path("NyxData.txt"))
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = read_csv(out)
        self.assertEqual(len(rows), blocks)
        found = [float(t) for row in rows for t in row["beats"].split()]
        with open(self.path("beats.txt")) as f:
            logged = [float(line) for line in f]
        self.assertGreater(len(found), blocks)
        # The recording starts some frames into the stream: find that offset
        # (a whole number of frames), then every beat found is a logged beat.
        best = None
        for shift in range(0, 4 * FS):
            d = shift / FS
            errs = [min(abs(b + d - t) for t in logged) for b in found]
            if max(errs) <= 1.0 / FS:
                best = d
                break
        self.assertIsNotNone(best, "no offset makes the beats found the beats logged")
        inside = [t - best for t in logged if 0.1 <= t - best < blocks - 0.5]
        self.assertEqual(len([b for b in found if b < blocks - 0.5 and b >= 0.1 - 1.0 / FS]), len(inside),
                         "no beat missed, none added")
        rates = [float(row["heart_rate"]) for row in rows[6:]]
        self.assertLess(abs(sum(rates) / len(rates) - 84), 3, rates)
        breathing = [float(row["breathing_rate"]) for row in rows[10:]]
        self.assertTrue(all(abs(b - 18) <= 1 for b in breathing), breathing)

    def test_bad_files_say_why_and_keep_what_is_sound(self):
        eeg = [100 + k % 50 for k in range(3 * FS)]
        good = capture_text(frames(eeg, False))
        second = 32 * (28 * 4 + 2)  # a second: 32 lines of 28 values
        garbage = good[:second] + "##garbage##\r\n" + good[second:]
        cases = [
            ("garbage", garbage, [], 5, 1, '"##garbage##" is not a value 0..255'),
            ("cut short", good[:len(good) - 10], [], 5, 2, "ends inside frame"),
            ("neither", capture_text(list(range(1, 200))), [], 4, None, "neither"),
            ("other edition", good, ["--first-edition"], 4, None, "7-byte second-edition"),
            ("empty", "", [], 4, None, "holds no values"),
        ]
        for name, text, flags, status, rows, says in cases:
            r, out = self.export(self.write("bad.txt", text), *flags)
            self.assertEqual(r.returncode, status, (name, r.stderr))
            self.assertIn(says, r.stderr, name)
            if rows is None:
                self.assertFalse(os.path.exists(out), name + ": nothing written")
            else:
                self.assertEqual(len(read_csv(out)), rows, name)
        r, out = self.export(self.write("ok.txt", good), "--first-edition", "--second-edition")
        self.assertEqual(r.returncode, 2, "the two editions exclude each other")


if __name__ == "__main__":
    EXPORT, STAGE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
