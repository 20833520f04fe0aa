"""What each script of examples/ must report, with references computed here.

CASES maps an example's name to
  xtra     the plug-in it needs (NyxScript2 or NyxScript)
  device   True when it talks to a device (simulated, on COM1)
  sim      simulator options as KEY=VALUE (nyx-sim --KEY=VALUE, --sim-opt)
  timeout  seconds the whole run may take
  check    check(run, ctx): raises ctx.Failed on the first mismatch
"""
import math
import os
import re
import statistics
import struct
import sys
import zlib

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nyx_harness import MIRROR, SimLog  # noqa: E402


class Context:
    def __init__(self, mode, failed):
        self.mode = mode
        self.Failed = failed

    def expect(self, cond, message):
        if not cond:
            raise self.Failed(message)

    def close(self, got, want, message, rel=1e-9, abs_tol=1e-9):
        self.expect(isinstance(got, (int, float)) and math.isclose(got, want, rel_tol=rel, abs_tol=abs_tol),
                    "%s: got %r, expected %r" % (message, got, want))

    def close_list(self, got, want, message, rel=1e-9, abs_tol=1e-9):
        self.expect(isinstance(got, list) and len(got) == len(want),
                    "%s: got %r items, expected %d" % (message, len(got) if isinstance(got, list) else got,
                                                        len(want)))
        for k, (g, w) in enumerate(zip(got, want)):
            self.close(g, w, "%s, item %d" % (message, k + 1), rel, abs_tol)


# --- references ---------------------------------------------------------------

def capture_values(path, ctx):
    ctx.expect(os.path.isfile(path), "capture file %s missing" % path)
    with open(path) as f:
        return [int(t) for t in f.read().split()]


def sent_stream(log_path, ctx, decoded=True):
    """The bytes the simulator wrote (the host could read exactly these)."""
    ctx.expect(log_path and os.path.isfile(log_path), "simulator log %r missing" % log_path)
    tx, rx = bytearray(), bytearray()
    with open(log_path) as f:
        for line in f:
            tag, _, text = line.rstrip("\n").partition(" ")
            if tag in ("TX", "RX"):
                (tx if tag == "TX" else rx).extend(int(h, 16) for h in text.split())
    return (bytes(tx).translate(MIRROR) if decoded else bytes(tx)), bytes(rx)


def expect_contiguous(ctx, recorded, log_path, what):
    """Everything recorded is one unbroken stretch of what the device sent,
    with no frames lost inside it (bytes the simulator could not queue for
    the host are missing from its TX stream, so the stretch alone would not
    show them)."""
    stream, _ = sent_stream(log_path, ctx)
    start = stream.find(bytes(recorded)) if recorded else -1
    ctx.expect(start >= 0, "%s (%d bytes) is not one unbroken stretch of the %d bytes the device sent"
               % (what, len(recorded), len(stream)))
    lost = [o for o in SimLog(log_path).offsets("LOST") if start < o < start + len(recorded)]
    ctx.expect(not lost, "%s: the device lost frames inside it (its queue was full) at TX offsets %r"
               % (what, lost[:5]))


def expect_frames(ctx, values, frame, what):
    ctx.expect(len(values) % frame == 0, "%s: %d values, not whole %d-byte frames" % (what, len(values), frame))
    if frame == 7:
        ctx.expect(all(v == 0 for v in values[6::7]), "%s: a frame does not end in 0" % what)
    else:
        ctx.expect(all(v == 0x0A for v in values[12::13]), "%s: a frame does not end in 0x0A" % what)


