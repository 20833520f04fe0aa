#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz corpora (fuzz/<surface>/corpus/seed-*).

The targets read their inputs with FuzzedDataProvider: integers are taken
from the end of the input, byte strings from the front. The seeds put a
device stream or file text at the front and a few control bytes at the end.
Corpus files found by fuzzing (merged with -merge=1) sit beside them.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def mirror(b):
    return int('{:08b}'.format(b)[::-1], 2)


def frame7(k):
    eeg = 128 + int(60 * math.sin(2 * math.pi * 10 * k / 128))
    status = 0x81 if k % 2 else 0x01
    values = [max(1, min(255, eeg)), 1 + (k * 37) % 255, 200 if k % 100 < 3 else 60,
              128 + int(40 * math.sin(k / 80)), 180 if k % 2 else 100, status, 0]
    return bytes(mirror(v) for v in values)


def frame13(k):
    vals = [512 + int(200 * math.sin(k / 5)), 300, 700 if k % 100 < 3 else 100, 512, 400]
    body = [0x0D]
    for v in vals:
        body += [v >> 8, v & 0xFF]
    body += [0x81 if k % 2 else 0x01, 0x0A]
    return bytes(mirror(v) for v in body)


def stream(frame, n, start=0):
    return b''.join(frame(k) for k in range(start, start + n))


def write(surface, name, data):
    d = os.path.join(HERE, surface, 'corpus')
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, 'seed-' + name), 'wb') as f:
        f.write(data)


def capture_text(values):
    out = []
    for i, v in enumerate(values):
        out.append('{:>3} '.format(v))
        if (i + 1) % 28 == 0:
            out.append('\r\n')
    return ''.join(out).encode()


def main():
    # stream: wire bytes, then the controls (read from the end).
    tail = bytes([3, 0, 2, 1, 4, 1, 2, 0, 2, 3, 40, 0, 7, 3])
    write('stream', 'clean7', stream(frame7, 300) + tail)
    write('stream', 'clean13', stream(frame13, 300) + tail)
    write('stream', 'garbage7', stream(frame7, 20) + bytes(range(256)) + stream(frame7, 200, 20) + tail)
    write('stream', 'zeros', bytes(900) + stream(frame7, 140) + tail)
    write('stream', 'misaligned', stream(frame7, 200)[3:] + tail)
    dropped = b''.join(f[:3] + f[4:] if k % 50 == 49 else f for k, f in ((k, frame7(k)) for k in range(260)))
    write('stream', 'dropped', dropped + tail)

    # files: capture text, "\\" + other byte ends it, bio text, controls.
    ctrl = bytes([0x1b, 1, 0, 0, 1, 2])
    block = [v for k in range(128) for v in [mirror(b) for b in frame7(k)]]
    bio = ''.join('{},{},{},{},{}\r\n'.format(*block[7 * k:7 * k + 5]) for k in range(128)).encode()
    write('files', 'clean', capture_text(block) + b'\\n' + bio + ctrl)
    write('files', 'handmade', b'300 -1 abc 12ab 7\n\n 256 4294967297 ' + b'9' * 40 + b'\\n' +
          b',,1,,3\n-5,300,x,,\n\n99999999999999999999,1,2,3,4,5,6\n' + ctrl)
    write('files', 'lf-only', capture_text(block[:300]).replace(b'\r\n', b'\n') + b'\\n' +
          bio.replace(b'\r\n', b'\n') + ctrl)
    write('files', 'noeol', b'1 2 3 4' * 200 + b'\\n' + b'1,2,3,4,5' + ctrl)

    # call: a few device bytes, then controls; the rest is found by fuzzing.
    write('call', 'frames', bytes([0x00, 0x40]) + stream(frame7, 40) + bytes([2, 1, 0, 34, 5, 2, 35, 1, 1, 41]))
    write('call', 'empty', b'')


if __name__ == '__main__':
    main()
