"""Running nyx-stage and nyx-sim from the reliability checks.

Where the programs are: NYX_BIN (set by CTest: <build>/bin), else
build/native/bin of the source tree. A run is judged by what a user would
see: the exit status (128 and above: killed by a signal, i.e. a crash),
sanitizer reports, and the stage's own exit checks (leaks, misuse of host
values and services), which it prints as "nyx-stage: ..." lines.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from nyx_harness import SimLog, SimProcess, WinePrefix, read_capture_file  # noqa: E402,F401  (re-exported)

SOURCE = os.environ.get('NYX_SOURCE') or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BIN = os.environ.get('NYX_BIN') or os.path.join(SOURCE, 'build', 'native', 'bin')
STAGE = os.path.join(BIN, 'nyx-stage')
SIM = os.path.join(BIN, 'nyx-sim')

# What the stage prints when its exit checks or its value bookkeeping find
# a fault of the plug-in, and what the sanitizers print.
_FAULT = re.compile(
    r'nyx-stage: (leak: |.*without a reference|.*released or unknown value|.* of a null value|'
    r'.*with a null output|.*DllCanUnloadNow returned|.*has reference count|.*the result slot held a dead value|'
    r'.*released argument )'
    r'|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error: |AddressSanitizer:DEADLYSIGNAL')

EXIT_CHECKS = 4  # the stage's status when only its exit checks failed

# Every number in the stage's value table, so that a stale or twice-released
# number is found like any other value (the stage's normal run keeps numbers
# as immediate handles, counted only).
CHECK = '--check-values'


class Run:
    def __init__(self, args, status, out, err, timed_out, seconds):
        self.args, self.status, self.out, self.err = args, status, out, err
        self.timed_out, self.seconds = timed_out, seconds

    def faults(self):
        """Lines that show a crash, a sanitizer finding or a failed exit check."""
        found = [line for line in self.err.splitlines() if _FAULT.search(line)]
        if self.timed_out:
            found.append('timed out after %.0f s' % self.seconds)
        elif self.status < 0 or self.status >= 128:
            found.append('killed: exit status %d' % self.status)
        elif self.status == EXIT_CHECKS:
            found.append('exit checks failed (status 4)')
        return found


def sanitizer_broke(r):
    """True when LeakSanitizer itself failed (its tracer crashed) rather
    than finding anything; the run says nothing about the program then."""
    return 'LeakSanitizer has encountered a fatal error' in r.err and 'ERROR: LeakSanitizer:' not in r.err


def env_without_plotting(extra=None):
    """The environment for a stage run: no gnuplot on PATH (plots only say
    that no picture was written, which keeps runs quick and deterministic)."""
    env = dict(os.environ)
    env['PATH'] = '/nonexistent'
    env.setdefault('ASAN_OPTIONS', 'detect_leaks=1')
    env.setdefault('UBSAN_OPTIONS', 'print_stacktrace=1')
    if extra:
        env.update(extra)
    return env


def run(args, cwd, timeout, env=None):
    import time
    start = time.monotonic()
    try:
        p = subprocess.run(args, cwd=cwd, env=env or env_without_plotting(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return Run(args, p.returncode, p.stdout.decode('latin-1'), p.stderr.decode('latin-1'), False,
                   time.monotonic() - start)
    except subprocess.TimeoutExpired as e:
        out = (e.stdout or b'').decode('latin-1')
        err = (e.stderr or b'').decode('latin-1')
        return Run(args, -9, out, err, True, time.monotonic() - start)


def scratch_copy(folder):
    """A private copy of a script's folder (scripts name their data files
    relative to it and write capture files and pictures beside them)."""
    work = tempfile.mkdtemp(prefix='nyx-rel-')
    dst = os.path.join(work, 'w')
    shutil.copytree(folder, dst, ignore=shutil.ignore_patterns('*.png', 'build'))
    return work, dst


def have_programs(*paths):
    return all(os.path.isfile(p) and os.access(p, os.X_OK) for p in paths)


class Sim:
    """nyx-sim on a pseudo-terminal, logging to `log`; stop() ends it."""

    def __init__(self, options, log):
        self.log = log
        self.process = SimProcess(SIM, ['--log', log] + list(options))
        self.path = self.process.device

    def stop(self):
        self.process.stop()

    def sent(self):
        """Every byte the simulator sent, decoded (value bit order), and the
        number of bytes it had to drop because the host's queue was full."""
        log = SimLog(self.log)
        return log.decoded, log.lost

    def received(self):
        return bytes(SimLog(self.log).rx)


def find_blocks(values, stream, size):
    """Offsets in `stream` of the consecutive `size`-byte blocks of `values`,
    each searched after the previous one (None for a block not found)."""
    offsets, start = [], 0
    for k in range(0, len(values), size):
        at = stream.find(values[k:k + size], start)
        offsets.append(at if at >= 0 else None)
        if at >= 0:
            start = at + 1
    return offsets
