"""Checks that every library only reaches down: to lower libraries, to lower floors of its own
stack, and never round a new cycle of folders.

usage: layers_check.py [--config FILE] [--root DIR] [--report] LIBRARY [-- ARCHIVE...]

The libraries, their order and their floors are in layers.json beside this script (--config
for another). For each library it reads every quoted and angle-bracket include of its sources
and public headers:

- an include of another library ("qm/<name>/...") must name one the library may use;
- in a library made of floors (folders lowest first, each with include/ and src/), an include
  must resolve to a header of the same or a lower floor, and every "qm/<library>/..." include
  must resolve to some floor's header;
- folders (a floor's area, or a folder of a library without floors) must not knot into a cycle,
  except by the arrows the library's "known_arrows" lists (a cycle that is still there): an
  arrow inside a cycle that is not on that list fails, so a new one is caught the day it comes;
- a third-party library the library's "confined" names (by the start of its headers' paths),
  or a header of its own kept to a few floors, is included only by files of the folders listed
  for it: a file elsewhere may include neither its
  headers nor a header of this library that reaches them, in either form.

Given the floors' static libraries in floor order after "--", a symbol a floor leaves undefined
must not be defined only by a higher floor. --report prints the floors, the arrows running up,
the largest cycle and any listed arrow that is gone. Exit 0 when everything holds, 1 otherwise.
"""

import json
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
SOURCE_ENDINGS = (".hpp", ".cpp", ".h", ".cc")


class Library:
    def __init__(self, name, spec, root):
        self.name = name
        self.dir = os.path.join(root, spec["dir"])
        self.prefix = spec["prefix"]
        self.uses = set(spec.get("uses", []))
        self.floors = spec.get("floors") or [""]
        self.known = {tuple(a.split(" -> ")) for a in spec.get("known_arrows", [])}
        # {name: (header path starts, folders allowed to include them)}
        self.confined = {name: (tuple(c["headers"]), set(c["folders"]))
                         for name, c in spec.get("confined", {}).items()}
        # (floor rank, root, kind) for every include root; kind is "include" or "src".
        self.roots = []
        for rank, floor in enumerate(self.floors):
            self.roots.append((rank, os.path.join(self.dir, floor, "include", self.prefix),
                               "include"))
            self.roots.append((rank, os.path.join(self.dir, floor, "src"), "src"))
        self.public = [set() for _ in self.floors]
        self.private = [set() for _ in self.floors]
        self.files = []  # (path, rank, folder)
        for rank, top, kind in self.roots:
            for folder, _, names in os.walk(top):
                for name in sorted(names):
                    if not name.endswith(SOURCE_ENDINGS):
                        continue
                    path = os.path.join(folder, name)
                    rel = os.path.relpath(path, top)
                    (self.public if kind == "include" else self.private)[rank].add(rel)
                    self.files.append((path,) + self.place(rank, rel))

    def folder(self, rank, rel_dir):
        floor = self.floors[rank]
        rel_dir = rel_dir or "."
        return f"{floor}/{rel_dir}" if floor else rel_dir

    def place(self, rank, rel):
        """(floor rank, folder) of the file rel (a path under a root of the given rank)."""
        return rank, self.folder(rank, os.path.dirname(rel))

    def owners(self, target):
        """(rank, folder) of every floor holding the include target, public first."""
        found = []
        if target.startswith(self.prefix + "/"):
            rel = target[len(self.prefix) + 1:]
            found = [self.place(r, rel)
                     for r, held in enumerate(self.public) if rel in held]
        if not found:
            found = [self.place(r, target)
                     for r, held in enumerate(self.private) if target in held]
        return found


def load(config_path, root):
    with open(config_path, encoding="utf-8") as f:
        config = json.load(f)
    libraries = {n: Library(n, s, root) for n, s in config["libraries"].items()}
    return libraries, config.get("generated_prefixes", [])


def arrows_of(lib, libraries, generated):
    """Include problems and the folder graph {(from, to): first include seen}."""
    by_prefix = {l.prefix: n for n, l in libraries.items()}
    problems, graph, upward = [], {}, []
    for path, rank, folder in lib.files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for form, target in INCLUDE.findall(text):
            close = ">" if form == "<" else '"'
            shown = f"{path}: #include {form}{target}{close}"
            if form == '"' and os.path.exists(os.path.join(os.path.dirname(path), target)):
                near = os.path.normpath(os.path.join(os.path.dirname(path), target))
                hits = [lib.place(r, os.path.relpath(near, top))
                        for r, top, _ in lib.roots if near.startswith(top + os.sep)]
            else:
                hits = lib.owners(target)
            parts = target.split("/")
            if not hits and len(parts) > 2 and parts[0] == "qm":
                other = "/".join(parts[:2])
                if other == lib.prefix:
                    problems.append(f"{shown}: in no floor of {lib.name}")
                elif other in by_prefix:
                    if by_prefix[other] not in lib.uses:
                        problems.append(f"{shown}: {lib.name} may not use {by_prefix[other]}")
                elif other not in generated:
                    problems.append(f"{shown}: no library is {other}")
                continue
            if not hits:
                continue  # the standard library, system and third-party headers
            low_rank, to = min(hits)
            if low_rank > rank:
                upward.append(f"{shown}: of the higher floor {lib.floors[low_rank]}")
            if to != folder:
                graph.setdefault((folder, to), shown)
    return problems, upward, graph


def resolve(lib, path, form, target):
    """The file of this library an include names, or None (another library, the system)."""
    if form == '"':
        near = os.path.normpath(os.path.join(os.path.dirname(path), target))
        if os.path.exists(near):
            return near
    for _, top, kind in lib.roots:
        if kind == "include":
            if not target.startswith(lib.prefix + "/"):
                continue
            full = os.path.join(top, target[len(lib.prefix) + 1:])
        else:
            full = os.path.join(top, target)
        if os.path.exists(full):
            return os.path.normpath(full)
    return None


