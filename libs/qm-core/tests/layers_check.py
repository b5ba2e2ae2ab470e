"""Checks that the core's layers only reach down.

usage: layers_check.py CORE_DIR LAYER... [-- ARCHIVE...]

LAYER names the core's folders lowest first (base model args ...). Each folder holds
include/ (public headers) and src/ (the layer's own code and private headers). A quoted
include in a layer must resolve to a header of the same or a lower layer. Given the layers'
static libraries in the same order, a symbol a layer leaves undefined must not be defined
only by a higher layer. Exit 0 when both hold, 1 otherwise.
"""

import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def headers(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith((".hpp", ".h")):
                found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def include_problems(core, layers):
    public = [headers(os.path.join(core, layer, "include")) for layer in layers]
    private = [headers(os.path.join(core, layer, "src")) for layer in layers]
    problems = []
    for rank, layer in enumerate(layers):
        for part in ("include", "src"):
            root = os.path.join(core, layer, part)
            for folder, _, names in os.walk(root):
                for name in names:
                    if not name.endswith((".hpp", ".cpp")):
                        continue
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8") as f:
                        text = f.read()
                    for target in INCLUDE.findall(text):
                        table = public if target.startswith("qm/core/") else private
                        owners = [i for i, held in enumerate(table) if target in held]
                        if not owners:
                            # Quoted includes of other libraries or of the including folder.
                            if target.startswith("qm/core/"):
                                problems.append(f"{path}: {target} is in no layer")
                            continue
                        if min(owners) > rank:
                            problems.append(
                                f"{path}: includes {target} of the higher layer {layers[min(owners)]}")
    return problems


def symbols(archive):
    run = subprocess.run(["nm", "-A", "--defined-only", archive], capture_output=True, text=True)
    defined = {line.split()[-1] for line in run.stdout.splitlines() if len(line.split()) >= 3}
    run = subprocess.run(["nm", "-A", "--undefined-only", archive], capture_output=True, text=True)
    undefined = {line.split()[-1] for line in run.stdout.splitlines() if line.split()}
    return defined, undefined


def link_problems(layers, archives):
    tables = [symbols(a) for a in archives]
    problems = []
    for rank, (_, undefined) in enumerate(tables):
        below = set()
        for defined, _ in tables[: rank + 1]:
            below |= defined
        for symbol in sorted(undefined - below):
            for higher in range(rank + 1, len(tables)):
                if symbol in tables[higher][0]:
                    problems.append(f"{layers[rank]} uses {symbol}, defined in {layers[higher]}")
                    break
    return problems


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    archives = []
    if "--" in args:
        archives = args[args.index("--") + 1:]
        args = args[: args.index("--")]
    core, layers = args[0], args[1:]
    if archives and len(archives) != len(layers):
        print("one archive per layer", file=sys.stderr)
        return 2
    problems = include_problems(core, layers)
    if archives:
        problems += link_problems(layers, archives)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
