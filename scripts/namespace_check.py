#!/usr/bin/env python3
"""Every top-level namespace opened in src/<folder> is that folder's namespace.

A folder is a directory directly below src/ (src/editions/first counts as
src/editions). A file of it may open `namespace <folder> {` (or
`namespace <folder>::inner {`) and anonymous namespaces at file level;
namespaces nested inside the folder's are free. A block of another
folder's namespace that only declares its types (`namespace host { struct
XtraInstance; }`) defines nothing there and is allowed. Any other named
namespace at file level, such as a second one beside the folder's, fails.

Usage:
  namespace_check.py SRC    exit 1 listing file:line of each violation
"""
import os
import re
import sys

# `namespace`, an optional (possibly qualified) name, then `{`; aliases
# (`namespace a = b;`) and `using namespace` open nothing.
TOKEN = re.compile(r'\bnamespace\s+((?:[A-Za-z_]\w*)(?:\s*::\s*[A-Za-z_]\w*)*)?\s*\{|[{}]')
USING = re.compile(r'\busing\s+$')
# The body of a block that only declares types: `struct A; class B;`.
FORWARD_ONLY = re.compile(r'^(?:\s*(?:struct|class|union)\s+[A-Za-z_]\w*\s*;)*\s*$')


def block_body(text, open_brace):
    """The text between the brace at open_brace and its match."""
    depth = 0
    for i in range(open_brace, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[open_brace + 1:i]
    return text[open_brace + 1:]


def strip_comments_and_literals(text):
    """The text with comments, string and character literals blanked out,
    keeping line breaks so line numbers stay right."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            close = ")" + m.group(1) + '"'
            j = text.find(close, i + m.end())
            j = n if j < 0 else j + len(close)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def violations_in(path, folder):
    with open(path, encoding="utf-8") as f:
        text = strip_comments_and_literals(f.read())
    found = []
    # One entry per open brace: the namespace's name, "" for an anonymous
    # one, None for any other block.
    stack = []
    for m in TOKEN.finditer(text):
        tok = m.group(0)
        if tok == "}":
            if stack:
                stack.pop()
            continue
        if tok == "{":
            stack.append(None)
            continue
        name = re.sub(r"\s+", "", m.group(1) or "")
        if USING.search(text[max(0, m.start() - 16):m.start()]):
            stack.append(None)
            continue
        inside_named = any(s for s in stack if s)
        if (not inside_named and name and name.split("::")[0] != folder
                and not FORWARD_ONLY.match(block_body(text, m.end() - 1))):
            line = text.count("\n", 0, m.start()) + 1
            found.append((line, name))
        stack.append(name)
    return found


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    src = argv[1]
    bad = []
    for folder in sorted(os.listdir(src)):
        top = os.path.join(src, folder)
        if not os.path.isdir(top):
            continue
        for root, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                for line, ns in violations_in(path, folder):
                    bad.append("%s:%d: namespace %s in src/%s (expected %s::)"
                               % (os.path.relpath(path, src), line, ns, folder, folder))
    for b in bad:
        print(b)
    if bad:
        print("%d namespace(s) outside their folder's namespace" % len(bad))
        return 1
    print("every top-level namespace in %s is its folder's" % src)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