def confined_problems(lib):
    """Includes of a confined third-party library, direct or through a header of this library,
    from a folder not allowed to use it."""
    if not lib.confined:
        return []
    folder_of = {os.path.normpath(path): folder for path, _, folder in lib.files}
    includes = {}
    for path in folder_of:
        with open(path, encoding="utf-8", errors="replace") as f:
            includes[path] = INCLUDE.findall(f.read())
    problems = []
    for name, (starts, allowed) in sorted(lib.confined.items()):
        # The headers of this library that reach the third-party headers, found to a fixed point.
        reaching = {}
        changed = True
        while changed:
            changed = False
            for path, found in includes.items():
                if path in reaching:
                    continue
                for form, target in found:
                    inner = resolve(lib, path, form, target)
                    if target.startswith(starts) or (inner and inner in reaching):
                        reaching[path] = target
                        changed = True
                        break
        for path, found in sorted(includes.items()):
            if folder_of[path] in allowed:
                continue
            for form, target in found:
                inner = resolve(lib, path, form, target)
                close = ">" if form == "<" else '"'
                if target.startswith(starts):
                    problems.append(f"{path}: #include {form}{target}{close}: {name} is used "
                                    f"only in {', '.join(sorted(allowed))}")
                elif inner and inner in reaching:
                    problems.append(f"{path}: #include {form}{target}{close} reaches {name} "
                                    f"(<{reaching[inner]}>), used only in "
                                    f"{', '.join(sorted(allowed))}")
    return problems


def cycles(graph):
    """Strongly connected folder groups of more than one folder (Tarjan, iterative)."""
    nexts = {}
    for a, b in graph:
        nexts.setdefault(a, []).append(b)
        nexts.setdefault(b, [])
    index, low, stack, on, groups, counter = {}, {}, [], set(), [], [0]
    for start in sorted(nexts):
        if start in index:
            continue
        work = [(start, iter(sorted(nexts[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        while work:
            node, it = work[-1]
            step = next(it, None)
            if step is not None:
                if step not in index:
                    index[step] = low[step] = counter[0]
                    counter[0] += 1
                    stack.append(step)
                    on.add(step)
                    work.append((step, iter(sorted(nexts[step]))))
                elif step in on:
                    low[node] = min(low[node], index[step])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    top = stack.pop()
                    on.discard(top)
                    group.append(top)
                    if top == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))
    return groups


def symbols(archive):
    run = subprocess.run(["nm", "-A", "--defined-only", archive], capture_output=True, text=True)
    defined = {line.split()[-1] for line in run.stdout.splitlines() if len(line.split()) >= 3}
    run = subprocess.run(["nm", "-A", "--undefined-only", archive], capture_output=True, text=True)
    undefined = {line.split()[-1] for line in run.stdout.splitlines() if line.split()}
    return defined, undefined


def link_problems(floors, archives):
    tables = [symbols(a) for a in archives]
    problems = []
    for rank, (_, undefined) in enumerate(tables):
        below = set()
        for defined, _ in tables[: rank + 1]:
            below |= defined
        for symbol in sorted(undefined - below):
            for higher in range(rank + 1, len(tables)):
                if symbol in tables[higher][0]:
                    problems.append(f"{floors[rank]} uses {symbol}, defined in {floors[higher]}")
                    break
    return problems


def check(lib, libraries, generated, archives=(), report=False):
    problems, upward, graph = arrows_of(lib, libraries, generated)
    problems += upward
    problems += confined_problems(lib)
    groups = cycles(graph)
    in_cycle = set()
    for group in groups:
        members = set(group)
        for (a, b), shown in sorted(graph.items()):
            if a in members and b in members:
                in_cycle.add((a, b))
                if (a, b) not in lib.known:
                    problems.append(f"{shown}: the arrow {a} -> {b} closes a cycle of folders "
                                    f"({len(group)}: {', '.join(group)})")
    if archives:
        if len(archives) != len(lib.floors):
            problems.append("one archive per floor")
        else:
            problems += link_problems(lib.floors, archives)
    if report:
        folders = {f for _, _, f in lib.files}
        largest = max(groups, key=len) if groups else []
        print(f"{lib.name}: {len(folders)} folders"
              + (f", floors {' <- '.join(lib.floors)}" if lib.floors != [""] else ""))
        print(f"  includes running up a floor: {len(upward)}")
        print(f"  arrows between folders: {len(graph)}, inside cycles: {len(in_cycle)}")
        print(f"  largest cycle: {len(largest)} folders" + (f" ({', '.join(largest)})" if largest else ""))
        for arrow in sorted(lib.known - set(graph)):
            print(f"  listed arrow no longer there (take it off known_arrows): {' -> '.join(arrow)}")
    return problems


def main():
    args = sys.argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    config, root, report, archives = os.path.join(here, "layers.json"), os.path.dirname(here), False, []
    if "--" in args:
        archives = args[args.index("--") + 1:]
        args = args[: args.index("--")]
    names = []
    while args:
        a = args.pop(0)
        if a == "--config":
            config = args.pop(0)
        elif a == "--root":
            root = args.pop(0)
        elif a == "--report":
            report = True
        else:
            names.append(a)
    if not names:
        print(__doc__, file=sys.stderr)
        return 2
    libraries, generated = load(config, root)
    problems = []
    for name in names:
        if name not in libraries:
            print(f"no library {name} in {config}", file=sys.stderr)
            return 2
        problems += check(libraries[name], libraries, generated, archives, report)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
