#!/usr/bin/env python3
"""Replay in the simulator, end to end through the stage and the plug-in.

Usage: replay.py NYX_STAGE NYX_EXPORT EDF_SINE

- A capture file replayed with --replay (looping) is recorded again by
  RecordNyxSample: the new capture file holds the replayed frames in their
  order, and exporting it gives the same channels as exporting the source.
- An EDF recording (made by edf_sine through EDFlib: a sine on "Fp1", a
  slow sine on "ECG") replayed with --replay-edf and --map: the EEG spectrum
  peaks at the sine's frequency, the channels lie in 1..255, and resistance
  and status come from the simulator's options.
- A 256 Hz recording with a 10 Hz and a 100 Hz component, replayed and
  recorded: DoFFT shows the 10 Hz peak and nothing else above the 8-bit
  floor (the 100 Hz part is filtered out, not folded back to 28 Hz), and
  the stage passes on the simulator's warning about it.
- The line settings and fault options apply to replayed frames too (zero
  bytes at a fixed step; the host's line settings as the simulator sees them).
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nyx_harness import capture_text  # noqa: E402

STAGE = EXPORT = EDF_SINE = ""

# Opens COM1, waits for four frames and locks onto the stream.
OPEN = """
x = new(xtra "NyxScript2")
put OpenNyxConnection(x, "COM1", 8192)
put SetupNyxConnection(x, 9600, 8, 0, 0)
put SetNyxTmpFile(x, "rec.txt")
repeat while GetBufferCount(x) < 28
end repeat
put NyxSynchronize(x)
"""

RECORD = OPEN + """put RecordNyxSample(x, 1, 1)
spectrum = DoFFT(x, 1, 1)
put GetMaxFreq(x, spectrum)
repeat with b = 2 to %(blocks)d
  put RecordNyxSample(x, 1, 0)
end repeat
put CloseNyxConnection(x)
"""


# Four one-second blocks from the second on (the first holds the start
# of the recording), each one's EEG spectrum.
SPECTRA = OPEN + """recorded = RecordNyxSample(x, 1, 1)
repeat with b = 2 to 5
  recorded = RecordNyxSample(x, 1, 0)
  put DoFFT(x, 1, 1)
