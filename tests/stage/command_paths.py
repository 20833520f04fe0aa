#!/usr/bin/env python3
"""nyx-stage takes a script and an Xtra by any path a user types, as a user
types it from a shell.

Usage: command_paths.py native NYX_STAGE
       command_paths.py wine NYX_STAGE_EXE WINE_RUN

Each case runs the stage from a current folder with a command line and
names the script that must have run (every script puts its own name), or
the message it must give. Natively the current folders are the build tree
and /; under Wine (through cmake/wine-run.sh, the build's prefix) the build
tree, which Wine sees on Z:, and a folder in the prefix's drive_c, which it
sees on C: (where Windows users unzip), where a Unix path such as
/home/me/x.ls would otherwise be C:\\home\\me\\x.ls. "/help" is a script's
name, never the option --help.
"""
import os
import shutil
import subprocess
import sys
import tempfile

SCRIPT_ERROR_USAGE = 2


def write_script(path):
    with open(path, "w") as f:
        f.write('put "%s"\n' % os.path.basename(path))


def windows_path(unix, prefix):
    """The name Wine gives a Unix path: C: for drive_c, else Z:."""
    drive_c = os.path.join(prefix, "drive_c")
    if unix.startswith(drive_c + "/"):
        return "C:" + unix[len(drive_c):].replace("/", "\\")
    return "Z:" + unix.replace("/", "\\")


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("native", "wine") or (sys.argv[1] == "wine") != (len(sys.argv) == 4):
        print(__doc__, file=sys.stderr)
        return 2
    mode, stage = sys.argv[1], os.path.abspath(sys.argv[2])
    if mode == "wine" and (shutil.which("wine") is None or shutil.which("wineserver") is None):
        print("SKIP: wine not installed", file=sys.stderr)
        return 77
    build = os.path.dirname(os.path.dirname(stage))
    xtra = os.path.join(build, "bin", "Xtras", "NyxScript2" + (".x32" if mode == "wine" else ".so"))
    prefix = os.environ.get("NYX_WINEPREFIX") or os.path.join(build, "wineprefix")

    def command(args):
        return (["bash", sys.argv[3], stage] if mode == "wine" else [stage]) + args

    # Scripts in the build tree, one named "help", one with spaces.
    tree = tempfile.mkdtemp(prefix="command-paths-", dir=os.path.join(build, "tests"))
    folders = [tree]
    for name in ("tree.ls", "help", "with space.ls"):
        write_script(os.path.join(tree, name))
    tree_ls, tree_help, spaced = (os.path.join(tree, n) for n in ("tree.ls", "help", "with space.ls"))
    xtra_script = os.path.join(tree, "xtra.ls")
    with open(xtra_script, "w") as f:
        f.write('x = new(xtra "NyxScript2")\nput "xtra.ls " & objectP(x)\n')

    # name, current folder, arguments, the script that must have run (or None), the message
    cases = [
        ("absolute path, from the build tree", tree, [tree_ls], "tree.ls", ""),
        ("absolute path with a space", tree, [spaced], "with space.ls", ""),
        ("a script named help, by absolute path", tree, [tree_help], "help", ""),
        ("/help is a file name", tree, ["/help"], None, "cannot read the script /help"),
        ("--xtra by absolute path", tree, ["--no-xtras-folder", "--xtra", xtra, xtra_script], "xtra.ls 1", ""),
        ("--help is still the help", tree, ["--help"], None, ""),
    ]
    if mode == "native":
        cases += [
            ("absolute path, from /", "/", [tree_ls], "tree.ls", ""),
            ("/help from /", "/", ["/help"], None, "cannot read the script /help"),
        ]
    else:
        # The stage must run once so that wine-run.sh makes the prefix.
        r = subprocess.run(command(["-e", "put 1"]), cwd=tree, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=240)
        if r.returncode != 0:
            print("FAILED: nyx-stage.exe does not start: %r" % r.stderr[-400:], file=sys.stderr)
            return 1
        on_c = tempfile.mkdtemp(prefix="command-paths-", dir=os.path.join(prefix, "drive_c"))
        folders.append(on_c)
        for name in ("c.ls", "help"):
            write_script(os.path.join(on_c, name))
        c_ls, c_help = os.path.join(on_c, "c.ls"), os.path.join(on_c, "help")
        cases += [
            ("Windows path, from the build tree", tree, [windows_path(tree_ls, prefix)], "tree.ls", ""),
            ("absolute path from drive C", on_c, [tree_ls], "tree.ls", ""),
            ("absolute path with a space, from drive C", on_c, [spaced], "with space.ls", ""),
            ("absolute path into drive_c, from drive C", on_c, [c_ls], "c.ls", ""),
            ("Windows path, from drive C", on_c, [windows_path(tree_ls, prefix)], "tree.ls", ""),
            ("Windows path on C:, from drive C", on_c, [windows_path(c_ls, prefix)], "c.ls", ""),
            ("relative path, from drive C", on_c, ["c.ls"], "c.ls", ""),
            ("a script named help, by absolute path, from drive C", on_c, [c_help], "help", ""),
            ("/help is a file name, from drive C", on_c, ["/help"], None, "cannot read the script /help"),
            ("--xtra by absolute path, from drive C", on_c, ["--no-xtras-folder", "--xtra", xtra, xtra_script],
             "xtra.ls 1", ""),
        ]
    failures = []
    try:
        for name, cwd, args, ran, message in cases:
            r = subprocess.run(command(args), cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            out, err = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
            if args == ["--help"]:
                ok = r.returncode == 0 and out.startswith("usage: nyx-stage")
            elif ran is not None:
                ok = r.returncode == 0 and out == '-- "%s"\n' % ran
            else:
                ok = (r.returncode == SCRIPT_ERROR_USAGE and out == "" and "nyx-stage: " + message in err)
            print("%s: %s" % ("ok" if ok else "FAILED", name))
            if not ok:
                failures.append("%s: %s in %s -> exit %d\nstdout: %s\nstderr: %s"
                                % (name, args, cwd, r.returncode, out[-300:], err[-300:]))
    finally:
        for f in folders:
            shutil.rmtree(f, ignore_errors=True)
    for f in failures:
        print("FAILED: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
