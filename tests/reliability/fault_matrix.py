#!/usr/bin/env python3
"""Fault matrix: NyxScript2 under nyx-stage against nyx-sim with one fault
per case. Each case is a short Lingo session; every step states the result
Lingo must see, the messages the plug-in must print (byte for byte) and how
long the step may take (the documented waits plus a margin; a hang is
caught by a time limit on the whole run). After the session the case checks
that nothing already captured was lost: the capture file and SaveNyxComm's
file are compared with the bytes the simulator logged.

  fault_matrix.py [--wine] [--list] [CASE...]
With --wine the Windows stage (NYX_BIN/nyx-stage.exe) runs under Wine
against the native simulator (NYX_NATIVE_BIN/nyx-sim), the cases side by
side, each on COM ports of its own linked in the prefix's dosdevices (see
WinePorts). Only the cases with a `wine` entry run (a tmpfs in a mount
namespace, for one, is out of reach of the wineserver); that entry holds
what differs under Wine (e.g. its own `steps`), {} for nothing.
Exit 0 when every case passed, 1 otherwise, 77 when a program is missing.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import threading

import stagekit

BLOCK = 896
SESSION_TIMEOUT = 150  # safety net for a whole case

LOW_WAIT_OK = r'(Low buffer -> Waiting\.\.\.ok\.\n)?'
RECOVERED = 'Sync. ERROR! Trying to recover... ok.\n'
TIMEOUT_MSG = 'Low buffer -> Waiting...ERROR.\n'
LONG = 10000
UNSHARE = shutil.which('unshare')


def frames_re(n, zero_status=False):
    """ReadNyxFrame's list of n whole frames: nonzero data bytes (the
    simulator sends no zero data byte unless asked), the status byte 0 with
    zero_status, and the terminator 0."""
    frame = r'(?:[1-9]\d*, ){5}0, 0' if zero_status else r'(?:[1-9]\d*, ){6}0'
    return r'\[(?:%s, ){%d}%s\]' % (frame, n - 1, frame)


def step(name, expr, value=None, value_re=None, msgs='', msgs_re=None, ms_max=2500, ms_min=0, stmts=()):
    return dict(name=name, expr=expr, value=value, value_re=value_re, msgs=msgs, msgs_re=msgs_re,
                ms_max=ms_max, ms_min=ms_min, stmts=list(stmts))


def wait_bytes(n=28):
    """Let a few frames arrive, as scripts do before synchronising."""
    return step('wait', 'GetBufferCount(x) >= %d' % n, '1', ms_max=3000,
                stmts=['repeat while GetBufferCount(x) < %d' % n, 'end repeat'])


def connect(queue=8192, sync=True):
    s = [step('open', 'OpenNyxConnection(x, "COM1", %d)' % queue, '1'),
         step('setup', 'SetupNyxConnection(x, 9600, 8, 0, 0)', '1')]
    if sync:
        s.append(wait_bytes())
        s.append(step('sync', 'NyxSynchronize(x)', '1'))
    return s


def record(name, flag, value='1', msgs_re=LOW_WAIT_OK, ms_max=4000, **kw):
    return step(name, 'RecordNyxSample(x, 1, %d)' % flag, value, msgs=None, msgs_re=msgs_re, ms_max=ms_max, **kw)


def load(name, count):
    """Load mode: the list of every value in the capture file."""
    if count == 0:
        return step(name, 'count(RecordNyxSample(x, 0, 0))', '0')
    return step(name, 'count(RecordNyxSample(x, 0, 0))', str(count), msgs='\nLoadBuffer Length: %d' % count)


# Each case: simulator options, statements run before the steps, steps,
# and checks of the files afterwards (see Case.check_files).
CASES = {
    'silent': dict(
        sim=['--silent'],
        steps=connect(sync=False) + [
            step('sync', 'NyxSynchronize(x)', '0', ms_min=4900, ms_max=6500),
            step('error', 'GetCommError(x)', '9'),
            step('record', 'RecordNyxSample(x, 1, 1)', '0', msgs=TIMEOUT_MSG, ms_min=9800, ms_max=12500),
            step('bytes', 'ReadNyxByte(x, 10)', '[]', msgs='\nError: Low buffer!\n', ms_min=4900, ms_max=6500),
            step('frames', 'ReadNyxFrame(x, 2)', '[]', ms_min=4900, ms_max=12500),
            step('load', 'RecordNyxSample(x, 0, 0)', '[]'),
            step('close', 'CloseNyxConnection(x)', '1')],
        capture_blocks=0),
    'garbage': dict(
        # 61 bytes of garbage (not a whole number of frames) in block 3.
        sim=['--garbage-at', '400:61'],
        steps=connect() + [record('rec%d' % k, 1 if k == 1 else 0, value=None, value_re='[01]',
                                  msgs_re=LOW_WAIT_OK + '(' + re.escape(RECOVERED) + ')?', ms_max=7000)
                           for k in range(1, 7)] + [step('load', 'count(RecordNyxSample(x, 0, 0))', value_re=r'\d+',
                                                         msgs=None, msgs_re=r'\nLoadBuffer Length: \d+')],
        want_recovery=True, capture_blocks='appended'),
    'dropped': dict(
        # A byte lost every 50 frames: every block of 128 frames has one, so
        # no recording is kept and nothing reaches the capture file.
        sim=['--drop-every', '50'],
        steps=connect() + [record('rec%d' % k, 1 if k == 1 else 0, value='0',
                                  msgs_re=LOW_WAIT_OK + re.escape(RECOVERED), ms_max=7000)
                           for k in range(1, 5)] + [load('load', 0)],
        capture_blocks=0),
    'dropped-sparse': dict(
        # A byte lost every 300 frames: the blocks it falls into answer 0 and
        # are dropped, the others answer 1 and are kept whole.
        sim=['--drop-every', '300'],
        steps=connect() + [record('rec%d' % k, 1 if k == 1 else 0, value=None, value_re='[01]',
                                  msgs_re=LOW_WAIT_OK + '(' + re.escape(RECOVERED) + ')?', ms_max=7000)
                           for k in range(1, 9)] + [step('load', 'count(RecordNyxSample(x, 0, 0))', value_re=r'\d+',
                                                         msgs=None, msgs_re=r'(\nLoadBuffer Length: \d+)?')],
        want_recovery=True, capture_blocks='appended'),
    'zero-bytes': dict(
        # Byte 0 (EEG) of every 10th frame is 0x00: kept, with the rest of its frame.
        sim=['--zero-every', '10'],
        steps=connect() + [record('rec%d' % k, 1 if k == 1 else 0) for k in range(1, 4)] + [load('load', 3 * BLOCK)],
        capture_blocks=3, contiguous=True, zeros_every=10),
    'zero-status': dict(
        # The status byte is 0 in every frame, beside the terminator: the
        # search takes the last zero of the run, so every recording and
        # frame read is on the grid (EEG is byte 0, never the terminator).
        sim=['--zero-status'],
        steps=connect() + [record('rec%d' % k, 1 if k == 1 else 0) for k in range(1, 4)] + [
            step('frames', 'ReadNyxFrame(x, 20)', value_re=frames_re(20, zero_status=True)),
            step('error', 'GetCommError(x)', '0'),
            load('load', 3 * BLOCK)],
        capture_blocks=3, contiguous=True, wine={}),
    'frame-read-dropped': dict(
        # A byte lost every 230 frames, so about every other read of 100
        # frames has one somewhere: each read comes back on the grid with
        # error 0 (it resynchronises within its attempts), never shifted.
        sim=['--drop-every', '230', '--speed', '2'],
        steps=connect() + [s for k in range(1, 9) for s in (
            step('frames%d' % k, 'ReadNyxFrame(x, 100)', value_re=frames_re(100), ms_max=6000),
            step('error%d' % k, 'GetCommError(x)', '0'))],
        capture_blocks=None, wine={}),
    'misaligned': dict(
        # No NyxSynchronize: the recording synchronises itself; then three
        # bytes read off the stream put the next recording off its frames:
        # it answers 0 and is dropped, the one after it is kept.
        sim=[],
        steps=connect(sync=False) + [
            wait_bytes(),
            record('rec1', 1, ms_max=7000),
            step('skip3', 'count(ReadNyxByte(x, 3))', '3'),
            record('rec2', 0, value='0', msgs_re=LOW_WAIT_OK + re.escape(RECOVERED), ms_max=7000),
            record('rec3', 0),
            load('load', 2 * BLOCK)],
        capture_blocks=2),
    'stops-mid-block': dict(
        sim=['--stop-after', '200'],
        steps=connect() + [
            record('rec1', 1),
            step('rec2', 'RecordNyxSample(x, 1, 0)', '0', msgs=TIMEOUT_MSG, ms_min=4900, ms_max=6500),
            load('load', BLOCK)],
        capture_blocks=1, contiguous=True),
    'port-vanishes': dict(
        sim=['--close-after', '200'],
        steps=connect() + [
            record('rec1', 1),
            step('rec2', 'RecordNyxSample(x, 1, 0)', '0', msgs=TIMEOUT_MSG, ms_max=8000),
            step('count', 'GetBufferCount(x)', '0'),
            step('bytes', 'ReadNyxByte(x, 10)', '[]', msgs='\nError: Low buffer!\n', ms_max=6500),
            step('error', 'GetCommError(x)', value_re='[0-9]'),
            load('load', BLOCK),
            step('close', 'CloseNyxConnection(x)', '1')],
        capture_blocks=1, contiguous=True),
    'full-disk': dict(
        sim=[],
        steps=connect() + [
            step('name', 'SetNyxTmpFile(x, "/dev/full")', '1'),
            record('rec1', 1),
            step('load', 'RecordNyxSample(x, 0, 0)', '[]'),
            step('save', 'SaveNyxComm(x, "saved.txt")', value_re=r'[1-9]\d*')],
        capture_file=None, saved='saved.txt'),
    'missing-folder': dict(
        sim=[],
        steps=connect() + [
            step('name', 'SetNyxTmpFile(x, "no/such/folder/capture.txt")', '1'),
            record('rec1', 1),
            step('load', 'RecordNyxSample(x, 0, 0)', '[]'),
            step('save', 'SaveNyxComm(x, "saved.txt")', value_re=r'[1-9]\d*')],
        capture_file=None, saved='saved.txt'),
    'read-only': dict(
        sim=[],
        readonly='readonly.txt',
        steps=connect() + [
            step('name', 'SetNyxTmpFile(x, "readonly.txt")', '1'),
            record('rec1', 1),
            step('load', 'RecordNyxSample(x, 0, 0)', '[]'),
            step('save', 'SaveNyxComm(x, "saved.txt")', value_re=r'[1-9]\d*')],
        capture_file=None, saved='saved.txt'),
    'fifo-capture': dict(
        # A capture file name that is a FIFO: never opened (it would block),
        # so the recording answers 1 with nothing written and the load is
        # empty, at once.
        sim=[],
        fifo='capture.fifo',
        steps=connect() + [
            step('name', 'SetNyxTmpFile(x, "capture.fifo")', '1'),
            record('rec1', 1),
            step('load', 'RecordNyxSample(x, 0, 0)', '[]'),
            step('eval', 'count(GetNyxEvaluation(x, 1))', value_re=r'\d+'),
            step('save', 'SaveNyxComm(x, "saved.txt")', value_re=r'[1-9]\d*')],
        capture_file=None, saved='saved.txt'),
    'tmpfs-full': dict(
        # The capture file on a 16 KiB tmpfs that an 8 KiB filler half fills
        # (a mount namespace of the stage's own; skipped where mounting is
        # not allowed): two recordings fit, the third fills the disk part-way
        # and is taken back (0); once the filler is deleted the next two are
        # appended. The file holds exactly the four recordings that answered
        # 1, none torn.
        sim=[],
        tmpfs=('small', '16k', 8192),
        steps=connect() + [
            step('name', 'SetNyxTmpFile(x, "small/capture.txt")', '1'),
            record('rec1', 1), record('rec2', 0),
            record('rec3', 0, value='0'),
            step('space', 'deleteFile("small/filler")', value_re='.*'),
            record('rec4', 0), record('rec5', 0),
            load('load', 4 * BLOCK)],
        capture_file='captured.txt', capture_blocks='appended'),
    'save-missing-folder': dict(
        # The host's "path not found" ends the call (and so the script).
        sim=[],
        steps=connect() + [record('rec1', 1)],
        tail='SaveNyxComm(x, "no/such/folder/saved.txt")',
        tail_error='Xtra error 0x80040006 from #SaveNyxComm', capture_blocks=1),
    'long-names': dict(
        # 10,000-character texts: a port name outside the table opens COM2,
        # names keep 255 characters, WriteNyxByte sends 254; '%' is text.
        sim=[],
        before=['s = ""', 'repeat with i = 1 to %d' % LONG, '  s = s & "%s"', 'end repeat',
                'n = ""', 'repeat with i = 1 to %d' % LONG, '  n = n & "n"', 'end repeat'],
        steps=[
            step('open', 'OpenNyxConnection(x, s, 0)', '1'),
            step('setup', 'SetupNyxConnection(x, 9600, 8, 0, 0)', '1'),
            step('init', 'GetNyxInit(x)', '["COM2", 4096, 9600, 8, 0, 0]'),
            step('name', 'SetNyxTmpFile(x, n)', '1'),
            step('getname', 'GetNyxTmpFile(x)', '"' + 'n' * 255 + '"'),
            step('pct', 'SetNyxTmpFile(x, "%s%n%d.txt")', '1'),
            step('getpct', 'GetNyxTmpFile(x)', '"%s%n%d.txt"'),
            wait_bytes(),
            step('sync', 'NyxSynchronize(x)', '1'),
            record('rec1', 1),
            step('write', 'WriteNyxByte(x, s)', '254',
                 msgs='\nBlock: ' + ('%s' * 127) + ', Len: 254\n ret = 254\n'),
            step('save', 'SaveNyxComm(x, n)', value_re=r'[1-9]\d*'),
            step('bio', 'LoadBioData(x, s, 128, 1)', '0', msgs='BioData load error!\n'),
            step('close', 'CloseNyxConnection(x)', '1')],
        port='COM2', capture_file='%s%n%d.txt', capture_blocks=1, rx=('%s' * 127).encode()),
}


IN_USE = 'Capture file in use by another recording: NyxData.txt\n'


def connect_y():
    """A second instance, y, on the second simulated device (COM2)."""
    return [step('y-new', 'objectP(y)', '1', stmts=['y = new(xtra "NyxScript2")']),
            step('y-open', 'OpenNyxConnection(y, "COM2", 8192)', '1'),
            step('y-setup', 'SetupNyxConnection(y, 9600, 8, 0, 0)', '1'),
            step('y-wait', 'GetBufferCount(y) >= 28', '1', ms_max=3000,
                 stmts=['repeat while GetBufferCount(y) < 28', 'end repeat']),
            step('y-sync', 'NyxSynchronize(y)', '1')]


# The capture file at the edges: a restart on a full disk, two instances,
# a file changed between two loads. These run under Wine too (wine={}),
# but for the tmpfs one.
CASES.update({
    'restart-tmpfs-full': dict(
        # The capture file on a 16 KiB tmpfs half filled by an 8 KiB filler:
        # two recordings fill it; a restart then does not fit and answers 0
        # with the earlier file byte for byte; once the filler is gone the
        # restart goes through and the file holds the new recording only.
        sim=[],
        tmpfs=('small', '16k', 8192),
        steps=connect() + [
            step('name', 'SetNyxTmpFile(x, "small/capture.txt")', '1'),
            record('rec1', 1), record('rec2', 0),
            step('before', 'before <> ""', '1', stmts=['before = readFile("small/capture.txt")']),
            record('rec3', 1, value='0'),
            step('kept', 'readFile("small/capture.txt") = before', '1'),
            load('empty', 0),
            step('space', 'deleteFile("small/filler")', value_re='.*'),
            record('rec4', 1),
            load('load', BLOCK)],
        capture_file='captured.txt', capture_blocks=1),
    'two-instances': dict(
        # y records while x holds NyxData.txt: refused (0, the message,
        # nothing read from its device) until it names a file of its own;
        # x's file holds x's blocks only, contiguous.
        sim=[], sim2=[],
        steps=connect() + [record('rec1', 1)] + connect_y() + [
            step('y-rec', 'RecordNyxSample(y, 1, 1)', '0', msgs=IN_USE),
            step('y-append', 'RecordNyxSample(y, 1, 0)', '0', msgs=IN_USE),
            step('y-load', 'count(RecordNyxSample(y, 0, 0))', '0'),
            step('y-name', 'SetNyxTmpFile(y, "y.txt")', '1'),
            step('y-own', 'RecordNyxSample(y, 1, 1)', '1', msgs=None, msgs_re=LOW_WAIT_OK, ms_max=4000),
            record('rec2', 0),
            load('load', 2 * BLOCK),
            step('y-close', 'CloseNyxConnection(y)', '1')],
        capture_blocks=2, contiguous=True, wine={}),
    'resaved-between-loads': dict(
        # After a load, the capture file is written over from outside the
        # count (SaveNyxComm under another spelling of its name: the LF
        # layout of the last block), and grows past the old resume point
        # with three more recordings. The next load reads it again from
        # the start: exactly the four blocks it holds, whole frames.
        sim=[],
        steps=connect() + [
            record('rec1', 1), record('rec2', 0), record('rec3', 0),
            load('load1', 3 * BLOCK),
            step('resave', 'SaveNyxComm(x, "./NyxData.txt")', value_re=r'[1-9]\d*'),
            record('rec4', 0), record('rec5', 0), record('rec6', 0),
            load('load', 4 * BLOCK)],
        capture_blocks=4, contiguous=True, wine={}),
    'deleted-between-loads': dict(
        # The capture file deleted after a load; the next recording makes
        # it again: the load holds that recording only.
        sim=[],
        steps=connect() + [
            record('rec1', 1), record('rec2', 0),
            load('load1', 2 * BLOCK),
            step('delete', 'deleteFile("NyxData.txt")', value_re='.*'),
            record('rec3', 0),
            load('load', BLOCK)],
        capture_blocks=1, wine={}),
})


def overflow_case(queue):
    """A queue of `queue` bytes overflows while the script sleeps (a device
    at four times its rate). Natively the recording after it answers 0 and
    is not appended, whether the queue holds a whole number of frames or
    not, GetCommError reports the overflow (5) once, and after a purge and
    a resynchronisation the next recording is good. Under Wine the queue
    stops at the terminal's 4095 bytes and the device is held back: no
    flags, nothing dropped, every recording that answers 1 is kept."""
    def steps(native):
        return connect(queue=queue) + [
            record('rec1', 1),
            step('idle', 'GetBufferCount(x)', str(queue) if native else None, value_re=None if native else r'\d+',
                 stmts=['sleep(3000)'], ms_min=2900, ms_max=4000),
            record('rec2', 0, value='0', msgs_re='') if native else record('rec2', 0, value=None, value_re='[01]'),
            step('error', 'GetCommError(x)', '5' if native else '0'),
            step('again', 'GetCommError(x)', '0'),
            step('purge', 'PurgeNyxComm(x, 2)', '1'),
            wait_bytes(),
            step('sync', 'NyxSynchronize(x)', '1'),
            record('rec3', 0),
            step('load', 'count(RecordNyxSample(x, 0, 0))', value_re=r'\d+', msgs=None,
                 msgs_re=r'\nLoadBuffer Length: \d+')]
    return dict(sim=['--speed', '4'], steps=steps(True), capture_blocks='appended',
                wine=dict(steps=steps(False)))


CASES['overflow-7000'] = overflow_case(7000)  # a whole number of frames: 1000
CASES['overflow-7001'] = overflow_case(7001)


class WinePorts:
    """The prefix's COM ports the fault matrix links under Wine: COM7 to
    COM20 (the integration cases use COM5 and COM6 of the same prefix, and
    a port number is at most 20). A case takes the ports it needs for its
    session and gives them back afterwards; one that finds too few free
    waits for them, so any number of cases can run side by side."""

    def __init__(self, first=7, last=20):
        self.free = ['COM%d' % n for n in range(first, last + 1)]
        self.changed = threading.Condition()

    def take(self, count):
        with self.changed:
            self.changed.wait_for(lambda: len(self.free) >= count)
            taken, self.free = self.free[:count], self.free[count:]
            return taken

    def give(self, ports):
        with self.changed:
            self.free += ports
            self.changed.notify_all()


class Case:
    def __init__(self, name, plan, root, wine=None, ports=None):
        if wine:
            plan = dict(plan, **(plan.get('wine') or {}))
        self.name, self.plan = name, plan
        self.dir = tempfile.mkdtemp(prefix=name + '-', dir=root)
        self.errors = []
        self.wine = wine  # the WinePrefix under --wine, else None
        self.wine_ports = ports  # its WinePorts under --wine
        # The script's port names and the ones this session gives them
        # (under Wine every case has ports of its own in the shared prefix).
        self.ports = {'COM1': 'COM1', 'COM2': 'COM2'}

    def fail(self, text):
        self.errors.append(text)

    def script(self):
        lines = ['x = new(xtra "NyxScript2")'] + self.plan.get('before', [])
        for s in self.plan['steps']:
            lines += ['put "@%s"' % s['name'], 't0 = the milliseconds'] + s['stmts'] + ['r = ' + s['expr'],
                      'dt = the milliseconds - t0', 'put "@t"', 'put dt', 'put r']
        if 'tail' in self.plan:
            lines += ['put "@tail"', 'put ' + self.plan['tail']]
        text = '\n'.join(lines) + '\n'
        for script_port, port in self.ports.items():
            text = text.replace('"%s"' % script_port, '"%s"' % port)
        return text

    def command(self):
        if self.wine:
            return self.wine.command([stagekit.CHECK, 'case.ls'])
        tmpfs = self.plan.get('tmpfs')
        if not tmpfs:
            return [stagekit.STAGE, stagekit.CHECK, 'case.ls']
        # The stage in a mount namespace of its own with a small tmpfs; the
        # capture file is copied out before the namespace (and the mount) ends.
        # The stage's own PATH has no programs (no gnuplot): the shell's
        # helpers get one of their own.
        folder, size, filler = tmpfs
        shell = ('P=/usr/sbin:/usr/bin:/sbin:/bin; '
                 'PATH=$P mount -t tmpfs -o size=%s tmpfs %s && PATH=$P head -c %d /dev/zero > %s/filler || exit 90; '
                 '"$0" "$@"; rc=$?; PATH=$P cp %s/capture.txt captured.txt 2>/dev/null; exit $rc' %
                 (size, folder, filler, folder, folder))
        return [UNSHARE, '-m', '/bin/sh', '-c', shell, stagekit.STAGE, stagekit.CHECK, 'case.ls']

    def prepare(self):
        tmpfs = self.plan.get('tmpfs')
        if tmpfs:
            os.makedirs(os.path.join(self.dir, tmpfs[0]))
            if not UNSHARE:
                return False
            probe = subprocess.run([UNSHARE, '-m', '/bin/sh', '-c', 'mount -t tmpfs -o size=%s tmpfs "$0"' % tmpfs[1],
                                    os.path.join(self.dir, tmpfs[0])], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            if probe.returncode != 0:
                return False
        fifo = self.plan.get('fifo')
        if fifo:
            os.mkfifo(os.path.join(self.dir, fifo))
        ro = self.plan.get('readonly')
        if not ro:
            return True
        path = os.path.join(self.dir, ro)
        with open(path, 'w') as f:
            f.write('  1   2   3 ')
        if os.geteuid() == 0:
            subprocess.run(['chattr', '+i', path], stderr=subprocess.DEVNULL)
        else:
            os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        try:
            open(path, 'a').close()
        except OSError:
            return True
        self.unprotect()
        return False

    def unprotect(self):
        ro = self.plan.get('readonly')
        if ro and os.geteuid() == 0:
            subprocess.run(['chattr', '-i', os.path.join(self.dir, ro)], stderr=subprocess.DEVNULL)

    def run(self):
        # LeakSanitizer's own tracer can crash at exit on a loaded machine
        # ("LeakSanitizer has encountered a fatal error"): that is not a
        # finding about the program, so the whole session runs again (a real
        # leak reads "ERROR: LeakSanitizer: detected memory leaks").
        for attempt in range(3):
            if attempt:
                shutil.rmtree(self.dir, ignore_errors=True)
                os.makedirs(self.dir)
            if not self.prepare():
                return 'skipped (no way to make a read-only file or a small tmpfs here)'
            log = os.path.join(self.dir, 'sim.log')
            sim = stagekit.Sim(self.plan['sim'], log)
            sim2 = None
            linked = []
            try:
                devices = {self.plan.get('port', 'COM1'): sim.path}
                if 'sim2' in self.plan:
                    sim2 = stagekit.Sim(self.plan['sim2'], os.path.join(self.dir, 'sim2.log'))
                    devices['COM2'] = sim2.path
                if self.wine:
                    linked = self.wine_ports.take(len(devices))
                    self.ports = dict(zip(devices, linked))
                    for port, device in devices.items():
                        self.wine.link(self.ports[port], device)
                    env = self.wine.env()
                else:
                    env = stagekit.env_without_plotting({'NYX_' + p: d for p, d in devices.items()})
                with open(os.path.join(self.dir, 'case.ls'), 'w') as f:
                    f.write(self.script())
                r = stagekit.run(self.command(), self.dir, SESSION_TIMEOUT, env)
            finally:
                sim.stop()
                if sim2:
                    sim2.stop()
                if linked:
                    self.wine_ports.give(linked)
                self.unprotect()
            if not stagekit.sanitizer_broke(r):
                break
        self.check_run(r)
        self.check_files(sim)
        return None

    def check_run(self, r):
        for f in r.faults():
            self.fail('stage: ' + f)
        tail_error = self.plan.get('tail_error')
        if tail_error:
            if r.status != 1 or tail_error not in r.err:
                self.fail('expected the script to stop with "%s" (status 1), got status %d: %s' %
                          (tail_error, r.status, r.err.strip()[-300:]))
        elif r.status != 0:
            self.fail('stage exit status %d: %s' % (r.status, r.err.strip()[-300:]))
        out = r.out
        self.results = {}
        for s in self.plan['steps']:
            head = '-- "@%s"\n' % s['name']
            at = out.find(head)
            if at < 0:
                self.fail('%s: step never ran' % s['name'])
                return
            out = out[at + len(head):]
            t = out.find('-- "@t"\n')
            if t < 0:
                self.fail('%s: no result' % s['name'])
                return
            msgs, rest = out[:t], out[t + len('-- "@t"\n'):]
            lines = rest.split('\n', 2)
            if len(lines) < 3 or not lines[0].startswith('-- ') or not lines[1].startswith('-- '):
                self.fail('%s: unreadable result %r' % (s['name'], rest[:80]))
                return
            ms, value, out = int(lines[0][3:]), lines[1][3:], lines[2]
            self.results[s['name']] = (value, msgs)
            self.check_step(s, value, msgs, ms)

    def check_step(self, s, value, msgs, ms):
        n = s['name']
        if s['value'] is not None and value != s['value']:
            self.fail('%s: %s gave %s, expected %s' % (n, s['expr'][:60], value[:80], s['value']))
        if s['value_re'] is not None and not re.fullmatch(s['value_re'], value):
            self.fail('%s: %s gave %s, expected /%s/' % (n, s['expr'][:60], value[:80], s['value_re']))
        if s['msgs'] is not None and msgs != s['msgs']:
            self.fail('%s: messages %r, expected %r' % (n, msgs[:200], s['msgs'][:200]))
        if s['msgs_re'] is not None and not re.fullmatch(s['msgs_re'], msgs):
            self.fail('%s: messages %r do not match /%s/' % (n, msgs[:200], s['msgs_re']))
        if not s['ms_min'] <= ms <= s['ms_max']:
            self.fail('%s: took %d ms, expected %d .. %d' % (n, ms, s['ms_min'], s['ms_max']))

    def recordings(self):
        """(result, recovered) of each RecordNyxSample step that records."""
        return [(v, RECOVERED in m) for k, (v, m) in self.results.items() if k.startswith('rec')]

    def check_files(self, sim):
        if self.errors:
            return
        sent, lost = sim.sent()
        plan = self.plan
        blocks = plan.get('capture_blocks')
        if blocks == 'appended':
            recs = self.recordings()
            if plan.get('want_recovery') and not any(rec for _, rec in recs):
                self.fail('no recording went through the recovery path')
            # Misaligned recordings, resynchronised or not, are dropped.
            blocks = sum(1 for v, rec in recs if v == '1')
            if blocks == 0:
                self.fail('no recording answered 1: nothing shows that good blocks are kept')
            loaded = self.results.get('load', ('0', ''))[0]
            if int(loaded) != blocks * BLOCK:
                self.fail('load gave %s values, expected %d (every recording that answered 1)' %
                          (loaded, blocks * BLOCK))
        if blocks is not None:
            name = plan.get('capture_file', 'NyxData.txt')
            path = os.path.join(self.dir, name)
            values = stagekit.read_capture_file(path) if blocks or os.path.exists(path) else b''
            if len(values) != blocks * BLOCK:
                self.fail('capture file holds %d values, expected %d' % (len(values), blocks * BLOCK))
            offsets = stagekit.find_blocks(values, sent, BLOCK)
            if None in offsets:
                self.fail('capture file block %d is not in the simulator\'s stream' % offsets.index(None))
            elif plan.get('contiguous') and not lost and any(b - a != BLOCK for a, b in zip(offsets, offsets[1:])):
                self.fail('recordings not contiguous: offsets %s' % offsets)
            torn = [k // 7 for k in range(6, len(values), 7) if values[k] != 0]
            if torn:
                self.fail('stored frames %s have a nonzero terminator' % torn[:10])
            every = plan.get('zeros_every')
            if every and not self.errors and b'\x00' not in bytes(values[k] for k in range(0, len(values), 7)):
                self.fail('no zero data byte reached the capture file')
        if plan.get('saved'):
            path = os.path.join(self.dir, plan['saved'])
            values = stagekit.read_capture_file(path) if os.path.exists(path) else b''
            if len(values) != BLOCK or stagekit.find_blocks(values, sent, BLOCK) == [None]:
                self.fail('SaveNyxComm did not keep the captured block (%d values)' % len(values))
            size = os.path.getsize(path) if os.path.exists(path) else -1
            if str(size) != self.results['save'][0]:
                self.fail('SaveNyxComm returned %s, the file has %d bytes' % (self.results['save'][0], size))
        ro = plan.get('readonly')
        if ro:
            with open(os.path.join(self.dir, ro)) as f:
                if f.read() != '  1   2   3 ':
                    self.fail('the read-only capture file was changed')
        rx = plan.get('rx')
        if rx is not None and sim.received() != rx:
            self.fail('the simulator received %d bytes, expected the 254 of WriteNyxByte' % len(sim.received()))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--wine', action='store_true', help='the Windows stage under Wine')
    ap.add_argument('--list', action='store_true')
    ap.add_argument('cases', nargs='*')
    a = ap.parse_args()
    chosen = [n for n in CASES if 'wine' in CASES[n] or not a.wine]
    if a.list:
        print('\n'.join(chosen))
        return 0
    names = a.cases or chosen
    root = os.environ.get('NYX_REL_WORK') or tempfile.gettempdir()
    os.makedirs(root, exist_ok=True)
    if a.wine:
        prefix, reason = wine_prefix(root)
        if not prefix:
            print('SKIP: ' + reason)
            return 77
        ports = WinePorts()
        cases = [Case(n, CASES[n], root, prefix, ports) for n in names]
    else:
        if not stagekit.have_programs(stagekit.STAGE, stagekit.SIM):
            print('SKIP: nyx-stage or nyx-sim missing in %s' % stagekit.BIN)
            return 77
        cases = [Case(n, CASES[n], root) for n in names]
    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        notes = list(pool.map(Case.run, cases))
    failed = 0
    for c, note in zip(cases, notes):
        if note:
            print('%-20s %s' % (c.name, note))
        elif c.errors:
            failed += 1
            print('%-20s FAIL (files in %s)' % (c.name, c.dir))
            for e in c.errors:
                print('    ' + e)
        else:
            print('%-20s ok' % c.name)
            shutil.rmtree(c.dir, ignore_errors=True)
    if a.wine:
        prefix.unlink_all()
    print('fault_matrix%s: %d passed, %d failed' % (' (Wine)' if a.wine else '', len(cases) - failed, failed))
    return 1 if failed else 0


def wine_prefix(root):
    """The Windows build's Wine prefix, up and running, with the stage and
    the simulator pointed at: (WinePrefix, None), or (None, why not)."""
    stage = os.path.join(stagekit.BIN, 'nyx-stage.exe')
    native = os.environ.get('NYX_NATIVE_BIN', '')
    wine_run = os.path.join(stagekit.SOURCE, 'cmake', 'wine-run.sh')
    if not shutil.which('wine') or not shutil.which('wineserver'):
        return None, 'wine not installed'
    if not native:
        return None, 'no native build (NYX_NATIVE_BIN) for nyx-sim'
    stagekit.SIM = os.path.join(native, 'nyx-sim')
    if not stagekit.have_programs(stage, stagekit.SIM):
        return None, 'nyx-stage.exe or nyx-sim missing'
    try:
        return stagekit.WinePrefix(stage, wine_run, root), None
    except RuntimeError as e:
        return None, str(e)


if __name__ == '__main__':
    sys.exit(main())
