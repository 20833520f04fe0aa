#!/usr/bin/env python3
"""Soak: a long stretch of the device's stream recorded in consecutive
one-block recordings appended to one capture file, then loaded back and
evaluated, by NyxScript2 under nyx-stage against nyx-sim.

Checks:
- every recording returns 1, and the capture file equals, value for value,
  the simulator's stream from the first recorded frame on (no frame lost or
  doubled; the simulator logs no frame it had to drop meanwhile);
- the load mode and GetNyxEvaluation (all bytes, EEG) return exactly the
  recorded values;
- the stage's memory (VmRSS from /proc) stays flat after the first minute
  of signal: it may grow by at most --rss-slack kB over the rest of the run
  (not checked for a sanitized build, NYX_SANITIZED=1: AddressSanitizer
  holds freed blocks in its quarantine, so its memory grows by design);
- the stage exits 0 with its exit checks clean.

  soak.py [--blocks 3600] [--speed 60] [--rss-slack 1024]
3600 blocks at speed 60 is one hour of signal in one minute of recording.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import stagekit

BLOCK = 896


def script(blocks):
    return '\n'.join([
        'x = new(xtra "NyxScript2")',
        'put OpenNyxConnection(x, "COM1", 65536)',
        'put SetupNyxConnection(x, 9600, 8, 0, 0)',
        'put SetNyxTmpFile(x, "soak.txt")',
        'repeat while GetBufferCount(x) < 28',
        'end repeat',
        'put NyxSynchronize(x)',
        'ok = 0',
        'repeat with b = 1 to %d' % blocks,
        '  if b = 1 then',
        '    r = RecordNyxSample(x, 1, 1)',
        '  else',
        '    r = RecordNyxSample(x, 1, 0)',
        '  end if',
        '  if r = 1 then ok = ok + 1',
        '  if b mod 60 = 0 then put ["minute", b / 60]',
        'end repeat',
        'put ["recorded", ok]',
        # The test samples the stage's memory until it reads the line above;
        # the pause keeps the load's allocations out of those samples even
        # when the test's reader runs late on a loaded machine.
        'sleep(500)',
        'put ["loaded", count(RecordNyxSample(x, 0, 0))]',
        'put GetNyxEvaluation(x, 0)',
        'put GetNyxEvaluation(x, 1)',
        'put CloseNyxConnection(x)',
    ]) + '\n'


def rss_kb(pid):
    try:
        with open('/proc/%d/status' % pid) as f:
            for line in f:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def lost_between(log, offset, end):
    """Bytes the simulator dropped (host queue full) while the stream went
    from `offset` to `end` bytes sent (frames due after the recording,
    while the stage loads and evaluates, do not count)."""
    sent, lost = 0, 0
    with open(log) as f:
        for line in f:
            tag, _, text = line.rstrip('\n').partition(' ')
            if tag == 'TX':
                sent += len(text.split())
            elif tag == 'LOST' and offset < sent <= end:
                lost += int(text)
    return lost


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--blocks', type=int, default=3600)
    ap.add_argument('--speed', type=float, default=60)
    ap.add_argument('--rss-slack', type=int, default=1024, help='kB of growth allowed after the first minute')
    ap.add_argument('--keep', action='store_true', help='keep the work folder')
    a = ap.parse_args()
    if not stagekit.have_programs(stagekit.STAGE, stagekit.SIM):
        print('SKIP: nyx-stage or nyx-sim missing in %s' % stagekit.BIN)
        return 77
    root = os.environ.get('NYX_REL_WORK') or tempfile.gettempdir()
    os.makedirs(root, exist_ok=True)
    # A run in which LeakSanitizer's own tracer crashed at exit says nothing
    # about the program (see stagekit.sanitizer_broke): run it again.
    for _ in range(3):
        status, broke = soak(a, root)
        if not broke:
            break
    return status


def soak(a, root):
    """One soak session; returns (exit status, whether the sanitizer broke)."""
    work = tempfile.mkdtemp(prefix='soak-', dir=root)
    errors = []
    with open(os.path.join(work, 'soak.ls'), 'w') as f:
        f.write(script(a.blocks))
    log = os.path.join(work, 'sim.log')
    sim = stagekit.Sim(['--speed', str(a.speed)], log)
    puts, samples = [], []  # samples: (minute, kB)
    start = time.monotonic()
    try:
        env = stagekit.env_without_plotting({'NYX_COM1': sim.path})
        p = subprocess.Popen([stagekit.STAGE, stagekit.CHECK, '--json', 'soak.ls'], cwd=work, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        minute = [0, True]  # last minute mark seen; still recording

        def read_out():
            for line in p.stdout:
                v = json.loads(line)
                puts.append(v)
                if isinstance(v, list) and len(v) == 2 and v[0] == 'minute':
                    minute[0] = v[1]
                    samples.append((v[1], rss_kb(p.pid)))
                elif isinstance(v, list) and v[:1] == ['recorded']:
                    minute[1] = False
        err_chunks = []
        t_out = threading.Thread(target=read_out)
        t_err = threading.Thread(target=lambda: err_chunks.append(p.stderr.read()))
        t_out.start()
        t_err.start()
        limit = 120 + a.blocks / a.speed * 4
        while p.poll() is None and time.monotonic() - start < limit:
            if minute[1] and minute[0] >= 1:
                samples.append((minute[0], rss_kb(p.pid)))
            time.sleep(0.1)
        if p.poll() is None:
            p.kill()
            errors.append('the stage did not finish within %.0f s' % limit)
        p.wait()
        t_out.join()
        t_err.join()
        err = b''.join(err_chunks).decode('latin-1')
    finally:
        sim.stop()
    seconds = time.monotonic() - start

    r = stagekit.Run(['nyx-stage', 'soak.ls'], p.returncode, '', err, False, seconds)
    errors += ['stage: ' + f for f in r.faults()]
    if p.returncode != 0:
        errors.append('stage exit status %d: %s' % (p.returncode, err.strip()[-300:]))

    sent, _ = sim.sent()
    values = stagekit.read_capture_file(os.path.join(work, 'soak.txt')) if os.path.exists(
        os.path.join(work, 'soak.txt')) else b''
    want = a.blocks * BLOCK
    recorded = next((v[1] for v in puts if isinstance(v, list) and v[:1] == ['recorded']), None)
    loaded = next((v[1] for v in puts if isinstance(v, list) and v[:1] == ['loaded']), None)
    lists = [v for v in puts if isinstance(v, list) and (not v or isinstance(v[0], int))]
    if recorded != a.blocks:
        errors.append('%s of %d recordings returned 1' % (recorded, a.blocks))
    if len(values) != want:
        errors.append('the capture file holds %d values, expected %d' % (len(values), want))
    first = sent.find(values[:BLOCK]) if values else -1
    if first < 0:
        errors.append('the first recorded block is not in the simulator\'s stream')
    elif sent[first:first + len(values)] != values:
        bad = next(k for k in range(len(values)) if first + k >= len(sent) or sent[first + k] != values[k])
        errors.append('the capture file departs from the stream at value %d (frame %d)' % (bad, bad // 7))
    else:
        lost = lost_between(log, first, first + len(values))
        if lost:
            errors.append('the simulator dropped %d bytes during the recording (host too slow)' % lost)
    if loaded != want:
        errors.append('the load mode returned %s values, expected %d' % (loaded, want))
    if len(lists) < 2 or bytes(lists[0]) != values:
        errors.append('GetNyxEvaluation(x, 0) differs from the capture file (%d values)' %
                      (len(lists[0]) if lists else -1))
    elif lists[1] != list(values[0::7]):
        errors.append('GetNyxEvaluation(x, 1) gave %d values, expected the %d EEG bytes' %
                      (len(lists[1]), len(values) // 7))

    steady = [kb for m, kb in samples if m >= 1 and kb]
    growth = (max(steady) - steady[0]) if steady else 0
    sanitized = os.environ.get('NYX_SANITIZED') == '1'
    if not steady:
        errors.append('no memory samples after the first minute')
    elif growth > a.rss_slack and not sanitized:
        errors.append('VmRSS grew by %d kB after the first minute (%d -> %d kB)' % (growth, steady[0], max(steady)))

    print('soak: %d blocks (%d frames, %d s of signal) at speed %g in %.1f s; VmRSS after minute 1: %s .. %s kB '
          '(growth %d kB, %d samples%s)' % (a.blocks, a.blocks * 128, a.blocks, a.speed, seconds,
                                            min(steady) if steady else '?', max(steady) if steady else '?', growth,
                                            len(steady), '; sanitized build: not judged' if sanitized else ''))
    for e in errors:
        print('  FAIL: ' + e)
    if errors or a.keep:
        print('  files in ' + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    print('soak: %d passed, %d failed' % (0 if errors else 1, 1 if errors else 0))
    return (1 if errors else 0), stagekit.sanitizer_broke(r)


if __name__ == '__main__':
    sys.exit(main())
