#!/usr/bin/env python3
"""End-to-end cases: nyx-sim on a pseudo-terminal, nyx-stage with the plug-in.

Usage: it_cases.py CASE    (connection, disconnect, record, record60, recovery, dropped, first_edition,
                            big_queue, record_big, write_close, late_reader, overflow, overflow_odd,
                            frame_read_dropped, zero_status)

Environment (set by tests/integration/CMakeLists.txt):
  NYX_IT_MODE      native | wine
  NYX_IT_SIM       the native nyx-sim
  NYX_IT_STAGE     nyx-stage (native) or nyx-stage.exe (run under Wine)
  NYX_IT_WINE_RUN  cmake/wine-run.sh
  NYX_IT_WORK      a scratch folder; each case works in WORK/<case>
  NYX_WINEPREFIX   optional: the Wine prefix (default <build>/wineprefix)

The simulator's log (see tools/sim/sim_link.h) is the reference: what the
plug-in returns must be exactly the bytes the simulator wrote, in order.
Exit 0 on success, 1 on a failed check or a missing program of this build,
77 when Wine or (under Wine) the native build is not there.
"""
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nyx_harness import SimLog, SimProcess, WinePrefix  # noqa: E402

SKIP = 77
PORT = "COM5"


class CheckFailed(Exception):
    pass


def check(cond, message):
    if not cond:
        raise CheckFailed(message)


