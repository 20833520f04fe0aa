"""nyx-stage --view: one command records and shows.

The stage records from its simulated device with --view; the view it
starts prints its address (on the stage's standard error), follows the
recording as it is made, and ends with the stage. The script waits for a
go file after its recording, so the view is asked while it still runs
without any timing.

    stage_view_test.py NYX_STAGE WORKDIR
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

STAGE, WORK = sys.argv[1:3]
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


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    with open(os.path.join(WORK, "record.ls"), "w") as f:
        f.write(SCRIPT)
    p = subprocess.Popen([STAGE, "--sim", "COM1", "--sim-opt", "speed=4", "--view", "--view-port", "0", "record.ls"],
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
    print("stage --view: %d blocks shown while recording, view ended with the stage" % BLOCKS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
