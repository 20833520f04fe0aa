#!/usr/bin/env python3
"""Allocation-failure sweep: every Lingo script (*.ls) under tests/ and
examples/ runs once normally, then once per host allocation it reaches with
that allocation failing (nyx-stage --fail-alloc N). Each run must end
without a crash (exit status below 128, no sanitizer report), without a hang
(a generous time limit) and with clean exit checks (no leaked host blocks,
values, files or streams, no misuse of values).

How many allocations a script reaches, in order of preference:
1. the stage's own count (a line "host allocations: N" on standard error
   when NYX_STAGE_ALLOC_REPORT=1 is set);
2. gdb counting the calls of the stage's allocator (stage::HostMemory::Take)
   in one normal run;
3. probing N = 1, 2, ... until a run with allocation N failing looks exactly
   like the normal run for PROBE_SLACK consecutive N (outputs compared
   exactly for a deterministic script, with digits masked otherwise).
A script whose allocations depend on timing (a poll loop) may reach a few
more in one run than in another: COUNT_SLACK more N are swept.

Scripts that open a COM port run with a simulated device on it (--sim COMn,
at speed 60 so recordings take a fraction of a second).

  alloc_sweep.py [--jobs J] [--max N] [SCRIPT...]
"""
import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import sys

import stagekit

PROBE_SLACK = 12
COUNT_SLACK = 5
RUN_TIMEOUT = 120  # seconds; a script's longest documented wait is far below


def scripts(source):
    found = []
    for top in ('tests', 'examples'):
        found += glob.glob(os.path.join(source, top, '**', '*.ls'), recursive=True)
    return sorted(found)


def sim_ports(text):
    ports = set(re.findall(r'--sim\s+(COM\d+)', text))
    ports |= set(re.findall(r'OpenNyxConnection\s*\([^,]*,\s*"(COM\d+)"', text))
    return sorted(ports)


def stage_args(script, ports, fail=0):
    args = [stagekit.STAGE, stagekit.CHECK]
    for p in ports:
        args += ['--sim', p]
    if ports:
        args += ['--sim-opt', 'speed=60']
    if fail:
        args += ['--fail-alloc', str(fail)]
    return args + [os.path.basename(script)]


def masked(text):
    return re.sub(r'\d+', '#', text)


class Sweep:
    def __init__(self, script, jobs, limit):
        self.script, self.jobs, self.limit = script, jobs, limit
        with open(script, encoding='latin-1') as f:
            self.ports = sim_ports(f.read())
        self.work, self.dir = stagekit.scratch_copy(os.path.dirname(script))
        self.failures = []

    def run(self, fail=0, report=False):
        # Each run gets its own copy of the folder: runs go in parallel and
        # write capture files.
        work, folder = stagekit.scratch_copy(self.dir)
        try:
            env = stagekit.env_without_plotting({'NYX_STAGE_ALLOC_REPORT': '1'} if report else None)
            return stagekit.run(stage_args(self.script, self.ports, fail), folder, RUN_TIMEOUT, env)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def check(self, n, r):
        faults = r.faults()
        if faults:
            self.failures.append((n, faults, r))

    def reported_count(self, r):
        m = re.search(r'host allocations: (\d+)', r.err)
        return int(m.group(1)) if m else None

    def gdb_count(self):
        gdb = shutil.which('gdb', path='/usr/bin:/bin:/usr/local/bin')
        if not gdb:
            return None
        work, folder = stagekit.scratch_copy(self.dir)
        try:
            args = [gdb, '-q', '-batch', '-ex', 'set breakpoint pending on', '-ex', 'break stage::HostMemory::Take',
                    '-ex', 'ignore 1 1000000000', '-ex', 'run', '-ex', 'info breakpoints', '--args']
            r = stagekit.run(args + stage_args(self.script, self.ports), folder, RUN_TIMEOUT * 3)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        if 'exited normally' not in r.out and 'exited with code' not in r.out:
            return None
        m = re.search(r'breakpoint already hit (\d+) time', r.out)
        return int(m.group(1)) if m else 0 if 'Breakpoint 1 at' in r.out else None

    def same(self, a, b, exact):
        if exact:
            return (a.status, a.out, a.err) == (b.status, b.out, b.err)
        return (a.status, masked(a.out), masked(a.err)) == (b.status, masked(b.out), masked(b.err))

    def sweep(self):
        base = self.run(report=True)
        self.check(0, base)
        count, how = self.reported_count(base), 'reported by the stage'
        if count is None:
            count, how = self.gdb_count(), 'counted with gdb'
        exact = True
        if count is None:
            again = self.run()
            exact = self.same(base, again, True)
        pool = concurrent.futures.ThreadPoolExecutor(self.jobs)
        swept = 0
        if count is not None:
            todo = range(1, count + COUNT_SLACK + 1)
            for n, r in zip(todo, pool.map(self.run, todo)):
                self.check(n, r)
            swept = count
        else:
            # Probe in batches; stop after PROBE_SLACK runs in a row that
            # behave like the normal run.
            n, quiet = 1, 0
            while quiet < PROBE_SLACK and n <= self.limit:
                batch = list(range(n, min(n + self.jobs, self.limit + 1)))
                for k, r in zip(batch, pool.map(self.run, batch)):
                    self.check(k, r)
                    if self.same(base, r, exact):
                        quiet += 1
                    else:
                        quiet, swept = 0, k
                n = batch[-1] + 1
        pool.shutdown()
        shutil.rmtree(self.work, ignore_errors=True)
        if count is None:
            how = 'probed' + ('' if exact else ', output varies: digits masked')
        return swept, how


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--jobs', type=int, default=max(2, os.cpu_count() or 2))
    ap.add_argument('--max', type=int, default=3000, help='highest N probed')
    ap.add_argument('scripts', nargs='*')
    a = ap.parse_args()
    if not stagekit.have_programs(stagekit.STAGE):
        print('alloc_sweep: no nyx-stage in %s' % stagekit.BIN, file=sys.stderr)
        return 77
    todo = a.scripts or scripts(stagekit.SOURCE)
    if not todo:
        print('alloc_sweep: no *.ls scripts found', file=sys.stderr)
        return 1
    total, failed = 0, 0
    for script in todo:
        s = Sweep(os.path.abspath(script), a.jobs, a.max)
        swept, how = s.sweep()
        total += swept
        sim = (' with --sim ' + ','.join(s.ports)) if s.ports else ''
        print('%s%s: %d allocation sites swept (%s), %d faulty runs' %
              (os.path.relpath(script, stagekit.SOURCE), sim, swept, how, len(s.failures)))
        for n, faults, r in s.failures[:10]:
            failed += 1
            print('  FAIL with --fail-alloc %d: %s' % (n, '; '.join(faults[:3])))
            print('    reproduce: (cd %s && %s)' % (os.path.dirname(script), ' '.join(r.args)))
        failed += max(0, len(s.failures) - 10)
    print('alloc_sweep: %d scripts, %d allocation sites, %d faulty runs' % (len(todo), total, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
