#!/usr/bin/env python3
"""The include graph of src/ by folder, derived from the #include lines.

A folder is a directory directly below src/ (src/editions/first counts as
src/editions). An arrow A --> B means a file of A includes a header of B
(`#include "B/..."`). The layers must form no cycle: a pair of folders that
include each other, or a longer loop, fails the check.

Usage:
  include_graph.py SRC                 print the graph as a mermaid block
  include_graph.py SRC --check [DOC]   exit 1 on a cycle; with DOC, also
                                       when DOC's mermaid block between the
                                       markers differs from the graph
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"')
BEGIN = "<!-- include-graph: begin (scripts/include_graph.py) -->"
END = "<!-- include-graph: end -->"


def folder_graph(src):
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    edges = {f: set() for f in folders}
    for f in folders:
        for root, _, files in os.walk(os.path.join(src, f)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                with open(os.path.join(root, name), encoding="utf-8") as text:
                    for line in text:
                        m = INCLUDE.match(line)
                        if m and m.group(1) in edges and m.group(1) != f:
                            edges[f].add(m.group(1))
    return edges


def find_cycle(edges):
    """A list of folders forming a loop, or None."""
    state = {}
    path = []

    def visit(f):
        state[f] = 1
        path.append(f)
        for g in sorted(edges[f]):
            if state.get(g) == 1:
                return path[path.index(g):] + [g]
            if g not in state:
                loop = visit(g)
                if loop:
                    return loop
        path.pop()
        state[f] = 2
        return None

    for f in sorted(edges):
        if f not in state:
            loop = visit(f)
            if loop:
                return loop
    return None


def layer_order(edges):
    """Folders from the top layer down: a folder comes after every folder
    that includes it (ties by name)."""
    order, placed = [], set()
    while len(placed) < len(edges):
        ready = sorted(f for f in edges if f not in placed and
                       all(f not in edges[g] for g in edges if g not in placed))
        if not ready:  # a loop: the rest in name order (the check reports it)
            ready = sorted(f for f in edges if f not in placed)
        order.extend(ready)
        placed.update(ready)
    return order


def mermaid(edges):
    lines = ["```mermaid", "graph TD"]
    for f in layer_order(edges):
        for g in layer_order(edges):
            if g in edges[f]:
                lines.append(f"  {f} --> {g}")
    lines.append("```")
    return "\n".join(lines)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    edges = folder_graph(argv[1])
    if "--check" not in argv[2:]:
        print(mermaid(edges))
        return 0
    status = 0
    loop = find_cycle(edges)
    if loop:
        print("include cycle between folders of src/: " + " -> ".join(loop), file=sys.stderr)
        status = 1
    rest = [a for a in argv[2:] if a != "--check"]
    if rest:
        with open(rest[0], encoding="utf-8") as doc:
            text = doc.read()
        if BEGIN not in text or END not in text:
            print(f"{rest[0]}: no include graph between the markers", file=sys.stderr)
            return 1
        drawn = text.split(BEGIN, 1)[1].split(END, 1)[0].strip()
        if drawn != mermaid(edges):
            print(f"{rest[0]}: the include graph drawn differs from the includes; now:\n" + mermaid(edges),
                  file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
