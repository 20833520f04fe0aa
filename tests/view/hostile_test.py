"""nyx-view under hostile requests, over raw sockets.

Unknown paths, ways out of the page ("..", encoded, absolute-form, back-
slashes), wrong methods and hosts, very long requests, garbage, many
connections at once and a client that never reads: each gets a clear
answer or a closed connection, never a file from outside the page, and the
server keeps serving and following its file throughout.

    hostile_test.py [--runner WRAPPER] VIEW WRITER WORKDIR

--runner starts VIEW through WRAPPER (nyx-view.exe under Wine: the Windows
program's sockets and file reading are tested the same way).
"""
import os
import re
import select
import signal
import socket
import subprocess
import sys
import time

ARGS = sys.argv[1:]
RUNNER = []
if ARGS[:1] == ["--runner"]:
    RUNNER, ARGS = [ARGS[1]], ARGS[2:]
VIEW, WRITER, WORK = ARGS[:3]
BOUND = 15.0  # s: the bound of every wait; passing it is a failure
FORBIDDEN = (b"root:x:0:", b"[boot loader]", b"# /etc/")  # /etc/passwd, win.ini, any /etc file


def start_view(capture):
    p = subprocess.Popen(RUNNER + [VIEW, capture, "--port", "0"], stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    m = re.search(r"open http://127\.0\.0\.1:(\d+)/", line)
    assert m, "nyx-view printed no address: %r" % line
    return p, int(m.group(1))


def exchange(port, raw, timeout=BOUND):
    """Sends raw bytes; returns (status or None when closed without one, body)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        try:
            s.sendall(raw)
        except (BrokenPipeError, ConnectionResetError):
            pass  # closed while sending (a request too long): read what came back
        data = b""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                chunk = s.recv(65536)
            except (ConnectionResetError, socket.timeout):
                break
            if not chunk:
                break
            data += chunk
            head, sep, body = data.partition(b"\r\n\r\n")
            m = re.search(rb"content-length: *(\d+)", head, re.I)
            if sep and m and len(body) >= int(m.group(1)):
                break
            if sep and raw.startswith(b"HEAD"):
                break
        else:
            raise AssertionError("no answer within %.0f s to %r" % (timeout, raw[:60]))
    finally:
        s.close()
    m = re.match(rb"HTTP/1\.[01] (\d{3}) ", data)
    return (int(m.group(1)) if m else None), data


def get(port, target, host=None, method="GET", extra=""):
    host = host or "127.0.0.1:%d" % port
    return exchange(port, ("%s %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n%s\r\n" % (method, target, host, extra)).encode("latin1"))


def state_blocks(port):
    status, data = get(port, "/api/state")
    assert status == 200, status
    return int(re.search(rb'"seconds":(\d+)', data).group(1))


def main():
    os.makedirs(WORK, exist_ok=True)
    capture = os.path.join(WORK, "NyxData.txt")
    subprocess.run([WRITER, capture, "--seconds", "3", "--restart"], check=True, stdout=subprocess.DEVNULL)
    view, port = start_view(capture)
    failures = []
    try:
        # Requests and what each must get: a status, or (None) a closed connection allowed too.
        long_target = "/" + "a" * 100000
        cases = [
            ("GET /nope", get(port, "/nope"), {404}),
            ("GET /index.html", get(port, "/index.html"), {404}),
            ("GET /../../etc/passwd", get(port, "/../../etc/passwd"), {404}),
            ("GET /%2e%2e/%2e%2e/etc/passwd", get(port, "/%2e%2e/%2e%2e/etc/passwd"), {404}),
            ("GET /app.js/../../../etc/passwd", get(port, "/app.js/../../../etc/passwd"), {404}),
            ("GET //etc/passwd", get(port, "//etc/passwd"), {404}),
            ("GET /..%5c..%5cwindows%5cwin.ini", get(port, "/..%5c..%5cwindows%5cwin.ini"), {404}),
            ("GET \\..\\etc\\passwd", get(port, "\\..\\etc\\passwd"), {400, 404, None}),
            ("GET absolute-form", get(port, "http://127.0.0.1:%d/../etc/passwd" % port), {404}),
            ("GET /api/state/../../etc/passwd", get(port, "/api/state/../../etc/passwd"), {404}),
            ("GET NUL in path", get(port, "/app.js\0/etc/passwd"), {400, 404, None}),
            ("POST /", get(port, "/", method="POST", extra="Content-Length: 0\r\n"), {405}),
            ("DELETE /", get(port, "/", method="DELETE"), {405}),
            ("another host", get(port, "/", host="attacker.example"), {403}),
            ("no host", exchange(port, b"GET / HTTP/1.1\r\nConnection: close\r\n\r\n"), {403}),
            ("URL of 100 KB", get(port, long_target), {431, None}),
            ("5000 headers", get(port, "/", extra="X-A: b\r\n" * 5000), {431, None}),
            ("body of 10 MB", exchange(port, b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: 10000000\r\n\r\n" % port + b"x" * 20000), {400, None}),
            ("garbage", exchange(port, bytes(range(256)) * 4), {400, None}),
            ("HTTP/1.0", exchange(port, b"GET / HTTP/1.0\r\nHost: 127.0.0.1:%d\r\n\r\n" % port), {200}),
            ("HEAD /", get(port, "/", method="HEAD"), {200}),
        ]
        for name, (status, data), allowed in cases:
            if status not in allowed:
                failures.append("%s: %r, expected one of %r" % (name, status, allowed))
            if any(f in data for f in FORBIDDEN):
                failures.append("%s: a file from outside the page was served" % name)
        status, data = get(port, "/", method="HEAD")
        if b"\r\n\r\n" in data and data.split(b"\r\n\r\n", 1)[1]:
            failures.append("HEAD / sent a body")
        status, data = get(port, "/")
        if status != 200 or b"Content-Security-Policy: default-src 'self'" not in data:
            failures.append("the page came without its Content-Security-Policy")

        # Many connections at once, each asking for the page: every one is
        # answered or closed, none hangs; then the server serves as before.
        socks = []
        for _ in range(600):
            s = socket.socket()
            s.settimeout(BOUND)
            s.connect(("127.0.0.1", port))
            socks.append(s)
        for s in socks:
            s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % port)
        answered = closed = 0
        for s in socks:
            data = b""
            try:
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            except (ConnectionResetError, socket.timeout) as e:
                if isinstance(e, socket.timeout):
                    failures.append("a connection of the 600 got neither answer nor close")
            answered += data.startswith(b"HTTP/1.1 200")
            closed += not data
            s.close()
        if answered < 256:
            failures.append("only %d of 600 connections were answered" % answered)
        if state_blocks(port) != 3:
            failures.append("after 600 connections the state is wrong")

        # A client that never reads: pipelined requests for the largest
        # file and a tiny receive window. Meanwhile the recording goes on
        # and other clients are answered, and the view follows the file.
        stalled = socket.socket()
        stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled.connect(("127.0.0.1", port))
        stalled.setblocking(False)
        req = b"GET /uPlot.js HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port
        sent = 0
        for _ in range(400):
            try:
                sent += stalled.send(req)
            except BlockingIOError:
                break
        t0 = time.monotonic()
        subprocess.run([WRITER, capture, "--seconds", "4", "--from", "3"], check=True, stdout=subprocess.DEVNULL,
                       timeout=BOUND)
        writer_s = time.monotonic() - t0
        while state_blocks(port) != 7:
            if time.monotonic() - t0 > BOUND:
                failures.append("the view stopped following its file while a client did not read")
                break
            select.select([], [], [], 0.05)
        status, _ = get(port, "/app.js")
        if status != 200:
            failures.append("a client that never reads kept others from being served")
        stalled.close()
        print("hostile: writer took %.3f s for 4 blocks beside the stalled client" % writer_s)

        if view.poll() is not None:
            failures.append("nyx-view ended (status %r)" % view.returncode)
    finally:
        if view.poll() is None:
            view.send_signal(signal.SIGTERM)
            try:
                code = view.wait(timeout=BOUND)
                # (Wine ends a Windows program on SIGTERM without its handlers.)
                if code != 0 and not RUNNER:
                    failures.append("nyx-view stopped with status %d" % code)
            except subprocess.TimeoutExpired:
                view.kill()
                failures.append("nyx-view did not stop on SIGTERM")
    for f in failures:
        print("FAIL:", f)
    if failures:
        return 1
    print("hostile: %d requests, 600 connections, a stalled client: passed" % len(cases))
    return 0


if __name__ == "__main__":
    sys.exit(main())
