#!/usr/bin/env python3
"""Keeps the house's maps true: every file or folder that README.md, docs/ARCHITECTURE.md and
docs/STYLE.md name in backticks must be in the tree.

A name is a path when it has a slash or a source file's suffix, and no spaces, wildcards or
placeholders (`<area>`, `x_get`, `...`). It is found when it names a tracked file or folder from
the top of the tree, or ends one (the maps often name a file below the folder their sentence is
about: `dispatch/src/tools/dispatch/tool_rows.cpp` under `libs/qm-mcp/`). A name of a file the
build writes is looked for nowhere: say so by writing it under `build/` or `build-asan/`. Names
under an install's folders (`bin/`, `lib/`, `share/`, `Resources/`) and bare suffixes are not
paths of the tree.

Usage: doc_paths.py [--root DIR] [--plant]
  --plant  also check that a path planted in the maps' text, which isn't in the tree, is reported
"""
import argparse
import pathlib
import re
import subprocess
import sys

MAPS = ("README.md", "docs/ARCHITECTURE.md", "docs/STYLE.md")
TICKED = re.compile(r"`([^`\n]+)`")
SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".py", ".sh", ".mjs", ".ts", ".tsx", ".json", ".cmake",
            ".glsl", ".txt", ".md", ".yml", ".yaml", ".toml")
# Things a path-looking name may be that aren't paths of this tree.
NOT_PATHS = re.compile(r"[\s*<>{}()\[\]=,;|$]|\.\.\.|^-|://|^~|^/|^build(-asan)?/|^\.\.?/"
                       r"|^\.[a-z]+$|^(bin|lib|share|Resources)/")


def tracked(root):
    out = subprocess.run(["git", "-C", str(root), "ls-files"], check=True, capture_output=True,
                         text=True).stdout
    files = [line for line in out.splitlines() if line]
    known = set(files)
    for f in files:
        parts = f.split("/")
        for i in range(1, len(parts)):
            known.add("/".join(parts[:i]))
    return known


def candidates(text):
    for line_no, line in enumerate(text.splitlines(), 1):
        for m in TICKED.finditer(line):
            name = m.group(1).strip()
            if NOT_PATHS.search(name) or name.startswith("qm/"):
                # `qm/...` names an include path, looked up below
                if name.startswith("qm/") and not NOT_PATHS.search(name):
                    yield line_no, name, "include"
                continue
            if "/" in name or name.endswith(SUFFIXES):
                if re.fullmatch(r"[A-Za-z0-9_.\-/+@]+", name):
                    yield line_no, name, "path"


def found(name, kind, known, ends):
    name = name.rstrip("/")
    if kind == "include":
        return any(k.endswith("/include/" + name) for k in ends.get(name.rsplit("/", 1)[-1], ()))
    if name in known:
        return True
    base = name.rsplit("/", 1)[-1]
    return any(k == name or k.endswith("/" + name) for k in ends.get(base, ()))


def check(root, texts=None):
    """What the maps name that isn't in the tree; `texts` stands in for the maps' own text."""
    known = tracked(root)
    ends = {}
    for k in known:
        ends.setdefault(k.rsplit("/", 1)[-1], []).append(k)
    missing = []
    for doc in MAPS:
        path = root / doc
        if texts is not None:
            text = texts[doc]
        elif path.exists():
            text = path.read_text(encoding="utf-8")
        else:
            missing.append(f"{doc}: the map itself is missing")
            continue
        for line_no, name, kind in candidates(text):
            if not found(name, kind, known, ends):
                missing.append(f"{doc}:{line_no}: `{name}` is not in the tree")
    return missing


def plant(root):
    """The maps with one path planted that isn't in the tree must fail."""
    texts = {doc: (root / doc).read_text(encoding="utf-8") for doc in MAPS}
    if check(root, texts):
        return "the maps fail before anything is planted"
    texts["docs/ARCHITECTURE.md"] += (
        "\nSee `libs/qm-mcp/dispatch/src/tools/dispatch/no_such_rows.cpp`.\n")
    if not any("no_such_rows.cpp" in m for m in check(root, texts)):
        return "a planted path that isn't in the tree was not reported"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent)
    parser.add_argument("--plant", action="store_true")
    args = parser.parse_args()
    root = pathlib.Path(args.root).resolve()
    missing = check(root)
    for m in missing:
        print(m, file=sys.stderr)
    if args.plant:
        failure = plant(root)
        if failure:
            print(f"plant: {failure}", file=sys.stderr)
            return 1
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
