#!/usr/bin/env python3
"""nyx-export end to end: its files read back by readers nobody here wrote.

Usage: roundtrip.py NYX_EXPORT PART
  PART  cli     the command line: exit statuses, one-line messages, no
                half-written output (needs nothing but Python)
        mne     the EDF+ file through mne.io.read_raw_edf
        biosig  the EDF+ file through BioSig's Python binding
        pandas  the CSV file through pandas.read_csv

A reader that is not installed skips (exit 77) with a message naming the
Debian package; under CI (CI set), where scripts/setup.sh has installed
them all, a missing reader fails instead, so a green run never hides one
that did not run. A reader that is installed but fails to import fails.
"""
import importlib
import importlib.util
import math
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import nyx_harness  # noqa: E402

SKIP = 77
EXPORT = ""

LABELS = ["EEG", "EMG", "EKG", "RESP", "RESIST 50", "RESIST 51", "STATUS"]
# The EDF+ labels: "TYPE name" for MNE's type inference, STATUS bare.
EDF_LABELS = ["EEG EEG", "EMG EMG", "ECG EKG", "RESP RESP", "BIO RESIST 50", "BIO RESIST 51", "STATUS"]
MNE_TYPES = ["eeg", "emg", "ecg", "resp", "bio", "bio", "stim"]
UNSCALED_NOTE = "counts: scale unknown"
# The scalings docs/guide.md gives raw.plot for a file in counts: 128 counts
# to half a lane, for every type.
GUIDE_SCALINGS = dict(eeg=128, emg=128, ecg=128, resp=128, bio=128, stim=128)
START = "2026-03-14 15:09:26"
FRAMES = 300  # two whole seconds and 44 frames of a third


def status_bits(k):
    """Status bits 0..6 of frame k: 3, from frame 100 on 9, from 220 on 4."""
    return 3 if k < 100 else 9 if k < 220 else 4


def frame(k):
    """Frame k of the fixture: every channel different, the two resistance
    quantities alternating (status bit 7 set in odd frames), the status
    bits changing twice."""
    return [(k * 7) % 254 + 1, 255 - k % 200, 5 + 100 * (k % 2), 128 - k % 64, 10 + k % 200,
            status_bits(k) | (0x80 if k % 2 else 0), 0]


def frames_of(n, make=frame):
    return [make(k) for k in range(n)]


def capture_text(frames, eol="\r\n"):
    """Frames in the plug-in's layout (nyx_harness.capture_text)."""
    return nyx_harness.capture_text([v for f in frames for v in f], eol)


def write_capture(folder, name, frames, eol="\r\n", tail=""):
    path = os.path.join(folder, name)
    with open(path, "w", newline="") as f:
        f.write(capture_text(frames, eol) + tail)
    return path


def nyx_export(*args):
    return subprocess.run([EXPORT] + list(args), stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=60)


def export_or_fail(test, *args):
    r = nyx_export(*args)
    test.assertEqual(r.returncode, 0, "nyx-export %s: %s" % (" ".join(args), r.stderr))
    return r


def resist(frames, quantity):
    """(frame number, value) of every frame that carries the quantity."""
    want = 0x80 if quantity == 51 else 0
    return [(k, f[4]) for k, f in enumerate(frames) if f[5] & 0x80 == want]


