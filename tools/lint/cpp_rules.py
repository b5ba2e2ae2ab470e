#!/usr/bin/env python3
"""The house rules for C++ sources that the formatter doesn't hold:

- every header starts its work with `#pragma once`;
- a source file that includes its own header (the header of the same name) includes it first,
  so that each header is seen to compile on its own;
- no tab characters.

Usage: cpp_rules.py [--root DIR] [--fix-own-header] [FILES...]  (default: every tracked file)
"""
import argparse
import pathlib
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def tracked(root):
    out = subprocess.run(["git", "-C", str(root), "ls-files", "*.cpp", "*.hpp", "*.cc", "*.h"],
                         check=True, capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line]


def includes(lines):
    """(line index, included path) of every include, in order."""
    return [(i, m.group(1)) for i, line in enumerate(lines) if (m := INCLUDE.match(line))]


def own_header(path, found):
    """The include naming this source's own header, if it includes one."""
    stem = pathlib.PurePosixPath(path).stem
    for index, (_, name) in enumerate(found):
        if pathlib.PurePosixPath(name).name in (stem + ".hpp", stem + ".h"):
            return index
    return None


def check(root, files):
    problems = []
    for rel in files:
        text = (root / rel).read_text(encoding="utf-8", errors="replace")
        lines = text.splitlines()
        if "\t" in text:
            problems.append(f"{rel}: a tab character (indent with spaces)")
        if rel.endswith((".hpp", ".h")) and "#pragma once" not in text:
            problems.append(f"{rel}: no #pragma once")
        if rel.endswith((".cpp", ".cc")):
            found = includes(lines)
            index = own_header(rel, found)
            if index not in (None, 0):
                problems.append(f"{rel}:{found[index][0] + 1}: its own header "
                                f"\"{found[index][1]}\" is not the first include")
    return problems


def fix_own_header(root, rel):
    """Moves the own header's include line to the top of the includes, with a blank line after."""
    path = root / rel
    lines = path.read_text(encoding="utf-8").splitlines(keepends=True)
    found = includes(lines)
    index = own_header(rel, found)
    if index in (None, 0):
        return False
    own_line = found[index][0]
    first_line = found[0][0]
    own = lines.pop(own_line)
    # A blank line left doubled where the include was is folded.
    if 0 < own_line < len(lines) and lines[own_line - 1].strip() == "" and lines[own_line].strip() == "":
        lines.pop(own_line)
    lines[first_line:first_line] = [own, "\n"]
    path.write_text("".join(lines), encoding="utf-8")
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=".")
    parser.add_argument("--fix-own-header", action="store_true")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    root = pathlib.Path(args.root).resolve()
    files = args.files or tracked(root)
    if args.fix_own_header:
        for rel in files:
            if rel.endswith((".cpp", ".cc")) and fix_own_header(root, rel):
                print(f"moved the own header first: {rel}")
    problems = check(root, files)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