class Session:
    def __init__(self, case):
        self.case = case
        self.mode = os.environ.get("NYX_IT_MODE", "native")
        self.sim_path = os.environ.get("NYX_IT_SIM", "")
        self.stage = os.environ.get("NYX_IT_STAGE", "")
        self.wine_run = os.environ.get("NYX_IT_WINE_RUN", "")
        work = os.environ.get("NYX_IT_WORK", "/tmp/nyx-it")
        self.dir = os.path.join(work, case)
        self.sim = None      # SimProcess
        self.device = None
        self.wine = None     # WinePrefix
        self.require()
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.log_path = os.path.join(self.dir, "sim.log")
        self.settings_path = os.path.join(self.dir, "settings.txt")

    def skip(self, why):
        print("SKIP: " + why, file=sys.stderr)
        sys.exit(SKIP)

    def missing(self, why):
        print("FAIL (%s, %s): %s" % (self.case, self.mode, why), file=sys.stderr)
        sys.exit(1)

    def require(self):
        # Only what this build cannot provide skips: Wine, or (in the win32
        # tree) a native build that was never configured. A program of a
        # configured build that is missing is a failed build, not a skip.
        if self.mode == "wine":
            if shutil.which("wine") is None or shutil.which("wineserver") is None:
                self.skip("wine not installed")
            if not self.sim_path:
                self.skip("no native build configured (NYX_NATIVE_BIN) for nyx-sim")
            if not os.path.isfile(self.wine_run):
                self.missing("wine-run.sh missing: %r" % self.wine_run)
        if not self.sim_path or not os.access(self.sim_path, os.X_OK):
            self.missing("nyx-sim not built: %r" % self.sim_path)
        if not self.stage or not os.path.isfile(self.stage):
            self.missing("nyx-stage not built: %r" % self.stage)
        xtras = os.path.join(os.path.dirname(self.stage), "Xtras")
        name = "NyxScript" if self.case == "first_edition" else "NyxScript2"
        plugin = name + (".x32" if self.mode == "wine" else ".so")
        if not os.path.isfile(os.path.join(xtras, plugin)):
            self.missing("plug-in not built: %s" % os.path.join(xtras, plugin))

    # --- simulator (and, under Wine, the prefix's COM port) -----------------
    def start_sim(self, *args):
        if self.mode == "wine" and self.wine is None:
            try:
                self.wine = WinePrefix(self.stage, self.wine_run, self.dir)
            except RuntimeError as e:
                raise CheckFailed(str(e))
        cmd = ["--log", self.log_path, "--settings-file", self.settings_path] + list(args)
        try:
            self.sim = SimProcess(self.sim_path, cmd, os.path.join(self.dir, "sim.stderr"))
        except RuntimeError as e:
            raise CheckFailed(str(e))
        self.device = self.sim.device
        if self.wine:
            self.wine.link(PORT, self.device)

    def start_late_reader(self):
        """A device that reads nothing until the stage has finished: a
        pseudo-terminal of this script's own (the test keeps both sides
        open; read_late() then takes what reached the device side)."""
        import pty
        import tty
        if self.mode == "wine" and self.wine is None:
            try:
                self.wine = WinePrefix(self.stage, self.wine_run, self.dir)
            except RuntimeError as e:
                raise CheckFailed(str(e))
        self.late_master, self.late_slave = pty.openpty()
        tty.setraw(self.late_slave)
        self.device = os.ttyname(self.late_slave)
        if self.wine:
            self.wine.link(PORT, self.device)

    def read_late(self):
        """Everything the device side can read now (the host has closed)."""
        import select
        got = bytearray()
        while select.select([self.late_master], [], [], 0.2)[0]:
            try:
                chunk = os.read(self.late_master, 65536)
            except OSError:
                break
            if not chunk:
                break
            got += chunk
        return bytes(got)

    def stop_sim(self):
        if self.sim is None:
            return
        rc = self.sim.stop()
        self.sim = None
        check(rc is not None, "nyx-sim did not stop on SIGTERM")
        check(rc == 0, "nyx-sim exited with %d" % rc)

    def cleanup(self):
        for fd in (getattr(self, "late_master", None), getattr(self, "late_slave", None)):
            if fd is not None:
                os.close(fd)
        self.late_master = self.late_slave = None
        try:
            if self.sim is not None:
                self.sim.kill()
        finally:
            if self.wine:
                self.wine.unlink_all()

    def wait_for(self, what, cond, timeout=30):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if cond():
                return
            time.sleep(0.02)
        raise CheckFailed("timed out waiting for " + what)

    def log(self):
        return SimLog(self.log_path)

    # --- stage ----------------------------------------------------------------
    def stage_cmd(self, script):
        path = os.path.join(self.dir, "case.lingo")
        with open(path, "w") as f:
            f.write(script)
        if self.mode == "wine":
            return self.wine.command(["--json", "case.lingo"]), self.wine.env()
        env = dict(os.environ)
        env["NYX_" + PORT] = self.device
        return [self.stage, "--json", "case.lingo"], env

    def start_stage(self, script):
        cmd, env = self.stage_cmd(script)
        self.stage_out = open(os.path.join(self.dir, "stage.stdout"), "w+")
        self.stage_errf = open(os.path.join(self.dir, "stage.stderr"), "w+")
        return subprocess.Popen(cmd, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                stdout=self.stage_out, stderr=self.stage_errf)

    def finish_stage(self, proc, timeout=240):
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise CheckFailed("nyx-stage did not finish within %d s" % timeout)
        self.stage_out.seek(0)
        self.stage_errf.seek(0)
        out, err = self.stage_out.read(), self.stage_errf.read()
        check(proc.returncode == 0, "nyx-stage exited with %d\nstdout:\n%s\nstderr:\n%s"
              % (proc.returncode, out[-2000:], err[-2000:]))
        values = []
        for line in out.splitlines():
            try:
                values.append(json.loads(line))
            except ValueError:
                raise CheckFailed("not a JSON value on stdout: %r" % line)
        return values, err

    def run_stage(self, script, timeout=240):
        return self.finish_stage(self.start_stage(script), timeout)


def open_lines(queue=8192, baud=9600, stop=0):
    return ('x = new(xtra "NyxScript2")\n'
            'put OpenNyxConnection(x, "%s", %d)\n'
            'put SetupNyxConnection(x, %d, 8, 0, %d)\n' % (PORT, queue, baud, stop))


def open_purge(log):
    """TX offset of the purge the host made when it opened the port: the
    first input purge of the log (every case opens the port once, and
    nothing purges before the open). The open itself makes the line raw, so
    the simulator may notice new line settings just before the purge."""
    check(len(log.sets()) >= 2, "the host never changed the line settings")
    flushes = log.offsets("EV", "flush-read")
    check(flushes, "the host never purged its input when it opened the port")
    return flushes[0]


def losses_after_open(log):
    """LOST entries the simulator logged after the host's opening purge.
    Compared by place in the log, not by TX offset: a loss just before the
    purge, when the pseudo-terminal was full before the host opened, is
    logged at the purge's own offset since nothing more could be sent."""
    purge = next((i for i, (tag, text, _) in enumerate(log.entries)
                  if tag == "EV" and text == "flush-read"), None)
    check(purge is not None, "the host never purged its input when it opened the port")
    return [off for i, (tag, _, off) in enumerate(log.entries) if tag == "LOST" and i > purge]


