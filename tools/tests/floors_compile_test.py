"""A floor of a library built as a stack (the engine, the tool server, the desktop) compiles with
only its own include roots and those of the floors below: a file of a floor that includes a
header of a higher floor, public (angle and quoted forms) or private (quoted, from that floor's
src/), does not compile, while the same file including a header of its own floor and of the
floor below does. A floor with no public headers (the desktop's keep theirs in src/) is tried
with its private ones only. Each floor's compile command is the build's own (compile_commands.json), for a source of
that floor, with the planted file in place of the source.

usage: floors_compile_test.py SOURCE_DIR COMPILE_COMMANDS LIBRARY...
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
COMMANDS = sys.argv[2]
LIBRARIES = sys.argv[3:]
PROBLEMS = []


def headers(top):
    """Header paths under top, relative to it, smallest file first."""
    found = []
    for folder, _, names in os.walk(top):
        for name in names:
            if name.endswith((".hpp", ".h")):
                path = os.path.join(folder, name)
                found.append((os.path.getsize(path), os.path.relpath(path, top)))
    return [rel for _, rel in sorted(found)]


def floor_command(entries, floor_src, target):
    """The build's compile command of a source of the floor's library target, as arguments,
    without its source, output and dependency file."""
    for entry in entries:
        args = shlex.split(entry["command"])
        output = args[args.index("-o") + 1] if "-o" in args else ""
        if entry["file"].startswith(floor_src + os.sep) and f"/{target}.dir/" in output:
            kept, skip = [], False
            for a in args:
                if skip:
                    skip = False
                    continue
                if a in ("-o", "-c", "-MT", "-MF", "-MQ"):
                    skip = True
                    continue
                if a in ("-MD", "-MMD"):
                    continue
                kept.append(a)
            return kept, entry["directory"]
    return None, None


def compiles(command, directory, work, line):
    planted = os.path.join(work, "planted.cpp")
    with open(planted, "w", encoding="utf-8") as f:
        f.write(f"{line}\n")
    run = subprocess.run(command + ["-fsyntax-only", planted], cwd=directory,
                         capture_output=True, text=True)
    return run.returncode == 0, run.stderr


def main():
    with open(COMMANDS, encoding="utf-8") as f:
        entries = json.load(f)
    with open(os.path.join(SOURCE, "tools", "layers.json"), encoding="utf-8") as f:
        config = json.load(f)["libraries"]
    for name in LIBRARIES:
        spec = config[name]
        lib_dir = os.path.join(SOURCE, spec["dir"])
        prefix = spec["prefix"]
        floors = spec["floors"]
        public = [headers(os.path.join(lib_dir, fl, "include", prefix)) for fl in floors]
        private = [headers(os.path.join(lib_dir, fl, "src")) for fl in floors]
        for rank, floor in enumerate(floors):
            command, directory = floor_command(entries, os.path.join(lib_dir, floor, "src"),
                                               f"qm_{name}_{floor}")
            if not command:
                PROBLEMS.append(f"{name} {floor}: no compile command of the floor")
                continue
            with tempfile.TemporaryDirectory(prefix="qm-floors-") as work:
                # Its own floor's headers and the floor below's are found, in both forms.
                lines = [f"#include <{prefix}/{h}>" for h in public[rank][:1]]
                lines += [f'#include "{private[rank][0]}"']
                if rank > 0:
                    lines += [f'#include "{prefix}/{h}"' for h in public[rank - 1][:1]]
                    lines += [f'#include "{private[rank - 1][0]}"']
                for line in lines:
                    ok, err = compiles(command, directory, work, line)
                    if not ok:
                        PROBLEMS.append(f"{name} {floor}: {line} does not compile: {err[-600:]}")
                # Every higher floor's are not.
                for higher in range(rank + 1, len(floors)):
                    below = set().union(*public[: rank + 1])
                    up_public = [h for h in public[higher] if h not in below][:1]
                    below = set().union(*private[: rank + 1])
                    up_private = next(h for h in private[higher] if h not in below)
                    planted = [f"#include <{prefix}/{h}>" for h in up_public]
                    planted += [f'#include "{prefix}/{h}"' for h in up_public]
                    planted += [f'#include "{up_private}"', f"#include <{up_private}>"]
                    for line in planted:
                        ok, err = compiles(command, directory, work, line)
                        if ok or "No such file" not in err:
                            PROBLEMS.append(f"{name} {floor}: {line} of the higher floor "
                                            f"{floors[higher]} is not refused: {err[-400:]}")
    for problem in PROBLEMS:
        print("FAIL:", problem)
    return 1 if PROBLEMS else 0


if __name__ == "__main__":
    sys.exit(main())