class Scratch(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name
        self.frames = frames_of(FRAMES)
        self.capture = write_capture(self.dir, "NyxData.txt", self.frames)

    def tearDown(self):
        self._dir.cleanup()

    def out(self, name):
        return os.path.join(self.dir, name)


# --- the command line ---------------------------------------------------------
class CommandLine(Scratch):
    def leftovers(self):
        return sorted(n for n in os.listdir(self.dir) if n != "NyxData.txt" and not n.startswith("in-"))

    def test_failures_exit_with_their_status_and_one_line(self):
        bad = write_capture(self.dir, "in-bad.txt", self.frames[:2], tail=" 12 x ")
        not_frames = write_capture(self.dir, "in-noterm.txt", [[1, 2, 3, 4, 5, 6, 7]])
        empty = write_capture(self.dir, "in-empty.txt", [], tail=" \r\n ")
        os.mkdir(self.out("in-folder"))
        cases = [
            # (arguments, exit status, words the message holds)
            ([self.out("in-missing.txt"), self.out("a.edf")], 3, "in-missing.txt"),
            ([self.out("in-folder"), self.out("a.edf")], 3, "in-folder"),
            ([bad, self.out("a.edf")], 4, "not a capture file"),
            ([not_frames, self.out("a.csv")], 4, "not a capture file"),
            ([empty, self.out("a.csv")], 4, "not a capture file"),
            ([self.capture, os.path.join(self.dir, "no-such-folder", "a.edf")], 6, "cannot write"),
            ([self.capture, os.path.join(self.dir, "no-such-folder", "a.csv")], 6, "cannot write"),
            ([self.capture, self.out("a.txt")], 2, ".edf or .csv"),
            (["--format", "gdf", self.capture, self.out("a.edf")], 2, "--format"),
            (["--scale", "EEG=1:1", self.capture, self.out("a.edf")], 2, "bad scale"),
            (["--scale", "XYZ=0:1:uV", self.capture, self.out("a.edf")], 2, "XYZ"),
            (["--start", "1984-01-01 00:00:00", self.capture, self.out("a.edf")], 2, "start time"),
            (["--no-such-option", self.capture, self.out("a.edf")], 2, "no-such-option"),
            ([self.capture], 2, "OUTPUT"),
        ]
        for args, status, words in cases:
            with self.subTest(args=args):
                r = nyx_export(*args)
                self.assertEqual(r.returncode, status, r.stderr)
                lines = r.stderr.splitlines()
                self.assertEqual(len(lines), 1, "one line of error, got %r" % r.stderr)
                self.assertTrue(lines[0].startswith("nyx-export: "), lines[0])
                self.assertIn(words, lines[0])
                self.assertEqual(r.stdout, "")
                self.assertEqual(self.leftovers(), [], "nothing may be left behind")

    def test_a_trailing_partial_frame_still_writes_the_whole_frames(self):
        partial = write_capture(self.dir, "in-partial.txt", self.frames[:130], tail="  1   2   3 ")
        for name in ("p.edf", "p.csv"):
            with self.subTest(output=name):
                r = nyx_export(partial, self.out(name))
                self.assertEqual(r.returncode, 5, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                self.assertIn("130 whole frames written", r.stderr)
                self.assertTrue(os.path.getsize(self.out(name)) > 0)
        with open(self.out("p.csv")) as f:
            self.assertEqual(len(f.read().splitlines()), 1 + 130)

    def test_a_failed_export_keeps_an_earlier_file_under_the_name(self):
        export_or_fail(self, self.capture, self.out("keep.csv"))
        with open(self.out("keep.csv"), "rb") as f:
            before = f.read()
        bad = write_capture(self.dir, "in-bad.txt", self.frames[:2], tail=" 300 ")
        self.assertEqual(nyx_export(bad, self.out("keep.csv")).returncode, 4)
        with open(self.out("keep.csv"), "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(self.leftovers(), ["keep.csv"])

    def test_success_names_the_frames_and_the_file(self):
        r = export_or_fail(self, self.capture, self.out("s.edf"))
        self.assertEqual(r.stdout, "%d frames written to %s\n" % (FRAMES, self.out("s.edf")))
        self.assertEqual(r.stderr, "")
        # The format option wins over the extension.
        export_or_fail(self, "--format", "csv", self.capture, self.out("s.dat"))
        with open(self.out("s.dat")) as f:
            self.assertEqual(f.readline().strip(), "time," + ",".join(LABELS))

    def test_the_recording_field_says_while_a_channel_is_in_counts(self):
        def recording_field(*args):
            export_or_fail(self, *args)
            with open(self.out("r.edf"), "rb") as f:
                return f.read(256)[88:168].decode("ascii")
        self.assertIn(UNSCALED_NOTE, recording_field(self.capture, self.out("r.edf")))
        # The note goes first, so a long text of one's own cannot push it out.
        field = recording_field("--recording", "s1", self.capture, self.out("r.edf"))
        self.assertIn(UNSCALED_NOTE + "; s1", field)
        some = ["--scale", "EEG=-500:500:uV", "--scale", "RESIST 50=0:1e6:Ohm"]
        self.assertIn(UNSCALED_NOTE, recording_field(*some, self.capture, self.out("r.edf")))
        every = some + ["--scale", "EMG=-1:1:mV", "--scale", "EKG=-5:5:mV", "--scale", "RESP=0:1:V",
                        "--scale", "RESIST 51=0:1e6:Ohm", "--scale", "STATUS=0:255:bits"]
        field = recording_field(*every, "--recording", "session one", self.capture, self.out("r.edf"))
        self.assertNotIn("unknown", field)
        self.assertIn("session one", field)

    def test_the_start_defaults_to_the_capture_files_modification_time(self):
        os.utime(self.capture, (0, 1700000000))  # 2023-11-14 22:13:20 UTC
        env = dict(os.environ, TZ="UTC")
        r = subprocess.run([EXPORT, self.capture, self.out("u.edf")], env=env, capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.out("u.edf"), "rb") as f:
            head = f.read(256)
        self.assertEqual(head[168:184], b"14.11.2322.13.20", "start date and time in the header")


# --- MNE ------------------------------------------------------------------------
class Mne(Scratch):
    def read(self, path, infer_types=True):
        return mne.io.read_raw_edf(path, preload=True, infer_types=infer_types, verbose="error")

    def test_labels_types_rates_counts_and_values(self):
        export_or_fail(self, "--start", START, self.capture, self.out("s.edf"))
        raw = self.read(self.out("s.edf"))
        self.assertEqual(raw.ch_names, LABELS)
        self.assertEqual(raw.get_channel_types(), MNE_TYPES)
        plain = self.read(self.out("s.edf"), infer_types=False)
        self.assertEqual(plain.ch_names, EDF_LABELS)
        self.assertEqual(plain.get_channel_types(), ["eeg"] * 6 + ["stim"], "STATUS is a stimulus channel anyway")
        self.assertEqual(raw.info["sfreq"], 128.0)
        self.assertEqual(raw.info["meas_date"].strftime("%Y-%m-%d %H:%M:%S"), START)
        # Three 1-second records; the annotation marks where the frames end.
        self.assertEqual(raw.n_times, 3 * 128)
        ends = [a for a in raw.annotations if a["description"] == "recording ends"]
        self.assertEqual(len(ends), 1)
        self.assertAlmostEqual(ends[0]["onset"], FRAMES / 128.0, places=4)
        # Samples per record as the file states them (MNE keeps them here).
        self.assertEqual(list(raw._raw_extras[0]["n_samps"][:7]), [128, 128, 128, 128, 64, 64, 128])

        data = raw.get_data()
        for ch, byte in ((0, 0), (1, 1), (2, 2), (3, 3)):
            with self.subTest(channel=LABELS[ch]):
                self.assertEqual(list(data[ch][:FRAMES]), [f[byte] for f in self.frames])
        self.assertEqual(list(data[6][:FRAMES]), [status_bits(k) for k in range(FRAMES)], "bits 0..6")
        # MNE brings a 64 Hz signal to 128 Hz; its own samples stay at the
        # even positions: sample j of RESIST 50 is frame 2j, of RESIST 51
        # frame 2j + 1.
        r50, r51 = resist(self.frames, 50), resist(self.frames, 51)
        self.assertEqual([k for k, _ in r50], list(range(0, FRAMES, 2)))
        for j, (_, v) in enumerate(r50):
            self.assertAlmostEqual(data[4][2 * j], v, places=6)
        for j, (_, v) in enumerate(r51):
            self.assertAlmostEqual(data[5][2 * j], v, places=6)

    def test_status_changes_are_events_and_annotations(self):
        export_or_fail(self, self.capture, self.out("s.edf"))
        raw = self.read(self.out("s.edf"))
        # Bit 7 alternates every frame; only the changes of bits 0..6 count.
        events = mne.find_events(raw, consecutive=True, initial_event=True, verbose="error")
        self.assertEqual(events.tolist(), [[0, 0, 3], [100, 3, 9], [220, 9, 4]])
        by_value = lambda d: int(d.split()[1]) if d.startswith("status ") else None  # noqa: E731
        events, _ = mne.events_from_annotations(raw, event_id=by_value, verbose="error")
        self.assertEqual(events.tolist(), [[0, 0, 3], [100, 0, 9], [220, 0, 4]])

    def test_a_status_changing_often_keeps_every_change_in_its_signal(self):
        # Every second frame a new value: 150 changes in three records,
        # more than one annotation signal holds; every frame: too many to
        # annotate at all (more than 64 a second).
        for step, annotated in ((2, True), (1, False)):
            with self.subTest(step=step):
                frames = [f[:5] + [(k // step) % 100 + 1 | (f[5] & 0x80), 0] for k, f in enumerate(self.frames)]
                export_or_fail(self, write_capture(self.dir, "often.txt", frames), self.out("o.edf"))
                raw = self.read(self.out("o.edf"))
                self.assertEqual(list(raw.get_data()[6][:FRAMES]), [f[5] & 0x7F for f in frames])
                texts = [a["description"] for a in raw.annotations]
                if annotated:
                    status = [(round(a["onset"] * 128), a["description"]) for a in raw.annotations
                              if a["description"].startswith("status ")]
                    self.assertEqual(status, [(k, "status %d" % (f[5] & 0x7F)) for k, f in enumerate(frames)
                                              if k == 0 or (f[5] ^ frames[k - 1][5]) & 0x7F])
                else:
                    self.assertEqual(texts, ["status: too many changes, see STATUS",
                                             "recording ends"])
                events = mne.find_events(raw, consecutive=True, initial_event=True, shortest_event=1,
                                         verbose="error")
                self.assertEqual(len(events), FRAMES // step)

    def test_the_guides_plot_shows_every_trace(self):
        # docs/guide.md's raw.plot call (matplotlib's Agg: no display needed):
        # every channel in a lane of its own, visible and not clipped.
        import matplotlib
        matplotlib.use("Agg")
        export_or_fail(self, self.capture, self.out("s.edf"))
        raw = self.read(self.out("s.edf"))
        fig = raw.plot(scalings=GUIDE_SCALINGS, duration=2, show=False, show_scrollbars=False,
                       show_scalebars=False)
        try:
            shown = sorted(raw.ch_names[p] for p in fig.mne.picks)
            self.assertEqual(shown, sorted(LABELS))
            for line, offset, p in zip(fig.mne.traces, fig.mne.trace_offsets, fig.mne.picks):
                with self.subTest(channel=raw.ch_names[p]):
                    y = line.get_ydata()
                    self.assertTrue(all(math.isfinite(v) for v in y))
                    self.assertGreater(max(y) - min(y), 0.05, "a visible trace")
                    self.assertLessEqual(max(abs(v - offset) for v in y), 1.0, "within its neighbours' lanes")
        finally:
            import matplotlib.pyplot
            matplotlib.pyplot.close(fig)

    def test_a_scale_gives_physical_values_in_its_unit(self):
        export_or_fail(self, "--scale", "EEG=-500:500:uV", "--scale", "resp=0:2:mV", self.capture,
                       self.out("s.edf"))
        raw = self.read(self.out("s.edf"))
        data = raw.get_data()  # volts for uV and mV
        for k, f in enumerate(self.frames):
            self.assertAlmostEqual(data[0][k], (-500 + 1000 * f[0] / 255.0) * 1e-6, delta=1e-12)
            self.assertAlmostEqual(data[3][k], (2 * f[3] / 255.0) * 1e-3, delta=1e-12)
        self.assertEqual(list(data[1][:FRAMES]), [f[1] for f in self.frames], "unscaled EMG stays in counts")

    def test_lf_and_crlf_captures_give_the_same_recording(self):
        lf = write_capture(self.dir, "lf.txt", self.frames, eol="\n")
        export_or_fail(self, "--start", START, self.capture, self.out("crlf.edf"))
        export_or_fail(self, "--start", START, lf, self.out("lf.edf"))
        a, b = self.read(self.out("crlf.edf")), self.read(self.out("lf.edf"))
        self.assertEqual(a.get_data().tolist(), b.get_data().tolist())


# --- BioSig ---------------------------------------------------------------------
class BioSig(Scratch):
    def header(self, path):
        import json
        return json.loads(biosig.header(path))

    def test_header_fields_rates_and_values(self):
        export_or_fail(self, "--start", START, "--patient", "Jane Roe", "--patient-code", "P042",
                       "--recording", "session one", "--technician", "TK", "--scale", "EKG=0:5:mV",
                       self.capture, self.out("s.edf"))
        h = self.header(self.out("s.edf"))
        self.assertEqual(h["TYPE"], "EDF")
        self.assertEqual(h["NumberOfRecords"], 3)
        self.assertTrue(h["StartOfRecording"].startswith("2026-03-14 15:09:2"), h["StartOfRecording"])
        self.assertEqual(h["Patient"]["Id"], "P042")
        chans = [c for c in h["CHANNEL"] if c["Label"] != "EDF Annotations"]
        self.assertEqual([c["Label"] for c in chans], EDF_LABELS)
        self.assertEqual([c["Samplingrate"] for c in chans], [128.0] * 4 + [64.0, 64.0, 128.0])
        self.assertEqual({(c["DigitalMinimum"], c["DigitalMaximum"]) for c in chans}, {(0.0, 255.0)})
        ekg = chans[2]
        self.assertEqual((ekg["PhysicalMinimum"], ekg["PhysicalMaximum"], ekg["PhysicalUnit"]), (0, 5, "mV"))
        self.assertEqual((chans[0]["PhysicalMinimum"], chans[0]["PhysicalMaximum"]), (0, 255))

        data = biosig.data(self.out("s.edf"))  # one row per 1/128 s, one column per signal
        self.assertEqual(data.shape, (3 * 128, 7))
        for col, byte in ((0, 0), (1, 1), (3, 3)):
            with self.subTest(channel=LABELS[col]):
                self.assertEqual(list(data[:FRAMES, col]), [f[byte] for f in self.frames])
        self.assertEqual(list(data[:FRAMES, 6]), [f[5] & 0x7F for f in self.frames])
        for k, f in enumerate(self.frames):
            self.assertAlmostEqual(data[k, 2], 5 * f[2] / 255.0, places=9)
        # BioSig holds each 64 Hz sample for two rows.
        for j, (_, v) in enumerate(resist(self.frames, 50)):
            self.assertEqual((data[2 * j, 4], data[2 * j + 1, 4]), (v, v))
        for j, (_, v) in enumerate(resist(self.frames, 51)):
            self.assertEqual((data[2 * j, 5], data[2 * j + 1, 5]), (v, v))

    def test_quantities_the_device_sends_irregularly_are_held_at_128_hz(self):
        # Bit 7 set only in frames 5, 6 and 40: no fixed rate holds either.
        def irregular(k):
            f = frame(k)
            f[5] = 0x81 if k in (5, 6, 40) else 0x01
            return f
        frames = frames_of(256, irregular)
        path = write_capture(self.dir, "irregular.txt", frames)
        export_or_fail(self, path, self.out("i.edf"))
        h = self.header(self.out("i.edf"))
        chans = [c for c in h["CHANNEL"] if c["Label"] != "EDF Annotations"]
        self.assertEqual([c["Samplingrate"] for c in chans], [128.0] * 7)
        data = biosig.data(self.out("i.edf"))
        held51, last = [], frames[5][4]
        held50, last50 = [], frames[0][4]
        for f in frames:
            if f[5] & 0x80:
                last = f[4]
            else:
                last50 = f[4]
            held51.append(last)
            held50.append(last50)
        self.assertEqual(list(data[:, 5]), held51)
        self.assertEqual(list(data[:, 4]), held50)


# --- pandas ---------------------------------------------------------------------
class Pandas(Scratch):
    def test_header_times_and_one_column_per_channel(self):
        export_or_fail(self, self.capture, self.out("s.csv"))
        t = pandas.read_csv(self.out("s.csv"))
        self.assertEqual(list(t.columns), ["time"] + LABELS)
        self.assertEqual(len(t), FRAMES)
        self.assertEqual(list(t["time"]), [k / 128.0 for k in range(FRAMES)])
        for label, byte in zip(LABELS[:4] + ["STATUS"], (0, 1, 2, 3, 5)):
            with self.subTest(channel=label):
                self.assertEqual(list(t[label]), [f[byte] for f in self.frames])
        # A resistance quantity stands in the rows of the frames that carry it.
        for label, q in (("RESIST 50", 50), ("RESIST 51", 51)):
            carried = dict(resist(self.frames, q))
            column = t[label]
            self.assertEqual(sorted(k for k in range(FRAMES) if not pandas.isna(column[k])), sorted(carried))
            self.assertEqual({k: column[k] for k in carried}, carried)

    def test_scaled_values_read_back_exactly(self):
        lf = write_capture(self.dir, "lf.txt", self.frames, eol="\n")
        export_or_fail(self, "--scale", "EEG=-500:500:uV", lf, self.out("s.csv"))
        # round_trip: pandas' own fast parser may miss the last bit.
        t = pandas.read_csv(self.out("s.csv"), float_precision="round_trip")
        self.assertEqual(list(t["EEG"]), [-500 + (500 - -500) * f[0] / 255.0 for f in self.frames])
        self.assertEqual(list(t["EMG"]), [f[1] for f in self.frames])


PARTS = {
    "cli": (CommandLine, None, None),
    "mne": (Mne, "mne", "python3-mne"),
    "biosig": (BioSig, "biosig", "python3-biosig"),
    "pandas": (Pandas, "pandas", "python3-pandas"),
}


def main():
    global EXPORT
    if len(sys.argv) != 3 or sys.argv[2] not in PARTS:
        print(__doc__, file=sys.stderr)
        return 2
    EXPORT = sys.argv[1]
    if not os.access(EXPORT, os.X_OK):
        print("FAILED: nyx-export not built: %r" % EXPORT, file=sys.stderr)
        return 1
    case, module, package = PARTS[sys.argv[2]]
    if module:
        if importlib.util.find_spec(module) is None:
            why = "%s is not installed (Debian package %s; scripts/setup.sh installs it)" % (module, package)
            if os.environ.get("CI"):
                print("FAILED: " + why, file=sys.stderr)
                return 1
            print("SKIP: " + why, file=sys.stderr)
            return SKIP
        globals()[module] = importlib.import_module(module)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
