#!/usr/bin/env python3
"""docs/methods.md against the method tables the plug-ins register.

Usage: check_method_lines.py METHODS_MD STAGE_COMMAND...

Runs STAGE_COMMAND --method-table NyxScript2 and NyxScript (natively
nyx-stage, in the Windows build wine-run.sh nyx-stage.exe) and fails when

- a method line of either table is not in docs/methods.md byte for byte
  (each entry holds its line alone in a ```method block), or a documented
  line is in neither table (a changed or removed method);
- a method is documented twice, or its entry lacks one of the items every
  entry has (Arguments, Result, Messages, State, Example);
- the first edition's row "Methods" does not name exactly the methods that
  NyxScript lacks, with its count.

Before the real check it runs the same check on two damaged copies of the
document (a trailing blank removed from a method line, one entry left out)
and fails if either passes: the check must be able to see such a drift.
"""
import re
import subprocess
import sys

ITEMS = ("Arguments", "Result", "Messages", "State", "Example")


def method_lines(stage, xtra):
    r = subprocess.run(stage + ["--method-table", xtra], stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=240)
    if r.returncode != 0:
        raise SystemExit("FAILED: %s --method-table %s exited with %d: %s"
                         % (" ".join(stage), xtra, r.returncode, r.stderr.decode(errors="replace")[-500:]))
    text = r.stdout.rstrip(b"\0").decode("cp1252")
    lines = text.split("\n")
    if not lines[0].startswith("xtra " + xtra):
        raise SystemExit("FAILED: the %s table does not start with its xtra line: %r" % (xtra, lines[0]))
    # Every line after the first that is not a comment is a method line.
    return [l for l in lines[1:] if l and not l.startswith("--")]


def name_of(line):
    return line.split(" ", 1)[0]


def documented(doc):
    """(line, entry text) for every ```method block: the block's one line and
    the text up to the next heading."""
    entries = []
    for m in re.finditer(r"^```method\n(.*?)^```\n", doc, re.S | re.M):
        body = m.group(1).split("\n")[:-1]
        rest = doc[m.end():]
        nxt = re.search(r"^#{1,3} ", rest, re.M)
        entry = rest[:nxt.start()] if nxt else rest
        entries.append((body, entry))
    return entries


def problems(doc, tables):
    found = []
    table_lines = {l for lines in tables.values() for l in lines}
    by_name = {}
    for body, entry in documented(doc):
        if len(body) != 1:
            found.append("a method block must hold exactly one line, not %r" % body)
            continue
        line = body[0]
        if name_of(line) in by_name:
            found.append("%s is documented twice" % name_of(line))
        by_name[name_of(line)] = line
        if line not in table_lines:
            found.append("documented line is in neither method table: %r" % line)
        for item in ITEMS:
            if not re.search(r"^- %s:" % item, entry, re.M):
                found.append("the entry of %s has no '- %s:' item" % (name_of(line), item))
    for xtra, lines in tables.items():
        for line in lines:
            doc_line = by_name.get(name_of(line))
            if doc_line is None:
                found.append("%s: %s is not documented (%r)" % (xtra, name_of(line), line))
            elif doc_line != line:
                found.append("%s: the line of %s differs:\n  table: %r\n  docs:  %r" % (xtra, name_of(line), line, doc_line))
    # The first edition's table row.
    missing = {name_of(l) for l in tables["NyxScript2"]} - {name_of(l) for l in tables["NyxScript"]}
    row = re.search(r"^\| Methods \| (\d+): no (.*?) \(", doc, re.M)
    if not row:
        found.append("the first edition's table has no row '| Methods | N: no ...'")
    else:
        # ("new object me" is no method of the count.)
        if int(row.group(1)) != len(tables["NyxScript"]) - 1:
            found.append("the first edition's row says %s methods, NyxScript has %d"
                         % (row.group(1), len(tables["NyxScript"]) - 1))
        named = set(re.findall(r"`(\w+)`", row.group(2)))
        if named != missing:
            found.append("the first edition's row names %s; NyxScript lacks %s" % (sorted(named), sorted(missing)))
    return found


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    doc = open(sys.argv[1], encoding="utf-8").read()
    stage = sys.argv[2:]
    tables = {x: method_lines(stage, x) for x in ("NyxScript2", "NyxScript")}
    if len(tables["NyxScript2"]) != 53 or len(tables["NyxScript"]) != 40:
        print("FAILED: expected 52 + new and 39 + new method lines, got %d and %d"
              % (len(tables["NyxScript2"]), len(tables["NyxScript"])))
        return 1

    # The check must see a lost trailing blank and a missing entry.
    with_blank = next(l for l in tables["NyxScript2"] if l.endswith(" "))
    damaged = {
        "a trailing blank removed": doc.replace("\n" + with_blank + "\n", "\n" + with_blank.rstrip() + "\n", 1),
        "an entry left out": re.sub(r"^```method\nDoQM .*?^```\n", "", doc, count=1, flags=re.S | re.M),
    }
    for what, text in damaged.items():
        if text == doc:
            print("FAILED: could not damage the document (%s)" % what)
            return 1
        if not problems(text, tables):
            print("FAILED: the check passes a document with %s" % what)
            return 1

    found = problems(doc, tables)
    for p in found:
        print("FAILED: " + p)
    if found:
        return 1
    print("ok: %d method lines of NyxScript2 and %d of NyxScript documented"
          % (len(tables["NyxScript2"]), len(tables["NyxScript"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