def expect_png(ctx, path):
    """A whole, valid PNG picture (every chunk's CRC checked) of a sensible size."""
    ctx.expect(os.path.isfile(path), "picture %s was not written" % path)
    data = open(path, "rb").read()
    ctx.expect(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG file" % path)
    pos, chunks = 8, []
    while pos + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        ctx.expect(zlib.crc32(kind + body) & 0xFFFFFFFF == crc, "%s: bad CRC in chunk %r" % (path, kind))
        chunks.append(kind)
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        pos += 12 + length
    ctx.expect(chunks[:1] == [b"IHDR"] and chunks[-1:] == [b"IEND"], "%s: chunks %r" % (path, chunks[:3]))
    ctx.expect(width >= 640 and height >= 400, "%s is only %dx%d pixels" % (path, width, height))
    ctx.expect(len(data) > 8000, "%s is only %d bytes: an empty picture?" % (path, len(data)))


def expect_picture(run, ctx, name):
    """The picture, natively and under Wine alike (nyx-stage.exe runs the
    Linux gnuplot through Wine when no Windows one is on its PATH)."""
    problems = [line for line in run.messages.splitlines() if line.startswith("nyx-stage: plot:")]
    ctx.expect(not problems, "the stage reported a picture problem: %r" % problems)
    expect_png(ctx, run.path(name))


def magnitudes(samples, bins):
    spectrum = numpy.fft.fft(numpy.asarray(samples, dtype=float))
    return [abs(spectrum[k]) for k in range(1, bins + 1)]


def progress_lines(run, pattern, count, ctx):
    lines = [v for v in run.values if isinstance(v, str) and re.fullmatch(pattern, v)]
    ctx.expect(len(lines) == count, "%d progress lines matching %r, expected %d" % (len(lines), pattern, count))
    return [re.fullmatch(pattern, line).groups() for line in lines]


def stats_of(values):
    return [statistics.fmean(values), statistics.stdev(values), float(min(values)), float(max(values))]


# --- exported recordings --------------------------------------------------------

EXPORT_LABELS = ["EEG", "EMG", "EKG", "RESP", "RESIST 50", "RESIST 51", "STATUS"]
# In EDF+ "TYPE name", as MNE's type inference reads them; STATUS bare (MNE's stimulus channel).
EDF_LABELS = ["EEG EEG", "EMG EMG", "ECG EKG", "RESP RESP", "BIO RESIST 50", "BIO RESIST 51", "STATUS"]


def expected_csv(values):
    """nyx-export's CSV of capture values: time in s, one column per
    channel, a resistance quantity only in the rows of frames that carry it."""
    lines = ["time," + ",".join(EXPORT_LABELS)]
    for k in range(len(values) // 7):
        f = values[7 * k:7 * k + 7]
        r50, r51 = (("", str(f[4])) if f[5] & 0x80 else (str(f[4]), ""))
        lines.append("%.7f,%d,%d,%d,%d,%s,%s,%d" % (k / 128.0, f[0], f[1], f[2], f[3], r50, r51, f[5]))
    return "\n".join(lines) + "\n"


def expect_csv(run, ctx, name, values):
    path = run.path(name)
    ctx.expect(os.path.isfile(path), "%s was not written" % name)
    with open(path, newline="") as f:
        got = f.read()
    ctx.expect(got == expected_csv(values), "%s differs from the capture it was made of" % name)


def expect_edf(run, ctx, name, values):
    """The EDF+ file's header and every sample, read by hand from its fixed
    layout: 256 header bytes, 256 per signal, then 1-second records of
    little-endian 16-bit samples."""
    path = run.path(name)
    ctx.expect(os.path.isfile(path), "%s was not written" % name)
    data = open(path, "rb").read()
    field = lambda a, n: data[a:a + n].decode("ascii").strip()  # noqa: E731
    ns = int(field(252, 4))
    ctx.expect(field(192, 44).startswith("EDF+C") and field(244, 8) == "1", "%s: not EDF+C with 1 s records" % name)
    ctx.expect(ns == 8, "%s: %d signals, expected the 7 channels and the annotations" % (name, ns))
    per = lambda i, off, n: [field(256 + off * ns + k * n, n) for k in range(ns)][i]  # noqa: E731
    labels = [per(i, 0, 16) for i in range(ns)]
    ctx.expect(labels == EDF_LABELS + ["EDF Annotations"], "%s: labels %r" % (name, labels))
    frames = len(values) // 7
    records = int(field(236, 8))
    ctx.expect(records == (frames + 127) // 128, "%s: %d records for %d frames" % (name, records, frames))
    # Offsets within a signal's header: label 16, transducer 80, dimension 8,
    # physical min 8, max 8, digital min 8, max 8, prefilter 80, samples 8.
    offsets = dict(dim=(16 + 80, 8), pmin=(104, 8), pmax=(112, 8), dmin=(120, 8), dmax=(128, 8), n=(216, 8))
    col = lambda key, i: [field(256 + ns * offsets[key][0] + k * offsets[key][1], offsets[key][1])  # noqa: E731
                          for k in range(ns)][i]
    for i in range(7):
        got = [col(k, i) for k in ("dim", "pmin", "pmax", "dmin", "dmax")]
        ctx.expect(got == ["counts", "0", "255", "0", "255"], "%s: %s is %r" % (name, EXPORT_LABELS[i], got))
    rates = [int(col("n", i)) for i in range(ns)]
    ctx.expect(rates[:7] == [128, 128, 128, 128, 64, 64, 128], "%s: samples per record %r" % (name, rates))
    record_bytes = 2 * sum(rates)
    body = data[256 * (ns + 1):]
    ctx.expect(len(body) == records * record_bytes, "%s: %d data bytes" % (name, len(body)))
    signals = [[] for _ in range(7)]
    for r in range(records):
        pos = r * record_bytes
        for i in range(7):
            signals[i] += struct.unpack("<%dh" % rates[i], body[pos:pos + 2 * rates[i]])
            pos += 2 * rates[i]
    f = [values[7 * k:7 * k + 7] for k in range(frames)]
    for i, byte in ((0, 0), (1, 1), (2, 2), (3, 3)):
        ctx.expect(signals[i][:frames] == [x[byte] for x in f], "%s: %s samples differ" % (name, EXPORT_LABELS[i]))
    ctx.expect(signals[6][:frames] == [x[5] & 0x7F for x in f], "%s: STATUS is not status bits 0..6" % name)
    for i, bit in ((4, 0), (5, 0x80)):
        carried = [x[4] for x in f if x[5] & 0x80 == bit]
        ctx.expect(signals[i][:len(carried)] == carried, "%s: %s samples differ" % (name, EXPORT_LABELS[i]))


def expect_exports(run, ctx, values, edf, csv, answered):
    """exportEDF and exportCSV of a capture: natively both files; under Wine
    (no EDFlib for Windows) the CSV only, exportEDF answering 0 and saying why."""
    frames = len(values) // 7
    expect_csv(run, ctx, csv, values)
    if ctx.mode == "wine":
        ctx.expect(answered == [0, frames], "exportEDF, exportCSV answered %r, expected [0, %d]" % (answered, frames))
        ctx.expect("nyx-stage: exportEDF: this build cannot write EDF" in run.messages,
                   "no message why exportEDF wrote nothing")
        ctx.expect(not os.path.exists(run.path(edf)), "%s exists though nothing could write it" % edf)
    else:
        ctx.expect(answered == [frames, frames], "exportEDF, exportCSV answered %r, expected %d each"
                   % (answered, frames))
        expect_edf(run, ctx, edf, values)


# --- the examples -------------------------------------------------------------

MEASUREMENT_EEG = 13  # Hz: not the simulator's default, so the peak must follow it


def check_measurement(run, ctx):
    f = MEASUREMENT_EEG
    ctx.expect(run.values[:4] == [1, 1, 1, 1], "open, setup, synchronise, EnableDomFreq: %r" % run.values[:4])
    for b, (n, recorded, peak) in enumerate(progress_lines(
            run, r"block (\d+)/10 recorded: (\d+), EEG peak at ([\d.]+) Hz", 10, ctx), start=1):
        ctx.expect(int(n) == b and int(recorded) == 1, "block %d: RecordNyxSample answered %s" % (b, recorded))
        ctx.close(float(peak), f, "block %d: EEG peak" % b)

    values = capture_values(run.path("NyxData.txt"), ctx)
    ctx.expect(len(values) == 10 * 896, "capture file holds %d values, expected 8960" % len(values))
    expect_frames(ctx, values, 7, "capture file")
    expect_contiguous(ctx, values, run.sim_log, "the capture file")

    spectrum = run.after("EEG spectrum of the last block, magnitudes at 1 .. 64 Hz")
    ctx.close_list(spectrum, magnitudes(values[-896::7], 64), "EEG spectrum of the last block", rel=1e-9,
                   abs_tol=1e-6)
    ctx.expect(spectrum.index(max(spectrum)) + 1 == f, "the spectrum peaks at bin %d" % (spectrum.index(max(spectrum)) + 1))
    ctx.expect(run.after("dominant EEG frequency (Hz)") == f, "GetDomFreq is not %d" % f)
    histogram = run.after("dominant-frequency histogram, blocks at 1 .. 32 Hz")
    ctx.expect(histogram == [10 if k == f else 0 for k in range(1, 33)], "histogram %r" % histogram)

    counts = run.after("samples of EEG, EMG, EKG, RESP, 50, 51")
    ctx.expect(counts == [1280, 1280, 1280, 1280, 640, 640], "evaluated counts %r" % counts)
    ctx.expect("Eval Chanel: EEG - Count: 1280" in run.messages, "no evaluation message for the EEG")
    ctx.close_list(run.after("EEG mean, standard deviation, minimum, maximum"), stats_of(values[0::7]),
                   "EEG statistics")

    ctx.expect("pictures beside NyxData.txt: channels.png, spectrum.png, histogram.png" in run.values,
               "the pictures are not named in the output")
    for name in ("channels.png", "spectrum.png", "histogram.png"):
        expect_picture(run, ctx, name)
    ctx.expect(run.values[-3] == 1, "CloseNyxConnection answered %r" % run.values[-3])
    ctx.expect(run.values[-2] == "frames exported to session.edf and session.csv", "no export at the end")
    expect_exports(run, ctx, values, "session.edf", "session.csv", run.values[-1])


def check_export(run, ctx):
    values = capture_values(os.path.join(run.folder, "data", "session.txt"), ctx)
    expect_frames(ctx, values, 7, "data/session.txt")
    answered = [run.after("frames written to session.edf"), run.after("frames written to session.csv")]
    expect_exports(run, ctx, values, "session.edf", "session.csv", answered)


def check_replay(run, ctx):
    ctx.expect(run.values[:7] == [1] * 7, "open, setup, SetNyxTmpFile, synchronise, three recordings: %r"
               % run.values[:7])
    source = capture_values(os.path.join(run.folder, "data", "session.txt"), ctx)
    recorded = capture_values(run.path("replayed.txt"), ctx)
    ctx.expect(len(recorded) == 3 * 896, "replayed.txt holds %d values, expected 2688" % len(recorded))
    expect_frames(ctx, recorded, 7, "replayed.txt")
    # The replay loops: what was recorded is a stretch of the session read
    # round and round, beginning at some frame of it.
    looped = source * 3
    start = bytes(looped).find(bytes(recorded[:7]))
    while start >= 0 and start % 7:
        start = bytes(looped).find(bytes(recorded[:7]), start + 1)
    ctx.expect(start >= 0 and looped[start:start + len(recorded)] == recorded,
               "replayed.txt is not the session's frames in their order")
    eeg = recorded[0::7]
    ctx.close_list(run.after("EEG samples and their mean, minimum, maximum"),
                   [len(eeg), statistics.fmean(eeg), float(min(eeg)), float(max(eeg))], "EEG of the replay")
    ctx.expect(run.values[-3] == 1, "CloseNyxConnection answered %r" % run.values[-3])
    ctx.expect(run.after("frames written to replayed.csv") == 384, "exportCSV of the replay answered %r"
               % run.values[-1])
    expect_csv(run, ctx, "replayed.csv", recorded)


def check_long_session(run, ctx):
    ctx.expect(run.values[:4] == [1, 1, 1, 1], "open, setup, SetNyxTmpFile, synchronise: %r" % run.values[:4])
    for r, (n, blocks, total) in enumerate(progress_lines(
            run, r"recording (\d+)/15: (\d+) blocks, (\d+) s in long_session.txt", 15, ctx), start=1):
        ctx.expect((int(n), int(blocks), int(total)) == (r, 4, 4 * r), "recording %d: %s blocks, %s s" % (r, blocks, total))
    values = capture_values(run.path("long_session.txt"), ctx)
    ctx.expect(len(values) == 60 * 896, "capture file holds %d values" % len(values))
    ctx.expect(not os.path.exists(run.path("NyxData.txt")), "the default capture file was written too")
    expect_frames(ctx, values, 7, "capture file")
    expect_contiguous(ctx, values, run.sim_log, "the capture file")
    ctx.expect(run.after("values in the capture file") == len(values), "the load did not return the whole file")
    ctx.expect("LoadBuffer Length: 53760" in run.messages, "no load message")
    eeg = values[0::7]
    got = run.after("EEG samples, mean (counts), peak frequency (Hz)")
    ctx.expect(isinstance(got, list) and len(got) == 3 and got[0] == 7680, "EEG evaluation %r" % got)
    ctx.close(got[1], statistics.fmean(eeg), "EEG mean")
    # 7680 samples: a 4096-point transform, bins 128/4096 Hz apart.
    mags = magnitudes(eeg[:4096], 2048)
    peak_bin = 1 + mags.index(max(mags))
    ctx.close(got[2], peak_bin * 128.0 / 4096, "EEG peak frequency")
    ctx.close(got[2], 7.0, "EEG peak frequency (the simulator's 7 Hz)", abs_tol=128.0 / 4096)
    ctx.expect(run.values[-1] == 1, "CloseNyxConnection answered %r" % run.values[-1])


def check_biodata(run, ctx):
    ctx.expect(run.values[0] == 1, "OpenNyxConnection answered %r" % run.values[0])
    rows = [[int(v) for v in line.split(",")] for line in open(run.path("data/biodata.txt"))]
    for s, (n, frames, peak) in enumerate(progress_lines(
            run, r"second (\d+): (\d+) frames, EEG peak at ([\d.]+) Hz", 3, ctx), start=1):
        eeg = [r[0] for r in rows[(s - 1) * 128:s * 128]]
        mags = magnitudes(eeg, 64)
        ctx.expect(int(n) == s and int(frames) == 128, "second %s: %s frames" % (n, frames))
        ctx.close(float(peak), 1.0 + mags.index(max(mags)), "second %d: EEG peak" % s)
        ctx.close(float(peak), 6.0, "second %d: EEG peak at the file's 6 Hz" % s)
    ctx.expect("BioLoadError or End Of File! (LoadLen:0 <> MaxFrame:128)" in run.messages,
               "no end-of-file message")
    ctx.expect(run.after("dominant EEG frequency (Hz)") == 6, "GetDomFreq is not 6")
    histogram = run.after("histogram, seconds at 1 .. 32 Hz")
    ctx.expect(histogram == [3 if k == 6 else 0 for k in range(1, 33)], "histogram %r" % histogram)


def generated_sine(freq, amp, n):
    """The generator's samples, in its float arithmetic."""
    f32 = numpy.float32
    dt = f32(1.0) / f32(n)
    omega = f32(2.0) * f32(3.14159) * f32(freq)
    return [float(f32(math.sin(float(omega) * float(f32(i) * dt)) * amp)) for i in range(n)]


def check_test_sine(run, ctx):
    sine = generated_sine(12.0, 1.0, 128)
    plain = magnitudes(sine, 64)
    ctx.expect(run.after("samples of the sine") == 128, "GetSignal did not give 128 samples")
    got = run.after("plain spectrum: peak frequency (Hz) and magnitude")
    ctx.close_list(got, [12.0, max(plain)], "plain spectrum peak", rel=1e-5, abs_tol=1e-4)
    window = [float(numpy.float32(0.5 * (1 - math.cos(float(numpy.float32(2.0) * numpy.float32(3.14159)) * i / 127))))
              for i in range(128)]
    hann = magnitudes([s * w for s, w in zip(sine, window)], 64)
    ctx.close_list(run.after("Hanning: magnitudes at 11, 12, 13 Hz"), hann[10:13], "Hanning magnitudes",
                   rel=1e-5, abs_tol=1e-4)
    ctx.close(run.after("equalised: magnitude at 12 Hz"), got[1] * 10 ** (-6 / 20), "equalised magnitude",
              rel=1e-12)
    ctx.close(run.after("equaliser off: magnitude at 12 Hz"), got[1], "magnitude with the equaliser off",
              rel=1e-15)
    ctx.expect("SigGen was activated." in run.messages and "SigGen was deactivated." in run.messages,
               "no generator messages")
    expect_picture(run, ctx, "sine_spectrum.png")


def check_statistics(run, ctx):
    pulse = [72, 75, 71, 78, 80, 76, 74, 79, 73, 77]

    def ten(xs):
        n, m = len(xs), statistics.fmean(xs)
        var = sum((x - m) ** 2 for x in xs) / (n - 1)
        return [m, math.prod(xs) ** (1.0 / n), math.sqrt(sum(x * x for x in xs) / n),
                n / sum(1.0 / x for x in xs), var, math.sqrt(var) / m * 100.0,
                sum(abs(x - m) for x in xs) / n, math.sqrt(var), float(max(xs)), float(min(xs))]

    ctx.close_list(run.after("whole list: AM, GM, QM, HM, Var, RVar (%), ADev, SDev, Max, Min"), ten(pulse),
                   "whole list", rel=1e-12)
    ctx.close_list(run.after("positions 2 .. 5: AM, GM, QM, HM, Var, RVar (%), ADev, SDev, Max, Min"),
                   ten(pulse[2:6]), "positions 2 .. 5", rel=1e-12)
    ctx.expect(run.values[2] == 1 and run.values[5] == 1, "SetLimits answered %r, %r" % tuple(run.values[2:6:3]))
    ctx.close(run.after("limits cleared: AM"), statistics.fmean(pulse), "AM after clearing the limits")


def check_raw_bytes(run, ctx):
    ctx.expect(run.values[:3] == [1, 1, 2], "open, setup, WriteNyxByte: %r" % run.values[:3])
    ctx.expect("Block: AB, Len: 2" in run.messages and "ret = 2" in run.messages, "no WriteNyxByte messages")
    ctx.expect(run.after("bytes waiting before the read") >= 14, "fewer than 14 bytes were waiting")
    got = run.after("fourteen bytes as received")
    ctx.expect(isinstance(got, list) and len(got) == 14 and all(0 <= b <= 255 for b in got), "read %r" % got)
    sent, received = sent_stream(run.sim_log, ctx, decoded=False)
    ctx.expect(received == b"AB", "the device received %r, not AB" % received)
    ctx.expect(bytes(got) in sent, "the bytes read are not what the device sent")
    ctx.expect(got.count(0) == 2 and got.index(0) + 7 == len(got) - 1 - got[::-1].index(0),
               "fourteen bytes should hold two frame ends 7 apart: %r" % got)
    ctx.expect(run.values[-1] == 1, "CloseNyxConnection answered %r" % run.values[-1])


def check_first_edition(run, ctx):
    ctx.expect(run.values[:3] == [1, 1, 1], "open, setup, synchronise: %r" % run.values[:3])
    for b, (n, recorded, peak) in enumerate(progress_lines(
            run, r"block (\d+)/10 recorded: (\d+), EEG peak at ([\d.]+) Hz", 10, ctx), start=1):
        ctx.expect(int(n) == b and int(recorded) == 1, "block %d: RecordNyxSample answered %s" % (b, recorded))
        ctx.close(float(peak), 10.0, "block %d: EEG peak" % b)
    values = capture_values(run.path("NyxTemp.txt"), ctx)
    ctx.expect(len(values) == 10 * 128 * 13, "capture file holds %d values" % len(values))
    expect_frames(ctx, values, 13, "capture file")
    expect_contiguous(ctx, values, run.sim_log, "the capture file")
    counts = run.after("samples of EEG, EMG, EKG, RESP, 50, 51")
    ctx.expect(counts == [1280, 1280, 1280, 1280, 640, 640], "evaluated counts %r" % counts)
    eeg = [values[k] * 256 + values[k + 1] for k in range(1, len(values), 13)]
    ctx.close_list(run.after("EEG mean, standard deviation, minimum, maximum"), stats_of(eeg), "EEG statistics")
    ctx.expect(run.values[-1] == 1, "CloseNyxConnection answered %r" % run.values[-1])


CASES = {
    "measurement": dict(xtra="NyxScript2", device=True, sim=["eeg=%d:60" % MEASUREMENT_EEG], timeout=120,
                        check=check_measurement),
    "long_session": dict(xtra="NyxScript2", device=True, sim=["speed=6", "eeg=7:50"], timeout=120,
                         check=check_long_session),
    "biodata_playback": dict(xtra="NyxScript2", device=True, sim=[], timeout=60, check=check_biodata),
    "test_sine": dict(xtra="NyxScript2", device=False, sim=[], timeout=60, check=check_test_sine),
    "statistics": dict(xtra="NyxScript2", device=False, sim=[], timeout=60, check=check_statistics),
    "raw_bytes": dict(xtra="NyxScript2", device=True, sim=[], timeout=60, check=check_raw_bytes),
    "export": dict(xtra="NyxScript2", device=False, sim=[], timeout=60, check=check_export),
    "replay": dict(xtra="NyxScript2", device=True, sim=["replay=data/session.txt", "replay-end=loop"], timeout=60,
                   check=check_replay),
    "first_edition": dict(xtra="NyxScript", device=True, sim=["first-edition"], timeout=120,
                          check=check_first_edition),
}
