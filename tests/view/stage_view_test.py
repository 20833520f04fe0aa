"""nyx-stage --view: one command records and shows.

The stage records from its simulated device with --view; the view it
starts prints its address (on the stage's standard error), follows the
recording as it is made, and ends with the stage. The script waits for a
go file after its recording, so the view is asked while it still runs
without any timing.

    stage_view_test.py NYX_STAGE WORKDIR
    stage_view_test.py --runner WRAPPER --writer WRITER NYX_STAGE.exe WORKDIR

The second form is nyx-stage.exe under Wine (WRAPPER), which has no
simulated device of its own: the native WRITER records the blocks into the
folder while the stage's script waits, and the stage starts nyx-view.exe.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time
import urllib.request

ARGS = sys.argv[1:]
RUNNER, WRITER = [], None
while ARGS[0].startswith("--"):
    if ARGS[0] == "--runner":
        RUNNER = [ARGS[1]]
    elif ARGS[0] == "--writer":
        WRITER = ARGS[1]
    ARGS = ARGS[2:]
STAGE, WORK = ARGS[:2]
BOUND = 30.0
BLOCKS = 3
SCRIPT = """x = new(xtra "NyxScript2")
put OpenNyxConnection(x, "COM1", 8192)
put SetupNyxConnection(x, 9600, 8, 0, 0)
repeat while GetBufferCount(x) < 28
end repeat
put NyxSynchronize(x)
put RecordNyxSample(x, %d, 1)
repeat while not fileExists("go")
  sleep(10)
end repeat
put CloseNyxConnection(x)
""" % BLOCKS
WAIT_ONLY = """repeat while not fileExists("go")
  sleep(10)
end repeat
put 1
"""


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    with open(os.path.join(WORK, "record.ls"), "w") as f:
        f.write(WAIT_ONLY if WRITER else SCRIPT)
    sim = [] if WRITER else ["--sim", "COM1", "--sim-opt", "speed=4"]
    p = subprocess.Popen(RUNNER + [STAGE] + sim + ["--view", "--view-port", "0", "record.ls"],
                         cwd=WORK, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    killer = threading.Timer(BOUND * 2, p.kill)
    killer.start()
    try:
        url = None
        for line in p.stderr:
            m = re.search(r"nyx-view: following (\S+); open (http://127\.0\.0\.1:(\d+)/)", line)
            if m:
                assert m.group(1) == "NyxData.txt", line
                url, port = m.group(2), int(m.group(3))
                break
        assert url, "no address printed"
        if WRITER:
            subprocess.run([WRITER, os.path.join(WORK, "NyxData.txt"), "--seconds", str(BLOCKS), "--restart"],
                           check=True, stdout=subprocess.DEVNULL, timeout=BOUND)
        deadline = time.monotonic() + BOUND
        state = {}
        while time.monotonic() < deadline:
            with urllib.request.urlopen(url + "api/state?gen=0", timeout=BOUND) as r:
                state = json.load(r)
            if state.get("seconds") == BLOCKS:
                break
            time.sleep(0.05)  # polling a bounded condition, not synchronising on time
        assert state.get("seconds") == BLOCKS, "the view never showed the %d blocks: %r" % (BLOCKS, state.get("seconds"))
        assert state["status"] == "ok" and state["exists"], state["status"]
        open(os.path.join(WORK, "go"), "w").close()
        out, err = p.communicate(timeout=BOUND)
        assert p.returncode == 0, "nyx-stage exited %d: %s" % (p.returncode, err)
        if not WRITER:
            assert out.count("-- 1") >= 4 and "-- %d" % BLOCKS in out, out
        # The view ended with the stage: nothing listens on its port now.
        s = socket.socket()
        refused = s.connect_ex(("127.0.0.1", port)) != 0
        s.close()
        assert refused, "nyx-view still runs after the stage ended"
    finally:
        killer.cancel()
        if p.poll() is None:
            p.kill()
            p.wait()
    # A stage that is killed takes its view with it (no view left holding the
    # port). Its script waits for a go file that never comes.
    os.remove(os.path.join(WORK, "go"))
    p = subprocess.Popen(RUNNER + [STAGE, "--view", "--view-port", "0", "record.ls"], cwd=WORK,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        port = None
        for line in p.stderr:
            m = re.search(r"open http://127\.0\.0\.1:(\d+)/", line)
            if m:
                port = int(m.group(1))
                break
        assert port, "no address printed"
        p.kill()
        p.wait(timeout=BOUND)
        deadline = time.monotonic() + BOUND
        while True:
            s = socket.socket()
            refused = s.connect_ex(("127.0.0.1", port)) != 0
            s.close()
            if refused:
                break
            assert time.monotonic() < deadline, "nyx-view outlived a killed stage"
            time.sleep(0.05)  # polling a bounded condition
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    print("stage --view: %d blocks shown while recording, view ended with the stage, and with a killed one" % BLOCKS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