def last_flush_before(log, offset_limit_entry):
    """TX offset of the host's last input purge before the given entry index."""
    flush = None
    for i, (tag, text, off) in enumerate(log.entries):
        if i >= offset_limit_entry:
            break
        if tag == "EV" and text == "flush-read":
            flush = off
    return flush


def locate_after_purge(log, data, flush):
    """Where `data` starts in the TX stream: it must be the first bytes sent
    after the host's purge at TX offset `flush` (bytes logged at most two
    frames before the logged purge can have been written after it)."""
    for start in range(max(0, flush - 14), flush + 1):
        if bytes(log.tx[start:start + len(data)]) == bytes(data):
            return start
    raise CheckFailed("the bytes read are not the first ones sent after the purge at TX "
                      "offset %d: %r, TX there: %r"
                      % (flush, list(data)[:16], list(log.tx[max(0, flush - 14):flush + 16])))


def case_connection(s):
    s.start_sim("--seed", "3")
    script = (open_lines() +
              "put GetNyxInit(x)\n"
              'put WriteNyxByte(x, "AB")\n'
              "put ReadNyxByte(x, 14)\n"
              "put ReadNyxByte(x, 70)\n"        # 80 ms: the simulator polls settings every 20
              "put SetupNyxConnection(x, 19200, 8, 0, 2)\n"
              "put GetNyxInit(x)\n"
              "put ReadNyxByte(x, 70)\n"
              "put CloseNyxConnection(x)\n"
              "put CloseNyxConnection(x)\n")
    values, err = s.run_stage(script)
    s.stop_sim()
    check(len(values) == 11, "expected 11 results, got %r" % values)
    check(values[0:2] == [1, 1], "open/setup: %r" % values[0:2])
    check(values[2] == [PORT, 8192, 9600, 8, 0, 0], "GetNyxInit: %r" % values[2])
    check(values[3] == 2, "WriteNyxByte: %r" % values[3])
    check(isinstance(values[4], list) and len(values[4]) == 14, "ReadNyxByte 14: %r" % values[4])
    check(isinstance(values[5], list) and len(values[5]) == 70, "ReadNyxByte 70: %r" % values[5])
    check(values[6] == 1, "second setup: %r" % values[6])
    check(values[7] == [PORT, 8192, 19200, 8, 0, 2], "GetNyxInit after 19200/2: %r" % values[7])
    check(isinstance(values[8], list) and len(values[8]) == 70, "ReadNyxByte 70: %r" % values[8])
    check(values[9:] == [1, 1], "close twice: %r" % values[9:])
    check("Block: AB, Len: 2" in err and "ret = 2" in err, "WriteNyxByte messages: %r" % err)

    log = s.log()
    check(bytes(log.rx) == b"AB", "the simulator received %r" % bytes(log.rx))
    rx_index = next(i for i, e in enumerate(log.entries) if e[0] == "RX")
    flush = last_flush_before(log, rx_index)
    check(flush is not None, "the host never purged its input (no EV flush-read before RX)")
    start = locate_after_purge(log, values[4], flush)
    check(bytes(log.tx[start + 14:start + 84]) == bytes(values[5]),
          "the next 70 bytes read are not the next 70 sent")
    # Changing the line settings discards nothing: the third read goes on
    # where the second ended.
    check(bytes(log.tx[start + 84:start + 154]) == bytes(values[8]),
          "the 70 bytes read after the second setup are not the next 70 sent")
    sets = log.sets()
    seen = [(d["baud"], d["stop"]) for d in sets]
    check(("9600", "1") in seen, "the simulator never saw 9600 baud, 1 stop bit: %r" % seen)
    check(("19200", "2") in seen[seen.index(("9600", "1")):],
          "the simulator never saw 19200 baud, 2 stop bits after 9600: %r" % seen)
    with open(s.settings_path) as f:
        final = dict(kv.split("=", 1) for kv in f.read().split())
    check(final.get("baud") == "19200" and final.get("stop") == "2" and final.get("data") == "8",
          "settings file: %r" % final)