end repeat
put CloseNyxConnection(x)
"""


def capture_values(path):
    with open(path) as f:
        return [int(t) for t in f.read().split()]


def frames_of(values):
    return [tuple(values[i:i + 7]) for i in range(0, len(values) - 6, 7)]


class Replay(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def record(self, sim_opts, blocks, script=RECORD, messages=None):
        with open(self.path("record.ls"), "w") as f:
            f.write(script % {"blocks": blocks})
        cmd = [STAGE, "--json", "--sim", "COM1"]
        for o in sim_opts:
            cmd += ["--sim-opt", o]
        r = subprocess.run(cmd + ["record.ls"], cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        if messages is not None:
            messages.append(r.stderr)
        values = [json.loads(line) for line in r.stdout.splitlines()]
        self.assertEqual(values[:4], [1, 1, 1, 1], "open, setup, SetNyxTmpFile, synchronise")
        return values[4:]  # first block, its peak, the other blocks, close

    def test_a_capture_file_is_recorded_again_frame_for_frame(self):
        # 200 frames, each different: EEG counts up, RESIST and status alternate.
        source = []
        for k in range(200):
            source += [k % 250 + 1, 3 + k % 100, 77, 200 - k % 150, 20 + k % 2 * 100, 0x81 if k % 2 else 0x01, 0]
        with open(self.path("source.txt"), "w", newline="") as f:
            f.write(capture_text(source))
        got = self.record(["speed=4", "replay=source.txt", "replay-end=loop"], blocks=3)
        self.assertEqual([got[0]] + got[2:], [1, 1, 1, 1], "three recordings and the close: %r" % got)

        recorded = frames_of(capture_values(self.path("rec.txt")))
        self.assertEqual(len(recorded), 3 * 128)
        src = frames_of(source)
        start = src.index(recorded[0])
        self.assertEqual(recorded, [src[(start + i) % len(src)] for i in range(len(recorded))],
                         "the replayed frames, in their order, looping after the last")

        # Exported, the recording's channels are the source's, shifted.
        for name in ("rec", "source"):
            r = subprocess.run([EXPORT, self.path(name + ".txt"), self.path(name + ".csv")], capture_output=True,
                               text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("rec.csv")) as f:
            rows = [line.split(",")[1:] for line in f.read().splitlines()[1:]]
        with open(self.path("source.csv")) as f:
            src_rows = [line.split(",")[1:] for line in f.read().splitlines()[1:]]
        self.assertEqual(rows, [src_rows[(start + i) % len(src_rows)] for i in range(len(rows))])

    def test_an_edf_recording_drives_the_channels_it_is_mapped_to(self):
        r = subprocess.run([EDF_SINE, self.path("sine.edf"), "4", "256", "9"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        got = self.record(["speed=4", "replay-edf=sine.edf", "map=EEG=Fp1,EKG=ECG", "replay-end=loop",
                           "resist50=33", "resist51=222", "status=5"], blocks=2)
        self.assertEqual(got[0], 1)
        self.assertEqual(got[1], 9, "the EEG spectrum peaks at the sine's 9 Hz")

        frames = frames_of(capture_values(self.path("rec.txt")))
        self.assertEqual(len(frames), 2 * 128)
        eeg = [f[0] for f in frames]
        ekg = [f[2] for f in frames]
        # A full-scale sine scaled onto 1..255 reaches both ends.
        self.assertLessEqual(max(eeg), 255)
        self.assertGreaterEqual(min(eeg), 1)
        self.assertGreater(max(eeg) - min(eeg), 240)
        # 1 Hz on EKG: one rise and one fall a second, not 9.
        crossings = sum(1 for a, b in zip(ekg, ekg[1:]) if (a >= 128) != (b >= 128))
        self.assertIn(crossings, (3, 4, 5), ekg)
        self.assertEqual({f[1] for f in frames} | {f[3] for f in frames}, {128}, "unmapped channels at 128")
        self.assertEqual({(f[4], f[5]) for f in frames}, {(33, 5), (222, 0x85)})

    def test_a_faster_recording_replays_without_false_peaks(self):
        r = subprocess.run([EDF_SINE, self.path("fast.edf"), "8", "256", "10:50,100:45"], capture_output=True,
                           text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        messages = []
        got = self.record(["speed=4", "replay-edf=fast.edf", "map=EEG=Fp1", "hold-until-open"], blocks=0,
                          script=SPECTRA, messages=messages)
        self.assertIn('warning: --replay-edf: "Fp1" (256 Hz) holds content above 64 Hz', messages[0])
        spectra = got[:-1]
        self.assertEqual(len(spectra), 4, got)
        for b, spectrum in enumerate(spectra):
            with self.subTest(block=b + 2):
                self.assertEqual(len(spectrum), 64)
                top = spectrum[9]
                self.assertEqual(max(range(64), key=lambda i: spectrum[i]) + 1, 10)
                self.assertGreater(top, 64 * 100, "the 10 Hz sine fills most of 1..255")
                # Plain interpolation folded 100 Hz onto 28 Hz at about the
                # 10 Hz peak's height; the 8-bit floor is near 48 dB below.
                others = [(i + 1, m) for i, m in enumerate(spectrum) if i != 9 and m > 0.005 * top]
                self.assertEqual(others, [], "peaks besides 10 Hz")

    def test_line_settings_and_faults_apply_to_replayed_frames(self):
        r = subprocess.run([EDF_SINE, self.path("sine.edf"), "4", "128", "5"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        # Byte 0 of every 10th frame goes out as 0x00, as for generated frames.
        got = self.record(["speed=4", "replay-edf=sine.edf", "map=EEG=Fp1", "replay-end=loop", "zero-every=10",
                           "settings-file=line.txt"], blocks=1)
        self.assertEqual(got[0], 1)
        eeg = [f[0] for f in frames_of(capture_values(self.path("rec.txt")))]
        zeros = [k for k, v in enumerate(eeg) if v == 0]
        self.assertGreaterEqual(len(zeros), 12)
        self.assertEqual({b - a for a, b in zip(zeros, zeros[1:])}, {10}, "every 10th frame: %r" % zeros)
        with open(self.path("line.txt")) as f:
            self.assertEqual(f.read().split()[:4], ["baud=9600", "data=8", "parity=none", "stop=1"])


def main():
    global STAGE, EXPORT, EDF_SINE
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    STAGE, EXPORT, EDF_SINE = sys.argv[1:4]
    for p in (STAGE, EXPORT, EDF_SINE):
        if not os.access(p, os.X_OK):
            print("FAILED: not built: %r" % p, file=sys.stderr)
            return 1
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(Replay)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
