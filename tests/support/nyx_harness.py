"""What the end-to-end checks share: the simulator as a child process, its
log, the Wine prefix with a COM port linked to the simulator's
pseudo-terminal, and the capture file's values and text.

Used by tests/integration, tests/examples, tests/reliability, tests/measures
and bench/serial (each puts tests/support on sys.path).
"""
import os
import select
import signal
import subprocess
import time


def mirror(b):
    """The device's bit order: bit i of a value is bit 7 - i on the wire."""
    return int("{:08b}".format(b)[::-1], 2)


MIRROR = bytes(mirror(b) for b in range(256))


class SimLog:
    """nyx-sim's log (format in tools/sim/sim_link.h): the TX byte stream,
    the RX bytes, and every other entry with the TX offset at which it was
    written. `decoded` is the TX stream in value bit order, `lost` the bytes
    dropped because the host's queue was full."""

    def __init__(self, path):
        self.tx = bytearray()
        self.rx = bytearray()
        self.entries = []  # (tag, text, tx offset)
        self.lost = 0
        with open(path) as f:
            for line in f:
                tag, _, text = line.rstrip("\n").partition(" ")
                if tag == "TX":
                    self.tx += bytes(int(h, 16) for h in text.split())
                    continue
                if tag == "RX":
                    self.rx += bytes(int(h, 16) for h in text.split())
                elif tag == "LOST":
                    self.lost += int(text)
                self.entries.append((tag, text, len(self.tx)))
        self.decoded = bytes(self.tx).translate(MIRROR)

    def offsets(self, tag, text=None):
        return [o for t, x, o in self.entries if t == tag and (text is None or x == text)]

    def device_offset(self, tx_offset):
        """Where the byte at `tx_offset` of the TX stream stands in what the
        device sent: the TX stream lacks the bytes the simulator lost, and a
        write cut short by a full queue leaves a partial frame in it, so
        frame boundaries are found on the device's count, not the TX one."""
        return tx_offset + sum(int(x) for t, x, o in self.entries if t == "LOST" and o <= tx_offset)

    def sets(self):
        return [dict(kv.split("=", 1) for kv in x.split()) for t, x, _ in self.entries if t == "SET"]


class SimProcess:
    """nyx-sim on a pseudo-terminal of its own. `device` is the path it
    printed (the host side of the pseudo-terminal)."""

    def __init__(self, sim, args, stderr_path=None, timeout=10, cwd=None):
        self.stderr = open(stderr_path, "w") if stderr_path else subprocess.DEVNULL
        self.proc = subprocess.Popen([sim] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=self.stderr, cwd=cwd)
        # Read the first line byte by byte: a buffered readline could sit on
        # output that select() no longer reports.
        line, deadline = b"", time.monotonic() + timeout
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.5)
            if ready:
                c = os.read(self.proc.stdout.fileno(), 1)
                if not c:
                    break
                line += c
        self.device = line.decode(errors="replace").strip()
        if not self.device.startswith("/dev/"):
            self.kill()
            raise RuntimeError("nyx-sim printed no device path (got %r)" % self.device)

    def stop(self):
        """SIGTERM and wait; returns the exit status (None if it had to be killed)."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.kill()
                return None
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class WinePrefix:
    """The Wine prefix of a Windows build (default <build>/wineprefix), with
    its persistent wineserver running and COM ports linked in dosdevices."""

    def __init__(self, stage_exe, wine_run, cwd, timeout=240):
        build = os.path.dirname(os.path.dirname(os.path.abspath(stage_exe)))
        self.path = os.environ.get("NYX_WINEPREFIX") or os.path.join(build, "wineprefix")
        self.wine_run = wine_run
        self.stage = stage_exe
        self.links = []
        # wine-run.sh makes the prefix on first use and starts a persistent
        # wineserver. It must run before a simulator's pseudo-terminal
        # exists: a closing pty master would otherwise hang up the server.
        r = subprocess.run(self.command(["--json", "-e", "put 1"]), cwd=cwd, env=self.env(),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        if r.returncode != 0 or r.stdout.split() != [b"1"]:
            raise RuntimeError("nyx-stage.exe does not start under Wine: rc=%d out=%r err=%r"
                               % (r.returncode, r.stdout[-400:], r.stderr[-400:]))
        subprocess.run(["wineserver", "-p"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def env(self, extra=None):
        env = dict(os.environ)
        env.update(NYX_WINEPREFIX=self.path, WINEPREFIX=self.path, WINEDEBUG="-all")
        if extra:
            env.update(extra)
        return env

    def command(self, args):
        """The command line that runs nyx-stage.exe with args under Wine."""
        return ["bash", self.wine_run, self.stage] + list(args)

    def link(self, port, device):
        """dosdevices/<port> -> device (e.g. COM5 -> /dev/pts/7)."""
        link = os.path.join(self.path, "dosdevices", port.lower())
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(device, link)
        self.links.append(link)

    def unlink_all(self):
        for link in self.links:
            if os.path.islink(link):
                os.unlink(link)
        self.links = []


def read_capture_file(path):
    """The values of a capture file (whitespace-separated decimals, each a
    decoded byte 0 to 255). A value outside that range is a fault of the
    writer (a sign or width slip) and raises ValueError, never wraps."""
    values = bytearray()
    with open(path, "rb") as f:
        for t in f.read().split():
            v = int(t)
            if not 0 <= v <= 255:
                raise ValueError("capture file %s holds %d, not a byte value" % (path, v))
            values.append(v)
    return bytes(values)


def capture_text(values, eol="\r\n"):
    """Values in the capture file's layout, as the plug-in writes one append:
    4-character fields, a line break after every 28th value, none at the end."""
    out = []
    for i, v in enumerate(values):
        out.append("%3d " % v)
        if (i + 1) % 28 == 0:
            out.append(eol)
    return "".join(out)