def case_disconnect(s):
    s.start_sim("--seed", "4")
    proc = s.start_stage(open_lines() +
                         "put ReadNyxByte(x, 14)\n"
                         "put RecordNyxSample(x, 4, 1)\n"   # needs 4 s of data: the device goes first
                         "put GetBufferCount(x)\n"
                         "put NyxSynchronize(x)\n"
                         "put RecordNyxSample(x, 1, 0)\n"
                         "put CloseNyxConnection(x)\n")
    try:
        s.wait_for("the host's line settings",
                   lambda: os.path.exists(s.settings_path)
                   and "baud=9600" in open(s.settings_path).read(), timeout=60)
        time.sleep(0.5)  # the host is now waiting inside RecordNyxSample
        s.stop_sim()      # the device disappears: the pty master closes
    except CheckFailed:
        proc.kill()
        raise
    values, err = s.finish_stage(proc)
    check(len(values) == 8, "expected 8 results, got %r" % values)
    check(values[0:2] == [1, 1], "open/setup: %r" % values[0:2])
    check(isinstance(values[2], list) and len(values[2]) == 14, "ReadNyxByte: %r" % values[2])
    check(values[3:7] == [0, 0, 0, 0],
          "record / buffer count / sync / record on a vanished device: %r" % values[3:7])
    check(values[7] == 1, "close: %r" % values[7])
    check("Low buffer -> Waiting..." in err and "ERROR." in err,
          "no timeout messages from RecordNyxSample: %r" % err)
    log = s.log()
    check(len(log.tx) > 0, "the simulator sent nothing")


def record_script(blocks):
    return (open_lines() +
            # No pause after the open's purge: the device delivers a frame
            # at a time, and the boundary search waits for the next bytes
            # whenever the queue runs empty.
            "put NyxSynchronize(x)\n"
            "put RecordNyxSample(x, 1, 1)\n"
            "repeat with i = 2 to %d\n"
            "  put RecordNyxSample(x, 1, 0)\n"
            "end repeat\n"
            "put CloseNyxConnection(x)\n" % blocks)


def read_capture(s):
    path = os.path.join(s.dir, "NyxData.txt")
    check(os.path.isfile(path), "no capture file %s" % path)
    with open(path, "rb") as f:
        data = f.read()
    return bytes(int(t) for t in data.split())


