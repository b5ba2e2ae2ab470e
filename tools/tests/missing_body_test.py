"""An edit command whose argument header loses its body's declaration does not build: the
dispatch of edit commands, compiled with the build's own command and a copy of one argument
header with its `run` declaration taken out standing in front of the real one, fails with the
dispatch's message, while the same compile with the header copied whole passes.

usage: missing_body_test.py SOURCE_DIR COMPILE_COMMANDS
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
COMMANDS = sys.argv[2]
DISPATCH = os.path.join(SOURCE, "libs", "qm-core", "commands", "src", "commands", "appliers.cpp")
HEADER = "qm/core/commands/short/short_piece_remove.hpp"
INCLUDE_ROOT = os.path.join(SOURCE, "libs", "qm-core", "args", "include")
MESSAGE = "an edit command's argument header declares its body"


def dispatch_command():
    """The build's compile command of the dispatch, as arguments, without its output and
    dependency file, and its folder."""
    with open(COMMANDS, encoding="utf-8") as f:
        for entry in json.load(f):
            if os.path.abspath(entry["file"]) != DISPATCH:
                continue
            kept, skip = [], False
            for a in shlex.split(entry["command"]):
                if skip:
                    skip = False
                    continue
                if a in ("-o", "-c", "-MT", "-MF", "-MQ"):
                    skip = True
                    continue
                if a in ("-MD", "-MMD") or os.path.abspath(a) == DISPATCH:
                    continue
                kept.append(a)
            return kept, entry["directory"]
    sys.exit(f"no compile command for {DISPATCH}")


def compile_with(header_text, command, directory, work):
    shadow = os.path.join(work, "shadow")
    shutil.rmtree(shadow, ignore_errors=True)
    os.makedirs(os.path.dirname(os.path.join(shadow, HEADER)))
    with open(os.path.join(shadow, HEADER), "w", encoding="utf-8") as f:
        f.write(header_text)
    run = subprocess.run([command[0], "-I" + shadow] + command[1:] +
                         ["-fsyntax-only", DISPATCH], cwd=directory, capture_output=True,
                         text=True)
    return run.returncode == 0, run.stderr


def main():
    with open(os.path.join(INCLUDE_ROOT, HEADER), encoding="utf-8") as f:
        whole = f.read()
    declaration = re.compile(r"^Result run\(const Project& project, const \w+& args\);\n", re.M)
    if not declaration.search(whole):
        sys.exit(f"{HEADER} declares no body to take out")
    without = declaration.sub("", whole)
    command, directory = dispatch_command()
    with tempfile.TemporaryDirectory() as work:
        ok, err = compile_with(whole, command, directory, work)
        if not ok:
            sys.exit(f"the dispatch doesn't compile with the header copied whole:\n{err[-3000:]}")
        ok, err = compile_with(without, command, directory, work)
        if ok:
            sys.exit("the dispatch compiled with a command whose body isn't declared")
        if MESSAGE not in err:
            sys.exit(f"the dispatch failed without saying why:\n{err[-3000:]}")
    print("a missing body fails the build")


main()
