#!/usr/bin/env python3
"""Holds every source file and every CMake target to the floors of docs/architecture.md.

The document's table "| Folder | May include |" says which folders each folder's files may
include besides their own; its table "| File | May also include | ... |" names the exceptions.
Every `#include "…"` of every C++ file under the source folder is checked against them, and so
is every link between two folders' targets when a links file (written by the configure, see the
top CMakeLists.txt) is given. A folder with no row fails too: a new folder gets its row first.

    floors_check.py SOURCE_DIR [LINKS_FILE]
    floors_check.py --self-test
"""

import os
import re
import subprocess
import sys
import tempfile

EVERY = "*"
SOURCE_SUFFIXES = (".cpp", ".h", ".cc", ".hpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
NAME = re.compile(r"`([^`]+)`")


def table_rows(text, first_heading):
    """The rows of the markdown table whose first heading is `first_heading`, as cell lists."""
    rows, inside = [], False
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not inside:
            inside = line.lstrip().startswith("|") and cells[0] == first_heading
            continue
        if not line.lstrip().startswith("|"):
            break
        if set(cells[0]) <= set("-: "):
            continue  # the line under the headings
        rows.append(cells)
    return rows


def folder_key(cell):
    names = NAME.findall(cell)
    if len(names) != 1 or not names[0].endswith("/"):
        raise ValueError(f"a row names one folder, as `name/`: {cell}")
    return names[0]


def read_floors(doc_path):
    """(rows, exceptions): folder -> allowed folders (or EVERY); file -> extra allowed folders."""
    with open(doc_path, encoding="utf-8") as f:
        text = f.read()
    rows = {}
    for cells in table_rows(text, "Folder"):
        key = folder_key(cells[0])
        rows[key] = EVERY if cells[1] == "every folder" else set(NAME.findall(cells[1]))
    if not rows:
        raise ValueError(f"{doc_path} has no table headed | Folder | May include |")
    exceptions = {}
    for cells in table_rows(text, "File"):
        files = NAME.findall(cells[0])
        if len(files) != 1:
            raise ValueError(f"an exception names one file: {cells[0]}")
        exceptions[files[0]] = set(NAME.findall(cells[1]))
    for allowed in list(rows.values()) + list(exceptions.values()):
        for name in allowed if allowed is not EVERY else ():
            if name not in rows:
                raise ValueError(f"{name} is named in the floors but has no row of its own")
    return rows, exceptions


def row_of(path, rows):
    """The row a path (relative, with '/') falls in: its longest folder prefix, or None."""
    best = None
    for key in rows:
        if (path + "/").startswith(key) and (best is None or len(key) > len(best)):
            best = key
    return best


def source_files(root):
    """The work tree's files as git lists them (tracked, or new and not ignored), else a walk."""
    try:
        top = subprocess.run(["git", "-C", root, "rev-parse", "--show-toplevel"], check=True,
                             capture_output=True, text=True).stdout.strip()
        if os.path.realpath(top) == os.path.realpath(root):
            listed = subprocess.run(
                ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                check=True, capture_output=True, text=True).stdout.split("\0")
            yield from sorted(p for p in listed if p.endswith(SOURCE_SUFFIXES)
                              and os.path.isfile(os.path.join(root, p)))
            return
    except (OSError, subprocess.CalledProcessError):
        pass
    for folder, dirs, files in os.walk(root):
        # Build trees, installed packages and hidden folders hold no sources of ours.
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")) and d != "node_modules")
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check_includes(root, rows, exceptions):
    faults = []
    for path in source_files(root):
        own = row_of(path, rows)
        if own is None:
            faults.append(f"{path}: its folder has no row in the floors")
            continue
        allowed = rows[own]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            beside = os.path.join(root, os.path.dirname(path), included)
            if "/" not in included or os.path.exists(beside):
                continue  # a file beside it, or one the build makes there
            target = row_of(included, rows)
            if target is None:
                faults.append(f"{path}:{number}: includes {included}, of a folder with no row")
            elif target != own and allowed is not EVERY and target not in allowed \
                    and target not in exceptions.get(path, ()):
                faults.append(f"{path}:{number}: {own} may not include {included}")
    return faults


def check_links(root, links_path, rows, exceptions):
    """Each line of the links file: target, its source folder, the targets it links (by ';')."""
    folders, links = {}, {}
    with open(links_path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3:
                continue
            target, folder, linked = fields
            folders[target] = os.path.relpath(folder, root).replace(os.sep, "/")
            links[target] = [t for t in linked.split(";") if t]
    faults = []
    for target, linked in sorted(links.items()):
        own = row_of(folders[target], rows)
        if own is None:
            faults.append(f"target {target} ({folders[target]}): its folder has no row")
            continue
        allowed = rows[own]
        if allowed is EVERY:
            continue
        also = set()
        for path, extra in exceptions.items():
            if row_of(path, rows) == own:
                also |= extra
        for other in linked:
            if other not in folders:
                continue  # a library from outside: SDL2, Boost, GoogleTest
            theirs = row_of(folders[other], rows)
            if theirs != own and theirs not in allowed and theirs not in also:
                faults.append(f"target {target} ({own}) may not link {other} ({theirs})")
    return faults


def check(root, links_path=None):
    rows, exceptions = read_floors(os.path.join(root, "docs", "architecture.md"))
    faults = check_includes(root, rows, exceptions)
    if links_path:
        faults += check_links(root, links_path, rows, exceptions)
    return faults


def self_test():
    """A small tree with one of each fault, and one of each thing allowed."""
    doc = """| Folder | May include |
| --- | --- |
| `low/` | — |
| `mid/` | `low/` |
| `top/` | `mid/` `low/` |
| `tests/` | every folder |

| File | May also include | Why |
| --- | --- | --- |
| `low/odd.cpp` | `mid/` | for a while |
"""
    files = {
        "docs/architecture.md": doc,
        "low/a.h": "#include <vector>\n#include \"low/b.h\"\n",
        "low/b.h": "",
        "low/odd.cpp": '#include "mid/m.h"\n',                # an exception
        "low/up.cpp": '  #  include "mid/m.h"  // up\n',       # upward
        "mid/m.h": '#include "low/a.h"\n#include "generated/id.h"\n',
        "mid/generated/id.h": "",                              # made beside it
        "top/t.cpp": '#include "mid/m.h"\n#include "top/t.h"\n',
        "top/t.h": '#include "nowhere/x.h"\n',                 # a folder with no row
        "tests/t.cpp": '#include "top/t.h"\n',
        "stray/s.cpp": "",                                     # a file with no row
        "build/gen.cpp": '#include "top/t.h"\n',               # not a source of ours
    }
    links = ("lowlib\t{r}/low\tmidlib;SDL2::SDL2\n"                # the exception's folder
             "midlib\t{r}/mid\tlowlib\n"
             "toplib\t{r}/top\tmidlib;testlib\n"                   # upward
             "testlib\t{r}/tests\ttoplib\n")
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        links_path = os.path.join(root, "links.txt")
        with open(links_path, "w", encoding="utf-8") as f:
            f.write(links.format(r=root))
        found = check(root, links_path)
    expected = [
        "low/up.cpp:1: low/ may not include mid/m.h",
        "stray/s.cpp: its folder has no row in the floors",
        "top/t.h:1: includes nowhere/x.h, of a folder with no row",
        "target toplib (top/) may not link testlib (tests/)",
    ]
    if found != expected:
        print("the check found:", *found, "where it should find:", *expected, sep="\n  ")
        return 1
    print(f"the check finds the {len(expected)} faults of its small tree, and nothing else")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    try:
        faults = check(root, argv[2] if len(argv) == 3 else None)
    except (OSError, ValueError) as error:
        print(f"floors: {error}", file=sys.stderr)
        return 1
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes or links outside their floor (docs/architecture.md, "
              "'The floors, checked')")
        return 1
    print("every file and target keeps to its floor")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