def check_recordings(s, blocks, *sim_args):
    """blocks consecutive one-block recordings: each gives 1 and the capture
    file is the decoded stream sent, contiguous, none lost or doubled."""
    s.start_sim(*sim_args)
    values, err = s.run_stage(record_script(blocks), timeout=120 + 2 * blocks)
    s.stop_sim()
    check(values == [1, 1, 1] + [1] * blocks + [1], "results: %r\nmessages: %r" % (values, err))
    capture = read_capture(s)
    check(len(capture) == blocks * 896, "capture file holds %d values" % len(capture))
    log = s.log()
    flush = open_purge(log)
    check(not losses_after_open(log), "frames were lost while the host was connected")
    start = log.decoded.find(capture)
    check(start >= 0, "the capture file is not a contiguous run of the decoded frames sent")
    check(log.device_offset(start) % 7 == 0, "the capture starts inside a frame (TX offset %d)" % start)
    check(start >= flush - 14, "the capture holds bytes sent before the host opened")
    check(log.decoded.find(capture, start + 1) < 0, "the capture matches twice")
    for k in range(0, len(capture), 7):
        check(capture[k + 6] == 0 and all(capture[k:k + 6]), "frame %d is malformed" % (k // 7))


def case_record(s):
    check_recordings(s, 10, "--speed", "4", "--seed", "5", "--eeg", "10:60,22:20")


def case_record60(s):
    # A minute at the device's own pace: 60 recordings of one block.
    check_recordings(s, 60, "--seed", "8")


def case_recovery(s):
    garbage_frame = 2048  # 4 s of wall time at speed 4: the host records by then
    s.start_sim("--speed", "4", "--seed", "6", "--garbage-at", "%d:11" % garbage_frame)
    blocks = 24
    values, err = s.run_stage(record_script(blocks))
    s.stop_sim()
    log = s.log()
    flush = open_purge(log)
    check(flush < garbage_frame * 7,
          "the host opened after the garbage was sent; the case proves nothing")
    check(len(values) == 3 + blocks + 1, "results: %r" % values)
    check(values[0:3] == [1, 1, 1], "open/setup/sync: %r" % values[0:3])
    records = values[3:3 + blocks]
    check(set(records) <= {0, 1}, "record results: %r" % records)
    zeros = records.count(0)
    check(zeros >= 1, "no recording noticed the garbage: %r\n%s" % (records, err))
    check(records[-1] == 1, "the stream did not recover: %r" % records)
    recovery = "Sync. ERROR! Trying to recover... "
    outcomes = [part[:6] for part in err.split(recovery)[1:]]
    check(len(outcomes) == zeros, "%d failed recordings but messages %r" % (zeros, err))
    check(all(o.startswith("ok.") or o.startswith("ERROR!") for o in outcomes),
          "no outcome after a recovery message: %r" % outcomes)
    # A misaligned recording is dropped, resynchronised or not: the capture
    # file holds, in order, exactly the recordings that answered 1.
    check_kept_recordings(s, records, log)


def check_kept_recordings(s, records, log):
    """The capture file holds the recordings that answered 1, in stream
    order, each of whole frames (every terminator 0, no zero data byte);
    nothing between two consecutive kept recordings is lost or read twice."""
    kept = [i for i, r in enumerate(records) if r == 1]
    check(kept, "no recording answered 1: %r" % records)
    capture = read_capture(s)
    check(len(capture) == 896 * len(kept),
          "capture file holds %d values, expected %d recordings of 896" % (len(capture), len(kept)))
    torn = [k // 7 for k in range(6, len(capture), 7) if capture[k] != 0]
    check(not torn, "stored frames %r have a nonzero terminator" % torn[:10])
    pos = 0
    for n, i in enumerate(kept):
        chunk = capture[896 * n:896 * (n + 1)]
        check(all(all(chunk[k:k + 6]) for k in range(0, 896, 7)),
              "recording %d answered 1 but holds a zero data byte" % i)
        at = log.decoded.find(chunk, pos)
        check(at >= 0, "recording %d of the capture file was not sent in this order" % i)
        if n > 0 and kept[n - 1] == i - 1:
            check(at == pos, "recording %d starts %d bytes after the one before" % (i, at - pos))
        pos = at + 896


def case_dropped(s):
    # A byte lost every 300 frames (about one block in two and a third):
    # the recordings it falls into answer 0 and are dropped; every 1 is a
    # good block of the stream.
    s.start_sim("--speed", "4", "--seed", "7", "--drop-every", "300")
    blocks = 16
    values, err = s.run_stage(record_script(blocks))
    s.stop_sim()
    check(len(values) == 3 + blocks + 1, "results: %r" % values)
    check(values[0:3] == [1, 1, 1], "open/setup/sync: %r" % values[0:3])
    records = values[3:3 + blocks]
    check(set(records) <= {0, 1}, "record results: %r" % records)
    zeros = records.count(0)
    check(zeros >= 2, "the lost bytes went unnoticed: %r\n%s" % (records, err))
    recovery = "Sync. ERROR! Trying to recover... "
    check(err.count(recovery) == zeros, "%d recordings answered 0 but messages %r" % (zeros, err))
    check_kept_recordings(s, records, s.log())


def case_first_edition(s):
    s.start_sim("--speed", "4", "--seed", "8", "--first-edition")
    script = ('x = new(xtra "NyxScript")\n'
              'put OpenNyxConnection(x, "%s", 8192)\n'
              "put SetupNyxConnection(x, 9600, 8, 0, 0)\n"
              "sleep(100)\n"
              "put NyxSynchronize(x)\n"
              "put RecordNyxSample(x, 1, 1)\n"
              "put RecordNyxSample(x, 1, 0)\n"
              "put RecordNyxSample(x, 1, 0)\n"
              "put CloseNyxConnection(x)\n" % PORT)
    values, err = s.run_stage(script)
    s.stop_sim()
    check(values == [1, 1, 1, 1, 1, 1, 1], "results: %r\nmessages: %r" % (values, err))
    path = os.path.join(s.dir, "NyxTemp.txt")
    check(os.path.isfile(path), "no capture file %s" % path)
    with open(path, "rb") as f:
        capture = bytes(int(t) for t in f.read().split())
    block = 128 * 13
    check(len(capture) == 3 * block, "capture file holds %d values" % len(capture))
    log = s.log()
    flush = open_purge(log)
    check(not losses_after_open(log), "frames were lost while the host was connected")
    start = log.decoded.find(capture)
    check(start >= 0, "the capture file is not a contiguous run of the decoded frames sent")
    check(log.device_offset(start) % 13 == 0 and start >= flush - 26, "the capture starts at TX offset %d" % start)
    for k in range(0, len(capture), 13):
        check(capture[k] == 0x0D and capture[k + 12] == 0x0A, "frame %d is malformed" % (k // 13))


def case_big_queue(s):
    """A queue raised at the open holds what a fast device sends while no
    method runs, up to its size and no further; a read of 4096 bytes is
    then served at once. Under Wine the queue is Wine's own, which stops
    at the terminal's buffer (the simulator keeps at most kHostQueueLimit
    bytes waiting there): the case checks that limit instead."""
    s.start_sim("--speed", "10", "--seed", "9")
    values, err = s.run_stage(open_lines(queue=16384) +
                              "sleep(2500)\n"          # 22400 bytes at 8960 B/s
                              "put GetCommError(x)\n"
                              "put GetBufferCount(x)\n"
                              "put ReadNyxByte(x, 4096)\n"
                              "put GetBufferCount(x) < 16384\n"
                              "put CloseNyxConnection(x)\n")
    s.stop_sim()
    check(len(values) == 7 and values[0:2] == [1, 1] and values[6] == 1, "results: %r" % values)
    log = s.log()
    flush = open_purge(log)
    data = values[4]
    if s.mode == "native":
        check(values[2] == 5, "GetCommError after the queue overflowed: %r" % values[2])
        check(values[3] == 16384, "GetBufferCount of a full 16384-byte queue: %r" % values[3])
        check(isinstance(data, list) and len(data) == 4096, "ReadNyxByte(x, 4096) gave %r items" % len(data))
        check("Low buffer" not in err, "ReadNyxByte waited although 4096 bytes were queued: %r" % err)
        check(values[5] == 1, "the queue grew past its size: %r" % values[5])
        locate_after_purge(log, data, flush)
        check(not log.offsets("LOST"), "the simulator could not send: the host's queue did not drain")
    else:
        check(3900 <= values[3] <= 4095, "GetBufferCount under Wine: %r" % values[3])
        check(isinstance(data, list) and len(data) == values[3], "ReadNyxByte under Wine: %r items" % len(data))
        check("Error: Low buffer!" in err, "no timeout message under Wine: %r" % err)
        locate_after_purge(log, data, flush)


def case_record_big(s):
    """Five blocks, then ten more appended, from a device at ten times its
    rate into a 16384-byte queue: natively 5 and 10, and the capture file
    is one unbroken run of what was sent; under Wine the queue stops at
    about 4000 bytes (less than 5 x 896 + 35) and both waits time out."""
    s.start_sim("--speed", "10", "--seed", "10")
    script = (open_lines(queue=16384) +
              "sleep(100)\n"
              "put NyxSynchronize(x)\n"
              "put RecordNyxSample(x, 5, 1)\n"
              "put RecordNyxSample(x, 10, 0)\n"
              "put CloseNyxConnection(x)\n")
    values, err = s.run_stage(script)
    s.stop_sim()
    if s.mode == "wine":
        check(values == [1, 1, 1, 0, 0, 1], "results under Wine: %r\nmessages: %r" % (values, err))
        check(err.replace("\n", "").count("Low buffer -> Waiting...ERROR.") == 2, "messages: %r" % err)
        return
    check(values == [1, 1, 1, 5, 10, 1], "results: %r\nmessages: %r" % (values, err))
    capture = read_capture(s)
    check(len(capture) == 15 * 896, "capture file holds %d values" % len(capture))
    log = s.log()
    flush = open_purge(log)
    check(not losses_after_open(log), "frames were lost while the host was connected")
    start = log.decoded.find(capture)
    check(start >= 0, "the capture file is not a contiguous run of the decoded frames sent")
    check(log.device_offset(start) % 7 == 0 and start >= flush - 14, "the capture starts at TX offset %d" % start)


def case_write_close(s):
    """Bytes that WriteNyxByte reported as written reach the device even when
    the port is closed right after, ten times over."""
    s.start_sim("--seed", "11")
    runs = 10
    script = ""
    for i in range(runs):
        script += (open_lines() +
                   'put WriteNyxByte(x, "HELLO%d")\n' % i +
                   "put CloseNyxConnection(x)\n")
    values, err = s.run_stage(script)
    time.sleep(0.3)  # the simulator reads what is still on its side
    s.stop_sim()
    check(values == [1, 1, 6, 1] * runs, "results: %r" % values)
    log = s.log()
    want = b"".join(b"HELLO%d" % i for i in range(runs))
    check(bytes(log.rx) == want, "the device received %r, expected %r" % (bytes(log.rx), want))


def case_late_reader(s):
    """A device that reads only after the host has closed the port: every
    byte that WriteNyxByte reported as written reaches it, and a write the
    device could not take in time reports only the bytes that left."""
    s.start_late_reader()
    text = "".join(chr(0x41 + (i * 7) % 26) for i in range(250))
    writes = 100
    script = (open_lines() +
              "put SetNyxTimeOut(x, 20, 0)\n"      # 20 ms for a write, whatever its length
              "repeat with i = 1 to %d\n" % writes +
              '  put WriteNyxByte(x, "%s")\n' % text +
              "end repeat\n"
              "put CloseNyxConnection(x)\n")
    values, err = s.run_stage(script)
    got = s.read_late()
    check(len(values) == writes + 4 and values[:3] == [1, 1, 1] and values[-1] == 1, "results: %r" % values)
    counts = values[3:-1]
    check(all(isinstance(n, int) and 0 <= n <= 250 for n in counts), "write counts: %r" % counts)
    check(counts[0] == 250, "the first write did not complete: %r" % counts[:5])
    want = b"".join(text.encode()[:n] for n in counts)
    check(len(got) == len(want),
          "the device received %d bytes, the writes reported %d (counts %r)" % (len(got), len(want), counts))
    check(got == want, "the device received other bytes than the writes reported")
    check(sum(counts) < 250 * writes, "every write completed: the device never fell behind (%d)" % sum(counts))


def check_stretch(log, data, what, grid=True):
    """`data` (decoded) is a stretch of what the device sent: found in the
    TX stream on the frame grid, with nothing the simulator lost inside it
    (the TX stream lacks those bytes, so a find there alone would not
    tell). A device that drops bytes itself (--drop-every) moves its grid:
    grid=False leaves the grid to frames_ok. Returns its TX offset."""
    at = log.decoded.find(bytes(data))
    check(at >= 0, "%s is not a contiguous run of the decoded frames sent" % what)
    check(not grid or log.device_offset(at) % 7 == 0, "%s starts inside a frame (TX offset %d)" % (what, at))
    lost_inside = [o for o in log.offsets("LOST") if at < o < at + len(data)]
    check(not lost_inside, "%s spans bytes the simulator lost at TX %r" % (what, lost_inside))
    return at


def frames_ok(values, zero_status=False):
    """Whole 7-byte frames: terminator 0, data bytes nonzero (the status
    byte 0 with --zero-status)."""
    if not isinstance(values, list) or len(values) % 7:
        return False
    for k in range(0, len(values), 7):
        data = values[k:k + 5] if zero_status else values[k:k + 6]
        if values[k + 6] != 0 or not all(data) or (zero_status and values[k + 5] != 0):
            return False
    return True


def overflow_case(s, queue):
    """Nobody reads while a device at four times its rate overfills a
    queue of `queue` bytes. Natively the recording whose read may span the
    dropped stretch answers 0 and is not appended, whether the queue holds
    a whole number of frames or not, and GetCommError reports the overflow
    (5) once; after a purge and a resynchronisation the next recording is
    good. Under Wine the queue stops at the terminal's buffer and the
    simulator is held back instead (Wine on a pseudo-terminal reports no
    error flags): whatever the recording answers, what is stored is a
    stretch of what the device sent."""
    s.start_sim("--speed", "4", "--seed", "12")
    script = (open_lines(queue=queue) +
              "put NyxSynchronize(x)\n"
              "put RecordNyxSample(x, 1, 1)\n"
              "sleep(3000)\n"                      # 10752 bytes at 3584 B/s
              "put RecordNyxSample(x, 1, 0)\n"
              "put GetCommError(x)\n"
              "put GetCommError(x)\n"
              "put PurgeNyxComm(x, 2)\n"
              "put NyxSynchronize(x)\n"
              "put RecordNyxSample(x, 1, 0)\n"
              "put CloseNyxConnection(x)\n")
    values, err = s.run_stage(script)
    s.stop_sim()
    check(len(values) == 11, "results: %r" % values)
    check(values[0:4] == [1, 1, 1, 1] and values[7:] == [1, 1, 1, 1], "results: %r\nmessages: %r" % (values, err))
    if s.mode == "native":
        check(values[4:7] == [0, 5, 0], "record after the overflow, GetCommError twice: %r" % values[4:7])
        check("Sync. ERROR" not in err, "the dropped recording went the misaligned way: %r" % err)
    else:
        check(values[4] in (0, 1), "record after the wait: %r" % values[4])
        check(values[5:7] == [0, 0], "GetCommError under Wine: %r" % values[5:7])
    kept = 1 + values[4] + values[8]
    capture = read_capture(s)
    check(len(capture) == kept * 896, "capture file holds %d values, expected %d blocks" % (len(capture), kept))
    log = s.log()
    for b in range(kept):
        block = capture[896 * b:896 * (b + 1)]
        check(frames_ok(list(block)), "stored block %d is not whole frames" % b)
        check_stretch(log, block, "stored block %d" % b)


def case_overflow(s):
    overflow_case(s, 7000)


def case_overflow_odd(s):
    overflow_case(s, 7003)


def case_frame_read_dropped(s):
    """A byte lost every 230 frames: about every other read of 100 frames
    meets one. Each read still returns 100 whole frames of the stream with
    GetCommError 0 (it resynchronises within its attempts), and the stream
    is left at a frame start."""
    s.start_sim("--speed", "2", "--seed", "13", "--drop-every", "230")
    reads = 8
    script = (open_lines() + "put NyxSynchronize(x)\n" +
              "repeat with i = 1 to %d\n" % reads +
              "  put ReadNyxFrame(x, 100)\n"
              "  put GetCommError(x)\n"
              "end repeat\n"
              "put CloseNyxConnection(x)\n")
    values, err = s.run_stage(script)
    s.stop_sim()
    check(len(values) == 3 + 2 * reads + 1 and values[0:3] == [1, 1, 1] and values[-1] == 1,
          "results: %r" % [v if not isinstance(v, list) else len(v) for v in values])
    log = s.log()
    for i in range(reads):
        frames, error = values[3 + 2 * i], values[4 + 2 * i]
        check(error == 0, "GetCommError after read %d: %r" % (i, error))
        check(isinstance(frames, list) and len(frames) == 700, "read %d gave %r values" % (i, len(frames)))
        check(frames_ok(frames), "read %d is off the frame grid" % i)
        check_stretch(log, frames, "read %d" % i, grid=False)


def case_zero_status(s):
    """The status byte is 0 in every frame: the recordings and a frame read
    are on the grid (the terminator is the last zero of each run)."""
    s.start_sim("--speed", "4", "--seed", "14", "--zero-status")
    blocks = 5
    script = record_script(blocks).replace("put CloseNyxConnection(x)\n",
                                           "put ReadNyxFrame(x, 20)\nput GetCommError(x)\nput CloseNyxConnection(x)\n")
    values, err = s.run_stage(script)
    s.stop_sim()
    check(len(values) == 3 + blocks + 3, "results: %r" % values)
    check(values[0:3 + blocks] == [1] * (3 + blocks) and values[-2:] == [0, 1],
          "results: %r\nmessages: %r" % ([v if not isinstance(v, list) else len(v) for v in values], err))
    frames = values[3 + blocks]
    check(len(frames) == 140 and frames_ok(frames, zero_status=True), "ReadNyxFrame: %r" % frames[:21])
    capture = read_capture(s)
    check(len(capture) == blocks * 896, "capture file holds %d values" % len(capture))
    check(frames_ok(list(capture), zero_status=True), "stored frames are off the grid")
    log = s.log()
    check_stretch(log, capture, "the capture file")
    check_stretch(log, frames, "the frames read")


CASES = {
    "first_edition": case_first_edition,
    "connection": case_connection,
    "disconnect": case_disconnect,
    "record": case_record,
    "record60": case_record60,
    "recovery": case_recovery,
    "dropped": case_dropped,
    "big_queue": case_big_queue,
    "record_big": case_record_big,
    "write_close": case_write_close,
    "late_reader": case_late_reader,
    "overflow": case_overflow,
    "overflow_odd": case_overflow_odd,
    "frame_read_dropped": case_frame_read_dropped,
    "zero_status": case_zero_status,
}


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print("usage: it_cases.py {%s}" % ",".join(CASES), file=sys.stderr)
        return 2
    s = Session(sys.argv[1])
    try:
        CASES[sys.argv[1]](s)
    except CheckFailed as e:
        print("FAIL (%s, %s): %s" % (sys.argv[1], s.mode, e), file=sys.stderr)
        print("work folder: " + s.dir, file=sys.stderr)
        return 1
    finally:
        s.cleanup()
    print("ok: %s (%s)" % (sys.argv[1], s.mode))
    return 0


if __name__ == "__main__":
    sys.exit(main())
