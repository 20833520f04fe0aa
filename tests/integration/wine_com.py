#!/usr/bin/env python3
"""scripts/wine-com.sh in a prefix of its own, from nothing, as the guide
uses it.

Usage: wine_com.py NYX_STAGE_EXE NYX_SIM WINE_COM_SH

1. Names it must refuse before it starts anything: COM0, COM21 (the Xtras
   open COM1 .. COM20), LPT1, a device that does not exist, a file that is
   not a device.
2. A new prefix (made by the helper itself), nyx-sim with --link, the
   helper maps COM1 to the link and reports it checked; the Windows stage
   then reads the device's frames through COM1.
3. The prefix's wineserver is stopped and the stage run again: the first
   Wine process starts the prefix anew, when Wine relinks the COM ports it
   finds (com1 -> /dev/ttyS0 where that exists); the mapping must hold.
4. --unmap takes the link and the registry entry away.
Exit 0 when all hold, 1 otherwise, 77 (skip) without Wine.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nyx_harness import SimProcess  # noqa: E402

# Two frames through COM1: the port opens (1), 14 bytes arrive in time.
SCRIPT = """x = new(xtra "NyxScript2")
put OpenNyxConnection(x, "COM1", 0)
put SetupNyxConnection(x, 9600, 8, 0, 0)
waited = the milliseconds
repeat while GetBufferCount(x) < 14 and the milliseconds - waited < 5000
end repeat
put GetBufferCount(x) >= 14
put CloseNyxConnection(x)
"""


class Failed(Exception):
    pass


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    stage, sim, helper = (os.path.abspath(a) for a in sys.argv[1:])
    if shutil.which("wine") is None or shutil.which("wineserver") is None:
        print("SKIP: wine not installed", file=sys.stderr)
        return 77
    if not os.access(sim, os.X_OK):
        print("FAILED: native nyx-sim not built: %r" % sim, file=sys.stderr)
        return 1
    work = tempfile.mkdtemp(prefix="nyx-wine-com-", dir=os.path.dirname(os.path.dirname(stage)))
    prefix = os.path.join(work, "prefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    env.pop("NYX_WINEPREFIX", None)
    sim_proc = None

    def helper_run(args, want_rc):
        r = subprocess.run(["bash", helper] + args, env=env, cwd=work, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=240)
        out, err = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
        if r.returncode != want_rc:
            raise Failed("wine-com.sh %s: exit %d, not %d\n%s%s" % (" ".join(args), r.returncode, want_rc, out, err))
        return out + err

    def stage_run():
        r = subprocess.run(["wine", stage, "--json", "port_check.ls"], env=env, cwd=work, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=120)
        return r.returncode, r.stdout.decode(errors="replace").split()

    try:
        # (Not "com1.ls": Windows opens COM1 itself for that name.)
        with open(os.path.join(work, "port_check.ls"), "w") as f:
            f.write(SCRIPT)
        not_a_device = os.path.join(work, "port_check.ls")
        refusals = [
            (["COM0", "/dev/null"], 2, "not a port name"),
            (["COM21", "/dev/null"], 2, "open only COM1 .. COM20"),
            (["LPT1", "/dev/null"], 2, "not a port name"),
            (["--unmap", "COM99"], 2, "open only COM1 .. COM20"),
            (["COM1", not_a_device], 1, "is not a serial device"),
        ]
        for args, rc, says in refusals:
            text = helper_run(args, rc)
            if says not in text:
                raise Failed("wine-com.sh %s does not say %r: %r" % (" ".join(args), says, text))
        if os.path.exists(prefix):
            raise Failed("a refused port name made the prefix")

        link = os.path.join(work, "nyx-com1")
        sim_proc = SimProcess(sim, ["--link", link], os.path.join(work, "sim.stderr"))
        said = helper_run(["COM1", link], 0)
        if "COM1 -> %s" % link not in said or "checked" not in said:
            raise Failed("wine-com.sh did not say what it mapped: %r" % said)
        com1 = os.path.join(prefix, "dosdevices", "com1")
        if os.readlink(com1) != link:
            raise Failed("com1 -> %s, not %s" % (os.readlink(com1), link))
        for when in ("after mapping", "after the prefix started again"):
            rc, values = stage_run()
            if rc != 0 or values != ["1", "1", "1", "1"]:
                raise Failed("the stage through COM1 %s: exit %d, %r (com1 -> %s)"
                             % (when, rc, values, os.readlink(com1) if os.path.islink(com1) else None))
            print("ok: the device answers on COM1 %s" % when)
            subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            subprocess.run(["timeout", "30", "wineserver", "-w"], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
        said = helper_run(["--unmap", "COM1"], 0)
        reg = subprocess.run(["wine", "reg", "query", r"HKLM\Software\Wine\Ports", "/v", "COM1"], env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if os.path.lexists(com1) and os.readlink(com1) == link or reg.returncode == 0:
            raise Failed("--unmap left com1 -> %s or the registry entry (%d)"
                         % (os.readlink(com1) if os.path.lexists(com1) else None, reg.returncode))
        print("ok: --unmap")
    except (Failed, RuntimeError, subprocess.TimeoutExpired) as e:
        print("FAILED: %s" % e, file=sys.stderr)
        return 1
    finally:
        if sim_proc is not None:
            sim_proc.stop()
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
