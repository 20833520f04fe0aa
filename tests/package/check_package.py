#!/usr/bin/env python3
"""A release package, unpacked into an empty folder and used as a user would.

Usage: check_package.py linux|win32

Runs scripts/package.sh --no-build on this build tree, unpacks the package
into an empty folder and checks

- that it holds the plug-ins, the stage (and natively nyx-sim and
  nyx-export), the install text, docs and examples, in one folder named
  after the version;
- that the plug-ins are stripped, yet export the same five entry points and
  import the same functions as the built ones (the .x32: from KERNEL32,
  USER32 and msvcrt only), and that the .x32 carry the version resource;
- that the packaged stage reports, from the packaged NyxScript2, the version
  the package is named after;
- for the zip: that INSTALL.txt has CR LF line ends throughout (Notepad
  shows it as lines), names every file it tells the user to run, and says
  which tools need Linux; that the zip is unpacked where a Windows user
  unpacks (under Wine: a folder on drive C) and the first script
  INSTALL.txt shows runs from there as it says;
- that the README's first example runs with the packaged stage and plug-in
  from the unpacked folder against the simulated device (natively the
  packaged nyx-sim on COM1; the zip under Wine with the native nyx-sim)
  and gives the results the README shows; natively, that the packaged
  nyx-export turns the capture file it wrote into CSV.

Environment (set by tests/package/CMakeLists.txt):
  NYX_PKG_SOURCE    the source tree
  NYX_PKG_BUILD     this build tree
  NYX_PKG_WINE_RUN  cmake/wine-run.sh (win32)
  NYX_PKG_SIM       the native nyx-sim (win32)
Exit 0 when every check holds, 1 otherwise, 77 (skip) when Wine or the
native build is not there for the zip.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nyx_harness import SimProcess, WinePrefix  # noqa: E402

SKIP = 77
EXPORTS = ["DllCanUnloadNow", "DllGetClassForm", "DllGetClassInfo", "DllGetClassObject", "DllGetInterface"]
PE_DLLS = ["KERNEL32.dll", "USER32.dll", "msvcrt.dll"]


class Failed(Exception):
    pass


def run(cmd, **kw):
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, **kw)
    if r.returncode != 0:
        raise Failed("%s exited with %d:\n%s" % (" ".join(cmd), r.returncode,
                                                  r.stderr.decode(errors="replace")[-2000:]))
    return r.stdout.decode(errors="replace")


def readme_example(source):
    """The first ```lingo block of README.md and its put lines, each with the
    result its comment shows ("-- 1", "-- 1: one second recorded"), or None
    where the comment shows no plain number."""
    text = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    m = re.search(r"^```lingo\n(.*?)^```", text, re.S | re.M)
    if not m:
        raise Failed("README.md has no lingo example")
    script = m.group(1)
    puts = []
    for line in script.splitlines():
        if line.startswith("put "):
            c = re.search(r"--\s*(\d+)(?::|\s*$)", line)
            puts.append((line, int(c.group(1)) if c else None))
    return script, puts


def check_results(values, puts):
    """Every put whose comment shows a number gives that number; DoFFT gives
    64 magnitudes with the simulated EEG sine far above the rest;
    CloseNyxConnection gives 1."""
    if len(values) != len(puts):
        raise Failed("the example put %d values, the README has %d puts: %r" % (len(values), len(puts), values))
    methods = set()
    for got, (line, want) in zip(values, puts):
        method = re.match(r"put (\w+)", line).group(1)
        methods.add(method)
        if method == "DoFFT":
            if not (isinstance(got, list) and len(got) == 64 and all(isinstance(v, float) and v >= 0 for v in got)):
                raise Failed("DoFFT did not give 64 magnitudes: %r" % (got,))
            ordered = sorted(got)
            if not ordered[-1] > 10 * ordered[len(ordered) // 2]:
                raise Failed("no EEG peak in the spectrum: %r" % (got,))
        elif method == "CloseNyxConnection":
            want = 1
        if want is None or got == want:
            continue
        raise Failed("%r gave %r, the README shows %r" % (line, got, want))
    if not {"RecordNyxSample", "DoFFT", "CloseNyxConnection"} <= methods:
        raise Failed("the README example no longer records, transforms and closes: %r" % sorted(methods))


def unpack(archive, into):
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            z.extractall(into)
            # zipfile drops the mode bits; the zip's programs run under Wine,
            # which needs none.
    else:
        with tarfile.open(archive) as t:
            if hasattr(tarfile, "data_filter"):
                t.extractall(into, filter="data")
            else:
                t.extractall(into)
    names = os.listdir(into)
    if len(names) != 1:
        raise Failed("%s unpacks into %r, not one folder" % (archive, names))
    return os.path.join(into, names[0])


def require_files(folder, names):
    for n in names:
        if not os.path.isfile(os.path.join(folder, n)):
            raise Failed("the package lacks %s (it holds %r)" % (n, sorted(os.listdir(folder))))


def pe_tables(path):
    """(exports, {dll: [imported names]}) of a PE file."""
    text = run(["i686-w64-mingw32-objdump", "-p", path])
    exports = []
    if "[Ordinal/Name Pointer] Table" in text:
        table = text.split("[Ordinal/Name Pointer] Table", 1)[1].lstrip("\n").split("\n\n", 1)[0]
        exports = re.findall(r"^\t\[\s*\d+\] (\w+)$", table, re.M)
    imports = {}
    section = text.split("The Import Tables", 1)[-1].split("The Export Tables", 1)[0]
    for block in section.split("DLL Name: ")[1:]:
        lines = block.splitlines()
        imports[lines[0].strip()] = [l.split()[-1] for l in lines[2:] if l.strip() and len(l.split()) >= 3]
    return exports, imports


def check_pe_stripped(built, packed, exports=EXPORTS, dlls=PE_DLLS):
    """Stripped, with the exports and imports of the built file; a plug-in
    exports exactly the five entry points and imports only from `dlls`."""
    head = run(["i686-w64-mingw32-objdump", "-x", packed])
    if "no symbols" not in head or re.search(r"\.debug_", run(["i686-w64-mingw32-objdump", "-h", packed])):
        raise Failed("%s is not stripped" % packed)
    e_built, i_built = pe_tables(built)
    e_packed, i_packed = pe_tables(packed)
    if exports is not None and sorted(e_packed) != exports:
        raise Failed("%s exports %r" % (packed, e_packed))
    if e_packed != e_built or i_packed != i_built:
        raise Failed("stripping changed the exports or imports of %s" % packed)
    if dlls is not None and sorted(i_packed, key=str.upper) != sorted(dlls, key=str.upper):
        raise Failed("%s imports from %r" % (packed, sorted(i_packed)))


def check_pe_version(path, version):
    data = open(path, "rb").read()
    for key in ("FileVersion", "ProductVersion"):
        entry = (key + "\0").encode("utf-16-le")
        at = data.find(entry)
        if at < 0:
            raise Failed("%s has no %s in its version resource" % (path, key))
        # The value follows the key, aligned to 4 bytes.
        value = data[at + len(entry): at + len(entry) + 64].lstrip(b"\0").decode("utf-16-le", "replace")
        if not value.startswith(version + "\0"):
            raise Failed("%s: %s is %r, the package says %s" % (path, key, value.split("\0")[0], version))


def check_elf_stripped(built, packed):
    sections = run(["readelf", "-S", "-W", packed])
    if re.search(r"\.symtab|\.debug_", sections):
        raise Failed("%s is not stripped" % packed)
    if packed.endswith(".so"):
        def exports(p):
            return sorted(l.split()[-1] for l in run(["nm", "-D", "--defined-only", p]).splitlines() if " T " in l)
        if exports(packed) != EXPORTS or exports(built) != EXPORTS:
            raise Failed("%s exports %r" % (packed, exports(packed)))


def check_install_win32(folder):
    """INSTALL.txt of the zip: CR LF line ends, every program and script it
    tells the user to run is in the zip, and what needs Linux is said."""
    data = open(os.path.join(folder, "INSTALL.txt"), "rb").read()
    bare = data.replace(b"\r\n", b"").count(b"\n")
    if bare or not data.endswith(b"\r\n"):
        raise Failed("INSTALL.txt has %d lines that do not end in CR LF" % (bare or 1))
    text = data.decode("utf-8").replace("\r\n", "\n")
    run_lines = re.findall(r"^\s+((?:\.\.\\)?nyx-[\w-]+\.exe)\s+(\S+\.ls)", text, re.M)
    if not run_lines:
        raise Failed("INSTALL.txt tells the user to run nothing")
    for program, script in run_lines:
        where = "examples" if program.startswith("..\\") else ""
        for name in (program.replace("..\\", ""), os.path.join(where, script.replace("\\", "/"))):
            if not os.path.isfile(os.path.join(folder, name)):
                raise Failed("INSTALL.txt runs %s %s, but the zip has no %s" % (program, script, name))
    linux = text.split("What needs Linux", 1)
    if len(linux) != 2 or not all(t in linux[1] for t in ("nyx-sim", "nyx-export", "gnuplot")):
        raise Failed("INSTALL.txt does not say which tools need Linux (nyx-sim, nyx-export, the pictures)")
    for f in os.listdir(os.path.join(folder, "examples")):
        if f.endswith(".ls") and b"\r\n" not in open(os.path.join(folder, "examples", f), "rb").read():
            raise Failed("examples/%s in the zip has no CR LF line ends" % f)
    return run_lines[0]


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("linux", "win32"):
        print(__doc__, file=sys.stderr)
        return 2
    kind = sys.argv[1]
    source = os.environ["NYX_PKG_SOURCE"]
    build = os.environ["NYX_PKG_BUILD"]
    if kind == "win32":
        sim = os.environ.get("NYX_PKG_SIM", "")
        if shutil.which("wine") is None or shutil.which("wineserver") is None:
            print("SKIP: wine not installed", file=sys.stderr)
            return SKIP
        if not sim:
            print("SKIP: no native build configured (NYX_NATIVE_BIN) for nyx-sim", file=sys.stderr)
            return SKIP
        if not os.access(sim, os.X_OK):
            raise Failed("native nyx-sim not built: %r" % sim)
    version = open(os.path.join(build, "VERSION")).read().strip()
    work = tempfile.mkdtemp(prefix="nyx-package-")
    cleanup = [work]
    try:
        tree = "--win32" if kind == "win32" else "--native"
        out = run(["bash", os.path.join(source, "scripts", "package.sh"), "--no-build", tree, build,
                   "--out", os.path.join(work, "dist"), kind])
        archive = out.strip().splitlines()[-1]
        suffix = "-win32.zip" if kind == "win32" else "-linux-x86_64.tar.gz"
        if os.path.basename(archive) != "NyxScript-" + version + suffix:
            raise Failed("package named %s for version %s" % (archive, version))
        if kind == "win32":
            # Where a Windows user unzips: a folder on drive C of the build's
            # prefix (a second prefix would cost 600 MB), up first.
            os.environ.setdefault("NYX_WINEPREFIX", os.path.join(build, "wineprefix"))
            run(["bash", os.path.join(source, "scripts", "wine-com.sh"), "--quiet", "--prefix",
                 os.environ["NYX_WINEPREFIX"], "--up"])
            empty = tempfile.mkdtemp(prefix="nyx-package-", dir=os.path.join(os.environ["NYX_WINEPREFIX"], "drive_c"))
            cleanup.append(empty)
        else:
            empty = os.path.join(work, "unpacked")
            os.makedirs(empty)
        folder = unpack(archive, empty)
        if os.path.basename(folder) != os.path.basename(archive)[:-len(".zip" if kind == "win32" else ".tar.gz")]:
            raise Failed("the package unpacks into %s" % folder)
        texts = ["INSTALL.txt", "README.md", "docs/methods.md", "docs/guide.md", "examples/measurement.ls",
                 "examples/data/biodata.txt"]
        install = open(os.path.join(folder, "INSTALL.txt"), encoding="utf-8").read() \
            if os.path.isfile(os.path.join(folder, "INSTALL.txt")) else ""
        if "@VERSION@" in install or version not in install:
            raise Failed("INSTALL.txt does not name the version %s" % version)

        script, puts = readme_example(source)
        run_dir = os.path.join(work, "run")
        os.makedirs(run_dir)
        with open(os.path.join(run_dir, "first.ls"), "w") as f:
            f.write(script)

        if kind == "win32":
            plugins = ["Xtras/NyxScript2.x32", "Xtras/NyxScript.x32"]
            require_files(folder, plugins + ["nyx-stage.exe", "nyx-view.exe"] + texts)
            for p in plugins:
                check_pe_stripped(os.path.join(build, "bin", p), os.path.join(folder, p))
                check_pe_version(os.path.join(folder, p), version)
            for t in ["nyx-stage.exe", "nyx-view.exe"]:
                check_pe_stripped(os.path.join(build, "bin", t), os.path.join(folder, t), exports=None, dlls=None)
            first_program, first_script = check_install_win32(folder)
            stage = os.path.join(folder, "nyx-stage.exe")
            try:
                wine = WinePrefix(stage, os.environ["NYX_PKG_WINE_RUN"], run_dir)
            except RuntimeError as e:
                raise Failed(str(e))
            # The first script INSTALL.txt shows, typed as shown, in the
            # unzipped folder on C: (a Windows path, CR LF lines).
            first = subprocess.run(wine.command(["--json", first_script]), cwd=folder, env=wine.env(),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
            lines = first.stdout.decode(errors="replace").splitlines()
            if first.returncode != 0 or len(lines) < 2 or not all(json.loads(l) is not None for l in lines):
                raise Failed("%s %s in the unzipped folder: exit %d\n%s\n%s"
                             % (first_program, first_script, first.returncode, first.stdout[-1000:],
                                first.stderr[-1000:]))
            table = subprocess.run(wine.command(["--method-table", "NyxScript2"]), cwd=run_dir, env=wine.env(),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
            sim_proc = SimProcess(sim, [], os.path.join(work, "sim.stderr"))
            try:
                try:
                    wine.link("COM1", sim_proc.device)
                except RuntimeError as e:
                    raise Failed(str(e))
                r = subprocess.run(wine.command(["--json", "first.ls"]), cwd=run_dir, env=wine.env(),
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
            finally:
                sim_proc.stop()
                wine.unlink_all()
        else:
            plugins = ["Xtras/NyxScript2.so", "Xtras/NyxScript.so"]
            tools = ["nyx-stage", "nyx-sim", "nyx-export", "nyx-view"]
            require_files(folder, plugins + tools + texts)
            for p in plugins + tools:
                check_elf_stripped(os.path.join(build, "bin", p), os.path.join(folder, p))
                if not os.access(os.path.join(folder, p), os.X_OK):
                    raise Failed("%s is not executable in the package" % p)
            stage = os.path.join(folder, "nyx-stage")
            table = subprocess.run([stage, "--method-table", "NyxScript2"], cwd=run_dir,
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            # The packaged nyx-sim is the device, on COM1 through NYX_COM1.
            try:
                sim_proc = SimProcess(os.path.join(folder, "nyx-sim"), [], os.path.join(work, "sim.stderr"))
            except RuntimeError as e:
                raise Failed("the packaged nyx-sim: %s" % e)
            try:
                env = dict(os.environ, NYX_COM1=sim_proc.device)
                r = subprocess.run([stage, "--json", "first.ls"], cwd=run_dir, env=env,
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            finally:
                sim_proc.stop()

        # The version the packaged plug-in reports, from the packaged stage's
        # own Xtras folder.
        first = table.stdout.split(b"\n", 1)[0].decode("cp1252")
        if table.returncode != 0 or first != "xtra NyxScript2 -- version " + version:
            raise Failed("the packaged NyxScript2 reports %r (exit %d), the package is %s"
                         % (first, table.returncode, version))
        if r.returncode != 0:
            raise Failed("the README example exited with %d:\n%s\n%s"
                         % (r.returncode, r.stdout.decode(errors="replace")[-2000:],
                            r.stderr.decode(errors="replace")[-2000:]))
        values = [json.loads(l) for l in r.stdout.decode().splitlines()]
        check_results(values, puts)
        if not os.path.isfile(os.path.join(run_dir, "NyxData.txt")):
            raise Failed("the example wrote no capture file into its folder")
        if kind == "linux":
            # The packaged converter reads that capture file: one recorded
            # second is 128 rows of CSV after its header.
            csv = os.path.join(run_dir, "session.csv")
            run([os.path.join(folder, "nyx-export"), os.path.join(run_dir, "NyxData.txt"), csv])
            rows = [l for l in open(csv, encoding="utf-8").read().splitlines() if l.strip()]
            if len(rows) != 129 or not rows[0].startswith("time,EEG,"):
                raise Failed("nyx-export wrote %d lines of CSV for one recorded second, beginning %r"
                             % (len(rows), rows[:1]))
    except Failed as e:
        print("FAILED: %s" % e, file=sys.stderr)
        return 1
    finally:
        for d in cleanup:
            shutil.rmtree(d, ignore_errors=True)
    print("ok: %s package of %s" % (kind, version))
    return 0


if __name__ == "__main__":
    sys.exit(main())
