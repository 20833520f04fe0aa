#!/usr/bin/env python3
"""Runs one script of examples/ and checks what it reported.

Usage: run_example.py NAME      (measurement, long_session, ...)

Natively the stage attaches its built-in simulated device (--sim COM1);
in the win32 build tree nyx-stage.exe runs under Wine against the native
nyx-sim, reached through $WINEPREFIX/dosdevices/com1. The script runs with
--json in a working folder of its own (a copy of the script and of
examples/data), and every reported value is checked against a reference
computed here: from the capture file the script wrote, from the
simulator's log of the bytes it sent, or with numpy.

Environment (set by tests/examples/CMakeLists.txt):
  NYX_EX_MODE      native | wine
  NYX_EX_STAGE     nyx-stage (native) or nyx-stage.exe
  NYX_EX_SIM       nyx-sim (wine mode; natively the stage's --sim is used)
  NYX_EX_WINE_RUN  cmake/wine-run.sh
  NYX_EX_SOURCE    the source tree (examples/ lives there)
  NYX_EX_WORK      scratch folder; each example works in WORK/NAME
  NYX_WINEPREFIX   optional: the Wine prefix (default <build>/wineprefix)

Exit 0 when every check holds, 1 on a failed check or a missing program or
plug-in of this build, 77 (skip) only when Wine or (under Wine) the native
build is not there.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import time

import example_checks

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nyx_harness import SimProcess, WinePrefix  # noqa: E402

SKIP = 77


class Failed(Exception):
    pass


def skip(why):
    print("SKIP: " + why, file=sys.stderr)
    sys.exit(SKIP)


def missing(why):
    print("FAILED: " + why, file=sys.stderr)
    sys.exit(1)


class Run:
    """One example run: the stage's JSON values, its messages, the folder."""

    def __init__(self, values, messages, folder, sim_log):
        self.values = values
        self.messages = messages
        self.folder = folder
        self.sim_log = sim_log

    def after(self, label):
        """The value put right after the label string."""
        for i, v in enumerate(self.values):
            if v == label and i + 1 < len(self.values):
                return self.values[i + 1]
        raise Failed("the output has no value after %r" % label)

    def path(self, name):
        return os.path.join(self.folder, name)


class Runner:
    def __init__(self, name):
        self.name = name
        self.mode = os.environ.get("NYX_EX_MODE", "native")
        self.stage = os.environ.get("NYX_EX_STAGE", "")
        self.sim = os.environ.get("NYX_EX_SIM", "")
        self.wine_run = os.environ.get("NYX_EX_WINE_RUN", "")
        self.source = os.environ.get("NYX_EX_SOURCE", "")
        self.folder = os.path.join(os.environ.get("NYX_EX_WORK", "/tmp/nyx-examples"), name)
        self.case = example_checks.CASES.get(name)
        if self.case is None:
            raise Failed("no checks for example %r" % name)
        self.script = os.path.join(self.source, "examples", name + ".ls")
        self.sim_proc = None  # SimProcess
        self.wine = None      # WinePrefix

    def require(self):
        # Only what this build cannot provide skips: Wine, or (in the win32
        # tree) a native build that was never configured. A program of a
        # configured build that is missing is a failed build, not a skip.
        if not os.path.isfile(self.script):
            raise Failed("example script missing: " + self.script)
        if self.mode == "wine":
            if shutil.which("wine") is None or shutil.which("wineserver") is None:
                skip("wine not installed")
            if self.case["device"] and not self.sim:
                skip("no native build configured (NYX_NATIVE_BIN) for nyx-sim")
            if self.case["device"] and not os.access(self.sim, os.X_OK):
                missing("native nyx-sim not built: %r" % self.sim)
        if not self.stage or not os.path.isfile(self.stage):
            missing("nyx-stage not built: %r" % self.stage)
        plugin = self.case["xtra"] + (".x32" if self.mode == "wine" else ".so")
        if not os.path.isfile(os.path.join(os.path.dirname(self.stage), "Xtras", plugin)):
            missing("plug-in not built: " + plugin)

    def prepare_folder(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        shutil.copy(self.script, self.folder)
        data = os.path.join(self.source, "examples", "data")
        if os.path.isdir(data):
            shutil.copytree(data, os.path.join(self.folder, "data"))

    # --- Wine and the simulator ------------------------------------------------
    def start_wine(self):
        try:
            self.wine = WinePrefix(self.stage, self.wine_run, self.folder)
        except RuntimeError as e:
            raise Failed(str(e))

    def start_sim(self):
        try:
            self.sim_proc = SimProcess(self.sim, ["--log", self.path("sim.log")] + ["--" + o for o in self.case["sim"]],
                                       self.path("sim.stderr"), cwd=self.folder)
        except RuntimeError as e:
            raise Failed(str(e))
        try:
            self.wine.link("COM1", self.sim_proc.device)
        except RuntimeError as e:
            raise Failed(str(e))

    def stop_sim(self):
        if self.sim_proc is not None:
            self.sim_proc.stop()
            self.sim_proc = None
        if self.wine:
            self.wine.unlink_all()

    def path(self, name):
        return os.path.join(self.folder, name)

    # --- the run --------------------------------------------------------------
    def command(self):
        script = os.path.basename(self.script)
        if self.mode == "wine":
            return self.wine.command(["--json", script]), self.wine.env()
        cmd = [self.stage, "--json"]
        if self.case["device"]:
            cmd += ["--sim", "COM1", "--sim-opt", "log=sim.log"]
            for opt in self.case["sim"]:
                cmd += ["--sim-opt", opt]
        return cmd + [script], dict(os.environ)

    def run(self):
        self.require()
        self.prepare_folder()
        try:
            if self.mode == "wine":
                self.start_wine()
                if self.case["device"]:
                    self.start_sim()
            cmd, env = self.command()
            started = time.monotonic()
            with open(self.path("stage.stdout"), "w+") as out, open(self.path("stage.stderr"), "w+") as err:
                try:
                    rc = subprocess.call(cmd, cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=err, timeout=self.case["timeout"])
                except subprocess.TimeoutExpired:
                    raise Failed("the example did not finish within %d s" % self.case["timeout"])
                out.seek(0)
                err.seek(0)
                stdout, stderr = out.read(), err.read()
            print("%s (%s): %.1f s" % (self.name, self.mode, time.monotonic() - started))
        finally:
            self.stop_sim()
        if rc != 0:
            raise Failed("nyx-stage exited with %d\nstdout:\n%s\nstderr:\n%s"
                         % (rc, stdout[-3000:], stderr[-3000:]))
        values = []
        for line in stdout.splitlines():
            try:
                values.append(json.loads(line))
            except ValueError:
                raise Failed("not a JSON value on standard output: %r" % line)
        sim_log = self.path("sim.log") if self.case["device"] else None
        return Run(values, stderr, self.folder, sim_log)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        runner = Runner(sys.argv[1])
        result = runner.run()
        runner.case["check"](result, example_checks.Context(runner.mode, Failed))
    except Failed as e:
        print("FAILED: %s" % e, file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
